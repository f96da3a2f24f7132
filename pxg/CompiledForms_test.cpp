// The form descriptions the build compiled into the program: each loads with the library's
// control types (the program's own as generic controls) and writes back its own bytes; the gallery form 900, with form 901 hosted
// in it, paints as its pictures and fonts drawn directly, and repaints only what a change
// touched; the number controls of form 902 turn and edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>

#include "platform/Resource.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/ListControl.h"
#include "pxg/TreeControl.h"
#include "pxg/ViewFormFill.h"
#include "pxg/PxgTestSupport.h"
#include "pxg/Selector.h"
#include "pxg/SubFormControl.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {
namespace {

class CompiledForms : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.setOwnsForms(true);
    ASSERT_TRUE(QB::InitRegions());
    GenericControl::registerClass();
    LabelControl::registerClass();
    LevelMonitorControl::registerClass();
    ListControl::registerClass();
    TreeControl::registerClass();
    SwitchControl::registerClass();
    SubFormControl::registerClass();
    SelectorControl::registerClass();
    TextEditControl::registerClass();
    ValueEditControl::registerClass();
    ButtonMenuControl::registerClass();
    // The program's own control types live above the form library; they read and write the
    // common record only, as a generic control does.
    RegisterControlType("MatrixMappingControl", &GenericControl::create);
    RegisterControlType("WaveLoopControl", &GenericControl::create);
    // The audio setup's lists carry a list's record.
    RegisterControlType("AudioRoutingList", &ListControl::create);
    RegisterControlType("AudioMidiList", &ListControl::create);
    // The splitter handle and the browser's tree carry the records of a switch and a tree.
    RegisterControlType("Mover", &SwitchControl::create);
    RegisterControlType("BrowserTree", &TreeControl::create);
    RegisterControlType("PicturePreview", &GenericControl::create);
    ASSERT_TRUE(provider.open(1, 1));
  }
  void TearDown() override {
    manager.removeAllForms();
    ownedForms.clear();
    provider.close();
    ClearControlTypes();
    QB::ExitRegions();
  }
  // A form of set 1, owned by the fixture; not loaded.
  Form* newForm() {
    ownedForms.push_back(std::make_unique<Form>());
    ownedForms.back()->setResourceProvider(&provider);
    return ownedForms.back().get();
  }
  // Form `id` of set 1 loaded, handed to the fixture's form manager (which owns it) and opened;
  // nullptr when it does not load.
  Form* showForm(uint32_t id) {
    auto f = std::make_unique<Form>();
    f->setResourceProvider(&provider);
    if (!f->load(id)) return nullptr;
    manager.addFormBelow(f.get(), true);
    f->open();
    return f.release();
  }
  ResourceProvider provider;  // set 1
  FormManager manager;        // owns the forms showForm made
  std::vector<std::unique_ptr<Form>> ownedForms;  // the forms newForm made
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
  // A provider of no set: the forms keep their records as read, resolving no picture.
  ResourceProvider closed;
  for (size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    Form f;
    f.setResourceProvider(&closed);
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

// Each sub-form control of a form hosts the form it names, and no chain of hosted forms names a
// form twice (such a control would host an empty form).
void ExpectSubFormChains(const Form& form, std::vector<int32_t>& chain) {
  for (Control* control : form.controls()) {
    auto* sub = dynamic_cast<SubFormControl*>(control);
    if (sub == nullptr || sub->formId() == 0) continue;
    const auto id = static_cast<int32_t>(sub->formId());
    std::string path;
    for (int32_t link : chain) path += std::to_string(link) + " -> ";
    SCOPED_TRACE(path + std::to_string(id));
    EXPECT_TRUE(std::find(chain.begin(), chain.end(), id) == chain.end()) << "form " << id << " repeats";
    ASSERT_NE(sub->hostedForm(), nullptr);
    ASSERT_EQ(sub->hostedForm()->descriptionId(), id);
    chain.push_back(id);
    ExpectSubFormChains(*sub->hostedForm(), chain);
    chain.pop_back();
  }
}

TEST_F(CompiledForms, NoSubFormChainRepeatsAForm) {
  std::vector<uint32_t> ids;
  programForms(&ids);
  ResourceProvider closed;
  for (uint32_t id : ids) {
    SCOPED_TRACE(id);
    Form f;
    f.setResourceProvider(&closed);
    ASSERT_TRUE(f.load(id));
    std::vector<int32_t> chain{static_cast<int32_t>(id)};
    ExpectSubFormChains(f, chain);
  }
}

// Every caption of every compiled form, drawn as its control draws it, lies whole inside the
// control's rectangle less its insets: as many glyph pixels as the font's own rendering of the
// text has, none outside. The table names captions that were once drawn cut, so a form that
// loses one of them fails as well.
TEST_F(CompiledForms, EveryCaptionDrawsWholeInsideItsControl) {
  struct Named {
    int32_t form;
    const char* text;
  };
  const Named named[] = {
      {158, "CPU"},          {158, "Output"},         {158, "Sample Rate"},         {9, "LABEL"},
      {5, "INFO"},           {40, "STATUS"},          {40, "TUNE"},                 {40, "SNAPSHOT"},
      {40, "Event Loops"},   {40, "FILE"},            {33, "OSC Source"},           {33, "Connections"},
      {107, "Drive"},        {107, "CD Name"},        {95, "Wiring"},               {96, "Random"},
      {96, "Rnd Morph"},     {96, "Compare"},         {141, "Recall by MIDI"},      {141, "Snapshot Master for PlugIn"},
      {40, "Auto Voice Reduction"}, {40, "Only if changed"}, {110, "Activate MIDI In"}, {115, "2D Draw Value"}};
  constexpr uint32_t kGround = 0xFF00FF00u;  // no font draws in pure green
  std::vector<std::pair<int32_t, std::string>> seen;
  std::vector<uint32_t> ids;
  programForms(&ids);
  // Every set holds the same strips for a font id it lists.
  ResourceProvider sets[3];
  ASSERT_TRUE(sets[0].open(1, 1));
  ASSERT_TRUE(sets[1].open(1000, 1000));
  ASSERT_TRUE(sets[2].open(10000, 10000));
  int checked = 0;
  for (uint32_t id : ids) {
    SCOPED_TRACE(id);
    Form form;
    form.setResourceProvider(&sets[0]);
    ASSERT_TRUE(form.load(id));
    for (Control* control : form.controls()) {
      const ControlLook* look = nullptr;
      if (auto* label = dynamic_cast<LabelControl*>(control)) look = &label->look();
      if (auto* button = dynamic_cast<SwitchControl*>(control)) look = &button->look();
      if (look == nullptr || look->text().empty()) continue;
      SCOPED_TRACE(look->text());
      const Font* font = nullptr;
      FontManager* owner = nullptr;
      for (ResourceProvider& set : sets) {
        if (set.fontManager()->findEntry(look->fontId()) == nullptr) continue;
        owner = set.fontManager();
        font = owner->acquire(look->fontId(), 0);
        break;
      }
      ASSERT_NE(font, nullptr) << "font " << look->fontId();
      TRect inner;
      ASSERT_TRUE(look->captionRect(control->rect(), inner));
      // The caption in a copy of the look that holds this font, over green, with room around.
      Caption caption;
      caption.setResource(const_cast<Font*>(font), owner);
      caption.setText(look->text());
      caption.setHorizontalAlignment(look->horizontalAlignment());
      caption.setVerticalAlignment(look->verticalAlignment());
      const TRect r = control->rect();
      WKA::Picture drawn;
      drawn.setSize(r.Width() + 40, r.Height() + 40, true);
      drawn.fill(kGround);
      drawn.setOrigin(TPoint(20 - r.mLeft, 20 - r.mTop));
      caption.draw(drawn, inner, nullptr, false);
      drawn.setOrigin(TPoint(0, 0));
      int inside = 0, outside = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
          if (drawn.pixel(x, y) == kGround) continue;
          const TPoint at(x - 20 + r.mLeft, y - 20 + r.mTop);
          (inner.Contains(at) ? inside : outside) += 1;
        }
      WKA::Picture own;
      const int32_t w = font->textWidth(look->text().c_str(), -1);
      own.setSize(std::max(w, 1), font->height(), true);
      own.fill(kGround);
      font->drawText(own, 0, 0, 0, 0, w, font->height(), look->text().c_str(), false);
      int ink = 0;
      for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) ink += own.pixel(x, y) != kGround ? 1 : 0;
      EXPECT_EQ(outside, 0) << "form " << id << ": pixels outside " << inner.mLeft << "," << inner.mTop << "," << inner.mRight << "," << inner.mBottom;
      EXPECT_EQ(inside, ink) << "form " << id << ": glyph pixels lost";
      EXPECT_GT(ink, 0);
      seen.emplace_back(static_cast<int32_t>(id), look->text());
      owner->release(look->fontId());
      ++checked;
    }
  }
  EXPECT_GT(checked, 300);
  for (const Named& n : named)
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(n.form, std::string(n.text))), seen.end())
        << "form " << n.form << " has no caption \"" << n.text << "\"";
}

TEST_F(CompiledForms, TheGalleryPaintsAsItsPicturesAndFontsDrawnDirectly) {
  Form* f = newForm();
  f->setOcclusionMode(2);
  ASSERT_TRUE(f->load(900));
  ASSERT_EQ(f->getSize(), TPoint(320, 200));
  ASSERT_EQ(f->controls().size(), 13u);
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
  // Form 901, hosted at (200, 10) in its own size: its background, then its labels.
  auto* hosted = dynamic_cast<SubFormControl*>(f->getControl(30));
  ASSERT_NE(hosted, nullptr);
  ASSERT_NE(hosted->hostedForm(), nullptr);
  EXPECT_EQ(hosted->hostedForm()->descriptionId(), 901);
  EXPECT_EQ(hosted->rect(), TRect(200, 10, 320, 90));
  direct.fillRect(200, 10, 120, 80, 0xFFD8D8D8u);
  label({204, 14, 316, 30}, 0xFFFFFFFFu, 1, 0, 1, {2, 0, 2, 0}, "First");
  label({204, 32, 316, 48}, 0xFFFFFFFFu, 2, 0, 1, {2, 0, 2, 0}, "Second");
  label({204, 50, 316, 66}, 0xFFFFFFFFu, 3, 0, 1, {2, 0, 2, 0}, "Third");
  label({204, 68, 316, 84}, 0, 1, 2, 1, {2, 0, 2, 0}, "Fourth");
  const WKA::Picture* strip = pictures.acquire(145, 0);
  direct.drawFrame(10, 30, *strip, 0);
  // The small switches show the first frame of their strip; the captioned ones are left out.
  const WKA::Picture* buttons = pictures.acquire(163, 0);
  for (int x : {10, 40, 70, 100}) direct.drawFrame(x, 150, *buttons, 0);
  auto captioned = [](int x, int y) { return y >= 110 && y < 130 && x >= 10 && x < 280; };
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (captioned(x, y)) continue;
      ASSERT_EQ(painted.pixel(x, y), direct.pixel(x, y)) << x << "," << y;
    }
  }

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
  direct.drawFrame(10, 30, *strip, 13);  // 27 frames x 128 / 255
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
  pictures.release(145);
  pictures.release(163);
}

// Form 902: the knob and the fader take the set's pictures and turn under the pointer; the value
// field edits its note name in place with the set's font, and so do the two text fields.
TEST_F(CompiledForms, TheNumberFormTurnsItsKnobMovesItsFaderAndEditsItsField) {
  Form* f = newForm();
  ASSERT_TRUE(f->load(902));
  auto* field = dynamic_cast<ValueEditControl*>(f->getControl(1));
  auto* knob = dynamic_cast<SelectorControl*>(f->getControl(2));
  auto* fader = dynamic_cast<SelectorControl*>(f->getControl(3));
  ASSERT_TRUE(field != nullptr && knob != nullptr && fader != nullptr);
  EXPECT_EQ(field->text(), "C-2");
  EXPECT_EQ(knob->rect(), TRect(10, 40, 38, 68));  // the strip's frame size
  EXPECT_EQ(fader->rect(), TRect(60, 40, 72, 120));
  EXPECT_EQ(fader->handleRect(), TRect(60, 100, 72, 120));
  auto mouse = [&](int id, int32_t x, int32_t y, int action) {
    MouseEventRecord r{x, y, 0, 1, action};
    f->onEvent(id, &r);
  };
  // Left of the knob's centre is a quarter turn: frame 2 of 11.
  mouse(kEventMouseButton, 14, 54, 1);
  mouse(kEventMouseButton, 14, 54, 2);
  EXPECT_FLOAT_EQ(knob->position(), 0.25f);
  EXPECT_EQ(knob->shownFrame(), 2);
  // The fader's top end (past its margin) is the maximum; a double-click resets to 0.5.
  mouse(kEventMouseButton, 65, 45, 1);
  EXPECT_FLOAT_EQ(fader->position(), 1);
  EXPECT_EQ(fader->handleRect(), TRect(60, 41, 72, 61));
  mouse(kEventMouseButton, 65, 45, 2);
  mouse(kEventMouseButton, 65, 45, 3);
  EXPECT_FLOAT_EQ(fader->getValue(), 0.5f);
  // The field: a double-click selects its text for editing, typing replaces it, Return commits.
  WKA::Picture painted;
  painted.setSize(240, 140, true);
  QB::Region region;
  mouse(kEventMouseButton, 40, 18, 3);
  ASSERT_EQ(field->editState(), ValueEditControl::kEditing);
  ASSERT_TRUE(f->takeUpdateRegion(region, 0));
  f->paint(painted, region);
  for (char c : std::string("e3")) {
    WKA::CharEvent ch{static_cast<uint8_t>(c)};
    f->onEvent(WKA::kEventChar, &ch);
  }
  for (int tick = 0; tick < 11; ++tick) f->onEvent(kEventTimerTick, nullptr);
  EXPECT_TRUE(field->caretVisible());
  ASSERT_TRUE(f->takeUpdateRegion(region, 0));
  f->paint(painted, region);
  WKA::KeyDownEvent enter{WKA::KeyCode::kEnter, WKA::KeyCode::kEnter, 1};
  f->onEvent(WKA::kEventKeyDown, &enter);
  EXPECT_FLOAT_EQ(field->value(), 64);
  EXPECT_EQ(field->text(), "E3");

  // The text fields: a double-click in the one-line field selects its text, typing replaces it
  // and Return reports it.
  auto* name = dynamic_cast<TextEditControl*>(f->getControl(4));
  auto* notes = dynamic_cast<TextEditControl*>(f->getControl(5));
  ASSERT_TRUE(name != nullptr && notes != nullptr);
  ASSERT_NE(name->look().font(), nullptr);
  EXPECT_EQ(name->look().fontId(), 4u);
  struct Reports : ControlListener {
    bool onControlEvent(uint32_t, int eventId, void* data) override {
      if (eventId != kEventTextCommitted && eventId != kEventTextEditEnded) return false;
      const auto* r = static_cast<const TextEditReport*>(data);
      got.push_back(std::to_string(eventId) + (r->text != nullptr ? std::string(" ") + r->text : ""));
      return false;
    }
    std::vector<std::string> got;
  } reports;
  name->addListener(&reports);
  mouse(kEventMouseButton, 120, 18, 3);
  ASSERT_EQ(name->editState(), TextEditControl::kEditing);
  for (char c : std::string("abc")) {
    WKA::CharEvent ch{static_cast<uint8_t>(c)};
    f->onEvent(WKA::kEventChar, &ch);
  }
  ASSERT_TRUE(f->takeUpdateRegion(region, 0));
  f->paint(painted, region);
  f->onEvent(WKA::kEventKeyDown, &enter);
  EXPECT_EQ(name->getText(), "abc");
  EXPECT_EQ(reports.got, (std::vector<std::string>{"100001 abc", "100005"}));
  name->removeListener(&reports);
  // The second field, made multi-line, holds three lines of the font without a scroll bar.
  notes->setMultiLine(true);
  notes->setText("one\ntwo\nthree");
  EXPECT_FALSE(notes->verticalBarShown());
  int32_t w = 0, h = 0;
  notes->getContentSize(w, h);
  EXPECT_EQ(h, 3 * notes->lineHeight());
  notes->setText("one\ntwo\nthree\nfour");
  EXPECT_TRUE(notes->verticalBarShown());
  ASSERT_TRUE(f->takeUpdateRegion(region, 0));
  f->paint(painted, region);
}

}  // namespace
}  // namespace VM::PXG

namespace VM::PXG {
namespace {

struct ViewNotes : ControlListener {
  bool onControlEvent(uint32_t id, int eventId, void* data) override {
    got.push_back(std::to_string(id) + ":" + std::to_string(eventId - 100000));
    return false;
  }
  std::vector<std::string> got;
};

// Form 903: the list and the tree load with the set's icon strip and fonts, are filled by code
// and answer the pointer through the form.
TEST_F(CompiledForms, TheViewFormSortsSelectsAndExpandsUnderThePointer) {
  Form* f = showForm(903);
  ASSERT_NE(f, nullptr);
  auto* list = dynamic_cast<ListControl*>(f->getControl(1));
  auto* tree = dynamic_cast<TreeControl*>(f->getControl(2));
  ASSERT_TRUE(list != nullptr && tree != nullptr);
  ASSERT_NE(list->getIconPicture(), nullptr);
  EXPECT_EQ(list->getIconPicture()->getFrameWidth(), 16);
  EXPECT_EQ(list->getIconPicture()->getFrameHeight(), 16);
  EXPECT_EQ(list->selectionMode(), 2);
  EXPECT_GE(list->rowHeight(), 16 + 2);
  TreeItem* b = FillViewForm(*list, *tree).beta;
  ViewNotes notes;
  list->addListener(&notes);
  tree->addListener(&notes);
  auto mouse = [&](int id, TPoint p, uint32_t modifiers, int action) {
    MouseEventRecord r{p.mX, p.mY, modifiers, id == kEventMouseMove ? 0 : 1, action};
    manager.onEvent(id, &r);
  };
  auto click = [&](TPoint p, uint32_t modifiers) {
    mouse(kEventMouseButton, p, modifiers, 1);
    mouse(kEventMouseButton, p, modifiers, 2);
  };
  auto centre = [](const TRect& r) { return TPoint((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2); };
  // The title of column 0 sorts descending; Shift-clicks on rows 2 and 5 select 2 to 5.
  click(TPoint(list->getCellRect(0, 0).mLeft + 20, list->pane().mTop + 2), 0);
  EXPECT_EQ(list->row(0)->text[0], "Row 29");
  click(centre(list->getCellRect(2, 0)), WKA::kShiftBit);
  click(centre(list->getCellRect(5, 0)), WKA::kShiftBit);
  std::vector<ListRow*> selected;
  list->getSelectedRows(selected);
  ASSERT_EQ(selected.size(), 4u);
  EXPECT_EQ(selected[0]->text[0], "Row 27");
  // The expander of the second item opens it.
  const int32_t rowHeight = tree->rowHeight();
  click(TPoint(tree->pane().mLeft + 4 + 2, tree->pane().mTop + rowHeight + 2), 0);
  EXPECT_TRUE(b->expanded);
  EXPECT_EQ(tree->visibleItems().size(), 3u);  // Alpha, Beta, Beta one
  // The divider of column 1 dragged 30 pixels to the right.
  const TPoint divider(list->getCellRect(0, 1).mRight, list->pane().mTop + 2);
  mouse(kEventMouseButton, divider, 0, 1);
  mouse(kEventMouseMove, TPoint(divider.mX + 30, divider.mY), 0, 0);
  mouse(kEventMouseButton, TPoint(divider.mX + 30, divider.mY), 0, 2);
  EXPECT_EQ(list->columnWidth[1], 100);
  // A click on the selected row 5 in column 1 opens the editor; "x" and Return store it.
  mouse(kEventMouseButton, centre(list->getCellRect(5, 1)), 0, 1);
  ASSERT_NE(list->editor(), nullptr);
  EXPECT_TRUE(list->editor()->shown());
  mouse(kEventMouseButton, centre(list->getCellRect(5, 1)), 0, 2);
  WKA::CharEvent x{'x'};
  manager.onEvent(WKA::kEventChar, &x);
  WKA::KeyDownEvent enter{WKA::KeyCode::kEnter, WKA::KeyCode::kEnter, 1};
  manager.onEvent(WKA::kEventKeyDown, &enter);
  EXPECT_EQ(list->row(5)->text[1], "x");
  mouse(kEventMouseMove, centre(list->getCellRect(8, 0)), 0, 0);
  EXPECT_FALSE(list->editor()->shown());
  // In that order: the sort, the expander, the resize, the click on the selection, the close.
  size_t at = 0;
  for (const char* note : {"1:111", "2:107", "1:110", "1:107", "1:108"}) {
    auto found = std::find(notes.got.begin() + static_cast<std::ptrdiff_t>(at), notes.got.end(), note);
    ASSERT_NE(found, notes.got.end()) << note;
    at = static_cast<size_t>(found - notes.got.begin());
  }

  // Painted, the first row shows its icon frame (29 % 24 = 5) at the row's left.
  WKA::Picture painted;
  painted.setSize(400, 300, true);
  QB::Region region;
  region.setRect(QB::RegionRect{0, 0, 400, 300});
  f->paint(painted, region);
  const TRect first = list->getCellRect(0, 0);
  const WKA::Picture& icons = *list->getIconPicture();
  EXPECT_EQ(painted.pixel(first.mLeft + 8, first.mTop + 8), icons.pixel(8, 5 * 16 + 8));
}

// Form 903 painted with a row of the list and an item of the tree selected: both show the
// selected colour their form gives (behind the text), never the font's own selection fill; every
// header title is drawn whole, each in its own cell.
TEST_F(CompiledForms, SelectedRowsShowTheFormsColourAndEveryHeaderTitleShows) {
  constexpr uint32_t kFormSelected = 0xFF9CB8E0u;  // test903.form: selected=
  constexpr uint32_t kHeaderFill = 0xFFC0C0C0u;    // test903.form: header-colour=
  constexpr uint32_t kFontFill = 0xFFFF0000u;
  Form* f = showForm(903);
  ASSERT_NE(f, nullptr);
  auto* list = dynamic_cast<ListControl*>(f->getControl(1));
  auto* tree = dynamic_cast<TreeControl*>(f->getControl(2));
  ASSERT_TRUE(list != nullptr && tree != nullptr);
  const ViewFormItems items = FillViewForm(*list, *tree);
  // A fill the font would paint over a highlight stands out in red.
  Font* cellFont = provider.fontManager()->acquire(1, 0);
  ASSERT_NE(cellFont, nullptr);
  ASSERT_EQ(cellFont->selectedGlyphs(), nullptr);
  cellFont->setSelectionColour(kFontFill);
  list->selectRow(3, true, false, false);
  tree->selectItem(items.alpha);
  WKA::Picture painted;
  painted.setSize(400, 300, true);
  QB::Region region;
  region.setRect(QB::RegionRect{0, 0, 400, 300});
  f->paint(painted, region);
  auto count = [&](const TRect& r, auto&& test) {
    int n = 0;
    for (int y = r.mTop; y < r.mBottom; ++y)
      for (int x = r.mLeft; x < r.mRight; ++x) n += test(painted.pixel(x, y)) ? 1 : 0;
    return n;
  };
  auto is = [](uint32_t colour) { return [colour](uint32_t p) { return p == colour; }; };

  // The list: the selected row's cells show the form's colour around their text.
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    const TRect cell = list->getCellRect(3, c);
    EXPECT_EQ(count(cell, is(kFontFill)), 0);
    EXPECT_GT(count(cell, is(kFormSelected)), cell.Width() * cell.Height() / 2);
    const TRect other = list->getCellRect(4, c);
    EXPECT_EQ(count(other, is(kFormSelected)), 0);
  }
  // The tree: the first row's name is drawn on the form's colour.
  const TRect firstRow(tree->pane().mLeft, tree->pane().mTop, tree->pane().mRight, tree->pane().mTop + tree->rowHeight());
  EXPECT_EQ(count(tree->pane(), is(kFontFill)), 0);
  EXPECT_GT(count(firstRow, is(kFormSelected)), 0);
  EXPECT_EQ(count(tree->pane(), is(kFormSelected)), count(firstRow, is(kFormSelected)));

  // The header: each cell holds as much ink as its title drawn alone by the header font.
  const Font* headerFont = provider.fontManager()->acquire(2, 0);
  ASSERT_NE(headerFont, nullptr);
  const char* titles[] = {"Name", "Value", "Kind"};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(titles[c]);
    const TRect below = list->getCellRect(0, c);
    const TRect cell(below.mLeft, list->pane().mTop, below.mRight, list->pane().mTop + list->headerLook().preferredHeight());
    WKA::Picture alone;
    alone.setSize(headerFont->textWidth(titles[c], -1), headerFont->height(), true);
    alone.fill(kHeaderFill);
    headerFont->drawText(alone, 0, 0, 0, 0, alone.width(), alone.height(), titles[c], false);
    int ink = 0;
    for (int y = 0; y < alone.height(); ++y)
      for (int x = 0; x < alone.width(); ++x) ink += alone.pixel(x, y) != kHeaderFill ? 1 : 0;
    ASSERT_GT(ink, 0);
    EXPECT_EQ(count(cell, [](uint32_t p) { return p != kHeaderFill; }), ink);
  }
  provider.fontManager()->release(2);
  provider.fontManager()->release(1);
}

// Every check box and radio button of the program's forms (pictures 163 and 187) shows its own
// value under the pointer, pressed and after the pointer left: the ink of the tick or dot is
// there exactly when the value is 1, and the fill tells normal, hover and pressed apart.
TEST_F(CompiledForms, CheckBoxesShowTheirOwnStateUnderThePointer) {
  constexpr uint32_t kInk = 0xFF202020u, kNormal = 0xFFFFFFFFu, kPressed = 0xFFC0C0C0u, kHover = 0xFFE2E2E2u;
  enum Look { kNormalLook, kHoverLook, kPressedLook };
  std::vector<uint32_t> ids;
  programForms(&ids);
  int checked = 0;
  for (uint32_t id : ids) {
    Form* f = showForm(id);
    ASSERT_NE(f, nullptr) << id;
    const TPoint size = f->getSize();
    for (Control* control : f->controls()) {
      auto* s = dynamic_cast<SwitchControl*>(control);
      if (s == nullptr || s->mode() != 0 || (s->look().pictureId() != 163 && s->look().pictureId() != 187)) continue;
      SCOPED_TRACE("form " + std::to_string(id) + " switch " + std::to_string(s->id()));
      s->setEnabled(true);
      s->setShown(true);
      ++checked;
      const TRect r = s->rect();
      auto expectShows = [&](uint32_t value, Look look, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(s->value(), value);
        WKA::Picture drawn;
        drawn.setSize(size.mX, size.mY, true);
        drawn.fill(0);
        s->draw(drawn);
        int ink = 0, fill[3] = {0, 0, 0};
        for (int y = r.mTop; y < r.mBottom; ++y) {
          for (int x = r.mLeft; x < r.mRight; ++x) {
            const uint32_t p = drawn.pixel(x, y);
            ink += p == kInk ? 1 : 0;
            fill[kNormalLook] += p == kNormal ? 1 : 0;
            fill[kHoverLook] += p == kHover ? 1 : 0;
            fill[kPressedLook] += p == kPressed ? 1 : 0;
          }
        }
        EXPECT_EQ(ink > 0, value == 1) << ink << " ink pixels";
        for (int l : {kNormalLook, kHoverLook, kPressedLook}) EXPECT_EQ(fill[l] > 0, l == look) << "look " << l;
      };
      auto mouse = [&](int eventId, int action, TPoint p) {
        MouseEventRecord m{p.mX, p.mY, 0, eventId == kEventMouseMove ? 0 : 1, action};
        manager.onEvent(eventId, &m);
      };
      const TPoint inside((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2);
      const TPoint outside(size.mX - 1, size.mY - 1);
      ASSERT_FALSE(r.Contains(outside));
      for (uint32_t start : {0u, 1u}) {
        s->setState(start);
        mouse(kEventMouseMove, 0, outside);
        expectShows(start, kNormalLook, "away");
        mouse(kEventMouseMove, 0, inside);
        expectShows(start, kHoverLook, "over it");
        mouse(kEventMouseButton, 1, inside);
        expectShows(1 - start, kPressedLook, "pressed");
        mouse(kEventMouseButton, 2, inside);
        expectShows(1 - start, kHoverLook, "released");
        mouse(kEventMouseMove, 0, outside);
        expectShows(1 - start, kNormalLook, "left");
      }
    }
    manager.removeAllForms();
  }
  EXPECT_GT(checked, 40);
}

// The view window's scroll-bar tracks drawn fitted into bars much longer than the pictures (and
// wider, as a window's bar may be): no pixel of the bar keeps what was there before.
TEST_F(CompiledForms, ScrollBarTracksFillTheirWholeBar) {
  constexpr uint32_t kBefore = 0xFFFF00FFu;
  const struct {
    uint32_t picture;
    TRect bar;
  } cases[] = {{175, {3, 5, 403, 20}}, {176, {3, 5, 18, 405}}, {175, {0, 0, 37, 31}}, {176, {0, 0, 31, 37}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    Background track;
    track.setFillMode(Background::kFittedPicture);
    track.setId(c.picture, provider.pictureManager(), 0);
    ASSERT_NE(track.picture(), nullptr);
    WKA::Picture target;
    target.setSize(420, 420, true);
    target.fill(kBefore);
    track.draw(target, c.bar, 0, c.bar);
    int left = 0;
    for (int y = c.bar.mTop; y < c.bar.mBottom; ++y)
      for (int x = c.bar.mLeft; x < c.bar.mRight; ++x) left += target.pixel(x, y) == kBefore ? 1 : 0;
    EXPECT_EQ(left, 0);
    EXPECT_EQ(target.pixel(c.bar.mRight, c.bar.mBottom), kBefore);  // and nothing beyond it
    track.release(provider.pictureManager());
  }
}

// A double-click on a value field of the send and receive page (form 110) selects its whole text
// for editing: the selection shows as a fill that stands out from the white field, with the
// text over it.
TEST_F(CompiledForms, ASelectAllInAValueFieldShowsItsSelection) {
  Form* f = showForm(110);
  ASSERT_NE(f, nullptr);
  auto* field = dynamic_cast<ValueEditControl*>(f->getControl(42));
  ASSERT_NE(field, nullptr);
  field->setValue(12, false, 0, nullptr, true);
  const TRect r = field->rect();
  const TPoint at((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2);
  MouseEventRecord move{at.mX, at.mY, 0, 0, 0};
  manager.onEvent(kEventMouseMove, &move);
  for (int action : {1, 2, 3, 2}) {
    MouseEventRecord m{at.mX, at.mY, 0, 1, action};
    manager.onEvent(kEventMouseButton, &m);
  }
  const Font* font = field->look().font();
  ASSERT_NE(font, nullptr);
  const uint32_t selection = font->selectionColour();
  EXPECT_EQ(selection >> 24, 0xFFu);
  int differs = 0;
  for (int shift : {0, 8, 16}) differs += std::abs(int(selection >> shift & 0xFF) - 0xFF);
  EXPECT_GT(differs, 60) << std::hex << selection;
  WKA::Picture drawn;
  drawn.setSize(f->getSize().mX, f->getSize().mY, true);
  drawn.fill(0);
  field->draw(drawn);
  int filled = 0, ink = 0;
  for (int y = r.mTop; y < r.mBottom; ++y)
    for (int x = r.mLeft; x < r.mRight; ++x) {
      filled += drawn.pixel(x, y) == selection ? 1 : 0;
      ink += drawn.pixel(x, y) != selection && drawn.pixel(x, y) != 0xFFFFFFFFu ? 1 : 0;
    }
  EXPECT_GT(filled, 10);
  EXPECT_GT(ink, 0);
}

}  // namespace
}  // namespace VM::PXG
