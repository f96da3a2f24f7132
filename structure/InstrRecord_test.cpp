// Tests of the instrument record: round trips, older record layouts and damaged records.
#include <gtest/gtest.h>

#include "structure/InstrTestSupport.h"
#include "structure/ui-records/SharedPicture.h"
#include "structure/RecordTestSupport.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

namespace {

// Writes the record as the first of a new file: its picture goes out with its image.
void WriteFresh(const TInstr& in, MemStream& m) {
  // The written flags are not tied to a stream, so they are cleared before each write. This lets
  // one picture go out in full again when a test writes the same instrument twice and compares the
  // bytes.
  ClearPictureWrittenFlags();
  in.WriteRecord(m.out());
}


// A record of version 4 (up to the channels) without banks, naming a current bank and the
// receive and send channel words.
void WriteShortRecord(MemStream& u, int32_t currentBank, int32_t receive, int32_t send) {
  // The head takes 40 bytes: four colour words, a single zero word in the place of the picture,
  // and five more colour words. The record version follows it.
  for (int i = 0; i < 4; ++i) u.i32(0);
  u.i32(0);
  for (int i = 0; i < 5; ++i) u.i32(0);
  u.i32(4);  // record version
  // Four words stand between the version and the bank count. The first two carry the defaults of
  // the automation settings, -1 for the base id and 100 for the maximum.
  u.i32(-1);
  u.i32(100);
  u.i32(0);
  u.i32(1);
  u.i32(0);  // no banks
  u.i32(currentBank);
  u.i32(0);
  u.i32(0);
  // Before version 10 the voice counts share one word: voices in the low byte, maximum unison in
  // the next, minimum in the third. 0x0101 is one voice with a maximum unison of 1.
  u.i32(0x0101);
  for (int32_t x : {0, 127, 64, 66, 0, 0, 0}) u.i32(x);
  u.f32(0);
  u.f32(0.05f);
  // Channel words are stored zero-based and written here unchecked, so a caller can pass values
  // that no setter would produce.
  for (int32_t x : {receive, send, 1, 1}) u.i32(x);
  u.i32(0);  // pairs
}

class InstrRecordTest : public ::testing::Test {
 protected:
  // An instrument with every stored field away from its default.
  void Fill(TInstr& in) {
    in.SetColour(0, 0xFF102030u);
    in.SetColour(9, 0xFFA0B0C0u);
    // Each index gets its own value: 25 * 0x010203 gives 0xFF19324B. Two colours swapped by the
    // reader or writer would therefore show.
    for (int c = 25; c <= 31; ++c) in.SetColour(c, 0xFF000000u | static_cast<uint32_t>(c * 0x010203));
    auto image = std::make_unique<IBmp>();
    image->setFrameCount(2);
    image->setLeftBorder(5);
    image->setSize(3, 2, true);
    // Position is coded into the value: x = 2, y = 1 gives 2 * 16 + 1 = 0x21, so the pixel is
    // 0x80000021. A wrong row or column order would change it.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) image->pixels()[y * 3 + x] = 0x80000000u | static_cast<uint32_t>(x * 16 + y);
    auto* shared = new TSharedPicture(std::move(image), "panel.tga");
    shared->SetShortName("panel");
    in.SetPanelPicture(shared->GetPicture());
    in.SetBaseAutomationId(200);
    in.SetMaxAutomationIds(50);
    in.SetHideNameInAutomation(false);
    // A new instrument already has bank 0, while bank 5 must be created. The gap between them
    // shows that the record has to carry bank numbers and not just a count.
    TSnapBank* b0 = in.GetBank(0);
    b0->mUsed[2] = 1;
    b0->mSnapName[2] = "Pad";
    b0->mSpread[2] = 0.3f;
    TSnapBank* b5 = in.EnsureBank(5);
    b5->mName = "Leads";
    b5->mUsed[0] = 1;
    b5->mSnapName[0] = "Lead";
    in.SelectCurrentBank(5);
    // Maps are written only when a by-parent flag is set, so without this call the map filled
    // below would not reach the record.
    in.SetRecallByParent(1);
    int32_t* map = in.EnsureParentMap(3);
    // The reversed map makes entry 0 equal 127, which neither a zeroed nor an identity map would
    // give.
    for (int i = 0; i < 128; ++i) map[i] = 127 - i;
    in.SetVoiceCounts(8, 3, 2);
    in.SetLowerNote(12);
    in.SetUpperNote(100);
    in.SetSustainController(65);
    in.SetHoldController(67);
    in.SetNoteShift(-5);
    in.SetRecallByMidi(1);
    in.SetVoiceAssignMode(5);
    in.SetTune(0.25f, false);
    in.SetUnisonSpread(0.125f);
    // The setters count channels from 1 and the getters from 0, so 4 is read back as 3 and 16 as
    // 15.
    in.SetReceiveChannel(4);
    in.SetSendChannel(16);
    in.SetMidiInActive(0);
    in.SetMidiInPort(2, 0);
    in.SetMidiOutPort(3, 0);
    in.SetMorphRef(0, 5 * 256 + 1);
    in.SetMorphValue(77);
    in.SetOnlyIfChanged(1);
    in.SetMorphController(11);
    in.SetMorphPositionValue(0.5f);
    in.SetMorphWord(9);
    in.Pairs() = {{1, 2}, {3, 4}};
  }
  // As a fixture member the fake access is installed before the test body runs and removed after
  // it, so it outlives the instruments declared in the body.
  FakeAccess access_;
};

// Writes a, reads it into b, writes b and compares the two byte strings. The getter checks at the
// end cover what equal bytes alone can't show, such as a value that is stored in the wrong field
// both ways.
TEST_F(InstrRecordTest, RecordRoundTripsByteForByte) {
  TInstr a(nullptr, nullptr);
  Fill(a);
  MemStream first;
  WriteFresh(a, first);

  TInstr b(nullptr, nullptr);
  b.ReadRecord(first.in(), 349);
  EXPECT_EQ(first.position(), first.size());
  // Voice counts are applied after the structure is built (the record stores the live ones).
  EXPECT_EQ(b.GetVoiceCount(), 1);
  // Without this step b would write its live count of 1 instead of 8, and the comparison below
  // would fail.
  b.ApplyStoredVoiceCounts(true);
  MemStream second;
  WriteFresh(b, second);
  const auto x = first.bytes(), y = second.bytes();
  // Equal sizes are asserted first because the loop indexes y by the length of x. The assertion
  // inside the loop ends the test at the first difference, so only that byte is reported.
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], y[i]) << "first difference at byte " << i;

  EXPECT_EQ(b.GetColour(0), 0xFF102030u);
  EXPECT_EQ(b.GetColour(9), 0xFFA0B0C0u);
  ASSERT_NE(b.GetPanelPicture(), nullptr);
  EXPECT_EQ(b.GetPanelPicture()->pixel(2, 1), 0x80000021u);
  EXPECT_EQ(b.GetBankCount(), 2);
  EXPECT_EQ(b.GetCurrentBank(), b.GetBank(5));
  EXPECT_EQ(b.GetCurrentBankName(), TStr("Leads"));
  EXPECT_EQ(b.GetBank(0)->mSnapName[2], TStr("Pad"));
  EXPECT_EQ(b.GetParentMap(3)[0], 127);
  // Only map 3 was created. An absent map has to stay absent after the round trip, not come back
  // as an empty one.
  EXPECT_EQ(b.GetParentMap(2), nullptr);
  EXPECT_EQ(b.GetVoiceCount(), 8);
  EXPECT_EQ(b.GetMaxUnison(), 3);
  EXPECT_EQ(b.GetMinUnison(), 2);
  EXPECT_EQ(b.GetReceiveChannel(), 3);
  EXPECT_EQ(b.GetSendChannel(), 15);
  EXPECT_EQ(b.GetMorphController(), 11);
  EXPECT_FALSE(b.GetHideNameInAutomation());
  EXPECT_EQ(b.Pairs().size(), 2u);
}

TEST_F(InstrRecordTest, ColoursAreStoredWithRedAndBlueExchanged) {
  TInstr a(nullptr, nullptr);
  a.SetColour(0, 0xFF112233u);
  MemStream s;
  WriteFresh(a, s);
  // Colour 0 is the first word of the record, so its stored form is found in bytes 0 to 3.
  const auto bytes = s.bytes();
  // Little-endian word 0xFF332211: red (0x11) in the low byte.
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[1], 0x22);
  EXPECT_EQ(bytes[2], 0x33);
  EXPECT_EQ(bytes[3], 0xFF);
}

TEST_F(InstrRecordTest, StructureVersion310ReadsColoursAndPictureOnly) {
  MemStream s;
  // Every word within a group is the same, so the checks depend on which group a colour belongs to
  // and not on its place there. Colours 0 and 26 come from the first group, colour 31 from the
  // second.
  for (int i = 0; i < 4; ++i) s.i32(static_cast<int32_t>(0xFF0000FFu));  // red in the record form
  s.str("");  // picture reference in the old form: a file name and a size of 0 x 0
  s.i32(0);
  s.i32(0);
  for (int i = 0; i < 5; ++i) s.i32(static_cast<int32_t>(0xFF00FF00u));
  s.i32(0x12345678);  // what follows the record
  TInstr in(nullptr, nullptr);
  in.ReadRecord(s.in(), 310);
  EXPECT_EQ(in.GetColour(0), 0xFFFF0000u);
  EXPECT_EQ(in.GetColour(26), 0xFFFF0000u);
  EXPECT_EQ(in.GetColour(31), 0xFF00FF00u);
  // Structure version 310 stores nothing beyond colours and picture, so these values must be the
  // defaults.
  EXPECT_EQ(in.GetBaseAutomationId(), -1);
  EXPECT_EQ(in.GetMaxAutomationIds(), 100);
  EXPECT_EQ(in.GetUpperNote(), 127);
  // The reader has to stop in front of the marker word. Looking for any later group would move the
  // position past 48.
  EXPECT_EQ(s.position(), 48u);
}

// A hand-made record of group C version v, structure version 349, with one empty bank.
void WriteOldRecord(MemStream& s, int32_t v, int32_t packed) {
  for (int i = 0; i < 4; ++i) s.i32(0);
  s.i32(0);
  for (int i = 0; i < 5; ++i) s.i32(0);
  s.i32(v);
  s.i32(-1);
  s.i32(100);
  s.i32(0);
  s.i32(1);  // hide name
  s.i32(1);  // one bank
  // Each bank is preceded by its number, which is not part of what TSnapBank::Write puts out.
  s.i32(0);
  TSnapBank bank(0, false);
  bank.Write(s.out());
  s.i32(0);  // current bank
  s.i32(0);
  s.i32(0);
  // From version 10 the three voice counts have a word each; older records hold them packed in
  // one.
  if (v >= 10) {
    s.i32(4);
    s.i32(2);
    s.i32(1);
  } else {
    s.i32(packed);
  }
  for (int32_t x : {0, 127, 64, 66, 0, 0, 0}) s.i32(x);
  s.f32(0.0f);
  s.f32(0.05f);
  s.i32(2);
  s.i32(3);
  s.i32(1);
  s.i32(1);
  // Later versions add their words here, ahead of the pairs: seven from version 7, one more from 8
  // and another from 9. A version 9 record thus has nine extra words.
  if (v >= 7)
    for (int32_t x : {-1, -1, 100, -1, 1, -1, 1}) s.i32(x);
  if (v >= 8) s.i32(0);
  if (v >= 9) s.i32(0);
  s.i32(0);  // pairs
}

TEST_F(InstrRecordTest, RecordVersion9KeepsMorphDefaultsAndPackedCounts) {
  MemStream s;
  WriteOldRecord(s, 9, 0x00000306);  // 6 voices, maximum unison 3, minimum 0 -> 1
  TInstr in(nullptr, nullptr);
  // Both morph values are moved off their defaults first, so the -1 and 0.0 expected below can
  // only come from the read resetting what version 9 does not store.
  in.SetMorphController(20);
  in.SetMorphPositionValue(0.7f);
  in.ReadRecord(s.in(), 349);
  EXPECT_EQ(s.position(), s.size());
  EXPECT_EQ(in.GetMorphController(), -1);
  EXPECT_EQ(in.GetMorphPosition(), 0.0f);
  EXPECT_EQ(in.GetReceiveChannel(), 2);
  in.ApplyStoredVoiceCounts(true);
  EXPECT_EQ(in.GetVoiceCount(), 6);
  EXPECT_EQ(in.GetMaxUnison(), 3);
  EXPECT_EQ(in.GetMinUnison(), 1);
}

TEST_F(InstrRecordTest, WithoutParentFlagsNoMapsAreWritten) {
  TInstr a(nullptr, nullptr), b(nullptr, nullptr);
  a.EnsureParentMap(0)[5] = 9;
  MemStream withoutFlags, withFlag;
  WriteFresh(a, withoutFlags);
  a.SetStoreByParent(1);
  WriteFresh(a, withFlag);
  // One flag adds 520 bytes: the map count, the index of the single map and its 128 words. The
  // flag's own word is there in both records.
  EXPECT_EQ(withFlag.size(), withoutFlags.size() + 4 + 4 + 128 * 4);
  b.ReadRecord(withoutFlags.in(), 349);
  EXPECT_EQ(b.GetParentMap(0), nullptr);
}

TEST_F(InstrRecordTest, AbsentCurrentBankFallsBackToBankZero) {
  TInstr a(nullptr, nullptr);
  MemStream s;
  WriteFresh(a, s);
  auto bytes = s.bytes();
  // The current-bank word follows the bank records; write a version with bank 7 current.
  TInstr probe(nullptr, nullptr);
  probe.EnsureBank(7);
  probe.SelectCurrentBank(7);
  MemStream t;
  WriteFresh(probe, t);
  TInstr c(nullptr, nullptr);
  // Read the two-bank record into an instrument, then a record naming a bank it lacks.
  MemStream u;
  // Bank 9 is a legal number without a bank, so the read falls back. Number 16 lies out of range
  // and is refused instead, as DamagedMapsCurrentBankAndPairsAreRefused checks.
  WriteShortRecord(u, 9, 0, 0);  // current bank 9: not present
  c.ReadRecord(u.in(), 349);
  EXPECT_EQ(c.GetCurrentBank(), c.GetBank(0));
  EXPECT_EQ(u.position(), u.size());
}

TEST_F(InstrRecordTest, DamagedRecordsAreRefusedAndChangeNothing) {
  TInstr good(nullptr, nullptr);
  Fill(good);
  MemStream ref;
  WriteFresh(good, ref);
  const auto bytes = ref.bytes();
  // Byte offsets of words in the written record: 16 colour bytes, then the picture record.
  MemStream pic;
  // WriteFresh has just sent this picture out, so the flags must be cleared again. Otherwise the
  // measured size might not match the picture stored in ref, and all offsets below would be off.
  ClearPictureWrittenFlags();
  WritePictureRef(pic.out(), good.GetPanelPicture());
  const size_t groupC = 16 + pic.size() + 20;  // record version word
  // Five words lie between: the version itself and the four that follow it, as laid out in
  // WriteOldRecord.
  const size_t bankCount = groupC + 20;
  const size_t firstBankNumber = bankCount + 4;

  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  };
  // The values lie outside the legal ranges: a count of 0 to 16 and bank numbers from 0 to 15.
  const Case cases[] = {
      {"bank count 17", bankCount, 17},
      {"bank count -1", bankCount, -1},
      {"bank number 16", firstBankNumber, 16},
      {"bank number -3", firstBankNumber, -3},
  };
  for (const Case& c : cases) {
    auto damaged = bytes;
    std::memcpy(&damaged[c.offset], &c.value, 4);
    MemStream s;
    s.raw(damaged.data(), static_cast<unsigned>(damaged.size()));
    TInstr target(nullptr, nullptr);
    // A non-default value makes the target tell apart "left alone" and "reset to defaults before
    // the read failed".
    target.SetNoteShift(3);
    MemStream before;
    WriteFresh(target, before);
    ExpectRefused([&] { target.ReadRecord(s.in(), 349); }, c.what);
    MemStream after;
    WriteFresh(target, after);
    EXPECT_EQ(before.bytes(), after.bytes()) << c.what;
  }
  // A cut record.
  {
    MemStream s;
    // The cut is at the very end, so the read fails after nearly all fields have been taken in.
    // The note shift of -5 and the second bank must still not reach the target.
    s.raw(bytes.data(), static_cast<unsigned>(bytes.size() - 6));
    TInstr target(nullptr, nullptr);
    ExpectRefused([&] { target.ReadRecord(s.in(), 349); }, "short record");
    EXPECT_EQ(target.GetNoteShift(), 0);
    EXPECT_EQ(target.GetBankCount(), 1);
  }
}

TEST_F(InstrRecordTest, DamagedMapsCurrentBankAndPairsAreRefused) {
  // Builds a version 5 record in which one field at a time can be made illegal. The caller owns
  // the returned stream.
  auto record = [](int32_t currentBank, int32_t mapCount, int32_t mapIndex, int32_t pairs) {
    MemStream* s = new MemStream;
    for (int i = 0; i < 4; ++i) s->i32(0);
    s->i32(0);
    for (int i = 0; i < 5; ++i) s->i32(0);
    s->i32(5);
    s->i32(-1);
    s->i32(100);
    s->i32(0);
    s->i32(1);
    s->i32(0);  // no banks
    s->i32(currentBank);
    s->i32(1);  // recall by parent: maps follow
    s->i32(0);
    s->i32(0x0101);
    for (int32_t x : {0, 127, 64, 66, 0, 0, 0}) s->i32(x);
    s->f32(0);
    s->f32(0.05f);
    for (int32_t x : {0, 0, 1, 1}) s->i32(x);
    s->i32(mapCount);
    // At most two maps are written however large the count is, since a count of 17 is meant to be
    // refused for itself.
    for (int m = 0; m < mapCount && m < 2; ++m) {
      s->i32(mapIndex);
      for (int i = 0; i < 128; ++i) s->i32(i);
    }
    s->i32(pairs);
    return s;
  };
  {
    // The valid record comes first: it shows that the hand-made layout is accepted, so the
    // refusals below come from the one changed field.
    std::unique_ptr<MemStream> ok(record(0, 1, 15, 0));
    TInstr in(nullptr, nullptr);
    in.ReadRecord(ok->in(), 349);
    EXPECT_EQ(in.GetParentMap(15)[127], 127);
  }
  struct Case { const char* what; int32_t cur, count, index, pairs; };
  for (const Case& c : {Case{"current bank 16", 16, 1, 0, 0}, Case{"map count 17", 0, 17, 0, 0},
                        Case{"map index 16", 0, 1, 16, 0}, Case{"pair count -2", 0, 1, 0, -2}}) {
    std::unique_ptr<MemStream> s(record(c.cur, c.count, c.index, c.pairs));
    TInstr in(nullptr, nullptr);
    ExpectRefused([&] { in.ReadRecord(s->in(), 349); }, c.what);
    // The record sets recall by parent to 1, so a 0 here shows that fields read before the bad one
    // were not applied.
    EXPECT_EQ(in.GetRecallByParent(), 0) << c.what;
    EXPECT_EQ(in.GetParentMap(0), nullptr) << c.what;
  }
}

// ---- Snapshot bank record ----

TEST(SnapBankRecord, WrittenFormAndDefaults) {
  TSnapBank bank(3, false);
  EXPECT_EQ(bank.mName, TStr("Bank 4"));
  EXPECT_FALSE(bank.HasTempo());
  EXPECT_EQ(bank.FindFree(0), 0);
  EXPECT_EQ(bank.FindFree(130), 131);
  MemStream empty;
  bank.Write(empty.out());
  EXPECT_EQ(empty.size(), 4u + 4 + 6 + 4 + 4);  // version, name "Bank 4", count 0, hasTempo
  bank.mUsed[5] = 1;
  MemStream slot5;
  bank.Write(slot5.out());
  // Five single-word entries, then the full entry of slot 5 (used, name, five words).
  EXPECT_EQ(slot5.size(), empty.size() + 5 * 4 + 4 + 4 + 5 * 4);
  TSnapBank root(0, true);
  EXPECT_EQ(root.mpTempo[129], -1.0f);
}

TEST(SnapBankRecord, TempoOfARootBankIsDroppedByOtherBanks) {
  TSnapBank root(0, true);
  root.mUsed[0] = 1;
  root.mpTempo[0] = 133.0f;
  MemStream s;
  root.Write(s.out());
  // The marker shows that a bank without tempo storage still reads past the tempo data; left
  // unread, those bytes would be taken for the marker.
  s.i32(0x5A5A5A5A);
  TSnapBank plain(0, false);
  // Both reads use one TInOut, so the marker is read from where the bank stopped.
  TInOut& in = s.in();
  plain.Read(in);
  int32_t marker = 0;
  in.ReadInt32(marker);
  EXPECT_EQ(marker, 0x5A5A5A5A);
  EXPECT_EQ(plain.mUsed[0], 1);
}

}  // namespace

namespace {

// Every cut of a valid record and random damage either reads or is refused, never more.
TEST(RecordFuzz, CutAndDamagedRecordsNeverCrash) {
  FakeAccess access;
  TInstr a(nullptr, nullptr);
  a.EnsureBank(3)->mUsed[1] = 1;
  a.SetStoreByParent(1);
  a.EnsureParentMap(2);
  auto image = std::make_unique<IBmp>();
  image->setSize(2, 2, true);
  image->fill(0xFF000000u);
  a.SetPanelPicture((new TSharedPicture(std::move(image), "p.tga"))->GetPicture());
  MemStream s;
  WriteFresh(a, s);
  const auto bytes = s.bytes();
  // A std::logic_error is the accepted way to refuse a record. Any other exception leaves the
  // lambda and fails the test.
  auto attempt = [](const std::vector<uint8_t>& data) {
    MemStream m;
    if (!data.empty()) m.raw(data.data(), static_cast<unsigned>(data.size()));
    TInstr in(nullptr, nullptr);
    try {
      in.ReadRecord(m.in(), 349);
    } catch (const std::logic_error&) {
    }
  };
  // The lengths grow by 3, which has no common factor with the 4-byte word, so the cuts fall at
  // each offset within a word: 0, 3, 6, 9 leave remainders 0, 3, 2, 1.
  for (size_t n = 0; n < bytes.size(); n += 3) attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
  uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    auto damaged = bytes;
    for (int k = 0; k < 4; ++k) {
      // The seed is fixed and unsigned arithmetic wraps, so each run damages the same bytes. The
      // first step gives 0xD3DC167E, whose top byte 0xD3 is the value written.
      seed = seed * 1103515245u + 12345u;
      damaged[(seed >> 8) % damaged.size()] = static_cast<uint8_t>(seed >> 24);
    }
    attempt(damaged);
  }
}

TEST(InstrRecordChannels, ChannelsOutsideTheSixteenReadAsTheFirst) {
  struct Case {
    int32_t receive, send;
    int32_t expectReceive, expectSend;
  };
  // Each channel is judged by itself: {16, 3} resets only the receive channel. The smallest
  // int32_t is spelt as a subtraction because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {0, 15, 0, 15}, {16, 3, 0, 3}, {-1, 16, 0, 0}, {7, -7, 7, 0}, {1000, 2147483647, 0, 0}, {-2147483647 - 1, 9, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.receive << " " << c.send);
    TInstr in(nullptr, nullptr);
    // Both channels start away from the first one, so an expected 0 has to come from the record
    // being read.
    in.SetReceiveChannel(5);
    in.SetSendChannel(6);
    MemStream u;
    WriteShortRecord(u, 0, c.receive, c.send);
    in.ReadRecord(u.in(), 349);
    EXPECT_EQ(in.GetReceiveChannel(), c.expectReceive);
    EXPECT_EQ(in.GetSendChannel(), c.expectSend);
    EXPECT_EQ(u.position(), u.size());
  }
}

}  // namespace
