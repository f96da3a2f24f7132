// Picture font renderer: renders each font of the font table with FreeType into a proportional
// glyph strip of the 256 Windows-1252 codes and writes the font's descriptor ("FNT"), its strips
// ("PICTURE" 6000 + 10 x ID, and 6001 + 10 x ID for selected text) and the font map ("FM") of
// every resource set, plus a manifest of them for the resource compiler. The program itself never
// needs FreeType.
//
//   fontstrip --table fonts.txt --faces DIR --out-dir DIR --manifest FILE [--depfile FILE]
//
// Table: `ID FACE PIXELS colour=#AARRGGBB` then selected=#FG[/#BG], caret=#AARRGGBB,
// sets=S,... (see resources/fonts/fonts.txt); FACE is DIR/FACE.ttf. Every refusal names
// file:line and ends the tool with exit code 1. The same inputs give the same bytes. The
// descriptor's selection colour is the selected background, else a light blue that selected text
// of a font without a selected strip is drawn on.
//
// A strip: the top row holds a marker (0xFFFF00FF) at the first column of each glyph and 0
// elsewhere; below it, ascender minus descender rows. A glyph's cell is its rounded advance, at
// least one column; ink outside the cell is cut. Codes 0-31, 127 and the five codes Windows-1252
// leaves unassigned are one-column blanks.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iostream>
#include <map>
#include <optional>

#include "tools/resource_tables/ResourceTables.h"

namespace fs = std::filesystem;
using restools::fail;

namespace {

constexpr std::uint32_t kMarker = 0xFFFF00FFu;
// The selection fill of a font without a selected strip: text fields draw its normal glyphs over
// it, so it must differ from their white field and keep black text readable.
constexpr std::uint32_t kSelectionFill = 0xFF9CB8E0u;
constexpr int kMaxStripWidth = 16384;

// The code point of a Windows-1252 byte; 0 for the blanks.
std::uint32_t codePoint(int code) {
  static const std::uint16_t high[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (code < 32 || code == 127) return 0;
  if (code >= 0x80 && code < 0xA0) return high[code - 0x80];
  return static_cast<std::uint32_t>(code);
}

struct FontLine {
  std::uint32_t id = 0;
  std::string face;
  std::uint32_t pixels = 0;
  std::uint32_t colour = 0;
  std::optional<std::uint32_t> selectedFg, selectedBg;
  std::uint32_t caret = 0xFF000000u;
  std::set<std::uint32_t> sets{1};
};

// The strip's geometry and coverage: one byte per pixel below the marker row.
struct Strip {
  int width = 0;
  int rows = 0;
  std::vector<int> cellStart;  // first column of each code
  std::vector<std::uint8_t> coverage;
};

class Library {
 public:
  Library() {
    if (FT_Init_FreeType(&mLibrary) != 0) fail("fontstrip", 0, "FreeType does not start");
  }
  ~Library() { FT_Done_FreeType(mLibrary); }
  FT_Library get() const { return mLibrary; }

 private:
  FT_Library mLibrary = nullptr;
};

Strip render(FT_Library library, const fs::path& facePath, const FontLine& font, const std::string& where, int line) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, facePath.string().c_str(), 0, &face) != 0)
    fail(where, line, "cannot open face " + facePath.string());
  struct Closer {
    FT_Face face;
    ~Closer() { FT_Done_Face(face); }
  } closer{face};
  if (FT_Set_Pixel_Sizes(face, 0, font.pixels) != 0) fail(where, line, "face cannot take " + std::to_string(font.pixels) + " px");
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descender = static_cast<int>(face->size->metrics.descender >> 6);
  Strip strip;
  strip.rows = ascender - descender;
  if (strip.rows <= 0) fail(where, line, "face has no height at this size");
  // First pass: the cells.
  std::vector<int> cell(256, 1);
  for (int code = 0; code < 256; ++code) {
    const std::uint32_t cp = codePoint(code);
    if (cp == 0) continue;
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0) fail(where, line, "glyph of code " + std::to_string(code) + " does not load");
    cell[code] = std::max(1, static_cast<int>((face->glyph->advance.x + 32) >> 6));
  }
  strip.cellStart.resize(256);
  for (int code = 0; code < 256; ++code) {
    strip.cellStart[code] = strip.width;
    strip.width += cell[code];
    if (strip.width > kMaxStripWidth)
      fail(where, line, "strip wider than " + std::to_string(kMaxStripWidth) + " columns");
  }
  strip.coverage.assign(std::size_t(strip.width) * strip.rows, 0);
  // Second pass: the ink, cut to each cell.
  for (int code = 0; code < 256; ++code) {
    const std::uint32_t cp = codePoint(code);
    if (cp == 0) continue;
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0)
      fail(where, line, "glyph of code " + std::to_string(code) + " does not render");
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.rows > 0) fail(where, line, "glyph of code " + std::to_string(code) + " is not grey");
    for (unsigned by = 0; by < b.rows; ++by) {
      const int row = ascender - g->bitmap_top + static_cast<int>(by);
      if (row < 0 || row >= strip.rows) continue;
      for (unsigned bx = 0; bx < b.width; ++bx) {
        const int col = g->bitmap_left + static_cast<int>(bx);
        if (col < 0 || col >= cell[code]) continue;
        const std::uint8_t v = b.buffer[static_cast<std::ptrdiff_t>(by) * b.pitch + bx];
        strip.coverage[std::size_t(row) * strip.width + strip.cellStart[code] + col] = v;
      }
    }
  }
  return strip;
}

std::uint32_t mix(std::uint32_t under, std::uint32_t over, std::uint32_t coverage, int shift) {
  const std::uint32_t u = under >> shift & 0xFF, o = over >> shift & 0xFF;
  return ((u * (255 - coverage) + o * coverage + 127) / 255) << shift;
}

// A pixel of ink `coverage` in `fg`: over `bg` when given, else with the coverage as alpha.
std::uint32_t pixel(std::uint32_t fg, const std::optional<std::uint32_t>& bg, std::uint32_t coverage) {
  if (!bg) return ((coverage * (fg >> 24) + 127) / 255) << 24 | (fg & 0xFFFFFFu);
  return mix(*bg, fg, coverage, 24) | mix(*bg, fg, coverage, 16) | mix(*bg, fg, coverage, 8) | mix(*bg, fg, coverage, 0);
}

// The strip as an uncompressed 32-bit TGA, rows top first, no image id.
std::vector<std::uint8_t> tga(const Strip& strip, std::uint32_t fg, const std::optional<std::uint32_t>& bg) {
  restools::Bytes out;
  for (int v : {0, 0, 2}) out.u8(static_cast<std::uint8_t>(v));
  out.u16(0);
  out.u16(0);
  out.u8(0);
  out.u16(0);
  out.u16(0);
  out.u16(static_cast<std::uint16_t>(strip.width));
  out.u16(static_cast<std::uint16_t>(strip.rows + 1));
  out.u8(32);
  out.u8(0x28);  // eight alpha bits, top row first
  std::vector<std::uint32_t> markers(strip.width, 0);
  for (int start : strip.cellStart) markers[start] = kMarker;
  for (std::uint32_t m : markers) out.u32(m);
  for (std::uint8_t c : strip.coverage) out.u32(pixel(fg, bg, c));
  return out.data;
}

FontLine parseLine(const restools::TableLine& line, const std::string& where) {
  const int n = line.number;
  // ID FACE PIXELS colour=... : the face is one token (a file name).
  if (line.tokens.size() < 4) fail(where, n, "expected: ID FACE PIXELS colour=#AARRGGBB [key=value...]");
  FontLine f;
  f.id = restools::parseNumber(line.tokens[0], 1, 159, where, n, "bad font id (1..159)");
  f.face = line.tokens[1];
  if (f.face.find('/') != std::string::npos || f.face.find("..") != std::string::npos)
    fail(where, n, "FACE names a face file of the faces folder: " + f.face);
  f.pixels = restools::parseNumber(line.tokens[2], 1, 255, where, n, "bad pixel size (1..255)");
  bool colourGiven = false;
  std::set<std::string> seen;
  for (std::size_t i = 3; i < line.tokens.size(); ++i) {
    const std::string& token = line.tokens[i];
    const std::size_t eq = token.find('=');
    if (eq == std::string::npos) fail(where, n, "expected key=value: " + token);
    const std::string key = token.substr(0, eq), value = token.substr(eq + 1);
    if (!seen.insert(key).second) fail(where, n, "repeated key " + key);
    if (key == "colour") {
      f.colour = restools::parseColour(value, where, n);
      colourGiven = true;
    } else if (key == "selected") {
      const std::size_t slash = value.find('/');
      f.selectedFg = restools::parseColour(value.substr(0, slash), where, n);
      if (slash != std::string::npos) f.selectedBg = restools::parseColour(value.substr(slash + 1), where, n);
    } else if (key == "caret") {
      f.caret = restools::parseColour(value, where, n);
    } else if (key == "sets") {
      f.sets = restools::parseSets(value, where, n);
    } else {
      fail(where, n, "unknown key " + key);
    }
  }
  if (!colourGiven) fail(where, n, "no colour= given");
  return f;
}

void run(const std::map<std::string, std::string>& options) {
  const fs::path table = options.at("--table");
  const fs::path faces = options.at("--faces");
  const fs::path outDir = options.at("--out-dir");
  const std::string where = table.string();
  restools::Outputs outputs;
  outputs.input(table);
  std::map<std::uint32_t, FontLine> fonts;
  std::map<std::uint32_t, int> lineOf;
  for (const auto& line : restools::readTable(table)) {
    FontLine f = parseLine(line, where);
    if (fonts.count(f.id)) fail(where, line.number, "repeated id " + std::to_string(f.id));
    lineOf[f.id] = line.number;
    fonts[f.id] = std::move(f);
  }
  fs::create_directories(outDir);
  Library library;
  for (const auto& [id, f] : fonts) {
    const fs::path face = faces / (f.face + ".ttf");
    const Strip strip = render(library.get(), face, f, where, lineOf[id]);
    outputs.input(face);
    const std::uint32_t glyphs = 6000 + 10 * id, selected = f.selectedFg ? glyphs + 1 : 0;
    const fs::path glyphFile = outDir / ("PICTURE-" + std::to_string(glyphs) + ".tga");
    restools::writeFile(glyphFile, tga(strip, f.colour, std::nullopt));
    outputs.resource("PICTURE", glyphs, glyphFile);
    if (f.selectedFg) {
      const fs::path file = outDir / ("PICTURE-" + std::to_string(selected) + ".tga");
      restools::writeFile(file, tga(strip, *f.selectedFg, f.selectedBg));
      outputs.resource("PICTURE", selected, file);
    }
    restools::Bytes fnt;
    fnt.u32(1);  // version
    fnt.u32(0);  // a picture font
    for (std::uint32_t picture : {glyphs, selected, 0u}) {
      fnt.u32(1);
      fnt.u32(picture);
    }
    fnt.u32(f.selectedBg.value_or(kSelectionFill));
    fnt.u32(f.caret);
    const fs::path fntFile = outDir / ("FNT-" + std::to_string(id) + ".bin");
    restools::writeFile(fntFile, fnt.data);
    outputs.resource("FNT", id, fntFile);
  }
  std::set<std::uint32_t> sets = restools::kProgramSets;
  for (const auto& [id, f] : fonts) sets.insert(f.sets.begin(), f.sets.end());
  for (std::uint32_t set : sets) {
    restools::Bytes map;
    std::uint32_t count = 0;
    for (const auto& [id, f] : fonts) count += f.sets.count(set) ? 1 : 0;
    map.u32(3);
    map.u32(count);
    for (const auto& [id, f] : fonts) {
      if (!f.sets.count(set)) continue;
      map.u32(id);
      map.u32(0);
    }
    const fs::path file = outDir / ("FM-" + std::to_string(set) + ".bin");
    restools::writeFile(file, map.data);
    outputs.resource("FM", set, file);
  }
  outputs.write(options.at("--manifest"), options.count("--depfile") ? options.at("--depfile") : "");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(restools::parseOptions("fontstrip", argc, argv, {"--table", "--faces", "--out-dir", "--manifest", "--depfile"},
                               {"--table", "--faces", "--out-dir", "--manifest"}));
  } catch (const restools::Failure& f) {
    std::cerr << "fontstrip: " << f.text << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "fontstrip: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
