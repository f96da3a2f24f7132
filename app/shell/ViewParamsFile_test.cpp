// View parameters in ensemble files: an XY, a picture, a sampler and an event table module keep
// their records through the program's own saver and loader (and a tapedeck and an audio table
// through the executable too), a picture both records show is
// stored once, a Multi Picture module announces its frames, and a table's colour ramp comes from
// the instrument's scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/program/ProgramTestSupport.h"
#include "app/shell/Startup.h"
#include "audiofiles/RealArray.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "io/TInOut.h"
#include "panel/PanelData.h"
#include "panel/ParamsViewData.h"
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

constexpr int32_t kXY = 25;
constexpr int32_t kPicture = 32;
constexpr int32_t kMultiPicture = 33;
constexpr int32_t kSampler = 220;
constexpr int32_t kEventTable = 421;
constexpr int32_t kAudioTable = 208;
constexpr int32_t kTapedeck = 440;

// The casts are unchecked, so P must be the record class of the module's kind: a tapedeck takes
// TWaveformViewParams like the sampler, an audio table TArrayViewParams like the event table.
// Asking panel 1 is enough because both panels hold the same record. The reference must not be
// used once the ensemble is gone.
template <class P>
P& ParamsOf(TSModul* m) {
  return *static_cast<CtrlViewWithParamsData<P>*>(m->mpCtrlData->GetViewData(1))->GetParams();
}

class ViewParamsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  void TearDown() override { ensemble.reset(); }
  // Modules land under the root in the order they are added, and the tests later find them by that
  // index in mppChild. The checks are EXPECT because a gtest ASSERT cannot stand in a function
  // that returns a value.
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
    // The bytes are copied out because the memory file owns its buffer and goes away on return.
    return std::vector<uint8_t>(file.data(), file.data() + file.usedSize());
  }
  // The bytes come by value, so the reader works on a buffer of its own that lives until the read
  // has ended.
  static std::unique_ptr<TEnsemble> Load(std::vector<uint8_t> bytes) {
    auto into = std::make_unique<TEnsemble>(nullptr);
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    ReadEnsembleStructure(into.get(), in);
    return into;
  }
  std::unique_ptr<TEnsemble> ensemble;
};

// Sets non-default values in four kinds of record, saves, drops the ensemble, loads, and compares
// twice: the whole file byte for byte, then single fields. The byte comparison alone would miss a
// field that is lost on the first save, since it would be missing from both files.
TEST_F(ViewParamsFile, FourKindsKeepTheirRecordsAndAPictureIsStoredOnce) {
  auto image = std::make_unique<IBmp>();
  image->setSize(3, 2, true);
  // Each of the six pixels gets a different value, so a swapped row or column would show up. The
  // last one, index 5, becomes 0xFF060C12.
  for (int i = 0; i < 6; ++i) image->pixels()[i] = 0xFF000000u | (0x10203u * static_cast<uint32_t>(i + 1));
  const char* kName = "view_params_once.tga";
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
  // The same picture as the XY's, so the file has two references to it and the saver has a
  // duplicate to avoid.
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
  // Finds each occurrence of the name in the raw bytes and reads the 32-bit word right behind it,
  // which is 1 where picture data follows and 0 for a mere reference. Stepping past the name keeps
  // the next search from finding the same place again.
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), name.begin(), name.end())) != bytes.end();) {
    at += static_cast<long>(name.size());
    int32_t flag = 0;
    std::memcpy(&flag, &*at, 4);
    dataFlags.push_back(flag);
  }
  // Two entries mean two references, and their order puts the data with the first one, so a reader
  // going forward has the picture before the second reference names it.
  EXPECT_EQ(dataFlags, (std::vector<int32_t>{1, 0}));

  // The picture leaves with the last module showing it; the file brings it back.
  ensemble.reset();
  EXPECT_EQ(FindSharedPictureByName(kName), nullptr);
  ensemble = Load(bytes);
  TSModul* root = ensemble->GetRootModule();
  // The children come back in the order they were added: XY, picture, sampler, event table.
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
  // Colour 2 was not set, so its top byte follows from the transparency of 30: (25500 - 7650) /
  // 100 gives 178 in integer arithmetic. Colour 1 was set explicitly and keeps its 0xFF.
  EXPECT_EQ(xyBack.GetColor(2) >> 24, (25500u - 255u * 30u) / 100u);
  ASSERT_NE(picBack.GetPictureA(), nullptr);
  // Compares pointers, not pixels: after loading, both records must share one picture object
  // again.
  EXPECT_EQ(picBack.GetPictureA(), xyBack.GetPictureA());
  // Column 2 of row 1 in a picture 3 wide is index 1 * 3 + 2 = 5, which was filled with the factor
  // 6.
  EXPECT_EQ(picBack.GetPictureA()->pixel(2, 1), 0xFF000000u | 0x10203u * 6u);
  EXPECT_EQ(picBack.mFrameSetting, 2);
  EXPECT_TRUE(picBack.mFlag);
  const TWaveformViewParams& waveBack = ParamsOf<TWaveformViewParams>(root->mppChild[2]);
  EXPECT_EQ(waveBack.GetEditMode(), 3);
  EXPECT_EQ(waveBack.mXUnits.GetSampleRate(), 44100.0f);
  EXPECT_EQ(waveBack.mXGrid.mLevelCount, 2);
  // The stored floats compared here, such as 2.5, 0.5 and 3.0, are exact in binary, so plain
  // equality is enough.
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

// Setting a picture on a Multi Picture module must reach its engine memory as well as its view
// size.
TEST_F(ViewParamsFile, MultiPictureSendsItsHighestFrame) {
  TSModul* multi = Add(kMultiPicture);
  TAudioEngine* engine = GetAudioEngine(ensemble.get());
  ASSERT_NE(engine, nullptr);
  // The module needs its engine memory before the picture is set, as the frame number is looked
  // for there. The check on mpMem below confirms that this update provided it.
  engine->UpdateAfterChange(ensemble->GetRootModule());
  ASSERT_NE(multi->mpMem, nullptr);
  auto image = std::make_unique<IBmp>();
  image->setSize(40, 120, true);
  image->setFrameCount(4);
  IBmp* frames = (new TSharedPicture(std::move(image), "view_params_frames.tga"))->GetPicture();
  TBitmapCtrlViewParams& p = ParamsOf<TBitmapCtrlViewParams>(multi);
  ASSERT_TRUE(p.SetPicture(frames));
  // Four frames count from 0, so the highest is 3. The first argument is also 3 but selects the
  // cell; the expected value is the frame.
  EXPECT_EQ(multi->mpMem->GetCellValue(3, 0), 3.0f);
  // The frames are stacked: a height of 120 over 4 frames gives 30 each, and the view takes the
  // size of one frame.
  EXPECT_EQ(p.ViewDataOfPanel(2)->GetSize(), TPoint(40, 30));
}

// Colours 29 and 30 of the instrument are the two ends of the ramp, and 31 is the separate end
// colour. Black and white make the steps between easy to work out by hand.
TEST_F(ViewParamsFile, TableRampRunsBetweenTheSchemeColours) {
  TSModul* m = Add(kEventTable);
  TInstr* instr = m->mpInstr;
  ASSERT_NE(instr, nullptr);
  ASSERT_NE(instr->GetColourCell(29), nullptr);
  instr->SetColour(29, 0xFF000000u);
  instr->SetColour(30, 0xFFFFFFFFu);
  instr->SetColour(31, 0x00123456u);
  TArrayViewParams& p = ParamsOf<TArrayViewParams>(m);
  // Called after the scheme colours are set, so that the ramp is made from them.
  p.BuildColorRamp();
  EXPECT_EQ(p.GetRampColour(0), 0xFF000000u);
  // Entry 256 is halfway to 512: 255 * 256 / 512 is 127.5, cut to 127, which is 0x7F in each
  // colour channel.
  EXPECT_EQ(p.GetRampColour(256), 0xFF7F7F7Fu);
  EXPECT_EQ(p.GetRampColour(512), 0xFFFFFFFFu);
  // The scheme colour was set with a top byte of 0, and the ramp's end colour comes back with 0xFF
  // there.
  EXPECT_EQ(p.GetRampEndColour(), 0xFF123456u);
  // The view colours come from the scheme too.
  instr->SetColour(25, 0xFF445566u);
  // No rebuild comes between the change and this read: view colours are looked up in the scheme
  // and do not depend on the ramp. An index without a scheme colour, such as 3, gives null.
  EXPECT_EQ(*p.GetSchemeColorRef(0), 0xFF445566u);
  EXPECT_EQ(p.GetSchemeColorRef(3), nullptr);
}

// Follows two notices from a table to the module it is attached to: a data change must refresh the
// view, and a name change must reach the record's title.
TEST_F(ViewParamsFile, TableNoticesReachTheTableRecord) {
  TSModul* m = Add(kEventTable);
  auto* table = new TRealArray(ensemble.get());
  table->AttachTo(m);
  ASSERT_EQ(m->mpTable, table);
  TArrayViewParams& p = ParamsOf<TArrayViewParams>(m);
  RecordingView view(m);
  p.ViewDataOfPanel(2)->AttachView(&view);
  table->NotifyClientsViews();
  // Exactly one refresh with all bits set, so a notice delivered twice would fail here too.
  EXPECT_EQ(view.refreshes, (std::vector<uint32_t>{0xFFFFFFFFu}));
  table->SetPath("/tmp/steps.zir");
  table->NotifyClientsName();
  // The title is the whole path, not just the file name.
  EXPECT_EQ(p.GetTitle().ToStd(), "/tmp/steps.zir");
}

// The program's factory gives every kind with a record its view data: both panels hold the one
// record of the kind's slot, and the view data start at the kind's size.
TEST_F(ViewParamsFile, EachKindSharesOneRecordBetweenItsPanels) {
  struct Case {
    int32_t type;
    int32_t slot;
    TPoint size;
  };
  const Case cases[] = {
      {kXY, kViewParamsXY, {150, 150}},          {kPicture, kViewParamsPicture, {32, 32}},
      {kMultiPicture, kViewParamsPicture, {32, 32}}, {kSampler, kViewParamsWaveform, {200, 104}},
      {kTapedeck, kViewParamsWaveform, {200, 104}}, {kEventTable, kViewParamsTable, {384, 128}},
      {kAudioTable, kViewParamsTable, {384, 128}},
  };
  // All seven modules join the same ensemble, so this also shows that several modules of related
  // kinds, such as sampler and tapedeck, get along side by side.
  for (const Case& c : cases) {
    TSModul* m = Add(c.type);
    ASSERT_NE(m->mpCtrlData, nullptr) << c.type;
    EXPECT_EQ(m->mpCtrlData->GetVersion(), 1) << c.type;
    auto* record = static_cast<TCtrlViewParams*>(m->mpViewParams[c.slot]);
    ASSERT_NE(record, nullptr) << c.type;
    // The kind's own slot and the base slot are two ways to the same record.
    EXPECT_EQ(record, m->mpViewParams[kViewParamsBase]) << c.type;
    // The count is 2 although two slots and two panels lead to the record: each panel holds one
    // reference and the slots add none.
    EXPECT_EQ(record->GetRefCount(), 2) << c.type;
    for (int32_t panel : {1, 2}) EXPECT_EQ(m->mpCtrlData->GetViewData(panel)->GetSize(), c.size) << c.type;
  }
}

// Picture rectangles of files older than 331 lie 4 pixels up and left of their frame now.
TEST_F(ViewParamsFile, OlderPictureRectanglesMoveIntoTheirFrame) {
  for (int32_t version : {330, 331}) {
    // A new module for each version, so the second read does not start from the rectangle left by
    // the first.
    TSModul* m = Add(kPicture);
    // The four words from 10 to 52 are the rectangle's left, top, right and bottom; the last two
    // repeat its width and height, 42 - 10 and 52 - 20.
    const Words base = Words().i(2).i(0).i(10).i(20).i(42).i(52).i(32).i(32);
    const Words noPicture = Words().i(0).i(0).i(0);
    Words block = Words().i(1).i(2).w(base);
    block.repeat(0, 4).repeat(0, 3).w(noPicture).w(noPicture).w(base);
    MemoryFile in;
    in.openBuffer(1, block.bytes.data(), static_cast<unsigned>(block.bytes.size()));
    m->mpCtrlData->Read(in, version);
    // The reader must stop exactly at the end of the block. Stopping elsewhere would mean it took
    // the layout differently, even if the rectangles happened to match.
    EXPECT_EQ(in.tell(), block.bytes.size()) << version;
    // Version 330 turns (10, 20, 42, 52) into (14, 24, 46, 56), while 331 leaves it alone. The two
    // versions lie on either side of the limit, so a limit off by one fails.
    const int32_t d = version < 331 ? 4 : 0;
    for (int32_t panel : {1, 2}) {
      EXPECT_EQ(m->mpCtrlData->GetViewData(panel)->GetRect(), TRect(10 + d, 20 + d, 42 + d, 52 + d)) << version;
    }
  }
}

#ifdef QUORBEL_PROGRAM
// Saved by the program, the ensemble plays in the executable, and read back it gives the same
// records: saved again, the file is the same, byte for byte.
TEST_F(ViewParamsFile, TheExecutablePlaysWhatTheProgramSavedAndTheRecordsComeBack) {
  namespace fs = std::filesystem;
  // Not const, because mkdtemp replaces the six X characters in place with the name it has chosen.
  std::string dir = (fs::temp_directory_path() / "viewparamsexeXXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  TXYViewParams& xy = ParamsOf<TXYViewParams>(Add(kXY));
  xy.mStyle = 4;
  xy.mYLabel = "Res";
  ParamsOf<TBitmapCtrlViewParams>(Add(kPicture)).mFrameSetting = 1;
  ParamsOf<TWaveformViewParams>(Add(kSampler)).mXGrid.mLevelCount = 3;
  TWaveformViewParams& deck = ParamsOf<TWaveformViewParams>(Add(kTapedeck));
  deck.ChangeEditMode(2);
  deck.mYRange.mStoredSpan = 0.25f;
  ParamsOf<TArrayViewParams>(Add(kEventTable)).mTableSetting = 2;
  TArrayViewParams& audio = ParamsOf<TArrayViewParams>(Add(kAudioTable));
  audio.SetDisplayStyle(TWaveformViewParams::k2D);
  audio.mRowGrid.mOrigin = 0.75f;
  const std::string first = dir + "/kinds.ens", second = dir + "/again.ens", played = dir + "/played.ens";
  // This file must be written before the output module is added: it is the one loaded and compared
  // below, with six modules, while the played file has seven.
  ASSERT_TRUE(SaveToFile(ensemble->GetRootModule(), VM::QB::FileName(first)));
  // The executable plays only an ensemble with an output (whose inputs follow the device, so
  // the byte comparison below leaves it out).
  Add(kTypeAudioOut);
  ASSERT_TRUE(SaveToFile(ensemble->GetRootModule(), VM::QB::FileName(played)));
  // The executable runs on the file with the output and renders to a wave file. A zero status and
  // an existing file are what is checked, not the sound itself.
  const apptest::Outcome run = apptest::RunExecutable(dir, {played, "--out", dir + "/kinds.wav"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir + "/kinds.wav"));

  auto loaded = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(loaded.get(), VM::QB::FileName(first)));
  TSModul* root = loaded->GetRootModule();
  // Indices follow the order of adding: 0 is the XY, 3 the tapedeck and 5 the audio table.
  ASSERT_EQ(root->mNumChildren, 6);
  for (int32_t i = 0; i < 6; ++i) {
    auto* record = static_cast<TCtrlViewParams*>(root->mppChild[i]->mpViewParams[kViewParamsBase]);
    ASSERT_NE(record, nullptr) << i;
    EXPECT_EQ(record->GetRefCount(), 2) << i;
  }
  EXPECT_EQ(ParamsOf<TXYViewParams>(root->mppChild[0]).mYLabel.ToStd(), "Res");
  EXPECT_EQ(ParamsOf<TWaveformViewParams>(root->mppChild[3]).GetEditMode(), 2);
  EXPECT_EQ(ParamsOf<TWaveformViewParams>(root->mppChild[3]).mYRange.mStoredSpan, 0.25f);
  EXPECT_EQ(ParamsOf<TArrayViewParams>(root->mppChild[5]).GetDisplayStyle(), TWaveformViewParams::k2D);
  EXPECT_EQ(ParamsOf<TArrayViewParams>(root->mppChild[5]).mRowGrid.mOrigin, 0.75f);
  ASSERT_TRUE(SaveToFile(root, VM::QB::FileName(second)));
  const std::string before = apptest::ReadWhole(first), after = apptest::ReadWhole(second);
  EXPECT_EQ(after.size(), before.size());
  // Stops at the first difference or at the end of the shorter file, so the files are equal only
  // if both iterators reached their ends. The first iterator also gives the byte offset for the
  // message.
  const auto differ = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
  EXPECT_TRUE(differ.first == before.end() && differ.second == after.end())
      << "first difference at byte " << (differ.first - before.begin());
  loaded.reset();
  fs::remove_all(dir);
}
#endif

}  // namespace
