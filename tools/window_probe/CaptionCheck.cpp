// Checks a screenshot of a program window against the fonts' own rendering of the captions of
// the forms it shows: every static caption (labels, switches, button menus that show no chosen
// item) of each form named
// must appear whole where its control's rectangle puts it. A caption's whole-coverage glyph
// pixels, rendered by its font alone, are looked for in the screenshot in the font's colour; one
// placement of the form must hold all of them, and each caption's pixels must lie inside its
// rectangle less the look's insets and inside the frame its stretched picture draws. So a caption cut at the bottom, the top or the right, moved
// out of its rectangle or missing fails, named with its form and text.
//
//   caption_check SHOT.xwd FORM[,FORM...] [--skip TEXT]... [--columns LIST W|W...]
//                 [--titles LIST TITLE|TITLE...] [--row LIST TEXT|TEXT...]...
//   caption_check SHOT.xwd --text FONT TEXT
//
// Each FORM is checked on its own (a window may show several forms); a caption given with --skip
// is not looked for (one the program replaces or hides). The list LIST of a form, given its
// column widths, header titles and rows (top first, scrolled to the top) as the program fills it,
// is laid out by its own geometry: each title and cell text, in its font and as the list shortens
// it, must lie inside its cell, and its pixels the list's pane shows must be in the screenshot.
// Prints "form ID at X Y" per form and exits 0 when every caption and cell was found, else names
// what was not and exits 1. With --text, the
// text drawn whole in font FONT (of set 1) must be somewhere in the screenshot (a hint, say).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/shell/FormLibrary.h"
#include "app/shell/MainModule.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Font.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "qb/Region.h"
#include "tools/window_probe/XwdImage.h"

namespace {

struct Ink {
  int x, y;  // relative to the form's top-left corner
};

struct CaptionInk {
  std::string text;
  TRect inner;             // the control's rectangle less the look's insets, in the form
  std::vector<Ink> points;  // the glyph pixels of whole coverage
  std::vector<Ink> empty;   // the pixels of its box that no glyph covers
  uint32_t colour = 0;      // 0xRRGGBB
};

// The whole-coverage pixels of a text in a font, from (0, 0), and the font's colour.
CaptionInk InkOf(const VM::PXG::Font& font, const std::string& text) {
  CaptionInk c;
  c.text = text;
  const int32_t w = font.textWidth(text.c_str(), -1), h = font.height();
  c.inner = TRect(0, 0, w, h);
  if (w <= 0 || h <= 0) return c;
  VM::WKA::Picture own;
  own.setSize(w, h, true);
  own.fill(0);
  font.drawText(own, 0, 0, 0, 0, w, h, text.c_str(), false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (own.pixel(x, y) >> 24 == 0xFF) {
        c.points.push_back({x, y});
        c.colour = own.pixel(x, y) & 0xFFFFFFu;
      } else if (own.pixel(x, y) == 0) {
        c.empty.push_back({x, y});
      }
  return c;
}

// Moves a text's ink to where a look's caption draws it in the rectangle `inner` (the area less
// the look's insets), as its alignment places it; `inner` becomes the text's rectangle. Returns
// the box the text's cells take there.
TRect PlaceIn(const VM::PXG::ControlLook& look, const TRect& inner, CaptionInk& c) {
  const int32_t w = c.inner.Width(), h = c.inner.Height();
  const int32_t ox = inner.mLeft + (look.horizontalAlignment() == 1   ? (inner.Width() - w) / 2
                                    : look.horizontalAlignment() == 2 ? inner.Width() - w
                                                                      : 0);
  const int32_t oy = inner.mTop + (look.verticalAlignment() == 1   ? (inner.Height() - h) / 2
                                   : look.verticalAlignment() == 2 ? inner.Height() - h
                                                                   : 0);
  for (Ink& p : c.points) p = {ox + p.x, oy + p.y};
  for (Ink& p : c.empty) p = {ox + p.x, oy + p.y};
  c.inner = inner;
  return TRect(ox, oy, ox + w, oy + h);
}

// The part of a control's rectangle inside the frame its stretched background picture draws: on
// each side that stretches, the pixels of the picture's first frame from that edge, along its
// middle, that differ from the frame's centre, at most that side's border.
TRect InsideFrame(const VM::PXG::ControlLook& look, const TRect& r) {
  const VM::WKA::Picture* p = look.picture();
  const uint32_t fill = look.fillMode();
  if (p == nullptr || (fill != VM::PXG::Background::kPicture && fill != VM::PXG::Background::kFittedPicture)) return r;
  const int32_t fw = p->getFrameWidth(), fh = p->getFrameHeight();
  if (fw <= 0 || fh <= 0) return r;
  const uint32_t centre = p->pixel(fw / 2, fh / 2);
  auto run = [&](int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t most) {
    int32_t n = 0;
    while (n < most && x >= 0 && y >= 0 && x < fw && y < fh && p->pixel(x, y) != centre) {
      ++n;
      x += dx;
      y += dy;
    }
    return n;
  };
  const bool vertical = (p->borderFlags() & 1u) != 0, horizontal = (p->borderFlags() & 2u) != 0;
  const int32_t top = vertical ? run(fw / 2, 0, 0, 1, p->topBorder()) : 0;
  const int32_t bottom = vertical ? run(fw / 2, fh - 1, 0, -1, p->bottomBorder()) : 0;
  const int32_t left = horizontal ? run(0, fh / 2, 1, 0, p->leftBorder()) : 0;
  const int32_t right = horizontal ? run(fw - 1, fh / 2, -1, 0, p->rightBorder()) : 0;
  return TRect(r.mLeft + left, r.mTop + top, r.mRight - right, r.mBottom - bottom);
}

// The captions of a form as its controls draw them: placed as the caption places its text, the
// pixels the font's own rendering covers fully.
std::vector<CaptionInk> CaptionsOf(VM::PXG::Form& form, VM::PXG::ResourceProvider* sets, size_t setCount,
                                   const std::set<std::string>& skipped) {
  std::vector<CaptionInk> out;
  for (VM::PXG::Control* control : form.controls()) {
    const VM::PXG::ControlLook* look = nullptr;
    if (auto* label = dynamic_cast<VM::PXG::LabelControl*>(control)) look = &label->look();
    if (auto* button = dynamic_cast<VM::PXG::SwitchControl*>(control)) look = &button->look();
    // A menu button that shows its chosen item shows the program's text, not its caption.
    if (auto* menu = dynamic_cast<VM::PXG::ButtonMenuControl*>(control); menu != nullptr && menu->showSelection()) continue;
    if (look == nullptr || look->text().empty() || skipped.count(look->text()) != 0) continue;
    const VM::PXG::Font* font = nullptr;
    for (size_t i = 0; i < setCount && font == nullptr; ++i)
      if (sets[i].fontManager()->findEntry(look->fontId()) != nullptr) font = sets[i].fontManager()->acquire(look->fontId(), 0);
    if (font == nullptr || font->height() <= 0) continue;
    TRect inner;
    if (!look->captionRect(control->rect(), inner)) continue;
    CaptionInk c = InkOf(*font, look->text());
    PlaceIn(*look, inner, c);
    // Its ink must stay inside the insets and inside the frame the user sees.
    const TRect framed = InsideFrame(*look, control->rect());
    c.inner = TRect(std::max(c.inner.mLeft, framed.mLeft), std::max(c.inner.mTop, framed.mTop),
                    std::min(c.inner.mRight, framed.mRight), std::min(c.inner.mBottom, framed.mBottom));
    if (!c.points.empty()) out.push_back(c);
  }
  return out;
}

// Whether the text's whole ink lies at (fx, fy) in its colour, on a ground that shows it: nine in
// ten of the pixels no glyph covers are of another colour (a text on a ground of its own colour
// cannot be read, and any ground of that colour would match).
bool InkAt(const probe::XwdImage& shot, const CaptionInk& c, int fx, int fy) {
  auto at = [&](const Ink& p) { return shot.pixels[static_cast<size_t>(fy + p.y) * static_cast<size_t>(shot.width) + static_cast<size_t>(fx + p.x)]; };
  auto inside = [&](const Ink& p) { return fx + p.x >= 0 && fy + p.y >= 0 && fx + p.x < shot.width && fy + p.y < shot.height; };
  for (const Ink& p : c.points)
    if (!inside(p) || at(p) != c.colour) return false;
  size_t ground = 0;
  for (const Ink& p : c.empty) ground += inside(p) && at(p) != c.colour ? 1 : 0;
  return 10 * ground >= 9 * c.empty.size();
}

// What a list of a form shows, as the program fills it: its column widths, the titles of its
// header (none: the header is hidden) and the texts of its rows, column by column.
struct ListSpec {
  uint32_t id = 0;
  std::vector<int32_t> widths;
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> rows;
};

// Splits "a|b|c" into its parts.
std::vector<std::string> Parts(const std::string& text) {
  std::vector<std::string> out;
  for (size_t from = 0;;) {
    const size_t bar = text.find('|', from);
    out.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return out;
    from = bar + 1;
  }
}

// Checks one cell text of a list placed at (fx, fy) in the screenshot: the text as the list shows
// it (shortened with "~" when wider than the cell less its insets) must lie inside the cell, each
// of its glyph pixels the pane shows (`shown`: the header band or the rows' area) must be in the
// screenshot, on a ground that shows it, and no pixel of its colour may follow it in the cell. A
// cell below or beside the pane is not looked for.
bool CheckCell(const probe::XwdImage& shot, uint32_t formId, uint32_t listId, int fx, int fy, const VM::PXG::ControlLook& look,
               const TRect& cell, int32_t leftExtra, int32_t cellHeight, const TRect& shown, const std::string& text) {
  const VM::PXG::Font* font = look.font();
  if (font == nullptr) {
    std::cerr << "form " << formId << ": list " << listId << " has no font\n";
    return false;
  }
  TRect inner;
  const TRect area(cell.mLeft + leftExtra, cell.mTop, cell.mRight, cell.mTop + cellHeight);
  if (!look.captionRect(area, inner)) inner = TRect(area.mLeft, area.mTop, area.mLeft, area.mTop);
  char fitted[1024];
  const std::string drawn = inner.Width() > 0 ? VM::PXG::ListControl::FitText(font, text, inner.Width(), fitted) : "";
  CaptionInk c = InkOf(*font, drawn);
  if (c.points.empty()) return true;
  const TRect box = PlaceIn(look, inner, c);
  const std::string name = "list " + std::to_string(listId) + " \"" + text + "\"";
  for (const Ink& p : c.points)
    if (!inner.Contains(TPoint(p.x, p.y)) || !cell.Contains(TPoint(p.x, p.y))) {
      std::cerr << "form " << formId << ": " << name << " reaches outside its cell " << cell.mLeft << "," << cell.mTop << ","
                << cell.mRight << "," << cell.mBottom << " at " << p.x << "," << p.y << "\n";
      return false;
    }
  CaptionInk seen = c;
  auto keep = [&](std::vector<Ink>& points) {
    points.erase(std::remove_if(points.begin(), points.end(), [&](const Ink& p) { return !shown.Contains(TPoint(p.x, p.y)); }),
                 points.end());
  };
  keep(seen.points);
  keep(seen.empty);
  // A cell scrolled out of the pane shows nothing.
  if (seen.points.empty()) return true;
  // Nothing in the text's colour follows it in its cell: no longer text, no text run into it.
  bool clear = true;
  for (int32_t y = box.mTop; y < box.mBottom && clear; ++y)
    for (int32_t x = box.mRight; x < inner.mRight && clear; ++x)
      if (shown.Contains(TPoint(x, y)) && x + fx >= 0 && y + fy >= 0 && x + fx < shot.width && y + fy < shot.height)
        clear = shot.pixels[static_cast<size_t>(y + fy) * static_cast<size_t>(shot.width) + static_cast<size_t>(x + fx)] != c.colour;
  if (!clear || !InkAt(shot, seen, fx, fy)) {
    std::cerr << "form " << formId << ": " << name << " is not drawn whole as \"" << drawn << "\" in its cell "
              << cell.mLeft + fx << "," << cell.mTop + fy << "," << cell.mRight + fx << "," << cell.mBottom + fy << " (shown "
              << shown.mLeft + fx << "," << shown.mTop + fy << "," << shown.mRight + fx << "," << shown.mBottom + fy << ")\n";
    return false;
  }
  return true;
}

// Checks the header titles and the row texts of a list of the form placed at (fx, fy): the list
// is given the columns and rows the program gives it, and its own layout says where each cell
// lies.
bool CheckList(const probe::XwdImage& shot, uint32_t formId, int fx, int fy, VM::PXG::ListControl& list, const ListSpec& spec) {
  for (int c = 0; c < VM::PXG::kListColumns; ++c) {
    const auto i = static_cast<size_t>(c);
    list.columnWidth[c] = i < spec.widths.size() ? spec.widths[i] : -1;
    list.columnTitle[c] = i < spec.titles.size() ? spec.titles[i] : "";
  }
  list.setHeaderHidden(spec.titles.empty());
  list.removeAllRows();
  for (const std::vector<std::string>& texts : spec.rows) {
    const int32_t r = list.addRow();
    for (size_t c = 0; c < texts.size() && c < VM::PXG::kListColumns; ++c) list.setCellText(r, static_cast<int32_t>(c), texts[c].c_str(), nullptr);
  }
  list.updateLayout();
  const TRect& pane = list.pane();
  const int32_t body = list.bodyTop();
  bool ok = true;
  // The header band: each title in its column, as high as the header look, shown above the rows.
  const TRect band(pane.mLeft, pane.mTop, pane.mRight, std::min(body, pane.mBottom));
  for (size_t c = 0; c < spec.titles.size(); ++c) {
    const TRect cell = list.getCellRect(-1, static_cast<int32_t>(c));
    const TRect title(cell.mLeft, pane.mTop, cell.mRight, pane.mTop + list.headerLook().preferredHeight());
    ok = CheckCell(shot, formId, spec.id, fx, fy, list.headerLook(), title, 0, title.Height(), band, spec.titles[c]) && ok;
  }
  const TRect rows(pane.mLeft, std::max(body, pane.mTop), pane.mRight, pane.mBottom);
  for (size_t r = 0; r < spec.rows.size(); ++r)
    for (size_t c = 0; c < spec.rows[r].size(); ++c) {
      const TRect cell = list.getCellRect(static_cast<int32_t>(r), static_cast<int32_t>(c));
      const int32_t icons = c == 0 ? list.getIconAreaWidth() : 0;
      ok = CheckCell(shot, formId, spec.id, fx, fy, list.cellLook(), cell, icons, cell.Height(), rows, spec.rows[r][c]) && ok;
    }
  return ok;
}

// Checks one form; true when a placement holds every caption. The placement is stored in (x, y).
bool CheckForm(const probe::XwdImage& shot, uint32_t id, const std::vector<CaptionInk>& captions, int& x, int& y) {
  if (captions.empty()) {
    std::cerr << "form " << id << ": no caption to look for\n";
    return false;
  }
  // Each caption lies inside its rectangle as the font draws it.
  bool inside = true;
  for (const CaptionInk& c : captions)
    for (const Ink& p : c.points)
      if (!c.inner.Contains(TPoint(p.x, p.y))) {
        std::cerr << "form " << id << ": \"" << c.text << "\" reaches outside its rectangle at " << p.x << "," << p.y << "\n";
        inside = false;
        break;
      }
  // The placements where the caption with the most ink is found; the one holding most captions.
  const auto widest = std::max_element(captions.begin(), captions.end(), [](const CaptionInk& a, const CaptionInk& b) {
    return a.points.size() < b.points.size();
  });
  size_t best = 0;
  int bestX = 0, bestY = 0;
  for (int fy = -widest->points.front().y; fy < shot.height; ++fy)
    for (int fx = -widest->points.front().x; fx < shot.width; ++fx) {
      if (!InkAt(shot, *widest, fx, fy)) continue;
      size_t found = 0;
      for (const CaptionInk& c : captions) found += InkAt(shot, c, fx, fy) ? 1 : 0;
      if (found > best) {
        best = found;
        bestX = fx;
        bestY = fy;
      }
    }
  if (best == 0) {
    std::cerr << "form " << id << ": its widest caption \"" << widest->text << "\" is nowhere whole\n";
    return false;
  }
  std::cout << "form " << id << " at " << bestX << " " << bestY << "\n";
  x = bestX;
  y = bestY;
  bool all = inside;
  for (const CaptionInk& c : captions)
    if (!InkAt(shot, c, bestX, bestY)) {
      std::cerr << "form " << id << ": \"" << c.text << "\" is not drawn whole in its rectangle " << c.inner.mLeft + bestX << ","
                << c.inner.mTop + bestY << "," << c.inner.mRight + bestX << "," << c.inner.mBottom + bestY << "\n";
      all = false;
    }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: caption_check SHOT.xwd FORM[,FORM...] [--skip TEXT]... [--columns|--titles|--row LIST TEXTS]...\n";
    return 2;
  }
  const bool textMode = std::string(argv[2]) == "--text";
  if (textMode && argc != 5) {
    std::cerr << "usage: caption_check SHOT.xwd --text FONT TEXT\n";
    return 2;
  }
  std::set<std::string> skipped;
  std::vector<ListSpec> lists;
  auto listOf = [&](const char* id) -> ListSpec& {
    const auto n = static_cast<uint32_t>(std::strtoul(id, nullptr, 10));
    for (ListSpec& l : lists)
      if (l.id == n) return l;
    lists.push_back({});
    lists.back().id = n;
    return lists.back();
  };
  for (int i = 3; !textMode && i < argc;) {
    const std::string option = argv[i];
    if (option == "--skip" && i + 1 < argc) {
      skipped.insert(argv[i + 1]);
      i += 2;
    } else if ((option == "--columns" || option == "--titles" || option == "--row") && i + 2 < argc) {
      ListSpec& list = listOf(argv[i + 1]);
      const std::vector<std::string> parts = Parts(argv[i + 2]);
      if (option == "--columns")
        for (const std::string& w : parts) list.widths.push_back(static_cast<int32_t>(std::strtol(w.c_str(), nullptr, 10)));
      else if (option == "--titles")
        list.titles = parts;
      else
        list.rows.push_back(parts);
      i += 3;
    } else {
      std::cerr << "caption_check: unknown option or missing value: " << option << "\n";
      return 2;
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  probe::XwdImage shot;
  if (!probe::ReadXwd(dump, shot)) {
    std::cerr << "caption_check: " << argv[1] << " is no screenshot\n";
    return 2;
  }
  if (!VM::QB::InitRegions() || !app::StartFormLibrary()) {
    std::cerr << "caption_check: the form library does not start\n";
    return 2;
  }
  app::RegisterProgramControlTypes();
  // The program's three resource sets hold the same strips for a font id they list.
  VM::PXG::ResourceProvider sets[3];
  if (!sets[0].open(1, 1) || !sets[1].open(1000, 1000) || !sets[2].open(10000, 10000)) {
    std::cerr << "caption_check: the resource sets do not open\n";
    return 2;
  }
  if (textMode) {
    const auto fontId = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const VM::PXG::Font* font = sets[0].fontManager()->acquire(fontId, 0);
    if (font == nullptr) {
      std::cerr << "caption_check: no font " << fontId << "\n";
      return 2;
    }
    const CaptionInk ink = InkOf(*font, argv[4]);
    for (int y = 0; !ink.points.empty() && y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (InkAt(shot, ink, x, y)) {
          std::cout << "\"" << ink.text << "\" at " << x << " " << y << "\n";
          return 0;
        }
    std::cerr << "\"" << ink.text << "\" is nowhere whole in font " << fontId << "\n";
    return 1;
  }
  bool ok = true;
  std::string list = argv[2];
  for (size_t from = 0; from <= list.size();) {
    const size_t comma = std::min(list.find(',', from), list.size());
    const auto id = static_cast<uint32_t>(std::strtoul(list.substr(from, comma - from).c_str(), nullptr, 10));
    from = comma + 1;
    VM::PXG::Form form;
    form.setResourceProvider(&sets[id >= 10000 ? 2 : id >= 1000 && id < 2000 ? 1 : 0]);
    if (!form.load(id)) {
      std::cerr << "caption_check: form " << id << " does not load\n";
      ok = false;
      continue;
    }
    int x = 0, y = 0;
    if (!CheckForm(shot, id, CaptionsOf(form, sets, 3, skipped), x, y)) {
      ok = false;
      continue;
    }
    for (ListSpec& spec : lists) {
      auto* list = dynamic_cast<VM::PXG::ListControl*>(form.getControl(spec.id));
      if (list == nullptr) continue;
      ok = CheckList(shot, id, x, y, *list, spec) && ok;
      spec.id = 0;  // checked
    }
  }
  for (const ListSpec& spec : lists)
    if (spec.id != 0) {
      std::cerr << "caption_check: no form checked holds the list " << spec.id << "\n";
      ok = false;
    }
  return ok ? 0 : 1;
}
