// A sampler program on a disc image becomes the sample map of a sampler module: the import
// page's operations browse the disc through the ensemble's import state, load a program with
// audio suspended, and answer every disc error with one message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "akai/AkaiDisc.h"
#include "akai/AkaiImport.h"
#include "akai/AkaiProgram.h"
#include "akai/AkaiTestSupport.h"
#include "akai/AkaiTree.h"
#include "app/shell/Startup.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "qb/Settings.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"

namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;

class CountingOwner : public IEnsembleOwner {
 public:
  bool SuspendAudio() override {
    ++suspends;
    return false;
  }
  bool ResumeAudio() override {
    ++resumes;
    return false;
  }
  int suspends = 0;
  int resumes = 0;
};

// Word w of every generated sample file.
int16_t GeneratedWord(uint32_t w) { return static_cast<int16_t>(w * 131 + 7); }

class DiscImport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app::StartProgram());
    path_ = ::testing::TempDir() + "disc-import-" + std::to_string(::getpid()) + ".img";
  }
  void TearDown() override {
    page_.reset();
    ensemble_.reset();
    VM::QB::gSettings->deleteValue("DiscImage1", VM::QB::kWriteUser);
    std::remove(path_.c_str());
  }

  // The ensemble with one sampler module and the page, on a copy of the image's bytes.
  void Open(const std::vector<uint8_t>& bytes) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    VM::QB::gSettings->setString("DiscImage1", path_, VM::QB::kWriteUser);
    ensemble_ = std::make_unique<TEnsemble>(&owner_);
    TSModul* root = ensemble_->GetRootModule();
    sampler_ = TSModul::CreateByType(root, 220, 1);
    ASSERT_TRUE(root->InsertChildModule(sampler_));
    ASSERT_NE(sampler_->mpSampleMap, nullptr);
    page_ = std::make_unique<akai::AkaiImportPage>(*ensemble_, sampler_);
    akai::RefreshDrives(*page_);
    // Other drives of the machine may be listed: choose the image's.
    const auto& drives = akai::ALLibrary()->drive.Drives();
    for (size_t i = 0; i < drives.size(); ++i) {
      if (drives[i].devicePath == path_ && page_->Device()->mCurrentDrive != static_cast<int>(i))
        akai::SelectDrive(*page_, static_cast<int32_t>(i));
    }
    ASSERT_TRUE(page_->Device()->mOpen);
  }
  void OpenImage(const std::string& name) { Open(akai::testing::LoadDiscImage(name)); }

  int32_t ProgramRow(const std::string& name) const {
    for (size_t i = 0; i < page_->lists.programs.size(); ++i)
      if (page_->lists.programs[i] == name) return static_cast<int32_t>(i);
    ADD_FAILURE() << "no program " << name;
    return -1;
  }
  bool Load(const std::string& program) {
    akai::SelectProgram(*page_, ProgramRow(program));
    return akai::LoadProgram(*page_);
  }
  TAudioFileMap& Map() { return *sampler_->mpSampleMap; }
  TAudioFileMapEntry* EntryAtKey(int32_t key, int32_t velocity) {
    for (int32_t i = 0; i < Map().GetNumEntries(); ++i) {
      TAudioFileMapEntry* e = Map().GetEntry(i);
      if (e->mKeyLow <= key && key <= e->mKeyHigh && e->mVelLow <= velocity && velocity <= e->mVelHigh) return e;
    }
    return nullptr;
  }
  void Truncate(uintmax_t size) { fs::resize_file(path_, size); }
  std::string LastMessage() const { return sink_.shown.empty() ? std::string() : sink_.shown.back().text; }

  platform::RecordingMessageBoxSink sink_;
  platform::ScopedMessageBoxSink scoped_{&sink_};
  CountingOwner owner_;
  std::string path_;
  std::unique_ptr<TEnsemble> ensemble_;
  TSModul* sampler_ = nullptr;
  std::unique_ptr<akai::AkaiImportPage> page_;
};

TEST_F(DiscImport, AProgramOfFourKeyGroupsBecomesAPlayableMap) {
  const std::string folder = ::testing::TempDir() + "imported-files";
  VM::QB::gSettings->setString(akai::kSettingImportedFilesFolder, folder, VM::QB::kWriteUser);
  OpenImage("import");
  EXPECT_EQ(page_->lists.partitions, std::vector<std::string>{"A"});
  EXPECT_EQ(page_->lists.volumes, std::vector<std::string>{"IMPORT"});
  ASSERT_TRUE(Load("FOURKG"));
  EXPECT_TRUE(sink_.shown.empty()) << LastMessage();
  EXPECT_EQ(owner_.suspends, 1);
  EXPECT_EQ(owner_.resumes, 1);
  // Stereo pair, two zones of the middle keygroup, the lone left half, the capped last
  // keygroup; the zone with velocity high 0 gives none.
  ASSERT_EQ(Map().GetNumEntries(), 5);

  struct Expect {
    int32_t key, velocity;
    int32_t keyLow, keyHigh, velLow, velHigh, root, tune;
    float fine, pan;
    int32_t channels, rate, frames, loopOn;
    const char* file;
    const char* sample;  // the (left) sample on the disc
  };
  // Tuning of PAD: keygroup +2 semitones; 22000 Hz recorded at the 22050 Hz rate is 3.9 cents
  // flat, which the fine tune corrects by 3 cents.
  const Expect cases[] = {
      {40, 100, 36, 47, 0, 127, 36, 0, 0.0f, 0.0f, 2, 44100, 3000, 1, "BASS_C1___.wav", "BASS C1   -L"},
      {50, 10, 48, 59, 0, 63, 48, 0, 0.0f, -0.5f, 1, 22050, 1000, 1, "PIANO-L.wav", "PIANO-L"},
      {50, 100, 48, 59, 64, 127, 55, 0, 0.0f, 0.0f, 1, 44100, 1200, 0, "LOOP_TEN.wav", "LOOP TEN"},
      {60, 100, 60, 71, 0, 127, 36, 0, 0.0f, 0.0f, 1, 44100, 3000, 1, "BASS_C1___-L.wav", "BASS C1   -L"},
      {127, 127, 72, 127, 10, 127, 74, 2, 0.03f, 1.0f, 1, 22000, 1500, 0, "PAD.wav", "PAD"},
  };
  TAkaiBank* volume = page_->Device()->GetPartition(0)->GetVolume(0);
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.file);
    TAudioFileMapEntry* e = EntryAtKey(c.key, c.velocity);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Map().GetZoneEntry(c.key, c.velocity), e);
    EXPECT_EQ(e->mKeyLow, c.keyLow);
    EXPECT_EQ(e->mKeyHigh, c.keyHigh);
    EXPECT_EQ(e->mVelLow, c.velLow);
    EXPECT_EQ(e->mVelHigh, c.velHigh);
    EXPECT_EQ(e->mRootKey, c.root);
    EXPECT_EQ(e->mTune, c.tune);
    EXPECT_NEAR(e->mFine, c.fine, 1e-6);
    EXPECT_FLOAT_EQ(e->mPan, c.pan);
    EXPECT_EQ(e->mLoopOn, c.loopOn);
    // The loop as the disc library reads it from the sample's header.
    akai::ALSampleHeader header{};
    ASSERT_EQ(akai::ALGetSample(volume->GetVolumeInfo(), c.sample, header), akai::kALOk);
    EXPECT_EQ(e->mLoopStart, static_cast<int32_t>(header.loopStart));
    EXPECT_EQ(e->mLoopEnd, static_cast<int32_t>(header.loopStart + header.loopLength));
    EXPECT_EQ(e->mTempo, 85);
    ASSERT_NE(e->GetBuffer(), nullptr);
    EXPECT_EQ(e->GetBuffer()->GetFileName().path(), (fs::path(folder) / c.file).string());
    const IAudioBuf* audio = e->GetBuffer()->GetAudioBuf();
    ASSERT_EQ(audio->GetNumChannels(), c.channels);
    EXPECT_EQ(audio->GetSampleRate(), c.rate);
    ASSERT_EQ(audio->GetNumFrames(), c.frames);
    // Every frame as generated; the right half of the pair is 500 frames shorter and silent after.
    int wrong = 0;
    for (int32_t i = 0; i < c.frames; ++i) {
      wrong += std::lround(audio->GetSample(i, 0) * 32767.0f) != GeneratedWord(static_cast<uint32_t>(i));
      if (c.channels == 2) {
        const long want = i < 2500 ? GeneratedWord(static_cast<uint32_t>(i)) : 0;
        wrong += std::lround(audio->GetSample(i, 1) * 32767.0f) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(Map().GetZoneEntry(60, 100)->mKeyLow, 60);

  // The ensemble with its imported map still saves.
  MemoryFile m;
  m.openOwned(3, 65536, 65536);
  WriteEnsembleStructure(ensemble_.get(), m);
  EXPECT_GT(m.usedSize(), 0u);
  VM::QB::gSettings->deleteValue(akai::kSettingImportedFilesFolder, VM::QB::kWriteUser);
}

TEST_F(DiscImport, HalvesOfAPairInDifferentKeyGroupsStayMono) {
  OpenImage("import");
  ASSERT_TRUE(Load("SPLIT"));
  ASSERT_EQ(Map().GetNumEntries(), 2);
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Map().GetEntry(i)->GetBuffer()->GetAudioBuf()->GetNumChannels(), 1);
  EXPECT_EQ(Map().GetEntry(1)->GetBuffer()->GetFileName().name(), "BASS_C1___-R");
}

TEST_F(DiscImport, DiscErrorsEndTheImportWithOneMessage) {
  struct Case {
    const char* program;
    std::vector<MessageAnswer> answers;
    int entries;
    std::string last;
  };
  const std::string failure = std::string(akai::kSampleFailurePrefix) + "BADMARK" + akai::kSampleFailureSuffix;
  const Case cases[] = {
      {"ZEROKG", {}, 0, "Error while reading from AKAI-Disk:\nCouldn't access AKAI Program Data!"},
      {"MISSING", {}, 0, "Error while reading from AKAI-Disk:\nCouldn't access AKAI Sample!"},
      // Cancel at the failing sample keeps the entry before it; OK goes on with the next zone.
      {"BROKEN", {MessageAnswer::Cancel}, 1, failure},
      {"BROKEN", {MessageAnswer::Ok}, 2, failure},
      // The map refuses the 129th sample: the import ends with the 128 made.
      {"MANY", {}, 128, "Sorry - map cannot hold more than 128 samples"},
      // A program that fails leaves the map as the last import made it.
      {"MISSING", {}, 128, "Error while reading from AKAI-Disk:\nCouldn't access AKAI Sample!"},
  };
  OpenImage("import");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    sink_.shown.clear();
    sink_.answers = c.answers;
    owner_.suspends = owner_.resumes = 0;
    ASSERT_TRUE(Load(c.program));
    ASSERT_EQ(sink_.shown.size(), 1u);
    EXPECT_EQ(LastMessage(), c.last);
    EXPECT_EQ(Map().GetNumEntries(), c.entries);
    EXPECT_EQ(owner_.resumes, owner_.suspends);
    EXPECT_EQ(owner_.suspends, 1);
    if (c.entries == 2) {
      EXPECT_EQ(Map().GetEntry(0)->GetBuffer()->GetFileName().name(), "PIANO-L");
      EXPECT_EQ(Map().GetEntry(1)->GetBuffer()->GetFileName().name(), "PAD");
    }
  }
  EXPECT_EQ(Map().GetZoneEntry(31, 127), Map().GetEntry(127));
  EXPECT_EQ(Map().GetZoneEntry(32, 0), nullptr);
}

TEST_F(DiscImport, BrowsingTheSameDiscAgainReadsNothing) {
  OpenImage("good");
  akai::SelectVolume(*page_, 1);
  const std::vector<std::string> damaged = page_->lists.samples;
  akai::SelectVolume(*page_, 0);
  const std::vector<std::string> programs = page_->lists.programs;
  TAkaiBank* bank = page_->Device()->GetPartition(0)->GetVolume(0);
  TAkaiSample* first = bank->GetSample(0);
  sink_.shown.clear();
  // Any read of the medium fails now: the second browse must come from what was read.
  Truncate(0);
  akai::SelectVolume(*page_, 1);
  EXPECT_EQ(page_->lists.samples, damaged);
  akai::SelectVolume(*page_, 0);
  EXPECT_EQ(page_->lists.programs, programs);
  EXPECT_EQ(page_->Device()->GetPartition(0)->GetVolume(0), bank);
  EXPECT_EQ(bank->GetSample(0), first);
  EXPECT_TRUE(sink_.shown.empty()) << LastMessage();
}

TEST_F(DiscImport, AnImageCutShortBeforeLoadingIsRescannedAndReported) {
  OpenImage("import");
  ASSERT_TRUE(Load("SPLIT"));
  ASSERT_EQ(Map().GetNumEntries(), 2);
  Truncate(1000);
  ASSERT_TRUE(Load("FOURKG"));
  EXPECT_EQ(LastMessage(), "Error while reading from AKAI-Disk:\nDevice not ready or changed!");
  // The map keeps the program loaded before; the drives were listed again and the medium is no
  // longer open.
  ASSERT_EQ(Map().GetNumEntries(), 2);
  EXPECT_EQ(Map().GetEntry(1)->GetBuffer()->GetFileName().name(), "BASS_C1___-R");
  EXPECT_FALSE(page_->lists.drives.empty());
  EXPECT_FALSE(page_->Device()->mOpen);
  EXPECT_TRUE(page_->lists.partitions.empty());
  EXPECT_EQ(owner_.suspends, 2);
  EXPECT_EQ(owner_.resumes, 2);
  // Without a readable disc the load does nothing.
  EXPECT_FALSE(akai::LoadProgram(*page_));
  EXPECT_EQ(owner_.suspends, 2);
}

// Every damaged image, and images with random bytes changed, browsed to the end and every
// program loaded: each message is one of the import's texts, and the ensemble still saves.
TEST_F(DiscImport, DamagedImagesEndInTheImportsMessages) {
  std::vector<std::vector<uint8_t>> images;
  for (const char* name : {"good", "signature4", "signature5", "count255", "wrapsizes", "badvolumename", "stereo"})
    images.push_back(akai::testing::LoadDiscImage(name));
  std::mt19937 random(91);
  const std::vector<uint8_t> good = images[0];
  for (int i = 0; i < 24; ++i) images.push_back(akai::testing::MutatedImage(good, random));
  const std::vector<std::string> known = {"Error while reading from AKAI-Disk:\n", "Error - Can not access AKAI CD!",
                                          akai::kSampleFailurePrefix, "Adding"};
  for (size_t n = 0; n < images.size(); ++n) {
    SCOPED_TRACE(n);
    page_.reset();
    ensemble_.reset();
    sink_.shown.clear();
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(images[n].data()),
                                                static_cast<std::streamsize>(images[n].size()));
    VM::QB::gSettings->setString("DiscImage1", path_, VM::QB::kWriteUser);
    ensemble_ = std::make_unique<TEnsemble>(&owner_);
    TSModul* root = ensemble_->GetRootModule();
    sampler_ = TSModul::CreateByType(root, 220, 1);
    ASSERT_TRUE(root->InsertChildModule(sampler_));
    page_ = std::make_unique<akai::AkaiImportPage>(*ensemble_, sampler_);
    owner_.suspends = owner_.resumes = 0;
    akai::RefreshDrives(*page_);
    const size_t partitions = page_->lists.partitions.size();
    for (size_t p = 0; p < partitions; ++p) {
      akai::SelectPartition(*page_, static_cast<int32_t>(p));
      const size_t volumes = page_->lists.volumes.size();
      for (size_t v = 0; v < volumes; ++v) {
        akai::SelectVolume(*page_, static_cast<int32_t>(v));
        const size_t programs = page_->lists.programs.size();
        for (size_t g = 0; g < programs; ++g) {
          akai::SelectProgram(*page_, static_cast<int32_t>(g));
          akai::LoadProgram(*page_);
        }
      }
    }
    for (const auto& shown : sink_.shown) {
      bool ok = false;
      for (const std::string& k : known) ok = ok || shown.text.rfind(k, 0) == 0;
      EXPECT_TRUE(ok) << shown.text;
    }
    EXPECT_EQ(owner_.suspends, owner_.resumes);
    MemoryFile m;
    m.openOwned(3, 65536, 65536);
    WriteEnsembleStructure(ensemble_.get(), m);
  }
}

}  // namespace
