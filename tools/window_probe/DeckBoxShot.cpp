// deck_box_shot: the headless pictures of the Recorder's and the Player's boxes as the window run
// opens them from the same switches and settings folder (View > Show Recorderbox, then New File
// pressed; View > Show Playerbox), as TGA files, for the display test that compares them with
// screenshots of the running program. The audio work folder given is stored in the settings
// first, so that the program run after it records there too.
//
//   deck_box_shot RECORDER.tga PLAYER.tga WORKFOLDER [SWITCH...]
//
// It prints where the Recorder's switches lie in its box ("NAME X Y": record, pause, stop and
// settings, the Recorder Settings button), the rectangles of its LENGTH value and its state line
// ("length LEFT TOP RIGHT BOTTOM", "state ..."), and in the Player's box the places of its file
// menu and its play switch ("player-menu X Y", "player-play X Y") and the rectangle of its PLAYED
// value ("player-played ...").
//
// Exit status 0; 1 when the window run does not start or a picture cannot be written; 2 for bad
// arguments.
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

#include "app/dialogs/DeckBoxes.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "pxg/App.h"
#include "pxg/Switch.h"
#include "qb/SettingFunctions.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"

namespace {

// The box's picture as the repaint timer's next tick paints it, copied to its window.
bool Shoot(app::DeckBoxManager& box, const char* path) {
  app::DeckWindow* window = box.window();
  if (window != nullptr) {
    box.paint(box.picture(), false);
    window->invalidate();
  }
  window_probe::DispatchPosted();
  VM::WKA::Picture picture;
  const bool copied = window != nullptr && tools::CopySurface(window->getWindowHandle(), picture);
  return tools::WritePictureFile("deck_box_shot", copied ? &picture : nullptr, path);
}

// The control's rectangle in the box's client area.
TRect InBox(app::DeckBoxManager& box, uint32_t id) {
  VM::PXG::Control* control = box.form().getControl(id);
  if (control == nullptr) return TRect(0, 0, 0, 0);
  const TRect& r = control->rect();
  TPoint topLeft(r.mLeft, r.mTop), bottomRight(r.mRight, r.mBottom);
  box.pointToContainer(&box.form(), topLeft);
  box.pointToContainer(&box.form(), bottomRight);
  return TRect(topLeft.mX, topLeft.mY, bottomRight.mX, bottomRight.mY);
}

// "NAME X Y": the centre of each control; "NAME LEFT TOP RIGHT BOTTOM": each area's rectangle.
void PrintPlaces(app::DeckBoxManager& box, std::initializer_list<std::pair<const char*, uint32_t>> centres,
                 std::initializer_list<std::pair<const char*, uint32_t>> areas) {
  for (const auto& [name, id] : centres) {
    const TRect r = InBox(box, id);
    std::cout << name << " " << (r.mLeft + r.mRight) / 2 << " " << (r.mTop + r.mBottom) / 2 << "\n";
  }
  for (const auto& [name, id] : areas) {
    const TRect r = InBox(box, id);
    std::cout << name << " " << r.mLeft << " " << r.mTop << " " << r.mRight << " " << r.mBottom << "\n";
  }
}

void Command(VM::PXG::App& application, int32_t id) {
  VM::WKA::CommandEvent command{id};
  application.sendEvent(VM::WKA::kEventCommand, &command);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: deck_box_shot RECORDER.tga PLAYER.tga WORKFOLDER [SWITCH...]\n";
    return 2;
  }
  VM::PXG::App* application = window_probe::StartProgramModule("deck_box_shot");
  if (application == nullptr) return 1;
  WriteSettingString(TStr("AudioWorkDir"), TStr(argv[3]));
  const std::vector<std::string> args(argv + 4, argv + argc);
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    auto* shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    if (window != nullptr && shell != nullptr) {
      window_probe::DispatchPosted();
      Command(*application, 1259);
      app::RecorderBoxManager& recorder = shell->decks.recorder;
      // New File pressed: the switch's listeners hear it, as after a click.
      if (auto* newFile = dynamic_cast<VM::PXG::SwitchControl*>(recorder.form().getControl(28)))
        newFile->notifyListeners(VM::PXG::kEventSwitch, nullptr, false);
      const bool recorderShot = Shoot(recorder, argv[1]);
      using R = app::RecorderBoxManager;
      PrintPlaces(recorder, {{"record", R::kRecord}, {"pause", R::kPause}, {"stop", R::kStop}, {"settings", R::kSettings}},
                  {{"length", R::kLength}, {"state", R::kState}});
      Command(*application, 1258);
      const bool playerShot = Shoot(shell->decks.player, argv[2]);
      using P = app::PlayerBoxManager;
      PrintPlaces(shell->decks.player, {{"player-menu", P::kFileMenu}, {"player-play", P::kPlay}},
                  {{"player-played", P::kPlayed}});
      if (recorderShot && playerShot) status = 0;
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
