// Morphing between two snapshots on the control tick, switching to one end, and the random
// functions.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <thread>
#include <vector>

#include "control/ControlTestSupport.h"
#include "control/CtrlServices.h"
#include "control/CtrlValuePath.h"
#include "control/MidiSourceHandlers.h"
#include "control/SnapshotTestSupport.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "engine/MidiInput.h"
#include "kernels/events/EventHandlers.h"
#include "engine/EventRoutines.h"
#include "structure/TEnsemble.h"
#include "platform/MessageBox.h"
#include "structure/TConnectionManager.h"
#include "structure/TInstr.h"
#include "structure/SnapshotStoreQueue.h"
#include "structure/TSnapBank.h"

using namespace enginetest;

namespace {

// Lists of four entries.
class Panel : public ICtrlServices {
 public:
  int32_t GetListEntryCount(const TSModul*) const override { return 4; }
  float GetListEntryValue(const TSModul*, int32_t i) const override { return static_cast<float>(i); }
  int32_t GetPictureCount(const TSModul*) const override { return 8; }
};

// Members are initialised in declaration order, so the panel and the message box sink are in place
// before the engine and the instrument are built. The destructor body runs before any member is
// destroyed, so the earlier control services are back while the engine is torn down.
struct Morph : testing::Test {
  control_test::InstalledControl installed{true};
  Panel panel;
  // SetCtrlServices hands back the services installed before. The destructor must return them,
  // since panel is a member and the installed pointer would outlive it.
  ICtrlServices* previous = SetCtrlServices(&panel);
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink boxScope{&boxes};
  EngineFixture f;
  TSModul* im = AddInstrument(f.root, 1);
  TInstr* instr = im->mpInstr;

  Morph() { midisrc::RegisterMidiSourceHandlers(); }
  ~Morph() override { SetCtrlServices(previous); }

  // Puts the control under the instrument unless a parent is given. A type that cannot be created
  // fails the test but still returns null, because EXPECT does not stop the run. The engine is not
  // updated here: tests add all their controls first and then call Build once.
  TSModul* Control(int32_t type, TSModul* parent = nullptr) {
    TSModul* p = parent != nullptr ? parent : im;
    TSModul* m = TSModul::CreateByType(p, type, 0);
    EXPECT_NE(m, nullptr) << type;
    if (m != nullptr) p->InsertChildModule(m);
    return m;
  }
  void Build() { f.engine->UpdateAfterChange(f.root); }
  TConnectionManager& List() { return *f.ensemble->GetConnections(); }
  // Morph membership is asked by module, not by TInstr; null stands for the fixture's own
  // instrument.
  bool Morphing(TInstr* in = nullptr) { return List().IsMorphing((in != nullptr ? in : instr)->GetModule()); }
  // Ticks until the morph list lets the instrument go; the number of ticks (at most limit).
  int32_t TickUntilDone(int32_t limit) {
    int32_t ticks = 0;
    // The limit ends the loop if a morph never finishes. An instrument that is not morphing gives
    // 0 without a tick.
    while (Morphing() && ticks < limit) {
      f.ensemble->StepMorphs();
      ++ticks;
    }
    return ticks;
  }
};

using control_test::Move;

// ---- the morph on the control tick ----

struct MorphCase {
  float start, target, seconds;
  int32_t rate;
  int32_t ticks;
};

TEST_F(Morph, TheStepReachesTheTargetAfterRateTimesTimeTicksAndLeavesTheList) {
  // The expected count is rate times seconds, whatever the distance: 400 * 2.0 = 800 for a full
  // sweep, and 100 * 1.0 = 100 for the half sweep from 0.25 to 0.75.
  const MorphCase cases[] = {
      {0.0f, 1.0f, 2.0f, 400, 800},
      {1.0f, 0.0f, 0.5f, 400, 200},
      {0.25f, 0.75f, 1.0f, 100, 100},
      {0.5f, 0.5f, 1.0f, 400, 0},  // nothing to do: never joins
  };
  for (const MorphCase& c : cases) {
    SCOPED_TRACE(c.ticks);
    f.engine->SetControlRate(c.rate);
    // The immediate form places the position at once, so the morph below starts from a known
    // point. The deferred target comes last, when rate, start and time are all set.
    instr->SetMorphTarget(c.start, true);
    instr->SetMorphTime(c.seconds);
    instr->SetMorphTarget(c.target, false);
    EXPECT_EQ(Morphing(), c.ticks > 0);
    const int32_t ticks = TickUntilDone(10000);
    // One tick of slack for float rounding summed over hundreds of steps. The end position gets no
    // such slack: it must equal the target exactly.
    EXPECT_NEAR(ticks, c.ticks, 1);
    EXPECT_EQ(instr->GetMorphPosition(), c.target);
    // A finished morph leaves no step behind, so the next case starts clean.
    EXPECT_EQ(instr->GetMorphStep(), 0.0f);
    EXPECT_EQ(List().GetMorphCount(), 0);
  }
}

TEST_F(Morph, TimeIsLimitedAndTargetsOutsideTheRangeAreIgnored) {
  // The time is set through the instrument but read from the ensemble, with 0.0001 and 1000
  // seconds as its ends.
  instr->SetMorphTime(0.0f);
  EXPECT_EQ(f.ensemble->GetMorphTime(), 0.0001f);
  instr->SetMorphTime(5000.0f);
  EXPECT_EQ(f.ensemble->GetMorphTime(), 1000.0f);
  instr->SetMorphTarget(0.25f, true);
  // Ignored is not the same as clamped. A clamped 1.5 would set the target to 1.0 and start a
  // morph, and a clamped -0.5 would move the position to 0; both must leave 0.25 alone.
  instr->SetMorphTarget(1.5f, false);
  instr->SetMorphTarget(-0.5f, true);
  EXPECT_EQ(instr->GetMorphPosition(), 0.25f);
  EXPECT_EQ(instr->GetMorphTarget(), 0.25f);
  EXPECT_FALSE(Morphing());
}

TEST_F(Morph, AnImmediateTargetEndsARunningMorph) {
  instr->SetMorphTarget(1.0f, false);
  // One tick puts the morph under way, so the immediate target interrupts a moving position and
  // not just a pending one.
  f.ensemble->StepMorphs();
  EXPECT_TRUE(Morphing());
  instr->SetMorphTarget(0.5f, true);
  EXPECT_FALSE(Morphing());
  // A further tick must not apply what is left of the old step, or the position would drift off
  // 0.5.
  f.ensemble->StepMorphs();
  EXPECT_EQ(instr->GetMorphPosition(), 0.5f);
}

TEST_F(Morph, ChildrenThatFollowTheParentMorphWithIt) {
  TSModul* childIm = AddInstrument(im, 1);
  TSModul* loneIm = AddInstrument(im, 1);
  // Only this child follows its parent. The other one is the control case and must keep its target
  // of 0.0 and stay off the morph list.
  childIm->mpInstr->SetRecallByParent(1);
  instr->SetMorphTarget(0.75f, false);
  EXPECT_EQ(childIm->mpInstr->GetMorphTarget(), 0.75f);
  EXPECT_EQ(loneIm->mpInstr->GetMorphTarget(), 0.0f);
  EXPECT_TRUE(List().IsMorphing(childIm));
  EXPECT_FALSE(List().IsMorphing(loneIm));
}

// During a morph only Fader (20), Controller, SelPolyAT and XY move; the others stay.
TEST_F(Morph, OnlyTheContinuousControlsMove) {
  struct Moved {
    int32_t type;
    bool moves;
  };
  const Moved types[] = {{kCtrlFader, true},        {kCtrlMidiController, true}, {kCtrlSelPolyAT, true},
                         {kCtrlXY, true},           {kCtrlList, false},          {kCtrlButton, false},
                         {21, false},               {kCtrlMultiPicture, false},  {kCtrlSnapValue, false}};
  std::vector<TSModul*> modules;
  for (const Moved& t : types) modules.push_back(Control(t.type));
  Build();
  // Slot 0 at 0.0 (XY y 1.0), slot 1 at 1.0 (y 0.0).
  TSnapBank* bank = instr->GetCurrentBank();
  // The slots are written straight into the bank arrays instead of being stored, so they have to
  // be marked used by hand: a free slot is neither recalled nor taken as a morph end.
  for (int32_t s = 0; s < 2; ++s) {
    bank->mUsed[static_cast<size_t>(s)] = 1;
    for (TSModul* m : modules) {
      // Not each type in the table has a value, and the second parameter may be missing too, hence
      // the null checks.
      if (m->mpCtrlParam != nullptr && m->mpCtrlParam->mpBankValues != nullptr) m->mpCtrlParam->mpBankValues[s] = static_cast<float>(s);
      if (m->mpCtrlParam2 != nullptr && m->mpCtrlParam2->mpBankValues != nullptr)
        m->mpCtrlParam2->mpBankValues[s] = 1.0f - static_cast<float>(s);
    }
  }
  // Recalling slot 0 first gives the controls a defined start, and the positions read next are the
  // baseline for those that must not move.
  instr->RecallSnapshot(0);
  std::vector<float> before;
  // A module without a parameter still adds a 0.0, which keeps the indexes of before, modules and
  // types in line.
  for (TSModul* m : modules) before.push_back(m->mpCtrlParam != nullptr ? m->mpCtrlParam->mPos.load() : 0.0f);
  instr->SetMorphSourceA(0, 0);
  instr->SetMorphSourceB(0, 1);
  instr->SetMorphTime(1.0f);
  f.engine->SetControlRate(400);
  instr->SetMorphTarget(1.0f, false);
  // A rate of 400 and a time of 1 second make 400 ticks for the whole way, so 200 ticks stop at
  // position 0.5.
  for (int32_t i = 0; i < 200; ++i) f.ensemble->StepMorphs();
  EXPECT_NEAR(instr->GetMorphPosition(), 0.5f, 1e-4f);
  for (size_t i = 0; i < modules.size(); ++i) {
    SCOPED_TRACE(types[i].type);
    if (modules[i]->mpCtrlParam == nullptr) continue;  // no value to morph
    const TCtrlParam& c = *modules[i]->mpCtrlParam;
    if (types[i].moves) {
      // A control rests on its own step grid, so the expected value is 0.5 taken to a step and
      // back, not a plain 0.5.
      EXPECT_NEAR(c.mPos, c.StepToPosition(c.PositionToStep(0.5f)), 0.02f);
      if (types[i].type == kCtrlXY) {
        // The second axis runs the other way, from 1.0 down to 0.0, and crosses 0.5 at the same
        // tick.
        EXPECT_NEAR(modules[i]->mpCtrlParam2->mPos, 0.5f, 0.02f);
      }
    } else {
      // An exact comparison: the recall put the control here and 200 ticks must not have touched
      // it.
      EXPECT_EQ(c.mPos, before[i]);
    }
  }
}

TEST_F(Morph, MorphEndsFollowFreeSlotsAndShowOnTheSnapshotModule) {
  TSModul* snap = Control(kCtrlSnapshot);
  Build();
  // A morph end needs a used slot, so slot 4 is marked without storing anything.
  instr->GetCurrentBank()->mUsed[4] = 1;
  instr->SetMorphSourceA(0, 4);
  EXPECT_EQ(instr->GetMorphRef(0), 4);
  // The module shows slots counted from 1, so slot 4 reads 5.0, and 0.0 stands for no slot.
  EXPECT_EQ(snap->mpMem->GetCellValue(4), 5.0f);
  instr->SetMorphSourceB(0, 9);  // free
  EXPECT_EQ(instr->GetMorphRef(1), -1);
  EXPECT_EQ(snap->mpMem->GetCellValue(5), 0.0f);
  instr->SetMorphSourceB(3, 4);  // no such bank
  EXPECT_EQ(instr->GetMorphRef(1), -1);
}

TEST_F(Morph, ChildMorphEndsComeFromTheParentRecallTable) {
  TSModul* first = AddInstrument(im, 1);
  TSModul* second = AddInstrument(im, 1);
  for (TSModul* c : {first, second}) c->mpInstr->SetRecallByParent(1);
  // The parent's own slot has to be used before its children's tables come into play.
  instr->GetCurrentBank()->mUsed[2] = 1;
  first->mpInstr->EnsureBank(1);
  // A table entry packs the child's bank and slot as bank * 256 + slot. Here the parent's slot 2
  // of bank 0 leads to 1 * 256 + 7 = 263, bank 1 and slot 7 of the child.
  first->mpInstr->EnsureParentMap(0)[2] = 1 * 256 + 7;
  // 99 is a marker: if the walk wrote to this child at all, even a -1, the value would be gone.
  second->mpInstr->SetMorphRef(0, 99);
  instr->SetMorphSourceA(0, 2);
  EXPECT_EQ(first->mpInstr->GetMorphRef(0), -1) << "slot 7 of bank 1 is free";
  EXPECT_EQ(second->mpInstr->GetMorphRef(0), 99) << "no table: the walk stopped before it";
  // The table stays the same and just the child's slot becomes used, so the change from -1 to 263
  // comes from that check alone.
  first->mpInstr->GetBank(1)->mUsed[7] = 1;
  instr->SetMorphSourceA(0, 2);
  EXPECT_EQ(first->mpInstr->GetMorphRef(0), 1 * 256 + 7);
}

TEST_F(Morph, SwitchMorphEndSendsTheSwitchLikeValuesOfOneEnd) {
  TSModul* list = Control(kCtrlList);
  TSModul* fader = Control(kCtrlFader);
  TSModul* snap = Control(kCtrlSnapshot);
  Build();
  TSnapBank* bank = instr->GetCurrentBank();
  for (int32_t s = 0; s < 2; ++s) {
    bank->mUsed[static_cast<size_t>(s)] = 1;
    // The list and the fader get the same two values, so that their different behaviour below
    // comes from their type and not from the data.
    list->mpCtrlParam->mpBankValues[s] = s == 0 ? 0.0f : 1.0f;
    fader->mpCtrlParam->mpBankValues[s] = s == 0 ? 0.0f : 1.0f;
  }
  instr->SetMorphSourceA(0, 0);
  instr->SetMorphSourceB(0, 1);
  // With the second argument false the switch goes to end B, which is slot 1, and with true to end
  // A. The list therefore jumps to 1.0 here and back to 0.0 in the later call.
  EXPECT_FALSE(instr->SwitchMorphEnd(false, false));
  EXPECT_EQ(list->mpCtrlParam->mPos, 1.0f);
  EXPECT_EQ(fader->mpCtrlParam->mPos, 0.0f) << "not switch-like";
  // Output cell 7 reports the side: 1.0 for B and 0.0 for A.
  EXPECT_EQ(snap->mpMem->GetCellValue(7), 1.0f);
  EXPECT_EQ(instr->mMorphSide, TInstr::kMorphSideB);
  instr->SwitchMorphEnd(false, true);
  EXPECT_EQ(list->mpCtrlParam->mPos, 0.0f);
  EXPECT_EQ(snap->mpMem->GetCellValue(7), 0.0f);
  // The first argument says that the call comes from a parent. End B would move the list to 1.0,
  // so its staying at 0.0 shows that the call was ignored.
  EXPECT_FALSE(instr->SwitchMorphEnd(true, false)) << "from a parent without Recall By Parent";
  EXPECT_EQ(list->mpCtrlParam->mPos, 0.0f);
}

// ---- random ----

TEST_F(Morph, RandomizeWithAmountZeroChangesNothing) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* list = Control(kCtrlList);
  Build();
  Move(fader, 0.5f);
  const float f0 = fader->mpCtrlParam->mPos;
  const float l0 = list->mpCtrlParam->mPos;
  instr->SetRandomAmount(0, false);
  // The result is drawn at random, so one unchanged round would prove little; twenty make a stray
  // change likely to show.
  for (int i = 0; i < 20; ++i) instr->RandomizeValues(false);
  EXPECT_NEAR(fader->mpCtrlParam->mPos, f0, 1e-6f);
  EXPECT_EQ(list->mpCtrlParam->mPos, l0);
}

TEST_F(Morph, TheSameSeedGivesTheSamePositions) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* xy = Control(kCtrlXY);
  TSModul* snap = Control(kCtrlSnapshot);
  Build();
  // An amount above 100 is capped, unlike the amount event of the Snapshot module, which ignores a
  // value out of range.
  instr->SetRandomAmount(150, false);
  EXPECT_EQ(instr->GetRandomAmount(), 100);
  EXPECT_EQ(snap->mpMem->GetCellValue(10), 100.0f);
  // The seed and the starting positions are both reset, as the result depends on both. The second
  // RandomizeValues continues from the generator state and positions left by the first, so those
  // must repeat as well.
  auto run = [&] {
    instr->SetRandomSeed(12345);
    Move(fader, 0.5f);
    Move(xy, 0.5f, 0.5f);
    instr->RandomizeValues(false);
    instr->RandomizeValues(false);
    return std::vector<float>{fader->mpCtrlParam->mPos, xy->mpCtrlParam->mPos, xy->mpCtrlParam2->mPos};
  };
  const std::vector<float> first = run();
  EXPECT_EQ(run(), first);
  // Two equal runs would also come from a randomize that does nothing, so the fader must have left
  // its start.
  EXPECT_NE(first[0], 0.5f);
  EXPECT_EQ(snap->mpMem->GetCellValue(9), 1.0f);
}

TEST_F(Morph, AListTakesAnotherEntryAndATriggerButtonGoesOff) {
  TSModul* list = Control(kCtrlList);
  TSModul* button = Control(kCtrlButton);
  TSModul* excluded = Control(kCtrlFader);
  Build();
  // Together with this mode the button counts as a trigger: randomizing drops it from 1.0 to 0.0
  // instead of drawing a state.
  button->mSnapshotMode = 1;
  Move(button, 1.0f);
  Move(excluded, 0.5f);
  excluded->mpCtrlParam->mNoRandomize = 1;
  // Read back after the move, not assumed to be 0.5, since the control may settle on a nearby
  // step.
  const float kept = excluded->mpCtrlParam->mPos;
  instr->SetRandomAmount(100, false);
  int32_t changes = 0;
  // The seeds are fixed, so the count of changes is the same on each run. The factor spreads them
  // apart.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    instr->SetRandomSeed(seed * 7919u);
    const float before = list->mpCtrlParam->mPos;
    instr->RandomizeValues(false);
    // Amount 100: a draw below 0.5 picks another entry, the others keep it.
    if (list->mpCtrlParam->mPos != before) ++changes;
    EXPECT_EQ(button->mpCtrlParam->mPos, 0.0f);
    EXPECT_EQ(excluded->mpCtrlParam->mPos, kept);
  }
  // With about half of the draws picking another entry, some ten of twenty rounds change the list,
  // so more than 3 leaves ample room.
  EXPECT_GT(changes, 3);
}

TEST_F(Morph, RandomMergeMixesTheTwoEnds) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  TSnapBank* bank = instr->GetCurrentBank();
  bank->mUsed[0] = bank->mUsed[1] = 1;
  // Both ends lie well inside the range, so a result outside 0.2 to 0.6 would show. The bounds
  // below are wider by 0.01 to allow for the control's steps.
  fader->mpCtrlParam->mpBankValues[0] = 0.2f;
  fader->mpCtrlParam->mpBankValues[1] = 0.6f;
  instr->SetMorphSourceA(0, 0);
  instr->SetMorphSourceB(0, 1);
  instr->SetRandomAmount(50, false);
  for (int i = 0; i < 10; ++i) {
    instr->RandomMorph(false);
    EXPECT_GE(fader->mpCtrlParam->mPos, 0.19f);
    EXPECT_LE(fader->mpCtrlParam->mPos, 0.61f);
  }
}

// The instrument's morph controller starts a morph on the audio thread, and the engine's
// control ticks carry it to the far end.
TEST_F(Morph, TheMorphControllerMorphsOnTheAudioThread) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  TSnapBank* bank = instr->GetCurrentBank();
  bank->mUsed[0] = bank->mUsed[1] = 1;
  fader->mpCtrlParam->mpBankValues[0] = 0.0f;
  fader->mpCtrlParam->mpBankValues[1] = 1.0f;
  instr->RecallSnapshot(0);
  instr->SetMorphSourceA(0, 0);
  instr->SetMorphSourceB(0, 1);
  // The time is short so that the morph fits easily into the audio run below.
  instr->SetMorphTime(0.05f);
  instr->SetMorphController(1);
  EngineMidiInput midi;
  f.engine->SetHooks(&midi);
  // 0xB0 is a control change on the first MIDI channel; controller 1 matches SetMorphController,
  // and 127 is its highest value.
  midi.Add(0, 0, 0xB0, 1, 127);
  std::thread audio([&] {
    float l[64], r[64];
    float* out[2] = {l, r};
    // 200 blocks of 64 frames are 12800 frames. At 48 kHz, for example, that is about 0.27
    // seconds, several times the 0.05 seconds of the morph.
    for (int i = 0; i < 200; ++i) f.engine->ProcessBlock(nullptr, out, 0, 2, 64);
  });
  // Joining first makes the reads below free of races and lets the hooks be removed before midi
  // goes out of scope.
  audio.join();
  f.engine->SetHooks(nullptr);
  // The controller value is scaled by 0.007874, so 127 gives 0.999998 and not exactly 1.
  EXPECT_FLOAT_EQ(instr->GetMorphPosition(), 127 * 0.007874f);
  EXPECT_NEAR(fader->mpCtrlParam->mPos, 1.0f, 0.01f);
  EXPECT_FALSE(Morphing());
}

// ---- threads ----

// The GUI sets morph targets for three instruments while the audio thread steps the list.
TEST_F(Morph, TargetsChangeWhileTheTickSteps) {
  TSModul* fader = Control(kCtrlFader);
  std::vector<TInstr*> instrs{instr};
  for (int i = 0; i < 2; ++i) instrs.push_back(AddInstrument(f.root, 1)->mpInstr);
  Build();
  (void)fader;
  // Such short morphs keep ending while new targets arrive, which makes joining and leaving the
  // list collide often.
  for (TInstr* in : instrs) in->SetMorphTime(0.01f);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) f.ensemble->StepMorphs();
  });
  // Neighbouring instruments get opposite targets, and each one flips every round: round 0 sends
  // 0, 1, 0 and round 1 sends 1, 0, 1.
  for (int round = 0; round < 2000; ++round)
    for (size_t i = 0; i < instrs.size(); ++i)
      instrs[i]->SetMorphTarget(static_cast<float>((round + static_cast<int>(i)) % 2), false);
  for (TInstr* in : instrs) in->SetMorphTarget(1.0f, false);
  // Every last target is reached: no morph is lost to a tick that ended an older one.
  // Bounded by wall time, not by a count of yields: under load the audio thread may get few
  // turns while this one spins.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (List().GetMorphCount() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The audio thread must keep stepping until the list is empty or the time is up; stopped
  // earlier, the last morphs would stay unfinished.
  stop.store(true);
  audio.join();
  for (TInstr* in : instrs) EXPECT_EQ(in->GetMorphPosition(), 1.0f);
  EXPECT_EQ(List().GetMorphCount(), 0);
}

// ---- the Snapshot module's events ----

struct SnapshotModule : Morph {
  // The Morph base is complete at this point, so the controls can be added to its instrument by
  // member initialisers.
  TSModul* fader = Control(kCtrlFader);
  TSModul* snap = Control(kCtrlSnapshot);
  float snp = 0.0f;
  float bnk = 0.0f;
  // The module reads its inputs through these pointers, so a test sets snp and bnk and needs no
  // wires or source modules.
  float* links[3] = {&snp, &bnk, &snp};
  float** saved = nullptr;

  SnapshotModule() {
    events::RegisterEventHandlers();
    Build();
    // Build runs first, so the pointer saved here is the one in place after the update and the one
    // RestoreInputs puts back.
    saved = snap->mpMem->mppIn;
    snap->mpMem->mppIn = links;
  }
  // The module must not keep pointing at links, which is part of this fixture and goes before the
  // engine does.
  ~SnapshotModule() override { RestoreInputs(); }
  void RestoreInputs() {
    // Clearing snap afterwards makes a second call do nothing. A test that deletes the instrument
    // calls this beforehand, and the destructor then leaves the deleted module alone.
    if (snap != nullptr) snap->mpMem->mppIn = saved;
    snap = nullptr;
  }
  // An event at the input of the routine id, with Snp and Bnk as given; reached as a compiled
  // ensemble reaches it.
  void Event(int32_t routine, float value, float snapshot = 1.0f, float bank = 0.0f) {
    snp = snapshot;
    bnk = bank;
    EventRoutine r = ResolveEventRoutine(snap, 1, routine);
    // DoNothing here means that no handler is registered for the id. The assertion leaves Event,
    // so the routine is not called.
    ASSERT_NE(r, &DoNothing);
    // The routine takes the event value as raw bits: 1.0f travels as 0x3F800000.
    r(snap->mpMem, 0, std::bit_cast<uint32_t>(value));
  }
  float Word(int32_t k) { return snap->mpMem->GetCellValue(k); }
  // Bank and slot count from 0 here, while Event takes them counted from 1: Use(0, 2, v) is
  // reached with Snp 3 and Bnk 1.
  void Use(int32_t bank, int32_t slot, float value) {
    instr->EnsureBank(bank);
    // The fader may have no array yet for a bank that was just made, and writing the value needs
    // one.
    if (fader->mpCtrlParam->mppBank[bank] == nullptr) fader->mpCtrlParam->AllocBankValues(bank, false);
    instr->GetBank(bank)->mUsed[static_cast<size_t>(slot)] = 1;
    fader->mpCtrlParam->mppBank[bank][slot] = value;
  }
};

TEST_F(SnapshotModule, RecallSendsSnpAndBnkAlwaysAndRecallsOnlyAUsedSlot) {
  Event(241, 1.0f, 3.0f, 1.0f);  // slot 2 is free
  EXPECT_EQ(Word(0), 3.0f);
  EXPECT_EQ(Word(1), 1.0f);
  EXPECT_EQ(Word(2), 0.0f);
  Use(0, 2, 0.5f);
  // Banks count from 1 to 16 at the input, so 0 and 17 fall just outside on either side.
  for (float bank : {0.0f, 17.0f}) {  // the current bank
    Move(fader, 0.0f);
    // Cleared before the event, so the 1.0 read afterwards belongs to this round and not to the
    // previous one.
    snap->mpMem->SetOutputCell(2, 0.0f);
    Event(241, 1.0f, 3.0f, bank);
    EXPECT_EQ(Word(2), 1.0f);
    EXPECT_NEAR(fader->mpCtrlParam->mPos, 0.5f, 0.01f);
  }
  Move(fader, 0.0f);
  Event(241, 0.0f, 3.0f, 1.0f);  // not a gate
  EXPECT_EQ(fader->mpCtrlParam->mPos, 0.0f);
}

TEST_F(SnapshotModule, RecallSelectsTheNamedBank) {
  Use(2, 0, 0.75f);
  // Snp 1 and Bnk 3 are slot 0 of bank 2, which is not the current bank before the event.
  Event(241, 1.0f, 1.0f, 3.0f);
  EXPECT_EQ(instr->GetCurrentBank(), instr->GetBank(2));
  EXPECT_NEAR(fader->mpCtrlParam->mPos, 0.75f, 0.01f);
}

TEST_F(SnapshotModule, EventsDuringARecallOnlyPassSnpAndBnk) {
  Use(0, 0, 0.5f);
  // While the bulk update is raised the handlers act as during a recall: the recall event passes
  // on Snp and Bnk but moves nothing, and the morph time event leaves cell 8 at 0.
  f.ensemble->RaiseBulkUpdate();
  Event(241, 1.0f, 1.0f, 1.0f);
  Event(253, 2000.0f);
  f.ensemble->LowerBulkUpdate();
  EXPECT_EQ(Word(0), 1.0f);
  EXPECT_EQ(Word(2), 0.0f);
  EXPECT_EQ(Word(8), 0.0f);
  EXPECT_NE(fader->mpCtrlParam->mPos, 0.5f);
}

TEST_F(SnapshotModule, StoreIntoAMissingBankCreatesAndSelectsIt) {
  ASSERT_EQ(instr->GetBank(2), nullptr);
  const int32_t banks = instr->GetBankCount();
  Move(fader, 0.25f);
  Event(242, 1.0f, 4.0f, 3.0f);
  // Queued by the handler, stored by the ensemble's timer on the GUI thread.
  EXPECT_EQ(Word(3), 1.0f);
  // The bank must still be missing right after the event, which shows that the handler has only
  // queued the store.
  EXPECT_EQ(instr->GetBank(2), nullptr);
  f.ensemble->OnTimerTick();
  ASSERT_NE(instr->GetBank(2), nullptr);
  EXPECT_EQ(instr->GetBankCount(), banks + 1);
  EXPECT_EQ(instr->GetCurrentBank(), instr->GetBank(2));
  EXPECT_NE(instr->GetBank(2)->mUsed[3], 0);
  // Compared with the fader's real position, because 0.25 may have been moved to a step.
  EXPECT_EQ(fader->mpCtrlParam->mppBank[2][3], fader->mpCtrlParam->mPos);
  EXPECT_EQ(f.ensemble->GetDroppedSnapshotStores(), 0u);
}

// The store allocates (the name, the new bank and its arrays): on the audio thread the handler
// only queues it.
TEST_F(SnapshotModule, AStoreOnTheAudioThreadAllocatesNothing) {
  ASSERT_EQ(instr->GetBank(5), nullptr);
  Move(fader, 0.5f);
  size_t before = 0, after = 0;
  std::thread audio([&] {
    // Both readings of the allocated byte count are taken inside the thread, right around the
    // event, so what starting the thread allocates stays out of the comparison.
    before = mallinfo2().uordblks;
    Event(242, 1.0f, 2.0f, 6.0f);
    after = mallinfo2().uordblks;
  });
  audio.join();
  EXPECT_EQ(after, before);
  EXPECT_EQ(instr->GetBank(5), nullptr);
  f.ensemble->OnTimerTick();
  ASSERT_NE(instr->GetBank(5), nullptr);
  EXPECT_NE(instr->GetBank(5)->mUsed[1], 0);
  EXPECT_EQ(fader->mpCtrlParam->mppBank[5][1], fader->mpCtrlParam->mPos);
}

// A burst beyond the queue: the first requests are kept in order, the rest dropped, counted and
// not reported on Sto; once the timer has run, stores are queued again.
TEST_F(SnapshotModule, AStoreBurstBeyondTheQueueDropsAndCountsTheRest) {
  constexpr int32_t kQueued = static_cast<int32_t>(TSnapshotStoreQueue::kCapacity);
  for (int32_t i = 0; i < kQueued + 5; ++i) {
    // Cleared each time, so a dropped store reads 0.0 instead of the 1.0 left by the one before.
    snap->mpMem->SetOutputCell(3, 0.0f);
    Event(242, 1.0f, static_cast<float>(i + 1));
    EXPECT_EQ(Word(3), i < kQueued ? 1.0f : 0.0f) << i;
  }
  EXPECT_EQ(f.ensemble->GetDroppedSnapshotStores(), 5u);
  f.ensemble->OnTimerTick();
  const TSnapBank* bank = instr->GetCurrentBank();
  for (int32_t i = 0; i < kQueued + 5; ++i) EXPECT_EQ(bank->mUsed[static_cast<size_t>(i)] != 0, i < kQueued) << i;
  // Names follow the order the stores came in.
  EXPECT_EQ(bank->mSnapName[0], TStr("Snap 1"));
  EXPECT_EQ(bank->mSnapName[kQueued - 1], TStr::Formatted("Snap %d", static_cast<int>(kQueued)));
  // This slot's first request was the first one dropped. It succeeds now, while the drop count
  // stays at 5 because the timer does not reset it.
  Event(242, 1.0f, static_cast<float>(kQueued + 1));
  f.ensemble->OnTimerTick();
  EXPECT_NE(bank->mUsed[static_cast<size_t>(kQueued)], 0);
  EXPECT_EQ(f.ensemble->GetDroppedSnapshotStores(), 5u);
}

TEST_F(SnapshotModule, AStoreForADeletedInstrumentIsSkipped) {
  Event(242, 1.0f, 1.0f, 4.0f);
  // The Snapshot module goes down with the instrument, so its inputs have to be given back before
  // the deletion.
  RestoreInputs();
  f.root->DeleteChild(im, 1, 0);
  f.ensemble->OnTimerTick();  // must not touch the deleted instrument
  SUCCEED();
}

TEST_F(SnapshotModule, MorphEndsPositionSwitchesAndTime) {
  Use(1, 4, 0.5f);
  // Snp 5 and Bnk 2 are slot 4 of bank 1, stored as 1 * 256 + 4 = 260.
  Event(250, 1.0f, 5.0f, 2.0f);
  EXPECT_EQ(instr->GetMorphRef(0), 1 * 256 + 4);
  EXPECT_EQ(Word(4), 5.0f);
  Event(251, 1.0f, 5.0f, 9.0f);  // bank 9 does not exist: nothing
  EXPECT_EQ(Word(5), 0.0f);

  // A negative time is ignored and not raised to the lower limit, so the time stays at 1 second.
  Event(253, -1.0f);
  EXPECT_EQ(f.ensemble->GetMorphTime(), 1.0f);
  EXPECT_EQ(Word(8), 0.0f);
  // The event is in milliseconds and the ensemble keeps seconds: 2000 becomes 2.0, while the
  // output repeats the incoming number.
  Event(253, 2000.0f);
  EXPECT_EQ(f.ensemble->GetMorphTime(), 2.0f);
  EXPECT_EQ(Word(8), 2000.0f);

  const float before = fader->mpCtrlParam->mPos;
  Event(258, 0.0f);
  EXPECT_EQ(Word(7), 0.0f);
  EXPECT_EQ(fader->mpCtrlParam->mPos, before);

  const uint32_t notified = instr->GetSnapshotChangeCount();
  // The position event sets a target to travel to instead of jumping there, so the instrument must
  // be morphing afterwards.
  Event(252, 0.5f);
  EXPECT_EQ(Word(6), 0.5f);
  EXPECT_EQ(instr->GetMorphTarget(), 0.5f);
  EXPECT_TRUE(Morphing());
  EXPECT_GT(instr->GetSnapshotChangeCount(), notified);
}

TEST_F(SnapshotModule, RandomAmountRandomizeAndMerge) {
  // Above 1.0 the event is dropped, so neither the amount nor its output moves.
  Event(256, 1.5f);
  EXPECT_EQ(instr->GetRandomAmount(), 0);
  EXPECT_EQ(Word(10), 0.0f);
  // The amount is kept in whole percent, 0.333 as 33, while the output passes the value on
  // unrounded.
  Event(256, 0.333f);
  EXPECT_EQ(instr->GetRandomAmount(), 33);
  EXPECT_FLOAT_EQ(Word(10), 0.333f);
  Move(fader, 0.5f);
  Event(255, 1.0f);
  EXPECT_EQ(Word(9), 1.0f);
  EXPECT_NE(fader->mpCtrlParam->mPos, 0.5f);
  Event(257, 1.0f);
  EXPECT_EQ(Word(11), 1.0f);
}

}  // namespace
