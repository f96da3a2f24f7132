// Structures for engine tests and benchmarks: modules at audio or event rate, and wiring.
#pragma once

#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/PortTestSupport.h"
#include "structure/TSModul.h"

namespace enginetest {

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

inline bool Connect(TSModul* from, int out, TSModul* to, int in) {
  return to->mppInPort[in]->Connect(from->mppOutPort[out]) == 0;
}

}  // namespace enginetest
