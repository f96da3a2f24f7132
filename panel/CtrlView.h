// The base of every panel view: a control shown for one view data of a control module. It knows
// its view data, asks the panel lock for play or edit mode, selects its module, and hands value
// steps to the module's value path.
#pragma once

#include <cstdint>

#include "panel/ControlBase.h"

class CtrlViewData;

class CtrlView : public QuorbelPXGControlBase {
 public:
  explicit CtrlView(TSModul* module);
  // Leaves its container and its view data.
  ~CtrlView() override;

  void SetViewData(CtrlViewData* data) { mpViewData = data; }
  CtrlViewData* GetViewData() const { return mpViewData; }
  // The container for the views of the module's children (sub-panel views); null here.
  virtual QuorbelPXGControlContainer* GetChildContainer() { return nullptr; }
  // Places the view's parts inside its rectangle.
  virtual void UpdateLayout() {}
  virtual void OnAddedToContainer() {}
  // Deletes the view (it unlinks itself from its view data and container).
  void DestroyView() { delete this; }
  // Moves the control to the front of its container.
  void BringToFront() {}

  void Refresh(uint32_t flags) override;
  void DetachFromViewData() override;
  // Play mode: the instrument's panel lock, the ensemble's for the root panel.
  bool IsPanelLocked() override;
  void Select(bool select, bool clearOthers) override;
  bool IsSelected() override;
  void ShowInProperties() override {}
  bool GetName(TStr& out, bool full) override;
  // Arrow keys: on a locked panel Up and Right raise the value by one step, Down and Left lower
  // it; in edit mode they move the selection by 4 pixels (40 with Ctrl).
  bool OnKey(void* data) override;
  // A moved or resized view keeps its place in its view data.
  void OnGeometryChanged(bool update) override;
  // Selecting, moving and context clicks take the whole rectangle of the view.
  bool HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) override;
  // The view menu's commands come with the view menu; none is handled here.
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override { return false; }

 protected:
  // The module's value path: the step with the rebuild flag, not forced.
  void SendStep(int32_t step);

  CtrlViewData* mpViewData = nullptr;  // not owned
};
