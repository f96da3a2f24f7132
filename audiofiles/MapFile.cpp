// The map body of map files and of sampler module records: header words, the map's own file
// name and one block per entry (the sample's embedded record and the entry's fields), with the
// readers of the two older layouts.
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>

#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "io/RefusedFile.h"
#include "io/TFileName.h"
#include "io/TInOut.h"
#include "qb/FileTypes.h"
#include "qb/ProgramFileTypes.h"
#include "qb/Init.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

constexpr char kMagic[9] = {'V', 'M', 'M', 'a', 'p', 'F', 'i', 'l', 'e'};
constexpr int32_t kMappLength = 12;   // as written: 8 bytes follow
constexpr int32_t kEntrLength = 96;   // as written: 84 bytes follow
constexpr int32_t kEntryFields = 20;
// Layout limits: from 316 the magic and chunks; from 345 float fine and gain; from 331 a zero
// sample end stays; up to 315 the older layout (file name from 191, loop switches from 162).
constexpr int32_t kChunkedLayout = 316;
constexpr int32_t kFloatFields = 345;
constexpr int32_t kSampleEndKept = 331;
constexpr int32_t kOldNamedLayout = 191;
constexpr int32_t kOldLoopSwitches = 162;

[[noreturn]] void Damaged() { throw TMessageError(kMessageNotValidFile); }

void Check(TInOut& s) {
  if (s.HasError()) Damaged();
}

void ExpectTag(TInOut& s, const char* tag) {
  char got[4] = {};
  if (s.ReadRaw(got, 4) != 4 || std::memcmp(got, tag, 4) != 0) Damaged();
}

// Passes over n extra bytes of a chunk, which must lie within the stream.
void SkipExtra(TInOut& s, int32_t n) {
  if (!SkipStreamBytes(s, n)) Damaged();
}

float FloatOf(int32_t bits) { return std::bit_cast<float>(bits); }
int32_t BitsOf(float value) { return std::bit_cast<int32_t>(value); }

int32_t Read32(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  Check(s);
  return v;
}

// The map's file name from a file-name record; an empty record leaves it.
void ReadMapName(TInOut& s, VM::QB::FileName& into) {
  TFileName record;
  record.Read(s);
  Check(s);
  const VM::QB::FileName name = record.GetAsFileName();
  if (!name.path().empty()) into = name;
}

}  // namespace

VM::QB::FileTypeHandle MapFileType() { return VM::QB::gFileTypeSampleMap; }

bool IsMapFileName(const VM::QB::FileName& name) {
  VM::QB::FileTypeHandle map = MapFileType();
  if (map == nullptr) return false;
  if (name.type() == map) return true;
  std::string ext = name.extension();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return (name.type() == nullptr || name.type() == VM::QB::BuiltinFileType(VM::QB::kTypeUnknown)) &&
         !ext.empty() && VM::QB::FindFileTypeByExtension(ext) == map;
}

// ---- entries ----

namespace {

using Entry = TAudioFileMapEntry;
// The integer fields of the entry record in file order; null for fine (6), gain (7) and pan (8),
// which are floats, for the reserved field 19 and for the fields the players share (below).
constexpr int32_t Entry::*kIntFields[kEntryFields] = {
    &Entry::mKeyLow, &Entry::mKeyHigh, &Entry::mVelLow, &Entry::mVelHigh, nullptr, nullptr, nullptr,
    nullptr,         nullptr,          nullptr,         nullptr,          nullptr, nullptr, nullptr,
    nullptr,         nullptr,          nullptr,         nullptr,          nullptr, nullptr};
// The fields the sample players read while they are edited: the root key, tune, reverse, the
// loop's kind, the markers (9, 10), the loop (15, 16), phase align and tempo.
using SharedField = VM::QB::RelaxedAtomic<int32_t> Entry::*;
constexpr SharedField kSharedFields[kEntryFields] = {
    nullptr,          nullptr,           nullptr,          nullptr,
    &Entry::mRootKey, &Entry::mTune,     nullptr,          nullptr,
    nullptr,          &Entry::mSampleStart, &Entry::mSampleEnd, &Entry::mReverse,
    &Entry::mLoopOn,  &Entry::mLoopAlternating, &Entry::mLoopParam3, &Entry::mLoopStart,
    &Entry::mLoopEnd, &Entry::mPhaseAlign, &Entry::mTempo,   nullptr};
constexpr int kFine = 6, kGain = 7, kPan = 8;

}  // namespace

void TAudioFileMapEntry::WriteEntry(TInOut& s, bool embed) {
  mpBuffer->writeToStream(s, embed);
  s.WriteRaw("entr", 4);
  s.WriteInt32(kEntrLength).WriteInt32(1);
  for (int i = 0; i < kEntryFields; ++i) {
    if (kIntFields[i] != nullptr) {
      s.WriteInt32(this->*kIntFields[i]);
    } else if (kSharedFields[i] != nullptr) {
      s.WriteInt32((this->*kSharedFields[i]).load());
    } else {
      s.WriteInt32(i == kFine ? BitsOf(mFine) : i == kGain ? BitsOf(mGain) : i == kPan ? BitsOf(mPan) : 0);
    }
  }
}

void TAudioFileMapEntry::ReadEntrChunk(TInOut& s, int32_t version) {
  ExpectTag(s, "entr");
  const int32_t length = Read32(s);
  if (length < kEntrLength) Damaged();
  if (version >= kFloatFields) (void)Read32(s);  // record version, no meaning yet
  int32_t f[kEntryFields] = {};
  for (int32_t& v : f) v = Read32(s);
  SkipExtra(s, length - kEntrLength);
  for (int i = 0; i < kEntryFields; ++i) {
    if (kIntFields[i] != nullptr) this->*kIntFields[i] = f[i];
    if (kSharedFields[i] != nullptr) (this->*kSharedFields[i]).store(f[i]);
  }
  if (version >= kFloatFields) {
    mFine = FloatOf(f[kFine]);
    mGain = FloatOf(f[kGain]);
  } else {
    mFine = static_cast<float>(f[kFine]) * 0.01f;
    mGain = static_cast<float>(f[kGain]);
  }
  mPan = FloatOf(f[kPan]);
}

void TAudioFileMapEntry::ReadEntry(TInOut& s, int32_t version) {
  ReleaseBuffer();
  mpBuffer = TAudioFileBuf::GetOrCreateInstanceWithDataLoading(this, s, mpMap->GetRegistry(),
                                                               mpMap->IsAnalysisWanted());
  if (version >= kChunkedLayout) {
    ReadEntrChunk(s, version);
  } else {
    mKeyLow = Read32(s);
    mRootKey = Read32(s);
    mTune = Read32(s);
    mFine = static_cast<float>(Read32(s)) * 0.01f;
    mGain = static_cast<float>(Read32(s));
    if (version >= kOldNamedLayout) mPan = FloatOf(Read32(s));
    mSampleStart = Read32(s);
    mSampleEnd = Read32(s);
    if (version >= kOldLoopSwitches) {
      mReverse = Read32(s);
      mLoopOn = Read32(s);
      mLoopAlternating = Read32(s);
      mLoopParam3 = Read32(s);
    }
    mLoopStart = Read32(s);
    mLoopEnd = Read32(s);
    mPhaseAlign = Read32(s);
    mTempo = Read32(s);
    if (mLoopEnd == 0) {
      mLoopStart = mpBuffer->GetLoopStart();
      mLoopEnd = mpBuffer->GetLoopEnd();
    }
  }
  const int32_t frames = mpBuffer->HasData() ? mpBuffer->GetAudioBuf()->GetNumFrames() : 0;
  if (version < kSampleEndKept && mSampleStart == 0 && mSampleEnd == 0) mSampleEnd = frames;
  if (mSampleStart < 0) mSampleStart = 0;
  // A start this close to the top cannot have four frames above it: it is moved down.
  mSampleStart = std::min<int32_t>(mSampleStart, INT32_MAX - 4);
  if (mSampleEnd < mSampleStart + 4) mSampleEnd = mSampleStart + 4;
  if (mLoopStart < 0) mLoopStart = 0;
  if (mLoopEnd < mLoopStart) mLoopEnd = mLoopStart;
  if (mLoopOn != 0 && mLoopStart == 0 && mLoopEnd == 0) mLoopEnd = frames;
  RecomputeStep();
  CheckLoop();
  mpMap->NotifyChanged();
  RecomputeSliceCount();
}

// ---- map bodies ----

TInOut& TAudioFileMap::WriteMapFile(TInOut& s, bool embed) {
  s.WriteInt32(0).WriteInt32(kMapFileVersion);
  s.WriteRaw(kMagic, sizeof kMagic);
  WriteFileNameRecord(s, mFileName);
  s.WriteRaw("mapp", 4);
  s.WriteInt32(kMappLength).WriteInt32(mMapMode).WriteInt32(mNoStereo);
  s.WriteInt32(0);  // groups
  s.WriteInt32(GetNumEntries());
  for (TAudioFileMapEntry* e : mEntries) e->WriteEntry(s, embed);
  return s;
}

void TAudioFileMap::ReadMappChunk(TInOut& s) {
  ExpectTag(s, "mapp");
  const int32_t length = Read32(s);
  if (length < kMappLength) Damaged();
  mMapMode = Read32(s);
  mNoStereo = Read32(s);
  SkipExtra(s, length - kMappLength);
}

TInOut& TAudioFileMap::ReadMapFile(TInOut& s, bool fromMapFile) {
  try {
    return ReadBody(s, fromMapFile);
  } catch (const TMessageError& e) {
    if (e.Id() != kMessageNotValidFile || !fromMapFile) throw;
    ThrowError(kMapCorruptText);
  }
}

TInOut& TAudioFileMap::ReadBody(TInOut& s, bool fromMapFile) {
  ClearWarnings();
  const int32_t marker = Read32(s);
  int32_t version = 0;
  if (!fromMapFile) {
    // Inside a structure the byte order is the structure's; this writer always writes 0.
    if (marker != 0) Damaged();
    version = Read32(s);
  } else if (marker == 0 || marker == 1) {
    s.SetByteOrder(marker);
    version = Read32(s);
  } else if (static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(marker))) == 1) {
    s.SetByteOrder(1);
    version = Read32(s);
  } else {
    s.SetByteOrder(0);
    version = marker;
  }
  if (version < 0) Damaged();
  int32_t count = 0;
  if (version >= kChunkedLayout) {
    char magic[sizeof kMagic] = {};
    if (s.ReadRaw(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0) Damaged();
    // Only a map says that it is newer: without the magic the number is no version at all.
    if (version > kMapFileVersion) throw TMessageError(kMessageMapTooNew);
    ReadMapName(s, mFileName);
    ReadMappChunk(s);
    const int32_t groups = Read32(s);
    if (groups > 0) {
      ThrowError(std::string("Sample-Map contains Groups which is not supported in this ") +
                 VM::QB::ApplicationName() + " Version");
    }
    if (groups < 0) Damaged();
    count = Read32(s);
  } else {
    count = Read32(s);
    (void)Read32(s);  // spare word
    mMapMode = Read32(s);
    mNoStereo = Read32(s);
    if (version >= kOldNamedLayout) ReadMapName(s, mFileName);
    SetProgress(15);
  }
  if (count < 0) Damaged();
  // A count beyond what the rest of the file can hold is damage, not a map too large.
  VM::QB::IStorage* storage = s.GetStorage();
  const int64_t left = storage != nullptr && storage->size() >= 0 ? storage->size() - storage->tell() : -1;
  if (left >= 0 && count > left / 4) Damaged();
  if (GetNumEntries() + count > kMaxMapEntries) throw TMessageError(kMessageMapFull);
  for (int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<TAudioFileMapEntry>(this);
    AttachSub(entry.get(), 15 + 80 * i / count, 15 + 80 * (i + 1) / count);
    entry->ReadEntry(s, version);
    AddEntry(entry.get());
    entry.release()->Finish();
  }
  if (version >= kChunkedLayout) {
    RebuildZoneTable();
  } else {
    FillZoneTableFromKeyLows();
  }
  SetProgress(95);
  mModified = 0;
  MarkEmbeddedSources(fromMapFile);
  return s;
}

void TAudioFileMap::MarkEmbeddedSources(bool fromMapFile) {
  int32_t source = kSourceMapFile;
  if (!fromMapFile) {
    if (mpOwner == nullptr) return;
    TEnsemble* ensemble = mpOwner->mpEnsemble;
    const bool ensembleFile = ensemble != nullptr && ensemble->LoadState()[kLoadingEnsembleFile] != 0;
    const bool instrumentFile = ensemble != nullptr && ensemble->LoadState()[kLoadingInstrumentFile] != 0;
    source = ensembleFile ? kSourceEnsembleFile : instrumentFile ? kSourceInstrumentFile : kSourceMacroFile;
  }
  for (TAudioFileMapEntry* e : mEntries) {
    TAudioFileBuf* b = e->mpBuffer;
    if (e->mCreatedBuffer == 0 || b == nullptr) continue;
    if (b->GetDataSource() >= kSourceStream && b->GetDataSource() <= kSourceMapFile) b->SetDataSource(source);
  }
}

// ---- map files ----

void TAudioFileMap::SaveMapFile(const VM::QB::FileName& file, bool embed) {
  VM::QB::FileName target(file);
  // Opening for writing needs a file type; a name made here may not have looked one up yet.
  if (target.type() == nullptr) target.setType(MapFileType());
  TFile out;
  if (!out.OpenWrite(target)) ThrowError("Couldn't write the map file " + file.path() + "!");
  SampleRegistry* registry = GetRegistry();
  TAudioFileBuf::ClearAllWrittenMarks(registry);
  const VM::QB::FileName previous = mFileName;
  mFileName = target;
  bool ok = false;
  try {
    WriteMapFile(out, embed);
    ok = !out.HasError() && out.Close();
  } catch (...) {
    TAudioFileBuf::ClearAllWrittenMarks(registry);
    out.discard();
    mFileName = previous;
    throw;
  }
  TAudioFileBuf::ClearAllWrittenMarks(registry);
  if (!ok) {
    out.discard();
    mFileName = previous;
    ThrowError("Couldn't write the map file " + file.path() + "!");
  }
}

void TAudioFileMap::TakeOver(TAudioFileMap& other) {
  std::vector<TAudioFileMapEntry*> gone;
  gone.swap(mEntries);
  mEntries.swap(other.mEntries);
  for (TAudioFileMapEntry* e : mEntries) e->mpMap = this;
  mFileName = other.mFileName;
  mMapMode = other.mMapMode;
  mNoStereo = other.mNoStereo;
  mCurrentIndex = -1;
  for (size_t i = 0; i < mZoneTable.size(); ++i)
    mZoneTable[i].store(other.mZoneTable[i].load(std::memory_order_relaxed), std::memory_order_release);
  other.FillZoneTableFromKeyLows();
  if (!gone.empty()) ReleaseVoicesOf();
  for (TAudioFileMapEntry* e : gone) delete e;
}

bool TAudioFileMap::LoadMapFile(const VM::QB::FileName& file) {
  ClearWarnings();
  if (!mEntries.empty() && mModified != 0) {
    const std::string question =
        "Are you sure you want to discard changes made to the map \n   \"" + GetName() + "\" ?";
    if (ShowMessageText(question, kButtonsYesNo) != kAnswerYes) return false;
  }
  // Read aside, so a damaged or newer file leaves this map and its voices as they are.
  TAudioFileMap read(mpOwner, mAnalysisWanted != 0);
  PrepareAside(read);
  read.mSaveAnalysisPref = mSaveAnalysisPref;
  const bool mapFile = IsMapFileName(file);
  if (mapFile) {
    SetTitle("Loading Map " + file.name() + file.extension());
    TFile in;
    // A folder or a file that does not open is named, as the kind it should have been.
    bool opened = false;
    try {
      opened = !IsFolderPath(file.path()) && in.OpenRead(file);
    } catch (const std::exception&) {
    }
    if (!opened) ThrowError("Couldn't open the map file " + file.path() + "!");
    // What is wrong with the map, and which file it is.
    try {
      read.ReadMapFile(in, true);
    } catch (const TMessageError& e) {
      throw TMessageError(e.Id(), e.Arg(1), TMessageError::Suffix{e.SuffixText() + "\n" + file.path()});
    } catch (const std::logic_error& e) {
      ThrowError(std::string(e.what()) + "\n" + file.path());
    }
    in.Close();
    read.mFileName = file;
  } else {
    SetTitle("Loading File " + file.name() + file.extension());
    if (read.AddAudioFile(file) == nullptr) return false;
    read.mFileName = VM::QB::FileName();
  }
  if (mpOwner != nullptr) mpOwner->SuspendSamplePlayback();
  TakeOver(read);
  mSaveAnalysisPref = read.mSaveAnalysisPref;
  if (mpOwner != nullptr) {
    mpOwner->InitSampleVoices(true);
    mpOwner->ResumeSamplePlayback();
  }
  if (mapFile) {
    TEnsemble* ensemble = mpOwner != nullptr ? mpOwner->mpEnsemble : nullptr;
    TAudioFileBuf::LoadAllPending(GetRegistry(), ensemble != nullptr ? ensemble->GetOwner() : nullptr);
  }
  UpdateName();
  mModified = 0;
  return true;
}
