// The panels' shared resources.
#include "app/shell/SharedResources.h"

#include "audiofiles/RecordBuffer.h"
#include "base/Colour.h"
#include "platform/WindowBackend.h"
#include "pxg/Control.h"
#include "qb/SettingFunctions.h"
#include "structure/EnsembleServices.h"

namespace app {
namespace {

constexpr uint32_t kPaletteValues[kPaletteColours] = {
    0xff000000, 0xffffffff, 0xff808080, 0xffc0c0c0, 0xff800000, 0xffff0000, 0xff008000, 0xff00c000, 0xff00ff00,
    0xff000080, 0xff0000ff, 0xff808000, 0xffffff00, 0xff800080, 0xffff00ff, 0xff008080, 0xff00ffff, 0xff000000};
constexpr uint32_t kDefaultValues[kDefaultColours] = {0xffffa000, 0xff0a0046, 0xffff0000, 0xff303030, 0xff939393,
                                                      0xff4c4c4c, 0xffaf7f2e, 0xffffd535, 0xffbdbcb5};
// Every part of a control is repainted by an invalidation without flags.
constexpr uint32_t kAllDirtyMask = 0x7FFFFFFF;

bool gSetUp = false;

constexpr int32_t kNoStoredColour = -1;

uint32_t& ColourSetting(DefaultColour which, const char* key) {
  // Before the set-up (and after the release) the default stands in.
  static std::array<uint32_t, kDefaultColours> standIns{};
  uint32_t* colour = gDefaultColours[which];
  if (colour == nullptr) {
    standIns[which] = kDefaultValues[which];
    colour = &standIns[which];
  }
  const int32_t stored = ReadSettingInt(TStr(key), kNoStoredColour);
  if (stored != kNoStoredColour) *colour = SwapRedBlue(static_cast<uint32_t>(stored));
  return *colour;
}

// A new instrument's colour cells from the colour settings, in the stored form; the other cells
// keep their first values.
bool ReadPanelColour(int cell, uint32_t* colour) {
  uint32_t* value = cell == 0    ? &GetPanelColorSetting()
                    : cell == 9  ? &GetIndicatorColorSetting()
                    : cell == 29 ? &Get2DMinColorSetting()
                    : cell == 30 ? &Get2DMaxColorSetting()
                    : cell == 31 ? &Get2DDefaultColorSetting()
                                 : nullptr;
  if (value == nullptr) return false;
  *colour = SwapRedBlue(*value);
  return true;
}

// The screen a new ensemble's default window placements fit: the display's work area.
void ReadScreenSize(int32_t* width, int32_t* height) {
  const TRect area = platform::windowBackend().workArea();
  *width = area.Width();
  *height = area.Height();
}

// The hooks that need the shared panel resources and the display: a new instrument's colours and
// the default window placements.
void InstallPanelColourReader(bool on) {
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.readPanelColour = on ? &ReadPanelColour : nullptr;
  hooks.screenSize = on ? &ReadScreenSize : nullptr;
  SetEnsembleHooks(hooks);
}

}  // namespace

uint32_t& GetIndicatorColorSetting() { return ColourSetting(kIndicatorColour, "Indicator Color"); }
uint32_t& Get2DMinColorSetting() { return ColourSetting(k2DMinColour, "2D Min Color"); }
uint32_t& Get2DMaxColorSetting() { return ColourSetting(k2DMaxColour, "2D Max Color"); }
uint32_t& Get2DDefaultColorSetting() { return ColourSetting(k2DDefaultColour, "2D Default Color"); }
uint32_t& GetPanelColorSetting() {
  static uint32_t standIn = 0;
  uint32_t* colour = gDefaultColours[kPanelColour];
  if (colour == nullptr) {
    standIn = kDefaultValues[kPanelColour];
    colour = &standIn;
  }
  return *colour;
}

std::array<uint32_t*, kPaletteColours> gPalette{};
std::array<uint32_t*, kDefaultColours> gDefaultColours{};
VM::QB::FileName* gAudioWorkFolder = nullptr;

bool AreSharedResourcesSetUp() { return gSetUp; }

void SetUpSharedResources() {
  if (gSetUp) return;
  for (int i = 0; i < kPaletteColours; ++i) gPalette[i] = new uint32_t(kPaletteValues[i]);
  VM::PXG::setAllDirtyMask(kAllDirtyMask);
  gAudioWorkFolder = new VM::QB::FileName(AudioWorkFolder());
  if (gDefaultColours[0] == nullptr)
    for (int i = 0; i < kDefaultColours; ++i) gDefaultColours[i] = new uint32_t(kDefaultValues[i]);
  InstallPanelColourReader(true);
  gSetUp = true;
}

void ReleaseSharedResources() {
  if (!gSetUp) return;
  InstallPanelColourReader(false);
  for (uint32_t*& colour : gPalette) {
    delete colour;
    colour = nullptr;
  }
  for (uint32_t*& colour : gDefaultColours) {
    delete colour;
    colour = nullptr;
  }
  delete gAudioWorkFolder;
  gAudioWorkFolder = nullptr;
  gSetUp = false;
}

}  // namespace app
