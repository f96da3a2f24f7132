// Snapshot files: what the writer puts down, loading from a slot or into a new bank, old
// versions, the refusals, and damaged input that must leave the instrument as it was.
#include "control/SnapshotFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "control/SnapshotTestSupport.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "qb/ProgramFileTypes.h"
#include "qb/TempFolderTestSupport.h"

namespace {

using platform::MessageAnswer;
using SnapshotFile = control_test::SnapshotFixture;

// Copies only the used part of the buffer, not its capacity, so sizes and byte-for-byte
// comparisons against the result are exact, and the copy outlives the MemoryFile.
std::vector<uint8_t> Bytes(MemoryFile& f) { return std::vector<uint8_t>(f.data(), f.data() + f.usedSize()); }

std::vector<uint8_t> Write(TInstr& instr, bool header) {
  MemoryFile out;
  out.openOwned(2, 0, 4096);
  instr.WriteSnapshots(out, header);
  return Bytes(out);
}

// Reads the bytes as a file that ends exactly where they end.
int32_t Read(TInstr& instr, std::vector<uint8_t> bytes, int32_t first, bool header) {
  MemoryFile in;
  // The by-value parameter owns the bytes until the call returns, so the buffer stays valid for
  // the whole read. The size passed is the exact length, so a read past it counts as the end of
  // the file; a zero-length file passes null, which the truncation test does first.
  in.openBuffer(1, bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()));
  return instr.ReadSnapshots(in, first, header);
}

// The words of a file written without header, from a byte offset.
struct Words {
  // Held by reference: the vector must outlive the reader, and `at` ends on the first byte not yet
  // read.
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  int32_t Word() {
    int32_t v = 0;
    // Copied rather than cast, because words follow strings of arbitrary length and so need not be
    // aligned.
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  }
  float Float() { return std::bit_cast<float>(Word()); }
  // A string is a 32-bit length followed by that many characters without a terminator: "S2" takes
  // 4 + 2 = 6 bytes.
  std::string String() {
    const int32_t n = Word();
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    return s;
  }
};

// A file of our own making, field by field.
struct FileBuilder {
  MemoryFile out;
  // Writes the same head as the writer does without its five-byte file header, so built files must
  // be read with header false. The caller adds the entry count, the entries, the module count and
  // the records, in that order.
  FileBuilder(int32_t version, const char* signature = kSnapshotFileSignature) {
    out.openOwned(2, 0, 1024);
    out.WriteString(TStr(signature));
    out.WriteString(TStr("APPLICATION_NAME"));
    out.WriteString(TStr());
    out.WriteInt32(version);
  }
  FileBuilder& Word(int32_t v) {
    out.WriteInt32(v);
    return *this;
  }
  FileBuilder& Float(float v) { return Word(std::bit_cast<int32_t>(v)); }
  // The entry layout of versions after 341: the name, then four words (16 bytes). Older versions
  // have a single packed word there, so their tests write the entry by hand.
  FileBuilder& Entry(const char* name, int32_t unison, int32_t minUnison, float spread) {
    out.WriteString(TStr(name));
    return Word(unison).Word(minUnison).Word(1).Float(spread);
  }
  // The qualifier is needed: inside the struct the member hides the free function of the same
  // name.
  std::vector<uint8_t> Bytes() { return ::Bytes(out); }
};

// A module's key in the file: its identifier relative to kSnapshotIdBase plus an offset that tells
// the kind of record, 2000 for one value per entry and 102000 for two.
int32_t Key(const TSModul* m, int32_t plus) { return m->mId - kSnapshotIdBase + plus; }

TEST_F(SnapshotFile, WritesTheUsedSlotsAndLoadsThemFromTheGivenSlot) {
  // The checks below rely on what Fill stores: slot 5, for instance, is named "S5", with 0.005 in
  // the Fader, 0.005 in X and 0.995 in Y. Unison and spread are changed on one slot each, so that
  // a mix-up between entries shows.
  Fill(0, {2, 5, 9});
  instr->GetCurrentBank()->mUnisonVoices[5] = 3;
  instr->GetCurrentBank()->mSpread[9] = 0.25f;
  const std::vector<uint8_t> bytes = Write(*instr, false);
  Words w{bytes};
  EXPECT_EQ(w.String(), kSnapshotFileSignature);
  EXPECT_EQ(w.String(), "APPLICATION_NAME");
  EXPECT_EQ(w.String(), "");
  EXPECT_EQ(w.Word(), 349);
  ASSERT_EQ(w.Word(), 3);
  for (int32_t s : {2, 5, 9}) {
    EXPECT_EQ(w.String(), "S" + std::to_string(s));
    EXPECT_EQ(w.Word(), s == 5 ? 3 : 1);
    EXPECT_EQ(w.Word(), 1);
    EXPECT_EQ(w.Word(), 1);
    EXPECT_EQ(w.Float(), s == 9 ? 0.25f : 0.05f);
  }
  ASSERT_EQ(w.Word(), 2) << "the Fader and the XY";
  // A record is the key followed by the values of all entries in entry order, so its length
  // depends on the entry count read earlier.
  EXPECT_EQ(w.Word(), Key(fader, 2000));
  for (int32_t s : {2, 5, 9}) EXPECT_EQ(w.Float(), static_cast<float>(s) / 1000.0f);
  EXPECT_EQ(w.Word(), Key(xy, 102000)) << "XY: identifier + 102000";
  for (int32_t s : {2, 5, 9}) EXPECT_EQ(w.Float(), static_cast<float>(s) / 1000.0f) << "X values first";
  for (int32_t s : {2, 5, 9}) EXPECT_EQ(w.Float(), 1.0f - static_cast<float>(s) / 1000.0f) << "then Y";
  EXPECT_EQ(w.at, bytes.size());

  // Into an empty bank from slot 0.
  const int32_t b1 = instr->CreateBank(false);
  instr->SelectBank(b1, false);
  // Cleared after the bank is set up, so the step count below reflects the load alone.
  History().clear();
  EXPECT_EQ(Read(*instr, bytes, 0, false), 3);
  const TSnapBank& b = *instr->GetBank(b1);
  // Entries load into consecutive slots whatever slots they came from: 2, 5 and 9 become 0, 1 and
  // 2. That is why the changed unison is expected in slot 1 and the changed spread in slot 2.
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t s = k == 0 ? 2 : k == 1 ? 5 : 9;
    EXPECT_NE(b.mUsed[k], 0);
    EXPECT_EQ(b.mSnapName[k], TStr::Formatted("S%d", static_cast<int>(s)));
    EXPECT_EQ(fader->mpCtrlParam->mppBank[b1][k], static_cast<float>(s) / 1000.0f);
    EXPECT_EQ(xy->mpCtrlParam2->mppBank[b1][k], 1.0f - static_cast<float>(s) / 1000.0f);
  }
  EXPECT_EQ(b.mUnisonVoices[1], 3);
  EXPECT_EQ(b.mSpread[2], 0.25f);
  EXPECT_EQ(b.mUsed[3], 0);
  EXPECT_EQ(History().countSteps(), 0) << "loading is not undoable";
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SnapshotFile, AnEmptyBankWritesOneValueWordPerModule) {
  const std::vector<uint8_t> bytes = Write(*instr, false);
  Words w{bytes};
  for (int i = 0; i < 3; ++i) w.String();
  w.Word();
  EXPECT_EQ(w.Word(), 0);
  ASSERT_EQ(w.Word(), 2);
  EXPECT_EQ(w.Word(), Key(fader, 2000));
  // With no entries a record still carries one zero word after its key, and the XY has one as
  // well, not two.
  EXPECT_EQ(w.Word(), 0);
  EXPECT_EQ(w.Word(), Key(xy, 102000));
  EXPECT_EQ(w.Word(), 0);
  EXPECT_EQ(w.at, bytes.size());
  EXPECT_EQ(Read(*instr, bytes, 0, false), 0) << "the word is consumed: no short read";
}

// A file that does not fit from the slot on asks; 8 entries at slot 120 fit.
TEST_F(SnapshotFile, FilesThatDoNotFitAsk) {
  std::vector<int32_t> ten;
  for (int32_t s = 0; s < 10; ++s) ten.push_back(s);
  Fill(0, ten);
  const std::vector<uint8_t> file10 = Write(*instr, false);
  // The writer goes by the used flags, so clearing two of them leaves eight entries without
  // touching the stored values.
  instr->GetCurrentBank()->mUsed[8] = instr->GetCurrentBank()->mUsed[9] = 0;
  const std::vector<uint8_t> file8 = Write(*instr, false);
  EnsembleReset();

  struct Case {
    const char* what;
    const std::vector<uint8_t>* file;
    MessageAnswer answer;
    bool asked;
    int32_t result, bank, from, to;  // the loaded slots from..to of bank
  };
  // Slot 127 is the last: ten entries from 120 would need slots up to 129, while eight end exactly
  // on 127. Cancel loads into the current bank what fits, eight entries, yet the result is still
  // the file's count of 10. The empty range 0 to -1 stands for nothing loaded, as the count check
  // gives -1 - 0 + 1 = 0.
  const Case cases[] = {
      {"10 at 120, Cancel", &file10, MessageAnswer::Cancel, true, 10, 0, 120, 127},
      {"10 at 120, No", &file10, MessageAnswer::No, true, 0, 0, 0, -1},
      {"10 at 120, Yes", &file10, MessageAnswer::Yes, true, 10, 1, 0, 9},
      {"8 at 120", &file8, MessageAnswer::Yes, false, 8, 0, 120, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs empty banks again, since the earlier ones leave loaded slots and, after Yes,
    // a second bank.
    EnsembleReset();
    boxes.shown.clear();
    boxes.answers = {c.answer};
    EXPECT_EQ(Read(*instr, *c.file, 120, false), c.result);
    ASSERT_EQ(boxes.shown.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes.shown[0].text, "Not enough storage locations in this bank! Load into a new bank?");
    }
    EXPECT_EQ(instr->GetCurrentBank()->mNumber, c.bank);
    EXPECT_EQ(instr->CountUsedSnapshots(), c.to - c.from + 1);
    for (int32_t s = c.from; s <= c.to; ++s) {
      EXPECT_EQ(instr->GetSnapshotName(s), TStr::Formatted("S%d", static_cast<int>(s - c.from))) << s;
      EXPECT_EQ(fader->mpCtrlParam->mpBankValues[s], static_cast<float>(s - c.from) / 1000.0f) << s;
    }
    // Making the bank is an undo step, although loading values is not.
    if (c.bank == 1) {
      EXPECT_EQ(History().getUndoName(), TStr("Create New Snap Bank"));
    }
  }
}

// Yes without a free bank loads nothing: the current bank keeps what it has.
TEST_F(SnapshotFile, ANewBankThatCannotBeMadeLoadsNothing) {
  Fill(0, {0, 1});
  const std::vector<uint8_t> file = Write(*instr, false);
  // Bank 0 exists already, so this takes up the remaining numbers and the request for a new bank
  // must fail.
  for (int32_t b = 1; b < TInstr::kBanks; ++b) instr->CreateBank(false);
  Fill(0, {127});
  boxes.answers = {MessageAnswer::Yes};
  // Two entries from slot 127 would need one slot more than there is, which brings up the
  // question; the second box is the report that no bank is free.
  EXPECT_EQ(Read(*instr, file, 127, false), 0);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "No free bank in instrument.");
  EXPECT_EQ(instr->GetSnapshotName(0), TStr("S0"));
  EXPECT_EQ(instr->GetSnapshotName(127), TStr("S127"));
  // Slots 0, 1 and 127 from the two Fill calls; a partial load would have renamed 127 to "S0".
  EXPECT_EQ(instr->CountUsedSnapshots(), 3);
}

// Versions 341 and older pack each entry into one word; 319 and older store integer steps,
// a Fader's below 260 without the factor 1000.
TEST_F(SnapshotFile, OldVersionsConvert) {
  TCtrlParam& fp = *fader->mpCtrlParam;
  const float step64 = fp.StepToPosition(64);
  // The low 16 bits hold the spread in units of 0.0005, so 100 becomes 0.05; the voices start at
  // bit 16, the minimum at bit 24, and bit 30 is the used flag.
  const int32_t packed = (2 << 16) | (1 << 24) | (1 << 30) | 100;  // 2 voices, min 1, used, spread 100
  struct Case {
    int32_t version;
    int32_t word;
    float expected;
  };
  // One version for each way of storing a value: 341 holds the float's bits, 300 holds the step
  // times 1000 (64000 / 1000 = 64), and 250 holds the plain step 64. The last two must end at the
  // same position.
  const Case cases[] = {
      {341, std::bit_cast<int32_t>(0.375f), 0.375f},
      {300, 64000, step64},
      {250, 64, step64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EnsembleReset();
    FileBuilder f(c.version);
    f.Word(1);
    f.out.WriteString(TStr("old"));
    // In file order: the packed entry, the module count, the key and the single value.
    f.Word(packed).Word(1).Word(Key(fader, 2000)).Word(c.word);
    instr->GetCurrentBank()->mNoteShift[4] = 7;  // left by a deleted snapshot
    EXPECT_EQ(Read(*instr, f.Bytes(), 4, false), 1);
    const TSnapBank& b = *instr->GetCurrentBank();
    // An entry carries no note shift, so the load has to reset the slot's old one.
    EXPECT_EQ(b.mNoteShift[4], 0);
    EXPECT_EQ(b.mSnapName[4], TStr("old"));
    EXPECT_EQ(b.mUnisonVoices[4], 2);
    EXPECT_EQ(b.mMinUnisonVoices[4], 1);
    EXPECT_EQ(b.mUsed[4], 1);
    EXPECT_EQ(b.mSpread[4], static_cast<float>(100 * 0.0005));
    EXPECT_EQ(fp.mpBankValues[4], c.expected);
    EXPECT_EQ(fp.mRequantized, 0);
  }
}

// Records of modules the instrument lacks are skipped whole, so the next record still reads;
// keys resolve two-value readings first.
TEST_F(SnapshotFile, UnknownModulesAreSkipped) {
  FileBuilder f(349);
  f.Word(2).Entry("a", 1, 1, 0.05f).Entry("b", 1, 1, 0.05f);
  f.Word(3);
  // With two entries a two-value record spans four floats and a one-value record two. A wrong
  // length for either skipped record would make the reader take value bits for the Fader's key.
  f.Word(Key(fader, 102000) + 50000).Float(0.1f).Float(0.2f).Float(0.3f).Float(0.4f);  // no such XY
  f.Word(-7000).Float(0.5f).Float(0.6f);                                                // no such control
  f.Word(Key(fader, 2000)).Float(0.7f).Float(0.8f);
  EXPECT_EQ(Read(*instr, f.Bytes(), 0, false), 2);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues[0], 0.7f);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues[1], 0.8f);
  // A module without a record in the file ends up with no value in the loaded slots.
  EXPECT_EQ(xy->mpCtrlParam->mpBankValues[0], TCtrlParam::kNoValue);
}

// Before version 346 a repeated identifier names the next module of the legacy table.
TEST_F(SnapshotFile, OldFilesResolveRepeatedIdentifiers) {
  TSModul* second = Control(kCtrlFader, im);
  Build();
  // The order of entry matters: the nth record with this identifier goes to the nth module listed
  // under it.
  instr->AddLegacyCtrlId(fader->mId, fader);
  instr->AddLegacyCtrlId(fader->mId, second);
  instr->AddLegacyCtrlId(fader->mId, second);  // a module enters once
  ASSERT_EQ(instr->LegacyCtrlIds().size(), 2u);
  const float a = fader->mpCtrlParam->StepToPosition(32);
  const float b = fader->mpCtrlParam->StepToPosition(96);
  for (int32_t version : {345, 349}) {
    SCOPED_TRACE(version);
    EnsembleReset();
    // Emptied before each round, so that the value loaded by version 345 cannot pass for one
    // loaded by 349.
    std::fill_n(second->mpCtrlParam->mppBank[0], TCtrlParam::kBankSlots, TCtrlParam::kNoValue);
    FileBuilder f(version);
    f.Word(1).Entry("old", 1, 1, 0.05f).Word(3);
    // Three records share one key but the table lists two modules. In version 345 the third finds
    // no module left and its 0.5 goes nowhere; in 349 all three hit the first Fader and the last
    // one wins.
    f.Word(Key(fader, 2000)).Float(a).Word(Key(fader, 2000)).Float(b).Word(Key(fader, 2000)).Float(0.5f);
    EXPECT_EQ(Read(*instr, f.Bytes(), 0, false), 1);
    if (version == 345) {
      EXPECT_EQ(fader->mpCtrlParam->mpBankValues[0], a);
      EXPECT_EQ(second->mpCtrlParam->mpBankValues[0], b);
    } else {
      EXPECT_EQ(fader->mpCtrlParam->mpBankValues[0], 0.5f) << "every record goes to the first module";
      EXPECT_EQ(second->mpCtrlParam->mpBankValues[0], TCtrlParam::kNoValue);
    }
  }
}

TEST_F(SnapshotFile, ForeignAndNewerFilesAreRefused) {
  Fill(0, {1});
  const auto unknown = [&](std::vector<uint8_t> bytes) {
    try {
      Read(*instr, bytes, 0, false);
    } catch (const TMessageError& e) {
      return e.Id();
    }
    // Reached when nothing was thrown; 0 differs from the expected identifier, so an accepted file
    // fails the check.
    return 0u;
  };
  // A foreign signature is refused without a box, even though the version word is a valid 349.
  EXPECT_EQ(unknown(FileBuilder(349, "Quorbel snapshot bank file, format version 350").Word(0).Word(0).Bytes()), 20014u);
  EXPECT_TRUE(boxes.shown.empty());
  // With the right signature but a newer version the same error is thrown, after a box has told
  // the user why.
  EXPECT_EQ(unknown(FileBuilder(350).Word(0).Word(0).Bytes()), 20014u);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, TMessage(20004).Expand().ToStd());
  EXPECT_EQ(instr->GetSnapshotName(1), TStr("S1"));
}

// Every truncation of a valid file, and counts far beyond what the file holds, give message
// 20003 and leave the instrument exactly as it was.
TEST_F(SnapshotFile, DamagedFilesChangeNothing) {
  Fill(0, {0, 3, 4});
  const std::vector<uint8_t> file = Write(*instr, true);
  EnsembleReset();
  Fill(0, {1});
  // A name the file does not contain, in a slot that its three entries (slots 0 to 2) would
  // overwrite.
  instr->GetCurrentBank()->mSnapName[1] = "keep";
  const int32_t b1 = instr->CreateBank(false);
  (void)b1;
  History().clear();
  // Covers the existing banks, not just the current one: a bank made by mistake lengthens the
  // list, and a partial load changes one of its strings.
  const auto state = [&] {
    std::vector<std::string> s;
    for (int32_t b = 0; b < TInstr::kBanks; ++b)
      if (const TSnapBank* bank = instr->GetBank(b))
        for (int32_t i = 0; i < TSnapBank::kUserSlots; ++i)
          s.push_back(std::to_string(bank->mUsed[i]) + bank->mSnapName[i].ToStd() + std::to_string(bank->mUnisonVoices[i]) +
                      std::to_string(fader->mpCtrlParam->mppBank[b][i]) + std::to_string(xy->mpCtrlParam2->mppBank[b][i]));
    return s;
  };
  const auto before = state();
  const auto expectRefused = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    try {
      Read(*instr, bytes, 0, true);
      ADD_FAILURE() << what << ": read";
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), kMessageNotValidFile) << what;
    }
    EXPECT_EQ(state(), before) << what;
  };
  // Stops one byte short of the full size, because the complete file is valid; it is read at the
  // end.
  for (size_t n = 0; n < file.size(); ++n)
    expectRefused(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)), std::to_string(n));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(History().countSteps(), 0);

  // The entry count, then the module count, made huge.
  const size_t countAt = 5 + 4 + sizeof(kSnapshotFileSignature) - 1 + 4 + 16 + 4 + 4;
  // Confirms that the computed offset really hits the entry count before it is overwritten.
  ASSERT_EQ((Words{file, countAt}.Word()), 3);
  std::vector<uint8_t> huge = file;
  const int32_t big = 0x7FFFFFFF;
  std::memcpy(huge.data() + countAt, &big, 4);
  // Should the question about missing slots come up, Cancel stays in the current bank, so no new
  // bank can alter the state.
  boxes.answers = {MessageAnswer::Cancel};
  expectRefused(huge, "entry count");
  // Steps over the three entries, each a name and four words, to reach the module count.
  Words w{file, countAt + 4};
  for (int k = 0; k < 3; ++k) {
    w.String();
    w.at += 16;
  }
  ASSERT_EQ((Words{file, w.at}.Word()), 2);
  huge = file;
  std::memcpy(huge.data() + w.at, &big, 4);
  expectRefused(huge, "module count");
  EXPECT_EQ(Read(*instr, file, 0, true), 3) << "the whole file reads";
}

// Through the file: the header, the file type, the name proposal and the first free slot.
TEST_F(SnapshotFile, SaveAndOpenThroughAFile) {
  // Must come first: the snapshot file type is null until it is registered.
  VM::QB::RegisterBuiltinFileTypes();
  VM::QB::RegisterProgramFileTypes();
  ASSERT_NE(SnapshotFileType(), nullptr);
  EXPECT_EQ(VM::QB::FirstExtensionOf(SnapshotFileType()), std::string("ssf"));
  im->mName = "Lead";
  instr->SetBankName("Bank 1");
  EXPECT_EQ(instr->ProposeSnapshotFileName(), TStr("Lead Bank 1"));
  instr->SetBankName("");
  // Without a bank name the proposal has no trailing space.
  EXPECT_EQ(instr->ProposeSnapshotFileName(), TStr("Lead"));
  instr->SetBankName("Bank 1");

  Fill(0, {0, 1});
  VM::QB::testing::TempFolder folder;
  const std::string path = folder / "lead";
  // The path has no extension; saving adds ".ssf", as the next line expects.
  instr->SaveSnapshots(VM::QB::FileName(path));
  std::ifstream in(path + ".ssf", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fatal on failure, so that the comparison below never reads past a shorter file.
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(std::memcmp(bytes.data(), kPcFileHeader, 5), 0);
  EXPECT_EQ(bytes, Write(*instr, true));

  instr->OpenSnapshots(VM::QB::FileName(path + ".ssf"));
  // Slots 0 and 1 are taken, so the file's two entries go to the first free ones, 2 and 3.
  EXPECT_EQ(instr->GetSnapshotName(2), TStr("S0"));
  EXPECT_EQ(instr->GetSnapshotName(3), TStr("S1"));
  EXPECT_THROW(instr->OpenSnapshots(VM::QB::FileName(folder / "missing.ssf")), TMessageError);
  EXPECT_THROW(instr->SaveSnapshots(VM::QB::FileName(folder / "no/such/folder/x.ssf")), TMessageError);
  instr->OpenSnapshots();  // no dialogs installed: nothing chosen, nothing read
  // Two original and two loaded snapshots: neither the failed calls nor the open without a choice
  // added any.
  EXPECT_EQ(instr->CountUsedSnapshots(), 4);
}

}  // namespace
