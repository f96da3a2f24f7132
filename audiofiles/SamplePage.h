// The rules of the sample-map editor's sample page: how loop edits are rounded and kept apart,
// and how a sample's length is shown.
#pragma once

#include <cstdint>
#include <string>

// Loop points stay at least this many frames apart.
constexpr int32_t kMinLoopGap = 4;

// A loop value typed or dragged, rounded to a whole frame (half away from zero).
int32_t RoundLoopFrame(double value);
// A loop start less than the gap below the end becomes end - gap.
int32_t LimitLoopStart(int32_t start, int32_t end);
// A loop end less than the gap above the start becomes start + gap.
int32_t LimitLoopEnd(int32_t start, int32_t end);
// "1.00 s" from one second on, "500 ms" below it; "Data Missing" without data or rate.
std::string SampleLengthText(int32_t frames, int32_t sampleRate, bool hasData);
