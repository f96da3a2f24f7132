// Tests of the WAV writer: header fields and sample bytes.
#include "app/WavWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "audiofiles/AudioFileTestSupport.h"
#include "qb/TempFolderTestSupport.h"

namespace {

// The bytes of the file WriteWavFile writes.
std::vector<uint8_t> Written(std::span<const float> s, int channels, int rate, app::WavSampleFormat format) {
  VM::QB::testing::TempFolder dir;
  std::string error;
  // EXPECT rather than ASSERT is needed in a function that returns a value; after a failed write
  // the test goes on with whatever bytes can be read.
  EXPECT_TRUE(app::WriteWavFile(dir / "w.wav", s, channels, rate, format, error)) << error;
  std::ifstream in(dir / "w.wav", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t p) {
  // The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
  // 24 as an int would run into the sign bit.
  return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t{b[p + 3]} << 24);
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t p) { return b[p] | (b[p + 1] << 8); }
std::string Id(const std::vector<uint8_t>& b, size_t p) { return std::string(b.begin() + p, b.begin() + p + 4); }

TEST(WavWriter, Pcm16HeaderAndClippedSamples) {
  // Three stereo frames; 2.0 lies beyond full scale and must be clipped.
  const float s[] = {0.0f, 1.0f, -1.0f, 2.0f, -0.5f, 0.25f};
  const auto b = Written(s, 2, 44100, app::WavSampleFormat::kPcm16);
  // The RIFF header takes 12 bytes, "fmt " 8 + 16, "smpl" 8 + 60, the "data" header 8, and six
  // 16-bit samples 12, which makes 124.
  ASSERT_EQ(b.size(), 12u + 24u + 68u + 8u + 12u);
  EXPECT_EQ(Id(b, 0), "RIFF");
  // The RIFF size leaves out its own id and size field: 124 - 8 = 116.
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Id(b, 8), "WAVE");
  EXPECT_EQ(Id(b, 12), "fmt ");
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le16(b, 20), 1u);
  EXPECT_EQ(Le16(b, 22), 2u);
  EXPECT_EQ(Le32(b, 24), 44100u);
  // Bytes per second are the rate times the frame size, here 2 channels of 2 bytes.
  EXPECT_EQ(Le32(b, 28), 44100u * 4);
  EXPECT_EQ(Le16(b, 32), 4u);
  EXPECT_EQ(Le16(b, 34), 16u);
  EXPECT_EQ(Id(b, 36), "smpl");
  // 36 bytes of fixed fields plus one loop record of 24 bytes. The chunk's body starts at byte 44,
  // the base of the offsets below.
  EXPECT_EQ(Le32(b, 40), 60u);
  EXPECT_EQ(Le32(b, 44 + 12), 60u);   // root key
  EXPECT_EQ(Le32(b, 44 + 28), 1u);    // one loop record
  EXPECT_EQ(Le32(b, 44 + 36 + 4), 255u);  // looping off
  EXPECT_EQ(Id(b, 104), "data");
  EXPECT_EQ(Le32(b, 108), 12u);
  // 0.25 scales to 8191.75 and rounds to 8192, while 2.0 gives the same value as 1.0.
  const int16_t want[] = {0, 32767, -32767, 32767, -16384, 8192};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<int16_t>(Le16(b, 112 + 2 * i)), want[i]) << i;
}

TEST(WavWriter, Float32KeepsTheBits) {
  const float s[] = {0.5f, -1.5f, 1e-3f};
  const auto b = Written(s, 1, 48000, app::WavSampleFormat::kFloat32);
  // Format tag 3 is IEEE float in a WAV file, where 1 is integer PCM.
  EXPECT_EQ(Le16(b, 20), 3u);
  EXPECT_EQ(Le16(b, 34), 32u);
  EXPECT_EQ(Le32(b, 28), 48000u * 4);
  EXPECT_EQ(Le32(b, 108), 12u);
  for (int i = 0; i < 3; ++i) {
    float f;
    std::memcpy(&f, &b[112 + 4 * i], 4);
    // Exact comparison is right because floats are copied without clipping or scaling, so -1.5
    // must come back unchanged.
    EXPECT_EQ(f, s[i]);
  }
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
    // The tolerance leaves room for the 16-bit form, whose steps are about 3e-5 wide.
    EXPECT_NEAR(b->GetSample(0, 0), 0.5f, 1e-4);
    EXPECT_NEAR(b->GetSample(1, 1), 1.0f, 1e-4);
  }
}

TEST(WavWriter, UnwritablePathIsAnError) {
  const float s[] = {0.0f};
  std::string error;
  EXPECT_FALSE(app::WriteWavFile("/nonexistent-dir/x.wav", s, 1, 44100, app::WavSampleFormat::kPcm16, error));
  // The message has to name the path that was refused.
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos);
}

}  // namespace
