// The root controller's part of the batch converter: its log, the error flag and the dialog's
// command.
#include "control/ShellWindows.h"
#include "control/TQuorbel.h"

void TQuorbel::OpenBatchLog(const std::string& path) {
  if (mpBatchLog != nullptr) return;
  mpBatchLog = std::make_shared<std::ofstream>(path, std::ios::out | std::ios::trunc | std::ios::binary);
}

void TQuorbel::WriteBatchLog(const std::string& text) {
  if (mpBatchLog == nullptr || !mpBatchLog->is_open()) return;
  *mpBatchLog << text;
  mpBatchLog->flush();
}

void TQuorbel::CloseBatchLog() {
  if (mpBatchLog == nullptr) return;
  mpBatchLog->flush();
  mpBatchLog->close();
  mpBatchLog.reset();
}

bool TQuorbel::IsBatchLogOpen() const { return mpBatchLog != nullptr && mpBatchLog->is_open(); }

void TQuorbel::OpenBatchDialog() {
  if (mpShellWindows != nullptr) mpShellWindows->RunBatchDialog();
}
