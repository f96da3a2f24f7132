// Tests of disk streaming: jobs on the timer, windows from disk and memory, recording, faults,
// and the worker thread against a reader thread.
#include "audiofiles/HDStreamingImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "platform/MessageBox.h"

namespace {
using namespace audiofiles_test;

constexpr int kWindow = THDStreaming::kBlockLength;

// Inside the 16-bit range (recording clamps the extremes).
int16_t Left(int frame) { return static_cast<int16_t>(frame * 3 % 30000); }
int16_t Right(int frame) { return static_cast<int16_t>(-(frame % 30000)); }

std::string Ramp(int frames, bool big) {
  Bytes d;
  d.big = big;
  for (int i = 0; i < frames; ++i) d.u16(static_cast<uint16_t>(Left(i))).u16(static_cast<uint16_t>(Right(i)));
  return d.b;
}

float AsFloat(int16_t v) { return static_cast<float>(v) / 32768.0f; }


struct Recorded : platform::MessageBoxSink {
  platform::MessageAnswer show(const platform::MessageBoxRequest& r) override {
    texts.push_back(r.text);
    return platform::MessageAnswer::Ok;
  }
  std::vector<std::string> texts;
};

class DiskStream : public ::testing::Test {
 protected:
  DiskStream() : previousSink_(platform::setMessageBoxSink(&messages_)) {
    InstallAudioFileFactory();
    VM::QB::RegisterBuiltinFileTypes();
    impl_ = std::make_unique<THDStreamingImpl>(owner_, false);
  }
  ~DiskStream() override {
    impl_.reset();
    platform::setMessageBoxSink(previousSink_);
    for (const auto& p : paths_) std::remove(p.c_str());
  }
  std::string MakeFile(int frames, bool aiff = false) {
    const std::string p = ::testing::TempDir() + "hd_" + std::to_string(frames) + (aiff ? ".aif" : ".wav");
    WriteFile(p, aiff ? Aiff(2, frames, 16, 44100, Ramp(frames, true)).b : Wav(1, 2, 44100, 16, Ramp(frames, false)).b);
    paths_.push_back(p);
    return p;
  }
  std::string Temp(const std::string& name) {
    paths_.push_back(::testing::TempDir() + name);
    return paths_.back();
  }
  void Tick(int ticks = 1) { platform::guiTimers().advance(platform::kTimerPeriodMs * ticks); }
  bool Window(bool loop = false) {
    impl_->ServiceDisk();
    return impl_->ReadBlock(kWindow, loop, dest_);
  }
  // Frame j of the last window is file frame position + j (wrapping for a looped file).
  void ExpectWindowMatches(int frameCount, bool wrap) {
    const int p = impl_->GetCurrentPosition();
    for (int j = 0; j <= kWindow; ++j) {
      const int f = wrap ? (p + j) % frameCount : p + j;
      ASSERT_EQ(left_[j], AsFloat(Left(f))) << "position " << p << " frame " << j;
      ASSERT_EQ(right_[j], AsFloat(Right(f))) << "position " << p << " frame " << j;
    }
  }

  THDStreaming owner_;  // without a factory: its own implementation stays empty
  std::unique_ptr<THDStreamingImpl> impl_;
  Recorded messages_;
  platform::MessageBoxSink* previousSink_;
  std::vector<std::string> paths_;
  float left_[kWindow + 1] = {}, right_[kWindow + 1] = {};
  float* dest_[2] = {left_, right_};
};

TEST_F(DiskStream, WindowsOverlapByOneFrameFromDiskAndFromMemory) {
  for (const int frames : {6000, 800}) {  // 800 < two blocks of 516: held in memory
    for (const bool aiff : {false, true}) {
      impl_->SetBlockOverlap(1);
      impl_->StartPlayback(TStr::FromStd(MakeFile(frames, aiff)), 2, 0, true);
      ASSERT_EQ(owner_.GetState(), THDStreaming::kPlaying);
      EXPECT_EQ(impl_->GetFramesPerBlock(), 516);
      int expected = 0;
      while (expected + kWindow + 1 <= frames) {
        ASSERT_TRUE(Window());
        EXPECT_EQ(impl_->GetCurrentPosition(), expected);
        ExpectWindowMatches(frames, false);
        expected += kWindow;
      }
      impl_->Reset(true);
      EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
      EXPECT_FALSE(impl_->IsFileOpen());
    }
  }
}

TEST_F(DiskStream, LoopedFilesWrapWithoutAGap) {
  for (const int frames : {516 * 5 / 2, 700}) {
    impl_->SetBlockOverlap(1);
    impl_->StartPlayback(TStr::FromStd(MakeFile(frames)), 2, 1, true);
    for (int w = 0; w < 3 * frames / kWindow; ++w) {
      ASSERT_TRUE(Window(true));
      ExpectWindowMatches(frames, true);
      ASSERT_LT(impl_->GetCurrentPosition(), frames);
    }
    impl_->Reset(true);
  }
}

TEST_F(DiskStream, AFileEndingInsideAWindowGivesSilenceAndFalse) {
  for (const int frames : {3000, 700}) {
    impl_->SetBlockOverlap(1);
    impl_->StartPlayback(TStr::FromStd(MakeFile(frames)), 2, 0, true);
    bool more = true;
    int windows = 0;
    while ((more = Window()) && windows < 100) ++windows;
    EXPECT_EQ(windows, (frames - 1) / kWindow);
    const int p = impl_->GetCurrentPosition();
    const int inFile = frames - p;
    ASSERT_GT(inFile, 0);
    ASSERT_LT(inFile, kWindow + 1);
    EXPECT_EQ(left_[inFile - 1], AsFloat(Left(frames - 1)));
    for (int j = inFile; j <= kWindow; ++j) ASSERT_EQ(left_[j], 0.0f) << j;
    impl_->Reset(true);
  }
}

TEST_F(DiskStream, JobsRunOnePerTickInOrderAndA21stIsDropped) {
  const std::string file = MakeFile(4000);
  impl_->StartPlayback(TStr::FromStd(file), 2, 0, false);
  EXPECT_TRUE(impl_->HasPendingJobs());
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
  impl_->StartRecording(TStr::FromStd(Temp("hd_ignored.wav")), 16, 2, 44100, false);
  Tick();
  EXPECT_EQ(owner_.GetState(), THDStreaming::kPlaying);
  EXPECT_TRUE(impl_->HasPendingJobs());
  EXPECT_FALSE(impl_->ReadBlock(kWindow, false, dest_)) << "pending jobs keep the audio side away";
  Tick();  // recording while playing is ignored
  EXPECT_EQ(owner_.GetState(), THDStreaming::kPlaying);
  EXPECT_FALSE(std::filesystem::exists(paths_.back()));
  EXPECT_FALSE(impl_->HasPendingJobs()) << "a job is pending until it has run, no longer";
  EXPECT_TRUE(impl_->ReadBlock(kWindow, false, dest_));

  // 20 queued resets fill the queue; the 21st job, a new playback, is dropped.
  impl_->Reset(true);
  for (int i = 0; i < 20; ++i) impl_->Reset(false);
  impl_->StartPlayback(TStr::FromStd(file), 2, 0, false);
  Tick(25);
  EXPECT_FALSE(impl_->HasPendingJobs());
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
}

// Two threads queue at once (the audio thread and the GUI thread do): every job is kept while
// there is room, each runs once, and the jobs stay pending until the last has run. A prepared
// job plays the name prepared before it.
TEST_F(DiskStream, JobsFromTwoThreadsAreEachRunOnceAndPreparedJobsPlayThePreparedFile) {
  std::atomic<bool> go{false};
  auto post = [&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 9; ++i) impl_->StopPlayback(false);
  };
  std::thread a(post), b(post);
  go.store(true);
  a.join();
  b.join();
  impl_->PrepareFileName(TStr::FromStd(MakeFile(3000)));
  impl_->StartPreparedPlayback(TStr(), 2, 0, false);
  impl_->StartPreparedPlayback(TStr(), 2, 0, false);  // the 20th fits, a 21st would be dropped
  impl_->Reset(false);
  Tick(18);
  EXPECT_TRUE(impl_->HasPendingJobs());
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
  Tick();
  EXPECT_EQ(owner_.GetState(), THDStreaming::kPlaying);
  EXPECT_EQ(impl_->GetFileFrameCount(), 3000);
  EXPECT_TRUE(impl_->HasPendingJobs());
  Tick();  // playing already: the second start does nothing
  EXPECT_FALSE(impl_->HasPendingJobs());
  EXPECT_EQ(owner_.GetState(), THDStreaming::kPlaying);
  Tick(3);
  EXPECT_EQ(owner_.GetState(), THDStreaming::kPlaying) << "the reset was dropped, the queue was full";
}

TEST_F(DiskStream, StopPlaybackRewindsToTheStartFrameAndKeepsTheFile) {
  impl_->SetBlockOverlap(1);
  impl_->SetStartPosition(1000);
  impl_->StartPlayback(TStr::FromStd(MakeFile(8000)), 2, 0, true);
  for (int w = 0; w < 10; ++w) ASSERT_TRUE(Window());
  EXPECT_EQ(impl_->GetCurrentPosition(), 1000 + 9 * kWindow);
  impl_->StopPlayback(false);
  Tick(2);
  EXPECT_TRUE(impl_->IsFileOpen());
  EXPECT_EQ(owner_.GetState(), THDStreaming::kPlaying);
  ASSERT_TRUE(Window());  // the blocks read ahead before the rewind are dropped
  ASSERT_TRUE(Window());
  EXPECT_EQ(impl_->GetCurrentPosition(), 1000);
  ExpectWindowMatches(8000, false);
}

TEST_F(DiskStream, ALateBlockGivesSilenceAndPlaybackStaysInPlace) {
  impl_->SetBlockOverlap(1);
  impl_->StartPlayback(TStr::FromStd(MakeFile(20000)), 2, 0, true);
  ASSERT_TRUE(impl_->ReadBlock(kWindow, false, dest_));  // the start job read the first blocks
  EXPECT_EQ(impl_->GetLateBlocks(), 0);
  EXPECT_EQ(impl_->GetCurrentPosition(), 0);
  ExpectWindowMatches(20000, false);
  // The disk falls behind: windows run dry, give silence, and keep their positions.
  int expected = 0;
  while (impl_->GetLateBlocks() == 0) {
    ASSERT_TRUE(impl_->ReadBlock(kWindow, false, dest_));
    expected += kWindow;
    ASSERT_EQ(impl_->GetCurrentPosition(), expected);
  }
  ASSERT_TRUE(Window());
  EXPECT_EQ(impl_->GetCurrentPosition(), expected + kWindow);
  ExpectWindowMatches(20000, false);
}

// A rewind asked for at once (as the audio thread does at a file's end) takes effect with the next
// window, before the disk has read from the start frame again: the blocks read ahead before it
// never play, the windows stay silent at the start frame until the disk has rewound.
TEST_F(DiskStream, ARewindHoldsTheWindowsAtTheStartFrameUntilTheDiskHasRewound) {
  impl_->SetBlockOverlap(1);
  impl_->SetStartPosition(1000);
  impl_->StartPlayback(TStr::FromStd(MakeFile(8000)), 2, 0, true);
  for (int w = 0; w < 3; ++w) ASSERT_TRUE(impl_->ReadBlock(kWindow, false, dest_));
  EXPECT_EQ(impl_->GetCurrentPosition(), 1000 + 2 * kWindow);
  impl_->StopPlayback(true);
  for (int w = 0; w < 2; ++w) {
    ASSERT_TRUE(impl_->ReadBlock(kWindow, false, dest_));
    EXPECT_EQ(impl_->GetCurrentPosition(), 1000);
    for (int j = 0; j <= kWindow; ++j) ASSERT_EQ(left_[j], 0.0f) << j;
  }
  ASSERT_TRUE(Window());
  EXPECT_EQ(impl_->GetCurrentPosition(), 1000);
  ExpectWindowMatches(8000, false);
  ASSERT_TRUE(Window());
  EXPECT_EQ(impl_->GetCurrentPosition(), 1000 + kWindow);
  ExpectWindowMatches(8000, false);
}

// A disk far behind catches up a few blocks at a time: the frames missed span more blocks than
// one pass reads, so windows run dry again while still skipping. Each window keeps its place in
// time and, once data comes, holds the file's frames at that place.
TEST_F(DiskStream, ADiskFarBehindCatchesUpInPlaceAcrossSeveralBlocks) {
  impl_->SetBlockOverlap(1);
  impl_->StartPlayback(TStr::FromStd(MakeFile(40000)), 2, 0, true);
  int expected = 0;
  ASSERT_TRUE(impl_->ReadBlock(kWindow, false, dest_));
  // The start read eight blocks; 60 windows run past them without the disk.
  for (int w = 0; w < 60; ++w) {
    ASSERT_TRUE(impl_->ReadBlock(kWindow, false, dest_));
    expected += kWindow;
    ASSERT_EQ(impl_->GetCurrentPosition(), expected) << "window " << w;
  }
  ASSERT_GT(impl_->GetLateBlocks(), 0);
  // Each pass of the disk reads eight blocks (4128 frames), fewer than the windows are ahead.
  bool matched = false;
  for (int w = 0; w < 120 && expected + 2 * kWindow < 40000; ++w) {
    if (w % 4 == 0) impl_->ServiceDisk();
    const int late = impl_->GetLateBlocks();
    ASSERT_TRUE(impl_->ReadBlock(kWindow, false, dest_));
    expected += kWindow;
    ASSERT_EQ(impl_->GetCurrentPosition(), expected) << "window " << w;
    if (impl_->GetLateBlocks() == late) {
      ExpectWindowMatches(40000, false);
      matched = true;
    }
  }
  EXPECT_TRUE(matched);
}

TEST_F(DiskStream, ADamagedFileIsReportedAndLeavesTheStateIdle) {
  const std::string p = Temp("hd_damaged.wav");
  WriteFile(p, "RIFF\x04\x00\x00\x00WAVEjunk");
  impl_->StartPlayback(TStr::FromStd(p), 2, 0, true);
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
  EXPECT_FALSE(impl_->IsFileOpen());
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0].rfind("The file " + p + " cannot be opened.\n", 0), 0u) << messages_.texts[0];
  EXPECT_GT(messages_.texts[0].size(), ("The file " + p + " cannot be opened.\n").size());
}

// 32-bit integer files stream as integers, not as the bit patterns of floats; a stereo one,
// for which there is no conversion, is refused as a format that is not supported.
TEST_F(DiskStream, ThirtyTwoBitIntegerFilesPlayAsIntegers) {
  const int frames = 600;
  Bytes mono;
  for (int i = 0; i < frames; ++i) mono.u32(static_cast<uint32_t>((i - 300) * 65536));
  const std::string p = Temp("hd_int32.wav");
  WriteFile(p, Wav(1, 1, 44100, 32, mono.b).b);
  impl_->StartPlayback(TStr::FromStd(p), 1, 0, true);
  ASSERT_EQ(owner_.GetState(), THDStreaming::kPlaying) << (messages_.texts.empty() ? "" : messages_.texts.back());
  ASSERT_TRUE(Window());
  for (int j = 0; j < kWindow; ++j) ASSERT_EQ(left_[j], static_cast<float>(j - 300) / 32768.0f) << j;
  impl_->Reset(true);

  const std::string q = Temp("hd_int32s.wav");
  WriteFile(q, Wav(1, 2, 44100, 32, mono.b).b);
  impl_->StartPlayback(TStr::FromStd(q), 2, 0, true);
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
  ASSERT_FALSE(messages_.texts.empty());
  EXPECT_NE(messages_.texts.back().find("is currently not supported"), std::string::npos) << messages_.texts.back();
}

TEST_F(DiskStream, AFileTruncatedWhileItStreamsGivesSilenceAndAReset) {
  const std::string p = MakeFile(40000);
  impl_->StartPlayback(TStr::FromStd(p), 2, 0, true);
  std::filesystem::resize_file(p, 20000);
  bool failed = false;
  for (int w = 0; w < 400 && !failed; ++w) failed = !Window();
  EXPECT_TRUE(failed);
  Tick();
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
  EXPECT_FALSE(impl_->IsFileOpen());
}

TEST_F(DiskStream, ARecordingThatCannotBeCreatedIsReportedAndLeavesTheStateIdle) {
  const std::string p = ::testing::TempDir() + "hd-no-such-folder/take.wav";
  impl_->StartRecording(TStr::FromStd(p), 16, 2, 44100, true);
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
  EXPECT_FALSE(impl_->IsFileOpen());
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0].rfind("The file " + p + " cannot be opened for writing.\n", 0), 0u) << messages_.texts[0];
  EXPECT_NE(messages_.texts[0].find("hd-no-such-folder does not exist"), std::string::npos) << messages_.texts[0];
}

class Recording : public DiskStream {
 protected:
  // Records frames (left = i / 40000, right = -left) in blocks of `chunk`.
  void Record(int frames, int chunk) {
    std::vector<float> l(static_cast<size_t>(chunk)), r(static_cast<size_t>(chunk));
    for (int done = 0; done < frames; done += chunk) {
      const int n = std::min(chunk, frames - done);
      for (int i = 0; i < n; ++i) {
        l[static_cast<size_t>(i)] = AsFloat(Left(done + i));
        r[static_cast<size_t>(i)] = AsFloat(Right(done + i));
      }
      impl_->WriteBlock(n, l.data(), r.data(), 0);
      impl_->ServiceDisk();
    }
  }
  void ExpectFile(const std::string& path, int frames) {
    if (frames == 0) {  // a finished file with an empty "data" chunk (the reader refuses it)
      const std::string bytes = ReadFile(path);
      const size_t at = bytes.find("data");
      ASSERT_NE(at, std::string::npos);
      ASSERT_EQ(bytes.size(), at + 8);
      EXPECT_EQ(bytes.substr(at + 4, 4), std::string(4, '\0'));
      return;
    }
    EPtr<IAudioFile> back = Open(path, frames);
    ASSERT_EQ(back->GetFrameCount(), frames);
    ASSERT_EQ(back->ReadBlock(0), frames);
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(i, 0)), To16(AsFloat(Left(i)))) << i;
      ASSERT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(i, 1)), To16(AsFloat(Right(i)))) << i;
    }
  }
};

TEST_F(Recording, BlocksWrittenThenStoppedReadBackEqual) {
  for (const int frames : {40000, 100, 0}) {  // whole blocks and a rest; shorter than a block; none
    const std::string p = Temp("hd_rec_" + std::to_string(frames) + ".wav");
    impl_->StartRecording(TStr::FromStd(p), 16, 2, 44100, true);
    ASSERT_EQ(owner_.GetState(), THDStreaming::kRecording) << (messages_.texts.empty() ? "" : messages_.texts.back());
    EXPECT_EQ(impl_->GetFramesPerBlock(), 16374);
    Record(frames, 256);
    impl_->StopRecording(false);
    Tick();
    EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
    ExpectFile(p, frames);
  }
}

// While it records, the take is under its own name, and a reader gets every block that
// reached the disk: a process killed now would leave exactly that.
TEST_F(Recording, ATakeInProgressReadsBackUpToItsLastBlockUnderItsName) {
  for (const char* name : {"hd_running.wav", "hd_running.aif"}) {
    SCOPED_TRACE(name);
    const std::string p = Temp(name);
    impl_->StartRecording(TStr::FromStd(p), 16, 2, 44100, true);
    ASSERT_EQ(owner_.GetState(), THDStreaming::kRecording);
    ASSERT_TRUE(std::filesystem::is_regular_file(p));
    Record(40000, 256);  // two whole blocks reach the disk, the rest waits in the third
    ExpectFile(p, 2 * 16374);
    for (const auto& e : std::filesystem::directory_iterator(::testing::TempDir()))
      EXPECT_EQ(e.path().filename().string().find("Unfinished save of hd_running"), std::string::npos) << e.path();
    impl_->StopRecording(true);
    ExpectFile(p, 40000);
  }
}

TEST_F(Recording, ARecordingStillRunningAtDestructionIsFinished) {
  const std::string p = Temp("hd_destroyed.wav");
  impl_->StartRecording(TStr::FromStd(p), 16, 2, 44100, true);
  Record(20000, 500);
  impl_.reset();
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
  ExpectFile(p, 20000);
}

TEST_F(Recording, TheWrittenCopyIsClampedNotTheCallersOutput) {
  const std::string p = Temp("hd_clamp.wav");
  impl_->StartRecording(TStr::FromStd(p), 16, 2, 44100, true);
  float l[3] = {1.5f, -2.0f, 0.25f}, r[3] = {std::nanf(""), 0.0f, -0.25f};
  impl_->WriteBlock(3, l, r, 0);
  EXPECT_EQ(l[0], 1.5f);
  EXPECT_EQ(l[1], -2.0f);
  impl_->StopRecording(true);
  EPtr<IAudioFile> back = Open(p, 3);
  ASSERT_EQ(back->ReadBlock(0), 3);
  EXPECT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(0, 0)), To16(kClip16));
  EXPECT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(1, 0)), To16(-kClip16));
  EXPECT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(2, 0)), To16(0.25f));
  EXPECT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(0, 1)), 0);
}

TEST_F(Recording, TheSizeLimitStopsWithAMessageAndAFinishedFile) {
  const std::string p = Temp("hd_limit.aif");
  impl_->StartRecording(TStr::FromStd(p), 16, 2, 44100, true);
  impl_->SetMaxRecordingFrames(20000);
  Record(40000, 512);
  Tick();
  EXPECT_EQ(owner_.GetState(), THDStreaming::kIdle);
  ASSERT_EQ(messages_.texts.size(), 1u);
  ExpectFile(p, 20000);
}

TEST_F(Recording, ABusyEngineBlockLeavesTheStopQueued) {
  const std::string p = Temp("hd_busy.wav");
  impl_->StartRecording(TStr::FromStd(p), 16, 2, 44100, true);
  Record(1000, 100);
  static bool sBusy = true;
  const StreamBlockEndWait previous = SetStreamBlockEndWait([](int32_t) { return !sBusy; });
  impl_->StopRecording(false);
  Tick(3);
  EXPECT_TRUE(impl_->HasPendingJobs());
  EXPECT_TRUE(impl_->IsFileOpen());
  sBusy = false;
  Tick(2);
  EXPECT_FALSE(impl_->IsFileOpen());
  SetStreamBlockEndWait(previous);
  ExpectFile(p, 1000);
}

// The worker thread streams a 10-s file while another thread reads it through the wrapper.
TEST(DiskStreamThreads, TheWorkerStreamsAFileSampleForSample) {
  VM::QB::RegisterBuiltinFileTypes();
  InstallAudioFileFactory();
  InstallHDStreaming();
  constexpr int frames = 441000;
  const std::string p = ::testing::TempDir() + "hd_threads.wav";
  WriteFile(p, Wav(1, 2, 44100, 16, Ramp(frames, false)).b);
  THDStreaming hd;
  auto* impl = dynamic_cast<THDStreamingImpl*>(hd.GetImpl());
  ASSERT_NE(impl, nullptr);
  hd.EnableBlockOverlap(false);
  hd.StartPlayback(TStr::FromStd(p), 2, 0, true);
  ASSERT_EQ(hd.GetState(), THDStreaming::kPlaying);
  static_assert(frames % kWindow != 0, "the file ends inside its final window");
  std::atomic<int> mismatches{0};
  std::thread reader([&] {
    for (int f = 0; f < frames; ++f) {
      // The reader is a test stand-in for the audio thread: it waits for data so the comparison
      // is exact (the engine never waits; it would get a counted silent window).
      if (f % kWindow == 0)
        while (impl->GetReadyBlocks() < 2) std::this_thread::yield();
      for (int ch = 0; ch < 2; ++ch) {
        double position = f;
        float out = 0.0f;
        const int32_t produced = hd.ReadBlock(&out, &position, ch);
        if (produced != 1 || out != AsFloat(ch == 0 ? Left(f) : Right(f))) mismatches.fetch_add(1);
      }
    }
  });
  reader.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(impl->GetLateBlocks(), 0);
  EXPECT_EQ(hd.GetBlockStart(), frames - frames % kWindow);  // the final window held the last frames
  // Past the last frame: silence.
  for (const double position : {static_cast<double>(frames), frames + 0.5, frames + 300.0}) {
    double at = position;
    float out = 1.0f;
    EXPECT_EQ(hd.ReadBlock(&out, &at, 0), 0) << position;
    EXPECT_EQ(out, 0.0f) << position;
  }
  hd.Reset(true);
  std::remove(p.c_str());
  SetHDStreamingImplFactory(nullptr);
}

// The worker writes recorded blocks while another thread hands them over.
TEST(DiskStreamThreads, ARecordingRoundTripsThroughTheWorker) {
  VM::QB::RegisterBuiltinFileTypes();
  InstallAudioFileFactory();
  InstallHDStreaming();
  const std::string p = ::testing::TempDir() + "hd_threads_rec.wav";
  THDStreaming hd;
  auto* impl = dynamic_cast<THDStreamingImpl*>(hd.GetImpl());
  ASSERT_NE(impl, nullptr);
  hd.StartRecording(TStr::FromStd(p), 16, 2, 44100, true);
  ASSERT_EQ(hd.GetState(), THDStreaming::kRecording);
  const int frames = 100000;
  std::thread audio([&] {
    std::vector<float> l(128), r(128);
    for (int done = 0; done < frames; done += 128) {
      for (int i = 0; i < 128; ++i) {
        l[static_cast<size_t>(i)] = AsFloat(Left(done + i));
        r[static_cast<size_t>(i)] = AsFloat(Right(done + i));
      }
      hd.WriteBlock(std::min(128, frames - done), l.data(), r.data(), 0);
      // A test stand-in for the engine: it lets the disk catch up instead of losing frames.
      while (impl->GetPendingWriteBlocks() >= THDStreamingImpl::kWriteSlots - 1) std::this_thread::yield();
    }
  });
  audio.join();
  hd.StopRecording(true);
  EXPECT_EQ(impl->GetDroppedFrames(), 0);
  EPtr<IAudioFile> back = Open(p, frames);
  ASSERT_EQ(back->GetFrameCount(), frames);
  ASSERT_EQ(back->ReadBlock(0), frames);
  for (int i = 0; i < frames; ++i)
    ASSERT_EQ(*static_cast<int16_t*>(back->GetSamplePtr(i, 0)), To16(AsFloat(Left(i)))) << i;
  std::remove(p.c_str());
  SetHDStreamingImplFactory(nullptr);
}

}  // namespace
