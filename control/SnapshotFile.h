// Snapshot files (".ssf", type "VmSs"): the used slots of an instrument's current bank with the
// stored values of its panel controls. The dialogs that choose the file are a hook until the
// form library provides them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/TStr.h"
#include "qb/FileName.h"
#include "qb/FileTypes.h"

class TInOut;

// The format's signature and version.
inline constexpr const char kSnapshotFileSignature[] = "Quorbel snapshot bank file, format version 349";
inline constexpr int32_t kSnapshotFileVersion = 349;

// The snapshot file type of the program's file-type table; null before the program's start-up
// registers it.
VM::QB::FileTypeHandle SnapshotFileType();

// The names of a snapshot file's entries in file order, at most maxNames of them, read through
// the same head and entry steps as SnapshotOperations::ReadSnapshots: a foreign signature, a
// newer version (shown nowhere), a count that the bytes left cannot hold and a file that ends
// early all throw TMessageError.
std::vector<TStr> ReadSnapshotFileNames(TInOut& stream, int32_t maxNames, bool withHeader);

// The open and save dialogs of the snapshot files. The default chooses nothing.
class ISnapshotFileDialogs {
 public:
  virtual ~ISnapshotFileDialogs() = default;
  // The file to open (of the group's types); false when the user cancelled.
  virtual bool ChooseFileToOpen(const TStr& title, VM::QB::FileTypeGroupHandle group, VM::QB::FileName& chosen) {
    return false;
  }
  // The file to save under, proposing the base name; false when the user cancelled.
  virtual bool ChooseFileToSave(const TStr& title, const TStr& proposedBaseName, VM::QB::FileTypeHandle type,
                                VM::QB::FileName& chosen) {
    return false;
  }
};

ISnapshotFileDialogs& GetSnapshotFileDialogs();
// Installs the dialogs (null restores the default).
void SetSnapshotFileDialogs(ISnapshotFileDialogs* dialogs);
