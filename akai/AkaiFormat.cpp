// Decoding of the sampler medium's names, type letters, programs and samples.
#include "akai/AkaiFormat.h"

#include <cstring>
#include <new>

namespace akai {

int AkaiSignatureDifferences(const uint8_t* head) {
  int differing = 0;
  for (uint32_t i = 0; i < kAkaiSignatureWords; ++i) {
    // The sum is cut to 16 bits, so the sequence wraps: word 16 is 63327, while word 17 is 66660 -
    // 65536 = 1124.
    const uint16_t word = static_cast<uint16_t>(9999u + 3333u * i);
    const uint8_t* p = head + kAkaiSignatureOffset + 2 * i;
    differing += (p[0] != static_cast<uint8_t>(word)) + (p[1] != static_cast<uint8_t>(word >> 8));
  }
  return differing;
}

// Converts in place, so a buffer may pass through only once: a blank already converted is 32,
// which a second pass would turn into 'V'.
bool AkaiNameToAscii(char* name, size_t length, bool trim) {
  static constexpr char kSymbols[] = "#+-.";
  bool valid = true;
  for (size_t i = 0; i < length; ++i) {
    // Where char is signed, byte 255 would read as -1 and pass the digit test; the unsigned copy
    // prevents that.
    const auto code = static_cast<uint8_t>(name[i]);
    if (code <= 9) name[i] = static_cast<char>('0' + code);
    else if (code == 10) name[i] = ' ';
    else if (code <= 36) name[i] = static_cast<char>('A' + code - 11);
    else if (code <= 40) name[i] = kSymbols[code - 37];
    else valid = false;
  }
  if (trim) {
    size_t end = length;
    while (end > 0 && name[end - 1] == ' ') --end;
    name[end] = '\0';
  }
  return valid;
}

bool AkaiEntryType(uint8_t& type, int& highBit) {
  static constexpr char kLetters[] = "aobcydpsqtx";
  const uint8_t plain = type & 0x7F;
  // strchr also finds the string's terminating zero, so 0 and 0x80 must be refused before the
  // search. On refusal neither argument is changed.
  if (plain == 0 || std::strchr(kLetters, plain) == nullptr) return false;
  highBit = (type & 0x80) != 0 ? 1 : 0;
  type = plain;
  return true;
}

uint32_t AkaiKindSize(int kind) {
  switch (kind) {
    case kKindProgramHighBit: return 192;
    case kKindSampleHighBit: return 180;
    default: return 150;
  }
}

namespace {

// Copies and converts a 12-byte name.
bool CopyName(char (&out)[kAkaiNameLength + 1], const uint8_t* source) {
  std::memcpy(out, source, kAkaiNameLength);
  out[kAkaiNameLength] = '\0';
  return AkaiNameToAscii(out, kAkaiNameLength, true);
}

constexpr uint32_t kProgramBlockUsed = 72;   // bytes 0 to 71 of the program block are read
constexpr uint32_t kKeyGroupCountOffset = 42;
constexpr uint8_t kKeyGroupId = 2;

void ParseKeyGroup(DiscKeyGroup& group, const uint8_t* block) {
  std::memcpy(group.bytes, block + 3, sizeof group.bytes);
  for (int z = 0; z < 4; ++z) {
    // The four zones take block bytes 34 to 129, 24 bytes each. Their further fields lie in
    // per-position tables from byte 132 on.
    const uint8_t* zone = block + 34 + 24 * z;
    DiscZone kept;
    // Zones with a blank or invalid name are dropped and the others move up. With positions 0 and
    // 2 in use, position 2 lands in zones[1] but still takes its flag from byte 134 and its value
    // from byte 144.
    if (!CopyName(kept.sampleName, zone) || kept.sampleName[0] == '\0') continue;
    kept.lowVelocity = zone[12];
    kept.highVelocity = zone[13];
    kept.fineTune = zone[14];
    kept.semitoneTune = zone[15];
    std::memcpy(kept.zoneBytes, zone + 16, 3);
    kept.playbackMode = zone[19] <= 4 ? zone[19] : 0;
    kept.rootKeyFlag = block[132 + z];
    kept.zoneByte = block[136 + z];
    kept.zoneValue = ReadU16(block + 140 + 2 * z);
    group.zones[group.zoneCount++] = kept;
  }
  group.tailBytes[0] = block[130];
  group.tailBytes[1] = block[131];
  group.tailBytes[2] = block[148];
}

}  // namespace

bool AkaiParseProgram(DiscProgram& program, const uint8_t* bytes, uint32_t count,
                      uint32_t blockSize) {
  program.keyGroups.clear();
  program.keyGroupCount = 0;
  // Byte 148 is the last one ParseKeyGroup reads, so a block needs at least 149 bytes.
  if (count < kProgramBlockUsed || blockSize < 149) return false;
  if (!CopyName(program.name, bytes + 3)) return false;
  // Block byte n is kept at index n - 15. Byte 43 is not copied; its place, index 28, holds 0.
  std::memcpy(program.bytes, bytes + 15, 28);
  program.bytes[28] = 0;
  std::memcpy(program.bytes + 29, bytes + 44, 28);
  const int stated = bytes[kKeyGroupCountOffset];
  program.keyGroupCount = stated;
  if (stated == 0) return true;
  for (int k = 0;; ++k) {
    // Block 0 is the program itself, so keygroup k starts at block k + 1. The 64-bit product
    // cannot wrap before the comparison with count.
    const uint64_t offset = uint64_t{blockSize} * static_cast<uint64_t>(k + 1);
    if (offset + blockSize > count) break;
    program.keyGroups.emplace_back();
    ParseKeyGroup(program.keyGroups.back(), bytes + offset);
    if (k + 1 == stated) break;
    // Looks ahead at the next block's id. The size test comes first, so the id is read only if it
    // lies inside the bytes.
    if (offset + blockSize >= count || bytes[offset + blockSize] != kKeyGroupId) break;
  }
  // The copied count byte, index 27, is corrected together with keyGroupCount so that the two
  // agree.
  if (static_cast<int>(program.keyGroups.size()) < stated) {
    program.keyGroupCount = static_cast<int>(program.keyGroups.size());
    program.bytes[kKeyGroupCountOffset - 15] = static_cast<uint8_t>(program.keyGroupCount);
  }
  return true;
}

int AkaiParseSample(DiscSample& sample, const uint8_t* bytes, uint32_t count,
                    uint32_t headerSize, bool loadData, uint32_t fileSize) {
  sample.frames.reset();
  // The last header field read is the frequency at bytes 138 and 139, hence the minimum of 140.
  if (headerSize < 140 || count < headerSize || fileSize < headerSize) return kSampleBadMarkers;
  sample.rateFlag = bytes[1];
  sample.rootKey = bytes[2];
  if (!CopyName(sample.name, bytes + 3)) return kSampleBadName;
  sample.loopCount = bytes[16] > 8 ? 8 : bytes[16];
  sample.fineTune = bytes[20];
  sample.semitoneTune = bytes[21];
  sample.start = ReadU32(bytes + 30);
  sample.end = ReadU32(bytes + 34);
  // Markers 0 and 0xFFFFFFFF make this wrap to 0; the 64-bit range test further down refuses them
  // before the count is used.
  sample.frameCount = sample.end - sample.start + 1;
  for (DiscLoop& loop : sample.loops) loop = DiscLoop{};
  sample.loopMode = bytes[19];
  for (int i = 0; i < sample.loopCount; ++i) {
    const uint8_t* p = bytes + 38 + 12 * i;
    const uint32_t point = ReadU32(p);
    // A skipped loop keeps its position with default values, and loopCount is not lowered.
    if (point <= sample.start) continue;  // blank: end 0, length 0
    DiscLoop& loop = sample.loops[i];
    // The point is rounded down to a multiple of 64 before the start is taken off: point 1000 with
    // start 100 gives 960 + 1 - 100 = 861.
    loop.end = ((point & ~uint32_t{63}) + 1) - sample.start;
    loop.fineLength = ReadU16(p + 4);
    loop.length = ReadU32(p + 6);
    loop.time = ReadU16(p + 10);
  }
  sample.frequency = ReadU16(bytes + 138);

  // The frames must lie inside the file: never a partial or outside copy.
  const uint64_t limit = loadData && count < fileSize ? count : fileSize;
  // With a 150-byte header and markers 10 to 19, the frames take bytes 170 to 189, which is 10
  // words.
  const uint64_t firstByte = headerSize + 2 * uint64_t{sample.start};
  const uint64_t endByte = headerSize + 2 * (uint64_t{sample.end} + 1);
  if (sample.end < sample.start || endByte > limit) return kSampleBadMarkers;
  if (!loadData) return kSampleParsed;
  sample.frames.reset(new (std::nothrow) int16_t[sample.frameCount]);
  if (!sample.frames) return kSampleNoMemory;
  std::memcpy(sample.frames.get(), bytes + firstByte, endByte - firstByte);
  return kSampleParsed;
}

}  // namespace akai
