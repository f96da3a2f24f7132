// An Event Table module reads its shared table from a table file, and keeps it through an
// ensemble save and load; the table routine outputs the table's values.
#include "audiofiles/RealArray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/MessageError.h"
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

// ---- the stored form of the table parameters

using files_test::Bytes;
using files_test::BytesOf;

// Writes `fill` into a fresh stream and answers its bytes.
template <class Fill>
Bytes StreamOf(Fill fill) {
  MemoryFile s;
  s.openOwned(3, 256, 256);
  fill(s);
  return BytesOf(s);
}

struct TableParamsRecord : TableEnsembles {
  // A module of the ensemble with the table parameters and a table of w × 1 cells 0.5, 1.5, ...
  TSModul* Module(commands_test::EnsembleFixture& e, const char* name, int32_t w) {
    TSModul* m = e.Add(e.Root(), kEventTable);
    auto* t = new TRealArray(e.ensemble.get());
    t->Resize(w, 1);
    for (int32_t x = 0; x < w; ++x) t->At(x, 0) = 0.5f + static_cast<float>(x);
    t->SetPath(TStr(name));
    t->AttachTo(m);
    return m;
  }
  static void Read(TSModul* m, Bytes bytes) {
    MemoryFile s;
    s.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    m->mpArrayModParams->Read(s);
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> t;
    for (const auto& r : sink.shown) t.push_back(r.text);
    return t;
  }
};

TEST_F(TableParamsRecord, WritesTheFieldsAndASharedTableOnce) {
  commands_test::EnsembleFixture one;
  TSModul* a = Module(one, "shared.vtf", 2);
  TSModul* b = one.Add(one.Root(), kEventTable);
  a->mpTable->AttachTo(b);
  TArrayModParams& p = *a->mpArrayModParams;
  EXPECT_EQ(p.mpModule, a);
  EXPECT_EQ(p.mStoreFlag, 1);
  p.mReserved = 7;
  p.mInterpolation = 2;
  p.mRangeMode = 1;
  TRealArray::ClearAllWrittenMarks(one.ensemble->TableList());
  const Bytes first = StreamOf([&](MemoryFile& s) { p.Write(s); });
  const Bytes body = StreamOf([&](MemoryFile& s) { a->mpTable->WriteTableFile(s); });
  const Bytes head = StreamOf([&](MemoryFile& s) {
    s.WriteString(TStr("shared.vtf")).WriteInt32(1).WriteInt32(7).WriteInt32(2).WriteInt32(1).WriteInt32(1);
  });
  Bytes expected = head;
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(first, expected);
  // The second client of the table: data flag 0, no body.
  const Bytes second = StreamOf([&](MemoryFile& s) { b->mpArrayModParams->Write(s); });
  EXPECT_EQ(second, StreamOf([&](MemoryFile& s) {
              s.WriteString(TStr("shared.vtf")).WriteInt32(1).WriteInt32(0).WriteInt32(0).WriteInt32(0).WriteInt32(0);
            }));
  // Store flag 0: the fields only.
  p.mStoreFlag = 0;
  EXPECT_EQ(StreamOf([&](MemoryFile& s) { p.Write(s); }), StreamOf([&](MemoryFile& s) {
              s.WriteString(TStr("shared.vtf")).WriteInt32(0).WriteInt32(7).WriteInt32(2).WriteInt32(1);
            }));

  // Read back into a module of another ensemble: fields and table as written.
  commands_test::EnsembleFixture two;
  TSModul* c = two.Add(two.Root(), kEventTable);
  c->mpArrayModParams = new TArrayModParams(c);
  Read(c, first);
  EXPECT_EQ(c->mpArrayModParams->mReserved, 7);
  EXPECT_EQ(c->mpArrayModParams->mInterpolation, 2);
  EXPECT_EQ(c->mpArrayModParams->mRangeMode, 1);
  ASSERT_NE(c->mpTable, nullptr);
  EXPECT_EQ(c->mpTable->GetPath().ToStd(), "shared.vtf");
  EXPECT_EQ(c->mpTable->At(1, 0), 1.5f);
  EXPECT_FALSE(c->mpArrayModParams->IsSuspended());
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TableParamsRecord, ReadingWithoutATableOrItsFile) {
  commands_test::EnsembleFixture e;
  TSModul* m = e.Add(e.Root(), kEventTable);
  m->mpArrayModParams = new TArrayModParams(m);
  // Store flag 0 and no name: no table, no message.
  Read(m, StreamOf([](MemoryFile& s) { s.WriteString(TStr()).WriteInt32(0).WriteInt32(0).WriteInt32(1).WriteInt32(0); }));
  EXPECT_EQ(m->mpTable, nullptr);
  EXPECT_TRUE(m->mpArrayModParams->IsSuspended());
  EXPECT_TRUE(Shown().empty());
  // A name without its file: "Cannot open $1 !" once, and no table.
  const std::string missing = path + ".gone.vtf";
  Read(m, StreamOf([&](MemoryFile& s) {
         s.WriteString(TStr(missing.c_str())).WriteInt32(0).WriteInt32(0).WriteInt32(0).WriteInt32(0);
       }));
  EXPECT_EQ(m->mpTable, nullptr);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Cannot open " + missing + " !"});
  // A damaged record: an index mode out of range, a data flag of 2, a record cut short.
  for (const Bytes& bad : {StreamOf([](MemoryFile& s) { s.WriteString(TStr()).WriteInt32(1).WriteInt32(0).WriteInt32(4).WriteInt32(0); }),
                           StreamOf([](MemoryFile& s) {
                             s.WriteString(TStr()).WriteInt32(1).WriteInt32(0).WriteInt32(0).WriteInt32(0).WriteInt32(2);
                           }),
                           StreamOf([](MemoryFile& s) { s.WriteString(TStr("x")).WriteInt32(1); })})
    EXPECT_THROW(Read(m, bad), TMessageError);
}

TEST_F(TableParamsRecord, StoredDataReplacesATableOfThatNameForAllItsClients) {
  commands_test::EnsembleFixture e;
  TSModul* a = Module(e, "one.vtf", 3);
  TSModul* b = e.Add(e.Root(), kEventTable);
  a->mpTable->AttachTo(b);
  TRealArray* table = a->mpTable;
  // The record of another module carrying "one.vtf" with other cells.
  commands_test::EnsembleFixture other;
  TSModul* source = Module(other, "one.vtf", 2);
  source->mpTable->At(0, 0) = 9.0f;
  const Bytes record = StreamOf([&](MemoryFile& s) { source->mpArrayModParams->Write(s); });
  TSModul* c = e.Add(e.Root(), kEventTable);
  c->mpArrayModParams = new TArrayModParams(c);
  Read(c, record);
  EXPECT_EQ(c->mpTable, table);
  EXPECT_EQ(b->mpTable, table);
  EXPECT_EQ(table->mWidth, 2);
  EXPECT_EQ(table->At(0, 0), 9.0f);
  EXPECT_EQ(table->ClientCount(), 3);
  EXPECT_EQ(table->mBusy, 0);
}

// Tables without a name (made by a paste) never match each other by their empty name: each
// module keeps its own table through a save and load.
TEST_F(TableParamsRecord, UnnamedTablesStayApart) {
  commands_test::EnsembleFixture one;
  TSModul* a = Module(one, "", 2);
  TSModul* b = Module(one, "", 3);
  b->mpTable->At(0, 0) = -4.0f;
  commands_test::EnsembleFixture two;
  ReadEnsemble(two.ensemble.get(), WriteEnsemble(one.ensemble.get()));
  std::vector<TSModul*> tables;
  two.Root()->Walk([&](TSModul* m) {
    if (m->mType == kEventTable) tables.push_back(m);
    return true;
  });
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_NE(tables[0]->mpTable, nullptr);
  ASSERT_NE(tables[1]->mpTable, nullptr);
  EXPECT_NE(tables[0]->mpTable, tables[1]->mpTable);
  EXPECT_EQ(tables[0]->mpTable->mWidth, a->mpTable->mWidth);
  EXPECT_EQ(tables[1]->mpTable->mWidth, 3);
  EXPECT_EQ(tables[1]->mpTable->At(0, 0), -4.0f);
  EXPECT_EQ(tables[0]->mpTable->At(1, 0), 1.5f);
}

}  // namespace
