// Engine services that binding inputs to their sources needs; the engine installs them.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

class TSModul;
class TInPort;
class TOutPort;
struct TModulMem;

// The structure never includes the engine. Binding an input reads and writes module memories
// (input links, value cells, fan-out lists) through this interface. The defaults answer
// "nothing": without an engine there is no memory, so nothing is bound.
// GUI thread only; the engine stages what the audio thread reads.
class IPortBindingHost {
 public:
  virtual ~IPortBindingHost() = default;

  // The memory the binding works on for a module, by the address it keeps (fan-out lists and
  // cached sources store it); null without memory. The host answers layout questions about it
  // from the build the engine is staging, if any.
  virtual TModulMem* GetBuildMemory(TSModul* module) { return nullptr; }
  // The record an event routine is called on for a memory during binding (the layout the
  // routine was resolved for).
  virtual TModulMem* GetRoutineMemory(TModulMem* mem) { return mem; }
  // The memory's owner module (null once the module is being released).
  virtual TSModul* GetOwner(const TModulMem* mem) { return nullptr; }
  virtual int32_t GetNumVoices(const TModulMem* mem) { return 0; }

  // Input links.
  virtual int32_t GetNumInputLinks(const TModulMem* mem) { return 0; }
  virtual const float* GetInputLink(const TModulMem* mem, int32_t index) { return nullptr; }
  virtual void SetInputLink(TModulMem* mem, int32_t index, const float* link) {}

  // Value cells. GetCellLink: with one voice the address of the cell, with several the cell's
  // per-voice array; null when the cell is out of range.
  virtual int32_t GetNumValueCells(const TModulMem* mem) { return 0; }
  virtual const float* GetCellLink(TModulMem* mem, int32_t cell) { return nullptr; }

  // The shared zero cell (first float of the shared zero block) and the song-position value.
  virtual const float* GetZeroCell() { return nullptr; }
  virtual const float* GetSongPositionValue(TSModul* module) { return nullptr; }

  // The engine's resolver: the routine of a routine id for a module and voice count; never null
  // once an engine is installed.
  virtual EventRoutine ResolveEventRoutine(TSModul* module, int32_t voices, int32_t routineId) {
    return nullptr;
  }

  // Fan-out lists. All lists of a memory share one capacity.
  virtual int32_t GetNumFanOut(const TModulMem* mem) { return 0; }
  virtual int32_t GetFanOutCapacity(const TModulMem* mem) { return 0; }
  virtual int32_t GetFanOutSize(const TModulMem* mem, int32_t list) { return 0; }
  virtual bool HasFanOutPair(const TModulMem* mem, int32_t list, EventRoutine routine,
                             const TModulMem* target) {
    return false;
  }
  // Grows the capacity of every list of the memory by `extra` entries, moving each list.
  virtual void GrowFanOut(TModulMem* mem, int32_t extra) {}
  // Appends a pair to list `list` (the caller has made room).
  virtual void AppendFanOutPair(TModulMem* mem, int32_t list, EventRoutine routine,
                                TModulMem* target) {}
  // Removes every pair of list `list` whose target is `target`; later pairs move down.
  virtual void RemoveFanOutTarget(TModulMem* mem, int32_t list, const TModulMem* target) {}
  // Removes every pair whose target is `target` from every list of the memory.
  virtual void RemoveFanOutTargetAll(TModulMem* mem, const TModulMem* target) {}
  // Removes every pair (routine, target) from every list of the memory.
  virtual void RemoveFanOutPairAll(TModulMem* mem, EventRoutine routine, const TModulMem* target) {}
  // Removes every pair (routine, target) from the memories of `root` and every module below it.
  virtual void RemoveEventDestinationTree(TSModul* root, EventRoutine routine,
                                          const TModulMem* target) {}

  // Sampler Loop (222) refreshes its kernel, XY (25) its engine entry.
  virtual void RefreshModuleEntry(TSModul* module) {}
  // Tells the audio bridge about an Audio Out channel: flag 0 in use, 1 free.
  virtual void SetAudioChannelActive(TSModul* module, int32_t channel, int32_t flag) {}
};

// The installed host; never null (a default that does nothing stands in).
IPortBindingHost& GetPortBindingHost();
// Installs the engine's host (null restores the default). GUI thread, at start-up.
void SetPortBindingHost(IPortBindingHost* host);

// Inserts a new Voice Spreader into its parent, next to the output it will read. The structure
// commands install the form that saves the parent view's insert position, sets it with
// PlaceSpreaderNextTo, runs a module-create command and a show-in-views command directly
// (outside the undo history) and restores the position; the default inserts the child through
// TSModul::InsertChild. Answers false when the child could not be inserted; the hook has then
// disposed of it.
using SpreaderInsertHook = bool (*)(TSModul* parent, TSModul* spreader, TOutPort* nextTo);
void SetSpreaderInsertHook(SpreaderInsertHook hook);
SpreaderInsertHook GetSpreaderInsertHook();

// Removes growing group `group` of a module directly (side 0 the whole group, 1 its inputs),
// as the structure commands' port-block deletion does, when the removal rule allows it. The
// commands install it; the default removes nothing. Answers whether the group was removed.
using PortGroupRemoveHook = bool (*)(TSModul* module, int32_t group, int32_t side);
void SetPortGroupRemoveHook(PortGroupRemoveHook hook);
PortGroupRemoveHook GetPortGroupRemoveHook();

// Where a new Voice Spreader goes in the structure view: 16 units right of the output's item
// (whose position is relative to the module item), or 36 units right of the module item when
// the output has no item; at the same height.
struct SpreaderPlacement {
  int32_t x;
  int32_t y;
};
SpreaderPlacement PlaceSpreaderNextTo(int32_t moduleX, int32_t moduleY, bool hasOutputItem,
                                      int32_t outputX, int32_t outputY);
