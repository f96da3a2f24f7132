// The box of a module in its parent's structure view, and for macros and instruments the
// placements of their own structure window: records kept with the module and stored in its
// module record (the view-data section).
#pragma once

#include <cstdint>

#include "base/TPoint.h"
#include "base/TStr.h"
#include "structure/ui-records/WindowRecords.h"

class TInOut;
class TSModul;

// The structure-view object that shows a module's box (not owned by the record).
class IModuleBoxView {
 public:
  virtual ~IModuleBoxView() = default;
  virtual TPoint GetPosition() const = 0;
  virtual void MoveTo(TPoint position) = 0;
};

// An open structure window of a macro or instrument (not owned by the record).
class IStructureWindow {
 public:
  virtual ~IStructureWindow() = default;
  virtual void SetTitle(const TStr& title) = 0;
};

class ModViewData {
 public:
  explicit ModViewData(TSModul* module) : mpModule(module) {}
  virtual ~ModViewData() = default;
  ModViewData(const ModViewData&) = delete;
  ModViewData& operator=(const ModViewData&) = delete;
  // A notice from the view layer; a plain box takes none.
  virtual void Notify(int32_t) {}

  // Stores the box; with moveView an attached view whose position differs moves to its
  // top-left corner.
  void SetRect(const TRect& rect, bool moveView);
  const TRect& GetRect() const { return mRect; }
  void SetView(IModuleBoxView* view) { mpView = view; }
  IModuleBoxView* GetView() const { return mpView; }
  bool IsValid() const { return mValid; }
  int32_t GetVersion() const { return mVersion; }
  TSModul* GetModule() const { return mpModule; }

  // Version 1, valid, the box (six words).
  virtual void Write(TInOut& stream) const;
  virtual void Read(TInOut& stream, int32_t fileVersion);

  // The bounding box of the other children's non-empty boxes, shifted so that its top-left
  // corner (or the excluded child's, when that lies further up or left) is the origin.
  TRect GetChildrenBounds(const TSModul* excluded) const;

 protected:
  TSModul* mpModule;  // the owner
  int32_t mVersion = 0;
  bool mValid = true;
  TRect mRect;
  IModuleBoxView* mpView = nullptr;
};

class ModViewWithStructureData final : public ModViewData {
 public:
  static constexpr int32_t kGroups = 2, kPerGroup = 9;
  explicit ModViewWithStructureData(TSModul* module) : ModViewData(module) {}

  // The ModViewData part, structure version 3, 2 groups of 9 placements, the reserved word.
  void Write(TInOut& stream) const override;
  // Older forms: one group (copied into the second), no reserved word before structure version
  // 2, stored layouts of files before version 346 not applied. Placements past two groups of
  // nine are read and dropped; a negative count reads none.
  void Read(TInOut& stream, int32_t fileVersion) override;

  TWndProperty& Placement(int32_t group, int32_t index) { return mPlacements[group][index]; }
  const TWndProperty& Placement(int32_t group, int32_t index) const { return mPlacements[group][index]; }
  void SetStructureWindow(IStructureWindow* window) { mpStructureWindow = window; }
  IStructureWindow* GetStructureWindow() const { return mpStructureWindow; }
  // The open structure window reads "<module name> - Structure".
  void UpdateTitle();
  void SetNextInsertPos(TPoint p) {
    if (p != mNextInsert) mNextInsert = p;
  }
  TPoint GetNextInsertPos() const { return mNextInsert; }
  int32_t GetStructureVersion() const { return mStructureVersion; }
  int32_t GetReservedWord() const { return mReserved; }

 private:
  int32_t mStructureVersion = 0;
  IStructureWindow* mpStructureWindow = nullptr;
  TWndProperty mPlacements[kGroups][kPerGroup];
  TPoint mNextInsert{8, 8};
  int32_t mReserved = 0;
};

// A new record for the module: with a structure for macros and instruments; null for null.
ModViewData* CreateModViewData(TSModul* module);

// Pixels from the top of a module's box to its input or output port `port` in the structure
// view (ports 16 pixels apart, the side with fewer ports centred).
int32_t GetInPortY(const TSModul& module, int32_t inputs, int32_t outputs, int32_t port);
int32_t GetOutPortY(const TSModul& module, int32_t inputs, int32_t outputs, int32_t port);
