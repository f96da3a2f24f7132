// OSC for one ensemble: module services, the producer of the calling thread and engine hooks.
#include "osc/OscEnsemble.h"

#include "control/CtrlLists.h"
#include "control/TCtrlParam.h"
#include "engine/FanOut.h"
#include "engine/TAudioEngine.h"
#include "kernels/bodies/VoiceCells.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {
// Joins one ensemble to OSC in both directions. A successful Start registers the port as the
// connection manager's module services, through which received values reach the modules, and the
// destructor takes that registration back. The engine hooks work per block: BeginBlock marks the
// thread, services the port manager and sets the rate with which Frame turns frames into seconds.
// The mark below is per thread and never cleared; CurrentProducer reads it to choose the producer
// kind for sends.
thread_local bool tAudioThread = false;
}  // namespace

namespace OSC {
void MarkAudioThread() { tAudioThread = true; }
TOSCProducer CurrentProducer() { return tAudioThread ? TOSCProducer::kAudioThread : TOSCProducer::kMayWait; }
}  // namespace OSC

// The comparison with this keeps a port from removing services that another port has installed
// since.
TOSCEnsemblePort::~TOSCEnsemblePort() {
  // Only the audio thread's delivery calls the services; the port's own end follows.
  if (mpEnsemble != nullptr && mpEnsemble->GetConnections() != nullptr &&
      mpEnsemble->GetConnections()->GetOscServices() == this)
    mpEnsemble->GetConnections()->SetOscServices(nullptr);
}

bool TOSCEnsemblePort::Start() {
  // The services are installed only after the start succeeds, so a failed start leaves the
  // connection manager as it was.
  if (!start()) return false;
  if (mpEnsemble != nullptr && mpEnsemble->GetConnections() != nullptr) mpEnsemble->GetConnections()->SetOscServices(this);
  return true;
}

bool TOSCEnsemblePort::IsOscEnabled(TSModul* module) {
  const TCtrlParam* p = module != nullptr ? module->mpCtrlParam : nullptr;
  return p != nullptr && p->mpOscTargets != nullptr && p->mpOscTargets->mEnabled != 0;
}

int32_t TOSCEnsemblePort::GetType(TSModul* module) { return module != nullptr ? module->mType : 0; }

int32_t TOSCEnsemblePort::GetOutputCount(TSModul* module) {
  const TModulMem* mem = module != nullptr ? module->mpMem : nullptr;
  return mem != nullptr ? mem->mNumFanOut : 0;
}

void TOSCEnsemblePort::SetReceiveOutput(TSModul* module, int32_t output, float value) {
  TModulMem* mem = module != nullptr ? module->mpMem : nullptr;
  if (mem == nullptr || output < 0) return;
  // The voice count picks the cell layout: up to 1 voice goes through MonoCells, 2 or more through
  // PolyCells. An output that is not writable ends the call before any event is sent.
  if (mem->mNumVoices <= 1) {
    if (!kernels::MonoCells::Writable(mem, 0, output)) return;
    kernels::MonoCells{mem}[output] = value;
  } else {
    if (!kernels::PolyCells::Writable(mem, 0, output)) return;
    kernels::PolyCells{mem, 0}[output] = value;
  }
  if (mem->mpNumDest == nullptr) return;
  // The bit pattern is taken once and captured by value, so the fan-out hands the same event value
  // to each voice.
  const uint32_t bits = events::Bits(value);
  events::FanOutEventAllVoices(mem, output, [bits] { return bits; });
}

void TOSCEnsemblePort::SetPosition(TSModul* module, float value) {
  if (module != nullptr && module->mpCtrlParam != nullptr) module->mpCtrlParam->SetPosition(value, false);
}

void TOSCEnsemblePort::FeedInstrumentMidi(TSModul* module, int32_t kind, int32_t number, float value) {
  if (module != nullptr) module->ReceiveInternalMidi(kind, number, value);
}

TOSCPortManager* OscPortOf(const TEnsemble* ensemble) {
  return ensemble != nullptr ? ensemble->GetOscPortManager() : nullptr;
}

void TOSCEngineHooks::BeginBlock(TAudioEngine& engine, int32_t frames) {
  OSC::MarkAudioThread();
  if (mpManager == nullptr) return;
  // The fallback keeps mRate above zero, since Frame divides by it.
  mRate = engine.GetSampleRate() > 0 ? engine.GetSampleRate() : 44100.0;
  mpManager->processBlock(frames, mRate);
  mpManager->takeTransportReset();
  double bpm = 0.0;
  // The state is tested first, so outside state 2 (following a time master) the received tempo is
  // not even taken.
  if (mpManager->getNetSyncState() == 2 && mpManager->takeReceivedTempo(bpm)) engine.SetTempo(static_cast<float>(bpm));
}

int32_t TOSCEngineHooks::Frame(TAudioEngine& engine, int32_t frame) {
  if (mpManager == nullptr || !mpManager->hasQueuedPackets()) return kNoFrameWork;
  // The frame becomes seconds from the block start: frame 441 at 44100 gives 0.01.
  mpManager->deliverDue(frame / mRate);
  // The frame the next waiting packet is due at, not every frame while some wait.
  const int32_t next = mpManager->nextDueFrame(frame, engine.GetBlockFrames(), mRate);
  return next >= 0 ? next : kNoFrameWork;
}

// Only state 1, the time master, passes its tempo on; a follower in state 2 gets its tempo in
// BeginBlock instead.
void TOSCEngineHooks::TempoChanged(float bpm) {
  if (mpManager != nullptr && mpManager->getNetSyncState() == 1) mpManager->setBpm(bpm);
}
