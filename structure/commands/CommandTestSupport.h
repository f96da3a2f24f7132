// Test helpers of the commands: an ensemble with a command history, module building and a text
// dump of a tree (ids, types, flags, ports, wires) to compare before and after undo and redo.
#pragma once

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/commands/PortBlocks.h"

namespace commands_test {

// Module types used by the tests.
constexpr int32_t kAdder = 110;     // one growing input group, one output
constexpr int32_t kSubtract = 115;  // two inputs, one output
constexpr int32_t kInvert = 112;    // one input, one output
constexpr int32_t kMacro = 4;

inline void DumpModule(std::ostringstream& out, TSModul* m, int depth) {
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << "#" << m->mId << " type " << m->mType << " '"
      << m->mName.ToStd() << "' np " << m->IsNotProcessed() << " mono " << m->IsMonophonic() << "\n";
  for (int32_t i = 0; i < m->mNumInPorts; ++i) {
    TInPort* in = m->mppInPort[i];
    out << std::string(static_cast<size_t>(depth) * 2 + 2, ' ') << "in " << i << " '" << in->mName.ToStd()
        << "' state " << in->mState << " id " << in->mRoutineId;
    if (TOutPort* src = in->GetSource()) out << " <- #" << src->GetOwner()->mId << "." << src->GetIndex();
    out << "\n";
  }
  for (int32_t i = 0; i < m->mNumOutPorts; ++i) {
    TOutPort* o = m->mppOutPort[i];
    std::vector<std::string> targets;
    for (int32_t k = 0; k < o->GetNumConnections(); ++k) {
      TInPort* in = o->GetConnection(k);
      targets.push_back("#" + std::to_string(in->GetOwner()->mId) + "." + std::to_string(in->GetIndex()));
    }
    std::sort(targets.begin(), targets.end());
    out << std::string(static_cast<size_t>(depth) * 2 + 2, ' ') << "out " << i << " '" << o->mName.ToStd()
        << "' state " << o->mState << " cell " << o->mValueCell << " ->";
    for (const auto& t : targets) out << " " << t;
    out << "\n";
  }
  for (int32_t i = 0; i < m->mNumChildren; ++i) DumpModule(out, m->mppChild[i], depth + 1);
}

// The whole tree below (and with) the module as text.
inline std::string Dump(TSModul* m) {
  std::ostringstream out;
  DumpModule(out, m, 0);
  return out.str();
}

// An ensemble whose history is a CommandHistory.
class EnsembleFixture {
 public:
  EnsembleFixture() {
    InstallCommandHistory();
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  ~EnsembleFixture() {
    ensemble.reset();
    SetCommandHistoryFactory(nullptr);
  }
  CommandHistory& History() { return *GetCommandHistory(ensemble.get()); }
  TSModul* Root() { return ensemble->GetRootModule(); }

  // A module of the type created and inserted below parent without undo.
  TSModul* Add(TSModul* parent, int32_t type) {
    TSModul* m = parent->CreateChild(type, 1, nullptr);
    if (m != nullptr && parent->InsertChild(m) < 0) {
      delete m;
      m = nullptr;
    }
    return m;
  }
  static void Wire(TSModul* from, int32_t out, TSModul* to, int32_t in) {
    to->mppInPort[in]->Connect(from->mppOutPort[out]);
  }

  std::unique_ptr<TEnsemble> ensemble;
};

}  // namespace commands_test
