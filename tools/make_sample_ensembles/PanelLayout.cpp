#include "tools/make_sample_ensembles/PanelLayout.h"

#include <algorithm>
#include <vector>

#include "panel/CtrlViewData.h"
#include "structure/TSModul.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

namespace app {

namespace {

// Columns a frame's views fill before a new row starts.
constexpr int kPanelColumns = 8;
// The frame's first place.
constexpr int kPanelMargin = 8;

// What a view takes on the panel from its top-left corner: its label, control and value box
// (the box; the control its stored rectangle or its own size, a fader of no thickness standing
// upright as long as its size's width; the label as wide as its name, about 6 pixels a letter;
// the value box 41 pixels wide), and the box with a gap below and to the right (the foot).
struct Place {
  TRect box, foot;
  int Middle() const { return (box.mLeft + box.mRight) / 2; }
};

Place PlaceAt(TSModul* m, const CtrlViewData& d, TPoint at) {
  const TPoint size = d.GetSize();
  int w = std::max(d.GetRect().Width(), size.mX), h = std::max(d.GetRect().Height(), size.mY);
  if (h == 0) std::swap(w, h);
  const int name = 6 * static_cast<int>(m->mName.ToStd().size());
  const int width = std::max({w + 4, name, 41});
  const TRect box(at.mX, at.mY, at.mX + width, at.mY + h + 44);
  return {box, TRect(box.mLeft, box.mTop, box.mRight + 8, box.mBottom + 4)};
}

// Whether p is clear of every view already there: no foot lies over its foot, and beside a view
// of the same row each box keeps to its column (the side of the line halfway between both
// boxes' middles where its own middle is), so labels and value boxes can be told apart.
bool Clear(const Place& p, const std::vector<Place>& taken) {
  for (const Place& t : taken) {
    if (t.foot.Intersects(p.foot)) return false;
    if (t.foot.mBottom <= p.foot.mTop || p.foot.mBottom <= t.foot.mTop) continue;
    const Place& left = t.Middle() < p.Middle() ? t : p;
    const Place& right = t.Middle() < p.Middle() ? p : t;
    const int border = (left.Middle() + right.Middle()) / 2;
    if (left.box.mRight + 4 > border || right.box.mLeft < border + 4) return false;
  }
  return true;
}

// The shown views of the frame's children on the panel, placed ones kept, the others laid out.
void LayOutFrame(TSModul* frame, int32_t panel) {
  std::vector<Place> taken;
  std::vector<TSModul*> unplaced;
  for (int32_t i = 0; i < frame->mNumChildren; ++i) {
    TSModul* c = frame->mppChild[i];
    if (c->mpCtrlData == nullptr || c->mType == kTypeInstrument) continue;
    CtrlViewData* d = ViewDataOf(c, panel);
    if (d == nullptr || !d->IsVisible()) continue;
    if (d->GetRect() == TRect(0, 0, 0, 0)) unplaced.push_back(c);
    else taken.push_back(PlaceAt(c, *d, d->GetRect().TopLeft()));
  }
  for (TSModul* c : unplaced) {
    CtrlViewData* d = ViewDataOf(c, panel);
    // Candidate rows: the frame's top and below every view already there (on the 4-pixel grid).
    std::vector<int> rows{kPanelMargin};
    for (const Place& t : taken) rows.push_back((t.foot.mBottom + 3) & ~3);
    std::sort(rows.begin(), rows.end());
    bool placed = false;
    for (int y : rows) {
      for (int column = 0; column < kPanelColumns && !placed; ++column) {
        const Place p = PlaceAt(c, *d, TPoint(kPanelMargin + column * kPanelColumnWidth, y));
        if (column > 0 && p.box.mRight > kPanelMargin + kPanelColumns * kPanelColumnWidth) break;
        if (!Clear(p, taken)) continue;
        const TPoint size = d->GetSize();
        d->SetRect(TRect(p.box.mLeft, p.box.mTop, p.box.mLeft + size.mX, p.box.mTop + size.mY), false);
        taken.push_back(p);
        placed = true;
      }
      if (placed) break;
    }
  }
}

}  // namespace

void LayOutPanelViews(TSModul* root) {
  root->Walk([](TSModul* m) {
    // A macro's frame fits itself around the children its builder placed (one on the origin of a
    // frame without margins): only instrument frames and the root are laid out.
    if (m->mType == kTypeInstrument)
      for (int32_t panel : {1, 2}) LayOutFrame(m, panel);
    return true;
  });
}

}  // namespace app
