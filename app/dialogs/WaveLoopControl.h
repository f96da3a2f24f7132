// The waveform display of the sample-map editor: one sample of a map as peak columns under a
// time ruler, its loop as a tinted region and its start and end markers as flags. The user zooms
// with the horizontal plus and minus buttons or a Ctrl drag of the thumb, scrolls along time,
// sets the amplitude zoom with the vertical bar, drags the loop's edges, the whole loop and the
// markers, and draws a new loop with the right button. Every change goes into the entry at once
// and is reported to the listeners with a code (kWaveLoop...) and a WaveLoopNotice.
//
// The view state (first frame shown, zoom, amplitude position, two-row flag) lives in the entry,
// so each sample reopens as the user left it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pxg/Font.h"
#include "pxg/ScrollablePaneControl.h"

class TAudioFileMapEntry;

namespace app {

// Codes the control hands its listeners.
enum : int {
  kWaveLoopDragEnded = 0,
  kWaveLoopMoved = 1,
  kWaveLoopStartMoved = 2,
  kWaveLoopEndMoved = 3,
  kWaveLoopDoubleClicked = 5,
  kWaveLoopStartMarkerChanged = 6,
  kWaveLoopEndMarkerChanged = 7,
};

// The record of every notification: the input event that caused it.
struct WaveLoopNotice {
  int32_t eventId = 0;
  void* eventData = nullptr;
  int32_t value = -1;
  int32_t size = 8;
};

// What a drag moves; also the answers of hitTest.
enum : int16_t {
  kWaveDragNone = 0,
  kWaveDragLoopEnd = 1,
  kWaveDragLoopStart = 2,
  kWaveDragLoop = 3,
  kWaveDragStartMarker = 4,
  kWaveDragEndMarker = 5,
};

// The framework's standard cursors the control shows.
constexpr int kCursorArrow = 32512;
constexpr int kCursorHand = 32649;
constexpr int kCursorSizeWestEast = 32644;

// One pixel column of the waveform: the lowest and highest value it covers.
struct WavePeak {
  float min = 0.0f;
  float max = 0.0f;
};

class WaveLoopControl : public VM::PXG::ScrollablePaneControl {
 public:
  WaveLoopControl();
  ~WaveLoopControl() override = default;

  static const char* typeName() { return "WaveLoopControl"; }
  static VM::PXG::Control* create() { return new WaveLoopControl(); }
  static void registerClass();

  // Shows the entry (not owned) or nothing; a new entry, or force, reframes the view.
  void setEntry(TAudioFileMapEntry* entry, bool force);
  TAudioFileMapEntry* entry() const { return mEntry; }
  // Reframes the view for the entry from its stored view state.
  void resetView();

  void attach(VM::PXG::Form* form) override;
  void detach() override;
  void draw(VM::WKA::Picture& picture) override;
  bool onEvent(int id, void* data) override;

  void getContentSize(int32_t& width, int32_t& height) override;
  bool zoomHorizontal(float amount) override;
  // A Ctrl drag of the vertical thumb only redraws.
  bool zoomVertical(float amount) override { return true; }
  bool zoomInHorizontal() override;
  bool zoomOutHorizontal() override;
  void endZoom() override;

  // The drag target under the point (kWaveDrag...).
  int16_t hitTest(int32_t x, int32_t y) const;
  // The loop region; empty without entry or for a loop of length 0.
  TRect loopRect() const;
  void autoScroll(int32_t x, int32_t y);

  // One (min, max) column per pixel of the pane from the display start frame; in two-row mode
  // channel 1's columns follow channel 0's, from index width. `columns` holds width columns, or
  // twice that with two rows; what is not computed is (0, 0).
  void computePeaks(std::vector<WavePeak>& columns);

  // The ruler's label of the tick at t seconds when the ticks are s seconds apart.
  static std::string rulerLabel(double t, double s);

  // The frame count of the entry's data; 0 without data.
  int32_t frameCount() const;
  // Frames per pixel (the entry's zoom, at least 1).
  float zoom() const;
  double fitZoom() const { return mFitZoom; }
  float zoomAtDragStart() const { return mZoomAtDragStart; }
  int32_t centreFrame() const { return mCentreFrame; }
  int32_t verticalScrollLimit() const { return mVerticalScrollLimit; }
  bool loopShown() const { return mLoopShown; }
  int16_t dragMode() const { return mDragMode; }
  float horizontalFineFactor() const { return mHorizontalFineFactor; }
  // The font of the ruler labels and the marker letters, while attached to a form with fonts.
  const VM::PXG::Font* font() const { return mFont.resource(); }
  // The amplitude magnification of the current vertical scroll position.
  float gain() const;
  // x of frame f: the pane's left edge plus the scroll position plus f / zoom, truncated.
  int32_t frameToX(int64_t frame) const;

 protected:
  // One sample value of the entry's data (a seam for tests that count reads).
  virtual float sampleAt(int32_t frame, int32_t channel) const;
  // Draws one ruler label (a seam for tests that read the labels).
  virtual void drawLabel(VM::WKA::Picture& picture, int32_t x, int32_t y, const char* text);

  bool onMouseDown(int32_t x, int32_t y, bool shift, bool ctrl, int id, void* data);
  bool onRightMouseDown(int32_t x, int32_t y, bool shift, bool ctrl, int id, void* data);
  bool onDoubleClick(int32_t x, int32_t y, bool shift, bool ctrl, int id, void* data);
  bool onMouseUp(int32_t x, int32_t y, bool shift, bool ctrl, int id, void* data);
  bool onMouseMove(int32_t x, int32_t y, bool shift, bool ctrl, int id, void* data);

 private:
  struct Row {
    int32_t top = 0;
    int32_t height = 0;
  };
  bool hasData() const;
  int32_t channelCount() const;
  bool twoRows() const;
  // The rows of the wave area: one, or two for a stereo sample shown in two rows.
  int rows(Row out[2]) const;
  int32_t waveTop() const { return mPane.mTop + mRulerHeight; }
  int32_t halfWidth() const { return mPane.Width() / 2; }
  void setFineFactor();
  void beginDrag(int32_t x);
  void notify(int code, int id, void* data);

  void drawGrid(VM::WKA::Picture& picture, float gain);
  void drawRuler(VM::WKA::Picture& picture, float zoom, int32_t xOffset, int32_t width, int32_t startFrame);
  void drawWave(VM::WKA::Picture& picture, const std::vector<WavePeak>& columns, float gain, int32_t xOffset,
                int32_t width);
  void drawMarkers(VM::WKA::Picture& picture);
  void drawLoop(VM::WKA::Picture& picture);

  uint32_t mWaveColour = 0xFF203C2Au;
  uint32_t mLoopColour = 0x80A02020u;
  uint32_t mRulerColour = 0x60303030u;
  uint32_t mTickColour = 0xFF404060u;
  uint32_t mGridColour = 0xFF8080A0u;
  uint32_t mStartMarkerColour = 0xFF00C400u;
  uint32_t mEndMarkerColour = 0xFFC40000u;
  int32_t mRulerHeight = 14;
  TAudioFileMapEntry* mEntry = nullptr;
  bool mLoopShown = true;
  VM::PXG::FontRef mFont;
  float mZoomAtDragStart = 2.0f;
  int32_t mCentreFrame = 0;
  bool mZoomDragActive = false;
  double mFitZoom = 1.0;
  float mMaxGain = 64.0f;
  int32_t mVerticalScrollLimit = 0;

  // editing
  int32_t mDragAnchorX = 0;
  int32_t mLoopStartAtPress = 0;
  int32_t mLoopEndAtPress = 0;
  int32_t mStartMarkerAtPress = 0;
  int32_t mEndMarkerAtPress = 0;
  int16_t mDragMode = kWaveDragNone;
};

}  // namespace app
