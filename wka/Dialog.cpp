// The framework's dialog window: its placement from the creation record, its messages, the
// modal loop and the modeless dialogs' place in the application's loop.
#include "wka/Dialog.h"

#include <algorithm>
#include <string>

#include "platform/Files.h"
#include "platform/WindowMessages.h"
#include "wka/GraphicsContext.h"
#include "wka/WindowEvents.h"

namespace VM::WKA {

namespace {

bool gCreatingDialog = false;  // one dialog is made at a time

// Messages of what the user does, which a disabled window does not get.
bool IsUserInput(int code) {
  switch (code) {
    case kMsgMouseButton:
    case kMsgMouseMove:
    case kMsgMouseWheel:
    case kMsgKeyDown:
    case kMsgKeyUp:
    case kMsgChar:
    case kMsgClose:
    case kMsgDropFiles:
    case kMsgCommand:
      return true;
    default:
      return false;
  }
}

// Whether the window of the handle is the dialog's or one of its child windows.
bool BelongsTo(WindowHandle handle, const DialogImpl& dialog) {
  if (handle == 0) return false;
  if (handle == dialog.windowHandle) return true;
  const WindowImpl* impl = FindWindowImpl(handle);
  return impl != nullptr && impl->owner != nullptr && dialog.owner != nullptr && impl->owner->parent == dialog.owner;
}

// Runs the dialog's own loop until it ends; its owner (a task-modal dialog: every other window)
// gets no input meanwhile. A quit message ends the dialog and is posted again for the loop
// outside.
void RunModal(Dialog& dialog, DialogImpl* impl) {
  platform::EventSource& source = platform::eventSource();
  const WindowHandle owner = impl->ownerWindow;
  while (dialog.impl == impl && !impl->ended) {
    platform::SystemMessage message;
    if (!source.getMessage(message)) {
      source.postQuit(0);
      break;
    }
    if (impl->isDialogMessage(message)) continue;
    if (message.kind == platform::SystemMessage::kWindow && IsUserInput(message.code) &&
        ((owner != 0 && message.id == owner) || (dialog.taskModal && !BelongsTo(message.id, *impl)))) {
      continue;
    }
    DispatchSystemMessage(message);
  }
  // The window may have gone with the loop (its implementation then went too).
  if (dialog.impl == impl) impl->close();
}

}  // namespace

DialogImpl::DialogImpl(Dialog* owner, bool modal) : FullWindowImpl(owner), modal(modal) {}

void DialogImpl::bringToTop() {
  if (!modal) FullWindowImpl::bringToTop();
}

void DialogImpl::destroy() {
  if (!modal) FullWindowImpl::destroy();
}

WindowHandle DialogImpl::createFromRecord(const WindowParams& params) {
  platform::WindowBackend& backend = platform::windowBackend();
  const bool borderless = (params.options & kDialogOptionNoCaption) != 0;
  const bool resizable = (params.options & kDialogOptionPlain) == 0 && (params.options & kDialogOptionResizable) != 0;
  std::uint32_t styleBits = borderless ? kStylePopup : 0x00C00000u;
  if (resizable) styleBits |= 0x00040000u;
  if ((params.options & kDialogOptionSystemMenu) != 0) styleBits |= 0x00080000u;
  const platform::FrameInsets in = borderless ? platform::FrameInsets() : backend.framedInsets();

  WindowBase* ownerObject = (params.flags & WindowParams::kParent) != 0 ? params.parent : nullptr;
  ownerWindow = ownerObject != nullptr ? ownerObject->getWindowHandle() : 0;

  // The size is the client area's; the position the window's top left on the screen.
  int width = kDialogDefaultUnits * kDialogBaseUnitX / 4;
  int height = kDialogDefaultUnits * kDialogBaseUnitY / 8;
  if ((params.flags & WindowParams::kSize) != 0) {
    width = params.right - params.left;
    height = params.bottom - params.top;
  }
  width = platform::ClampWindowSize(width);
  height = platform::ClampWindowSize(height);
  const int outerWidth = width + in.left + in.right, outerHeight = height + in.top + in.bottom;
  int x = 0, y = 0;
  if ((params.flags & WindowParams::kPosition) != 0) {
    x = params.left;
    y = params.top;
  } else {
    Rect area = backend.workArea();
    if (ownerWindow != 0) ownerObject->getRect(area, false);
    x = area.mLeft + (area.mRight - area.mLeft - outerWidth) / 2;
    y = area.mTop + (area.mBottom - area.mTop - outerHeight) / 2;
  }

  WindowParams record;
  record.flags = WindowParams::kSize | WindowParams::kClientSize | WindowParams::kPosition | WindowParams::kBackground;
  record.left = x;
  record.top = y;
  record.right = x + width;
  record.bottom = y + height;
  record.background = kDialogBackground;
  if (ownerObject != nullptr) {
    record.flags |= WindowParams::kParent;
    record.parent = ownerObject;
  }
  if ((params.flags & WindowParams::kTitle) != 0 && params.title != nullptr) {
    const std::string title(params.title, std::min<std::size_t>(std::char_traits<char>::length(params.title),
                                                                kDialogTitleLimit));
    record.setTitle(platform::windows1252ToUtf8(title).c_str());
  }
  return create(record, kKindNormal, styleBits, 0, resizable);
}

void DialogImpl::fillBackground() {
  if (windowHandle == 0) return;
  TPoint offset;
  if (Picture* surface = platform::windowBackend().surface(windowHandle, &offset)) {
    surface->fill(kDialogBackground);
  }
  invalidate();
  // The child windows paint into the same surface: they show their content again.
  for (WindowImpl* child : ChildWindowImpls(owner)) child->invalidate();
}

void DialogImpl::showDialog() {
  if (windowHandle == 0) return;
  platform::windowBackend().show(windowHandle, true);
  fillBackground();
}

void DialogImpl::request(int id) {
  CloseRequestEvent event{1};
  const bool handled = deliverEvent(id, &event, false);
  if (handled && event.allow != 0 && owner != nullptr) static_cast<Dialog*>(owner)->end();
}

bool DialogImpl::isDialogMessage(const platform::SystemMessage& message) {
  if (message.kind != platform::SystemMessage::kWindow || message.code != kMsgKeyDown ||
      message.input.virtualKey != platform::kVirtualKeyEscape || !BelongsTo(message.id, *this)) {
    return false;
  }
  // Kept alive while the request runs: its answer may destroy the window.
  busy += 1;
  request(kEventCancelRequest);
  busy -= 1;
  ReapWindowImpl(this);
  return true;
}

long DialogImpl::handleMessage(const platform::SystemMessage& m) {
  switch (m.code) {
    case kMsgCreate: deliverEvent(kEventCreated, nullptr, false); break;
    case kMsgDestroy: deliverEvent(kEventDestroyed, nullptr, false); break;
    case kMsgNcDestroy:
      if (!modal) {
        if (Application* app = Application::getInstance()) app->impl->removeModelessDialog(this);
      }
      break;
    case kMsgPaint: {
      // The content child paints itself into the same surface; the dialog shows what is there.
      paintPosted = false;
      const Rect area = updateRect;
      updateRect = Rect();
      updatePartCount = 0;
      if (area.mLeft < area.mRight && area.mTop < area.mBottom) platform::windowBackend().present(windowHandle, area);
      break;
    }
    case kMsgSize:
      fillBackground();
      deliverEvent(kEventResized, nullptr, false);
      break;
    case kMsgExpose: invalidate(); break;
    case kMsgEnter: showOwnCursor(); break;
    case kMsgCaptureLost: deliverEvent(kEventCaptureLost, nullptr, false); break;
    case kMsgFocusLost: deliverEvent(kEventFocusLost, nullptr, false); break;
    case kMsgCancelMode:
      releaseCapture();
      deliverEvent(kEventCaptureLost, nullptr, false);
      deliverEvent(kEventFocusLost, nullptr, false);
      break;
    case kMsgClose: request(kEventCloseRequest); break;
    default: break;
  }
  return 0;
}

Dialog::~Dialog() {
  auto* own = static_cast<DialogImpl*>(impl);
  if (own == nullptr) return;
  // Detached first: the reaping then frees the implementation alone.
  own->owner = nullptr;
  own->autoDelete = false;
  impl = nullptr;
  own->close();
}

bool Dialog::onEvent(int id, void* data) {
  if ((id != kEventCloseRequest && id != kEventCancelRequest) || data == nullptr) return false;
  const std::uint32_t bit = id == kEventCloseRequest ? kDialogAllowClose : kDialogAllowCancel;
  static_cast<CloseRequestEvent*>(data)->allow = (answers & bit) != 0 ? 1 : 0;
  return true;
}

bool Dialog::open(const WindowParams& params, std::uint32_t requested) {
  if ((requested & (kDialogModal | kDialogModeless)) == (kDialogModal | kDialogModeless)) return false;
  if (impl != nullptr || gCreatingDialog) return false;
  const bool modal = (requested & kDialogModeless) == 0;
  // Dialog resources do not exist here; a modeless dialog is made from the record alone.
  if (modal && (params.flags & WindowParams::kDialogResource) != 0) return false;
  mode = modal ? kDialogModal : kDialogModeless;
  auto* own = new DialogImpl(this, modal);
  own->autoDelete = autoDelete;
  impl = own;
  gCreatingDialog = true;
  const WindowHandle handle = own->createFromRecord(params);
  gCreatingDialog = false;
  if (handle == 0 || impl != own) {
    if (impl == own) {
      impl = nullptr;
      delete own;
    }
    return false;
  }
  if (!modal) {
    if (Application* app = Application::getInstance()) app->impl->addModelessDialog(own);
    own->showDialog();
    return true;
  }
  // The window under the dialog gives up its capture and its focus.
  if (own->ownerWindow != 0 && FindWindowImpl(own->ownerWindow) != nullptr) {
    WindowProc(own->ownerWindow, kMsgCancelMode, 0);
  }
  if (impl == own) {
    own->showDialog();
    RunModal(*this, own);
  }
  return true;
}

void Dialog::end() {
  auto* own = static_cast<DialogImpl*>(impl);
  if (own == nullptr) return;
  if (own->modal) own->ended = true;
  else own->close();
}

}  // namespace VM::WKA
