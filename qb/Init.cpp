// Start-up and shutdown of the general library.
#include "qb/Init.h"

#include "qb/Diagnostics.h"
#include "qb/FileTypes.h"
#include "qb/Mutex.h"
#include "qb/Processor.h"
#include "qb/Settings.h"
#include "qb/Thread.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace VM::QB {
namespace {

// The source path the start-up checks report.
constexpr char kInitSource[] = "qb/src/Common/Init_QB";

bool gInitialized = false;              // between Init and Exit
void* gEmergencyBlock = nullptr;        // given up on the first failed allocation
std::new_handler gPreviousHandler = nullptr;  // the handler installed before ours
char gApplicationName[256] = "Vellmark";

}  // namespace

void CheckVersion(uint32_t version, uint32_t build) {
  // The number tells which part differed: 121 the version, 124 the low half of the build word, 127
  // the high half. A build of 0x00060030 against 0x00060031 stops at 124.
  if (version != kLibraryVersion) FatalError(kInitSource, 121);
  if ((build & 0xFFFF) != (kLibraryBuild & 0xFFFF)) FatalError(kInitSource, 124);
  if ((build >> 16) != (kLibraryBuild >> 16)) FatalError(kInitSource, 127);
}

bool Init(uint32_t version, uint32_t build) {
  if (gInitialized) FatalError(kInitSource, 51);
  CheckVersion(version, build);
  // A step that answers false is turned into an exception, so both kinds of failure reach the one
  // handler. Exit then runs in full, even for steps that were never reached, so every release it
  // calls must cope with that.
  try {
    ProbeSystem();  // its answer only decides the feature bits
    if (!InstallMemoryHandler()) throw std::runtime_error("memory handler");
    if (!InitMutexPool()) throw std::runtime_error("lock pool");
    if (!InitThreads()) throw std::runtime_error("thread service");
    RegisterBuiltinFileTypes();
  } catch (...) {
    Exit();
    return false;
  }
  gInitialized = true;
  return true;
}

int Exit() {
  // Settings and file types go while the threads and the lock pool still exist.
  ReleaseSettings();
  ReleaseFileTypes();
  ExitThreads();
  ExitMutexPool();
  RemoveMemoryHandler();
  gInitialized = false;
  return 1;
}

bool IsInitialized() { return gInitialized; }

void ReserveEmergencyMemory(int kilobytes) {
  std::free(gEmergencyBlock);
  gEmergencyBlock = nullptr;
  // malloc does not call the new-handler, so a failed reservation just leaves the pointer null.
  if (kilobytes > 0) gEmergencyBlock = std::malloc(static_cast<size_t>(kilobytes) * 1024);
}

bool HasEmergencyMemory() { return gEmergencyBlock != nullptr; }

void NewHandler() {
  if (gEmergencyBlock != nullptr) {
    std::free(gEmergencyBlock);
    // Without this reset the next failure would free the same block again instead of throwing.
    gEmergencyBlock = nullptr;
    return;  // the failed allocation is tried again
  }
  throw std::bad_alloc();
}

bool InstallMemoryHandler() {
  if (gPreviousHandler != nullptr) return true;
  const std::new_handler before = std::set_new_handler(&NewHandler);
  // Installing twice with no earlier handler finds NewHandler itself in place; remembering it
  // would make the removal put it back.
  gPreviousHandler = before == &NewHandler ? nullptr : before;
  return true;
}

void RemoveMemoryHandler() {
  std::free(gEmergencyBlock);
  gEmergencyBlock = nullptr;
  if (gPreviousHandler != nullptr) {
    std::set_new_handler(gPreviousHandler);
    // Forgetting the handler lets a later InstallMemoryHandler install ours again instead of
    // returning early.
    gPreviousHandler = nullptr;
  } else if (std::get_new_handler() == &NewHandler) {
    std::set_new_handler(nullptr);
  }
}

int SetApplicationName(const char* name) {
  if (name == nullptr) name = "Vellmark";
  std::strncpy(gApplicationName, name, sizeof gApplicationName - 1);
  // strncpy writes no terminator when the name has 255 characters or more.
  gApplicationName[sizeof gApplicationName - 1] = '\0';
  return 1;
}

const char* ApplicationName() { return gApplicationName; }

}  // namespace VM::QB
