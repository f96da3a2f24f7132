// The program's own string: a length byte, the characters and a terminator in one heap block.
#pragma once

#include <string>

// Loads text `id` of the string table of the program's module into `out`; true when a text of
// at least one character was loaded. An absent id gives the empty text and false.
bool LoadResourceString(std::string& out, unsigned id);

// A byte string (Windows-1252) with its true length kept beside the block. The block holds
// Length() + 2 bytes: byte 0 is the length byte (the length, or 255 for longer texts), then
// the characters, then a zero terminator. Every change allocates a fresh block; blocks are
// never shared. Comparisons, searches and formatting treat the text as a C string (they stop
// at the first zero byte); Assign(const char*, int) copies bytes including zeros.
class TStr {
 public:
  TStr();
  TStr(const char* text);  // NOLINT: converting on purpose, as for string literals
  // The string-table text with that id (empty when the id is absent).
  explicit TStr(int id);
  TStr(const TStr& other);
  TStr& operator=(const TStr& other);
  virtual ~TStr();

  static TStr FromStd(const std::string& text);

  // Replaces the contents with a C string (null gives the empty text).
  void Assign(const char* text);
  // Replaces the contents with `count` bytes of `buffer`; a null buffer leaves the string
  // unchanged, a negative count gives the empty text.
  void Assign(const char* buffer, int count);
  // Replaces the contents with string-table text `id` (empty when absent); always true.
  bool LoadResource(unsigned id);

  // Replaces the contents with the printf-style result (never cut).
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static TStr Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // The note name of a MIDI note number: 0 "C-2", 60 "C3", 127 "G8".
  static TStr FromNoteNumber(int note);

  int Length() const { return mLength; }
  bool IsEmpty() const { return mLength == 0; }
  // The characters, zero-terminated.
  const char* CStr() const { return mpBuf + 1; }
  // The length byte of the block: Length() below 256, else 255.
  unsigned char LengthByte() const { return static_cast<unsigned char>(mpBuf[0]); }
  // All Length() characters as a standard string.
  std::string ToStd() const { return std::string(mpBuf + 1, static_cast<std::size_t>(mLength)); }

  bool operator==(const TStr& other) const;
  bool operator!=(const TStr& other) const { return !(*this == other); }

  TStr& Append(const TStr& other);
  TStr& operator+=(const TStr& other) { return Append(other); }
  static TStr Concat(const TStr& first, const TStr& second);

  // The substring from `start`; `count` is cut to what remains; fewer than 1 character gives
  // the empty string. A negative start counts as 0.
  TStr Mid(int start, int count) const;
  // Index of the first occurrence of the needle, or -1; the empty needle is found at 0.
  int Find(const TStr& needle) const;
  // Index of the first (`first` true) or last occurrence of `c`, or -1.
  int FindChar(char c, bool first) const;
  // Every character `from` becomes `to`.
  void ReplaceChar(char from, char to);
  // Every character `c` is removed.
  void RemoveChar(char c);
  // A to Z become a to z; other bytes stay.
  void ToLower();
  // Replaces every occurrence of `search` in `target` by `replacement`, left to right, without
  // overlapping and without searching inserted text again. An empty search changes nothing.
  static void ReplaceAll(TStr& target, const TStr& search, const TStr& replacement);

 private:
  // Replaces the block with a fresh one holding `count` bytes of `bytes`.
  void SetBytes(const char* bytes, std::size_t count);

  char* mpBuf;   // the character block, never null
  int mLength;   // the number of characters
};

TStr operator+(const TStr& first, const TStr& second);
