// Running values of modules for the panel views, read on the GUI thread through relaxed atomic
// loads of the cells the audio thread writes.
#pragma once

#include <cstdint>

class TSModul;

// The first input's value for voice 0 (out left as it is without input values).
void ReadPanelValue(const TSModul& module, float& out);
// The value input `input` delivers to `voice`; 0 without it.
float ReadInputValue(const TSModul& module, int32_t voice, int32_t input);
// The level meters (28, 31): the level measured since the last read, which resets it.
void ReadPeakLevel(TSModul& module, float& out);
// The first three inputs' values for voice 0 (each left as it is without input values).
void ReadRGBValues(const TSModul& module, float& r, float& g, float& b);
// Play position as a fraction of the module's buffer, counted back from its newest sample; -1
// for types without one (a Cloud Delay: 0, where it writes).
float GetPlayPosition(const TSModul& module);
// Start and end of the play range as fractions counted the same way (end -1e6 when there is
// none; a Cloud Delay: the start is where its last grain's delay reads).
void GetPlayRange(const TSModul& module, float& start, float& end);
