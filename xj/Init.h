// Start-up and shutdown of the device bridge library: version checks and its dsp routines.
#pragma once

#include <cstdint>

// The only version and build word the bridge library accepts from its caller.
constexpr uint32_t kXJVersion = 0x01020000;
constexpr uint32_t kXJBuild = 0x00060031;  // build 49, kind 6

// Once per process before any bridge object exists: the general library's and the dsp
// routines' version checks, the caller's own, then Init_DSP; answers 1. A second start without
// Exit_XJ, or a version the library does not know, ends the process (VM::QB::FatalError). An
// exception of a step undoes the start and answers 0.
int Init_XJ(uint32_t version, uint32_t build);
// After the last bridge object is gone: the dsp routines' exit, then the library is stopped.
void Exit_XJ();
bool IsXJInitialized();
