// The decoration ensemble keeps its frames, pictures and texts through its file, the Multi
// Picture's X output plays the sine from 220 to 880 Hz, and in the window run its panel shows the
// frames, pictures and texts: a click at the pad's top-right pixel sends X and Y to their tops,
// and the Choice fader at its top makes the Multi Text show its third text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/program/MidiFileReader.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "panel/PanelEntryControls.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "structure/TInstr.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/WindowEvents.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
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

// Searches depth first, a module before its children, and returns the first match, so of two
// modules with one name the earlier in child order wins. A null module or an unknown name gives
// nullptr.
TSModul* Named(TSModul* m, const std::string& name) {
  if (m == nullptr) return nullptr;
  if (m->mName.ToStd() == name) return m;
  for (int32_t i = 0; i < m->mNumChildren; ++i)
    if (TSModul* found = Named(m->mppChild[i], name)) return found;
  return nullptr;
}

// Every test gets its own temporary folder with a freshly saved decor.ens. The ensemble it was
// saved from is local to SetUp and gone when the test body runs, so the tests see only what the
// file brings back.
class DecorEnsemble : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    // mkdtemp replaces the six X characters in place, so the string must be writable and names the
    // real folder only after the call.
    std::string pattern = (fs::temp_directory_path() / "decorXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // The pictures must be on disk before the build, which throws when it cannot read one.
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
    // Only the title-bar macro was given a picture, so the other two must come back without one.
    EXPECT_EQ(data->GetPicture() != nullptr, style == kMacroTitleBar) << name;
    EXPECT_NE(Named(m, std::string(name) + " level"), nullptr) << name;
  }
  for (const char* name : {"Still", "Pad"}) {
    TSModul* m = Named(root, name);
    ASSERT_NE(m, nullptr) << name;
    auto* params = FindViewParams<TBitmapCtrlViewParams>(m);
    ASSERT_NE(params, nullptr);
    ASSERT_NE(params->GetPictureA(), nullptr) << name;
    // The TGA is a plain strip of 32 by 128 pixels. Its division into four frames was set on the
    // picture during the build, so the ensemble file has to carry that number as well.
    EXPECT_EQ(params->GetPictureA()->frameCount(), static_cast<uint32_t>(app::kDecorPictureFrames)) << name;
    // The view has the size of one frame, 32 by 32, not of the whole strip.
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
  // The note lasts from 0 to 1 s. Its number 60 has no part in the result, as the sine takes its
  // pitch from the pad.
  std::vector<app::MidiNoteEvent> events{{0.0, true, 0, 60, 100}, {1.0, false, 0, 60, 0}};
  app::RenderResult result;
  std::string error;
  const app::RenderPrepared prepared = [pad, top](std::string&) {
    // Steps run from 0 to GetCtrlSteps() inclusive, so the count itself is the top position.
    pad->SetCtrlPosition(top ? pad->GetCtrlSteps() : 0, true, true);
    return true;
  };
  if (!app::RenderEnsemble(e, events, 0.1, result, error, 44100, prepared)) {
    ADD_FAILURE() << error;
    return 0.0;
  }
  // The measured stretch runs from 0.2 s to 0.9 s, frames 8820 to 39690, which leaves out the
  // start and the end of the note.
  const size_t from = 44100 / 5, to = 44100 * 9 / 10;
  int crossings = 0;
  size_t first = 0, last = 0;
  // The samples are interleaved in pairs, so frame k of the first channel is at 2 * k. The second
  // condition keeps the following frame, at 2 * k + 2, inside the buffer when the render is short.
  for (size_t k = from; k < to && 2 * k + 2 < result.samples.size(); ++k) {
    // A rising zero crossing occurs once per period. Only one side of the test admits zero, so a
    // sample of exactly 0 is not counted twice.
    if (result.samples[2 * k] <= 0.0f && result.samples[2 * k + 2] > 0.0f) {
      if (crossings == 0) first = k;
      last = k;
      ++crossings;
    }
  }
  // One crossing spans no period and would divide by zero below; the 0.0 returned here fails
  // either expected frequency.
  if (crossings < 2) return 0.0;
  // N crossings enclose N - 1 periods. At 220 Hz the stretch holds about 154 of them over some
  // 30,800 frames, so an error of one frame at an end is far below the one percent allowed.
  return 44100.0 * (crossings - 1) / static_cast<double>(last - first);
}

TEST_F(DecorEnsemble, ThePadsXPlaysTheSineFrom220To880Hz) {
  EXPECT_NEAR(PlayedFrequency(file, true), 880.0, 8.8);
  EXPECT_NEAR(PlayedFrequency(file, false), 220.0, 2.2);
}

// The program's window run on the file.
class DecorPanel : public DecorEnsemble {
 protected:
  void SetUp() override {
    DecorEnsemble::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    auto* application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
    ASSERT_NE(application, nullptr);
    // The earlier source is kept for TearDown to put back, since the one installed here is a
    // member of this fixture and dies with it.
    previous = platform::setEventSource(&source);
    std::ostringstream err;
    // The saved file is the last argument, so the panel under test comes from the loaded ensemble.
    window = app::StartWindowRun({"--device", "File", file}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    ensemble = app::GetProgramRoot().GetEnsemble();
    ASSERT_NE(ensemble, nullptr);
    auto* data = dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetPanelWindow(), nullptr);
    TSModul* decor = Named(ensemble->GetRootModule(), "Decor");
    ASSERT_NE(decor, nullptr);
    auto* decorData = dynamic_cast<InstrData*>(decor->mpCtrlData);
    ASSERT_NE(decorData, nullptr);
    frame = decorData->FindLayoutFrame();
    ASSERT_NE(frame, nullptr);
  }
  // The window goes first, while the audio, the event source and the main module it was started
  // with are still there. The base class removes the folder last.
  void TearDown() override {
    window.reset();
    app::StopRootAudio();
    platform::setEventSource(previous);
    app::TheMainModule().exit(true);
    DecorEnsemble::TearDown();
  }
  // The view of the named module in the container or the frames inside it.
  template <class V>
  V* ViewOf(QuorbelPXGControlContainer* in, const std::string& name) {
    // A control whose module has the name ends the search of its container even when it is of
    // another class. The cast then gives nullptr, so a null result can mean a wrong view type as
    // well as a missing view.
    for (QuorbelPXGControlBase* c : in->Children()) {
      if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == name) return dynamic_cast<V*>(c);
      if (QuorbelPXGControlContainer* nested = c->GetContainer())
        if (V* v = ViewOf<V>(nested, name)) return v;
    }
    return nullptr;
  }
  static VM::WKA::MouseButtonEvent Button(int x, int y, int action) {
    return VM::WKA::MouseButtonEvent{x, y, 0, VM::WKA::kMouseButtonLeft, action};
  }

  std::unique_ptr<app::QuorbelMainWindow> window;
  app::test::StepSource source;
  platform::EventSource* previous = nullptr;
  // Neither this nor the frame is owned here: they are the program's root ensemble and the layout
  // frame of its instrument "Decor", valid while the window run lasts.
  TEnsemble* ensemble = nullptr;
  InstrView* frame = nullptr;
};

TEST_F(DecorPanel, ThePanelShowsTheDecorationsAndThePadAndTheChoicePlay) {
  for (const char* name : {"Engraved", "Plain", "Title"}) {
    auto* macro = ViewOf<MacroView>(frame, name);
    ASSERT_NE(macro, nullptr) << name;
    // The fader is looked up inside the macro's own view, so one lying loose on the instrument's
    // panel would not be found.
    EXPECT_NE(ViewOf<CtrlView>(macro, std::string(name) + " level"), nullptr) << name;
  }
  auto* still = ViewOf<BitmapView>(frame, "Still");
  auto* pad = ViewOf<BitmapView>(frame, "Pad");
  auto* caption = ViewOf<TextView>(frame, "Caption");
  auto* choices = ViewOf<TextView>(frame, "Choices");
  ASSERT_NE(still, nullptr);
  ASSERT_NE(pad, nullptr);
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(still->GetFrame(), 1);
  ASSERT_NE(caption->GetTextField(), nullptr);
  EXPECT_EQ(caption->GetTextField()->getText(), "Panel decorations");

  TSModul* padModule = pad->GetModule();
  padModule->mpInstr->SetPanelLock(1);
  ASSERT_TRUE(pad->IsPanelLocked());
  const TRect area = pad->GetControlRect();
  // The right edge is exclusive, so mRight - 1 is the last pixel column, while mTop is itself the
  // first row.
  auto press = Button(area.mRight - 1, area.mTop, VM::WKA::kMousePress);
  EXPECT_TRUE(pad->OnMouseDown(press));
  auto release = Button(press.x, press.y, VM::WKA::kMouseRelease);
  EXPECT_TRUE(pad->OnMouseUp(release));
  // The last pixel column has to give the top step itself, not one below it, and with it the pitch
  // 81.
  EXPECT_EQ(padModule->GetCtrlStep(), padModule->GetCtrlSteps());
  EXPECT_FLOAT_EQ(padModule->GetCtrlValue(), app::kDecorHighPitch);

  TSModul* choice = Named(ensemble->GetRootModule(), "Choice");
  ASSERT_NE(choice, nullptr);
  choice->SetCtrlPosition(choice->GetCtrlSteps(), true, true);
  // The test runs no event loop, so it sends the timer tick by hand before it reads the view's
  // index and text.
  choices->onEvent(VM::PXG::kEventTimerTick, nullptr);
  EXPECT_EQ(choices->GetCurrentIndex(), 2);
  ASSERT_NE(choices->GetTextField(), nullptr);
  EXPECT_EQ(choices->GetTextField()->getText(), "Third");
}

// The caption's text field draws its line whole and in its middle: every glyph pixel of the
// font's own rendering, no row cut at the field's bottom, as much room on the left as on the
// right (a field once kept room for scroll bars and drew it at the left, cut below).
TEST_F(DecorPanel, TheCaptionsTextIsWholeAndInTheMiddleOfItsField) {
  auto* caption = ViewOf<TextView>(frame, "Caption");
  ASSERT_NE(caption, nullptr);
  QuorbelPanelTextEdit* field = caption->GetTextField();
  ASSERT_NE(field, nullptr);
  const VM::PXG::Font* font = field->look().font();
  ASSERT_NE(font, nullptr);
  const std::string text = field->getText();
  ASSERT_EQ(text, "Panel decorations");
  const TRect r = field->rect();
  // Draws the field on a fresh green picture. The 4 spare pixels at the right and the bottom make
  // ink beyond the field visible. The text is set on the live field, so the call with the caption
  // must come last to leave it as it was.
  auto drawWith = [&](VM::WKA::Picture& p, const std::string& shown) {
    field->setText(shown);
    p.setSize(r.mRight + 4, r.mBottom + 4, true);
    p.fill(0xFF00FF00u);
    field->draw(p);
  };
  VM::WKA::Picture empty, shown;
  // Whatever the field draws besides its text is the same in both pictures, so the pixels that
  // differ belong to the text.
  drawWith(empty, "");
  drawWith(shown, text);
  // Both limits start beyond the opposite edge, so the first changed pixel sets them. With no
  // changed pixel the two margins would come out equal, and only the comparison with the ink count
  // would fail.
  int changed = 0, outside = 0, left = r.mRight, right = r.mLeft - 1;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) == empty.pixel(x, y)) continue;
      ++changed;
      if (!r.Contains(TPoint(x, y))) ++outside;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  // The reference is drawn by the font directly, on the same green, in a picture exactly as wide
  // as the text and as high as the font.
  VM::WKA::Picture own;
  const int32_t w = font->textWidth(text.c_str(), -1);
  own.setSize(w, font->height(), true);
  own.fill(0xFF00FF00u);
  font->drawText(own, 0, 0, 0, 0, w, font->height(), text.c_str(), false);
  int ink = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) ink += own.pixel(x, y) != 0xFF00FF00u ? 1 : 0;
  // A glyph row or column cut off by the field would make the changed pixels fewer than the ink.
  EXPECT_EQ(changed, ink);
  EXPECT_EQ(outside, 0);
  // Both margins count free columns. In a field from 0 to 100, ink from 20 to 78 leaves 20 on the
  // left and 99 - 78 = 21 on the right, a difference of 1.
  EXPECT_LE(std::abs((left - r.mLeft) - (r.mRight - 1 - right)), 3) << "ink from " << left << " to " << right;
}

}  // namespace
