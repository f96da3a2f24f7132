// The panel fonts: filled in table order from a font manager and released, ids kept.
#include "panel/PanelFonts.h"

#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"
#include "pxg/App.h"
#include "pxg/Library.h"

namespace {

std::vector<uint32_t> Ids() {
  std::vector<uint32_t> ids;
  for (const PanelFontEntry& e : PanelFontTable()) ids.push_back(e.id);
  return ids;
}

uint32_t Uses(const VM::PXG::FontManager& m, uint32_t id) {
  const auto* e = m.findEntry(id);
  return e == nullptr ? 0 : e->useCount();
}

TEST(PanelFonts, FilledOnceAndReleasedWithTheirIdsKept) {
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{15, 11, 10, 19, 13, 12, 21, 9, 8, 18, 17, 16}));
  panel_test::TestFonts fonts(Ids());
  InitPanelFonts(&fonts.fonts);
  InitPanelFonts(&fonts.fonts);  // a second call changes nothing
  for (const PanelFontEntry& e : PanelFontTable()) {
    EXPECT_EQ(e.font->id(), e.id);
    EXPECT_EQ(e.font->resource(), fonts.fonts.findEntry(e.id)->resource()) << e.id;
    EXPECT_NE(e.font->resource(), nullptr) << e.id;
    EXPECT_EQ(Uses(fonts.fonts, e.id), 1u) << e.id;
  }
  ReleasePanelFonts(&fonts.fonts);
  for (const PanelFontEntry& e : PanelFontTable()) {
    EXPECT_EQ(e.font->id(), e.id);
    EXPECT_EQ(e.font->resource(), nullptr);
    EXPECT_EQ(Uses(fonts.fonts, e.id), 0u) << e.id;
  }
}

TEST(PanelFonts, WithoutAManagerOnlyTheIdsAreSet) {
  InitPanelFonts(nullptr);
  for (const PanelFontEntry& e : PanelFontTable()) {
    EXPECT_EQ(e.font->id(), e.id);
    EXPECT_EQ(e.font->resource(), nullptr);
  }
  ReleasePanelFonts(nullptr);
}

// The program's own resource set carries every panel font, 7-pixel fonts for the small style.
TEST(PanelFonts, TheApplicationsResourceSetHoldsThem) {
  VM::PXG::ResourceProvider provider;
  ASSERT_TRUE(provider.open(VM::PXG::App::kResourceSet, VM::PXG::App::kResourceSet));
  InitPanelFonts(provider.fontManager());
  for (const PanelFontEntry& e : PanelFontTable()) {
    ASSERT_NE(e.font->resource(), nullptr) << e.id;
    EXPECT_GT(e.font->resource()->height(), 0) << e.id;
  }
  // The small label style's fonts fit its 8-pixel title line, the ordinary style's its 11 pixels.
  EXPECT_LT(gPanelFont10.resource()->height(), gPanelFont11.resource()->height());
  EXPECT_LE(gPanelFont8.resource()->height(), 8);
  EXPECT_LE(gPanelFont10.resource()->height(), 8);
  EXPECT_LE(gPanelFont9.resource()->height(), 11);
  EXPECT_LE(gPanelFont11.resource()->height(), 11);
  // The value boxes' text rows: 13 less 2 x 2 with font 13, 10 less 2 x 1 with font 8.
  EXPECT_LE(PanelValueFont(false).resource()->height(), 9);
  EXPECT_LE(PanelValueFont(true).resource()->height(), 8);
  // A selected module's label keeps the face and height of its style, in another font.
  for (bool small : {false, true}) {
    EXPECT_NE(&PanelLabelFont(small, true), &PanelLabelFont(small, false));
    EXPECT_EQ(PanelLabelFont(small, true).resource()->height(), PanelLabelFont(small, false).resource()->height());
  }
  ReleasePanelFonts(provider.fontManager());
  provider.close();
}

}  // namespace
