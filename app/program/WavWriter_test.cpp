// Tests of the WAV writer: header fields and sample bytes.
#include "app/program/WavWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audiofiles/AudioFileTestSupport.h"
#include "qb/TempFolderTestSupport.h"

namespace {

// The bytes of the file WriteWavFile writes.
std::vector<uint8_t> Written(std::span<const float> s, int channels, int rate, app::WavSampleFormat format) {
  VM::QB::testing::TempFolder dir;
  std::string error;
  // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this function
  // must return one.
  EXPECT_TRUE(app::WriteWavFile(dir / "w.wav", s, channels, rate, format, error)) << error;
  std::ifstream in(dir / "w.wav", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t p) {
  // The top byte is widened first because a byte of 128 or more shifted by 24 does not fit in int.
  return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t{b[p + 3]} << 24);
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t p) { return b[p] | (b[p + 1] << 8); }
// These readers check no bounds, so the tests assert the file size before using them.
std::string Id(const std::vector<uint8_t>& b, size_t p) { return std::string(b.begin() + p, b.begin() + p + 4); }

TEST(WavWriter, Pcm16HeaderAndClippedSamples) {
  // Three stereo frames, with 2.0 beyond full scale to show clipping and -0.5 to show the rounding
  // of a half.
  const float s[] = {0.0f, 1.0f, -1.0f, 2.0f, -0.5f, 0.25f};
  const auto b = Written(s, 2, 44100, app::WavSampleFormat::kPcm16);
  // RIFF header, "fmt " chunk, "smpl" chunk, "data" chunk header and 6 samples of 2 bytes: 124
  // bytes.
  ASSERT_EQ(b.size(), 12u + 24u + 68u + 8u + 12u);
  EXPECT_EQ(Id(b, 0), "RIFF");
  // The RIFF size leaves out its own 8 bytes of id and size: 124 - 8 = 116.
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Id(b, 8), "WAVE");
  EXPECT_EQ(Id(b, 12), "fmt ");
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le16(b, 20), 1u);
  EXPECT_EQ(Le16(b, 22), 2u);
  EXPECT_EQ(Le32(b, 24), 44100u);
  EXPECT_EQ(Le32(b, 28), 44100u * 4);
  EXPECT_EQ(Le16(b, 32), 4u);
  EXPECT_EQ(Le16(b, 34), 16u);
  EXPECT_EQ(Id(b, 36), "smpl");
  // 36 fixed bytes and one loop record of 24.
  EXPECT_EQ(Le32(b, 40), 60u);
  EXPECT_EQ(Le32(b, 44 + 12), 60u);   // root key
  EXPECT_EQ(Le32(b, 44 + 28), 1u);    // one loop record
  EXPECT_EQ(Le32(b, 44 + 36 + 4), 255u);  // looping off
  EXPECT_EQ(Id(b, 104), "data");
  EXPECT_EQ(Le32(b, 108), 12u);
  // -0.5 × 32767 is -16383.5, rounded away from zero to -16384; 0.25 gives 8191.75 and so 8192.
  const int16_t want[] = {0, 32767, -32767, 32767, -16384, 8192};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<int16_t>(Le16(b, 112 + 2 * i)), want[i]) << i;
}

// Float samples get the complete header of a non-PCM file: the 18-byte "fmt " with an empty
// extension and a "fact" chunk holding the frame count.
TEST(WavWriter, Float32HasTheExtendedHeaderAndKeepsTheBits) {
  // -1.5 is beyond full scale and must come back unclipped.
  const float s[] = {0.5f, -1.5f, 1e-3f};
  const auto b = Written(s, 1, 48000, app::WavSampleFormat::kFloat32);
  ASSERT_EQ(b.size(), 12u + 26u + 12u + 68u + 8u + 12u);
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Id(b, 12), "fmt ");
  EXPECT_EQ(Le32(b, 16), 18u);
  EXPECT_EQ(Le16(b, 20), 3u);
  EXPECT_EQ(Le32(b, 28), 48000u * 4);
  EXPECT_EQ(Le16(b, 34), 32u);
  EXPECT_EQ(Le16(b, 36), 0u);  // no extension bytes
  EXPECT_EQ(Id(b, 38), "fact");
  EXPECT_EQ(Le32(b, 42), 4u);
  EXPECT_EQ(Le32(b, 46), 3u);
  EXPECT_EQ(Id(b, 50), "smpl");
  EXPECT_EQ(Id(b, 118), "data");
  EXPECT_EQ(Le32(b, 122), 12u);
  for (int i = 0; i < 3; ++i) {
    float f;
    // Copied bytewise, since offset 126 need not suit a float's alignment.
    std::memcpy(&f, &b[126 + 4 * i], 4);
    EXPECT_EQ(f, s[i]);
  }
}

// Frames handed over in pieces of any size (across the writer's blocks) make the same file as
// one write; fewer frames than announced leave a header that holds the frames written.
TEST(WavWriter, StreamedPiecesMakeTheSameFile) {
  // 70001 stereo frames pass the 65536-frame block, so one full block and a partial one of 4465
  // are written.
  std::vector<float> s(2 * 70001);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(i % 199) / 199.0f - 0.5f;
  const auto whole = Written(s, 2, 44100, app::WavSampleFormat::kFloat32);
  VM::QB::testing::TempFolder dir;
  std::string error;
  {
    app::WavFileWriter w;
    ASSERT_TRUE(w.Open(dir / "p.wav", 2, 44100, app::WavSampleFormat::kFloat32, 70001, error)) << error;
    for (size_t at = 0; at < s.size();) {
      // Pieces alternate between 64 and 4097 frames up to a shorter last one, and the factor 2
      // keeps frames whole. One of the longer pieces spans the block boundary, running from frame
      // 62479 up to 66576.
      const size_t n = std::min<size_t>(s.size() - at, 2 * (at % 3 == 0 ? 64 : 4097));
      ASSERT_TRUE(w.Write(std::span<const float>(s).subspan(at, n), error)) << error;
      at += n;
    }
    ASSERT_TRUE(w.Finish(error)) << error;
  }
  std::ifstream in(dir / "p.wav", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), whole);

  app::WavFileWriter shorter;
  // The 100-frame block never fills with 40 frames, so Finish both writes them and rewrites the
  // header sizes.
  ASSERT_TRUE(shorter.Open(dir / "s.wav", 2, 44100, app::WavSampleFormat::kFloat32, 100, error)) << error;
  ASSERT_TRUE(shorter.Write(std::span<const float>(s).first(2 * 40), error)) << error;
  ASSERT_TRUE(shorter.Finish(error)) << error;
  EPtr<IAudioFile> f = audiofiles_test::Open(dir / "s.wav");
  EXPECT_EQ(f->GetFrameCount(), 40);
}

// An unfinished file is dropped: the old file at the path stays.
TEST(WavWriter, UnfinishedFileKeepsTheOldOne) {
  VM::QB::testing::TempFolder dir;
  { std::ofstream(dir / "old.wav") << "the old take"; }
  std::string error;
  {
    app::WavFileWriter w;
    ASSERT_TRUE(w.Open(dir / "old.wav", 2, 44100, app::WavSampleFormat::kPcm16, 10, error)) << error;
    // Two of the 10 announced frames; then the scope ends without Finish and the destructor drops
    // the file.
    const float s[4] = {};
    ASSERT_TRUE(w.Write(s, error)) << error;
  }
  std::ifstream in(dir / "old.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old take");
  // Only old.wav is left, so the temporary file is gone as well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Both forms open as audio files with their samples.
TEST(WavWriter, WrittenFilesOpenAsAudioFiles) {
  const float s[] = {0.5f, -0.25f, 0.125f, 1.0f};
  for (app::WavSampleFormat format : {app::WavSampleFormat::kPcm16, app::WavSampleFormat::kFloat32}) {
    VM::QB::testing::TempFolder dir;
    std::string error;
    ASSERT_TRUE(app::WriteWavFile(dir / "w.wav", s, 2, 44100, format, error)) << error;
    EPtr<IAudioFile> f = audiofiles_test::Open(dir / "w.wav");
    EXPECT_EQ(f->GetFrameCount(), 2);
    EXPECT_EQ(f->IsFloat(), format == app::WavSampleFormat::kFloat32);
    EPtr<IAudioBuf> b(CreateAudioBuf(1, 0, 32, 2, 44100, 2, 0));
    ASSERT_EQ(f->Load(b.Get()), 2);
    // The tolerance covers 16-bit rounding, where a step is about 3e-5. The two checks take the
    // first and the last value written.
    EXPECT_NEAR(b->GetSample(0, 0), 0.5f, 1e-4);
    EXPECT_NEAR(b->GetSample(1, 1), 1.0f, 1e-4);
  }
}

TEST(WavWriter, UnwritablePathIsAnError) {
  // The missing folder makes Open fail, and the error must name the path.
  const float s[] = {0.0f};
  std::string error;
  EXPECT_FALSE(app::WriteWavFile("/nonexistent-dir/x.wav", s, 1, 44100, app::WavSampleFormat::kPcm16, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos);
}

}  // namespace
