// Multi-channel buffers over one private channel heap.
#include "audiofiles/MultiChannelBuffer.h"

#include <algorithm>
#include <cstring>

#include "base/THeap.h"

namespace {
THeap* sChannelHeap = nullptr;
int sChannelBufCount = 0;
}  // namespace

TMultiChannelBuffer::TMultiChannelBuffer(int numChannels, int numSlots, int sampleRate, int numFrames) {
  // The slots are clamped first because they are the upper limit for the channels: 20 channels in
  // 40 slots become 16 in 16.
  numSlots = std::clamp(numSlots, 1, 16);
  numChannels = std::clamp(numChannels, 1, numSlots);
  numFrames = std::max(0, numFrames);
  mNumSlots = numSlots;
  mSampleRate = sampleRate;
  if (sChannelHeap == nullptr) sChannelHeap = new THeap(THeap::kNoMaximum);
  // Counted before the allocations, so that the Release in the catch block takes back exactly this
  // one and drops the heap if no other buffer lives.
  ++sChannelBufCount;
  try {
    // The parentheses set every slot to null, which is how Clear recognises a slot without an
    // array.
    mppData = new float*[static_cast<size_t>(numSlots)]();
    for (int c = 0; c < numChannels; ++c)
      mppData[c] = static_cast<float*>(sChannelHeap->Alloc(sizeof(float) * static_cast<size_t>(std::max(1, numFrames))));
  } catch (...) {
    Release();  // what was allocated goes back, and the count drops again
    throw;
  }
  mNumFrames = numFrames;
  mNumChannels = numChannels;
}

TMultiChannelBuffer::~TMultiChannelBuffer() { Release(); }

void TMultiChannelBuffer::Release() {
  if (mppData != nullptr) {
    for (int c = 0; c < mNumSlots; ++c) sChannelHeap->Free(mppData[c]);
    delete[] mppData;
    mppData = nullptr;
  }
  if (--sChannelBufCount == 0) {
    delete sChannelHeap;
    sChannelHeap = nullptr;
  }
}

void TMultiChannelBuffer::Clear(int channel, int count, int offset) {
  if (channel < 0 || channel >= mNumSlots || mppData[channel] == nullptr) return;
  // -1 stands for the full frame count, not for the rest after offset, so it belongs with offset
  // 0.
  if (count == -1) count = mNumFrames;
  if (count > 0) std::memset(mppData[channel] + offset, 0, sizeof(float) * static_cast<size_t>(count));
}

int TMultiChannelBuffer::LiveCount() { return sChannelBufCount; }
