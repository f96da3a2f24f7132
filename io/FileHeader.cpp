// The five-byte header of the program's binary files and the check of expected byte sequences
// (the markers of class records).
#include "io/FileHeader.h"

#include <algorithm>
#include <cstring>

#include "base/MessageBox.h"

// Writes and recognises the five-byte header and checks expected byte runs on a TInOut.
// ReadFileHeader relies on IdentifyFileHeader, which sets both flags even for an unknown header,
// and touches the byte order only after a match. A failed check in either throwing reader ends in
// message 20003.
void WriteFileHeader(TInOut& stream) { stream.WriteRawBytes(kPcFileHeader, sizeof kPcFileHeader); }

int IdentifyFileHeader(TInOut& stream, int count) {
  count = std::clamp(count, 1, 5);
  unsigned char bytes[5] = {};
  unsigned got = stream.ReadRawBytes(bytes, static_cast<unsigned>(count));
  bool complete = got == static_cast<unsigned>(count);
  int kind = kHeaderUnknown;
  // Both rows start with 3A, so at count 1 both would match and the PC row wins by being tested
  // first.
  if (complete && std::memcmp(bytes, kPcFileHeader, count) == 0) {
    kind = kHeaderPc;
  } else if (complete && std::memcmp(bytes, kMacFileHeader, count) == 0) {
    kind = kHeaderMac;
  }
  stream.SetMac(kind == kHeaderMac ? 1 : 0);
  stream.SetPcHeader(kind == kHeaderPc ? 1 : 0);
  return kind;
}

void ReadFileHeader(TInOut& stream) {
  int kind = IdentifyFileHeader(stream, 5);
  if (kind == kHeaderUnknown) ThrowMessageId(kMessageNotValidFile);
  stream.SetByteOrder(kind);
}

void ReadAndCheckBytes(TInOut& stream, const void* expected, int count) {
  if (count <= 0) return;
  const unsigned char* want = static_cast<const unsigned char*>(expected);
  unsigned char buffer[1000];
  bool ok = true;
  int done = 0;
  while (done < count) {
    unsigned piece = static_cast<unsigned>(std::min<int>(count - done, sizeof buffer));
    unsigned got = stream.ReadRawBytes(buffer, piece);
    if (got < piece || std::memcmp(buffer, want + done, piece) != 0) {
      // A difference alone does not end the loop, so the stream still moves past all expected
      // bytes.
      ok = false;
      if (got < piece) break;  // nothing more to read
    }
    done += static_cast<int>(piece);
  }
  if (!ok) ThrowMessageId(kMessageNotValidFile);
}
