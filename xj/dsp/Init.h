// Start-up and shutdown of the bridge library's dsp routines.
#pragma once

#include <cstdint>

// The only version and build word the dsp routines accept from their caller.
constexpr uint32_t kDspVersion = 0x00060000;
constexpr uint32_t kDspBuild = 0x00060031;  // build 49, kind 6

// Ends the process through VM::QB::FatalError unless the caller's version is kDspVersion and its
// build word is kDspBuild (build number and kind checked apart).
void CheckDSPVersion(uint32_t version, uint32_t build);
// Checks the general library's version and the caller's, then marks the routines started;
// answers 1. A second start without Exit_DSP is a fatal error.
int Init_DSP(uint32_t version, uint32_t build);
// Marks the routines stopped.
void Exit_DSP();
// True between Init_DSP and Exit_DSP.
bool IsDSPInitialized();
