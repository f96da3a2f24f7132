// The typed stream of every file format: values in PC byte order, Mac files read byte-swapped,
// over a file (TFile), a memory block (MemoryFile) or a binary stream (TInOutStream).
#include "io/TInOut.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "io/FileErrors.h"
#include "platform/Files.h"
#include "qb/FileSystem.h"

namespace {

// Works on raw bytes in place, so it needs no alignment and has no notion of the value's type; the
// caller must pass the value's exact width.
void reverse(uint8_t* p, int n) { std::reverse(p, p + n); }

// The byte count of `count` values of `size` bytes; 0 for a negative count or one that does not
// fit a single transfer.
unsigned byteCount(int count, unsigned size) {
  if (count <= 0) return 0;
  // Multiplied in 64 bits so that a product too large is noticed instead of wrapping: 600,000,000
  // doubles make 4,800,000,000 bytes, above the 32-bit limit, and give 0, whereas 32-bit
  // arithmetic would give 505,032,704.
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  return bytes <= std::numeric_limits<unsigned>::max() ? static_cast<unsigned>(bytes) : 0;
}

// Strings are read in pieces of this size, so that a damaged length never allocates more than
// the stream holds.
constexpr unsigned kStringPiece = 65536;

}  // namespace

void SwapBytes16(void* value, int flag) {
  if (flag == 1) reverse(static_cast<uint8_t*>(value), 2);
}

void SwapBytes32(void* value, int flag) {
  if (flag == 1) reverse(static_cast<uint8_t*>(value), 4);
}

void SwapBytesDouble(void* value, int flag) {
  if (flag == 1) reverse(static_cast<uint8_t*>(value), 8);
}

void SwapArray16(void* values, int count, int flag) {
  if (flag != 1) return;
  uint8_t* p = static_cast<uint8_t*>(values);
  for (int i = 0; i < count; ++i) reverse(p + 2 * i, 2);
}

void SwapArray24(void* values, int count, int flag) {
  if (flag != 1) return;
  uint8_t* p = static_cast<uint8_t*>(values);
  // Exchanging the outer bytes reverses the whole value, since the middle one keeps its place: 01
  // 02 03 becomes 03 02 01.
  for (int i = 0; i < count; ++i) std::swap(p[3 * i], p[3 * i + 2]);
}

void SwapArray32(void* values, int count, int flag) {
  if (flag != 1) return;
  uint8_t* p = static_cast<uint8_t*>(values);
  for (int i = 0; i < count; ++i) reverse(p + 4 * i, 4);
}

void SwapArray64(void* values, int count, int flag) {
  if (flag != 1) return;
  uint8_t* p = static_cast<uint8_t*>(values);
  for (int i = 0; i < count; ++i) reverse(p + 8 * i, 8);
}

// ---- TInOut ----

bool TInOut::HasError() {
  VM::QB::IStorage* storage = GetStorage();
  // A stream without storage counts as failed, so a TInOutStream built on a null stream reports an
  // error before anything is read.
  return storage == nullptr || storage->failed();
}

template <class T>
void TInOut::WriteArray(const T* values, int count, void (*swap)(void*, int, int)) {
  // A count of zero or less, or one too large for a single transfer, ends the call before the
  // storage is touched.
  unsigned bytes = byteCount(count, sizeof(T));
  if (bytes == 0) return;
  if (mByteOrder != 1) {
    WriteRaw(values, bytes);
    return;
  }
  // The caller's array is const and must keep its values, so the swap runs on a copy.
  std::vector<T> copy(values, values + count);
  swap(copy.data(), count, mByteOrder);
  WriteRaw(copy.data(), bytes);
}

template <class T>
int TInOut::ReadArray(T* values, int count, void (*swap)(void*, int, int)) {
  unsigned bytes = byteCount(count, sizeof(T));
  if (bytes == 0) return 0;
  unsigned got = ReadRaw(values, bytes);
  // The swap covers the full count even after a short read; only the values within the returned
  // count came whole from the stream.
  swap(values, count, mByteOrder);
  // A value cut off by the end of the stream is not counted: 10 bytes delivered for int32_t give
  // 2.
  return static_cast<int>(got / sizeof(T));
}

// The swap function must match the element's width, since it gets only an untyped pointer; floats
// therefore go through the 32-bit swap and doubles through the 64-bit one.
void TInOut::WriteDoubleArray(const double* values, int count) { WriteArray(values, count, SwapArray64); }
void TInOut::WriteInt32Array(const int32_t* values, int count) { WriteArray(values, count, SwapArray32); }
void TInOut::WriteFloatArray(const float* values, int count) { WriteArray(values, count, SwapArray32); }
void TInOut::WriteInt16Array(const int16_t* values, int count) { WriteArray(values, count, SwapArray16); }

int TInOut::ReadInt24Array(void* buffer, int count) {
  // No built-in type is three bytes wide, so the size is given by hand; the buffer must hold 3 *
  // count bytes.
  unsigned bytes = byteCount(count, 3);
  if (bytes == 0) return 0;
  unsigned got = ReadRaw(buffer, bytes);
  SwapArray24(buffer, count, mByteOrder);
  return static_cast<int>(got / 3);
}

int TInOut::ReadDoubleArray(double* values, int count) { return ReadArray(values, count, SwapArray64); }
int TInOut::ReadInt32Array(int32_t* values, int count) { return ReadArray(values, count, SwapArray32); }
int TInOut::ReadFloatArray(float* values, int count) { return ReadArray(values, count, SwapArray32); }
int TInOut::ReadInt16Array(int16_t* values, int count) { return ReadArray(values, count, SwapArray16); }

TInOut& TInOut::WriteInt8(int8_t value) {
  WriteRaw(&value, 1);
  return *this;
}

TInOut& TInOut::ReadInt8(int8_t& value) {
  // Starts at zero so that a read delivering nothing yields 0 and not whatever the caller's
  // variable held; the other single-value reads do the same.
  int8_t v = 0;
  ReadRaw(&v, 1);
  value = v;
  return *this;
}

TInOut& TInOut::WriteInt16(int16_t value) {
  // The parameter is already a copy, so it can be swapped in place without changing the caller's
  // value.
  SwapBytes16(&value, mByteOrder);
  WriteRaw(&value, 2);
  return *this;
}

TInOut& TInOut::ReadInt16(int16_t& value) {
  int16_t v = 0;
  ReadRaw(&v, 2);
  SwapBytes16(&v, mByteOrder);
  value = v;
  return *this;
}

TInOut& TInOut::WriteInt32(int32_t value) {
  SwapBytes32(&value, mByteOrder);
  WriteRaw(&value, 4);
  return *this;
}

TInOut& TInOut::ReadInt32(int32_t& value) {
  int32_t v = 0;
  ReadRaw(&v, 4);
  SwapBytes32(&v, mByteOrder);
  value = v;
  return *this;
}

TInOut& TInOut::WriteDouble(double value) {
  SwapBytesDouble(&value, mByteOrder);
  WriteRaw(&value, 8);
  return *this;
}

TInOut& TInOut::ReadDouble(double& value) {
  double v = 0.0;
  ReadRaw(&v, 8);
  SwapBytesDouble(&v, mByteOrder);
  value = v;
  return *this;
}

TInOut& TInOut::WriteString(const TStr& value) {
  // The length is written for an empty text too, because ReadString expects it: an empty text
  // takes four bytes, "abc" takes seven.
  WriteInt32(value.Length());
  if (value.Length() > 0) WriteRaw(value.CStr(), static_cast<unsigned>(value.Length()));
  return *this;
}

TInOut& TInOut::ReadString(TStr& value) {
  int32_t length = 0;
  // Goes through ReadInt32, so the length follows the stream's byte order; at the end of the
  // stream it stays 0 and the text comes out empty.
  ReadInt32(length);
  if (length < 1) {
    value = TStr();
    return *this;
  }
  std::string text;
  const unsigned total = static_cast<unsigned>(length);
  while (text.size() < total) {
    // A length of 150,000 is read as 65,536, 65,536 and 18,928 bytes. A damaged length of
    // 2,000,000,000 with ten bytes left allocates one piece, gets 10 and stops.
    unsigned piece = std::min<unsigned>(total - static_cast<unsigned>(text.size()), kStringPiece);
    size_t before = text.size();
    text.resize(before + piece);
    unsigned got = ReadRaw(text.data() + before, piece);
    if (got < piece) {
      text.resize(before + got);
      break;  // the stream ended inside the string
    }
  }
  value.Assign(text.c_str());  // the text ends at the first zero byte
  // Depends on the Mac flag alone; the byte order is a separate setting and does not trigger this
  // mapping.
  if (mMac != 0) {
    TStr::ReplaceAll(value, TStr("\n"), TStr("\r\n"));
    static const unsigned char kMacToPc[][2] = {
        {0x80, 0xC4}, {0x8A, 0xE4}, {0x85, 0xD6}, {0x9A, 0xF6},
        {0x86, 0xDC}, {0x9F, 0xFC}, {0xA7, 0xDF},
    };
    // Each pair runs over the whole text in turn. No replacement byte is also a source byte, so no
    // character is mapped twice and the order is free; a new pair must keep it so.
    for (const auto& pair : kMacToPc) {
      value.ReplaceChar(static_cast<char>(pair[0]), static_cast<char>(pair[1]));
    }
  }
  return *this;
}

TInOut& TInOut::WritePoint(const TPoint& value) {
  WriteInt32(value.mX);
  WriteInt32(value.mY);
  return *this;
}

TInOut& TInOut::ReadPoint(TPoint& value) {
  // Both coordinates are read before the point is changed, in the order WritePoint stores them.
  int32_t x = 0, y = 0;
  ReadInt32(x);
  ReadInt32(y);
  value.Set(x, y);
  return *this;
}

TInOut& TInOut::WriteRect(const TRect& value) {
  WriteInt32(value.mLeft);
  WriteInt32(value.mTop);
  WriteInt32(value.mRight);
  WriteInt32(value.mBottom);
  return *this;
}

TInOut& TInOut::ReadRect(TRect& value) {
  int32_t l = 0, t = 0, r = 0, b = 0;
  // The four reads must keep the order of WriteRect: left, top, right, bottom, 16 bytes in all.
  ReadInt32(l);
  ReadInt32(t);
  ReadInt32(r);
  ReadInt32(b);
  value = TRect(l, t, r, b);
  return *this;
}

// ---- TFile ----

TFile::~TFile() {
  if (!isOpen()) return;
  // Compares counts instead of asking whether any exception is in flight: a file opened by cleanup
  // code during unwinding starts with a count of 1, still sees 1 here, and is completed normally.
  if (std::uncaught_exceptions() > mUncaught) {
    discard();  // the save is being abandoned: keep the old file
  } else {
    // The result is lost here; a caller who must know whether the save succeeded has to call Close
    // itself.
    close();
  }
}

bool TFile::OpenRead(const VM::QB::FileName& name) {
  if (isOpen()) close();
  // The message names the file: the user may have opened it by a road that shows no name.
  if (!open(name, 1))
    throw TMessageError(kMessageCannotOpenForReading, TStr(), TMessageError::Suffix{"\n" + name.path()});
  // Reached only after a successful open; failure leaves by exception, so the return value is
  // never false.
  mFileName = name;
  mUncaught = std::uncaught_exceptions();
  return true;
}

namespace {

// The file and the system's reason after a refused open for writing; errno stays as it was.
TMessageError::Suffix WriteRefusal(const VM::QB::FileName& name) {
  // Taken first, because the calls below may change errno.
  const int code = errno;
  const std::optional<std::string> native = VM::QB::NativePath(name.path());
  // Falls back to the program's own form of the path when no native one exists.
  TMessageError::Suffix suffix{"\n" + name.path() + ": " + platform::saveRefusalText(native.value_or(name.path()), code)};
  errno = code;
  return suffix;
}

}  // namespace

bool TFile::OpenWrite(const VM::QB::FileName& name) { return OpenForWriting(name, 2); }

bool TFile::OpenGrowing(const VM::QB::FileName& name) { return OpenForWriting(name, 4); }

bool TFile::OpenForWriting(const VM::QB::FileName& name, int mode) {
  if (isOpen()) close();
  // WriteRefusal reads errno, so no other call may come between the failed open and it.
  if (!open(name, mode)) throw TMessageError(kMessageCannotOpenForWriting, TStr(), WriteRefusal(name));
  mFileName = name;
  mUncaught = std::uncaught_exceptions();
  return true;
}

bool TFile::Close() { return close(); }

void TFile::WriteRawBytes(const void* buffer, unsigned count) {
  // The outcome of the write is not passed on here; it shows through HasError or the answer of
  // Close.
  if (count > 0) write(buffer, count);
}

unsigned TFile::ReadRawBytes(void* buffer, unsigned count) {
  return count > 0 ? read(buffer, count) : 0;
}

// ---- MemoryFile ----

void MemoryFile::WriteRawBytes(const void* buffer, unsigned count) {
  if (count > 0) write(buffer, count);
}

unsigned MemoryFile::ReadRawBytes(void* buffer, unsigned count) {
  return count > 0 ? read(buffer, count) : 0;
}

// ---- TInOutStream ----

void TInOutStream::WriteRawBytes(const void* buffer, unsigned count) {
  // Without a stream, writes are dropped and reads deliver 0 bytes; HasError then answers true
  // because GetStorage gives null.
  if (mStream != nullptr) mStream->writeBytes(buffer, count);
}

unsigned TInOutStream::ReadRawBytes(void* buffer, unsigned count) {
  return mStream != nullptr ? mStream->readBytes(buffer, count) : 0;
}

VM::QB::IStorage* TInOutStream::GetStorage() {
  return mStream != nullptr ? mStream->storage() : nullptr;
}

bool SkipStreamBytes(TInOut& stream, int64_t count) {
  if (count < 0) return false;
  char piece[4096];
  while (count > 0) {
    // The minimum is taken in 64 bits before narrowing; a count of 4,294,967,296 narrowed first
    // would become 0. Skipping 10,000 bytes reads 4096, 4096 and 1808.
    const unsigned n = static_cast<unsigned>(std::min<int64_t>(count, sizeof piece));
    if (stream.ReadRaw(piece, n) != n) return false;
    count -= n;
  }
  return true;
}

bool ReadStreamBytes(TInOut& stream, size_t count, std::vector<uint8_t>& out) {
  constexpr size_t kPiece = 64 * 1024;
  out.clear();
  while (out.size() < count) {
    const size_t n = std::min(count - out.size(), kPiece);
    const size_t at = out.size();
    out.resize(at + n);
    // On failure the vector keeps the full size of the last piece, with zeros where no data
    // arrived, so its size does not tell how much was read.
    if (stream.ReadRaw(out.data() + at, static_cast<unsigned>(n)) != n) return false;
  }
  return true;
}
