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
// The frame's first place, and the gap kept below every view.
constexpr int kPanelMargin = 8;
constexpr int kRowGap = 8;

// What a view takes on the panel from its top-left corner: its control (its stored rectangle or
// its own size; a fader of no thickness stands upright, as long as its size's width), the label
// above it (as wide as its name, about 6 pixels a letter, and never narrower than a value box of
// 41 pixels) and the value box below it, with room to spare.
TRect Footprint(TSModul* m, const CtrlViewData& d, TPoint at) {
  const TPoint size = d.GetSize();
  int w = std::max(d.GetRect().Width(), size.mX), h = std::max(d.GetRect().Height(), size.mY);
  if (h == 0) std::swap(w, h);
  const int name = 6 * static_cast<int>(m->mName.ToStd().size());
  const int width = std::max({w + 24, name + 8, 41 + 8});
  return TRect(at.mX, at.mY, at.mX + width, at.mY + h + 48);
}

bool Clear(const TRect& r, const std::vector<TRect>& taken) {
  return std::none_of(taken.begin(), taken.end(), [&](const TRect& t) { return t.Intersects(r); });
}

// The shown views of the frame's children on the panel, placed ones kept, the others laid out.
void LayOutFrame(TSModul* frame, int32_t panel) {
  std::vector<TRect> taken;
  std::vector<TSModul*> unplaced;
  for (int32_t i = 0; i < frame->mNumChildren; ++i) {
    TSModul* c = frame->mppChild[i];
    if (c->mpCtrlData == nullptr || c->mType == kTypeInstrument) continue;
    CtrlViewData* d = ViewDataOf(c, panel);
    if (d == nullptr || !d->IsVisible()) continue;
    if (d->GetRect() == TRect(0, 0, 0, 0)) unplaced.push_back(c);
    else taken.push_back(Footprint(c, *d, d->GetRect().TopLeft()));
  }
  for (TSModul* c : unplaced) {
    CtrlViewData* d = ViewDataOf(c, panel);
    // Candidate rows: the frame's top and below every view already there (on the 4-pixel grid).
    std::vector<int> rows{kPanelMargin};
    for (const TRect& t : taken) rows.push_back((t.mBottom + kRowGap + 3) & ~3);
    std::sort(rows.begin(), rows.end());
    bool placed = false;
    for (int y : rows) {
      for (int column = 0; column < kPanelColumns && !placed; ++column) {
        const TPoint at(kPanelMargin + column * kPanelColumnWidth, y);
        const TRect f = Footprint(c, *d, at);
        if (column > 0 && f.mRight > kPanelMargin + kPanelColumns * kPanelColumnWidth) break;
        if (!Clear(f, taken)) continue;
        const TPoint size = d->GetSize();
        d->SetRect(TRect(at.mX, at.mY, at.mX + size.mX, at.mY + size.mY), false);
        taken.push_back(f);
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
