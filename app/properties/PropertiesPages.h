// The general pages of the properties window: the name (label page), the info text, and the
// function page, which shows the instrument page, the ensemble page or an empty page for the
// target.
#pragma once

#include <cstdint>

#include "app/properties/PropertiesForm.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"

class TQuorbel;

namespace app {

// Form 9: the target's name, read-only.
class PropertiesLabelForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 9, kTextId = 3;
  void open() override;
  void update() override;
  VM::PXG::TextEditControl* text() const { return mText; }

 private:
  VM::PXG::TextEditControl* mText = nullptr;
};

// Form 5: the target's info text, read-only.
class PropertiesInfoForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 5, kTextId = 2;
  // Font 4's face in the info text's colour.
  static constexpr int32_t kTextFont = 111;
  void open() override;
  void update() override;
  VM::PXG::TextEditControl* text() const { return mText; }

 private:
  VM::PXG::TextEditControl* mText = nullptr;
};

// What both function pages share: the root controller, the snapshot-master and event-loop
// switches, and the snapshot window's button.
class FunctionPageBase : public PropertiesForm {
 public:
  explicit FunctionPageBase(TQuorbel* root) : mRoot(root) {}
  TQuorbel* root() const { return mRoot; }

 protected:
  // Shows the snapshot-master switch (on when the target's instrument is the master) and the
  // event-loop switch (on when the target's guard is clear).
  void showMasterAndLoops(VM::PXG::SwitchControl* master, VM::PXG::SwitchControl* loops);
  // The master switch: a step "Set Snapshot Master", or nothing on the master itself.
  void chooseMaster(VM::PXG::SwitchControl* master);
  // The event-loop switch: a step "Enable Event Loops" guarding the subtree when switched off.
  void enableLoops(bool enabled);
  // Opens the snapshot window on the target's instrument.
  void showSnapshots();
  // The state a switch report carries.
  static bool SwitchState(void* data);
  // Hides and disables the first, second and last icon buttons and moves the snapshot buttons
  // into their places.
  void arrangeIcons();
  TInstr* instrument() const { return mTarget != nullptr ? mTarget->mpInstr : nullptr; }

  TQuorbel* mRoot;
  VM::PXG::SwitchControl* mIcons[3] = {};  // 1, 8, 57
  VM::PXG::SwitchControl* mSnapshots = nullptr;  // 10
  VM::PXG::SwitchControl* mNoEffect = nullptr;   // 9
  VM::PXG::LabelControl* mFile = nullptr;        // 6
};

// Form 40: an instrument's function page.
class PrpFuncInstrForm final : public FunctionPageBase {
 public:
  static constexpr uint32_t kFormId = 40;
  enum : uint32_t {
    kMute = 2, kAutoVoiceReduction = 4, kRecallByParent = 5, kFile = 6, kMaster = 7, kNoEffect = 9, kSnapshots = 10,
    kEventLoops = 12, kSolo = 15, kTune = 20, kUnisonSpread = 23, kUnisonVoices = 28, kMinUnisonVoices = 29,
    kReassign = 38, kVoices = 46, kRecallByMidi = 48, kStoreByParent = 52, kOnlyIfChanged = 60
  };
  explicit PrpFuncInstrForm(TQuorbel* root);
  void open() override;
  void update() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  VM::PXG::SwitchControl* switchControl(uint32_t id) const;

 private:
  using FloatHandler = InstrControlEventHandler<VM::PXG::ValueEditControl, float>;
  using LongHandler = InstrControlEventHandler<VM::PXG::ValueEditControl, long>;
  FloatHandler mSpread{this, kUnisonSpread, "Unison Spread", false};
  FloatHandler mTune{this, kTune, "Tune", false};
  LongHandler mUnison{this, kUnisonVoices, "Unison Voice Number", true};
  LongHandler mMinUnison{this, kMinUnisonVoices, "Min Unison Voice Number", true};
  LongHandler mVoices{this, kVoices, "Voice Number", true};
  VM::PXG::SwitchControl* mSwitches[10] = {};  // 2, 4, 5, 7, 12, 15, 48, 52, 60, 38
};

// Form 141: the ensemble's function page (the root instrument).
class PrpFuncEnsForm final : public FunctionPageBase {
 public:
  static constexpr uint32_t kFormId = 141;
  enum : uint32_t {
    kMute = 2, kSampleRate = 4, kFile = 6, kControlRate = 7, kNoEffect = 9, kSnapshots = 10, kEventLoops = 13,
    kTune = 20, kLevel = 23, kRecallByMidi = 48, kMaster = 50, kBpmBySnapshot = 53
  };
  explicit PrpFuncEnsForm(TQuorbel* root);
  void open() override;
  void update() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  // The sample-rate menu: one item per supported rate, then the ensemble's rate as its text.
  void fillSampleRateMenu();
  void showSampleRate();
  VM::PXG::SwitchControl* switchControl(uint32_t id) const;
  VM::PXG::ButtonMenuControl* sampleRateMenu() const { return mSampleRate; }
  VM::PXG::ButtonMenuControl* controlRateMenu() const { return mControlRate; }

 private:
  using FloatHandler = InstrControlEventHandler<VM::PXG::ValueEditControl, float>;
  FloatHandler mLevel{this, kLevel, "Master Level", false};
  FloatHandler mTune{this, kTune, "Tune", false};
  VM::PXG::SwitchControl* mSwitches[5] = {};  // 2, 13, 48, 50, 53
  VM::PXG::ButtonMenuControl* mSampleRate = nullptr;
  VM::PXG::ButtonMenuControl* mControlRate = nullptr;
};

// The function page: the ensemble page for the root, the instrument page for other
// instruments, the empty page (form 65) for every other module.
class PropertiesFunctionForm final : public PropertiesStackedForm {
 public:
  static constexpr uint32_t kEmptyFormId = 65;
  explicit PropertiesFunctionForm(TQuorbel* root) : mRoot(root) {}
  // The first opening makes the three pages (the empty one shown).
  void open() override;
  PropertiesForm* selectPage(TSModul* target) override;
  // The three pages let go of their targets.
  void forgetTarget();

  PrpFuncEnsForm* ensemblePage() const { return mEnsemble; }
  PrpFuncInstrForm* instrumentPage() const { return mInstrument; }
  PropertiesForm* emptyPage() const { return mEmpty; }

 private:
  TQuorbel* mRoot;
  // Owned by the stack.
  PrpFuncEnsForm* mEnsemble = nullptr;
  PrpFuncInstrForm* mInstrument = nullptr;
  PropertiesForm* mEmpty = nullptr;
};

}  // namespace app
