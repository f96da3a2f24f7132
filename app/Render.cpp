// Headless rendering in blocks, with the note adapter that plays the demo instrument's voices.
#include "app/Render.h"

#include <algorithm>
#include <cmath>

#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/Port.h"
#include "structure/TSModul.h"

namespace app {
namespace {

constexpr int32_t kBlock = 64;

TSModul* FindChild(TSModul* parent, int type, int signalMode = -1) {
  for (int i = 0; i < parent->mNumChildren; ++i) {
    TSModul* c = parent->mppChild[i];
    if (c->mType == type && (signalMode < 0 || c->mSignalMode == signalMode)) return c;
  }
  return nullptr;
}

// One playable voice: an instrument with its Sawtooth and gain-cell memories.
struct Voice {
  TInstr* instr;
  TModulMem* osc;
  TModulMem* gain;
  int32_t note = -1;
  float level = 0.0f, target = 0.0f;
  uint64_t age = 0;
};

// Notes reach each voice through TInstr's note functions. The MIDI note source modules have no
// note handlers yet, so the adapter sets the voice's oscillator step and runs an attack/release
// gain itself, once per block. A note takes a free voice, else the oldest.
class NoteVoiceAdapter {
 public:
  NoteVoiceAdapter(std::vector<Voice> voices, int32_t rate) : voices_(std::move(voices)), rate_(rate) {}

  void NoteOn(int32_t note, int32_t velocity) {
    Voice* pick = nullptr;
    for (Voice& v : voices_)
      if (pick == nullptr || (v.note < 0) > (pick->note < 0) ||
          ((v.note < 0) == (pick->note < 0) && v.age < pick->age))
        pick = &v;
    if (pick == nullptr) return;
    if (pick->note >= 0) pick->instr->NoteOff(pick->note, 0.0f);
    pick->instr->NoteOn(note, static_cast<float>(velocity) / 127.0f);
    pick->note = note;
    pick->age = ++clock_;
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    pick->osc->SetCellValue(0, 0, static_cast<float>(2.0 * hz / rate_));
    pick->target = 0.1f * (0.4f + 0.6f * static_cast<float>(velocity) / 127.0f);
  }
  void NoteOff(int32_t note) {
    for (Voice& v : voices_) {
      if (v.note != note) continue;
      v.instr->NoteOff(note, 0.0f);
      v.note = -1;
      v.target = 0.0f;
    }
  }
  // Moves each voice's gain a block toward its target: ~10 ms attack, ~250 ms release.
  void Block(int32_t frames) {
    const float attack = static_cast<float>(frames) / (0.010f * rate_);
    const float release = 1.0f - std::exp(-static_cast<float>(frames) / (0.25f * rate_));
    for (Voice& v : voices_) {
      v.level = v.target > v.level ? std::min(v.target, v.level + attack * v.target)
                                   : v.level + (v.target - v.level) * release;
      v.gain->SetCellValue(0, 0, v.level);
    }
  }

 private:
  std::vector<Voice> voices_;
  int32_t rate_;
  uint64_t clock_ = 0;
};

}  // namespace

bool RenderEnsemble(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& events, double tailSeconds,
                    RenderResult& result, std::string& error) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* aout = root != nullptr ? FindChild(root, kTypeAudioOut) : nullptr;
  if (aout == nullptr) return error = "the ensemble has no Audio Out", false;
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  if (engine == nullptr) return error = "no audio engine", false;
  // The file loader leaves the voice counts read with each instrument pending; apply them.
  for (int i = 0; i < root->mNumChildren; ++i)
    if (root->mppChild[i]->mpInstr != nullptr) root->mppChild[i]->mpInstr->ApplyStoredVoiceCounts(true);
  // A loaded Audio Out comes back with input-link index 0 on all its inputs, so every channel
  // reads the last input; give each input its own link as a built one has.
  for (int i = 0; i < aout->mNumInPorts; ++i) aout->mppInPort[i]->mRoutineId = i;
  engine->SetAudioOutModule(aout);
  engine->UpdateAfterChange(root);
  std::vector<Voice> voices;
  for (int i = 0; i < root->mNumChildren; ++i) {
    TSModul* ins = root->mppChild[i];
    if (ins->mType != kTypeInstrument || ins->mpInstr == nullptr) continue;
    TSModul* osc = FindChild(ins, 170);
    TSModul* gain = FindChild(ins, 110, kSignalEvent);
    if (osc != nullptr && gain != nullptr && osc->mpMem != nullptr && gain->mpMem != nullptr)
      voices.push_back({ins->mpInstr, osc->mpMem, gain->mpMem});
  }
  if (voices.empty()) return error = "the ensemble has no instrument with a Sawtooth and a gain cell", false;

  const int32_t rate = 44100;
  result.sampleRate = rate;
  NoteVoiceAdapter notes(std::move(voices), rate);
  const double end = (events.empty() ? 0.0 : events.back().seconds) + tailSeconds;
  if (!(end <= kMaxRenderSeconds)) {
    error = "the MIDI file plays longer than " + std::to_string(static_cast<int>(kMaxRenderSeconds)) + " s";
    return false;
  }
  const int64_t total = static_cast<int64_t>(std::ceil(end * rate));
  result.samples.assign(static_cast<size_t>(total) * 2, 0.0f);
  std::vector<float> left(kBlock), right(kBlock);
  size_t next = 0;
  for (int64_t pos = 0; pos < total;) {
    // Events due at this position, then a block up to the next event.
    while (next < events.size() && static_cast<int64_t>(events[next].seconds * rate) <= pos) {
      const MidiNoteEvent& e = events[next++];
      if (e.on) notes.NoteOn(e.note, e.velocity);
      else notes.NoteOff(e.note);
    }
    int64_t stop = std::min<int64_t>(total, pos + kBlock);
    if (next < events.size()) stop = std::min(stop, std::max(pos + 1, static_cast<int64_t>(events[next].seconds * rate)));
    const int32_t frames = static_cast<int32_t>(stop - pos);
    notes.Block(frames);
    float* outs[2] = {left.data(), right.data()};
    engine->ProcessBlock(nullptr, outs, 0, 2, frames);
    for (int32_t i = 0; i < frames; ++i) {
      result.samples[static_cast<size_t>(pos + i) * 2] = left[static_cast<size_t>(i)];
      result.samples[static_cast<size_t>(pos + i) * 2 + 1] = right[static_cast<size_t>(i)];
    }
    pos = stop;
  }
  return true;
}

}  // namespace app
