// The program's own resource set 1, as the build compiled it from resources/pictures and
// resources/fonts into the executable's resource table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "pxg/Font.h"

namespace VM::PXG {
namespace {

// The lines of a table as key=value maps (the leading fields under "0", "1", ...), set 1's only.
std::vector<std::map<std::string, std::string>> SetOneLines(const char* path) {
  // Tokens are split at blanks. One with an equals sign is stored under its key, one without under
  // a running index, so "7 a.tga frames=2" gives 0 = 7, 1 = a.tga and frames = 2.
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::map<std::string, std::string>> lines;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream tokens(text);
    std::map<std::string, std::string> fields;
    std::string token;
    int n = 0;
    while (tokens >> token) {
      const auto eq = token.find('=');
      if (eq == std::string::npos) fields[std::to_string(n++)] = token;
      else fields[token.substr(0, eq)] = token.substr(eq + 1);
    }
    // Drops blank lines, comment lines and lines that have no bare token, since looking up "0"
    // then yields an empty string.
    if (fields.empty() || fields["0"].empty() || fields["0"][0] == '#') continue;
    // Commas at both ends let a whole number be searched for: "10,1000" becomes ",10,1000,", which
    // does not contain ",1,". A line without the key counts as set 1.
    const std::string sets = "," + (fields.count("sets") ? fields["sets"] : std::string("1")) + ",";
    if (sets.find(",1,") != std::string::npos) lines.push_back(fields);
  }
  return lines;
}

TEST(LinkedSetOne, EveryPictureOfTheTableIsListedAndLoadsAtItsSize) {
  PictureManager pictures;
  ASSERT_TRUE(pictures.open(1));
  const auto lines = SetOneLines(QUORBEL_PICTURES_TABLE);
  ASSERT_FALSE(lines.empty());
  // Taken by value because operator[] inserts missing keys, which the const list does not allow.
  for (auto line : lines) {
    const uint32_t id = static_cast<uint32_t>(std::stoul(line["0"]));
    SCOPED_TRACE(id);
    const DETAIL::PictureEntry* entry = pictures.findEntry(id);
    ASSERT_NE(entry, nullptr);
    const uint32_t frames = line.count("frames") ? static_cast<uint32_t>(std::stoul(line["frames"])) : 1;
    EXPECT_EQ(entry->frameCount(), frames);
    EXPECT_EQ(entry->orientation(), line["layout"] == "side" ? 2u : 1u);
    if (line.count("alpha")) {
      EXPECT_EQ(entry->transparent(), line["alpha"] == "yes");
    }
    // The borders stay zero when the line has no "nine" key; the order in the table is top,
    // bottom, left, right.
    int top = 0, bottom = 0, left = 0, right = 0;
    if (line.count("nine")) {
      ASSERT_EQ(std::sscanf(line["nine"].c_str(), "%d,%d,%d,%d", &top, &bottom, &left, &right), 4);
    }
    EXPECT_EQ(entry->topBorder(), top);
    EXPECT_EQ(entry->rightBorder(), right);
    // Bit 1 stands for a top or bottom border and bit 2 for a left or right one, so "4,4,0,0"
    // expects 1 and "4,4,3,3" expects 3.
    EXPECT_EQ(entry->borderFlags(), (top + bottom ? 1u : 0u) | (left + right ? 2u : 0u));
    // The size from the file's header.
    std::ifstream tga(std::string(QUORBEL_PICTURES_TABLE).substr(0, std::string(QUORBEL_PICTURES_TABLE).rfind('/') + 1) + line["1"],
                      std::ios::binary);
    // A TGA header is 18 bytes with the width at offset 12 and the height at 14, low byte first:
    // 0x40, 0x01 reads as 320.
    uint8_t header[18] = {};
    ASSERT_TRUE(tga.read(reinterpret_cast<char*>(header), sizeof header));
    const WKA::Picture* picture = pictures.acquire(id, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), header[12] | header[13] << 8);
    EXPECT_EQ(picture->height(), header[14] | header[15] << 8);
    EXPECT_EQ(picture->frameCount(), frames);
    EXPECT_TRUE(pictures.release(id));
  }
  // The program's other sets have maps too.
  PictureManager setup, about;
  EXPECT_TRUE(setup.open(1000));
  EXPECT_TRUE(about.open(10000));
}

TEST(LinkedSetOne, EveryFontBuildsProportionalFromItsStrip) {
  PictureManager pictures;
  ASSERT_TRUE(pictures.open(1));
  // Declared after the pictures it points to, so it is destroyed before them.
  FontManager fonts(&pictures);
  ASSERT_TRUE(fonts.open(1));
  const auto lines = SetOneLines(QUORBEL_FONTS_TABLE);
  ASSERT_FALSE(lines.empty());
  for (auto line : lines) {
    const uint32_t id = static_cast<uint32_t>(std::stoul(line["0"]));
    SCOPED_TRACE(id);
    EXPECT_NE(fonts.findEntry(id), nullptr);
    const Font* font = fonts.acquire(id, 0);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->glyphs(), nullptr);
    EXPECT_FALSE(font->glyphs()->monospaced());
    // The strip is looked at through its entry without an acquire of its own, so this relies on it
    // being loaded by now.
    const WKA::Picture* strip = pictures.findEntry(font->glyphPictureId())->resource();
    ASSERT_NE(strip, nullptr);
    // The font is one row lower than its strip: a strip 17 high gives a font 16 high.
    EXPECT_EQ(font->height(), strip->height() - 1);
    EXPECT_EQ(font->selectedGlyphs() != nullptr, line.count("selected") == 1);
    // Ties the strip's id to the font's id; font 4 must use picture 6040.
    EXPECT_EQ(font->glyphPictureId(), 6000 + 10 * id);
  }
  const Font* caption = fonts.acquire(1, 0);
  ASSERT_NE(caption, nullptr);
  const BitmapFont* g = caption->glyphs();
  EXPECT_GT(g->glyphWidth('W'), g->glyphWidth('i'));
  EXPECT_GE(g->glyphWidth(' '), 1);
  int sum = 0;
  // The width of a text must be the plain sum of its glyph widths, with nothing added between
  // them. The cast keeps bytes above 127 from turning negative.
  for (char c : std::string("Quorbel")) sum += g->glyphWidth(static_cast<uint8_t>(c));
  EXPECT_EQ(caption->textWidth("Quorbel", -1), sum);
}

TEST(LinkedSetOne, TextFieldFontsDrawSelectedTextWithTheirOwnStrip) {
  PictureManager pictures;
  ASSERT_TRUE(pictures.open(1));
  FontManager fonts(&pictures);
  ASSERT_TRUE(fonts.open(1));
  const Font* field = fonts.acquire(4, 0);
  const Font* caption = fonts.acquire(1, 0);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(field->selectedGlyphs(), nullptr);
  EXPECT_EQ(caption->selectedGlyphs(), nullptr);
  EXPECT_EQ(field->selectionColour(), 0xFF335478u);
  EXPECT_EQ(field->caretColour(), 0xFF000000u);
  const int width = field->textWidth("ab", -1);
  WKA::Picture target;
  // Ten pixels wider than the text, so that column width + 5 lies past its end and shows whether
  // the box beyond the text was painted.
  target.setSize(width + 10, field->height(), true);
  // Font 4: the strip's cells are white on the selection colour; nothing past the text.
  target.fill(0);
  field->drawSelectedText(target, 0, 0, 0, 0, target.width(), target.height(), "ab", false);
  EXPECT_EQ(target.pixel(0, 0), 0xFF335478u);
  EXPECT_EQ(target.pixel(width + 5, 0), 0u);
  // Font 1 has no selected strip: the box is filled with its selection colour.
  target.fill(0);
  caption->drawSelectedText(target, 0, 0, 0, 0, target.width(), target.height(), "ab", false);
  EXPECT_EQ(target.pixel(width + 5, 0), caption->selectionColour());
}

}  // namespace
}  // namespace VM::PXG
