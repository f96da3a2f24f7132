/*
 * Runs the library's calls over generated disc images and compares the answers with the images'
 * known contents. The DiscLibrary fixture hands the images to the drive layer through an
 * environment variable and makes a new library for each of its tests. A test then selects a drive
 * by image name and fetches volume records, which the sample and program calls take back.
 * VanishingDisc adds a private copy of one image that can be cut or rewritten while its drive
 * stays selected. The tuning and loop tests need no disc and call the arithmetic directly.
 */
#include "akai/AkaiDisc.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "akai/AkaiTestSupport.h"

namespace akai {
namespace {

using testing::DiscImagePath;
using testing::LoadDiscImage;

const char* const kImages[] = {"good", "signature4", "signature5", "count255", "wrapsizes",
                               "badvolumename", "stereo"};

// The generated sample words: word w is (int16) (w * 131 + 7).
int16_t Word(uint32_t w) { return static_cast<int16_t>(static_cast<uint16_t>(w * 131 + 7)); }

// A library whose drive list holds the generated images (and any real drive of the machine),
// driven through the calls only.
class DiscLibrary : public ::testing::Test {
 protected:
  // The variable is set before the library exists, so that its first enumeration can see the
  // images. A derived fixture puts its own path into `extraImages` before it calls this.
  void SetUp() override {
    std::string list;
    for (const char* image : kImages) list += DiscImagePath(image) + ":";
    list += extraImages;
    ::setenv("QUORBEL_DISC_IMAGES", list.c_str(), 1);
    // ALCreate keeps an existing object, so one left from elsewhere has to go first, or its drive
    // list and selection would carry over.
    ALDestroy();
    ALCreate();
  }
  void TearDown() override {
    ALDestroy();
    ::unsetenv("QUORBEL_DISC_IMAGES");
  }
  // The drive index of an image by its file name (products hold 16 characters).
  int DriveOf(std::string file) {
    // "badvolumename.img" has 17 characters and is looked for as "badvolumename.im".
    file = file.substr(0, 16);
    int count = 0;
    EXPECT_EQ(ALGetDriveCount(count), kALOk);
    for (int d = 0; d < count; ++d) {
      ALDriveInfo info{};
      EXPECT_EQ(ALGetDriveInfo(d, info), kALOk);
      // The vendor is compared with its padding blanks and keeps a real drive of the machine from
      // matching by product alone.
      if (std::string(info.vendor) == "IMAGE   " && std::string(info.product) == file) return d;
    }
    ADD_FAILURE() << "no drive for " << file;
    return -1;
  }
  void Select(const std::string& image) { ASSERT_EQ(ALSelectDrive(DriveOf(image + ".img")), kALOk); }
  // ALGetVolume also reads the volume's directory, which matters to tests about when that happens.
  // After a failure the record is still all zero, as it started.
  ALVolumeInfo Volume(int p, int v) {
    ALVolumeInfo info{};
    EXPECT_EQ(ALGetVolume(p, v, info), kALOk) << p << " " << v;
    return info;
  }
  std::string extraImages;
};

TEST_F(DiscLibrary, DrivesAndTheChecksBeforeADriveIsSelected) {
  ALVolumeInfo info{};
  int count = -1;
  EXPECT_EQ(ALGetPartitionCount(count), kALNoDrive);
  EXPECT_EQ(ALGetVolume(0, 0, info), kALNoDrive);
  EXPECT_EQ(ALEndAccess(), kALNoDrive);
  EXPECT_FALSE(ALIsAkaiDisc());
  ASSERT_EQ(ALGetDriveCount(count), kALOk);
  // A lower bound, because real drives of the machine may be listed beside the seven images.
  ASSERT_GE(count, 7);
  ALDriveInfo drive{};
  EXPECT_EQ(ALGetDriveInfo(count, drive), kALBadIndex);
  EXPECT_EQ(ALGetDriveInfo(-1, drive), kALBadIndex);
  EXPECT_EQ(ALSelectDrive(count), kALBadIndex);
  EXPECT_EQ(ALEndAccess(), kALNoDrive);  // a refused index selects nothing
  const int good = DriveOf("good.img");
  ASSERT_EQ(ALGetDriveInfo(good, drive), kALOk);
  EXPECT_STREQ(drive.revision, "");
  EXPECT_EQ(drive.adapter, 255u);
  EXPECT_EQ(drive.target, 255u);
  EXPECT_EQ(drive.unit, 255u);
  EXPECT_EQ(drive.hardDisk, 0);
  EXPECT_EQ(drive.driveLetter, 0);
  ASSERT_EQ(ALSelectDrive(good), kALOk);
  EXPECT_EQ(ALEndAccess(), kALOk);
  // Without the library object every call answers 8.
  ALDestroy();
  // `count` still holds the number of drives here; it has to come back as 0 although the call
  // fails.
  EXPECT_EQ(ALGetDriveCount(count), kALNoDrive);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ALGetPartitionCount(count), kALNoDrive);
  EXPECT_FALSE(ALIsAkaiDisc());
}

TEST_F(DiscLibrary, SignaturesAndPartitionTablesOfEveryImage) {
  struct Case {
    const char* image;
    bool signature;
    std::vector<int> volumeCounts;
  };
  // The numbers are the volumes of each partition. signature5 fails the signature test and is
  // scanned all the same; badvolumename keeps its second partition, with no volume in it.
  const std::vector<Case> cases = {
      {"good", true, {4, 1}},       {"signature4", true, {4, 1}}, {"signature5", false, {4, 1}},
      {"count255", true, {4, 1}},   {"wrapsizes", true, {4, 1}},  {"badvolumename", true, {4, 0}},
  };
  for (const Case& c : cases) {
    Select(c.image);
    EXPECT_EQ(ALIsAkaiDisc(), c.signature) << c.image;
    int count = 0;
    ASSERT_EQ(ALGetPartitionCount(count), kALOk) << c.image;
    std::vector<int> counts;
    for (int p = 0; p < count; ++p) {
      int volumes = -1;
      EXPECT_EQ(ALGetVolumeCount(p, volumes), kALOk);
      counts.push_back(volumes);
    }
    EXPECT_EQ(counts, c.volumeCounts) << c.image;
    // `count` goes in by value as the index and by reference as the output. The index is one past
    // the last partition, and the refused call writes nothing.
    EXPECT_EQ(ALGetVolumeCount(count, count), kALBadIndex) << c.image;
    EXPECT_EQ(ALGetVolumeCount(-1, count), kALBadIndex) << c.image;
  }
}

TEST_F(DiscLibrary, VolumesWithTheirCountsAndSizes) {
  Select("good");
  struct Case {
    int partition, volume;
    const char* name;
    int samples, programs;
    uint32_t size;
  };
  // VOL A: samples 180 + 2 x 2000, 150 + 2 x 5000, 150 + 2 x 100, 150 + 2 x 4000; programs of
  // 150-byte blocks (4, 4, 3) and one of 51 x 192 bytes.
  const std::vector<Case> cases = {
      {0, 0, "VOL A", 4, 4, 4180 + 10150 + 350 + 8150 + 600 + 9792 + 600 + 450},
      {0, 2, "EMPTY", 0, 0, 0},
      {0, 3, "FARAWAY", 0, 0, 0},  // its directory block lies beyond the image
      {1, 0, "SECOND", 2, 1, 2 * 6150 + 300},
  };
  // FARAWAY answers like an empty volume: ALGetVolume succeeds with zero counts when the directory
  // cannot be read.
  for (const Case& c : cases) {
    const ALVolumeInfo v = Volume(c.partition, c.volume);
    EXPECT_EQ(v.partition, c.partition);
    EXPECT_EQ(v.volume, c.volume);
    EXPECT_STREQ(v.name, c.name);
    EXPECT_EQ(v.sampleCount, c.samples) << c.name;
    EXPECT_EQ(v.programCount, c.programs) << c.name;
    EXPECT_EQ(v.totalSize, c.size) << c.name;
  }
  EXPECT_EQ(Volume(0, 1).sampleCount, 6);  // DAMAGED up to its bad name
  EXPECT_EQ(Volume(0, 1).programCount, 2);
  ALVolumeInfo v{};
  for (auto [p, i] : {std::pair{2, 0}, {-1, 0}, {0, 4}, {1, 1}, {0, -1}})
    EXPECT_EQ(ALGetVolume(p, i, v), kALBadIndex) << p << " " << i;
}

TEST_F(DiscLibrary, NamesInDirectoryOrderAndFoundByName) {
  Select("good");
  ALVolumeInfo a = Volume(0, 0);
  const std::vector<std::string> samples = {"PIANO C3", "PIANO E3", "BLOCKER", "LOOPED"};
  const std::vector<std::string> programs = {"PIANO", "STRINGS", "CUTKG", "SHORTKG"};
  a.partition = 0x100;  // only the low bytes count
  a.volume = 0x7700;
  for (int i = 0; i < 4; ++i) {
    char name[13];
    ASSERT_EQ(ALGetSampleName(a, i, name), kALOk);
    EXPECT_EQ(name, samples[static_cast<size_t>(i)]);
    ASSERT_EQ(ALGetProgramName(a, i, name), kALOk);
    EXPECT_EQ(name, programs[static_cast<size_t>(i)]);
    int index = -1;
    EXPECT_EQ(ALFindSample(a, samples[static_cast<size_t>(i)].c_str(), index), kALOk);
    EXPECT_EQ(index, i);
    EXPECT_EQ(ALFindProgram(a, programs[static_cast<size_t>(i)].c_str(), index), kALOk);
    EXPECT_EQ(index, i);
  }
  char name[13];
  int index = 0;
  EXPECT_EQ(ALGetSampleName(a, 4, name), kALBadIndex);
  EXPECT_EQ(ALGetSampleName(a, -1, name), kALBadIndex);
  EXPECT_EQ(ALGetProgramName(a, 4, name), kALBadIndex);
  EXPECT_EQ(ALFindSample(a, "PIANO", index), kALNotFound);    // a program
  EXPECT_EQ(ALFindProgram(a, "PIANO C3", index), kALNotFound);
  EXPECT_EQ(ALFindSample(a, "HIDDEN", index), kALNotFound);   // after the directory's end
  // A caller's count larger than the directory's: the walk stops at its end.
  ALVolumeInfo grown = a;
  grown.sampleCount = 9;
  EXPECT_EQ(ALGetSampleName(grown, 4, name), kALBadIndex);
  // A volume whose directory cannot be read.
  const ALVolumeInfo far = Volume(0, 3);
  grown = far;
  // The count of 1 is made up so that index 0 gets past the range check and the missing directory
  // has to refuse it.
  grown.sampleCount = 1;
  EXPECT_EQ(ALGetSampleName(grown, 0, name), kALBadIndex);
  EXPECT_EQ(ALFindSample(far, "PIANO C3", index), kALNotFound);
  EXPECT_EQ(ALFindProgram(far, "PIANO", index), kALNotFound);
  ALSampleHeader h{};
  // Searching by name answers kALNotFound here, reading the header kALSampleUnreadable: the search
  // stops at the missing entries, while this code comes from the loader.
  EXPECT_EQ(ALGetSample(far, "PIANO C3", h), kALSampleUnreadable);
}

TEST_F(DiscLibrary, AnIndexAtTheCountIsRefusedBeforeTheDirectoryIsRead) {
  Select("good");
  int count = 0;
  // This call scans the partitions and no more; Volume() would go on to read the directory, which
  // the test must avoid. The record is therefore filled by hand, with indices 0 and 0.
  ASSERT_EQ(ALGetPartitionCount(count), kALOk);
  ALVolumeInfo a{};
  a.sampleCount = 4;
  a.programCount = 4;
  char name[13];
  EXPECT_EQ(ALGetSampleName(a, 4, name), kALBadIndex);
  EXPECT_EQ(ALGetProgramName(a, 4, name), kALBadIndex);
  // The entries are still empty, so both calls returned at the range check, before
  // EnsureDirectory.
  EXPECT_TRUE(ALLibrary()->partitions[0].volumes[0].entries.empty());
}

TEST_F(DiscLibrary, SampleHeaders) {
  Select("good");
  const ALVolumeInfo a = Volume(0, 0);
  struct Case {
    const char* name;
    uint32_t frames, start, end, loopMode, loopStart, loopLength, frequency, rate;
    uint8_t fine, semitone;
  };
  // LOOPED: loop end 861 (from the start marker), length 500; its second loop is blank.
  const std::vector<Case> cases = {
      {"PIANO C3", 2000, 0, 1999, 1, 0, 0, 44100, 44100, 0, 0},
      {"PIANO E3", 5000, 0, 4999, 1, 0, 0, 44100, 44100, 0, 0},
      {"LOOPED", 3900, 100, 3999, 2, 361, 500, 22050, 22050, 20, 0xFE},
  };
  // The frame count is end - start + 1: LOOPED has 3999 - 100 + 1 = 3900. Its loop starts at 861 -
  // 500 = 361, and its semitone byte 0xFE is -2 when ALGetTuning reads it.
  for (const Case& c : cases) {
    ALSampleHeader h{};
    ASSERT_EQ(ALGetSample(a, c.name, h), kALOk) << c.name;
    EXPECT_STREQ(h.name, c.name);
    EXPECT_EQ(h.rootKey, 60);
    EXPECT_EQ(h.frameCount, c.frames) << c.name;
    EXPECT_EQ(h.start, c.start) << c.name;
    EXPECT_EQ(h.end, c.end) << c.name;
    EXPECT_EQ(h.loopMode, c.loopMode) << c.name;
    EXPECT_EQ(h.loopStart, c.loopStart) << c.name;
    EXPECT_EQ(h.loopLength, c.loopLength) << c.name;
    EXPECT_EQ(h.frequency, c.frequency) << c.name;
    EXPECT_EQ(h.rate, c.rate) << c.name;
    EXPECT_EQ(h.fineTune, c.fine) << c.name;
    EXPECT_EQ(h.semitoneTune, c.semitone) << c.name;
    EXPECT_FALSE(ALLibrary()->currentSample.frames) << "a header alone holds no frames";
  }
  ALVolumeInfo whole = a;
  whole.partition = 0x300;
  ALSampleHeader h{};
  ASSERT_EQ(ALGetSample(whole, "LOOPED", h), kALOk);
  EXPECT_EQ(h.partition, 0x300);  // copied whole
}

TEST_F(DiscLibrary, ALoopModeOutOfRangeKeepsTheCallersValue) {
  Select("stereo");
  ALSampleHeader h{};
  // 42 lies outside the 1 to 4 the call can write, so seeing it afterwards proves the field was
  // left alone.
  h.loopMode = 42;
  ASSERT_EQ(ALGetSample(Volume(1, 0), "ODDMODE", h), kALOk);
  EXPECT_EQ(h.loopMode, 42u);
  EXPECT_EQ(h.frameCount, 100u);
}

TEST_F(DiscLibrary, FramesWithAndWithoutOwnership) {
  Select("good");
  const ALVolumeInfo a = Volume(0, 0);
  ALSampleHeader looped{};
  ASSERT_EQ(ALGetSample(a, "LOOPED", looped), kALOk);
  int16_t* frames = nullptr;
  ASSERT_EQ(ALLoadSample(looped, frames, true), kALOk);
  ASSERT_NE(frames, nullptr);
  // The frames begin at the start marker, so frame 0 is sample word 100: 100 * 131 + 7 = 13107.
  for (uint32_t k = 0; k < looped.frameCount; ++k) ASSERT_EQ(frames[k], Word(100 + k)) << k;
  EXPECT_FALSE(ALLibrary()->currentSample.frames);  // the caller owns them
  delete[] frames;

  ALSampleHeader piano{};
  ASSERT_EQ(ALGetSample(a, "PIANO E3", piano), kALOk);
  ASSERT_EQ(ALLoadSample(piano, frames, false), kALOk);
  EXPECT_EQ(frames, ALLibrary()->currentSample.frames.get());
  // The last of 5000 frames: 4999 * 131 + 7 = 654876, which wraps to 65052 in 16 bits and reads as
  // -484.
  EXPECT_EQ(frames[4999], Word(4999));
  // The next read of a sample frees the lent frames.
  ASSERT_EQ(ALGetSample(a, "BLOCKER", piano), kALOk);
  // Reading a header alone is enough to free them; from here `frames` must not be read.
  EXPECT_FALSE(ALLibrary()->currentSample.frames);
}

TEST_F(DiscLibrary, DamagedFilesAnswerTheirCodes) {
  Select("good");
  struct Case {
    int partition, volume;
    const char* name;
    bool program;
    int code;
  };
  // A program that is absent and one that is damaged give the same code. Samples differ: a name
  // missing from a readable directory is kALNotFound, while a volume without entries gives
  // kALSampleUnreadable. BADNAME and AFTERBAD count as missing, as the listing stops at the bad
  // name.
  const std::vector<Case> cases = {
      {0, 1, "ZEROKG", true, kALProgramUnreadable},   {0, 1, "HUGEPROG", true, kALProgramUnreadable},
      {0, 0, "NOSUCH", true, kALProgramUnreadable},   {0, 0, "PIANO C3", true, kALProgramUnreadable},
      {0, 2, "PIANO", true, kALProgramUnreadable},    {0, 3, "PIANO", true, kALProgramUnreadable},
      {0, 1, "ZEROLEN", false, kALSampleUnreadable},  {0, 1, "BADMARK", false, kALSampleUnreadable},
      {0, 1, "BACKWARD", false, kALSampleUnreadable}, {0, 1, "FARSTART", false, kALSampleUnreadable},
      {0, 1, "HUGE", false, kALSampleUnreadable},     {0, 1, "BADNAME", false, kALNotFound},
      {0, 1, "AFTERBAD", false, kALNotFound},         {0, 0, "PIANO", false, kALNotFound},
      {0, 2, "PIANO", false, kALSampleUnreadable},    {1, 0, "BASS-L", false, kALOk},
  };
  for (const Case& c : cases) {
    const ALVolumeInfo v = Volume(c.partition, c.volume);
    if (c.program) {
      ALProgramHeader h{};
      ALKeyGroup groups[4];
      EXPECT_EQ(ALGetProgramWKeyGroups(v, c.name, h, 4, groups), c.code) << c.name;
      continue;
    }
    ALSampleHeader h{};
    EXPECT_EQ(ALGetSample(v, c.name, h), c.code) << c.name;
    // The load takes the volume and the name from a header the caller fills.
    h.partition = c.partition;
    h.volume = c.volume;
    std::strncpy(h.name, c.name, sizeof h.name - 1);
    int16_t* frames = nullptr;
    EXPECT_EQ(ALLoadSample(h, frames, false), c.code) << c.name << " with data";
    // A failing load leaves `frames` at null, so a caller cannot mistake it for data.
    EXPECT_EQ(frames != nullptr, c.code == kALOk) << c.name;
  }
  ALSampleHeader h{};
  h.partition = 2;
  int16_t* frames = nullptr;
  EXPECT_EQ(ALLoadSample(h, frames, true), kALBadIndex);
}

TEST_F(DiscLibrary, ProgramsWithTheirKeygroups) {
  Select("good");
  const ALVolumeInfo a = Volume(0, 0);
  ALProgramHeader h{};
  ALKeyGroup groups[50];
  ASSERT_EQ(ALGetProgramWKeyGroups(a, "PIANO", h, 3, groups), kALOk);
  EXPECT_STREQ(h.name, "PIANO");
  EXPECT_EQ(h.KeyGroupCount(), 3);
  // These block bytes hold their own offsets, which shows the layout of the record: 28 bytes from
  // offset 15, one byte, then offsets 44 to 71 from index 29. The keygroup count at index 27 comes
  // from offset 42.
  EXPECT_EQ(h.bytes[0], 15);
  EXPECT_EQ(h.bytes[29], 44);
  EXPECT_EQ(h.bytes[56], 71);
  const ALKeyGroup& g = groups[0];
  EXPECT_EQ(g.lowKey, 36);
  EXPECT_EQ(g.highKey, 59);
  EXPECT_EQ(g.tailBytes[0], 0xA0);
  EXPECT_EQ(g.tailBytes[2], 0xA8);
  ASSERT_EQ(g.zoneCount, 2u);
  EXPECT_STREQ(g.zones[0].sampleName, "PIANO C3");
  EXPECT_STREQ(g.zones[1].sampleName, "PIANO E3");
  EXPECT_EQ(g.zones[1].rootKeyFlag, 3);
  EXPECT_EQ(g.zones[1].zoneByte, 0x42);
  EXPECT_EQ(g.zones[1].zoneValue, 1002);
  EXPECT_EQ(g.zones[1].lowVelocity, 64);
  EXPECT_EQ(g.zones[1].highVelocity, 95);
  EXPECT_EQ(g.zones[1].zoneBytes[0], 0x12);
  const ALZone blank{};
  EXPECT_EQ(std::memcmp(&g.zones[2], &blank, sizeof blank), 0);
  EXPECT_EQ(groups[1].lowKey, 60);
  EXPECT_EQ(groups[2].zoneCount, 1u);
  // A short array: the header is filled and no keygroup copied.
  for (int capacity : {0, 49}) {
    ALProgramHeader s{};
    // A marker: if the call copied a keygroup before it refused, 99 would be overwritten by key 0.
    groups[0].lowKey = 99;
    // 49 is one short of the 50 needed; the header is filled in both rounds, so the caller learns
    // the size to ask for.
    EXPECT_EQ(ALGetProgramWKeyGroups(a, "STRINGS", s, capacity, groups), kALArrayTooSmall);
    EXPECT_EQ(s.KeyGroupCount(), 50);
    EXPECT_STREQ(s.name, "STRINGS");
    EXPECT_EQ(groups[0].lowKey, 99);
  }
  EXPECT_EQ(ALGetProgramWKeyGroups(a, "STRINGS", h, 50, nullptr), kALArrayTooSmall);
  ASSERT_EQ(ALGetProgramWKeyGroups(a, "STRINGS", h, 50, groups), kALOk);
  for (int k = 0; k < 50; ++k) EXPECT_EQ(groups[k].lowKey, k);
  ASSERT_EQ(ALGetProgramWKeyGroups(a, "SHORTKG", h, 50, groups), kALOk);
  // The count in the header follows the keygroups read, so a caller who sizes by it does not loop
  // past them.
  EXPECT_EQ(h.KeyGroupCount(), 2);  // stated 3, two there
}

TEST_F(DiscLibrary, StereoPartners) {
  struct Case {
    const char* image;
    const char* name;
    const char* base;
    const char* partner;
  };
  const std::vector<Case> cases = {
      {"good", "BASS-L", "BASS", "BASS-R"},
      {"good", "BASS-R", "BASS", "BASS-L"},
      {"stereo", "BASS-L", "", ""},          // a sample BASS as well
      {"good", "BASS-X", "", "untouched"},
      {"good", "NONE-L", "", "untouched"},   // not in the volume
      {"good", "BASS", "", "untouched"},
  };
  for (const Case& c : cases) {
    Select(c.image);
    // Both outputs start with text so that the three endings can be told apart: a pair, an emptied
    // base with an untouched partner, and both emptied.
    char base[13] = "junk";
    char partner[13] = "untouched";
    EXPECT_EQ(ALGetStereoPartner(Volume(1, 0), c.name, base, partner), kALOk) << c.name;
    EXPECT_STREQ(base, c.base) << c.image << " " << c.name;
    EXPECT_STREQ(partner, c.partner) << c.image << " " << c.name;
  }
  // Three characters run the pair test with its checks; two do not.
  ALDestroy();
  // The new library has no drive selected, so reaching the medium checks shows as kALNoDrive.
  ALCreate();
  char base[13], partner[13];
  const ALVolumeInfo v{};
  EXPECT_EQ(ALGetStereoPartner(v, "A-L", base, partner), kALNoDrive);
  // Too short for a base, a dash and a letter: the call returns before it asks for the library.
  EXPECT_EQ(ALGetStereoPartner(v, "-L", base, partner), kALOk);
}

TEST(DiscTuning, TunePairsAndTheRateCorrection) {
  struct Case {
    uint8_t zoneFine, zoneSemi, groupFine, groupSemi, sampleFine, sampleSemi;
    uint32_t frequency, rate;
    int semitones, cents;
  };
  // A zero frequency or rate switches the correction off, so those rows show the sum of the tunes
  // alone. In the last row 34.97 cents are truncated to 34, not rounded, and subtracted.
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0, 0, 44100, 22050, -12, 0},
      {0, 0, 0, 0, 0, 0, 22050, 22050, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 22050, 0, 0},        // no frequency: no correction
      {0xF6, 0, 0, 0, 0, 0, 0, 0, 0, -3},        // -10 signed: -1000 / 254
      {0xF6, 1, 0, 0, 0, 0, 0, 0, 1, 96},        // 246 unsigned beside a semitone
      {127, 0, 127, 0, 127, 0, 0, 0, 0, 150},    // 3 x 50
      {0, 0xFE, 0, 3, 0, 0xFF, 0, 0, 0, 0},      // -2 + 3 - 1
      {0, 0, 0, 0, 0, 0, 45000, 44100, 0, -34},  // 12 log2(45000 / 44100) = 0.3497
  };
  for (const Case& c : cases) {
    ALZone zone{};
    zone.fineTune = c.zoneFine;
    zone.semitoneTune = c.zoneSemi;
    ALKeyGroup group{};
    group.fineTune = c.groupFine;
    group.semitoneTune = c.groupSemi;
    ALSampleHeader header{};
    header.fineTune = c.sampleFine;
    header.semitoneTune = c.sampleSemi;
    header.frequency = c.frequency;
    header.rate = c.rate;
    int16_t semitones = 99, cents = 99;
    EXPECT_EQ(ALGetTuning(group, header, zone, semitones, cents), kALOk);
    EXPECT_EQ(semitones, c.semitones) << c.frequency << " " << int{c.zoneFine};
    EXPECT_EQ(cents, c.cents) << c.frequency << " " << int{c.zoneFine};
  }
}

TEST(DiscLoops, TheEarliestActiveLoopTiesToTheLowerSlot) {
  struct Case {
    std::vector<DiscLoop> loops;
    uint32_t start, length;
  };
  // A row gives the end first, the length third and the time last, so {500, 0, 100, 1} starts at
  // 400. With 1000 frames the loop from 2000 - 100 = 1900 lies past the limit.
  const std::vector<Case> cases = {
      {{{500, 0, 100, 1}, {700, 0, 300, 1}}, 400, 100},   // same start: slot 0
      {{{700, 0, 300, 1}, {500, 0, 100, 1}}, 400, 300},
      {{{900, 0, 100, 1}, {500, 0, 100, 1}}, 400, 100},
      {{{500, 0, 100, 0}, {700, 0, 300, 0}}, 0, 0},       // time 0: inactive
      {{{0, 0, 0, 1}, {500, 0, 100, 1}}, 0, 0},           // a blank slot ends the walk
      {{{2000, 0, 100, 1}}, 0, 0},                        // starts past the frames
  };
  for (const Case& c : cases) {
    DiscSample s;
    s.frameCount = 1000;
    for (size_t k = 0; k < c.loops.size(); ++k) s.loops[k] = c.loops[k];
    // 7 is no expected value, so the zeros of the inactive rows must come from the call.
    uint32_t start = 7, length = 7;
    AkaiPickLoop(s, start, length);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(length, c.length);
  }
}

TEST_F(DiscLibrary, AnotherDriveOrAResetIsScannedAgain) {
  Select("good");
  int volumes = 0;
  ASSERT_EQ(ALGetVolumeCount(1, volumes), kALOk);
  EXPECT_EQ(volumes, 1);
  // The lists of the first drive are cached by now; the change from 1 volume to 0 shows that they
  // were dropped.
  Select("badvolumename");
  ASSERT_EQ(ALGetVolumeCount(1, volumes), kALOk);
  EXPECT_EQ(volumes, 0);
  // A reset keeps the drive list and the selection.
  int drives = 0;
  ASSERT_EQ(ALGetDriveCount(drives), kALOk);
  ALReset();
  EXPECT_TRUE(ALLibrary()->partitions.empty());
  ASSERT_EQ(ALGetVolumeCount(1, volumes), kALOk);
  EXPECT_EQ(volumes, 0);
  int again = 0;
  ASSERT_EQ(ALGetDriveCount(again), kALOk);
  EXPECT_EQ(again, drives);
}

class VanishingDisc : public DiscLibrary {
 protected:
  void SetUp() override {
    // The process id keeps test runs side by side from sharing a file.
    path = ::testing::TempDir() + "vanishing-" + std::to_string(::getpid()) + ".img";
    // The file comes first, then its path, then the base set-up, which builds the image list from
    // `extraImages` and the fixed names.
    Write(LoadDiscImage("good"));
    extraImages = path;
    DiscLibrary::SetUp();
  }
  void TearDown() override {
    // The library goes first, so its drive layer is deleted before the file is removed.
    DiscLibrary::TearDown();
    std::filesystem::remove(path);
  }
  // Rewrites the file in place (the open device keeps reading the same file).
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string File() { return std::filesystem::path(path).filename().string(); }
  std::string path;
};

TEST_F(VanishingDisc, AnImageCutBetweenCallsAnswersCodes) {
  ASSERT_EQ(ALSelectDrive(DriveOf(File())), kALOk);
  const ALVolumeInfo a = Volume(0, 0);
  // The directory is cached by Volume above, so the calls still know the name and fail only when
  // they read the file's contents.
  std::filesystem::resize_file(path, 0);
  ALSampleHeader h{};
  EXPECT_EQ(ALGetSample(a, "PIANO C3", h), kALSampleUnreadable);
  ALProgramHeader p{};
  ALKeyGroup groups[4];
  EXPECT_EQ(ALGetProgramWKeyGroups(a, "PIANO", p, 4, groups), kALProgramUnreadable);
  ALReset();
  int count = 0;
  EXPECT_EQ(ALGetPartitionCount(count), kALScanFailed);
  ALVolumeInfo v{};
  EXPECT_EQ(ALGetVolume(0, 0, v), kALScanFailed);
  std::filesystem::remove(path);
  // The failed scan left no partitions behind, so the call scans and fails again.
  EXPECT_EQ(ALGetPartitionCount(count), kALScanFailed);
  EXPECT_EQ(ALEndAccess(), kALOk);
}

// Every call over every listing of randomly changed images (run under ASan by ./test asan).
TEST_F(VanishingDisc, MutatedImagesAnswerCodesFromEveryCall) {
  ASSERT_EQ(ALSelectDrive(DriveOf(File())), kALOk);
  const auto good = LoadDiscImage("good");
  // The fixed seed repeats the same series of images on each run, so a failing round can be
  // reproduced by its number.
  std::mt19937 random(90);
  // kALNoDrive and kALListError are left out: the drive stays selected throughout, so either would
  // be a failure.
  const auto allowed = [](int code) {
    return code == kALOk || code == kALBadIndex || code == kALNotFound || code == kALScanFailed ||
           code == kALSampleUnreadable || code == kALProgramUnreadable || code == kALNoMemory ||
           code == kALArrayTooSmall;
  };
  int samplesRead = 0;
  for (int round = 0; round < 150; ++round) {
    Write(testing::MutatedImage(good, random));
    // Needed after the rewrite, or the lists of the previous image would be used.
    ALReset();
    int partitions = 0;
    const int scanned = ALGetPartitionCount(partitions);
    ASSERT_TRUE(allowed(scanned)) << round;
    for (int p = 0; scanned == kALOk && p < partitions; ++p) {
      int volumes = 0;
      ASSERT_EQ(ALGetVolumeCount(p, volumes), kALOk);
      for (int v = 0; v < volumes; ++v) {
        ALVolumeInfo info{};
        ASSERT_EQ(ALGetVolume(p, v, info), kALOk);
        // Goes one past the count: that index must be refused, and the ones below it must have
        // names.
        for (int s = 0; s <= info.sampleCount; ++s) {
          char name[13] = {};
          const int named = ALGetSampleName(info, s, name);
          ASSERT_TRUE(named == (s < info.sampleCount ? kALOk : kALBadIndex)) << round;
          if (named != kALOk) continue;
          ALSampleHeader h{};
          const int code = ALGetSample(info, name, h);
          ASSERT_TRUE(allowed(code)) << round;
          samplesRead += code == kALOk;
          int16_t* frames = nullptr;
          // Called even when the header could not be read: `h` is then zeroed and asks for an
          // empty name in partition 0, volume 0, which must also end in an allowed code.
          ASSERT_TRUE(allowed(ALLoadSample(h, frames, false))) << round;
          char base[13], partner[13];
          ASSERT_EQ(ALGetStereoPartner(info, name, base, partner), kALOk);
        }
        for (int g = 0; g < info.programCount; ++g) {
          char name[13] = {};
          ASSERT_EQ(ALGetProgramName(info, g, name), kALOk);
          ALProgramHeader h{};
          ALKeyGroup none[1];
          // Capacity 0 fetches only the header, and kALArrayTooSmall then means a readable program
          // with at least one keygroup; other answers are skipped.
          const int code = ALGetProgramWKeyGroups(info, name, h, 0, none);
          ASSERT_TRUE(allowed(code)) << round;
          if (code != kALArrayTooSmall) continue;
          std::vector<ALKeyGroup> groups(static_cast<size_t>(h.KeyGroupCount()));
          // The count from the header has to be a sufficient capacity, even when the image states
          // more keygroups than are there.
          ASSERT_EQ(ALGetProgramWKeyGroups(info, name, h, h.KeyGroupCount(), groups.data()), kALOk);
        }
      }
    }
  }
  // Guards against a run in which nearly all reads fail and the checks above pass without testing
  // much; 150 is one sample per round.
  EXPECT_GT(samplesRead, 150);  // most changes leave most of the medium readable
}

}  // namespace
}  // namespace akai
