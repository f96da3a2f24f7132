// A polyphonic instrument plays MIDI notes: NotePitch, Gate and On. Vel modules wired to an
// oscillator's pitch and an envelope's gate receive every note through the ensemble's MIDI
// dispatch, the instrument's voice allocation and its note-source tables.
#include <gtest/gtest.h>

#include <memory>

#include "control/InstrMidiCommands.h"
#include "control/MidiSourceHandlers.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "engine/ModuleMemoryTestSupport.h"
#include "kernels/events/EventHandlers.h"
#include "structure/MidiDispatch.h"
#include "structure/commands/CommandHistory.h"

namespace {

using namespace enginetest;

constexpr int kTypeNotePitch = 50;
constexpr int kTypeGate = 52;
constexpr int kTypeOnVelocity = 55;
constexpr int kTypeSine = 183;
constexpr int kTypeAdsr = 272;
constexpr int kTypeAdder = 110;
constexpr int kSinePitchRoutine = 38;
constexpr int kEnvGateRoutine = 226;
constexpr int kVoices = 4;

TSModul* AddEventModule(TSModul* parent, int type, int inputs = -1) {
  return AddModule(parent, type, false, inputs);
}

struct PlayingInstrument {
  EngineFixture f;
  TSModul* ins = nullptr;
  TSModul* pitch = nullptr;
  TSModul* gate = nullptr;
  TSModul* velocity = nullptr;
  TSModul* osc = nullptr;
  TSModul* env = nullptr;
  TSModul* velocitySink = nullptr;
  // Unwired twins of the oscillator and the envelope: the expected state of a voice.
  TSModul* oscRef = nullptr;
  TSModul* envRef = nullptr;
  std::unique_ptr<TCtrlParam> pitchRange;

  PlayingInstrument() {
    events::RegisterEventHandlers();
    midisrc::RegisterMidiSourceHandlers();
    ins = AddInstrument(f.root, kVoices);
    // The gate comes first so that the pitch's place at the front of the table is tested too.
    gate = AddEventModule(ins, kTypeGate);
    velocity = AddEventModule(ins, kTypeOnVelocity);
    pitch = AddEventModule(ins, kTypeNotePitch);
    pitchRange = std::make_unique<TCtrlParam>(pitch);
    pitchRange->mFrom = 0.0f;
    pitchRange->mTo = 127.0f;  // the note number itself, in semitones
    pitch->mpCtrlParam = pitchRange.get();
    osc = AddAudio(ins, kTypeSine);
    env = AddAudio(ins, kTypeAdsr);
    velocitySink = AddEventModule(ins, kTypeAdder, 1);
    oscRef = AddAudio(ins, kTypeSine);
    envRef = AddAudio(ins, kTypeAdsr);
    EXPECT_TRUE(Connect(pitch, 0, osc, 0));
    EXPECT_TRUE(Connect(gate, 0, env, 0));
    EXPECT_TRUE(Connect(velocity, 0, velocitySink, 0));
    f.engine->UpdateAfterChange(f.root);
  }
  ~PlayingInstrument() { pitch->mpCtrlParam = nullptr; }

  void Note(int note, int velocityByte) { f.ensemble->DispatchMidi(0, kMidiNoteOn, 0, note, velocityByte); }

  // Every cell of the voice equals the reference after the reference received the same event.
  static void ExpectVoiceLike(TSModul* m, TSModul* ref, int routineId, int voice, float value) {
    const EventRoutine r = ResolveEventRoutine(ref, ref->mpMem->mNumVoices, routineId);
    ASSERT_NE(r, nullptr);
    r(ref->mpMem, voice, memtest::BitsOf(value));
    for (int k = 0; k < m->mpMem->mNumOut; ++k)
      EXPECT_EQ(memtest::BitsOf(m->mpMem->GetCellValue(k, voice)), memtest::BitsOf(ref->mpMem->GetCellValue(k, voice)))
          << "cell " << k << " voice " << voice;
  }
};

TEST(MidiNotePlay, NotesReachPitchGateAndVelocityOfTheirVoices) {
  PlayingInstrument p;
  TInstr* instr = p.ins->mpInstr;
  for (TSModul* m : {p.pitch, p.gate, p.velocity, p.osc, p.env, p.oscRef, p.envRef}) {
    ASSERT_NE(m->mpMem, nullptr);
    ASSERT_EQ(m->mpMem->mNumVoices, kVoices);
  }
  // Registration came with the memories: the pitch sits before the gate it must precede.
  ASSERT_EQ(instr->GetSourceCount(TInstr::kNoteOnSources), 3);
  EXPECT_EQ(instr->GetSource(TInstr::kNoteOnSources, 0), p.pitch->mpMem);
  EXPECT_EQ(instr->GetSourceCount(TInstr::kNoteOffSources), 1);

  const float v100 = 100.0f * 0.007874016f;
  p.Note(60, 100);  // voice 0
  p.Note(67, 64);   // voice 1
  EXPECT_EQ(instr->GetVoiceNote(0), 60);
  EXPECT_EQ(instr->GetVoiceNote(1), 67);
  EXPECT_EQ(p.pitch->mpMem->GetCellValue(0, 0), 60.0f);
  EXPECT_EQ(p.pitch->mpMem->GetCellValue(0, 1), 67.0f);
  EXPECT_EQ(p.gate->mpMem->GetCellValue(0, 0), v100);
  EXPECT_EQ(p.velocitySink->mpMem->GetCellValue(0, 0), v100);
  EXPECT_EQ(p.velocitySink->mpMem->GetCellValue(0, 1), 64.0f * 0.007874016f);
  PlayingInstrument::ExpectVoiceLike(p.osc, p.oscRef, kSinePitchRoutine, 0, 60.0f);
  PlayingInstrument::ExpectVoiceLike(p.osc, p.oscRef, kSinePitchRoutine, 1, 67.0f);
  PlayingInstrument::ExpectVoiceLike(p.env, p.envRef, kEnvGateRoutine, 0, v100);
  // Voices that play nothing were left alone.
  EXPECT_EQ(p.gate->mpMem->GetCellValue(0, 2), 0.0f);
  EXPECT_EQ(p.pitch->mpMem->GetCellValue(0, 3), 0.0f);

  // A note on with velocity 0 releases its note: the gate of voice 0 closes, voice 1 plays on.
  p.Note(60, 0);
  EXPECT_EQ(instr->GetVoiceNote(0), -360);
  EXPECT_EQ(p.gate->mpMem->GetCellValue(0, 0), 0.0f);
  EXPECT_EQ(p.gate->mpMem->GetCellValue(0, 1), 64.0f * 0.007874016f);
  PlayingInstrument::ExpectVoiceLike(p.env, p.envRef, kEnvGateRoutine, 0, 0.0f);
  PlayingInstrument::ExpectVoiceLike(p.env, p.envRef, kEnvGateRoutine, 1, 64.0f * 0.007874016f);

  // The next note takes a free voice, not the one still sounding.
  p.Note(72, 127);
  EXPECT_EQ(instr->GetVoiceNote(1), 67);
  EXPECT_EQ(p.pitch->mpMem->GetCellValue(0, 1), 67.0f);
}

TEST(MidiNotePlay, RemovedModulesLeaveTheTables) {
  PlayingInstrument p;
  TInstr* instr = p.ins->mpInstr;
  ASSERT_EQ(instr->GetSourceCount(TInstr::kNoteOnSources), 3);
  p.ins->DeleteChild(p.gate, 1, 0);
  p.gate = nullptr;
  EXPECT_EQ(instr->GetSourceCount(TInstr::kNoteOnSources), 2);
  EXPECT_EQ(instr->GetSourceCount(TInstr::kNoteOffSources), 0);
  p.f.engine->UpdateAfterChange(p.f.root);
  p.Note(60, 100);  // still plays the remaining sources
  EXPECT_EQ(p.pitch->mpMem->GetCellValue(0, 0), 60.0f);
}

// The voice-count command gives the instrument's modules memories for the new count: eight notes
// sound at once after the change, and undo brings back four voices.
TEST(MidiNotePlay, VoiceCountCommandPlaysEightNotesAndUndoGivesFour) {
  PlayingInstrument p;
  TInstr* instr = p.ins->mpInstr;
  CommandHistory history(p.f.ensemble.get());
  auto render = [&] {
    float left[64] = {}, right[64] = {};
    float* out[2] = {left, right};
    p.f.engine->ProcessBlock(nullptr, out, 0, 2, 64);
  };
  auto playEight = [&] {
    for (int k = 0; k < 8; ++k) p.Note(48 + k, 100);
    render();
  };
  auto sounding = [&] {
    int n = 0;
    for (int v = 0; v < p.osc->mpMem->mNumVoices; ++v)
      if (p.osc->mpMem->GetCellValue(0, v) != 0.0f && p.pitch->mpMem->GetCellValue(0, v) != 0.0f) ++n;
    return n;
  };

  history.execute(new SetNumVoicesUndoCmd(instr, kVoices, 8));
  EXPECT_EQ(instr->GetVoiceCount(), 8);
  for (TSModul* m : {p.pitch, p.gate, p.osc, p.env}) EXPECT_EQ(m->mpMem->mNumVoices, 8);
  ASSERT_EQ(instr->GetSourceCount(TInstr::kNoteOnSources), 3);
  playEight();
  EXPECT_EQ(sounding(), 8);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(p.pitch->mpMem->GetCellValue(0, v), static_cast<float>(48 + v)) << v;

  history.undo();
  EXPECT_EQ(instr->GetVoiceCount(), kVoices);
  for (TSModul* m : {p.pitch, p.gate, p.osc, p.env}) EXPECT_EQ(m->mpMem->mNumVoices, kVoices);
  playEight();
  EXPECT_EQ(sounding(), kVoices);
}

}  // namespace
