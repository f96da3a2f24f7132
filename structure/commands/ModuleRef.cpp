// Module references, boundary wires and the small tree helpers of the structure commands.
#include "structure/commands/ModuleRef.h"

#include <algorithm>
#include <string>

#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

// Turns module pointers into references made of an id and a child-index path, and finds the
// modules again from them. ModuleRef::Of climbs the parents to build the path, and Resolve follows
// it down through ModuleAtPath before it falls back on a search by id. CollectBoundaryWires keeps
// such a reference for the outside end of a wire that crosses a subtree's edge, so it has to run
// while the outside modules are in the tree. ReconnectBoundaryWires resolves those references
// later.
ModuleRef ModuleRef::Of(const TSModul* module) {
  ModuleRef ref;
  if (module == nullptr || !module->IsInEnsembleTree()) return ref;
  ref.id = module->mId;
  for (const TSModul* m = module; m->mpParent != nullptr; m = m->mpParent) {
    ref.path.push_back(m->mpParent->IndexOfChild(m));
  }
  // The climb collects the deepest index first: child 0 of the root's child 2 gives 0, 2, which is
  // turned into 2, 0 for the way down.
  std::reverse(ref.path.begin(), ref.path.end());
  return ref;
}

TSModul* ModuleRef::Resolve(TEnsemble* ensemble) const {
  if (ensemble == nullptr || id < 0) return nullptr;
  TSModul* root = ensemble->GetRootModule();
  if (root == nullptr) return nullptr;
  TSModul* m = ModuleAtPath(root, path);
  // The id decides, not the path: after a sibling is inserted in front, the same path leads to a
  // neighbour with another id, and the search below takes over.
  if (m != nullptr && m->mId == id) return m;
  TSModul* found = nullptr;
  root->Walk([this, &found](TSModul* x) {
    if (x->mId != id) return true;
    found = x;
    return false;
  });
  return found;
}

TSModul* ResolveOrThrow(TEnsemble* ensemble, const ModuleRef& ref, const char* what) {
  TSModul* m = ref.Resolve(ensemble);
  if (m == nullptr) {
    throw BadInitCmdException(std::string(what) + " (module id " + std::to_string(ref.id) + ") is not in the structure");
  }
  return m;
}

TSModul* ModuleAtPath(TSModul* top, const std::vector<int32_t>& path) {
  TSModul* m = top;
  for (int32_t index : path) {
    // The test also catches a null child in the middle of a path. A null in the last slot is
    // returned as it is.
    if (m == nullptr || index < 0 || index >= m->mNumChildren) return nullptr;
    m = m->mppChild[index];
  }
  return m;
}

ModuleIdSet CollectModuleIds(const TSModul* subtree) {
  ModuleIdSet ids;
  if (subtree == nullptr) return ids;
  const_cast<TSModul*>(subtree)->Walk([&ids](TSModul* m) {
    ids.insert(m->mId);
    return true;
  });
  return ids;
}

namespace {

bool IsInside(const TSModul* top, const TSModul* m) {
  int32_t steps = 0;
  // The step limit ends the climb even if the parent links form a loop; the module then counts as
  // outside. The top itself counts as inside.
  for (const TSModul* a = m; a != nullptr && steps <= TSModul::kMaxWalkDepth; a = a->mpParent, ++steps) {
    if (a == top) return true;
  }
  return false;
}

std::vector<int32_t> PathBelow(const TSModul* top, const TSModul* m) {
  std::vector<int32_t> path;
  for (const TSModul* a = m; a != top && a != nullptr && a->mpParent != nullptr; a = a->mpParent) {
    path.push_back(a->mpParent->IndexOfChild(a));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace

std::vector<BoundaryWire> CollectBoundaryWires(TSModul* subtree) {
  std::vector<BoundaryWire> wires;
  if (subtree == nullptr) return wires;
  subtree->Walk([subtree, &wires](TSModul* m) {
    for (int32_t i = 0; i < m->mNumInPorts; ++i) {
      TInPort* in = m->mppInPort[i];
      TOutPort* src = in != nullptr ? in->GetSource() : nullptr;
      // Wires with both ends in the subtree are left out, as they do not cross its edge.
      if (src == nullptr || IsInside(subtree, src->GetOwner())) continue;
      BoundaryWire w;
      w.insideIsInput = true;
      w.insidePath = PathBelow(subtree, m);
      w.insidePort = i;
      w.outside = ModuleRef::Of(src->GetOwner());
      w.outsidePort = src->GetIndex();
      wires.push_back(std::move(w));
    }
    for (int32_t i = 0; i < m->mNumOutPorts; ++i) {
      TOutPort* out = m->mppOutPort[i];
      if (out == nullptr) continue;
      // One output can feed several inputs, so each outside connection gets its own record.
      for (int32_t k = 0; k < out->GetNumConnections(); ++k) {
        TInPort* in = out->GetConnection(k);
        if (in == nullptr || IsInside(subtree, in->GetOwner())) continue;
        BoundaryWire w;
        w.insideIsInput = false;
        w.insidePath = PathBelow(subtree, m);
        w.insidePort = i;
        w.outside = ModuleRef::Of(in->GetOwner());
        w.outsidePort = in->GetIndex();
        wires.push_back(std::move(w));
      }
    }
    return true;
  });
  return wires;
}

int32_t ReconnectBoundaryWires(TSModul* subtree, const std::vector<BoundaryWire>& wires) {
  if (subtree == nullptr) return 0;
  int32_t made = 0;
  for (const BoundaryWire& w : wires) {
    TSModul* inside = ModuleAtPath(subtree, w.insidePath);
    TSModul* outside = w.outside.Resolve(subtree->mpEnsemble);
    if (inside == nullptr || outside == nullptr) continue;
    TInPort* in = nullptr;
    TOutPort* out = nullptr;
    if (w.insideIsInput) {
      if (w.insidePort < inside->mNumInPorts) in = inside->mppInPort[w.insidePort];
      if (w.outsidePort >= 0 && w.outsidePort < outside->mNumOutPorts) out = outside->mppOutPort[w.outsidePort];
    } else {
      if (w.insidePort < inside->mNumOutPorts) out = inside->mppOutPort[w.insidePort];
      if (w.outsidePort >= 0 && w.outsidePort < outside->mNumInPorts) in = outside->mppInPort[w.outsidePort];
    }
    // An input that already has a source keeps it, so a second call with the same wires adds
    // nothing.
    if (in == nullptr || out == nullptr || in->GetSource() != nullptr) continue;
    if (in->Connect(out) == 0) ++made;
  }
  return made;
}
