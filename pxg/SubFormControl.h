// A control that hosts a whole form in its rectangle: the hosted form is drawn where the control
// sits, hears the control's mouse events in its own coordinates, and its controls capture the
// mouse, take the focus and set cursors through the control as if they were the outer form's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pxg/Control.h"
#include "pxg/FormContainer.h"

namespace VM::PXG {

class Form;

class SubFormControl : public Control, public FormContainer {
 public:
  SubFormControl();
  ~SubFormControl() override;
  static const char* typeName() { return "SubForm"; }
  static Control* create() { return new SubFormControl(); }
  static void registerClass();

  // ---- towards the outer form
  bool onEvent(int id, void* data) override;
  void setRect(const TRect& rect) override;
  bool isTransparent() const override;
  bool getOpaqueRegion(QB::Region& region) override;
  bool getUpdateRegion(QB::Region& region, uint32_t flags) override;
  void attach(Form* form) override;
  void detach() override;
  void onNotify() override;
  void paint(WKA::Picture& picture, const QB::Region& region) override;
  // Common record, then version 1, the form type name and the form id.
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;
  // Sets the cursor as this control.
  virtual void setControlCursor(int cursor) { Control::setCursor(cursor); }
  // A form of the form type name from the registry (a plain form when it knows none); null
  // without a name.
  virtual Form* createForm();

  // ---- towards the hosted form
  void onControlEnabledChanged(Control* control) override;
  void onControlShownChanged(Control* control) override;
  void requestFocus(Control* control, Form* form, bool canTakeFocus) override;
  void setKeyboardGrab(Control* control, bool on) override;
  void onFormRegionsChanged() override;
  bool captureMouse(Form* form) override;
  bool releaseMouse() override;
  void setCursor(Form* form, int cursor) override;
  void resetCursor() override;
  void rectToContainer(Form* form, TRect& rect) override;
  void pointToContainer(Form* form, TPoint& point) override;
  void pointToForm(Form* form, TPoint& point) override;
  bool rectToScreen(Form* form, TRect& rect) override;
  bool rectToWindow(Form* form, TRect& rect) override;
  bool pointToScreen(Form* form, TPoint& point) override;
  bool pointToWindow(Form* form, TPoint& point) override;
  bool dispatchEvent(int id, void* data) override { return onEvent(id, data); }
  void onFormDestroyed(Form* form) override;

  using Control::captureMouse;
  using Control::pointToScreen;
  using Control::setCursor;

  void setFormId(uint32_t id) { mFormId = id; }
  void setFormTypeName(const std::string& name) { mFormTypeName = name; }
  uint32_t formId() const { return mFormId; }
  const std::string& formTypeName() const { return mFormTypeName; }
  Form* hostedForm() const { return mHosted; }

 private:
  // The description ids of the forms enclosing this control's outer form, outermost first.
  std::vector<int32_t> enclosingFormIds() const;
  void makeHostedForm();

  uint32_t mFormId = 0;        // the description loaded into the hosted form; 0 none
  Form* mHosted = nullptr;     // owned; made on the first attach with a resource provider
  std::string mFormTypeName;   // registry name of the hosted form's class; empty: a plain form
  bool mTimerStarted = false;  // subscribed to the outer form's control timers
};

}  // namespace VM::PXG
