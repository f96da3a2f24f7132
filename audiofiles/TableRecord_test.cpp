// An Event Table module reads its shared table from a table file, and keeps it through an
// ensemble save and load; the table routine outputs the table's values.
#include "audiofiles/RealArray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kernels/events/EventHandlers.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "kernels/events/TableRoutines.h"
#include "platform/MessageBox.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/TableAccess.h"
#include "structure/files/StructureFilesTestSupport.h"

namespace {

using files_test::ReadEnsemble;
using files_test::WriteEnsemble;

constexpr int32_t kEventTable = 421;

struct TableEnsembles : paramtest::HandlerTest {
  static void SetUpTestSuite() { events::RegisterEventHandlers(); }
  void SetUp() override {
    paramtest::HandlerTest::SetUp();
    InstallTableServices();
    path = (std::filesystem::temp_directory_path() / ("tablerecord_" + std::to_string(::getpid()) + ".vtf")).string();
  }
  void TearDown() override {
    std::remove(path.c_str());
    SetTableAccess(nullptr);
    paramtest::HandlerTest::TearDown();
  }
  // The value the table routine of an Event Table over `table` sends for position (x, 0).
  float RoutineReads(TRealArray* table, float x) {
    auto& f = Make(kEventTable, 3, 1, 3);
    CellCounts counts;
    counts.numIn = 4;
    counts.numOut = 3;
    counts.numFanOut = 3;
    AllocValueArrays(f.m(), counts, 1);
    f.m()->mpMod = f.mod.get();
    float xs[1] = {x}, ys[1] = {0.0f}, zero[1] = {0.0f};
    f.m()->mppIn[0] = xs;
    f.m()->mppIn[1] = ys;
    f.m()->mppIn[2] = zero;
    f.m()->mppIn[3] = zero;
    f.mod->mpTable = table;
    TArrayModParams params;
    f.mod->mpArrayModParams = &params;
    auto& listener = Make(1, 1, 1);
    AddFanOut(f.m(), 2, &paramtest::Record, listener.m());
    paramtest::Log().clear();
    f.Send(events::kRoutineTableRead, 0.0f, 0);
    const float value = paramtest::Log().empty() ? -999.0f : paramtest::Log().back().value;
    f.mod->mpTable = nullptr;
    f.mod->mpArrayModParams = nullptr;
    return value;
  }
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope{&sink};
  std::string path;
};

TEST_F(TableEnsembles, EventTableOutputsTheFileAlsoAfterSaveAndLoad) {
  commands_test::EnsembleFixture one;
  {
    TRealArray t(one.ensemble.get());
    t.Resize(3, 1);
    t.At(0, 0) = 0.25f;
    t.At(1, 0) = 0.5f;
    t.At(2, 0) = 0.75f;
    ASSERT_EQ(t.SaveToFile(path.c_str()), 0);
  }
  TSModul* a = one.Add(one.Root(), kEventTable);
  TSModul* b = one.Add(one.Root(), kEventTable);
  ASSERT_NE(a, nullptr);
  TRealArray* table = TRealArray::GetOrCreateFromFile(path.c_str(), a, nullptr);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(TRealArray::GetOrCreateFromFile(path.c_str(), b, nullptr), table);
  EXPECT_EQ(RoutineReads(table, 1.0f), 0.5f);

  const auto bytes = WriteEnsemble(one.ensemble.get());
  // Written once into the stream: the second module carries only the path.
  EXPECT_EQ(WriteEnsemble(one.ensemble.get()), bytes);
  std::remove(path.c_str());  // the ensemble must carry the table itself

  commands_test::EnsembleFixture two;
  ReadEnsemble(two.ensemble.get(), bytes);
  std::vector<TSModul*> tables;
  two.Root()->Walk([&](TSModul* m) {
    if (m->mType == kEventTable) tables.push_back(m);
    return true;
  });
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_NE(tables[0]->mpTable, nullptr);
  EXPECT_EQ(tables[0]->mpTable, tables[1]->mpTable);
  EXPECT_NE(tables[0]->mpArrayModParams, nullptr);
  EXPECT_EQ(tables[0]->mpTable->ClientCount(), 2);
  EXPECT_EQ(two.ensemble->TableList().size(), 1u);
  EXPECT_EQ(RoutineReads(tables[0]->mpTable, 2.0f), 0.75f);

  // Deleting the modules releases the table.
  one.Root()->DeleteChild(a, 0, 0);
  EXPECT_EQ(table->ClientCount(), 1);
}

}  // namespace
