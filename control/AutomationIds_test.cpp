// Automation ids renumbered (compress, sort and compress) and the ranges moved, with undo and
// redo through the ensemble's history.
#include "control/AutomationIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/ControlTestSupport.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"

namespace {

using Ranges = std::vector<std::pair<int32_t, TInstr*>>;

// installed is declared before f, so it is in place before the engine fixture is built and
// outlives it.
struct AutomationIds : testing::Test {
  control_test::InstalledControl installed{true};
  enginetest::EngineFixture f;

  // Instruments added one after another get ranges packed in that order: counts 10, 4 and 6 start
  // at 0, 10 and 14.
  TSModul* Instrument(int32_t count) {
    TSModul* m = enginetest::AddInstrument(f.root, 1);
    m->mpInstr->SetMaxAutomationIds(count);
    return m;
  }
  TSModul* Control(TSModul* parent, int32_t type, const char* name) {
    TSModul* m = TSModul::CreateByType(parent, type, 0);
    m->mName = name;
    parent->InsertChildModule(m);
    return m;
  }
  CommandHistory& History() { return *GetCommandHistory(f.ensemble.get()); }
  static int32_t Id(const TSModul* m, bool second = false) {
    return (second ? m->mpCtrlParam2 : m->mpCtrlParam)->mAutomationId;
  }
};

TEST_F(AutomationIds, CompressRenumbersFromOneAndShrinksTheCountAsOneStep) {
  TSModul* im = Instrument(20);
  TInstr& in = *im->mpInstr;
  TSModul* a = Control(im, kCtrlFader, "A");
  TSModul* b = Control(im, kCtrlXY, "B");
  TSModul* c = Control(im, kCtrlFader, "C");
  // Leaves holes at 1, 2, 4 to 6 and 9 to 11, so the compress has gaps to close.
  in.ChangeAutomationId(c, 12, false);
  in.ChangeAutomationId(b, 8, true);
  in.ChangeAutomationId(b, 7, false);
  in.ChangeAutomationId(a, 3, false);
  in.ChangeAutomationId(a, 0, false);  // ids below 1 are ignored
  in.ChangeAutomationId(a, -4, false);
  ASSERT_EQ(Id(a), 3);
  ASSERT_EQ(Id(b), 7);
  ASSERT_EQ(Id(b, true), 8);
  ASSERT_EQ(Id(c), 12);
  in.SetLastAutomationId(12);
  const int32_t steps = History().countSteps();

  CompressAutomationIds(in, true);
  // Three id changes, the last id and the count are five commands but one step.
  EXPECT_EQ(History().countSteps(), steps + 1);
  EXPECT_EQ(History().getUndoName(), TStr("Compress Automation IDs"));
  auto expectIds = [&](std::vector<int32_t> want, int32_t last, int32_t count) {
    EXPECT_EQ((std::vector<int32_t>{Id(a), Id(b), Id(b, true), Id(c)}), want);
    EXPECT_EQ(in.GetLastAutomationId(), last);
    EXPECT_EQ(in.GetMaxAutomationIds(), count);
  };
  // The first fader takes 1, the XY 2 and 3, the second fader 4; the count becomes (4 + 5) / 5 * 5
  // = 5.
  expectIds({1, 2, 3, 4}, 4, 5);
  EXPECT_EQ(GetHighestAutomationId(in), 4);
  History().undo();
  expectIds({3, 7, 8, 12}, 12, 20);
  History().redo();
  expectIds({1, 2, 3, 4}, 4, 5);

  // The same without undo; then a count that the ids fill stays.
  Control(im, kCtrlFader, "D");
  // Five ids would give a count of 10, which is not below 5, so both branches leave the count
  // alone.
  CompressAutomationIds(in, false);
  EXPECT_EQ(in.GetLastAutomationId(), 5);
  EXPECT_EQ(in.GetMaxAutomationIds(), 5);
  CompressAutomationIds(in, true);
  EXPECT_EQ(in.GetMaxAutomationIds(), 5);
}

TEST_F(AutomationIds, SortTakesNamesByteWiseAndEntersMacrosNotInstruments) {
  TSModul* im = Instrument(100);
  TSModul* cutoff = Control(im, kCtrlFader, "Cutoff");
  TSModul* attack = Control(im, kCtrlFader, "Attack");
  TSModul* res = Control(im, kCtrlFader, "Res");
  TSModul* macro = control_test::AddChild(im, kTypeMacro);
  macro->mName = "Env";
  TSModul* inner = Control(macro, kCtrlFader, "Z");
  TSModul* child = enginetest::AddInstrument(im, 1);
  TSModul* own = Control(child, kCtrlFader, "Own");
  const int32_t ownId = Id(own);

  SortAndCompressAutomationIds(*im->mpInstr, true);
  EXPECT_EQ(History().getUndoName(), TStr("Sort And Compress Automation IDs"));
  // The macro sorts as "Env" between "Cutoff" and "Res", so its control gets 3 although "Z" itself
  // would come last.
  EXPECT_EQ((std::vector<int32_t>{Id(attack), Id(cutoff), Id(inner), Id(res)}), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Id(own), ownId);
  History().undo();
  // Back to the ids the controls had on entering the tree, in order of creation.
  EXPECT_EQ((std::vector<int32_t>{Id(cutoff), Id(attack), Id(res), Id(inner)}), (std::vector<int32_t>{1, 2, 3, 4}));

  int32_t counter = 1;
  RenumberAutomationIds(*im, counter, false);
  // Four controls from 1 leave the counter at 5; entering the nested instrument would have made it
  // 6.
  EXPECT_EQ(counter, 5);
}

// bases goes by instrument, order by place in the list. "I3 up" reads as I1 at 0, I3 at 10 and I2
// at 16, since I3 has 6 ids.
struct RangeCase {
  const char* what;
  int which;  // instrument moved: 0, 1 or 2
  bool up;
  int32_t bases[3];  // I1, I2, I3 after the move
  int order[3];      // the instruments in list order
};

TEST_F(AutomationIds, RangesMoveUpAndDownWithUndo) {
  const RangeCase cases[] = {
      {"I3 up", 2, true, {0, 16, 10}, {0, 2, 1}},
      {"I1 down", 0, false, {4, 0, 14}, {1, 0, 2}},
      {"I3 down: last", 2, false, {0, 10, 14}, {0, 1, 2}},
      {"I1 up: first at 0", 0, true, {0, 10, 14}, {0, 1, 2}},
  };
  TInstr* in[3] = {Instrument(10)->mpInstr, Instrument(4)->mpInstr, Instrument(6)->mpInstr};
  TEnsemble& e = *f.ensemble;
  const Ranges start = {{0, in[0]}, {10, in[1]}, {14, in[2]}};
  ASSERT_EQ(e.AutomationList(), start);
  EXPECT_EQ(e.GetAutomationParameterCount(), 20);
  // Each case has to leave the ranges as it found them, because the next one starts from the same
  // state.
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    (c.up ? MoveAutomationInstrumentUp : MoveAutomationInstrumentDown)(e, in[c.which], true);
    Ranges want;
    for (int k : c.order) want.emplace_back(c.bases[k], in[k]);
    EXPECT_EQ(e.AutomationList(), want);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(in[k]->GetBaseAutomationId(), c.bases[k]);
    // The last two moves return before they make a command, so the round trip is meant for the
    // first two.
    if (History().canUndo() && History().getUndoName() != TStr("")) {
      History().undo();
      EXPECT_EQ(e.AutomationList(), start);
      History().redo();
      EXPECT_EQ(e.AutomationList(), want);
      History().undo();
    }
    ASSERT_EQ(e.AutomationList(), start);
    MoveAutomationInstrumentUp(e, nullptr, true);  // not listed: nothing
  }
}

TEST_F(AutomationIds, AFirstRangeAtABaseMovesToZeroAndTheCountRepacks) {
  TInstr* a = Instrument(10)->mpInstr;
  TInstr* b = Instrument(4)->mpInstr;
  TEnsemble& e = *f.ensemble;
  // A first base above 0 is set by hand in both places that hold it; the repack then puts b at 8 +
  // 10 = 18.
  e.AutomationList()[0].first = 8;
  a->SetBaseAutomationId(8);
  e.RepackAutomationRanges(a, false);
  EXPECT_EQ(b->GetBaseAutomationId(), 18);
  MoveAutomationInstrumentUp(e, a, true);
  EXPECT_EQ(History().getUndoName(), TStr("Automation Instrument Up"));
  EXPECT_EQ(e.AutomationList(), (Ranges{{0, a}, {10, b}}));
  History().undo();
  EXPECT_EQ(e.AutomationList(), (Ranges{{8, a}, {18, b}}));
  History().redo();

  // A new count re-packs the ranges behind the instrument.
  a->SetMaxAutomationIds(30);
  EXPECT_EQ(e.AutomationList(), (Ranges{{0, a}, {30, b}}));
  EXPECT_EQ(e.GetAutomationParameterCount(), 34);
  // Removing drops the later ranges by the count; the root instrument never has a range.
  e.RemoveAutomationRange(a);
  // b moves down by a's count, from 30 to 0.
  EXPECT_EQ(e.AutomationList(), (Ranges{{0, b}}));
  e.AddAutomationRange(f.root->mpInstr);
  EXPECT_EQ(e.AutomationList().size(), 1u);
  // A requested base that is free keeps its place, one that is taken goes behind the last.
  a->SetBaseAutomationId(20);
  e.AddAutomationRange(a);
  // b holds 0 to 3, so 20 is free.
  EXPECT_EQ(e.AutomationList(), (Ranges{{0, b}, {20, a}}));
  e.RemoveAutomationRange(a);
  a->SetBaseAutomationId(2);
  e.AddAutomationRange(a);
  // 2 lies inside b's range, so a goes to 4, the first index behind it.
  EXPECT_EQ(e.AutomationList(), (Ranges{{0, b}, {4, a}}));
}

TEST_F(AutomationIds, ADeletedInstrumentComesBackToItsRangeOnUndo) {
  TInstr* a = Instrument(10)->mpInstr;
  TSModul* bm = Instrument(4);
  TInstr* c = Instrument(6)->mpInstr;
  TEnsemble& e = *f.ensemble;
  bm->UnregisterSubtree();
  // Unlike RemoveAutomationRange, unregistering leaves the later range where it is: c stays at 14
  // and 10 to 13 remain free, so bm fits back between the two.
  EXPECT_EQ(e.AutomationList(), (Ranges{{0, a}, {14, c}}));
  bm->RegisterSubtree();
  EXPECT_EQ(e.AutomationList(), (Ranges{{0, a}, {10, bm->mpInstr}, {14, c}}));
}

}  // namespace
