// What the root controller reaches of the toolbox, the strip across the top of the main window.
// The toolbox itself is a form of the program (above this library); the program installs its
// maker with SetToolboxMaker, and the root controller's start-up makes it.
#pragma once

class TQuorbel;

class IToolbox {
 public:
  virtual ~IToolbox() = default;
  // Shows or hides the strip as the main window's top bar (the first show adds it there) and
  // stores the choice.
  virtual void show(bool visible) = 0;
  virtual bool isShown() const = 0;
  // The switches that follow the root controller's state (while the form is open).
  virtual void refreshState() = 0;
  // The sample-rate menu from the root controller's offered rates (while the form is open).
  virtual void rebuildSampleRates() = 0;
  // Takes the form out of the main window and closes it (before it is deleted).
  virtual void close() = 0;
};

// Makes the toolbox for the root controller (null: none).
using TQuorbelToolboxMaker = IToolbox* (*)(TQuorbel& root);
void SetToolboxMaker(TQuorbelToolboxMaker maker);
