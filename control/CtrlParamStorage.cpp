// The control parameter's sub-record: writer, reader of versions 1 to 11 with the conversions of
// old records, and the id list and OSC list records. A record is read whole into a staging copy
// and applied only when every field read cleanly, so a damaged record changes nothing.
#include "control/CtrlParamStorage.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "control/CtrlStoreServices.h"
#include "control/TCtrlParam.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

namespace {

// Old records store the default position in units of 1/127000, scaled by this float.
constexpr float kLegacyDefaultScale = 0.000007874015864217654f;
// Old Fader and XY snapshot values: units of 1/127000 of the step range.
constexpr double kLegacyValueScale = 0.000007874015748031496;
// Multi Text records of module record versions up to this one carry an obsolete block.
constexpr int32_t kLastMultiTextBlockVersion = 331;
// First record version that stores positions as floats and has the snapshot block.
constexpr int32_t kFloatVersion = 6;
constexpr int32_t kMaxOscArity = 64;

[[noreturn]] void Refuse() { ThrowMessageId(kMessageNotValidFile); }

void Require(bool condition) {
  if (!condition) Refuse();
}

void WriteFloat(TInOut& s, float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  s.WriteInt32(bits);
}

int32_t ReadInt(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  Require(!s.HasError());
  return v;
}

float ReadFloat(TInOut& s) {
  const int32_t bits = ReadInt(s);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double ReadDoubleValue(TInOut& s) {
  double v = 0.0;
  s.ReadDouble(v);
  Require(!s.HasError());
  return v;
}

// A count read from the stream, refused outside lo..hi.
int32_t ReadCount(TInOut& s, int32_t lo, int32_t hi) {
  const int32_t n = ReadInt(s);
  Require(n >= lo && n <= hi);
  return n;
}

// Reads and drops n integers; stops at the first short read.
void SkipInts(TInOut& s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) ReadInt(s);
}

bool IsSwitchType(int32_t type) { return type == kCtrlSwitch || type == kCtrlSwitch2x2; }

bool HasOneInput(const TCtrlParam& p) { return p.mpOwner != nullptr && p.mpOwner->mNumInPorts == 1; }

// Step remapping of old Switch records: the steps count from 1, except with a single input where
// 0 and 1 change places.
int32_t RemapSwitchStep(const TCtrlParam& p, int32_t step) {
  if (!HasOneInput(p)) return step + 1;
  if (step == 0) return 1;
  if (step == 1) return 0;
  return step;
}

bool OwnerHasSnapValue(const TCtrlParam& p) {
  return p.mpOwner != nullptr && TSModul::TypeHasSnapValue(p.mpOwner->mType);
}

TInstr* OwnerInstr(const TCtrlParam& p) { return p.mpOwner != nullptr ? p.mpOwner->mpInstr : nullptr; }

// The connection tables of the owner's ensemble; null outside an ensemble.
TConnectionManager* Connections(const TCtrlParam& p) {
  if (p.mpOwner == nullptr || p.mpOwner->mpEnsemble == nullptr) return nullptr;
  return p.mpOwner->mpEnsemble->GetConnections();
}

bool StoresAutomation(const TCtrlParam& p) {
  const TInstr* instr = OwnerInstr(p);
  return instr != nullptr && GetCtrlStoreServices().GetAutomationWord(instr) == 2;
}

// The bank the owner's instrument currently uses; without an instrument, the bank the record's
// current array belongs to.
int32_t CurrentBankNumber(const TCtrlParam& p) {
  const TInstr* instr = OwnerInstr(p);
  if (instr != nullptr && instr->GetCurrentBank() != nullptr) return instr->GetCurrentBank()->mNumber;
  for (int32_t b = 0; b < TCtrlParam::kBanks && p.mppBank != nullptr; ++b)
    if (p.mppBank[b] != nullptr && p.mppBank[b] == p.mpBankValues) return b;
  return 0;
}

// Slots of a bank that hold stored values: up to the instrument bank's highest used slot.
int32_t StoredSlots(const TCtrlParam& p, int32_t bank) {
  const TInstr* instr = OwnerInstr(p);
  const TSnapBank* b = instr != nullptr ? instr->GetBank(bank) : nullptr;
  return b != nullptr ? b->GetLastUsed() + 1 : 0;
}

// ---- staging copy of a record ----

struct StagedBank {
  int32_t number = 0;
  std::vector<float> values;  // the stored slots 0..k-1
};

struct StagedRecord {
  int32_t ctrlId = 0;
  bool takeCounterId = false;
  int32_t sendsInternal = 0;
  float defaultPos = 0.0f;
  int32_t noSnapshot = 0;
  int32_t softTakeover = 0;
  std::optional<TCtrlIdList> idList;
  // Snapshot values: the banks of records from version 6, or the old single array.
  bool hasBanks = false;
  std::vector<StagedBank> banks;
  int32_t currentBank = 0;
  bool hasOldArray = false;
  std::vector<float> oldArray;  // slots 0..127
  // Fields of later versions keep the record's values when the version lacks them.
  std::optional<int32_t> legacyStep;
  std::optional<float> pos;
  std::optional<int32_t> midiNumber, midiLow, steps;
  std::optional<double> stepSize;
  std::optional<float> from, to;
  std::optional<int32_t> automationId, notAutomatable, noMidiOutCC, extraWord, noRandomize;
  std::optional<int32_t> switchLike, automationAux;
  bool oscRead = false;
  std::optional<TOscTargetList> osc;
};

void ReadSnapshotBlock(TInOut& s, const TCtrlParam& p, int32_t version, StagedRecord& r) {
  r.hasBanks = true;
  const int32_t n = ReadCount(s, 0, TCtrlParam::kBanks);
  r.banks.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    StagedBank bank;
    bank.number = ReadCount(s, 0, TCtrlParam::kBanks - 1);
    const int32_t k = ReadCount(s, 0, TSnapBank::kUserSlots);
    bank.values.resize(static_cast<size_t>(k));
    for (int32_t j = 0; j < k; ++j)
      bank.values[static_cast<size_t>(j)] = version == kFloatVersion ? p.LegacyValueToPosition(ReadInt(s)) : ReadFloat(s);
    r.banks.push_back(std::move(bank));
  }
  r.currentBank = ReadCount(s, 0, TCtrlParam::kBanks - 1);
}

void ReadOldSnapshotArray(TInOut& s, const TCtrlParam& p, StagedRecord& r) {
  r.hasOldArray = true;
  const int32_t n = ReadCount(s, 0, TSnapBank::kUserSlots);
  r.oldArray.assign(TSnapBank::kUserSlots, 0.0f);
  for (int32_t i = 0; i < n; ++i) r.oldArray[static_cast<size_t>(i)] = p.LegacyValueToPosition(ReadInt(s));
}

// The obsolete block of old Multi Text records, read and dropped.
void SkipMultiTextBlock(TInOut& s, int32_t version) {
  const int32_t n = ReadCount(s, 0, INT32_MAX);
  if (version < kFloatVersion) {
    SkipInts(s, n);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    ReadInt(s);
    SkipInts(s, ReadCount(s, 0, INT32_MAX));
  }
  ReadInt(s);
}

StagedRecord ReadStaged(TInOut& s, const TCtrlParam& p) {
  StagedRecord r;
  int32_t version = ReadInt(s);
  Require(version >= 1);
  if (version > kCtrlParamRecordVersion) version = kCtrlParamRecordVersion;
  r.ctrlId = ReadInt(s);
  r.takeCounterId = r.ctrlId < 0;
  r.sendsInternal = ReadInt(s);
  r.defaultPos = version < kFloatVersion ? static_cast<float>(ReadInt(s)) * kLegacyDefaultScale : ReadFloat(s);
  r.noSnapshot = ReadInt(s);
  r.softTakeover = ReadInt(s);
  if (ReadInt(s) == 1) {
    TCtrlIdList list;
    ReadCtrlIdList(s, list);
    r.idList = list;
  }
  if (OwnerHasSnapValue(p)) {
    if (version >= kFloatVersion) {
      ReadSnapshotBlock(s, p, version, r);
    } else {
      ReadOldSnapshotArray(s, p, r);
    }
  }
  if (p.GetType() == kCtrlMultiText && p.mpOwner->mRecordVersion <= kLastMultiTextBlockVersion)
    SkipMultiTextBlock(s, version);
  if (version >= 3) {
    if (version < kFloatVersion) {
      r.legacyStep = ReadInt(s);
    } else {
      r.pos = ReadFloat(s);
    }
    r.midiNumber = ReadInt(s);
    r.stepSize = ReadDoubleValue(s);
    r.midiLow = ReadInt(s);
    r.steps = ReadInt(s);
  }
  if (version >= 4) {
    r.from = ReadFloat(s);
    r.to = ReadFloat(s);
  }
  if (version >= 5) {
    r.automationId = ReadInt(s);
    r.notAutomatable = ReadInt(s);
    r.noMidiOutCC = ReadInt(s);
  }
  if (version >= 8) r.extraWord = ReadInt(s);
  if (version >= 9) {
    r.noRandomize = ReadInt(s);
    r.oscRead = true;
    if (ReadInt(s) == 1) {
      TOscTargetList list;
      ReadOscTargetList(s, list);
      r.osc = std::move(list);
    }
  }
  if (version >= 10) r.switchLike = ReadInt(s);
  if (version >= 11) r.automationAux = ReadInt(s);
  return r;
}

template <class Field, class T>
void Take(Field& field, const std::optional<T>& value) {
  if (value) field = *value;
}

// Puts the staged values into the record. Allocations happen first, so running out of memory
// leaves the record as it was.
void Apply(TCtrlParam& p, StagedRecord& r) {
  std::unique_ptr<TCtrlIdList> idList = r.idList ? std::make_unique<TCtrlIdList>(*r.idList) : nullptr;
  std::unique_ptr<TOscTargetList> osc = r.osc ? std::make_unique<TOscTargetList>(std::move(*r.osc)) : nullptr;
  std::array<std::unique_ptr<float[]>, TCtrlParam::kBanks> fresh;
  if (r.hasBanks && p.mppBank != nullptr) {
    for (const StagedBank& b : r.banks)
      if (p.mppBank[b.number] == nullptr && !fresh[b.number]) fresh[b.number].reset(p.NewBankArray());
    if (p.mppBank[r.currentBank] == nullptr && !fresh[r.currentBank]) fresh[r.currentBank].reset(p.NewBankArray());
  }

  // Nothing below allocates.
  TConnectionManager* connections = Connections(p);
  p.mCtrlId = r.takeCounterId ? (connections != nullptr ? connections->GetNextConnectionId() : 0) : r.ctrlId;
  p.mSendsInternal = r.sendsInternal;
  p.mDefaultPos = r.defaultPos;
  p.mNoSnapshot = r.noSnapshot;
  p.mSoftTakeover = r.softTakeover;
  if (idList) {
    delete p.mpIdList;
    p.mpIdList = idList.release();
    if (connections != nullptr) connections->AddConnection(p.mpOwner);
  }
  if (r.hasBanks && p.mppBank != nullptr) {
    // The record lists every bank that holds values; the others are dropped.
    std::array<bool, TCtrlParam::kBanks> listed{};
    for (const StagedBank& b : r.banks) listed[b.number] = true;
    listed[r.currentBank] = true;
    for (int32_t b = 0; b < TCtrlParam::kBanks; ++b) {
      if (!listed[b]) {
        if (p.mppBank[b] == p.mpBankValues) p.mpBankValues = nullptr;
        delete[] p.mppBank[b];
        p.mppBank[b] = nullptr;
      } else if (fresh[b]) {
        p.mppBank[b] = fresh[b].release();
      }
    }
    for (const StagedBank& b : r.banks)
      std::copy(b.values.begin(), b.values.end(), p.mppBank[b.number]);
    p.SelectBank(r.currentBank, false);
  }
  if (r.hasOldArray && p.mpBankValues != nullptr)
    std::copy(r.oldArray.begin(), r.oldArray.end(), p.mpBankValues);
  Take(p.mLegacyStep, r.legacyStep);
  Take(p.mPos, r.pos);
  Take(p.mMidiNumber, r.midiNumber);
  Take(p.mStepSize, r.stepSize);
  Take(p.mMidiLow, r.midiLow);
  Take(p.mSteps, r.steps);
  Take(p.mFrom, r.from);
  Take(p.mTo, r.to);
  Take(p.mAutomationId, r.automationId);
  Take(p.mNotAutomatable, r.notAutomatable);
  Take(p.mNoMidiOutCC, r.noMidiOutCC);
  Take(p.mExtraWord, r.extraWord);
  Take(p.mNoRandomize, r.noRandomize);
  if (r.oscRead) {
    delete p.mpOscTargets;
    p.mpOscTargets = osc.release();
  }
  Take(p.mSwitchLike, r.switchLike);
  Take(p.mAutomationAux, r.automationAux);
}

}  // namespace

// ---- id list and OSC list records ----

void WriteCtrlIdList(TInOut& s, const TCtrlIdList& list) {
  s.WriteInt32(kCtrlIdListVersion);
  s.WriteInt32(list.mCount);
  for (int32_t slot : list.mSlots) s.WriteInt32(slot);
}

void ReadCtrlIdList(TInOut& s, TCtrlIdList& list) {
  Require(ReadInt(s) == kCtrlIdListVersion);
  ReadCount(s, 0, TCtrlIdList::kSlots);
  TCtrlIdList read;
  int32_t n = 0;
  for (int32_t i = 0; i < TCtrlIdList::kSlots; ++i) {
    const int32_t id = ReadInt(s);
    if (id >= 0) read.mSlots[n++] = id;
  }
  read.mCount = n;
  list = read;
}

void WriteOscTargetList(TInOut& s, const TOscTargetList& list) {
  s.WriteInt32(kOscListVersion);
  s.WriteInt32(list.mEnabled);
  s.WriteInt32(static_cast<int32_t>(list.mTargets.size()));
  for (const TStr& t : list.mTargets) s.WriteString(t);
  s.WriteInt32(static_cast<int32_t>(list.mSources.size()));
  for (const auto& [address, arity] : list.mSources) {
    s.WriteString(address);
    s.WriteInt32(arity);
  }
}

void ReadOscTargetList(TInOut& s, TOscTargetList& list) {
  const int32_t version = ReadInt(s);
  Require(version == 1 || version == kOscListVersion);
  TOscTargetList read;
  if (version >= 2) read.mEnabled = ReadInt(s);
  const int32_t targets = ReadCount(s, 0, TOscTargetList::kMaxTargets);
  for (int32_t i = 0; i < targets; ++i) {
    TStr name;
    s.ReadString(name);
    Require(!s.HasError());
    read.mTargets.push_back(name);
  }
  if (version >= 2) {
    const int32_t sources = ReadCount(s, 0, TOscTargetList::kMaxSources);
    for (int32_t i = 0; i < sources; ++i) {
      TStr address;
      s.ReadString(address);
      Require(!s.HasError());
      const int32_t arity = ReadCount(s, 1, kMaxOscArity);
      read.mSources.emplace_back(address, arity);
    }
  }
  list = std::move(read);
}

// ---- the record ----

void TCtrlParam::Write(TInOut& s) const {
  s.WriteInt32(kCtrlParamRecordVersion);
  s.WriteInt32(mCtrlId);
  s.WriteInt32(mSendsInternal);
  WriteFloat(s, mDefaultPos);
  s.WriteInt32(mNoSnapshot);
  s.WriteInt32(mSoftTakeover);
  s.WriteInt32(mpIdList != nullptr ? 1 : 0);
  if (mpIdList != nullptr) WriteCtrlIdList(s, *mpIdList);
  if (OwnerHasSnapValue(*this)) {
    s.WriteInt32(CountBanks());
    for (int32_t b = 0; b < kBanks && mppBank != nullptr; ++b) {
      if (mppBank[b] == nullptr) continue;
      const int32_t k = StoredSlots(*this, b);
      s.WriteInt32(b);
      s.WriteInt32(k);
      for (int32_t i = 0; i < k; ++i) WriteFloat(s, mppBank[b][i]);
    }
    s.WriteInt32(CurrentBankNumber(*this));
  }
  WriteFloat(s, mPos);
  s.WriteInt32(mMidiNumber);
  s.WriteDouble(mStepSize);
  s.WriteInt32(mMidiLow);
  s.WriteInt32(mSteps);
  WriteFloat(s, mFrom);
  WriteFloat(s, mTo);
  const bool automation = StoresAutomation(*this);
  s.WriteInt32(automation ? mAutomationId : -1);
  s.WriteInt32(mNotAutomatable);
  s.WriteInt32(mNoMidiOutCC);
  s.WriteInt32(mExtraWord);
  s.WriteInt32(mNoRandomize);
  s.WriteInt32(mpOscTargets != nullptr ? 1 : 0);
  if (mpOscTargets != nullptr) WriteOscTargetList(s, *mpOscTargets);
  s.WriteInt32(mSwitchLike);
  s.WriteInt32(automation ? mAutomationAux : 0);
}

void TCtrlParam::Read(TInOut& s) {
  TCtrlParam* self = this;
  ReadCtrlParamRecords(s, &self, 1);
}

void ReadCtrlParamRecords(TInOut& s, TCtrlParam* const* params, int32_t count) {
  std::vector<StagedRecord> staged;
  staged.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) staged.push_back(ReadStaged(s, *params[i]));
  for (int32_t i = 0; i < count; ++i) Apply(*params[i], staged[static_cast<size_t>(i)]);
}

TInOut& operator<<(TInOut& s, const TCtrlParam& param) {
  param.Write(s);
  return s;
}

TInOut& operator>>(TInOut& s, TCtrlParam& param) {
  param.Read(s);
  return s;
}

// ---- conversions of old records ----

float TCtrlParam::LegacyValueToPosition(int32_t v) const {
  const int32_t type = GetType();
  int32_t step = v;
  if (type == kCtrlFader || type == kCtrlXY) {
    step = static_cast<int32_t>(static_cast<double>(v) * static_cast<double>(mSteps) * kLegacyValueScale + 0.5);
  } else if (IsSwitchType(type)) {
    if (v == 1000) {
      step = 1;
    } else if (v > 1000) {
      step = v / 1000;
    }
    step = RemapSwitchStep(*this, step);
  }
  return StepToPosition(step);
}

void TCtrlParam::ConvertLegacyStep() {
  if (mLegacyStep == -1) return;
  const int32_t type = GetType();
  if (IsSwitchType(type)) mLegacyStep = RemapSwitchStep(*this, mLegacyStep);
  const float p = StepToPosition(mLegacyStep);
  if (type == kCtrlButton && mpOwner != nullptr && mpOwner->mButtonMode == 3 && mLegacyStep == 64) {
    mPos = mPos >= 0.5f ? 0.0f : 0.5f;
  } else if (type == kCtrlSnapValue) {
    mPos = p;
  } else {
    mPos = StepToPosition(PositionToStep(p));
  }
  // Converted once: a later pass over the same record must not remap the step again.
  mLegacyStep = -1;
}
