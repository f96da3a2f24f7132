// CPUID through the compiler's intrinsic, system name through uname.
#include "platform/Cpu.h"

#include <sys/utsname.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

bool hasCpuid() {
#if defined(__x86_64__) || defined(__i386__)
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

CpuidRegisters cpuid(uint32_t function) {
  CpuidRegisters r;
#if defined(__x86_64__) || defined(__i386__)
  if (hasCpuid()) __cpuid(function, r.eax, r.ebx, r.ecx, r.edx);
#else
  (void)function;
#endif
  return r;
}

bool osRunsSse() {
#if defined(__x86_64__)
  return true;  // SSE and SSE2 are part of the x86-64 architecture and its system ABI
#else
  return false;
#endif
}

bool querySystemInfo(SystemInfo& info) {
  utsname u{};
  if (uname(&u) != 0) return false;
  info.systemName = u.sysname;
  info.release = u.release;
  info.machine = u.machine;
  return true;
}

}  // namespace platform
