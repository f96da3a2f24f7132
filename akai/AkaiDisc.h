// The disc library: one library object that owns the drive layer, its block reader and what was
// read from the medium in the current drive, and the plain calls through which the import sees
// a sampler medium. Every call answers a small error code (the kAL... codes below).
//
// What the calls read is kept: the drives are enumerated once, the partitions with their volume
// lists are scanned on first use and again after a change of drive or ALReset, and a volume's
// directory is read on first use. The calls share the object unguarded: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "akai/AkaiFormat.h"
#include "akai/AkaiLayout.h"
#include "akai/BlockReader.h"
#include "akai/RawDriveAccess.h"

namespace akai {

struct AkaiDisc {
  RawDriveAccess drive;
  BlockReader reader{drive};
  std::vector<DiscPartition> partitions;
  DiscSample currentSample;
  DiscProgram currentProgram;
};

// Error codes of the calls.
constexpr int kALOk = 0;
constexpr int kALBadIndex = 5;          // an index is negative or not below its count
constexpr int kALNotFound = 6;          // no sample or program of that name
constexpr int kALListError = 7;         // a list walk ran past its end (the walks here are
                                        // bounded by their lists, so no call answers it)
constexpr int kALNoDrive = 8;           // no drive selected; also the drive layer's pending error
constexpr int kALScanFailed = 9;        // the partitions of the medium cannot be scanned
constexpr int kALSampleUnreadable = 13;
constexpr int kALProgramUnreadable = 14;
constexpr int kALNoMemory = 15;         // no memory for the sample's frames
constexpr int kALArrayTooSmall = 26;    // the keygroup array is smaller than the program's count

// Records exchanged with callers; text fields are zero-terminated within their sizes.
struct ALDriveInfo {
  char vendor[32];
  char product[32];
  char revision[32];
  uint32_t adapter;
  uint32_t target;
  uint32_t unit;
  uint8_t hardDisk;      // 1 for a direct-access device
  uint8_t driveLetter;   // 0: none
};

// Filled by ALGetVolume and handed back to every per-volume call, which uses only the low bytes
// of the two indices.
struct ALVolumeInfo {
  int32_t partition;
  int32_t volume;
  char name[16];
  int32_t sampleCount;
  int32_t programCount;
  uint32_t totalSize;    // bytes of all samples and programs
};

struct ALSampleHeader {
  int32_t partition;
  int32_t volume;
  uint8_t rootKey;
  char name[15];
  uint32_t frameCount;
  uint32_t start;
  uint32_t end;
  uint32_t loopMode;     // 1 to 4; kept as the caller set it for any other header value
  uint32_t loopStart;    // frames from the start marker
  uint32_t loopLength;
  uint32_t frequency;    // Hz
  uint32_t rate;         // 44100 or 22050
  uint8_t fineTune;
  uint8_t semitoneTune;
};

struct ALProgramHeader {
  int32_t partition;
  int32_t volume;
  char name[13];
  uint8_t bytes[57];     // program block bytes 15 to 42, one byte, bytes 44 to 71
  int KeyGroupCount() const { return bytes[27]; }
};

struct ALZone {
  char sampleName[13];
  uint8_t lowVelocity;
  uint8_t highVelocity;
  uint8_t fineTune;
  uint8_t semitoneTune;
  uint8_t zoneBytes[3];  // the third is the pan, a signed byte
  uint32_t playbackMode; // 0 to 4
  uint8_t rootKeyFlag;
  uint8_t zoneByte;
  uint16_t zoneValue;
};

struct ALKeyGroup {
  uint8_t lowKey;
  uint8_t highKey;
  uint8_t fineTune;
  uint8_t semitoneTune;
  uint8_t bytes[25];     // keygroup block bytes 7 to 31
  ALZone zones[4];       // the kept zones first, the rest zero-filled
  uint32_t zoneCount;
  uint8_t tailBytes[3];  // keygroup block bytes 130, 131 and 148
};

// Creates the library object unless it exists.
void ALCreate();
// Deletes the library object (with its drive layer) and forgets it.
void ALDestroy();
// Forgets the partitions with their volumes and directories; the drive list stays.
void ALReset();
// The library object; null before ALCreate and after ALDestroy.
AkaiDisc* ALLibrary();

// Drives.
int ALGetDriveCount(int& count);
int ALGetDriveInfo(int drive, ALDriveInfo& info);
int ALSelectDrive(int drive);
// Hands on the pending drive-layer error (clearing it); 8 when no drive is selected.
int ALEndAccess();
// True when the medium in the current drive carries the sampler signature.
bool ALIsAkaiDisc();

// The medium in the current drive.
int ALGetPartitionCount(int& count);
int ALGetVolumeCount(int partition, int& count);
int ALGetVolume(int partition, int volume, ALVolumeInfo& info);

// A volume's samples and programs, by directory order or by name. Names hold 13 bytes.
int ALGetSampleName(const ALVolumeInfo& volume, int sample, char* name);
int ALFindSample(const ALVolumeInfo& volume, const char* name, int& sample);
// Reads the sample's header (one block) and fills `header`.
int ALGetSample(const ALVolumeInfo& volume, const char* name, ALSampleHeader& header);
// Reads the sample of the header with its frames (frame count 16-bit words). With
// `takeOwnership` the caller frees the buffer with delete[]; otherwise the library keeps it, and
// the pointer is valid only until the next sample is read or the library is deleted.
int ALLoadSample(const ALSampleHeader& header, int16_t*& frames, bool takeOwnership);
int ALGetProgramName(const ALVolumeInfo& volume, int program, char* name);
int ALFindProgram(const ALVolumeInfo& volume, const char* name, int& program);
// Reads the program with its keygroups. With fewer than its keygroups in `capacity` the header
// is filled and 26 returned, so that the caller can call again with a large enough array.
int ALGetProgramWKeyGroups(const ALVolumeInfo& volume, const char* name, ALProgramHeader& header,
                           int capacity, ALKeyGroup* keyGroups);
// For a sample NAME-L (or NAME-R) of the volume whose other half exists and no sample is called
// NAME: base NAME and the partner's name. Otherwise the base is empty; the partner is left
// untouched unless the other half was found. Both outputs hold 13 bytes.
int ALGetStereoPartner(const ALVolumeInfo& volume, const char* name, char* baseName,
                       char* partnerName);
// The tuning of a zone: the zone's, keygroup's and sample's tunes and the correction of the
// sample's frequency to its rate. Always 0.
int ALGetTuning(const ALKeyGroup& keyGroup, const ALSampleHeader& header, const ALZone& zone,
                int16_t& semitones, int16_t& cents);

// The active loop that begins earliest (ties to the lower slot); 0 and 0 when none is active.
void AkaiPickLoop(const DiscSample& sample, uint32_t& loopStart, uint32_t& loopLength);

// Installs the ensemble hooks that create and release the library (the last ensemble to go
// deletes it); once per process, GUI thread, before ensembles are made.
void InstallDiscServices();

}  // namespace akai
