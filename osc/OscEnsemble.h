// OSC for one ensemble: the port manager the ensemble owns, with the services through which
// received values reach its modules, and the engine hooks that run its block service.
#pragma once

#include <cstdint>

#include "engine/BlockProcessing.h"
#include "osc/OSCPortManager.h"
#include "structure/OscConnections.h"

class TEnsemble;

namespace OSC {
// Audio thread: marks the calling thread as the one that runs the blocks, so that the value
// path's sends from it never wait for a send queue.
void MarkAudioThread();
// The producer kind of the calling thread.
TOSCProducer CurrentProducer();
}  // namespace OSC

// The ensemble's port manager. Starting it through the connection manager installs the module
// services of the OSC dispatch.
class TOSCEnsemblePort : public TOSCPortManager, public IOscServices {
 public:
  explicit TOSCEnsemblePort(TEnsemble* ensemble) : mpEnsemble(ensemble) {}
  // Takes the module services back from the connection manager.
  ~TOSCEnsemblePort() override;

  bool Start() override;

  // IOscServices: the modules of the ensemble.
  bool IsOscEnabled(TSModul* module) override;
  int32_t GetType(TSModul* module) override;
  int32_t GetOutputCount(TSModul* module) override;
  void SetReceiveOutput(TSModul* module, int32_t output, float value) override;
  void SetPosition(TSModul* module, float value) override;
  // An instrument takes the message as internal MIDI (nothing while its MIDI In is off).
  void FeedInstrumentMidi(TSModul* module, int32_t kind, int32_t number, float value) override;
  int32_t GetSyncState() override { return getNetSyncState(); }
  void SetClockReceived() override { TOSCPortManager::SetClockReceived(); }

 private:
  TEnsemble* mpEnsemble;
};

// The port manager of an ensemble, or null.
TOSCPortManager* OscPortOf(const TEnsemble* ensemble);

// The engine's OSC steps: the block service, the transport-reset request and the received
// tempo at the block start, the due messages at the frames they are due, the tempo sent as
// master.
class TOSCEngineHooks : public IEngineHooks {
 public:
  // Not while a block runs.
  void SetPortManager(TOSCPortManager* manager) { mpManager = manager; }
  void BeginBlock(TAudioEngine& engine, int32_t frames) override;
  int32_t Frame(TAudioEngine& engine, int32_t frame) override;
  void TempoChanged(float bpm) override;

 private:
  TOSCPortManager* mpManager = nullptr;
  double mRate = 44100.0;
};
