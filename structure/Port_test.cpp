// Tests of ports and wires: the connection rules, the 40-wire limit, flags, names, walks, muting.
#include "structure/Port.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/MessageBox.h"
#include "structure/PortTestSupport.h"

using namespace porttest;

namespace {

constexpr const char* kTooManyWires = "Too many wires connnected to one output !";

// The member order matters: scope is given the address of sink, and members are built in
// declaration order and destroyed in reverse, so sink outlives scope.
struct Recorder {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope{&sink};
  // Compares the whole text, so a message with other wording is not counted. A test that must rule
  // out every message checks the size of sink.shown instead.
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& r : sink.shown) n += r.text == text ? 1 : 0;
    return n;
  }
};

// A fake memory address: the ports only compare it with null.
TModulMem* FakeMem() {
  // The static gives one non-null address that stays the same for the whole run. Only a single
  // byte lies behind it, so nothing may read it as a TModulMem.
  static char cell;
  return reinterpret_cast<TModulMem*>(&cell);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct ConnectCase {
  const char* what;
  int outState;
  int inState;
  int inModule;  // 0 plain module, 1 macro with audio In terminal, 2 macro with event In terminal
  int expected;  // answer of Connect
};

class ConnectRules : public ::testing::TestWithParam<ConnectCase> {};

// Connect answers 0 when it wired the input and 1 when it refused. Both outcomes are checked at
// both ends, since a refusal must leave neither a wire on the input nor an entry in the output's
// list.
TEST_P(ConnectRules, AnswerAndState) {
  const ConnectCase& c = GetParam();
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kPlainPoly);
  // The states are written straight onto the ports, so each row gets its exact pair whatever the
  // catalogue gave the module.
  Out(src, 0)->mState = c.outState;
  TSModul* dst = nullptr;
  if (c.inModule == 0) {
    dst = Add(root.get(), kPlainPoly);
  } else {
    dst = AddMacro(root.get(), 1, 0);
    TSModul* term = AddTerminal(dst, kTypeIn, 0);
    // For a macro the In terminal's signal mode decides, not the state of the macro's input. Both
    // macro rows set that input to kPolyEvent, yet poly audio is accepted with an audio terminal
    // and refused with an event one.
    term->mSignalMode = c.inModule == 2 ? kSignalEvent : kSignalAudio;
  }
  TInPort* in = In(dst, 0);
  in->mState = c.inState;
  EXPECT_EQ(in->Connect(Out(src, 0)), c.expected) << c.what;
  if (c.expected == 0) {
    EXPECT_EQ(in->GetSource(), Out(src, 0));
    EXPECT_EQ(Out(src, 0)->GetNumConnections(), 1);
    ASSERT_NE(in->mpWire, nullptr);
    EXPECT_EQ(in->mpWire->mpOutput, Out(src, 0));
    // src is the first module added to the root and the wire leaves its first output, hence 0 and
    // 0. An unconnected input holds -1.
    EXPECT_EQ(in->mSourceModuleIndex, 0);
    EXPECT_EQ(in->mSourcePortIndex, 0);
  } else {
    EXPECT_EQ(in->GetSource(), nullptr);
    EXPECT_EQ(in->mpWire, nullptr);
    EXPECT_EQ(Out(src, 0)->GetNumConnections(), 0);
    EXPECT_EQ(in->mSourceModuleIndex, -1);
  }
}

// Only audio into an event input is refused; event into audio passes. The polyphonic bit does not
// influence the answer: mono event goes into poly event, and poly event goes into mono audio.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectRules,
    ::testing::Values(ConnectCase{"audio to audio", kPolyAudio, kPolyAudio, 0, 0},
                      ConnectCase{"event to event", kMonoEvent, kPolyEvent, 0, 0},
                      ConnectCase{"event to audio", kPolyEvent, kMonoAudio, 0, 0},
                      ConnectCase{"mono audio to plain event input", kMonoAudio, kPolyEvent, 0, 1},
                      ConnectCase{"poly audio to plain event input", kPolyAudio, kMonoEvent, 0, 1},
                      ConnectCase{"audio to macro input (audio In)", kPolyAudio, kPolyEvent, 1, 0},
                      ConnectCase{"audio to macro input held in event", kPolyAudio, kPolyEvent, 2, 1}));

TEST(Connect, OwnModuleIsRefused) {
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  // The input gets the same kind as the module's own output, so a rate mismatch cannot be the
  // cause of the refusal; only the shared owner is left.
  In(m, 1)->mState = kPolyAudio;
  EXPECT_FALSE(In(m, 1)->CanConnect(Out(m, 0)));
  EXPECT_EQ(In(m, 1)->Connect(Out(m, 0)), 1);
  EXPECT_EQ(Out(m, 0)->GetNumConnections(), 0);
}

TEST(Connect, FortyFirstWireIsRefusedAndNothingChanges) {
  Recorder rec;
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  // One sink more than kMaxWiresPerOutput: sinks 0 to 39 fill the output and sink 40 is the one
  // refused.
  TSModul* sinks[41];
  for (int i = 0; i < 41; ++i) sinks[i] = Add(root.get(), kPlainPoly);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(In(sinks[i], 0)->Connect(Out(src, 0)), 0);
  EXPECT_EQ(rec.sink.shown.size(), 0u);

  TInPort* extra = In(sinks[40], 0);
  EXPECT_EQ(extra->Connect(Out(src, 0)), 1);
  // The refusal shows its message once and leaves the input as it was, without source, wire or
  // index, while the 40 existing wires stay.
  EXPECT_EQ(rec.Count(kTooManyWires), 1);
  EXPECT_EQ(extra->GetSource(), nullptr);
  EXPECT_EQ(extra->mpWire, nullptr);
  EXPECT_EQ(extra->mSourceModuleIndex, -1);
  EXPECT_EQ(Out(src, 0)->GetNumConnections(), 40);

  // Reconnecting an input that already hangs on the full output is no 41st wire.
  EXPECT_EQ(In(sinks[7], 0)->Connect(Out(src, 0)), 0);
  EXPECT_EQ(rec.Count(kTooManyWires), 1);
  EXPECT_EQ(Out(src, 0)->GetNumConnections(), 40);

  // Once a wire is gone the refused input fits.
  In(sinks[3], 0)->Disconnect(Out(src, 0));
  // 40 wires less the one of sink 3 leaves 39, so this one is the 40th again and is accepted.
  EXPECT_EQ(extra->Connect(Out(src, 0)), 0);
  EXPECT_EQ(Out(src, 0)->GetNumConnections(), 40);
}

TEST(Connect, AddConnectionOnAFullOutputStoresNothing) {
  Recorder rec;
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  TOutPort* out = Out(src, 0);
  TInPort* inputs[41];
  Wire* wires[41];
  // Inputs and wires are built by hand, so that AddConnection meets the limit itself instead of
  // Connect refusing first.
  for (int i = 0; i < 41; ++i) {
    inputs[i] = new TInPort(src);
    wires[i] = new Wire(inputs[i], out);
  }
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(out->AddConnection(inputs[i], wires[i]));
  EXPECT_FALSE(out->AddConnection(inputs[40], wires[40]));
  EXPECT_EQ(rec.Count(kTooManyWires), 1);
  EXPECT_EQ(out->GetNumConnections(), 40);
  // Removing an entry closes the gap and keeps the order: the input that was second moves to
  // position 0.
  out->RemoveConnection(inputs[0]);
  EXPECT_EQ(out->GetConnection(0), inputs[1]);
  EXPECT_EQ(out->GetNumConnections(), 39);
  // The output must forget the remaining 39 inputs before they are deleted below, or its list
  // would hold dangling pointers. Input 40 was never stored and needs no removal.
  for (int i = 1; i < 40; ++i) out->RemoveConnection(inputs[i]);
  // The test made the wires and inputs with new and frees them itself, including the refused pair.
  // Each wire goes before the input it was built on.
  for (int i = 0; i < 41; ++i) {
    delete wires[i];
    delete inputs[i];
  }
}

TEST(Connect, ReconnectMovesTheInputAndDisconnectMarksIt) {
  auto root = MakeRoot();
  TSModul* a = Add(root.get(), kConstant);
  TSModul* b = Add(root.get(), kConstant);
  TSModul* d = Add(root.get(), kPlainPoly);
  TInPort* in = In(d, 0);
  ASSERT_EQ(in->Connect(Out(a, 0)), 0);
  EXPECT_NE(in->mFlags & kInNeedsUpdate, 0u);
  in->mFlags = 0;
  // Takes the old source first and the new one second, and answers 0 on success like Connect. The
  // input leaves a's list and enters b's in one call; b is the root's second module, so the source
  // index becomes 1.
  EXPECT_EQ(in->Reconnect(Out(a, 0), Out(b, 0)), 0);
  EXPECT_EQ(in->GetSource(), Out(b, 0));
  EXPECT_EQ(in->mSourceModuleIndex, 1);
  EXPECT_EQ(Out(a, 0)->GetNumConnections(), 0);
  EXPECT_EQ(Out(b, 0)->GetNumConnections(), 1);
  // Cleared so that the kInNeedsUpdate found below can only come from Disconnect.
  in->mFlags = 0;
  in->Disconnect(Out(b, 0));
  EXPECT_EQ(in->GetSource(), nullptr);
  EXPECT_EQ(in->mpWire, nullptr);
  EXPECT_EQ(in->mSourceModuleIndex, -1);
  EXPECT_EQ(in->mSourcePortIndex, -1);
  EXPECT_NE(in->mFlags & kInNeedsUpdate, 0u);
  EXPECT_EQ(Out(b, 0)->GetNumConnections(), 0);
}

TEST(Connect, DestroyingEitherEndDropsTheWire) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  TSModul* d1 = Add(root.get(), kPlainPoly);
  TSModul* d2 = Add(root.get(), kPlainPoly);
  ASSERT_EQ(In(d1, 0)->Connect(Out(src, 0)), 0);
  ASSERT_EQ(In(d2, 0)->Connect(Out(src, 0)), 0);
  // A connected input destroyed with its port list: the output forgets it, the wire is freed.
  SetPorts(d1, 0, 0);
  EXPECT_EQ(Out(src, 0)->GetNumConnections(), 1);
  // d1's entry was the first in the list, so d2's input has moved up to position 0.
  EXPECT_EQ(Out(src, 0)->GetConnection(0), In(d2, 0));
  // A connected output destroyed: its input is left unconnected and marked for the engine.
  In(d2, 0)->mFlags = 0;
  // The output no longer exists after this call, so only the input's side can be checked.
  SetPorts(src, 0, 0);
  EXPECT_EQ(In(d2, 0)->GetSource(), nullptr);
  EXPECT_EQ(In(d2, 0)->mpWire, nullptr);
  EXPECT_NE(In(d2, 0)->mFlags & kInNeedsUpdate, 0u);
}

// ---------------------------------------------------------------------------------------------
// Flag 0x08: a polyphonic source that cannot reach the input.

TEST(ConnectionFlags, PolySourceIntoAnotherInstrumentIsBlocked) {
  // Walking back from dst's input, the signal passes instrB's In terminal, instrB's input,
  // instrA's output and instrA's Out terminal before it reaches osc. The flag depends on that far
  // source and its instrument, not on the terminal dst is wired to.
  auto root = MakeRoot();
  TSModul* instrA = AddInstrument(root.get(), 4);
  TSModul* instrB = AddInstrument(root.get(), 4, 1, 0);
  TSModul* osc = Add(instrA, kPlainPoly);
  TSModul* outTerm = AddTerminal(instrA, kTypeOut, 0);
  SetPorts(instrA, 0, 1);
  // The state is set after SetPorts, which creates the output, and before any wire is attached to
  // it.
  Out(instrA, 0)->mState = kPolyAudio;
  ASSERT_EQ(In(outTerm, 0)->Connect(Out(osc, 0)), 0);
  TSModul* dst = Add(instrB, kPlainPoly);
  dst->mpMem = FakeMem();
  TSModul* inTerm = AddTerminal(instrB, kTypeIn, 0);
  ASSERT_EQ(In(dst, 1)->Connect(Out(inTerm, 0)), 0);

  // A module in the same instrument reads the polyphonic source.
  TSModul* same = Add(instrA, kPlainPoly);
  same->mpMem = FakeMem();
  ASSERT_EQ(In(same, 1)->Connect(Out(osc, 0)), 0);
  EXPECT_EQ(In(same, 1)->mFlags & kInPolyBlocked, 0u);

  // The instrument's input is wired from the other instrument's output.
  ASSERT_EQ(In(instrB, 0)->Connect(Out(instrA, 0)), 0);
  // The new wire ends at instrB's input, not at dst, so the flags of dst's input are computed by
  // an explicit call.
  In(dst, 1)->UpdateConnectionFlags();
  EXPECT_NE(In(dst, 1)->mFlags & kInPolyBlocked, 0u);
  EXPECT_TRUE(In(dst, 1)->IsBlocked());

  // A one-voice source instrument sends one value: nothing is blocked.
  instrA->mpInstr->SetVoiceCounts(1, 1, 1);
  // Cleared first, so the check below proves that lifting the block sets kInNeedsUpdate again.
  In(dst, 1)->mFlags &= ~kInNeedsUpdate;
  In(dst, 1)->UpdateConnectionFlags();
  EXPECT_EQ(In(dst, 1)->mFlags & kInPolyBlocked, 0u);
  EXPECT_NE(In(dst, 1)->mFlags & kInNeedsUpdate, 0u);  // cleared: the binding is due again

  // Disconnecting clears the flag.
  instrA->mpInstr->SetVoiceCounts(4, 1, 1);
  In(dst, 1)->UpdateConnectionFlags();
  // Makes sure the flag really is set again; otherwise the check after Disconnect would pass
  // without showing anything.
  ASSERT_NE(In(dst, 1)->mFlags & kInPolyBlocked, 0u);
  In(dst, 1)->Disconnect(Out(inTerm, 0));
  EXPECT_EQ(In(dst, 1)->mFlags & kInPolyBlocked, 0u);
}

// ---------------------------------------------------------------------------------------------
// Numbered names.

TEST(PortNames, SelectorCrossfadeAndDistributor) {
  // The arguments are module type, port index, port count and the receiving string. Selector input
  // 0 has no number, so input 1 is called 0. Numbers are padded to the width of the highest one:
  // 13 ports number 0 to 11, giving " 0" and "11", while 11 ports number 0 to 9 and need one
  // digit.
  TStr s;
  ASSERT_TRUE(TInPort::NumberedName(154, 1, 13, s));
  EXPECT_EQ(s.ToStd(), " 0");
  ASSERT_TRUE(TInPort::NumberedName(154, 12, 13, s));
  EXPECT_EQ(s.ToStd(), "11");
  ASSERT_TRUE(TInPort::NumberedName(154, 1, 11, s));
  EXPECT_EQ(s.ToStd(), "0");
  EXPECT_FALSE(TInPort::NumberedName(154, 0, 11, s));

  // The crossfade inputs after the first come in pairs, named by pair number and side. Input 1
  // gives "0 0", input 2 gives "0 1", and input 20 gives 19 / 2 = 9 and an even index, so "9 1".
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(TInPort::NumberedName(158, i, 21, s));
    std::string want = std::to_string((i - 1) / 2) + (i % 2 ? " 0" : " 1");
    EXPECT_EQ(s.ToStd(), want) << i;
  }
  // With 22 ports the last input is 21, whose pair number is 20 / 2 = 10. That takes two digits,
  // so the pair number of input 1 is padded; the side never is.
  ASSERT_TRUE(TInPort::NumberedName(158, 1, 22, s));
  EXPECT_EQ(s.ToStd(), " 0 0");

  // Distributor outputs count from port 0 without an unnumbered first one. Ten outputs end at 9
  // and need one digit; eleven end at 10, so 3 becomes " 3".
  ASSERT_TRUE(TOutPort::NumberedName(155, 0, 10, s));
  EXPECT_EQ(s.ToStd(), "0");
  ASSERT_TRUE(TOutPort::NumberedName(155, 3, 11, s));
  EXPECT_EQ(s.ToStd(), " 3");
  // A type without numbered ports answers false, and the caller has to take the name from
  // elsewhere.
  EXPECT_FALSE(TOutPort::NumberedName(170, 0, 1, s));
  EXPECT_FALSE(TInPort::NumberedName(170, 1, 2, s));
}

TEST(PortNames, RenamingAMacroPortRenamesItsTerminal) {
  auto root = MakeRoot();
  TSModul* macro = AddMacro(root.get(), 1, 1);
  TSModul* inTerm = AddTerminal(macro, kTypeIn, 0);
  TSModul* outTerm = AddTerminal(macro, kTypeOut, 0);
  // The setters on a macro port also write to the terminal inside that stands for it: the name to
  // mName, the description to mInfo.
  In(macro, 0)->SetName("Gate");
  In(macro, 0)->SetDescription("Gate input");
  Out(macro, 0)->SetName("Sig");
  EXPECT_EQ(inTerm->mName.ToStd(), "Gate");
  EXPECT_EQ(inTerm->mInfo.ToStd(), "Gate input");
  EXPECT_EQ(outTerm->mName.ToStd(), "Sig");
  // The answer is the terminal's index among the macro's children, in the order they were added:
  // the In terminal 0, the Out terminal 1.
  EXPECT_EQ(In(macro, 0)->GetTerminalChild(), 0);
  EXPECT_EQ(Out(macro, 0)->GetTerminalChild(), 1);
}

TEST(PortNames, RefreshKeepsOwnLabelsOnlyWhenTheEntryAllows) {
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(kPlainPoly);
  // A copy of the entry, so that changing labelKept below does not touch the catalogue's
  // descriptor, which other modules of this type use too.
  InPortEntry entry = d->inPorts->entries[0];
  TInPort* in = In(m, 0);
  EXPECT_EQ(in->mName.ToStd(), "P");
  EXPECT_EQ(in->mRoutineId, 35);
  EXPECT_EQ(in->mState, kPolyEvent);
  in->mName = "Mine";
  entry.labelKept = 1;
  // With labelKept set, the refresh leaves the port's own name alone. With 0 it writes the entry's
  // label back over it, and "Mine" turns into "P".
  in->RefreshFromDefinition(&entry);
  EXPECT_EQ(in->mName.ToStd(), "Mine");
  entry.labelKept = 0;
  in->RefreshFromDefinition(&entry);
  EXPECT_EQ(in->mName.ToStd(), "P");
}

// ---------------------------------------------------------------------------------------------
// Walks through terminals.

TEST(Walks, RealSourceThroughMacroInTerminalAndSwitch) {
  // The chain is src, macro input, In terminal, input 1 of the Switch, Out terminal, macro output,
  // dst. Input 0 of the Switch stays unwired.
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  TSModul* macro = AddMacro(root.get(), 1, 1);
  TSModul* inTerm = AddTerminal(macro, kTypeIn, 0);
  TSModul* sw = Add(macro, kSwitchType);
  SetPorts(sw, 2, 1);
  TSModul* outTerm = AddTerminal(macro, kTypeOut, 0);
  TSModul* dst = Add(root.get(), kPlainPoly);

  ASSERT_EQ(In(macro, 0)->Connect(Out(src, 0)), 0);
  ASSERT_EQ(In(sw, 1)->Connect(Out(inTerm, 0)), 0);
  ASSERT_EQ(In(outTerm, 0)->Connect(Out(sw, 0)), 0);
  ASSERT_EQ(In(dst, 0)->Connect(Out(macro, 0)), 0);

  // Switching off input 0 leaves input 1 as the selected one, so the walk gets through. With both
  // off it finds no source, even when mutes and blocks are not asked for.
  In(sw, 0)->SetSwitchedOff();
  EXPECT_EQ(In(dst, 0)->FindRealSource(false), Out(src, 0));
  In(sw, 1)->SetSwitchedOff();
  EXPECT_EQ(In(dst, 0)->FindRealSource(false), nullptr);
  In(sw, 1)->ClearSwitchedOff();

  // The active walk stops at a muted source and at a blocked input.
  Out(src, 0)->mFlags |= kOutMuted;
  EXPECT_EQ(In(dst, 0)->FindRealSource(true), nullptr);
  Out(src, 0)->mFlags = 0;
  // The block sits halfway along the chain, not on dst. It ends the active walk there, while the
  // walk with false passes it and still finds src.
  In(macro, 0)->mFlags |= kInDeviceBlocked;
  EXPECT_EQ(In(dst, 0)->FindRealSource(true), nullptr);
  EXPECT_EQ(In(dst, 0)->FindRealSource(false), Out(src, 0));
  In(macro, 0)->mFlags = 0;

  // The targets of the source, seen through the terminals.
  TInPort* targets[kMaxCollectedTargets];
  int32_t count = 0;
  Out(src, 0)->CollectTargetInputs(targets, count, kMaxCollectedTargets);
  // Only the input of the ordinary module at the end is a target. The macro, Switch and Out
  // terminal inputs are passed through and not counted.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(targets[0], In(dst, 0));

  // The path: macro input, switch input, Out terminal input, then the target.
  TInPort* path[kMaxPathSteps] = {};
  TOutPort* outs[kMaxPathSteps] = {};
  // Step i stores the input it enters in path and the output it leaves by in outs. Step 0 enters
  // the macro's input and leaves by the In terminal's output; the fourth step arrives at dst.
  ASSERT_TRUE(Out(src, 0)->FindPathTo(In(dst, 0), path, outs, 0, kMaxPathSteps));
  EXPECT_EQ(path[0], In(macro, 0));
  EXPECT_EQ(outs[0], Out(inTerm, 0));
  EXPECT_EQ(path[1], In(sw, 1));
  EXPECT_EQ(path[2], In(outTerm, 0));
  EXPECT_EQ(outs[2], Out(macro, 0));
  EXPECT_EQ(path[3], In(dst, 0));
}

TEST(Walks, CycleThroughTerminalsEnds) {
  // Two macros feed each other, each passing its input straight to its output: a file can hold
  // this. Every walk must end.
  Recorder rec;
  auto root = MakeRoot();
  TSModul* a = AddMacro(root.get(), 1, 1);
  TSModul* b = AddMacro(root.get(), 1, 1);
  for (TSModul* m : {a, b}) {
    TSModul* inTerm = AddTerminal(m, kTypeIn, 0);
    TSModul* outTerm = AddTerminal(m, kTypeOut, 0);
    ASSERT_EQ(In(outTerm, 0)->Connect(Out(inTerm, 0)), 0);
  }
  // These two wires close the loop from a to b and back to a. c hangs on a's output as a way out.
  ASSERT_EQ(In(b, 0)->Connect(Out(a, 0)), 0);
  ASSERT_EQ(In(a, 0)->Connect(Out(b, 0)), 0);
  TSModul* c = Add(root.get(), kPlainPoly);
  ASSERT_EQ(In(c, 0)->Connect(Out(a, 0)), 0);

  // No module in the loop produces a signal, so both kinds of walk must end with null.
  EXPECT_EQ(In(c, 0)->FindRealSource(false), nullptr);
  EXPECT_EQ(In(c, 0)->FindRealSource(true), nullptr);
  TInPort* targets[kMaxCollectedTargets];
  int32_t count = 0;
  Out(a, 0)->CollectTargetInputs(targets, count, kMaxCollectedTargets);
  // C is reached directly and once more round the loop before the walk meets itself.
  ASSERT_EQ(count, 2);
  // Targets are not made unique: an input reached by two routes is listed twice, and each listing
  // uses up capacity.
  EXPECT_EQ(targets[0], In(c, 0));
  EXPECT_EQ(targets[1], In(c, 0));
  TInPort* path[kMaxPathSteps] = {};
  TOutPort* outs[kMaxPathSteps] = {};
  EXPECT_TRUE(Out(b, 0)->FindPathTo(In(c, 0), path, outs, 0, kMaxPathSteps));
  TSModul* unreached = Add(root.get(), kPlainPoly);
  // The harder case for a search in a loop: the target is not there, so the search must give up by
  // itself.
  EXPECT_FALSE(Out(b, 0)->FindPathTo(In(unreached, 0), path, outs, 0, kMaxPathSteps));
  Out(a, 0)->MarkConnectedInputsChanged();
  EXPECT_NE(In(c, 0)->mFlags & kInNeedsUpdate, 0u);
  // No message means the walks ended because they noticed the loop, not because they ran into a
  // limit.
  EXPECT_EQ(rec.sink.shown.size(), 0u);
}

TEST(Walks, LimitsShowTheirMessages) {
  Recorder rec;
  auto root = MakeRoot();
  // src has a single wire, to the macro. The five inner inputs hang on the terminal, so the
  // collection limit is reached far below the 40 wires of one output.
  TSModul* src = Add(root.get(), kConstant);
  TSModul* macro = AddMacro(root.get(), 1, 0);
  TSModul* inTerm = AddTerminal(macro, kTypeIn, 0);
  ASSERT_EQ(In(macro, 0)->Connect(Out(src, 0)), 0);
  TSModul* inner[5];
  for (int i = 0; i < 5; ++i) {
    inner[i] = Add(macro, kPlainPoly);
    ASSERT_EQ(In(inner[i], 0)->Connect(Out(inTerm, 0)), 0);
  }
  // Collection: each target beyond the capacity shows 20015 and is not stored.
  TInPort* targets[3];
  int32_t count = 0;
  Out(src, 0)->CollectTargetInputs(targets, count, 3);
  // Five targets for three places: count stops at 3, and the other two show one message each.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rec.Count(kTooManyWires), 2);
  // A path deeper than the capacity shows 20038 and fails.
  TInPort* path[1] = {};
  TOutPort* outs[1] = {};
  // The path needs two steps, the macro's input and then the inner module's, but there is room for
  // one.
  EXPECT_FALSE(Out(src, 0)->FindPathTo(In(inner[0], 0), path, outs, 0, 1));
  EXPECT_EQ(rec.Count("Too many ports."), 1);
}

// ---------------------------------------------------------------------------------------------
// Muting.

TEST(Muting, InstrumentInputMutesItsInTerminal) {
  auto root = MakeRoot();
  TSModul* instr = AddInstrument(root.get(), 4, 1, 0);
  TSModul* inTerm = AddTerminal(instr, kTypeIn, 0);
  TInPort* in = In(instr, 0);
  // Muting the instrument's input also mutes the In terminal module inside it, and Unmute must
  // release both.
  in->Mute();
  EXPECT_TRUE(in->IsMuted());
  EXPECT_TRUE(in->IsBlocked());
  EXPECT_NE(in->mFlags & kInNeedsUpdate, 0u);
  EXPECT_TRUE(inTerm->IsMuted());
  in->Unmute();
  EXPECT_FALSE(in->IsMuted());
  EXPECT_FALSE(inTerm->IsMuted());
}

TEST(Muting, OutputMuteMarksTargetsAndStopsTheActiveWalk) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  TSModul* dst = Add(root.get(), kPlainPoly);
  ASSERT_EQ(In(dst, 0)->Connect(Out(src, 0)), 0);
  // Cleared so that the mark checked below comes from muting the output, not from connecting.
  In(dst, 0)->mFlags = 0;
  Out(src, 0)->Mute();
  EXPECT_TRUE(Out(src, 0)->IsMutedOrBlocked());
  EXPECT_NE(In(dst, 0)->mFlags & kInNeedsUpdate, 0u);
  // The wire stays in place while the output is muted; the input merely counts as inactive, and
  // Unmute brings the source back without reconnecting.
  EXPECT_FALSE(In(dst, 0)->IsActive(true));
  EXPECT_EQ(In(dst, 0)->FindRealSource(true), nullptr);
  Out(src, 0)->Unmute();
  EXPECT_EQ(In(dst, 0)->FindRealSource(true), Out(src, 0));
  EXPECT_TRUE(In(dst, 0)->IsActive(true));
  // Blocked and muted are separate bits. IsMutedOrBlocked answers to either, IsMuted only to its
  // own.
  Out(src, 0)->SetBlocked();
  EXPECT_TRUE(Out(src, 0)->IsMutedOrBlocked());
  EXPECT_FALSE(Out(src, 0)->IsMuted());
}

// ---------------------------------------------------------------------------------------------
// Mono switch of structure ports, sinks, event feeding.

TEST(PortModes, MakeMonophonicTurnsStructurePortsAndTheirTerminal) {
  auto root = MakeRoot();
  TSModul* macro = AddMacro(root.get(), 1, 0, kPolyEvent);
  TSModul* inTerm = AddTerminal(macro, kTypeIn, 0);
  // The terminal's output has taken its state from the macro's input, so the change to mono has to
  // reach it as well.
  ASSERT_EQ(Out(inTerm, 0)->mState, kPolyEvent);
  // Drops only the polyphonic bit: the port stays an event port, from kPolyEvent to kMonoEvent.
  In(macro, 0)->MakeMonophonic();
  EXPECT_EQ(In(macro, 0)->mState, kMonoEvent);
  EXPECT_TRUE(inTerm->IsMonophonic());
  EXPECT_EQ(Out(inTerm, 0)->mState, kMonoEvent);
  // An ordinary module's ports keep their state.
  TSModul* saw = Add(root.get(), kPlainPoly);
  In(saw, 1)->MakeMonophonic();
  Out(saw, 0)->MakeMonophonic();
  EXPECT_EQ(In(saw, 1)->mState, kPolyAudio);
  EXPECT_EQ(Out(saw, 0)->mState, kPolyAudio);
}

TEST(PortModes, SinksAreReachedThroughTerminals) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kPlainPoly);
  TSModul* macro = AddMacro(root.get(), 1, 0, kPolyAudio);
  TSModul* inTerm = AddTerminal(macro, kTypeIn, 0);
  TSModul* audioOut = Add(macro, kTypeAudioOut);
  ASSERT_EQ(In(macro, 0)->Connect(Out(src, 0)), 0);
  // The macro is wired, but nothing is connected to its In terminal yet, so the signal ends there.
  EXPECT_FALSE(Out(src, 0)->ReachesSink());
  In(audioOut, 0)->mState = kMonoAudio;
  ASSERT_EQ(In(audioOut, 0)->Connect(Out(inTerm, 0)), 0);
  EXPECT_TRUE(In(macro, 0)->ReachesSink());
  EXPECT_TRUE(Out(src, 0)->ReachesSink());
}

TEST(PortModes, FeedsEventInput) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  TSModul* saw = Add(root.get(), kPlainPoly);
  // An output without wires feeds nothing. Once wired, a single event input among its targets is
  // enough for true, even beside an audio one.
  EXPECT_FALSE(Out(src, 0)->FeedsEventInput());
  ASSERT_EQ(In(saw, 1)->Connect(Out(src, 0)), 0);  // audio input
  EXPECT_FALSE(Out(src, 0)->FeedsEventInput());
  ASSERT_EQ(In(saw, 0)->Connect(Out(src, 0)), 0);  // event input
  EXPECT_TRUE(Out(src, 0)->FeedsEventInput());
}

TEST(Walks, SendAndReceivePassSignalsOn) {
  auto root = MakeRoot();
  TSModul* instr = AddInstrument(root.get(), 4);
  TSModul* src = Add(instr, kConstant);
  TSModul* send = Add(instr, kTypeSend);
  // No wire joins the two: the Receive finds its Send by this name, through the instrument both
  // are registered with.
  send->mName = "S";
  TSModul* recv = Add(instr, kTypeReceive);
  recv->mReceiveSendName = "S";
  // Outside an ensemble tree nothing registers itself with the instrument.
  instr->mpInstr->RegisterSend(send);
  instr->mpInstr->RegisterReceive(recv);
  TSModul* saw = Add(instr, kPlainPoly);
  ASSERT_EQ(In(send, 0)->Connect(Out(src, 0)), 0);
  ASSERT_EQ(In(saw, 0)->Connect(Out(recv, 0)), 0);

  // The walk goes from the Receive to the Send with the matching name and on through that Send's
  // input to src.
  EXPECT_EQ(In(saw, 0)->FindRealSource(true), Out(src, 0));
  TInPort* targets[kMaxCollectedTargets];
  int32_t count = 0;
  Out(src, 0)->CollectTargetInputs(targets, count, kMaxCollectedTargets);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(targets[0], In(saw, 0));
  TInPort* path[kMaxPathSteps] = {};
  TOutPort* outs[kMaxPathSteps] = {};
  ASSERT_TRUE(Out(src, 0)->FindPathTo(In(saw, 0), path, outs, 0, kMaxPathSteps));
  // The jump by name takes a single step: it enters at the Send's input and leaves by the
  // Receive's output.
  EXPECT_EQ(path[0], In(send, 0));
  EXPECT_EQ(outs[0], Out(recv, 0));
  EXPECT_EQ(path[1], In(saw, 0));
  // A Receive listening to no Send has no source.
  recv->mReceiveSendName = "None";
  // "None" is just a name that no registered Send has. The wire from the Receive to saw still
  // exists, but the walk ends at the Receive.
  EXPECT_EQ(In(saw, 0)->FindRealSource(false), nullptr);
}
