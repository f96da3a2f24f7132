// Shared tables: sizes, clients, undo, reading, table files and text imports.
#include "audiofiles/RealArray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "qb/ProgramFileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/TableAccess.h"

namespace {

// Gives each test installed table services, an ensemble of its own and a sink that catches message
// boxes, so that tests can check the text and the number of messages. Written and Read take a
// table through the file format in memory; tests that need a real path get one from Temp.
class RealArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallTableServices(); }
  // The process id keeps test processes that run side by side apart. Within one process the same
  // name gives the same path again, so tests remove what they create.
  std::string Temp(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("realarray_" + std::to_string(::getpid()) + "_" + name)).string();
  }
  void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // The bytes are copied out because the memory file ends with this call.
  std::vector<uint8_t> Written(TRealArray& t) {
    MemoryFile out;
    out.openOwned(2, 256, 256);
    t.WriteTableFile(out);
    return std::vector<uint8_t>(out.data(), out.data() + out.usedSize());
  }
  // Taking the bytes by value gives openBuffer a writable buffer that outlives in and leaves the
  // caller's vector alone.
  bool Read(TRealArray& t, std::vector<uint8_t> bytes) {
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    return t.ReadTableFile(in);
  }
  // Stores v with the lowest byte first, so 100000 (0x186A0) becomes A0 86 01 00. Going through
  // uint32_t makes the shifts well defined for negative values too. The vector must already reach
  // at + 4 bytes.
  static void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
  platform::RecordingMessageBoxSink sink;
  // It holds the address of sink and is declared after it, so it is destroyed first.
  platform::ScopedMessageBoxSink scope{&sink};
  // As a member of the fixture it outlives the tables that the test bodies create on the stack.
  TEnsemble ensemble{nullptr};
};

// A refused Resize returns 1 and must leave the old size and values in place; the value 5 in the
// last cell shows whether they survived.
TEST_F(RealArrayTest, ResizeRefusesEmptyAndOverflowingSizes) {
  TRealArray t(&ensemble);
  EXPECT_EQ(t.Resize(3, 2), 0);
  EXPECT_EQ(t.mWidth * t.mHeight, 6);
  t.At(2, 1) = 5.0f;
  // 65536 × 65537 wraps to 65536 in 32 bits; the 64-bit bound refuses it.
  for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {4, 0}, {-1, -1}, {65536, 65537}}) {
    EXPECT_EQ(t.Resize(w, h), 1) << w << "x" << h;
    EXPECT_EQ(t.mWidth, 3);
    EXPECT_EQ(t.At(2, 1), 5.0f);
  }
  // SetSize keeps values by column and row, not by index: cell (2, 1) moves from index 5 at width
  // 3 to index 6 at width 4. New cells are 0.
  t.SetSize(4, 3);
  EXPECT_EQ(t.At(2, 1), 5.0f);
  EXPECT_EQ(t.At(3, 2), 0.0f);
}

TEST_F(RealArrayTest, ClientsShareAndTheLastDeletes) {
  // The table must be on the heap, because removing its last client deletes it.
  auto* t = new TRealArray(&ensemble);
  TSModul a(&ensemble, nullptr, 0), b(&ensemble, nullptr, 0);
  t->Register(&a);
  // Registering the same module again adds no client, so one Unregister is enough to remove it.
  t->Register(&a);
  t->Register(&b);
  EXPECT_EQ(t->ClientCount(), 2);
  t->Unregister(&a);
  EXPECT_EQ(ensemble.TableList().size(), 1u);
  // From here t points to a deleted table, so the check can only look at the ensemble's list.
  t->Unregister(&b);
  EXPECT_TRUE(ensemble.TableList().empty());
}

// Undo exchanges the table with its stored copy, size included, so a second Undo brings the edit
// back: 2 wide with 1, then 3 wide with 7 again.
TEST_F(RealArrayTest, UndoTwiceRestoresTheEdit) {
  TRealArray t(&ensemble);
  t.Resize(2, 1);
  t.At(0, 0) = 1.0f;
  ASSERT_EQ(t.StoreUndoCopy(), 1);
  t.SetSize(3, 1);
  t.At(0, 0) = 7.0f;
  EXPECT_TRUE(t.CanUndo());
  EXPECT_EQ(t.Undo(), 1);
  EXPECT_EQ(t.mWidth, 2);
  EXPECT_EQ(t.At(0, 0), 1.0f);
  EXPECT_EQ(t.Undo(), 1);
  EXPECT_EQ(t.mWidth, 3);
  EXPECT_EQ(t.At(0, 0), 7.0f);
  // Without a stored copy Undo reports 0 and there is nothing to exchange.
  TRealArray other(&ensemble);
  EXPECT_FALSE(other.CanUndo());
  EXPECT_EQ(other.Undo(), 0);
}

TEST_F(RealArrayTest, ReadingQuantisingAndColours) {
  TRealArray t(&ensemble);
  t.Resize(4, 1);
  for (int i = 0; i < 4; ++i) t.At(i, 0) = static_cast<float>(i + 1);
  // With wrapping, -0.5 becomes 3.5 in a table 4 wide, and the mean of 4 and 1 is 2.5.
  EXPECT_FLOAT_EQ(t.ReadValue(-0.5f, 0, 1, false), 2.5f);  // halfway between column 3 and 0
  // With clamping, position 7 stops at the last column, which holds 4.
  EXPECT_FLOAT_EQ(t.ReadValue(7.0f, 0, 0, true), 4.0f);
  EXPECT_FLOAT_EQ(t.ReadValue(1.5f, 0, 1, true), 2.5f);
  EXPECT_FLOAT_EQ(t.ReadValue(std::numeric_limits<float>::quiet_NaN(), 0, 3, false), 1.0f);
  // A position that is not finite reads column 0. That holds under clamping too, where infinity
  // might be expected to give the last column.
  EXPECT_FLOAT_EQ(t.ReadValue(std::numeric_limits<float>::infinity(), 0, 3, true), 1.0f);
  t.mQuantizeStep = 0.25f;
  // Values go to the nearest multiple of the step: 0.3 / 0.25 is 1.2 and rounds to 1 step, 0.4 /
  // 0.25 is 1.6 and rounds to 2.
  EXPECT_FLOAT_EQ(t.QuantizeValue(0.3f), 0.25f);
  EXPECT_FLOAT_EQ(t.QuantizeValue(0.4f), 0.5f);
  t.mMinValue = t.mMaxValue = 2.0f;
  t.Resize(4, 1);  // recomputes the colour scale of an empty range
  t.At(0, 0) = 1.0f;
  t.At(1, 0) = 3.0f;
  // With minimum and maximum both 2 there is no range to scale by: 1 lies below it and gets the
  // lowest index, 3 lies above it and gets 512.
  EXPECT_EQ(t.ColourIndex(0, 0), 0);
  EXPECT_EQ(t.ColourIndex(1, 0), 512);
  EXPECT_EQ(t.ColourIndex(2, 0), 513);
  // Column 9 is outside the table and gets 513, one beyond the index of the highest values,
  // instead of a read past the data.
  EXPECT_EQ(t.ColourIndex(9, 0), 513);
}

TEST_F(RealArrayTest, NormalizedPositionsFollowModeAndRange) {
  TRealArray t(&ensemble);
  t.Resize(4, 3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    bool alongY;
    float position;
    // Works as two bits: 1 keeps the fraction along X, 2 keeps it along Y, 3 keeps both and 0
    // truncates both. So 2.5 along X stays 2.5 in mode 1 but becomes 2 in mode 2.
    int32_t interpolation;
    int32_t rangeMode;  // 0 wrap, 1 clamp
    float expected;
  };
  // Wrapping works modulo 4 along X and modulo 3 along Y: 5.5 gives 1.5 and -0.25 along Y gives
  // 2.75. The position -1e-8 is the edge case: adding 4 rounds to exactly 4.0 in a float, which is
  // already outside, so the result must be 0. Clamping stops at the last index, 3 or 2, and
  // positions that are not finite give 0 in both range modes.
  const Case cases[] = {
      {false, 2.5f, 0, 0, 2.0f},    {false, 2.5f, 1, 0, 2.5f},   {false, 2.5f, 2, 0, 2.0f},
      {false, -0.5f, 1, 0, 3.5f},   {false, -0.5f, 0, 0, 3.0f},  {false, 5.5f, 3, 0, 1.5f},
      {false, 4.0f, 1, 0, 0.0f},    {false, -1e-8f, 1, 0, 0.0f}, {false, 7.0f, 1, 1, 3.0f},
      {false, -2.0f, 3, 1, 0.0f},   {false, 2.75f, 0, 1, 2.0f},  {true, 4.5f, 2, 0, 1.5f},
      {true, 4.5f, 1, 0, 1.0f},     {true, 9.0f, 3, 1, 2.0f},    {true, -0.25f, 3, 0, 2.75f},
      {false, nan, 1, 0, 0.0f},     {false, nan, 3, 1, 0.0f},    {true, inf, 2, 0, 0.0f},
      {true, -inf, 3, 1, 0.0f},     {false, inf, 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    TArrayModParams params;
    params.mInterpolation = c.interpolation;
    params.mRangeMode = c.rangeMode;
    const float got = c.alongY ? t.NormalizeY(c.position, &params) : t.NormalizeX(c.position, &params);
    EXPECT_FLOAT_EQ(got, c.expected) << (c.alongY ? "Y " : "X ") << c.position << " mode " << c.interpolation
                                     << " range " << c.rangeMode;
  }
  // Without parameters a position wraps and is truncated.
  EXPECT_FLOAT_EQ(t.NormalizeX(5.5f, nullptr), 1.0f);
  // -0.5 wraps to 2.5 in a height of 3 and is then cut to 2.
  EXPECT_FLOAT_EQ(t.NormalizeY(-0.5f, nullptr), 2.0f);
}

TEST_F(RealArrayTest, TableFileRoundTripAndLayout) {
  TRealArray t(&ensemble);
  std::vector<uint8_t> bytes = Written(t);
  // A table that was never sized still writes a header: two zero words, then the version word 1 at
  // byte 8.
  const std::vector<uint8_t> head{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  t.Resize(3, 2);
  t.At(1, 1) = 0.5f;
  // The value range and mFileWord are changed from their defaults so that the check fails if the
  // file does not carry them.
  t.mMaxValue = 4.0f;
  t.mFileWord = 9;
  TRealArray back(&ensemble);
  ASSERT_TRUE(Read(back, Written(t)));
  EXPECT_EQ(back.mWidth, 3);
  EXPECT_EQ(back.mHeight, 2);
  EXPECT_EQ(back.At(1, 1), 0.5f);
  EXPECT_EQ(back.mMaxValue, 4.0f);
  EXPECT_EQ(back.mFileWord, 9);
}

// A display that records every value it is given.
class RecordingProgress : public TBase, public IProgress {
 public:
  void SetValue(int value) override { values.push_back(value); }
  // Only SetValue counts here, because the test compares the exact sequence of values.
  void SetAuxiliary(int) override {}
  void Step() override {}
  std::vector<int> values;
};

TEST_F(RealArrayTest, LargeTablesAreWrittenAndReadInBlocksWithProgress) {
  TRealArray t(&ensemble);
  // The expected reports match 10000 and 20000 of the 25000 values; after the last 5000 there is
  // no further report. The marker in the last cell shows that this shorter remainder is written
  // and read as well.
  t.Resize(25000, 1);
  t.At(24999, 0) = 3.0f;
  RecordingProgress display;
  t.SetParent(&display, 0, 100);
  const std::vector<uint8_t> bytes = Written(t);
  // The header takes 124 bytes and each value 4, so the file is 100124 bytes long.
  EXPECT_EQ(bytes.size(), 124u + 25000u * 4u);
  // The worker reports 40 and 80 percent; its mapping onto the parent's scale may truncate a
  // hair below.
  const auto near = [](const std::vector<int>& got, std::vector<int> want) {
    // A failed assertion leaves only this lambda, but that is enough to keep the loop from
    // indexing past want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << i;
  };
  near(display.values, {40, 80});
  EXPECT_EQ(t.LastPercent(), 80);
  EXPECT_EQ(t.Title(), "Saving Table File... ");
  // Reading reports the same way, into the part of the parent the worker is attached to.
  TRealArray back(&ensemble);
  // The path is set before reading because the title shown while loading is built from it.
  back.SetPath("big.vtf");
  RecordingProgress reading;
  // The worker's 0 to 100 is mapped onto 50 to 100 here: 40 percent becomes 50 + 20 = 70 and 80
  // percent becomes 90. LastPercent stays on the worker's own scale and still says 80.
  back.SetParent(&reading, 50, 100);
  ASSERT_TRUE(Read(back, bytes));
  near(reading.values, {70, 90});
  EXPECT_EQ(back.LastPercent(), 80);
  EXPECT_EQ(back.Title(), "Loading big.vtf...");
  EXPECT_EQ(back.At(24999, 0), 3.0f);
  // A small table opens no display.
  TRealArray small(&ensemble);
  RecordingProgress none;
  small.SetParent(&none, 0, 100);
  Written(small);
  EXPECT_TRUE(none.values.empty());
}

TEST_F(RealArrayTest, BadTableFilesLeaveTheTableUnchanged) {
  TRealArray source(&ensemble);
  source.Resize(4, 4);
  const std::vector<uint8_t> good = Written(source);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> version2 = good, width0 = good, huge = good;
  // The version word is at byte 8 and the width at byte 12, so each copy is damaged in one field
  // and the rest of the header stays valid.
  Put32(version2, 8, 2);
  Put32(width0, 12, 0);
  // 100000 × 4 values need 1.6 million bytes, while the file has 124 + 64 = 188 in all. The size
  // has to be checked against the file before the table is touched.
  Put32(huge, 12, 100000);  // declares far more values than the file holds
  // Damage up to the version word, or a header cut short, is reported as an unknown format. A size
  // that is impossible or not covered by the bytes is reported as a failed allocation, even when
  // only the last 3 bytes are gone.
  std::vector<Case> cases{
      {"version 2", version2, "Unknown table file format!"},
      {"width 0", width0, "Unable to allocate the requested amount of memory for the table!"},
      {"more values than bytes", huge, "Unable to allocate the requested amount of memory for the table!"},
      {"truncated values", std::vector<uint8_t>(good.begin(), good.end() - 3),
       "Unable to allocate the requested amount of memory for the table!"},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30), "Unknown table file format!"},
  };
  for (const Case& c : cases) {
    TRealArray t(&ensemble);
    // Size and value differ from those of the source, so even a partly applied file would show.
    t.Resize(2, 1);
    t.At(1, 0) = 3.0f;
    // Cleared for each case, so the count below means one message for this file.
    sink.shown.clear();
    EXPECT_FALSE(Read(t, c.bytes)) << c.name;
    EXPECT_EQ(t.mWidth, 2) << c.name;
    EXPECT_EQ(t.At(1, 0), 3.0f) << c.name;
    ASSERT_EQ(sink.shown.size(), 1u) << c.name;
    EXPECT_EQ(sink.shown[0].text, c.message) << c.name;
  }
}

// A damaged table file the user opens into a module is refused in one message that names the
// file and what it should have been, whatever the damage: empty, cut at byte 8, cut in half, a
// width beyond the file, an ensemble under its name, a folder under its name.
TEST_F(RealArrayTest, ADamagedTableFileOpenedByTheUserIsNamedInOneMessage) {
  TRealArray source(&ensemble);
  source.Resize(8, 8);
  const std::vector<uint8_t> good = Written(source);
  std::vector<uint8_t> flipped = good;
  // Inverting all bits of the width turns 8 into -9.
  for (size_t i = 12; i < 16; ++i) flipped[i] = static_cast<uint8_t>(~flipped[i]);
  const std::vector<uint8_t> ensembleBytes = {0x3A, 0x01, 0x01, 0x00, 0x00, 0x5D, 0x01, 0x00, 0x00, 0x08};
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"cut8", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"half", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"flipped", flipped},
      {"other", ensembleBytes},
      {"folder", {}}};
  // One module serves all cases; a refused file must not leave it with a table.
  TSModul module(&ensemble, nullptr, 0);
  for (const auto& [kind, bytes] : cases) {
    SCOPED_TRACE(kind);
    const std::string path = Temp(std::string(kind) + ".vtf");
    if (std::string(kind) == "folder") {
      // The path exists but cannot be read as a file, which differs from a missing file.
      std::filesystem::create_directory(path);
    } else {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    }
    sink.shown.clear();
    // Counted before opening, so a table created for the attempt and left in the list would be
    // noticed.
    const size_t tables = ensemble.TableList().size();
    EXPECT_EQ(TRealArray::GetOrCreateFromFile(TStr::FromStd(path), &module, &ensemble), nullptr);
    ASSERT_EQ(sink.shown.size(), 1u);
    // Reading a damaged table directly shows a format or memory message of its own. Opened this
    // way, that message must not appear next to this one.
    EXPECT_EQ(sink.shown[0].text, "Not a valid Table file !\n" + path);
    EXPECT_EQ(ensemble.TableList().size(), tables);
    // Removes the file or the empty folder alike, so the next run can create the path again.
    std::filesystem::remove(path);
  }
}

TEST_F(RealArrayTest, RandomAndDamagedTableFilesNeverChangeTheTable) {
  TRealArray source(&ensemble);
  source.Resize(5, 3);
  const std::vector<uint8_t> good = Written(source);
  // The fixed seed gives the same sequence of damaged files in each run, so a failing round can be
  // repeated.
  uint32_t seed = 12345;
  // The product wraps modulo 2^32 by the rules for unsigned numbers. Byte values are taken from
  // the top 8 bits, since the low bits of such a generator repeat quickly.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> bytes = good;
    if (round % 2 == 0) {
      // The good file has 124 + 15 × 4 = 184 bytes, so the random ones run from 0 to 191 bytes and
      // can also be slightly longer than a real file.
      bytes.resize(next() % (good.size() + 8));
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(next() >> 24);
      if (bytes.size() >= 12) Put32(bytes, 8, 1);  // past the version word now and then
    } else {
      // The changes fall into the first 60 bytes, which lie within the header. The cut comes
      // afterwards, so these indices stay inside the vector.
      for (int flips = 0; flips < 4; ++flips) bytes[next() % 60] = static_cast<uint8_t>(next() >> 24);
      bytes.resize(next() % (good.size() + 1));
    }
    TRealArray t(&ensemble);
    t.Resize(2, 2);
    t.At(1, 1) = 9.0f;
    // Damage may by chance still leave a readable file, so both outcomes are allowed. A refusal
    // must keep the old table, and an accepted table must not claim more values than the bytes
    // could hold.
    if (!Read(t, bytes)) {
      EXPECT_EQ(t.mWidth, 2);
      EXPECT_EQ(t.At(1, 1), 9.0f);
    } else {
      // The product is formed in 64 bits, so that a huge size cannot wrap into a plausible one.
      EXPECT_GE(int64_t{t.mWidth} * t.mHeight * 4, 1);
      EXPECT_LE(int64_t{t.mWidth} * t.mHeight * 4, static_cast<int64_t>(bytes.size()));
    }
  }
}

TEST_F(RealArrayTest, TextImports) {
  const std::string path = Temp("t.txt");
  struct Case {
    const char* text;
    int32_t width;
    float min, max;
  };
  // Reading stops at the first word that is no finite number: "5 nan 7" gives the single value 5
  // and "2 x 4" the single value 2. An empty text still returns 0 but leaves the table 2 wide with
  // its range of 0 to 1.
  for (const Case& c : std::vector<Case>{{"3 1 2", 3, 1, 3}, {"", 2, 0, 1}, {"5 nan 7", 1, 5, 5}, {"2 x 4", 1, 2, 2}}) {
    WriteText(path, c.text);
    TRealArray t(&ensemble);
    t.Resize(2, 1);
    EXPECT_EQ(t.ImportText(path.c_str()), 0) << c.text;
    EXPECT_EQ(t.mWidth, c.width) << c.text;
    EXPECT_EQ(t.mMinValue, c.min) << c.text;
    EXPECT_EQ(t.mMaxValue, c.max) << c.text;
  }
  WriteText(path, "3 1 2");
  TRealArray t(&ensemble);
  t.ImportText(path.c_str());
  EXPECT_EQ(t.At(0, 0), 3.0f);
  EXPECT_EQ(t.mFillValue, 1.0f);
  TRealArray none(&ensemble);
  // A file that cannot be opened returns 1, unlike an empty one.
  EXPECT_EQ(none.ImportText((path + ".missing").c_str()), 1);
  // Reloading a text table makes it unmodified; a text file that is gone is reported.
  t.SetPath(TStr(path.c_str()));
  t.At(0, 0) = 9.0f;
  // Set by hand so that the checks can tell a reload that clears the mark from one that leaves it.
  t.mUnsaved = 1;
  EXPECT_EQ(t.Reload(nullptr), 0);
  EXPECT_EQ(t.At(0, 0), 3.0f);
  EXPECT_EQ(t.mUnsaved, 0);
  std::remove(path.c_str());
  sink.shown.clear();
  // After a failed reload the edits exist only in memory, so the mark must stay.
  t.mUnsaved = 1;
  EXPECT_EQ(t.Reload(nullptr), 1);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.shown[0].text.find("t.txt"), std::string::npos);
  EXPECT_EQ(t.mUnsaved, 1);
}

TEST_F(RealArrayTest, ModulesOpeningOneFileShareOneTable) {
  const std::string path = Temp("shared.vtf");
  {
    // This table has to be gone before the file is opened below. Saving names the table after the
    // path, and a listed table with that name would be handed back instead of one read from the
    // file.
    TRealArray t(&ensemble);
    t.Resize(3, 1);
    t.At(2, 0) = 0.75f;
    ASSERT_EQ(t.SaveToFile(path.c_str()), 0);
  }
  TSModul a(&ensemble, nullptr, 0), b(&ensemble, nullptr, 0);
  // No ensemble is passed, since the module is enough to place the table.
  TRealArray* ta = TRealArray::GetOrCreateFromFile(path.c_str(), &a, nullptr);
  ASSERT_NE(ta, nullptr);
  // The second module gets the same pointer and is registered as a further client, so an edit made
  // through one module is seen by the other.
  EXPECT_EQ(TRealArray::GetOrCreateFromFile(path.c_str(), &b, nullptr), ta);
  EXPECT_EQ(ta->ClientCount(), 2);
  EXPECT_EQ(a.mpTable, ta);
  TableFields fields;
  ASSERT_TRUE(GetTableAccess().GetFields(ta, fields));
  EXPECT_EQ(fields.dx, 3);
  EXPECT_EQ(fields.values[2], 0.75f);
  // While the table is busy, access to its fields is refused. The mark has to be taken back before
  // the fields can be read again.
  ta->SetBusy(1);
  EXPECT_FALSE(GetTableAccess().GetFields(ta, fields));
  ta->SetBusy(0);
  // Reload reads the file again; a damaged file leaves the table as it was.
  ta->At(2, 0) = 0.0f;
  EXPECT_EQ(ta->Reload(&a), 0);
  EXPECT_EQ(ta->At(2, 0), 0.75f);
  WriteText(path, "garbage");
  EXPECT_EQ(ta->Reload(&a), 1);
  EXPECT_EQ(ta->At(2, 0), 0.75f);
  {
    // The inner block ends this table before the list is checked for being empty.
    TRealArray unnamed(&ensemble);
    EXPECT_EQ(unnamed.Reload(nullptr), 1);
    EXPECT_EQ(sink.shown.back().text, "Can't reload an unnamed file!");
  }
  ta->ReleaseFromModule(&a);
  // The last release deletes the table, so ta must not be used after this.
  ta->ReleaseFromModule(&b);
  EXPECT_TRUE(ensemble.TableList().empty());
  std::remove(path.c_str());

  sink.shown.clear();
  // The file is gone and no listed table bears its name, so opening has to fail with a message.
  EXPECT_EQ(TRealArray::GetOrCreateFromFile(path.c_str(), &a, nullptr), nullptr);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.shown.back().text.find("Cannot open"), std::string::npos);
}

TEST_F(RealArrayTest, AudioFilesImportAsOneRow) {
  InstallAudioFileFactory();
  struct Case {
    const char* name;
    uint16_t channels, bits;
    std::string data;
  };
  // The length is given because the data contains zero bytes, at which a plain C string would end.
  // The first sample is 0x4000, or 16384 / 32768 = 0.5.
  const std::string mono16("\x00\x40\x00\xc0\x00\x00", 6);                // 0.5, -0.5, 0
  // 18 bytes are 3 frames of 2 channels with 3 bytes each. 0x400000 / 0x800000 is again 0.5, and
  // both channels hold the same samples, so the expected row is the same as for mono.
  const std::string stereo24("\x00\x00\x40\x00\x00\x40\x00\x00\xc0\x00\x00\xc0\x00\x00\x00\x00\x00\x00", 18);
  for (const Case& c : std::vector<Case>{{"mono 16", 1, 16, mono16}, {"stereo 24", 2, 24, stereo24}}) {
    // Replaces the space in the case name, at index 4 or 6, to get a plain file name.
    const std::string path = Temp(std::string(c.name).replace(c.name[0] == 'm' ? 4 : 6, 1, "_") + ".wav");
    audiofiles_test::WriteFile(path, audiofiles_test::Wav(1, c.channels, 22050, c.bits, c.data).b);
    TRealArray* t = TRealArray::GetOrCreateFromFile(path.c_str(), nullptr, &ensemble);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->mWidth, 3) << c.name;
    EXPECT_EQ(t->mHeight, 1) << c.name;
    EXPECT_EQ(t->mMinValue, -1.0f);
    // The range is set to the full scale of audio, not to the extremes found, which are 0.5 and
    // -0.5.
    EXPECT_EQ(t->mMaxValue, 1.0f);
    EXPECT_FLOAT_EQ(t->At(0, 0), 0.5f) << c.name;
    EXPECT_FLOAT_EQ(t->At(1, 0), -0.5f) << c.name;
    EXPECT_EQ(t->At(2, 0), 0.0f) << c.name;
    EXPECT_EQ(t->mXUnits.GetSampleRate(), 22050.0f);
    // Without a module the table has no client whose removal would delete it, so the test does so.
    delete t;
    std::remove(path.c_str());
  }
  // A 2 × 3 table goes out as 6 mono 16-bit frames, rows one after the other, and comes back.
  TRealArray grid(&ensemble);
  grid.Resize(2, 3);
  // Steps of 0.125 are multiples of 1 / 32768 and fit in 16 bits without rounding.
  for (int i = 0; i < 6; ++i) grid.mpData[i] = 0.125f * static_cast<float>(i);
  const std::string out = Temp("export.wav");
  EXPECT_EQ(grid.ExportAudio(out.c_str()), 1);
  EXPECT_EQ(std::string(grid.GetPath().CStr()), out);
  EPtr<IAudioFile> written = audiofiles_test::Open(out);
  EXPECT_EQ(written->GetFrameCount(), 6);
  EXPECT_EQ(written->GetNumChannels(), 1);
  EXPECT_EQ(written->GetBitsPerSample(), 16);
  // The lookup by path finds grid itself, so back points to a local table and must not be deleted.
  TRealArray* back = TRealArray::GetOrCreateFromFile(out.c_str(), nullptr, &ensemble);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back, &grid);  // the exported table now belongs to the file
  // The return value is 1 here as well as after the successful export, so it is the path that
  // tells them apart: it keeps the name of the last file written.
  EXPECT_EQ(grid.ExportAudio("/nonexistent-dir/x.wav"), 1);
  EXPECT_EQ(std::string(grid.GetPath().CStr()), out);
  std::remove(out.c_str());

  // A WAV into a 4 × 2 region at (1, 1): its first 8 samples, row after row.
  const std::string ramp = Temp("ramp.wav");
  std::string samples;
  for (int i = 1; i <= 10; ++i) samples += std::string{'\0', static_cast<char>(i)};  // i / 128
  audiofiles_test::WriteFile(ramp, audiofiles_test::Wav(1, 1, 44100, 16, samples).b);
  TRealArray region(&ensemble);
  region.Resize(6, 3);
  // Here 1 means success. The region takes 4 × 2 = 8 of the 10 samples and the last two are left
  // out.
  EXPECT_EQ(region.LoadRegionFromFile(ramp.c_str(), 1, 4, 1, 2), 1);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 6; ++i) {
      const bool inside = i >= 1 && i <= 4 && j >= 1;
      // Row 1 holds samples 1 to 4 and row 2 samples 5 to 8, so cell (4, 2) expects (2 - 1) * 4 +
      // 4 = 8, that is 8 / 128.
      const float want = inside ? static_cast<float>((j - 1) * 4 + i) / 128.0f : 0.0f;
      EXPECT_FLOAT_EQ(region.At(i, j), want) << i << "," << j;
    }
  const size_t before = ensemble.TableList().size();
  // The file gives one row of 10 values, wider than the table, so the table grows from 6 to 10
  // columns as well as from 3 to 4 rows.
  EXPECT_EQ(region.AppendRowsFromFile(ramp.c_str()), 1);
  EXPECT_EQ(region.mWidth, 10);
  EXPECT_EQ(region.mHeight, 4);
  EXPECT_FLOAT_EQ(region.At(9, 3), 10.0f / 128.0f);
  EXPECT_EQ(ensemble.TableList().size(), before);  // the source went again
  std::remove(ramp.c_str());

  const std::string bad = Temp("bad.wav");
  audiofiles_test::WriteFile(bad, "RIFF nonsense");
  sink.shown.clear();
  // A refused audio file must not leave behind the table that was meant to receive it.
  const size_t tables = ensemble.TableList().size();
  EXPECT_EQ(TRealArray::GetOrCreateFromFile(bad.c_str(), nullptr, &ensemble), nullptr);
  EXPECT_FALSE(sink.shown.empty());
  EXPECT_EQ(ensemble.TableList().size(), tables);
  std::remove(bad.c_str());
}

// Records what the table views of each module are told.
struct RecordingViewNotice : ITableViewNotice {
  std::vector<std::pair<TSModul*, std::string>> seen;  // ("" for a refresh)
  void RefreshTableViews(TSModul* m) override { seen.emplace_back(m, ""); }
  void SetTableViewTitle(TSModul* m, const TStr& title) override { seen.emplace_back(m, title.ToStd()); }
};

TEST_F(RealArrayTest, ClientViewsHearOfUndoAndNames) {
  RecordingViewNotice notice;
  // The notice is reached through a global pointer to a local object, so it has to be taken out
  // again before the test ends.
  SetTableViewNotice(&notice);
  TRealArray t(&ensemble);
  TSModul a(&ensemble, nullptr, 0), b(&ensemble, nullptr, 0);
  // b is registered before a, so the expected lists show that views are told in the order of
  // registration.
  t.Register(&b);
  t.Register(&a);
  using Seen = std::vector<std::pair<TSModul*, std::string>>;
  t.SetPath("one.vtf");
  EXPECT_EQ(notice.seen, (Seen{{&b, "one.vtf"}, {&a, "one.vtf"}}));
  notice.seen.clear();
  t.SetSize(2, 2);  // a resize re-reads the table, which is no view notice of its own
  EXPECT_TRUE(notice.seen.empty());
  // Nothing has been stored yet, so Undo fails and there is no change to announce.
  EXPECT_EQ(t.Undo(), 0);
  EXPECT_TRUE(notice.seen.empty());
  ASSERT_EQ(t.StoreUndoCopy(), 1);
  EXPECT_EQ(t.Undo(), 1);
  // An undo asks for one refresh per client and leaves the titles alone.
  EXPECT_EQ(notice.seen, (Seen{{&b, ""}, {&a, ""}}));
  notice.seen.clear();
  EXPECT_EQ(t.SaveToFile("/nonexistent-dir/x.vtf"), 1);  // a failed save names nothing
  EXPECT_TRUE(notice.seen.empty());
  const std::string path = Temp("named.vtf");
  EXPECT_EQ(t.SaveToFile(path.c_str()), 0);
  EXPECT_EQ(notice.seen, (Seen{{&b, path}, {&a, path}}));
  std::remove(path.c_str());
  t.Unregister(&a);
  // With no notice installed, the SetPath below must still work and simply tells nobody.
  SetTableViewNotice(nullptr);
  notice.seen.clear();
  t.SetPath("two.vtf");
  EXPECT_TRUE(notice.seen.empty());
  // b stays registered until the table goes; ~TRealArray forgets it without deleting again.
}

TEST_F(RealArrayTest, TableFileTypeTakesBothExtensions) {
  VM::QB::RegisterBuiltinFileTypes();
  VM::QB::RegisterProgramFileTypes();
  VM::QB::FileTypeHandle type = TableFileType();
  ASSERT_NE(type, nullptr);
  // Both extensions lead to one type: "zir" is its first extension, and looking up "vtf" finds the
  // same handle.
  EXPECT_STREQ(VM::QB::FirstExtensionOf(type), "zir");
  EXPECT_EQ(VM::QB::FindFileTypeByExtension("vtf"), type);
  // Unregistered, the table no longer names the type.
  VM::QB::UnregisterProgramFileTypes();
  EXPECT_EQ(TableFileType(), nullptr);
}

TEST_F(RealArrayTest, FailedSaveKeepsNameAndUnsaved) {
  TRealArray t(&ensemble);
  t.SetPath("old.vtf");
  t.mUnsaved = 1;
  // The new name and the cleared mark may only be taken over once the file is written, so after
  // this failure the table is still "old.vtf" and unsaved.
  EXPECT_EQ(t.SaveToFile("/nonexistent-dir/x.vtf"), 1);
  EXPECT_EQ(std::string(t.GetPath().CStr()), "old.vtf");
  EXPECT_EQ(t.mUnsaved, 1);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.shown.back().text.find("Error while writing"), std::string::npos);
}

}  // namespace
