// Test support: a memory stream that records are written to and then read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/TStr.h"
#include "io/TInOut.h"

// A memory stream that records are written to and then read from the start.
class MemStream {
 public:
  MemStream() { file_.openOwned(3, 4096, 4096); }
  TInOut& out() { return file_; }
  // A reader over exactly the bytes written so far (reading past them is an error).
  TInOut& in() {
    buffer_ = bytes();
    if (buffer_.empty()) buffer_.push_back(0);
    reader_ = std::make_unique<MemoryFile>();
    reader_->openBuffer(1, buffer_.data(), static_cast<unsigned>(bytes().size()));
    return *reader_;
  }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(file_.data(), file_.data() + file_.usedSize()); }
  // Read position of the reader.
  unsigned position() const { return reader_ ? reader_->position() : 0; }
  unsigned size() const { return file_.usedSize(); }
  void i32(int32_t v) { file_.WriteInt32(v); }
  void f32(float v) {
    int32_t b;
    std::memcpy(&b, &v, 4);
    file_.WriteInt32(b);
  }
  void str(const char* s) { file_.WriteString(TStr(s)); }
  void raw(const void* p, unsigned n) { file_.WriteRawBytes(p, n); }

 private:
  MemoryFile file_;
  std::vector<uint8_t> buffer_;
  std::unique_ptr<MemoryFile> reader_;
};
