// The ALSA wave device against ALSA's own PCMs that need no sound card: "null" (discards what
// it plays, captures silence), "file:" (writes what it plays to a file) and a file PCM that
// captures from a file, defined in a configuration of the test. Both run unclocked and are
// paced at their rate; the tests count periods and frames, never time.
#include "xj/LMAAlsaDevice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/AlsaPcm.h"
#include "platform/MessageBox.h"
#include "xj/DriverLayer.h"
#include "xj/DriverLayerTestSupport.h"

namespace VM::XJ {
namespace {

// Polls `done` on the test thread every millisecond. The condition is tested before the deadline,
// so it runs at least once and a late success still counts. A false return means the time ran out;
// callers wrap the call in ASSERT_TRUE so that a stalled stream ends the test instead of hanging
// it.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The process id keeps test processes that run at the same time from sharing a file; `leaf` keeps
// the files of one process apart.
std::string TempPath(const char* leaf) {
  return ::testing::TempDir() + "qb_alsa_" + std::to_string(getpid()) + "_" + leaf;
}

// Checks with EXPECT, since a gtest ASSERT cannot be used in a function that returns a value.
// After a failed request the test goes on with whatever `value` holds, 0 unless the device wrote
// to it.
uint32_t GetU32Property(LMADevice& d, const char* name) {
  uint32_t value = 0, size = 4;
  EXPECT_EQ(d.getProperty(name, &value, &size), 0) << name;
  return value;
}

// Hands back the device's result code unchecked, because some tests expect the value to be
// refused.
int32_t SetU32Property(LMADevice& d, const char* name, uint32_t value) { return d.setProperty(name, &value, 4); }

// What the per-block callback saw, and what it plays: a ramp for the first `rampPeriods`
// blocks, silence after.
struct Player {
  // The service thread writes these while the test thread polls them, hence the atomics.
  // `rampPeriods` and the size of `firstInput` are plain data and must be set before the device is
  // primed.
  std::atomic<uint64_t> calls{0};
  std::atomic<uint32_t> frames{0}, outCount{0}, inCount{0}, inFrames{0}, rate{0};
  uint32_t rampPeriods = 0;
  std::vector<float> firstInput;  // input 0 of the first block, copied by the callback
  std::atomic<bool> haveInput{false};

  // The divisor is a power of two and the numerator is small, so each sample is an exact float.
  // Frame 0 gives -30000 / 32768, frame 30000 gives 0, and the ramp starts over at frame 60000.
  // The right channel has the opposite sign and half the size, so swapped channels cannot pass for
  // each other.
  static float Left(uint64_t frame) { return float(int32_t(frame % 60000) - 30000) / 32768.0f; }
  static float Right(uint64_t frame) { return -Left(frame) * 0.5f; }

  // Runs on the service thread. `self` is the Player's address, passed as the second argument of
  // SetIOProc, so the Player must stay alive until the device has stopped. `calls` serves as the
  // block number on entry and is raised last with release order: a thread that reads the new count
  // with acquire order also sees the fields stored before it.
  static void Block(AudioBlock* b, uintptr_t, uintptr_t self, uintptr_t) {
    auto& p = *reinterpret_cast<Player*>(self);
    const uint64_t k = p.calls.load(std::memory_order_relaxed);
    p.frames.store(b->frames);
    p.outCount.store(b->outCount);
    p.inCount.store(b->inCount);
    p.inFrames.store(b->inFrames);
    p.rate.store(b->sampleRate);
    // Past the ramp nothing is written, so the output buffers stay as they were handed in; the
    // ramp test expects that to come out as zero.
    if (k < p.rampPeriods && b->outCount == 2) {
      for (uint32_t f = 0; f < b->frames; ++f) {
        b->outBuffers[0][f] = Left(k * b->frames + f);
        b->outBuffers[1][f] = Right(k * b->frames + f);
      }
    }
    // Copies one block only, and only if the test sized `firstInput` for it; an empty vector turns
    // the copy off. The release store comes after the copy, so once a reader sees `haveInput` with
    // acquire order the samples are complete, and later blocks no longer touch the vector.
    if (b->inCount > 0 && !p.haveInput.load(std::memory_order_relaxed) && p.firstInput.size() >= b->inFrames) {
      std::copy(b->inBuffers[0], b->inBuffers[0] + b->inFrames, p.firstInput.begin());
      p.haveInput.store(true, std::memory_order_release);
    }
    p.calls.fetch_add(1, std::memory_order_release);
  }
};

class AlsaDeviceTest : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests need no check of their
  // own.
  void SetUp() override {
    if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  }
  // Collects the message boxes the device raises, so tests can check their number and text.
  // `scoped` is declared after `sink` and is therefore destroyed first, while the sink it refers
  // to still exists.
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped{&sink};
};

TEST_F(AlsaDeviceTest, FilePcmGetsExactlyTheSixteenBitFramesOfARamp) {
  const std::string path = TempPath("ramp.raw");
  std::remove(path.c_str());
  {
    // The inner scope destroys the device before the file is read back, so nothing is still
    // writing to it by then.
    LMAAlsaDevice device("file:FILE=" + path + ",FORMAT=raw", {});
    ASSERT_EQ(device.acquire(true), 0);
    ASSERT_EQ(SetU32Property(device, "BufferSize", 256), 0);
    Player player;
    player.rampPeriods = 200;
    device.SetIOProc(&Player::Block, reinterpret_cast<uintptr_t>(&player), 0);
    ASSERT_EQ(device.prime(true), 0);
    // Waits ten blocks beyond the ramp. The callback counts a block before the device writes it,
    // so stopping at exactly 200 could lose the end of the ramp, and the silence after it is
    // checked as well.
    ASSERT_TRUE(WaitUntil([&] { return player.calls.load() >= 210; }));
    ASSERT_EQ(device.prime(false), 0);
    EXPECT_EQ(player.frames.load(), 256u);
    EXPECT_EQ(player.outCount.load(), 2u);
    EXPECT_EQ(player.rate.load(), 44100u);
    EXPECT_EQ(device.acquire(false), 0);
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  const size_t lead = 2 * 256;  // the two periods of silence the stream starts with
  const size_t frames = 200 * 256;
  // A frame is two interleaved 16-bit samples, 4 bytes, so at least (512 + 51200) x 4 = 206848
  // bytes are needed. The check comes first because the loops index the bytes without a bound of
  // their own.
  ASSERT_GE(bytes.size(), (lead + frames) * 4);
  auto sample = [&](size_t frame, int ch) {
    int16_t v;
    // Copied bytewise because the char buffer cannot portably be read through an int16_t pointer.
    std::memcpy(&v, bytes.data() + frame * 4 + size_t(ch) * 2, 2);
    return v;
  };
  for (size_t f = 0; f < lead; ++f) ASSERT_EQ(sample(f, 0), 0) << f;
  // The 51200 frames are fewer than the ramp's 60000 steps, so no left sample repeats, and a lost,
  // doubled or reordered period shows up as a mismatch.
  for (size_t f = 0; f < frames; ++f) {
    // x 32767, rounded toward zero.
    ASSERT_EQ(sample(lead + f, 0), int16_t(std::trunc(double(Player::Left(f)) * 32767.0))) << f;
    // The right channel is what tells truncation from rounding: frame 0 is 15000 / 32768, which
    // times 32767 is 14999.54, so 14999 is expected where rounding to nearest would give 15000.
    ASSERT_EQ(sample(lead + f, 1), int16_t(std::trunc(double(Player::Right(f)) * 32767.0))) << f;
  }
  EXPECT_EQ(sample(lead + frames, 0), 0);  // the ramp ends with its periods
}

TEST_F(AlsaDeviceTest, NullPcmRunsOneCallbackPerPeriodAndStopsWithinTheBound) {
  LMAAlsaDevice device("null", {});
  EXPECT_EQ(device.prime(true), kLMAErrParam);  // not acquired
  ASSERT_EQ(device.acquire(true), 0);
  ASSERT_EQ(SetU32Property(device, "BufferSize", 64), 0);
  Player player;
  device.SetIOProc(&Player::Block, reinterpret_cast<uintptr_t>(&player), 0);
  ASSERT_EQ(device.prime(true), 0);
  EXPECT_TRUE(device.isPrimed());
  // At 64 frames a period and 44100 Hz, 500 periods take about 0.73 s of paced time.
  ASSERT_TRUE(WaitUntil([&] { return device.GetPeriods() >= 500; }));
  uint32_t position = 0, size = 4;
  EXPECT_EQ(device.getProperty("PlayPosition", &position, &size), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(device.prime(false), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(LMAAlsaDevice::kStopWaitMs));
  EXPECT_FALSE(device.isPrimed());
  // Exact equality can be asked for only after the stop, when no block is halfway between its
  // callback and its write. The 2 x 64 in the next check are the silent frames that precede the
  // first block.
  EXPECT_EQ(player.calls.load(), device.GetPeriods());
  EXPECT_EQ(device.GetFramesWritten(), 2 * 64 + device.GetPeriods() * 64);
  // `position` was read while the stream ran and the written count only grew until the stop, so
  // the final count is a valid upper bound.
  EXPECT_LE(position, device.GetFramesWritten());
  EXPECT_EQ(player.frames.load(), 64u);
  EXPECT_EQ(player.inCount.load(), 0u);
  EXPECT_EQ(device.getProperty("PlayPosition", &position, &size), kLMAErrParam);  // not primed
  // Started again, it runs again from zero.
  const uint64_t before = player.calls.load();
  ASSERT_EQ(device.prime(true), 0);
  // The player's count carries on over a restart, so progress is measured from `before`, not from
  // zero.
  ASSERT_TRUE(WaitUntil([&] { return player.calls.load() >= before + 10; }));
  EXPECT_EQ(device.acquire(false), 0);  // stops first
  EXPECT_FALSE(device.isPrimed());
  EXPECT_EQ(device.acquire(false), kLMAErrParam);
  EXPECT_TRUE(sink.shown.empty());
}

// The null PCM takes frames as fast as they come; the device paces it at its rate. A loaded
// machine can only slow the stream, so the frames written stay within what the time seen allows:
// the two silent periods and the rate times the time since the start (with a tenth to spare).
TEST_F(AlsaDeviceTest, AnUnclockedPcmIsPacedAtItsRate) {
  LMAAlsaDevice device("null", {});
  ASSERT_EQ(device.acquire(true), 0);
  ASSERT_TRUE(device.IsUnclocked());
  ASSERT_EQ(SetU32Property(device, "BufferSize", 64), 0);
  Player player;
  device.SetIOProc(&Player::Block, reinterpret_cast<uintptr_t>(&player), 0);
  // The clock starts before priming, and below it is read again only after the frame count. Both
  // make the measured time too long rather than too short, so the upper bound holds however the
  // threads are scheduled. For 100 periods, 6528 frames in 0.145 s are compared with a limit of
  // about 7170.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(device.prime(true), 0);
  ASSERT_TRUE(WaitUntil([&] { return device.GetPeriods() >= 100; }));
  const uint64_t written = device.GetFramesWritten();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(double(written), 2 * 64 + 1.1 * 44100 * seconds) << written << " frames in " << seconds << " s";
  EXPECT_EQ(device.acquire(false), 0);
}

TEST_F(AlsaDeviceTest, PropertiesLatencyBuffersRestartAndInputChoice) {
  // The capture PCM is offered but not yet chosen, so the sizes checked first cover outputs only.
  LMAAlsaDevice device("null", {"null"});
  uint32_t size = 0, writable = 0;
  EXPECT_EQ(device.getPropertySize("Latency", &size, &writable), kLMAErrParam);  // not acquired
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(device.acquire(true), 0);
  char name[32] = {};
  size = sizeof name;
  ASSERT_EQ(device.getProperty("DeviceName", name, &size), 0);
  EXPECT_STREQ(name, "ALSA null");
  uint8_t description[8] = {};
  size = 8;
  ASSERT_EQ(device.getProperty("DeviceDescription", description, &size), 0);
  EXPECT_EQ(LoadU32(description + 4), kDriverTypeAlsa);
  // The null PCM takes every rate and every channel count: all ten rates, and stereo.
  ASSERT_EQ(device.getPropertySize("SampleRateList", &size, &writable), 0);
  ASSERT_EQ(size, 4u * 10 + 8);
  std::vector<uint8_t> rates(size);
  ASSERT_EQ(device.getProperty("SampleRateList", rates.data(), &size), 0);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(LoadU32(rates.data() + 4 + 4 * i), LMAAlsaDevice::kProbeRates[i]);
  ASSERT_EQ(device.getPropertySize("PortDescription", &size, &writable), 0);
  // The size grows by 80 for each port: 164 for the two outputs here, 324 further down once the
  // capture PCM adds two inputs.
  EXPECT_EQ(size, 4u + 80 * 2);

  struct Case {
    const char* set;
    uint32_t value;
    const char* get;
    uint32_t expected;
  };
  // The rows build on each other, so their order matters. Setting 2048 frames gives 46 ms at 44100
  // Hz; the later change to 48000 Hz keeps the 2048 frames, and the latency falls to 42 ms. Both
  // conversions drop the fraction, and a latency of 0 is taken as 1 ms.
  const Case cases[] = {
      {nullptr, 0, "Latency", 92},             // 4096 x 1000 / 44100
      {"Latency", 0, "BufferSize", 44},        // trunc(44100 x 1 x 0.001)
      {"Latency", 10, "BufferSize", 441},
      {"Latency", 10, "Latency", 10},
      {"BufferSize", 0, "BufferSize", 1},      // 0 becomes 1
      {"BufferSize", 2048, "Latency", 46},
      {"InBufferSize", 0, "InBufferSize", 1},
      {"SetInLatency", 20, "InBufferSize", 882},
      {"SetInLatency", 20, "SetInLatency", 20},
      {"SampleRate", 48000, "SampleRate", 48000},
      {"SampleRate", 48000, "Latency", 42},    // 2048 x 1000 / 48000
  };
  for (const Case& c : cases) {
    if (c.set != nullptr) {
      EXPECT_EQ(SetU32Property(device, c.set, c.value), 0) << c.set;
    }
    EXPECT_EQ(GetU32Property(device, c.get), c.expected) << (c.set ? c.set : "") << " -> " << c.get;
  }
  // One frame above the limit must be refused. The latency in the next line fails by far more, as
  // it would come to billions of frames.
  EXPECT_EQ(SetU32Property(device, "BufferSize", LMAAlsaDevice::kMaxFrames + 1), kLMAErrParam);
  EXPECT_EQ(SetU32Property(device, "Latency", 0xFFFFFFFF), kLMAErrParam);
  EXPECT_EQ(GetU32Property(device, "Latency"), 42u);  // unchanged
  EXPECT_EQ(SetU32Property(device, "SampleRate", 0), kLMAErrParam);
  EXPECT_EQ(SetU32Property(device, "ActiveAudioPort", 0), 0);  // accepted, no effect

  // A restart keeps the device running.
  ASSERT_EQ(SetU32Property(device, "SampleRate", 44100), 0);
  // The rate is back at 44100 Hz, so the 5 ms set next give 220.5 frames, cut to 220. The change
  // arrives while the stream is running, and the device must still be primed and processing
  // periods afterwards.
  ASSERT_EQ(device.prime(true), 0);
  ASSERT_EQ(SetU32Property(device, "Latency", 5), 0);
  EXPECT_TRUE(device.isPrimed());
  EXPECT_EQ(GetU32Property(device, "BufferSize"), 220u);
  ASSERT_TRUE(WaitUntil([&] { return device.GetPeriods() > 3; }));

  // No input device: -1 "no device", outputs only in the streams.
  uint8_t record[68] = {};
  size = sizeof record;
  ASSERT_EQ(device.getProperty("ActiveAudioInDevice", record, &size), 0);
  EXPECT_EQ(int32_t(LoadU32(record)), -1);
  EXPECT_STREQ(reinterpret_cast<char*>(record + 4), "no device");
  ASSERT_EQ(device.getPropertySize("StreamDescription", &size, &writable), 0);
  // The size grows by 16 for each enabled stream, so two outputs make 60 bytes.
  EXPECT_EQ(size, 28u + 16 * 2);
  ASSERT_EQ(device.getPropertySize("AudioInDeviceList", &size, &writable), 0);
  // Each 68-byte record is an index followed by a name. The "no device" entry with index -1 comes
  // first, so the list has one record more than there are capture PCMs, and PCM 0 sits in the
  // second record.
  ASSERT_EQ(size, 68u * 2);
  std::vector<uint8_t> list(size);
  ASSERT_EQ(device.getProperty("AudioInDeviceList", list.data(), &size), 0);
  EXPECT_EQ(int32_t(LoadU32(list.data())), -1);
  EXPECT_STREQ(reinterpret_cast<char*>(list.data() + 4), "no device");
  EXPECT_EQ(LoadU32(list.data() + 68), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(list.data() + 68 + 4), "ALSA null");

  // The capture PCM chosen: the device runs on, with two input ports, off until switched on.
  StoreU32(record, 0);
  ASSERT_EQ(device.setProperty("AudioInDevice", record, 68), 0);
  EXPECT_TRUE(device.isPrimed());
  size = sizeof record;
  ASSERT_EQ(device.getProperty("ActiveAudioInDevice", record, &size), 0);
  EXPECT_EQ(LoadU32(record), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(record + 4), "ALSA null");
  ASSERT_EQ(device.getPropertySize("PortDescription", &size, &writable), 0);
  EXPECT_EQ(size, 4u + 80 * 4);
  ASSERT_EQ(device.getPropertySize("StreamDescription", &size, &writable), 0);
  // Still 60 bytes, although the port list has grown: the two new inputs are off and take no
  // stream.
  EXPECT_EQ(size, 28u + 16 * 2);
  // An index the list lacks chooses none.
  StoreU32(record, 7);
  // Unlike a refused buffer size, this error does change the state: the earlier choice of PCM 0 is
  // dropped, while the output keeps running.
  EXPECT_EQ(device.setProperty("AudioInDevice", record, 68), kLMAErrNotAvailable);
  size = sizeof record;
  ASSERT_EQ(device.getProperty("ActiveAudioInDevice", record, &size), 0);
  EXPECT_EQ(int32_t(LoadU32(record)), -1);
  EXPECT_TRUE(device.isPrimed());
  EXPECT_EQ(device.acquire(false), 0);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlsaDeviceTest, EnableAudioPortChangesOnlyTheEnabledFlag) {
  LMAAlsaDevice device("null", {});
  ASSERT_EQ(device.acquire(true), 0);
  std::vector<uint8_t> one(80, 0);
  StoreU32(one.data(), 1);
  StoreU32(one.data() + 4, 1);
  one[8] = kPortOutput;
  one[9] = 1;   // active: ignored by this request
  // Bytes 9 and 10 of the request are the active and enabled flags, which are checked separately
  // below.
  one[10] = 0;  // enabled off
  ASSERT_EQ(device.setProperty("EnableAudioPort", one.data(), 80), 0);
  uint32_t size = 80;
  ASSERT_EQ(device.getProperty("PortDescription", one.data(), &size), 0);
  EXPECT_EQ(one[9], 1);
  EXPECT_EQ(one[10], 0);
  uint32_t writable = 0;
  ASSERT_EQ(device.getPropertySize("StreamDescription", &size, &writable), 0);
  EXPECT_EQ(size, 28u + 16);  // one output stream left
}

TEST_F(AlsaDeviceTest, AMissingPcmReportsTheOpenAndLeavesNothingRunning) {
  const char* missing = "qb_no_such_pcm";
  // The callback holds `missing` by reference, so it is unregistered at the end of the test,
  // before that variable goes away. It has to be registered before InitDriverLayer for the device
  // list to include its devices.
  RegisterDeviceEnumerator(DeviceFamily::kAlsaPcm, [&](std::vector<std::unique_ptr<LMADevice>>& devices) {
    EnumerateAlsaDevices({missing, "null"}, devices);
  });
  ASSERT_EQ(InitDriverLayer(kDriverLayerVersion, nullptr), 0);
  const std::vector<uint32_t> before = test::ListIds("AudioDeviceList");
  uint32_t id = 0;
  for (uint32_t candidate : FindDevicesOfType(kDriverTypeAlsa)) {
    char name[64] = {};
    uint32_t size = sizeof name;
    GetDeviceProperty("DeviceName", candidate, name, &size);
    if (std::string(name) == std::string("ALSA ") + missing) id = candidate;
  }
  ASSERT_NE(id, 0u);
  EXPECT_EQ(FindDevicesOfType(kDriverTypeAlsa).size(), platform::ListAlsaPcms().size() + 1);  // null listed once
  // Acquiring succeeds even though the PCM does not exist; the failure and its message box appear
  // only on priming.
  ASSERT_EQ(AcquireDevice(id, true), 0);
  EXPECT_EQ(PrimeDevice(id, true), kLMAErrParam);
  EXPECT_EQ(IsDevicePrimed(id), 0);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Could not open ALSA output device !\n" + platform::AlsaErrorText(-ENOENT));
  auto* device = dynamic_cast<LMAAlsaDevice*>(FindDevice(id));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetPeriods(), 0u);
  EXPECT_EQ(test::ListIds("AudioDeviceList"), before);
  EXPECT_EQ(AcquireDevice(id, false), 0);
  ShutdownDriverLayer();
  RegisterDeviceEnumerator(DeviceFamily::kAlsaPcm, nullptr);
}

TEST_F(AlsaDeviceTest, ACaptureThatFailsLeavesTheOutputPlaying) {
  LMAAlsaDevice device("null", {"qb_no_such_capture"});
  ASSERT_EQ(device.acquire(true), 0);
  uint8_t record[68] = {};
  StoreU32(record, 0);
  // Choosing a capture PCM checks the index against the list; a PCM that cannot be opened is still
  // accepted here.
  ASSERT_EQ(device.setProperty("AudioInDevice", record, 68), 0);
  Player player;
  device.SetIOProc(&Player::Block, reinterpret_cast<uintptr_t>(&player), 0);
  // An error from prime does not mean that the device is stopped. The playback is already running
  // when the capture fails, so a caller has to ask isPrimed and still has to stop the device.
  EXPECT_EQ(device.prime(true), kLMAErrParam);
  EXPECT_TRUE(device.isPrimed());
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Could not open ALSA input device !\n" + platform::AlsaErrorText(-ENOENT));
  ASSERT_TRUE(WaitUntil([&] { return player.calls.load() >= 20; }));
  EXPECT_EQ(player.inCount.load(), 0u);  // the capture PCM took no channel, so no input port
  EXPECT_EQ(device.prime(false), 0);
}

// A file PCM that captures from a file, defined in a configuration of the test's own.
TEST_F(AlsaDeviceTest, CaptureFillsTheBlockInputsFromTheCapturePcm) {
  const std::string in = TempPath("capture.raw"), conf = TempPath("asound.conf");
  {
    std::ofstream raw(in, std::ios::binary);
    for (int f = 0; f < 65536; ++f) {
      // The left values run from -14000 to 14665 and differ from the right ones from frame 0 on
      // (-14000 against 0), so reading the wrong channel would be noticed.
      const int16_t frame[2] = {int16_t(f % 4096 * 7 - 14000), int16_t(-f)};
      raw.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    std::ofstream text(conf);
    // The test's file takes the place of ALSA's usual configuration, so it includes the standard
    // one first; the `null` slave depends on those definitions.
    text << "</usr/share/alsa/alsa.conf>\n"
         << "pcm.qb_capture { type file slave.pcm null file \"/dev/null\" infile \"" << in << "\" format raw }\n";
  }
  struct ConfigPath {  // ALSA reads its configuration anew when the path changes
    explicit ConfigPath(const std::string& path) { setenv("ALSA_CONFIG_PATH", path.c_str(), 1); }
    ~ConfigPath() { unsetenv("ALSA_CONFIG_PATH"); }
  } configPath(conf);
  // Declared after `configPath` and so destroyed before it: the variable stays set for the
  // device's whole life, and is cleared even when an assertion leaves the test early.
  LMAAlsaDevice device("null", {"qb_capture"});
  ASSERT_EQ(device.acquire(true), 0);
  uint8_t record[68] = {};
  ASSERT_EQ(device.setProperty("AudioInDevice", record, 68), 0);  // index 0
  ASSERT_EQ(SetU32Property(device, "BufferSize", 256), 0);
  ASSERT_EQ(SetU32Property(device, "InBufferSize", 300), 0);  // longer than a block: the rest is zero
  // Switches on input 0 alone, by its active and enabled flags, which is why the callback is
  // expected to see one input and not two.
  std::vector<uint8_t> on(4 + 76, 0);
  StoreU32(on.data(), 1);
  on[8] = kPortInput;
  on[9] = on[10] = 1;
  ASSERT_EQ(device.setProperty("PortDescription", on.data(), 80), 0);
  Player player;
  // Filled with 1.0 so that the zeros expected at the end must have come from the device. The
  // length of 300 also meets the size check in the callback.
  player.firstInput.assign(300, 1.0f);
  device.SetIOProc(&Player::Block, reinterpret_cast<uintptr_t>(&player), 0);
  ASSERT_EQ(device.prime(true), 0);
  ASSERT_TRUE(WaitUntil([&] { return player.haveInput.load(std::memory_order_acquire); }));
  EXPECT_EQ(device.prime(false), 0);
  std::remove(in.c_str());
  std::remove(conf.c_str());
  EXPECT_EQ(player.inCount.load(), 1u);
  EXPECT_EQ(player.inFrames.load(), 300u);
  // Input is divided by 32768, while output is multiplied by 32767. Frame 0 is -14000 / 32768,
  // exact as a float, so the values are compared for equality. The first block has to begin with
  // the file's first frame.
  for (int f = 0; f < 256; ++f) ASSERT_EQ(player.firstInput[f], float((f * 7 - 14000) / 32768.0)) << f;
  for (int f = 256; f < 300; ++f) ASSERT_EQ(player.firstInput[f], 0.0f) << f;
  EXPECT_TRUE(sink.shown.empty());
}

// Start and stop over and over while the loop runs (run under the thread sanitizer too).
TEST_F(AlsaDeviceTest, RepeatedStartAndStopWhileTheLoopRuns) {
  LMAAlsaDevice device("null", {"null"});
  ASSERT_EQ(device.acquire(true), 0);
  // Blocks of 32 frames last about 0.7 ms, so the loop is busy whenever a stop or a position
  // request arrives from the test thread.
  ASSERT_EQ(SetU32Property(device, "BufferSize", 32), 0);
  uint8_t record[68] = {};
  ASSERT_EQ(device.setProperty("AudioInDevice", record, 68), 0);
  Player player;
  device.SetIOProc(&Player::Block, reinterpret_cast<uintptr_t>(&player), 0);
  for (int round = 0; round < 30; ++round) {
    const uint64_t before = player.calls.load();
    ASSERT_EQ(device.prime(true), 0);
    // Requires at least three new blocks in each round, which proves that the service thread
    // really ran again before it is stopped.
    ASSERT_TRUE(WaitUntil([&] { return player.calls.load() > before + 2; }));
    uint32_t position = 0, size = 4;
    EXPECT_EQ(device.getProperty("PlayPosition", &position, &size), 0);
    ASSERT_EQ(device.prime(false), 0);
  }
  EXPECT_TRUE(sink.shown.empty());
}

}  // namespace
}  // namespace VM::XJ
