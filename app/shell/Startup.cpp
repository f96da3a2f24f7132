// Program start-up: the general library and the settings store first, then the services, kernels
// and handlers, installed once.
#include "app/shell/Startup.h"

#include "app/dialogs/TableProcessingDialog.h"

#include <string>

#include "akai/AkaiDisc.h"
#include "app/dialogs/DeckBoxes.h"
#include "app/program/Devices.h"
#include "app/dialogs/FileChooserDialog.h"
#include "app/shell/FileTypeTable.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/ProgramFileDialogs.h"
#include "app/shell/SampleImportManager.h"
#include "audiofiles/AudioEngineDecks.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/DeckControllers.h"
#include "audiofiles/HDStreamingImpl.h"
#include "audiofiles/MFPlayer.h"
#include "audiofiles/ModuleBuffers.h"
#include "audiofiles/RealArray.h"
#include "base/MessageBox.h"
#include "control/ControlInstall.h"
#include "control/CtrlParamStorage.h"
#include "control/MidiSourceHandlers.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/scalar/MultiInputKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "osc/OscInstall.h"
#include "panel/PanelData.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "qb/Init.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/files/ModViewDataRecord.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/commands/CommandHistory.h"
#include "structure/files/Backups.h"
#include "structure/ui-records/SharedPicture.h"
#include "structure/commands/StructureCommandHooks.h"
#include "xj/Init.h"

namespace app {
namespace {

// The four-character application code the settings store is created with (not used by it).
constexpr char kApplicationCode[] = "ORVD";

// A damaged settings file is read as empty; the user learns that the defaults are in use.
void WarnAboutDamagedSettings() {
  auto* store = dynamic_cast<VM::QB::RegistrySettings*>(VM::QB::gSettings);
  if (store == nullptr) return;
  for (const std::string& path : store->damagedFiles()) {
    ShowMessageTextOk("The settings file " + path +
                      " is damaged: the program starts with the default settings. The damaged "
                      "file is kept as " + path + ".damaged.");
  }
}

}  // namespace

bool StartProgram() {
  if (!StartProgramWithoutDevices()) return false;
  InstallProgramServices();
  InstallTableProcessingDialog();
  // With windows, message boxes and the file and folder choosers are the program's dialogs.
  InstallWindowDialogs();
  return true;
}

bool StartProgramWithoutDevices() {
  if (!VM::QB::IsInitialized()) {
    VM::QB::ReserveEmergencyMemory(VM::QB::kEmergencyMemoryKilobytes);
    VM::QB::SetApplicationName(kApplicationName);
    if (!VM::QB::Init(VM::QB::kLibraryVersion, VM::QB::kLibraryBuild)) return false;
    // The mounted volumes the browser's disks page lists.
    VM::QB::InitVolumes();
  }
  // The settings store exists before anything below reads a setting.
  if (VM::QB::gSettings == nullptr) {
    VM::QB::CreateSettings(kApplicationName, kApplicationCode);
    WarnAboutDamagedSettings();
    ReadBackupSettings();
  }
  // The device bridge library before any bridge object exists.
  if (!IsXJInitialized() && Init_XJ(kXJVersion, kXJBuild) != 1) return false;
  InstallSharedServices();
  return true;
}

void InstallProgramServices() {
  InstallSharedServices();
  InstallDeviceList();
  GetProgramBridge();
}

void InstallSharedServices() {
  // The program's file types, again after a shutdown released them.
  VM::QB::RegisterBuiltinFileTypes();
  RegisterFileTypes();
  static const bool done = [] {
    InstallAudioEngine();
    ApplyOptimizationSetting();
    InstallCommandHistory();
    InstallStructureCommandHooks();
    InstallModuleMemoryService();
    scalar::RegisterScalarKernels();
    kernels::vector::InstallVectorKernels();
    events::RegisterEventHandlers();
    sample::InstallSampleKernels();
    InstallControlServices();
    InstallProgramFileDialogs();
    RegisterControlRecordHooks();
    // Panel data of control modules, made with each module and kept in its record.
    InstallPanelData();
    // Every module's box in its parent's structure view, kept in its record.
    InstallModViewDataRecords();
    midisrc::RegisterMidiSourceHandlers();
    InstallAudioFileFactory();
    InstallSampleMapService();
    InstallHDStreaming();
    InstallModuleBuffers();
    InstallEngineDecks();
    InstallMidiFilePlayer();
    InstallRecordDeck();
    // The Recorder's and the Player's file dialogs.
    SetDeckFileChooser(ChooseDeckFile);
    // Disk-stream jobs close files only after the running engine block has ended.
    SetStreamBlockEndWait([](int32_t timeoutMs) {
      const TQuorbel* root = FindRunningRoot();
      const TAudioEngine* engine = root != nullptr ? root->GetBlockEngine() : nullptr;
      return engine == nullptr || engine->WaitForBlockEnd(timeoutMs);
    });
    InstallTableServices();
    OSC::InstallOscServices();
    akai::InstallDiscServices();
    // The sample modules' "AKAI Import" runs the import dialog.
    InstallSampleImport();
    return true;
  }();
  (void)done;
}

bool StartOscFromSettings(TEnsemble& ensemble) {
  if (ReadSettingInt(TStr("OscWasRunning"), 0) == 0 || ensemble.GetConnections() == nullptr) return true;
  return ensemble.GetConnections()->StartOsc();
}

void StopProgram() {
  // What the shutdown stores reaches the settings file in one write, when the store is released.
  if (VM::QB::gSettings != nullptr) {
    VM::QB::gSettings->holdWrites();
    WriteBackupSettings();
  }
  // The root controller and its ensemble go before the settings store they write to.
  DeleteProgramBridge();
  // The shared panel pictures outlive the ensembles that used them.
  ExitSharedPictures();
  VM::QB::ReleaseSettings();
  if (IsXJInitialized()) Exit_XJ();
  if (VM::QB::IsInitialized()) {
    VM::QB::ExitVolumes();
    VM::QB::Exit();
  }
}

}  // namespace app
