// The table modules play: tables-wave.ens sounds its drawn wave table and tables-steps.ens the
// pitches of its event table, rendered by the program; an edit of the table changes the sound;
// a suspended table is silent until it resumes; the kernel choice follows the table settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/program/MidiFileReader.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "audiofiles/RealArray.h"
#include "engine/KernelChoice.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "kernels/scalar/TableKernels.h"
#include "kernels/vector/TableVectorKernels.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TableAccess.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "tools/make_sample_ensembles/TableEnsembles.h"
#include "tools/make_sample_ensembles/SampleEnsemblesTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

TSModul* Named(TEnsemble& e, const char* name) {
  TSModul* found = nullptr;
  e.GetRootModule()->Walk([&](TSModul* m) {
    if (m->mName == TStr(name)) found = m;
    return found == nullptr;
  });
  return found;
}

// The left channel of a 32-bit float stereo WAV file; empty when it is not one.
std::vector<float> ReadFloatWavLeft(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<float> left;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      for (size_t i = at + 8; i + 8 <= at + 8 + size && i + 8 <= bytes.size(); i += 8) {
        float v = 0.0f;
        std::memcpy(&v, bytes.data() + i, 4);
        left.push_back(v);
      }
      return left;
    }
    at += 8 + size + (size & 1);
  }
  return left;
}

// Magnitude of the partial at `hz` over frames [from, from + n) (one DFT bin).
double Partial(const std::vector<float>& y, size_t from, size_t n, double hz) {
  double re = 0.0, im = 0.0;
  for (size_t i = 0; i < n && from + i < y.size(); ++i) {
    const double w = 2.0 * M_PI * hz * static_cast<double>(i) / kRate;
    re += y[from + i] * std::cos(w);
    im -= y[from + i] * std::sin(w);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

// The partials 1 to 8 of the wave table's note: 150 periods from 0.1 s on, while the note holds.
std::vector<double> WavePartials(const std::vector<float>& y) {
  std::vector<double> p;
  const size_t periods = 150;
  const auto n = static_cast<size_t>(std::lround(periods * kRate / app::kTableWaveHz));
  for (int k = 1; k <= 8; ++k) p.push_back(Partial(y, kRate / 10, n, k * app::kTableWaveHz));
  return p;
}

class TableSounds : public app::test::SampleEnsemblesTest {
 protected:
  // The executable renders the ensemble with the one-note phrase; the left channel.
  std::vector<float> RenderByProgram(const std::string& name) {
    const std::string out = dir_ + "/" + name + ".wav";
    const std::string cmd = std::string(QUORBEL_PROGRAM) + " '" + dir_ + "/" + name + ".ens' --midi '" + dir_ +
                            "/one-note.mid' --float --out '" + out + "' >'" + dir_ + "/log.txt' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFloatWavLeft(out);
  }
  // Renders the loaded ensemble with the one-note phrase in this process; `prepared` runs once
  // the ensemble plays. The left channel.
  std::vector<float> Render(TEnsemble& ensemble, const std::function<void()>& prepared = {}) {
    app::MidiFile midi;
    std::string error;
    EXPECT_TRUE(app::ReadMidiFile(dir_ + "/one-note.mid", midi, error)) << error;
    app::RenderResult result;
    const app::RenderPrepared hook = [&prepared](std::string&) {
      if (prepared) prepared();
      return true;
    };
    EXPECT_TRUE(app::RenderEnsemble(ensemble, midi.events, 0.1, result, error, kRate, hook)) << error;
    std::vector<float> left(result.samples.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = result.samples[2 * i];
    return left;
  }
  std::unique_ptr<TEnsemble> Load(const std::string& name) {
    auto e = std::make_unique<TEnsemble>(nullptr);
    EXPECT_TRUE(LoadEnsembleFile(e.get(), VM::QB::FileName(dir_ + "/" + name + ".ens")));
    return e;
  }
};

TEST_F(TableSounds, TheProgramPlaysTheSineTableAsOnePartial) {
  const std::vector<float> y = RenderByProgram("tables-wave");
  ASSERT_GT(y.size(), static_cast<size_t>(kRate / 2));
  const std::vector<double> p = WavePartials(y);
  EXPECT_GT(p[0], 0.5 * app::kTableWaveLevel) << "the table's sine sounds";
  for (size_t k = 1; k < p.size(); ++k) EXPECT_LT(p[k], 0.01 * p[0]) << "partial " << k + 1 << " within -40 dB";
}

TEST_F(TableSounds, ASquareDrawnIntoTheTableGivesOddPartials) {
  auto e = Load("tables-wave");
  TSModul* wave = Named(*e, "Wave");
  ASSERT_NE(wave, nullptr);
  TRealArray* t = wave->mpTable;
  ASSERT_NE(t, nullptr);
  // Drawn as the table view draws: two flat lines, the first half high and the second low.
  const int32_t half = app::kTableWaveColumns / 2;
  t->DrawLine(0.0f, 0.5f, static_cast<float>(half - 1), 0.5f, 0, 0);
  t->DrawLine(static_cast<float>(half), -0.5f, static_cast<float>(app::kTableWaveColumns - 1), -0.5f, 0, 0);
  const std::vector<double> p = WavePartials(Render(*e));
  ASSERT_GT(p[0], 0.4) << "the square sounds";
  EXPECT_NEAR(p[2] / p[0], 1.0 / 3.0, 0.05);
  EXPECT_NEAR(p[4] / p[0], 1.0 / 5.0, 0.05);
  for (size_t k : {1, 3, 5, 7}) EXPECT_LT(p[k], 0.01 * p[0]) << "even partial " << k + 1;
}

TEST_F(TableSounds, ASuspendedTableIsSilentUntilItResumes) {
  auto e = Load("tables-wave");
  TSModul* wave = Named(*e, "Wave");
  ASSERT_NE(wave, nullptr);
  TArrayModParams* params = wave->mpArrayModParams;
  ASSERT_NE(params, nullptr);
  const std::vector<float> held = Render(*e, [params] { params->SetProcessFlag(1); });
  ASSERT_GT(held.size(), static_cast<size_t>(kRate / 2));
  float peak = 0.0f;
  for (float v : held) peak = std::max(peak, std::fabs(v));
  EXPECT_EQ(peak, 0.0f) << "the suspended table reads nothing";
  EXPECT_EQ(GetModuleKernel(wave), &ScalarKernels::EmptyKernel);
  const std::vector<double> p = WavePartials(Render(*e, [params] { params->SetProcessFlag(0); }));
  EXPECT_GT(p[0], 0.5 * app::kTableWaveLevel) << "resumed";
}

// The kernel the engine's process list runs for a module's memory; null without an entry.
Kernel EntryKernel(TEnsemble& e, TSModul* m) {
  auto* engine = dynamic_cast<TAudioEngine*>(e.GetEngine());
  if (engine == nullptr || m->mpMem == nullptr) return nullptr;
  const ProcessList& list = engine->GetProcessList();
  for (int32_t i = 0; i < list.Size(); ++i)
    if (list.At(i).mem == m->mpMem) return list.At(i).kernel;
  return nullptr;
}

TEST_F(TableSounds, EverySettingChangeRebuildsTheTablesEntry) {
  using ScalarKernels::GetTableKernel;
  auto e = Load("tables-wave");
  TSModul* wave = Named(*e, "Wave");
  ASSERT_NE(wave, nullptr);
  TArrayModParams* params = wave->mpArrayModParams;
  TRealArray* t = wave->mpTable;
  auto* engine = dynamic_cast<TAudioEngine*>(e->GetEngine());
  ASSERT_NE(engine, nullptr);
  engine->UpdateAfterChange(e->GetRootModule());
  EXPECT_EQ(EntryKernel(*e, wave), GetTableKernel(208, 0, kTableInterpolateX, false, true));
  // The clamp flag and the interpolation mode, as a property edit stores them.
  params->mRangeMode = 1;
  params->mInterpolation = kTableInterpolateNone;
  engine->UpdateModule(wave, 1);
  EXPECT_EQ(EntryKernel(*e, wave), GetTableKernel(208, 0, kTableInterpolateNone, true, true));
  // A second row makes it a two-row kernel; while the table resizes it is suspended.
  t->SetSize(app::kTableWaveColumns, 2);
  EXPECT_EQ(EntryKernel(*e, wave), GetTableKernel(208, 0, kTableInterpolateNone, true, false));
  t->SetBusy(1);
  EXPECT_EQ(EntryKernel(*e, wave), &ScalarKernels::EmptyKernel);
  t->SetBusy(0);
  // The kernel reads the table's present values array and sizes.
  const auto* fields = static_cast<const TableFields*>(*wave->mpMem->PtrCell(ScalarKernels::kTableDataCell, 0));
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->values, t->mpData);
  EXPECT_EQ(fields->dy, 2);
  EXPECT_EQ(fields->xScale, static_cast<float>(app::kTableWaveColumns));
  // More voices take the vector form while vector kernels are on.
  wave->mpInstr->SetVoiceCounts(6, 1, 1);
  engine->UpdateAfterChange(e->GetRootModule());
  ASSERT_EQ(wave->mpMem->mNumVoices, 6);
  EXPECT_EQ(EntryKernel(*e, wave),
            AreVectorKernelsEnabled()
                ? kernels::vector::GetTableVectorKernel(208, kTableInterpolateNone, true, false, 6)
                : GetTableKernel(208, 1, kTableInterpolateNone, true, false));
  // Without a table the module has no entry.
  t->ReleaseFromModule(wave);
  EXPECT_EQ(wave->mpTable, nullptr);
  EXPECT_EQ(EntryKernel(*e, wave), nullptr);
  EXPECT_EQ(GetModuleKernel(wave), nullptr);
}

// Outputs DX and DY give the table's size in the units its axes show, again after a resize.
TEST_F(TableSounds, TheSizeOutputsFollowTheTable) {
  auto e = Load("tables-wave");
  TSModul* wave = Named(*e, "Wave");
  ASSERT_NE(wave, nullptr);
  TRealArray* t = wave->mpTable;
  ASSERT_NE(t, nullptr);
  auto* engine = dynamic_cast<TAudioEngine*>(e->GetEngine());
  ASSERT_NE(engine, nullptr);
  engine->UpdateAfterChange(e->GetRootModule());
  ASSERT_NE(wave->mpMem, nullptr);
  const auto cell = [&](int32_t c) { return wave->mpMem->GetCellValue(c, 0); };
  for (const int32_t rows : {2, 5}) {
    SCOPED_TRACE(rows);
    t->SetSize(app::kTableWaveColumns, rows);
    TableFields fields;
    ASSERT_TRUE(GetTableAccess().GetFields(t, fields));
    ASSERT_EQ(fields.dy, rows);
    // The wave table's X axis is relative: its whole width is 1.
    EXPECT_FLOAT_EQ(cell(0), 1.0f);
    EXPECT_FLOAT_EQ(cell(1), static_cast<float>(rows) / fields.yScale);
  }
}

// Per period of the rendered sine, the nearest step's index (-1 when no step is within 2 %).
std::vector<int> StepsPerPeriod(const std::vector<float>& y) {
  std::vector<int> steps;
  double last = -1.0;
  for (size_t i = 1; i < y.size(); ++i) {
    if (!(y[i - 1] < 0.0f && y[i] >= 0.0f)) continue;
    const double at = static_cast<double>(i - 1) + y[i - 1] / (y[i - 1] - y[i]);
    if (last >= 0.0) {
      const double hz = kRate / (at - last);
      int best = -1;
      for (int k = 0; k < app::kTableStepCount; ++k) {
        const double want = 440.0 * std::pow(2.0, (app::TableStepPitch(k) - 69.0) / 12.0);
        if (std::fabs(hz / want - 1.0) < 0.02) best = k;
      }
      steps.push_back(best);
    }
    last = at;
  }
  return steps;
}

TEST_F(TableSounds, TheProgramPlaysTheEventTablesPitchesInTurn) {
  const std::vector<float> y = RenderByProgram("tables-steps");
  ASSERT_GT(y.size(), static_cast<size_t>(kRate / 2));
  // Runs of at least ten periods on one step: each the step after the one before.
  std::vector<int> runs;
  const std::vector<int> steps = StepsPerPeriod(y);
  for (size_t i = 0; i < steps.size();) {
    size_t j = i;
    while (j < steps.size() && steps[j] == steps[i]) ++j;
    if (steps[i] >= 0 && j - i >= 10) runs.push_back(steps[i]);
    i = j;
  }
  ASSERT_GE(runs.size(), 3u) << "steps heard";
  for (size_t i = 1; i < runs.size(); ++i)
    EXPECT_EQ(runs[i], (runs[i - 1] + 1) % app::kTableStepCount) << "run " << i;
}

}  // namespace
