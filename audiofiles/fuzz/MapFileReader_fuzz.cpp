// Fuzz target: the map body reader, as a map file and as the type part of a sampler module
// record. Any bytes either read into at most 128 entries or are refused; nothing the read made
// outlives the module.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileUtils.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

void ReadAs(TEnsemble& ensemble, std::vector<uint8_t>& bytes, bool fromMapFile) {
  TSModul* sampler = TSModul::CreateByType(ensemble.GetRootModule(), 220, 1);
  if (sampler == nullptr) __builtin_trap();
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    sampler->mpSampleMap->ReadMapFile(in, fromMapFile);
  } catch (const std::exception&) {
  }
  if (sampler->mpSampleMap->GetNumEntries() > kMaxMapEntries) __builtin_trap();
  delete sampler;
  if (!ensemble.GetSampleDataList().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::RecordingMessageBoxSink sink;
  static platform::ScopedMessageBoxSink scope{&sink};
  static const bool installed = (InstallAudioFileFactory(), InstallSampleMapService(), true);
  (void)installed;
  sink.shown.clear();
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ReadAs(*ensemble, bytes, true);
  ReadAs(*ensemble, bytes, false);
  return 0;
}
