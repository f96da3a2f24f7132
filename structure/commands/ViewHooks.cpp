// The installed view hooks of the structure commands.
#include "structure/commands/ViewHooks.h"

namespace {
IStructureViewHooks gDefaultHooks;
IStructureViewHooks* gHooks = &gDefaultHooks;
}  // namespace

IStructureViewHooks& GetStructureViewHooks() { return *gHooks; }

void SetStructureViewHooks(IStructureViewHooks* hooks) { gHooks = hooks != nullptr ? hooks : &gDefaultHooks; }
