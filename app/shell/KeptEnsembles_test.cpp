// Every ensemble file kept in the source tree (the embedded one in resources/, those of the
// testdata folders) loads, and saving it again gives the bytes that were read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Startup.h"
#include "qb/FileName.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/ModViewData.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The kept ensembles: resources/ and every folder named testdata below the source tree.
std::vector<fs::path> KeptEnsembles() {
  const fs::path root(QUORBEL_SOURCE_DIR);
  std::vector<fs::path> found;
  // Looks at one folder without going deeper. A missing folder makes directory_iterator throw, so
  // a tree without resources/ fails the test.
  auto collect = [&found](const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".ens") found.push_back(e.path());
  };
  collect(root / "resources");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (!it->is_directory()) continue;
    // A prefix test: "build" and "build-debug" are both left out, so ensembles copied there are
    // not collected. The root's own name is not tested.
    if (name.rfind("build", 0) == 0 || name[0] == '.') {
      it.disable_recursion_pending();
    } else if (name == "testdata") {
      collect(it->path());
    }
  }
  return found;
}

TEST(KeptEnsembles, LoadThenSaveIsByteIdentical) {
  ASSERT_TRUE(app::StartProgram());
  const std::vector<fs::path> files = KeptEnsembles();
  // With an empty list the loop below would pass without checking a file.
  ASSERT_FALSE(files.empty());
  const VM::QB::testing::TempFolder folder;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    auto ensemble = std::make_unique<TEnsemble>(nullptr);
    ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(path.string())));
    // Files of the same name from two folders share this path, so each has to be compared before
    // the next turn saves.
    const std::string saved = folder / ("kept-" + path.filename().string());
    ASSERT_TRUE(SaveToFile(ensemble->GetRootModule(), VM::QB::FileName(saved)));
    const std::string read = Bytes(path), written = Bytes(saved);
    EXPECT_EQ(written.size(), read.size());
    // The comparison stops at the end of the shorter string. If 100 bytes were read and 120
    // written with the same start, this check passes and only the size check above fails.
    const auto diff = std::mismatch(read.begin(), read.end(), written.begin(), written.end());
    EXPECT_TRUE(diff.first == read.end()) << "first difference at byte " << (diff.first - read.begin());
  }
}

// Module boxes and an instrument's structure-window placements travel in the file.
TEST(KeptEnsembles, ModuleBoxesSurviveASaveAndLoad) {
  ASSERT_TRUE(app::StartProgram());
  const VM::QB::testing::TempFolder folder;
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(std::string(QUORBEL_SOURCE_DIR) + "/resources/demo.ens")));
  TSModul* top = ensemble->GetRootModule();
  ASSERT_GT(top->mNumChildren, 0);
  std::vector<TRect> boxes;
  for (int32_t i = 0; i < top->mNumChildren; ++i) {
    TSModul* m = top->mppChild[i];
    if (m->mpModViewData == nullptr) m->mpModViewData = CreateModViewData(m);
    ASSERT_NE(m->mpModViewData, nullptr);
    // The numbers differ by child and by axis, so swapped modules or coordinates show: child 2
    // gets (20, 40, 84, 72).
    boxes.emplace_back(10 * i, 20 * i, 10 * i + 64, 20 * i + 32);
    m->mpModViewData->SetRect(boxes.back(), false);
    // Placements exist only in this kind of view data; other modules are checked for their box
    // alone.
    if (auto* s = dynamic_cast<ModViewWithStructureData*>(m->mpModViewData)) {
      s->Placement(1, 3).Setup(1, TPoint(70, 80), TRect(0, 0, 400, 300), 2);
      s->Placement(1, 3).SetValid(true);
    }
  }
  const std::string saved = folder / "boxes.ens";
  ASSERT_TRUE(SaveToFile(top, VM::QB::FileName(saved)));
  auto again = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(again.get(), VM::QB::FileName(saved)));
  TSModul* read = again->GetRootModule();
  // Stops here on a different count, as the loop below indexes boxes by the child's position.
  ASSERT_EQ(read->mNumChildren, top->mNumChildren);
  for (int32_t i = 0; i < read->mNumChildren; ++i) {
    ModViewData* box = read->mppChild[i]->mpModViewData;
    ASSERT_NE(box, nullptr) << i;
    EXPECT_EQ(box->GetRect(), boxes[static_cast<size_t>(i)]) << i;
    if (auto* s = dynamic_cast<ModViewWithStructureData*>(box)) {
      EXPECT_TRUE(s->Placement(1, 3).IsValid());
      EXPECT_EQ(s->Placement(1, 3).GetPos(), TPoint(70, 80));
    }
  }
}

}  // namespace
