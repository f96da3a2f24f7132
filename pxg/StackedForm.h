// A page switcher: a form that shows one of its sub-forms at a time, all at its own top-left and
// of its own size. It has no controls; it paints and routes events only through the current
// sub-form, and passes the sub-forms' window requests (capture, focus, grab, cursor, coordinate
// conversion, a form that opened) up to its own container as requests of its own.
#pragma once

#include <cstdint>

#include "pxg/Form.h"
#include "pxg/FormContainer.h"

namespace VM::PXG {

class StackedForm : public Form, public FormContainer {
 public:
  StackedForm() = default;
  ~StackedForm() override;

  // ---- towards its own container
  bool onEvent(int id, void* data) override;
  bool load(uint32_t id) override { return false; }
  bool readFrom(QB::BinaryStream& stream) override { return false; }
  bool writeTo(QB::BinaryStream& stream) override { return false; }
  void addControl(Control* control) override {}
  void setSize(const TPoint& size) override;
  void setActive(bool active) override;
  bool isTransparent() const override;
  void setContainer(FormContainer* container) override;
  bool takeUpdateRegion(QB::Region& region, uint32_t flags) override;
  void onControlEnabledChanged(Control* control) override;
  void onControlShownChanged(Control* control) override;
  void setKeyboardGrab(Control* control, bool on) override;
  void setCursor(Control* control, int cursor) override {}
  void resetCursor() override;
  void notifyControls() override;
  bool paint(WKA::Picture& picture, const QB::Region& region) override;
  // Shows the first sub-form loaded from description formId (nothing when none); the current
  // one's id becomes the previous page id. While inactive the page is only selected.
  virtual void showPageById(int32_t formId);

  // ---- towards its sub-forms
  void setParent(FormContainer* parent) override { setContainer(parent); }
  size_t addFormBelow(Form* form, bool show) override;
  void showForm(Form* form, bool show) override;
  void removeForm(Form* form) override;
  void removeAllForms() override;
  void setFormSize(Form* form, int32_t width, int32_t height) override {}
  bool captureMouse(Form* form) override;
  bool releaseMouse() override;
  void requestFocus(Control* control, Form* form, bool canTakeFocus) override;
  void setCursor(Form* form, int cursor) override;
  void onFormOpened(Form* form) override;
  bool rectToScreen(Form* form, TRect& rect) override;
  bool rectToWindow(Form* form, TRect& rect) override;
  bool pointToScreen(Form* form, TPoint& point) override;
  bool pointToWindow(Form* form, TPoint& point) override;
  bool dispatchEvent(int id, void* data) override;
  void onFormDestroyed(Form* form) override;

  using Form::pointToScreen;
  using Form::pointToWindow;
  using Form::rectToScreen;
  using Form::rectToWindow;
  using Form::requestFocus;

  Form* currentPage() const { return mCurrent; }
  int32_t previousPageId() const { return mPreviousPageId; }

 private:
  // The first sub-form in entry order other than the given one, or null.
  Form* firstOtherPage(const Form* form) const;

  Form* mCurrent = nullptr;       // the sub-form shown
  int32_t mPreviousPageId = -1;   // the description id current before the last switch by id
};

}  // namespace VM::PXG
