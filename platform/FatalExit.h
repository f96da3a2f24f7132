// Ending the process at once after a fatal error.
#pragma once

namespace platform {

// Flushes every open C stream (so buffered file data is written), then ends the process with
// the exit code without running static destructors, which other threads may still depend on.
[[noreturn]] void fatalExit(int exitCode);

// Ends the process at once with the exit code; nothing is flushed.
[[noreturn]] void immediateExit(int exitCode);

}  // namespace platform
