// Picture streams over storages.
#include "qb/PictureStreams.h"

#include <algorithm>
#include <climits>

namespace VM::QB {

namespace {
// Adapts a storage, whose calls take unsigned counts and int positions, to the size_t counts and
// 64-bit positions of a picture stream. A null storage behaves as an empty one: nothing moves,
// seeks fail and nothing remains.
constexpr std::size_t kChunk = 1u << 30;  // storages move at most an unsigned count at a time
}

std::size_t StoragePictureStream::read(void* out, std::size_t count) {
  if (mStorage == nullptr) return 0;
  std::size_t done = 0;
  while (done < count) {
    // The chunk limit keeps the cast lossless: a request of 3 * 2^30 bytes takes three calls.
    const auto n = static_cast<unsigned>(std::min(count - done, kChunk));
    const unsigned got = mStorage->read(static_cast<char*>(out) + done, n);
    done += got;
    // A short count ends the loop, and the caller gets the bytes moved so far.
    if (got < n) break;
  }
  return done;
}

std::size_t StoragePictureStream::write(const void* data, std::size_t count) {
  if (mStorage == nullptr) return 0;
  std::size_t done = 0;
  while (done < count) {
    const auto n = static_cast<unsigned>(std::min(count - done, kChunk));
    const unsigned put = mStorage->write(static_cast<const char*>(data) + done, n);
    done += put;
    if (put < n) break;
  }
  return done;
}

bool StoragePictureStream::seek(std::uint64_t position) {
  if (mStorage == nullptr || position > INT_MAX) return false;
  const int64_t size = mStorage->size();
  // The end itself is a valid target: with 42 bytes, position 42 passes and 43 is refused.
  if (size < 0 || position > static_cast<uint64_t>(size)) return false;
  mStorage->seek(static_cast<int>(position), 0);
  return !mStorage->failed();
}

std::uint64_t StoragePictureStream::remaining() {
  if (mStorage == nullptr || mStorage->failed()) return 0;
  const int64_t size = mStorage->size();
  const int position = mStorage->tell();
  if (size < 0 || position < 0 || position >= size) return 0;
  return static_cast<uint64_t>(size - position);
}

}  // namespace VM::QB
