// AIFF files: the "FORM" root and its "COMM", "MARK", "INST" and "SSND" chunks, the 80-bit
// sample rate, and the AIFF file object.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audiofiles/AudioAnalysis.h"
#include "audiofiles/AudioFile.h"
#include "audiofiles/FileChunk.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"

namespace {

// Translates between the bytes of an AIFF file and the fields of the audio file object, through a
// tree of chunk objects. On loading, each ReadBody parses its chunk, CheckRoot refuses trees that
// cannot be played, and the ApplyTo methods hand over format, loop and frame counts. On saving,
// BuildChunkTree makes the chunks from the object and each WriteBody puts one out;
// WriteHeaderCounts can later rewrite the counts in place. A loop is split over two chunks: "INST"
// names marker ids and "MARK" holds their positions. The samples themselves are passed over here,
// not read or written.
constexpr double kMaxSampleRate = 1000000.0;

[[noreturn]] void CorruptAiff(const TChunkedAudioFile& f) { throw TMessageError(kMessageCorruptFile, f.DisplayName()); }

// The file object reads signed values; the cast keeps the bits, so counts and positions from 2^31
// up survive.
uint32_t ReadU32(TFile& file) {
  int32_t v = 0;
  file.ReadInt32(v);
  return static_cast<uint32_t>(v);
}

// Rounds to the nearest integer by way of 64 bits, because the upper half of the unsigned range
// does not fit a signed 32-bit value.
uint32_t FloatToUnsigned(double x) { return static_cast<uint32_t>(static_cast<int64_t>(std::floor(x + 0.5))); }

}  // namespace

// The first two bytes hold the sign and an exponent biased by 16383, the other eight a mantissa
// whose top bit is worth 1. For 44100 the exponent is 0x400E, so 16398 - 16383 = 15, and hi is
// 0xAC440000, which is 44100 * 2^16; scaled by 2^-31 and then 2^15 it gives 44100 again.
double ExtendedToDouble(const uint8_t (&b)[10]) {
  bool zero = true;
  for (uint8_t v : b) zero = zero && v == 0;
  if (zero) return 0.0;
  const int exponent = ((b[0] & 0x7F) << 8) | b[1];
  const uint32_t hi = uint32_t(b[2]) << 24 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 8 | b[5];
  const uint32_t lo = uint32_t(b[6]) << 24 | uint32_t(b[7]) << 16 | uint32_t(b[8]) << 8 | b[9];
  const double value = std::ldexp(hi * std::ldexp(1.0, -31) + lo * std::ldexp(1.0, -63), exponent - 16383);
  return (b[0] & 0x80) ? -value : value;
}

void DoubleToExtended(double x, uint8_t (&b)[10]) {
  std::memset(b, 0, 10);
  // Zero has no logarithm to take an exponent from; its form is ten zero bytes.
  if (x == 0.0) return;
  const int sign = x < 0 ? 0x8000 : 0;
  x = std::fabs(x);
  const int e = static_cast<int>(std::floor(std::log2(x)));
  // Scaling by 63 - e puts the leading one in bit 63, as the format stores it explicitly. For
  // 44100, e is 15 and the mantissa 44100 * 2^48, which splits into hi 0xAC440000 and lo 0.
  const double mantissa = std::ldexp(x, 63 - e);
  const double hiPart = std::floor(std::ldexp(mantissa, -32));
  const uint32_t hi = FloatToUnsigned(hiPart);
  const uint32_t lo = FloatToUnsigned(mantissa - std::ldexp(hiPart, 32));
  const int exponent = sign | (16383 + e);
  b[0] = static_cast<uint8_t>(exponent >> 8);
  b[1] = static_cast<uint8_t>(exponent);
  for (int i = 0; i < 4; ++i) {
    b[2 + i] = static_cast<uint8_t>(hi >> (24 - 8 * i));
    b[6 + i] = static_cast<uint8_t>(lo >> (24 - 8 * i));
  }
}

// ---- "FORM" ----

void TAIFFFormChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  auto* marks = dynamic_cast<TAIFFMarkerChunk*>(FindChild("MARK"));
  auto* inst = dynamic_cast<TAIFFInstrumentChunk*>(FindChild("INST"));
  // A loop needs both chunks: without "INST" no marker is named as its start or end, and without
  // "MARK" the named ids have no position.
  if (marks == nullptr || inst == nullptr) {
    audioFile.SetLoopOn(0);
    return;
  }
  audioFile.SetLoopStart(static_cast<int>(marks->FindMarkerPosition(inst->mSustain[1])));
  audioFile.SetLoopEnd(static_cast<int>(marks->FindMarkerPosition(inst->mSustain[2])));
}

void TAIFFFile::CheckRoot(TFileChunk* root) {
  auto* form = dynamic_cast<TAIFFFormChunk*>(root);
  if (form == nullptr) CorruptAiff(*this);
  // The sound data is read in the format "COMM" gives (applied first, wherever it stands):
  // without it the samples would be taken in a format the file never stated.
  if (form->FindChild("COMM") == nullptr) CorruptAiff(*this);
  // The AIFC form is accepted only when its compression is "NONE", which means plain samples.
  if (std::memcmp(form->mFormType, "AIFC", 4) == 0) {
    auto* common = dynamic_cast<TAIFFCommonChunk*>(root->FindChild("COMM"));
    if (common != nullptr && std::memcmp(common->mCompression, "NONE", 4) != 0) CorruptAiff(*this);
  }
}

// ---- "COMM" ----

TAIFFCommonChunk::TAIFFCommonChunk(const TChunkedAudioFile& f) {
  // 2 bytes of channels, 4 of frames, 2 of bits and 10 of rate.
  mSize = 18;
  mChannels = static_cast<int16_t>(f.GetNumChannels());
  mFrames = static_cast<uint32_t>(f.GetFrameCount());
  mBitsPerSample = static_cast<int16_t>(f.GetBitsPerSample());
  DoubleToExtended(f.GetSampleRate(), mRate);
}

TFile& TAIFFCommonChunk::ReadBody(TFile& file) {
  file.ReadInt16(mChannels);
  mFrames = ReadU32(file);
  file.ReadInt16(mBitsPerSample);
  file.ReadRaw(mRate, 10);
  // The compressed form names its compression after the standard fields.
  const auto* form = dynamic_cast<const TAIFFFormChunk*>(mpParent);
  // Depends on the parent's form type having been read before this child.
  if (form != nullptr && std::memcmp(form->mFormType, "AIFC", 4) == 0) {
    if (BodyLeft(file) < 4) Corrupt(file);
    file.ReadRaw(mCompression, 4);
  }
  return file;
}

TFile& TAIFFCommonChunk::WriteBody(TFile& file) {
  file.WriteInt16(mChannels).WriteInt32(static_cast<int32_t>(mFrames)).WriteInt16(mBitsPerSample);
  file.WriteRaw(mRate, 10);
  return file;
}

void TAIFFCommonChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  const double rate = ExtendedToDouble(mRate);
  if (mChannels <= 0 || mBitsPerSample <= 0) CorruptAiff(audioFile);
  // The range check also keeps the cast below defined: an exponent of all ones can decode to
  // infinity. A fractional rate is cut, so 22050.5 becomes 22050.
  if (!std::isfinite(rate) || rate < 1.0 || rate > kMaxSampleRate) CorruptAiff(audioFile);
  audioFile.SetFormat(0, 1, mBitsPerSample, mChannels, static_cast<int>(rate), 1, 0);
}

// ---- "MARK" ----

TAIFFMarkerChunk::TAIFFMarkerChunk(int32_t loopStart, int32_t loopEnd) {
  // Ids 1 and 2 are the ones the instrument chunk's constructor writes as its loop start and end.
  mMarkers.push_back({1, static_cast<uint32_t>(loopStart), {}});
  mMarkers.push_back({2, static_cast<uint32_t>(loopEnd), {}});
  UpdateSize();
}

// Counts 2 bytes for the marker count, then per marker 6 for id and position, 1 for the name's
// length, the name, and a pad byte when length byte and name together are odd. Two unnamed markers
// give 2 + 2 * 8 = 18.
void TAIFFMarkerChunk::UpdateSize() {
  int32_t size = 2;
  for (const Marker& m : mMarkers) {
    const int n = static_cast<int>(m.name.size());
    size += 6 + 1 + n + (n % 2 == 0 ? 1 : 0);
  }
  mSize = size;
}

// The 64-bit answer keeps -1 for "not found" apart from every unsigned 32-bit position. With
// duplicate ids the first marker wins.
int64_t TAIFFMarkerChunk::FindMarkerPosition(int id) const {
  for (const Marker& m : mMarkers)
    if (m.id == id) return m.position;
  return -1;
}

TFile& TAIFFMarkerChunk::ReadBody(TFile& file) {
  int16_t count = 0;
  file.ReadInt16(count);
  int64_t consumed = 2;
  // Markers that do not fit the chunk are dropped; the count never allocates beyond it.
  for (int i = 0; i < static_cast<uint16_t>(count); ++i) {
    // The 7 bytes are id, position and name length, the least a marker takes before its text.
    if (consumed + 7 > mSize) break;
    Marker m;
    int16_t id = 0;
    file.ReadInt16(id);
    m.id = static_cast<uint16_t>(id);
    m.position = ReadU32(file);
    uint8_t n = 0;
    file.ReadRaw(&n, 1);
    // The pad byte is read with the name and cut off afterwards: a name of 4 reads 5 bytes, a name
    // of 5 reads 5.
    const int text = n + (n % 2 == 0 ? 1 : 0);
    if (consumed + 7 + text > mSize) break;
    std::string name(static_cast<size_t>(text), '\0');
    file.ReadRaw(name.data(), static_cast<unsigned>(text));
    name.resize(n);
    m.name = name;
    consumed += 7 + text;
    mMarkers.push_back(std::move(m));
  }
  return file;
}

TFile& TAIFFMarkerChunk::WriteBody(TFile& file) {
  file.WriteInt16(static_cast<int16_t>(mMarkers.size()));
  for (const Marker& m : mMarkers) {
    file.WriteInt16(static_cast<int16_t>(m.id)).WriteInt32(static_cast<int32_t>(m.position));
    const uint8_t n = static_cast<uint8_t>(m.name.size());
    file.WriteRaw(&n, 1);
    if (n > 0) file.WriteRaw(m.name.data(), n);
    // Must follow the same padding rule as UpdateSize, or the written body would not match the
    // chunk's size.
    if (n % 2 == 0) file.WriteInt8(0);
  }
  return file;
}

// ---- "INST" ----

TAIFFInstrumentChunk::TAIFFInstrumentChunk(const TChunkedAudioFile& f) {
  // 6 note bytes, 2 of gain, and 6 each for the sustain and release loops.
  mSize = 20;
  mNotes[0] = static_cast<int8_t>(f.GetRootKey());
  mNotes[3] = 127;
  mNotes[5] = 127;
  // The play mode is 0 for no loop, 1 for forward and 2 for alternating; ApplyTo reads it back the
  // same way.
  mSustain[0] = static_cast<int16_t>(!f.GetLoopOn() ? 0 : f.GetLoopAlternating() ? 2 : 1);
  mSustain[1] = 1;
  mSustain[2] = 2;
  mRelease[0] = 1;
  mRelease[1] = 1;
  mRelease[2] = 2;
}

TFile& TAIFFInstrumentChunk::ReadBody(TFile& file) {
  for (int8_t& v : mNotes) file.ReadInt8(v);
  file.ReadInt16(mGain);
  for (int16_t& v : mSustain) file.ReadInt16(v);
  for (int16_t& v : mRelease) file.ReadInt16(v);
  return file;
}

TFile& TAIFFInstrumentChunk::WriteBody(TFile& file) {
  for (int8_t v : mNotes) file.WriteInt8(v);
  file.WriteInt16(mGain);
  for (int16_t v : mSustain) file.WriteInt16(v);
  for (int16_t v : mRelease) file.WriteInt16(v);
  return file;
}

void TAIFFInstrumentChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  audioFile.SetLoopOn(mSustain[0] != 0);
  audioFile.SetLoopAlternating(mSustain[0] == 2);
  audioFile.SetRootKey(mNotes[0]);
}

// ---- "SSND" ----

TFile& TAIFFDataChunk::ReadBody(TFile& file) {
  mOffset = ReadU32(file);
  mBlockSize = ReadU32(file);
  // The size is tested first, since subtracting 8 from a smaller one would wrap around in unsigned
  // arithmetic and let any offset pass.
  if (mSize < 8 || mOffset > static_cast<uint64_t>(mSize) - 8) Corrupt(file);
  // Skips the samples. The two fields just read are 8 bytes, so tell() - 8 is the body's start:
  // with a body at 54 and a size of 4008, the file moves from 62 to 4062.
  file.seek(static_cast<int>(file.tell() - 8 + mSize), 0);
  return file;
}

TFile& TAIFFDataChunk::WriteBody(TFile& file) {
  file.WriteInt32(static_cast<int32_t>(mOffset)).WriteInt32(static_cast<int32_t>(mBlockSize));
  // Leaves room for the samples, so that a chunk after this one lands behind them.
  file.seek(static_cast<int>(file.tell() - 8 + mSize), 0);
  return file;
}

void TAIFFDataChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  // Needs the format of "COMM" to be applied already, as the frame size comes from the audio file.
  const int64_t frameBytes = static_cast<int64_t>(audioFile.GetNumChannels()) * audioFile.GetBytesPerSample();
  if (frameBytes <= 0) CorruptAiff(audioFile);
  const int64_t bytes = mDeclaredSize - 8 - mOffset;
  // Only whole frames count: 4002 bytes of 4-byte frames make 1000, and the last 2 bytes are left
  // out.
  audioFile.SetFrameCount(bytes > 0 ? static_cast<int>(bytes / frameBytes) : 0);
  // The header promises the frames of "COMM" and of the sound chunk's size, whichever is more.
  const int64_t sized = (mSizeField - 8 - static_cast<int64_t>(mOffset)) / frameBytes;
  const auto* common = GetParent() != nullptr ? dynamic_cast<const TAIFFCommonChunk*>(GetParent()->FindChild("COMM")) : nullptr;
  const int64_t promised = std::max<int64_t>(sized, common != nullptr ? common->mFrames : 0);
  // "COMM" counts frames in unsigned 32 bits, so the larger promise is capped before it becomes an
  // int.
  audioFile.SetHeaderFrameCount(static_cast<int>(std::min<int64_t>(promised, INT32_MAX)));
  // A loop end still at zero is taken as unset and moved to the end of the sound.
  if (audioFile.GetLoopEnd() == 0) audioFile.SetLoopEnd(audioFile.GetFrameCount());
}

// ---- the AIFF file ----

TAIFFFile::TAIFFFile() = default;
// The interface of the file shares its vtable pointer with the buffer interface; the
// sanitizer's vptr check misreads that shared pointer while the bases are destroyed.
__attribute__((no_sanitize("vptr"))) TAIFFFile::~TAIFFFile() = default;

void TAIFFFile::BuildChunkTree() {
  DeleteChunkTree();
  auto* root = new TAIFFFormChunk();
  SetChunkTree(root);
  root->AddChild(new TAIFFCommonChunk(*this));
  root->AddChild(new TAIFFMarkerChunk(mLoopStart, mLoopEnd));
  root->AddChild(new TAIFFInstrumentChunk(*this));
  // The extra 8 bytes are the offset and block size fields before the samples: 1000 frames of
  // 16-bit stereo give 4008.
  root->AddChild(new TAIFFDataChunk(mFrameCount * GetNumChannels() * GetBytesPerSample() + 8));
  if (mpAnalysis != nullptr) root->AddChild(new TAnalysisChunk(mpAnalysis));
}

int64_t TAIFFFile::GetDataOffset() {
  auto* data = mpChunkTree ? dynamic_cast<TAIFFDataChunk*>(mpChunkTree->FindChild("SSND")) : nullptr;
  if (data == nullptr) ThrowError("Corrupt - no SSND Chunk found.");
  // The samples start after the two 4-byte fields and the offset that the first of them states.
  return data->GetBodyOffset() + 8 + data->GetOffset();
}

void TAIFFFile::WriteHeaderCounts(int frames) {
  auto* common = mpChunkTree ? dynamic_cast<TAIFFCommonChunk*>(mpChunkTree->FindChild("COMM")) : nullptr;
  auto* data = mpChunkTree ? dynamic_cast<TAIFFDataChunk*>(mpChunkTree->FindChild("SSND")) : nullptr;
  if (common == nullptr || data == nullptr) ThrowError("Corrupt - no SSND Chunk found.");
  common->mChannels = static_cast<int16_t>(GetNumChannels());
  common->mFrames = static_cast<uint32_t>(frames);
  common->mBitsPerSample = static_cast<int16_t>(GetBitsPerSample());
  DoubleToExtended(GetSampleRate(), common->mRate);
  SeekToChunk(common);
  mFile.WriteInt16(common->mChannels).WriteInt32(static_cast<int32_t>(common->mFrames));
  data->SetSize(frames * GetNumChannels() * GetBytesPerSample() + 8);
  SeekToChunk(data);
  // SeekToChunk leaves the file at the chunk's body, and the size field is the 4 bytes just before
  // it.
  mFile.seek(mFile.tell() - 4, 0);
  mFile.WriteInt32(data->GetSize());
  // The root's size field follows its 4-byte "FORM" tag. It is written after the sound chunk has
  // its new size, which the total has to include.
  mFile.seek(4, 0);
  mFile.WriteInt32(static_cast<int32_t>(mpChunkTree->GetTotalSize()));
}
