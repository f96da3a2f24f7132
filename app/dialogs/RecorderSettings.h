// The "Recorder Settings" dialog (form 125): the Recorder's start and stop modes, the start
// offset and the loop length in bars, and the Player slaved to the Recorder. It shows the
// engine's values when it opens; OK stores them all, Cancel nothing.
#pragma once

#include <cstdint>

#include "pxg/Control.h"
#include "pxg/Form.h"
#include "pxg/Window.h"

class TEnsemble;

namespace app {

// The values the dialog shows and stores: the modes as the engine keeps them, offset and length
// in beats (quarter notes).
struct RecorderSettingsValues {
  int32_t startMode = 0;  // 0 Manual, 1 Clock Start, 2 Note On
  int32_t stopMode = 0;   // 0 Manual Only, 1 Clock Stop, 2 Note Off, 3 Loop Length
  int32_t startOffset = 0;
  int32_t loopLength = 0;
  bool slavePlayer = false;
  bool operator==(const RecorderSettingsValues&) const = default;
};
// The ensemble's engine's values (all 0 without an engine); the store does nothing without one.
RecorderSettingsValues ReadRecorderSettings(TEnsemble* ensemble);
void StoreRecorderSettings(TEnsemble* ensemble, const RecorderSettingsValues& values);
// Beats as the dialog shows them: bars (beats / 4, truncated).
float BeatsToBars(int32_t beats);
// Bars as typed stored as beats: bars × 4 truncated; a negative count is 0.
int32_t BarsToBeats(float bars);

class RecorderSettingsForm : public VM::PXG::Form, public VM::PXG::ControlListener {
 public:
  static constexpr uint32_t kFormId = 125;
  static constexpr uint32_t kStartIds[3] = {1, 6, 8};
  static constexpr uint32_t kStopIds[4] = {17, 15, 19, 26};
  static constexpr uint32_t kOffset = 28, kLength = 30, kSlave = 33, kOk = 38, kCancel = 39;

  // Shows the values: the mode switches exclusive, the bars in "%3.0f".
  void Show(const RecorderSettingsValues& values);
  // What the controls say now. A bar field still showing what Show put there gives the beats
  // shown, so that OK does not cut an offset or length of a part of a bar.
  RecorderSettingsValues Values() const;
  // The mode switches select one of their row; the slave switch toggles; OK and Cancel go to
  // the listener given.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  void Listen(VM::PXG::ControlListener* closer);

 private:
  void Select(const uint32_t* ids, int count, int index);
  int32_t Beats(uint32_t field, int32_t shown) const;
  VM::PXG::ControlListener* mCloser = nullptr;
  RecorderSettingsValues mShown;
};

class RecorderSettingsManager : public VM::PXG::Dialog, public VM::PXG::ControlListener {
 public:
  // Loads form 125 over the provider and shows the ensemble's values.
  RecorderSettingsManager(TEnsemble* ensemble, VM::PXG::ResourceProvider* provider);
  ~RecorderSettingsManager() override;
  bool built() const { return mForm != nullptr; }
  RecorderSettingsForm* form() const { return mForm; }
  // Modal over the owner with the title "Recorder Settings" until OK, Cancel, Escape or the
  // close box; answers whether OK stored the values.
  bool run(VM::WKA::WindowBase* owner);
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

 private:
  TEnsemble* mEnsemble;
  RecorderSettingsForm* mForm = nullptr;  // owned by the manager
  bool mStored = false;
};

}  // namespace app
