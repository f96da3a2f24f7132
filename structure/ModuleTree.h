// Structure trees built straight from the catalogue's port tables: modules with their catalogue
// ports, instruments, macros and terminals. The demo ensemble's author builds with them, and
// the port tests build their small trees with them.
#pragma once

#include "structure/Port.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/TSModul.h"

namespace moduletree {

// Replaces the module's ports by nIn inputs and nOut outputs, as constructed.
void SetPorts(TSModul* m, int nIn, int nOut);
// Gives the module the ports of its type's catalogue tables.
void BuildCatalogPorts(TSModul* m);
// A module of the type with its catalogue ports, appended to parent (when given).
TSModul* Add(TSModul* parent, int type);
// An instrument with the voice count and nIn / nOut ports in the given states.
TSModul* AddInstrument(TSModul* parent, int voices, int nIn = 0, int nOut = 0, int state = kPolyEvent);
// A macro with nIn / nOut ports in the given state.
TSModul* AddMacro(TSModul* parent, int nIn, int nOut, int state = kPolyEvent);
// An In (5) or Out (6) terminal standing for port `index` of its parent.
TSModul* AddTerminal(TSModul* parent, int type, int index);

inline TInPort* In(TSModul* m, int i) { return m->mppInPort[i]; }
inline TOutPort* Out(TSModul* m, int i) { return m->mppOutPort[i]; }

}  // namespace moduletree
