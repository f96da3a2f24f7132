// Tests of short renders of the demo instrument: finite, within full scale, sounding while a
// note is held, in tune, silent after the release, the same from run to run and as the kept
// reference.
#include "app/program/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "app/program/DemoTestSupport.h"
#include "app/shell/Startup.h"
#include "app/program/WavWriter.h"
#include "engine/TModulMem.h"
#include "qb/FileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

namespace {

// The kept demo, or the ensemble of the file given.
std::vector<float> RenderHeldNote(const std::string& path = "") {
  app::StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  if (path.empty()) app::LoadKeptDemo(*ensemble);
  else EXPECT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(path)));
  std::vector<app::MidiNoteEvent> ev = {{0.0, true, 0, 57, 100}, {0.8, false, 0, 57, 0}};
  app::RenderResult r;
  std::string error;
  EXPECT_TRUE(app::RenderEnsemble(*ensemble, ev, 0.2, r, error)) << error;
  return r.samples;
}

TEST(Render, HeldNoteSoundsFiniteAndRepeatable) {
  const std::vector<float> a = RenderHeldNote();
  ASSERT_EQ(a.size(), 2u * 44100);
  double held = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_TRUE(std::isfinite(a[i])) << i;
    ASSERT_LE(std::fabs(a[i]), 1.0f) << i;
    if (i / 2 > 4410 && i / 2 < 30000) held = std::max(held, static_cast<double>(std::fabs(a[i])));
  }
  EXPECT_GT(held, 0.01);
  EXPECT_EQ(RenderHeldNote(), a);
}

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

TEST(Render, NoAudioOutIsSilenceAndTooLongIsAnError) {
  app::StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult r;
  std::string error;
  ASSERT_TRUE(app::RenderEnsemble(*ensemble, {{0.0, true, 0, 60, 100}}, 0.1, r, error)) << error;
  EXPECT_FALSE(r.samples.empty());
  EXPECT_TRUE(std::all_of(r.samples.begin(), r.samples.end(), [](float s) { return s == 0.0f; }));

  app::LoadKeptDemo(*ensemble);
  app::RenderResult refused;
  EXPECT_FALSE(app::RenderEnsemble(*ensemble, {{599.5, true, 0, 60, 100}}, 1.0, refused, error));
  EXPECT_EQ(error, "the MIDI file plays longer than 600 s");
  EXPECT_TRUE(refused.samples.empty());
}

}  // namespace

namespace {

using app::PeakHz;

TEST(Render, HeldNoteIsInTune) {
  const std::vector<float> a = RenderHeldNote();  // A3, 220 Hz
  const double hz = PeakHz(a, 4410, 22050, 210.0, 230.0, 44100.0);
  EXPECT_LT(std::fabs(1200.0 * std::log2(hz / 220.0)), 3.0) << hz;
}

}  // namespace

namespace {

// A held chord of the polyphonic demo: each note's fundamental is where the spectrum peaks near
// it (the two oscillators of a voice lie 12 cents apart, so a peak falls between them), and
// the output dies away after the release.
TEST(Render, HeldChordSoundsItsNotesAndEndsInSilence) {
  app::StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*ensemble);
  const int notes[] = {57, 61, 64, 69};  // A3 C#4 E4 A4
  std::vector<app::MidiNoteEvent> ev;
  for (int n : notes) ev.push_back({0.0, true, 0, n, 100});
  for (int n : notes) ev.push_back({1.0, false, 0, n, 0});
  app::RenderResult r;
  std::string error;
  ASSERT_TRUE(app::RenderEnsemble(*ensemble, ev, 2.0, r, error)) << error;
  for (int n : notes) {
    const double hz = 440.0 * std::pow(2.0, (n - 69) / 12.0);
    const double peak = PeakHz(r.samples, 17640, 22050, hz * 0.985, hz * 1.015, 44100.0);
    EXPECT_LT(std::fabs(1200.0 * std::log2(peak / hz)), 8.0) << "note " << n << " peaks at " << peak;
  }
  double tail = 0.0;
  for (size_t i = r.samples.size() - 2 * 4410; i < r.samples.size(); ++i)
    tail = std::max(tail, static_cast<double>(std::fabs(r.samples[i])));
  EXPECT_LT(tail, 1e-4);
}

}  // namespace

namespace {

// The 16-bit samples of a WAV file's "data" chunk (empty when there is none).
std::vector<int16_t> WavData(const std::vector<uint8_t>& wav) {
  for (size_t i = 12; i + 8 <= wav.size();) {
    const uint32_t size = wav[i + 4] | wav[i + 5] << 8 | wav[i + 6] << 16 | static_cast<uint32_t>(wav[i + 7]) << 24;
    if (std::equal(wav.begin() + static_cast<long>(i), wav.begin() + static_cast<long>(i) + 4, "data")) {
      std::vector<int16_t> out;
      for (size_t k = i + 8; k + 1 < wav.size() && k + 1 < i + 8 + size; k += 2)
        out.push_back(static_cast<int16_t>(wav[k] | wav[k + 1] << 8));
      return out;
    }
    i += 8 + size + (size & 1);
  }
  return {};
}

// The kernels the setting chooses again when the scope ends.
struct KernelMode {
  explicit KernelMode(bool vector) { SetVectorKernelsEnabled(vector); }
  ~KernelMode() { ApplyOptimizationSetting(); }
  KernelMode(const KernelMode&) = delete;
  KernelMode& operator=(const KernelMode&) = delete;
};

// A short render of the demo on scalar and on vector kernels against the one kept reference,
// within two 16-bit steps per sample. QUORBEL_UPDATE_REFERENCE=1 writes the reference anew from
// the scalar render (after a deliberate change of the sound).
TEST(Render, ShortRenderMatchesTheKeptReferenceInBothKernelModes) {
  app::StartProgram();
  const std::string path = QUORBEL_SOURCE_DIR "/app/testdata/demo-reference.wav";
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector kernels" : "scalar kernels");
    const KernelMode mode(vector);
    auto ensemble = std::make_unique<TEnsemble>(nullptr);
    app::LoadKeptDemo(*ensemble);
    std::vector<app::MidiNoteEvent> ev = {{0.0, true, 0, 45, 110}, {0.05, true, 0, 64, 80},
                                          {0.25, false, 0, 45, 0}, {0.3, false, 0, 64, 0}};
    app::RenderResult r;
    std::string error;
    ASSERT_TRUE(app::RenderEnsemble(*ensemble, ev, 0.2, r, error)) << error;
    if (std::getenv("QUORBEL_UPDATE_REFERENCE") != nullptr) {
      ASSERT_TRUE(app::WriteWavFile(path, r.samples, 2, r.sampleRate, app::WavSampleFormat::kPcm16, error)) << error;
      GTEST_SKIP() << "reference written to " << path;
    }
    const std::vector<char> kept = FileBytes(path);
    const std::vector<int16_t> want = WavData(std::vector<uint8_t>(kept.begin(), kept.end()));
    const std::string written = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                "/quorbel-render-" + std::to_string(::getpid()) + ".wav";
    ASSERT_TRUE(app::WriteWavFile(written, r.samples, 2, r.sampleRate, app::WavSampleFormat::kPcm16, error)) << error;
    const std::vector<char> writtenBytes = FileBytes(written);
    std::remove(written.c_str());
    const std::vector<int16_t> got = WavData(std::vector<uint8_t>(writtenBytes.begin(), writtenBytes.end()));
    ASSERT_FALSE(want.empty()) << "no reference at " << path << ": run with QUORBEL_UPDATE_REFERENCE=1";
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
