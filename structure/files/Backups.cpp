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

bool SaveStage::Prepare(const VM::QB::FileName& target) {
  mTarget.clear();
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
  mTarget = resolved->path;
  const bool linked = mTarget != platform::resolveExisting(*native);
  const VM::QB::FileName backupName =
      linked ? BackupNameFor(VM::QB::FileName(mTarget)) : BackupNameFor(target);
  auto backup = platform::nativePath(backupName.path());
  if (!backup) return true;
  if (platform::entryExists(*backup) && !platform::removeFile(*backup)) {
    ShowMessageTextOk(std::string(kCouldNotCreateBackup) + backupName.path());
    return false;
  }
  if (!platform::renameNoReplace(mTarget, *backup)) {
    ShowMessageTextOk(std::string(kCouldNotRename) + target.path());
    return false;
  }
  mBackup = *backup;
  return true;
}

void SaveStage::Finish(bool success) {
  // After a failure nothing was committed to the target (the bytes went to a temporary file),
  // so the backup goes back to its old name.
  if (!success && !mBackup.empty() && !platform::entryExists(mTarget))
    platform::renameNoReplace(mBackup, mTarget);
  mBackup.clear();
  mTarget.clear();
}
