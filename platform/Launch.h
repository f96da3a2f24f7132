// Starting another program, and the file and folder choosers; both are replaceable hooks.
#pragma once

#include <cstdint>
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

// ---- File and folder choosers ----
// What the open and save choosers show.
struct FileChooserRequest {
  std::string title;                                         // window title
  std::string initialFolder;                                 // folder shown first (program path)
  std::string initialName;                                   // file name proposed
  std::vector<std::pair<std::string, std::string>> filters;  // (label, pattern) pairs; patterns
                                                             // like "*.wav;*.aif" match without
                                                             // regard to letter case
  int filterIndex = 1;                                       // 1-based entry preselected, 0 none
  std::string defaultExtension;                              // added when the user types none
  std::uint32_t ownerWindow = 0;                             // the window it shows over, 0 none
};
using SaveFileRequest = FileChooserRequest;
using OpenFileRequest = FileChooserRequest;

// What the user chose: the path (program path) and the 1-based filter entry in force (0 none).
struct FileChoice {
  std::string path;
  int filterIndex = 0;
};

struct FolderChooserRequest {
  std::string title;
  std::string initialFolder;  // folder selected first, without a trailing separator ("/" stays)
  std::uint32_t ownerWindow = 0;
};

// Shows the choosers: the form library's dialogs, or a scripted answer in tests. Each answers
// none when the user cancels; the defaults always cancel.
class FileChooser {
 public:
  virtual ~FileChooser();
  // An existing file.
  virtual std::optional<FileChoice> chooseOpenFile(const FileChooserRequest& request);
  // A file to write; the chooser asks before an existing file is replaced.
  virtual std::optional<FileChoice> chooseSaveFile(const FileChooserRequest& request);
  // An existing folder.
  virtual std::optional<std::string> chooseFolder(const FolderChooserRequest& request);
};

// Ask the installed chooser; with none installed (headless), the answer is a cancel.
std::optional<FileChoice> chooseOpenFile(const FileChooserRequest& request);
std::optional<FileChoice> chooseSaveFile(const FileChooserRequest& request);
std::optional<std::string> chooseFolder(const FolderChooserRequest& request);

// Installs the chooser (null: none); answers the previous one.
FileChooser* SetFileChooser(FileChooser* chooser);

// Whether a file name matches a filter pattern ("*.wav;*.aif": alternatives separated by ';',
// '*' any run of characters, '?' one character), without regard to letter case: files made on
// Windows often carry capital extensions.
bool MatchesFilterPattern(std::string_view name, std::string_view pattern);

}  // namespace platform
