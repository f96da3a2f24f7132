// Tests of the life cycle: the entry module, application installation, the process steps in
// order, the quit request, out-of-memory reports and the version checks.
#include "wka/Module.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "wka/Application.h"
#include "wka/Init.h"
#include "wka/Window.h"

namespace {

using VM::WKA::Application;
using VM::WKA::AppModule;

// Points at the log of the running LifeCycle test. It is null elsewhere, so the Version tests can
// use a RecordingModule without recording anything.
std::vector<std::string>* gLog = nullptr;
void Log(const std::string& s) {
  if (gLog) gLog->push_back(s);
}

// An application that records its calls; each may be told to fail or throw.
class RecordingApp : public Application {
 public:
  ~RecordingApp() override { Log("app deleted"); }
  bool init() override {
    // Logged before the throw, so the log shows that init was reached even when it fails.
    Log("app init");
    if (throwInInit) throw std::bad_alloc();
    if (quitInInit) requestQuit();
    return initResult;
  }
  void exit(bool result) override {
    Log(std::string("app exit ") + (result ? "true" : "false"));
    Application::exit(result);
  }
  bool onEvent(int id, void* data) override {
    // An id picked by these tests to raise bad_alloc inside event handling, where sendEvent has to
    // catch it.
    if (id == 77) throw std::bad_alloc();
    // The answer travels back through data, which points to a bool: true lets the quit go ahead,
    // false vetoes it. The return value only says that the event was handled.
    if (id == VM::WKA::kEventMayQuit) {
      Log("may quit");
      *static_cast<bool*>(data) = !veto;
      return true;
    }
    return Application::onEvent(id, data);
  }
  bool initResult = true;
  bool throwInInit = false;
  // On by default, so that the quit is already requested when RunApplication enters the loop.
  bool quitInInit = true;
  bool veto = false;
};

// A module as the program's: its init installs a RecordingApp, its exit destroys it.
class RecordingModule : public AppModule {
 public:
  bool init() override {
    Log("module init");
    app = new RecordingApp;
    // Must come before the installation, because installApplication runs the application's init at
    // once and the flags would be set too late.
    configure(*app);
    return installApplication(app);
  }
  void exit(bool result) override {
    Log(std::string("module exit ") + (result ? "true" : "false"));
    // Runs the application's exit with the module's stored initResult, not with the argument, then
    // deletes it. After an earlier uninstall there is nothing left to delete and the call does
    // nothing.
    destroyApplication();
  }
  std::function<void(RecordingApp&)> configure = [](RecordingApp&) {};
  // For looking at the application while it lives; the owning pointer is ownApplication. It is not
  // cleared on exit, so it must not be followed after that.
  RecordingApp* app = nullptr;
};

class LifeCycle : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &log; }
  // The log dies with the fixture, so the global pointer is dropped before anything could record
  // into it.
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> log;
};

TEST_F(LifeCycle, TheStepsRunInOrderAndTheEntryIsTheFirstModule) {
  RecordingModule module;
  RecordingModule second;  // constructed later: not the entry
  EXPECT_EQ(VM::WKA::GetEntry(), &module);
  EXPECT_EQ(VMWKAEntry(nullptr, 0), &module);
  EXPECT_EQ(VMWKAEntry(nullptr, -5), &module);
  EXPECT_EQ(VMWKAEntry(nullptr, 1), nullptr);
  EXPECT_EQ(Application::getInstance(), nullptr);
  VM::WKA::SetInstance(platform::instanceModule());
  EXPECT_EQ(module.instance, platform::instanceModule());
  RecordingApp* seen = nullptr;
  module.configure = [&](RecordingApp& app) { seen = &app; };
  VM::WKA::RunApplication();
  // The true in both exit lines is the result of the module's init, kept in initResult and handed
  // on by Framework::exit and uninstallApplication.
  EXPECT_EQ(log, (std::vector<std::string>{"module init", "app init", "module exit true", "app exit true",
                                           "app deleted"}));
  // Shows only that configure was called; the application is already deleted, so the pointer may
  // be compared but not followed.
  EXPECT_NE(seen, nullptr);
  // Unregistered after the shutdown, and no application is left.
  EXPECT_EQ(module.root, nullptr);
  EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST_F(LifeCycle, AFailedInitRunsExitTwiceAndSkipsTheLoop) {
  RecordingModule module;
  module.configure = [](RecordingApp& app) {
    app.initResult = false;
    app.quitInInit = false;  // a loop that ran would never end
  };
  VM::WKA::RunApplication();
  // The first "app exit false" comes from installApplication as soon as init fails, the second
  // from destroyApplication during the shutdown. Init answers false, so Run is never called
  // between them.
  EXPECT_EQ(log, (std::vector<std::string>{"module init", "app init", "app exit false", "module exit false",
                                           "app exit false", "app deleted"}));
}

TEST_F(LifeCycle, InstallationAndTheInstance) {
  RecordingModule module;
  // Calls the framework step directly, without the loop, so the installed state can be examined
  // between init and exit.
  ASSERT_TRUE(VM::WKA::Framework::init(&module));
  EXPECT_EQ(module.root, &module);
  EXPECT_EQ(module.first, &module);
  EXPECT_EQ(module.last, &module);
  EXPECT_EQ(Application::getInstance(), module.app);
  EXPECT_EQ(module.app->module, &module);
  // A second application is refused and the first stays.
  RecordingApp other;
  // The refusal comes before any link is set or init is run, which is why other.module is still
  // null below.
  EXPECT_FALSE(module.installApplication(&other));
  EXPECT_EQ(Application::getInstance(), module.app);
  EXPECT_EQ(other.module, nullptr);
  Application* app = module.uninstallApplication();
  EXPECT_EQ(app, module.app);
  EXPECT_EQ(Application::getInstance(), nullptr);
  EXPECT_EQ(app->module, nullptr);
  EXPECT_EQ(module.uninstallApplication(), nullptr);
  // Uninstalling hands ownership back to the caller, so the test has to delete the application
  // itself.
  delete app;
  // A module destroyed while it owns an application uninstalls and deletes it.
  log.clear();
  {
    // This module is never registered, so its root is null and it serves as its own root for the
    // installation. Its initResult was never set either, hence the "app exit false" in the log.
    RecordingModule owner;
    RecordingApp* owned = new RecordingApp;
    owned->quitInInit = false;
    EXPECT_TRUE(owner.installApplication(owned));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"app init", "app exit false", "app deleted"}));
  // The application is already gone, so this only runs the module's exit and takes the module off
  // its list.
  VM::WKA::Framework::exit(&module);
}

TEST_F(LifeCycle, TheQuitCommandAsksTheProgramWhichMayVeto) {
  struct Window : VM::WKA::WindowImpl {
    int destroyed = 0;
    void destroy() override { ++destroyed; }
  };
  for (bool veto : {false, true}) {
    SCOPED_TRACE(veto);
    RecordingApp app;
    app.veto = veto;
    Window impl;
    VM::WKA::WindowBase main;
    main.impl = &impl;
    app.setMainWindow(&main);
    // The command event carries its id as the first 32-bit integer that data points to.
    std::int32_t quit[] = {VM::WKA::kCommandQuit};
    std::int32_t other[] = {30003};
    EXPECT_FALSE(app.sendEvent(VM::WKA::kEventCommand, other));
    // The quit command counts as handled even when the program vetoes it; the veto shows only in
    // isQuitRequested and in the main window, which is destroyed once without a veto and not at
    // all with one.
    EXPECT_TRUE(app.sendEvent(VM::WKA::kEventCommand, quit));
    EXPECT_EQ(app.isQuitRequested(), !veto);
    EXPECT_EQ(impl.destroyed, veto ? 0 : 1);
    EXPECT_EQ(app.getMainWindow(), &main);
    EXPECT_FALSE(app.sendEvent(5, nullptr));
    main.impl = nullptr;
  }
}

TEST_F(LifeCycle, ExhaustedMemoryShowsItsTextAndEndsCleanly) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  {
    RecordingModule module;
    // The throw passes through installApplication and the module's init up to the catch in Init,
    // which shows the text and answers false; Shutdown then finds the application still owned.
    module.configure = [](RecordingApp& app) { app.throwInInit = true; };
    VM::WKA::RunApplication();
    // The application stays installed: the shutdown destroys it.
    EXPECT_EQ(Application::getInstance(), nullptr);
  }
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Out of memory:\nCannot initialize application!\n");
  RecordingApp app;
  // Here sendEvent itself catches the exception, so the caller just sees an unhandled event.
  EXPECT_FALSE(app.sendEvent(77, nullptr));
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[1].text, "Out of memory:\nCannot process GUI event!\n");
  // In the loop: the plain text, the loop ends and the shutdown still runs.
  struct Thrower : platform::EventTarget {
    // Thrown from a timer event, so it leaves the message loop and is caught in Run, which reports
    // without a text of its own.
    bool onEvent(int, void*) override { throw std::bad_alloc(); }
  } thrower;
  log.clear();
  {
    RecordingModule module;
    module.configure = [&](RecordingApp& a) {
      a.quitInInit = false;
      VM::WKA::TimerEntry* handle = nullptr;
      thrower.startTimer(&handle, 40, 0);
    };
    VM::WKA::RunApplication();
  }
  ASSERT_EQ(sink.shown.size(), 3u);
  EXPECT_EQ(sink.shown[2].text, "Out of memory!");
  EXPECT_EQ(log.back(), "app deleted");
  // The thrower never stops its timer; it is gone because the application was destroyed.
  EXPECT_EQ(platform::guiTimers().count(), 0u);
}

TEST_F(LifeCycle, TitleAcceleratorsAndTheDefaultInterval) {
  RecordingApp app;
  EXPECT_STREQ(app.getTitle(), "");
  app.setTitle("Quorbel");
  EXPECT_STREQ(app.getTitle(), "Quorbel");
  app.setTitle(nullptr);
  EXPECT_STREQ(app.getTitle(), "");
  EXPECT_EQ(app.getDefaultTimerInterval(), 40);
  app.setAccelerator(0x20000043, 1001);
  app.setAccelerator(0x20000043, 1002);
  app.setAccelerator(86, 1003);
  // Three calls give two entries: 0x20000043 is first set to 1001, then replaced by 1002, and 86
  // gets 1003.
  EXPECT_EQ(app.accelerators.size(), 2u);
  EXPECT_EQ(app.accelerators[0x20000043], 1002);
  app.exit(true);
  EXPECT_TRUE(app.accelerators.empty());
}

TEST_F(LifeCycle, ExitStopsTheTimerDriverAndTheDestructorFreesTheTimers) {
  platform::EventTarget target;
  VM::WKA::TimerEntry* handle = nullptr;
  {
    RecordingApp app;
    target.startTimer(&handle, 40, 0);
    EXPECT_NE(platform::guiTimers().driverId(), 0u);
    app.exit(true);
    // Stopping the driver keeps the timer entries: the count stays 1 after exit and falls to 0
    // only when the application is destroyed.
    EXPECT_EQ(platform::guiTimers().driverId(), 0u);
    EXPECT_EQ(platform::guiTimers().count(), 1u);
  }
  EXPECT_EQ(platform::guiTimers().count(), 0u);
}

TEST(Version, TheVersionTextOrTheUnknownOne) {
  std::string out = "Version ";
  EXPECT_TRUE(VM::WKA::AppendVersionText(out, "1.00.001"));
  EXPECT_EQ(out, "Version 1.00.001");
  out = "v";
  EXPECT_FALSE(VM::WKA::AppendVersionText(out, ""));
  EXPECT_EQ(out, "v?.??.???");
  out.clear();
  RecordingModule module;
  EXPECT_TRUE(module.getVersionString(out));
  EXPECT_FALSE(out.empty());
}

TEST(Version, OpenDocumentStartsTheDesktopOpener) {
  std::string program;
  std::vector<std::string> args;
  // The hook stands in for the real launch and captures local variables by reference, so it must
  // be removed before the test returns.
  platform::setLaunchHook([&](const std::string& p, const std::vector<std::string>& a) {
    program = p;
    args = a;
    return true;
  });
  RecordingModule module;
  EXPECT_TRUE(module.openDocument("/home/u/manual page.pdf"));
  platform::setLaunchHook(nullptr);
  EXPECT_EQ(program, "xdg-open");
  // The path arrives as one argument with its space intact, not split into words.
  EXPECT_EQ(args, (std::vector<std::string>{"/home/u/manual page.pdf"}));
}

TEST(VersionDeathTest, AWrongVersionBuildOrKindIsFatal) {
  EXPECT_TRUE(VM::WKA::Init_WKA(VM::WKA::kLibraryVersion, VM::WKA::kLibraryBuild));
  // Balances the successful Init_WKA above before the failing calls.
  VM::WKA::Exit_WKA();
  // EXPECT_EXIT runs its statement in a child process, so the fatal exit does not end the test
  // run. The number closing each message differs (186, 189, 192), which proves that three separate
  // checks fired.
  EXPECT_EXIT(VM::WKA::Init_WKA(0x02000000, 0x60031), ::testing::ExitedWithCode(1), "Error wka.src.Init_WKA:186");
  EXPECT_EXIT(VM::WKA::Init_WKA(0x02010000, 0x60032), ::testing::ExitedWithCode(1), "Error wka.src.Init_WKA:189");
  EXPECT_EXIT(VM::WKA::Init_WKA(0x02010000, 0x70031), ::testing::ExitedWithCode(1), "Error wka.src.Init_WKA:192");
}

}  // namespace
