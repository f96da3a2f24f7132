// Tests of the in-port and out-port records: byte fixtures of the current form, older forms.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "structure/Port.h"
#include "structure/PortTestSupport.h"

using namespace porttest;

namespace {

using Bytes = std::string;

// The length is given because the literal contains zero bytes; without it the string would end at
// the first one, after two bytes.
const Bytes kInFrame("\x5B\x07\x00\x00\x00KInPort\x01\x00\x00\x00", 16);
const Bytes kOutFrame("\x5B\x08\x00\x00\x00KOutPort\x01\x00\x00\x00", 17);

// Lowest byte first, as in the records: 309 becomes 35 01 00 00 in hex. The cast to unsigned makes
// the shift well defined for negative values, so -1 becomes four FF bytes.
Bytes I32(int32_t v) {
  Bytes b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return b;
}

// The length, then the characters without a terminating zero: "nm" takes 6 bytes.
Bytes Str(const std::string& s) { return I32(static_cast<int32_t>(s.size())) + s; }

Bytes Written(MemoryFile& f) { return Bytes(reinterpret_cast<const char*>(f.data()), f.usedSize()); }

// A stream reading the bytes (kept alive by the caller).
struct Reader {
  // The file reads from the copied bytes, not from the argument, so a temporary can be passed. The
  // member order matters: bytes must be built before file and outlive it.
  explicit Reader(const Bytes& b) : bytes(b) { file.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size())); }
  Bytes bytes;
  MemoryFile file;
};

struct Writer {
  Writer() { file.openOwned(2, 0, 256); }
  MemoryFile file;
};

// Catches the messages that failing reads show. The sink is declared first, so the scope that
// points to it is destroyed before it.
struct Quiet {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope{&sink};
};

}  // namespace

TEST(PortRecords, InputWithEntryNamesIs37Bytes) {
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  TInPort* in = In(m, 1);  // "A": name and description as in the catalogue
  in->mState = 0;
  in->mRoutineId = 1;
  in->mSourceModuleIndex = 2;
  in->mSourcePortIndex = 1;
  Writer w;
  in->Write(w.file, nullptr);
  // 16 bytes of frame, five int32 and the end byte make 37. The flags 6 are 0x02 and 0x04, so
  // neither string is stored.
  const Bytes expected = kInFrame + I32(0) + I32(1) + I32(2) + I32(1) + I32(6) + "\x5D";
  EXPECT_EQ(expected.size(), 37u);
  EXPECT_EQ(Written(w.file), expected);
}

TEST(PortRecords, InputWithOwnNameStoresNameAndDescription) {
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  TInPort* in = In(m, 0);
  in->mName = "Pitch!";
  in->mFlags = 0x40 | kInNameIsEntry;  // stale 0x02 is recomputed; other bits are kept
  Writer w;
  in->Write(w.file, nullptr);
  // Only the name differs from the entry, so 0x02 is dropped, 0x04 is set and just the name
  // follows the flags.
  const Bytes expected = kInFrame + I32(kPolyEvent) + I32(35) + I32(-1) + I32(-1) +
                         I32(0x40 | kInDescIsEntry) + Str("Pitch!") + "\x5D";
  EXPECT_EQ(Written(w.file), expected);

  // Read back into a fresh port: the stored positive routine id becomes 0.
  TSModul* fresh = Add(root.get(), kPlainPoly);
  Reader r(expected);
  ReadInPort(r.file, In(fresh, 0));
  EXPECT_EQ(In(fresh, 0)->mName.ToStd(), "Pitch!");
  EXPECT_EQ(In(fresh, 0)->mDescription.ToStd(), "Pitch");  // kept from the entry
  EXPECT_EQ(In(fresh, 0)->mRoutineId, 0);
  EXPECT_EQ(In(fresh, 0)->mState, kPolyEvent);
  EXPECT_EQ(In(fresh, 0)->mFlags, 0x40u | kInDescIsEntry);
}

TEST(PortRecords, ReadClearsTransientAndBlockedBitsAndKeepsMinusOne) {
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  // The flags add up to 0x10F; clearing 0x100 and 0x08 leaves 0x07. The routine id -1 is not above
  // 0, so it is kept.
  const Bytes rec = kInFrame + I32(kMonoAudio) + I32(-1) + I32(3) + I32(0) +
                    I32(0x100 | 0x08 | 0x01 | 0x06) + "\x5D";
  Reader r(rec);
  In(m, 1)->Read(r.file);
  EXPECT_EQ(In(m, 1)->mRoutineId, -1);
  EXPECT_EQ(In(m, 1)->mSourceModuleIndex, 3);
  EXPECT_EQ(In(m, 1)->mSourcePortIndex, 0);
  EXPECT_EQ(In(m, 1)->mFlags, 0x07u);
  EXPECT_EQ(In(m, 1)->mState, kMonoAudio);
}

TEST(PortRecords, StateOutsideTheKindsKeepsTheEntryState) {
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  Reader r(kInFrame + I32(7) + I32(0) + I32(-1) + I32(-1) + I32(6) + "\x5D");
  In(m, 0)->Read(r.file);
  EXPECT_EQ(In(m, 0)->mState, kPolyEvent);
}

TEST(PortRecords, SaveContextDecidesTheStoredSource) {
  auto root = MakeRoot();
  TSModul* a = Add(root.get(), kConstant);
  TSModul* b = Add(root.get(), kConstant);
  TSModul* d = Add(root.get(), kPlainPoly);
  // The source is the second child, so its index in memory is 1 and differs from the index it is
  // written with below.
  ASSERT_EQ(In(d, 0)->Connect(Out(b, 0)), 0);
  ASSERT_EQ(In(d, 0)->mSourceModuleIndex, 1);
  auto sourceWritten = [&](const PortSaveContext* ctx) {
    Writer w;
    In(d, 0)->Write(w.file, ctx);
    Bytes out = Written(w.file);
    // Skips the 16 bytes of frame and the 8 of state and routine id; the next 8 bytes are the
    // source pair.
    return out.substr(16 + 8, 8);
  };
  EXPECT_EQ(sourceWritten(nullptr), I32(1) + I32(0));
  // The top module is the port's own: its outside connection is not stored.
  PortSaveContext own{d, nullptr, 0};
  EXPECT_EQ(sourceWritten(&own), I32(-1) + I32(-1));
  // The top is the parent: the written index of the source child, or none.
  int32_t written[3] = {-1, 0, 1};
  PortSaveContext parent{root.get(), written, 3};
  EXPECT_EQ(sourceWritten(&parent), I32(0) + I32(0));
  // Now the source child itself is left out, and both numbers have to become -1.
  written[1] = -1;
  EXPECT_EQ(sourceWritten(&parent), I32(-1) + I32(-1));
  (void)a;
}

TEST(PortRecords, OutputRecordsAndTheirReadingRules) {
  auto root = MakeRoot();
  TSModul* osc = Add(root.get(), kPlainPoly);
  Out(osc, 0)->mFlags = kOutBlocked | kOutMuted;
  Writer w;
  WriteOutPort(w.file, Out(osc, 0));
  // 17 bytes of frame, three int32 and the end byte make 30. The muted bit 0x01 is stored, the
  // blocked bit is not.
  const Bytes shortest = kOutFrame + I32(kPolyAudio) + I32(2) + I32(0x01 | 0x06) + "\x5D";
  EXPECT_EQ(shortest.size(), 30u);
  EXPECT_EQ(Written(w.file), shortest);
  EXPECT_NE(Out(osc, 0)->mFlags & kOutBlocked, 0u);  // kept in memory, cleared in the file

  // An In terminal's output written with a name reads back with an empty name.
  TSModul* inTerm = Add(root.get(), kTypeIn);
  // The flags hold only the blocked bit, so both strings are present. That the description arrives
  // as "d" shows the dropped name was still consumed.
  Reader r1(kOutFrame + I32(kPolyEvent) + I32(0) + I32(0x08) + Str("Gate") + Str("d") + "\x5D");
  ReadOutPort(r1.file, Out(inTerm, 0));
  EXPECT_EQ(Out(inTerm, 0)->mName.ToStd(), "");
  EXPECT_EQ(Out(inTerm, 0)->mDescription.ToStd(), "d");
  EXPECT_EQ(Out(inTerm, 0)->mFlags, 0u);

  // A Gate's output is read in state 3 whatever the record says.
  TSModul* gate = Add(root.get(), 52);
  Reader r2(kOutFrame + I32(kMonoAudio) + I32(0) + I32(6) + "\x5D");
  ReadOutPort(r2.file, Out(gate, 0));
  EXPECT_EQ(Out(gate, 0)->mState, kPolyEvent);
}

TEST(PortRecords, DamagedRecordsStopTheLoad) {
  Quiet quiet;
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  Bytes badFrame = kInFrame;
  // Byte 6 is the "I" of "KInPort", after the bracket, four length bytes and the "K".
  badFrame[6] = 'X';
  {
    Reader r(badFrame + I32(0) + I32(0) + I32(-1) + I32(-1) + I32(6) + "\x5D");
    EXPECT_THROW(In(m, 0)->Read(r.file), std::logic_error);
  }
  {
    // All fields are valid and only the end byte is wrong, so this reaches the last check.
    Reader r(kInFrame + I32(0) + I32(0) + I32(-1) + I32(-1) + I32(6) + "\x5E");
    EXPECT_THROW(In(m, 0)->Read(r.file), std::logic_error);
  }
  {
    Reader r(kInFrame + I32(0) + I32(0) + I32(-1));  // the stream ends inside the record
    EXPECT_THROW(In(m, 0)->Read(r.file), std::logic_error);
  }
  {
    // With flags 0 a name and a description are expected, but the stream ends after the name.
    Reader r(kOutFrame + I32(0) + I32(0) + I32(0) + Str("x"));
    EXPECT_THROW(Out(m, 0)->Read(r.file), std::logic_error);
  }
}

TEST(PortRecords, OldFormWithSourceList) {
  Quiet quiet;
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  // 200 lies between 120 and 309: a counted source list, but no further words after it.
  m->mRecordVersion = 200;
  {
    // The count 2 is followed by the pairs (4, 1) and (5, 0). The port keeps the first; the second
    // must still be consumed for the flags to be read correctly.
    Reader r(kInFrame + I32(kPolyEvent) + I32(9) + I32(2) + I32(4) + I32(1) + I32(5) + I32(0) +
             I32(6) + "\x5D");
    ReadInPort(r.file, In(m, 0));
    EXPECT_EQ(In(m, 0)->mSourceModuleIndex, 4);
    EXPECT_EQ(In(m, 0)->mSourcePortIndex, 1);
    EXPECT_EQ(In(m, 0)->mRoutineId, 0);
  }
  {
    // A negative count is no source.
    In(m, 1)->mSourceModuleIndex = -1;
    // The old form keeps bit 0x08 and clears 0x100.
    Reader r(kInFrame + I32(0) + I32(-1) + I32(-5) + I32(0x10E) + "\x5D");
    ReadInPort(r.file, In(m, 1));
    EXPECT_EQ(In(m, 1)->mSourceModuleIndex, -1);
    EXPECT_EQ(In(m, 1)->mFlags, 0x0Eu);
  }
  {
    // More sources than a port can hold: the file is damaged.
    Reader r(kInFrame + I32(0) + I32(-1) + I32(1000000) + "\x5D");
    // Thrown at the count, before a source pair is read.
    EXPECT_THROW(ReadInPort(r.file, In(m, 0)), std::logic_error);
  }
  {
    // Below version 120 three further words follow the sources.
    m->mRecordVersion = 100;
    // One source (7, 0), then 11, 12 and 13 to be skipped. If they were not, 11 would be taken for
    // the flags.
    Reader r(kInFrame + I32(0) + I32(-1) + I32(1) + I32(7) + I32(0) + I32(11) + I32(12) + I32(13) +
             I32(6) + "\x5D");
    ReadInPort(r.file, In(m, 1));
    EXPECT_EQ(In(m, 1)->mSourceModuleIndex, 7);
    EXPECT_EQ(In(m, 1)->mFlags, 6u);
  }
}

TEST(PortRecords, OldInputsWithSeveralSourcesGoToTheSink) {
  // Static, so that the lambda can use them without a capture.
  static int sCalls = 0;
  static MultiSourceRecord sLast;
  SetMultiSourceSink([](TEnsemble*, MultiSourceRecord&& rec) {
    ++sCalls;
    sLast = std::move(rec);
  });
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  // The last version with a source list.
  m->mRecordVersion = 308;
  Reader r(kInFrame + I32(kPolyEvent) + I32(0) + I32(2) + I32(3) + I32(0) + I32(5) + I32(1) +
           I32(6) + "\x5D");
  ReadInPort(r.file, In(m, 0));
  // The sink is global, so it is taken out again before other tests read old records.
  SetMultiSourceSink(nullptr);
  EXPECT_EQ(In(m, 0)->mSourceModuleIndex, 3);
  ASSERT_EQ(sCalls, 1);
  EXPECT_EQ(sLast.input, In(m, 0));
  // The whole list arrives, including the source that the port itself keeps.
  EXPECT_EQ(sLast.moduleIndex, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(sLast.portIndex, (std::vector<int32_t>{0, 1}));
}

TEST(PortRecords, OldMergeWithThreeSourcesHasThreeInputs) {
  Quiet quiet;
  auto root = MakeRoot();
  TSModul* merge = Add(root.get(), 417);
  // The module starts with one input, so the three found below must come from the record.
  SetPorts(merge, 1, 1);
  merge->mRecordVersion = 308;
  // The pairs are (0, 0), (1, 0) and (2, 1). With flags 0 both texts follow, and they belong to
  // input 0.
  Reader r(kInFrame + I32(kPolyEvent) + I32(10192) + I32(3) + I32(0) + I32(0) + I32(1) + I32(0) +
           I32(2) + I32(1) + I32(0) + Str("M") + Str("Merged") + "\x5D");
  ReadMergeInPortsOld(merge, r.file);
  ASSERT_EQ(merge->mNumInPorts, 3);
  EXPECT_EQ(In(merge, 0)->mSourceModuleIndex, 0);
  EXPECT_EQ(In(merge, 0)->mRoutineId, 0);
  EXPECT_EQ(In(merge, 0)->mName.ToStd(), "M");
  EXPECT_EQ(In(merge, 1)->mSourceModuleIndex, 1);
  EXPECT_EQ(In(merge, 2)->mSourceModuleIndex, 2);
  EXPECT_EQ(In(merge, 2)->mSourcePortIndex, 1);
  EXPECT_EQ(In(merge, 2)->mRoutineId, -1);  // a new port's values
  EXPECT_EQ(In(merge, 2)->GetOwner(), merge);

  // A count of 41 is over the limit and is refused before the module's inputs are replaced, so the
  // three from the first read remain.
  Reader bad(kInFrame + I32(kPolyEvent) + I32(0) + I32(41) + "\x5D");
  EXPECT_THROW(ReadMergeInPortsOld(merge, bad.file), std::logic_error);
  EXPECT_EQ(merge->mNumInPorts, 3);
}

TEST(PortRecords, TruncatedAndRandomRecordsNeverCrash) {
  Quiet quiet;
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  const Bytes valid[] = {
      kInFrame + I32(1) + I32(0) + I32(2) + I32(1) + I32(0) + Str("nm") + Str("ds") + "\x5D",
      kOutFrame + I32(1) + I32(2) + I32(0) + Str("nm") + Str("ds") + "\x5D",
  };
  // A fixed seed gives the same byte changes on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  // One version for each form: the current one, the source list, and the source list with three
  // further words.
  for (int version : {349, 308, 100}) {
    m->mRecordVersion = version;
    for (const Bytes& v : valid) {
      // Cuts the record at each length, from empty to complete.
      for (size_t cut = 0; cut <= v.size(); ++cut) {
        Bytes b = v.substr(0, cut);
        for (int k = 0; k < 4; ++k) {
          // Round 0 reads the cut record as it is; each later round overwrites one more byte on
          // top of the earlier changes. The empty check avoids a remainder by zero.
          if (k > 0 && !b.empty()) b[next() % b.size()] = static_cast<char>(next() >> 16);
          // Both readers get both kinds of record, so wrong frames are covered too. Only
          // std::logic_error is caught; another exception would fail the test.
          Reader r1(b);
          try {
            ReadInPort(r1.file, In(m, 0));
          } catch (const std::logic_error&) {
          }
          Reader r2(b);
          try {
            ReadOutPort(r2.file, Out(m, 0));
          } catch (const std::logic_error&) {
          }
        }
      }
    }
  }
  SUCCEED();
}

TEST(PortRecords, StoredSourcesNamingNothingAreNotFollowed) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  TSModul* dst = Add(root.get(), kPlainPoly);
  struct Case {
    int32_t module;
    int32_t port;
    bool connects;
  };
  // src is child 0 and dst child 1. Indices 2 and 99 lie past the last child, and ports 1 and -1
  // do not exist on src.
  for (const Case& c : {Case{0, 0, true}, Case{-1, -1, false}, Case{2, 0, false}, Case{99, 0, false},
                        Case{0, 1, false}, Case{0, -1, false}, Case{-5, 0, false},
                        Case{1, 0, false}}) {  // index 1 is dst itself: refused by the rules
    TInPort* in = In(dst, 0);
    // Removes the connection of the previous case, so that each case starts without a source.
    in->DisconnectAll();
    Reader r(kInFrame + I32(kPolyEvent) + I32(0) + I32(c.module) + I32(c.port) + I32(6) + "\x5D");
    ReadInPort(r.file, in);
    // Reading only stores the numbers; this call looks them up. On failure it returns 1 and resets
    // the pair to -1, as the checks below expect.
    EXPECT_EQ(in->ConnectStoredSource(), c.connects ? 0 : 1) << c.module << " " << c.port;
    EXPECT_EQ(in->GetSource(), c.connects ? Out(src, 0) : nullptr);
    EXPECT_EQ(in->mSourceModuleIndex, c.connects ? 0 : -1);
    EXPECT_EQ(in->mSourcePortIndex, c.connects ? 0 : -1);
  }
}
