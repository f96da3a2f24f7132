// Fuzz target: the table file reader. Any bytes either give a table no larger than the bytes can
// hold or leave the table as it was.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audiofiles/RealArray.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::RecordingMessageBoxSink sink;
  static platform::ScopedMessageBoxSink scope{&sink};
  sink.shown.clear();
  std::vector<uint8_t> bytes(data, data + size);
  TRealArray table(nullptr);
  table.Resize(2, 2);
  table.At(1, 1) = 9.0f;
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  if (table.ReadTableFile(in)) {
    if (int64_t{table.mWidth} * table.mHeight * 4 > static_cast<int64_t>(size)) __builtin_trap();
  } else if (table.mWidth != 2 || table.At(1, 1) != 9.0f) {
    __builtin_trap();
  }
  return 0;
}
