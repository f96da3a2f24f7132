// Resource compiler: turns the string table and the listed resource files into a C++ source
// that defines the program's linked resource module.
//
//   rescomp --out FILE [--strings FILE]... [--manifest FILE]...
//
// String table: one text per entry, `<id> "text"`; further quoted pieces on the same line, or
// on following lines that begin with blanks, are appended. Escapes: \n \t \r \\ \" \xHH.
// Texts are Windows-1252 bytes, so the file itself must be plain ASCII. '#' starts a comment
// line.
// Manifest: `<TYPE> <id> <path>` per line; a relative path is taken from the manifest's folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/resource_tables/ResourceTables.h"

namespace fs = std::filesystem;

namespace {

using restools::Failure;
using restools::fail;

// Blank and comment lines stay in the result, since callers take index + 1 as the line number for
// their messages. Stripping the '\r' makes files with CRLF and LF line ends read alike.
std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path.string(), 0, "cannot open");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// At most five digits are taken, so value stays at or below 99999 and cannot overflow before the
// range test. "00007" gives 7, while "000007" is refused for its length. On failure id is left as
// it was.
bool parseId(const std::string& token, std::uint32_t& id) {
  if (token.empty() || token.size() > 5) return false;
  std::uint32_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return false;
  id = value;
  return true;
}


// Parses quoted pieces from `pos` to the end of the line and appends their bytes to `out`.
void parseQuoted(const std::string& line, std::size_t pos, std::string& out,
                 const std::string& where, int lineNo) {
  // Tells a line without any piece, which is an error, from an empty text "", which is allowed.
  bool any = false;
  while (true) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    if (line[pos] != '"') fail(where, lineNo, "expected a quoted text");
    // Pieces are joined with nothing between them: "ab" "cd" gives abcd. The loop depends on
    // readQuoted moving pos past the piece it read.
    out += restools::readQuoted(line, pos, where, lineNo);
    any = true;
  }
  if (!any) fail(where, lineNo, "missing text");
}

// The map is shared by all string files, so an id repeated in another file is refused too. The
// current entry is local, so a file cannot begin by continuing the last entry of the one before.
void readStrings(const fs::path& path, std::map<std::uint32_t, std::string>& strings) {
  const std::string where = path.string();
  const auto lines = readLines(path);
  std::uint32_t current = 0;
  bool haveCurrent = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int lineNo = static_cast<int>(i + 1);
    std::size_t pos = line.find_first_not_of(" \t");
    // Blank and comment lines do not end an entry; a continuation may follow them. A '#' after
    // leading blanks also starts a comment.
    if (pos == std::string::npos || line[pos] == '#') continue;
    // Leading blanks alone decide this, so an indented id is read as a continuation and refused
    // because it is not a quoted text.
    if (pos > 0) {  // continuation of the previous entry
      if (!haveCurrent) fail(where, lineNo, "continuation without an entry");
      parseQuoted(line, pos, strings[current], where, lineNo);
      continue;
    }
    std::size_t end = line.find_first_of(" \t");
    std::uint32_t id = 0;
    if (!parseId(line.substr(0, end), id)) fail(where, lineNo, "bad id (0..65535)");
    if (strings.count(id)) fail(where, lineNo, "duplicate id " + std::to_string(id));
    if (end == std::string::npos) fail(where, lineNo, "missing text");
    std::string text;
    parseQuoted(line, end, text, where, lineNo);
    strings[id] = std::move(text);
    current = id;
    haveCurrent = true;
  }
}

using ResourceKey = std::pair<std::string, std::uint32_t>;

// Type and id together form the key, so two types may use the same id. The map is shared by all
// manifests, and a key repeated in a second one is refused.
void readManifest(const fs::path& path, std::map<ResourceKey, fs::path>& resources) {
  const std::string where = path.string();
  const auto lines = readLines(path);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i + 1);
    std::istringstream in(lines[i]);
    std::string type, idText, file;
    if (!(in >> type) || type[0] == '#') continue;
    if (!(in >> idText >> file)) fail(where, lineNo, "expected: TYPE ID PATH");
    std::string rest;
    // Fields are split at blanks, so a path containing a space ends up here as trailing text.
    if (in >> rest) fail(where, lineNo, "trailing text");
    for (char c : type) {
      bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_';
      if (!ok) fail(where, lineNo, "bad type name " + type);
    }
    std::uint32_t id = 0;
    if (!parseId(idText, id)) fail(where, lineNo, "bad id (0..65535)");
    fs::path p(file);
    if (p.is_relative()) p = path.parent_path() / p;
    ResourceKey key{type, id};
    if (resources.count(key)) fail(where, lineNo, "duplicate resource " + type + " " + idText);
    resources[key] = p;
  }
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path.string(), 0, "cannot open");
  // For an empty file the insertion sets failbit on s, but its text stays empty and is returned as
  // such.
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A C++ string literal of arbitrary bytes; octal escapes keep it unambiguous.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  int column = 0;
  for (unsigned char c : bytes) {
    // Closes the piece and opens another on the next line; the C++ compiler joins adjacent
    // literals. The test runs between bytes, so an escape is never split, and a line holds at most
    // 90 + 4 columns.
    if (column > 90) {
      out += "\"\n    \"";
      column = 0;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      column += 2;
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
      column += 1;
    } else {
      // Takes control bytes, bytes from 0x7F up and '?', which could otherwise form a trigraph.
      // Three digits are the most an octal escape can have, so a digit that follows is not drawn
      // in: byte 10 and then '7' become \0127, read as \012 and 7.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
      column += 4;
    }
  }
  out += "\"";
  return out;
}

// Writes one byte array per resource, then the two tables that point to resources and texts, then
// the module. Both loops over resources count n from 0 in the same map order, which is what ties
// each entry to its kRes array.
std::string generate(const std::map<std::uint32_t, std::string>& strings,
                     const std::map<ResourceKey, fs::path>& resources) {
  std::ostringstream o;
  o << "// Generated by rescomp from resources/: the program's linked resource module.\n"
    << "#include \"platform/Resource.h\"\n\n"
    << "namespace {\n\n";
  std::size_t n = 0;
  for (const auto& [key, path] : resources) {
    const std::string bytes = readBytes(path);
    o << "// " << key.first << " " << key.second << ": " << path.filename().string() << "\n";
    o << "alignas(16) const std::uint8_t kRes" << n << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i % 16 == 0) o << "\n   ";
      // The step through unsigned char keeps bytes from 0x80 up at 128 to 255; a negative number
      // would not compile in a std::uint8_t initialiser list.
      o << " " << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
    }
    // C++ allows no array without elements, so an empty file gets one filler byte. Its table entry
    // below says sizeof - 1, which makes the size 0 again.
    if (bytes.empty()) o << "0";
    o << "\n};\n";
    ++n;
  }
  // With no resources the table is left out, since it would be an empty array, and the module gets
  // nullptr and a count of 0. The strings are treated the same way.
  if (!resources.empty()) {
    o << "\nconst platform::ResourceEntry kResources[] = {\n";
    n = 0;
    for (const auto& [key, path] : resources) {
      o << "    {" << literal(key.first) << ", " << key.second << "u, kRes" << n
        << ", sizeof kRes" << n << (fs::file_size(path) == 0 ? " - 1" : "") << "},\n";
      ++n;
    }
    o << "};\n";
  }
  if (!strings.empty()) {
    o << "\nconst platform::StringEntry kStrings[] = {\n";
    for (const auto& [id, text] : strings) {
      // The length is written out because a text may contain zero bytes; it does not count the
      // literal's terminator.
      o << "    {" << id << "u, " << literal(text) << ", " << text.size() << "},\n";
    }
    o << "};\n";
  }
  o << "\nconst platform::ResourceModule kModule{"
    << (resources.empty() ? "nullptr" : "kResources") << ", " << resources.size() << ", "
    << (strings.empty() ? "nullptr" : "kStrings") << ", " << strings.size() << "};\n\n"
    << "}  // namespace\n\n"
    << "platform::ModuleHandle platform::linkedResourceModule() { return &kModule; }\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    fs::path out;
    std::vector<fs::path> stringFiles, manifests;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      // Each option takes a value, and this is tested before the name, so an unknown option at the
      // very end is reported as lacking its value.
      if (i + 1 >= argc) fail("rescomp", 0, "option " + a + " needs a value");
      // A repeated --out replaces the earlier one, whereas the other two options add to their
      // lists.
      if (a == "--out") out = argv[++i];
      else if (a == "--strings") stringFiles.emplace_back(argv[++i]);
      else if (a == "--manifest") manifests.emplace_back(argv[++i]);
      else fail("rescomp", 0, "unknown option " + a);
    }
    if (out.empty()) fail("rescomp", 0, "no --out given");
    std::map<std::uint32_t, std::string> strings;
    for (const auto& f : stringFiles) readStrings(f, strings);
    std::map<ResourceKey, fs::path> resources;
    for (const auto& f : manifests) readManifest(f, resources);
    // The whole text is built before a file is opened for writing, so an error in the input leaves
    // the previous output in place.
    const std::string text = generate(strings, resources);
    // Lies in the same folder as the output, so the rename stays within one file system and
    // replaces the old file in one step.
    const fs::path tmp = out.string() + ".tmp";
    {
      // The enclosing block closes the stream, and with that flushes it, before the rename.
      std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
      o << text;
      if (!o) fail(tmp.string(), 0, "cannot write");
    }
    fs::rename(tmp, out);
  } catch (const Failure& f) {
    std::cerr << "rescomp: " << f.text << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "rescomp: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
