// Processor probe over CPUID.
#include "qb/Processor.h"

#include "platform/Cpu.h"

#include <cstring>
#include <string>

namespace VM::QB {

// Reads CPUID once into gProbe and answers questions from that copy. CpuFeature probes on demand
// and passes the result to CpuFeatureOf, which touches no global state, so made-up processors can
// be queried the same way. ProbeSystem combines those answers with HasSse and the family number
// into gProcessorFeatures. HasAvx2 stands apart and asks the compiler's runtime.
uint32_t gProcessorFeatures = 0;

namespace {

CpuProbe gProbe;

void probeOnce() {
  if (gProbe.state != 0) return;
  if (!platform::hasCpuid()) {
    gProbe.state = -1;
    return;
  }
  const platform::CpuidRegisters f0 = platform::cpuid(0);
  gProbe.vendor[0] = f0.ebx;
  gProbe.vendor[1] = f0.edx;
  gProbe.vendor[2] = f0.ecx;
  gProbe.standardFeatures = platform::cpuid(1).edx;
  // Function 0x80000000 returns the highest extended function; below 0x80000001 the extended
  // fields stay 0, so the model code and query 12 give 0 too.
  if (platform::cpuid(0x80000000u).eax >= 0x80000001u) {
    const platform::CpuidRegisters e = platform::cpuid(0x80000001u);
    gProbe.extendedSignature = e.eax;
    gProbe.extendedFeatures = e.edx;
  }
  gProbe.state = 1;
}

int vendorCode(const CpuProbe& probe) {
  char name[13];
  // EBX, EDX and ECX in this order spell the name, as in "Auth", "enti", "cAMD"; the terminator is
  // added because the 12 bytes have none.
  std::memcpy(name, probe.vendor, 12);
  name[12] = '\0';
  const std::string v = name;
  if (v == "AuthenticAMD") return 1;
  if (v == "GenuineIntel") return 2;
  if (v == "CyrixInstead") return 3;
  if (v == "CentaurHauls") return 4;
  return 0;
}

int modelCode(const CpuProbe& probe) {
  // Family is bits 8 to 11 and model bits 4 to 7: an AMD signature of 0x58C gives family 5, model
  // 8 and so code 4.
  const int family = static_cast<int>((probe.extendedSignature >> 8) & 15);
  const int model = static_cast<int>((probe.extendedSignature >> 4) & 15);
  switch (vendorCode(probe)) {
    case 1:  // AMD
      if (family == 4) return 1;
      if (family == 5) {
        if (model <= 3) return 2;
        if (model <= 7) return 3;
        if (model == 8) return 4;
        if (model == 9) return 5;
        return 0;
      }
      if (family == 6) return 6;
      return 0;
    case 2:  // Intel
      if (family == 4) {
        static const int kCodes[] = {7, 7, 8, 9, 10, 11, 0, 12, 13};
        return model <= 8 ? kCodes[model] : 0;
      }
      if (family == 5) {
        if (model >= 1 && model <= 3) return 14;
        return model == 4 ? 15 : 0;
      }
      if (family == 6) {
        if (model == 1) return 16;
        if (model == 3 || model == 5) return 17;
        if (model == 6) return 18;
        if (model == 7) return 19;
      }
      return 0;
    default:
      return 0;
  }
}

// The family as the system reports it: the base family, plus the extended family for 15.
int displayFamily() {
  const uint32_t eax = platform::cpuid(1).eax;
  const int base = static_cast<int>((eax >> 8) & 15);
  return base == 15 ? base + static_cast<int>((eax >> 20) & 0xFF) : base;
}

}  // namespace

int CpuFeatureOf(const CpuProbe& probe, int n) {
  if (probe.state == -1 || probe.state == 0) return 0;
  if (n == 0) return vendorCode(probe);
  if (n == 1) return modelCode(probe);
  if (n == 2) return 1;
  // Queries 3 to 10 map to bits 0 to 7.
  if (n >= 3 && n <= 10) return static_cast<int>((probe.standardFeatures >> (n - 3)) & 1);
  if (n == 11) return static_cast<int>((probe.standardFeatures >> 23) & 1);
  if (n == 12) return static_cast<int>((probe.extendedFeatures >> 31) & 1);
  return 0;
}

int CpuFeature(int n) {
  probeOnce();
  return CpuFeatureOf(gProbe, n);
}

bool HasSse() {
  probeOnce();
  return gProbe.state > 0 && (gProbe.standardFeatures & (1u << 25)) != 0 &&
         platform::osRunsSse();
}

bool HasAvx2() {
  // The compiler's probe checks CPUID and that the system saves the 256-bit registers.
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}

bool ProbeSystem() {
  platform::SystemInfo info;
  if (!platform::querySystemInfo(info)) return false;
  const std::string& m = info.machine;
  const bool x86 = m == "x86_64" || m == "i386" || m == "i486" || m == "i586" || m == "i686";
  if (!x86) return false;
  uint32_t features = 0;
  if (CpuFeature(11) != 0) features |= kFeatureMmx;
  if (HasSse()) {
    features |= kFeatureSse;
    // A base family of 15 matches just with an extended family of 0; an extended family of 8 gives
    // 23 and leaves the bit clear.
    if (displayFamily() == 15) features |= kFeatureFamily15;
  }
  if (CpuFeature(12) != 0) features |= kFeature3DNow;
  // Written once at the end, so either early return leaves the earlier value in place.
  gProcessorFeatures = features;
  return true;
}

}  // namespace VM::QB
