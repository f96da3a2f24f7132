// Snapshots of the demo survive the ensemble file: three stored snapshots (cutoff, resonance,
// envelope amount) come back after a save and a load with the same panel positions and the same
// sound, and their stores undo and redo exactly.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/program/DemoTestSupport.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "structure/commands/CommandHistory.h"
#include "structure/files/StructureFiles.h"

namespace {

// Takes three controls of the demo through stored snapshots and compares what comes back, once
// through undo, redo and a whole ensemble file, once through a snapshot file alone. Both tests
// find the controls by name, store one snapshot per control, note the fader positions after each
// recall and repeat the recalls in a second ensemble; the first test also compares rendered sound.
// This one constant counts both the controls and the snapshots, and the flat index into the stored
// values rests on that.
constexpr int kSlots = 3;
const char* const kControls[kSlots] = {"Cutoff", "Resonance", "Env Amount"};

struct Demo {
  TSModul* instrument = nullptr;
  std::array<TSModul*, kSlots> controls{};
};

// Searches only the direct children of the first instrument. Whatever is not found stays null, so
// the pointers need a check before use; if a name occurs twice, the last child wins.
Demo Find(TEnsemble& e) {
  Demo d;
  TSModul* root = e.GetRootModule();
  for (int32_t i = 0; i < root->mNumChildren && d.instrument == nullptr; ++i)
    if (root->mppChild[i]->mType == kTypeInstrument) d.instrument = root->mppChild[i];
  if (d.instrument == nullptr) return d;
  for (int32_t i = 0; i < d.instrument->mNumChildren; ++i)
    for (int k = 0; k < kSlots; ++k)
      if (d.instrument->mppChild[i]->mName == TStr(kControls[k])) d.controls[static_cast<size_t>(k)] = d.instrument->mppChild[i];
  return d;
}

std::vector<float> Positions(const Demo& d) {
  std::vector<float> p;
  for (TSModul* m : d.controls) p.push_back(m->mpCtrlParam->mPos);
  return p;
}

// The stored values of slots 0..2 of every control, and the slots' names.
std::vector<float> StoredValues(const Demo& d) {
  std::vector<float> v;
  // The order is control by control: control k in slot s lands at k * 3 + s, so Resonance in slot
  // 2 is element 5.
  for (TSModul* m : d.controls)
    for (int s = 0; s < kSlots; ++s) v.push_back(m->mpCtrlParam->mpBankValues[s]);
  return v;
}

std::vector<float> Render(TEnsemble& e) {
  app::RenderResult r;
  std::string error;
  // A failed render is reported without ending the test, and the samples returned are then
  // whatever the result holds.
  EXPECT_TRUE(app::RenderEnsemble(e, {{0.0, true, 0, 57, 100}, {0.3, false, 0, 57, 0}}, 0.1, r, error)) << error;
  return r.samples;
}

TEST(SnapshotRoundTrip, DemoSnapshotsComeBackFromTheFileWithTheirSound) {
  app::StartProgram();
  auto before = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*before);
  const Demo a = Find(*before);
  ASSERT_NE(a.instrument, nullptr);
  for (TSModul* m : a.controls) ASSERT_NE(m, nullptr);
  GetAudioEngine(before.get())->UpdateAfterChange(before->GetRootModule());
  CommandHistory& history = *GetCommandHistory(before.get());
  // Emptied so that the three undos below meet only the three stores.
  history.clear();
  TInstr& instr = *a.instrument->mpInstr;

  // Each snapshot moves one more control away from the demo's setting.
  for (int s = 0; s < kSlots; ++s) {
    TSModul* m = a.controls[static_cast<size_t>(s)];
    // The change stays in place for the later snapshots: slot 0 has only the cutoff moved, slot 2
    // has all three controls moved. A step of 100 becomes 53.
    m->SetCtrlStep(m->GetCtrlStep() / 2 + 3);
    ASSERT_EQ(instr.StoreSnapshot(s, TStr::Formatted("Snap %d", s), true, 0), s);
  }
  const std::vector<float> stored = StoredValues(a);
  // Elements 0, 3 and 6 are the three controls' values in slot 0.
  for (int k = 0; k < kSlots; ++k) EXPECT_NE(stored[static_cast<size_t>(k * kSlots)], TCtrlParam::kNoValue);

  // The three stores undo to nothing and redo to the same values.
  for (int s = 0; s < kSlots; ++s) history.undo();
  for (float v : StoredValues(a)) EXPECT_EQ(v, TCtrlParam::kNoValue);
  EXPECT_EQ(instr.CountUsedSnapshots(), 0);
  for (int s = 0; s < kSlots; ++s) history.redo();
  EXPECT_EQ(StoredValues(a), stored);
  EXPECT_EQ(instr.CountUsedSnapshots(), kSlots);

  std::vector<std::vector<float>> positions, sounds;
  for (int s = 0; s < kSlots; ++s) {
    instr.RecallSnapshot(s);
    positions.push_back(Positions(a));
    sounds.push_back(Render(*before));
  }
  // Slots 0 and 2 must differ, or the comparisons after the load could pass even if a recall
  // changed nothing.
  EXPECT_NE(positions[0], positions[2]);
  EXPECT_NE(sounds[0], sounds[2]);

  VM::QB::testing::TempFolder folder;
  const std::string path = folder / "snapshots.ens";
  ASSERT_TRUE(SaveToFile(before->GetRootModule(), VM::QB::FileName(path)));

  auto after = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(after.get(), VM::QB::FileName(path)));
  const Demo b = Find(*after);
  ASSERT_NE(b.instrument, nullptr);
  GetAudioEngine(after.get())->UpdateAfterChange(after->GetRootModule());
  EXPECT_FALSE(after->IsModified()) << "building the engine edits nothing";
  EXPECT_EQ(StoredValues(b), stored);
  EXPECT_EQ(b.instrument->mpInstr->GetCurrentBank()->mSnapName[1], TStr("Snap 1"));
  // The recalls and renders run in the same order as before the save, and the results are compared
  // float for float.
  for (int s = 0; s < kSlots; ++s) {
    b.instrument->mpInstr->RecallSnapshot(s);
    EXPECT_EQ(Positions(b), positions[static_cast<size_t>(s)]) << s;
    EXPECT_EQ(Render(*after), sounds[static_cast<size_t>(s)]) << s;
  }
}

// A bank of the demo saved to a snapshot file and opened in a fresh copy of the instrument
// recalls the same positions, and saves to the same bytes.
TEST(SnapshotRoundTrip, DemoBankThroughASnapshotFile) {
  app::StartProgram();
  auto a = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*a);
  const Demo da = Find(*a);
  ASSERT_NE(da.instrument, nullptr);
  for (TSModul* m : da.controls) ASSERT_NE(m, nullptr);
  GetAudioEngine(a.get())->UpdateAfterChange(a->GetRootModule());
  TInstr& ia = *da.instrument->mpInstr;
  for (int s = 0; s < kSlots; ++s) {
    TSModul* m = da.controls[static_cast<size_t>(s)];
    m->SetCtrlStep(m->GetCtrlStep() / 3 + 5);
    // Only slots 0, 2 and 4 are filled, which leaves gaps in the bank.
    ASSERT_EQ(ia.StoreSnapshot(2 * s, TStr::Formatted("Take %d", s), true, 0), 2 * s);
  }
  std::vector<std::vector<float>> positions;
  for (int s = 0; s < kSlots; ++s) {
    ia.RecallSnapshot(2 * s);
    positions.push_back(Positions(da));
  }

  VM::QB::testing::TempFolder folder;
  const std::string first = folder / "bank.ssf";
  const std::string second = folder / "again.ssf";
  ia.SaveSnapshots(VM::QB::FileName(first));

  auto b = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*b);
  const Demo db = Find(*b);
  ASSERT_NE(db.instrument, nullptr);
  GetAudioEngine(b.get())->UpdateAfterChange(b->GetRootModule());
  TInstr& ib = *db.instrument->mpInstr;
  ib.OpenSnapshots(VM::QB::FileName(first));
  ASSERT_EQ(ib.CountUsedSnapshots(), kSlots);
  for (int s = 0; s < kSlots; ++s) {
    // The gaps are closed on the way through the file: the snapshot stored in slot 4 comes back in
    // slot 2, with its name and positions.
    EXPECT_EQ(ib.GetSnapshotName(s), TStr::Formatted("Take %d", s));
    ib.RecallSnapshot(s);
    EXPECT_EQ(Positions(db), positions[static_cast<size_t>(s)]) << s;
  }
  // This bank has no gaps while the first one had, so equal bytes also show that the gaps leave no
  // trace in the file.
  ib.SaveSnapshots(VM::QB::FileName(second));
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // A file that cannot be opened reads as no bytes, so without this check two missing files would
  // count as equal.
  EXPECT_FALSE(bytes(first).empty());
  EXPECT_EQ(bytes(first), bytes(second));
}

}  // namespace
