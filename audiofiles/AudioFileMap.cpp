/*
 * Keeps a module's samples as an owned list and turns their key and velocity ranges into a zone
 * table that the audio thread reads without a lock. Changes go one way: the list or an entry's
 * range is edited, a table is built aside, Publish stores it cell by cell, and GetZoneEntry looks
 * cells up. List positions are renumbered with the table, so both must be refreshed together.
 * Deletion has a fixed order: take the entries off the list, publish a table without them, let the
 * voices go, then delete. The rest serves the map editor's commands and registers the service that
 * makes and deletes maps.
 */
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/HDStreamingImpl.h"
#include "audiofiles/SampleZoneAccess.h"

#include <algorithm>
#include <cstdlib>

#include "audiofiles/AudioFileMapEntry.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "qb/FileSystem.h"
#include "qb/Settings.h"
#include "structure/ModuleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

TAudioFileMap::TAudioFileMap(TSModul* owner, bool analysisWanted)
    : mpOwner(owner), mAnalysisWanted(analysisWanted ? 1 : 0) {
  FillZoneTableFromKeyLows();
}

// The owner must still be alive here, because clearing a map that holds entries calls
// InitSampleVoices on it.
TAudioFileMap::~TAudioFileMap() { Clear(); }

SampleRegistry* TAudioFileMap::GetRegistry() {
  // A borrowed registry wins even over the owner's ensemble.
  if (mpBorrowedRegistry != nullptr) return mpBorrowedRegistry;
  if (mpOwner != nullptr && mpOwner->mpEnsemble != nullptr) return &mpOwner->mpEnsemble->GetSampleDataRegistry();
  return &mOwnRegistry;
}

double TAudioFileMap::GetEngineRate() const {
  // A rate of zero or less also falls back to 44100, so callers can divide by the result.
  if (mpOwner != nullptr && mpOwner->mpEnsemble != nullptr && mpOwner->mpEnsemble->GetSampleRate() > 0)
    return mpOwner->mpEnsemble->GetSampleRate();
  return 44100.0;
}

TAudioFileMapEntry* TAudioFileMap::GetEntry(int32_t position) const {
  // A position of -1, the value mCurrentIndex has when nothing is current, ends here as null.
  if (position < 0 || position >= GetNumEntries() || position >= 10000) return nullptr;
  return mEntries[static_cast<size_t>(position)];
}

TMapEntryEditRecord* TAudioFileMap::GetEntryIndexField(int32_t position) const {
  TAudioFileMapEntry* e = GetEntry(position);
  return e != nullptr ? &e->mEditRecord : nullptr;
}

TAudioFileMapEntry* TAudioFileMap::GetZoneEntry(int32_t key, int32_t velocity) const {
  const int32_t k = std::min(std::abs(key), 127);
  const int32_t v = std::min(std::abs(velocity), 127);
  // The acquire pairs with the release store in Publish, so a reader that sees an entry also sees
  // what was written to it before publication. The cell is key * 128 + velocity: key 60 at
  // velocity 100 is cell 7780, and key 130 is read as 127.
  TAudioFileMapEntry* e = mZoneTable[static_cast<size_t>(k * 128 + v)].load(std::memory_order_acquire);
  if (e == nullptr || e->mpBuffer == nullptr || !e->mpBuffer->HasData()) return nullptr;
  return e;
}

bool TAudioFileMap::HasMultiChannelEntries() const {
  // A nonzero mNoStereo makes the answer false whatever the samples contain.
  if (mNoStereo != 0) return false;
  for (TAudioFileMapEntry* e : mEntries) {
    if (e->mpBuffer != nullptr && e->mpBuffer->GetAudioBuf()->GetNumChannels() > 1) return true;
  }
  return false;
}

int32_t TAudioFileMap::GetNumSelected() const {
  return static_cast<int32_t>(std::count_if(mEntries.begin(), mEntries.end(), [](auto* e) { return e->mSelected != 0; }));
}

const std::string& TAudioFileMap::GetName() {
  UpdateName();
  return mName;
}

// The first match wins: no entries, then the map's own file, then the file of a lone sample, then
// the fixed text. GetName runs this on each call, so the string behind its reference can change
// with the next call.
void TAudioFileMap::UpdateName() {
  if (mEntries.empty()) {
    mName = "empty";
  } else if (mFileName.isFile()) {
    mName = mFileName.name() + mFileName.extension();
  } else if (mEntries.size() == 1 && mEntries.front()->mpBuffer != nullptr) {
    const VM::QB::FileName& f = mEntries.front()->mpBuffer->GetFileName();
    mName = f.name() + f.extension();
  } else {
    mName = "untitled Map";
  }
}

void TAudioFileMap::AddEntry(TAudioFileMapEntry* entry) {
  if (entry == nullptr) return;
  if (GetNumEntries() >= kMaxMapEntries) throw TMessageError(kMessageMapFull);
  mEntries.push_back(entry);
}

// First half of both add methods: makes and loads an entry but leaves it off the list, so the
// caller can still set its zone before AppendPlaced makes it playable.
TAudioFileMapEntry* TAudioFileMap::AddFileEntry(const VM::QB::FileName& file) {
  if (GetNumEntries() >= kMaxMapEntries) {
    ShowMessageId(kMessageMapFull);
    return nullptr;
  }
  auto* entry = new TAudioFileMapEntry(this);
  AttachSub(entry, 0, 100);
  try {
    entry->SetSampleFile(file);
  } catch (...) {
    // The entry is not in mEntries yet, so nothing else would delete it when loading throws.
    delete entry;
    throw;
  }
  entry->Finish();
  // Loading can also end without an exception and without data; that case is reported here and
  // answered with null.
  if (entry->mpBuffer == nullptr || !entry->mpBuffer->HasData()) {
    ShowMessageTextOk("Adding Audio-File " + file.path() + " failed!");
    delete entry;
    return nullptr;
  }
  return entry;
}

// Expects an entry with a buffer and with its zone and root key already set, since the step and
// the table are computed from them here.
void TAudioFileMap::AppendPlaced(TAudioFileMapEntry* entry) {
  entry->mLoopOn = entry->mpBuffer->GetLoopOn();
  entry->mLoopAlternating = entry->mpBuffer->GetLoopAlternating();
  entry->mLoopParam3 = entry->mpBuffer->GetLoopParam3();
  // The add methods write mRootKey directly, not through SetRootKey, so the step is still the one
  // for the old root key.
  entry->RecomputeStep();
  mEntries.push_back(entry);
  // The Vizu Reze plays without phase alignment; the other analysing types align by default.
  entry->mPhaseAlign = mpOwner != nullptr && mpOwner->mType == 226 ? 0 : mAnalysisWanted;
  RebuildZoneTable();
  NotifyChanged();
}

TAudioFileMapEntry* TAudioFileMap::AddAudioFile(const VM::QB::FileName& file) {
  TAudioFileMapEntry* entry = AddFileEntry(file);
  if (entry == nullptr) return nullptr;
  TAudioFileMapEntry* highest = nullptr;
  // On equal low keys the entry earlier in the list counts as the highest.
  for (TAudioFileMapEntry* e : mEntries) {
    if (highest == nullptr || e->mKeyLow > highest->mKeyLow) highest = e;
  }
  // The highest entry is cut short and the new one takes the keys above it up to 127, rooted at
  // its lowest key. Starting from one entry over 0 to 127, the second file cuts it to 0 to 60 and
  // gets 61 to 127; the third cuts that one to key 61 alone and gets 62 to 127.
  if (highest != nullptr && highest->mKeyLow < 127) {
    if (highest->mKeyLow < 60) {
      highest->mKeyHigh = std::min(highest->mKeyHigh, 60);
    } else {
      highest->mKeyHigh = highest->mKeyLow;
    }
    entry->mKeyLow = highest->mKeyHigh + 1;
    entry->mKeyHigh = 127;
    entry->mRootKey = entry->mKeyLow;
  } else if (mEntries.empty()) {
    entry->mKeyLow = 0;
    entry->mKeyHigh = 127;
    entry->mRootKey = 60;
  } else {
    // The highest entry starts at 127, so no key is left above it. The new one gets key 60 alone
    // and, being last in the list, wins that key in the table.
    entry->mKeyLow = entry->mKeyHigh = entry->mRootKey = 60;
  }
  entry->mVelLow = 0;
  entry->mVelHigh = 127;
  AppendPlaced(entry);
  mModified = 1;
  return entry;
}

// The zone is stored as given. Only the table fill clips it to 0 to 127, and a low limit above its
// high limit covers no cell.
TAudioFileMapEntry* TAudioFileMap::AddAudioFileAt(const VM::QB::FileName& file, int32_t keyLow, int32_t keyHigh,
                                                  int32_t velLow, int32_t velHigh, int32_t rootKey) {
  TAudioFileMapEntry* entry = AddFileEntry(file);
  if (entry == nullptr) return nullptr;
  entry->mKeyLow = keyLow;
  entry->mKeyHigh = keyHigh;
  entry->mVelLow = velLow;
  entry->mVelHigh = velHigh;
  entry->mRootKey = rootKey;
  AppendPlaced(entry);
  return entry;
}

void TAudioFileMap::DeleteEntries(bool onlySelected) {
  if (mpOwner != nullptr) mpOwner->SuspendSamplePlayback();
  std::vector<TAudioFileMapEntry*> kept;
  std::vector<TAudioFileMapEntry*> gone;
  // Without onlySelected every entry lands in gone, whatever its selection.
  for (TAudioFileMapEntry* e : mEntries) (onlySelected && e->mSelected == 0 ? kept : gone).push_back(e);
  mEntries = kept;
  mCurrentIndex = -1;
  // The table is cleared of the deleted entries before they go.
  RebuildZoneTable();
  ReleaseVoicesOf();
  for (TAudioFileMapEntry* e : gone) delete e;
  // Otherwise GetName would show the old map file's name again as soon as new samples are added.
  if (mEntries.empty()) mFileName = VM::QB::FileName();
  if (mpOwner != nullptr) {
    mpOwner->InitSampleVoices(true);
    mpOwner->ResumeSamplePlayback();
  }
}

void TAudioFileMap::ReplaceSample(TAudioFileMapEntry* entry, const VM::QB::FileName& file) {
  if (entry == nullptr || entry->GetMap() != this) return;
  if (mpOwner != nullptr) mpOwner->SuspendSamplePlayback();
  ReleaseVoicesOf();
  // Used on both paths, so a load that throws does not leave the owner's playback suspended.
  auto resume = [this] {
    if (mpOwner == nullptr) return;
    mpOwner->InitSampleVoices(true);
    mpOwner->ResumeSamplePlayback();
  };
  try {
    entry->SetSampleFile(file);
  } catch (...) {
    resume();
    throw;
  }
  resume();
}

void TAudioFileMap::Clear() {
  std::vector<TAudioFileMapEntry*> gone;
  // Emptying the list first makes the rebuild below publish a table of nulls while the entries
  // still exist.
  gone.swap(mEntries);
  mCurrentIndex = -1;
  RebuildZoneTable();
  // An empty map skips the wait for the audio block, which can last up to kVoiceReleaseTimeoutMs.
  if (!gone.empty()) ReleaseVoicesOf();
  for (TAudioFileMapEntry* e : gone) delete e;
  mFileName = VM::QB::FileName();
}

// A caller about to delete entries must publish a table without them first, or the voices could
// pick the same entries up again.
void TAudioFileMap::ReleaseVoicesOf() {
  // The voices take their zones from the table anew, so none holds an entry that is about to
  // go; then the block that may still read the old sample data ends.
  if (mpOwner == nullptr) return;
  mpOwner->InitSampleVoices(false);
  WaitForStreamBlockEnd(kVoiceReleaseTimeoutMs);
}

void TAudioFileMap::DeselectAll() {
  for (TAudioFileMapEntry* e : mEntries) e->mSelected = 0;
}

// Each cell changes atomically but the table as a whole does not: a lookup during the loop may
// find a new entry in one cell and an old one in the next. Old entries must therefore outlive this
// call.
void TAudioFileMap::Publish(const Table& table) {
  for (size_t i = 0; i < table.size(); ++i) mZoneTable[i].store(table[i], std::memory_order_release);
}

// Fills the table from the full key and velocity ranges. Where zones overlap, the entry later in
// the list wins, because it overwrites the cells. An entry whose mKeyHigh is still -1 covers
// nothing.
void TAudioFileMap::RebuildZoneTable() {
  Table table{};
  int32_t position = 0;
  for (TAudioFileMapEntry* e : mEntries) {
    const int32_t kLow = std::max(e->mKeyLow, 0), kHigh = std::min(e->mKeyHigh, 127);
    const int32_t vLow = std::max(e->mVelLow, 0), vHigh = std::min(e->mVelHigh, 127);
    for (int32_t k = kLow; k <= kHigh; ++k) {
      for (int32_t v = vLow; v <= vHigh; ++v) table[static_cast<size_t>(k * 128 + v)] = e;
    }
    // Renumbering here keeps mIndex equal to the list position after entries were added or
    // removed.
    e->mIndex = position++;
    e->mEditRecord.mEntry = e->mIndex;
  }
  Publish(table);
}

// Derives the zones from the low keys alone, over all velocities, and expects the list in
// ascending order of low key. Going from last to first, each entry reaches up to the key below its
// successor: lows 0, 48 and 72 give 0 to 47, 48 to 71 and 72 to 127. A high key is written only
// where it is still negative.
void TAudioFileMap::FillZoneTableFromKeyLows() {
  Table table{};
  if (mEntries.size() == 1) {
    TAudioFileMapEntry* e = mEntries.front();
    table.fill(e);
    e->mKeyLow = 0;
    if (e->mKeyHigh < 0) e->mKeyHigh = 127;
    e->mIndex = 0;
    e->mEditRecord.mEntry = 0;
  } else if (mEntries.size() > 1) {
    int32_t top = 127;
    for (size_t i = mEntries.size(); i-- > 0;) {
      TAudioFileMapEntry* e = mEntries[i];
      const int32_t low = std::max(e->mKeyLow, 0);
      for (int32_t k = std::min(top, 127); k >= low; --k) {
        for (int32_t v = 0; v < 128; ++v) table[static_cast<size_t>(k * 128 + v)] = e;
      }
      if (e->mKeyHigh < 0) e->mKeyHigh = top;
      top = e->mKeyLow - 1;
    }
    // Keys below the first entry's low copy the row just above them, so with a first low of 36,
    // keys 0 to 35 play that entry too.
    if (top >= 0 && top < 127) {
      for (int32_t k = 0; k <= top; ++k) {
        for (int32_t v = 0; v < 128; ++v)
          table[static_cast<size_t>(k * 128 + v)] = table[static_cast<size_t>((top + 1) * 128 + v)];
      }
    }
    mEntries.front()->mKeyLow = 0;
    for (size_t i = 0; i < mEntries.size(); ++i) mEntries[i]->mIndex = static_cast<int32_t>(i);
    for (TAudioFileMapEntry* e : mEntries) e->mEditRecord.mEntry = e->mIndex;
  }
  Publish(table);
}

// Gives each entry one key over all velocities, in order of low key. A start of 128 or more means
// 0, and a negative one means the current entry's low key, or 0 without a current entry. Root keys
// stay as they are.
void TAudioFileMap::RemapToSingleKeys(int32_t startKey) {
  if (mEntries.empty()) return;
  if (startKey >= 128) {
    startKey = 0;
  } else if (startKey < 0) {
    TAudioFileMapEntry* current = GetEntry(mCurrentIndex);
    startKey = current != nullptr ? std::clamp(current->mKeyLow, 0, 127) : 0;
  }
  std::vector<TAudioFileMapEntry*> order = mEntries;
  // A sorted copy is used, so the list order is kept, and the stable sort leaves entries with
  // equal low keys in list order.
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->mKeyLow < b->mKeyLow; });
  int32_t key = startKey;
  for (TAudioFileMapEntry* e : order) {
    e->mKeyLow = e->mKeyHigh = key;
    e->mVelLow = 0;
    e->mVelHigh = 127;
    // Keys wrap at the top: three entries from 126 get 126, 127 and 0. With at most 128 entries no
    // key is given twice.
    key = (key + 1) % 128;
  }
  RebuildZoneTable();
  if (mpOwner != nullptr) mpOwner->InitSampleVoices(true);
}

void TAudioFileMap::SetRootKeysFromKeyLow(int32_t offset) {
  // With offset 0 an untuned sample plays at its original pitch on its lowest key; a low key of 60
  // with offset 12 gives root key 48.
  for (TAudioFileMapEntry* e : mEntries) e->SetRootKey(e->mKeyLow - offset);
}

void TAudioFileMap::RecomputeAllEntries() {
  for (TAudioFileMapEntry* e : mEntries) e->Recompute();
}

void TAudioFileMap::ReloadAllSamples() {
  for (TAudioFileMapEntry* e : mEntries) e->ReloadSample();
}

void TAudioFileMap::ReloadSamples(bool onlySelected) {
  for (TAudioFileMapEntry* e : mEntries) {
    if (!onlySelected || e->mSelected != 0) e->ReloadSample();
  }
}

namespace {
SampleEditorLocator gSampleEditorLocator = nullptr;
}  // namespace

void SetSampleEditorLocator(SampleEditorLocator locator) { gSampleEditorLocator = locator; }

void TAudioFileMap::EditSamplesExternally(bool onlySelected) {
  std::string app;
  if (VM::QB::gSettings != nullptr)
    VM::QB::gSettings->getString(kSettingSampleEditor, "", app, VM::QB::kReadUserThenMachine);
  // A configured path whose file no longer exists counts as no path, so the user is asked again.
  if (app.empty() || !VM::QB::FileExists(VM::QB::FileName(app))) {
    if (ShowMessageText("Is there a sample-editing-application installed?", kButtonsYesNo) != kAnswerYes) return;
    if (gSampleEditorLocator == nullptr || !gSampleEditorLocator(app)) return;
    // Stored before the loop because each entry's OpenInSampleEditor reads the path from the
    // settings itself.
    if (VM::QB::gSettings != nullptr) VM::QB::gSettings->setString(kSettingSampleEditor, app, VM::QB::kWriteUser);
  }
  for (TAudioFileMapEntry* e : mEntries) {
    if ((!onlySelected || e->mSelected != 0) && e->mpBuffer != nullptr && e->mpBuffer->HasData())
      e->OpenInSampleEditor();
  }
}

void TAudioFileMap::ApplyLoopSettingsToAll(int32_t loopOn, int32_t param3, int32_t alternating, int32_t reverse) {
  for (TAudioFileMapEntry* e : mEntries) {
    e->SetLoopOn(loopOn);
    // A loop from 0 to 0 would be empty, so it becomes the whole sample. The setters that follow
    // run Update again, which passes the new end on to the voices.
    if (loopOn != 0 && e->mLoopStart == 0 && e->mLoopEnd == 0 && e->mpBuffer != nullptr)
      e->mLoopEnd = e->mpBuffer->GetAudioBuf()->GetNumFrames();
    if (param3 >= 0) e->SetLoopParam3(param3 != 0 ? 1 : 0);
    e->SetLoopAlternating(alternating);
    e->SetReverse(reverse);
  }
}

// No selection in a filled map means all samples. Exactly one selected sample is deleted without a
// question.
bool TAudioFileMap::DeleteSamples() {
  const int32_t selected = GetNumSelected();
  if (selected == 0 && !mEntries.empty()) {
    if (ShowMessageText("Delete all " + std::to_string(GetNumEntries()) + " Sample(s)?", kButtonsOkCancel) != kAnswerOk)
      return false;
    DeleteEntries(false);
  } else if (selected > 1) {
    if (ShowMessageText("Delete " + std::to_string(selected) + " Sample(s)?", kButtonsOkCancel) != kAnswerOk) return false;
    DeleteEntries(true);
  } else {
    DeleteEntries(true);
  }
  mModified = 1;
  mCurrentIndex = -1;
  // Cleared so that it cannot go on pointing at an entry that was just deleted.
  if (mpOwner != nullptr) mpOwner->mpDisplayedEntry = nullptr;
  return true;
}

void TAudioFileMap::NotifyChanged() {
  if (mpOwner != nullptr) mpOwner->InitSampleVoices(true);
}

namespace {

class TSampleMapService : public ISampleMapService {
 public:
  TAudioFileMap* CreateSampleMap(TSModul* owner) override {
    // Module types 223 to 226 want sample analysis; a map without an owner counts as type 0 and
    // gets none.
    const int32_t t = owner != nullptr ? owner->mType : 0;
    return new TAudioFileMap(owner, t >= 223 && t <= 226);
  }
  void DeleteSampleMap(TAudioFileMap* map) override { delete map; }
};

}  // namespace

void InstallSampleMapService() {
  // Static, so the pointer handed over below stays valid after this function returns.
  static TSampleMapService service;
  SetSampleMapService(&service);
  InstallSampleMapRecords();
  InstallSampleZoneAccess();
}
