// View parameters in ensemble files: an XY, a picture, a sampler and an event table module keep
// their records through the program's own saver and loader, a picture both records show is
// stored once, a Multi Picture module announces its frames, and a table's colour ramp comes from
// the instrument's scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/Startup.h"
#include "audiofiles/RealArray.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "io/TInOut.h"
#include "panel/PanelData.h"
#include "panel/ViewParamsTestSupport.h"
#include "panel/WaveformViewParams.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/files/StructureFiles.h"
#include "structure/ui-records/IBmp.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

using namespace view_params_test;

// Replaces the program's panel data factory with one that puts test view data over the parameter
// records, so records can be set and read without their real views. Modules are filled, saved to
// memory and loaded into a new ensemble, whose records must match and save to identical bytes.
// Other tests follow a change from a picture, colour scheme or table into the record that depends
// on it. The factory is shared by the whole process, so it is set before an ensemble is created
// and put back after the ensemble is gone.
constexpr int32_t kXY = 25;
constexpr int32_t kPicture = 32;
constexpr int32_t kMultiPicture = 33;
constexpr int32_t kSampler = 220;
constexpr int32_t kEventTable = 421;

// The kinds whose own view data come with their views get test view data over the records.
ICtrlData* TestFactory(TSModul* m) {
  // A null module and an unknown type both end up as a null descriptor and get no panel data.
  const ModuleTypeDescriptor* d = m != nullptr ? GetModuleTypeDescriptor(m->mType) : nullptr;
  if (d == nullptr) return nullptr;
  switch (d->panelControlKind) {
    case kPanelXY: return new TestCtrlData<TXYViewParams>(m);
    case kPanelPicture: return new TestCtrlData<TBitmapCtrlViewParams>(m);
    case kPanelSamplePlayer:
    case kPanelTapeDeck: return new TestCtrlData<TWaveformViewParams>(m);
    case kPanelEventTable:
    case kPanelAudioTable: return new TestCtrlData<TArrayViewParams>(m);
    // Kinds without a test record go to the program's own factory.
    default: return CreateCtrlData(m);
  }
}

// The cast is unchecked: P must be the record type that TestFactory chose for the module's kind.
// The reference lasts only as long as the module's panel data.
template <class P>
P& ParamsOf(TSModul* m) {
  return *static_cast<TestCtrlData<P>*>(m->mpCtrlData)->Params();
}

class ViewParamsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    // Must follow start-up and precede the ensemble, because modules get their panel data from the
    // factory in force when they are created.
    SetCtrlDataFactory(&TestFactory);
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  void TearDown() override {
    // The ensemble goes first, so its test data are destroyed while the test factory is still set;
    // then the program's factory returns for later tests.
    ensemble.reset();
    SetCtrlDataFactory(&CreateCtrlData);
  }
  TSModul* Add(int32_t type) {
    TSModul* m = TSModul::CreateByType(ensemble->GetRootModule(), type, 1);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(ensemble->GetRootModule()->InsertChildModule(m));
    return m;
  }
  std::vector<uint8_t> Save() {
    MemoryFile file;
    file.openOwned(3, 4096, 4096);
    WriteEnsembleStructure(ensemble.get(), file);
    return std::vector<uint8_t>(file.data(), file.data() + file.usedSize());
  }
  // The by-value copy gives openBuffer writable storage that lasts until reading ends. Loading
  // creates modules too, so the test factory must still be set.
  static std::unique_ptr<TEnsemble> Load(std::vector<uint8_t> bytes) {
    auto into = std::make_unique<TEnsemble>(nullptr);
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    ReadEnsembleStructure(into.get(), in);
    return into;
  }
  std::unique_ptr<TEnsemble> ensemble;
};

TEST_F(ViewParamsFile, FourKindsKeepTheirRecordsAndAPictureIsStoredOnce) {
  auto image = std::make_unique<IBmp>();
  image->setSize(3, 2, true);
  // Pixel i is opaque with colour 0x010203 times i + 1. The largest factor, 6, gives 0x060C12, so
  // no channel carries into the next and each pixel is distinct.
  for (int i = 0; i < 6; ++i) image->pixels()[i] = 0xFF000000u | (0x10203u * static_cast<uint32_t>(i + 1));
  const char* kName = "view_params_once.tga";
  // Not deleted here: the records that show the picture keep it alive, and the lookups by name
  // below check that it goes with the last of them.
  IBmp* picture = (new TSharedPicture(std::move(image), kName))->GetPicture();

  TXYViewParams& xy = ParamsOf<TXYViewParams>(Add(kXY));
  xy.mStyle = 5;
  xy.mTransparency = 30;
  xy.mXLabel = "Cutoff";
  xy.mSetting7 = 3;
  xy.SetColor(1, 0xFF102030u);
  xy.SetPicture(picture);
  TBitmapCtrlViewParams& pic = ParamsOf<TBitmapCtrlViewParams>(Add(kPicture));
  pic.mFrameSetting = 2;
  pic.mFlag = true;
  pic.SetPicture(picture);
  TWaveformViewParams& wave = ParamsOf<TWaveformViewParams>(Add(kSampler));
  wave.ChangeEditMode(3);
  wave.mXUnits.SetSampleRate(44100.0f);
  wave.mXUnits.SetUnits(TParamUnitsParams::kMilliseconds);
  wave.mXGrid.mEnabled = 1;
  wave.mXGrid.mLevelCount = 2;
  wave.mYRange.mStoredSpan = 2.5f;
  wave.mTitleStyle = 0;
  TArrayViewParams& table = ParamsOf<TArrayViewParams>(Add(kEventTable));
  table.SetDisplayStyle(TWaveformViewParams::k2D);
  table.mTableSetting = 6;
  table.mRowGrid.mOrigin = 0.5f;
  table.mRowRange.mStoredAnchor = 3.0f;

  const std::vector<uint8_t> bytes = Save();
  // Every reference names the picture; only the first carries its data.
  std::vector<int32_t> dataFlags;
  const std::string name(kName);
  // Finds each stored copy of the name and reads the four bytes after it, a flag that is 1 when
  // image data follow and 0 for a reference only. memcpy is used because the position need not be
  // aligned.
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), name.begin(), name.end())) != bytes.end();) {
    at += static_cast<long>(name.size());
    int32_t flag = 0;
    std::memcpy(&flag, &*at, 4);
    dataFlags.push_back(flag);
  }
  EXPECT_EQ(dataFlags, (std::vector<int32_t>{1, 0}));

  // The picture leaves with the last module showing it; the file brings it back.
  ensemble.reset();
  EXPECT_EQ(FindSharedPictureByName(kName), nullptr);
  ensemble = Load(bytes);
  TSModul* root = ensemble->GetRootModule();
  ASSERT_EQ(root->mNumChildren, 4);
  for (int32_t i = 0; i < 4; ++i) {
    TSModul* now = root->mppChild[i];
    auto* record = static_cast<TCtrlViewParams*>(now->mpViewParams[kViewParamsBase]);
    ASSERT_NE(record, nullptr) << i;
    EXPECT_EQ(record->GetRefCount(), 2) << i;  // both panels hold the one record
  }
  // Every field of every record is in its stored form: saved again, the file is the same.
  EXPECT_EQ(Save(), bytes);
  TXYViewParams& xyBack = ParamsOf<TXYViewParams>(root->mppChild[0]);
  TBitmapCtrlViewParams& picBack = ParamsOf<TBitmapCtrlViewParams>(root->mppChild[1]);
  EXPECT_EQ(xyBack.mStyle, 5);
  EXPECT_EQ(xyBack.mSetting7, 3);
  EXPECT_EQ(xyBack.mXLabel.ToStd(), "Cutoff");
  EXPECT_EQ(xyBack.GetColor(1), 0xFF102030u);
  // A transparency of 30 becomes alpha (25500 - 7650) / 100 = 178 in integer division.
  EXPECT_EQ(xyBack.GetColor(2) >> 24, (25500u - 255u * 30u) / 100u);
  ASSERT_NE(picBack.GetPictureA(), nullptr);
  // Compares pointers: both records must share one picture, not hold equal copies.
  EXPECT_EQ(picBack.GetPictureA(), xyBack.GetPictureA());
  // In a 3-pixel-wide image, (2, 1) is index 1 * 3 + 2 = 5, so its factor is 6.
  EXPECT_EQ(picBack.GetPictureA()->pixel(2, 1), 0xFF000000u | 0x10203u * 6u);
  EXPECT_EQ(picBack.mFrameSetting, 2);
  EXPECT_TRUE(picBack.mFlag);
  const TWaveformViewParams& waveBack = ParamsOf<TWaveformViewParams>(root->mppChild[2]);
  EXPECT_EQ(waveBack.GetEditMode(), 3);
  EXPECT_EQ(waveBack.mXUnits.GetSampleRate(), 44100.0f);
  EXPECT_EQ(waveBack.mXGrid.mLevelCount, 2);
  EXPECT_EQ(waveBack.mYRange.mStoredSpan, 2.5f);
  EXPECT_EQ(waveBack.mTitleStyle, 0);
  const TArrayViewParams& tableBack = ParamsOf<TArrayViewParams>(root->mppChild[3]);
  EXPECT_EQ(tableBack.GetDisplayStyle(), TWaveformViewParams::k2D);
  EXPECT_EQ(tableBack.mTableSetting, 6);
  EXPECT_EQ(tableBack.mRowGrid.mOrigin, 0.5f);
  EXPECT_EQ(tableBack.mRowRange.mStoredAnchor, 3.0f);
  ensemble.reset();
  EXPECT_EQ(FindSharedPictureByName(kName), nullptr);
}

TEST_F(ViewParamsFile, MultiPictureSendsItsHighestFrame) {
  TSModul* multi = Add(kMultiPicture);
  TAudioEngine* engine = GetAudioEngine(ensemble.get());
  ASSERT_NE(engine, nullptr);
  // Add does not update the engine in this fixture, and the module's memory checked next is needed
  // to receive the frame number.
  engine->UpdateAfterChange(ensemble->GetRootModule());
  ASSERT_NE(multi->mpMem, nullptr);
  auto image = std::make_unique<IBmp>();
  // 120 pixels split into 4 frames gives frames of 40 by 30, the size the view takes; the highest
  // frame index is 3, the value sent.
  image->setSize(40, 120, true);
  image->setFrameCount(4);
  IBmp* frames = (new TSharedPicture(std::move(image), "view_params_frames.tga"))->GetPicture();
  TBitmapCtrlViewParams& p = ParamsOf<TBitmapCtrlViewParams>(multi);
  ASSERT_TRUE(p.SetPicture(frames));
  EXPECT_EQ(multi->mpMem->GetCellValue(3, 0), 3.0f);
  EXPECT_EQ(p.ViewDataOfPanel(2)->GetSize(), TPoint(40, 30));
}

TEST_F(ViewParamsFile, TableRampRunsBetweenTheSchemeColours) {
  TSModul* m = Add(kEventTable);
  TInstr* instr = m->mpInstr;
  ASSERT_NE(instr, nullptr);
  ASSERT_NE(instr->GetColourCell(29), nullptr);
  instr->SetColour(29, 0xFF000000u);
  instr->SetColour(30, 0xFFFFFFFFu);
  instr->SetColour(31, 0x00123456u);
  TArrayViewParams& p = ParamsOf<TArrayViewParams>(m);
  // The ramp is computed from the scheme at this call, so the colours have to be set first.
  p.BuildColorRamp();
  EXPECT_EQ(p.GetRampColour(0), 0xFF000000u);
  // Halfway along the 512 steps each channel is 255 * 256 / 512 = 127.5, cut to 0x7F.
  EXPECT_EQ(p.GetRampColour(256), 0xFF7F7F7Fu);
  EXPECT_EQ(p.GetRampColour(512), 0xFFFFFFFFu);
  // The scheme colour was set with zero alpha; the end colour comes back opaque.
  EXPECT_EQ(p.GetRampEndColour(), 0xFF123456u);
  // The view colours come from the scheme too.
  instr->SetColour(25, 0xFF445566u);
  EXPECT_EQ(*p.GetSchemeColorRef(0), 0xFF445566u);
  EXPECT_EQ(p.GetSchemeColorRef(3), nullptr);
}

TEST_F(ViewParamsFile, TableNoticesReachTheTableRecord) {
  TSModul* m = Add(kEventTable);
  auto* table = new TRealArray(ensemble.get());
  table->AttachTo(m);
  ASSERT_EQ(m->mpTable, table);
  TArrayViewParams& p = ParamsOf<TArrayViewParams>(m);
  RecordingView view(m);
  p.ViewDataOfPanel(2)->AttachView(&view);
  table->NotifyClientsViews();
  // Expects exactly one refresh with every bit set, so a second notice would fail as well.
  EXPECT_EQ(view.refreshes, (std::vector<uint32_t>{0xFFFFFFFFu}));
  table->SetPath("/tmp/steps.zir");
  table->NotifyClientsName();
  // The title takes the whole path, not just the file name.
  EXPECT_EQ(p.GetTitle().ToStd(), "/tmp/steps.zir");
}

}  // namespace
