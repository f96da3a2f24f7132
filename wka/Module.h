// The module through which the process entry reaches the program, and the three steps of the
// process entry: initialise, run the event loop, shut down.
#pragma once

#include <string>

#include "platform/Resource.h"

namespace VM::WKA {

class Application;

// A module of the program. The first one constructed is the entry module; the program has one,
// a static object whose init starts the libraries and installs the program's application and
// whose exit destroys it and ends the libraries.
class AppModule {
 public:
  AppModule();
  // Uninstalls and deletes an application this module still owns; a module that is the entry
  // module stops being it (a later module may then become the entry).
  virtual ~AppModule();
  AppModule(const AppModule&) = delete;
  AppModule& operator=(const AppModule&) = delete;

  virtual bool init() = 0;
  virtual void exit(bool initResult) = 0;

  // Installs the application (false, nothing changed, when the root already has one or this
  // module owns one), then runs its init; when that fails its exit(false) runs at once. Answers
  // the result of init; the application stays installed either way.
  bool installApplication(Application* application);
  // Runs the owned application's exit with initResult and uninstalls it; null when this module
  // owns none.
  Application* uninstallApplication();
  // Uninstalls the owned application and deletes it.
  void destroyApplication();
  // The root module's installed application.
  Application* getApplication() const;
  bool hasApplication() const { return getApplication() != nullptr; }

  // Appends the program's version text to out; "?.??.???" and false when it has none.
  bool getVersionString(std::string& out) const;
  // Opens a document or address with the desktop's program for it.
  bool openDocument(const char* path) const;

  AppModule* previous = nullptr;            // link in the root's module list
  AppModule* next = nullptr;
  bool initResult = false;                  // result of the last init, passed to exit
  platform::ModuleHandle instance = nullptr;  // the resources of the executable (SetInstance)
  AppModule* root = nullptr;                // owner of the list this module is in; null: unregistered
  Application* application = nullptr;       // installed application (root only)
  Application* ownApplication = nullptr;    // application this module installed and owns
  AppModule* first = nullptr;               // the module list (root only)
  AppModule* last = nullptr;
};

namespace Framework {
// Registers the module when it is not (it becomes its own root), runs its init and keeps the
// result in initResult.
bool init(AppModule* module);
// Runs the module's exit with initResult, then unregisters it when it is its own root.
void exit(AppModule* module);
}  // namespace Framework

// The entry module, or null before any module exists.
AppModule* GetEntry();
// Appends text to out; "?.??.???" and false when text is empty.
bool AppendVersionText(std::string& out, const char* text);

// The process entry: SetInstance, then RunApplication.
void SetInstance(platform::ModuleHandle instance);
// Init; Run when it succeeded; Shutdown in every case.
void RunApplication();
// Framework::init of the entry module (false without one). Exhausted memory shows "Cannot
// initialize application!" and answers false.
bool Init();
// The event loop on the entry module's installed application, until the quit message.
// Exhausted memory shows the plain out-of-memory message and ends the loop.
void Run();
// Framework::exit of the entry module. Exhausted memory shows "Cannot shut down application!".
void Shutdown();

}  // namespace VM::WKA

// The executable's one exported entry: the entry module for a version of 0 or below, else null.
extern "C" VM::WKA::AppModule* VMWKAEntry(void* reserved, int version);
