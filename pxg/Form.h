// A rectangle of controls: owns the controls of a form description or of the application, keeps
// them in drawing order by layer, routes its container's events to them, runs their timers,
// anchors them when it is resized, and collects and paints what changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxg/Control.h"

namespace VM::PXG {

class ResourceProvider;

class FormContainer;

// The occlusion mode new forms start with (0 until the program sets it).
void setDefaultOcclusionMode(int32_t mode);
int32_t defaultOcclusionMode();

class Form : public platform::EventTarget {
 public:
  // One timer of a control: fires on every (reload + 1)-th tick of the form.
  struct ControlTimer {
    Control* control;
    uint32_t timerId;
    uint32_t reloadCount;
    uint32_t countdown;
  };

  Form();
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  bool onEvent(int id, void* data) override;
  virtual bool load(uint32_t id);
  virtual void setSize(const TPoint& size);
  virtual void setActive(bool active);
  virtual TPoint getSize() const { return {mWidth, mHeight}; }
  virtual void resize(const TPoint& size) { setSize(size); }
  virtual TPoint getViewSize() const { return {mViewWidth, mViewHeight}; }
  virtual void setViewSize(const TPoint& size);
  virtual bool isTransparent() const { return mBackgroundTransparent; }
  virtual bool getOpaqueRegion(QB::Region& region);
  virtual void setResourceProvider(ResourceProvider* provider) { mProvider = provider; }
  virtual void setContainer(FormContainer* container) { mContainer = container; }
  virtual void open();
  virtual void close();
  virtual void invalidateAll(uint32_t ignored);
  virtual void invalidateRegion(const QB::Region& region);
  virtual void invalidateRect(const TRect& rect);
  virtual bool takeUpdateRegion(QB::Region& region, uint32_t ignored);
  virtual void addControl(Control* control);
  virtual void raiseControl(Control* control);
  virtual void removeControl(uint32_t id);
  virtual void deleteControl(uint32_t id);
  virtual void removeAllControls();
  virtual void onControlLayerChanged(Control* control);
  virtual void onControlEnabledChanged(Control* control);
  virtual void onControlShownChanged(Control* control);
  virtual void requestFocus(Control* control, bool canTakeFocus);
  virtual void setKeyboardGrab(Control* control, bool on);
  virtual void setCursor(Control* control, int cursor);
  virtual void resetCursor();
  virtual void notifyControls();
  virtual bool paint(WKA::Picture& picture, const QB::Region& region);
  virtual bool readFrom(QB::BinaryStream& stream);
  virtual bool writeTo(QB::BinaryStream& stream);
  virtual void pointToScreen(TPoint& point);
  virtual void pointToWindow(TPoint& point);
  // A point in the window's client pixels (where drop records carry it) in the form's own.
  void pointFromWindow(TPoint& point);
  virtual void rectToScreen(TRect& rect);
  virtual void rectToWindow(TRect& rect);
  virtual void setObject(void* object) {}
  virtual bool onMouseEvent(int id, void* data);
  virtual void resizeControls(const TPoint& oldSize);
  virtual void drawBackground(WKA::Picture& picture, const TRect& area, const TRect& clip);
  virtual void paintBackground(WKA::Picture& picture, const QB::Region& region);

  // One control record; legacy records (form versions 1 to 3) carry their rectangle ahead.
  bool readControl(QB::BinaryStream& stream, bool legacy);
  bool writeControl(QB::BinaryStream& stream, Control& control);

  Control* getControl(uint32_t id) const;
  Control* controlAt(const TPoint& point) const;
  void setCapture(Control* control);
  void releaseCapture();
  void setBackgroundFillMode(uint32_t mode);
  void setBackgroundPicture(uint32_t id);
  void setBackgroundColour(uint32_t colour);
  void setResizable(bool resizable, const TPoint& minimumSize);
  void setOcclusionMode(int32_t mode);
  PictureManager* getPictureManager() const;
  FontManager* getFontManager() const;
  void addTimer(Control* control, uint32_t timerId, uint32_t reloadCount);
  void removeTimer(Control* control, uint32_t timerId);
  void regionsChanged();

  bool isOpen() const { return mOpen; }
  int32_t descriptionId() const { return mDescriptionId; }
  const Background& background() const { return mBackground; }
  bool active() const { return mActive; }
  bool resizable() const { return mResizable; }
  TPoint minimumSize() const { return {mMinWidth, mMinHeight}; }
  uint32_t resourceFlag() const { return mResourceFlag; }
  ResourceProvider* resourceProvider() const { return mProvider; }
  FormContainer* container() const { return mContainer; }
  const std::vector<Control*>& controls() const { return mControls; }
  Control* captureControl() const { return mCapture; }
  Control* hoverControl() const { return mHover; }
  Control* cursorControl() const { return mCursorControl; }
  int32_t occlusionMode() const { return mOcclusionMode; }
  const QB::Region& layerRegion(int layer) const { return mLayerRegions[static_cast<size_t>(layer)]; }
  bool layerRegionsStale() const { return mLayerRegionsStale; }
  const std::vector<ControlTimer>& timers() const { return mTimers; }
  const std::string& failedControl() const { return mFailedControl; }
  // Expires when the form is deleted (a listener of one of its controls may delete it).
  std::weak_ptr<const char> lifetime() const { return mLifetime; }

 protected:
  // Puts the control into the list above the others of its layer.
  void insertByLayer(Control* control);
  // Takes the focus from the control when it has it, then detaches and takes it out of the list.
  void takeOut(size_t index);
  // Drops the references of a control that leaves the form: hover, capture, timers.
  void forget(Control* control);
  void recomputeLayerRegions();
  void unionOfOpaqueControls(QB::Region& out, bool& any);
  void runTimers();

  bool mOpen = false;
  int32_t mDescriptionId = -1;
  int32_t mWidth = 300;
  int32_t mHeight = 200;
  int32_t mMinWidth = 0;
  int32_t mMinHeight = 0;
  int32_t mViewWidth = 0;
  int32_t mViewHeight = 0;
  Background mBackground;
  bool mActive = false;
  bool mResizable = false;
  bool mBackgroundTransparent = false;
  uint32_t mResourceFlag = 0;
  ResourceProvider* mProvider = nullptr;
  FormContainer* mContainer = nullptr;
  std::vector<Control*> mControls;  // owned, bottom first
  Control* mCapture = nullptr;
  Control* mHover = nullptr;
  Control* mCursorControl = nullptr;
  int32_t mOcclusionMode;
  std::array<QB::Region, 7> mLayerRegions;
  bool mLayerRegionsStale = true;
  bool mFullRepaint = true;
  QB::Region mUpdateRegion;
  std::vector<ControlTimer> mTimers;
  int mTicking = 0;                // a tick is visiting the timers: removals only mark entries
  std::string mFailedControl;      // the control record that stopped the last read
  std::shared_ptr<const char> mLifetime = std::make_shared<const char>('\0');
};

}  // namespace VM::PXG
