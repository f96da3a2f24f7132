// The fixed-road workload rendered through the program's file device and bridge: its many voices
// sum past full scale, and the render arrives clipped to full scale (at the device's rate the
// audio engine clips in its last pass over the outputs, for the bridge engine).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "structure/TEnsemble.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

namespace {

TEST(RoadBenchEnsemble, ManyVoicesRenderClippedToFullScale) {
  ASSERT_TRUE(app::StartProgram());
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    auto ensemble = std::make_unique<TEnsemble>(nullptr);
    constexpr int kVoices = 32;
    app::BuildRoadBenchEnsemble(*ensemble, kVoices);
    std::vector<app::MidiNoteEvent> notes;
    for (int v = 0; v < kVoices; ++v) notes.push_back({0.0, true, 0, 36 + v % 4, 127});
    app::RenderResult r;
    std::string error;
    ASSERT_TRUE(app::RenderEnsemble(*ensemble, notes, 0.3, r, error, rate)) << error;
    ASSERT_FALSE(r.samples.empty());
    int atFullScale = 0;
    for (size_t i = 0; i < r.samples.size(); ++i) {
      ASSERT_LE(std::fabs(r.samples[i]), 1.0f) << i;
      atFullScale += std::fabs(r.samples[i]) == 1.0f ? 1 : 0;
    }
    EXPECT_GT(atFullScale, 100) << "the voices never reach full scale";
  }
}

}  // namespace
