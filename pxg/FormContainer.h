// What holds forms: a window's form manager, a stacked form or a sub-form control. It places its
// forms at origins, routes input to them, keeps track of the form under the mouse and the one
// holding the capture, and converts coordinates for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pxg/Control.h"

namespace VM::WKA {
class WindowBase;
}

namespace VM::PXG {

class Form;
class ResourceProvider;

class ManagerContainer;

class FormContainer {
 public:
  static constexpr size_t kMaxForms = 64;
  struct Entry {
    Form* form;
    TRect rect;  // in container coordinates; its size is the form's
  };

  FormContainer() = default;
  // Removes every form, deleting them only when the container owns its forms.
  virtual ~FormContainer();
  FormContainer(const FormContainer&) = delete;
  FormContainer& operator=(const FormContainer&) = delete;

  virtual void setParent(FormContainer* parent) { mParent = parent; }
  virtual bool onEvent(int id, void* data) { return dispatchEvent(id, data); }
  // Each answers the number of forms; a form beyond kMaxForms is refused (the count unchanged).
  virtual size_t addForm(Form* form, const TRect& rect, bool show);
  virtual size_t addFormBelow(Form* form, bool show);
  virtual size_t loadAndAddForm(Form* form, uint32_t formId, const TRect& rect, bool show);
  virtual size_t loadAndAddFormBelow(Form* form, uint32_t formId, bool show);
  // Hides, takes out and closes the form (deleting it when the container owns its forms); the
  // hover, capture and cursor states forget it.
  virtual void removeForm(Form* form);
  virtual void removeAllForms();
  virtual void layoutChanged(Form* form) { arrangeForms(form); }
  virtual void showForm(Form* form, bool show);
  virtual void swapForms(Form* hide, Form* show);
  virtual void setFormSize(Form* form, int32_t width, int32_t height);
  virtual void onControlEnabledChanged(Control* control) = 0;
  virtual void onControlShownChanged(Control* control) = 0;
  virtual void requestFocus(Control* control, Form* form, bool canTakeFocus) = 0;
  virtual void setKeyboardGrab(Control* control, bool on) = 0;
  virtual void onFormRegionsChanged() {}
  // True when the capture form changed.
  virtual bool captureMouse(Form* form);
  // True when a capture form was recorded.
  virtual bool releaseMouse();
  virtual void setCursor(Form* form, int cursor) { mCursorForm = form; }
  virtual void resetCursor() { mCursorForm = nullptr; }
  virtual void endKeyboardGrab();
  virtual void onFormOpened(Form* form);
  // Marks every form for a full redraw.
  virtual void arrangeForms(Form* form);
  virtual void onTimer(void* data);
  // Forms not in the container leave the value unchanged.
  virtual void rectToContainer(Form* form, TRect& rect);
  virtual void pointToContainer(Form* form, TPoint& point);
  virtual void pointToForm(Form* form, TPoint& point);
  virtual bool rectToScreen(Form* form, TRect& rect) = 0;
  virtual bool rectToWindow(Form* form, TRect& rect) = 0;
  virtual bool pointToScreen(Form* form, TPoint& point) = 0;
  virtual bool pointToWindow(Form* form, TPoint& point) = 0;
  virtual ManagerContainer* getOwner() { return mParent != nullptr ? mParent->getOwner() : nullptr; }
  virtual bool dispatchEvent(int id, void* data);
  virtual bool dispatchMouseEvent(int id, void* data);

  void moveForm(Form* form, const TPoint& point);
  Form* getForm(size_t index) const { return index < mCount ? mEntries[index].form : nullptr; }
  // The first active form with a non-empty rectangle holding the point.
  Form* formAt(const TPoint& point) const;
  size_t formCount() const { return mCount; }
  const Entry* entryOf(const Form* form) const;
  bool contains(const Form* form) const { return entryOf(form) != nullptr; }
  // A form that goes away while still held: its entry and every state naming it are dropped.
  virtual void onFormDestroyed(Form* form);
  void setOwnsForms(bool owns) { mOwnsForms = owns; }
  bool ownsForms() const { return mOwnsForms; }
  Form* captureForm() const { return mCaptureForm; }
  Form* hoverForm() const { return mHoverForm; }
  Form* cursorForm() const { return mCursorForm; }
  FormContainer* parent() const { return mParent; }
  // Raised around work during which nothing may paint (a window copying the picture).
  void lockLayout() { ++mLayoutLock; }
  void unlockLayout() { --mLayoutLock; }

 protected:
  Entry* findEntry(const Form* form);
  // Sends the event to the form with the record's point in the form's coordinates, restoring
  // the caller's record afterwards.
  bool sendMouseTo(Form* form, int id, void* data);
  // Drops the form from the capture, hover and cursor states.
  virtual void forgetForm(Form* form);
  // Takes the entry out, keeping the order of the others.
  void eraseEntry(Form* form);
  // The forms of the active entries now (a handler may remove forms while they are visited).
  size_t activeForms(Form** out) const;

  FormContainer* mParent = nullptr;  // the container of the form holding this one; null for a manager
  Entry mEntries[kMaxForms] = {};    // placed forms in insertion order
  size_t mCount = 0;                 // entries in use
  bool mOwnsForms = false;           // removing a form deletes it
  int mTimerDepth = 0;               // a tick is being forwarded
  int mLayoutLock = 0;               // above 0: no painting during a layout
  Form* mCaptureForm = nullptr;      // the form whose control holds the mouse capture
  Form* mHoverForm = nullptr;        // the form under the mouse
  Form* mCursorForm = nullptr;       // the form that last set a cursor
};

}  // namespace VM::PXG
