// Picture font renderer: renders each font of the font table with FreeType into a proportional
// glyph strip of the 256 Windows-1252 codes and writes the font's descriptor ("FNT"), its strips
// ("PICTURE" 6000 + 10 x ID, and 6001 + 10 x ID for selected text) and the font map ("FM") of
// every resource set, plus a manifest of them for the resource compiler. The program itself never
// needs FreeType.
//
//   fontstrip --table fonts.txt --faces DIR[:DIR...] --out-dir DIR --manifest FILE [--depfile FILE]
//
// Table: `ID FACE PIXELS colour=#AARRGGBB` then selected=#FG[/#BG], caret=#AARRGGBB,
// sets=S,..., hinting=normal|light|mono|none, cell=line|ink (see resources/fonts/fonts.txt);
// FACE is a face file of the first faces folder that has it (FACE.ttf without an extension).
// A bitmap face (BDF, PCF) is taken at its strike of PIXELS rows. Every refusal names file:line
// and ends the tool with exit code 1. The same inputs give the same bytes. The descriptor's
// selection colour is the selected background, else a light blue that selected text of a font
// without a selected strip is drawn on.
//
// A strip: the top row holds a marker (0xFFFF00FF) at the first column of each glyph and 0
// elsewhere; below it, the face's ascender minus descender rows, or with cell=ink the rows from
// the highest to the lowest ink of any glyph. A glyph's cell is its rounded advance, at least
// one column, widened to hold its visible ink left of its origin or past its advance (a fringe
// below a quarter's coverage there is cut), so no glyph is drawn cut. Codes 0-31, 127, the five codes Windows-1252 leaves
// unassigned and the codes the face has no glyph for are one-column blanks.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>
#include <optional>

#include "tools/resource_tables/ResourceTables.h"

namespace fs = std::filesystem;
using restools::fail;

namespace {

constexpr std::uint32_t kMarker = 0xFFFF00FFu;
// The least coverage of a pixel outside a glyph's advance that widens its cell.
constexpr std::uint8_t kVisibleCoverage = 64;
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

enum class Hinting { Normal, Light, Mono, None };

struct FontLine {
  std::uint32_t id = 0;
  std::string face;
  std::uint32_t pixels = 0;
  std::uint32_t colour = 0;
  std::optional<std::uint32_t> selectedFg, selectedBg;
  std::uint32_t caret = 0xFF000000u;
  std::set<std::uint32_t> sets{1};
  Hinting hinting = Hinting::Normal;
  bool inkCell = false;  // rows from the top-most to the bottom-most ink instead of the face's line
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

// The load flags of a hinting mode: the face's own hinting with grey coverage, the light
// (vertical only) hinter, hinting for one-bit pixels (crisp at small sizes), or none.
FT_Int32 loadFlags(Hinting hinting) {
  switch (hinting) {
    case Hinting::Light: return FT_LOAD_TARGET_LIGHT;
    case Hinting::Mono: return FT_LOAD_TARGET_MONO;
    case Hinting::None: return FT_LOAD_NO_HINTING;
    case Hinting::Normal: break;
  }
  return FT_LOAD_DEFAULT;
}

// The coverage of a rendered pixel: grey as it is, one-bit pixels as 0 or 255.
std::uint8_t coverageAt(const FT_Bitmap& b, unsigned x, unsigned y) {
  const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
  if (b.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x / 8] >> (7 - x % 8) & 1) != 0 ? 255 : 0;
  return row[x];
}

Strip render(FT_Library library, const fs::path& facePath, const FontLine& font, const std::string& where, int line) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, facePath.string().c_str(), 0, &face) != 0)
    fail(where, line, "cannot open face " + facePath.string());
  struct Closer {
    FT_Face face;
    ~Closer() { FT_Done_Face(face); }
  } closer{face};
  // A bitmap face has its sizes: the strike of the given pixel height is taken.
  if (!FT_IS_SCALABLE(face)) {
    int strike = -1;
    for (int i = 0; i < face->num_fixed_sizes; ++i)
      if (face->available_sizes[i].height == static_cast<FT_Short>(font.pixels)) strike = i;
    if (strike < 0 || FT_Select_Size(face, strike) != 0)
      fail(where, line, "bitmap face has no " + std::to_string(font.pixels) + " px strike");
  } else if (FT_Set_Pixel_Sizes(face, 0, font.pixels) != 0) {
    fail(where, line, "face cannot take " + std::to_string(font.pixels) + " px");
  }
  const FT_Int32 flags = loadFlags(font.hinting);
  // The glyphs of the codes: a code the face lacks is a one-column blank.
  std::vector<bool> present(256, false);
  std::vector<int> cell(256, 1);
  std::vector<int> shift(256, 0);  // columns the ink moves right: a glyph's ink left of its origin
  int top = static_cast<int>(face->size->metrics.ascender >> 6);
  int bottom = static_cast<int>(face->size->metrics.descender >> 6);
  if (font.inkCell) {
    top = std::numeric_limits<int>::min();
    bottom = std::numeric_limits<int>::max();
  }
  for (int code = 0; code < 256; ++code) {
    const std::uint32_t cp = codePoint(code);
    if (cp == 0 || FT_Get_Char_Index(face, cp) == 0) continue;
    if (FT_Load_Char(face, cp, flags | FT_LOAD_RENDER) != 0)
      fail(where, line, "glyph of code " + std::to_string(code) + " does not render");
    present[code] = true;
    const FT_GlyphSlot g = face->glyph;
    // The cell is the advance, widened so that it holds the glyph's visible ink: a glyph whose
    // ink reaches past its advance or left of its origin would otherwise lose those columns. A
    // faint fringe there (below a quarter's coverage, as hinted outlines have) is dropped.
    const int advance = static_cast<int>((g->advance.x + 32) >> 6);
    int leftInk = 0, rightInk = advance;
    if (g->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || g->bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
      for (unsigned by = 0; by < g->bitmap.rows; ++by)
        for (unsigned bx = 0; bx < g->bitmap.width; ++bx) {
          if (coverageAt(g->bitmap, bx, by) < kVisibleCoverage) continue;
          const int col = g->bitmap_left + static_cast<int>(bx);
          leftInk = std::min(leftInk, col);
          rightInk = std::max(rightInk, col + 1);
        }
    shift[code] = -leftInk;
    cell[code] = std::max(1, rightInk + shift[code]);
    if (font.inkCell && g->bitmap.rows > 0) {
      top = std::max(top, g->bitmap_top);
      bottom = std::min(bottom, g->bitmap_top - static_cast<int>(g->bitmap.rows));
    }
  }
  if (font.inkCell && top < bottom) top = bottom = 0;
  Strip strip;
  strip.rows = top - bottom;
  if (strip.rows <= 0) fail(where, line, "face has no height at this size");
  strip.cellStart.resize(256);
  for (int code = 0; code < 256; ++code) {
    strip.cellStart[code] = strip.width;
    strip.width += cell[code];
    if (strip.width > kMaxStripWidth)
      fail(where, line, "strip wider than " + std::to_string(kMaxStripWidth) + " columns");
  }
  strip.coverage.assign(std::size_t(strip.width) * strip.rows, 0);
  // The ink, in its cell.
  for (int code = 0; code < 256; ++code) {
    if (!present[code]) continue;
    if (FT_Load_Char(face, codePoint(code), flags | FT_LOAD_RENDER) != 0)
      fail(where, line, "glyph of code " + std::to_string(code) + " does not render");
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.pixel_mode != FT_PIXEL_MODE_MONO && b.rows > 0)
      fail(where, line, "glyph of code " + std::to_string(code) + " is neither grey nor one-bit");
    for (unsigned by = 0; by < b.rows; ++by) {
      const int row = top - g->bitmap_top + static_cast<int>(by);
      if (row < 0 || row >= strip.rows) continue;
      for (unsigned bx = 0; bx < b.width; ++bx) {
        const int col = shift[code] + g->bitmap_left + static_cast<int>(bx);
        if (col < 0 || col >= cell[code]) continue;
        strip.coverage[std::size_t(row) * strip.width + strip.cellStart[code] + col] = coverageAt(b, bx, by);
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
    fail(where, n, "FACE names a face file of the faces folders: " + f.face);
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
    } else if (key == "hinting") {
      static const std::map<std::string, Hinting> modes{
          {"normal", Hinting::Normal}, {"light", Hinting::Light}, {"mono", Hinting::Mono}, {"none", Hinting::None}};
      const auto mode = modes.find(value);
      if (mode == modes.end()) fail(where, n, "hinting must be normal, light, mono or none: " + value);
      f.hinting = mode->second;
    } else if (key == "cell") {
      if (value != "ink" && value != "line") fail(where, n, "cell must be ink or line: " + value);
      f.inkCell = value == "ink";
    } else {
      fail(where, n, "unknown key " + key);
    }
  }
  if (!colourGiven) fail(where, n, "no colour= given");
  return f;
}

void run(const std::map<std::string, std::string>& options) {
  const fs::path table = options.at("--table");
  // The faces folders, separated by ':'; the first that holds a face file gives it.
  std::vector<fs::path> faceFolders;
  {
    const std::string list = options.at("--faces");
    std::size_t from = 0;
    while (true) {
      const std::size_t colon = list.find(':', from);
      faceFolders.emplace_back(list.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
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
    // A FACE without an extension is a TrueType file.
    const std::string file = fs::path(f.face).has_extension() ? f.face : f.face + ".ttf";
    fs::path face = faceFolders.front() / file;
    for (const fs::path& folder : faceFolders)
      if (fs::exists(folder / file)) {
        face = folder / file;
        break;
      }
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
