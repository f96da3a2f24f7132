// The simple controls: a bare rectangle, a label (a look in a rectangle) and a level monitor
// (one frame of a strip chosen by a value within a range, with an optional overlay frame).
#pragma once

#include "pxg/Control.h"

namespace VM::PXG {

// A placeholder whose preferred type name names an application class.
class GenericControl : public Control {
 public:
  ~GenericControl() override = default;
  static const char* typeName() { return "Generic"; }
  static Control* create() { return new GenericControl(); }
  static void registerClass();
};

class LabelControl : public Control {
 public:
  LabelControl();
  ~LabelControl() override = default;
  static const char* typeName() { return "Label"; }
  static Control* create() { return new LabelControl(); }
  static void registerClass();

  bool isTransparent() const override { return mLook.isTransparent(); }
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // Common record, then version (1 written, not checked) and the look record.
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;

  // Each change fits the rectangle to the look and invalidates; the text only when it changed.
  void setText(const char* text);
  void setTextString(const std::string& text);
  void setFont(uint32_t fontId);
  void setFillMode(uint32_t mode);
  void setColour(uint32_t colour);
  void setBackgroundResource(WKA::Picture* picture, PictureManager* manager);
  void setLeftInset(int32_t value);
  void setRightInset(int32_t value);
  void setTopInset(int32_t value);
  void setBottomInset(int32_t value);
  int32_t getLeftInset() const { return mLook.getLeftInset(); }
  const std::string& getText() const { return mLook.text(); }
  Font* getFont() const { return mLook.font(); }
  // The rectangle through the background's fitSize.
  void fitToLook();
  const ControlLook& look() const { return mLook; }
  ControlLook& look() { return mLook; }

 private:
  void changed();
  ControlLook mLook;
};

class LevelMonitorControl : public Control {
 public:
  LevelMonitorControl() = default;
  ~LevelMonitorControl() override = default;
  static const char* typeName() { return "LevelMonitor"; }
  static Control* create() { return new LevelMonitorControl(); }
  static void registerClass();

  // With a picture its alpha, else transparent.
  bool isTransparent() const override;
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // Common record, then the class record of version 3 (2 read too; others fail).
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;

  // Invalidate only when the shown frame changes.
  void setValue(uint32_t value);
  void setRange(uint32_t range);
  void setPicture(uint32_t id);

  uint32_t pictureId() const { return mPicture.id(); }
  uint32_t levelFrames() const { return mLevelFrames; }
  uint32_t overlayFrames() const { return mOverlayFrames; }
  uint32_t range() const { return mRange; }
  uint32_t value() const { return mValue; }
  uint32_t shownFrame() const { return mShownFrame; }

 private:
  // True when the shown frame changed.
  bool recomputeFrame();
  PictureRef mPicture;
  uint32_t mLevelFrames = 0;
  uint32_t mOverlayFrames = 0;
  uint32_t mRange = 255;
  uint32_t mValue = 0;
  uint32_t mShownFrame = 0;
};

}  // namespace VM::PXG
