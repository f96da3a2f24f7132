// Test support: the user's answers to the open and save file choosers, front first (an empty
// path, like an empty queue, cancels); every request is kept.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Launch.h"

namespace platform::test {

struct ScriptedFileChooser : FileChooser {
  std::deque<std::string> answers;
  std::vector<FileChooserRequest> asked;
  std::optional<FileChoice> next(const FileChooserRequest& request) {
    asked.push_back(request);
    if (answers.empty()) return std::nullopt;
    const std::string path = answers.front();
    answers.pop_front();
    if (path.empty()) return std::nullopt;
    return FileChoice{path, 1};
  }
  std::optional<FileChoice> chooseOpenFile(const FileChooserRequest& r) override { return next(r); }
  std::optional<FileChoice> chooseSaveFile(const FileChooserRequest& r) override { return next(r); }
};

}  // namespace platform::test
