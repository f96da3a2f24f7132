// Test support for record tests: a memory stream to write into and read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "io/FileHeader.h"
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

// Runs fn and expects it to throw the "Not a valid ... file" refusal, as the typed error of
// that message.
template <typename Fn>
void ExpectRefused(Fn fn, const char* what) {
  try {
    fn();
    ADD_FAILURE() << what << ": not refused";
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), kMessageNotValidFile) << what;
    EXPECT_NE(std::string(e.what()).find("Not a valid"), std::string::npos) << what << ": " << e.what();
  } catch (const std::logic_error& e) {
    ADD_FAILURE() << what << ": refused without the message's id: " << e.what();
  }
}
