// The tapedeck modules' panel view: the waveform of the deck's recording, titled with the tape's
// file name, in Select mode with time in milliseconds. The selection is copied, cut, pasted and
// trimmed through the ensemble's audio clipboard; each edit builds the changed tape and puts it
// in place of the old one, so the audio thread never reads a half-moved recording. In Control
// mode the body sends the pointed position in milliseconds on the deck's third output.
#pragma once

#include "panel/WaveformView.h"

class IRecordBuffer;
class TapedeckViewData;

class TapedeckView : public WaveformView {
 public:
  static constexpr int32_t kCmdTrim = 4021, kCmdCopy = 4025, kCmdCut = 4026, kCmdPaste = 4027;
  static constexpr int32_t kCmdLoadAudio = 4001, kCmdReloadAudio = 4002, kCmdExportAudio = 4003,
                           kCmdOverwriteAudio = 4004;

  explicit TapedeckView(TapedeckViewData* data);

  // On a locked panel a selected deck's view takes Tab to switch between Select and Control.
  bool OnKey(void* data) override;
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;
  // The tape's file name, or "No buffer!".
  void ShowDefaultTitle() override;
  IAudioBuf* GetAudioBuffer() override;
  // A tape with its samples in memory (a tape on disk keeps only a short buffer there).
  bool HasData() override;
  // While the deck records: the write position moved since the last tick.
  bool PollDataChanged() override;
  // The recorded frames; while recording, at least the frames written so far.
  int32_t GetLength() override;
  float GetSampleRate() override;
  float GetReadPosition() override;
  float GetWritePosition() override;
  bool ControlMouseDown(const TPoint& p, uint32_t modifiers) override { return ShowControlPosition(p); }
  bool ControlMouseDrag(const TPoint& p, uint32_t modifiers) override { return ShowControlPosition(p); }
  bool ControlMouseUp(const TPoint& p, uint32_t modifiers) override { return SendControlPosition(p); }

  IRecordBuffer* GetBuffer() const;
  // The clipboard edits of the selection; false when nothing was done.
  bool Copy();
  bool Cut();
  bool Paste();
  bool Trim();
  // The tape's file commands: a file chosen in the open dialog loaded into the tape, the tape
  // reloaded from its file, the memory tape saved under a name chosen in the save dialog, and
  // written back to its own file. Failures are shown and leave the tape as it was.
  void LoadAudio();
  void ReloadAudio();
  void ExportAudio();
  void OverwriteAudio();
  // The enable checks: a memory tape with a file name and changes since its last load or save
  // (reload); a memory tape with content (export); both (overwrite).
  bool CanReload() const;
  bool CanExport() const;
  bool CanOverwrite() const;
  bool ShowControlPosition(const TPoint& p);
  bool SendControlPosition(const TPoint& p);

 private:
  // The selection limited to the recording; false when it starts at or beyond its end.
  bool LimitedSelection(int32_t& start, int32_t& length);
  // A new clipboard buffer of the selection (the stored length), set as the ensemble's; the
  // sample memory's frames of the limited selection are copied into it.
  bool CopyToClipboard();

  float mLastWritePosition = -1.0f;
};
