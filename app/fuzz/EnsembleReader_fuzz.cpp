// Fuzz target: the ensemble reader on a memory stream. Any input must either load or be refused
// with an exception; anything else (a crash, a sanitizer report, a leak) is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "app/Startup.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

namespace {

// Answers every message box at once: a damaged file may show several.
class QuietSink : public platform::MessageBoxSink {
 public:
  platform::MessageAnswer show(const platform::MessageBoxRequest&) override { return platform::MessageAnswer::Ok; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (app::StartProgram(), true);
  static QuietSink sink;
  static platform::ScopedMessageBoxSink quiet(&sink);
  (void)started;
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  MemoryFile stream;
  stream.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    ReadEnsembleStructure(ensemble.get(), stream);
  } catch (const std::exception&) {
  }
  return 0;
}
