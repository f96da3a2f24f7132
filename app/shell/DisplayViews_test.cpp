// Lamps, meters and graphs on a panel of the running program: the colours and lit segments they
// show for their modules' running values, the repaints they ask for, the columns of the graphs
// and the records of their view data.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/Startup.h"
#include "base/MessageError.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/SharedTables.h"
#include "engine/TAudioEngine.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "structure/TInstr.h"
#include "panel/DrawContext.h"
#include "panel/GraphView.h"
#include "panel/LampView.h"
#include "panel/MeterView.h"
#include "panel/ModuleReadouts.h"
#include "panel/PanelTestSupport.h"
#include "panel/ParamsViewData.h"
#include "panel/ViewParamsTestSupport.h"
#include "panel/XYView.h"
#include "structure/ui-records/IBmp.h"
#include "structure/ui-records/SharedPicture.h"
#include "kernels/bodies/DisplayCells.h"
#include "engine/TModulMem.h"
#include "control/TCtrlParam.h"
#include "wka/KeyCodes.h"
#include "structure/ModuleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"

namespace {

// Checks display views by driving them as a running program would, but with the test standing in
// for the audio thread. A typical fixture test adds modules to the root of a fresh ensemble, wires
// Constant modules to their inputs and builds the engine, then writes values straight into the
// Constants' output cells. A tick makes the view read those cells, and the test then compares
// colours, lit counts, dirty flags or pixels of a drawn picture. The order matters: wiring comes
// before the build, the build before feeding, and a view shows a new value only after its next
// tick. Record tests write view data to memory, alter single words and read it back, and one test
// near the end runs the real engine on a second thread.
constexpr int32_t kConstant = 100;

// Copies the record out of the memory file because the file, and the buffer it owns, ends with
// this function.
std::vector<uint8_t> Written(CtrlViewData& data) {
  MemoryFile out;
  out.openOwned(2, 256, 256);
  data.Write(out);
  return std::vector<uint8_t>(out.data(), out.data() + out.usedSize());
}

// Takes the bytes by value so the reader works on a private buffer that lives as long as the read,
// and one record can be reused for several reads. An exception from a damaged record passes
// through to the caller.
void ReadInto(CtrlViewData& data, std::vector<uint8_t> bytes) {
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  data.Read(in, 400);
}

// Patches one 32-bit word in place, counted in words from the start of the record: index 10 covers
// bytes 40 to 43 and so needs at least 44 bytes. A failed ASSERT leaves only this helper; the
// calling test goes on with the record unpatched.
void PutWord(std::vector<uint8_t>& bytes, size_t index, int32_t value) {
  ASSERT_LE(index * 4 + 4, bytes.size());
  const uint32_t word = static_cast<uint32_t>(value);
  std::memcpy(bytes.data() + index * 4, &word, 4);
}

// Fixture with a new ensemble for each test. Module and view pointers handed out by its helpers
// are plain pointers: modules go when the ensemble is replaced, and a module's earlier view goes
// when Show is called for it again.
class DisplayViews : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    ASSERT_TRUE(VM::QB::InitRegions());
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  // Hands the whole root module to the engine. Tests call it after adding and wiring modules and
  // before they feed or read output cells, since the cells are reached through a module's mpMem.
  void Build() { GetAudioEngine(ensemble.get())->UpdateAfterChange(ensemble->GetRootModule()); }
  // Creates the module inside the root module and inserts it there. The checks are EXPECTs because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  TSModul* Add(int32_t type) {
    TSModul* m = TSModul::CreateByType(ensemble->GetRootModule(), type, 1);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(ensemble->GetRootModule()->InsertChildModule(m));
    return m;
  }
  // The module with `inputs` Constant modules wired to its first inputs, built.
  TSModul* AddFed(int32_t type, int inputs) {
    TSModul* m = Add(type);
    // Feed counts only within the latest AddFed call, so a test that feeds two modules has to copy
    // the list before the second call.
    sources.clear();
    for (int i = 0; i < inputs; ++i) {
      sources.push_back(Add(kConstant));
      EXPECT_TRUE(enginetest::Connect(sources.back(), 0, m, i));
    }
    // Built once here, after the last wire, so the engine sees the complete connections.
    Build();
    return m;
  }
  // What the audio thread would have written into source i's output cell.
  void Feed(int i, float v) { GetModuleMemoryService().SetCellValue(sources[i]->mpMem, 0, 0, v); }
  template <class V>
  V* Show(TSModul* m, uint32_t setFlags = 0, uint32_t clearFlags = 0) {
    // Rebuilds the module's view on the test panel from view data number 1 and returns it as the
    // expected class. The result is null if the module makes a view of another class, so callers
    // check it before use.
    CtrlViewData* d = ViewDataOf(m, 1);
    // Old views go first so that the new one is created under the rectangle and flags set below.
    d->DestroyViews();
    d->SetRect(TRect(0, 0, 96, 160), false);
    // The clear mask is applied last, so a bit given in both masks ends up cleared.
    d->SetFlags((d->GetFlags() | setFlags) & ~clearFlags);
    d->SetVisible(true);
    d->CreateViews(&panel, 1);
    auto* v = dynamic_cast<V*>(d->GetFirstView());
    EXPECT_NE(v, nullptr);
    // Taking the flags also resets them. Whatever creation marked dirty is dropped, and a test
    // sees only the repaints its own ticks ask for.
    if (v != nullptr) v->takeDirtyFlags();
    return v;
  }
  // Declared before the panel and therefore destroyed after it, as members are destroyed in
  // reverse order. The file tests assign a second ensemble here to read a structure back.
  std::unique_ptr<TEnsemble> ensemble;
  // The Constants of the latest AddFed call, in input order. They belong to the current ensemble
  // and dangle once it is replaced.
  std::vector<TSModul*> sources;
  panel_test::TestPanel panel;
};

// Pure colour and range rules, without modules or views. An on/off lamp is on for values above
// From up to and including To; a graduated lamp mixes by (v - From) / (To - From), limited to
// 0..1, so 3 in the range 2..4 gives 0.5.
TEST(LampRules, MixAndShownValueByMode) {
  struct Case {
    bool graduated;
    float v, from, to;
    float mix, shown;
  };
  const Case cases[] = {
      {false, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},  // From itself is off
      {false, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f},
      {false, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},  // To itself is on
      {false, 1.01f, 0.0f, 1.0f, 0.0f, 0.0f},
      {true, 3.0f, 2.0f, 4.0f, 0.5f, 3.0f},
      {true, -1.0f, 2.0f, 4.0f, 0.0f, 2.0f},  // below From: off, the box shows From
      {true, 9.0f, 2.0f, 4.0f, 1.0f, 4.0f},
  };
  for (const Case& c : cases) {
    // A start value no case expects, so a call that left it unwritten would fail the check below.
    float shown = -99.0f;
    EXPECT_EQ(LampMix(c.v, c.from, c.to, c.graduated, &shown), c.mix) << c.graduated << " " << c.v;
    EXPECT_EQ(shown, c.shown) << c.graduated << " " << c.v;
  }
  // Halfway: the channel average, truncated.
  EXPECT_EQ(MixLampColour(0xFFFF4645u, 0xFF451E1Du, 0.5f), 0xFFA23231u);
  // A mix of 0 returns the second colour unchanged, which fixes the argument order: on colour
  // first, off colour second.
  EXPECT_EQ(MixLampColour(0xFFFF4645u, 0xFF451E1Du, 0.0f), 0xFF451E1Du);
  // 0.5 * 255 is 127.5 and is cut to 127, not rounded up. Values outside the range are held at 0
  // and 255.
  EXPECT_EQ(LampChannelFromValue(0.5f, 0.0f, 1.0f), 127);
  EXPECT_EQ(LampChannelFromValue(-1.0f, 0.0f, 1.0f), 0);
  EXPECT_EQ(LampChannelFromValue(2.0f, 0.0f, 1.0f), 255);
}

// Levels are turned into amplitudes by linear interpolation in the shared table, at position level
// * 19.931568 + 1200. A level lamp's view then holds its From and To as amplitudes, not as levels.
TEST_F(DisplayViews, LevelThresholdsComeFromTheSharedLevelTable) {
  const float* values = SharedPitchTable.values;
  const float* slopes = SharedPitchTable.slopes;
  // For -60 the position is -1195.894 + 1200 = 4.106: entry 4 plus 0.106 of its slope.
  const double expected = values[4] + (-60.0 * 19.931568 + 1200.0 - 4.0) * slopes[4];
  EXPECT_NEAR(LampLevelToAmplitude(-60.0f), expected, 1e-7);
  EXPECT_NEAR(-60.0 * 19.931568 + 1200.0 - 4.0, 0.106, 0.001);
  // Level 0 falls exactly on entry 1200, so no slope is added and the values can be compared for
  // equality. Level -200 lands far below position 0 and gives plain silence, not a read before the
  // table.
  EXPECT_EQ(LampLevelToAmplitude(0.0f), values[1200]);
  EXPECT_EQ(LampLevelToAmplitude(-200.0f), 0.0f);

  TSModul* lvl = AddFed(kTypeLevelLampModule, 1);
  // The range is set before Show, so the view is created with it.
  lvl->SetCtrlFrom(-60.0f);
  lvl->SetCtrlTo(0.0f);
  auto* v = Show<LampBiView>(lvl);
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->GetFrom(), LampLevelToAmplitude(-60.0f));
  EXPECT_FLOAT_EQ(v->GetTo(), 1.0f);
}

// The view compares its new state with the one it last showed on each tick. A changed input cell
// alone marks nothing dirty, and a tick that leaves the lamp's state as it was marks nothing
// either.
TEST_F(DisplayViews, OnOffLampFollowsItsInputAndRepaintsOnlyOnChange) {
  TSModul* lamp = AddFed(kTypeLampModule, 1);
  auto* v = Show<LampBiView>(lamp);
  ASSERT_NE(v, nullptr);
  // The input is still 0 here, which equals From and therefore counts as off.
  EXPECT_EQ(v->GetLampColour(), 0xFF451E1Du);  // off
  Feed(0, 0.5f);
  v->onEvent(VM::PXG::kEventTimerTick, nullptr);
  EXPECT_EQ(v->GetLampColour(), 0xFFFF4645u);
  EXPECT_EQ(v->GetShownValue(), 1.0f);
  EXPECT_EQ(v->takeDirtyFlags(), kRefreshValue);
  Feed(0, 0.7f);  // still on: nothing to repaint
  v->onEvent(VM::PXG::kEventTimerTick, nullptr);
  EXPECT_EQ(v->takeDirtyFlags(), 0u);
  // Above To the on/off lamp goes dark again; it does not stay on at the top of its range.
  Feed(0, 2.0f);
  v->onEvent(VM::PXG::kEventTimerTick, nullptr);
  EXPECT_EQ(v->GetLampColour(), 0xFF451E1Du);

  // The bevelled lamp is drawn in its colour inside a 9 x 9 control.
  VM::WKA::Picture picture;
  ASSERT_TRUE(picture.setSize(96, 160, false));
  picture.fill(0xFF000000u);
  Feed(0, 1.0f);
  v->onEvent(VM::PXG::kEventTimerTick, nullptr);
  {
    // The context lives in its own block and is gone before the pixels are read.
    PXGDrawContext dc(picture);
    v->Draw(dc, TRect(0, 0, 96, 160));
  }
  const TRect c = v->GetControlRect();
  EXPECT_EQ(c.Width(), 9);
  // Offset 4 is the middle of the 9 pixel control and shows the plain lamp colour; one pixel in
  // from the left edge the bevel shows the same colour at three quarters of its brightness.
  EXPECT_EQ(picture.pixel(c.mLeft + 4, c.mTop + 4), 0xFFFF4645u);
  EXPECT_EQ(picture.pixel(c.mLeft + 1, c.mTop + 3), ScaleColour(0xFFFF4645u, 0.75f));
}

// The lamp's mode is the mode word its control parameter keeps in the file: a graduated lamp
// read back mixes its colours by the value, an on/off lamp beside it does not.
TEST_F(DisplayViews, GraduatedLampKeepsItsModeThroughTheFile) {
  TSModul* graduated = AddFed(kTypeLampModule, 1);
  TSModul* onOff = Add(kTypeLampModule);
  // Both lamps hang on the same Constant, so one Feed drives them with the same value and any
  // difference comes from the mode.
  ASSERT_TRUE(enginetest::Connect(sources[0], 0, onOff, 0));
  ASSERT_NE(graduated->mpCtrlParam, nullptr);
  // Setting this word is all that turns the lamp into a graduated one; GetCtrlMode reads it back,
  // and the other lamp keeps 0.
  graduated->mpCtrlParam->mExtraWord = 1;
  EXPECT_EQ(graduated->GetCtrlMode(), 1);
  EXPECT_EQ(onOff->GetCtrlMode(), 0);
  MemoryFile out;
  out.openOwned(3, 4096, 4096);
  WriteEnsembleStructure(ensemble.get(), out);
  std::vector<uint8_t> bytes(out.data(), out.data() + out.usedSize());
  // Destroys the old ensemble with its modules, so graduated, onOff and the entries of sources
  // must not be used from here on. The lists are filled again from the new root's children.
  ensemble = std::make_unique<TEnsemble>(nullptr);
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  ReadEnsembleStructure(ensemble.get(), in);
  TSModul* root = ensemble->GetRootModule();
  std::vector<TSModul*> lamps;
  sources.clear();
  for (int32_t i = 0; i < root->mNumChildren; ++i) {
    TSModul* m = root->mppChild[i];
    if (m->mType == kTypeLampModule) lamps.push_back(m);
    if (m->mType == kConstant) sources.push_back(m);
  }
  ASSERT_EQ(lamps.size(), 2u);
  ASSERT_EQ(sources.size(), 1u);
  // Reading a structure does not go through AddFed, so the engine has to be built by hand before
  // anything is fed.
  Build();
  // The same value gives different colours by mode: 0.5 mixes half of each colour on the graduated
  // lamp but lights the on/off lamp fully. At -1 and 1 both modes agree.
  struct Case {
    float v;
    uint32_t graduatedColour, onOffColour;
    float graduatedShown;
  };
  const Case cases[] = {
      {0.5f, 0xFFA23231u, 0xFFFF4645u, 0.5f},  // halfway: the channel average
      {-1.0f, 0xFF451E1Du, 0xFF451E1Du, 0.0f},  // below From: off, the box shows From
      {1.0f, 0xFFFF4645u, 0xFFFF4645u, 1.0f},
  };
  for (int k = 0; k < 2; ++k) {
    TSModul* lamp = lamps[k];
    const bool isGraduated = lamp->GetCtrlMode() != 0;
    // Relies on the file keeping the order of the children; the message names this assumption if
    // it fails.
    EXPECT_EQ(isGraduated, k == 0) << "the first lamp is the graduated one";
    auto* v = Show<LampBiView>(lamp);
    ASSERT_NE(v, nullptr);
    for (const Case& c : cases) {
      Feed(0, c.v);
      v->onEvent(VM::PXG::kEventTimerTick, nullptr);
      EXPECT_EQ(v->GetLampColour(), isGraduated ? c.graduatedColour : c.onOffColour) << k << " " << c.v;
      if (isGraduated) {
        EXPECT_EQ(v->GetShownValue(), c.graduatedShown) << c.v;
      }
    }
  }
}

// A Constant read from a file outputs its value from the first build on, though its output
// feeds no event target: the lamp it feeds lights without the Constant being edited.
TEST_F(DisplayViews, ConstantFromAFileFeedsItsValueFromTheStart) {
  TSModul* lamp = AddFed(kTypeLampModule, 1);
  sources[0]->SetCtrlFrom(0.75f);
  // The edit reaches the output cell at once. This is the path that the reloaded Constant below
  // does without.
  EXPECT_EQ(sources[0]->mpMem->GetCellValue(0), 0.75f);
  ASSERT_NE(lamp, nullptr);
  MemoryFile out;
  out.openOwned(3, 4096, 4096);
  WriteEnsembleStructure(ensemble.get(), out);
  std::vector<uint8_t> bytes(out.data(), out.data() + out.usedSize());
  ensemble = std::make_unique<TEnsemble>(nullptr);
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  ReadEnsembleStructure(ensemble.get(), in);
  Build();
  TSModul* root = ensemble->GetRootModule();
  TSModul* constant = nullptr;
  // Cleared because it still points into the destroyed ensemble; otherwise the null check after
  // the search could pass on the stale pointer.
  lamp = nullptr;
  for (int32_t i = 0; i < root->mNumChildren; ++i) {
    TSModul* m = root->mppChild[i];
    if (m->mType == kConstant) constant = m;
    if (m->mType == kTypeLampModule) lamp = m;
  }
  ASSERT_NE(constant, nullptr);
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(constant->GetCtrlFrom(), 0.75f);
  // Nothing has been fed or edited since the read, so the value in the cell can come only from
  // reading and building.
  EXPECT_EQ(constant->mpMem->GetCellValue(0), 0.75f);
  auto* v = Show<LampBiView>(lamp);
  ASSERT_NE(v, nullptr);
  v->onEvent(VM::PXG::kEventTimerTick, nullptr);
  EXPECT_EQ(v->GetLampColour(), 0xFFFF4645u);  // on
}

// Each input sets one channel over the range 0..1: 0.5 becomes 0x7F, -1 is held at 0x00 and 2 at
// 0xFF, with alpha full.
TEST_F(DisplayViews, RgbLampTakesItsThreeInputs) {
  TSModul* lamp = AddFed(kTypeRgbLampModule, 3);
  auto* v = Show<LampRGBView>(lamp);
  ASSERT_NE(v, nullptr);
  Feed(0, 0.5f);
  Feed(1, -1.0f);
  Feed(2, 2.0f);
  EXPECT_TRUE(v->UpdateLampColour());
  EXPECT_EQ(v->GetLampColour(), 0xFF7F00FFu);
  // The return value reports a change of colour, so a second call with the same inputs returns
  // false.
  EXPECT_FALSE(v->UpdateLampColour());
}

// The colour scheme sits in a few bits of the view flags. Setting the flags with a built-in scheme
// also overwrites the two colours, while the custom scheme leaves them alone.
TEST_F(DisplayViews, LampSchemesAndRecords) {
  TSModul* lamp = Add(kTypeLampModule);
  auto* d = static_cast<LampBiViewData*>(ViewDataOf(lamp, 1));
  EXPECT_NE(d->GetFlags() & kViewValueBoxHidden, 0u);
  EXPECT_EQ(d->GetSize(), TPoint(9, 9));
  EXPECT_EQ(d->GetSizeClass(), 2);
  // The old scheme bits are masked out first; or-ing the new ones in alone would blend two schemes
  // into another number.
  d->SetFlags((d->GetFlags() & ~kLampSchemeMask) | 0x20000u);
  EXPECT_EQ(d->GetOnColour(), 0xFF50AAFFu);
  EXPECT_EQ(d->GetOffColour(), 0xFF1E3144u);
  d->SetColours(0xFF102030u, 0xFF010203u);
  d->SetFlags((d->GetFlags() & ~kLampSchemeMask) | 0x50000u);  // custom: the colours stay
  EXPECT_EQ(d->GetOnColour(), 0xFF102030u);
  // Scheme bits of zero are a scheme too, not "no change": the custom colours are replaced by the
  // default pair.
  d->SetFlags(d->GetFlags() & ~kLampSchemeMask);
  EXPECT_EQ(d->GetOnColour(), 0xFFFF4645u);
  d->SetFlags((d->GetFlags() & ~kLampSchemeMask) | kLampSchemeInstrument);
  // The instrument scheme takes its colour from the instrument's colour cell 9. The lookup may
  // give nothing, and then the colour checks are skipped.
  const uint32_t* word9 = lamp->mpInstr != nullptr ? lamp->mpInstr->GetColourCell(9) : nullptr;
  if (word9 != nullptr) {
    EXPECT_EQ(d->GetOnColour(), *word9);
    // The off colour is the on colour at one fifth, with alpha forced back to full.
    EXPECT_EQ(d->GetOffColour(), ScaleColour(*word9, 0.2f) | 0xFF000000u);
  }

  // Round trip, then an older record: version 4 of a lamp gets the hidden value box, a meter's
  // does not; version 3 carries no colours.
  d->SetFlags(d->GetFlags() & ~(kViewValueBoxHidden | kLampSchemeMask));
  // Set after the flags, because setting the flags with scheme 0 would put the default colours
  // back.
  d->SetColours(0xFF112233u, 0xFF445566u);
  std::vector<uint8_t> bytes = Written(*d);
  ASSERT_EQ(bytes.size(), 10u * 4u);
  // Second view data of the same lamp, so what it holds after the read comes from the record and
  // not from the data that wrote it.
  auto* other = static_cast<LampBiViewData*>(ViewDataOf(lamp, 2));
  ReadInto(*other, bytes);
  EXPECT_EQ(other->GetOnColour(), 0xFF112233u);
  EXPECT_EQ(other->GetFlags() & kViewValueBoxHidden, 0u);
  // Word 0 is the record's version. The flags stored in the record are unchanged and still have
  // the value box shown, so the hidden bit must come from the reader's handling of version 4.
  PutWord(bytes, 0, 4);
  ReadInto(*other, bytes);
  EXPECT_NE(other->GetFlags() & kViewValueBoxHidden, 0u);

  TSModul* meter = Add(kTypeMeterModule);
  auto* md = static_cast<MeterViewData*>(ViewDataOf(meter, 1));
  md->SetFlags(md->GetFlags() & ~kViewValueBoxHidden);
  std::vector<uint8_t> mbytes = Written(*md);
  ASSERT_EQ(mbytes.size(), 11u * 4u);
  // A current meter record has 11 words, with the colours in words 8 and 9 and the segment count
  // in word 10. Removing the two colour words moves the count to word 8, which is where version 3
  // is read from.
  PutWord(mbytes, 0, 3);  // version 3: no colours, then the count
  mbytes.erase(mbytes.begin() + 8 * 4, mbytes.begin() + 10 * 4);
  PutWord(mbytes, 8, 12);
  auto* md2 = static_cast<MeterViewData*>(ViewDataOf(meter, 2));
  ReadInto(*md2, mbytes);
  EXPECT_EQ(md2->GetFlags() & kViewValueBoxHidden, 0u);
  EXPECT_EQ(md2->GetNumSegments(), 12);
}

// Each damaged record differs from a good one in a single word: the segment count in word 10 or
// one of the size words 6 and 7. Counts from 0 to 4096 are within the limits; 4097 and negative
// numbers are refused by an exception.
TEST_F(DisplayViews, DamagedSizesAndSegmentCountsAreRefused) {
  TSModul* meter = Add(kTypeMeterModule);
  auto* md = static_cast<MeterViewData*>(ViewDataOf(meter, 1));
  const std::vector<uint8_t> good = Written(*md);
  struct Case {
    size_t word;
    int32_t value;
  };
  for (const Case& c : {Case{10, 4097}, Case{10, -1}, Case{6, 5000}, Case{7, -3}}) {
    std::vector<uint8_t> bad = good;
    PutWord(bad, c.word, c.value);
    try {
      ReadInto(*md, bad);
      // Reached only when the read returns normally, which means that the bad word was accepted.
      ADD_FAILURE() << "word " << c.word << " = " << c.value << " was taken";
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), kMessageNotValidFile);
    }
  }
  std::vector<uint8_t> top = good;
  PutWord(top, 10, 4096);
  // The same object is read into after four refused reads, so a refusal must leave it usable. 4096
  // is the largest count taken.
  ReadInto(*md, top);
  EXPECT_EQ(md->GetNumSegments(), 4096);
}

// With 10 segments over 0..1, segment i lights when i / 10 is below the value. 0.05 passes only
// the threshold 0 and lights one segment; 0.5 passes 0 to 0.4 but not 0.5 itself and lights five;
// 0 lights none.
TEST_F(DisplayViews, MeterLightsSegmentsBelowItsValue) {
  TSModul* m = AddFed(kTypeMeterModule, 1);
  auto* d = static_cast<MeterViewData*>(ViewDataOf(m, 1));
  d->SetNumSegments(10);
  auto* v = Show<MeterView>(m);
  ASSERT_NE(v, nullptr);
  struct Case {
    float value;
    int32_t lit;
  };
  for (const Case& c : {Case{0.0f, 0}, Case{0.05f, 1}, Case{1.0f, 10}, Case{0.5f, 5}}) {
    Feed(0, c.value);
    v->OnTick();
    EXPECT_EQ(v->GetLit(), c.lit) << c.value;
  }
  // Vertical, 50 segments of 2 x 10: 10 x 102 pixels.
  d->SetNumSegments(50);
  // The live view follows the new count without being created again. The height is 50 * 2 + 2
  // pixels, and the horizontal flag below swaps the two sides.
  EXPECT_EQ(v->GetControlRect().Width(), 10);
  EXPECT_EQ(v->GetControlRect().Height(), 102);
  d->SetFlags(d->GetFlags() | kMeterHorizontal);
  EXPECT_EQ(v->GetControlRect().Width(), 102);
  EXPECT_EQ(v->GetControlRect().Height(), 10);
}

TEST_F(DisplayViews, MeterRepaintsWhenTheLitCountOrAShownValueChanges) {
  TSModul* m = AddFed(kTypeMeterModule, 1);
  static_cast<MeterViewData*>(ViewDataOf(m, 1))->SetNumSegments(10);
  auto* v = Show<MeterView>(m);
  ASSERT_NE(v, nullptr);
  // 0.55 lights 6 of 10 segments and 0.35 lights 4, so the second value changes the count and asks
  // for a repaint. 0.32 also lights 4 and asks for none.
  Feed(0, 0.55f);
  v->OnTick();  // the first tick of a new view repaints nothing
  EXPECT_EQ(v->takeDirtyFlags(), 0u);
  Feed(0, 0.35f);
  v->OnTick();
  EXPECT_EQ(v->takeDirtyFlags(), kRefreshValue);
  VM::WKA::Picture picture;
  ASSERT_TRUE(picture.setSize(96, 160, false));
  {
    PXGDrawContext dc(picture);
    v->Draw(dc, TRect(0, 0, 96, 160));
  }
  Feed(0, 0.32f);  // same lit count, value box hidden: nothing
  v->OnTick();
  EXPECT_EQ(v->takeDirtyFlags(), 0u);

  // The same meter with its value box visible. From 0.32 to 0.33 the lit count stays 4, but the
  // number in the box differs, and that alone is enough for a repaint.
  v = Show<MeterView>(m, 0, kViewValueBoxHidden);
  ASSERT_NE(v, nullptr);
  // Uses up the new view's first tick, so the next one has a value to compare with.
  v->OnTick();
  Feed(0, 0.33f);
  v->OnTick();
  EXPECT_EQ(v->takeDirtyFlags(), kRefreshValue);
  EXPECT_FLOAT_EQ(v->GetShownValue(), 0.33f);
}

// Segment colours depend on the segment count, the position and the scheme and not on the input,
// so the meter is built without a source. In the default scheme the top third is red: one of 3,
// two of 6, and the only one of 1.
TEST_F(DisplayViews, LevelMeterSegmentColours) {
  TSModul* m = Add(kTypeLevelMeterModule);
  Build();
  auto* d = static_cast<MeterViewData*>(ViewDataOf(m, 1));
  const uint32_t normal = d->GetOnColour();
  const uint32_t red = MeterViewBase::kRedFill, orange = MeterViewBase::kOrangeFill;
  struct Case {
    int32_t segments;
    uint32_t scheme;
    std::vector<uint32_t> lit;
  };
  const Case cases[] = {
      {3, 0, {normal, normal, red}},
      {6, 0, {normal, normal, normal, normal, red, red}},
      {1, 0, {red}},
  };
  for (const Case& c : cases) {
    d->SetNumSegments(c.segments);
    auto* v = Show<MeterView>(m);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetNumSegments(), c.segments);
    for (int32_t i = 0; i < c.segments; ++i) EXPECT_EQ(v->SegmentLitFill(i), c.lit[i]) << c.segments << " " << i;
  }
  d->SetNumSegments(6);
  // This scheme splits the top of the six segments into orange for index 4 and red for index 5,
  // where the default scheme has both red.
  d->SetFlags((d->GetFlags() & ~kLampSchemeMask) | 0x10000u);
  auto* v = Show<MeterView>(m);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->SegmentLitFill(3), 0xFF46F032u);
  EXPECT_EQ(v->SegmentLitFill(4), orange);
  EXPECT_EQ(v->SegmentOffFill(4), MeterViewBase::kOrangeOff);
  EXPECT_EQ(v->SegmentLitFill(5), red);

  // No segments: nothing lit, no thresholds.
  d->SetNumSegments(0);
  v = Show<MeterView>(m);
  ASSERT_NE(v, nullptr);
  // A tick with no segments has to get through without a threshold to compare with.
  v->OnTick();
  EXPECT_EQ(v->GetLit(), 0);
  EXPECT_TRUE(v->GetThresholds().empty());
}

// The rows (0 at the bottom) of one drawn column, by colour: fill 'f', curve 'c', background 'b'.
std::string ColumnRuns(float v, const float* p, int32_t h) {
  // Three different colours on a black picture let each pixel be traced to the part of the column
  // that painted it.
  static const uint32_t fill = 0xFF0000FFu, curve = 0xFFFF0000u, bg = 0xFF00FF00u;
  VM::WKA::Picture picture;
  picture.setSize(4, h + 4, false);
  picture.fill(0xFF000000u);
  {
    PXGDrawContext dc(picture);
    DrawGraphColumn(dc, 1, 2, h + 2, h, v, p, fill, curve, bg, fill);
  }
  std::string rows;
  for (int32_t r = 0; r < h; ++r) {
    // The column covers y = 2 to h + 1, so row 0 is read at y = h + 1 and the last row at y = 2. A
    // pixel left black shows up as '?' and fails the comparison.
    const uint32_t px = picture.pixel(1, h + 1 - r);
    rows += px == fill ? 'f' : px == curve ? 'c' : px == bg ? 'b' : '?';
  }
  return rows;
}

// Builds the expected column from the bottom up; the three counts add up to the column height.
std::string Runs(int f, int c, int b) { return std::string(f, 'f') + std::string(c, 'c') + std::string(b, 'b'); }

// The curve part joins a column to the one before it. Rising from 10 to 40, rows 0 to 10 are fill,
// 11 to 40 curve and the remaining 11 background. Falling from 40 to 10, the curve starts at its
// own row 10 and ends at row 39. A value above the column fills it, and a negative or missing one
// leaves background only.
TEST(GraphColumns, RunsByValueAndPredecessor) {
  const float big = std::numeric_limits<float>::max();
  const float nan = std::nanf("");
  struct Case {
    float v;
    float previous;
    bool hasPrevious;
    std::string runs;
  };
  const Case cases[] = {
      {5.4f, 5.4f, true, Runs(5, 1, 46)},
      {5.4f, 0.0f, false, Runs(5, 1, 46)},
      {5.4f, big, true, Runs(5, 1, 46)},  // no point before: flat
      {5.4f, nan, true, Runs(5, 1, 46)},
      {big, 5.0f, true, Runs(0, 0, 52)},
      {40.0f, 10.0f, true, Runs(11, 30, 11)},
      {10.0f, 40.0f, true, Runs(10, 30, 12)},
      {60.0f, 70.0f, true, Runs(52, 0, 0)},
      {-3.0f, -1.0f, true, Runs(0, 0, 52)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnRuns(c.v, c.hasPrevious ? &c.previous : nullptr, 52), c.runs) << c.v << " after " << c.previous;
  }
}

TEST_F(DisplayViews, GraphsShowByModuleKind) {
  TSModul* adsr = Add(262);
  TSModul* scope = Add(kTypeScopeModule);
  TSModul* cloud = Add(kTypeCloudDelayModule);
  // These two hold graph data of their own. As locals they are destroyed before the fixture's
  // panel and ensemble.
  CtrlData<GraphViewData> adsrData(adsr), scopeData(scope);
  EXPECT_FALSE(adsrData.GetViewData(1)->IsVisible());
  EXPECT_FALSE(adsrData.GetViewData(2)->IsVisible());
  EXPECT_TRUE(scopeData.GetViewData(1)->IsVisible());
  EXPECT_TRUE(ViewDataOf(cloud, 1)->IsVisible());
  EXPECT_EQ(scopeData.GetViewData(1)->GetSize(), TPoint(100, 52));

  GraphViewData* gd = scopeData.GetViewData(1);
  // The control area lies 2 pixels inside the bounds on each side, so 104 x 56 leaves 100 x 52,
  // and the curve gets one value for each of the 100 columns.
  gd->SetRect(TRect(0, 0, 104, 56), false);
  gd->CreateViews(&panel, 1);
  auto* g = dynamic_cast<GraphView*>(gd->GetFirstView());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetBoundsRect(), TRect(0, 0, 104, 56));
  EXPECT_EQ(g->GetControlRect(), TRect(2, 2, 102, 54));
  EXPECT_EQ(g->GetCurve().size(), 100u);

  // A Cloud Delay that is not running: a filled graph of a curve with no points, framed.
  auto* dg = Show<DelayGraphView>(cloud);
  ASSERT_NE(dg, nullptr);
  ASSERT_EQ(dg->GetCurve().size(), 100u);
  EXPECT_TRUE(IsNoCurvePoint(dg->GetCurve()[0]));
  VM::WKA::Picture picture;
  ASSERT_TRUE(picture.setSize(110, 60, false));
  picture.fill(0xFF123456u);
  {
    PXGDrawContext dc(picture);
    dg->Draw(dc, TRect(0, 0, 110, 60));
  }
  EXPECT_EQ(picture.pixel(1, 1), 0xFF000000u);  // the black inner frame
  // The centre pixel only has to differ from the colour filled in beforehand, which proves that
  // the graph painted its area even without curve points.
  EXPECT_NE(picture.pixel(50, 30), 0xFF123456u);

  // Hiding the control area keeps the curve's size through a resize.
  CtrlViewData* d = ViewDataOf(cloud, 1);
  d->SetFlags(d->GetFlags() | kViewControlHidden);
  // The new width reaches the curve only when the control area is shown again: it keeps 100 values
  // while hidden and has 60 once the flag is cleared.
  d->SetSize(60, 52);
  EXPECT_EQ(dg->GetCurve().size(), 100u);
  d->SetFlags(d->GetFlags() & ~kViewControlHidden);
  EXPECT_EQ(dg->GetCurve().size(), 60u);
}

// A running Cloud Delay: the write position, 0 counted back from the newest sample, is the
// rightmost column in light green; the range start where the delay reads, white, or light green
// when both fall on one column.
TEST_F(DisplayViews, DelayGraphMarksWhereTheCloudDelayWritesAndReads) {
  TSModul* cloud = Add(kTypeCloudDelayModule);
  Build();
  auto* dg = Show<DelayGraphView>(cloud);
  ASSERT_NE(dg, nullptr);
  EXPECT_EQ(GetPlayPosition(*cloud), 0.0f);
  // Starts outside the accepted range, so the check for 0 or more proves that the call wrote it.
  float start = -5.0f, end = 0.0f;
  GetPlayRange(*cloud, start, end);
  EXPECT_GE(start, 0.0f);
  EXPECT_LE(start, 1.0f);
  // The end lies far outside 0..1, so no marker is drawn for it; the count at the end of the
  // drawing checks relies on this.
  EXPECT_EQ(end, -1.0e6f);
  VM::WKA::Picture picture;
  ASSERT_TRUE(picture.setSize(110, 60, false));
  picture.fill(0xFF123456u);
  {
    PXGDrawContext dc(picture);
    dg->Draw(dc, TRect(0, 0, 110, 60));
  }
  const TRect c = dg->GetControlRect();
  const int32_t w = std::min(c.Width(), static_cast<int32_t>(dg->GetCurve().size()));
  const int32_t y = (c.mTop + c.mBottom) / 2;
  EXPECT_EQ(picture.pixel(c.mLeft + w - 1, y), kDelayPlayMarkerColour);
  // Positions run from right to left: 0 falls on column w - 1 and 1 on column 0. With w = 100, a
  // start of 0.25 gives 0.75 * 99 = 74.25 and so column 74.
  const int32_t b = static_cast<int32_t>(std::trunc((1.0f - start) * static_cast<float>(w - 1)));
  EXPECT_EQ(picture.pixel(c.mLeft + b, y), b == w - 1 ? kDelayPlayMarkerColour : kDelayRangeMarkerColour);
  // Counting along the whole row also catches markers drawn in places where none belongs.
  int32_t markers = 0;
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t px = picture.pixel(c.mLeft + i, y);
    markers += px == kDelayPlayMarkerColour || px == kDelayRangeMarkerColour ? 1 : 0;
  }
  EXPECT_EQ(markers, b == w - 1 ? 1 : 2);

  // Other modules have no play position.
  TSModul* scope = Add(kTypeScopeModule);
  // A negative position lies outside 0..1 and so cannot be mistaken for the Cloud Delay's 0.
  EXPECT_EQ(GetPlayPosition(*scope), -1.0f);
}

constexpr int32_t kXY = 25;

// The plot is 150 pixels each way. X grows to the right and Y upward, so MapY is reversed against
// pixel rows, and the upper end of the range maps just outside the plot.
TEST_F(DisplayViews, XYMapsValuesToPlotPixels) {
  TSModul* xy = Add(kXY);
  Build();
  auto* v = Show<XYView>(xy);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetPlot().width(), 150);
  EXPECT_EQ(v->GetPlot().height(), 150);
  EXPECT_EQ(v->GetControlRect(), TRect(2, 14, 152, 164));  // below the value strip
  EXPECT_EQ(v->MapX(0.0f), 0);
  EXPECT_EQ(v->MapX(1.0f), 150);  // one past the last column
  EXPECT_EQ(v->MapY(1.0f), 0);
  EXPECT_EQ(v->MapY(0.0f), 150);
  // An empty range would mean dividing by zero; the view uses a scale of 0 instead, and any value
  // maps to column 0.
  xy->mpCtrlParam->mTo = xy->mpCtrlParam->mFrom;
  v->UpdateScale();
  EXPECT_EQ(v->GetScaleX(), 0.0f);
  EXPECT_EQ(v->MapX(0.7f), 0);
}

TEST_F(DisplayViews, XYObjectTypes) {
  TSModul* xy = Add(kXY);
  Build();
  auto* v = Show<XYView>(xy);
  ASSERT_NE(v, nullptr);
  TXYViewParams* p = static_cast<XYViewData*>(ViewDataOf(xy, 1))->GetParams();
  // Taken before anything is drawn, so it is the plain background that the pixel counts compare
  // with.
  const uint32_t bg = v->GetPlot().pixel(0, 0);
  auto count = [&](uint32_t colour) {
    int n = 0;
    for (int32_t y = 0; y < 150; ++y)
      for (int32_t x = 0; x < 150; ++x) n += v->GetPlot().pixel(x, y) == colour ? 1 : 0;
    return n;
  };
  // Rectangles include their first corner but not the second: 0.1 to 0.2 covers columns 15 to 29,
  // hence 15 x 15. The outline has 4 * 15 - 4 pixels because each corner belongs to two sides, and
  // the crosshair 150 + 150 - 1 because its lines share one pixel. Type 8 paints nothing here, as
  // its points arrive through a queue.
  struct Case {
    int32_t type;
    float x1, y1, x2, y2;
    int painted;
  };
  // 0.1 per 15 pixels; y runs downward from 1.
  const Case cases[] = {
      {0, 0.1f, 0.9f, 0.5f, 0.5f, 1},
      {1, 0.1f, 0.9f, 0.5f, 0.5f, 2},
      {1, 1.0f, 0.0f, 0.5f, 0.5f, 1},         // (150, 150) lies outside
      {2, 0.1f, 0.9f, 0.2f, 0.8f, 15 * 15},
      {2, 0.1f, 0.9f, 0.1f, 0.5f, 0},          // one column: zero width
      {4, 0.1f, 0.9f, 0.1f + 1.0f / 150.0f, 0.8f, 15},  // width 1: a single column
      {4, 0.1f, 0.9f, 0.2f, 0.8f, 4 * 15 - 4},
      {5, 0.5f, 0.5f, 0.0f, 0.0f, 150 + 150 - 1},
      {8, 0.5f, 0.5f, 0.2f, 0.2f, 0},
  };
  for (const Case& c : cases) {
    p->mStyle = c.type;
    p->UpdateDerivedColors();
    // Gives each case an empty plot again; the check below makes sure that nothing of the previous
    // object is left.
    v->UpdateLayout();
    ASSERT_EQ(count(bg), 150 * 150);
    v->DrawObject(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(150 * 150 - count(bg), c.painted) << "type " << c.type;
  }
  p->mStyle = 3;
  p->UpdateDerivedColors();
  EXPECT_EQ(p->mPointColour, 0xFFC0C0C0u);
}

// Transparency in percent becomes the alpha of the plot's background colour: 50 gives 127, which
// is 127.5 cut off, and 0 gives 255. Changing it on a live view takes effect here after
// UpdateLayout.
TEST_F(DisplayViews, XYFadeAndIdleTicks) {
  TSModul* xy = Add(kXY);
  Build();
  TXYViewParams* p = static_cast<XYViewData*>(ViewDataOf(xy, 1))->GetParams();
  p->mTransparency = 50;
  auto* v = Show<XYView>(xy);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(p->GetColor(2) >> 24, 127u);
  p->mTransparency = 0;
  v->UpdateLayout();
  EXPECT_EQ(p->GetColor(2) >> 24, 255u);
  v->OnTimerTick();  // the crosshair is drawn the first time
  EXPECT_NE(v->GetLastTickMask(), 0u);
  v->OnTimerTick();
  v->OnTimerTick();
  // Only the last tick is checked. The inputs have not moved since the crosshair was drawn, so
  // there is nothing to do.
  EXPECT_EQ(v->GetLastTickMask(), 0u);  // idle: nothing repainted
  // Alpha is masked off on both sides; only the colour has to match the background.
  EXPECT_EQ(v->GetProbePixel() & 0xFFFFFFu, p->GetColor(2) & 0xFFFFFFu);
}

// Without shift, page keys move Y by 10 steps; with shift they move X, and the left key moves X by
// one. Each key is checked against both axes or follows a check of the other, so a mixed-up axis
// shows.
TEST_F(DisplayViews, XYKeysAndMouseSetBothParameters) {
  TSModul* xy = Add(kXY);
  Build();
  auto* v = Show<XYView>(xy);
  ASSERT_NE(v, nullptr);
  xy->Select();
  xy->SetCtrlPosition(20, true, true);
  xy->SetCtrlPositionY(20);
  // The event carries a pointer to the key word, valid only during the call. The handler returns
  // false even for keys that it acts on, so the effect is checked through the control steps.
  auto key = [&](uint32_t word) { return v->OnEvent(kEventKeyDown, &word); };
  EXPECT_FALSE(key(VM::WKA::KeyCode::kPageUp | VM::WKA::kShiftBit));
  EXPECT_EQ(xy->GetCtrlStep(), 30);
  EXPECT_EQ(xy->GetCtrlStepY(), 20);
  EXPECT_FALSE(key(VM::WKA::KeyCode::kPageUp));
  EXPECT_EQ(xy->GetCtrlStepY(), 30);
  EXPECT_FALSE(key(VM::WKA::KeyCode::kLeft));
  EXPECT_EQ(xy->GetCtrlStep(), 29);

  // Absolute mouse: the bottom-left pixel is (0, 0), the top-right (1, 1); beyond is clamped.
  const TRect c = v->GetControlRect();
  // The rectangle's bottom edge is exclusive, so the lowest row of pixels is mBottom - 1.
  VM::WKA::MouseButtonEvent press{c.mLeft, c.mBottom - 1, 0, 1, 1};
  EXPECT_TRUE(v->OnMouseDown(press));
  EXPECT_EQ(xy->GetCtrlStep(), 0);
  EXPECT_EQ(xy->GetCtrlStepY(), 0);
  VM::WKA::MouseMoveEvent move{c.mRight + 40, c.mTop - 40, 0};
  EXPECT_TRUE(v->OnMouseDrag(move));
  // Compared through PositionToStep, so the check holds whatever number of steps the parameter
  // has.
  EXPECT_EQ(xy->GetCtrlStep(), xy->mpCtrlParam->PositionToStep(1.0f));
  EXPECT_EQ(xy->GetCtrlStepY(), xy->mpCtrlParam2->PositionToStep(1.0f));
  VM::WKA::MouseButtonEvent release{c.mRight - 1, c.mTop, 0, 1, 1};
  EXPECT_TRUE(v->OnMouseUp(release));
  VM::WKA::MouseMoveEvent after{c.mLeft, c.mBottom - 1, 0};
  EXPECT_FALSE(v->OnMouseDrag(after));  // released: moves do nothing
  EXPECT_EQ(xy->GetCtrlStep(), xy->mpCtrlParam->PositionToStep(1.0f));
}

// An XY record read from a file with a background picture and an object picture: each redraw
// lays the background picture under the plot, and type 11 draws the object picture whole with
// its top-left corner at (X1, Y1), cut at the plot's edge. Without an object picture type 11
// draws nothing; without a background picture the background colour is filled again.
TEST_F(DisplayViews, XYDrawsTheRecordsBackgroundAndObjectPictures) {
  // Registers a picture of one colour under a name, which is how the records below refer to it.
  // The test keeps no owner of its own; the record's references decide how long the picture lives.
  const auto shared = [](const char* name, int32_t w, int32_t h, uint32_t colour) {
    auto image = std::make_unique<IBmp>();
    image->setSize(w, h, true);
    image->fill(colour);
    return (new TSharedPicture(std::move(image), name))->GetPicture();
  };
  constexpr uint32_t kBack = 0xFF00AA00u, kObject = 0xFF123456u;
  // Both pictures must exist before a record is read, because the records carry only their names
  // and no image data.
  shared("xy_background.tga", 150, 150, kBack);
  shared("xy_object.tga", 4, 3, kObject);
  TSModul* xy = AddFed(kXY, 2);
  TXYViewParams* p = static_cast<XYViewData*>(ViewDataOf(xy, 1))->GetParams();
  using view_params_test::Words;
  // A picture already known by its name: present, the name, no data.
  const auto ref = [](const char* name) { return name == nullptr ? Words().i(0) : Words().i(1).s(name).i(0); };
  // Builds a complete record word by word and reads it into the live parameters. Words are told
  // apart only by position, so the order has to match the reader; the object picture comes before
  // the background picture.
  const auto record = [&](const char* background, const char* object) {
    Words w;
    w.u(0xFFFFFFFFu).u(0xFFFFFFFFu).u(0xFF404040u).i(3);              // colours, mode word
    w.i(11).i(0).i(10).i(10).i(0).i(0).f(0.0f).f(1.0f).f(0.0f).f(1.0f).i(0);  // no crosshair
    w.s("X").s("Y").w(ref(object)).i(0).i(1).i(0).w(ref(background)).i(0);
    MemoryFile in;
    in.openBuffer(1, w.bytes.data(), static_cast<unsigned>(w.bytes.size()));
    p->Read(in, 400);
  };
  record("xy_background.tga", "xy_object.tga");
  ASSERT_NE(p->GetPictureA(), nullptr);
  ASSERT_NE(p->GetPictureB(), nullptr);
  auto* v = Show<XYView>(xy);
  ASSERT_NE(v, nullptr);
  const VM::WKA::Picture& plot = v->GetPlot();
  const auto tick = [&](float x1, float y1) {
    Feed(0, x1);
    Feed(1, y1);
    v->OnTimerTick();
  };
  // The 4 x 3 object covers columns 30 to 33 and rows 30 to 32, and the checks sit on its corners
  // and on the pixels just outside.
  tick(0.2f, 0.8f);  // (30, 30)
  EXPECT_EQ(plot.pixel(0, 0), kBack);
  EXPECT_EQ(plot.pixel(149, 149), kBack);
  EXPECT_EQ(plot.pixel(30, 30), kObject);
  EXPECT_EQ(plot.pixel(33, 32), kObject);
  EXPECT_EQ(plot.pixel(34, 30), kBack);
  EXPECT_EQ(plot.pixel(30, 33), kBack);
  EXPECT_EQ(plot.pixel(29, 30), kBack);
  // The next redraw covers the old place; at (148, 147) only two columns fit.
  tick(148.0f / 150.0f, 3.0f / 150.0f);
  // The background picture has been laid down again, so nothing of the first position is left.
  EXPECT_EQ(plot.pixel(30, 30), kBack);
  // Columns 148 and 149 and rows 147 to 149 fit into the plot; the object's other two columns are
  // cut off.
  EXPECT_EQ(plot.pixel(148, 147), kObject);
  EXPECT_EQ(plot.pixel(149, 149), kObject);
  EXPECT_EQ(plot.pixel(147, 147), kBack);

  // Reading a record without pictures into the same parameters drops the references to both.
  record(nullptr, nullptr);
  EXPECT_EQ(p->GetPictureB(), nullptr);
  v = Show<XYView>(xy);
  ASSERT_NE(v, nullptr);
  tick(0.2f, 0.8f);
  const uint32_t fill = p->GetColor(2);
  // (30, 30) is where the object's corner would be, so the plain colour there shows that type 11
  // drew nothing.
  for (TPoint at : {TPoint(0, 0), TPoint(30, 30), TPoint(149, 149)}) EXPECT_EQ(v->GetPlot().pixel(at.mX, at.mY), fill);
  EXPECT_EQ(FindSharedPictureByName("xy_object.tga"), nullptr);  // released with the record's references
}

// A scope XY and a level meter over an engine playing on its own thread: the view's queue takes
// the kernel's points, each tick plots them, nothing of the audio thread writes a pixel (a
// sanitizer run checks the hand-over), and a view leaving its data takes the queue out again.
TEST_F(DisplayViews, ScopeXYPlotsTheQueuedPointsOfAPlayingEngine) {
  TSModul* xy = AddFed(kXY, 2);
  // Saved because the next AddFed replaces the list with the meter's source. From then on Feed(0,
  // ...) reaches the meter and not the XY.
  std::vector<TSModul*> xySources = sources;
  TSModul* meter = AddFed(kTypeLevelMeterModule, 1);
  meter->SetCtrlFrom(-60.0f);
  meter->SetCtrlTo(0.0f);
  static_cast<MeterViewData*>(ViewDataOf(meter, 1))->SetNumSegments(10);
  TXYViewParams* p = static_cast<XYViewData*>(ViewDataOf(xy, 1))->GetParams();
  p->mStyle = 8;
  auto* v = Show<XYView>(xy);
  ASSERT_NE(v, nullptr);
  auto* m = Show<MeterView>(meter);
  ASSERT_NE(m, nullptr);
  // The cells are written before the audio thread starts, so the test does not write to memory
  // that the engine is processing.
  GetModuleMemoryService().SetCellValue(xySources[0]->mpMem, 0, 0, 0.25f);
  GetModuleMemoryService().SetCellValue(xySources[1]->mpMem, 0, 0, 0.75f);
  Feed(0, 1.0f);
  const uint32_t point = p->mPointColour;
  // 0.25 * 150 is 37.5 and is cut to column 37; Y is turned over first, and 1 - 0.75 gives row 37
  // as well.
  const int32_t px = static_cast<int32_t>(0.25f * 150.0f), py = static_cast<int32_t>((1.0f - 0.75f) * 150.0f);
  // The target pixel must not have the point colour yet, or the wait loop would succeed without
  // any point from the engine.
  EXPECT_NE(v->GetPlot().pixel(px, py), point);
  EXPECT_FALSE(v->IsQueueInstalled());

  TAudioEngine* engine = GetAudioEngine(ensemble.get());
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    float left[64], right[64];
    float* out[2] = {left, right};
    while (!stop.load()) {
      {
        // The lock is held for one block and released before the pause, which leaves the other
        // side room to take it.
        std::lock_guard<std::mutex> lock(engine->GetBridgeLock());
        engine->ProcessBlock(nullptr, out, 0, 2, 64);
      }
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  bool plotted = false, lit = false;
  // Waits for the result instead of a fixed time, at most 400 ticks with 5 ms pauses, or about two
  // seconds of sleep. No ASSERT may stand between starting the thread and joining it: leaving the
  // function with a joinable thread ends the process.
  for (int tick = 0; tick < 400 && !(plotted && lit); ++tick) {
    v->OnTimerTick();
    m->OnTick();
    plotted = v->GetPlot().pixel(px, py) == point;
    lit = m->GetLit() > 0;
    if (!(plotted && lit)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Read now, because DestroyViews on the next line ends the life of v.
  const bool installed = v->IsQueueInstalled();
  // Done while the engine is still playing, so the queue is taken out under a running audio thread
  // and not after it has stopped.
  ViewDataOf(xy, 1)->DestroyViews();
  stop.store(true);
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_TRUE(installed);
  EXPECT_TRUE(plotted) << "the queued point was not plotted";
  EXPECT_TRUE(lit);
  // The module's queue cell must be empty again; a pointer left there would lead the kernel to a
  // queue whose view is gone.
  EXPECT_EQ(*xy->mpMem->PtrCell(kernels::XYCells::kQueue, 0), nullptr);
}

// A non-scope type never installs the queue; a switch away from a scope type removes it.
TEST_F(DisplayViews, OnlyScopeTypesTakeQueuedPoints) {
  // No audio thread runs here. Installing and removing the queue is done by the view's own tick,
  // which looks at the current style each time.
  TSModul* xy = AddFed(kXY, 2);
  TXYViewParams* p = static_cast<XYViewData*>(ViewDataOf(xy, 1))->GetParams();
  auto* v = Show<XYView>(xy);
  ASSERT_NE(v, nullptr);
  v->OnTimerTick();
  EXPECT_FALSE(v->IsQueueInstalled());
  // Style 9 takes queued points just as style 8 does. Changing the style does nothing by itself
  // until the next tick.
  p->mStyle = 9;
  v->OnTimerTick();
  EXPECT_TRUE(v->IsQueueInstalled());
  p->mStyle = 2;
  v->OnTimerTick();
  EXPECT_FALSE(v->IsQueueInstalled());
  // Checks the cell that the kernel reads as well as the view's own idea of whether the queue is
  // installed.
  EXPECT_EQ(*xy->mpMem->PtrCell(kernels::XYCells::kQueue, 0), nullptr);
}

}  // namespace
