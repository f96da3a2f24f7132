// Small structure trees for the port tests: modules with catalogue ports, instruments, terminals.
#pragma once

#include <memory>

#include "structure/ModuleTree.h"
#include "structure/Port.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace porttest {

using namespace moduletree;

// Module types the tests use.
constexpr int kPlainPoly = 170;   // Sawtooth: P poly event (35), A poly audio (0); Out poly audio
constexpr int kConstant = 100;    // one mono event output, cell 0, always monophonic
constexpr int kSwitchType = 24;

// The root of a test tree: a one-voice instrument without ensemble.
inline std::unique_ptr<TSModul> MakeRoot() { return std::unique_ptr<TSModul>(Add(nullptr, kTypeInstrument)); }

}  // namespace porttest
