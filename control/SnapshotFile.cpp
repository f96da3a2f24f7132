// Snapshot files: writing the current bank's used slots with the stored values of the panel
// controls, and reading them into a bank.
//
// A file is outside input. The reader reads the whole file into a staging copy, with every
// count bounded by the bytes still in the stream, and touches the instrument only after the
// file has read cleanly: a damaged file throws message 20003 and leaves the bank, the value
// arrays and the names as they were.
#include "control/SnapshotFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "qb/ProgramFileTypes.h"
#include "control/SnapshotWalks.h"
#include "control/Snapshots.h"
#include "control/TCtrlParam.h"
#include "io/FileHeader.h"
#include "io/RefusedFile.h"
#include "io/TInOut.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

using namespace snapwalk;

static_assert(sizeof(kSnapshotFileSignature) == 46 + 1, "the signature has 46 characters");

namespace {

constexpr unsigned kMessageUnknownFormat = 20014;
constexpr unsigned kMessageNewerVersion = 20004;
constexpr unsigned kMessageWriteError = 20074;
constexpr int32_t kOneValueKey = 2000;
constexpr int32_t kTwoValueKey = 102000;
// Keys at or above this name a two-value control (module ids count from 0).
constexpr int32_t kTwoValueKeyFloor = kTwoValueKey - kSnapshotIdBase;
constexpr int32_t kPackedEntryVersion = 341;     // and older: one word per entry
constexpr int32_t kLegacyIdVersion = 346;        // older: repeated identifiers
constexpr int32_t kIntegerStepVersion = 319;     // and older: stored steps
constexpr int32_t kFaderUnitVersion = 260;       // older: Fader steps without the factor 1000
constexpr int32_t kEntryBytes = 20;              // string length, four words
constexpr int32_t kPackedEntryBytes = 8;         // string length, one word
constexpr int32_t kModuleRecordBytes = 8;        // key, first value

ISnapshotFileDialogs gDefaultDialogs;
ISnapshotFileDialogs* gDialogs = &gDefaultDialogs;

[[noreturn]] void Damaged() { throw TMessageError(kMessageNotValidFile, TStr("Snapshot")); }

bool IsTwoValueType(int32_t type) { return type == kCtrlXY || type == kCtrlMultiPicture; }

int32_t SnapshotIdentifier(const TSModul& m) { return m.mId - kSnapshotIdBase; }

// A stream that refuses any read past its end and any count that cannot fit into what is left.
class Reader {
 public:
  explicit Reader(TInOut& s) : mStream(s) {}

  int32_t Word() {
    int32_t v = 0;
    mStream.ReadInt32(v);
    Check();
    return v;
  }
  TStr String() {
    TStr v;
    mStream.ReadString(v);
    Check();
    return v;
  }
  // A count of items of at least itemBytes each.
  int32_t Count(int64_t itemBytes) {
    const int32_t n = Word();
    Require(n, itemBytes);
    return n;
  }
  // n items of itemBytes each must still be in the stream.
  void Require(int64_t n, int64_t itemBytes) {
    if (n < 0) Damaged();
    const int64_t left = Left();
    if (left >= 0 && n * itemBytes > left) Damaged();
  }
  void Check() {
    if (mStream.HasError()) Damaged();
  }
  TInOut& Stream() { return mStream; }

 private:
  int64_t Left() {
    VM::QB::IStorage* storage = mStream.GetStorage();
    return storage != nullptr ? storage->remaining() : -1;
  }
  TInOut& mStream;
};

// ---- writing ----

void WriteFloatBits(TInOut& s, float v) { s.WriteInt32(std::bit_cast<int32_t>(v)); }

// The panel controls whose values a file carries: those with an array for the bank.
std::vector<TSModul*> FileControls(const TInstr& instr, int32_t bank) {
  std::vector<TSModul*> list;
  for (int32_t i = 0; i < instr.GetPanelControlCount(); ++i) {
    TSModul* m = instr.GetPanelControl(i);
    const TCtrlParam* p = m != nullptr ? m->mpCtrlParam : nullptr;
    if (p != nullptr && p->mppBank != nullptr && p->mppBank[bank] != nullptr) list.push_back(m);
  }
  return list;
}

float BankValue(const TCtrlParam* p, int32_t bank, int32_t slot) {
  if (p == nullptr || p->mppBank == nullptr || p->mppBank[bank] == nullptr) return TCtrlParam::kNoValue;
  return p->mppBank[bank][slot];
}

// ---- reading ----

struct StagedEntry {
  int32_t slot;
  TStr name;
  int32_t unison, minUnison, used;
  float spread;
};

struct StagedValues {
  TCtrlParam* param;
  std::vector<std::pair<int32_t, float>> values;  // (slot, position)
};

struct Staging {
  std::vector<StagedEntry> entries;
  std::vector<StagedValues> values;
};

// The panel controls by identifier, the first of each: two-value records match XY and Multi
// Picture only, one-value records every other control.
class ControlIndex {
 public:
  explicit ControlIndex(const TInstr& instr) {
    for (int32_t i = 0; i < instr.GetPanelControlCount(); ++i)
      if (TSModul* m = instr.GetPanelControl(i)) mControls[IsTwoValueType(m->mType)].try_emplace(SnapshotIdentifier(*m), m);
  }
  TSModul* Find(int64_t identifier, bool twoValue) const {
    const auto& map = mControls[twoValue];
    const auto it = map.find(identifier);
    return it != map.end() ? it->second : nullptr;
  }

 private:
  std::unordered_map<int64_t, TSModul*> mControls[2];
};

// The k-th module (k from 1) of the legacy identifier table with the identifier, when it is
// still one of the instrument's panel controls.
TSModul* FindLegacyControl(const TInstr& instr, int64_t identifier, int32_t k) {
  int32_t seen = 0;
  for (const auto& [id, module] : instr.LegacyCtrlIds()) {
    if (id != identifier + kSnapshotIdBase || ++seen != k) continue;
    for (int32_t i = 0; i < instr.GetPanelControlCount(); ++i)
      if (instr.GetPanelControl(i) == module) return module;
    return nullptr;
  }
  return nullptr;
}

// A stored word as a position: integer steps in old files, float bits since version 320.
float WordToPosition(const TCtrlParam& p, int32_t word, int32_t version) {
  if (version > kIntegerStepVersion) return std::bit_cast<float>(word);
  int64_t v = word;
  if (p.GetType() == kCtrlFader && version < kFaderUnitVersion) v *= 1000;
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
  return p.LegacyValueToPosition(static_cast<int32_t>(v));
}

// Reads the n words of one parameter (the first already read) for slots base.. into staging.
void ReadValues(Reader& in, TCtrlParam* p, int32_t first, int32_t n, int32_t base, int32_t version, Staging& st,
                bool firstRead) {
  StagedValues staged{p, {}};
  for (int32_t k = 0; k < n; ++k) {
    const int32_t word = k == 0 && firstRead ? first : in.Word();
    const int32_t slot = base + k;
    if (p != nullptr && slot < TSnapBank::kUserSlots) staged.values.emplace_back(slot, WordToPosition(*p, word, version));
  }
  if (p != nullptr && p->mppBank != nullptr) st.values.push_back(std::move(staged));
}

void Apply(TInstr& instr, const Staging& st, int32_t version) {
  TSnapBank* bank = instr.GetCurrentBank();
  if (bank == nullptr) return;
  for (const StagedEntry& e : st.entries) {
    const size_t s = static_cast<size_t>(e.slot);
    bank->mSnapName[s] = e.name;
    bank->mUnisonVoices[s] = e.unison;
    bank->mMinUnisonVoices[s] = e.minUnison;
    bank->mUsed[s] = e.used;
    bank->mSpread[s] = e.spread;
    // A file carries no note shift, tuning or tempo: a loaded slot has none of its own.
    bank->mNoteShift[s] = 0;
    bank->mTuning[s] = 0;
    if (bank->mpTempo) bank->mpTempo[s] = -1.0f;
  }
  const int32_t b = bank->mNumber;
  for (const StagedValues& v : st.values) {
    TCtrlParam& p = *v.param;
    float* array = p.mppBank != nullptr ? p.mppBank[b] : nullptr;
    if (array == nullptr) continue;
    for (const auto& [slot, value] : v.values) {
      array[slot] = value;
      if (version < kLegacyIdVersion && array == p.mpBankValues) p.RequantizeSnapValue(slot);
    }
    p.mRequantized = 0;
  }
  instr.NotifySnapshotListenersNow();  // files are read on the GUI thread
  if (TEnsemble* e = instr.GetEnsemble()) e->SetModified(true);
}

// The head of a file: header, signature, application name, a third string and the version,
// then the count of entries bounded by the bytes left. A foreign signature throws message
// 20014; a newer version does too, after message 20004 when report is set.
struct Head {
  int32_t version;
  int32_t count;
};

Head ReadHead(Reader& in, bool withHeader, bool report) {
  if (withHeader) ReadFileHeader(in.Stream());
  if (!(in.String() == TStr(kSnapshotFileSignature))) throw TMessageError(kMessageUnknownFormat);
  in.String();  // the application name
  in.String();
  const int32_t version = in.Word();
  if (version > kSnapshotFileVersion) {
    if (report) ShowMessageId(kMessageNewerVersion);
    throw TMessageError(kMessageUnknownFormat);
  }
  return {version, in.Count(version <= kPackedEntryVersion ? kPackedEntryBytes : kEntryBytes)};
}

// One entry: its name, then one packed word (old files) or four words.
StagedEntry ReadEntry(Reader& in, int32_t slot, int32_t version) {
  StagedEntry e{slot, in.String(), 1, 1, 0, 0.0f};
  if (version <= kPackedEntryVersion) {
    const int32_t p = in.Word();
    e.unison = (p >> 16) & 0xFF;
    e.minUnison = (p >> 24) & 0x3F;
    e.used = p >> 30;
    e.spread = static_cast<float>((p & 0xFFFF) * 0.0005);
  } else {
    e.unison = in.Word();
    e.minUnison = in.Word();
    e.used = in.Word();
    e.spread = std::bit_cast<float>(in.Word());
  }
  return e;
}

}  // namespace

VM::QB::FileTypeHandle SnapshotFileType() { return VM::QB::gFileTypeSnapshot; }

ISnapshotFileDialogs& GetSnapshotFileDialogs() { return *gDialogs; }

void SetSnapshotFileDialogs(ISnapshotFileDialogs* dialogs) { gDialogs = dialogs != nullptr ? dialogs : &gDefaultDialogs; }

void SnapshotOperations::WriteSnapshots(TInstr& instr, TInOut& s, bool withHeader) {
  const TSnapBank* bank = instr.GetCurrentBank();
  const int32_t b = BankNumber(instr);
  std::vector<int32_t> used;
  if (bank != nullptr)
    for (int32_t i = 0; i < TSnapBank::kUserSlots; ++i)
      if (bank->mUsed[static_cast<size_t>(i)] != 0) used.push_back(i);
  if (withHeader) WriteFileHeader(s);
  s.WriteString(TStr(kSnapshotFileSignature));
  s.WriteString(TStr("APPLICATION_NAME"));
  s.WriteString(TStr());
  s.WriteInt32(kSnapshotFileVersion);
  s.WriteInt32(static_cast<int32_t>(used.size()));
  for (int32_t i : used) {
    const size_t k = static_cast<size_t>(i);
    s.WriteString(bank->mSnapName[k]);
    s.WriteInt32(bank->mUnisonVoices[k]);
    s.WriteInt32(bank->mMinUnisonVoices[k]);
    s.WriteInt32(bank->mUsed[k]);
    WriteFloatBits(s, bank->mSpread[k]);
  }
  const std::vector<TSModul*> controls = bank != nullptr ? FileControls(instr, b) : std::vector<TSModul*>();
  s.WriteInt32(static_cast<int32_t>(controls.size()));
  for (TSModul* m : controls) {
    const bool two = IsTwoValueType(m->mType);
    s.WriteInt32(SnapshotIdentifier(*m) + (two ? kTwoValueKey : kOneValueKey));
    if (used.empty()) s.WriteInt32(0);
    for (int32_t i : used) WriteFloatBits(s, BankValue(m->mpCtrlParam, b, i));
    if (two)
      for (int32_t i : used) WriteFloatBits(s, BankValue(m->mpCtrlParam2, b, i));
  }
}

int32_t SnapshotOperations::ReadSnapshots(TInstr& instr, TInOut& stream, int32_t firstSlot, bool withHeader) {
  Reader in(stream);
  const Head head = ReadHead(in, withHeader, true);
  const int32_t version = head.version;
  const int32_t n = head.count;
  int32_t base = firstSlot < 0 ? 0 : firstSlot;
  bool newBank = false;
  if (n > 0 && static_cast<int64_t>(base) + n > TSnapBank::kUserSlots) {
    const int answer = Ask("Not enough storage locations in this bank! Load into a new bank?", kButtonsYesNoCancel);
    if (answer == kAnswerNo) return 0;
    if (answer == kAnswerYes) {
      newBank = true;
      base = 0;
    }
  }

  Staging st;
  for (int32_t k = 0; k < n; ++k) {
    StagedEntry e = ReadEntry(in, base + k, version);
    if (e.slot < TSnapBank::kUserSlots) st.entries.push_back(std::move(e));
  }

  const int32_t records = in.Count(kModuleRecordBytes);
  const ControlIndex controls(instr);
  std::map<int64_t, int32_t> seen;  // old files: records so far per identifier
  for (int32_t r = 0; r < records; ++r) {
    const int32_t key = in.Word();
    const int32_t first = in.Word();
    // Two-value keys lie at or above the floor (module ids count from 0); the two-value
    // reading is tried first.
    const bool twoKey = key >= kTwoValueKeyFloor;
    // (In 64 bits: a key from a file may lie anywhere.)
    const int64_t identifier = static_cast<int64_t>(key) - (twoKey ? kTwoValueKey : kOneValueKey);
    TSModul* m = nullptr;
    int32_t occurrence = 1;
    if (version < kLegacyIdVersion) occurrence = ++seen[identifier];
    if (occurrence >= 2) {
      m = FindLegacyControl(instr, identifier, occurrence);
      if (m != nullptr && IsTwoValueType(m->mType) != twoKey) m = nullptr;
    } else {
      m = controls.Find(static_cast<int64_t>(key) - kTwoValueKey, true);
      if (m == nullptr) m = controls.Find(static_cast<int64_t>(key) - kOneValueKey, false);
    }
    const bool two = m != nullptr ? IsTwoValueType(m->mType) : twoKey;
    const int32_t more = n > 0 ? n - 1 : 0;
    in.Require(static_cast<int64_t>(more) + (two ? n : 0), 4);
    TCtrlParam* p = m != nullptr ? m->mpCtrlParam : nullptr;
    if (p == nullptr || p->mppBank == nullptr) {
      for (int64_t k = 0; k < static_cast<int64_t>(more) + (two ? n : 0); ++k) in.Word();
      continue;
    }
    if (n > 0) ReadValues(in, p, first, n, base, version, st, true);
    if (two) ReadValues(in, m->mpCtrlParam2, 0, n, base, version, st, false);
  }

  // The whole file has read cleanly: now the instrument changes.
  if (newBank) {
    const TSnapBank* before = instr.GetCurrentBank();
    CreateNewBank(instr);
    if (instr.GetCurrentBank() == before) return 0;  // no bank was free: nothing is loaded
  }
  Apply(instr, st, version);
  return n;
}

std::vector<TStr> ReadSnapshotFileNames(TInOut& stream, int32_t maxNames, bool withHeader) {
  Reader in(stream);
  const Head head = ReadHead(in, withHeader, false);
  const int32_t n = std::min(head.count, std::max(maxNames, 0));
  std::vector<TStr> names;
  names.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) names.push_back(ReadEntry(in, k, head.version).name);
  return names;
}

void SnapshotOperations::OpenSnapshots(TInstr& instr, const VM::QB::FileName& name) {
  if (IsFolderPath(name.path())) throw RefusedFile(TMessageError(kMessageNotValidFile), TStr("Snapshot"), name.path());
  TFile file;
  file.OpenRead(name);
  try {
    ReadSnapshots(instr, file, instr.FirstFreeSlot(), true);
  } catch (const TMessageError& e) {
    // A refused file is named, with the kind it should have been.
    if (e.Id() == kMessageNotValidFile) throw RefusedFile(e, TStr("Snapshot"), name.path());
    if (e.Id() != kMessageUnknownFormat) throw;
    throw TMessageError(e.Id(), e.Arg(1), TMessageError::Suffix{"\n" + name.path()});
  }
  file.Close();
}

void SnapshotOperations::SaveSnapshots(TInstr& instr, const VM::QB::FileName& name) {
  VM::QB::FileName target(name);
  target.setType(SnapshotFileType());
  if (target.extension().empty()) target.setExtensionFromType();
  TFile file;
  file.OpenWrite(target);
  WriteSnapshots(instr, file, true);
  if (file.HasError() || !file.Close()) throw TMessageError(kMessageWriteError, TStr::FromStd(target.path()));
}

void SnapshotOperations::OpenSnapshots(TInstr& instr) {
  VM::QB::FileName name;
  if (GetSnapshotFileDialogs().ChooseFileToOpen(TStr("Open Snapshots"), VM::QB::FileTypeGroupOf(SnapshotFileType()),
                                                name))
    OpenSnapshots(instr, name);
}

void SnapshotOperations::SaveSnapshots(TInstr& instr) {
  VM::QB::FileName name;
  if (GetSnapshotFileDialogs().ChooseFileToSave(TStr("Save Snapshots"), instr.ProposeSnapshotFileName(),
                                                SnapshotFileType(), name))
    SaveSnapshots(instr, name);
}
