// The sampler modules' panel view: the waveform of the sample the module plays, titled with its
// sample map's name (and the sample's file name when the map holds several), time in
// milliseconds. It follows the played sample on its timer ticks and offers no editing; its
// "Load Audio/Map..." replaces the module's sample map with a map file or one audio file.
#pragma once

#include "panel/WaveformView.h"

class SamplerViewData;

class SamplerView : public WaveformView {
 public:
  static constexpr int32_t kCmdLoadAudioOrMap = 4001;

  explicit SamplerView(SamplerViewData* data);

  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;
  // The file chosen in the open dialog (an audio file or a map file) becomes the module's sample
  // map; the map's load holds the module's sample playback while it swaps the entries. A file
  // that cannot be read is reported and the map stays as it was.
  void LoadAudioOrMap();

  void ShowDefaultTitle() override;
  IAudioBuf* GetAudioBuffer() override { return mpLastBuffer; }
  bool HasData() override { return GetAudioBuffer() != nullptr; }
  // A new played sample (or a new rate of it) since the last tick.
  bool PollDataChanged() override;
  int32_t GetLength() override;
  // 44100 without a sample.
  float GetSampleRate() override;
  bool UpdateRanges() override;
  // The played sample's loop while it is on.
  void GetLoopRange(float& start, float& end) override;

 private:
  // The buffer of the module's current sample, or null.
  IAudioBuf* CurrentBuffer() const;

  IAudioBuf* mpLastBuffer = nullptr;  // compared only, not owned
};
