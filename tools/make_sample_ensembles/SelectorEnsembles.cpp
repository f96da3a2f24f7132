// The selecting controls' ensemble, built module by module through the structure API.
#include "tools/make_sample_ensembles/SelectorEnsembles.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "control/TCtrlParam.h"
#include "panel/CtrlViewData.h"
#include "panel/SwitchView.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/commands/PortBlocks.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"

namespace app {
namespace {

// Builds one instrument under the ensemble's root, adding, naming, wiring and placing its modules
// in turn. Three sines, each tuned by a hidden fader, run through the Switch to the output
// terminal and on to Audio Out, while the List, the Snapshot selector and the Receive stand beside
// that path without wires. The Sends get their names before the Receive lists them, and the
// snapshots are stored last, once the modules exist. A failed wire, missing view data or an
// unstored snapshot throws std::runtime_error and leaves the ensemble partly built.
enum Type : int {
  kSend = 11,
  kReceive = 12,
  kButton = 22,
  kList = 23,
  kSwitch = 24,
  kSine = 183,
  kSnapshot = 461,
};

void Connect(TSModul* from, int out, TSModul* to, int in) {
  if (!Wire(from, out, to, in)) throw std::runtime_error("cannot wire");
}

// Places the module's view on both panels, in the style.
void Place(TSModul* m, int x, int y, int width, int height, uint32_t style) {
  for (int32_t panel : {1, 2}) {
    CtrlViewData* d = ViewDataOf(m, panel);
    if (d == nullptr) throw std::runtime_error("a selector without panel data");
    // Only the style bits are replaced; the view's other flags stay as they were.
    d->SetFlags((d->GetFlags() & ~kViewStyleMask) | style);
    // A width of 0 leaves the stored size alone and falls back to a 24 x 18 rectangle: the Button
    // at (8, 24) gets (8, 24) to (32, 42).
    if (width > 0) d->SetSize(width, height);
    d->SetRect(TRect(x, y, x + (width > 0 ? width : 24), y + (height > 0 ? height : 18)), false);
  }
}

// The faders that set the sines stay off the panel.
void Hide(TSModul* m) {
  for (int32_t panel : {1, 2})
    if (CtrlViewData* d = ViewDataOf(m, panel)) d->SetVisible(false);
}

// Counts semitones from 440 Hz at pitch 69: 880 Hz gives 69 + 12 = 81, and 660 Hz about 76.02.
float PitchOf(float hz) { return 69.0f + 12.0f * std::log2(hz / 440.0f); }

}  // namespace

TSModul* BuildSelectorsEnsemble(TEnsemble& ensemble) {
  using P = SelectorPlaces;
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = "Selectors";
  ins->mpInstr->SetVoiceCounts(1, 1, 1);
  InsertPortRange(ins, 0, 0, 0, 1);
  ins->mppOutPort[0]->mState = kMonoAudio;

  TSModul* button = AddModule(ins, kButton, false);
  button->mName = "Push";
  Place(button, P::kButtonX, P::kButtonY, 0, 0, 0);

  TSModul* pick = AddModule(ins, kSwitch, true, 3);
  pick->mName = "Pitch";
  TSModul* level = AddLevel(ins, "Level", 1.0f, kSelectorLevel);
  Hide(level);
  for (int k = 0; k < 3; ++k) {
    const std::string name = std::to_string(static_cast<int>(kSelectorSineHz[k]));
    TSModul* sine = AddModule(ins, kSine, true);
    sine->mName = ("Sine " + name).c_str();
    // A fader at the top of its range gives the pitch exactly.
    const float pitch = PitchOf(kSelectorSineHz[k]);
    TSModul* p = AddLevel(ins, ("P " + name).c_str(), pitch, pitch);
    Hide(p);
    Connect(p, 0, sine, 0);
    Connect(level, 0, sine, 1);
    // Steps run against the inputs: input k is step 3 - k, so input 0 (440 Hz) is step 3 and input
    // 2 (880 Hz) is step 1.
    Connect(sine, 0, pick, k);
    pick->mppInPort[k]->SetName(TStr(name.c_str()));
  }
  if (TCtrlParam* c = pick->mpCtrlParam) c->mPos = c->StepToPosition(3);
  Place(pick, P::kSwitchX, P::kSwitchY, 96, 64, kSwitchStyleButtons);
  TSModul* out = AddModule(ins, kTypeOut, true);
  // Index 0 ties the terminal to the instrument's first output, the port wired to Audio Out below.
  out->mTerminalIndex = 0;
  Connect(pick, 0, out, 0);
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  Connect(ins, 0, aout, 0);
  Connect(ins, 0, aout, 1);

  TSModul* list = AddModule(ins, kList, false);
  list->mName = "Choice";
  if (auto* entries = dynamic_cast<ListCtrlData*>(list->mpCtrlData)) {
    for (int k = 0; k < 3; ++k) entries->AddEntry(true);
  }
  Place(list, P::kListX, P::kListY, 64, 48, kSwitchStyleList);

  TSModul* scenes = AddModule(ins, kSnapshot, false);
  scenes->mName = "Scenes";
  Place(scenes, P::kSnapX, P::kSnapY, 96, 17, kSwitchStyleMenu);

  TSModul* events = AddModule(ins, kSend, false);
  events->mName = "Events";
  TSModul* wave = AddModule(ins, kSend, true);
  wave->mName = "Wave";
  TSModul* listen = AddModule(ins, kReceive, false);
  listen->mName = "Listen";
  // The entries are made from the Sends' names, so both Sends must be named by now.
  if (auto* data = dynamic_cast<ReceiveTerminalCtrlData*>(listen->mpCtrlData)) {
    data->AppendSend(1, events->mName);
    data->AppendSend(1, wave->mName);
  }
  // The audio-rate Send is not offered to the event-rate Receive.
  if (auto* data = dynamic_cast<ReceiveTerminalCtrlData*>(listen->mpCtrlData)) data->UpdateEnabledSends();
  Place(listen, P::kReceiveX, P::kReceiveY, 64, 48, kSwitchStyleList);

  const char* scenesNames[2] = {"First", "Second"};
  for (int32_t slot = 0; slot < 2; ++slot) {
    // The store must return the very slot asked for; another number counts as a failure.
    if (ins->mpInstr->StoreSnapshot(slot, scenesNames[slot], false, 0) != slot ||
        !ins->mpInstr->RenameSnapshot(slot, scenesNames[slot]))
      throw std::runtime_error("cannot store the snapshots");
  }
  return ins;
}

}  // namespace app
