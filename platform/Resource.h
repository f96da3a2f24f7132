// Resources the program carries: a table of byte resources by (type, id) and a string table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// One byte resource: its type name ("PM", "FRM", "PICTURE" ...), its id and its bytes.
struct ResourceEntry {
  const char* type;            // type name, zero-terminated
  std::uint32_t id;            // resource id (0..65535)
  const std::uint8_t* data;    // the bytes (may be null when size is 0)
  std::size_t size;            // number of bytes
};

// One text of the string table: raw Windows-1252 bytes, not necessarily zero-free.
struct StringEntry {
  std::uint32_t id;            // string id (0..65535)
  const char* text;            // the bytes
  std::size_t length;          // number of bytes
};

// A set of resources, the counterpart of a program module's resource section. Both arrays are
// sorted: resources by (type, id), strings by id, without duplicates.
struct ResourceModule {
  const ResourceEntry* resources = nullptr;  // sorted by type name (byte order), then id
  std::size_t resourceCount = 0;             // entries in resources
  const StringEntry* strings = nullptr;      // sorted by id
  std::size_t stringCount = 0;               // entries in strings
};

// The handle by which resources of a module are reached.
using ModuleHandle = const ResourceModule*;

// The resources compiled from resources/ and linked into the program.
ModuleHandle linkedResourceModule();

// The module whose resources the program reads (the linked one unless replaced).
ModuleHandle instanceModule();

// Replaces the module the program reads its resources from; returns the previous one.
// nullptr restores the linked module. Tests use it to read a table of their own.
ModuleHandle setInstanceModule(ModuleHandle module);

// The bytes of resource (type, id) of a module, or nothing when it is absent. Only the low 16
// bits of the id are used. A null module has no resources.
std::optional<std::span<const std::uint8_t>> findResource(ModuleHandle module,
                                                          std::string_view type,
                                                          std::uint32_t id);

// String-table text `id` of a module, or nothing when the table has no such id. Only the low
// 16 bits of the id are used.
std::optional<std::string_view> findString(ModuleHandle module, std::uint32_t id);

// Installs a module for the lifetime of the object and restores the previous one after.
class ScopedInstanceModule {
 public:
  explicit ScopedInstanceModule(ModuleHandle module) : previous_(setInstanceModule(module)) {}
  ~ScopedInstanceModule() { setInstanceModule(previous_); }
  ScopedInstanceModule(const ScopedInstanceModule&) = delete;
  ScopedInstanceModule& operator=(const ScopedInstanceModule&) = delete;

 private:
  ModuleHandle previous_;
};

}  // namespace platform
