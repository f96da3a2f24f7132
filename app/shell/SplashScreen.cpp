// The start-up window.
#include "app/shell/SplashScreen.h"

#include "app/shell/MainAreaLayout.h"
#include "platform/WindowBackend.h"
#include "pxg/Library.h"

namespace app {
namespace {

// Loads the picture form in the constructor, hands it to the window's form manager and shows it in
// a popup on demand. Whether the load worked is kept in one flag, and both the showing and the
// removal at the end depend on it, so a form that was not added is not removed.
constexpr uint32_t kSplashForm = 28;
// The creation option of a popup without any border.
constexpr std::uint32_t kOptionBorderless = 0x80;

}  // namespace

SplashScreen::SplashScreen(VM::PXG::ResourceProvider* resources, VM::WKA::WindowBase* parent) : mParent(parent) {
  setResourceProvider(resources);
  mForm.setResourceProvider(resources);
  // The checks run left to right, so the load is not tried with a null or closed provider.
  mLoaded = resources != nullptr && resources->isOpen() && mForm.load(kSplashForm);
  if (mLoaded) formManager()->addFormBelow(&mForm, true);
}

SplashScreen::~SplashScreen() {
  // The window goes before the form it shows.
  destroy();
  if (mLoaded) formManager()->removeForm(&mForm);
}

bool SplashScreen::show() {
  if (!mLoaded) return false;
  const TRect area = platform::windowBackend().workArea();
  const TPoint size = mForm.getSize();
  const SplashPlace place = CentreSplash(area.mRight - area.mLeft, area.mBottom - area.mTop, size.mX, size.mY);
  VM::WKA::WindowParams params;
  // The parent flag is set only when there is a parent window.
  params.flags = VM::WKA::WindowParams::kPosition | (mParent != nullptr ? VM::WKA::WindowParams::kParent : 0u);
  params.options = kOptionBorderless;
  params.left = place.x;
  params.top = place.y;
  params.parent = mParent;
  if (!create(params)) return false;
  VM::WKA::Window::show(true);
  update();
  return true;
}

}  // namespace app
