// Structure files: ensemble, instrument and macro files, selections (paste), the structure
// builder that instantiates a read tree, and the file stage with backups.
#pragma once

#include <functional>

#include <cstdint>
#include <vector>

#include "base/TStr.h"
#include "io/TFileName.h"
#include "qb/FileName.h"
#include "structure/files/ModuleRecord.h"

class TEnsemble;
class TInOut;
class TSModul;

// The texts of this part of the program.
inline constexpr const char* kPasteGroupName = "Paste";
inline constexpr const char* kOpenInstrumentGroupName = "Open Instrument";
inline constexpr const char* kOpenMacroGroupName = "Open Macro";
inline constexpr const char* kPasteFailedPrefix = "Pasting structure failed!\n";
// "Too many modules. Maximum per Macro: $1."
inline constexpr unsigned kMessageTooManyModules = 20040;

// The kind of a structure file, from its extension: the program's file-type codes
// kFileEnsemble ("*.ens": ensemble header and the root's record), kFileInstrument ("*.ism": one
// Instrument record) and kFileMacro ("*.mdl": one Macro record); kFileUnknown for any other.
using StructureFileKind = FileNameType;
inline constexpr StructureFileKind kFileUnknown = kFileNone;
StructureFileKind StructureFileKindOf(const VM::QB::FileName& name);
// The "$1" of message 20003 for a kind ("Ensemble", "Instrument", "Macro", "Structure").
TStr StructureFileKindText(StructureFileKind kind);

// ---- streams ----

// Writes the file header, the ensemble header and the root's record (no save context).
void WriteEnsembleStructure(TEnsemble* ensemble, TInOut& stream);
// Reads a whole ensemble stream: the file header and the ensemble header, then the root record
// into a temporary tree. Only when everything read cleanly is the root emptied and the read
// structure instantiated (directly, without undo) and built; the history is cleared. Throws
// message 20003 / 20004 otherwise, with the structure unchanged.
// `beforeReplace` runs once the whole file has been read, just before the current structure
// goes; a file that fails before it leaves the ensemble as it was.
void ReadEnsembleStructure(TEnsemble* ensemble, TInOut& stream, const std::function<void()>& beforeReplace = {});

// Writes the module as the top of an instrument or macro stream: file header, then its record;
// its own inputs name no source, its children are numbered in order.
void WriteModuleStructure(TSModul* module, TInOut& stream);
// Reads an instrument or macro stream (file header, one record of the expected type, 4 or 9, or
// either for 0) and instantiates it as the last child of parent inside the group `groupName`
// (nested in a group the caller holds open). Answers the new child. Throws with the structure
// unchanged (the group is rolled back).
TSModul* ReadModuleStructure(TSModul* parent, TInOut& stream, int32_t expectedType, const TStr& groupName);

// Writes the selected children of parent as a selection block: the version word, their number
// (1..128) and their records, numbered 0.. in child order for the wires among them. The
// ensemble writes partially meanwhile. Answers false (nothing written) when none is selected.
bool WriteSelection(TSModul* parent, TInOut& stream);
// Pastes a selection block into target as one undoable group "Paste": every pasted module gets a
// fresh id, the wires inside the selection are connected, and with flag 1 the pasted modules
// become the selection. Throws (after the group was rolled back) with the structure unchanged:
// message 20003 / 20004 for damaged data, 20040 when the target would hold more than 128.
void PasteStructure(TSModul* target, TInOut& stream, int32_t flag);
// The same on a block in memory.
void PasteStructure(TSModul* target, const std::vector<uint8_t>& block, int32_t flag);

// PasteStructure for the menu: a failure is shown as "Pasting structure failed!\n" and its text;
// answers whether the paste happened.
bool TryPasteStructure(TSModul* target, const std::vector<uint8_t>& block, int32_t flag);

// The structure code's own clipboard of copied modules (kept apart from the ensemble's scratch
// memory stream, which other operations overwrite).
class StructureClipboard {
 public:
  // Copies the selected children of parent; false (clipboard unchanged) when none is selected.
  bool Copy(TSModul* parent);
  // Pastes the copied block into target (TryPasteStructure).
  bool Paste(TSModul* target, int32_t flag) const;
  bool IsEmpty() const { return mBlock.empty(); }

 private:
  std::vector<uint8_t> mBlock;  // a selection block
};

// Writes the module's own record (no children) and reads it back as a new last child of parent
// with a fresh id, executed directly without undo (the master-instrument wrap). Throws like the
// readers.
TSModul* CopyOwnRecordAsChild(TSModul* module, TSModul* parent);

// ---- files ----

// Loads an instrument ("*.ism") or macro ("*.mdl") file as the last child of parent, recorded in
// the group "Open Instrument" / "Open Macro". On failure the error is shown (message box) and
// null is answered. flag is kept for the callers (1: ordinary open).
TSModul* LoadChildFromFile(TSModul* parent, const VM::QB::FileName& name, int32_t flag);
// Saves the module to a file: "*.ens" for the root (the whole ensemble), "*.ism" for an
// Instrument, "*.mdl" for a Macro. Goes through the file stage: backup or temporary file, and
// the old file is never lost. On failure the error is shown and false is answered; the module's
// file name is set only after success.
bool SaveToFile(TSModul* module, const VM::QB::FileName& name);
// Loads an ensemble file into the ensemble; on failure the error is shown, false answered and
// the ensemble is as it was. `beforeReplace` as for ReadEnsembleStructure.
bool LoadEnsembleFile(TEnsemble* ensemble, const VM::QB::FileName& name, const std::function<void()>& beforeReplace = {});
// Reads an ensemble from any stream (a resource, a memory block) named `name` in messages;
// a failure is shown, answers false and leaves the ensemble as it was.
bool LoadEnsembleStream(TEnsemble* ensemble, TInOut& stream, const std::string& name,
                        const std::function<void()>& beforeReplace = {});

// ---- builder ----

// Connects the stored source indexes of the inputs of parent's children [first, first + count),
// each index shifted by first; then every structure below them with its own indexes. Indexes that
// name nothing leave the input unconnected.
void ConnectStoredWires(TSModul* parent, int32_t first, int32_t count);
// Releases the builder's cached table capacity (the tables are per call; harmless at any time).
void FreeBuilderBuffers();
