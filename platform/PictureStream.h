// The byte stream the picture readers and writers work on, and one over bytes in memory.
// Higher folders adapt their own streams (files, typed record streams) to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace VM::WKA {

class PictureStream {
 public:
  virtual ~PictureStream() = default;
  // Copies up to `count` bytes from the current position; answers the number delivered.
  virtual std::size_t read(void* out, std::size_t count) = 0;
  // Appends `count` bytes; answers the number taken.
  virtual std::size_t write(const void* data, std::size_t count) = 0;
  // Moves to a position counted from the start of the underlying storage; false when the
  // storage has no such position (the position is then unchanged).
  virtual bool seek(std::uint64_t position) = 0;
  // Bytes a read can still deliver from the current position.
  virtual std::uint64_t remaining() = 0;
  // True when 16- and 32-bit values of the stream are stored byte-swapped.
  virtual bool swapped() const = 0;
};

// A stream over bytes in memory: reads from a span (not owned) or writes into a vector (not
// owned); little-endian.
class BytePictureStream : public PictureStream {
 public:
  explicit BytePictureStream(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}
  explicit BytePictureStream(std::vector<std::uint8_t>* sink) : mSink(sink) {}

  std::size_t read(void* out, std::size_t count) override;
  std::size_t write(const void* data, std::size_t count) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t remaining() override;
  bool swapped() const override { return false; }

  std::size_t position() const { return mPosition; }

 private:
  std::span<const std::uint8_t> mBytes;       // the bytes read
  std::vector<std::uint8_t>* mSink = nullptr;  // where writes go, or null
  std::size_t mPosition = 0;                  // next byte to read
};

}  // namespace VM::WKA
