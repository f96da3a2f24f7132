// settings_windows_shot: headless pictures of the settings windows as the window run opens them
// from the same switches and settings folder, as TGA files, for the display test that compares
// them with screenshots of the running program; and where their menu items lie.
//
//   settings_windows_shot menu COMMAND... -- [SWITCH...]
//     one line per command: "COMMAND X Y", the centre of its title in the bar (window client
//     coordinates) and the item's centre below the opened menu's top-left corner
//   (folders and setup print "click X Y" for each control they click, in the dialog's client area)
//   settings_windows_shot about OUT.tga -- [SWITCH...]       the About box
//   settings_windows_shot folders TEXT OUT.tga -- [SWITCH...] the Folders dialog after TEXT was
//                                                            typed into the audio row with Return
//   settings_windows_shot setup DEVICE.tga ROUTING.tga -- [SWITCH...]
//                                                            the audio setup's device page, then
//                                                            its routing page after a click on
//                                                            "Routing"
//   settings_windows_shot osc OUT.tga -- [SWITCH...]         the OSC settings window after a
//                                                            click on Activate
//   settings_windows_shot devices TYPE -- [SWITCH...]        the audio setup's device page: prints
//     "place ID X Y" for its "..." switches 24 (Interface), 14 (Output Device), 23 (Sample Rate)
//     and the buttons 1 (OK) and 2 (Cancel); clicks 24 and prints the menu's items "item type
//     INDEX X Y TEXT", chooses TYPE from it, clicks 23 and prints the rate menu's items "item rate
//     INDEX X Y TEXT" (window client coordinates); then Cancel
//
// Exit status 0; 1 when the window run does not start or a picture cannot be made; 2 for bad
// arguments.
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/AudioSetupDialog.h"
#include "app/dialogs/FolderSettings.h"
#include "app/shell/MainModule.h"
#include "app/dialogs/StepSource.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "app/dialogs/OscSettingsForm.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "platform/EventSource.h"
#include "platform/TimerService.h"
#include "pxg/App.h"
#include "pxg/FormManager.h"
#include "pxg/MenuBar.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Application.h"
#include "wka/Menu.h"
#include "wka/WindowEvents.h"

namespace {

using app::test::StepSource;

StepSource gSource;
bool gFailed = false;

void Post(VM::WKA::WindowBase* window, platform::SystemMessage m) {
  m.kind = platform::SystemMessage::kWindow;
  m.id = window->getWindowHandle();
  gSource.post(m);
}

// A click at the centre of a form's control in the dialog's client area.
void Click(VM::PXG::Dialog* dialog, VM::PXG::Form* form, uint32_t id) {
  VM::PXG::Control* control = form != nullptr ? form->getControl(id) : nullptr;
  if (control == nullptr) {
    gFailed = true;
    return;
  }
  const TRect& r = control->rect();
  TPoint at((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2);
  dialog->formManager()->pointToContainer(form, at);
  // Where the display test clicks the same control.
  std::cout << "click " << at.mX << " " << at.mY << "\n";
  window_probe::PostClick(*dialog, at);
}

void Keep(VM::WKA::WindowBase* window, const std::string& path) {
  VM::WKA::Picture picture;
  const bool copied = window != nullptr && tools::CopySurface(window->getWindowHandle(), picture);
  if (!tools::WritePictureFile("settings_windows_shot", copied ? &picture : nullptr, path)) gFailed = true;
}

// The open popup menu's items as "item KIND INDEX X Y TEXT" (their centres, 10 pixels in from the
// left); the index of the item whose text is CHOOSE, or -1.
int PrintMenuItems(const char* kind, const std::string& choose, TPoint& chosen) {
  VM::PXG::PopupMenu* menu = VM::PXG::PopupMenu::openMenu();
  if (menu == nullptr) return -1;
  const TRect& area = menu->itemArea();
  int found = -1;
  for (int i = 0; i < menu->itemCount(); ++i) {
    const TPoint at(area.mLeft + 10, area.mTop - menu->scrollY() + i * menu->rowHeight() + menu->rowHeight() / 2);
    std::cout << "item " << kind << " " << i << " " << at.mX << " " << at.mY << " " << menu->item(i)->text << "\n";
    if (menu->item(i)->text == choose) found = i, chosen = at;
  }
  return found;
}

// A press and release at the point of the dialog's client area.
void ClickAt(VM::WKA::WindowBase* dialog, const TPoint& at) {
  window_probe::PostClick(*dialog, at);
}

// The innermost dialog's picture.
void KeepDialog(const std::string& path) { Keep(app::ModalDialogOwner(), path); }

void RunCommand(VM::PXG::App& application, int32_t id) {
  VM::WKA::CommandEvent command{id};
  application.sendEvent(VM::WKA::kEventCommand, &command);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc), args;
  size_t split = 0;
  while (split < words.size() && words[split] != "--") ++split;
  if (split < words.size()) args.assign(words.begin() + static_cast<long>(split) + 1, words.end());
  words.resize(split);
  const std::string kind = words.empty() ? "" : words[0];
  const size_t need = kind == "menu" ? 2 : kind == "about" || kind == "osc" ? 2 : kind == "folders" || kind == "setup" ? 3 : kind == "devices" ? 2 : 99;
  if (words.size() < need || (kind != "menu" && words.size() != need)) {
    std::cerr << "usage: settings_windows_shot menu|about|folders|setup|devices|osc ... -- [SWITCH...]\n";
    return 2;
  }
  VM::PXG::App* application = window_probe::StartProgramModule("settings_windows_shot");
  if (application == nullptr) return 1;
  int status = 1;
  {
    // The dialogs the program's own run installs.
    TQuorbelSettingsDialogs dialogs;
    dialogs.about = &app::ShowAboutBox;
    dialogs.folders = &app::ShowFolderSettingsDialog;
    dialogs.oscSettings = &app::ShowOscSettingsWindow;
    SetSettingsDialogRoutines(dialogs);
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    if (window != nullptr) {
      window_probe::DispatchPosted();
      platform::EventSource* previous = platform::setEventSource(&gSource);
      if (kind == "menu") {
        status = 0;
        for (size_t i = 1; i < words.size(); ++i)
          if (const int32_t id = std::atoi(words[i].c_str());
              !window_probe::PrintMenuItem(*application, id) && !window_probe::PrintSubmenuItem(*application, id))
            status = 1;
        gFailed = status != 0;
      } else if (kind == "about") {
        gSource.setSteps({[&] { KeepDialog(words[1]); }}, true);
        RunCommand(*application, 30003);
      } else if (kind == "folders") {
        gSource.setSteps({[&] {
                           auto* dialog = dynamic_cast<app::FolderSettingsDialog*>(app::ModalDialogOwner());
                           if (dialog == nullptr) return void(gFailed = true);
                           Click(dialog, dialog->form(), 14);
                           for (char c : words[1]) {
                             platform::SystemMessage m;
                             m.code = VM::WKA::kMsgChar;
                             m.value = static_cast<unsigned char>(c);
                             Post(dialog, m);
                           }
                           platform::SystemMessage m;
                           m.code = VM::WKA::kMsgKeyDown;
                           m.input.virtualKey = 13;
                           m.input.scanCode = 28;
                           Post(dialog, m);
                           m.code = VM::WKA::kMsgKeyUp;
                           Post(dialog, m);
                         },
                         [&] { KeepDialog(words[2]); }}, true);
        RunCommand(*application, 1264);
      } else if (kind == "setup") {
        gSource.setSteps({[&] {
                           KeepDialog(words[1]);
                           auto* dialog = dynamic_cast<VM::XJ::AudioSetupDialog*>(app::ModalDialogOwner());
                           if (dialog == nullptr) return void(gFailed = true);
                           Click(dialog, dialog->form(VM::XJ::AudioSetupDialog::kTabForm), 103);
                         },
                         [&] { KeepDialog(words[2]); }}, true);
        RunCommand(*application, 1203);
      } else if (kind == "devices") {
        using VM::XJ::AudioSetupDialog;
        auto setup = [] { return dynamic_cast<AudioSetupDialog*>(app::ModalDialogOwner()); };
        auto place = [&](VM::PXG::Form* form, uint32_t id) {
          VM::PXG::Control* control = form != nullptr ? form->getControl(id) : nullptr;
          if (control == nullptr) return void(gFailed = true);
          const TRect& r = control->rect();
          TPoint at((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2);
          setup()->formManager()->pointToContainer(form, at);
          std::cout << "place " << id << " " << at.mX << " " << at.mY << "\n";
        };
        gSource.setSteps({[&] {
                           AudioSetupDialog* dialog = setup();
                           if (dialog == nullptr) return void(gFailed = true);
                           for (uint32_t id : {24u, 14u, 23u}) place(dialog->form(AudioSetupDialog::kDeviceForm), id);
                           for (uint32_t id : {1u, 2u}) place(dialog->form(AudioSetupDialog::kButtonForm), id);
                           Click(dialog, dialog->form(AudioSetupDialog::kDeviceForm), 24);
                         },
                         [&] {
                           TPoint chosen;
                           if (PrintMenuItems("type", words[1], chosen) < 0) return void(gFailed = true);
                           ClickAt(setup(), chosen);
                         },
                         [&] { Click(setup(), setup()->form(AudioSetupDialog::kDeviceForm), 23); },
                         [&] {
                           TPoint none;
                           PrintMenuItems("rate", "", none);
                           VM::PXG::PopupMenu::closeAll();
                           Click(setup(), setup()->form(AudioSetupDialog::kButtonForm), 2);
                         }},
                        true);
        RunCommand(*application, 1203);
      } else if (kind == "osc") {
        RunCommand(*application, 1263);
        auto* form = dynamic_cast<app::OscSettingsForm*>(app::GetProgramRoot().GetToolForm());
        auto* activate = form != nullptr ? dynamic_cast<VM::PXG::SwitchControl*>(form->form().getControl(1)) : nullptr;
        if (activate == nullptr) {
          gFailed = true;
        } else {
          // A click on Activate: its value turns on and its listeners hear it.
          activate->setValue(1);
          VM::PXG::SwitchReport report{VM::PXG::kEventMouseButton, nullptr, 1};
          activate->notifyListeners(VM::PXG::kEventSwitch, &report, false);
          form->refreshStatus();
          form->paint(form->picture(), false);
          if (form->window() != nullptr) form->window()->invalidate();
          window_probe::DispatchPosted();
          Keep(form->window(), words[1]);
          // The next run starts without OSC, as the test's other runs do.
          app::GetProgramRoot().GetEnsemble()->GetConnections()->StopOscListening();
        }
      }
      platform::setEventSource(previous);
      if (kind != "menu" && !gFailed) status = 0;
    }
  }
  SetSettingsDialogRoutines({});
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
