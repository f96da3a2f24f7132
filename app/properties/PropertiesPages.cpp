// The label, info and function pages of the properties window.
#include "app/properties/PropertiesPages.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "control/InstrMidiCommands.h"
#include "control/PageCommands.h"
#include "control/PropertyCommands.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "io/TFileName.h"
#include "structure/commands/ConnectionCommands.h"

namespace app {
namespace {

// Both function pages act on this event id alone; their onControlEvent returns false for any
// other.
constexpr int kValueChanged = 100001;
// Three ids for the three slots of mIcons; arrangeIcons loops to a fixed 3, so the table, the
// array and the loop must change together.
constexpr uint32_t kIconIds[] = {1, 8, 57};
constexpr int32_t kIconShift = 54;
// The order here is the menu order, and a choice is reported by its position: position 2 is 100.
constexpr int32_t kControlRates[] = {25, 50, 100, 200, 400, 800, 1600, 2400, 3200};

// Gives null both when the form has no such control and when the control is of another type, so
// callers must check the result before using it.
template <class T>
T* Fetch(const VM::PXG::Form& form, uint32_t id) {
  return dynamic_cast<T*>(form.getControl(id));
}

void SetSwitch(VM::PXG::SwitchControl* control, bool on) {
  if (control != nullptr) control->setValue(on ? 1 : 0);
}

void Hide(VM::PXG::Control* control) {
  if (control != nullptr) control->setShown(false);
}

// A module without a file name gives an empty string, which clears the file label instead of
// leaving the previous target's path there.
std::string FileText(const TSModul* module) {
  return module != nullptr && module->mpFileName != nullptr ? module->mpFileName->GetPath().ToStd() : std::string();
}

std::string Decimal(int32_t n) {
  // The longest int32_t, -2147483648, takes 11 characters and the terminator, so 16 is enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(n));
  return text;
}

// The voice counts keep the unison counts a lowered count clamped, and undo restores them.
BaseCommand* MakeVoiceCommand(TInstr* instr, int32_t oldCount, int32_t newCount) {
  return new SetNumVoicesUndoCmd(instr, oldCount, newCount);
}
BaseCommand* MakeUnisonCommand(TInstr* instr, int32_t oldCount, int32_t newCount) {
  return new SetNumUnisonUndoCmd(instr, oldCount, newCount);
}

}  // namespace

// ---- label and info pages

void PropertiesLabelForm::open() {
  // Read before the base call opens the form, so that the setup below runs only on an opening that
  // finds the form closed.
  const bool first = !isOpen();
  PropertiesForm::open();
  if (!first) return;
  mText = Fetch<VM::PXG::TextEditControl>(*this, kTextId);
  if (mText == nullptr) return;
  mText->setReadOnly(true);
  mText->setBackgroundFillMode(3);
  mText->setBackgroundPicture(48);
  mText->setFont(4);
}

void PropertiesLabelForm::update() {
  // A null target empties the field, so the name of a module that was let go does not stay
  // visible.
  if (mText != nullptr) mText->setText(mTarget != nullptr ? mTarget->mName.ToStd() : std::string());
}

void PropertiesInfoForm::open() {
  const bool first = !isOpen();
  PropertiesForm::open();
  if (!first) return;
  mText = Fetch<VM::PXG::TextEditControl>(*this, kTextId);
  if (mText == nullptr) return;
  mText->setMultiLine(true);
  mText->setReadOnly(true);
  mText->setBackgroundFillMode(3);
  mText->setBackgroundPicture(48);
  mText->setFont(kTextFont);
}

void PropertiesInfoForm::update() {
  if (mText != nullptr) mText->setText(mTarget != nullptr ? mTarget->mInfo.ToStd() : std::string());
}

// ---- what the function pages share

bool FunctionPageBase::SwitchState(void* data) {
  // The cast is unchecked: data must be null or point to a SwitchReport. Null reads as off.
  return data != nullptr && static_cast<const VM::PXG::SwitchReport*>(data)->value != 0;
}

// Run this once per loaded form, after mSnapshots and mNoEffect are fetched. The move is relative
// to the current place, so a second run would shift the buttons by another 54. The snapshot button
// that ends at left edge 5 starts from 59.
void FunctionPageBase::arrangeIcons() {
  for (int i = 0; i < 3; ++i) {
    mIcons[i] = Fetch<VM::PXG::SwitchControl>(*this, kIconIds[i]);
    if (mIcons[i] == nullptr) continue;
    mIcons[i]->setEnabled(false);
    mIcons[i]->setShown(false);
  }
  for (VM::PXG::SwitchControl* button : {mSnapshots, mNoEffect}) {
    if (button == nullptr) continue;
    TRect r = button->rect();
    // Both edges move by the same amount, so the button keeps its width.
    r.mLeft -= kIconShift;
    r.mRight -= kIconShift;
    button->setRect(r);
  }
}

// The master test needs the null check on the instrument: with no instrument and no master set,
// two null pointers would compare equal and tick the switch. The loop field is a disabled flag, so
// the switch shows its opposite.
void FunctionPageBase::showMasterAndLoops(VM::PXG::SwitchControl* master, VM::PXG::SwitchControl* loops) {
  TInstr* instr = instrument();
  SetSwitch(master, mRoot != nullptr && instr != nullptr && mRoot->GetSnapMaster() == instr);
  SetSwitch(loops, mTarget != nullptr && mTarget->mEventLoopsDisabled == 0);
}

void FunctionPageBase::chooseMaster(VM::PXG::SwitchControl* master) {
  TInstr* instr = instrument();
  if (mRoot == nullptr || instr == nullptr) return;
  // The master cannot be switched off here.
  if (mRoot->GetSnapMaster() == instr) {
    // The click may already have cleared the switch, so it is ticked again; returning here keeps
    // the history without a step.
    SetSwitch(master, true);
    return;
  }
  // The lambdas capture locals by reference, so they have to run before this method returns.
  RunPropertyGroup(ensemble(), "Set Snapshot Master",
                   [&] { RunPropertyCommand(ensemble(), [&] { return new SnapMasterCommand(instr); }); });
}

void FunctionPageBase::enableLoops(bool enabled) {
  // Copied so that the command is built for the module shown at the click, even if mTarget changes
  // while the group runs.
  TSModul* module = mTarget;
  RunPropertyGroup(ensemble(), "Enable Event Loops",
                   [&] { RunPropertyCommand(ensemble(), [&] { return new SetEnableEventLoopsCmd(module, !enabled); }); });
}

void FunctionPageBase::showSnapshots() {
  if (mRoot != nullptr && instrument() != nullptr) mRoot->ShowSnapshotsFor(instrument(), true);
}

// ---- the instrument page

namespace {
// A switch's position here is its slot in mSwitches, so the array in the class needs at least as
// many entries. The order is otherwise free, as switchControl searches by id.
constexpr uint32_t kInstrSwitchIds[] = {2, 4, 5, 7, 12, 15, 48, 52, 60, 38};
}

PrpFuncInstrForm::PrpFuncInstrForm(TQuorbel* root) : FunctionPageBase(root) {
  mSpread.setAccessors(&TInstr::GetUnisonSpread, &TInstr::SetUnisonSpread);
  mTune.setAccessors(&TInstr::GetTune, &TInstr::SetTuneValue);
  // Unison and voice counts bring their own command makers, because setting one count can alter
  // another. With counts 16, 8 and 4, lowering the voices to 2 also lowers the unison counts, and
  // one undo must bring all three back.
  mUnison.setAccessors(&TInstr::GetMaxUnison, &TInstr::SetUnisonVoiceNumber, &MakeUnisonCommand);
  mMinUnison.setAccessors(&TInstr::GetMinUnisonVoices, &TInstr::SetMinUnisonVoiceNumber);
  mVoices.setAccessors(&TInstr::GetVoiceCount, &TInstr::SetVoiceNumber, &MakeVoiceCommand);
}

// Null means either an id outside the table or a control the form did not supply; SetSwitch
// accepts both.
VM::PXG::SwitchControl* PrpFuncInstrForm::switchControl(uint32_t id) const {
  for (size_t i = 0; i < std::size(kInstrSwitchIds); ++i)
    if (kInstrSwitchIds[i] == id) return mSwitches[i];
  return nullptr;
}

void PrpFuncInstrForm::open() {
  const bool first = !isOpen();
  PropertiesForm::open();
  if (!first) return;
  for (size_t i = 0; i < std::size(kInstrSwitchIds); ++i) mSwitches[i] = Fetch<VM::PXG::SwitchControl>(*this, kInstrSwitchIds[i]);
  mSnapshots = Fetch<VM::PXG::SwitchControl>(*this, kSnapshots);
  mNoEffect = Fetch<VM::PXG::SwitchControl>(*this, kNoEffect);
  mFile = Fetch<VM::PXG::LabelControl>(*this, kFile);
  // The value fields (20, 23, 28, 29, 46) are left out because the handler members serve them, not
  // the switch in onControlEvent.
  for (uint32_t id : {2u, 5u, 6u, 9u, 10u, 15u, 48u, 52u, 4u, 7u, 60u, 12u})
    if (VM::PXG::Control* c = getControl(id)) c->addListener(this);
  // Has to follow the two fetches above: while mSnapshots and mNoEffect are null, nothing would be
  // moved.
  arrangeIcons();
  // The voice-assign group is not shown.
  for (uint32_t id : {38u, 31u, 33u, 35u, 39u, 32u, 34u, 36u, 44u, 43u, 41u, 42u}) Hide(getControl(id));
}

void PrpFuncInstrForm::update() {
  // Without a target the controls keep what they last showed.
  if (mTarget == nullptr) return;
  ControlEventHandlerContainer::update();
  TInstr* instr = instrument();
  // The switch is ticked when the module is muted: its ports are not active.
  SetSwitch(switchControl(kMute), !mTarget->IsPortsActive());
  SetSwitch(switchControl(kSolo), mTarget->IsSolo());
  SetSwitch(switchControl(kAutoVoiceReduction), mTarget->IsAutoVoiceReduction());
  if (instr != nullptr) {
    SetSwitch(switchControl(kRecallByParent), instr->GetRecallByParent() != 0);
    SetSwitch(switchControl(kRecallByMidi), instr->GetRecallByMidi() != 0);
    SetSwitch(switchControl(kStoreByParent), instr->GetStoreByParent() != 0);
    SetSwitch(switchControl(kOnlyIfChanged), instr->GetOnlyIfChanged() != 0);
  }
  if (mFile != nullptr) mFile->setTextString(FileText(mTarget));
  showMasterAndLoops(switchControl(kMaster), switchControl(kEventLoops));
}

// Returns true for every value change while there is a target, even from an id the switch does not
// handle. False means another kind of event or no target.
bool PrpFuncInstrForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (eventId != kValueChanged || mTarget == nullptr) return false;
  const bool on = SwitchState(data);
  TSModul* module = mTarget;
  TInstr* instr = instrument();
  TEnsemble* e = ensemble();
  switch (controlId) {
    // The command takes the active state, the opposite of the tick: ticking Mute passes false, and
    // the ports go inactive.
    case kMute: RunPropertyCommand(e, [&] { return new SetMuteCmd(module, !on); }); break;
    case kSolo: RunPropertyCommand(e, [&] { return new SetSoloCmd(module, on); }); break;
    case kAutoVoiceReduction: RunPropertyCommand(e, [&] { return new SetAutoVoiceReductionCmd(module, on); }); break;
    case kRecallByParent: RunPropertyCommand(e, [&] { return new SetSnapRecallByParentCmd(instr, on); }); break;
    case kOnlyIfChanged: RunPropertyCommand(e, [&] { return new SetSnapChangedCmd(instr, on); }); break;
    case kStoreByParent:
      // The old value is read inside the lambda, when the command is made, so undo returns to the
      // state just before the step and not to what the page last drew.
      RunPropertyCommand(e, [&] { return new SetStoreByParentCmd(instr, instr->GetStoreByParent(), on ? 1 : 0); });
      break;
    case kRecallByMidi:
      RunPropertyCommand(e, [&] { return new SetRecallByMidiCmd(instr, instr->GetRecallByMidi(), on ? 1 : 0); });
      break;
    case kEventLoops: enableLoops(on); break;
    // The switch's new state is not passed on, since a click can only choose this instrument as
    // master and never clear it.
    case kMaster: chooseMaster(switchControl(kMaster)); break;
    case kSnapshots: showSnapshots(); break;
    default: break;
  }
  return true;
}

// ---- the ensemble page

namespace {
// The numbering differs from the instrument page: event loops are 13 instead of 12 and the master
// is 50 instead of 7. Here 4 and 7 are menus, so they are fetched separately.
constexpr uint32_t kEnsSwitchIds[] = {2, 13, 48, 50, 53};
}

PrpFuncEnsForm::PrpFuncEnsForm(TQuorbel* root) : FunctionPageBase(root) {
  mLevel.setAccessors(&TInstr::GetMasterLevel, &TInstr::SetMasterLevel);
  mTune.setAccessors(&TInstr::GetTune, &TInstr::SetTuneValue);
}

VM::PXG::SwitchControl* PrpFuncEnsForm::switchControl(uint32_t id) const {
  for (size_t i = 0; i < std::size(kEnsSwitchIds); ++i)
    if (kEnsSwitchIds[i] == id) return mSwitches[i];
  return nullptr;
}

void PrpFuncEnsForm::open() {
  const bool first = !isOpen();
  PropertiesForm::open();
  if (!first) return;
  for (size_t i = 0; i < std::size(kEnsSwitchIds); ++i) mSwitches[i] = Fetch<VM::PXG::SwitchControl>(*this, kEnsSwitchIds[i]);
  mSnapshots = Fetch<VM::PXG::SwitchControl>(*this, kSnapshots);
  mNoEffect = Fetch<VM::PXG::SwitchControl>(*this, kNoEffect);
  mFile = Fetch<VM::PXG::LabelControl>(*this, kFile);
  mSampleRate = Fetch<VM::PXG::ButtonMenuControl>(*this, kSampleRate);
  mControlRate = Fetch<VM::PXG::ButtonMenuControl>(*this, kControlRate);
  for (uint32_t id : {2u, 6u, 9u, 10u, 48u, 53u, 4u, 7u, 50u, 13u})
    if (VM::PXG::Control* c = getControl(id)) c->addListener(this);
  // These rates are fixed, so the menu is filled once. Each item carries the rate itself as its
  // user value, which the event handler reads back.
  if (mControlRate != nullptr) {
    mControlRate->menu().clear();
    for (int32_t rate : kControlRates) {
      const std::string text = Decimal(rate);
      mControlRate->menu().addItem(text.c_str(), text.c_str(), rate);
    }
  }
  arrangeIcons();
  // Needs the form open and the menu fetched. If no target is set yet it does nothing, and the
  // next update with a target fills the menu.
  fillSampleRateMenu();
}

void PrpFuncEnsForm::fillSampleRateMenu() {
  if (mTarget == nullptr || !isOpen() || mSampleRate == nullptr || mRoot == nullptr) return;
  VM::PXG::PopupMenu& menu = mSampleRate->menu();
  // Every update refills this menu, so without clearing it the rates would pile up.
  menu.clear();
  // Items carry their position in GetRateSettings, not the rate, unlike those of the control-rate
  // menu.
  int32_t index = 0;
  for (int32_t rate : mRoot->GetRateSettings()) {
    const std::string text = Decimal(rate);
    menu.addItem(text.c_str(), text.c_str(), index++);
  }
  showSampleRate();
}

void PrpFuncEnsForm::showSampleRate() {
  if (mTarget == nullptr || !isOpen() || mSampleRate == nullptr) return;
  const TEnsemble* e = ensemble();
  // Without an ensemble the button reads "0".
  mSampleRate->setTextString(Decimal(e != nullptr ? e->GetSampleRate() : 0));
}

void PrpFuncEnsForm::update() {
  if (mTarget == nullptr) return;
  ControlEventHandlerContainer::update();
  TInstr* instr = instrument();
  TEnsemble* e = ensemble();
  SetSwitch(switchControl(kMute), !mTarget->IsPortsActive());
  // A missing instrument shows as off here, while the instrument page leaves its switch unchanged.
  SetSwitch(switchControl(kRecallByMidi), instr != nullptr && instr->GetRecallByMidi() != 0);
  SetSwitch(switchControl(kBpmBySnapshot), e != nullptr && e->GetSetBpmBySnapshot() != 0);
  if (mFile != nullptr) mFile->setTextString(FileText(mTarget));
  fillSampleRateMenu();
  if (mControlRate != nullptr) {
    TAudioEngine* engine = GetAudioEngine(e);
    mControlRate->setTextString(engine != nullptr ? Decimal(engine->GetControlRate()) : std::string());
  }
  showMasterAndLoops(switchControl(kMaster), switchControl(kEventLoops));
}

bool PrpFuncEnsForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (eventId != kValueChanged || mTarget == nullptr) return false;
  const bool on = SwitchState(data);
  TSModul* module = mTarget;
  TInstr* instr = instrument();
  TEnsemble* e = ensemble();
  switch (controlId) {
    case kMute: RunPropertyCommand(e, [&] { return new SetMuteCmd(module, !on); }); break;
    case kRecallByMidi:
      RunPropertyCommand(e, [&] { return new SetRecallByMidiCmd(instr, instr->GetRecallByMidi(), on ? 1 : 0); });
      break;
    case kBpmBySnapshot:
      RunPropertyCommand(e, [&] { return new SetSetBPMBySnapshot(e, e->GetSetBpmBySnapshot(), on ? 1 : 0); });
      break;
    case kMaster: chooseMaster(switchControl(kMaster)); break;
    case kEventLoops: enableLoops(on); break;
    case kSnapshots: showSnapshots(); break;
    case kControlRate: {
      // Straight into the engine, without a step; the root's own menu re-initialises modules.
      TAudioEngine* engine = GetAudioEngine(e);
      // SwitchState accepts null data, but the report is read directly below, so null has to stop
      // here.
      if (engine == nullptr || data == nullptr || mControlRate == nullptr) break;
      // The report holds the chosen position, not the rate: 2 finds the third item, whose user
      // value 100 goes to the engine.
      const auto index = static_cast<int>(static_cast<const VM::PXG::SwitchReport*>(data)->value);
      if (const VM::PXG::PopupMenuItem* item = mControlRate->menu().item(index)) engine->SetControlRate(item->userValue);
      break;
    }
    case kSampleRate:
      // The chosen position is passed on as it is, so the menu must keep the order of
      // GetRateSettings.
      if (mRoot != nullptr && data != nullptr)
        mRoot->SelectSampleRate(static_cast<int32_t>(static_cast<const VM::PXG::SwitchReport*>(data)->value));
      break;
    default: break;
  }
  return true;
}

// ---- the function page

void PropertiesFunctionForm::open() {
  const bool first = !isOpen();
  PropertiesStackedForm::open();
  // mEmpty is the last page made, so once it is set all three exist, and opening again after a
  // close does not add a second set.
  if (!first || mEmpty != nullptr) return;
  mEnsemble = new PrpFuncEnsForm(mRoot);
  mInstrument = new PrpFuncInstrForm(mRoot);
  mEmpty = new PropertiesForm();
  for (VM::PXG::Form* page : {static_cast<VM::PXG::Form*>(mEnsemble), static_cast<VM::PXG::Form*>(mInstrument),
                              static_cast<VM::PXG::Form*>(mEmpty)})
    page->setResourceProvider(resourceProvider());
  // The pages need their resource provider before they are loaded. Only the empty page passes
  // true, as it is the one shown until a target selects another.
  loadAndAddFormBelow(mEnsemble, PrpFuncEnsForm::kFormId, false);
  loadAndAddFormBelow(mInstrument, PrpFuncInstrForm::kFormId, false);
  loadAndAddFormBelow(mEmpty, kEmptyFormId, true);
}

// Each page holds its own target pointer, so clearing only this form's would leave the hidden
// pages pointing at a deleted module. The pages are null before the first opening, hence the
// check.
void PropertiesFunctionForm::forgetTarget() {
  setTarget(nullptr, 0);
  for (PropertiesForm* page : {static_cast<PropertiesForm*>(mEnsemble), static_cast<PropertiesForm*>(mInstrument), mEmpty})
    if (page != nullptr) page->setTarget(nullptr, 0);
}

PropertiesForm* PropertiesFunctionForm::selectPage(TSModul* target) {
  // The type is tested before the root question, so a Fader or a null target gets the empty page.
  // Before the first opening the result is null, as no page exists yet.
  if (target == nullptr || target->mType != kTypeInstrument) return mEmpty;
  return target->IsRootModule() ? static_cast<PropertiesForm*>(mEnsemble) : mInstrument;
}

}  // namespace app
