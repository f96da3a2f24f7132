// Renders of the demo with modules whose events change settings of the instrument or of the
// whole ensemble: a Tuning module inside the demo instrument retunes it, a Master module at the
// top level sets the output level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/program/DemoTestSupport.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "control/CtrlValuePath.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

constexpr int kTypeFader = 20;
constexpr int kTypeMaster = 454;
constexpr int kTypeTuning = 457;

TSModul* DemoInstrument(TEnsemble& ensemble) {
  TSModul* found = nullptr;
  ensemble.GetRootModule()->Walk([&](TSModul* m) {
    if (m != ensemble.GetRootModule() && m->mType == kTypeInstrument && found == nullptr) found = m;
    return true;
  });
  return found;
}

TSModul* NewChild(TSModul* parent, int type) {
  TSModul* m = parent->CreateChild(type, 1, nullptr);
  EXPECT_NE(m, nullptr) << type;
  if (m == nullptr) return nullptr;
  EXPECT_GE(parent->InsertChild(m), 0);
  return m;
}

// A fader in `parent` with the range, wired to input `in` of a new module of `type`: the
// fader's value reaches the input as an event when the fader moves.
struct SettingInput {
  TSModul* fader = nullptr;
  TSModul* target = nullptr;
};
SettingInput AddSettingInput(TSModul* parent, int type, int in, float from, float to) {
  SettingInput s;
  s.fader = NewChild(parent, kTypeFader);
  s.target = NewChild(parent, type);
  if (s.fader == nullptr || s.target == nullptr) return s;
  s.fader->mSignalMode = kSignalEvent;
  TCtrlParam* c = s.fader->mpCtrlParam;
  EXPECT_NE(c, nullptr);
  if (c == nullptr) return s;
  c->SetFrom(from);
  c->SetTo(to);
  c->mSteps = static_cast<int32_t>(to - from);  // whole units
  c->SetStepSize(1.0);
  EXPECT_EQ(s.target->mppInPort[in]->Connect(s.fader->mppOutPort[0]), 0);
  return s;
}

// Moves the fader to `value` through the value path (the engine must be built).
void MoveTo(const SettingInput& s, float value) {
  ASSERT_NE(s.fader->mpMem, nullptr);
  TCtrlParam* c = s.fader->mpCtrlParam;
  const float p = c->StepToPosition(static_cast<int32_t>(std::lround((value - c->mFrom) / c->mStepSize)));
  SetValueAndSend(s.fader->mpMem, p, kDispatchAll, true);
}

using app::PeakHz;

double Peak(const std::vector<float>& x) {
  double peak = 0.0;
  for (float v : x) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  return peak;
}

// A held A3 (220 Hz, the demo's detune at 0) after the setting moved to `value`; the first
// render builds the engine.
std::vector<float> RenderWithSetting(bool atTop, int type, int in, float from, float to, float value) {
  app::StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*ensemble);
  TSModul* parent = atTop ? ensemble->GetRootModule() : DemoInstrument(*ensemble);
  EXPECT_NE(parent, nullptr);
  if (parent == nullptr) return {};
  const SettingInput s = AddSettingInput(parent, type, in, from, to);
  // The two oscillators of a voice at the same pitch, so that the spectrum has one peak.
  DemoInstrument(*ensemble)->Walk([](TSModul* m) {
    if (m->mName == "Detune" && m->mpCtrlParam != nullptr) m->mpCtrlParam->mPos = 0.0f;
    return true;
  });
  app::RenderResult r;
  std::string error;
  EXPECT_TRUE(app::RenderEnsemble(*ensemble, {}, 0.01, r, error)) << error;
  MoveTo(s, value);
  EXPECT_TRUE(app::RenderEnsemble(*ensemble, {{0.0, true, 0, 57, 100}, {0.8, false, 0, 57, 0}}, 0.2, r, error))
      << error;
  return r.samples;
}

TEST(SettingEventsRender, TuningEventRaisesTheDemoByAnOctave) {
  const std::vector<float> base = RenderWithSetting(false, kTypeTuning, 0, -60.0f, 60.0f, 0.0f);
  const std::vector<float> up = RenderWithSetting(false, kTypeTuning, 0, -60.0f, 60.0f, 12.0f);
  ASSERT_EQ(up.size(), 2u * 44100);
  const double hz = PeakHz(up, 4410, 22050, 425.0, 455.0, 44100.0);
  EXPECT_LT(std::fabs(1200.0 * std::log2(hz / 440.0)), 3.0) << hz;
  const double baseHz = PeakHz(base, 4410, 22050, 210.0, 230.0, 44100.0);
  EXPECT_LT(std::fabs(1200.0 * std::log2(baseHz / 220.0)), 3.0) << baseHz;
}

TEST(SettingEventsRender, MasterTuneReachesTheInstrumentsInside) {
  const std::vector<float> up = RenderWithSetting(true, kTypeMaster, 0, -12.0f, 12.0f, 12.0f);
  ASSERT_FALSE(up.empty());
  const double hz = PeakHz(up, 4410, 22050, 425.0, 455.0, 44100.0);
  EXPECT_LT(std::fabs(1200.0 * std::log2(hz / 440.0)), 3.0) << hz;
}

TEST(SettingEventsRender, MasterLevelOfMinusSixDecibelsHalvesTheOutput) {
  const std::vector<float> full = RenderWithSetting(true, kTypeMaster, 1, -60.0f, 0.0f, 0.0f);
  const std::vector<float> half = RenderWithSetting(true, kTypeMaster, 1, -60.0f, 0.0f, -6.0f);
  ASSERT_EQ(full.size(), half.size());
  ASSERT_GT(Peak(full), 0.01);
  EXPECT_NEAR(Peak(half) / Peak(full), 0.5, 0.005);
  for (size_t i = 0; i < full.size(); i += 997) EXPECT_NEAR(half[i], full[i] * 0.501187f, 1e-5f) << i;
}

// A Master module shows the tuning and level; the last one leaving the ensemble puts level and
// gain back to 0 dB, so that a new Master's first level takes effect even when it equals the old
// one.
TEST(SettingEventsRender, LastMasterLeavingResetsTheLevel) {
  app::StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*ensemble);
  TSModul* root = ensemble->GetRootModule();
  const SettingInput s = AddSettingInput(root, kTypeMaster, 1, -60.0f, 0.0f);
  app::RenderResult r;
  std::string error;
  ASSERT_TRUE(app::RenderEnsemble(*ensemble, {}, 0.01, r, error)) << error;
  MoveTo(s, -6.0f);
  TAudioEngine* engine = GetAudioEngine(ensemble.get());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(root->mpInstr->GetMasterLevel(), -6.0f);
  EXPECT_NEAR(engine->GetMasterGain(), 0.501187f, 1e-5f);
  EXPECT_EQ(s.target->mpMem->GetCellValue(1, 0), -6.0f);  // the Master's Lvl output
  root->mpInstr->SetTune(0.5f, false);
  EXPECT_EQ(s.target->mpMem->GetCellValue(0, 0), 0.5f);  // its Tun output
  root->DeleteChild(s.target, 1, 0);
  EXPECT_EQ(root->mpInstr->GetMasterLevel(), 0.0f);
  EXPECT_EQ(engine->GetMasterGain(), 1.0f);
  root->mpInstr->SetMasterLevel(-6.0f);
  EXPECT_NEAR(engine->GetMasterGain(), 0.501187f, 1e-5f);
}

}  // namespace
