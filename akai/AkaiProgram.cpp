/*
 * Turns a program on the disc into entries of a module's sample map, with their audio, key and
 * velocity ranges, tuning and loops. ImportIntoMap reads the program data once, then takes one
 * keygroup at a time: its zones first get their sample objects from the volume, and then each
 * accepted zone becomes a map entry. That order matters, because AddToMap works only from the
 * pointers LoadSamples has stored. Disc failures travel as non-zero codes and become exceptions in
 * GetProgramData and LoadKeyGroupSamples, while a sample whose audio cannot be loaded leads to a
 * question to the user.
 */
#include "akai/AkaiProgram.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "akai/AkaiTree.h"
#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "base/MessageBox.h"
#include "qb/FileTypes.h"

using namespace akai;

namespace {

constexpr const char* kProgramDataError = "Couldn't access AKAI Program Data!";
constexpr const char* kKeyGroupSampleError = "Couldn't access AKAI Sample!";

// Keys and velocities of the disc are used as 0 to 127.
int32_t Capped(uint8_t value) { return std::min<int32_t>(value, 127); }

// A zone with a top velocity of 0 is unused: LoadSamples leaves its pointers null, and AddToMap
// skips it for that reason.
bool ZoneInUse(const ALZone& zone) { return zone.highVelocity != 0; }

// LoadSamples refuses a count above 4, but AddToMap does not check it, so the cap keeps its loop
// to four passes.
int32_t ZoneCount(const ALKeyGroup& keyGroup) { return static_cast<int32_t>(std::min<uint32_t>(keyGroup.zoneCount, 4)); }

// Takes at most 12 characters and stops at a terminator, so the source need not have one; the
// zeroed 13th byte ends the copy. A null source gives an empty name.
void CopyName(char (&to)[13], const char* from) {
  std::memset(to, 0, sizeof to);
  if (from != nullptr) std::memcpy(to, from, strnlen(from, 12));
}

// Clears the written marks of the map's buffers on every way out of the import.
struct WrittenMarksCleared {
  SampleRegistry* registry;
  // Clearing on entry as well lets the import start without marks left by earlier work.
  explicit WrittenMarksCleared(SampleRegistry* r) : registry(r) { TAudioFileBuf::ClearAllWrittenMarks(registry); }
  ~WrittenMarksCleared() { TAudioFileBuf::ClearAllWrittenMarks(registry); }
  WrittenMarksCleared(const WrittenMarksCleared&) = delete;
  WrittenMarksCleared& operator=(const WrittenMarksCleared&) = delete;
};

// The frames of a header fit an audio buffer.
bool FramesFit(const ALSampleHeader& header) {
  // The upper bound keeps the casts to int in MakeBuffer from going negative; a sample without
  // frames is refused as well.
  return header.frameCount > 0 && header.frameCount <= static_cast<uint32_t>(std::numeric_limits<int>::max());
}

// A 16-bit buffer of one or two channels at the rate with `frames` zeroed frames; null when it
// cannot be made.
EPtr<IAudioBuf> MakeBuffer(int channels, uint32_t rate, uint32_t frames) {
  try {
    EPtr<IAudioBuf> buf(CreateAudioBuf(0, 0, 16, channels, static_cast<int>(rate), static_cast<int>(frames), 0));
    // The frame count is checked before the channels are zeroed, so a buffer that came out at
    // another length is never written to.
    if (buf && buf->GetNumFrames() == static_cast<int>(frames)) {
      for (int c = 0; c < channels; ++c) std::memset(buf->GetSamplePtr(0, c), 0, size_t{frames} * 2);
      return buf;
    }
  } catch (const std::exception&) {
  }
  return EPtr<IAudioBuf>();
}

// The entry binds to the shared buffer of the file name, filled from the buffer when it holds
// no data yet; false when that failed.
bool HandOver(TAudioFileMapEntry& entry, const VM::QB::FileName& file, IAudioBuf* buf) {
  // A throw and an entry left without a buffer both come back as false, so the loaders have one
  // failure to test.
  try {
    entry.SetSampleData(file, buf);
    return entry.GetBuffer() != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---- program ----

TAkaiProgram::TAkaiProgram(TAkaiBank* volume, const char* name) : mpVolume(volume) { CopyName(mName, name); }

// The program owns the keygroups that ReadProgramData made; unused slots are null, which delete
// accepts.
TAkaiProgram::~TAkaiProgram() {
  for (TAkaiKeyGroup*& k : mKeyGroups) {
    delete k;
    k = nullptr;
  }
}

int32_t TAkaiProgram::Init() {
  int index = -1;
  const int code = ALFindProgram(mpVolume->GetVolumeInfo(), mName, index);
  if (code == 0) mProgramIndex = index;
  return code;
}

int32_t TAkaiProgram::ReadProgramData() {
  std::unique_ptr<ALKeyGroup[]> block(new (std::nothrow) ALKeyGroup[kProgramKeyGroupSlots]);
  if (!block) return kTreeNoMemory;
  // The header is read into a local first, so a failed read leaves mHeader and mDataRead as they
  // were.
  ALProgramHeader header{};
  const int code = ALGetProgramWKeyGroups(mpVolume->GetVolumeInfo(), mName, header, kProgramKeyGroupSlots, block.get());
  if (code != 0) return code;
  mHeader = header;
  mDataRead = true;
  const int32_t count = std::min<int32_t>(mHeader.KeyGroupCount(), kProgramKeyGroupSlots);
  for (int32_t i = 0; i < count; ++i) {
    // A repeated read keeps the keygroups that exist, so pointers handed out by GetKeyGroup stay
    // valid.
    if (mKeyGroups[i] != nullptr) continue;
    mKeyGroups[i] = new (std::nothrow) TAkaiKeyGroup(this, block[i]);
    if (mKeyGroups[i] == nullptr) return kTreeNoMemory;
  }
  return 0;
}

void TAkaiProgram::GetProgramData() {
  if (mDataRead) return;
  if (ReadProgramData() != 0) throw std::runtime_error(kProgramDataError);
}

TAkaiKeyGroup* TAkaiProgram::GetKeyGroup(int32_t i) const { return CheckKeyGroupIndex(i) ? nullptr : mKeyGroups[i]; }

// Returns 0 for a usable index and 1 for a refused one, so callers treat a true result as an
// error. No index is usable before the program data has been read.
int32_t TAkaiProgram::CheckKeyGroupIndex(int32_t i) const {
  return mDataRead && i >= 0 && i < mHeader.KeyGroupCount() && i < kProgramKeyGroupSlots ? 0 : 1;
}

int32_t TAkaiProgram::ReadKeyGroupSamples(int32_t i) {
  if (CheckKeyGroupIndex(i) || mKeyGroups[i] == nullptr) return -1;
  return mKeyGroups[i]->LoadSamples();
}

void TAkaiProgram::LoadKeyGroupSamples(int32_t i) {
  if (ReadKeyGroupSamples(i) != 0) throw std::runtime_error(kKeyGroupSampleError);
}

void TAkaiProgram::ImportIntoMap(TAudioFileMap& map, const std::string& folder, const TSampleFilter& filter) {
  WrittenMarksCleared marks(map.GetRegistry());
  GetProgramData();
  const int32_t count = mHeader.KeyGroupCount();
  for (int32_t i = 0; i < count; ++i) {
    LoadKeyGroupSamples(i);
    // Integer division gives whole percents of the keygroups finished before this one: 0, 33 and
    // 66 for three. With no keygroups the loop does not run, so count is never 0 here.
    SetProgress(static_cast<float>((i * 100) / count));
    // A non-zero result means the user cancelled after a failed sample. The import then ends
    // without an exception, and entries already added stay in the map.
    if (mKeyGroups[i] != nullptr && mKeyGroups[i]->AddToMap(map, folder, filter) != 0) break;
  }
}

// ---- keygroup ----

TAkaiKeyGroup::TAkaiKeyGroup(TAkaiProgram* program, const ALKeyGroup& record)
    : mpProgram(program), mKeyGroup(record) {}

// Works in two passes: stereo pairs are matched first, then every used zone without a pair gets a
// mono sample. Returns 1 for more than four zones and 2 when a mono sample is not found.
int32_t TAkaiKeyGroup::LoadSamples() {
  if (mKeyGroup.zoneCount > 4) return 1;
  std::fill(std::begin(mMono), std::end(mMono), nullptr);
  std::fill(std::begin(mStereo), std::end(mStereo), nullptr);
  TAkaiBank* volume = mpProgram->GetVolume();
  const int32_t zones = ZoneCount(mKeyGroup);
  for (int32_t i = 0; i < zones; ++i) {
    const ALZone& a = mKeyGroup.zones[i];
    // The search starts from left zones only, so a pair is not found a second time from its right
    // side.
    if (!ZoneInUse(a) || AkaiStereoSide(a.sampleName) != kStereoLeft) continue;
    for (int32_t j = 0; j < zones; ++j) {
      const ALZone& b = mKeyGroup.zones[j];
      if (j == i || !ZoneInUse(b) || !AkaiIsStereoPair(a.sampleName, b.sampleName)) continue;
      if (TAkaiStereoSample* pair = volume->GetStereoSampleByName(a.sampleName)) {
        // Both slots point to one object. With the left side in zone 0 and the right in zone 1,
        // AddToMap makes one entry from zone 0 and skips zone 1. If the volume gives no pair, both
        // zones fall through to the mono pass.
        mStereo[i] = pair;
        mStereo[j] = pair;
      }
    }
  }
  for (int32_t i = 0; i < zones; ++i) {
    const ALZone& z = mKeyGroup.zones[i];
    if (!ZoneInUse(z) || mStereo[i] != nullptr) continue;
    mMono[i] = volume->GetSampleByName(z.sampleName);
    if (mMono[i] == nullptr) return 2;
  }
  return 0;
}

int32_t TAkaiKeyGroup::AddToMap(TAudioFileMap& map, const std::string& folder, const TSampleFilter& filter) {
  const int32_t zones = ZoneCount(mKeyGroup);
  for (int32_t i = 0; i < zones; ++i) {
    const ALZone& zone = mKeyGroup.zones[i];
    TAkaiSample* sample = mStereo[i];
    if (sample != nullptr) {
      // The left zone's entry already carries both channels, so an entry for the right zone would
      // map the same audio twice.
      if (AkaiStereoSide(zone.sampleName) == kStereoRight) continue;
    } else {
      sample = mMono[i];
    }
    if (sample == nullptr || !filter.AcceptsKeyGroupZone(mKeyGroup, i)) continue;
    auto entry = std::make_unique<TAudioFileMapEntry>(&map);
    VM::QB::FileName file;
    file.setFolder(folder);
    file.setFileName(sample->GetFileName());
    file.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
    file.setExtensionFromType();
    if (const int32_t r = sample->LoadIntoEntry(*entry, file)) {
      entry.reset();
      const std::string text = std::string(kSampleFailurePrefix) + sample->GetFileName() + kSampleFailureSuffix;
      // Cancel hands the load code up to ImportIntoMap, which stops there; any other answer drops
      // only this zone.
      if (ShowMessageText(text, kButtonsOkCancel) == kAnswerCancel) return r;
      continue;
    }
    // The header pointer is not null here, because LoadIntoEntry succeeds only after the header
    // has been read.
    SetupEntry(*entry, *sample->GetHeader(), zone);
    entry->RecomputeSliceCount();
    // A stereo entry is centred whatever pan its zone holds, so this must follow SetupEntry, which
    // sets the zone's pan.
    if (sample->GetKind() == 2) entry->SetPan(0.0f);
    // A full map throws; the entry is still ours then and goes with the unique pointer.
    map.AddEntry(entry.get());
    entry.release();
  }
  return 0;
}

// Needs the entry's buffer to be bound already, since the loop is cut to the frames that buffer
// holds.
void TAkaiKeyGroup::SetupEntry(TAudioFileMapEntry& entry, const ALSampleHeader& header, const ALZone& zone) const {
  entry.SetKeyLow(Capped(mKeyGroup.lowKey));
  entry.SetKeyHigh(Capped(mKeyGroup.highKey));
  entry.mVelLow = Capped(zone.lowVelocity);
  entry.mVelHigh = Capped(zone.highVelocity);
  // Without the flag the keygroup's lowest key is the root: for a low key of 36 and a sample root
  // of 60, the flag decides between 60 and 36.
  entry.SetRootKey(zone.rootKeyFlag != 0 ? Capped(header.rootKey) : Capped(mKeyGroup.lowKey));
  int16_t semitones = 0;
  int16_t cents = 0;
  ALGetTuning(mKeyGroup, header, zone, semitones, cents);
  entry.SetTune(semitones);
  entry.SetFine(static_cast<float>(cents) * 0.01f);
  entry.SetGain(0.0f);
  // The byte is read as signed and scaled by 0.02, so 50 gives 1.0 and 206, which is -50, gives
  // -1.0.
  entry.SetPan(static_cast<float>(static_cast<int8_t>(zone.zoneBytes[2])) * 0.02f);
  entry.mSampleStart = static_cast<int32_t>(std::min<uint32_t>(header.start, std::numeric_limits<int32_t>::max()));
  entry.mSampleEnd = static_cast<int32_t>(std::min<uint32_t>(header.end, std::numeric_limits<int32_t>::max()));
  entry.SetReverse(0);
  const uint32_t mode = zone.playbackMode;
  // Modes 3 and 4 play without a loop, and so does a loop of fewer than 11 frames: a length of 10
  // turns it off, 11 leaves it on.
  entry.SetLoopOn(mode == 3 || mode == 4 || header.loopLength < 11 ? 0 : 1);
  entry.SetLoopAlternating(0);
  entry.SetLoopParam3(mode == 1 ? 1 : 0);
  const uint64_t frames = entry.GetBuffer() != nullptr && entry.GetBuffer()->GetAudioBuf() != nullptr
                              ? static_cast<uint64_t>(std::max(entry.GetBuffer()->GetAudioBuf()->GetNumFrames(), 0))
                              : 0;
  const uint64_t loopStart = std::min<uint64_t>(header.loopStart, frames);
  // The sum is made in 64 bits so that it cannot wrap before it is capped. Start 9000 and length
  // 4000 in a buffer of 10000 frames give 9000 to 10000; a start past the end gives an empty loop
  // at 10000.
  const uint64_t loopEnd = std::min<uint64_t>(uint64_t{header.loopStart} + header.loopLength, frames);
  entry.mLoopStart = static_cast<int32_t>(loopStart);
  entry.mLoopEnd = static_cast<int32_t>(loopEnd);
  entry.SetPhaseAlign(0);
  entry.SetTempo(85);
}

// ---- samples ----

TAkaiSample::TAkaiSample(TAkaiBank* volume, const char* name) : mpVolume(volume) { CopyName(mName, name); }

int32_t TAkaiSample::Init() {
  // The conversion changes its argument in place, so it gets a copy: mName must keep the disc's
  // spelling for the lookup in ReadHeader.
  char copy[13];
  std::memcpy(copy, mName, sizeof copy);
  AkaiToFileName(copy);
  mFileName = copy;
  return 0;
}

int32_t TAkaiSample::ReadHeader() {
  const int code = ALGetSample(mpVolume->GetVolumeInfo(), mName, mHeader[0]);
  if (code == 0) mHeaderRead = true;
  return code;
}

// Reads the header on first use and returns null when that fails; a failure is not remembered, so
// the next call tries again.
const ALSampleHeader* TAkaiSample::GetHeader() {
  if (!mHeaderRead && ReadHeader() != 0) return nullptr;
  return &mHeader[0];
}

int32_t TAkaiSample::LoadData(const ALSampleHeader& header, int16_t* destination) {
  int16_t* frames = nullptr;
  const int code = ALLoadSample(header, frames, true);
  if (code != 0) return code;
  // The frames that ALLoadSample returns belong to this method, which frees them on return. The
  // destination must have room for frameCount 16-bit values; it stays as it was when no frames
  // come back.
  std::unique_ptr<int16_t[]> owned(frames);
  if (frames != nullptr) std::memcpy(destination, frames, size_t{header.frameCount} * 2);
  return 0;
}

int32_t TAkaiSample::LoadIntoEntry(TAudioFileMapEntry& entry, const VM::QB::FileName& file) {
  if (!mHeaderRead) {
    if (const int32_t code = ReadHeader()) return code;
  }
  mFile = file;
  const ALSampleHeader& h = mHeader[0];
  if (!FramesFit(h)) return 1;
  EPtr<IAudioBuf> buf = MakeBuffer(1, h.frequency, h.frameCount);
  if (!buf) return 1;
  if (LoadData(h, static_cast<int16_t*>(buf->GetSamplePtr(0, 0))) != 0) return 1;
  // The entry is touched only once the audio is complete, so an earlier failure leaves it
  // unchanged.
  if (!HandOver(entry, file, buf.Get())) return 1;
  entry.SetLoop(static_cast<int32_t>(std::min<uint32_t>(h.loopStart, std::numeric_limits<int32_t>::max())),
                static_cast<int32_t>(std::min<uint32_t>(h.loopLength, std::numeric_limits<int32_t>::max())));
  return 0;
}

TAkaiStereoSample::TAkaiStereoSample(TAkaiBank* volume, const char* leftName, const char* rightName)
    : TAkaiSample(volume, leftName) {
  CopyName(mSecondName, rightName);
  // AddToMap recognises a stereo sample by this value when it centres the pan.
  mKind = 2;
}

TAkaiStereoSample::~TAkaiStereoSample() {
  // Tells the volume that this object is going away, since the volume hands out stereo samples by
  // pointer.
  if (mpVolume != nullptr) mpVolume->ForgetStereoSample(this);
}

int32_t TAkaiStereoSample::Init() {
  char base[13] = {};
  char partner[13] = {};
  // The file is named after the base name filled in here rather than the left sample's name, as it
  // will hold both channels.
  ALGetStereoPartner(mpVolume->GetVolumeInfo(), mName, base, partner);
  AkaiToFileName(base);
  mFileName = base;
  return 0;
}

int32_t TAkaiStereoSample::ReadHeader() {
  if (const int code = ALGetSample(mpVolume->GetVolumeInfo(), mName, mHeader[0])) return code;
  if (const int code = ALGetSample(mpVolume->GetVolumeInfo(), mSecondName, mHeader[1])) return code;
  // The flags are set only when both headers were read, so a failure on the right side makes the
  // next call read both again.
  mHeaderRead = true;
  mSecondHeaderRead = true;
  return 0;
}

int32_t TAkaiStereoSample::LoadIntoEntry(TAudioFileMapEntry& entry, const VM::QB::FileName& file) {
  if (!mHeaderRead || !mSecondHeaderRead) {
    if (const int32_t code = ReadHeader()) return code;
  }
  mFile = file;
  const ALSampleHeader& left = mHeader[0];
  const ALSampleHeader& right = mHeader[1];
  if (!FramesFit(left) || !FramesFit(right)) return 1;
  // The shorter channel stays silent after its end.
  EPtr<IAudioBuf> buf = MakeBuffer(2, left.frequency, std::max(left.frameCount, right.frameCount));
  if (!buf) return 1;
  if (LoadData(left, static_cast<int16_t*>(buf->GetSamplePtr(0, 0))) != 0) return 1;
  // With 1000 frames on the left and 800 on the right, the last 200 of this channel keep the zeros
  // from MakeBuffer.
  if (LoadData(right, static_cast<int16_t*>(buf->GetSamplePtr(0, 1))) != 0) return 1;
  if (!HandOver(entry, file, buf.Get())) return 1;
  // The loop, like the rate above, comes from the left header alone; the right one adds only its
  // frames.
  entry.SetLoop(static_cast<int32_t>(std::min<uint32_t>(left.loopStart, std::numeric_limits<int32_t>::max())),
                static_cast<int32_t>(std::min<uint32_t>(left.loopLength, std::numeric_limits<int32_t>::max())));
  return 0;
}
