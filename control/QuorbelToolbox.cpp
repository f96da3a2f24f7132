// The root controller's toolbox: making, showing and deleting it, and the switches it offers
// (audio, MIDI learn, hints).
#include "control/MainWindowAreas.h"
#include "control/TQuorbel.h"
#include "control/Toolbox.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"

namespace {

TQuorbelToolboxMaker gToolboxMaker = nullptr;

}  // namespace

void SetToolboxMaker(TQuorbelToolboxMaker maker) { gToolboxMaker = maker; }

void TQuorbel::CreateToolbox() {
  // An existing toolbox is kept, so a repeated call makes no second one.
  if (mpToolbox == nullptr && gToolboxMaker != nullptr) mpToolbox = gToolboxMaker(*this);
}

void TQuorbel::DeleteToolbox() {
  IToolbox* toolbox = mpToolbox;
  if (toolbox == nullptr) return;
  // The member is cleared before close() runs, so any call that reaches the controller meanwhile,
  // such as UpdateToolbox, finds no toolbox instead of one being torn down.
  mpToolbox = nullptr;
  toolbox->close();
  delete toolbox;
}

void TQuorbel::UpdateToolbox() {
  if (mpToolbox != nullptr) mpToolbox->refreshState();
}

void TQuorbel::RebuildToolboxRates() {
  if (mpToolbox != nullptr) mpToolbox->rebuildSampleRates();
}

// Without a toolbox the main window's top bar is shown or hidden in its place.
void TQuorbel::ShowToolbox(bool show) {
  if (mpToolbox != nullptr)
    mpToolbox->show(show);
  else if (mpMainWindowAreas != nullptr)
    mpMainWindowAreas->showTopBar(show);
}

bool TQuorbel::IsToolboxShown() const { return mpToolbox != nullptr && mpToolbox->isShown(); }

void TQuorbel::ToggleToolbox() {
  if (mpToolbox != nullptr) mpToolbox->show(!mpToolbox->isShown());
}

void TQuorbel::ToggleAudio() {
  if (mpEnsemble == nullptr) return;
  if (!IsAudioRunning()) {
    // The engine is brought up to date with the structure before audio resumes; stopping needs no
    // such step.
    if (TAudioEngine* engine = GetAudioEngine(mpEnsemble)) engine->UpdateAfterChange(mpEnsemble->GetRootModule());
    ResumeAudio();
  } else {
    SuspendAudio();
  }
  UpdateToolbox();
}

void TQuorbel::ToggleOptimization() {
  // The state is read before suspending, which would change the answer. The kernels are switched
  // and the engine updated while audio is suspended, and audio that was stopped beforehand stays
  // stopped.
  const bool running = IsAudioRunning();
  if (running) SuspendAudio();
  SetVectorKernelsEnabled(!AreVectorKernelsEnabled());
  if (TAudioEngine* engine = mpEnsemble != nullptr ? GetAudioEngine(mpEnsemble) : nullptr)
    engine->UpdateAfterChange(mpEnsemble->GetRootModule());
  if (running) ResumeAudio();
  UpdateToolbox();
}

void TQuorbel::ToggleMidiLearn() {
  if (mpEnsemble == nullptr) return;
  mpEnsemble->SetMidiLearn(mpEnsemble->GetMidiLearn() != 0 ? 0 : 1);
  UpdateToolbox();
}

void TQuorbel::ToggleHints() {
  mShowHints = mShowHints != 0 ? 0 : 1;
  // In batch mode the switch changes only in memory and the stored setting is left alone.
  if (!IsBatchMode()) WriteSettingInt(TStr("ShowHints"), mShowHints);
  UpdateToolbox();
}
