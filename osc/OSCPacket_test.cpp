/*
 * Checks the OSC packet writer, the reader and the well-formedness check against packets spelled
 * out byte by byte. Expected bytes are joined from small pieces, so each padding NUL and size word
 * stands visibly in the table. Writer tests go through Written() or Message(), while reader tests
 * put their bytes on the heap through Received and iterate with nextMessage(). Further tests cut,
 * damage or randomise packets, where a read past the end shows up under ASan. The last two tests
 * cover endpoint records and compare with bytes produced by liblo's oscsend.
 */
#include "osc/OSCPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "osc/OscTestSupport.h"

namespace {

using osctest::B;
using osctest::BigEndian;
using osctest::Bytes;
using osctest::Cat;
using osctest::S;

// A packet over a copy of the bytes (on the heap, so an overrun is seen by ASan).
struct Received {
  explicit Received(const Bytes& bytes) : packet(TOSCPacket::CreateCopy(bytes.data(), static_cast<uint32_t>(bytes.size()), UDP::Address{0x7F000001u, 4000})) {}
  ~Received() { TOSCPacket::Release(packet); }
  TOSCPacket* packet;
};

// The buffer starts as 0xEE rather than 0, so a padding or size byte that the writer forgets to
// set differs from the expected NUL. The result is cut to the length written, and a failed stream
// is reported here instead of in each caller.
Bytes Written(const std::function<void(OSC::TPacketStream&)>& write, uint32_t capacity = 512) {
  Bytes buffer(capacity, 0xEE);
  OSC::TPacketStream stream(buffer.data(), capacity);
  write(stream);
  EXPECT_FALSE(stream.failed());
  buffer.resize(stream.length());
  return buffer;
}

// Announces exactly as many tags as there are values, since one more addFloat() than announced
// would mark the stream failed. A bare message has no size word, so endElement() is not needed.
Bytes Message(const char* address, std::initializer_list<float> values) {
  return Written([&](OSC::TPacketStream& s) {
    s.beginMessage(address, static_cast<int32_t>(values.size()));
    for (float v : values) s.addFloat(v);
  });
}

// "/__PING" is 7 characters and its NUL, 8 bytes; the "," with three NULs is a type-tag string
// that announces no arguments. Together they make 12 bytes.
const Bytes kPing = B({0x2F, 0x5F, 0x5F, 0x50, 0x49, 0x4E, 0x47, 0x00, 0x2C, 0x00, 0x00, 0x00});

// A string always ends in at least one NUL and is then padded to a multiple of 4. So "/abc" takes
// 8 bytes, not 4, and ",fff" takes 8 while ",ff" takes 4.
TEST(OscPacketWriter, GoldenPackets) {
  struct Case {
    const char* name;
    Bytes written;
    Bytes expected;
  };
  const Bytes half = BigEndian(0x3F000000u);  // 0.5f
  const Case cases[] = {
      {"ping", Message("/__PING", {}), kPing},
      {"four-character address gets four NULs", Message("/abc", {}), Cat({S("/abc"), B({0, 0, 0, 0}), S(","), B({0, 0, 0})})},
      {"three floats", Message("/a", {0.5f, 0.5f, 0.5f}), Cat({S("/a"), B({0, 0}), S(",fff"), B({0, 0, 0, 0}), half, half, half})},
      {"two floats", Message("/a", {0.5f, 0.5f}), Cat({S("/a"), B({0, 0}), S(",ff"), B({0}), half, half})},
      {"int and string", Written([](OSC::TPacketStream& s) {
         // -2 goes out in two's complement as FF FF FF FE. The 10 characters of the string need
         // two NULs to reach 12 bytes.
         s.beginMessage("/__PONG", 2);
         s.addInt(-2);
         s.addString("Quorbel-23");
       }),
       Cat({S("/__PONG"), B({0}), S(",is"), B({0}), BigEndian(0xFFFFFFFEu), S("Quorbel-23"), B({0, 0})})},
      {"bundle with time tag 0 carries 1", Written([](OSC::TPacketStream& s) {
         // Time tag 0 lies below the writer's range and is raised to 1, which means immediately.
         s.beginBundle(0);
         s.beginMessage("/ctl", 1);
         s.addFloat(0.5f);
         // The size counts what follows the size word: 8 bytes of address, 4 of tags and 4 of
         // float make the 16 expected below.
         s.endElement();
       }),
       Cat({S("#bundle"), B({0}), B({0, 0, 0, 0, 0, 0, 0, 1}), BigEndian(16), S("/ctl"), B({0, 0, 0, 0}), S(",f"), B({0, 0}), half})},
      {"the largest time tag is clamped", Written([](OSC::TPacketStream& s) { s.beginBundle(~uint64_t{0}); }),
       Cat({S("#bundle"), B({0}), B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})})},
      {"a second message before endElement leaves the first size at 0", Written([](OSC::TPacketStream& s) {
         // Each beginMessage() in a bundle reserves its own size word, and endElement() fills only
         // the latest. The first word therefore stays 0 and the second becomes 8, so a caller must
         // end each element before it begins the next.
         s.beginBundle(7);
         s.beginMessage("/a", 0);
         s.beginMessage("/b", 0);
         s.endElement();
       }),
       Cat({S("#bundle"), B({0}), B({0, 0, 0, 0, 0, 0, 0, 7}), BigEndian(0), S("/a"), B({0, 0}), S(","), B({0, 0, 0}),
            BigEndian(8), S("/b"), B({0, 0}), S(","), B({0, 0, 0})})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;
}

TEST(OscPacketWriter, EveryWriteChecksTheEndOfItsBuffer) {
  // A 126-character address in a bundle: 21 floats fill a 256-byte slot exactly, 22 do not.
  TOSCAddressPattern pattern;
  // 200 characters are cut to 126; with the leading '/' that gives the 127 checked next, and with
  // the NUL an address of exactly 128 bytes.
  pattern.setName(std::string(200, 'x').c_str());
  ASSERT_EQ(std::strlen(pattern.text()), 127u);
  for (int count : {21, 22}) {
    // With 21 floats the packet takes 16 bytes of bundle header, 4 of size, 128 of address, 24 of
    // tags and 84 of data, 256 in all. With 22 the tags still take 24 but the data takes 88, so
    // 260 bytes are needed. The 64 bytes behind the slot are guards that must keep their 0xEE.
    std::vector<uint8_t> slot(256 + 64, 0xEE);
    OSC::TPacketStream s(slot.data(), 256);
    s.beginBundle(1);
    s.beginMessage(pattern.text(), count);
    for (int i = 0; i < count; ++i) s.addFloat(1.0f);
    s.endElement();
    EXPECT_EQ(s.failed(), count == 22) << count;
    // Holds for the failed packet too: a write that does not fit must not move the cursor past the
    // end.
    EXPECT_LE(s.length(), 256u);
    for (size_t i = 256; i < slot.size(); ++i) ASSERT_EQ(slot[i], 0xEE) << "written past the end at " << i;
    if (count == 21) {
      EXPECT_EQ(s.length(), 256u);
    }
  }
  // More arguments than announced, and writing before anything is begun, fail too.
  Bytes buffer(64);
  OSC::TPacketStream s(buffer.data(), 64);
  s.addFloat(1.0f);
  EXPECT_TRUE(s.failed());
  // Clears the failure as well as the position; without it each later check for failure would pass
  // because of the previous one.
  s.reset();
  s.beginMessage("/a", 1);
  s.addFloat(1.0f);
  EXPECT_FALSE(s.failed());
  // The buffer still has room, as only 12 of its 64 bytes are used. It is the single announced tag
  // that is used up.
  s.addFloat(2.0f);
  EXPECT_TRUE(s.failed());
  // A long string argument that does not fit.
  s.reset();
  s.beginMessage("/a", 1);
  // Address and tags take 8 bytes and leave 56, while the string needs 104 with its NULs.
  s.addString(std::string(100, 'y').c_str());
  EXPECT_TRUE(s.failed());
}

TEST(OscAddressPattern, KeepsTheFirst126Characters) {
  std::string name(130, 'a');
  name[125] = 'L';  // the 126th character
  name[126] = 'X';  // the 127th
  TOSCAddressPattern p;
  p.setName(name.c_str());
  EXPECT_EQ(std::string(p.text()), "/" + name.substr(0, 126));
  // Setting a shorter name after a long one shows that nothing of the old text remains behind the
  // new NUL.
  p.setName("Cutoff");
  EXPECT_STREQ(p.text(), "/Cutoff");
}

// All messages of a packet as (address or "<null>", argument count).
std::vector<std::pair<std::string, int32_t>> Messages(const Bytes& bytes) {
  // The packet is released on return, and message pointers lead into its bytes, so the addresses
  // are copied into strings. The limit of 100 ends the loop should the iteration fail to advance.
  Received r(bytes);
  std::vector<std::pair<std::string, int32_t>> out;
  TOSCMessage m;
  while (r.packet->nextMessage(m) && out.size() < 100)
    out.emplace_back(m.addressPattern ? m.addressPattern : "<null>", m.arguments.argumentCount());
  return out;
}

// The count separates two cases: 0 is a valid "," with nothing after it, -1 means no valid
// type-tag string. A message with a malformed address is still delivered, with a null address,
// whereas a bad element size or an element that is not a message ends the iteration.
TEST(OscPacketReader, EdgeCases) {
  using List = std::vector<std::pair<std::string, int32_t>>;
  // msgA is 12 bytes, msgB 8 and the header 16, which the size words in the table rely on. The
  // nested bundle, for example, is 16 + 4 + 8 = 28, so only its kind, not its size, stops the
  // reader.
  const Bytes msgA = Cat({S("/a"), B({0, 0}), S(",f"), B({0, 0}), BigEndian(0x3F800000u)});
  const Bytes msgB = Cat({S("/b"), B({0, 0}), S(","), B({0, 0, 0})});
  const Bytes header = Cat({S("#bundle"), B({0}), B({0, 0, 0, 0, 0, 0, 0, 9})});
  struct Case {
    const char* name;
    Bytes bytes;
    List expected;
  };
  const Case cases[] = {
      {"a bare message", msgA, {{"/a", 1}}},
      {"a bundle of two", Cat({header, BigEndian(12), msgA, BigEndian(8), msgB}), {{"/a", 1}, {"/b", 0}}},
      {"an element size past the end", Cat({header, BigEndian(13), msgA}), {}},
      {"a huge element size", Cat({header, BigEndian(0xFFFFFFFFu), msgA}), {}},
      {"a nested bundle ends the iteration",
       Cat({header, BigEndian(12), msgA, BigEndian(28), header, BigEndian(8), msgB, BigEndian(8), msgB}), {{"/a", 1}}},
      {"an element of size 0", Cat({header, BigEndian(0), msgA}), {}},
      {"an address without its padding", Cat({S("/abc"), B({0})}), {{"<null>", -1}}},
      {"an address without a NUL", S("/abcdefg"), {{"<null>", -1}}},
      {"tags without ','", Cat({S("/a"), B({0, 0}), S("ff"), B({0, 0})}), {{"/a", -1}}},
      {"tags without a NUL", Cat({S("/a"), B({0, 0}), S(",fff")}), {{"/a", -1}}},
      {"tags with bad padding", Cat({S("/a"), B({0, 0}), S(",f"), B({0, 1})}), {{"/a", -1}}},
      {"no tags at all", Cat({S("/a"), B({0, 0})}), {{"/a", -1}}},
      {"not a message", S("xyz\0"), {}},
      {"empty", Bytes{}, {}},
      {"a bundle tag alone", Cat({S("#bundle"), B({0})}), {}},
      {"a bundle with a short size word", Cat({header, B({0, 0})}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Messages(c.bytes), c.expected) << c.name;
}

TEST(OscPacketReader, ReadsArgumentsAndTheirBounds) {
  // The words are 1.5f and 7. The four tags characters with ',' fill a word, so a whole word of
  // NULs must follow before the data begins.
  Received r(Cat({S("/x"), B({0, 0}), S(",fis"), B({0, 0, 0, 0}), BigEndian(0x3FC00000u), BigEndian(7), S("hello"), B({0, 0, 0})}));
  EXPECT_FALSE(r.packet->isBundle());
  EXPECT_EQ(r.packet->timeTag(), OSC::kTimeTagImmediately);
  TOSCMessage m;
  ASSERT_TRUE(r.packet->nextMessage(m));
  EXPECT_EQ(m.sender.address, 0x7F000001u);
  EXPECT_EQ(m.sender.port, 4000);
  EXPECT_EQ(m.arguments.argumentCount(), 3);
  float f = 0;
  int32_t i = 0;
  const char* text = nullptr;
  // Must come before the float is read: the next tag is 'f', and the successful readFloat() after
  // it proves that neither tag nor data moved.
  EXPECT_FALSE(m.arguments.readInt(i));  // a wrong type consumes nothing
  EXPECT_TRUE(m.arguments.readFloat(f));
  EXPECT_TRUE(m.arguments.readInt(i));
  EXPECT_TRUE(m.arguments.readString(text));
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(i, 7);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(m.arguments.nextTag(), 0);
  EXPECT_FALSE(m.arguments.readFloat(f));
  // A bare message is the whole packet, so there is no second one.
  EXPECT_FALSE(r.packet->nextMessage(m));

  // Short values and strings without their NUL or padding are refused.
  struct Bad {
    const char* name;
    Bytes bytes;
  };
  // Address and tags are valid in these packets, so nextMessage() succeeds and the count is the
  // announced one. The damage appears only when the argument itself is read.
  const Bad bad[] = {
      {"float with 3 bytes", Cat({S("/x"), B({0, 0}), S(",f"), B({0, 0}), B({1, 2, 3})})},
      {"string without NUL", Cat({S("/x"), B({0, 0}), S(",s"), B({0, 0}), S("abcd")})},
      {"string without padding", Cat({S("/x"), B({0, 0}), S(",s"), B({0, 0}), S("abcd"), B({0})})},
      {"string with bad padding", Cat({S("/x"), B({0, 0}), S(",s"), B({0, 0}), S("ab"), B({0, 7})})},
      {"more tags than data", Cat({S("/x"), B({0, 0}), S(",ff"), B({0}), BigEndian(1)})},
  };
  for (const Bad& b : bad) {
    Received p(b.bytes);
    TOSCMessage msg;
    ASSERT_TRUE(p.packet->nextMessage(msg)) << b.name;
    bool all = true;
    for (int k = 0; k < msg.arguments.argumentCount(); ++k) {
      // Once a read fails, the && skips the remaining ones. With ",ff" and one word of data the
      // first read succeeds and the second makes the result false.
      all = all && (msg.arguments.nextTag() == 'f' ? msg.arguments.readFloat(f) : msg.arguments.readString(text));
    }
    EXPECT_FALSE(all) << b.name;
  }
}

TEST(OscPacketReader, ReadsWhatTheWriterWrites) {
  const Bytes bytes = Written([](OSC::TPacketStream& s) {
    // Only the upper half of the time tag is set, so exchanging its two 32-bit words would be
    // noticed.
    s.beginBundle(0x0000000500000000ull);
    s.beginMessage("/one", 2);
    s.addFloat(-3.25f);
    s.addString("abc");
    s.endElement();
    s.beginMessage("/two", 1);
    s.addInt(123456);
    s.endElement();
  });
  Received r(bytes);
  ASSERT_TRUE(r.packet->isBundle());
  EXPECT_EQ(r.packet->timeTag(), 0x0000000500000000ull);
  TOSCMessage m;
  float f;
  int32_t i;
  const char* t;
  ASSERT_TRUE(r.packet->nextMessage(m));
  EXPECT_STREQ(m.addressPattern, "/one");
  EXPECT_EQ(m.timeTag, 0x0000000500000000ull);
  ASSERT_TRUE(m.arguments.readFloat(f) && m.arguments.readString(t));
  EXPECT_EQ(f, -3.25f);
  EXPECT_STREQ(t, "abc");
  // Reuses m: the second message must replace the address and the argument cursors of the first.
  ASSERT_TRUE(r.packet->nextMessage(m));
  EXPECT_STREQ(m.addressPattern, "/two");
  ASSERT_TRUE(m.arguments.readInt(i));
  EXPECT_EQ(i, 123456);
  EXPECT_FALSE(r.packet->nextMessage(m));
}

// Reads every message and argument of a packet as a consumer would.
void ReadEverything(const Bytes& bytes) {
  Received r(bytes);
  TOSCMessage m;
  // The limit keeps a damaged packet from looping without end.
  for (int n = 0; n < 1000 && r.packet->nextMessage(m); ++n) {
    if (m.addressPattern != nullptr) {
      // Address plus strlen points at the NUL itself, which must lie before the packet's end; a
      // NUL found beyond it would mean that the string runs out of the packet.
      ASSERT_LT(reinterpret_cast<const uint8_t*>(m.addressPattern) + std::strlen(m.addressPattern), r.packet->begin() + r.packet->size());
    }
    for (int k = 0; k < m.arguments.argumentCount(); ++k) {
      float f;
      int32_t i;
      const char* t;
      const char tag = m.arguments.nextTag();
      const bool ok = tag == 'f' ? m.arguments.readFloat(f) : tag == 'i' ? m.arguments.readInt(i) : tag == 's' ? m.arguments.readString(t) : false;
      // A refused read consumes nothing, so going on would meet the same tag again. Tags other
      // than f, i and s stop here too.
      if (!ok) break;
      if (tag == 's') {
        ASSERT_LT(reinterpret_cast<const uint8_t*>(t) + std::strlen(t), r.packet->begin() + r.packet->size());
      }
    }
  }
}

TEST(OscPacketReader, DamagedPacketsStayInsideTheirBytes) {
  const std::vector<Bytes> valid = {
      kPing,
      Written([](OSC::TPacketStream& s) {
        s.beginBundle(42);
        s.beginMessage("/alpha", 3);
        s.addFloat(1.0f);
        s.addInt(2);
        s.addString("three");
        s.endElement();
        s.beginMessage("/b", 1);
        s.addString("");
        s.endElement();
      }),
      Cat({S("/x"), B({0, 0}), S(",fis"), B({0, 0, 0, 0}), BigEndian(0x3FC00000u), BigEndian(7), S("hello"), B({0, 0, 0})}),
  };
  // Every truncation of valid packets.
  for (const Bytes& v : valid)
    for (size_t n = 0; n <= v.size(); ++n) ReadEverything(Bytes(v.begin(), v.begin() + static_cast<long>(n)));
  // Mutations: flipped bytes, huge words, lost NULs; and random bytes.
  std::mt19937 random(86);
  for (int round = 0; round < 20000; ++round) {
    Bytes b = valid[static_cast<size_t>(round) % valid.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The size is taken anew for each edit because an earlier one may have shortened the packet.
      // It never reaches 0, as a cut keeps at + 1 bytes.
      const size_t at = random() % b.size();
      switch (random() % 4) {
        case 0: b[at] = static_cast<uint8_t>(random()); break;
        case 1: b[at] = 0xFF; break;
        // Works both ways: a NUL becomes 'z', which breaks a terminator or padding, and another
        // byte becomes a NUL, which ends a string early.
        case 2: b[at] = b[at] == 0 ? 'z' : 0; break;
        default: b.resize(at + 1); break;
      }
    }
    ReadEverything(b);
  }
  for (int round = 0; round < 2000; ++round) {
    Bytes b(random() % 64);
    for (uint8_t& x : b) x = static_cast<uint8_t>(random());
    // Random bytes would hardly ever begin with the bundle tag, so every second round gets it when
    // there is room, to reach the code that reads time tags and element sizes.
    if (round % 2 == 0 && b.size() >= 8) std::memcpy(b.data(), OSC::kBundleTag, 8);
    ReadEverything(b);
  }
}

// What the receive road lets through: well-formed packets only.
TEST(OscPacketCheck, WellFormedPacketsOnly) {
  const Bytes value = Message("/v", {0.5f});
  const Bytes bundle = Written([](OSC::TPacketStream& s) {
    s.beginBundle(42);
    s.beginMessage("/alpha", 3);
    s.addFloat(1.0f);
    s.addInt(2);
    s.addString("three");
    s.endElement();
  });
  // A bundle of the bytes given as its only element.
  auto Wrap = [](const Bytes& element) {
    // The size word always matches the element, so a wrapped case that is refused is refused for
    // what the element holds.
    return Cat({S("#bundle"), B({0}), B({0, 0, 0, 0, 0, 0, 0, 1}), BigEndian(static_cast<uint32_t>(element.size())), element});
  };
  // The size word says 3, without the padding NUL that follows the three bytes.
  const Bytes blob = Cat({S("/b"), B({0, 0}), S(",b"), B({0, 0}), BigEndian(3), B({1, 2, 3, 0})});
  struct Case {
    const char* what;
    Bytes bytes;
    bool wellFormed;
  };
  // The check is stricter than the reader, which delivers a message whose announced arguments are
  // missing. In the array case the three zero words are an empty blob's size and an 8-byte double;
  // 'T' and the brackets carry no data.
  const Case cases[] = {
      {"value message", value, true},
      {"ping without arguments", kPing, true},
      {"message without a type-tag string", Cat({S("/old"), B({0, 0, 0, 0})}), true},
      {"bundle", bundle, true},
      {"empty bundle", Cat({S("#bundle"), B({0}), B({0, 0, 0, 0, 0, 0, 0, 1})}), true},
      {"nested bundle", Wrap(bundle), true},
      {"blob, double, true and an array", Cat({S("/x"), B({0, 0}), S(",bd[T]"), B({0, 0}), BigEndian(0), BigEndian(0), BigEndian(0)}), true},
      {"blob", blob, true},
      {"empty", Bytes{}, false},
      {"no leading slash", Cat({S("abc"), B({0}), S(",f"), B({0, 0}), BigEndian(0)}), false},
      {"announced argument missing", Cat({S("/j"), B({0, 0}), S(",f"), B({0, 0})}), false},
      {"second argument missing", Cat({S("/j"), B({0, 0}), S(",ff"), B({0}), BigEndian(0)}), false},
      {"bytes after the arguments", Cat({value, BigEndian(0)}), false},
      {"length not a multiple of 4", Cat({value, B({0})}), false},
      {"unknown type tag", Cat({S("/j"), B({0, 0}), S(",x"), B({0, 0}), BigEndian(0)}), false},
      {"data where the type tags belong", Cat({S("/j"), B({0, 0}), BigEndian(0x3F000000u)}), false},
      {"address padding not NUL", Cat({S("/j"), B({0, 7}), S(",f"), B({0, 0}), BigEndian(0)}), false},
      {"unterminated string argument", Cat({S("/j"), B({0, 0}), S(",s"), B({0, 0}), S("abcd")}), false},
      {"blob longer than the packet", Cat({S("/b"), B({0, 0}), S(",b"), B({0, 0}), BigEndian(9), B({1, 2, 3, 0})}), false},
      {"unbalanced array", Cat({S("/x"), B({0, 0}), S(",["), B({0, 0})}), false},
      {"bundle without its time tag", Cat({S("#bundle"), B({0}), B({0, 0, 0, 1})}), false},
      {"bundle element past the end", Cat({Wrap(value), B({0, 0, 0, 8})}), false},
      {"bundle element size not a multiple of 4", Cat({S("#bundle"), B({0}), B({0, 0, 0, 0, 0, 0, 0, 1}), BigEndian(6), value}), false},
      {"bundle holding a damaged message", Wrap(Cat({S("/j"), B({0, 0}), S(",f"), B({0, 0})})), false},
      {"bundle nested too deep", Wrap(Wrap(Wrap(Wrap(Wrap(Wrap(Wrap(Wrap(Wrap(value))))))))), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OSC::IsWellFormedPacket(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.wellFormed) << c.what;
  EXPECT_FALSE(OSC::IsWellFormedPacket(nullptr, 0));
  // Truncations inside an argument are refused; the check stays inside its bytes (the copies
  // are exactly sized, so an overrun is seen by ASan).
  for (const Bytes& v : {value, bundle, blob})
    for (size_t n = 0; n < v.size(); ++n) {
      Bytes cut(v.begin(), v.begin() + static_cast<long>(n));
      const bool ok = OSC::IsWellFormedPacket(cut.data(), static_cast<uint32_t>(cut.size()));
      // Other cuts may be well-formed themselves: "/v" with its padding is a message without tags,
      // and a bundle cut to 16 bytes is an empty one. Refusal is certain only off a multiple of 4
      // or when the last argument loses bytes.
      if (n % 4 != 0 || n >= v.size() - 4) {
        EXPECT_FALSE(ok) << n;
      }
    }
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    Bytes b = round % 2 == 0 ? bundle : value;
    b[random() % b.size()] = static_cast<uint8_t>(random());
    // The result is ignored because a changed byte inside a float, for example, leaves the packet
    // well-formed. Only the reads are being exercised.
    OSC::IsWellFormedPacket(b.data(), static_cast<uint32_t>(b.size()));
  }
}

TEST(OscNetAddress, EndpointsAndText) {
  TOSCNetAddress a;
  EXPECT_FALSE(a.namesEndpoint());
  EXPECT_EQ(a.makeAddress(1, 9000), 0);
  EXPECT_EQ(a.toText(), "127.0.0.1");
  EXPECT_TRUE(a.namesEndpoint());
  EXPECT_EQ(a.resolve("127.0.0.1", 10001), 0);
  EXPECT_STREQ(a.hostName, "127.0.0.1");
  TOSCNetAddress b;
  // The source now has a host name, so the empty name checked below shows that only address and
  // port are taken over.
  b.copyEndpoint(a);
  EXPECT_EQ(b.address, 0x7F000001u);
  EXPECT_EQ(b.port, 10001);
  EXPECT_STREQ(b.hostName, "");
  // A name with an empty label is refused without asking a name server.
  EXPECT_EQ(a.resolve("bad..name", 1), UDP::kErrHostNotFound);
  // After the refusal the address is all ones rather than 0, so it is the port of 0 that makes
  // namesEndpoint() false.
  EXPECT_EQ(a.address, 0xFFFFFFFFu);
  EXPECT_EQ(a.port, 0);
}

// The independent peer: liblo's oscsend writes packets to standard output with "-".
TEST(OscPacketReader, ReadsTheBytesOfLiblo) {
  ASSERT_TRUE(osctest::HaveProgram("oscsend")) << "liblo-tools missing: run tools/install-build-packages";
  osctest::Child ping({"oscsend", "-", "/__PING", ""});
  const std::string pingBytes = ping.readAll();
  // Ties the hand-written constant to an independent writer, and with it the golden test that
  // compares Message() to it.
  EXPECT_EQ(Bytes(pingBytes.begin(), pingBytes.end()), kPing);
  osctest::Child child({"oscsend", "-", "/a", "fis", "1.5", "7", "hello"});
  const std::string out = child.readAll();
  Received r(Bytes(out.begin(), out.end()));
  TOSCMessage m;
  ASSERT_TRUE(r.packet->nextMessage(m));
  EXPECT_STREQ(m.addressPattern, "/a");
  float f = 0;
  int32_t i = 0;
  const char* t = nullptr;
  // The && keeps the reads in the order of the tags, which they need because each read takes the
  // next argument.
  ASSERT_TRUE(m.arguments.readFloat(f) && m.arguments.readInt(i) && m.arguments.readString(t));
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(i, 7);
  EXPECT_STREQ(t, "hello");
}

}  // namespace
