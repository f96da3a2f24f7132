// An instrument's panel data: its records by version, the panel word of each frame, the
// placement records and their defaults, and damaged records refused with everything kept.
#include "panel/InstrView.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>
#include <memory>
#include <vector>

#include "base/MessageError.h"
#include "io/TInOut.h"
#include "panel/PanelData.h"
#include "structure/ICtrlData.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandTestSupport.h"

namespace {

using Cells = std::vector<int32_t>;

void Append(Cells& to, std::initializer_list<int32_t> cells) { to.insert(to.end(), cells); }

// A view-data record: record version, flags, rectangle, size and, from version 2, the panel cell.
void AppendView(Cells& to, int32_t version, int32_t panelCell) {
  Append(to, {version, 0, 10, 20, 110, 80, 0, 0});
  if (version >= 2) to.push_back(panelCell);
}

// A placement record: version 1, present, and when present a valid placement at x.
void AppendPlacement(Cells& to, int32_t present, int32_t x) {
  Append(to, {1, present});
  if (present != 0) Append(to, {1, 1, 0, x, 0, x + 200, 100, x, 0, -1, -1, -1, -1, 0, 7});
}

class InstrDataRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPanelData();
    fixture = std::make_unique<commands_test::EnsembleFixture>();
    instrument = fixture->Add(fixture->Root(), kTypeInstrument);
    ASSERT_NE(instrument, nullptr);
  }
  void TearDown() override {
    fixture.reset();
    SetCtrlDataFactory(nullptr);
  }
  static InstrData& Data(TSModul* m) { return *dynamic_cast<InstrData*>(m->mpCtrlData); }
  static InstrViewData& View(TSModul* m, int32_t panel) {
    return *static_cast<InstrViewData*>(m->mpCtrlData->GetViewData(panel));
  }
  static Cells WriteCells(TSModul* m) {
    MemoryFile file;
    file.openOwned(3, 4096, 4096);
    m->mpCtrlData->Write(file);
    Cells cells(file.usedSize() / 4);
    file.seek(0, 0);
    for (int32_t& c : cells) file.ReadInt32(c);
    return cells;
  }
  // Read from a buffer of exactly the cells, so a short record runs past its end.
  static void ReadCells(TSModul* m, const Cells& cells, int32_t fileVersion) {
    std::vector<uint8_t> bytes;
    for (int32_t c : cells)
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(c) >> (8 * b)));
    MemoryFile file;
    file.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    m->mpCtrlData->Read(file, fileVersion);
  }

  std::unique_ptr<commands_test::EnsembleFixture> fixture;
  TSModul* instrument = nullptr;
};

TEST_F(InstrDataRecords, InstrumentsAndTheRootHaveInstrumentPanelData) {
  ASSERT_NE(dynamic_cast<InstrData*>(fixture->Root()->mpCtrlData), nullptr);
  ASSERT_NE(dynamic_cast<InstrData*>(instrument->mpCtrlData), nullptr);
  EXPECT_EQ(View(fixture->Root(), 2).GetRect(), TRect(4, 4, 304, 4));
  EXPECT_EQ(View(instrument, 1).GetPanel(), 1);
  EXPECT_EQ(View(instrument, 2).GetPanel(), 2);
  // Created records: present (2 for the root), at (50, 50), (0, 0, 450, 300), not valid.
  for (auto [m, present, word] : {std::tuple{fixture->Root(), 2, -1}, std::tuple{instrument, 1, 0}}) {
    const PanelProperty& p = Data(m).Placement(0, 0);
    EXPECT_EQ(p.GetPresent(), present);
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetPos(), TPoint(50, 50));
    EXPECT_EQ(p.GetRect(), TRect(0, 0, 450, 300));
    EXPECT_EQ(p.GetLastWord(), word);
  }
}

TEST_F(InstrDataRecords, TheRootWritesFourGroupsOthersTwoEndingWithThePlace) {
  for (auto [m, groups] : {std::pair{fixture->Root(), 4}, std::pair{instrument, 2}}) {
    const Cells cells = WriteCells(m);
    ASSERT_GE(cells.size(), 23u);
    EXPECT_EQ(cells[0], 3);  // version
    EXPECT_EQ(cells[1], 2);  // view data
    EXPECT_EQ(cells[2], 2);  // panel A's record version
    EXPECT_EQ(cells[10], 1);  // panel A's panel cell
    EXPECT_EQ(cells[19], 2);  // panel B's
    EXPECT_EQ(cells[21], groups);
    EXPECT_EQ(cells[22], 9);
    // The current set's records: version, present and a placement that is not valid; the
    // other sets' records are not present (version and 0).
    EXPECT_EQ(cells.size(), 23u + 9 * 4 + static_cast<size_t>(groups - 1) * 9 * 2 + 2);
    EXPECT_EQ(cells[cells.size() - 2], -1);
    EXPECT_EQ(cells[cells.size() - 1], -1);
  }
}

TEST_F(InstrDataRecords, RecordsRoundTripThroughTheirWrite) {
  Data(instrument).LayoutNumber() = 3;
  Data(instrument).LayoutRow() = 1;
  View(instrument, 2).SetPanelWord(1 | kPanelCollapsedBit);
  Data(instrument).Placement(1, 4).Setup(1, 0, 9, 9, 1, 2, 3, 4, 0);
  Data(instrument).Placement(1, 4).SetValid(true);
  const Cells written = WriteCells(instrument);
  TSModul* other = fixture->Add(fixture->Root(), kTypeInstrument);
  ReadCells(other, written, TEnsemble::kFileVersion);
  EXPECT_EQ(WriteCells(other), written);
  EXPECT_EQ(Data(other).LayoutNumber(), 3);
  EXPECT_EQ(View(other, 2).GetPanel(), 1 | kPanelCollapsedBit);
  EXPECT_TRUE(Data(other).Placement(1, 4).IsValid());
}

// Versions of the record and of the file it comes from.
TEST_F(InstrDataRecords, VersionTable) {
  struct Case {
    const char* name;
    int32_t fileVersion;
    int32_t version;  // control-data version written; 0: no header (files before 313)
    int32_t viewVersion;
    int32_t panelCell;
    // Expected:
    int32_t panelB;
    bool record1Valid;
    bool group1FromGroup0;
    int32_t number;
  };
  const Case cases[] = {
      {"version 3", 349, 3, 2, 1002, 2 | kPanelCollapsedBit, true, false, 5},
      {"version 2 fills group 1", 349, 2, 2, 1, 1, true, true, 5},
      {"version 1 keeps the place", 349, 1, 2, 1, 1, true, true, -1},
      {"view records of version 1", 349, 3, 1, 1, 2, true, false, 5},
      {"file 345 drops layouts", 345, 3, 2, 2, 2, false, false, 5},
      {"file 346 keeps them", 346, 3, 2, 2, 2, true, false, 5},
      {"file 312", 312, 0, 0, 1, 2, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSModul* m = fixture->Add(fixture->Root(), kTypeInstrument);
    ASSERT_NE(m, nullptr);
    View(m, 1).SetVisible(false);
    Cells cells;
    if (c.version > 0) Append(cells, {c.version, 2});
    if (c.fileVersion >= 313) {
      AppendView(cells, c.viewVersion, 1);
      AppendView(cells, c.viewVersion, c.panelCell);
    }
    cells.push_back(4);  // picture frame
    const int32_t groups = c.version >= 3 ? 2 : 1;
    if (c.version >= 3) cells.push_back(groups);
    cells.push_back(9);
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t k = 0; k < 9; ++k) AppendPlacement(cells, 1, 100 * g + k);
    if (c.version >= 2) Append(cells, {5, 1});
    ReadCells(m, cells, c.fileVersion);
    InstrData& d = Data(m);
    EXPECT_EQ(d.GetStoredVersion(), c.version);
    EXPECT_EQ(View(m, 2).GetPanel(), c.panelB);
    EXPECT_TRUE(View(m, 1).IsVisible());
    EXPECT_EQ(d.GetPictureFrame(), 4);
    EXPECT_TRUE(d.Placement(0, 0).IsValid());
    EXPECT_EQ(d.Placement(0, 1).IsValid(), c.record1Valid);
    EXPECT_EQ(d.Placement(1, 3).GetPos().mX, c.group1FromGroup0 ? 3 : 103);
    EXPECT_EQ(d.Placement(0, 8).GetPropertyVersion(), 1);
    EXPECT_EQ(d.LayoutNumber(), c.number);
    EXPECT_EQ(d.LayoutRow(), c.number < 0 ? -1 : 1);
  }
}

TEST_F(InstrDataRecords, PanelCellsReadAsPanelAndCollapsedBit) {
  const std::pair<int32_t, int32_t> cases[] = {
      {1, 1}, {2, 2}, {1001, 1 | kPanelCollapsedBit}, {1002, 2 | kPanelCollapsedBit}, {0, 2}, {7, 2}, {-1, 2}};
  for (auto [cell, panel] : cases) {
    Cells cells;
    Append(cells, {3, 2});
    AppendView(cells, 2, cell);
    AppendView(cells, 2, 2);
    Append(cells, {0, 2, 9});
    for (int i = 0; i < 18; ++i) AppendPlacement(cells, 0, 0);
    Append(cells, {-1, -1});
    ReadCells(instrument, cells, 349);
    EXPECT_EQ(View(instrument, 1).GetPanel(), panel) << cell;
  }
}

TEST_F(InstrDataRecords, PresentWordsAreKeptAndRecordsBeyondTheArraysAreDropped) {
  Cells cells;
  Append(cells, {3, 2});
  AppendView(cells, 2, 1);
  AppendView(cells, 2, 2);
  Append(cells, {0, 6, 10});  // six groups of ten records
  for (int32_t g = 0; g < 6; ++g)
    for (int32_t k = 0; k < 10; ++k) AppendPlacement(cells, g == 0 && k == 2 ? 0 : 7, 10 * g + k);
  Append(cells, {2, 0});
  ReadCells(fixture->Root(), cells, 349);
  InstrData& d = Data(fixture->Root());
  EXPECT_EQ(d.Placement(0, 2).GetPresent(), 0);
  EXPECT_EQ(d.Placement(3, 8).GetPresent(), 7);
  EXPECT_EQ(d.Placement(3, 8).GetPos().mX, 38);
  EXPECT_EQ(d.LayoutNumber(), 2);
  EXPECT_EQ(d.LayoutRow(), 0);
  // Written back as the arrays hold them: four groups of nine, present words as read.
  const Cells again = WriteCells(fixture->Root());
  EXPECT_EQ(again[21], 4);
  EXPECT_EQ(again[22], 9);
}

TEST_F(InstrDataRecords, DamagedRecordsAreRefusedAndChangeNothing) {
  Data(instrument).LayoutNumber() = 6;
  const Cells before = WriteCells(instrument);
  std::vector<Cells> damaged;
  {
    Cells c;  // group count out of range
    Append(c, {3, 2});
    AppendView(c, 2, 2);
    AppendView(c, 2, 1);
    Append(c, {9, 65, 9});
    damaged.push_back(c);
    c[c.size() - 2] = -1;
    damaged.push_back(c);
    c[c.size() - 2] = 1;
    c.back() = 100;  // records per group
    damaged.push_back(c);
    c.back() = 9;  // cut short inside the records
    AppendPlacement(c, 1, 0);
    damaged.push_back(c);
  }
  damaged.push_back(Cells{3, 3});  // three view data
  for (size_t i = 0; i < damaged.size(); ++i) {
    try {
      ReadCells(instrument, damaged[i], 349);
      ADD_FAILURE() << "accepted case " << i;
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), 20003u) << i;
    }
    EXPECT_EQ(WriteCells(instrument), before) << i;
  }
}

TEST_F(InstrDataRecords, StoringAPlacementWithoutAWindow) {
  InstrData& d = Data(fixture->Root());
  // Record 3 not valid and record 0 not valid: the default placement, user word 0, valid.
  d.StorePanelPlacement(3);
  EXPECT_TRUE(d.Placement(0, 3).IsValid());
  EXPECT_EQ(d.Placement(0, 3).GetPos(), TPoint(50, 50));
  EXPECT_EQ(d.Placement(0, 3).GetLastWord(), 0);
  // A valid record 0 is copied.
  d.Placement(0, 0).Setup(1, 0, 70, 80, 0, 0, 10, 10, 5);
  d.Placement(0, 0).SetValid(true);
  d.StorePanelPlacement(5);
  EXPECT_EQ(d.Placement(0, 5).GetPos(), TPoint(70, 80));
  EXPECT_EQ(d.Placement(0, 5).GetLastWord(), 0);
  EXPECT_TRUE(d.Placement(0, 5).IsValid());
  // Layout numbers outside the records are ignored.
  d.StorePanelPlacement(9);
  d.StorePanelPlacement(-1);
}

}  // namespace
