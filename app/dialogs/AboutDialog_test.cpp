// Tests of the About box: the version label, the events it takes and the web link.
#include "app/dialogs/AboutDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "wka/Module.h"

namespace app {
namespace {

// Keeps the text of each message and answers Ok at once, so a test never waits for a user.
class RecordingSink : public platform::MessageBoxSink {
 public:
  platform::MessageAnswer show(const platform::MessageBoxRequest& request) override {
    texts.push_back(request.text);
    return platform::MessageAnswer::Ok;
  }
  std::vector<std::string> texts;
};

// Supplies only the two overrides it needs to be created; the version string comes from AppModule
// itself.
class TestModule : public VM::WKA::AppModule {
 public:
  bool init() override { return true; }
  void exit(bool) override {}
};

// Opens the About box's own resource set for each test and diverts message boxes to the recording
// sink. TearDown undoes this before the base fixture is torn down.
class AboutDialogTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(about.open(kAboutResourceSet, kAboutResourceSet));
    // The earlier sink is kept so that TearDown can put it back; the recording one is a member and
    // ends with the fixture.
    previousSink = platform::setMessageBoxSink(&sink);
  }
  void TearDown() override {
    platform::setMessageBoxSink(previousSink);
    // An empty hook replaces the test's own, which may hold references to locals of a test that
    // has ended.
    platform::setLaunchHook({});
    about.close();
    DialogTest::TearDown();
  }
  static std::string versionOf(const AboutDialog& dialog) {
    auto* label = dynamic_cast<VM::PXG::LabelControl*>(dialog.form()->getControl(AboutDialog::kVersionLabelId));
    // A missing label gives a text of its own, so the comparison fails readably and no null
    // pointer is followed.
    return label != nullptr ? label->getText() : "(no label)";
  }

  VM::PXG::ResourceProvider about;
  RecordingSink sink;
  platform::MessageBoxSink* previousSink = nullptr;
};

TEST_F(AboutDialogTest, TheVersionLabelShowsTheModulesVersionOrQuestionMarks) {
  const AboutDialog without("About", nullptr, &about, nullptr);
  ASSERT_TRUE(without.built());
  EXPECT_EQ(versionOf(without), "?.??.???");
  const TestModule module;
  // The expected text is asked of the module, so the test does not depend on a particular version
  // number.
  std::string expected;
  ASSERT_TRUE(module.getVersionString(expected));
  const AboutDialog with("About", nullptr, &about, &module);
  EXPECT_EQ(versionOf(with), expected);
}

TEST_F(AboutDialogTest, OnlyActivationsAreHandledAndOnlyOkAndTheLinkAct) {
  std::vector<std::vector<std::string>> launches;
  // Records each launch as the program followed by its arguments, and returning true reports the
  // browser as started.
  platform::setLaunchHook([&](const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> call{program};
    call.insert(call.end(), args.begin(), args.end());
    launches.push_back(call);
    return true;
  });
  AboutDialog dialog("About", nullptr, &about, nullptr);
  // Neither 100002 nor 1000 is the activation event, so both are refused before the control id
  // matters. The null data in these calls skips the check of the mouse position.
  EXPECT_FALSE(dialog.onControlEvent(AboutDialog::kOkId, 100002, nullptr));
  EXPECT_FALSE(dialog.onControlEvent(AboutDialog::kWebLinkId, 1000, nullptr));
  // Control 7 is the version label: its activation is taken, but it neither closes the box nor
  // launches anything.
  EXPECT_TRUE(dialog.onControlEvent(7, 100001, nullptr));
  EXPECT_FALSE(dialog.closedByOk());
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(dialog.onControlEvent(AboutDialog::kWebLinkId, 100001, nullptr));
  // Exactly one launch with the whole address as a single argument, for a build that keeps the
  // default host.
  EXPECT_EQ(launches, (std::vector<std::vector<std::string>>{{"xdg-open", "http://example.org"}}));
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(AboutDialogTest, ABrowserThatDoesNotStartIsReportedAndTheBoxStaysOpen) {
  platform::setLaunchHook([](const std::string&, const std::vector<std::string>&) { return false; });
  AboutDialog dialog("About", nullptr, &about, nullptr);
  bool openAfterLink = false;
  // The steps run while run() is blocked in the modal box. The second looks at the open dialog
  // after the failed launch, and the third clicks OK, without which run() would not return.
  source.setSteps({[&] { click(&dialog, dialog.form(), AboutDialog::kWebLinkId); },
                   [&] { openAfterLink = openDialog<AboutDialog>() == &dialog; },
                   [&] { click(&dialog, dialog.form(), AboutDialog::kOkId); }});
  ASSERT_TRUE(dialog.run());
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Problems when starting the Internet browser."});
  EXPECT_TRUE(openAfterLink);
  EXPECT_TRUE(dialog.closedByOk());
}

TEST_F(AboutDialogTest, ReturnClosesTheBoxAsOk) {
  AboutDialog dialog("About", nullptr, &about, nullptr);
  source.setSteps({[&] { enter(&dialog); }});
  ASSERT_TRUE(dialog.run());
  // Return sets the same flag as a click on OK, through the form's key handler.
  EXPECT_TRUE(dialog.closedByOk());
}

}  // namespace
}  // namespace app
