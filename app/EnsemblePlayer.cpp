// The ensemble preparation and the note adapter shared by the file render and the JACK run.
#include "app/EnsemblePlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace app {
namespace {

// Looks at direct children only and returns the first match; a negative signalMode accepts either
// mode.
TSModul* FindChild(TSModul* parent, int type, int signalMode = -1) {
  for (int i = 0; i < parent->mNumChildren; ++i) {
    TSModul* c = parent->mppChild[i];
    if (c->mType == type && (signalMode < 0 || c->mSignalMode == signalMode)) return c;
  }
  return nullptr;
}

}  // namespace

bool EnsemblePlayer::Prepare(TEnsemble& ensemble, int32_t sampleRate, std::string& error) {
  // Clearing first means a failed Prepare leaves no engine and no voices, so NoteOn then returns
  // without doing anything.
  voices_.clear();
  engine_ = nullptr;
  TSModul* root = ensemble.GetRootModule();
  TSModul* aout = root != nullptr ? FindChild(root, kTypeAudioOut) : nullptr;
  if (aout == nullptr) return error = "the ensemble has no Audio Out", false;
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  if (engine == nullptr) return error = "no audio engine", false;
  if (TSModul* ain = FindChild(root, kTypeAudioIn)) engine->SetAudioInModule(ain);
  engine->SetAudioOutModule(aout);
  engine->UpdateAfterChange(root);
  // The modules follow a rate other than the ensemble's as they do when the device changes it.
  if (ensemble.GetSampleRate() != sampleRate) ensemble.SetSampleRate(sampleRate, true);
  // Voices store mpMem pointers, so they are collected after the update and the rate change. An
  // instrument lacking either memory is skipped.
  for (int i = 0; i < root->mNumChildren; ++i) {
    TSModul* ins = root->mppChild[i];
    if (ins->mType != kTypeInstrument || ins->mpInstr == nullptr) continue;
    TSModul* osc = FindChild(ins, 170);
    TSModul* gain = FindChild(ins, 110, kSignalEvent);
    if (osc != nullptr && gain != nullptr && osc->mpMem != nullptr && gain->mpMem != nullptr)
      voices_.push_back({ins->mpInstr, osc->mpMem, gain->mpMem});
  }
  if (voices_.empty()) return error = "the ensemble has no instrument with a Sawtooth and a gain cell", false;
  engine_ = engine;
  rate_ = sampleRate;
  return true;
}

// A free voice beats a sounding one, and among equals the lowest age wins: with eight voices
// sounding at ages 1 to 8, the one aged 1 is taken over.
void EnsemblePlayer::NoteOn(int32_t note, int32_t velocity) {
  Voice* pick = nullptr;
  for (Voice& v : voices_)
    if (pick == nullptr || (v.note < 0) > (pick->note < 0) || ((v.note < 0) == (pick->note < 0) && v.age < pick->age))
      pick = &v;
  if (pick == nullptr) return;
  // A voice taken over must end its old note first, since its note field is about to be
  // overwritten.
  if (pick->note >= 0) pick->instr->NoteOff(pick->note, 0.0f);
  pick->instr->NoteOn(note, static_cast<float>(velocity) / 127.0f);
  pick->note = note;
  pick->age = ++clock_;
  const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
  // The step is twice the frequency over the rate: note 69 is 440 Hz, giving 880 / 44100, about
  // 0.01995.
  pick->osc->SetCellValue(0, 0, static_cast<float>(2.0 * hz / rate_));
  // Velocity 127 gives a target of 0.1 and velocity 0 gives 0.04, so eight full voices have
  // targets adding up to 0.8.
  pick->target = 0.1f * (0.4f + 0.6f * static_cast<float>(velocity) / 127.0f);
}

// Releases every voice holding the note, as repeated NoteOn calls may have given it several. The
// voice counts as free at once, though its level is still fading; a new note continues from that
// level.
void EnsemblePlayer::NoteOff(int32_t note) {
  for (Voice& v : voices_) {
    if (v.note != note) continue;
    v.instr->NoteOff(note, 0.0f);
    v.note = -1;
    v.target = 0.0f;
  }
}

void EnsemblePlayer::Block(int32_t frames) {
  // For 64 frames at 44100 Hz, attack is 64 / 441, about 0.145, so a rise from zero takes seven
  // blocks. Release is about 0.0058 of the remaining distance per block.
  const float attack = static_cast<float>(frames) / (0.010f * rate_);
  const float release = 1.0f - std::exp(-static_cast<float>(frames) / (0.25f * rate_));
  for (Voice& v : voices_) {
    // Rising is linear and min stops it at the target. Falling is exponential, and also applies
    // when a voice is reused with a lower target.
    v.level = v.target > v.level ? std::min(v.target, v.level + attack * v.target) : v.level + (v.target - v.level) * release;
    v.gain->SetCellValue(0, 0, v.level);
  }
}

}  // namespace app
