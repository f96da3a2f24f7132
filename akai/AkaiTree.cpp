/*
 * Walks from a drive down to partitions, volumes, samples, stereo pairs and programs, building
 * each object on first request. The levels share a pattern: a Check call tests the index, a Read
 * call builds the object and stores it in its parent's slot, and a Get call runs the Read and
 * hands out the slot's pointer. Parents own their children, so choosing another drive deletes the
 * whole tree and ends every pointer taken from it. A stereo pair is special, as one object fills
 * two slots. ScanDrives or SelectDrive must open a drive first, because the partition count is
 * zero until then.
 */
#include "akai/AkaiTree.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "akai/AkaiProgram.h"

using namespace akai;

namespace {

constexpr const char* kPartitionError = "Couldn't access AKAI Partition!";
constexpr const char* kVolumeError = "Couldn't access AKAI Volume!";
constexpr const char* kSampleError = "Couldn't access AKAI Sample!";
constexpr const char* kProgramError = "Couldn't access AKAI Program!";

// The table size is a limit of its own because count comes from the disc library: with a count of
// 3000 and 2048 slots, index 2500 is refused.
bool Valid(int32_t i, int32_t count, int32_t slots) { return i >= 0 && i < count && i < slots; }

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// ---- device ----

void akai::DeleteDiscDevice(TAkaiDevice* device) { delete device; }

TAkaiDevice::TAkaiDevice() = default;

TAkaiDevice::~TAkaiDevice() { DeletePartitions(); }

// Emptying each slot after the delete lets the next ReadPartition build the object anew.
void TAkaiDevice::DeletePartitions() {
  for (TAkaiPartition*& p : mPartitions) {
    delete p;
    p = nullptr;
  }
}

// With three drives, a preferred value of 1 opens the second and 5 opens none. A single drive is
// opened whatever preferred says.
int32_t TAkaiDevice::ScanDrives(int32_t preferred) {
  mOpen = 0;
  int count = 0;
  if (const int code = ALGetDriveCount(count)) return code;
  // mDriveLetters has kTreeDrives entries, so further drives are left out.
  mDriveCount = std::min<int32_t>(count, kTreeDrives);
  mDriveNames.clear();
  for (int32_t n = 0; n < mDriveCount; ++n) {
    if (const int code = ALGetDriveInfo(n, mDriveInfo)) return code;
    mDriveLetters[n] = mDriveInfo.driveLetter;
    std::string name = mDriveInfo.hardDisk ? "HD " : "CD ";
    // strnlen stops at the end of the field, so a vendor or product that fills it needs no
    // terminator.
    name += std::string(mDriveInfo.vendor, strnlen(mDriveInfo.vendor, sizeof mDriveInfo.vendor));
    name += std::string(mDriveInfo.product, strnlen(mDriveInfo.product, sizeof mDriveInfo.product));
    mDriveNames.push_back(TrimmedRight(name));
  }
  if (preferred >= 0 && preferred < mDriveCount) return SelectDrive(preferred);
  if (mDriveCount == 1) return SelectDrive(0);
  return 0;
}

std::string TAkaiDevice::GetDriveName(int32_t n) const {
  if (n < 0 || static_cast<size_t>(n) >= mDriveNames.size() || n >= mDriveCount) return {};
  return mDriveNames[static_cast<size_t>(n)];
}

int32_t TAkaiDevice::SelectDrive(int32_t n) {
  // The partitions read so far belong to the disc of the drive chosen before.
  DeletePartitions();
  mCurrentDrive = n;
  // Stays zero until the count is known, so every partition index is refused if a step below
  // fails.
  mPartitionCount = 0;
  if (const int code = ALSelectDrive(n)) {
    mOpen = 0;
    return code;
  }
  if (const int code = ALGetDriveInfo(n, mDriveInfo)) {
    mOpen = 0;
    return code;
  }
  if (!ALIsAkaiDisc()) {
    mOpen = 0;
    return kTreeNoSamplerDisc;
  }
  mOpen = 1;
  int count = 0;
  if (const int code = ALGetPartitionCount(count)) return code;
  if (count > kTreePartitions) return kTreeBadIndex;
  mPartitionCount = count;
  return 0;
}

// While open, asks the drive again on each call and closes the device once the medium is gone.
// Putting the disc back does not reopen it; that takes a new SelectDrive.
bool TAkaiDevice::IsReady() {
  if (!mOpen) return false;
  if (mCurrentDrive < 0) {
    mOpen = 0;
  } else if (ALGetDriveInfo(mCurrentDrive, mDriveInfo) != 0 || !ALIsAkaiDisc()) {
    mOpen = 0;
  }
  return mOpen != 0;
}

int32_t TAkaiDevice::CheckPartitionIndex(int32_t i) const {
  return Valid(i, mPartitionCount, kTreePartitions) ? 0 : 1;
}

int32_t TAkaiDevice::ReadPartition(int32_t i) {
  if (CheckPartitionIndex(i)) return kTreeBadIndex;
  if (mPartitions[i] != nullptr) return 0;
  auto* p = new (std::nothrow) TAkaiPartition(this, i);
  if (p == nullptr) return kTreeNoMemory;
  // The slot is filled only after Init succeeds, so a failed read leaves it empty and a later call
  // tries again.
  if (const int32_t code = p->Init()) {
    delete p;
    return code;
  }
  mPartitions[i] = p;
  return 0;
}

// An index out of range gives null, but a valid index whose read fails throws, so callers have to
// expect both.
TAkaiPartition* TAkaiDevice::GetPartition(int32_t i) {
  if (CheckPartitionIndex(i)) return nullptr;
  if (ReadPartition(i) != 0 || mPartitions[i] == nullptr) throw std::runtime_error(kPartitionError);
  return mPartitions[i];
}

int32_t TAkaiDevice::EndAccess() { return ALEndAccess(); }

// ---- partition ----

TAkaiPartition::TAkaiPartition(TAkaiDevice* device, int32_t index) : mpDevice(device), mIndex(index) {}

TAkaiPartition::~TAkaiPartition() {
  for (TAkaiBank*& v : mVolumes) {
    TAkaiBank* bank = v;
    // Emptied before the delete, so the bank's destructor, which searches these slots for itself,
    // finds nothing to clear.
    v = nullptr;
    delete bank;
  }
}

int32_t TAkaiPartition::Init() {
  int count = 0;
  const int code = ALGetVolumeCount(mIndex, count);
  if (code == 0) mVolumeCount = count;
  return code;
}

int32_t TAkaiPartition::CheckVolumeIndex(int32_t i) const { return Valid(i, mVolumeCount, kTreeVolumes) ? 0 : 1; }

int32_t TAkaiPartition::ReadVolume(int32_t i) {
  if (CheckVolumeIndex(i)) return kTreeBadIndex;
  if (mVolumes[i] != nullptr) return 0;
  ALVolumeInfo info{};
  if (const int code = ALGetVolume(mIndex, i, info)) return code;
  auto* bank = new (std::nothrow) TAkaiBank(this, info);
  if (bank == nullptr) return kTreeNoMemory;
  if (SetVolume(i, bank) != 0) delete bank;
  return 0;
}

TAkaiBank* TAkaiPartition::GetVolume(int32_t i) {
  if (CheckVolumeIndex(i)) return nullptr;
  if (ReadVolume(i) != 0 || mVolumes[i] == nullptr) throw std::runtime_error(kVolumeError);
  return mVolumes[i];
}

// Only overwrites the pointer and never deletes what the slot held. The bank's destructor depends
// on this when it passes null to take itself out.
int32_t TAkaiPartition::SetVolume(int32_t i, TAkaiBank* bank) {
  if (CheckVolumeIndex(i)) return 1;
  mVolumes[i] = bank;
  return 0;
}

// ---- volume ----

TAkaiBank::TAkaiBank(TAkaiPartition* partition, const ALVolumeInfo& info)
    : mVolumeInfo(info), mpPartition(partition) {}

TAkaiBank::~TAkaiBank() {
  ClearSamples();
  for (TAkaiProgram*& p : mPrograms) {
    delete p;
    p = nullptr;
  }
  // A bank deleted on its own must not leave its partition with a dangling pointer.
  if (mpPartition != nullptr) {
    for (int32_t i = 0; i < kTreeVolumes; ++i) {
      if (mpPartition->mVolumes[i] == this) mpPartition->SetVolume(i, nullptr);
    }
  }
}

int32_t TAkaiBank::CheckSampleIndex(int32_t i) const {
  return Valid(i, mVolumeInfo.sampleCount, kTreeSamples) ? 0 : 1;
}

int32_t TAkaiBank::CheckProgramIndex(int32_t i) const {
  return Valid(i, mVolumeInfo.programCount, kTreePrograms) ? 0 : 1;
}

int32_t TAkaiBank::ReadSample(int32_t i) {
  if (CheckSampleIndex(i)) return kTreeBadIndex;
  if (mSamples[i] != nullptr) return 0;
  char name[13] = {};
  if (const int code = ALGetSampleName(mVolumeInfo, i, name)) return code;
  auto* sample = new (std::nothrow) TAkaiSample(this, name);
  if (sample == nullptr) return kTreeNoMemory;
  if (const int32_t code = sample->Init()) {
    delete sample;
    return code;
  }
  mSamples[i] = sample;
  return 0;
}

TAkaiSample* TAkaiBank::GetSample(int32_t i) {
  if (CheckSampleIndex(i)) return nullptr;
  if (ReadSample(i) != 0 || mSamples[i] == nullptr) throw std::runtime_error(kSampleError);
  return mSamples[i];
}

int32_t TAkaiBank::ReadProgram(int32_t i) {
  if (CheckProgramIndex(i)) return kTreeBadIndex;
  if (mPrograms[i] != nullptr) return 0;
  char name[13] = {};
  if (const int code = ALGetProgramName(mVolumeInfo, i, name)) return code;
  auto* program = new (std::nothrow) TAkaiProgram(this, name);
  if (program == nullptr) return kTreeNoMemory;
  if (const int32_t code = program->Init()) {
    delete program;
    return code;
  }
  mPrograms[i] = program;
  return 0;
}

// Unlike GetSample and GetVolume, this throws for an index out of range too and never returns
// null.
TAkaiProgram* TAkaiBank::GetProgram(int32_t i) {
  if (CheckProgramIndex(i) || ReadProgram(i) != 0 || mPrograms[i] == nullptr) throw std::runtime_error(kProgramError);
  return mPrograms[i];
}

// Builds the pair from either half: the partner's name is worked out from sample i, its index j is
// looked up, and both slots receive the same object.
int32_t TAkaiBank::ReadStereoSample(int32_t i) {
  if (CheckSampleIndex(i)) return kTreeBadIndex;
  if (mStereoSamples[i] != nullptr) return 0;
  char a[13] = {};
  if (const int code = ALGetSampleName(mVolumeInfo, i, a)) return code;
  char base[13] = {};
  char partner[13] = {};
  if (const int code = ALGetStereoPartner(mVolumeInfo, a, base, partner)) return code;
  if (base[0] == 0) return kTreeBadIndex;
  const size_t length = strnlen(a, sizeof a);
  // The pair's constructor wants the left name first. Starting from "BASS C1   -R", the partner
  // "BASS C1   -L" becomes left and the sample's own name goes right.
  const bool right = length > 0 && a[length - 1] == 'R';
  const char* left = right ? partner : a;
  const char* rightName = right ? a : partner;
  int j = -1;
  if (const int code = ALFindSample(mVolumeInfo, partner, j)) return code;
  if (CheckSampleIndex(j)) return kTreeBadIndex;
  auto* pair = new (std::nothrow) TAkaiStereoSample(this, left, rightName);
  if (pair == nullptr) return kTreeNoMemory;
  if (const int32_t code = pair->Init()) {
    delete pair;
    return code;
  }
  mStereoSamples[i] = pair;
  mStereoSamples[j] = pair;
  return 0;
}

TAkaiSample* TAkaiBank::GetSampleByName(const char* name) {
  int index = -1;
  if (ALFindSample(mVolumeInfo, name, index) != 0) return nullptr;
  // Lookup by name reports every failure as null, so the exception of GetSample must not escape.
  try {
    return GetSample(index);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

TAkaiStereoSample* TAkaiBank::GetStereoSampleByName(const char* name) {
  int index = -1;
  // The index is tested here because it is used directly on mStereoSamples below.
  if (ALFindSample(mVolumeInfo, name, index) != 0 || CheckSampleIndex(index)) return nullptr;
  if (ReadStereoSample(index) != 0) return nullptr;
  return mStereoSamples[index];
}

// Empties the slots without deleting the pair. The whole table is searched, since a pair sits in
// two places.
void TAkaiBank::ForgetStereoSample(TAkaiStereoSample* pair) {
  for (TAkaiStereoSample*& s : mStereoSamples) {
    if (s == pair) s = nullptr;
  }
}

// Each slot is read afresh when the loop reaches it. Deleting a pair at its first slot has already
// emptied the second, which is what prevents a double delete.
void TAkaiBank::ClearSamples() {
  for (TAkaiStereoSample*& s : mStereoSamples) {
    // The pair's destructor clears both of its slots.
    if (s != nullptr) delete s;
  }
  for (TAkaiSample*& s : mSamples) {
    delete s;
    s = nullptr;
  }
}
