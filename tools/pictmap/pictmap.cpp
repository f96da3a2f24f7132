// Picture map compiler: checks the picture table and its TGA files and writes the picture map
// ("PM", version 3, one 33-byte properties record per picture, ids ascending) of every resource
// set, plus a manifest of the maps and pictures for the resource compiler.
//
//   pictmap --table pictures.txt --out-dir DIR --manifest FILE [--depfile FILE]
//
// Table: `ID FILE.tga` then frames=N, layout=vertical|side, alpha=yes|no,
// nine=TOP,BOTTOM,LEFT,RIGHT, sets=S,... (see resources/pictures/pictures.txt). Every refusal
// names file:line and ends the tool with exit code 1.
#include <fstream>
#include <iostream>
#include <map>

#include "tools/resource_tables/ResourceTables.h"

namespace fs = std::filesystem;
using restools::fail;

namespace {

// The ids of the fonts' glyph strips, which no table line may take.
constexpr std::uint32_t kFirstGlyphStrip = 6000;
// "TGAX" resources start here; "PICTURE" ids lie below.
constexpr std::uint32_t kFirstTgax = 7600;

// What run needs to know of a picture file: width and height give the frame size, and
// anyTransparent stands in for the alpha key when the table line has none.
struct Tga {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool anyTransparent = false;  // a 32-bit pixel not opaque, or a 16-bit pixel of value 0
};

// Reads and checks a TGA file as the program's loader takes it.
Tga readTga(const fs::path& path, const std::string& where, int line) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(where, line, "missing picture file " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fixed header takes 18 bytes; the reads at offsets 0 to 16 below index the vector without
  // bounds checks and depend on this test.
  if (bytes.size() < 18) fail(where, line, path.filename().string() + ": not a TGA file");
  // Little-endian: the bytes 0x40 0x01 give 0x0140 = 320.
  const auto u16 = [&](std::size_t at) { return std::uint32_t(bytes[at] | bytes[at + 1] << 8); };
  const std::uint8_t idLength = bytes[0], mapType = bytes[1], imageType = bytes[2], depth = bytes[16];
  const std::string name = path.filename().string();
  if (imageType != 2) fail(where, line, name + ": not an uncompressed true-colour TGA (type " + std::to_string(imageType) + ")");
  // With neither a colour map nor an image-id field the pixels begin right after the header, which
  // is why the code below can use the fixed offset 18.
  if (mapType != 0) fail(where, line, name + ": has a colour map");
  if (idLength != 0) fail(where, line, name + ": has an image-id field");
  if (depth != 16 && depth != 24 && depth != 32) fail(where, line, name + ": " + std::to_string(depth) + " bits per pixel (16, 24 or 32 allowed)");
  Tga tga;
  tga.width = u16(12);
  tga.height = u16(14);
  // The cap also keeps count * unit at or below 16384 * 16384 * 4 = 2^30, so the length test that
  // follows cannot overflow.
  if (tga.width == 0 || tga.height == 0 || tga.width > 16384 || tga.height > 16384)
    fail(where, line, name + ": bad size");
  const std::size_t unit = depth / 8u, count = std::size_t(tga.width) * tga.height;
  // Bytes beyond the pixels are accepted; a 10x10 picture of 32 bits needs at least 18 + 400
  // bytes.
  if (bytes.size() < 18 + count * unit) fail(where, line, name + ": pixel data cut short");
  // 24-bit pixels carry no transparency, so the loop condition skips their scan and the flag stays
  // false.
  for (std::size_t i = 0; i < count && depth != 24; ++i) {
    const std::uint8_t* p = bytes.data() + 18 + i * unit;
    if (depth == 32 ? p[3] != 0xFF : (p[0] | p[1]) == 0) tga.anyTransparent = true;
  }
  return tga;
}

// The settings of one table line. The defaults hold for keys the line leaves out: one frame, no
// borders, set 1 alone.
struct Entry {
  std::uint8_t alpha = 0;
  std::uint32_t layout = 1;  // 1 frames stacked, 2 side by side
  std::uint32_t frames = 1;
  std::uint32_t stretch = 0;  // bit 0 the height stretches, bit 1 the width
  std::uint32_t top = 0, bottom = 0, left = 0, right = 0;
  std::set<std::uint32_t> sets{1};
};

// Works in two passes: the whole table is read and checked into entries, then one map per set is
// written from them. A refused line therefore ends the run before the first map is written.
void run(const std::map<std::string, std::string>& options) {
  const fs::path table = options.at("--table");
  const fs::path outDir = options.at("--out-dir");
  const std::string where = table.string();
  restools::Outputs outputs;
  outputs.input(table);
  std::map<std::uint32_t, Entry> entries;
  for (const auto& line : restools::readTable(table)) {
    const int n = line.number;
    if (line.tokens.size() < 2) fail(where, n, "expected: ID FILE.tga [key=value...]");
    // The wide upper limit lets ids from 6000 up reach the tests below, whose messages tell why
    // they are refused.
    const std::uint32_t id = restools::parseNumber(line.tokens[0], 0, 0xFFFFFFFFu / 10, where, n, "bad id");
    if (id == 0) fail(where, n, "id 0 means no picture");
    // Must come before the glyph strip test, which an id of 7600 or more would also meet and so
    // get the wrong message.
    if (id >= kFirstTgax) fail(where, n, "id " + std::to_string(id) + ": picture ids lie below 7600");
    if (id >= kFirstGlyphStrip) fail(where, n, "id " + std::to_string(id) + ": 6000..7599 are the glyph strips of the fonts");
    if (entries.count(id)) fail(where, n, "repeated id " + std::to_string(id));
    const fs::path file = table.parent_path() / line.tokens[1];
    const Tga tga = readTga(file, where, n);
    outputs.input(file);
    Entry e;
    bool alphaGiven = false, nineGiven = false;
    std::set<std::string> seen;
    for (std::size_t i = 2; i < line.tokens.size(); ++i) {
      const std::string& token = line.tokens[i];
      const std::size_t eq = token.find('=');
      // Without '=' the position is npos, and npos + 1 wraps to 0, so the value is cut out only
      // when there is one. The next line refuses such a token.
      const std::string key = token.substr(0, eq), value = eq == std::string::npos ? "" : token.substr(eq + 1);
      if (eq == std::string::npos) fail(where, n, "expected key=value: " + token);
      if (!seen.insert(key).second) fail(where, n, "repeated key " + key);
      if (key == "frames") {
        e.frames = restools::parseNumber(value, 1, 16384, where, n, "bad frame count");
      } else if (key == "layout") {
        if (value == "vertical") e.layout = 1;
        else if (value == "side") e.layout = 2;
        else fail(where, n, "layout must be vertical or side: " + value);
      } else if (key == "alpha") {
        if (value == "yes") e.alpha = 1;
        else if (value == "no") e.alpha = 0;
        else fail(where, n, "alpha must be yes or no: " + value);
        alphaGiven = true;
      } else if (key == "nine") {
        const auto b = restools::parseList(value, 0, 16384, where, n, "bad border size");
        if (b.size() != 4) fail(where, n, "nine needs TOP,BOTTOM,LEFT,RIGHT: " + value);
        e.top = b[0], e.bottom = b[1], e.left = b[2], e.right = b[3];
        nineGiven = true;
      } else if (key == "sets") {
        e.sets = restools::parseSets(value, where, n);
      } else {
        fail(where, n, "unknown key " + key);
      }
    }
    // The checks from here on wait until the whole line is read, because keys may come in any
    // order and the frame size depends on both layout and frames. A vertical strip 40 pixels high
    // with frames=4 gives frames 10 high; frames=3 is refused.
    const std::uint32_t along = e.layout == 1 ? tga.height : tga.width;
    if (along % e.frames != 0)
      fail(where, n, std::to_string(e.frames) + " frames do not divide the strip of " + std::to_string(along) + " pixels");
    const std::uint32_t frameWidth = e.layout == 1 ? tga.width : tga.width / e.frames;
    const std::uint32_t frameHeight = e.layout == 1 ? tga.height / e.frames : tga.height;
    if (nineGiven) {
      if (e.top + e.bottom > frameHeight || e.left + e.right > frameWidth)
        fail(where, n, "borders larger than a frame of " + std::to_string(frameWidth) + "x" + std::to_string(frameHeight));
      // Borders of nine=4,4,0,0 give 1, nine=4,4,6,6 gives 3, and four zeros give 0, as if the key
      // were missing.
      e.stretch = (e.top + e.bottom != 0 ? 1u : 0u) | (e.left + e.right != 0 ? 2u : 0u);
    }
    // An alpha key on the line wins over what the pixels show.
    if (!alphaGiven) e.alpha = tga.anyTransparent ? 1 : 0;
    outputs.resource("PICTURE", id, file);
    entries[id] = e;
  }
  // Starting from the program's own sets gives each of them a map even when no picture names it;
  // that map has a count of 0.
  std::set<std::uint32_t> sets = restools::kProgramSets;
  for (const auto& [id, e] : entries) sets.insert(e.sets.begin(), e.sets.end());
  fs::create_directories(outDir);
  for (std::uint32_t set : sets) {
    restools::Bytes map;
    std::uint32_t count = 0;
    // The count stands ahead of the records in the map, so the set's members are counted in a pass
    // of their own.
    for (const auto& [id, e] : entries) count += e.sets.count(set) ? 1 : 0;
    map.u32(3);
    map.u32(count);
    // std::map iterates by key, which gives the ascending ids the format asks for.
    for (const auto& [id, e] : entries) {
      if (!e.sets.count(set)) continue;
      map.u32(id);
      map.u32(1);  // record version
      map.u8(e.alpha);
      // Together with the record version and the alpha byte these seven numbers make 4 + 1 + 28 =
      // 33 bytes; the id in front is extra. The order of the list is the file format.
      for (std::uint32_t v : {e.layout, e.frames, e.stretch, e.top, e.bottom, e.left, e.right}) map.u32(v);
    }
    const fs::path file = outDir / ("PM-" + std::to_string(set) + ".bin");
    restools::writeFile(file, map.data);
    outputs.resource("PM", set, file);
  }
  // Comes last, when the maps it lists have been written. An empty path stands for no depfile.
  outputs.write(options.at("--manifest"), options.count("--depfile") ? options.at("--depfile") : "");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The last list holds the options that must be given: run fetches these with at(), while it
    // tests for --depfile first.
    run(restools::parseOptions("pictmap", argc, argv, {"--table", "--out-dir", "--manifest", "--depfile"},
                               {"--table", "--out-dir", "--manifest"}));
  } catch (const restools::Failure& f) {
    std::cerr << "pictmap: " << f.text << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Also reports errors thrown by the standard library, such as a folder that create_directories
    // cannot make.
    std::cerr << "pictmap: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
