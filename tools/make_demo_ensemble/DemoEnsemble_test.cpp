#include "tools/make_demo_ensemble/DemoEnsemble.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Render.h"
#include "app/Startup.h"
#include "qb/FileName.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

namespace {

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

std::vector<float> RenderHeldNote(TEnsemble& ensemble) {
  std::vector<app::MidiNoteEvent> ev = {{0.0, true, 0, 57, 100}, {0.8, false, 0, 57, 0}};
  app::RenderResult r;
  std::string error;
  EXPECT_TRUE(app::RenderEnsemble(ensemble, ev, 0.2, r, error)) << error;
  return r.samples;
}

// The kept demo ensemble is what the tool saves, and the kept file sounds as the built one.
TEST(DemoEnsemble, TheKeptFileIsWhatTheToolMakesAndRendersAsBuilt) {
  app::StartProgram();
  auto built = std::make_unique<TEnsemble>(nullptr);
  app::BuildDemoEnsemble(*built);
  const VM::QB::testing::TempFolder folder;
  const std::string saved = folder / "demo-saved.ens";
  ASSERT_TRUE(SaveToFile(built->GetRootModule(), VM::QB::FileName(saved)));
  const std::string kept = QUORBEL_SOURCE_DIR "/resources/demo.ens";
  EXPECT_EQ(FileBytes(saved), FileBytes(kept))
      << "resources/demo.ens is stale: run make_demo_ensemble resources/demo.ens";
  auto loaded = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(loaded.get(), VM::QB::FileName(kept)));
  EXPECT_EQ(RenderHeldNote(*loaded), RenderHeldNote(*built));
}

}  // namespace
