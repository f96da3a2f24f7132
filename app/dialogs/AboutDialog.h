// The About box: the program's version, OK, and a button that opens the maker's web site in the
// desktop's browser. Its form and looks come from resource set 10000.
#pragma once

#include <cstdint>
#include <string>

#include "pxg/Control.h"
#include "pxg/Window.h"

namespace VM::PXG {
class Form;
class ResourceProvider;
}  // namespace VM::PXG
namespace VM::WKA {
class AppModule;
}

class TQuorbel;

namespace app {

constexpr std::uint32_t kAboutResourceSet = 10000;
constexpr std::uint32_t kAboutFormId = 10001;
// The host of the maker's web site, a setting of the build.
const char* WebHostName();

class AboutDialog : public VM::PXG::Dialog, public VM::PXG::ControlListener {
 public:
  static constexpr std::uint32_t kOkId = 1, kWebLinkId = 10, kVersionLabelId = 7;

  // Loads the form over the provider and writes the version of `module` into the version label
  // ("?.??.???" without a module or a version).
  AboutDialog(std::string title, VM::WKA::WindowBase* parent, VM::PXG::ResourceProvider* provider,
              const VM::WKA::AppModule* module);
  ~AboutDialog() override;

  // Whether the form loaded (the box can be shown).
  bool built() const { return mForm != nullptr; }
  // Shows the box modally over the parent until OK, Return, Escape or the close box ends it;
  // false when it could not be shown.
  bool run();
  bool closedByOk() const { return mClosedByOk != 0; }
  VM::PXG::Form* form() const { return mForm; }

  // Only the activation of a control (100001) is handled; OK ends the box, the link opens the
  // web site.
  bool onControlEvent(std::uint32_t controlId, int eventId, void* data) override;
  // Opens "http://" + host in the desktop's browser; when that cannot start, says so in a
  // message box and leaves the box open. Answers whether the browser started.
  bool OpenWebPage(const std::string& host);

 private:
  int32_t mClosedByOk = 0;
  VM::WKA::WindowBase* mpParent;
  std::string mTitle;
  VM::PXG::Form* mForm = nullptr;  // owned by the manager
};

// Runs the About box over the main window (command 30003).
void ShowAboutBox(TQuorbel& root);

}  // namespace app
