// Backups of saved files and their two settings.
#include "structure/files/Backups.h"

#include "base/MessageBox.h"
#include "platform/Files.h"
#include "qb/Settings.h"

BackupSettings& GetBackupSettings() {
  static BackupSettings settings;
  return settings;
}

void ReadBackupSettings() {
  BackupSettings& s = GetBackupSettings();
  if (VM::QB::gSettings == nullptr) return;
  VM::QB::gSettings->getInt(kSettingCreateBackups, 1, s.createBackups, VM::QB::kReadUserThenMachine);
  VM::QB::gSettings->getInt(kSettingReloadLastEns, 0, s.reloadLastEns, VM::QB::kReadUserThenMachine);
}

void WriteBackupSettings() {
  const BackupSettings& s = GetBackupSettings();
  if (VM::QB::gSettings == nullptr) return;
  VM::QB::gSettings->setInt(kSettingCreateBackups, s.createBackups, VM::QB::kWriteUser);
  VM::QB::gSettings->setInt(kSettingReloadLastEns, s.reloadLastEns, VM::QB::kWriteUser);
}

VM::QB::FileName BackupNameFor(const VM::QB::FileName& target) {
  return VM::QB::FileName(target.getFolderPath() + kBackupPrefix + target.name() + target.extension());
}

VM::QB::FileName UnfinishedBackupNameFor(const VM::QB::FileName& backup) {
  return VM::QB::FileName(backup.getFolderPath() + kUnfinishedPrefix + backup.name() + backup.extension());
}

bool SaveStage::Prepare(const VM::QB::FileName& target) {
  mStaged.clear();
  mBackup.clear();
  auto native = platform::nativePath(target.path());
  if (!native) return true;  // the open reports the name
  // Only a regular file is kept as a backup: through a link the file it names, beside it; a
  // device node or a FIFO is written in place and keeps its place. A refused target is reported
  // by the open.
  const std::optional<platform::SaveTarget> resolved =
      platform::resolveSaveTarget(platform::resolveExisting(*native));
  if (GetBackupSettings().createBackups == 0 || !resolved || resolved->kind != platform::SaveTarget::kRegular)
    return true;
  const std::string old = resolved->path;
  const bool linked = old != platform::resolveExisting(*native);
  const VM::QB::FileName backupName = linked ? BackupNameFor(VM::QB::FileName(old)) : BackupNameFor(target);
  auto backup = platform::nativePath(backupName.path());
  if (!backup) return true;
  // The old backup is replaced only when the save has succeeded; a place it cannot be replaced
  // in stops the save now.
  const std::optional<platform::SaveTarget> slot = platform::resolveSaveTarget(*backup);
  if (!slot || slot->kind == platform::SaveTarget::kInPlace) {
    ShowMessageTextOk(std::string(kCouldNotCreateBackup) + backupName.path());
    return false;
  }
  // The old file gets a second name beside it and keeps its own: the user's file stays under its
  // name until the complete new file replaces it in one rename.
  const std::string staged = UnfinishedBackupNameFor(VM::QB::FileName(*backup)).path();
  if (platform::entryExists(staged)) platform::removeFile(staged);  // left by a save that was killed
  if (!platform::linkOrCopyFile(old, staged)) {
    ShowMessageTextOk(std::string(kCouldNotRename) + target.path());
    return false;
  }
  mStaged = staged;
  mBackup = *backup;
  return true;
}

void SaveStage::Finish(bool success) {
  // After a failure the target still holds the old file (the new bytes went to a temporary file
  // that is gone), and the old backup stays.
  if (!mStaged.empty()) {
    if (!success) {
      platform::removeFile(mStaged);
    } else if (!platform::renameReplace(mStaged, mBackup)) {
      platform::removeFile(mStaged);
      ShowMessageTextOk(std::string(kCouldNotCreateBackup) + mBackup);
    } else {
      platform::flushFolderOf(mBackup);
    }
  }
  mStaged.clear();
  mBackup.clear();
}
