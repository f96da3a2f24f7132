// Tests of structure files: byte-exact round trips, files with backups, paste and undo, damaged
// records and read conversions.
#include <gtest/gtest.h>
#include <unistd.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <chrono>
#include <csignal>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "io/TInOut.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "structure/ModuleDefinition.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/files/Backups.h"
#include "structure/files/ModuleRecord.h"
#include "structure/files/StructureFiles.h"
#include "structure/files/StructureFilesTestSupport.h"
#include "structure/InstrModuleAccess.h"
#include "structure/TInstr.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

using namespace commands_test;
using namespace files_test;

// ---- round trips ----

TEST_F(FilesTest, EnsembleRoundTripGivesIdenticalBytes) {
  BuildTree();
  const Bytes first = WriteEnsemble(ensemble.get());
  const std::string before = Dump(Root());

  EnsembleFixture other;
  ASSERT_NO_THROW(ReadEnsemble(other.ensemble.get(), first));
  EXPECT_EQ(Dump(other.Root()), before);
  EXPECT_EQ(WriteEnsemble(other.ensemble.get()), first);
  // Ids of later modules follow the highest id read.
  EXPECT_GT(other.ensemble->GetNextModuleId(), MaxId(other.Root()));

  // Read back into the same ensemble: the same tree.
  ASSERT_NO_THROW(ReadEnsemble(ensemble.get(), first));
  EXPECT_EQ(Dump(Root()), before);
  EXPECT_EQ(WriteEnsemble(ensemble.get()), first);
}

TEST_F(FilesTest, RecordKeepsOwnFieldsGroupsAndWires) {
  BuildTree();
  A->SetName("Osc A");
  A->SetInfo("info text");
  A->SetMuted(true);
  A->mMinPortGroups = 2;
  B->SetEventLoopsDisabled(false);
  const Bytes bytes = WriteEnsemble(ensemble.get());
  EnsembleFixture other;
  ReadEnsemble(other.ensemble.get(), bytes);
  TSModul* a = other.Root()->mppChild[0];
  TSModul* b = other.Root()->mppChild[1];
  EXPECT_EQ(a->mName.ToStd(), "Osc A");
  EXPECT_EQ(a->mInfo.ToStd(), "info text");
  EXPECT_TRUE(a->IsMuted());
  EXPECT_EQ(a->mMinPortGroups, 2);
  EXPECT_EQ(b->mEventLoopsDisabled, 0);
  EXPECT_EQ(b->mNumInPorts, B->mNumInPorts);  // growing groups rebuilt
  ASSERT_NE(b->mppInPort[2]->GetSource(), nullptr);
  EXPECT_EQ(b->mppInPort[2]->GetSource()->GetOwner()->mType, kTypeMacro);
}

// A module that waits for samples holds the pending quality; the file keeps the real one.
TEST_F(FilesTest, WaitingSamplerWritesItsSavedQuality) {
  TSModul* s = Add(Root(), 220);
  ASSERT_NE(s, nullptr);
  s->mFlags.SetField(kFlagByte2, kFlag2ModeMask, 0, kQualityPending);
  s->mWaitingForSamples = 1;
  s->mStoredQuality = 2;
  EnsembleFixture other;
  ReadEnsemble(other.ensemble.get(), WriteEnsemble(ensemble.get()));
  EXPECT_EQ(other.Root()->mppChild[0]->GetModeBits(), 2);
}

// A subsystem's part of the record goes through its hook; without the hook such a record is refused.
struct TagHook : IModuleRecordHook {
  int32_t Count(const TSModul& m) override { return m.mType == kInvert ? 1 : 0; }
  void Write(TInOut& s, TSModul& m) override { s.WriteInt32(m.mId * 3); }
  void Read(TInOut& s, TSModul&, int32_t, int32_t fileVersion) override {
    int32_t v = 0;
    s.ReadInt32(v);
    values.push_back(v);
    version = fileVersion;
  }
  void Discard(TSModul&) override { ++discarded; }
  std::vector<int32_t> values;
  int32_t version = 0;
  int32_t discarded = 0;
};

TEST_F(FilesTest, SectionHooksCarryTheirPartAndDiscardOnFailure) {
  BuildTree();
  TagHook hook;
  SetModuleRecordHook(kSectionTypePart, &hook);
  const Bytes withPart = WriteEnsemble(ensemble.get());
  {
    EnsembleFixture other;
    ReadEnsemble(other.ensemble.get(), withPart);
    EXPECT_EQ(WriteEnsemble(other.ensemble.get()), withPart);
    EXPECT_EQ(hook.version, 349);
    ASSERT_FALSE(hook.values.empty());
    EXPECT_EQ(hook.values[0], A->mId * 3);
    Bytes cut(withPart.begin(), withPart.end() - 3);
    EXPECT_THROW(ReadEnsemble(other.ensemble.get(), cut), std::logic_error);
    EXPECT_GT(hook.discarded, 0);
  }
  SetModuleRecordHook(kSectionTypePart, nullptr);
  EnsembleFixture other;
  const std::string before = Dump(other.Root());
  EXPECT_THROW(ReadEnsemble(other.ensemble.get(), withPart), std::logic_error);
  EXPECT_EQ(Dump(other.Root()), before);
}

// ---- files and backups ----

TEST_F(FilesTest, MacroAndInstrumentFilesLoadAsNewChildrenWithUndo) {
  BuildTree();
  const std::string macroPath = Folder() + "/m.mdl";
  const std::string instrPath = Folder() + "/i.ism";
  ASSERT_TRUE(SaveToFile(M, VM::QB::FileName(macroPath)));
  ASSERT_TRUE(SaveToFile(I, VM::QB::FileName(instrPath)));
  History().clear();
  const std::string before = Dump(Root());
  const int32_t count = Root()->mNumChildren;

  TSModul* m = LoadChildFromFile(Root(), VM::QB::FileName(macroPath), 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Root()->mNumChildren, count + 1);
  EXPECT_EQ(WithoutIds(DumpInside(m)), WithoutIds(DumpInside(M)));
  EXPECT_NE(m->mId, M->mId);
  TSModul* i = LoadChildFromFile(Root(), VM::QB::FileName(instrPath), 1);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->mType, kTypeInstrument);
  EXPECT_EQ(WithoutIds(DumpInside(i)), WithoutIds(DumpInside(I)));
  EXPECT_EQ(History().getUndoName().ToStd(), kOpenInstrumentGroupName);

  History().undo();
  History().undo();
  EXPECT_EQ(Dump(Root()), before);
}

TEST_F(FilesTest, WrongKindsAndMissingFilesAreReported) {
  BuildTree();
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  const std::string macroPath = Folder() + "/m.mdl";
  ASSERT_TRUE(SaveToFile(M, VM::QB::FileName(macroPath)));
  // A macro file renamed to an instrument file is refused with the kind named.
  std::rename(macroPath.c_str(), (Folder() + "/m.ism").c_str());
  EXPECT_EQ(LoadChildFromFile(Root(), VM::QB::FileName(Folder() + "/m.ism"), 1), nullptr);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Not a valid Instrument file !\n" + Folder() + "/m.ism");
  EXPECT_EQ(LoadChildFromFile(Root(), VM::QB::FileName(Folder() + "/none.mdl"), 1), nullptr);
  EXPECT_EQ(sink.shown.size(), 2u);
  // An instrument cannot be saved as a macro file.
  EXPECT_FALSE(SaveToFile(I, VM::QB::FileName(Folder() + "/x.mdl")));
  EXPECT_FALSE(platform::entryExists(Folder() + "/x.mdl"));
  EXPECT_EQ(History().countSteps(), 0);
}

TEST_F(FilesTest, SaveKeepsBackupAndNeverLosesTheOldFile) {
  BuildTree();
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  const std::string path = Folder() + "/song.ens";
  const std::string backup = Folder() + "/Backup of song.ens";
  GetBackupSettings().createBackups = 1;
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(path)));
  const Bytes v1 = ReadFileBytes(path);
  A->SetName("changed");
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(path)));
  EXPECT_EQ(ReadFileBytes(backup), v1);
  EXPECT_NE(ReadFileBytes(path), v1);
  EXPECT_TRUE(sink.shown.empty());

  // The old backup cannot be deleted: the save stops with its message, the file stays.
  const Bytes v2 = ReadFileBytes(path);
  std::remove(backup.c_str());
  platform::makeDirectory(backup);
  std::ofstream(backup + "/keep") << "x";
  EXPECT_FALSE(SaveToFile(Root(), VM::QB::FileName(path)));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, std::string(kCouldNotCreateBackup) + backup);
  EXPECT_EQ(ReadFileBytes(path), v2);

  // Without backups the file is replaced whole and no backup is made.
  GetBackupSettings().createBackups = 0;
  const std::string plain = Folder() + "/plain.ens";
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(plain)));
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(plain)));
  EXPECT_FALSE(platform::entryExists(Folder() + "/Backup of plain.ens"));
  EXPECT_EQ(ReadFileBytes(plain), WriteEnsemble(ensemble.get()));
  GetBackupSettings().createBackups = 1;
}

// With backups on, a save through a link keeps the link, replaces the file it names and keeps
// the old one beside it; a FIFO takes the file in place, stays a FIFO and gets no backup.
TEST_F(FilesTest, SavesThroughALinkAndIntoAFifoKeepTheirPlace) {
  BuildTree();
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  GetBackupSettings().createBackups = 1;
  const std::string named = Folder() + "/named.ens", link = Folder() + "/link.ens";
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(named)));
  const Bytes v1 = ReadFileBytes(named);
  ASSERT_EQ(::symlink("named.ens", link.c_str()), 0);
  A->SetName("changed");
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(link)));
  EXPECT_TRUE(platform::isSymlink(link));
  EXPECT_EQ(ReadFileBytes(named), WriteEnsemble(ensemble.get()));
  EXPECT_EQ(ReadFileBytes(Folder() + "/Backup of named.ens"), v1);
  EXPECT_FALSE(platform::entryExists(Folder() + "/Backup of link.ens"));

  const std::string fifo = Folder() + "/fifo.ens";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] { received = ReadFileBytes(fifo); });
  const bool saved = SaveToFile(Root(), VM::QB::FileName(fifo));
  reader.join();
  EXPECT_TRUE(saved);
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(received, WriteEnsemble(ensemble.get()));
  EXPECT_FALSE(platform::entryExists(Folder() + "/Backup of fifo.ens"));
  EXPECT_TRUE(sink.shown.empty());
}

// The names in a folder.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// A save with backups killed at any moment leaves the user's file under its name, the old or the
// new one whole, and the backup (when there is one) whole; what a killed run leaves beside them
// says what it is. A child process saves two versions in turn until it is killed at a moment the
// folder shows: while the old file has its second name, while the new file is being written, and
// between two saves.
TEST_F(FilesTest, ASaveKilledAtAnyMomentLeavesTheFileWholeUnderItsName) {
  BuildTree();
  for (int i = 0; i < 3000; ++i) Add(Root(), kMacro);
  GetBackupSettings().createBackups = 1;
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  const std::string name = "big.ens";
  const std::string path = Folder() + "/" + name;
  const std::string backup = Folder() + "/Backup of " + name;
  A->SetName("one");
  const Bytes one = WriteEnsemble(ensemble.get());
  A->SetName("two");
  const Bytes two = WriteEnsemble(ensemble.get());
  ASSERT_GT(one.size(), 10000u);
  auto whole = [&](const Bytes& b) { return b == one || b == two; };

  struct Moment {
    const char* name;
    std::function<bool(const std::vector<std::string>&)> reached;
  };
  auto has = [](const std::vector<std::string>& names, const std::string& prefix) {
    for (const std::string& n : names)
      if (n.rfind(prefix, 0) == 0) return true;
    return false;
  };
  const Moment moments[] = {
      {"the old file has its second name",
       [&](const auto& names) { return has(names, "Unfinished Backup of ") && !has(names, "Unfinished save of "); }},
      {"the new file is being written", [&](const auto& names) { return has(names, "Unfinished save of "); }},
      {"between two saves",
       [&](const auto& names) { return !has(names, "Unfinished ") && has(names, "Backup of "); }},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    A->SetName("one");
    ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(path)));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 0;; ++n) {
        A->SetName(n % 2 == 0 ? "two" : "one");
        SaveToFile(Root(), VM::QB::FileName(path));
      }
    }
    bool reached = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reached && std::chrono::steady_clock::now() < deadline) reached = m.reached(FolderEntries(Folder()));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(reached) << "the folder never showed the moment awaited";
    EXPECT_TRUE(whole(ReadFileBytes(path))) << "the file under the user's name is not whole";
    if (platform::entryExists(backup)) {
      EXPECT_TRUE(whole(ReadFileBytes(backup)));
    }
    for (const std::string& n : FolderEntries(Folder())) {
      if (n != name && n != "Backup of " + name) {
        EXPECT_EQ(n.rfind("Unfinished ", 0), 0u) << n;
      }
    }
    // The next save goes on over what the killed one left.
    A->SetName("two");
    ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(path)));
    EXPECT_EQ(ReadFileBytes(path), two);
    EXPECT_FALSE(platform::entryExists(Folder() + "/Unfinished Backup of " + name));
    // The user throws away what the killed save left.
    for (const std::string& n : FolderEntries(Folder()))
      if (n.rfind("Unfinished ", 0) == 0) platform::removeFile(Folder() + "/" + n);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(FilesTest, FailedWriteIsReportedAndRestoresTheOldFile) {
  BuildTree();
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  GetBackupSettings().createBackups = 1;
  const std::string path = Folder() + "/song.ens";
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(path)));
  const Bytes v1 = ReadFileBytes(path);
  // A structure nested deeper than a file may hold cannot be written: the save fails midway.
  TSModul* deep = Root();
  for (int i = 0; i <= kMaxRecordDepth; ++i) deep = Add(deep, kMacro);
  EXPECT_FALSE(SaveToFile(Root(), VM::QB::FileName(path)));
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(ReadFileBytes(path), v1);
  EXPECT_FALSE(platform::entryExists(Folder() + "/Backup of song.ens"));
  // A target that is a folder cannot be opened.
  platform::makeDirectory(Folder() + "/dir.ens");
  EXPECT_FALSE(SaveToFile(Root(), VM::QB::FileName(Folder() + "/dir.ens")));
  EXPECT_EQ(sink.shown.size(), 2u);
}

TEST_F(FilesTest, EnsembleFileLoadsAndDamagedFileLeavesEnsemble) {
  BuildTree();
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  const std::string path = Folder() + "/song.ens";
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(path)));
  EnsembleFixture other;
  ASSERT_TRUE(LoadEnsembleFile(other.ensemble.get(), VM::QB::FileName(path)));
  EXPECT_EQ(Dump(other.Root()), Dump(Root()));

  Bytes cut = ReadFileBytes(path);
  cut.resize(cut.size() - 7);
  WriteFileBytes(Folder() + "/cut.ens", cut);
  const std::string before = Dump(other.Root());
  other.ensemble->SetSampleRate(22050);  // the header read before the damage is taken back
  EXPECT_FALSE(LoadEnsembleFile(other.ensemble.get(), VM::QB::FileName(Folder() + "/cut.ens")));
  EXPECT_EQ(other.ensemble->GetSampleRate(), 22050);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Not a valid Ensemble file !\n" + Folder() + "/cut.ens");
  EXPECT_EQ(Dump(other.Root()), before);
  EXPECT_EQ(other.ensemble->GetFileStage(), 0);
}

// Every damaged ensemble or instrument file the user opens is refused in one message that names
// the file and what it should have been, and the structure stays as it was: empty, cut at byte
// 8, cut in half, the four bytes after the header inverted, a WAV file under the name, a folder
// under the name.
TEST_F(FilesTest, EveryDamagedStructureFileIsRefusedNamingTheFileAndItsKind) {
  BuildTree();
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  static const char kWav[] = "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\0\0\0\0";
  const std::string wav(kWav, sizeof kWav - 1);
  struct Road {
    const char* kind;
    const char* ext;
    TSModul* saved;
  };
  for (const Road road : {Road{"Ensemble", ".ens", Root()}, Road{"Instrument", ".ism", I}}) {
    const std::string good = Folder() + "/good" + road.ext;
    ASSERT_TRUE(SaveToFile(road.saved, VM::QB::FileName(good)));
    const Bytes bytes = ReadFileBytes(good);
    Bytes flipped = bytes;
    for (size_t i = 5; i < 9; ++i) flipped[i] = static_cast<uint8_t>(~flipped[i]);
    const std::pair<std::string, Bytes> damages[] = {{"empty", {}},
                                                     {"cut8", Bytes(bytes.begin(), bytes.begin() + 8)},
                                                     {"half", Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2)},
                                                     {"flipped", flipped},
                                                     {"other", Bytes(wav.begin(), wav.end())},
                                                     {"folder", {}}};
    for (const auto& [damage, content] : damages) {
      SCOPED_TRACE(std::string(road.kind) + " " + damage);
      const std::string path = Folder() + "/" + damage + road.ext;
      if (damage == "folder") ASSERT_TRUE(platform::makeDirectory(path));
      else WriteFileBytes(path, content);
      sink.shown.clear();
      const std::string before = Dump(Root());
      if (road.saved == Root()) {
        EnsembleFixture other;
        EXPECT_FALSE(LoadEnsembleFile(other.ensemble.get(), VM::QB::FileName(path)));
      } else {
        EXPECT_EQ(LoadChildFromFile(Root(), VM::QB::FileName(path), 1), nullptr);
      }
      ASSERT_EQ(sink.shown.size(), 1u);
      EXPECT_NE(sink.shown[0].text.find(path), std::string::npos) << sink.shown[0].text;
      EXPECT_NE(sink.shown[0].text.find(road.kind), std::string::npos) << sink.shown[0].text;
      EXPECT_EQ(Dump(Root()), before);
    }
  }
  EXPECT_EQ(History().countSteps(), 0);
}

TEST(BackupSettingsTest, NamesAndDefaults) {
  EXPECT_EQ(BackupNameFor(VM::QB::FileName("/a/b/song.ens")).path(), "/a/b/Backup of song.ens");
  BackupSettings s;
  EXPECT_EQ(s.createBackups, 1);
  EXPECT_EQ(s.reloadLastEns, 0);
  WriteBackupSettings();  // harmless without a settings store
  ReadBackupSettings();
  FreeBuilderBuffers();
}

// ---- paste ----

TEST_F(FilesTest, PasteKeepsWiresInsideTheSelectionAndUndoes) {
  BuildTree();
  // Selected: A, B and M. A -> B and A -> M, M -> B are inside; X -> B is not.
  A->Select();
  B->Select();
  M->Select();
  Bytes block = WriteSelectionBytes(Root());
  ASSERT_FALSE(block.empty());
  History().clear();
  const std::string before = Dump(Root());
  const int32_t idsBefore = ensemble->GetNextModuleId();

  TSModul* target = I;
  const int32_t first = target->mNumChildren;
  ASSERT_NO_THROW(PasteStructure(target, block, 1));
  ASSERT_EQ(target->mNumChildren, first + 3);
  TSModul* a = target->mppChild[first];
  TSModul* b = target->mppChild[first + 1];
  TSModul* m = target->mppChild[first + 2];
  EXPECT_GE(a->mId, idsBefore);
  EXPECT_EQ(b->mppInPort[0]->GetSource(), a->mppOutPort[0]);
  EXPECT_EQ(b->mppInPort[2]->GetSource(), m->mppOutPort[0]);
  EXPECT_EQ(m->mppInPort[0]->GetSource(), a->mppOutPort[0]);
  EXPECT_EQ(b->mppInPort[1]->GetSource(), nullptr);  // X was not selected
  EXPECT_EQ(WithoutIds(Dump(m)), WithoutIds(Dump(M)));  // wires inside the macro
  EXPECT_TRUE(a->mSelected && b->mSelected && m->mSelected);
  EXPECT_FALSE(A->mSelected);
  EXPECT_EQ(History().getUndoName().ToStd(), kPasteGroupName);
  EXPECT_EQ(History().countSteps(), 1);

  const std::string after = Dump(Root());
  History().undo();
  EXPECT_EQ(Dump(Root()), before);
  History().redo();
  EXPECT_EQ(Dump(Root()), after);
}

TEST_F(FilesTest, PasteBeyondTheChildLimitChangesNothing) {
  BuildTree();
  A->Select();
  const Bytes block = WriteSelectionBytes(Root());
  while (Root()->mNumChildren < kMaxChildren) ASSERT_NE(Add(Root(), kInvert), nullptr);
  History().clear();
  const std::string before = Dump(Root());
  try {
    PasteStructure(Root(), block, 1);
    FAIL() << "paste beyond 128 children";
  } catch (const TMessageError& e) {
    EXPECT_EQ(std::string(e.what()), "Too many modules. Maximum per Macro: 128.");
    EXPECT_EQ(e.Id(), kMessageTooManyModules);
    EXPECT_EQ(e.Arg(1), TStr("128"));
  }
  EXPECT_EQ(Dump(Root()), before);
  EXPECT_EQ(History().countSteps(), 0);
  EXPECT_EQ(History().getGroupDepth(), 0);
}

TEST_F(FilesTest, NothingSelectedWritesNothing) {
  BuildTree();
  MemoryFile s;
  s.openOwned(3, 256, 256);
  EXPECT_FALSE(WriteSelection(Root(), s));
  EXPECT_EQ(s.usedSize(), 0u);
  EXPECT_EQ(ensemble->IsPartialWrite(), 0);
}

TEST_F(FilesTest, ClipboardKeepsItsCopyAndFailedPastesAreShown) {
  BuildTree();
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  StructureClipboard clip;
  EXPECT_FALSE(clip.Copy(Root()));  // nothing selected
  EXPECT_TRUE(clip.IsEmpty());
  A->Select();
  ASSERT_TRUE(clip.Copy(Root()));
  // The ensemble's scratch stream is not the clipboard: using it leaves the copy alone.
  ensemble->ResetMemoryFile();
  const int32_t count = N->mNumChildren;
  EXPECT_TRUE(clip.Paste(N, 0));
  EXPECT_TRUE(clip.Paste(N, 0));
  EXPECT_EQ(N->mNumChildren, count + 2);
  EXPECT_FALSE(TryPasteStructure(N, Bytes{1, 2, 3}, 0));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Pasting structure failed!\nNot a valid Structure file !");
}

TEST_F(FilesTest, OwnRecordComesBackAsANewChildWithoutChildren) {
  BuildTree();
  Root()->SetName("Top");
  History().clear();
  const int32_t count = Root()->mNumChildren;
  TSModul* copy = CopyOwnRecordAsChild(Root(), Root());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Root()->mNumChildren, count + 1);
  EXPECT_EQ(copy->mType, kTypeInstrument);
  EXPECT_EQ(copy->mName.ToStd(), "Top");
  EXPECT_EQ(copy->mNumChildren, 0);
  EXPECT_NE(copy->mId, Root()->mId);
  EXPECT_NE(copy->mpInstr, Root()->mpInstr);
  EXPECT_EQ(History().countSteps(), 0);
}

// ---- read conversions ----

TEST(RecordConversionsTest, OldModesAndWraps) {
  struct Case {
    int32_t type, version, mode, wrap, wantMode, wantWrap;
  };
  const Case cases[] = {
      {154, 339, 2, 1, 1, 1},  // mode 2 of the old Selector is 1
      {154, 309, 2, 1, 0, 0},  // very old Selector: no wrap, mode 0
      {161, 309, 1, 1, 1, 0},  // Router 1->M: no wrap
      {158, 309, 1, 0, 0, 0},  // Crossfade: mode 0
      {159, 349, 3, 0, 0, 0},  // Stereo Pan knows laws 0 and 1 only
      {159, 349, 1, 0, 1, 0},
      {154, 349, 2, 1, 2, 1},  // current records stay as they are
  };
  for (const Case& c : cases) {
    TSModul* m = TSModul::CreateByType(nullptr, c.type, 0);
    ASSERT_NE(m, nullptr);
    m->SetModeBits(c.mode, false);
    m->SetWrapBit(c.wrap, false);
    m->mEventLoopsDisabled = 1;
    ApplyRecordConversions(m, c.version);
    EXPECT_EQ(m->GetModeBits(), c.wantMode) << c.type << " v" << c.version;
    EXPECT_EQ(m->GetWrapBit() ? 1 : 0, c.wantWrap) << c.type << " v" << c.version;
    EXPECT_EQ(m->mEventLoopsDisabled, c.version < 349 ? 0 : 1);
    delete m;
  }
}

}  // namespace

// ---- shared panel pictures ----

namespace {

// Occurrences of the text in the bytes.
size_t CountText(const Bytes& bytes, const std::string& text) {
  size_t n = 0;
  const std::string all(bytes.begin(), bytes.end());
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

}  // namespace

// Three instruments on one picture: each file carries its image once and names it three times;
// read back, the three instruments share one picture.
TEST_F(FilesTest, ASharedPanelPictureIsStoredOncePerFile) {
  TSModul* instruments[3] = {Add(Root(), kTypeInstrument), Add(Root(), kTypeInstrument), Add(Root(), kTypeInstrument)};
  auto image = std::make_unique<IBmp>();
  image->setSize(2, 2, true);
  image->fill(0xFF123456u);
  IBmp* picture = (new TSharedPicture(std::move(image), "pics/shared-panel.tga"))->GetPicture();
  for (TSModul* m : instruments) {
    ASSERT_NE(m, nullptr);
    GetInstrModuleAccess().GetInstr(m)->SetPanelPicture(picture);
  }
  const Bytes first = WriteEnsemble(ensemble.get());
  EXPECT_EQ(WriteEnsemble(ensemble.get()), first);  // the second save carries the image too
  EXPECT_EQ(CountText(first, "pics/shared-panel.tga"), 3u);
  EXPECT_EQ(CountText(first, "shared-panel"), 4u);  // and the short name once, with the image

  ensemble.reset();
  EXPECT_EQ(SharedPictureCount(), 0u);  // the instruments were its only clients

  EnsembleFixture other;
  ASSERT_NO_THROW(ReadEnsemble(other.ensemble.get(), first));
  ASSERT_EQ(SharedPictureCount(), 1u);
  TSharedPicture* shared = FindSharedPictureByName("pics/shared-panel.tga");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->ClientCount(), 3u);
  EXPECT_EQ(shared->GetPicture()->pixel(1, 1), 0xFF123456u);
  EXPECT_EQ(WriteEnsemble(other.ensemble.get()), first);
  other.ensemble.reset();
  EXPECT_EQ(SharedPictureCount(), 0u);
}
