// Module boxes and structure-window placements: stream forms of every file generation, the
// bounding box of a structure's children, the port offsets, and the settings keys of the
// tool-pane records.
#include "structure/ModViewData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "io/MemStreamTestSupport.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TSModul.h"

namespace {

// A placement record as a valid 60-byte record: show mode, rect, position (the aux points
// (-1, -1), aux word 0, user word 9).
void ValidPlacement(MemStream& s, int32_t show, int32_t x) {
  // Fifteen words make up the 60 bytes. The position is (x, 7), so a test can pass a different x
  // for each record and later tell which one landed in a slot.
  for (int32_t v : {1, 1, show, 0, 0, 100, 50, x, 7, -1, -1, -1, -1, 0, 9}) s.i32(v);
}
void BoxPart(MemStream& s) {
  // Version 1, the valid flag, then the box from (10, 20) to (110, 60), as ModViewData::Read takes
  // them.
  for (int32_t v : {1, 1, 10, 20, 110, 60}) s.i32(v);
}

// A free-standing module of a type with its record (no ensemble).
std::unique_ptr<TSModul> Make(int32_t type) {
  auto m = std::make_unique<TSModul>(nullptr, nullptr, 1);
  // The type has to be set before the record is made, because CreateModViewData picks the record
  // class from it.
  m->mType = type;
  m->mpModViewData = CreateModViewData(m.get());
  return m;
}

class ModViewDataTest : public ::testing::Test {
 protected:
  TSModul* Child(TSModul* parent, int32_t type, TRect box) {
    auto* m = new TSModul(nullptr, parent, 1);
    m->mType = type;
    m->mpModViewData = CreateModViewData(m);
    // A non-fatal check is required here: the ASSERT macros return without a value and cannot be
    // used in a function that returns a pointer.
    EXPECT_TRUE(parent->InsertChildModule(m));
    m->mpModViewData->SetRect(box, false);
    return m;
  }
};

TEST_F(ModViewDataTest, MacrosAndInstrumentsGetAStructureRecord) {
  std::unique_ptr<TSModul> macro = Make(kTypeMacro), constant = Make(kTypeConstant);
  // Both records must exist before the casts below, since a dynamic_cast of null also gives null
  // and would let the constant's check pass for the wrong reason.
  ASSERT_NE(macro->mpModViewData, nullptr);
  ASSERT_NE(constant->mpModViewData, nullptr);
  EXPECT_NE(dynamic_cast<ModViewWithStructureData*>(macro->mpModViewData), nullptr);
  EXPECT_EQ(dynamic_cast<ModViewWithStructureData*>(constant->mpModViewData), nullptr);
  EXPECT_EQ(CreateModViewData(nullptr), nullptr);
}

TEST_F(ModViewDataTest, StructureRecordRoundTripsAndHasTheStoredSize) {
  std::unique_ptr<TSModul> macro = Make(kTypeMacro);
  auto& a = *static_cast<ModViewWithStructureData*>(macro->mpModViewData);
  a.SetRect(TRect(1, 2, 3, 4), false);
  // Only this one placement is made valid. It lies in the second group and away from index 0, so a
  // mix-up of group and index order would show after reading.
  a.Placement(1, 5).Setup(2, TPoint(30, 40), TRect(0, 0, 300, 200), 6);
  a.Placement(1, 5).SetValid(true);
  MemStream s;
  // The sum is 236 bytes: the 17 placements left invalid take 8 bytes each, the valid one 60.
  a.Write(s.out());
  // Box 24 bytes, three counts, 17 records of 8 bytes and one of 60, the reserved word.
  EXPECT_EQ(s.size(), 24u + 12u + 17u * 8u + 60u + 4u);
  ModViewWithStructureData b(macro.get());
  b.Read(s.in(), 349);
  EXPECT_FALSE(s.in().HasError());
  EXPECT_EQ(b.GetRect(), TRect(1, 2, 3, 4));
  EXPECT_EQ(b.GetStructureVersion(), 3);
  EXPECT_TRUE(SameStoredFields(b.Placement(1, 5), a.Placement(1, 5)));
  // A slot that was never set up must come back invalid rather than pick up its neighbour's state.
  EXPECT_FALSE(b.Placement(0, 5).IsValid());
}

// Structure records of every generation, as words, against what they leave in the record.
TEST_F(ModViewDataTest, OlderStructureRecordsAndOversizedCounts) {
  // One stored form and the state expected after reading it; the first fields shape the stream,
  // the three flags describe the outcome, apart from reservedStored, which does both.
  struct Case {
    const char* what;
    int32_t fileVersion, structureVersion, groups, perGroup;
    bool reservedStored;
    bool layoutKept;      // placement [0][1] still valid
    bool groupOneCopied;  // group 1 holds group 0's records
  };
  const Case cases[] = {
      {"version 345 drops stored layouts", 345, 3, 2, 9, true, false, false},
      {"version 346 keeps them", 346, 3, 2, 9, true, true, false},
      {"structure version 2: one group, copied", 349, 2, 1, 9, true, true, true},
      {"structure version 1: no reserved word", 349, 1, 1, 9, false, true, true},
      {"three groups of ten: the excess is read and dropped", 349, 3, 3, 10, true, true, false},
      {"a negative count reads no record", 349, 3, -1, 9, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemStream s;
    BoxPart(s);
    s.i32(c.structureVersion);
    // The group count is written only from structure version 3 on, matching the condition in Read.
    if (c.structureVersion >= 3) s.i32(c.groups);
    s.i32(c.perGroup);
    const int32_t groups = c.structureVersion >= 3 ? c.groups : 1;
    // The x of each record is 100 * group + index, so (108, 7) can only be group 1, index 8. A
    // negative group count writes no records, just as Read takes none.
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t k = 0; k < c.perGroup; ++k) ValidPlacement(s, g, 100 * g + k);
    if (c.reservedStored) s.i32(77);
    // Reading this marker back intact shows that Read consumed exactly the record, neither
    // stopping short nor running over.
    s.i32(0x5A5A);  // what follows the record
    ModViewWithStructureData r(nullptr);
    TInOut& in = s.in();
    r.Read(in, c.fileVersion);
    int32_t next = 0;
    in.ReadInt32(next);
    EXPECT_EQ(next, 0x5A5A) << "the stream is out of step";
    EXPECT_FALSE(in.HasError());
    // Where no reserved word was stored, the member must keep its initial 0 instead of taking the
    // marker.
    EXPECT_EQ(r.GetReservedWord(), c.reservedStored ? 77 : 0);
    // Index 1 is the one to probe, because the rule for files before 346 spares index 0.
    EXPECT_EQ(r.Placement(0, 1).IsValid(), c.layoutKept);
    // Index 0 stays valid even for file version 345; the case with -1 groups has no record to
    // check.
    if (groups > 0) {
      EXPECT_TRUE(r.Placement(0, 0).IsValid());
    }
    if (c.groupOneCopied) {
      // Group 1 must show group 0's positions, x = k, instead of the 100 + k that a stored second
      // group would have.
      for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(r.Placement(1, k).GetPos(), TPoint(k, 7)) << k;
    } else if (groups >= 2) {
      // This also runs for file version 345, where the placement is no longer valid but its
      // position was still read.
      EXPECT_EQ(r.Placement(1, 8).GetPos(), TPoint(108, 7));
    }
  }
}

TEST_F(ModViewDataTest, ShortStructureRecordFailsWithTheStreamsError) {
  MemStream s;
  BoxPart(s);
  // The counts promise 2 groups of 9 placements, but only one full record and a single word
  // follow. Read has to stop on the stream's error instead of working through all 18.
  for (int32_t v : {3, 2, 9}) s.i32(v);
  ValidPlacement(s, 0, 0);
  s.i32(1);  // the next record's version, then the stream ends
  ModViewWithStructureData r(nullptr);
  TInOut& in = s.in();
  r.Read(in, 349);
  EXPECT_TRUE(in.HasError());
}

TEST_F(ModViewDataTest, ChildrenBoundsShiftToTheExcludedChildsCorner) {
  std::unique_ptr<TSModul> owner = Make(kTypeMacro);
  TSModul* root = owner.get();
  Child(root, kTypeConstant, TRect(100, 100, 150, 130));
  Child(root, kTypeConstant, TRect(200, 50, 260, 80));
  // Were this zero-width box counted, it would pull the union's corner to (5, 5) and change both
  // results below.
  Child(root, kTypeConstant, TRect(5, 5, 5, 40));  // empty: counts nothing
  // The excluded box is empty too, yet its corner still matters: its top of 20 lies above the
  // other boxes.
  TSModul* excluded = Child(root, kTypeConstant, TRect(120, 20, 120, 20));
  // The two filled boxes unite to (100, 50, 260, 130). The origin is left 100 from the union and
  // top 20 from the excluded child, and subtracting it gives (0, 30, 160, 110).
  EXPECT_EQ(root->mpModViewData->GetChildrenBounds(excluded), TRect(0, 30, 160, 110));
  // Without an excluded child the box's own corner is the origin.
  EXPECT_EQ(root->mpModViewData->GetChildrenBounds(nullptr), TRect(0, 0, 160, 80));
}

TEST_F(ModViewDataTest, SetRectMovesAnAttachedViewOnlyWhenAsked) {
  struct View : IModuleBoxView {
    TPoint at{1, 1};
    int moves = 0;
    TPoint GetPosition() const override { return at; }
    void MoveTo(TPoint p) override { at = p, ++moves; }
  } view;
  ModViewData r(nullptr);
  r.SetView(&view);
  // The view stands at (1, 1), so the corner differs, and only the false flag holds the move back.
  r.SetRect(TRect(30, 40, 50, 60), false);
  EXPECT_EQ(view.moves, 0);
  // This call makes the single move. It also sets the view's position to (30, 40), which the next
  // call then finds unchanged although the box has grown.
  r.SetRect(TRect(30, 40, 50, 60), true);
  r.SetRect(TRect(30, 40, 90, 90), true);  // same corner: no move
  EXPECT_EQ(view.moves, 1);
  EXPECT_EQ(view.at, TPoint(30, 40));
}

TEST_F(ModViewDataTest, StructureWindowTitleAndNextInsertPosition) {
  struct Window : IStructureWindow {
    TStr title;
    void SetTitle(const TStr& t) override { title = t; }
  } window;
  std::unique_ptr<TSModul> macro = Make(kTypeMacro);
  macro->mName = TStr("Filter Bank");
  auto& r = *static_cast<ModViewWithStructureData*>(macro->mpModViewData);
  // The macro's record has a module but no window yet, so this call checks the early return.
  r.UpdateTitle();  // no window: nothing
  r.SetStructureWindow(&window);
  r.UpdateTitle();
  EXPECT_EQ(window.title, TStr("Filter Bank - Structure"));
  EXPECT_EQ(r.GetNextInsertPos(), TPoint(8, 8));
  r.SetNextInsertPos(TPoint(40, 24));
  EXPECT_EQ(r.GetNextInsertPos(), TPoint(40, 24));
}

TEST(PortOffsets, ByTypeAndPortCounts) {
  struct Case {
    int32_t type, inputs, outputs, port, in, out;
  };
  // Worked example for type 100 with 1 input and 3 outputs: the larger count is 3, so the input
  // sits at 0 - 8 + 24 + 4 = 20. The output skips that formula through the list of types fixed at
  // 0. Types 6 and 5 show the same split the other way round, with 12 on the side that is not
  // fixed.
  const Case cases[] = {
      {110, 5, 1, 0, 0, 32},   // an Adder: inputs stacked, the output at their middle
      {110, 5, 1, 3, 48, 32},
      {100, 1, 3, 0, 20, 0},   // centred input against three outputs; Constant's output at 0
      {203, 1, 1, 0, 12, 12},  // a single port each side
      {203, 3, 1, 0, 4, 20},   // the single output centred against three inputs
      {6, 1, 0, 0, 0, 12},
      {5, 0, 1, 0, 12, 0},
      {345, 4, 4, 3, 4, 4},
  };
  for (const Case& c : cases) {
    // No view record is attached, as the offset functions read nothing but the module's type.
    TSModul m(nullptr, nullptr, 1);
    m.mType = c.type;
    EXPECT_EQ(GetInPortY(m, c.inputs, c.outputs, c.port), c.in) << c.type << " port " << c.port;
    EXPECT_EQ(GetOutPortY(m, c.inputs, c.outputs, c.port), c.out) << c.type << " port " << c.port;
  }
}

class RecordSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings object is global, so one left over from another test would stop this set-up
    // before it is replaced.
    ASSERT_EQ(VM::QB::gSettings, nullptr);
    // The variable is set before CreateSettings runs. The folder is a fixture member, so it exists
    // before SetUp and outlives TearDown, where the settings are released.
    setenv("QUORBEL_SETTINGS_DIR", dir.path().c_str(), 1);
    VM::QB::CreateSettings("RecordSettingsTest", "RST");
  }
  void TearDown() override {
    VM::QB::ReleaseSettings();
    unsetenv("QUORBEL_SETTINGS_DIR");
  }
  // -12345 equals none of the expected values, so a key that yields it fails its check.
  static int32_t Key(const char* name) { return ReadSettingInt(TStr(name), -12345); }
  VM::QB::testing::TempFolder dir;
};

TEST_F(RecordSettingsTest, ToolPaneRecordsWriteTheirKeys) {
  // The name given here becomes the first part of each key checked below.
  TToolWndProperty box(TStr("PlayerBox"));
  box.Setup(1, 15, 25, 0, 0, 0, 0);
  box.SaveSettings();
  EXPECT_EQ(Key("PlayerBox WndProp Visible"), 1);
  EXPECT_EQ(Key("PlayerBox WndProp PosX"), 15);
  EXPECT_EQ(Key("PlayerBox WndProp PosY"), 25);

  BrowserProperty browser;
  // The rectangle runs from (0, 0) to (300, 415), which gives the SizeX and SizeY expected below.
  browser.Setup(3, 60, 70, 0, 0, 300, 415, -1);
  browser.mVisible = 2;  // only 1 counts as shown
  browser.mCurrentSwitch = 4;
  // The prefix appears in front of the WndProp keys but not in front of the ContentProp key, which
  // is expected without it.
  browser.SaveSettings(TStr("Tool "));
  // The column widths are not set by this test, so the expected numbers are the ones the record
  // itself supplies.
  const struct {
    const char* key;
    int32_t value;
  } browserKeys[] = {
      {"Tool Browser WndProp ShowMode", 3},           {"Tool Browser WndProp PosX", 60},
      {"Tool Browser WndProp SizeX", 300},            {"Tool Browser WndProp SizeY", 415},
      {"Tool Browser WndProp FormSizeY", 415},        {"Tool Browser WndProp Mover", -1},
      {"Tool Browser WndProp NameColumnWidth", 259},  {"Tool Browser WndProp NameSamplesColumnWidth 1", 229},
      {"Tool Browser WndProp NameMapWidth 3", 30},    {"Tool Browser WndProp TypePortColumnWidth 2", 169},
      {"Tool Browser WndProp Visible", 0},            {"Browser ContentProp CurrentSwitch", 4},
  };
  for (const auto& k : browserKeys) EXPECT_EQ(Key(k.key), k.value) << k.key;

  SnapViewProperty snap;
  // Left 10 and right 5 would give a width of -5, which is stored as 0, while top 10 and bottom 40
  // give the height of 30.
  snap.Setup(0, 5, 6, 10, 10, 5, 40, -1);  // inverted width: size 0
  snap.mVisible = 1;
  snap.SaveSettings(TStr(""));
  EXPECT_EQ(Key("SnapShot WndProp SizeX"), 0);
  EXPECT_EQ(Key("SnapShot WndProp SizeY"), 30);
  // The form and column widths stay at 204 although the window's own width came out as 0, so they
  // do not follow the rectangle here.
  EXPECT_EQ(Key("SnapShot WndProp FormSizeX"), 204);
  EXPECT_EQ(Key("SnapShot WndProp NameColumnWidth"), 204);
  EXPECT_EQ(Key("SnapShot WndProp Visible"), 1);
  EXPECT_EQ(Key("SnapShot ContentProp SnapLink"), 1);
}

}  // namespace
