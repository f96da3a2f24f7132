// Fuzz target: the OSC packet reader. Any datagram reads as messages, no message or messages
// without arguments, inside its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "osc/OSCPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // a buffer of exactly the datagram's length
  TOSCPacket packet(bytes.data(), static_cast<uint32_t>(bytes.size()), UDP::Address{0x7F000001u, 1}, nullptr, 0);
  TOSCMessage m;
  for (int n = 0; n < 10000 && packet.nextMessage(m); ++n) {
    if (m.addressPattern != nullptr && std::strlen(m.addressPattern) >= size) __builtin_trap();
    for (int k = 0; k < m.arguments.argumentCount(); ++k) {
      float f;
      int32_t i;
      const char* t;
      const char tag = m.arguments.nextTag();
      const bool ok = tag == 'f' ? m.arguments.readFloat(f) : tag == 'i' ? m.arguments.readInt(i) : tag == 's' ? m.arguments.readString(t) : false;
      if (!ok) break;
    }
  }
  return 0;
}
