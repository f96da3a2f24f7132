/*
 * Shows the waveform of the sample-map entry the module currently displays. PollDataChanged
 * compares that entry's buffer with the remembered mpLastBuffer, and length, sample rate and
 * HasData are answered from the remembered one, so a new sample counts only after a poll.
 * UpdateRanges therefore polls before the base class updates its ranges.
 */
#include "panel/SamplerView.h"

#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "base/MessageBox.h"
#include "panel/ParamsViewData.h"
#include "qb/ProgramFileTypes.h"
#include "structure/TSModul.h"
#include "wka/FileDialog.h"

SamplerView::SamplerView(SamplerViewData* data) : WaveformView(data) {
  StartWaveformViewSettings(mpParams, TWaveformViewParams::kEditNone);
  ShowDefaultTitle();
  // With null remembered, the first poll that finds a buffer counts as a change.
  mpLastBuffer = nullptr;
}

IAudioBuf* SamplerView::CurrentBuffer() const {
  if (mpModule == nullptr) return nullptr;
  // The acquire load pairs with a release store of the pointer, making what was written to the
  // entry before that store visible here.
  const TAudioFileMapEntry* entry = mpModule->mpDisplayedEntry.load(std::memory_order_acquire);
  const TAudioFileBuf* file = entry != nullptr ? entry->GetBuffer() : nullptr;
  return file != nullptr ? file->GetAudioBuf() : nullptr;
}

void SamplerView::ShowDefaultTitle() {
  if (mpParams == nullptr || mpModule == nullptr) return;
  std::string t;
  if (TAudioFileMap* map = mpModule->mpSampleMap) {
    t = map->GetName() + " - ";
    const TAudioFileMapEntry* entry = mpModule->mpDisplayedEntry.load(std::memory_order_acquire);
    // The file name is added only when the map has several entries and the displayed one has a
    // buffer; without a map the title becomes empty.
    if (map->GetNumEntries() > 1 && entry != nullptr && entry->GetBuffer() != nullptr) {
      const VM::QB::FileName& name = entry->GetBuffer()->GetFileName();
      t += name.name() + name.extension();
    }
  }
  mpParams->SetTitle(TStr::FromStd(t));
}

bool SamplerView::PollDataChanged() {
  IAudioBuf* b = CurrentBuffer();
  bool changed = false;
  if (b != mpLastBuffer) {
    ShowDefaultTitle();
    mpLastBuffer = b;
    changed = true;
  }
  // Runs after mpLastBuffer is updated, because GetSampleRate reads the rate through it.
  if (b != nullptr && mpParams != nullptr && mpParams->mXUnits.SetSampleRate(GetSampleRate())) changed = true;
  return changed;
}

int32_t SamplerView::GetLength() {
  IAudioBuf* b = GetAudioBuffer();
  return b != nullptr ? b->GetNumFrames() : 0;
}

float SamplerView::GetSampleRate() {
  IAudioBuf* b = GetAudioBuffer();
  return b != nullptr ? static_cast<float>(b->GetSampleRate()) : 44100.0f;
}

bool SamplerView::UpdateRanges() {
  const bool polled = PollDataChanged();
  // Called in its own statement so that a change found by the poll cannot short-circuit the base
  // update.
  const bool changed = WaveformView::UpdateRanges();
  if (polled || changed) mPictureDirty = true;
  return polled || changed;
}

void SamplerView::GetLoopRange(float& start, float& end) {
  // Both ends far below frame 0 stand for no loop.
  start = end = -1.0e6f;
  const TAudioFileMapEntry* entry = mpModule != nullptr ? mpModule->mpDisplayedEntry.load(std::memory_order_acquire) : nullptr;
  if (entry == nullptr || entry->mLoopOn == 0 || CurrentBuffer() == nullptr) return;
  start = static_cast<float>(entry->mLoopStart);
  end = static_cast<float>(entry->mLoopEnd);
}

void SamplerView::LoadAudioOrMap() {
  TAudioFileMap* map = mpModule != nullptr ? mpModule->mpSampleMap : nullptr;
  if (map == nullptr) return;
  VM::QB::FileName file;
  if (!VM::WKA::ChooseFileToOpen("Open Audio File or Map File",
                                 {VM::QB::gFileGroupAudioFiles, VM::QB::gFileGroupSampleMaps}, file))
    return;
  try {
    // A false result leaves quietly and an exception shows its text; either way the views and
    // title are not refreshed.
    if (!map->LoadMapFile(file)) return;
  } catch (const std::exception& e) {
    ShowMessageTextOk(e.what());
    return;
  }
  mpModule->UpdateViews(0);
  mpModule->RefreshStructureWindow();
  ShowDefaultTitle();
  mPictureDirty = true;
}

bool SamplerView::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  if (id != kCmdLoadAudioOrMap || mpModule == nullptr) return WaveformView::HandleCommand(id, mode, value);
  const bool map = mpModule->mpSampleMap != nullptr;
  // Only mode 0 loads; in the other modes the presence of a map is just passed on to the answer.
  if (mode == 0 && map) LoadAudioOrMap();
  return AnswerCommand(mode, value, map, false);
}
