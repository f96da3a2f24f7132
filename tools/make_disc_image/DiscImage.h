// Writes raw images of sampler media from a description, for the disc import's tests. The layout
// is written here on its own (not from the reader's records or constants), so that a misreading
// of the layout is not built into both sides.
//
// Sample words are generated: word w of every sample file is (int16) (w * 131 + 7).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace discimage {

struct ZoneDesc {
  std::string sample;  // empty: a blank zone (twelve blank codes)
  uint8_t lowVelocity = 0, highVelocity = 127, fine = 0, semitone = 0, pan = 0, playback = 0;
  uint8_t rootKeyFlag = 0, zoneByte = 0;
  uint16_t zoneValue = 0;
};

struct KeyGroupDesc {
  uint8_t id = 2;
  uint8_t lowKey = 0, highKey = 127, fine = 0, semitone = 0;
  ZoneDesc zones[4];
};

struct ProgramDesc {
  int statedKeyGroups = -1;  // -1: the number of keygroups given
  std::vector<KeyGroupDesc> keyGroups;
};

struct LoopDesc {
  uint32_t point = 0;
  uint16_t fineLength = 0;
  uint32_t length = 0;
  uint16_t time = 0;
};

struct SampleDesc {
  uint32_t words = 0;          // sample words after the header
  uint32_t start = 0;
  int64_t end = -1;            // -1: words - 1
  int64_t lengthField = -1;    // -1: words
  uint8_t rateFlag = 1, rootKey = 60, loopMode = 0, fine = 0, semitone = 0;
  uint16_t frequency = 44100;
  std::vector<LoopDesc> loops;
};

struct FileDesc {
  std::string name;
  char letter = 's';           // 'p' and 's' carry contents; other letters only a size
  bool highBit = false;        // 'p': 192-byte blocks; 's': 180-byte header
  uint16_t firstBlock = 0;     // relative to the partition
  int64_t size = -1;           // -1: the contents' size
  int badNameCode = -1;        // when set, the first name byte carries this code
  ProgramDesc program;
  SampleDesc sample;
};

struct VolumeDesc {
  std::string name;
  uint16_t directoryBlock = 0;  // relative to the partition
  int badNameCode = -1;
  std::vector<FileDesc> files;
};

struct PartitionDesc {
  uint16_t size = 0;            // blocks
  std::vector<VolumeDesc> volumes;
};

struct ImageDesc {
  uint32_t blocks = 0;          // 8192-byte blocks of the image
  std::vector<PartitionDesc> partitions;
  int countByte = -1;           // -1: the number of partitions
  std::vector<uint16_t> sizes;  // when given, the table's sizes in place of the partitions'
  int signatureFlips = 0;       // signature bytes made wrong
};

std::vector<uint8_t> WriteImage(const ImageDesc& description);

// The named images of the test set: "good" and its damaged variants.
std::vector<std::pair<std::string, ImageDesc>> TestImages();

}  // namespace discimage
