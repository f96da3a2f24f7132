// A value that one thread writes while another reads it, with no order between them and no lock:
// every read and write is one relaxed atomic access. It reads and assigns like the plain value,
// so a record field can become one without changing the code that uses it; a reader that needs
// several fields to agree reads each once into a local and checks them together.
#pragma once

#include <atomic>

namespace VM::QB {

template <class T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic(T value = T()) noexcept : mValue(value) {}
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : mValue(other.load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
    store(other.load());
    return *this;
  }
  RelaxedAtomic& operator=(T value) noexcept {
    store(value);
    return *this;
  }
  operator T() const noexcept { return load(); }

  T load() const noexcept { return mValue.load(std::memory_order_relaxed); }
  void store(T value) noexcept { mValue.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> mValue;
};

}  // namespace VM::QB
