// Small structures for the engine tests: an ensemble with an engine, audio-rate modules, wiring.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/CoreKernels.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/PortTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace enginetest {

// An ensemble whose engine is a TAudioEngine.
struct EngineFixture {
  EngineFixture() {
    InstallAudioEngine();
    ensemble = std::make_unique<TEnsemble>(nullptr);
    engine = GetAudioEngine(ensemble.get());
    root = ensemble->GetRootModule();
  }
  std::unique_ptr<TEnsemble> ensemble;
  TAudioEngine* engine = nullptr;
  TSModul* root = nullptr;
};

// A module of the type with its catalogue ports at audio or event rate, below parent. With
// inputs >= 0 it keeps that many inputs of the first catalogue entry (the growing Adder and
// Multiplier).
inline TSModul* AddModule(TSModul* parent, int type, bool audio, int inputs = -1) {
  TSModul* m = new TSModul(parent->mpEnsemble, nullptr, 0);
  m->mType = type;
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
  if (inputs < 0) {
    porttest::BuildCatalogPorts(m);
  } else {
    porttest::SetPorts(m, inputs, d->outPorts->count);
    for (int i = 0; i < inputs; ++i) m->mppInPort[i]->InitFromDefinition(&d->inPorts->entries[0]);
    for (int i = 0; i < d->outPorts->count; ++i) m->mppOutPort[i]->InitFromDefinition(&d->outPorts->entries[i]);
  }
  m->mSignalMode = audio ? kSignalAudio : kSignalEvent;
  if (ModuleDefinition* def = GetModuleDefinition(type)) def->SetSignalMode(m, audio);
  parent->InsertChildModule(m);
  return m;
}

// The same at audio rate.
inline TSModul* AddAudio(TSModul* parent, int type, int inputs = -1) { return AddModule(parent, type, true, inputs); }

// An instrument module with the voice count, below parent.
inline TSModul* AddInstrument(TSModul* parent, int voices) {
  return porttest::AddInstrument(parent, voices);
}

inline bool Connect(TSModul* from, int out, TSModul* to, int in) {
  return to->mppInPort[in]->Connect(from->mppOutPort[out]) == 0;
}

// Audio In -> "T" -> one-input Adder -> Audio Out channel 0, in the root.
struct MonoChain {
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* t = AddAudio(f.root, CoreKernels::kTypeUnitDelay);
  TSModul* add = AddAudio(f.root, 110, 1);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  MonoChain() {
    EXPECT_TRUE(Connect(ain, 0, t, 0));
    EXPECT_TRUE(Connect(t, 0, add, 0));
    EXPECT_TRUE(Connect(add, 0, aout, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
};

}  // namespace enginetest
