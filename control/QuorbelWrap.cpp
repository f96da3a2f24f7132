// The master-instrument wrap of a loaded ensemble: loose top-level modules (anything but Audio
// In, Audio Out and instruments) move into a new instrument "Master", the wires that crossed
// the moved set running through In and Out terminals of it, their internal connections kept.
#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "base/MessageBox.h"
#include "control/TQuorbel.h"
#include "io/TInOut.h"
#include "structure/ICommandHistory.h"
#include "structure/Port.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/PortBlocks.h"
#include "structure/files/StructureFiles.h"

namespace {

constexpr int32_t kMaxWrappedWires = 40;
// "Too many inputs" / "Too many outputs" of a module (40 each way).
constexpr unsigned kMessageTooManyInputs = 20037;
constexpr unsigned kMessageTooManyOutputs = 20197;

bool StaysAtTopLevel(const TSModul* m) {
  return m->mType == kTypeAudioIn || m->mType == kTypeAudioOut || m->mType == kTypeInstrument;
}

// A wire between a moved module (by its index in the moved list) and one that stays.
struct CrossingWire {
  int32_t moved;      // index into the moved modules
  int32_t movedPort;  // the moved module's input (incoming) or output (outgoing)
  TSModul* other;     // the module outside
  int32_t otherPort;  // its output (incoming) or input (outgoing)
};

bool Contains(const std::vector<TSModul*>& set, const TSModul* m) {
  return std::find(set.begin(), set.end(), m) != set.end();
}

// The wires crossing the set, each way.
void CrossingWires(const std::vector<TSModul*>& set, std::vector<CrossingWire>& in, std::vector<CrossingWire>& out) {
  in.clear();
  out.clear();
  for (int32_t k = 0; k < static_cast<int32_t>(set.size()); ++k) {
    TSModul* m = set[static_cast<size_t>(k)];
    for (int32_t i = 0; i < m->mNumInPorts; ++i) {
      TOutPort* source = m->mppInPort[i] != nullptr ? m->mppInPort[i]->GetSource() : nullptr;
      if (source != nullptr && !Contains(set, source->GetOwner()))
        in.push_back({k, i, source->GetOwner(), source->GetIndex()});
    }
    for (int32_t o = 0; o < m->mNumOutPorts; ++o) {
      TOutPort* output = m->mppOutPort[o];
      if (output == nullptr) continue;
      for (int32_t c = 0; c < output->GetNumConnections(); ++c) {
        TInPort* target = output->GetConnection(c);
        if (target != nullptr && !Contains(set, target->GetOwner()))
          out.push_back({k, o, target->GetOwner(), target->GetIndex()});
      }
    }
  }
}

// The control ids and receive lists of a set of subtrees, in walk order. The move is a copy and
// paste, and a paste gives the copies ids of their own and drops the ids they receive from
// outside the pasted set; a moved control keeps its place in every internal connection by
// taking its original's back.
struct KeptConnections {
  struct Entry {
    int32_t id = -1;
    IConnectionParams::ReceiveList list;
  };
  std::vector<Entry> entries;

  static void Each(const std::vector<TSModul*>& tops, const std::function<void(TSModul*, TCtrlParam*)>& fn) {
    for (TSModul* top : tops)
      top->Walk([&fn](TSModul* m) {
        fn(m, m->mpCtrlParam);
        fn(m, m->mpCtrlParam2);
        return true;
      });
  }
  void Keep(const std::vector<TSModul*>& tops) {
    IConnectionParams& p = GetConnectionParams();
    Each(tops, [&](TSModul*, TCtrlParam* param) {
      entries.push_back(param != nullptr ? Entry{p.GetConnectionId(param), p.GetReceiveList(param)} : Entry{});
    });
  }
  // Onto the copies (the same trees); nothing when their shape differs.
  void Restore(const std::vector<TSModul*>& copies, TConnectionManager* connections) const {
    IConnectionParams& p = GetConnectionParams();
    size_t n = 0;
    Each(copies, [&n](TSModul*, TCtrlParam*) { ++n; });
    if (n != entries.size()) return;
    size_t k = 0;
    Each(copies, [&](TSModul*, TCtrlParam* param) {
      const Entry& e = entries[k++];
      if (param == nullptr) return;
      p.SetConnectionId(param, e.id);
      p.SetReceiveList(param, e.list);
    });
    if (connections == nullptr) return;
    Each(copies, [connections](TSModul* m, TCtrlParam*) {
      if (TConnectionManager::HasReceiveList(m)) connections->AddConnection(m);
    });
  }
};

// A terminal of the type for a new port of master (its last input or output).
TSModul* AddTerminal(TSModul* master, int32_t type, int32_t index) {
  TSModul* t = master->CreateChild(type, 1, nullptr);
  if (t == nullptr) return nullptr;
  t->mTerminalIndex = index;
  if (master->InsertChild(t) < 0) {
    delete t;
    return nullptr;
  }
  return t;
}

}  // namespace

void TQuorbel::WrapInMasterInstrument(TEnsemble* ensemble) {
  TSModul* root = ensemble != nullptr ? ensemble->GetRootModule() : nullptr;
  if (root == nullptr) return;
  std::vector<TSModul*> loose;
  for (int32_t i = 0; i < root->mNumChildren; ++i)
    if (!StaysAtTopLevel(root->mppChild[i])) loose.push_back(root->mppChild[i]);
  if (loose.empty()) return;
  const int32_t savedState = mFileOperation;
  mFileOperation = kFileIdle;

  // The moved set grows module by module while its crossing wires fit the terminals; the first
  // module that would pass 40 wires a way and those after it stay at the top level.
  std::vector<TSModul*> moved;
  std::vector<CrossingWire> in, out;
  for (TSModul* m : loose) {
    moved.push_back(m);
    CrossingWires(moved, in, out);
    if (static_cast<int32_t>(in.size()) > kMaxWrappedWires || static_cast<int32_t>(out.size()) > kMaxWrappedWires) {
      ShowMessageId(static_cast<int32_t>(in.size()) > kMaxWrappedWires ? kMessageTooManyInputs
                                                                         : kMessageTooManyOutputs);
      moved.pop_back();
      break;
    }
  }
  CrossingWires(moved, in, out);
  if (moved.empty()) {
    mFileOperation = savedState;
    return;
  }

  try {
    root->DeselectAll();
    TSModul* master = CopyOwnRecordAsChild(root, root);
    master->SetName(TStr("Master"));
    for (TSModul* m : moved) m->Select();
    MemoryFile block;
    block.openOwned(3, 4096, 4096);
    WriteSelection(root, block);
    const std::vector<uint8_t> bytes(block.data(), block.data() + block.usedSize());
    KeptConnections kept;
    kept.Keep(moved);
    const int32_t first = master->mNumChildren;
    PasteStructure(master, bytes, 0);
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) root->DeleteChild(*it, 1, 0);
    auto copyOf = [&](int32_t k) { return master->mppChild[first + k]; };
    std::vector<TSModul*> copies;
    for (int32_t k = 0; k < static_cast<int32_t>(moved.size()) && first + k < master->mNumChildren; ++k)
      copies.push_back(copyOf(k));
    if (copies.size() == moved.size()) kept.Restore(copies, ensemble->GetConnections());
    for (const CrossingWire& w : in) {
      const int32_t port = master->mNumInPorts;
      InsertPortRange(master, port, 1, 0, 0);
      TSModul* terminal = AddTerminal(master, kTypeIn, port);
      TOutPort* source = w.other->mppOutPort[w.otherPort];
      if (terminal == nullptr || terminal->mNumOutPorts < 1) continue;
      master->mppInPort[port]->Connect(source);
      copyOf(w.moved)->mppInPort[w.movedPort]->Connect(terminal->mppOutPort[0]);
    }
    for (const CrossingWire& w : out) {
      const int32_t port = master->mNumOutPorts;
      InsertPortRange(master, 0, 0, port, 1);
      TSModul* terminal = AddTerminal(master, kTypeOut, port);
      if (terminal == nullptr || terminal->mNumInPorts < 1) continue;
      terminal->mppInPort[0]->Connect(copyOf(w.moved)->mppOutPort[w.movedPort]);
      w.other->mppInPort[w.otherPort]->Connect(master->mppOutPort[port]);
    }
  } catch (const std::exception& e) {
    ShowMessageTextOk(e.what());
  }
  if (ICommandHistory* history = ensemble->GetHistory()) history->clear();
  mFileOperation = savedState;
  RefreshBrowserStructure();
}
