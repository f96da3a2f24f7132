// The resource storage and stream, and the look-up on the entry module.
#include "wka/ResourceStream.h"

#include <memory>

#include "wka/Module.h"

namespace VM::WKA {

bool ResourceStorage::open(platform::ModuleHandle instance, std::uint32_t id, const char* typeName) {
  // Closing first lets one object be opened again and leaves it closed when the look-up below
  // fails.
  close();
  if (typeName == nullptr) return false;
  const auto bytes = platform::findResource(instance != nullptr ? instance : platform::instanceModule(), typeName,
                                            id & 0xFFFFu);
  if (!bytes) return false;
  // Held by the unique_ptr until openBuffer succeeds, so a failure frees it; only then does
  // release pass it to mMemory, which close deletes.
  auto memory = std::make_unique<VM::QB::MemoryStorage>();
  // Read mode over the read-only bytes, not owned; write below never reaches them.
  if (!memory->openBuffer(1, const_cast<std::uint8_t*>(bytes->data()), static_cast<unsigned>(bytes->size())))
    return false;
  mMemory = memory.release();
  mOpen = true;
  mState = mMemory->state();
  return mState == kOk || mState == kAtEnd;
}

void ResourceStorage::close() {
  delete mMemory;
  mMemory = nullptr;
  mOpen = false;
  mState = kClosed;
}

unsigned ResourceStorage::read(void* buffer, unsigned count) {
  // Also guards the pointer: after close the state is kClosed, so a null mMemory is never reached.
  if (mState != kOk && mState != kAtEnd) return 0;
  const unsigned n = mMemory->read(buffer, count);
  mState = mMemory->state();
  return n;
}

int ResourceStorage::tell() { return mOpen ? mMemory->tell() : -1; }

void ResourceStorage::seek(int offset, int origin) {
  if (!mOpen) return;
  // Only the relative seek needs a good state; an absolute one is still passed on after a failed
  // read, and the state is then taken afresh from the memory storage.
  if (origin == 1 && mState != kOk && mState != kAtEnd) return;
  mMemory->seek(offset, origin);
  mState = mMemory->state();
}

namespace Module {

ResourceStream* openResource(std::uint32_t id, const char* typeName, std::uint32_t byteOrder) {
  AppModule* entry = GetEntry();
  auto stream = std::make_unique<ResourceStream>();
  // On failure the unique_ptr deletes the stream together with the storage inside it.
  if (!stream->resource().open(entry != nullptr ? entry->instance : nullptr, id, typeName)) return nullptr;
  stream->setByteOrder(static_cast<int>(byteOrder));
  return stream.release();
}

}  // namespace Module

}  // namespace VM::WKA
