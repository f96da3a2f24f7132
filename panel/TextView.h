// The panel view of Text and Multi Text modules: a read-only text field on the view's sub-form
// shows the module's info text (Text) or the text its first input picks (Multi Text), with the
// label and an optional frame drawn by the view. The Multi Text module's texts are kept in its
// control data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelControls.h"

class QuorbelPanelTextEdit;

// Frame styles (0x38) and alignments (kViewStyleMask) of the flags word.
constexpr uint32_t kTextFrameMask = 0x38u;
constexpr uint32_t kTextTransparent = 0, kTextFrame = 0x08u, kTextFlat = 0x10u;
constexpr uint32_t kTextLeft = 0, kTextCentre = 0x10000u, kTextRight = 0x20000u;
constexpr int32_t kTypeTextModule = 35, kTypeMultiTextModule = 36;

class TextViewData : public CtrlViewData {
 public:
  TextViewData();
  // Panel A of older records carries the frame and alignment codes of both panels.
  void Read(TInOut& s, int32_t fileVersion) override;
  CtrlView* CreateView() override;
  int32_t GetVersion() const override { return 3; }
  // Sets one bit group of the flags.
  void SetFlagGroup(uint32_t mask, uint32_t value);
};

class TextCtrlData : public CtrlData<TextViewData> {
 public:
  using CtrlData<TextViewData>::CtrlData;
  int32_t GetTextCount() const override { return static_cast<int32_t>(mTexts.size()); }
  // A shared empty text outside the list.
  const TStr& GetText(int32_t index) const;
  int32_t AddText() {
    mTexts.emplace_back();
    return GetTextCount() - 1;
  }
  void SetText(int32_t index, const TStr& text);
  void ClearTexts() { mTexts.clear(); }
  // Version 2: the control-data block, then the texts of a Multi Text module. Throws 20003 on a
  // damaged count.
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  int32_t GetVersion() const override { return 2; }

 private:
  bool IsMultiText() const;
  std::vector<TStr> mTexts;
};

class TextViewBase : public CtrlView {
 public:
  static constexpr int32_t kTextFieldId = 1;
  explicit TextViewBase(TSModul* module);
  ~TextViewBase() override;

  void Draw(IDrawContext& dc, const TRect& update) override;
  void UpdateValue() override;
  // Multi Text: the text the first input picks (truncated, limited to the texts); a change
  // shows it.
  void OnTick();

  uint32_t FrameStyle() const { return ViewFlags() & kTextFrameMask; }
  int32_t GetCurrentIndex() const { return mCurrentIndex; }
  QuorbelPanelTextEdit* GetTextField() const { return mpTextEdit.get(); }
  bool IsMultiText() const { return mpModule != nullptr && mpModule->mType == kTypeMultiTextModule; }

 protected:
  void LayoutControl() override;
  void LayoutBounds() override;
  void UpdateChildControls() override;
  virtual VM::PXG::Form* EntryForm() = 0;
  void PlaceTextField();
  void DropTextField();

  int32_t mCurrentIndex = 0;
  std::unique_ptr<QuorbelPanelTextEdit> mpTextEdit;  // the view's; on the hosted form while it exists
};

class TextView : public QuorbelPXGSubFormControl<TextViewBase> {
 public:
  explicit TextView(TSModul* module);
  ~TextView() override;
  void Refresh(uint32_t flags) override {
    UpdateValue();
    QuorbelPXGSubFormControl<TextViewBase>::Refresh(flags);
  }
  void attach(VM::PXG::Form* form) override;
  bool onEvent(int id, void* data) override;
  bool isTransparent() const override;
  bool getOpaqueRegion(VM::QB::Region& region) override;
  bool getUpdateRegion(VM::QB::Region& region, uint32_t flags) override;

 protected:
  VM::PXG::Form* EntryForm() override { return hostedForm(); }
};
