// The process list: the kernels one sample tick runs in order, and the three control-rate lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "structure/EngineTypes.h"

class TSModul;
struct TModulMem;

// Most entries of the process list, and most routines of each control-rate list.
constexpr int32_t kMaxProcessEntries = 800;
constexpr int32_t kMaxControlRoutines = 200;

// One entry: the kernel a tick runs, the kernel the measured processing runs, and the memory
// both are called with.
struct ProcessEntry {
  Kernel kernel = nullptr;
  Kernel alternative = nullptr;
  TModulMem* mem = nullptr;
};

// A fixed-capacity list of (routine, memory) pairs run once per control tick.
struct ControlRoutineList {
  std::array<Kernel, kMaxControlRoutines> routines{};
  std::array<TModulMem*, kMaxControlRoutines> mems{};
  int32_t count = 0;

  bool Add(Kernel routine, TModulMem* mem);  // false when full
  void Run() const {
    for (int32_t i = 0; i < count; ++i) routines[i](mems[i]);
  }
};

// What adding a module did.
enum class AddResult : int32_t {
  kNoKernel = 0,  // the module gets no entry
  kAdded = 1,     // its entry (two for "T") was added
  kNoRoom = 2,    // it has a kernel, but its entries would take the list past 800
};

// The process list and the control-rate lists, with fixed storage: building never allocates,
// and no entry is ever written past the capacity.
class ProcessList {
 public:
  void Clear();
  int32_t Size() const { return mCount; }
  const ProcessEntry* Entries() const { return mEntries.data(); }
  const ProcessEntry& At(int32_t i) const { return mEntries[static_cast<std::size_t>(i)]; }
  // Appends entries as a group: all of them or, when they do not fit, none.
  bool Append(const ProcessEntry* entries, int32_t n);
  // Adds the module's entries: {GetModuleKernel, GetModuleAlternativeKernel, memory}; a "T"
  // (345) gets a second entry that copies its input into cell 0, both or neither. Counts the
  // modules refused for lack of room.
  AddResult AddModule(TSModul* module);
  // Adds the module's control-rate routine to list A, B or C (by type; the one-voice routine
  // for a one-voice memory when the type has one). False when the list is full.
  bool AddControlRoutine(TSModul* module);
  // Index of the first entry of the memory, -1 for none.
  int32_t Find(const TModulMem* mem) const;
  // Modules that had a kernel but were left out because the list was full.
  int32_t GetRefusedCount() const { return mRefused; }
  // Control routines left out because their list was full.
  int32_t GetRefusedControlCount() const { return mRefusedControl; }
  const ControlRoutineList& GetControlList(int32_t list) const { return mControl[static_cast<std::size_t>(list)]; }

  // One sample tick, portable back-end: every entry's kernel in list order.
  void Tick() const {
    const ProcessEntry* e = mEntries.data();
    for (int32_t i = 0; i < mCount; ++i) e[i].kernel(e[i].mem);
  }
  // One control tick: lists A, B and C in this order.
  void ControlTick() const {
    for (const ControlRoutineList& l : mControl) l.Run();
  }

 private:
  std::array<ProcessEntry, kMaxProcessEntries> mEntries{};
  int32_t mCount = 0;
  int32_t mRefused = 0;
  int32_t mRefusedControl = 0;
  std::array<ControlRoutineList, 3> mControl{};
};
