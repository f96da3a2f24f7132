// The file-type registry: named file types with extensions, groups of types, nested registration
// levels, and the queries over collections of file names that filter by type or group.
#include "qb/FileTypes.h"

#include "qb/ProgramFileTypes.h"

#include <algorithm>

#include "qb/TextCompare.h"

namespace VM::QB {

namespace {

// Holds the file types and groups in one process-wide registry and answers queries on them and on
// collections of file names. The registry owns the objects, and callers get plain pointers that
// end when the object's level is unregistered. New types and groups are accepted only between
// BeginFileTypeRegistration and EndFileTypeRegistration; the token records how long both lists
// were, so UnregisterFileTypes can cut them back, newest level first. RegisterBuiltinFileTypes
// opens the first level and ReleaseFileTypes empties the registry.
struct Registry {
  // Order counts here: a search answers the first match, and unregistering cuts off the tail. The
  // separate allocations keep handles valid when the vector grows.
  std::vector<std::unique_ptr<FileType>> types;        // registration order
  std::vector<std::unique_ptr<FileTypeGroup>> groups;  // registration order
  bool initialised = false;
  int32_t level = 0;
  int32_t openTypeCount = -1;   // counts of the open registration, -1 when none is open
  int32_t openGroupCount = -1;
  FileTypeHandle builtinTypes[kBuiltinTypeCount] = {};
  FileTypeGroupHandle builtinGroups[kBuiltinGroupCount] = {};
  FileTypeRegistrationToken builtinToken;
};

Registry& registry() {
  static Registry r;
  return r;
}

bool typeListsExtension(const FileType& type, const std::string& extension) {
  for (const std::string& e : type.mExtensions) {
    if (CompareStrings(e.c_str(), extension.c_str(), false) == 0) return true;
  }
  return false;
}

}  // namespace

FileTypeRegistrationToken BeginFileTypeRegistration() {
  Registry& r = registry();
  // One registration may be open at a time; a second start gets a default token and changes
  // nothing.
  if (r.openTypeCount >= 0) return FileTypeRegistrationToken{};
  FileTypeRegistrationToken token;
  // The level is noted before it is raised, so the newest token has level == r.level - 1: the
  // first gets 0 and leaves r.level at 1.
  token.level = r.level;
  token.typeCount = static_cast<int32_t>(r.types.size());
  token.groupCount = static_cast<int32_t>(r.groups.size());
  r.openTypeCount = token.typeCount;
  r.openGroupCount = token.groupCount;
  ++r.level;
  return token;
}

void EndFileTypeRegistration(const FileTypeRegistrationToken& token) {
  Registry& r = registry();
  // With nothing open the counts are -1 and match no token handed out by a successful start.
  if (token.level < 0 || token.typeCount != r.openTypeCount ||
      token.groupCount != r.openGroupCount || token.level != r.level - 1) {
    return;
  }
  r.openTypeCount = -1;
  r.openGroupCount = -1;
}

// Works on the newest level once it is closed and ignores other tokens. With the built-in types at
// level 0 and a later registration at level 1, r.level is 2, so the later one has to go first.
void UnregisterFileTypes(const FileTypeRegistrationToken& token) {
  Registry& r = registry();
  if (token.level < 0 || r.openTypeCount >= 0 || r.level == 0 || token.level != r.level - 1 ||
      token.typeCount < 0 || token.groupCount < 0) {
    return;
  }
  // A count above the present size would make resize append null entries, so it is capped.
  size_t typeCount = std::min(static_cast<size_t>(token.typeCount), r.types.size());
  size_t groupCount = std::min(static_cast<size_t>(token.groupCount), r.groups.size());
  // The removed types may stand in groups of earlier levels: take them out there too, so that
  // no group keeps a dangling handle.
  for (size_t g = 0; g < groupCount; ++g) {
    // Has to run before the resize, because the removed types are recognised by pointers still
    // held in r.types. Groups past groupCount need no cleaning, as they are destroyed below.
    auto& members = r.groups[g]->mTypes;
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&](FileTypeHandle t) {
                                   for (size_t i = typeCount; i < r.types.size(); ++i) {
                                     if (r.types[i].get() == t) return true;
                                   }
                                   return false;
                                 }),
                  members.end());
  }
  r.types.resize(typeCount);
  r.groups.resize(groupCount);
  --r.level;
}

bool IsFileTypeRegistrationOpen() { return registry().openTypeCount >= 0; }

FileTypeGroupHandle RegisterFileTypeGroup(const char* singular, const char* plural) {
  Registry& r = registry();
  if (!r.initialised || r.openTypeCount < 0) return nullptr;
  auto group = std::make_unique<FileTypeGroup>();
  group->mSingular = singular != nullptr ? singular : "";
  group->mPlural = plural != nullptr ? plural : "";
  FileTypeGroupHandle handle = group.get();
  r.groups.push_back(std::move(group));
  return handle;
}

// Gives the type a group of its own with the same names, so a group query can also ask for this
// single type. Answers null before the registry is initialised or outside an open registration. A
// null extension leaves the extension list empty.
FileTypeHandle RegisterFileType(const char* singular, const char* plural, const char* extension,
                                const char* /*typeCode*/) {
  Registry& r = registry();
  if (!r.initialised || r.openTypeCount < 0) return nullptr;
  FileTypeGroupHandle own = RegisterFileTypeGroup(singular, plural);
  auto type = std::make_unique<FileType>();
  type->mSingular = singular != nullptr ? singular : "";
  type->mPlural = plural != nullptr ? plural : "";
  type->mGroup = own;
  FileTypeHandle handle = type.get();
  r.types.push_back(std::move(type));
  AddFileTypeExtension(extension, handle);
  AddFileTypeToGroup(handle, own);
  return handle;
}

void AddFileTypeToGroup(FileTypeHandle type, FileTypeGroupHandle group) {
  if (type == nullptr || group == nullptr) return;
  // The type's own mGroup is not changed, and adding a type twice lists it twice.
  group->mTypes.push_back(type);
}

void AddFileTypeExtension(const char* extension, FileTypeHandle type) {
  if (extension == nullptr || type == nullptr) return;
  type->mExtensions.emplace_back(extension);
}

FileTypeGroupHandle FileTypeGroupOf(FileTypeHandle type) {
  return type != nullptr ? type->mGroup : nullptr;
}

// A null type stands for Unknown. The pointer looks into the type's list, so it ends with the type
// and may end when an extension is added.
const char* FirstExtensionOf(FileTypeHandle type) {
  if (type == nullptr) type = BuiltinFileType(kTypeUnknown);
  if (type == nullptr || type->mExtensions.empty()) return nullptr;
  return type->mExtensions.front().c_str();
}

FileTypeHandle BuiltinFileType(int index) {
  if (index < 0 || index >= kBuiltinTypeCount) return nullptr;
  return registry().builtinTypes[index];
}

FileTypeGroupHandle BuiltinFileTypeGroup(int index) {
  if (index < 0 || index >= kBuiltinGroupCount) return nullptr;
  return registry().builtinGroups[index];
}

FileTypeHandle FindFileTypeByExtension(const std::string& extension) {
  for (const auto& type : registry().types) {
    if (typeListsExtension(*type, extension)) return type.get();
  }
  return BuiltinFileType(kTypeUnknown);
}

// No match gives Unknown, one match gives that type, and a second match gives null, so callers can
// tell an ambiguous extension from a foreign one.
FileTypeHandle FindUniqueFileTypeByExtension(const std::string& extension) {
  FileTypeHandle found = nullptr;
  for (const auto& type : registry().types) {
    if (typeListsExtension(*type, extension)) {
      if (found != nullptr) return nullptr;
      found = type.get();
    }
  }
  return found != nullptr ? found : BuiltinFileType(kTypeUnknown);
}

int RegisterBuiltinFileTypes() {
  Registry& r = registry();
  if (r.initialised) return 1;
  // Set before the rows are registered, because RegisterFileType refuses while it is false.
  r.initialised = true;
  r.builtinToken = BeginFileTypeRegistration();
  struct Row {
    const char* singular;
    const char* plural;
    const char* extension;
    const char* code;
  };
  // Row i becomes builtinTypes[i], so the rows have to stay in the order of the kType indexes.
  static const Row rows[kBuiltinTypeCount] = {
      {"Unknown", "All Files", "*", "****"},
      {"Directory", "Directories", "*", "fold"},
      {"Volume", "Volumes", "*", "disk"},
      {"WAV File", "WAV Files", "wav", "WAVE"},
      {"AIFF File", "AIFF Files", "aif", "AIFF"},
      {"SD2 File", "SD2 Files", "sd2", "Sd2f"},
      {"MIDI File", "MIDI Files", "mid", "Midi"},
      {"Executable File", "Executable Files", "exe", "APPL"},
      {"Dynamic Link Library", "Dynamic Link Libraries", "dll", "shlb"},
      {"GIF File", "GIF Files", "gif", "GIFf"},
      {"Bitmap File", "Bitmap Files", "bmp", "BMP "},
      {"Picture File", "Picture Files", "pic", "PICT"},
  };
  for (int i = 0; i < kBuiltinTypeCount; ++i) {
    r.builtinTypes[i] = RegisterFileType(rows[i].singular, rows[i].plural, rows[i].extension, rows[i].code);
  }
  AddFileTypeExtension("aiff", r.builtinTypes[kTypeAiff]);
  AddFileTypeExtension("com", r.builtinTypes[kTypeExecutable]);
  // Group 0 is Unknown's own group; nextOfGroup and containsGroup take it when they are given a
  // null group.
  r.builtinGroups[0] = r.builtinTypes[kTypeUnknown]->mGroup;
  r.builtinGroups[1] = RegisterFileTypeGroup("Audio File", "Audio Files");
  AddFileTypeToGroup(r.builtinTypes[kTypeWav], r.builtinGroups[1]);
  AddFileTypeToGroup(r.builtinTypes[kTypeAiff], r.builtinGroups[1]);
  r.builtinGroups[2] = RegisterFileTypeGroup("Sample File", "Sample Files");
  r.builtinGroups[3] = RegisterFileTypeGroup("Bitmap File", "Bitmap Files");
  r.builtinGroups[4] = RegisterFileTypeGroup("Midi Sequence", "Midi Sequences");
  AddFileTypeToGroup(r.builtinTypes[kTypeMidi], r.builtinGroups[4]);
  // Without this the level stays open, and later starts get a default token.
  EndFileTypeRegistration(r.builtinToken);
  return 1;
}

void ReleaseFileTypes() {
  Registry& r = registry();
  if (!r.initialised) return;
  // The program's table goes first: none of its handles outlives the types.
  UnregisterProgramFileTypes();
  // Does nothing while a later level is left or a registration is open; the clears below empty the
  // lists in either case.
  UnregisterFileTypes(r.builtinToken);
  r.builtinToken = FileTypeRegistrationToken{};
  r.types.clear();
  r.types.shrink_to_fit();
  r.groups.clear();
  r.groups.shrink_to_fit();
  // The cached handles would point to destroyed objects; as null they make BuiltinFileType answer
  // null until the next registration.
  std::fill(std::begin(r.builtinTypes), std::end(r.builtinTypes), nullptr);
  std::fill(std::begin(r.builtinGroups), std::end(r.builtinGroups), nullptr);
  r.level = 0;
  r.openTypeCount = -1;
  r.openGroupCount = -1;
  r.initialised = false;
}

// The position is the caller's cursor: start at 0 and pass the same variable back. A match at
// index 2 leaves 3, and the end leaves the number of names.
bool FileNameColl::nextOfGroup(FileTypeGroupHandle group, size_t& position, FileName& out) const {
  if (group == nullptr) group = BuiltinFileTypeGroup(0);
  FileTypeHandle unknown = BuiltinFileType(kTypeUnknown);
  for (; position < mNames.size(); ++position) {
    const FileName& name = mNames[position];
    if (group == nullptr) continue;
    // A name of type "Unknown" is matched by the type detected on a copy (detected once).
    bool detected = false;
    FileTypeHandle detectedType = nullptr;
    for (FileTypeHandle type : group->mTypes) {
      bool match = name.mType == type;
      if (!match && name.mType == unknown && unknown != nullptr) {
        if (!detected) {
          // Detection works on a copy, so the collection is unchanged and out receives the name
          // with its Unknown type.
          FileName probe(name);
          probe.detectType();
          detectedType = probe.mType;
          detected = true;
        }
        match = detectedType == type;
      }
      if (match) {
        out = name;
        ++position;
        return true;
      }
    }
  }
  position = mNames.size();
  return false;
}

// Compares the stored type and detects nothing; a null type finds names whose type is not set.
bool FileNameColl::nextOfType(FileTypeHandle type, size_t& position, FileName& out) const {
  for (; position < mNames.size(); ++position) {
    if (mNames[position].mType == type) {
      out = mNames[position];
      ++position;
      return true;
    }
  }
  return false;
}

bool FileNameColl::containsType(FileTypeHandle type) const {
  for (const FileName& n : mNames) {
    if (n.mType == type) return true;
  }
  return false;
}

bool FileNameColl::containsAnyType(const FileTypeHandle* begin, const FileTypeHandle* end) const {
  for (const FileName& n : mNames) {
    for (const FileTypeHandle* t = begin; t != end; ++t) {
      if (n.mType == *t) return true;
    }
  }
  return false;
}

// Goes by the stored type: a name of type Unknown counts when the group lists Unknown, whatever
// its extension.
bool FileNameColl::containsGroup(FileTypeGroupHandle group) const {
  if (group == nullptr) group = BuiltinFileTypeGroup(0);
  if (group == nullptr) return false;
  for (const FileName& n : mNames) {
    if (std::find(group->mTypes.begin(), group->mTypes.end(), n.mType) != group->mTypes.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace VM::QB
