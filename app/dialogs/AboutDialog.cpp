// The About box.
#include "app/dialogs/AboutDialog.h"

#include <memory>

#include "app/dialogs/MessageBoxDialog.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Switch.h"
#include "wka/Application.h"
#include "wka/KeyCodes.h"
#include "wka/Module.h"
#include "wka/WindowEvents.h"

#ifndef QUORBEL_WEB_HOST
#define QUORBEL_WEB_HOST "example.org"
#endif

namespace app {

const char* WebHostName() { return QUORBEL_WEB_HOST; }

// Every early return leaves mForm null, which makes built() false and run() refuse to open. Until
// the last line the unique_ptr owns the form, so a failed load frees it.
AboutDialog::AboutDialog(std::string title, VM::WKA::WindowBase* parent, VM::PXG::ResourceProvider* provider,
                         const VM::WKA::AppModule* module)
    : mpParent(parent), mTitle(std::move(title)) {
  setResourceProvider(provider);
  formManager()->setOwnsForms(true);
  if (provider == nullptr || !provider->isOpen()) return;
  auto form = std::make_unique<KeyForm>();
  form->setResourceProvider(provider);
  if (!form->load(kAboutFormId)) return;
  // Return answers OK.
  form->onKey = [this](int code) {
    // Only the low 16 bits are compared, so Return matches whatever the upper bits hold.
    if ((code & 0xFFFF) != VM::WKA::KeyCode::kEnter) return false;
    mClosedByOk = 1;
    end();
    return true;
  };
  std::string version;
  if (module == nullptr || !module->getVersionString(version)) version = "?.??.???";
  if (auto* label = dynamic_cast<VM::PXG::LabelControl*>(form->getControl(kVersionLabelId)))
    label->setTextString(version);
  // A control the form lacks is skipped; the box then works without it.
  for (std::uint32_t id : {kOkId, kWebLinkId})
    if (VM::PXG::Control* control = form->getControl(id)) control->addListener(this);
  // The plain pointer is taken before release() empties the unique_ptr; from then on the form
  // manager owns the form.
  mForm = form.get();
  formManager()->addFormBelow(form.release(), true);
}

AboutDialog::~AboutDialog() = default;

bool AboutDialog::run() {
  if (mForm == nullptr) return false;
  VM::WKA::WindowParams params;
  params.setTitle(mTitle.c_str());
  if (mpParent != nullptr) {
    params.flags |= VM::WKA::WindowParams::kParent;
    params.parent = mpParent;
  }
  // The scope has a name so that it lasts until open returns, which for a modal box is after it
  // has closed.
  const ModalDialogScope scope(this);
  return open(params, VM::WKA::kDialogModal);
}

// Answers true for every switch event, even one that leads to no action, and false for other
// events. With null data the mouse check is skipped and the control acts at once.
bool AboutDialog::onControlEvent(std::uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch) return false;
  // A switch counts when the mouse is released over it.
  if (data != nullptr && mForm != nullptr) {
    const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
    const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
    VM::PXG::Control* control = mForm->getControl(controlId);
    // A press, or a release outside the control, is taken without effect: pressing OK, dragging
    // off it and releasing leaves the box open.
    if (mouse == nullptr || control == nullptr || mouse->action != VM::WKA::kMouseRelease ||
        !control->rect().Contains(TPoint(mouse->x, mouse->y)))
      return true;
  }
  if (controlId == kOkId) {
    // This flag is what tells OK and Return from the other ways of closing, once run() has
    // returned.
    mClosedByOk = 1;
    end();
  } else if (controlId == kWebLinkId) {
    OpenWebPage(WebHostName());
  }
  return true;
}

bool AboutDialog::OpenWebPage(const std::string& host) {
  // The address travels as one argument, never through a shell.
  if (platform::launchProgram("xdg-open", {"http://" + host})) return true;
  platform::MessageBoxRequest request;
  request.caption = mTitle;
  request.text = "Problems when starting the Internet browser.";
  request.buttons = platform::MessageButtons::Ok;
  platform::showMessageBox(request);
  return false;
}

void ShowAboutBox(TQuorbel&) {
  VM::PXG::ResourceProvider provider;
  if (!provider.open(kAboutResourceSet, kAboutResourceSet)) return;
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  VM::WKA::WindowBase* main = application != nullptr ? application->getMainWindow() : nullptr;
  // The box is named after the program, as its main window is.
  const char* name = application != nullptr ? application->getTitle() : "";
  // A null or empty program title falls back to the fixed name, so the caption never ends after
  // "About ".
  const std::string title = std::string("About ") + (name != nullptr && *name != 0 ? name : "Quorbel");
  {
    // The inner block destroys the dialog, and with it the form loaded through the provider,
    // before the provider is closed. A main window without an impl is not used as parent.
    AboutDialog dialog(title, main != nullptr && main->impl != nullptr ? main : nullptr, &provider,
                       VM::WKA::GetEntry());
    dialog.run();
  }
  provider.close();
}

}  // namespace app
