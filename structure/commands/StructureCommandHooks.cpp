// Voice Spreader insertion and growing-group removal through the module and port-block commands.
#include "structure/commands/StructureCommandHooks.h"

#include "base/TPoint.h"
#include "structure/Port.h"
#include "structure/PortBinding.h"
#include "structure/TSModul.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/commands/PortBlocks.h"
#include "structure/commands/ViewHooks.h"

namespace {

// Keeps the parent view's insert position and puts it back when the insertion is over.
class InsertPositionScope {
 public:
  // When the view has no position to give, mSaved is false and the destructor leaves the view
  // alone.
  explicit InsertPositionScope(TSModul* parent) : mpParent(parent) {
    mSaved = GetStructureViewHooks().GetInsertPosition(parent, mPosition);
  }
  ~InsertPositionScope() {
    if (mSaved) GetStructureViewHooks().SetInsertPosition(mpParent, mPosition);
  }
  InsertPositionScope(const InsertPositionScope&) = delete;
  InsertPositionScope& operator=(const InsertPositionScope&) = delete;

 private:
  TSModul* mpParent;
  TPoint mPosition;
  bool mSaved = false;
};

}  // namespace

// Takes over the spreader: when the answer is false it has been deleted or handed to the deferred
// release, and the caller must not use it again.
bool InsertSpreaderByCommands(TSModul* parent, TSModul* spreader, TOutPort* nextTo) {
  IStructureViewHooks& views = GetStructureViewHooks();
  InsertPositionScope keep(parent);
  TSModul* source = nextTo != nullptr ? nextTo->GetOwner() : nullptr;
  TPoint moduleAt;
  // Without a source, or without its item in a view, the parent's insert position stays as it was.
  if (source != nullptr && views.GetModuleItemPosition(source, moduleAt)) {
    TPoint outputAt;
    const bool hasOutputItem = views.GetOutputItemPosition(nextTo, outputAt);
    const SpreaderPlacement place = PlaceSpreaderNextTo(moduleAt.mX, moduleAt.mY, hasOutputItem, outputAt.mX, outputAt.mY);
    views.SetInsertPosition(parent, TPoint(place.x, place.y));
  }
  const int32_t at = source != nullptr ? parent->IndexOfChild(source) : -1;
  ModulCreateCommand* create = nullptr;
  try {
    // A source at child index 3 puts the spreader at 4, right behind it. Without a source among
    // the parent's children, -1 is passed.
    create = new ModulCreateCommand(spreader, at >= 0 ? at + 1 : -1);
  } catch (const BadInitCmdException&) {
    // No command exists to own the spreader at this point, so it is deleted here; after
    // construction that would free it twice.
    delete spreader;
    return false;
  }
  try {
    // On a throw the command hands the spreader to the deferred release.
    RunCommandDirect(create);
  } catch (const BadInitCmdException&) {
    return false;
  }
  try {
    // The spreader is already in the tree, so a failure to show it does not change the answer.
    RunCommandDirect(new ShowInVisibleViewsCommand(spreader, 0, 1));
  } catch (const BadInitCmdException&) {
    // The spreader works without views.
  }
  return true;
}

bool RemovePortGroupByCommand(TSModul* module, int32_t group, int32_t side) {
  // The constructor refuses a group that may not go and the run can refuse it again; both end as
  // false, without the reason.
  try {
    RunCommandDirect(new PortBlockDeleteCommand(module, group, side));
  } catch (const BadInitCmdException&) {
    return false;
  }
  return true;
}

void InstallStructureCommandHooks() {
  SetSpreaderInsertHook(&InsertSpreaderByCommands);
  SetPortGroupRemoveHook(&RemovePortGroupByCommand);
}
