/*
 * Draws on the module's record buffer, which is fetched again for each call rather than kept, so
 * its absence is handled as null in many places. HandleCommand works out whether a command is
 * possible, runs it only in mode 0, and answers with that enable state. Cut, Paste and Trim share
 * one path: the selection is limited to the recording, a silent tape of the same shape is created
 * and filled, and PutEditedTape receives it with its recorded length. The file commands go through
 * the file dialogs to the buffer or the module.
 */
#include "panel/TapedeckView.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audiofiles/AudioBuf.h"
#include "audiofiles/RecordBuffer.h"
#include "audiofiles/TapedeckKernels.h"
#include "base/MessageBox.h"
#include "panel/ParamsViewData.h"
#include "qb/ProgramFileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/FileDialog.h"
#include "wka/KeyCodes.h"

namespace {

constexpr int32_t kClipboardLastWord = 10;

// Sample size alone does not decide this: a 32-bit float and a 32-bit integer both take 4 bytes
// but cannot be copied into each other byte by byte.
bool SameLayout(const IAudioBuf& a, const IAudioBuf& b) {
  return a.IsInterleaved() == b.IsInterleaved() && a.GetBytesPerSample() == b.GetBytesPerSample() &&
         a.IsFloat() == b.IsFloat() && a.GetNumChannels() == b.GetNumChannels();
}

// Frames [from, from + count) of src into [to, to + count) of dst, channels below `channels`;
// both ranges lie inside their buffers.
void CopyFrames(IAudioBuf& dst, int32_t to, const IAudioBuf& src, int32_t from, int32_t count, int32_t channels) {
  // This also stops a negative count, which would turn into a huge size in the byte calculations
  // below.
  if (count <= 0) return;
  // The block copy needs the full channel count, because interleaved frames hold their channels
  // side by side and a subset would leave gaps.
  if (SameLayout(dst, src) && channels == src.GetNumChannels()) {
    const size_t bytes = static_cast<size_t>(src.GetBytesPerSample());
    if (src.IsInterleaved() != 0) {
      // One move covers all channels: 100 stereo frames of 2-byte samples are 400 bytes.
      std::memmove(dst.GetSamplePtr(to, 0), src.GetSamplePtr(from, 0), bytes * static_cast<size_t>(channels) * count);
    } else {
      // Without interleaving each channel is its own run of samples, so it needs its own move.
      for (int32_t c = 0; c < channels; ++c)
        std::memmove(dst.GetSamplePtr(to, c), src.GetSamplePtr(from, c), bytes * static_cast<size_t>(count));
    }
    return;
  }
  // Differing layouts go sample by sample through GetSample and SetSample, which deal with each
  // buffer's own format.
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < count; ++i) dst.SetSample(to + i, src.GetSample(from + i, c), c);
}

// An empty (silent) tape of the same format, rate, frames and margins; null when it cannot be had.
IAudioBuf* NewTapeLike(const IAudioBuf& tape) {
  // Running out of memory becomes a null result, so an edit can give up while the current tape is
  // still in place.
  try {
    return CreateAudioBuf(tape.IsFloat(), tape.IsInterleaved(), tape.GetBitsPerSample(), tape.GetNumChannels(),
                          tape.GetSampleRate(), tape.GetNumFrames(), tape.GetMargin());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

TapedeckView::TapedeckView(TapedeckViewData* data) : WaveformView(data) {
  StartWaveformViewSettings(mpParams, TWaveformViewParams::kEditSelect);
  ShowDefaultTitle();
}

IRecordBuffer* TapedeckView::GetBuffer() const { return mpModule != nullptr ? mpModule->mpRecordBuffer : nullptr; }

IAudioBuf* TapedeckView::GetAudioBuffer() {
  IRecordBuffer* b = GetBuffer();
  return b != nullptr ? b->GetAudioBuf() : nullptr;
}

bool TapedeckView::HasData() {
  IRecordBuffer* b = GetBuffer();
  return b != nullptr && b->GetAudioBuf() != nullptr && !b->IsDiskMode();
}

bool TapedeckView::PollDataChanged() {
  const float w = GetWritePosition();
  // Moves between two negative positions are ignored, but a step from 500 to -1 still counts, so
  // the end of a recording is reported once more.
  const bool changed = w != mLastWritePosition && (w >= 0.0f || mLastWritePosition >= 0.0f);
  mLastWritePosition = w;
  return changed;
}

int32_t TapedeckView::GetLength() {
  IRecordBuffer* b = GetBuffer();
  if (b == nullptr) return 0;
  int32_t len = b->GetRecordedFrames();
  const float w = GetWritePosition();
  // The write position can be ahead of the recorded count: with 1000 recorded frames and a write
  // position of 1500.7 the length is 1500, which the clamp below cuts to 1200 if the memory holds
  // 1200 frames. Without memory it is 0.
  if (w > static_cast<float>(len)) len = static_cast<int32_t>(w);
  const IAudioBuf* memory = b->GetAudioBuf();
  return std::clamp(len, 0, memory != nullptr ? memory->GetNumFrames() : 0);
}

float TapedeckView::GetReadPosition() {
  return mpModule != nullptr ? tapedeck::TapedeckReadPosition(mpModule->mpMem) : -1.0f;
}

float TapedeckView::GetWritePosition() {
  return mpModule != nullptr ? tapedeck::TapedeckWritePosition(mpModule->mpMem) : -1.0f;
}

float TapedeckView::GetSampleRate() {
  IAudioBuf* memory = GetAudioBuffer();
  return memory != nullptr ? static_cast<float>(memory->GetSampleRate()) : 0.0f;
}

void TapedeckView::ShowDefaultTitle() {
  if (mpParams == nullptr) return;
  IRecordBuffer* b = GetBuffer();
  if (b == nullptr) {
    mpParams->SetTitle(TStr("No buffer!"));
    return;
  }
  const VM::QB::FileName& name = b->GetFileName();
  mpParams->SetTitle(TStr::FromStd(name.name() + name.extension()));
}

bool TapedeckView::OnKey(void* data) {
  if (mpModule != nullptr && mpModule->mSelected != 0 && IsPanelLocked()) {
    // Only the low 16 bits of the key word are compared with Tab. The result is false even after
    // Tab has changed the mode, and the waveform view's own key handling is not reached in this
    // state.
    if (data != nullptr && mpParams != nullptr && (*static_cast<const uint32_t*>(data) & 0xFFFFu) == static_cast<uint32_t>(VM::WKA::KeyCode::kTab))
      mpParams->CycleEditMode();
    return false;
  }
  return WaveformView::OnKey(data);
}

// Needs mpParams to be set. The outputs are written even when the result is false, so callers use
// them only after true. With 1000 frames, a selection of 300 from 900 is cut to 100, and one
// starting at 1000 is refused.
bool TapedeckView::LimitedSelection(int32_t& s, int32_t& n) {
  const int32_t len = GetLength();
  s = mpParams->GetSelectionStart();
  n = mpParams->GetSelectionLength();
  if (s >= len) return false;
  // The subtraction is done in 64 bits so that it cannot overflow before the minimum is taken.
  n = static_cast<int32_t>(std::min<int64_t>(n, int64_t{len} - s));
  return n > 0;
}

bool TapedeckView::CopyToClipboard() {
  IAudioBuf* memory = GetAudioBuffer();
  TEnsemble* ensemble = mpModule != nullptr ? mpModule->mpEnsemble : nullptr;
  if (memory == nullptr || ensemble == nullptr || mpParams == nullptr) return false;
  // The clip gets the full selection length, not the limited one: if 300 frames are selected and
  // only 100 lie inside the recording, the clip has 300 frames and the last 200 stay silent.
  const int32_t stored = std::max(mpParams->GetSelectionLength(), 0);
  IAudioBuf* clip = nullptr;
  try {
    clip = CreateAudioBuf(memory->IsFloat(), memory->IsInterleaved(), memory->GetBitsPerSample(),
                          memory->GetNumChannels(), memory->GetSampleRate(), stored, kClipboardLastWord);
  } catch (const std::bad_alloc&) {
    clip = nullptr;
  }
  if (clip == nullptr) return false;
  // The clip is handed over before it is filled, and the copy below still writes through the same
  // pointer, so the ensemble must keep this very buffer. The previous clipboard is replaced even
  // if the limited selection turns out to be empty.
  ensemble->SetAudioClipboard(clip);
  int32_t s = 0, n = 0;
  if (LimitedSelection(s, n)) CopyFrames(*clip, 0, *memory, s, n, memory->GetNumChannels());
  return true;
}

bool TapedeckView::Copy() { return CopyToClipboard(); }

bool TapedeckView::Cut() {
  IRecordBuffer* b = GetBuffer();
  // The copy comes first, so nothing is removed unless its frames are on the clipboard. It has
  // also checked the sample memory and mpParams, which the lines below use without a test.
  if (b == nullptr || !CopyToClipboard()) return false;
  int32_t s = 0, n = 0;
  if (!LimitedSelection(s, n)) return false;
  // This refers to the tape that PutEditedTape replaces, so it must not be read after that call.
  const IAudioBuf& memory = *b->GetAudioBuf();
  IAudioBuf* tape = NewTapeLike(memory);
  if (tape == nullptr) return false;
  const int32_t frames = memory.GetNumFrames(), channels = memory.GetNumChannels();
  CopyFrames(*tape, 0, memory, 0, s, channels);
  // Closes the gap. With 1000 frames and a cut of 300 from 200, frames 500 to 999 move to 200 to
  // 699 and 700 to 999 stay silent; the tape keeps its size and only the recorded length drops by
  // 300.
  CopyFrames(*tape, s, memory, s + n, frames - (s + n), channels);
  mpParams->SetSelection(s, 0);
  b->PutEditedTape(tape, b->GetRecordedFrames() - n);
  mPictureDirty = true;
  return true;
}

// Overwrites the selection instead of inserting, so nothing after it moves and the recorded length
// stays the same.
bool TapedeckView::Paste() {
  IRecordBuffer* b = GetBuffer();
  TEnsemble* ensemble = mpModule != nullptr ? mpModule->mpEnsemble : nullptr;
  IAudioBuf* clip = ensemble != nullptr ? ensemble->GetAudioClipboard() : nullptr;
  // An empty clipboard has no frames to repeat.
  if (b == nullptr || b->GetAudioBuf() == nullptr || clip == nullptr || clip->GetNumFrames() <= 0) return false;
  int32_t s = 0, n = 0;
  if (!LimitedSelection(s, n)) return false;
  const IAudioBuf& memory = *b->GetAudioBuf();
  IAudioBuf* tape = NewTapeLike(memory);
  if (tape == nullptr) return false;
  const int32_t channels = memory.GetNumChannels();
  // The whole tape is copied first, so frames outside the selection and channels the clip does not
  // have keep their sound.
  CopyFrames(*tape, 0, memory, 0, memory.GetNumFrames(), channels);
  const int32_t shared = std::min(clip->GetNumChannels(), channels);
  const int32_t length = clip->GetNumFrames();
  // Samples of the same form are copied as they are: a conversion to float and back would
  // change them.
  const bool raw = clip->IsFloat() == memory.IsFloat() && clip->GetBytesPerSample() == memory.GetBytesPerSample();
  const size_t bytes = static_cast<size_t>(memory.GetBytesPerSample());
  for (int32_t c = 0; c < shared; ++c) {
    for (int32_t i = 0; i < n; ++i) {
      if (raw) {
        // The clip repeats until the selection is full: with 100 clip frames and 250 selected, the
        // last 50 take clip frames 0 to 49. A longer clip is cut off. Pointers are fetched per
        // sample, so the two buffers may differ in interleaving.
        std::memcpy(tape->GetSamplePtr(s + i, c), clip->GetSamplePtr(i % length, c), bytes);
      } else {
        tape->SetSample(s + i, clip->GetSampleWrapped(i, c), c);
      }
    }
  }
  b->PutEditedTape(tape, b->GetRecordedFrames());
  mPictureDirty = true;
  return true;
}

bool TapedeckView::Trim() {
  IRecordBuffer* b = GetBuffer();
  if (b == nullptr || b->GetAudioBuf() == nullptr || mpParams == nullptr) return false;
  // Taken before the limit is applied, because the selection keeps its full length after the trim:
  // 300 selected with 100 inside the recording leaves 300 selected from 0, while the recorded
  // length becomes 100.
  const int32_t before = mpParams->GetSelectionLength();
  int32_t s = 0, n = 0;
  if (!LimitedSelection(s, n)) return false;
  const IAudioBuf& memory = *b->GetAudioBuf();
  IAudioBuf* tape = NewTapeLike(memory);
  if (tape == nullptr) return false;
  CopyFrames(*tape, 0, memory, s, n, memory.GetNumChannels());
  mpParams->SetSelection(0, before);
  b->PutEditedTape(tape, n);
  mPictureDirty = true;
  return true;
}

bool TapedeckView::CanReload() const {
  const IRecordBuffer* b = GetBuffer();
  return b != nullptr && !b->IsDiskMode() && b->HasFileName() && b->IsModified();
}

bool TapedeckView::CanExport() const {
  const IRecordBuffer* b = GetBuffer();
  return b != nullptr && !b->IsDiskMode() && b->HasContent();
}

bool TapedeckView::CanOverwrite() const { return CanReload() && CanExport(); }

void TapedeckView::LoadAudio() {
  // OpenOrCreate is called on the concrete class, so another kind of buffer ends the command
  // before the dialog appears.
  auto* tape = dynamic_cast<TRecordBuffer*>(GetBuffer());
  if (tape == nullptr) return;
  VM::QB::FileName file;
  if (!VM::WKA::ChooseFileToOpen("Open Audio File", VM::QB::gFileGroupAudioFiles, file)) return;
  tape->OpenOrCreate(file);
  ShowDefaultTitle();
  mPictureDirty = true;
}

void TapedeckView::ReloadAudio() {
  IRecordBuffer* b = GetBuffer();
  if (b == nullptr) return;
  // A reload can throw; catching it here turns the failure into a message, and the picture is
  // redrawn in either case.
  try {
    b->ReloadIfNamed();
  } catch (const std::exception& e) {
    // Same report as a load through the open dialog.
    ShowMessageTextOk("Couldn't load " + b->GetFileName().path() + "!\n" + e.what());
  }
  mPictureDirty = true;
}

void TapedeckView::ExportAudio() {
  IRecordBuffer* b = GetBuffer();
  if (b == nullptr) return;
  // The dialog starts from the tape's current name and hands the chosen one back in the same
  // variable.
  VM::QB::FileName file = b->GetFileName();
  if (!VM::WKA::ChooseFileToSave("Save Audio File", VM::QB::gFileGroupAudioFiles, file)) return;
  b->Save(file);
  ShowDefaultTitle();
}

void TapedeckView::OverwriteAudio() {
  if (mpModule != nullptr) mpModule->OverwriteTapedeckFile();
}

bool TapedeckView::ShowControlPosition(const TPoint& p) {
  const int32_t index = ScreenToIndex(p);
  IAudioBuf* memory = GetAudioBuffer();
  if (memory == nullptr || mpParams == nullptr) return true;
  const TStr at = mpParams->mXUnits.FormatValue(static_cast<float>(index), false);
  mpParams->SetTitle(TStr::FromStd("Control Position X = " + at.ToStd()));
  const float rate = GetSampleRate();
  // A non-null memory implies a non-null mpModule, since GetBuffer gives null without a module.
  // The rate test prevents a division by zero; index 22050 at 44100 Hz sends 500 ms.
  if (mpParams->mTitleStyle == 2 && rate > 0.0f) mpModule->SetEventOutput(2, 2, static_cast<float>(index) / rate * 1000.0f);
  return true;
}

// Sends the final position, then puts the file name back, so the position title does not outlast
// the drag.
bool TapedeckView::SendControlPosition(const TPoint& p) {
  ShowControlPosition(p);
  ShowDefaultTitle();
  return true;
}

bool TapedeckView::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  if (mpParams == nullptr || mpModule == nullptr) return WaveformView::HandleCommand(id, mode, value);
  if (value != nullptr) *value = 0;
  const bool run = mode == 0;
  const bool data = HasData();
  // These states are taken before the command runs, so Cut, which empties the selection, still
  // answers as it was when the command came in.
  const bool selected = data && mpParams->GetSelectionLength() > 0;
  TEnsemble* ensemble = mpModule->mpEnsemble;
  switch (id) {
    case kCmdCopy:
      if (run && selected) Copy();
      return AnswerCommand(mode, value, selected, false);
    case kCmdCut:
      if (run && selected) Cut();
      return AnswerCommand(mode, value, selected, false);
    case kCmdPaste: {
      // Only the presence of a clipboard is tested here; one without frames is turned away inside
      // Paste.
      const bool full = ensemble != nullptr && ensemble->GetAudioClipboard() != nullptr;
      if (run && selected && full) Paste();
      return AnswerCommand(mode, value, selected && full, false);
    }
    case kCmdTrim:
      if (run && selected) Trim();
      return AnswerCommand(mode, value, selected, false);
    case kCmdLoadAudio: {
      const bool tape = GetBuffer() != nullptr;
      if (run && tape) LoadAudio();
      return AnswerCommand(mode, value, tape, false);
    }
    case kCmdReloadAudio: {
      const bool can = CanReload();
      if (run && can) ReloadAudio();
      return AnswerCommand(mode, value, can, false);
    }
    case kCmdExportAudio: {
      const bool can = CanExport();
      if (run && can) ExportAudio();
      return AnswerCommand(mode, value, can, false);
    }
    case kCmdOverwriteAudio: {
      const bool can = CanOverwrite();
      if (run && can) OverwriteAudio();
      return AnswerCommand(mode, value, can, false);
    }
    default:
      return WaveformView::HandleCommand(id, mode, value);
  }
}
