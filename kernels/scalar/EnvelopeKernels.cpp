// The scalar envelope kernels, types 262 to 279.
#include "kernels/bodies/EnvelopeBodies.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace kernels {

void RegisterEnvelopeKernels(KernelRegistry& r) {
  using namespace env;
  AddBody<HoldEnv>(r, 262);
  AddBody<HoldReleaseEnv>(r, 263);
  AddBody<DecayEnv>(r, 264);
  AddBody<GateEnv<kDR>>(r, 265);    // DR
  AddBody<GateEnv<kDR>>(r, 266);    // DSR: the sustain level comes from cell 5
  AddBody<GateEnv<kDBDR>>(r, 267);  // DBDR
  AddBody<GateEnv<kDBDR>>(r, 268);  // DBDSR
  AddBody<AttackDecayEnv>(r, 269);
  AddBody<GateEnv<kAR>>(r, 270);
  AddBody<GateEnv<kADSR>>(r, 271);  // ADR: sustain 0
  AddBody<GateEnv<kADSR>>(r, 272);
  AddBody<GateEnv<kADBDR>>(r, 273);
  AddBody<GateEnv<kADBDR>>(r, 274);
  AddBody<GateEnv<kAHDSR>>(r, 275);
  AddBody<GateEnv<kAHDBDR>>(r, 276);
  AddBody<RampEnv<3>>(r, 277);
  AddBody<RampEnv<4>>(r, 278);
  AddBody<RampEnv<5>>(r, 279);
}

}  // namespace kernels
