// The twelve program-wide panel fonts, filled at start-up from the font manager of the
// application's resource set and emptied at shutdown. Views pass these references to the text
// operations of the drawing context.
#pragma once

#include <array>
#include <cstdint>

#include "pxg/Font.h"

// A panel font reference: the id in the set's font map and the font acquired for it.
class IFnt : public VM::PXG::FontRef {
 public:
  IFnt() = default;
  ~IFnt() override = default;
  // Stores the id without acquiring anything.
  void SetIdOnly(uint32_t id) { mId = id; }
};

extern IFnt gPanelFont15, gPanelFont11, gPanelFont10, gPanelFont19, gPanelFont13, gPanelFont12, gPanelFont21,
    gPanelFont9, gPanelFont8, gPanelFont18, gPanelFont17, gPanelFont16;

// The references in the order they are filled and released, with their font ids.
struct PanelFontEntry {
  IFnt* font;
  uint32_t id;
};
const std::array<PanelFontEntry, 12>& PanelFontTable();

// Brings every reference to its id and acquires its font (a null manager sets the ids only);
// a second call with the same manager changes nothing.
void InitPanelFonts(VM::PXG::FontManager* manager);
// Gives every held font back; the ids stay.
void ReleasePanelFonts(VM::PXG::FontManager* manager);

// The fonts of view labels (small in size class 4; the selected module's label in its own
// reference) and of value boxes.
const IFnt& PanelLabelFont(bool small, bool selected);
const IFnt& PanelValueFont(bool small);
