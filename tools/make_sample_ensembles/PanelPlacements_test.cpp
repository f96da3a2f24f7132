// Every panel control of the sample ensembles stands where its file placed it: tables of
// placements (ensemble, control, stored rectangle, drawn rectangle) taken from the program's
// window run on each file, against the same file loaded without a window: every control stands
// at its stored place (its rectangle's top-left corner; the view sizes itself). A panel the
// program saved and opened again keeps every control at its stored place, and its view data are
// byte for byte those read from the file. The demo is among them. Instrument frames are left out: the
// panel window's row layout places them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/dialogs/StepSource.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "io/TInOut.h"
#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/InstrView.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "qb/FileName.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/SampleEnsemblesTestSupport.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"

namespace {

struct Placement {
  std::string ensemble, control;
  int32_t panel;
  TRect stored, drawn;
  int32_t frame;  // the module id of the frame the view stands in
};

std::string Text(const TRect& r) {
  std::ostringstream o;
  o << "(" << r.mLeft << ", " << r.mTop << ", " << r.mRight << ", " << r.mBottom << ")";
  return o.str();
}

std::vector<uint8_t> Bytes(CtrlViewData& d) {
  MemoryFile buffer;
  buffer.openOwned(3, 0, 1024);
  d.Write(buffer);
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// Every module below m with panel data, by module id.
void Collect(TSModul* m, std::map<int32_t, TSModul*>& out) {
  for (int32_t i = 0; i < m->mNumChildren; ++i) {
    TSModul* c = m->mppChild[i];
    if (c->mpCtrlData != nullptr && c->mType != kTypeInstrument) out[c->mId] = c;
    Collect(c, out);
  }
}

class PanelPlacements : public app::test::SampleEnsemblesTest {
 protected:
  // The window run on the file: the placements of its shown controls, and the controls whose
  // view data changed since the file was read.
  void Open(const std::string& file, std::vector<Placement>& table, std::vector<std::string>& changed,
            const std::string& saveAs) {
    const std::string name = std::filesystem::path(file).filename().string();
    // The file's view data, read without a window: rectangle and record of each panel.
    struct Stored {
      TRect rect[2];
      std::vector<uint8_t> bytes[2];
    };
    std::map<int32_t, Stored> stored;
    {
      auto ensemble = std::make_unique<TEnsemble>(nullptr);
      ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(file))) << name;
      std::map<int32_t, TSModul*> modules;
      Collect(ensemble->GetRootModule(), modules);
      for (const auto& [id, m] : modules)
        for (int32_t panel : {1, 2})
          if (CtrlViewData* d = m->mpCtrlData->GetViewData(panel)) {
            stored[id].rect[panel - 1] = d->GetRect();
            stored[id].bytes[panel - 1] = Bytes(*d);
          }
    }

    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    auto* application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
    ASSERT_NE(application, nullptr);
    app::test::StepSource source;
    platform::EventSource* previous = platform::setEventSource(&source);
    {
      std::ostringstream err;
      auto window = app::StartWindowRun({"--device", "File", file}, application->resourceProvider(), err);
      ASSERT_NE(window, nullptr) << name << ": " << err.str();
      TSModul* root = app::GetProgramRoot().GetEnsemble()->GetRootModule();
      std::map<int32_t, TSModul*> after;
      Collect(root, after);
      if (!saveAs.empty()) {
        EXPECT_TRUE(SaveToFile(root, VM::QB::FileName(saveAs))) << saveAs;
      }
      for (const auto& [id, m] : after) {
        const auto was = stored.find(id);
        if (was == stored.end()) continue;  // made by the opening (loose root controls wrapped)
        for (int32_t panel : {1, 2}) {
          CtrlViewData* now = m->mpCtrlData->GetViewData(panel);
          if (now == nullptr) continue;
          const std::string control = m->mName.ToStd() + (panel == 1 ? " (A)" : " (B)");
          if (Bytes(*now) != was->second.bytes[panel - 1]) changed.push_back(name + ": " + control);
          for (CtrlView* view : {now->GetFirstView(), now->GetSecondView()})
            if (view != nullptr)
              table.push_back({name, control, panel, was->second.rect[panel - 1], view->QuorbelPXGControlBase::GetRect(),
                             m->mpParent != nullptr ? m->mpParent->mId : -1});
        }
      }
    }
    app::StopRootAudio();
    platform::setEventSource(previous);
    app::TheMainModule().exit(true);
  }
};

// The demo written beside the sample ensembles in the folder, as its tool makes it; the files of
// them all, sorted.
std::vector<std::string> WriteDemoBeside(const std::string& dir) {
  auto demo = std::make_unique<TEnsemble>(nullptr);
  app::BuildDemoEnsemble(*demo);
  EXPECT_TRUE(SaveToFile(demo->GetRootModule(), VM::QB::FileName(dir + "/demo.ens")));
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".ens") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// No view lies over another view of its frame: the rectangles the program lays out (control,
// label and value box together) of two views of one frame on one panel share no pixel.
TEST_F(PanelPlacements, NoViewOfTheSampleEnsemblesLiesOverAnotherOfItsFrame) {
  const std::vector<std::string> files = WriteDemoBeside(dir_);
  ASSERT_GE(files.size(), 25u) << "the sample ensembles were not all written";
  std::vector<Placement> table;
  std::vector<std::string> changed;
  for (const std::string& f : files) {
    Open(f, table, changed, "");
    if (HasFatalFailure()) return;
  }
  std::map<std::string, int> views;
  for (const Placement& p : table) ++views[p.ensemble];
  // Every ensemble with controls shows them (the Player's audio-in.ens has none).
  for (const std::string& f : files) {
    const std::string name = std::filesystem::path(f).filename().string();
    if (name != "audio-in.ens") {
      EXPECT_GT(views[name], 0) << f << " shows no view";
    }
  }
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) {
      const Placement &a = table[i], &b = table[j];
      if (a.ensemble != b.ensemble || a.panel != b.panel || a.frame != b.frame) continue;
      EXPECT_FALSE(a.drawn.Intersects(b.drawn)) << a.ensemble << ": " << a.control << " " << Text(a.drawn) << " lies over "
                                  << b.control << " " << Text(b.drawn);
    }
}

TEST_F(PanelPlacements, EveryControlOfTheSampleEnsemblesStandsAtItsStoredPlace) {
  const std::vector<std::string> files = WriteDemoBeside(dir_);
  ASSERT_GE(files.size(), 10u) << "the sample ensembles were not all written";
  std::vector<Placement> table, again;
  std::vector<std::string> changed, changedAgain;
  for (const std::string& f : files) {
    // As the tools made it: every placed control at its place (on the 4-pixel grid the panel
    // keeps, with the size its view takes); then saved by the program and opened again.
    Open(f, table, changed, f + ".saved.ens");
    if (HasFatalFailure()) return;
    Open(f + ".saved.ens", again, changedAgain, "");
    if (HasFatalFailure()) return;
  }
  ASSERT_GE(table.size(), files.size()) << "every sample ensemble shows controls";
  // The opening wraps loose root controls into an instrument as new modules: the saved file
  // holds them, and the second table takes them in.
  ASSERT_GE(again.size(), table.size()) << "the saved panels show every control";
  for (const Placement& p : table) {
    if (p.stored == TRect(0, 0, 0, 0)) continue;  // never placed: the panel places it
    const TPoint at(p.stored.mLeft & ~3, p.stored.mTop & ~3);
    EXPECT_TRUE(p.drawn.TopLeft() == at) << p.ensemble << ", " << p.control << ": stored " << Text(p.stored)
                                         << ", drawn " << Text(p.drawn);
  }
  for (const Placement& p : again)
    EXPECT_TRUE(p.drawn.TopLeft() == p.stored.TopLeft()) << p.ensemble << ", " << p.control << ": stored "
                                                         << Text(p.stored) << ", drawn " << Text(p.drawn);
  for (const std::string& c : changedAgain) ADD_FAILURE() << c << ": its view data changed when the panel opened";
}

}  // namespace
