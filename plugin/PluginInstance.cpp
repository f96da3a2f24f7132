// The instrument plugin's instance.
#include "plugin/PluginInstance.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <exception>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include "app/program/ProgramAudio.h"
#include "app/shell/Startup.h"
#include "base/MessageBox.h"
#include "control/InstrumentMenu.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "io/TInOut.h"
#include "platform/MidiMessage.h"
#include "platform/TimerService.h"
#include "qb/FileName.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

namespace plugin {
namespace {

std::atomic<bool> gInstanceLives{false};

// Room for a program's name with its NUL.
constexpr int32_t kMaxProgramName = 256;

// The ensemble bytes a restore hands the reader; null: the reader takes the embedded ensemble.
const uint8_t* gStateBytes = nullptr;
size_t gStateSize = 0;

bool ReadEnsemble(const std::function<bool(TInOut&)>& read) {
  if (gStateBytes == nullptr) return app::ReadProgramEnsemble(read);
  MemoryFile stream;
  stream.openBuffer(1, const_cast<uint8_t*>(gStateBytes), static_cast<unsigned>(gStateSize));
  read(stream);
  return true;
}

}  // namespace

void ProgramSelection::BeginBlock(TAudioEngine& engine, int32_t frames) {
  const int32_t program = mPending.exchange(-1, std::memory_order_acq_rel);
  if (program >= 0) mRoot.setProgram(0, program);
  ChainedEngineHooks::BeginBlock(engine, frames);
}

PluginInstance* PluginInstance::Create(double rate, const LV2_Feature* const* features, std::string& error) {
  LV2_URID_Map* map = nullptr;
  for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
    if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>((*f)->data);
  if (map == nullptr) return error = "the host offers no URID map", nullptr;
  if (!(rate >= 1000.0 && rate <= 768000.0)) return error = "the host's sample rate is not usable", nullptr;
  if (gInstanceLives.exchange(true)) return error = "only one instance runs in a process", nullptr;
  if (!app::StartProgramWithoutDevices()) {
    gInstanceLives.store(false);
    return error = "the program does not start", nullptr;
  }
  try {
    return new PluginInstance(rate, map);
  } catch (...) {
    gInstanceLives.store(false);
    throw;
  }
}

PluginInstance::PluginInstance(double rate, LV2_URID_Map* map) : mRate(rate), mpMap(map) {
  mMidiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
  mChunk = map->map(map->handle, LV2_ATOM__Chunk);
  mStateChanged = map->map(map->handle, LV2_STATE__StateChanged);
  lv2_atom_forge_init(&mForge, map);
  std::lock_guard<std::mutex> lock(mControl);
  mBridge = std::make_unique<PluginBridge>();
  TQuorbel& root = GetRoot();
  SetRootController(&root);
  root.SetInstrumentHost(&mHost);
  SetEmbeddedEnsembleReader(&ReadEnsemble);
  // No block runs before the host activates the instance.
  root.SuspendAudio();
  mBridge->GetPluginEngine().setDeviceSampleRate(static_cast<uint32_t>(rate));
  mPlayer->SetRoot(&root);
  mProgramSelection = std::make_unique<ProgramSelection>(root);
  LoadEnsemble(nullptr, 0);
  mPorts = DescribeParameterPorts(root);
  SeeEnsembleValues();
  mThread = std::thread([this] { ControlLoop(); });
}

PluginInstance::~PluginInstance() {
  {
    std::lock_guard<std::mutex> lock(mControl);
    mStop = true;
  }
  mWake.notify_all();
  if (mThread.joinable()) mThread.join();
  TQuorbel& root = GetRoot();
  root.SuspendAudio();
  root.SetInstrumentHost(nullptr);
  if (GetRootController() == &root) SetRootController(nullptr);
  SetEmbeddedEnsembleReader(nullptr);
  mPlayer.reset();
  mBridge.reset();
  gInstanceLives.store(false);
}

bool PluginInstance::LoadEnsemble(const uint8_t* bytes, size_t size) {
  TQuorbel& root = GetRoot();
  TEnsemble* ensemble = root.GetEnsemble();
  if (ensemble == nullptr) return false;
  root.SetCurrentInstrument(nullptr);
  ensemble->Clear();
  root.SetSnapMaster(nullptr);
  gStateBytes = bytes;
  gStateSize = size;
  bool ok = false;
  try {
    ok = root.LoadEmbeddedEnsemble(VM::QB::FileName(), true);
  } catch (const std::exception& e) {
    ShowMessageTextOk(e.what());
  }
  gStateBytes = nullptr;
  gStateSize = 0;
  if (!ok) return false;
  root.SetCurrentInstrument(root.GetSnapMaster());
  RebuildInstrumentMenu();
  // The host's events output is the one MIDI output port.
  root.UpdateMidiOutPorts();
  ensemble->AddOutPort(0);
  root.OnSampleRateChanged(static_cast<float>(mRate));
  root.SetControlRate(TQuorbel::kStartControlRate);
  std::string error;
  if (!mPlayer->Prepare(*ensemble, static_cast<int32_t>(mRate), error, mProgramSelection.get())) {
    ShowMessageTextOk("The ensemble cannot play: " + error);
    return false;
  }
  SeeEnsembleValues();
  return true;
}

void PluginInstance::SeeEnsembleValues() {
  // The ports as the ensemble holds its values (the bundle's defaults for the embedded one): a
  // port the host sets elsewhere, before the first block too, holds from the next block.
  if (mPorts.size() != kParameterPorts) return;
  for (uint32_t p = 0; p < kParameterPorts; ++p) {
    const ParameterPort& port = mPorts[p];
    mSeen[p] = std::clamp(port.from + GetRoot().getParameter(static_cast<int32_t>(p), 0) * (port.to - port.from),
                          port.Minimum(), port.Maximum());
  }
}

void PluginInstance::ControlLoop() {
  std::unique_lock<std::mutex> lock(mControl);
  auto last = std::chrono::steady_clock::now();
  while (!mStop) {
    mWake.wait_for(lock, std::chrono::milliseconds(platform::kTimerPeriodMs));
    if (mStop) break;
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
    if (ms > 0) {
      platform::guiTimers().advance(static_cast<int>(std::min<int64_t>(ms, 1000)));
      last = now;
    }
  }
}

void PluginInstance::ConnectPort(uint32_t port, void* data) {
  if (port < kFirstAudioPort + kAudioPorts) {
    mAudio[port - kFirstAudioPort] = static_cast<float*>(data);
  } else if (port == kEventsInPort) {
    mpEventsIn = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == kEventsOutPort) {
    mpEventsOut = static_cast<LV2_Atom_Sequence*>(data);
  } else if (port >= kFirstParameterPort && port < kPortCount) {
    mParameters[port - kFirstParameterPort] = static_cast<const float*>(data);
  }
}

void PluginInstance::Activate() {
  std::lock_guard<std::mutex> lock(mControl);
  if (mActive) return;
  mActive = true;
  ReleaseHolds();
}

void PluginInstance::ReleaseHolds() {
  // Clearing the ensemble suspends audio and leaves the resume to what loads the next one (as
  // opening a file does); once the host runs blocks, no hold may stay.
  for (int32_t n = mBridge->GetPluginEngine().getHoldCount(); n > 0; --n) GetRoot().ResumeAudio();
}

void PluginInstance::Deactivate() {
  std::lock_guard<std::mutex> lock(mControl);
  if (!mActive) return;
  mActive = false;
  GetRoot().SuspendAudio();
}

void PluginInstance::Run(uint32_t frames) {
  TQuorbel& root = GetRoot();
  // 1. The host's MIDI, at its frames, into the ensemble's queue (a program change recalls
  // inside the block, as the device's MIDI does).
  if (mpEventsIn != nullptr) {
    LV2_ATOM_SEQUENCE_FOREACH(mpEventsIn, ev) {
      if (ev->body.type != mMidiEvent || ev->body.size < 1) continue;
      const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
      // The ensemble takes channel messages.
      const uint32_t length = bytes[0] < 0xF0 ? platform::MidiMessageLength(bytes[0]) : 0;
      if (length == 0 || ev->body.size < length) continue;
      const int64_t at = std::clamp<int64_t>(ev->time.frames, 0, frames > 0 ? frames - 1 : 0);
      mPlayer->Message(static_cast<int32_t>(at), bytes[0], bytes[1], length > 2 ? bytes[2] : 0);
    }
  }
  // 2. Parameter ports whose value differs from what the ensemble holds since it was loaded or
  // restored, or from what the last run saw: the host's values hold from the first block on.
  for (uint32_t p = 0; p < kParameterPorts; ++p) {
    if (mParameters[p] == nullptr) continue;
    const float value = *mParameters[p];
    if (value != mSeen[p]) root.setParameter(static_cast<int32_t>(p), mPorts[p].ToLinear(value), 0, 0);
    mSeen[p] = value;
  }
  // 3. One block into the audio outputs.
  mBridge->GetPluginEngine().process(nullptr, mAudio, 0, static_cast<int32_t>(kAudioPorts), frames);
  // 4. What goes back to the host.
  WriteEvents(frames);
}

void PluginInstance::WriteEvents(uint32_t frames) {
  if (mpEventsOut == nullptr) return;
  const uint32_t capacity = mpEventsOut->atom.size;
  lv2_atom_forge_set_buffer(&mForge, reinterpret_cast<uint8_t*>(mpEventsOut), capacity);
  LV2_Atom_Forge_Frame sequence;
  if (lv2_atom_forge_sequence_head(&mForge, &sequence, 0) == 0) return;
  uint8_t bytes[3];
  while (mBridge->GetPluginEngine().TakeMidiOutput(bytes)) {
    const uint32_t length = platform::MidiMessageLength(bytes[0]);
    if (length == 0) continue;
    if (lv2_atom_forge_frame_time(&mForge, 0) == 0 || lv2_atom_forge_atom(&mForge, length, mMidiEvent) == 0 ||
        lv2_atom_forge_write(&mForge, bytes, length) == 0)
      break;
  }
  if (mHost.TakeStateChanged()) {
    LV2_Atom_Forge_Frame object;
    if (lv2_atom_forge_frame_time(&mForge, frames > 0 ? frames - 1 : 0) != 0 &&
        lv2_atom_forge_object(&mForge, &object, 0, mStateChanged) != 0)
      lv2_atom_forge_pop(&mForge, &object);
  }
  lv2_atom_forge_pop(&mForge, &sequence);
}

LV2_State_Status PluginInstance::Save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  std::lock_guard<std::mutex> lock(mControl);
  TEnsemble* ensemble = GetRoot().GetEnsemble();
  if (ensemble == nullptr || ensemble->GetRootModule() == nullptr) return LV2_STATE_ERR_UNKNOWN;
  MemoryFile stream;
  stream.openOwned(3, 1u << 16, 1u << 16);
  try {
    WriteEnsembleStructure(ensemble, stream);
  } catch (const std::exception& e) {
    ShowMessageTextOk(e.what());
    return LV2_STATE_ERR_UNKNOWN;
  }
  if (stream.HasError()) return LV2_STATE_ERR_UNKNOWN;
  const LV2_URID key = mpMap->map(mpMap->handle, kEnsembleStateUri);
  return store(handle, key, stream.data(), stream.usedSize(), mChunk, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status PluginInstance::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  const LV2_URID key = mpMap->map(mpMap->handle, kEnsembleStateUri);
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* data = retrieve(handle, key, &size, &type, &flags);
  if (data == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != mChunk) return LV2_STATE_ERR_BAD_TYPE;
  if (size > UINT32_MAX) return LV2_STATE_ERR_UNKNOWN;
  std::lock_guard<std::mutex> lock(mControl);
  TQuorbel& root = GetRoot();
  root.SuspendAudio();
  const bool ok = LoadEnsemble(static_cast<const uint8_t*>(data), size);
  // A session whose ensemble does not read plays the embedded one, not an empty structure.
  if (!ok) LoadEnsemble(nullptr, 0);
  // The restored values stand against the ports' values of this moment; what the host sets from
  // now on holds from the next block. (The host never calls restore and run at once.)
  for (uint32_t p = 0; p < kParameterPorts; ++p)
    if (mParameters[p] != nullptr) mSeen[p] = *mParameters[p];
  if (mActive) ReleaseHolds();
  return ok ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

const ProgramDescriptor* PluginInstance::GetProgram(uint32_t index) {
  if (index >= kPrograms) return nullptr;
  std::lock_guard<std::mutex> lock(mControl);
  char name[kMaxProgramName];
  GetRoot().getProgramName(0, static_cast<int32_t>(index), kMaxProgramName, name);
  mProgramNames[index] = name;
  mProgramList[index] = {0, index, mProgramNames[index].c_str()};
  return &mProgramList[index];
}

void PluginInstance::SelectProgram(uint32_t bank, uint32_t program) {
  if (bank == 0 && program < kPrograms) mProgramSelection->Select(static_cast<int32_t>(program));
}

}  // namespace plugin
