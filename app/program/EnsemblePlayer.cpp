// The ensemble preparation and the MIDI input shared by the file render and the JACK run.
#include "app/program/EnsemblePlayer.h"

#include "app/program/ProgramAudio.h"
#include "audiofiles/AudioEngineDecks.h"
#include "engine/TAudioEngine.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace app {
namespace {

TSModul* FindChild(TSModul* parent, int type) {
  for (int i = 0; i < parent->mNumChildren; ++i)
    if (parent->mppChild[i]->mType == type) return parent->mppChild[i];
  return nullptr;
}

}  // namespace

EnsemblePlayer::~EnsemblePlayer() {
  if (engine_ == nullptr) return;
  engine_->SetHooks(nullptr);
  if (TEnsemble* ensemble = engine_->GetEnsemble()) ensemble->GetMidiDispatch().SetKeyNotesQueued(false);
}

bool EnsemblePlayer::Prepare(TEnsemble& ensemble, int32_t sampleRate, std::string& error, ChainedEngineHooks* front) {
  if (engine_ != nullptr) engine_->SetHooks(nullptr);
  engine_ = nullptr;
  TSModul* root = ensemble.GetRootModule();
  // Without an Audio Out the ensemble plays silence (the run warns of it).
  TSModul* aout = root != nullptr ? FindChild(root, kTypeAudioOut) : nullptr;
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  if (engine == nullptr) return error = "no audio engine", false;
  if (TSModul* ain = FindChild(root, kTypeAudioIn)) engine->SetAudioInModule(ain);
  engine->SetAudioOutModule(aout);
  osc_.SetPortManager(ensemble.GetOscPortManager());
  files_.Attach(ensemble.GetMidiFilePlayer(), dynamic_cast<AudioEngineDecks*>(engine->GetDecks()));
  files_.SetNext(&osc_);
  bridgeMidi_.SetRoot(root_ != nullptr ? root_ : &GetProgramRoot());
  bridgeMidi_.SetNext(&files_);
  midi_.SetNext(&bridgeMidi_);
  if (front != nullptr) front->SetNext(&midi_);
  engine->SetHooks(front != nullptr ? static_cast<IEngineHooks*>(front) : &midi_);
  // The modules follow a rate other than the ensemble's as they do when the device changes it.
  if (ensemble.GetSampleRate() != sampleRate) ensemble.SetSampleRate(sampleRate, true);
  engine->UpdateAfterChange(root);
  // The computer keyboard's notes reach the voices on the audio thread, through the hooks.
  ensemble.GetMidiDispatch().SetKeyNotesQueued(true);
  engine_ = engine;
  rate_ = sampleRate;
  return true;
}

void EnsemblePlayer::Message(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
  midi_.Add(frame, 0, status, data1, data2);
}

void EnsemblePlayer::NoteOn(int32_t note, int32_t velocity, int32_t frame) {
  Message(frame, 0x90, static_cast<uint8_t>(note & 0x7F), static_cast<uint8_t>(velocity & 0x7F));
}

void EnsemblePlayer::NoteOff(int32_t note, int32_t frame) {
  Message(frame, 0x80, static_cast<uint8_t>(note & 0x7F), 0);
}

void EnsemblePlayer::PolyAftertouch(int32_t note, int32_t pressure, int32_t frame) {
  Message(frame, 0xA0, static_cast<uint8_t>(note & 0x7F), static_cast<uint8_t>(pressure & 0x7F));
}

}  // namespace app
