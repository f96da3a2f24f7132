// Test support of the program's dialogs on the headless backend: an event source that runs a
// script of steps (each step posts what the user does, then one timer tick paints), the form
// library as the program starts it over the program's resource set, and input helpers that aim
// at a control of a dialog's form.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/FormLibrary.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "app/dialogs/StepSource.h"
#include "platform/EventSource.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "platform/WindowMessages.h"
#include "pxg/Control.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace app::test {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousBackend_ = platform::setWindowBackend(&backend);
    previousSource_ = platform::setEventSource(&source);
    ASSERT_TRUE(StartFormLibrary());
    ASSERT_TRUE(provider.open(1, 1));
  }
  void TearDown() override {
    provider.close();
    VM::PXG::Exit_PXG();
    platform::setEventSource(previousSource_);
    platform::setWindowBackend(previousBackend_);
  }

 public:
  // The innermost dialog open, as the class the test expects.
  template <class D>
  static D* openDialog() {
    return dynamic_cast<D*>(ModalDialogOwner());
  }

  void postTo(VM::WKA::WindowBase* window, platform::SystemMessage m) {
    m.kind = platform::SystemMessage::kWindow;
    m.id = window != nullptr ? window->getWindowHandle() : 0;
    source.post(m);
  }
  void key(VM::WKA::WindowBase* window, int virtualKey, int scanCode) {
    platform::SystemMessage m;
    m.code = VM::WKA::kMsgKeyDown;
    m.input.virtualKey = virtualKey;
    m.input.scanCode = scanCode;
    postTo(window, m);
    m.code = VM::WKA::kMsgKeyUp;
    postTo(window, m);
  }
  void enter(VM::WKA::WindowBase* window) { key(window, 13, 28); }
  void escape(VM::WKA::WindowBase* window) { key(window, platform::kVirtualKeyEscape, 1); }
  void closeBox(VM::WKA::WindowBase* window) {
    platform::SystemMessage m;
    m.code = VM::WKA::kMsgClose;
    postTo(window, m);
  }
  void type(VM::WKA::WindowBase* window, const std::string& text) {
    for (char c : text) {
      platform::SystemMessage m;
      m.code = VM::WKA::kMsgChar;
      m.value = static_cast<unsigned char>(c);
      postTo(window, m);
    }
  }
  // The messages of a click at a point of a window's client area, handed to `send` in order: the
  // pointer moved there, then a press and release (twice, the second a double click, for `twice`).
  static void clickMessages(VM::WKA::WindowBase* window, TPoint at, bool twice,
                            const std::function<void(const platform::SystemMessage&)>& send) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window != nullptr ? window->getWindowHandle() : 0;
    m.code = VM::WKA::kMsgMouseMove;
    m.input.x = at.mX;
    m.input.y = at.mY;
    send(m);
    m.code = VM::WKA::kMsgMouseButton;
    m.input.button = 1;
    for (int action : twice ? std::vector<int>{1, 2, 3, 2} : std::vector<int>{1, 2}) {
      m.input.action = action;
      send(m);
    }
  }
  // A click posted to an event source, for its loop to take.
  static void postClickAt(platform::EventSource& to, VM::WKA::WindowBase* window, TPoint at, bool twice = false) {
    clickMessages(window, at, twice, [&to](const platform::SystemMessage& m) { to.post(m); });
  }
  // A click dispatched to the window at once, for a test that runs no event loop: it has acted
  // when this returns.
  static void sendClickAt(VM::WKA::WindowBase* window, TPoint at, bool twice = false) {
    clickMessages(window, at, twice, [](const platform::SystemMessage& m) { VM::WKA::DispatchWindowMessage(m); });
  }
  // A click posted to the fixture's source.
  void clickAt(VM::WKA::WindowBase* window, TPoint at, bool twice = false) { postClickAt(source, window, at, twice); }
  // The centre of a rectangle of a form (form coordinates) in the dialog's client area.
  static TPoint inClient(VM::PXG::FormManager& manager, VM::PXG::Form* form, const TRect& rect) {
    TPoint p((rect.mLeft + rect.mRight) / 2, (rect.mTop + rect.mBottom) / 2);
    manager.pointToContainer(form, p);
    return p;
  }
  void click(VM::PXG::Dialog* dialog, VM::PXG::Form* form, std::uint32_t controlId, bool twice = false) {
    VM::PXG::Control* control = form->getControl(controlId);
    ASSERT_NE(control, nullptr) << controlId;
    clickAt(dialog, inClient(*dialog->formManager(), form, control->rect()), twice);
  }

  platform::HeadlessWindowBackend backend;
  StepSource source;
  VM::PXG::ResourceProvider provider;

 private:
  platform::WindowBackend* previousBackend_ = nullptr;
  platform::EventSource* previousSource_ = nullptr;
};

}  // namespace app::test
