// The decoration ensemble keeps its frames, pictures and texts through its file, and the Multi
// Picture's X output plays the sine from 220 to 880 Hz.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/MidiFileReader.h"
#include "app/Render.h"
#include "app/Startup.h"
#include "panel/BitmapView.h"
#include "panel/MacroView.h"
#include "panel/TextView.h"
#include "panel/ViewParams.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "structure/ui-records/IBmp.h"
#include "tools/make_sample_ensembles/DecorEnsemble.h"

namespace {

namespace fs = std::filesystem;

TSModul* Named(TSModul* m, const std::string& name) {
  if (m == nullptr) return nullptr;
  if (m->mName.ToStd() == name) return m;
  for (int32_t i = 0; i < m->mNumChildren; ++i)
    if (TSModul* found = Named(m->mppChild[i], name)) return found;
  return nullptr;
}

class DecorEnsemble : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    std::string pattern = (fs::temp_directory_path() / "decorXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    app::WriteDecorPictures(dir);
    TEnsemble made(nullptr);
    app::BuildDecorEnsemble(made, dir);
    file = dir + "/decor.ens";
    ASSERT_TRUE(SaveToFile(made.GetRootModule(), VM::QB::FileName(file)));
    // The file carries its pictures.
    fs::remove(dir + "/decor-frames.tga");
    fs::remove(dir + "/decor-back.tga");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir, file;
};

TEST_F(DecorEnsemble, FramesPicturesAndTextsComeBackFromTheFile) {
  TEnsemble e(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(&e, VM::QB::FileName(file)));
  TSModul* root = e.GetRootModule();
  const std::pair<const char*, uint32_t> macros[] = {
      {"Engraved", kMacroEngraved}, {"Plain", kMacroNoFrame}, {"Title", kMacroTitleBar}};
  for (const auto& [name, style] : macros) {
    TSModul* m = Named(root, name);
    ASSERT_NE(m, nullptr) << name;
    auto* data = dynamic_cast<MacroData*>(m->mpCtrlData);
    ASSERT_NE(data, nullptr) << name;
    EXPECT_EQ(data->GetViewData(1)->GetStyle(), style) << name;
    EXPECT_EQ(data->GetPicture() != nullptr, style == kMacroTitleBar) << name;
    EXPECT_NE(Named(m, std::string(name) + " level"), nullptr) << name;
  }
  for (const char* name : {"Still", "Pad"}) {
    TSModul* m = Named(root, name);
    ASSERT_NE(m, nullptr) << name;
    auto* params = FindViewParams<TBitmapCtrlViewParams>(m);
    ASSERT_NE(params, nullptr);
    ASSERT_NE(params->GetPictureA(), nullptr) << name;
    EXPECT_EQ(params->GetPictureA()->frameCount(), static_cast<uint32_t>(app::kDecorPictureFrames)) << name;
    EXPECT_EQ(ViewDataOf(m, 2)->GetSize(), TPoint(app::kDecorFrameSide, app::kDecorFrameSide)) << name;
  }
  EXPECT_EQ(FindViewParams<TBitmapCtrlViewParams>(Named(root, "Still"))->mFrameSetting, 1);
  auto* texts = dynamic_cast<TextCtrlData*>(Named(root, "Choices")->mpCtrlData);
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(texts->GetTextCount(), 3);
  EXPECT_EQ(texts->GetText(2).ToStd(), "Third");
  EXPECT_EQ(Named(root, "Caption")->mInfo.ToStd(), "Panel decorations");
}

// The sine's frequency over the middle of a one-second note, with the pad's X at its top or bottom.
double PlayedFrequency(const std::string& file, bool top) {
  TEnsemble e(nullptr);
  if (!LoadEnsembleFile(&e, VM::QB::FileName(file))) return 0.0;
  TSModul* pad = Named(e.GetRootModule(), "Pad");
  if (pad == nullptr) return 0.0;
  std::vector<app::MidiNoteEvent> events{{0.0, true, 0, 60, 100}, {1.0, false, 0, 60, 0}};
  app::RenderResult result;
  std::string error;
  const app::RenderPrepared prepared = [pad, top](std::string&) {
    pad->SetCtrlPosition(top ? pad->GetCtrlSteps() : 0, true, true);
    return true;
  };
  if (!app::RenderEnsemble(e, events, 0.1, result, error, 44100, prepared)) {
    ADD_FAILURE() << error;
    return 0.0;
  }
  const size_t from = 44100 / 5, to = 44100 * 9 / 10;
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t k = from; k < to && 2 * k + 2 < result.samples.size(); ++k) {
    if (result.samples[2 * k] <= 0.0f && result.samples[2 * k + 2] > 0.0f) {
      if (crossings == 0) first = k;
      last = k;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return 44100.0 * (crossings - 1) / static_cast<double>(last - first);
}

TEST_F(DecorEnsemble, ThePadsXPlaysTheSineFrom220To880Hz) {
  EXPECT_NEAR(PlayedFrequency(file, true), 880.0, 8.8);
  EXPECT_NEAR(PlayedFrequency(file, false), 220.0, 2.2);
}

}  // namespace
