// Opening and closing the application's resource set.
#include "pxg/App.h"

#include <iostream>

namespace VM::PXG {

bool App::init() {
  if (!mResources.open(kResourceSet, kResourceSet))
    std::cerr << "The pictures and fonts of resource set " << kResourceSet << " could not be opened.\n";
  return true;
}

void App::exit(bool initResult) {
  mResources.close();
  WKA::Application::exit(initResult);
}

}  // namespace VM::PXG
