// The send and receive page of the properties window on the headless backend over the program's
// ensemble: which page a target gets, the switches and menus of each page as undo steps, the
// connection lists over internal connections and OSC sources and targets, the instrument and
// ensemble pages' MIDI settings, and a value sent to another OSC instance on loopback.
#include "app/properties/SendReceivePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/WindowRun.h"
#include "control/CtrlLists.h"
#include "control/PageCommands.h"
#include "control/PropertyCommands.h"
#include "engine/TAudioEngine.h"
#include "control/TQuorbel.h"
#include "osc/OSCPacket.h"
#include "osc/OSCPortManager.h"
#include "osc/OscEnsemble.h"
#include "osc/OscSettingsModel.h"
#include "osc/OscTestSupport.h"
#include "platform/MessageBox.h"
#include "pxg/App.h"
#include "pxg/Library.h"
#include "pxg/SubFormControl.h"
#include "pxg/PxgTestSupport.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/commands/ModuleCommands.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "xj/DriverLayer.h"
#include "xj/LoopbackMidiTestSupport.h"

namespace {

constexpr int32_t kFader = 20, kFader21 = 21, kXY = 25, kLamp = 27;
constexpr uint32_t kSendReceiveButton = 9;

class SendReceivePages : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
    std::ostringstream err;
    window = app::StartWindowRun(Arguments(), application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    shell = dynamic_cast<app::ShellToolWindows*>(root().GetShellWindows());
    ASSERT_NE(shell, nullptr);
    shell->properties.BuildForms();
    ensemble = root().GetEnsemble()->GetRootModule();
    outer = Add(ensemble, kTypeInstrument, "Outer");
    inner = Add(outer, kTypeInstrument, "Inner");
    fader = Add(inner, kFader, "Cutoff");
    other = Add(inner, kFader, "Level");
    ASSERT_NE(other, nullptr);
    History().clear();
  }
  // The window run's command line.
  virtual std::vector<std::string> Arguments() const { return {"--device", "File"}; }
  void TearDown() override {
    window.reset();
    app::StopRootAudio();
    app::TheMainModule().exit(true);
  }
  static TQuorbel& root() { return app::GetProgramRoot(); }
  static TEnsemble& Ens() { return *root().GetEnsemble(); }
  static CommandHistory& History() { return *GetCommandHistory(&Ens()); }
  static TSModul* Add(TSModul* parent, int32_t type, const char* name = nullptr) {
    TSModul* m = TSModul::CreateByType(parent, type, 0);
    if (m == nullptr) return nullptr;
    parent->InsertChildModule(m);
    if (name != nullptr) m->SetName(TStr(name));
    return m;
  }
  app::PropertiesSendReceiveForm& pages() { return *shell->properties.sendReceivePage(); }
  // Shows the object with the send and receive page selected.
  void Show(TSModul* object) {
    root().SetPropertiesTarget(object, true);
    shell->properties.onControlEvent(kSendReceiveButton, VM::PXG::kEventSwitch, nullptr);
  }
  // The page a sub-form control of a page hosts.
  template <class T>
  static T* Hosted(VM::PXG::Form& page, uint32_t id) {
    auto* host = dynamic_cast<VM::PXG::SubFormControl*>(page.getControl(id));
    return host != nullptr ? dynamic_cast<T*>(host->hostedForm()) : nullptr;
  }
  static bool Click(VM::PXG::ControlListener& page, uint32_t id, bool on) {
    VM::PXG::SwitchReport report{0, nullptr, on ? 1u : 0u};
    return page.onControlEvent(id, VM::PXG::kEventSwitch, &report);
  }
  // Chooses the menu item with that text.
  static bool Choose(VM::PXG::ControlListener& page, VM::PXG::ButtonMenuControl* menu, const std::string& text) {
    for (int i = 0; i < menu->menu().itemCount(); ++i)
      if (menu->menu().item(i)->text == text) {
        VM::PXG::SwitchReport report{0, nullptr, static_cast<uint32_t>(i)};
        return page.onControlEvent(menu->id(), VM::PXG::kEventSwitch, &report);
      }
    ADD_FAILURE() << "no item " << text;
    return false;
  }
  static std::vector<std::string> Items(VM::PXG::ButtonMenuControl* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->menu().itemCount(); ++i) out.push_back(menu->menu().item(i)->text);
    return out;
  }
  static std::vector<std::string> Rows(VM::PXG::ListControl* list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list->rowCount(); ++i) {
      const VM::PXG::ListRow* row = list->row(static_cast<int32_t>(i));
      out.push_back(row->text[0] + "|" + row->text[1]);
    }
    return out;
  }
  static void Select(VM::PXG::ControlListener& page, VM::PXG::ListControl* list, std::initializer_list<int32_t> rows,
                     uint32_t listId) {
    list->deselectAll(false);
    for (int32_t r : rows) list->selectRow(r, true, false, false);
    page.onControlEvent(listId, VM::PXG::kListSelected, nullptr);
  }
  // Starts the ensemble's OSC through the settings' road on a free port of the range.
  static bool StartOsc() {
    OscSettingsModel settings(Ens());
    for (uint16_t p = 10000; p <= 10015; ++p)
      if (settings.applyAndStart("pages", p)) return true;
    return false;
  }
  static TOSCPortManager& Osc() { return *Ens().GetOscPortManager(); }
  // The instances known so far forgotten (other programs on loopback may have answered a ping).
  static void ForgetIdents() {
    std::vector<TOSCIdentEntry*> known;
    Osc().identList().CopyNames(known);
    for (TOSCIdentEntry* entry : known) Osc().identList().Forget(entry->ident);
  }
  static void Connect(TSModul* receiver, TSModul* sender, int32_t which = 0) {
    History().execute(new AddConnectionCommand(receiver->mpCtrlParam, which == 0 ? sender->mpCtrlParam : sender->mpCtrlParam2));
  }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::ShellToolWindows* shell = nullptr;
  TSModul *ensemble = nullptr, *outer = nullptr, *inner = nullptr, *fader = nullptr, *other = nullptr;
};

TEST_F(SendReceivePages, EachTargetGetsItsPage) {
  TSModul* fader21 = Add(inner, kFader21);
  TSModul* xy = Add(inner, kXY);
  TSModul* lamp = Add(inner, kLamp);
  TSModul* macro = Add(inner, kTypeMacro);
  ASSERT_TRUE(fader21 && xy && lamp && macro);
  const struct {
    TSModul* target;
    app::PropertiesForm* page;
  } cases[] = {{fader, pages().modulePage()}, {fader21, pages().emptyPage()},   {ensemble, pages().ensemblePage()},
               {inner, pages().instrumentPage()}, {macro, pages().emptyPage()}, {xy, pages().xyPage()},
               {lamp, pages().connectPage()}};
  for (const auto& c : cases) {
    Show(c.target);
    EXPECT_EQ(pages().currentPage(), c.page) << c.target->mType;
    EXPECT_EQ(shell->properties.currentPage(), &pages());
    EXPECT_EQ(c.page->target(), c.target) << c.target->mType;
  }
  // The sub-pages are made by their registered names and receive the page's target.
  Show(fader);
  app::PrpSendReceiveModuleForm& page = *pages().modulePage();
  auto* internal = Hosted<app::PrpSubReceiveIntForm>(page, 3);
  ASSERT_NE(internal, nullptr);
  EXPECT_NE(Hosted<app::PrpSubReceiveExtForm>(page, 2), nullptr);
  EXPECT_NE(Hosted<app::PrpSubReceiveMidiForm>(page, 4), nullptr);
  auto* automation = Hosted<app::PrpSubAutomationForm>(page, 23);
  ASSERT_NE(automation, nullptr);
  EXPECT_EQ(internal->target(), fader);
  // No learn button appears, and of the automation sub-page only its caption.
  for (uint32_t id : {9u, 11u}) EXPECT_FALSE(internal->getControl(id)->shown()) << id;
  for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 62u}) EXPECT_FALSE(automation->getControl(id)->shown()) << id;
  EXPECT_TRUE(automation->getControl(61)->shown());
  for (uint32_t id : {25u, 29u, 41u, 42u}) EXPECT_FALSE(pages().xyPage()->getControl(id)->shown()) << id;
  // The shown module deleted: the page and its sub-pages let go of it.
  History().execute(new ModulDeleteCommand(fader));
  EXPECT_EQ(page.target(), nullptr);
  EXPECT_EQ(internal->target(), nullptr);
}

// A description naming a sub-page class nobody registered does not load: the page stays empty.
TEST_F(SendReceivePages, AnUnregisteredSubPageFailsTheWholeDescription) {
  VM::PXG::Form source;
  auto* host = new VM::PXG::SubFormControl();
  host->setId(3);
  host->setFormTypeName("NoSuchSubPage");
  source.addControl(host);
  VM::PXG::test::WriteStream out;
  ASSERT_TRUE(source.writeTo(*out));
  VM::PXG::test::ReadStream in(out.bytes());
  app::PrpSendReceiveConnectForm page;
  EXPECT_FALSE(page.readFrom(*in));
  EXPECT_TRUE(page.controls().empty());
  app::PropertiesObject object{fader, 0};
  page.setObject(&object);  // nothing to hand the target to: no crash
  EXPECT_EQ(page.target(), fader);
}

// Switch events of a panel control's sub-pages: (control, state) -> undo name, module state.
TEST_F(SendReceivePages, PanelControlSwitchesAndRadiosAreSteps) {
  Show(fader);
  app::PrpSendReceiveModuleForm& page = *pages().modulePage();
  auto& ext = *Hosted<app::PrpSubReceiveExtForm>(page, 2);
  auto& midi = *Hosted<app::PrpSubReceiveMidiForm>(page, 4);
  using M = app::PrpSubReceiveMidiForm;
  const struct {
    VM::PXG::ControlListener* page;
    uint32_t id;
    bool on;
    const char* name;  // "" no step
    bool (*state)(const TSModul*);
  } cases[] = {
      {&ext, 3, true, "Remote on", [](const TSModul* m) { return m->IsRemote(); }},
      {&midi, M::kIncremental, true, "Incremental on", [](const TSModul* m) { return m->IsIncremental(); }},
      {&midi, M::kRemoteToMidi, true, "Remote to Midi on", [](const TSModul* m) { return m->IsRemoteToMidi(); }},
      {&midi, M::kPanelToMidi, true, "Panel to Midi on", [](const TSModul* m) { return m->IsPanelToMidi(); }},
      {&midi, M::kSoftTakeover, true, "SoftTakeover on", [](const TSModul* m) { return m->GetSoftTakeover(); }},
      {&midi, M::kNote, true, "Remote Type", [](const TSModul* m) { return m->GetRemoteType() == 2; }},
      // The radio already on: no step.
      {&midi, M::kNote, true, "", [](const TSModul* m) { return m->GetRemoteType() == 2; }},
      // A radio clicked off shows on again, no step.
      {&midi, M::kNote, false, "", [](const TSModul* m) { return m->GetRemoteType() == 2; }},
      {&midi, M::kAftertouch, true, "Remote Type", [](const TSModul* m) { return m->GetRemoteType() == 1; }},
  };
  for (const auto& c : cases) {
    const int32_t before = History().getPosition();
    EXPECT_TRUE(Click(*c.page, c.id, c.on)) << c.id;
    EXPECT_EQ(History().getPosition(), before + (*c.name != 0 ? 1 : 0)) << c.id;
    if (*c.name != 0) {
      EXPECT_EQ(History().getUndoName().ToStd(), c.name);
    }
    EXPECT_TRUE(c.state(fader)) << c.id << " " << c.on;
  }
  // The radios after the history's refresh: only aftertouch on.
  EXPECT_EQ(midi.switchControl(M::kAftertouch)->value(), 1u);
  EXPECT_EQ(midi.switchControl(M::kNote)->value(), 0u);
  EXPECT_EQ(midi.switchControl(M::kController)->value(), 0u);
  History().undo();
  EXPECT_EQ(fader->GetRemoteType(), 2);
  // The controller number is one step named by its handler.
  VM::PXG::ValueEditReport report{0, nullptr, 74.0f, 1};
  midi.getControl(M::kNumber)->notifyListeners(VM::PXG::kEventValueEdit, &report, false);
  EXPECT_EQ(fader->GetCtrlNumberX(), 74);
  EXPECT_EQ(History().getUndoName().ToStd(), "Controller Number");
  // Without a target nothing is handled.
  app::PrpSubReceiveExtForm lone;
  EXPECT_FALSE(Click(lone, 3, true));
}

TEST_F(SendReceivePages, XYRemoteTypeSwitchesAndDeletingConnections) {
  TSModul* xy = Add(inner, kXY, "Pad");
  ASSERT_NE(xy->mpCtrlParam2, nullptr);
  History().execute(new SetRemoteTypeCmd(xy, 0, 2));
  Connect(fader, xy, 0);
  Connect(other, xy, 1);
  Connect(xy, other, 0);
  History().clear();
  Show(xy);
  app::PrpSendReceiveXYForm& page = *pages().xyPage();
  using X = app::PrpSendReceiveXYForm;
  // Type 2 shows as "not a controller".
  EXPECT_EQ(page.switchControl(X::kAftertouch)->value(), 1u);
  EXPECT_EQ(page.switchControl(X::kController)->value(), 0u);
  // Incoming rows carry the sender's role, outgoing ones the XY's.
  EXPECT_EQ(Rows(page.list()), (std::vector<std::string>{"From|Level", "X To|Cutoff", "Y To|Level"}));
  EXPECT_TRUE(Click(page, X::kController, true));
  EXPECT_EQ(xy->GetRemoteType(), 0);
  EXPECT_EQ(History().getUndoName().ToStd(), "Remote Type");
  EXPECT_EQ(page.switchControl(X::kAftertouch)->value(), 0u);
  // Already type 0: no step, the other switch still goes off.
  page.switchControl(X::kAftertouch)->setValue(1);
  EXPECT_TRUE(Click(page, X::kController, true));
  EXPECT_EQ(History().getPosition(), 1);
  EXPECT_EQ(page.switchControl(X::kAftertouch)->value(), 0u);
  // Nothing selected: no group. Three selected: one step of three commands.
  page.list()->deselectAll(false);
  EXPECT_TRUE(Click(page, X::kDelete, true));
  EXPECT_EQ(History().getPosition(), 1);
  Select(page, page.list(), {0, 1, 2}, X::kList);
  EXPECT_EQ(page.getControl(X::kPath)->shown(), true);
  EXPECT_EQ(static_cast<VM::PXG::LabelControl*>(page.getControl(X::kPath))->getText(), "");
  EXPECT_TRUE(Click(page, X::kDelete, true));
  EXPECT_EQ(History().getPosition(), 2);
  EXPECT_EQ(History().getUndoName().ToStd(), "Delete Connection");
  EXPECT_TRUE(Rows(page.list()).empty());
  History().undo();
  EXPECT_EQ(Rows(page.list()).size(), 3u);
}

// The internal sub-page over internal connections and OSC sources and targets.
TEST_F(SendReceivePages, ConnectionListsMenusAndTheirDeletion) {
  TSModul* sub = Add(inner, kTypeMacro, "Sub");
  TSModul* deep = Add(sub, kFader, "Deep");
  Connect(fader, other);
  Connect(deep, fader);
  Show(fader);
  auto& internal = *Hosted<app::PrpSubReceiveIntForm>(*pages().modulePage(), 3);
  // OSC stopped: no OSC rows, both menus disabled.
  Osc().stop();
  internal.update();
  EXPECT_EQ(Rows(internal.list()), (std::vector<std::string>{"From|Level", "To|Deep"}));
  for (auto* menu : {internal.sourceMenu(), internal.targetMenu()}) {
    EXPECT_EQ(menu->look().text(), "disabled");
    EXPECT_FALSE(menu->enabled());
  }
  // Two rows selected: their far ends' paths run together, from below the root.
  Select(internal, internal.list(), {0, 1}, app::PrpSubReceiveIntForm::kList);
  EXPECT_EQ(internal.path()->getText(), "Outer : Inner : LevelOuter : Inner : Sub : Deep");
  // A choice while OSC is stopped only updates.
  EXPECT_TRUE(Click(internal, app::PrpSubReceiveIntForm::kTarget, true));
  EXPECT_EQ(History().getUndoName().ToStd(), "Internal Connection");

  ASSERT_TRUE(StartOsc());
  // Running without a known instance: no target.
  ForgetIdents();
  internal.update();
  EXPECT_EQ(internal.targetMenu()->look().text(), "no Osc Target");
  EXPECT_FALSE(internal.targetMenu()->enabled());
  EXPECT_TRUE(internal.sourceMenu()->enabled());
  EXPECT_EQ(Items(internal.sourceMenu()).front(), "/Cutoff");
  // An address of the tables is offered besides the own one.
  Ens().GetConnections()->AddOscAddress(1, TStr("/Alpha"));
  internal.update();
  const std::vector<std::string> sources = Items(internal.sourceMenu());
  EXPECT_EQ(sources.front(), "/Cutoff");
  EXPECT_EQ(std::count(sources.begin(), sources.end(), "/Alpha"), 1);
  EXPECT_EQ(std::count(sources.begin(), sources.end(), "/Cutoff"), 1);
  EXPECT_TRUE(Choose(internal, internal.sourceMenu(), "/Alpha"));
  EXPECT_EQ(History().getUndoName().ToStd(), "Connect to OSC Source");
  EXPECT_TRUE(Choose(internal, internal.sourceMenu(), "/Cutoff"));
  // A target row only while its ident is known.
  osctest::Inbox inbox;
  TOSCNetAddress nowhere;
  nowhere.copyEndpoint(inbox.address());
  Osc().identList().AddOrUpdate("peer", nowhere);
  internal.update();
  const std::vector<std::string> targets = Items(internal.targetMenu());
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "peer"), 1);
  EXPECT_TRUE(Choose(internal, internal.targetMenu(), "peer"));
  EXPECT_EQ(History().getUndoName().ToStd(), "Connect to OSC Target");
  EXPECT_EQ(Rows(internal.list()),
            (std::vector<std::string>{"From|Level", "To|Deep", "To OSC|peer", "From OSC|/Alpha", "From OSC|/Cutoff"}));
  Osc().identList().Forget("peer");
  internal.update();
  EXPECT_EQ(Rows(internal.list()).size(), 4u);
  Osc().identList().AddOrUpdate("peer", nowhere);
  internal.update();
  // One internal, the "To OSC" and one "From OSC" row deleted as one step; the ident forgotten
  // between the update and the click still goes.
  Select(internal, internal.list(), {0, 2, 3}, app::PrpSubReceiveIntForm::kList);
  Osc().identList().Forget("peer");
  const int32_t before = History().getPosition();
  EXPECT_TRUE(Click(internal, app::PrpSubReceiveIntForm::kDelete, true));
  EXPECT_EQ(History().getPosition(), before + 1);
  EXPECT_EQ(History().getUndoName().ToStd(), "Delete Connection");
  EXPECT_EQ(Rows(internal.list()), (std::vector<std::string>{"To|Deep", "From OSC|/Cutoff"}));
  EXPECT_TRUE(fader->mpCtrlParam->mpOscTargets == nullptr || fader->mpCtrlParam->mpOscTargets->mTargets.empty());
  History().undo();
  EXPECT_EQ(Rows(internal.list()).size(), 4u);  // the ident is unknown: its row stays out
  // A lamp cannot take a source; a MIDI controller input cannot send.
  TSModul* lamp = Add(inner, kLamp, "Lamp");
  Show(lamp);
  auto& lampPage = *Hosted<app::PrpSubReceiveIntForm>(*pages().connectPage(), 3);
  EXPECT_EQ(lampPage.sourceMenu()->look().text(), "disabled");
  EXPECT_FALSE(lampPage.sourceMenu()->enabled());
  Osc().stop();
}

// Instrument and ensemble pages: channels, pedals, devices, sources, self rows and OSC.
TEST_F(SendReceivePages, InstrumentAndEnsemblePagesMidiSettings) {
  TInstr& instr = *inner->mpInstr;
  instr.SetSustainController(64);
  Osc().stop();
  Show(inner);
  app::PrpSendReceiveInstForm& page = *pages().instrumentPage();
  using I = app::PrpSendReceiveInstForm;
  VM::PXG::ValueEditReport sixteen{0, nullptr, 16.0f, 1};
  page.getControl(I::kReceive)->notifyListeners(VM::PXG::kEventValueEdit, &sixteen, false);
  EXPECT_EQ(instr.GetReceiveChannel(), 15);
  EXPECT_EQ(History().getUndoName().ToStd(), "Receive Channel");
  EXPECT_FLOAT_EQ(static_cast<VM::PXG::ValueEditControl*>(page.getControl(I::kReceive))->value(), 16.0f);
  // The sustain controller switched off keeps its number; its field shows it and is locked.
  EXPECT_TRUE(Click(page, I::kSustainOn, false));
  EXPECT_EQ(instr.GetSustainController(), -65);
  EXPECT_EQ(History().getUndoName().ToStd(), "Sustain Control");
  auto* sustain = static_cast<VM::PXG::ValueEditControl*>(page.getControl(I::kSustain));
  EXPECT_FLOAT_EQ(sustain->value(), 64.0f);
  EXPECT_FALSE(sustain->enabled());
  const int32_t steps = History().getPosition();
  EXPECT_TRUE(Click(page, I::kSustainOn, false));  // off already: no step
  EXPECT_EQ(History().getPosition(), steps);
  EXPECT_TRUE(Click(page, I::kSustainOn, true));
  EXPECT_EQ(instr.GetSustainController(), 64);
  History().undo();
  History().undo();
  EXPECT_EQ(instr.GetSustainController(), 64);
  // The file device has no MIDI ports.
  for (uint32_t id : {uint32_t(I::kInDevice), uint32_t(I::kOutDevice)}) {
    EXPECT_EQ(page.menu(id)->look().text(), "None") << id;
    EXPECT_FALSE(page.menu(id)->enabled());
  }
  EXPECT_TRUE(Click(page, I::kMidiOut, false));
  EXPECT_EQ(instr.GetMidiOutActive(), 0);
  EXPECT_EQ(History().getUndoName().ToStd(), "Midi Out Active");
  EXPECT_EQ(page.menu(I::kOutDevice)->look().text(), "inactive");
  // "Self" connects the instrument to itself; its two entries give one "self" row.
  // The root first, then depth-first: the outer instrument just before this one.
  const std::vector<std::string> sources = Items(page.menu(I::kSource));
  const auto self = std::find(sources.begin(), sources.end(), "Self");
  ASSERT_NE(self, sources.end());
  ASSERT_GE(self - sources.begin(), 2);
  EXPECT_EQ(*(self - 1), "Outer");
  EXPECT_EQ(sources.front(), ensemble->mName.ToStd());
  EXPECT_TRUE(Choose(page, page.menu(I::kSource), "Self"));
  EXPECT_EQ(History().getUndoName().ToStd(), "Internal Connection");
  EXPECT_EQ(Rows(page.list()), (std::vector<std::string>{"self|Inner"}));
  EXPECT_TRUE(Choose(page, page.menu(I::kSource), "Outer"));
  EXPECT_EQ(Rows(page.list()), (std::vector<std::string>{"self|Inner", "From|Outer"}));
  // OSC stopped: the target menu is disabled, a choice does nothing.
  EXPECT_EQ(page.menu(I::kTarget)->look().text(), "disabled");
  const int32_t before = History().getPosition();
  EXPECT_TRUE(Click(page, I::kTarget, true));
  EXPECT_EQ(History().getPosition(), before);
  // "ALL" Incremental: one group over the instrument and its controls.
  EXPECT_TRUE(Choose(page, page.menu(I::kAll), "Incremental"));
  EXPECT_TRUE(fader->IsIncremental());
  EXPECT_EQ(History().getUndoName().ToStd(), "All Incremental");

  // The ensemble page: receive and send the other way round, the morph pedal, external sync.
  Show(ensemble);
  app::PrpSendReceiveEnsForm& ens = *pages().ensemblePage();
  using E = app::PrpSendReceiveEnsForm;
  VM::PXG::ValueEditReport three{0, nullptr, 3.0f, 1};
  ens.getControl(E::kSend)->notifyListeners(VM::PXG::kEventValueEdit, &three, false);
  EXPECT_EQ(ensemble->mpInstr->GetSendChannel(), 2);
  EXPECT_EQ(History().getUndoName().ToStd(), "Send Channel");
  const int32_t ensSteps = History().getPosition();
  EXPECT_TRUE(Click(ens, E::kExternalSync, true));
  EXPECT_TRUE(GetAudioEngine(&Ens())->GetExternalSync());
  EXPECT_EQ(History().getPosition(), ensSteps);
  // Audio stopped: both device menus read "Audio Off".
  app::StopRootAudio();
  ens.update();
  for (uint32_t id : {uint32_t(E::kInDevice), uint32_t(E::kOutDevice)}) {
    EXPECT_EQ(ens.menu(id)->look().text(), "Audio Off") << id;
    EXPECT_FALSE(ens.menu(id)->enabled());
  }
}

// The device menus over a MIDI device of two inputs and two outputs, the second input and both
// outputs switched on from the command line.
class SendReceiveMidiPorts : public SendReceivePages {
 protected:
  void SetUp() override {
    // The MIDI device of this process's driver layer has loopback ports, unless an earlier test
    // of the process made the layer already.
    VM::XJ::SetMidiPortBackendFactory([] { return std::make_unique<VM::XJ::LoopbackMidiBackend>(2, 2); });
    ours = VM::XJ::InitDriverLayer(VM::XJ::kDriverLayerVersion, nullptr) == 0;
    if (!ours) GTEST_SKIP() << "the driver layer was made before this test";
    SendReceivePages::SetUp();
  }
  void TearDown() override {
    if (ours) SendReceivePages::TearDown();
  }
  std::vector<std::string> Arguments() const override {
    return {"--device", "File", "--midi-in", "In 2", "--midi-out", "Out"};
  }
  bool ours = false;
};

TEST_F(SendReceiveMidiPorts, TheDeviceMenusOfferSelectAllOnlyForMoreThanOnePort) {
  Show(inner);
  app::PrpSendReceiveInstForm& page = *pages().instrumentPage();
  using I = app::PrpSendReceiveInstForm;
  EXPECT_EQ(Items(page.menu(I::kInDevice)), (std::vector<std::string>{"Loopback In 2"}));
  EXPECT_TRUE(page.menu(I::kInDevice)->enabled());
  EXPECT_EQ(Items(page.menu(I::kOutDevice)), (std::vector<std::string>{"Loopback Out 1", "Loopback Out 2", "Select All"}));
  EXPECT_TRUE(page.menu(I::kOutDevice)->enabled());
  // The ensemble page reads the same ports.
  Show(ensemble);
  app::PrpSendReceiveEnsForm& ens = *pages().ensemblePage();
  EXPECT_EQ(Items(ens.menu(app::PrpSendReceiveEnsForm::kInDevice)), (std::vector<std::string>{"Loopback In 2"}));
}

// A second instance of the program on loopback: an ensemble of its own whose fader "Cutoff"
// listens to "/Cutoff", its OSC started on a free port of the range, its engine's OSC steps run
// by Block.
struct OtherInstance {
  OtherInstance() {
    ensemble = std::make_unique<TEnsemble>(nullptr);
    engine = GetAudioEngine(ensemble.get());
    TSModul* top = ensemble->GetRootModule();
    fader = TSModul::CreateByType(top, kFader, 0);
    top->InsertChildModule(fader);
    fader->SetName(TStr("Cutoff"));
    fader->mpCtrlParam->mpOscTargets = new TOscTargetList();
    fader->mpCtrlParam->mpOscTargets->mEnabled = 1;
    engine->UpdateAfterChange(top);
    hooks.SetPortManager(ensemble->GetOscPortManager());
    engine->SetHooks(&hooks);
    OscSettingsModel settings(*ensemble);
    for (uint16_t p = 10000; p <= 10015 && listening == 0; ++p)
      if (settings.applyAndStart("second", p)) listening = p;
    ensemble->GetConnections()->AddOscAddress(1, TStr("/Cutoff"));
    ensemble->GetConnections()->GetOscConnections().FindConnection("/Cutoff")->AddModule(fader);
  }
  ~OtherInstance() {
    engine->SetHooks(nullptr);
    ensemble->GetConnections()->StopOscListening();
  }
  void Block() {
    hooks.BeginBlock(*engine, 64);
    hooks.Frame(*engine, 0);
    ensemble->GetConnections()->RunPendingGuiWork();
  }
  std::unique_ptr<TEnsemble> ensemble;
  TAudioEngine* engine = nullptr;
  TSModul* fader = nullptr;
  TOSCEngineHooks hooks;
  uint16_t listening = 0;
};

// With two instances on loopback, choosing the other as the OSC target sends it the value, once.
TEST_F(SendReceivePages, ChoosingAnOscTargetDeliversTheValueThere) {
  ASSERT_TRUE(StartOsc());
  platform::RecordingMessageBoxSink sink;  // the ports found taken
  platform::ScopedMessageBoxSink scoped(&sink);
  OtherInstance second;
  ASSERT_NE(second.listening, 0);
  TOSCNetAddress at;
  at.copyEndpoint(UDP::Address{0x7F000001u, second.listening});
  Osc().identList().AddOrUpdate("second", at);
  // The engine takes the new modules, so the fader has a value to send.
  GetAudioEngine(&Ens())->UpdateAfterChange(ensemble);
  fader->mpCtrlParam->SetPosition(0.25f, false);
  const float position = fader->mpCtrlParam->mPos;
  ASSERT_GT(position, 0.2f);
  Show(fader);
  auto& internal = *Hosted<app::PrpSubReceiveIntForm>(*pages().modulePage(), 3);
  EXPECT_TRUE(Choose(internal, internal.targetMenu(), "second"));
  EXPECT_EQ(History().getUndoName().ToStd(), "Connect to OSC Target");
  // The value leaves at the next block and arrives at the other's next block.
  bool arrived = false;
  for (int i = 0; i < 400 && !arrived; ++i) {
    Osc().processBlock(64, 44100);
    second.Block();
    arrived = std::fabs(second.fader->mpCtrlParam->mPos - position) < 1e-6f;
    if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(arrived) << second.fader->mpCtrlParam->mPos;
  // Undoing the connection does not unsend: the other keeps the value.
  History().undo();
  EXPECT_TRUE(fader->mpCtrlParam->mpOscTargets == nullptr || fader->mpCtrlParam->mpOscTargets->mTargets.empty());
  for (int i = 0; i < 5; ++i) {
    Osc().processBlock(64, 44100);
    second.Block();
  }
  EXPECT_FLOAT_EQ(second.fader->mpCtrlParam->mPos, position);
  Osc().stop();
}

}  // namespace
