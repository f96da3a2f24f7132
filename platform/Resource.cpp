// Look-up of byte resources and string-table texts in a resource module.
#include "platform/Resource.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

namespace {

// Stays null while no replacement is installed; instanceModule() turns null into the linked module
// at each read. The release half of the exchange pairs with the acquire load, so a thread that
// sees a new pointer also sees the table filled in before it was installed.
std::atomic<ModuleHandle> gInstanceModule{nullptr};

int compareType(const char* a, std::string_view b) {
  std::string_view av(a);
  return av.compare(b);
}

}  // namespace

ModuleHandle instanceModule() {
  ModuleHandle module = gInstanceModule.load(std::memory_order_acquire);
  return module ? module : linkedResourceModule();
}

// Returns the raw slot, so null when the linked module was in effect; passing that null back later
// restores the same state.
ModuleHandle setInstanceModule(ModuleHandle module) {
  ModuleHandle previous = gInstanceModule.exchange(module, std::memory_order_acq_rel);
  return previous;
}

std::optional<std::span<const std::uint8_t>> findResource(ModuleHandle module,
                                                          std::string_view type,
                                                          std::uint32_t id) {
  if (!module || !module->resources) return std::nullopt;
  const std::uint32_t key = id & 0xFFFFu;
  const ResourceEntry* first = module->resources;
  const ResourceEntry* last = first + module->resourceCount;
  // The searched value 0 is a dummy: the lambda compares with the captured type and key, because
  // entries are ordered by the pair. ("PM", 1) therefore sorts before ("PM", 101).
  const ResourceEntry* it = std::lower_bound(first, last, 0, [&](const ResourceEntry& e, int) {
    int c = compareType(e.type, type);
    return c < 0 || (c == 0 && e.id < key);
  });
  // lower_bound yields the first entry not below the key, which may be a neighbour, so both parts
  // are checked again.
  if (it == last || compareType(it->type, type) != 0 || it->id != key) return std::nullopt;
  return std::span<const std::uint8_t>(it->data, it->size);
}

std::optional<std::string_view> findString(ModuleHandle module, std::uint32_t id) {
  if (!module || !module->strings) return std::nullopt;
  const std::uint32_t key = id & 0xFFFFu;
  const StringEntry* first = module->strings;
  const StringEntry* last = first + module->stringCount;
  const StringEntry* it = std::lower_bound(
      first, last, key, [](const StringEntry& e, std::uint32_t k) { return e.id < k; });
  if (it == last || it->id != key) return std::nullopt;
  return std::string_view(it->text, it->length);
}

}  // namespace platform
