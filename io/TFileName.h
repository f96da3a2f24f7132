// The program's file-name object: a folder, a base name and a code of the program's own file
// kinds, with the single-file operations and the file-name record of sample maps and embedded
// audio data.
//
// Folders are kept with "/" as separator (a stored "\" is turned into "/" when a folder is set),
// so the paths the object composes use "/"; folders read from Windows-made files keep their drive
// prefix and reach the file system through the platform's root map.
#pragma once

#include <string>

#include "base/TBase.h"
#include "base/TStr.h"
#include "io/TInOut.h"
#include "qb/FileName.h"

// File-type codes of the program's own file kinds (index of the extension and filter tables).
enum FileNameType : int {
  kFileNone = 0,
  kFileEnsemble = 1,    // ens
  kFileInstrument = 2,  // ism
  kFileMacro = 3,       // mdl
  kFileWav = 4,
  kFileAiff = 5,
  kFileSd2 = 6,         // written, never recognised
  kFileMap = 7,
  kFileMidi = 8,
  kFileSnapshot = 9,    // ssf
  kFileTable = 10,      // vtf
  kFileTga = 11,
  kFileText = 12,
  kFileLibrary = 13,    // dll
  kFileProgram = 14,    // exe
  kFileAudio = 15,      // dialog sets without an extension of their own
  kFileSample = 16,
  kFileTableOrSample = 17,
};
inline constexpr int kFileNameTypeCount = 18;

// The extension of a code without its dot (the first of its spellings: "aif" of "aif" and
// "aiff"); empty for codes without one or out of range.
const char* FileNameTypeExtension(int code);
// The code whose extension (any of its spellings, any case, without the dot) is recognised when a
// name is split; 0 when none.
int FileNameTypeOfExtension(const std::string& extension);
// True when the extension (any case, without the dot) is one of the code's spellings.
bool FileNameTypeHasExtension(int code, const std::string& extension);
// The (description, pattern) pairs of the save dialog for a code; empty out of range.
struct FileDialogFilter {
  const char* description;
  const char* pattern;
};
const FileDialogFilter* FileDialogFilters(int code, int& count);
// The default extension the save dialog adds for a code.
const char* FileDialogDefaultExtension(int code);


// The file-name interface, owned through EPtr<IFileName>.
class IFileName : public virtual IBase {
 public:
  using IBase::Assign;

  virtual bool Reserved1(TStr text, int a, int b) = 0;
  // Takes over a path value: its folder, and for a file its name and recognised type.
  virtual void SetFrom(const VM::QB::FileName& path) = 0;
  virtual VM::QB::FileName GetAsFileName() const = 0;
  // Writes this name into a path value (an empty folder clears it).
  virtual void CopyTo(VM::QB::FileName& out) const = 0;
  virtual TStr GetFolder() const = 0;
  // Stores the folder with one trailing separator removed.
  virtual void SetFolder(TStr folder) = 0;
  // Creates the folder (one level); the answer is ignored.
  virtual void CreateFolder() = 0;
  // The base name, with "." and the type's extension when asked and both are there.
  virtual TStr GetName(bool withExtension) const = 0;
  virtual void SetName(TStr name) = 0;
  virtual int GetType() const = 0;
  virtual void Reserved2() = 0;
  virtual void SetType(int code) = 0;
  // Folder, separator and name with extension.
  virtual TStr GetPath() const = 0;
  // Splits a full path into folder, name and type (SplitFileName).
  virtual void SetPath(TStr path) = 0;
  virtual void CopyFolder(IFileName* other) = 0;
  virtual void SetExtra(int a, int b) = 0;
  // True (with both words) when the first word is not 0.
  virtual bool GetExtra(int& a, int& b) const = 0;
  // Obsolete prompts (a message and false).
  virtual bool GetReadFileByName(TStr title, const VM::QB::FileName& path, int code, void* owner);
  virtual bool GetFileByName(TStr title, const VM::QB::FileName& path, int code, void* owner);
  virtual bool GetReadFile(TStr title, IFileName* other, int code, void* owner) = 0;
  virtual bool GetWriteFile(TStr title, IFileName* other, int code, void* owner) = 0;
  // The save dialog; false when cancelled (nothing changes).
  virtual bool GetSaveFile(TStr title, IFileName* other, int code, void* owner) = 0;
  virtual bool Exists() const = 0;
  virtual bool IsFolderAccessible() const = 0;
  // Deletes the file when it exists; a refusal throws kMessageDeleteRefused with the system's
  // text (io/FileErrors.h).
  virtual void Delete() = 0;
  // Gives the file the other's base name; throws kMessageFileMissing ("The file does not
  // exist."), kMessageFileReadOnly ("File is Read-Only.") or kMessageRenameFailed ("Error occured
  // during rename."), each a TMessageError; the object is then unchanged.
  virtual void Rename(IFileName* newName) = 0;
  // Starts the file as a program; the arguments are split like a Windows command line and passed
  // as a list (no shell).
  virtual void Execute(TStr arguments) = 0;
  // The file-name record: folder string, name string (with extension), int32 type.
  virtual TInOut& Read(TInOut& stream) = 0;
  virtual TInOut& Write(TInOut& stream) const = 0;
  virtual IFileName* Assign(IFileName* other) = 0;
};

class TFileName : public TBase, public IFileName {
 public:
  using IFileName::Assign;

  TFileName() = default;

  bool Reserved1(TStr text, int a, int b) override;
  void SetFrom(const VM::QB::FileName& path) override;
  VM::QB::FileName GetAsFileName() const override;
  void CopyTo(VM::QB::FileName& out) const override;
  TStr GetFolder() const override { return mFolder; }
  void SetFolder(TStr folder) override;
  void CreateFolder() override;
  TStr GetName(bool withExtension) const override;
  void SetName(TStr name) override { mName = name; }
  int GetType() const override { return mType; }
  void Reserved2() override {}
  void SetType(int code) override { mType = code; }
  TStr GetPath() const override;
  void SetPath(TStr path) override;
  void CopyFolder(IFileName* other) override;
  void SetExtra(int a, int b) override {
    mExtra1 = a;
    mExtra2 = b;
  }
  bool GetExtra(int& a, int& b) const override;
  bool GetReadFile(TStr title, IFileName* other, int code, void* owner) override;
  bool GetWriteFile(TStr title, IFileName* other, int code, void* owner) override;
  bool GetSaveFile(TStr title, IFileName* other, int code, void* owner) override;
  bool Exists() const override;
  bool IsFolderAccessible() const override;
  void Delete() override;
  void Rename(IFileName* newName) override;
  void Execute(TStr arguments) override;
  TInOut& Read(TInOut& stream) override;
  TInOut& Write(TInOut& stream) const override;
  IFileName* Assign(IFileName* other) override;

  // Copies folder, name and type of another TFileName (not the extra words); nothing for any
  // other object.
  void Assign(const IBase* other) override;
  // Folders and names equal without regard to case, and the same type; false for any other
  // object.
  bool IsEqual(const IBase* other) const override;

  // The code of a recognised extension (without dot, any case); 0 when none matches.
  virtual void SetTypeFromExtension(TStr extension);

 private:
  TStr mFolder;      // without a trailing separator
  TStr mName;        // without its extension when it is a recognised one
  int mType = 0;     // file-type code; 0 none
  TStr mExtension;   // the recognised extension as given, lower case ("aiff"); empty: the first
  int mExtra1 = 0;   // stored and returned only; 0 = not set
  int mExtra2 = 0;
};

// A new empty file name owned by the caller; null when memory is exhausted.
IFileName* NewFileName();
// The file-name interface of an object; null when it is none (or null).
IFileName* CastToFileName(IBase* object);
// The shared name of the program's folder (not owned by the caller), made on first use.
IFileName* ProgramFolder();
void ReleaseProgramFolder();
// Folder, name and type of a full path; a path without a recognised extension is a folder.
void SplitFileName(TStr path, TStr& folder, TStr& name, int& type);
// Base and type of a path with a recognised extension; else the path itself and 0.
void SplitExtension(TStr path, TStr& base, int& type);
// Writes a path value as a file-name record.
TInOut& WriteFileNameRecord(TInOut& stream, const VM::QB::FileName& path);
