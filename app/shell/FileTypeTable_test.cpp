// Tests of the program's file-type table and data-type ids as the program's start-up fills them.
#include "app/shell/FileTypeTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/Startup.h"
#include "qb/FileTypes.h"
#include "qb/ProgramFileTypes.h"

namespace {

using namespace VM::QB;

// Checks the process-wide file-type handles, groups and drag-type ids against literal expected
// values. Start-up fills the handles, lookup by extension must lead back to those same handles,
// and shutdown must null them. Because this state is global, the first two tests bring the program
// to the state they need by starting or stopping it themselves. The id test calls its own register
// and unregister pair and does not start the program.
TEST(FileTypeTable, TheStartUpRegistersTheProgramsTypesAndGroups) {
  ASSERT_TRUE(app::StartProgramWithoutDevices());
  ASSERT_TRUE(AreProgramFileTypesRegistered());
  struct Case {
    const char* extension;
    FileTypeHandle* type;
    const char* singular;
  };
  const Case cases[] = {
      {"ens", &gFileTypeEnsemble, "Ensemble"},     {"ism", &gFileTypeInstrument, "Instrument"},
      {"mdl", &gFileTypeMacro, "Macro"},           {"map", &gFileTypeSampleMap, "Audiofile Map"},
      {"ssf", &gFileTypeSnapshot, "Snapshot File"}, {"zir", &gFileTypeTable, "Vellmark Table File"},
      // Tables saved under the earlier extension still open as tables.
      {"vtf", &gFileTypeTable, "Vellmark Table File"}, {"tga", &gFileTypeTga, "TGA Image File"},
      {"txt", &gFileTypeText, "Text File"},         {"asc", &gFileTypeText, "Text File"},
      {"htm", &gFileTypeWebDocument, "Web document"}, {"html", &gFileTypeWebDocument, "Web document"},
      {"wav", &gFileTypeWav, "WAV File"},           {"mid", &gFileTypeMidi, "MIDI File"},
      {"bmp", &gFileTypeBitmap, "Bitmap File"},     {"exe", &gFileTypeExecutable, "Executable File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    // Stops the test on a null handle, since the singular name is read through it below; a failed
    // lookup alone lets the other cases go on.
    ASSERT_NE(*c.type, nullptr);
    EXPECT_EQ(FindFileTypeByExtension(c.extension), *c.type);
    EXPECT_EQ((*c.type)->mSingular, c.singular);
  }
  // Two extensions lead to the table type, so this pins which one comes first: "zir", with "vtf"
  // still found by lookup.
  EXPECT_STREQ(FirstExtensionOf(gFileTypeTable), "zir");
  EXPECT_EQ(gFileTypeAny, BuiltinFileType(kTypeUnknown));
  EXPECT_EQ(gFileTypeFolder, BuiltinFileType(kTypeDirectory));
  // Table dialogs read table files and import WAV and AIFF files; maps have a group of their own.
  ASSERT_NE(gFileGroupTables, nullptr);
  // Vector equality also fixes the order of the types in the group, not just which ones it holds.
  EXPECT_EQ(gFileGroupTables->mTypes, (std::vector<FileTypeHandle>{gFileTypeTable, gFileTypeWav, gFileTypeAiff}));
  EXPECT_EQ(gFileGroupTables->mPlural, "Table Files");
  EXPECT_EQ(gFileGroupSampleMaps->mTypes, std::vector<FileTypeHandle>{gFileTypeSampleMap});
  EXPECT_EQ(gFileGroupImages->mTypes, (std::vector<FileTypeHandle>{gFileTypeTga, gFileTypeBitmap}));
  EXPECT_EQ(gFileGroupAllFiles, BuiltinFileTypeGroup(0));
  EXPECT_EQ(gFileGroupAudioFiles, BuiltinFileTypeGroup(1));

  // A second registration changes nothing; the shutdown clears every handle, a new start fills
  // the table again.
  FileTypeHandle table = gFileTypeTable;
  app::RegisterFileTypes();
  // Comparing with the handle saved before the call shows that the type was not replaced by a new
  // object.
  EXPECT_EQ(gFileTypeTable, table);
  EXPECT_EQ(FindFileTypeByExtension("zir"), table);
  app::StopProgram();
  EXPECT_FALSE(AreProgramFileTypesRegistered());
  EXPECT_EQ(gFileTypeTable, nullptr);
  EXPECT_EQ(gFileGroupTables, nullptr);
  ASSERT_TRUE(app::StartProgramWithoutDevices());
  ASSERT_NE(gFileTypeTable, nullptr);
  EXPECT_EQ(FindFileTypeByExtension("asc"), gFileTypeText);
  app::StopProgram();
}

TEST(FileTypeTable, WithoutTheRegistryEveryHandleStaysNull) {
  // Stopping first makes the result independent of whatever an earlier test in the same process
  // left running.
  app::StopProgram();
  app::RegisterFileTypes();
  EXPECT_FALSE(AreProgramFileTypesRegistered());
  EXPECT_EQ(gFileTypeEnsemble, nullptr);
  EXPECT_EQ(gFileGroupTables, nullptr);
}

TEST(FileTypeTable, TheDataTypeIdsAreTheSameInEveryRun) {
  // The second pass shows that unregistering restarts the numbering: ids that kept counting would
  // begin at 32771 instead of 32768.
  for (int run = 0; run < 2; ++run) {
    app::RegisterDataTypeIds();
    EXPECT_EQ(app::gDragTypeFiles, 32768u);
    EXPECT_EQ(app::gDragTypeWire, 32769u);
    EXPECT_EQ(app::gDragTypeModule, 32770u);
    app::UnregisterDataTypeIds();
    EXPECT_EQ(app::gDragTypeWire, 0u);
  }
}

}  // namespace
