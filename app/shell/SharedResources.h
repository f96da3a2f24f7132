// The process-wide resources the panels share: the colour palette, the default colours and the
// audio work folder. Set up once before the root controller exists (QuorbelApp::LoadSettings)
// and released after it is gone (QuorbelApp::SaveSettings).
#pragma once

#include <array>
#include <cstdint>

#include "qb/FileName.h"

namespace app {

inline constexpr int kPaletteColours = 18;
inline constexpr int kDefaultColours = 9;
// Indices of the default colours.
enum DefaultColour : int {
  kIndicatorColour = 0,  // "Indicator Color"
  k2DMinColour,          // "2D Min Color"
  k2DMaxColour,          // "2D Max Color"
  k2DDefaultColour,      // "2D Default Color"
  kNewInstrumentColour1, // four colours of new instruments
  kNewInstrumentColour2,
  kNewInstrumentColour3,
  kNewInstrumentColour4,
  kPanelColour,          // the panel colour of new instruments
};

// Each colour (ARGB) is allocated on its own: its users keep pointers to it. Null while the
// resources are not set up.
extern std::array<uint32_t*, kPaletteColours> gPalette;
extern std::array<uint32_t*, kDefaultColours> gDefaultColours;
// The audio work folder ("AudioWorkDir", else the program's folder); null while not set up.
extern VM::QB::FileName* gAudioWorkFolder;

bool AreSharedResourcesSetUp();

// The shared colours of the settings "Indicator Color", "2D Min Color", "2D Max Color" and
// "2D Default Color": a stored value (red in its low byte, -1 for none) replaces the colour, which
// is then returned. New instruments take them (cells 9, 29, 30 and 31 of their colour scheme)
// while the resources are set up.
uint32_t& GetIndicatorColorSetting();
uint32_t& Get2DMinColorSetting();
uint32_t& Get2DMaxColorSetting();
uint32_t& Get2DDefaultColorSetting();
// The shared panel colour (ARGB): the background of new instruments' panels (cell 0 of their
// colour scheme), a light grey the panel fonts' dark labels and the value boxes' light figures
// both stand out from.
uint32_t& GetPanelColorSetting();
// The two halves of QuorbelApp::LoadSettings and SaveSettings; each runs once, a second call
// does nothing.
void SetUpSharedResources();
void ReleaseSharedResources();

}  // namespace app
