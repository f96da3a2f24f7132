// Builds structure trees from the catalogue's port tables.
#include "structure/ModuleTree.h"

#include "structure/TInstr.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace moduletree {

// Replaces the module's ports by nIn inputs and nOut outputs, as constructed.
void SetPorts(TSModul* m, int nIn, int nOut) {
  for (int i = 0; i < m->mNumInPorts; ++i) delete m->mppInPort[i];
  for (int i = 0; i < m->mNumOutPorts; ++i) delete m->mppOutPort[i];
  delete[] m->mppInPort;
  delete[] m->mppOutPort;
  m->mppInPort = nIn > 0 ? new TInPort*[nIn] : nullptr;
  m->mppOutPort = nOut > 0 ? new TOutPort*[nOut] : nullptr;
  m->mNumInPorts = nIn;
  m->mNumOutPorts = nOut;
  for (int i = 0; i < nIn; ++i) m->mppInPort[i] = new TInPort(m);
  for (int i = 0; i < nOut; ++i) m->mppOutPort[i] = new TOutPort(m);
}

// Gives the module the ports of its type's catalogue tables.
void BuildCatalogPorts(TSModul* m) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(m->mType);
  const int nIn = d != nullptr && d->inPorts != nullptr ? d->inPorts->count : 0;
  const int nOut = d != nullptr && d->outPorts != nullptr ? d->outPorts->count : 0;
  SetPorts(m, nIn, nOut);
  for (int i = 0; i < nIn; ++i) m->mppInPort[i]->InitFromDefinition(&d->inPorts->entries[i]);
  for (int i = 0; i < nOut; ++i) m->mppOutPort[i]->InitFromDefinition(&d->outPorts->entries[i]);
}

// A module of the type with its catalogue ports, appended to parent (when given).
TSModul* Add(TSModul* parent, int type) {
  TSModul* m = new TSModul(parent != nullptr ? parent->mpEnsemble : nullptr, nullptr, 0);
  m->mType = type;
  if (type == kTypeInstrument) {
    m->mpInstr = new TInstr(m);
    m->mOwnsInstr = true;
  }
  BuildCatalogPorts(m);
  if (parent != nullptr) parent->InsertChildModule(m);
  return m;
}

// An instrument with the voice count and nIn / nOut ports in the given states.
TSModul* AddInstrument(TSModul* parent, int voices, int nIn, int nOut, int state) {
  TSModul* m = Add(parent, kTypeInstrument);
  m->mpInstr->SetVoiceCounts(voices, 1, 1);
  SetPorts(m, nIn, nOut);
  for (int i = 0; i < nIn; ++i) m->mppInPort[i]->mState = state;
  for (int i = 0; i < nOut; ++i) m->mppOutPort[i]->mState = state;
  return m;
}

// A macro with nIn / nOut ports in the given state.
TSModul* AddMacro(TSModul* parent, int nIn, int nOut, int state) {
  TSModul* m = Add(parent, kTypeMacro);
  SetPorts(m, nIn, nOut);
  for (int i = 0; i < nIn; ++i) m->mppInPort[i]->mState = state;
  for (int i = 0; i < nOut; ++i) m->mppOutPort[i]->mState = state;
  return m;
}

// An In (5) or Out (6) terminal standing for port `index` of its parent.
TSModul* AddTerminal(TSModul* parent, int type, int index) {
  TSModul* m = Add(parent, type);
  m->mTerminalIndex = index;
  return m;
}

}  // namespace moduletree
