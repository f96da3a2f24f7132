// The "KEnsemble" header of structure files: written in the current layout (version 349), read
// in every layout from the oldest files on. A header is parsed into a staging copy and applied
// only once it was read completely and checked.
#include <bit>
#include <cmath>
#include <memory>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "qb/FileName.h"
#include "qb/FileSystem.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

namespace {

// Compared byte for byte before anything else is read, so a stream that does not stand at a header
// is refused before its version word is interpreted.
constexpr unsigned char kOpening[18] = {0x5B, 0x09, 0x00, 0x00, 0x00, 'K', 'E', 'n', 's',
                                        'e',  'm',  'b',  'l',  'e',  0x01, 0x00, 0x00, 0x00};
constexpr unsigned char kClosing[1] = {0x5D};
constexpr unsigned kMessageNewerVersion = 20004;
constexpr unsigned kMessageEnsembleName = 20117;
constexpr int kOldSnapshots = 128;
constexpr int32_t kMaxOldChannels = 16;

// The value starts at 0, and no caller tests a single word for failure: ReadHeader asks HasError
// once, behind the closing byte.
int32_t ReadWord(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  return v;
}

// WriteHeader stores this name and ReadHeader compares with it, so both must keep using the same
// function.
TStr EnsembleRecordName() {
  TStr name(static_cast<int>(kMessageEnsembleName));
  return name.IsEmpty() ? TStr("Ensemble") : name;
}

[[noreturn]] void Refuse() { ThrowMessageId(kMessageNotValidFile); }

// Menu codes of the sample rate in files up to version 150.
int32_t RateOfCode(int32_t code) {
  static constexpr int32_t kRates[14] = {132300, 88200, 66150, 53333, 44100, 40000, 35556,
                                         33075,  29091, 26667, 24615, 22050, 21333, 20000};
  // Codes 1102 to 1115 index the table: 1106 - 1102 = 4 gives 44100. A value outside that range is
  // taken as the rate itself.
  return (code >= 1102 && code <= 1115) ? kRates[code - 1102] : code;
}

}  // namespace

void TEnsemble::WriteHeader(TInOut& s) const {
  // Without an engine the answers of the base class are written, so the header has the same fields
  // in the same order either way.
  static const IAudioEngine kNoEngine;
  const IAudioEngine& e = mpEngine ? *mpEngine : kNoEngine;
  s.WriteRawBytes(kOpening, sizeof kOpening);
  // From here on the order of the writes is the file layout. ReadHeader must take the same fields
  // in the same order, and a change of layout needs a new version there.
  s.WriteInt32(kVersionWord);
  s.WriteString(EnsembleRecordName());
  s.WriteInt32(mSampleRate);
  s.WriteInt32(e.GetControlRate());
  s.WriteInt32(e.IsFollowingMidiClock());
  // The tempo travels as the bits of its float, so no digits are lost on the way; ReadHeader casts
  // the word back.
  s.WriteInt32(std::bit_cast<int32_t>(e.GetTempo()));
  s.WriteInt32(e.GetRecorderLength());
  s.WriteInt32(e.GetRecorderStartPosition());
  s.WriteInt32(e.GetRecorderStartMode());
  s.WriteInt32(e.GetRecorderStopMode());
  s.WriteInt32(e.GetPlayerRateFlag() ? 1 : 0);
  s.WriteInt32(e.GetRecorderStreamFlag() ? 1 : 0);
  s.WriteInt32(e.GetPlayerStreamFlag() ? 1 : 0);
  // The Player's file as its controller has it; a stored name it did not open is kept as read.
  const TStr playFile = mpPlayDeck ? mpPlayDeck->GetPlayFileName() : TStr();
  s.WriteString(!playFile.IsEmpty() ? playFile : mPlayerFile);
  // The Recorder's file as its controller has it; a stored name it did not take (its folder was
  // missing) is kept as it was read.
  const TStr deckFile = mpRecordDeck ? mpRecordDeck->GetFileName() : TStr();
  s.WriteString(!deckFile.IsEmpty() ? deckFile : mRecorderFile);
  s.WriteInt32(mPanelOption);
  s.WriteInt32(mProtected);
  for (int i = 0; i < kHeaderTableStored; ++i) s.WriteInt32(static_cast<int32_t>(mHeaderTable[i]));
  for (const TWndProperty& w : mMainWindows) w.Write(s);
  // The ctrlBox and modPrpWnd records of a set are not written. Reading keeps or resets them in
  // memory instead.
  for (const LayoutSet& ls : mLayoutSets)
    for (int i = 0; i < kLayouts; ++i) {
      ls.browser[i].Write(s);
      ls.snapshot[i].Write(s);
      ls.playerBox[i].Write(s);
      ls.recorderBox[i].Write(s);
    }
  s.WriteInt32(mSetBpmBySnapshot);
  // Nothing in the header tells whether this word is there, so a reader must have mUndoRunning in
  // the same state as the writer.
  if (mUndoRunning) s.WriteInt32(mUndoWord);
  s.WriteRawBytes(kClosing, sizeof kClosing);
}

namespace {

// What a header holds, read completely before anything of the ensemble changes.
struct HeaderStage {
  int32_t version = 0;
  int32_t sampleRate = 0;  // 0: not in the file
  bool hasEngineSettings = false;
  int32_t controlRate = 0;
  float tempo = 0.0f;
  bool hasDeckSettings = false;
  int32_t deck[7] = {};  // recorder length, start position, start mode, stop mode, three flags
  TStr playerFile, recorderFile;
  int32_t panelOption = 1;
  int32_t protectedFlag = 0;
  bool hasTable = false;
  uint32_t table[TEnsemble::kHeaderTableStored] = {};
  std::array<TWndProperty, TEnsemble::kLayouts> main;
  std::array<TEnsemble::LayoutSet, TEnsemble::kLayoutSets> sets;
  int32_t setBpm = -1;  // -1: not in the file
  bool hasUndoWord = false;
  int32_t undoWord = 0;
  // Top-level instrument of files before version 100.
  bool oldInstrument = false;
  int32_t oldWords[5] = {};  // packed voice counts, lower, upper, sustain, hold
  int32_t noteShift = 0, recallByMidi = 0;
  bool hasShift = false;
  int32_t firstChannel = -1;
  TStr snapNames[kOldSnapshots];
  int32_t snapUsed[kOldSnapshots] = {};
};

// Used in both directions: from the ensemble into the stage before parsing and back once the
// header is accepted. It copies all six kinds of tool record, also those the current layout does
// not store, so they survive the trip.
void CopyRecords(const std::array<TWndProperty, TEnsemble::kLayouts>& fromMain,
                 const std::array<TEnsemble::LayoutSet, TEnsemble::kLayoutSets>& fromSets,
                 std::array<TWndProperty, TEnsemble::kLayouts>& toMain,
                 std::array<TEnsemble::LayoutSet, TEnsemble::kLayoutSets>& toSets) {
  for (int i = 0; i < TEnsemble::kLayouts; ++i) toMain[i].CopyAll(fromMain[i]);
  for (int s = 0; s < TEnsemble::kLayoutSets; ++s)
    for (int i = 0; i < TEnsemble::kLayouts; ++i) {
      toSets[s].browser[i].CopyAll(fromSets[s].browser[i]);
      toSets[s].snapshot[i].CopyAll(fromSets[s].snapshot[i]);
      toSets[s].playerBox[i].CopyAll(fromSets[s].playerBox[i]);
      toSets[s].recorderBox[i].CopyAll(fromSets[s].recorderBox[i]);
      toSets[s].ctrlBox[i].CopyAll(fromSets[s].ctrlBox[i]);
      toSets[s].modPrpWnd[i].CopyAll(fromSets[s].modPrpWnd[i]);
    }
}

// One old top-level instrument: 5 words, n, (two words), n channels, a string, 128 snapshots.
void ReadOldInstrument(TInOut& s, int32_t version, HeaderStage* keep) {
  // With a null keep the record is still read to its end, because the next one or the closing byte
  // follows directly behind it.
  int32_t words[5];
  for (int32_t& w : words) w = ReadWord(s);
  const int32_t n = ReadWord(s);
  // Checked before n drives the channel loop, so a damaged count cannot run through the stream.
  if (n < 0 || n > kMaxOldChannels) Refuse();
  int32_t shift = 0, recall = 0;
  if (version >= 97) {
    shift = ReadWord(s);
    recall = ReadWord(s);
  }
  // Stays -1 when the instrument has no channels; the other channels are read but not kept.
  int32_t first = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = ReadWord(s);
    if (i == 0) first = c;
  }
  TStr dropped;
  s.ReadString(dropped);
  TStr name;
  for (int i = 0; i < kOldSnapshots; ++i) {
    s.ReadString(name);
    // Files before version 97 have no used word, so each of their snapshots counts as used.
    const int32_t used = version >= 97 ? ReadWord(s) : 1;
    if (keep) {
      keep->snapNames[i] = name;
      keep->snapUsed[i] = used;
    }
  }
  if (!keep) return;
  keep->oldInstrument = true;
  for (int i = 0; i < 5; ++i) keep->oldWords[i] = words[i];
  keep->hasShift = version >= 97;
  keep->noteShift = shift;
  keep->recallByMidi = recall;
  keep->firstChannel = first;
}

}  // namespace

// Works in two phases. Up to the closing check only the stage is filled, and a refusal throws with
// the ensemble's own fields unchanged; then the stage is applied. The fields present depend on the
// version, so each version test also decides where the next field starts.
void TEnsemble::ReadHeader(TInOut& s) {
  ReadAndCheckBytes(s, kOpening, sizeof kOpening);
  // A header that was applied sets mFileStage to 1, so a second one for the same ensemble is
  // refused.
  if (mFileStage > 0) Refuse();
  const uint32_t word = static_cast<uint32_t>(ReadWord(s));
  // The word packs three numbers: 0x00115D00 gives count 0, version 0x15D = 349 and secondary
  // number 1.
  const int32_t count = static_cast<int32_t>(word & 0xFFu);
  const int32_t version = static_cast<int32_t>((word >> 8) & 0xFFFu);
  const int32_t secondary = static_cast<int32_t>((word >> 20) & 0x3FFu);
  if (count > 16) Refuse();
  // The count is the number of old top-level instruments, which files have only before version
  // 100.
  if (version >= 100 && count != 0) Refuse();
  if (version > kFileVersion) ThrowMessageId(kMessageNewerVersion);
  if (version < 100 && secondary != 0) Refuse();

  // The unique pointer frees the stage also when one of the checks below throws.
  auto st = std::make_unique<HeaderStage>();
  st->version = version;
  // Version 100 has a record name only if its secondary number is not 0; older files have none.
  if (version > 100 || (version == 100 && secondary != 0)) {
    TStr name;
    s.ReadString(name);
    if (!(name == EnsembleRecordName())) Refuse();
  }
  if (version > 97) {
    int32_t rate = ReadWord(s);
    // The shift must come before the code lookup: a stored 1008 becomes 1106, which RateOfCode
    // turns into 44100.
    if (version <= 142) rate += 98;
    if (version <= 150) rate = RateOfCode(rate);
    st->sampleRate = rate;
  }
  if (version >= 196) {
    st->hasEngineSettings = true;
    st->controlRate = ReadWord(s);
    ReadWord(s);  // follows external MIDI clock: the engine keeps its own state
    st->tempo = std::bit_cast<float>(ReadWord(s));
  }
  if (version >= 340) {
    st->hasDeckSettings = true;
    for (int32_t& d : st->deck) d = ReadWord(s);
    s.ReadString(st->playerFile);
    s.ReadString(st->recorderFile);
  }
  // Unlike the sample rate, a panel option or protected flag that the file lacks does not keep the
  // current value: 1 and 0 are applied.
  st->panelOption = version >= 335 ? ReadWord(s) : 1;
  st->protectedFlag = version >= 339 ? ReadWord(s) : 0;
  if (version >= 232) {
    st->hasTable = true;
    for (uint32_t& v : st->table) v = static_cast<uint32_t>(ReadWord(s));
  }

  // Window records: start from the current ones with layouts 1..8 of the current set reset.
  CopyRecords(mMainWindows, mLayoutSets, st->main, st->sets);
  // Files of versions 310 to 346 hold one set of layouts. Its browser and snapshot records go to
  // the current set.
  LayoutSet& cur = st->sets[mCurrentSet];
  for (int i = 1; i < kLayouts; ++i) {
    DefaultToolRecords(cur.ctrlBox[i], cur.recorderBox[i], cur.playerBox[i], cur.modPrpWnd[i]);
    DefaultMainRecord(st->main[i]);
    DefaultBrowserRecord(cur.browser[i]);
    DefaultSnapshotRecord(cur.snapshot[i]);
  }
  if (version >= 347) {
    for (TWndProperty& w : st->main) w.Read(s);
    for (LayoutSet& ls : st->sets)
      for (int i = 0; i < kLayouts; ++i) {
        ls.browser[i].Read(s);
        ls.snapshot[i].Read(s);
        ls.playerBox[i].Read(s);
        ls.recorderBox[i].Read(s);
      }
  } else if (version >= 310) {
    // Tool records of versions 310 to 339 go to set 0, whichever set is current.
    LayoutSet& set0 = st->sets[0];
    for (int i = 0; i < kLayouts; ++i) {
      if (version <= 312) st->main[i].ReadFields(s);
      else st->main[i].Read(s);
      if (version >= 336) cur.browser[i].Read(s);
      if (version >= 341) cur.snapshot[i].Read(s);
      else cur.snapshot[i].SetValid(false);
      if (version >= 340) {
        cur.playerBox[i].Read(s);
        cur.recorderBox[i].Read(s);
        cur.ctrlBox[i].Read(s);
        cur.modPrpWnd[i].Read(s);
        TToolWndProperty dropped;
        // Two more records are in the file; they are read only to bring the stream to the next
        // layout.
        dropped.Read(s);
        dropped.Read(s);
        // Before version 346 only layout 0 keeps the validity of its Player and Recorder boxes;
        // the positions of the others stay as read.
        if (version < 346 && i > 0) {
          cur.playerBox[i].SetValid(false);
          cur.recorderBox[i].SetValid(false);
        }
        cur.ctrlBox[i].SetValid(false);
        cur.modPrpWnd[i].SetValid(false);
      } else {
        // ReadFields takes the bare fields, so these records do not become valid by being read.
        set0.ctrlBox[i].ReadFields(s);
        set0.playerBox[i].ReadFields(s);
        set0.recorderBox[i].ReadFields(s);
        set0.modPrpWnd[i].ReadFields(s);
        TToolWndProperty dropped;
        dropped.ReadFields(s);
        dropped.ReadFields(s);
      }
    }
  }

  if (version >= 100) {
    if (version >= 348) st->setBpm = ReadWord(s);
  } else {
    // The first instrument is read whatever the count says and is the one kept. With a count of 2
    // the loop reads one more and drops it.
    ReadOldInstrument(s, version, st.get());
    for (int32_t k = 1; k < count; ++k) ReadOldInstrument(s, version, nullptr);
  }
  if (mUndoRunning) {
    st->hasUndoWord = true;
    st->undoWord = ReadWord(s);
  }
  ReadAndCheckBytes(s, kClosing, sizeof kClosing);
  // The last point at which the header can be refused; the lines below change the ensemble.
  if (s.HasError()) Refuse();

  // ---- Apply: the header was complete. ----
  if (st->sampleRate > 0) mSampleRate = st->sampleRate;
  if (mpEngine && st->hasEngineSettings) {
    if (st->controlRate > 0) mpEngine->SetControlRate(st->controlRate);
    // The finite test also stops an infinity, which would pass the comparison with 0.
    if (std::isfinite(st->tempo) && st->tempo > 0.0f) mpEngine->SetTempo(st->tempo);
  }
  if (st->hasDeckSettings) {
    if (mpEngine) {
      mpEngine->SetRecorderLength(st->deck[0]);
      mpEngine->SetRecorderStartPosition(st->deck[1]);
      mpEngine->SetRecorderStartMode(st->deck[2]);
      mpEngine->SetRecorderStopMode(st->deck[3]);
      mpEngine->SetPlayerRateFlag(st->deck[4] ? 1 : 0);
      mpEngine->SetRecorderStreamFlag(st->deck[5] ? 1 : 0);
      mpEngine->SetPlayerStreamFlag(st->deck[6] ? 1 : 0);
    }
    // Stored before the decks are asked, so that WriteHeader can fall back on these names when a
    // deck does not take its file.
    mPlayerFile = st->playerFile;
    mRecorderFile = st->recorderFile;
    // A Player file whose folder is gone is kept as read, the Player left as it is.
    if (mpPlayDeck && !mPlayerFile.IsEmpty()) {
      VM::QB::FileName file(mPlayerFile.ToStd());
      if (VM::QB::FolderExists(VM::QB::FileName(file.drive() + file.directory()))) mpPlayDeck->SelectFileIn(mPlayerFile);
    }
    if (mpRecordDeck && !mRecorderFile.IsEmpty()) {
      VM::QB::FileName file(mRecorderFile.ToStd());
      VM::QB::FileName folder(file.drive() + file.directory());
      // Only the folder must exist; the file itself is not looked for.
      if (VM::QB::FolderExists(folder)) mpRecordDeck->SetFileName(mRecorderFile);
    }
  }
  mPanelOption = st->panelOption;
  mProtected = st->protectedFlag;
  if (st->hasTable)
    for (int i = 0; i < kHeaderTableStored; ++i) mHeaderTable[i] = st->table[i];
  // Records the file did not hold return with the values they were given before parsing.
  CopyRecords(st->main, st->sets, mMainWindows, mLayoutSets);
  // Tests the version and not the value, so older files leave the current setting alone.
  if (version >= 348) mSetBpmBySnapshot = st->setBpm;
  if (st->hasUndoWord) mUndoWord = st->undoWord;

  if (st->oldInstrument && mpRoot) {
    if (mpRoot->mOwnsInstr && mpRoot->mpInstr) {
      TInstr* old = mpRoot->mpInstr;
      // The release is handed over instead of deleting here. The lambda holds the pointer by value
      // because mpInstr is replaced next.
      AddOwnerObjectRelease([old]() { delete old; });
    }
    auto* instr = new TInstr(mpRoot, this);
    mpRoot->mpInstr = instr;
    mpRoot->mOwnsInstr = true;
    instr->ReadOldHeaderFields(st->oldWords, st->hasShift, st->noteShift, st->recallByMidi, st->firstChannel);
    if (TSnapBank* bank = instr->GetCurrentBank())
      for (int i = 0; i < kOldSnapshots; ++i) {
        bank->mSnapName[i] = st->snapNames[i];
        bank->mUsed[i] = st->snapUsed[i];
      }
  }
  // Set last, so an exception before this line leaves the ensemble open for another header.
  mFileStage = 1;
}
