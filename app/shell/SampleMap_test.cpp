// Sampler modules of a running program hold sample maps: made with the module, read back with
// an ensemble, and sharing one copy of each file across the ensemble; samples stored with their
// modules, and missing samples looked for after an ensemble was loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/Startup.h"
#include "app/program/WavWriter.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "base/MessageError.h"
#include "io/TInOut.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "qb/FileTypes.h"
#include "structure/ModuleFlags.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"

namespace {

namespace fs = std::filesystem;

// A mono 16-bit WAV file of `frames` silent frames at 44100 Hz.
void WriteSilentWav(const std::string& path, uint32_t frames) {
  std::string error;
  // The vector's floats start at zero, which makes the silence. A failed ASSERT leaves just this
  // helper, so the calling test goes on with its next statement.
  ASSERT_TRUE(app::WriteWavFile(path, std::vector<float>(frames), 1, 44100, app::WavSampleFormat::kPcm16, error)) << error;
}

TEST(ProgramSampleMaps, SamplersOwnMapsAndShareFilesAcrossTheEnsemble) {
  app::StartProgram();
  std::string pattern = (fs::temp_directory_path() / "progsamplesXXXXXX").string();
  // mkdtemp replaces the six X characters in place, so from here on pattern holds the path of the
  // folder that was made.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string wav = pattern + "/piano.wav";
  WriteSilentWav(wav, 1000);

  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  TSModul* root = ensemble->GetRootModule();
  TSModul* sampler = TSModul::CreateByType(root, 220, 1);
  TSModul* resynth = TSModul::CreateByType(root, 223, 1);
  ASSERT_TRUE(root->InsertChildModule(sampler));
  ASSERT_TRUE(root->InsertChildModule(resynth));
  ASSERT_NE(sampler->mpSampleMap, nullptr);
  ASSERT_NE(resynth->mpSampleMap, nullptr);
  EXPECT_FALSE(sampler->mpSampleMap->IsAnalysisWanted());
  EXPECT_TRUE(resynth->mpSampleMap->IsAnalysisWanted());

  VM::QB::FileName name(wav);
  TAudioFileMapEntry* a = sampler->mpSampleMap->AddAudioFile(name);
  // The same path is added through a second map of the same ensemble. This has to find the buffer
  // the first call made, which the equal pointers and the data list of size 1 confirm.
  TAudioFileMapEntry* b = resynth->mpSampleMap->AddAudioFile(name);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetBuffer(), b->GetBuffer());
  EXPECT_EQ(ensemble->GetSampleDataList().size(), 1u);
  EXPECT_EQ(sampler->mpSampleMap->GetZoneEntry(60, 100), a);
  // The buffer came in first through the sampler's map, which wants no analysis. The resynth's map
  // does want one, so the shared buffer must have it by now.
  EXPECT_TRUE(b->GetBuffer()->HasAnalysis());

  // A sampler read back from an ensemble file gets a map of its own.
  MemoryFile file;
  file.openOwned(3, 4096, 4096);
  WriteEnsembleStructure(ensemble.get(), file);
  // Just the used part of the file is copied, since the memory file may have more room than the
  // structure fills.
  std::vector<uint8_t> bytes(file.data(), file.data() + file.usedSize());
  auto loaded = std::make_unique<TEnsemble>(nullptr);
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  ReadEnsembleStructure(loaded.get(), in);
  ASSERT_EQ(loaded->GetRootModule()->mNumChildren, 2);
  TSModul* read = loaded->GetRootModule()->mppChild[0];
  ASSERT_NE(read->mpSampleMap, nullptr);
  EXPECT_EQ(read->mpSampleMap->GetOwner(), read);

  ensemble.reset();
  loaded.reset();
  fs::remove_all(pattern);
}


// ---- samples stored with their modules, and missing samples ----

// The root controller as far as missing samples concern it: the batch flag, log and warning.
struct BatchOwner : IEnsembleOwner {
  bool batch = false;
  std::vector<std::string> log;
  bool warned = false;
  bool IsBatchMode() const override { return batch; }
  void WriteBatchLog(const std::string& line) override { log.push_back(line); }
  void SetBatchWarning() override { warned = true; }
};

// A started program, a folder of samples, the message boxes recorded and the open chooser
// scripted.
class StoredSamples : public ::testing::Test {
 protected:
  // The message sink and the chooser are in place before the ensemble exists, so that a prompt
  // raised by a test's load is recorded or answered from the script instead of reaching a user.
  // The chooser gets its pointer to the fixture before it is installed, because it reads chosen_
  // and writes asked_ through it.
  void SetUp() override {
    app::StartProgram();
    std::string pattern = (fs::temp_directory_path() / "storedsamplesXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    scoped_ = std::make_unique<platform::ScopedMessageBoxSink>(&sink_);
    chooser_.test = this;
    previousChooser_ = platform::SetFileChooser(&chooser_);
    ensemble_ = std::make_unique<TEnsemble>(nullptr);
  }
  // Undoes SetUp in reverse. The ensemble goes while the sink and chooser still stand, the
  // previous chooser returns before chooser_ dies with the fixture, and the folder is removed
  // last.
  void TearDown() override {
    ensemble_.reset();
    platform::SetFileChooser(previousChooser_);
    scoped_.reset();
    fs::remove_all(dir_);
  }

  // Adds a sampler to the root module and, unless the path is empty, one file to its map. EXPECT
  // is used because ASSERT needs a function that returns void.
  TSModul* AddSampler(TEnsemble* e, const std::string& wav) {
    TSModul* m = TSModul::CreateByType(e->GetRootModule(), 220, 1);
    EXPECT_TRUE(e->GetRootModule()->InsertChildModule(m));
    if (!wav.empty()) {
      EXPECT_NE(m->mpSampleMap->AddAudioFile(VM::QB::FileName(wav)), nullptr);
    }
    return m;
  }
  std::string Wav(const std::string& name, uint32_t frames = 100) {
    const std::string path = dir_ + "/" + name;
    // The name may carry a subfolder, as in "old/a.wav", which has to exist before the file can be
    // written.
    fs::create_directories(fs::path(path).parent_path());
    WriteSilentWav(path, frames);
    return path;
  }
  std::string Save(TEnsemble* e) {
    MemoryFile m;
    m.openOwned(3, 65536, 65536);
    WriteEnsembleStructure(e, m);
    // The string is as long as the used part and not the capacity, because tests compare saved
    // sizes to the byte.
    return std::string(reinterpret_cast<const char*>(m.data()), m.usedSize());
  }
  // Loads through the program's file entry; the file is written first.
  bool LoadFile(TEnsemble* e, const std::string& bytes) {
    const std::string path = dir_ + "/saved.ens";
    // The stream is a temporary that ends with this statement, so the bytes are flushed and the
    // file is closed before it is opened for loading.
    std::ofstream(path, std::ios::binary) << bytes;
    return LoadEnsembleFile(e, VM::QB::FileName(path));
  }
  // Reads the structure straight from memory, without LoadEnsembleFile, and lets exceptions
  // through to the caller, which the tests of damaged data rely on. The bytes are taken by value
  // because openBuffer gets a non-const pointer.
  void Load(TEnsemble* e, std::string bytes) {
    MemoryFile m;
    m.openBuffer(1, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    ReadEnsembleStructure(e, m);
  }
  // Gives the buffer of the first map entry for each direct child of the root. A child without a
  // map or entries gives null, so that the positions still match the children.
  static std::vector<TAudioFileBuf*> Buffers(TEnsemble* e) {
    std::vector<TAudioFileBuf*> out;
    for (int32_t i = 0; i < e->GetRootModule()->mNumChildren; ++i) {
      TAudioFileMap* map = e->GetRootModule()->mppChild[i]->mpSampleMap;
      out.push_back(map != nullptr && map->GetNumEntries() > 0 ? map->GetEntry(0)->mpBuffer : nullptr);
    }
    return out;
  }

  std::string dir_;
  platform::RecordingMessageBoxSink sink_;
  std::unique_ptr<platform::ScopedMessageBoxSink> scoped_;
  std::vector<std::string> chosen_, asked_;
  // Answers the open prompts from chosen_, noting their titles in asked_.
  struct Chooser : platform::FileChooser {
    std::optional<platform::FileChoice> chooseOpenFile(const platform::FileChooserRequest& r) override {
      test->asked_.push_back(r.title);
      // An empty script answers like a user who closes the chooser without a choice. Otherwise the
      // front path is used up, so a second prompt gets the next one.
      if (test->chosen_.empty()) return std::nullopt;
      platform::FileChoice choice{test->chosen_.front(), 1};
      test->chosen_.erase(test->chosen_.begin());
      return choice;
    }
    StoredSamples* test = nullptr;
  } chooser_;
  platform::FileChooser* previousChooser_ = nullptr;
  std::unique_ptr<TEnsemble> ensemble_;
};

TEST_F(StoredSamples, TheProgramKnowsMapFiles) {
  VM::QB::FileTypeHandle type = VM::QB::FindFileTypeByExtension("map");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->mSingular, "Audiofile Map");
  EXPECT_EQ(type->mPlural, "AudioFile Maps");
  // Neither file was written, so the answer comes from the name alone, and the extension counts in
  // upper case too.
  EXPECT_TRUE(IsMapFileName(VM::QB::FileName(dir_ + "/Set.MAP")));
  EXPECT_FALSE(IsMapFileName(VM::QB::FileName(dir_ + "/a.wav")));
}

TEST_F(StoredSamples, TwoModulesOfOneFileStoreItsDataOnce) {
  const std::string wav = Wav("a.wav", 2000);
  // Three sizes are compared: one module, two modules, and two modules with the data stored. The
  // middle one already holds both records, so whatever the flags add on top of it is sample data.
  TSModul* first = AddSampler(ensemble_.get(), wav);
  const size_t alone = Save(ensemble_.get()).size();
  TSModul* second = AddSampler(ensemble_.get(), wav);
  const size_t plain = Save(ensemble_.get()).size();
  EXPECT_GT(plain, alone);
  first->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  second->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  const std::string withData = Save(ensemble_.get());
  TAudioFileBuf* loaded = first->mpSampleMap->GetEntry(0)->mpBuffer;
  // A stored copy costs the stream plus 16 bytes. If both modules wrote the data, the file would
  // grow by twice this amount.
  const int32_t dataBytes = loaded->GetAudioBuf()->GetStreamSize() + 16;
  // One copy: the second record carries L = 0.
  EXPECT_EQ(withData.size(), plain + static_cast<size_t>(dataBytes));
  // The written marks are cleared before every write: the next file carries its copy too.
  EXPECT_EQ(Save(ensemble_.get()).size(), withData.size());
  // With the WAV gone, the load below can get its 2000 frames from the embedded copy alone.
  fs::remove(wav);

  auto other = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadFile(other.get(), withData));
  const std::vector<TAudioFileBuf*> read = Buffers(other.get());
  ASSERT_EQ(read.size(), 2u);
  ASSERT_NE(read[0], nullptr);
  EXPECT_EQ(read[1], read[0]);
  EXPECT_EQ(read[0]->GetDataSource(), kSourceEnsembleFile);
  EXPECT_EQ(read[0]->GetAudioBuf()->GetNumFrames(), 2000);
  EXPECT_EQ(other->GetSampleDataList().size(), 1u);
  EXPECT_TRUE(sink_.shown.empty());

  // Read into the ensemble that holds the file loaded: the embedded copy is skipped by its length.
  Load(ensemble_.get(), withData);
  const std::vector<TAudioFileBuf*> again = Buffers(ensemble_.get());
  // Two children and not four: the read replaced the modules that were there. The loaded buffer
  // outlived them and still counts as read from its primary file.
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0], loaded);
  EXPECT_EQ(again[1], loaded);
  EXPECT_EQ(loaded->GetDataSource(), kSourcePrimaryFile);
}

TEST_F(StoredSamples, DamagedEnsemblesWithEmbeddedSamplesChangeNothing) {
  // Eight frames keep the saved file short, since the loops below load it again for each byte of
  // the map part.
  TSModul* s = AddSampler(ensemble_.get(), Wav("a.wav", 8));
  s->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  const std::string good = Save(ensemble_.get());
  auto other = std::make_unique<TEnsemble>(nullptr);
  // Tells whether a load threw. It reads into the same ensemble each time, so anything a failed
  // read left behind would show in the checks that follow.
  auto refused = [&](const std::string& bytes) {
    try {
      Load(other.get(), bytes);
    } catch (const std::exception&) {
      return true;
    }
    return false;
  };
  const size_t map = good.find("VMMapFile");
  ASSERT_NE(map, std::string::npos);
  // The map part starts 8 bytes before its signature, after two 32-bit integers. Each cut from
  // there to one byte short of the end must be refused.
  for (size_t n = map - 8; n < good.size(); ++n) {
    ASSERT_TRUE(refused(good.substr(0, n))) << n;
    EXPECT_EQ(other->GetRootModule()->mNumChildren, 0) << n;
    EXPECT_EQ(other->GetSampleDataList().size(), 0u) << n;
  }
  // Mutations of the map part: refused with the ensemble unchanged, or read.
  for (size_t at = map - 8; at < good.size(); ++at) {
    // Flips the lowest and the highest bit of the byte: 0x04 becomes 0x05 and then 0x84. In a
    // length this gives values slightly off as well as huge or negative ones.
    for (unsigned char flip : {0x01, 0x80}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      // A new ensemble for each mutation, because a changed byte may still be read and would then
      // leave modules behind for the next round.
      auto fresh = std::make_unique<TEnsemble>(nullptr);
      try {
        Load(fresh.get(), bytes);
      } catch (const TMessageError& e) {
        EXPECT_TRUE(e.Id() == 20003u || e.Id() == 20175u || e.Id() == 20176u) << at << ": " << e.Id();
        EXPECT_EQ(fresh->GetRootModule()->mNumChildren, 0) << at;
        EXPECT_EQ(fresh->GetSampleDataList().size(), 0u) << at;
      } catch (const std::exception& e) {
        // rfind with position 0 tests for a prefix: the result is 0 if the text starts with it and
        // npos otherwise.
        EXPECT_EQ(std::string(e.what()).rfind("Sample-Map contains Groups which is not supported", 0), 0u) << at;
        EXPECT_EQ(fresh->GetRootModule()->mNumChildren, 0) << at;
      }
    }
  }
  sink_.shown.clear();
  // A byte-order marker other than 0 would turn the rest of the structure around.
  std::string marked = good;
  marked[map - 8] = 1;
  try {
    Load(other.get(), marked);
    ADD_FAILURE() << "read";
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), 20003u);
  }
  EXPECT_EQ(other->GetSampleDataList().size(), 0u);
  // The intact bytes load into the ensemble that went through the refused reads, which shows that
  // those left it usable.
  ASSERT_FALSE(refused(good));
  EXPECT_EQ(other->GetSampleDataList().size(), 1u);
}

TEST_F(StoredSamples, AfterTheUserLocatesOneFileTheOthersOfItsFolderLoad) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) AddSampler(ensemble_.get(), Wav(std::string("old/") + name));
  const std::string saved = Save(ensemble_.get());
  // Renaming the folder makes the three stored paths stale at once, while the files stay together
  // under the new name.
  fs::rename(dir_ + "/old", dir_ + "/new");
  // One answer and one path are scripted for three missing files. The single recorded box shows
  // that b.wav and c.wav were found beside the chosen a.wav.
  sink_.answers = {platform::MessageAnswer::Yes};
  chosen_ = {dir_ + "/new/a.wav"};
  auto other = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadFile(other.get(), saved));
  ASSERT_EQ(sink_.shown.size(), 1u);
  EXPECT_EQ(sink_.shown[0].text, dir_ + "/old/a.wav could not be found.\nWould you like to locate / replace this file now?");
  EXPECT_EQ(asked_, std::vector<std::string>{"Where is \"a.wav\"?"});
  for (TAudioFileBuf* b : Buffers(other.get())) {
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsLoaded());
    EXPECT_EQ(b->GetFileName().getFolderPath(), VM::QB::FileName(dir_ + "/new/a.wav").getFolderPath());
  }
  // The entries learnt the data's rate: a sample at the engine's rate plays one frame per tick
  // at its root key's pitch.
  TAudioFileMapEntry* e = other->GetRootModule()->mppChild[1]->mpSampleMap->GetEntry(0);
  // The power turns the root key into a pitch, with key 69 at 440 Hz. For root key 60 that is 440
  // * 2^(-9/12), about 261.63 Hz, so mStepPerHz has to be about 1 / 261.63 to give a step of 1.
  EXPECT_NEAR(e->mStepPerHz * 440.0 * std::pow(2.0, (e->mRootKey - 69) / 12.0), 1.0, 1e-5);
}

TEST_F(StoredSamples, CancelCountsTheRestWithoutAsking) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) AddSampler(ensemble_.get(), Wav(name));
  const std::string saved = Save(ensemble_.get());
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) fs::remove(dir_ + "/" + name);
  sink_.answers = {platform::MessageAnswer::Cancel};
  auto other = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadFile(other.get(), saved));
  // The first box is the question for a.wav, the second the summary. Its count of 3 includes the
  // file that was cancelled.
  ASSERT_EQ(sink_.shown.size(), 2u);
  EXPECT_EQ(sink_.shown[1].text,
            "3 Soundfiles were referenced but not found.\nYou may want to locate / replace these Files in the "
            "Module's Properties Dialog.\nTo avoid Loss of Sample Data, check the \"Backup Soundfiles with Module\" - "
            "Option.");
  EXPECT_TRUE(asked_.empty());
  // Nothing stays pending: a second walk asks nothing.
  TAudioFileBuf::LoadAllPending(&other->GetSampleDataRegistry(), nullptr);
  EXPECT_EQ(sink_.shown.size(), 2u);
}

TEST_F(StoredSamples, BatchModeLogsInsteadOfAsking) {
  AddSampler(ensemble_.get(), Wav("a.wav"));
  AddSampler(ensemble_.get(), Wav("b.wav"));
  const std::string saved = Save(ensemble_.get());
  fs::remove(dir_ + "/a.wav");
  fs::remove(dir_ + "/b.wav");
  BatchOwner owner;
  owner.batch = true;
  // The ensemble calls its owner while it loads, so the owner is declared first and the ensemble
  // is released before it.
  auto other = std::make_unique<TEnsemble>(&owner);
  ASSERT_TRUE(LoadFile(other.get(), saved));
  EXPECT_TRUE(sink_.shown.empty());
  // Two files are missing, yet the log gets one line for the whole load.
  EXPECT_EQ(owner.log, std::vector<std::string>{"\tWARNING: some audio files not found!"});
  EXPECT_TRUE(owner.warned);
  other.reset();
}


TEST_F(StoredSamples, PastesAndOpenedInstrumentsLookForTheirSamplesToo) {
  TSModul* s = AddSampler(ensemble_.get(), Wav("a.wav"));
  // The file goes after its data was loaded, so the source ensemble still has the samples while
  // another ensemble finds nothing on disk.
  fs::remove(dir_ + "/a.wav");
  // Copy is given the parent, and the selection decides which of its children are taken.
  s->Select();
  StructureClipboard clip;
  ASSERT_TRUE(clip.Copy(ensemble_->GetRootModule()));
  // Pasted into the same ensemble it shares the loaded data; into another one it looks for them.
  ASSERT_TRUE(clip.Paste(ensemble_->GetRootModule(), 0));
  EXPECT_TRUE(sink_.shown.empty());
  auto target = std::make_unique<TEnsemble>(nullptr);
  sink_.answers = {platform::MessageAnswer::No};
  ASSERT_TRUE(clip.Paste(target->GetRootModule(), 0));
  // No declines the one question, and the summary still follows, here in its singular form.
  ASSERT_EQ(sink_.shown.size(), 2u);
  EXPECT_EQ(sink_.shown[0].text, dir_ + "/a.wav could not be found.\nWould you like to locate / replace this file now?");
  EXPECT_EQ(sink_.shown[1].text.rfind("A Soundfile was referenced but not found.\n", 0), 0u);

  // An instrument file whose sampler stored its data: read as an instrument file's samples.
  TSModul* instrument = TSModul::CreateByType(ensemble_->GetRootModule(), kTypeInstrument, 1);
  ASSERT_TRUE(ensemble_->GetRootModule()->InsertChildModule(instrument));
  TSModul* inside = TSModul::CreateByType(instrument, 220, 1);
  ASSERT_TRUE(instrument->InsertChildModule(inside));
  ASSERT_NE(inside->mpSampleMap->AddAudioFile(VM::QB::FileName(Wav("b.wav", 50))), nullptr);
  inside->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  const std::string file = dir_ + "/inst.ism";
  ASSERT_TRUE(SaveToFile(instrument, VM::QB::FileName(file)));
  // As with the ensemble file, the WAV is removed so that the 50 frames can come from the
  // instrument file alone.
  fs::remove(dir_ + "/b.wav");
  auto other = std::make_unique<TEnsemble>(nullptr);
  TSModul* opened = LoadChildFromFile(other->GetRootModule(), VM::QB::FileName(file), 1);
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(opened->mNumChildren, 1);
  TAudioFileBuf* buf = opened->mppChild[0]->mpSampleMap->GetEntry(0)->mpBuffer;
  EXPECT_EQ(buf->GetDataSource(), kSourceInstrumentFile);
  EXPECT_EQ(buf->GetAudioBuf()->GetNumFrames(), 50);
  // The mark for loading an instrument file is back at 0 once the call returns, so later loads are
  // not taken for part of it.
  EXPECT_EQ(other->LoadState()[kLoadingInstrumentFile], 0);
}


TEST_F(StoredSamples, AMapMadeOnWindowsAsksOncePerFolder) {
  Wav("new/a.wav");
  // The name on disk has a capital B while the map below says "b.wav", which makes the second file
  // a test of the search without regard to case.
  Wav("new/B.wav");
  auto i32 = [](std::string& b, int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  // A text is its length as a 32-bit integer followed by the characters, without a terminator. An
  // empty one is just four zero bytes.
  auto text = [&](std::string& b, const std::string& t) {
    i32(b, static_cast<int32_t>(t.size()));
    b += t;
  };
  std::string map;
  // The map starts with the byte-order marker at 0, one more integer and the signature, the same 8
  // bytes ahead of "VMMapFile" that the test of damaged data steps back over.
  i32(map, 0);
  i32(map, 349);
  map += "VMMapFile";
  text(map, "");
  text(map, "");
  i32(map, 0);
  map += "mapp";
  for (int32_t v : {12, 1, 0, 0, 2}) i32(map, v);
  for (const char* name : {"a.wav", "b.wav"}) {
    // Both entries name the same Windows folder, which does not exist here. Locating the first
    // file therefore has to settle the second one as well.
    text(map, "C:\\Samples\\Piano");
    text(map, name);
    i32(map, 4);
    i32(map, 0);
    map += "entr";
    i32(map, 96);
    i32(map, 1);
    for (int32_t v : {0, 127, 0, 127, 60}) i32(map, v);
    for (int i = 0; i < 15; ++i) i32(map, 0);
  }
  const std::string file = dir_ + "/piano.map";
  std::ofstream(file, std::ios::binary) << map;

  // The empty path leaves the sampler's map without entries, so the two counted below come from
  // the map file.
  TSModul* s = AddSampler(ensemble_.get(), "");
  sink_.answers = {platform::MessageAnswer::Yes};
  chosen_ = {dir_ + "/new/a.wav"};
  // Loading the map looks for its missing samples within this call, so the question is already
  // recorded when it returns.
  ASSERT_TRUE(s->mpSampleMap->LoadMapFile(VM::QB::FileName(file)));
  ASSERT_EQ(sink_.shown.size(), 1u);
  EXPECT_NE(sink_.shown[0].text.find("a.wav could not be found."), std::string::npos);
  ASSERT_EQ(s->mpSampleMap->GetNumEntries(), 2);
  // The second file is found in the located folder although its name differs in letter case.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(s->mpSampleMap->GetEntry(i)->mpBuffer->IsLoaded()) << i;
}

}  // namespace
