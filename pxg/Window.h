// The windows that put a form manager on screen: a top-level window of the framework whose whole
// client area is the manager's picture, and a dialog whose client area is covered by a child
// window of that kind. The window copies the picture when it paints and drives the manager with
// a repaint timer from its creation to its destruction.
#pragma once

#include <cstdint>

#include "platform/TimerService.h"
#include "pxg/FormManager.h"
#include "pxg/ManagerContainer.h"
#include "wka/Dialog.h"
#include "wka/GraphicsContext.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {

// The repaint timer's priority: served before the other timers of a tick.
constexpr int kRepaintTimerPriority = -10;

// Copies every field of a creation record (the record itself cannot be copied: it owns its title).
void CopyWindowParams(const WKA::WindowParams& from, WKA::WindowParams& to);
// The record for a window showing the manager: the owner's window as parent when none is given,
// the manager's content size as client size when no size is given.
void CompleteWindowParams(const WKA::WindowParams& from, ManagerContainer* owner, const FormManager* manager,
                          WKA::WindowParams& to);

// The dialog's content window: a child covering its parent's client area.
class DialogChildWindow : public WKA::Window {
 public:
  bool create(const WKA::WindowParams& params) { return createChild(params); }
};

template <class T>
class Window : public ManagerContainer, public T {
 public:
  explicit Window(ManagerContainer* owner = nullptr, FormManager* manager = nullptr, bool owns = true)
      : ManagerContainer(owner, manager, owns) {
    mManager->setOwnerWindow(this);
  }
  // The system window goes while this is still a form window, so its destruction stops the timer;
  // the manager, deleted or kept after this, then knows no window.
  ~Window() override {
    stopRepaintTimer();
    T::destroy();
    if (mManager != nullptr && mManager->getOwner() == this) mManager->setOwnerWindow(nullptr);
  }

  WKA::WindowBase* getWindow() override { return this; }
  void setFormManager(FormManager* manager, bool owns) override {
    ManagerContainer::setFormManager(manager, owns);
    if (mManager != nullptr) mManager->setOwnerWindow(this);
  }

  bool create(const WKA::WindowParams& params) {
    WKA::WindowParams record;
    CompleteWindowParams(params, mOwnerContainer, mManager, record);
    return T::create(record);
  }

  bool onEvent(int id, void* data) override {
    const bool own = T::onEvent(id, data);
    if (mManager == nullptr) return own;
    if (id == WKA::kEventCreated) {
      mManager->paint(mManager->picture(), false);
      stopRepaintTimer();
      this->startTimer(&mTimer, 0, kRepaintTimerPriority);
    } else if (id == WKA::kEventDestroyed) {
      stopRepaintTimer();
    } else if (id == WKA::kEventPaint) {
      // Only a copy: the picture is painted on the timer tick, never inside a paint.
      WKA::GraphicsContext* context = data != nullptr ? static_cast<WKA::PaintEvent*>(data)->context : nullptr;
      mManager->lockLayout();
      if (context != nullptr) {
        context->blitPicture(mManager->picture());
        mManager->drawInvertedFigures(*context);
      }
      mManager->afterPaint(context);
      mManager->unlockLayout();
      return true;
    }
    return mManager->onEvent(id, data) || own;
  }

  platform::TimerEntry* timer() const { return mTimer; }

 private:
  void stopRepaintTimer() {
    if (mTimer == nullptr) return;
    this->stopTimer(mTimer);
    mTimer = nullptr;
  }

  platform::TimerEntry* mTimer = nullptr;  // the repaint timer, null when none runs
};

// A framework dialog whose content is the manager's forms, shown by a child window that covers
// the client area. The manager's owner is the child window: painting, capture and focus go there.
class Dialog : public WKA::Dialog, public ManagerContainer {
 public:
  explicit Dialog(ManagerContainer* owner = nullptr, FormManager* manager = nullptr, bool owns = true);
  ~Dialog() override;

  WKA::WindowBase* getWindow() override { return this; }
  // Both apply to the dialog and to its content window, which never owns the manager.
  void setFormManager(FormManager* manager, bool owns) override;
  void setResourceProvider(ResourceProvider* provider) override;
  // Opens the dialog sized to the content when the record gives no size (modes as the
  // framework's open); false when it is open already.
  bool open(const WKA::WindowParams& params, std::uint32_t mode);
  // A menu open in the dialog takes Escape first: the cancel request then closes the menu alone
  // and the dialog stays (before any handler of the request decides).
  bool sendEvent(int id, void* data) override;
  bool onEvent(int id, void* data) override;

  Window<DialogChildWindow>& content() { return mContent; }

 private:
  Window<DialogChildWindow> mContent;
};

}  // namespace VM::PXG
