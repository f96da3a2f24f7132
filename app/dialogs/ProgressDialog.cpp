// The progress dialog and its worker thread.
#include "app/dialogs/ProgressDialog.h"

#include <functional>

#include "app/dialogs/MessageBoxDialog.h"
#include "platform/TimerService.h"
#include "pxg/Controls.h"
#include "pxg/FormManager.h"
#include "pxg/Switch.h"
#include "wka/Dialog.h"
#include "wka/WindowEvents.h"

namespace app {
namespace {

// The dialog's form: each tick of the form manager's 40 ms timer first applies what the worker
// reported.
class ProgressForm : public VM::PXG::Form {
 public:
  explicit ProgressForm(std::function<void()> tick) : mTick(std::move(tick)) {}
  bool onEvent(int id, void* data) override {
    // Runs before the base class handles the tick, so the controls already hold the new values
    // when the form does its own work for it.
    if (id == VM::PXG::kEventTimerTick) mTick();
    return VM::PXG::Form::onEvent(id, data);
  }

 private:
  std::function<void()> mTick;
};

}  // namespace

// ---- the reporting side

ProgressDialogImpl::~ProgressDialogImpl() { finishThread(); }

// A new range starts a new count, and both change under one lock so that a reader never sees the
// old position with the new range.
void ProgressDialogImpl::setRange(uint32_t range) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mRange = range;
  mPosition = 0;
}

void ProgressDialogImpl::setCancelEnabled(bool enabled) { mCancelEnabled.store(enabled); }

void ProgressDialogImpl::setText(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mText = text;
}

void ProgressDialogImpl::setPosition(uint32_t position) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mPosition = position;
}

void ProgressDialogImpl::advance(uint32_t d) {
  uint32_t p = 0;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    // The sum is made in 64 bits so that a large d cannot wrap round. With range 10 and position
    // 8, a step of 5 gives 13 and is held at 9; a step of 1 gives 9.
    const uint64_t next = static_cast<uint64_t>(mPosition) + d;
    p = next >= mRange ? (mRange == 0 ? 0 : mRange - 1) : static_cast<uint32_t>(next);
  }
  // Called after the lock is released, because setPosition takes the same mutex, which is not
  // recursive. Being virtual, it also lets the dialog mark the change as pending.
  setPosition(p);
}

void ProgressDialogImpl::runJob() {
  if (job == nullptr) return;
  job->mpReport = this;
  job->run();
}

bool ProgressDialogImpl::cancel() {
  // Only sets a flag. The job has to look at isCancelRequested() and return by itself; the thread
  // is not interrupted.
  mCancelRequested.store(true);
  return false;
}

std::string ProgressDialogImpl::text() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mText;
}
uint32_t ProgressDialogImpl::position() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mPosition;
}
uint32_t ProgressDialogImpl::range() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mRange;
}

void ProgressDialogImpl::MyThread::run() {
  // A job's escaping exception would end the program; the window still ends.
  try {
    mpImpl->runJob();
  } catch (...) {
  }
  // Must be the last step: once the GUI thread sees the flag, it ends the window and goes on to
  // join this thread.
  mpImpl->setFinished();
}

bool ProgressDialogImpl::startThread() {
  mThread = std::make_unique<MyThread>(this);
  if (mThread->start(VM::QB::ThreadDefinitions::kLevelNormal, 0)) return true;
  // Without a thread object, a later finishThread() has nothing to wait for.
  mThread.reset();
  return false;
}

void ProgressDialogImpl::finishThread() {
  // May be called repeatedly: run() and both destructors do so, and the calls after the first find
  // no thread.
  if (mThread == nullptr) return;
  mThread->waitForExit();
  mThread->closeHandle();
  mThread.reset();
}

bool ProgressDialogImpl::handleReportEvent(int id, void* data, const platform::TimerEntry* tick) {
  if (id == platform::kTimerEvent) {
    const auto* event = static_cast<const platform::TimerEvent*>(data);
    // Ticks of other timers are ignored when the caller names its own.
    if (event != nullptr && tick != nullptr && event->timer != tick) return false;
    // The exchange clears the flag, so the owner is ended once for each finished job and the
    // dialog can run again.
    if (mFinished.exchange(false) && mpOwner != nullptr) mpOwner->end();
    return false;
  }
  if (id == VM::WKA::kEventCloseRequest || id == VM::WKA::kEventCancelRequest) {
    // The window stays until the job has returned; a request only asks the job to stop.
    if (data != nullptr) static_cast<VM::WKA::CloseRequestEvent*>(data)->allow = 0;
    if (mCancelEnabled.load()) cancel();
    return true;
  }
  return false;
}

// ---- the dialog

ProgressDialog::ProgressDialog(VM::PXG::ManagerContainer* owner, VM::PXG::FormManager* manager, bool owns)
    : VM::PXG::Dialog(owner, manager, owns), ProgressDialogImpl(this) {
  formManager()->setOwnsForms(true);
}

ProgressDialog::~ProgressDialog() {
  // The worker calls the dialog's overrides, so it must be joined here, while the derived part
  // still exists; the base destructor would be too late.
  stopTimer(mTick);
  finishThread();
}

void ProgressDialog::markPending() { mPending.store(true); }

void ProgressDialog::setRange(uint32_t range) {
  // The value is stored before the mark. In the other order the GUI thread could clear the mark,
  // read the old value and miss the new one.
  ProgressDialogImpl::setRange(range);
  markPending();
}
void ProgressDialog::setCancelEnabled(bool enabled) {
  ProgressDialogImpl::setCancelEnabled(enabled);
  markPending();
}
void ProgressDialog::setText(const std::string& text) {
  ProgressDialogImpl::setText(text);
  markPending();
}
void ProgressDialog::setPosition(uint32_t position) {
  ProgressDialogImpl::setPosition(position);
  markPending();
}

void ProgressDialog::applyPending() {
  // The prepared test comes first so that the mark survives until there are controls. Clearing it
  // before the copy means that a report arriving in between sets it again and costs at most one
  // extra update.
  if (!mPrepared || !mPending.exchange(false)) return;
  std::string text;
  uint32_t position = 0, range = 0;
  {
    // Copied under the lock and applied outside it, so the worker doesn't wait while controls are
    // updated.
    const std::lock_guard<std::mutex> lock(mMutex);
    text = mText;
    position = mPosition;
    range = mRange;
  }
  if (mLabel != nullptr) mLabel->setTextString(text);
  if (mBar != nullptr) {
    // A range of 0 means there is no measurable progress: the bar is hidden and keeps its former
    // range.
    if (range != 0) mBar->setRange(range);
    mBar->setShown(range != 0);
    mBar->setEnabled(range != 0);
    mBar->setValue(position);
  }
  if (mCancel != nullptr) {
    mCancel->setShown(isCancelEnabled());
    mCancel->setEnabled(isCancelEnabled());
  }
}

void ProgressDialog::prepare() {
  if (mPrepared) return;
  if (formId != 0) {
    auto form = std::make_unique<ProgressForm>([this] { applyPending(); });
    form->setResourceProvider(getResourceProvider());
    if (form->load(formId)) {
      mForm = form.get();
      // The manager owns the form from here on, as the constructor told it to; mForm only refers
      // to it. A form that fails to load is deleted here, and the dialog goes on without controls.
      formManager()->addFormBelow(form.release(), true);
    }
  }
  if (mForm != nullptr) {
    if (textId != 0) mLabel = dynamic_cast<VM::PXG::LabelControl*>(mForm->getControl(textId));
    if (barId != 0) mBar = dynamic_cast<VM::PXG::LevelMonitorControl*>(mForm->getControl(barId));
    if (cancelId != 0) mCancel = mForm->getControl(cancelId);
    if (mCancel != nullptr) mCancel->addListener(this);
  }
  mPrepared = true;
  // Set even when nothing was reported, so that the controls start from the record and not from
  // the form's own contents.
  mPending.store(true);
  applyPending();
}

bool ProgressDialog::run(const VM::WKA::WindowParams& params, uint32_t flag) {
  prepare();
  mSecondTicks = 0;
  startTimer(&mTick, kTickMs, 0);
  // The job may return before the window is open. Its finished flag stays set until a tick picks
  // it up, so the end is not lost.
  if (!startThread()) {
    stopTimer(mTick);
    mTick = nullptr;
    return false;
  }
  const ModalDialogScope scope(this);
  const bool ran = open(params, flag == 0 ? VM::WKA::kDialogModal : flag);
  stopTimer(mTick);
  mTick = nullptr;
  // Joined before returning, so the caller may delete the job afterwards.
  finishThread();
  return ran;
}

bool ProgressDialog::onControlEvent(uint32_t controlId, int eventId, void*) {
  if (eventId == VM::PXG::kEventSwitch && mCancel != nullptr && controlId == cancelId) return cancel();
  return false;
}

bool ProgressDialog::onEvent(int id, void* data) {
  // Counts just this dialog's own ticks, then lets the event go on to the handlers below.
  if (id == platform::kTimerEvent && data != nullptr && static_cast<platform::TimerEvent*>(data)->timer == mTick)
    ++mSecondTicks;
  if (handleReportEvent(id, data, mTick)) return true;
  return VM::PXG::Dialog::onEvent(id, data);
}

}  // namespace app
