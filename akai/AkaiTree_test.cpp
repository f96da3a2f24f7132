// The disc tree reads each object once and keeps it; the drive names; the index checks and the
// errors of the Get operations; stereo pairs held in both slots; the entry fields of a zone.
#include "akai/AkaiTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "akai/AkaiProgram.h"
#include "akai/AkaiTestSupport.h"
#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"

namespace {

using namespace akai;

// Gives each test a fresh disc library whose drives include the two generated images. The device
// is destroyed with the fixture, after TearDown, so the tree's destructors run when the library is
// already gone and must do without it.
class DiscTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string list = akai::testing::DiscImagePath("good") + ":" + akai::testing::DiscImagePath("import");
    ::setenv("QUORBEL_DISC_IMAGES", list.c_str(), 1);
    // A library left from before is dropped first, and the new one is made after the variable is
    // set, so that it can find the images.
    ALDestroy();
    ALCreate();
  }
  void TearDown() override {
    ALDestroy();
    ::unsetenv("QUORBEL_DISC_IMAGES");
  }
  // Looks the image up by path because its position among the drives is not fixed. On failure the
  // result is -1, which ScanDrives takes as no preference.
  int32_t DriveOf(const std::string& image) {
    ALLibrary()->drive.EnumerateDrives();
    const auto& drives = ALLibrary()->drive.Drives();
    for (size_t i = 0; i < drives.size(); ++i)
      if (drives[i].devicePath == akai::testing::DiscImagePath(image)) return static_cast<int32_t>(i);
    ADD_FAILURE() << "no drive " << image;
    return -1;
  }
  TAkaiDevice device;
};

TEST_F(DiscTree, DriveNamesAndWhichDriveOpens) {
  ALLibrary()->drive.EnumerateDrives();
  RawDriveInfo cd;
  // The padding is deliberate: blanks inside the joined name must survive while those at its end
  // go, giving "CD ABC     CDROM 1".
  cd.vendor = "ABC     ";
  cd.product = "CDROM 1         ";
  cd.kind = DriveKind::image;
  // No such file exists, so the drive is listed but holds no disc to open.
  cd.devicePath = "/nonexistent/disc.img";
  RawDriveInfo hd = cd;
  hd.vendor = "XY";
  hd.product = "DISK  ";
  // Device type 0 is what the HD prefix is expected for; the other drive keeps the default type
  // and is expected as CD.
  hd.deviceType = 0;
  ALLibrary()->drive.AddDrive(cd);
  ALLibrary()->drive.AddDrive(hd);
  // Several drives and no preferred one: none is opened.
  EXPECT_EQ(device.ScanDrives(-1), 0);
  // Still the initial value, which shows that SelectDrive did not run.
  EXPECT_EQ(device.mCurrentDrive, -1);
  EXPECT_FALSE(device.mOpen);
  const int32_t n = device.mDriveCount;
  // Two images and the two added drives make at least four. The added ones come last, at n - 2 and
  // n - 1.
  ASSERT_GE(n, 4);
  EXPECT_EQ(device.GetDriveName(n - 2), "CD ABC     CDROM 1");
  EXPECT_EQ(device.GetDriveName(n - 1), "HD XYDISK");
  EXPECT_EQ(device.GetDriveName(n), "");
  // A drive without a sampler medium.
  EXPECT_EQ(device.ScanDrives(n - 2), kTreeNoSamplerDisc);
  EXPECT_FALSE(device.mOpen);
  EXPECT_FALSE(device.IsReady());
  // Null and not an exception, because the failed selection left a partition count of zero and
  // index 0 is out of range.
  EXPECT_EQ(device.GetPartition(0), nullptr);
  // The image opens and counts its partitions.
  EXPECT_EQ(device.ScanDrives(DriveOf("good")), 0);
  EXPECT_TRUE(device.mOpen);
  EXPECT_EQ(device.GetNumPartitions(), 2);
  EXPECT_TRUE(device.IsReady());
}

TEST_F(DiscTree, ObjectsAreReadOnceAndIndicesChecked) {
  ASSERT_EQ(device.ScanDrives(DriveOf("good")), 0);
  // The image has two partitions, so 2 is the first index out of range.
  EXPECT_EQ(device.GetPartition(2), nullptr);
  EXPECT_EQ(device.GetPartition(-1), nullptr);
  TAkaiPartition* p = device.GetPartition(0);
  ASSERT_NE(p, nullptr);
  // The same pointer shows that the second call used the stored object and did not build another.
  EXPECT_EQ(device.GetPartition(0), p);
  EXPECT_EQ(p->GetVolume(p->GetNumVolumes()), nullptr);
  TAkaiBank* bank = p->GetVolume(0);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(p->GetVolume(0), bank);
  EXPECT_STREQ(bank->GetName(), "VOL A");
  EXPECT_EQ(bank->GetSample(bank->GetNumSamples()), nullptr);
  TAkaiSample* s = bank->GetSample(0);
  EXPECT_EQ(bank->GetSample(0), s);
  EXPECT_EQ(bank->GetSampleByName("NOSUCH"), nullptr);
  TAkaiProgram* program = bank->GetProgram(0);
  EXPECT_EQ(bank->GetProgram(0), program);
  EXPECT_GE(program->GetIndex(), 0);
  try {
    // One past the last program. GetSample answers null in this position, but GetProgram throws.
    bank->GetProgram(bank->GetNumPrograms());
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Couldn't access AKAI Program!");
  }
}

TEST_F(DiscTree, AStereoPairSitsInBothSlotsAndIsOwnedOnce) {
  ASSERT_EQ(device.ScanDrives(DriveOf("import")), 0);
  TAkaiBank* bank = device.GetPartition(0)->GetVolume(0);
  // The name fills all twelve characters, with the blanks before the suffix belonging to it.
  TAkaiStereoSample* pair = bank->GetStereoSampleByName("BASS C1   -L");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(bank->GetStereoSampleByName("BASS C1   -R"), pair);
  EXPECT_EQ(pair->GetKind(), 2);
  // The file name drops the "-L" and turns each blank of the remaining ten characters into an
  // underscore.
  EXPECT_EQ(pair->GetFileName(), "BASS_C1___");
  EXPECT_STREQ(pair->GetName(), "BASS C1   -L");
  // No partner: no pair.
  EXPECT_EQ(bank->GetStereoSampleByName("PIANO-L"), nullptr);
  EXPECT_EQ(bank->GetStereoSampleByName("PAD"), nullptr);
  // Deleted directly and not through the bank, so the pair itself has to clear both slots.
  delete pair;
  for (TAkaiStereoSample* slot : bank->mStereoSamples) EXPECT_EQ(slot, nullptr);
  // Made again, and released once by ClearSamples (the sanitizer build sees a double delete).
  ASSERT_NE(bank->GetStereoSampleByName("BASS C1   -R"), nullptr);
  bank->ClearSamples();
  for (TAkaiStereoSample* slot : bank->mStereoSamples) EXPECT_EQ(slot, nullptr);
}

TEST_F(DiscTree, AProgramWithoutKeyGroupsCannotBeRead) {
  ASSERT_EQ(device.ScanDrives(DriveOf("import")), 0);
  TAkaiBank* bank = device.GetPartition(0)->GetVolume(0);
  for (int32_t i = 0; i < bank->GetNumPrograms(); ++i) {
    TAkaiProgram* program = bank->GetProgram(i);
    // Found by name, so the test does not depend on the order of the programs in the volume.
    if (std::string(program->GetName()) != "ZEROKG") continue;
    try {
      // GetProgram succeeded for this program, so the error belongs to the later step that reads
      // its data.
      program->GetProgramData();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Couldn't access AKAI Program Data!");
    }
    EXPECT_EQ(program->CheckKeyGroupIndex(0), 1);
    EXPECT_EQ(program->ReadKeyGroupSamples(0), -1);
    // Leaves before the failure after the loop, which is meant for a volume that lacks the
    // program.
    return;
  }
  ADD_FAILURE() << "no program ZEROKG";
}

TEST(DiscZoneEntry, TheFieldsAZoneGivesItsEntry) {
  struct Case {
    const char* what;
    uint8_t keyLow, keyHigh, velLow, velHigh, rootFlag, pan, mode, headerRoot;
    uint32_t loopStart, loopLength;
    int32_t frames;
    int32_t wantKeyLow, wantKeyHigh, wantVelLow, wantVelHigh, wantRoot;
    float wantPan;
    int32_t wantLoopOn, wantParam3, wantLoopStart, wantLoopEnd;
  };
  // With mode 0 a loop needs more than 10 frames: 11 switches it on and 10 does not, though the
  // loop points are set either way. Modes 3 and 4 keep it off even at 500. The end is start plus
  // length, held to the frame count: 900 + 500 gives 1400, so 1000 is expected. With the root flag
  // clear, the root is the low key 40 and not the header's 50.
  const Case cases[] = {
      {"loop of 11", 36, 47, 0, 127, 1, 0xE7, 0, 50, 100, 11, 1000, 36, 47, 0, 127, 50, -0.5f, 1, 0, 100, 111},
      {"loop of 10", 36, 47, 0, 127, 1, 0, 0, 50, 100, 10, 1000, 36, 47, 0, 127, 50, 0.0f, 0, 0, 100, 110},
      {"mode 1", 36, 47, 0, 127, 1, 50, 1, 50, 100, 11, 1000, 36, 47, 0, 127, 50, 1.0f, 1, 1, 100, 111},
      {"mode 3", 36, 47, 0, 127, 1, 0xCE, 3, 50, 100, 500, 1000, 36, 47, 0, 127, 50, -1.0f, 0, 0, 100, 600},
      {"mode 4", 36, 47, 0, 127, 1, 0, 4, 50, 100, 500, 1000, 36, 47, 0, 127, 50, 0.0f, 0, 0, 100, 600},
      {"root flag clear", 40, 47, 5, 60, 0, 0, 0, 50, 0, 0, 1000, 40, 47, 5, 60, 40, 0.0f, 0, 0, 0, 0},
      {"above 127", 200, 250, 130, 255, 1, 0, 0, 200, 0, 0, 1000, 127, 127, 127, 127, 127, 0.0f, 0, 0, 0, 0},
      {"loop past the end", 0, 10, 0, 127, 1, 0, 0, 60, 900, 500, 1000, 0, 10, 0, 127, 60, 0.0f, 1, 0, 900, 1000},
      {"loop start past the end", 0, 10, 0, 127, 1, 0, 0, 60, 2000, 500, 1000, 0, 10, 0, 127, 60, 0.0f, 1, 0, 1000, 1000},
  };
  TAudioFileMap map(nullptr, false);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ALKeyGroup record{};
    record.lowKey = c.keyLow;
    record.highKey = c.keyHigh;
    record.semitoneTune = 3;
    record.zoneCount = 1;
    ALZone& zone = record.zones[0];
    zone.lowVelocity = c.velLow;
    zone.highVelocity = c.velHigh;
    zone.rootKeyFlag = c.rootFlag;
    // The byte counts as signed, with 50 as full scale: 0xE7 is -25 and gives -0.5, and 0xCE is
    // -50 and gives -1.0.
    zone.zoneBytes[2] = c.pan;
    zone.playbackMode = c.mode;
    ALSampleHeader header{};
    header.rootKey = c.headerRoot;
    header.start = 7;
    header.end = 900;
    header.loopStart = c.loopStart;
    header.loopLength = c.loopLength;
    header.frequency = 22050;
    header.rate = 44100;  // an octave below its rate: 12 semitones up
    TAudioFileMapEntry entry(&map);
    // The length of this buffer, 1000 frames, is the limit for the loop points; the header's end
    // of 900 is not.
    EPtr<IAudioBuf> data(CreateAudioBuf(0, 0, 16, 1, 22050, c.frames, 0));
    entry.SetSampleData(VM::QB::FileName("/zone-entry-" + std::to_string(n++) + ".wav"), data.Get());
    // The null program works because SetupEntry must get everything from the record, the header
    // and the zone.
    TAkaiKeyGroup(nullptr, record).SetupEntry(entry, header, zone);
    EXPECT_EQ(entry.mKeyLow, c.wantKeyLow);
    EXPECT_EQ(entry.mKeyHigh, c.wantKeyHigh);
    EXPECT_EQ(entry.mVelLow, c.wantVelLow);
    EXPECT_EQ(entry.mVelHigh, c.wantVelHigh);
    EXPECT_EQ(entry.mRootKey, c.wantRoot);
    // 3 semitones from the keygroup plus 12 from the frequency ratio.
    EXPECT_EQ(entry.mTune, 15);
    EXPECT_FLOAT_EQ(entry.mFine, 0.0f);
    EXPECT_FLOAT_EQ(entry.mGain, 0.0f);
    EXPECT_FLOAT_EQ(entry.mPan, c.wantPan);
    EXPECT_EQ(entry.mSampleStart, 7);
    EXPECT_EQ(entry.mSampleEnd, 900);
    EXPECT_EQ(entry.mReverse, 0);
    EXPECT_EQ(entry.mLoopOn, c.wantLoopOn);
    EXPECT_EQ(entry.mLoopAlternating, 0);
    EXPECT_EQ(entry.mLoopParam3, c.wantParam3);
    EXPECT_EQ(entry.mLoopStart, c.wantLoopStart);
    EXPECT_EQ(entry.mLoopEnd, c.wantLoopEnd);
    EXPECT_EQ(entry.mPhaseAlign, 0);
    EXPECT_EQ(entry.mTempo, 85);
    entry.ReleaseBuffer();
  }
}

}  // namespace
