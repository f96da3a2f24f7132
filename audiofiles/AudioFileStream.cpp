// Block streams of an audio file: two alternating read blocks with a preloaded wrap block for
// looping without a disk read at the end, and two alternating write blocks for recording.
#include <algorithm>
#include <cstring>

#include "audiofiles/AudioFile.h"

namespace {

// Streams an audio file's samples in fixed blocks, one block ahead: ReadStreamBlock fills one of
// two read blocks and hands out the other, filled by the call before. BeginStreamRead loads the
// first block and must precede the reads; RestartStreamRead goes back without new buffers. The
// wrap block W is lent to a read block by swapping its data pointer; mpSavedData and mWrapState
// track the loan, and DecodeStreamBlock uses that state to skip converted samples. Writing runs
// BeginStreamWrite, then fill, EncodeStreamBlock and WriteStreamBlock per block, then
// EndStreamWrite.
void SwapBytes(uint8_t* p, int64_t samples, int bytes) {
  for (int64_t i = 0; i < samples; ++i, p += bytes) std::reverse(p, p + bytes);
}

IAudioBuf* NewBlock(const IAudioBuf& format, int frames) {
  return CreateAudioBuf(0, 1, format.GetBitsPerSample(), format.GetNumChannels(), format.GetSampleRate(), frames, 0);
}

}  // namespace

void TAudioFile::SeekToFrame(int frame) {
  frame = std::max(0, std::min(frame, mFrameCount - 1));
  const int64_t frameSize = static_cast<int64_t>(GetBytesPerSample()) * mNumChannels;
  mFile.seek(static_cast<int>(mDataOffset + frameSize * frame), 0);
}

void TAudioFile::ReleaseStreams() {
  for (int i = 0; i < 2; ++i) {
    // A block that borrows W gets its own data pointer back first, so that it is released with the
    // memory it was created with.
    if (mpStreamRead[i] && mpSavedData[i] != nullptr) mpStreamRead[i]->GetChannelData()[0] = mpSavedData[i];
    mpSavedData[i] = nullptr;
    mpStreamRead[i].Reset();
    mpStreamWrite[i].Reset();
  }
  mpWrapBlock.Reset();
  mWrapState = 0;
}

// Returns 1 when the file is held in memory, 0 when it streams. The loop flag has to be set before
// this call if the start lies in the last block, since the preload already decides about the wrap.
int TAudioFile::BeginStreamRead(int blockFrames, int startFrame) {
  mReadBlockFrames = std::max(1, blockFrames);
  const int b = mReadBlockFrames;
  mDataOffset = GetDataOffset();
  for (int i = 0; i < 2; ++i) {
    if (mpStreamRead[i] && mpSavedData[i] != nullptr) mpStreamRead[i]->GetChannelData()[0] = mpSavedData[i];
    mpSavedData[i] = nullptr;
    mpStreamRead[i].Reset(NewBlock(*this, b));
  }
  mpWrapBlock.Reset(NewBlock(*this, 2 * b));
  mStreamBytes = GetBytesPerSample();
  mWrapState = 0;
  mStreamStatus.readPosition = 0;
  mStreamStatus.blocksRead = 0;
  mLastBlockFrames = 0;
  mShortReads = 0;
  // Streaming needs two blocks: a wrap leaves the position at b or less, so the next read ends by
  // 2 * b and cannot wrap while W is still lent. With b = 516, 1031 frames stay in memory and 1032
  // are streamed.
  if (mFrameCount < 2 * b) {
    mInMemory = 1;
    ReadBlock(0);
    return 1;
  }
  mInMemory = 0;
  const int64_t frameBytes = static_cast<int64_t>(mStreamBytes) * mNumChannels;
  IAudioBuf* block = nullptr;
  // The last block of the file, then the first, side by side in W.
  SeekToFrame(mFrameCount - b);
  mStreamStatus.readPosition = mFrameCount - b;
  mReadIndex = 0;
  ReadStreamBlock(&block);
  std::memcpy(mpWrapBlock->GetSamplePtr(0, 0), mpStreamRead[0]->GetSamplePtr(0, 0), static_cast<size_t>(frameBytes * b));
  SeekToFrame(0);
  mStreamStatus.readPosition = 0;
  mStreamStatus.blocksRead = 0;
  mReadIndex = 0;
  ReadStreamBlock(&block);
  std::memcpy(mpWrapBlock->GetSamplePtr(b, 0), mpStreamRead[0]->GetSamplePtr(0, 0), static_cast<size_t>(frameBytes * b));
  // W is converted once here, after the raw copies; block 0 keeps the file's first frames
  // unconverted for DecodeStreamBlock.
  ConvertStreamSamples(mpWrapBlock.Get(), 2 * b, 0, false);
  if (startFrame > 0 && startFrame < mFrameCount) {
    SeekToFrame(startFrame);
    mStreamStatus.readPosition = startFrame;
    mReadIndex = 0;
    ReadStreamBlock(&block);
  }
  return 0;
}

int TAudioFile::ReadStreamBlock(IAudioBuf** out) {
  if (mInMemory) {
    if (out != nullptr) *out = mpStreamRead[0].Get();
    return 0;
  }
  if (!mpStreamRead[0] || !mpStreamRead[1]) return 0;
  const int b = mReadBlockFrames;
  const int position = mStreamStatus.readPosition;
  int n = b, wrap = 0;
  // With b = 516 and 1290 frames, position 1032 gives n = 258 and wrap = 258.
  if (static_cast<int64_t>(position) + b > mFrameCount) {
    n = mFrameCount - position;
    wrap = b - n;
  }
  // Past the end: the block read last is still handed out, then nothing more.
  if (n < 0 && mLastBlockFrames <= 0) return 0;
  n = std::max(n, 0);
  IAudioBuf* target = mpStreamRead[mReadIndex].Get();
  // State 2 means the block handed out last borrowed W. It is now the one to refill and takes its
  // own memory back first, or the read below would overwrite W.
  if (mWrapState == 2) {
    target->GetChannelData()[0] = mpSavedData[mReadIndex];
    mpSavedData[mReadIndex] = nullptr;
    mWrapState = 0;
  }
  const int64_t frameBytes = static_cast<int64_t>(mStreamBytes) * mNumChannels;
  target->SetStartFrame(position);
  if (wrap > 0 && mStreamLoop) {
    // W holds the last block followed by the first: the frames from `wrap` on are the file's
    // last n frames and then its first `wrap` frames.
    mpSavedData[mReadIndex] = target->GetChannelData()[0];
    target->GetChannelData()[0] = mpWrapBlock->GetSamplePtr(wrap, 0);
    SeekToFrame(wrap);
    // The loan is still read ahead; the next call hands this block out and raises the state to 2.
    mWrapState = 1;
    mStreamStatus.readPosition = wrap;
  } else {
    const int64_t want = frameBytes * n;
    const unsigned got = want > 0 ? mFile.ReadRaw(target->GetSamplePtr(0, 0), static_cast<unsigned>(want)) : 0;
    if (got > 0) ++mStreamStatus.blocksRead;
    // After a short read the rest is zeroed, so samples from the block's earlier use are not
    // handed out; the returned frame count is not reduced.
    if (static_cast<int64_t>(got) < want) {
      ++mShortReads;
      std::memset(static_cast<uint8_t*>(target->GetSamplePtr(0, 0)) + got, 0, static_cast<size_t>(want - got));
    }
    // Moves on by a whole block even after a partial one, so the next n is negative and marks the
    // end.
    mStreamStatus.readPosition = position + b;
    if (mWrapState == 1) mWrapState = 2;
  }
  mReadIndex ^= 1;
  if (out != nullptr) *out = mpStreamRead[mReadIndex].Get();
  // The count returned belongs to the block handed out, which an earlier call filled; this call's
  // count is kept for the next.
  const int result = std::max(0, mLastBlockFrames);
  mLastBlockFrames = mStreamLoop ? b : n;
  return result;
}

int TAudioFile::RestartStreamRead(int frame) {
  for (int i = 0; i < 2; ++i) {
    if (mpStreamRead[i] && mpSavedData[i] != nullptr) mpStreamRead[i]->GetChannelData()[0] = mpSavedData[i];
    mpSavedData[i] = nullptr;
  }
  mWrapState = 0;
  mStreamStatus.blocksRead = 0;
  if (mInMemory) return 1;
  if (!mpStreamRead[1] || !mpWrapBlock) return 0;
  if (frame > 0 && frame < mFrameCount) {
    SeekToFrame(frame);
    mStreamStatus.readPosition = frame;
    mReadIndex = 0;
    IAudioBuf* block = nullptr;
    ReadStreamBlock(&block);
    return 0;
  }
  const int b = mReadBlockFrames;
  // The first block comes from W without a disk read, so the disk continues at frame b. Block 1
  // borrows W's second half, and index 0 makes the next call refill block 0 and hand out block 1.
  SeekToFrame(b);
  mStreamStatus.readPosition = b;
  mReadIndex = 0;
  mWrapState = 1;
  mpSavedData[1] = mpStreamRead[1]->GetChannelData()[0];
  mpStreamRead[1]->GetChannelData()[0] = mpWrapBlock->GetSamplePtr(b, 0);
  mpStreamRead[1]->SetStartFrame(0);
  mLastBlockFrames = b;
  return 0;
}

// Converts in place. Order 1 reverses the bytes of wider samples, order 0 flips the top bit of
// 8-bit ones (0x80 becomes 0, 0x00 becomes -128); `always` converts under either order.
void TAudioFile::ConvertStreamSamples(IAudioBuf* block, int frames, int firstFrame, bool always) {
  if (block == nullptr || frames <= 0) return;
  auto* p = static_cast<uint8_t*>(block->GetSamplePtr(firstFrame, 0));
  const int64_t samples = static_cast<int64_t>(frames) * mNumChannels;
  const int order = mFile.GetByteOrder();
  if (mStreamBytes >= 2) {
    if (always || order == 1) SwapBytes(p, samples, mStreamBytes);
  } else if (mStreamBytes == 1 && (always || order == 0)) {
    for (int64_t i = 0; i < samples; ++i) p[i] ^= 0x80;  // WAV keeps 8-bit samples unsigned
  }
}

// Call it before the next ReadStreamBlock: mWrapState describes the block handed out last,
// whichever block is passed in.
void TAudioFile::DecodeStreamBlock(IAudioBuf* block, int frames, int firstFrame) {
  if (mInMemory || mWrapState == 2) return;  // in memory or in W: already decoded
  ConvertStreamSamples(block, frames, firstFrame, false);
}

// Changes the block in place, so call it once per block before WriteStreamBlock; a second call
// would undo the first.
void TAudioFile::EncodeStreamBlock(IAudioBuf* block, int frames, int firstFrame) {
  // The file's encoding from ours: the same fix-ups as decoding, since each is its own inverse.
  if (block == nullptr || frames <= 0) return;
  auto* p = static_cast<uint8_t*>(block->GetSamplePtr(firstFrame, 0));
  const int64_t samples = static_cast<int64_t>(frames) * mNumChannels;
  const int order = mFile.GetByteOrder();
  if (mStreamBytes >= 2 && order == 1) SwapBytes(p, samples, mStreamBytes);
  if (mStreamBytes == 1 && order == 0)
    for (int64_t i = 0; i < samples; ++i) p[i] ^= 0x80;
}

IAudioBuf* TAudioFile::BeginStreamWrite(int blockFrames) {
  mWriteBlockFrames = std::max(1, blockFrames);
  for (auto& block : mpStreamWrite) block.Reset(NewBlock(*this, mWriteBlockFrames));
  mStreamBytes = GetBytesPerSample();
  mDataOffset = GetDataOffset();
  mFile.seek(static_cast<int>(mDataOffset), 0);
  mWriteIndex = 0;
  mStreamStatus.framesWritten = 0;
  mStreamStatus.blocksWritten = 0;
  return mpStreamWrite[0].Get();
}

IAudioBuf* TAudioFile::WriteStreamBlock(int frames) {
  if (!mpStreamWrite[0] || !mpStreamWrite[1]) return nullptr;
  // Zero or less asks for a full block, so an empty write cannot be requested; larger counts are
  // capped at the block size.
  if (frames <= 0) frames = mWriteBlockFrames;
  frames = std::min(frames, mWriteBlockFrames);
  const int64_t bytes = static_cast<int64_t>(frames) * mStreamBytes * mNumChannels;
  if (bytes > 0) {
    mFile.WriteRaw(mpStreamWrite[mWriteIndex]->GetSamplePtr(0, 0), static_cast<unsigned>(bytes));
    ++mStreamStatus.blocksWritten;
  }
  mStreamStatus.framesWritten += frames;
  mWriteIndex ^= 1;
  return mpStreamWrite[mWriteIndex].Get();
}

int TAudioFile::KeepWrittenStreamFrames() {
  const int64_t frameBytes = static_cast<int64_t>(mStreamBytes) * mNumChannels;
  const int64_t size = mFile.dropUnwritten();
  if (size < 0 || frameBytes <= 0) return -1;
  // Keeps whole frames: with data at 44, 4 bytes a frame and a size of 1046, the 1002 data bytes
  // give 250 frames and the file is cut at 1044. A size below the data offset gives 0.
  const int64_t frames = std::clamp<int64_t>((size - mDataOffset) / frameBytes, 0, mStreamStatus.framesWritten);
  const int64_t end = mDataOffset + frames * frameBytes;
  if (!mFile.truncate(end)) return -1;
  mFile.seek(static_cast<int>(end), 0);
  mStreamStatus.framesWritten = static_cast<int32_t>(frames);
  return static_cast<int>(frames);
}

bool TAudioFile::UpdateStreamHeader() {
  if (!mFile.writesInPlace()) return true;  // finished when the stream ends
  // The data first: the header never counts bytes the file does not hold yet.
  if (!mFile.flush()) return false;
  // The append position is taken before the header is rewritten and restored after it, so the next
  // block lands behind the last one.
  const int end = mFile.tell();
  if (end < 0) return false;
  // The frame count of the object stays until the stream ends: other threads may read it.
  WriteHeaderCounts(mStreamStatus.framesWritten);
  mFile.seek(end, 0);
  return mFile.flush() && !mFile.failed();
}

int TAudioFile::EndStreamWrite() {
  mpStreamWrite[0].Reset();
  mpStreamWrite[1].Reset();
  mFrameCount = mStreamStatus.framesWritten;
  FinishHeader();
  return mStreamStatus.framesWritten;
}
