// Disk streaming is installed with the program: a stream wrapper made after start-up records a
// file through the worker and plays it back through its timer jobs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/Startup.h"
#include "audiofiles/HDStreaming.h"
#include "audiofiles/HDStreamingImpl.h"
#include "platform/TimerService.h"

namespace {

TEST(DiskStreaming, TheProgramRecordsAndPlaysBackAFileWhileItsWorkerRuns) {
  ASSERT_TRUE(app::StartProgram());
  const std::string path = ::testing::TempDir() + "disk-streaming-" + std::to_string(::getpid()) + ".wav";
  THDStreaming hd;
  auto* impl = dynamic_cast<THDStreamingImpl*>(hd.GetImpl());
  ASSERT_NE(impl, nullptr) << "the program installs the streaming implementation";

  // Record 2000 frames as the engine hands its output over, then stop through the job queue.
  hd.StartRecording(TStr::FromStd(path), 16, 2, 44100, false);
  platform::guiTimers().advance(platform::kTimerPeriodMs);
  ASSERT_EQ(hd.GetState(), THDStreaming::kRecording);
  std::vector<float> left(2000), right(2000);
  for (int i = 0; i < 2000; ++i) {
    left[static_cast<size_t>(i)] = static_cast<float>(i % 100) / 128.0f;
    right[static_cast<size_t>(i)] = -left[static_cast<size_t>(i)];
  }
  hd.WriteBlock(2000, left.data(), right.data(), 0);
  hd.StopRecording(false);
  platform::guiTimers().advance(platform::kTimerPeriodMs);
  ASSERT_EQ(hd.GetState(), THDStreaming::kIdle);

  hd.EnableBlockOverlap(false);
  hd.StartPlayback(TStr::FromStd(path), 2, 0, false);
  platform::guiTimers().advance(2 * platform::kTimerPeriodMs);  // the job, then an empty tick
  ASSERT_EQ(hd.GetState(), THDStreaming::kPlaying);
  EXPECT_EQ(hd.GetFrameCount(), 2000);
  EXPECT_EQ(hd.GetFramesPerBlock(), 516);
  while (impl->GetReadyBlocks() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int f = 0; f < 190; ++f) {
    double position = f;
    float out = 0.0f;
    ASSERT_EQ(hd.ReadBlock(&out, &position, 0), 1);
    ASSERT_NEAR(out, left[static_cast<size_t>(f)], 1.0f / 16384) << f;
  }
  hd.Reset(true);
  std::remove(path.c_str());
}

}  // namespace
