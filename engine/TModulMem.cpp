// TModulMem: layout, creation, exchange and release of module memory, and its fan-out lists.
#include "engine/TModulMem.h"

#include <array>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "base/THeap.h"
#include "engine/EventRoutines.h"
#include "engine/Staging.h"
#include "qb/Processor.h"
#include "qb/SettingFunctions.h"
#include "structure/ModuleDefinition.h"
#include "structure/ModuleServices.h"
#include "structure/TSModul.h"
#include "structure/TEnsemble.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// Lays out, fills, swaps and frees the blocks behind a module's memory record: input links, value
// cells, pointer cells, the rate vector and the fan-out lists. CreateModuleMemory sets the counts
// from the type descriptor, and AllocValueArrays turns counts into zeroed blocks. To change a
// layout, a second record is laid out and given the old values and pairs, then its arrays are
// swapped into the first, so the record other modules point to keeps its address. The structure
// works on these records through two service objects, which mostly go to the build record. The
// flag here sets the width of the next layout; memories already laid out keep theirs.
std::atomic<bool> gVectorKernels{false};

// Zeroed block of `bytes` from the heap (aligned), or from the global allocator.
void* AllocZeroed(THeap* heap, std::size_t bytes) {
  // A request for nothing still gets a real block, so a null result means failure and nothing
  // else.
  if (bytes == 0) bytes = 1;
  void* p = nullptr;
  if (heap != nullptr) {
    // The heap reports failure by throwing; turning that into null gives both allocators the same
    // contract, and callers test a single condition.
    try {
      p = heap->AllocAligned(bytes, kCellBlockAlignment);
    } catch (const std::exception&) {
      p = nullptr;
    }
  } else {
    p = ::operator new(bytes, std::align_val_t(kCellBlockAlignment), std::nothrow);
  }
  // Callers rely on the zero fill: cells start at 0.0f, counts at 0, and list slots as null
  // pointers that can be passed to FreeBlock before they are filled.
  if (p != nullptr) std::memset(p, 0, bytes);
  return p;
}

// The heap passed must be the one the block came from. Records keep it in mpHeap for this, so
// mpHeap must not change while the record owns blocks. Null is accepted, which lets the clean-up
// paths free half-built sets.
void FreeBlock(THeap* heap, void* p) {
  if (p == nullptr) return;
  if (heap != nullptr) {
    heap->FreeAligned(p);
  } else {
    ::operator delete(p, std::align_val_t(kCellBlockAlignment));
  }
}

// Fan-out arrays: one block of per-output pointers and counts, and per output one block of
// handlers and one of destinations.
void FreeFanOut(TModulMem* m) {
  // The inner lists go first, because the outer arrays hold the pointers to them. The null tests
  // matter for a record fresh from CreateModuleMemory: its list count is already set while its
  // arrays do not exist yet.
  for (int32_t k = 0; k < m->mNumFanOut; ++k) {
    if (m->mppHandler != nullptr) FreeBlock(m->mpHeap, m->mppHandler[k]);
    if (m->mppDest != nullptr) FreeBlock(m->mpHeap, m->mppDest[k]);
  }
  FreeBlock(m->mpHeap, m->mppHandler);
  FreeBlock(m->mpHeap, m->mppDest);
  FreeBlock(m->mpHeap, m->mpNumDest);
  m->mppHandler = nullptr;
  m->mppDest = nullptr;
  m->mpNumDest = nullptr;
  m->mNumFanOut = 0;
}

// Replaces the lists by empty ones of the given capacity. On failure the record has no lists at
// all, the old ones included. With no outputs the capacity is still recorded and the result is
// true.
bool AllocFanOut(TModulMem* m, int32_t numFanOut, int32_t cap) {
  FreeFanOut(m);
  m->mFanOutCap = cap;
  if (numFanOut <= 0) return true;
  const std::size_t n = static_cast<std::size_t>(numFanOut);
  m->mppHandler = static_cast<EventRoutine**>(AllocZeroed(m->mpHeap, n * sizeof(EventRoutine*)));
  m->mppDest = static_cast<TModulMem***>(AllocZeroed(m->mpHeap, n * sizeof(TModulMem**)));
  m->mpNumDest = static_cast<int32_t*>(AllocZeroed(m->mpHeap, n * sizeof(int32_t)));
  if (m->mppHandler == nullptr || m->mppDest == nullptr || m->mpNumDest == nullptr) {
    FreeFanOut(m);
    return false;
  }
  // Set once the outer arrays exist and before the inner ones are made: FreeFanOut loops over this
  // count, so a failure at a later list releases the earlier ones, and the slots not yet filled
  // are null.
  m->mNumFanOut = numFanOut;
  for (int32_t k = 0; k < numFanOut; ++k) {
    m->mppHandler[k] = static_cast<EventRoutine*>(AllocZeroed(m->mpHeap, cap * sizeof(EventRoutine)));
    m->mppDest[k] = static_cast<TModulMem**>(AllocZeroed(m->mpHeap, cap * sizeof(TModulMem*)));
    if (m->mppHandler[k] == nullptr || m->mppDest[k] == nullptr) {
      FreeFanOut(m);
      return false;
    }
  }
  return true;
}

}  // namespace

// Grows the capacity of every list by 40, moving each list to new arrays. Everything is
// allocated first, so a failure leaves the lists as they were.
bool GrowFanOutLists(TModulMem* m) {
  if (m == nullptr) return false;
  // With no lists laid out there is nothing to move, so only the capacity number rises.
  if (m->mpNumDest == nullptr) {
    m->mFanOutCap += kFanOutGrowth;
    return true;
  }
  const int32_t cap = m->mFanOutCap + kFanOutGrowth;
  const int32_t n = m->mNumFanOut;
  std::vector<EventRoutine*> h(n, nullptr);
  std::vector<TModulMem**> d(n, nullptr);
  for (int32_t k = 0; k < n; ++k) {
    h[k] = static_cast<EventRoutine*>(AllocZeroed(m->mpHeap, cap * sizeof(EventRoutine)));
    d[k] = static_cast<TModulMem**>(AllocZeroed(m->mpHeap, cap * sizeof(TModulMem*)));
    if (h[k] == nullptr || d[k] == nullptr) {
      // Runs up to and including k, since one block of the failing pair may have been granted.
      for (int32_t j = 0; j <= k; ++j) {
        FreeBlock(m->mpHeap, h[j]);
        FreeBlock(m->mpHeap, d[j]);
      }
      return false;
    }
  }
  // Nothing can fail from here on. Only the pairs in use are copied; the slots behind them are
  // already null in the new arrays.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t count = m->mpNumDest[k];
    std::copy(m->mppHandler[k], m->mppHandler[k] + count, h[k]);
    std::copy(m->mppDest[k], m->mppDest[k] + count, d[k]);
    FreeBlock(m->mpHeap, m->mppHandler[k]);
    FreeBlock(m->mpHeap, m->mppDest[k]);
    m->mppHandler[k] = h[k];
    m->mppDest[k] = d[k];
  }
  // One capacity holds for all lists of the record, which is why every list moves even when a
  // single one is full.
  m->mFanOutCap = cap;
  return true;
}

namespace {

// Removes the pairs of every output for which pred(handler, dest) holds, keeping the order.
template <typename Pred>
int32_t RemovePairs(TModulMem* m, Pred pred) {
  if (m == nullptr || m->mpNumDest == nullptr) return 0;
  int32_t removed = 0;
  for (int32_t k = 0; k < m->mNumFanOut; ++k) {
    EventRoutine* h = m->mppHandler[k];
    TModulMem** d = m->mppDest[k];
    // Compacts in place: r reads, w writes, and w never passes r, so no pair is overwritten before
    // it is read. With destinations A B A C and a predicate matching A, w ends at 2, the list
    // reads B C, slots 2 and 3 become null, and 2 is added to the result.
    int32_t w = 0;
    const int32_t n = m->mpNumDest[k];
    for (int32_t r = 0; r < n; ++r) {
      if (pred(h[r], d[r])) {
        ++removed;
        continue;
      }
      h[w] = h[r];
      d[w] = d[r];
      ++w;
    }
    for (int32_t r = w; r < n; ++r) {
      h[r] = nullptr;
      d[r] = nullptr;
    }
    m->mpNumDest[k] = w;
  }
  return removed;
}

// The engine's side of the structure's memory service. Layout reads and writes go to the build
// record (a staged payload while a rebuild has one); fan-out edits are staged or locked.
class EngineMemoryService final : public IModuleMemoryService {
 public:
  void FreeModuleMemory(TModulMem* mem) override { FreeModulMem(mem); }
  TSModul* GetOwner(const TModulMem* mem) const override { return mem != nullptr ? mem->mpMod : nullptr; }
  // Event routines on the audio thread read the owner: it is cleared at a block start, and the
  // call returns once no block can read the old one (the module may be deleted next).
  void ClearOwner(TModulMem* mem) override {
    if (mem == nullptr) return;
    LiveEdit live(mem);
    // With a stage open the change is only recorded there; otherwise the owner is cleared
    // directly, while the LiveEdit is still in scope.
    if (StagedChanges* stage = live.Stage()) stage->StageOwner(mem, nullptr);
    else mem->mpMod = nullptr;
  }
  bool ReleaseOwner(TModulMem* mem) override { return ReleaseOwnerWithNextImage(mem); }
  int32_t GetNumVoices(const TModulMem* mem) const override { return mem != nullptr ? BuildMem(mem)->mNumVoices : 0; }
  int32_t GetNumLanes(const TModulMem* mem) const override { return mem != nullptr ? BuildMem(mem)->Lanes() : 0; }
  bool HasValueCells(const TModulMem* mem) const override {
    return mem != nullptr && BuildMem(mem)->mpOut != nullptr;
  }
  void SetRateFactor(TModulMem* mem, float factor) override {
    if (mem == nullptr) return;
    mem = BuildMem(mem);
    mem->mRateFactor = factor;
    // A factor of 0 is stored in the scalar field only, and the lanes keep what they had. The
    // vector is absent for one voice and for scalar layouts.
    if (factor != 0.0f && mem->mpRateFactor4 != nullptr) {
      for (int32_t i = 0; i < kVectorLanes; ++i) mem->mpRateFactor4[i] = factor;
    }
  }
  void SetNoiseState(TModulMem* mem, uint32_t state) override {
    if (mem != nullptr) BuildMem(mem)->mNoiseState = state;
  }
  void ResetVoices(TModulMem* mem, int32_t typeId) override {
    const VoiceReset reset = GetVoiceReset(typeId);
    if (mem == nullptr || reset == nullptr) return;
    mem = BuildMem(mem);
    // Covers the sounding voices only; the spare lanes that fill up the last vector are not reset.
    for (int32_t v = 0; v < mem->mNumVoices; ++v) reset(mem, v);
  }
  void SetCellValue(TModulMem* mem, int32_t cell, int32_t voice, float value) override {
    if (mem != nullptr) BuildMem(mem)->SetCellValue(cell, voice, value);
  }
  void SetPointerCell(TModulMem* mem, int32_t cell, void* value) override {
    if (mem == nullptr) return;
    mem = BuildMem(mem);
    for (int32_t lane = 0; lane < mem->Lanes(); ++lane)
      if (void** slot = mem->PtrCell(cell, lane)) *slot = value;
  }
  float GetInputValue(const TModulMem* mem, int32_t voice, int32_t input) const override {
    mem = BuildMem(mem);
    // An input that does not exist or has no arrays reads as 0 rather than failing.
    if (mem == nullptr || mem->mppIn == nullptr || input < 0 || input >= mem->mNumIn) return 0.0f;
    const float* link = mem->mppIn[input];
    if (link == nullptr) return 0.0f;
    // A one-voice memory reads the first value whatever voice is asked for, so the range test
    // below applies to polyphonic memories alone.
    if (mem->mNumVoices <= 1) return link[0];
    if (voice < 0 || voice >= mem->Lanes()) return 0.0f;
    return link[voice];
  }
  // Removes the pairs that match both routine and destination; RemoveDestinationMemory drops those
  // of any routine that lead to the destination.
  int32_t RemoveEventDestination(TModulMem* mem, EventRoutine routine, TModulMem* dest) override {
    return StagedRemoveFanOut(mem, routine, dest);
  }
  int32_t RemoveDestinationMemory(TModulMem* mem, TModulMem* dest) override {
    return StagedRemoveFanOutTarget(mem, dest);
  }
};

EngineMemoryService gEngineMemoryService;

// The definitions' view of the counts: those of the build record. A count is set only on a
// record whose arrays are not laid out yet (a new memory or a payload): the arrays then follow it.
class EngineMemoryCounts final : public IModuleMemoryCounts {
 public:
  TSModul* GetOwner(const TModulMem* mem) const override { return mem != nullptr ? mem->mpMod : nullptr; }
  int32_t GetNumInputLinks(const TModulMem* mem) const override { return mem != nullptr ? BuildMem(mem)->mNumIn : 0; }
  void SetNumInputLinks(TModulMem* mem, int32_t count) override {
    // Ignored once the links are laid out: the count bounds the accesses to mppIn, and raising it
    // alone would let them run past the array.
    if (mem != nullptr && mem->mppIn == nullptr && count >= 0) mem->mNumIn = count;
  }
  int32_t GetNumValueCells(const TModulMem* mem) const override {
    return mem != nullptr ? BuildMem(mem)->mNumOut : 0;
  }
  void SetNumValueCells(TModulMem* mem, int32_t count) override {
    // The same rule for the cells: GetCellValue and SetCellValue trust mNumOut as the length of
    // mpOut.
    if (mem != nullptr && mem->mpOut == nullptr && count >= 0) mem->mNumOut = count;
  }
  int32_t GetNumFanOut(const TModulMem* mem) const override { return mem != nullptr ? FanOutView(mem)->mNumFanOut : 0; }
  void DropFanOutTargets(TModulMem* mem, int32_t k) override { StagedDropFanOutList(mem, k); }
};

EngineMemoryCounts gEngineMemoryCounts;

}  // namespace

// ---------------------------------------------------------------- vector width

void SetVectorKernelsEnabled(bool on) { gVectorKernels.store(on, std::memory_order_relaxed); }

// Relaxed order is enough because the flag publishes no other data; a reader needs just its value.
bool AreVectorKernelsEnabled() { return gVectorKernels.load(std::memory_order_relaxed); }

int32_t GetVectorWidth() { return AreVectorKernelsEnabled() ? kVectorLanes : 1; }

// The setting is itself a mask of feature bits, tested like the probed one. So an override of 0
// turns vector kernels off on any processor, while -1 means no override and asks the processor.
bool GetOptimizationSetting() {
  int32_t value = ReadSettingNumber(TStr("OptimizationOverride"), -1);
  if (value == -1) {
    // Probes only while no features are known, so later calls reuse the stored mask.
    if (VM::QB::gProcessorFeatures == 0) VM::QB::ProbeSystem();
    value = static_cast<int32_t>(VM::QB::gProcessorFeatures);
  }
  return (value & static_cast<int32_t>(VM::QB::kFeatureSse)) != 0;
}

// Changes the flag only. Memories take the new width when they are next laid out.
void ApplyOptimizationSetting() { SetVectorKernelsEnabled(GetOptimizationSetting()); }

// Rounds the voices up to whole vectors. Five voices at width 4 give (5 + 3) / 4 = 2 vectors, 8
// lanes and a stride of 32 bytes, with 3 spare lanes; at width 1 they give 5 lanes and 20 bytes.
CellLayout ComputeCellLayout(int32_t numVoices, int32_t width) {
  CellLayout l;
  l.numVoices = std::clamp(numVoices, 1, kMaxModuleVoices);
  if (width < 1) width = 1;
  // One voice keeps the flat default, where the cells lie side by side without a stride.
  if (l.numVoices == 1) return l;
  l.flat = false;
  l.numVectors = (l.numVoices + width - 1) / width;
  l.lanes = l.numVectors * width;
  l.strideBytes = l.lanes * static_cast<int32_t>(sizeof(float));
  return l;
}

// ---------------------------------------------------------------- accessors

float TModulMem::GetCellValue(int32_t k, int32_t voice) const {
  if (mpOut == nullptr || k < 0 || k >= mNumOut) return 0.0f;
  // mpOut has two shapes: for one voice it is the row of floats itself, for more it is a row of
  // pointers to one array per cell. mNumVoices picks the cast, so the two fields must always
  // change together.
  if (mNumVoices <= 1) return static_cast<const float*>(mpOut)[k];
  // The limit is the lane count, not the voice count, so spare lanes can be read too.
  if (voice < 0 || voice >= Lanes()) return 0.0f;
  return static_cast<float* const*>(mpOut)[k][voice];
}

void TModulMem::SetCellValue(int32_t k, int32_t voice, float value) {
  if (mpOut == nullptr || k < 0 || k >= mNumOut) return;
  if (mNumVoices <= 1) {
    static_cast<float*>(mpOut)[k] = value;
    return;
  }
  // Spare lanes can be written as well; a voice outside the lanes is ignored.
  if (voice < 0 || voice >= Lanes()) return;
  static_cast<float**>(mpOut)[k][voice] = value;
}

// Returns the address of the slot, so the caller can read or write it. For one voice the index
// table holds the payloads directly; for more, each entry points to a row with one slot per lane,
// and a cell not registered as a pointer cell has a null entry and gives null.
void** TModulMem::PtrCell(int32_t k, int32_t lane) {
  if (mppPtr == nullptr || k < 0 || k >= mNumOut) return nullptr;
  if (mNumVoices <= 1) return lane == 0 ? &mppPtr[k] : nullptr;
  if (mppPtr[k] == nullptr || lane < 0 || lane >= Lanes()) return nullptr;
  return &static_cast<void**>(mppPtr[k])[lane];
}

// In bytes, the distance from one cell's array to the next: 8 lanes give 32.
std::ptrdiff_t TModulMem::CellStride() const {
  return static_cast<std::ptrdiff_t>(Lanes()) * static_cast<std::ptrdiff_t>(sizeof(float));
}

// ---------------------------------------------------------------- creation and release

TModulMem* CreateMemoryRecord(THeap* heap, int32_t numVoices) {
  void* p = AllocZeroed(heap, sizeof(TModulMem));
  if (p == nullptr) return nullptr;
  // The record is built by hand inside a raw block, so it must be released through FreeModulMem,
  // never by a plain delete.
  auto* m = new (p) TModulMem{};
  // Must be set before the record gets blocks of its own, since each of them is taken from and
  // returned to this heap.
  m->mpHeap = heap;
  m->mNumVoices = std::clamp(numVoices, 1, kMaxModuleVoices);
  m->mFanOutCap = kFanOutGrowth;
  m->mProcIndex = -1;
  m->mWidth = 1;
  return m;
}

// A type that is always monophonic, or a module marked so, gets one voice whatever its instrument
// has; otherwise the instrument's count is clamped to the allowed range. The module must not be
// null.
int32_t ModuleMemoryVoices(const TSModul* module) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(module->mType);
  if ((d != nullptr && d->alwaysMonophonic != 0) || module->IsMonophonic()) return 1;
  return std::clamp(module->GetInstrumentVoices(), 1, kMaxModuleVoices);
}

// Sets counts but lays out no arrays. That leaves room to adjust the counts through
// EngineMemoryCounts before AllocValueArraysForCounts uses them. The module's mpMem is
// overwritten, and a record it held before is not freed here.
TModulMem* CreateModuleMemory(TSModul* module) {
  if (module == nullptr || GetModuleTypeDescriptor(module->mType) == nullptr) return nullptr;
  THeap* heap = module->mpEnsemble != nullptr ? module->mpEnsemble->GetModuleHeap() : nullptr;
  TModulMem* m = CreateMemoryRecord(heap, ModuleMemoryVoices(module));
  if (m == nullptr) return nullptr;
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(module->mType);
  m->mpMod = module;
  m->mpInstr = module->mpInstr;
  m->mNumFanOut = std::clamp(d->eventOutputCount, 0, kMaxPortTableEntries);
  m->mNumIn = std::max(d->inputLinkCount, 0);
  m->mNumOut = std::max(d->valueCellCount, 0);
  module->mpMem = m;
  return m;
}

// The counts are copied out of the record first, because AllocValueArrays starts by freeing the
// old arrays, which sets the record's own counts to 0.
bool AllocValueArraysForCounts(TModulMem* mem, int32_t width, const int32_t* pointerCells,
                               int32_t numPointerCells) {
  if (mem == nullptr) return false;
  CellCounts counts;
  counts.numIn = mem->mNumIn;
  counts.numOut = mem->mNumOut;
  counts.numFanOut = mem->mNumFanOut;
  counts.pointerCells = pointerCells;
  counts.numPointerCells = numPointerCells;
  return AllocValueArrays(mem, counts, width);
}

namespace {
struct PointerCellList {
  const int32_t* cells = nullptr;
  int32_t count = 0;
};
// Indexed directly by type id, with the highest id included, hence the extra entry.
std::array<PointerCellList, kMaxPointerCellType + 1> gPointerCells{};
}  // namespace

// Keeps the caller's pointer, not a copy, so the array must outlive its use in the table. A second
// call for a type replaces its list, and a count of 0 clears it.
bool RegisterPointerCells(int32_t typeId, const int32_t* cells, int32_t count) {
  if (typeId < 0 || typeId > kMaxPointerCellType || count < 0 || (count > 0 && cells == nullptr)) return false;
  gPointerCells[static_cast<std::size_t>(typeId)] = {count > 0 ? cells : nullptr, count};
  return true;
}

// A type out of range or without a list gives null and a count of 0, which AllocValueArrays takes
// as no pointer cells.
const int32_t* GetPointerCells(int32_t typeId, int32_t* count) {
  const PointerCellList none;
  const PointerCellList& l =
      typeId >= 0 && typeId <= kMaxPointerCellType ? gPointerCells[static_cast<std::size_t>(typeId)] : none;
  if (count != nullptr) *count = l.count;
  return l.cells;
}

// Leaves the voice count, the rate factor and the fan-out lists alone: AllocValueArrays derives
// the next layout from the first and refills the rate vector from the second.
void FreeValueArrays(TModulMem* m) {
  // For many voices mpOut is its own block of array pointers; for one voice it is the cells.
  if (m->mpOut != m->mpCellBlock) FreeBlock(m->mpHeap, m->mpOut);
  FreeBlock(m->mpHeap, m->mpLinkBlock);
  FreeBlock(m->mpHeap, m->mpCellBlock);
  FreeBlock(m->mpHeap, m->mpPtrBlock);
  FreeBlock(m->mpHeap, m->mpPtrIndex);
  FreeBlock(m->mpHeap, m->mpRateBlock);
  m->mpLinkBlock = m->mpCellBlock = m->mpPtrBlock = m->mpPtrIndex = m->mpRateBlock = nullptr;
  m->mppIn = nullptr;
  m->mpOut = nullptr;
  m->mppPtr = nullptr;
  m->mpRateFactor4 = nullptr;
  // With the counts at 0, the accessors reject every index until new arrays are laid out.
  m->mNumIn = m->mNumOut = 0;
  m->mNumVectors = 0;
}

// Needs mNumVoices to be set. The old arrays are released before the new ones are requested, so
// their values are lost even on failure; whoever wants them must lay out a second record and carry
// them over.
bool AllocValueArrays(TModulMem* m, const CellCounts& counts, int32_t width) {
  if (m == nullptr || counts.numIn < 0 || counts.numOut < 0 || counts.numFanOut < 0) return false;
  FreeValueArrays(m);
  const CellLayout l = ComputeCellLayout(m->mNumVoices, width);
  m->mWidth = width < 1 ? 1 : width;
  // A failure at any step leaves the record with no arrays and no lists, never with a part of
  // them.
  auto fail = [m]() {
    FreeValueArrays(m);
    FreeFanOut(m);
    return false;
  };
  // Input links, all at the zero block.
  if (counts.numIn > 0) {
    m->mpLinkBlock = AllocZeroed(m->mpHeap, counts.numIn * sizeof(float*));
    if (m->mpLinkBlock == nullptr) return fail();
    m->mppIn = static_cast<float**>(m->mpLinkBlock);
    // An unconnected input points at shared zeros, so a reader gets 0 without testing for null.
    for (int32_t i = 0; i < counts.numIn; ++i) m->mppIn[i] = ZeroLink();
  }
  m->mNumIn = counts.numIn;
  // Value cells: flat for one voice; else one block, array k at k x S.
  if (counts.numOut > 0) {
    const std::size_t n = static_cast<std::size_t>(counts.numOut);
    const std::size_t stride = static_cast<std::size_t>(l.strideBytes);
    if (l.flat) {
      m->mpCellBlock = AllocZeroed(m->mpHeap, n * sizeof(float));
      if (m->mpCellBlock == nullptr) return fail();
      m->mpOut = m->mpCellBlock;
    } else {
      m->mpCellBlock = AllocZeroed(m->mpHeap, n * stride);
      float** arrays = static_cast<float**>(AllocZeroed(m->mpHeap, n * sizeof(float*)));
      // Stored before the test so that fail() can release whichever of the two blocks was granted.
      m->mpOut = arrays;
      if (m->mpCellBlock == nullptr || arrays == nullptr) return fail();
      for (std::size_t k = 0; k < n; ++k) {
        // With a stride of 32 bytes, three cells take 96 bytes and their arrays start at 0, 32 and
        // 64.
        arrays[k] = reinterpret_cast<float*>(static_cast<char*>(m->mpCellBlock) + k * stride);
      }
    }
    // Pointer cells: each keeps its 32-bit slot (0); its payload lives in the side table.
    if (counts.numPointerCells > 0 && counts.pointerCells != nullptr) {
      // Has an entry for every value cell, not just the pointer cells, so the cell number indexes
      // it directly.
      m->mpPtrIndex = AllocZeroed(m->mpHeap, n * sizeof(void*));
      if (m->mpPtrIndex == nullptr) return fail();
      m->mppPtr = static_cast<void**>(m->mpPtrIndex);
      if (!l.flat) {
        // Each lane gets twice the room of a float, enough for an 8-byte pointer. With 8 lanes a
        // row takes 64 bytes, and the row of cell 2 starts at byte 128.
        m->mpPtrBlock = AllocZeroed(m->mpHeap, n * 2 * stride);
        if (m->mpPtrBlock == nullptr) return fail();
        for (int32_t i = 0; i < counts.numPointerCells; ++i) {
          const int32_t k = counts.pointerCells[i];
          // The list belongs to the type while the cell count belongs to the record, so an entry
          // beyond this record's cells is skipped.
          if (k < 0 || k >= counts.numOut) continue;
          m->mppPtr[k] = static_cast<char*>(m->mpPtrBlock) + static_cast<std::size_t>(k) * 2 * stride;
        }
      }
    }
  }
  m->mNumOut = counts.numOut;
  m->mNumVectors = l.numVectors;
  // The rate-factor vector: polyphonic memory while vector kernels are on.
  if (!l.flat && m->mWidth == kVectorLanes) {
    m->mpRateBlock = AllocZeroed(m->mpHeap, kVectorLanes * sizeof(float));
    if (m->mpRateBlock == nullptr) return fail();
    m->mpRateFactor4 = static_cast<float*>(m->mpRateBlock);
    // Starts from the scalar factor, so one set before the layout reaches every lane.
    for (int32_t i = 0; i < kVectorLanes; ++i) m->mpRateFactor4[i] = m->mRateFactor;
  }
  // Fan-out lists at their first capacity.
  if (!AllocFanOut(m, counts.numFanOut, kFanOutGrowth)) return fail();
  return true;
}

// Frees the record and its own blocks only. The module's mpMem and the pairs in other records'
// lists that lead here are not touched and must be cleared by the caller.
void FreeModulMem(TModulMem* m) {
  if (m == nullptr) return;
  FreeValueArrays(m);
  FreeFanOut(m);
  // Read before the destructor runs, since the field is gone afterwards and the record's own block
  // still has to be returned to this heap.
  THeap* heap = m->mpHeap;
  m->~TModulMem();
  FreeBlock(heap, m);
}

// ---------------------------------------------------------------- exchange

bool IsCarryOverExcluded(int32_t t) {
  // For these type ids CarryRangeOf returns an empty range, so the new memory keeps its own
  // starting values.
  return t == 155 || t == 26 || (t >= 220 && t <= 227) || t == 246 || (t >= 340 && t <= 344) ||
         t == 440 || t == 441;
}

CarryRange CarryRangeOf(const TModulMem* s, const TModulMem* p, int32_t typeId) {
  if (s == nullptr || p == nullptr || IsCarryOverExcluded(typeId) || s->mpOut == nullptr || p->mpOut == nullptr)
    return {};
  const bool bothPoly = s->mNumVoices > 1 && p->mNumVoices > 1;
  // Both sides limit the range. Going from 4 to 6 voices carries 4, from 6 to 4 also 4, and when
  // either side has one voice, only voice 0 is carried.
  return {std::min(s->mNumOut, p->mNumOut), bothPoly ? std::min(s->mNumVoices, p->mNumVoices) : 1};
}

// With equal cell counts every cell is carried. The exceptions apply only when the count differs:
// a type 154 memory then keeps its new values in cells 1 and 2 and takes over the others.
bool IsCarriedCell(const TModulMem* s, const TModulMem* p, int32_t typeId, int32_t k) {
  if (s == nullptr || p == nullptr || s->mNumOut == p->mNumOut) return true;
  switch (typeId) {
    case 154: return k != 1 && k != 2;  // Selector: Sel, or SelA and SelB
    case 160: return k != 1;            // Router M->1: Sel
    case 161: return k != 0;            // Router 1->M: Sel
    default: return true;
  }
}

void CarryCells(const TModulMem* s, TModulMem* p, int32_t typeId) {
  // The 32-bit cells by index. Pointer cells are never carried.
  const CarryRange r = CarryRangeOf(s, p, typeId);
  for (int32_t k = 0; k < r.cells; ++k) {
    if (!IsCarriedCell(s, p, typeId, k)) continue;
    // Goes through the accessors because the two memories may differ in shape, one flat and one
    // with an array per cell, or in stride.
    for (int32_t v = 0; v < r.voices; ++v) p->SetCellValue(k, v, s->GetCellValue(k, v));
  }
}

namespace {

// Swaps the voice state always, and links, cells and fan-out lists as asked.
void SwapLayoutParts(TModulMem* s, TModulMem* p, bool links, bool cells, bool fanOut) {
  // These fields say how the cells are to be read, so they move even when the cells do not. The
  // caller must therefore ask for links and cells whenever the voice layouts differ. mpHeap is not
  // swapped: both records must come from the same heap, or blocks would later be returned to the
  // wrong one.
  std::swap(s->mNumVoices, p->mNumVoices);
  std::swap(s->mNumVectors, p->mNumVectors);
  std::swap(s->mpRateFactor4, p->mpRateFactor4);
  std::swap(s->mpRateBlock, p->mpRateBlock);
  std::swap(s->mRateFactor, p->mRateFactor);
  std::swap(s->mWidth, p->mWidth);
  if (links) {
    std::swap(s->mNumIn, p->mNumIn);
    std::swap(s->mppIn, p->mppIn);
    std::swap(s->mpLinkBlock, p->mpLinkBlock);
  }
  if (cells) {
    std::swap(s->mNumOut, p->mNumOut);
    std::swap(s->mpOut, p->mpOut);
    std::swap(s->mppPtr, p->mppPtr);
    std::swap(s->mpCellBlock, p->mpCellBlock);
    std::swap(s->mpPtrBlock, p->mpPtrBlock);
    std::swap(s->mpPtrIndex, p->mpPtrIndex);
  }
  if (fanOut) SwapFanOutLists(s, p);
}

}  // namespace

// Puts p's new arrays into s, whose address stays valid for everyone holding it. Afterwards p owns
// the old arrays and releases them when it is freed.
void ApplyExchange(TModulMem* s, TModulMem* p, int32_t typeId, ExchangeParts parts) {
  if (s == nullptr || p == nullptr || s == p) return;
  const bool layoutChanged = !SameVoiceLayout(s, p);
  // Must come before the swap, while s still holds the old values and p the new arrays.
  CarryCells(s, p, typeId);
  // A changed voice layout forces links and cells to move whatever was asked, because old cells
  // under a new voice count would be read in the wrong shape.
  SwapLayoutParts(s, p, parts.links || layoutChanged, parts.cells || layoutChanged, parts.fanOut);
}

// ---------------------------------------------------------------- staging

namespace {

// Copies src's pairs into dst's lists (same list count), growing dst until they fit.
bool CopyPairs(const TModulMem* src, TModulMem* dst) {
  // Missing lists or a different number of them is no failure: nothing is copied and dst keeps its
  // lists.
  if (src->mpNumDest == nullptr || dst->mpNumDest == nullptr || src->mNumFanOut != dst->mNumFanOut) return true;
  int32_t most = 0;
  for (int32_t k = 0; k < src->mNumFanOut; ++k) most = std::max(most, src->mpNumDest[k]);
  // Capacity rises in fixed steps: with steps of 40, a longest list of 90 takes it from 40 to 80
  // to 120.
  while (dst->mFanOutCap < most)
    if (!GrowFanOutLists(dst)) return false;
  for (int32_t k = 0; k < src->mNumFanOut; ++k) {
    const int32_t n = src->mpNumDest[k];
    std::copy(src->mppHandler[k], src->mppHandler[k] + n, dst->mppHandler[k]);
    std::copy(src->mppDest[k], src->mppDest[k] + n, dst->mppDest[k]);
    dst->mpNumDest[k] = n;
  }
  return true;
}

}  // namespace

// Fills p, whose arrays must already be laid out, and leaves src unchanged. The pairs can come
// from another record than the cells; without a fanSrc they come from src. False means a null
// record or a list that could not grow.
bool PrepareStagedPayload(const TModulMem* src, const TModulMem* fanSrc, TModulMem* p, int32_t typeId) {
  if (src == nullptr || p == nullptr) return false;
  CarryCells(src, p, typeId);
  // Links are kept only for the same voice layout; a new layout binds from the zero block, as a
  // new memory does.
  if (SameVoiceLayout(src, p) && src->mppIn != nullptr && p->mppIn != nullptr && src->mNumIn == p->mNumIn)
    std::copy(src->mppIn, src->mppIn + src->mNumIn, p->mppIn);
  return CopyPairs(fanSrc != nullptr ? fanSrc : src, p);
}

// Only exchanges fields, with no allocation and no copying, so it cannot fail halfway. Unlike
// ApplyExchange it carries no cells: that is the work of PrepareStagedPayload beforehand.
void SwapStagedLayout(TModulMem* s, TModulMem* p) {
  if (s == nullptr || p == nullptr || s == p) return;
  SwapLayoutParts(s, p, true, true, true);
}

// The result is a bare record with lists but no links or cells, owned by the caller. It starts at
// the source's capacity, so the copy normally needs no growing.
TModulMem* CopyFanOutRecord(const TModulMem* src) {
  if (src == nullptr) return nullptr;
  TModulMem* r = CreateMemoryRecord(src->mpHeap, 1);
  if (r == nullptr) return nullptr;
  if (!AllocFanOut(r, src->mNumFanOut, src->mFanOutCap) || !CopyPairs(src, r)) {
    FreeModulMem(r);
    return nullptr;
  }
  return r;
}

// The capacity travels with the arrays; left behind, it would let AddFanOut write past a shorter
// list.
void SwapFanOutLists(TModulMem* a, TModulMem* b) {
  std::swap(a->mNumFanOut, b->mNumFanOut);
  std::swap(a->mFanOutCap, b->mFanOutCap);
  std::swap(a->mppHandler, b->mppHandler);
  std::swap(a->mpNumDest, b->mpNumDest);
  std::swap(a->mppDest, b->mppDest);
}

// ---------------------------------------------------------------- fan-out

bool AddFanOut(TModulMem* m, int32_t k, EventRoutine routine, TModulMem* dest) {
  if (m == nullptr || m->mpNumDest == nullptr || k < 0 || k >= m->mNumFanOut) return false;
  const int32_t n = m->mpNumDest[k];
  for (int32_t i = 0; i < n; ++i) {
    // A pair already present counts as success and is not added twice, so one event does not reach
    // the same handler and destination twice.
    if (m->mppHandler[k][i] == routine && m->mppDest[k][i] == dest) return true;
  }
  if (n >= m->mFanOutCap && !GrowFanOutLists(m)) return false;
  // The arrays are looked up again through m, because growing may just have replaced them.
  m->mppHandler[k][n] = routine;
  m->mppDest[k][n] = dest;
  m->mpNumDest[k] = n + 1;
  return true;
}

// Returns how many pairs went, summed over all outputs; the remaining ones keep their order.
int32_t RemoveFanOut(TModulMem* m, EventRoutine routine, TModulMem* dest) {
  return RemovePairs(m, [routine, dest](EventRoutine h, TModulMem* d) { return h == routine && d == dest; });
}

// Matches on the destination alone, whatever the handler, as needed before that memory is freed.
int32_t RemoveFanOutTarget(TModulMem* m, TModulMem* dest) {
  return RemovePairs(m, [dest](EventRoutine, TModulMem* d) { return d == dest; });
}

// Hands out pointers to two objects without fields of their own, so one instance of each serves
// all memories.
void InstallModuleMemoryService() {
  SetModuleMemoryService(&gEngineMemoryService);
  SetModuleMemoryCounts(&gEngineMemoryCounts);
}
