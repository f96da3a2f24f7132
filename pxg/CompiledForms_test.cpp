// The form descriptions the build compiled into the program: each loads with the library's
// control types alone and writes back its own bytes; the test form 900 paints as its pictures
// and fonts drawn directly, and repaints only what a change touched.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/Resource.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"
#include "pxg/Switch.h"

namespace VM::PXG {
namespace {

class CompiledForms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    GenericControl::registerClass();
    LabelControl::registerClass();
    LevelMonitorControl::registerClass();
    SwitchControl::registerClass();
    ButtonMenuControl::registerClass();
  }
  void TearDown() override {
    ClearControlTypes();
    QB::ExitRegions();
  }
  static std::vector<std::vector<uint8_t>> programForms(std::vector<uint32_t>* ids = nullptr) {
    std::vector<std::vector<uint8_t>> forms;
    platform::ModuleHandle module = platform::linkedResourceModule();
    for (size_t i = 0; i < module->resourceCount; ++i) {
      const platform::ResourceEntry& e = module->resources[i];
      if (std::strcmp(e.type, "FRM") != 0) continue;
      forms.emplace_back(e.data, e.data + e.size);
      if (ids != nullptr) ids->push_back(e.id);
    }
    return forms;
  }
};

TEST_F(CompiledForms, EveryFormLoadsAndWritesBackItsBytes) {
  std::vector<uint32_t> ids;
  const auto forms = programForms(&ids);
  ASSERT_FALSE(forms.empty());
  ResourceProvider provider;
  for (size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    Form f;
    f.setResourceProvider(&provider);
    ASSERT_TRUE(f.load(ids[i]));
    test::WriteStream out;
    ASSERT_TRUE(f.writeTo(*out));
    EXPECT_EQ(out.bytes(), forms[i]);
    for (size_t n = 0; n < forms[i].size(); ++n) {
      Form cut;
      test::ReadStream in(std::vector<uint8_t>(forms[i].begin(), forms[i].begin() + static_cast<long>(n)));
      EXPECT_FALSE(cut.readFrom(*in)) << n;
    }
  }
}

TEST_F(CompiledForms, TheTestFormPaintsAsItsPicturesAndFontsDrawnDirectly) {
  ResourceProvider provider;
  ASSERT_TRUE(provider.open(1, 1));
  auto f = std::make_unique<Form>();
  f->setOcclusionMode(2);
  f->setResourceProvider(&provider);
  ASSERT_TRUE(f->load(900));
  ASSERT_EQ(f->getSize(), TPoint(320, 200));
  ASSERT_EQ(f->controls().size(), 4u);
  WKA::Picture painted;
  painted.setSize(320, 200, true);
  QB::Region region;
  ASSERT_TRUE(f->takeUpdateRegion(region, 0));
  f->paint(painted, region);

  PictureManager& pictures = *provider.pictureManager();
  FontManager& fonts = *provider.fontManager();
  WKA::Picture direct;
  direct.setSize(320, 200, true);
  direct.drawPicture(TRect(0, 0, 320, 200), *pictures.acquire(28, 0), 0);
  // A label: its fill, then its text placed in the box less the insets.
  auto label = [&](TRect box, uint32_t fill, uint32_t fontId, int h, int v, TRect insets, const char* text) {
    direct.setClipRect(box);
    if (fill != 0) direct.fillRect(box.mLeft, box.mTop, box.Width(), box.Height(), fill);
    const Font* font = fonts.acquire(fontId, 0);
    ASSERT_NE(font, nullptr);
    const TRect in(box.mLeft + insets.mLeft, box.mTop + insets.mTop, box.mRight - insets.mRight,
                   box.mBottom - insets.mBottom);
    const int32_t w = font->textWidth(text, -1);
    const int32_t x = in.mLeft + (h == 0 ? 0 : h == 1 ? (in.Width() - w) / 2 : in.Width() - w);
    const int32_t y = in.mTop + (v == 0 ? 0 : v == 1 ? (in.Height() - font->height()) / 2 : in.Height() - font->height());
    font->drawText(direct, x, y, 0, 0, in.Width(), in.Height(), text, false);
    fonts.release(fontId);
    direct.resetClip();
  };
  label({10, 10, 200, 24}, 0xFFB0B0B0u, 1, 0, 1, {1, 1, 1, 1}, "Device");
  label({10, 60, 200, 76}, 0, 2, 1, 0, {1, 1, 1, 1}, "Bold \"caption\"");
  label({10, 80, 200, 92}, 0xFFE0E0E0u, 3, 2, 2, {2, 0, 2, 0}, "Small \xE9");
  const WKA::Picture* strip = pictures.acquire(201, 0);
  direct.drawFrame(10, 30, *strip, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(painted.pixel(x, y), direct.pixel(x, y)) << x << "," << y;

  // A new value repaints exactly the monitor.
  auto* monitor = dynamic_cast<LevelMonitorControl*>(f->getControl(8));
  ASSERT_NE(monitor, nullptr);
  const TRect at = monitor->rect();
  EXPECT_EQ(at, TRect(10, 30, 10 + strip->getFrameWidth(), 30 + strip->getFrameHeight()));
  EXPECT_FALSE(f->takeUpdateRegion(region, 0));
  monitor->setValue(128);
  ASSERT_TRUE(f->takeUpdateRegion(region, 0));
  EXPECT_TRUE(region.isSimple());
  EXPECT_EQ(region.box(), (QB::RegionRect{at.mLeft, at.mTop, at.mRight, at.mBottom}));
  WKA::Picture before;
  before.setSize(320, 200, true);
  before.copyArea(0, 0, 320, 200, painted, 0, 0);
  f->paint(painted, region);
  direct.drawFrame(10, 30, *strip, 5);
  int changed = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= at.mLeft && x < at.mRight && y >= at.mTop && y < at.mBottom;
      if (!inside) ASSERT_EQ(painted.pixel(x, y), before.pixel(x, y)) << x << "," << y;
      else ASSERT_EQ(painted.pixel(x, y), direct.pixel(x, y)) << x << "," << y;
      changed += painted.pixel(x, y) != before.pixel(x, y);
    }
  }
  EXPECT_GT(changed, 0);
  pictures.release(28);
  pictures.release(201);
  f.reset();
  provider.close();
}

}  // namespace
}  // namespace VM::PXG
