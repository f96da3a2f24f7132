// What the root controller reaches of the snapshot window, the tool-pane form that lists an
// instrument's snapshot slots. The window run (above this library) installs a maker with
// SetSnapshotWindowMaker; the root controller makes the window once at its start-up, after the
// main window exists, and deletes it at shutdown before the ensemble goes. Without a maker
// (headless runs, the batch root, the plugin) there is none and every forwarder does nothing.
#pragma once

#include <memory>

class SnapViewProperty;
class TInstr;
class TQuorbel;

class ISnapshotWindow {
 public:
  virtual ~ISnapshotWindow() = default;
  // Shows the window's page in the main window's tool pane.
  virtual void Show() = 0;
  virtual bool IsShown() = 0;
  // The instrument whose snapshots are shown (null: the structure's first one).
  virtual void SetInstrument(TInstr* instrument) = 0;
  virtual TInstr* GetInstrument() const = 0;
  // Shows the shown instrument's state again while the window is open.
  virtual void Refresh() = 0;
  // GUI thread, from the timer: refreshes once when the shown instrument's snapshot list changed
  // since the last refresh, or when the instrument left the structure.
  virtual void RefreshIfChanged() = 0;
  // Stops listening, forgets the instrument and takes the page out of the tool pane.
  virtual void Close() = 0;
  // The window's placement into a record, and back.
  virtual void StorePlacement(SnapViewProperty& record) = 0;
  virtual void RecallPlacement(const SnapViewProperty& record) = 0;
};

using TQuorbelSnapshotWindowMaker = std::unique_ptr<ISnapshotWindow> (*)(TQuorbel& root);
// Null: the root controller makes no snapshot window.
void SetSnapshotWindowMaker(TQuorbelSnapshotWindowMaker maker);
TQuorbelSnapshotWindowMaker GetSnapshotWindowMaker();
