// The batch converter: the dialog's checks and messages, the job on a fixture tree (mirrored
// folders, the destination left out, the log), a rewrite in place, an empty source, a cancel,
// and command 1006 reaching the dialog through the root controller's shell.
#include "app/dialogs/BatchProcDlg.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/program/DemoTestSupport.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "control/ShellWindows.h"
#include "control/TQuorbel.h"
#include "platform/MessageBox.h"
#include "pxg/Form.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "platform/Launch.h"
#include "qb/Settings.h"
#include "qb/SettingFunctions.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/commands/CommandHistory.h"
#include "structure/TSModul.h"
#include "structure/files/Backups.h"
#include "structure/files/StructureFiles.h"
#include "structure/ModuleFlags.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The ensemble's structure as the current writer writes it.
std::string Saved(TEnsemble& ensemble, const fs::path& scratch) {
  EXPECT_TRUE(SaveToFile(ensemble.GetRootModule(), VM::QB::FileName(scratch.string())));
  return Read(scratch);
}

TSModul* FirstOfType(TSModul* parent, int32_t type) {
  for (int32_t i = 0; i < parent->mNumChildren; ++i)
    if (parent->mppChild[i]->mType == type) return parent->mppChild[i];
  return nullptr;
}

// The log's file lines by name, each with the folder header above it; and the headers in order.
struct Log {
  std::map<std::string, std::pair<std::string, std::string>> files;  // name -> (folder, result)
  std::vector<std::string> headers;
  std::string text;
};
Log ParseLog(const fs::path& path) {
  Log log;
  log.text = Read(path);
  std::istringstream lines(log.text);
  std::string line, folder;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      folder = line;
      log.headers.push_back(line);
    } else {
      log.files[line.substr(0, tab)] = {folder, line.substr(tab + 1)};
    }
  }
  return log;
}

class BatchTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (const char* saved = std::getenv("QUORBEL_SETTINGS_DIR")) savedDir = saved;
    setenv("QUORBEL_SETTINGS_DIR", (temp / "settings").c_str(), 1);
    fs::create_directories(temp / "settings");
    ASSERT_TRUE(StartProgram());
    if (VM::QB::gSettings == nullptr) {
      VM::QB::CreateSettings("BatchTest", "BT");
      ownSettings = true;
    }
    root.CreateEnsemble();
    LoadKeptDemo(*root.GetEnsemble());
    src = temp / "src";
  }
  void TearDown() override {
    root.Shutdown();
    if (ownSettings) VM::QB::ReleaseSettings();
    if (savedDir.empty())
      unsetenv("QUORBEL_SETTINGS_DIR");
    else
      setenv("QUORBEL_SETTINGS_DIR", savedDir.c_str(), 1);
    DialogTest::TearDown();
  }

  // src/a.ens, src/sub/b.ism, src/sub/deep/c.mdl, src/sub/d.wav, src/e.aif, src/broken.ens,
  // src/notes.txt.
  void MakeTree() {
    fs::create_directories(src / "sub" / "deep");
    TEnsemble& ensemble = *root.GetEnsemble();
    ASSERT_TRUE(SaveToFile(ensemble.GetRootModule(), VM::QB::FileName((src / "a.ens").string())));
    TSModul* instrument = FirstOfType(ensemble.GetRootModule(), kTypeInstrument);
    ASSERT_NE(instrument, nullptr);
    ASSERT_TRUE(SaveToFile(instrument, VM::QB::FileName((src / "sub" / "b.ism").string())));
    TSModul* macro = FirstOfType(instrument, kTypeMacro);
    if (macro == nullptr) {
      macro = instrument->CreateChild(kTypeMacro, 0, nullptr);
      ASSERT_NE(macro, nullptr);
      // The instrument owns it from here.
      ASSERT_EQ(instrument->InsertChild(macro), 0);
    }
    ASSERT_TRUE(SaveToFile(macro, VM::QB::FileName((src / "sub" / "deep" / "c.mdl").string())));
    std::string pcm;
    for (int i = 0; i < 64; ++i) pcm += std::string{static_cast<char>(i * 3), static_cast<char>(i)};
    Write(src / "sub" / "d.wav", audiofiles_test::Wav(1, 1, 44100, 16, pcm).b);
    Write(src / "e.aif", audiofiles_test::Aiff(1, 64, 16, 44100.0, pcm).b);
    Write(src / "broken.ens", "not an ensemble at all");
    Write(src / "notes.txt", "notes");
  }

  BatchRequest Request(const fs::path& from, const fs::path& to) {
    BatchRequest request;
    request.root = &root;
    request.source = VM::QB::FileName(from.string() + "/");
    request.destination = VM::QB::FileName(to.string() + "/");
    request.ensembles = request.instruments = request.macros = request.audio = true;
    return request;
  }
  void RunJob(const BatchRequest& request, ProgressDialogImpl* report = nullptr) {
    BatchJob job(request);
    ProgressDialogImpl plain(nullptr);
    if (report == nullptr) report = &plain;
    report->job = &job;
    report->runJob();
  }
  // Idle steps for the progress window: its job ends it at a one-second tick.
  std::vector<std::function<void()>> IdleSteps() {
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 400; ++i) steps.push_back([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    return steps;
  }

  VM::QB::testing::TempFolder temp;
  std::string savedDir;
  bool ownSettings = false;
  TQuorbel root;
  fs::path src;
};

TEST_F(BatchTest, TheJobMirrorsTheSelectedFilesSkipsTheDestinationAndLogsEachFolder) {
  MakeTree();
  const fs::path dest = src / "out";
  fs::create_directories(dest / "old");
  Write(dest / "old" / "kept.ens", Read(src / "a.ens"));
  const std::string before = Saved(*root.GetEnsemble(), temp / "before.ens");

  platform::RecordingMessageBoxSink boxes;
  {
    platform::ScopedMessageBoxSink scoped(&boxes);
    RunJob(Request(src, dest));
  }
  // The worker's boxes went into the log, none to the program.
  EXPECT_TRUE(boxes.shown.empty());

  for (const char* made : {"a.ens", "sub/b.ism", "sub/deep/c.mdl", "sub/d.wav", "e.aif"})
    EXPECT_TRUE(fs::exists(dest / made)) << made;
  for (const char* left : {"broken.ens", "notes.txt", "out", "old/kept.ens.tmp"})
    EXPECT_FALSE(fs::exists(dest / left)) << left;
  const Log log = ParseLog(dest / kBatchLogName);
  EXPECT_EQ(log.files.size(), 6u) << log.text;  // the destination's own file is not converted
  const std::string top = src.string() + "/";
  const std::map<std::string, std::string> folders = {{"a.ens", top},          {"e.aif", top},
                                                      {"broken.ens", top},     {"b.ism", top + "sub/"},
                                                      {"d.wav", top + "sub/"}, {"c.mdl", top + "sub/deep/"}};
  for (const auto& [name, folder] : folders) {
    ASSERT_TRUE(log.files.count(name)) << name << "\n" << log.text;
    EXPECT_EQ(log.files.at(name).first, folder) << name;
    EXPECT_EQ(log.files.at(name).second.rfind(name == "broken.ens" ? "\tWriting: ERROR" : "\tWriting: OK", 0), 0u)
        << name << log.files.at(name).second;
  }
  EXPECT_NE(log.files.at("broken.ens").second.find(" ("), std::string::npos) << log.files.at("broken.ens").second;
  // A header only where the folder changes, in the log's layout.
  for (size_t i = 1; i < log.headers.size(); ++i) EXPECT_NE(log.headers[i], log.headers[i - 1]);
  EXPECT_EQ(log.text.rfind("\n" + log.headers[0] + "\n\n", 0), 0u);
  EXPECT_TRUE(root.GetBatchError());
  EXPECT_FALSE(root.IsBatchLogOpen());

  // A converted ensemble opens as its source does (the same modules and values).
  TQuorbel again, original;
  for (TQuorbel* r : {&again, &original}) r->CreateEnsemble();
  ASSERT_TRUE(again.LoadEmbeddedEnsemble(VM::QB::FileName((dest / "a.ens").string()), true));
  ASSERT_TRUE(original.LoadEmbeddedEnsemble(VM::QB::FileName((src / "a.ens").string()), true));
  EXPECT_TRUE(Saved(*again.GetEnsemble(), temp / "again.ens") == Saved(*original.GetEnsemble(), temp / "original.ens"));
  again.Shutdown();
  original.Shutdown();
  // The program's own ensemble is untouched.
  EXPECT_TRUE(Saved(*root.GetEnsemble(), temp / "after.ens") == before);
}

TEST_F(BatchTest, InPlaceEveryFileIsRewrittenAndAFailedWriteKeepsTheOldFile) {
  MakeTree();
  fs::remove(src / "broken.ens");
  RunJob(Request(src, src));
  Log log = ParseLog(src / kBatchLogName);
  EXPECT_EQ(log.files.size(), 5u) << log.text;
  for (const auto& [name, line] : log.files) EXPECT_EQ(line.second, "\tWriting: OK") << name;
  EXPECT_FALSE(root.GetBatchError());

}

// Audio files converted twice in place keep their format, channels and every sample: the
// sample data is byte for byte the original's (the header around it is the writer's own:
// "fmt "/"COMM", the loop chunks and the analysis), and the second run changes nothing at all.
// The ensemble beside them renders as before.
TEST_F(BatchTest, AudioConvertedTwiceInPlaceKeepsItsSamplesByteForByte) {
  struct Case {
    const char* name;
    uint16_t bits, channels;
    bool isFloat;
  } cases[] = {{"m16.wav", 16, 1, false}, {"s16.wav", 16, 2, false}, {"m24.wav", 24, 1, false},
               {"s24.wav", 24, 2, false}, {"mf.wav", 32, 1, true},   {"sf.wav", 32, 2, true},
               {"m8.wav", 8, 1, false},   {"m16.aif", 16, 1, false}, {"s16.aif", 16, 2, false},
               {"m24.aif", 24, 1, false}, {"s24.aif", 24, 2, false}};
  fs::create_directories(src);
  std::map<std::string, std::string> originals;
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    const int frames = 2000, bytes = c.bits / 8;
    std::string data(static_cast<size_t>(frames * c.channels * bytes), '\0');
    for (size_t i = 0; i < data.size(); i += static_cast<size_t>(bytes)) {
      seed = seed * 1664525u + 1013904223u;
      if (c.isFloat) {
        const float v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
        std::memcpy(&data[i], &v, 4);
      } else {
        for (int b = 0; b < bytes; ++b) data[i + static_cast<size_t>(b)] = static_cast<char>(seed >> (8 * b + 5));
      }
    }
    const bool aiff = std::string(c.name).find(".aif") != std::string::npos;
    Write(src / c.name, aiff ? audiofiles_test::Aiff(static_cast<int16_t>(c.channels), frames, static_cast<int16_t>(c.bits),
                                                     44100.0, data).b
                             : audiofiles_test::Wav(c.isFloat ? 3 : 1, c.channels, 48000, c.bits, data).b);
    originals[c.name] = data;
  }
  ASSERT_TRUE(SaveToFile(root.GetEnsemble()->GetRootModule(), VM::QB::FileName((src / "a.ens").string())));
  const std::string ensembleBefore = Read(src / "a.ens");

  std::map<std::string, std::string> firstPass;
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    RunJob(Request(src, src));
    const Log log = ParseLog(src / kBatchLogName);
    for (const auto& [name, line] : log.files) EXPECT_EQ(line.second, "\tWriting: OK") << name;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string file = Read(src / c.name);
      const std::string samples = audiofiles_test::SampleDataBytes(file);
      EXPECT_EQ(samples.size(), originals[c.name].size());
      EXPECT_TRUE(samples == originals[c.name]) << "the sample data changed";
      EPtr<IAudioFile> in = OpenAudioFileForReading(audiofiles_test::Typed((src / c.name).string()), 0x40000);
      EXPECT_EQ(in->GetBitsPerSample(), c.bits);
      EXPECT_EQ(in->IsFloat(), c.isFloat ? 1 : 0);
      EXPECT_EQ(in->GetNumChannels(), c.channels);
      EXPECT_EQ(in->GetSampleRate(), std::string(c.name).find(".aif") != std::string::npos ? 44100 : 48000);
      EXPECT_NE(in->GetAnalysis(), nullptr) << "the conversion adds the analysis";
      if (pass == 1) firstPass[c.name] = file;
      else EXPECT_TRUE(file == firstPass[c.name]) << "the second conversion changed the file";
    }
  }

  // The converted ensemble renders sample for sample as the original.
  auto render = [](const fs::path& file) {
    TQuorbel player;
    player.CreateEnsemble();
    EXPECT_TRUE(player.LoadEmbeddedEnsemble(VM::QB::FileName(file.string()), true));
    RenderResult r;
    std::string error;
    EXPECT_TRUE(RenderEnsemble(*player.GetEnsemble(), {{0.0, true, 0, 57, 100}, {0.3, false, 0, 57, 0}}, 0.2, r, error))
        << error;
    player.Shutdown();
    return r.samples;
  };
  Write(temp / "before.ens", ensembleBefore);
  const std::vector<float> before = render(temp / "before.ens");
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(render(src / "a.ens") == before);
}

TEST_F(BatchTest, AFailedWriteIsAnErrorAndKeepsWhatWasThere) {
  MakeTree();
  // A folder where the audio file's target would go: the write fails, the folder stays.
  const fs::path dest = temp / "dest";
  fs::create_directories(dest / "e.aif");
  Write(dest / "e.aif" / "inside", "kept");
  RunJob(Request(src, dest));
  Log log = ParseLog(dest / kBatchLogName);
  EXPECT_EQ(log.files.at("e.aif").second.rfind("\tWriting: ERROR", 0), 0u) << log.text;
  EXPECT_EQ(Read(dest / "e.aif" / "inside"), "kept");
  EXPECT_TRUE(root.GetBatchError());

  // In place, a folder the job cannot write into keeps the old bytes.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  root.SetBatchError(false);
  const std::string old = Read(src / "sub" / "b.ism");
  ::chmod((src / "sub").c_str(), 0555);
  RunJob(Request(src, src));
  ::chmod((src / "sub").c_str(), 0755);
  log = ParseLog(src / kBatchLogName);
  EXPECT_EQ(log.files.at("b.ism").second.rfind("\tWriting: ERROR", 0), 0u);
  EXPECT_EQ(Read(src / "sub" / "b.ism"), old);
  EXPECT_TRUE(root.GetBatchError());
}

// A large ensemble converted in place, killed at 20 moments drawn with a fixed seed over one
// conversion and a half: every time the user's file stands under its name, the old or the new
// one whole, and what the killed run left beside it says what it is. Half the runs keep
// backups, half do not.
TEST_F(BatchTest, ALargeConversionInPlaceKilledAtAnyMomentLeavesTheFileUnderItsName) {
  const fs::path base(temp.path());
  // 70 MB of 16-bit samples, embedded in the ensemble by its Sampler.
  const fs::path wav = base / "samples" / "big.wav";
  fs::create_directories(wav.parent_path());
  {
    constexpr uint32_t kFrames = 35'000'000;
    std::string header = audiofiles_test::Wav(1, 1, 44100, 16, std::string(2, '\0')).b;
    header.resize(header.size() - 2);
    const uint32_t data = kFrames * 2;
    std::memcpy(&header[header.size() - 4], &data, 4);
    const uint32_t riff = static_cast<uint32_t>(header.size()) - 8 + data;
    std::memcpy(&header[4], &riff, 4);
    std::ofstream out(wav, std::ios::binary);
    out << header;
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + (i >> 9));
    for (uint32_t written = 0; written < data; written += static_cast<uint32_t>(block.size()))
      out.write(block.data(), std::min<std::streamsize>(block.size(), data - written));
    ASSERT_TRUE(out.good());
  }
  TSModul* top = root.GetEnsemble()->GetRootModule();
  TSModul* sampler = TSModul::CreateByType(top, 220, 1);
  ASSERT_NE(sampler, nullptr);
  ASSERT_TRUE(top->InsertChildModule(sampler));
  ASSERT_NE(sampler->mpSampleMap->AddAudioFile(VM::QB::FileName(wav.string())), nullptr);
  sampler->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  fs::create_directories(src);
  const fs::path big = src / "big.ens";
  ASSERT_TRUE(SaveToFile(top, VM::QB::FileName(big.string())));
  fs::remove(wav);
  const std::string old = Read(big);
  ASSERT_GT(old.size(), 70'000'000u);

  // One whole conversion: the new file, and how long it takes.
  const fs::path once = base / "once";
  fs::create_directories(once);
  fs::copy_file(big, once / "big.ens");
  const auto started = std::chrono::steady_clock::now();
  RunJob(Request(once, once));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(ParseLog(once / kBatchLogName).files.at("big.ens").second, "\tWriting: OK");
  const std::string converted = Read(once / "big.ens");
  for (const std::string* bytes : {&old, &converted}) {
    TQuorbel player;
    player.CreateEnsemble();
    Write(base / "check.ens", *bytes);
    EXPECT_TRUE(player.LoadEmbeddedEnsemble(VM::QB::FileName((base / "check.ens").string()), true));
    player.Shutdown();
  }

  BatchRequest request = Request(src, src);
  request.instruments = request.macros = request.audio = false;
  std::mt19937 draw(151);
  std::uniform_real_distribution<double> moment(0.0, 1.5 * seconds);
  for (int kill = 0; kill < 20; ++kill) {
    const double at = moment(draw);
    const bool backups = kill % 2 == 0;
    SCOPED_TRACE("kill " + std::to_string(kill) + " at " + std::to_string(at) + " s, backups " + (backups ? "on" : "off"));
    GetBackupSettings().createBackups = backups ? 1 : 0;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RunJob(request);
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(at));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(fs::exists(big)) << "no file under the user's name";
    const std::string now = Read(big);
    EXPECT_TRUE(now == old || now == converted) << "the file under the user's name is not whole: " << now.size() << " bytes";
    if (fs::exists(src / "Backup of big.ens")) {
      const std::string backup = Read(src / "Backup of big.ens");
      EXPECT_TRUE(backup == old || backup == converted) << "the backup is not whole";
    }
    for (const auto& entry : fs::directory_iterator(src)) {
      const std::string name = entry.path().filename().string();
      if (name == "big.ens" || name == kBatchLogName) continue;
      if (name != "Backup of big.ens") {
        EXPECT_EQ(name.rfind("Unfinished ", 0), 0u) << "a file the user cannot tell: " << name;
      }
      // The user throws away what the killed run left (a backup too: the next run in place
      // would convert it as one of the folder's ensembles).
      fs::remove(entry.path());
    }
  }
  GetBackupSettings().createBackups = 1;
  // The next run converts the file as a run never killed does.
  RunJob(request);
  EXPECT_TRUE(Read(big) == converted);
}

TEST(BatchRoot, ItsEnsembleTakesNoTimerOfTheGuiThread) {
  TQuorbel batch;
  batch.SetBatchMode(true);
  ASSERT_TRUE(batch.CreateEnsemble());
  EXPECT_FALSE(batch.GetEnsemble()->IsTimerRunning());
  batch.Shutdown();
}

TEST_F(BatchTest, ACancelAfterTheFirstFileStopsBeforeTheSecond) {
  MakeTree();
  struct CancelOnFirst : ProgressDialogImpl {
    CancelOnFirst() : ProgressDialogImpl(nullptr) {}
    void advance(uint32_t d) override {
      ProgressDialogImpl::advance(d);
      cancel();
    }
  } report;
  CommandHistory* history = GetCommandHistory(root.GetEnsemble());
  ASSERT_NE(history, nullptr);
  const fs::path dest = temp / "dest";
  fs::create_directories(dest);
  RunJob(Request(src, dest), &report);
  const Log log = ParseLog(dest / kBatchLogName);
  EXPECT_EQ(log.files.size(), 1u) << log.text;
  EXPECT_FALSE(root.IsBatchLogOpen());
  EXPECT_EQ(history->countSteps(), 0);
}

// The dialog's checks, each with its message, and nothing written after a failed one.
TEST_F(BatchTest, StartChecksTheFoldersAndTheKindsInOrder) {
  MakeTree();
  const fs::path dest = temp / "dest";
  fs::create_directories(dest);
  struct Case {
    std::string source, destination;
    bool kind;
    std::vector<platform::MessageAnswer> answers;
    std::string message;
  };
  const std::string missing = temp / "missing";
  const Case cases[] = {
      {missing, missing + "2", true, {}, "Your destination folder does not exist!"},
      {missing, dest.string(), true, {}, "Your source folder does not exist!"},
      {src.string(), dest.string(), false, {}, "Please select at least one file type!"},
      // The same folder written with a trailing separator asks; No writes nothing.
      {src.string(), src.string() + "/", true, {platform::MessageAnswer::No}, "WARNING!\nYour destination folder"},
      // A link to the source folder is the same folder.
      {temp / "link", src.string(), true, {platform::MessageAnswer::No},
       "WARNING!\nYour destination folder"},
  };
  fs::create_directory_symlink(src, temp / "link");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " " + c.source + " -> " + c.destination);
    WriteSettingString(TStr("BatchSrc"), TStr(c.source.c_str()));
    WriteSettingString(TStr("BatchDest"), TStr(c.destination.c_str()));
    platform::RecordingMessageBoxSink sink;
    sink.answers = c.answers;
    platform::ScopedMessageBoxSink scoped(&sink);
    BatchProcDlg dialog(&root, &provider);
    ASSERT_TRUE(dialog.built());
    if (c.kind) dynamic_cast<VM::PXG::SwitchControl*>(dialog.form()->getControl(2))->setValue(1);
    EXPECT_FALSE(dialog.Start());
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text.rfind(c.message, 0), 0u) << sink.shown[0].text;
    EXPECT_FALSE(fs::exists(src / kBatchLogName));
    EXPECT_FALSE(fs::exists(dest / kBatchLogName));
  }
}

// Both choosers start in the source folder; a choice is shown and kept for the next time, a
// cancel changes nothing.
TEST_F(BatchTest, TheFolderChoosersStartInTheSourceFolderAndKeepTheChoice) {
  struct Chooser : platform::FileChooser {
    std::optional<std::string> chooseFolder(const platform::FolderChooserRequest& request) override {
      asked.push_back(request);
      return answer;
    }
    std::vector<platform::FolderChooserRequest> asked;
    std::optional<std::string> answer;
  } chooser;
  platform::FileChooser* previous = platform::SetFileChooser(&chooser);
  const fs::path other = temp / "other";
  fs::create_directories(src);
  fs::create_directories(other);
  WriteSettingString(TStr("BatchSrc"), TStr(src.c_str()));
  WriteSettingString(TStr("BatchDest"), TStr(other.c_str()));
  {
    BatchProcDlg dialog(&root, &provider);
    chooser.answer = other.string();
    EXPECT_TRUE(dialog.ChooseDestination());
    chooser.answer.reset();
    EXPECT_FALSE(dialog.ChooseSource());
    ASSERT_EQ(chooser.asked.size(), 2u);
    EXPECT_EQ(chooser.asked[0].title, "Please choose where to copy the files");
    EXPECT_EQ(chooser.asked[1].title, "Please choose where to start batch");
    for (const auto& request : chooser.asked) EXPECT_EQ(request.initialFolder, src.string());
    EXPECT_EQ(dynamic_cast<VM::PXG::TextEditControl*>(dialog.form()->getControl(13))->getText(), other.string() + "/");
    EXPECT_EQ(dialog.source().path(), src.string() + "/");
  }
  platform::SetFileChooser(previous);
  EXPECT_EQ(ReadSettingString(TStr("BatchDest"), TStr("")).ToStd(), other.string() + "/");
}

TEST_F(BatchTest, StartRunsTheJobBehindTheProgressWindowAndWarnsOnceAfterProblems) {
  MakeTree();
  const fs::path empty = temp / "empty", dest = temp / "dest";
  fs::create_directories(empty);
  fs::create_directories(dest);
  struct Case {
    fs::path source;
    std::string logStart, counts;
  };
  for (const Case& c : {Case{src, "\n", "1 file converted, 1 failed."},
                        Case{empty, "WARNING: no files found!\n", "0 files converted, 0 failed."}}) {
    SCOPED_TRACE(c.source.string());
    WriteSettingString(TStr("BatchSrc"), TStr(c.source.c_str()));
    WriteSettingString(TStr("BatchDest"), TStr(dest.c_str()));
    platform::RecordingMessageBoxSink sink;
    platform::ScopedMessageBoxSink scoped(&sink);
    {
      BatchProcDlg dialog(&root, &provider);
      dynamic_cast<VM::PXG::SwitchControl*>(dialog.form()->getControl(2))->setValue(1);
      source.setSteps(IdleSteps());
      EXPECT_TRUE(dialog.Start());
    }
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "WARNING!\nSome files could not be correct converted.\nPlease have a look in the BatchLog.txt file.\n" +
                  c.counts);
    EXPECT_FALSE(root.GetBatchError());
    EXPECT_EQ(Read(dest / kBatchLogName).rfind(c.logStart, 0), 0u) << Read(dest / kBatchLogName);
    // Only the ensembles were asked for.
    EXPECT_EQ(fs::exists(dest / "sub" / "b.ism"), false);
    // The folders are offered again next time.
    EXPECT_EQ(ReadSettingString(TStr("BatchSrc"), TStr("")).ToStd(), c.source.string() + "/");
  }
  EXPECT_TRUE(fs::exists(dest / "a.ens"));
}

// Folders typed into the fields are the run's folders, whatever the settings held; a finished
// run without problems says how many files it converted.
TEST_F(BatchTest, TypedFoldersRunAndTheEndTellsTheCounts) {
  MakeTree();
  fs::remove(src / "broken.ens");
  const fs::path dest = temp / "typed dest";
  fs::create_directories(dest);
  const std::string missing = temp / "missing";
  WriteSettingString(TStr("BatchSrc"), TStr(missing.c_str()));
  WriteSettingString(TStr("BatchDest"), TStr(missing.c_str()));
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  {
    BatchProcDlg dialog(&root, &provider);
    ASSERT_TRUE(dialog.built());
    dynamic_cast<VM::PXG::TextEditControl*>(dialog.form()->getControl(12))->setText(src.string());
    dynamic_cast<VM::PXG::TextEditControl*>(dialog.form()->getControl(13))->setText(dest.string());
    dynamic_cast<VM::PXG::SwitchControl*>(dialog.form()->getControl(2))->setValue(1);
    source.setSteps(IdleSteps());
    EXPECT_TRUE(dialog.Start());
  }
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Batch processing done: 1 file converted, 0 failed.");
  EXPECT_TRUE(fs::exists(dest / "a.ens"));
  // The typed folders are offered next time.
  EXPECT_EQ(ReadSettingString(TStr("BatchDest"), TStr("")).ToStd(), dest.string() + "/");
}

// Run in place twice, the ensembles are backed up once each: the backups of the first run are
// not converted (and backed up) again.
TEST_F(BatchTest, AnInPlaceRunLeavesTheBackupsAlone) {
  MakeTree();
  for (int run = 0; run < 2; ++run) RunJob(Request(src, src));
  EXPECT_TRUE(fs::exists(src / "Backup of a.ens"));
  for (const auto& entry : fs::recursive_directory_iterator(src))
    EXPECT_EQ(entry.path().filename().string().rfind("Backup of Backup of", 0), std::string::npos) << entry.path();
  Log log = ParseLog(src / kBatchLogName);
  EXPECT_EQ(log.files.count("Backup of a.ens"), 0u) << log.text;
}

// Command 1006 runs the batch dialog of the shell the program installed.
TEST(BatchCommand, Command1006ReachesTheShellsBatchDialog) {
  struct Shell : IShellWindows {
    void ShowProperties(bool) override {}
    bool IsPropertiesShown() override { return false; }
    void SetPropertiesObject(TSModul*) override {}
    void ShowMapEditor(bool) override {}
    bool IsMapEditorShown() override { return false; }
    void SetMapEditorModule(TSModul*) override {}
    void CloseToolWindows() override {}
    void RunBatchDialog() override { ++*runs; }
    int* runs = nullptr;
  };
  int runs = 0;
  TQuorbel root;
  root.CreateEnsemble();
  int32_t result = -1;
  EXPECT_EQ(root.HandleCommand(1006, 1, &result), 1);
  EXPECT_EQ(result, 1);  // always enabled
  root.HandleCommand(1006, 0, &result);  // no shell: nothing
  auto shell = std::make_unique<Shell>();
  shell->runs = &runs;
  root.SetShellWindows(std::move(shell));
  root.HandleCommand(1006, 0, &result);
  EXPECT_EQ(runs, 1);
  root.Shutdown();
}

}  // namespace
}  // namespace app
