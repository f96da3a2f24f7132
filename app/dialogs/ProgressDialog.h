// A long job on a worker thread behind a small modal window with a text, a bar and a cancel
// switch. The job reports through ProgressDialogImpl; the GUI thread looks once a second whether
// the job has returned and then ends the window. The worker never touches a control: what it
// reports waits in a guarded record that the GUI thread applies on the form's next 40 ms tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "pxg/Control.h"
#include "pxg/Form.h"
#include "pxg/Window.h"
#include "qb/Thread.h"

namespace VM::PXG {
class LabelControl;
class LevelMonitorControl;
}  // namespace VM::PXG
namespace platform {
struct TimerEntry;
}

namespace app {

class ProgressDialogImpl;

// The work: run() executes on the worker thread and reports only through mpReport, which is
// set before run() is called.
class ProgressDialogJob {
 public:
  virtual ~ProgressDialogJob() = default;
  virtual void run() = 0;
  ProgressDialogImpl* mpReport = nullptr;
};

// The reporting side and the owner of the worker thread.
class ProgressDialogImpl {
 public:
  explicit ProgressDialogImpl(VM::WKA::Dialog* owner) : mpOwner(owner) {}
  virtual ~ProgressDialogImpl();
  ProgressDialogImpl(const ProgressDialogImpl&) = delete;
  ProgressDialogImpl& operator=(const ProgressDialogImpl&) = delete;

  // The range of steps; the position goes back to 0.
  virtual void setRange(uint32_t range);
  virtual void setCancelEnabled(bool enabled);
  virtual void setText(const std::string& text);
  virtual void setPosition(uint32_t position);
  // Moves on by d steps, stopping at range - 1 (at 0 with no range).
  virtual void advance(uint32_t d);
  // Runs the job (when one is set) with this as its reporting interface.
  virtual void runJob();
  virtual void setFinished() { mFinished.store(true); }
  // Asks the job to stop; answers false (the report is not consumed).
  virtual bool cancel();

  bool isCancelRequested() const { return mCancelRequested.load(); }
  bool isCancelEnabled() const { return mCancelEnabled.load(); }
  bool isFinished() const { return mFinished.load(); }
  std::string text() const;
  uint32_t position() const;
  uint32_t range() const;

  // The GUI thread's part: the one-second tick ends the owner once the job has returned (not
  // consumed); the close and cancel requests answer "stay open" and ask the job to stop while
  // cancelling is enabled (consumed). Other events are not taken.
  bool handleReportEvent(int id, void* data, const platform::TimerEntry* tick);

  ProgressDialogJob* job = nullptr;

 protected:
  class MyThread : public VM::QB::Thread {
   public:
    explicit MyThread(ProgressDialogImpl* impl) : mpImpl(impl) {}
    void run() override;

   private:
    ProgressDialogImpl* mpImpl;
  };
  // Starts the worker; false when it could not start (the job then runs nowhere).
  bool startThread();
  // Waits for the worker, closes its handle and deletes it.
  void finishThread();

  VM::WKA::Dialog* mpOwner;
  mutable std::mutex mMutex;  // guards text, position and range
  std::string mText;
  uint32_t mPosition = 0;
  uint32_t mRange = 0;
  std::atomic<bool> mCancelEnabled{true};
  std::atomic<bool> mCancelRequested{false};
  std::atomic<bool> mFinished{false};
  std::unique_ptr<MyThread> mThread;
};

class ProgressDialog : public VM::PXG::Dialog, public ProgressDialogImpl, public VM::PXG::ControlListener {
 public:
  static constexpr int kTickMs = 1000;

  explicit ProgressDialog(VM::PXG::ManagerContainer* owner = nullptr, VM::PXG::FormManager* manager = nullptr,
                          bool owns = true);
  ~ProgressDialog() override;

  // Prepares the form once, starts the one-second tick and the worker, shows the window
  // modally until the job has returned, then joins the worker. Answers whether the window ran;
  // false, with the job run nowhere, when the worker could not start.
  bool run(const VM::WKA::WindowParams& params, uint32_t flag);

  void setRange(uint32_t range) override;
  void setCancelEnabled(bool enabled) override;
  void setText(const std::string& text) override;
  void setPosition(uint32_t position) override;

  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  bool onEvent(int id, void* data) override;
  // GUI thread: the controls take what the worker reported since the last tick.
  void applyPending();

  uint32_t formId = 0, textId = 0, barId = 0, cancelId = 0;
  VM::PXG::Form* form() const { return mForm; }
  int secondTicks() const { return mSecondTicks; }

 private:
  void markPending();
  void prepare();

  VM::PXG::Form* mForm = nullptr;  // owned by the manager
  VM::PXG::LabelControl* mLabel = nullptr;
  VM::PXG::LevelMonitorControl* mBar = nullptr;
  VM::PXG::Control* mCancel = nullptr;
  bool mPrepared = false;
  std::atomic<bool> mPending{false};
  platform::TimerEntry* mTick = nullptr;
  int mSecondTicks = 0;
};

}  // namespace app
