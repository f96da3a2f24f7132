// Free-standing accessors kept with the structure model (the module's own are in TSModul.h).
#pragma once

#include <cstdint>

// Does nothing; the structure commands use it as an empty hook.
void EmptyHook();

class TCtrlParam;

// The words of a control parameter that the module accessors reach. The control subsystem
// installs the implementation; the defaults answer 0 / false and store nothing.
class ICtrlParamWords {
 public:
  virtual ~ICtrlParamWords() = default;
  virtual int32_t GetValueWord(const TCtrlParam* param) const { return 0; }
  virtual void SetValueWord(TCtrlParam* param, int32_t value) {}
  virtual void SetAuxWord(TCtrlParam* param, int32_t value) {}
  virtual int32_t GetLimit(const TCtrlParam* param) const { return 0; }
  virtual bool GetFlag(const TCtrlParam* param) const { return false; }
  // The stored mode word (a lamp with a non-zero word is graduated).
  virtual int32_t GetModeWord(const TCtrlParam* param) const { return 0; }
  virtual void SetFlag(TCtrlParam* param, bool on) {}
  // The range values From (lower) and To (upper); the defaults are a new parameter's 0.0 and
  // 1.0. Read by event handlers on any thread: no lock, no allocation.
  virtual float GetRangeFrom(const TCtrlParam* param) const { return 0.0f; }
  virtual float GetRangeTo(const TCtrlParam* param) const { return 1.0f; }
  // Sends (kind, number, value) to the parameter's OSC targets while OSC runs; by default
  // nothing is sent.
  virtual void RelayMidiToOsc(TCtrlParam* param, int32_t kind, int32_t number, float value) {}
  // Sends the values, with the engine's time, as one OSC message to the parameter's OSC
  // targets while OSC runs; by default nothing is sent.
  virtual void SendOscValues(TCtrlParam* param, const float* values, int32_t count) {}
  // The MIDI-out words: the controller or note number, the suppression of the external
  // controller message, and the internal-connection word.
  virtual int32_t GetMidiNumber(const TCtrlParam* param) const { return 0; }
  virtual bool GetNoMidiOutCC(const TCtrlParam* param) const { return false; }
  virtual bool GetSendsInternal(const TCtrlParam* param) const { return false; }
  // Position: the current position 0..1, a position quantised to the steps (the position of
  // its step), and a quiet store of the position (nothing is sent).
  virtual float GetPosition(const TCtrlParam* param) const { return 0.0f; }
  virtual float QuantisePosition(const TCtrlParam* param, float position) const { return position; }
  virtual void StorePosition(TCtrlParam* param, float position) {}
};

// The installed words service; never null.
ICtrlParamWords& GetCtrlParamWords();
// Installs the control subsystem's implementation (null restores the default). At start-up.
void SetCtrlParamWords(ICtrlParamWords* words);
