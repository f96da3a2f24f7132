// The name-keyed handler table.
#include "xj/LMAPropertyMap.h"

#include <cstring>

namespace VM::XJ {

LMAPropertyMap::LMAPropertyMap() : buckets_(kInitialBuckets) {}

LMAPropertyMap::~LMAPropertyMap() {
  // Chains are freed iteratively, so a long chain cannot exhaust the stack.
  for (auto& head : buckets_)
    while (head) head = std::move(head->next);
}

// The mask must be a power of two minus one to reach every bucket. With mask 31, "AB" gives 0x41 ^
// 0x84 = 0xC5, so bucket 5. The shift is done unsigned because a character may be negative.
uint32_t LMAPropertyMap::Hash(const char* name, uint32_t mask) {
  int32_t h = 0;
  for (int32_t i = 0; name[i] != 0; ++i) {
    const int32_t c = static_cast<int8_t>(name[i]);
    h ^= static_cast<int32_t>(static_cast<uint32_t>(c) << (i % 4));
  }
  return static_cast<uint32_t>(h) & mask;
}

bool LMAPropertyMap::Insert(const char* name, LMAPropertyHandler handler) {
  if (name == nullptr) return false;
  auto entry = std::make_unique<Entry>();
  entry->name = name;
  entry->handler = handler;
  auto& head = buckets_[Hash(name, mask_)];
  entry->next = std::move(head);
  head = std::move(entry);
  ++count_;
  // The new entry is already counted: with 32 buckets the limit is 24, so the 24th insertion
  // doubles the table.
  if (75u * GetBucketCount() / 100u <= count_) Grow();
  return true;
}

void LMAPropertyMap::Grow() {
  std::vector<std::unique_ptr<Entry>> old = std::move(buckets_);
  buckets_ = std::vector<std::unique_ptr<Entry>>(old.size() * 2);
  // The mask must change before the loop, which rehashes every name with it. Entries are relinked,
  // not copied, so handler pointers returned by Find stay valid.
  mask_ = static_cast<uint32_t>(buckets_.size()) - 1;
  for (auto& head : old) {
    while (head) {
      std::unique_ptr<Entry> e = std::move(head);
      head = std::move(e->next);
      auto& to = buckets_[Hash(e->name.c_str(), mask_)];
      e->next = std::move(to);
      to = std::move(e);
    }
  }
}

const LMAPropertyHandler* LMAPropertyMap::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const Entry* e = buckets_[Hash(name, mask_)].get(); e != nullptr; e = e->next.get())
    if (e->name.c_str() == name || std::strcmp(e->name.c_str(), name) == 0) return &e->handler;
  return nullptr;
}

bool LMAPropertyMap::Remove(const char* name) {
  if (name == nullptr) return false;
  // Walking the links rather than the entries lets a chain's head and its inner entries be
  // unlinked the same way.
  for (std::unique_ptr<Entry>* link = &buckets_[Hash(name, mask_)]; *link; link = &(*link)->next) {
    if ((*link)->name == name) {
      *link = std::move((*link)->next);
      --count_;
      return true;
    }
  }
  return false;
}

// The visitor must not insert or remove entries, since that changes the chains being walked.
void LMAPropertyMap::ForEach(
    const std::function<void(const std::string& name, const LMAPropertyHandler&)>& visit) const {
  for (const auto& head : buckets_)
    for (const Entry* e = head.get(); e != nullptr; e = e->next.get()) visit(e->name, e->handler);
}

}  // namespace VM::XJ
