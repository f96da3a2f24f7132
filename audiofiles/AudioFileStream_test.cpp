// Tests of the audio-file block streams over generated WAV and AIFF files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audiofiles/AudioFile.h"
#include "audiofiles/AudioFileTestSupport.h"

namespace {
using namespace audiofiles_test;

// Stereo 16-bit samples: left = frame index, right = -frame index.
std::string Ramp(int frames, bool big) {
  // Left and right alternate; -i wraps to 16-bit two's complement, so indexes below 32768 read
  // back as signed values.
  Bytes d;
  d.big = big;
  for (int i = 0; i < frames; ++i) d.u16(static_cast<uint16_t>(i)).u16(static_cast<uint16_t>(-i));
  return d.b;
}

struct Format {
  const char* ext;
  bool aiff;
};

class StreamRead : public ::testing::TestWithParam<Format> {
 protected:
  std::string Make(int frames) {
    const Format f = GetParam();
    path_ = ::testing::TempDir() + "stream_" + std::to_string(frames) + f.ext;
    // The AIFF samples are big-endian and the WAV ones little-endian, so the tests decode both
    // byte orders.
    WriteFile(path_, f.aiff ? Aiff(2, frames, 16, 44100, Ramp(frames, true)).b : Wav(1, 2, 44100, 16, Ramp(frames, false)).b);
    return path_;
  }
  // Runs after a failed ASSERT too, so the file is removed in that case as well.
  ~StreamRead() override { std::remove(path_.c_str()); }
  static int Left(IAudioBuf* b, int i) { return *static_cast<int16_t*>(b->GetSamplePtr(i, 0)); }
  static int Right(IAudioBuf* b, int i) { return *static_cast<int16_t*>(b->GetSamplePtr(i, 1)); }
  std::string path_;
};

// Even, so that half a block is a whole number of frames: 258.
constexpr int B = 516;

TEST_P(StreamRead, LoopedFileWrapsThroughThePreloadedBlockAndRestartsFromIt) {
  // 1290 frames are more than two blocks, so the file streams, and the third block wraps in its
  // middle.
  const int frames = B * 5 / 2;
  EPtr<IAudioFile> file = Open(Make(frames), 2 * B);
  file->SetStreamLoop(1);
  ASSERT_EQ(file->BeginStreamRead(B, 0), 0);
  IAudioBuf* block = nullptr;
  ASSERT_EQ(file->ReadStreamBlock(&block), B);
  file->DecodeStreamBlock(block, B, 0);
  EXPECT_EQ(block->GetStartFrame(), 0);
  EXPECT_EQ(Left(block, 0), 0);
  EXPECT_EQ(Left(block, B - 1), B - 1);
  ASSERT_EQ(file->ReadStreamBlock(&block), B);
  file->DecodeStreamBlock(block, B, 0);
  EXPECT_EQ(Left(block, 0), B);
  EXPECT_EQ(Right(block, 1), -(B + 1));
  // The second call has already lent W to block 0 without a disk read. The third call reads from
  // frame 258 into block 1, the one extra read allowed below.
  const int readsBefore = file->GetStreamStatus()->blocksRead;
  ASSERT_EQ(file->ReadStreamBlock(&block), B);
  file->DecodeStreamBlock(block, B, 0);
  // The last half block of the file followed by its first half block.
  EXPECT_EQ(block->GetStartFrame(), 2 * B);
  for (int i : {0, B / 2 - 1}) EXPECT_EQ(Left(block, i), 2 * B + i) << i;
  for (int i : {B / 2, B - 1}) EXPECT_EQ(Left(block, i), i - B / 2) << i;
  // The wrapped block was read no further from disk than the block after it.
  EXPECT_LE(file->GetStreamStatus()->blocksRead, readsBefore + 1);

  // Restarts while block 0 still borrows W, so its own memory has to be put back. The read counter
  // stays 0 because frames 0..515 come from W.
  ASSERT_EQ(file->RestartStreamRead(0), 0);
  EXPECT_EQ(file->GetStreamStatus()->blocksRead, 0);
  ASSERT_EQ(file->ReadStreamBlock(&block), B);
  file->DecodeStreamBlock(block, B, 0);
  EXPECT_EQ(block->GetStartFrame(), 0);
  // Converting W's samples a second time would show here: swapping the bytes of 7 gives 0x0700, or
  // 1792.
  EXPECT_EQ(Left(block, 7), 7);
  ASSERT_EQ(file->ReadStreamBlock(&block), B);
  file->DecodeStreamBlock(block, B, 0);
  EXPECT_EQ(block->GetStartFrame(), B);
  EXPECT_EQ(Left(block, 0), B);
}

TEST_P(StreamRead, StartFrameAndEndOfAFileWithoutLoop) {
  // 1558 frames from frame 100 come as 516, 516 and 426, together 1458; the fourth call returns 0
  // and ends the loop.
  const int frames = 3 * B + 10;
  EPtr<IAudioFile> file = Open(Make(frames), 2 * B);
  ASSERT_EQ(file->BeginStreamRead(B, 100), 0);
  IAudioBuf* block = nullptr;
  int total = 0, n = 0;
  int expect = 100;
  while ((n = file->ReadStreamBlock(&block)) > 0) {
    file->DecodeStreamBlock(block, n, 0);
    EXPECT_EQ(block->GetStartFrame(), expect);
    EXPECT_EQ(Left(block, 0), expect);
    EXPECT_EQ(Left(block, n - 1), expect + n - 1);
    expect += n;
    total += n;
  }
  EXPECT_EQ(total, frames - 100);
}

TEST_P(StreamRead, ShortFileIsHeldInMemory) {
  // 1031 frames are one short of two blocks. The transfer block of 2064 frames can hold them all,
  // so the samples are taken from the file object and ReadStreamBlock reports 0 frames.
  EPtr<IAudioFile> file = Open(Make(2 * B - 1), 4 * B);
  EXPECT_EQ(file->BeginStreamRead(B, 0), 1);
  IAudioBuf* block = nullptr;
  EXPECT_EQ(file->ReadStreamBlock(&block), 0);
  EXPECT_EQ(file->RestartStreamRead(0), 1);
  EXPECT_EQ(*static_cast<int16_t*>(file->GetSamplePtr(2 * B - 2, 0)), 2 * B - 2);
}

TEST_P(StreamRead, WrittenBlocksGiveTheFrameCountInTheHeader) {
  const Format f = GetParam();
  path_ = ::testing::TempDir() + std::string("stream_write") + f.ext;
  EPtr<IAudioFile> file = Open(Make(10), 64);
  file.Reset();
  TFileName name;
  name.SetPath(TStr::FromStd(path_));
  EPtr<IAudioFile> out(OpenAudioFileByType(&name));
  out->SetFileName(&name);
  out->GetFile().OpenWrite(Typed(path_));
  out->SetFormat(0, 1, 16, 2, 44100, 1024, 0);
  // The header starts with a count of 0; EndStreamWrite replaces it with the 3072 frames of three
  // full blocks.
  out->SetFrameCount(0);
  out->WriteHeader();
  IAudioBuf* block = out->BeginStreamWrite(1024);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 1024; ++i) {
      *static_cast<int16_t*>(block->GetSamplePtr(i, 0)) = static_cast<int16_t>(k * 1024 + i);
      *static_cast<int16_t*>(block->GetSamplePtr(i, 1)) = static_cast<int16_t>(-(k * 1024 + i));
    }
    // Encoding comes before the write because it works in place; the next round fills the block
    // that WriteStreamBlock returns.
    out->EncodeStreamBlock(block, 1024, 0);
    block = out->WriteStreamBlock(-1);
  }
  EXPECT_EQ(out->EndStreamWrite(), 3072);
  EXPECT_EQ(out->GetFrameCount(), 3072);
  out->Close();
  out.Reset();
  EPtr<IAudioFile> back = Open(path_, 4096);
  EXPECT_EQ(back->GetFrameCount(), 3072);
  ASSERT_EQ(back->ReadBlock(0), 3072);
  EXPECT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(3071, 0)), 3071);
  // Frame 2000 lies in the second block and 3071 ends the third, so swapped or lost blocks would
  // show.
  EXPECT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(2000, 1)), -2000);
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamRead, ::testing::Values(Format{".wav", false}, Format{".aif", true}),
                         [](const auto& info) { return std::string(info.param.aiff ? "Aiff" : "Wav"); });

}  // namespace
