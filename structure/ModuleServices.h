// What the structure asks of the subsystems above it (engine, control parameters); they install it.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

class TSModul;
class TCtrlParam;
class TAudioFileMap;

// The structure never includes the engine. Every operation it needs on a TModulMem goes
// through this interface; the engine installs its implementation at start-up
// (InstallModuleMemoryService). Without it the defaults answer "nothing": no memory exists
// without the engine, so a module's mpMem stays null.
class IModuleMemoryService {
 public:
  virtual ~IModuleMemoryService() = default;

  // Returns the record, its blocks and its fan-out arrays to the heap they came from.
  virtual void FreeModuleMemory(TModulMem* mem) {}
  // The owning module; null for a released memory or a staged payload.
  virtual TSModul* GetOwner(const TModulMem* mem) const { return nullptr; }
  // Clears the owner pointer, so the fan-out skips the memory from now on.
  virtual void ClearOwner(TModulMem* mem) {}
  // The same for a memory handed to the ensemble's release list: while audio runs, the owner is
  // cleared together with the next rebuilt image, and the answer is true: the module must then
  // outlive that rebuild (its delete goes to the owner-object release list). Otherwise the owner
  // is cleared at once and the answer is false.
  virtual bool ReleaseOwner(TModulMem* mem) {
    ClearOwner(mem);
    return false;
  }
  // Voice count of the memory (0 without memory).
  virtual int32_t GetNumVoices(const TModulMem* mem) const { return 0; }
  // Lanes laid out per cell array: mNumVectors x vector width, or 1 for one voice.
  virtual int32_t GetNumLanes(const TModulMem* mem) const { return 0; }
  // Whether the memory has value cells.
  virtual bool HasValueCells(const TModulMem* mem) const { return false; }
  // Stores the rate factor, and into the rate-factor vector when the factor is not 0.
  virtual void SetRateFactor(TModulMem* mem, float factor) {}
  // Stores the generator state word of the Noise and Random kernels.
  virtual void SetNoiseState(TModulMem* mem, uint32_t state) {}
  // Runs the type's per-voice reset, when it has one, for every voice of the memory.
  virtual void ResetVoices(TModulMem* mem, int32_t typeId) {}
  // Writes value cell `cell` of lane `voice` (the single cell for one voice); bounds checked.
  virtual void SetCellValue(TModulMem* mem, int32_t cell, int32_t voice, float value) {}
  // Points pointer cell `cell` of every lane (spare lanes included) at `value`; nothing when the
  // type has no pointer cell there.
  virtual void SetPointerCell(TModulMem* mem, int32_t cell, void* value) {}
  // The value an audio input reads through input link `input` for `voice`; 0 without links.
  virtual float GetInputValue(const TModulMem* mem, int32_t voice, int32_t input) const { return 0.0f; }
  // Removes every fan-out pair (routine, dest) of every output, keeping the order.
  virtual int32_t RemoveEventDestination(TModulMem* mem, EventRoutine routine, TModulMem* dest) { return 0; }
  // Removes every fan-out pair whose target is dest.
  virtual int32_t RemoveDestinationMemory(TModulMem* mem, TModulMem* dest) { return 0; }
};

// The installed service; never null (a default that does nothing stands in).
IModuleMemoryService& GetModuleMemoryService();
// Installs the engine's service (null restores the default). GUI thread, at start-up.
void SetModuleMemoryService(IModuleMemoryService* service);

// What the structure asks of a control parameter (TCtrlParam belongs to the control
// subsystem, which installs the implementation). Defaults: no ids, nothing deleted.
class ICtrlParamService {
 public:
  virtual ~ICtrlParamService() = default;

  // The connection id a control parameter carries; -1 for none.
  virtual int32_t GetConnectionId(const TCtrlParam* param) const { return -1; }
  virtual int32_t GetSendId(const TCtrlParam* param) const { return 0; }
  virtual void SetSendId(TCtrlParam* param, int32_t id) {}
  virtual int32_t GetAutomationId(const TCtrlParam* param) const { return 0; }
  virtual void SetAutomationId(TCtrlParam* param, int32_t id) {}
  virtual bool IsInternalSendOn(const TCtrlParam* param) const { return false; }
  // Deletes a control parameter that a module owns.
  virtual void DeleteCtrlParam(TCtrlParam* param) {}
};

ICtrlParamService& GetCtrlParamService();
void SetCtrlParamService(ICtrlParamService* service);

// The sample maps of the sampler family (types 220 to 227) belong to the audio-file subsystem,
// which installs the implementation at start-up. Defaults: no map.
class ISampleMapService {
 public:
  virtual ~ISampleMapService() = default;
  virtual TAudioFileMap* CreateSampleMap(TSModul* owner) { return nullptr; }
  virtual void DeleteSampleMap(TAudioFileMap* map) {}
};

ISampleMapService& GetSampleMapService();
void SetSampleMapService(ISampleMapService* service);

// The voice set-up of the sample players (types 220 to 227), installed by the sample kernels at
// start-up; null leaves the voices as the memory was laid out.
using SampleVoiceSetUp = void (*)(TSModul* module);
void SetSampleVoiceSetUp(SampleVoiceSetUp setUp);
SampleVoiceSetUp GetSampleVoiceSetUp();

// The sample import of a sample module ("AKAI Import": the disc import dialog), installed by the
// shell at start-up; null leaves the command without effect.
using SampleImportHook = void (*)(TSModul* module);
void SetSampleImportHook(SampleImportHook hook);
SampleImportHook GetSampleImportHook();

// The engine's control-rate routine of a type for its list (0 A, 1 B, 2 C, 3 the panel views'
// fourth choice) and voice count: the one-voice routine first for one voice, else the routine
// of many voices; null when the type has none in that list (no type has one in the fourth).
// Installed with the kernels at start-up; null answers none.
using ControlRateRoutineLookup = Kernel (*)(int32_t typeId, int32_t list, int32_t voices);
void SetControlRateRoutineLookup(ControlRateRoutineLookup lookup);
ControlRateRoutineLookup GetControlRateRoutineLookup();

// The engine's graph routine of a type for a voice-count variant (KernelTables::kOneVoice or
// kManyVoices), installed with the kernels at start-up; null leaves every module without graph.
using GraphRoutineLookup = GraphRoutine (*)(int32_t typeId, int32_t variant);
void SetGraphRoutineLookup(GraphRoutineLookup lookup);
GraphRoutineLookup GetGraphRoutineLookup();

// The sample memory of the delay types (26, 340..344) and the tape decks (440, 441) belongs to
// the audio-file subsystem, which installs the implementation at start-up. Defaults: no memory.
class IModuleBufferService {
 public:
  virtual ~IModuleBufferService() = default;
  // Creates the type memory that is missing: the delay buffer once the module has voice memory;
  // a tape deck's tape, its two block buffers and its disk stream.
  virtual void CreateTypeMemory(TSModul* module) {}
  // Deletes every buffer the module owns.
  virtual void DeleteTypeMemory(TSModul* module) {}
  // Gives the delay buffer the voice count of the module's voice memory.
  virtual void InitDelayVoices(TSModul* module) {}
  // After the ensemble's sample rate changed: the module's buffers follow it.
  virtual void ResetBuffers(TSModul* module) {}
  // Tape decks: ends a recording and stops the deck; re-initialises the deck from its tape
  // (unless keep) and mirrors the tape's file name; binds the deck to the tape's mode.
  virtual void StopTapedeck(TSModul* module) {}
  virtual void UpdateTapedeck(TSModul* module, bool keep) {}
  virtual void ReinitTapedeckMode(TSModul* module) {}
  // Writes the deck's recording over the audio file its tape belongs to (nothing for an
  // unnamed tape).
  virtual void OverwriteTapedeckFile(TSModul* module) {}
};

IModuleBufferService& GetModuleBufferService();
void SetModuleBufferService(IModuleBufferService* service);
