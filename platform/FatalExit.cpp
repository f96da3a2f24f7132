// Process exit after a fatal error.
#include "platform/FatalExit.h"

#include <cstdio>
#include <unistd.h>

namespace platform {

void fatalExit(int exitCode) {
  std::fflush(nullptr);
  _exit(exitCode);
}

void immediateExit(int exitCode) { _exit(exitCode); }

}  // namespace platform
