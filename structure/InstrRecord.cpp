// The instrument record of structure files: written in full (record version 13), read for every
// structure and record version. A record is read into a staging copy, checked, and applied only
// when complete; a damaged one throws message 20003 and changes nothing.
#include <bit>
#include <memory>
#include <optional>

#include "base/Colour.h"
#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "structure/EnsembleServices.h"
#include "structure/ui-records/SharedPicture.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

namespace {

// Upper limit of 65536 for the pair count read from a file, so that a damaged count is refused
// before the loop starts.
constexpr int32_t kMaxPairs = 1 << 16;

// Does not report a failed read. ReadRecord checks the stream's error state after the last word,
// before anything is applied, so values read here are provisional until then.
int32_t ReadWord(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  return v;
}

// Floats are stored as their bit pattern in a 32-bit word, so 1.0f is written as 0x3F800000 and
// comes back exactly.
float ReadFloat(TInOut& s) { return std::bit_cast<float>(ReadWord(s)); }
void WriteFloat(TInOut& s, float f) { s.WriteInt32(std::bit_cast<int32_t>(f)); }

[[noreturn]] void Refuse() { ThrowMessageId(kMessageNotValidFile); }

// The file holds colours with red and blue exchanged; the same swap is used for reading and
// writing.
uint32_t ReadColour(TInOut& s) { return SwapRedBlue(static_cast<uint32_t>(ReadWord(s))); }
void WriteColour(TInOut& s, uint32_t argb) { s.WriteInt32(static_cast<int32_t>(SwapRedBlue(argb))); }

// Channels are stored from 0 to 15. Anything else becomes 0, so 16 and -1 both end up as the first
// channel.
int32_t ChannelOrZero(int32_t c) { return (c >= 0 && c <= 15) ? c : 0; }
int32_t ClampCount(int32_t n) { return n < 0 ? 0 : (n > TInstr::kMaxVoices ? TInstr::kMaxVoices : n); }

// Colour cells in file order. These four come before the picture and are in every record; the five
// of the next group follow the picture and are read from structure version 309 on. Changing the
// order changes the format.
constexpr int kGroupA[4] = {0, 9, 25, 26};
constexpr int kGroupB2[5] = {27, 28, 29, 30, 31};

}  // namespace

// The new picture is registered to this instrument before the old registration is given up. A
// picture that the shared pictures do not know is not kept, and the panel is then left without
// one.
void TInstr::SetPanelPicture(IBmp* picture) {
  if (picture == mpPicture) return;
  AddPictureClient(picture, this);
  ReleasePictureRef(mpPicture, this);
  mpPicture = FindSharedPicture(picture) != nullptr ? picture : nullptr;
}

// Writes without version branches, so the sequence must match the path ReadRecord takes for the
// newest structure and record versions. A field added here needs its counterpart there, at the
// same place and behind a version test.
void TInstr::WriteRecord(TInOut& s) const {
  const bool selection = mpEnsemble != nullptr && mpEnsemble->IsPartialWrite() != 0;
  for (int cell : kGroupA) WriteColour(s, GetColour(cell));
  WritePictureRef(s, mpPicture);
  for (int cell : kGroupB2) WriteColour(s, GetColour(cell));
  s.WriteInt32(kRecordVersion);
  // A partial write stores -1 instead of the base id, so the copy does not carry the automation
  // range of this instrument.
  s.WriteInt32(selection ? -1 : mBaseAutomationId);
  s.WriteInt32(mMaxAutomationIds);
  s.WriteInt32(mLastAutomationId);
  s.WriteInt32(mHideName ? 1 : 0);
  // The bank array can have gaps, so the number of present banks goes first and each bank is
  // preceded by its own number. Banks 0 and 5 give 2, then 0 and its data, then 5 and its data.
  int32_t banks = 0;
  for (const auto& b : mBanks)
    if (b) ++banks;
  s.WriteInt32(banks);
  for (const auto& b : mBanks)
    if (b) {
      s.WriteInt32(b->mNumber);
      b->Write(s);
    }
  s.WriteInt32(mpCurrentBank ? mpCurrentBank->mNumber : 0);
  s.WriteInt32(mRecallByParent);
  s.WriteInt32(mStoreByParent);
  // On reading, these three do not return to the same fields: ReadRecord clamps them and leaves
  // them in mPendingCounts.
  s.WriteInt32(mVoiceCount);
  s.WriteInt32(mMaxUnison);
  s.WriteInt32(mMinUnison);
  for (int32_t v : {mLowerNote, mUpperNote, mSustainCtrl, mHoldCtrl, mNoteShift, mRecallByMidi, mAssignMode})
    s.WriteInt32(v);
  WriteFloat(s, mTune);
  WriteFloat(s, mUnisonSpread);
  s.WriteInt32(mReceiveChannel);
  s.WriteInt32(mSendChannel);
  s.WriteInt32(mMidiInActive);
  s.WriteInt32(mMidiOutActive);
  // The reader decides by the same two values, which it has just read, whether this block follows.
  // Both conditions must stay alike, or the words after it would be misread.
  if (mRecallByParent != 0 || mStoreByParent != 0) {
    s.WriteInt32(CountParentRecallTables());
    for (int k = 0; k < kBanks; ++k)
      if (mParentMaps[k]) {
        s.WriteInt32(k);
        for (int i = 0; i < kMapEntries; ++i) s.WriteInt32(mParentMaps[k][i]);
      }
  }
  s.WriteInt32(mMorphRef[0]);
  s.WriteInt32(mMorphRef[1]);
  s.WriteInt32(mMorphValue);
  s.WriteInt32(mMidiInPort);
  s.WriteInt32(mAllMidiIn);
  s.WriteInt32(mMidiOutPort);
  s.WriteInt32(mAllMidiOut);
  s.WriteInt32(mLastSendId);
  IEnsembleOwner* owner = mpEnsemble ? mpEnsemble->GetOwner() : nullptr;
  const bool master = owner != nullptr && owner->GetSnapMaster() == this;
  // The root instrument never claims to be the snapshot master in a partial write.
  s.WriteInt32((selection && IsRootInstrument()) ? 0 : (master ? 1 : 0));
  s.WriteInt32(mOnlyIfChanged);
  s.WriteInt32(mMorphCtrl);
  WriteFloat(s, mMorphPos.load());
  s.WriteInt32(mMorphWord);
  s.WriteInt32(static_cast<int32_t>(mPairs.size()));
  for (const auto& [a, b] : mPairs) {
    s.WriteInt32(a);
    s.WriteInt32(b);
  }
}

namespace {

// Everything an instrument record can change, read before anything is applied.
struct RecordStage {
  uint32_t colours[TInstr::kColourCells] = {};
  // Marks the cells that the record contained. The others keep the instrument's present colour
  // when the stage is applied.
  bool hasColour[TInstr::kColourCells] = {};
  bool hasPicture = false;
  // The picture read, registered to `client` until the record is applied (or refused).
  IBmp* picture = nullptr;
  PictureClient client = nullptr;
  // Gives back the picture registration when a refused record unwinds the stage. After a
  // successful read the pointer has been cleared, because the registration then belongs to the
  // instrument.
  ~RecordStage() { ReleasePictureRef(picture, client); }
  bool groupC = false;
  uint32_t version = 0;
  int32_t baseId = 0, maxIds = 0, lastId = 0;
  bool hasHide = false;
  uint8_t hide = 0;
  bool groupD = false;
  std::unique_ptr<TSnapBank> banks[TInstr::kBanks];
  int32_t currentBank = 0;
  int32_t recallByParent = 0, storeByParent = 0;
  int32_t pending[3] = {};
  int32_t packed = 0;
  int32_t seven[7] = {};
  float tune = 0, spread = 0;
  int32_t receive = 0, send = 0, midiIn = 0, midiOut = 0;
  std::unique_ptr<int32_t[]> maps[TInstr::kBanks];
  bool hasItem23 = false;
  int32_t item23[7] = {};
  // Empty when the record is too old to hold the field, which keeps the present value and is
  // different from a stored 0.
  std::optional<int32_t> lastSendId;
  std::optional<int32_t> master;
  std::optional<int32_t> onlyIfChanged;
  int32_t morphCtrl = -1;
  float morphPos = 0;
  int32_t morphWord = 0;
  bool hasPairs = false;
  std::vector<std::pair<int32_t, int32_t>> pairs;
};

}  // namespace

// Two version numbers steer the reading: the structure version decides on the outer groups, the
// record version on the fields inside. Until the last check everything goes into the stage, so an
// exception on the way leaves the instrument's fields as they were.
void TInstr::ReadRecord(TInOut& s, int32_t structureVersion) {
  const int32_t sv = structureVersion;
  auto st = std::make_unique<RecordStage>();
  for (int cell : kGroupA) {
    st->colours[cell] = ReadColour(s);
    st->hasColour[cell] = true;
  }
  if (sv >= 304) {
    st->hasPicture = true;
    st->client = this;
    st->picture = ReadPictureRef(s, sv, this);
  }
  if (sv >= 309)
    for (int cell : kGroupB2) {
      st->colours[cell] = ReadColour(s);
      st->hasColour[cell] = true;
    }
  if (sv >= 318) {
    st->groupC = true;
    st->version = static_cast<uint32_t>(ReadWord(s));
    st->baseId = ReadWord(s);
    st->maxIds = ReadWord(s);
    st->lastId = ReadWord(s);
    if (sv >= 344) {
      st->hasHide = true;
      st->hide = ReadWord(s) != 0 ? 1 : 0;
    }
    const uint32_t v = st->version;
    if (v >= 4) {
      st->groupD = true;
      const int32_t n = ReadWord(s);
      if (n < 0 || n > kBanks) Refuse();
      for (int32_t i = 0; i < n; ++i) {
        const int32_t b = ReadWord(s);
        if (b < 0 || b >= kBanks) Refuse();
        auto& staged = st->banks[b];
        if (!staged) {
          staged = std::make_unique<TSnapBank>(b, IsRootInstrument());
          // The staged bank starts as a copy of the instrument's own, so Read works on the present
          // content while the original stays untouched. A bank number that occurs twice is read
          // into the same staged bank.
          if (mBanks[b]) mBanks[b]->CopyTo(*staged);
        }
        staged->Read(s);
        staged->mNumber = b;
      }
      st->currentBank = ReadWord(s);
      // Checks the range only. Whether that bank exists is settled when the record is applied.
      if (st->currentBank < 0 || st->currentBank >= kBanks) Refuse();
      st->recallByParent = ReadWord(s);
      st->storeByParent = ReadWord(s);
      if (v >= 10) {
        // From record version 10 on the voice and unison counts are three words; older records
        // have one packed word instead. The unused form is left at 0.
        for (int32_t& p : st->pending) p = ClampCount(ReadWord(s));
        st->packed = 0;
      } else {
        st->packed = ReadWord(s);
      }
      for (int32_t& x : st->seven) x = ReadWord(s);
      st->tune = ReadFloat(s);
      st->spread = ReadFloat(s);
      st->receive = ChannelOrZero(ReadWord(s));
      st->send = ChannelOrZero(ReadWord(s));
      st->midiIn = ReadWord(s);
      st->midiOut = ReadWord(s);
      if (v >= 5 && (st->recallByParent != 0 || st->storeByParent != 0)) {
        const int32_t m = ReadWord(s);
        if (m < 0 || m > kBanks) Refuse();
        for (int32_t i = 0; i < m; ++i) {
          const int32_t k = ReadWord(s);
          if (k < 0 || k >= kBanks) Refuse();
          auto& map = st->maps[k];
          if (!map) map = std::make_unique<int32_t[]>(kMapEntries);
          for (int e = 0; e < kMapEntries; ++e) map[e] = ReadWord(s);
        }
      }
      if (v >= 7) {
        st->hasItem23 = true;
        for (int32_t& x : st->item23) x = ReadWord(s);
      }
      if (v >= 8) st->lastSendId = ReadWord(s);
      if (v >= 9) st->master = ReadWord(s);
      if (v >= 11) st->onlyIfChanged = ReadWord(s);
      st->morphCtrl = v >= 12 ? ReadWord(s) : -1;
      if (v >= 13) {
        st->morphPos = ReadFloat(s);
        st->morphWord = ReadWord(s);
      }
    }
  }
  if (sv >= 346) {
    st->hasPairs = true;
    const int32_t p = ReadWord(s);
    if (p < 0 || p > kMaxPairs) Refuse();
    // Stops at the first stream error, so a truncated file does not add up to 65536 meaningless
    // pairs before it is refused.
    for (int32_t i = 0; i < p && !s.HasError(); ++i) {
      const int32_t a = ReadWord(s);
      const int32_t b = ReadWord(s);
      st->pairs.emplace_back(a, b);
    }
  }
  // The one check for all the unchecked reads above. It has to stay ahead of the first assignment
  // to the instrument.
  if (s.HasError()) Refuse();

  // ---- Apply: the record was complete and valid. ----
  for (int cell = 0; cell < kColourCells; ++cell)
    if (st->hasColour[cell]) SetColour(cell, st->colours[cell]);
  if (st->hasPicture) {
    ReleasePictureRef(mpPicture, this);
    mpPicture = st->picture;  // the stage's registration becomes the instrument's
    st->picture = nullptr;
  }
  if (st->groupC) {
    mBaseAutomationId = st->baseId;
    mMaxAutomationIds = st->maxIds;
    mLastAutomationId = st->lastId;
    if (st->hasHide) mHideName = st->hide;
    if (mpEnsemble) {
      // A listed instrument takes the range the record asks for, when it is still free.
      if (mpEnsemble->FindAutomationRange(this) >= 0) {
        // The range is taken out and entered anew under the record's id. The id is assigned again
        // in between, so the adding starts from it whatever the removal did to the field.
        mpEnsemble->RemoveAutomationRange(this);
        mBaseAutomationId = st->baseId;
        mpEnsemble->AddAutomationRange(this);
      }
      mpEnsemble->InvalidateAutomationCount();
    }
  }
  if (st->groupD) {
    for (int b = 0; b < kBanks; ++b)
      if (st->banks[b]) {
        // mpCurrentBank does not own its bank, and the move below destroys the old one. Without
        // this reset the pointer would dangle until a bank is selected.
        if (mpCurrentBank == mBanks[b].get()) mpCurrentBank = nullptr;
        mBanks[b] = std::move(st->banks[b]);
      }
    mBankCount = 0;
    for (const auto& b : mBanks)
      if (b) ++mBankCount;
    // A current bank that is not present falls back to bank 0.
    if (!SelectCurrentBank(st->currentBank)) {
      EnsureBank(0);
      SelectCurrentBank(0);
    }
    mRecallByParent = st->recallByParent;
    mStoreByParent = st->storeByParent;
    for (int i = 0; i < 3; ++i) mPendingCounts[i] = st->pending[i];
    mPackedCounts = st->packed;
    mLowerNote = st->seven[0];
    mUpperNote = st->seven[1];
    mSustainCtrl = st->seven[2];
    mHoldCtrl = st->seven[3];
    mNoteShift = st->seven[4];
    mRecallByMidi = st->seven[5];
    mAssignMode = st->seven[6];
    mTune = st->tune;
    mUnisonSpread = st->spread;
    // The stage holds channels from 0 and the setter counts from 1, so a stored 0 becomes channel
    // 1 and 15 becomes 16.
    SetReceiveChannel(st->receive + 1);
    SetSendChannel(st->send + 1);
    mMidiInActive = st->midiIn;
    mMidiOutActive = st->midiOut;
    for (int k = 0; k < kBanks; ++k)
      if (st->maps[k]) mParentMaps[k] = std::move(st->maps[k]);
    if (st->hasItem23) {
      mMorphRef[0] = st->item23[0];
      mMorphRef[1] = st->item23[1];
      mMorphValue = st->item23[2];
      mMidiInPort = st->item23[3];
      mAllMidiIn = st->item23[4];
      mMidiOutPort = st->item23[5];
      mAllMidiOut = st->item23[6];
    }
    if (st->lastSendId) mLastSendId = *st->lastSendId;
    // A stored 0 does not take the role away: the present snapshot master simply stays.
    if (st->master && *st->master != 0 && mpEnsemble && mpEnsemble->GetOwner())
      mpEnsemble->GetOwner()->SetSnapMaster(this);
    if (st->onlyIfChanged) mOnlyIfChanged = *st->onlyIfChanged;
    // Unlike the optional fields above, these three are set even when the record is too old to
    // hold them, and then become -1, 0 and 0.
    mMorphCtrl = st->morphCtrl;
    mMorphPos = st->morphPos;
    mMorphWord = st->morphWord;
  }
  if (st->hasPairs) mPairs = std::move(st->pairs);
}

// Takes over the fields of the old header. The counts arrive in packed form, so the pending counts
// are zeroed, as ReadRecord does for records before version 10. Without hasShift the note shift
// and MIDI recall setting stay as they are, and a negative firstChannel leaves the receive channel
// alone.
void TInstr::ReadOldHeaderFields(const int32_t words[5], bool hasShift, int32_t noteShift, int32_t recallByMidi,
                                 int32_t firstChannel) {
  mPackedCounts = words[0];
  mLowerNote = words[1];
  mUpperNote = words[2];
  mSustainCtrl = words[3];
  mHoldCtrl = words[4];
  mPendingCounts = {0, 0, 0};
  if (hasShift) {
    mNoteShift = noteShift;
    mRecallByMidi = recallByMidi;
  }
  if (firstChannel >= 0) SetReceiveChannel(ChannelOrZero(firstChannel) + 1);
}
