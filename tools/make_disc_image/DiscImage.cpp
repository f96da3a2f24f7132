// The sampler medium written from its description.
#include "tools/make_disc_image/DiscImage.h"

#include <cstring>
#include <stdexcept>

namespace discimage {
namespace {

constexpr uint32_t kBlock = 8192;

// The writer clips every byte to the image, so damaged descriptions may point anywhere.
struct Writer {
  std::vector<uint8_t>& out;
  void Byte(uint64_t at, uint8_t v) {
    if (at < out.size()) out[at] = v;
  }
  void U16(uint64_t at, uint32_t v) {
    Byte(at, static_cast<uint8_t>(v));
    Byte(at + 1, static_cast<uint8_t>(v >> 8));
  }
  void U24(uint64_t at, uint32_t v) {
    U16(at, v);
    Byte(at + 2, static_cast<uint8_t>(v >> 16));
  }
  void U32(uint64_t at, uint32_t v) {
    U16(at, v);
    U16(at + 2, v >> 16);
  }
};

// The name code: digits 0-9, blank 10, A-Z 11-36, # 37, + 38, - 39, . 40; 12 codes, blank padded.
std::vector<uint8_t> NameCodes(const std::string& text) {
  if (text.size() > 12) throw std::runtime_error("name longer than 12 characters: " + text);
  std::vector<uint8_t> codes(12, 10);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') codes[i] = static_cast<uint8_t>(c - '0');
    else if (c == ' ') codes[i] = 10;
    else if (c >= 'A' && c <= 'Z') codes[i] = static_cast<uint8_t>(11 + c - 'A');
    else if (c == '#') codes[i] = 37;
    else if (c == '+') codes[i] = 38;
    else if (c == '-') codes[i] = 39;
    else if (c == '.') codes[i] = 40;
    else throw std::runtime_error("no name code for a character of " + text);
  }
  return codes;
}

void Name(std::vector<uint8_t>& bytes, size_t at, const std::string& text, int badCode = -1) {
  const auto codes = NameCodes(text);
  std::memcpy(bytes.data() + at, codes.data(), codes.size());
  if (badCode >= 0) bytes[at] = static_cast<uint8_t>(badCode);
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

// Program file: a program block and keygroup blocks of 150 (or 192) bytes each.
std::vector<uint8_t> ProgramFile(const FileDesc& f) {
  const size_t b = f.highBit ? 192 : 150;
  const ProgramDesc& p = f.program;
  std::vector<uint8_t> bytes(b * (1 + p.keyGroups.size()), 0);
  bytes[0] = 1;  // program block id (not read)
  Name(bytes, 3, f.name, f.badNameCode);
  for (size_t i = 15; i < 72; ++i) bytes[i] = static_cast<uint8_t>(i);  // carried bytes
  bytes[42] = static_cast<uint8_t>(p.statedKeyGroups >= 0 ? p.statedKeyGroups : static_cast<int>(p.keyGroups.size()));
  for (size_t k = 0; k < p.keyGroups.size(); ++k) {
    const KeyGroupDesc& g = p.keyGroups[k];
    const size_t at = b * (k + 1);
    bytes[at] = g.id;
    bytes[at + 3] = g.lowKey;
    bytes[at + 4] = g.highKey;
    bytes[at + 5] = g.fine;
    bytes[at + 6] = g.semitone;
    for (size_t i = 7; i < 32; ++i) bytes[at + i] = static_cast<uint8_t>(100 + i);
    bytes[at + 130] = 0xA0;
    bytes[at + 131] = 0xA1;
    bytes[at + 148] = 0xA8;
    for (size_t z = 0; z < 4; ++z) {
      const ZoneDesc& zone = g.zones[z];
      const size_t zat = at + 34 + 24 * z;
      Name(bytes, zat, zone.sample);
      bytes[zat + 12] = zone.lowVelocity;
      bytes[zat + 13] = zone.highVelocity;
      bytes[zat + 14] = zone.fine;
      bytes[zat + 15] = zone.semitone;
      bytes[zat + 16] = static_cast<uint8_t>(0x10 + z);
      bytes[zat + 17] = static_cast<uint8_t>(0x20 + z);
      bytes[zat + 18] = zone.pan;
      bytes[zat + 19] = zone.playback;
      bytes[at + 132 + z] = zone.rootKeyFlag;
      bytes[at + 136 + z] = zone.zoneByte;
      Put16(bytes, at + 140 + 2 * z, zone.zoneValue);
    }
  }
  return bytes;
}

// Sample file: a header of 150 (or 180) bytes and the 16-bit words.
std::vector<uint8_t> SampleFile(const FileDesc& f) {
  const size_t h = f.highBit ? 180 : 150;
  const SampleDesc& s = f.sample;
  std::vector<uint8_t> bytes(h + 2 * size_t{s.words}, 0);
  bytes[0] = 3;  // header id (not read)
  bytes[1] = s.rateFlag;
  bytes[2] = s.rootKey;
  Name(bytes, 3, f.name, f.badNameCode);
  bytes[16] = static_cast<uint8_t>(s.loops.size());
  bytes[19] = s.loopMode;
  bytes[20] = s.fine;
  bytes[21] = s.semitone;
  Put32(bytes, 26, static_cast<uint32_t>(s.lengthField >= 0 ? s.lengthField : s.words));
  Put32(bytes, 30, s.start);
  Put32(bytes, 34, static_cast<uint32_t>(s.end >= 0 ? s.end : int64_t{s.words} - 1));
  for (size_t i = 0; i < s.loops.size() && i < 8; ++i) {
    const size_t at = 38 + 12 * i;
    Put32(bytes, at, s.loops[i].point);
    Put16(bytes, at + 4, s.loops[i].fineLength);
    Put32(bytes, at + 6, s.loops[i].length);
    Put16(bytes, at + 10, s.loops[i].time);
  }
  Put16(bytes, 138, s.frequency);
  for (uint32_t w = 0; w < s.words; ++w) Put16(bytes, h + 2 * w, static_cast<uint16_t>(w * 131 + 7));
  return bytes;
}

uint32_t BlocksOf(uint64_t size) { return static_cast<uint32_t>((size + kBlock - 1) / kBlock); }

struct Placed {
  uint16_t first;
  uint32_t blocks;
};

// A program's blocks: after each block the following one, unless a file of the directory begins
// there; then the first block from there that no file covers (all modulo 65536).
std::vector<uint16_t> ProgramBlocks(uint16_t first, uint32_t count, const std::vector<Placed>& files) {
  auto covered = [&](uint16_t block) {
    for (const Placed& p : files)
      for (uint32_t i = 0; i < p.blocks; ++i)
        if (static_cast<uint16_t>(p.first + i) == block) return true;
    return false;
  };
  std::vector<uint16_t> seq;
  uint16_t block = first;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) {
      block = static_cast<uint16_t>(block + 1);
      bool begins = false;
      for (const Placed& p : files) begins = begins || p.first == block;
      if (begins) {
        int guard = 0;
        while (covered(block) && ++guard < 65536) block = static_cast<uint16_t>(block + 1);
      }
    }
    seq.push_back(block);
  }
  return seq;
}

void WriteVolume(Writer& w, uint32_t partitionFirst, const VolumeDesc& v) {
  const uint64_t dir = uint64_t{partitionFirst + v.directoryBlock} * kBlock;
  std::vector<Placed> placed;
  std::vector<std::vector<uint8_t>> contents;
  // Only the programs and samples listed count for the placement: those before the first entry
  // with a letter outside "aobcydpsqtx" or a kept entry with a bad name.
  bool listing = true;
  for (const FileDesc& f : v.files) {
    std::vector<uint8_t> bytes;
    if (f.letter == 'p') bytes = ProgramFile(f);
    else if (f.letter == 's') bytes = SampleFile(f);
    const uint64_t size = f.size >= 0 ? static_cast<uint64_t>(f.size) : bytes.size();
    const bool kept = f.letter == 'p' || f.letter == 's';
    if (std::strchr("aobcydpsqtx", f.letter) == nullptr || (kept && f.badNameCode >= 0)) listing = false;
    if (listing && kept) placed.push_back({f.firstBlock, BlocksOf(size)});
    contents.push_back(std::move(bytes));
  }
  for (size_t i = 0; i < v.files.size(); ++i) {
    const FileDesc& f = v.files[i];
    const std::vector<uint8_t>& bytes = contents[i];
    const uint64_t size = f.size >= 0 ? static_cast<uint64_t>(f.size) : bytes.size();
    // Directory entry: name, 4 bytes, type, 24-bit size, first block, in-use mark.
    const uint64_t e = dir + 24 * i;
    std::vector<uint8_t> name(12);
    Name(name, 0, f.name, f.badNameCode);
    for (size_t k = 0; k < 12; ++k) w.Byte(e + k, name[k]);
    w.Byte(e + 16, static_cast<uint8_t>(f.letter | (f.highBit ? 0x80 : 0)));
    w.U24(e + 17, static_cast<uint32_t>(size));
    w.U16(e + 20, f.firstBlock);
    w.U16(e + 22, 1);
    // Contents: samples in consecutive blocks, programs by the placement rule.
    std::vector<uint16_t> blocks;
    if (f.letter == 'p') {
      blocks = ProgramBlocks(f.firstBlock, BlocksOf(size), placed);
    } else {
      for (uint32_t k = 0; k < BlocksOf(size); ++k) blocks.push_back(static_cast<uint16_t>(f.firstBlock + k));
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
      const uint64_t at = uint64_t{partitionFirst + blocks[k]} * kBlock;
      for (size_t j = 0; j < kBlock && k * kBlock + j < bytes.size(); ++j) w.Byte(at + j, bytes[k * kBlock + j]);
    }
  }
}

}  // namespace

std::vector<uint8_t> WriteImage(const ImageDesc& d) {
  std::vector<uint8_t> out(uint64_t{d.blocks} * kBlock, 0);
  Writer w{out};
  // Signature: words (9999 + 3333 i) mod 65536 at bytes 8 to 135.
  for (uint32_t i = 0; i < 64; ++i) w.U16(8 + 2 * i, (9999 + 3333 * i) & 0xFFFF);
  for (int i = 0; i < d.signatureFlips; ++i) w.Byte(8 + 3 * i, static_cast<uint8_t>(out[8 + 3 * i] ^ 0xFF));
  // Partition table at block 2, byte 0x500: count, a byte not read, 63 sizes.
  const uint64_t table = 2 * kBlock + 0x500;
  w.Byte(table, static_cast<uint8_t>(d.countByte >= 0 ? d.countByte : static_cast<int>(d.partitions.size())));
  for (size_t i = 0; i < 63; ++i) {
    const uint32_t size = i < d.sizes.size() ? d.sizes[i] : i < d.partitions.size() ? d.partitions[i].size : 0;
    w.U16(table + 2 + 2 * i, size);
  }
  uint32_t first = 0;
  for (const PartitionDesc& p : d.partitions) {
    // Volume list at byte 202 of the partition's first block: name, in-use mark, directory block.
    for (size_t j = 0; j < p.volumes.size(); ++j) {
      const VolumeDesc& v = p.volumes[j];
      const uint64_t at = uint64_t{first} * kBlock + 202 + 16 * j;
      std::vector<uint8_t> name(12);
      Name(name, 0, v.name, v.badNameCode);
      for (size_t k = 0; k < 12; ++k) w.Byte(at + k, name[k]);
      w.U16(at + 12, 3);
      w.U16(at + 14, v.directoryBlock);
      WriteVolume(w, first, v);
    }
    first += p.size;
  }
  return out;
}

namespace {

FileDesc Sample(const std::string& name, uint16_t block, uint32_t words, bool highBit = false) {
  FileDesc f;
  f.name = name;
  f.letter = 's';
  f.highBit = highBit;
  f.firstBlock = block;
  f.sample.words = words;
  return f;
}

FileDesc Program(const std::string& name, uint16_t block, std::vector<KeyGroupDesc> groups,
                 bool highBit = false) {
  FileDesc f;
  f.name = name;
  f.letter = 'p';
  f.highBit = highBit;
  f.firstBlock = block;
  f.program.keyGroups = std::move(groups);
  return f;
}

KeyGroupDesc Group(uint8_t low, uint8_t high, std::vector<std::string> zones) {
  KeyGroupDesc g;
  g.lowKey = low;
  g.highKey = high;
  for (size_t z = 0; z < zones.size() && z < 4; ++z) {
    g.zones[z].sample = zones[z];
    g.zones[z].rootKeyFlag = static_cast<uint8_t>(z + 1);
    g.zones[z].zoneByte = static_cast<uint8_t>(0x40 + z);
    g.zones[z].zoneValue = static_cast<uint16_t>(1000 + z);
    g.zones[z].lowVelocity = static_cast<uint8_t>(32 * z);
    g.zones[z].highVelocity = static_cast<uint8_t>(32 * z + 31);
  }
  return g;
}

// Two partitions (40 and 30 blocks); partition 0 holds the volumes "VOL A" (programs and
// samples of every kind), "DAMAGED" (damaged files), "EMPTY" and "FARAWAY" (a directory block
// beyond the image); partition 1 holds "SECOND".
ImageDesc Good() {
  ImageDesc d;
  d.blocks = 70;
  PartitionDesc p0;
  p0.size = 40;
  VolumeDesc a;
  a.name = "VOL A";
  a.directoryBlock = 3;
  a.files.push_back(Program("PIANO", 5,
                            {Group(36, 59, {"PIANO C3", "", "PIANO E3", ""}),
                             Group(60, 71, {"PIANO C3"}), Group(72, 96, {"PIANO E3"})}));
  a.files.push_back(Sample("PIANO C3", 6, 2000, true));   // type byte 0xF3
  a.files.push_back(Sample("PIANO E3", 7, 5000));         // two blocks
  FileDesc drums;
  drums.name = "DRUMS";
  drums.letter = 'd';
  drums.firstBlock = 30;
  drums.size = 100;
  a.files.push_back(drums);
  std::vector<KeyGroupDesc> many;
  for (int k = 0; k < 50; ++k) many.push_back(Group(static_cast<uint8_t>(k), static_cast<uint8_t>(k), {"BLOCKER"}));
  a.files.push_back(Program("STRINGS", 10, many, true));  // 51 x 192 bytes: blocks 10 and 12
  a.files.push_back(Sample("BLOCKER", 11, 100));
  FileDesc looped = Sample("LOOPED", 13, 4000);
  looped.sample.start = 100;
  looped.sample.loops = {{1000, 5, 500, 1}, {100, 0, 50, 1}};
  looped.sample.loopMode = 1;
  looped.sample.rateFlag = 0;
  looped.sample.frequency = 22050;
  looped.sample.fine = 20;
  looped.sample.semitone = 0xFE;
  a.files.push_back(looped);
  FileDesc cut = Program("CUTKG", 14, {Group(0, 10, {"BLOCKER"}), Group(11, 20, {"BLOCKER"}), Group(21, 30, {"BLOCKER"})});
  cut.program.keyGroups[2].id = 1;
  a.files.push_back(cut);
  FileDesc shortkg = Program("SHORTKG", 15, {Group(0, 10, {"BLOCKER"}), Group(11, 20, {"BLOCKER"})});
  shortkg.program.statedKeyGroups = 3;
  a.files.push_back(shortkg);
  FileDesc z;
  z.name = "STOP";
  z.letter = 'z';
  z.firstBlock = 31;
  z.size = 10;
  a.files.push_back(z);
  a.files.push_back(Sample("HIDDEN", 16, 10));
  p0.volumes.push_back(a);

  VolumeDesc damaged;
  damaged.name = "DAMAGED";
  damaged.directoryBlock = 4;
  FileDesc zerokg = Program("ZEROKG", 20, {Group(0, 127, {"BLOCKER"})});
  zerokg.program.statedKeyGroups = 0;
  damaged.files.push_back(zerokg);
  FileDesc zerolen = Sample("ZEROLEN", 21, 100);
  zerolen.sample.lengthField = 0;
  damaged.files.push_back(zerolen);
  FileDesc badmark = Sample("BADMARK", 22, 100);
  badmark.sample.end = 100;  // one word past the data
  damaged.files.push_back(badmark);
  FileDesc backward = Sample("BACKWARD", 23, 100);
  backward.sample.start = 50;
  backward.sample.end = 10;
  damaged.files.push_back(backward);
  FileDesc farstart = Sample("FARSTART", 24, 100);
  farstart.sample.start = 0xFFFFFFF0u;
  farstart.sample.end = 0xFFFFFFFFu;
  damaged.files.push_back(farstart);
  FileDesc huge = Sample("HUGE", 25, 100);
  huge.size = 0xFFFFFF;
  damaged.files.push_back(huge);
  FileDesc hugeprog = Program("HUGEPROG", 26, {Group(0, 127, {"BLOCKER"})});
  hugeprog.size = 0xFFFFFF;
  damaged.files.push_back(hugeprog);
  FileDesc badname = Sample("BADNAME", 27, 10);
  badname.badNameCode = 41;
  damaged.files.push_back(Sample("BLOCKER", 28, 100));
  damaged.files.push_back(badname);  // ends the directory
  damaged.files.push_back(Sample("AFTERBAD", 29, 10));
  p0.volumes.push_back(damaged);

  VolumeDesc empty;
  empty.name = "EMPTY";
  empty.directoryBlock = 32;  // a zero block: the first in-use mark is 0
  p0.volumes.push_back(empty);
  VolumeDesc far;
  far.name = "FARAWAY";
  far.directoryBlock = 60000;
  p0.volumes.push_back(far);
  d.partitions.push_back(p0);

  PartitionDesc p1;
  p1.size = 30;
  VolumeDesc second;
  second.name = "SECOND";
  second.directoryBlock = 1;
  second.files.push_back(Sample("BASS-L", 2, 3000));
  second.files.push_back(Sample("BASS-R", 3, 3000));
  second.files.push_back(Program("BASS", 4, {Group(0, 127, {"BASS-L", "BASS-R"})}));
  p1.volumes.push_back(second);
  d.partitions.push_back(p1);
  return d;
}

// A zone of `sample` over the velocities with the pan byte and the playback mode.
ZoneDesc Zone(const std::string& sample, uint8_t low, uint8_t high, uint8_t rootKeyFlag, uint8_t pan = 0,
              uint8_t playback = 0) {
  ZoneDesc z;
  z.sample = sample;
  z.lowVelocity = low;
  z.highVelocity = high;
  z.rootKeyFlag = rootKeyFlag;
  z.pan = pan;
  z.playback = playback;
  return z;
}

KeyGroupDesc Keys(uint8_t low, uint8_t high, std::vector<ZoneDesc> zones, uint8_t semitone = 0) {
  KeyGroupDesc g;
  g.lowKey = low;
  g.highKey = high;
  g.semitone = semitone;
  for (size_t z = 0; z < zones.size() && z < 4; ++z) g.zones[z] = zones[z];
  return g;
}

FileDesc LoopedSample(const std::string& name, uint16_t block, uint32_t words, uint32_t loopEnd,
                      uint32_t loopLength, bool rate44k, uint16_t frequency, uint8_t rootKey) {
  FileDesc f = Sample(name, block, words);
  f.sample.rateFlag = rate44k ? 1 : 0;
  f.sample.frequency = frequency;
  f.sample.rootKey = rootKey;
  f.sample.loopMode = 1;
  f.sample.loops = {{loopEnd, 0, loopLength, 1}};
  return f;
}

// One partition with the volume "IMPORT": a program of four keygroups with stereo and mono zones
// at 22050 and 44100 Hz, and programs for the import's failure paths.
ImageDesc Import() {
  ImageDesc d;
  d.blocks = 30;
  PartitionDesc p;
  p.size = 30;
  VolumeDesc v;
  v.name = "IMPORT";
  v.directoryBlock = 1;
  v.files.push_back(LoopedSample("BASS C1   -L", 2, 3000, 2000, 11, true, 44100, 36));
  v.files.push_back(LoopedSample("BASS C1   -R", 3, 2500, 2000, 11, true, 44100, 36));
  v.files.push_back(LoopedSample("PIANO-L", 4, 1000, 500, 11, false, 22050, 50));
  v.files.push_back(LoopedSample("LOOP TEN", 5, 1200, 600, 10, true, 44100, 55));
  v.files.push_back(LoopedSample("PAD", 6, 1500, 1400, 800, false, 22000, 74));
  FileDesc bad = Sample("BADMARK", 7, 100);
  bad.sample.end = 100;  // one word past the data
  v.files.push_back(bad);
  v.files.push_back(Program("FOURKG", 10,
                            {Keys(36, 47, {Zone("BASS C1   -L", 0, 127, 1, 0xE7), Zone("BASS C1   -R", 0, 127, 1)}),
                             Keys(48, 59, {Zone("PIANO-L", 0, 63, 0, 0xE7), Zone("LOOP TEN", 64, 127, 1)}),
                             Keys(60, 71, {Zone("BASS C1   -L", 0, 127, 1), Zone("PAD", 0, 0, 1)}),
                             Keys(72, 200, {Zone("PAD", 10, 250, 1, 50, 3)}, 2)}));
  v.files.push_back(Program("SPLIT", 11,
                            {Keys(0, 10, {Zone("BASS C1   -L", 0, 127, 1)}),
                             Keys(11, 20, {Zone("BASS C1   -R", 0, 127, 1)})}));
  FileDesc zero = Program("ZEROKG", 12, {Keys(0, 127, {Zone("PAD", 0, 127, 1)})});
  zero.program.statedKeyGroups = 0;
  v.files.push_back(zero);
  v.files.push_back(Program("BROKEN", 13,
                            {Keys(0, 10, {Zone("PIANO-L", 0, 127, 1)}),
                             Keys(11, 20, {Zone("BADMARK", 0, 127, 1), Zone("PAD", 0, 127, 1)})}));
  v.files.push_back(Program("MISSING", 14, {Keys(0, 127, {Zone("NOSUCH", 0, 127, 1)})}));
  std::vector<KeyGroupDesc> many;  // 132 zones: more than a sample map holds
  for (uint8_t k = 0; k < 33; ++k)
    many.push_back(Keys(k, k, {Zone("PAD", 0, 31, 1), Zone("PAD", 32, 63, 1), Zone("PAD", 64, 95, 1), Zone("PAD", 96, 127, 1)}));
  v.files.push_back(Program("MANY", 15, many));
  p.volumes.push_back(v);
  d.partitions.push_back(p);
  return d;
}

// Three partitions for browsing: A holds "VOL 1" (two samples and a program over both), "VOL 2",
// "DAMAGED", whose program "HALF" plays "GOOD" and then "LOST", a sample the volume does not
// hold, and "SAMPLES ONLY" without programs; B holds "B VOL", C the empty volume "C VOL".
ImageDesc Browse() {
  ImageDesc d;
  d.blocks = 40;
  PartitionDesc a;
  a.size = 20;
  VolumeDesc one;
  one.name = "VOL 1";
  one.directoryBlock = 3;  // blocks 0 to 2 hold the partition's volume list and the table
  one.files.push_back(LoopedSample("ONE", 4, 1000, 500, 11, true, 44100, 48));
  one.files.push_back(LoopedSample("TWO", 5, 1200, 600, 11, true, 44100, 72));
  one.files.push_back(Program("PROG 1", 6, {Keys(0, 60, {Zone("ONE", 0, 127, 1)}), Keys(61, 127, {Zone("TWO", 0, 127, 1)})}));
  a.volumes.push_back(one);
  VolumeDesc two;
  two.name = "VOL 2";
  two.directoryBlock = 7;
  two.files.push_back(Sample("THREE", 8, 800));
  two.files.push_back(Program("PROG 2", 9, {Keys(0, 127, {Zone("THREE", 0, 127, 1)})}));
  a.volumes.push_back(two);
  VolumeDesc damaged;
  damaged.name = "DAMAGED";
  damaged.directoryBlock = 10;
  damaged.files.push_back(Program("HALF", 11, {Keys(0, 60, {Zone("GOOD", 0, 127, 1)}), Keys(61, 127, {Zone("LOST", 0, 127, 1)})}));
  damaged.files.push_back(Sample("GOOD", 12, 900));
  a.volumes.push_back(damaged);
  VolumeDesc samplesOnly;
  samplesOnly.name = "SAMPLES ONLY";
  samplesOnly.directoryBlock = 13;
  samplesOnly.files.push_back(Sample("FOUR", 14, 600));
  a.volumes.push_back(samplesOnly);
  d.partitions.push_back(a);
  PartitionDesc b;
  b.size = 10;
  VolumeDesc bv;
  bv.name = "B VOL";
  bv.directoryBlock = 1;
  bv.files.push_back(Sample("B SAMPLE", 2, 700));
  bv.files.push_back(Program("B PROG", 3, {Keys(0, 127, {Zone("B SAMPLE", 0, 127, 1)})}));
  b.volumes.push_back(bv);
  d.partitions.push_back(b);
  PartitionDesc c;
  c.size = 10;
  VolumeDesc cv;
  cv.name = "C VOL";
  cv.directoryBlock = 1;
  c.volumes.push_back(cv);
  d.partitions.push_back(c);
  return d;
}

}  // namespace

std::vector<std::pair<std::string, ImageDesc>> TestImages() {
  std::vector<std::pair<std::string, ImageDesc>> set;
  set.emplace_back("good", Good());
  ImageDesc d = Good();
  d.signatureFlips = 4;
  set.emplace_back("signature4", d);
  d.signatureFlips = 5;
  set.emplace_back("signature5", d);
  d = Good();
  d.countByte = 255;  // the sizes after the second are 0: partitions 2 to 62 lie at block 70
  set.emplace_back("count255", d);
  d = Good();
  d.countByte = 3;    // partition 1 at 65535 (beyond the image), partition 2 wraps to 40
  d.sizes = {65535, 41, 30};
  set.emplace_back("wrapsizes", d);
  d = Good();
  d.partitions[1].volumes[0].badNameCode = 41;
  set.emplace_back("badvolumename", d);
  d = Good();  // a mono sample named as the stereo pair's base, and a loop mode out of range
  d.partitions[1].volumes[0].files.push_back(Sample("BASS", 5, 100));
  FileDesc odd = Sample("ODDMODE", 6, 100);
  odd.sample.loopMode = 7;
  d.partitions[1].volumes[0].files.push_back(odd);
  set.emplace_back("stereo", d);
  set.emplace_back("import", Import());
  set.emplace_back("browse", Browse());
  return set;
}

}  // namespace discimage
