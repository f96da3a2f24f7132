// The chain of modules a delivery is running for on this thread. A delivery that comes back to
// a module already in the chain (a loop of mutual receivers) is not run again, and the chain is
// bounded, so no loop recurses without end. Each kind of delivery keeps its own chain (Tag).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

class TSModul;

template <typename Tag>
class ScopedDelivery {
 public:
  static constexpr int32_t kMaxDepth = 64;

  explicit ScopedDelivery(const TSModul* module) {
    const auto end = tActive.begin() + tDepth;
    if (module == nullptr || tDepth >= kMaxDepth || std::find(tActive.begin(), end, module) != end) return;
    tActive[static_cast<size_t>(tDepth++)] = module;
    mEntered = true;
  }
  ~ScopedDelivery() {
    if (mEntered) --tDepth;
  }
  ScopedDelivery(const ScopedDelivery&) = delete;
  ScopedDelivery& operator=(const ScopedDelivery&) = delete;

  // False when the module is in the chain already or the chain is full: deliver nothing.
  bool Entered() const { return mEntered; }

 private:
  static inline thread_local std::array<const TSModul*, kMaxDepth> tActive{};
  static inline thread_local int32_t tDepth = 0;
  bool mEntered = false;
};
