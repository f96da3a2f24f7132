// The Recorder Settings dialog.
#include "app/dialogs/RecorderSettings.h"

#include <cmath>
#include <memory>

#include "app/dialogs/MessageBoxDialog.h"
#include "audiofiles/AudioEngineDecks.h"
#include "engine/TAudioEngine.h"
#include "pxg/Library.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "structure/TEnsemble.h"
#include "wka/WindowEvents.h"

namespace app {
namespace {

// Moves the recorder's settings between the ensemble's audio engine and a modal form. The
// manager's constructor loads the form, fills it through Show from ReadRecorderSettings and
// registers for its events; run then opens the window. The form handles its mode and slave
// switches itself and passes OK and Cancel on to the manager, which stores the form's Values on OK
// and ends the window in both cases. The engine counts in beats and the form in whole bars, so the
// form remembers the values it was given to tell an untouched field from an edited one.
AudioEngineDecks* DecksOf(TAudioEngine* engine) {
  return engine != nullptr ? dynamic_cast<AudioEngineDecks*>(engine->GetDecks()) : nullptr;
}

}  // namespace

RecorderSettingsValues ReadRecorderSettings(TEnsemble* ensemble) {
  RecorderSettingsValues v;
  TAudioEngine* engine = GetAudioEngine(ensemble);
  if (engine == nullptr) return v;
  v.startMode = engine->GetRecorderStartMode();
  v.stopMode = engine->GetRecorderStopMode();
  v.startOffset = engine->GetRecorderStartPosition();
  v.loopLength = engine->GetRecorderLength();
  // Decks that are missing or of another class leave slavePlayer at false.
  if (AudioEngineDecks* decks = DecksOf(engine)) v.slavePlayer = decks->GetSlavePlayer();
  return v;
}

void StoreRecorderSettings(TEnsemble* ensemble, const RecorderSettingsValues& v) {
  TAudioEngine* engine = GetAudioEngine(ensemble);
  if (engine == nullptr) return;
  engine->SetRecorderStartMode(v.startMode);
  engine->SetRecorderStopMode(v.stopMode);
  engine->SetRecorderStartPosition(v.startOffset < 0 ? 0 : v.startOffset);
  engine->SetRecorderLength(v.loopLength < 0 ? 0 : v.loopLength);
  if (AudioEngineDecks* decks = DecksOf(engine)) decks->SetSlavePlayer(v.slavePlayer);
}

// The division is done on integers, so the rest of a bar is dropped: 7 beats give 1.0, not 1.75.
float BeatsToBars(int32_t beats) { return static_cast<float>(beats / 4); }

int32_t BarsToBeats(float bars) {
  if (!std::isfinite(bars) || bars <= 0.0f) return 0;
  // 2.3 bars give 9.2 and so 9 beats. A product too large for int32_t becomes its maximum, because
  // converting it would be undefined behaviour.
  const double beats = std::trunc(static_cast<double>(bars) * 4.0);
  return beats >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(beats);
}

// ---- the form

void RecorderSettingsForm::Listen(VM::PXG::ControlListener* closer) {
  mCloser = closer;
  for (uint32_t id : kStartIds)
    if (VM::PXG::Control* c = getControl(id)) c->addListener(this);
  for (uint32_t id : kStopIds)
    if (VM::PXG::Control* c = getControl(id)) c->addListener(this);
  for (uint32_t id : {kSlave, kOk, kCancel})
    if (VM::PXG::Control* c = getControl(id)) c->addListener(this);
}

// Turns on the switch at index and the others of the row off. An index outside the row turns the
// whole row off, which Values reads back as mode 0.
void RecorderSettingsForm::Select(const uint32_t* ids, int count, int index) {
  for (int i = 0; i < count; ++i)
    if (auto* s = dynamic_cast<VM::PXG::SwitchControl*>(getControl(ids[i]))) s->setValue(i == index ? 1 : 0);
}

void RecorderSettingsForm::Show(const RecorderSettingsValues& v) {
  // Kept for Beats, which compares the fields with these values later.
  mShown = v;
  Select(kStartIds, 3, v.startMode);
  Select(kStopIds, 4, v.stopMode);
  if (auto* f = dynamic_cast<VM::PXG::ValueEditControl*>(getControl(kOffset))) f->setValue(BeatsToBars(v.startOffset), false, 0, nullptr, true);
  if (auto* f = dynamic_cast<VM::PXG::ValueEditControl*>(getControl(kLength))) f->setValue(BeatsToBars(v.loopLength), false, 0, nullptr, true);
  if (auto* s = dynamic_cast<VM::PXG::SwitchControl*>(getControl(kSlave))) s->setValue(v.slavePlayer ? 1 : 0);
}

RecorderSettingsValues RecorderSettingsForm::Values() const {
  RecorderSettingsValues v;
  auto on = [this](uint32_t id) {
    auto* s = dynamic_cast<VM::PXG::SwitchControl*>(getControl(id));
    return s != nullptr && s->value() != 0;
  };
  for (int i = 0; i < 3; ++i)
    if (on(kStartIds[i])) v.startMode = i;
  for (int i = 0; i < 4; ++i)
    if (on(kStopIds[i])) v.stopMode = i;
  v.startOffset = Beats(kOffset, mShown.startOffset);
  v.loopLength = Beats(kLength, mShown.loopLength);
  v.slavePlayer = on(kSlave);
  return v;
}

int32_t RecorderSettingsForm::Beats(uint32_t field, int32_t shown) const {
  auto* f = dynamic_cast<VM::PXG::ValueEditControl*>(getControl(field));
  if (f == nullptr) return shown < 0 ? 0 : shown;
  // With 6 beats shown the field reads 1; if it still reads 1, the answer is 6 and not the 4 that
  // BarsToBeats would give. Typing 2 gives 8.
  return f->value() == BeatsToBars(shown) ? (shown < 0 ? 0 : shown) : BarsToBeats(f->value());
}

bool RecorderSettingsForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch) return false;
  // A switch counts when the mouse is released over it; a program's own report counts too.
  if (data != nullptr) {
    const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
    const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
    VM::PXG::Control* control = getControl(controlId);
    // Anything but a release inside the control is reported as handled, with no change made.
    if (mouse == nullptr || control == nullptr || mouse->action != VM::WKA::kMouseRelease ||
        !control->rect().Contains(TPoint(mouse->x, mouse->y)))
      return true;
  }
  for (int i = 0; i < 3; ++i)
    if (controlId == kStartIds[i]) return Select(kStartIds, 3, i), true;
  for (int i = 0; i < 4; ++i)
    if (controlId == kStopIds[i]) return Select(kStopIds, 4, i), true;
  if (controlId == kSlave) {
    if (auto* s = dynamic_cast<VM::PXG::SwitchControl*>(getControl(kSlave))) s->setValue(s->value() != 0 ? 0 : 1);
    return true;
  }
  if ((controlId == kOk || controlId == kCancel) && mCloser != nullptr)
    return mCloser->onControlEvent(controlId, eventId, nullptr);
  return false;
}

// ---- the dialog

RecorderSettingsManager::RecorderSettingsManager(TEnsemble* ensemble, VM::PXG::ResourceProvider* provider)
    : mEnsemble(ensemble) {
  setResourceProvider(provider);
  formManager()->setOwnsForms(true);
  // This return and the one after a failed load leave mForm null, so built() and run() answer
  // false.
  if (provider == nullptr || !provider->isOpen()) return;
  auto form = std::make_unique<RecorderSettingsForm>();
  form->setResourceProvider(provider);
  if (!form->load(RecorderSettingsForm::kFormId)) return;
  form->Show(ReadRecorderSettings(mEnsemble));
  form->Listen(this);
  // A borrowed pointer: the form manager owns the form from addFormBelow on, as setOwnsForms was
  // set above.
  mForm = form.get();
  formManager()->addFormBelow(form.release(), true);
}

RecorderSettingsManager::~RecorderSettingsManager() = default;

bool RecorderSettingsManager::run(VM::WKA::WindowBase* owner) {
  if (mForm == nullptr) return false;
  VM::WKA::WindowParams params;
  params.setTitle("Recorder Settings");
  if (owner != nullptr) {
    params.flags |= VM::WKA::WindowParams::kParent;
    params.parent = owner;
  }
  // Cleared for each run, so that an earlier OK does not count for a window that is now cancelled.
  mStored = false;
  const ModalDialogScope scope(this);
  open(params, VM::WKA::kDialogModal);
  return mStored;
}

bool RecorderSettingsManager::onControlEvent(uint32_t controlId, int, void*) {
  if (controlId == RecorderSettingsForm::kOk && mForm != nullptr) {
    StoreRecorderSettings(mEnsemble, mForm->Values());
    mStored = true;
  }
  // Reached for OK and Cancel alike; the values are read and stored before the window ends.
  end();
  return true;
}

}  // namespace app
