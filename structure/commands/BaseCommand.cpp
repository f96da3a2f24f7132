// BaseCommand texts, the framework's exceptions and direct execution.
#include "structure/commands/BaseCommand.h"

#include <memory>

TStr BaseCommand::getDoErrorText() const { return TStr::Concat("Could not do ", getName()); }

TStr BaseCommand::getUndoErrorText() const { return TStr::Concat("Could not undo ", getName()); }

namespace {
// With the cause "no module" the text reads "Could not do X: no module"; an empty cause leaves out
// the colon as well.
std::string DoErrorMessage(const TStr& doErrorText, const std::string& cause) {
  std::string text = doErrorText.ToStd();
  if (!cause.empty()) text += ": " + cause;
  return text;
}
}  // namespace

BadDoCmdException::BadDoCmdException(const TStr& name, const TStr& doErrorText, const std::string& cause)
    : BaseException(DoErrorMessage(doErrorText, cause)), mName(name), mDoErrorText(doErrorText), mCause(cause) {}

void RunCommandDirect(BaseCommand* command) {
  if (command == nullptr) return;
  std::unique_ptr<BaseCommand> owned(command);
  try {
    command->onRecord();
    command->doCmd();
    // Set before release(), which frees what the command owns in its current state; after a throw
    // the state is left as it was.
    command->setState(BaseCommand::kStateDone);
  } catch (...) {
    command->release();
    throw;
  }
  command->release();
}
