// The message box as a form dialog: the caption as title, the text wrapped to the box's width
// (scrolling when it is long) and one button per answer of the set. The default button carries
// a frame and answers Enter; Escape and the close box answer Cancel where the set has it, OK on
// the OK set, and nothing on a set without either. The box is modal to the whole program and
// shows over the innermost dialog the program has open, else over the main window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "pxg/Form.h"
#include "pxg/Window.h"

namespace VM::PXG {
class Font;
class LabelControl;
class ResourceProvider;
}  // namespace VM::PXG

namespace app {

// The form descriptions of the program's own dialogs (resource set 1).
constexpr std::uint32_t kFileChooserFormId = 160;
constexpr std::uint32_t kMessageBoxFormId = 161;

// The widest client area the longest line may grow the box to, and the tallest text shown
// before the text scrolls.
constexpr int kMessageBoxMaxWidth = 480;
constexpr int kMessageBoxMaxTextHeight = 400;

// The lines of a text as the box shows them: broken at each line feed, then wrapped at blanks
// to `width` pixels of `font` (a word wider than that is broken between characters).
std::vector<std::string> WrapMessageText(const std::string& text, const VM::PXG::Font& font, int width);

// The resource set of the running form application; none without one or when it is closed.
VM::PXG::ResourceProvider* RunningAppResources();

// The window a new modal dialog of the program shows over: the innermost dialog open through a
// ModalDialogScope, else the main window (none without one).
VM::WKA::WindowBase* ModalDialogOwner();
class ModalDialogScope {
 public:
  explicit ModalDialogScope(VM::WKA::WindowBase* dialog);
  ~ModalDialogScope();
  ModalDialogScope(const ModalDialogScope&) = delete;
  ModalDialogScope& operator=(const ModalDialogScope&) = delete;
};

// A form that hands the keys its controls leave to a handler (true: taken), and runs work that
// must wait until the event being handled is through (a control's report may not remove the
// control's own rows).
class KeyForm : public VM::PXG::Form {
 public:
  bool onEvent(int id, void* data) override;
  std::function<bool(int code)> onKey;  // the framework key code with its modifier bits
  std::function<bool(void* data)> onChar;  // a typed character no control took
  std::function<void()> afterEvent;     // run once, after the current event
};

class MessageBoxDialog : public VM::PXG::Dialog, public VM::PXG::ControlListener {
 public:
  // Control ids of the button row (form kMessageBoxFormId): the buttons 1 to 3 and the frame.
  static constexpr std::uint32_t kFirstButtonId = 1, kDefaultFrameId = 10;

  MessageBoxDialog(VM::PXG::ResourceProvider* provider, const platform::MessageBoxRequest& request);
  ~MessageBoxDialog() override;

  // Lays the box out; false when its form or font is not in the resources.
  bool build();
  // Shows the box modally over `owner` (none: centred on the work area) until it is answered;
  // false when it could not be shown.
  bool run(VM::WKA::WindowBase* owner);
  // The answer given; none while the box runs, or when it ended without one (the program quit).
  std::optional<platform::MessageAnswer> answer() const { return answer_; }
  // The answer of Escape and the close box; none for a set that has neither Cancel nor is OK
  // alone.
  static std::optional<platform::MessageAnswer> escapeAnswer(platform::MessageButtons buttons);
  // The text's lines as shown, and whether they scroll.
  const std::vector<std::string>& lines() const { return lines_; }
  bool scrolls() const { return scrolls_; }
  VM::PXG::Form* buttonForm() const { return buttons_; }
  VM::PXG::Form* textForm() const { return text_; }

  bool onEvent(int id, void* data) override;
  bool onControlEvent(std::uint32_t controlId, int eventId, void* data) override;

 private:
  void answerWith(platform::MessageAnswer answer);

  VM::PXG::ResourceProvider* provider_;
  platform::MessageBoxRequest request_;
  std::vector<platform::MessageAnswer> answers_;  // of the buttons, in order
  std::vector<std::string> lines_;
  bool scrolls_ = false;
  VM::PXG::Form* text_ = nullptr;   // owned by the manager
  KeyForm* buttons_ = nullptr;      // owned by the manager
  std::optional<platform::MessageAnswer> answer_;
};

// The message-box sink of a program with windows: every box a form dialog over the resource set
// given (none: the running application's, looked up for each box). Boxes asked for from
// another thread than the one that made the sink, or when the box cannot be shown, go to
// standard error and answer the default button, as without windows. A box that ends without an
// answer (the program quits under it) answers as Escape would, or with its last button.
class DialogMessageBoxSink : public platform::MessageBoxSink {
 public:
  explicit DialogMessageBoxSink(VM::PXG::ResourceProvider* provider);
  platform::MessageAnswer show(const platform::MessageBoxRequest& request) override;

 private:
  VM::PXG::ResourceProvider* provider_;
  std::thread::id guiThread_;
  platform::StderrMessageBoxSink fallback_;
};

}  // namespace app
