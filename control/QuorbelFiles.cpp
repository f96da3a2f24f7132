// The root controller's files: opening the ensemble (the program's embedded one, or a named
// file), saving it, and inserting instrument and macro files with undo.
#include <algorithm>
#include <exception>
#include <memory>

#include "base/MessageBox.h"
#include "control/PanelArea.h"
#include "base/Progress.h"
#include "control/TQuorbel.h"
#include "engine/SharedTables.h"
#include "engine/TAudioEngine.h"
#include "io/TInOut.h"
#include "qb/SettingFunctions.h"
#include "structure/EnsembleWarnings.h"
#include "structure/ICtrlData.h"
#include "structure/ICommandHistory.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/files/StructureFiles.h"

namespace {

constexpr const char* kUntitledEnsemble = "Untitled Ensemble";
constexpr const char* kMacroIntoRootText = "Error: It's not possible to open a Macro into the Ensemble-Structure!";

TQuorbelEmbeddedReader gEmbeddedReader = nullptr;

// Restores the file-operation state when an operation leaves early.
class FileOperation {
 public:
  FileOperation(int32_t& state, int32_t value) : mState(state) { mState = value; }
  ~FileOperation() { mState = TQuorbel::kFileIdle; }
  FileOperation(const FileOperation&) = delete;
  FileOperation& operator=(const FileOperation&) = delete;

 private:
  int32_t& mState;
};


}  // namespace

TSModul* FindFirstOfType(TSModul* root, int32_t type) {
  TSModul* found = nullptr;
  if (root != nullptr)
    root->Walk([&](TSModul* m) {
      if (m != root && m->mType == type) found = m;
      return found == nullptr;
    });
  return found;
}

void SetEmbeddedEnsembleReader(TQuorbelEmbeddedReader reader) { gEmbeddedReader = reader; }

namespace {
TQuorbelRecentMenuRoutine gRecentMenu = nullptr;
}  // namespace

void SetRecentMenuRoutine(TQuorbelRecentMenuRoutine routine) { gRecentMenu = routine; }

void TQuorbel::AddRecentFile(const std::string& path) {
  if (path.empty()) return;
  mRecentFiles.erase(std::remove(mRecentFiles.begin(), mRecentFiles.end(), path), mRecentFiles.end());
  mRecentFiles.insert(mRecentFiles.begin(), path);
  if (mRecentFiles.size() > kMaxRecentFiles) mRecentFiles.resize(kMaxRecentFiles);
  if (gRecentMenu != nullptr) gRecentMenu(*this);
}

void RefreshPanelArea(TQuorbel& quorbel) {
  TEnsemble* ensemble = quorbel.GetEnsemble();
  if (ensemble == nullptr || quorbel.GetMainWindowAreas() == nullptr || quorbel.IsBatchMode()) return;
  TSModul* root = ensemble->GetRootModule();
  if (root == nullptr || root->mpCtrlData == nullptr) return;
  // The main window's area deletes the window that showed the previous structure.
  root->mpCtrlData->HidePanelWindow();
  root->OpenPanel(0);
}

void TQuorbel::ClearStructure() {
  ClearMidiFileLoaded();
  SetCurrentInstrument(nullptr);
  // The tool windows let go of the modules that are about to go.
  ReleaseToolWindowTargets();
  mpEnsemble->Clear();
  mpSnapMaster = nullptr;
}

void TQuorbel::NameUntitled() {
  VM::QB::FileName untitled(mEnsembleFile);
  untitled.setBaseName(kUntitledEnsemble);
  mEnsembleFile = untitled.path().empty() ? VM::QB::FileName(kUntitledEnsemble) : untitled;
}

void TQuorbel::OpenEnsemble(const VM::QB::FileName& file) {
  if (mpEnsemble == nullptr) return;
  // The file is read whole before the current ensemble goes: one that cannot be read leaves the
  // ensemble as it was, edits and all, and playing again once the reader has shown its message.
  SuspendAudio();
  bool cleared = false;
  const auto clear = [&] {
    ClearStructure();
    cleared = true;
  };
  bool ok = false;
  try {
    ok = LoadEmbeddedEnsemble(file, false, clear);
  } catch (const std::exception& e) {
    // The reader's error is shown here, once.
    ShowMessageTextOk(e.what());
  }
  if (!ok && !cleared && !file.path().empty()) {
    ResumeAudio();
    UpdateToolbox();
    return;
  }
  if (!cleared) ClearStructure();  // the start-up without its ensemble: an empty one
  mEnsembleFile = file;
  if (!ok) NameUntitled();

  TSModul* root = mpEnsemble->GetRootModule();
  ResetAfterLoad();
  SetTitle();
  RefreshPanelArea(*this);
  SetCurrentInstrument(GetSnapMaster());
  BuildEngineAfterLoad();
  // Both holds go: the one taken for the reading and the emptying's.
  ResumeAudio();
  ResumeAudio();

  LoadMidiFileBeside(file);
  ResizeMainArea();
  RefreshProperties(root);
  RefreshBrowserStructure();
  if (ok && !IsBatchMode()) WriteSettingString(TStr("LastEnsPath"), TStr::FromStd(file.path()));
  UpdateToolbox();
}

void TQuorbel::NewEnsemble() {
  if (mpEnsemble == nullptr) return;
  // The tree goes as an open's does (its instrument to the release list), leaving an empty top
  // level.
  ClearStructure();
  mpEnsemble->SetSampleRate(44100, false);
  SetDeviceSampleRate(44100);
  if (TAudioEngine* engine = GetAudioEngine(mpEnsemble)) {
    engine->UpdateSampleRate();
    engine->SetControlRate(400);
    // The master tuning of the ensemble that was open goes: 0 semitones, and the factor of the
    // pitch table's centre.
    float factor = 1.0f;
    MasterTuneFactor(0.0f, &factor);
    engine->SetMasterTuneValue(0.0f);
    engine->SetMasterFactor(factor);
  }
  TSModul* root = mpEnsemble->GetRootModule();
  RefreshPanelArea(*this);
  if (root != nullptr) root->UpdateViews(2);
  NameUntitled();
  SetTitle();
  RecallWindowLayout(0, 1);
  // The two terminals of the audio device, made without undo.
  if (root != nullptr) {
    for (int32_t type : {kTypeAudioIn, kTypeAudioOut}) {
      TSModul* made = root->CreateChild(type, 1, nullptr);
      if (made == nullptr) continue;
      try {
        ModulCreateCommand create(made);
        create.doCmd();
        ShowInVisibleViewsCommand(made, 0, 1).doCmd();
      } catch (const std::exception& e) {
        ShowMessageTextOk(e.what());
      }
    }
  }
  mpEnsemble->SetModified(false);
  BuildEngineAfterLoad();
  ResumeAudio();
  ResizeMainArea();
  RefreshProperties(root);
  RefreshBrowserStructure();
  UpdateToolbox();
}

void TQuorbel::BuildEngineAfterLoad() {
  TSModul* root = mpEnsemble != nullptr ? mpEnsemble->GetRootModule() : nullptr;
  TAudioEngine* engine = root != nullptr ? GetAudioEngine(mpEnsemble) : nullptr;
  if (engine == nullptr) return;
  engine->SetAudioInModule(FindFirstOfType(root, kTypeAudioIn));
  engine->SetAudioOutModule(FindFirstOfType(root, kTypeAudioOut));
  engine->UpdateAfterChange(root);
}

void TQuorbel::ResetAfterLoad() {
  if (mpEnsemble == nullptr) return;
  if (TSModul* root = mpEnsemble->GetRootModule()) root->DeselectAll();
  // The modules take the protection the ensemble was loaded with.
  mpEnsemble->SetProtected(mpEnsemble->IsProtected());
  mpEnsemble->SetMidiLearn(0);
  UpdateToolbox();
  RefreshSnapshotsAfterLoad(nullptr);
  mpEnsemble->SetModified(false);
}

bool TQuorbel::LoadEmbeddedEnsemble(const VM::QB::FileName& file, bool keepDeviceRate,
                                    const std::function<void()>& beforeReplace) {
  if (mpEnsemble == nullptr) return false;
  FileOperation state(mFileOperation, kFileLoading);
  mProgress.SetProgress(12.0f);
  mProgress.SetProgress(16.0f);
  // A named file is read itself, so that a later save writes back what the user opened; only
  // the start without a file (and "New") plays the program's own ensemble.
  const bool named = !file.path().empty();
  bool ok = false;
  mProgress.SetProgress(17.0f);
  if (named) {
    ok = LoadEnsembleFile(mpEnsemble, file, beforeReplace);
  } else {
    const bool found = gEmbeddedReader != nullptr && gEmbeddedReader([&](TInOut& stream) {
      ok = LoadEnsembleStream(mpEnsemble, stream, "the embedded ensemble", beforeReplace);
      return ok;
    });
    if (!found) ShowMessageTextOk("The program carries no ensemble.");
  }
  if (!ok) return false;
  WrapInMasterInstrument(mpEnsemble);
  mProgress.SetProgress(91.0f);
  if (!keepDeviceRate) SetDeviceSampleRate(mpEnsemble->GetSampleRate());
  AddRecentFile(file.path());
  mProgress.SetProgress(95.0f);
  if (!keepDeviceRate) {
    if (TAudioEngine* engine = GetAudioEngine(mpEnsemble)) engine->UpdateSampleRate();
    if (TSModul* root = mpEnsemble->GetRootModule()) root->ResetBuffersAll();
  }
  mProgress.SetProgress(100.0f);
  mProgress.EndProgress();
  return true;
}

bool TQuorbel::SaveEnsemble(const VM::QB::FileName& file) {
  if (mpEnsemble == nullptr || mpEnsemble->GetRootModule() == nullptr) return false;
  if (!WarnAboutMissingAudioData(*mpEnsemble, nullptr)) return false;
  FileOperation state(mFileOperation, kFileSaving);
  IProgress* display =
      CreateProgress(TStr::FromStd("Saving Ensemble " + file.name() + file.extension() + "..."), TStr(), 0, 100, 0);
  mProgress.SetParent(display, 0, 100);
  mProgress.SetProgress(10.0f);
  mProgress.SetProgress(20.0f);
  mProgress.SetProgress(30.0f);
  mProgress.SetProgress(31.0f);
  // The file layer writes a temporary file and renames it: a failed save keeps the old file.
  const bool ok = SaveToFile(mpEnsemble->GetRootModule(), file);
  if (ok) {
    mProgress.SetProgress(90.0f);
    mProgress.SetProgress(100.0f);
    mpEnsemble->MarkSaved();
  }
  mProgress.SetParent(nullptr, 0, 100);
  if (display != nullptr) display->Destroy();
  return ok;
}

TSModul* TQuorbel::OpenStructureFile(TSModul* parent, const VM::QB::FileName& file) {
  if (mpEnsemble == nullptr || parent == nullptr) return nullptr;
  SuspendAudio();
  const StructureFileKind kind = StructureFileKindOf(file);
  if (kind == kFileMacro && parent == mpEnsemble->GetRootModule()) {
    ShowMessageTextOk(kMacroIntoRootText);
    ResumeAudio();
    return nullptr;
  }
  TSModul* module = nullptr;
  {
    FileOperation state(mFileOperation, kind == kFileMacro ? kFileOpeningMacro : kFileOpeningInstrument);
    CommandHistory* history = GetCommandHistory(mpEnsemble);
    if (history != nullptr) history->beginGroup(TStr(kind == kFileMacro ? kOpenMacroGroupName : kOpenInstrumentGroupName));
    // The reader records the insertion in its own group nested here, shows its error once and
    // rolls its group back.
    module = LoadChildFromFile(parent, file, 1);
    if (module != nullptr) {
      if (TSModul* root = mpEnsemble->GetRootModule()) root->DeselectAll();
      module->Select();
      if (module->mType != kTypeVoiceSpreader && history != nullptr)
        history->execute(new ModulAudioEnQueueCommand(module));
    }
    if (history != nullptr) history->endGroup();
  }
  if (TAudioEngine* engine = GetAudioEngine(mpEnsemble)) engine->UpdateAfterChange(mpEnsemble->GetRootModule());
  if (module != nullptr && mpEnsemble->GetRootModule() != nullptr) mpEnsemble->GetRootModule()->RebuildPorts();
  RefreshBrowserStructure();
  RefreshSnapshots();
  ResumeAudio();
  return module;
}
