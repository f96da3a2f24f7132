// Start-up and shutdown of the general library: version check, out-of-memory handling and the
// application name.
#pragma once

#include <cstdint>

namespace VM::QB {

// The only library version and build word the library accepts.
constexpr uint32_t kLibraryVersion = 0x01020000;
constexpr uint32_t kLibraryBuild = 0x00060031;  // build 49, kind 6
// Kilobytes the program reserves for the emergency block before the start-up.
constexpr int kEmergencyMemoryKilobytes = 2048;

// Starts the library: version check, processor probe, out-of-memory handler, lock pool,
// thread service, built-in file types. False (and everything undone) when a step fails; a
// second start-up without Exit is a fatal error.
bool Init(uint32_t version, uint32_t build);
// Shuts the library down in reverse order (settings flushed and deleted first); answers 1.
int Exit();
// Ends the process through FatalError unless version and build are the library's own.
void CheckVersion(uint32_t version, uint32_t build);
// True between Init and Exit.
bool IsInitialized();

// Frees the emergency block, then reserves a new one of the given size (none for 0 or less).
void ReserveEmergencyMemory(int kilobytes);
// Installs NewHandler as the process's new-memory handler; true at once when a handler of
// before is already remembered.
bool InstallMemoryHandler();
// Frees the emergency block and puts back the handler of before.
void RemoveMemoryHandler();
// The new-memory handler: gives up the emergency block once so the allocation is retried;
// without it the allocation fails (std::bad_alloc).
void NewHandler();
// True while an emergency block is held.
bool HasEmergencyMemory();

// Sets the caption of the library's message boxes (at most 255 characters); null selects
// "Vellmark". Answers 1.
int SetApplicationName(const char* name);
// The application name ("Vellmark" until set).
const char* ApplicationName();

}  // namespace VM::QB
