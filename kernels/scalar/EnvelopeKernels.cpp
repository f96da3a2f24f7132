// The scalar envelope kernels, types 262 to 279.
#include "engine/EnvelopeBodies.h"
#include "engine/KernelRegistry.h"

namespace kernels {

void RegisterEnvelopeKernels(KernelRegistry& r) {
  using namespace env;
  r.Add<HoldEnv>(262);
  r.Add<HoldReleaseEnv>(263);
  r.Add<DecayEnv>(264);
  r.Add<GateEnv<kDR>>(265);    // DR
  r.Add<GateEnv<kDR>>(266);    // DSR: the sustain level comes from cell 5
  r.Add<GateEnv<kDBDR>>(267);  // DBDR
  r.Add<GateEnv<kDBDR>>(268);  // DBDSR
  r.Add<AttackDecayEnv>(269);
  r.Add<GateEnv<kAR>>(270);
  r.Add<GateEnv<kADSR>>(271);  // ADR: sustain 0
  r.Add<GateEnv<kADSR>>(272);
  r.Add<GateEnv<kADBDR>>(273);
  r.Add<GateEnv<kADBDR>>(274);
  r.Add<GateEnv<kAHDSR>>(275);
  r.Add<GateEnv<kAHDBDR>>(276);
  r.Add<RampEnv<3>>(277);
  r.Add<RampEnv<4>>(278);
  r.Add<RampEnv<5>>(279);
}

}  // namespace kernels
