// Input and output ports of a module, and the wire that records one connection between them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TStr.h"
#include "structure/PortTypes.h"

struct InPortEntry;
struct OutPortEntry;
class IPDefinition;
class OPDefinition;
class TInOut;
class TEnsemble;

// What the port code reaches through others:
//   views      a new Voice Spreader is inserted through the hook the structure commands install
//              (SetSpreaderInsertHook, PortBinding.h), which also places it in the view; without
//              it the default inserts it as a plain child (TSModul::InsertChild).
//   engine     memory access, the zero cell, the resolver and the audio-bridge notification go
//              through IPortBindingHost, which the engine installs; without one nothing is bound.
//   ensemble   an old record with several sources keeps its first; the others reach a list only
//              through a sink set with SetMultiSourceSink, and the program sets none, so they are
//              dropped.

// An item that the structure window hangs on a wire; freed with the wire.
class WireItem {
 public:
  virtual ~WireItem() = default;
};

// One connection from an output to an input. Owned by the input.
class Wire {
 public:
  Wire(TInPort* input, TOutPort* output) : mpInput(input), mpOutput(output) {}
  virtual ~Wire() = default;
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  TInPort* mpInput;        // the connected input
  TOutPort* mpOutput;      // the output the input really reads (a Voice Spreader's own source)
  int32_t mWord = 0;       // used by the structure window
  uint8_t mFlag = 0;       // used by the structure window
  std::vector<std::unique_ptr<WireItem>> mItems;  // items owned by the wire
};

// What the module-record writer passes when a selection or a single module is written: the module
// at the top of what is written and, per child of that module, its index in the written stream
// (negative when the child is not written).
struct PortSaveContext {
  const TSModul* top = nullptr;
  const int32_t* childIndex = nullptr;  // one entry per child of top
  int32_t numChildren = 0;
};

// One input of a module. GUI thread only, except the input links and routines it binds.
class TInPort {
 public:
  explicit TInPort(TSModul* owner);
  ~TInPort();  // never dereferences the owner module
  TInPort(const TInPort&) = delete;
  TInPort& operator=(const TInPort&) = delete;

  // --- fields ---
  TSModul* mpOwner;                  // the module the input belongs to
  void* mpViewItem = nullptr;        // the port's item in the structure window
  Wire* mpWire = nullptr;            // wire of the current source, owned
  TOutPort* mpSource = nullptr;      // the connected output
  int32_t mSourceModuleIndex = -1;   // source's module among the children of the owner's parent
  int32_t mSourcePortIndex = -1;     // source among its module's outputs
  TOutPort* mpRealSource = nullptr;  // cached real source for the engine
  TModulMem* mpRealSourceMem = nullptr;  // memory of the real source's module
  TModulMem* mpAuxMem = nullptr;     // memory whose fan-out entries aimed at this input's module go with it
  int32_t mState = 0;                // port state 0..3
  int32_t mRoutineId = -1;           // event routine id, or input-link index of an audio input
  TStr mName;                        // label
  TStr mDescription;                 // help text
  uint32_t mFlags = 0;               // kIn* bits
  EventRoutine mpEventRoutine = nullptr;  // routine registered with the source's fan-out
  uint32_t mWalkMark = 0;            // visit mark of the terminal walks (not stored)

  // --- access ---
  TSModul* GetOwner() const { return mpOwner; }
  TSModul* GetModule() const { return mpOwner; }
  TOutPort* GetSource() const { return mpSource; }
  bool IsBlocked() const { return (mFlags & kInBlockedMask) != 0; }
  bool IsMuted() const { return (mFlags & kInMuted) != 0; }
  void SetNeedsUpdate() { mFlags |= kInNeedsUpdate; }

  // --- construction and naming ---
  void InitFromDefinition(const InPortEntry* entry);
  void RefreshFromDefinition(const InPortEntry* entry);
  bool SetNumberedName();
  // The numbered name of input `index` of a module of `type` with `count` inputs; false when the
  // type numbers no inputs.
  static bool NumberedName(int32_t type, int32_t index, int32_t count, TStr& out);
  void SetName(const TStr& text);
  void SetDescription(const TStr& text);
  int32_t GetIndex() const;
  int32_t GetTerminalChild() const;
  IPDefinition* GetDefinition() const;
  const InPortEntry* GetPortEntry() const;
  bool IsAdaptive() const;

  // --- connections ---
  bool CanConnect(const TOutPort* output) const;
  int32_t Connect(TOutPort* output);  // 0 connected, 1 refused
  void SetSource(TOutPort* output);
  void Disconnect(TOutPort* output);
  void DisconnectAll();
  void InsertBetween(TOutPort* oldSource, TOutPort* newSource, TInPort* newSourceInput);
  int32_t Reconnect(TOutPort* oldSource, TOutPort* newSource);
  // For the structure builder: connects the input to the source its stored indexes name among
  // the children of the owner's parent (0 connected). Indexes that name no module or no output,
  // or a connection the rules refuse, leave the input unconnected with both indexes -1 (1).
  int32_t ConnectStoredSource();
  void UpdateConnectionFlags();
  bool IsForcedEvent() const;

  // --- muting and activity ---
  void Mute();
  void Unmute();
  void SetDeviceBlocked() { mFlags |= kInDeviceBlocked; }
  void ClearDeviceBlocked() { mFlags &= ~kInDeviceBlocked; }
  void SetSwitchedOff() { mFlags |= kInSwitchedOff; }
  void ClearSwitchedOff() { mFlags &= ~kInSwitchedOff; }
  bool IsSwitchedOn() const { return (mFlags & kInSwitchedOff) == 0; }
  bool IsActive(bool checkOnly);
  bool ReachesSink();
  void MakeMonophonic();

  // --- walks ---
  TOutPort* FindRealSource(bool activeOnly);
  void CollectTargetInputs(TInPort** array, int32_t& count, int32_t capacity);

  // --- records in structure files ---
  TInOut& Write(TInOut& stream, const PortSaveContext* context);
  void Read(TInOut& stream);     // records of version 309 and later
  void ReadOld(TInOut& stream);  // records below version 309

  // --- binding for the engine ---
  void BindAudioInput();
  void BindDeviceInput();
  void CacheRealSource();
  void ResolveEventRoutine();
  void ReleaseEventRoutine();
  void RefreshEventRoutine();
  void UnlinkSource();
  void RemoveFromSourceFanOut();

 private:
  friend class TOutPort;
  void MarkConcernedInputs();
  void CollectTargetsWalk(TInPort** array, int32_t& count, int32_t capacity, uint32_t mark);
  void DetachFromSourceNoWalk();
};

// One output of a module.
class TOutPort {
 public:
  explicit TOutPort(TSModul* owner);
  ~TOutPort();  // never dereferences the owner module
  TOutPort(const TOutPort&) = delete;
  TOutPort& operator=(const TOutPort&) = delete;

  // --- fields ---
  TSModul* mpOwner;                          // the module the output belongs to
  void* mpViewItem = nullptr;                // the port's item in the structure window
  Wire* mppWire[kMaxWiresPerOutput] = {};    // wire of each connection, in connection order
  int32_t mNumConnections = 0;               // 0..40
  TInPort* mppInput[kMaxWiresPerOutput] = {};  // input of each connection
  int32_t mState = 0;                        // port state 0..3
  int32_t mValueCell = -1;                   // value cell of the owner's memory
  TStr mName;                                // label
  TStr mDescription;                         // help text
  uint32_t mFlags = 0;                       // kOut* bits

  // --- access ---
  TSModul* GetOwner() const { return mpOwner; }
  TSModul* GetModule() const { return mpOwner; }
  int32_t GetNumConnections() const { return mNumConnections; }
  TInPort* GetConnection(int32_t i) const {
    return i >= 0 && i < mNumConnections ? mppInput[i] : nullptr;
  }

  // --- construction and naming ---
  void InitFromDefinition(const OutPortEntry* entry);
  void RefreshFromDefinition(const OutPortEntry* entry);
  bool SetNumberedName();
  static bool NumberedName(int32_t type, int32_t index, int32_t count, TStr& out);
  void SetName(const TStr& text);
  void SetDescription(const TStr& text);
  int32_t GetIndex() const;
  // The owner memory's fan-out list this output's events go to: the definition's event-output
  // index, or the value cell for a type without a definition (-1: none).
  int32_t GetFanOutIndex() const;
  int32_t GetTerminalChild() const;
  OPDefinition* GetDefinition() const;
  const OutPortEntry* GetPortEntry() const;
  bool IsAdaptive() const;

  // --- connections ---
  int32_t Connect(TInPort* input);  // 0 connected, 1 refused
  bool AddConnection(TInPort* input, Wire* wire);  // false (message 20015) when full
  void RemoveConnection(TInPort* input);
  void DisconnectAll();
  bool IsForcedEvent() const;
  bool IsForcedAudio() const;
  bool FeedsEventInput() const;

  // --- muting and activity ---
  void Mute();
  void Unmute();
  void SetBlocked() { mFlags |= kOutBlocked; }
  void ClearBlocked() { mFlags &= ~kOutBlocked; }
  bool IsMuted() const { return (mFlags & kOutMuted) != 0; }
  bool IsMutedOrBlocked() const { return (mFlags & (kOutMuted | kOutBlocked)) != 0; }
  bool IsActive(bool checkOnly);
  bool ReachesSink();
  void MakeMonophonic();

  // --- walks ---
  void CollectTargetInputs(TInPort** array, int32_t& count, int32_t capacity);
  void MarkConnectedInputsChanged();
  bool FindPathTo(TInPort* target, TInPort** inputs, TOutPort** outputs, int32_t depth,
                  int32_t capacity);

  // --- records in structure files ---
  TInOut& Write(TInOut& stream);
  void Read(TInOut& stream);

  // --- binding and Voice Spreaders ---
  bool AddEventTarget(EventRoutine routine, TModulMem* target);
  void UpdateVoiceSpreaders();
  TSModul* InsertVoiceSpreader(TInPort* target);
  void RemoveVoiceSpreader();
  void FindSpreaderPoint(TInPort*& foundInput, TOutPort*& foundOutput, TInPort* target);

 private:
  friend class TInPort;
  void CollectTargetsWalk(TInPort** array, int32_t& count, int32_t capacity, uint32_t mark);
  bool FindPathWalk(TInPort* target, TInPort** inputs, TOutPort** outputs, int32_t depth,
                    int32_t capacity);
};

// An input of an old record (below version 309) that stored several sources: the first became
// the input's source indexes, the others are turned into separate connections by the builder.
struct MultiSourceRecord {
  TInPort* input = nullptr;
  std::vector<int32_t> moduleIndex;  // all n source module indexes, the first included
  std::vector<int32_t> portIndex;    // all n source port indexes
};

// Where TInPort::ReadOld hands such records: the ensemble installs a sink that appends them to
// its list of inputs with several sources. Without a sink the further sources are dropped.
using MultiSourceSink = void (*)(TEnsemble* ensemble, MultiSourceRecord&& record);
void SetMultiSourceSink(MultiSourceSink sink);

// Record functions called by the module-record reader and writer.
TInOut& WriteOutPort(TInOut& stream, TOutPort* output);
void ReadInPort(TInOut& stream, TInPort* input);
void ReadOutPort(TInOut& stream, TOutPort* output);
TInOut& ReadMergeInPortsOld(TSModul* module, TInOut& stream);
