// The selecting controls' ensemble: a Button, a Switch choosing between three sines, a List, a
// Snapshot selector and a Receive with two Sends, placed on the instrument's panel.
#pragma once

class TEnsemble;
class TSModul;

namespace app {

// The sines' frequencies in Hz, in the Switch's input order (step 3 selects the first).
constexpr float kSelectorSineHz[3] = {440.0f, 660.0f, 880.0f};
constexpr float kSelectorLevel = 0.5f;

// Places of the views on panel A of the instrument "Selectors" (in its frame).
struct SelectorPlaces {
  static constexpr int kButtonX = 8, kButtonY = 24;
  static constexpr int kSwitchX = 60, kSwitchY = 24;     // buttons style, names shown, 96 x 64
  static constexpr int kListX = 170, kListY = 24;        // text panel, 64 x 48
  static constexpr int kSnapX = 8, kSnapY = 100;         // menu, 96 wide
  static constexpr int kReceiveX = 170, kReceiveY = 100;  // text panel, 64 x 48
};

// One instrument "Selectors" of one voice: the Button "Push", the Switch "Pitch" of inputs
// "440", "660" and "880" (buttons style, at the 440 Hz sine) fed by mono sines at
// kSelectorLevel into the instrument's output (Audio Out 1 and 2); the List "Choice" of three
// entries (text panel), the Snapshot selector "Scenes" over the snapshots "First" and "Second"
// (menu) and the event-rate Receive "Listen" offered the Sends "Events" (event rate) and "Wave"
// (audio rate). Returns the instrument.
TSModul* BuildSelectorsEnsemble(TEnsemble& ensemble);

}  // namespace app
