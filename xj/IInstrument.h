// The instrument as an audio host sees it: capability answers, pin names, programs and a flat
// list of automatable parameters with names, ranges, values and value texts. Every operation
// but the seven program and parameter basics has a default here; the defaults call one another.
// The parameter table maps a flat host index to (parameter, channel) and back; nothing in the
// program switches it on, so split and join pass indices through unless a subclass does.
//
// One thread at a time; never the audio thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VM::XJ {

// The library's configuration of the defaults.
constexpr int32_t kNumParameters = 1000;
constexpr int32_t kNumPrograms = 128;
constexpr int32_t kNumChannels = 1;
// The product's name (the string table's entry 20000; the program's name when it is missing).
const std::string& productName();

struct PinProperties {
  int32_t maxLabelLength = 0;
  std::string label;
  uint32_t flags = 0;
};

struct ParameterProperties {
  int32_t maxNameLength = 0;
  std::string name;
  std::string label;
  bool enabled = false;
  int32_t channel = 0;
  int32_t group = -1;
  int32_t id = -1;
  float minimum = 0.0f;
  float maximum = 1.0f;
  float defaultValue = 0.5f;
  int32_t reserved[4] = {0, 0, 0, 0};
  int32_t category = -1;
  int32_t index = 0;
};

class IInstrument {
 public:
  IInstrument() = default;
  virtual ~IInstrument();
  IInstrument(const IInstrument&) = delete;
  IInstrument& operator=(const IInstrument&) = delete;

  virtual int32_t updateParameterTable();
  virtual int32_t canDo(const char* text);
  virtual void getInputProperties(int32_t pin, PinProperties& properties);
  virtual void getOutputProperties(int32_t pin, PinProperties& properties);
  virtual void reserved5(int32_t) {}
  virtual int32_t getNumChannels() { return kNumChannels; }
  // The caller offers room for 13 characters and the NUL.
  virtual void getMidiChannelName(int32_t index, char* text);
  virtual int32_t getNumPrograms() { return kNumPrograms; }
  virtual int32_t getProgram(int32_t channel) = 0;
  virtual void setProgram(int32_t channel, int32_t program) = 0;
  virtual int32_t getProgramFlag(int32_t, int32_t) { return 0; }
  // program -1: the current one; the text has room for maxLength characters.
  virtual void getProgramName(int32_t channel, int32_t program, int32_t maxLength, char* text) = 0;
  virtual void setProgramName(int32_t channel, int32_t program, const char* text) = 0;
  virtual int32_t reserved14(int32_t) { return -3; }
  virtual int32_t reserved15(int32_t, int32_t, int32_t) { return 0; }
  virtual int32_t reserved16(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
  virtual int32_t getNumParameters(int32_t channel) { return channel != 0 ? 0 : kNumParameters; }
  virtual void getParameterProperties(int32_t index, ParameterProperties& properties);
  virtual int32_t applyParameterEvent(int32_t a1, int32_t channel, int32_t index, float value, int32_t a5,
                                      int32_t a6);
  // The text has room for at least 32 characters.
  virtual void getParameterText(int32_t index, int32_t channel, char* text);
  virtual void valueToText(int32_t index, float value, char* text, int32_t);
  virtual int32_t reserved22(int32_t, int32_t) { return 0; }
  virtual int32_t reserved23(int32_t, int32_t) { return 0; }
  virtual int32_t reserved24(int32_t, int32_t, int32_t) { return 0; }
  virtual float getParameter(int32_t index, int32_t channel) = 0;
  virtual void setParameter(int32_t index, float value, int32_t channel, int32_t) = 0;
  // The text has room for maxLength characters and the NUL.
  virtual void getParameterName(int32_t index, int32_t maxLength, char* text) = 0;
  virtual int32_t reserved28() { return -1; }
  virtual int32_t reserved29(int32_t, int32_t) { return 0; }
  virtual int32_t reserved30(int32_t, int32_t) { return 0; }
  virtual int32_t reserved31(int32_t, int32_t, int32_t, int32_t) { return 0; }
  virtual int32_t reserved32(int32_t, int32_t, int32_t) { return 0; }
  virtual void reserved33() {}
  virtual void reserved34() {}
  virtual int32_t splitParameterIndex(int32_t index, int32_t* parameter, int32_t* channel);
  // -1 for a key the table does not hold.
  virtual int32_t joinParameterIndex(int32_t parameter, int32_t channel);

 protected:
  // Writes at most max - 1 characters of source and the NUL (nothing when max < 1).
  static void CopyText(char* text, const std::string& source, int32_t max);
  bool IsTableInUse() const { return mTableInUse; }
  void SetTableInUse(bool on) { mTableInUse = on; }
  int32_t GetTableSize() const { return static_cast<int32_t>(mpIndexTable.size()); }

 private:
  void ClearTargets();
  void AddTarget(int32_t group, int32_t key, int32_t position);
  // The group and key of parameter p's channel c, as the table stores them.
  void TableKey(int32_t p, int32_t c, const ParameterProperties& record, int32_t* group, int32_t* key) const;

  std::vector<std::map<int32_t, int32_t>*> mppTargets;
  std::vector<int32_t> mpIndexTable;
  bool mTableInUse = false;
};

}  // namespace VM::XJ
