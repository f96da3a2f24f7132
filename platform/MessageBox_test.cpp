/*
 * Checks how a message box gets its answer when no user is there. The first test asks
 * defaultAnswer directly, with button sets and indexes in and out of range. The second installs a
 * recording sink and goes through showMessageBox, so it also covers the routing to the installed
 * sink.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MessageBox, DefaultButtonPicksAnswerOfItsSet) {
  struct Case { MessageButtons buttons; int def; MessageAnswer expected; };
  const Case cases[] = {
      {MessageButtons::Ok, 0, MessageAnswer::Ok},
      {MessageButtons::OkCancel, 1, MessageAnswer::Cancel},
      {MessageButtons::AbortRetryIgnore, 2, MessageAnswer::Ignore},
      {MessageButtons::YesNoCancel, 1, MessageAnswer::No},
      {MessageButtons::YesNo, 0, MessageAnswer::Yes},
      {MessageButtons::RetryCancel, 1, MessageAnswer::Cancel},
      {MessageButtons::YesNo, 5, MessageAnswer::Yes},  // out of range: first button
  };
  for (const Case& c : cases) {
    MessageBoxRequest r;
    r.buttons = c.buttons;
    r.defaultButton = c.def;
    EXPECT_EQ(defaultAnswer(r), c.expected) << static_cast<int>(c.buttons) << " " << c.def;
  }
}

TEST(MessageBox, RecordingSinkRecordsAndAnswersAsTold) {
  RecordingMessageBoxSink sink;
  // Declared after sink and so destroyed before it: the former sink is back in place before this
  // one dies.
  ScopedMessageBoxSink scope(&sink);
  sink.answers = {MessageAnswer::No};
  MessageBoxRequest r{"cap", "text", MessageButtons::YesNo, MessageIcon::Question, 0};
  EXPECT_EQ(showMessageBox(r), MessageAnswer::No);
  EXPECT_EQ(showMessageBox(r), MessageAnswer::Yes);  // queue empty: default button
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text, "text");
}

}  // namespace
}  // namespace platform
