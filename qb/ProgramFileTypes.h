// The program's file-type table: one handle per file type and group the program opens, saves,
// lists or accepts. The program's start-up fills it (its own types registered, the general
// library's built-in ones looked up); the libraries read it. Every handle is null before
// the start-up and after the shutdown, and when the file-type registry is not started.
#pragma once

#include "qb/FileName.h"
#include "qb/FileTypes.h"

namespace VM::QB {

// The program's own types.
extern FileTypeHandle gFileTypeEnsemble;
extern FileTypeHandle gFileTypeInstrument;
extern FileTypeHandle gFileTypeMacro;
extern FileTypeHandle gFileTypeSampleMap;
extern FileTypeHandle gFileTypeSnapshot;
extern FileTypeHandle gFileTypeTable;
extern FileTypeHandle gFileTypeTga;
extern FileTypeHandle gFileTypeText;
extern FileTypeHandle gFileTypeWebDocument;

// The general library's built-in types the program uses.
extern FileTypeHandle gFileTypeAny;
extern FileTypeHandle gFileTypeFolder;
extern FileTypeHandle gFileTypeWav;
extern FileTypeHandle gFileTypeAiff;
extern FileTypeHandle gFileTypeSd2;
extern FileTypeHandle gFileTypeMidi;
extern FileTypeHandle gFileTypeExecutable;
extern FileTypeHandle gFileTypeLibrary;
extern FileTypeHandle gFileTypeBitmap;

// Groups: what the open dialogs and the browser filter by.
extern FileTypeGroupHandle gFileGroupEnsembles;
extern FileTypeGroupHandle gFileGroupSampleMaps;
extern FileTypeGroupHandle gFileGroupAudioFiles;
extern FileTypeGroupHandle gFileGroupAiff;
extern FileTypeGroupHandle gFileGroupWave;
extern FileTypeGroupHandle gFileGroupAllFiles;
extern FileTypeGroupHandle gFileGroupFolders;
extern FileTypeGroupHandle gFileGroupApplications;
extern FileTypeGroupHandle gFileGroupImages;
// Tables are read from a table file or imported from a WAV or AIFF file.
extern FileTypeGroupHandle gFileGroupTables;
// The files a table loads from: table, WAV, AIFF and text files.
extern FileTypeGroupHandle gFileGroupTableSources;

// Registers the program's own types and groups in one registration block and looks up the
// built-in ones, filling the table. Does nothing when the table is filled; with the registry not
// started every handle stays null (and a later call registers).
void RegisterProgramFileTypes();
// Removes the registration block and clears the table; nothing when it is empty. The registry's
// shutdown frees the types, so the program unregisters before it.
void UnregisterProgramFileTypes();
bool AreProgramFileTypesRegistered();
// Sets every handle of the table to null.
void ClearProgramFileTypes();

}  // namespace VM::QB
