// formcomp: compiles a form description written as text (resources/forms/NAME.form) into the
// binary form record (version 4) that the form library reads, checking every picture and font
// it names against the resource set's tables.
//
//   formcomp --source NAME.form --id ID --pictures pictures.txt --fonts fonts.txt --out NAME.frm
//            [--forms resources.list] [--font-manifest fonts.manifest]
//
// The text: one `form ID set S size W H` line, an optional `background` line, then one
// `control CLASS key=value...` line per control, bottom first; lines that begin with blanks
// continue the control above (a leading `look` word only groups the look's keys). Strings are
// quoted with the string table's escapes (\n \t \r \\ \" \xHH) and stored as bytes.
// A Switch takes the look's keys and value, mode (0 to 4), repeat-interval, repeat-delay, and
// yes/no for toggles, hover, pressed, disabled (its frame groups), left-only and double-click.
// A SubForm takes formtype="NAME" (the hosted form's registered type; none: a plain form) and
// form=ID, the form it hosts (0 none), which must be a form of the same set: the form itself or
// one of the FRM lines of the --forms list (paths relative to the list's folder).
// A ValueEdit takes the look's keys, min, max, format, drag (none, linear, log), sensitivity,
// mode (decimal, integer, note, channel) and yes/no for editable, blank-zero and stepping.
// A TextEdit takes the look's keys (its one line or several lines are chosen by the program).
// A Selector takes picture (strip or handle), fill, colour and fill-picture (its background),
// min, max, steps (1 or more), drag (relative, absolute, rotary), sensitivity, margin, centre=X,Y,
// fine, default, reset (0 to 4) and yes/no for strip, vertical, keys, disabled and wrap.
// A List takes the cell look's keys, the header look's as header-fill, header-font and so on,
// mode (0 to 2), column-gap, row-gap, icon-gap, the colours light, dark, selected, marked, band
// and grid-colour, icons and icons2 (icon strips), and yes/no for grid, sortable and behind
// (highlights painted behind the text). Its columns and rows are the owner's.
// A TreeView (the type "Tree View") takes font, icons, row-gap, text-gap, indent, the colours
// light, dark, selected and marked, and yes/no for multiple (selection) and extra.
// A ButtonMenu takes the Switch's keys, show-selection (yes/no) and items: its menu's texts
// separated by commas, "-" for a separator (the items' values count the other pieces from 0).
// A MatrixMappingControl (the sample-map matrix) and a WaveLoopControl (the waveform display)
// take the common keys only.
// A Mover takes the Switch's keys, a BrowserTree the TreeView's, a PicturePreview the common ones.
//
// With --font-manifest (the fonts' descriptors and glyph strips as fontstrip lists them), every
// caption of a Label, Switch, Mover or ButtonMenu must fit its control's rectangle less the
// look's insets or, where it is wider, the frame its stretched background picture draws in its
// font: the font's cell height and the drawn width of the text. A caption
// that does not fit, or has no font to be drawn with, is refused at its text's line; a ValueEdit,
// TextEdit or ButtonMenu lower than its font's cell at its font's line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/resource_tables/ResourceTables.h"

namespace {

using restools::fail;
using restools::hexDigit;

// The ids of a table (pictures.txt or fonts.txt) that belong to a set.
std::set<std::uint32_t> idsOfSet(const std::string& table, std::uint32_t set) {
  std::set<std::uint32_t> ids;
  for (const restools::TableLine& line : restools::readTable(table)) {
    std::set<std::uint32_t> sets{1};
    for (const std::string& token : line.tokens)
      if (token.rfind("sets=", 0) == 0) sets = restools::parseSets(token.substr(5), table, line.number);
    if (sets.count(set) != 0) ids.insert(restools::parseNumber(line.tokens[0], 1, 0xFFFFFFFFu / 10, table, line.number, "id"));
  }
  return ids;
}

// A token of the form text: key=value, or a bare word; values may be quoted strings.
struct Token {
  std::string key;
  std::string value;
  bool hasValue = false;
};

struct Line {
  int number = 0;
  bool continuation = false;
  std::vector<Token> tokens;
};


std::vector<Line> readForm(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, 0, "cannot open");
  std::vector<Line> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    Line line;
    line.number = number;
    line.continuation = !text.empty() && (text[0] == ' ' || text[0] == '\t');
    size_t pos = 0;
    while (true) {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
      if (pos >= text.size()) break;
      if (line.tokens.empty() && text[pos] == '#') break;  // a comment line
      Token token;
      while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '=') token.key.push_back(text[pos++]);
      if (pos < text.size() && text[pos] == '=') {
        ++pos;
        token.hasValue = true;
        if (pos < text.size() && text[pos] == '"') {
          token.value = restools::readQuoted(text, pos, path, number);
        } else {
          while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') token.value.push_back(text[pos++]);
        }
      }
      line.tokens.push_back(token);
    }
    if (!line.tokens.empty()) lines.push_back(line);
  }
  return lines;
}

// A 32-bit number, decimal or 0x hexadecimal.
std::uint64_t number(const std::string& text, const std::string& where, int line, const std::string& what) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > (hex ? 8u : 10u)) fail(where, line, what + ": " + text);
  std::uint64_t v = 0;
  for (char c : digits) {
    const int d = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) fail(where, line, what + ": " + text);
    v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
  }
  if (v > 0xFFFFFFFFu) fail(where, line, what + ": " + text);
  return v;
}

std::int32_t signedNumber(const std::string& text, const std::string& where, int line, const std::string& what) {
  if (!text.empty() && text[0] == '-') {
    const std::uint64_t v = number(text.substr(1), where, line, what);
    if (v > 0x80000000u) fail(where, line, what + ": " + text);
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  }
  const std::uint64_t v = number(text, where, line, what);
  if (v > 0x7FFFFFFFu) fail(where, line, what + ": " + text);
  return static_cast<std::int32_t>(v);
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',')
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

std::uint32_t fillMode(const std::string& text, const std::string& where, int line) {
  static const std::map<std::string, std::uint32_t> modes{{"none", 0}, {"colour", 1}, {"picture", 2}, {"fit", 3}};
  auto it = modes.find(text);
  if (it == modes.end()) fail(where, line, "fill must be none, colour, picture or fit: " + text);
  return it->second;
}

void putString(restools::Bytes& out, const std::string& s) {
  out.u32(static_cast<std::uint32_t>(s.size()));
  for (char c : s) out.u8(static_cast<std::uint8_t>(c));
}

// What a form names: checked against the set's tables.
struct SetTables {
  std::string picturesPath;
  std::string fontsPath;
  std::set<std::uint32_t> pictures;
  std::set<std::uint32_t> fonts;
  std::uint32_t set = 0;
  std::string formsPath;                         // the --forms list, when given
  std::map<std::uint32_t, std::uint32_t> formSets;  // form id -> its set
};

std::uint32_t pictureId(const std::string& text, const SetTables& tables, const std::string& where, int line) {
  const auto id = static_cast<std::uint32_t>(number(text, where, line, "picture id"));
  if (id != 0 && tables.pictures.count(id) == 0)
    fail(where, line, "picture " + text + " is not in " + tables.picturesPath + " for set " + std::to_string(tables.set));
  return id;
}

std::uint32_t fontId(const std::string& text, const SetTables& tables, const std::string& where, int line) {
  const auto id = static_cast<std::uint32_t>(number(text, where, line, "font id"));
  if (id != 0 && tables.fonts.count(id) == 0)
    fail(where, line, "font " + text + " is not in " + tables.fontsPath + " for set " + std::to_string(tables.set));
  return id;
}

// The background record: version 1, fill mode, colour, picture reference (version 1, id).
struct BackgroundKeys {
  std::uint32_t fill;
  std::uint32_t colour = 0xFFB0B0B0u;
  std::uint32_t picture = 0;
  void write(restools::Bytes& out) const {
    out.u32(1);
    out.u32(fill);
    out.u32(colour);
    out.u32(1);
    out.u32(picture);
  }
};

// The keys of one control, with the line each came from.
using Keys = std::map<std::string, std::pair<std::string, int>>;

// One table per control class: the keys of its tail, their defaults, and its layout.
struct ControlClass {
  std::set<std::string> keys;
  std::uint32_t defaultLayer;
  void (*tail)(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where);
};

std::string value(const Keys& keys, const std::string& key, const std::string& fallback) {
  auto it = keys.find(key);
  return it == keys.end() ? fallback : it->second.first;
}
int lineOf(const Keys& keys, const std::string& key) {
  auto it = keys.find(key);
  return it == keys.end() ? 0 : it->second.second;
}

// A look of version 2: background, caption, insets left, right, top, bottom.
void writeLook(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  BackgroundKeys bg{fillMode(value(keys, "fill", "colour"), where, lineOf(keys, "fill"))};
  if (keys.count("colour")) bg.colour = restools::parseColour(value(keys, "colour", ""), where, lineOf(keys, "colour"));
  bg.picture = pictureId(value(keys, "picture", "0"), tables, where, lineOf(keys, "picture"));
  const std::uint32_t font = fontId(value(keys, "font", "0"), tables, where, lineOf(keys, "font"));
  std::uint32_t horizontal = 0;
  std::uint32_t vertical = 0;
  if (keys.count("align")) {
    const int line = lineOf(keys, "align");
    const std::vector<std::string> parts = split(value(keys, "align", ""));
    static const std::map<std::string, std::uint32_t> hs{{"left", 0}, {"centre", 1}, {"right", 2}};
    static const std::map<std::string, std::uint32_t> vs{{"top", 0}, {"centre", 1}, {"bottom", 2}};
    if (parts.size() != 2 || !hs.count(parts[0]) || !vs.count(parts[1]))
      fail(where, line, "align must be left|centre|right,top|centre|bottom: " + value(keys, "align", ""));
    horizontal = hs.at(parts[0]);
    vertical = vs.at(parts[1]);
  }
  std::int32_t insets[4] = {1, 1, 1, 1};
  if (keys.count("insets")) {
    const int line = lineOf(keys, "insets");
    const std::vector<std::string> parts = split(value(keys, "insets", ""));
    if (parts.size() != 4) fail(where, line, "insets takes left,right,top,bottom");
    for (int i = 0; i < 4; ++i) insets[i] = signedNumber(parts[static_cast<size_t>(i)], where, line, "inset");
  }
  out.u32(2);  // look record
  bg.write(out);
  out.u32(1);  // caption record
  out.u32(1);  // font reference
  out.u32(font);
  out.u32(horizontal);
  out.u32(vertical);
  putString(out, value(keys, "text", ""));
  for (std::int32_t inset : insets) out.u32(static_cast<std::uint32_t>(inset));
}

// Label: version 1, then the look.
void labelTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  out.u32(1);
  writeLook(out, keys, tables, where);
}

bool flag(const Keys& keys, const std::string& key, bool fallback, const std::string& where) {
  const std::string text = value(keys, key, fallback ? "yes" : "no");
  if (text != "yes" && text != "no") fail(where, lineOf(keys, key), key + " must be yes or no");
  return text == "yes";
}

// Switch: version 9, the look, value, toggles, hover, pressed and disabled frames, left button
// only (u8 each), mode, repeat interval, repeat delay, double-click as press.
void switchTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  auto u32 = [&](const char* key, const char* fallback) {
    return static_cast<std::uint32_t>(number(value(keys, key, fallback), where, lineOf(keys, key), key));
  };
  const std::uint32_t mode = u32("mode", "0");
  if (mode > 4) fail(where, lineOf(keys, "mode"), "mode must be 0 to 4: " + value(keys, "mode", ""));
  out.u32(9);
  writeLook(out, keys, tables, where);
  out.u32(u32("value", "0"));
  for (auto [key, fallback] : {std::pair{"toggles", true}, {"hover", false}, {"pressed", false}, {"disabled", false},
                               {"left-only", false}})
    out.u8(flag(keys, key, fallback, where) ? 1 : 0);
  out.u32(mode);
  out.u32(u32("repeat-interval", "0"));
  out.u32(u32("repeat-delay", "1"));
  out.u8(flag(keys, "double-click", false, where) ? 1 : 0);
}

// ---- value field and selector

// A float: decimal digits with an optional sign, point and exponent; finite.
std::uint32_t floatBits(const Keys& keys, const std::string& key, const char* fallback, const std::string& where) {
  const std::string text = value(keys, key, fallback);
  char* end = nullptr;
  const float v = text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string::npos
                      ? 0.0f
                      : std::strtof(text.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(v)) fail(where, lineOf(keys, key), key + " must be a number: " + text);
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

// One of the words, as its index; the word at `fallback` without the key.
std::uint32_t choice(const Keys& keys, const std::string& key, const std::vector<std::string>& words, size_t fallback,
                     const std::string& where) {
  const std::string text = value(keys, key, words[fallback]);
  for (size_t i = 0; i < words.size(); ++i)
    if (text == words[i]) return static_cast<std::uint32_t>(i);
  std::string list;
  for (size_t i = 0; i < words.size(); ++i) list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  fail(where, lineOf(keys, key), key + " must be " + list + ": " + text);
  return 0;
}

// ValueEdit: version 3, the look, minimum, maximum, format, text editable, blank at zero (u8),
// drag mode, sensitivity, keyboard stepping (u8), display mode.
void valueEditTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  out.u32(3);
  writeLook(out, keys, tables, where);
  out.u32(floatBits(keys, "min", "0", where));
  out.u32(floatBits(keys, "max", "1", where));
  putString(out, value(keys, "format", "%3.0f"));
  out.u8(flag(keys, "editable", false, where) ? 1 : 0);
  out.u8(flag(keys, "blank-zero", false, where) ? 1 : 0);
  out.u32(choice(keys, "drag", {"none", "linear", "log"}, 1, where));
  out.u32(floatBits(keys, "sensitivity", "0.2", where));
  out.u8(flag(keys, "stepping", false, where) ? 1 : 0);
  out.u32(choice(keys, "mode", {"decimal", "integer", "note", "channel"}, 0, where));
}

// TextEdit: version 4, then the look.
void textEditTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  out.u32(4);
  writeLook(out, keys, tables, where);
}

// Selector: version 12, picture reference, background, minimum, maximum, steps, strip, vertical,
// keys, disabled frame (u8), drag mode, sensitivity, margin, centre offsets, wrap (u8), fine
// factor, default value, reset mode.
void selectorTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  auto u32 = [&](const char* key, const char* fallback) {
    return static_cast<std::uint32_t>(number(value(keys, key, fallback), where, lineOf(keys, key), key));
  };
  out.u32(12);
  out.u32(1);
  out.u32(pictureId(value(keys, "picture", "0"), tables, where, lineOf(keys, "picture")));
  BackgroundKeys bg{fillMode(value(keys, "fill", "none"), where, lineOf(keys, "fill"))};
  if (keys.count("colour")) bg.colour = restools::parseColour(value(keys, "colour", ""), where, lineOf(keys, "colour"));
  bg.picture = pictureId(value(keys, "fill-picture", "0"), tables, where, lineOf(keys, "fill-picture"));
  bg.write(out);
  out.u32(floatBits(keys, "min", "0", where));
  out.u32(floatBits(keys, "max", "1", where));
  const std::uint32_t steps = u32("steps", "1");
  if (steps == 0) fail(where, lineOf(keys, "steps"), "steps must be 1 or more");
  out.u32(steps);
  for (auto [key, fallback] : {std::pair{"strip", false}, {"vertical", true}, {"keys", false}, {"disabled", false}})
    out.u8(flag(keys, key, fallback, where) ? 1 : 0);
  out.u32(choice(keys, "drag", {"relative", "absolute", "rotary"}, 0, where));
  out.u32(floatBits(keys, "sensitivity", "1", where));
  out.u32(static_cast<std::uint32_t>(signedNumber(value(keys, "margin", "8"), where, lineOf(keys, "margin"), "margin")));
  const std::vector<std::string> centre = split(value(keys, "centre", "2,2"));
  if (centre.size() != 2) fail(where, lineOf(keys, "centre"), "centre takes x,y");
  for (const std::string& part : centre)
    out.u32(static_cast<std::uint32_t>(signedNumber(part, where, lineOf(keys, "centre"), "centre")));
  out.u8(flag(keys, "wrap", false, where) ? 1 : 0);
  out.u32(floatBits(keys, "fine", "0.2", where));
  out.u32(floatBits(keys, "default", "0", where));
  const std::uint32_t reset = u32("reset", "0");
  if (reset > 4) fail(where, lineOf(keys, "reset"), "reset must be 0 to 4: " + value(keys, "reset", ""));
  out.u32(reset);
}

// Button menu: the switch's tail, version 2, show-selection (u8), then the menu: its common
// record (an empty rectangle on layer 7), version 1, the count and per item a separator byte,
// and for the others the text and the value.
void buttonMenuTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  switchTail(out, keys, tables, where);
  out.u32(2);
  out.u8(flag(keys, "show-selection", true, where) ? 1 : 0);
  out.u32(6);
  for (int i = 0; i < 4; ++i) out.u32(0);
  out.u8(1);
  out.u32(0);
  out.u32(7);
  out.u32(1);
  const std::string list = value(keys, "items", "");
  const std::vector<std::string> pieces = list.empty() ? std::vector<std::string>{} : split(list);
  out.u32(static_cast<std::uint32_t>(pieces.size()));
  std::uint32_t next = 0;
  for (const std::string& piece : pieces) {
    if (piece == "-") {
      out.u8(1);
      continue;
    }
    out.u8(0);
    putString(out, piece);
    out.u32(next++);
  }
}

// Level monitor: version 3, picture reference, range, overlay frame count.
void levelMonitorTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  out.u32(3);
  out.u32(1);
  out.u32(pictureId(value(keys, "picture", "0"), tables, where, lineOf(keys, "picture")));
  out.u32(static_cast<std::uint32_t>(number(value(keys, "range", "255"), where, lineOf(keys, "range"), "range")));
  out.u32(static_cast<std::uint32_t>(number(value(keys, "overlay", "0"), where, lineOf(keys, "overlay"), "overlay")));
}

// Sub-form: version 1, the form type name, the hosted form's id.
void subFormTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  const std::string text = value(keys, "form", "0");
  const auto id = static_cast<std::uint32_t>(number(text, where, lineOf(keys, "form"), "form id"));
  if (id != 0) {
    auto it = tables.formSets.find(id);
    if (it == tables.formSets.end() || it->second != tables.set)
      fail(where, lineOf(keys, "form"),
           "form " + text + " is not a form of set " + std::to_string(tables.set) +
               (tables.formsPath.empty() ? std::string(" (no --forms list given)") : " in " + tables.formsPath));
  }
  out.u32(1);
  putString(out, value(keys, "formtype", ""));
  out.u32(id);
}

// ---- list and tree

// A colour key, or its default.
std::uint32_t colourKey(const Keys& keys, const std::string& key, std::uint32_t fallback, const std::string& where) {
  return keys.count(key) ? restools::parseColour(value(keys, key, ""), where, lineOf(keys, key)) : fallback;
}

std::uint32_t gapKey(const Keys& keys, const std::string& key, const char* fallback, const std::string& where) {
  return static_cast<std::uint32_t>(signedNumber(value(keys, key, fallback), where, lineOf(keys, key), key));
}

const std::vector<std::string> kLookKeys{"fill", "colour", "picture", "font", "align", "insets", "text"};

// List: version 9, the header look (the header-... keys), the cell look, selection mode, column
// gap, row gap, icon gap, pane light and dark colours, selected, marked and rubber-band colours,
// grid lines (u8), grid colour, the two icon strips, sortable and highlight behind text (u8).
void listTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  const std::uint32_t mode = static_cast<std::uint32_t>(number(value(keys, "mode", "1"), where, lineOf(keys, "mode"), "mode"));
  if (mode > 2) fail(where, lineOf(keys, "mode"), "mode must be 0 to 2: " + value(keys, "mode", ""));
  Keys header;
  for (const std::string& key : kLookKeys)
    if (keys.count("header-" + key)) header[key] = keys.at("header-" + key);
  out.u32(9);
  writeLook(out, header, tables, where);
  writeLook(out, keys, tables, where);
  out.u32(mode);
  out.u32(gapKey(keys, "column-gap", "3", where));
  out.u32(gapKey(keys, "row-gap", "2", where));
  out.u32(gapKey(keys, "icon-gap", "1", where));
  out.u32(colourKey(keys, "light", 0xFFD0D0E0u, where));
  out.u32(colourKey(keys, "dark", 0xFF516861u, where));
  out.u32(colourKey(keys, "selected", 0x80FFFFFFu, where));
  out.u32(colourKey(keys, "marked", 0x80000080u, where));
  out.u32(colourKey(keys, "band", 0xC0000000u, where));
  out.u8(flag(keys, "grid", false, where) ? 1 : 0);
  out.u32(colourKey(keys, "grid-colour", 0xFF808080u, where));
  out.u32(pictureId(value(keys, "icons", "0"), tables, where, lineOf(keys, "icons")));
  out.u32(pictureId(value(keys, "icons2", "0"), tables, where, lineOf(keys, "icons2")));
  out.u8(flag(keys, "sortable", true, where) ? 1 : 0);
  out.u8(flag(keys, "behind", false, where) ? 1 : 0);
}

// Tree: version 4, multiple selection (u8), row gap, text gap, indent, icon strip, pane light
// and dark colours, selected and marked colours, the extra flag (u8), 1 and the font.
void treeTail(restools::Bytes& out, const Keys& keys, const SetTables& tables, const std::string& where) {
  out.u32(4);
  out.u8(flag(keys, "multiple", false, where) ? 1 : 0);
  out.u32(gapKey(keys, "row-gap", "1", where));
  out.u32(gapKey(keys, "text-gap", "3", where));
  out.u32(gapKey(keys, "indent", "4", where));
  out.u32(pictureId(value(keys, "icons", "0"), tables, where, lineOf(keys, "icons")));
  out.u32(colourKey(keys, "light", 0xFFD0D0E0u, where));
  out.u32(colourKey(keys, "dark", 0xFF516861u, where));
  out.u32(colourKey(keys, "selected", 0x80FFFFFFu, where));
  out.u32(colourKey(keys, "marked", 0x80800000u, where));
  out.u8(flag(keys, "extra", false, where) ? 1 : 0);
  out.u32(1);
  out.u32(fontId(value(keys, "font", "0"), tables, where, lineOf(keys, "font")));
}

void noTail(restools::Bytes&, const Keys&, const SetTables&, const std::string&) {}

const std::map<std::string, ControlClass>& classes() {
  static const std::map<std::string, ControlClass> table{
      {"Generic", {{}, 3, &noTail}},
      // The sample-map editor's matrix: the common record only.
      {"MatrixMappingControl", {{}, 3, &noTail}},
      {"Label", {{"look", "fill", "colour", "picture", "font", "align", "insets", "text"}, 0, &labelTail}},
      {"LevelMonitor", {{"picture", "range", "overlay"}, 3, &levelMonitorTail}},
      {"Switch",
       {{"look", "fill", "colour", "picture", "font", "align", "insets", "text", "value", "toggles", "hover", "pressed",
         "disabled", "left-only", "mode", "repeat-interval", "repeat-delay", "double-click"},
        3,
        &switchTail}},
      {"SubForm", {{"formtype", "form"}, 3, &subFormTail}},
      {"TextEdit", {{"look", "fill", "colour", "picture", "font", "align", "insets", "text"}, 3, &textEditTail}},
      {"ValueEdit",
       {{"look", "fill", "colour", "picture", "font", "align", "insets", "text", "min", "max", "format", "editable",
         "blank-zero", "drag", "sensitivity", "stepping", "mode"},
        3,
        &valueEditTail}},
      {"Selector",
       {{"picture", "fill", "colour", "fill-picture", "min", "max", "steps", "strip", "vertical", "keys", "disabled",
         "drag", "sensitivity", "margin", "centre", "wrap", "fine", "default", "reset"},
        3,
        &selectorTail}},
      {"List",
       {{"look", "fill", "colour", "picture", "font", "align", "insets", "text", "header-fill", "header-colour",
         "header-picture", "header-font", "header-align", "header-insets", "header-text", "mode", "column-gap", "row-gap",
         "icon-gap", "light", "dark", "selected", "marked", "band", "grid", "grid-colour", "icons", "icons2", "sortable",
         "behind"},
        3,
        &listTail}},
      // The audio setup's routing and MIDI port lists: a List's record.
      {"AudioRoutingList",
       {{"look", "fill", "colour", "picture", "font", "align", "insets", "text", "header-fill", "header-colour",
         "header-picture", "header-font", "header-align", "header-insets", "header-text", "mode", "column-gap", "row-gap",
         "icon-gap", "light", "dark", "selected", "marked", "band", "grid", "grid-colour", "icons", "icons2", "sortable",
         "behind"},
        3,
        &listTail}},
      {"AudioMidiList",
       {{"look", "fill", "colour", "picture", "font", "align", "insets", "text", "header-fill", "header-colour",
         "header-picture", "header-font", "header-align", "header-insets", "header-text", "mode", "column-gap", "row-gap",
         "icon-gap", "light", "dark", "selected", "marked", "band", "grid", "grid-colour", "icons", "icons2", "sortable",
         "behind"},
        3,
        &listTail}},
      {"TreeView",
       {{"multiple", "row-gap", "text-gap", "indent", "icons", "light", "dark", "selected", "marked", "extra", "font"},
        3,
        &treeTail}},
      // The program's waveform display: the common record alone.
      {"WaveLoopControl", {{}, 3, &noTail}},
      // -- the program's splitter handle (a switch), browser tree (a tree) and picture preview
      {"Mover",
       {{"look", "fill", "colour", "picture", "font", "align", "insets", "text", "value", "toggles", "hover", "pressed",
         "disabled", "left-only", "mode", "repeat-interval", "repeat-delay", "double-click"},
        3,
        &switchTail}},
      {"BrowserTree",
       {{"multiple", "row-gap", "text-gap", "indent", "icons", "light", "dark", "selected", "marked", "extra", "font"},
        3,
        &treeTail}},
      {"PicturePreview", {{}, 3, &noTail}},
      // --
      {"ButtonMenu",
       {{"look", "fill", "colour", "picture", "font", "align", "insets", "text", "value", "toggles", "hover", "pressed",
         "disabled", "left-only", "mode", "repeat-interval", "repeat-delay", "double-click", "show-selection", "items"},
        3,
        &buttonMenuTail}},
  };
  return table;
}

const std::set<std::string> kCommonKeys{"id", "rect", "layer", "resize", "transparent", "prefer"};

struct Control {
  std::string className;
  int line = 0;
  Keys keys;
};

void writeControl(restools::Bytes& out, const Control& c, const SetTables& tables, const std::string& where) {
  const ControlClass& cls = classes().at(c.className);
  if (!c.keys.count("id")) fail(where, c.line, "control without id");
  if (!c.keys.count("rect")) fail(where, c.line, "control without rect");
  const std::uint64_t id = number(value(c.keys, "id", ""), where, lineOf(c.keys, "id"), "id");
  if (id >= 0x80000000u) fail(where, lineOf(c.keys, "id"), "id must be below 0x80000000: " + value(c.keys, "id", ""));
  const std::vector<std::string> rect = split(value(c.keys, "rect", ""));
  if (rect.size() != 4) fail(where, lineOf(c.keys, "rect"), "rect takes left,top,right,bottom");
  const std::uint64_t layer = number(value(c.keys, "layer", std::to_string(cls.defaultLayer)), where, lineOf(c.keys, "layer"), "layer");
  if (layer > 7) fail(where, lineOf(c.keys, "layer"), "layer above 7: " + value(c.keys, "layer", ""));
  const std::string transparent = value(c.keys, "transparent", "yes");
  if (transparent != "yes" && transparent != "no") fail(where, lineOf(c.keys, "transparent"), "transparent must be yes or no");
  out.u32(1);  // record marker
  out.u32(static_cast<std::uint32_t>(id));
  // Type names with a blank are written as one word in the text.
  putString(out, c.className == "TreeView" ? std::string("Tree View") : c.className);
  putString(out, value(c.keys, "prefer", ""));
  out.u32(6);  // common record
  for (const std::string& part : rect) out.u32(static_cast<std::uint32_t>(signedNumber(part, where, lineOf(c.keys, "rect"), "rect")));
  out.u8(transparent == "yes" ? 1 : 0);
  out.u32(static_cast<std::uint32_t>(number(value(c.keys, "resize", "0"), where, lineOf(c.keys, "resize"), "resize")));
  out.u32(static_cast<std::uint32_t>(layer));
  cls.tail(out, c.keys, tables, where);
}

// The set of each form the list names: the `form ID set S` line of its source.
std::map<std::uint32_t, std::uint32_t> formSetsOf(const std::string& list) {
  std::map<std::uint32_t, std::uint32_t> sets;
  const std::filesystem::path folder = std::filesystem::path(list).parent_path();
  for (const restools::TableLine& line : restools::readTable(list)) {
    if (line.tokens.size() != 3) fail(list, line.number, "expected: TYPE ID PATH");
    if (line.tokens[0] != "FRM") continue;
    const std::uint32_t id = restools::parseNumber(line.tokens[1], 0, 0xFFFFFFFFu / 10, list, line.number, "id");
    const std::string source = (folder / line.tokens[2]).string();
    const std::vector<Line> lines = readForm(source);
    if (lines.empty() || lines[0].tokens.size() < 4 || lines[0].tokens[0].key != "form" || lines[0].tokens[2].key != "set")
      fail(source, lines.empty() ? 0 : lines[0].number, "the first line must be: form ID set S size W H");
    sets[id] = static_cast<std::uint32_t>(number(lines[0].tokens[3].key, source, lines[0].number, "set"));
  }
  return sets;
}

// ---- the fit of captions

// What a font's glyph strip says about its text: the cell height and each code's width, read
// as the form library reads the strip (a top row of exactly 256 markers: proportional, one row
// lower; otherwise monospaced at a 256th of the width).
struct FontMetrics {
  int height = 0;
  int width[256] = {};
  int textWidth(const std::string& text) const {
    int w = 0;
    for (char c : text) w += width[static_cast<std::uint8_t>(c)];
    return w;
  }
};

std::vector<std::uint8_t> readBytes(const std::string& path, const std::string& where) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(where, 0, "cannot open " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// The fonts of a manifest by id: each FNT's glyph picture, measured from its uncompressed TGA.
std::map<std::uint32_t, FontMetrics> fontMetricsOf(const std::string& manifest) {
  std::map<std::pair<std::string, std::uint32_t>, std::string> files;
  std::ifstream in(manifest);
  if (!in) fail(manifest, 0, "cannot open");
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    const std::size_t a = text.find(' '), b = a == std::string::npos ? a : text.find(' ', a + 1);
    if (b == std::string::npos) fail(manifest, number, "expected: TYPE ID PATH");
    files[{text.substr(0, a), restools::parseNumber(text.substr(a + 1, b - a - 1), 0, 0xFFFFFFFFu, manifest, number, "id")}] =
        text.substr(b + 1);
  }
  std::map<std::uint32_t, FontMetrics> fonts;
  for (const auto& [key, path] : files) {
    if (key.first != "FNT") continue;
    const std::vector<std::uint8_t> fnt = readBytes(path, manifest);
    if (fnt.size() < 40) fail(path, 0, "a font descriptor is 40 bytes");
    const auto picture = files.find({"PICTURE", le(fnt, 12, 4)});
    if (picture == files.end()) fail(manifest, 0, "no glyph picture for font " + std::to_string(key.second));
    const std::vector<std::uint8_t> tga = readBytes(picture->second, manifest);
    if (tga.size() < 18 || tga[0] != 0 || tga[2] != 2 || tga[16] != 32) fail(picture->second, 0, "not a 32-bit TGA");
    const int w = static_cast<int>(le(tga, 12, 2)), h = static_cast<int>(le(tga, 14, 2));
    if (tga.size() < 18 + std::size_t(w) * std::size_t(h) * 4) fail(picture->second, 0, "TGA shorter than its pixels");
    const std::size_t topRow = (tga[17] & 0x20) != 0 ? 0 : std::size_t(h > 0 ? h - 1 : 0);
    std::vector<bool> marker(static_cast<std::size_t>(w));
    int markers = 0;
    for (int x = 0; x < w; ++x) {
      marker[static_cast<std::size_t>(x)] = le(tga, 18 + (topRow * std::size_t(w) + std::size_t(x)) * 4, 4) != 0;
      markers += marker[static_cast<std::size_t>(x)] ? 1 : 0;
    }
    FontMetrics& m = fonts[key.second];
    if (markers == 256) {
      m.height = h - 1;
      int x = 0;
      for (int code = 0; code < 256; ++code) {
        const int start = x++;
        while (x < w && !marker[static_cast<std::size_t>(x)]) ++x;
        m.width[code] = x - start;
      }
    } else {
      m.height = h;
      for (int& width : m.width) width = w / 256;
    }
  }
  return fonts;
}

// The frame a picture draws around its content, per side: of a picture with nine-piece borders
// ("nine=TOP,BOTTOM,LEFT,RIGHT"), the pixels of its first frame from each edge, along the
// frame's middle row or column, that differ from the frame's centre, at most that side's
// border. Pictures without borders are not listed: they are not stretched to their control.
struct FrameBorders {
  std::int32_t top = 0, bottom = 0, left = 0, right = 0;
};

std::map<std::uint32_t, FrameBorders> frameBordersOf(const std::string& table) {
  std::map<std::uint32_t, FrameBorders> borders;
  for (const restools::TableLine& line : restools::readTable(table)) {
    if (line.tokens.size() < 2) continue;
    std::int32_t nine[4] = {0, 0, 0, 0};
    bool stretched = false, side = false;
    std::uint32_t frames = 1;
    for (const std::string& token : line.tokens) {
      if (token.rfind("nine=", 0) == 0) {
        const std::vector<std::string> parts = split(token.substr(5));
        if (parts.size() != 4) fail(table, line.number, "nine= takes TOP,BOTTOM,LEFT,RIGHT");
        for (int i = 0; i < 4; ++i)
          nine[i] = static_cast<std::int32_t>(restools::parseNumber(parts[static_cast<size_t>(i)], 0, 0xFFFF, table, line.number, "border"));
        stretched = true;
      } else if (token.rfind("frames=", 0) == 0) {
        frames = restools::parseNumber(token.substr(7), 1, 0xFFFF, table, line.number, "frames");
      } else if (token == "layout=side") {
        side = true;
      }
    }
    if (!stretched) continue;
    const std::string path = (std::filesystem::path(table).parent_path() / line.tokens[1]).string();
    const std::vector<std::uint8_t> tga = readBytes(path, table);
    if (tga.size() < 18 || tga[0] != 0 || tga[2] != 2 || tga[16] != 32) fail(path, 0, "not a 32-bit TGA");
    const std::int64_t w = le(tga, 12, 2), h = le(tga, 14, 2);
    if (tga.size() < 18 + std::size_t(w) * std::size_t(h) * 4) fail(path, 0, "TGA shorter than its pixels");
    const bool topFirst = (tga[17] & 0x20) != 0;
    const std::int64_t fw = side ? w / frames : w, fh = side ? h : h / frames;
    if (fw <= 0 || fh <= 0) continue;
    auto pixel = [&](std::int64_t x, std::int64_t y) {
      const std::int64_t row = topFirst ? y : h - 1 - y;
      return le(tga, 18 + std::size_t(row * w + x) * 4, 4);
    };
    const std::uint32_t centre = pixel(fw / 2, fh / 2);
    // Pixels from an edge (x, y) stepping (dx, dy) that differ from the centre, at most `most`.
    auto run = [&](std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy, std::int32_t most) {
      std::int32_t n = 0;
      while (n < most && x >= 0 && y >= 0 && x < fw && y < fh && pixel(x, y) != centre) {
        ++n;
        x += dx;
        y += dy;
      }
      return n;
    };
    FrameBorders& b = borders[restools::parseNumber(line.tokens[0], 1, 0xFFFFFFFFu / 10, table, line.number, "id")];
    b.top = run(fw / 2, 0, 0, 1, nine[0]);
    b.bottom = run(fw / 2, fh - 1, 0, -1, nine[1]);
    b.left = run(0, fh / 2, 1, 0, nine[2]);
    b.right = run(fw - 1, fh / 2, -1, 0, nine[3]);
  }
  return borders;
}

const std::set<std::string> kCaptionClasses{"Label", "Switch", "Mover", "ButtonMenu"};
// Fields whose text the program gives: their font's cell must fit their height.
const std::set<std::string> kFieldClasses{"ValueEdit", "TextEdit", "ButtonMenu"};

// A caption must fit the part of its control's rectangle the user sees free: inside the look's
// insets and inside the frame its background picture draws (its nine-piece borders), whichever
// is wider on each side.
void checkCaptionFits(const Control& c, const std::map<std::uint32_t, FontMetrics>& fonts,
                      const std::map<std::uint32_t, FrameBorders>& frames, const std::string& where) {
  const std::string text = value(c.keys, "text", "");
  const bool caption = kCaptionClasses.count(c.className) != 0 && !text.empty();
  const bool field = kFieldClasses.count(c.className) != 0 && c.keys.count("font") != 0;
  if (!caption && !field) return;
  const int line = lineOf(c.keys, caption ? "text" : "font");
  const std::vector<std::string> rect = split(value(c.keys, "rect", ""));
  std::int32_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = signedNumber(rect[static_cast<size_t>(i)], where, lineOf(c.keys, "rect"), "rect");
  std::int32_t insets[4] = {1, 1, 1, 1};
  if (c.keys.count("insets")) {
    const std::vector<std::string> parts = split(value(c.keys, "insets", ""));
    for (int i = 0; i < 4; ++i) insets[i] = signedNumber(parts[static_cast<size_t>(i)], where, lineOf(c.keys, "insets"), "inset");
  }
  const std::string fill = value(c.keys, "fill", "");
  if (c.keys.count("picture") != 0 && (fill == "fit" || fill == "picture")) {
    const auto frame = frames.find(static_cast<std::uint32_t>(number(value(c.keys, "picture", "0"), where, lineOf(c.keys, "picture"), "picture id")));
    if (frame != frames.end()) {
      insets[0] = std::max(insets[0], frame->second.left);
      insets[1] = std::max(insets[1], frame->second.right);
      insets[2] = std::max(insets[2], frame->second.top);
      insets[3] = std::max(insets[3], frame->second.bottom);
    }
  }
  const std::int64_t width = std::int64_t(r[2]) - r[0] - insets[0] - insets[1];
  const std::int64_t height = std::int64_t(r[3]) - r[1] - insets[2] - insets[3];
  const std::uint32_t font = static_cast<std::uint32_t>(number(value(c.keys, "font", "0"), where, lineOf(c.keys, "font"), "font id"));
  const auto metrics = fonts.find(font);
  if (metrics == fonts.end())
    fail(where, line, "caption \"" + text + "\" has no font to be drawn with (font " + std::to_string(font) + ")");
  const int needW = metrics->second.textWidth(text), needH = metrics->second.height;
  if (caption && (needW > width || needH > height))
    fail(where, line, "caption \"" + text + "\" does not fit: font " + std::to_string(font) + " draws it " +
                          std::to_string(needW) + " x " + std::to_string(needH) + " in a text area of " + std::to_string(width) +
                          " x " + std::to_string(height));
  if (needH > height)
    fail(where, line, c.className + " is lower than its font: font " + std::to_string(font) + " is " + std::to_string(needH) +
                          " rows, its text area " + std::to_string(height));
}

void run(const std::map<std::string, std::string>& options) {
  const std::string where = options.at("--source");
  const std::uint64_t wantedId = number(options.at("--id"), "--id", 0, "id");
  SetTables tables;
  tables.picturesPath = options.at("--pictures");
  tables.fontsPath = options.at("--fonts");
  if (options.count("--forms")) {
    tables.formsPath = options.at("--forms");
    tables.formSets = formSetsOf(tables.formsPath);
  }

  bool haveForm = false;
  std::uint32_t width = 0, height = 0;
  BackgroundKeys background{1};
  std::vector<Control> controls;
  for (const Line& line : readForm(where)) {
    const std::string& word = line.tokens[0].key;
    if (line.continuation) {
      if (controls.empty()) fail(where, line.number, "continuation line without a control");
      Control& c = controls.back();
      const ControlClass& cls = classes().at(c.className);
      for (size_t i = 0; i < line.tokens.size(); ++i) {
        const Token& t = line.tokens[i];
        if (i == 0 && !t.hasValue && cls.keys.count(t.key)) continue;  // a group word such as look
        if (!t.hasValue || (!kCommonKeys.count(t.key) && !cls.keys.count(t.key)))
          fail(where, line.number, "unknown key " + t.key + " for " + c.className);
        c.keys[t.key] = {t.value, line.number};
      }
      continue;
    }
    if (word == "form") {
      if (haveForm) fail(where, line.number, "a second form line");
      if (line.tokens.size() != 7 || line.tokens[2].key != "set" || line.tokens[4].key != "size")
        fail(where, line.number, "expected: form ID set S size W H");
      const std::uint64_t id = number(line.tokens[1].key, where, line.number, "form id");
      if (id != wantedId)
        fail(where, line.number, "form " + line.tokens[1].key + " is listed as FRM " + options.at("--id"));
      tables.set = static_cast<std::uint32_t>(number(line.tokens[3].key, where, line.number, "set"));
      width = static_cast<std::uint32_t>(signedNumber(line.tokens[5].key, where, line.number, "width"));
      height = static_cast<std::uint32_t>(signedNumber(line.tokens[6].key, where, line.number, "height"));
      tables.pictures = idsOfSet(tables.picturesPath, tables.set);
      tables.fonts = idsOfSet(tables.fontsPath, tables.set);
      tables.formSets[static_cast<std::uint32_t>(id)] = tables.set;
      haveForm = true;
      continue;
    }
    if (!haveForm) fail(where, line.number, "the first line must be: form ID set S size W H");
    if (word == "background") {
      for (size_t i = 1; i < line.tokens.size(); ++i) {
        const Token& t = line.tokens[i];
        if (t.key == "fill" && t.hasValue)
          background.fill = fillMode(t.value, where, line.number);
        else if (t.key == "colour" && t.hasValue)
          background.colour = restools::parseColour(t.value, where, line.number);
        else if (t.key == "picture" && t.hasValue)
          background.picture = pictureId(t.value, tables, where, line.number);
        else
          fail(where, line.number, "unknown key " + t.key + " for background");
      }
      continue;
    }
    if (word == "control") {
      if (line.tokens.size() < 2 || line.tokens[1].hasValue) fail(where, line.number, "expected: control CLASS key=value...");
      Control c;
      c.className = line.tokens[1].key;
      c.line = line.number;
      auto cls = classes().find(c.className);
      if (cls == classes().end()) fail(where, line.number, "unknown class " + c.className);
      for (size_t i = 2; i < line.tokens.size(); ++i) {
        const Token& t = line.tokens[i];
        if (!t.hasValue || (!kCommonKeys.count(t.key) && !cls->second.keys.count(t.key)))
          fail(where, line.number, "unknown key " + t.key + " for " + c.className);
        c.keys[t.key] = {t.value, line.number};
      }
      controls.push_back(c);
      continue;
    }
    fail(where, line.number, "unknown line " + word);
  }
  if (!haveForm) fail(where, 0, "no form line");

  restools::Bytes out;
  out.u32(4);
  background.write(out);
  out.u32(width);
  out.u32(height);
  out.u32(static_cast<std::uint32_t>(controls.size()));
  for (const Control& c : controls) writeControl(out, c, tables, where);
  if (options.count("--font-manifest")) {
    const std::map<std::uint32_t, FontMetrics> fonts = fontMetricsOf(options.at("--font-manifest"));
    const std::map<std::uint32_t, FrameBorders> frames = frameBordersOf(tables.picturesPath);
    // Every caption that does not fit is named before the form is refused.
    std::vector<std::string> refusals;
    for (const Control& c : controls) {
      try {
        checkCaptionFits(c, fonts, frames, where);
      } catch (const restools::Failure& f) {
        refusals.push_back(f.text);
      }
    }
    if (!refusals.empty()) {
      for (size_t i = 0; i + 1 < refusals.size(); ++i) std::cerr << "formcomp: " << refusals[i] << "\n";
      throw restools::Failure{refusals.back()};
    }
  }
  restools::writeFile(options.at("--out"), out.data);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(restools::parseOptions("formcomp", argc, argv, {"--source", "--id", "--pictures", "--fonts", "--out", "--forms", "--font-manifest"},
                               {"--source", "--id", "--pictures", "--fonts", "--out"}));
  } catch (const restools::Failure& f) {
    std::cerr << "formcomp: " << f.text << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "formcomp: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
