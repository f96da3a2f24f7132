// The toolbox strip across the main window.
#include "app/shell/ToolboxForm.h"

#include <array>
#include <string>
#include <cmath>
#include <cstdio>

#include "app/shell/OneWindowFormManager.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"

namespace app {
namespace {

using VM::PXG::ButtonMenuControl;
using VM::PXG::LevelMonitorControl;
using VM::PXG::SwitchControl;
using VM::PXG::ValueEditControl;

// 2 dB steps from -52 dB to -2 dB.
constexpr std::array<float, 26> kLevelThresholds = {
    0.00251f, 0.00316f, 0.00398f, 0.00501f, 0.00631f, 0.00794f, 0.01f,  0.0126f, 0.0158f,
    0.02f,    0.0251f,  0.0316f,  0.0398f,  0.0501f,  0.0631f,  0.0794f, 0.1f,   0.126f,
    0.158f,   0.2f,     0.251f,   0.316f,   0.398f,   0.501f,   0.631f,  0.794f};

constexpr float kMomentaryFloor = 95.0f;
constexpr float kOverLoad = 99.0f;
// onControlEvent() acts on this event id alone and turns down other ids, so a 100002 from the
// hints switch changes nothing.
constexpr int kValueChanged = 100001;

// Gives null both for a missing control and for one of another class, because dynamic_cast passes
// a null pointer through. Members bound this way are therefore tested before each use.
template <class C>
C* Bound(VM::PXG::Form& form, uint32_t id) {
  return dynamic_cast<C*>(form.getControl(id));
}

}  // namespace

// The thresholds ascend, so the count of those reached is also the number of the highest lit
// segment. A peak of 0.1 reaches the 17 entries from 0.00251 to 0.1 and gives 17; a negative peak
// reaches none and gives 0.
int32_t ToolboxLevelSegment(float peak) {
  // The comparison is strict: a peak of exactly 1.0 goes on to the loop and gives 26.
  if (peak > 1.0f) return static_cast<int32_t>(kLevelThresholds.size()) + 1;
  int32_t segment = 0;
  for (float threshold : kLevelThresholds)
    if (peak >= threshold) ++segment;
  return segment;
}

std::string ToolboxLoadText(float momentary, float smoothed, bool audioRuns) {
  if (!audioRuns) return "Off";
  const float shown = momentary > kMomentaryFloor && momentary > smoothed ? momentary : smoothed;
  if (shown > kOverLoad) return "Over";
  // Here the load lies between 0 and 99, so tenths is at most 990 and the cast cannot overflow.
  // Negative values and NaN fail this test and take the formatter below.
  if (shown >= 0.0f) {
    // The text of every tick: "%3.1f %%" without the formatter. A float times ten is exact as a
    // double, and rounding it to nearest, ties to even, is what the formatter does with it.
    const auto tenths = static_cast<int>(std::nearbyint(static_cast<double>(shown) * 10.0));
    // A load of 25.3 gives 253 tenths, split into "25" and '3'. A tie such as 0.25 gives 2.5,
    // rounds to 2 and reads "0.2 %".
    std::string out = std::to_string(tenths / 10);
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
    out += " %";
    return out;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%3.1f %%", static_cast<double>(shown));
  return text;
}

bool MidiLampCountdown::refresh(bool activity) {
  if (activity) left = kRefreshes;
  // The lamp state is taken before the count drops, so one activity gives lit calls at 5, 4, 3, 2
  // and 1, and the sixth call is dark. Activity sets the count instead of adding to it, so a burst
  // does not prolong the light.
  const bool lit = left > 0;
  if (left > 0) --left;
  return lit;
}

ToolboxForm::ToolboxForm(TQuorbel* root) : mRoot(root) {}

ToolboxForm::~ToolboxForm() { ToolboxForm::close(); }

// Looked up anew on each call, so callers must handle null: there may be no root, or its window
// areas may not be a OneWindowFormManager.
OneWindowFormManager* ToolboxForm::windowManager() const {
  return mRoot != nullptr ? dynamic_cast<OneWindowFormManager*>(mRoot->GetMainWindowAreas()) : nullptr;
}

void ToolboxForm::show(bool visible) {
  OneWindowFormManager* manager = windowManager();
  if (!mAdded && manager != nullptr) {
    // The manager takes form 158 as its top bar.
    manager->loadAndAddFormBelow(this, kFormId, true);
    // Taken from the manager's own list, so if the form was not added the next show() tries again.
    mAdded = manager->contains(this);
  }
  // Timer ticks skip a hidden strip, so its displays are stale by now and are brought up to date
  // before it appears. This refresh also uses up one step of the lamp countdown.
  if (visible) {
    refreshState();
    refreshDisplays();
  }
  if (manager != nullptr) manager->showTopBar(visible);
  WriteSettingInt(TStr("ShowToolbar"), visible ? 1 : 0);
}

bool ToolboxForm::isShown() const {
  const OneWindowFormManager* manager = windowManager();
  return manager != nullptr && manager->topBar() == this && manager->isTopBarShown();
}

// Can be called repeatedly, as the destructor does after an explicit close: mAdded and isOpen()
// make a second call do nothing.
void ToolboxForm::close() {
  if (mAdded) {
    if (OneWindowFormManager* manager = windowManager(); manager != nullptr && manager->contains(this))
      manager->removeForm(this);
    mAdded = false;
  }
  if (isOpen()) Form::close();
}

void ToolboxForm::open() {
  // Must be read before Form::open(), after which isOpen() no longer tells a first opening from a
  // repeat.
  const bool first = !isOpen();
  if (first) setResizable(true, TPoint(20, mHeight));
  Form::open();
  if (first) {
    // These five are the controls onControlEvent() has a case for; a control added to one list
    // needs adding to the other.
    for (uint32_t id : {kLogo, kAudio, kRates, kLearn, kHints})
      if (VM::PXG::Control* control = getControl(id)) control->addListener(this);
    mAudio = Bound<SwitchControl>(*this, kAudio);
    mLoad = Bound<ValueEditControl>(*this, kLoad);
    mLeft = Bound<LevelMonitorControl>(*this, kLeftMeter);
    mRight = Bound<LevelMonitorControl>(*this, kRightMeter);
    mRates = Bound<ButtonMenuControl>(*this, kRates);
    mMidiLamp = Bound<SwitchControl>(*this, kMidiLamp);
    mLearn = Bound<SwitchControl>(*this, kLearn);
    mHints = Bound<SwitchControl>(*this, kHints);
    for (LevelMonitorControl* meter : {mLeft, mRight})
      if (meter != nullptr) meter->setRange(kMeterRange);
  }
  // Has to follow the binding above, since it returns at once while mRates is null.
  rebuildSampleRates();
  refreshState();
}

void ToolboxForm::rebuildSampleRates() {
  if (!isOpen() || mRates == nullptr || mRoot == nullptr) return;
  VM::PXG::PopupMenu& menu = mRates->menu();
  menu.clear();
  char text[16];
  int32_t index = 0;
  for (int32_t rate : mRoot->GetRateSettings()) {
    std::snprintf(text, sizeof text, "%d", rate);
    // The index is the rate's position in GetRateSettings(). It comes back through
    // onControlEvent() to SelectSampleRate(), so the menu must keep that order and leave out no
    // rate.
    menu.addItem(text, text, index++);
  }
  const TEnsemble* ensemble = mRoot->GetEnsemble();
  std::snprintf(text, sizeof text, "%d", ensemble != nullptr ? ensemble->GetSampleRate() : 0);
  mRates->setText(text);
}

void ToolboxForm::refreshState() {
  if (!isOpen() || mRoot == nullptr) return;
  const TEnsemble* ensemble = mRoot->GetEnsemble();
  // Only the enabled state is set here; whether learn is on is shown by refreshDisplays().
  if (mLearn != nullptr) mLearn->setEnabled(ensemble == nullptr || !ensemble->IsProtected());
  if (mHints != nullptr) mHints->setState(mRoot->GetShowHints() ? 1 : 0);
}

void ToolboxForm::refreshDisplays() {
  if (!isOpen() || mRoot == nullptr) return;
  TEnsemble* ensemble = mRoot->GetEnsemble();
  TAudioEngine* engine = GetAudioEngine(ensemble);
  const bool runs = mRoot->IsAudioRunning();
  if (mAudio != nullptr) mAudio->setState(runs ? 1 : 0);
  // The peaks and loads are written by the audio thread; a refresh reads what is there.
  const bool metered = runs && engine != nullptr;
  if (mLeft != nullptr) mLeft->setValue(metered ? static_cast<uint32_t>(ToolboxLevelSegment(engine->GetLeftPeak())) : 0);
  if (mRight != nullptr)
    mRight->setValue(metered ? static_cast<uint32_t>(ToolboxLevelSegment(engine->GetRightPeak())) : 0);
  if (mLoad != nullptr) {
    const float smoothed = engine != nullptr ? engine->GetLoadMonitor().GetSmoothedLoad() : 0.0f;
    mLoad->setLabel(ToolboxLoadText(mRoot->GetCpuLoad(), smoothed, runs));
  }
  // Reading the flag also clears it, so it is taken once per refresh. The countdown advances even
  // when the form has no lamp control.
  const bool activity = ensemble != nullptr && ensemble->TestAndClearMidiInActivity();
  const bool lit = mLamp.refresh(activity);
  if (mMidiLamp != nullptr) mMidiLamp->setState(lit ? 1 : 0);
  if (mLearn != nullptr) mLearn->setState(ensemble != nullptr && ensemble->GetMidiLearn() != 0 ? 1 : 0);
}

bool ToolboxForm::onEvent(int id, void* data) {
  // While the strip is hidden the MIDI activity flag is left untouched and lights the lamp at the
  // next show.
  if (id == VM::PXG::kEventTimerTick && isShown()) refreshDisplays();
  return Form::onEvent(id, data);
}

bool ToolboxForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (eventId != kValueChanged || mRoot == nullptr) return false;
  switch (controlId) {
    case kRates: {
      // The chosen item's index is the report's third word.
      if (data == nullptr) return true;
      const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
      mRoot->SelectSampleRate(static_cast<int32_t>(report->value));
      return true;
    }
    case kLogo: mRoot->ShowAbout(); return true;
    case kAudio: mRoot->ToggleAudio(); return true;
    case kLearn: mRoot->ToggleMidiLearn(); return true;
    case kHints: mRoot->ToggleHints(); return true;
    default: return false;
  }
}

IToolbox* MakeToolbox(TQuorbel& root) { return new ToolboxForm(&root); }

}  // namespace app
