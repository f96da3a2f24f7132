// The file device: blocks paced by the caller, outputs to a sink, inputs from a source, block
// time from the frames run.
#include "xj/LMAFileDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "xj/DriverLayerTestSupport.h"
#include "xj/MidiRing.h"

namespace VM::XJ::test {
namespace {

// Collects the blocks interleaved; refuses the block numbered failAt.
struct CollectingSink final : IFileDeviceSink {
  bool WriteBlock(const float* const* buffers, uint32_t count, uint32_t frames) override {
    if (blocks++ == failAt) return false;
    for (uint32_t f = 0; f < frames; ++f)
      for (uint32_t c = 0; c < count; ++c) samples.push_back(buffers[c][f]);
    return true;
  }
  std::vector<float> samples;
  int blocks = 0;
  int failAt = -1;
};

// A ramp on every input channel, channel c offset by c.
struct RampSource final : IFileDeviceSource {
  void ReadBlock(float* const* buffers, uint32_t count, uint32_t frames) override {
    for (uint32_t f = 0; f < frames; ++f, ++position)
      for (uint32_t c = 0; c < count; ++c) buffers[c][f] = float(position) + float(c) * 0.5f;
  }
  uint64_t position = 0;
};

// The callback: a sine at 441 Hz on output 0, input 1 copied to output 1; records block times.
struct Callback {
  static void Proc(AudioBlock* block, uintptr_t, uintptr_t a, uintptr_t) {
    auto* self = reinterpret_cast<Callback*>(a);
    self->blockTimes.push_back(block->ring->GetBlockTime());
    for (uint32_t f = 0; f < block->frames; ++f, ++self->frame) {
      block->outBuffers[0][f] = float(std::sin(2.0 * M_PI * 441.0 * double(self->frame) / block->sampleRate));
      block->outBuffers[1][f] = block->inCount > 1 ? block->inBuffers[1][f] : 0.0f;
    }
  }
  std::vector<uint64_t> blockTimes;
  uint64_t frame = 0;
};

struct FileDevice : DriverLayerFixture {
  void SetUp() override {
    Start(0, false);
    id = FileId();
    device = static_cast<LMAFileDevice*>(FindDevice(id));
    ASSERT_NE(device, nullptr);
  }
  // 100 blocks of the known signal at 48000 Hz, 128 frames; the sink's samples.
  std::vector<float> Run(Callback& callback, CollectingSink& sink, RampSource& source) {
    EXPECT_EQ(AcquireDevice(id, true), 0);
    const uint32_t rate = 48000, frames = 128;
    EXPECT_EQ(SetDeviceProperty("SampleRate", id, &rate, 4), 0);
    EXPECT_EQ(SetDeviceProperty("BufferSize", id, &frames, 4), 0);
    SetDeviceIOProc(id, Callback::Proc, reinterpret_cast<uintptr_t>(&callback), 0);
    device->SetSink(&sink);
    device->SetSource(&source);
    EXPECT_EQ(PrimeDevice(id, true), 0);
    EXPECT_EQ(device->RunBlocks(100), 0);
    PrimeDevice(id, false);
    AcquireDevice(id, false);
    return sink.samples;
  }
  uint32_t id = 0;
  LMAFileDevice* device = nullptr;
};

TEST_F(FileDevice, HundredBlocksOfAKnownSignalAreTheSameOnEveryRun) {
  Callback c1;
  CollectingSink s1;
  RampSource r1;
  const std::vector<float> first = Run(c1, s1, r1);
  ASSERT_EQ(first.size(), 100u * 128 * 2);
  for (uint32_t f = 0; f < 100 * 128; f += 997) {
    EXPECT_EQ(first[2 * f], float(std::sin(2.0 * M_PI * 441.0 * f / 48000.0)));
    EXPECT_EQ(first[2 * f + 1], float(f) + 0.5f);
  }
  // Block time: frames x 10^6 / rate.
  ASSERT_EQ(c1.blockTimes.size(), 100u);
  EXPECT_EQ(c1.blockTimes[0], 0u);
  EXPECT_EQ(c1.blockTimes[1], 128u * 1000000 / 48000);
  EXPECT_EQ(c1.blockTimes[99], uint64_t(99) * 128 * 1000000 / 48000);
  Callback c2;
  CollectingSink s2;
  RampSource r2;
  const std::vector<float> second = Run(c2, s2, r2);
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST_F(FileDevice, RunsOnlyPrimedAndStopsAtARefusedBlock) {
  EXPECT_EQ(device->RunBlocks(1), kLMAErrParam);
  EXPECT_EQ(PrimeDevice(id, true), kLMAErrParam);  // not acquired
  ASSERT_EQ(AcquireDevice(id, true), 0);
  ASSERT_EQ(PrimeDevice(id, true), 0);
  CollectingSink sink;
  sink.failAt = 2;
  device->SetSink(&sink);
  EXPECT_EQ(device->RunBlocks(5), kLMAErrFailed);
  EXPECT_EQ(sink.blocks, 3);
  EXPECT_EQ(sink.samples.size(), 2u * 64 * 2);
  // While running, the rate and the ports stay.
  const uint32_t rate = 48000;
  EXPECT_EQ(SetDeviceProperty("SampleRate", id, &rate, 4), kLMAErrParam);
  auto request = OnePortRequest(kPortOutput, 0, 0);
  EXPECT_EQ(SetDeviceProperty("PortDescription", id, request.data(), 80), kLMAErrParam);
}

TEST_F(FileDevice, InactivePortsLeaveTheStreamList) {
  auto request = OnePortRequest(kPortInput, 0, 0);
  ASSERT_EQ(SetDeviceProperty("PortDescription", id, request.data(), 80), 0);
  uint32_t size = 0, writable = 0;
  ASSERT_EQ(GetDevicePropertySize("StreamDescription", id, &size, &writable), 0);
  ASSERT_EQ(size, 28u + 16 * 3);
  std::vector<uint8_t> list(size);
  ASSERT_EQ(GetDeviceProperty("StreamDescription", id, list.data(), &size), 0);
  EXPECT_EQ(LoadU32(list.data()), 3u);
  // The one input left is port 1 as stream 0; then the outputs.
  EXPECT_EQ(list[12], kPortInput);
  EXPECT_EQ(LoadU32(list.data() + 12 + 4), 0u);
  EXPECT_EQ(LoadU32(list.data() + 12 + 8), 1u);
  EXPECT_EQ(list[28], kPortOutput);
  EXPECT_EQ(LoadU32(list.data() + 28 + 8), 0u);
}

}  // namespace
}  // namespace VM::XJ::test
