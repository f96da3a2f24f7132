// The matrix of the sample-map editor: MIDI keys 0 to 127 across, velocities 0 to 127 upward,
// a keyboard strip below, and every sample of the edited map as a zone over its key and
// velocity ranges. The control answers the editor's geometry questions and hit tests, drags
// zones from their edit records, selects with a rubber band, offers and takes file drops,
// zooms and scrolls, and paints the matrix. The editor's mouse, key and drop handling call
// these operations; the control reports drops (event 1) and changed zones (event 2) to its
// listeners. GUI thread only.
//
// Points and rectangles are in the coordinates of the form holding the control, those of the
// pane and of the mouse and drop records the form passes on.
#pragma once

#include <array>
#include <cstdint>

#include "platform/TPoint.h"
#include "pxg/Font.h"
#include "pxg/PictureManager.h"
#include "pxg/ScrollablePaneControl.h"

class TAudioFileMap;
class TAudioFileMapEntry;
struct TMapEntryEditRecord;
namespace VM::QB {
class FileNameColl;
}

// The record of the control's events: two zero words and the entry's number (-1 for a drop).
struct MatrixEventRecord {
  int32_t mWord0 = 0;
  int32_t mWord1 = 0;
  int32_t mEntry = -1;
};

// The record of the input notifications (0 and 3 to 7): the input event as received, then the
// current entry (-1 where none is meant), the pointer, and for the strip its key and velocity.
struct MatrixInputRecord {
  int32_t mEventId = 0;
  void* mEventData = nullptr;
  int32_t mEntry = -1;
  int32_t mX = 0;
  int32_t mY = 0;
  uint8_t mKey = 0;
  uint8_t mVelocity = 0;
};

class MatrixMappingControl : public VM::PXG::ScrollablePaneControl {
 public:
  static constexpr const char* kTypeName = "MatrixMappingControl";
  static constexpr int kEventDropped = 1;
  static constexpr int kEventZoneDragged = 2;
  // What the control reports of the user's input (MatrixInputRecord).
  static constexpr int kNotifySelection = 0;
  static constexpr int kNotifyDelete = 3;
  static constexpr int kNotifyContextMenu = 4;
  static constexpr int kNotifyDoubleClick = 5;
  static constexpr int kNotifyKeyDown = 6;
  static constexpr int kNotifyKeyUp = 7;
  // The framework's standard cursors the control shows.
  static constexpr int kCursorArrow = 32512;
  static constexpr int kCursorHand = 32649;
  static constexpr int kCursorMove = 32646;
  static constexpr int kCursorNorthEastSouthWest = 32643;
  static constexpr int kCursorNorthSouth = 32645;
  static constexpr int kCursorNorthWestSouthEast = 32642;
  static constexpr int kCursorWestEast = 32644;
  // Hit codes of HitTestZone and drag modes of DragZone.
  enum : int32_t {
    kHitNone = 0,
    kHitTopLeft = 2,
    kHitTopRight = 3,
    kHitBottomLeft = 4,
    kHitBottomRight = 5,
    kHitTop = 8,
    kHitRight = 9,
    kHitLeft = 10,
    kHitBottom = 11,
    kHitSharedTop = 14,
    kHitSharedBottom = 15,
    kHitSharedRight = 16,
    kHitSharedLeft = 17,
    kHitMove = 19,
  };
  // The drawing colours, in this order.
  enum Colour : int {
    kAreaColour,
    kLineColour,
    kSelectedFill,
    kSelectedOutline,
    kZoneFill,
    kZoneOutline,
    kDropFill,
    kDropOutline,
    kTextColour,
    kColourCount
  };

  MatrixMappingControl();
  ~MatrixMappingControl() override = default;
  static VM::PXG::Control* create() { return new MatrixMappingControl(); }
  // Registers the factory under kTypeName with the form library.
  static void registerType();

  // The user's input: the pane's bars first (a zoom drag of the pane starts from the current
  // factors), then drops, Delete and Tab, presses, releases and moves over the zone area and the
  // keyboard strip. Event 100001 ends any band, drag or held key.
  bool onEvent(int id, void* data) override;
  // Acquires the keyboard pictures, attaches the pane, then acquires the font.
  void attach(VM::PXG::Form* form) override;
  // Ends a held key of the strip (its release goes out with velocity 0) and any drag, gives the
  // font and the pictures back, then detaches.
  void detach() override;

  // ---- input handlers: (x, y, Shift, Control, input event id, 0, input event data) -> handled
  bool OnZoneAreaButtonDown(int32_t x, int32_t y, bool shift, bool control, int eventId, int32_t, void* data);
  bool OnZoneAreaDoubleClick(int32_t x, int32_t y, bool shift, bool control, int eventId, int32_t, void* data);
  bool OnZoneAreaMouseMove(int32_t x, int32_t y, bool shift, bool control, int eventId, int32_t, void* data);
  bool OnKeyboardButtonDown(int32_t x, int32_t y, bool shift, bool control, int eventId, int32_t, void* data);
  bool OnKeyboardDoubleClick(int32_t x, int32_t y, bool shift, bool control, int eventId, int32_t, void* data);
  bool OnKeyboardMouseMove(int32_t x, int32_t y, bool shift, bool control, int eventId, int32_t, void* data);
  bool OnButtonUp(int32_t x, int32_t y, bool shift, bool control, int eventId, int32_t, void* data);
  // The strip key under a point; -1 for none.
  int32_t KeyAtPoint(int32_t x, int32_t y) const;
  // The velocity of a point on a key spanning rows top to bottom (exclusive): 0 at the top row,
  // rising downward, 127 above the key and clamped to 127 below it.
  static int32_t VelocityIn(int32_t top, int32_t bottom, int32_t y);
  // The velocity of a point on a key of the strip.
  int32_t KeyVelocity(int32_t key, int32_t y) const;
  bool IsRootDragActive() const { return mRootDrag != 0; }
  // The key of the strip held down; -1 for none.
  int8_t GetSoundingKey() const { return mKeyPressed != 0 ? mPressedKey : static_cast<int8_t>(-1); }
  // True while a band, a zone drag or a key press holds the focus.
  bool HoldsInputFocus() const { return mHoldsFocus; }
  // The cursor of a hit code; 0 for a code without one.
  static int CursorFor(int32_t code);
  // The cursor last asked for; 0 before any.
  int GetShownCursor() const { return mShownCursor; }
  void draw(VM::WKA::Picture& picture) override;

  // ---- the map (not owned)
  void SetMap(TAudioFileMap* map) { mpMap = map; }
  TAudioFileMap* GetMap() const { return mpMap; }
  TAudioFileMapEntry* GetMapEntry(int32_t position) const;
  TMapEntryEditRecord* GetEntryRecord(int32_t position) const;
  int32_t GetNumEntries() const;
  int32_t GetSelectedEntry() const;
  void SetSelectedEntry(const TMapEntryEditRecord* record);
  TMapEntryEditRecord* GetFirstSelectedEntry() const;

  // ---- geometry
  TRect GetZoneAreaRect() const;
  TRect GetKeyboardRect() const;
  TRect GetZoneRect(const TAudioFileMapEntry& entry) const;
  // The clickable rectangles of a key on the strip; a key without a lower part gets an empty one.
  void GetKeyRects(int32_t key, TRect& upper, TRect& lower) const;
  TRect GetHandleRect(const TRect& zone, int32_t code) const;
  // Pixels per velocity step; 0 when the zone area has no height.
  double GetVelocityScale() const;
  // The picture of the current zoom; null when the resource set has none.
  VM::WKA::Picture* GetKeyboardPicture() const;
  // Width and height of the keyboard picture of the current zoom (its stated size when absent).
  int32_t GetKeyboardWidth() const;
  int32_t GetKeyboardHeight() const;
  // Pixels per key: 6, 10 or 16.
  int32_t GetKeyWidth() const { return GetKeyboardWidth() / 12; }
  void GetContentSize(int32_t& width, int32_t& height) const;
  void getContentSize(int32_t& width, int32_t& height) override { GetContentSize(width, height); }
  virtual int32_t GetRowHeight() const;
  // A hook of the editor's subclasses; 0.
  virtual int32_t QueryHook(int32_t, int32_t, int32_t, int32_t) { return 0; }

  // ---- hit testing and neighbours
  TMapEntryEditRecord* FindZoneAt(int32_t x, int32_t y) const;
  int32_t HitTestZone(const TPoint& point, bool withNeighbours, bool widenSmall) const;
  TMapEntryEditRecord* FindLeftNeighbour(int32_t entry) const;
  TMapEntryEditRecord* FindRightNeighbour(int32_t entry) const;
  TMapEntryEditRecord* FindUpperNeighbour(int32_t entry) const;
  TMapEntryEditRecord* FindLowerNeighbour(int32_t entry) const;

  // ---- editing
  void SnapshotZones();
  void DragZone(const TPoint& point, TMapEntryEditRecord* record);
  // True when any entry's selection changed.
  bool SelectZonesInBand(bool additive);

  // ---- drops
  // True when the point accepts a drop.
  bool PrepareDrop(int32_t kind, int32_t x, int32_t y);
  void ActualDrop(const VM::QB::FileNameColl& files, int32_t x, int32_t y);
  void ClearDrop();

  // ---- zoom and scroll
  void SetZoom(float zoomX, float zoomY, bool redraw);
  bool zoomHorizontal(float amount) override { return ZoomXBy(amount); }
  bool zoomVertical(float amount) override { return ZoomYBy(amount); }
  bool zoomInHorizontal() override { return ZoomInX(); }
  bool zoomOutHorizontal() override { return ZoomOutX(); }
  bool zoomInVertical() override { return ZoomInY(); }
  bool zoomOutVertical() override { return ZoomOutY(); }
  bool ZoomXBy(float amount);
  bool ZoomYBy(float amount);
  bool ZoomInX();
  bool ZoomOutX();
  bool ZoomInY();
  bool ZoomOutY();
  void BeginZoom();
  void ScrollToPoint(int32_t x, int32_t y, bool horizontalOnly);

  // ---- the editor's state
  float GetZoomX() const { return mZoomX; }
  float GetZoomY() const { return mZoomY; }
  int32_t GetDragMode() const { return mDragMode; }
  void SetDragMode(int32_t mode) { mDragMode = mode; }
  const TPoint& GetDragAnchor() const { return mDragAnchor; }
  void SetDragAnchor(const TPoint& p) { mDragAnchor = p; }
  bool IsBandActive() const { return mBandActive != 0; }
  void SetBand(bool active, const TPoint& start, const TPoint& end) {
    mBandActive = active ? 1 : 0;
    mBandStart = start;
    mBandEnd = end;
  }
  const TPoint& GetBandStart() const { return mBandStart; }
  const TPoint& GetBandEnd() const { return mBandEnd; }
  int32_t GetDropKind() const { return mDropKind; }
  int16_t GetDropKeySpan() const { return mDropKeySpan; }
  bool IsDropOnKeyboard() const { return mDropOnKeyboard != 0; }
  int32_t GetDropStartKey() const { return mDropStartKey; }
  bool GetRootFollowsMove() const { return mRootFollowsMove != 0; }
  void SetRootFollowsMove(bool on) { mRootFollowsMove = on ? 1 : 0; }
  bool GetEditorFlag() const { return mEditorFlag != 0; }
  void SetEditorFlag(bool on) { mEditorFlag = on ? 1 : 0; }
  int8_t GetPressedKey() const { return mPressedKey; }
  bool IsKeyPressed() const { return mKeyPressed != 0; }
  void SetPressedKey(int8_t key, bool pressed) {
    mPressedKey = key;
    mKeyPressed = pressed ? 1 : 0;
  }
  const VM::PXG::PictureRef& GetKeyboardPictureRef(int index) const { return mKeyboardPictures[index]; }
  const VM::PXG::FontRef& GetFont() const { return mFont; }
  int32_t GetHandleSize() const { return mHandleSize; }
  uint32_t GetColour(Colour which) const { return mColours[which]; }
  uint32_t GetPaneColour() const { return mLightColour; }
  int32_t GetTextInset() const { return mTextInset; }
  int32_t GetSelectedOutlineWidth() const { return mSelectedOutlineWidth; }
  int32_t GetGripLength() const { return mGripLength; }

 private:
  struct KeyShape {
    TRect upper, lower;
  };
  static const std::array<KeyShape, 12> kKeyShapes;

  // 0, 1 or 2: the picture of pictures 70, 69 and 68 that the zoom shows.
  int PictureIndex() const;
  int32_t PictureWidth(int index) const;
  // Zone-area span and start key of a drop at a point of the area (control coordinates).
  void DropSpanAt(const TRect& area, int32_t x, int32_t y, int32_t& span, int32_t& startKey) const;
  // Key under a point of the strip.
  int32_t KeyAtStrip(int32_t x) const;
  TAudioFileMapEntry* EntryOf(const TMapEntryEditRecord* record) const;
  enum class Side { kLeft, kRight, kUpper, kLower };
  TMapEntryEditRecord* FindNeighbour(int32_t entry, Side side) const;
  void Notify(int eventId, int32_t entry);
  // Sends an input notification; false when a listener deleted the control.
  bool NotifyInput(int notification, int eventId, void* data, int32_t entry, int32_t x, int32_t y, int32_t key = 0,
                   int32_t velocity = 0);
  bool OnTab(bool shift, int eventId, void* data);
  void TakeInputFocus();
  void ReleaseInputFocus();
  void ShowCursor(int cursor);
  // Ends a held key with a release of the velocity; false when a listener deleted the control.
  bool EndSoundingKey(int eventId, void* data, int32_t x, int32_t y, int32_t velocity);
  void DrawZones(VM::WKA::Picture& picture, const TRect& area);
  void DrawKeyboard(VM::WKA::Picture& picture, const TRect& strip);
  void DrawDropPreview(VM::WKA::Picture& picture, const TRect& area, const TRect& strip);

  TAudioFileMap* mpMap = nullptr;  // not owned
  float mZoomX = 1.0f;
  float mZoomY = 1.0f;
  float mSavedZoomX = 1.0f;
  float mSavedZoomY = 1.0f;
  int32_t mDragMode = 0;
  TPoint mDragAnchor;
  uint8_t mBandActive = 0;
  TPoint mBandStart, mBandEnd;
  int32_t mDropKind = 0;
  int16_t mDropKeySpan = 0;
  uint8_t mDropOnKeyboard = 0;
  int32_t mDropStartKey = 0;
  uint8_t mRootFollowsMove = 1;
  uint8_t mEditorFlag = 0;
  int8_t mPressedKey = -1;
  uint8_t mKeyPressed = 0;
  uint8_t mRootDrag = 0;
  bool mHoldsFocus = false;
  int mShownCursor = 0;
  std::array<VM::PXG::PictureRef, 3> mKeyboardPictures;  // pictures 70, 69, 68
  VM::PXG::FontRef mFont;                               // font 3
  int32_t mHandleSize = 4;
  std::array<uint32_t, kColourCount> mColours{0x0032494Cu, 0x001F3236u, 0x80FFD000u, 0xB0D04000u, 0x30FFE080u,
                                              0xE0606020u, 0xB395D4DCu, 0xFF95D4DCu, 0xFF000000u};
  int32_t mTextInset = 7;
  int32_t mSelectedOutlineWidth = 2;
  int32_t mGripLength = 6;
};
