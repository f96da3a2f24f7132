// Starting another program and asking the user for a file name to open or save to, each a
// replaceable hook.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// ---- Starting a program ----
// Arguments always travel as a list (argv), never through a shell.
using LaunchHook = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;

// Starts the program at a native path with the given arguments and does not wait for it. Goes
// through the installed hook when there is one; otherwise posix_spawn. Answers whether it started.
bool launchProgram(const std::string& program, const std::vector<std::string>& args);

// Installs a hook in place of the real start (tests record calls); returns the previous one.
// An empty function restores the real start.
LaunchHook setLaunchHook(LaunchHook hook);

// Splits a command-line argument text by the rules of Windows command lines: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote give n backslashes and a quote
// that groups, 2n+1 give n backslashes and a literal quote; "" inside quotes is a literal quote.
std::vector<std::string> splitCommandLine(std::string_view text);

// ---- Save-file chooser ----
struct SaveFileRequest {
  std::string title;                                         // window title
  std::string initialFolder;                                 // folder shown first (program path)
  std::string initialName;                                   // file name proposed
  std::vector<std::pair<std::string, std::string>> filters;  // (description, pattern) pairs
  int filterIndex = 1;                                       // 1-based entry preselected
  std::string defaultExtension;                              // added when the user types none
};

// ---- Open-file chooser ----
// The same request shape as the save chooser; the chosen file must exist.
using OpenFileRequest = SaveFileRequest;

// Answers the chosen path (program path), or none when the user cancels.
using SaveFileChooser = std::function<std::optional<std::string>(const SaveFileRequest&)>;

// Asks the installed chooser; with none installed (headless), the answer is a cancel.
std::optional<std::string> chooseSaveFile(const SaveFileRequest& request);

// Installs the chooser (the GUI layer's dialog, or a scripted answer in tests); returns the
// previous one.
SaveFileChooser setSaveFileChooser(SaveFileChooser chooser);

// Answers the chosen path (program path), or none when the user cancels.
using OpenFileChooser = std::function<std::optional<std::string>(const OpenFileRequest&)>;

// Asks the installed chooser; with none installed (headless), the answer is a cancel.
std::optional<std::string> chooseOpenFile(const OpenFileRequest& request);

// Installs the open chooser (the GUI layer's dialog, or a scripted answer in tests); returns
// the previous one.
OpenFileChooser setOpenFileChooser(OpenFileChooser chooser);

}  // namespace platform
