// Resources of the executable as read-only typed streams.
#pragma once

#include <cstdint>

#include "platform/Resource.h"
#include "qb/Storage.h"

namespace VM::WKA {

// A read-only storage over the bytes of one resource (not copied). Its state follows the memory
// storage beneath; writing changes nothing.
class ResourceStorage : public VM::QB::IStorage {
 public:
  ResourceStorage() = default;
  ~ResourceStorage() override { close(); }
  ResourceStorage(const ResourceStorage&) = delete;
  ResourceStorage& operator=(const ResourceStorage&) = delete;

  // Opens resource (type, id) of the module; only the low 16 bits of id count. A null module is
  // the program's own. False (and closed) when the module has no such resource.
  bool open(platform::ModuleHandle instance, std::uint32_t id, const char* typeName);
  void close();

  // Only in state 1 or 2: the bytes read, the state taken over from the memory storage.
  unsigned read(void* buffer, unsigned count) override;
  // The bytes are the executable's read-only data: nothing is written (0).
  unsigned write(const void* buffer, unsigned count) override { return 0; }
  // The position; -1 when closed.
  int tell() override;
  // A relative seek outside state 1 and 2 is ignored; otherwise passed on, state taken over.
  void seek(int offset, int origin) override;
  // The resource's size in bytes; -1 when closed.
  std::int64_t size() override { return mMemory == nullptr ? -1 : mMemory->size(); }

  bool opened() const { return mOpen; }

 private:
  bool mOpen = false;
  VM::QB::MemoryStorage* mMemory = nullptr;  // owned; lies over the resource bytes
};

// A binary stream over its own resource storage. The caller owns and deletes it.
class ResourceStream : public VM::QB::BinaryStream {
 public:
  ResourceStream() : VM::QB::BinaryStream(&mResource) {}
  ResourceStorage& resource() { return mResource; }

 private:
  ResourceStorage mResource;
};

namespace Module {
// Opens resource (type, id) of the entry module (the program's own when there is no entry module
// or it has no instance yet) with the given byte order (1: as stored). Null when there is no such
// resource.
ResourceStream* openResource(std::uint32_t id, const char* typeName, std::uint32_t byteOrder);
}  // namespace Module

}  // namespace VM::WKA
