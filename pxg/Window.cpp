// The manager container's life, the creation records of form windows and the dialog with forms.
#include "pxg/Window.h"

#include "pxg/PopupMenu.h"

namespace VM::PXG {

// A container given no manager creates one and owns it, whatever owns says, so mManager is never
// null after construction. With an owner container the resource provider is taken over from it
// here.
ManagerContainer::ManagerContainer(ManagerContainer* owner, FormManager* manager, bool owns)
    : mOwnerContainer(owner), mManager(manager), mOwnsManager(owns) {
  if (mManager == nullptr) {
    mManager = new FormManager();
    mOwnsManager = true;
  }
  if (owner != nullptr) mProvider = owner->getResourceProvider();
}

// Runs after the derived window's own teardown, so an owned manager is deleted only once Window
// has destroyed its system window and, for a dialog, once the content window is gone.
ManagerContainer::~ManagerContainer() {
  if (mOwnsManager) delete mManager;
}

void ManagerContainer::setFormManager(FormManager* manager, bool owns) {
  // Passing the current manager again changes only the ownership: without the comparison the
  // pointer stored next would already be deleted.
  if (mOwnsManager && manager != mManager) delete mManager;
  mManager = manager;
  mOwnsManager = owns;
}

void CopyWindowParams(const WKA::WindowParams& from, WKA::WindowParams& to) {
  const bool titled = (from.flags & WKA::WindowParams::kTitle) != 0;
  // The record owns its title, so it goes through setTitle instead of a plain assignment, and only
  // when the flag says there is one.
  if (titled) to.setTitle(from.title);
  to.flags = from.flags;
  to.options = from.options;
  to.left = from.left;
  to.top = from.top;
  to.right = from.right;
  to.bottom = from.bottom;
  to.background = from.background;
  to.parent = from.parent;
  to.dialogResourceId = from.dialogResourceId;
}

void CompleteWindowParams(const WKA::WindowParams& from, ManagerContainer* owner, const FormManager* manager,
                          WKA::WindowParams& to) {
  CopyWindowParams(from, to);
  // A record that carries kParent keeps its parent as it is; the owner's window steps in only when
  // the flag is absent.
  if ((to.flags & WKA::WindowParams::kParent) == 0 && owner != nullptr && owner->getWindow() != nullptr) {
    to.flags |= WKA::WindowParams::kParent;
    to.parent = owner->getWindow();
  }
  // With left 10, top 20 and a content of 100 by 90, right becomes 110 and bottom 110. kClientSize
  // makes these the measures of the client area, so a frame does not eat into the picture.
  if ((to.flags & WKA::WindowParams::kSize) == 0 && manager != nullptr) {
    const TPoint content = manager->getContentSize();
    to.right = to.left + content.mX;
    to.bottom = to.top + content.mY;
    to.flags |= WKA::WindowParams::kSize | WKA::WindowParams::kClientSize;
  }
}

// Explicit instantiation compiles every member of the template for these four bases, including
// members that no caller uses.
template class Window<WKA::StandaloneWindow>;
template class Window<WKA::MainWindow>;
template class Window<WKA::PopupWindow>;
template class Window<DialogChildWindow>;

// The ManagerContainer base is built before mContent, so mManager is already set, created if need
// be, when it is handed on. The false leaves ownership with the dialog alone.
Dialog::Dialog(ManagerContainer* owner, FormManager* manager, bool owns)
    : ManagerContainer(owner, manager, owns), mContent(this, mManager, false) {
  mManager->setOwnerWindow(&mContent);
}

Dialog::~Dialog() = default;

// The base deletes an owned old manager first; the content window, which owns none, then only
// swaps its pointer and makes itself the new manager's owner window.
void Dialog::setFormManager(FormManager* manager, bool owns) {
  ManagerContainer::setFormManager(manager, owns);
  mContent.setFormManager(manager, false);
}

// The content window took its provider at construction, so a later one has to be passed on to it
// as well.
void Dialog::setResourceProvider(ResourceProvider* provider) {
  ManagerContainer::setResourceProvider(provider);
  mContent.setResourceProvider(provider);
}

bool Dialog::open(const WKA::WindowParams& params, std::uint32_t requested) {
  WKA::WindowParams record;
  CompleteWindowParams(params, mOwnerContainer, mManager, record);
  return WKA::Dialog::open(record, requested);
}

bool Dialog::sendEvent(int id, void* data) {
  if (id != WKA::kEventCancelRequest || mManager == nullptr || !mManager->overlayShown())
    return WKA::Dialog::sendEvent(id, data);
  PopupMenu* menu = PopupMenu::openMenu();
  // A popup menu living in the overlay is closed through its own close; an overlay holding
  // something else is closed by the manager.
  if (menu != nullptr && menu->isOpen() && menu->inOverlay())
    menu->close(true);
  else
    mManager->closeOverlay();
  // Zero refuses the cancel. The framework's sendEvent is skipped on this path, so onEvent does
  // not hear of the request either.
  if (data != nullptr) static_cast<WKA::CloseRequestEvent*>(data)->allow = 0;
  return true;
}

bool Dialog::onEvent(int id, void* data) {
  const bool own = WKA::Dialog::onEvent(id, data);
  if (mManager == nullptr) return own;
  // The content child needs the dialog's system window as its parent, so it can be created only
  // now. Its own kEventCreated paints the picture and starts the repaint timer.
  if (id == WKA::kEventCreated) {
    WKA::WindowParams record;
    record.flags = WKA::WindowParams::kParent | WKA::WindowParams::kSize | WKA::WindowParams::kBackground;
    record.parent = this;
    const TPoint content = mManager->getContentSize();
    record.right = content.mX;
    record.bottom = content.mY;
    record.background = 0;
    mContent.create(record);
    mManager->paint(mManager->picture(), false);
    // Focus moves to the child because the manager hears its input there.
    mContent.setFocus();
  } else if (id == WKA::kEventCaptureLost || id == WKA::kEventFocusLost) {
    // Losing capture or focus on the dialog itself must reach the manager too, or a control held
    // down would not learn of it.
    mManager->onEvent(id, data);
  }
  return own;
}

}  // namespace VM::PXG
