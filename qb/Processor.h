// The processor probe: CPUID queries and the feature word that decides on the SSE kernels.
#pragma once

#include <cstdint>

namespace VM::QB {

// Feature bits of gProcessorFeatures.
constexpr uint32_t kFeatureMmx = 1;        // MMX
constexpr uint32_t kFeatureSse = 2;        // SSE usable: the vector kernels may run
constexpr uint32_t kFeature3DNow = 4;      // 3DNow!
constexpr uint32_t kFeatureFamily15 = 8;   // with kFeatureSse: a processor of family 15

// Set by ProbeSystem; 0 before.
extern uint32_t gProcessorFeatures;

// What CPUID told, kept for the life of the process.
struct CpuProbe {
  int32_t state = 0;              // 0 not probed, -1 no CPUID instruction, else probed
  uint32_t vendor[3] = {0, 0, 0}; // EBX, EDX, ECX of function 0
  uint32_t standardFeatures = 0;  // EDX of function 1
  uint32_t extendedSignature = 0; // EAX of function 0x80000001
  uint32_t extendedFeatures = 0;  // EDX of function 0x80000001
};

// Answers query n (0 to 12) of the processor probe (vendor code, model code, CPUID present,
// standard feature bits, MMX, 3DNow!); 0 for other n. Probes on the first call.
int CpuFeature(int n);
// The same queries over a given probe (for tests of processors we do not have).
int CpuFeatureOf(const CpuProbe& probe, int n);

// True when the processor reports SSE and the system runs SSE instructions.
bool HasSse();
// True when the processor reports AVX2 and FMA and the system runs them (the wide vector
// kernels use both).
bool HasAvx2();

// Sets gProcessorFeatures from the processor; false when the system or architecture cannot be
// identified (no bit set then).
bool ProbeSystem();

}  // namespace VM::QB
