// WAV files: the "RIFF" root and its "fmt ", "data" and "smpl" chunks, and the WAV file object.
#include <algorithm>

#include "audiofiles/AudioAnalysis.h"
#include "audiofiles/AudioFile.h"
#include "audiofiles/FileChunk.h"
#include "base/MessageError.h"

namespace {

// Translates between WAV chunks and the settings of an audio file object. On reading, ReadBody
// fills a chunk's fields from the file and ApplyTo checks them and hands them to the audio file.
// For writing, BuildChunkTree creates the chunks from the audio file's current settings and
// WriteBody puts out their fields. The "data" chunk computes its frame count from the channels and
// sample size that "fmt " sets, so the format has to be applied first. WriteHeaderCounts later
// patches the sizes in a header that is already in the file.
constexpr int kMaxSampleRate = 1000000;
constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;

// Because this does not return, callers can use the checked pointer or value straight after the
// test.
[[noreturn]] void NotWave(const TChunkedAudioFile& f) { throw TMessageError(kMessageNotWave, f.DisplayName()); }

// The cast keeps the bit pattern, so the tag 0xFFFE, read as -2, compares as 65534 again.
uint16_t ReadU16(TFile& file) {
  int16_t v = 0;
  file.ReadInt16(v);
  return static_cast<uint16_t>(v);
}
uint32_t ReadU32(TFile& file) {
  int32_t v = 0;
  file.ReadInt32(v);
  return static_cast<uint32_t>(v);
}

}  // namespace

// ---- "RIFF" ----

void TRIFFChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  if (FindChild("fmt ") == nullptr || FindChild("data") == nullptr) NotWave(audioFile);
  // No other chunk here clears the loop flag, so without this a loop set earlier would stay on.
  if (FindChild("smpl") == nullptr) audioFile.SetLoopOn(0);
}

void TWAVFile::CheckRoot(TFileChunk* root) {
  if (root->GetId() != TStr("RIFF")) NotWave(*this);
}

// ---- "fmt " ----

TWAVFormatChunk::TWAVFormatChunk(const TChunkedAudioFile& f) {
  // A float file has the 18-byte form, with an empty extension: readers expect it of every
  // format other than integer PCM.
  mSize = f.IsFloat() ? 18 : 16;
  mFormatTag = f.IsFloat() ? kTagFloat : kTagPcm;
  mChannels = static_cast<uint16_t>(f.GetNumChannels());
  mSampleRate = static_cast<uint32_t>(f.GetSampleRate());
  // For 16-bit stereo at 44100 Hz this gives 176400, and the block size below is 4.
  mBytesPerSecond = mSampleRate * mChannels * static_cast<uint32_t>(f.GetBytesPerSample());
  mBlockAlign = static_cast<uint16_t>(mChannels * f.GetBytesPerSample());
  mBitsPerSample = static_cast<uint16_t>(f.GetBitsPerSample());
}

TFile& TWAVFormatChunk::ReadBody(TFile& file) {
  mFormatTag = ReadU16(file);
  mChannels = ReadU16(file);
  mSampleRate = ReadU32(file);
  mBytesPerSecond = ReadU32(file);
  mBlockAlign = ReadU16(file);
  mBitsPerSample = ReadU16(file);
  // The extensible form names its real format in the first two bytes of the sub-format.
  if (mFormatTag == kTagExtensible && mSize >= 26) {
    // The sub-format follows the 16 basic bytes, the 2-byte extension size, 2 bytes of valid bits
    // and the 4-byte channel mask, hence offset 24 and the need for at least 26 bytes.
    file.seek(static_cast<int>(mBodyStart + 24), 0);
    mSubFormat = ReadU16(file);
  }
  return file;
}

TFile& TWAVFormatChunk::WriteBody(TFile& file) {
  file.WriteInt16(static_cast<int16_t>(mFormatTag)).WriteInt16(static_cast<int16_t>(mChannels));
  file.WriteInt32(static_cast<int32_t>(mSampleRate)).WriteInt32(static_cast<int32_t>(mBytesPerSecond));
  file.WriteInt16(static_cast<int16_t>(mBlockAlign)).WriteInt16(static_cast<int16_t>(mBitsPerSample));
  // The extension: its size, then that many bytes, none of which this object holds.
  if (mSize >= 18) {
    // An 18-byte chunk writes the size 0 and no padding; the loop fills any longer body up to
    // mSize.
    file.WriteInt16(static_cast<int16_t>(mSize - 18));
    for (int32_t i = 18; i < mSize; ++i) file.WriteInt8(0);
  }
  return file;
}

void TWAVFormatChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  // Either value at zero would make a frame zero bytes long, and the "data" chunk divides by that
  // length.
  if (mChannels == 0 || mBitsPerSample == 0) NotWave(audioFile);
  if (mSampleRate == 0 || mSampleRate > kMaxSampleRate) NotWave(audioFile);
  // The tag decides between integer and float samples; compressed data is refused, not read
  // as noise.
  const uint16_t tag = mFormatTag == kTagExtensible ? mSubFormat : mFormatTag;
  int isFloat = 0;
  if (tag == kTagFloat) {
    // Of the float formats just the 32-bit one is accepted; 64-bit samples are refused.
    if (mBitsPerSample != 32) NotWave(audioFile);
    isFloat = 1;
  } else if (tag != kTagPcm) {
    NotWave(audioFile);
  }
  audioFile.SetFormat(isFloat, 1, mBitsPerSample, mChannels, static_cast<int>(mSampleRate), 1, 0);
}

// ---- "fact" ----

TFile& TWAVFactChunk::WriteBody(TFile& file) {
  file.WriteInt32(static_cast<int32_t>(mFrames));
  return file;
}

// ---- "data" ----

void TWAVDataChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  const int64_t frameBytes = static_cast<int64_t>(audioFile.GetNumChannels()) * audioFile.GetBytesPerSample();
  if (frameBytes <= 0) NotWave(audioFile);
  // The division drops an incomplete last frame: 10 bytes at 4 bytes a frame count as 2 frames.
  audioFile.SetFrameCount(static_cast<int>(mDeclaredSize / frameBytes));
  // The cap keeps the cast to int from wrapping: a count of three billion becomes 2147483647.
  audioFile.SetHeaderFrameCount(static_cast<int>(std::min<int64_t>(mSizeField / frameBytes, INT32_MAX)));
}

// ---- "smpl" ----

TWAVSampleChunk::TWAVSampleChunk(const TChunkedAudioFile& f) {
  // Nine header fields of 4 bytes and one loop of 24 bytes make 60.
  mSize = 60;
  mHeader[3] = static_cast<uint32_t>(f.GetRootKey());
  mHeader[7] = 1;
  Loop loop;
  // The loop record is written even when looping is off; type 255 marks that, and ApplyTo turns it
  // back into a cleared flag.
  loop.type = !f.GetLoopOn() ? 255u : f.GetLoopAlternating() ? 1u : 0u;
  loop.start = static_cast<uint32_t>(f.GetLoopStart());
  // An end before the start becomes a loop of one frame: start 100 and end 50 give 101, stored as
  // 100.
  const int end = f.GetLoopEnd() < f.GetLoopStart() ? f.GetLoopStart() + 1 : f.GetLoopEnd();
  loop.end = static_cast<uint32_t>(end - 1);  // the file holds the loop's last frame
  mLoops.push_back(loop);
}

TFile& TWAVSampleChunk::ReadBody(TFile& file) {
  for (int i = 0; i < 8; ++i) mHeader[i] = ReadU32(file);
  // A body shorter than 36 bytes has no ninth field, so it counts as having no sampler data.
  mHeader[8] = mSize >= 36 ? ReadU32(file) : 0;
  // The loop count is checked against the bytes left, at 24 a loop, before the resize, so a
  // damaged count cannot request a huge allocation. A 60-byte body has 24 bytes left here and
  // allows one loop.
  if (mHeader[7] > static_cast<uint64_t>(std::max<int64_t>(BodyLeft(file), 0)) / 24) Corrupt(file);
  mLoops.resize(mHeader[7]);
  for (Loop& l : mLoops) {
    l.cuePoint = ReadU32(file);
    l.type = ReadU32(file);
    l.start = ReadU32(file);
    l.end = ReadU32(file);
    l.fraction = ReadU32(file);
    l.playCount = ReadU32(file);
  }
  const uint32_t samplerBytes = mHeader[8];
  // Sampler data that does not fit is skipped without an error, and the loops already read stay
  // valid.
  if (samplerBytes != 0 && mpParent != nullptr && samplerBytes < mpParent->GetTotalSize() &&
      samplerBytes <= BodyLeft(file)) {
    mSamplerData.resize(samplerBytes);
    file.ReadRaw(mSamplerData.data(), samplerBytes);
  }
  return file;
}

TFile& TWAVSampleChunk::WriteBody(TFile& file) {
  // Both counts are taken from the vectors just before the header goes out, so they match what
  // follows it.
  mHeader[8] = static_cast<uint32_t>(mSamplerData.size());
  mHeader[7] = static_cast<uint32_t>(mLoops.size());
  for (uint32_t v : mHeader) file.WriteInt32(static_cast<int32_t>(v));
  for (const Loop& l : mLoops)
    for (uint32_t v : {l.cuePoint, l.type, l.start, l.end, l.fraction, l.playCount})
      file.WriteInt32(static_cast<int32_t>(v));
  if (!mSamplerData.empty()) file.WriteRaw(mSamplerData.data(), static_cast<unsigned>(mSamplerData.size()));
  return file;
}

void TWAVSampleChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  audioFile.SetRootKey(static_cast<int>(mHeader[3]));
  if (mLoops.empty()) {
    audioFile.SetLoopOn(0);
    return;
  }
  // Further loops stay in the chunk but have no effect on the audio file.
  const Loop& l = mLoops.front();
  audioFile.SetLoopOn(l.type != 255);
  audioFile.SetLoopAlternating(l.type == 1);
  audioFile.SetLoopStart(static_cast<int>(l.start));
  // The file's last frame becomes an exclusive end, so a stored 199 gives 200, undoing the
  // constructor's subtraction.
  audioFile.SetLoopEnd(static_cast<int>(l.end + 1));
}

// ---- the WAV file ----

TWAVFile::TWAVFile() = default;
// The interface of the file shares its vtable pointer with the buffer interface; the
// sanitizer's vptr check misreads that shared pointer while the bases are destroyed.
__attribute__((no_sanitize("vptr"))) TWAVFile::~TWAVFile() = default;

void TWAVFile::BuildChunkTree() {
  DeleteChunkTree();
  auto* root = new TRIFFChunk();
  SetChunkTree(root);
  root->AddChild(new TWAVFormatChunk(*this));
  // Integer files get no "fact" chunk, which is why WriteHeaderCounts treats it as optional.
  if (IsFloat()) root->AddChild(new TWAVFactChunk(mFrameCount));
  root->AddChild(new TWAVSampleChunk(*this));
  root->AddChild(new TWAVDataChunk(mFrameCount * GetNumChannels() * GetBytesPerSample()));
  if (mpAnalysis != nullptr) root->AddChild(new TAnalysisChunk(mpAnalysis));
}

int64_t TWAVFile::GetDataOffset() {
  TFileChunk* data = mpChunkTree ? mpChunkTree->FindChild("data") : nullptr;
  if (data == nullptr) NotWave(*this);
  return data->GetBodyOffset();
}

void TWAVFile::WriteHeaderCounts(int frames) {
  TFileChunk* data = mpChunkTree ? mpChunkTree->FindChild("data") : nullptr;
  if (data == nullptr) NotWave(*this);
  // The new size has to be set first, since the size field and the "RIFF" total written below are
  // both taken from the tree.
  data->SetSize(frames * GetNumChannels() * GetBytesPerSample());
  if (auto* fact = dynamic_cast<TWAVFactChunk*>(mpChunkTree->FindChild("fact"))) {
    fact->mFrames = static_cast<uint32_t>(frames);
    SeekToChunk(fact);
    mFile.WriteInt32(frames);
  }
  SeekToChunk(data);
  // SeekToChunk goes to the start of the body, and the chunk's size field is the 4 bytes before
  // it.
  mFile.seek(mFile.tell() - 4, 0);
  mFile.WriteInt32(data->GetSize());
  // The "RIFF" size follows the 4-byte id. The file position ends up at byte 8, so a caller that
  // goes on writing samples must seek first.
  mFile.seek(4, 0);
  mFile.WriteInt32(static_cast<int32_t>(mpChunkTree->GetTotalSize()));
}
