// What every fuzz target of the file readers does first: the program started once, and every
// message box answered at once with OK (a damaged file may show several).
#pragma once

#include "app/shell/Startup.h"
#include "platform/MessageBox.h"

namespace fuzz {

class QuietSink : public platform::MessageBoxSink {
 public:
  platform::MessageAnswer show(const platform::MessageBoxRequest&) override { return platform::MessageAnswer::Ok; }
};

inline void StartQuietly() {
  static const bool started = (app::StartProgram(), true);
  static QuietSink sink;
  static platform::ScopedMessageBoxSink quiet(&sink);
  (void)started;
}

}  // namespace fuzz
