// Tests of the program's bridge: installed at start-up with the bridge library, the render's
// blocks and the device's MIDI input go through it, and its channel names.
#include "app/ProgramBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/DemoTestSupport.h"
#include "app/Devices.h"
#include "app/EnsemblePlayer.h"
#include "app/Render.h"
#include "app/Startup.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "xj/BridgeEngine.h"
#include "xj/DriverLayer.h"
#include "xj/Init.h"
#include "xj/LMAFileDevice.h"
#include "xj/MidiRing.h"

namespace app {
namespace {

TEST(ProgramBridge, StartUpInstallsTheBridgeLibraryAndTheBridge) {
  ASSERT_TRUE(StartProgram());
  EXPECT_TRUE(IsXJInitialized());
  EXPECT_TRUE(VM::XJ::BridgeEngine::isDriverLayerRunning());
  EXPECT_EQ(GetProgramBridge().getEngine(), &GetProgramBridge().GetBridgeEngine());
  char name[32];
  ASSERT_TRUE(GetProgramBridge().getInputChannelName(0, name));
  EXPECT_STREQ(name, "In Channel 1");
  ASSERT_TRUE(GetProgramBridge().getOutputChannelName(15, name));
  EXPECT_STREQ(name, "Out Channel 16");
  EXPECT_FALSE(GetProgramBridge().getOutputChannelName(16, name));
}

// Renders the kept demo for half a second with no phrase.
std::vector<float> RenderSilentPhrase() {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  LoadKeptDemo(*ensemble);
  RenderResult r;
  std::string error;
  EXPECT_TRUE(RenderEnsemble(*ensemble, {}, 0.5, r, error)) << error;
  return r.samples;
}

TEST(ProgramBridge, RenderBlocksAndTheDevicesMidiGoThroughTheBridge) {
  ASSERT_TRUE(StartProgram());
  VM::XJ::BridgeEngine& engine = GetProgramBridge().GetBridgeEngine();
  const std::vector<float> quiet = RenderSilentPhrase();
  ASSERT_EQ(quiet.size(), 2u * 22050);
  EXPECT_EQ(engine.getPosition(), 22050u);
  EXPECT_EQ(engine.getOutputDevice(), -1) << "the render gives its device back";
}

// Keeps the peak of the first output.
struct PeakSink final : VM::XJ::IFileDeviceSink {
  bool WriteBlock(const float* const* buffers, uint32_t count, uint32_t frames) override {
    for (uint32_t i = 0; count > 0 && i < frames; ++i) peak = std::max(peak, std::fabs(buffers[0][i]));
    return true;
  }
  float peak = 0.0f;
};

TEST(ProgramBridge, MidiOfTheDevicesRingPlaysTheEnsemble) {
  ASSERT_TRUE(StartProgram());
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  LoadKeptDemo(*ensemble);
  EnsemblePlayer player;
  std::string error;
  ASSERT_TRUE(player.Prepare(*ensemble, 44100, error)) << error;
  uint32_t id = 0;
  auto* file = dynamic_cast<VM::XJ::LMAFileDevice*>(FindListedDevice(VM::XJ::kDriverTypeFile, id));
  ASSERT_NE(file, nullptr);
  ProgramBridge& bridge = GetProgramBridge();
  ASSERT_TRUE(bridge.UseDevice(id, error)) << error;
  bridge.SetEngine(player.GetEngine());
  PeakSink sink;
  file->SetSink(&sink);
  bridge.GetBridgeEngine().setOutputSampleRate(id, 44100);
  ASSERT_TRUE(bridge.GetBridgeEngine().primeOutput(id, true));
  ASSERT_EQ(file->RunBlocks(100), 0);
  const float quiet = sink.peak;
  // A note in the device's MIDI input ring, stamped at the start of the next block's period.
  const uint8_t note[3] = {0x90, 57, 100};
  file->GetRing()->WriteShort(0, note, 3, file->GetFramePosition() * 1000000 / 44100);
  ASSERT_EQ(file->RunBlocks(200), 0);
  bridge.ReleaseDevice(id);
  bridge.SetEngine(nullptr);
  file->SetSink(nullptr);
  EXPECT_LT(quiet, 1e-6f);
  EXPECT_GT(sink.peak, 0.01f);
}

// Stores a device choice for the file device, starts the program and answers the failures
// it finds (told on the error output).
int StartWithAStoredDevice() {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "quorbel-bridge-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
  {
    VM::QB::RegistrySettings s;
    s.open(kApplicationName);
    s.setString("XJ AudioDevice", VM::XJ::LMAFileDevice::kName, VM::QB::kWriteUser);
    s.setInt("XJ OutputChannel 0", 1, VM::QB::kWriteUser);
    s.setInt("XJ OutputChannel 1", 0, VM::QB::kWriteUser);
    s.setInt("XJ SampleRate", 48000, VM::QB::kWriteUser);
    s.flush();
  }
  int failures = 0;
  auto check = [&failures](bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    ++failures;
  };
  check(StartProgram(), "start");
  VM::XJ::BridgeEngine& engine = GetProgramBridge().GetBridgeEngine();
  uint32_t id = 0;
  check(FindListedDevice(VM::XJ::kDriverTypeFile, id) != nullptr, "file device listed");
  check(engine.getOutputDevice() == static_cast<int32_t>(id), "the stored device is open");
  check(VM::XJ::IsDevicePrimed(id) == 1, "and streaming");
  check(engine.getChannelMap(true, 0) == 1 && engine.getChannelMap(true, 1) == 0, "its routing");
  check(engine.getChannelMap(true, 2) == -1, "unstored channels unconnected");
  check(engine.getDeviceSampleRate() == 48000, "its rate");
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  LoadKeptDemo(*ensemble);
  RenderResult r;
  std::string error;
  const bool rendered = RenderEnsemble(*ensemble, {}, 0.1, r, error);
  check(rendered, "render: " + error);
  check(engine.getOutputDevice() == -1, "the render gives the device back");
  ensemble.reset();
  StopProgram();
  fs::remove_all(dir);
  return failures;
}

// In a process of its own, as the program starts once per process: the device stored by the
// last run is open after start-up with its routing and rate; a render through it still works.
TEST(ProgramBridgeDeathTest, StartUpOpensTheStoredDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(StartWithAStoredDevice() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace app
