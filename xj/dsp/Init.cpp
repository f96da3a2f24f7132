// Start-up and shutdown of the bridge library's dsp routines.
#include "xj/dsp/Init.h"

#include "qb/Diagnostics.h"
#include "qb/Init.h"

namespace {

// The source path the start-up checks report.
constexpr char kInitSource[] = "dsp/src/Init_DSP";

bool gInitialized = false;  // between Init_DSP and Exit_DSP

}  // namespace

void CheckDSPVersion(uint32_t version, uint32_t build) {
  if (version != kDspVersion) VM::QB::FatalError(kInitSource, 93);
  if ((build & 0xFFFF) != (kDspBuild & 0xFFFF)) VM::QB::FatalError(kInitSource, 96);
  if ((build >> 16) != (kDspBuild >> 16)) VM::QB::FatalError(kInitSource, 99);
}

int Init_DSP(uint32_t version, uint32_t build) {
  if (gInitialized) VM::QB::FatalError(kInitSource, 53);
  VM::QB::CheckVersion(VM::QB::kLibraryVersion, VM::QB::kLibraryBuild);
  CheckDSPVersion(version, build);
  gInitialized = true;
  return 1;
}

void Exit_DSP() { gInitialized = false; }

bool IsDSPInitialized() { return gInitialized; }
