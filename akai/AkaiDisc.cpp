// The disc library object, its calls and its hooks.
#include "akai/AkaiDisc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "akai/AkaiTree.h"
#include "platform/DebugOutput.h"
#include "structure/EnsembleServices.h"

namespace akai {
namespace {

// The slot is a function-local static, so it is constructed on first use. It is returned by
// reference because ALCreate fills it and ALDestroy empties it in place.
std::unique_ptr<AkaiDisc>& Library() {
  static std::unique_ptr<AkaiDisc> library;
  return library;
}

// Copies a text into a field of `size` bytes, cut and zero-terminated.
void CopyText(char* out, size_t size, const char* text) {
  // One byte is held back for the terminator, so `size` must be at least 1. The rest is
  // zero-filled: an 8-character name in a 13-byte field is 8 bytes copied and 5 zeros, with
  // nothing left of the field's former text.
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  std::memset(out + n, 0, size - n);
}

template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  CopyText(out, N, text);
}

// A text field of a caller's record as a bounded string.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The drive layer's pending error, handed on once.
int TakePendingError(AkaiDisc& disc) {
  // Read before it is cleared, so an error is answered by one call and the next one starts without
  // it.
  const int pending = disc.drive.PendingError();
  disc.drive.ClearPendingError();
  return pending;
}

// The pending error, then a selected drive, then the partitions of its medium: a change of
// drive or ALReset forgets them and the next call scans them again.
int MediumChecks(AkaiDisc& disc) {
  if (const int pending = TakePendingError(disc)) return pending;
  if (!disc.drive.IsDriveSelected()) return kALNoDrive;
  // The list has to go before the emptiness test below; otherwise the former drive's partitions
  // would answer for the new one.
  if (disc.drive.DriveChanged()) {
    disc.partitions.clear();
    disc.drive.MarkScanned();
  }
  // An empty list stands for "not scanned", so a medium whose scan yields no partitions is scanned
  // again on the next call.
  if (!disc.partitions.empty()) return kALOk;
  if (AkaiScanPartitions(disc.drive, disc.partitions) != kAkaiOk) {
    // Entries left by a scan that failed midway would pass the test above as a finished list.
    disc.partitions.clear();
    platform::debugOutput("disc library: the partitions of the medium cannot be scanned");
    return kALScanFailed;
  }
  return kALOk;
}

// The medium checks and the partition and volume indices (the volume calls pass the low bytes
// of the caller's fields).
int VolumeChecks(AkaiDisc& disc, int partition, int volume, DiscVolume*& out) {
  // `out` is set only on kALOk and points into the cached lists: it holds until they are cleared
  // by a drive change, ALReset or ALDestroy.
  if (const int code = MediumChecks(disc)) return code;
  if (partition < 0 || static_cast<size_t>(partition) >= disc.partitions.size()) return kALBadIndex;
  std::vector<DiscVolume>& volumes = disc.partitions[static_cast<size_t>(partition)].volumes;
  if (volume < 0 || static_cast<size_t>(volume) >= volumes.size()) return kALBadIndex;
  out = &volumes[static_cast<size_t>(volume)];
  return kALOk;
}

// Masking brings the indices into 0 to 255: 0x7700 becomes 0, and -1 becomes 255, which is then
// checked against the list like any other index.
int VolumeChecks(AkaiDisc& disc, const ALVolumeInfo& info, DiscVolume*& out) {
  return VolumeChecks(disc, info.partition & 0xFF, info.volume & 0xFF, out);
}

// The directory, read while the volume has no entries; false when it has none.
bool EnsureDirectory(AkaiDisc& disc, DiscVolume& volume) {
  // The reader's answer is not looked at, since the entries tell enough. A volume that is empty or
  // unreadable has none and is tried again on the next call.
  if (volume.entries.empty()) AkaiReadDirectory(disc.drive, volume);
  return !volume.entries.empty();
}

// The name of the index-th sample (or program) in directory order.
int EntryName(const ALVolumeInfo& info, int index, char* name, bool program) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  DiscVolume* volume = nullptr;
  if (const int code = VolumeChecks(*disc, info, volume)) return code;
  // The caller's count refuses an index before any directory read. A count larger than the
  // directory's lets the index pass, and the walk below then runs out and answers kALBadIndex.
  if (index < 0 || index >= (program ? info.programCount : info.sampleCount)) return kALBadIndex;
  if (!EnsureDirectory(*disc, *volume)) return kALBadIndex;
  int seen = 0;
  for (const DiscEntry& e : volume->entries) {
    if (program ? !IsProgramKind(e.kind) : !IsSampleKind(e.kind)) continue;
    // `seen` counts entries of the wanted kind only. With a program followed by two samples,
    // sample index 1 skips the program, passes the first sample at 0 and stops at the second.
    if (seen++ == index) {
      CopyText(name, kAkaiNameLength + 1, e.name);
      return kALOk;
    }
  }
  return kALBadIndex;
}

// The directory position, counted among samples (or programs), of the first entry so named.
int FindEntry(const ALVolumeInfo& info, const char* name, int& index, bool program) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  DiscVolume* volume = nullptr;
  if (const int code = VolumeChecks(*disc, info, volume)) return code;
  if (!EnsureDirectory(*disc, *volume)) return kALNotFound;
  // Counting like EntryName makes the result usable as its index. With duplicate names the first
  // wins, and `index` keeps the caller's value when nothing matches.
  int seen = 0;
  for (const DiscEntry& e : volume->entries) {
    if (program ? !IsProgramKind(e.kind) : !IsSampleKind(e.kind)) continue;
    if (std::strcmp(e.name, name) == 0) {
      index = seen;
      return kALOk;
    }
    ++seen;
  }
  return kALNotFound;
}

// Reads the library's current sample; the loader's codes are the library's.
int LoadCurrentSample(AkaiDisc& disc, DiscVolume& volume, const char* name, bool loadData) {
  // Overwrites currentSample, and with it any frames lent by an earlier ALLoadSample. Callers take
  // a nonzero answer for an error, which needs kAkaiOk to be 0 like kALOk.
  const int code = AkaiLoadSample(disc.reader, volume, name, loadData, disc.currentSample);
  if (code != kAkaiOk)
    platform::debugOutput("disc library: sample \"" + std::string(name) + "\" not read (" +
                          std::to_string(code) + ")");
  return code;
}

// The first sample entry named `name` at a position other than `other1` and `other2`.
int FindSampleAt(const DiscVolume& volume, const char* name, size_t other1, size_t other2) {
  // A caller with nothing to exclude passes entries.size(), which `k` does not reach. The result
  // counts programs too, so it is not the sample index that FindEntry gives.
  for (size_t k = 0; k < volume.entries.size(); ++k) {
    const DiscEntry& e = volume.entries[k];
    if (k != other1 && k != other2 && IsSampleKind(e.kind) && std::strcmp(e.name, name) == 0)
      return static_cast<int>(k);
  }
  return -1;
}

// A tune pair in cents: the fine byte counts signed only when the semitones are 0.
int16_t FineCents(uint8_t fine, uint8_t semitones) {
  // 0xF6 beside 0 semitones is -10 and gives -1000 / 254 = -3 cents; beside 1 semitone it is 246
  // and gives 96. The division truncates toward zero, so the result lies between -50 and 100.
  const int f = semitones == 0 ? static_cast<int8_t>(fine) : fine;
  return static_cast<int16_t>(f * 100 / 254);
}

}  // namespace

void ALCreate() {
  if (!Library()) Library() = std::make_unique<AkaiDisc>();
}

void ALDestroy() { Library().reset(); }

void ALReset() {
  // The empty list is what makes the next MediumChecks scan. The current sample and program stay,
  // so lent frames survive a reset.
  if (AkaiDisc* disc = ALLibrary()) disc->partitions.clear();
}

AkaiDisc* ALLibrary() { return Library().get(); }

int ALGetDriveCount(int& count) {
  // Zeroed before the first check, so the caller reads 0 on failure; the partition and volume
  // counts are left untouched then.
  count = 0;
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  disc->drive.EnumerateDrives();
  if (const int pending = TakePendingError(*disc)) return pending;
  count = static_cast<int>(disc->drive.Drives().size());
  return kALOk;
}

int ALGetDriveInfo(int drive, ALDriveInfo& info) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  disc->drive.EnumerateDrives();
  if (const int pending = TakePendingError(*disc)) return pending;
  const std::vector<RawDriveInfo>& drives = disc->drive.Drives();
  if (drive < 0 || static_cast<size_t>(drive) >= drives.size()) return kALBadIndex;
  const RawDriveInfo& d = drives[static_cast<size_t>(drive)];
  CopyText(info.vendor, d.vendor.c_str());
  CopyText(info.product, d.product.c_str());
  CopyText(info.revision, d.revision.c_str());
  info.adapter = d.adapter;
  info.target = d.target;
  info.unit = d.unit;
  info.hardDisk = d.deviceType == 0 ? 1 : 0;
  info.driveLetter = d.letter;
  return kALOk;
}

int ALSelectDrive(int drive) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  disc->drive.EnumerateDrives();
  if (const int pending = TakePendingError(*disc)) return pending;
  // A refused index leaves the earlier selection as it was. Selecting scans nothing here:
  // MediumChecks notices the change on the next call that needs the medium.
  if (drive < 0 || static_cast<size_t>(drive) >= disc->drive.Drives().size()) return kALBadIndex;
  disc->drive.SelectDrive(drive);
  return kALOk;
}

int ALEndAccess() {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  if (const int pending = TakePendingError(*disc)) return pending;
  return disc->drive.IsDriveSelected() ? kALOk : kALNoDrive;
}

bool ALIsAkaiDisc() {
  AkaiDisc* disc = ALLibrary();
  // MediumChecks is not run, so no pending error is taken here. The calls below do not ask for
  // this answer before they scan.
  return disc != nullptr && disc->drive.HasAkaiSignature();
}

int ALGetPartitionCount(int& count) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  if (const int code = MediumChecks(*disc)) return code;
  count = static_cast<int>(disc->partitions.size());
  return kALOk;
}

int ALGetVolumeCount(int partition, int& count) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  if (const int code = MediumChecks(*disc)) return code;
  if (partition < 0 || static_cast<size_t>(partition) >= disc->partitions.size()) return kALBadIndex;
  count = static_cast<int>(disc->partitions[static_cast<size_t>(partition)].volumes.size());
  return kALOk;
}

int ALGetVolume(int partition, int volume, ALVolumeInfo& info) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  DiscVolume* v = nullptr;
  if (const int code = VolumeChecks(*disc, partition, volume, v)) return code;
  info.partition = partition;
  info.volume = volume;
  CopyText(info.name, v->name);
  info.sampleCount = 0;
  info.programCount = 0;
  info.totalSize = 0;
  // The result does not matter here: a volume without readable entries is still a valid answer,
  // with counts and size of 0.
  EnsureDirectory(*disc, *v);
  for (const DiscEntry& e : v->entries) {
    info.totalSize += e.size;
    if (IsProgramKind(e.kind)) ++info.programCount;
    if (IsSampleKind(e.kind)) ++info.sampleCount;
  }
  return kALOk;
}

int ALGetSampleName(const ALVolumeInfo& volume, int sample, char* name) {
  return EntryName(volume, sample, name, false);
}

int ALFindSample(const ALVolumeInfo& volume, const char* name, int& sample) {
  return FindEntry(volume, name, sample, false);
}

int ALGetSample(const ALVolumeInfo& volume, const char* name, ALSampleHeader& header) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  DiscVolume* v = nullptr;
  if (const int code = VolumeChecks(*disc, volume, v)) return code;
  if (const int code = LoadCurrentSample(*disc, *v, name, false)) return code;
  const DiscSample& s = disc->currentSample;
  header.partition = volume.partition;
  header.volume = volume.volume;
  header.rootKey = s.rootKey;
  CopyText(header.name, s.name);
  header.frameCount = s.frameCount;
  header.start = s.start;
  header.end = s.end;
  // Stored modes 0 to 3 become 1 to 4. Another value leaves the field alone, so the caller must
  // have set it beforehand.
  if (s.loopMode <= 3) header.loopMode = s.loopMode + 1u;
  AkaiPickLoop(s, header.loopStart, header.loopLength);
  header.frequency = s.frequency;
  header.rate = s.rateFlag != 0 ? 44100 : 22050;
  header.fineTune = s.fineTune;
  header.semitoneTune = s.semitoneTune;
  return kALOk;
}

int ALLoadSample(const ALSampleHeader& header, int16_t*& frames, bool takeOwnership) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  DiscVolume* v = nullptr;
  if (const int code = VolumeChecks(*disc, header.partition & 0xFF, header.volume & 0xFF, v))
    return code;
  const std::string name = FieldText(header.name);
  if (const int code = LoadCurrentSample(*disc, *v, name.c_str(), true)) return code;
  // release() leaves currentSample without frames, so the library does not free what the caller
  // now owns; get() only lends them. On an earlier return `frames` is untouched.
  frames = takeOwnership ? disc->currentSample.frames.release() : disc->currentSample.frames.get();
  return kALOk;
}

int ALGetProgramName(const ALVolumeInfo& volume, int program, char* name) {
  return EntryName(volume, program, name, true);
}

int ALFindProgram(const ALVolumeInfo& volume, const char* name, int& program) {
  return FindEntry(volume, name, program, true);
}

int ALGetProgramWKeyGroups(const ALVolumeInfo& volume, const char* name, ALProgramHeader& header,
                           int capacity, ALKeyGroup* keyGroups) {
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  DiscVolume* v = nullptr;
  if (const int code = VolumeChecks(*disc, volume, v)) return code;
  DiscProgram& p = disc->currentProgram;
  if (AkaiLoadProgram(disc->reader, *v, name, p) != kAkaiOk) {
    platform::debugOutput("disc library: program \"" + std::string(name) + "\" not read");
    return kALProgramUnreadable;
  }
  header.partition = volume.partition;
  header.volume = volume.volume;
  CopyText(header.name, p.name);
  std::memcpy(header.bytes, p.bytes, sizeof header.bytes);
  const int count = static_cast<int>(p.keyGroups.size());
  // Tested after the header is filled, so a call with capacity 0 yields KeyGroupCount for sizing
  // the array. A null array is refused whatever the capacity, even for a program without
  // keygroups.
  if (keyGroups == nullptr || capacity < count) return kALArrayTooSmall;
  for (int k = 0; k < count; ++k) {
    const DiscKeyGroup& g = p.keyGroups[static_cast<size_t>(k)];
    ALKeyGroup& out = keyGroups[k];
    out = ALKeyGroup{};
    out.lowKey = g.bytes[0];
    out.highKey = g.bytes[1];
    out.fineTune = g.bytes[2];
    out.semitoneTune = g.bytes[3];
    std::memcpy(out.bytes, g.bytes + 4, sizeof out.bytes);
    // ALKeyGroup holds four zones; the clamped number is also what zoneCount reports, so callers
    // can loop on it.
    const int zones = std::min(g.zoneCount, 4);
    for (int z = 0; z < zones; ++z) {
      const DiscZone& dz = g.zones[z];
      ALZone& oz = out.zones[z];
      CopyText(oz.sampleName, dz.sampleName);
      oz.lowVelocity = dz.lowVelocity;
      oz.highVelocity = dz.highVelocity;
      oz.fineTune = dz.fineTune;
      oz.semitoneTune = dz.semitoneTune;
      std::memcpy(oz.zoneBytes, dz.zoneBytes, sizeof oz.zoneBytes);
      oz.playbackMode = dz.playbackMode;
      oz.rootKeyFlag = dz.rootKeyFlag;
      oz.zoneByte = dz.zoneByte;
      oz.zoneValue = dz.zoneValue;
    }
    out.zoneCount = static_cast<uint32_t>(zones);
    std::memcpy(out.tailBytes, g.tailBytes, sizeof out.tailBytes);
  }
  return kALOk;
}

int ALGetStereoPartner(const ALVolumeInfo& volume, const char* name, char* baseName,
                       char* partnerName) {
  baseName[0] = 0;
  // Looking one character past the limit tells a name of full length from one that is too long.
  // The length is tested first because name[length - 2] needs at least two characters.
  const size_t length = strnlen(name, kAkaiNameLength + 1);
  if (length < 3 || length > kAkaiNameLength || name[length - 2] != '-' ||
      (name[length - 1] != 'L' && name[length - 1] != 'R'))
    return kALOk;
  AkaiDisc* disc = ALLibrary();
  if (disc == nullptr) return kALNoDrive;
  DiscVolume* v = nullptr;
  if (const int code = VolumeChecks(*disc, volume, v)) return code;
  if (!EnsureDirectory(*disc, *v)) return kALOk;
  const size_t none = v->entries.size();
  const int self = FindSampleAt(*v, name, none, none);
  if (self < 0) return kALOk;
  char partner[kAkaiNameLength + 1] = {};
  std::memcpy(partner, name, length);
  partner[length - 1] = name[length - 1] == 'L' ? 'R' : 'L';
  const int other = FindSampleAt(*v, partner, static_cast<size_t>(self), none);
  if (other < 0) return kALOk;
  CopyText(partnerName, kAkaiNameLength + 1, partner);
  CopyText(baseName, kAkaiNameLength + 1, std::string(partner, length - 2).c_str());
  if (FindSampleAt(*v, baseName, static_cast<size_t>(self), static_cast<size_t>(other)) >= 0) {
    baseName[0] = 0;
    partnerName[0] = 0;
  }
  return kALOk;
}

int ALGetTuning(const ALKeyGroup& keyGroup, const ALSampleHeader& header, const ALZone& zone,
                int16_t& semitones, int16_t& cents) {
  semitones = static_cast<int16_t>(static_cast<int8_t>(zone.semitoneTune) +
                                   static_cast<int8_t>(keyGroup.semitoneTune) +
                                   static_cast<int8_t>(header.semitoneTune));
  cents = static_cast<int16_t>(FineCents(zone.fineTune, zone.semitoneTune) +
                               FineCents(keyGroup.fineTune, keyGroup.semitoneTune) +
                               FineCents(header.fineTune, header.semitoneTune));
  if (header.rate != 0 && header.frequency != 0) {
    const double t = 12.0 * std::log2(static_cast<double>(header.frequency) / header.rate);
    // Truncation gives both parts the sign of `t`. For 45000 at 44100, t is 0.3497, so 0 semitones
    // and 34 cents are subtracted. Cents are not carried into semitones, so their sum may pass
    // 100.
    const double n = std::trunc(t);
    semitones = static_cast<int16_t>(semitones - static_cast<int>(n));
    cents = static_cast<int16_t>(cents - static_cast<int>(std::trunc((t - n) * 100.0)));
  }
  return kALOk;
}

void AkaiPickLoop(const DiscSample& sample, uint32_t& loopStart, uint32_t& loopLength) {
  // Computed in 64 bits so that the largest frame count does not wrap to 0. A start equal to
  // frameCount still counts; with no loop below the sentinel both outputs stay 0.
  const uint64_t sentinel = uint64_t{sample.frameCount} + 1;
  uint64_t smallest = sentinel;
  for (const DiscLoop& loop : sample.loops) {
    // A blank slot ends the search, so loops stored after it are not considered.
    if (loop.end == 0 && loop.length == 0) break;
    if (loop.time != 0) smallest = std::min<uint64_t>(smallest, loop.end - loop.length);
  }
  loopStart = 0;
  loopLength = 0;
  if (smallest >= sentinel) return;
  for (const DiscLoop& loop : sample.loops) {
    if (loop.end - loop.length == smallest) {
      loopStart = static_cast<uint32_t>(smallest);
      loopLength = loop.length;
      return;
    }
  }
}

namespace {

// Ensembles that hold the library. Several live at once (the window run makes the next ensemble
// before the last one goes; a batch conversion has its own): the last one to go deletes it, so
// that no ensemble is left with the drives of another's deleted library.
std::atomic<int> gLibraryUsers{0};

void AcquireForEnsemble() {
  gLibraryUsers.fetch_add(1);
  ALCreate();
}

void ReleaseForEnsemble() {
  int users = gLibraryUsers.load();
  // A failed exchange reloads `users`, and a successful one leaves the old value there, so 1 below
  // means this call took the last use. From 2 the count goes to 1 and the library stays; at 0 a
  // surplus release changes nothing.
  while (users > 0 && !gLibraryUsers.compare_exchange_weak(users, users - 1)) {
  }
  if (users == 1) ALDestroy();
}

}  // namespace

void InstallDiscServices() {
  // Starts from the hooks already set, so those not named here are kept.
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.acquireDiscLibrary = &AcquireForEnsemble;
  hooks.releaseDiscLibrary = &ReleaseForEnsemble;
  hooks.deleteDiscDevice = &DeleteDiscDevice;
  SetEnsembleHooks(hooks);
}

}  // namespace akai
