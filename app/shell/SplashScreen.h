// The start-up window: a borderless picture window centred on the work area, shown while the
// root controller starts.
#pragma once

#include "pxg/Form.h"
#include "pxg/Window.h"
#include "wka/Window.h"

namespace app {

class SplashScreen : public VM::PXG::Window<VM::WKA::PopupWindow> {
 public:
  // The form of the start-up picture (form 28 of the resources), over the parent window.
  SplashScreen(VM::PXG::ResourceProvider* resources, VM::WKA::WindowBase* parent);
  ~SplashScreen() override;

  // Creates the window at the centre of the work area, shows and paints it. False (nothing
  // shown) when the form does not load or the window cannot be made.
  bool show();

 private:
  VM::WKA::WindowBase* mParent;
  VM::PXG::Form mForm;
  bool mLoaded = false;
};

}  // namespace app
