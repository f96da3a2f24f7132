// Fuzz target: the snapshot file reader on a memory stream, into an instrument with a Fader and
// an XY control. Any input must either load or be refused with an exception; anything else (a
// crash, a sanitizer report, a leak) is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "app/Startup.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "structure/ModuleTree.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Answers every question with OK, which loads a file that does not fit into the current bank.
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
  TSModul* im = moduletree::AddInstrument(ensemble->GetRootModule(), 1);
  for (int32_t type : {20, 25}) im->InsertChildModule(TSModul::CreateByType(im, type, 0));
  MemoryFile stream;
  stream.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    im->mpInstr->ReadSnapshots(stream, 120, true);
  } catch (const std::exception&) {
  }
  return 0;
}
