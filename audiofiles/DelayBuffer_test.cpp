// Delay buffers: length conversions, voice counts, sample-rate changes, the memory bound,
// saving a voice, and the buffers the engine gives delay modules.
#include "audiofiles/DelayBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/ModuleBuffers.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/TModulMem.h"
#include "base/MessageError.h"
#include "platform/MessageBox.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/definitions/DelayDefs.h"

namespace {

// Fixture for tests that make buffers directly, without an engine. Members are destroyed in
// reverse order, so the module goes before its ensemble, and the sink outlives the scope that
// points to it.
class DelayBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM::QB::RegisterBuiltinFileTypes();
    InstallAudioFileFactory();
    InstallModuleBuffers();
    module.mType = 341;
  }
  // The switch is global and changes how voice counts are rounded, so a test that turns it on must
  // not leave it on for the next one.
  void TearDown() override { SetVectorKernelsEnabled(false); }
  // The length is milliseconds unless inMs is false, then frames. The deleter calls Destroy, the
  // interface's own way to release the object, and an exception from the factory passes through to
  // the test.
  std::unique_ptr<IDelayBuffer, void (*)(IDelayBuffer*)> Make(int voices, int length, bool inMs = true) {
    return {CreateDelayBuffer(&module, voices, length, inMs), [](IDelayBuffer* b) { b->Destroy(); }};
  }
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope{&sink};
  TEnsemble ensemble{nullptr};
  TSModul module{&ensemble, nullptr, 0};
};

TEST(DelayBufferConversions, MillisecondsAndFramesAtEachRate) {
  struct Case { int64_t ms; int rate; int64_t frames; };
  // 1 ms at 44100 Hz is 44.1 frames and rounds up to 45. The last case is 44.1 billion frames,
  // which only a 64-bit result can hold.
  const Case toFrames[] = {{1000, 44100, 44100}, {1, 44100, 45}, {0, 44100, 0}, {1000, 48000, 48000},
                           {1, 48000, 48}, {999, 48000, 47952}, {1000000000, 44100, 44100000000}};
  for (const Case& c : toFrames) EXPECT_EQ(TDelayBuffer::MsToFrames(c.ms, c.rate), c.frames) << c.ms << " ms at " << c.rate;
  struct Back { int frames; int rate; int ms; };
  // This direction rounds toward zero: 44 frames are 0.998 ms and give 0, while 45 are 1.02 ms and
  // give 1. A rate of 0 answers 0 instead of dividing by it.
  const Back toMs[] = {{44100, 44100, 1000}, {45, 44100, 1}, {44099, 44100, 999}, {44, 44100, 0}, {200, 0, 0}};
  for (const Back& c : toMs) EXPECT_EQ(TDelayBuffer::FramesToMs(c.frames, c.rate), c.ms) << c.frames << " at " << c.rate;
}

TEST_F(DelayBufferTest, LengthInMillisecondsOrFrames) {
  auto b = Make(1, 1000);
  EXPECT_EQ(b->GetNumVoices(), 1);
  EXPECT_EQ(b->GetLength(), 44100);
  EXPECT_EQ(b->GetLengthMs(), 1000);
  // Used only before the length change below, because a successful change replaces the voice
  // buffers and would leave this pointer stale.
  IAudioBuf* v = b->GetVoiceBuffer(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetNumFrames(), 44100);
  EXPECT_EQ(v->IsFloat(), 1);
  EXPECT_EQ(v->GetNumChannels(), 1);
  EXPECT_EQ(v->GetMargin(), 3);
  EXPECT_EQ(v->GetSample(44099, 0), 0.0f);

  b->SetLengthMs(1);
  EXPECT_EQ(b->GetLength(), 45);
  EXPECT_EQ(b->GetLengthMs(), 1);
  EXPECT_EQ(Make(2, 200, false)->GetLength(), 200);
}

TEST_F(DelayBufferTest, VoiceCountsRoundToVectorsAndClampTo1024) {
  struct Case { bool vector; int voices; int kept; };
  // Vectors hold four voices, so 3 becomes 4 and 5 becomes 8, but a single voice stays 1. Rounding
  // 1023 up ends exactly at the limit, and -3 is clamped to 0.
  const Case cases[] = {{true, 3, 4}, {false, 3, 3}, {true, 1, 1}, {false, 1, 1}, {true, 0, 0},
                        {true, 5, 8}, {false, 5000, 1024}, {true, 1023, 1024}, {false, -3, 0}};
  for (const Case& c : cases) {
    // Must come before Make, since the voice count is rounded when the buffer is created.
    SetVectorKernelsEnabled(c.vector);
    auto b = Make(c.voices, 1);
    EXPECT_EQ(b->GetNumVoices(), c.kept) << c.voices << " vector " << c.vector;
    for (int v = 0; v < c.kept; ++v) ASSERT_NE(b->GetVoiceBuffer(v), nullptr) << v;
    EXPECT_EQ(b->GetVoiceBuffer(c.kept), nullptr);
    EXPECT_EQ(b->GetVoiceBuffer(-1), nullptr);
  }
}

TEST_F(DelayBufferTest, VoiceChangesKeepTheSelectionInRange) {
  auto b = Make(4, 10);
  b->SetSelectedVoice(3);
  EXPECT_EQ(b->GetSelectedVoice(), 3);
  // The selection is 1-based, so with four voices these lie outside 1 to 4. They are ignored, not
  // clamped to the nearest voice.
  for (int ignored : {0, 5, -1}) {
    b->SetSelectedVoice(ignored);
    EXPECT_EQ(b->GetSelectedVoice(), 3) << ignored;
  }
  // The same count keeps the contents.
  b->GetVoiceBuffer(1)->SetSample(5, 0.5f, 0);
  b->SetNumVoices(4);
  EXPECT_EQ(b->GetVoiceBuffer(1)->GetSample(5, 0), 0.5f);

  // Voice 3 no longer exists, so the selection drops to the last voice, 2. Growing to 6 later does
  // not bring the 3 back.
  b->SetNumVoices(2);
  EXPECT_EQ(b->GetNumVoices(), 2);
  EXPECT_EQ(b->GetSelectedVoice(), 2);
  EXPECT_EQ(b->GetVoiceBuffer(2), nullptr);
  EXPECT_EQ(b->GetVoiceBuffer(1)->GetSample(5, 0), 0.0f);  // re-created silent
  b->SetNumVoices(6);
  EXPECT_EQ(b->GetSelectedVoice(), 2);
}

TEST_F(DelayBufferTest, SampleRateChangesKeepTheMilliseconds) {
  struct Case { int length; bool inMs; int frames48k; };
  // The length passes through whole milliseconds: 45 frames count as 1 ms and become 48, and 44099
  // frames count as 999 ms and become 47952.
  const Case cases[] = {{1000, true, 48000}, {45, false, 48}, {44099, false, 47952}};
  for (const Case& c : cases) {
    // The previous pass left the ensemble at 48000, so the rate is set back before the buffer is
    // made.
    ensemble.SetSampleRate(44100);
    auto b = Make(2, c.length, c.inMs);
    b->GetVoiceBuffer(0)->SetSample(0, 0.25f, 0);
    b->AdaptToSampleRate();  // unchanged rate: nothing happens
    EXPECT_EQ(b->GetVoiceBuffer(0)->GetSample(0, 0), 0.25f);
    ensemble.SetSampleRate(48000);
    b->AdaptToSampleRate();
    EXPECT_EQ(b->GetLength(), c.frames48k) << c.length;
    EXPECT_EQ(b->GetVoiceBuffer(1)->GetNumFrames(), c.frames48k);
    EXPECT_EQ(b->GetVoiceBuffer(0)->GetSampleRate(), 48000);
    EXPECT_EQ(b->GetVoiceBuffer(0)->GetSample(0, 0), 0.0f);
  }
}

TEST_F(DelayBufferTest, LengthsPastTheMemoryBoundKeepTheOldBuffers) {
  auto b = Make(4, 100);
  // Comparing this pointer later shows that a refused length keeps the very same buffers, not new
  // ones of the old size.
  IAudioBuf* before = b->GetVoiceBuffer(0);
  for (int ms : {1000000000, -5}) {
    sink.shown.clear();
    b->SetLengthMs(ms);
    EXPECT_EQ(b->GetLength(), 4410) << ms;
    EXPECT_EQ(b->GetVoiceBuffer(0), before);
    ASSERT_EQ(sink.shown.size(), 1u);
    // Finding the text at position 0 checks only the start of the message; what follows it is left
    // open.
    EXPECT_EQ(sink.shown[0].text.rfind("Couldn't change maximum Delay Time!\nNot enough memory !", 0), 0u) << sink.shown[0].text;
  }
  // All voices together are bounded: one voice of this length fits, 1024 of them do not.
  const int frames = static_cast<int>(TDelayBuffer::kMaxTotalSamples / 1024);
  // 1024 voices of 262144 frames are exactly 2^28 samples, and the six guard frames of each voice
  // take the total past the bound.
  EXPECT_THROW(CreateDelayBuffer(&module, 1024, frames, false), TMessageError);
  EXPECT_THROW(CreateDelayBuffer(&module, 1, 1000000000), TMessageError);
  // Fits the int parameter, but four voices of 2^28 frames are four times the bound, so the length
  // stays at 100 ms, 4410 frames.
  b->SetLength(static_cast<int>(TDelayBuffer::kMaxTotalSamples));
  EXPECT_EQ(b->GetLength(), 4410);
}

TEST_F(DelayBufferTest, SaveWritesTheSelectedVoiceAs16BitMono) {
  VM::QB::testing::TempFolder dir;
  auto b = Make(3, 10);
  // Opposite signs at the same frame show which voice was written. Selection 2 is voice buffer 1.
  b->GetVoiceBuffer(1)->SetSample(7, 0.5f, 0);
  b->GetVoiceBuffer(0)->SetSample(7, -0.5f, 0);
  b->SetSelectedVoice(2);
  const VM::QB::FileName file(dir / "voice.wav");
  ASSERT_TRUE(b->SaveToFile(file));
  EXPECT_TRUE(sink.shown.empty());

  EPtr<IAudioFile> in = OpenAudioFileForReading(file, 0x40000);
  // 10 ms is 441 frames, so the guard frames are not part of the file.
  EXPECT_EQ(in->GetFrameCount(), 441);
  EXPECT_EQ(in->GetNumChannels(), 1);
  EXPECT_EQ(in->GetBitsPerSample(), 16);
  EXPECT_EQ(in->GetSampleRate(), 44100);
  EXPECT_EQ(in->GetRootKey(), 60);
  EXPECT_EQ(in->GetLoopOn(), 0);
  EPtr<IAudioBuf> read(CreateAudioBuf(1, 0, 32, 1, 44100, in->GetFrameCount(), 0));
  in->Load(read.Get());
  EXPECT_NEAR(read->GetSample(7, 0), 0.5f, 1e-3f);  // voice buffer 1, not voice buffer 0
}

TEST_F(DelayBufferTest, SaveWithoutVoicesOrToABadPathReports) {
  VM::QB::testing::TempFolder dir;
  // A voice count past the memory bound leaves the buffer without voices.
  auto b = Make(2, 1000000, false);
  b->SetSelectedVoice(2);
  // 1024 voices of 1000000 frames are 1.024 billion samples against a bound of about 268 million.
  // Unlike a refused length, this throws and shows no message.
  EXPECT_THROW(b->SetNumVoices(1024), TMessageError);
  EXPECT_EQ(b->GetNumVoices(), 0);
  EXPECT_EQ(b->GetSelectedVoice(), 0);
  EXPECT_EQ(b->GetVoiceBuffer(0), nullptr);
  b->SetSelectedVoice(1);
  EXPECT_EQ(b->GetSelectedVoice(), 0);
  const VM::QB::FileName file(dir / "none.wav");
  EXPECT_FALSE(b->SaveToFile(file));
  EXPECT_FALSE(VM::QB::FileExists(file));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Couldn't save audio data to file none.wav!\n", 0), 0u);

  sink.shown.clear();
  // The length survived the failure, so new voices get 1000000 frames again. The selection is set
  // to 1 so that the next save can fail only on its path.
  b->SetNumVoices(1);
  b->SetSelectedVoice(1);
  EXPECT_EQ(b->GetVoiceBuffer(0)->GetNumFrames(), 1000000);
  EXPECT_FALSE(b->SaveToFile(VM::QB::FileName(dir / "missing/x.wav")));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Couldn't save audio data to file x.wav!\n", 0), 0u);
}

TEST_F(DelayBufferTest, EventRateSingleDelayKeepsFramesAcrossRateChanges) {
  TSModul single(&ensemble, nullptr, 0);
  single.mType = 340;
  single.mSignalMode = kSignalEvent;
  MODDEFS::DelayDef::MakeDelayBuffer(&single, &single.mpDelayBuffer, 1, 100);
  ASSERT_NE(single.mpDelayBuffer, nullptr);
  // At event rate the 100 gives 200 frames, two per unit of length and independent of the sample
  // rate; as milliseconds it would be 4410.
  EXPECT_EQ(single.mpDelayBuffer->GetLength(), 200);
  module.mpDelayBuffer = CreateDelayBuffer(&module, 1, 100);
  ensemble.SetSampleRate(48000);
  single.ResetBuffersAll();
  module.ResetBuffersAll();
  EXPECT_EQ(single.mpDelayBuffer->GetLength(), 200);
  EXPECT_EQ(module.mpDelayBuffer->GetLength(), 4800);
  // An audio-rate Single Delay takes milliseconds and follows the rate.
  TSModul audio(&ensemble, nullptr, 0);
  audio.mType = 340;
  audio.mSignalMode = kSignalAudio;
  MODDEFS::DelayDef::MakeDelayBuffer(&audio, &audio.mpDelayBuffer, 1, 100);
  EXPECT_EQ(audio.mpDelayBuffer->GetLength(), 4800);
}

TEST(DelayLength, SettingIsTruncatedAndBounded) {
  TSModul m(nullptr, nullptr, 0);
  struct Case { float setting; int32_t ms; };
  // The fraction is cut off, negatives and NaN give 0, and 3e9 saturates at INT32_MAX. A plain
  // cast of such out-of-range values would be undefined.
  const Case cases[] = {{1000.9f, 1000}, {0.0f, 0}, {-4.0f, 0}, {NAN, 0}, {INFINITY, INT32_MAX}, {-INFINITY, 0}, {3e9f, INT32_MAX}};
  for (const Case& c : cases) {
    m.mLength = c.setting;
    EXPECT_EQ(DelayLengthSetting(m), c.ms) << c.setting;
  }
}

// The engine gives delay modules their buffers with the voice count of their memory, and the
// buffers follow a change of the instrument's voices.
TEST(DelayBufferEngine, BuffersFollowTheVoiceMemory) {
  InstallModuleBuffers();
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector);
    SetVectorKernelsEnabled(vector);
    enginetest::EngineFixture f;
    TSModul* ins = enginetest::AddInstrument(f.root, 3);
    TSModul* tap = enginetest::AddAudio(ins, 341);
    tap->mLength = 10.0f;
    // The update builds the module's voice memory and its delay buffer, so both are checked only
    // after it.
    f.engine->UpdateAfterChange(f.root);
    ASSERT_NE(tap->mpMem, nullptr);
    ASSERT_NE(tap->mpDelayBuffer, nullptr);
    EXPECT_EQ(tap->mpDelayBuffer->GetNumVoices(), vector ? 4 : 3);
    EXPECT_EQ(tap->mpDelayBuffer->GetLength(), 441);

    ins->mpInstr->SetVoiceCounts(6, 1, 1);
    f.engine->UpdateAfterChange(f.root);
    EXPECT_EQ(tap->mpDelayBuffer->GetNumVoices(), vector ? 8 : 6);
    // One voice stays one even with vector kernels on, so this also covers shrinking from 8 to 1.
    ins->mpInstr->SetVoiceCounts(1, 1, 1);
    f.engine->UpdateAfterChange(f.root);
    EXPECT_EQ(tap->mpDelayBuffer->GetNumVoices(), 1);
    ins->DeleteChild(tap, 1, 0);
  }
  // This test has no fixture to reset the global switch.
  SetVectorKernelsEnabled(false);
}

// While audio runs, a kernel may still hold the old voice buffers for the block it is in: they
// are released only after the block, by the engine.
TEST(DelayBufferEngine, ReplacedVoiceBuffersOutliveTheRunningBlock) {
  enginetest::EngineFixture f;
  TSModul m(f.ensemble.get(), nullptr, 0);
  m.mType = 341;
  IDelayBuffer* b = CreateDelayBuffer(&m, 4, 10);
  // The baseline already includes the four voice buffers just made, so the counts below are
  // relative to it.
  const int live = TAudioBuf::LiveCount();
  f.engine->SetAudioRunning(true);
  b->SetNumVoices(2);
  EXPECT_EQ(TAudioBuf::LiveCount(), live + 2);  // four retired, two new
  f.engine->SetAudioRunning(false);
  b->SetNumVoices(1);
  // Four retired buffers and one new one make five, one more than the baseline of four.
  EXPECT_EQ(TAudioBuf::LiveCount(), live + 1);  // without audio the two go at once
  b->Destroy();
  EXPECT_EQ(TAudioBuf::LiveCount(), live);      // the four wait for the engine
  // Destroying the ensemble releases the four retired buffers, which brings the count to what it
  // was before the delay buffer was made.
  f.ensemble.reset();
  EXPECT_EQ(TAudioBuf::LiveCount(), live - 4);
}

}  // namespace
