// A loaded ensemble is ready for the engine as built: a poly instrument keeps its voice count in
// the instrument and in its modules' memories, and the Audio Out keeps one channel per input.
#include <gtest/gtest.h>

#include <memory>

#include "app/shell/Startup.h"
#include "io/TInOut.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/Port.h"
#include "structure/PortTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"

namespace {

// Sends a small ensemble through its written form and checks the copy. An 8-voice instrument,
// holding a sawtooth, a voice combiner and an out terminal in a row, feeds the Audio Out;
// WriteEnsembleStructure puts it into a MemoryFile and ReadEnsembleStructure fills a second
// ensemble from those bytes. The copy is checked as read, and again after the engine's
// UpdateAfterChange, when the modules have their memories.
constexpr int kSawtooth = 170;
constexpr int kVoiceCombiner = 442;

TSModul* AddAudio(TSModul* parent, int type) {
  TSModul* m = porttest::Add(parent, type);
  m->mSignalMode = kSignalAudio;
  return m;
}

TEST(LoadedEnsemble, PolyInstrumentKeepsItsVoicesThroughTheEngineRebuild) {
  app::StartProgram();
  auto built = std::make_unique<TEnsemble>(nullptr);
  TSModul* ins = porttest::AddInstrument(built->GetRootModule(), 8, 0, 1, kMonoAudio);
  ins->mpCtrlParam = new TCtrlParam(ins);  // an instrument carries its control parameter
  // Added first, so it is child 0 of the instrument, where the loaded copy is asked for it below.
  TSModul* saw = AddAudio(ins, kSawtooth);
  TSModul* comb = AddAudio(ins, kVoiceCombiner);
  TSModul* out = porttest::AddTerminal(ins, kTypeOut, 0);
  TSModul* aout = AddAudio(built->GetRootModule(), kTypeAudioOut);
  // Called on the input with the output to read from; 0 means connected.
  ASSERT_EQ(comb->mppInPort[0]->Connect(saw->mppOutPort[0]), 0);
  ASSERT_EQ(out->mppInPort[0]->Connect(comb->mppOutPort[0]), 0);
  ASSERT_EQ(aout->mppInPort[1]->Connect(ins->mppOutPort[0]), 0);
  MemoryFile file;
  file.openOwned(3, 4096, 4096);
  WriteEnsembleStructure(built.get(), file);
  // Takes the used part only, not the whole capacity of the file.
  std::vector<uint8_t> bytes(file.data(), file.data() + file.usedSize());

  auto loaded = std::make_unique<TEnsemble>(nullptr);
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  ReadEnsembleStructure(loaded.get(), in);
  TSModul* root = loaded->GetRootModule();
  ASSERT_EQ(root->mNumChildren, 2);
  TSModul* lins = root->mppChild[0];
  TSModul* laout = root->mppChild[1];
  ASSERT_EQ(lins->mType, kTypeInstrument);
  ASSERT_EQ(laout->mType, kTypeAudioOut);
  EXPECT_EQ(lins->mpInstr->GetVoiceCount(), 8);
  // Input 0 must hold 0, input 1 must hold 1 and so on, wired or not; only input 1 was connected
  // above.
  for (int i = 0; i < laout->mNumInPorts; ++i) EXPECT_EQ(laout->mppInPort[i]->mRoutineId, i);

  TAudioEngine* engine = GetAudioEngine(loaded.get());
  ASSERT_NE(engine, nullptr);
  engine->SetAudioOutModule(laout);
  engine->UpdateAfterChange(root);
  TSModul* lsaw = lins->mppChild[0];
  ASSERT_EQ(lsaw->mType, kSawtooth);
  ASSERT_NE(lsaw->mpMem, nullptr);
  // Nothing set a voice count on the loaded ensemble, so the 8 can only come from the file.
  EXPECT_EQ(lsaw->mpMem->mNumVoices, 8);
}

}  // namespace
