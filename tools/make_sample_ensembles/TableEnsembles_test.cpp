// tables.ens loads through the program with both tables stored in the file, their view settings
// and the Grid's cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/shell/Startup.h"
#include "audiofiles/RealArray.h"
#include "panel/WaveformViewParams.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"

namespace {

namespace fs = std::filesystem;

// Writes the sample ensembles into a temporary directory, loads tables.ens back and compares the
// two table modules, found by name, with what the builder set. The program is started before
// anything is written or loaded.
TSModul* Named(TEnsemble& e, const char* name) {
  TSModul* found = nullptr;
  e.GetRootModule()->Walk([&](TSModul* m) {
    if (m->mName == TStr(name)) found = m;
    return found == nullptr;
  });
  return found;
}

TEST(TableEnsemble, BothTablesComeBackFromTheFile) {
  app::StartProgram();
  std::string pattern = (fs::temp_directory_path() / "tablesXXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::string error;
  ASSERT_TRUE(app::WriteSampleEnsembles(pattern, error)) << error;
  {
    // The inner block destroys the ensemble before the directory with its file is removed.
    TEnsemble ensemble(nullptr);
    ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(pattern + "/tables.ens")));
    TSModul* wave = Named(ensemble, "Wave");
    TSModul* grid = Named(ensemble, "Grid");
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(wave->mpTable, nullptr);
    ASSERT_NE(grid->mpTable, nullptr);
    // 208 is the builder's kAudioTable.
    EXPECT_EQ(wave->mType, 208);
    EXPECT_EQ(wave->mpTable->mWidth, 64);
    EXPECT_EQ(wave->mpTable->mHeight, 1);
    EXPECT_EQ(grid->mpTable->mWidth, 16);
    EXPECT_EQ(grid->mpTable->mHeight, 8);
    // At takes the column first, so this is column 5 of row 3. 5/16 is exact in binary, which
    // allows comparing without a tolerance.
    EXPECT_EQ(grid->mpTable->At(5, 3), 5.0f / 16.0f);
    // The flag marks the table as stored with its module.
    EXPECT_EQ(grid->mpArrayModParams->mStoreFlag, 1);
    EXPECT_EQ(FindViewParams<TArrayViewParams>(grid)->GetDisplayStyle(), TWaveformViewParams::k2D);
    EXPECT_EQ(FindViewParams<TArrayViewParams>(wave)->GetEditMode(), TWaveformViewParams::kEditControl);
  }
  fs::remove_all(pattern);
}

}  // namespace
