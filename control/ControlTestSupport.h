// Test helpers of the control subsystem: the services the program installs at start-up, put
// back to their defaults when the test ends, and module building.
#pragma once

#include "control/ControlInstall.h"
#include "control/CtrlParamStorage.h"
#include "engine/TAudioEngine.h"
#include "qb/FileTypes.h"
#include "structure/CtrlModuleOps.h"
#include "structure/InstrMidiSwitches.h"
#include "structure/ModuleAccessors.h"
#include "structure/ModuleServices.h"
#include "structure/SnapshotOperations.h"
#include "structure/TConnectionManager.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/files/ModuleRecord.h"
#include "structure/files/StructureBuilder.h"

namespace control_test {

// Declare it before the ensembles of a fixture, so they go first.
struct InstalledControl {
  explicit InstalledControl(bool withEngine = false) {
    VM::QB::RegisterBuiltinFileTypes();
    InstallCommandHistory();
    if (withEngine) InstallAudioEngine();
    InstallControlServices();
    RegisterControlRecordHooks();
  }
  ~InstalledControl() {
    SetModuleRecordHook(kSectionCtrlParams, nullptr);
    SetStructureBuildHooks(nullptr);
    SetConnectionParams(nullptr);
    SetCtrlModuleOps(nullptr);
    SetCtrlParamService(nullptr);
    SetCtrlParamWords(nullptr);
    SetSnapshotOperations(nullptr);
    SetInstrMidiSwitches(nullptr);
    SetCommandHistoryFactory(nullptr);
  }
  InstalledControl(const InstalledControl&) = delete;
  InstalledControl& operator=(const InstalledControl&) = delete;
};

// A module of the type made and inserted below parent without undo; null when refused.
inline TSModul* AddChild(TSModul* parent, int32_t type) {
  TSModul* m = parent->CreateChild(type, 1, nullptr);
  if (m != nullptr && parent->InsertChild(m) < 0) {
    delete m;
    return nullptr;
  }
  return m;
}

}  // namespace control_test
