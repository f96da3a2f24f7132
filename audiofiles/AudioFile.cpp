// Audio-file objects: opening by type, the header of a chunked file, and whole-file loading and
// saving through the transfer block.
#include "audiofiles/AudioFile.h"

#include <algorithm>
#include <new>
#include <vector>

#include "audiofiles/AudioAnalysis.h"
#include "audiofiles/FileChunk.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "io/RefusedFile.h"

namespace {

// Swaps the first "$1" in the text for arg; a text without the marker comes back unchanged, and a
// second marker would stay as it is.
std::string Replaced(std::string text, const std::string& arg) {
  const size_t at = text.find("$1");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

}  // namespace

// ---- TAudioFile ----

TAudioFile::TAudioFile() : mpFileName(new TFileName()) {
  // The defaults describe 16-bit interleaved integer stereo. ReadBlock and WriteBlock throw when
  // mInterleaved is 0.
  mNumChannels = 2;
  mBitsPerSample = 16;
  mIsFloat = 0;
  mInterleaved = 1;
}

TAudioFile::~TAudioFile() { ReleaseStreams(); }

double TAudioFile::GetDurationMs() const {
  // The 1000.0 makes the arithmetic floating point: 66150 frames at 44100 Hz give 1500 ms. A
  // sample rate of 0 gives 0 instead of a division by zero.
  return mSampleRate == 0 ? 0.0 : mFrameCount * 1000.0 / mSampleRate;
}

// Path and type are copied into the file's own name object, so the caller's object is not kept. A
// null name leaves the current one as it is.
void TAudioFile::SetFileName(IFileName* name) {
  if (name == nullptr) return;
  mpFileName->SetPath(name->GetPath());
  mpFileName->SetType(name->GetType());
}

// Messages need a name even when mpFileName has none, so the name of the open mFile stands in for
// it.
TStr TAudioFile::DisplayName() const {
  const TStr name = mpFileName->GetName(true);
  if (!name.IsEmpty()) return name;
  const VM::QB::FileName& open = mFile.GetFileName();
  return TStr::FromStd(open.name() + open.extension());
}

// Moves ownership to the caller. mpAnalysis is not cleared here, so GetAnalysis still answers the
// same object and the caller must keep it alive for as long as it is used through the file.
IAudioAnalysis* TAudioFile::TakeAnalysis() {
  IBase* owned = mpOwnedAnalysis.Detach();
  return owned ? dynamic_cast<IAudioAnalysis*>(owned) : nullptr;
}

int TAudioFile::GetPosition() {
  const int64_t frameSize = static_cast<int64_t>(GetBytesPerSample()) * mNumChannels;
  if (frameSize <= 0) return 0;
  // The division drops a partial frame: 403 bytes past the data offset in 16-bit stereo (4 bytes a
  // frame) is frame 100.
  return static_cast<int>((mFile.tell() - GetDataOffset()) / frameSize);
}

void TAudioFile::SeekTo(int frame, int channel) {
  // The inner min can give -1 for an empty file; the outer max turns that into frame 0.
  frame = std::max(0, std::min(frame, mFrameCount - 1));
  channel = std::max(0, std::min(channel, mNumChannels - 1));
  const int64_t bps = GetBytesPerSample();
  // In 24-bit stereo, frame 10 of channel 1 lies 3 + 3 * 2 * 10 = 63 bytes past the data offset.
  const int64_t position = GetDataOffset() + bps * channel + bps * mNumChannels * frame;
  mFile.seek(static_cast<int>(position), 0);
}

int TAudioFile::ReadBlock(int startFrame) {
  if (!mInterleaved) throw TMessageError(kMessageUnsupportedFormat, DisplayName());
  if (startFrame == -1) {
    startFrame = GetPosition();
  } else {
    SeekTo(startFrame, 0);
  }
  // startFrame is used here as given, while SeekTo clamped its own copy. Asking for the frame just
  // past the end therefore gives n = 0 and an empty read, not the last frame again; Load relies on
  // this to stop.
  int n = std::min(GetNumFrames(), mFrameCount - startFrame);
  if (n <= 0 || mpData[0] == nullptr) return 0;
  const int count = n * mNumChannels;
  void* p = GetSamplePtr(0, 0);
  int got = 0;
  switch (GetBytesPerSample()) {
    case 1:
      got = static_cast<int>(mFile.ReadRaw(p, static_cast<unsigned>(count)));
      // WAV keeps 8-bit samples unsigned.
      if (mFile.GetByteOrder() == 0)
        for (int i = 0; i < got; ++i) static_cast<uint8_t*>(p)[i] ^= 0x80;
      break;
    case 2:
      got = mFile.ReadInt16Array(static_cast<int16_t*>(p), count);
      break;
    case 3:
      got = mFile.ReadInt24Array(p, count);
      break;
    case 4:
      got = mFile.ReadInt32Array(static_cast<int32_t*>(p), count);
      break;
    default:
      break;
  }
  // got counts samples, so an incomplete last frame is dropped: 7 samples in stereo are 3 frames.
  return got / mNumChannels;
}

int TAudioFile::Load(IAudioBuf* destination) {
  if (GetBytesPerSample() > 4) ThrowError("Audio-File has more than 32 Bits.");
  if (destination == nullptr) return 0;
  SetTitle("Loading sound " + DisplayName().ToStd());
  StartProgress();
  int loaded = 0;
  int n = ReadBlock(0);
  const int bits = GetBytesPerSample() * 8;
  const int dChannels = destination->GetNumChannels(), dBits = destination->GetBytesPerSample() * 8;
  const bool dInterleaved = destination->IsInterleaved() != 0, dFloat = destination->IsFloat() != 0;
  mConverter.select(mNumChannels, true, mIsFloat != 0, bits, dChannels, dInterleaved, dFloat, dBits);
  // A pair without a kernel of its own goes through interleaved floats: the file's samples as
  // one mono run first, then the float frames to the destination.
  SampleConverter toFloat, fromFloat;
  EPtr<IAudioBuf> scratch;
  // A converter whose kernel equals GetSampleKernel(0) has found no direct conversion for the
  // pair. With nothing read (n is 0) no detour is needed, so nothing is checked or allocated.
  if (n > 0 && mConverter.getKernel() == GetSampleKernel(0)) {
    toFloat.select(1, false, mIsFloat != 0, bits, 1, false, true, 32);
    fromFloat.select(mNumChannels, true, true, 32, dChannels, dInterleaved, dFloat, dBits);
    if (toFloat.getKernel() == GetSampleKernel(0) || fromFloat.getKernel() == GetSampleKernel(0)) {
      EndProgress();
      throw TMessageError(kMessageUnsupportedFormat, DisplayName());
    }
    scratch.Reset(CreateAudioBuf(1, 1, 32, mNumChannels, mSampleRate, GetNumFrames(), 0));
  }
  // Never beyond the destination's frames, whatever the file says.
  const int room = destination->GetNumFrames();
  while (n > 0) {
    // n is clipped before the conversion, so the last block cannot run past the destination. Once
    // loaded reaches room, n becomes 0 and the loop ends.
    n = std::min(n, room - loaded);
    if (n <= 0) break;
    // The product is taken in 64 bits, because loaded * 100 leaves the int range from about 21.5
    // million frames on.
    if (mFrameCount > 0) SetProgress(static_cast<float>(static_cast<int64_t>(loaded) * 100 / mFrameCount));
    const void* const* from = GetChannelData();
    const int at = destination->GetMargin() + loaded;
    if (scratch) {
      // The interleaved samples are treated as one mono run, so the count is frames times
      // channels; scratch has that many floats because it was created with the file's channel
      // count.
      toFloat.convert(from, 0, scratch->GetChannelData(), 0, n * mNumChannels);
      fromFloat.convert(scratch->GetChannelData(), 0, destination->GetChannelData(), at, n);
    } else {
      mConverter.convert(from, 0, destination->GetChannelData(), at, n);
    }
    loaded += n;
    // Reading by explicit frame keeps file and destination in step, and a file that ends early
    // gives 0 here and stops the loop.
    n = ReadBlock(loaded);
  }
  EndProgress();
  // A file cut short loads what it holds, and the user learns that the rest is missing.
  if (mFrameCount < GetHeaderFrameCount()) ReportShortFile(DisplayName().ToStd(), loaded, GetHeaderFrameCount());
  return loaded;
}

void TAudioFile::WriteBlock(int startFrame, int frames) {
  if (!mInterleaved) throw TMessageError(kMessageUnsupportedFormat, DisplayName());
  if (startFrame != -1) {
    // The exact frame, also at or past the frame count the header was given, so a longer save
    // never overwrites its own last frame.
    const int64_t bps = GetBytesPerSample();
    mFile.seek(static_cast<int>(GetDataOffset() + bps * mNumChannels * std::max(0, startFrame)), 0);
  }
  if (frames == -1) frames = GetNumFrames();
  frames = std::min(frames, GetNumFrames());
  if (frames <= 0 || mpData[0] == nullptr) return;
  const int count = frames * mNumChannels;
  if (GetBytesPerSample() == 1) {
    const auto* samples = static_cast<const uint8_t*>(GetSamplePtr(0, 0));
    if (mFile.GetByteOrder() == 0) {
      // WAV keeps 8-bit samples unsigned: the reader's conversion undone.
      std::vector<uint8_t> bytes(samples, samples + count);
      // The flip is done on a copy, so the transfer block keeps its signed samples after the
      // write.
      for (uint8_t& b : bytes) b ^= 0x80;
      mFile.WriteRaw(bytes.data(), static_cast<unsigned>(count));
    } else {
      mFile.WriteRaw(samples, static_cast<unsigned>(count));
    }
  } else if (GetBytesPerSample() == 2) {
    mFile.WriteInt16Array(static_cast<const int16_t*>(GetSamplePtr(0, 0)), count);
  } else if (GetBytesPerSample() == 3) {
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(GetSamplePtr(0, 0)),
                               static_cast<const uint8_t*>(GetSamplePtr(0, 0)) + 3 * static_cast<size_t>(count));
    // The bytes are reordered in a copy for the same reason: the transfer block must stay in
    // memory order.
    SwapArray24(bytes.data(), count, mFile.GetByteOrder());
    mFile.WriteRaw(bytes.data(), static_cast<unsigned>(bytes.size()));
  } else if (GetBytesPerSample() == 4) {
    mFile.WriteInt32Array(static_cast<const int32_t*>(GetSamplePtr(0, 0)), count);
  }
  // The position after the write tells how far the data reaches: 512 frames written at frame 1024
  // end at 1536. Rewriting earlier frames leaves the count alone, since it can grow here but not
  // shrink.
  const int position = GetPosition();
  if (position > mFrameCount) mFrameCount = position;
}

void TAudioFile::Save(IAudioBuf* source, int frames) {
  if (source == nullptr) return;
  if (frames == -1 || frames > source->GetNumFrames()) frames = source->GetNumFrames();
  const int capacity = GetNumFrames();
  SetTitle("Saving Audio to File " + DisplayName().ToStd());
  StartProgress();
  // The file's own format: float samples are written as the exact inverse of what reading
  // makes of the file's integers, so a file read and saved again keeps its samples.
  const int sChannels = source->GetNumChannels(), sBits = source->GetBytesPerSample() * 8;
  const bool sInterleaved = source->IsInterleaved() != 0, sFloat = source->IsFloat() != 0;
  const int bits = GetBytesPerSample() * 8;
  mConverter.selectForFile(sChannels, sInterleaved, sFloat, sBits, mNumChannels, true, mIsFloat != 0, bits);
  // A pair without a kernel of its own goes through interleaved floats, where integers are
  // exact (16-bit memory into a 24-bit file, for one).
  SampleConverter toFloat, fromFloat;
  // The detour is for integer sources; a float source without a direct kernel is refused below.
  const bool viaFloat = mConverter.getKernel() == GetSampleKernel(0) && !sFloat;
  if (viaFloat) {
    // This first step keeps the source's channel count; the second one changes channels and bit
    // depth together.
    toFloat.select(sChannels, sInterleaved, false, sBits, sChannels, true, true, 32);
    fromFloat.selectForFile(sChannels, true, true, 32, mNumChannels, true, mIsFloat != 0, bits);
  }
  const bool noKernel = viaFloat ? toFloat.getKernel() == GetSampleKernel(0) || fromFloat.getKernel() == GetSampleKernel(0)
                                 : mConverter.getKernel() == GetSampleKernel(0);
  // Checked before any sample is written. Saving 0 frames needs no conversion, so a missing kernel
  // does not matter then.
  if (mBitsPerSample < 1 || mBitsPerSample > 32 || (frames > 0 && noKernel)) {
    EndProgress();
    mFile.discard();  // nothing of the file is kept
    throw TMessageError(kMessageUnsupportedFormat, TStr::FromStd(mpFileName->GetPath().ToStd()));
  }
  try {
    if (capacity <= 0) throw std::bad_alloc();
    EPtr<IAudioBuf> scratch;
    if (viaFloat) scratch.Reset(CreateAudioBuf(1, 1, 32, sChannels, mSampleRate, capacity, 0));
    if (viaFloat && !scratch) throw std::bad_alloc();
    // 10000 frames with a capacity of 4096 make 2 full blocks and a rest of 1808, written in the
    // extra pass i == blocks. An exact multiple leaves rest 0, and that pass breaks out at once.
    const int blocks = frames / capacity, rest = frames % capacity;
    int written = 0;
    for (int i = 0; i <= blocks; ++i) {
      const int n = i < blocks ? capacity : rest;
      if (n <= 0) break;
      if (blocks > 0) SetProgress(static_cast<float>(i * 100 / blocks));
      void* const* to = GetChannelData();
      if (scratch) {
        toFloat.convert(source->GetChannelData(), source->GetMargin() + written, scratch->GetChannelData(), 0, n);
        fromFloat.convert(scratch->GetChannelData(), 0, to, 0, n);
      } else {
        mConverter.convert(source->GetChannelData(), source->GetMargin() + written, to, 0, n);
      }
      WriteBlock(written, n);
      // A failed write is looked up after each block and thrown, so it takes the same path as
      // failed memory: progress ended, file discarded, one message.
      if (mFile.failed()) throw std::bad_alloc();
      written += n;
    }
  } catch (...) {
    EndProgress();
    mFile.discard();  // the old file stays as it was
    throw TMessageError(kMessageNoSpace, DisplayName());
  }
  EndProgress();
}

void TAudioFile::Close() {
  if (mFile.isOpen()) mFile.Close();
}

// ---- TChunkedAudioFile ----

TChunkedAudioFile::TChunkedAudioFile() = default;

TChunkedAudioFile::~TChunkedAudioFile() { DeleteChunkTree(); }

// Takes ownership of root. The old tree is deleted first, so root must not be the current tree or
// a part of it.
void TChunkedAudioFile::SetChunkTree(TFileChunk* root) {
  DeleteChunkTree();
  mpChunkTree = root;
}

void TChunkedAudioFile::DeleteChunkTree() {
  delete mpChunkTree;
  mpChunkTree = nullptr;
}

// Takes ownership without setting mpAnalysis; GetAnalysis does not answer it until AttachAnalysis
// is called.
void TChunkedAudioFile::AdoptAnalysis(IAudioAnalysis* analysis) { mpOwnedAnalysis.Reset(analysis); }

void TChunkedAudioFile::AttachAnalysis(IAudioAnalysis* analysis) {
  // The first analysis wins; later calls change nothing, and neither does null.
  if (mpAnalysis != nullptr || analysis == nullptr) return;
  mpAnalysis = analysis;
  // Without a tree just the pointer is kept.
  if (mpChunkTree != nullptr) mpChunkTree->AddChild(new TAnalysisChunk(analysis));
}

void TChunkedAudioFile::SeekToChunk(TFileChunk* chunk) { mFile.seek(static_cast<int>(chunk->GetBodyOffset()), 0); }

void TChunkedAudioFile::ReadHeader(int blockFrames) {
  mFile.seek(0, 0);
  DeleteChunkTree();
  // Reading starts in little-endian order, whatever an earlier header left set; mHeaderFrames is
  // reset so that an old promise cannot make this file look cut short.
  mFile.SetByteOrder(0);
  mHeaderFrames = 0;
  SetChunkTree(TFileChunk::ReadChunk(mFile));
  CheckRoot(mpChunkTree);
  // The root is checked before its chunks may change this object. The limits below test the
  // properties, so they have to follow this step.
  mpChunkTree->ApplyTree(*this);
  if (GetNumChannels() > 2) ThrowError("More than 2 channels are not supported.");
  if (mFrameCount < 1 || GetNumChannels() == 0) ThrowError("The Audio-File doesn't contain any data.");
  if (GetBitsPerSample() > 32) ThrowError("The Audio-File has more than 32 Bit resolution.");
  // An analysis read from the file is kept only when it fits the file's frames.
  auto* read = dynamic_cast<TAudioAnalysis*>(mpAnalysis);
  if (read != nullptr && !read->FitsSource(mFrameCount)) {
    // Counting down keeps the indexes still to be visited valid when a child is removed.
    for (size_t i = mpChunkTree->Children().size(); i-- > 0;) {
      auto* chunk = dynamic_cast<TAnalysisChunk*>(mpChunkTree->Children()[i].get());
      if (chunk != nullptr && chunk->mpAnalysis == mpAnalysis) {
        mpChunkTree->RemoveChild(chunk);
        delete chunk;
      }
    }
    // The chunks holding the pointer go first, then the analysis itself. It is released here just
    // when this file owns it; an attached one belongs to someone else.
    if (mpOwnedAnalysis.Get() == static_cast<IBase*>(read)) mpOwnedAnalysis.Reset();
    mpAnalysis = nullptr;
  }
  // Comes last, as the transfer block depends on the format the header has just set.
  Allocate(blockFrames);
}

void TChunkedAudioFile::WriteHeader() {
  // A fresh tree from the properties: chunks of another program are never written back.
  BuildChunkTree();
  // The byte order must match the new tree before WriteTree puts out its first number.
  mFile.SetByteOrder(mpChunkTree->IsBigEndian() ? 1 : 0);
  mFile.seek(0, 0);
  mpChunkTree->WriteTree(mFile);
}

// Creates the object for the type without opening or reading the file. The caller owns the result
// and must check it, since the nothrow new answers null when memory runs out. A null name counts
// as kFileNone and ends in the error.
TAudioFile* OpenAudioFileByType(IFileName* name) {
  const int type = name != nullptr ? name->GetType() : kFileNone;
  if (type == kFileWav) return new (std::nothrow) TWAVFile();
  if (type == kFileAiff) return new (std::nothrow) TAIFFFile();
  ThrowError(Replaced("$1 is no WAV, AIFF or SD2 file!", name != nullptr ? name->GetName(true).ToStd() : ""));
}
