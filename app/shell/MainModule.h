// The program's module and application: the process entry runs them through the framework's
// life cycle (initialise, event loop, shut down).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/QuorbelMainWindow.h"
#include "app/program/StopSignals.h"
#include "pxg/App.h"
#include "wka/Application.h"
#include "app/shell/FileTypeTable.h"
#include "wka/Module.h"

namespace app {

// The program's application. Its init opens the application's resource set, sets up the shared
// panel resources (LoadSettings) and chooses the run: with a display the main window opens
// (StartWindowRun) and the loop runs until it closes; otherwise it runs the headless program on
// the process arguments (RunProgram, messages to standard output and error), keeps its exit
// status and asks to quit.
class QuorbelApp : public VM::PXG::App {
 public:
  QuorbelApp(std::vector<std::string> args, int& status) : args_(std::move(args)), status_(status) {}
  bool init() override;
  // In the window run the root controller runs the menu commands and answers their items'
  // states; before a quit the main window's placement is kept; then the keys no window took:
  // the computer keyboard's notes (no modifier or Shift), keypad 0 toggles audio, Space restarts
  // the transport, Ctrl+Space stops it (and rewinds a stopped one), Shift+F5 and Shift+F6 open
  // the browser and the snapshot window. Held keys act on their first press only.
  bool onEvent(int id, void* data) override;
  // Releases the shared resources and closes the resource set; safe to run twice.
  void exit(bool initResult) override;

  // The shared panel resources and the application's settings, once per process: the palette
  // and default colours, the all-dirty mask, the audio work folder. SaveSettings writes the
  // backup settings and releases them again.
  static void LoadSettings(VM::PXG::ResourceProvider& resources);
  static void SaveSettings(VM::PXG::ResourceProvider& resources);

 private:
  bool OnKey(TQuorbel& root, int id, void* data);

  std::vector<std::string> args_;  // without the program name
  int& status_;                    // the module's exit status
  std::unique_ptr<QuorbelMainWindow> mainWindow_;  // the window run's main window
  // The window run ends on SIGINT and SIGTERM as File > Exit ends it: the watch sends the quit
  // command from the message loop.
  std::unique_ptr<ScopedStopSignals> stopSignals_;
  std::unique_ptr<ScopedFileSizeSignal> fileSizeSignal_;  // saves and recordings get the error
  std::unique_ptr<LoopWatch> stopWatch_;
  bool stopHandled_ = false;  // a stop signal has been acted on
};

// The program's one module, a static object and so the entry module. Its init starts the
// program without its devices (StartProgramWithoutDevices), the framework and the form library
// with the library's and the program's control types, registers the file types, the cursors
// and the data types, creates the application with the product name as title and installs it;
// its exit destroys the application and undoes the rest in reverse order.
class MainModule : public VM::WKA::AppModule {
 public:
  bool init() override;
  void exit(bool initResult) override;
  // The exit status of the last run: the headless program's, or 1 when it never ran.
  int status() const { return status_; }

 private:
  int status_ = 1;
  std::string title_;  // the application's title (the application keeps the pointer)
};

// Registers the program's own control and form types (after the form library's).
void RegisterProgramControlTypes();

// The program's module.
MainModule& TheMainModule();

// The process entry: keeps the arguments, hands the program's resources to the entry module and
// runs the application. Answers the exit status.
int RunMain(int argc, const char* const* argv);

}  // namespace app
