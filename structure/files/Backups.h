// The file stage of a save: the backup of the old file ("Backup of " name) and its settings.
#pragma once

#include <cstdint>
#include <string>

#include "qb/FileName.h"

inline constexpr const char* kBackupPrefix = "Backup of ";
inline constexpr const char* kCouldNotCreateBackup = "Couldn't create backup-file ";
inline constexpr const char* kCouldNotRename = "Couldn't rename already existing ";
inline constexpr const char* kSettingCreateBackups = "CreateBackups";
inline constexpr const char* kSettingReloadLastEns = "ReloadLastEns";

// The two settings, read once at start.
struct BackupSettings {
  int32_t createBackups = 1;  // keep the old file as "Backup of ..." before saving over it
  int32_t reloadLastEns = 0;  // reload the last ensemble at start-up
};
BackupSettings& GetBackupSettings();
// Reads both settings from the settings store (defaults without one).
void ReadBackupSettings();
// Writes both settings to the settings store.
void WriteBackupSettings();

// The backup's name: the target's folder, "Backup of ", then the target's name and extension.
VM::QB::FileName BackupNameFor(const VM::QB::FileName& target);

// One save to a named file. Prepare before the file is opened for writing; Finish after it was
// closed (or the save failed). The bytes always go to a temporary file that replaces the target
// only when complete (TFile), so without backups the old file stays until then; with backups the
// old file is first renamed to the backup name and renamed back after a failure.
class SaveStage {
 public:
  // Answers false (after its message box) when the save must stop.
  bool Prepare(const VM::QB::FileName& target);
  // success: keep the backup; otherwise restore the old file from it.
  void Finish(bool success);

 private:
  std::string mTarget;   // native path of the target
  std::string mBackup;   // native path of the backup, empty when none was made
};
