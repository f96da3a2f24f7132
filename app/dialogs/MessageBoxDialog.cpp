// The message box as a form dialog, and the sink that shows every box through it.
#include "app/dialogs/MessageBoxDialog.h"

#include <algorithm>
#include <memory>

#include "pxg/App.h"
#include "pxg/Controls.h"
#include "pxg/Font.h"
#include "pxg/Library.h"
#include "pxg/ResourceManager.h"
#include "pxg/ScrollableForm.h"
#include "pxg/Switch.h"
#include "wka/Application.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace app {

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;

constexpr std::uint32_t kTextFont = 1;
constexpr std::uint32_t kBoxColour = 0xFFF0F0F0u;
constexpr int kMargin = 12;         // around the text and the buttons
constexpr int kButtonGap = 10;      // between two buttons
// The client area is never made narrower than this, unless the width cap in build() is smaller.
constexpr int kMinimumWidth = 160;  // of the client area
// Wider than the bar itself (12), so the text also keeps 4 pixels of extra space beside it.
constexpr int kScrollBarRoom = 16;  // the text's width given up to a vertical bar
constexpr int kScrollBarWidth = 12; // the scrollable form's vertical bar

// A stack of the dialogs that have a live ModalDialogScope, newest last. The pointers are not
// owned. ModalDialogOwner() reads it from the back to find the parent of the next dialog.
std::vector<VM::WKA::WindowBase*>& OpenDialogs() {
  static std::vector<VM::WKA::WindowBase*> dialogs;
  return dialogs;
}

const char* ButtonText(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Ok: return "OK";
    case MessageAnswer::Cancel: return "Cancel";
    case MessageAnswer::Abort: return "Abort";
    case MessageAnswer::Retry: return "Retry";
    case MessageAnswer::Ignore: return "Ignore";
    case MessageAnswer::Yes: return "Yes";
    case MessageAnswer::No: return "No";
    // No button carries None, so it leaves the switch and gets the empty text.
    case MessageAnswer::None: break;
  }
  return "";
}

// Appends the lines of one paragraph (no line feed in it) wrapped to the width.
void WrapParagraph(const std::string& paragraph, const VM::PXG::Font& font, int width,
                   std::vector<std::string>& out) {
  // Measured with the same font id that the labels draw with, so a line that fits here fits its
  // label.
  const auto fits = [&](const std::string& text) { return font.textWidth(text.c_str(), -1) <= width; };
  std::string line;
  std::size_t i = 0;
  while (i < paragraph.size()) {
    // The next word and the blanks before it.
    std::size_t start = i;
    while (i < paragraph.size() && paragraph[i] == ' ') ++i;
    while (i < paragraph.size() && paragraph[i] != ' ') ++i;
    // Blanks stay with the word after them: "ab  cd" is cut into "ab" and "  cd". This keeps the
    // spacing inside a line as written, while a break can drop it.
    const std::string piece = paragraph.substr(start, i - start);
    if (fits(line + piece)) {
      line += piece;
      continue;
    }
    // A new line starts with the word, without its leading blanks.
    std::string word = piece.substr(std::min(piece.find_first_not_of(' '), piece.size()));
    // The line is empty when the very first word is too wide. Nothing is pushed then, so no blank
    // line appears above it.
    if (!line.empty()) out.push_back(line);
    line.clear();
    // A word wider than the line is broken between characters.
    while (!word.empty() && !fits(word)) {
      // Starts at one character even if that alone is too wide. With zero the word would never
      // shrink and the loop would not end.
      std::size_t n = 1;
      while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
      out.push_back(word.substr(0, n));
      word.erase(0, n);
    }
    // What is left of the word opens the next line, and later words may still join it.
    line = word;
  }
  // Pushed even when empty, so an empty paragraph gives one empty line and blank lines in the
  // message survive.
  out.push_back(line);
}

// The font of the set, held while the object lives.
class HeldFont {
 public:
  HeldFont(VM::PXG::ResourceProvider* provider, std::uint32_t id) : provider_(provider), id_(id) {
    // The font stays null without a provider, without a font manager or when acquire() fails.
    // Callers must test get() before using it.
    if (provider_ != nullptr && provider_->fontManager() != nullptr) font_ = provider_->fontManager()->acquire(id_, 0);
  }
  ~HeldFont() {
    // Only a successful acquire is paired with a release. The provider must outlive this object.
    if (font_ != nullptr) provider_->fontManager()->release(id_);
  }
  // A copy would release the same font a second time.
  HeldFont(const HeldFont&) = delete;
  HeldFont& operator=(const HeldFont&) = delete;
  const VM::PXG::Font* get() const { return font_; }

 private:
  VM::PXG::ResourceProvider* provider_;
  std::uint32_t id_;
  VM::PXG::Font* font_ = nullptr;
};

}  // namespace

// Splits at line feeds and wraps each part on its own. "a\r\n\nb" gives "a", "" and "b" if the
// width allows. An empty text gives one empty line, and so does the end of a text that closes with
// a line feed.
std::vector<std::string> WrapMessageText(const std::string& text, const VM::PXG::Font& font, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t feed = text.find('\n', start);
    std::string paragraph = text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
    // Drops the carriage return of a CR LF pair, which would otherwise be measured and drawn as
    // part of the line.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    WrapParagraph(paragraph, font, width, lines);
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  return lines;
}

// Gives null when there is no application, when it is not a pxg App, or when its resources are not
// open. The cast also yields null for a null instance.
VM::PXG::ResourceProvider* RunningAppResources() {
  auto* application = dynamic_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  return application != nullptr && application->resourceProvider().isOpen() ? &application->resourceProvider() : nullptr;
}

// Takes the newest registered dialog that has a window, then the main window, then null. A
// registered dialog without an impl is skipped, since it cannot serve as a parent.
VM::WKA::WindowBase* ModalDialogOwner() {
  const std::vector<VM::WKA::WindowBase*>& open = OpenDialogs();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if ((*it)->impl != nullptr) return *it;
  }
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  VM::WKA::WindowBase* main = application != nullptr ? application->getMainWindow() : nullptr;
  return main != nullptr && main->impl != nullptr ? main : nullptr;
}

ModalDialogScope::ModalDialogScope(VM::WKA::WindowBase* dialog) { OpenDialogs().push_back(dialog); }

// Removes the last entry without looking which dialog it is, so scopes must end in the reverse
// order of their creation. Local objects, as in run(), ensure this.
ModalDialogScope::~ModalDialogScope() { OpenDialogs().pop_back(); }

// The form and its controls see the event first, and onKey or onChar get only what they leave
// unhandled. afterEvent runs last, whether or not the event was handled.
bool KeyForm::onEvent(int id, void* data) {
  bool handled = VM::PXG::Form::onEvent(id, data);
  if (!handled && id == VM::WKA::kEventKeyDown && data != nullptr && onKey) {
    const auto* key = static_cast<const VM::WKA::KeyDownEvent*>(data);
    handled = key->first != 0 && onKey(key->code);
  } else if (!handled && id == VM::WKA::kEventChar && data != nullptr && onChar) {
    handled = onChar(data);
  }
  if (afterEvent) {
    // Moved out and cleared before the call, so the work can set a new afterEvent for a later
    // event without losing it, and an event raised meanwhile does not run the same work again.
    const std::function<void()> work = std::move(afterEvent);
    afterEvent = nullptr;
    work();
  }
  return handled;
}

MessageBoxDialog::MessageBoxDialog(VM::PXG::ResourceProvider* provider, const platform::MessageBoxRequest& request)
    : provider_(provider), request_(request), answers_(platform::answersOf(request.buttons)) {
  taskModal = true;
  setResourceProvider(provider);
  // build() releases its forms into this manager, which therefore has to own them.
  formManager()->setOwnsForms(true);
  // Neither request ends the box by itself: onEvent answers them for the set.
  answers = 0;
}

MessageBoxDialog::~MessageBoxDialog() = default;

// Cancel wins where the set has it, and a lone Ok counts as its own way out. Any other set has no
// neutral answer, so the result is empty and the user must pick a button.
std::optional<MessageAnswer> MessageBoxDialog::escapeAnswer(MessageButtons buttons) {
  const std::vector<MessageAnswer> set = platform::answersOf(buttons);
  if (std::find(set.begin(), set.end(), MessageAnswer::Cancel) != set.end()) return MessageAnswer::Cancel;
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return std::nullopt;
}

// Works once: text_ is set only at the end and blocks a second call. Until then the forms belong
// to local pointers, so an early return frees them and leaves the manager untouched.
bool MessageBoxDialog::build() {
  if (provider_ == nullptr || !provider_->isOpen() || text_ != nullptr) return false;
  const HeldFont font(provider_, kTextFont);
  if (font.get() == nullptr) return false;
  auto row = std::make_unique<KeyForm>();
  row->setResourceProvider(provider_);
  if (!row->load(kMessageBoxFormId)) return false;
  std::vector<VM::PXG::SwitchControl*> buttons;
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto* button = dynamic_cast<VM::PXG::SwitchControl*>(row->getControl(kFirstButtonId + i));
    if (button == nullptr) return false;
    buttons.push_back(button);
  }
  VM::PXG::Control* frame = row->getControl(kDefaultFrameId);
  if (frame == nullptr) return false;

  // The text: wrapped to the widest box, again narrower when it has to scroll.
  const int lineHeight = font.get()->height() + 2;
  const int widest = kMessageBoxMaxWidth - 2 * kMargin;
  lines_ = WrapMessageText(request_.text, *font.get(), widest);
  // Reads lines_ at each call, so the later call for contentHeight sees the second wrapping. With
  // a line height of 16, three lines take 12 + 48 + 6 = 66.
  const auto textHeight = [&] { return kMargin + static_cast<int>(lines_.size()) * lineHeight + kMargin / 2; };
  scrolls_ = textHeight() > kMessageBoxMaxTextHeight;
  if (scrolls_) lines_ = WrapMessageText(request_.text, *font.get(), widest - kScrollBarRoom);
  int longest = 0;
  for (const std::string& line : lines_) longest = std::max(longest, font.get()->textWidth(line.c_str(), -1));

  // The button row: the set's buttons centred, the others hidden, the frame around the default.
  const int buttonWidth = buttons[0]->rect().Width(), buttonHeight = buttons[0]->rect().Height();
  const int count = static_cast<int>(answers_.size());
  // Three buttons of 80 take 240 + 2 * 10 = 260.
  const int rowWidth = count * buttonWidth + (count - 1) * kButtonGap;
  int width = std::max({kMinimumWidth, rowWidth + 2 * kMargin, longest + 2 * kMargin + (scrolls_ ? kScrollBarRoom : 0)});
  // The cap gives way to the button row, so no button is cut off however wide the row is.
  width = std::min(width, std::max(kMessageBoxMaxWidth, rowWidth + 2 * kMargin));
  const int rowHeight = buttonHeight + 2 * kMargin;
  row->setSize({width, rowHeight});
  const int defaultIndex =
      request_.defaultButton >= 0 && request_.defaultButton < count ? request_.defaultButton : 0;
  for (int i = 0; i < 3; ++i) {
    VM::PXG::SwitchControl* button = buttons[static_cast<std::size_t>(i)];
    if (i >= count) {
      // Hidden controls still hear the mouse: one left at its place in the form would take the
      // clicks meant for a shown button over it.
      button->setShown(false);
      button->setEnabled(false);
      continue;
    }
    // With a width of 300 and two buttons of 80 the row is 170 wide, so the buttons start at 65
    // and 155 and leave 65 on the right.
    const int left = (width - rowWidth) / 2 + i * (buttonWidth + kButtonGap);
    button->setRect(TRect(left, kMargin, left + buttonWidth, kMargin + buttonHeight));
    button->setText(ButtonText(answers_[static_cast<std::size_t>(i)]));
    button->addListener(this);
    if (i == defaultIndex) {
      // One pixel larger than the button on every side, so the frame shows around it.
      frame->setRect(TRect(left - 1, kMargin - 1, left + buttonWidth + 1, kMargin + buttonHeight + 1));
    }
  }
  row->onKey = [this, defaultIndex](int code) {
    // Only the low 16 bits are compared, so anything set above them does not matter. Other keys
    // are reported as unhandled.
    if ((code & 0xFFFF) != VM::WKA::KeyCode::kEnter) return false;
    answerWith(answers_[static_cast<std::size_t>(defaultIndex)]);
    return true;
  };

  // The text form: a plain form, or a scrollable one of the tallest text height.
  const int contentHeight = textHeight();
  std::unique_ptr<VM::PXG::Form> text;
  if (scrolls_) {
    auto scroll = std::make_unique<VM::PXG::ScrollableForm>();
    scroll->setResourceProvider(provider_);
    scroll->setBackgroundFillMode(VM::PXG::Background::kColour);
    scroll->setBackgroundColour(kBoxColour);
    scroll->open();
    scroll->resize({width, kMessageBoxMaxTextHeight});
    text = std::move(scroll);
  } else {
    text = std::make_unique<VM::PXG::Form>();
    text->setResourceProvider(provider_);
    text->setBackgroundFillMode(VM::PXG::Background::kColour);
    text->setBackgroundColour(kBoxColour);
    text->setSize({width, contentHeight});
    text->open();
  }
  // A width of 300 leaves 276 for the text, or 260 when it scrolls.
  const int textWidth = width - 2 * kMargin - (scrolls_ ? kScrollBarRoom : 0);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto* label = new VM::PXG::LabelControl();
    label->setId(static_cast<std::uint32_t>(i + 1));
    text->addControl(label);
    label->setFillMode(VM::PXG::Background::kNothing);
    label->setFont(kTextFont);
    label->look().setVerticalAlignment(VM::PXG::Caption::kMiddle);
    label->setLeftInset(0);
    label->setRightInset(0);
    label->setTextString(lines_[i]);
    const int top = kMargin + static_cast<int>(i) * lineHeight;
    label->setRect(TRect(kMargin, top, kMargin + textWidth, top + lineHeight));
  }
  // As wide as the viewport beside the vertical bar: no horizontal bar.
  if (scrolls_) text->setSize({width - kScrollBarWidth, contentHeight});
  // text_ and buttons_ only observe: the manager takes ownership in the calls below. A set text_
  // also tells run() that build() succeeded.
  text_ = text.get();
  buttons_ = row.get();
  formManager()->addFormBelow(text.release(), true);
  formManager()->addFormBelow(row.release(), true);
  return true;
}

// Fails without a successful build(). A null owner opens the box without a parent.
bool MessageBoxDialog::run(VM::WKA::WindowBase* owner) {
  if (text_ == nullptr) return false;
  VM::WKA::WindowParams params;
  params.setTitle(request_.caption.c_str());
  if (owner != nullptr) {
    params.flags |= VM::WKA::WindowParams::kParent;
    params.parent = owner;
  }
  // Registered while the box is open, so a further box shown meanwhile gets this one as its owner.
  // show() looks up the owner before this point, so a box never becomes its own parent.
  const ModalDialogScope scope(this);
  return open(params, VM::WKA::kDialogModal);
}

void MessageBoxDialog::answerWith(MessageAnswer answer) {
  // The first answer stands, and end() is called once even if a key and a button both report.
  if (answer_) return;
  answer_ = answer;
  end();
}

bool MessageBoxDialog::onEvent(int id, void* data) {
  const bool own = VM::PXG::Dialog::onEvent(id, data);
  if ((id == VM::WKA::kEventCloseRequest || id == VM::WKA::kEventCancelRequest) && data != nullptr) {
    // The box ends through the answer, never by the request itself.
    static_cast<VM::WKA::CloseRequestEvent*>(data)->allow = 0;
    // Without an escape answer the request is simply refused and the box stays open.
    if (const std::optional<MessageAnswer> escape = escapeAnswer(request_.buttons)) answerWith(*escape);
    return true;
  }
  return own;
}

bool MessageBoxDialog::onControlEvent(std::uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch || data == nullptr || buttons_ == nullptr) return false;
  const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
  const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
  VM::PXG::Control* button = buttons_->getControl(controlId);
  // An id below the first button wraps round to a huge index, which the size check below rejects
  // along with ids above the set.
  const std::size_t index = controlId - kFirstButtonId;
  // A press counts when the button is released over it.
  if (button == nullptr || mouse == nullptr || index >= answers_.size() || mouse->action != VM::WKA::kMouseRelease ||
      !button->rect().Contains(TPoint(mouse->x, mouse->y))) {
    return true;
  }
  answerWith(answers_[index]);
  return true;
}

// The constructing thread is taken as the GUI thread, so the sink has to be created there.
DialogMessageBoxSink::DialogMessageBoxSink(VM::PXG::ResourceProvider* provider)
    : provider_(provider), guiThread_(std::this_thread::get_id()) {}

// The fallback sink answers when called from another thread, or when the box cannot be built or
// opened, for example without resources.
MessageAnswer DialogMessageBoxSink::show(const platform::MessageBoxRequest& request) {
  if (std::this_thread::get_id() != guiThread_) return fallback_.show(request);
  MessageBoxDialog box(provider_ != nullptr ? provider_ : RunningAppResources(), request);
  if (!box.build() || !box.run(ModalDialogOwner())) return fallback_.show(request);
  if (box.answer()) return *box.answer();
  // Reached when the box ended without an answer. The caller still gets one from its own set: the
  // escape answer, or else the last one.
  if (const std::optional<MessageAnswer> escape = MessageBoxDialog::escapeAnswer(request.buttons)) return *escape;
  return platform::answersOf(request.buttons).back();
}

}  // namespace app
