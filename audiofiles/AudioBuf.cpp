// Sample buffers over the one sample heap.
#include "audiofiles/AudioBuf.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/MessageError.h"
#include "base/THeap.h"
#include "io/TInOut.h"

namespace {

// Keeps audio frames in memory and converts between floats and the stored sample format. SetFormat
// and ReadFromStream record a format and go through InitData, which sets the scale, allocates and
// zeroes; GetSample, SetSample and the stream methods then find the samples through GetSamplePtr.
// The blocks come from one static heap shared by the buffers, so a block is valid only while some
// buffer is alive. Code that replaces or frees memory has to keep mNumFrames in step with what is
// really held.
THeap* sSampleHeap = nullptr;  // created by the first buffer, deleted with the last
int sSampleBufCount = 0;

constexpr unsigned kMessageCorrupt = 20090;      // "The file $1 seems to be corrupt !"
constexpr unsigned kMessageUnsupported = 20088;  // "The format of $1 is currently not supported."

// Shifting the 24 bits to the top of the word and back copies the sign bit down: the bytes FF FF
// FF become 0xFFFFFF00, that is -256, and then -1.
int32_t Load24(const uint8_t* p) {
  const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return static_cast<int32_t>(u << 8) >> 8;
}

}  // namespace

void* TAudioBuf::AllocSamples(std::size_t bytes) { return sSampleHeap->Alloc(bytes == 0 ? 1 : bytes); }
void TAudioBuf::FreeSamples(void* block) {
  if (block != nullptr) sSampleHeap->Free(block);
}

int TAudioBuf::LiveCount() { return sSampleBufCount; }

TAudioBuf::TAudioBuf() {
  if (sSampleBufCount++ == 0) sSampleHeap = new THeap(THeap::kNoMaximum);
}

// The delegated constructor runs first, so the heap exists before SetFormat allocates; should that
// throw, the object already counts as built and its destructor gives the count back.
TAudioBuf::TAudioBuf(int isFloat, int interleaved, int bitsPerSample, int numChannels, int sampleRate,
                     int numFrames, int margin)
    : TAudioBuf() {
  SetFormat(isFloat, interleaved, bitsPerSample, numChannels > 2 ? 2 : numChannels, sampleRate, numFrames, margin);
}

TAudioBuf::~TAudioBuf() {
  // The blocks lie in the heap, so they go back before the last buffer deletes it.
  FreeData();
  if (--sSampleBufCount == 0) {
    delete sSampleHeap;
    sSampleHeap = nullptr;
  }
}

void TAudioBuf::SetFormat(int isFloat, int interleaved, int bitsPerSample, int numChannels, int sampleRate,
                          int numFrames, int margin) {
  // Must come first: FreeData reads mInterleaved of the old format to tell whether the two
  // pointers share a block.
  FreeData();
  mIsFloat = isFloat;
  mInterleaved = interleaved;
  mBitsPerSample = bitsPerSample;
  mNumChannels = numChannels;
  mSampleRate = sampleRate;
  mNumFrames = 0;
  mMargin = margin;
  mNumFrames = numFrames;
  InitData();
}

float TAudioBuf::GetLengthMs() const {
  return mSampleRate == 0 ? 0.0f : static_cast<float>(mNumFrames) * 1000.0f / static_cast<float>(mSampleRate);
}

void TAudioBuf::InitData() {
  // Full scale follows the stored bytes, not the bit depth: 12 bits take 2 bytes and scale by 1 /
  // 32767, as 16 bits do.
  mScale = mIsFloat ? 1.0f : static_cast<float>(1.0 / (std::ldexp(1.0, 8 * GetBytesPerSample() - 1) - 1.0));
  const int n = mNumFrames;
  // Stays 0 if Allocate throws, so the buffer then claims no frames.
  mNumFrames = 0;
  if (n == 0) {
    mNumFrames = 0;
  } else {
    Allocate(n);
  }
  Clear();
}

// Gets the new memory before freeing the old, so a failed request leaves the buffer as it was.
// 16-bit interleaved stereo with 10 frames and a margin of 2 takes 2 * 2 * 14 = 56 bytes.
void TAudioBuf::Allocate(int n) {
  if (n == 0) return;
  if (n < 0) throw std::bad_alloc();
  const std::size_t bps = static_cast<std::size_t>(GetBytesPerSample());
  const std::size_t frames = static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(mMargin);
  const int channels = mNumChannels < 1 ? 1 : (mNumChannels > 2 ? 2 : mNumChannels);
  if (mInterleaved) {
    void* block = AllocSamples(bps * static_cast<std::size_t>(channels) * frames);
    FreeData();
    mpData[0] = block;
  } else {
    void* blocks[2] = {nullptr, nullptr};
    try {
      for (int c = 0; c < channels; ++c) blocks[c] = AllocSamples(bps * frames);
    } catch (...) {
      FreeSamples(blocks[0]);
      throw;
    }
    FreeData();
    mpData[0] = blocks[0];
    mpData[1] = blocks[1];
  }
  mNumFrames = n;
}

// Samples are not carried into new memory: interleaved data gets a whole new block in either
// direction, while separate arrays keep channel 0 and gain or lose channel 1. The count changes
// last, so a failed request leaves it alone.
void TAudioBuf::SetNumChannels(int k) {
  const int c = mNumChannels;
  if (k == c) return;
  const std::size_t bps = static_cast<std::size_t>(GetBytesPerSample());
  const std::size_t frames = static_cast<std::size_t>(GetAllocatedFrames());
  if (c == 1 && k == 2 && mpData[0] != nullptr) {
    if (mInterleaved) {
      void* block = AllocSamples(bps * 2 * frames);
      FreeSamples(mpData[0]);
      mpData[0] = block;
    } else {
      FreeSamples(mpData[1]);
      // Cleared first, so that a failed request does not leave a freed pointer for FreeData to
      // free again.
      mpData[1] = nullptr;
      mpData[1] = AllocSamples(bps * frames);
    }
  } else if (c == 2 && k == 1 && mpData[0] != nullptr) {
    if (mInterleaved) {
      void* block = AllocSamples(bps * frames);
      FreeSamples(mpData[0]);
      mpData[0] = block;
    } else {
      FreeSamples(mpData[1]);
      mpData[1] = nullptr;
    }
  }
  mNumChannels = k;
}

void TAudioBuf::FreeData() {
  FreeSamples(mpData[0]);
  if (!mInterleaved || mpData[1] != mpData[0]) FreeSamples(mpData[1]);
  mpData[0] = mpData[1] = nullptr;
}

void* TAudioBuf::GetSamplePtr(int frame, int channel) {
  return const_cast<void*>(static_cast<const TAudioBuf*>(this)->GetSamplePtr(frame, channel));
}

const void* TAudioBuf::GetSamplePtr(int frame, int channel) const {
  const std::ptrdiff_t bps = GetBytesPerSample();
  // Frame 0 lies mMargin frames into the block, which makes frames from -mMargin on addressable.
  // In 16-bit interleaved stereo with a margin of 1, frame 0 of channel 1 is at byte 2 * (1 + 1 *
  // 2) = 6.
  const std::ptrdiff_t f = static_cast<std::ptrdiff_t>(frame) + mMargin;
  if (mInterleaved) return static_cast<const uint8_t*>(mpData[0]) + bps * (channel + f * mNumChannels);
  return static_cast<const uint8_t*>(mpData[channel]) + bps * f;
}

float TAudioBuf::GetSample(int frame, int channel) const {
  const void* p = GetSamplePtr(frame, channel);
  if (mIsFloat) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  switch (GetBytesPerSample()) {
    case 1:
      return static_cast<float>(*static_cast<const int8_t*>(p)) * mScale;
    case 2: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<float>(v) * mScale;
    }
    case 3:
      return static_cast<float>(Load24(static_cast<const uint8_t*>(p))) * mScale;
    case 4: {
      int32_t v;
      std::memcpy(&v, p, 4);
      // A float holds 24 significant bits, so the product is taken in double and rounded once.
      return static_cast<float>(static_cast<double>(v) * mScale);
    }
    default:
      return 0.0f;
  }
}

float TAudioBuf::GetSampleWrapped(int position, int channel) const {
  if (mNumFrames <= 0) return 0.0f;
  // The remainder takes the sign of position: with 10 frames, -1 gives -1, and adding 10 makes it
  // frame 9.
  int f = position % mNumFrames;
  if (f < 0) f += mNumFrames;
  if (channel >= 0) return GetSample(f, channel);
  if (mNumChannels <= 0) return 0.0f;
  double sum = 0.0;
  for (int c = 0; c < mNumChannels; ++c) sum += GetSample(f, c);
  return static_cast<float>(sum / mNumChannels);
}

void TAudioBuf::SetSample(int frame, float value, int channel) {
  if (frame < -mMargin || frame >= mNumFrames + mMargin) return;
  if (channel < 0) {
    for (int c = 0; c < mNumChannels; ++c) SetSample(frame, value, c);
    return;
  }
  void* p = GetSamplePtr(frame, channel);
  if (mIsFloat) {
    std::memcpy(p, &value, 4);
    return;
  }
  // Truncated toward zero, no clipping: values beyond full scale wrap around.
  const double scaled = static_cast<double>(value) / static_cast<double>(mScale);
  // Infinities, NaN and values too large for int64 are stored as 0, since converting them would be
  // undefined. At 16 bits 0.5 becomes 16383.5 and is kept as 16383; 1.5 becomes 49150, whose low
  // 16 bits read back as -16386.
  const int64_t v = std::isfinite(scaled) && std::fabs(scaled) < 9.2e18 ? static_cast<int64_t>(scaled) : 0;
  const uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(v));
  switch (GetBytesPerSample()) {
    case 1:
      *static_cast<uint8_t*>(p) = static_cast<uint8_t>(u);
      break;
    case 2: {
      const uint16_t w = static_cast<uint16_t>(u);
      std::memcpy(p, &w, 2);
      break;
    }
    case 3: {
      uint8_t* b = static_cast<uint8_t*>(p);
      // Lowest byte first, the order Load24 expects.
      b[0] = static_cast<uint8_t>(u);
      b[1] = static_cast<uint8_t>(u >> 8);
      b[2] = static_cast<uint8_t>(u >> 16);
      break;
    }
    case 4:
      std::memcpy(p, &u, 4);
      break;
    default:
      break;
  }
}

void TAudioBuf::Clear() {
  if (mpData[0] == nullptr) return;
  const std::size_t bps = static_cast<std::size_t>(GetBytesPerSample());
  const std::size_t frames = static_cast<std::size_t>(GetAllocatedFrames());
  if (mInterleaved) {
    const int channels = mNumChannels < 1 ? 1 : (mNumChannels > 2 ? 2 : mNumChannels);  // as allocated
    std::memset(mpData[0], 0, bps * frames * static_cast<std::size_t>(channels));
  } else {
    for (int c = 0; c < 2; ++c)
      if (mpData[c] != nullptr) std::memset(mpData[c], 0, bps * frames);
  }
}

void TAudioBuf::FillMargins() {
  const int m = mMargin, n = mNumFrames;
  // With 10 frames and a margin of 2, frames 10 and 11 take the values of 0 and 1, and frames -2
  // and -1 those of 7 and 8.
  for (int c = 0; c < mNumChannels; ++c) {
    for (int i = 0; i < m; ++i) SetSample(n + i, GetSampleWrapped(i, c), c);
    for (int i = 0; i < m; ++i) SetSample(i - m, GetSampleWrapped(n - m + i - 1, c), c);
  }
}

int TAudioBuf::GetDataSize() const { return GetBytesPerSample() * mNumFrames * mNumChannels; }

TInOut& TAudioBuf::WriteToStream(TInOut& out) {
  // The record holds planar samples of 1, 2 or 4 bytes only.
  if (mInterleaved || GetBytesPerSample() == 3 || GetBytesPerSample() > 4)
    throw TMessageError(kMessageUnsupported, "(sample buffer)");
  // The margin is not part of the record, and the samples written below start at frame 0.
  out.WriteInt32(mNumFrames).WriteInt32(mNumChannels).WriteInt32(mSampleRate);
  out.WriteInt32(mInterleaved).WriteInt32(mBitsPerSample).WriteInt32(mIsFloat);
  for (int c = 0; c < mNumChannels && c < 2; ++c) {
    if (mNumFrames <= 0 || mpData[c] == nullptr) continue;
    const void* p = GetSamplePtr(0, c);
    switch (GetBytesPerSample()) {
      case 1:
        out.WriteBytes(p, static_cast<unsigned>(mNumFrames));
        break;
      case 2:
        out.WriteInt16Array(static_cast<const int16_t*>(p), mNumFrames);
        break;
      default:
        out.WriteInt32Array(static_cast<const int32_t*>(p), mNumFrames);
        break;
    }
  }
  return out;
}

TInOut& TAudioBuf::ReadFromStream(TInOut& in, int) {
  SetProgress(2);
  // The old samples are gone even when the record is refused below.
  FreeData();
  int32_t frames = 0, channels = 0, rate = 0, interleaved = 0, bits = 0, isFloat = 0;
  in.ReadInt32(frames).ReadInt32(channels).ReadInt32(rate).ReadInt32(interleaved).ReadInt32(bits).ReadInt32(isFloat);
  // Only records this buffer can hold: planar, 1 to 32 bits in 1, 2 or 4 bytes, one or two
  // channels, and no more frames than the stream still holds. The bit depth is checked before
  // any arithmetic on it.
  const bool bitsInRange = bits > 0 && bits <= 32;
  const int bps = bitsInRange ? (bits + 7) / 8 : 0;
  bool ok = !in.HasError() && interleaved == 0 && bitsInRange && (bps == 1 || bps == 2 || bps == 4) &&
            (channels == 1 || channels == 2) && frames >= 0 && (!isFloat || bits == 32);
  if (ok) {
    VM::QB::IStorage* storage = in.GetStorage();
    const int here = storage ? storage->tell() : -1;
    if (storage && here >= 0) {
      // The last byte's position + 1 (a memory block refuses a position at its very end).
      storage->seek(-1, 2);
      // If the seek fails, the end counts as here, and only a record without samples passes.
      const int end = storage->failed() ? here : storage->tell() + 1;
      storage->seek(here, 0);
      // Widened to 64 bits so that a huge frame count cannot overflow into a small product.
      ok = end >= here && static_cast<int64_t>(frames) * bps * channels <= end - here;
    }
  }
  if (!ok) {
    mNumFrames = 0;
    throw TMessageError(kMessageCorrupt, "(sample buffer)");
  }
  mIsFloat = isFloat;
  mInterleaved = 0;
  mBitsPerSample = bits;
  mNumChannels = channels;
  mSampleRate = rate;
  mNumFrames = frames;
  // Allocates with the margin this buffer already has, and only after the format fields are set,
  // as the sizes come from them.
  InitData();
  SetProgress(5);
  for (int c = 0; c < channels && frames > 0; ++c) {
    void* p = GetSamplePtr(0, c);
    if (bps == 1) {
      in.ReadBytes(p, static_cast<unsigned>(frames));
    } else if (bps == 2) {
      in.ReadInt16Array(static_cast<int16_t*>(p), frames);
    } else {
      in.ReadInt32Array(static_cast<int32_t*>(p), frames);
    }
  }
  SetProgress(100);
  return in;
}

IAudioBuf* CreateAudioBuf(int isFloat, int interleaved, int bitsPerSample, int numChannels, int sampleRate,
                          int numFrames, int margin) {
  // nothrow covers only the buffer object; an exception from allocating the samples still reaches
  // the caller.
  return new (std::nothrow) TAudioBuf(isFloat, interleaved, bitsPerSample, numChannels, sampleRate, numFrames, margin);
}

IAudioBuf* CreateAudioBuf() { return new (std::nothrow) TAudioBuf(); }

IAudioBuf* AsAudioBuf(IBase* object) { return dynamic_cast<IAudioBuf*>(object); }
