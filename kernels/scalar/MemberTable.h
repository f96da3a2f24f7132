// Member tables of kernel families: one kernel per count, produced from one body template.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/bodies/KernelSupport.h"
#include "structure/EngineTypes.h"

namespace scalar::members {

// Entry i is the one-voice (kOne) or many-voice kernel of Body<First + i>.
template <template <int> class Body, int First, bool kOne, std::size_t... I>
constexpr std::array<Kernel, sizeof...(I)> Make(std::index_sequence<I...>) {
  if constexpr (kOne) {
    return {&kernels::MonoKernel<Body<First + static_cast<int>(I)>>...};
  } else {
    return {&kernels::PolyKernel<Body<First + static_cast<int>(I)>>...};
  }
}
template <template <int> class Body, int First, int Last, bool kOne>
constexpr auto kTable = Make<Body, First, kOne>(std::make_index_sequence<Last - First + 1>());

// The member for a count in First .. Last, or null.
template <template <int> class Body, int First, int Last>
Kernel Pick(int32_t count, bool oneVoice) {
  if (count < First || count > Last) return nullptr;
  const auto i = static_cast<std::size_t>(count - First);
  return oneVoice ? kTable<Body, First, Last, true>[i] : kTable<Body, First, Last, false>[i];
}

}  // namespace scalar::members
