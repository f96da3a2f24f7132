// The message box dialog on the headless backend, driven through the window messages a user
// makes: each button set's buttons and answers (through the base library's boxes), Escape and
// the close box per set, Enter on the default button, wrapping and width, and a long text that
// scrolls with every button still reachable.
#include "app/dialogs/MessageBoxDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/dialogs/FileChooserDialog.h"
#include "base/MessageBox.h"
#include "pxg/Font.h"
#include "pxg/ResourceManager.h"
#include "pxg/Switch.h"
#include "wka/Application.h"
#include "wka/Window.h"

namespace app {
namespace {

using platform::MessageButtons;

class MessageBoxes : public test::DialogTest {
 protected:
  void SetUp() override {
    test::DialogTest::SetUp();
    sink_ = std::make_unique<DialogMessageBoxSink>(&provider);
    scope_ = std::make_unique<platform::ScopedMessageBoxSink>(sink_.get());
  }
  void TearDown() override {
    scope_.reset();
    test::DialogTest::TearDown();
  }
  // The texts of the buttons shown, in order.
  static std::vector<std::string> shownButtons(const MessageBoxDialog& box) {
    std::vector<std::string> texts;
    for (std::uint32_t id = 1; id <= 3; ++id) {
      auto* button = dynamic_cast<VM::PXG::SwitchControl*>(box.buttonForm()->getControl(id));
      if (button != nullptr && button->shown()) texts.push_back(button->look().text());
    }
    return texts;
  }
  void clickButton(int index) {
    auto* box = openDialog<MessageBoxDialog>();
    ASSERT_NE(box, nullptr);
    click(box, box->buttonForm(), MessageBoxDialog::kFirstButtonId + static_cast<std::uint32_t>(index));
  }

  std::unique_ptr<DialogMessageBoxSink> sink_;
  std::unique_ptr<platform::ScopedMessageBoxSink> scope_;
};

TEST_F(MessageBoxes, EachSetShowsItsButtonsAndAnswersTheBaseLibrarysCodes) {
  enum Action { kClick0, kClick1, kClick2, kEnter, kEscape, kClose };
  struct Case {
    int set;
    std::vector<std::string> buttons;
    std::vector<Action> actions;  // each in a step of its own
    int answer;
  };
  const Case cases[] = {
      {kButtonsOk, {"OK"}, {kClick0}, kAnswerOk},
      {kButtonsOk, {"OK"}, {kEscape}, kAnswerOk},
      {kButtonsOk, {"OK"}, {kClose}, kAnswerOk},
      {kButtonsOkCancel, {"OK", "Cancel"}, {kEnter}, kAnswerOk},
      {kButtonsOkCancel, {"OK", "Cancel"}, {kClick1}, kAnswerCancel},
      {kButtonsOkCancel, {"OK", "Cancel"}, {kEscape}, kAnswerCancel},
      {kButtonsYesNo, {"Yes", "No"}, {kClick0}, kAnswerYes},
      {kButtonsYesNo, {"Yes", "No"}, {kClick1}, kAnswerNo},
      // Neither Escape nor the close box guesses an answer: the box stays until a button.
      {kButtonsYesNo, {"Yes", "No"}, {kEscape, kClose, kClick1}, kAnswerNo},
      {kButtonsYesNoCancel, {"Yes", "No", "Cancel"}, {kEnter}, kAnswerYes},
      {kButtonsYesNoCancel, {"Yes", "No", "Cancel"}, {kClick1}, kAnswerNo},
      {kButtonsYesNoCancel, {"Yes", "No", "Cancel"}, {kClick2}, kAnswerCancel},
      {kButtonsYesNoCancel, {"Yes", "No", "Cancel"}, {kEscape}, kAnswerCancel},
      {kButtonsRetryCancel, {"Retry", "Cancel"}, {kClick0}, kAnswerOk},
      {kButtonsRetryCancel, {"Retry", "Cancel"}, {kClose}, kAnswerCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set << ", first action " << c.actions.front());
    std::vector<std::string> shown;
    std::size_t stepsWithBox = 0;
    std::vector<std::function<void()>> steps;
    for (Action action : c.actions) {
      steps.push_back([&, action] {
        auto* box = openDialog<MessageBoxDialog>();
        if (box == nullptr) return;
        ++stepsWithBox;
        shown = shownButtons(*box);
        switch (action) {
          case kClick0: clickButton(0); break;
          case kClick1: clickButton(1); break;
          case kClick2: clickButton(2); break;
          case kEnter: enter(box); break;
          case kEscape: escape(box); break;
          case kClose: closeBox(box); break;
        }
      });
    }
    source.setSteps(steps);
    EXPECT_EQ(ShowMessageBoxText(TStr("Go on?"), TStr("Quorbel"), c.set), c.answer);
    EXPECT_EQ(stepsWithBox, c.actions.size());
    EXPECT_EQ(shown, c.buttons);
    // Every action found the box open, and the last one ended it.
    EXPECT_EQ(source.stepsRun(), c.actions.size());
  }
}

// Wherever the text puts the buttons, a click on each shown button gives its answer (the unused
// buttons of the form, hidden, keep their places and must not take the click).
TEST_F(MessageBoxes, EveryShownButtonAnswersAClickWhateverTheBoxesWidth) {
  const char* texts[] = {"Go on?", "Please select at least one file type!", "Your destination folder does not exist!",
                         "WARNING!\nSome files could not be correct converted.\nPlease have a look in the BatchLog.txt file."};
  const std::pair<int, std::vector<int>> sets[] = {{kButtonsOk, {kAnswerOk}},
                                                   {kButtonsOkCancel, {kAnswerOk, kAnswerCancel}},
                                                   {kButtonsYesNo, {kAnswerYes, kAnswerNo}},
                                                   {kButtonsYesNoCancel, {kAnswerYes, kAnswerNo, kAnswerCancel}}};
  for (const char* text : texts) {
    for (const auto& [set, answers] : sets) {
      for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(testing::Message() << text << ", set " << set << ", button " << i);
        // A second step runs only when the click left the box open (an OK box would then end
        // with Escape's answer, the same as the click's).
        bool leftOpen = false;
        source.setSteps({[&, i] { clickButton(static_cast<int>(i)); },
                         [&] { leftOpen = openDialog<MessageBoxDialog>() != nullptr; }});
        EXPECT_EQ(ShowMessageBoxText(TStr(text), TStr("Quorbel"), set), answers[i]);
        EXPECT_FALSE(leftOpen);
        EXPECT_EQ(source.stepsRun(), 1u);
      }
    }
  }
}

// A form that counts the mouse buttons it hears.
class CountingForm : public VM::PXG::Form {
 public:
  CountingForm() { setSize({100, 100}); }
  bool onEvent(int id, void* data) override {
    if (id == VM::PXG::kEventMouseButton) ++buttons;
    return VM::PXG::Form::onEvent(id, data);
  }
  int buttons = 0;
};

TEST_F(MessageBoxes, TheBoxTakesTheCaptionAsTitleAndIsModalToTheWholeProgram) {
  // Another window of the program, owned by no one: it gets no input while the box is open.
  VM::PXG::Window<VM::WKA::StandaloneWindow> other;
  auto* counting = new CountingForm();
  other.formManager()->setOwnsForms(true);
  other.formManager()->addFormBelow(counting, true);
  VM::WKA::WindowParams params;
  ASSERT_TRUE(other.create(params));
  other.show(true);
  VM::WKA::WindowHandle window = 0;
  source.setSteps({[&] {
                     auto* box = openDialog<MessageBoxDialog>();
                     ASSERT_NE(box, nullptr);
                     window = box->getWindowHandle();
                     EXPECT_EQ(backend.title(window), "Caption");
                     EXPECT_TRUE(backend.isVisible(window));
                     // Without a main window the box is centred on the work area.
                     const TRect outer = backend.outerRect(window), area = backend.workArea();
                     EXPECT_LE(std::abs((outer.mLeft + outer.mRight) - (area.mLeft + area.mRight)), 1);
                     EXPECT_LE(std::abs((outer.mTop + outer.mBottom) - (area.mTop + area.mBottom)), 1);
                     clickAt(&other, TPoint(50, 50));
                   },
                   [&] { enter(openDialog<MessageBoxDialog>()); }});
  platform::MessageBoxRequest request;
  request.caption = "Caption";
  request.text = "Text";
  EXPECT_EQ(platform::showMessageBox(request), platform::MessageAnswer::Ok);
  EXPECT_NE(window, 0u);
  EXPECT_FALSE(backend.exists(window));
  EXPECT_EQ(counting->buttons, 0);
  // Once the box is gone the window hears the user again.
  source.setSteps({[&] { clickAt(&other, TPoint(50, 50)); }});
  platform::SystemMessage m;
  while (source.getMessage(m)) VM::WKA::DispatchSystemMessage(m);
  EXPECT_EQ(counting->buttons, 2);
}

TEST(WindowDialogs, TheHeadlessProgramKeepsTheStandardErrorSinkAndTheCancellingChoosers) {
  platform::HeadlessWindowBackend headless;
  platform::WindowBackend* previous = platform::setWindowBackend(&headless);
  platform::MessageBoxSink* sink = platform::setMessageBoxSink(nullptr);
  platform::setMessageBoxSink(sink);
  platform::FileChooser* chooser = platform::SetFileChooser(nullptr);
  platform::SetFileChooser(chooser);
  InstallWindowDialogs();
  EXPECT_EQ(platform::setMessageBoxSink(sink), sink);
  EXPECT_EQ(platform::SetFileChooser(chooser), chooser);
  platform::setWindowBackend(previous);
}

TEST_F(MessageBoxes, TextWrapsAtBlanksAndLineFeedsAndTheWidthFollowsTheLongestLineUpToTheLimit) {
  VM::PXG::Font* font = provider.fontManager()->acquire(1, 0);
  ASSERT_NE(font, nullptr);
  const auto width = [font](const std::string& s) { return font->textWidth(s.c_str(), -1); };
  const std::string word(30, 'w');
  struct Case {
    std::string text;
    std::size_t lines;  // 0: more than one, as wrapping gives
  };
  const Case cases[] = {
      {"Short", 1},
      {"one\ntwo\n\nfour", 4},
      {std::string(200, 'x'), 0},  // one long word is broken between characters
      {word + " " + word + " " + word + " " + word + " " + word, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    platform::MessageBoxRequest request;
    request.text = c.text;
    MessageBoxDialog box(&provider, request);
    ASSERT_TRUE(box.build());
    const std::vector<std::string>& lines = box.lines();
    if (c.lines != 0) EXPECT_EQ(lines.size(), c.lines);
    else EXPECT_GT(lines.size(), 1u);
    std::string joined;
    int longest = 0;
    for (const std::string& line : lines) {
      EXPECT_LE(width(line), kMessageBoxMaxWidth - 24) << line;
      longest = std::max(longest, width(line));
      joined += line;
    }
    // Nothing is lost but blanks and line feeds.
    std::string expected = c.text;
    std::erase(expected, '\n');
    if (c.text.find(' ') != std::string::npos) std::erase(expected, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, expected);
    const int clientWidth = box.formManager()->getContentSize().mX;
    EXPECT_LE(clientWidth, kMessageBoxMaxWidth);
    EXPECT_EQ(clientWidth, std::max(160, longest + 24));
    EXPECT_FALSE(box.scrolls());
  }
  provider.fontManager()->release(1);
}

TEST_F(MessageBoxes, AFortyLineTextScrollsAndEveryButtonStaysReachable) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + "\n";
  VM::WKA::Size client;
  bool scrolls = false;
  source.setSteps({[&] {
    auto* box = openDialog<MessageBoxDialog>();
    ASSERT_NE(box, nullptr);
    scrolls = box->scrolls();
    box->getSize(client, true);
    clickButton(2);  // Cancel, the last one
  }});
  EXPECT_EQ(ShowMessageBoxText(TStr(text.c_str()), TStr("Long"), kButtonsYesNoCancel), kAnswerCancel);
  EXPECT_TRUE(scrolls);
  EXPECT_LE(client.height, kMessageBoxMaxTextHeight + 60);
}

TEST_F(MessageBoxes, ABoxThatCannotBeShownGoesToStandardErrorWithTheDefaultAnswer) {
  DialogMessageBoxSink closed(nullptr);  // no application resources
  platform::MessageBoxRequest request;
  request.buttons = MessageButtons::YesNo;
  testing::internal::CaptureStderr();
  EXPECT_EQ(closed.show(request), platform::MessageAnswer::Yes);
  testing::internal::GetCapturedStderr();
  // A quit under an open box ends it with the answer Escape would give, else its last button.
  source.setSteps({});
  EXPECT_EQ(sink_->show(request), platform::MessageAnswer::No);
  request.buttons = MessageButtons::OkCancel;
  source.setSteps({});
  EXPECT_EQ(sink_->show(request), platform::MessageAnswer::Cancel);
}

}  // namespace
}  // namespace app
