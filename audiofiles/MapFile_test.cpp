// Tests of map bodies and map files: the written layout read back, the two older layouts built
// byte by byte, the refusals, and a failed load that keeps the map.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/SampleMapTestSupport.h"
#include "base/MessageError.h"
#include "io/TFileName.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "qb/Init.h"
#include "qb/ProgramFileTypes.h"
#include "structure/ModuleFlags.h"

namespace {

namespace fs = std::filesystem;
using namespace audiofiles_test;

// A file-name record of a path ("" for the empty record).
std::string NameRecord(const std::string& path) {
  // The record is returned as raw bytes with an explicit length, since a binary record may contain
  // zero bytes that would end a C string early.
  MemoryFile m;
  m.openOwned(3, 256, 256);
  WriteFileNameRecord(m, path.empty() ? VM::QB::FileName() : VM::QB::FileName(path));
  return std::string(reinterpret_cast<const char*>(m.data()), m.usedSize());
}

// Fixture that writes maps into memory, reads byte strings back and builds bodies by hand. Read
// folds each outcome into one string, so the tests can compare successes and refusals alike.
class MapFiles : public SampleMaps {
 protected:
  void SetUp() override {
    SampleMaps::SetUp();
    // LoadMapFile depends on the registered types: while MapFileType() is null, IsMapFileName
    // returns false for every name and a map would be loaded as an audio file.
    VM::QB::RegisterBuiltinFileTypes();
    VM::QB::RegisterProgramFileTypes();
    scoped_ = std::make_unique<platform::ScopedMessageBoxSink>(&sink_);
  }
  void TearDown() override {
    // The sink is uninstalled before the base fixture takes the samplers down. The member order
    // backs this up: scoped_ is declared after sink_, so it is destroyed first and never points at
    // a dead sink.
    scoped_.reset();
    VM::QB::UnregisterProgramFileTypes();
    SampleMaps::TearDown();
  }

  // The body the map writes.
  std::string Body(TAudioFileMap* map, bool embed, int byteOrder = 0) {
    MemoryFile m;
    m.openOwned(3, 4096, 4096);
    // The order must be set before writing, because it applies to each integer as it is written.
    // The marker itself is 0, which looks the same in both orders.
    m.SetByteOrder(byteOrder);
    map->WriteMapFile(m, embed);
    return std::string(reinterpret_cast<const char*>(m.data()), m.usedSize());
  }
  // Reads bytes into the map; the error's text, or "" when it read.
  std::string Read(TAudioFileMap* map, std::string bytes, bool fromMapFile = true) {
    MemoryFile m;
    // The stream works directly on the bytes of the by-value parameter, which outlives m.
    m.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    try {
      map->ReadMapFile(m, fromMapFile);
    } catch (const TMessageError& e) {
      return "message " + std::to_string(e.Id());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // The head of a body of the chunked layout up to the entry count.
  std::string Head(int32_t version, int32_t count, int32_t mappLength = 12) {
    Bytes b;
    b.u32(0).u32(static_cast<uint32_t>(version)).raw("VMMapFile").raw(NameRecord(""));
    b.id("mapp").u32(static_cast<uint32_t>(mappLength)).u32(1).u32(0);
    // A length of 12 stands for the two words just written, so 20 appends 8 bytes. A length under
    // 12 appends nothing and leaves the words in place: only the declared length is then too
    // short.
    b.zeros(static_cast<size_t>(std::max(mappLength - 12, 0)));
    // Groups and count are the last eight bytes of the head, which lets a test patch the group
    // word at size - 8.
    b.u32(0).u32(static_cast<uint32_t>(count));
    return b.b;
  }

  platform::RecordingMessageBoxSink sink_;
  std::unique_ptr<platform::ScopedMessageBoxSink> scoped_;
};

// ---- the written layout ----

TEST_F(MapFiles, AWrittenBodyReadsBackEqual) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string a = WriteWav("a.wav", 400), b = WriteWav("b.wav", 400, 2);
  TAudioFileMapEntry* e1 = map->AddAudioFileAt(Typed(a), 10, 50, 5, 100, 40);
  TAudioFileMapEntry* e2 = map->AddAudioFileAt(Typed(b), 51, 90, 0, 127, 70);
  ASSERT_NE(e2, nullptr);
  e2->mSampleStart = 0;
  e2->mSampleEnd = 400;
  // These values already meet the limits ReadEntry enforces (end at least start + 4, loop end not
  // below loop start), so reading has no cause to move them.
  e1->mTune = -3;
  // Fine, gain and pan are stored as float bits, so they must return exactly. A gain of -6.5 would
  // not fit the whole-number field of versions below 345.
  e1->mFine = 0.25f;
  e1->mGain = -6.5f;
  e1->mPan = 0.75f;
  e1->mSampleStart = 10;
  e1->mSampleEnd = 300;
  e1->mReverse = 1;
  e1->mLoopOn = 1;
  e1->mLoopAlternating = 1;
  e1->mLoopParam3 = 0;
  e1->mLoopStart = 20;
  e1->mLoopEnd = 200;
  e1->mPhaseAlign = 1;
  e1->mTempo = 120;
  map->mNoStereo = 1;
  map->mMapMode = 3;
  const std::string body = Body(map, false);
  // The first word is the marker 0, the second the version, low byte first: 0x15d is 349. The
  // length 8 is given because the literal contains zero bytes.
  EXPECT_EQ(body.substr(0, 8), std::string("\0\0\0\0\x5d\x01\0\0", 8));
  EXPECT_EQ(body.substr(8, 9), "VMMapFile");

  TAudioFileMap* back = AddSampler()->mpSampleMap;
  // Set beforehand so that the later check for 0 shows that reading itself clears the flag.
  back->mModified = 1;
  ASSERT_EQ(Read(back, body), "");
  ASSERT_EQ(back->GetNumEntries(), 2);
  EXPECT_EQ(std::make_pair(back->mNoStereo, back->mMapMode), std::make_pair(1, 3));
  EXPECT_EQ(back->mModified, 0);
  // A double holds every 32-bit integer and every float exactly, so one vector can compare both
  // kinds without tolerance.
  auto fields = [](const TAudioFileMapEntry* e) {
    return std::vector<double>{double(e->mKeyLow), double(e->mKeyHigh), double(e->mVelLow), double(e->mVelHigh),
                               double(e->mRootKey), double(e->mTune), e->mFine, e->mGain, e->mPan,
                               double(e->mSampleStart), double(e->mSampleEnd), double(e->mReverse),
                               double(e->mLoopOn), double(e->mLoopAlternating), double(e->mLoopParam3),
                               double(e->mLoopStart), double(e->mLoopEnd), double(e->mPhaseAlign), double(e->mTempo)};
  };
  for (int i = 0; i < 2; ++i) EXPECT_EQ(fields(back->GetEntry(i)), fields(map->GetEntry(i))) << i;
  // The same files: the buffers are shared with the first map's.
  EXPECT_EQ(back->GetEntry(0)->mpBuffer, e1->mpBuffer);
  // Key 60 lies outside the first entry's 10 to 50 and inside the second's 51 to 90, so this shows
  // that the zone table was rebuilt from the ranges read.
  EXPECT_EQ(back->GetZoneEntry(60, 64), back->GetEntry(1));
}

TEST_F(MapFiles, MarkerRules) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  map->AddAudioFile(Typed(WriteWav("a.wav")));
  map->GetEntry(0)->mTune = 5;
  // Without a marker: the version comes first.
  TAudioFileMap* plain = AddSampler()->mpSampleMap;
  // With the marker cut off, the first word is 349. It is neither 0 nor 1, nor 1 when swapped, so
  // ReadBody takes it as the version and uses byte order 0.
  ASSERT_EQ(Read(plain, Body(map, false).substr(4)), "");
  ASSERT_EQ(plain->GetNumEntries(), 1);
  EXPECT_EQ(plain->GetEntry(0)->mTune, 5);
  // 00 00 00 01: the rest of the file is byte-swapped.
  std::string swapped = Body(map, false, 1);
  // The written marker is 0 even in swapped order. Left so, the version bytes 00 00 01 5d would be
  // read as 0x5d010000 and refused as too new.
  swapped.replace(0, 4, std::string("\0\0\0\x01", 4));
  TAudioFileMap* other = AddSampler()->mpSampleMap;
  ASSERT_EQ(Read(other, swapped), "");
  ASSERT_EQ(other->GetNumEntries(), 1);
  EXPECT_EQ(other->GetEntry(0)->mTune, 5);
  // Inside a module record only marker 0 is accepted.
  TAudioFileMap* inRecord = AddSampler()->mpSampleMap;
  // In a module record any marker but 0 is refused before the version is read, and the message
  // number passes through unchanged because fromMapFile is false.
  EXPECT_EQ(Read(inRecord, swapped, false), "message 20003");
  EXPECT_EQ(Read(inRecord, Body(map, false), false), "");
}

TEST_F(MapFiles, ChunkLengths) {
  const std::string wav = WriteWav("a.wav");
  auto entry = [&](int32_t length, int32_t tune) {
    Bytes b;
    b.raw(NameRecord(wav)).u32(0).id("entr").u32(static_cast<uint32_t>(length)).u32(1);
    // Six fields here and 14 zero words below make the 20 of the record. With the record version
    // they are the 84 bytes that a length of 96 stands for.
    b.u32(0).u32(127).u32(0).u32(127).u32(60).u32(static_cast<uint32_t>(tune));
    b.zeros(14 * 4);
    b.zeros(static_cast<size_t>(std::max(length - 96, 0)));
    return b.b;
  };
  struct Case { int32_t mapp, entr; const char* error; };
  // The first two cases carry 8 and 4 surplus bytes that must be skipped. The last two declare
  // less than the minimum, 12 for mapp and 96 for entr.
  for (const Case& c : {Case{20, 96, ""}, Case{12, 100, ""}, Case{8, 96, kMapCorruptText},
                        Case{12, 92, kMapCorruptText}}) {
    TAudioFileMap* map = AddSampler()->mpSampleMap;
    // A second entry after the first shows the extra bytes were passed over exactly.
    const std::string body = Head(349, 2, c.mapp) + entry(c.entr, 2) + entry(c.entr, 7);
    EXPECT_EQ(Read(map, body), c.error) << c.mapp << "/" << c.entr;
    if (*c.error == 0) {
      ASSERT_EQ(map->GetNumEntries(), 2);
      EXPECT_EQ(map->GetEntry(1)->mTune, 7);
    }
  }
}

// ---- older layouts ----

TEST_F(MapFiles, Version316To344Fields) {
  const std::string wav = WriteWav("a.wav", 400);
  // 20 integer fields after the length, no record version; fine in cents, gain in whole dB.
  auto body = [&](int32_t version, int32_t start, int32_t end) {
    Bytes b;
    b.raw(Head(version, 1)).raw(NameRecord(wav)).u32(0).id("entr").u32(96);
    // Fine is 50 and gain -6 as plain integers. With the 9 zero words below, the 11 values up to
    // the sample end make 20 fields.
    b.u32(0).u32(127).u32(0).u32(127).u32(60).u32(0).u32(50).u32(static_cast<uint32_t>(-6)).u32(0);
    b.u32(static_cast<uint32_t>(start)).u32(static_cast<uint32_t>(end));
    b.zeros(9 * 4);
    return b.b;
  };
  TAudioFileMap* v344 = AddSampler()->mpSampleMap;
  ASSERT_EQ(Read(v344, body(344, 0, 100)), "");
  // Below version 345 fine is multiplied by 0.01, so 50 gives 0.5, and gain is converted as a
  // number, not reinterpreted as float bits.
  EXPECT_FLOAT_EQ(v344->GetEntry(0)->mFine, 0.5f);
  EXPECT_FLOAT_EQ(v344->GetEntry(0)->mGain, -6.0f);
  TAudioFileMap* v320 = AddSampler()->mpSampleMap;
  ASSERT_EQ(Read(v320, body(320, 0, 0)), "");
  // Below 331 a start and end that are both 0 mean the whole sample, here its 400 frames.
  EXPECT_EQ(v320->GetEntry(0)->mSampleEnd, 400);
  TAudioFileMap* v331 = AddSampler()->mpSampleMap;
  ASSERT_EQ(Read(v331, body(331, 0, 0)), "");
  // From 331 on the zero end is kept, and only the minimum of four frames above the start raises
  // it to 4.
  EXPECT_EQ(v331->GetEntry(0)->mSampleEnd, 4);
}

TEST_F(MapFiles, Version300KeyLowsBecomeZones) {
  const std::string wav = WriteWav("a.wav", 400);
  Bytes b;
  // The old head holds marker, version, count, a spare word, map mode and the stereo switch. The
  // name record follows because 300 is at least 191.
  b.u32(0).u32(300).u32(3).u32(0).u32(1).u32(0).raw(NameRecord(dir_ + "/old.map"));
  for (uint32_t low : {0u, 48u, 72u}) {
    b.raw(NameRecord(wav)).u32(0);
    // key low, root, tune, fine, gain, pan, start, end, reverse, loop on, alternating, third,
    // loop start, loop end, phase align, tempo
    b.u32(low).u32(60).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).zeros(4 * 4).u32(0).u32(0).u32(0).u32(85);
  }
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  ASSERT_EQ(Read(map, b.b), "");
  ASSERT_EQ(map->GetNumEntries(), 3);
  struct Case { int key; int entry; };
  // This layout stores no upper keys. Each entry reaches up to the key before the next low key, so
  // lows 0, 48 and 72 give 0 to 47, 48 to 71 and 72 to 127.
  for (const Case& c : {Case{0, 0}, Case{47, 0}, Case{48, 1}, Case{71, 1}, Case{72, 2}, Case{127, 2}})
    EXPECT_EQ(map->GetZoneEntry(c.key, 100), map->GetEntry(c.entry)) << c.key;
  EXPECT_EQ(map->mFileName.path(), dir_ + "/old.map");
}

// ---- refusals ----

TEST_F(MapFiles, RefusedBodiesReadNothing) {
  const std::string wav = WriteWav("a.wav");
  const std::string oneEntry = NameRecord(wav) + std::string("\0\0\0\0", 4);
  struct Case { std::string bytes; std::string error; };
  std::string groups = Head(349, 0);
  groups.replace(groups.size() - 8, 4, std::string("\x01\0\0\0", 4));
  std::string badMagic = Head(349, 0);
  // Index 8 is the first byte of the magic, after the two words of marker and version.
  badMagic[8] = 'v';
  // The length word after the name record reads as -1.
  std::string negativeLength = Head(349, 1) + NameRecord(wav) + std::string("\xff\xff\xff\xff", 4);
  auto embedded = [&](uint32_t rate, uint32_t extra) {
    Bytes d;
    // These fields take 44 bytes. The length word below therefore says 44, or 48 when extra is 4,
    // and the extra bytes really are present.
    d.u32(2).u32(1).u32(rate).u32(0).u32(16).u32(0).u16(1).u16(2).u32(0).u32(0).u32(60).u32(0);
    Bytes b;
    b.raw(Head(349, 1)).raw(NameRecord(wav)).u32(static_cast<uint32_t>(d.b.size() + extra)).raw(d.b).zeros(extra);
    return b.b;
  };
  // The length claims 0x1000, that is 4096 bytes, while only 64 follow.
  std::string beyondStream = Head(349, 1) + NameRecord(wav) + std::string("\x00\x10\0\0", 4) + std::string(64, 'x');
  // Order of checks matters for the counts: 129 entries with 100 bytes each pass the test of count
  // against bytes left / 4 (129 against 3225) and so reach the map-full message, while a count of
  // 1 with nothing left is already damage.
  for (const Case& c : {Case{Head(350, 0), "message 20175"},
                        Case{Head(349, 129) + std::string(129 * 100, '\0'), "message 20176"},
                        // A count the rest of the body cannot hold is damage.
                        Case{Head(349, 0x7000000), kMapCorruptText},
                        Case{groups, "Sample-Map contains Groups which is not supported in this " +
                                         std::string(VM::QB::ApplicationName()) + " Version"},
                        Case{badMagic, kMapCorruptText}, Case{negativeLength, kMapCorruptText},
                        Case{beyondStream, kMapCorruptText}, Case{Head(349, 1), kMapCorruptText},
                        // The data must use exactly L bytes, at a rate above 0.
                        Case{embedded(0, 0), kMapCorruptText}, Case{embedded(44100, 4), kMapCorruptText}}) {
    TAudioFileMap* map = AddSampler()->mpSampleMap;
    EXPECT_EQ(Read(map, c.bytes), c.error);
    // An entry joins the map only after ReadEntry has returned; until then a unique_ptr owns it
    // and frees it when an error is thrown.
    EXPECT_EQ(map->GetNumEntries(), 0);
  }
  EXPECT_EQ(Registered(), 0u);
}

// ---- map files ----

TEST_F(MapFiles, SaveAndLoadAMapFileWithItsSamples) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string wav = WriteWav("a.wav", 300);
  map->AddAudioFile(Typed(wav));
  map->AddAudioFile(Typed(wav));
  const std::string file = dir_ + "/set.map";
  map->SaveMapFile(VM::QB::FileName(file), true);
  EXPECT_EQ(map->mFileName.path(), file);
  // SaveMapFile clears the written marks before and after writing, so none may remain to affect a
  // later save.
  EXPECT_FALSE(map->GetEntry(0)->mpBuffer->IsWritten());
  // With the sample file gone, the audio can only come from the data embedded in the map file.
  fs::remove(wav);

  auto other = std::make_unique<TEnsemble>(nullptr);
  TSModul* m = TSModul::CreateByType(other->GetRootModule(), 220, 1);
  ASSERT_TRUE(other->GetRootModule()->InsertChildModule(m));
  ASSERT_TRUE(m->mpSampleMap->LoadMapFile(VM::QB::FileName(file)));
  TAudioFileMap* read = m->mpSampleMap;
  ASSERT_EQ(read->GetNumEntries(), 2);
  TAudioFileBuf* buf = read->GetEntry(0)->mpBuffer;
  // Stored once, read into one buffer that names the map file as its source.
  EXPECT_EQ(read->GetEntry(1)->mpBuffer, buf);
  // MarkEmbeddedSources sets this after all entries are read, for buffers that the entries
  // created.
  EXPECT_EQ(buf->GetDataSource(), kSourceMapFile);
  EXPECT_EQ(buf->GetAudioBuf()->GetNumFrames(), 300);
  EXPECT_EQ(read->GetName(), "set.map");
  EXPECT_EQ(read->mModified, 0);
  EXPECT_TRUE(sink_.shown.empty());
  // Data embedded in an unmodified map file come back with it.
  EXPECT_TRUE(buf->IsAvailableAfterSave(nullptr));

  // A map of no module keeps its samples in its own registry, also when loaded aside first.
  auto loose = std::make_unique<TAudioFileMap>(nullptr, false);
  ASSERT_TRUE(loose->LoadMapFile(VM::QB::FileName(file)));
  // The first load leaves mModified at 0, so the second replaces the entries without a question.
  // The new entries are read while the old ones still exist, yet one registered buffer must remain
  // at the end.
  ASSERT_TRUE(loose->LoadMapFile(VM::QB::FileName(file)));
  ASSERT_EQ(loose->GetNumEntries(), 2);
  EXPECT_EQ(loose->GetRegistry()->size(), 1u);
  EXPECT_EQ(loose->GetEntry(0)->mpBuffer->GetAudioBuf()->GetNumFrames(), 300);
  loose.reset();
}

TEST_F(MapFiles, AFailedLoadKeepsTheMap) {
  TSModul* m = AddSampler();
  TAudioFileMap* map = m->mpSampleMap;
  TAudioFileMapEntry* kept = map->AddAudioFile(Typed(WriteWav("a.wav")));
  // Otherwise LoadMapFile would ask about discarding changes before it opens the file.
  map->mModified = 0;
  const std::string file = dir_ + "/bad.map";
  WriteFile(file, Head(350, 0));
  EXPECT_THROW(map->LoadMapFile(VM::QB::FileName(file)), TMessageError);
  // Two entries are announced and no bytes follow, so the count check reports damage, which
  // reaches the caller as a text error with the path appended.
  WriteFile(file, Head(349, 2));
  EXPECT_THROW(map->LoadMapFile(VM::QB::FileName(file)), std::logic_error);
  ASSERT_EQ(map->GetNumEntries(), 1);
  EXPECT_EQ(map->GetEntry(0), kept);
  EXPECT_EQ(map->GetZoneEntry(60, 64), kept);
  EXPECT_EQ(Registered(), 1u);
  // Playback is suspended only after the whole file has been read, so a failed load must not leave
  // the module waiting.
  EXPECT_EQ(m->mWaitingForSamples, 0);
  // A modified map asks first; No keeps it.
  map->mModified = 1;
  sink_.answers = {platform::MessageAnswer::No};
  // The file is still the damaged one. False instead of an exception shows that the question comes
  // before any reading.
  EXPECT_FALSE(map->LoadMapFile(VM::QB::FileName(file)));
  EXPECT_EQ(map->GetEntry(0), kept);
  // An audio file replaces the map with itself.
  map->mModified = 0;
  ASSERT_TRUE(map->LoadMapFile(Typed(WriteWav("b.wav"))));
  ASSERT_EQ(map->GetNumEntries(), 1);
  // Loading an audio file leaves the map without a file name of its own, and GetName gives the
  // sample's name.
  EXPECT_EQ(map->GetName(), "b.wav");
}

TEST_F(MapFiles, EveryTruncationOrMutationOfAMapFileIsRefusedOrReads) {
  TAudioFileMap* source = AddSampler()->mpSampleMap;
  // The samples are kept very short because the file is loaded once for each length and twice for
  // each byte.
  const std::string wav = WriteWav("a.wav", 20);
  source->AddAudioFile(Typed(wav));
  source->AddAudioFile(Typed(WriteWav("b.wav", 12)));
  const std::string good = Body(source, true);
  TSModul* m = AddSampler();
  TAudioFileMap* map = m->mpSampleMap;
  TAudioFileMapEntry* kept = map->AddAudioFile(Typed(wav));
  map->mModified = 0;
  const std::string file = dir_ + "/x.map";
  // Returns an empty string for a completed load, "refused" when LoadMapFile returns false, and
  // otherwise the message number or text.
  auto load = [&](const std::string& bytes) {
    WriteFile(file, bytes);
    try {
      return map->LoadMapFile(VM::QB::FileName(file)) ? std::string() : std::string("refused");
    } catch (const TMessageError& e) {
      return std::string("message ") + std::to_string(e.Id());
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  // The loop stops one byte short of the full file, which would load and delete the kept entry.
  for (size_t n = 0; n < good.size(); ++n) {
    const std::string error = load(good.substr(0, n));
    // The message names the file after what is wrong with it.
    EXPECT_TRUE(error == kMapCorruptText + ("\n" + file) || error == "message 20003") << n << ": " << error;
    ASSERT_EQ(map->GetEntry(0), kept) << n;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    // The lowest bit makes small changes to a value. The highest bit, in the top byte of an
    // integer, makes it negative, so a count of 2 becomes a refused one.
    for (unsigned char flip : {0x01, 0x80}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      const std::string error = load(bytes);
      if (error.empty()) {
        // Some bytes are free (sample values, names): the map then holds what was read.
        EXPECT_LE(map->GetNumEntries(), kMaxMapEntries);
        // A successful load has deleted the entry kept pointed to. The map is emptied and given a
        // new one, and the flag is cleared so that the next load does not ask.
        map->DeleteEntries(false);
        kept = map->AddAudioFile(Typed(wav));
        map->mModified = 0;
      } else {
        ASSERT_EQ(map->GetEntry(0), kept) << at;
      }
    }
  }
  sink_.shown.clear();
}

}  // namespace
