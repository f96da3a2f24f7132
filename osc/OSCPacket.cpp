// OSC packet coding: big-endian words, NUL-padded strings, bundles of size-prefixed elements.
#include "osc/OSCPacket.h"

#include <algorithm>
#include <cstring>

namespace {

// Each byte is widened to uint32_t before shifting, since a plain uint8_t would promote to signed
// int and a top byte of 0x80 or more would shift into the sign bit. Reading byte by byte also
// works at any alignment.
uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint64_t ReadBigEndian64(const uint8_t* p) {
  return (uint64_t{ReadBigEndian32(p)} << 32) | ReadBigEndian32(p + 4);
}

void WriteBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The bytes a string of length L takes on the wire: its characters, then 1 to 4 NULs.
size_t PaddedLength(size_t length) { return length + 4 - length % 4; }

// The end of the NUL-padded string that begins at text inside [text, end), or null when it has
// no NUL there or its padding, counted from base, is short or not all NUL.
const uint8_t* PaddedStringEnd(const uint8_t* base, const uint8_t* text, const uint8_t* end) {
  // This test keeps end - text positive, because a negative difference cast to size_t would let
  // memchr run far past the buffer.
  if (text >= end) return nullptr;
  const auto* nul = static_cast<const uint8_t*>(std::memchr(text, 0, static_cast<size_t>(end - text)));
  if (nul == nullptr) return nullptr;
  // Rounds the offset just past the NUL up to a multiple of four: a NUL at offset 5 or 7 ends the
  // string at 8, one at offset 8 ends it at 12.
  const size_t padded = (static_cast<size_t>(nul - base) + 1 + 3) & ~size_t{3};
  if (padded > static_cast<size_t>(end - base)) return nullptr;
  const uint8_t* stop = base + padded;
  for (const uint8_t* p = nul + 1; p < stop; ++p)
    if (*p != 0) return nullptr;
  return stop;
}

// Bundles inside bundles a well-formed packet may hold.
constexpr int32_t kMaxBundleDepth = 8;

// The bytes of one argument of the tag at p inside [p, end), or -1 when it does not fit or the
// tag is unknown. Strings and blobs are padded to 4 bytes, counted from base.
int64_t ArgumentBytes(char tag, const uint8_t* base, const uint8_t* p, const uint8_t* end) {
  switch (tag) {
    case 'i': case 'f': case 'c': case 'r': case 'm':
      return 4;
    case 'h': case 't': case 'd':
      return 8;
    // These tags carry no argument bytes. IsWellFormedMessage checks separately that the brackets
    // balance.
    case 'T': case 'F': case 'N': case 'I': case '[': case ']':
      return 0;
    case 's': case 'S': {
      const uint8_t* stop = PaddedStringEnd(base, p, end);
      return stop == nullptr ? -1 : stop - p;
    }
    case 'b': {
      if (end - p < 4) return -1;
      const uint32_t size = ReadBigEndian32(p);
      // The sum is done in 64 bits because a size near the 32-bit limit would wrap to a small
      // number and pass the bounds test. A blob of 5 bytes takes 4 + 8 = 12.
      const uint64_t padded = 4 + ((uint64_t{size} + 3) & ~uint64_t{3});
      if (size > 0x7FFFFFFFu || padded > static_cast<uint64_t>(end - p)) return -1;
      for (const uint8_t* q = p + 4 + size; q < p + padded; ++q)
        if (*q != 0) return -1;
      return static_cast<int64_t>(padded);
    }
    default:
      return -1;
  }
}

bool IsWellFormedMessage(const uint8_t* data, const uint8_t* end) {
  if (data >= end || *data != '/') return false;
  const uint8_t* p = PaddedStringEnd(data, data, end);
  if (p == nullptr) return false;
  if (p == end) return true;  // no type-tag string: a message without arguments
  if (*p != ',') return false;
  const uint8_t* tags = p + 1;
  p = PaddedStringEnd(data, p, end);
  if (p == nullptr) return false;
  int32_t arrays = 0;
  // The loop needs no bounds check: PaddedStringEnd has already found a NUL inside the packet.
  for (const uint8_t* t = tags; *t != 0; ++t) {
    if (*t == '[') ++arrays;
    // Failing as soon as the count drops below zero rejects "][", which a check of the final count
    // alone would accept.
    if (*t == ']' && --arrays < 0) return false;
    const int64_t n = ArgumentBytes(static_cast<char>(*t), data, p, end);
    if (n < 0 || n > end - p) return false;
    p += n;
  }
  // The arguments must end exactly at the end of the element, so leftover bytes are refused as
  // well as an unclosed array.
  return arrays == 0 && p == end;
}

bool IsWellFormedElement(const uint8_t* data, const uint8_t* end, int32_t depth) {
  if (end - data < 4 || (end - data) % 4 != 0) return false;
  if (static_cast<size_t>(end - data) < sizeof OSC::kBundleTag ||
      std::memcmp(data, OSC::kBundleTag, sizeof OSC::kBundleTag) != 0)
    return IsWellFormedMessage(data, end);
  // The packet itself is depth 0, so bundles pass at depths 0 to 7 and are refused at 8, which
  // also bounds the recursion. Messages return above, before this test, so one at depth 8 is still
  // accepted.
  if (depth >= kMaxBundleDepth || end - data < 16) return false;
  for (const uint8_t* p = data + 16; p != end;) {
    if (end - p < 4) return false;
    const uint32_t size = ReadBigEndian32(p);
    p += 4;
    // Sizes that are nonzero multiples of four make every step advance and let p land exactly on
    // end, which the loop's != test relies on.
    if (size == 0 || size % 4 != 0 || size > static_cast<size_t>(end - p)) return false;
    if (!IsWellFormedElement(p, p + size, depth + 1)) return false;
    p += size;
  }
  return true;
}

// Frees what CreateCopy allocated. The byte array travels as an integer, so it must be cast back
// to uint8_t* for delete[] to match the new[].
void ReleaseCopy(TOSCPacket* packet, uintptr_t bytes) {
  delete[] reinterpret_cast<uint8_t*>(bytes);
  delete packet;
}

}  // namespace

void TOSCNetAddress::copyEndpoint(const UDP::Address& other) {
  address = other.address;
  port = other.port;
  hostName[0] = '\0';
}

int32_t TOSCNetAddress::resolve(const char* name, uint16_t portNumber) {
  address = 0;
  port = 0;
  const int32_t result = UDP::ResolveHost(*this, name, portNumber);
  if (result == 0) {
    // The name is stored only after a successful lookup, and is cut to leave room for its NUL.
    const size_t n = std::min(std::strlen(name), kNameCapacity - 1);
    std::memcpy(hostName, name, n);
    hostName[n] = '\0';
  }
  return result;
}

int32_t TOSCNetAddress::makeAddress(int32_t kind, uint16_t portNumber) {
  address = 0;
  port = 0;
  return UDP::MakeAddress(*this, kind, portNumber);
}

// Writes from index 1 on and leaves the first character of mText alone. A null name gives an empty
// one, and a name longer than kMaxName is cut silently.
void TOSCAddressPattern::setName(const char* name) {
  const size_t n = name == nullptr ? 0 : strnlen(name, kMaxName);
  if (n > 0) std::memcpy(mText + 1, name, n);
  mText[1 + n] = '\0';
}

namespace OSC {

bool IsWellFormedPacket(const uint8_t* data, uint32_t length) {
  return data != nullptr && IsWellFormedElement(data, data + length, 0);
}

TPacketStream::TPacketStream(void* buffer, uint32_t length) { mFirst.set(static_cast<uint8_t*>(buffer), length); }

void TPacketStream::reset() {
  mFirst.pos = mFirst.begin;
  mSecond.clear();
  mState = kNothingBegun;
  mSizeWord = nullptr;
  mFailed = false;
}

// Failure is sticky: after one write does not fit, all later ones are refused too, even shorter
// ones that would fit, until reset() clears the flag. The put functions for words, bytes and zeros
// do no checking, so room() must come before them.
bool TPacketStream::room(size_t n) {
  if (mFailed || mFirst.begin == nullptr || mFirst.remaining() < n) {
    mFailed = true;
    return false;
  }
  return true;
}

void TPacketStream::putWord(uint32_t word) {
  if (mFirst.mode == kNetworkOrder) {
    WriteBigEndian32(mFirst.pos, word);
  } else {
    std::memcpy(mFirst.pos, &word, 4);
  }
  mFirst.pos += 4;
}

void TPacketStream::putBytes(const void* bytes, size_t n) {
  if (n > 0) std::memcpy(mFirst.pos, bytes, n);
  mFirst.pos += n;
}

void TPacketStream::putZeros(size_t n) {
  std::memset(mFirst.pos, 0, n);
  mFirst.pos += n;
}

// Fills the next tag slot reserved by beginMessage. Adding more arguments than were announced
// there runs out of slots and fails the stream.
bool TPacketStream::putTag(char tag) {
  if (mSecond.pos == nullptr || mSecond.pos >= mSecond.end) {
    mFailed = true;
    return false;
  }
  *mSecond.pos++ = static_cast<uint8_t>(tag);
  return true;
}

void TPacketStream::beginBundle(uint64_t timeTag) {
  reset();
  mState = kInBundle;
  if (!room(16)) return;
  putBytes(kBundleTag, sizeof kBundleTag);
  // Time tags outside the permitted range are moved to its nearest end instead of failing the
  // bundle.
  const uint64_t t = std::clamp(timeTag, kTimeTagImmediately, kTimeTagLatest);
  putWord(static_cast<uint32_t>(t >> 32));
  putWord(static_cast<uint32_t>(t));
}

void TPacketStream::beginMessage(const char* addressPattern, int32_t argumentCount) {
  mSecond.clear();
  if (addressPattern == nullptr || argumentCount < 0) {
    mFailed = true;
    return;
  }
  if (mState == kInBundle) {
    if (!room(4)) return;
    // Remembers where the element's size belongs, as it is not known yet. endElement() fills it
    // in, so it must be called before the next beginMessage() replaces this pointer.
    mSizeWord = mFirst.pos;
    putZeros(4);
  } else {
    mState = kSingleMessage;
  }
  const size_t length = std::strlen(addressPattern);
  if (!room(PaddedLength(length))) return;
  putBytes(addressPattern, length);
  // There is always at least one NUL: "/ab" gets one and takes 4 bytes, "/abc" gets four and takes
  // 8.
  putZeros(4 - length % 4);
  // ',' and the tags, padded as one string; the tags are filled in as arguments are added.
  const size_t n = static_cast<size_t>(argumentCount);
  if (!room(PaddedLength(n + 1))) return;
  *mFirst.pos++ = ',';
  // The slots must be recorded before putZeros moves the position past them. With two arguments
  // the string takes PaddedLength(3) = 4 bytes: the comma, two slots and a NUL.
  mSecond.set(mFirst.pos, n);
  putZeros(PaddedLength(n + 1) - 1);
}

void TPacketStream::addFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  // Room is checked before the tag is written, so an argument that does not fit leaves no tag
  // behind without its data.
  if (room(4) && putTag('f')) putWord(bits);
}

void TPacketStream::addInt(int32_t value) {
  if (room(4) && putTag('i')) putWord(static_cast<uint32_t>(value));
}

void TPacketStream::addString(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  if (!room(PaddedLength(length)) || !putTag('s')) return;
  putBytes(text, length);
  putZeros(4 - length % 4);
}

void TPacketStream::endElement() {
  if (mState != kInBundle || mSizeWord == nullptr) return;
  // The size leaves out its own four bytes: "/ab" with one int is 4 + 4 + 4 = 12, while the
  // position is 16 past the size word. It is big-endian whatever the stream's mode.
  if (!mFailed) WriteBigEndian32(mSizeWord, static_cast<uint32_t>(mFirst.pos - mSizeWord - 4));
  mSizeWord = nullptr;
}

// Splits a message's remainder into a tag cursor and a data cursor that the read functions advance
// together. mState becomes the number of tags, 2 for ",if", or stays -1 when there is no usable
// tag string.
void TPacketStream::openArguments(const uint8_t* base, const uint8_t* begin, const uint8_t* end) {
  mReadTags.clear();
  mReadData.clear();
  mState = -1;
  if (begin == nullptr || end - begin < 4 || *begin != ',') return;
  const uint8_t* tagsEnd = PaddedStringEnd(base, begin, end);
  if (tagsEnd == nullptr) return;
  const auto* nul = static_cast<const uint8_t*>(std::memchr(begin, 0, static_cast<size_t>(end - begin)));
  mReadTags.set(begin + 1, static_cast<size_t>(nul - begin - 1));
  mReadData.set(tagsEnd, static_cast<size_t>(end - tagsEnd));
  mState = static_cast<int32_t>(nul - begin - 1);
}

char TPacketStream::nextTag() const {
  if (mState < 1 || mReadTags.pos == nullptr || mReadTags.pos >= mReadTags.end) return 0;
  return static_cast<char>(*mReadTags.pos);
}

// Both cursors move only when the tag matches and four bytes remain, so after a failed read the
// caller can still try another type on the same argument.
bool TPacketStream::readWord(char tag, uint32_t& word) {
  if (nextTag() != tag || mReadData.remaining() < 4) return false;
  if (mReadData.mode == kNetworkOrder) {
    word = ReadBigEndian32(mReadData.pos);
  } else {
    std::memcpy(&word, mReadData.pos, 4);
  }
  ++mReadTags.pos;
  mReadData.pos += 4;
  return true;
}

bool TPacketStream::readFloat(float& value) {
  uint32_t bits;
  if (!readWord('f', bits)) return false;
  std::memcpy(&value, &bits, 4);
  return true;
}

bool TPacketStream::readInt(int32_t& value) {
  uint32_t bits;
  if (!readWord('i', bits)) return false;
  value = static_cast<int32_t>(bits);
  return true;
}

// The text is not copied: it points into the packet's bytes and is valid only as long as they are.
bool TPacketStream::readString(const char*& text) {
  if (nextTag() != 's') return false;
  const uint8_t* stop = PaddedStringEnd(mReadData.begin, mReadData.pos, mReadData.end);
  if (stop == nullptr) return false;
  text = reinterpret_cast<const char*>(mReadData.pos);
  ++mReadTags.pos;
  mReadData.pos = stop;
  return true;
}

}  // namespace OSC

// Succeeds once the address is readable, even if no tag string follows; the arguments then read as
// empty. addressPattern points into data, and is null after a failure. Within a packet, padding is
// counted from the packet's beginning.
bool TOSCMessage::parse(const uint8_t* data, uint32_t length, const TOSCPacket* packet) {
  const uint8_t* base = data;
  if (packet != nullptr) {
    timeTag = packet->timeTag();
    sender.copyEndpoint(packet->sender());
    base = packet->begin();
  } else {
    timeTag = 0;
    sender = TOSCNetAddress{};
  }
  arguments = OSC::TPacketStream::ForReading();
  addressPattern = nullptr;
  if (data == nullptr) return false;
  const uint8_t* end = data + length;
  const uint8_t* afterAddress = PaddedStringEnd(base, data, end);
  if (afterAddress == nullptr) return false;
  addressPattern = reinterpret_cast<const char*>(data);
  arguments.openArguments(base, afterAddress, end);
  return true;
}

// Keeps the pointer to data without copying, so the bytes must outlive the packet. For a bundle
// the read position starts at the first size word, after the 8-byte tag and 8-byte time tag.
TOSCPacket::TOSCPacket(const uint8_t* data, uint32_t length, const UDP::Address& sender, ReleaseRoutine release,
                       uintptr_t argument)
    : mRelease(release), mReleaseArgument(argument) {
  mData.set(data, data == nullptr ? 0 : length);
  mSender.copyEndpoint(sender);
  if (mData.remaining() >= sizeof OSC::kBundleTag && std::memcmp(data, OSC::kBundleTag, sizeof OSC::kBundleTag) == 0) {
    mBundle = true;
    if (mData.remaining() >= 16) {
      mTimeTag = ReadBigEndian64(data + 8);
      mData.pos += 16;
    } else {
      mData.pos = mData.end;  // a bundle without its time tag holds nothing
    }
  }
}

// The copy's address goes along as the release argument, so Release() frees both the bytes and the
// packet; the caller must not use either afterwards.
TOSCPacket* TOSCPacket::CreateCopy(const uint8_t* data, uint32_t length, const UDP::Address& sender) {
  auto* bytes = new uint8_t[length == 0 ? 1 : length];
  if (length > 0) std::memcpy(bytes, data, length);
  return new TOSCPacket(bytes, length, sender, &ReleaseCopy, reinterpret_cast<uintptr_t>(bytes));
}

void TOSCPacket::Release(TOSCPacket* packet) {
  if (packet != nullptr && packet->mRelease != nullptr) packet->mRelease(packet, packet->mReleaseArgument);
}

bool TOSCPacket::parseElement(TOSCMessage& out, uint32_t size) {
  // The size test comes first, so that *mData.pos is read only when at least one byte remains.
  if (size == 0 || size > mData.remaining() || *mData.pos != '/') return false;
  out.parse(mData.pos, size, this);
  return true;
}

bool TOSCPacket::nextMessage(TOSCMessage& out) {
  if (mBundle) {
    if (mData.remaining() < 4) return false;
    const uint32_t size = ReadBigEndian32(mData.pos);
    mData.pos += 4;
    if (size > mData.remaining() || !parseElement(out, size)) {
      mData.pos = mData.end;  // the iteration stays ended
      return false;
    }
    mData.pos += size;
    return true;
  }
  const uint32_t rest = static_cast<uint32_t>(mData.remaining());
  if (!parseElement(out, rest)) return false;
  // A packet holding a single message yields it once: the next call finds zero bytes left and
  // parseElement refuses that.
  mData.pos = mData.end;
  return true;
}
