// The program's audio bridge, its device choice and the root controller's windowless start-up.
#include "app/program/ProgramAudio.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "app/program/Devices.h"
#include "app/shell/MainMenu.h"
#include "control/InstrumentMenu.h"
#include "engine/TAudioEngine.h"
#include "engine/TAudioEngineBinding.h"
#include "io/TInOut.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/ResourceStream.h"
#include "xj/BridgeEngine.h"
#include "xj/DeviceProperties.h"
#include "xj/DriverLayer.h"
#include "xj/LMAAlsaDevice.h"
#include "xj/LMADevice.h"
#include "xj/LMATypes.h"

namespace app {
namespace {

QuorbelAudioBridge* gBridge = nullptr;

VM::XJ::BridgeEngine& Engine() { return GetProgramBridge().GetBridgeEngine(); }

std::string DeviceName(uint32_t id) {
  std::string name;
  VM::XJ::GetDeviceName(id, name);
  return name;
}

// The first listed audio device whose name starts with prefix, or -1.
int32_t FindDeviceByPrefix(const std::string& prefix) {
  for (uint32_t id : Engine().getAudioDeviceList())
    if (DeviceName(id).compare(0, prefix.size(), prefix) == 0) return static_cast<int32_t>(id);
  return -1;
}

// The switches of one direction of the MIDI device: exactly the ports whose names contain one
// of the words on. False (error set) for a word no port matches.
bool SwitchMidiPorts(bool output, const std::vector<std::string>& words, std::string& error) {
  const int32_t midi = Engine().getMidiDevice();
  const uint8_t direction = output ? VM::XJ::kPortOutput : VM::XJ::kPortInput;
  const int32_t count = midi >= 0 ? std::min(VM::XJ::GetDevicePortCount(static_cast<uint32_t>(midi), direction),
                                             TQuorbel::kMaxMidiPorts)
                                  : 0;
  uint32_t switches[VM::XJ::kBridgeChannels] = {};
  for (const std::string& word : words) {
    bool found = false;
    for (int32_t p = 0; p < count; ++p) {
      std::string name;
      if (!VM::XJ::GetDevicePortName(static_cast<uint32_t>(midi), direction, p, name)) continue;
      if (name.find(word) == std::string::npos) continue;
      switches[p] = 1;
      found = true;
    }
    if (!found) return error = word + ": no MIDI " + std::string(output ? "output" : "input") + " of that name", false;
  }
  Engine().applyMidiSwitches(switches, VM::XJ::kBridgeChannels, output);
  return true;
}

// Every MIDI input on: a fresh start plays whatever keyboard or program sends.
void SwitchAllMidiInputs() {
  uint32_t switches[VM::XJ::kBridgeChannels];
  std::fill(std::begin(switches), std::end(switches), 1u);
  Engine().applyMidiSwitches(switches, VM::XJ::kBridgeChannels, false);
}

// Whether the output device the bridge took also started; one that did not is given back.
bool Started(bool opened) {
  VM::XJ::BridgeEngine& engine = Engine();
  const int32_t id = engine.getOutputDevice();
  if (opened && id >= 0 && VM::XJ::IsDevicePrimed(static_cast<uint32_t>(id)) == 1) return true;
  if (id >= 0) {
    engine.primeOutput(static_cast<uint32_t>(id), false);
    engine.acquireOutput(static_cast<uint32_t>(id), false);
  }
  return false;
}

bool SelectFileDevice() {
  const std::vector<uint32_t> ids = VM::XJ::FindDevicesOfType(VM::XJ::kDriverTypeFile);
  return !ids.empty() && Engine().selectDevice(ids.front(), false);
}

// The TQuorbel hooks of the structure: Audio Out channels of the root controller's ensemble
// coming into use or freed.
void OnAudioChannel(TSModul* module, int32_t channel, int32_t flag) {
  TQuorbel* root = GetRootController();
  if (root == nullptr || module == nullptr || module->mpEnsemble != root->GetEnsemble()) return;
  root->SetAudioChannelDisabled(true, channel, flag != 0);
}

}  // namespace

// The embedded ensemble is read through the program's resource stream.
bool ReadProgramEnsemble(const std::function<bool(TInOut&)>& read) {
  std::unique_ptr<VM::WKA::ResourceStream> resource(VM::WKA::Module::openResource(101, "PM", 1));
  if (!resource) return false;
  TInOutStream stream(resource.get());
  read(stream);
  return true;
}

TQuorbel* FindRunningRoot() {
  if (TQuorbel* root = GetRootController()) return root;
  return gBridge != nullptr ? gBridge->GetQuorbel() : nullptr;
}

QuorbelAudioBridge& GetProgramBridge() {
  if (gBridge == nullptr) {
    InstallDeviceList();
    gBridge = new QuorbelAudioBridge();
    // The program's start-up: the driver layer, then the root controller's host and bridge.
    gBridge->initialize(nullptr);
    SetAudioChannelHook(&OnAudioChannel);
    SetEmbeddedEnsembleReader(&ReadProgramEnsemble);
    SetRateMenuRoutine(&RelabelRootSampleRateMenu);
    // Where the bridge shows no setup dialog (no dialog hook installed), the audio setup makes
    // the start-up's choice again.
    SetAudioSetupRoutine([](TQuorbel&) {
      std::string error;
      std::ostringstream notes;
      ChooseProgramDevice(DeviceRequest{}, error, notes);
    });
  }
  return *gBridge;
}

TQuorbel& GetProgramRoot() { return *GetProgramBridge().GetQuorbel(); }

void DeleteProgramBridge() {
  if (gBridge == nullptr) return;
  TQuorbel* root = gBridge->GetQuorbel();
  root->SuspendAudio();
  VM::XJ::BridgeEngine& engine = gBridge->GetBridgeEngine();
  if (engine.getOutputDevice() >= 0) {
    const auto id = static_cast<uint32_t>(engine.getOutputDevice());
    engine.primeOutput(id, false);
    engine.acquireOutput(id, false);
  }
  if (GetRootController() == root) SetRootController(nullptr);
  root->Shutdown();
  SetAudioChannelHook(nullptr);
  SetAudioSetupRoutine(nullptr);
  SetRateMenuRoutine(nullptr);
  SetEmbeddedEnsembleReader(nullptr);
  delete gBridge;
  gBridge = nullptr;
}

void ListDevices(std::ostream& out) {
  VM::XJ::BridgeEngine& engine = Engine();
  out << "audio devices (--device NAME, by the start of the name):\n";
  for (uint32_t id : engine.getAudioDeviceList()) out << "  " << DeviceName(id) << "\n";
  const int32_t midi = engine.getMidiDevice();
  for (bool output : {false, true}) {
    out << (output ? "MIDI outputs (--midi-out PORT" : "MIDI inputs (--midi-in PORT") << ", by a part of the name):\n";
    if (midi < 0) continue;
    const uint8_t direction = output ? VM::XJ::kPortOutput : VM::XJ::kPortInput;
    const int32_t count = VM::XJ::GetDevicePortCount(static_cast<uint32_t>(midi), direction);
    for (int32_t p = 0; p < std::min(count, TQuorbel::kMaxMidiPorts); ++p) {
      std::string name;
      if (VM::XJ::GetDevicePortName(static_cast<uint32_t>(midi), direction, p, name)) out << "  " << name << "\n";
    }
  }
}

namespace {

// The default device (ALSA's null PCM is listed without a sound card; it is no sound device to
// default to), else the file device; false when neither opens.
bool OpenFallbackDevice() {
  const int32_t fallback = VM::XJ::GetDefaultDeviceId();
  if (fallback >= 0 && DeviceName(static_cast<uint32_t>(fallback)) != VM::XJ::AlsaDeviceName("null") &&
      Started(Engine().selectDevice(static_cast<uint32_t>(fallback), false)))
    return true;
  return SelectFileDevice();
}

}  // namespace

int ChooseProgramDevice(const DeviceRequest& request, std::string& error, std::ostream& notes,
                        bool* settingsFailed) {
  if (settingsFailed != nullptr) *settingsFailed = false;
  VM::XJ::BridgeEngine& engine = Engine();
  // Names are checked before anything changes.
  int32_t named = -1;
  if (!request.device.empty() && (named = FindDeviceByPrefix(request.device)) < 0) {
    error = request.device + ": no device of that name";
    return 2;
  }
  bool opened = false, fromSettings = false;
  if (named >= 0) {
    // The device asked for by name plays or the run ends: no silent fall back to a file.
    if (!Started(engine.selectDevice(static_cast<uint32_t>(named), false))) {
      error = DeviceName(static_cast<uint32_t>(named)) + ": the device does not open";
      return 1;
    }
    opened = true;
  } else {
    const std::string stored = StoredDeviceName();
    opened = fromSettings = Started(GetProgramBridge().loadSettings());
    if (!opened && !stored.empty()) notes << "quorbel: " << stored << ": the stored device is not available\n";
    if (settingsFailed != nullptr) *settingsFailed = !opened;
  }
  if (!opened && !OpenFallbackDevice()) {
    error = "no device opens, not even the file device";
    return 1;
  }
  const auto id = static_cast<uint32_t>(engine.getOutputDevice());
  // The rate and latency are set while the device is stopped; it starts again once the
  // ensemble is ready. (A device left streaming keeps the connections other programs made to
  // it; its blocks are held until then.)
  if (request.rate > 0 || request.latencyMs > 0) {
    engine.primeOutput(id, false);
    if (request.rate > 0) {
      engine.setOutputSampleRate(id, static_cast<uint32_t>(request.rate));
      // A device that keeps its own rate (a JACK server's) plays at that one.
      const uint32_t actual = VM::XJ::GetSampleRate(id);
      if (actual != 0 && actual != static_cast<uint32_t>(request.rate)) {
        notes << "quorbel: " << DeviceName(id) << ": plays at " << actual << " Hz, not " << request.rate << " Hz\n";
        engine.setOutputSampleRate(id, actual);
      }
    }
    if (request.latencyMs > 0) VM::XJ::SetLatency(id, static_cast<uint32_t>(request.latencyMs));
  }
  if (!request.midiIn.empty() || !request.midiOut.empty()) {
    if ((!request.midiIn.empty() && !SwitchMidiPorts(false, request.midiIn, error)) ||
        (!request.midiOut.empty() && !SwitchMidiPorts(true, request.midiOut, error)))
      return 2;
  } else if (!fromSettings) {
    SwitchAllMidiInputs();
  }
  if (request.save) engine.saveSettings();
  return 0;
}

std::string StoredDeviceName() {
  std::string stored;
  if (VM::QB::gSettings != nullptr)
    VM::QB::gSettings->getString(Engine().settingName("AudioDevice").c_str(), "", stored, VM::QB::kReadUserThenMachine);
  return stored;
}

std::string ChosenDeviceName() {
  const int32_t id = Engine().getOutputDevice();
  return id >= 0 ? DeviceName(static_cast<uint32_t>(id)) : std::string();
}

bool IsFileDeviceChosen() {
  const int32_t id = Engine().getOutputDevice();
  return id >= 0 && VM::XJ::GetDeviceType(static_cast<uint32_t>(id)) == VM::XJ::kDriverTypeFile;
}

bool StartUpRoot(const EnsembleStep& load, const EnsembleStep& prepare, std::string& error) {
  QuorbelAudioBridge& bridge = GetProgramBridge();
  TQuorbel& root = *bridge.GetQuorbel();
  SetRootController(&root);
  root.SuspendAudio();
  for (int32_t c = 0; c < TQuorbel::kChannels; ++c) root.SetAudioChannelDisabled(true, c, true);
  root.UpdateMidiOutPorts();
  root.SetControlRate(TQuorbel::kStartControlRate);
  TEnsemble* ensemble = root.GetEnsemble();
  if (ensemble == nullptr) return error = "the root controller has no ensemble", false;
  root.SetBlockEngine(GetAudioEngine(ensemble));
  if (!load(*ensemble, error)) return false;
  RebuildInstrumentMenu();
  // The loaded ensemble plays at the bridge's rate.
  root.OnSampleRateChanged(static_cast<float>(bridge.GetBridgeEngine().getSampleRate()));
  root.SetControlRate(TQuorbel::kStartControlRate);
  if (!prepare(*ensemble, error)) return false;
  // The window layouts of this program are those of screen set 2.
  ensemble->SetCurrentLayoutSet(2);
  root.ResumeAudio();
  VM::XJ::BridgeEngine& engine = bridge.GetBridgeEngine();
  if (engine.getOutputDevice() < 0) return error = "no device is open", false;
  const auto id = static_cast<uint32_t>(engine.getOutputDevice());
  if (VM::XJ::IsDevicePrimed(id) != 1 && !engine.primeOutput(id, true)) {
    root.SuspendAudio();
    return error = DeviceName(static_cast<uint32_t>(engine.getOutputDevice())) + ": the device does not start", false;
  }
  // The blocks now run the engine: rebuilds are staged. The file device runs its blocks on the
  // thread that drives it, between that thread's rebuilds, so a rebuild there applies at once
  // (a hand-over would wait for a block start that cannot come).
  if (TAudioEngine* audio = root.GetBlockEngine()) audio->SetAudioRunning(root.IsAudioRunning() && !IsFileDeviceChosen());
  return true;
}

bool StartUpProgramRoot(const EnsembleStep& load, const EnsembleStep& prepare, std::string& error,
                        const std::function<void()>& kernels) {
  const bool started = GetProgramRoot().StartUp([&] {
    if (kernels) kernels();
    return StartUpRoot(load, prepare, error);
  });
  if (!started && error.empty()) error = "the root controller has no ensemble";
  return started;
}

bool KeepDevicePlaying(std::string& error) {
  VM::XJ::BridgeEngine& engine = Engine();
  const int32_t id = engine.getOutputDevice();
  if (id < 0 || VM::XJ::IsDevicePrimed(static_cast<uint32_t>(id)) != 1) {
    Started(false);
    if (!OpenFallbackDevice()) return error = "no device opens, not even the file device", false;
    const auto chosen = static_cast<uint32_t>(engine.getOutputDevice());
    if (VM::XJ::IsDevicePrimed(chosen) != 1 && !engine.primeOutput(chosen, true))
      return error = DeviceName(chosen) + ": the device does not start", false;
  }
  // The file device runs its blocks on the thread that drives it (see StartUpRoot).
  TQuorbel& root = GetProgramRoot();
  if (TAudioEngine* audio = root.GetBlockEngine()) audio->SetAudioRunning(root.IsAudioRunning() && !IsFileDeviceChosen());
  return true;
}

void StopRootAudio() {
  if (gBridge == nullptr) return;
  VM::XJ::BridgeEngine& engine = gBridge->GetBridgeEngine();
  if (engine.getOutputDevice() >= 0) {
    const auto id = static_cast<uint32_t>(engine.getOutputDevice());
    engine.primeOutput(id, false);
    engine.acquireOutput(id, false);
  }
  // No block follows: rebuilds apply at once again.
  if (TAudioEngine* audio = gBridge->GetQuorbel()->GetBlockEngine()) audio->SetAudioRunning(false);
}

}  // namespace app
