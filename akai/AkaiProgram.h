// A volume's programs, keygroups and samples, and their import into a sample map: one map entry
// per velocity zone that passes the filter, with the keygroup's keys, the zone's velocities,
// tuning, pan and loop, and the sample's 16-bit frames copied into a shared audio buffer. Two
// samples NAME-L and NAME-R used by zones of one keygroup become one two-channel entry.
#pragma once

#include <cstdint>
#include <string>

#include "akai/AkaiDisc.h"
#include "akai/SampleFilter.h"
#include "base/Progress.h"
#include "qb/FileName.h"

class TAkaiBank;
class TAkaiKeyGroup;
class TAudioFileMap;
class TAudioFileMapEntry;

namespace akai {
constexpr int32_t kProgramKeyGroupSlots = 512;
// The question text after the sample's file name when its data cannot be read.
constexpr const char* kSampleFailurePrefix = "Failure while reading AKAI-Sample data of sample ";
constexpr const char* kSampleFailureSuffix =
    ".\nIf you want to continue reading the next sample, click Ok.\nOn cancel, the whole "
    "import-action will be aborted.";
}  // namespace akai

class TAkaiProgram : public TProgressWorker {
 public:
  TAkaiProgram(TAkaiBank* volume, const char* name);
  ~TAkaiProgram() override;

  int32_t Init();
  const char* GetName() const { return mName; }
  int32_t GetIndex() const { return mProgramIndex; }
  int32_t ReadProgramData();
  void GetProgramData();
  bool IsDataRead() const { return mDataRead; }
  int32_t GetNumKeyGroups() const { return mDataRead ? mHeader.KeyGroupCount() : 0; }
  TAkaiKeyGroup* GetKeyGroup(int32_t i) const;
  int32_t CheckKeyGroupIndex(int32_t i) const;
  int32_t ReadKeyGroupSamples(int32_t i);
  void LoadKeyGroupSamples(int32_t i);
  void ImportIntoMap(TAudioFileMap& map, const std::string& folder, const akai::TSampleFilter& filter);
  TAkaiBank* GetVolume() const { return mpVolume; }

 private:
  TAkaiBank* mpVolume;
  TAkaiKeyGroup* mKeyGroups[akai::kProgramKeyGroupSlots] = {};
  char mName[13] = {};
  int32_t mProgramIndex = -1;
  akai::ALProgramHeader mHeader{};
  bool mDataRead = false;
};

class TAkaiSample;
class TAkaiStereoSample;

class TAkaiKeyGroup : public TProgressWorker {
 public:
  TAkaiKeyGroup(TAkaiProgram* program, const akai::ALKeyGroup& record);
  ~TAkaiKeyGroup() override = default;

  int32_t LoadSamples();
  int32_t AddToMap(TAudioFileMap& map, const std::string& folder, const akai::TSampleFilter& filter);
  void SetupEntry(TAudioFileMapEntry& entry, const akai::ALSampleHeader& header,
                  const akai::ALZone& zone) const;
  const akai::ALKeyGroup& GetRecord() const { return mKeyGroup; }
  TAkaiSample* GetMonoSample(int32_t zone) const { return mMono[zone]; }
  TAkaiStereoSample* GetStereoSample(int32_t zone) const { return mStereo[zone]; }

 private:
  TAkaiProgram* mpProgram;
  TAkaiSample* mMono[4] = {};
  TAkaiStereoSample* mStereo[4] = {};
  akai::ALKeyGroup mKeyGroup;
};

class TAkaiSample {
 public:
  TAkaiSample(TAkaiBank* volume, const char* name);
  virtual ~TAkaiSample() = default;
  TAkaiSample(const TAkaiSample&) = delete;
  TAkaiSample& operator=(const TAkaiSample&) = delete;

  virtual int32_t ReadHeader();
  // Fills a new audio buffer from the disc and hands it to the entry under the file name.
  virtual int32_t LoadIntoEntry(TAudioFileMapEntry& entry, const VM::QB::FileName& file);

  int32_t Init();
  const akai::ALSampleHeader* GetHeader();
  int32_t LoadData(const akai::ALSampleHeader& header, int16_t* destination);
  int32_t GetKind() const { return mKind; }
  const std::string& GetFileName() const { return mFileName; }
  const char* GetName() const { return mName; }

 protected:
  TAkaiBank* mpVolume;
  char mName[13] = {};
  char mSecondName[13] = {};
  akai::ALSampleHeader mHeader[2] = {};
  bool mHeaderRead = false;
  bool mSecondHeaderRead = false;
  std::string mFileName;
  VM::QB::FileName mFile;
  int32_t mKind = 1;
};

class TAkaiStereoSample : public TAkaiSample {
 public:
  TAkaiStereoSample(TAkaiBank* volume, const char* leftName, const char* rightName);
  ~TAkaiStereoSample() override;

  int32_t Init();
  int32_t ReadHeader() override;
  int32_t LoadIntoEntry(TAudioFileMapEntry& entry, const VM::QB::FileName& file) override;
};
