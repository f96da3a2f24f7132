// Voice Spreaders: inserted where a monophonic output first reaches polyphonic inputs, shared and removed.
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/PortBinding.h"
#include "structure/PortInternal.h"
#include "structure/TSModul.h"

using namespace PortTypeIds;
using portdetail::IsMonoOrOneVoice;

namespace {

TInPort* InputAt(const TSModul* m, int32_t i) {
  return (m != nullptr && i >= 0 && i < m->mNumInPorts) ? m->mppInPort[i] : nullptr;
}

TOutPort* OutputAt(const TSModul* m, int32_t i) {
  return (m != nullptr && i >= 0 && i < m->mNumOutPorts) ? m->mppOutPort[i] : nullptr;
}

// A target whose module runs several voices and that takes one value per voice.
bool IsPolyTarget(const TInPort* in) {
  return !IsMonoOrOneVoice(in->mpOwner) && IsPolyState(in->mState);
}

// The instrument holding the module's parent runs one voice.
bool ParentHasOneVoice(const TSModul* m) {
  return m->mpParent != nullptr && m->mpParent->GetInstrumentVoices() == 1;
}

// A spreader recorded by UpdateVoiceSpreaders with its insertion point.
struct RecordedSpreader {
  TInPort* input;       // the spreader's input 0
  TOutPort* pointOut;   // output of its insertion point
};

}  // namespace

void TOutPort::FindSpreaderPoint(TInPort*& foundInput, TOutPort*& foundOutput, TInPort* target) {
  foundInput = nullptr;
  foundOutput = nullptr;
  TInPort* inputs[kMaxPathSteps] = {};
  TOutPort* outputs[kMaxPathSteps] = {};
  if (target == nullptr || !FindPathTo(target, inputs, outputs, 0, kMaxPathSteps)) return;
  int32_t steps = 0;
  while (steps < kMaxPathSteps && inputs[steps] != nullptr && inputs[steps] != target) ++steps;
  if (steps >= kMaxPathSteps || inputs[steps] == nullptr) return;
  ++steps;  // the target's own step
  foundInput = inputs[0];
  foundOutput = this;
  if (steps < 2) return;
  auto outputBefore = [&](int32_t k) { return k == 0 ? this : outputs[k - 1]; };
  int32_t k = 0;
  for (; k < steps; ++k) {
    const TSModul* m = inputs[k]->mpOwner;
    if (m->mType == kSwitch || m->mType == kOut || m->mType == kInstrument) continue;
    if (m->mpMem == nullptr || !IsMonoOrOneVoice(m)) break;
  }
  if (k >= steps) {
    foundInput = nullptr;
    foundOutput = nullptr;
    return;
  }
  if (k == 0) return;
  while (k < steps && ParentHasOneVoice(outputBefore(k)->mpOwner)) ++k;
  if (k >= steps) {
    foundInput = nullptr;
    foundOutput = nullptr;
    return;
  }
  foundInput = inputs[k];
  foundOutput = outputBefore(k);
}

void TOutPort::UpdateVoiceSpreaders() {
  if (IsMutedOrBlocked()) return;
  // An output that only passes a signal on (In terminal, Macro, Instrument) is no source: its
  // state tells nothing about the signal's voices, and the real source's own pass walks through
  // it. Treating it as a source would hand a spreader back that the real source inserts again.
  const int32_t type = mpOwner->mType;
  if (type == kIn || type == kMacro || type == kInstrument) return;
  if (mpOwner->IsVoiceSpreader()) {
    RemoveVoiceSpreader();
    return;
  }
  TInPort* targets[kMaxCollectedTargets];
  int32_t count = 0;
  CollectTargetInputs(targets, count, kMaxCollectedTargets);

  if (IsPolyState(mState) && !IsMonoOrOneVoice(mpOwner)) {
    // A polyphonic output needs no spreader: its spreaders hand their targets back.
    for (int32_t i = 0; i < count; ++i) {
      TInPort* in = targets[i];
      TSModul* spreader = in->mpOwner;
      if (!spreader->IsVoiceSpreader()) continue;
      TOutPort* source = in->mpSource;
      in->Disconnect(source);
      if (TOutPort* out = OutputAt(spreader, 0)) {
        for (int32_t k = out->mNumConnections - 1; k >= 0; --k)
          out->mppInput[k]->Reconnect(out, source);
      }
      spreader->SetInactive(true);
    }
    return;
  }

  RecordedSpreader recorded[kMaxCollectedTargets];
  int32_t numRecorded = 0;
  bool anyPoly = false;
  for (int32_t i = 0; i < count; ++i) {
    TInPort* in = targets[i];
    if (in->mpOwner->IsVoiceSpreader()) {
      TInPort* pointIn = nullptr;
      TOutPort* pointOut = nullptr;
      FindSpreaderPoint(pointIn, pointOut, in);
      recorded[numRecorded++] = {in, pointOut};
    }
    if (IsPolyTarget(in)) anyPoly = true;
  }
  if (!anyPoly) {
    for (int32_t i = 0; i < numRecorded; ++i)
      if (TOutPort* out = OutputAt(recorded[i].input->mpOwner, 0)) out->RemoveVoiceSpreader();
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    TInPort* target = targets[i];
    if (target->mpOwner->IsVoiceSpreader() || !IsPolyTarget(target)) continue;
    // A target this output does not actively reach reads nothing: a spreader for it would be
    // handed back at once by the spreader's own pass (no active real source), and inserted anew.
    if (target->FindRealSource(true) != this) continue;
    TInPort* pointIn = nullptr;
    TOutPort* pointOut = nullptr;
    FindSpreaderPoint(pointIn, pointOut, target);
    if (pointIn == nullptr || pointOut == nullptr) continue;
    RecordedSpreader* shared = nullptr;
    for (int32_t k = 0; k < numRecorded && shared == nullptr; ++k)
      if (recorded[k].pointOut == pointOut) shared = &recorded[k];
    if (shared != nullptr) {
      TOutPort* spreaderOut = OutputAt(shared->input->mpOwner, 0);
      if (spreaderOut == nullptr || pointIn->mpSource == spreaderOut) continue;
      pointIn->Reconnect(pointOut, spreaderOut);
      TSModul* m = pointIn->mpOwner;
      if (!pointIn->IsBlocked() && (m->IsSink() || pointIn->IsSwitchedOn()) && !m->IsNotProcessed())
        pointIn->IsActive(false);
      continue;
    }
    TSModul* spreader = pointOut->InsertVoiceSpreader(pointIn);
    if (spreader == nullptr || numRecorded >= kMaxCollectedTargets) continue;
    if (TInPort* in0 = InputAt(spreader, 0)) {
      TInPort* spIn = nullptr;
      TOutPort* spOut = nullptr;
      FindSpreaderPoint(spIn, spOut, in0);
      recorded[numRecorded++] = {in0, spOut};
    }
  }
}

TSModul* TOutPort::InsertVoiceSpreader(TInPort* target) {
  if (target == nullptr || target->mpOwner->IsInactive()) return nullptr;
  TSModul* parent = mpOwner->mpParent;
  if (parent == nullptr) return nullptr;
  TSModul* spreader = parent->CreateChild(kVoiceSpreader, 0, nullptr);
  if (spreader == nullptr) return nullptr;
  // A hook that cannot insert it disposes of it.
  if (!GetSpreaderInsertHook()(parent, spreader, this)) return nullptr;
  TInPort* in0 = InputAt(spreader, 0);
  TOutPort* out0 = OutputAt(spreader, 0);
  if (in0 != nullptr && out0 != nullptr) target->InsertBetween(this, out0, in0);
  // The spreader's signal mode follows its source: on an audio path its kernel copies the mono
  // sample into every voice; on an event path its input spreads events.
  const bool audio = mState == kMonoAudio || mState == kPolyAudio;
  spreader->mSignalMode = audio ? kSignalAudio : kSignalEvent;
  if (ModuleDefinition* def = GetModuleDefinition(kVoiceSpreader)) def->SetSignalMode(spreader, audio);
  spreader->RebuildPorts();
  spreader->Activate(false);
  return spreader;
}

void TOutPort::RemoveVoiceSpreader() {
  if (!mpOwner->IsVoiceSpreader() || IsMutedOrBlocked()) return;
  TInPort* in0 = InputAt(mpOwner, 0);
  if (in0 == nullptr) return;
  TOutPort* source = in0->mpSource;

  if (source == nullptr) {
    // Nothing feeds the spreader: its wires go, and growing inputs left free are removed.
    for (int32_t k = mNumConnections - 1; k >= 0; --k) {
      if (k >= mNumConnections) continue;
      TInPort* in = mppInput[k];
      TSModul* m = in->mpOwner;
      in->Disconnect(this);
      ModuleDefinition* def = m->GetDefinition();
      if (def != nullptr && def->HasGrowingInPorts()) m->RemoveFreeGrowingInput(in);
    }
    mpOwner->SetInactive(true);
    return;
  }

  auto handBackAll = [&]() {
    for (int32_t k = mNumConnections - 1; k >= 0; --k)
      if (k < mNumConnections) mppInput[k]->Reconnect(this, source);
    in0->Disconnect(source);
    mpOwner->SetInactive(true);
  };
  if (in0->FindRealSource(true) == nullptr) {
    handBackAll();
    return;
  }
  TInPort* targets[kMaxCollectedTargets];
  int32_t count = 0;
  CollectTargetInputs(targets, count, kMaxCollectedTargets);
  if (count == 0) {
    handBackAll();
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!IsMonoOrOneVoice(targets[i]->mpOwner)) continue;
    TInPort* inputs[kMaxPathSteps] = {};
    TOutPort* outputs[kMaxPathSteps] = {};
    if (FindPathTo(targets[i], inputs, outputs, 0, kMaxPathSteps) && inputs[0] != nullptr)
      inputs[0]->Reconnect(this, source);
  }
  if (mNumConnections == 0) mpOwner->SetInactive(true);
}
