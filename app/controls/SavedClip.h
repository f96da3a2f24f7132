// Saving and restoring a picture's origin and clip around a drawing.
#pragma once

#include "platform/Picture.h"

// Restores a picture's origin and clip when the drawing ends, on every way out.
class SavedClip {
 public:
  explicit SavedClip(VM::WKA::Picture& picture)
      : picture_(picture), hadClip_(picture.clipOn()), clip_(picture.clipRect()), origin_(picture.origin()) {}
  ~SavedClip() {
    picture_.setOrigin(origin_);
    if (hadClip_)
      picture_.setClipRect(clip_);
    else
      picture_.resetClip();
  }
  // Clips to r within the clip saved; false when nothing of r can be drawn.
  bool clipTo(TRect r) {
    picture_.setOrigin(origin_);
    if (hadClip_)
      picture_.setClipRect(clip_);
    else
      picture_.resetClip();
    if (!picture_.clip(r)) return false;
    picture_.setClipRect(r);
    return true;
  }

 private:
  VM::WKA::Picture& picture_;
  bool hadClip_;
  TRect clip_;
  TPoint origin_;
};
