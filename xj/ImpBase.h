// The bridge's implementation base: how the program and the bridge engine talk to each other.
// Program to engine: the non-virtual forwarders; engine to program: the virtual operations
// the engine calls (the block's process above all). ImpLMA owns its engine.
//
// The control types "AudioRoutingList" and "AudioMidiList" are registered with the form library
// by the program's audio setup dialog; the first initialize only marks them as registered.
#pragma once

#include <atomic>
#include <cstdint>

#include "xj/EngineBase.h"
#include "xj/MidiEvent.h"

namespace VM::XJ {

class BridgeEngine;
class EngineBase;
class IInstrument;

class ImpBase {
 public:
  ImpBase() = default;
  virtual ~ImpBase() = default;
  ImpBase(const ImpBase&) = delete;
  ImpBase& operator=(const ImpBase&) = delete;

  // ---- engine to program (in slot order) ----
  virtual bool initialize(void* host) { return true; }
  virtual void terminate() {}
  // Audio thread: the next getNextMidiEvent starts again at the block's first event.
  virtual void rewindMidiInput();
  // Audio thread: the compacted buffer list of process back to one buffer per channel (null
  // for a channel without one); entries beyond the channel count keep their contents.
  virtual float* const* mapOutputBuffers(float* const* buffers, int32_t count);
  virtual float* const* mapInputBuffers(float* const* buffers, int32_t count);
  virtual bool setOverloadGuard(bool enable, int32_t threshold);
  virtual void hook8(int32_t, int32_t, int32_t) {}
  // Audio thread, at an overload of the engine's guard: true suspends processing (a hold).
  virtual bool overloadTripped() { return false; }
  virtual void midiSysExReceived(const MidiEvent& event) {}
  virtual void midiEventReceived(const MidiEvent& event) {}
  // Audio thread, once per processed block at the instrument's rate.
  virtual void process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                       int32_t frames) = 0;
  virtual bool acceptSampleRate(float rate) = 0;
  virtual bool getInputChannelName(int32_t index, char* name) = 0;
  virtual bool getOutputChannelName(int32_t index, char* name) = 0;
  virtual int32_t getNumInputs() = 0;
  virtual int32_t getNumOutputs() = 0;
  virtual void sampleRateChanged(float rate) = 0;
  virtual void hook19(int32_t) {}
  virtual IInstrument* getInstrument() { return nullptr; }

  // ---- program to engine ----
  void attachEngine(EngineBase* engine) { mpEngine = engine; }
  EngineBase* getEngine() const { return mpEngine; }
  void allowRateConversion(bool allow);
  void holdProcessing(bool hold);
  // Audio thread, inside process: the same without waiting (the block holds the engine's lock).
  void holdProcessingFromBlock(bool hold);
  // Audio thread: short messages only.
  bool getNextMidiEvent(int32_t frame, MidiEvent* event, int32_t* nextFrame);
  const uint32_t* getInputPortIds() const;
  const uint32_t* getOutputPortIds() const;
  uint32_t getDeviceSampleRate() const;
  void setClipOutput(bool clip);
  // A bridge whose process can clip its outputs itself, in its last pass over them, says so
  // (before its first block): at the device's rate, unbuffered, the engine then asks it to
  // instead of clipping in a pass of its own.
  void takeOutputClip(bool take) { mTakesOutputClip.store(take, std::memory_order_relaxed); }
  bool takesOutputClip() const { return mTakesOutputClip.load(std::memory_order_relaxed); }
  // Audio thread, inside process: whether this block's outputs are to be clipped to the unit
  // limit (qb/UnitLimit.h) by the bridge; the engine sets it before each block.
  bool isOutputClipAsked() const { return mOutputClipAsked; }
  void askOutputClip(bool ask) { mOutputClipAsked = ask; }
  float getProcessingLoad() const;
  void setRateFactor(bool enable, uint32_t denominator, uint32_t numerator);
  // These three need an engine.
  void setChannelDisabled(bool output, int32_t channel, bool disabled);
  void sendMidi(const MidiEvent& event);
  bool isRunning() const;

 protected:
  EngineBase* mpEngine = nullptr;                  // not owned
  float* mOutputBuffers[kBridgeChannels] = {};     // rebuilt by mapOutputBuffers
  float* mInputBuffers[kBridgeChannels] = {};      // rebuilt by mapInputBuffers
  std::atomic<bool> mTakesOutputClip{false};
  bool mOutputClipAsked = false;                   // audio thread only

 private:
  float* const* mapBuffers(float* const* buffers, int32_t count, bool output);
};

class ImpLMA : public ImpBase {
 public:
  // An engine handed in is owned from now on; without one a BridgeEngine of this bridge is made.
  explicit ImpLMA(BridgeEngine* engine = nullptr);
  ~ImpLMA() override;

  // Opens the driver layer with the window; the first call in the process registers the two
  // list control types. Always true.
  bool initialize(void* window) override;
  void terminate() override;
  // The ports of the engine's port-id lists back to the channels mapped to them.
  float* const* mapOutputBuffers(float* const* buffers, int32_t count) override;
  float* const* mapInputBuffers(float* const* buffers, int32_t count) override;

  BridgeEngine* getOwnedEngine() const { return mpOwnedEngine; }
  // The modal setup dialog over parent (a window of the program), the tab bar shown when asked;
  // false when the program installed no dialog (a program without windows).
  bool showAudioSetup(void* parent, bool showTabs);
  // The engine's stored device choice; false when no device could be opened from it.
  bool loadSettings();

 private:
  float* const* mapPorts(float* const* buffers, int32_t count, bool output);

  BridgeEngine* mpOwnedEngine = nullptr;
};

// What showAudioSetup runs: the dialog of the program above this library (null: none).
using AudioSetupHook = void (*)(ImpLMA& bridge, void* parent, bool showTabs);
void SetAudioSetupHook(AudioSetupHook hook);

// Whether the first ImpLMA::initialize of the process has run.
bool AreBridgeControlTypesRegistered();

}  // namespace VM::XJ
