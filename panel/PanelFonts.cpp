// The panel fonts of the application's resource set.
#include "panel/PanelFonts.h"

IFnt gPanelFont15, gPanelFont11, gPanelFont10, gPanelFont19, gPanelFont13, gPanelFont12, gPanelFont21, gPanelFont9,
    gPanelFont8, gPanelFont18, gPanelFont17, gPanelFont16;

const std::array<PanelFontEntry, 12>& PanelFontTable() {
  static const std::array<PanelFontEntry, 12> table = {{
      {&gPanelFont15, 15},  // macro name, module not selected
      {&gPanelFont11, 11},  // labels, ordinary style
      {&gPanelFont10, 10},  // labels, small style (8-pixel title line)
      {&gPanelFont19, 19},  // macro name, other branch
      {&gPanelFont13, 13},  // second text style
      {&gPanelFont12, 12},  // paired with 13
      {&gPanelFont21, 21},  // macro name, module selected
      {&gPanelFont9, 9},    // labels, ordinary style with the display option
      {&gPanelFont8, 8},    // labels, small style with the display option
      {&gPanelFont18, 18},  // labels of a selected module, small style
      {&gPanelFont17, 17},  // labels of a selected module
      {&gPanelFont16, 16},  // value boxes, small style
  }};
  return table;
}

void InitPanelFonts(VM::PXG::FontManager* manager) {
  for (const PanelFontEntry& e : PanelFontTable()) {
    IFnt& f = *e.font;
    if (f.id() != e.id) {
      f.release(manager);
      f.setResource(nullptr, nullptr);
      f.SetIdOnly(e.id);
    }
    if (f.resource() == nullptr && manager != nullptr && f.id() != 0) f.resolve(manager, 0);
  }
}

void ReleasePanelFonts(VM::PXG::FontManager* manager) {
  for (const PanelFontEntry& e : PanelFontTable()) e.font->release(manager);
}

// Labels in 11 (10 small); a selected module's label in the same faces in the selection colour
// (17, small 18), so its width stays. Value boxes in 13 (16 small).
const IFnt& PanelLabelFont(bool small, bool selected) {
  if (selected) return small ? gPanelFont18 : gPanelFont17;
  return small ? gPanelFont10 : gPanelFont11;
}

const IFnt& PanelValueFont(bool small) { return small ? gPanelFont16 : gPanelFont13; }
