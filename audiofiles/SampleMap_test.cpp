// Tests of the sample maps of the sampler modules: zones and lookup, entry pitch and loop
// values, the file buffers one ensemble shares, reloading, the analysis question, and lookups
// while the zone table is rebuilt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/SampleMapTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/HDStreamingImpl.h"
#include "audiofiles/SamplePage.h"
#include "base/MessageError.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "qb/Settings.h"
#include "structure/EnsembleWarnings.h"
#include "structure/ModuleFlags.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

namespace fs = std::filesystem;
using namespace audiofiles_test;
using platform::MessageAnswer;

// ---- modules and their maps ----

TEST_F(SampleMaps, SamplerModulesOwnAMapAndAnalysisTypesWantIt) {
  // The eight sampler types each get a map that points back to its module. Types 223 to 226 also
  // want analysis, so 222 and 227 check both edges of that range.
  for (int type = 220; type <= 227; ++type) {
    TSModul* m = AddSampler(type);
    ASSERT_NE(m->mpSampleMap, nullptr) << type;
    EXPECT_EQ(m->mpSampleMap->GetOwner(), m);
    EXPECT_EQ(m->mpSampleMap->IsAnalysisWanted(), type >= 223 && type <= 226) << type;
  }
  // Type 110 has no map. This module is not inserted into the root module, so the test deletes it
  // itself, unlike those from AddSampler.
  TSModul* adder = TSModul::CreateByType(ensemble_->GetRootModule(), 110, 1);
  EXPECT_EQ(adder->mpSampleMap, nullptr);
  delete adder;
}

// The chain under test runs from module to map to entry to shared buffer: removing the module
// through its parent must also take the buffer off the ensemble's sample-data list, which
// Registered counts.
TEST_F(SampleMaps, DeletingTheModuleReleasesItsSamples) {
  TSModul* m = AddSampler();
  ASSERT_NE(m->mpSampleMap->AddAudioFile(Typed(WriteWav("a.wav"))), nullptr);
  EXPECT_EQ(Registered(), 1u);
  ensemble_->GetRootModule()->DeleteChild(m, 1, 0);
  EXPECT_EQ(Registered(), 0u);
}

// ---- zones ----

TEST_F(SampleMaps, AddingFilesLaysThemOverTheKeys) {
  // An empty map still answers lookups, with null, and reports the name "empty". With one file it
  // takes that file's name, with two it becomes "untitled Map".
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  EXPECT_EQ(map->GetName(), "empty");
  EXPECT_EQ(map->GetZoneEntry(60, 100), nullptr);
  TAudioFileMapEntry* a = map->AddAudioFile(Typed(WriteWav("a.wav")));
  ASSERT_NE(a, nullptr);
  // The first file gets the whole keyboard, 0 to 127, with root key 60.
  EXPECT_EQ(std::make_tuple(a->mKeyLow, a->mKeyHigh, a->mRootKey), std::make_tuple(0, 127, 60));
  EXPECT_EQ(map->GetName(), "a.wav");
  EXPECT_EQ(map->mModified, 1);
  TAudioFileMapEntry* b = map->AddAudioFile(Typed(WriteWav("b.wav")));
  ASSERT_NE(b, nullptr);
  // The second file splits the range: the first entry now ends at its root key 60, and the new one
  // takes 61 to 127 with its root on 61.
  EXPECT_EQ(std::make_tuple(a->mKeyLow, a->mKeyHigh), std::make_tuple(0, 60));
  EXPECT_EQ(std::make_tuple(b->mKeyLow, b->mKeyHigh, b->mRootKey), std::make_tuple(61, 127, 61));
  EXPECT_EQ(map->GetName(), "untitled Map");

  // Keys outside 0 to 127 still find a zone. A negative key counts by its size: -60 finds a as key
  // 60 does, and -61 finds b as 61 does, where a clamp to 0 would give a for both. Key 1000 ends
  // in b, as 127 does.
  struct Case { int key, vel; TAudioFileMapEntry* want; };
  for (const Case& c : {Case{0, 0, a}, Case{60, 127, a}, Case{61, 0, b}, Case{127, 127, b},
                        Case{-60, 200, a}, Case{-61, -5, b}, Case{1000, 1000, b}}) {
    EXPECT_EQ(map->GetZoneEntry(c.key, c.vel), c.want) << c.key << "/" << c.vel;
  }
  EXPECT_EQ(map->GetZoneEntry(-60, 200), map->GetZoneEntry(60, 127));
  // mIndex follows the order of adding, starting at 0.
  EXPECT_EQ(std::make_pair(a->mIndex, b->mIndex), std::make_pair(0, 1));
}

TEST_F(SampleMaps, ZoneTableBuilding) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  // One file serves the three entries, because only their key and velocity ranges matter here.
  const std::string file = WriteWav("a.wav");
  auto entryAt = [&](int low, int high, int vlow = 0, int vhigh = 127) {
    return map->AddAudioFileAt(Typed(file), low, high, vlow, vhigh, 60);
  };
  TAudioFileMapEntry* lowE = entryAt(0, 70);
  // This entry overlaps lowE on keys 60 to 70, but only from velocity 64 up. Where both cover a
  // cell the later entry wins: key 65 gives highE at velocity 100 and lowE at velocity 10.
  TAudioFileMapEntry* highE = entryAt(60, 127, 64, 127);
  // A range whose low key lies above its high key is accepted as an entry but fills no cell. Key
  // 85 at velocity 10 therefore finds nothing, and at velocity 64 it finds highE.
  TAudioFileMapEntry* inverted = entryAt(90, 80);
  ASSERT_NE(inverted, nullptr);
  struct Case { int key, vel; TAudioFileMapEntry* want; };
  for (const Case& c : {Case{65, 100, highE}, Case{65, 10, lowE}, Case{85, 10, nullptr}, Case{85, 64, highE}}) {
    EXPECT_EQ(map->GetZoneEntry(c.key, c.vel), c.want) << c.key << "/" << c.vel;
  }

  // From key lows: each entry reaches up to the next one, the lowest down to key 0.
  lowE->mKeyLow = 20;
  // The high keys of -1 are there to be replaced: the fill derives them from the next entry's low
  // key. The fields are written directly, so the table changes only with the call that follows.
  lowE->mKeyHigh = -1;
  highE->mKeyLow = 50;
  highE->mKeyHigh = -1;
  inverted->mKeyLow = 100;
  inverted->mKeyHigh = 110;
  map->FillZoneTableFromKeyLows();
  EXPECT_EQ(map->GetZoneEntry(0, 0), lowE);
  EXPECT_EQ(map->GetZoneEntry(49, 0), lowE);
  // highE was added for velocities 64 to 127, yet it answers at velocity 0: a table filled from
  // key lows goes by key and ignores the velocity ranges.
  EXPECT_EQ(map->GetZoneEntry(50, 0), highE);
  // The top entry answers up to key 127 although its own high key is 110 and stays so.
  EXPECT_EQ(map->GetZoneEntry(127, 0), inverted);
  // The low keys were 20, 50 and 100. The lowest is pulled down to 0, and the high keys become 50
  // - 1 = 49 and 100 - 1 = 99.
  EXPECT_EQ(std::make_tuple(lowE->mKeyLow, lowE->mKeyHigh, highE->mKeyHigh, inverted->mKeyHigh),
            std::make_tuple(0, 49, 99, 110));
}

TEST_F(SampleMaps, OneEntryFromKeyLowsPlaysEverywhere) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  // Low key 30, no high key and the narrow velocity range 10 to 20: after the fill this entry must
  // answer at both corners of the table, with its key range stored as 0 to 127.
  TAudioFileMapEntry* e = map->AddAudioFileAt(Typed(WriteWav("a.wav")), 30, -1, 10, 20, 60);
  map->FillZoneTableFromKeyLows();
  EXPECT_EQ(map->GetZoneEntry(0, 0), e);
  EXPECT_EQ(map->GetZoneEntry(127, 127), e);
  EXPECT_EQ(std::make_pair(e->mKeyLow, e->mKeyHigh), std::make_pair(0, 127));
}

TEST_F(SampleMaps, RemapToSingleKeysWrapsAndRootKeysFollow) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string file = WriteWav("a.wav");
  // The entries are added from key 9 down to key 0, so the order of adding is the reverse of the
  // key order. This shows which of the two the remapping follows.
  for (int i = 0; i < 10; ++i) map->AddAudioFileAt(Typed(file), 9 - i, 9 - i, 0, 127, 60);
  map->RemapToSingleKeys(120);
  // Ordered by key low: the last added (key low 0) comes first.
  for (int i = 0; i < 10; ++i) {
    TAudioFileMapEntry* e = map->GetEntry(9 - i);
    // Ten keys from 120 run past the top: i = 0 to 7 gives 120 to 127, then i = 8 gives 0 and i =
    // 9 gives 1.
    const int want = (120 + i) % 128;
    EXPECT_EQ(std::make_pair(e->mKeyLow, e->mKeyHigh), std::make_pair(want, want)) << i;
    EXPECT_EQ(map->GetZoneEntry(want, 0), e);
  }
  // Entry 0 was remapped last, to key 1, and entry 9 first, to key 120. With the argument 0 each
  // root key equals the entry's low key.
  map->SetRootKeysFromKeyLow(0);
  EXPECT_EQ(map->GetEntry(0)->mRootKey, 1);
  EXPECT_EQ(map->GetEntry(9)->mRootKey, 120);
}

TEST_F(SampleMaps, DeletingSelectedEntries) {
  TSModul* m = AddSampler();
  TAudioFileMap* map = m->mpSampleMap;
  TAudioFileMapEntry* a = map->AddAudioFile(Typed(WriteWav("a.wav")));
  TAudioFileMapEntry* b = map->AddAudioFile(Typed(WriteWav("b.wav")));
  map->mFileName = VM::QB::FileName(dir_ + "/set.map");
  // b holds keys 61 to 127 and is the one selected, so DeleteEntries(true) must leave a alone.
  b->mSelected = 1;
  map->DeleteEntries(true);
  EXPECT_EQ(map->GetNumEntries(), 1);
  EXPECT_EQ(map->GetEntry(0), a);
  // Deleting does not lay the rest out again: a keeps its keys up to 60, and b's former keys find
  // nothing.
  EXPECT_EQ(map->GetZoneEntry(127, 0), nullptr);
  EXPECT_EQ(Registered(), 1u);
  // The map keeps its file name as long as an entry remains. Deleting the last entry clears it, as
  // checked further down.
  EXPECT_FALSE(map->mFileName.path().empty());
  a->mSelected = 1;
  map->DeleteEntries(true);
  EXPECT_TRUE(map->IsEmpty());
  EXPECT_TRUE(map->mFileName.path().empty());
  EXPECT_EQ(Registered(), 0u);
  // Zero means the module is not left suspended after its samples were taken away.
  EXPECT_EQ(m->mWaitingForSamples, 0);
}

// A replaced sample's old buffer goes once no voice can read it; playback resumes at the quality
// it had. An entry of another map is left alone.
TEST_F(SampleMaps, ReplacingASampleSuspendsPlaybackAroundTheChange) {
  TSModul* m = AddSampler();
  TAudioFileMap* map = m->mpSampleMap;
  TAudioFileMapEntry* a = map->AddAudioFile(Typed(WriteWav("a.wav")));
  ASSERT_NE(a, nullptr);
  // Noted before the replacement, because suspending and resuming playback must bring the module
  // back to the same quality.
  const int32_t quality = m->GetQuality();
  map->ReplaceSample(a, Typed(WriteWav("b.wav")));
  EXPECT_EQ(VM::QB::FileName(a->mpBuffer->GetFileName()).name(), "b");
  // Still one registered buffer: the entry's old one for a.wav has left the list, and the one for
  // b.wav has taken its place. The entry itself stays, so the zone table still points to it.
  EXPECT_EQ(Registered(), 1u);
  EXPECT_EQ(m->mWaitingForSamples, 0);
  EXPECT_EQ(m->GetQuality(), quality);
  EXPECT_EQ(map->GetZoneEntry(60, 64), a);
  // This map does not hold entry a, so the call must change nothing and the buffer still names b.
  TAudioFileMap* other = AddSampler()->mpSampleMap;
  other->ReplaceSample(a, Typed(WriteWav("c.wav")));
  EXPECT_EQ(VM::QB::FileName(a->mpBuffer->GetFileName()).name(), "b");
}

TEST_F(SampleMaps, MultiChannelEntries) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  map->AddAudioFile(Typed(WriteWav("mono.wav")));
  EXPECT_FALSE(map->HasMultiChannelEntries());
  map->AddAudioFile(Typed(WriteWav("stereo.wav", 400, 2)));
  EXPECT_TRUE(map->HasMultiChannelEntries());
  // The flag overrides the contents: the stereo entry is still in the map, but the answer turns to
  // false.
  map->mNoStereo = 1;
  EXPECT_FALSE(map->HasMultiChannelEntries());
}

TEST_F(SampleMaps, AMapHoldsAtMost128Samples) {
  // The sink collects the message boxes, so their number and text can be checked and no dialog
  // waits for a user.
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string file = WriteWav("a.wav");
  // Each entry gets a key of its own while they share one file, so the map fills up with a single
  // registered buffer.
  for (int i = 0; i < kMaxMapEntries; ++i) ASSERT_NE(map->AddAudioFileAt(Typed(file), i % 128, i % 128, 0, 127, 60), nullptr);
  EXPECT_EQ(Registered(), 1u);
  EXPECT_EQ(map->AddAudioFile(Typed(file)), nullptr);
  EXPECT_EQ(map->AddAudioFileAt(Typed(file), 0, 0, 0, 127, 60), nullptr);
  // Both ways of adding a file return null and show a message when the map is full. AddEntry,
  // tried next, throws instead.
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text, "Sorry - map cannot hold more than 128 samples");
  // The unique_ptr keeps ownership, since AddEntry is expected to refuse the entry; the test then
  // frees it.
  auto extra = std::make_unique<TAudioFileMapEntry>(map);
  try {
    map->AddEntry(extra.get());
    FAIL() << "a 129th entry was taken";
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), kMessageMapFull);
  }
  EXPECT_EQ(map->GetNumEntries(), kMaxMapEntries);
}

TEST_F(SampleMaps, BadFilesAreRefusedAndTheMapStaysAsItWas) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  TAudioFileMapEntry* a = map->AddAudioFile(Typed(WriteWav("a.wav")));
  WriteFile(dir_ + "/text.wav", "this is no audio file at all, only words");
  // Thirty bytes remain of a file whose samples alone take 400 * 2 = 800 bytes.
  std::string damaged = Wav(1, 1, 44100, 16, Pcm(400, 1)).b.substr(0, 30);
  WriteFile(dir_ + "/damaged.wav", damaged);
  for (const std::string name : {"missing.wav", "text.wav", "damaged.wav"}) {
    // Cleared in each round, so the count of one below belongs to this file alone.
    sink.shown.clear();
    const std::string path = dir_ + "/" + name;
    EXPECT_EQ(map->AddAudioFile(Typed(path)), nullptr) << name;
    ASSERT_EQ(sink.shown.size(), 1u) << name;
    EXPECT_EQ(sink.shown[0].text, "Adding Audio-File " + path + " failed!");
    EXPECT_EQ(map->GetNumEntries(), 1);
    // A second file that loads would cut a down to keys 0 to 60. The full range shows that a
    // failed add leaves the layout as it was.
    EXPECT_EQ(std::make_pair(a->mKeyLow, a->mKeyHigh), std::make_pair(0, 127));
    EXPECT_EQ(Registered(), 1u) << name;
  }
  // The buffer tells why: missing 1, not audio 3.
  struct Case { const char* name; int32_t status; };
  for (const Case& c : {Case{"missing.wav", kBufNotFound}, Case{"text.wav", kBufCorrupt}, Case{"damaged.wav", kBufCorrupt}}) {
    // A fresh registry for each case, so the status comes from this load and not from a buffer of
    // an earlier one. It is declared before the entry and so outlives it.
    SampleRegistry registry;
    TAudioFileMapEntry user(nullptr);
    TAudioFileBuf* buf = TAudioFileBuf::GetOrCreateInstanceWithFileLoading(&user, Typed(dir_ + "/" + c.name), &registry, false);
    // The entry was passed as the buffer's user, and its own pointer is set here to match that.
    user.mpBuffer = buf;
    EXPECT_EQ(buf->GetStatus(), c.status) << c.name;
    EXPECT_FALSE(buf->HasData());
  }
}

// ---- entries ----

TEST_F(SampleMaps, EntryStepPerHertz) {
  // With 44100 Hz files, key 69 at 440 Hz gives 1/440. A root of 57 is 12 semitones lower and
  // doubles the step, as does a tune of 12. A fine of 0.5 is half a semitone, a factor of
  // 2^(0.5/12), and a doubled engine rate halves the step.
  struct Case { int root, tune; float fine; int engineRate; double want; };
  for (const Case& c : {Case{69, 0, 0.0f, 44100, 1.0 / 440}, Case{57, 0, 0.0f, 44100, 2.0 / 440},
                        Case{69, 12, 0.0f, 44100, 2.0 / 440}, Case{69, 0, 0.5f, 44100, std::pow(2.0, 0.5 / 12) / 440},
                        Case{69, 0, 0.0f, 88200, 0.5 / 440}}) {
    // Set before the module and its entry are made, so the step is worked out against this rate.
    // The rate stays on the ensemble after the loop.
    ensemble_->SetSampleRate(c.engineRate);
    TAudioFileMap* map = AddSampler()->mpSampleMap;
    TAudioFileMapEntry* e = map->AddAudioFile(Typed(WriteWav("a.wav")));
    e->SetTune(c.tune);
    e->SetFine(c.fine);
    e->SetRootKey(c.root);
    EXPECT_NEAR(e->mStepPerHz, c.want, 1e-9) << c.root << " " << c.tune << " " << c.fine << " " << c.engineRate;
  }
  // Without an owner the engine rate is 44100.
  TAudioFileMap lone(nullptr, false);
  // The last case left the ensemble at 88200, so a step of 0.5/440 here would mean that its rate
  // had been used.
  TAudioFileMapEntry* e = lone.AddAudioFile(Typed(WriteWav("a.wav")));
  e->SetRootKey(69);
  EXPECT_NEAR(e->mStepPerHz, 1.0 / 440, 1e-9);
}

TEST_F(SampleMaps, EntryLoopAndSlices) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  TAudioFileMapEntry* e = map->AddAudioFile(Typed(WriteWav("a.wav", 400)));
  struct LoopCase { int start, length, wantStart, wantEnd, wantOn; };
  // The end is start plus length, taken before the start is clamped: -5 + 20 = 15, with the start
  // raised to 0. A length of 10 leaves the loop off and 11 turns it on. A negative length puts the
  // end on the start, 50, with the loop off.
  for (const LoopCase& c : {LoopCase{-5, 20, 0, 15, 1}, LoopCase{0, 10, 0, 10, 0}, LoopCase{0, 11, 0, 11, 1},
                            LoopCase{50, -20, 50, 50, 0}}) {
    e->SetLoop(c.start, c.length);
    EXPECT_EQ(std::make_tuple(e->mLoopStart.load(), e->mLoopEnd.load(), e->mLoopOn), std::make_tuple(c.wantStart, c.wantEnd, c.wantOn))
        << c.start << "+" << c.length;
    // SetLoop also passes the loop to the shared buffer, with the clamped start.
    EXPECT_EQ(e->GetBuffer()->GetLoopStart(), c.wantStart);
  }
  // A loop beyond the sample is pulled back to its end.
  e->mLoopEnd = 5000;
  // Both the entry and its buffer are set past the 400 frames, so Update cannot take a valid end
  // from either of them.
  e->GetBuffer()->SetLoopEnd(6000);
  e->Update();
  EXPECT_EQ(e->mLoopEnd, 400);

  struct SliceCase { int frames, rate, tempo, want; };
  // The last: a tempo read from a file far beyond any real one doubles only up to the bound.
  for (const SliceCase& c : {SliceCase{3000, 1000, 120, 32}, SliceCase{4000, 1000, 120, 64}, SliceCase{4000, 1000, 0, 4},
                             SliceCase{0, 1000, 120, 4}, SliceCase{10, 1, INT32_MAX, 4 * kMaxSliceDoublings}}) {
    EPtr<IAudioBuf> data(CreateAudioBuf(1, 0, 32, 1, c.rate, c.frames, 0));
    TAudioFileMapEntry slices(map);
    // The name holds the frames and the tempo, so no two cases use the same one; entries that name
    // one file would share a buffer.
    slices.SetSampleData(VM::QB::FileName(dir_ + "/mem" + std::to_string(c.frames) + "-" + std::to_string(c.tempo)),
                         data.Get());
    slices.mTempo = c.tempo;
    slices.RecomputeSliceCount();
    EXPECT_EQ(slices.mSliceCount, c.want) << c.frames << " " << c.tempo;
  }
}

// ---- shared buffers ----

TEST_F(SampleMaps, EntriesNamingOneFileShareOneBuffer) {
  const std::string path = WriteWav("Kick.wav");
  TAudioFileMap* m1 = AddSampler()->mpSampleMap;
  // The second map belongs to another module of the same ensemble, since sharing reaches across
  // modules.
  TAudioFileMap* m2 = AddSampler(222)->mpSampleMap;
  TAudioFileMapEntry* a = m1->AddAudioFile(Typed(path));
  // The second reference finds the loaded data: the file is not read again.
  fs::remove(path);
  TAudioFileMapEntry* b = m2->AddAudioFile(Typed(path));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetBuffer(), b->GetBuffer());
  EXPECT_EQ(Registered(), 1u);
  EXPECT_EQ(a->GetBuffer()->GetUsers().size(), 2u);
  // The buffer lives until its last user goes: clearing the first map leaves it registered for the
  // second, and clearing that one removes it.
  m1->Clear();
  EXPECT_EQ(Registered(), 1u);
  m2->Clear();
  EXPECT_EQ(Registered(), 0u);
}

TEST_F(SampleMaps, LetterCaseSharesOnlyForANameThatDoesNotExist) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  // The test needs a file system that tells letter case apart. Otherwise writing kick.wav would
  // overwrite Kick.wav.
  TAudioFileMapEntry* upper = map->AddAudioFile(Typed(WriteWav("Kick.wav")));
  // A second file that differs only in case is a file of its own.
  TAudioFileMapEntry* lower = map->AddAudioFile(Typed(WriteWav("kick.wav", 200)));
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(upper->GetBuffer(), lower->GetBuffer());
  // 200 frames prove that the second file was read, as the first one has 400.
  EXPECT_EQ(lower->GetBuffer()->GetAudioBuf()->GetNumFrames(), 200);
  // A name with no file as written finds the loaded file of another case.
  TAudioFileMapEntry* loose = map->AddAudioFile(Typed(dir_ + "/KICK.wav"));
  ASSERT_NE(loose, nullptr);
  // KICK.wav matches both loaded names when case is ignored; the one loaded first is expected.
  EXPECT_EQ(loose->GetBuffer(), upper->GetBuffer());
  EXPECT_EQ(Registered(), 2u);
}

TEST_F(SampleMaps, ReloadReadsTheChangedFileAndResumesEveryUser) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  const std::string path = WriteWav("a.wav", 400);
  TSModul* m1 = AddSampler();
  TSModul* m2 = AddSampler();
  // A known quality, checked after the good reload and again after the failed one.
  m1->SetQuality(1);
  TAudioFileMapEntry* a = m1->mpSampleMap->AddAudioFile(Typed(path));
  m2->mpSampleMap->AddAudioFile(Typed(path));
  // A loop over the full 400 frames would reach past the end of the 100-frame file written next.
  a->SetLoop(0, 400);
  WriteWav("a.wav", 100);
  // The data are reallocated only after every user's audio block has ended, while suspended.
  static TSModul* sUsers[2];
  static TAudioFileMapEntry* sEntry;
  static int sWaits, sEarly;
  sUsers[0] = m1;
  sUsers[1] = m2;
  sEntry = a;
  // Statics keep their values when the test is repeated in one process, so the counters start from
  // zero here.
  sWaits = sEarly = 0;
  // The lambda captures nothing and reaches the test's objects through the statics. It runs at
  // each wait and counts as too early a buffer that no longer has its 400 frames, or a module that
  // is not suspended.
  const StreamBlockEndWait previous = SetStreamBlockEndWait([](int32_t) {
    ++sWaits;
    if (sEntry->GetBuffer()->GetAudioBuf()->GetNumFrames() != 400) ++sEarly;
    for (TSModul* m : sUsers)
      if (m->mWaitingForSamples != 1) ++sEarly;
    return true;
  });
  a->ReloadSample();
  SetStreamBlockEndWait(previous);
  // One wait for each of the two modules that use the buffer.
  EXPECT_EQ(sWaits, 2);
  EXPECT_EQ(sEarly, 0);
  EXPECT_EQ(a->GetBuffer()->GetAudioBuf()->GetNumFrames(), 100);
  EXPECT_LE(a->mLoopEnd, 100);  // the users checked their loops against the new data
  EXPECT_TRUE(sink.shown.empty());
  for (TSModul* m : {m1, m2}) EXPECT_EQ(m->mWaitingForSamples, 0);
  EXPECT_EQ(m1->GetQuality(), 1);

  // A failed reload says so and still resumes every user; the data stay.
  fs::remove(path);
  a->ReloadSample();
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Reloading failed!\nCouldn't load Audio Data from file!");
  for (TSModul* m : {m1, m2}) EXPECT_EQ(m->mWaitingForSamples, 0);
  EXPECT_EQ(m1->GetQuality(), 1);
  // The data kept are those of the reload before, so playback goes on although the file is gone.
  EXPECT_TRUE(a->GetBuffer()->HasData());
  EXPECT_EQ(m1->mpSampleMap->GetZoneEntry(60, 60), a);
}

TEST_F(SampleMaps, EditorCopyIsAFileOfOurOwnAndTheCopyStandsInForAMissingFile) {
  const std::string path = WriteWav("loop.wav", 300);
  // A user's file in the temporary folder under the sample's own name is never touched.
  const std::string users = dir_ + "/tmp/loop.wav";
  // This takes the name a copy of loop.wav would naturally get in the temporary folder, so the
  // copy has to find another one.
  WriteFile(users, "the user's own file");
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  TAudioFileMapEntry* e = map->AddAudioFile(Typed(path));
  TAudioFileBuf* buf = e->GetBuffer();
  EXPECT_EQ(buf->GetEditablePath(), path);  // the file itself while it exists
  fs::remove(path);
  // With the file gone, the buffer writes its loaded data to a copy and returns the path of that
  // copy. The same call returned the original path a moment ago.
  const std::string copy = buf->GetEditablePath();
  EXPECT_NE(copy, users);
  EXPECT_EQ(fs::path(copy).parent_path(), fs::path(dir_ + "/tmp"));
  EXPECT_EQ(ReadFile(users), "the user's own file");
  ASSERT_TRUE(fs::exists(copy));

  // The missing primary loads from the copy: status 1 (the named file is missing), source 7.
  buf->Reload();
  // Status and source are separate answers: the status still tells that the named file is missing,
  // even though data were loaded from the copy.
  EXPECT_EQ(buf->GetStatus(), kBufNotFound);
  EXPECT_EQ(buf->GetDataSource(), kSourceAlternateFile);
  EXPECT_EQ(buf->GetAudioBuf()->GetNumFrames(), 300);

  // Clearing the map releases the buffer, and the copy it made goes with it. The other file in the
  // folder must survive.
  map->Clear();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(ReadFile(users), "the user's own file");
}

TEST_F(SampleMaps, OpenInSampleEditorStartsTheEditorWithThePath) {
  const std::string path = WriteWav("a.wav");
  // Any existing file will do as the editor, because the hook below takes the launch and nothing
  // is really started.
  const std::string editor = WriteWav("editor-program");
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  platform::LaunchHook before = platform::setLaunchHook([&](const std::string& p, const std::vector<std::string>& a) {
    started.emplace_back(p, a);
    return true;
  });
  TAudioFileMapEntry* e = AddSampler()->mpSampleMap->AddAudioFile(Typed(path));
  // This attempt must not reach the hook either: the single launch counted below belongs to the
  // second call.
  EXPECT_FALSE(e->OpenInSampleEditor());  // no editor set
  VM::QB::gSettings->setString(kSettingSampleEditor, editor, VM::QB::kWriteUser);
  EXPECT_TRUE(e->OpenInSampleEditor());
  // Put back before the ASSERT, which leaves the function when it fails: the hook refers to the
  // local list and must not outlive it.
  platform::setLaunchHook(before);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, editor);
  EXPECT_EQ(started[0].second, std::vector<std::string>{path});
}

TEST_F(SampleMaps, SoundDesignerMessageOncePerMap) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  TAudioFileBuf* buf = map->AddAudioFile(Typed(WriteWav("a.wav")))->GetBuffer();
  VM::QB::FileName sd2(dir_ + "/a.sd2");
  // The type is set explicitly, so that SaveToFile treats the target as a Sound Designer II file.
  sd2.setType(VM::QB::BuiltinFileType(VM::QB::kTypeSd2));
  buf->SaveToFile(sd2);
  buf->SaveToFile(sd2);
  ASSERT_EQ(sink.shown.size(), 1u);
  // rfind with position 0 returns 0 only if the text begins with the given words, so the rest of
  // the message is left open.
  EXPECT_EQ(sink.shown[0].text.rfind("Saving calculated Analysis data into SDII Files isn't possible.", 0), 0u);
  EXPECT_FALSE(fs::exists(dir_ + "/a.sd2"));
}

// ---- the editor's commands ----

TEST_F(SampleMaps, DeleteSamplesAsksByWhatIsSelected) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string file = WriteWav("a.wav");
  for (int i = 0; i < 3; ++i) map->AddAudioFileAt(Typed(file), i, i, 0, 127, 60);
  // Adding the files marked the map as modified. It is reset so that a cancelled deletion can be
  // seen to leave it at 0.
  map->mModified = 0;

  sink.answers = {MessageAnswer::Cancel};
  map->DeleteSamples();
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Delete all 3 Sample(s)?");
  EXPECT_EQ(map->GetNumEntries(), 3);
  EXPECT_EQ(map->mModified, 0);

  // Once something is selected, the question counts the selection and no longer the whole map:
  // entries 0 and 2 go, the middle one stays.
  map->GetEntry(0)->mSelected = map->GetEntry(2)->mSelected = 1;
  sink.answers = {MessageAnswer::Ok};
  map->DeleteSamples();
  EXPECT_EQ(sink.shown.back().text, "Delete 2 Sample(s)?");
  EXPECT_EQ(map->GetNumEntries(), 1);
  EXPECT_EQ(map->mModified, 1);

  map->GetEntry(0)->mSelected = 1;
  map->DeleteSamples();
  EXPECT_EQ(sink.shown.size(), 2u);  // one selected: no question
  EXPECT_TRUE(map->IsEmpty());
}

TEST_F(SampleMaps, ReloadAndEditSelectedSamples) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  std::vector<std::string> opened;
  platform::LaunchHook before = platform::setLaunchHook([&](const std::string&, const std::vector<std::string>& a) {
    opened.push_back(a.at(0));
    return true;
  });
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string a = WriteWav("a.wav", 400), b = WriteWav("b.wav", 400);
  map->AddAudioFile(Typed(a));
  map->AddAudioFile(Typed(b))->mSelected = 1;
  // Both files change on disk, but only b is selected. Its buffer must show 60 frames after the
  // reload while a's still shows 400.
  WriteWav("a.wav", 50);
  WriteWav("b.wav", 60);
  map->ReloadSamples(true);
  EXPECT_EQ(map->GetEntry(0)->GetBuffer()->GetAudioBuf()->GetNumFrames(), 400);
  EXPECT_EQ(map->GetEntry(1)->GetBuffer()->GetAudioBuf()->GetNumFrames(), 60);

  // A configured application that is gone: the question comes before anything starts.
  VM::QB::gSettings->setString(kSettingSampleEditor, dir_ + "/gone-editor", VM::QB::kWriteUser);
  // With false the command covers every entry, not just the selected one. The missing program must
  // stop it before the first file is handed over.
  map->EditSamplesExternally(false);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Is there a sample-editing-application installed?");
  EXPECT_TRUE(opened.empty());
  VM::QB::gSettings->setString(kSettingSampleEditor, WriteWav("editor"), VM::QB::kWriteUser);
  map->EditSamplesExternally(true);
  platform::setLaunchHook(before);
  // Just b, the selected entry, was opened. The earlier attempt with the missing program added
  // nothing to the list.
  EXPECT_EQ(opened, std::vector<std::string>{b});
}

TEST_F(SampleMaps, ApplyLoopSettingsToAll) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  TAudioFileMapEntry* a = map->AddAudioFile(Typed(WriteWav("a.wav", 400)));
  TAudioFileMapEntry* b = map->AddAudioFile(Typed(WriteWav("b.wav", 300)));
  // b gets a loop of its own, which the command must keep. For a the loop is expected to run to
  // the end of its 400 frames.
  b->mLoopStart = 10;
  b->mLoopEnd = 20;
  // Set to 0 first, so that the 1 expected after the call can only come from it.
  a->mLoopParam3 = 0;
  // The second argument, 5, is stored as 1 in mLoopParam3. After the later call with -1 the field
  // still reads 1, while the loop and reverse switches go back to 0.
  map->ApplyLoopSettingsToAll(1, 5, 1, 1);
  EXPECT_EQ(std::make_tuple(a->mLoopOn, a->mLoopEnd, a->mLoopParam3, a->mLoopAlternating, a->mReverse),
            std::make_tuple(1, 400, 1, 1, 1));
  EXPECT_EQ(std::make_pair(b->mLoopStart.load(), b->mLoopEnd.load()), std::make_pair(10, 20));
  map->ApplyLoopSettingsToAll(0, -1, 0, 0);
  EXPECT_EQ(std::make_tuple(a->mLoopOn, a->mLoopParam3, a->mReverse), std::make_tuple(0, 1, 0));
}

TEST(SamplePage, LoopEditsAndLengthText) {
  struct Round { double in; int32_t want; };
  // Halves round away from zero, 2.5 to 3 and -2.5 to -3. A value beyond the 32-bit range stops at
  // the limit, and NaN gives 0.
  for (const Round& c : {Round{2.5, 3}, Round{-2.5, -3}, Round{2.49, 2}, Round{1e12, INT32_MAX}, Round{NAN, 0}})
    EXPECT_EQ(RoundLoopFrame(c.in), c.want) << c.in;
  // Start and end stay at least 4 frames apart. With the end at 100 a start of 98 moves back to
  // 96, and with the start at 10 an end of 12 moves up to 14.
  EXPECT_EQ(LimitLoopStart(98, 100), 96);
  EXPECT_EQ(LimitLoopStart(96, 100), 96);
  EXPECT_EQ(LimitLoopEnd(10, 12), 14);
  EXPECT_EQ(LimitLoopEnd(10, 14), 14);
  struct Length { int32_t frames, rate; bool data; const char* want; };
  // From one second the length is shown in seconds, below that in milliseconds: 22050 / 44100 is
  // half a second, "500 ms". A rate of 0 gives no length and counts as missing data.
  for (const Length& c : {Length{44100, 44100, true, "1.00 s"}, Length{22050, 44100, true, "500 ms"},
                          Length{44100, 0, true, "Data Missing"}, Length{100, 44100, false, "Data Missing"}})
    EXPECT_EQ(SampleLengthText(c.frames, c.rate, c.data), c.want);
}

// ---- analysis ----

TEST_F(SampleMaps, AnalysisQuestionAndSaving) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  // Type 223 wants analysis, so adding a file is enough to run it and to raise the question about
  // saving.
  TAudioFileMap* map = AddSampler(223)->mpSampleMap;
  const std::string first = WriteWav("first.wav", 2000);
  sink.answers = {MessageAnswer::Yes};
  TAudioFileMapEntry* e = map->AddAudioFile(Typed(first));
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Your sound has been analysed.", 0), 0u);
  // The preference is 1 after "Yes" and 2 after "No", as the second map below shows.
  EXPECT_EQ(map->GetSaveAnalysisPref(), 1);
  EXPECT_TRUE(e->GetBuffer()->HasAnalysis());
  EXPECT_NE(Open(first)->GetAnalysis(), nullptr);  // written into the file
  EXPECT_EQ(e->mPhaseAlign, 1);

  // The answer holds for the map: the next file is saved without asking.
  const std::string second = WriteWav("second.wav", 2000);
  map->AddAudioFile(Typed(second));
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(Open(second)->GetAnalysis(), nullptr);

  // A 24-bit file is not rewritten at 16 bits: the analysis stays in memory.
  const std::string wide = WriteWav("wide.wav", 2000, 1, 24);
  const std::string before = ReadFile(wide);
  TAudioFileMapEntry* w = map->AddAudioFile(Typed(wide));
  EXPECT_TRUE(w->GetBuffer()->HasAnalysis());
  // The file is compared byte by byte, so a rewrite that kept the sound but changed the header
  // would fail as well.
  EXPECT_EQ(ReadFile(wide), before);

  // "No" is remembered as never.
  TAudioFileMap* other = AddSampler(224)->mpSampleMap;
  sink.answers = {MessageAnswer::No};
  const std::string third = WriteWav("third.wav", 2000);
  const std::string third0 = ReadFile(third);
  other->AddAudioFile(Typed(third));
  EXPECT_EQ(other->GetSaveAnalysisPref(), 2);
  EXPECT_EQ(ReadFile(third), third0);
}

TEST_F(SampleMaps, AFailedAnalysisSaveIsReportedUnlessSilent) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  // Type 220 does not want analysis, so adding the file runs none and the explicit calls below are
  // the first.
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string path = WriteWav("a.wav", 2000);
  TAudioFileBuf* buf = map->AddAudioFile(Typed(path))->GetBuffer();
  // With the preference at 1 the save is tried without a question, so a message that appears can
  // only be the error.
  map->SetSaveAnalysisPref(1);
  // The file's place is taken by a folder: writing it fails.
  fs::remove(path);
  fs::create_directory(path);
  // The argument true keeps the failure silent. The result is 1 both times, as the analysis itself
  // succeeds and stays in the buffer even though it cannot be saved.
  EXPECT_EQ(buf->CreateAnalysis(true), 1);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(buf->CreateAnalysis(false), 1);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("FATAL ERROR! Couldn't save analysis data to Audiofile " + path +
                                         "!\nThe Audiofile might be damaged now!\n",
                                     0),
            0u);
  EXPECT_TRUE(buf->HasAnalysis());
}

TEST_F(SampleMaps, AnalyseFileToFile) {
  const std::string source = WriteWav("src.wav", 2000);
  TAudioFileBuf::AnalyseFileToFile(Typed(source), Typed(dir_ + "/dst.wav"));
  EXPECT_NE(Open(dir_ + "/dst.wav")->GetAnalysis(), nullptr);
  // A missing source raises an exception and leaves no target file behind.
  EXPECT_THROW(TAudioFileBuf::AnalyseFileToFile(Typed(dir_ + "/none.wav"), Typed(dir_ + "/out.wav")), std::exception);
  EXPECT_FALSE(fs::exists(dir_ + "/out.wav"));
}

// A sample saved under another name keeps the sample format of its file: 24 bits stay 24 bits
// with every sample, floats stay floats in a WAV file; an AIFF file holds no floats, so float
// data saved as AIFF becomes 16-bit.
TEST_F(SampleMaps, SaveAsKeepsTheFilesSampleFormat) {
  struct Case {
    const char* from;
    uint16_t tag, bits;
    const char* to;
    int savedBits, savedFloat;
  } cases[] = {{"a24.wav", 1, 24, "b24.wav", 24, 0}, {"af.wav", 3, 32, "bf.wav", 32, 1},
               {"cf.wav", 3, 32, "cf.aif", 16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string data;
    // 600 samples in two channels are 300 frames: 1800 bytes at 24 bits, 2400 at 32. The pattern
    // also fills the lowest byte of each 24-bit sample, so a detour through 16 bits would show.
    for (int i = 0; i < 600 * c.bits / 8; ++i) data.push_back(static_cast<char>(i * 29 + 3));
    if (c.tag == 3)
      for (size_t i = 0; i < data.size(); i += 4) {
        // Arbitrary bytes could form NaN or huge floats, so float data become a ramp from -0.5 to
        // just under 0.5: the last value is 2396 / 2400 - 0.5, about 0.498.
        const float v = static_cast<float>(i) / static_cast<float>(data.size()) - 0.5f;
        std::memcpy(&data[i], &v, 4);
      }
    const std::string from = dir_ + "/" + c.from, to = dir_ + "/" + c.to;
    audiofiles_test::WriteFile(from, audiofiles_test::Wav(c.tag, 2, 44100, c.bits, data).b);
    TAudioFileMap* map = AddSampler()->mpSampleMap;
    TAudioFileBuf* buf = map->AddAudioFile(Typed(from))->GetBuffer();
    ASSERT_TRUE(buf->IsLoaded());
    // The target name decides the file type: the same float data stay 32-bit float in bf.wav and
    // become 16-bit integers in cf.aif.
    buf->SaveAs(Typed(to));
    EPtr<IAudioFile> saved = Open(to);
    EXPECT_EQ(saved->GetBitsPerSample(), c.savedBits);
    EXPECT_EQ(saved->IsFloat(), c.savedFloat);
    EXPECT_EQ(saved->GetNumChannels(), 2);
    // Where the sample width is kept, the sample data must match byte for byte. The 16-bit AIFF
    // has been converted and cannot be compared this way.
    if (c.savedBits == c.bits) {
      EXPECT_TRUE(audiofiles_test::SampleDataBytes(audiofiles_test::ReadFile(to)) == data);
    }
  }
}

// ---- the ensemble's sample-data list ----

TEST_F(SampleMaps, MissingFilesAreReportedThroughTheEnsemble) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  const std::string path = WriteWav("a.wav");
  TSModul* m = AddSampler();
  m->mpSampleMap->AddAudioFile(Typed(path));
  EXPECT_TRUE(WarnAboutMissingAudioData(*ensemble_, nullptr));
  // The samples are still loaded in memory; the check is about the file on disk, which is now
  // gone.
  fs::remove(path);
  sink.answers = {MessageAnswer::Yes};
  WarnAboutMissingAudioData(*ensemble_, nullptr);
  // Answering "Yes" marks the module to back up its sound files. With that flag set, the next
  // check returns true although the file is still missing.
  EXPECT_TRUE(m->mFlags.Test(kFlagByte2, kFlag2BackupSoundfiles));
  EXPECT_TRUE(WarnAboutMissingAudioData(*ensemble_, nullptr));
}

// ---- the audio thread's lookups ----

TEST_F(SampleMaps, LookupsWhileTheTableIsRebuilt) {
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string file = WriteWav("a.wav");
  TAudioFileMapEntry* a = map->AddAudioFileAt(Typed(file), 0, 127, 0, 127, 60);
  // Both entries cover every key and velocity from the start, so a lookup may rightly return
  // either one, but not null.
  TAudioFileMapEntry* b = map->AddAudioFileAt(Typed(file), 0, 127, 0, 127, 60);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      // Steps of 7 visit 19 keys from 0 to 126, on both sides of key 64, where the ranges change.
      for (int k = 0; k < 128; k += 7) {
        TAudioFileMapEntry* e = map->GetZoneEntry(k, 64);
        // Every rebuild covers every cell: a lookup never finds a hole.
        if (e != a && e != b) wrong.fetch_add(1);
      }
    }
  });
  for (int i = 0; i < 300; ++i) {
    map->GetEntry(i % 2)->mKeyLow = 0;
    // The other entry is narrowed only after the first was widened to 0. At each moment one of the
    // two starts at key 0, and both reach 127, so no rebuild sees a gap.
    map->GetEntry(1 - i % 2)->mKeyLow = 64;
    map->RebuildZoneTable();
  }
  stop = true;
  // The thread refers to locals of this test, so it must end before they go. The count is read
  // once no lookup can add to it.
  audio.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
