// Tests of the sample buffers: format, conversions of every width, margins, the buffer record
// and the sample heap.
#include "audiofiles/AudioBuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/MessageError.h"
#include "io/TInOut.h"

namespace {

// Drives the buffers through their interface: values are stored and read back in several widths
// and both layouts, wrapped reads and margins are compared with hand-worked frames, and records go
// to a memory file and back, with damaged ones refused. The buffers sit in EPtr holders and go at
// the end of their scope. The first test relies on that, since it expects the shared live count to
// be 0 when it starts and when it ends.
TEST(AudioBuf, DefaultsAndFormat) {
  EXPECT_EQ(TAudioBuf::LiveCount(), 0);
  {
    EPtr<IAudioBuf> b(CreateAudioBuf());
    EXPECT_EQ(TAudioBuf::LiveCount(), 1);
    EXPECT_EQ(b->GetNumChannels(), 2);
    EXPECT_EQ(b->GetSampleRate(), 44100);
    EXPECT_EQ(b->GetBitsPerSample(), 32);
    EXPECT_TRUE(b->IsFloat());
    EXPECT_FALSE(b->IsInterleaved());
    EXPECT_EQ(b->GetNumFrames(), 0);
    EXPECT_EQ(b->GetChannelData()[0], nullptr);
    EPtr<IAudioBuf> six(CreateAudioBuf(0, 0, 16, 6, 44100, 10, 0));
    // The constructor cuts six channels down to two, which the stream size below reflects.
    EXPECT_EQ(six->GetNumChannels(), 2);
    EXPECT_EQ(six->GetStreamSize(), 2 * 2 * 10 + 24);
    // A negative count is refused before the old memory is touched, so the 10 frames are still
    // there afterwards.
    EXPECT_THROW(six->Allocate(-1), std::bad_alloc);
    six->Allocate(0);
    EXPECT_EQ(six->GetNumFrames(), 10);
  }
  EXPECT_EQ(TAudioBuf::LiveCount(), 0);  // the heap went with the last buffer
}

TEST(AudioBuf, SamplesOfEveryWidthConvertBothWays) {
  struct Case {
    int bits;
    float scale;
  } cases[] = {{8, 1.0f / 127}, {12, 1.0f / 32767}, {16, 1.0f / 32767}, {20, 1.0f / 8388607}, {24, 1.0f / 8388607},
               {32, 1.0f / 2147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    for (int interleaved : {0, 1}) {
      EPtr<IAudioBuf> b(CreateAudioBuf(0, interleaved, c.bits, 2, 44100, 4, 1));
      EXPECT_EQ(b->GetSample(0, 0), 0.0f);
      b->SetSample(0, 0.5f, 1);
      b->SetSample(1, -0.5f, -1);
      b->SetSample(-1, 0.25f, 0);
      b->SetSample(-2, 0.25f, 0);  // beyond the margin: ignored
      // Repeats the truncation in SetSample: at 16 bits 0.5 is stored as 16383, slightly below one
      // half.
      const float half = static_cast<float>(static_cast<int64_t>(0.5 / static_cast<double>(c.scale))) * c.scale;
      EXPECT_NEAR(b->GetSample(0, 1), half, 1e-6);
      EXPECT_EQ(b->GetSample(0, 0), 0.0f);
      EXPECT_NEAR(b->GetSample(1, 0), -half, 1e-6);
      EXPECT_NEAR(b->GetSample(1, 1), -half, 1e-6);
      EXPECT_GT(b->GetSample(-1, 0), 0.2f);
    }
  }
  EPtr<IAudioBuf> w(CreateAudioBuf(0, 0, 16, 1, 44100, 2, 0));
  w->SetSample(0, 1.5f, 0);  // no clipping: the low 16 bits of 49150
  int16_t v;
  std::memcpy(&v, w->GetSamplePtr(0, 0), 2);
  EXPECT_EQ(v, static_cast<int16_t>(49150 & 0xFFFF));
}

TEST(AudioBuf, WrappedReadsAndMargins) {
  EPtr<IAudioBuf> b(CreateAudioBuf(1, 0, 32, 1, 44100, 10, 2));
  for (int i = 0; i < 10; ++i) b->SetSample(i, static_cast<float>(i), 0);
  EXPECT_EQ(b->GetSampleWrapped(-1, 0), 9.0f);
  EXPECT_EQ(b->GetSampleWrapped(10, 0), 0.0f);
  EXPECT_EQ(b->GetSampleWrapped(-10, 0), 0.0f);
  b->FillMargins();
  EXPECT_EQ(b->GetSample(10, 0), 0.0f);
  EXPECT_EQ(b->GetSample(11, 0), 1.0f);
  // The front margin copies frames 7 and 8, which n - m + i - 1 gives for i = 0 and 1.
  EXPECT_EQ(b->GetSample(-2, 0), 7.0f);
  EXPECT_EQ(b->GetSample(-1, 0), 8.0f);
}

TEST(AudioBuf, RecordsRoundTripAndBadRecordsAreRefused) {
  EPtr<IAudioBuf> b(CreateAudioBuf(0, 0, 16, 2, 22050, 5, 0));
  for (int i = 0; i < 5; ++i) b->SetSample(i, 0.1f * i, -1);
  MemoryFile out;
  out.openOwned(3, 256, 256);
  b->WriteToStream(out);
  // 5 frames of 2 channels at 2 bytes plus the 24-byte header make 44.
  EXPECT_EQ(out.tell(), b->GetStreamSize());
  out.seek(0, 0);
  // Reading replaces this whole format except the margin, which the record lacks.
  EPtr<IAudioBuf> r(CreateAudioBuf(1, 0, 32, 1, 44100, 0, 3));
  r->ReadFromStream(out, 0);
  EXPECT_EQ(r->GetNumChannels(), 2);
  EXPECT_EQ(r->GetSampleRate(), 22050);
  EXPECT_EQ(r->GetBitsPerSample(), 16);
  EXPECT_EQ(r->GetMargin(), 3);
  // Exact equality holds because the raw 16-bit values are copied, not converted.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r->GetSample(i, 1), b->GetSample(i, 1));

  struct Bad {
    const char* name;
    int32_t frames, channels, interleaved, bits;
  } bad[] = {{"interleaved", 1, 1, 1, 16}, {"3 bytes", 1, 1, 0, 24}, {"3 channels", 1, 3, 0, 16},
             {"0 channels", 1, 0, 0, 16}, {"frames beyond the stream", 1000000, 1, 0, 16},
             // Damaged bit depths are refused before any arithmetic on them.
             {"bits 0x7FFFFFFF", 1, 1, 0, 0x7FFFFFFF}, {"bits INT32_MIN", 1, 1, 0, INT32_MIN},
             {"bits -1", 1, 1, 0, -1}, {"bits 0", 1, 1, 0, 0}, {"bits 33", 1, 1, 0, 33}};
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    MemoryFile m;
    m.openOwned(3, 256, 256);
    m.WriteInt32(c.frames).WriteInt32(c.channels).WriteInt32(44100).WriteInt32(c.interleaved).WriteInt32(c.bits);
    // The first 0 is the float flag; the second leaves four bytes of sample data, enough for one
    // mono frame, so the one-frame mono cases are refused for their own damaged field.
    m.WriteInt32(0).WriteInt32(0);
    m.seek(0, 0);
    EXPECT_THROW(r->ReadFromStream(m, 0), TMessageError);
  }
  MemoryFile sink;
  sink.openOwned(3, 256, 256);
  EPtr<IAudioBuf> packed(CreateAudioBuf(0, 1, 16, 2, 44100, 4, 0));
  EXPECT_THROW(packed->WriteToStream(sink), TMessageError);
  // The refusal comes before the header, so nothing is written.
  EXPECT_EQ(sink.tell(), 0);
}

}  // namespace
