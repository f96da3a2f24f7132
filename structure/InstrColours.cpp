// The instrument's panel colour scheme: 32 colour cells, the derived cells and the background tile.
#include <cmath>

#include "base/Colour.h"
#include "structure/EnsembleServices.h"
#include "structure/ui-records/IBmp.h"
#include "structure/TInstr.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kDarkGrey = 0xFF303030u;
// The waveform views' trace (cell 25) and fill (cell 26) over their dark-grey background (cell
// 27): both must stand out from it, and the trace from the fill it is drawn over.
constexpr uint32_t kTraceGreen = 0xFF9CE0A0u;
constexpr uint32_t kFillGreen = 0xFF4A7A5Au;

int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }

// Each channel in double precision, truncated toward zero, kept within 0..255.
int Clamp255(double v) {
  // Truncation comes before the limits, so 83.9 gives 83; the value must fit an int, which the
  // scaled channels passed here do.
  const int i = static_cast<int>(v);
  return i < 0 ? 0 : (i > 255 ? 255 : i);
}

// Takes the three channels from src and the alpha from alphaOf. fn must return 0..255: its results
// are shifted in unmasked, so a larger one would spill into the next channel.
template <typename Fn>
uint32_t PerChannel(uint32_t src, uint32_t alphaOf, Fn fn) {
  return (alphaOf & 0xFF000000u) | (static_cast<uint32_t>(fn(Red(src))) << 16) |
         (static_cast<uint32_t>(fn(Green(src))) << 8) | static_cast<uint32_t>(fn(Blue(src)));
}

uint32_t Rgb(uint32_t alphaOf, int r, int g, int b) {
  return (alphaOf & 0xFF000000u) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

// Keeps 40 percent of the channel's distance from 255, so it moves towards white: 100 gives -155 *
// 0.4 + 255 = 193, and 0 gives 153.
int Light(int c) { return Clamp255((c - 255) * 0.4 + 255); }
auto Times(double f) {
  return [f](int c) { return Clamp255(c * f); };
}


}  // namespace

void TInstr::CreateColourCells() {
  for (int i = 0; i < kColourCells; ++i)
    mColours[i] = std::make_unique<uint32_t>((i == 27 || i == 31) ? kDarkGrey
                                             : i == 25             ? kTraceGreen
                                             : i == 26             ? kFillGreen
                                                                   : kOpaqueBlack);
  const auto read = GetEnsembleHooks().readPanelColour;
  if (read == nullptr) return;
  // These are the cells DerivePanelColours does not compute. Where the hook returns false, the
  // cell keeps the default set above.
  for (int cell : {0, 9, 25, 26, 27, 28, 29, 30, 31}) {
    uint32_t colour = 0;
    if (read(cell, &colour)) *mColours[cell] = SwapRedBlue(colour);
  }
}

void TInstr::FreeColourCells() {
  for (auto& cell : mColours) cell.reset();
}

uint32_t TInstr::GetColour(int cell) const {
  return cell >= 0 && cell < kColourCells && mColours[cell] ? *mColours[cell] : 0u;
}

// Changes this one cell; the shades computed from cells 0 and 9 follow only at the next
// DerivePanelColours.
void TInstr::SetColour(int cell, uint32_t argb) {
  if (cell >= 0 && cell < kColourCells && mColours[cell]) *mColours[cell] = argb;
}

void TInstr::DerivePanelColours() {
  if (!mColours[0]) return;
  auto c = [this](int i) -> uint32_t& { return *mColours[i]; };
  c(1) = PerChannel(c(0), c(1), Light);
  c(2) = PerChannel(c(0), c(2), Times(0.83));
  c(3) = PerChannel(c(0), c(3), Times(0.5));
  // Maps 0..255 onto 79..155 in integers, so it needs no clamp: 128 gives 9728 / 255 = 38, plus 79
  // is 117. Cells 5 and 6 are computed from this result and must come after it.
  c(4) = PerChannel(c(0), c(4), [](int v) { return v * 76 / 255 + 79; });
  c(5) = PerChannel(c(4), c(5), Times(0.7));
  c(6) = PerChannel(c(4), c(6), Times(0.4));
  c(7) = Rgb(c(7), 50, 50, 50);
  c(8) = Rgb(c(8), 28, 28, 28);
  c(10) = PerChannel(c(9), c(10), Times(0.7));
  c(11) = PerChannel(c(9), c(11), Times(0.4));
  c(12) = PerChannel(c(0), c(12), Times(0.3));
  c(13) = Rgb(c(13), 215, 20, 40);
  c(14) = Rgb(c(14), 151, 68, 68);
  c(15) = PerChannel(c(14), c(15), Light);
  c(16) = PerChannel(c(14), c(16), Times(0.62));
  c(17) = Rgb(c(17), 91, 112, 138);
  c(18) = PerChannel(c(17), c(18), Light);
  c(19) = PerChannel(c(17), c(19), Times(0.62));
  // Shrinks the distance from 124 to 15 percent: 0 gives 105 and 255 gives 143. Cells 21 and 22
  // build on the result.
  c(20) = PerChannel(c(9), c(20), [](int v) { return Clamp255((v - 124) * 0.15 + 124); });
  c(21) = PerChannel(c(20), c(21), Light);
  c(22) = PerChannel(c(20), c(22), Times(0.62));
  c(23) = PerChannel(c(0), c(23), Times(0.48));
  c(24) = Rgb(c(24), 255, 255, 255);

  // The tile is made opaque whatever the alpha of cell 0, with a darker dot at every fourth pixel
  // both ways: an 8 by 8 tile gets four dots.
  if (mpTile) {
    const uint32_t base = c(0) | 0xFF000000u;
    const uint32_t dot = PerChannel(c(0), 0xFF000000u, Times(0.75));
    mpTile->fill(base);
    for (int32_t y = 0; y < mpTile->GetHeight(); y += 4)
      for (int32_t x = 0; x < mpTile->GetWidth(); x += 4) mpTile->fillAreaUC(x, y, 1, 1, dot);
  }
  mColourWords.fill(0);
}
