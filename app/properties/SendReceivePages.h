// The send and receive page of the properties window: how a panel control, an instrument or the
// ensemble is reached (MIDI remote, devices, channels, internal and OSC connections) and where it
// sends. A stacked page picks one of six pages for its target; the panel-control pages nest four
// small sub-pages that the form library creates by their registered names. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/properties/PropertiesForm.h"
#include "control/TCtrlParam.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"

class TQuorbel;
class TOSCPortManager;
struct TOSCIdentEntry;

namespace app {

// The row values of the connection lists other than an internal-connection entry.
constexpr std::intptr_t kRowOscTarget = -1;
constexpr std::intptr_t kRowOscSource = -2;

// Registers the four sub-page classes by name, in the start-up order of the program's own types:
// "SubReceiveInt", "SubReceiveExt", "SubMidiReceive", "SubAutomation".
void RegisterSendReceiveFormTypes();

// One selected row of a connection list, copied before anything is deleted (commands refresh
// the page, which rebuilds its rows).
struct SelectedConnection {
  std::intptr_t kind = 0;  // kRowOscTarget, kRowOscSource, or 1 for an internal connection
  TCtrlParam* source = nullptr;
  TCtrlParam* destination = nullptr;
  std::string name;  // the ident or the address
};

// Form 32: MIDI remote control on or off.
class PrpSubReceiveExtForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 32, kRemote = 3;
  void open() override;
  void update() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

 private:
  VM::PXG::SwitchControl* mRemote = nullptr;
};

// Form 134: the MIDI details of remote control.
class PrpSubReceiveMidiForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 134;
  enum : uint32_t { kIncremental = 4, kRemoteToMidi = 7, kPanelToMidi = 8, kSoftTakeover = 9, kController = 16,
                    kAftertouch = 17, kNumber = 20, kNote = 23 };
  PrpSubReceiveMidiForm();
  void open() override;
  void update() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  VM::PXG::SwitchControl* switchControl(uint32_t id) const;

 private:
  ControlEventHandler<VM::PXG::ValueEditControl, long> mNumber{this, kNumber, "Controller Number", false};
  VM::PXG::SwitchControl* mSwitches[7] = {};  // 9, 4, 7, 8, 16, 17, 23
};

// Form 33: the internal and OSC connections of a panel control.
class PrpSubReceiveIntForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 33;
  enum : uint32_t { kList = 2, kDelete = 8, kLearnOut = 9, kLearnIn = 11, kSource = 12, kTarget = 13, kPath = 18 };
  void open() override;
  void update() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  VM::PXG::ListControl* list() const { return mList; }
  VM::PXG::ButtonMenuControl* sourceMenu() const { return mSource; }
  VM::PXG::ButtonMenuControl* targetMenu() const { return mTarget_; }
  VM::PXG::LabelControl* path() const { return mPath; }

 private:
  void chooseSource(int32_t index);
  void chooseTarget(int32_t index);
  void deleteSelected();
  bool showPath(int eventId);

  VM::PXG::ListControl* mList = nullptr;
  VM::PXG::SwitchControl* mLearn[2] = {};  // 11, 9
  VM::PXG::SwitchControl* mDelete = nullptr;
  VM::PXG::LabelControl* mPath = nullptr;
  VM::PXG::ButtonMenuControl* mSource = nullptr;
  VM::PXG::ButtonMenuControl* mTarget_ = nullptr;
  TOSCPortManager* mOsc = nullptr;
  std::vector<TCtrlConnectionEntry> mEntries;
  std::vector<TOSCIdentEntry*> mIdents;  // the target menu's items by value
};

// Form 37: the automation id; only the caption "GLOBAL ID" is shown.
class PrpSubAutomationForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 37;
  void open() override;
  void update() override {}
  bool onControlEvent(uint32_t, int, void*) override { return false; }

 private:
  VM::PXG::SwitchControl* mDisable = nullptr;
  VM::PXG::ValueEditControl* mId = nullptr;
  VM::PXG::LabelControl* mValue = nullptr;
};

// Form 38: a panel control's page, all four sub-pages.
class PrpSendReceiveModuleForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 38;

 private:
  SubFormEventHandler mExternal{this, 2}, mMidi{this, 4}, mInternal{this, 3}, mAutomation{this, 23};
};

// Form 132: the internal sub-page only.
class PrpSendReceiveConnectForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 132;

 private:
  SubFormEventHandler mInternal{this, 3};
};

// Form 133: an XY control's page.
class PrpSendReceiveXYForm final : public PropertiesForm {
 public:
  static constexpr uint32_t kFormId = 133;
  enum : uint32_t { kExternal = 2, kList = 3, kIncremental = 4, kRemoteToMidi = 7, kPanelToMidi = 8,
                    kSoftTakeover = 9, kController = 16, kAftertouch = 17, kNumberX = 20, kAutomation = 23,
                    kDelete = 27, kNumberY = 32, kPath = 34 };
  PrpSendReceiveXYForm();
  void open() override;
  void update() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  VM::PXG::SwitchControl* switchControl(uint32_t id) const;
  VM::PXG::ListControl* list() const { return mList; }

 private:
  void chooseType(int32_t type, VM::PXG::SwitchControl* other);

  using NumberHandler = ControlEventHandler<VM::PXG::ValueEditControl, long>;
  SubFormEventHandler mExternal{this, kExternal}, mAutomation{this, kAutomation};
  NumberHandler mNumberX{this, kNumberX, "Controller Number X", false};
  NumberHandler mNumberY{this, kNumberY, "Controller Number Y", false};
  VM::PXG::SwitchControl* mSwitches[6] = {};  // 9, 4, 7, 8, 16, 17
  VM::PXG::SwitchControl* mLearn[4] = {};     // 29, 25, 41, 42
  VM::PXG::SwitchControl* mDelete = nullptr;
  VM::PXG::ListControl* mList = nullptr;
  VM::PXG::LabelControl* mPath = nullptr;
  std::vector<TCtrlConnectionEntry> mEntries;
};

// What the instrument and the ensemble pages share: devices, channels, sources, OSC targets and
// the connection list.
class SendReceiveInstrPage : public PropertiesForm {
 public:
  enum : uint32_t { kMidiOut = 3, kMidiIn = 4, kInDevice = 22, kSource = 23, kTarget = 28, kOutDevice = 44,
                    kDelete = 55, kList = 56, kPath = 58 };
  void open() override;
  void update() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  VM::PXG::ListControl* list() const { return mList; }
  VM::PXG::ButtonMenuControl* menu(uint32_t id) const;
  VM::PXG::SwitchControl* switchControl(uint32_t id) const;
  TQuorbel* root() const { return mRoot; }

 protected:
  using LongHandler = InstrControlEventHandler<VM::PXG::ValueEditControl, long>;
  // A pedal: its switch, its value edit and the instrument's field.
  struct Pedal {
    uint32_t switchId;
    uint32_t editId;
    int32_t (TInstr::*get)() const;
    int kind;  // 0 sustain, 1 hold, 2 morph
  };
  SendReceiveInstrPage(TQuorbel* root, std::vector<Pedal> pedals) : mRoot(root), mPedals(std::move(pedals)) {}
  // The page's own controls at load and their state at update; its own events (true: handled).
  virtual void openOwn() {}
  virtual void updateOwn() {}
  virtual bool ownEvent(uint32_t controlId, bool on, int32_t index) { return false; }
  TInstr* instrument() const { return mTarget != nullptr ? mTarget->mpInstr : nullptr; }

 private:
  void showDevices();
  void fillDeviceMenu(VM::PXG::ButtonMenuControl* menu, bool active, const std::vector<std::pair<std::string, int32_t>>& ports,
                      const TStr& choice);
  void fillConnections();
  void chooseDevice(bool output, int32_t index);
  void switchPedal(const Pedal& pedal, bool on);
  void chooseSource(int32_t index);
  void chooseTarget(int32_t index);
  bool showPath(int eventId);

  TQuorbel* mRoot;
  std::vector<Pedal> mPedals;
  VM::PXG::ListControl* mList = nullptr;
  VM::PXG::LabelControl* mPath = nullptr;
  VM::PXG::SwitchControl* mMidiInSwitch = nullptr;
  VM::PXG::SwitchControl* mMidiOutSwitch = nullptr;
  VM::PXG::SwitchControl* mDelete = nullptr;
  VM::PXG::ButtonMenuControl* mInDevice = nullptr;
  VM::PXG::ButtonMenuControl* mOutDevice = nullptr;
  VM::PXG::ButtonMenuControl* mSource = nullptr;
  VM::PXG::ButtonMenuControl* mTargetMenu = nullptr;
  std::vector<VM::PXG::SwitchControl*> mPedalSwitches;
  TOSCPortManager* mOsc = nullptr;
  std::vector<TCtrlConnectionEntry> mEntries;
  std::vector<TSModul*> mSources;        // the source menu's instruments by value
  std::vector<TOSCIdentEntry*> mIdents;  // the target menu's items by value
};

// Form 110: an instrument's page.
class PrpSendReceiveInstForm final : public SendReceiveInstrPage {
 public:
  static constexpr uint32_t kFormId = 110;
  enum : uint32_t { kAll = 6, kNone = 9, kShift = 11, kLower = 15, kSustain = 17, kHold = 19, kMorph = 21,
                    kSustainOn = 24, kHoldOn = 27, kMorphOn = 30, kUpper = 36, kReceive = 42, kSend = 43 };
  explicit PrpSendReceiveInstForm(TQuorbel* root);

 private:
  void openOwn() override;
  void updateOwn() override;
  bool ownEvent(uint32_t controlId, bool on, int32_t index) override;

  LongHandler mReceive{this, kReceive, "Receive Channel", false};
  LongHandler mSend{this, kSend, "Send Channel", false};
  LongHandler mShift{this, kShift, "Note Shift", false};
  LongHandler mLower{this, kLower, "Lower Note Limit", false};
  LongHandler mUpper{this, kUpper, "Upper Note Limit", false};
  LongHandler mHold{this, kHold, "Hold Control", false};
  LongHandler mSustain{this, kSustain, "Sustain Control", false};
  LongHandler mMorph{this, kMorph, "Morph Control", false};
  VM::PXG::ButtonMenuControl* mAll = nullptr;
  VM::PXG::ButtonMenuControl* mNone = nullptr;
};

// Form 143: the ensemble's page (the root instrument).
class PrpSendReceiveEnsForm final : public SendReceiveInstrPage {
 public:
  static constexpr uint32_t kFormId = 143;
  enum : uint32_t { kExternalSync = 6, kMorphOn = 7, kSend = 42, kReceive = 43, kMorph = 45 };
  explicit PrpSendReceiveEnsForm(TQuorbel* root);

 private:
  void openOwn() override;
  void updateOwn() override;
  bool ownEvent(uint32_t controlId, bool on, int32_t index) override;

  LongHandler mReceive{this, kReceive, "Receive Channel", false};
  LongHandler mMorph{this, kMorph, "Morph Control", false};
  LongHandler mSend{this, kSend, "Send Channel", false};
  VM::PXG::SwitchControl* mSync = nullptr;
};

// The send and receive page: one of six pages by the target.
class PropertiesSendReceiveForm final : public PropertiesStackedForm {
 public:
  static constexpr uint32_t kEmptyFormId = 111;
  explicit PropertiesSendReceiveForm(TQuorbel* root) : mRoot(root) {}
  // The first opening makes the six pages (the instrument and ensemble pages shown).
  void open() override;
  PropertiesForm* selectPage(TSModul* target) override;
  // The six pages (and the sub-pages they host) let go of their targets.
  void forgetTarget();

  PrpSendReceiveModuleForm* modulePage() const { return mModule; }
  PrpSendReceiveConnectForm* connectPage() const { return mConnect; }
  PrpSendReceiveXYForm* xyPage() const { return mXY; }
  PropertiesForm* emptyPage() const { return mEmpty; }
  PrpSendReceiveInstForm* instrumentPage() const { return mInstrument; }
  PrpSendReceiveEnsForm* ensemblePage() const { return mEnsemble; }

 private:
  TQuorbel* mRoot;
  // Owned by the stack.
  PrpSendReceiveModuleForm* mModule = nullptr;
  PrpSendReceiveConnectForm* mConnect = nullptr;
  PrpSendReceiveXYForm* mXY = nullptr;
  PropertiesForm* mEmpty = nullptr;
  PrpSendReceiveInstForm* mInstrument = nullptr;
  PrpSendReceiveEnsForm* mEnsemble = nullptr;
};

}  // namespace app
