// The typed stream of every file format: values in PC byte order, Mac files read byte-swapped,
// over a file (TFile), a memory block (MemoryFile) or a binary stream (TInOutStream).
#pragma once

#include <cstdint>
#include <vector>

#include "base/TPoint.h"
#include "base/TStr.h"
#include "qb/FileName.h"
#include "qb/Storage.h"

// Byte-order helpers: each acts only when the flag is exactly 1.
void SwapBytes16(void* value, int flag);
void SwapBytes32(void* value, int flag);
void SwapBytesDouble(void* value, int flag);  // all 8 bytes reversed
void SwapArray16(void* values, int count, int flag);
void SwapArray24(void* values, int count, int flag);  // first and third byte exchanged
void SwapArray32(void* values, int count, int flag);
void SwapArray64(void* values, int count, int flag);

// The typed stream. Derived classes supply the raw byte transfer and the storage. Writing always
// happens in PC (little-endian) order: nothing sets the byte-order flag on a stream that is
// written. Reads past the end deliver what the storage gave (the rest zero) and leave the
// storage in state 2 or 3; HasError tells a loader that data was missing.
class TInOut {
 public:
  TInOut() = default;
  virtual ~TInOut() = default;
  TInOut(const TInOut&) = delete;
  TInOut& operator=(const TInOut&) = delete;

  // 0: values as they lie in memory; 1: multi-byte values are reversed on reading.
  virtual void SetByteOrder(int flag) { mByteOrder = flag; }
  virtual void WriteRawBytes(const void* buffer, unsigned count) = 0;
  virtual void WriteDoubleArray(const double* values, int count);
  virtual void WriteInt32Array(const int32_t* values, int count);
  virtual void WriteFloatArray(const float* values, int count);
  virtual void WriteInt16Array(const int16_t* values, int count);
  virtual void WriteBytes(const void* buffer, unsigned count) { WriteRaw(buffer, count); }
  // Bytes actually read.
  virtual unsigned ReadRawBytes(void* buffer, unsigned count) = 0;
  // Array reads answer the whole values read; a negative count reads nothing.
  virtual int ReadInt24Array(void* buffer, int count);
  virtual int ReadDoubleArray(double* values, int count);
  virtual int ReadInt32Array(int32_t* values, int count);
  virtual int ReadFloatArray(float* values, int count);
  virtual int ReadInt16Array(int16_t* values, int count);
  virtual unsigned ReadBytes(void* buffer, unsigned count) { return ReadRaw(buffer, count); }
  virtual int IsMac() const { return mMac; }
  virtual int HasPcHeader() const { return mPcHeader; }
  virtual void SetMac(int flag) { mMac = flag; }
  virtual void SetPcHeader(int flag) { mPcHeader = flag; }
  virtual VM::QB::IStorage* GetStorage() = 0;

  int GetByteOrder() const { return mByteOrder; }
  // True when the storage is in the error state (a short read or write happened).
  bool HasError();

  void WriteRaw(const void* buffer, unsigned count) { WriteRawBytes(buffer, count); }
  unsigned ReadRaw(void* buffer, unsigned count) { return ReadRawBytes(buffer, count); }

  TInOut& WriteInt8(int8_t value);
  TInOut& ReadInt8(int8_t& value);
  TInOut& WriteInt16(int16_t value);
  TInOut& ReadInt16(int16_t& value);
  TInOut& WriteInt32(int32_t value);
  TInOut& ReadInt32(int32_t& value);
  TInOut& WriteDouble(double value);
  TInOut& ReadDouble(double& value);
  // A signed 32-bit length, then the characters (no terminator).
  TInOut& WriteString(const TStr& value);
  // A length below 1 gives the empty text. The characters are read whole whatever their number,
  // but never more than the stream still holds, so the stream ends up behind the string (or at
  // its end, in the error state). The text ends at the first zero byte. Mac streams map line
  // ends and German letters to the PC's character set.
  TInOut& ReadString(TStr& value);
  TInOut& WritePoint(const TPoint& value);
  TInOut& ReadPoint(TPoint& value);
  TInOut& WriteRect(const TRect& value);
  TInOut& ReadRect(TRect& value);

 private:
  template <class T>
  int ReadArray(T* values, int count, void (*swap)(void*, int, int));
  template <class T>
  void WriteArray(const T* values, int count, void (*swap)(void*, int, int));

  int32_t mByteOrder = 0;  // 1: reverse multi-byte values on reading
  int32_t mMac = 0;        // 1: the stream's header said Mac
  int32_t mPcHeader = 0;   // 1: the stream began with the PC header
};

// A typed stream over a file; lives on the stack of one load or save. A file opened for writing
// is written to a temporary file that replaces the target only when the save completed: Close
// answers whether it did; the destructor completes a save too, unless it runs because an
// exception is unwinding the save, which keeps the old file.
class TFile : public VM::QB::FileStorage, public TInOut {
 public:
  TFile() = default;
  ~TFile() override;

  // Throws TMessageError kMessageCannotOpenForReading ("Can not open file for reading !") when
  // the file cannot be opened (io/FileErrors.h).
  bool OpenRead(const VM::QB::FileName& name);
  // The name must be a file with a file type; throws kMessageCannotOpenForWriting ("Can not open
  // file for writing !", then the file and the reason).
  bool OpenWrite(const VM::QB::FileName& name);
  // Opens a file that grows while it is written (a recording): its bytes go to the file's own
  // name from the start, so a process killed halfway leaves what it wrote there. Throws as
  // OpenWrite.
  bool OpenGrowing(const VM::QB::FileName& name);
  // Closes; for a written file, answers whether every byte reached the file.
  bool Close();

  void WriteRawBytes(const void* buffer, unsigned count) override;
  unsigned ReadRawBytes(void* buffer, unsigned count) override;
  VM::QB::IStorage* GetStorage() override { return this; }

  const VM::QB::FileName& GetFileName() const { return mFileName; }

 private:
  bool OpenForWriting(const VM::QB::FileName& name, int mode);

  VM::QB::FileName mFileName;  // copy of the open file's name
  int mUncaught = 0;           // exceptions in flight when the file was opened
};

// A typed stream over a memory block.
class MemoryFile : public VM::QB::MemoryStorage, public TInOut {
 public:
  MemoryFile() = default;
  ~MemoryFile() override = default;

  void WriteRawBytes(const void* buffer, unsigned count) override;
  unsigned ReadRawBytes(void* buffer, unsigned count) override;
  VM::QB::IStorage* GetStorage() override { return this; }
};

// A typed stream over a binary stream (not owned), e.g. a resource stream.
class TInOutStream : public TInOut {
 public:
  explicit TInOutStream(VM::QB::BinaryStream* stream) : mStream(stream) {}

  void WriteRawBytes(const void* buffer, unsigned count) override;
  // Answers the bytes the stream actually delivered.
  unsigned ReadRawBytes(void* buffer, unsigned count) override;
  VM::QB::IStorage* GetStorage() override;

 private:
  VM::QB::BinaryStream* mStream;  // the stream read and written (not owned)
};

// Reads past `count` bytes of the stream (in pieces, so a count read from a file costs no more
// memory than one piece); false when the stream ends first or the count is negative.
bool SkipStreamBytes(TInOut& stream, int64_t count);
// Reads exactly `count` bytes into `out` in pieces, so memory follows the data that is really
// there; false when the stream ends first.
bool ReadStreamBytes(TInOut& stream, size_t count, std::vector<uint8_t>& out);
