// Window placement records kept by the ensemble and stored in its header: main, tool, browser
// and snapshot windows. Plain data with their stream forms; the windows that apply them come later.
#pragma once

#include <cstdint>

#include "base/TPoint.h"
#include "base/TStr.h"

class TInOut;

// The placement of one window.
class TWndProperty {
 public:
  TWndProperty() = default;
  virtual ~TWndProperty() = default;
  TWndProperty(const TWndProperty&) = delete;
  TWndProperty& operator=(const TWndProperty& other) { Assign(other); return *this; }

  // Sets show mode, position, rectangle, user word, both aux points (-1, -1) and aux word 0;
  // then clears valid and modified.
  void Setup(int32_t showMode, TPoint pos, TRect rect, int32_t lastWord);
  void SetShowMode(int32_t mode);
  void SetRect(const TRect& rect);
  void SetPos(TPoint pos);
  void SetExtraPointA(TPoint p);
  void SetExtraPointB(TPoint p);
  void SetExtraWord(int32_t w);
  void SetLastWord(int32_t w);
  void SetValid(bool valid) { mValid = valid; }
  bool IsValid() const { return mValid; }
  TPoint GetPos() const { return mPos; }
  TRect GetRect() const { return mRect; }
  int32_t GetShowMode() const { return mShowMode; }
  TPoint GetExtraPointA() const { return mAux1; }
  TPoint GetExtraPointB() const { return mAux2; }
  int32_t GetExtraWord() const { return mAuxWord; }
  int32_t GetLastWord() const { return mUserWord; }
  int32_t GetVersion() const { return mVersion; }
  bool IsModified() const { return mModified != 0; }
  void ClearModified() { mModified = 0; }
  // Copies everything but version and modified.
  void Assign(const TWndProperty& other);
  // Copies every field, version and modified included.
  void CopyAll(const TWndProperty& other);

  // Full form: version 1, valid, and when valid the thirteen fields.
  void Write(TInOut& stream) const;
  void Read(TInOut& stream);
  // Field-only form of older files (thirteen fields, no version, no valid word); sets valid.
  void ReadFields(TInOut& stream);

 private:
  int32_t mModified = 0;   // a setter changed a value; never stored
  int32_t mVersion = 0;    // version as last read
  bool mValid = false;     // holds a stored placement
  int32_t mShowMode = 0;   // show state of the window
  TRect mRect;           // window rectangle
  TPoint mPos;           // window position
  TPoint mAux1;          // aux point 1
  TPoint mAux2;          // aux point 2
  int32_t mAuxWord = 0;    // aux word
  int32_t mUserWord = -1;  // user ("last") word
};

// The state of a small tool window ("PlayerBox", "RecorderBox", "CtrlBox", "ModPrpWnd").
class TToolWndProperty {
 public:
  TToolWndProperty() = default;
  explicit TToolWndProperty(const TStr& name) : mName(name) {}
  virtual ~TToolWndProperty() = default;
  TToolWndProperty(const TToolWndProperty&) = delete;
  TToolWndProperty& operator=(const TToolWndProperty& other) { Assign(other); return *this; }

  // Sets the fields, then clears modified, version and valid.
  void Setup(int32_t visible, int32_t x, int32_t y, int32_t wordA, int32_t wordB, int32_t x2, int32_t y2);
  void SetVisible(int32_t v);
  void SetPos(TPoint pos);
  void SetWordA(int32_t w);
  void SetWordB(int32_t w);
  void SetSecondPoint(TPoint p);
  void SetValid(bool valid) { mValid = valid; }
  bool IsValid() const { return mValid; }
  int32_t GetVisible() const { return mVisible; }
  TPoint GetPos() const { return mPos; }
  int32_t GetWordA() const { return mWordA; }
  int32_t GetWordB() const { return mWordB; }
  TPoint GetSecondPoint() const { return mSecond; }
  int32_t GetVersion() const { return mVersion; }
  const TStr& GetName() const { return mName; }
  void SetName(const TStr& name) { mName = name; }
  bool IsModified() const { return mModified != 0; }
  void ClearModified() { mModified = 0; }
  void MarkModified() { mModified = 1; }
  // Copies valid, visible and position only.
  void Assign(const TToolWndProperty& other);
  // Copies every field but the name.
  void CopyAll(const TToolWndProperty& other);

  void Write(TInOut& stream) const;   // version 1, valid, and when valid visible and position
  void Read(TInOut& stream);
  void ReadFields(TInOut& stream);    // older files: seven fields; leaves the record not valid
  // name + " WndProp Visible", " WndProp PosX", " WndProp PosY" in the settings.
  void SaveSettings() const;

 private:
  int32_t mModified = 0;  // a setter changed a value
  int32_t mVersion = 0;   // 1 after any read
  int32_t mVisible = 0;   // shown
  TPoint mPos;          // position
  int32_t mWordA = 0;     // word A (body-only read)
  int32_t mWordB = 0;     // word B (body-only read)
  TPoint mSecond;       // second point (body-only read)
  TStr mName;             // window name, prefix of its settings keys
  bool mValid = false;    // holds a stored state
};

// Placement and column layout of the file browser.
class BrowserProperty : public TWndProperty {
 public:
  void Setup(int32_t showMode, int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
             int32_t bottom, int32_t lastWord);
  void SetDefaultColumns(int32_t width, bool withScrollBar);
  void Assign(const BrowserProperty& other, bool keepLayout);
  void CopyAll(const BrowserProperty& other);
  BrowserProperty& operator=(const BrowserProperty& other) { Assign(other, false); return *this; }
  void Write(TInOut& stream) const;
  void Read(TInOut& stream);
  bool SameContent(const BrowserProperty& other) const;  // every stored field equal
  // The placement and the columns as settings "<prefix>Browser WndProp ...", the current
  // switch as "Browser ContentProp CurrentSwitch".
  void SaveSettings(const TStr& prefix) const;

  int32_t mContentVersion = 0;
  int32_t mFormSizeX = 0, mFormSizeY = 0;
  int32_t mMover = 0;
  int32_t mNameColumn = 0;
  int32_t mNameSamples[2] = {0, 0};
  int32_t mIdName[2] = {0, 0};
  int32_t mTypeName[2] = {0, 0};
  int32_t mNameMap[3] = {0, 0, 0};
  int32_t mTypePort[4] = {0, 0, 0, 0};
  int32_t mVisible = 0;
  int32_t mCurrentSwitch = -1;
};

// Placement and layout of the snapshot window.
class SnapViewProperty : public TWndProperty {
 public:
  void Setup(int32_t showMode, int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
             int32_t bottom, int32_t lastWord);
  void SetDefaultColumns(int32_t width, bool withScrollBar);
  void Assign(const SnapViewProperty& other, bool keepLayout);
  void CopyAll(const SnapViewProperty& other);
  SnapViewProperty& operator=(const SnapViewProperty& other) { Assign(other, false); return *this; }
  void Write(TInOut& stream) const;
  void Read(TInOut& stream);
  bool SameContent(const SnapViewProperty& other) const;  // every stored field equal
  // The placement and the name column as settings "<prefix>SnapShot WndProp ...", the snap
  // link as "SnapShot ContentProp SnapLink".
  void SaveSettings(const TStr& prefix) const;

  int32_t mContentVersion = 0;
  int32_t mFormSizeX = 0, mFormSizeY = 0;
  int32_t mNameColumn = 0;
  int32_t mVisible = 0;
  int32_t mSelection = -1;
  int32_t mSnapLink = 1;
};

// Every stored field of two placement records is equal (version and modified aside).
bool SameStoredFields(const TWndProperty& a, const TWndProperty& b);
bool SameStoredFields(const TToolWndProperty& a, const TToolWndProperty& b);
