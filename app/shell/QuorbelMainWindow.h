// The program's one top-level window: a fixed frame whose client area is the form manager's
// picture, with the main menu as its bar, the program icon and the stored placement.
#pragma once

#include "pxg/Window.h"
#include "structure/ui-records/WindowRecords.h"
#include "wka/Window.h"

class TQuorbel;

namespace app {

class QuorbelMainWindow : public VM::PXG::Window<VM::WKA::StandaloneWindow> {
 public:
  QuorbelMainWindow(TQuorbel* root, VM::PXG::ResourceProvider* resources);
  ~QuorbelMainWindow() override;

  // Creates the window: title from the application, fixed frame, client size 744 x 512, the
  // application's main window with its menu bar, icon 7000, files accepted as drops.
  bool create();
  // Ensemble files dropped on it open; the system close quits as File > Exit does.
  bool onEvent(int id, void* data) override;

  // The window's state into the record: outer position, client size, show mode; valid.
  void savePlacement(TWndProperty& record);
  // Mode 1 maximises, mode 0 moves to the stored position at the fixed client size; any other
  // mode and a record that is not valid leave the window as created.
  void applyPlacement(const TWndProperty& record);
  // The window's placement into the ensemble's main-window record and the settings (before the
  // program quits, while the window exists).
  void keepPlacement();
  TQuorbel* root() const { return mRoot; }

 private:
  // The view area below the menu bar: the form manager of the window's container, which the
  // constructor sets up here. For now it is the container's own empty manager; the tool-window
  // manager for the root controller takes its place (owned, its forms initialised) and is sized
  // to the client area create gives.
  void setUpViewArea();
  // Files dragged from the desktop: a list that holds an ensemble file is taken, and its drop
  // opens the first ensemble file of the list. True when the event was taken.
  bool onFileDrag(int id, void* data);

  TQuorbel* mRoot;
};

}  // namespace app
