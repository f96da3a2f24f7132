// OSC 1.0 packets: the writer of messages and bundles into a fixed buffer, the reader of a
// received datagram message by message, and the endpoint record that travels with a packet.
// Every write checks the end of its buffer and every read stays inside its packet: a packet
// that does not fit is marked failed, a malformed one reads as no message or no arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "osc/UDPSocket.h"

// An endpoint (host order) with the host name it was resolved from. Address 0 or port 0
// names no endpoint.
struct TOSCNetAddress : UDP::Address {
  static constexpr size_t kNameCapacity = 256;  // 255 characters and the NUL
  char hostName[kNameCapacity] = {};            // empty when not made from a name

  // Copies address and port and clears the name.
  void copyEndpoint(const UDP::Address& other);
  // Clears address and port, then resolves (UDP::ResolveHost); the name, cut to 255
  // characters, is kept only on success. The resolver's code.
  int32_t resolve(const char* name, uint16_t port);
  // Clears address and port, then UDP::MakeAddress.
  int32_t makeAddress(int32_t kind, uint16_t port);
  std::string toText() const { return UDP::FormatAddress(address); }
  bool namesEndpoint() const { return address != 0 && port != 0; }
};

namespace OSC {

// The 8 bytes that begin a bundle.
inline constexpr char kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
// Time tags of the writer lie in 1 .. 2^64-2; 1 means immediately.
inline constexpr uint64_t kTimeTagImmediately = 1;
inline constexpr uint64_t kTimeTagLatest = ~uint64_t{0} - 1;

// Whether the datagram is one well-formed OSC 1.0 packet: a message (an address beginning with
// '/', then nothing or a type-tag string and exactly the arguments it announces, of the standard
// and the common extra types) or a bundle (tag, time tag, elements whose sizes are multiples of
// 4 and fill it exactly, nested at most 8 deep), each string NUL-terminated and padded with NULs.
bool IsWellFormedPacket(const uint8_t* data, uint32_t length);

// Byte-order modes of a cursor.
inline constexpr int32_t kNetworkOrder = 2;  // multi-byte values big-endian
inline constexpr int32_t kHostOrder = 1;     // multi-byte values as they are

// A cursor over bytes: begin, end, current position and byte-order mode.
template <class Byte>
struct TCursor {
  Byte* begin = nullptr;
  Byte* end = nullptr;
  Byte* pos = nullptr;
  int32_t mode = kNetworkOrder;

  void set(Byte* data, size_t length) {
    begin = pos = data;
    end = data + length;
    mode = kNetworkOrder;
  }
  void clear() { *this = TCursor{}; }
  size_t remaining() const { return static_cast<size_t>(end - pos); }
};

// Writes one packet (a bare message, or a bundle of messages) into a caller's buffer, or reads
// the arguments of a received message.
class TPacketStream {
 public:
  // Writing states.
  static constexpr int32_t kNothingBegun = 0;
  static constexpr int32_t kSingleMessage = 1;
  static constexpr int32_t kInBundle = 2;

  // A writer over the buffer.
  TPacketStream(void* buffer, uint32_t length);
  // A reader with no arguments (count -1).
  static TPacketStream ForReading() { return TPacketStream(); }

  // --- writing ---
  // Back to the start of the buffer, nothing begun, no failure.
  void reset();
  // Starts a new packet as a bundle with the time tag clamped into 1 .. 2^64-2.
  void beginBundle(uint64_t timeTag);
  // Begins a message with room for argumentCount tags; inside a bundle its element size is
  // reserved and filled by endElement.
  void beginMessage(const char* addressPattern, int32_t argumentCount);
  void addFloat(float value);
  void addInt(int32_t value);
  void addString(const char* text);
  // Fills the size word of the bundle element being written; nothing outside a bundle.
  void endElement();
  // The bytes written so far.
  uint32_t length() const { return static_cast<uint32_t>(mFirst.pos - mFirst.begin); }
  // True once a write did not fit (buffer or announced tags): the packet must not be sent.
  bool failed() const { return mFailed; }
  int32_t state() const { return mState; }

  // --- reading ---
  // Reads the type-tag string at the start of [begin, end) and covers the arguments after it.
  // Padding is counted from base (the start of the packet). Without a valid type-tag string the
  // message has no arguments and the count stays as it was.
  void openArguments(const uint8_t* base, const uint8_t* begin, const uint8_t* end);
  // The number of type tags, -1 when the message has none.
  int32_t argumentCount() const { return mState; }
  // The tag of the next argument, 0 when none is left.
  char nextTag() const;
  // Each reads the next argument when its tag matches and its bytes are inside the message;
  // false (and nothing consumed) otherwise.
  bool readFloat(float& value);
  bool readInt(int32_t& value);
  bool readString(const char*& text);
  // The cursors as the dispatch reads them: the tags behind the ',' and the argument bytes.
  const TCursor<const uint8_t>& tags() const { return mReadTags; }
  const TCursor<const uint8_t>& data() const { return mReadData; }

 private:
  TPacketStream() : mState(-1) {}
  // Room for n more bytes at the data cursor; marks the stream failed when there is none.
  bool room(size_t n);
  void putWord(uint32_t word);
  void putBytes(const void* bytes, size_t n);
  void putZeros(size_t n);
  bool putTag(char tag);
  bool readWord(char tag, uint32_t& word);

  TCursor<uint8_t> mFirst;              // writing: the data cursor over the whole packet
  TCursor<uint8_t> mSecond;             // writing: the type-tag cursor of the current message
  TCursor<const uint8_t> mReadTags;     // reading: the tag characters after ','
  TCursor<const uint8_t> mReadData;     // reading: the argument bytes
  int32_t mState = kNothingBegun;       // writing state, or the tag count when reading
  uint8_t* mSizeWord = nullptr;         // the reserved size of the bundle element being written
  bool mFailed = false;                 // a write did not fit
};

}  // namespace OSC

// The builder of an outgoing address pattern: '/' and at most 126 characters of a name.
class TOSCAddressPattern {
 public:
  static constexpr size_t kMaxName = 126;
  TOSCAddressPattern() { mText[0] = '/'; }
  void setName(const char* name);
  const char* text() const { return mText; }

 private:
  char mText[1 + kMaxName + 1] = {};  // '/', the name, its NUL
};

class TOSCPacket;

// A received message. Its pointers lead into the packet's data, so it is valid only while its
// packet lives.
struct TOSCMessage {
  uint64_t timeTag = 0;                  // the time tag of the carrying packet
  TOSCNetAddress sender;                 // the packet's sender (no name)
  const char* addressPattern = nullptr;  // NUL-terminated inside the packet; null when malformed
  OSC::TPacketStream arguments = OSC::TPacketStream::ForReading();

  // Reads the message in [data, data + length) of the packet (or of a packet that begins at
  // data, when none is given). False when the address is malformed.
  bool parse(const uint8_t* data, uint32_t length, const TOSCPacket* packet);
};

// A received datagram: a bare message or a bundle. It does not own its bytes: release() hands
// the packet to its release routine, which frees the storage (and the packet object itself
// when that is where it lives).
class TOSCPacket {
 public:
  using ReleaseRoutine = void (*)(TOSCPacket* packet, uintptr_t argument);

  // Reads the bundle header: a datagram that begins with the bundle tag and holds a time tag
  // is a bundle at that time; anything else is a single message due at once.
  TOSCPacket(const uint8_t* data, uint32_t length, const UDP::Address& sender, ReleaseRoutine release,
             uintptr_t argument);
  TOSCPacket(const TOSCPacket&) = delete;
  TOSCPacket& operator=(const TOSCPacket&) = delete;

  // A packet with a copy of the bytes on the heap; its release deletes both. Not for the
  // audio thread.
  static TOSCPacket* CreateCopy(const uint8_t* data, uint32_t length, const UDP::Address& sender);
  // Ends the packet: calls the release routine once. Nothing for null.
  static void Release(TOSCPacket* packet);

  // The next message of the packet; false ends the iteration (no bytes left, an element size
  // past the end, or an element that is not a message, such as a nested bundle).
  bool nextMessage(TOSCMessage& out);
  // The message at the packet's position, bounded by size bytes; false when no bytes remain or
  // the first is not '/'.
  bool parseElement(TOSCMessage& out, uint32_t size);

  bool isBundle() const { return mBundle; }
  uint64_t timeTag() const { return mTimeTag; }
  const TOSCNetAddress& sender() const { return mSender; }
  const uint8_t* begin() const { return mData.begin; }
  uint32_t size() const { return static_cast<uint32_t>(mData.end - mData.begin); }

 private:
  ReleaseRoutine mRelease;                // frees the storage; called once
  uintptr_t mReleaseArgument;             // handed to the release routine
  OSC::TCursor<const uint8_t> mData;      // the datagram; pos at the next element or message
  bool mBundle = false;                   // the datagram is a bundle; pos at an element size
  uint64_t mTimeTag = OSC::kTimeTagImmediately;  // the bundle's time tag; orders the packet queue
  TOSCNetAddress mSender;                 // who sent it
};
