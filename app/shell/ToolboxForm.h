// The toolbox: the strip across the top of the main window (form 158) with the logo, the audio
// switch, the processor load, the output meters, the sample-rate menu, the MIDI lamp and the MIDI
// learn and hints switches. It refreshes its displays on the main window's timer while shown and
// acts on the root controller.
#pragma once

#include <cstdint>
#include <string>

#include "control/Toolbox.h"
#include "pxg/Control.h"
#include "pxg/Form.h"

class TQuorbel;

namespace VM::PXG {
class ButtonMenuControl;
class LevelMonitorControl;
class SwitchControl;
class ValueEditControl;
}  // namespace VM::PXG

namespace app {

class OneWindowFormManager;

// The output meter's segment of a linear peak (1.0 full scale): how many of the 26 thresholds,
// 2 dB apart up to -2 dB, the peak reaches; above full scale 27.
int32_t ToolboxLevelSegment(float peak);
// The load display's text: "Off" while audio does not run; otherwise the momentary load when it
// exceeds both 95 and the smoothed load, else the smoothed load, as "%3.1f %" or "Over" above 99.
std::string ToolboxLoadText(float momentary, float smoothed, bool audioRuns);
// The MIDI lamp's countdown: an activity restarts it at five refreshes; the lamp is lit while it
// is above zero; each refresh then takes one off.
struct MidiLampCountdown {
  static constexpr int32_t kRefreshes = 5;
  // One refresh: whether the lamp is lit.
  bool refresh(bool activity);
  int32_t left = 0;
};

class ToolboxForm : public VM::PXG::Form, public VM::PXG::ControlListener, public IToolbox {
 public:
  static constexpr uint32_t kFormId = 158;
  static constexpr uint32_t kLogo = 32, kAudio = 20, kLoad = 37, kLeftMeter = 3, kRightMeter = 4, kRates = 72,
                            kMidiLamp = 34, kLearn = 17, kHints = 15;
  static constexpr uint32_t kMeterRange = 26;

  explicit ToolboxForm(TQuorbel* root);
  ~ToolboxForm() override;

  // ---- IToolbox
  void show(bool visible) override;
  bool isShown() const override;
  // Learn switch enabled while the ensemble is not protected; hints switch from the root's flag.
  void refreshState() override;
  void rebuildSampleRates() override;
  void close() override;

  // Audio switch, meters and load, the MIDI lamp and the learn switch.
  void refreshDisplays();

  // The first open binds the controls that are there (a missing one is skipped); every open
  // then rebuilds the rate menu and refreshes the switches.
  void open() override;
  // The timer tick refreshes the displays while the strip is shown.
  bool onEvent(int id, void* data) override;
  // Value changes of the logo, the audio, learn and hints switches and the rate menu.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

  bool added() const { return mAdded; }
  int32_t lampCountdown() const { return mLamp.left; }

 private:
  OneWindowFormManager* windowManager() const;

  TQuorbel* mRoot;  // not owned
  bool mAdded = false;
  VM::PXG::SwitchControl* mAudio = nullptr;
  VM::PXG::ValueEditControl* mLoad = nullptr;
  VM::PXG::LevelMonitorControl* mLeft = nullptr;
  VM::PXG::LevelMonitorControl* mRight = nullptr;
  VM::PXG::ButtonMenuControl* mRates = nullptr;
  VM::PXG::SwitchControl* mMidiLamp = nullptr;
  VM::PXG::SwitchControl* mLearn = nullptr;
  VM::PXG::SwitchControl* mHints = nullptr;
  MidiLampCountdown mLamp;
};

// The root controller's toolbox maker (SetToolboxMaker): a ToolboxForm over the program's
// resources.
IToolbox* MakeToolbox(TQuorbel& root);

}  // namespace app
