// The stream state the records of this library answer with.
#pragma once

#include <stdexcept>
#include <string>

#include "qb/Storage.h"

namespace VM::PXG {

// True when the stream's storage is open and has had no error (a read at the end is still good).
inline bool StreamGood(const QB::BinaryStream& stream) {
  const QB::IStorage* storage = stream.storage();
  return storage != nullptr && (storage->state() == QB::IStorage::kOk || storage->state() == QB::IStorage::kAtEnd);
}

// Reads a string record; a length of 0xFFFFFFFF (which the stream refuses) answers false.
inline bool ReadString(QB::BinaryStream& stream, std::string& out) {
  try {
    stream.readString(out);
  } catch (const std::length_error&) {
    return false;
  }
  return StreamGood(stream);
}

}  // namespace VM::PXG
