// What the build tools of the picture and font tables share: reading a table line by line with
// each refusal naming file:line, little-endian byte output, files written whole or not at all,
// and the manifest (resources for the resource compiler) and depfile (inputs for the build) each
// tool leaves behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace restools {

// A refusal: "file:line: what" (or "file: what" without a line).
struct Failure {
  std::string text;
};

[[noreturn]] void fail(const std::string& where, int line, const std::string& what);

// One line of a table: its number and its blank-separated tokens (comments and empty lines are
// not lines).
struct TableLine {
  int number = 0;
  std::vector<std::string> tokens;
};

// The lines of a table; '#' starts a comment line.
std::vector<TableLine> readTable(const std::filesystem::path& path);

// A decimal number in [lo, hi]; anything else is refused with `what`.
std::uint32_t parseNumber(const std::string& text, std::uint32_t lo, std::uint32_t hi,
                          const std::string& where, int line, const std::string& what);
// A colour written #AARRGGBB.
std::uint32_t parseColour(const std::string& text, const std::string& where, int line);
// A list of numbers separated by commas, each in [lo, hi].
std::vector<std::uint32_t> parseList(const std::string& text, std::uint32_t lo, std::uint32_t hi,
                                     const std::string& where, int line, const std::string& what);
// The value of sets=: resource set ids, 1..65535 except 101 (the embedded ensemble's "PM").
std::set<std::uint32_t> parseSets(const std::string& text, const std::string& where, int line);

// The value of a hexadecimal digit, or -1.
int hexDigit(char c);
// One quoted text beginning at text[pos] (the opening quote), with the string table's escapes
// \n \t \r \\ \" \xHH; only ASCII stands for itself. pos ends past the closing quote.
std::string readQuoted(const std::string& text, std::size_t& pos, const std::string& where, int line);

// The resource sets the program opens; each gets a map even when no line names it.
inline const std::set<std::uint32_t> kProgramSets{1, 1000, 10000};

// Little-endian bytes.
class Bytes {
 public:
  void u8(std::uint8_t v) { data.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  std::vector<std::uint8_t> data;
};

// Writes through a temporary file renamed over the target.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The resources a tool made or names, for the resource compiler, and the inputs it read, for the
// build's dependency tracking.
class Outputs {
 public:
  void resource(const std::string& type, std::uint32_t id, const std::filesystem::path& file);
  void input(const std::filesystem::path& file);
  // Writes the manifest ("TYPE ID PATH" lines, absolute paths) and, when a depfile path is given,
  // the depfile naming the manifest as the target of every input.
  void write(const std::filesystem::path& manifest, const std::filesystem::path& depfile) const;

 private:
  std::map<std::pair<std::string, std::uint32_t>, std::filesystem::path> mResources;
  std::vector<std::filesystem::path> mInputs;
};

// The tool's options: --name value pairs; an unknown or valueless option is refused.
std::map<std::string, std::string> parseOptions(const std::string& tool, int argc, char** argv,
                                                const std::set<std::string>& known,
                                                const std::set<std::string>& required);

}  // namespace restools
