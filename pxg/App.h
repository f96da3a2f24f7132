// An application of the form library: the framework's application with the provider of the
// application's resource set (pictures and fonts of set 1).
#pragma once

#include "pxg/Library.h"
#include "wka/Application.h"

namespace VM::PXG {

class App : public WKA::Application {
 public:
  // The application's resource set.
  static constexpr uint32_t kResourceSet = 1;

  App() = default;
  ~App() override = default;
  // Opens the resource set; a set that does not open is reported on standard error and the
  // application goes on without it.
  bool init() override;
  // Closes the resource set, then the framework's own exit; a second call is harmless.
  void exit(bool initResult) override;
  ResourceProvider& resourceProvider() { return mResources; }

 private:
  ResourceProvider mResources;
};

}  // namespace VM::PXG
