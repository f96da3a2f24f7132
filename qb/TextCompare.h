// Text comparisons of the general library: plain byte order or without regard to letter case.
#pragma once

#include <string>

namespace VM::QB {

// Negative, 0 or positive like strcmp; with caseSensitive false both sides are upper-cased
// character by character (as unsigned bytes) and the answer is the difference of the first
// differing converted characters. A null pointer compares as an empty text.
int CompareStrings(const char* a, const char* b, bool caseSensitive);

// CompareStrings without regard to case, for a C string and a standard string.
int CompareTextNoCase(const char* a, const std::string& b);
// CompareStrings without regard to case, for two standard strings.
int CompareStringsNoCase(const std::string& a, const std::string& b);

}  // namespace VM::QB
