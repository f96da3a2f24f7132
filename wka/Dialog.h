// The framework's dialog window, modal or modeless. Its content (the forms) is a child window that
// covers the client area; the dialog itself draws nothing but its background. A close request
// (the close box) or a cancel request (Escape) ends the dialog only when its object answers yes.
#pragma once

#include <cstdint>

#include "wka/Application.h"
#include "wka/Window.h"

namespace VM::WKA {

// Modes of Dialog::open; neither bit runs the dialog modal.
constexpr std::uint32_t kDialogModal = 1, kDialogModeless = 2;
// Answer bits: bit 0 the close request, bit 1 the cancel request.
constexpr std::uint32_t kDialogAllowClose = 1, kDialogAllowCancel = 2;
// The fixed dialog base units (pixels per 4 horizontal and 8 vertical dialog units) and the size
// of a dialog opened without one, in dialog units.
constexpr int kDialogBaseUnitX = 8, kDialogBaseUnitY = 16;
constexpr int kDialogDefaultUnits = 100;
// Title characters kept.
constexpr int kDialogTitleLimit = 255;
// Option bits of the creation record a dialog reads.
constexpr std::uint32_t kDialogOptionResizable = 0x02, kDialogOptionNoCaption = 0x08,
                        kDialogOptionSystemMenu = 0x10, kDialogOptionPlain = 0x80;
// The colour of a dialog's empty client area.
constexpr std::uint32_t kDialogBackground = 0xFFF0F0F0u;

class Dialog;

// The dialog's window: a framework window without a graphics context whose show, maximise,
// minimise and restore do nothing and whose placement is empty; bring-to-top and destroy act only
// for a modeless dialog (a modal one ends through Dialog::end).
class DialogImpl : public FullWindowImpl, public ModelessDialog {
 public:
  DialogImpl(Dialog* owner, bool modal);

  GraphicsContext* getDC() override { return nullptr; }
  void releaseDC(GraphicsContext*) override {}
  void show(bool) override {}
  void maximize() override {}
  void minimize() override {}
  void restore() override {}
  bool isMaximized() override { return false; }
  bool isMinimized() override { return false; }
  bool isRestored() override { return true; }
  void getPlacement(Rect& rect, bool) override { rect = Rect(); }
  void setPlacement(const Rect&, bool) override {}
  void bringToTop() override;
  void destroy() override;
  long handleMessage(const platform::SystemMessage& message) override;
  // Escape pressed in the dialog or one of its child windows is its cancel request.
  bool isDialogMessage(const platform::SystemMessage& message) override;

  // Makes the window from the record (placement, frame, title); answers its handle, 0 on failure.
  WindowHandle createFromRecord(const WindowParams& params);
  // Shows the window: the background filled and painted.
  void showDialog();
  // The close (kEventCloseRequest) or cancel (kEventCancelRequest) request: asks the dialog
  // object and ends the dialog when the event was handled and the answer stayed yes.
  void request(int id);
  // Destroys the window whatever the mode.
  void close() { FullWindowImpl::destroy(); }

  bool modal;
  bool ended = false;         // a modal dialog's end was asked for
  WindowHandle ownerWindow = 0;

 private:
  void fillBackground();
};

class Dialog : public WindowBase {
 public:
  Dialog() = default;
  // Destroys the dialog's window when there is one.
  ~Dialog() override;

  // The close request (1000009) answers bit 0 of the answers, the cancel request (1000010) bit
  // 1, each written into the request's byte; other events are not taken.
  bool onEvent(int id, void* data) override;

  // Opens the dialog from the record: modal (kDialogModal or no mode bit; runs until end, answers
  // true when it ran) or modeless (kDialogModeless; answers true once shown). False, with nothing
  // changed, for both mode bits, a dialog already open, another dialog in creation, or a modal
  // dialog asked for a dialog resource (there are none); false also when the window cannot be
  // made. The record: size (client pixels; 100 x 100 dialog units without one), position (screen
  // pixels of the window; centred on the owner or the work area without one), title
  // (Windows-1252), owner (kParent), options (kDialogOption*).
  bool open(const WindowParams& params, std::uint32_t mode);
  // A modal dialog ends (its loop returns, then the window goes); a modeless one is destroyed.
  void end();

  std::uint32_t answers = kDialogAllowClose | kDialogAllowCancel;
  std::uint32_t mode = 0;  // 1 modal, 2 modeless, 0 before the first open
  // A modal dialog that is modal to the whole program: while it runs no other window gets
  // input, not only its owner.
  bool taskModal = false;
};

}  // namespace VM::WKA
