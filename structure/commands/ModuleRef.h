// How commands name modules and wires: by module id and child-index path, never by a pointer
// that a later undo may have freed.
#pragma once

#include <cstdint>
#include <vector>

#include "structure/commands/BaseCommand.h"

class TEnsemble;
class TSModul;

// A module of an ensemble's tree: its id, and its path of child indexes from the root (empty for
// the root). The path is tried first; when it leads elsewhere the tree is searched for the id.
struct ModuleRef {
  int32_t id = -1;
  std::vector<int32_t> path;

  bool IsSet() const { return id >= 0; }
  // The reference of a module of its ensemble's tree; unset for a module outside it.
  static ModuleRef Of(const TSModul* module);
  // The module, or null when the tree holds none with this id.
  TSModul* Resolve(TEnsemble* ensemble) const;
  bool operator==(const ModuleRef& other) const { return id == other.id && path == other.path; }
};

// The module or BadInitCmdException naming what is missing.
TSModul* ResolveOrThrow(TEnsemble* ensemble, const ModuleRef& ref, const char* what);

// A wire seen from a subtree that is taken out of the tree: one end inside (path of child
// indexes below the subtree's top, empty for the top itself), the other end outside (a ModuleRef),
// and the port indexes at both ends.
struct BoundaryWire {
  bool insideIsInput = false;         // the inside end is the input
  std::vector<int32_t> insidePath;    // from the subtree's top
  int32_t insidePort = -1;
  ModuleRef outside;                  // the other module
  int32_t outsidePort = -1;
};

// The wires with exactly one end in the subtree, in a stable order (inputs of the subtree by
// module and port, then outputs by module, port and connection).
std::vector<BoundaryWire> CollectBoundaryWires(TSModul* subtree);
// Connects the recorded wires again whose outside module is in the tree; answers how many
// were made. The subtree must be in the tree already.
int32_t ReconnectBoundaryWires(TSModul* subtree, const std::vector<BoundaryWire>& wires);

// A wire of the ensemble's tree by both ends.
struct WireRecord {
  ModuleRef source;        // module of the output
  int32_t sourcePort = -1;
  ModuleRef target;        // module of the input
  int32_t targetPort = -1;
};

// Module at a path below the subtree's top (null when the path leads nowhere).
TSModul* ModuleAtPath(TSModul* top, const std::vector<int32_t>& path);
// Ids of every module of the subtree.
ModuleIdSet CollectModuleIds(const TSModul* subtree);
