// Structures rendered by the back-end comparison test and the engine benchmark: the engine tests'
// small chains, and long chains of representative module types at a voice count.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/CoreKernels.h"
#include "engine/EngineTestSupport.h"
#include "engine/SharedTables.h"

namespace audioloopfixtures {

using enginetest::AddAudio;
using enginetest::Connect;
using enginetest::EngineFixture;

// Called before every block with the frame count rendered so far (drives event-rate cells).
using BlockDriver = std::function<void(int32_t firstFrame)>;

// Audio In -> "T" -> one-input Adder -> Audio Out channel 0, in the root.
inline BlockDriver BuildMonoChain(EngineFixture& f) {
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* t = AddAudio(f.root, CoreKernels::kTypeUnitDelay);
  TSModul* add = AddAudio(f.root, 110, 1);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  Connect(ain, 0, t, 0);
  Connect(t, 0, add, 0);
  Connect(add, 0, aout, 0);
  f.engine->SetAudioInModule(ain);
  f.engine->SetAudioOutModule(aout);
  f.engine->UpdateAfterChange(f.root);
  return {};
}

// A one-voice instrument between device channel 1 in and channel 3 out, through its terminals.
inline BlockDriver BuildInstrumentThroughTerminals(EngineFixture& f) {
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* ins = porttest::AddInstrument(f.root, 1, 1, 1, kPolyAudio);
  TSModul* tin = porttest::AddTerminal(ins, kTypeIn, 0);
  TSModul* t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
  TSModul* add = AddAudio(ins, 110, 1);
  TSModul* tout = porttest::AddTerminal(ins, kTypeOut, 0);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  Connect(ain, 1, ins, 0);
  Connect(tin, 0, t, 0);
  Connect(t, 0, add, 0);
  Connect(add, 0, tout, 0);
  Connect(ins, 0, aout, 3);
  f.engine->SetAudioInModule(ain);
  f.engine->SetAudioOutModule(aout);
  f.engine->UpdateAfterChange(f.root);
  return {};
}

// A poly instrument: an event-rate Adder (cells, no kernel) whose voice values the driver writes
// like an event handler would, "T", a one-input Adder.
inline BlockDriver BuildPolyChain(EngineFixture& f, int voices) {
  TSModul* ins = enginetest::AddInstrument(f.root, voices);
  TSModul* driver = AddAudio(ins, 110, 1);
  driver->mSignalMode = kSignalEvent;
  GetModuleDefinition(110)->SetSignalMode(driver, false);
  TSModul* t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
  TSModul* add = AddAudio(ins, 110, 1);
  Connect(driver, 0, t, 0);
  Connect(t, 0, add, 0);
  f.engine->UpdateAfterChange(f.root);
  return [driver, voices](int32_t frame) {
    if (TModulMem* d = driver->mpMem)
      for (int v = 0; v < voices; ++v)
        d->SetCellValue(0, v, static_cast<float>(frame % 997) * 0.001f + 0.125f * static_cast<float>(v + 1));
  };
}

// Representative types of a patch: oscillators, filters, equalisers, shapers, envelopes, noise,
// a delay and copies.
inline const std::vector<int>& RepresentativeTypes() {
  static const std::vector<int> types = {170, 303, 360, 183, 307, 314, 187, 362, 372, 300,
                                         320, 269, 204, 309, 110, 364, 176, 316, 345, 321};
  return types;
}

// Index of the first audio input of a module, -1 for none.
inline int FirstAudioInput(const TSModul* m) {
  if (m->mType == 110) return 0;  // the growing Adder's inputs follow its signal mode
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(m->mType);
  for (int i = 0; i < m->mNumInPorts && i < d->inPorts->count; ++i)
    if ((d->inPorts->entries[i].kind & 2) == 0) return i;
  return -1;
}

// Types that pass a signal on with their other inputs unwired and no event sent (Saturator,
// Differentiator, one-input Adder, "T"); the others would silence the path (an oscillator
// without pitch, a filter without coefficients, a clipper with limits 0).
inline bool CarriesSignal(int type) {
  return type == 360 || type == 320 || type == 110 || type == CoreKernels::kTypeUnitDelay;
}

// Whether the type's cell 0 holds the pitch its "P" event input sets (an oscillator whose
// outputs lie in other cells).
inline bool HasPitchCell(int type) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
  bool pitch = false;
  for (int i = 0; i < d->inPorts->count; ++i)
    if (std::string(d->inPorts->entries[i].label) == "P" && (d->inPorts->entries[i].kind & 2) != 0) pitch = true;
  for (int o = 0; o < d->outPorts->count; ++o)
    if (d->outPorts->entries[o].valueCell == 0) return false;
  return pitch;
}

// About `entries` process-list entries of representative types at the voice count: an
// instrument fed from device channel 0 and sent to channels 0 and 1, holding macros of at most
// 100 modules (a parent holds at most 128) chained through their ports. Inside each macro a path
// of the signal-carrying types leads from the In terminal to the Out terminal; every module takes
// the path's signal at its first audio input. An event-rate Adder per macro, written per voice
// by the driver, feeds the path too, and the driver sets the oscillators' pitch cells per voice,
// as the event handlers would: so every voice carries a signal of its own.
inline BlockDriver BuildRepresentative(EngineFixture& f, int entries, int voices) {
  InitSharedTables();  // the oscillators' lookup tables, as at program start-up
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  TSModul* ins = porttest::AddInstrument(f.root, voices, 1, 1, kPolyAudio);
  Connect(ain, 0, ins, 0);
  Connect(ins, 0, aout, 0);
  Connect(ins, 0, aout, 1);
  TSModul* insIn = porttest::AddTerminal(ins, kTypeIn, 0);
  TSModul* insOut = porttest::AddTerminal(ins, kTypeOut, 0);
  const std::vector<int>& types = RepresentativeTypes();
  std::vector<TSModul*> drivers;
  std::vector<TSModul*> oscillators;
  TSModul* prev = insIn;  // the module whose output 0 feeds the next macro
  int made = 0;
  size_t next = 0;
  while (made < entries) {
    TSModul* macro = porttest::AddMacro(ins, 1, 1, kPolyAudio);
    Connect(prev, 0, macro, 0);
    TSModul* inner = porttest::AddTerminal(macro, kTypeIn, 0);
    TSModul* driver = AddAudio(macro, 110, 1);
    driver->mSignalMode = kSignalEvent;
    GetModuleDefinition(110)->SetSignalMode(driver, false);
    drivers.push_back(driver);
    for (int k = 0; k < 100 && made < entries; ++k) {
      const int type = types[next++ % types.size()];
      TSModul* m = AddAudio(macro, type, type == 110 ? 1 : -1);
      const int in = FirstAudioInput(m);
      if (in >= 0) Connect(k == 1 ? driver : inner, 0, m, in);  // the second module takes the driver
      if (CarriesSignal(type)) inner = m;
      if (HasPitchCell(type)) oscillators.push_back(m);
      made += type == CoreKernels::kTypeUnitDelay ? 2 : 1;
    }
    TSModul* innerOut = porttest::AddTerminal(macro, kTypeOut, 0);
    Connect(inner, 0, innerOut, 0);
    prev = macro;
  }
  Connect(prev, 0, insOut, 0);
  f.engine->SetAudioInModule(ain);
  f.engine->SetAudioOutModule(aout);
  f.engine->UpdateAfterChange(f.root);
  return [drivers, oscillators, voices](int32_t frame) {
    for (size_t i = 0; i < drivers.size(); ++i)
      if (TModulMem* d = drivers[i]->mpMem)
        for (int v = 0; v < voices; ++v)
          d->SetCellValue(0, v, 0.25f * static_cast<float>((frame / 7 + v + static_cast<int>(i)) % 9) - 1.0f);
    if (frame != 0) return;
    for (size_t i = 0; i < oscillators.size(); ++i)
      if (TModulMem* m = oscillators[i]->mpMem)
        for (int v = 0; v < m->mNumVoices; ++v)
          m->SetCellValue(0, v, 0.002f + 0.0005f * static_cast<float>((v + static_cast<int>(i)) % 11));
  };
}

// A deterministic input signal of distinct values, NaN bits once.
inline std::vector<float> Signal(int n, uint32_t seed) {
  std::vector<float> x(static_cast<size_t>(n));
  uint32_t s = seed;
  for (int i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    x[static_cast<size_t>(i)] = static_cast<float>(static_cast<int32_t>(s >> 8) - (1 << 23)) / (1 << 23);
  }
  if (n > 10) {
    const uint32_t nanBits = 0x7FC01234u;
    std::memcpy(&x[10], &nanBits, 4);
  }
  return x;
}

}  // namespace audioloopfixtures
