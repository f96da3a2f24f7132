// Tests of the program's message boxes, thrown errors and assertion report.
#include "base/MessageBox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "platform/MessageBox.h"

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;

// Runs the message functions against a recording sink, so that no real box opens: a test queues
// the answer to be pressed, calls a function, then compares the recorded request and the returned
// number. The error tests at the end need no sink and use plain TEST.
class MessageBoxTest : public ::testing::Test {
 protected:
  platform::RecordingMessageBoxSink sink;
  // Holds the address of sink, so it must stay declared after it: members are built in this order
  // and destroyed in reverse.
  platform::ScopedMessageBoxSink scope{&sink};
};

// The table uses plain numbers instead of the kButtons and kAnswer constants, so renumbering a
// constant makes the test fail.
TEST_F(MessageBoxTest, ButtonSetsAndAnswers) {
  const struct {
    int buttons;
    MessageButtons shown;
    MessageAnswer pressed;
    int answer;
  } cases[] = {
      {0, MessageButtons::Ok, MessageAnswer::Ok, 0},
      {1, MessageButtons::OkCancel, MessageAnswer::Ok, 0},
      {1, MessageButtons::OkCancel, MessageAnswer::Cancel, 1},
      {2, MessageButtons::YesNo, MessageAnswer::Yes, 2},
      {2, MessageButtons::YesNo, MessageAnswer::No, 3},
      {3, MessageButtons::YesNoCancel, MessageAnswer::Cancel, 1},
      {4, MessageButtons::RetryCancel, MessageAnswer::Retry, 0},
      {4, MessageButtons::RetryCancel, MessageAnswer::Cancel, 1},
      {0, MessageButtons::Ok, MessageAnswer::Ignore, 0},
      {0, MessageButtons::Ok, MessageAnswer::None, 0},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that the count of one and shown[0] refer to this case's box.
    sink.shown.clear();
    sink.answers = {c.pressed};
    EXPECT_EQ(ShowMessageBoxText(TStr("text"), TStr("cap"), c.buttons), c.answer);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].buttons, c.shown);
    EXPECT_EQ(sink.shown[0].icon, platform::MessageIcon::None);
    EXPECT_EQ(sink.shown[0].defaultButton, 0);
    EXPECT_EQ(sink.shown[0].text, "text");
    EXPECT_EQ(sink.shown[0].caption, "cap");
  }
}

TEST_F(MessageBoxTest, UnknownButtonSetShowsCodeMissing) {
  // These are the nearest numbers on either side of the valid range 0 to 4.
  for (int buttons : {-1, 5}) {
    sink.shown.clear();
    EXPECT_EQ(ShowMessageBoxText(TStr("text"), TStr("cap"), buttons), 0);
    // ASSERT stops the test here; with no box recorded, shown[0] would read beyond the end.
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Code missing");
    EXPECT_EQ(sink.shown[0].buttons, MessageButtons::Ok);
  }
}

TEST_F(MessageBoxTest, CaptionsAndTexts) {
  TMessage message(20003);
  message.SetArg(1, TStr("ens"));
  // One answer is queued, for the first call, where No comes back as 3. The later calls ignore
  // their results.
  sink.answers = {MessageAnswer::No};
  EXPECT_EQ(ShowMessage(message, 2), 3);
  ShowMessageOk(message);
  // Only the id is passed, so the place of the argument vanishes and two blanks stay in the
  // expected text.
  ShowMessageId(20003);
  ShowMessageText("plain", 1);
  ShowMessageTextOk("plain ok");
  TMessage caption;
  // A message can also get its text directly instead of by id; $1 is then filled from argument 1,
  // which gives "Cap x".
  caption.mText = TStr("Cap $1");
  caption.SetArg(1, TStr("x"));
  ShowMessageBoxMsg(message, caption, 0);
  ShowMessageBoxStd("std", "std cap", 0);
  // The seven calls above match the rows below in order, so a call added in between needs its row
  // at the same place.
  ASSERT_EQ(sink.shown.size(), 7u);
  const struct {
    const char *text, *caption;
    MessageButtons buttons;
  } expected[] = {
      {"Not a valid ens file !", "Quorbel", MessageButtons::YesNo},
      {"Not a valid ens file !", "Quorbel", MessageButtons::Ok},
      {"Not a valid  file !", "Quorbel", MessageButtons::Ok},
      {"plain", "Quorbel", MessageButtons::OkCancel},
      {"plain ok", "Quorbel", MessageButtons::Ok},
      {"Not a valid ens file !", "Cap x", MessageButtons::Ok},
      {"std", "std cap", MessageButtons::Ok},
  };
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(sink.shown[i].text, expected[i].text) << i;
    EXPECT_EQ(sink.shown[i].caption, expected[i].caption) << i;
    EXPECT_EQ(sink.shown[i].buttons, expected[i].buttons) << i;
  }
}

// The rows cover the four combinations of message and expression, given or not. Null and empty
// both count as not given, and the line number is printed with its sign.
TEST_F(MessageBoxTest, AssertionReport) {
  const struct {
    const char *expression, *message;
    int line;
    const char* text;
  } cases[] = {
      {"", "THeap::Alloc Error: HeapAlloc returned NULL!", 196,
       "THeap::Alloc Error: HeapAlloc returned NULL!\nin File 'f.cpp' in Line 196"},
      {nullptr, nullptr, 7, "in File 'f.cpp' in Line 7"},
      {"a < b", "", -3, "Expression 'a < b' in File 'f.cpp' in Line -3 is FALSE!"},
      {"p", "msg", 12, "msg\nExpression 'p' in File 'f.cpp' in Line 12 is FALSE!"},
  };
  for (const auto& c : cases) {
    sink.shown.clear();
    ReportAssertion(c.expression, c.message, "f.cpp", c.line);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, c.text);
    EXPECT_EQ(sink.shown[0].caption, "Assertion");
    EXPECT_EQ(sink.shown[0].buttons, MessageButtons::Ok);
  }
}

// Catching std::logic_error instead of TMessageError shows that handlers for the base class
// receive message errors with the expanded text.
TEST(Errors, ThrownTexts) {
  try {
    ThrowMessageId(20003);
    // Reached only when nothing was thrown; without it the test would pass with no text checked.
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Not a valid  file !");
  }
  try {
    ThrowMessageId(20199);  // absent: the empty text
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_THROW(ThrowError("boom"), std::logic_error);
  try {
    ThrowError("boom");
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "boom");
  }
}

TEST(Errors, LastErrorText) {
  errno = ENOENT;
  EXPECT_EQ(LastErrorText(), "No such file or directory");
  // A number the system has no name for. strerror_r alone would still return a text here, so this
  // covers the name check in LastErrorText.
  errno = 98765;
  EXPECT_EQ(LastErrorText(), "");
}

}  // namespace
