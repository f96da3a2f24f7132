// displays.ens and waveforms.ens load through the program with the panel data of their views:
// lamps in every scheme, meters, graphs and the XY field of the display ensemble, and the
// sampler and the tapedeck with its recording of the waveform ensemble.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/TAudioEngine.h"
#include "app/shell/Startup.h"
#include "audiofiles/RecordBuffer.h"
#include "panel/CtrlViewData.h"
#include "panel/GraphView.h"
#include "panel/LampView.h"
#include "panel/MeterView.h"
#include "panel/ModuleReadouts.h"
#include "panel/ParamsViewData.h"
#include "panel/ViewParams.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_sample_ensembles/DisplayEnsembles.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "tools/make_sample_ensembles/SampleEnsemblesTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Loads the written ensemble files back and checks that view classes, flags, wiring and recorded
// audio survived. Modules are found by the names their builders gave them, so renaming one there
// breaks the lookup here. The display test first inspects the stored data and then runs the audio
// engine for a few blocks to see a value arrive at a lamp. Pointers are mostly checked with
// ASSERT, which leaves the test before a null one is used.
TSModul* Named(TEnsemble& e, const std::string& name) {
  TSModul* found = nullptr;
  e.GetRootModule()->Walk([&](TSModul* m) {
    if (m->mName.ToStd() == name) found = m;
    // The callback answers false once a match is found, which ends the walk at the first module of
    // that name; with no match the result stays null.
    return found == nullptr;
  });
  return found;
}

class DisplayEnsembles : public app::test::SampleEnsemblesTest {};

TEST_F(DisplayEnsembles, TheDisplaysComeBackWithTheirPanelData) {
  TEnsemble ensemble(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(dir_ + "/displays.ens")));
  for (uint32_t k = 0; k < 5; ++k) {
    TSModul* lamp = Named(ensemble, "Lamp " + std::to_string(k));
    ASSERT_NE(lamp, nullptr);
    // The dynamic_cast proves that loading made the lamp's own view class, not just some view
    // data.
    ASSERT_NE(dynamic_cast<LampBiViewData*>(ViewDataOf(lamp, 1)), nullptr);
    // Lamp 3, for example, must come back with 0x30000 under the mask, the value the builder
    // stored.
    EXPECT_EQ(ViewDataOf(lamp, 1)->GetFlags() & kLampSchemeMask, k << 16);
    EXPECT_TRUE(ViewDataOf(lamp, 1)->IsVisible());
  }
  ASSERT_NE(Named(ensemble, "RGB"), nullptr);
  EXPECT_NE(dynamic_cast<LampRGBViewData*>(ViewDataOf(Named(ensemble, "RGB"), 1)), nullptr);
  for (const char* name : {"Mtr", "Lvl"}) {
    TSModul* m = Named(ensemble, name);
    ASSERT_NE(m, nullptr) << name;
    auto* d = dynamic_cast<MeterViewData*>(ViewDataOf(m, 1));
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->GetNumSegments(), 10);
  }
  // The meter "Mtr" shows the XY's X.
  TSModul* xy = Named(ensemble, "XY");
  ASSERT_NE(xy, nullptr);
  // An unconnected input would have no source, so this is asserted before the next line follows
  // the wire back to its module.
  ASSERT_NE(Named(ensemble, "Mtr")->mppInPort[0]->GetSource(), nullptr);
  EXPECT_EQ(Named(ensemble, "Mtr")->mppInPort[0]->GetSource()->GetModule(), xy);
  // The static_cast checks nothing at run time and relies on the module named XY having XY view
  // data on panel 1, the only panel where the builder sets these two values.
  TXYViewParams* p = static_cast<XYViewData*>(ViewDataOf(xy, 1))->GetParams();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mStyle, 2);
  EXPECT_EQ(p->mTransparency, 50);
  EXPECT_TRUE(ViewDataOf(Named(ensemble, "Env"), 1)->IsVisible());
  EXPECT_TRUE(ViewDataOf(Named(ensemble, "Scope"), 1)->IsVisible());

  // Playing, the lamps see the constant 1 at their input.
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  ASSERT_NE(engine, nullptr);
  // The engine takes in the loaded structure before the first block is processed.
  engine->UpdateAfterChange(ensemble.GetRootModule());
  float left[64], right[64];
  float* out[2] = {left, right};
  // Four blocks of 64 frames, 256 in all, run without inputs; the block length must not exceed the
  // size of left and right.
  for (int block = 0; block < 4; ++block) engine->ProcessBlock(nullptr, out, 0, 2, 64);
  // Starting at -1 makes the check fail if the readout leaves v untouched.
  float v = -1.0f;
  ReadPanelValue(*Named(ensemble, "Lamp 0"), v);
  EXPECT_EQ(v, 1.0f);
}

TEST_F(DisplayEnsembles, TheWaveformEnsembleHoldsItsRecording) {
  TEnsemble ensemble(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(dir_ + "/waveforms.ens")));
  TSModul* tape = Named(ensemble, "Tape");
  TSModul* sampler = Named(ensemble, "Sampler");
  ASSERT_NE(tape, nullptr);
  ASSERT_NE(sampler, nullptr);
  // The recording has to come back with the file, so a missing buffer ends the test here before
  // its length is read.
  ASSERT_NE(tape->mpRecordBuffer, nullptr);
  EXPECT_EQ(tape->mpRecordBuffer->GetRecordedFrames(), app::kWaveTapeFrames);
  EXPECT_NE(dynamic_cast<TapedeckViewData*>(ViewDataOf(tape, 1)), nullptr);
  EXPECT_NE(dynamic_cast<SamplerViewData*>(ViewDataOf(sampler, 1)), nullptr);
  EXPECT_TRUE(fs::exists(dir_ + "/one-note.mid"));
}

}  // namespace
