// The shared view-parameter records: colours in files, the XY and picture records by file
// version, derived colours, pictures and their clients, reference counting, the panel data's
// block around them, and damaged blocks.
#include "panel/ViewParams.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "base/MessageError.h"
#include "io/TInOut.h"
#include "panel/CtrlViewWithParamsData.h"
#include "panel/ViewParamsTestSupport.h"
#include "panel/WaveformViewParams.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

using namespace view_params_test;

// Module stores one of these numbers in the module's mType. Each test pairs a number with a record
// type; 25 also serves the plain base record TCtrlViewParams.
constexpr int32_t kXYType = 25;
constexpr int32_t kPictureType = 32;
constexpr int32_t kSamplerType = 220;
constexpr int32_t kEventTableType = 421;

// A null picture reference of files up to version 331: empty name, no size.
Words OldNoPicture() { return Words().i(0).i(0).i(0); }

// A module with test panel data over the record P.
template <class P>
struct Module {
  // The type is set before the control data are built on the module, so their constructor already
  // finds it. Module has no destructor of its own: m gets the data through mpCtrlData, and the
  // picture test counts on them going with m.
  explicit Module(int32_t type) {
    m.mType = type;
    data = new TestCtrlData<P>(&m);
    m.mpCtrlData = data;
  }
  P& params() { return *data->Params(); }
  CtrlViewData& panel(int32_t p) { return *data->GetViewData(p); }
  // The record of these words read by the given file version; false when refused with 20003.
  bool Read(const Words& words, int32_t version) {
    // openBuffer takes a writable pointer while words is const, hence the copy. It must live as
    // long as the reader.
    std::vector<uint8_t> bytes = words.bytes;
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    try {
      params().Read(in, version);
    } catch (const TMessageError& e) {
      // A wrong id fails the test but still counts as a refusal; an exception of another type
      // leaves Read.
      EXPECT_EQ(e.Id(), 20003u);
      return false;
    }
    // Only a successful read gets here. Leftover bytes mean that reader and test disagree on the
    // layout, even when every checked field happens to match.
    EXPECT_EQ(static_cast<size_t>(in.tell()), bytes.size()) << "record not read to its end";
    return true;
  }
  TSModul m{nullptr, nullptr, 0};
  TestCtrlData<P>* data;
};

// The test's own registration, which keeps a picture alive.
const int kHolder = 0;

// The picture starts with one client, kHolder, so the counts in the tests are one higher than the
// number of records using it. The caller has to remove that registration when done.
IBmp* SharedPicture(const char* name, int32_t w, int32_t h, uint32_t frames, bool stretchX) {
  auto image = std::make_unique<IBmp>();
  image->setSize(w, h, true);
  image->fill(0xFF336699u);
  image->setFrameCount(frames);
  image->setLeftRightBorders(stretchX);
  auto* shared = new TSharedPicture(std::move(image), name);
  shared->AddClient(&kHolder);
  return shared->GetPicture();
}

// A picture that the lookup does not find counts as having no clients.
size_t Clients(const IBmp* picture) {
  const TSharedPicture* shared = FindSharedPicture(picture);
  return shared != nullptr ? shared->ClientCount() : 0;
}

// A colour swaps red and blue between memory and file while alpha stays in place: 0xFF102030 is
// stored as 0xFF302010. The record is then read in three layouts: positions only, positions with
// colours, colours only.
TEST(ViewParams, BaseRecordColoursExchangeRedAndBlueAndOldFormsCarryPositions) {
  Module<TCtrlViewParams> mod(kXYType);
  TCtrlViewParams& p = mod.params();
  EXPECT_EQ(p.GetColor(0), 0xFFFFE0E0u);
  p.SetColor(0, 0xFF102030u);
  p.mModeWord = 5;
  EXPECT_EQ(Written(p), Words().u(0xFF302010u).u(0xFFFFFFFFu).u(0xFF404040u).i(5).bytes);
  // One size for both panels, 120 x 80, then a position for each: (10, 20) for panel 1 and (30,
  // 40) for panel 2.
  const Words points = Words().i(120).i(80).i(10).i(20).i(30).i(40);
  const Words current = Words().u(0xFF302010u).u(0xFF0000FFu).u(0x80112233u).i(7);
  struct Case {
    int32_t version;
    Words words;
    bool points;
    uint32_t c0, c1, c2;
    int32_t mode;
  };
  // The words for 300 hold neither colours nor a mode word, so the defaults must remain. Those for
  // 349 hold no positions, so sizes and rectangles must stay as constructed.
  const Case cases[] = {
      {300, points, true, 0xFFFFE0E0u, 0xFFFFFFFFu, 0xFF404040u, 3},
      {310, Words().w(points).w(current), true, 0xFF102030u, 0xFFFF0000u, 0x80332211u, 7},
      {349, current, false, 0xFF102030u, 0xFFFF0000u, 0x80332211u, 7},
  };
  for (const Case& c : cases) {
    Module<TCtrlViewParams> r(kXYType);
    ASSERT_TRUE(r.Read(c.words, c.version)) << c.version;
    EXPECT_EQ(r.params().GetColor(0), c.c0) << c.version;
    EXPECT_EQ(r.params().GetColor(1), c.c1) << c.version;
    EXPECT_EQ(r.params().GetColor(2), c.c2) << c.version;
    EXPECT_EQ(r.params().mModeWord, c.mode) << c.version;
    EXPECT_EQ(r.panel(1).GetSize(), c.points ? TPoint(120, 80) : TPoint()) << c.version;
    EXPECT_EQ(r.panel(2).GetSize(), c.points ? TPoint(120, 80) : TPoint()) << c.version;
    // An old position fills both corners of the rectangle, (10, 20) becoming (10, 20, 10, 20); the
    // 120 x 80 shows in GetSize only.
    EXPECT_EQ(r.panel(1).GetRect(), c.points ? TRect(10, 20, 10, 20) : TRect()) << c.version;
    EXPECT_EQ(r.panel(2).GetRect(), c.points ? TRect(30, 40, 30, 40) : TRect()) << c.version;
  }
  // The record takes four words in this version. With three the mode word is missing.
  EXPECT_FALSE(Module<TCtrlViewParams>(kXYType).Read(Words().i(1).i(2).i(3), 349));
}

TEST(ViewParams, XYRecordStoredFormAndEveryOlderForm) {
  Module<TXYViewParams> mod(kXYType);
  TXYViewParams& p = mod.params();
  p.mStyle = 4;
  p.mSetting2 = 12;
  p.mSetting6 = -6;
  p.mXFrom = -1.0f;
  p.mYTo = 127.0f;
  p.mXLabel = "Cut";
  p.mTransparency = 20;
  p.mOptionWord1 = 0;
  p.SetOptionWord3(9);
  p.mSetting7 = 77;
  // mTransparency was assigned directly, so the background's alpha has to be brought in line
  // before writing: 255 * (100 - 20) / 100 = 204, the 0xCC in the stored words below.
  p.UpdateDerivedColors();
  const Words stored = Words()
                           .u(0xFFE0E0FFu).u(0xFFFFFFFFu).u(0xCC404040u).i(3)
                           .i(4).i(12).i(10).i(10).i(0).i(-6)
                           .f(-1.0f).f(1.0f).f(0.0f).f(127.0f).i(0)
                           .s("Cut").s("Y").i(0)
                           .i(20).i(0).i(9).i(0).i(77);
  // The expected words are spelled out by hand, so a mistake made alike in writing and reading
  // still shows. The same words are read back as the 349 case.
  EXPECT_EQ(Written(p), stored.bytes);

  // Pieces of the older forms.
  const Words points = Words().i(50).i(50).i(1).i(2).i(3).i(4);
  const Words base = Words().u(0xFF302010u).u(0xFF0000FFu).u(0xFF112233u).i(3);
  // The second setting is 12 in every layout, the current one included, so a single check of
  // mSetting2 in the loop serves all cases.
  auto settings = [](int32_t style) { return Words().i(style).i(12).i(10).i(10); };
  // This colour group starts with an extra word and has no mode word. The third colour's alpha
  // 0x80 counts only in the 306 case; the 260 and 300 cases expect 0xFF in its place.
  const Words oldColours = Words().i(0).u(0xFF302010u).u(0xFF0000FFu).u(0x80112233u);
  const Words rest = Words().i(5).i(6).f(-1.0f).f(1.0f).f(0.0f).f(127.0f).i(0);
  const Words labels = Words().s("A").s("B").w(OldNoPicture());
  struct Case {
    const char* name;
    int32_t version;
    Words words;
    int32_t style, transparency, setting7;
    uint32_t c1, c2;
    const char* xLabel;
  };
  // In the 306 case alpha 0x80 is 128 of 255, or 50.2 % opaque, which gives transparency 49 after
  // dropping the fraction. Turned back, 255 * 51 / 100 = 130, so the colour ends with alpha 0x82
  // and not 0x80.
  const Case cases[] = {
      {"260: style 7 becomes 8, no labels", 260, Words().w(points).w(settings(7)).w(oldColours).w(rest), 8, 0, 0,
       0xFFFF0000u, 0xFF332211u, "X"},
      {"300: style 6 stays", 300, Words().w(points).w(settings(6)).w(oldColours).w(rest).w(labels), 6, 0, 0,
       0xFFFF0000u, 0xFF332211u, "A"},
      {"300: style 3 greys colour 1", 300, Words().w(points).w(settings(3)).w(oldColours).w(rest).w(labels), 3, 0, 0,
       0xFFC0C0C0u, 0xFF332211u, "A"},
      {"306: transparency from the alpha", 306, Words().w(points).w(settings(2)).w(oldColours).w(rest).w(labels), 2,
       49, 0, 0xFFFF0000u, 0x82332211u, "A"},
      {"310: points and colours", 310,
       Words().w(points).w(base).w(settings(9)).w(rest).w(labels).i(50).i(1).i(0).w(OldNoPicture()).i(8), 9, 50, 8,
       0xFFFF0000u, 0x7F332211u, "A"},
      {"349", 349, stored, 4, 20, 77, 0xFFFFFFFFu, 0xCC404040u, "Cut"},
  };
  for (const Case& c : cases) {
    Module<TXYViewParams> r(kXYType);
    ASSERT_TRUE(r.Read(c.words, c.version)) << c.name;
    const TXYViewParams& x = r.params();
    EXPECT_EQ(x.mStyle, c.style) << c.name;
    EXPECT_EQ(x.mSetting2, 12) << c.name;
    EXPECT_EQ(x.mTransparency, c.transparency) << c.name;
    EXPECT_EQ(x.mSetting7, c.setting7) << c.name;
    EXPECT_EQ(x.GetColor(1), c.c1) << c.name;
    EXPECT_EQ(x.GetColor(2), c.c2) << c.name;
    EXPECT_EQ(x.mXFrom, -1.0f) << c.name;
    EXPECT_EQ(x.mYTo, 127.0f) << c.name;
    // The 260 words end before the labels, so the default "X" must survive there.
    EXPECT_EQ(x.mXLabel.ToStd(), c.xLabel) << c.name;
  }
  // A record cut anywhere is refused.
  for (size_t cut : {size_t{4}, size_t{30}, stored.bytes.size() - 2}) {
    // The cuts fall after the first word, in the middle of the eighth and two bytes before the
    // end, so ends between words and inside a word are both tried.
    Words part;
    part.bytes.assign(stored.bytes.begin(), stored.bytes.begin() + static_cast<long>(cut));
    EXPECT_FALSE(Module<TXYViewParams>(kXYType).Read(part, 349)) << cut;
  }
}

TEST(ViewParams, XYDerivedColoursAndColourChanges) {
  Module<TXYViewParams> mod(kXYType);
  TXYViewParams& p = mod.params();
  // Alpha 0 is replaced by 0xFF. The light colour is the mean of each channel and 255, (0x80 +
  // 0xFF) / 2 = 0xBF for red; the dark one is half the channel, 0x40.
  p.SetColor(0, 0x00804020u);
  EXPECT_EQ(p.mPointColour, 0xFF804020u);
  EXPECT_EQ(p.mLightColour, 0xFFBF9F8Fu);
  EXPECT_EQ(p.mDarkColour, 0xFF402010u);
  // Alpha is 255 * (100 - transparency) / 100 without its fraction, so 50 gives 127. Values
  // outside 0 to 100 act like the nearer end, and the alpha passed in with the colour, 0x12, is
  // dropped.
  for (auto [transparency, alpha] : {std::pair{50, 127u}, {0, 255u}, {100, 0u}, {0x7FFFFFFF, 0u}, {-400, 255u}}) {
    p.mTransparency = transparency;
    p.SetBackgroundColor(0x12345678u);
    EXPECT_EQ(p.GetColor(2), (alpha << 24) | 0x345678u) << transparency;
  }
  p.mStyle = 3;
  EXPECT_EQ(p.GetDrawColor(), 0xFFC0C0C0u);
  // The colour changes above may have recorded masks too; from here on only the calls below count.
  mod.data->masks.clear();
  // Neither call may refresh the views: index 3 lies past the record's three colours, and the
  // second call sets the value already held.
  p.SetColor(3, 0xFF000000u);
  p.SetColor(0, p.GetColor(0));
  EXPECT_TRUE(mod.data->masks.empty());
  EXPECT_EQ(p.GetColorRef(3), nullptr);
  p.SetColor(1, 0xFF010203u);
  p.SetTitle("t");
  p.SetTitle("t");
  p.SetLabel3("l");
  // Four calls leave three masks: 16 for colour 1, 2 for the title, nothing for the same title
  // again, 2 for the label.
  EXPECT_EQ(mod.data->masks, (std::vector<uint32_t>{16, 2, 2}));
  EXPECT_EQ(p.GetSchemeColorRef(0), nullptr);  // no instrument
  // The XY copy takes style, settings and ranges; labels and transparency stay.
  Module<TXYViewParams> other(kXYType);
  // Label and transparency get values unlike the other record's "X" and 0, so copying them by
  // mistake would show.
  p.mXLabel = "mine";
  p.mTransparency = 40;
  p.mSetting7 = 4;
  p.mYTo = 9.0f;
  other.params().CopyXYFrom(p);
  EXPECT_EQ(other.params().mStyle, 3);
  EXPECT_EQ(other.params().mSetting7, 4);
  EXPECT_EQ(other.params().mYTo, 9.0f);
  EXPECT_EQ(other.params().GetColor(1), 0xFF010203u);
  EXPECT_EQ(other.params().mXLabel.ToStd(), "X");
  EXPECT_EQ(other.params().mTransparency, 0);
}

TEST(ViewParams, PicturesKeepTheirClientsAndSizeThePanels) {
  // Four frames in 120 rows make one frame 40 x 30, the size the panels have to take.
  IBmp* picture = SharedPicture("frames.tga", 40, 120, 4, false);
  IBmp* other = SharedPicture("other.tga", 8, 8, 1, false);
  {
    Module<TBitmapCtrlViewParams> mod(kPictureType);
    TBitmapCtrlViewParams& p = mod.params();
    EXPECT_EQ(p.mModeWord, 0);
    mod.panel(2).SetSize(40, 30);
    ASSERT_TRUE(p.SetPicture(picture));
    EXPECT_EQ(Clients(picture), 2u);  // the creator's registration and the module
    EXPECT_EQ(mod.panel(1).GetSize(), TPoint(40, 30));
    EXPECT_EQ(mod.panel(2).GetSize(), TPoint(40, 30));
    // The same picture again reports no change and must not register the module twice.
    EXPECT_FALSE(p.SetPicture(picture));
    EXPECT_EQ(Clients(picture), 2u);
    // A picture stretching horizontally leaves the widths.
    IBmp* wide = SharedPicture("wide.tga", 10, 20, 2, true);
    // One frame of the wide picture is 10 x 10. Panel 1 takes the height but keeps its width, so
    // 90 x 5 becomes 90 x 10.
    mod.panel(1).SetSize(90, 5);
    ASSERT_TRUE(p.SetPicture(wide));
    EXPECT_EQ(Clients(picture), 1u);
    EXPECT_EQ(mod.panel(1).GetSize(), TPoint(90, 10));
    // A copy makes the other module a client of the same picture.
    Module<TBitmapCtrlViewParams> copy(kPictureType);
    // The target starts with a picture of its own, so that the copy has a registration to give up:
    // the count of this picture must fall back to 1.
    copy.params().SetPicture(other);
    p.mFrameSetting = 3;
    p.mFlag = true;
    copy.params().CopyBitmapFrom(p);
    EXPECT_EQ(copy.params().GetPictureA(), wide);
    // The three clients are kHolder, mod and copy.
    EXPECT_EQ(Clients(wide), 3u);
    EXPECT_EQ(Clients(other), 1u);
    EXPECT_EQ(copy.params().mFrameSetting, 3);
    // The frame setting travels with the copy, the flag does not.
    EXPECT_FALSE(copy.params().mFlag);
    // From here only the two modules keep this picture alive, so the lookup by name after the
    // scope must find nothing.
    FindSharedPicture(wide)->RemoveClient(&kHolder);
  }
  // The records let their pictures go with their modules.
  EXPECT_EQ(Clients(picture), 1u);
  EXPECT_EQ(FindSharedPictureByName("wide.tga"), nullptr);
  FindSharedPicture(picture)->RemoveClient(&kHolder);
  FindSharedPicture(other)->RemoveClient(&kHolder);
}

TEST(ViewParams, PictureRecordVersions) {
  Module<TBitmapCtrlViewParams> mod(kPictureType);
  mod.params().mFrameSetting = 4;
  mod.params().mFlag = true;
  // A missing picture takes a single 0 word in this layout, where OldNoPicture needs three.
  const Words stored = Words().u(0xFFE0E0FFu).u(0xFFFFFFFFu).u(0xFF404040u).i(0).i(4).i(1).i(0).i(0);
  EXPECT_EQ(Written(mod.params()), stored.bytes);
  const Words points = Words().i(16).i(16).i(0).i(0).i(0).i(0);
  const Words colours = Words().u(0xFFE0E0FFu).u(0xFFFFFFFFu).u(0xFF404040u);
  struct Case {
    const char* name;
    int32_t version;
    Words words;
    int32_t frame;
    bool flag;
    uint32_t panelFlags;
  };
  // In the 340 case mode word 1 turns into flag 0x8 on both panels and 0 in the record, and the
  // flag word 7 reads as true. Mode word 2 in the 310 case also ends as 0 but sets no panel flag.
  const Case cases[] = {
      {"300: three skipped words, picture A only", 300, Words().w(points).i(9).i(9).i(9).w(OldNoPicture()), 0, false,
       0},
      {"310: both old pictures", 310,
       Words().w(points).w(colours).i(2).i(9).i(9).i(9).w(OldNoPicture()).w(OldNoPicture()), 0, false, 0},
      {"340: mode word becomes the framed look", 340, Words().w(colours).i(1).i(2).i(7).i(0).i(0), 2, true, 0x8},
      {"349", 349, stored, 4, true, 0},
  };
  for (const Case& c : cases) {
    Module<TBitmapCtrlViewParams> r(kPictureType);
    ASSERT_TRUE(r.Read(c.words, c.version)) << c.name;
    EXPECT_EQ(r.params().mModeWord, 0) << c.name;
    EXPECT_EQ(r.params().mFrameSetting, c.frame) << c.name;
    EXPECT_EQ(r.params().mFlag, c.flag) << c.name;
    EXPECT_EQ(r.panel(1).GetFlags(), c.panelFlags) << c.name;
    EXPECT_EQ(r.panel(2).GetFlags(), c.panelFlags) << c.name;
  }
}

TEST(ViewParams, BothPanelsShareOneRecordReleasedAtTheLastHolder) {
  // Built by hand instead of through Module, because here the control data are deleted before the
  // module.
  auto* m = new TSModul(nullptr, nullptr, 0);
  m->mType = kSamplerType;
  auto* data = new TestCtrlData<TWaveformViewParams>(m);
  m->mpCtrlData = data;
  TWaveformViewParams* p = data->Params();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<TestParamsData<TWaveformViewParams>*>(data->GetViewData(2))->GetParams(), p);
  // One reference for each panel.
  EXPECT_EQ(p->GetRefCount(), 2);
  data->GetViewData(1)->SetOwner(m, 1);  // a second SetOwner takes no second reference
  EXPECT_EQ(p->GetRefCount(), 2);
  // The module lists the same record in two slots, the base one and the waveform one.
  EXPECT_EQ(m->mpViewParams[kViewParamsBase], p);
  EXPECT_EQ(FindViewParams<TWaveformViewParams>(m), p);
  // A balanced pair must leave the slots filled; they are cleared once the panels' own references
  // are gone.
  p->AddRef();
  p->Release();
  EXPECT_EQ(m->mpViewParams[kViewParamsWaveform], p);
  delete data;
  // The data are already deleted; without this the module would be left with a dangling pointer.
  m->mpCtrlData = nullptr;
  for (void* slot : m->mpViewParams) EXPECT_EQ(slot, nullptr);
  delete m;
}

// The panel data's block: version and count from 313 on, the record after panel A's view data.
TEST(ViewParams, PanelDataBlockCarriesTheRecordOnceAfterPanelA) {
  Module<TXYViewParams> mod(kXYType);
  mod.params().mStyle = 5;
  mod.panel(2).SetRect(TRect(1, 2, 3, 4), false);
  const std::vector<uint8_t> record = Written(mod.params());
  std::vector<uint8_t> block = Written(*mod.data);
  // Each panel's view data take eight words, with the rectangle's sides in words three to six, as
  // the 1, 2, 3, 4 of viewB show.
  const Words viewA = Words().i(2).i(0).i(0).i(0).i(0).i(0).i(0).i(0);
  const Words viewB = Words().i(2).i(0).i(1).i(2).i(3).i(4).i(0).i(0);
  // The header is version 1 and count 2. Although both panels hold the record, it is written once,
  // between their view data.
  Words expected = Words().i(1).i(2).w(viewA);
  expected.bytes.insert(expected.bytes.end(), record.begin(), record.end());
  expected.w(viewB);
  EXPECT_EQ(block, expected.bytes);

  // The bytes come by value because openBuffer needs writable memory. The result tells whether the
  // block was read to its last byte; errors pass through to the caller.
  auto read = [](TestCtrlData<TXYViewParams>& into, std::vector<uint8_t> bytes, int32_t version) {
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    into.Read(in, version);
    return static_cast<size_t>(in.tell()) == bytes.size();
  };
  {  // Back: both panels hold the read record, twice referenced.
    Module<TXYViewParams> back(kXYType);
    EXPECT_TRUE(read(*back.data, block, 349));
    EXPECT_EQ(back.params().mStyle, 5);
    EXPECT_EQ(back.params().GetRefCount(), 2);
    EXPECT_EQ(back.panel(2).GetRect(), TRect(1, 2, 3, 4));
    EXPECT_EQ(back.data->GetStoredVersion(), 1);
  }
  {  // 312: the record alone, in the form of that version.
    Module<TXYViewParams> old(kXYType);
    // These words have no version and count in front, which leaves the stored version at 0. They
    // start with the size and the two positions, panel 2's being (7, 8).
    Words words = Words().i(10).i(10).i(5).i(6).i(7).i(8).u(0xFF000000u).u(0xFF000000u).u(0xFF000000u).i(3);
    words.i(6).i(1).i(1).i(1).i(0).i(0).f(0.0f).f(1.0f).f(0.0f).f(1.0f).i(0).s("X").s("Y").w(OldNoPicture());
    words.i(0).i(1).i(0).w(OldNoPicture()).i(0);
    EXPECT_TRUE(read(*old.data, words.bytes, 312));
    EXPECT_EQ(old.params().mStyle, 6);
    EXPECT_EQ(old.data->GetStoredVersion(), 0);
    EXPECT_EQ(old.panel(2).GetRect(), TRect(7, 8, 7, 8));
  }
  {  // 313 with count 1: panel A and the record only.
    Module<TXYViewParams> one(kXYType);
    // No word of the block holds this rectangle, so finding it afterwards shows that panel 2 was
    // left alone.
    one.panel(2).SetRect(TRect(9, 9, 9, 9), false);
    // Version 313 reads the pictures in their old form.
    Words w313 = Words().i(1).i(1).w(viewA);
    w313.u(0xFFE0E0FFu).u(0xFFFFFFFFu).u(0xFF404040u).i(3);
    w313.i(5).i(3).i(10).i(10).i(0).i(0).f(0.0f).f(1.0f).f(0.0f).f(1.0f).i(0).s("X").s("Y").w(OldNoPicture());
    w313.i(0).i(1).i(0).w(OldNoPicture()).i(0);
    EXPECT_TRUE(read(*one.data, w313.bytes, 313));
    EXPECT_EQ(one.params().mStyle, 5);
    EXPECT_EQ(one.panel(2).GetRect(), TRect(9, 9, 9, 9));
  }
  {  // Count 3 cannot be held.
    Module<TXYViewParams> three(kXYType);
    std::vector<uint8_t> bad = block;
    // Byte 4 is the low byte of the second word, the count, which turns from 2 into 3.
    bad[4] = 3;
    EXPECT_THROW(read(*three.data, bad, 349), TMessageError);
  }
}

TEST(ViewParams, CopyingBetweenPanelsKeepsTheSharedRecord) {
  Module<TArrayViewParams> mod(kEventTableType);
  mod.params().mTableSetting = 4;
  mod.panel(1).SetRect(TRect(0, 0, 50, 60), false);
  // Source and target share one record, so the copy meets the same object on both sides. Its
  // setting and its two references must come through unchanged in either direction.
  mod.panel(2).CopyFrom(mod.panel(1), true);
  EXPECT_EQ(mod.panel(2).GetRect(), TRect(0, 0, 50, 60));
  mod.panel(2).SetRect(TRect(5, 5, 25, 25), false);
  mod.panel(1).CopyFrom(mod.panel(2), true);
  EXPECT_EQ(mod.panel(1).GetRect(), TRect(5, 5, 25, 25));
  EXPECT_EQ(mod.params().mTableSetting, 4);
  EXPECT_EQ(mod.params().GetRefCount(), 2);
}

// Cut and randomly changed blocks of every kind are refused with 20003 or read, never more.
template <class P>
void FuzzBlock(int32_t type, uint32_t seed) {
  Module<P> mod(type);
  const std::vector<uint8_t> block = Written(*mod.data);
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(seed);
  // While n is below the block's size the block is cut to n bytes, the empty block included. The
  // remaining 301 rounds overwrite up to four random bytes instead.
  for (size_t n = 0; n <= block.size() + 300; ++n) {
    std::vector<uint8_t> bytes = block;
    if (n < block.size()) {
      bytes.resize(n);  // cut
    } else {
      for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    }
    Module<P> into(type);
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    try {
      into.data->Read(in, 349);
      // This can fail only for a cut block; a block with changed bytes may be accepted.
      EXPECT_GE(n, block.size()) << "a cut block was accepted: " << n;
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), 20003u);
    }
  }
}

TEST(ViewParams, DamagedBlocksAreRefusedOrBounded) {
  FuzzBlock<TXYViewParams>(kXYType, 1);
  FuzzBlock<TBitmapCtrlViewParams>(kPictureType, 2);
  FuzzBlock<TWaveformViewParams>(kSamplerType, 3);
  FuzzBlock<TArrayViewParams>(kEventTableType, 4);
}

TEST(ViewParams, BevelBoxEdgesAndClipping) {
  VM::WKA::Picture pic;
  pic.setSize(6, 4, true);
  // Four distinct colours for face, light edge, dark edge and surroundings, so that each pixel
  // tells which part of the box drew it.
  const uint32_t F = 0xFF000001u, L = 0xFF000002u, D = 0xFF000003u, O = 0xFF000000u;
  auto rows = [&pic]() {
    std::vector<std::vector<uint32_t>> out(4, std::vector<uint32_t>(6));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) out[y][x] = pic.pixel(x, y);
    return out;
  };
  pic.fill(O);
  // The light edges cover the left and top, the dark ones the right and bottom; the top-right and
  // bottom-left corners belong to the dark edges.
  DrawBevelBox(pic, 1, 1, 3, 3, F, L, D);
  EXPECT_EQ(rows(), (std::vector<std::vector<uint32_t>>{
                        {O, O, O, O, O, O}, {O, L, L, D, O, O}, {O, L, F, D, O, O}, {O, D, D, D, O, O}}));
  pic.fill(O);
  DrawBevelBox(pic, 0, 0, 1, 3, F, L, D);  // no right column
  DrawBevelBox(pic, 2, 0, 3, 1, F, L, D);  // no bottom row; the right column ends the top row
  // Only the top-left 2 x 2 pixels of this 9 x 9 box fall inside. Its dark edges are cut off, not
  // pulled in to the picture's border.
  DrawBevelBox(pic, 4, 2, 9, 9, F, L, D);  // cut at the picture's edges
  DrawBevelBox(pic, 0, 3, 0, 5, F, L, D);  // empty
  EXPECT_EQ(rows(), (std::vector<std::vector<uint32_t>>{
                        {L, O, L, L, D, O}, {L, O, O, O, O, O}, {D, O, O, O, L, L}, {O, O, O, O, L, F}}));
}

}  // namespace
