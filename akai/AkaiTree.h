// The disc as a tree of objects: the drive set, a medium's partitions and each partition's
// volumes with their tables of samples, stereo pairs and programs. Every object is read from the
// disc library when first asked for and then kept, so browsing touches the disc once per object.
//
// Read operations answer 0, 1 (an invalid index, or more partitions than the tables hold), -1
// (no memory), -2 (the current drive holds no sampler medium) or the disc library's own code.
// The Get operations turn a failed read into a std::runtime_error at the point of use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "akai/AkaiDisc.h"
#include "base/Progress.h"

class TAkaiDevice;
class TAkaiPartition;
class TAkaiBank;
class TAkaiSample;
class TAkaiStereoSample;
class TAkaiProgram;

namespace akai {
// The sizes of the tables: indices at or above them count as invalid.
constexpr int32_t kTreePartitions = 2048;
constexpr int32_t kTreeVolumes = 2048;
constexpr int32_t kTreeSamples = 2048;
constexpr int32_t kTreePrograms = 2048;
constexpr int32_t kTreeDrives = 32;
// Codes of the tree besides the library's.
constexpr int32_t kTreeBadIndex = 1;
constexpr int32_t kTreeNoMemory = -1;
constexpr int32_t kTreeNoSamplerDisc = -2;
// The ensemble's release of its device (installed with the disc library).
void DeleteDiscDevice(TAkaiDevice* device);
}  // namespace akai

class TAkaiDevice {
 public:
  TAkaiDevice();
  virtual ~TAkaiDevice();
  TAkaiDevice(const TAkaiDevice&) = delete;
  TAkaiDevice& operator=(const TAkaiDevice&) = delete;

  // Lists the drives anew and selects the preferred one (or the only one).
  int32_t ScanDrives(int32_t preferred);
  std::string GetDriveName(int32_t n) const;
  int32_t SelectDrive(int32_t n);
  // Whether the device is open and its drive still holds a readable sampler medium.
  bool IsReady();
  int32_t CheckPartitionIndex(int32_t i) const;
  int32_t GetNumPartitions() const { return mPartitionCount; }
  int32_t ReadPartition(int32_t i);
  TAkaiPartition* GetPartition(int32_t i);
  int32_t EndAccess();
  // Deletes every partition object.
  void DeletePartitions();

  int32_t mDriveCount = 0;
  std::vector<std::string> mDriveNames;
  uint8_t mDriveLetters[akai::kTreeDrives] = {};
  int32_t mCurrentDrive = -1;
  int32_t mOpen = 0;
  int32_t mPartitionCount = 0;
  TAkaiPartition* mPartitions[akai::kTreePartitions] = {};
  akai::ALDriveInfo mDriveInfo{};
};

class TAkaiPartition {
 public:
  TAkaiPartition(TAkaiDevice* device, int32_t index);
  virtual ~TAkaiPartition();
  TAkaiPartition(const TAkaiPartition&) = delete;
  TAkaiPartition& operator=(const TAkaiPartition&) = delete;

  int32_t Init();
  int32_t CheckVolumeIndex(int32_t i) const;
  int32_t ReadVolume(int32_t i);
  TAkaiBank* GetVolume(int32_t i);
  int32_t SetVolume(int32_t i, TAkaiBank* bank);
  int32_t GetNumVolumes() const { return mVolumeCount; }
  int32_t GetIndex() const { return mIndex; }

  TAkaiDevice* mpDevice;
  int32_t mIndex;
  int32_t mVolumeCount = 0;
  TAkaiBank* mVolumes[akai::kTreeVolumes] = {};
};

class TAkaiBank : public TProgressWorker {
 public:
  TAkaiBank(TAkaiPartition* partition, const akai::ALVolumeInfo& info);
  ~TAkaiBank() override;

  const akai::ALVolumeInfo& GetVolumeInfo() const { return mVolumeInfo; }
  const char* GetName() const { return mVolumeInfo.name; }
  int32_t GetNumSamples() const { return mVolumeInfo.sampleCount; }
  int32_t GetNumPrograms() const { return mVolumeInfo.programCount; }
  int32_t CheckSampleIndex(int32_t i) const;
  int32_t CheckProgramIndex(int32_t i) const;
  int32_t ReadSample(int32_t i);
  TAkaiSample* GetSample(int32_t i);
  int32_t ReadProgram(int32_t i);
  TAkaiProgram* GetProgram(int32_t i);
  int32_t ReadStereoSample(int32_t i);
  TAkaiSample* GetSampleByName(const char* name);
  TAkaiStereoSample* GetStereoSampleByName(const char* name);
  void ForgetStereoSample(TAkaiStereoSample* pair);
  void ClearSamples();

  akai::ALVolumeInfo mVolumeInfo;
  TAkaiPartition* mpPartition;
  TAkaiSample* mSamples[akai::kTreeSamples] = {};
  TAkaiStereoSample* mStereoSamples[akai::kTreeSamples] = {};
  TAkaiProgram* mPrograms[akai::kTreePrograms] = {};
};
