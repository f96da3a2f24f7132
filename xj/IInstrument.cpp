/*
 * Supplies fallback behaviour for an instrument whose subclass implements only program and
 * parameter access. Property, text and event defaults go through the virtual calls, so an override
 * of one shows up in the others. For index translation, a table of packed parameter and channel
 * numbers serves one direction, and one map per group serves the other. Both are filled together
 * by updateParameterTable, and split and join build them on first use if the table is empty.
 */
#include "xj/IInstrument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/TStr.h"

namespace VM::XJ {

const std::string& productName() {
  // Runs once, on the first call; later calls return the same string.
  static const std::string name = [] {
    std::string text;
    if (!LoadResourceString(text, 20000) || text.empty()) text = "Quorbel";
    return text;
  }();
  return name;
}

// The maps are held by raw pointer and owned here.
IInstrument::~IInstrument() {
  ClearTargets();
}

void IInstrument::ClearTargets() {
  for (auto* map : mppTargets) delete map;
  mppTargets.clear();
}

void IInstrument::CopyText(char* text, const std::string& source, int32_t max) {
  if (text == nullptr || max < 1) return;
  const size_t n = std::min(source.size(), static_cast<size_t>(max - 1));
  std::memcpy(text, source.data(), n);
  text[n] = '\0';
}

int32_t IInstrument::canDo(const char* text) {
  static const char* const kTexts[] = {"sendVstEvents",     "sendVstMidiEvent",    "sendVstTimeInfo",
                                       "receiveVstEvents",  "receiveVstMidiEvent", "receiveVstTimeInfo",
                                       "offline",           "noRealTime",          "conformsToWindowRules"};
  // Parallel to kTexts, so both must keep the same order and length: "offline" is entry 6 and
  // answers -1. Unknown or null text answers 0.
  static const int32_t kAnswers[] = {1, 1, 1, 1, 1, 1, -1, -1, 1};
  if (text == nullptr) return 0;
  for (size_t i = 0; i < std::size(kTexts); ++i)
    if (std::strcmp(text, kTexts[i]) == 0) return kAnswers[i];
  return 0;
}

void IInstrument::getInputProperties(int32_t pin, PinProperties& properties) {
  properties.flags = 3;
  properties.label = productName();
  // Cuts or NUL-pads the label to exactly the caller's maxLabelLength; a negative length gives an
  // empty label.
  properties.label.resize(static_cast<size_t>(std::max(properties.maxLabelLength, 0)), '\0');
}

void IInstrument::getOutputProperties(int32_t pin, PinProperties& properties) {
  // The qualified call bypasses virtual dispatch, so overriding the input version leaves the
  // outputs unchanged.
  IInstrument::getInputProperties(pin, properties);
}

void IInstrument::getMidiChannelName(int32_t index, char* text) {
  // 14 bytes hold the 11 fixed characters, two digits and the NUL; longer numbers are cut.
  if (text != nullptr) std::snprintf(text, 14, "MIDI-Chan. %2d", index);
}

void IInstrument::getParameterProperties(int32_t index, ParameterProperties& p) {
  // maxNameLength is set by the caller. At 0 the name is left alone, which is how valueToText
  // avoids fetching it.
  if (p.maxNameLength > 0) {
    std::vector<char> buffer(static_cast<size_t>(p.maxNameLength) + 1, '\0');
    getParameterName(index, p.maxNameLength, buffer.data());
    // Guarantees termination even if an override fills all the space.
    buffer.back() = '\0';
    p.name = buffer.data();
  }
  p.label.clear();
  p.enabled = true;
  p.channel = 0;
  p.group = 0;
  p.id = index;
  p.minimum = 0.0f;
  p.maximum = 1.0f;
  p.defaultValue = 0.5f;
  for (auto& r : p.reserved) r = 0;
  p.category = -1;
  p.index = index;
}

int32_t IInstrument::applyParameterEvent(int32_t a1, int32_t channel, int32_t index, float value, int32_t, int32_t) {
  setParameter(index, value, channel, a1);
  return 1;
}

void IInstrument::getParameterText(int32_t index, int32_t channel, char* text) {
  if (text != nullptr) std::snprintf(text, 32, "%1.3f", static_cast<double>(getParameter(index, channel)));
}

// Maps 0..1 linearly onto the parameter's range: with -10 to 10, 0.25 gives "-5.000".
void IInstrument::valueToText(int32_t index, float value, char* text, int32_t) {
  ParameterProperties p;
  getParameterProperties(index, p);
  if (text != nullptr)
    std::snprintf(text, 32, "%1.3f", static_cast<double>(p.minimum + (p.maximum - p.minimum) * value));
}

// A record channel of -1 means one key per channel; otherwise c is ignored, so every channel finds
// the same entry.
void IInstrument::TableKey(int32_t p, int32_t c, const ParameterProperties& record, int32_t* group,
                           int32_t* key) const {
  int32_t g = record.group, i = record.id;
  if (g < 0) {
    g = 0;
    i = p;
  }
  *group = g;
  *key = record.channel == -1 ? i * kNumChannels + c : record.id * kNumChannels;
}

void IInstrument::AddTarget(int32_t group, int32_t key, int32_t position) {
  while (static_cast<int32_t>(mppTargets.size()) < group + 1) mppTargets.push_back(new std::map<int32_t, int32_t>());
  // emplace keeps the first position when a key repeats.
  mppTargets[static_cast<size_t>(group)]->emplace(key, position);
}

int32_t IInstrument::updateParameterTable() {
  ClearTargets();
  int32_t total = 0;
  // With the defaults, channel -1 adds 0 and channel 0 adds 1000.
  for (int32_t k = -1; k < kNumChannels; ++k) total += std::max(getNumParameters(k), 0);
  mpIndexTable.assign(static_cast<size_t>(total), 0);
  ParameterProperties record;
  size_t position = 0;
  for (int32_t p = 0; p < total && position < mpIndexTable.size(); ++p) {
    getParameterProperties(p, record);
    int32_t g = 0, key = 0;
    if (record.channel == -1) {
      for (int32_t c = 0; c < kNumChannels && position < mpIndexTable.size(); ++c) {
        TableKey(p, c, record, &g, &key);
        // Packed so that split can recover p by division and c by remainder.
        mpIndexTable[position] = kNumChannels * p + c;
        AddTarget(g, key, static_cast<int32_t>(position++));
      }
    } else {
      TableKey(p, 0, record, &g, &key);
      mpIndexTable[position] = p * kNumChannels;
      AddTarget(g, key, static_cast<int32_t>(position++));
    }
  }
  return 1;
}

int32_t IInstrument::splitParameterIndex(int32_t index, int32_t* parameter, int32_t* channel) {
  int32_t p = index, c = 0;
  if (mTableInUse) {
    if (mpIndexTable.empty()) updateParameterTable();
    if (index >= 0 && index < GetTableSize()) {
      p = mpIndexTable[static_cast<size_t>(index)] / kNumChannels;
      c = mpIndexTable[static_cast<size_t>(index)] % kNumChannels;
    } else {
      // An index outside the table yields parameter 0, channel 0.
      p = 0;
    }
  }
  if (parameter != nullptr) *parameter = p;
  if (channel != nullptr) *channel = c;
  return index;
}

int32_t IInstrument::joinParameterIndex(int32_t parameter, int32_t channel) {
  if (!mTableInUse) return parameter;
  if (mpIndexTable.empty()) updateParameterTable();
  // Still empty after building means there are no parameters.
  if (mpIndexTable.empty()) return 0;
  ParameterProperties record;
  getParameterProperties(parameter, record);
  int32_t g = 0, key = 0;
  TableKey(parameter, channel, record, &g, &key);
  if (g >= static_cast<int32_t>(mppTargets.size())) return -1;
  const auto& map = *mppTargets[static_cast<size_t>(g)];
  const auto it = map.find(key);
  return it != map.end() ? it->second : -1;
}

}  // namespace VM::XJ
