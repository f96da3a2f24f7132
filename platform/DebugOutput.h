// Trace output for developers: a replaceable sink, standard error by default.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Writes one trace line (a newline is added when missing). Thread-safe.
void debugOutput(std::string_view text);

// Replaces where traces go; an empty function restores standard error. Returns nothing:
// tests install a recorder and restore the default after.
void setDebugOutputSink(std::function<void(std::string_view)> sink);

// Sleeps the calling thread for the given number of milliseconds (0 yields).
void sleepMs(unsigned milliseconds);

}  // namespace platform
