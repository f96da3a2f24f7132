// Tests of the "KEnsemble" header: the current layout byte for byte and the older layouts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "structure/RecordTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

namespace {

// An engine that keeps the values the header stores.
struct StoreEngine : IAudioEngine {
  // The control rate 400 and the start mode 1 differ from the 1000 and 2 that the round trip
  // stores, so finding the stored values proves they were applied.
  // BadControlRateAndTempoKeepTheEngineValues relies on the 400 as well.
  int32_t control = 400, follow = 0, length = 0, start = 0, startMode = 1, stopMode = 3;
  int32_t rate = 0, recStream = 0, playStream = 0;
  float tempo = 120.0f;
  int32_t GetControlRate() const override { return control; }
  void SetControlRate(int32_t r) override { control = r; }
  float GetTempo() const override { return tempo; }
  void SetTempo(float t) override { tempo = t; }
  int32_t IsFollowingMidiClock() const override { return follow; }
  int32_t GetRecorderLength() const override { return length; }
  void SetRecorderLength(int32_t v) override { length = v; }
  int32_t GetRecorderStartPosition() const override { return start; }
  void SetRecorderStartPosition(int32_t v) override { start = v; }
  int32_t GetRecorderStartMode() const override { return startMode; }
  void SetRecorderStartMode(int32_t v) override { startMode = v; }
  int32_t GetRecorderStopMode() const override { return stopMode; }
  void SetRecorderStopMode(int32_t v) override { stopMode = v; }
  int32_t GetPlayerRateFlag() const override { return rate; }
  void SetPlayerRateFlag(int32_t v) override { rate = v; }
  int32_t GetRecorderStreamFlag() const override { return recStream; }
  void SetRecorderStreamFlag(int32_t v) override { recStream = v; }
  int32_t GetPlayerStreamFlag() const override { return playStream; }
  void SetPlayerStreamFlag(int32_t v) override { playStream = v; }
};

// The cast holds only because the hook of SetUp creates a StoreEngine for the ensembles of these
// tests.
StoreEngine* Engine(TEnsemble& e) { return static_cast<StoreEngine*>(e.GetEngine()); }

// A copy of its own, so a change of the bytes in the program makes these tests fail instead of
// passing along with it.
constexpr unsigned char kOpening[18] = {0x5B, 9, 0, 0, 0, 'K', 'E', 'n', 's', 'e', 'm', 'b', 'l', 'e', 1, 0, 0, 0};

class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks must be in place before a test builds its first ensemble, since Engine() counts on
    // them. The former ones are kept for TearDown.
    EnsembleHooks h;
    h.createEngine = [](TEnsemble*) -> IAudioEngine* { return new StoreEngine; };
    old_ = SetEnsembleHooks(h);
  }
  void TearDown() override { SetEnsembleHooks(old_); }
  // Opening bytes and a version word of the given version, secondary number and count.
  static void Begin(MemStream& s, int32_t version, int32_t secondary = 1, int32_t count = 0) {
    s.raw(kOpening, sizeof kOpening);
    // Packs the word as ReadHeader takes it apart: version 349 with the defaults gives 0x115D00.
    s.i32((secondary << 20) | (version << 8) | count);
  }
  static void End(MemStream& s) {
    const unsigned char close = ']';
    s.raw(&close, 1);
  }
  EnsembleHooks old_;
};

// Writes a header, reads it into a second ensemble and writes that one again. Comparing the two
// outputs covers the whole layout; the single checks behind it show that the values also reached
// their places.
TEST_F(HeaderTest, CurrentHeaderRoundTripsByteForByte) {
  TEnsemble a(nullptr);
  a.SetSampleRate(48000);
  StoreEngine* ea = Engine(a);
  ea->control = 1000;
  ea->tempo = 133.5f;
  ea->length = 16;
  ea->start = 4;
  ea->startMode = 2;
  ea->stopMode = 2;
  ea->rate = 1;
  ea->playStream = 1;
  a.SetPlayerFileName("C:\\songs\\a.mid");
  a.SetRecorderFileName("/tmp/rec.wav");
  a.SetPanelOption(0);
  a.SetProtectedFlag(1);
  a.HeaderTable()[5] = 0x3F800000u;
  a.HeaderTable()[129] = 7;  // not stored
  a.SetSetBpmBySnapshot(1);
  a.MainWindowRecord(2).SetPos(TPoint{11, 12});
  a.MainWindowRecord(2).SetValid(true);
  a.GetLayoutSet(3).recorderBox[8].SetValid(true);
  a.GetLayoutSet(3).recorderBox[8].SetPos(TPoint{5, 6});
  a.GetLayoutSet(1).browser[4].mNameColumn = 99;
  a.GetLayoutSet(2).snapshot[7].mSnapLink = 0;
  a.GetLayoutSet(0).ctrlBox[2].SetPos(TPoint{321, 123});  // not stored

  MemStream first;
  a.WriteHeader(first.out());
  const auto bytes = first.bytes();
  ASSERT_GE(bytes.size(), 22u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18), std::vector<uint8_t>(kOpening, kOpening + 18));
  // The version word 0x00115D00, low byte first: count 0, version 0x15D = 349, secondary number 1.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.begin() + 22), (std::vector<uint8_t>{0x00, 0x5D, 0x11, 0x00}));
  EXPECT_EQ(bytes.back(), ']');

  TEnsemble b(nullptr);
  b.ReadHeader(first.in());
  // The reader must stop exactly behind the closing byte, because in a file other records follow.
  EXPECT_EQ(first.position(), first.size());
  EXPECT_TRUE(b.HasHeaderStage());
  MemStream second;
  b.WriteHeader(second.out());
  EXPECT_EQ(bytes, second.bytes());

  EXPECT_EQ(b.GetSampleRate(), 48000);
  EXPECT_EQ(Engine(b)->control, 1000);
  EXPECT_EQ(Engine(b)->tempo, 133.5f);
  EXPECT_EQ(Engine(b)->startMode, 2);
  EXPECT_EQ(b.GetPlayerFileName(), TStr("C:\\songs\\a.mid"));
  EXPECT_EQ(b.GetRecorderFileName(), TStr("/tmp/rec.wav"));
  EXPECT_TRUE(b.IsProtected());
  EXPECT_EQ(b.HeaderTable()[5], 0x3F800000u);
  // The second ensemble's own start value: the 7 put into the first one never reached the file.
  EXPECT_EQ(b.HeaderTable()[129], 0xBF800000u);
  EXPECT_EQ(b.GetSetBpmBySnapshot(), 1);
  EXPECT_EQ(b.MainWindowRecord(2).GetPos(), (TPoint{11, 12}));
  EXPECT_EQ(b.GetLayoutSet(3).recorderBox[8].GetPos(), (TPoint{5, 6}));
  EXPECT_EQ(b.GetLayoutSet(0).ctrlBox[2].GetPos(), (TPoint{50, 100}));  // kept in memory
}

TEST_F(HeaderTest, FollowClockFlagInTheFileHasNoEffect) {
  TEnsemble a(nullptr);
  Engine(a)->follow = 1;
  MemStream s;
  a.WriteHeader(s.out());
  TEnsemble b(nullptr);
  b.ReadHeader(s.in());
  // The word is consumed to keep the stream in step but is not handed to the engine.
  EXPECT_EQ(Engine(b)->follow, 0);
}

TEST_F(HeaderTest, UndoWordIsPresentOnlyWhileUndoRuns) {
  TEnsemble a(nullptr);
  MemStream plain;
  a.WriteHeader(plain.out());
  a.SetUndoRunning(1);
  a.SetUndoHeaderWord(77);
  MemStream undo;
  a.WriteHeader(undo.out());
  // The difference is the one 32-bit undo word.
  EXPECT_EQ(undo.size(), plain.size() + 4);
  TEnsemble b(nullptr);
  // The reader has to be in the undo state too, or it would meet the undo word where it expects
  // the closing byte.
  b.SetUndoRunning(1);
  b.ReadHeader(undo.in());
  EXPECT_EQ(b.GetUndoHeaderWord(), 77);
  TEnsemble c(nullptr);
  c.ReadHeader(plain.in());
  EXPECT_EQ(c.GetUndoHeaderWord(), 0);
}

TEST_F(HeaderTest, ImpossibleHeadersAreRefused) {
  // One ensemble serves for all the cases. A refusal leaves its header stage unset, so each later
  // case reaches its own check, and the last line of the test confirms this.
  TEnsemble e(nullptr);
  {
    MemStream s;
    // Above the current 349 with a count of 0, so the count checks pass and the message about a
    // newer version is the one thrown.
    Begin(s, 352);
    try {
      e.ReadHeader(s.in());
      ADD_FAILURE() << "version 352 read";
    } catch (const std::logic_error& err) {
      EXPECT_EQ(std::string(err.what()), "This file was saved with a newer version of Quorbel!\nPlease update your software!");
    }
  }
  struct Case { const char* what; int32_t version, secondary, count; };
  // Each case meets another check: a count where version 349 allows none, a count above 16, and a
  // secondary number before version 100.
  for (const Case& c : {Case{"count 1 at 349", 349, 1, 1}, Case{"count 17", 99, 0, 17},
                        Case{"secondary before 100", 99, 1, 0}}) {
    MemStream s;
    Begin(s, c.version, c.secondary, c.count);
    ExpectRefused([&] { e.ReadHeader(s.in()); }, c.what);
  }
  {
    MemStream s;
    Begin(s, 349);
    // One letter short: the record name must match completely.
    s.str("Ensembl");
    ExpectRefused([&] { e.ReadHeader(s.in()); }, "record name");
  }
  {
    MemStream s;
    unsigned char bad[18];
    std::memcpy(bad, kOpening, 18);
    // Changes one letter inside the opening bytes and leaves their length alone.
    bad[7] = 'x';
    s.raw(bad, 18);
    ExpectRefused([&] { e.ReadHeader(s.in()); }, "opening bytes");
  }
  EXPECT_FALSE(e.HasHeaderStage());
}

TEST_F(HeaderTest, SecondHeaderAndBadClosingAreRefusedWithoutChanges) {
  TEnsemble a(nullptr);
  a.SetSampleRate(96000);
  MemStream s;
  a.WriteHeader(s.out());
  auto bytes = s.bytes();
  // Only the last byte is wrong, so all the fields are read well before the refusal. That the rate
  // stays 44100 and does not become 96000 shows that they went to the stage alone.
  bytes.back() = '}';
  MemStream damaged;
  damaged.raw(bytes.data(), static_cast<unsigned>(bytes.size()));
  TEnsemble b(nullptr);
  ExpectRefused([&] { b.ReadHeader(damaged.in()); }, "closing byte");
  EXPECT_EQ(b.GetSampleRate(), 44100);
  EXPECT_FALSE(b.HasHeaderStage());
  // The failed attempt left no mark, so the same ensemble may still read the good header. After
  // this success a further one is refused.
  b.ReadHeader(s.in());
  EXPECT_EQ(b.GetSampleRate(), 96000);
  ExpectRefused([&] { b.ReadHeader(s.in()); }, "second header");
}

TEST_F(HeaderTest, OldSampleRateCodes) {
  struct Case { int32_t version, stored, expected; };
  // Up to version 142, 98 is added first: 1008 becomes 1106 and gives 44100, 1004 becomes 1102 and
  // gives 132300. Version 150 stores the code itself, and from 151 on the number is the rate, so
  // 1106 stays 1106. Rates of 0 and -5 leave the 44100 of a new ensemble.
  const Case cases[] = {{142, 1008, 44100}, {142, 1004, 132300}, {150, 1115, 20000},
                        {151, 1106, 1106},  {200, 48000, 48000}, {151, 0, 44100}, {151, -5, 44100}};
  for (const Case& c : cases) {
    MemStream s;
    Begin(s, c.version);
    s.str("Ensemble");
    s.i32(c.stored);
    // From version 196 on the control rate, the clock flag and the tempo follow. Version 200 is
    // still below 232, so no table comes behind them.
    if (c.version >= 196) {
      s.i32(400);
      s.i32(0);
      s.f32(120.0f);
    }
    End(s);
    TEnsemble e(nullptr);
    e.ReadHeader(s.in());
    EXPECT_EQ(e.GetSampleRate(), c.expected) << c.version << " " << c.stored;
  }
}

TEST_F(HeaderTest, BadControlRateAndTempoKeepTheEngineValues) {
  // Zero and the negative tempo fail the comparison with 0, NAN and INFINITY the finite test.
  for (float tempo : {0.0f, -10.0f, NAN, INFINITY}) {
    MemStream s;
    Begin(s, 200);
    s.str("Ensemble");
    s.i32(44100);
    s.i32(0);
    s.i32(0);
    s.f32(tempo);
    End(s);
    TEnsemble e(nullptr);
    // Set after construction and equal to none of the stored tempos, so finding 99 again shows
    // that the tempo was not replaced.
    Engine(e)->tempo = 99.0f;
    e.ReadHeader(s.in());
    EXPECT_EQ(Engine(e)->tempo, 99.0f);
    EXPECT_EQ(Engine(e)->control, 400);
  }
}

TEST_F(HeaderTest, Version120ResetsLayoutsOneToEightAndKeepsLayoutZero) {
  TEnsemble e(nullptr);
  // Layout 0 must survive while layouts 3 and 5 fall back to their default positions, since
  // version 120 stores no window records.
  e.MainWindowRecord(0).SetPos(TPoint{1, 2});
  e.MainWindowRecord(3).SetPos(TPoint{3, 4});
  e.GetLayoutSet(0).browser[5].SetPos(TPoint{7, 7});
  MemStream s;
  Begin(s, 120);
  s.str("Ensemble");
  s.i32(1008);  // up to version 142 the menu code is stored 98 lower
  End(s);
  e.ReadHeader(s.in());
  EXPECT_EQ(e.MainWindowRecord(0).GetPos(), (TPoint{1, 2}));
  EXPECT_EQ(e.MainWindowRecord(3).GetPos(), (TPoint{50, 50}));
  EXPECT_EQ(e.GetLayoutSet(0).browser[5].GetPos(), (TPoint{50, 50}));
  EXPECT_EQ(e.GetSampleRate(), 44100);
  // Neither the panel option nor the protected flag is in version 120, so their fixed defaults 1
  // and 0 apply.
  EXPECT_EQ(e.GetPanelOption(), 1);
  EXPECT_FALSE(e.IsProtected());
}

TEST_F(HeaderTest, Version339FormOfTheEmbeddedEnsemble) {
  MemStream s;
  // Version 339 has the protected flag but not yet the deck settings of 340, so the table follows
  // the two words directly and the tool records are bare fields.
  Begin(s, 339);
  s.str("Ensemble");
  s.i32(44100);
  s.i32(800);
  s.i32(0);
  s.f32(140.0f);
  s.i32(0);  // panel option
  s.i32(1);  // protected
  for (int i = 0; i < 128; ++i) s.i32(i);
  // Each layout holds its main record, its browser record and six tool records. Snapshot records
  // begin with version 341.
  for (int layout = 0; layout < 9; ++layout) {
    TWndProperty main;
    main.Setup(1, TPoint{layout, 2 * layout}, TRect{0, 0, 640, 480}, 5);
    main.SetValid(true);
    main.Write(s.out());
    BrowserProperty browser;
    browser.Setup(0, 30 + layout, 40, 0, 0, 300, 500, -1);
    browser.SetValid(true);
    browser.Write(s.out());
    for (int rec = 0; rec < 6; ++rec)  // CtrlBox, PlayerBox, RecorderBox, ModPrpWnd, two dropped
      for (int32_t w : {1, 100 * rec + layout, 7, 0, 0, -2, -2}) s.i32(w);
  }
  End(s);
  // Reading this word intact afterwards proves that the header consumed neither too much nor too
  // little.
  s.i32(0x4B53);  // the next record begins here
  TEnsemble e(nullptr);
  TInOut& in = s.in();
  e.ReadHeader(in);
  int32_t next = 0;
  in.ReadInt32(next);
  EXPECT_EQ(next, 0x4B53);
  EXPECT_EQ(Engine(e)->control, 800);
  EXPECT_EQ(Engine(e)->tempo, 140.0f);
  EXPECT_EQ(e.GetPanelOption(), 0);
  EXPECT_TRUE(e.IsProtected());
  EXPECT_EQ(e.HeaderTable()[127], 127u);
  EXPECT_EQ(e.GetSetBpmBySnapshot(), 0);
  EXPECT_EQ(e.MainWindowRecord(4).GetPos(), (TPoint{4, 8}));
  EXPECT_EQ(e.MainWindowRecord(4).GetRect(), (TRect{0, 0, 640, 480}));
  EXPECT_EQ(e.GetLayoutSet(0).browser[6].GetPos(), (TPoint{36, 40}));
  const TEnsemble::LayoutSet& set0 = e.GetLayoutSet(0);
  EXPECT_EQ(set0.ctrlBox[2].GetPos(), (TPoint{2, 7}));
  EXPECT_EQ(set0.playerBox[2].GetPos(), (TPoint{102, 7}));
  EXPECT_EQ(set0.recorderBox[2].GetPos(), (TPoint{202, 7}));
  EXPECT_EQ(set0.modPrpWnd[2].GetPos(), (TPoint{302, 7}));
  EXPECT_FALSE(set0.playerBox[2].IsValid());  // old tool records keep their default placement
}

TEST_F(HeaderTest, TopLevelInstrumentsOfFilesBeforeVersion100) {
  auto oldInstrument = [](MemStream& s, int32_t channels, const char* snapName) {
    // The words stand in the order in which ReadOldInstrument takes them: packed voice counts,
    // lower and upper note, sustain and hold.
    for (int32_t w : {0x00010203, 10, 110, 64, 66}) s.i32(w);
    s.i32(channels);
    s.i32(-2);  // note shift
    s.i32(1);   // recall by MIDI
    // The channels count up from 5, so the first one, which is the one kept, must come back as 5.
    for (int32_t c = 0; c < channels; ++c) s.i32(c + 5);
    s.str("dropped");
    for (int i = 0; i < 128; ++i) {
      s.str(i == 3 ? snapName : "");
      s.i32(i == 3 ? 1 : 0);
    }
  };
  MemStream s;
  // Version 97 has neither a record name nor a sample rate, so the first instrument follows the
  // version word directly. The count of 2 announces both instruments.
  Begin(s, 97, 0, 2);
  oldInstrument(s, 2, "Warm");
  oldInstrument(s, 1, "Other");
  End(s);
  TEnsemble e(nullptr);
  e.Clear();
  e.ReadHeader(s.in());
  // The second instrument must be read to its end although nothing of it is kept.
  EXPECT_EQ(s.position(), s.size());
  TInstr* root = e.GetRootModule()->mpInstr;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetLowerNote(), 10);
  EXPECT_EQ(root->GetUpperNote(), 110);
  EXPECT_EQ(root->GetNoteShift(), -2);
  EXPECT_EQ(root->GetRecallByMidi(), 1);
  EXPECT_EQ(root->GetReceiveChannel(), 5);
  EXPECT_EQ(root->GetPackedVoiceCounts(), 0x00010203);
  // "Warm" belongs to the first instrument; "Other" here would mean that the dropped one had
  // overwritten it.
  EXPECT_EQ(root->GetCurrentBank()->mSnapName[3], TStr("Warm"));
  EXPECT_EQ(root->GetCurrentBank()->mUsed[3], 1);
  EXPECT_EQ(root->GetLastUsedSnapshot(), 3);

  MemStream bad;
  Begin(bad, 97, 0, 1);
  // One channel more than the 16 allowed.
  oldInstrument(bad, 17, "x");
  End(bad);
  TEnsemble f(nullptr);
  ExpectRefused([&] { f.ReadHeader(bad.in()); }, "17 receive channels");
}

}  // namespace

namespace {

TEST_F(HeaderTest, CutAndDamagedHeadersNeverCrash) {
  TEnsemble a(nullptr);
  MemStream s;
  a.WriteHeader(s.out());
  const auto bytes = s.bytes();
  // A header that still reads is accepted, as is one refused with a logic_error that leaves the
  // stage unset. Another kind of exception would leave the lambda and fail the test.
  auto attempt = [](const std::vector<uint8_t>& data) {
    MemStream m;
    if (!data.empty()) m.raw(data.data(), static_cast<unsigned>(data.size()));
    TEnsemble e(nullptr);
    try {
      e.ReadHeader(m.in());
    } catch (const std::logic_error&) {
      EXPECT_FALSE(e.HasHeaderStage());
    }
  };
  // Cuts the header at every 97th length, beginning with an empty stream; the complete header is
  // not among them.
  for (size_t n = 0; n < bytes.size(); n += 97) attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
  uint32_t seed = 777;
  for (int round = 0; round < 40; ++round) {
    auto damaged = bytes;
    seed = seed * 1103515245u + 12345u;
    // The damage falls on bytes 18 to 77, behind the opening bytes, so it reaches the version word
    // and the fields after it. The fixed seed makes each run damage the same places.
    damaged[18 + (seed >> 8) % 60] = static_cast<uint8_t>(seed >> 24);
    attempt(damaged);
  }
}

}  // namespace

namespace {

// A Recorder controller that starts without a file, as a new one does.
struct NamedDeck : IRecordDeck {
  TStr name;
  TStr GetFileName() const override { return name; }
  void SetFileName(const TStr& path) override { name = path; }
};

// A Recorder file whose folder is missing on this machine is not given to the controller, but
// saving the ensemble again keeps it.
TEST_F(HeaderTest, ARecorderFileInAMissingFolderIsKeptOnSaving) {
  // Starts from the installed hooks and not from empty ones, so the engine hook of SetUp stays;
  // TearDown restores the former hooks afterwards.
  EnsembleHooks h = GetEnsembleHooks();
  h.createRecordDeck = [](TEnsemble*) -> IRecordDeck* { return new NamedDeck; };
  SetEnsembleHooks(h);
  TEnsemble a(nullptr);
  a.SetRecorderFileName(TStr("/no/such/folder/take.wav"));
  // Emptying the controller's name makes WriteHeader fall back on the name held by the ensemble.
  static_cast<NamedDeck*>(a.GetRecordDeck())->name = TStr();
  MemStream first;
  a.WriteHeader(first.out());
  TEnsemble b(nullptr);
  b.ReadHeader(first.in());
  // The folder does not exist, so the controller was never given the name.
  EXPECT_TRUE(static_cast<NamedDeck*>(b.GetRecordDeck())->name.IsEmpty());
  MemStream second;
  // The second saving is the point of the test: the name can only come from what the ensemble kept
  // when reading.
  b.WriteHeader(second.out());
  TEnsemble c(nullptr);
  c.ReadHeader(second.in());
  EXPECT_EQ(c.GetRecorderFileName().ToStd(), "/no/such/folder/take.wav");
}

}  // namespace
