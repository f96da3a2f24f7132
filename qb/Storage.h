// Byte storages (a file or a memory block) and the binary stream that reads and writes integers,
// floats and strings over any storage in a chosen byte order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Files.h"
#include "qb/FileName.h"

namespace VM::QB {

// A storage of bytes. State 0 closed, 1 ok, 2 at the end, 3 error; read and write act only in
// states 1 and 2. An error stays until a positioning from the start or the end succeeds, or the
// storage is closed.
class IStorage {
 public:
  enum State : int { kClosed = 0, kOk = 1, kAtEnd = 2, kError = 3 };

  virtual ~IStorage() = default;
  virtual bool isOpen() const { return mState != kClosed; }
  // Bytes read; fewer than asked sets the error state.
  virtual unsigned read(void* buffer, unsigned count) = 0;
  // Bytes written; fewer than asked sets the error state.
  virtual unsigned write(const void* buffer, unsigned count) = 0;
  // Current position; -1 when closed.
  virtual int tell() = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end.
  virtual void seek(int offset, int origin) = 0;
  // Bytes the storage holds (what reads from the start can deliver); -1 when closed.
  virtual int64_t size() = 0;
  // Bytes a reader can still get from the current position; -1 when the storage cannot tell.
  int64_t remaining() {
    const int64_t total = size();
    const int position = tell();
    if (total < 0 || position < 0) return -1;
    return total > position ? total - position : 0;
  }

  int state() const { return mState; }
  int mode() const { return mMode; }
  bool failed() const { return mState == kError; }

 protected:
  int mMode = 0;   // 0 closed, 1 read, 2 write, 3 read and write (files); the caller's (memory)
  int mState = 0;  // a State value
};

// A storage over a file. Mode 2 never truncates the file in place: the bytes go to a temporary
// file beside it, which `close` renames over the target when every write succeeded, so a failed
// save leaves the old file as it was (a device node or a FIFO takes the bytes on `close`, see
// platform::beginPendingWrite).
class FileStorage : public IStorage {
 public:
  FileStorage() = default;
  ~FileStorage() override;
  FileStorage(const FileStorage&) = delete;
  FileStorage& operator=(const FileStorage&) = delete;

  // Mode 1 read, 2 write (the name must be a file with a file type), 3 read and write (the file
  // is created when missing), 4 write under the file's own name from the first byte, for a file
  // that grows while it is written (platform::beginDirectWrite; the name as for mode 2). Closes
  // an open file first.
  bool open(const FileName& name, int mode);
  // Closes; a written file is committed unless an error occurred. Answers false when the file
  // was not open, when an error occurred or when closing or committing failed.
  bool close();
  // Closes; a written file is dropped and the old file stays as it was.
  void discard();

  unsigned read(void* buffer, unsigned count) override;
  unsigned write(const void* buffer, unsigned count) override;
  int tell() override;
  void seek(int offset, int origin) override;
  int64_t size() override;
  // After a write that failed (a full disk, the file-size limit): drops the bytes the file's
  // buffer still holds, clears the error and answers the bytes that reached the file; -1 when
  // the file is not open or cannot tell. The position is then undefined: seek before writing.
  int64_t dropUnwritten();
  // Cuts the file to `bytes` (never longer); false when it cannot.
  bool truncate(int64_t bytes);
  // Hands the buffered bytes to the system, so they stay in the file when the process dies;
  // false on an error.
  bool flush();
  // Mode 4 on a file that is written where it is (not a device node or a FIFO): what is
  // written is in the file at once, and positions can be revisited.
  bool writesInPlace() const { return mFile != nullptr && mPending.direct; }
  const FileName& fileName() const { return mName; }

 private:
  FileName mName;                   // the open file's name
  FILE* mFile = nullptr;            // the C runtime file
  platform::PendingWrite mPending;  // the write of mode 2 or 4
};

// A storage over a memory block: the caller's (fixed size) or its own (growing).
class MemoryStorage : public IStorage {
 public:
  MemoryStorage() = default;
  ~MemoryStorage() override;
  MemoryStorage(const MemoryStorage&) = delete;
  MemoryStorage& operator=(const MemoryStorage&) = delete;

  // Uses the caller's block (not owned, no growth); answers true.
  bool openBuffer(int mode, void* block, unsigned size);
  // Allocates a zero-filled block of the initial size (the growth step when 0); an owned block
  // grows by position + count + growth step when a write does not fit (growth 0: fixed).
  bool openOwned(int mode, unsigned initialSize, unsigned growthStep);
  void close();

  unsigned read(void* buffer, unsigned count) override;
  unsigned write(const void* buffer, unsigned count) override;
  int tell() override;
  void seek(int offset, int origin) override;
  int64_t size() override { return mState == kClosed ? -1 : mCapacity; }

  const uint8_t* data() const { return mBlock; }
  unsigned capacity() const { return mCapacity; }
  unsigned position() const { return mPosition; }
  // One past the furthest byte written since opening.
  unsigned usedSize() const { return mUsed; }

 private:
  bool mOwnsBlock = false;    // the storage allocated the block and frees it
  uint8_t* mBlock = nullptr;  // the data
  unsigned mCapacity = 0;     // bytes of the block
  unsigned mGrowth = 0;       // bytes added beyond the need when an owned block grows
  unsigned mPosition = 0;     // next byte to read or write
  unsigned mUsed = 0;         // furthest byte written
};

// Integers, floats and strings over a storage (not owned). Byte order 1 keeps values as they lie
// in memory (little-endian); any other value swaps every 16- and 32-bit value. A short read
// leaves the storage in the error state and the value zero-filled behind the bytes delivered.
class BinaryStream {
 public:
  explicit BinaryStream(IStorage* storage) : mStorage(storage) {}
  virtual ~BinaryStream() = default;

  void setByteOrder(int order) { mByteOrder = order; }
  int byteOrder() const { return mByteOrder; }
  IStorage* storage() const { return mStorage; }

  void writeUInt8(uint8_t value);
  void writeBool(bool value);
  void writeUInt16(uint16_t value);
  void writeUInt32(uint32_t value);
  // A 32-bit length, then the characters (no terminator).
  void writeString(const std::string& value);
  unsigned writeBytes(const void* buffer, unsigned count);

  uint8_t readUInt8();
  int8_t readInt8();
  uint16_t readUInt16();
  uint32_t readUInt32();
  int32_t readInt32();
  float readFloat();
  // The length 0xFFFFFFFF throws std::length_error. Longer texts than the storage still holds
  // are not allocated ahead: the characters are read in pieces, and a truncated text leaves the
  // storage in the error state with the characters that were there.
  void readString(std::string& out);
  // One length byte, then the characters; a new zero-terminated block owned by the caller
  // (delete[]).
  char* readShortString();
  // Bytes actually read.
  unsigned readBytes(void* buffer, unsigned count);

 protected:
  IStorage* mStorage;   // the storage used (not owned)
  int mByteOrder = 1;   // 1: as in memory; otherwise swapped
};

// A binary stream with its own file storage.
class FileStream : public BinaryStream {
 public:
  FileStream() : BinaryStream(&mFile) {}
  bool open(const FileName& name, int mode) { return mFile.open(name, mode); }
  bool close() { return mFile.close(); }
  FileStorage& file() { return mFile; }

 private:
  FileStorage mFile;  // the storage of the stream
};

}  // namespace VM::QB
