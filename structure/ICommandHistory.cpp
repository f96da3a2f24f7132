// The history factory of new ensembles, and the history that records nothing.
#include "structure/ICommandHistory.h"

namespace {

// Keeps the limit; there is never anything to undo or redo.
class NullCommandHistory final : public ICommandHistory {
 public:
  void setLimit(int32_t n) override { mLimit = n < 1 ? 1 : n; }
  int32_t getLimit() const override { return mLimit; }
  bool canUndo() const override { return false; }
  bool canRedo() const override { return false; }
  void undo() override {}
  void redo() override {}
  void clear() override {}
  void markSaved() override {}
  bool isModified() const override { return false; }
  void forgetSubtree(const TSModul*) override {}

 private:
  int32_t mLimit = 20;
};

CommandHistoryFactory gFactory = nullptr;

}  // namespace

void SetCommandHistoryFactory(CommandHistoryFactory factory) { gFactory = factory; }

std::unique_ptr<ICommandHistory> CreateCommandHistory(TEnsemble* ensemble) {
  if (gFactory != nullptr) {
    if (std::unique_ptr<ICommandHistory> h = gFactory(ensemble)) return h;
  }
  return std::make_unique<NullCommandHistory>();
}
