// The file-type registry: named file types with extensions, groups of types, nested registration
// levels, and the queries over collections of file names that filter by type or group.
//
// Not thread-safe: filled at start-up and emptied at shutdown on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/FileName.h"

namespace VM::QB {

struct FileTypeGroup;
using FileTypeGroupHandle = FileTypeGroup*;

// One registered type; a file-type handle points at it.
struct FileType {
  std::string mSingular;                // e.g. "WAV File"
  std::string mPlural;                  // e.g. "WAV Files"
  std::vector<std::string> mExtensions; // without the dot, in the order added
  FileTypeGroupHandle mGroup = nullptr; // the type's own group
};

// A group of types; a type may stand in several groups.
struct FileTypeGroup {
  std::string mSingular;
  std::string mPlural;
  std::vector<FileTypeHandle> mTypes;  // in the order added (duplicates allowed)
};

// Level and counts at the moment a registration was opened; all -1 for a refused one.
struct FileTypeRegistrationToken {
  int32_t level = -1;
  int32_t typeCount = -1;
  int32_t groupCount = -1;
};

// Built-in type indexes (the registration order of the built-ins).
enum BuiltinType : int {
  kTypeUnknown = 0,
  kTypeDirectory = 1,
  kTypeVolume = 2,
  kTypeWav = 3,
  kTypeAiff = 4,
  kTypeSd2 = 5,
  kTypeMidi = 6,
  kTypeExecutable = 7,
  kTypeLibrary = 8,
  kTypeGif = 9,
  kTypeBitmap = 10,
  kTypePicture = 11,
};
inline constexpr int kBuiltinTypeCount = 12;
inline constexpr int kBuiltinGroupCount = 5;

FileTypeRegistrationToken BeginFileTypeRegistration();
void EndFileTypeRegistration(const FileTypeRegistrationToken& token);
void UnregisterFileTypes(const FileTypeRegistrationToken& token);
bool IsFileTypeRegistrationOpen();

// Registers a type with its own group and one extension (without dot). The four-character code
// is accepted and not kept. Null when the registry is not started or no registration is open.
FileTypeHandle RegisterFileType(const char* singular, const char* plural, const char* extension,
                                const char* typeCode);
FileTypeGroupHandle RegisterFileTypeGroup(const char* singular, const char* plural);
void AddFileTypeToGroup(FileTypeHandle type, FileTypeGroupHandle group);
void AddFileTypeExtension(const char* extension, FileTypeHandle type);

FileTypeGroupHandle FileTypeGroupOf(FileTypeHandle type);
// The first extension of the type ("Unknown" for null); null only before the start-up.
const char* FirstExtensionOf(FileTypeHandle type);
// Handles of the built-in tables; null for an index out of range or before the start-up.
FileTypeHandle BuiltinFileType(int index);
FileTypeGroupHandle BuiltinFileTypeGroup(int index);

// The first type in registration order that lists the extension; "Unknown" when none does.
FileTypeHandle FindFileTypeByExtension(const std::string& extension);
// The one type that lists the extension; null when several do; "Unknown" when none does.
FileTypeHandle FindUniqueFileTypeByExtension(const std::string& extension);

// Start-up and shutdown of the registry (called by the library's start-up and exit).
int RegisterBuiltinFileTypes();
void ReleaseFileTypes();

// An ordered collection of file names, e.g. the names dropped on a window.
class FileNameColl {
 public:
  std::vector<FileName> mNames;

  void add(const FileName& name) { mNames.push_back(name); }
  size_t size() const { return mNames.size(); }

  // The next name from the position on whose type belongs to the group (null: built-in group
  // 0); names of type "Unknown" are detected on a copy. Moves the position past the answer.
  bool nextOfGroup(FileTypeGroupHandle group, size_t& position, FileName& out) const;
  // The next name of exactly that type; moves the position past it.
  bool nextOfType(FileTypeHandle type, size_t& position, FileName& out) const;
  bool containsType(FileTypeHandle type) const;
  // Types in [begin, end).
  bool containsAnyType(const FileTypeHandle* begin, const FileTypeHandle* end) const;
  bool containsGroup(FileTypeGroupHandle group) const;
};

}  // namespace VM::QB
