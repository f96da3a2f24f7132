// What the structure commands ask of the panels and structure views. The views register an
// implementation; until then every operation does nothing.
#pragma once

#include <cstdint>

#include "base/TPoint.h"

class TSModul;
class TOutPort;

class IStructureViewHooks {
 public:
  virtual ~IStructureViewHooks() = default;
  // Creates the module's views on the open panels and in the structure views (the two
  // arguments of ShowInVisibleViewsCommand are passed on).
  virtual void CreateViews(TSModul* module, int32_t flagA, int32_t flagB) {}
  // Destroys them (the arguments of RemoveFromVisibleViewsCommand are passed on).
  virtual void DestroyViews(TSModul* module, int32_t flagA, int32_t flagB) {}
  // Shifts every child view of the parent's panel by the distance.
  virtual void ShiftPanelViews(TSModul* parent, int32_t panel, TPoint distance) {}
  // Puts the module's view on the panel at the rectangle.
  virtual void SetViewRect(TSModul* module, int32_t panel, const TRect& rect) {}
  // The point where the structure view of a Macro or Instrument places the next new module (kept
  // in its view data). False when the module has no such view data.
  virtual bool GetInsertPosition(TSModul* parent, TPoint& position) { return false; }
  virtual void SetInsertPosition(TSModul* parent, const TPoint& position) {}
  // The position of the module's item in its parent's structure view; false without an item.
  virtual bool GetModuleItemPosition(TSModul* module, TPoint& position) { return false; }
  // The position of the output's item relative to its module's item; false without an item.
  virtual bool GetOutputItemPosition(TOutPort* output, TPoint& position) { return false; }
  // The structure-view data of the ensemble's root instrument stores window layout n, or
  // recalls it (the flag passed on).
  virtual void StoreViewLayout(TSModul* root, int32_t layout) {}
  virtual void RecallViewLayout(TSModul* root, int32_t layout, int32_t flag) {}
};

// The installed hooks; never null.
IStructureViewHooks& GetStructureViewHooks();
// Installs hooks (null restores the default). GUI thread.
void SetStructureViewHooks(IStructureViewHooks* hooks);
