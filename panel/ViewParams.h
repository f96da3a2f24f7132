// The view parameters of panel views that show more than a value (XY, pictures, waveforms,
// tables): one record per module, shared by the view data of panel A and panel B through a
// reference count, stored with panel A's view data in the module's record.
//
// Colours are 0xAARRGGBB in memory and are stored with red and blue exchanged. The record
// registers itself in its slots of the module's view-parameter pointers and clears them when it
// goes. Every change the views must show ends in a refresh of both panels' views with a mask:
// 2 texts, 4 option word 3, 16 colours and display data, 0x80000000 layout.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Colour.h"
#include "base/TStr.h"
#include "structure/TSModul.h"

class IBmp;
class TInOut;
class CtrlViewData;
namespace VM::WKA {
class Picture;
}

// Slots of TSModul::mpViewParams.
enum ViewParamsSlot : int32_t {
  kViewParamsBase = 0,
  kViewParamsXY = 1,
  kViewParamsPicture = 2,
  kViewParamsWaveform = 3,
  kViewParamsTable = 4,
};

// Refresh masks of the records.
constexpr uint32_t kViewNotifyText = 2u;
constexpr uint32_t kViewNotifyOption3 = 4u;
constexpr uint32_t kViewNotifyColours = 16u;
constexpr uint32_t kViewNotifyEverything = 0xFFFFFFFFu;


class TCtrlViewParams {
 public:
  static constexpr int32_t kSlot = kViewParamsBase;
  // Registers in the module's base slot.
  explicit TCtrlViewParams(TSModul* owner);
  // Releases both pictures and clears the module's slots that hold this record.
  virtual ~TCtrlViewParams();
  TCtrlViewParams(const TCtrlViewParams&) = delete;
  TCtrlViewParams& operator=(const TCtrlViewParams&) = delete;

  // Colours, mode word, option words and both pictures (the owner becomes a client of them).
  virtual void CopyFrom(const TCtrlViewParams& other);
  virtual void Write(TInOut& stream);
  // fileVersion: the structure file's version. Throws message 20003 on a cut record.
  virtual void Read(TInOut& stream, int32_t fileVersion);
  virtual void SetTitle(const TStr& title);
  virtual TStr GetTitle() const { return mTitle; }
  // Colour 0, opaque.
  virtual uint32_t GetDrawColor() const;
  // Colour 2, without a refresh.
  virtual void SetBackgroundColor(const uint32_t& colour);
  // Colour cells 0..2; null for other indices.
  virtual uint32_t* GetColorRef(int32_t index);
  // View colours 0..2 of the owner's instrument's colour scheme; null without instrument.
  virtual uint32_t* GetSchemeColorRef(int32_t index);
  virtual void SetColor(int32_t index, const uint32_t& colour);
  virtual int32_t GetXLabelSpacing() { return 32; }
  // False when the picture is picture A already; else the owner leaves the old picture's
  // clients and joins the new one's.
  virtual bool SetPicture(IBmp* picture);
  virtual void SetOptionWord3(int32_t value);

  void AddRef() { ++mRefCount; }
  // Deletes the record when the last holder lets it go.
  void Release();
  int32_t GetRefCount() const { return mRefCount; }
  TSModul* GetOwner() const { return mpOwner; }
  // Refreshes the views of both panels of the owner.
  void NotifyViews(uint32_t mask);
  uint32_t GetColor(int32_t index) const { return index >= 0 && index < 3 ? *mpColour[index] : 0u; }
  IBmp* GetPictureA() const { return mpPictureA; }
  IBmp* GetPictureB() const { return mpPictureB; }
  // The owner's view data of a panel (1 or 2), or null.
  CtrlViewData* ViewDataOfPanel(int32_t panel) const;

  int32_t mModeWord = 3;
  int32_t mOptionWord1 = 1;
  int32_t mOptionWord2 = 0;  // copied, never stored
  int32_t mOptionWord3 = 0;

 protected:
  // Stores this record in a slot of the owner (and clears it again at destruction).
  void Register(int32_t slot);
  // Replaces a picture reference the owner is a client of already.
  void TakePicture(IBmp*& field, IBmp* picture);
  // A picture reference read from the stream into the field.
  void ReadPicture(TInOut& stream, int32_t fileVersion, IBmp*& field);
  uint32_t ReadColour(TInOut& stream);
  void WriteColour(TInOut& stream, uint32_t colour);
  void SetColourValue(int32_t index, uint32_t colour) { *mpColour[index] = colour; }

  std::unique_ptr<uint32_t> mpColour[3];  // owned cells; views keep references to them
  IBmp* mpPictureA = nullptr;             // the owner is a client of both pictures
  IBmp* mpPictureB = nullptr;
  TSModul* mpOwner;                       // not owned
  TStr mTitle;                            // never stored
  int32_t mRefCount = 0;
  uint32_t mSlots = 0;                    // bit i: registered in slot i
};

class TXYViewParams : public TCtrlViewParams {
 public:
  static constexpr int32_t kSlot = kViewParamsXY;
  // Ranges from the owner's two control parameters, colours from its instrument's scheme.
  explicit TXYViewParams(TSModul* owner);

  void Write(TInOut& stream) override;
  void Read(TInOut& stream, int32_t fileVersion) override;
  // 0xFFC0C0C0 in style 3.
  uint32_t GetDrawColor() const override;
  void SetBackgroundColor(const uint32_t& colour) override;
  void SetColor(int32_t index, const uint32_t& colour) override;
  // CopyFrom, then style, settings 2..7 and the ranges.
  virtual void CopyXYFrom(const TXYViewParams& other);
  // Background alpha from the transparency; point, light and dark colours from the draw colour.
  virtual void UpdateDerivedColors();
  void SetLabel3(const TStr& text);
  // Whether one of the owner's first four inputs is connected.
  bool HasConnectedInput() const;

  int32_t mStyle = 2;
  int32_t mSetting2 = 3;
  int32_t mSetting3 = 10;
  int32_t mSetting4 = 10;
  int32_t mSetting5 = 0;
  int32_t mSetting6 = 0;
  float mXFrom = 0.0f, mXTo = 1.0f;
  float mYFrom = 0.0f, mYTo = 1.0f;
  TStr mXLabel{"X"};
  TStr mYLabel{"Y"};
  TStr mLabel3;               // never stored
  int32_t mTransparency = 0;  // percent
  int32_t mSetting7 = 0;
  uint32_t mPointColour = 0, mLightColour = 0, mDarkColour = 0;  // derived
};

class TBitmapCtrlViewParams : public TCtrlViewParams {
 public:
  static constexpr int32_t kSlot = kViewParamsPicture;
  explicit TBitmapCtrlViewParams(TSModul* owner);

  void Write(TInOut& stream) override;
  void Read(TInOut& stream, int32_t fileVersion) override;
  // Also sizes both panels' view data to one frame (unless the picture stretches that way);
  // a Multi Picture module sends its highest frame number on its second output.
  bool SetPicture(IBmp* picture) override;
  // CopyFrom, then the frame setting.
  virtual void CopyBitmapFrom(const TBitmapCtrlViewParams& other);

  int32_t mFrameSetting = 0;
  bool mFlag = false;
};

// The record of the module in the slot of P, or null.
template <class P>
P* FindViewParams(TSModul* module);

// A bevelled box: filled, light top row and left column, dark bottom row and right column,
// each cut to the picture. Nothing for an empty size.
void DrawBevelBox(VM::WKA::Picture& picture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t fill,
                  uint32_t light, uint32_t dark);

template <class P>
P* FindViewParams(TSModul* module) {
  if (module == nullptr) return nullptr;
  return static_cast<P*>(static_cast<TCtrlViewParams*>(module->mpViewParams[P::kSlot]));
}
