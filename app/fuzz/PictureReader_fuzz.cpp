// Fuzz target: the picture readers. Any input must either read or be refused, leaving the
// picture as it was; a picture that reads writes as TGA and reads back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/Picture.h"

namespace {

void CheckRoundTrip(const VM::WKA::Picture& p) {
  std::vector<uint8_t> bytes;
  VM::WKA::BytePictureStream out(&bytes);
  p.writeTGA(out);
  VM::WKA::Picture q;
  VM::WKA::BytePictureStream in(bytes);
  if (!q.readTGA(in, false) || q.width() != p.width() || q.height() != p.height() ||
      std::memcmp(p.pixels(), q.pixels(), size_t(p.width()) * size_t(p.height()) * 4) != 0)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    VM::WKA::Picture p;
    p.setSize(1, 1, true);
    p.fill(0x12345678u);
    VM::WKA::BytePictureStream s(bytes);
    const bool read = kind == 0 ? p.readTGA(s, true) : p.readBMP(s);
    if (read) {
      CheckRoundTrip(p);
    } else if (p.width() != 1 || p.height() != 1 || p.pixel(0, 0) != 0x12345678u) {
      __builtin_trap();
    }
  }
  return 0;
}
