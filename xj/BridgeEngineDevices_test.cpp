// Tests of the bridge engine's device choice: the routing of channels to device ports, the
// stored settings (round trip, damaged and stale values), the MIDI ports and notifications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qb/Settings.h"
#include "xj/BridgeEngine.h"
#include "xj/DeviceProperties.h"
#include "xj/DriverLayerTestSupport.h"
#include "xj/ImpBase.h"
#include "xj/LMAAudioDevice.h"
#include "xj/LMAFileDevice.h"

namespace VM::XJ::test {
namespace {

namespace fs = std::filesystem;

// Four ports match the bridge's four channels, so a one-to-one map uses each port once. The
// expected port and channel values in the routing table below depend on this size.
constexpr uint32_t kPorts = 4;
constexpr uint32_t kFrames = 8;
// The first 20 characters are "Studio Interface 24 ", up to and including the space after 24. The
// name tests change what follows them and still expect a match.
const char* const kStoreName = "Studio Interface 24 Channel Edition";  // longer than 20

// An audio device with four ports each way, a writable rate (44100, 48000, 96000), latencies
// and two capture devices; its blocks run on the caller's thread.
class StoreDevice final : public LMAAudioDevice {
 public:
  // Each property name is bound to the member that answers it. Latency and SetInLatency get size,
  // get and set entries, so a test can write them through the driver layer and then look at the
  // plain fields below. BufferSize can be read but has no setter here.
  StoreDevice() : LMAAudioDevice(kStoreName, kDriverTypeAlsa) {
    using D = StoreDevice;
    getMap_.Insert("SampleRate", BindProperty<D, &D::getRate>(this));
    setMap_.Insert("SampleRate", BindProperty<D, &D::setRate>(this));
    sizeMap_.Insert("Latency", BindProperty<D, &D::sizeU32>(this));
    getMap_.Insert("Latency", BindProperty<D, &D::getLatency>(this));
    setMap_.Insert("Latency", BindProperty<D, &D::setLatency>(this));
    sizeMap_.Insert("SetInLatency", BindProperty<D, &D::sizeU32>(this));
    getMap_.Insert("SetInLatency", BindProperty<D, &D::getInLatency>(this));
    setMap_.Insert("SetInLatency", BindProperty<D, &D::setInLatency>(this));
    getMap_.Insert("BufferSize", BindProperty<D, &D::getBuffer>(this));
    setMap_.Insert("EnableAudioPort", BindProperty<D, &D::setEnabled>(this));
    setMap_.Insert("ActiveAudioPort", BindProperty<D, &D::setActive>(this));
    sizeMap_.Insert("AudioInDeviceList", BindProperty<D, &D::sizeInList>(this));
    getMap_.Insert("AudioInDeviceList", BindProperty<D, &D::getInList>(this));
    setMap_.Insert("AudioInDevice", BindProperty<D, &D::setInDevice>(this));
    getMap_.Insert("ActiveAudioInDevice", BindProperty<D, &D::getActiveInDevice>(this));
    SetPorts(kPorts, kPorts);
    for (uint32_t p = 0; p < kPorts; ++p) {
      // Input samples are written once and stay the same for later blocks: port 0 carries 1, port
      // 3 carries 4. A channel's first sample therefore tells which port it was fed from.
      in[p].assign(kFrames, float(p + 1));
      out[p].assign(kFrames, 1.0f);
    }
  }
  // The comma comes after the assignment in precedence, so the flag is stored first and 0, the
  // success code, is what returns. The setters below use the same form.
  int32_t acquire(bool on) override { return acquired_ = on, 0; }
  bool isAcquired() const override { return acquired_; }
  int32_t prime(bool on) override { return primed_ = on, 0; }
  bool isPrimed() const override { return primed_; }

  // One block: inputs carry port + 1, outputs start at 1.
  void RunBlock() {
    float* ins[kPorts];
    float* outs[kPorts];
    for (uint32_t p = 0; p < kPorts; ++p) {
      // The outputs are refilled before each block so that no earlier block's samples remain.
      // Afterwards 1 means nobody wrote the port, 0 that it was silenced, and 10 or more that a
      // channel wrote it.
      out[p].assign(kFrames, 1.0f);
      ins[p] = in[p].data();
      outs[p] = out[p].data();
    }
    FillBlock(ins, kPorts, outs, kPorts, kFrames, rate);
    CallIOProc();
  }

  uint32_t rate = 44100, latency = 10, inLatency = 10;
  int32_t capture = 0;
  // The first index is the direction byte of the port record, the second the port number. Tests
  // read it to see which ports the engine switched on.
  bool enabled[2][kPorts] = {};
  std::vector<float> in[kPorts], out[kPorts];

 private:
  std::string portName(uint8_t direction, uint32_t index) const override {
    return (direction == kPortInput ? "In " : "Out ") + std::to_string(index + 1);
  }
  uint32_t streamFrames() const override { return kFrames; }
  uint32_t streamRate() const override { return rate; }
  int32_t getRate(void* d, uint32_t* s) { return GetU32(rate, d, s); }
  int32_t setRate(void* d, uint32_t* s) {
    const uint32_t r = LoadU32(d);
    // A refused rate returns before the assignment, so the device keeps its old one. The damaged
    // settings test relies on this with 22050.
    if (*s != 4 || (r != 44100 && r != 48000 && r != 96000)) return kLMAErrParam;
    return rate = r, 0;
  }
  int32_t sizeU32(void* w, uint32_t* s) { return FixedSize(4, true, w, s); }
  int32_t getLatency(void* d, uint32_t* s) { return GetU32(latency, d, s); }
  int32_t setLatency(void* d, uint32_t*) { return latency = LoadU32(d), 0; }
  int32_t getInLatency(void* d, uint32_t* s) { return GetU32(inLatency, d, s); }
  int32_t setInLatency(void* d, uint32_t*) { return inLatency = LoadU32(d), 0; }
  int32_t getBuffer(void* d, uint32_t* s) { return GetU32(kFrames, d, s); }
  int32_t setEnabled(void* d, uint32_t*) {
    // Past the first four bytes the record holds the port number in 32 bits, the direction in byte
    // 4 and the on switch in byte 6.
    const auto* r = static_cast<const uint8_t*>(d) + 4;
    // The bounds are checked before the table is written. A port number of 4 or more changes
    // nothing and the call still answers 0.
    if (r[4] <= kPortOutput && LoadU32(r) < kPorts) enabled[r[4]][LoadU32(r)] = r[6] != 0;
    return 0;
  }
  int32_t setActive(void*, uint32_t*) { return 0; }
  // A record is a 32-bit id followed by the name, cut to 63 characters and a terminating zero.
  static void Record(uint8_t* b, int32_t id, const char* name) {
    StoreU32(b, static_cast<uint32_t>(id));
    std::snprintf(reinterpret_cast<char*>(b + 4), 64, "%s", name);
  }
  // The second name is longer than 20 characters on purpose of the restart test, where the stored
  // choice has to be found again by its beginning. Any id but 0 gets this name.
  static const char* CaptureName(int32_t id) { return id == 0 ? "Line In 1-2" : "Microphone Preamp Channel Three"; }
  int32_t sizeInList(void* w, uint32_t* s) { return FixedSize(2 * kCaptureRecordSize, false, w, s); }
  int32_t getInList(void* d, uint32_t* s) {
    // A buffer too small for both records is refused before a byte is written. On success the size
    // is set to the bytes filled in.
    if (*s < 2 * kCaptureRecordSize) return kLMAErrParam;
    auto* b = static_cast<uint8_t*>(d);
    std::memset(b, 0, 2 * kCaptureRecordSize);
    Record(b, 0, CaptureName(0));
    Record(b + kCaptureRecordSize, 1, CaptureName(1));
    return *s = 2 * kCaptureRecordSize, 0;
  }
  int32_t setInDevice(void* d, uint32_t*) { return capture = static_cast<int32_t>(LoadU32(d)), 0; }
  int32_t getActiveInDevice(void* d, uint32_t* s) {
    if (*s < kCaptureRecordSize) return kLMAErrParam;
    std::memset(d, 0, kCaptureRecordSize);
    Record(static_cast<uint8_t*>(d), capture, CaptureName(capture));
    return *s = kCaptureRecordSize, 0;
  }
  bool acquired_ = false, primed_ = false;
};

// Points at the device that the enumerator in SetUp made, without owning it. Tests use it to run
// blocks and to look at the device's state directly; it is null outside a test.
StoreDevice* gStore = nullptr;

// Tells a fresh process's failures on its error output, which the test that started it shows;
// answers whether there were any.
bool TellFailures() {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = 0; i < result->total_part_count(); ++i) {
    const ::testing::TestPartResult& r = result->GetTestPartResult(i);
    // A result part may carry no file name, in which case the pointer is null and a question mark
    // is printed in its place.
    if (r.failed()) std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.summary());
  }
  return ::testing::Test::HasFailure();
}

// A bridge of four channels each way: output channel c writes 10 + c, input channel c keeps
// the first sample it was handed (-1: no buffer); it reads the block's MIDI as the block
// processing does and keeps what the notifications tell.
class RoutingBridge : public ImpLMA {
 public:
  void process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
               int32_t frames) override {
    // Both calls turn the block's ports into arrays indexed by channel. A channel that is unmapped
    // or disabled has a null entry, so each one is checked before use.
    float* const* outs = mapOutputBuffers(outputs, numOutputs);
    float* const* ins = mapInputBuffers(inputs, numInputs);
    for (int32_t c = 0; c < 4; ++c) {
      outSeen[c] = outs[c] != nullptr;
      if (outs[c] != nullptr) std::fill(outs[c], outs[c] + frames, float(10 + c));
      inSeen[c] = ins[c] != nullptr ? ins[c][0] : -1.0f;
    }
    // Starting at 0 makes the first frame ask for events. Each read then sets the frame at which
    // to ask again, and the frames before it are skipped. The inner loop takes every event that
    // falls on the same frame.
    int32_t next = 0;
    for (int32_t i = 0; i < frames; ++i) {
      if (i != next) continue;
      MidiEvent e;
      while (getNextMidiEvent(i, &e, &next)) notes.push_back({i, e.data[0], e.port});
    }
  }
  bool acceptSampleRate(float) override { return true; }
  bool getInputChannelName(int32_t, char*) override { return false; }
  bool getOutputChannelName(int32_t, char*) override { return false; }
  int32_t getNumInputs() override { return 4; }
  int32_t getNumOutputs() override { return 4; }
  void sampleRateChanged(float) override {}
  void midiEventReceived(const MidiEvent& e) override { events.push_back(e); }
  void midiSysExReceived(const MidiEvent& e) override { sysEx.push_back(e); }

  struct Note {
    int32_t frame;
    uint8_t status;
    uint32_t port;
  };
  bool outSeen[4] = {};
  float inSeen[4] = {};
  std::vector<Note> notes;
  std::vector<MidiEvent> events, sysEx;
  BridgeEngine& engine() { return *getOwnedEngine(); }
};

// Gives each test its own settings folder, named after the test, and a driver layer that lists a
// StoreDevice. The steps of SetUp depend on their order: the folder variable is set before the
// settings are created, and the enumerator is registered before the layer starts and the device is
// looked up.
struct BridgeDevices : DriverLayerFixture {
  void SetUp() override {
    const char* base = std::getenv("QUORBEL_SETTINGS_DIR");
    if (base != nullptr) before = base;
    dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
          (std::string("bridge-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A fresh process of a test (below) keeps the folder the earlier ones wrote.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
    QB::CreateSettings("BridgeTest", "");
    RegisterDeviceEnumerator(DeviceFamily::kAlsaPcm, [](std::vector<std::unique_ptr<LMADevice>>& out) {
      auto d = std::make_unique<StoreDevice>();
      // The raw pointer is taken before the owner is moved into the list. The device itself stays
      // where it is on the heap, so the pointer remains good after the move.
      gStore = d.get();
      out.push_back(std::move(d));
    });
    Start(4, false);
    // The at call throws when no such device is listed, so a failed registration stops the test
    // here and not later with a wrong id.
    store = FindDevicesOfType(kDriverTypeAlsa).at(0);
  }
  void TearDown() override {
    // The driver layer goes down first, while the settings and the device still exist. The folder
    // is removed once the settings have been released.
    DriverLayerFixture::TearDown();
    QB::ReleaseSettings();
    gStore = nullptr;
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) fs::remove_all(dir);
    // An empty string stands for a variable that was not set, so it is removed again and not left
    // behind as an empty value.
    if (before.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", before.c_str(), 1);
  }
  static void SetInt(const std::string& name, int32_t v) { QB::gSettings->setInt(name.c_str(), v, QB::kWriteUser); }
  static void SetText(const std::string& name, const std::string& v) {
    QB::gSettings->setString(name.c_str(), v, QB::kWriteUser);
  }
  // Whether the read succeeds is the answer; the text itself is dropped. It looks at the user's
  // values and then the machine's.
  static bool Has(const std::string& name) {
    std::string v;
    return QB::gSettings->getString(name.c_str(), "", v, QB::kReadUserThenMachine);
  }
  // Runs body in a process of this test alone, where the first engine made is instance 0 and
  // opens the MIDI device.
  static void InFreshProcess(const std::function<void()>& body) {
    // The threadsafe style starts the test program anew and runs this test again from SetUp up to
    // the death test. Static state such as the engine numbering therefore begins fresh, while the
    // settings folder is shared through the disk.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failures inside the body are recorded in the child process, where the parent can't see them.
    // A failed ASSERT merely returns from the body, so the exit code has to carry the result: 1
    // after any failure, 0 otherwise. Leaving through exit also skips the child's TearDown.
    EXPECT_EXIT(
        {
          body();
          std::exit(TellFailures() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }
  fs::path dir;
  std::string before;  // the settings folder the test was started with
  uint32_t store = 0;
};

TEST_F(BridgeDevices, ChannelMapsAndDisabledChannelsRouteTheDevicePorts) {
  struct Case {
    const char* what;
    int32_t outMap[4];
    int32_t inMap[4];
    int32_t disabledOut, disabledIn;  // -1: none
    float port[4];                    // each output port's samples after the block
    bool outSeen[4];
    float inSeen[4];
  };
  // In the crossed case channel 0 writes 10 to port 2, channel 1 writes 11 to port 0 and channel 3
  // writes 13 to port 1; port 3 is unmapped and keeps its 1. Input channel 0 hears port 3, which
  // carries 4. In the last case channels 0 and 1 share port 1, and disabling channel 0 silences
  // the port for both.
  const Case cases[] = {
      {"crossed", {2, 0, -1, 1}, {3, -1, 0, -1}, -1, -1, {11, 13, 10, 1}, {true, true, false, true}, {4, -1, 1, -1}},
      {"a disabled channel's port is silent", {0, 1, 2, 3}, {0, 1, 2, 3}, 1, 2, {10, 0, 12, 13},
       {true, false, true, true}, {1, 2, -1, 4}},
      {"a port two channels share, one disabled", {1, 1, -1, -1}, {-1, -1, -1, -1}, 0, -1, {1, 0, 1, 1},
       {false, false, false, false}, {-1, -1, -1, -1}},
  };
  RoutingBridge bridge;
  bridge.initialize(nullptr);
  BridgeEngine& engine = bridge.engine();
  ASSERT_TRUE(engine.selectDevice(store, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.applyChannelMap(store, c.outMap, 4, true);
    engine.applyChannelMap(store, c.inMap, 4, false);
    for (int32_t ch = 0; ch < 4; ++ch) {
      // The call answers the device port the channel is mapped to, or -1. Passing the switch for
      // every channel also turns back on what the case before had disabled.
      EXPECT_EQ(engine.setChannelDisabled(true, ch, ch == c.disabledOut), c.outMap[ch]);
      engine.setChannelDisabled(false, ch, ch == c.disabledIn);
    }
    gStore->RunBlock();
    for (uint32_t p = 0; p < kPorts; ++p) {
      // The last sample is checked, which shows that the whole block was written or silenced and
      // not just its beginning.
      EXPECT_EQ(gStore->out[p][kFrames - 1], c.port[p]) << "output port " << p;
      // Enabling follows the map alone. A disabled channel's port stays enabled on the device and
      // carries silence, as port 1 does in the second and third case.
      const bool used = std::find(c.outMap, c.outMap + 4, int32_t(p)) != c.outMap + 4;
      EXPECT_EQ(gStore->enabled[kPortOutput][p], used) << "output port " << p;
    }
    for (int32_t ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(bridge.outSeen[ch], c.outSeen[ch]) << "output channel " << ch;
      EXPECT_EQ(bridge.inSeen[ch], c.inSeen[ch]) << "input channel " << ch;
    }
  }
  // Three blocks of 8 frames give 24. Changing maps and switches between the blocks doesn't
  // restart the count.
  EXPECT_EQ(engine.getPosition(), 3u * kFrames);
  engine.closeDriverLayer();
}

TEST_F(BridgeDevices, ChoosingADeviceRoutesOneToOneAndEveryNameMatchesOnTwentyCharacters) {
  RoutingBridge bridge;
  bridge.initialize(nullptr);
  BridgeEngine& engine = bridge.engine();
  EXPECT_FALSE(engine.selectDevice(std::string("No Such Device"), false));
  EXPECT_EQ(engine.getOutputDevice(), -1);
  // The stored name's first 20 characters agree; the rest does not.
  ASSERT_TRUE(engine.selectDevice(std::string(kStoreName, 20) + " (old model)", false));
  EXPECT_EQ(engine.getOutputDevice(), int32_t(store));
  EXPECT_EQ(IsDevicePrimed(store), 1);
  // The loop runs past the device's four ports, so it also proves that the channels beyond them
  // are left without a port.
  for (int32_t c = 0; c < 32; ++c) {
    EXPECT_EQ(engine.getChannelMap(true, c), c < 4 ? c : -1);
    EXPECT_EQ(engine.getChannelMap(false, c), c < 4 ? c : -1);
  }
  EXPECT_FALSE(Has(engine.settingName("AudioDevice"))) << "not saved unless asked";
  // The file device has two ports: two channels each way; the old device is given back.
  const uint32_t file = FileId();
  ASSERT_TRUE(engine.selectDevice(file, true));
  EXPECT_EQ(IsDeviceAcquired(store), 0);
  EXPECT_EQ(engine.getChannelMap(true, 1), 1);
  // Channel 2 had port 2 on the old device. The new one has ports 0 and 1, so the old entry must
  // be gone.
  EXPECT_EQ(engine.getChannelMap(true, 2), -1);
  std::string stored;
  QB::gSettings->getString(engine.settingName("AudioDevice").c_str(), "", stored, QB::kReadUser);
  EXPECT_EQ(stored, LMAFileDevice::kName);
  engine.closeDriverLayer();
}

TEST_F(BridgeDevices, TheWholeChoiceSurvivesARestart) {
  // Each run is a process of its own, as the next start of the program is.
  InFreshProcess([&] {
    RoutingBridge bridge;
    bridge.initialize(nullptr);
    BridgeEngine& engine = bridge.engine();
    // Both runs must be instance 0, as the number is part of the value names. With another number
    // the second run would look for values the first one didn't write.
    ASSERT_EQ(engine.getInstanceNumber(), 0);
    ASSERT_TRUE(engine.selectDevice(store, false));
    EXPECT_EQ(engine.setOutputSampleRate(store, 48000), 48000u);
    SetLatency(store, 20);
    SetInputLatency(store, 30);
    SetCaptureDevice(store, CaptureDevice{1, ""});
    const int32_t out[4] = {3, -1, 0, 1}, in[4] = {-1, 2, -1, -1};
    engine.applyChannelMap(store, out, 4, true);
    engine.applyChannelMap(store, in, 4, false);
    const uint32_t on[4] = {0, 1, 0, 1};
    engine.applyMidiSwitches(on, 4, false);
    // Two switches are given for the outputs, so output port 1 is on and port 3 stays off, unlike
    // on the input side.
    engine.applyMidiSwitches(on, 2, true);
    engine.saveSettings();
    engine.closeDriverLayer();
  });
  InFreshProcess([&] {
    RoutingBridge bridge;
    bridge.initialize(nullptr);
    BridgeEngine& engine = bridge.engine();
    // The new process has a new device with the defaults 44100, 10, 10 and capture 0. The
    // different values expected below can therefore only come from the settings.
    gStore->capture = 0;
    ASSERT_TRUE(engine.loadSettings());
    EXPECT_EQ(engine.getOutputDevice(), int32_t(store));
    EXPECT_EQ(IsDevicePrimed(store), 1);
    EXPECT_EQ(gStore->rate, 48000u);
    EXPECT_EQ(engine.getDeviceSampleRate(), 48000u);
    EXPECT_EQ(gStore->latency, 20u);
    EXPECT_EQ(gStore->inLatency, 30u);
    EXPECT_EQ(gStore->capture, 1) << "the capture device matched on its first 20 characters";
    EXPECT_EQ(engine.getClockFollower().getOutputLatency(), 960u);  // 20 ms at 48000
    const int32_t out[4] = {3, -1, 0, 1}, in[4] = {-1, 2, -1, -1};
    for (int32_t c = 0; c < 32; ++c) {
      EXPECT_EQ(engine.getChannelMap(true, c), c < 4 ? out[c] : -1);
      EXPECT_EQ(engine.getChannelMap(false, c), c < 4 ? in[c] : -1);
      EXPECT_EQ(engine.getMidiSwitch(false, c), c < 4 ? uint32_t(c % 2) : 0u);
      EXPECT_EQ(engine.getMidiSwitch(true, c), c == 1 ? 1u : 0u);
    }
    EXPECT_FALSE(gStore->enabled[kPortOutput][2]);
    EXPECT_TRUE(gStore->enabled[kPortOutput][3]);
    // The switched-on input ports are open: port 1 hears, port 0 does not.
    ASSERT_GE(engine.getMidiDevice(), 0);
    // The message is packed with its status in the lowest byte: 0x90 is a note-on on the first
    // MIDI channel, 0x3C the note and 0x01 the velocity.
    loopback->DeliverShort(1, 0x013C90, 0);
    loopback->DeliverShort(0, 0x013C90, 0);
    ASSERT_EQ(bridge.events.size(), 1u);
    EXPECT_EQ(bridge.events[0].port, 1u);
    engine.closeDriverLayer();
  });
}

TEST_F(BridgeDevices, ASecondEngineNamesItsValuesWithItsNumberAndOpensNoMidiDevice) {
  InFreshProcess([&] {
    RoutingBridge first;
    first.initialize(nullptr);
    EXPECT_EQ(first.engine().settingName("AudioDevice"), "XJ AudioDevice");
    EXPECT_GE(first.engine().getMidiDevice(), 0);
    // The first engine still exists at this point, so the second gets the next number.
    RoutingBridge second;
    second.initialize(nullptr);
    EXPECT_EQ(second.engine().getInstanceNumber(), 1);
    EXPECT_EQ(second.engine().settingName("AudioDevice"), "XJ 1 AudioDevice");
    EXPECT_EQ(second.engine().getMidiDevice(), -1);
    ASSERT_TRUE(second.engine().selectDevice(FileId(), true));
    EXPECT_TRUE(Has("XJ 1 AudioDevice"));
    EXPECT_TRUE(Has("XJ 1 OutputChannel 0"));
    EXPECT_FALSE(Has("XJ AudioDevice"));
    second.engine().closeDriverLayer();
  });
}

TEST_F(BridgeDevices, DamagedOrStaleSettingsOpenNothingOrFallBackToTheDefaults) {
  RoutingBridge bridge;
  bridge.initialize(nullptr);
  BridgeEngine& engine = bridge.engine();
  // This test shares its process with others, so its engine may have any number. The names are
  // built by settingName and not written out.
  const std::string device = engine.settingName("AudioDevice");
  // No name, an empty name, a device no longer listed: nothing opens, nothing is written.
  for (const char* name : {static_cast<const char*>(nullptr), "", "Gone Interface 9000"}) {
    SCOPED_TRACE(name == nullptr ? "(none)" : name);
    if (name != nullptr) SetText(device, name);
    EXPECT_FALSE(engine.loadSettings());
    EXPECT_EQ(engine.getOutputDevice(), -1);
    EXPECT_EQ(IsDeviceAcquired(store), 0);
    // With no output device there is no choice to store. The check after it would find channel
    // values if the save had written any.
    engine.saveSettings();
    EXPECT_FALSE(Has(engine.settingName("OutputChannel 0")));
  }
  SetText(device, kStoreName);
  SetInt(engine.settingName("OutputChannel 3"), 99);
  SetInt(engine.settingName("OutputChannel 0"), 2);
  SetText(engine.settingName("InputChannel 0"), "two");        // a text where a number belongs
  SetText(engine.settingName("Latency"), "ms");
  SetInt(engine.settingName("SampleRate"), 22050);              // refused by the device
  // The rate is set on the device directly to a value other than its default, so the checks can
  // tell the device's own rate from a fallback of 44100.
  gStore->rate = 96000;
  ASSERT_TRUE(engine.loadSettings());
  EXPECT_EQ(engine.getChannelMap(true, 0), 2);
  EXPECT_EQ(engine.getChannelMap(false, 0), -1);
  EXPECT_EQ(gStore->latency, 10u);
  EXPECT_EQ(gStore->rate, 96000u);
  EXPECT_EQ(engine.getDeviceSampleRate(), 96000u) << "the engine runs at the rate the device reports";
  // Channel 3's port 99 does not exist: nothing reaches it and the block runs.
  engine.setChannelDisabled(true, 3, true);
  gStore->RunBlock();
  EXPECT_FALSE(bridge.outSeen[3]);
  EXPECT_EQ(gStore->out[2][0], 10.0f);
  // Saving replaces the refused 22050 with the rate in use, 96000, which is read back below.
  engine.saveSettings();
  int32_t rate = 0;
  QB::gSettings->getInt(engine.settingName("SampleRate").c_str(), 0, rate, QB::kReadUser);
  EXPECT_EQ(rate, 96000);
  engine.closeDriverLayer();
}

TEST_F(BridgeDevices, SendMidiGoesOnlyToSwitchedOnPortsOfTheEventsNumber) {
  InFreshProcess([&] {
    RoutingBridge bridge;
    bridge.initialize(nullptr);
    BridgeEngine& engine = bridge.engine();
    const uint32_t on[1] = {1};
    engine.applyMidiSwitches(on, 1, true);   // output port 0 only
    engine.applyMidiSwitches(on, 1, false);  // input 0 hears output 0 (loopback)
    ASSERT_TRUE(engine.selectDevice(FileId(), false));
    MidiEvent e;
    e.data[0] = 0x90;
    e.data[1] = 64;
    e.data[2] = 90;
    // Port 5 was not switched on, so the event must go nowhere. The same event sent to port 0
    // comes back as input and is told before sendMidi returns.
    e.port = 5;
    engine.sendMidi(e);
    EXPECT_TRUE(bridge.events.empty());
    e.port = 0;
    engine.sendMidi(e);
    ASSERT_EQ(bridge.events.size(), 1u);
    EXPECT_EQ(bridge.events[0].data[1], 64);
    EXPECT_EQ(bridge.events[0].kind, kMidiEventShort);
    engine.closeDriverLayer();
  });
}

TEST_F(BridgeDevices, MidiInputReachesTheBlockAtItsFrameAndNotificationsByKind) {
  InFreshProcess([&] {
    RoutingBridge bridge;
    bridge.initialize(nullptr);
    BridgeEngine& engine = bridge.engine();
    const uint32_t ins[2] = {1, 0};
    engine.applyMidiSwitches(ins, 2, false);  // port 0 on, port 1 off
    ASSERT_TRUE(engine.selectDevice(FileId(), false));
    auto* file = static_cast<LMAFileDevice*>(FindDevice(FileId()));
    // The device is stopped while its block size and rate change, then started again, which
    // restarts the position at 0. A block of 480 frames at 48000 lasts 10 ms.
    engine.primeOutput(FileId(), false);
    uint32_t frames = 480, rate = 48000;
    SetDeviceProperty("BufferSize", FileId(), &frames, 4);
    engine.setOutputSampleRate(FileId(), rate);
    engine.primeOutput(FileId(), true);
    // Blocks of 10 ms; block k covers the period [10 (k - 1), 10 k) ms.
    loopback->SetTimeMs(100);  // the stamps are not in the future
    // Block 3 covers 20 to 30 ms, so a stamp of 25 ms lies 5 ms into it, and 5 times 48 frames is
    // 240.
    loopback->DeliverShort(0, 0x406090, 25);  // port 0: block 3 at 5 ms = frame 240
    loopback->DeliverShort(1, 0x406091, 25);  // port 1 is off
    loopback->DeliverShort(0, 0x0000FE, 25);  // active sensing is not told
    const uint8_t sysEx[6] = {0xF0, 0x7E, 0x01, 0x02, 0x03, 0xF7};
    loopback->DeliverSysEx(0, sysEx, 6);
    // Four blocks reach 40 ms, which takes in the block that holds the note.
    ASSERT_EQ(file->RunBlocks(4), 0);
    ASSERT_EQ(bridge.notes.size(), 1u);
    EXPECT_EQ(bridge.notes[0].status, 0x90);
    EXPECT_EQ(bridge.notes[0].frame, 240);
    ASSERT_EQ(bridge.events.size(), 1u);
    EXPECT_EQ(bridge.events[0].data[0], 0x90);
    // The system exclusive message is told through its own handler. It adds nothing to the short
    // events or to the notes read in the block.
    ASSERT_EQ(bridge.sysEx.size(), 1u);
    EXPECT_EQ(bridge.sysEx[0].kind, kMidiEventSysEx);
    EXPECT_EQ(bridge.sysEx[0].length, 6u);
    EXPECT_EQ(bridge.sysEx[0].GetSysExBytes()[1], 0x7E);
    // Held: nothing is told.
    engine.hold(true);
    loopback->DeliverShort(0, 0x406090, 60);
    EXPECT_EQ(bridge.events.size(), 1u);
    engine.hold(false);
    engine.closeDriverLayer();
  });
}

TEST_F(BridgeDevices, DevicePropertyHelpersAnswerTheirDefaultsWhenUnreadable) {
  const uint32_t file = FileId(), midi = MidiId();
  std::vector<uint32_t> audio, midiList;
  ASSERT_EQ(FillAudioDeviceList(audio), 0);
  ASSERT_EQ(FillMidiDeviceList(midiList), 0);
  EXPECT_NE(std::find(audio.begin(), audio.end(), store), audio.end());
  EXPECT_NE(std::find(audio.begin(), audio.end(), file), audio.end());
  EXPECT_EQ(std::find(audio.begin(), audio.end(), midi), audio.end());
  EXPECT_EQ(midiList, std::vector<uint32_t>{midi});
  EXPECT_EQ(GetDeviceType(file), kDriverTypeFile);
  EXPECT_EQ(GetDevicePortCount(file, kPortOutput), 2);
  EXPECT_EQ(GetDevicePortCount(store, kPortInput), 4);
  // The string starts with other text, so the checks show that a name found replaces it and a
  // failed lookup clears it.
  std::string name = "old";
  EXPECT_TRUE(GetDevicePortName(file, kPortOutput, 1, name));
  EXPECT_EQ(name, "File Out 2");
  EXPECT_FALSE(GetDevicePortName(file, kPortOutput, 2, name));
  EXPECT_EQ(name, "");
  // The MIDI device has no rate, latency or block size.
  EXPECT_EQ(GetSampleRate(midi), 44100u);
  EXPECT_EQ(GetLatency(midi), 0u);
  EXPECT_EQ(GetBufferSize(midi), 0u);
  EXPECT_EQ(GetDevicePortCount(9999, kPortOutput), 0);
  // Starting from true proves that the helper writes the flag, as the file device's latency is
  // expected to be read-only.
  bool writable = true;
  EXPECT_TRUE(HasLatencyProperty(file, writable));
  EXPECT_FALSE(writable);
  EXPECT_TRUE(HasLatencyProperty(store, writable));
  EXPECT_TRUE(writable);
  EXPECT_FALSE(HasInputLatencyProperty(file, writable));
  EXPECT_TRUE(HasBufferSize(file));
  uint32_t lo = 0, hi = 0;
  EXPECT_FALSE(GetLatencyRange(store, lo, hi)) << "a 4-byte latency is no range";
  EXPECT_FALSE(HasControlPanel(file));
  EXPECT_FALSE(OpenControlPanel(file));
  std::vector<uint32_t> rates;
  // The filter lets through multiples of 44100, so of the rates the file device offers, 44100,
  // 88200 and 176400 remain.
  ASSERT_EQ(GetUsableSampleRates(file, [](uint32_t r) { return r % 44100 == 0; }, rates), 0);
  EXPECT_EQ(rates, (std::vector<uint32_t>{44100, 88200, 176400}));
  std::vector<CaptureDevice> captures;
  ASSERT_EQ(GetCaptureDeviceList(store, captures), 0);
  ASSERT_EQ(captures.size(), 2u);
  // The list gives the full name; the limit of 20 characters applies to matching a stored choice,
  // not to what is listed.
  EXPECT_EQ(captures[1].name, "Microphone Preamp Channel Three");
  EXPECT_NE(GetCaptureDeviceList(file, captures), 0);
}

}  // namespace
}  // namespace VM::XJ::test
