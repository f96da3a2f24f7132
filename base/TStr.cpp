// TStr and the string-table look-up.
#include "base/TStr.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/Resource.h"

bool LoadResourceString(std::string& out, unsigned id) {
  auto text = platform::findString(platform::instanceModule(), id);
  if (!text) {
    out.clear();
    return false;
  }
  out.assign(text->data(), text->size());
  // A text that is present but empty also gives false, so the result alone does not tell it from
  // an absent id.
  return !out.empty();
}

namespace {

// A fresh block of count + 2 bytes: length byte, the bytes, terminator.
char* NewBlock(const char* bytes, std::size_t count) {
  // Keeps count + 2 within int, so the length fits mLength and the block size cannot overflow.
  if (count > static_cast<std::size_t>(INT_MAX) - 2) throw std::length_error("TStr: too long");
  char* block = new char[count + 2];
  block[0] = static_cast<char>(count < 256 ? count : 255);
  // The empty string passes null for bytes, and memcpy must not get a null pointer even for zero
  // bytes.
  if (count > 0) std::memcpy(block + 1, bytes, count);
  block[count + 1] = '\0';
  return block;
}

std::string VFormat(const char* format, va_list args) {
  // The measuring call uses up its argument list, so it works on a copy and args stays fresh for
  // the call that writes.
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A negative n reports a formatting error; it gives the empty text, just as a result without
  // characters does.
  if (n <= 0) return std::string();
  // One byte more than the text, since vsnprintf also writes a terminator; the resize below drops
  // it again.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

// Even the empty string owns a two-byte block, so CStr() and LengthByte() need no null check.
TStr::TStr() : mpBuf(NewBlock(nullptr, 0)), mLength(0) {}

TStr::TStr(const char* text) : mpBuf(nullptr), mLength(0) {
  const std::size_t n = text ? std::strlen(text) : 0;
  mpBuf = NewBlock(text, n);
  mLength = static_cast<int>(n);
}

TStr::TStr(int id) : TStr() { LoadResource(static_cast<unsigned>(id)); }

TStr::TStr(const TStr& other) : mpBuf(NewBlock(other.mpBuf + 1, other.mLength)),
                                mLength(other.mLength) {}

TStr& TStr::operator=(const TStr& other) {
  if (this != &other) SetBytes(other.mpBuf + 1, static_cast<std::size_t>(other.mLength));
  return *this;
}

TStr::~TStr() { delete[] mpBuf; }

void TStr::SetBytes(const char* bytes, std::size_t count) {
  // The new block is complete before the old one is deleted, so bytes may point into the current
  // block, and a failed allocation leaves the string as it was.
  char* block = NewBlock(bytes, count);
  delete[] mpBuf;
  mpBuf = block;
  mLength = static_cast<int>(count);
}

TStr TStr::FromStd(const std::string& text) {
  TStr s;
  s.SetBytes(text.data(), text.size());
  return s;
}

void TStr::Assign(const char* text) { SetBytes(text, text ? std::strlen(text) : 0); }

void TStr::Assign(const char* buffer, int count) {
  if (!buffer) return;
  SetBytes(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
}

bool TStr::LoadResource(unsigned id) {
  std::string text;
  // The result can be ignored: for an absent id the text has been cleared, which empties this
  // string too.
  LoadResourceString(text, id);
  SetBytes(text.data(), text.size());
  return true;
}

void TStr::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = VFormat(format, args);
  va_end(args);
  SetBytes(text.data(), text.size());
}

TStr TStr::Formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = VFormat(format, args);
  va_end(args);
  return FromStd(text);
}

TStr TStr::FromNoteNumber(int note) {
  static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
  // Widened so that n - pitch cannot overflow for notes close to the smallest int.
  const long long n = note;
  // The remainder of a negative number is negative or zero in C++, so adding 12 and reducing again
  // brings it into 0 to 11. Note -1 gives pitch 11, "B", and octave (-1 - 11) / 12 - 2 = -3, hence
  // "B-3".
  const long long pitch = ((n % 12) + 12) % 12;
  const long long octave = (n - pitch) / 12 - 2;
  return Formatted("%s%lld", kNames[pitch], octave);
}

bool TStr::operator==(const TStr& other) const {
  return std::strcmp(CStr(), other.CStr()) == 0;
}

TStr& TStr::Append(const TStr& other) {
  std::string joined;
  joined.reserve(static_cast<std::size_t>(mLength) + static_cast<std::size_t>(other.mLength));
  joined.append(mpBuf + 1, static_cast<std::size_t>(mLength));
  joined.append(other.mpBuf + 1, static_cast<std::size_t>(other.mLength));
  SetBytes(joined.data(), joined.size());
  return *this;
}

TStr TStr::Concat(const TStr& first, const TStr& second) {
  TStr result(first);
  result.Append(second);
  return result;
}

TStr operator+(const TStr& first, const TStr& second) { return TStr::Concat(first, second); }

TStr TStr::Mid(int start, int count) const {
  TStr result;
  std::int64_t from = start < 0 ? 0 : start;
  if (count < 1 || from >= mLength) return result;
  std::int64_t n = count;
  // Compares with what remains instead of adding start and count, so a huge count cannot overflow.
  // In "Hello" from 4, a count of 2147483647 is cut to 5 - 4 = 1. A negative start does not
  // shorten the count.
  if (n > mLength - from) n = mLength - from;
  result.SetBytes(mpBuf + 1 + from, static_cast<std::size_t>(n));
  return result;
}

int TStr::Find(const TStr& needle) const {
  const char* hit = std::strstr(CStr(), needle.CStr());
  return hit ? static_cast<int>(hit - CStr()) : -1;
}

int TStr::FindChar(char c, bool first) const {
  const char* hit = first ? std::strchr(CStr(), c) : std::strrchr(CStr(), c);
  // strchr finds the terminator for c == 0; that is not a character of the text.
  if (!hit || c == '\0') return -1;
  return static_cast<int>(hit - CStr());
}

void TStr::ReplaceChar(char from, char to) {
  std::string text = ToStd();
  for (char& ch : text) {
    if (ch == from) ch = to;
  }
  SetBytes(text.data(), text.size());
}

void TStr::RemoveChar(char c) {
  std::string text = ToStd();
  std::erase(text, c);
  SetBytes(text.data(), text.size());
}

void TStr::ToLower() {
  std::string text = ToStd();
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  SetBytes(text.data(), text.size());
}

void TStr::ReplaceAll(TStr& target, const TStr& search, const TStr& replacement) {
  const std::size_t searchLength = std::strlen(search.CStr());
  if (searchLength == 0) return;
  // Occurrences are searched in the text up to its first zero byte; what follows is kept.
  const std::string text = target.ToStd();
  const std::size_t searched = std::strlen(target.CStr());
  const std::string_view head(text.data(), searched);
  const std::string_view needle(search.CStr(), searchLength);
  std::size_t hit = head.find(needle);
  if (hit == std::string_view::npos) return;
  std::string out;
  std::size_t from = 0;
  while (hit != std::string_view::npos) {
    out.append(text, from, hit - from);
    out.append(replacement.CStr(), static_cast<std::size_t>(replacement.Length()));
    // Goes on behind the match in the old text: replacing "aa" by "b" in "aaa" matches at 0, moves
    // to 2 and leaves one "a", giving "ba".
    from = hit + searchLength;
    hit = head.find(needle, from);
  }
  // Taken from the whole text and not from head, so the bytes behind the first zero byte come
  // along.
  out.append(text, from, std::string::npos);
  target.SetBytes(out.data(), out.size());
}
