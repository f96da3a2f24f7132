// Tests of a short render of the demo instrument: finite, within full scale, sounding while a
// note is held, and the same from run to run.
#include "app/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/DemoEnsemble.h"
#include "app/Startup.h"
#include "structure/TEnsemble.h"

namespace {

std::vector<float> RenderHeldNote() {
  app::StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::BuildDemoEnsemble(*ensemble);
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

}  // namespace
