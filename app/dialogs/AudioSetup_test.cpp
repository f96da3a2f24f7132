// Tests of the audio setup dialog's pages over a driver layer of two ALSA devices and one
// JACK device whose properties each test sets: the latency display, the driver type and device
// choices, the routing and MIDI copies, and OK / Cancel through the settings store.
#include "app/dialogs/AudioSetup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "qb/Settings.h"
#include "xj/BridgeEngine.h"
#include "xj/DriverLayerTestSupport.h"
#include "xj/ImpBase.h"
#include "xj/LMAAudioDevice.h"

namespace VM::XJ::test {
namespace {

namespace fs = std::filesystem;

// A u32 property of a fake device: absent, read-only or writable, with or without a range
// record (value, minimum, maximum).
struct FakeProperty {
  uint32_t value = 0;
  bool writable = true;
  // With a range the property reads as 12 bytes: value, minimum, maximum, each a u32. Without one
  // it is the 4-byte value alone, and minimum and maximum go unread.
  bool ranged = false;
  uint32_t minimum = 0, maximum = 0;
};

// Stands in for a driver's device. Names found in props are answered from there; other names fall
// through to LMAAudioDevice, so a test takes a property away by erasing its entry.
class FakeDevice final : public LMAAudioDevice {
 public:
  FakeDevice(const std::string& name, uint32_t type, uint32_t inputs, uint32_t outputs) : LMAAudioDevice(name, type) {
    SetPorts(inputs, outputs);
    props["SampleRate"] = {44100, true};
  }
  // failAcquire blocks opening only; releasing still works. It is checked even while the device is
  // already acquired, so a test can let a first open succeed and make the next one fail.
  int32_t acquire(bool on) override {
    if (on && failAcquire) return kLMAErrFailed;
    return acquired_ = on, 0;
  }
  bool isAcquired() const override { return acquired_; }
  int32_t prime(bool on) override { return primed_ = on, 0; }
  bool isPrimed() const override { return primed_; }

  // Either pointer may be null when the caller wants just the other answer.
  int32_t getPropertySize(const char* name, uint32_t* size, uint32_t* writable) override {
    auto it = props.find(name);
    if (it == props.end()) return LMAAudioDevice::getPropertySize(name, size, writable);
    if (size != nullptr) *size = it->second.ranged ? 12 : 4;
    if (writable != nullptr) *writable = it->second.writable ? 1 : 0;
    return 0;
  }
  // size goes in as the buffer's room and comes out as the bytes written. A ranged property read
  // into 4 to 11 bytes gives its value alone and sets size to 4; less than 4 bytes is refused.
  int32_t getProperty(const char* name, void* data, uint32_t* size) override {
    auto it = props.find(name);
    if (it == props.end()) return LMAAudioDevice::getProperty(name, data, size);
    if (*size < 4) return kLMAErrParam;
    StoreU32(data, it->second.value);
    if (it->second.ranged && *size >= 12) {
      StoreU32(static_cast<uint8_t*>(data) + 4, it->second.minimum);
      StoreU32(static_cast<uint8_t*>(data) + 8, it->second.maximum);
      return *size = 12, 0;
    }
    return *size = 4, 0;
  }
  // Stores the value as it comes, without holding it to minimum and maximum. A clamped number that
  // a test reads back was therefore clamped before it reached the device.
  int32_t setProperty(const char* name, const void* data, uint32_t size) override {
    auto it = props.find(name);
    if (it == props.end()) return LMAAudioDevice::setProperty(name, data, size);
    if (!it->second.writable || size != 4) return kLMAErrParam;
    it->second.value = LoadU32(data);
    return 0;
  }

  // Tests write here directly, past setProperty, so they can also change values the dialog sees as
  // read-only.
  std::map<std::string, FakeProperty> props;
  bool failAcquire = false;

 private:
  // Port names count from 1 while indices count from 0: output index 7 is "out_8".
  std::string portName(uint8_t direction, uint32_t index) const override {
    return (direction == kPortInput ? "in_" : "out_") + std::to_string(index + 1);
  }
  uint32_t streamFrames() const override { return 64; }
  uint32_t streamRate() const override { return 44100; }
  bool acquired_ = false, primed_ = false;
};

// Plain pointers to devices the driver layer owns, set when the enumerators run and null in a test
// started without devices.
FakeDevice* gAlsa[2] = {};
FakeDevice* gJack = nullptr;

// A bridge with a chosen number of channels each way.
class ChannelBridge : public ImpLMA {
 public:
  void process(float* const*, float* const*, int32_t, int32_t, int32_t) override {}
  bool acceptSampleRate(float) override { return true; }
  bool getInputChannelName(int32_t index, char* name) override {
    return std::snprintf(name, 32, "In Channel %d", index + 1) > 0;
  }
  bool getOutputChannelName(int32_t index, char* name) override {
    return std::snprintf(name, 32, "Out Channel %d", index + 1) > 0;
  }
  int32_t getNumInputs() override { return inputs; }
  int32_t getNumOutputs() override { return outputs; }
  void sampleRateChanged(float) override {}
  // A test that needs other counts sets them before initialize.
  int32_t inputs = 16, outputs = 16;
};

// Gives each test a settings folder of its own, named after the test, and puts the environment
// variable back afterwards.
struct AudioSetupTest : DriverLayerFixture {
  void SetUp() override {
    const char* base = std::getenv("QUORBEL_SETTINGS_DIR");
    if (base != nullptr) before = base;
    dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
          (std::string("audiosetup-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A death test's child process runs SetUp again and must not wipe the folder: what one child
    // stores, the next one reads. The child inherits the variable its parent set below, so its dir
    // lies one level deeper, at the same place for each child of the test.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
    QB::CreateSettings("AudioSetupTest", "");
  }
  // The three devices (ALSA "Card A" 4/4 ports, "Card B" 2/2, JACK "Server" 2/8), or none.
  void StartDevices(bool withDevices = true) {
    if (withDevices) {
      RegisterDeviceEnumerator(DeviceFamily::kAlsaPcm, [](std::vector<std::unique_ptr<LMADevice>>& out) {
        auto a = std::make_unique<FakeDevice>("Card A", kDriverTypeAlsa, 4, 4);
        auto b = std::make_unique<FakeDevice>("Card B", kDriverTypeAlsa, 2, 2);
        // The pointers are taken before the moves, which leave a and b empty.
        gAlsa[0] = a.get(), gAlsa[1] = b.get();
        out.push_back(std::move(a));
        out.push_back(std::move(b));
      });
      RegisterDeviceEnumerator(DeviceFamily::kJack, [](std::vector<std::unique_ptr<LMADevice>>& out) {
        auto j = std::make_unique<FakeDevice>("Server", kDriverTypeJack, 2, 8);
        gJack = j.get();
        out.push_back(std::move(j));
      });
    }
    Start(3, false);
    // The order matches gAlsa: alsa[0] is the id of gAlsa[0], Card A, and alsa[1] that of Card B.
    // Tests rely on this when they set a property through one and select through the other.
    alsa = FindDevicesOfType(kDriverTypeAlsa);
    jack = FindDevicesOfType(kDriverTypeJack);
  }
  void TearDown() override {
    DriverLayerFixture::TearDown();
    QB::ReleaseSettings();
    // Cleared so that a later test without devices finds null here and not the devices of this
    // one.
    gAlsa[0] = gAlsa[1] = gJack = nullptr;
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) fs::remove_all(dir);
    if (before.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", before.c_str(), 1);
  }
  // body in a process of this test alone: its first engine is instance 0 and opens the MIDI
  // device, as the program's does.
  static void InFreshProcess(const std::function<void()>& body) {
    // In this style the child starts the program anew and runs the test from its beginning, so
    // SetUp and StartDevices have run there too before body, and captured device ids are the
    // child's own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations inside the child are not seen by the parent. They are turned into exit
    // code 1, which fails the check for code 0 here.
    EXPECT_EXIT(
        {
          body();
          std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }
  fs::path dir;
  std::string before;
  std::vector<uint32_t> alsa, jack;
};

TEST_F(AudioSetupTest, WithoutDeviceOrDefaultNothingIsSelected) {
  StartDevices(false);  // the file device alone, which is never the default
  ChannelBridge bridge;
  bridge.initialize(nullptr);
  AudioSetupForm form(*bridge.getOwnedEngine(), &bridge);
  form.begin();
  // -1 means no device, which is why the id is signed here; the view then shows its placeholder
  // texts.
  EXPECT_EQ(form.state.device, -1);
  EXPECT_EQ(form.devicePage.view().driverType, "--");
  EXPECT_EQ(form.devicePage.view().outputDevice, "- not selected -");
  EXPECT_FALSE(form.devicePage.view().outputSelectorActive);
  bridge.getOwnedEngine()->closeDriverLayer();
}

// Sets up one device afresh for each case, refreshes a bare page over it, and compares the text,
// the selector and the value left in the device.
TEST_F(AudioSetupTest, LatencyDisplayFollowsTheDevicesProperties) {
  struct Case {
    const char* what;
    bool hasLatency, writable, ranged;
    uint32_t minimum, maximum, latency;
    bool hasInput;
    bool hasBuffer;
    uint32_t buffer, rate;
    uint32_t stored;  // the page's output latency before the refresh
    const char* outText;
    bool selectorActive;
    // selectorValue is checked only when the selector is active, written only when the device has
    // a Latency property.
    uint32_t selectorValue, written;
  };
  // 1024 frames at 44100 Hz last 23.2 ms, shown as "23 ms"; a Latency property takes precedence,
  // so 35 is shown although the buffer would give 23. With a range of 20 to 50, a stored 10
  // becomes 20 and a stored 90 becomes 50, in the selector and in the device. Without a range
  // record the device keeps its 30, which is the text, and the selector holds the stored 12.
  const Case cases[] = {
      {"buffer size only", false, false, false, 0, 0, 0, false, true, 1024, 44100, 10, "23 ms", false, 0, 0},
      {"zero buffer", false, false, false, 0, 0, 0, false, true, 0, 44100, 10, "--", false, 0, 0},
      {"nothing to tell", false, false, false, 0, 0, 0, false, false, 0, 44100, 10, "--", false, 0, 0},
      {"read-only latency", true, false, false, 0, 0, 35, false, true, 1024, 44100, 10, "35 ms", false, 0, 35},
      {"below the range", true, true, true, 20, 50, 30, true, false, 0, 44100, 10, "20 ms", true, 20, 20},
      {"above the range", true, true, true, 20, 50, 30, true, false, 0, 44100, 90, "50 ms", true, 50, 50},
      {"inside, no range", true, true, false, 0, 0, 30, false, false, 0, 44100, 12, "30 ms", true, 12, 30},
  };
  StartDevices();
  ChannelBridge bridge;
  bridge.initialize(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDevice& d = *gAlsa[1];
    // The cases share this device, so a Latency or BufferSize left from the case before would
    // change the result. The sample rate goes too and is set again.
    d.props.clear();
    d.props["SampleRate"] = {c.rate, true};
    if (c.hasLatency) d.props["Latency"] = {c.latency, c.writable, c.ranged, c.minimum, c.maximum};
    if (c.hasInput) d.props["SetInLatency"] = {c.latency, true, c.ranged, c.minimum, c.maximum};
    if (c.hasBuffer) d.props["BufferSize"] = {c.buffer, false};
    // The state is filled by hand, without a form, and the engine selects no device: the page
    // works from the id and rate given here.
    AudioSetupState state;
    state.engine = bridge.getOwnedEngine();
    state.bridge = &bridge;
    state.device = static_cast<int32_t>(alsa[1]);
    state.sampleRate = static_cast<float>(c.rate);
    state.outputLatency = c.stored;
    AudioDevicePage page(state);
    page.refreshLatency(false);
    EXPECT_EQ(page.view().outputLatencyText, c.outText);
    EXPECT_EQ(page.view().outputSelectorActive, c.selectorActive);
    // Also holds in the two range cases, where SetInLatency exists and is writable.
    EXPECT_FALSE(page.view().inputSelectorActive) << "no capture record";
    if (c.selectorActive) {
      EXPECT_EQ(page.view().outputValue, c.selectorValue);
    }
    if (c.hasLatency) {
      EXPECT_EQ(d.props["Latency"].value, c.written) << "device and selector agree";
    }
  }
  bridge.getOwnedEngine()->closeDriverLayer();
}

// Takes one form from Card A to JACK and back to ALSA, checking after each step what the page
// shows, which device is held and how the routing map looks.
TEST_F(AudioSetupTest, DriverTypeAndDeviceChoices) {
  StartDevices();
  ChannelBridge bridge;
  bridge.initialize(nullptr);
  BridgeEngine& engine = *bridge.getOwnedEngine();
  // Selected before the form exists, so that begin finds a current device to show.
  ASSERT_TRUE(engine.selectDevice(alsa[0], false));
  AudioSetupForm form(engine, &bridge);
  form.begin();
  AudioDevicePage& page = form.devicePage;
  EXPECT_EQ(page.view().driverType, "Alsa");
  EXPECT_EQ(page.view().outputDevice, "Card A");
  // The choices below are positions in this list (0 JACK, 1 Alsa, 2 File), so the test stops here
  // if the order differs. 3 is the first position past it.
  ASSERT_EQ(page.driverTypeItems(), (std::vector<std::string>{"JACK", "Alsa", "File"}));
  EXPECT_EQ(page.deviceItems(), (std::vector<std::string>{"Card A", "Card B"}));

  // The type already shown, and answers outside the menus, change nothing.
  for (int32_t k : {1, -1, 3}) page.chooseDriverType(k);
  page.chooseDevice(7);
  EXPECT_EQ(form.state.device, int32_t(alsa[0]));
  EXPECT_EQ(IsDeviceAcquired(alsa[0]), 1);

  // JACK: its device is selected, acquired but silent, and the routing follows its 8 outputs.
  page.chooseDriverType(0);
  EXPECT_EQ(form.state.device, int32_t(jack[0]));
  EXPECT_EQ(page.view().driverType, "JACK");
  EXPECT_EQ(page.view().outputDevice, "Server");
  EXPECT_EQ(IsDeviceAcquired(alsa[0]), 0);
  EXPECT_EQ(IsDeviceAcquired(jack[0]), 1);
  EXPECT_EQ(IsDevicePrimed(jack[0]), 0);
  // The bridge has 16 outputs and the device 8, so channels 0 to 7 go to the port of the same
  // index and 8 to 15 get -1, not connected.
  for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(form.routing.outputMap[size_t(c)], c < 8 ? c : -1) << c;
  // A row's second cell is the port name with a leading space; the port menu lists the same names
  // without it.
  EXPECT_EQ(form.routing.rows().at(7)[1], " out_8");
  EXPECT_EQ(form.routing.rows().at(8)[1], " - not connected -");

  // Back to ALSA: every device of the type in turn, the last listed stays selected.
  page.chooseDriverType(1);
  EXPECT_EQ(form.state.device, int32_t(alsa[1]));
  EXPECT_EQ(IsDeviceAcquired(alsa[0]), 0);
  form.finish(false);
  engine.closeDriverLayer();
}

TEST_F(AudioSetupTest, RoutingChoicesEditOnlyTheCopy) {
  struct Case {
    const char* what;
    int32_t outputs;        // the bridge's output channels
    bool jackDevice;        // 8 output ports, else Card B's 2
    // A row of -1 opens no menu, so the case checks the one-to-one map that selecting the device
    // gives.
    int32_t row, item;      // the port menu's row and chosen item
    int32_t expect[4];      // the output map's first entries afterwards
  };
  // Item 0 is "not connected" and item n is port n - 1. Row 1 with item 1 takes port 0, which row
  // 0 had, so row 0 drops to -1 and the map reads -1, 0, 2, 3. Card B has two ports and thus items
  // 0 to 2, so item 3 changes nothing; nor does row 2 on a bridge with two outputs.
  const Case cases[] = {
      {"one-to-one, bounded by the device", 16, false, -1, 0, {0, 1, -1, -1}},
      {"one-to-one, bounded by the bridge", 2, true, -1, 0, {0, 1, -1, -1}},
      {"a port taken from the row that had it", 16, true, 1, 1, {-1, 0, 2, 3}},
      {"not connected touches that row only", 16, true, 2, 0, {0, 1, -1, 3}},
      {"an item past the ports", 16, false, 0, 3, {0, 1, -1, -1}},
      {"a row past the channels", 2, true, 2, 1, {0, 1, -1, -1}},
  };
  StartDevices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelBridge bridge;
    bridge.outputs = c.outputs;
    bridge.initialize(nullptr);
    AudioSetupState state;
    state.engine = bridge.getOwnedEngine();
    state.bridge = &bridge;
    AudioRoutingPage page(state);
    // Links the routing page to the shared state, through which the device page's selection below
    // reaches it.
    state.routing = &page;
    page.initialize();
    AudioDevicePage devices(state);
    ASSERT_TRUE(devices.selectDevice(c.jackDevice ? jack[0] : alsa[1]));
    if (c.row >= 0) {
      // choosePort gets only the item; the row is the one last passed to portItems, so the two
      // calls belong together in this order.
      page.portItems(c.row);
      page.choosePort(c.item);
    }
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(page.outputMap[size_t(i)], c.expect[i]) << i;
    EXPECT_EQ(state.engine->getChannelMap(true, 0), -1) << "the engine's map waits for OK";
    EXPECT_EQ(page.rows().size(), size_t(c.outputs));
    // Releases the device that selectDevice took, as there is no form here whose finish would; the
    // next case may use the same device.
    state.engine->acquireOutput(static_cast<uint32_t>(state.device), false);
    state.engine->closeDriverLayer();
  }
}

TEST_F(AudioSetupTest, PortMenuListsNotConnectedThenThePorts) {
  StartDevices();
  ChannelBridge bridge;
  bridge.initialize(nullptr);
  AudioSetupForm form(*bridge.getOwnedEngine(), &bridge);
  form.begin();
  ASSERT_TRUE(form.devicePage.selectDevice(alsa[1]));
  EXPECT_EQ(form.routing.portItems(0), (std::vector<std::string>{"- not connected -", "out_1", "out_2"}));
  // Turns the rows to the input side: the bridge's input channels against the device's input
  // ports, also one to one.
  form.routing.showOutputs(false);
  EXPECT_EQ(form.routing.rows().at(0)[0], "In Channel 1");
  EXPECT_EQ(form.routing.rows().at(1)[1], " in_2");
  form.finish(false);
  bridge.getOwnedEngine()->closeDriverLayer();
}

// The first process changes MIDI switches, routing and latency and confirms with OK. The second
// begins with new engine and device objects and must get the same setup from the settings store
// alone.
TEST_F(AudioSetupTest, MidiRowsToggleAndOkStoresEverythingForTheNextStart) {
  StartDevices();
  const uint32_t cardA = alsa[0];
  InFreshProcess([&] {
    ChannelBridge bridge;
    bridge.initialize(nullptr);
    BridgeEngine& engine = *bridge.getOwnedEngine();
    // The MIDI rows need an open MIDI device, the reason this body has a process to itself.
    ASSERT_GE(engine.getMidiDevice(), 0);
    gAlsa[0]->props["Latency"] = {10, true, true, 5, 100};
    ASSERT_TRUE(engine.selectDevice(cardA, false));
    AudioSetupForm form(engine, &bridge);
    form.begin();
    AudioMidiPage& midi = form.midi;
    ASSERT_EQ(midi.rows(false).size(), 3u);
    // A copy of the text, to compare with after the second toggle.
    const std::string first = midi.rows(true).at(1)[1];
    midi.toggle(true, 1);
    EXPECT_NE(midi.rows(true).at(1)[1], first);
    midi.toggle(true, 1);
    EXPECT_EQ(midi.rows(true).at(1)[1], first) << "twice gives the first value back";
    midi.toggle(false, 2);
    midi.toggle(false, 40);  // past the ports: nothing
    EXPECT_EQ(midi.inputSwitches[2], 1u);
    // Outputs 1 and 2 swapped, latency 40.
    form.routing.portItems(0);
    // Item 2 is port 1, which row 1 had until now, so row 1 is left unconnected. Giving it item 1,
    // port 0, below completes the swap: 1, 0, 2, 3.
    form.routing.choosePort(2);
    form.routing.portItems(1);
    form.routing.choosePort(1);
    // The fraction is dropped, and 40 lies within 5 to 100. The device gets the value at once,
    // before OK.
    form.devicePage.setOutputLatency(40.7f);
    EXPECT_EQ(gAlsa[0]->props["Latency"].value, 40u);
    // Starts as true so that the check below shows finish really wrote it.
    bool failed = true;
    EXPECT_TRUE(form.finish(true, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(engine.getOutputDevice(), int32_t(cardA));
    EXPECT_EQ(IsDevicePrimed(cardA), 1);
    // The engine's own map takes over the form's copy only with OK.
    EXPECT_EQ(engine.getChannelMap(true, 0), 1);
    EXPECT_EQ(engine.getChannelMap(true, 1), 0);
    engine.closeDriverLayer();
  });
  InFreshProcess([&] {
    ChannelBridge bridge;
    bridge.initialize(nullptr);
    BridgeEngine& engine = *bridge.getOwnedEngine();
    // The new device begins at 10 again, so the 40 found after loadSettings can only have come
    // from the store.
    gAlsa[0]->props["Latency"] = {10, true, true, 5, 100};
    ASSERT_TRUE(engine.loadSettings());
    EXPECT_EQ(engine.getOutputDevice(), int32_t(cardA));
    EXPECT_EQ(engine.getChannelMap(true, 0), 1);
    EXPECT_EQ(engine.getChannelMap(true, 1), 0);
    // A channel the first process left alone keeps its one-to-one port.
    EXPECT_EQ(engine.getChannelMap(true, 2), 2);
    EXPECT_EQ(engine.getMidiSwitch(false, 2), 1u);
    EXPECT_EQ(gAlsa[0]->props["Latency"].value, 40u);
    engine.closeDriverLayer();
  });
}

// Two forms over one engine: the first is cancelled, the second confirmed on a device that fails.
// Both must leave Card A as the engine's device.
TEST_F(AudioSetupTest, CancelAndAFailedOkRestoreTheStoredSettings) {
  StartDevices();
  const uint32_t cardA = alsa[0], cardB = alsa[1];
  InFreshProcess([&] {
    ChannelBridge bridge;
    bridge.initialize(nullptr);
    BridgeEngine& engine = *bridge.getOwnedEngine();
    ASSERT_TRUE(engine.selectDevice(cardA, true));
    {
      // Cancel after a rate change: the stored rate comes back.
      AudioSetupForm form(engine, &bridge);
      form.begin();
      // The rate is changed in the device and in the form's state, so Cancel has a real change in
      // the device to undo.
      engine.setOutputSampleRate(cardA, 48000);
      form.state.sampleRate = 48000;
      form.routing.portItems(0);
      // Disconnects channel 0 in the form's copy only; the engine's map still has port 0 after
      // Cancel.
      form.routing.choosePort(0);
      EXPECT_FALSE(form.finish(false));
      EXPECT_EQ(gAlsa[0]->props["SampleRate"].value, 44100u);
      EXPECT_EQ(engine.getOutputDevice(), int32_t(cardA));
      EXPECT_EQ(engine.getChannelMap(true, 0), 0);
    }
    {
      // OK on a device that does not open: reported, nothing stored, the stored setup back.
      AudioSetupForm form(engine, &bridge);
      form.begin();
      ASSERT_TRUE(form.devicePage.selectDevice(cardB));
      // Set after selectDevice, which has to succeed first, so that the failure comes at OK.
      gAlsa[1]->failAcquire = true;
      bool failed = false;
      // finish returns false for Cancel and for a failed OK alike; the flag passed in tells the
      // two apart.
      EXPECT_FALSE(form.finish(true, &failed));
      EXPECT_TRUE(failed);
      EXPECT_EQ(engine.getOutputDevice(), int32_t(cardA));
      EXPECT_EQ(IsDevicePrimed(cardA), 1);
      std::string stored;
      // Asks the store and not the engine: a wrongly saved Card B would show up here even with the
      // engine back on Card A.
      QB::gSettings->getString(engine.settingName("AudioDevice").c_str(), "", stored, QB::kReadUser);
      EXPECT_EQ(stored, "Card A");
    }
    engine.closeDriverLayer();
  });
}

}  // namespace
}  // namespace VM::XJ::test
