// Signatures of the engine's routines, shared by the structure and the engine.
#pragma once

#include <cstdint>

struct TModulMem;

// A kernel: runs one tick of a module over its memory; also the control-rate routines.
using Kernel = void (*)(TModulMem*);
// An event routine, called as routine(target memory, voice, value bits). The value travels as
// the bits of a 32-bit float so that every payload survives. Runs on the thread that sends it.
using EventRoutine = void (*)(TModulMem* target, int32_t voice, uint32_t valueBits);
// A graph routine: draws a module's response curve into width points for a view.
using GraphRoutine = void (*)(TModulMem*, float* curve, int32_t width, int32_t height);
