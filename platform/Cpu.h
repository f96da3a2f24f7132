// Processor and system identification: raw CPUID reads and the operating system's name.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct CpuidRegisters {
  uint32_t eax = 0;  // register values after the CPUID instruction
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// True when the processor has the CPUID instruction (always on x86-64, never elsewhere).
bool hasCpuid();

// CPUID of a function (leaf); all zero without CPUID.
CpuidRegisters cpuid(uint32_t function);

// True when the processor executes SSE instructions here (the operating system saves the
// XMM registers). Architectural on x86-64.
bool osRunsSse();

struct SystemInfo {
  std::string systemName;   // e.g. "Linux"
  std::string release;      // kernel release
  std::string machine;      // processor architecture, e.g. "x86_64"
};

// Fills the system's identification; false when the system refuses it.
bool querySystemInfo(SystemInfo& info);

}  // namespace platform
