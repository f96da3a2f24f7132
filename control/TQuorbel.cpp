// The root controller: the ensemble's owner and the glue between the device bridge and the
// engine's block processing.
#include "control/TQuorbel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "control/ShellWindows.h"
#include "control/SnapshotWindow.h"
#include "qb/SettingFunctions.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "xj/BridgeEngine.h"
#include "xj/DeviceProperties.h"
#include "xj/ImpBase.h"
#include "xj/LMADevice.h"

namespace {

TQuorbel* gRoot = nullptr;
// Set while this thread runs a block of the engine (the audio thread inside ProcessBlock).
thread_local bool tInBlock = false;

// The ensemble's OSC port manager hears whether audio is let run (an atomic flag: any thread).
void TellOscAudioRunning(TEnsemble* ensemble, bool on) {
  if (TConnectionManager* connections = ensemble != nullptr ? ensemble->GetConnections() : nullptr)
    connections->SetOscAudioRunning(on);
}

TQuorbelAudioSetup gAudioSetup = nullptr;
TQuorbelRateMenuRoutine gRateMenu = nullptr;
TQuorbelSettingsDialogs gSettingsDialogs;

// The offered rates: the bridge's rate times these fractions (numerator, denominator).
constexpr int32_t kRateFractions[][2] = {{1, 4}, {1, 3}, {1, 2}, {2, 3}, {3, 4}, {1, 1},
                                         {4, 3}, {3, 2}, {2, 1}, {3, 1}, {4, 1}};

VM::XJ::BridgeEngine* BridgeEngineOf(VM::XJ::ImpBase* bridge) {
  return bridge != nullptr ? dynamic_cast<VM::XJ::BridgeEngine*>(bridge->getEngine()) : nullptr;
}

}  // namespace

TQuorbel* GetRootController() { return gRoot; }
void SetRootController(TQuorbel* root) { gRoot = root; }
void SetAudioSetupRoutine(TQuorbelAudioSetup routine) { gAudioSetup = routine; }
void SetRateMenuRoutine(TQuorbelRateMenuRoutine routine) { gRateMenu = routine; }
void SetSettingsDialogRoutines(const TQuorbelSettingsDialogs& routines) { gSettingsDialogs = routines; }

TQuorbel::TQuorbel() = default;

TQuorbel::~TQuorbel() {
  // A root that was never shut down still owns its ensemble: it goes as at a shutdown, after the
  // windows that show its modules, and without touching the settings.
  if (mpEnsemble != nullptr) {
    DeleteToolbox();
    ReleaseToolWindowTargets();
    if (mpShellWindows != nullptr) mpShellWindows->CloseBrowser();
    SetShellWindows(nullptr);
    Close();
  }
  SetToolForm(nullptr);
  DeleteToolbox();
  stopTimer(mOverloadTimer);
  SetShellWindows(nullptr);
  SetSnapshotWindow(nullptr);
  SetCommandRefreshSink(nullptr, &mRefreshSink);
  if (gRoot == this) gRoot = nullptr;
}

void TQuorbel::SetAudioBridge(VM::XJ::ImpBase* bridge) {
  mpBridge = bridge;
  if (bridge != nullptr && mOverloadTimer == nullptr) {
    startTimer(&mOverloadTimer, kOverloadTimerMs, kOverloadTimerPriority);
  } else if (bridge == nullptr) {
    stopTimer(mOverloadTimer);
    mOverloadTimer = nullptr;
  }
}

bool TQuorbel::onEvent(int id, void* data) {
  if (id != platform::kTimerEvent) return platform::EventTarget::onEvent(id, data);
  HandleOverload();
  DeliverSnapshotNotices();
  DeliverMapEditorNotice();
  return true;
}

void TQuorbel::DeliverSnapshotNotices() {
  if (mpEnsemble == nullptr || mpEnsemble->GetRootModule() == nullptr) return;
  // The list of every tick reuses its room (taken out while used: a listener may come back here).
  std::vector<TSModul*> instruments;
  instruments.swap(mSnapshotInstruments);
  instruments.clear();
  mpEnsemble->GetRootModule()->CollectInstruments(instruments);
  for (TSModul* module : instruments) module->mpInstr->DeliverSnapshotNotices();
  instruments.swap(mSnapshotInstruments);
  // The snapshot window's listener only marked it: it refreshes here, on the GUI thread.
  if (mpSnapshotForm != nullptr) mpSnapshotForm->RefreshIfChanged();
}

bool TQuorbel::IsBlockThread() { return tInBlock; }

bool TQuorbel::CreateEnsemble() {
  if (mpEnsemble == nullptr) {
    mpEnsemble = new TEnsemble(this);
    mpEnsemble->GetMidiDispatch().SetOutput(this);
  }
  mBlockEngine.store(GetAudioEngine(mpEnsemble), std::memory_order_release);
  return mpEnsemble != nullptr;
}

void TQuorbel::Close() {
  // The further tool form works on the ensemble: it goes first.
  SetToolForm(nullptr);
  if (mpEnsemble == nullptr) return;
  // The tool windows let go of the ensemble's modules before they go.
  ReleaseToolWindowTargets();
  // The snapshot window goes before the ensemble (after the browser, before the properties).
  SetSnapshotWindow(nullptr);
  TAudioEngine* own = GetAudioEngine(mpEnsemble);
  if (GetBlockEngine() == own) SetBlockEngine(nullptr);
  delete mpEnsemble;
  mpEnsemble = nullptr;
  mpCurrentInstr = nullptr;
  mpSnapMaster = nullptr;
}

bool TQuorbel::StartUp(const std::function<bool()>& startRoot) {
  if (mpEnsemble == nullptr) return false;
  CreateToolbox();
  mShowHints = ReadSettingInt(TStr("ShowHints"), 0) != 0 ? 1 : 0;
  // The kernels are chosen before the engine is built for the ensemble.
  ApplyOptimizationSetting();
  if (!IsBatchMode()) {
    LoadRecentEnsembles();
    if (TQuorbelShellWindowsMaker maker = GetShellWindowsMaker()) SetShellWindows(maker(*this));
    // One browser for the main window's tool pane.
    if (mpShellWindows != nullptr && mpMainWindowAreas != nullptr) mpShellWindows->CreateBrowser();
    // The snapshot window goes into the main window's tool pane.
    if (TQuorbelSnapshotWindowMaker maker = GetSnapshotWindowMaker(); maker != nullptr && mpMainWindowAreas != nullptr)
      SetSnapshotWindow(maker(*this));
    // The history's refresh flag 1 re-displays the properties window after every step.
    SetCommandRefreshSink(&mRefreshSink);
  }
  if (!startRoot()) return false;
  if (!IsBatchMode()) ReopenToolWindows();
  return true;
}

bool TQuorbel::Shutdown() {
  DeleteToolbox();
  if (!IsBatchMode() && mpEnsemble != nullptr) SaveRecentEnsembles();
  // Both tool windows let go of their modules and close before they are deleted, and before the
  // ensemble goes.
  ReleaseToolWindowTargets();
  // The browser closes before it is deleted.
  if (mpShellWindows != nullptr) mpShellWindows->CloseBrowser();
  SetShellWindows(nullptr);
  Close();
  return true;
}

void TQuorbel::ProcessBlock(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                            int32_t frames, bool clipToUnit) {
  float* const* out = MapOutputBuffers(outputs, numOutputs);
  float* const* in = MapInputBuffers(inputs, numInputs);
  TAudioEngine* engine = GetBlockEngine();
  auto silence = [&] {
    for (int32_t c = 0; c < numOutputs; ++c)
      if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + frames, 0.0f);
    mSilentBlocks.fetch_add(1, std::memory_order_relaxed);
  };
  if (engine == nullptr) return silence();
  std::unique_lock<std::mutex> lock(engine->GetBridgeLock(), std::try_to_lock);
  if (!lock.owns_lock()) return silence();
  mInBlock.store(true, std::memory_order_release);
  tInBlock = true;
  // The bridge maps the device's buffers onto the engine's full set of channels; without one
  // the caller's arrays go through as they are, with their own counts.
  if (mpBridge != nullptr) engine->ProcessBlock(in, out, kChannels, kChannels, frames, clipToUnit);
  else engine->ProcessBlock(in, out, numInputs, numOutputs, frames, clipToUnit);
  tInBlock = false;
  mInBlock.store(false, std::memory_order_release);
}

bool TQuorbel::GetNextMidiEvent(int32_t frame, VM::XJ::MidiEvent* event, int32_t* nextFrame) {
  if (mpBridge == nullptr || !IsInBlock()) {
    *nextFrame = -1;
    return false;
  }
  return mpBridge->getNextMidiEvent(frame, event, nextFrame);
}

float* const* TQuorbel::MapInputBuffers(float* const* buffers, int32_t count) {
  return mpBridge != nullptr ? mpBridge->mapInputBuffers(buffers, count) : buffers;
}

float* const* TQuorbel::MapOutputBuffers(float* const* buffers, int32_t count) {
  return mpBridge != nullptr ? mpBridge->mapOutputBuffers(buffers, count) : buffers;
}

void TQuorbel::SendMidi(const MidiEventRecord& record) {
  if (mpBridge == nullptr || mpBridge->getEngine() == nullptr) return;
  VM::XJ::MidiEvent event;
  event.size = VM::XJ::kMidiEventSize;
  event.length = 4;
  event.kind = VM::XJ::kMidiEventShort;
  event.data[0] = record.status;
  event.data[1] = record.data1;
  event.data[2] = record.data2;
  event.port = static_cast<uint32_t>(record.port);
  mpBridge->sendMidi(event);
}

bool TQuorbel::IsAudioRunning() const {
  return mpBridge != nullptr && mpBridge->getEngine() != nullptr && mpBridge->isRunning();
}

bool TQuorbel::SuspendAudio() {
  const bool was = IsAudioRunning();
  if (mpBridge == nullptr) return was;
  TellOscAudioRunning(mpEnsemble, false);
  // Inside a block no other block runs meanwhile, and holding as the GUI thread does would wait
  // on the locks this block holds.
  if (tInBlock) {
    mpBridge->holdProcessingFromBlock(true);
    return was;
  }
  mpBridge->holdProcessing(true);
  // No block runs the engine now: rebuilds apply at once.
  for (TAudioEngine* engine : {GetBlockEngine(), GetAudioEngine(mpEnsemble)})
    if (engine != nullptr) engine->SetAudioRunning(false);
  return was;
}

bool TQuorbel::ResumeAudio() {
  if (mpBridge == nullptr) return false;
  TellOscAudioRunning(mpEnsemble, true);
  if (tInBlock) {
    mpBridge->holdProcessingFromBlock(false);
    return IsAudioRunning();
  }
  mpBridge->holdProcessing(false);
  const bool running = IsAudioRunning();
  // While the device streams, rebuilds are handed to the blocks.
  if (TAudioEngine* engine = GetBlockEngine()) engine->SetAudioRunning(running);
  return running;
}

bool TQuorbel::ReportOverload(bool excess) {
  const TAudioEngine* engine = GetBlockEngine();
  if (engine != nullptr && engine->GetIgnoreOverload()) {
    mOverloaded.store(false, std::memory_order_release);
    return false;
  }
  if (excess) {
    if (mOverloadCount.fetch_add(1, std::memory_order_relaxed) + 1 <= kOverloadExcesses) return false;
    // Suspending here would wait on the block's own locks: the GUI timer suspends.
    mOverloadCount.store(0, std::memory_order_relaxed);
    mOverloaded.store(true, std::memory_order_release);
    return true;
  }
  int32_t n = mOverloadCount.load(std::memory_order_relaxed);
  while (n > 0 && !mOverloadCount.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
  }
  mOverloaded.store(false, std::memory_order_release);
  return false;
}

void TQuorbel::HandleOverload() {
  if (!mOverloaded.load(std::memory_order_acquire)) return;
  SuspendAudio();
  ReportOverload(false);
  HandleProcessorOverload();
  UpdateToolbox();
}

void TQuorbel::OnSampleRateChanged(float rate) {
  // The offered rates follow the device's rate, not the instrument's (a factor in use would
  // otherwise scale them again).
  VM::XJ::BridgeEngine* bridge = BridgeEngineOf(mpBridge);
  const double device = bridge != nullptr ? static_cast<double>(bridge->getDeviceSampleRate()) : rate;
  mSampleRates.clear();
  for (const auto& f : kRateFractions) mSampleRates.push_back(static_cast<int32_t>(std::trunc(device * f[0] / f[1])));
  const auto truncated = static_cast<int32_t>(std::trunc(rate));
  if (mpEnsemble != nullptr && truncated > 0 && mpEnsemble->GetSampleRate() != truncated) {
    mpEnsemble->SetSampleRate(truncated, true);
    // The control rate's samples per tick follow the new rate.
    if (TAudioEngine* engine = GetAudioEngine(mpEnsemble)) engine->SetControlRate(mControlRate);
  }
  if (gRateMenu != nullptr) gRateMenu(*this);
  RebuildToolboxRates();
  UpdateToolbox();
}

void TQuorbel::SelectSampleRate(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(std::size(kRateFractions)) || mpBridge == nullptr) return;
  // The bridge converts between the device rate and the instrument rate and reports the new
  // instrument rate back (OnSampleRateChanged). 1/1 plays at the device rate unconverted.
  const auto& f = kRateFractions[index];
  SuspendAudio();
  mpBridge->setRateFactor(f[0] != f[1], static_cast<uint32_t>(f[1]), static_cast<uint32_t>(f[0]));
  ResumeAudio();
}

void TQuorbel::SetControlRate(int32_t rate) {
  mControlRate = rate > 0 ? rate : kStartControlRate;
  if (TAudioEngine* engine = GetAudioEngine(mpEnsemble)) engine->SetControlRate(mControlRate);
  // Every module hears of the new rate, and the properties show it.
  if (mpEnsemble != nullptr && mpEnsemble->GetRootModule() != nullptr) {
    mpEnsemble->GetRootModule()->OnControlRateChangedAll();
    RefreshProperties(nullptr);
  }
}

float TQuorbel::GetCpuLoad() const { return mpBridge != nullptr ? mpBridge->getProcessingLoad() : 0.0f; }

TInstr* TQuorbel::GetSnapMaster() const {
  if (mpSnapMaster != nullptr) return mpSnapMaster;
  TSModul* root = mpEnsemble != nullptr ? mpEnsemble->GetRootModule() : nullptr;
  return root != nullptr ? root->mpInstr : nullptr;
}

void TQuorbel::SetSnapMaster(TInstr* instrument) {
  if (instrument != mpSnapMaster) mpSnapMaster = instrument;
}

void TQuorbel::ShowAudioSetup() {
  // The bridge's dialog where the program has one, else the program's own device choice.
  auto* bridge = dynamic_cast<VM::XJ::ImpLMA*>(mpBridge);
  if ((bridge == nullptr || !bridge->showAudioSetup(nullptr, true)) && gAudioSetup != nullptr) gAudioSetup(*this);
  // The Audio In and Out modules take the new channel set with the next build.
  if (mpEnsemble != nullptr && mpEnsemble->GetRootModule() != nullptr)
    if (TAudioEngine* engine = GetAudioEngine(mpEnsemble)) engine->UpdateAfterChange(mpEnsemble->GetRootModule());
  UpdateMidiOutPorts();
  RefreshProperties(nullptr);
}

void TQuorbel::ShowAbout() {
  if (gSettingsDialogs.about != nullptr) gSettingsDialogs.about(*this);
}

void TQuorbel::ShowOscSettings() {
  if (gSettingsDialogs.oscSettings != nullptr) gSettingsDialogs.oscSettings(*this);
}

void TQuorbel::SetToolForm(std::unique_ptr<ITQuorbelToolForm> form) {
  if (mpToolForm != nullptr) mpToolForm->CloseWindow();
  mpToolForm = std::move(form);
}

void TQuorbel::ShowFolderSettings() {
  if (gSettingsDialogs.folders != nullptr) gSettingsDialogs.folders(*this);
}

bool TQuorbel::IsChannelConnected(bool output, int32_t channel) const {
  VM::XJ::BridgeEngine* engine = BridgeEngineOf(mpBridge);
  // A bridge without a device (an audio host's) has exactly its own channels.
  if (engine == nullptr)
    return mpBridge != nullptr && mpBridge->getEngine() != nullptr && channel >= 0 &&
           channel < (output ? mpBridge->getNumOutputs() : mpBridge->getNumInputs());
  const int32_t port = engine->getChannelMap(output, channel);
  const int32_t device = engine->getOutputDevice();
  if (port < 0 || device < 0) return false;
  return port < VM::XJ::GetDevicePortCount(static_cast<uint32_t>(device),
                                           output ? VM::XJ::kPortOutput : VM::XJ::kPortInput);
}

int32_t TQuorbel::MidiPortCount(bool output) const {
  VM::XJ::BridgeEngine* engine = BridgeEngineOf(mpBridge);
  if (engine == nullptr || engine->getMidiDevice() < 0) return 0;
  const int32_t count = VM::XJ::GetDevicePortCount(static_cast<uint32_t>(engine->getMidiDevice()),
                                                   output ? VM::XJ::kPortOutput : VM::XJ::kPortInput);
  return std::clamp(count, 0, kMaxMidiPorts);
}

bool TQuorbel::IsMidiPortEnabled(bool output, int32_t index) const {
  VM::XJ::BridgeEngine* engine = BridgeEngineOf(mpBridge);
  return engine != nullptr && index >= 0 && index < MidiPortCount(output) && engine->getMidiSwitch(output, index) != 0;
}

std::string TQuorbel::MidiPortName(bool output, int32_t index) const {
  std::string name;
  if (!IsMidiPortEnabled(output, index)) return "invalid";
  const auto device = static_cast<uint32_t>(BridgeEngineOf(mpBridge)->getMidiDevice());
  if (!VM::XJ::GetDevicePortName(device, output ? VM::XJ::kPortOutput : VM::XJ::kPortInput, index, name))
    return "invalid";
  return name;
}

void TQuorbel::GetEnabledMidiPortNames(std::map<std::string, int32_t>& inputs,
                                       std::map<std::string, int32_t>& outputs) const {
  for (bool output : {false, true}) {
    std::map<std::string, int32_t>& names = output ? outputs : inputs;
    for (int32_t p = 0; p < MidiPortCount(output); ++p)
      if (IsMidiPortEnabled(output, p)) names.emplace(MidiPortName(output, p), p);
  }
}

void TQuorbel::UpdateMidiOutPorts() {
  if (mpEnsemble == nullptr) return;
  mpEnsemble->ClearOutPorts();
  for (int32_t p = 0; p < MidiPortCount(true); ++p)
    if (IsMidiPortEnabled(true, p)) mpEnsemble->AddOutPort(p);
}

void TQuorbel::SetAudioChannelDisabled(bool output, int32_t channel, bool disabled) {
  if (mpBridge != nullptr && mpBridge->getEngine() != nullptr) mpBridge->setChannelDisabled(output, channel, disabled);
}

void RootMidiInput::BeginBlock(TAudioEngine& engine, int32_t frames) {
  mNextFrame = 0;
  if (TEnsemble* ensemble = engine.GetEnsemble()) ensemble->GetMidiDispatch().DispatchQueuedKeyNotes();
  ChainedEngineHooks::BeginBlock(engine, frames);
}

void RootMidiInput::ReportOverload(bool excess) {
  // Only the blocks of the root controller's bridge: a render of another ensemble is no
  // overload of the device.
  if (mpRoot != nullptr && TQuorbel::IsBlockThread() && mpRoot->IsInBlock()) mpRoot->ReportOverload(excess);
  ChainedEngineHooks::ReportOverload(excess);
}

int32_t RootMidiInput::Frame(TAudioEngine& engine, int32_t frame) {
  if (mpRoot != nullptr && frame == mNextFrame && mpRoot->IsInBlock()) {
    VM::XJ::MidiEvent event;
    int32_t next = -1;
    TEnsemble* ensemble = engine.GetEnsemble();
    while (mpRoot->GetNextMidiEvent(frame, &event, &next)) {
      if (ensemble == nullptr) continue;
      const uint8_t status = event.data[0];
      ensemble->DispatchMidi(static_cast<int32_t>(event.port), (status & 0x70) >> 4, status & 0x0F, event.data[1],
                             event.data[2]);
    }
    mNextFrame = next;
  }
  const int32_t own = mNextFrame > frame ? mNextFrame : kNoFrameWork;
  return std::min(own, ChainedEngineHooks::Frame(engine, frame));
}
