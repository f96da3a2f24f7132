// Tests of the ensemble's MIDI dispatch: delivery tables, learn, clock transport, the computer
// keyboard and the output records.
#include "structure/MidiDispatch.h"
#include "structure/SnapshotOperations.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "structure/EnsembleServices.h"
#include "structure/InstrTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"

namespace {

// Runs the dispatch against recording fakes and compares what they saw. The fixture builds an
// ensemble around FakeEngine and Owner, strips its listeners, and gives a separate TMidiDispatch
// the fake Services and Output. Messages go in through Send or the keyboard methods; results come
// back as strings in the calls lists, as notes in the globals filled by source callbacks, or as
// output records. Learn and refresh results appear only after RunPendingGuiWork or the ensemble's
// timer has run, so several tests check the state both before and after that step.
class FakeEngine : public IAudioEngine {
 public:
  int32_t IsFollowingMidiClock() const override { return follow; }
  void SetSongPosition(double clocks) override { calls.push_back("pos " + std::to_string(static_cast<int>(clocks))); }
  void Start(int32_t c) override { calls.push_back("start " + std::to_string(c)); }
  void Stop() override { calls.push_back("stop"); }
  int32_t GetRecorderStartMode() const override { return startMode; }
  int32_t GetRecorderStopMode() const override { return stopMode; }
  bool IsAudioRunning() const override { return running; }
  // The recorder modes start at values other than 2, so notes leave the recorder alone until a
  // test asks for it.
  int32_t follow = 0, startMode = 1, stopMode = 3;
  // Read by QwertyNote when it chooses between queueing and direct dispatch. The clock tests use
  // Owner::audio instead, since an owner takes precedence over the engine there.
  bool running = false;
  std::vector<std::string> calls;
};

// The engine is made inside a captureless hook, which can't reach the fixture; this global carries
// the pointer out to the constructor.
FakeEngine* gEngine = nullptr;

class Owner : public IEnsembleOwner {
 public:
  // Decides whether a clock message becomes a tick with or without audio.
  bool IsAudioRunning() const override { return audio; }
  void RefreshProperties(TSModul* m) override { refreshed.push_back(m); }
  void UpdateToolbox() override { ++toolbox; }
  bool audio = false;
  std::vector<TSModul*> refreshed;
  int toolbox = 0;
};

// Fake panel controls are plain records behind TSModul pointers.
struct Control {
  // The defaults describe an unselected control that would accept a remote assignment.
  bool selected = false, remote = false, accepts = true, incremental = false;
  // Type 1 is not the button type 22, and number -1 matches no data byte, so a fresh control is
  // neither bound by a note nor unbound by accident.
  int32_t type = 1, remoteType = 0, number = -1;
};
// These casts work because the dispatch code hands the pointers on to the services and the owner
// without looking inside them.
Control* C(TSModul* m) { return reinterpret_cast<Control*>(m); }
TSModul* M(Control* c) { return reinterpret_cast<TSModul*>(c); }

// Records the audio-side calls as text and keeps the panel state in Control. SetMorphPosition is
// left to the base class, so the morph test runs the real default.
class Services : public IMidiDispatchServices {
 public:
  void ExternalClockTick(IAudioEngine&) override { calls.push_back("tick"); }
  void ClockTickWithoutAudio(IAudioEngine&) override { calls.push_back("tick without audio"); }
  void StartRecording(IAudioEngine&) override { calls.push_back("record"); }
  void StopRecording(IAudioEngine&) override { calls.push_back("record stop"); }
  void CallSources(TInstr&, int32_t table, int32_t d1, float v) override {
    // The value is written in rounded thousandths, which keeps the expected strings exact: data 2
    // of 127 becomes "1000".
    calls.push_back("sources " + std::to_string(table) + " " + std::to_string(d1) + " " +
                    std::to_string(static_cast<int>(v * 1000.0f + 0.5f)));
  }
  void RecallSnapshot(TInstr&, int32_t n) override { calls.push_back("recall " + std::to_string(n)); }
  void BeginLearn(TEnsemble&) override { calls.push_back("learn"); }
  void EndLearn(TEnsemble&) override { calls.push_back("learnt"); }
  bool IsSelected(TSModul* m) override { return C(m)->selected; }
  int32_t GetType(TSModul* m) override { return C(m)->type; }
  // A refusal applies to switching on alone; switching off works even when accepts is false, as it
  // must when learn takes a number away from a control.
  bool SetRemote(TSModul* m, bool on) override {
    if (on && !C(m)->accepts) return false;
    C(m)->remote = on;
    return true;
  }
  bool IsRemote(TSModul* m) override { return C(m)->remote; }
  int32_t GetRemoteType(TSModul* m) override { return C(m)->remoteType; }
  void SetRemoteType(TSModul* m, int32_t t) override { C(m)->remoteType = t; }
  int32_t GetRemoteNumber(TSModul* m) override { return C(m)->number; }
  void SetRemoteNumber(TSModul* m, int32_t n) override { C(m)->number = n; }
  void SetIncremental(TSModul* m, bool on) override { C(m)->incremental = on; }
  std::vector<std::string> calls;
};

class Output : public IMidiOutput {
 public:
  // Stores a copy, because Emit reuses one local record for all ports.
  void SendMidi(const MidiEventRecord& r) override { records.push_back(r); }
  std::vector<MidiEventRecord> records;
};

// What the note sources of an instrument saw: note and velocity (or release value).
std::vector<std::pair<int, float>> gOn, gOff;
// The sources are plain function pointers with no room for a test object, hence the global lists.
// The fixture clears them for each test.
void OnSource(TModulMem*, int32_t note, float v, int32_t, int32_t) { gOn.emplace_back(note, v); }
void OffSource(TModulMem*, int32_t note, float v, int32_t, int32_t) { gOff.emplace_back(note, v); }
FakeMem gMem;

class MidiDispatchTest : public ::testing::Test {
 protected:
  MidiDispatchTest() {
    EnsembleHooks hooks = GetEnsembleHooks();
    // The hook must be in place before the TEnsemble below is built, so that its engine is the
    // fake one.
    hooks.createEngine = [](TEnsemble*) -> IAudioEngine* { return gEngine = new FakeEngine(); };
    previous_ = SetEnsembleHooks(hooks);
    ensemble_ = std::make_unique<TEnsemble>(&owner_);
    for (int c = 0; c < 16; ++c)  // only the test's instruments listen
      while (ensemble_->GetChannelCount(c) > 0) ensemble_->RemoveInstrFromChannel(ensemble_->GetChannelInstr(c, 0), c);
    engine_ = gEngine;
    // This dispatch is separate from the one inside the ensemble. Tests that call
    // ensemble_->DispatchMidi use the other one, which has no services unless the test sets them.
    dispatch_ = std::make_unique<TMidiDispatch>(*ensemble_);
    dispatch_->SetServices(&services_);
    dispatch_->SetOutput(&output_);
    gOn.clear();
    gOff.clear();
  }
  ~MidiDispatchTest() override {
    // The dispatch holds a reference to the ensemble, so it goes first. The instruments are
    // members and outlive both, since members are destroyed after this body.
    dispatch_.reset();
    ensemble_.reset();
    SetEnsembleHooks(previous_);
  }
  // Adds a listening instrument whose note sources report to gOn and gOff. The returned reference
  // stays valid when more are added, because the vector holds pointers and the instruments
  // themselves don't move.
  TInstr& AddInstr(int channel, int voices = 4) {
    auto in = std::make_unique<TInstr>(nullptr, nullptr);
    in->SetVoiceCounts(voices, 1, 1);
    in->SetMidiInActive(1);
    in->AddSource(TInstr::kNoteOnSources, AsMem(&gMem), OnSource);
    in->AddSource(TInstr::kNoteOffSources, AsMem(&gMem), OffSource);
    ensemble_->AddInstrToChannel(in.get(), channel);
    instrs_.push_back(std::move(in));
    return *instrs_.back();
  }
  void Send(int type, int ch, int d1, int d2, int port = 0) { dispatch_->DispatchMidi(port, type, ch, d1, d2); }

  FakeAccess access_;
  EnsembleHooks previous_;
  Owner owner_;
  Services services_;
  Output output_;
  std::unique_ptr<TEnsemble> ensemble_;
  FakeEngine* engine_ = nullptr;
  std::unique_ptr<TMidiDispatch> dispatch_;
  std::vector<std::unique_ptr<TInstr>> instrs_;
};

TEST_F(MidiDispatchTest, NotesHonourLimitsShiftAndReleaseVelocities) {
  TInstr& in = AddInstr(0);
  // Limits 5 and 120 let the cases sit exactly on both edges. With the shifts, 120 + 12 = 132 is
  // clamped to 127 and 5 - 12 = -7 to 0, which also shows that the limits look at the unshifted
  // note.
  in.SetLowerNote(5);
  in.SetUpperNote(120);
  struct Case { int type, d1, d2, shift; bool on; int note; float value; } cases[] = {
      {kMidiNoteOn, 60, 127, 0, true, 60, 1.0f},
      {kMidiNoteOn, 120, 64, 12, true, 127, 64 * 0.007874016f},
      {kMidiNoteOn, 5, 64, -12, true, 0, 64 * 0.007874016f},
      {kMidiNoteOn, 60, 0, 0, false, 60, -0.5f},
      {kMidiNoteOff, 60, 127, 0, false, 60, -1.0f},
  };
  for (const Case& c : cases) {
    in.SetNoteShift(c.shift);
    gOn.clear();
    gOff.clear();
    // A note-on case starts with silent voices; a release case first needs a sounding note,
    // started with the same shift so that the release finds it.
    if (c.on) in.ResetVoices(false);
    else Send(kMidiNoteOn, 0, c.d1, 100);  // something to release
    // The reset or the preparing note may have released something, so the list is cleared again
    // just before the message under test.
    gOff.clear();
    Send(c.type, 0, c.d1, c.d2);
    auto& seen = c.on ? gOn : gOff;
    ASSERT_EQ(seen.size(), 1u) << c.d1 << " " << c.d2;
    EXPECT_EQ(seen[0].first, c.note);
    EXPECT_FLOAT_EQ(seen[0].second, c.value);
  }
  gOn.clear();
  ensemble_->TestAndClearMidiInActivity();
  Send(kMidiNoteOn, 0, 121, 100);  // outside the limits: nothing plays, activity is still set
  EXPECT_TRUE(gOn.empty());
  EXPECT_TRUE(ensemble_->TestAndClearMidiInActivity());
  // The last message is remembered even though no instrument played it.
  EXPECT_EQ(dispatch_->GetLastData1(), 121);
}

TEST_F(MidiDispatchTest, OnlyInstrumentsOfTheChannelAndPortReceive) {
  TInstr& a = AddInstr(0);
  TInstr& b = AddInstr(0);
  TInstr& all = AddInstr(0);
  TInstr& off = AddInstr(0);
  AddInstr(1);
  a.SetMidiInPort(1, 0);
  b.SetMidiInPort(3, 0);
  all.SetMidiInPort(5, 1);
  off.SetMidiInActive(0);
  // The count shows who listens: port 0 reaches the three active instruments, 3 reaches b and all,
  // 1 reaches a and all, and 2 reaches just the one set to all ports. The inactive instrument and
  // the one on channel 1 add nothing.
  struct Case { int port; size_t notes; } cases[] = {{0, 3}, {3, 2}, {1, 2}, {2, 1}};
  for (const Case& c : cases) {
    // Voices are reset so that every case starts from silence and the same note can start afresh.
    for (auto& in : instrs_) in->ResetVoices(false);
    gOn.clear();
    Send(kMidiNoteOn, 0, 60, 100, c.port);
    EXPECT_EQ(gOn.size(), c.notes) << "port " << c.port;
  }
  EXPECT_FALSE(off.GetMidiActivity());
  EXPECT_TRUE(b.GetMidiActivity());
}

TEST_F(MidiDispatchTest, ControllersPedalsBanksAndResets) {
  TInstr& in = AddInstr(0, 1);
  // Bank 3 is created so that its slot can be selected; slot 5 stays empty for the refusal below.
  in.EnsureBank(3);
  Send(kMidiController, 0, 64, 100);
  EXPECT_TRUE(in.IsSustainDown());
  // 63 is the highest value that counts as pedal up.
  Send(kMidiController, 0, 64, 63);
  EXPECT_FALSE(in.IsSustainDown());
  Send(kMidiController, 0, 32, 16);  // no such bank slot
  Send(kMidiController, 0, 32, 5);   // slot without a bank
  EXPECT_EQ(in.GetCurrentBank(), in.GetBank(0));
  Send(kMidiController, 0, 32, 3);
  EXPECT_EQ(in.GetCurrentBank(), in.GetBank(3));
  // The morph controller starts a morph to its value, not a jump.
  struct MorphTargets : ISnapshotOperations {
    void SetMorphTarget(TInstr&, float target, bool immediate) override {
      last = target;
      jumped = immediate;
    }
    float last = -1.0f;
    bool jumped = true;
  } targets;
  // Installed to catch the call at the end of the default path, from the services'
  // SetMorphPosition through the instrument's SetMorphTarget.
  SetSnapshotOperations(&targets);
  in.SetMorphController(1);
  Send(kMidiController, 0, 1, 127);
  // targets is a local object, so the global pointer must be reset before the test ends.
  SetSnapshotOperations(nullptr);
  // The morph uses its own factor, so the expected value is 0.999998 and not exactly 1.
  EXPECT_FLOAT_EQ(targets.last, 127 * 0.007874f);
  EXPECT_FALSE(targets.jumped);
  Send(kMidiNoteOn, 0, 60, 100);
  // The morph controller also went to the controller sources, so the list is emptied before
  // checking that 120 adds nothing to it.
  services_.calls.clear();
  gOff.clear();
  Send(kMidiController, 0, 120, 0);
  EXPECT_EQ(gOff.size(), 1u);  // the voice was released
  EXPECT_TRUE(services_.calls.empty());  // and the controller sources skipped
  Send(kMidiController, 0, 7, 127);
  // Table 4 is the controller table, as the path through kControllerSources shows; 7 is the
  // controller number and 1000 the full value.
  EXPECT_EQ(services_.calls, std::vector<std::string>{"sources 4 7 1000"});
}

TEST_F(MidiDispatchTest, SourceMessagesReachTheirTables) {
  TInstr& in = AddInstr(2);
  // Without this a program change reaches the sources but recalls no snapshot.
  in.SetRecallByMidi(1);
  Send(kMidiPitchBend, 2, 5, 127);
  Send(kMidiChannelAftertouch, 2, 40, 0);
  Send(kMidiProgramChange, 2, 9, 0);
  // 200 & 0x7F is 72, and the masked number must reach both the sources and the recall.
  Send(kMidiProgramChange, 2, 200, 0);  // data bytes are seven bits
  // Channel aftertouch and program change pass their data in the number and a value of 0, while
  // pitch bend scales data 2. For a program change the sources come before the recall.
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"sources 3 5 1000", "sources 5 40 0", "sources 6 9 0",
                                                       "recall 9", "sources 6 72 0", "recall 72"}));
}

std::vector<std::pair<int, float>> gCtrl;
void CtrlSource(TModulMem*, int32_t number, float v, int32_t, int32_t) { gCtrl.emplace_back(number, v); }

TEST_F(MidiDispatchTest, WithoutServicesControllersReachTheInstrumentsControllerTable) {
  TInstr& in = AddInstr(2);
  // Registers on the instrument itself, because here the default services call the instrument's
  // tables instead of recording text.
  in.AddSource(TInstr::kControllerSources, AsMem(&gMem), CtrlSource);
  gCtrl.clear();
  ensemble_->DispatchMidi(0, kMidiController, 2, 7, 127);  // the ensemble's own dispatch has no services
  ensemble_->DispatchMidi(0, kMidiController, 2, 123, 0);  // all notes off: the sources are skipped
  EXPECT_EQ(gCtrl, (std::vector<std::pair<int, float>>{{7, 1.0f}}));
}

TEST_F(MidiDispatchTest, RecorderFollowsNotesOfAcceptedMessagesOnly) {
  AddInstr(0).SetLowerNote(70);
  // Mode 2 is the one value for which DispatchToInstr lets notes drive the recorder.
  engine_->startMode = 2;
  engine_->stopMode = 2;
  Send(kMidiNoteOn, 0, 60, 100);  // accepted, below the limit: still starts the recorder
  Send(kMidiNoteOn, 0, 60, 0);
  Send(kMidiNoteOff, 0, 60, 0);
  Send(kMidiNoteOn, 5, 60, 100);  // nobody listens on channel 5
  // One start, then two stops: the note on with velocity 0 and the real note off both count. The
  // message on channel 5 found no instrument, so the recorder was never asked.
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"record", "record stop", "record stop"}));
}

TEST_F(MidiDispatchTest, SystemMessagesDriveTheTransport) {
  // The expected columns are the engine calls, the service calls and the toolbox refreshes. Codes
  // 0x2, 0xA and 0xC act while following the clock, 0xB while not following. The first row gives
  // (3 + 128) * 6 = 786 clocks. Ticks and the unhandled 0xE ask for no refresh.
  struct Case { int code, d1, d2, follow; bool audio; std::vector<std::string> engine, services; int toolbox; } cases[] = {
      {0x2, 3, 1, 1, false, {"pos 786"}, {}, 1},
      {0x2, 3, 1, 0, false, {}, {}, 0},
      {0xA, 0, 0, 1, false, {"pos 0", "start 0"}, {}, 1},
      {0xA, 0, 0, 0, false, {}, {}, 0},
      {0xB, 0, 0, 0, false, {"start 1"}, {}, 1},
      {0xB, 0, 0, 1, false, {}, {}, 0},
      {0xC, 0, 0, 1, false, {"stop"}, {}, 1},
      {0x8, 0, 0, 1, true, {}, {"tick"}, 0},
      {0x8, 0, 0, 1, false, {}, {"tick without audio"}, 0},
      {0x8, 0, 0, 0, true, {}, {}, 0},
      {0xE, 0, 0, 1, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    engine_->calls.clear();
    services_.calls.clear();
    owner_.toolbox = 0;
    engine_->follow = c.follow;
    owner_.audio = c.audio;
    Send(kMidiSystem, c.code, c.d1, c.d2);
    // The toolbox request is only a flag until this call, so the counter can't be checked earlier.
    dispatch_->RunPendingGuiWork();
    EXPECT_EQ(engine_->calls, c.engine) << c.code;
    EXPECT_EQ(services_.calls, c.services) << c.code;
    EXPECT_EQ(owner_.toolbox, c.toolbox) << c.code;
  }
  EXPECT_FALSE(ensemble_->TestAndClearMidiInActivity());  // system messages leave it alone
  // The starting value of -1 is still there: system messages return before the last-message fields
  // are written.
  EXPECT_EQ(dispatch_->GetLastData1(), -1);
}

TEST(MidiLearnRule, IncrementalOrAbsolute) {
  // The rows sit on the edges of the rule: 66 then 60 passes and 67 then 61 fails, 62 then 68
  // passes and 60 then 67 fails. 62 twice passes, but 64 twice does not, as 64 is excluded before
  // the equality test.
  struct Case { int p, v; bool inc; } cases[] = {
      {63, 65, true}, {100, 101, false}, {64, 64, false}, {62, 62, true}, {59, 61, false},
      {60, 61, true}, {70, 63, true}, {67, 61, false}, {66, 60, true}, {60, 67, false},
      {62, 68, true}, {64, 66, true}, {68, 67, true}, {69, 65, false}, {10, 70, false}};
  for (const Case& c : cases) EXPECT_EQ(IsIncrementalController(c.p, c.v), c.inc) << c.p << " " << c.v;
}

TEST_F(MidiDispatchTest, ControllerLearnNeedsTwoMessagesAndPairsTheControl) {
  TInstr& in = AddInstr(0);
  Control sel, old, other;
  sel.selected = true;
  old.remote = true;
  // Same number as the one about to be learned, so this control must lose it; the control with 21
  // must keep its own.
  old.number = 20;
  other.remote = true;
  other.number = 21;
  in.AddPanelControl(M(&sel));
  in.AddPanelControl(M(&old));
  in.AddPanelControl(M(&other));
  ensemble_->SetMidiLearn(1);
  // The first message after construction has no predecessor, since the remembered number is -1, so
  // it can't teach.
  Send(kMidiController, 0, 20, 63);
  dispatch_->RunPendingGuiWork();
  EXPECT_FALSE(sel.remote);
  // This overwrites the remembered number with 21, so the next controller 20 counts as a first
  // message again.
  Send(kMidiNoteOff, 0, 21, 65);  // another message in between restarts the pairing
  Send(kMidiController, 0, 20, 63);
  dispatch_->RunPendingGuiWork();
  EXPECT_FALSE(sel.remote);
  // Second 20 in a row: it posts the learn. The values 63 then 65 cross the centre closely enough
  // to be judged incremental.
  Send(kMidiController, 0, 20, 65);
  // The dispatching thread changes no control: the GUI thread learns.
  EXPECT_FALSE(sel.remote);
  EXPECT_EQ(ensemble_->GetMidiLearn(), 1);
  services_.calls.clear();
  dispatch_->RunPendingGuiWork();
  EXPECT_TRUE(sel.remote);
  EXPECT_EQ(sel.number, 20);
  EXPECT_TRUE(sel.incremental);
  EXPECT_FALSE(old.remote);   // the same controller moved to the selected control
  EXPECT_TRUE(other.remote);
  EXPECT_EQ(ensemble_->GetMidiLearn(), 0);
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"learn", "learnt"}));  // one learn
  EXPECT_EQ(owner_.refreshed, std::vector<TSModul*>{M(&sel)});
  EXPECT_EQ(owner_.toolbox, 1);  // the learn switch goes off
}

TEST_F(MidiDispatchTest, LearnKeepsTheFlagWhenTheControlRefuses) {
  TInstr& in = AddInstr(0);
  Control sel;
  sel.selected = true;
  // SetRemote returns false, so LearnRemote leaves number and type untouched and doesn't switch
  // learn off.
  sel.accepts = false;
  in.AddPanelControl(M(&sel));
  ensemble_->SetMidiLearn(1);
  Send(kMidiPolyAftertouch, 0, 30, 1);
  dispatch_->RunPendingGuiWork();
  EXPECT_EQ(ensemble_->GetMidiLearn(), 1);
  sel.accepts = true;
  // Poly aftertouch teaches with a single message. The earlier one had to be taken from its slot
  // first, or this one would have been dropped.
  Send(kMidiPolyAftertouch, 0, 30, 1);
  dispatch_->RunPendingGuiWork();
  EXPECT_EQ(sel.remoteType, 1);
  EXPECT_EQ(sel.number, 30);
  EXPECT_EQ(ensemble_->GetMidiLearn(), 0);
}

TEST_F(MidiDispatchTest, LearnSwitchedOffBeforeTheGuiThreadRunsBindsNothing) {
  TInstr& in = AddInstr(0);
  Control sel;
  sel.selected = true;
  in.AddPanelControl(M(&sel));
  ensemble_->SetMidiLearn(1);
  Send(kMidiPolyAftertouch, 0, 30, 1);
  // The message is already waiting; the flag is tested again on the GUI thread, which is why
  // nothing is bound.
  ensemble_->SetMidiLearn(0);
  dispatch_->RunPendingGuiWork();
  EXPECT_FALSE(sel.remote);
  // The message waiting was taken: learn on again waits for a new one.
  ensemble_->SetMidiLearn(1);
  dispatch_->RunPendingGuiWork();
  EXPECT_FALSE(sel.remote);
  // A different number makes clear that the binding comes from this message and not from the
  // earlier 30.
  Send(kMidiPolyAftertouch, 0, 31, 1);
  dispatch_->RunPendingGuiWork();
  EXPECT_EQ(sel.number, 31);
}

TEST_F(MidiDispatchTest, NoteLearnBindsButtonsOnly) {
  TInstr& in = AddInstr(0);
  Control button, knob, oldButton;
  button.selected = true;
  button.type = 22;
  // Selected but with the default type, so a note must pass it over.
  knob.selected = true;
  oldButton.type = 22;
  oldButton.remote = true;
  oldButton.remoteType = 2;
  // Already bound to note 61 and not selected: the second pass of the learn has to release it.
  oldButton.number = 61;
  in.AddPanelControl(M(&button));
  in.AddPanelControl(M(&knob));
  in.AddPanelControl(M(&oldButton));
  ensemble_->SetMidiLearn(1);
  // Velocity 0 teaches as well, because the learn test looks at the message type and not at the
  // velocity.
  Send(kMidiNoteOn, 0, 61, 0);
  dispatch_->RunPendingGuiWork();
  EXPECT_TRUE(button.remote);
  EXPECT_EQ(button.remoteType, 2);
  EXPECT_EQ(button.number, 61);
  EXPECT_FALSE(knob.remote);
  EXPECT_FALSE(oldButton.remote);
  EXPECT_EQ(ensemble_->GetMidiLearn(), 0);
  EXPECT_EQ(owner_.refreshed, std::vector<TSModul*>{M(&oldButton)});
}

// A phrase's notes while learn is on wait as notes: a controller moved meanwhile still teaches
// the selected fader.
TEST_F(MidiDispatchTest, NotesPlayingDoNotHoldUpAControllersLearn) {
  TInstr& in = AddInstr(0);
  Control knob;
  knob.selected = true;
  in.AddPanelControl(M(&knob));
  ensemble_->SetMidiLearn(1);
  // Fills the note slot. The GUI thread handles it first, finds no selected button and leaves
  // learn on.
  Send(kMidiNoteOn, 0, 60, 100);
  Send(kMidiController, 0, 20, 63);
  // The second 20 in a row goes to the other slot, which the waiting note does not occupy.
  Send(kMidiController, 0, 20, 64);
  // The note slot is still taken, so this one teaches nothing, though it is still delivered to the
  // instrument.
  Send(kMidiNoteOn, 0, 62, 100);
  dispatch_->RunPendingGuiWork();
  EXPECT_TRUE(knob.remote);
  EXPECT_EQ(knob.remoteType, 0);
  EXPECT_EQ(knob.number, 20);
  EXPECT_EQ(ensemble_->GetMidiLearn(), 0);
}

TEST_F(MidiDispatchTest, ComputerKeyboard) {
  // One instrument per channel, so the number of notes seen equals the number of channels reached.
  for (int c = 0; c < 16; ++c) AddInstr(c, 1);
  // Setting 17 sends to all sixteen channels.
  ensemble_->SetQwertyChannel(17);
  EXPECT_TRUE(dispatch_->QwertyKey('Z', 0, true));
  EXPECT_EQ(gOn.size(), 16u);
  EXPECT_FLOAT_EQ(gOn[0].second, 80 * 0.007874016f);
  // From here a single instrument listens to the keys, on the channel with index 1.
  ensemble_->SetQwertyChannel(2);
  // The notes are base plus offset: 'Z' is offset 0, so it shows the bases 48, 72 and 24 directly,
  // ']' is 48 + 31 = 79 and '/' is 48 + 16 = 64. Ctrl alone and the unmapped 'A' are not used; Alt
  // makes no difference.
  struct Case { int key, mods; bool used; int note; } cases[] = {
      {'Z', 0, true, 48}, {'Z', kKeyShift, true, 72}, {'Z', kKeyCtrl | kKeyShift, true, 24},
      {'Z', kKeyCtrl, false, 0}, {'Z', kKeyAlt, true, 48}, {']', 0, true, 79}, {'/', 0, true, 64},
      {'A', 0, false, 0}};
  for (const Case& c : cases) {
    // 'Z' is pressed repeatedly without a release, so the dispatch first ends the note it still
    // holds. Clearing the voices and the list leaves exactly one new note to count.
    for (auto& in : instrs_) in->ResetVoices(false);
    gOn.clear();
    EXPECT_EQ(dispatch_->QwertyKey(c.key, c.mods, true), c.used) << c.key;
    if (!c.used) continue;
    ASSERT_EQ(gOn.size(), 1u);
    EXPECT_EQ(gOn[0].first, c.note);
  }
  dispatch_->QwertyKey('/', 0, true);
  gOff.clear();
  EXPECT_TRUE(dispatch_->QwertyKey('/', 0, false));  // a release is a note on with velocity 0
  EXPECT_EQ(gOff.size(), 1u);
  ensemble_->SetQwertyChannel(0);
  // With setting 0 a press is declined before a held note is stored.
  EXPECT_FALSE(dispatch_->QwertyKey('Z', 0, true));
}

// While the audio thread plays the ensemble, the keys' notes wait for its next block: the GUI
// thread allocates no voice. With audio off they sound at once.
TEST_F(MidiDispatchTest, ComputerKeyNotesWaitForTheAudioThreadWhileItPlays) {
  AddInstr(1, 1);
  ensemble_->SetQwertyChannel(2);
  // Both this flag and a running engine are needed before QwertyNote uses the queue.
  dispatch_->SetKeyNotesQueued(true);
  engine_->running = true;
  EXPECT_TRUE(dispatch_->QwertyKey('Z', 0, true));
  EXPECT_TRUE(dispatch_->QwertyKey('Z', 0, false));
  EXPECT_TRUE(dispatch_->QwertyKey('X', 0, true));
  EXPECT_TRUE(gOn.empty());
  // Plays the three waiting entries in order: 48 on, 48 off, 50 on. The order matters, because a
  // release ahead of its press would leave the note sounding.
  dispatch_->DispatchQueuedKeyNotes();
  ASSERT_EQ(gOn.size(), 2u);
  EXPECT_EQ(gOn[0].first, 48);
  EXPECT_EQ(gOn[1].first, 50);
  EXPECT_EQ(gOff.size(), 1u);
  dispatch_->DispatchQueuedKeyNotes();  // each note once
  EXPECT_EQ(gOn.size(), 2u);
  // The queue flag is still set, but without running audio nobody would drain it, so the release
  // goes out directly.
  engine_->running = false;
  EXPECT_TRUE(dispatch_->QwertyKey('X', 0, false));
  EXPECT_EQ(gOff.size(), 2u);
}

// A key's release ends the note its press started, whatever modifiers the release carries; a
// release whose press played nothing sends nothing.
TEST_F(MidiDispatchTest, AComputerKeyEndsTheNoteItsPressStarted) {
  AddInstr(1, 1);
  ensemble_->SetQwertyChannel(2);
  // 'L' is offset 13, giving 72 + 13 = 85, 48 + 13 = 61 and 24 + 13 = 37. In each row the release
  // modifiers alone would yield another note or none, so a match proves that the stored note was
  // used.
  struct Case { int pressMods, releaseMods, note; } cases[] = {
      {kKeyShift, 0, 85}, {0, kKeyShift, 61}, {kKeyCtrl | kKeyShift, kKeyCtrl, 37}, {0, kKeyCtrl, 61}};
  for (const Case& c : cases) {
    gOn.clear();
    gOff.clear();
    ASSERT_TRUE(dispatch_->QwertyKey('L', c.pressMods, true));
    ASSERT_EQ(gOn.size(), 1u);
    EXPECT_EQ(gOn[0].first, c.note);
    EXPECT_TRUE(dispatch_->QwertyKey('L', c.releaseMods, false));
    ASSERT_EQ(gOff.size(), 1u) << c.note;
    EXPECT_EQ(gOff[0].first, c.note);
    // The first release set the held entry back to -1, so a second finds nothing to end and
    // reports the key as unused.
    EXPECT_FALSE(dispatch_->QwertyKey('L', c.releaseMods, false));  // already ended
    EXPECT_EQ(gOff.size(), 1u);
  }
  gOn.clear();
  gOff.clear();
  EXPECT_FALSE(dispatch_->QwertyKey('Z', kKeyCtrl, true));  // plays nothing
  // The declined press stored no note, so its release has nothing to send either.
  EXPECT_FALSE(dispatch_->QwertyKey('Z', kKeyCtrl, false));
  EXPECT_FALSE(dispatch_->QwertyKey('X', 0, false));  // never pressed
  EXPECT_TRUE(gOn.empty());
  EXPECT_TRUE(gOff.empty());
}

TEST_F(MidiDispatchTest, OutputRecords) {
  dispatch_->SendMidi(-1, kMidiNoteOn, 0, 60, 100);  // no output ports: nothing
  EXPECT_TRUE(output_.records.empty());
  ensemble_->AddOutPort(4);
  ensemble_->AddOutPort(7);
  // -1 is the one negative port with a meaning; anything below it is dropped before a record is
  // built.
  dispatch_->SendMidi(-2, kMidiNoteOn, 0, 60, 100);
  EXPECT_TRUE(output_.records.empty());
  // 0x13 & 0x0F is 3, hence status 0x93, sent once for each of the two ports. The velocity 200
  // passes unchanged.
  dispatch_->SendNoteOn(-1, 0x13, 60, 200);  // channel masked, data not
  ASSERT_EQ(output_.records.size(), 2u);
  EXPECT_EQ(output_.records[0].port, 4);
  EXPECT_EQ(output_.records[1].port, 7);
  EXPECT_EQ(output_.records[0].status, 0x93);
  EXPECT_EQ(output_.records[0].data2, 200);
  EXPECT_EQ(output_.records[0].zero, 0);
  output_.records.clear();
  // On channel 2 the statuses are 0x80 | type << 4 | 2, so a controller (3) gives 0xB2. A realtime
  // byte goes out as it is with zero data, and 786 clocks split into 3 + 128 * 1 sixteenths.
  struct Case { int which; int status, d1, d2; } cases[] = {
      {0, 0xB2, 7, 99}, {1, 0xC2, 5, 0}, {2, 0xE2, 1, 64}, {3, 0x82, 60, 10}, {4, 0xA2, 60, 30},
      {5, 0xD2, 77, 0}, {6, 0xF8, 0, 0}, {7, 0xF2, 3, 1}};
  for (const Case& c : cases) {
    output_.records.clear();
    switch (c.which) {
      case 0: dispatch_->SendController(9, 2, 7, 99); break;
      case 1: dispatch_->SendProgramChange(9, 2, 5); break;
      case 2: dispatch_->SendPitchBend(9, 2, 1, 64); break;
      case 3: dispatch_->SendNoteOff(9, 2, 60, 10); break;
      case 4: dispatch_->SendPolyAftertouch(9, 2, 60, 30); break;
      case 5: dispatch_->SendChannelAftertouch(9, 2, 77); break;
      case 6: dispatch_->SendRealtime(9, 0xF8); break;
      case 7: dispatch_->SendSongPosition(9, 786.0f); break;
    }
    ASSERT_EQ(output_.records.size(), 1u) << c.which;
    const MidiEventRecord& r = output_.records[0];
    EXPECT_EQ(r.port, 9);
    EXPECT_EQ(r.status, c.status) << c.which;
    EXPECT_EQ(r.data1, c.d1) << c.which;
    EXPECT_EQ(r.data2, c.d2) << c.which;
  }
  output_.records.clear();
  // NaN has to be refused up front: clamping would not remove it, and converting it to an integer
  // is undefined.
  dispatch_->SendSongPosition(9, std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(output_.records.empty());
}

TEST_F(MidiDispatchTest, TheEnsembleTimerRunsTheLearnAndRefreshesOfItsOwnDispatch) {
  TInstr& in = AddInstr(0);
  Control sel;
  sel.selected = true;
  in.AddPanelControl(M(&sel));
  // The ensemble's own dispatch needs the fake panel services here, since the default ones report
  // no control as selected.
  ensemble_->GetMidiDispatch().SetServices(&services_);
  engine_->follow = 1;
  ensemble_->SetMidiLearn(1);
  ensemble_->DispatchMidi(0, kMidiController, 0, 20, 100);
  ensemble_->DispatchMidi(0, kMidiController, 0, 20, 101);
  // A start from the external clock, accepted because follow is 1. It asks for a toolbox refresh
  // as the learn will.
  ensemble_->DispatchMidi(0, kMidiSystem, 0xA, 0, 0);
  EXPECT_EQ(sel.number, -1);
  // The transport acts on the engine at once; only the GUI side waits for the timer.
  EXPECT_EQ(engine_->calls, (std::vector<std::string>{"pos 0", "start 0"}));
  EXPECT_TRUE(owner_.refreshed.empty());
  EXPECT_EQ(owner_.toolbox, 0);
  platform::guiTimers().advance(TEnsemble::kTimerMs);
  EXPECT_EQ(sel.number, 20);
  EXPECT_EQ(owner_.refreshed, std::vector<TSModul*>{M(&sel)});
  // One refresh for two requests: the start and the finished learn set the same flag, which is
  // taken once per tick.
  EXPECT_EQ(owner_.toolbox, 1);

  // A control that left the instrument before the tick learns nothing; learn stays on.
  ensemble_->SetMidiLearn(1);
  ensemble_->DispatchMidi(0, kMidiController, 0, 21, 100);
  ensemble_->DispatchMidi(0, kMidiController, 0, 21, 101);
  // The learn message names no control. The panel list is read when the timer runs, so a control
  // removed before that is simply not found.
  in.RemovePanelControl(M(&sel));
  platform::guiTimers().advance(TEnsemble::kTimerMs);
  EXPECT_EQ(sel.number, 20);
  EXPECT_EQ(owner_.refreshed.size(), 1u);
  EXPECT_EQ(ensemble_->GetMidiLearn(), 1);
}

}  // namespace
