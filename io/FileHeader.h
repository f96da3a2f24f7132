// The five-byte header of the program's binary files and the check of expected byte sequences
// (the markers of class records).
#pragma once

#include "io/TInOut.h"

// Header kinds answered by IdentifyFileHeader.
enum FileHeaderKind : int { kHeaderPc = 0, kHeaderMac = 1, kHeaderUnknown = 2 };

// The header every file is written with: 3A 01 01 00 00.
inline constexpr unsigned char kPcFileHeader[5] = {0x3A, 0x01, 0x01, 0x00, 0x00};
// The header of files written on the Mac: 3A 02 02 00 00.
inline constexpr unsigned char kMacFileHeader[5] = {0x3A, 0x02, 0x02, 0x00, 0x00};

// String-table message of every refusal: "Not a valid $1 file !".
inline constexpr unsigned kMessageNotValidFile = 20003;

// Writes the PC header.
void WriteFileHeader(TInOut& stream);
// Reads `count` bytes (1 to 5; other counts are clamped) and compares them with the PC row,
// then the Mac row; bytes missing from the stream count as a mismatch. Sets the Mac and
// PC-header flags and answers the kind.
int IdentifyFileHeader(TInOut& stream, int count);
// Identifies the five header bytes and sets the byte order (0 PC, 1 Mac); anything else throws
// message 20003 and leaves the byte order as it was.
void ReadFileHeader(TInOut& stream);
// Reads `count` bytes and throws message 20003 when fewer arrive or any differs from
// `expected`. Any count is checked, in pieces; the stream has then consumed what it held of
// them.
void ReadAndCheckBytes(TInOut& stream, const void* expected, int count);
