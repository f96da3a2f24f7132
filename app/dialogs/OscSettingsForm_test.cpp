// The OSC settings window over the root controller's ensemble on loopback: Activate and Apply
// with their failures, the sync roles and the master menu as the net sync state shows them,
// a second instance found by Scan, remotes added by hand, the test message, the monitor and the
// time-sync status of a followed instance.
#include "app/dialogs/OscSettingsForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/Startup.h"
#include "engine/TAudioEngine.h"
#include "osc/OSCPortManager.h"
#include "osc/OSCTimeSync.h"
#include "osc/OscEnsemble.h"
#include "osc/OscSettingsModel.h"
#include "platform/MessageBox.h"
#include "pxg/ButtonMenu.h"
#include "pxg/ListControl.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"

namespace app::test {
namespace {

// The engine's OSC steps of one ensemble, run by the test in place of the audio thread.
struct Blocks {
  // The port manager is put into the hooks before the engine gets them, so the first block the
  // engine steps already has its ports.
  explicit Blocks(TEnsemble& e) : ensemble(e), engine(GetAudioEngine(&e)) {
    hooks.SetPortManager(e.GetOscPortManager());
    engine->SetHooks(&hooks);
  }
  // The engine holds only a pointer to hooks, so it must let go of it before that member is
  // destroyed.
  ~Blocks() { engine->SetHooks(nullptr); }
  // One call stands for one block: the block's start, its frame 0, then the GUI work the
  // connections have queued. OSC input shows in the form only after such rounds, which is why
  // tests wait with until() instead of sleeping.
  void Run() {
    hooks.BeginBlock(*engine, 64);
    hooks.Frame(*engine, 0);
    ensemble.GetConnections()->RunPendingGuiWork();
  }
  TEnsemble& ensemble;
  TAudioEngine* engine;
  TOSCEngineHooks hooks;
};

// Each test works on one started program with one ensemble. The helpers set a control's value and
// send the listeners the report that a user's action would cause, so no mouse or key event is
// needed. Message boxes go to sink, where shown() collects them.
class OscSettingsWindow : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    setenv("QUORBEL_OSC_BROADCAST", "127.255.255.255", 1);
    ASSERT_TRUE(app::StartProgram());
    ASSERT_TRUE(root.CreateEnsemble());
    port = root.GetEnsemble()->GetOscPortManager();
    ASSERT_NE(port, nullptr);
    // There is no owner to take a resource provider from, so the fixture's own is passed.
    form = std::make_unique<OscSettingsForm>(root, nullptr, &provider);
    ASSERT_TRUE(form->build());
    blocks = std::make_unique<Blocks>(*root.GetEnsemble());
  }
  void TearDown() override {
    // Blocks detaches its hooks from the ensemble's engine and the form holds a reference to root,
    // so both have to go before root closes.
    blocks.reset();
    form.reset();
    root.Close();
    DialogTest::TearDown();
  }

  // Uses EXPECT because the fatal assertions work only in functions that return void; the id in
  // the message tells which control was missing or of another type.
  template <class C>
  C* control(uint32_t id) {
    auto* c = dynamic_cast<C*>(form->form().getControl(id));
    EXPECT_NE(c, nullptr) << id;
    return c;
  }
  // What a click on a switch reports (its value set as the click leaves it).
  void press(uint32_t id, uint32_t value) {
    auto* s = control<VM::PXG::SwitchControl>(id);
    s->setValue(value);
    VM::PXG::SwitchReport report{VM::PXG::kEventMouseButton, nullptr, value};
    s->notifyListeners(VM::PXG::kEventSwitch, &report, false);
  }
  // For switches that act as buttons: the report repeats the present value, and only the event
  // matters.
  void click(uint32_t id) { press(id, control<VM::PXG::SwitchControl>(id)->value()); }
  // A choice of the button menu's item with this text.
  void choose(uint32_t id, const std::string& text) {
    auto* menu = control<VM::PXG::ButtonMenuControl>(id);
    // Items are matched by text and the first match wins; its index becomes both the menu's value
    // and the reported one.
    for (int i = 0; i < menu->menu().itemCount(); ++i) {
      if (menu->menu().item(i)->text != text) continue;
      menu->setValue(static_cast<uint32_t>(i));
      VM::PXG::SwitchReport report{VM::PXG::kEventMenuChoice, nullptr, static_cast<uint32_t>(i)};
      menu->notifyListeners(VM::PXG::kEventSwitch, &report, false);
      return;
    }
    ADD_FAILURE() << "no item " << text;
  }
  // The commit event is what the form acts on. For field 36 it is the whole action: committing the
  // text sends the test message.
  void type(uint32_t id, const std::string& text) {
    auto* field = control<VM::PXG::TextEditControl>(id);
    field->setText(text);
    VM::PXG::TextEditReport report{0, nullptr, text.c_str()};
    field->notifyListeners(VM::PXG::kEventTextCommitted, &report, false);
  }
  void number(uint32_t id, float value) {
    auto* field = control<VM::PXG::ValueEditControl>(id);
    field->setValue(value, false, 0, nullptr, true);
    VM::PXG::ValueEditReport report{0, nullptr, value, 1};
    field->notifyListeners(VM::PXG::kEventValueEdit, &report, false);
  }
  // Also reads the shown text of menu 25. An id of neither kind gives "(none)", so a comparison
  // fails with a readable text.
  std::string text(uint32_t id) {
    if (auto* field = dynamic_cast<VM::PXG::TextEditControl*>(form->form().getControl(id))) return field->getText();
    if (auto* s = dynamic_cast<VM::PXG::SwitchControl*>(form->form().getControl(id))) return s->look().text();
    return "(none)";
  }
  VM::PXG::ListControl& list() { return *control<VM::PXG::ListControl>(15); }
  // Column 0 holds the ident, 1 the address and 2 the port; -1 means no such row.
  int32_t rowOf(const std::string& ident) {
    for (int32_t r = 0; r < static_cast<int32_t>(list().rowCount()); ++r)
      if (list().row(r)->text[0] == ident) return r;
    return -1;
  }
  // Empties the sink, so each check sees just the messages since the previous call. Tests also
  // call it with the result unused, to drop messages they don't care about.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const auto& r : sink.shown) out.push_back(r.text);
    sink.shown.clear();
    return out;
  }
  // Starts OSC through Activate on a free port of the range the pings reach.
  uint16_t activate(const std::string& ident) {
    // A port may be held by another process, so up to 16 are tried. Each failed try can leave a
    // message box in the sink; these are dropped once a start succeeds. 0 means that no port was
    // free.
    for (uint16_t p = 10000; p <= 10015; ++p) {
      type(2, ident);
      number(32, p);
      press(1, 1);
      if (port->isRunning()) {
        shown();
        return p;
      }
    }
    return 0;
  }
  // Runs blocks of both ensembles until done, at most 2 s.
  bool until(const std::function<bool()>& done, Blocks* other = nullptr) {
    // 400 rounds with a 5 ms pause make the 2 s. The condition is tested after the blocks, so it
    // sees what this round received.
    for (int i = 0; i < 400; ++i) {
      blocks->Run();
      if (other != nullptr) other->Run();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Declared before scoped, which keeps its address: members are destroyed in reverse order, so
  // the sink outlives its registration.
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped{&sink};
  TQuorbel root;
  TOSCPortManager* port = nullptr;
  std::unique_ptr<OscSettingsForm> form;
  std::unique_ptr<Blocks> blocks;
};

TEST_F(OscSettingsWindow, ActivateStartsWithTheAppliedIdentAndATakenPortSwitchesItOffAgain) {
  // Port 80 is taken as 1025.
  type(2, "a|b");
  number(32, 80);
  press(1, 1);
  // Both outcomes are valid, since something else on the machine may hold port 1025. Either way
  // the ident has been applied, with "|" turned into "_".
  if (port->isRunning()) {
    EXPECT_EQ(port->getLocalPort(), 1025);
    EXPECT_EQ(control<VM::PXG::SwitchControl>(1)->value(), 1u);
    EXPECT_EQ(control<VM::PXG::ValueEditControl>(32)->value(), 1025.0f);
  } else {
    EXPECT_EQ(shown(), (std::vector<std::string>{"allocation of network port 1025 failed, please try a different port"}));
    EXPECT_EQ(control<VM::PXG::SwitchControl>(1)->value(), 0u);
  }
  EXPECT_EQ(port->getLocalIdent(), "a_b");
  EXPECT_EQ(text(2), "a_b");
  press(1, 0);
  EXPECT_FALSE(port->isRunning());

  // Another ensemble holds the port: Activate says so and goes off; Apply says so too.
  const uint16_t used = activate("x");
  ASSERT_NE(used, 0);
  // activate() has only proved that the port is free; OSC goes off again so that the other
  // ensemble can take it.
  press(1, 0);
  TEnsemble other(nullptr);
  OscSettingsModel holder(other);
  ASSERT_TRUE(holder.applyAndStart("holder", used));
  shown();
  number(32, used);
  press(1, 1);
  const std::string failed = "allocation of network port " + std::to_string(used) + " failed, please try a different port";
  // Comparing the whole vector also proves that just one message box came up.
  EXPECT_EQ(shown(), (std::vector<std::string>{failed}));
  EXPECT_EQ(control<VM::PXG::SwitchControl>(1)->value(), 0u);
  EXPECT_FALSE(port->isRunning());
  click(23);
  EXPECT_EQ(shown(), (std::vector<std::string>{failed}));
  EXPECT_EQ(control<VM::PXG::SwitchControl>(1)->value(), 0u) << "Apply shows what runs";
  // Without OSC the test message only says so.
  type(36, "hello");
  EXPECT_EQ(shown(), (std::vector<std::string>{"OSC is inactivate!"}));
}

TEST_F(OscSettingsWindow, RoleSwitchesAndMasterMenuFollowTheSyncState) {
  // Adds a remote by hand so that the menu has an ident to follow. Nothing needs to listen on
  // 10002, as the steps check only the local state.
  type(18, "m");
  type(17, "127.0.0.1");
  number(33, 10002);
  click(29);
  ASSERT_EQ(rowOf("m"), 0);
  struct Step {
    const char* what;
    std::function<void()> act;
    // The values as the steps below reach them: 0 no role, 1 time master, 2 following an ident, 3
    // clock master, 4 following the clock.
    int32_t state;
    uint32_t clock, time;  // switches 40 and 19
    // The menu is disabled while this side is a master itself, in states 1 and 3.
    bool menuEnabled;
    const char* menuText;
  };
  // The steps build on each other and must keep their order. The second one, for example, starts
  // in state 3 and must end in 1 with switch 40 off, because the two master roles exclude each
  // other.
  const Step steps[] = {
      {"clock master on", [&] { press(40, 1); }, 3, 1, 0, false, "disabled"},
      {"time master on over the clock master", [&] { press(19, 1); }, 1, 0, 1, false, "disabled"},
      {"time master off", [&] { press(19, 0); }, 0, 0, 0, true, "Off"},
      {"follow the clock", [&] { choose(25, "Clock Sync"); }, 4, 0, 0, true, "Clock Sync"},
      {"follow m", [&] { choose(25, "m"); }, 2, 0, 0, true, "m"},
      {"follow m after it was forgotten", [&] {
         // Forgetting through a separate model leaves the form's menu as it was, so the stale item
         // "m" can still be chosen. The state becomes 2 all the same, and the menu shows
         // "invalid".
         OscSettingsModel(*root.GetEnsemble()).forget("m");
         choose(25, "m");
       }, 2, 0, 0, true, "invalid"},
      {"off", [&] { choose(25, "Off"); }, 0, 0, 0, true, "Off"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(port->getNetSyncState(), s.state);
    EXPECT_EQ(control<VM::PXG::SwitchControl>(40)->value(), s.clock);
    EXPECT_EQ(control<VM::PXG::SwitchControl>(19)->value(), s.time);
    EXPECT_EQ(control<VM::PXG::ButtonMenuControl>(25)->enabled(), s.menuEnabled);
    EXPECT_EQ(text(25), s.menuText);
  }
  EXPECT_EQ(rowOf("m"), -1);
  EXPECT_EQ(port->getTimeMaster(), nullptr) << "a forgotten ident is no master";
  // The time offset in milliseconds; a negative one is 0.
  for (auto [ms, seconds] : {std::pair{250.0f, 0.25}, std::pair{-40.0f, 0.0}}) {
    number(12, ms);
    EXPECT_DOUBLE_EQ(port->getTimeOffset(), seconds) << ms;
  }
  // The field itself is corrected too: after -40 it shows 0.
  EXPECT_EQ(control<VM::PXG::ValueEditControl>(12)->value(), 0.0f);
}

TEST_F(OscSettingsWindow, ASecondInstanceIsScannedSentToMonitoredAndFollowed) {
  // Idents of this process alone: other tests' instances may answer the scan too.
  const std::string aIdent = "FormA" + std::to_string(getpid()), bIdent = "FormB" + std::to_string(getpid());
  const uint16_t a = activate(aIdent);
  ASSERT_NE(a, 0);
  TEnsemble second(nullptr);
  Blocks secondBlocks(second);
  OscSettingsModel b(second);
  uint16_t bPort = 0;
  // B needs a port of its own within the range the scan reaches, so the search starts just above
  // A's.
  for (uint16_t p = a + 1; p <= 10015 && bPort == 0; ++p)
    if (b.applyAndStart(bIdent, p)) bPort = p;
  ASSERT_NE(bPort, 0);
  shown();

  click(34);
  // B's blocks have to run as well, or nothing would answer the scan on its side.
  ASSERT_TRUE(until([&] { return port->identList().Find(bIdent) != nullptr; }, &secondBlocks));
  form->refillIdentList();
  const int32_t row = rowOf(bIdent);
  ASSERT_GE(row, 0);
  EXPECT_EQ(list().row(row)->text[1], "127.0.0.1");
  EXPECT_EQ(list().row(row)->text[2], std::to_string(bPort));
  bool inMenu = false;
  auto& menu = control<VM::PXG::ButtonMenuControl>(25)->menu();
  // The item must have both the ident and user value 2, the same number as the net sync state that
  // choosing it leads to further down.
  for (int i = 0; i < menu.itemCount(); ++i) inMenu |= menu.item(i)->text == bIdent && menu.item(i)->userValue == 2;
  EXPECT_TRUE(inMenu);

  // Edit copies the row into the remote fields.
  list().selectRow(row, true, false, false);
  click(37);
  EXPECT_EQ(text(18), bIdent);
  EXPECT_EQ(text(17), "127.0.0.1");
  EXPECT_EQ(control<VM::PXG::ValueEditControl>(33)->value(), static_cast<float>(bPort));

  // The test message reaches B as "/" and the text, cut at 126 characters.
  const std::string longText(200, 'q');
  type(36, longText);
  std::string received;
  ASSERT_TRUE(until([&] {
    // The last address may still be one from the scan, so the wait goes on until it begins with
    // "/q".
    second.GetOscPortManager()->lastReceivedAddress(received);
    return received.rfind("/q", 0) == 0;
  }, &secondBlocks));
  // 200 characters go in; the slash and the first 126 of them arrive, 127 in all.
  EXPECT_EQ(received, "/" + longText.substr(0, 126));

  // With "Incoming" the monitor shows the last address A received; Clear empties it.
  choose(30, "Incoming");
  EXPECT_EQ(form->monitorOption(), OscSettingsForm::kMonitorIncoming);
  ASSERT_TRUE(b.addRemote(aIdent, "127.0.0.1", a));
  OscSettingsModel::Row toA{aIdent, "127.0.0.1", a};
  b.sendTestMessage(&toA, "hello");
  form->Show(true);
  ASSERT_TRUE(until([&] {
    // Called directly, so the check does not depend on when the window's timer fires.
    form->refreshStatus();
    return text(27) == "/hello";
  }, &secondBlocks));
  choose(30, "Clear");
  EXPECT_EQ(text(27), "");
  EXPECT_EQ(form->monitorOption(), OscSettingsForm::kMonitorIncoming) << "Clear is no option";

  // Following B's time: the timer's status shows the partner, the loop, the delay and the error.
  b.setTimeMaster(true);
  choose(25, bIdent);
  EXPECT_EQ(port->getNetSyncState(), 2);
  TOSCTimeSync& sync = port->timeSync();
  ASSERT_TRUE(until([&] { return sync.hasPartner(); }, &secondBlocks));
  // No block runs between this refresh and the checks, so the sync values compared below are the
  // ones the form has just shown.
  form->refreshStatus();
  char error[48];
  // The error is kept in seconds and shown in milliseconds: 0.0005 becomes "0.500 ms".
  std::snprintf(error, sizeof error, "%.3f ms", sync.smoothedOffsetError() * 1000.0);
  EXPECT_EQ(text(39), error);
  EXPECT_EQ(control<VM::PXG::SwitchControl>(48)->value(), 1u);
  EXPECT_EQ(control<VM::PXG::SwitchControl>(50)->value(), sync.isLocked() ? 1u : 0u);
  // The light ignores the sign and goes on below one millisecond: -0.0004 s gives 1, 0.0012 s
  // gives 0.
  EXPECT_EQ(control<VM::PXG::SwitchControl>(26)->value(), std::fabs(sync.smoothedOffsetError()) < 0.001 ? 1u : 0u);
  EXPECT_FLOAT_EQ(control<VM::PXG::ValueEditControl>(49)->value(), static_cast<float>(sync.smoothedHalfRoundTrip() * 1000.0));
  // The window was shown above, so it is closed before the fixture takes the form apart.
  form->CloseWindow();
}

TEST_F(OscSettingsWindow, RemoteApplyNeedsBothTextsAndListsAnUnresolvableHost) {
  const struct {
    const char* ident;
    const char* host;
    const char* says;
  } bad[] = {{"", "127.0.0.1", "please provide an Identifier for your remote host"},
             {"r", "", "please provide an IP-Address or Domain Name for your remote host"}};
  // Each case leaves one text empty and expects its own message and no new row.
  for (const auto& c : bad) {
    type(18, c.ident);
    type(17, c.host);
    click(29);
    EXPECT_EQ(shown(), (std::vector<std::string>{c.says}));
    EXPECT_EQ(list().rowCount(), 0u);
  }
  type(18, "far|away");
  type(17, "no-such-host.invalid");
  number(33, 9000);
  click(29);
  ASSERT_EQ(rowOf("far_away"), 0);
  EXPECT_EQ(list().row(0)->text[1], "255.255.255.255");
  // Delete forgets the selected row's instance.
  list().selectRow(0, true, false, false);
  click(24);
  EXPECT_EQ(list().rowCount(), 0u);
}

}  // namespace
}  // namespace app::test
