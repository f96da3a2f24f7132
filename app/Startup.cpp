// Program start-up: installs services and registers kernels and handlers once.
#include "app/Startup.h"

#include "control/ControlInstall.h"
#include "control/CtrlParamStorage.h"
#include "control/MidiSourceHandlers.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/scalar/MultiInputKernels.h"
#include "qb/FileTypes.h"
#include "structure/commands/CommandHistory.h"

namespace app {

// Does its work in the initialiser of a function-local static, so the first call runs the steps,
// later calls skip them, and a concurrent caller waits for them to finish. The engine is installed
// before the optimization setting is applied.
void StartProgram() {
  static const bool done = [] {
    VM::QB::RegisterBuiltinFileTypes();
    InstallAudioEngine();
    ApplyOptimizationSetting();
    InstallCommandHistory();
    InstallModuleMemoryService();
    scalar::RegisterScalarKernels();
    events::RegisterEventHandlers();
    InstallControlServices();
    RegisterControlRecordHooks();
    midisrc::RegisterMidiSourceHandlers();
    return true;
  }();
  (void)done;
}

}  // namespace app
