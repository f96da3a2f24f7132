// Fuzz target: the table parameters' part of a table module's record. Any bytes either are
// refused (message 20003) or give a module whose table, when it has one, is no larger than the
// bytes can hold, registered with the module as its client.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "audiofiles/RealArray.h"
#include "base/MessageError.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {
platform::RecordingMessageBoxSink sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static platform::ScopedMessageBoxSink scope{&sink};
  InstallTableServices();
  // Names read as files are looked for in an empty folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorbel_fuzz_table_record";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sink.shown.clear();
  std::vector<uint8_t> bytes(data, data + size);
  TEnsemble ensemble(nullptr);
  {
    TSModul module(&ensemble, nullptr, 0);
    module.mType = 421;
    module.mpArrayModParams = new TArrayModParams(&module);
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    try {
      module.mpArrayModParams->Read(in);
      const TRealArray* t = module.mpTable;
      if (t != nullptr && (int64_t{t->mWidth} * t->mHeight * 4 > static_cast<int64_t>(size) || t->ClientCount() != 1))
        __builtin_trap();
    } catch (const TMessageError&) {
    }
  }
  return 0;
}
