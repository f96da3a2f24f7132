// Tests of the device choice through the program's executable, run as a user would with a
// settings folder of its own: command-line errors leave the settings alone, --save-settings
// stores a choice the next run plays through, a stored device that is gone falls back, and an
// ALSA file PCM gets the phrase as the file render has it.
#include "app/program/ProgramAudio.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program/DemoTestSupport.h"
#include "app/program/Devices.h"
#include "app/program/ProgramTestSupport.h"
#include "app/program/EnsemblePlayer.h"
#include "app/program/OutputClipTestSupport.h"
#include "app/program/RecallTestSupport.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "control/TCtrlParam.h"
#include "engine/LoadMonitor.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "osc/OSCPortManager.h"
#include "platform/AlsaPcm.h"
#include "platform/AlsaSeq.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/TimerService.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "xj/BridgeEngine.h"
#include "xj/LMAFileDevice.h"
#include "xj/LMATypes.h"
#include "xj/MidiRing.h"

// The heap and lock counts of the block tests; this file defines the probe for the program.
#define QUORBEL_ALLOCATION_PROBE_DEFINE
#include "platform/AllocationProbeTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Runs a check until it passes, for at most ten seconds.
template <typename F>
bool WaitFor(F&& check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    platform::sleepMs(1);
  }
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class DeviceChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorbel-devices-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  using Outcome = apptest::Outcome;
  // One run of the executable in the test's settings folder (apptest::RunExecutable).
  Outcome Run(std::vector<std::string> args, const std::string& untilOut = "", double timeoutS = 60.0) {
    return apptest::RunExecutable(dir_, std::move(args), untilOut, timeoutS);
  }

  // The test's settings folder as QUORBEL_SETTINGS_DIR while it lives.
  struct InSettings {
    explicit InSettings(const std::string& dir) : had(std::getenv("QUORBEL_SETTINGS_DIR") != nullptr) {
      if (had) before = std::getenv("QUORBEL_SETTINGS_DIR");
      setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
      store.open(app::kApplicationName);
    }
    ~InSettings() {
      if (had) setenv("QUORBEL_SETTINGS_DIR", before.c_str(), 1);
      else unsetenv("QUORBEL_SETTINGS_DIR");
    }
    bool had;
    std::string before;
    VM::QB::RegistrySettings store;
  };
  std::string Stored(const char* name) {
    InSettings in(dir_);
    std::string value = "<missing>";
    in.store.getString(name, "<missing>", value, VM::QB::kReadUser);
    return value;
  }
  int32_t StoredInt(const char* name) {
    InSettings in(dir_);
    int32_t value = -99;
    in.store.getInt(name, -99, value, VM::QB::kReadUser);
    return value;
  }
  void Store(const char* name, const std::string& value) {
    InSettings in(dir_);
    ASSERT_TRUE(in.store.setString(name, value, VM::QB::kWriteUser));
    in.store.flush();
  }
  // Every file of the settings folder with its bytes (the run's own output files left out).
  std::string SettingsFiles() {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name == "stdout.txt" || name == "stderr.txt") continue;
      all += e.path().string() + "\n" + ReadAll(e.path().string()) + "\n";
    }
    return all;
  }

  std::string dir_;
};

TEST_F(DeviceChoice, CommandLineErrorsExitWithTwoAndLeaveTheSettingsAlone) {
  Store("XJ AudioDevice", "File");
  struct Case {
    std::vector<std::string> args;
    const char* message;
    int status = 2;
  };
  const Case cases[] = {
      {{"--device", "Nothing", "--save-settings"}, "quorbel: Nothing: no device of that name; --list-devices shows them"},
      {{"--device", "ALSA hw:97", "--save-settings"}, "quorbel: ALSA hw:97: no device of that name; --list-devices shows them"},
      {{"--alsa", "hw:97,3", "--save-settings"}, "quorbel: ALSA hw:97,3: the device does not open\n", 1},
      {{"--device", "File", "--midi-in", "no such port", "--save-settings"}, "quorbel: no such port: no MIDI input of that name; --list-devices shows them"},
      {{"--device", "File", "--midi-out", "nowhere", "--save-settings"}, "quorbel: nowhere: no MIDI output of that name"},
      {{"--device"}, "--device needs a value"},
      {{"--rate", "fast"}, "--rate needs a whole number"},
      {{"--rate", "0"}, "--rate needs a whole number"},
      {{"--latency", "-3"}, "--latency needs a whole number"},
      {{"--seconds", "99999999999"}, "--seconds needs a whole number"},
      {{"--jack", "--device", "File"}, "one device at a time"},
  };
  for (const Case& c : cases) {
    const Outcome r = Run(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.status, c.status) << line << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << line << r.err;
    EXPECT_EQ(Stored("XJ AudioDevice"), "File") << line;
    EXPECT_EQ(SettingsFiles().find("XJ OutputChannel"), std::string::npos) << line;
  }
}

TEST_F(DeviceChoice, ListDevicesNamesTheFileDeviceAndTheNullPcm) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  const Outcome r = Run({"--list-devices"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  File\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  ALSA null\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MIDI inputs"), std::string::npos) << r.out;
}

// --save-settings keeps the choice; the next run without switches plays through it until
// SIGTERM and ends with 0.
TEST_F(DeviceChoice, SavedNullDevicePlaysTheNextRunUntilSigterm) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  const Outcome first =
      Run({"--alsa", "null", "--rate", "48000", "--latency", "25", "--seconds", "1", "--save-settings"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("through ALSA null"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("stopped after 1 s"), std::string::npos) << first.out;
  EXPECT_EQ(Stored("XJ AudioDevice"), "ALSA null");
  EXPECT_EQ(StoredInt("XJ SampleRate"), 48000);
  EXPECT_EQ(StoredInt("XJ Latency"), 25);

  const Outcome next = Run({}, "through ALSA null");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.out.find("playing the embedded ensemble through ALSA null at 48000 Hz"), std::string::npos)
      << next.out;
  EXPECT_NE(next.out.find("quorbel: stopped after"), std::string::npos) << next.out;
}

// A stored device that is gone: one line, the default device (the file device here) plays,
// and the stored choice stays until --save-settings.
TEST_F(DeviceChoice, AStoredDeviceThatIsGoneFallsBackAndStaysStored) {
  Store("XJ AudioDevice", "ALSA hw:97,3");
  // A run that names no device falls back (to the default device, else the file device).
  const Outcome r = Run({"--seconds", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("quorbel: ALSA hw:97,3: the stored device is not available\n"), std::string::npos) << r.err;
  EXPECT_EQ(Stored("XJ AudioDevice"), "ALSA hw:97,3");
  // --out asks for a render: the file device, whatever is stored.
  const Outcome render = Run({"--out", dir_ + "/fallback.wav"});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(render.err.find("stored device"), std::string::npos) << render.err;
  EXPECT_NE(render.out.find("rendered the embedded ensemble"), std::string::npos) << render.out;
  EXPECT_TRUE(fs::exists(dir_ + "/fallback.wav"));
  EXPECT_EQ(Stored("XJ AudioDevice"), "ALSA hw:97,3");
  const Outcome saved = Run({"--device", "File", "--out", dir_ + "/fallback.wav", "--save-settings"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(Stored("XJ AudioDevice"), "File");
}

// --out and --float ask for a render: the file device, though the settings name a live one.
TEST_F(DeviceChoice, OutAndFloatRenderThoughALiveDeviceIsStored) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  Store("XJ AudioDevice", "ALSA null");
  const struct {
    std::vector<std::string> args;
    std::string written;
  } cases[] = {{{"--out", "x.wav"}, "x.wav"}, {{"--float"}, "out.wav"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const Outcome r = Run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("rendered the embedded ensemble"), std::string::npos) << r.out;
    EXPECT_GT(ReadAll(dir_ + "/" + c.written).size(), 44100u * 4u * 8u);
  }
  EXPECT_EQ(Stored("XJ AudioDevice"), "ALSA null");
}

// --record takes a name in the current folder and an existing empty file, as --out does: the
// live run records a WAV file there.
TEST_F(DeviceChoice, RecordTakesARelativeNameAndAnEmptyFile) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  std::ofstream(dir_ + "/empty.wav").close();
  for (const char* name : {"rec.wav", "empty.wav"}) {
    SCOPED_TRACE(name);
    const Outcome r = Run({"--alsa", "null", "--seconds", "1", "--record", name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("corrupt"), std::string::npos) << r.err;
    const std::string bytes = ReadAll(dir_ + "/" + name);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  }
}

// A recording that the disk stops (the file-size limit here, which fails a write as a full disk
// does) ends with a message saying so; the file keeps what reached it, as a WAV whose header
// counts exactly those frames, and no temporary file is left beside it.
TEST_F(DeviceChoice, ARecordingStoppedByAFullDiskKeepsWhatItWroteAsAWav) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  constexpr rlim_t kLimit = 300 * 1024;  // under 2 s of 16-bit stereo at 44100 Hz
  const Outcome r = apptest::RunExecutable(dir_, {"--alsa", "null", "--seconds", "4", "--record", "rec.wav"}, "", 60.0, kLimit);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("rec.wav was stopped: the file cannot be written any further"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("recorded until then are kept in it"), std::string::npos) << r.err;
  const std::string bytes = ReadAll(dir_ + "/rec.wav");
  ASSERT_GT(bytes.size(), 44100u) << r.err;
  ASSERT_LE(bytes.size(), kLimit);
  auto u32 = [&bytes](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), bytes.size() - 8);
  const size_t data = bytes.find("data", 12);
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(u32(data + 4), bytes.size() - data - 8);
  EXPECT_EQ(u32(data + 4) % 4, 0u);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find("Unfinished"), std::string::npos) << e.path();
}

// A recording killed outright (a crash, a power cut, a session killed) leaves the take under the
// name the user gave, a WAV whose header counts what reached the file up to the last second:
// every reader plays it. Nothing else is left beside it.
TEST_F(DeviceChoice, ARecordingKilledOutrightIsReadableUnderItsName) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  const pid_t pid = apptest::StartExecutable(dir_, {"--alsa", "null", "--seconds", "60", "--record", "rec.wav"});
  ASSERT_NE(pid, 0);
  const std::string path = dir_ + "/rec.wav";
  constexpr uintmax_t kSecond = 44100u * 4u;  // 16-bit stereo
  auto grown = [&] {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return !error && size > 3 * kSecond;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!grown() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(grown()) << "the recording never grew: " << apptest::ReadWhole(dir_ + "/stderr.txt");
  const std::string bytes = ReadAll(path);
  auto u32 = [&bytes](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  ASSERT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  const size_t data = bytes.find("data", 12);
  ASSERT_NE(data, std::string::npos);
  const uint32_t counted = u32(data + 4);
  const size_t present = bytes.size() - data - 8;
  EXPECT_EQ(u32(4), data + counted) << "the RIFF size disagrees with the data chunk";
  EXPECT_EQ(counted % 4, 0u);
  EXPECT_LE(counted, present);
  EXPECT_LE(present - counted, kSecond) << "the header lags the data by more than a second";
  EXPECT_GE(counted, 2 * kSecond);
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    if (name == "stdout.txt" || name == "stderr.txt" || name == "user") continue;
    EXPECT_EQ(name, "rec.wav") << "a file beside the recording";
  }
}

// The phrase through an ALSA file PCM at 48000 Hz sounds as the file render at that rate does
// (within two 16-bit steps), from the first sounding frame on. The program's timer runs a
// rebuild while the blocks play: the values it sends again must not cut off a block's events
// (the take would differ from the render from then on, with a warning of an event loop that
// is none).
TEST_F(DeviceChoice, AnAlsaFilePcmGetsThePhraseAsTheFileRenderHasIt) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  const std::string raw = dir_ + "/live.raw", wav = dir_ + "/render.wav";
  const Outcome render = Run({"--device", "File", "--rate", "48000", "--out", wav});
  ASSERT_EQ(render.status, 0) << render.err;
  const std::string file = ReadAll(wav);
  const size_t data = file.find("data");
  ASSERT_NE(data, std::string::npos);
  std::vector<int16_t> want((file.size() - data - 8) / 2);
  std::memcpy(want.data(), file.data() + data + 8, want.size() * 2);
  ASSERT_GT(want.size(), 48000u * 2 * 10);  // stereo 16-bit, more than 10 s
  const Outcome live = Run({"--alsa", "file:FILE=" + raw + ",FORMAT=raw", "--rate", "48000", "--seconds", "12"});
  ASSERT_EQ(live.status, 0) << live.err;
  EXPECT_NE(live.out.find("at 48000 Hz"), std::string::npos) << live.out;
  EXPECT_EQ(live.err.find("Event-Loop"), std::string::npos) << live.err;
  const std::string bytes = ReadAll(raw);
  std::vector<int16_t> got(bytes.size() / 2);
  std::memcpy(got.data(), bytes.data(), got.size() * 2);
  // The live file starts with the device's silent periods: the two are aligned at their first
  // sounding frame, give or take the frame a rounding step moves it by.
  auto firstSound = [](const std::vector<int16_t>& s) {
    size_t i = 0;
    while (i < s.size() && std::abs(s[i]) <= 2) ++i;
    return i & ~size_t(1);
  };
  const size_t a = firstSound(got), b = firstSound(want);
  ASSERT_GT(b, 8u);
  ASSERT_LT(a + 16, got.size());
  int best = 1 << 20;
  for (int shift = -8; shift <= 8; shift += 2) {
    const size_t from = b + static_cast<size_t>(shift + 8) - 8;
    const size_t n = std::min(got.size() - a, want.size() - from);
    if (n < 48000u * 2 * 10) continue;
    int worst = 0;
    for (size_t i = 0; i < n && worst <= best; ++i) worst = std::max(worst, std::abs(int(got[a + i]) - int(want[from + i])));
    best = std::min(best, worst);
  }
  EXPECT_LE(best, 2);
}

// The samples of a WAV file's data chunk, or of a raw file (no "data" chunk).
template <class Sample>
std::vector<Sample> FileSamples(const std::string& path) {
  const std::string file = ReadAll(path);
  const size_t data = file.rfind("RIFF", 0) == 0 ? file.find("data") : std::string::npos;
  const size_t from = data == std::string::npos ? 0 : data + 8;
  std::vector<Sample> s((file.size() - std::min(from, file.size())) / sizeof(Sample));
  if (!s.empty()) std::memcpy(s.data(), file.data() + from, s.size() * sizeof(Sample));
  return s;
}

// A NaN of the ensemble leaves the 16-bit and the float render as silence, the other channel's
// 0.5 beside it.
TEST_F(DeviceChoice, ANanOfTheEnsembleRendersAsSilence) {
  ASSERT_TRUE(app::StartProgram());
  apptest::SaveNanEnsemble(dir_ + "/nan.ens");
  std::ofstream(dir_ + "/note.mid", std::ios::binary) << apptest::OneNoteMidi(24);
  const Outcome pcm = Run({"--midi", "note.mid", "--out", "i.wav", "nan.ens"});
  ASSERT_EQ(pcm.status, 0) << pcm.err;
  const Outcome floats = Run({"--midi", "note.mid", "--float", "--out", "f.wav", "nan.ens"});
  ASSERT_EQ(floats.status, 0) << floats.err;
  for (const apptest::StereoCheck& c : {apptest::CheckStereo(FileSamples<int16_t>(dir_ + "/i.wav"), 32767.0),
                                        apptest::CheckStereo(FileSamples<float>(dir_ + "/f.wav"), 1.0)}) {
    EXPECT_TRUE(c.finite);
    EXPECT_TRUE(c.leftSilent);
    EXPECT_TRUE(c.rightHalf);
  }
}

// ... and an ALSA file PCM playing it live.
TEST_F(DeviceChoice, ANanOfTheEnsemblePlaysAsSilenceThroughAlsa) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  ASSERT_TRUE(app::StartProgram());
  apptest::SaveNanEnsemble(dir_ + "/nan.ens");
  const std::string raw = dir_ + "/live.raw";
  const Outcome live = Run({"--alsa", "file:FILE=" + raw + ",FORMAT=raw", "--seconds", "1", "nan.ens"});
  ASSERT_EQ(live.status, 0) << live.err;
  const std::vector<int16_t> got = FileSamples<int16_t>(raw);
  ASSERT_GT(got.size(), 44100u);
  const apptest::StereoCheck c = apptest::CheckStereo(got, 32767.0);
  EXPECT_TRUE(c.leftSilent);
  EXPECT_TRUE(c.rightHalf);
}

// ... and a recording of a live run (--record, written before the output gain): a NaN or an
// infinity of the ensemble is recorded as silence, not as a full-scale sample.
TEST_F(DeviceChoice, ANanOrInfinityOfTheEnsembleIsRecordedAsSilence) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  ASSERT_TRUE(app::StartProgram());
  struct Case {
    const char* name;
    float x, y;
  };
  for (const Case& c : {Case{"nan", -8.0f, 1.0f / 3.0f}, Case{"inf", 10.0f, 100.0f}}) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name);
    apptest::SaveNanEnsemble(dir_ + "/" + name + ".ens", c.x, c.y);
    const Outcome r = Run({"--alsa", "null", "--seconds", "1", "--record", name + ".wav", name + ".ens"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int16_t> got = FileSamples<int16_t>(dir_ + "/" + name + ".wav");
    ASSERT_GT(got.size(), 44100u);
    const apptest::StereoCheck check = apptest::CheckStereo(got, 32767.0);
    EXPECT_TRUE(check.leftSilent);
    EXPECT_TRUE(check.rightHalf);
  }
}

// ---------------------------------------------------------------- in the test's process

// Keeps the peak of the first output.
struct PeakSink final : VM::XJ::IFileDeviceSink {
  bool WriteBlock(const float* const* buffers, uint32_t count, uint32_t frames) override {
    for (uint32_t i = 0; count > 0 && i < frames; ++i) peak = std::max(peak, std::fabs(buffers[0][i]));
    return true;
  }
  float peak = 0.0f;
};

// The program started with the device named (its error, empty when it opened).
std::string StartWithDevice(const std::string& name) {
  if (!app::StartProgram()) return "the program does not start";
  std::string error;
  std::ostringstream notes;
  app::DeviceRequest request;
  request.device = name;
  return app::ChooseProgramDevice(request, error, notes) == 0 ? std::string() : error;
}

// The program's bridge with the file device and the kept demo as the root controller's
// ensemble, its MIDI input through the bridge.
struct RootOnTheFileDevice : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(StartWithDevice("File"), "");
    std::string error;
    file = dynamic_cast<VM::XJ::LMAFileDevice*>(app::FindListedDevice(VM::XJ::kDriverTypeFile, id));
    ASSERT_NE(file, nullptr);
    auto load = [](TEnsemble& e, std::string&) {
      app::LoadKeptDemo(e);
      return true;
    };
    auto prepare = [this](TEnsemble& e, std::string& error) { return player.Prepare(e, 44100, error); };
    ASSERT_TRUE(app::StartUpRoot(load, prepare, error)) << error;
    file->SetSink(&sink);
  }
  void TearDown() override {
    if (file != nullptr) file->SetSink(nullptr);
    app::StopRootAudio();
  }
  app::EnsemblePlayer player;
  VM::XJ::LMAFileDevice* file = nullptr;
  uint32_t id = 0;
  PeakSink sink;
};

TEST_F(RootOnTheFileDevice, MidiOfTheDevicesRingPlaysTheEnsemble) {
  ASSERT_EQ(file->RunBlocks(100), 0);
  const float quiet = sink.peak;
  // A note in the device's MIDI input ring, stamped at the start of the next block's period.
  const uint8_t note[3] = {0x90, 57, 100};
  file->GetRing()->WriteShort(0, note, 3, file->GetFramePosition() * 1000000 / 44100);
  ASSERT_EQ(file->RunBlocks(200), 0);
  EXPECT_LT(quiet, 1e-6f);
  EXPECT_GT(sink.peak, 0.01f);
}

// While a structure change holds the engine's bridge lock, a block is silent instead of
// waiting for it.
TEST_F(RootOnTheFileDevice, ABusyEngineGivesSilentBlocksInsteadOfWaiting) {
  TQuorbel& root = app::GetProgramRoot();
  player.NoteOn(57, 100);
  ASSERT_EQ(file->RunBlocks(50), 0);
  ASSERT_GT(sink.peak, 0.01f);
  const uint64_t silentBefore = root.GetSilentBlocks();
  sink.peak = 0.0f;
  {
    std::lock_guard<std::mutex> lock(root.GetBlockEngine()->GetBridgeLock());
    ASSERT_EQ(file->RunBlocks(10), 0);
  }
  EXPECT_EQ(sink.peak, 0.0f);
  EXPECT_EQ(root.GetSilentBlocks(), silentBefore + 10);
  ASSERT_EQ(file->RunBlocks(10), 0);
  EXPECT_GT(sink.peak, 0.01f);
}

// What holds audio around a change of voice counts may run inside a block (a snapshot recalled
// by a MIDI program change): there it returns at once instead of waiting on the block's locks.
TEST_F(RootOnTheFileDevice, SuspendingAudioInsideABlockDoesNotWait) {
  struct Suspender : ChainedEngineHooks {
    void BeginBlock(TAudioEngine& engine, int32_t frames) override {
      TQuorbel& root = app::GetProgramRoot();
      wasRunning = root.SuspendAudio();
      resumed = root.ResumeAudio();
      ++blocks;
      ChainedEngineHooks::BeginBlock(engine, frames);
    }
    bool wasRunning = false, resumed = false;
    int blocks = 0;
  } suspender;
  TAudioEngine* engine = app::GetProgramRoot().GetBlockEngine();
  engine->SetHooks(&suspender);
  ASSERT_EQ(file->RunBlocks(3), 0);
  engine->SetHooks(nullptr);
  EXPECT_EQ(suspender.blocks, 3);
  EXPECT_TRUE(suspender.wasRunning);
  EXPECT_TRUE(suspender.resumed);
  EXPECT_EQ(app::GetProgramBridge().GetBridgeEngine().getHoldCount(), 0);
}

// The ensemble's OSC port manager hears whether the root controller lets audio run: set by the
// start-up's resume, cleared by a suspension, set again by the resume.
TEST_F(RootOnTheFileDevice, TheOscPortManagerHearsWhetherAudioIsLetRun) {
  TQuorbel& root = app::GetProgramRoot();
  TOSCPortManager* osc = root.GetEnsemble()->GetOscPortManager();
  ASSERT_NE(osc, nullptr);
  EXPECT_TRUE(osc->isAudioRunning());
  root.SuspendAudio();
  EXPECT_FALSE(osc->isAudioRunning());
  root.ResumeAudio();
  EXPECT_TRUE(osc->isAudioRunning());
}

// The probe sees the heap calls and the lock waits of the thread it watches.
TEST(AllocationProbe, CountsTheHeapAndTheLockWaitsOfItsThread) {
  if (!probe::Available()) GTEST_SKIP() << "the sanitizer's run-time replaces the heap functions";
  std::mutex mutex;
  probe::Counts counts;
  {
    probe::Scope scope;
    auto text = std::make_unique<std::string>(100, 'x');
    std::lock_guard<std::mutex> lock(mutex);
    std::thread([] { std::vector<int> other(100); }).join();
    counts = scope.Taken();
  }
  EXPECT_GE(counts.allocations, 2u);  // the string and the thread's state
  EXPECT_GE(counts.locks, 1u);
}

// A snapshot recalled inside a device block, by a MIDI program change and by a Snapshot
// module's Recall input, allocates, frees and waits for nothing there; the GUI thread then reads
// the recalled snapshot's name.
TEST_F(RootOnTheFileDevice, RecallsInsideABlockAllocateFreeAndLockNothing) {
  if (!probe::Available()) GTEST_SKIP() << "the sanitizer's run-time replaces the heap functions";
  TQuorbel& root = app::GetProgramRoot();
  TEnsemble& ensemble = *root.GetEnsemble();
  const apptest::DemoRecalls d = apptest::PrepareDemoRecalls(ensemble, [&] {
    root.SuspendAudio();
    GetAudioEngine(&ensemble)->UpdateAfterChange(ensemble.GetRootModule());
    root.ResumeAudio();
  });
  ASSERT_NE(d.snapshot, nullptr);
  ASSERT_EQ(file->RunBlocks(20), 0);
  using R = apptest::DemoRecalls;
  struct Case {
    const char* what;
    uint8_t message[3];
    uint32_t length;
    int32_t slot;
    float position;
    const char* name;
  };
  for (const Case& c : {Case{"program change", {0xC0, R::kProgramSlot, 0}, 2, R::kProgramSlot, R::kProgramPosition, "Bright"},
                        Case{"Snapshot module", {0xB0, R::kController, 127}, 3, R::kModuleSlot, R::kModulePosition, "Dark"}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(d.Instr().GetCurrentSnapshot(), c.slot);
    file->GetRing()->WriteShort(0, c.message, c.length, file->GetFramePosition() * 1000000 / 44100);
    probe::Counts counts;
    int32_t result = 0;
    {
      probe::Scope scope;
      result = file->RunBlocks(4);
      counts = scope.Taken();
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(counts.locks, 0u);
    EXPECT_EQ(d.Instr().GetCurrentSnapshot(), c.slot);
    EXPECT_NEAR(d.Cutoff(), c.position, 0.01f);
    EXPECT_EQ(d.Instr().GetLastSnapshotName().ToStd(), c.name);
  }
}

// Blocks that take longer than their period.
struct SlowBlocks : ChainedEngineHooks {
  void BeginBlock(TAudioEngine& engine, int32_t frames) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ChainedEngineHooks::BeginBlock(engine, frames);
  }
};

// Blocks over the "MaxUsage" budget: the fifth excess in a row raises the overload flag inside
// the block, and the root controller's timer then holds audio, takes a voice from the
// instrument and rebuilds (audio plays again), or, with no instrument left to reduce, leaves audio stopped with the
// processor-overload message.
TEST_F(RootOnTheFileDevice, AnOverloadTakesAVoiceAndRebuildsOrStopsAudioWithTheMessage) {
  TQuorbel& root = app::GetProgramRoot();
  TAudioEngine* engine = root.GetBlockEngine();
  TSModul* instrument = apptest::DemoChild(root.GetEnsemble()->GetRootModule(), kTypeInstrument);
  ASSERT_NE(instrument, nullptr);
  instrument->SetAutoVoiceReduction(true);
  const int32_t voices = instrument->mpInstr->GetVoiceCount();
  ASSERT_GT(voices, 1);
  TSModul* voiced = nullptr;  // a module with a memory per voice
  for (int32_t i = 0; i < instrument->mNumChildren && voiced == nullptr; ++i)
    if (TSModul* m = instrument->mppChild[i]; m->mpMem != nullptr && m->mpMem->mNumVoices == voices) voiced = m;
  ASSERT_NE(voiced, nullptr);
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink boxScope(&boxes);
  IEngineHooks& hooks = engine->GetHooks();
  SlowBlocks slow;
  slow.SetNext(&hooks);
  engine->SetHooks(&slow);
  engine->GetLoadMonitor().SetMaxUsage(1);
  auto overload = [&] {
    for (int b = 0; b < 1000 && !root.IsOverloaded(); ++b) ASSERT_EQ(file->RunBlocks(1), 0);
    ASSERT_TRUE(root.IsOverloaded());
    EXPECT_TRUE(root.IsAudioRunning()) << "the block that tripped only raises the flag";
    for (int t = 0; t < 3 && root.IsOverloaded(); ++t) platform::guiTimers().advance(TQuorbel::kOverloadTimerMs);
    EXPECT_FALSE(root.IsOverloaded());
  };

  overload();
  EXPECT_EQ(instrument->mpInstr->GetVoiceCount(), voices - 1);
  EXPECT_EQ(voiced->mpMem->mNumVoices, voices - 1) << "rebuilt for the new voice count";
  EXPECT_TRUE(root.IsAudioRunning());
  EXPECT_TRUE(boxes.shown.empty());
  sink.peak = 0.0f;
  player.NoteOn(57, 100);
  ASSERT_EQ(file->RunBlocks(20), 0);
  EXPECT_GT(sink.peak, 0.01f) << "the ensemble plays again";

  instrument->SetAutoVoiceReduction(false);
  overload();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text.rfind("Processor Overload!  Audio processing has been stopped!", 0), 0u);
  EXPECT_FALSE(root.IsAudioRunning());
  EXPECT_EQ(instrument->mpInstr->GetVoiceCount(), voices - 1);

  engine->GetLoadMonitor().SetMaxUsage(LoadMonitor::kDefaultMaxUsage);
  engine->SetHooks(&hooks);
  root.ResumeAudio();
}

// Until its dialog lands, the audio setup makes the start-up's choice again (no stored device:
// the default device, else the file device) and the ensemble plays on.
TEST_F(RootOnTheFileDevice, TheAudioSetupChoosesTheDeviceAgain) {
  VM::XJ::BridgeEngine& engine = app::GetProgramBridge().GetBridgeEngine();
  engine.acquireOutput(id, false);
  ASSERT_EQ(engine.getOutputDevice(), -1);
  app::GetProgramRoot().ShowAudioSetup();
  ASSERT_GE(engine.getOutputDevice(), 0);
  if (engine.getOutputDevice() != static_cast<int32_t>(id)) GTEST_SKIP() << "a sound device is the default here";
  player.NoteOn(57, 100);
  ASSERT_EQ(file->RunBlocks(50), 0);
  EXPECT_GT(sink.peak, 0.01f);
}

// The start-up disables the output channels the ensemble does not use; those its Audio Out
// uses play, and a render of another ensemble gives the device back as it found it.
TEST_F(RootOnTheFileDevice, TheAudioOutEnablesItsChannelsAndARenderKeepsTheDevice) {
  VM::XJ::BridgeEngine& engine = app::GetProgramBridge().GetBridgeEngine();
  EXPECT_FALSE(engine.isChannelDisabled(true, 0));
  EXPECT_FALSE(engine.isChannelDisabled(true, 1));
  EXPECT_TRUE(engine.isChannelDisabled(true, 2));
  EXPECT_TRUE(engine.isChannelDisabled(true, 15));
  auto other = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*other);
  app::RenderResult r;
  std::string error;
  ASSERT_TRUE(app::RenderEnsemble(*other, {{0.0, true, 0, 57, 100}}, 0.2, r, error)) << error;
  float peak = 0.0f;
  for (float v : r.samples) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f);
  EXPECT_EQ(engine.getOutputDevice(), static_cast<int32_t>(id));
  EXPECT_EQ(app::GetProgramRoot().GetBlockEngine(), GetAudioEngine(app::GetProgramRoot().GetEnsemble()));
}

// A Switch moved while the ALSA null device streams: each move is a rebuild the audio thread
// takes at a block start, and the blocks go on (run under ThreadSanitizer by ./test tsan).
TEST(RootStreaming, MovingASwitchWhileTheBridgeStreamsIsAStagedRebuild) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  ASSERT_EQ(StartWithDevice("ALSA null"), "");
  std::string error;
  app::EnsemblePlayer player;
  TSModul* sw = nullptr;
  auto load = [&sw](TEnsemble& e, std::string&) {
    app::LoadKeptDemo(e);
    TSModul* root = e.GetRootModule();
    sw = root->CreateChild(kCtrlSwitch, 1, nullptr);
    return sw != nullptr && root->InsertChild(sw) >= 0;
  };
  auto prepare = [&player](TEnsemble& e, std::string& error) {
    return player.Prepare(e, static_cast<int32_t>(app::GetProgramBridge().GetBridgeEngine().getSampleRate()), error);
  };
  ASSERT_TRUE(app::StartUpRoot(load, prepare, error)) << error;
  TQuorbel& root = app::GetProgramRoot();
  TAudioEngine* engine = root.GetBlockEngine();
  ASSERT_NE(engine, nullptr);
  VM::XJ::BridgeEngine& bridge = app::GetProgramBridge().GetBridgeEngine();
  ASSERT_TRUE(WaitFor([&] { return bridge.getPosition() > 0; }));
  EXPECT_TRUE(engine->IsAudioRunning());
  const int32_t steps = sw->mNumInPorts > 0 ? sw->mNumInPorts : 1;
  int byAudio = 0;
  for (int i = 0; i < 40; ++i) {
    sw->SetCtrlStep(i % (steps + 1), false, true);
    engine->UpdateAfterChange(root.GetEnsemble()->GetRootModule());
    byAudio += engine->GetLastPublishPath() == PublishPath::kByAudio;
  }
  const uint64_t before = bridge.getPosition();
  EXPECT_TRUE(WaitFor([&] { return bridge.getPosition() > before; }));
  app::StopRootAudio();
  EXPECT_FALSE(engine->IsAudioRunning());
  EXPECT_GT(byAudio, 0);
}

// Where the kernel's sequencer is there: a note another sequencer client sends reaches the
// ensemble's instruments through the MIDI input chosen by name.
TEST(RootSequencer, ANoteFromAnotherSequencerClientReachesTheEnsemble) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/snd/seq (the kernel's sequencer is not loaded)";
  // The peer exists before the MIDI device lists the ports.
  platform::AlsaSequencer peer;
  const std::string name = "qb_peer_" + std::to_string(getpid());
  ASSERT_EQ(peer.Open("default", name), 0);
  ASSERT_TRUE(app::StartProgram());
  std::string error;
  std::ostringstream notes;
  app::DeviceRequest request;
  request.device = "ALSA null";
  request.midiIn = {name};
  ASSERT_EQ(app::ChooseProgramDevice(request, error, notes), 0) << error;
  app::EnsemblePlayer player;
  auto load = [](TEnsemble& e, std::string&) {
    app::LoadKeptDemo(e);
    return true;
  };
  auto prepare = [&player](TEnsemble& e, std::string& error) {
    return player.Prepare(e, static_cast<int32_t>(app::GetProgramBridge().GetBridgeEngine().getSampleRate()), error);
  };
  ASSERT_TRUE(app::StartUpRoot(load, prepare, error)) << error;
  VM::XJ::BridgeEngine& bridge = app::GetProgramBridge().GetBridgeEngine();
  ASSERT_TRUE(WaitFor([&] { return bridge.getPosition() > 0; }));
  const uint8_t note[3] = {0x93, 81, 99};
  ASSERT_EQ(peer.Send(platform::kAlsaSeqSubscribers, note, 3), 0);
  const uint64_t sentAt = bridge.getPosition();
  EXPECT_TRUE(WaitFor([&] { return bridge.getPosition() > sentAt + 48000; }));
  app::StopRootAudio();
  const TMidiDispatch& dispatch = app::GetProgramRoot().GetEnsemble()->GetMidiDispatch();
  EXPECT_EQ(dispatch.GetLastChannel(), 3);
  EXPECT_EQ(dispatch.GetLastData1(), 81);
  EXPECT_EQ(dispatch.GetLastData2(), 99);
}

}  // namespace
