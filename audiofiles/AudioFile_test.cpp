// Tests of the WAV and AIFF files: round trips, header bytes, the refusals of damaged or
// unsupported files, loading through the converter, and saving.
#include "audiofiles/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "audiofiles/AudioAnalysis.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/FileChunk.h"
#include "base/MessageError.h"
#include "platform/MessageBox.h"
#include "qb/TempFolderTestSupport.h"

using namespace audiofiles_test;

namespace {

// Builds audio files as raw bytes or through Write, puts them in a temporary folder and reopens
// them, so that the reader and the writer are checked against each other and against fixed bytes.
// The fixture's helpers form the path: Ramp makes a source, LoadAll brings a file into float
// memory, and OpenId and OpenText turn a refusal into a value that a table can hold. The name
// given to a file matters as much as its bytes, because the extension picks the reader. Files stay
// in the folder after OpenId or OpenText, and many tests open them again by name.
class AudioFileTest : public ::testing::Test {
 protected:
  VM::QB::testing::TempFolder dir;
  std::string Path(const std::string& name) { return dir / name; }
  // A planar float source with a ramp per channel.
  static EPtr<IAudioBuf> Ramp(int channels, int frames, int rate = 44100) {
    EPtr<IAudioBuf> b(CreateAudioBuf(1, 0, 32, channels, rate, frames, 0));
    // Each channel's sine starts one radian after the previous one, so swapped or merged channels
    // show up as wrong values. The factor 0.8 keeps every sample inside full scale, so saving to
    // integers does not clip.
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < frames; ++i) b->SetSample(i, std::sin(0.01f * i + c) * 0.8f, c);
    return b;
  }
  // Loads a whole file into a planar float buffer.
  static EPtr<IAudioBuf> LoadAll(IAudioFile& f) {
    // The buffer takes its channels, rate and length from the file, so a complete load must return
    // exactly the file's frame count. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    EPtr<IAudioBuf> b(CreateAudioBuf(1, 0, 32, f.GetNumChannels(), f.GetSampleRate(), f.GetFrameCount(), 0));
    EXPECT_EQ(f.Load(b.Get()), f.GetFrameCount());
    return b;
  }
  // The message id of opening a file with these bytes; 0 when it opens.
  unsigned OpenId(const std::string& bytes, const char* name = "t.wav") {
    // The file is written first and left in place, replacing an earlier one of the same name. Only
    // a TMessageError becomes an id; an exception of another type leaves the helper and fails the
    // test.
    WriteFile(Path(name), bytes);
    try {
      Open(Path(name));
    } catch (const TMessageError& e) {
      return e.Id();
    }
    return 0;
  }
  // Works like OpenId but catches every std::exception and gives its text. An empty result means
  // that the file opened.
  std::string OpenText(const std::string& bytes, const char* name = "t.wav") {
    WriteFile(Path(name), bytes);
    try {
      Open(Path(name));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

// The cases cross both formats with one and two channels and with loops that are off, forward and
// alternating. Start 100 and end 900 are expected back even where the loop is off, so the loop
// points must be stored independently of the switch.
TEST_F(AudioFileTest, RoundTripsKeepSamplesLoopRootKeyAndAnalysis) {
  struct Case {
    const char* name;
    int channels, loopOn, alternating;
  } cases[] = {{"m.wav", 1, 1, 0}, {"s.wav", 2, 1, 1}, {"o.wav", 2, 0, 0},
               {"m.aif", 1, 1, 0}, {"s.aif", 2, 1, 1}, {"o.aif", 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EPtr<IAudioBuf> src = Ramp(c.channels, 1000);
    EPtr<IAudioAnalysis> analysis(CreateAudioAnalysis(src.Get(), nullptr));
    WriteLayout layout;
    layout.loopOn = c.loopOn;
    layout.alternating = c.alternating;
    layout.loopStart = 100;
    layout.loopEnd = 900;
    layout.rootKey = 72;
    layout.analysis = analysis.Get();
    Write(Path(c.name), *src, layout);
    EPtr<IAudioFile> f = Open(Path(c.name));
    EXPECT_EQ(f->GetNumChannels(), c.channels);
    EXPECT_EQ(f->GetSampleRate(), 44100);
    EXPECT_EQ(f->GetBitsPerSample(), 16);
    EXPECT_EQ(f->GetFrameCount(), 1000);
    EXPECT_EQ(f->GetLoopOn(), c.loopOn);
    EXPECT_EQ(f->GetLoopAlternating(), c.alternating);
    EXPECT_EQ(f->GetLoopStart(), 100);
    EXPECT_EQ(f->GetLoopEnd(), 900);
    EXPECT_EQ(f->GetRootKey(), 72);
    // This has to be an ASSERT, since the lines after it dereference the analysis.
    ASSERT_NE(f->GetAnalysis(), nullptr);
    EXPECT_EQ(f->GetAnalysis()->GetNumFrames(), analysis->GetNumFrames());
    for (int k = 0; k < analysis->GetNumFrames(); ++k)
      EXPECT_EQ(f->GetAnalysis()->GetMarks()[k], analysis->GetMarks()[k]);
    EPtr<IAudioBuf> back = LoadAll(*f);
    for (int ch = 0; ch < c.channels; ++ch)
      for (int i = 0; i < 1000; ++i) {
        // Saved as value x 32768 rounded, loaded as x / 32768.
        const float expected = static_cast<float>(To16(src->GetSample(i, ch))) / 32768.0f;
        // Exact equality holds because dividing a 16-bit integer by 32768, a power of two, loses
        // nothing in a float: 0.5 is saved as 16384 and comes back as exactly 0.5.
        ASSERT_EQ(back->GetSample(i, ch), expected) << i;
      }
  }
}

// Pins the byte layout of both headers, which a round trip alone would not notice if the reader
// and the writer changed together.
TEST_F(AudioFileTest, WrittenHeadersHoldTheirGoldenBytes) {
  EPtr<IAudioBuf> src = Ramp(2, 10);
  WriteLayout layout;
  layout.loopOn = 1;
  layout.loopStart = 100;
  layout.loopEnd = 50;  // below the start: raised to start + 1
  Write(Path("g.wav"), *src, layout);
  const std::string wav = ReadFile(Path("g.wav"));
  // The header is 12 bytes of RIFF, 24 of "fmt ", 68 of "smpl" and 8 of "data", 112 in total. The
  // samples take 10 frames x 2 channels x 2 bytes = 40.
  ASSERT_EQ(wav.size(), 112u + 40u);
  EXPECT_EQ(wav.substr(104, 4), "data");
  // Every byte goes through uint8_t before it is widened; a plain char of 0x80 or more may be
  // negative and would fill the upper bits with ones.
  auto le32 = [&](const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
  };
  // The RIFF size leaves out its own 8-byte chunk header: 152 - 8 = 144.
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(le32(wav, 108), 40u);
  EXPECT_EQ(wav.substr(36, 4), "smpl");
  // The "smpl" body starts at 44 and has 36 fixed bytes before its first loop record. Within that
  // record the start lies at 8 and the end at 12, which gives offsets 88 and 92. The stored end is
  // inclusive, while the layout's end is one past the last looped frame.
  EXPECT_EQ(le32(wav, 44 + 36 + 8), 100u);  // start
  EXPECT_EQ(le32(wav, 44 + 36 + 12), 100u);  // end field: (100 + 1) - 1

  Write(Path("g.aif"), *src);
  const std::string aif = ReadFile(Path("g.aif"));
  // 12 bytes of FORM, 26 of "COMM", 26 of "MARK", 28 of "INST" and 16 of "SSND" with its offset
  // and block size fields make 108.
  ASSERT_EQ(aif.size(), 108u + 40u);
  EXPECT_EQ(aif.substr(12, 4), "COMM");
  // An 80-bit extended number: exponent 0x400E less the bias 16383 is 15, and the mantissa's top
  // 16 bits 0xAC44 are 44100. The explicit length is needed because the string holds zero bytes.
  const std::string rate44100("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
  EXPECT_EQ(aif.substr(20 + 8, 10), rate44100);
  EXPECT_EQ(aif.substr(38, 4), "MARK");
  EXPECT_EQ(aif.substr(64, 4), "INST");
  EXPECT_EQ(aif.substr(92, 4), "SSND");
  EPtr<IAudioFile> f = Open(Path("g.aif"));
  // The offsets are not part of IAudioFile, so the casts reach the concrete classes. "COMM" starts
  // at 12 and its body follows the 8-byte chunk header, at 20.
  EXPECT_EQ(dynamic_cast<TAudioFile*>(f.Get())->GetDataOffset(), 108);
  EXPECT_EQ(dynamic_cast<TFileChunk*>(dynamic_cast<TChunkedAudioFile*>(f.Get())->GetChunkTree()->FindChild("COMM"))
                ->GetBodyOffset(),
            20);
}

TEST(Extended, ConvertsRatesBothWays) {
  uint8_t b[10];
  DoubleToExtended(44100.0, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 10), std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10));
  EXPECT_EQ(ExtendedToDouble(b), 44100.0);
  // A fractional rate need only survive closely enough that truncation still gives 22050.
  DoubleToExtended(22050.7, b);
  EXPECT_EQ(static_cast<int>(ExtendedToDouble(b)), 22050);
  // All ten bytes zero must give exactly 0.0, although the mantissa has no leading one bit to
  // scale.
  const uint8_t zero[10] = {};
  EXPECT_EQ(ExtendedToDouble(zero), 0.0);
}

TEST_F(AudioFileTest, AiffRateOf22050Point7OpensAs22050) {
  EXPECT_EQ(OpenId(Aiff(1, 2, 16, 22050.7, std::string(4, '\1')).b, "r.aif"), 0u);
  EXPECT_EQ(Open(Path("r.aif"))->GetSampleRate(), 22050);
}

// The reader must not interpret the sound chunk before it knows the format, since chunks may come
// in either order. The big-endian words 0x4000 and 0xC000 are 16384 and -16384, so they load as
// 0.5 and -0.5.
TEST_F(AudioFileTest, AnAiffWhoseCommonChunkFollowsTheSoundReadsInTheStatedFormat) {
  // Four 16-bit mono frames: 0.5, -0.5, 0.25, 0; "COMM" written after "SSND".
  const std::string data("\x40\x00\xC0\x00\x20\x00\x00\x00", 8);
  Bytes f;
  f.big = true;
  uint8_t ext[10];
  DoubleToExtended(22050.0, ext);
  f.id("FORM").u32(0).id("AIFF");
  // The chunk size counts the 8 bytes of offset and block size as well as the samples, here 16 for
  // 8 bytes of data.
  f.id("SSND").u32(static_cast<uint32_t>(data.size() + 8)).u32(0).u32(0).raw(data);
  f.id("COMM").u32(18).u16(1).u32(4).u16(16).raw(std::string(reinterpret_cast<const char*>(ext), 10));
  // The FORM size was written as 0 and can be filled in only now that the length is known.
  f.at32(4, static_cast<uint32_t>(f.b.size() - 8));
  ASSERT_EQ(OpenId(f.b, "late.aif"), 0u);
  EPtr<IAudioFile> file = Open(Path("late.aif"));
  EXPECT_EQ(file->GetNumChannels(), 1);
  EXPECT_EQ(file->GetSampleRate(), 22050);
  ASSERT_EQ(file->GetFrameCount(), 4);
  EPtr<IAudioBuf> b = LoadAll(*file);
  EXPECT_FLOAT_EQ(b->GetSample(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(b->GetSample(1, 0), -0.5f);
  EXPECT_FLOAT_EQ(b->GetSample(2, 0), 0.25f);
}

TEST_F(AudioFileTest, SamplesOfEveryWidthLoadAsFloats) {
  // The byte strings are little-endian: the 24-bit sample 00 00 40 is 0x400000, and divided by
  // 2^23 it is 0.5. Stereo rows keep channel 1 silent, which for 8 bits means the byte 0x80.
  struct Case {
    const char* name;
    uint16_t tag, bits, channels;
    std::string data;       // two frames
    float first, second;    // channel 0 of frames 0 and 1
  } cases[] = {
      {"8 mono", 1, 8, 1, std::string("\x80\x00", 2), 0.0f, -128.0f / 128.0f},
      {"8 stereo", 1, 8, 2, std::string("\xC0\x80\x40\x80", 4), 64.0f / 128.0f, -64.0f / 128.0f},
      {"16 mono", 1, 16, 1, std::string("\x00\x40\x00\xC0", 4), 0.5f, -0.5f},
      {"16 stereo", 1, 16, 2, std::string("\x00\x40\0\0\x00\xC0\0\0", 8), 0.5f, -0.5f},
      {"24 mono", 1, 24, 1, std::string("\x00\x00\x40\x00\x00\xC0", 6), 0.5f, -0.5f},
      {"24 stereo", 1, 24, 2, std::string("\x00\x00\x40\0\0\0\x00\x00\xC0\0\0\0", 12), 0.5f, -0.5f},
      {"32 int mono", 1, 32, 1, std::string("\0\0\0\x40\0\0\0\xC0", 8), 0.5f, -0.5f},
      {"32 int stereo", 1, 32, 2, std::string("\0\0\0\x40\0\0\0\0\0\0\0\xC0\0\0\0\0", 16), 0.5f, -0.5f},
      {"32 float mono", 3, 32, 1, std::string("\0\0\0\x3F\0\0\x80\xBE", 8), 0.5f, -0.25f},
      {"32 float stereo", 3, 32, 2, std::string("\0\0\0\x3F\0\0\0\0\0\0\x80\xBE\0\0\0\0", 16), 0.5f, -0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(OpenId(Wav(c.tag, c.channels, 44100, c.bits, c.data).b), 0u);
    EPtr<IAudioFile> f = Open(Path("t.wav"));
    EXPECT_EQ(f->GetFrameCount(), 2);
    EPtr<IAudioBuf> b = LoadAll(*f);
    EXPECT_NEAR(b->GetSample(0, 0), c.first, 1e-6);
    EXPECT_NEAR(b->GetSample(1, 0), c.second, 1e-6);
    // A mistake in the interleaving would bring channel 0's nonzero values into the silent
    // channel.
    if (c.channels == 2) {
      EXPECT_EQ(b->GetSample(0, 1), 0.0f);
    }
  }
}

// 8-bit WAV samples are unsigned with their centre at 128, so 0x80, 0x00 and 0xFF become 0, -128
// and 127. AIFF bytes are already signed and must pass unchanged, so there 0x80 stays -128.
TEST_F(AudioFileTest, EightBitWavBytesBecomeSignedInTheBlock) {
  WriteFile(Path("t.wav"), Wav(1, 1, 8000, 8, std::string("\x80\x00\xFF", 3)).b);
  EPtr<IAudioFile> f = Open(Path("t.wav"));
  ASSERT_EQ(f->ReadBlock(0), 3);
  const int8_t* p = static_cast<const int8_t*>(f->GetSamplePtr(0, 0));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], -128);
  EXPECT_EQ(p[2], 127);
  WriteFile(Path("t.aif"), Aiff(1, 2, 8, 8000, std::string("\x80\x05", 2)).b);
  EPtr<IAudioFile> a = Open(Path("t.aif"));
  ASSERT_EQ(a->ReadBlock(0), 2);
  EXPECT_EQ(static_cast<const int8_t*>(a->GetSamplePtr(0, 0))[0], -128);
}

TEST_F(AudioFileTest, LoadingPassesThroughTheTransferBlock) {
  EPtr<IAudioBuf> src = Ramp(2, 1000);
  Write(Path("b.wav"), *src);
  // With a transfer block of 256 frames, 1000 frames arrive as three full blocks and one of 232,
  // and the read after the last frame returns 0, which ends the loop.
  EPtr<IAudioFile> f = Open(Path("b.wav"), 256);
  std::vector<int> blocks;
  for (int at = 0, n; (n = f->ReadBlock(at)) > 0; at += n) blocks.push_back(n);
  EXPECT_EQ(blocks, (std::vector<int>{256, 256, 256, 232}));
  // Load must deliver the whole file even though the blocks have just been read to the end.
  EPtr<IAudioBuf> b = LoadAll(*f);
  EXPECT_EQ(b->GetSample(999, 1), static_cast<float>(To16(src->GetSample(999, 1))) / 32768.0f);
  // A position before the start is held at frame 0.
  f->SeekTo(-5, 9);
  EXPECT_EQ(f->GetPosition(), 0);
}

// A file loaded into the planar float memory the sample maps and the tapedeck use and saved in
// its own format has the same sample data, byte for byte: integers of every width, floats,
// 8-bit WAV's unsigned bytes and AIFF's big-endian ones.
TEST_F(AudioFileTest, FilesLoadedAndSavedInTheirFormatKeepEverySample) {
  // A float has a 24-bit significand, so every 8-, 16- and 24-bit sample passes through it
  // exactly. The table has no 32-bit integers, which a float cannot all represent.
  struct Case {
    const char* name;
    int bits, isFloat, channels;
  } cases[] = {{"8m.wav", 8, 0, 1},   {"8s.wav", 8, 0, 2},   {"16m.wav", 16, 0, 1}, {"16s.wav", 16, 0, 2},
               {"24m.wav", 24, 0, 1}, {"24s.wav", 24, 0, 2}, {"fm.wav", 32, 1, 1},  {"fs.wav", 32, 1, 2},
               {"8m.aif", 8, 0, 1},   {"16s.aif", 16, 0, 2}, {"24m.aif", 24, 0, 1}, {"24s.aif", 24, 0, 2}};
  // The fixed seed gives the same data in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int frames = 3000, bytes = c.bits / 8;
    const bool aiff = std::string(c.name).find(".aif") != std::string::npos;
    std::string data(static_cast<size_t>(frames * c.channels * bytes), '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(random());
    if (c.isFloat) {
      // Floats as audio holds them: full scale and below, the extremes included.
      for (size_t i = 0; i < data.size(); i += 4) {
        // Random bytes could form NaN or infinity, so float data is overwritten value by value.
        // The first two floats, at offsets 0 and 4, are 1 and -1.
        const float v = i < 8 ? (i == 0 ? 1.0f : -1.0f) : std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
        std::memcpy(&data[i], &v, 4);
      }
    } else {
      // The extremes of the range first: the largest sample, then the smallest.
      const std::string top = bytes == 1 ? (aiff ? "\x7F" : "\xFF")
                              : aiff     ? "\x7F" + std::string(static_cast<size_t>(bytes) - 1, '\xFF')
                                         : std::string(static_cast<size_t>(bytes) - 1, '\xFF') + "\x7F";
      // A zero byte needs the string(1, '\0') form, because the literal "\0" would convert to an
      // empty string. For 24-bit WAV the two extremes are FF FF 7F and 00 00 80.
      const std::string bottom = bytes == 1 ? (aiff ? "\x80" : std::string(1, '\0'))
                                 : aiff     ? "\x80" + std::string(static_cast<size_t>(bytes) - 1, '\0')
                                            : std::string(static_cast<size_t>(bytes) - 1, '\0') + "\x80";
      data.replace(0, top.size(), top);
      data.replace(top.size(), bottom.size(), bottom);
    }
    const std::string file = aiff ? Aiff(static_cast<int16_t>(c.channels), frames, static_cast<int16_t>(c.bits), 44100, data).b
                                  : Wav(c.isFloat ? 3 : 1, static_cast<uint16_t>(c.channels), 44100,
                                        static_cast<uint16_t>(c.bits), data).b;
    WriteFile(Path(c.name), file);
    EPtr<IAudioBuf> memory;
    {
      // 3000 frames cross the block in steps of 1024, 1024 and 952, so block borders are covered.
      // The file is closed at the end of this scope, and the save works from memory alone.
      EPtr<IAudioFile> f = Open(Path(c.name), 1024);  // several transfer blocks
      memory = LoadAll(*f);
    }
    WriteLayout layout;
    layout.bits = c.bits;
    layout.isFloat = c.isFloat;
    Write(Path(std::string("out-") + c.name), *memory, layout);
    const std::string written = SampleDataBytes(ReadFile(Path(std::string("out-") + c.name)));
    ASSERT_EQ(written.size(), data.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of raw bytes.
    EXPECT_TRUE(written == data) << "the samples differ from the original's";
  }
}

// The format has to be checked before the target is created or truncated; otherwise a refused save
// would leave an empty file or destroy an existing one.
TEST_F(AudioFileTest, SavingAFormatWithoutAConversionWritesNothing) {
  EPtr<IAudioBuf> src = Ramp(1, 100);
  WriteLayout layout;
  layout.bits = 40;
  try {
    Write(Path("x.wav"), *src, layout);
    FAIL();
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), kMessageUnsupportedFormat);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("x.wav")));
  // An old file at the path stays as it was.
  WriteFile(Path("x.wav"), "old");
  EXPECT_THROW(Write(Path("x.wav"), *src, layout), TMessageError);
  EXPECT_EQ(ReadFile(Path("x.wav")), "old");
}

TEST_F(AudioFileTest, FilesOfOtherWritersOpen) {
  // Eight bytes are two stereo frames of 16 bits, the count that every case must report.
  const std::string frames(8, '\x10');
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      // "fmt " with an extension size, and the extensible form naming PCM.
      {"fmt 18", [&] {
         Bytes f;
         f.id("RIFF").u32(0).id("WAVE").id("fmt ").u32(18).u16(1).u16(2).u32(44100).u32(176400).u16(4).u16(16).u16(0);
         f.id("data").u32(8).raw(frames);
         f.at32(4, f.b.size() - 8);
         return f.b;
       }()},
      {"fmt 40", [&] {
         Bytes f;
         f.id("RIFF").u32(0).id("WAVE").id("fmt ").u32(40).u16(0xFFFE).u16(2).u32(44100).u32(176400).u16(4).u16(16);
         // The extension's 22 bytes are the valid bits (16), the speaker mask (3) and a 16-byte
         // format identifier. Its first two bytes name PCM, and the file opens although the other
         // 14 are zero.
         f.u16(22).u16(16).u32(3).u16(1).zeros(14);
         f.id("data").u32(8).raw(frames);
         f.at32(4, f.b.size() - 8);
         return f.b;
       }()},
      {"LIST", Wav(1, 2, 44100, 16, frames, Bytes().id("LIST").u32(4).id("INFO").b).b},
      {"odd chunk", Wav(1, 2, 44100, 16, frames, Bytes().id("abcd").u32(3).raw("xyz").u8(0).b).b},
      {"short RIFF size", [&] {
         Bytes f = Wav(1, 2, 44100, 16, frames);
         // The RIFF size is 4 bytes too small here, and both frames must still be found.
         f.at32(4, f.b.size() - 8 - 4);
         return f.b;
       }()},
      {"RIFF size beyond the file", [&] {
         Bytes f = Wav(1, 2, 44100, 16, frames);
         f.at32(4, 0xFFFFFFFF);
         return f.b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(OpenId(c.bytes), 0u);
    EPtr<IAudioFile> f = Open(Path("t.wav"));
    EXPECT_EQ(f->GetFrameCount(), 2);
    EXPECT_EQ(f->GetNumChannels(), 2);
    // Without a "smpl" chunk the loop is off and the root key is 60.
    EXPECT_EQ(f->GetLoopOn(), 0);
    EXPECT_EQ(f->GetRootKey(), 60);
  }
}

TEST_F(AudioFileTest, DamagedOrUnsupportedFilesGiveTheirMessages) {
  const std::string d(4, '\1');
  // Understates the RIFF size by the given number of bytes and leaves the rest of the file intact.
  auto shortRiff = [&](uint32_t by) {
    Bytes f = Wav(1, 1, 44100, 16, d);
    f.at32(4, f.b.size() - 8 - by);
    return f.b;
  };
  // Each row spoils one thing in an otherwise small file. In the last row the loop count
  // 0x10000000 times 24 bytes per loop is 0x180000000, which no longer fits 32 bits, so a bounds
  // check done in 32 bits would work with a wrapped size.
  struct Case {
    const char* name;
    std::string bytes;
    const char* file;
    unsigned id;
  } cases[] = {
      {"no fmt", Bytes().id("RIFF").u32(12).id("WAVE").id("data").u32(0).b, "t.wav", kMessageNotWave},
      {"0 channels", Wav(1, 0, 44100, 16, d).b, "t.wav", kMessageNotWave},
      {"0 bits", Wav(1, 1, 44100, 0, d).b, "t.wav", kMessageNotWave},
      {"rate 0", Wav(1, 1, 0, 16, d).b, "t.wav", kMessageNotWave},
      {"rate above 1000000", Wav(1, 1, 1000001, 16, d).b, "t.wav", kMessageNotWave},
      {"negative rate", Wav(1, 1, 0x80000000u, 16, d).b, "t.wav", kMessageNotWave},
      {"compressed tag", Wav(2, 1, 44100, 16, d).b, "t.wav", kMessageNotWave},
      {"16-bit float", Wav(3, 1, 44100, 16, d).b, "t.wav", kMessageNotWave},
      {"AIFF body as WAV", Aiff(1, 2, 16, 44100, d).b, "t.wav", kMessageNotWave},
      {"WAV body as AIFF", Wav(1, 1, 44100, 16, d).b, "t.aif", kMessageCorruptFile},
      {"short RIFF size by 2", shortRiff(2), "t.wav", kMessageCorruptFile},
      {"AIFF rate exponent 32767", [&] {
         Bytes f = Aiff(1, 2, 16, 44100, d);
         // Offsets 28 and 29 hold the sign and exponent of the rate. 0x7FFF is the exponent
         // reserved for infinity and NaN, so there is no usable rate.
         f.b[28] = '\x7F';
         f.b[29] = '\xFF';
         return f.b;
       }(), "t.aif", kMessageCorruptFile},
      {"AIFF 0 channels", Aiff(0, 2, 16, 44100, d).b, "t.aif", kMessageCorruptFile},
      {"AIFC compressed", [&] {
         Bytes f;
         f.big = true;
         uint8_t ext[10];
         DoubleToExtended(44100, ext);
         // The AIFC "COMM" body is 22 bytes: the 18 of plain AIFF and a four-letter compression
         // type.
         f.id("FORM").u32(0).id("AIFC").id("COMM").u32(22).u16(1).u32(2).u16(16);
         f.raw(std::string(reinterpret_cast<char*>(ext), 10)).id("ima4");
         f.id("SSND").u32(12).u32(0).u32(0).raw(d);
         f.at32(4, f.b.size() - 8);
         return f.b;
       }(), "t.aif", kMessageCorruptFile},
      {"SSND offset beyond its chunk", [&] {
         Bytes f = Aiff(1, 2, 16, 44100, d);
         // Offset 46 is the first field of the "SSND" body. An offset of 100 points far past the 4
         // bytes of samples.
         f.at32(46, 100);
         return f.b;
       }(), "t.aif", kMessageCorruptFile},
      {"smpl loop count beyond its chunk", Wav(1, 1, 44100, 16, d, Bytes().id("smpl").u32(36).u32(0).u32(0).u32(0)
                                                                        .u32(60).u32(0).u32(0).u32(0).u32(0x10000000).u32(0).b).b,
       "t.wav", kMessageCorruptFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenId(c.bytes, c.file), c.id);
  }
  // The data is one complete frame, 3 channels x 2 bytes, so the channel count is the only reason
  // left to refuse it. The 40-bit case below likewise has one complete 5-byte sample.
  EXPECT_EQ(OpenText(Wav(1, 3, 44100, 16, std::string(6, '\1')).b), "More than 2 channels are not supported.");
  EXPECT_EQ(OpenText(Wav(1, 1, 44100, 16, "").b), "The Audio-File doesn't contain any data.");
  EXPECT_EQ(OpenText(Wav(1, 1, 44100, 40, std::string(5, '\1')).b), "The Audio-File has more than 32 Bit resolution.");
  // The same bytes open under the name t.wav in the next check, so the refusal comes from the
  // extension alone. The message gives the file name without its folder.
  EXPECT_EQ(OpenText(Wav(1, 1, 44100, 16, d).b, "t.mid"), "t.mid is no WAV, AIFF or SD2 file!");
  EXPECT_EQ(OpenText(Wav(1, 1, 44100, 16, d).b), "");
}

// Both spellings of the AIFF extension, in any case, open as AIFF; other endings are refused.
TEST_F(AudioFileTest, AiffFilesOpenByEitherSpellingOfTheirExtension) {
  const std::string aiff = Aiff(1, 2, 16, 44100, std::string(4, '\1')).b;
  for (const char* name : {"t.aif", "t.AIF", "t.aiff", "t.AIFF", "t.Aiff"}) {
    SCOPED_TRACE(name);
    // OpenText also writes the file that the next line opens.
    EXPECT_EQ(OpenText(aiff, name), "");
    EXPECT_EQ(Open(Path(name))->GetFrameCount(), 2);
  }
  EXPECT_NE(OpenText(aiff, "t.aiffx").find("is no WAV, AIFF or SD2 file!"), std::string::npos);
}

TEST_F(AudioFileTest, FrameCountsNeverExceedTheBytesPresent) {
  Bytes f = Wav(1, 2, 44100, 16, std::string(16, '\1'));
  // Sixteen bytes at 4 bytes per stereo frame leave 4 frames, whatever the size field claims.
  f.at32(40, 0x7FFFFFF0);  // "data" claims far more than the file holds
  WriteFile(Path("t.wav"), f.b);
  EPtr<IAudioFile> w = Open(Path("t.wav"));
  EXPECT_EQ(w->GetFrameCount(), 4);
  // Both AIFF counts are overstated, the frames in "COMM" here and the "SSND" size below. The 6
  // bytes present hold 3 mono frames.
  Bytes a = Aiff(1, 0xFFFFFFFF, 16, 44100, std::string(6, '\1'));
  a.at32(42, 0x7FFFFFF0);
  WriteFile(Path("t.aif"), a.b);
  EXPECT_EQ(Open(Path("t.aif"))->GetFrameCount(), 3);
}

// A file cut short (its header promises more frames than follow) loads the frames it holds and
// says so once; a whole file says nothing.
TEST_F(AudioFileTest, AFileShorterThanItsHeaderLoadsWhatItHoldsAndSaysSo) {
  std::string data;
  for (int i = 0; i < 6; ++i) data += Bytes().u16(static_cast<uint32_t>(1000 * (i + 1))).b;  // 6 mono frames
  std::string bigData;
  for (int i = 0; i < 6; ++i) bigData += Bytes{"", true}.u16(static_cast<uint32_t>(1000 * (i + 1))).b;
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    int promised;  // 0: the file holds every frame
  } cases[] = {
      {"WAV whole", "t.wav", Wav(1, 1, 44100, 16, data).b, 0},
      {"WAV data size beyond the file", "t.wav", [&] {
         Bytes f = Wav(1, 1, 44100, 16, data);
         // 20 bytes promise 10 mono frames of 16 bits, while the 12 bytes present hold 6.
         f.at32(40, 20);  // 10 frames
         return f.b;
       }(), 10},
      {"AIFF whole", "t.aif", Aiff(1, 6, 16, 44100, bigData).b, 0},
      {"AIFF COMM frames beyond the sound chunk", "t.aif", Aiff(1, 9, 16, 44100, bigData).b, 9},
      {"AIFF sound chunk size beyond the file", "t.aif", [&] {
         Bytes f = Aiff(1, 6, 16, 44100, bigData);
         // The 8 covers the offset and block size fields; the other 24 bytes promise 12 frames.
         f.at32(42, 8 + 24);  // 12 frames
         return f.b;
       }(), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(c.file), c.bytes);
    // The sink collects message boxes in place of a dialog. It is installed before Open so that a
    // message from opening or from loading is counted, and it is declared before the scope object
    // so that it outlives it.
    platform::RecordingMessageBoxSink sink;
    platform::ScopedMessageBoxSink scoped(&sink);
    EPtr<IAudioFile> f = Open(Path(c.file));
    EXPECT_EQ(f->GetFrameCount(), 6);
    EPtr<IAudioBuf> b = LoadAll(*f);
    // The last frame, 6000, shows that the shortened load reaches the end of the data and stops
    // there.
    EXPECT_NEAR(b->GetSample(5, 0), 6000 / 32768.0f, 1e-6f);
    if (c.promised == 0) {
      EXPECT_TRUE(sink.shown.empty());
    } else {
      ASSERT_EQ(sink.shown.size(), 1u);
      EXPECT_EQ(sink.shown[0].text, std::string(c.file) + " is shorter than its header says: 6 of its " +
                                        std::to_string(c.promised) + " frames were read.");
    }
  }
}

TEST_F(AudioFileTest, AnAnalysisThatDoesNotFitTheFileIsDropped) {
  EPtr<IAudioBuf> src = Ramp(1, 1000);
  EPtr<IAudioAnalysis> analysis(CreateAudioAnalysis(src.Get(), nullptr));
  WriteLayout layout;
  layout.analysis = analysis.Get();
  Write(Path("a.wav"), *src, layout);
  std::string bytes = ReadFile(Path("a.wav"));
  // The analysis chunk follows the 112-byte header and 1000 mono frames of 2 bytes. Its body
  // starts 8 bytes later, and the offsets below count from there.
  ASSERT_EQ(bytes.substr(112 + 2000, 4), "Anal");
  // The last entry no longer equals the frame count.
  std::string bad = bytes;
  // The last entry is a little-endian 1000, 0x3E8. Changing its low byte to 01 makes it 0x301,
  // which is 769.
  bad[bad.size() - 4] = '\x01';
  WriteFile(Path("b.wav"), bad);
  EPtr<IAudioFile> f = Open(Path("b.wav"));
  EXPECT_EQ(f->GetAnalysis(), nullptr);
  EXPECT_EQ(f->GetFrameCount(), 1000);
  // A hop of 0 frames.
  bad = bytes;
  // Only the low byte of the record's third word is cleared, which gives 0 as long as the hop is
  // below 256.
  bad[112 + 2000 + 8 + 8] = 0;
  WriteFile(Path("c.wav"), bad);
  EXPECT_EQ(Open(Path("c.wav"))->GetAnalysis(), nullptr);
  // A damaged bit depth (the analysis record's fifth word) makes the file corrupt.
  bad = bytes;
  bad.replace(112 + 2000 + 8 + 16, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  // Unlike the two cases above, which lose only the analysis, this damage must refuse the whole
  // file.
  EXPECT_EQ(OpenId(bad, "d.wav"), kMessageCorruptFile);
}

// Every truncation and random mutations of valid files: one of the readers' messages or a file,
// never a crash (the sanitizer build checks the reads).
TEST_F(AudioFileTest, TruncatedAndMutatedFilesNeverCrash) {
  EPtr<IAudioBuf> src = Ramp(2, 50);
  EPtr<IAudioAnalysis> analysis(CreateAudioAnalysis(src.Get(), nullptr));
  WriteLayout layout;
  layout.loopOn = 1;
  layout.loopEnd = 40;
  layout.analysis = analysis.Get();
  std::mt19937 random(54);
  for (const char* name : {"v.wav", "v.aif"}) {
    Write(Path(name), *src, layout);
    const std::string valid = ReadFile(Path(name));
    std::vector<std::string> variants;
    // Lengths run 0, 3, 6 and so on, so the empty file and cuts inside the headers are included.
    for (size_t n = 0; n < valid.size(); n += 3) variants.push_back(valid.substr(0, n));
    for (int i = 0; i < 300; ++i) {
      std::string m = valid;
      // Up to four bytes change within the first 160. That range covers the headers, 112 bytes in
      // WAV and 108 in AIFF, where sizes and counts steer the reader, and the first samples. The
      // minimum keeps the index inside a shorter file.
      for (int k = 0; k < 4; ++k) m[random() % std::min<size_t>(m.size(), 160)] = static_cast<char>(random());
      variants.push_back(m);
    }
    for (const std::string& v : variants) {
      WriteFile(Path(name), v);
      try {
        EPtr<IAudioFile> f = Open(Path(name), 64);
        EPtr<IAudioBuf> b(CreateAudioBuf(1, 0, 32, f->GetNumChannels(), 44100, f->GetFrameCount(), 0));
        // A damaged file may load fewer frames than it reports but never more, since the buffer
        // was made for that count. Exceptions derived from std::logic_error are accepted; another
        // type, such as std::bad_alloc from an absurd size, fails the test.
        EXPECT_LE(f->Load(b.Get()), f->GetFrameCount());
      } catch (const std::logic_error&) {
      }
    }
  }
}

}  // namespace
