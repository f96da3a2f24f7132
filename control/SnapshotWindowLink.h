// What the root controller reaches of the snapshot window: the window run installs it once the
// window exists (SetSnapshotWindowLink); without one every snapshot-window forwarder of the root
// controller does nothing.
#pragma once

class TInstr;

class ISnapshotWindowLink {
 public:
  virtual ~ISnapshotWindowLink() = default;
  virtual bool IsShown() const = 0;
  // Shows the window (brought to the front with front).
  virtual void Show(bool front) = 0;
  virtual TInstr* GetInstrument() const = 0;
  virtual void SetInstrument(TInstr* instrument) = 0;
  virtual void Refresh() = 0;
};
