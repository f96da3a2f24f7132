// The root controller's program-wide commands: the id table with its enabled and checked
// answers, and the execute and menu-update events.
#include <array>

#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// An id's distance from kRecentFirst is the index HandleCommand gives OpenRecentEnsemble, so 1021
// opens entry 0 and 1030 entry 9.
constexpr int32_t kRecentFirst = 1021, kRecentLast = 1030;
constexpr int32_t kRateFirst = 1159, kRateLast = 1169;
constexpr int32_t kControlRateFirst = 1170, kControlRateLast = 1178;
// One rate for each id from kControlRateFirst to kControlRateLast: 1170 gives 25, 1174 gives 400,
// 1178 gives 3200. HandleCommand subscripts this table without a bounds check, so the id range and
// the number of entries must change together.
constexpr std::array<int32_t, 9> kControlRates = {25, 50, 100, 200, 400, 800, 1600, 2400, 3200};
constexpr int32_t kLayoutStoreFirst = 1313, kLayoutRecallLast = 1328;

// Ids that are always enabled and never checked: batch processing, the tool windows and the
// window layouts. RunShellCommand carries out the ones it names (without the shell windows, in
// the headless program and the plug-in, the window ones do nothing); the others do nothing.
constexpr int32_t kWindowCommands[] = {1006, 1007, 30201, 30202, 30205, 1300, 1305, 30204, 1252,
                                       1255, 1256, 1257, 1260, 1261, 1262, 1308};
// Null until SetMenuUpdateRoutine installs one; HandleCommandEvent then still answers the update
// event but reports to nobody.
TQuorbelMenuUpdate gMenuUpdate = nullptr;

// The layout ids are tested as a range because they are not listed in kWindowCommands.
bool IsWindowCommand(int32_t id) {
  for (int32_t w : kWindowCommands)
    if (w == id) return true;
  return id >= kLayoutStoreFirst && id <= kLayoutRecallLast;
}

// Ids of the panel views' snapshot commands and of the properties window's menu item.
constexpr int32_t kShowProperties = 1230, kStoreNewSnapshot = 3000, kToggleSnapshotCompare = 3004;
// Splits the layout ids in two halves of eight: 1313 to 1320 store a layout, 1321 to 1328 recall
// one.
constexpr int32_t kLayoutRecallFirst = 1321;
constexpr int32_t kResetWindowPositions = 1308;

// ---- module insertion: ids 5000 + type of the types the catalogue knows
bool IsInsertCommand(int32_t id) {
  // The range test comes first, so the catalogue is asked only about ids that can stand for a
  // type. An id in the range whose type has no descriptor is no command.
  return id >= TQuorbel::kInsertModuleFirst && id <= TQuorbel::kInsertModuleLast &&
         GetModuleTypeDescriptor(id - TQuorbel::kInsertModuleFirst) != nullptr;
}
// --

// The Player's and the Recorder's boxes.
constexpr int32_t kPlayerBoxCommand = 1258, kRecorderBoxCommand = 1259;
bool IsDeckBoxCommand(int32_t id) { return id == kPlayerBoxCommand || id == kRecorderBoxCommand; }

// The gate of HandleCommand: an id refused here is answered with 0 whatever branches exist below.
// A new command therefore needs an entry here as well as its branch. With the entry alone it would
// count as handled but answer 0 to each query, so its menu item would be disabled.
bool IsTableCommand(int32_t id) {
  if (IsWindowCommand(id) || IsInsertCommand(id) || IsDeckBoxCommand(id)) return true;
  // The span from 1152 to kRateLast covers four neighbouring groups at once: the two sync ids, the
  // two transport ids, the three MIDI file ids and the sample rates.
  if ((id >= kRecentFirst && id <= kRecentLast) || (id >= 1050 && id <= 1052) || (id >= 1152 && id <= kRateLast) ||
      (id >= kControlRateFirst && id <= kControlRateLast))
    return true;
  switch (id) {
    case 1200: case 1201: case 1203: case 1207: case 1228: case 1234: case 1253: case 1303: case 1329: case 1353:
    case kShowProperties: case kStoreNewSnapshot: case kToggleSnapshotCompare:
      return true;
    case 1264: case 30003:  // the work-folders dialog and the About box
      return true;
    case 1263:  // the OSC settings window
      return true;
    default:
      return false;
  }
}

}  // namespace

// The routine replaces the one set before; null switches the reports off.
void SetMenuUpdateRoutine(TQuorbelMenuUpdate routine) { gMenuUpdate = routine; }

// Flips the external sync flag when own is true, sync mode B otherwise. Without an engine it
// returns before the toolbox and the properties are refreshed, as nothing has changed.
void TQuorbel::ToggleClock(bool own) {
  TAudioEngine* engine = GetAudioEngine(mpEnsemble);
  if (engine == nullptr) return;
  if (own)
    engine->SetExternalSync(!engine->GetExternalSync());
  else
    engine->SetSyncModeB(!engine->GetSyncModeB());
  UpdateToolbox();
  RefreshProperties(nullptr);
}

void TQuorbel::RunShellCommand(int32_t id) {
  if (id >= kLayoutStoreFirst && id < kLayoutRecallFirst) {
    // Layout numbers start at 1: id 1313 stores layout 1 and id 1320 layout 8.
    StoreWindowLayout(id - (kLayoutStoreFirst - 1));
  } else if (id >= kLayoutRecallFirst && id <= kLayoutRecallLast) {
    // The same numbers as for storing, so 1321 recalls what 1313 stored and 1328 what 1320 stored.
    RecallWindowLayout(id - (kLayoutRecallFirst - 1), 1);
  } else {
    switch (id) {
      case 1006: OpenBatchDialog(); break;
      case 1252: FitMainAreaToView(); break;
      case 1260: ShowBrowser(true); break;
      case 1261: ShowSnapshotWindow(true); break;
      case 1262: ToggleMapEditor(); break;
      case kShowProperties: ToggleProperties(); break;
      case kResetWindowPositions: ResetWindowPositions(); break;
      case kStoreNewSnapshot: StoreNewSnapshot(); break;
      case kToggleSnapshotCompare: ToggleSnapshotCompare(); break;
      default: break;
    }
  }
}

// Mode 0 executes, 1 asks whether the command is enabled, 2 whether it is checked. The return
// value says only whether the id belongs to the table; the answer goes to result. Any other mode
// on a known id returns 1 with the answer 0. Executing does not in general test the enabled state
// first: HandleCommandEvent does that, and a direct caller has to ask for itself.
int32_t TQuorbel::HandleCommand(int32_t id, int32_t mode, int32_t* result) {
  int32_t unused = 0;
  // With a null result the branches write to a local, so none of them has to test the pointer. The
  // zero is written before the id is looked up, so an unknown id also leaves 0.
  int32_t& r = result != nullptr ? *result : unused;
  r = 0;
  if (!IsTableCommand(id)) return 0;
  if (mode != 0 && mode != 1 && mode != 2) return 1;
  TAudioEngine* engine = GetAudioEngine(mpEnsemble);
  const bool execute = mode == 0;
  const bool enabledQuery = mode == 1;
  // Every command of the table that is always enabled and has no checked state answers this.
  auto plain = [&] { r = enabledQuery ? 1 : 0; };

  if (IsWindowCommand(id) || id == kShowProperties || id == kStoreNewSnapshot || id == kToggleSnapshotCompare) {
    plain();
    if (execute) RunShellCommand(id);
  } else if (IsInsertCommand(id)) {
    // Into the properties target when it holds a structure, else into the top level.
    plain();
    if (execute && mpEnsemble != nullptr) {
      TSModul* parent = mpPropertiesTarget;
      // The null test must come first, as the type is read through the pointer. A target that is
      // neither a macro nor an instrument cannot be the parent here, so the top level takes the
      // new module.
      if (parent == nullptr || (parent->mType != kTypeMacro && parent->mType != kTypeInstrument))
        parent = mpEnsemble->GetRootModule();
      InsertModule(id, parent);
    }
  } else if (IsDeckBoxCommand(id)) {
    plain();
    if (execute && id == kPlayerBoxCommand) TogglePlayerBox();
    if (execute && id == kRecorderBoxCommand) ToggleRecorderBox();
  } else if (id >= kRecentFirst && id <= kRecentLast) {
    if (execute) OpenRecentEnsemble(id - kRecentFirst);
    else plain();
  } else if (id >= 1050 && id <= 1052) {
    // Only 1051 asks about redo; 1050 and 1052 both follow CanUndo. Without an ensemble all three
    // are disabled.
    const bool can = mpEnsemble != nullptr && (id == 1051 ? mpEnsemble->CanRedo() : mpEnsemble->CanUndo());
    if (execute) {
      if (id == 1050) Undo();
      if (id == 1051) Redo();
    } else if (enabledQuery) {
      r = can ? 1 : 0;
    }
  } else if (id >= kRateFirst && id <= kRateLast) {
    const int32_t index = id - kRateFirst;
    if (execute) {
      SelectSampleRate(index);
    } else if (enabledQuery) {
      r = 1;
    } else {
      // The size is compared before the subscript, because the list of rates can be shorter than
      // the eleven ids. An item beyond its end is simply unchecked.
      r = mpEnsemble != nullptr && static_cast<int32_t>(mSampleRates.size()) > index &&
                  mpEnsemble->GetSampleRate() == mSampleRates[static_cast<size_t>(index)]
              ? 1
              : 0;
    }
  } else if (id >= kControlRateFirst && id <= kControlRateLast) {
    const int32_t rate = kControlRates[static_cast<size_t>(id - kControlRateFirst)];
    if (execute)
      SetControlRate(rate);
    else if (enabledQuery)
      r = 1;
    else
      r = engine != nullptr && engine->GetControlRate() == rate ? 1 : 0;
  } else if (id == 1152 || id == 1153) {
    if (execute) {
      ToggleClock(id == 1152);
    } else if (enabledQuery) {
      r = 1;
    } else if (engine != nullptr) {
      // Each item is ticked only when its own flag is set and the other is not, so with both flags
      // set neither item has a tick.
      const bool own = engine->GetExternalSync(), send = engine->GetSyncModeB();
      r = (id == 1152 ? own && !send : send && !own) ? 1 : 0;
    }
  } else if (id == 1154 || id == 1155) {
    if (execute && engine != nullptr) {
      if (id == 1154) {
        // Play on a running engine begins again from position 0; on a stopped one it starts
        // without touching the position.
        if (engine->IsRunning()) {
          engine->Stop();
          engine->SetSongPosition(0.0);
        }
        engine->Start(0);
      } else {
        // The state has to be read before Stop is called, since it decides what the press means:
        // the first stops a running engine without setting the position, and a press while already
        // stopped goes back to 0.
        const bool running = engine->IsRunning();
        engine->Stop();
        if (!running) engine->SetSongPosition(0.0);
      }
      UpdateToolbox();
    } else if (enabledQuery) {
      r = 1;
    } else if (mode == 2 && engine != nullptr) {
      r = (id == 1154 ? engine->IsRunning() : engine->IsStopped()) ? 1 : 0;
    }
  } else if (id >= 1156 && id <= 1158) {
    // Enabled only while a MIDI file is loaded.
    const bool loaded = IsMidiFileLoaded() != 0;
    if (execute) {
      // The loaded test is repeated here because a direct call with mode 0 has not passed the
      // enabled query.
      if (loaded && id == 1156) ToggleMidiFilePlay();
      if (loaded && id == 1157) ToggleMidiFileLoop();
      if (loaded && id == 1158) ToggleMidiFileIgnoreTempo();
    } else if (enabledQuery) {
      r = loaded ? 1 : 0;
    } else {
      r = (id == 1156 ? IsMidiFilePlaying() : id == 1157 ? IsMidiFileLoop() : IsMidiFileIgnoreTempo()) != 0 ? 1 : 0;
    }
  } else if (id == 1200) {
    if (execute) ToggleAudio();
    else plain();
  } else if (id == 1201 || id == 1207) {
    if (execute && engine != nullptr) {
      if (id == 1201) {
        // Load measurement and mProfiling exclude each other: switching either on switches the
        // other off. Switching one off leaves the other as it is.
        const bool on = !engine->GetLoadMeasurement();
        engine->SetLoadMeasurement(on);
        if (on) mProfiling = 0;
      } else if (mProfiling == 0) {
        mProfiling = 1;
        engine->SetLoadMeasurement(false);
      } else {
        mProfiling = 0;
      }
    } else if (enabledQuery) {
      // These two are enabled by the ensemble, not the engine, so executing has its own engine
      // test above.
      r = mpEnsemble != nullptr ? 1 : 0;
    } else if (mode == 2) {
      r = id == 1201 ? (engine != nullptr && engine->GetLoadMeasurement() ? 1 : 0)
                     : (mpEnsemble != nullptr && mProfiling != 0 ? 1 : 0);
    }
  } else if (id == 1203) {
    if (execute) ShowAudioSetup();
    else plain();
  } else if (id == 1264 || id == 30003) {
    if (!execute) plain();
    else if (id == 1264) ShowFolderSettings();
    else ShowAbout();
  } else if (id == 1263) {
    if (execute) ShowOscSettings();
    else plain();
  } else if (id == 1228) {
    if (execute) {
      ToggleMidiLearn();
    } else if (enabledQuery) {
      r = 1;
    } else {
      r = mpEnsemble != nullptr && mpEnsemble->GetMidiLearn() != 0 ? 1 : 0;
    }
  } else if (id == 1234) {
    if (execute) {
      if (mpEnsemble != nullptr) {
        // Protection changes what the toolbox and the properties show, so both are refreshed after
        // the flip.
        mpEnsemble->SetProtected(!mpEnsemble->IsProtected());
        UpdateToolbox();
        RefreshProperties(nullptr);
      }
    } else if (enabledQuery) {
      r = 1;
    } else {
      r = mpEnsemble != nullptr && mpEnsemble->IsProtected() ? 1 : 0;
    }
  } else if (id == 1253) {
    if (execute) {
      ToggleHints();
    } else {
      plain();
    }
  } else if (id == 1303) {
    // Its text says whether the toolbox is shown; it carries no tick.
    if (execute) ToggleToolbox();
    else plain();
  } else if (id == 1329) {
    // Its text says which kernels a choice gives; it carries no tick.
    if (execute) ToggleOptimization();
    else plain();
  } else if (id == 1353) {
    if (enabledQuery) r = 1;
    else if (mode == 2) r = GetEnsembleFlag() != 0 ? 1 : 0;
  }
  // Executing answers 0 whichever branch ran, so the result never tells whether the command did
  // anything.
  if (execute) r = 0;
  return 1;
}

// ---- the deck boxes' item texts
bool TQuorbel::GetDeckBoxItemText(int32_t id, std::string& text) const {
  // The text names what a choice would do, so a shown box offers to hide. For other ids text is
  // left untouched and the answer is false.
  if (id == kPlayerBoxCommand) text = IsPlayerBoxShown() ? "Hide Playerbox" : "Show Playerbox";
  else if (id == kRecorderBoxCommand) text = IsRecorderBoxShown() ? "Hide Recorderbox" : "Show Recorderbox";
  else return false;
  return true;
}

// Asks the enabled state first, which also finds out whether the id is known. True means the id
// belongs to the table, not that something ran: executing 1050 with nothing to undo returns true
// and does nothing.
bool TQuorbel::HandleCommandEvent(int32_t event, int32_t id) {
  int32_t enabled = 0;
  if (HandleCommand(id, 1, &enabled) == 0) return false;
  if (event == kEventExecute) {
    int32_t result = 0;
    if (enabled != 0) HandleCommand(id, 0, &result);
  } else if (event == kEventMenuUpdate) {
    int32_t checked = 0;
    HandleCommand(id, 2, &checked);
    // The tick is reported for disabled items too, so the routine gets the full state of each
    // item.
    if (gMenuUpdate != nullptr) gMenuUpdate(id, enabled != 0, checked != 0);
  }
  return true;
}
