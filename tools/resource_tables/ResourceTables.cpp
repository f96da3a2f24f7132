// The table reader, the byte and file output and the manifest of the resource table tools.
#include "tools/resource_tables/ResourceTables.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace restools {

// Takes a line of 0 or less as "no line" and leaves the number out. It leaves by throwing in every
// case, so callers put no return or break after it, and readQuoted can end on a call to it.
void fail(const std::string& where, int line, const std::string& what) {
  std::ostringstream s;
  s << where;
  if (line > 0) s << ":" << line;
  s << ": " << what;
  throw Failure{s.str()};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Steps over text[pos] without looking at it, so the caller must already stand on the opening
// quote. pos is advanced in place, which lets the caller go on reading behind the text.
std::string readQuoted(const std::string& text, std::size_t& pos, const std::string& where, int line) {
  std::string out;
  ++pos;
  while (pos < text.size()) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the test below; the
    // cast prevents that.
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) fail(where, line, "non-ASCII byte: write it as \\xHH");
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    if (pos + 1 >= text.size()) fail(where, line, "escape at end of line");
    const char e = text[pos + 1];
    // Moves past the backslash and its letter first, so the 'x' case finds its digits at pos and
    // pos + 1.
    pos += 2;
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'x': {
        // The bounds are tested before each digit is read, and a missing digit counts as a bad
        // one. For \x4A, hi is 4 and lo is 10, giving 4 * 16 + 10 = 74, the letter J.
        const int hi = pos < text.size() ? hexDigit(text[pos]) : -1;
        const int lo = pos + 1 < text.size() ? hexDigit(text[pos + 1]) : -1;
        if (hi < 0 || lo < 0) fail(where, line, "\\x needs two hex digits");
        out.push_back(static_cast<char>(hi * 16 + lo));
        pos += 2;
        break;
      }
      default: fail(where, line, std::string("unknown escape \\") + e);
    }
  }
  fail(where, line, "unterminated quoted text");
}

std::vector<TableLine> readTable(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path.string(), 0, "cannot open");
  std::vector<TableLine> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    // Counted before comments and blank lines are dropped, so the numbers in refusals match the
    // file.
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream tokens(text);
    TableLine line;
    line.number = number;
    std::string token;
    while (tokens >> token) line.tokens.push_back(token);
    // Only a '#' that begins the first token makes a comment; a later token such as a colour keeps
    // its own.
    if (line.tokens.empty() || line.tokens[0][0] == '#') continue;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::uint32_t parseNumber(const std::string& text, std::uint32_t lo, std::uint32_t hi,
                          const std::string& where, int line, const std::string& what) {
  // Nine digits reach at most 999999999, so the sum below cannot overflow 32 bits. Leading zeros
  // count too: 0000000001 is refused.
  if (text.empty() || text.size() > 9) fail(where, line, what + ": " + text);
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') fail(where, line, what + ": " + text);
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value < lo || value > hi) fail(where, line, what + ": " + text);
  return value;
}

std::uint32_t parseColour(const std::string& text, const std::string& where, int line) {
  if (text.size() != 9 || text[0] != '#') fail(where, line, "colour must be #AARRGGBB: " + text);
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0) fail(where, line, "colour must be #AARRGGBB: " + text);
    // Each digit pushes the earlier ones up four bits, so eight fill the value exactly and alpha
    // ends up on top: #80FF0000 becomes 0x80FF0000.
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::vector<std::uint32_t> parseList(const std::string& text, std::uint32_t lo, std::uint32_t hi,
                                     const std::string& where, int line, const std::string& what) {
  std::vector<std::uint32_t> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the count is huge and substr stops at the end of the text. An empty
    // item, as in "1,,2" or after a trailing comma, reaches parseNumber as empty text and is
    // refused.
    values.push_back(parseNumber(text.substr(start, comma - start), lo, hi, where, line, what));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

std::set<std::uint32_t> parseSets(const std::string& text, const std::string& where, int line) {
  std::set<std::uint32_t> sets;
  for (std::uint32_t id : parseList(text, 1, 65535, where, line, "bad set id (1..65535)")) {
    if (id == 101) fail(where, line, "set 101 is taken: \"PM\" 101 is the embedded ensemble");
    // Repeated ids collapse and the result is ascending: "5,3,5" gives 3 and 5.
    sets.insert(id);
  }
  return sets;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // Lies beside the target, so the rename stays within one directory.
  const fs::path tmp = path.string() + ".tmp";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail(tmp.string(), 0, "cannot write");
  }
  fs::rename(tmp, path);
}

void Outputs::resource(const std::string& type, std::uint32_t id, const fs::path& file) {
  // A second call with the same type and id replaces the earlier path. The map's order makes the
  // manifest sorted by type, then id, whatever the order of calls.
  mResources[{type, id}] = fs::absolute(file);
}

void Outputs::input(const fs::path& file) { mInputs.push_back(fs::absolute(file)); }

namespace {
// A path as a depfile names it: blanks and '#' escaped, '$' doubled.
std::string depPath(const fs::path& path) {
  std::string out;
  for (char c : path.string()) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}
}  // namespace

void Outputs::write(const fs::path& manifest, const fs::path& depfile) const {
  std::string text;
  for (const auto& [key, file] : mResources)
    text += key.first + " " + std::to_string(key.second) + " " + file.string() + "\n";
  if (!depfile.empty()) {
    std::string deps = depPath(fs::absolute(manifest)) + ":";
    for (const auto& file : mInputs) deps += " \\\n  " + depPath(file);
    deps += "\n";
    writeFile(depfile, std::vector<std::uint8_t>(deps.begin(), deps.end()));
  }
  // Written last: if the depfile is refused, the exception leaves the old manifest untouched.
  writeFile(manifest, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::map<std::string, std::string> parseOptions(const std::string& tool, int argc, char** argv,
                                                const std::set<std::string>& known,
                                                const std::set<std::string>& required) {
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (!known.count(name)) fail(tool, 0, "unknown option " + name);
    if (i + 1 >= argc) fail(tool, 0, "option " + name + " needs a value");
    // Takes the next argument as it stands, even one that looks like an option, and skips it in
    // the loop. A repeated option keeps its last value.
    options[name] = argv[++i];
  }
  for (const auto& name : required)
    if (!options.count(name)) fail(tool, 0, "no " + name + " given");
  return options;
}

}  // namespace restools
