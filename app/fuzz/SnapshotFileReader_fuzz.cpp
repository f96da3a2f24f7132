// Fuzz target: the snapshot file reader on a memory stream, into an instrument with a Fader and
// an XY control. Any input must either load or be refused with an exception; anything else (a
// crash, a sanitizer report, a leak) is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "app/fuzz/FuzzStartup.h"
#include "io/TInOut.h"
#include "structure/ModuleTree.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartQuietly();
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  TSModul* im = moduletree::AddInstrument(ensemble->GetRootModule(), 1);
  for (int32_t type : {20, 25}) im->InsertChildModule(TSModul::CreateByType(im, type, 0));
  MemoryFile stream;
  stream.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    // From slot 120; OK to the question loads into the current bank, dropping what does not fit.
    im->mpInstr->ReadSnapshots(stream, 120, true);
  } catch (const std::exception&) {
  }
  return 0;
}
