// The program's file-type table (filled by the program's start-up).
#include "qb/ProgramFileTypes.h"

#include <initializer_list>

namespace VM::QB {
namespace {

// Fills and clears a table of global file-type handles. RegisterProgramFileTypes opens a
// registration block, creates the program's own types, looks up the built-in ones, adds further
// extensions and then builds the groups from the finished handles. gBlock keeps the token of that
// block so that UnregisterProgramFileTypes can remove it in one call, and gRegistered turns a
// repeated call of either function into a no-op.
FileTypeRegistrationToken gBlock;
bool gRegistered = false;

FileTypeHandle Own(const char* singular, const char* plural, const char* extension, const char* code) {
  return RegisterFileType(singular, plural, extension, code);
}

// Registers a group, then adds the members in list order. The handles are copied when the call is
// made, so a type has to be filled in before a group lists it.
FileTypeGroupHandle Group(const char* singular, const char* plural, std::initializer_list<FileTypeHandle> members) {
  FileTypeGroupHandle group = RegisterFileTypeGroup(singular, plural);
  for (FileTypeHandle type : members) AddFileTypeToGroup(type, group);
  return group;
}

}  // namespace

FileTypeHandle gFileTypeEnsemble = nullptr;
FileTypeHandle gFileTypeInstrument = nullptr;
FileTypeHandle gFileTypeMacro = nullptr;
FileTypeHandle gFileTypeSampleMap = nullptr;
FileTypeHandle gFileTypeSnapshot = nullptr;
FileTypeHandle gFileTypeTable = nullptr;
FileTypeHandle gFileTypeTga = nullptr;
FileTypeHandle gFileTypeText = nullptr;
FileTypeHandle gFileTypeWebDocument = nullptr;

FileTypeHandle gFileTypeAny = nullptr;
FileTypeHandle gFileTypeFolder = nullptr;
FileTypeHandle gFileTypeWav = nullptr;
FileTypeHandle gFileTypeAiff = nullptr;
FileTypeHandle gFileTypeSd2 = nullptr;
FileTypeHandle gFileTypeMidi = nullptr;
FileTypeHandle gFileTypeExecutable = nullptr;
FileTypeHandle gFileTypeLibrary = nullptr;
FileTypeHandle gFileTypeBitmap = nullptr;

FileTypeGroupHandle gFileGroupEnsembles = nullptr;
FileTypeGroupHandle gFileGroupSampleMaps = nullptr;
FileTypeGroupHandle gFileGroupAudioFiles = nullptr;
FileTypeGroupHandle gFileGroupAiff = nullptr;
FileTypeGroupHandle gFileGroupWave = nullptr;
FileTypeGroupHandle gFileGroupAllFiles = nullptr;
FileTypeGroupHandle gFileGroupFolders = nullptr;
FileTypeGroupHandle gFileGroupApplications = nullptr;
FileTypeGroupHandle gFileGroupImages = nullptr;
FileTypeGroupHandle gFileGroupTables = nullptr;
FileTypeGroupHandle gFileGroupTableSources = nullptr;

void ClearProgramFileTypes() {
  // The list goes by address and is kept by hand: a new type handle has to be added here as well,
  // or it would keep its old value after unregistering.
  for (FileTypeHandle* h : {&gFileTypeEnsemble, &gFileTypeInstrument, &gFileTypeMacro, &gFileTypeSampleMap,
                            &gFileTypeSnapshot, &gFileTypeTable, &gFileTypeTga, &gFileTypeText, &gFileTypeWebDocument,
                            &gFileTypeAny, &gFileTypeFolder, &gFileTypeWav, &gFileTypeAiff, &gFileTypeSd2,
                            &gFileTypeMidi, &gFileTypeExecutable, &gFileTypeLibrary, &gFileTypeBitmap})
    *h = nullptr;
  // The same holds for a new group handle.
  for (FileTypeGroupHandle* g : {&gFileGroupEnsembles, &gFileGroupSampleMaps, &gFileGroupAudioFiles, &gFileGroupAiff,
                                 &gFileGroupWave, &gFileGroupAllFiles, &gFileGroupFolders, &gFileGroupApplications,
                                 &gFileGroupImages, &gFileGroupTables, &gFileGroupTableSources})
    *g = nullptr;
}

bool AreProgramFileTypesRegistered() { return gRegistered; }

void RegisterProgramFileTypes() {
  if (gRegistered) return;
  // The types and groups registered from here to EndFileTypeRegistration belong to the block whose
  // token is kept for the later removal.
  gBlock = BeginFileTypeRegistration();
  // The end of this function judges success by this handle. Without the lookup gRegistered would
  // stay false, so a second call would register again and unregistering would do nothing.
  gFileTypeAny = BuiltinFileType(kTypeUnknown);
  gFileTypeEnsemble = Own("Ensemble", "Ensembles", "ens", "VmEn");
  gFileTypeInstrument = Own("Instrument", "Instruments", "ism", "VmIs");
  gFileTypeWav = BuiltinFileType(kTypeWav);
  gFileTypeAiff = BuiltinFileType(kTypeAiff);
  gFileTypeSd2 = BuiltinFileType(kTypeSd2);
  gFileTypeMacro = Own("Macro", "Macros", "mdl", "VmMd");
  gFileTypeSampleMap = Own("Audiofile Map", "AudioFile Maps", "map", "VmMp");
  gFileTypeSnapshot = Own("Snapshot File", "Snapshot Files", "ssf", "VmSs");
  gFileTypeTable = Own("Vellmark Table File", "Vellmark Table Files", "zir", "VmTf");
  gFileTypeTga = Own("TGA Image File", "TGA Image Files", "tga", "VmTa");
  gFileTypeBitmap = BuiltinFileType(kTypeBitmap);
  gFileTypeText = Own("Text File", "Text Files", "txt", "TEXT");
  gFileTypeMidi = BuiltinFileType(kTypeMidi);
  gFileTypeLibrary = BuiltinFileType(kTypeLibrary);
  gFileTypeExecutable = BuiltinFileType(kTypeExecutable);
  gFileTypeWebDocument = Own("Web document", "Web documents", "htm", "HTML");
  gFileTypeFolder = BuiltinFileType(kTypeDirectory);
  // Own gives a type one extension; further ones are added through its handle, so these calls
  // follow the Own calls. Text files thus go by txt and asc, web documents by htm and html.
  AddFileTypeExtension("asc", gFileTypeText);
  AddFileTypeExtension("html", gFileTypeWebDocument);
  // Tables saved under the earlier extension still open as tables.
  AddFileTypeExtension("vtf", gFileTypeTable);
  gFileGroupEnsembles = Group("Quorbel Ensemble", "Quorbel Ensembles", {gFileTypeEnsemble});
  gFileGroupSampleMaps = Group("Quorbel Sample-Map", "Quorbel Sample-Maps", {gFileTypeSampleMap});
  // Looked up by number and not built with Group, so its members are not chosen here.
  gFileGroupAudioFiles = BuiltinFileTypeGroup(1);
  gFileGroupAiff = Group("AIFF Audio File", "AIFF Audio Files", {gFileTypeAiff});
  gFileGroupWave = Group("WAVE Audio File", "WAVE Audio Files", {gFileTypeWav});
  gFileGroupAllFiles = BuiltinFileTypeGroup(0);
  gFileGroupFolders = Group("Folder", "Folders", {gFileTypeFolder});
  gFileGroupApplications = Group("Application", "Applications", {gFileTypeExecutable});
  gFileGroupImages = Group("Image", "Images", {gFileTypeTga, gFileTypeBitmap});
  // A type may sit in several groups: the WAV handle is in the wave, table and table-source
  // groups.
  gFileGroupTables = Group("Table File", "Table Files", {gFileTypeTable, gFileTypeWav, gFileTypeAiff});
  // What a table loads from: its own files, audio files and number texts.
  gFileGroupTableSources = Group("Table- and Samplefile", "Table- and Samplefiles",
                                 {gFileTypeTable, gFileTypeWav, gFileTypeAiff, gFileTypeText});
  EndFileTypeRegistration(gBlock);
  // Without the registry every handle is null; a later call registers once it runs.
  gRegistered = gFileTypeAny != nullptr;
}

void UnregisterProgramFileTypes() {
  if (!gRegistered) return;
  // Needs the token, so it runs before gBlock is reset.
  UnregisterFileTypes(gBlock);
  gBlock = FileTypeRegistrationToken{};
  // The registry has freed the types: no handle is left pointing at them.
  ClearProgramFileTypes();
  // With the flag down, a later RegisterProgramFileTypes fills the table again.
  gRegistered = false;
}

}  // namespace VM::QB
