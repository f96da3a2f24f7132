// The file stage of a save: the backup of the old file ("Backup of " name) and its settings.
#pragma once

#include <cstdint>
#include <string>

#include "qb/FileName.h"

inline constexpr const char* kBackupPrefix = "Backup of ";
inline constexpr const char* kUnfinishedPrefix = "Unfinished ";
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
// The backup while its save is running: "Unfinished Backup of ...", renamed over the backup
// when the save has succeeded (a save killed halfway leaves it under this name).
VM::QB::FileName UnfinishedBackupNameFor(const VM::QB::FileName& backup);

// One save to a named file. Prepare before the file is opened for writing; Finish after it was
// closed (or the save failed). The bytes always go to a temporary file beside the target that
// replaces it in one rename only when complete and flushed (TFile), so the old or the new file
// stands under the target's name at every moment. With backups the old file gets a second name
// first (a hard link, or a copy), which becomes the backup when the save has succeeded.
class SaveStage {
 public:
  // Answers false (after its message box) when the save must stop.
  bool Prepare(const VM::QB::FileName& target);
  // success: the old file becomes the backup; otherwise the old backup stays.
  void Finish(bool success);

 private:
  std::string mStaged;   // native path of the old file's second name, empty when none was made
  std::string mBackup;   // native path of the backup it becomes
};
