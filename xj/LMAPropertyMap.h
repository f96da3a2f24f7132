// The name-keyed handler table of the manager and of every device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VM::XJ {

// A handler: an object and one operation of it. The operation receives the request's data
// pointer and its size argument (a size query passes the writable flag as data).
struct LMAPropertyHandler {
  void* object = nullptr;
  int32_t (*operation)(void* object, void* data, uint32_t* size) = nullptr;
};

// Binds a member function `int32_t (T::*)(void*, uint32_t*)` of an object as a handler.
template <class T, int32_t (T::*Member)(void*, uint32_t*)>
LMAPropertyHandler BindProperty(T* object) {
  return {object, [](void* o, void* data, uint32_t* size) { return (static_cast<T*>(o)->*Member)(data, size); }};
}

// A chained hash table of (name, handler). The bucket count starts at 32 and doubles once
// three quarters of it are used; insertion puts an entry at the head of its chain, so a name
// inserted twice finds the later handler until it is removed.
class LMAPropertyMap {
 public:
  static constexpr uint32_t kInitialBuckets = 32;

  LMAPropertyMap();
  ~LMAPropertyMap();
  LMAPropertyMap(const LMAPropertyMap&) = delete;
  LMAPropertyMap& operator=(const LMAPropertyMap&) = delete;

  // The bucket of a name: the exclusive or over its characters (signed bytes) of character i
  // shifted left by i mod 4, masked.
  static uint32_t Hash(const char* name, uint32_t mask);

  // A null name is refused (false).
  bool Insert(const char* name, LMAPropertyHandler handler);
  // The handler of the name, or null; a null name is never found.
  const LMAPropertyHandler* Find(const char* name) const;
  // Removes the newest entry of the name; false when there is none.
  bool Remove(const char* name);
  // Every entry, chain by chain.
  void ForEach(const std::function<void(const std::string& name, const LMAPropertyHandler&)>& visit) const;

  uint32_t GetBucketCount() const { return static_cast<uint32_t>(buckets_.size()); }
  uint32_t GetCount() const { return count_; }

 private:
  struct Entry {
    std::string name;
    LMAPropertyHandler handler;
    std::unique_ptr<Entry> next;
  };
  void Grow();

  std::vector<std::unique_ptr<Entry>> buckets_;  // chain heads
  uint32_t count_ = 0;                           // entries
  uint32_t mask_ = kInitialBuckets - 1;          // bucket count - 1
};

}  // namespace VM::XJ
