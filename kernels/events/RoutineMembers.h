// Member tables of event-routine families: one routine per count or input, produced from one
// body template (Family::Run<I>).
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "structure/EngineTypes.h"

namespace events::members {

template <class Family, int First, std::size_t... I>
constexpr std::array<EventRoutine, sizeof...(I)> Make(std::index_sequence<I...>) {
  return {&Family::template Run<First + static_cast<int>(I)>...};
}
// Entry i is Family::Run<First + i>, for i = 0 .. Count - 1.
template <class Family, int First, int Count>
constexpr auto kTable = Make<Family, First>(std::make_index_sequence<Count>());

}  // namespace events::members
