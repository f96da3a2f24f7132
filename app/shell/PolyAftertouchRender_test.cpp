// A render from a MIDI file whose poly aftertouch reaches, through an internal connection, a
// control of the instrument (its filter's cutoff): the sound follows the pressure, on scalar and
// on vector kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/program/DemoTestSupport.h"
#include "app/program/ProgramTestSupport.h"
#include "app/shell/Startup.h"
#include "control/TCtrlParam.h"
#include "qb/FileName.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/files/StructureFiles.h"

#ifdef QUORBEL_PROGRAM
namespace {

constexpr int kTypeFader = 20;
constexpr int kTypeSelPolyAt = 60;
constexpr int kNote = 57;
constexpr int kTypeMasterModule = 454;

TSModul* NewChild(TSModul* parent, int type) {
  TSModul* m = parent->CreateChild(type, 1, nullptr);
  EXPECT_NE(m, nullptr) << type;
  if (m != nullptr) {
    EXPECT_GE(parent->InsertChild(m), 0);
  }
  return m;
}

// Adds to the instrument a SelPolyAT of the played note, connected internally to the receiver,
// and saves the ensemble.
void SaveWithPressureTo(TEnsemble& ensemble, TSModul* instrument, TSModul* receiver, const std::string& path) {
  TSModul* source = NewChild(instrument, kTypeSelPolyAt);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(source->mpCtrlParam, nullptr);
  source->mpCtrlParam->mMidiNumber = kNote;
  ExecuteCommand(&ensemble, new AddConnectionCommand(receiver->mpCtrlParam, source->mpCtrlParam));
  ASSERT_TRUE(SaveToFile(ensemble.GetRootModule(), VM::QB::FileName(path)));
}

// The demo with a SelPolyAT of the played note in its instrument, connected internally to the
// instrument's Cutoff: no pressure closes the filter, full pressure opens it.
void SavePressureEnsemble(const std::string& path) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*ensemble);
  TSModul* root = ensemble->GetRootModule();
  TSModul* instrument = nullptr;
  TSModul* cutoff = nullptr;
  root->Walk([&](TSModul* m) {
    if (m != root && m->mType == kTypeInstrument && instrument == nullptr) instrument = m;
    if (m->mType == kTypeFader && m->mName == TStr("Cutoff")) cutoff = m;
    return true;
  });
  ASSERT_NE(instrument, nullptr);
  ASSERT_NE(cutoff, nullptr);
  SaveWithPressureTo(*ensemble, instrument, cutoff, path);
}

// A note held 1 s at 96 ticks a quarter and 120 BPM (96 ticks: 0.5 s), with no pressure from its
// start, and the pressure given from 0.5 s on.
std::string PressureMidi(unsigned char pressure) {
  const unsigned char track[] = {0x00, 0x90, kNote, 100, 0x00, 0xA0, kNote, 0,    0x60, 0xA0, kNote, pressure,
                                 0x60, 0x80, kNote, 0,   0x00, 0xFF,  0x2F, 0x00};
  std::string f("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21);
  f += static_cast<char>(sizeof track);
  f.append(reinterpret_cast<const char*>(track), sizeof track);
  return f;
}

std::vector<float> FloatSamples(const std::string& path) {
  const std::string file = apptest::ReadWhole(path);
  const size_t data = file.find("data");
  if (data == std::string::npos || data + 8 > file.size()) return {};
  std::vector<float> s((file.size() - data - 8) / 4);
  std::memcpy(s.data(), file.data() + data + 8, s.size() * 4);
  return s;
}

// How much of the sound between the two times lies high: the energy of the left channel's
// differences over its own.
double Brightness(const std::vector<float>& x, double from, double to) {
  double energy = 0.0, differences = 0.0;
  for (size_t i = static_cast<size_t>(from * 44100); i < static_cast<size_t>(to * 44100) && 2 * i < x.size(); ++i) {
    const double v = x[2 * i], previous = x[2 * i - 2];
    energy += v * v;
    differences += (v - previous) * (v - previous);
  }
  return energy > 0.0 ? differences / energy : 0.0;
}

TEST(PolyAftertouchRender, TheSoundFollowsThePressureOnScalarAndVectorKernels) {
  ASSERT_TRUE(app::StartProgram());
  VM::QB::testing::TempFolder dir;
  SavePressureEnsemble(dir / "pressure.ens");
  dir.write("none.mid", PressureMidi(0));
  dir.write("full.mid", PressureMidi(127));
  for (bool scalar : {true, false}) {
    SCOPED_TRACE(scalar ? "scalar kernels" : "vector kernels");
    std::vector<float> sound[2];
    for (int full = 0; full < 2; ++full) {
      std::vector<std::string> args = {"--midi", full ? "full.mid" : "none.mid", "--float", "--out", "x.wav"};
      if (scalar) args.push_back("--scalar");
      args.push_back("pressure.ens");
      const apptest::Outcome r = apptest::RunExecutable(dir.path(), args);
      ASSERT_EQ(r.status, 0) << r.err;
      sound[full] = FloatSamples(dir / "x.wav");
    }
    // The same until the pressure comes, then brighter.
    const double before = Brightness(sound[0], 0.1, 0.45);
    ASSERT_GT(before, 0.0);
    EXPECT_NEAR(Brightness(sound[1], 0.1, 0.45) / before, 1.0, 1e-3);
    EXPECT_GT(Brightness(sound[1], 0.6, 0.95), 2.0 * Brightness(sound[0], 0.6, 0.95));
  }
}

// The pressure of the played note reaches, through an internal connection, a fader at the
// ensemble's top level that drives Audio Out's left channel directly; a Master module stands
// beside it. The program moves such loose modules into an instrument of their own when it opens
// the file: the connection must move with the fader.
void SaveTopLevelReceiverEnsemble(const std::string& path) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  TSModul* root = ensemble->GetRootModule();
  TSModul* out = NewChild(root, kTypeAudioOut);
  TSModul* fader = NewChild(root, kTypeFader);
  TSModul* instrument = NewChild(root, kTypeInstrument);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(fader, nullptr);
  ASSERT_NE(instrument, nullptr);
  ASSERT_NE(NewChild(root, kTypeMasterModule), nullptr);
  ASSERT_NE(fader->mpCtrlParam, nullptr);
  fader->mpCtrlParam->SetFrom(0.0f);
  fader->mpCtrlParam->SetTo(1.0f);
  fader->mpCtrlParam->mPos = 0.0f;
  ASSERT_EQ(out->mppInPort[0]->Connect(fader->mppOutPort[0]), 0);
  SaveWithPressureTo(*ensemble, instrument, fader, path);
}

TEST(PolyAftertouchRender, AReceivingFaderAtTheTopLevelFollowsThePressure) {
  ASSERT_TRUE(app::StartProgram());
  VM::QB::testing::TempFolder dir;
  SaveTopLevelReceiverEnsemble(dir / "top.ens");
  dir.write("none.mid", PressureMidi(0));
  dir.write("full.mid", PressureMidi(127));
  float left[2] = {};
  for (int full = 0; full < 2; ++full) {
    const apptest::Outcome r =
        apptest::RunExecutable(dir.path(), {"--midi", full ? "full.mid" : "none.mid", "--float", "--out", "x.wav", "top.ens"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<float> sound = FloatSamples(dir / "x.wav");
    const size_t at = static_cast<size_t>(0.8 * 44100) * 2;
    ASSERT_GT(sound.size(), at);
    left[full] = sound[at];
  }
  EXPECT_NEAR(left[0], 0.0f, 1e-3f);
  EXPECT_NEAR(left[1], 1.0f, 1e-2f);
}

}  // namespace
#endif
