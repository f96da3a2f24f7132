// Tests of the hard-disk streaming wrapper over a stream held in memory.
#include "audiofiles/HDStreaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file of `frames` frames whose left sample is the frame index and right sample its negative.
class MemoryStream : public IHDStreamingImpl {
 public:
  // The wrapper obtains its stream through the factory, so this static pointer is how the fixture
  // gets at it; each newly built stream replaces the last one.
  explicit MemoryStream(THDStreaming& w) : wrapper(w) { last = this; }
  void StartPlayback(const TStr& file, int32_t, int32_t, bool runNow) override {
    jobs.push_back("play " + file.ToStd() + (runNow ? " now" : ""));
    // Every name but "missing.wav" opens. On a refusal the job is still logged, but the wrapper's
    // state stays as it was.
    open = file.ToStd() != "missing.wav";
    if (open) wrapper.SetState(THDStreaming::kPlaying);
    next = 0;
  }
  void StopPlayback(bool runNow) override {
    jobs.push_back(runNow ? "stop now" : "stop");
    // Stopping playback leaves a recording state alone; only kPlaying falls back to kIdle.
    if (wrapper.GetState() == THDStreaming::kPlaying) wrapper.SetState(THDStreaming::kIdle);
  }
  void StartRecording(const TStr& file, int32_t, int32_t, int32_t, bool) override {
    jobs.push_back("record " + file.ToStd());
    wrapper.SetState(THDStreaming::kRecording);
  }
  void StopRecording(bool) override { jobs.push_back("record stop"); wrapper.SetState(THDStreaming::kIdle); }
  void Reset(bool) override { jobs.push_back("reset"); wrapper.SetState(THDStreaming::kIdle); }
  // Past the end of a non-looped file the block holds zeros and the answer is false.
  bool ReadBlock(int32_t n, bool loop, float* const* block) override {
    // Counted before the early return, so failed fetches show up in the count too.
    ++reads;
    ended = false;
    if (damaged || !open) return false;
    // The start wraps before it is stored in current, which keeps current below frames while
    // looping: a next of 1152 becomes 152 for 1000 frames.
    if (loop) next %= frames;
    current = next;
    // Writes n + 1 frames, so each channel needs room for one more than n. The extra frame is the
    // right-hand neighbour for interpolation: 191.5 needs frames 191 and 192. next moves by n
    // only, so the same frame opens the following block.
    for (int32_t i = 0; i <= n; ++i) {
      const int32_t f = loop ? (next + i) % frames : next + i;
      block[0][i] = f < frames ? static_cast<float>(f) : 0.0f;
      block[1][i] = -block[0][i];
    }
    next += n;
    // The last block answers false even though it begins with valid frames: 960 + 192 >= 1000, yet
    // frames 960 to 999 are real. EndedInBlock() tells this case from a failed read, which leaves
    // ended false.
    ended = !loop && current + n >= frames;
    return !ended;
  }
  bool EndedInBlock() const override { return ended; }
  void WriteBlock(int32_t n, const float*, const float*, int32_t) override { written += n; }
  void TransferBlock(int32_t n, float* const*, int32_t) override { written += n; }
  void SetLoop(bool l) override { loopSet = l; }
  void SetBlockOverlap(int32_t f) override { overlap = f; }
  void SetStartPosition(int32_t) override {}
  bool HasPendingJobs() const override { return false; }
  int32_t GetCurrentPosition() const override { return current; }
  IAudioFile* GetAudioFile() const override { return nullptr; }
  bool IsFileOpen() const override { return open; }
  double GetFileSampleRate() const override { return 48000.0; }
  int32_t GetFileFrameCount() const override { return frames; }

  THDStreaming& wrapper;
  int32_t frames = 1000, next = 0, current = 0, reads = 0, written = 0, overlap = 0;
  bool open = false, damaged = false, loopSet = false, ended = false;
  std::vector<std::string> jobs;
  static MemoryStream* last;
};
MemoryStream* MemoryStream::last = nullptr;

class StreamingTest : public ::testing::Test {
 protected:
  // The factory has to be installed before the wrapper is constructed, because the stream is
  // picked up from MemoryStream::last straight afterwards.
  StreamingTest()
      : previous_(SetHDStreamingImplFactory([](THDStreaming& w) -> std::unique_ptr<IHDStreamingImpl> {
          return std::make_unique<MemoryStream>(w);
        })) {
    hd_ = std::make_unique<THDStreaming>();
    s_ = MemoryStream::last;
  }
  // Puts the earlier factory back so that later tests do not build MemoryStream objects.
  ~StreamingTest() override { SetHDStreamingImplFactory(previous_); }
  float Read(double p, int32_t ch = 0, int32_t* answer = nullptr) {
    // A marker outside the range of the stream's samples: if it survives, ReadBlock wrote nothing,
    // which differs from writing silence (0).
    float out = 12345.0f;
    const int32_t a = hd_->ReadBlock(&out, &p, ch);
    if (answer) *answer = a;
    // ReadBlock takes the position by pointer and may move it; the moved value is kept for tests
    // that check it.
    last_ = p;
    return out;
  }
  HDStreamingImplFactory previous_;
  std::unique_ptr<THDStreaming> hd_;
  MemoryStream* s_ = nullptr;
  double last_ = 0.0;
};

TEST_F(StreamingTest, IdleOrRecordingReadsNothing) {
  int32_t a = 1;
  EXPECT_EQ(Read(5.0, 0, &a), 12345.0f);
  EXPECT_EQ(a, 0);
  hd_->StartRecording("rec.wav", 0, 0, 0, true);
  EXPECT_EQ(Read(5.0, 0, &a), 12345.0f);
  EXPECT_EQ(a, 0);
  // The stream itself would report 1000 frames here, so the zeros are the wrapper's own answer
  // while recording.
  EXPECT_EQ(hd_->GetFrameCount(), 0);
  EXPECT_EQ(hd_->GetDurationMs(), 0.0);
}

TEST_F(StreamingTest, InterpolatesInsideTheBlockAndRefillsAtItsEnd) {
  hd_->StartPlayback("a.wav", 0, 0, true);
  EXPECT_EQ(hd_->GetFrameCount(), 1000);
  EXPECT_DOUBLE_EQ(hd_->GetDurationMs(), 1000.0 * 1000.0 / 48000.0);
  // The rows share one wrapper and build on each other, so their order matters; reads is the
  // running total of fetches. The last row shows that a call fetches at most one block: position
  // 576 gets block 384 and its last index, giving 575.
  struct Case { double p; float want; int reads; } cases[] = {
      {10.25, 0.0f, 1},     // the first read always refills and starts at the block start
      {20.0, 20.0f, 1},
      {191.5, 191.5f, 1},   // between frames 191 and 192
      {192.0, 192.0f, 2},   // refill, frame 0 of the next block
      {192.0 + 384.0, 384.0f + 191.0f, 3},  // two blocks ahead: the index stops at 191
  };
  for (const Case& c : cases) {
    int32_t a = 0;
    EXPECT_FLOAT_EQ(Read(c.p, 0, &a), c.want) << c.p;
    EXPECT_EQ(a, 1);
    EXPECT_EQ(s_->reads, c.reads) << c.p;
  }
  EXPECT_FLOAT_EQ(Read(400.0, 1), -400.0f);
}

TEST_F(StreamingTest, StartForcesARefillAndBehindTheBlockClampsToItsStart) {
  hd_->StartPlayback("a.wav", 0, 0, true);
  Read(0.0);
  // The first read fetches the block at 0 whatever the position, so it takes a second one to reach
  // block 192.
  Read(200.0);  // block 192..
  EXPECT_EQ(hd_->GetBlockStart(), 192);
  EXPECT_FLOAT_EQ(Read(100.0), 192.0f);  // fell behind: frame 0 of the block
  EXPECT_DOUBLE_EQ(last_, 192.0);
  const int reads = s_->reads;
  hd_->StartPlayback("a.wav", 0, 0, true);
  EXPECT_EQ(hd_->GetBlockStart(), 0);
  Read(5.0);  // inside the old range, fetched anyway
  EXPECT_EQ(s_->reads, reads + 1);
}

TEST_F(StreamingTest, EndOfFileWithAndWithoutLoop) {
  hd_->StartPlayback("a.wav", 0, 0, true);
  int32_t a = 1;
  // No new StartPlayback follows, so the answers of 1 in the loop below also show that this silent
  // read left the stream playing.
  EXPECT_EQ(Read(1000.0, 0, &a), 0.0f);
  EXPECT_EQ(a, 0);
  hd_->SetLoop(true);
  EXPECT_TRUE(s_->loopSet);
  double p = 0.0;
  float out = 0.0f;
  double before = 0.0;
  // The block at 960 holds frames 960 to 999 and then 0 to 151, so positions 1024 and 1088 are
  // still read without a wrap. The 18th step, 1152, needs a new block, which starts at 152; p
  // drops and the loop ends. The limit of 40 only guards against a position that fails to wrap.
  for (int k = 0; k < 40 && p >= before; ++k) {  // play on until the stream wraps
    before = p;
    p += 64.0;
    EXPECT_EQ(hd_->ReadBlock(&out, &p, 0), 1);
  }
  EXPECT_DOUBLE_EQ(p, 1152.0 - 1000.0);  // the position follows the wrap once
  EXPECT_FLOAT_EQ(out, 152.0f);
}

TEST_F(StreamingTest, TheFinalPartialBlockPlaysToTheLastFrameThenSilence) {
  s_->frames = 1000;  // 5 blocks of 192 and 40 frames
  hd_->StartPlayback("a.wav", 0, 0, true);
  for (int f = 0; f < 1000; ++f) {
    int32_t a = 0;
    ASSERT_EQ(Read(f, 0, &a), static_cast<float>(f)) << f;
    ASSERT_EQ(a, 1) << f;
    ASSERT_EQ(Read(f, 1), -static_cast<float>(f)) << f;
  }
  // The stream answered false for this block, yet its 40 valid frames had to be played: a false
  // answer alone must not be taken as a failure.
  EXPECT_EQ(hd_->GetBlockStart(), 960);
  EXPECT_FLOAT_EQ(Read(999.5), 999.0f * 0.5f);  // toward the zero behind the last frame
  EXPECT_EQ(hd_->GetState(), THDStreaming::kPlaying);
  // Fetching the ending block must not stop the stream; that waits for a position behind the last
  // frame.
  EXPECT_EQ(std::count(s_->jobs.begin(), s_->jobs.end(), "stop now"), 0);
  int32_t a = 1;
  EXPECT_EQ(Read(1000.0, 0, &a), 0.0f);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(s_->jobs.back(), "stop now");  // past the end: the stream stops once
  EXPECT_EQ(hd_->GetBlockStart(), 0);
}

TEST_F(StreamingTest, MissingOrDamagedFilesStopPlaybackWithSilence) {
  hd_->StartPlayback("missing.wav", 0, 0, true);
  int32_t a = 1;
  EXPECT_EQ(Read(0.0, 0, &a), 12345.0f);  // never started playing
  EXPECT_EQ(a, 0);
  // The stream would say 48000, so 44100 is the wrapper's fallback when no file is open.
  EXPECT_EQ(hd_->GetSampleRate(), 44100.0);
  hd_->StartPlayback("a.wav", 0, 0, true);
  // Set after the start, so playback is running when the fetch fails. Unlike the missing file,
  // this one writes 0 to the output and stops the stream.
  s_->damaged = true;
  EXPECT_EQ(Read(3.0, 0, &a), 0.0f);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(s_->jobs.back(), "stop now");
  EXPECT_EQ(hd_->GetState(), THDStreaming::kIdle);
  EXPECT_EQ(hd_->GetBlockStart(), 0);
}

TEST_F(StreamingTest, OddPositionsAndChannelsGiveSilence) {
  hd_->StartPlayback("a.wav", 0, 0, true);
  // With looping on, the end of the file cannot be the reason for the silence that follows.
  hd_->SetLoop(true);
  for (double p : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    int32_t a = 1;
    EXPECT_EQ(Read(p, 0, &a), 0.0f);
    EXPECT_EQ(a, 0);
  }
  int32_t a = 1;
  EXPECT_EQ(Read(5.0, 2, &a), 0.0f);
  EXPECT_EQ(a, 0);
  Read(5.0);
  // One refill leads from block 0 to block 192, and the index stops at 191: 192 + 191 = 383.
  EXPECT_FLOAT_EQ(Read(1e30, 0, &a), 383.0f);
  EXPECT_EQ(a, 1);  // far ahead: the index is clamped, no overflow
}

TEST_F(StreamingTest, ForwardersReachTheImplementation) {
  hd_->EnableBlockOverlap(true);
  EXPECT_EQ(s_->overlap, 1);
  EXPECT_FALSE(s_->loopSet);  // the loop flag is the wrapper's own here
  hd_->StartPlayback("a.wav", 1, 2, false);
  hd_->StopPlayback(false);
  hd_->StartRecording("r.wav", 1, 2, 3, false);
  hd_->StopRecording(false);
  hd_->Reset(false);
  float l[4] = {}, r[4] = {};
  float* ch[2] = {l, r};
  hd_->WriteBlock(4, l, r, 0);
  hd_->TransferBlock(4, ch, 0);
  // Comparing the whole list checks the order and the absence of extra calls; the missing " now"
  // shows that runNow arrived as false.
  EXPECT_EQ(s_->jobs, (std::vector<std::string>{"play a.wav", "stop", "record r.wav", "record stop", "reset"}));
  EXPECT_EQ(s_->written, 8);
}

TEST(StreamingWithoutImplementation, NeverPlays) {
  HDStreamingImplFactory previous = SetHDStreamingImplFactory(nullptr);
  THDStreaming hd;
  hd.StartPlayback("a.wav", 0, 0, true);
  float out = 7.0f;
  double p = 0.0;
  EXPECT_EQ(hd.ReadBlock(&out, &p, 0), 0);
  EXPECT_EQ(hd.GetSampleRate(), 44100.0);
  // There is no fixture here to restore the factory. The checks above are EXPECT and not ASSERT,
  // so a failure still reaches this line.
  SetHDStreamingImplFactory(previous);
}

// A stream whose blocks hold one value; safe to drive from two threads.
class SteadyStream : public IHDStreamingImpl {
 public:
  explicit SteadyStream(THDStreaming& w) : wrapper(w) {}
  void StartPlayback(const TStr&, int32_t, int32_t, bool) override { wrapper.SetState(THDStreaming::kPlaying); }
  void StopPlayback(bool) override { wrapper.SetState(THDStreaming::kIdle); }
  void StartRecording(const TStr&, int32_t, int32_t, int32_t, bool) override {}
  void StopRecording(bool) override {}
  void Reset(bool) override { wrapper.SetState(THDStreaming::kIdle); }
  bool ReadBlock(int32_t n, bool, float* const* block) override {
    // Every block is alike, so the expected sample does not depend on which block the audio thread
    // happens to be in.
    for (int32_t i = 0; i <= n; ++i) block[0][i] = block[1][i] = kValue;
    // Keeps the position within 0 to kFrames - 1, the range the thread test demands of
    // GetBlockStart().
    position.store((position.load() + n) % kFrames);
    return true;
  }
  void WriteBlock(int32_t, const float*, const float*, int32_t) override {}
  void TransferBlock(int32_t, float* const*, int32_t) override {}
  void SetLoop(bool) override {}
  void SetBlockOverlap(int32_t) override {}
  void SetStartPosition(int32_t) override {}
  bool HasPendingJobs() const override { return false; }
  int32_t GetCurrentPosition() const override { return position.load(); }
  IAudioFile* GetAudioFile() const override { return nullptr; }
  bool IsFileOpen() const override { return true; }
  double GetFileSampleRate() const override { return 48000.0; }
  int32_t GetFileFrameCount() const override { return kFrames; }

  static constexpr float kValue = 0.25f;
  static constexpr int32_t kFrames = 4800;
  THDStreaming& wrapper;
  std::atomic<int32_t> position{0};
};

TEST(StreamingThreads, StartAndStopOnTheGuiThreadWhileTheAudioThreadReads) {
  const HDStreamingImplFactory previous = SetHDStreamingImplFactory(
      [](THDStreaming& w) -> std::unique_ptr<IHDStreamingImpl> { return std::make_unique<SteadyStream>(w); });
  THDStreaming hd;
  hd.SetLoop(true);
  std::atomic<bool> done{false};
  std::atomic<int32_t> wrong{0};
  std::atomic<int64_t> produced{0};
  std::thread audio([&] {
    double p = 0.0;
    while (!done.load()) {
      // Reset on each pass, so an answer of 1 without a written sample is counted as wrong.
      float out = -1.0f;
      // An answer of 0 is legitimate while the other thread has playback stopped, so only
      // delivered samples are judged.
      if (hd.ReadBlock(&out, &p, 0) == 1) {
        ++produced;
        if (out != SteadyStream::kValue || hd.GetBlockStart() < 0 || hd.GetBlockStart() >= SteadyStream::kFrames)
          ++wrong;
      }
      p += 1.0;
      if (p >= SteadyStream::kFrames) p = 0.0;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    hd.StartPlayback(TStr("a.wav"), 0, 0, true);
    hd.SetLoop((i & 1) != 0);
    if (i % 7 == 0) hd.StopPlayback(true);
  }
  // The last pass, i = 19999, is a multiple of 7 and ends with a stop. Without this restart the
  // wait below might never see 1000 samples.
  hd.StartPlayback(TStr("a.wav"), 0, 0, true);
  while (produced.load() < 1000) std::this_thread::yield();
  done.store(true);
  // The thread uses hd and the counters by reference, so it must have finished before wrong is
  // judged and these locals go away.
  audio.join();
  EXPECT_EQ(wrong.load(), 0);
  SetHDStreamingImplFactory(previous);
}

}  // namespace
