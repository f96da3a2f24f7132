// Block processing helpers: the block meters and the hooks through which the subsystems above join
// the per-block road (MIDI, OSC, decks, transport messages).
#pragma once

#include <algorithm>
#include <cstdint>

class TAudioEngine;
struct TModulMem;

// Audio channels the engine exchanges with the device (Audio In cells and Audio Out inputs).
constexpr int32_t kEngineChannels = 16;

// The answer of a frame hook with nothing more to do in the block.
constexpr int32_t kNoFrameWork = INT32_MAX;

// The four block peaks of a meter: minimum and maximum of the left (even) and right (odd)
// channels. Both start at 0, so the minimum is never above 0 and the maximum never below.
struct BlockLevels {
  float leftMin = 0.0f;
  float leftMax = 0.0f;
  float rightMin = 0.0f;
  float rightMax = 0.0f;
};

// Measures the first `frames` samples of the 16 channel blocks (null for an inactive channel).
void MeasureInputLevels(const float* const* channels, int32_t frames, float* leftMin, float* leftMax,
                        float* rightMin, float* rightMax);
// Multiplies every sample of every present block by gain in place, then measures the scaled
// samples; the results are written once at the end. With clipToUnit each measured sample is then
// stored within the unit limit, a NaN or an infinity as 0 (qb/UnitLimit.h): the bridge's output
// clip in the same pass.
void ScaleAndMeasureOutputLevels(float* const* channels, int32_t frames, float* leftMin, float* leftMax,
                                 float* rightMin, float* rightMax, float gain, bool clipToUnit = false);

// What the subsystems above do inside the block processing and the transport. Every member does
// nothing by default; the engine runs without any installed. Audio-thread members never block.
class IEngineHooks {
 public:
  virtual ~IEngineHooks() = default;

  // Audio thread, block start: OSC block processing, the transport-reset request, the queued
  // transport commands.
  virtual void BeginBlock(TAudioEngine& engine, int32_t frames) {}
  // Audio thread, per frame before the control tick: MIDI events due at the frame (dispatched to
  // the ensemble), the MIDI file player's step, OSC messages due. Called at frame 0 of every
  // block and then only at the frames asked for: it answers the next frame of the block after
  // `frame` at which it has work (frame + 1: every frame), or kNoFrameWork. Work that another
  // road raises later in the block (a transport start from a MIDI message, a recording started
  // by a note) wakes the hooks through TAudioEngine::WakeFrameHooks: they are called again from
  // the next frame on.
  virtual int32_t Frame(TAudioEngine& engine, int32_t frame) { return kNoFrameWork; }
  // Audio thread, per frame after the device input was stored: the player and recorder streams
  // add their samples to Audio In cells 0 and 1.
  virtual void AddDeckInput(TAudioEngine& engine, float* audioInCells, int32_t numCells) {}
  // Audio thread, after the frames and before the output gain: the recorder writes the block.
  virtual void EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) {}
  // Whether the player plays or the recorder plays back (the input meters then read 0).
  virtual bool IsDeckPlaying(const TAudioEngine& engine) const { return false; }

  // Transport (the thread that calls Start and Stop): "Start/Stop" modules get 0 stop, 1 start,
  // 2 continue; the file player follows the transport. (MIDI realtime bytes go straight to the
  // ensemble's MIDI output.)
  virtual void SendStartStop(TModulMem* mem, int32_t state) {}
  virtual void PlayerStart() {}
  virtual void PlayerStop() {}
  virtual void PlayerSetPosition(double clocks) {}
  // The tempo changed (tempo-dependent modules, OSC tempo).
  virtual void TempoChanged(float bpm) {}
  // Audio thread, about every 100 ms of audio: whether the smoothed load is above "MaxUsage".
  // Never locks: a suspension it asks for is taken up by the bridge at its next block.
  virtual void ReportOverload(bool excess) {}
};

// Hooks that pass every call on to the next hooks (none by default). A hook that adds one
// thing derives from it, overrides what it adds and passes that on too.
class ChainedEngineHooks : public IEngineHooks {
 public:
  // Not while a block runs; null: none.
  void SetNext(IEngineHooks* next) { mpNext = next != nullptr ? next : &mNone; }

  void BeginBlock(TAudioEngine& engine, int32_t frames) override { mpNext->BeginBlock(engine, frames); }
  int32_t Frame(TAudioEngine& engine, int32_t frame) override { return mpNext->Frame(engine, frame); }
  void AddDeckInput(TAudioEngine& engine, float* audioInCells, int32_t numCells) override {
    mpNext->AddDeckInput(engine, audioInCells, numCells);
  }
  void EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) override {
    mpNext->EndBlock(engine, out, nOut, frames);
  }
  bool IsDeckPlaying(const TAudioEngine& engine) const override { return mpNext->IsDeckPlaying(engine); }
  void SendStartStop(TModulMem* mem, int32_t state) override { mpNext->SendStartStop(mem, state); }
  void PlayerStart() override { mpNext->PlayerStart(); }
  void PlayerStop() override { mpNext->PlayerStop(); }
  void PlayerSetPosition(double clocks) override { mpNext->PlayerSetPosition(clocks); }
  void TempoChanged(float bpm) override { mpNext->TempoChanged(bpm); }
  void ReportOverload(bool excess) override { mpNext->ReportOverload(excess); }

 private:
  IEngineHooks mNone;
  IEngineHooks* mpNext = &mNone;
};
