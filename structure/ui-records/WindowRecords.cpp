// Window placement records: defaults, assignment and their stream forms.
#include "structure/ui-records/WindowRecords.h"

#include <cstdio>

#include "io/TInOut.h"
#include "qb/SettingFunctions.h"

namespace {

// Starts from 0, so a read that left v untouched would yield 0 and not garbage.
int32_t ReadWord(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  return v;
}

TPoint ReadPointWords(TInOut& s) {
  TPoint p;
  s.ReadPoint(p);
  return p;
}

TRect ReadRectWords(TInOut& s) {
  TRect r;
  s.ReadRect(r);
  return r;
}

void WritePointWords(TInOut& s, TPoint p) { s.WritePoint(p); }

void WriteRectWords(TInOut& s, const TRect& r) { s.WriteRect(r); }

void SaveInt(const TStr& prefix, const char* key, int32_t value) { WriteSettingInt(prefix + TStr(key), value); }

// key %d, with n from 1.
void SaveNumbered(const TStr& prefix, const char* key, const int32_t* values, int count) {
  for (int i = 0; i < count; ++i) {
    char name[64];
    // Numbers start at 1, so values[0] of NameMapWidth goes under the key NameMapWidth 1.
    std::snprintf(name, sizeof name, "%s %d", key, i + 1);
    SaveInt(prefix, name, values[i]);
  }
}

// The keys every tool-pane window writes: show mode, position, size and form size.
void SavePlacementKeys(const TStr& prefix, const TWndProperty& record, int32_t formX, int32_t formY) {
  SaveInt(prefix, "ShowMode", record.GetShowMode());
  SaveInt(prefix, "PosX", record.GetPos().mX);
  SaveInt(prefix, "PosY", record.GetPos().mY);
  // Size comes from the record's rectangle; the form size is passed in by the caller, whose record
  // type holds it.
  SaveInt(prefix, "SizeX", record.GetRect().Width());
  SaveInt(prefix, "SizeY", record.GetRect().Height());
  SaveInt(prefix, "FormSizeX", formX);
  SaveInt(prefix, "FormSizeY", formY);
}

// Shared by the setters of both record types. The flag is raised when the value differs and never
// lowered here, so setting the present value again leaves a record unmodified.
template <typename T>
void SetIfChanged(T& field, const T& value, int32_t& modified) {
  if (field == value) return;
  field = value;
  modified = 1;
}

}  // namespace

// ---- TWndProperty ----

void TWndProperty::Setup(int32_t showMode, TPoint pos, TRect rect, int32_t lastWord) {
  // The setters raise mModified for each value that differs, so the flag is cleared last. The
  // record starts out invalid, which makes Write leave the placement out.
  SetShowMode(showMode);
  SetPos(pos);
  SetExtraPointA(TPoint{-1, -1});
  SetExtraPointB(TPoint{-1, -1});
  SetRect(rect);
  SetExtraWord(0);
  SetLastWord(lastWord);
  mValid = false;
  mModified = 0;
}

void TWndProperty::SetShowMode(int32_t mode) { SetIfChanged(mShowMode, mode, mModified); }
void TWndProperty::SetRect(const TRect& rect) { SetIfChanged(mRect, rect, mModified); }
void TWndProperty::SetPos(TPoint pos) { SetIfChanged(mPos, pos, mModified); }
void TWndProperty::SetExtraPointA(TPoint p) { SetIfChanged(mAux1, p, mModified); }
void TWndProperty::SetExtraPointB(TPoint p) { SetIfChanged(mAux2, p, mModified); }
void TWndProperty::SetExtraWord(int32_t w) { SetIfChanged(mAuxWord, w, mModified); }
void TWndProperty::SetLastWord(int32_t w) { SetIfChanged(mUserWord, w, mModified); }

// Takes the stored fields and validity but not mVersion or mModified. Unlike the setters, it does
// not mark this record as modified.
void TWndProperty::Assign(const TWndProperty& other) {
  if (&other == this) return;
  mShowMode = other.mShowMode;
  mRect = other.mRect;
  mPos = other.mPos;
  mAux1 = other.mAux1;
  mAux2 = other.mAux2;
  mAuxWord = other.mAuxWord;
  mUserWord = other.mUserWord;
  mValid = other.mValid;
}

// Adds the two fields that Assign leaves alone, so the copy also takes over the source's modified
// state.
void TWndProperty::CopyAll(const TWndProperty& other) {
  Assign(other);
  mVersion = other.mVersion;
  mModified = other.mModified;
}

void TWndProperty::Write(TInOut& s) const {
  // The version written is the constant 1, not mVersion. An invalid record ends after the validity
  // word, and Read stops at the same place.
  s.WriteInt32(1);
  s.WriteInt32(mValid ? 1 : 0);
  if (!mValid) return;
  s.WriteInt32(mShowMode);
  WriteRectWords(s, mRect);
  WritePointWords(s, mPos);
  WritePointWords(s, mAux1);
  WritePointWords(s, mAux2);
  s.WriteInt32(mAuxWord);
  s.WriteInt32(mUserWord);
}

void TWndProperty::Read(TInOut& s) {
  mVersion = ReadWord(s);
  mValid = ReadWord(s) != 0;
  // The other members keep the values they had before the read when the record is invalid.
  if (!mValid) return;
  const int32_t show = ReadWord(s);
  mRect = ReadRectWords(s);
  mPos = ReadPointWords(s);
  mAux1 = ReadPointWords(s);
  mAux2 = ReadPointWords(s);
  mAuxWord = ReadWord(s);
  mUserWord = ReadWord(s);
  mShowMode = show;
}

// Reads the fields in the same order as Read but expects no version or validity word. The record
// is therefore marked valid here, and mVersion stays as it was.
void TWndProperty::ReadFields(TInOut& s) {
  mShowMode = ReadWord(s);
  mRect = ReadRectWords(s);
  mPos = ReadPointWords(s);
  mAux1 = ReadPointWords(s);
  mAux2 = ReadPointWords(s);
  mAuxWord = ReadWord(s);
  mUserWord = ReadWord(s);
  mValid = true;
}

// Ignores version and modified flag. Two invalid records with different leftover fields compare as
// unequal, although Write gives the same two words for both.
bool SameStoredFields(const TWndProperty& a, const TWndProperty& b) {
  return a.IsValid() == b.IsValid() && a.GetShowMode() == b.GetShowMode() && a.GetRect() == b.GetRect() &&
         a.GetPos() == b.GetPos() && a.GetExtraPointA() == b.GetExtraPointA() &&
         a.GetExtraPointB() == b.GetExtraPointB() && a.GetExtraWord() == b.GetExtraWord() &&
         a.GetLastWord() == b.GetLastWord();
}

// ---- TToolWndProperty ----

void TToolWndProperty::Setup(int32_t visible, int32_t x, int32_t y, int32_t wordA, int32_t wordB, int32_t x2,
                             int32_t y2) {
  SetVisible(visible);
  SetPos(TPoint{x, y});
  SetWordA(wordA);
  SetWordB(wordB);
  SetSecondPoint(TPoint{x2, y2});
  // Must follow the setters, which may have raised the flag.
  mModified = 0;
  mVersion = 0;
  mValid = false;
}

void TToolWndProperty::SetVisible(int32_t v) { SetIfChanged(mVisible, v, mModified); }
void TToolWndProperty::SetPos(TPoint pos) { SetIfChanged(mPos, pos, mModified); }
void TToolWndProperty::SetWordA(int32_t w) { SetIfChanged(mWordA, w, mModified); }
void TToolWndProperty::SetWordB(int32_t w) { SetIfChanged(mWordB, w, mModified); }
void TToolWndProperty::SetSecondPoint(TPoint p) { SetIfChanged(mSecond, p, mModified); }

// Copies what Write stores and SameStoredFields compares. Words A and B and the second point stay
// as they are; CopyAll takes those too.
void TToolWndProperty::Assign(const TToolWndProperty& other) {
  if (&other == this) return;
  mValid = other.mValid;
  mVisible = other.mVisible;
  mPos = other.mPos;
}

// Leaves mName alone, so this record keeps saving its settings under its own name.
void TToolWndProperty::CopyAll(const TToolWndProperty& other) {
  if (&other == this) return;
  mModified = other.mModified;
  mVersion = other.mVersion;
  mVisible = other.mVisible;
  mPos = other.mPos;
  mWordA = other.mWordA;
  mWordB = other.mWordB;
  mSecond = other.mSecond;
  mValid = other.mValid;
}

void TToolWndProperty::Write(TInOut& s) const {
  s.WriteInt32(1);
  s.WriteInt32(mValid ? 1 : 0);
  if (!mValid) return;
  s.WriteInt32(mVisible);
  WritePointWords(s, mPos);
}

void TToolWndProperty::Read(TInOut& s) {
  // The stored version is read to move the stream on and then dropped; mVersion becomes 1 whatever
  // it was.
  ReadWord(s);
  mValid = ReadWord(s) != 0;
  if (mValid) {
    mVisible = ReadWord(s);
    mPos = ReadPointWords(s);
  }
  mVersion = 1;
}

void TToolWndProperty::ReadFields(TInOut& s) {
  mVisible = ReadWord(s);
  mPos = ReadPointWords(s);
  mWordA = ReadWord(s);
  mWordB = ReadWord(s);
  mSecond = ReadPointWords(s);
  // Unlike TWndProperty::ReadFields, this leaves the record invalid, so a Write straight after it
  // stores just the two leading words.
  mValid = false;
  mVersion = 1;
}

void TToolWndProperty::SaveSettings() const {
  // The key parts begin with a space because mName is joined directly in front.
  SaveInt(mName, " WndProp Visible", mVisible);
  SaveInt(mName, " WndProp PosX", mPos.mX);
  SaveInt(mName, " WndProp PosY", mPos.mY);
}

bool SameStoredFields(const TToolWndProperty& a, const TToolWndProperty& b) {
  return a.IsValid() == b.IsValid() && a.GetVisible() == b.GetVisible() && a.GetPos() == b.GetPos();
}

// ---- BrowserProperty ----

void BrowserProperty::Setup(int32_t showMode, int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, int32_t lastWord) {
  // The base Setup clears validity and the modified flag. The assignments after it bypass the
  // setters, so the flag stays 0.
  TWndProperty::Setup(showMode, TPoint{x, y}, TRect{left, top, right, bottom}, lastWord);
  mContentVersion = 4;
  mFormSizeX = right - left;
  mFormSizeY = bottom - top;
  SetDefaultColumns(right - left, true);
  mVisible = 0;
}

void BrowserProperty::SetDefaultColumns(int32_t width, bool withScrollBar) {
  // Each group of columns adds up to w. With width 341 and the scroll bar w is 300: 270 + 30, 30 +
  // 270, 90 + 210, 240 + 30 + 30, and 20 + 210 + 50 + 20. A w below 90 makes some widths negative,
  // as nothing limits them here.
  const int32_t w = withScrollBar ? width - 41 : width;
  mMover = -1;
  mNameColumn = w;
  mNameSamples[0] = w - 30;
  mNameSamples[1] = 30;
  mIdName[0] = 30;
  mIdName[1] = w - 30;
  mTypeName[0] = 90;
  mTypeName[1] = w - 90;
  mNameMap[0] = w - 60;
  mNameMap[1] = 30;
  mNameMap[2] = 30;
  mTypePort[0] = 20;
  mTypePort[1] = w - 90;
  mTypePort[2] = 50;
  mTypePort[3] = 20;
}

void BrowserProperty::Assign(const BrowserProperty& other, bool keepLayout) {
  if (&other == this) return;
  mContentVersion = other.mContentVersion;
  // With keepLayout this record keeps its form size, mMover, columns and base placement.
  if (!keepLayout) {
    mFormSizeX = other.mFormSizeX;
    mFormSizeY = other.mFormSizeY;
    mMover = other.mMover;
    mNameColumn = other.mNameColumn;
    for (int i = 0; i < 2; ++i) {
      mNameSamples[i] = other.mNameSamples[i];
      mIdName[i] = other.mIdName[i];
      mTypeName[i] = other.mTypeName[i];
    }
    for (int i = 0; i < 3; ++i) mNameMap[i] = other.mNameMap[i];
    for (int i = 0; i < 4; ++i) mTypePort[i] = other.mTypePort[i];
    TWndProperty::Assign(other);
  } else {
    // The base Assign would copy validity along with the placement, so this branch copies validity
    // by itself.
    SetValid(other.IsValid());
  }
  mVisible = other.mVisible;
  mCurrentSwitch = other.mCurrentSwitch;
}

void BrowserProperty::CopyAll(const BrowserProperty& other) {
  Assign(other, false);
  // Copies the base fields again for the sake of mVersion and mModified, which Assign does not
  // touch.
  TWndProperty::CopyAll(other);
}

void BrowserProperty::Write(TInOut& s) const {
  // Content version, fixed at 4 whatever mContentVersion holds, because all the fields Read
  // expects above version 3 follow. They are stored even for an invalid record; the base record
  // comes last with its own version and validity.
  s.WriteInt32(4);
  s.WriteInt32(mFormSizeX);
  s.WriteInt32(mFormSizeY);
  s.WriteInt32(mMover);
  s.WriteInt32(mNameColumn);
  for (int32_t v : mNameSamples) s.WriteInt32(v);
  for (int32_t v : mIdName) s.WriteInt32(v);
  for (int32_t v : mTypeName) s.WriteInt32(v);
  for (int32_t v : mNameMap) s.WriteInt32(v);
  for (int32_t v : mTypePort) s.WriteInt32(v);
  s.WriteInt32(mVisible);
  s.WriteInt32(mCurrentSwitch);
  TWndProperty::Write(s);
}

void BrowserProperty::Read(TInOut& s) {
  mContentVersion = ReadWord(s);
  mFormSizeX = ReadWord(s);
  mFormSizeY = ReadWord(s);
  mMover = ReadWord(s);
  mNameColumn = ReadWord(s);
  for (int32_t& v : mNameSamples) v = ReadWord(s);
  for (int32_t& v : mIdName) v = ReadWord(s);
  for (int32_t& v : mTypeName) v = ReadWord(s);
  for (int32_t& v : mNameMap) v = ReadWord(s);
  if (mContentVersion > 1) {
    for (int32_t& v : mTypePort) v = ReadWord(s);
  } else {
    // A version 1 stream holds index 0 last: the words 210, 50, 20, 20 go to indexes 1, 2, 3 and
    // 0.
    for (int i : {1, 2, 3, 0}) mTypePort[i] = ReadWord(s);
  }
  // Streams of lower versions lack these words, and the members then keep their current values.
  if (mContentVersion > 2) mVisible = ReadWord(s);
  if (mContentVersion > 3) mCurrentSwitch = ReadWord(s);
  TWndProperty::Read(s);
}

// Compares the fields that Write stores and leaves out the versions and the modified flag, so a
// record read from an older stream can match a current one.
bool BrowserProperty::SameContent(const BrowserProperty& o) const {
  auto same = [](const int32_t* a, const int32_t* b, int n) {
    for (int i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  return SameStoredFields(*this, o) && mFormSizeX == o.mFormSizeX && mFormSizeY == o.mFormSizeY &&
         mMover == o.mMover && mNameColumn == o.mNameColumn && same(mNameSamples, o.mNameSamples, 2) &&
         same(mIdName, o.mIdName, 2) && same(mTypeName, o.mTypeName, 2) && same(mNameMap, o.mNameMap, 3) &&
         same(mTypePort, o.mTypePort, 4) && mVisible == o.mVisible && mCurrentSwitch == o.mCurrentSwitch;
}

void BrowserProperty::SaveSettings(const TStr& prefix) const {
  const TStr a = prefix + TStr("Browser WndProp ");
  SavePlacementKeys(a, *this, mFormSizeX, mFormSizeY);
  SaveInt(a, "Mover", mMover);
  SaveInt(a, "NameColumnWidth", mNameColumn);
  SaveNumbered(a, "NameSamplesColumnWidth", mNameSamples, 2);
  SaveNumbered(a, "IDNameColumnWidth", mIdName, 2);
  SaveNumbered(a, "TypeNameColumnWidth", mTypeName, 2);
  SaveNumbered(a, "NameMapWidth", mNameMap, 3);
  SaveNumbered(a, "TypePortColumnWidth", mTypePort, 4);
  // Just the exact value 1 is saved as 1; another value, such as 2, becomes 0.
  SaveInt(a, "Visible", mVisible == 1 ? 1 : 0);
  // This key does not use the caller's prefix, so calls with different prefixes write the same
  // setting and the last one stays.
  SaveInt(TStr("Browser ContentProp "), "CurrentSwitch", mCurrentSwitch);
}

// ---- SnapViewProperty ----

void SnapViewProperty::Setup(int32_t showMode, int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t lastWord) {
  TWndProperty::Setup(showMode, TPoint{x, y}, TRect{left, top, right, bottom}, lastWord);
  mContentVersion = 3;
  // The form size is fixed here and not taken from the rectangle as in BrowserProperty.
  mFormSizeX = 204;
  mFormSizeY = 396;
  mNameColumn = 204;
  mSelection = -1;
  mSnapLink = 1;
}

void SnapViewProperty::SetDefaultColumns(int32_t width, bool withScrollBar) {
  mNameColumn = withScrollBar ? width - 41 : width;
  // Selection and link are reset along with the width, so a call made just to resize the column
  // loses both.
  mSelection = -1;
  mSnapLink = 1;
}

void SnapViewProperty::Assign(const SnapViewProperty& other, bool keepLayout) {
  if (&other == this) return;
  mContentVersion = other.mContentVersion;
  // With keepLayout the form size, name column and base placement stay, while selection and snap
  // link are still taken over.
  if (!keepLayout) {
    mFormSizeX = other.mFormSizeX;
    mFormSizeY = other.mFormSizeY;
    mNameColumn = other.mNameColumn;
    TWndProperty::Assign(other);
  } else {
    SetValid(other.IsValid());
  }
  mVisible = other.mVisible;
  mSelection = other.mSelection;
  mSnapLink = other.mSnapLink;
}

void SnapViewProperty::CopyAll(const SnapViewProperty& other) {
  Assign(other, false);
  TWndProperty::CopyAll(other);
}

void SnapViewProperty::Write(TInOut& s) const {
  // mVisible is not part of this stream, so Read leaves it unchanged and SameContent does not
  // compare it.
  s.WriteInt32(3);
  s.WriteInt32(mFormSizeX);
  s.WriteInt32(mFormSizeY);
  s.WriteInt32(mNameColumn);
  s.WriteInt32(mSelection);
  s.WriteInt32(mSnapLink);
  TWndProperty::Write(s);
}

void SnapViewProperty::Read(TInOut& s) {
  mContentVersion = ReadWord(s);
  mFormSizeX = ReadWord(s);
  mFormSizeY = ReadWord(s);
  mNameColumn = ReadWord(s);
  // Streams below version 3 have neither word; both members then keep what they held, for example
  // the -1 and 1 from Setup.
  if (mContentVersion > 2) {
    mSelection = ReadWord(s);
    mSnapLink = ReadWord(s);
  }
  TWndProperty::Read(s);
}

bool SnapViewProperty::SameContent(const SnapViewProperty& o) const {
  return SameStoredFields(*this, o) && mFormSizeX == o.mFormSizeX && mFormSizeY == o.mFormSizeY &&
         mNameColumn == o.mNameColumn && mSelection == o.mSelection && mSnapLink == o.mSnapLink;
}

void SnapViewProperty::SaveSettings(const TStr& prefix) const {
  const TStr a = prefix + TStr("SnapShot WndProp ");
  SavePlacementKeys(a, *this, mFormSizeX, mFormSizeY);
  SaveInt(a, "NameColumnWidth", mNameColumn);
  SaveInt(a, "Visible", mVisible == 1 ? 1 : 0);
  // Like the browser's CurrentSwitch, this is saved without the prefix, so records saved under
  // different prefixes share it.
  SaveInt(TStr("SnapShot ContentProp "), "SnapLink", mSnapLink == 1 ? 1 : 0);
}
