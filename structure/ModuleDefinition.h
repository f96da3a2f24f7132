// Module definitions: the static per-type objects that shape a module's ports, growing port
// groups, routine ids, memory counts and routine choice beyond the catalogue's constant tables.
//
// Every definition is built once (the registry, ModuleDefinitionRegistry.cpp) and is read-only
// afterwards; the operations that take a module change only that module and its ports, on the GUI
// thread. The rules that decide counts, ids and routines read a ModuleShape (what the rules need
// of a module), so they can be asked without a module; the operations that take a module take
// its shape and then write its ports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "structure/EngineTypes.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

class TSModul;
struct TModulMem;

// ---- port definitions ----

// The two flags of a port definition: adaptive (the port's audio or event state may change) and
// follows (an adaptive port changes with the module's signal mode; without it, it follows its
// source).
struct PortMode {
  bool adaptive;
  bool follows;
};
constexpr PortMode kPlain{false, false};
constexpr PortMode kAdaptive{true, false};
constexpr PortMode kAdaptiveFollows{true, true};

class PDefinition {
 public:
  explicit PDefinition(PortMode mode)
      : mAdaptive(mode.adaptive ? 1 : 0), mFollowsModuleMode(mode.follows ? 1 : 0) {}
  virtual ~PDefinition() = default;
  PDefinition(const PDefinition&) = default;
  PDefinition& operator=(const PDefinition&) = default;

  virtual bool IsAdaptive() const { return mAdaptive != 0; }                 // slot 0
  virtual bool FollowsModuleMode() const { return mFollowsModuleMode != 0; } // slot 1

 protected:
  uint8_t mAdaptive;           // the port's mode may change while the module exists
  uint8_t mFollowsModuleMode;  // an adaptive port changes with the module's signal mode
};

// An input's definition: the flags and the catalogue entry the port is made from.
class IPDefinition : public PDefinition {
 public:
  IPDefinition(const InPortEntry* entry, PortMode mode) : PDefinition(mode), mpEntry(entry) {}
  virtual const InPortEntry* GetPortEntry() const { return mpEntry; }  // slot 2

 private:
  const InPortEntry* mpEntry;  // catalogue entry; null only when the type has no descriptor
};

// An output's definition.
class OPDefinition : public PDefinition {
 public:
  OPDefinition(const OutPortEntry* entry, PortMode mode) : PDefinition(mode), mpEntry(entry) {}
  virtual const OutPortEntry* GetPortEntry() const { return mpEntry; }  // slot 2

 private:
  const OutPortEntry* mpEntry;  // catalogue entry; null only when the type has no descriptor
};

// An ordered block of port definitions, held by value.
template <typename Def>
class PBlockDefinition {
 public:
  virtual ~PBlockDefinition() = default;

  virtual int32_t GetCount() const { return static_cast<int32_t>(mDefinitions.size()); }  // slot 0
  // Definition `index`, or null outside the block (the range check of the block's array).
  Def* At(int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &mDefinitions[static_cast<size_t>(index)];
  }
  void Add(const Def& def) { mDefinitions.push_back(def); }
  void RemoveAt(int32_t index) {
    if (index >= 0 && index < GetCount()) mDefinitions.erase(mDefinitions.begin() + index);
  }

  int32_t mFirstIndex = 0;        // first module port the block describes
  std::vector<Def> mDefinitions;  // the block's definitions, in port order
};

using IPBlockDefinition = PBlockDefinition<IPDefinition>;
using OPBlockDefinition = PBlockDefinition<OPDefinition>;

// ---- what the rules read of a module ----

struct ModuleShape {
  int32_t numIn = 0;          // number of input ports
  int32_t numOut = 0;         // number of output ports
  bool audio = false;         // signal mode 2 (audio rate)
  bool eventMode = false;     // signal mode 1 (event rate)
  int32_t modeField = 0;      // two low bits of the second flag byte
  bool wrap = false;          // wrap bit of the second flag byte
  int32_t in0State = -1;      // state of input 0, -1 when the module has no input
  int32_t minPortGroups = 0;  // the module's own minimum number of port groups

  // Input 0 reads its source through an input link (state 0 or 1).
  bool In0Sampled() const { return in0State == 0 || in0State == 1; }
};

// The shape of a module (its ports, signal mode, mode field, wrap bit and group minimum).
ModuleShape ShapeOf(const TSModul& module);

// ---- what the definitions read and set of a module memory ----

// The structure does not include the engine: the counts of a TModulMem are read and set through
// this interface, which the engine installs at start-up. The default has no memory to look at:
// no owner, all counts 0, nothing written.
class IModuleMemoryCounts {
 public:
  virtual ~IModuleMemoryCounts() = default;
  virtual TSModul* GetOwner(const TModulMem* mem) const { return nullptr; }
  virtual int32_t GetNumInputLinks(const TModulMem* mem) const { return 0; }
  virtual void SetNumInputLinks(TModulMem* mem, int32_t count) {}
  virtual int32_t GetNumValueCells(const TModulMem* mem) const { return 0; }
  virtual void SetNumValueCells(TModulMem* mem, int32_t count) {}
  // Number of event outputs (fan-out lists) of the memory.
  virtual int32_t GetNumFanOut(const TModulMem* mem) const { return 0; }
  // Drops every target of fan-out list `fanOutIndex` (count 0); the engine stages the change
  // while audio runs. Called only for 0 <= fanOutIndex < GetNumFanOut.
  virtual void DropFanOutTargets(TModulMem* mem, int32_t fanOutIndex) {}
};

// The installed interface; never null.
IModuleMemoryCounts& GetModuleMemoryCounts();
// Installs the engine's implementation (null restores the default). At start-up.
void SetModuleMemoryCounts(IModuleMemoryCounts* counts);

// ---- definitions ----

// The most ports a module side may have.
constexpr int32_t kMaxPortsPerSide = 40;

class ModuleDefinition {
 public:
  explicit ModuleDefinition(int32_t typeId) : mTypeId(typeId) {}
  virtual ~ModuleDefinition() = default;
  ModuleDefinition(const ModuleDefinition&) = delete;
  ModuleDefinition& operator=(const ModuleDefinition&) = delete;

  // Slot 0: called once, after a new module's ports were built.
  virtual void ApplyModuleDefaults(TSModul* module) {}
  // Slot 1: true for which = 0 (mode field changed) and 1 (wrap bit changed).
  virtual bool NeedsRefreshOnModeChange(TSModul* module, int32_t which) { return which == 0 || which == 1; }
  // Slot 2: the audio kernel for the module, or null (the engine chooses).
  virtual Kernel GetAudioRoutine(TSModul* module, int32_t voices);
  // Slot 3: the event routine of a routine id, or null (the engine resolves the id).
  virtual EventRoutine GetEventRoutine(TSModul* module, int32_t voices, int32_t routineId);
  // Slot 4: the module's signal mode can change between audio and event.
  virtual bool IsAdaptive() { return false; }
  virtual bool HasGrowingInPorts() { return false; }   // slot 5
  virtual bool HasGrowingOutPorts() { return false; }  // slot 6
  // Slots 7 and 8: the definition of a port; null for an index outside the blocks.
  virtual IPDefinition* GetInPortDefinition(int32_t index) { return mFixedIn.At(index); }
  virtual OPDefinition* GetOutPortDefinition(int32_t index) { return mFixedOut.At(index); }
  // Slot 9: the routine id of input `index` in event state (-1 without a definition).
  virtual int32_t GetInPortRoutineId(int32_t index);
  // Slot 10: writes the routine id of the module's input `index`.
  virtual void AssignInPortRoutineId(TSModul* module, int32_t index);
  // Slot 11: writes the value cell of the module's output `index`.
  virtual void AssignOutPortCell(TSModul* module, int32_t index);
  virtual void Reserved12(TSModul* module, int32_t index) {}  // slot 12
  virtual int32_t GetTypeId() { return mTypeId; }             // slot 13
  // Slot 14: walks the fixed output definitions and changes nothing.
  virtual void SetFanOutCount(TModulMem* mem);
  // Slot 15: sets the memory's input-link and value-cell counts for its owner module.
  virtual void SetMemoryCounts(TModulMem* mem);
  // Slot 16: the output's position among the event outputs, -1 for an audio output.
  virtual int32_t GetFanOutIndex(int32_t outputIndex);
  // Slots 17 to 19: the module's memory is out of date.
  virtual bool FanOutCountChanged(TSModul* module);
  virtual bool InputLinkCountChanged(TSModul* module);
  virtual bool ValueCellCountChanged(TSModul* module);
  // Slots 20 to 22: switch ports between audio and event; true when a port changed.
  virtual bool SetSignalMode(TSModul* module, bool toAudio);
  virtual bool SetInPortMode(TSModul* module, bool toAudio, int32_t index);
  virtual bool SetOutPortMode(TSModul* module, bool toAudio, int32_t index);

  // ---- rules by module shape (nullopt: the count is left as it is / nothing is stored) ----

  // The memory counts SetMemoryCounts sets for a module of this shape.
  virtual std::optional<int32_t> WantedInputLinks(const ModuleShape& shape) { return std::nullopt; }
  virtual std::optional<int32_t> WantedValueCells(const ModuleShape& shape) { return std::nullopt; }
  // The fan-out count the memory should have; nullopt: never out of date.
  virtual std::optional<int32_t> WantedFanOutCount(const ModuleShape& shape);
  // The routine id AssignInPortRoutineId stores in input `index`, whose state is portState.
  virtual std::optional<int32_t> InPortRoutineIdFor(const ModuleShape& shape, int32_t index,
                                                    int32_t portState);
  // The value cell AssignOutPortCell stores in output `index`.
  virtual std::optional<int32_t> OutPortCellFor(const ModuleShape& shape, int32_t index) {
    return std::nullopt;
  }
  // Kernel and event-routine choice for a module of this shape.
  virtual Kernel ChooseKernel(const ModuleShape& shape, int32_t voices) { return nullptr; }
  virtual EventRoutine ChooseEventRoutine(const ModuleShape& shape, int32_t voices, int32_t routineId) {
    return nullptr;
  }

  // Number of fixed definitions per side.
  int32_t GetFixedInCount() const { return mFixedIn.GetCount(); }
  int32_t GetFixedOutCount() const { return mFixedOut.GetCount(); }

 protected:
  // The descriptor of the definition's own type (null when the catalogue has none).
  const ModuleTypeDescriptor* Descriptor();
  // Catalogue entry k of the type's input or output table (null without descriptor or k outside 0..39).
  const InPortEntry* InEntry(int32_t k);
  const OutPortEntry* OutEntry(int32_t k);
  void AddFixedIn(int32_t entry, PortMode mode) { mFixedIn.Add(IPDefinition(InEntry(entry), mode)); }
  void AddFixedOut(int32_t entry, PortMode mode) { mFixedOut.Add(OPDefinition(OutEntry(entry), mode)); }

  int32_t mTypeId;              // the module type id
  IPBlockDefinition mFixedIn;   // fixed inputs
  OPBlockDefinition mFixedOut;  // fixed outputs
};

// A definition whose module repeats growing port groups.
class GIOPModuleDefinition : public ModuleDefinition {
 public:
  explicit GIOPModuleDefinition(int32_t typeId) : ModuleDefinition(typeId) {}

  bool HasGrowingInPorts() override { return mGrowingIn.GetCount() > 0; }
  bool HasGrowingOutPorts() override { return mGrowingOut.GetCount() > 0; }
  IPDefinition* GetInPortDefinition(int32_t index) override;
  OPDefinition* GetOutPortDefinition(int32_t index) override;
  int32_t GetInPortRoutineId(int32_t index) override;

  // Slot 23: growing starts = fixed counts.
  virtual void UpdateGrowingStarts();
  // Slots 24 and 25: a group may be added; kind 1 asks for a group that can take audio (inputs),
  // kind 2 for one that can give events (outputs).
  virtual bool CanAddInPortGroup(TSModul* module, int32_t kind);
  virtual bool CanAddOutPortGroup(TSModul* module, int32_t kind);
  // Slots 26 to 32. The module argument is looked at by none of the classes and may be null.
  virtual bool GrowsSidesSeparately(TSModul* module) { return false; }
  virtual int32_t GetMinInPortGroups(TSModul* module) { return 1; }
  virtual int32_t GetMinOutPortGroups(TSModul* module) { return 1; }
  virtual int32_t GetMinPortGroups(TSModul* module);
  virtual int32_t GetMaxInPortGroups(TSModul* module);
  virtual int32_t GetMaxOutPortGroups(TSModul* module);
  virtual int32_t GetMaxPortGroups(TSModul* module);

  // The same as slots 24, 25 and 29 for a module of the given shape.
  bool CanAddInPortGroupFor(const ModuleShape& shape, int32_t kind);
  bool CanAddOutPortGroupFor(const ModuleShape& shape, int32_t kind);
  int32_t GetMinPortGroupsFor(const ModuleShape& shape);
  // Groups held on a side with `ports` ports.
  int32_t InPortGroupsHeld(int32_t ports) const;
  int32_t OutPortGroupsHeld(int32_t ports) const;

  // True when the port counts are the fixed ports plus whole groups within the group limit (and,
  // for sides that grow together, as many groups on each growing side). Module records read from
  // files are checked with it, since a partial group lets its routines write past the cells.
  bool HoldsWholeGroups(int32_t numIn, int32_t numOut);

  // Port-group occupancy: true when nothing is wired to growing group g. A group outside the
  // module's ports is not free.
  bool IsInPortGroupFree(const TSModul* module, int32_t group);
  bool IsOutPortGroupFree(const TSModul* module, int32_t group);
  bool IsPortGroupFree(const TSModul* module, int32_t group);

  int32_t GetGrowingInCount() const { return mGrowingIn.GetCount(); }
  int32_t GetGrowingOutCount() const { return mGrowingOut.GetCount(); }
  int32_t GetGrowingInStart() const { return mGrowingIn.mFirstIndex; }
  int32_t GetGrowingOutStart() const { return mGrowingOut.mFirstIndex; }

 protected:
  void AddGrowingIn(int32_t entry, PortMode mode) { mGrowingIn.Add(IPDefinition(InEntry(entry), mode)); }
  void AddGrowingOut(int32_t entry, PortMode mode) { mGrowingOut.Add(OPDefinition(OutEntry(entry), mode)); }

  IPBlockDefinition mGrowingIn;   // one input group
  OPBlockDefinition mGrowingOut;  // one output group
};

// The definition of a type id; null for the types without one and for ids outside 4..520.
ModuleDefinition* GetModuleDefinition(int32_t typeId);
// Builds the registry; called once at start-up before any thread runs (the first lookup builds
// it otherwise).
void InitModuleDefinitions();
// The number of definitions the registry holds, and the type id of registry member i (in
// registry order; -1 outside).
int32_t CountModuleDefinitions();
int32_t ModuleDefinitionTypeAt(int32_t i);
