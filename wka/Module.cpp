// The entry module, the module list, application installation and the three process steps.
#include "wka/Module.h"

#include <new>

#include "platform/Launch.h"
#include "qb/Diagnostics.h"
#include "wka/Application.h"

#ifndef QUORBEL_VERSION_TEXT
#define QUORBEL_VERSION_TEXT ""
#endif

namespace VM::WKA {
namespace {

// The null is set by constant initialisation, before any constructor runs, so a module that is a
// static object in another source file can already register itself here.
AppModule* gEntry = nullptr;

}  // namespace

AppModule::AppModule() {
  // Only an empty slot is taken: of two live modules the first stays the entry, and destroying it
  // does not promote the second.
  if (gEntry == nullptr) gEntry = this;
}

AppModule::~AppModule() {
  // This runs the application's exit, not the module's: by now the derived part of the module is
  // gone, so its exit can no longer be called.
  if (ownApplication != nullptr) destroyApplication();
  if (root == this) {
    // Unlinked from its own list, so nothing points to it after.
    if (previous != nullptr) previous->next = next;
    if (next != nullptr) next->previous = previous;
  }
  if (gEntry == this) gEntry = nullptr;
}

bool AppModule::installApplication(Application* app) {
  AppModule* r = root != nullptr ? root : this;
  if (r->application != nullptr || ownApplication != nullptr) return false;
  // The links are set before init runs, so init can already find the application through its
  // module, and an init that throws leaves it owned for destroyApplication to delete.
  r->application = app;
  ownApplication = app;
  app->module = this;
  const bool ok = app->init();
  // Uninstalling runs exit again, so after a failed init an application's exit must bear two
  // calls.
  if (!ok) app->exit(false);
  return ok;
}

Application* AppModule::uninstallApplication() {
  AppModule* r = root != nullptr ? root : this;
  Application* app = ownApplication;
  if (app == nullptr || r->application == nullptr) return nullptr;
  // The application is still installed during its exit; the links are cleared only afterwards.
  app->exit(initResult);
  app->module = nullptr;
  ownApplication = nullptr;
  r->application = nullptr;
  return app;
}

void AppModule::destroyApplication() { delete uninstallApplication(); }

Application* AppModule::getApplication() const {
  const AppModule* r = root != nullptr ? root : this;
  return r->application;
}

bool AppendVersionText(std::string& out, const char* text) {
  if (text == nullptr || text[0] == '\0') {
    out += "?.??.???";
    return false;
  }
  out += text;
  return true;
}

bool AppModule::getVersionString(std::string& out) const { return AppendVersionText(out, QUORBEL_VERSION_TEXT); }

bool AppModule::openDocument(const char* path) const {
  if (path == nullptr) return false;
  return platform::launchProgram("xdg-open", {path});
}

namespace Framework {

bool init(AppModule* module) {
  // A registered module skips the linking, so a repeated init cannot list it twice, though its own
  // init runs again.
  if (module->root == nullptr) {
    module->previous = module->last;
    module->next = nullptr;
    if (module->last != nullptr) module->last->next = module;
    if (module->first == nullptr) module->first = module;
    module->last = module;
    module->root = module;
  }
  // When init throws, initResult keeps its earlier value (false on a first run) and the module
  // stays registered until Framework::exit.
  module->initResult = module->init();
  return module->initResult;
}

void exit(AppModule* module) {
  module->exit(module->initResult);
  if (module->root == module) {
    if (module->previous != nullptr) module->previous->next = module->next;
    if (module->next != nullptr) module->next->previous = module->previous;
    if (module->first == module) module->first = module->next;
    if (module->last == module) module->last = module->previous;
    module->previous = module->next = nullptr;
    module->root = nullptr;
  }
}

}  // namespace Framework

AppModule* GetEntry() { return gEntry; }

void SetInstance(platform::ModuleHandle instance) {
  if (gEntry != nullptr) gEntry->instance = instance;
}

bool Init() {
  try {
    AppModule* entry = GetEntry();
    return entry != nullptr && Framework::init(entry);
  } catch (const std::bad_alloc&) {
    VM::QB::OutOfMemory("Cannot initialize application!");
    return false;
  }
}

void Run() {
  // The try surrounds the whole loop, so one bad_alloc that gets this far ends the loop, not just
  // the current message; RunApplication then goes on to Shutdown.
  try {
    AppModule* entry = GetEntry();
    if (entry != nullptr && entry->hasApplication()) messageLoop(entry->getApplication());
  } catch (const std::bad_alloc&) {
    VM::QB::OutOfMemory(nullptr);
  }
}

void Shutdown() {
  try {
    if (AppModule* entry = GetEntry()) Framework::exit(entry);
  } catch (const std::bad_alloc&) {
    VM::QB::OutOfMemory("Cannot shut down application!");
  }
}

void RunApplication() {
  if (Init()) Run();
  Shutdown();
}

}  // namespace VM::WKA

extern "C" VM::WKA::AppModule* VMWKAEntry(void*, int version) {
  return version <= 0 ? VM::WKA::GetEntry() : nullptr;
}
