// The demo instrument built module by module with catalogue ports.
#include "app/DemoEnsemble.h"

#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/PortTestTree.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace app {
namespace {

// A negative inputs builds the ports the catalogue lists for the type. Otherwise the module gets
// exactly that many inputs, as the mixer does with kDemoVoices. Ports and signal mode are set
// before the module joins its parent.
TSModul* AddModule(TSModul* parent, int type, bool audio, int inputs = -1) {
  TSModul* m = new TSModul(parent->mpEnsemble, nullptr, 0);
  m->mType = type;
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
  if (inputs < 0) {
    porttest::BuildCatalogPorts(m);
  } else {
    porttest::SetPorts(m, inputs, d->outPorts->count);
    // Every input copies the first input definition, so the count may exceed the catalogue's;
    // outputs keep their own definitions.
    for (int i = 0; i < inputs; ++i) m->mppInPort[i]->InitFromDefinition(&d->inPorts->entries[0]);
    for (int i = 0; i < d->outPorts->count; ++i) m->mppOutPort[i]->InitFromDefinition(&d->outPorts->entries[i]);
  }
  m->mSignalMode = audio ? kSignalAudio : kSignalEvent;
  if (ModuleDefinition* def = GetModuleDefinition(type)) def->SetSignalMode(m, audio);
  parent->InsertChildModule(m);
  return m;
}

// The input port makes the connection, and Connect answers 0 on success.
bool Wire(TSModul* from, int out, TSModul* to, int in) {
  return to->mppInPort[in]->Connect(from->mppOutPort[out]) == 0;
}

}  // namespace

TSModul* BuildDemoEnsemble(TEnsemble& ensemble) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* mix = AddModule(root, 110, true, kDemoVoices);
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  TSModul* first = nullptr;
  for (int i = 0; i < kDemoVoices; ++i) {
    TSModul* ins = porttest::AddInstrument(root, 1, 0, 1, kPolyAudio);
    TSModul* saw = AddModule(ins, 170, true);
    // The event signal mode matters beyond this function: EnsemblePlayer::Prepare finds the gain
    // cell by type 110 together with kSignalEvent.
    TSModul* gain = AddModule(ins, 110, false, 1);  // the voice's gain cell
    TSModul* out = porttest::AddTerminal(ins, kTypeOut, 0);
    Wire(gain, 0, saw, 1);
    Wire(saw, 0, out, 0);
    Wire(ins, 0, mix, i);
    if (first == nullptr) first = ins;
  }
  // One mixed output feeds both inputs, so the two channels carry the same signal.
  Wire(mix, 0, aout, 0);
  Wire(mix, 0, aout, 1);
  return first;
}

}  // namespace app
