// Byte storages (a file or a memory block) and the binary stream that reads and writes integers,
// floats and strings over any storage in a chosen byte order.
#include "qb/Storage.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "qb/FileSystem.h"

namespace VM::QB {

// ---- FileStorage ----

FileStorage::~FileStorage() {
  // Closing commits a written file when no error occurred. A caller that wants to drop an
  // unfinished file has to call discard before the object goes.
  if (isOpen()) close();
}

// Each mode only obtains the C file; the shared tail turns a missing one into the error state or
// records the open file. In that error state isOpen answers true although there is no file, which
// close resets.
bool FileStorage::open(const FileName& name, int mode) {
  if (isOpen()) close();
  FILE* file = nullptr;
  switch (mode) {
    case 1: {
      std::optional<std::string> native = ExistingNativePath(name.mPath);
      if (native) file = platform::openRegularFile(*native, "rb");
      break;
    }
    case 2:
    case 4: {
      // Refused before the path is touched. The state stays closed here, not error as for a file
      // that could not be opened.
      if (name.mKind != FileName::kFile || name.mType == nullptr) {
        errno = EINVAL;  // no file name with a type: nothing the system was asked
        return false;
      }
      std::optional<std::string> native = NativePath(name.mPath);
      if (native) {
        std::optional<platform::PendingWrite> pending =
            mode == 4 ? platform::beginDirectWrite(*native) : platform::beginPendingWrite(*native);
        if (pending) {
          // A set mPending.file later tells close and discard to end the file through
          // finishPendingWrite and not through fclose.
          mPending = *pending;
          file = mPending.file;
        }
      }
      break;
    }
    case 3: {
      // The r+b below neither creates nor empties a file, so the file has to exist before its path
      // is looked up.
      CreateEmptyFile(name);
      std::optional<std::string> native = ExistingNativePath(name.mPath);
      if (native) file = platform::openRegularFile(*native, "r+b");
      break;
    }
    default:
      return false;
  }
  if (file == nullptr) {
    mState = kError;
    return false;
  }
  mFile = file;
  mState = kOk;
  mMode = mode;
  mName = name;
  return true;
}

bool FileStorage::close() {
  // Reached for a closed storage and after a failed open; the latter still carries the error
  // state, which is cleared here.
  if (mFile == nullptr) {
    mMode = 0;
    mState = kClosed;
    return false;
  }
  bool ok = mState != kError;
  if (mPending.file != nullptr) {
    // The call stands first in the condition so that it runs after an error too; it is then told
    // not to commit, and the answer stays false.
    ok = platform::finishPendingWrite(mPending, ok) && ok;
  } else {
    if (std::fclose(mFile) != 0) ok = false;
  }
  mFile = nullptr;
  mPending = platform::PendingWrite{};
  mMode = 0;
  mState = kClosed;
  mName.clear();
  return ok;
}

void FileStorage::discard() {
  if (mFile == nullptr) return;
  if (mPending.file != nullptr) {
    platform::finishPendingWrite(mPending, false);
  } else {
    std::fclose(mFile);
  }
  mFile = nullptr;
  mPending = platform::PendingWrite{};
  mMode = 0;
  mState = kClosed;
  mName.clear();
}

// A short read sets the error state even at a plain end of file, so the next read gives 0 until a
// seek from the start or the end succeeds.
unsigned FileStorage::read(void* buffer, unsigned count) {
  if (mFile == nullptr || (mState != kOk && mState != kAtEnd)) return 0;
  size_t n = std::fread(buffer, 1, count, mFile);
  if (n < count) {
    mState = kError;
  } else if (std::feof(mFile)) {
    mState = kAtEnd;
  }
  return static_cast<unsigned>(n);
}

// Answers 0 for a short write although part of the bytes may have been taken, unlike
// MemoryStorage, which answers the part that fitted.
unsigned FileStorage::write(const void* buffer, unsigned count) {
  if (mFile == nullptr || (mState != kOk && mState != kAtEnd)) return 0;
  size_t n = std::fwrite(buffer, 1, count, mFile);
  if (n < count) {
    mState = kError;
    return 0;
  }
  mState = kOk;
  return count;
}

int FileStorage::tell() {
  if (mFile == nullptr) return -1;
  off_t position = ::ftello(mFile);
  // Positions are int in this interface, so one beyond 2147483647 is reported as an error and not
  // cut off.
  if (position < 0 || position > INT_MAX) {
    mState = kError;
    return -1;
  }
  return static_cast<int>(position);
}

// Counts the bytes that have reached the file; those still in the C buffer are missing until a
// flush.
int64_t FileStorage::size() {
  struct stat info;
  if (mFile == nullptr || ::fstat(::fileno(mFile), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int64_t FileStorage::dropUnwritten() {
  if (mFile == nullptr) return -1;
  // What a failed flush left in the buffer would be tried again at every later positioning.
  __fpurge(mFile);
  // Both error marks must go: the C stream's own flag and mState, without which write would keep
  // refusing.
  std::clearerr(mFile);
  if (mState == kError) mState = kOk;
  return size();
}

bool FileStorage::truncate(int64_t bytes) {
  // The flush comes first so that size counts the buffered bytes and none of them is written
  // behind the cut later.
  if (mFile == nullptr || bytes < 0 || std::fflush(mFile) != 0) return false;
  const int64_t now = size();
  // A length at or beyond the present one is a success that changes nothing, because ftruncate
  // would lengthen the file.
  return now >= 0 && (bytes >= now || ::ftruncate(::fileno(mFile), static_cast<off_t>(bytes)) == 0);
}

bool FileStorage::flush() {
  if (mFile == nullptr || std::fflush(mFile) != 0) {
    if (mFile != nullptr) mState = kError;
    return false;
  }
  return true;
}

void FileStorage::seek(int offset, int origin) {
  if (mFile == nullptr) return;
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      // After an error the current position cannot be relied on, so a relative move is refused and
      // the error stays.
      if (mState != kOk && mState != kAtEnd) return;
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      return;
  }
  // Positioning also writes out buffered bytes, so it can fail on a full disk and not just for a
  // bad offset.
  if (::fseeko(mFile, offset, whence) != 0) {
    mState = kError;
  } else if (mState != kOk && mState != kAtEnd) {
    mState = kOk;
  }
}

// ---- MemoryStorage ----

MemoryStorage::~MemoryStorage() { close(); }

// Closing first frees an owned block from an earlier opening. The used size starts at 0 even when
// the caller's block already holds data, while reads can reach the whole block.
bool MemoryStorage::openBuffer(int mode, void* block, unsigned size) {
  close();
  mOwnsBlock = false;
  mBlock = static_cast<uint8_t*>(block);
  mCapacity = block != nullptr ? size : 0;
  mGrowth = 0;
  mPosition = 0;
  mUsed = 0;
  mMode = mode;
  mState = kOk;
  return true;
}

bool MemoryStorage::openOwned(int mode, unsigned initialSize, unsigned growthStep) {
  close();
  // With an initial size of 0 and a step of 64 the block starts at 64 bytes; with both 0 there is
  // no block and the capacity is 0.
  unsigned size = initialSize != 0 ? initialSize : growthStep;
  uint8_t* block = nullptr;
  if (size != 0) {
    block = static_cast<uint8_t*>(std::calloc(size, 1));
    if (block == nullptr) return false;
  }
  mOwnsBlock = true;
  mBlock = block;
  mCapacity = size;
  mGrowth = growthStep;
  mPosition = 0;
  mUsed = 0;
  mMode = mode;
  mState = kOk;
  return true;
}

void MemoryStorage::close() {
  if (mOwnsBlock) std::free(mBlock);
  mOwnsBlock = false;
  mBlock = nullptr;
  mCapacity = 0;
  mGrowth = 0;
  mPosition = 0;
  mUsed = 0;
  mMode = 0;
  mState = kClosed;
}

// Bounded by the capacity, not by the bytes written, so the unwritten rest of an owned block reads
// as zeros. With capacity 10 and position 8, a read of 4 delivers 2, moves to 10 and sets the
// error state.
unsigned MemoryStorage::read(void* buffer, unsigned count) {
  if (mState != kOk && mState != kAtEnd) return 0;
  unsigned remaining = mPosition < mCapacity ? mCapacity - mPosition : 0;
  unsigned n = count <= remaining ? count : remaining;
  if (n > 0) std::memcpy(buffer, mBlock + mPosition, n);
  if (n < count) mState = kError;
  mPosition += n;
  if (mPosition >= mCapacity && mState != kError) mState = kAtEnd;
  return n;
}

unsigned MemoryStorage::write(const void* buffer, unsigned count) {
  if (mState != kOk && mState != kAtEnd) return 0;
  // Added in 64 bits, since position and count together may pass the 32-bit range and would wrap
  // to a small need.
  uint64_t need = static_cast<uint64_t>(mPosition) + count;
  unsigned n = count;
  if (need > mCapacity) {
    // At position 10 of 16, a write of 20 with a step of 8 needs 30 and gets a block of 38. Growth
    // is refused for a caller's block, a step of 0 or a size beyond 32 bits.
    uint64_t grown = need + mGrowth;
    uint8_t* block = nullptr;
    if (mOwnsBlock && mGrowth > 0 && grown <= UINT32_MAX) {
      block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(grown), 1));
    }
    if (block != nullptr) {
      // Copying up to the position is enough: the write did not fit, so it covers everything from
      // there to the old end.
      if (mPosition > 0) std::memcpy(block, mBlock, mPosition);
      std::free(mBlock);
      mBlock = block;
      mCapacity = static_cast<unsigned>(grown);
      mState = kOk;
    } else {
      // Writes the part that fits and reports the rest as an error: at position 10 of 16, a write
      // of 20 stores 6.
      n = mPosition < mCapacity ? mCapacity - mPosition : 0;
      mState = kError;
    }
  }
  if (n > 0) std::memcpy(mBlock + mPosition, buffer, n);
  mPosition += n;
  if (mPosition > mUsed) mUsed = mPosition;
  if (mPosition >= mCapacity && mState != kError) mState = kAtEnd;
  return n;
}

int MemoryStorage::tell() {
  if (mState == kClosed) return -1;
  return mPosition <= INT_MAX ? static_cast<int>(mPosition) : -1;
}

// Computed in 64 bits so that offsets cannot overflow. Accepted targets run from 0 to capacity -
// 1; a refused one leaves the position as it was. The end is the capacity, not the used size, so
// offset -1 from it is the block's last byte.
void MemoryStorage::seek(int offset, int origin) {
  if (mState == kClosed) return;
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      if (mState != kOk && mState != kAtEnd) return;
      target = static_cast<int64_t>(mPosition) + offset;
      break;
    case 2:
      target = static_cast<int64_t>(mCapacity) + offset;
      break;
    default:
      target = mPosition;
      break;
  }
  if (target < 0 || target >= static_cast<int64_t>(mCapacity)) {
    mState = kError;
    return;
  }
  mPosition = static_cast<unsigned>(target);
  if (mState != kOk && mState != kAtEnd) mState = kOk;
}

// ---- BinaryStream ----

namespace {

// 0x1234 becomes 0x3412.
uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// 0x12345678 becomes 0x78563412.
uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Bounds how far readString allocates ahead of the characters it has actually received.
constexpr unsigned kStringPiece = 65536;

}  // namespace

void BinaryStream::writeUInt8(uint8_t value) { writeBytes(&value, 1); }

void BinaryStream::writeBool(bool value) { writeUInt8(value ? 1 : 0); }

void BinaryStream::writeUInt16(uint16_t value) {
  if (mByteOrder != 1) value = swap16(value);
  writeBytes(&value, 2);
}

void BinaryStream::writeUInt32(uint32_t value) {
  if (mByteOrder != 1) value = swap32(value);
  writeBytes(&value, 4);
}

// The length follows the stream's byte order; the characters are written as they are.
void BinaryStream::writeString(const std::string& value) {
  writeUInt32(static_cast<uint32_t>(value.size()));
  if (!value.empty()) writeBytes(value.data(), static_cast<unsigned>(value.size()));
}

// An empty transfer does not reach the storage, so it neither fails nor changes the state.
unsigned BinaryStream::writeBytes(const void* buffer, unsigned count) {
  if (mStorage == nullptr || count == 0) return 0;
  return mStorage->write(buffer, count);
}

// Starts from 0, so a failed read looks like a stored 0; the storage's failed() tells them apart.
uint8_t BinaryStream::readUInt8() {
  uint8_t v = 0;
  readBytes(&v, 1);
  return v;
}

int8_t BinaryStream::readInt8() { return static_cast<int8_t>(readUInt8()); }

uint16_t BinaryStream::readUInt16() {
  uint16_t v = 0;
  readBytes(&v, 2);
  return mByteOrder != 1 ? swap16(v) : v;
}

uint32_t BinaryStream::readUInt32() {
  uint32_t v = 0;
  readBytes(&v, 4);
  return mByteOrder != 1 ? swap32(v) : v;
}

int32_t BinaryStream::readInt32() { return static_cast<int32_t>(readUInt32()); }

// The byte order is put right on the integer bits, before they are taken as a float.
float BinaryStream::readFloat() {
  uint32_t bits = readUInt32();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void BinaryStream::readString(std::string& out) {
  uint32_t length = readUInt32();
  // Checked before the text is cleared, so out keeps its old content when this throws.
  if (length == 0xFFFFFFFFu) throw std::length_error("basic_string::_M_create");
  out.clear();
  while (out.size() < length) {
    // A length of 100000 is read as 65536 and then 34464 bytes.
    unsigned piece = static_cast<unsigned>(std::min<uint64_t>(length - out.size(), kStringPiece));
    size_t before = out.size();
    out.resize(before + piece);
    unsigned got = readBytes(out.data() + before, piece);
    if (got < piece) {
      // Drops the zeros that resize added behind the characters that arrived.
      out.resize(before + got);
      break;
    }
  }
}

// The block is one byte longer than the text and zeroed first, so it is terminated even after a
// short read. A length of 0 still gives a one-byte block that the caller must delete.
char* BinaryStream::readShortString() {
  uint8_t length = readUInt8();
  char* text = new char[length + 1u];
  std::memset(text, 0, length + 1u);
  if (length > 0) readBytes(text, length);
  return text;
}

unsigned BinaryStream::readBytes(void* buffer, unsigned count) {
  if (mStorage == nullptr || count == 0) return 0;
  return mStorage->read(buffer, count);
}

}  // namespace VM::QB
