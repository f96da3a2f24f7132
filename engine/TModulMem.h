// TModulMem: a module's voice memory (input links, value cells, pointer cells, fan-out tables).
#pragma once

#include <cstddef>
#include <cstdint>

#include "structure/EngineTypes.h"
#include "engine/ZeroBlock.h"

class TSModul;
class TInstr;
class THeap;

// Most voices a memory may have: unconnected inputs read at most the 1024 floats of the zero block.
constexpr int32_t kMaxModuleVoices = 1024;
// Fan-out capacity of a new memory, and the step by which every list of a memory grows.
constexpr int32_t kFanOutGrowth = 40;
// Alignment of every block of cells (64 bytes; vector kernels need 16).
constexpr std::size_t kCellBlockAlignment = 64;

// ---- vector-width switch ----

// Voices per vector register while vector kernels are on.
constexpr int32_t kVectorLanes = 4;
// Switches vector kernels on or off for memory laid out from now on (GUI thread, while no
// memory is being built). Off by default.
void SetVectorKernelsEnabled(bool on);
bool AreVectorKernelsEnabled();
// 4 while vector kernels are on, else 1.
int32_t GetVectorWidth();
// The optimisation setting: "OptimizationOverride" (default -1, which takes the processor
// probe's feature word instead) asks for vector kernels with bit 1 (value 2): 0 or 1 scalar, 2 or
// 3 vector. A text stored in its place counts as -1.
bool GetOptimizationSetting();
// Program start-up: switches vector kernels (and with them the vector width) as the setting asks.
void ApplyOptimizationSetting();

// Where each cell array of a multi-voice memory lies, for a voice count and a vector width.
struct CellLayout {
  int32_t numVoices = 1;    // voices, clamped to 1..1024
  int32_t numVectors = 0;   // 0 for one voice, else ceil(voices / width)
  int32_t lanes = 1;        // floats per cell array: numVectors x width (1 for one voice)
  int32_t strideBytes = 4;  // distance S between cell arrays k and k + 1 (one voice: 4)
  bool flat = true;         // one voice: mpOut is a flat float[mNumOut]
};
CellLayout ComputeCellLayout(int32_t numVoices, int32_t width);

// What a memory's arrays are laid out for: counts from the catalogue, then the definition.
struct CellCounts {
  int32_t numIn = 0;                   // input links
  int32_t numOut = 0;                  // value cells
  int32_t numFanOut = 0;               // event outputs
  const int32_t* pointerCells = nullptr;  // cells whose payload is an address (side table)
  int32_t numPointerCells = 0;
};

// The record. Everything is zero when it is created. Kernels read the first line every tick.
struct alignas(64) TModulMem {
  // line 0: what kernels read every tick
  float** mppIn;            // input links (never written through); kZeroArray when unconnected
  void* mpOut;              // value cells: float[mNumOut] for one voice, float*[mNumOut] for many
  void** mppPtr;            // pointer cells by cell index (null when the type has none)
  int32_t mNumVoices;       // 1..1024
  int32_t mNumVectors;      // 0 for one voice, else ceil(voices / width)
  int32_t mNumIn;           // number of input links
  int32_t mNumOut;          // number of value cells
  float mRateFactor;        // per-type time or rate factor
  uint32_t mNoiseState;     // generator state word of the Noise and Random kernels
  float* mpRateFactor4;     // four copies of mRateFactor (polyphonic, vector kernels on)
  TSModul* mpMod;           // owning module; null for a staged payload or a released memory

  // line 1: event fan-out
  int32_t mNumFanOut;       // number of event outputs
  int32_t mFanOutCap;       // capacity every list of this memory shares
  EventRoutine** mppHandler;  // per output: handlers in binding order
  int32_t* mpNumDest;       // per output: number of pairs
  TModulMem*** mppDest;     // per output: destination memories in binding order

  // cold
  TInstr* mpInstr;          // the module's instrument (Snapshot modules, routines 158, 167)
  void* mpAssoc;            // associated object (routine 166)
  THeap* mpHeap;            // heap every block of this record came from (null: the global one)
  void* mpLinkBlock;        // block of the input links
  void* mpCellBlock;        // block of the cell arrays (many voices) or the flat cells
  void* mpPtrBlock;         // block of the pointer lanes (many voices)
  void* mpPtrIndex;         // block of mppPtr itself
  void* mpRateBlock;        // block of mpRateFactor4
  TModulMem* mpPending;     // staged payload (GUI thread only)
  TModulMem* mpFanShadow;   // staged copy of the fan-out lists, edited in their place (GUI thread only)
  int32_t mProcIndex;       // index in the process list, -1 for none
  int32_t mWidth;           // vector width the cells were laid out for
  uint8_t mEngineMuted;     // the engine's transient mute mark

  // The cell of a one-voice memory.
  float& Cell(int32_t k) { return static_cast<float*>(mpOut)[k]; }
  // The cell array of a multi-voice memory.
  float* CellArray(int32_t k) { return static_cast<float**>(mpOut)[k]; }
  // Value of cell k for a voice (any layout); 0 beyond the counts.
  float GetCellValue(int32_t k, int32_t voice = 0) const;
  // Writes cell k of a voice (any layout, spare lanes included); nothing beyond the counts.
  void SetCellValue(int32_t k, int32_t voice, float value);
  // Writes cell k of voice 0; nothing when k >= mNumOut.
  void SetOutputCell(int32_t k, float value) { SetCellValue(k, 0, value); }
  // The pointer slot of cell k for a lane; null when cell k has none.
  void** PtrCell(int32_t k, int32_t lane = 0);
  // Floats per cell array (1 for one voice).
  int32_t Lanes() const { return mNumVoices <= 1 ? 1 : mNumVectors * mWidth; }
  // Distance between cell arrays in bytes (4 for one voice).
  std::ptrdiff_t CellStride() const;
};

// ---- creation, relayout, release ----

// A zeroed record from the module's ensemble heap, owned by the module and stored as its mpMem:
// voices per the type and the module's mono mark, the counts of the catalogue (fan-out, links,
// cells), empty fan-out lists of capacity 40. No arrays yet.
// Null when the module has no descriptor or the heap refuses.
TModulMem* CreateModuleMemory(TSModul* module);
// A zeroed record with no owner (a staged payload, or a memory for tests).
TModulMem* CreateMemoryRecord(THeap* heap, int32_t numVoices);
// The voice count a memory of this module gets: 1 when the type is always monophonic or the
// module's mono mark is set, else its instrument's count, within 1..1024.
int32_t ModuleMemoryVoices(const TSModul* module);
// Lays out links, cells, pointer cells and fan-out lists for the cell counts at the vector width; the
// old arrays are freed. Links point at kZeroArray; cells, spare lanes and pointers are 0.
// False when an allocation fails (the record is then left with no arrays).
bool AllocValueArrays(TModulMem* mem, const CellCounts& counts, int32_t width);
// AllocValueArrays for the counts the record holds (from the catalogue, then the definition's
// SetMemoryCounts), with the given pointer cells.
bool AllocValueArraysForCounts(TModulMem* mem, int32_t width, const int32_t* pointerCells = nullptr,
                               int32_t numPointerCells = 0);
// Pointer cells by type: the kernel families that keep addresses in cells register them at
// start-up (GUI thread, before any memory is laid out); every layout of a type's memory then gets
// a side table for them. False for a type id outside 0 to kMaxPointerCellType, a negative count
// or a count without cells.
constexpr int32_t kMaxPointerCellType = 1023;
bool RegisterPointerCells(int32_t typeId, const int32_t* cells, int32_t count);
// The registered pointer cells of a type; null with *count 0 when it has none.
const int32_t* GetPointerCells(int32_t typeId, int32_t* count);
// Frees the arrays (not the record).
void FreeValueArrays(TModulMem* mem);
// Frees the record, its blocks and its fan-out arrays.
void FreeModulMem(TModulMem* mem);

// What an exchange swaps besides the voice state (which it always swaps).
struct ExchangeParts {
  bool links = false;   // InputLinkCountChanged answered true
  bool cells = false;   // ValueCellCountChanged answered true
  bool fanOut = false;  // FanOutCountChanged answered true
};
// Whether a type's cells are never carried into a new layout (Distributor and the set-up types).
bool IsCarryOverExcluded(int32_t typeId);
// Applies a staged payload to the stable record: carries common cells over (unless excluded),
// then swaps the voice state always, and links, cells and fan-out lists as asked (all three
// when the layout changed). The stable record keeps its address and noise state; the payload
// afterwards holds the old arrays and is to be released.
void ApplyExchange(TModulMem* stable, TModulMem* payload, int32_t typeId, ExchangeParts parts);

// ---- staging (a rebuild while audio runs) ----

// The record a rebuild reads and writes for a memory's layout: its staged payload, else itself.
inline TModulMem* BuildMem(TModulMem* m) { return m != nullptr && m->mpPending != nullptr ? m->mpPending : m; }
inline const TModulMem* BuildMem(const TModulMem* m) {
  return m != nullptr && m->mpPending != nullptr ? m->mpPending : m;
}
// Whether two records have the same voice layout (voices, vectors, width): cells and links of
// one fit the other.
inline bool SameVoiceLayout(const TModulMem* a, const TModulMem* b) {
  return a->mNumVoices == b->mNumVoices && a->mNumVectors == b->mNumVectors && a->mWidth == b->mWidth;
}
// The cells and voices a carry-over from src into dst covers: the cells both have, all voices
// both have between two multi-voice layouts, voice 0 between one voice and many; none for the
// excluded types.
struct CarryRange {
  int32_t cells = 0;
  int32_t voices = 0;
};
CarryRange CarryRangeOf(const TModulMem* src, const TModulMem* dst, int32_t typeId);
// Whether cell k of the carry range goes from src into dst. The selection cells of the
// Selector (cells 1 and 2), the Router M->1 (cell 1) and the Router 1->M (cell 0) stay 0, as in
// a new block, when the two blocks differ in size: the index they hold may name no cell of the
// new block, and after a change of the Selector's law they would receive another cell's bits.
bool IsCarriedCell(const TModulMem* src, const TModulMem* dst, int32_t typeId, int32_t k);
// Carries the common cells of src into a new layout (see ApplyExchange).
void CarryCells(const TModulMem* src, TModulMem* dst, int32_t typeId);
// Readies a laid-out payload to take over from src: cells carried, the input links copied when
// both have as many and the same voice layout, and the pairs of fanSrc's lists copied when both have as many lists, so the
// rebuild goes on from the memory's current bindings. False when the lists cannot grow.
bool PrepareStagedPayload(const TModulMem* src, const TModulMem* fanSrc, TModulMem* payload, int32_t typeId);
// Swaps every part of the layout (voices, links, cells, pointer cells, rate factors, fan-out
// lists) between the stable record and its payload; identity and noise state stay. Pointer
// stores only: the audio thread runs it at a block start.
void SwapStagedLayout(TModulMem* stable, TModulMem* payload);
// A record with copies of src's fan-out lists (same count and capacity); null when out of memory.
TModulMem* CopyFanOutRecord(const TModulMem* src);
// Swaps the fan-out lists of two records (pointer stores only).
void SwapFanOutLists(TModulMem* a, TModulMem* b);

// ---- fan-out ----

// Adds the pair to output k's list unless it is there already; grows every list by 40 when
// full. False when k is not below mNumFanOut or an allocation fails.
bool AddFanOut(TModulMem* mem, int32_t k, EventRoutine routine, TModulMem* dest);
// Grows the capacity of every list of the memory by 40; each list moves to new arrays, keeping
// its pairs in order. False (lists unchanged) when an allocation fails.
bool GrowFanOutLists(TModulMem* mem);
// Removes every pair (routine, dest) from every output, closing the gaps in order. Answers the
// number removed.
int32_t RemoveFanOut(TModulMem* mem, EventRoutine routine, TModulMem* dest);
// Removes every pair aimed at dest.
int32_t RemoveFanOutTarget(TModulMem* mem, TModulMem* dest);

// Installs the engine's implementations of the structure's memory service and of the
// definitions' memory-count access (idempotent).
void InstallModuleMemoryService();
