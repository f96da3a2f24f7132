// The sample-map matrix on a form of the program's resource set: its resources, geometry, hit
// tests, zone drags, band selection, drops, zoom and scroll, what it answers without a map or
// without room for its zone area, and how it turns mouse, keys and drops into those.
#include "panel/MatrixMappingControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/SampleMapTestSupport.h"
#include "platform/MessageBox.h"
#include "pxg/App.h"
#include "pxg/Form.h"
#include "qb/FileTypes.h"
#include "qb/ProgramFileTypes.h"
#include "qb/Region.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"

// GoogleTest finds PrintTo through the namespace of its argument's type, so this overload stands
// in the global namespace beside TRect and not in the unnamed one below. Without it a failed
// comparison of rectangles prints raw bytes instead of the four edges.
static void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.mLeft << ", " << r.mTop << ", " << r.mRight << ", " << r.mBottom << ")";
}

namespace {

// Events the matrix reports: (event, entry).
class Events : public VM::PXG::ControlListener {
 public:
  // Reads the data as a MatrixEventRecord, which only events 1 and 2 carry. An input notification
  // brings a MatrixInputRecord, whose entry number lies behind a pointer and so at another offset;
  // a test that causes notifications has to take this listener off first, as MatrixInput does.
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    const auto* r = static_cast<const MatrixEventRecord*>(data);
    // A drop already reports entry -1, so a null record gets -99 to keep the two apart in a
    // failure message.
    heard.push_back({eventId, r != nullptr ? r->mEntry : -99});
    return false;
  }
  std::vector<std::pair<int, int32_t>> heard;
};

// The zone and root of an entry.
struct Values {
  int32_t kl, kh, vl, vh, root;
  bool operator==(const Values&) const = default;
};
// The order kl, kh, vl, vh, root is also that of the braced values in the case tables, so changing
// the fields of Values silently changes the meaning of those tables.
Values Of(const TAudioFileMapEntry* e) { return {e->mKeyLow, e->mKeyHigh, e->mVelLow, e->mVelHigh, e->mRootKey}; }
void PrintTo(const Values& v, std::ostream* os) {
  *os << "keys " << v.kl << ".." << v.kh << " velocities " << v.vl << ".." << v.vh << " root " << v.root;
}

// A control whose pane is (13, 23, 392, 193) with both bars: zone area (13, 23, 392, 150), 127
// high, so one velocity step is one pixel at zoom 1; keyboard strip (13, 152, 392, 193).
const TRect kPlace(10, 20, 410, 211);

// Puts one matrix with an empty map on an open form and gives tests short ways to add zones,
// select them and make files to drop. Tests either call the control's operations directly or,
// through MatrixInput, feed it input events.
class MatrixMapping : public audiofiles_test::SampleMaps {
 protected:
  // The order matters: the file types are registered before a test asks Files to detect any, and
  // the form gets its provider and is opened before Place adds the control, which by then can
  // acquire its pictures and font while attaching.
  void SetUp() override {
    SampleMaps::SetUp();
    ASSERT_TRUE(VM::QB::InitRegions());
    VM::QB::RegisterBuiltinFileTypes();
    VM::QB::RegisterProgramFileTypes();
    ASSERT_TRUE(provider_.open(VM::PXG::App::kResourceSet, VM::PXG::App::kResourceSet));
    form_ = std::make_unique<VM::PXG::Form>();
    // The form gets a plain pointer, so the provider has to outlive it; both TearDown and the
    // order of the members below see to that.
    form_->setResourceProvider(&provider_);
    form_->setSize({420, 240});
    form_->open();
    map_ = std::make_unique<TAudioFileMap>(nullptr, false);
    matrix_ = Place(kPlace);
  }
  // Takes things down against the order of SetUp. The form goes first because it owns the matrix,
  // which holds a plain pointer to the map and references to the provider's pictures and font;
  // freeing the map or closing the provider earlier would leave those dangling.
  void TearDown() override {
    form_.reset();
    map_.reset();
    provider_.close();
    SampleMaps::TearDown();
  }

  // From addControl on the form owns the control, so a test must not delete it unless it has
  // called removeControl before. The id 1 is the one tests use to take it out again.
  MatrixMappingControl* Place(const TRect& rect) {
    auto* m = new MatrixMappingControl();
    m->setId(1);
    m->setRect(rect);
    form_->addControl(m);
    m->SetMap(map_.get());
    m->addListener(&events_);
    return m;
  }
  // An entry without sample data, appended and numbered.
  TAudioFileMapEntry* Zone(int32_t kl, int32_t kh, int32_t vl, int32_t vh, int32_t root = 60) {
    auto* e = new TAudioFileMapEntry(map_.get());
    e->mKeyLow = kl;
    e->mKeyHigh = kh;
    e->mVelLow = vl;
    e->mVelHigh = vh;
    e->mRootKey = root;
    map_->AddEntry(e);
    // Select and the expected event numbers rely on an entry's number, and that is its position in
    // the map. Tests therefore clear the map before a new case, so that their first Zone is entry
    // 0 again.
    map_->RebuildZoneTable();
    return e;
  }
  // Adds to the selection and makes the entry current; it clears nothing. Selecting entry 1 and
  // then entry 0 thus leaves both flagged with 0 as the current one, which several input cases
  // build on.
  void Select(TAudioFileMapEntry* e) {
    e->mSelected = 1;
    map_->mCurrentIndex = e->mEditRecord.mEntry;
  }
  // Writes each named file to the test's directory and returns the typed names. The length test
  // comes first because size() - 4 is unsigned and would wrap around for a name shorter than four
  // characters, making substr throw.
  VM::QB::FileNameColl Files(const std::vector<std::string>& names) {
    VM::QB::FileNameColl files;
    for (const std::string& n : names) {
      // As a drop from the desktop names them: typed by their extensions.
      if (n.size() > 4 && n.substr(n.size() - 4) == ".wav")
        WriteWav(n, 200);
      else
        audiofiles_test::WriteFile(dir_ + "/" + n, "plain text");
      VM::QB::FileName name(dir_ + "/" + n);
      // The control picks the audio files out of a drop, and the mixed cases with notes.txt count
      // on that; the names therefore need their types before they are handed over.
      name.detectType();
      files.add(name);
    }
    return files;
  }

  // Declared ahead of the form so that it is destroyed after it, even when SetUp stops early at an
  // assertion.
  VM::PXG::ResourceProvider provider_;
  std::unique_ptr<VM::PXG::Form> form_;
  std::unique_ptr<TAudioFileMap> map_;
  MatrixMappingControl* matrix_ = nullptr;  // owned by the form
  Events events_;
  platform::RecordingMessageBoxSink sink_;
  // Installs the recording sink for the life of the test, so a message box is noted in sink_
  // instead of waiting for a click. It keeps a pointer to sink_ and so must be declared after it,
  // to be destroyed first.
  platform::ScopedMessageBoxSink scoped_{&sink_};
};

// Checks the starting values and then the resource counts around attaching and detaching: one use
// of each keyboard picture while the control is on the form, none once it has been removed.
TEST_F(MatrixMapping, StartsAsTheEditorExpectsAndHoldsItsResourcesWhileAttached) {
  EXPECT_EQ(matrix_->GetZoomX(), 1.0f);
  EXPECT_EQ(matrix_->GetZoomY(), 1.0f);
  EXPECT_TRUE(matrix_->GetRootFollowsMove());
  EXPECT_FALSE(matrix_->GetEditorFlag());
  EXPECT_EQ(matrix_->GetPressedKey(), -1);
  EXPECT_EQ(matrix_->GetHandleSize(), 4);
  EXPECT_EQ(matrix_->GetPaneColour(), 0xFF002954u);
  EXPECT_EQ(matrix_->GetColour(MatrixMappingControl::kAreaColour), 0x0032494Cu);
  EXPECT_EQ(matrix_->GetColour(MatrixMappingControl::kTextColour), 0xFF000000u);
  EXPECT_EQ(matrix_->GetTextInset(), 7);
  EXPECT_EQ(matrix_->GetSelectedOutlineWidth(), 2);
  EXPECT_EQ(matrix_->GetGripLength(), 6);

  VM::PXG::PictureManager& pictures = *provider_.pictureManager();
  // Each picture shows one octave, so its width is twelve keys of 6, 10 or 16 pixels: 72, 120 and
  // 192. GetKeyWidth divides by 12 and depends on this.
  const int widths[3] = {72, 120, 192};
  for (int i = 0; i < 3; ++i) {
    const VM::PXG::PictureRef& ref = matrix_->GetKeyboardPictureRef(i);
    ASSERT_NE(ref.resource(), nullptr) << "picture " << ref.id();
    EXPECT_EQ(ref.resource()->width(), widths[i]);
    EXPECT_EQ(ref.resource()->height(), 41);
    EXPECT_EQ(pictures.findEntry(ref.id())->useCount(), 1u);
  }
  ASSERT_NE(matrix_->GetFont().resource(), nullptr);
  // The count is compared with itself before and after, not with a fixed number, because other
  // holders of font 3 may exist; what counts is that detaching gives back exactly one use.
  const uint32_t fontUses = provider_.fontManager()->findEntry(3)->useCount();
  // Removing detaches the control but leaves it alive, so the references can still be inspected
  // below. Their ids stay readable after the resources are gone, and the test then has to delete
  // the control itself.
  form_->removeControl(matrix_->id());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(matrix_->GetKeyboardPictureRef(i).resource(), nullptr);
    EXPECT_EQ(pictures.findEntry(matrix_->GetKeyboardPictureRef(i).id())->useCount(), 0u);
  }
  EXPECT_EQ(provider_.fontManager()->findEntry(3)->useCount(), fontUses - 1);
  delete matrix_;
}

TEST_F(MatrixMapping, WithoutAMapAnswersItsDefaults) {
  matrix_->SetMap(nullptr);
  EXPECT_EQ(matrix_->GetMapEntry(0), nullptr);
  EXPECT_EQ(matrix_->GetNumEntries(), 0);
  EXPECT_EQ(matrix_->GetSelectedEntry(), -1);
  EXPECT_EQ(matrix_->GetFirstSelectedEntry(), nullptr);
  EXPECT_EQ(matrix_->FindZoneAt(100, 100), nullptr);
  EXPECT_EQ(matrix_->HitTestZone(TPoint(100, 100), true, true), 0);
  // The point lies in the zone area and the file is a real wav, so the missing map alone must be
  // what keeps the drop from being reported.
  matrix_->ActualDrop(Files({"a.wav"}), 100, 100);
  EXPECT_TRUE(events_.heard.empty());
}

TEST_F(MatrixMapping, GeometryFollowsZoomAndScroll) {
  struct Case {
    const char* what;
    TRect place;
    float zx, zy;
    int32_t scrollX, scrollY;
    int32_t kl, kh, vl, vh;
    // The width is 128 keys, such as 128 * 10 = 1280. The height is the zoomed zone area plus 43
    // pixels for the strip of 41 and the gap of 2 above it: 127 + 43 = 170, 254 + 43 = 297, and 47
    // + 43 = 90 in the low window.
    int32_t keyWidth, contentWidth, contentHeight;
    TRect zone;
    int32_t key;
    // Key 61 is a black key and has no lower part, hence the empty rectangle. The lower part of a
    // white key is wider than the column of its zones: for key 127 it runs from 442 to 472, while
    // the zone takes 445 to 461.
    TRect upper, lower;
    int32_t handle;
    // Corner handles are four pixels square and reach one pixel past the exclusive right and
    // bottom edges: for a zone ending at 301, 151 the handle is 298 to 302 by 148 to 152. An edge
    // code such as 9 has no handle and gives an empty rectangle.
    TRect handleRect;
  };
  const Case cases[] = {
      {"zoomed out", kPlace, 1.0f, 1.0f, 0, 0, 36, 47, 0, 63, 6, 768, 170, TRect(229, 87, 301, 151), 61,
       TRect(379, 153, 386, 176), TRect(), 5, TRect(298, 148, 302, 152)},
      {"half zoom, scrolled", kPlace, 0.5f, 0.5f, -100, -50, 36, 47, 0, 63, 10, 1280, 297, TRect(273, 101, 393, 229),
       60, TRect(514, 153, 523, 176), TRect(514, 176, 530, 192), 2, TRect(273, 101, 277, 105)},
      {"zoomed in, key 127", kPlace, 0.25f, 1.0f, -1600, 0, 127, 127, 127, 127, 16, 2048, 170, TRect(445, 23, 461, 24),
       127, TRect(447, 153, 461, 176), TRect(442, 176, 472, 192), 3, TRect(458, 23, 462, 27)},
      {"one key and velocity in a low window", TRect(10, 20, 410, 131), 1.0f, 1.0f, 0, 0, 60, 60, 127, 127, 6, 768, 90,
       TRect(373, 23, 379, 24), 0, TRect(14, 73, 19, 96), TRect(14, 96, 23, 112), 9, TRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map_->Clear();
    matrix_->setRect(c.place);
    // The zoom is set before the scroll because SetZoom rescales the scroll position; the other
    // way round, the offsets of the table would not be the ones in force.
    matrix_->SetZoom(c.zx, c.zy, false);
    matrix_->scrollTo(c.scrollX, c.scrollY);
    TAudioFileMapEntry* e = Zone(c.kl, c.kh, c.vl, c.vh);
    EXPECT_EQ(matrix_->GetKeyWidth(), c.keyWidth);
    int32_t w = 0, h = 0;
    matrix_->GetContentSize(w, h);
    EXPECT_EQ(w, c.contentWidth);
    EXPECT_EQ(h, c.contentHeight);
    EXPECT_EQ(matrix_->scrollX(), c.scrollX);
    const TRect zone = matrix_->GetZoneRect(*e);
    EXPECT_EQ(zone, c.zone);
    TRect upper, lower;
    matrix_->GetKeyRects(c.key, upper, lower);
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(lower, c.lower);
    EXPECT_EQ(matrix_->GetHandleRect(zone, c.handle), c.handleRect);
  }
  // At zoom 1 a velocity step is one pixel in the 127-pixel zone area.
  matrix_->setRect(kPlace);
  matrix_->SetZoom(1.0f, 1.0f, false);
  EXPECT_EQ(matrix_->GetZoneAreaRect(), TRect(13, 23, 392, 150));
  EXPECT_EQ(matrix_->GetKeyboardRect(), TRect(13, 152, 392, 193));
  EXPECT_EQ(matrix_->GetRowHeight(), 1);
  matrix_->SetZoom(1.0f, 0.25f, false);
  // A quarter zoom factor shows a quarter of the velocities in the same 127 rows, so each takes
  // 127 / 127 / 0.25 = 4 pixels.
  EXPECT_EQ(matrix_->GetRowHeight(), 4);
}

// Fixes the precedence and the tolerance of the hit test. Corners win over edges and edges over
// the inside, and an edge still answers two pixels outside the zone, such as row 85 for a top at
// 87. Only the selected zone is tested, so a point in another zone gives 0.
TEST_F(MatrixMapping, HitTestsTheSelectedZonesCornersFirst) {
  TAudioFileMapEntry* e0 = Zone(36, 47, 0, 63);    // (229, 87, 301, 151)
  Zone(48, 59, 0, 63);                             // its right neighbour
  Zone(36, 47, 64, 127);                           // its upper neighbour
  TAudioFileMapEntry* small = Zone(60, 60, 127, 127);  // (373, 23, 379, 24)
  struct Case {
    const char* what;
    TAudioFileMapEntry* selected;
    int32_t x, y;
    // The second column turns an edge code into its shared form where a neighbour adjoins: 8
    // becomes 14 and 9 becomes 16, while 10 and 11 stay because nothing lies to the left or below.
    // The third widens the reach of small zones, so a point four rows under the one-pixel zone
    // counts as its bottom left corner.
    int32_t plain, withNeighbours, widened;
  };
  const Case cases[] = {
      {"top left corner", e0, 229, 87, 2, 2, 2},
      {"bottom right corner, a pixel out", e0, 302, 152, 5, 5, 5},
      {"top edge", e0, 260, 85, 8, 14, 8},
      {"bottom edge", e0, 260, 153, 11, 11, 11},
      {"left edge", e0, 227, 120, 10, 10, 10},
      {"right edge", e0, 303, 120, 9, 16, 9},
      {"inside", e0, 260, 120, 19, 19, 19},
      {"outside", e0, 100, 100, 0, 0, 0},
      {"a zone that is not selected", nullptr, 260, 120, 0, 0, 0},
      {"below a small zone", small, 376, 28, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map_->DeselectAll();
    // Select sets both an entry's flag and the current index, so both are reset; otherwise the
    // previous case could leave an entry to be hit in the case that selects none.
    map_->mCurrentIndex = -1;
    if (c.selected != nullptr) Select(c.selected);
    EXPECT_EQ(matrix_->HitTestZone(TPoint(c.x, c.y), false, false), c.plain);
    EXPECT_EQ(matrix_->HitTestZone(TPoint(c.x, c.y), true, false), c.withNeighbours);
    EXPECT_EQ(matrix_->HitTestZone(TPoint(c.x, c.y), false, true), c.widened);
  }
  // The zone under a point: the last entry lying there.
  Zone(30, 50, 0, 127);
  // Pixel 260, 120 is key 41 at velocity 30, which lies in entry 0 as well as in the wide entry 4
  // added last. The selection plays no part here, unlike in HitTestZone.
  EXPECT_EQ(matrix_->FindZoneAt(260, 120), map_->GetEntryIndexField(4));
  EXPECT_EQ(matrix_->FindZoneAt(5, 5), nullptr);
}

// A neighbour lies wholly on the asked side and shares some of the other range. Entries 2 and 3
// both end at key 39, right beside entry 0, but entry 3 has velocities 100 to 127 against 0 to 63
// and drops out; entry 1 ends at 30 and loses to entry 2 by distance.
TEST_F(MatrixMapping, NeighboursAreTheNearestOnTheirSide) {
  Zone(40, 50, 0, 63);                  // 0: the entry asked about
  Zone(20, 30, 0, 127);                 // 1: left, far
  Zone(30, 39, 32, 40);                 // 2: left, near
  Zone(10, 39, 100, 127);               // 3: left by keys, but no shared velocity
  Zone(51, 60, 0, 63);                  // 4: right
  Zone(40, 45, 64, 127);                // 5: upper
  EXPECT_EQ(matrix_->FindLeftNeighbour(0), map_->GetEntryIndexField(2));
  EXPECT_EQ(matrix_->FindRightNeighbour(0), map_->GetEntryIndexField(4));
  EXPECT_EQ(matrix_->FindUpperNeighbour(0), map_->GetEntryIndexField(5));
  EXPECT_EQ(matrix_->FindLowerNeighbour(0), nullptr);
  // Asks the upper relation backwards: entry 5 starts at velocity 64 and shares keys 40 to 45 with
  // entry 0, which ends at 63.
  EXPECT_EQ(matrix_->FindLowerNeighbour(5), map_->GetEntryIndexField(0));
}

// Each case drags one zone with a fixed neighbour to its right and one above. Offsets are cut to
// whole keys, so 18 pixels are three keys and -5 pixels none. Resizing clamps the moved edge: a
// bottom edge may rise to meet the top at 63, while a top edge dragged below velocity 0 stops at
// 1.
TEST_F(MatrixMapping, DragsMoveTheEdgesOfTheModeFromTheRecordedZone) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t kl, kh, vl, vh, root;  // the dragged zone
    int32_t dx, dy;                // pixels; a key is 6 and a velocity 1 pixel
    // Applies to moves only: with it on, a move by three keys takes the root from 40 to 43, and
    // with it off the root stays at 40.
    bool rootFollows;
    Values want;
    bool event;
    // A plain edge leaves the neighbours alone. The shared modes move the facing edge too: mode 16
    // takes the right neighbour's low key from 48 to 51, and mode 14 the upper one's low velocity
    // from 64 to 74.
    Values right, upper;           // the neighbours afterwards
  };
  const Values right{48, 59, 0, 63, 60}, upper{36, 47, 64, 127, 60};
  // A move limits the offset and not the edges, so the zone keeps its size. Velocities 0 to 63
  // raised by 100 rise by 64 and end at 64 to 127; keys 120 to 127 moved 130 to the left move by
  // 120 to 0 to 7, and the root follows by the same 120, from 124 to 4.
  const Case cases[] = {
      {"right edge three keys right", 9, 36, 47, 0, 63, 40, 18, 0, true, {36, 50, 0, 63, 40}, true, right, upper},
      {"left edge two keys left", 10, 36, 47, 0, 63, 40, -12, 0, true, {34, 47, 0, 63, 40}, true, right, upper},
      {"part of a key changes nothing", 10, 36, 47, 0, 63, 40, -5, 0, true, {36, 47, 0, 63, 40}, false, right, upper},
      {"top edge up", 8, 36, 47, 0, 63, 40, 0, -10, true, {36, 47, 0, 73, 40}, true, right, upper},
      {"bottom edge past the top", 11, 36, 47, 0, 63, 40, 0, -100, true, {36, 47, 63, 63, 40}, true, right, upper},
      {"top edge past the bottom", 8, 36, 47, 0, 63, 40, 0, 100, true, {36, 47, 0, 1, 40}, true, right, upper},
      {"bottom edge below 0", 11, 36, 47, 0, 63, 40, 0, 5, true, {36, 47, 0, 63, 40}, false, right, upper},
      {"bottom right corner", 5, 36, 47, 10, 63, 40, 6, 5, true, {36, 48, 5, 63, 40}, true, right, upper},
      {"move with the root", 19, 36, 47, 0, 63, 40, 18, -10, true, {39, 50, 10, 73, 43}, true, right, upper},
      {"move without the root", 19, 36, 47, 0, 63, 40, 18, 0, false, {39, 50, 0, 63, 40}, true, right, upper},
      {"move up past 127", 19, 36, 47, 0, 63, 40, 0, -100, true, {36, 47, 64, 127, 40}, true, right, upper},
      {"shared right edge", 16, 36, 47, 0, 63, 40, 18, 0, true, {36, 50, 0, 63, 40}, true, {51, 59, 0, 63, 60}, upper},
      {"shared top edge", 14, 36, 47, 0, 63, 40, 0, -10, true, {36, 47, 0, 73, 40}, true, right, {36, 47, 74, 127, 60}},
      {"right end moved right", 19, 120, 127, 0, 63, 124, 30, 0, true, {120, 127, 0, 63, 124}, false, right, upper},
      {"right end moved left 130 keys", 19, 120, 127, 0, 63, 124, -780, 0, true, {0, 7, 0, 63, 4}, true, right, upper},
      {"no drag mode", 0, 36, 47, 0, 63, 40, 18, 0, true, {36, 47, 0, 63, 40}, false, right, upper},
  };
  const TPoint anchor(260, 120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map_->Clear();
    TAudioFileMapEntry* e = Zone(c.kl, c.kh, c.vl, c.vh, c.root);
    TAudioFileMapEntry* r = Zone(48, 59, 0, 63);
    TAudioFileMapEntry* u = Zone(36, 47, 64, 127);
    Select(e);
    matrix_->SetRootFollowsMove(c.rootFollows);
    matrix_->SetDragMode(c.mode);
    matrix_->SetDragAnchor(anchor);
    // DragZone works from the zones recorded here, so the snapshot has to follow the setup of the
    // zones and precede the first drag step.
    matrix_->SnapshotZones();
    events_.heard.clear();
    // Every step applies its whole offset to the recorded zone.
    matrix_->DragZone(TPoint(anchor.mX + c.dx / 2, anchor.mY + c.dy / 2), &e->mEditRecord);
    events_.heard.clear();
    matrix_->DragZone(TPoint(anchor.mX + c.dx, anchor.mY + c.dy), &e->mEditRecord);
    EXPECT_EQ(Of(e), c.want);
    EXPECT_EQ(Of(r), c.right);
    EXPECT_EQ(Of(u), c.upper);
    const bool changedThisStep = !events_.heard.empty();
    if (c.event) {
      ASSERT_EQ(events_.heard.size(), 1u);
      // Event 2 for entry 0, the dragged zone; a neighbour moved along with it gets no event of
      // its own. The events of the half step were cleared, so the single event stems from the full
      // step, which in these cases gives a different zone from the half step.
      EXPECT_EQ(events_.heard[0], std::make_pair(2, 0));
    } else {
      EXPECT_FALSE(changedThisStep);
    }
  }
}

TEST_F(MatrixMapping, ADragBackToItsAnchorRestoresTheZoneAndItsNeighbour) {
  TAudioFileMapEntry* e = Zone(36, 47, 0, 63, 40);
  TAudioFileMapEntry* r = Zone(48, 59, 0, 63);
  Select(e);
  matrix_->SetDragMode(16);
  matrix_->SetDragAnchor(TPoint(301, 120));
  matrix_->SnapshotZones();
  matrix_->DragZone(TPoint(313, 120), &e->mEditRecord);
  ASSERT_EQ(e->mKeyHigh, 49);
  ASSERT_EQ(r->mKeyLow, 50);
  events_.heard.clear();
  // Two pixels from the anchor are no whole key, so the recorded 47 and 48 return. That still
  // differs from the 49 and 50 of the step before, and so it is reported once.
  matrix_->DragZone(TPoint(303, 121), &e->mEditRecord);
  EXPECT_EQ(Of(e), (Values{36, 47, 0, 63, 40}));
  EXPECT_EQ(r->mKeyLow, 48);
  EXPECT_EQ(events_.heard.size(), 1u);
  // Still there: nothing more to tell.
  events_.heard.clear();
  matrix_->DragZone(TPoint(302, 120), &e->mEditRecord);
  EXPECT_TRUE(events_.heard.empty());
}

// Needs an entry with a real sample, since one made by Zone has no tuning to follow. The file
// dropped at x 231 lands on key (231 - 13) / 6 = 36, which also becomes its root.
TEST_F(MatrixMapping, AMoveRetunesTheSampleWithItsRootKey) {
  matrix_->ActualDrop(Files({"a.wav"}), 231, 149);  // key 36, root 36
  TAudioFileMapEntry* e = map_->GetEntry(0);
  ASSERT_NE(e, nullptr);
  const float step = e->mStepPerHz;
  // Guards the last check: half of zero is zero, and an untuned sample would pass it.
  ASSERT_GT(step, 0.0f);
  Select(e);
  matrix_->SetDragMode(19);
  matrix_->SetDragAnchor(TPoint(231, 100));
  matrix_->SnapshotZones();
  // 72 pixels are twelve keys, one octave. With the root an octave higher the same frequency needs
  // half the step through the sample.
  matrix_->DragZone(TPoint(231 + 72, 100), &e->mEditRecord);
  EXPECT_EQ(e->mRootKey, 48);
  EXPECT_FLOAT_EQ(e->mStepPerHz, step / 2) << "an octave up, the sample plays at half speed";
}

TEST_F(MatrixMapping, BandsSelectTheZonesTheyMeet) {
  TAudioFileMapEntry* e0 = Zone(36, 47, 0, 63);   // (229, 87, 301, 151)
  TAudioFileMapEntry* e1 = Zone(48, 59, 0, 63);   // (301, 87, 373, 151)
  TAudioFileMapEntry* e2 = Zone(36, 47, 64, 127); // (229, 23, 301, 87)
  Select(e0);
  // Entry 0 keeps its selection here; an inactive band must not be taken for one that meets
  // nothing, which would deselect it.
  EXPECT_FALSE(matrix_->SelectZonesInBand(false)) << "no band is active";
  // The band runs from its lower right to its upper left corner, as a drag up and to the left
  // makes it, so the corners have to be put in order before zones are compared with it.
  matrix_->SetBand(true, TPoint(320, 110), TPoint(310, 100));
  EXPECT_TRUE(matrix_->SelectZonesInBand(false));
  EXPECT_EQ(e0->mSelected, 0);
  EXPECT_EQ(e1->mSelected, 1);
  EXPECT_EQ(matrix_->GetSelectedEntry(), 1);
  EXPECT_FALSE(matrix_->SelectZonesInBand(false)) << "nothing changes the second time";

  matrix_->SetBand(true, TPoint(250, 30), TPoint(260, 40));
  EXPECT_TRUE(matrix_->SelectZonesInBand(true));
  EXPECT_EQ(e1->mSelected, 1) << "an additive band keeps earlier selections";
  EXPECT_EQ(e2->mSelected, 1);
  // The current entry becomes the one the band has just added, whereas GetFirstSelectedEntry goes
  // by position in the map and finds entry 1.
  EXPECT_EQ(matrix_->GetSelectedEntry(), 2);
  EXPECT_EQ(matrix_->GetFirstSelectedEntry(), &e1->mEditRecord);

  matrix_->SetBand(true, TPoint(380, 30), TPoint(390, 40));
  EXPECT_FALSE(matrix_->SelectZonesInBand(true));
  EXPECT_EQ(matrix_->GetSelectedEntry(), 2) << "an additive band meeting nothing keeps the selected entry";
  // The same empty band without the additive flag clears the selection. That is a change, so the
  // answer is true, and the current entry goes with it.
  EXPECT_TRUE(matrix_->SelectZonesInBand(false));
  EXPECT_EQ(matrix_->GetSelectedEntry(), -1);
  EXPECT_EQ(matrix_->GetFirstSelectedEntry(), nullptr);
}

// In the zone area the height of the pointer chooses how many keys each file gets, from 1 at the
// bottom to 128 at the top, but not in proportion: halfway up it is 7. The full span starts at key
// 0 although the pointer is at key 36. On the strip the span is 0 and the key is the one pointed
// at, 58 instead of 48 after scrolling by ten keys.
TEST_F(MatrixMapping, OffersDropsOverTheZoneAreaAndTheKeyboard) {
  struct Case {
    const char* what;
    int32_t scrollX;
    int32_t x, y;
    bool accepted;
    int32_t span, startKey;
    bool onKeyboard;
  };
  const Case cases[] = {
      {"bottom of the area at key 36", 0, 231, 149, true, 1, 36, false},
      {"top of the area", 0, 231, 23, true, 128, 0, false},
      {"middle of the area", 0, 231, 87, true, 7, 36, false},
      {"keyboard at key 48", 0, 303, 160, true, 0, 48, true},
      {"keyboard scrolled", -60, 303, 160, true, 0, 58, true},
      {"the gap above the keyboard", 0, 231, 151, false, 0, 0, false},
      {"the scroll bar", 0, 231, 200, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    matrix_->scrollTo(c.scrollX, 0);
    EXPECT_EQ(matrix_->PrepareDrop(5, c.x, c.y), c.accepted);
    // The rejected cases come after accepted ones, so the 0 also shows that refusing a point
    // withdraws an earlier offer.
    EXPECT_EQ(matrix_->GetDropKind(), c.accepted ? 5 : 0);
    if (!c.accepted) continue;
    EXPECT_EQ(matrix_->GetDropKeySpan(), c.span);
    EXPECT_EQ(matrix_->GetDropStartKey(), c.startKey);
    EXPECT_EQ(matrix_->IsDropOnKeyboard(), c.onKeyboard);
  }
  matrix_->ClearDrop();
  EXPECT_EQ(matrix_->GetDropKind(), 0);
  EXPECT_FALSE(matrix_->IsDropOnKeyboard());
}

// Over the zone area the files take successive key spans with the root on the first key of each; a
// full span has its root at 60. Keys past the end are cut to 127, so a second file that would
// start at 132 gets 127 alone. On a strip key the files share the velocities, with upper ends at
// fractions of 127 cut to whole numbers: 42, 84 and 127 for three.
TEST_F(MatrixMapping, DroppedAudioFilesBecomeSelectedEntries) {
  struct Case {
    const char* what;
    int32_t scrollX, x, y;
    std::vector<std::string> files;
    std::vector<Values> want;
    // A drop without audio files still raises event 1 although it adds nothing; a drop outside the
    // area and the strip raises none.
    bool event;
  };
  const Case cases[] = {
      {"three low at key 36", 0, 231, 149, {"a.wav", "b.wav", "c.wav"}, {{36, 36, 0, 127, 36}, {37, 37, 0, 127, 37}, {38, 38, 0, 127, 38}}, true},
      {"three high", 0, 231, 23, {"a.wav", "b.wav", "c.wav"}, {{0, 127, 0, 127, 60}, {0, 127, 0, 127, 60}, {0, 127, 0, 127, 60}}, true},
      {"seven keys each", 0, 231, 87, {"a.wav", "b.wav"}, {{36, 42, 0, 127, 36}, {43, 49, 0, 127, 43}}, true},
      {"past key 127", -389, 13 + 125 * 6 - 389, 87, {"a.wav", "b.wav"}, {{125, 127, 0, 127, 125}, {127, 127, 0, 127, 127}}, true},
      {"two on key 48", 0, 303, 160, {"a.wav", "b.wav"}, {{48, 48, 0, 63, 48}, {48, 48, 64, 127, 48}}, true},
      {"text among them on key 48", 0, 303, 160, {"a.wav", "notes.txt", "b.wav"}, {{48, 48, 0, 63, 48}, {48, 48, 64, 127, 48}}, true},
      {"three on key 48", 0, 303, 160, {"a.wav", "b.wav", "c.wav"}, {{48, 48, 0, 42, 48}, {48, 48, 43, 84, 48}, {48, 48, 85, 127, 48}}, true},
      {"no audio files", 0, 231, 149, {"notes.txt"}, {}, true},
      {"outside both", 0, 231, 200, {"a.wav"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map_->Clear();
    Select(Zone(0, 10, 0, 127));
    events_.heard.clear();
    matrix_->scrollTo(c.scrollX, 0);
    // Empties the flags left by earlier cases, so that a flag found after the drop comes from the
    // drop's own handling.
    matrix_->takeDirtyFlags();
    matrix_->PrepareDrop(1, c.x, c.y);
    matrix_->ActualDrop(Files(c.files), c.x, c.y);
    EXPECT_EQ(matrix_->GetDropKind(), 0);
    EXPECT_NE(matrix_->dirtyFlags(), 0u);
    // The entry made above the drop stays in front, so the new ones start at position 1. A text
    // file takes no position and no share of the velocities.
    ASSERT_EQ(map_->GetNumEntries(), static_cast<int32_t>(c.want.size()) + 1);
    for (size_t i = 0; i < c.want.size(); ++i) {
      const TAudioFileMapEntry* e = map_->GetEntry(static_cast<int32_t>(i) + 1);
      EXPECT_EQ(Of(e), c.want[i]) << "file " << i;
      EXPECT_EQ(e->mSelected, 1);
    }
    if (c.event)
      EXPECT_EQ(events_.heard, (std::vector<std::pair<int, int32_t>>{{1, -1}}));
    else
      EXPECT_TRUE(events_.heard.empty());
  }
  EXPECT_TRUE(sink_.shown.empty());
}

// Leaves room for one more entry. The first of the three files takes the last place at key 36, the
// others are turned away with a single message, and the drop is still reported once.
TEST_F(MatrixMapping, ADropStopsAtTheMapsLimit) {
  for (int i = 0; i < kMaxMapEntries - 1; ++i) Zone(i, i, 0, 127);
  matrix_->ActualDrop(Files({"a.wav", "b.wav", "c.wav"}), 231, 149);
  EXPECT_EQ(map_->GetNumEntries(), kMaxMapEntries);
  EXPECT_EQ(map_->GetEntry(kMaxMapEntries - 1)->mKeyLow, 36);
  ASSERT_EQ(sink_.shown.size(), 1u);
  EXPECT_EQ(sink_.shown[0].text, "Sorry - map cannot hold more than 128 samples");
  EXPECT_EQ(events_.heard.size(), 1u);
}

// The horizontal scroll follows the key width, which jumps between the three picture sizes and is
// not proportional to the factor: going from 6 to 10 pixels moves -240 to -400, and key 40 stays
// at the left edge.
TEST_F(MatrixMapping, ZoomingKeepsTheScrollInProportion) {
  matrix_->scrollTo(-240, 0);  // key 40 at the pane's left edge
  matrix_->SetZoom(0.5f, 1.0f, true);
  EXPECT_EQ(matrix_->GetKeyWidth(), 10);
  EXPECT_EQ(-matrix_->scrollX() / matrix_->GetKeyWidth(), 40);
  EXPECT_EQ(matrix_->GetZoomX(), 0.5f);

  matrix_->SetZoom(1.0f, 0.5f, false);
  matrix_->scrollTo(0, -60);
  matrix_->SetZoom(1.0f, 0.25f, false);
  // Vertically the factor itself counts: from 0.5 to 0.25 the velocities double in height, and so
  // does the offset.
  EXPECT_EQ(matrix_->scrollY(), -120);

  // The slots and their limits.
  matrix_->SetZoom(0.3f, 0.2f, false);
  matrix_->ZoomInX();
  EXPECT_FLOAT_EQ(matrix_->GetZoomX(), 0.2f);
  matrix_->ZoomOutX();
  matrix_->ZoomOutX();
  matrix_->ZoomOutX();
  EXPECT_FLOAT_EQ(matrix_->GetZoomX(), 1.0f);
  matrix_->ZoomInY();
  EXPECT_FLOAT_EQ(matrix_->GetZoomY(), 0.125f);
  matrix_->ZoomOutY();
  EXPECT_FLOAT_EQ(matrix_->GetZoomY(), 0.25f);
  // Saves the current factors as the start of a drag. ZoomXBy and ZoomYBy take their amounts from
  // these saved factors, so calling them without BeginZoom would jump back to an older zoom.
  matrix_->BeginZoom();
  matrix_->ZoomXBy(1.0f);
  EXPECT_FLOAT_EQ(matrix_->GetZoomX(), 0.25f);
  // The amount counts from the saved 1.0 and not from the 0.25 of the call before: 1.0 - 0.1 *
  // 2.75 = 0.725. The earlier amount of 1.0 would have gone below zero and was held at 0.25.
  matrix_->ZoomXBy(0.1f);
  EXPECT_FLOAT_EQ(matrix_->GetZoomX(), 0.725f);
  matrix_->ZoomYBy(-2.0f);
  EXPECT_FLOAT_EQ(matrix_->GetZoomY(), 1.0f);
}

TEST_F(MatrixMapping, APaneZoomDragStartsFromTheCurrentZoom) {
  matrix_->ZoomInX();  // the saved factor stays 1.0, the zoom becomes 0.6
  matrix_->updateLayout();
  VM::WKA::Picture picture;
  picture.setSize(420, 240, true);
  // The thumb has no rectangle until the bars are laid out, and the press below needs a point on
  // it.
  matrix_->draw(picture);  // lays out the bars
  const TRect thumb = matrix_->horizontalThumb();
  ASSERT_FALSE(thumb.IsEmpty());
  VM::PXG::MouseEventRecord press{thumb.mLeft + 1, thumb.mTop + 1, VM::WKA::kCtrlBit, 1, 1};
  form_->onEvent(VM::PXG::kEventMouseButton, &press);
  ASSERT_TRUE(matrix_->zoomDrag());
  matrix_->ZoomXBy(0.0f);
  // An amount of zero must leave the zoom as it was. Had the press not saved the current factors,
  // this would return to the stale 1.0.
  EXPECT_FLOAT_EQ(matrix_->GetZoomX(), 0.6f);
}

TEST_F(MatrixMapping, ScrollingAPointIntoViewCarriesTheDragAndTheBand) {
  matrix_->SetDragAnchor(TPoint(100, 100));
  matrix_->SetBand(true, TPoint(100, 100), TPoint(380, 140));
  // The point is eight pixels left of the pane, but the scroll cannot go beyond 0. The anchor and
  // the band move by the distance really scrolled, here none, and not by the one asked for.
  matrix_->ScrollToPoint(5, 100, false);  // at the left end already
  EXPECT_EQ(matrix_->scrollX(), 0);
  EXPECT_EQ(matrix_->GetDragAnchor(), TPoint(100, 100));
  // Pixel 400 is brought to the pane's right edge at 392, a scroll of -8. The row 300 is out of
  // view as well but ignored, as only the horizontal direction was asked for. The anchor and the
  // band shift along so that they stay on the same keys and velocities.
  matrix_->ScrollToPoint(400, 300, true);
  EXPECT_EQ(matrix_->scrollX(), -8);
  EXPECT_EQ(matrix_->scrollY(), 0);
  EXPECT_EQ(matrix_->GetDragAnchor(), TPoint(92, 100));
  EXPECT_EQ(matrix_->GetBandStart(), TPoint(92, 100));
  EXPECT_EQ(matrix_->GetBandEnd(), TPoint(372, 140));
  matrix_->ScrollToPoint(200, 100, false);  // inside: nothing
  EXPECT_EQ(matrix_->scrollX(), -8);
}

// The pane is 39 pixels high, less than the 43 that the strip and its gap need, so a velocity has
// no height. Whatever would divide by that scale must answer without doing so.
TEST_F(MatrixMapping, AZoneAreaOfNoHeightChangesNothing) {
  matrix_->setRect(TRect(10, 20, 410, 80));
  matrix_->updateLayout();
  ASSERT_EQ(matrix_->GetVelocityScale(), 0.0);
  TAudioFileMapEntry* e = Zone(36, 47, 0, 63);
  Select(e);
  matrix_->SetDragMode(19);
  matrix_->SetDragAnchor(TPoint(100, 30));
  matrix_->SnapshotZones();
  // The 60 pixels to the right would be ten keys, yet the keys stay too: the whole drag is
  // dropped, not just its vertical part.
  matrix_->DragZone(TPoint(160, 10), &e->mEditRecord);
  EXPECT_EQ(Of(e), (Values{36, 47, 0, 63, 60}));
  EXPECT_FALSE(matrix_->PrepareDrop(1, 100, 40));
  matrix_->ActualDrop(Files({"a.wav"}), 100, 40);
  EXPECT_EQ(map_->GetNumEntries(), 1);
  matrix_->scrollTo(-60, 0);
  matrix_->SetZoom(0.5f, 0.5f, true);
  // The zoom still applies sideways, from -60 at 6 pixels to -100 at 10, and the vertical scroll
  // stays at 0.
  EXPECT_EQ(matrix_->scrollX(), -100);
  EXPECT_EQ(matrix_->scrollY(), 0);
  EXPECT_TRUE(events_.heard.empty());
}

TEST_F(MatrixMapping, PaintsZonesKeysAndTheOfferedDrop) {
  TAudioFileMapEntry* e = Zone(36, 47, 0, 63);
  Zone(48, 59, 0, 63);
  Select(e);
  VM::WKA::Picture picture;
  picture.setSize(420, 240, true);
  picture.fill(0xFF808080u);
  matrix_->PrepareDrop(1, 13 + 100 * 6 / 2, 160);  // key 50 on the keyboard
  matrix_->SetPressedKey(60, true);
  matrix_->draw(picture);
  auto at = [&](int x, int y) { return picture.pixel(x, y); };
  // The area colour is stored with a zero alpha byte, but the painted pixel is opaque.
  EXPECT_EQ(at(20, 30), 0xFF32494Cu) << "the zone area";
  EXPECT_EQ(at(13 + 12 * 6, 30), 0xFF1F3236u) << "an octave line";
  EXPECT_NE(at(260, 120), at(330, 120)) << "selected and plain zones differ";
  EXPECT_EQ(at(20, 190), 0xFFFFFFFFu) << "a white key";
  // Row 185 is in the lower part of the keys, where only white ones reach, so 60, 50 and 53 can be
  // compared there; 53 is neither pressed nor offered and stays white.
  EXPECT_NE(at(13 + 60 * 6 + 3, 185), 0xFFFFFFFFu) << "the pressed key";
  EXPECT_NE(at(13 + 50 * 6 + 3, 185), 0xFFFFFFFFu) << "the key the drop would fill";
  EXPECT_EQ(at(13 + 53 * 6 + 3, 185), 0xFFFFFFFFu);
  EXPECT_EQ(at(5, 5), 0xFF808080u) << "outside the control";
  // This point is inside the control but outside the pane, which starts at 13, 23.
  EXPECT_EQ(at(11, 21), 0xFF002954u) << "the pane colour";
}

// ---- input

// The input notifications, as heard: (notification, entry, x, y, key, velocity) and the input
// event each record started with.
struct Heard {
  int id;
  int32_t entry, x, y, key, velocity;
  bool operator==(const Heard&) const = default;
};
void PrintTo(const Heard& h, std::ostream* os) {
  *os << "{" << h.id << ", entry " << h.entry << ", " << h.x << ", " << h.y << ", key " << h.key << ", vel "
      << h.velocity << "}";
}

class InputHeard : public VM::PXG::ControlListener {
 public:
  // Drops and zone drags carry the shorter MatrixEventRecord, so they are passed over before the
  // cast; reading one as an input record would run past its end.
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId == MatrixMappingControl::kEventDropped || eventId == MatrixMappingControl::kEventZoneDragged)
      return false;
    const auto* r = static_cast<const MatrixInputRecord*>(data);
    heard.push_back({eventId, r->mEntry, r->mX, r->mY, r->mKey, r->mVelocity});
    events.push_back(r->mEventId);
    // Kept to be compared as an address. The record usually lives on the sender's stack and must
    // not be read through this pointer later.
    datas.push_back(r->mEventData);
    return false;
  }
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const Heard& h : heard) out.push_back(h.id);
    return out;
  }
  std::vector<Heard> heard;
  std::vector<int> events;
  std::vector<void*> datas;
};

constexpr uint32_t kShift = VM::WKA::kShiftBit, kCtrl = VM::WKA::kCtrlBit;

// One input event: a button (1 left, 2 right; action 1 press, 2 release, 3 double-click), a
// move (button 0) or a key (code, with the modifiers in the same word).
struct Input {
  int32_t x, y;
  uint32_t mods = 0;
  int button = 0, action = 0;
  // Any code other than 0 makes Send treat the input as a key press and ignore the pointer and
  // button fields.
  int key = 0;
};
Input Press(int32_t x, int32_t y, uint32_t mods = 0) { return {x, y, mods, 1, 1}; }
Input Release(int32_t x, int32_t y) { return {x, y, 0, 1, 2}; }
Input Right(int32_t x, int32_t y) { return {x, y, 0, 2, 1}; }
Input Double(int32_t x, int32_t y) { return {x, y, 0, 1, 3}; }
Input Move(int32_t x, int32_t y, uint32_t mods = 0) { return {x, y, mods}; }
Input Key(int key, uint32_t mods = 0) { return {0, 0, mods, 0, 0, key}; }

// Drives the control through onEvent instead of its operations and listens with InputHeard, to
// check how presses, moves, keys and drops turn into selections, drags and notifications.
class MatrixInput : public MatrixMapping {
 protected:
  void SetUp() override {
    MatrixMapping::SetUp();
    // The input notifications carry records of their own.
    matrix_->removeListener(&events_);
    matrix_->addListener(&input_);
  }
  // Builds the record that fits the input and hands it straight to the control, not through the
  // form, so the result is the control's own answer on whether it handled the event.
  bool Send(const Input& in) {
    if (in.key != 0) {
      uint32_t word = static_cast<uint32_t>(in.key) | in.mods;
      return matrix_->onEvent(VM::PXG::kEventKeyDown, &word);
    }
    if (in.button == 0) {
      VM::PXG::MousePointRecord m{in.x, in.y, in.mods};
      return matrix_->onEvent(VM::PXG::kEventMouseMove, &m);
    }
    VM::PXG::MouseEventRecord m{in.x, in.y, in.mods, in.button, in.action};
    return matrix_->onEvent(VM::PXG::kEventMouseButton, &m);
  }
  // Zones at keys 10..20, 21..30 (its right neighbour) and 40..50: x 73..139, 139..199 and
  // 253..319; the first two at velocities 20..63 (y 87..131), the third at 64..127 (y 23..87).
  void ThreeZones() {
    // The expected entry numbers 0, 1 and 2 hold only on an empty map, which is why the looping
    // tests clear it first.
    a_ = Zone(10, 20, 20, 63);
    b_ = Zone(21, 30, 20, 63);
    c_ = Zone(40, 50, 64, 127);
  }
  std::vector<int32_t> SelectedEntries() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < map_->GetNumEntries(); ++i)
      if (map_->GetEntry(i)->mSelected != 0) out.push_back(i);
    return out;
  }
  InputHeard input_;
  TAudioFileMapEntry* a_ = nullptr;
  TAudioFileMapEntry* b_ = nullptr;
  TAudioFileMapEntry* c_ = nullptr;
};

// The middle of zones a and c, the right edge of a, empty grid, key 60 and key 62 of the strip.
constexpr int32_t kAX = 100, kAY = 110, kCX = 286, kCY = 50, kEdgeX = 139, kEmptyX = 350, kEmptyY = 140;
// Column 376 is (376 - 13) / 6 = 60 and column 388 is key 62. Row 160 is in the upper part of the
// keys, where a black key can be hit between two white ones.
constexpr int32_t kKey60X = 376, kKey62X = 388, kStripY = 160;

// A band from the empty point to zone a covers columns 100 to 350 and rows 110 to 140, so it meets
// a and b but not c, which ends at row 87. A plain edge drag of 18 pixels widens both selected
// zones by three keys; with Control it widens a and moves b's low key from 21 to 24 instead.
TEST_F(MatrixInput, PressesMovesAndReleasesSelectDragAndBand) {
  struct Case {
    const char* what;
    std::vector<int32_t> selected;  // before, the last one current
    std::vector<Input> inputs;
    int32_t dragMode;
    bool band;
    std::vector<int32_t> selectedAfter;
    int32_t current;
    // Notification 0 appears only when the selection changes, so pressing an already selected zone
    // sends none. A right press during a band ends the band, selects the zone under the pointer
    // alone and then sends 4, giving 0, 0, 4 with the 0 of the first press.
    std::vector<int> notifications;
    std::vector<Values> zones;  // a, b, c after
    int cursor;
  };
  const Values a{10, 20, 20, 63, 60}, b{21, 30, 20, 63, 60}, c{40, 50, 64, 127, 60};
  const Case cases[] = {
      {"empty grid deselects and starts a band", {0}, {Press(kEmptyX, kEmptyY)}, 0, true, {}, -1, {0}, {a, b, c}, 0},
      {"the band selects what it meets", {}, {Press(kEmptyX, kEmptyY), Move(kAX, kAY)}, 0, true, {0, 1}, 1, {0, 0},
       {a, b, c}, 0},
      {"shift-click on a selected zone leaves the first remaining current", {0, 2}, {Press(kCX, kCY, kShift)}, 0,
       false, {0}, 0, {0}, {a, b, c}, 0},
      {"shift-click inside an unselected zone adds it and moves nothing", {0}, {Press(kCX, kCY, kShift), Move(kCX + 30, kCY)},
       0, false, {0, 2}, 2, {0}, {a, b, c}, 0},
      {"shift-click inside the selected zone toggles it off", {0}, {Press(kAX, kAY, kShift), Move(kAX + 30, kAY)}, 0,
       false, {}, -1, {0}, {a, b, c}, MatrixMappingControl::kCursorArrow},
      {"a press on an unselected zone selects it and moves it", {}, {Press(kCX, kCY), Move(kCX + 12, kCY)}, 19, false,
       {2}, 2, {0}, {a, b, {42, 52, 64, 127, 62}}, MatrixMappingControl::kCursorMove},
      {"an edge resizes every selected zone", {1, 0}, {Press(kEdgeX, kAY), Move(kEdgeX + 18, kAY)}, 9, false, {0, 1}, 0,
       {}, {{10, 23, 20, 63, 60}, {21, 33, 20, 63, 60}, c}, MatrixMappingControl::kCursorWestEast},
      {"control on a shared edge moves the first and its neighbour's edge", {1, 0},
       {Press(kEdgeX, kAY, kCtrl), Move(kEdgeX + 18, kAY, kCtrl)}, 16, false, {0, 1}, 0, {},
       {{10, 23, 20, 63, 60}, {24, 30, 20, 63, 60}, c}, MatrixMappingControl::kCursorWestEast},
      {"the release ends the drag", {0}, {Press(kAX, kAY), Move(kAX + 6, kAY), Release(kAX + 6, kAY)}, 0, false, {0}, 0,
       {}, {{11, 21, 20, 63, 61}, b, c}, MatrixMappingControl::kCursorMove},
      {"a right press ends the band after selecting", {}, {Press(kEmptyX, kEmptyY), Right(kAX, kAY)}, 0, false, {0}, 0,
       {0, 0, 4}, {a, b, c}, 0},
      {"a right press on a selected zone keeps the selection and drags nothing", {0, 2}, {Right(kAX, kAY), Move(kAX + 30, kAY)},
       0, false, {0, 2}, 2, {4}, {a, b, c}, MatrixMappingControl::kCursorMove},
      {"hovering a corner", {0}, {Move(kEdgeX, 87)}, 0, false, {0}, 0, {}, {a, b, c},
       MatrixMappingControl::kCursorNorthEastSouthWest},
      {"hovering a top edge", {0}, {Move(kAX, 87)}, 0, false, {0}, 0, {}, {a, b, c},
       MatrixMappingControl::kCursorNorthSouth},
      {"hovering nothing", {0}, {Move(kEmptyX, kEmptyY)}, 0, false, {0}, 0, {}, {a, b, c},
       MatrixMappingControl::kCursorArrow},
      {"a double click reports the current entry", {}, {Press(kCX, kCY), Release(kCX, kCY), Double(kCX, kCY)}, 0, false,
       {2}, 2, {0, 5}, {a, b, c}, 0},
      {"a double click on empty grid reports nothing", {}, {Double(kEmptyX, kEmptyY)}, 0, false, {}, -1, {}, {a, b, c}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    map_->Clear();
    ThreeZones();
    for (int32_t i : k.selected) Select(map_->GetEntry(i));
    input_ = InputHeard();
    // The control is shared by the cases, so a band or drag mode left over would decide how the
    // next press is taken.
    matrix_->SetBand(false, {}, {});
    matrix_->SetDragMode(0);
    for (const Input& in : k.inputs) Send(in);
    EXPECT_EQ(matrix_->GetDragMode(), k.dragMode);
    EXPECT_EQ(matrix_->IsBandActive(), k.band);
    // The focus is held exactly as long as a band or a drag runs; pressing a zone with Shift
    // starts neither.
    EXPECT_EQ(matrix_->HoldsInputFocus(), k.band || k.dragMode != 0);
    EXPECT_EQ(SelectedEntries(), k.selectedAfter);
    EXPECT_EQ(matrix_->GetSelectedEntry(), k.current);
    EXPECT_EQ(input_.ids(), k.notifications);
    EXPECT_EQ(Of(a_), k.zones[0]);
    EXPECT_EQ(Of(b_), k.zones[1]);
    EXPECT_EQ(Of(c_), k.zones[2]);
    // A 0 in the table means that the case makes no statement about the cursor.
    if (k.cursor != 0) {
      EXPECT_EQ(matrix_->GetShownCursor(), k.cursor);
    }
    // Ends the band or drag that some cases leave running, so the next one starts without a held
    // focus.
    Send(Release(kEmptyX, kEmptyY));
  }
}

TEST_F(MatrixInput, NotificationsCarryTheInputEventAndThePointer) {
  ThreeZones();
  VM::PXG::MouseEventRecord press{kCX, kCY, 0, 1, 1};
  ASSERT_TRUE(matrix_->onEvent(VM::PXG::kEventMouseButton, &press));
  ASSERT_EQ(input_.heard.size(), 1u);
  EXPECT_EQ(input_.heard[0], (Heard{0, 2, kCX, kCY, 0, 0}));
  EXPECT_EQ(input_.events[0], VM::PXG::kEventMouseButton);
  EXPECT_EQ(input_.datas[0], &press);
  uint32_t del = VM::WKA::KeyCode::kDelete;
  ASSERT_TRUE(matrix_->onEvent(VM::PXG::kEventKeyDown, &del));
  // A key press has no pointer, so the position is 0, 0, while the entry is still the current one.
  EXPECT_EQ(input_.heard.back(), (Heard{3, 2, 0, 0, 0, 0}));
  EXPECT_EQ(input_.events.back(), VM::PXG::kEventKeyDown);
  EXPECT_EQ(input_.datas.back(), &del);
}

// Tab moves from the current entry, wrapping at both ends, and leaves just the new one selected.
// With no current entry it starts at the first, even with Shift, instead of stepping back from -1.
TEST_F(MatrixInput, TabWalksTheEntriesAndWraps) {
  struct Case {
    const char* what;
    int32_t current;
    uint32_t mods;
    int32_t next;
  };
  const Case cases[] = {
      {"forward", 1, 0, 2},
      {"the last to the first", 2, 0, 0},
      {"shift on the first to the last", 0, kShift, 2},
      {"back", 2, kShift, 1},
      {"none current starts at the first", -1, 0, 0},
      {"none current with shift too", -1, kShift, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    map_->Clear();
    ThreeZones();
    // Flags two entries, so the check below also shows that Tab clears a multiple selection.
    a_->mSelected = c_->mSelected = 1;
    map_->mCurrentIndex = k.current;
    input_ = InputHeard();
    EXPECT_TRUE(Send(Key(VM::WKA::KeyCode::kTab, k.mods)));
    EXPECT_EQ(SelectedEntries(), std::vector<int32_t>{k.next});
    EXPECT_EQ(matrix_->GetSelectedEntry(), k.next);
    EXPECT_EQ(input_.ids(), std::vector<int>{0});
    EXPECT_EQ(input_.heard[0].entry, k.next);
  }
}

TEST_F(MatrixInput, KeysWithoutEntriesOrSelectionChangeNothing) {
  EXPECT_TRUE(Send(Key(VM::WKA::KeyCode::kTab))) << "an empty map";
  // Wrapping in a map without entries has nowhere to go: Tab counts as handled but must leave the
  // index at -1.
  EXPECT_EQ(map_->mCurrentIndex, -1);
  ThreeZones();
  EXPECT_FALSE(Send(Key(VM::WKA::KeyCode::kDelete))) << "nothing selected";
  EXPECT_FALSE(Send(Key(VM::WKA::KeyCode::kEnter)));
  Select(b_);
  EXPECT_TRUE(Send(Key(VM::WKA::KeyCode::kDelete)));
  EXPECT_EQ(input_.ids(), std::vector<int>{3});
  EXPECT_EQ(map_->GetNumEntries(), 3) << "the editor deletes, not the control";
}

// Inside the key the velocity is (y - top) * 127 / (bottom - top), cut to a whole number: row 64
// of 128 gives 63.5 and so 63, and the last row gives 126. Outside, above as well as below, the
// answer is 127, and a key of no height gets the same without a division by zero.
TEST_F(MatrixInput, VelocityGrowsDownTheKeyAndStaysInItsField) {
  struct Case {
    int32_t top, bottom, y, velocity;
  };
  const Case cases[] = {
      {0, 128, 0, 0},      // the top row
      {0, 128, 127, 126},  // the bottom row
      {0, 128, 64, 63},
      {0, 128, -1, 127},   // above the key
      {0, 128, 128, 127},  // just below
      {0, 128, 5000, 127}, // far below
      {153, 192, 153, 0},
      {10, 10, 10, 127},   // a key of no height
  };
  for (const Case& k : cases) {
    EXPECT_EQ(MatrixMappingControl::VelocityIn(k.top, k.bottom, k.y), k.velocity)
        << k.top << ".." << k.bottom << " at " << k.y;
  }
}

// Key 60 has 39 rows, so a press at row 190 gives 37 * 127 / 39 = 120 and one at row 172 gives 61.
// The release is measured on the held key wherever the pointer is, and it names that key even when
// the pointer has left the strip.
TEST_F(MatrixInput, AStripKeySoundsUntilReleasedWithTheVelocitiesOfBothPoints) {
  struct Case {
    const char* what;
    int32_t pressY, releaseY, pressVelocity, releaseVelocity;
  };
  // Key 60 spans rows 153 to 191 of the strip.
  const Case cases[] = {
      {"top row, release above", 153, 100, 0, 127},
      {"low on the key, release far below", 190, 900, 120, 127},
      {"release on the key", 172, 172, 61, 61},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    input_ = InputHeard();
    EXPECT_TRUE(Send(Press(kKey60X, k.pressY)));
    EXPECT_EQ(matrix_->GetSoundingKey(), 60);
    EXPECT_TRUE(matrix_->HoldsInputFocus());
    EXPECT_TRUE(Send(Release(kKey60X, k.releaseY)));
    EXPECT_EQ(matrix_->GetSoundingKey(), -1);
    EXPECT_FALSE(matrix_->HoldsInputFocus());
    EXPECT_EQ(input_.heard, (std::vector<Heard>{{6, -1, kKey60X, k.pressY, 60, k.pressVelocity},
                                                {7, -1, kKey60X, k.releaseY, 60, k.releaseVelocity}}));
  }
  EXPECT_FALSE(Send(Press(kKey60X, 151))) << "the gap above the strip";
  EXPECT_TRUE(input_.heard.size() == 2);
}

// Every press on the strip needs its release, or a listener playing notes would hold one forever.
// When the capture is lost or the control leaves the form there is no pointer, so the release
// carries -1, -1 and velocity 0.
TEST_F(MatrixInput, AHeldKeyEndsWhenTheCaptureGoesOrTheControlLeaves) {
  Send(Press(kKey60X, kStripY));
  EXPECT_TRUE(matrix_->onEvent(VM::PXG::kEventCaptureLost, nullptr));
  EXPECT_EQ(matrix_->GetSoundingKey(), -1);
  EXPECT_FALSE(matrix_->HoldsInputFocus());
  ASSERT_EQ(input_.heard.size(), 2u);
  EXPECT_EQ(input_.heard[1], (Heard{7, -1, -1, -1, 60, 0}));
  Send(Press(kEmptyX, kEmptyY));
  EXPECT_TRUE(matrix_->onEvent(VM::PXG::kEventCaptureLost, nullptr));
  EXPECT_FALSE(matrix_->IsBandActive());

  input_ = InputHeard();
  Send(Press(kKey62X, kStripY));
  // Detaching sends the release, so the listener must still be registered and alive at this point.
  form_->removeControl(1);
  EXPECT_EQ(input_.heard.size(), 2u);
  EXPECT_EQ(input_.heard.back(), (Heard{7, -1, -1, -1, 62, 0})) << "no note hangs";
  delete matrix_;  // taken out of the form, which no longer owns it
  matrix_ = nullptr;
}

// A press on the strip starts a root drag only when the key is the root of the current entry. The
// drag then sets the root to the key under the pointer, while the pressed key goes on sounding:
// one key-down and one key-up are reported for the whole drag.
TEST_F(MatrixInput, DraggingFromTheRootKeyRetunesAtEveryKeyCrossed) {
  ThreeZones();
  Select(a_);  // root 60
  Send(Press(kKey60X, kStripY));
  EXPECT_TRUE(matrix_->IsRootDragActive());
  EXPECT_TRUE(Send(Move(kKey62X, kStripY)));
  EXPECT_EQ(a_->mRootKey, 62);
  EXPECT_EQ(matrix_->GetShownCursor(), MatrixMappingControl::kCursorHand);
  EXPECT_TRUE(Send(Move(382, kStripY)));  // key 61, the black key between
  EXPECT_EQ(a_->mRootKey, 61);
  Send(Release(382, kStripY));
  EXPECT_FALSE(matrix_->IsRootDragActive());
  EXPECT_TRUE(Send(Move(kKey62X, kStripY))) << "hovering only";
  EXPECT_EQ(a_->mRootKey, 61);
  EXPECT_EQ(matrix_->GetShownCursor(), MatrixMappingControl::kCursorArrow);
  EXPECT_EQ(input_.ids(), (std::vector<int>{6, 7}));

  // Without a current entry there is no root to compare with, and the move over the strip is not
  // handled.
  map_->mCurrentIndex = -1;
  EXPECT_FALSE(Send(Move(kKey62X, kStripY))) << "no current entry";
  EXPECT_EQ(matrix_->GetShownCursor(), MatrixMappingControl::kCursorArrow);
  Select(b_);  // root 60: a press elsewhere on the strip drags no root
  Send(Press(kKey62X, kStripY));
  EXPECT_FALSE(matrix_->IsRootDragActive());
  Send(Move(kKey60X, kStripY));
  EXPECT_EQ(b_->mRootKey, 60);
}

// The control answers true for file drags over it either way; whether it takes them shows in the
// target it sets. Without an audio file the target stays null, no drop is offered, and a drop adds
// no entry.
TEST_F(MatrixInput, FileDragsCountWhenTheyHoldAudioFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool accepted;
    int entriesMade;
  };
  const Case cases[] = {
      {"a wav file", {"a.wav"}, true, 1},
      {"text among audio", {"notes.txt", "a.wav"}, true, 1},
      {"no audio", {"notes.txt", "more.txt"}, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    map_->Clear();
    VM::WKA::DragDropFileNameData data;
    // Assigns through the base class, so the list of names is replaced and the rest of the drag
    // data stays as constructed.
    static_cast<VM::QB::FileNameColl&>(data) = Files(k.files);
    VM::WKA::DragState over{VM::WKA::kDragTypeFiles, &data, 0, kKey60X - 72, kStripY, nullptr, nullptr};
    EXPECT_TRUE(matrix_->onEvent(VM::WKA::kEventDragOver, &over));
    EXPECT_EQ(over.target, k.accepted ? matrix_ : nullptr);
    EXPECT_EQ(matrix_->GetDropKind() != 0, k.accepted);
    VM::WKA::DropRecord drop{VM::WKA::kDragTypeFiles, &data, 0, kKey60X - 72, kStripY, nullptr, 0};
    EXPECT_TRUE(matrix_->onEvent(VM::WKA::kEventDrop, &drop));
    ASSERT_EQ(map_->GetNumEntries(), k.entriesMade);
    if (k.entriesMade > 0) {
      // Column 304 is key 48. A single audio file gets the full velocity range, and the text file
      // beside it takes no share.
      EXPECT_EQ(Of(map_->GetEntry(0)), (Values{48, 48, 0, 127, 48}));
    }
  }
  VM::WKA::DragNotifyRecord left{VM::WKA::kDragTypeFiles, nullptr, 0};
  matrix_->PrepareDrop(1, kAX, kAY);
  EXPECT_TRUE(matrix_->onEvent(VM::WKA::kEventDragLeave, &left));
  EXPECT_EQ(matrix_->GetDropKind(), 0);
}

// Without a map, file drags are not handled, but presses still run the band, so the input code has
// to cope with a null map there. A disabled control refuses the press, the move, the key and the
// strip press alike, leaving the selection alone and notifying nobody.
TEST_F(MatrixInput, WithoutAMapOrWithInputOffLittleHappens) {
  matrix_->SetMap(nullptr);
  VM::WKA::DragDropFileNameData data;
  static_cast<VM::QB::FileNameColl&>(data) = Files({"a.wav"});
  VM::WKA::DragState over{VM::WKA::kDragTypeFiles, &data, 0, kAX, kAY, nullptr, nullptr};
  EXPECT_FALSE(matrix_->onEvent(VM::WKA::kEventDragOver, &over));
  EXPECT_EQ(over.target, nullptr);
  VM::WKA::DropRecord drop{VM::WKA::kDragTypeFiles, &data, 0, kAX, kAY, nullptr, 0};
  EXPECT_FALSE(matrix_->onEvent(VM::WKA::kEventDrop, &drop));
  EXPECT_TRUE(Send(Key(VM::WKA::KeyCode::kTab)));
  EXPECT_TRUE(Send(Press(kAX, kAY)));
  EXPECT_TRUE(matrix_->IsBandActive()) << "a press only starts a band";
  Send(Release(kAX, kAY));
  EXPECT_FALSE(Send(Press(kAX, 205))) << "outside both the area and the strip";

  matrix_->SetMap(map_.get());
  ThreeZones();
  Select(a_);
  // Drops what the first half reported, so the final check covers the disabled control alone.
  input_ = InputHeard();
  matrix_->setEnabled(false);
  for (const Input& in : {Press(kCX, kCY), Move(kCX + 20, kCY), Key(VM::WKA::KeyCode::kTab), Press(kKey60X, kStripY)})
    EXPECT_FALSE(Send(in));
  EXPECT_EQ(SelectedEntries(), std::vector<int32_t>{0});
  EXPECT_EQ(matrix_->GetSoundingKey(), -1);
  EXPECT_TRUE(input_.heard.empty());
}

}  // namespace
