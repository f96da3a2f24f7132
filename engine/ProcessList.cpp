// Building the process list and the control-rate lists from modules.
#include "engine/ProcessList.h"

#include "engine/CoreKernels.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "engine/TModulMem.h"
#include "structure/definitions/KernelTables.h"
#include "structure/TSModul.h"

namespace {
// The measured block processing calls second kernels directly; a kernel template, which is
// 32-bit code, is never called: that entry then runs nothing while it is measured.
void NoKernel(TModulMem*) {}
}  // namespace

bool ControlRoutineList::Add(Kernel routine, TModulMem* mem) {
  // Run calls each stored routine without a check, so a null one is turned away here.
  if (routine == nullptr || count >= kMaxControlRoutines) return false;
  routines[static_cast<size_t>(count)] = routine;
  mems[static_cast<size_t>(count)] = mem;
  ++count;
  return true;
}

// Only the counts go back to zero; old entries stay in the arrays, but Tick, Run and Find stop at
// the counts.
void ProcessList::Clear() {
  mCount = 0;
  mRefused = 0;
  mRefusedControl = 0;
  for (ControlRoutineList& l : mControl) l.count = 0;
}

bool ProcessList::Append(const ProcessEntry* entries, int32_t n) {
  // Comparing n with the free room cannot overflow, as mCount + n could. With 799 entries the room
  // is 1, so a group of 2 is refused before anything is written.
  if (n < 0 || n > kMaxProcessEntries - mCount) return false;
  for (int32_t i = 0; i < n; ++i) mEntries[static_cast<size_t>(mCount + i)] = entries[i];
  mCount += n;
  return true;
}

AddResult ProcessList::AddModule(TSModul* module) {
  Kernel k = GetModuleKernel(module);
  TModulMem* mem = module != nullptr ? module->mpMem : nullptr;
  // Reset ahead of the returns below, so a module that gets no entry does not keep an earlier
  // index.
  if (mem != nullptr) mem->mProcIndex = -1;
  if (k == nullptr) return AddResult::kNoKernel;
  ProcessEntry entries[2];
  Kernel alternative = GetModuleAlternativeKernel(module);
  if (IsKernelTemplate(alternative)) alternative = &NoKernel;
  entries[0] = {k, alternative, mem};
  int32_t n = 1;
  if (module->mType == CoreKernels::kTypeUnitDelay) {
    const Kernel copy = CoreKernels::UnitDelayInputCopyFor(BuildMem(mem));
    entries[1] = {copy, copy, mem};
    n = 2;
  }
  if (!Append(entries, n)) {
    ++mRefused;
    return AddResult::kNoRoom;
  }
  // Append has already moved mCount past the group: a "T" added to a list of 1 leaves mCount at 3,
  // and 3 - 2 gives its first entry, 1.
  mem->mProcIndex = mCount - n;
  return AddResult::kAdded;
}

bool ProcessList::AddControlRoutine(TSModul* module) {
  TModulMem* mem = module != nullptr ? module->mpMem : nullptr;
  if (mem == nullptr) return false;
  const TModulMem* build = BuildMem(mem);
  const ScalarKernels::ControlList list = ScalarKernels::GetControlRateList(module->mType);
  if (list == ScalarKernels::kListNone) return false;
  const Kernel routine = ScalarKernels::ChooseControlRateRoutine(module->mType, list, build->mNumVoices);
  if (routine == nullptr) return false;
  // The routine is not null here, so a refusal means a full list.
  if (!mControl[static_cast<size_t>(list)].Add(routine, mem)) {
    ++mRefusedControl;
    return false;
  }
  return true;
}

// Both entries of a "T" share one memory; scanning upwards finds the kernel entry, not the input
// copy.
int32_t ProcessList::Find(const TModulMem* mem) const {
  for (int32_t i = 0; i < mCount; ++i)
    if (mEntries[static_cast<size_t>(i)].mem == mem) return i;
  return -1;
}
