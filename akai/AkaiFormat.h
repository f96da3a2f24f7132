// The sampler medium's layout: the signature, the name code, the directory type letters, and the
// program and sample files. All integers on the medium are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace akai {

// The medium is addressed in blocks of 8192 bytes.
constexpr uint32_t kAkaiBlockSize = 8192;

// Signature: 64 words (9999 + 3333 i) mod 65536 at bytes 8 to 135, tested on the first 4096
// bytes; at most 4 of the 128 bytes may differ.
constexpr uint32_t kAkaiSignatureReadLength = 4096;
constexpr uint32_t kAkaiSignatureOffset = 8;
constexpr uint32_t kAkaiSignatureWords = 64;
constexpr int kAkaiSignatureTolerance = 4;
// The number of signature bytes that differ in the first 136 bytes of a medium.
int AkaiSignatureDifferences(const uint8_t* head);

// Names are 12 code bytes; a converted, trimmed name needs 13 bytes.
constexpr size_t kAkaiNameLength = 12;
// Converts `length` code bytes in place to characters; false when a byte is not a code (that
// byte is left as it was, the others are converted). With `trim` the trailing blanks are cut
// and a zero written after the last character (the buffer holds length + 1 bytes).
bool AkaiNameToAscii(char* name, size_t length, bool trim);

// Tests a directory type byte: one of "aobcydpsqtx", plain (flag 0) or with bit 7 set (flag 1,
// and the byte becomes the plain letter). False for any other byte.
bool AkaiEntryType(uint8_t& type, int& highBit);

// File kinds of the directory: programs 0 (150-byte blocks) and 1 (192), samples 2 (150-byte
// header) and 3 (180).
constexpr int kKindProgram = 0;
constexpr int kKindProgramHighBit = 1;
constexpr int kKindSample = 2;
constexpr int kKindSampleHighBit = 3;
inline bool IsProgramKind(int kind) { return kind == kKindProgram || kind == kKindProgramHighBit; }
inline bool IsSampleKind(int kind) { return kind == kKindSample || kind == kKindSampleHighBit; }
// The program block size or the sample header size of a kind.
uint32_t AkaiKindSize(int kind);

// One velocity zone of a keygroup, as kept (zones are packed: a kept zone's position can differ
// from its position in the keygroup block).
struct DiscZone {
  char sampleName[kAkaiNameLength + 1] = {};
  uint8_t lowVelocity = 0;
  uint8_t highVelocity = 0;
  uint8_t fineTune = 0;
  uint8_t semitoneTune = 0;
  uint8_t zoneBytes[3] = {};    // zone bytes 16 to 18; the third is the pan (signed)
  uint8_t playbackMode = 0;     // 0 to 4
  uint8_t rootKeyFlag = 0;      // keygroup byte 132 + z of the zone's block position z
  uint8_t zoneByte = 0;         // keygroup byte 136 + z
  uint16_t zoneValue = 0;       // keygroup bytes 140 + 2z
};

struct DiscKeyGroup {
  uint8_t bytes[29] = {};       // keygroup block bytes 3 to 31 (low key, high key, fine, semitones, ...)
  DiscZone zones[4];
  int zoneCount = 0;
  uint8_t tailBytes[3] = {};    // keygroup block bytes 130, 131 and 148
};

struct DiscProgram {
  char name[kAkaiNameLength + 1] = {};
  uint8_t bytes[57] = {};       // program block bytes 15 to 42, one byte 0, bytes 44 to 71
  int keyGroupCount = 0;        // program block byte 42, cut to the keygroups read
  std::vector<DiscKeyGroup> keyGroups;
};

struct DiscLoop {
  uint32_t end = 0;             // relative to the start marker
  uint16_t fineLength = 0;
  uint32_t length = 0;
  uint16_t time = 0;            // 0: inactive
};

struct DiscSample {
  uint8_t rateFlag = 0;         // 0: 22050 Hz, else 44100 Hz
  uint8_t rootKey = 0;
  char name[kAkaiNameLength + 1] = {};
  uint32_t frameCount = 0;
  uint32_t start = 0;
  uint32_t end = 0;             // inclusive
  uint8_t loopCount = 0;        // 0 to 8
  uint8_t loopMode = 0;
  DiscLoop loops[8];
  uint16_t frequency = 0;
  std::unique_ptr<int16_t[]> frames;  // frameCount words, when loaded
  uint8_t fineTune = 0;
  uint8_t semitoneTune = 0;
};

// Parses a program file of `count` bytes with keygroup blocks of `blockSize` bytes. False when
// the name fails or the file is shorter than its program block. Keygroups are read while their
// blocks lie inside the bytes and carry the id 2 (the first is not tested); the keygroup count
// becomes the number read when fewer are there.
bool AkaiParseProgram(DiscProgram& program, const uint8_t* bytes, uint32_t count,
                      uint32_t blockSize);

// AkaiParseSample's results.
constexpr int kSampleParsed = 0;
constexpr int kSampleBadName = 1;
constexpr int kSampleNoMemory = 2;
constexpr int kSampleBadMarkers = 3;  // the header or the frames lie outside the file
// Parses a sample file of `count` bytes read with a header of `headerSize` bytes and a stated
// size of `fileSize` bytes. The frames from the start to the end marker must lie inside the
// stated size and, when the data is loaded, inside the bytes read.
int AkaiParseSample(DiscSample& sample, const uint8_t* bytes, uint32_t count,
                    uint32_t headerSize, bool loadData, uint32_t fileSize);

// Little-endian fields.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU24(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }
inline uint32_t ReadU32(const uint8_t* p) { return ReadU24(p) | (uint32_t{p[3]} << 24); }

}  // namespace akai
