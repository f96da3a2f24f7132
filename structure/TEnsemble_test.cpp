// Tests of the ensemble object: construction, timer, clearing, channel tables, settings,
// clipboard, automation count, overload voice reduction and the two warnings.
#include "structure/TEnsemble.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/THeap.h"
#include "platform/MessageBox.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/ICommandHistory.h"
#include "structure/EnsembleWarnings.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// A root controller that counts what the ensemble asks of it.
struct FakeOwner : IEnsembleOwner {
  bool batch = false;
  bool running = false;
  int suspends = 0, resumes = 0, titles = 0;
  bool IsBatchMode() const override { return batch; }
  bool IsAudioRunning() const override { return running; }
  // Suspending clears running, and ResumeAudio does not set it again, so a test that needs audio
  // to count as running sets the flag itself after building its structure.
  bool SuspendAudio() override { ++suspends; running = false; return false; }
  bool ResumeAudio() override { ++resumes; return true; }
  void SetTitle() override { ++titles; }
};

// An engine that counts rebuild requests.
struct CountingEngine : IAudioEngine {
  // Static because the ensemble owns the engine its hook creates and the test keeps no pointer to
  // it. The count therefore carries over between tests, so a test resets it or compares against a
  // value it read earlier.
  static inline int rebuilds = 0;
  void UpdateAfterChange(TSModul*) override { ++rebuilds; }
};

struct CountingDeck : IRecordDeck {
  // Shared by all decks for the same reason as the engine's count; a test that reads it sets it to
  // zero first.
  static inline int updates = 0;
  void Update() override { ++updates; }
};

// Installs hooks for the lifetime of a test.
class ScopedHooks {
 public:
  // SetEnsembleHooks returns the hooks it replaces, and the destructor puts them back. Declare
  // this object before the ensemble: locals are destroyed in reverse order, so the ensemble then
  // still releases its hook-made objects through the same hooks.
  explicit ScopedHooks(const EnsembleHooks& h) : old_(SetEnsembleHooks(h)) {}
  ~ScopedHooks() { SetEnsembleHooks(old_); }

 private:
  EnsembleHooks old_;
};

// A history that counts clears.
struct CountingHistory : ICommandHistory {
  // Static, since the factory hands each history over to the ensemble; tests compare the count
  // before and after the step they check.
  static inline int clears = 0;
  int32_t limit = 20;
  // Limits below 1 become 1, so at least one step is kept.
  void setLimit(int32_t n) override { limit = n < 1 ? 1 : n; }
  int32_t getLimit() const override { return limit; }
  bool canUndo() const override { return false; }
  bool canRedo() const override { return false; }
  void undo() override {}
  void redo() override {}
  void clear() override { ++clears; }
  void markSaved() override {}
  bool isModified() const override { return false; }
  void forgetSubtree(const TSModul*) override {}
};

// Creates an instrument below the root, inserts it and sets its voices. It uses EXPECT rather than
// ASSERT because gtest's ASSERT macros need a function that returns void. The reducible flag
// decides whether the overload handling may take voices from this instrument.
TSModul* AddInstrument(TEnsemble& e, int voices, bool reducible) {
  TSModul* m = TSModul::CreateByType(e.GetRootModule(), kTypeInstrument, 1);
  EXPECT_NE(m, nullptr);
  EXPECT_TRUE(e.GetRootModule()->InsertChildModule(m));
  m->mpInstr->SetVoiceCounts(voices, -1, -1);
  m->SetAutoVoiceReduction(reducible);
  return m;
}

TEST(Ensemble, ConstructionDefaults) {
  TEnsemble e(nullptr);
  ASSERT_NE(e.GetRootModule(), nullptr);
  EXPECT_EQ(e.GetRootModule()->mName, TStr("Ensemble"));
  EXPECT_EQ(e.GetRootModule()->mId, 0);
  // Passing false reads the next id without using it up. The root holds id 0, so the next one is
  // 1.
  EXPECT_EQ(e.TakeModuleId(false), 1);
  EXPECT_EQ(e.GetSampleRate(), 44100);
  EXPECT_EQ(e.GetQwertyChannel(), 1);
  EXPECT_EQ(e.GetPanelOption(), 1);
  EXPECT_EQ(e.GetMorphTime(), 1.0f);
  EXPECT_EQ(e.GetOutPort(0), -1);
  EXPECT_EQ(e.GetOutPortCount(), 0);
  // 0xBF800000 is the bit pattern of the float -1.0: sign bit set, biased exponent 127, mantissa
  // zero. The table stores the bits as integers, so the comparison is exact.
  for (uint32_t v : e.HeaderTable()) EXPECT_EQ(v, 0xBF800000u);
  EXPECT_EQ(e.GetChannelCount(0), 1);  // the root's instrument
  EXPECT_EQ(e.GetChannelInstr(0, 0), e.GetRootModule()->mpInstr);
  ASSERT_NE(e.GetModuleHeap(), nullptr);
  EXPECT_EQ(e.GetHistory()->getLimit(), 20);
  // The timer runs every 40 ms at priority 5.
  EXPECT_TRUE(platform::guiTimers().isRunning(e.GetTimerHandle()));
  EXPECT_EQ(e.GetTimerHandle()->interval, 40);
  EXPECT_EQ(e.GetTimerHandle()->priority, 5);
}

TEST(Ensemble, DefaultWindowRecords) {
  TEnsemble e(nullptr);
  const TWndProperty& main = e.MainWindowRecord(4);
  EXPECT_EQ(main.GetPos(), (TPoint{50, 50}));
  EXPECT_EQ(main.GetRect(), (TRect{0, 0, 900, 700}));  // headless screen 1000 x 800
  EXPECT_EQ(main.GetLastWord(), -1);
  EXPECT_FALSE(main.IsValid());
  const TEnsemble::LayoutSet& set2 = e.GetLayoutSet(2);
  EXPECT_EQ(set2.ctrlBox[3].GetPos(), (TPoint{50, 100}));
  EXPECT_EQ(set2.ctrlBox[3].GetWordB(), 1);
  EXPECT_EQ(set2.modPrpWnd[3].GetPos(), (TPoint{600, 200}));
  EXPECT_EQ(set2.playerBox[3].GetVisible(), 1);
  EXPECT_EQ(set2.playerBox[0].GetVisible(), 0);  // layout 0: hidden
  // Filling in the defaults must not leave a record marked as modified.
  EXPECT_FALSE(set2.playerBox[0].IsModified());
  EXPECT_EQ(set2.playerBox[0].GetName(), TStr("PlayerBox"));
  EXPECT_EQ(set2.browser[1].GetRect(), (TRect{0, 0, 208, 415}));
  // The name column follows from the browser's width: 208 - 41 = 167.
  EXPECT_EQ(set2.browser[1].mNameColumn, 208 - 41);
  EXPECT_EQ(set2.snapshot[1].GetPos(), (TPoint{60, 60}));
  EXPECT_EQ(e.CurrentRecorderBox().GetVisible(), 0);
  EXPECT_EQ(e.CurrentBrowser().GetRect(), (TRect{0, 0, 208, 415}));
  EXPECT_EQ(e.GetCurrentLayoutSet(), 0);
}

TEST(Ensemble, TimerTicksRebuildAndUpdateTheRecorderEveryThirdTick) {
  EnsembleHooks h;
  h.createEngine = [](TEnsemble*) -> IAudioEngine* { return new CountingEngine; };
  h.createRecordDeck = [](TEnsemble*) -> IRecordDeck* { return new CountingDeck; };
  ScopedHooks hooks(h);
  CountingEngine::rebuilds = 0;
  CountingDeck::updates = 0;
  // Declared outside the block so that it outlives the ensemble and can still be looked up after
  // the destructor has run.
  platform::TimerEntry* handle;
  {
    TEnsemble e(nullptr);
    handle = e.GetTimerHandle();
    // Construction may already have asked the engine for rebuilds, so the later checks count from
    // this value.
    const int rebuildsAfterBuild = CountingEngine::rebuilds;
    // 120 ms at 40 ms per tick gives three ticks, which bring the deck's first update. Without a
    // rebuild request the ticks leave the engine alone.
    platform::guiTimers().advance(120);  // three ticks
    EXPECT_EQ(CountingDeck::updates, 1);
    EXPECT_EQ(CountingEngine::rebuilds, rebuildsAfterBuild);
    // The fourth tick serves this request and resets it to 0; the fifth must not rebuild a second
    // time.
    e.RequestRebuild(1);
    platform::guiTimers().advance(40);
    EXPECT_EQ(CountingEngine::rebuilds, rebuildsAfterBuild + 1);
    EXPECT_EQ(e.GetRebuildRequest(), 0);
    platform::guiTimers().advance(40);
    EXPECT_EQ(CountingEngine::rebuilds, rebuildsAfterBuild + 1);
    // This is the sixth tick since construction, so the deck gets its second update.
    platform::guiTimers().advance(40);
    EXPECT_EQ(CountingDeck::updates, 2);
  }
  // The destructor has to take the timer out of the service, or a later tick would reach a deleted
  // ensemble.
  EXPECT_FALSE(platform::guiTimers().isRunning(handle));
}

TEST(Ensemble, ChannelTablesHoldAtMost31Instruments) {
  TEnsemble e(nullptr);
  std::vector<TInstr*> fake(40);
  // These are made-up, distinct addresses with no instrument behind them. The test works as long
  // as the channel table stores and compares the pointers without dereferencing them.
  for (size_t i = 0; i < fake.size(); ++i) fake[i] = reinterpret_cast<TInstr*>(0x1000 + 16 * i);
  // Channel 7 starts empty, as the root's instrument sits in channel 0. Of the 32 additions the
  // first 31 fit and fake[31] is dropped, which leaves fake[30] as the last entry.
  for (int i = 0; i < 32; ++i) e.AddInstrToChannel(fake[i], 7);
  EXPECT_EQ(e.GetChannelCount(7), 31);
  EXPECT_EQ(e.GetChannelInstr(7, 30), fake[30]);
  e.RemoveInstrFromChannel(fake[35], 7);  // not registered: unchanged
  EXPECT_EQ(e.GetChannelCount(7), 31);
  e.RemoveInstrFromChannel(fake[1], 7);
  EXPECT_EQ(e.GetChannelCount(7), 30);
  // Removing an entry closes the gap and keeps the order, because table order is delivery order.
  // With 30 entries left the valid indexes are 0 to 29, so index 30 gives null.
  EXPECT_EQ(e.GetChannelInstr(7, 1), fake[2]);
  EXPECT_EQ(e.GetChannelInstr(7, 30), nullptr);
  e.AddInstrToChannel(fake[0], 16);  // outside 0..15: ignored
  e.RemoveInstrFromChannel(fake[0], -1);
  // Asking for the count of a channel outside 0 to 15 gives 0 instead of reading past the table.
  EXPECT_EQ(e.GetChannelCount(16), 0);
}

TEST(Ensemble, InstrumentFollowsItsReceiveChannel) {
  TEnsemble e(nullptr);
  TSModul* m = AddInstrument(e, 4, false);
  EXPECT_EQ(e.GetChannelCount(0), 2);
  // The instrument counts receive channels from 1 and the tables count from 0, so channel 5 is
  // table 4. The change has to take the instrument out of table 0 and enter it in table 4.
  m->mpInstr->SetReceiveChannel(5);
  EXPECT_EQ(e.GetChannelCount(0), 1);
  EXPECT_EQ(e.GetChannelInstr(4, 0), m->mpInstr);
}

TEST(Ensemble, ClearEmptiesTheTreeAndForgetsReferences) {
  SetCommandHistoryFactory([](TEnsemble*) -> std::unique_ptr<ICommandHistory> {
    return std::make_unique<CountingHistory>();
  });
  TEnsemble e(nullptr);
  // The ensemble has its history by now. Resetting the factory at once keeps the counting history
  // out of the tests that follow.
  SetCommandHistoryFactory(nullptr);
  TSModul* a = AddInstrument(e, 4, true);
  AddInstrument(e, 2, true);
  // Makes the first instrument the overload cursor, one of the two references that Clear must
  // drop; the event-loop module set below is the other.
  e.ReduceVoicesAfterOverload();
  EXPECT_EQ(e.GetOverloadCursor(), a);
  e.SetEventLoopModule(a);
  const int clears = CountingHistory::clears;
  e.Clear();
  EXPECT_EQ(e.GetRootModule()->mNumChildren, 0);
  EXPECT_EQ(e.GetOverloadCursor(), nullptr);
  EXPECT_EQ(e.GetEventLoopModule(), nullptr);
  EXPECT_EQ(CountingHistory::clears, clears + 1);
  // The ids start over as after construction: 0 for the root and 1 for the next module.
  EXPECT_EQ(e.GetRootModule()->mId, 0);
  EXPECT_EQ(e.TakeModuleId(false), 1);
  EXPECT_EQ(e.GetRootModule()->mpInstr, nullptr);  // released with the old structure
  EXPECT_FALSE(e.IsClearing());
  // Before the clear this table held three instruments: the root's and the two added ones.
  EXPECT_EQ(e.GetChannelCount(0), 0);
  EXPECT_EQ(e.CountOwnerObjectReleases(), 0u);  // no engine: released at once
}

// Unprotecting redraws the panel views of every module below the root; protecting redraws none.
TEST(Ensemble, UnprotectingRefreshesEveryModulesPanelViews) {
  // Records the modules in the order the ensemble asks for their redraw, so both the set and the
  // order can be checked.
  struct Owner : FakeOwner {
    std::vector<TSModul*> refreshed;
    void RefreshPanelViews(TSModul* m) override { refreshed.push_back(m); }
  } owner;
  TEnsemble e(&owner);
  TSModul* instr = AddInstrument(e, 1, false);
  TSModul* fader = TSModul::CreateByType(instr, 20, 1);
  ASSERT_NE(fader, nullptr);
  ASSERT_TRUE(instr->InsertChildModule(fader));
  e.SetProtected(true);
  EXPECT_TRUE(owner.refreshed.empty());
  EXPECT_TRUE(e.IsProtected());
  e.SetProtected(false);
  // A parent comes before its children, and the root itself is not in the list.
  EXPECT_EQ(owner.refreshed, (std::vector<TSModul*>{instr, fader}));
}

TEST(Ensemble, DeletingTheCursorInstrumentForgetsIt) {
  TEnsemble e(nullptr);
  TSModul* a = AddInstrument(e, 4, true);
  e.ReduceVoicesAfterOverload();
  ASSERT_EQ(e.GetOverloadCursor(), a);
  e.GetRootModule()->DeleteChild(a, 1, 0);
  // A cursor that stayed set would point to a deleted module, and the next overload would start
  // from it.
  EXPECT_EQ(e.GetOverloadCursor(), nullptr);
}

TEST(Ensemble, OverloadTakesOneVoiceFromEachEligibleInstrumentInTurn) {
  FakeOwner owner;
  TEnsemble e(&owner);
  TSModul* a = AddInstrument(e, 4, true);
  TSModul* b = AddInstrument(e, 3, true);
  AddInstrument(e, 8, false);  // voice reduction not allowed
  // Set after the instruments are in place, since a suspend while they are inserted would clear
  // the flag again.
  owner.running = true;
  e.ReduceVoicesAfterOverload();
  e.ReduceVoicesAfterOverload();
  e.ReduceVoicesAfterOverload();
  // The three calls go round the eligible instruments: a from 4 to 3, b from 3 to 2, then a from 3
  // to 2. The third instrument is passed over because its reduction flag is off.
  EXPECT_EQ(a->mpInstr->GetVoiceCount(), 2);
  EXPECT_EQ(b->mpInstr->GetVoiceCount(), 2);
  // A lower bound: each reduction must resume audio at least once.
  EXPECT_GE(owner.resumes, 3);
}

TEST(Ensemble, OverloadWithoutReducibleInstrumentStopsAudioAndWarns) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  FakeOwner owner;
  TEnsemble e(&owner);
  // Reduction is allowed here, but an instrument with a single voice has none to give up, so no
  // candidate is left.
  AddInstrument(e, 1, true);
  owner.running = true;
  e.ReduceVoicesAfterOverload();
  EXPECT_FALSE(owner.running);
  EXPECT_EQ(owner.resumes, 0);
  ASSERT_EQ(sink.shown.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this tests that the text
  // starts with the given words.
  EXPECT_EQ(sink.shown[0].text.rfind("Processor Overload!  Audio processing has been stopped!", 0), 0u);
}

TEST(Ensemble, ClipboardHoldsEitherATableOrAnAudioBuffer) {
  // Static variables can be used in the lambdas without a capture.
  static int tablesDeleted = 0, buffersReleased = 0;
  EnsembleHooks h;
  h.deleteTable = [](TRealArray*) { ++tablesDeleted; };
  h.releaseAudioBuffer = [](IAudioBuf*) { ++buffersReleased; };
  ScopedHooks hooks(h);
  TEnsemble e(nullptr);
  // Neither address has an object behind it. That works because the hooks above just count and the
  // test does nothing but compare the pointers.
  auto* table = reinterpret_cast<TRealArray*>(0x100);
  auto* buffer = reinterpret_cast<IAudioBuf*>(0x200);
  e.SetAudioClipboard(buffer);
  // Storing the table must first release the buffer through its hook; storing the buffer again
  // further down deletes the table in turn.
  e.SetTableClipboard(table);
  EXPECT_EQ(buffersReleased, 1);
  EXPECT_EQ(e.GetAudioClipboard(), nullptr);
  EXPECT_EQ(e.GetTableClipboard(), table);
  e.SetAudioClipboard(buffer);
  EXPECT_EQ(tablesDeleted, 1);
  EXPECT_EQ(e.GetTableClipboard(), nullptr);
  EXPECT_EQ(e.GetAudioClipboard(), buffer);
}

TEST(Ensemble, AutomationParameterCountIsCached) {
  TEnsemble e(nullptr);
  EXPECT_EQ(e.GetAutomationParameterCount(), 0);
  TInstr* root = e.GetRootModule()->mpInstr;
  root->SetBaseAutomationId(10);
  // Adding to the list directly does not touch the cached count. Code that changes the list this
  // way has to call InvalidateAutomationCount, or the old count stays in use.
  e.AutomationList().emplace_back(1, root);
  EXPECT_EQ(e.GetAutomationParameterCount(), 0);  // cached
  e.InvalidateAutomationCount();
  EXPECT_EQ(e.GetAutomationParameterCount(), 110);  // base 10 + 100 ids
}

TEST(Ensemble, ModuleHeapIsNotCapped) {
  TEnsemble e(nullptr);
  void* block = e.GetModuleHeap()->Alloc(3000000);
  EXPECT_NE(block, nullptr);
  e.GetModuleHeap()->Free(block);
}

TEST(Ensemble, DeferredListsReleaseTheirRecords) {
  EnsembleHooks h;
  h.createEngine = [](TEnsemble*) -> IAudioEngine* { return new CountingEngine; };
  ScopedHooks hooks(h);
  TEnsemble e(nullptr);
  int released = 0, after = 0;
  e.AddOwnerObjectRelease([&] { ++released; });
  // There is no memory to free in this record, yet its follow-up action must still run.
  e.AddModuleMemoryFree(nullptr, [&] { ++after; });
  // With an engine present the record waits in the list until it is released explicitly. The Clear
  // test shows the other case, where without an engine nothing is left waiting.
  EXPECT_EQ(e.CountOwnerObjectReleases(), 1u);
  e.ReleaseOwnerObjectReleases();
  e.ReleaseModuleMemoryFrees();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(e.CountModuleMemoryFrees(), 0u);
}

TEST(Ensemble, MorphTimeIsLimited) {
  TEnsemble e(nullptr);
  // Zero is raised to the lower limit, so the stored morph time stays above zero.
  e.SetMorphTime(0.0f);
  EXPECT_EQ(e.GetMorphTime(), 0.0001f);
  e.SetMorphTime(5000.0f);
  EXPECT_EQ(e.GetMorphTime(), 1000.0f);
}

// ---- Settings ----

class EnsembleSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("QUORBEL_SETTINGS_DIR");
    saved_ = saved ? saved : "";
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // ending in them.
    std::string pattern = (std::filesystem::temp_directory_path() / "ensettingsXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Set before the settings are created, so that they are opened in the temporary directory and
    // not in the user's own.
    setenv("QUORBEL_SETTINGS_DIR", dir_.c_str(), 1);
    VM::QB::CreateSettings("Orvendel", "ORVD");
  }
  void TearDown() override {
    // The settings are released before their directory is deleted.
    VM::QB::ReleaseSettings();
    std::filesystem::remove_all(dir_);
    // An empty saved value stands for a variable that was not set, so it is removed rather than
    // set to an empty string.
    if (saved_.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", saved_.c_str(), 1);
  }
  std::string saved_, dir_;
};

TEST_F(EnsembleSettings, UndoMaxBelowOneGivesOne) {
  for (int stored : {0, -7}) {
    WriteSettingInt("UndoMax", stored);
    FakeOwner owner;
    // In batch mode the destructor writes no settings, so each pass leaves the stored value as the
    // test wrote it.
    owner.batch = true;
    TEnsemble e(&owner);
    EXPECT_EQ(e.GetHistory()->getLimit(), 1) << stored;
  }
  // The constructor reads the settings, so both values must be stored before the next ensemble is
  // made. A limit of 35 is taken over unchanged.
  WriteSettingInt("UndoMax", 35);
  WriteSettingInt("QWERTYMidi", 17);
  TEnsemble e(nullptr);
  EXPECT_EQ(e.GetHistory()->getLimit(), 35);
  EXPECT_EQ(e.GetQwertyChannel(), 17);
}

TEST_F(EnsembleSettings, DestructionWritesSettingsUnlessBatch) {
  {
    // The inner block ends the ensemble before the checks, because the settings are written by its
    // destructor. The owner is declared first and so outlives the ensemble that points to it.
    FakeOwner owner;
    owner.batch = true;
    TEnsemble e(&owner);
    e.GetHistory()->setLimit(7);
  }
  // -99 is the fallback that comes back when no value is stored, so reading it shows that nothing
  // was written.
  EXPECT_EQ(ReadSettingInt("UndoMax", -99), -99);
  EXPECT_EQ(ReadSettingInt("QWERTYMidi", -99), -99);
  {
    TEnsemble e(nullptr);
    e.GetHistory()->setLimit(7);
    e.SetQwertyChannel(3);
  }
  EXPECT_EQ(ReadSettingInt("UndoMax", -99), 7);
  EXPECT_EQ(ReadSettingInt("QWERTYMidi", -99), 3);
}

// ---- Warnings ----

TEST(EnsembleWarnings, EventLoopTextListsThePathFromTheRoot) {
  EXPECT_EQ(EventLoopWarningText({"Ensemble", "Synth", "Adder"}, "+").ToStd(),
            "Warning:\nEvent-Loop occured in Module:\n    Ensemble\n    Synth\n    Adder\nType of Module: +\n\n"
            "Show this Module in Structure?");
}

TEST(EnsembleWarnings, TimerShowsTheEventLoopOnceAndYesSelectsTheModule) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  sink.answers = {platform::MessageAnswer::Yes};
  TEnsemble e(nullptr);
  TSModul* m = AddInstrument(e, 1, false);
  m->mName = "Synth";
  e.SetEventLoopModule(m);
  // Two ticks pass but one box is expected: the tick that reports the module also clears it, so
  // the next one finds nothing to show.
  platform::guiTimers().advance(80);
  ASSERT_EQ(sink.shown.size(), 1u);
  // Directly below the root: exactly two indented lines.
  EXPECT_EQ(sink.shown[0].text, "Warning:\nEvent-Loop occured in Module:\n    Ensemble\n    Synth\nType of Module: " +
                                    m->GetTypeName().ToStd() + "\n\nShow this Module in Structure?");
  EXPECT_EQ(sink.shown[0].buttons, platform::MessageButtons::YesNo);
  EXPECT_EQ(m->mSelected, 1);
  EXPECT_EQ(e.GetEventLoopModule(), nullptr);
}

TEST(EnsembleWarnings, AnEventLoopModuleDeletedBeforeTheTickIsForgotten) {
  struct Case {
    const char* what;
    bool deleteParent;  // the module goes with the instrument that holds it
  };
  for (const Case& c : {Case{"the module itself", false}, Case{"its instrument", true}}) {
    SCOPED_TRACE(c.what);
    platform::RecordingMessageBoxSink sink;
    platform::ScopedMessageBoxSink scoped(&sink);
    TEnsemble e(nullptr);
    TSModul* instrument = AddInstrument(e, 1, false);
    TSModul* m = TSModul::CreateByType(instrument, 112, 1);
    ASSERT_TRUE(instrument->InsertChildModule(m));
    e.SetEventLoopModule(m);
    TSModul* gone = c.deleteParent ? instrument : m;
    // Going through the parent serves both cases: the module is deleted from its instrument, or
    // the instrument from the root.
    gone->mpParent->DeleteChild(gone, 1, 0);
    // The reference must be gone right after the deletion, also when an ancestor took the module
    // with it. Otherwise the next tick would build its warning from a deleted module.
    EXPECT_EQ(e.GetEventLoopModule(), nullptr);
    platform::guiTimers().advance(80);
    EXPECT_TRUE(sink.shown.empty());
  }
}

struct FakeSample : ISampleDataEntry {
  bool available = true;
  int stored = 0;
  bool IsAvailableAfterSave(TSModul*) const override { return available; }
  void SetBackupMark(TSModul*) override { ++stored; }
};

TEST(EnsembleWarnings, MissingAudioDataAnswers) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TEnsemble e(nullptr);
  FakeSample present, missing;
  missing.available = false;
  e.AddSampleData(&present);
  // When all data is available the function returns true, meaning saving may go on, without
  // asking.
  EXPECT_TRUE(WarnAboutMissingAudioData(e, nullptr));
  EXPECT_TRUE(sink.shown.empty());
  e.AddSampleData(&missing);
  // The three calls below take these answers in turn. Cancel returns false, No returns true and
  // marks nothing, and Yes returns true and marks the missing sample.
  sink.answers = {platform::MessageAnswer::Cancel, platform::MessageAnswer::No, platform::MessageAnswer::Yes};
  EXPECT_FALSE(WarnAboutMissingAudioData(e, nullptr));
  EXPECT_EQ(missing.stored, 0);
  EXPECT_TRUE(WarnAboutMissingAudioData(e, nullptr));
  EXPECT_EQ(missing.stored, 0);
  EXPECT_TRUE(WarnAboutMissingAudioData(e, nullptr));
  EXPECT_EQ(missing.stored, 1);
  // Yes marks just the samples reported as missing; those still available stay as they are.
  EXPECT_EQ(present.stored, 0);
  ASSERT_EQ(sink.shown.size(), 3u);
  // Passing a null module makes the text speak of the Ensemble.
  EXPECT_EQ(sink.shown[0].text, MissingAudioDataText("Ensemble").ToStd());
  EXPECT_EQ(sink.shown[0].buttons, platform::MessageButtons::YesNoCancel);
  EXPECT_EQ(MissingAudioDataText("Macro").ToStd(),
            "Warning: Some Audiodata used in this Macro\nseem to be not available when you load\nthe Macro again.\n"
            "One safe solution for this would be to enable\nthe \"Store Map With Ensemble\"-Property of the\n"
            "Modules having references to these Audiodata.\n\n Click\n    - Yes when this should be done for all "
            "necessary Modules,\n    - No when the you want to store without such changes,\n    - Cancel when you "
            "want to abort.");
  // The list does not own its entries, and these locals are destroyed before the ensemble, so they
  // have to leave the list first.
  e.RemoveSampleData(&missing);
  e.RemoveSampleData(&present);
}

}  // namespace
