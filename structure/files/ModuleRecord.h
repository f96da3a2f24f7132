// The module record of structure files: one module with its ports and children, written and read
// field by field (layout in ModuleRecord.md), with the hooks other subsystems hang their parts on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TStr.h"

class TEnsemble;
class TInOut;
class TSModul;
struct PortSaveContext;

// Structure-file version written and the only one read.
constexpr int32_t kStructureFileVersion = 349;
// Version word: bits 8..19 file version, bits 20..29 secondary version (1), bits 0..7 zero.
constexpr int32_t kModuleRecordVersionWord = 0x00115D00;
// Deepest nesting of module records (the top record is depth 0).
constexpr int32_t kMaxRecordDepth = 32;
// Longest own part accepted (bytes); the part is read in pieces, so memory follows the data.
constexpr int32_t kMaxOwnPartLength = 256 * 1024 * 1024;

// Message of a file written by a newer program: "This file was saved with a newer version ...".
constexpr unsigned kMessageNewerVersion = 20004;

// The file version of a version word (bits 8..19).
inline int32_t FileVersionOfWord(int32_t word) { return (word >> 8) & 0xFFF; }

// Parts of a module record that belong to other subsystems. Each part is introduced by one int32
// that the record code writes: a present flag (0 or 1), for the control parameters their count
// (0..2). The hook writes and reads what follows. Without a hook a module writes 0 (nothing), and
// a record that carries the part is refused, since nothing here could read it.
enum ModuleRecordSection : int32_t {
  kSectionViewData = 0,    // the module's box in its parent's structure view
  kSectionPanelData = 1,   // panel data (ICtrlData)
  kSectionCtrlParams = 2,  // control parameters (TCtrlParam sub-records)
  kSectionTypePart = 3,    // type-specific part: sample map, grain properties, tapedeck, table
  kNumRecordSections = 4,
};

class IModuleRecordHook {
 public:
  virtual ~IModuleRecordHook() = default;
  // What the introducing int32 says: 0 nothing; 1 present (2 for two control parameters).
  virtual int32_t Count(const TSModul& module) = 0;
  // Writes the part after the introducing word (called only when Count is not 0).
  virtual void Write(TInOut& stream, TSModul& module) = 0;
  // Reads the part into a module of the temporary tree; count is the introducing word (already
  // checked against MaxCount). fileVersion is the 12-bit structure-file version. Throws message
  // 20003 on damaged data.
  virtual void Read(TInOut& stream, TSModul& module, int32_t count, int32_t fileVersion) = 0;
  // The record carried no part of this section (its introducing word was 0).
  virtual void ReadAbsent(TSModul& module) {}
  // Largest introducing word the module's type may carry.
  virtual int32_t MaxCount(const TSModul& module) { return 1; }
  // Smallest introducing word the module's type may carry (a part every module of the type owns);
  // the ensemble's root record is exempt (the root owns no control parameter).
  virtual int32_t MinCount(const TSModul& module) { return 0; }
  // The module is deleted with its temporary tree: undo registrations Read made.
  virtual void Discard(TSModul& module) {}
  // A record tree is about to be written from `top` into a new stream (parts written once per
  // stream start over).
  virtual void BeginStream(TSModul& top) {}
  // A structure read from a stream (ensemble, instrument or macro file, paste) is now built into
  // the ensemble: parts that wait for the whole structure finish here.
  virtual void AfterRead(TEnsemble& ensemble) {}
};

// Installs the hook of a section (null removes it). At start-up, before any thread reads files.
void SetModuleRecordHook(ModuleRecordSection section, IModuleRecordHook* hook);
IModuleRecordHook* GetModuleRecordHook(ModuleRecordSection section);
// Installs the type-part hook of one module type (null removes it); it takes the place of the
// type-part section hook for that type. At start-up.
void SetTypePartHook(int32_t type, IModuleRecordHook* hook);

// Tells every installed hook (once each) that a structure read was built into the ensemble.
void NotifyStructureRead(TEnsemble* ensemble);
// Tells every installed hook that a record tree is about to be written into a new stream.
// WriteModuleRecord does it itself unless asked not to (a selection writes several records
// into one stream and begins it once).
void BeginRecordStream(TSModul& top);

// Runs the hooks' Discard for every module of a temporary tree that is being thrown away.
void DiscardTemporaryTree(TSModul* top);

// Owner of a module of a temporary tree: discards the hooks' registrations, then deletes.
struct TempTreeDeleter {
  void operator()(TSModul* module) const;
};
using TempModulePtr = std::unique_ptr<TSModul, TempTreeDeleter>;

// How a record is read, and what the reader hands back beside the module.
struct RecordReadContext {
  int32_t highestId = -1;    // highest module id read so far
  int32_t recordsRead = 0;   // records read so far
  // Keep the top record's children apart (in topChildren, each with the top as mpParent but not
  // inserted) instead of inserting them into the top: for reading into an existing module.
  bool detachTopChildren = false;
  // The top record is the ensemble root's own, which may lack parts its type otherwise owns.
  bool topIsRoot = false;
  std::vector<TempModulePtr> topChildren;
  std::vector<uint8_t> topOwnPart;  // the top record's own part (after its length)
  int32_t byteOrder = 0;             // byte order of the stream read
};

// Writes the module's record with its ports and children. context: the save context of a
// selection or of a single saved module, null for an ensemble. The stored source indexes of every
// input written are refreshed from the live wires first.
// withChildren false writes the module's own record with a child count of 0.
void WriteModuleRecord(TInOut& stream, TSModul* module, const PortSaveContext* context,
                       bool withChildren = true, bool beginStream = true);

// Reads one record into a new module below `parent` (which gets the pointer but not the child:
// the module is not inserted) and its children into it. The result is a temporary tree: no wire
// is connected yet (the stored indexes wait for the builder) and nothing is registered. Throws
// message 20003 (damaged or old data) or 20004 (newer version); nothing is left behind then.
TempModulePtr ReadModuleRecord(TInOut& stream, TSModul* parent, RecordReadContext& context);

// The own part of a record (after its length) read into an existing module of the same type:
// lets a read top record's own fields go to the ensemble's root once the whole file was read.
// Throws message 20003 when the bytes do not read cleanly or the type differs.
void ApplyOwnPart(const std::vector<uint8_t>& ownPart, TSModul* module, int32_t byteOrder);

// Conversions applied to a read module for its record version: old mode and wrap forms, the
// Stereo Pan mode and the loop guard of old records. No engine update.
void ApplyRecordConversions(TSModul* module, int32_t recordVersion);
