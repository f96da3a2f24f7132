// The root container of one window: an off-screen picture as large as its active forms stacked,
// repainted where the forms changed on every timer tick, with the window's client area kept at
// that size, and the window-wide states: mouse capture, keyboard focus, a keyboard grab and an
// overlay form for popups.
#pragma once

#include <memory>
#include <optional>

#include "platform/Picture.h"
#include "qb/Region.h"
#include "pxg/Form.h"
#include "pxg/FormContainer.h"
#include "pxg/ManagerContainer.h"

namespace VM::WKA {
class GraphicsContext;
}

namespace VM::PXG {

class FormManager : public FormContainer {
 public:
  FormManager();
  ~FormManager() override;

  bool onEvent(int id, void* data) override;
  void layoutChanged(Form* form) override;
  void removeForm(Form* form) override;
  void removeAllForms() override;
  void onControlEnabledChanged(Control* control) override;
  void onControlShownChanged(Control* control) override;
  void requestFocus(Control* control, Form* form, bool canTakeFocus) override;
  void setKeyboardGrab(Control* control, bool on) override;
  bool captureMouse(Form* form) override;
  bool releaseMouse() override;
  void setCursor(Form* form, int cursor) override;
  void resetCursor() override;
  void endKeyboardGrab() override;
  void arrangeForms(Form* form) override;
  void onTimer(void* data) override;
  void rectToContainer(Form* form, TRect& rect) override;
  void pointToContainer(Form* form, TPoint& point) override;
  void pointToForm(Form* form, TPoint& point) override;
  bool rectToScreen(Form* form, TRect& rect) override;
  bool rectToWindow(Form* form, TRect& rect) override;
  bool pointToScreen(Form* form, TPoint& point) override;
  bool pointToWindow(Form* form, TPoint& point) override;
  ManagerContainer* getOwner() override { return mOwner; }
  bool dispatchEvent(int id, void* data) override;
  void onFormDestroyed(Form* form) override;
  virtual void afterPaint(void* paintContext) {}
  // Shows the control alone in the overlay form, closing an open overlay first.
  virtual void openOverlay(Control* control);
  virtual bool closeOverlay();

  void setOwnerWindow(ManagerContainer* owner) { mOwner = owner; }
  WKA::WindowBase* getWindow() const { return mOwner != nullptr ? mOwner->getWindow() : nullptr; }
  TPoint getContentSize() const;
  // False while a layout operation runs (nothing painted; the dirty regions stay).
  bool paint(WKA::Picture& picture, bool dirtyOnly);
  WKA::Picture& picture() { return *mPicture; }
  Form& overlay() { return *mOverlay; }
  Control* focusControl() const { return mFocusControl; }
  Form* focusForm() const { return mFocusForm; }
  Control* grabControl() const { return mGrabControl; }
  // Whether the overlay (an open popup menu) shows.
  bool overlayShown() const { return mOverlay && mOverlay->active(); }
  bool fitWindow() const { return mFitWindow; }

  // Figures shown over the picture on the window with inverted pixels: a rubber band's frame and
  // a line being dragged, in window client coordinates (null: none). They never enter the
  // picture; every copy of the picture to the window inverts them again over what it copied, so
  // whatever repaints under them leaves nothing behind. A change invalidates the window where
  // the figure was and where it goes.
  void setInvertedFrame(const TRect* frame);
  void setInvertedLine(const TPoint* from, const TPoint* to);
  // Inverts the figures on the paint context (inside its paint rectangle), after the copy.
  void drawInvertedFigures(WKA::GraphicsContext& context);

 protected:
  void forgetForm(Form* form) override;
  void clearFocus();

  bool mFitWindow = true;              // layout changes resize the client area (off while doing so)
  ManagerContainer* mOwner = nullptr;  // what shows the manager, and through it the window
  std::unique_ptr<WKA::Picture> mPicture;  // the content size, the window copies from it
  std::unique_ptr<Form> mOverlay;      // drawn above all forms, events first while shown
  uint32_t mOverlayControlId = 0;      // the control last put into the overlay
  bool mLayoutGuard = false;           // layoutChanged ignores nested calls
  Control* mFocusControl = nullptr;    // receives the keyboard
  bool mEnding = false;                // being destroyed: its controls lose the focus silently
  Form* mFocusForm = nullptr;          // holds the focus control
  // Records the grab control and keeps the application's keyboardGrabbed in step with it.
  void setGrabControl(Control* control);
  Control* mGrabControl = nullptr;     // gets keys before all forms until a click elsewhere

 private:
  struct InvertedLine {
    TPoint from, to;
  };
  void invalidateFigure(const TRect& bounds);
  std::optional<TRect> mInvertedFrame;        // the rubber band's frame, window coordinates
  std::optional<InvertedLine> mInvertedLine;  // the dragged line, window coordinates
  QB::Region mUncovered;  // where a closed overlay was drawn: the forms repaint it next
};

}  // namespace VM::PXG
