// The table modules' ensemble, built module by module through the structure API.
#include "tools/make_sample_ensembles/TableEnsembles.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "audiofiles/RealArray.h"
#include "panel/CtrlViewData.h"
#include "panel/WaveformViewParams.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/Port.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/commands/PortBlocks.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

namespace app {
namespace {

// Builds three ensembles around table modules: two tables for display, a wave table swept by a
// ramp, and a row of pitches stepped by a clock. Each builder makes an instrument, attaches tables
// to its modules, fills cells through mpTable, wires the inputs by their labels and ends in
// PlaySignal, which leads the sound to the instrument's output. A table has to be attached before
// its cells can be reached through the module, and the instrument's output port has to exist
// before Audio Out is wired to it. Steps that are checked and fail throw std::runtime_error.
constexpr int kAudioTable = 208, kEventTable = 421;
constexpr int kGate = 52, kMultiplier = 111, kSine = 183, kRampOsc = 207, kClockOsc = 241, kCounter = 401,
              kVoiceCombiner = 442;

// Looks the label up in the type's descriptor and returns its position. The search is bounded by
// the descriptor's list and by the module's own input count, so a returned index exists on this
// module. A type without a descriptor ends in the same exception as an unknown label.
int InputIndex(TSModul* m, const char* label) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(m->mType);
  for (int i = 0; d != nullptr && i < d->inPorts->count && i < m->mNumInPorts; ++i)
    if (std::string(d->inPorts->entries[i].label) == label) return i;
  throw std::runtime_error(std::string("no input ") + label);
}

void Connect(TSModul* from, int out, TSModul* to, int in) {
  if (!Wire(from, out, to, in)) throw std::runtime_error("cannot wire");
}

// A one-voice instrument whose first output Audio Out 1 and 2 play.
TSModul* NewPlayedInstrument(TSModul* root, const char* name) {
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = name;
  ins->mpInstr->SetVoiceCounts(1, 1, 1);
  // Creates the output port that the next line marks as mono audio and the wires below start from.
  InsertPortRange(ins, 0, 0, 0, 1);
  ins->mppOutPort[0]->mState = kMonoAudio;
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  Connect(ins, 0, aout, 0);
  Connect(ins, 0, aout, 1);
  return ins;
}

// The signal's voices combined into the instrument's first output.
void PlaySignal(TSModul* ins, TSModul* signal, int output) {
  // The combiner stands between the signal and the terminal; terminal index 0 then selects the
  // instrument's first output.
  TSModul* comb = AddModule(ins, kVoiceCombiner, true);
  Connect(signal, output, comb, 0);
  TSModul* out = AddModule(ins, kTypeOut, true);
  out->mTerminalIndex = 0;
  Connect(comb, 0, out, 0);
}

// A table module with a table of its own (stored with it), without panel settings.
TSModul* AddPlainTable(TSModul* parent, int type, bool audio, const char* name, int columns, float minimum,
                       float maximum) {
  TSModul* m = AddModule(parent, type, audio);
  m->mName = name;
  auto* table = new TRealArray(m->mpEnsemble);
  // Resize reports success as 0. The table has a single row, so its cells are At(column, 0).
  if (table->Resize(columns, 1) != 0) throw std::runtime_error("cannot make a table");
  table->mMinValue = minimum;
  table->mMaxValue = maximum;
  table->SetPath(TStr((std::string(name) + ".vtf").c_str()));
  // From here on the builders reach the table as the module's mpTable.
  table->AttachTo(m);
  return m;
}

TSModul* AddTable(TSModul* parent, int type, const char* name, int columns, int rows, float minimum, int style,
                  int x, int y, int width, int height) {
  TSModul* m = NewChild(parent, type);
  m->mName = name;
  auto* table = new TRealArray(m->mpEnsemble);
  if (table->Resize(columns, rows) != 0) throw std::runtime_error("cannot make a table");
  table->mMinValue = minimum;
  // The upper limit is fixed at 1 here, whereas AddPlainTable takes it from the caller.
  table->mMaxValue = 1.0f;
  table->SetPath(TStr((std::string(name) + ".vtf").c_str()));
  table->AttachTo(m);
  // Size and rectangle are set alike for both panels; Wave at (8, 24) with 256 x 64 covers (8, 24)
  // to (264, 88).
  for (int32_t panel : {1, 2}) {
    CtrlViewData* d = ViewDataOf(m, panel);
    if (d == nullptr) throw std::runtime_error("a table without panel data");
    d->SetSize(width, height);
    d->SetRect(TRect(x, y, x + width, y + height), false);
  }
  TArrayViewParams* params = FindViewParams<TArrayViewParams>(m);
  if (params == nullptr) throw std::runtime_error("a table without view parameters");
  params->SetDisplayStyle(style);
  params->mSnapSelection = 0;
  return m;
}

}  // namespace

TSModul* BuildTablesEnsemble(TEnsemble& ensemble) {
  using P = TablePlaces;
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = "Tables";
  ins->mpInstr->SetVoiceCounts(1, 1, 1);
  // The cells' colour ramp from dark blue to amber; grey for the cells at the fill value.
  ins->mpInstr->SetColour(29, 0xFF102080u);
  // The bytes read as alpha, red, green, blue: red 255, green 192 and blue 0 make the amber.
  ins->mpInstr->SetColour(30, 0xFFFFC000u);
  ins->mpInstr->SetColour(31, 0xFF404040u);
  AddTable(ins, kAudioTable, "Wave", 64, 1, -1.0f, TWaveformViewParams::kLine, P::kWaveX, P::kWaveY, P::kWaveWidth,
           P::kWaveHeight);
  TSModul* grid = AddTable(ins, kEventTable, "Grid", 16, 8, 0.0f, TWaveformViewParams::k2D, P::kGridX, P::kGridY,
                           P::kGridWidth, P::kGridHeight);
  // Every row gets the same ramp: column 0 holds 0, column 5 holds 0.3125 and column 15 holds
  // 0.9375, all within the table's range of 0 to 1.
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 16; ++c) grid->mpTable->At(c, r) = static_cast<float>(c) / 16.0f;
  // Wave sounds: a Ramp Osc at kTableWaveHz sweeps its 64 columns once a period (plain units),
  // into Audio Out 1 and 2; silent while the table holds its zeros.
  TSModul* wave = nullptr;
  // Finds the Audio Table by its type, the only one of that type in this instrument. The callback
  // returns false once it has a match, which ends the walk.
  ins->Walk([&wave](TSModul* m) {
    if (m->mType == kAudioTable) wave = m;
    return wave == nullptr;
  });
  InsertPortRange(ins, 0, 0, 0, 1);
  ins->mppOutPort[0]->mState = kMonoAudio;
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  Connect(ins, 0, aout, 0);
  Connect(ins, 0, aout, 1);
  TSModul* ramp = AddModule(ins, kRampOsc, true);
  TSModul* frequency = AddLevel(ins, "Frequency", 2.0f * kTableWaveHz, kTableWaveHz);
  // An amplitude of 32 makes the ramp run from -32 to 32, a span of 64 that matches Wave's 64
  // columns.
  TSModul* span = AddLevel(ins, "Phase span", 64.0f, 32.0f);
  // The faders stand beside the tables.
  int32_t y = P::kWaveY;
  // The first fader takes y 24 to 124, the second 164 to 264. Their x of 300 clears the tables,
  // which end at 264.
  for (TSModul* fader : {frequency, span}) {
    for (int32_t panel : {1, 2})
      if (CtrlViewData* d = ViewDataOf(fader, panel)) d->SetRect(TRect(300, y, 340, y + 100), false);
    y += 140;
  }
  Connect(frequency, 0, ramp, InputIndex(ramp, "F"));
  Connect(span, 0, ramp, InputIndex(ramp, "A"));
  Connect(ramp, 0, wave, InputIndex(wave, "RX"));
  PlaySignal(ins, wave, 0);
  // The read position moves with the ramp: hidden, so that the views' pictures hold still.
  FindViewParams<TArrayViewParams>(wave)->SetReadPositionDisplay(0);
  return ins;
}

TSModul* BuildTableWaveEnsemble(TEnsemble& ensemble) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewPlayedInstrument(root, "Wave Table");
  TSModul* ramp = AddModule(ins, kRampOsc, true);
  // The fader's range ends at 882 and it is set to half of that, 441 Hz.
  Connect(AddLevel(ins, "Frequency", 2.0f * kTableWaveHz, kTableWaveHz), 0, ramp, InputIndex(ramp, "F"));
  Connect(AddLevel(ins, "Phase span", 1.0f, 0.5f), 0, ramp, InputIndex(ramp, "A"));
  TSModul* wave = AddPlainTable(ins, kAudioTable, true, "Wave", kTableWaveColumns, -1.0f, 1.0f);
  TRealArray* table = wave->mpTable;
  // With relative units the whole table is 1 wide, so the ramp's span of 1 covers it, where the
  // Tables instrument needs 64.
  table->mXUnits.SetUnits(TParamUnitsParams::kRelative);
  // Column c holds the sine at c / 64 of a period: column 16 has the peak 0.5 and column 48 the
  // trough -0.5. Column 64 would equal column 0, so the wave joins up where it wraps.
  for (int c = 0; c < kTableWaveColumns; ++c)
    table->At(c, 0) = kTableWaveLevel * static_cast<float>(std::sin(2.0 * M_PI * c / kTableWaveColumns));
  // At a sample rate of 44100, one period of 441 Hz is 100 samples over 64 columns, so most reads
  // fall between two columns and are interpolated.
  wave->mpArrayModParams->mInterpolation = kTableInterpolateX;
  // Mode 0 wraps. The ramp's negative half depends on it: a position of -0.25 reads column 48.
  wave->mpArrayModParams->mRangeMode = 0;
  Connect(ramp, 0, wave, InputIndex(wave, "RX"));
  TSModul* gated = AddModule(ins, kMultiplier, true, 2);
  Connect(wave, 0, gated, 0);
  // The gate multiplies the wave, so the output is silent while the gate is 0.
  Connect(AddModule(ins, kGate, false), 0, gated, 1);
  PlaySignal(ins, gated, 0);
  return ins;
}

TSModul* BuildTableStepsEnsemble(TEnsemble& ensemble) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewPlayedInstrument(root, "Pitch Steps");
  TSModul* clock = AddModule(ins, kClockOsc, false);
  // At 8 Hz a step lasts 125 ms, and the four steps repeat every half second.
  Connect(AddLevel(ins, "Rate", 100.0f, kTableStepHz), 0, clock, InputIndex(clock, "F"));
  Connect(AddLevel(ins, "Clock level", 1.0f, 1.0f), 0, clock, InputIndex(clock, "A"));
  TSModul* counter = AddModule(ins, kCounter, false);
  TSModul* steps = AddPlainTable(ins, kEventTable, false, "Steps", kTableStepCount, 0.0f, 127.0f);
  // The pitches are 57, 64, 69 and 76, well inside the table's 0 to 127.
  for (int k = 0; k < kTableStepCount; ++k) steps->mpTable->At(k, 0) = TableStepPitch(k);
  // Without interpolation a read gives exactly one column's pitch, never a value between two
  // steps.
  steps->mpArrayModParams->mInterpolation = kTableInterpolateNone;
  // Nothing is wired to reset the Counter, so its count runs past the last column; wrapping brings
  // count 4 back to column 0.
  steps->mpArrayModParams->mRangeMode = 0;
  // The clock counts first, then reads at the new count.
  Connect(clock, 0, counter, InputIndex(counter, "Up"));
  Connect(counter, 0, steps, InputIndex(steps, "RX"));
  // This wire from the clock is made after the one to the Counter; the other way round, the read
  // would use the previous count.
  Connect(clock, 0, steps, InputIndex(steps, "R"));
  TSModul* sine = AddModule(ins, kSine, true);
  // The cells are pitches in semitones, with 69 as 440 Hz, and go into the Sine unconverted; 57
  // sounds an octave lower, at 220 Hz.
  Connect(steps, 0, sine, InputIndex(sine, "P"));
  Connect(AddLevel(ins, "Level", 1.0f, 0.5f), 0, sine, InputIndex(sine, "A"));
  PlaySignal(ins, sine, 0);
  return ins;
}

}  // namespace app
