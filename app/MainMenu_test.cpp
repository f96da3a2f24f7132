// Tests of the main menu: its items, shortcuts and the sample-rate items' labels.
#include "app/MainMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ProgramAudio.h"
#include "app/Startup.h"
#include "app/MainModule.h"
#include "control/TQuorbel.h"
#include "wka/CommandLine.h"

namespace {

std::string Text(const VM::WKA::HMenu& menu, int32_t id) {
  std::string text;
  menu.getItemTextDeep(id, text);
  return text;
}

// The program as its module starts it (the framework's key names come with it), with its device
// bridge.
class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    ASSERT_TRUE(app::StartProgram());  // installs the root controller's relabelling
  }
  void TearDown() override { app::TheMainModule().exit(true); }
};

TEST_F(MainMenu, TheMenuBarHoldsTheProgramsCommandsAndTheirShortcuts) {
  VM::WKA::HMenu bar;
  ASSERT_TRUE(bar.create());
  ASSERT_TRUE(app::BuildMainMenu(bar));
  ASSERT_EQ(bar.getItemCount(), 5);
  const char* titles[] = {"&File", "Se&ttings", "&System", "&View", "&?"};
  for (int i = 0; i < 5; ++i) {
    std::string title;
    EXPECT_TRUE(bar.getItemText(i, title));
    EXPECT_EQ(title, titles[i]);
    EXPECT_EQ(bar.getItemKind(i), VM::WKA::kMenuItemSubMenu);
  }
  EXPECT_EQ(Text(bar, 30002), "E&xit");
  EXPECT_EQ(Text(bar, 1159), "Factor 1/4");
  EXPECT_EQ(Text(bar, 1169), "Factor 4/1");
  EXPECT_EQ(Text(bar, 1228), "MIDI Learn\tCtrl+T");
  EXPECT_EQ(Text(bar, 1253), "Show &Hints\tCtrl+I");
  EXPECT_EQ(Text(bar, 1203), "Audio + MIDI &Settings...");
  EXPECT_EQ(bar.getSubMenu(1).getItemKind(1), VM::WKA::kMenuItemSeparator);
  EXPECT_EQ(bar.getSubMenu(1).getSubMenu(0).getItemCount(), 11);
  bar.destroy();
}

TEST_F(MainMenu, ADevicesRateRelabelsTheSampleRateItems) {
  VM::WKA::HMenu bar;
  ASSERT_TRUE(bar.create());
  app::BuildMainMenu(bar);
  TQuorbel root;  // without a bridge the given rate is the device's
  root.OnSampleRateChanged(48000.0f);
  EXPECT_EQ(Text(bar, 1159), "Factor 1/4");  // no menu given yet
  root.SetMainMenu(bar.getHandle());
  root.OnSampleRateChanged(48000.0f);
  const char* expected[] = {"12000 Hz", "16000 Hz", "24000 Hz", "32000 Hz", "36000 Hz", "48000 Hz",
                            "64000 Hz", "72000 Hz", "96000 Hz", "144000 Hz", "192000 Hz"};
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(Text(bar, 1159 + i), expected[i]) << i;
  // A rate whose fractions truncate: 44100 x 2/3 = 29400, x 1/3 = 14700.
  root.OnSampleRateChanged(44100.0f);
  EXPECT_EQ(Text(bar, 1160), "14700 Hz");
  EXPECT_EQ(Text(bar, 1162), "29400 Hz");
  EXPECT_EQ(Text(bar, 1228), "MIDI Learn\tCtrl+T");
  bar.destroy();
}

}  // namespace
