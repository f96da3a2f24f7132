// Trace output and sleeping.
#include "platform/DebugOutput.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
namespace {
std::mutex gMutex;
std::function<void(std::string_view)> gSink;
}  // namespace

void debugOutput(std::string_view text) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gSink) {
    // The sink runs with gMutex held, so calls from several threads never overlap. A sink must not
    // call debugOutput or setDebugOutputSink itself, because the mutex is not recursive.
    gSink(text);
    return;
  }
  std::string line(text);
  // The empty test comes first because back() on an empty string is undefined; an empty text
  // prints a bare newline.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fputs(line.c_str(), stderr);
}

void setDebugOutputSink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSink = std::move(sink);
}

void sleepMs(unsigned milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

}  // namespace platform
