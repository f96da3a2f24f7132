// Start-up and shutdown of the device bridge library.
#include "xj/Init.h"

#include "qb/Diagnostics.h"
#include "qb/Init.h"
#include "xj/dsp/Init.h"

namespace {

// The source path the start-up checks report.
constexpr char kInitSource[] = "xj/src/Init_XJ";

bool gInitialized = false;  // between Init_XJ and Exit_XJ

}  // namespace

int Init_XJ(uint32_t version, uint32_t build) {
  if (gInitialized) VM::QB::FatalError(kInitSource, 49);
  try {
    VM::QB::CheckVersion(VM::QB::kLibraryVersion, VM::QB::kLibraryBuild);
    CheckDSPVersion(kDspVersion, kDspBuild);
    if (version != kXJVersion) VM::QB::FatalError(kInitSource, 102);
    if ((build & 0xFFFF) != (kXJBuild & 0xFFFF)) VM::QB::FatalError(kInitSource, 105);
    if ((build >> 16) != (kXJBuild >> 16)) VM::QB::FatalError(kInitSource, 108);
    Init_DSP(kDspVersion, kDspBuild);
  } catch (...) {
    Exit_XJ();
    return 0;
  }
  gInitialized = true;
  return 1;
}

void Exit_XJ() {
  if (IsDSPInitialized()) Exit_DSP();
  gInitialized = false;
}

bool IsXJInitialized() { return gInitialized; }
