// Tape decks in a running ensemble: the program's kernels and handlers record the input into
// the tape and play it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/Startup.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/HDStreaming.h"
#include "audiofiles/HDStreamingImpl.h"
#include "audiofiles/RecordBuffer.h"
#include "audiofiles/TapedeckKernels.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "platform/TimerService.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

using tapedeck::Cells;

// Audio In -> tape deck In (L and R) -> Audio Out, in the root.
struct DeckChain {
  // Type 440 has one audio input and 441 has two. The stereo deck gets the same source on both, so
  // a mono block can check either type. Every module is inserted and connected before the engine
  // is told which are its audio ends and updated.
  explicit DeckChain(int32_t type) {
    app::InstallProgramServices();
    using namespace enginetest;
    TSModul* ain = AddAudio(f.root, kTypeAudioIn);
    deck = TSModul::CreateByType(f.root, type, 1);
    EXPECT_GE(f.root->InsertChild(deck), 0);
    TSModul* aout = AddAudio(f.root, kTypeAudioOut);
    // Input 3 is the deck's first audio input here, and input 4 is the second one of type 441.
    const int32_t in = 3;
    EXPECT_TRUE(Connect(ain, 0, deck, in));
    if (type == 441) {
      EXPECT_TRUE(Connect(ain, 0, deck, in + 1));
    }
    EXPECT_TRUE(Connect(deck, 0, aout, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
  std::vector<float> Play(const std::vector<float>& x) { return enginetest::PlayMonoBlock(f.engine, x); }
  // An event on the deck's input through the engine's routine of that input.
  void Event(int32_t routine, float value) {
    // The routine is looked up again for each event, so an event uses what the deck resolves to at
    // that moment. A failed assertion only leaves this helper, and the calling test runs on.
    EventRoutine r = ResolveEventRoutine(deck, 1, routine);
    ASSERT_NE(r, nullptr) << routine;
    // The value travels as its bit pattern, not as a converted integer: 1.0f is sent as
    // 0x3F800000.
    r(deck->mpMem, 0, std::bit_cast<uint32_t>(value));
  }
  // The record is a view on the deck's memory. A test can take it once and still read the cells as
  // later events and blocks change them.
  tapedeck::Record Rec() const { return tapedeck::Record(deck->mpMem); }
  enginetest::EngineFixture f;
  TSModul* deck = nullptr;
};

// Despite its name this gives a sine of 0.01 radian per sample. It starts at 0 and never exceeds
// the scale, so a scale below 1 records without clipping.
std::vector<float> Ramp(int32_t n, float scale) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) x[static_cast<size_t>(k)] = scale * std::sin(0.01f * static_cast<float>(k));
  return x;
}

TEST(Tapedeck, RecordsItsInputAndPlaysItBackAtSpeedOne) {
  for (int32_t type : {440, 441}) {
    DeckChain c(type);
    ASSERT_NE(c.deck->mpMem, nullptr);
    EXPECT_EQ(GetModuleKernel(c.deck),
              type == 440 ? &tapedeck::TapedeckKernel1Ch : &tapedeck::TapedeckKernel2Ch);
    const tapedeck::Record r = c.Rec();
    EXPECT_EQ(r.I(Cells::kChannels), type == 440 ? 1 : 2);
    EXPECT_EQ(r.I(Cells::kMode), tapedeck::kModeMemory);
    EXPECT_EQ(r.F(Cells::kSpeed), 1.0f);

    // Monitoring before anything is recorded.
    const std::vector<float> x = Ramp(256, 0.5f);
    EXPECT_EQ(c.Play(x), x);

    c.Event(119, 1.0f);
    // The comparison is exact because the monitored signal is the float input itself. Only the
    // recorded copy goes through 16 bits.
    EXPECT_EQ(c.Play(x), x);  // the input is monitored while it is recorded
    EXPECT_EQ(r.F(Cells::kRec), 1.0f);
    c.Event(119, 0.0f);
    // Rec off fixes the recorded length: one block of 256 frames was played while recording.
    EXPECT_EQ(c.deck->mpRecordBuffer->GetRecordedFrames(), 256);
    EXPECT_TRUE(c.deck->mpRecordBuffer->IsModified());

    // Playback at speed 1 gives back the input in 16 bits; a silent input is not heard.
    c.Event(120, 1.0f);
    const std::vector<float> silence(256, 0.0f);
    const std::vector<float> y = c.Play(silence);
    // One 16-bit step is the allowed error. The input is silent here, so anything heard comes from
    // the tape.
    for (size_t k = 0; k < x.size(); ++k) ASSERT_NEAR(y[k], x[k], 1.0 / 32768.0) << type << " " << k;
    EXPECT_EQ(r.F(Cells::kPlay), 1.0f);
    EXPECT_EQ(r.F(Cells::kRec), 0.0f);
    // Past len + 1 without loop the deck stops and monitors again.
    const std::vector<float> after = c.Play(Ramp(8, 0.25f));
    // The 256 frames of the previous block bring the position to the end of the recording, and
    // these eight more carry it past len + 1.
    EXPECT_EQ(r.I(Cells::kState), tapedeck::kStopped);
    EXPECT_EQ(r.F(Cells::kPlay), 0.0f);
    // Only the last frame is compared, since the first ones of this block can still belong to the
    // playback.
    EXPECT_EQ(after.back(), Ramp(8, 0.25f).back());
    // The length is reported in whole milliseconds: 256 frames at 44100 Hz are 5.8 ms, which gives
    // 5.
    EXPECT_EQ(r.F(Cells::kLng), std::trunc(256 * 1000.0f / 44100.0f));
  }
}

TEST(Tapedeck, InputsBeyondTheRangeAreRecordedClipped) {
  DeckChain c(440);
  c.Event(119, 1.0f);
  c.Play({2.0f, -3.0f, 0.5f});
  c.Event(119, 0.0f);
  IAudioBuf* buf = c.deck->mpRecordBuffer->GetAudioBuf();
  // This is 32767/32768. The clipping is symmetric, so -3.0 ends at -32767/32768 and not at -1.
  EXPECT_EQ(buf->GetSample(0, 0), 0.999969482421875f);
  EXPECT_EQ(buf->GetSample(1, 0), -0.999969482421875f);
  EXPECT_NEAR(buf->GetSample(2, 0), 0.5f, 1.0 / 32768.0);
}

TEST(Tapedeck, PlayWithoutARecordingDoesNothing) {
  DeckChain c(441);
  c.Event(120, 1.0f);
  const std::vector<float> x = Ramp(16, 0.5f);
  EXPECT_EQ(c.Play(x), x);
  // The play request is refused at the event, so the deck goes on monitoring instead of playing an
  // empty tape.
  EXPECT_NE(c.Rec().I(Cells::kState), tapedeck::kPlaying);
  EXPECT_EQ(c.Rec().F(Cells::kPlay), 0.0f);
}

// A deck that recorded 100 frames of a ramp and plays them back.
struct PlayingDeck : DeckChain {
  static constexpr int32_t kLen = 100;
  explicit PlayingDeck(bool loop) : DeckChain(440) {
    std::vector<float> x(kLen);
    // The highest sample is 99/128, about 0.77, so nothing is clipped. Every frame but the first
    // is nonzero, which lets a test tell playback from silence.
    for (int32_t k = 0; k < kLen; ++k) x[static_cast<size_t>(k)] = static_cast<float>(k) / 128.0f;
    Event(119, 1.0f);
    Play(x);
    // The recording has to end before the Play event below, because Play is ignored while the deck
    // records.
    Event(119, 0.0f);
    Event(121, loop ? 1.0f : 0.0f);
    Event(120, 1.0f);
  }
  double Position() const { return tapedeck::PlayPosition(Rec()); }
};

TEST(Tapedeck, PositionAndSpeedEventsKeepThePlaybackInsideTheRecording) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    bool loop;
    int32_t routine;  // 239 Pos (ms), 247 Spd
    float value;
    int32_t ticks;
    double position;  // after the ticks; -1: stopped
  };
  // Frames per millisecond at 44100 Hz.
  const double msFrames = 44.1;
  // Each tick adds one step to the position. Pos 1 ms is frame 44.1, and one tick later it is
  // 45.1. With the loop on, 1000 ms is frame 44100, which folds to 1 + (44099 mod 100) = 100, and
  // the tick makes it 101. Without the loop the same Pos is past the end and stops the deck.
  const Case cases[] = {
      {"speed 1.2", false, 247, 1.2f, 10, 10 * static_cast<double>(1.2f)},
      {"negative speed stands still", false, 247, -1.0f, 10, 0.0},
      {"NaN speed stands still", false, 247, nan, 10, 0.0},
      {"Pos 1 ms", false, 239, 1.0f, 1, static_cast<double>(static_cast<float>(msFrames)) + 1.0},
      {"negative Pos starts at 0", false, 239, -500.0f, 1, 1.0},
      {"NaN Pos starts at 0", false, 239, nan, 1, 1.0},
      {"Pos far past the end loops into the recording", true, 239, 1000.0f, 1,
       1.0 + std::fmod(static_cast<double>(static_cast<float>(1000.0 * msFrames)) - 1.0, 100.0) + 1.0},
      {"Pos far past the end stops", false, 239, 1000.0f, 1, -1},
  };
  for (const Case& k : cases) {
    // A fresh deck for each case, already playing from position 0, so no speed or position is
    // carried over.
    PlayingDeck c(k.loop);
    c.Event(k.routine, k.value);
    // The block is as long as the number of ticks, one frame per tick.
    c.Play(std::vector<float>(static_cast<size_t>(k.ticks), 0.0f));
    if (k.position < 0) {
      EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kStopped) << k.what;
    } else {
      EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kPlaying) << k.what;
      EXPECT_NEAR(c.Position(), k.position, 1e-3) << k.what;
    }
  }
}

// The first pass starts at frame 0, but each wrap goes back to 1, so the loop period is the 100
// recorded frames.
TEST(Tapedeck, ALoopingPlaybackWrapsFromLenPlusOneToOneWithoutWrp) {
  PlayingDeck c(true);
  c.Play(std::vector<float>(PlayingDeck::kLen + 1, 0.0f));
  // After 101 ticks the position is exactly len + 1 and has not wrapped yet. The wrap is made by
  // the next tick, which plays from 1 and leaves the position at 2.
  EXPECT_DOUBLE_EQ(c.Position(), PlayingDeck::kLen + 1.0);
  c.Play({0.0f});
  EXPECT_DOUBLE_EQ(c.Position(), 2.0);  // played from 1
  // In memory mode the wrap leaves this cell at 0, unlike in disk mode, where each wrap sets it.
  EXPECT_EQ(c.Rec().F(Cells::kWrp), 0.0f);
  EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kPlaying);
}

TEST(Tapedeck, PauseHoldsThePlaybackEvenDuringARecall) {
  PlayingDeck c(false);
  c.Play(std::vector<float>(5, 0.0f));
  // Both events fall between raising and lowering the bulk update. Pause is obeyed there while
  // Play off is not, so the deck must still be playing afterwards.
  c.f.ensemble->RaiseBulkUpdate();
  c.Event(238, 1.0f);
  c.Event(120, 0.0f);  // ignored during the recall
  c.f.ensemble->LowerBulkUpdate();
  const std::vector<float> y = c.Play(std::vector<float>(4, 0.5f));
  // The input is 0.5 and the last played samples were nonzero, so zeros show that a paused deck
  // neither monitors nor holds its last output.
  EXPECT_EQ(y, std::vector<float>(4, 0.0f));
  EXPECT_DOUBLE_EQ(c.Position(), 5.0);
  EXPECT_EQ(c.Rec().F(Cells::kPse), 1.0f);
  EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kPlaying);
  c.Event(238, 0.0f);
  c.Play({0.0f});
  // The playback resumes where it was held: one tick from 5 gives 6.
  EXPECT_DOUBLE_EQ(c.Position(), 6.0);
  EXPECT_EQ(c.Rec().F(Cells::kPse), 0.0f);
}

TEST(Tapedeck, RecDuringAPlaybackRecordsFromFrameZero) {
  PlayingDeck c(false);
  c.Play(std::vector<float>(30, 0.0f));
  c.Event(119, 1.0f);
  c.Event(120, 1.0f);  // ignored while recording
  // Rec ends the running playback at once, and the Play event after it changes nothing.
  EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kRecording);
  c.Play({0.25f, 0.25f});
  EXPECT_EQ(c.Rec().F(Cells::kPlay), 0.0f);
  c.Event(119, 0.0f);
  // The new recording replaces the old one entirely: 2 frames are left, not 100, and frame 0 now
  // holds 0.25 where the ramp had 0.
  EXPECT_EQ(c.deck->mpRecordBuffer->GetRecordedFrames(), 2);
  EXPECT_NEAR(c.deck->mpRecordBuffer->GetAudioBuf()->GetSample(0, 0), 0.25f, 1.0 / 32768.0);
}

TEST(Tapedeck, AFullTapeEndsTheRecordingAndPlaysBackToItsEnd) {
  DeckChain c(441);
  c.deck->mpRecordBuffer->SetLengthMs(20);  // 882 frames
  const int32_t frames = c.deck->mpRecordBuffer->GetAudioBuf()->GetNumFrames();
  ASSERT_EQ(frames, 882);
  c.Event(119, 1.0f);
  // The block is five frames longer than the tape. The deck has to stop by itself in the middle of
  // the block, with no Rec off event.
  c.Play(std::vector<float>(static_cast<size_t>(frames) + 5, 0.5f));
  EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kStopped);
  EXPECT_EQ(c.Rec().F(Cells::kRec), 0.0f);
  EXPECT_EQ(c.deck->mpRecordBuffer->GetRecordedFrames(), frames);
  // Playback reads up to frame len + 1, after the tape's last frame.
  c.Event(120, 1.0f);
  // Four frames more than the tape holds carry the position past len + 1, where a deck without
  // loop stops.
  const std::vector<float> y = c.Play(std::vector<float>(static_cast<size_t>(frames) + 4, 0.0f));
  EXPECT_NEAR(y[static_cast<size_t>(frames) - 2], 0.5f, 1.0 / 32768.0);
  EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kStopped);
}

TEST(Tapedeck, PosCountsFramesAtTheRateOfTheRecording) {
  DeckChain c(440);
  c.deck->mpRecordBuffer->SetSampleRate(48000);
  c.deck->mpRecordBuffer->RefreshModule();
  c.Event(239, 1000.0f);
  // 1000 ms count as 48000 frames here, where a tape at 44100 Hz would give 44100. Nothing is
  // recorded, yet Pos is taken over.
  EXPECT_FLOAT_EQ(c.Rec().F(Cells::kPosFrames), 48000.0f);
  EXPECT_NEAR(tapedeck::PlayPosition(c.Rec()), 48000.0, 0.01);  // the ratio is kept as f32
}

TEST(Tapedeck, TheSetUpTurnsSpeedsOfZeroOrAboveTenBackIntoOne) {
  for (float speed : {0.0f, 11.0f, 1.2f}) {
    DeckChain c(440);
    c.Event(247, speed);
    c.deck->mpRecordBuffer->RefreshModule();
    // The event itself accepts the speed. Only the set-up, run here by the refresh, replaces 0 and
    // 11 with 1, while 1.2 passes unchanged.
    EXPECT_EQ(c.Rec().F(Cells::kSpeed), speed == 1.2f ? 1.2f : 1.0f) << speed;
    // The step has to be derived from the corrected speed, so it is 1 as well after a speed of 0
    // or 11.
    EXPECT_EQ(c.Rec().F(Cells::kStep), c.Rec().F(Cells::kSpeed)) << speed;
  }
}

TEST(Tapedeck, ChangingTheTapeStopsARecordingAndKeepsWhatWasRecorded) {
  DeckChain c(440);
  c.Event(119, 1.0f);
  c.Play(std::vector<float>(10, 0.5f));
  // The length changes in the middle of a recording, with no Rec off. The deck ends the recording
  // itself, keeps its 10 frames and sets the write index back to 0. The new capacity is 5 s at
  // 44100 Hz, 220500 frames.
  c.deck->mpRecordBuffer->SetLengthMs(5000);
  EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kStopped);
  EXPECT_EQ(c.Rec().I(Cells::kWriteIndex), 0);
  EXPECT_EQ(c.deck->mpRecordBuffer->GetRecordedFrames(), 10);
  EXPECT_EQ(c.Rec().I(Cells::kCapacity), 220500);
}

// ---- disk mode, through the program's streaming code and its timer jobs ----

// A 2-Ch deck in disk mode on a file of its own.
struct DiskDeck : DeckChain {
  DiskDeck() : DeckChain(441) {
    // The process id separates test processes running side by side, and the counter separates the
    // decks within one process.
    path = ::testing::TempDir() + "tapedeck-disk-" + std::to_string(::getpid()) + "-" + std::to_string(++sCount) + ".wav";
    std::filesystem::remove(path);
    // The name is set before disk mode is switched on, since the set-up for disk mode cues the
    // deck's file.
    deck->mpRecordBuffer->SetFileName(VM::QB::FileName(path));
    EXPECT_TRUE(deck->mpRecordBuffer->SetDiskMode(true));
    stream = deck->mpStream;
    impl = dynamic_cast<THDStreamingImpl*>(stream->GetImpl());
    EXPECT_NE(impl, nullptr);
  }
  ~DiskDeck() {
    // The stream lets go of the file before it is removed. This body runs before the members of
    // DeckChain are destroyed, so the stream still exists.
    stream->Reset(true);
    std::filesystem::remove(path);
  }
  // The timer runs the queued jobs.
  void RunJobs() {
    // Jobs run on the calling thread as the timer is advanced by hand. The loop is bounded, so a
    // job that never finishes fails the test instead of hanging it.
    for (int i = 0; i < 100 && stream->HasPendingJobs(); ++i) platform::guiTimers().advance(platform::kTimerPeriodMs);
    ASSERT_FALSE(stream->HasPendingJobs());
  }
  // Plays x in blocks of 256, each once the worker has read ahead of the playback and written
  // behind the recording (the engine would get a silent, counted window or lose frames
  // instead; it runs at the clock's pace).
  std::vector<float> PlayPaced(const std::vector<float>& x) {
    std::vector<float> y;
    for (size_t done = 0; done < x.size(); done += 256) {
      // Each block gets its own limit of five seconds. When it runs out the block is played
      // anyway, so a stalled worker shows up in the results and not as a hang.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!impl->IsDiskAhead() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      // The last block may be shorter: 88500 frames are 345 blocks of 256 and one of 180.
      const size_t n = std::min<size_t>(256, x.size() - done);
      const std::vector<float> part = Play(std::vector<float>(x.begin() + static_cast<long>(done), x.begin() + static_cast<long>(done + n)));
      y.insert(y.end(), part.begin(), part.end());
    }
    return y;
  }
  // Records x (after the stream is ready) and stops the recording.
  void RecordAll(const std::vector<float>& x) {
    Event(119, 1.0f);
    // Rec only queues the start of the stream, and frames played while jobs are pending are not
    // recorded. The jobs must run before x is played, or its beginning would be lost.
    RunJobs();
    PlayPaced(x);
    Event(119, 0.0f);
    // The stop is queued too. Running the jobs here leaves no stream work pending when the caller
    // sends Play.
    RunJobs();
  }
  static inline int sCount = 0;
  std::string path;
  THDStreaming* stream = nullptr;
  THDStreamingImpl* impl = nullptr;
};

std::vector<float> Sine(int32_t n, float amplitude) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) x[static_cast<size_t>(k)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * k / 44100.0));
  return x;
}

TEST(TapedeckDisk, TwoSecondsRecordedAndPlayedComeBackIn16Bits) {
  DiskDeck c;
  const tapedeck::Record r = c.Rec();
  ASSERT_EQ(r.I(Cells::kMode), tapedeck::kModeDisk);
  EXPECT_EQ(c.stream->GetState(), THDStreaming::kPlaying) << "the set-up cues the deck's file";

  // While the jobs are pending the ticks are skipped: outputs held, nothing recorded.
  c.Play(std::vector<float>(16, 0.25f));
  c.Event(119, 1.0f);
  EXPECT_TRUE(c.stream->HasPendingJobs());
  EXPECT_EQ(c.Play(std::vector<float>(300, 0.5f)), std::vector<float>(300, 0.25f));
  EXPECT_EQ(r.I(Cells::kWriteIndex), 0);
  EXPECT_EQ(r.F(Cells::kRec), 0.0f) << "Rec rises only once the stream records";
  c.RunJobs();
  ASSERT_EQ(c.stream->GetState(), THDStreaming::kRecording);

  const std::vector<float> x = Sine(88200, 0.8f);
  EXPECT_EQ(c.PlayPaced(x), x);  // monitored while recorded
  EXPECT_EQ(c.impl->GetDroppedFrames(), 0);
  EXPECT_EQ(r.F(Cells::kRec), 1.0f);
  c.Event(119, 0.0f);
  EXPECT_EQ(r.I(Cells::kState), tapedeck::kStopped);
  // State and length are settled by the event itself, before the queued stop has run.
  EXPECT_EQ(r.I(Cells::kLength), 88200);
  c.RunJobs();
  // One more block lets the deck bring its output cells up to date: 88200 frames are 2000 ms, and
  // Rec falls.
  c.Play({0.0f});
  EXPECT_EQ(r.F(Cells::kLng), 2000.0f);
  EXPECT_EQ(r.F(Cells::kRec), 0.0f);

  c.Event(120, 1.0f);
  EXPECT_EQ(r.I(Cells::kState), tapedeck::kPlaying);
  // The 300 extra frames take the playback past its end, so the stop can be checked below.
  const std::vector<float> y = c.PlayPaced(std::vector<float>(88200 + 300, 0.0f));
  EXPECT_EQ(r.F(Cells::kPlay), 1.0f);
  // The file's 16 bits round toward zero at 32767 steps: within two steps of 1/32768.
  for (size_t k = 0; k < x.size(); ++k) ASSERT_NEAR(y[k], x[k], 2.0 / 32768.0) << k;
  EXPECT_EQ(c.impl->GetLateBlocks(), 0);
  // Past the end without loop the deck stops and monitors again.
  EXPECT_EQ(r.I(Cells::kState), tapedeck::kStopped);
  EXPECT_EQ(y.back(), 0.0f);

  // The file left behind is a 16-bit stereo WAV of the recording.
  c.RunJobs();
  // The stream is reset first, so the deck no longer holds the file when it is opened for reading.
  c.stream->Reset(true);
  EPtr<IAudioFile> file = OpenAudioFileForReading(VM::QB::FileName(c.path), 0);
  EXPECT_EQ(file->GetFrameCount(), 88200);
  EXPECT_EQ(file->GetBytesPerSample(), 2);
  EXPECT_EQ(file->GetNumChannels(), 2);
}

TEST(TapedeckDisk, EveryWrapOfALoopedPlaybackSendsWrp) {
  DiskDeck c;
  c.Event(121, 1.0f);
  const int32_t len = 22050;
  c.RecordAll(Sine(len, 0.5f));
  c.Event(120, 1.0f);
  int wraps = 0;
  // This plays 263 blocks, 67328 frames in all, a little over three passes of 22050. A block is
  // much shorter than the recording, so it can hold at most one wrap.
  for (int32_t done = 0; done < 3 * len + 1000; done += 256) {
    c.PlayPaced(std::vector<float>(256, 0.0f));
    if (c.Rec().F(Cells::kWrp) == 1.0f) {
      ++wraps;
      // The cell is cleared by hand, so a 1 found after a later block can only come from a new
      // wrap.
      c.Rec().F(Cells::kWrp) = 0.0f;
    }
  }
  EXPECT_EQ(wraps, 3);
  EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kPlaying);
  EXPECT_LT(tapedeck::PlayPosition(c.Rec()), len);
}

TEST(TapedeckDisk, AFileTruncatedWhileItPlaysStopsTheDeckAtPos) {
  DiskDeck c;
  c.RecordAll(Sine(44100, 0.5f));
  c.Event(239, 10.0f);  // a Pos for the next playback; this one plays from 0
  c.Event(120, 1.0f);
  c.PlayPaced(std::vector<float>(2048, 0.0f));
  // The recording is 44100 stereo frames of 4 bytes, so cutting the file to 4096 bytes removes
  // nearly all of it while the playback is still near its start.
  std::filesystem::resize_file(c.path, 4096);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // How soon the deck meets the missing data depends on how far the worker has read ahead, so the
  // test plays on until the deck stops or ten seconds pass.
  while (c.Rec().I(Cells::kState) == tapedeck::kPlaying && std::chrono::steady_clock::now() < until) {
    c.PlayPaced(std::vector<float>(256, 0.0f));
    platform::guiTimers().advance(platform::kTimerPeriodMs);
  }
  EXPECT_EQ(c.Rec().I(Cells::kState), tapedeck::kStopped);
  // On this stop the deck returns to the stored Pos, 10 ms or frame 441, and not to the place
  // where reading failed.
  EXPECT_DOUBLE_EQ(tapedeck::PlayPosition(c.Rec()), c.Rec().F(Cells::kPosFrames));
}

TEST(TapedeckDisk, TheSetUpDoesNotOpenAMissingFile) {
  DiskDeck c;
  c.stream->Reset(true);
  std::filesystem::remove(c.path);
  // The stream is reset and the file removed before this refresh, so the set-up finds nothing to
  // cue and leaves the stream idle.
  c.deck->mpRecordBuffer->RefreshModule();
  EXPECT_EQ(c.stream->GetState(), THDStreaming::kIdle);
  EXPECT_EQ(c.stream->GetAudioFile(), nullptr);
  // Play queues the playback anyway; the deck waits while it is pending and monitors after it failed.
  c.Event(120, 1.0f);
  c.RunJobs();
  const std::vector<float> x = Ramp(64, 0.5f);
  EXPECT_EQ(c.Play(x), x);
  EXPECT_EQ(c.Rec().F(Cells::kPlay), 0.0f);
}

// ---- the handlers' stream calls, against a stand-in stream ----

// Writes down every call the deck makes; the test sets its state.
class CallLog : public IHDStreamingImpl {
 public:
  // The stream owns this object. The static pointer only gives the test access to the newest one,
  // and it is good as long as that stream lives.
  explicit CallLog(THDStreaming&) { last = this; }
  void StartPlayback(const TStr& f, int32_t ch, int32_t loop, bool now) override { Add("play " + f.ToStd(), ch, loop, now); }
  void StopPlayback(bool now) override { Add("stop", now); }
  void StartRecording(const TStr& f, int32_t bits, int32_t ch, int32_t rate, bool now) override {
    calls.push_back("record " + f.ToStd() + " " + std::to_string(bits) + " " + std::to_string(ch) + " " + std::to_string(rate) + (now ? " now" : ""));
  }
  void StopRecording(bool now) override { Add("record stop", now); }
  void Reset(bool now) override { Add("reset", now); }
  // The file name is left out, so "play 1 0" in the table stands for a prepared start, while a
  // plain StartPlayback would log its name as well.
  void StartPreparedPlayback(const TStr&, int32_t ch, int32_t loop, bool now) override { Add("play", ch, loop, now); }
  void StartPreparedRecording(const TStr&, int32_t bits, int32_t ch, int32_t rate, bool now) override {
    StartRecording(TStr(""), bits, ch, rate, now);
  }
  bool ReadBlock(int32_t, bool, float* const*) override { return false; }
  void WriteBlock(int32_t, const float*, const float*, int32_t) override {}
  void TransferBlock(int32_t n, float* const*, int32_t) override { calls.push_back("transfer " + std::to_string(n)); }
  void SetLoop(bool l) override { calls.push_back(l ? "loop on" : "loop off"); }
  void SetBlockOverlap(int32_t f) override { calls.push_back("overlap " + std::to_string(f)); }
  void SetStartPosition(int32_t f) override { calls.push_back("start at " + std::to_string(f)); }
  // With no job ever pending, the deck has nothing to wait for, and each event acts at once.
  bool HasPendingJobs() const override { return false; }
  int32_t GetCurrentPosition() const override { return 0; }
  IAudioFile* GetAudioFile() const override { return nullptr; }
  bool IsFileOpen() const override { return false; }
  double GetFileSampleRate() const override { return 44100.0; }
  int32_t GetFileFrameCount() const override { return 0; }

  void Add(const std::string& what, int32_t ch, int32_t loop, bool now) {
    // The suffix appears only for immediate calls. The expected texts have none, so they also
    // check that the handlers leave the work to the queue.
    calls.push_back(what + " " + std::to_string(ch) + " " + std::to_string(loop) + (now ? " now" : ""));
  }
  void Add(const std::string& what, bool now) { calls.push_back(what + (now ? " now" : "")); }
  std::vector<std::string> calls;
  static inline CallLog* last = nullptr;
};

TEST(TapedeckStreamCalls, EachEventInEachStateAndModeGivesItsStateAndCalls) {
  using V = std::vector<std::string>;
  constexpr int32_t kDisk = tapedeck::kModeDisk, kMemory = tapedeck::kModeMemory;
  constexpr int32_t kIdle = THDStreaming::kIdle, kStreamPlays = THDStreaming::kPlaying, kStreamRecords = THDStreaming::kRecording;
  struct Case {
    const char* what;
    // These values are forced into the deck and its stream before the event, so even combinations
    // that are hard to reach by playing can be tested.
    int32_t mode, state, streamState, routine;
    float value;
    int32_t newState;
    // The whole list is compared, so a missing, extra or reordered call fails the case.
    V calls;
  };
  // Rec off in disk mode shows why order matters: the 5 frames still in memory are transferred,
  // then the recording is stopped, then the file is cued for playback with one channel and no
  // loop.
  const Case cases[] = {
      {"Rec on, stopped, disk", kDisk, tapedeck::kStopped, kIdle, 119, 1.0f, tapedeck::kRecording,
       V{"reset", "record  16 1 44100"}},
      {"Rec on during a playback", kDisk, tapedeck::kPlaying, kStreamPlays, 119, 1.0f, tapedeck::kRecording,
       V{"reset", "record  16 1 44100"}},
      {"Rec on, recording", kDisk, tapedeck::kRecording, kStreamRecords, 119, 1.0f, tapedeck::kRecording, V{}},
      {"Rec off, recording 5 frames", kDisk, tapedeck::kRecording, kStreamRecords, 119, 0.0f, tapedeck::kStopped,
       V{"transfer 5", "record stop", "play 1 0"}},
      {"Rec off, stopped", kDisk, tapedeck::kStopped, kIdle, 119, 0.0f, tapedeck::kStopped, V{}},
      {"Play, stream idle", kDisk, tapedeck::kStopped, kIdle, 120, 1.0f, tapedeck::kPlaying, V{"play 1 0", "overlap 1"}},
      {"Play, stream cued", kDisk, tapedeck::kStopped, kStreamPlays, 120, 1.0f, tapedeck::kPlaying, V{"overlap 1"}},
      {"Play, stream records", kDisk, tapedeck::kStopped, kStreamRecords, 120, 1.0f, tapedeck::kStopped, V{}},
      {"Play during a disk playback", kDisk, tapedeck::kPlaying, kStreamPlays, 120, 1.0f, tapedeck::kPlaying, V{}},
      {"Play during a recording", kDisk, tapedeck::kRecording, kStreamRecords, 120, 1.0f, tapedeck::kRecording, V{}},
      {"Play off, playing", kDisk, tapedeck::kPlaying, kStreamPlays, 120, 0.0f, tapedeck::kStopped, V{"stop"}},
      {"Lp on", kDisk, tapedeck::kStopped, kIdle, 121, 1.0f, tapedeck::kStopped, V{"loop on"}},
      {"Pos 1000 ms, disk", kDisk, tapedeck::kStopped, kIdle, 239, 1000.0f, tapedeck::kStopped, V{"start at 44100"}},
      {"Rec on, memory", kMemory, tapedeck::kStopped, kIdle, 119, 1.0f, tapedeck::kRecording, V{"reset"}},
      {"Rec off, memory", kMemory, tapedeck::kRecording, kIdle, 119, 0.0f, tapedeck::kStopped, V{}},
      {"Play without data, memory", kMemory, tapedeck::kStopped, kIdle, 120, 1.0f, tapedeck::kStopped, V{}},
      {"Pos 1000 ms, memory", kMemory, tapedeck::kStopped, kIdle, 239, 1000.0f, tapedeck::kStopped, V{}},
  };
  app::InstallProgramServices();
  // The factory is replaced before any deck is built, because a deck's stream gets its
  // implementation while the deck is constructed.
  const HDStreamingImplFactory previous = SetHDStreamingImplFactory([](THDStreaming& w) -> std::unique_ptr<IHDStreamingImpl> {
    return std::make_unique<CallLog>(w);
  });
  for (const Case& k : cases) {
    DeckChain c(440);
    // This has to be read after the deck is built, as the pointer then refers to the log of this
    // deck's stream.
    CallLog& log = *CallLog::last;
    const tapedeck::Record r = c.Rec();
    r.SetI(Cells::kMode, k.mode);
    r.SetI(Cells::kState, k.state);
    r.SetI(Cells::kWriteIndex, k.state == tapedeck::kRecording ? 5 : 0);
    c.deck->mpStream->SetState(k.streamState);
    // 7 is a marker. In disk mode Pos must leave it alone and only tell the stream where to start,
    // while in memory mode it moves to 44100.
    tapedeck::SetPlayPosition(r, 7.0);
    // Building the deck may already have made calls, and only those of the event count.
    log.calls.clear();
    c.Event(k.routine, k.value);
    EXPECT_EQ(r.I(Cells::kState), k.newState) << k.what;
    EXPECT_EQ(log.calls, k.calls) << k.what;
    if (k.routine == 239) {
      EXPECT_EQ(tapedeck::PlayPosition(r), k.mode == kDisk ? 7.0 : 44100.0) << k.what;
    }
  }
  // Without this, later tests in the same process would build their decks on the call log.
  SetHDStreamingImplFactory(previous);
}

// ---- threads: the audio thread records and plays while the timer runs the jobs ----

TAudioEngine* gBlockEngine = nullptr;

// Rec and Play arrive on the audio thread between its blocks while the GUI thread's timer runs
// the stream jobs and the worker reads and writes the file (run under ThreadSanitizer by
// ./test tsan). The jobs wait for the engine's block end, as in the program.
TEST(TapedeckDiskThreads, RecAndPlayOnTheAudioThreadWhileTheTimerRunsTheJobs) {
  DiskDeck c;
  gBlockEngine = c.f.engine;
  // The wait captures nothing and reaches the engine through the global, which is therefore set
  // first.
  const StreamBlockEndWait previous = SetStreamBlockEndWait([](int32_t ms) { return gBlockEngine->WaitForBlockEnd(ms); });
  std::atomic<bool> done{false};
  std::atomic<int> cycles{0};
  std::thread audio([&] {
    const std::vector<float> x = Sine(128, 0.5f);
    const tapedeck::Record r = c.Rec();
    // Runs blocks until the cell holds the value (or a time-out), then `more` blocks.
    auto runUntil = [&](int32_t cell, float value, int more) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (r.F(cell) != value && std::chrono::steady_clock::now() < until) {
        c.Play(x);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      // The extra blocks are played even after a time-out, and the cell is read again after them.
      // The result is true only if the value still holds at the end.
      for (int i = 0; i < more; ++i) c.Play(x);
      return r.F(cell) == value;
    };
    for (int i = 0; i < 3; ++i) {
      c.Event(119, 1.0f);
      // 40 blocks of 128 frames record about 5120 frames. The 20 blocks played back below use
      // about half of them, so Play does not fall by itself before it is checked.
      const bool recorded = runUntil(Cells::kRec, 1.0f, 40);
      c.Event(119, 0.0f);
      runUntil(Cells::kRec, 0.0f, 4);
      c.Event(120, 1.0f);
      const bool played = runUntil(Cells::kPlay, 1.0f, 20);
      c.Event(120, 0.0f);
      runUntil(Cells::kPlay, 0.0f, 4);
      // A cycle counts only if both cells reached 1 and stayed there, so a time-out in either
      // phase shows in the final count.
      if (recorded && played) cycles.fetch_add(1);
    }
    done.store(true);
  });
  // The stream jobs run only when this thread advances the timer. It keeps doing so until the
  // audio thread is done, or the cells awaited there would never change.
  while (!done.load()) {
    platform::guiTimers().advance(platform::kTimerPeriodMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // After the join only this thread touches the deck, so the remaining jobs can be run without a
  // second player.
  audio.join();
  c.RunJobs();
  // The previous wait is put back once the jobs have finished and while this deck's engine still
  // exists, since the replaced one depends on that engine.
  SetStreamBlockEndWait(previous);
  EXPECT_EQ(cycles.load(), 3);
  EXPECT_GT(c.deck->mpRecordBuffer->GetRecordedFrames(), 0);
}

}  // namespace
