// Fuzz target: the ensemble reader on a memory stream. Any input must either load or be refused
// with an exception; anything else (a crash, a sanitizer report, a leak) is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "app/fuzz/FuzzStartup.h"
#include "io/TInOut.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartQuietly();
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
