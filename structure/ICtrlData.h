// The panel data of a control module: what panel A and panel B show of it. The module owns it;
// the panel views make it (through the installed factory), read and write it and draw from it.
#pragma once

#include <cstdint>

class TInOut;
class TSModul;
class CtrlViewData;

class ICtrlData {
 public:
  explicit ICtrlData(TSModul* module) : mpModule(module) {}
  virtual ~ICtrlData() = default;
  ICtrlData(const ICtrlData&) = delete;
  ICtrlData& operator=(const ICtrlData&) = delete;

  // Panel 2 is panel B; any other number panel A.
  virtual CtrlViewData* GetViewData(int32_t panel) = 0;
  virtual const CtrlViewData* GetViewData(int32_t panel) const = 0;
  // Passes the request to the parent's panel data, so it climbs to the instrument that opens
  // the panel window.
  virtual void OpenPanelWindow(int32_t panel, int32_t placement);
  // Panel-window operations of an instrument's panel data; nothing for other controls.
  virtual void RestorePanelPlacement(int32_t layout, int32_t flag) {}
  virtual void UpdateTitle() {}
  virtual void HidePanelWindow() {}
  virtual void ShowPanelWindow() {}
  // The placement records of the current screen set back to their defaults; the current
  // placement stored into record `layout`.
  virtual void ResetPanelPlacements() {}
  virtual void StorePanelPlacement(int32_t layout) {}
  // Views of both panels in every frame of the parent that shows them.
  virtual void CreateAllViews() = 0;
  virtual void DestroyAllViews() = 0;
  // Passes refresh flags to the views of both panels.
  virtual void RefreshViews(uint32_t flags) = 0;
  // fileVersion: the structure file's version. Throws message 20003 on damaged data.
  virtual void Read(TInOut& stream, int32_t fileVersion) = 0;
  virtual void Write(TInOut& stream) = 0;
  virtual int32_t GetVersion() const = 0;
  // Whether panel `panel` shows the module.
  virtual bool IsShownOn(int32_t panel) const = 0;
  // The view mode of the panels in the mask (1 panel A, 2 panel B): set to 2 or to 4 where it is
  // another, the views then redrawn (CtrlViewData::SetViewMode).
  void SetViewModeTwo(int32_t panelMask) { SetViewMode(panelMask, 2); }
  void SetViewModeFour(int32_t panelMask) { SetViewMode(panelMask, 4); }
  // The entries of a List module and the texts of a Multi Text module the panel data keep; none
  // for other kinds.
  virtual int32_t GetEntryCount() const { return 0; }
  virtual float GetEntryValue(int32_t index) const { return 0.0f; }
  virtual int32_t GetTextCount() const { return 0; }

  TSModul* GetModule() const { return mpModule; }

 protected:
  // Panel data without view data have no view mode.
  virtual void SetViewMode(int32_t panelMask, uint32_t mode) {}

  TSModul* mpModule;  // owner, not owned
};

// The factory that gives a module the panel data of its kind (null: none). Installed at start-up
// by the panel views; without one no module has panel data.
using CtrlDataFactory = ICtrlData* (*)(TSModul* module);
void SetCtrlDataFactory(CtrlDataFactory factory);
// The installed factory's answer for the module, or null.
ICtrlData* MakeCtrlData(TSModul* module);
