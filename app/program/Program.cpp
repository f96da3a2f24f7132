// The program's command line and the headless run: ensemble and MIDI from files or resources.
#include "app/program/Program.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>

#include "app/program/Devices.h"
#include "app/program/EnsemblePlayer.h"
#include "app/program/PhraseHooks.h"
#include "app/program/ProgramAudio.h"
#include "app/program/ProgramRun.h"
#include "app/program/MidiFileReader.h"
#include "app/program/PlaybackFiles.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "app/program/StopSignals.h"
#include "app/program/WavWriter.h"
#include "base/MessageBox.h"
#include "base/TStr.h"
#include "audiofiles/HDStreamingImpl.h"
#include "engine/TModulMem.h"
#include "io/TInOut.h"
#include "platform/DebugOutput.h"
#include "platform/EventSource.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/WindowBackend.h"
#include "platform/Resource.h"
#include "platform/TimerService.h"
#include "qb/FileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"
#include "wka/Application.h"
#include "wka/ResourceStream.h"
#include "xj/BridgeEngine.h"
#include "xj/DeviceProperties.h"
#include "xj/DriverLayer.h"
#include "xj/LMAAlsaDevice.h"
#include "xj/LMAFileDevice.h"
#include "xj/LMAJackDevice.h"
#include "xj/AlsaSeqMidi.h"
#include "wka/Module.h"

namespace app {
namespace {

constexpr const char* kUsage =
    "usage: quorbel [options] [FILE.ens]\n"
    "Plays an ensemble through a sound device: the MIDI file once, then the notes arriving at\n"
    "the MIDI inputs. Without a sound device (or with --device File, --out or --float) it renders\n"
    "the MIDI file to a WAV file.\n"
    "  FILE.ens          the ensemble to play (default: the demo ensemble the program carries)\n"
    "  --midi FILE.mid   the MIDI file to play on the transport, with its controllers (the demo\n"
    "                    ensemble maps none) and tempo changes (default: the embedded demo\n"
    "                    phrase, unless --play-file is given)\n"
    "  --play-file FILE  a WAV or AIFF file the Player plays into the ensemble's Audio In\n"
    "  --record FILE.wav a live run: record the output to a 16-bit WAV file\n"
    "  --device NAME     the listed device whose name starts with NAME (\"JACK\", \"ALSA default\",\n"
    "                    \"File\"); without it the stored settings, else the default device\n"
    "  --jack            the same as --device JACK\n"
    "  --alsa PCM        the ALSA PCM named PCM (\"null\", \"hw:0\", \"file:FILE=out.raw,FORMAT=raw\")\n"
    "  --midi-in PORT    play the MIDI input ports whose names contain PORT (repeatable)\n"
    "  --midi-out PORT   send the ensemble's MIDI to the ports whose names contain PORT\n"
    "  --rate HZ         the device's sample rate\n"
    "  --factor N/D      the ensemble plays at N/D times the device's rate (1/4 1/3 1/2 2/3 3/4\n"
    "                    1/1 4/3 3/2 2/1 3/1 4/1), converted for the device\n"
    "  --latency MS      the device's output latency\n"
    "  --seconds S       stop after S seconds of device frames (default: until Ctrl+C); a\n"
    "                    render ends at S seconds too, when its MIDI file plays longer\n"
    "  --save-settings   store the device choice for the next runs\n"
    "  --list-devices    list the devices and MIDI ports and end\n"
    "  --out FILE.wav    the WAV file of a render (default: out.wav); a render is written as it\n"
    "                    plays, any length up to the 2 GB a WAV file holds (3 h 22 min of\n"
    "                    16-bit stereo at 44100 Hz)\n"
    "  --float           a render writes 32-bit float samples (default: 16-bit)\n"
    "  --scalar          scalar kernels for this run (default: vector kernels where the processor\n"
    "                    has SSE, or as the setting OptimizationOverride asks)\n"
    "  --version, -V     the program's version\n"
    "  --help, -h        this text\n";

// A box's text without its last line when that line is the file's name: a command-line message
// names its file first.
std::string WithoutNameLine(std::string text, const std::string& name) {
  const std::string line = "\n" + name;
  if (!name.empty() && text.size() > line.size() && text.compare(text.size() - line.size(), line.size(), line) == 0)
    text.resize(text.size() - line.size());
  return text;
}

// The root controller reads the ensemble: the embedded one for an empty path, else the named
// file. The device's rate stays the one the command line chose.
bool LoadRootEnsemble(const std::string& path, std::string& error) {
  if (!path.empty()) {
    // Asked before any open: opening a FIFO would wait for a writer.
    if (!platform::entryExists(path)) return error = path + ": cannot open: " + platform::lastErrorText(), false;
    if (!platform::isRegularFile(path)) return error = path + ": is not a file", false;
    if (!std::ifstream(path)) return error = path + ": cannot open: " + platform::lastErrorText(), false;
  }
  TQuorbel& root = GetProgramRoot();
  root.SetCommandLinePath(path);
  CollectingSink sink;
  bool ok = false;
  {
    platform::ScopedMessageBoxSink scoped(&sink);
    // With windows the user answers the load's questions (where is a missing sample?) as they
    // come.
    sink.asksLive = !platform::windowBackend().headless();
    sink.live = scoped.previous();
    try {
      ok = root.LoadEmbeddedEnsemble(VM::QB::FileName(path), true);
    } catch (const std::exception& e) {
      sink.text += e.what();
    }
  }
  // A load that succeeds may still report (a missing sample file): every message is shown.
  if (ok) {
    sink.ShowCollected();
    return true;
  }
  const std::string what = path.empty() ? std::string("the embedded ensemble does not load") : path;
  error = what + ": " + (sink.text.empty() ? std::string("not an ensemble") : WithoutNameLine(sink.text, path));
  return false;
}

}  // namespace

bool LoadStartUpEnsemble(const std::string& path, std::string& error) {
  if (!path.empty()) {
    std::string why;
    if (LoadRootEnsemble(path, why)) return true;
    ShowMessageTextOk(why + "\nThe program opens its own ensemble instead.");
  }
  return LoadRootEnsemble("", error);
}

namespace {

// The application whose message loop a live run plays in: the installed one (the program's),
// else one of the process's own (a test calling RunProgram), kept for the next run since an
// application frees the timers still registered when it goes.
VM::WKA::Application& LiveRunApplication() {
  if (VM::WKA::Application* installed = VM::WKA::Application::getInstance()) return *installed;
  static VM::WKA::Application* own = new VM::WKA::Application();
  return *own;
}

// For its lifetime, the clocked source in place of the headless one, whose clock jumps from
// deadline to deadline; a windowed source keeps its place.
class ScopedClockedSource {
 public:
  explicit ScopedClockedSource(platform::ClockedEventSource& clocked) {
    if (dynamic_cast<platform::HeadlessEventSource*>(&platform::eventSource()) == nullptr) return;
    previous_ = platform::setEventSource(&clocked);
    replaced_ = true;
  }
  ~ScopedClockedSource() {
    if (replaced_) platform::setEventSource(previous_);
  }
  ScopedClockedSource(const ScopedClockedSource&) = delete;
  ScopedClockedSource& operator=(const ScopedClockedSource&) = delete;

 private:
  platform::EventSource* previous_ = nullptr;
  bool replaced_ = false;
};

// The word after a switch that needs a file name. A missing or empty word and a following
// switch are refused: "--out --float" must not write a file named "--float".
bool TakeFileName(const std::vector<std::string>& args, size_t& i, std::string& value, std::string& error) {
  const std::string& name = args[i];
  if (i + 1 >= args.size()) return error = name + " needs a file name", false;
  const std::string& next = args[i + 1];
  if (next.empty()) return error = name + " needs a file name, not an empty word", false;
  if (next.rfind("--", 0) == 0)
    return error = name + " needs a file name, not the switch " + next + " (a file of that name is ./" + next + ")",
           false;
  value = args[++i];
  return true;
}

// The Recorder keeps a full path; a relative name is taken in the current folder, as --out's.
std::string FullRecordPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

// The word after a switch that needs a value (a name or a number).
bool TakeValue(const std::vector<std::string>& args, size_t& i, std::string& value, std::string& error) {
  const std::string& name = args[i];
  if (i + 1 >= args.size() || args[i + 1].empty()) return error = name + " needs a value", false;
  value = args[++i];
  return true;
}

// A positive whole number within limit.
bool TakeNumber(const std::vector<std::string>& args, size_t& i, int64_t limit, int32_t& value, std::string& error) {
  std::string word;
  const std::string name = args[i];
  if (!TakeValue(args, i, word, error)) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || end == word.c_str() || *end != '\0' || v <= 0 || v > limit)
    return error = name + " needs a whole number from 1 to " + std::to_string(limit) + ", not " + word, false;
  value = static_cast<int32_t>(v);
  return true;
}

// "--factor N/D": the index of the offered rate N/D times the device rate.
bool TakeRateFactor(const std::vector<std::string>& args, size_t& i, int32_t& index, std::string& error) {
  static constexpr const char* kFactors[] = {"1/4", "1/3", "1/2", "2/3", "3/4", "1/1",
                                             "4/3", "3/2", "2/1", "3/1", "4/1"};
  std::string word;
  if (!TakeValue(args, i, word, error)) return false;
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(kFactors)); ++k)
    if (word == kFactors[k]) return index = k, true;
  error = "--factor needs one of 1/4 1/3 1/2 2/3 3/4 1/1 4/3 3/2 2/1 3/1 4/1, not " + word;
  return false;
}

// Runs the sample-rate command of the factor (index into the offered rates; below 0 none).
void SelectRateFactor(TQuorbel& root, int32_t factor) {
  if (factor < 0) return;
  int32_t result = 0;
  root.HandleCommand(1159 + factor, 0, &result);
}

// A message on one line: the lines of a message box's text joined.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
    const bool sentenceEnd = at > 0 && (text[at - 1] == '!' || text[at - 1] == '.' || text[at - 1] == ':');
    text.replace(at, 1, sentenceEnd ? " " : ": ");
  }
  return text;
}

// A message about the ensemble ("the ensemble has no Audio Out") names its file when it has one.
std::string AboutEnsemble(const std::string& path, const std::string& text) {
  return !path.empty() && text.rfind("the ensemble ", 0) == 0 ? path + ": " + text : text;
}

// Seconds of frames as the user reads them: "2.5 s", "10 s", "1.25 s".
std::string SecondsText(uint64_t frames, uint32_t rate) {
  if (rate == 0) return "0 s";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(frames) / rate);
  std::string t = text;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t + " s";
}

// Plays through the chosen device until a stop signal, the frame limit or the device's loss:
// load puts the ensemble (and its files) into the root controller's, started runs once the
// ensemble plays at the device's rate, before the first block.
int PlayLive(const std::vector<MidiNoteEvent>& phrase, const EnsembleStep& load, const std::function<void()>& kernels,
             const RenderPrepared& started, const std::string& what, const std::string& ensemblePath, double seconds,
             int32_t factor, std::ostream& out, std::ostream& err) {
  QuorbelAudioBridge& bridge = GetProgramBridge();
  TQuorbel& root = *bridge.GetQuorbel();
  VM::XJ::BridgeEngine& engine = bridge.GetBridgeEngine();
  EnsemblePlayer player;
  std::unique_ptr<PhraseHooks> phraseHooks;
  std::string error;
  auto prepare = [&](TEnsemble& ensemble, std::string& e) {
    SelectRateFactor(root, factor);
    const auto rate = static_cast<int32_t>(engine.getSampleRate());
    phraseHooks = std::make_unique<PhraseHooks>(player, phrase, rate, PhraseHooks::Timing::kExactFrame);
    if (seconds > 0) phraseHooks->SetFrameLimit(static_cast<uint64_t>(std::ceil(seconds * rate)));
    if (!player.Prepare(ensemble, rate, e, phraseHooks.get()) || !started(e)) return false;
    // A live run listens to OSC when it did at the end of the last run.
    if (!StartOscFromSettings(ensemble)) err << "quorbel: OSC could not open its network port\n";
    return true;
  };
  ScopedStopSignals signals;
  // A recording beyond the file-size limit stops with a message and keeps what it wrote.
  ScopedFileSizeSignal fileSizeSignal;
  // A device without a clock runs ahead of real time: its blocks wait for the Player's reader.
  const auto* alsa = engine.getOutputDevice() < 0 ? nullptr
                     : dynamic_cast<const VM::XJ::LMAAlsaDevice*>(
                           VM::XJ::FindDevice(static_cast<uint32_t>(engine.getOutputDevice())));
  SetDiskWaitInBlocks(alsa != nullptr && alsa->IsUnclocked());
  if (!StartUpProgramRoot(load, prepare, error, kernels)) {
    StopRootAudio();
    SetDiskWaitInBlocks(false);
    err << "quorbel: " << OneLine(AboutEnsemble(ensemblePath, error)) << "\n";
    return 1;
  }
  const auto id = static_cast<uint32_t>(engine.getOutputDevice());
  std::string device;
  VM::XJ::GetDeviceName(id, device);
  auto* jack = dynamic_cast<VM::XJ::LMAJackDevice*>(VM::XJ::FindDevice(id));
  const uint32_t rate = VM::XJ::GetSampleRate(id);
  out << "quorbel: playing " << what << " through " << device;
  if (jack != nullptr) out << " as \"" << jack->GetClient().GetClientName() << "\"";
  out << " at " << rate << " Hz, " << VM::XJ::GetBufferSize(id) << " frames a block; "
      << (seconds > 0 ? "stops after " + std::to_string(static_cast<int64_t>(seconds)) + " s" : std::string("Ctrl+C stops"))
      << "\n"
      << std::flush;
  const uint64_t limit = seconds > 0 ? static_cast<uint64_t>(std::ceil(seconds * rate)) : 0;
  bool lost = false;

  {
    // The run plays in the framework's message loop, which runs the program's timers (the
    // ensemble's, the disk streams' jobs) and the watch. Without a display the loop keeps time
    // with the steady clock.
    platform::ClockedEventSource clocked;
    ScopedClockedSource source(clocked);
    VM::WKA::Application& application = LiveRunApplication();
    application.quitRequested = false;
    uint32_t blockFrames = VM::XJ::GetBufferSize(id), deviceRate = rate;
    // The run ends once done answers true.
    auto done = [&] {
      if (ScopedStopSignals::Requested()) return true;
      if (limit != 0 && (phraseHooks->IsPastLimit() || engine.getPosition() >= limit)) return true;
      if (jack != nullptr && jack->GetClient().WasShutDown()) return lost = true;
      // The server changed its block size or rate (an xrun alone asks too): the bridge engine
      // takes the device's new format while the blocks are held.
      if (jack != nullptr && jack->TakeResetRequest() &&
          (VM::XJ::GetBufferSize(id) != blockFrames || VM::XJ::GetSampleRate(id) != deviceRate)) {
        blockFrames = VM::XJ::GetBufferSize(id);
        deviceRate = VM::XJ::GetSampleRate(id);
        root.SuspendAudio();
        engine.setOutputSampleRate(id, deviceRate);
        root.ResumeAudio();
      }
      return false;
    };
    LoopWatch watch([&] {
      if (!application.isQuitRequested() && done()) application.requestQuit();
    });
    VM::WKA::messageLoop(&application);
  }
  StopRootAudio();
  SetDiskWaitInBlocks(false);
  // Frames past the limit were silent: the run played the limit.
  const uint64_t frames = limit != 0 ? std::min(limit, engine.getPosition()) : engine.getPosition();
  if (lost) {
    err << "quorbel: the JACK server has gone away\n";
    return 1;
  }
  out << "quorbel: stopped after " << SecondsText(frames, rate) << "\n";
  return 0;
}

}  // namespace

DeviceSwitch ReadDeviceSwitch(const std::vector<std::string>& args, size_t& i, DeviceRequest& request,
                              std::string& error) {
  const std::string& a = args[i];
  std::string value;
  if (a == "--jack" || a == "--device" || a == "--alsa") {
    if (!request.device.empty()) {
      error = "one device at a time (" + request.device + " and " + a + ")";
      return DeviceSwitch::kBad;
    }
    if (a == "--jack") request.device = VM::XJ::LMAJackDevice::kName;
    else if (!TakeValue(args, i, value, error)) return DeviceSwitch::kBad;
    else if (a == "--device") request.device = value;
    else {
      request.device = VM::XJ::AlsaDeviceName(value);
      AddAlsaPcm(value);
    }
  } else if (a == "--midi-in" || a == "--midi-out") {
    if (!TakeValue(args, i, value, error)) return DeviceSwitch::kBad;
    (a == "--midi-in" ? request.midiIn : request.midiOut).push_back(value);
  } else if (a == "--rate") {
    if (!TakeNumber(args, i, 768000, request.rate, error)) return DeviceSwitch::kBad;
  } else if (a == "--latency") {
    if (!TakeNumber(args, i, 10000, request.latencyMs, error)) return DeviceSwitch::kBad;
  } else if (a == "--save-settings") {
    request.save = true;
  } else {
    return DeviceSwitch::kOther;
  }
  return DeviceSwitch::kTaken;
}

bool ReadDemoPhrase(MidiFile& midi, std::string& error) {
  const auto bytes = platform::findResource(platform::instanceModule(), "MIDI", 1);
  return bytes ? ReadMidiFile(*bytes, midi, error) : (error = "the program carries no demo phrase", false);
}

namespace {

// The file of the command line's switch `name` (the last one given), empty without one.
bool ReadFileSwitch(const std::vector<std::string>& args, const char* name, std::string& path, std::string& error) {
  path.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      if (!TakeFileName(args, i, path, error)) return false;
    } else if (TakesValue(args[i])) {
      ++i;
    }
  }
  return true;
}

}  // namespace

bool ReadRecordSwitch(const std::vector<std::string>& args, std::string& path, std::string& error) {
  if (!ReadFileSwitch(args, "--record", path, error)) return false;
  path = FullRecordPath(path);
  return true;
}

bool ReadMidiSwitch(const std::vector<std::string>& args, std::string& path, std::string& error) {
  return ReadFileSwitch(args, "--midi", path, error);
}

bool ReadDeviceSwitches(const std::vector<std::string>& args, DeviceRequest& request, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const DeviceSwitch device = ReadDeviceSwitch(args, i, request, error);
    if (device == DeviceSwitch::kBad) return false;
    if (device == DeviceSwitch::kOther && TakesValue(args[i])) ++i;
  }
  return true;
}

namespace {

// The longest --seconds.
constexpr int32_t kMaxRunSeconds = 600000;

// The message boxes of a headless run as its other messages: "quorbel: " and the text on one
// line, on the run's error stream. A sink a caller installed before keeps its messages.
class CommandLineMessages final : public platform::MessageBoxSink {
 public:
  explicit CommandLineMessages(std::ostream& err) : err_(err), scoped_(this) {}
  platform::MessageAnswer show(const platform::MessageBoxRequest& request) override {
    if (platform::MessageBoxSink* previous = scoped_.previous()) return previous->show(request);
    const std::string text = OneLine(WithoutNameLine(request.text, subject));
    err_ << "quorbel: " << (subject.empty() ? std::string() : subject + ": ") << text << "\n" << std::flush;
    return platform::defaultAnswer(request);
  }
  std::string subject;  // the file or device the messages concern now, if known

 private:
  std::ostream& err_;
  platform::ScopedMessageBoxSink scoped_;
};

// The render's sound streamed to the WAV file, which is created once the length is known.
class WavFileTarget final : public RenderTarget {
 public:
  WavFileTarget(const std::string& path, WavSampleFormat format) : path_(path), format_(format) {}
  bool Begin(int64_t frames, int32_t rate, std::string& error) override {
    frames_ = frames;
    rate_ = rate;
    return writer_.Open(path_, 2, rate, format_, frames, error);
  }
  bool Write(std::span<const float> frames, std::string& error) override { return writer_.Write(frames, error); }
  bool Finish(std::string& error) { return writer_.Finish(error); }
  int64_t frames() const { return frames_; }
  int32_t rate() const { return rate_; }

 private:
  std::string path_;
  WavSampleFormat format_;
  WavFileWriter writer_;
  int64_t frames_ = 0;
  int32_t rate_ = 0;
};

// Warnings for a run that can only be silent where the user expects sound; the run goes on.
void WarnOfSilence(const PlaybackFiles& files, const std::string& ensemblePath, const std::string& midiPath,
                   const std::string& playPath, std::ostream& err) {
  if (!files.HasAudioOut())
    err << "quorbel: " << (ensemblePath.empty() ? std::string("the ensemble") : ensemblePath)
        << ": warning: the ensemble has no Audio Out; the run is silent\n";
  if (!midiPath.empty() && !files.MidiFileHasNotes())
    err << "quorbel: " << midiPath << ": warning: the MIDI file plays no note\n";
  if (!playPath.empty() && !files.HasAudioIn())
    err << "quorbel: " << playPath << ": warning: the ensemble has no Audio In; the Player is not heard\n";
}

// The MIDI ports were asked for or are listed: why there are none of the sequencer's.
void ShowSequencerNotice(std::ostream& err) {
  const std::string notice = VM::XJ::AlsaSequencerNotice();
  if (!notice.empty()) err << "quorbel: MIDI: " << notice << "\n";
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string ensemblePath, midiPath, playPath, recordPath, outPath = "out.wav";
  WavSampleFormat format = WavSampleFormat::kPcm16;
  bool fileOptions = false, listDevices = false, scalar = false;
  int32_t seconds = 0, factor = -1;
  DeviceRequest request;
  // Bad usage: one line, and where to read the switches.
  auto usageError = [&](const std::string& text) {
    err << "quorbel: " << text << "; see --help\n";
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string error;
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else if (a == "--version" || a == "-V") {
      std::string version, product;
      if (const VM::WKA::AppModule* module = VM::WKA::GetEntry()) module->getVersionString(version);
      else VM::WKA::AppendVersionText(version, nullptr);
      LoadResourceString(product, 20000);
      out << (product.empty() ? std::string("Quorbel") : product) << " " << version << "\n";
      return 0;
    } else if (a == "--play-file" || a == "--record") {
      if (!TakeFileName(args, i, a == "--record" ? recordPath : playPath, error)) return usageError(error);
    } else if (a == "--midi" || a == "--out") {
      if (!TakeFileName(args, i, a == "--midi" ? midiPath : outPath, error)) return usageError(error);
      fileOptions = fileOptions || a == "--out";
    } else if (a == "--float") {
      format = WavSampleFormat::kFloat32;
      fileOptions = true;
    } else if (const DeviceSwitch device = ReadDeviceSwitch(args, i, request, error); device != DeviceSwitch::kOther) {
      if (device == DeviceSwitch::kBad) return usageError(error);
    } else if (a == "--factor") {
      if (!TakeRateFactor(args, i, factor, error)) return usageError(error);
    } else if (a == "--seconds") {
      if (!TakeNumber(args, i, kMaxRunSeconds, seconds, error)) return usageError(error);
    } else if (a == "--list-devices") {
      listDevices = true;
    } else if (a == "--scalar") {
      scalar = true;
    } else if (a.empty()) {
      return usageError("an empty word is not an ensemble file name");
    } else if (a[0] == '-') {
      return usageError(a + ": unknown switch");
    } else if (!ensemblePath.empty()) {
      return usageError("one ensemble at a time (" + ensemblePath + " and " + a + ")");
    } else {
      ensemblePath = a;
    }
  }

  recordPath = FullRecordPath(recordPath);
  if (!StartProgram()) {
    err << "quorbel: the general library could not be started\n";
    return 1;
  }
  CommandLineMessages messages(err);
  // The kernels of this run, before the engine is built: the setting's choice (the root
  // controller's start-up reads it), or scalar ones.
  const std::function<void()> kernels = [scalar] {
    if (scalar) SetVectorKernelsEnabled(false);
  };
  if (listDevices) {
    ShowSequencerNotice(err);
    ListDevices(out);
    return 0;
  }
  // --out and --float ask for a render: the file device, unless a live device is named (which
  // is refused below).
  if (fileOptions && request.device.empty()) request.device = VM::XJ::LMAFileDevice::kName;
  std::string error;
  // From here a device may be open and streaming: every early end stops it, so that no block
  // runs once the run is over.
  auto stopped = [](int status) {
    StopRootAudio();
    return status;
  };
  if (!request.midiIn.empty() || !request.midiOut.empty()) ShowSequencerNotice(err);
  messages.subject = request.device;
  const int chosen = ChooseProgramDevice(request, error, err);
  messages.subject.clear();
  if (chosen != 0) {
    err << "quorbel: " << error << (chosen == 2 ? "; --list-devices shows them" : "") << "\n";
    return stopped(chosen);
  }
  const bool render = IsFileDeviceChosen();
  if (!render && fileOptions) {
    err << "quorbel: a live device plays and writes no file (--out, --float); see --help\n";
    return stopped(2);
  }
  if (render && !recordPath.empty()) return stopped(usageError("--record records a live run; a render writes --out"));
  // Writing over a file being read would destroy it: compared by identity, so another spelling
  // of the path or a link to the file is refused too.
  if (render) {
    for (const auto& [input, role] : {std::pair{&ensemblePath, "the ensemble"}, std::pair{&midiPath, "the MIDI file"},
                                      std::pair{&playPath, "the file to play"}})
      if (!input->empty() && platform::isSameEntry(outPath, *input))
        return stopped(usageError("--out " + outPath + " is " + role + " being read; the output needs another file"));
  }
  // A MIDI file plays on the transport through the ensemble's MIDI file player; the demo phrase
  // plays as notes at their times when nothing else is given.
  MidiFile midi;
  if (midiPath.empty() && playPath.empty()) {
    if (!ReadDemoPhrase(midi, error)) {
      err << "quorbel: " << OneLine(error) << "\n";
      return stopped(1);
    }
  }
  PlaybackFiles files(*GetProgramRoot().GetEnsemble());
  auto load = [&](TEnsemble&, std::string& e) {
    // An ensemble file loads the MIDI file of the same name beside it, ready to be played.
    files.BeforeOpenEnsemble();
    if (!LoadRootEnsemble(ensemblePath, e)) return false;
    if (!ensemblePath.empty()) files.AfterOpenEnsemble(ensemblePath);
    if (!midiPath.empty() && !files.PlayMidiFile(midiPath, e)) return e = AboutFile(midiPath, e), false;
    if (!playPath.empty() && !files.OpenPlayerFile(playPath, e)) return e = AboutFile(playPath, e), false;
    WarnOfSilence(files, ensemblePath, midiPath, playPath, err);
    return true;
  };
  auto start = [&](std::string& e) {
    if (files.Start(recordPath, e)) return true;
    e = AboutFile(recordPath, e);
    return false;
  };
  const std::string what = ensemblePath.empty() ? std::string("the embedded ensemble") : ensemblePath;
  if (!render) {
    const int status = PlayLive(midi.events, load, kernels, start, what, ensemblePath, seconds, factor, out, err);
    // A recording that stopped before the run did (its message says why) fails the run.
    return files.Finish() ? status : 1;
  }

  if (!StartUpProgramRoot(load, [](TEnsemble&, std::string&) { return true; }, error, kernels)) {
    StopRootAudio();
    err << "quorbel: " << OneLine(AboutEnsemble(ensemblePath, error)) << "\n";
    return 1;
  }
  TEnsemble& ensemble = *GetProgramRoot().GetEnsemble();
  SelectRateFactor(GetProgramRoot(), factor);
  VM::XJ::BridgeEngine& bridgeEngine = GetProgramBridge().GetBridgeEngine();
  const auto rate = static_cast<int32_t>(bridgeEngine.getSampleRate());
  const double phraseEnd = midi.events.empty() ? 0.0 : midi.events.back().seconds;
  const double natural = std::max(phraseEnd, files.GetSeconds()) + 1.5;
  // The sound goes to the file as it is rendered; a write beyond the file-size limit fails with
  // an error that drops the new file.
  ScopedFileSizeSignal fileSizeSignal;
  WavFileTarget target(outPath, format);
  const RenderLength length{std::max(0.0, files.GetSeconds() - phraseEnd) + 1.5, static_cast<double>(seconds)};
  bool written = RenderEnsemble(ensemble, midi.events, length, target, error, rate, start,
                                static_cast<int32_t>(bridgeEngine.getDeviceSampleRate()));
  StopRootAudio();
  if (written) written = target.Finish(error);
  if (!written) {
    err << "quorbel: " << OneLine(AboutEnsemble(ensemblePath, error)) << "\n";
    return 1;
  }
  const std::string played = !midiPath.empty() ? midiPath : playPath.empty() ? std::string("the demo phrase") : "";
  const bool heard = !playPath.empty() && files.HasAudioIn();
  const auto frames = static_cast<uint64_t>(target.frames());
  const auto fileRate = static_cast<uint32_t>(target.rate());
  out << "quorbel: no audio device in use; rendered " << what
      << (played.empty() ? std::string() : " playing " + played)
      << (heard ? " with " + playPath + " at its Audio In" : std::string()) << " to " << outPath << " ("
      << SecondsText(frames, fileRate);
  if (seconds > 0 && natural > seconds)
    out << "; --seconds " << seconds << " ended it, the whole would be "
        << SecondsText(static_cast<uint64_t>(std::ceil(natural * fileRate)), fileRate);
  out << ")\n";
  return 0;
}

}  // namespace app
