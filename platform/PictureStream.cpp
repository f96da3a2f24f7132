// The in-memory picture stream.
#include "platform/PictureStream.h"

#include <cstring>

namespace VM::WKA {

std::size_t BytePictureStream::read(void* out, std::size_t count) {
  // With 4 bytes left, a request for 10 delivers 4; at the end the answer is 0 and out is not
  // touched.
  const std::size_t left = mPosition < mBytes.size() ? mBytes.size() - mPosition : 0;
  const std::size_t n = count < left ? count : left;
  if (n > 0) std::memcpy(out, mBytes.data() + mPosition, n);
  mPosition += n;
  return n;
}

std::size_t BytePictureStream::write(const void* data, std::size_t count) {
  if (mSink == nullptr || count == 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(data);
  mSink->insert(mSink->end(), p, p + count);
  return count;
}

bool BytePictureStream::seek(std::uint64_t position) {
  // The end itself is a valid position, from which reads deliver 0 bytes. Comparing before the
  // cast keeps a large 64-bit position from being shortened into a valid one.
  if (position > mBytes.size()) return false;
  mPosition = static_cast<std::size_t>(position);
  return true;
}

std::uint64_t BytePictureStream::remaining() {
  return mPosition < mBytes.size() ? mBytes.size() - mPosition : 0;
}

}  // namespace VM::WKA
