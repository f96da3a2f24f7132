// Fitting inserted Send and Receive terminals to their instrument.
#include "structure/files/PasteTerminals.h"

#include <algorithm>
#include <string>

#include "base/MessageBox.h"
#include "structure/InstrModuleAccess.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/files/StructureBuilder.h"

namespace {

bool Contains(const std::vector<TSModul*>& list, const TSModul* m) {
  return std::find(list.begin(), list.end(), m) != list.end();
}

bool InSendRegistry(const TInstr* instr, const TSModul* s) {
  for (int32_t n = 0;; ++n) {
    TSModul* e = instr->GetSendAt(n);
    if (e == nullptr) return false;
    if (e == s) return true;
  }
}

// The send's place in the instrument's send order (the end when it is not registered).
int32_t SendIndex(const TInstr* instr, const TSModul* s) {
  if (instr == nullptr) return 0;
  int32_t n = 0;
  for (;; ++n) {
    TSModul* e = instr->GetSendAt(n);
    if (e == nullptr || e == s) return n;
  }
}

// Walk depth limit: deeper than any valid structure.
constexpr int32_t kMaxDepth = TSModul::kMaxWalkDepth;

void CollectAt(TSModul* s, int32_t start, int32_t depth, std::vector<TSModul*>& receives,
               std::vector<TSModul*>& sends) {
  if (s == nullptr || depth > kMaxDepth) return;
  for (int32_t i = std::max(start, 0); i < s->mNumChildren; ++i) {
    TSModul* c = s->mppChild[i];
    if (c == nullptr) continue;
    if (c->mType == kTypeReceive) receives.push_back(c);
    if (c->mType == kTypeSend) sends.push_back(c);
    if (c->mType != kTypeInstrument && c->mNumChildren > 0) CollectAt(c, 0, depth + 1, receives, sends);
  }
}

std::string QuestionText(const char* commandName, size_t receives, size_t sends) {
  return std::string("The Modules inserted by this ") + commandName + " command contain " + std::to_string(receives) +
         " Receive- and " + std::to_string(sends) + " Send-Terminal(s).\n" +
         "If the Receive-Terminal(s) should be adapted to the inserted Send-Terminal(s), choose \"Yes\".\n" +
         "Otherwise, they will be adapted to the Send-Terminal(s) which existed before your command.";
}

}  // namespace

void PasteSendReceiveTerminals::CollectFromStructure(TSModul* structure, int32_t start) {
  CollectAt(structure, start, 0, mInsertedReceives, mInsertedSends);
}

void PasteSendReceiveTerminals::CollectFromInstrument() {
  TInstr* instr = mpParent != nullptr ? mpParent->mpInstr : nullptr;
  // A parent outside every instrument has no registered terminals.
  if (instr == nullptr) return;
  for (int32_t n = 0;; ++n) {
    TSModul* s = instr->GetSendAt(n);
    if (s == nullptr) break;
    if (!Contains(mInsertedSends, s)) mExistingSends.push_back(s);
  }
  for (int32_t n = 0;; ++n) {
    TSModul* r = instr->GetReceiveAt(n);
    if (r == nullptr) break;
    if (!Contains(mInsertedReceives, r)) mExistingReceives.push_back(r);
  }
}

void PasteSendReceiveTerminals::Collect() {
  CollectFromStructure(mpParent, mFirstChild);
  CollectFromInstrument();
}

void PasteSendReceiveTerminals::Adapt(const char* commandName,
                                      const std::vector<std::pair<TSModul*, TStr>>& originalNames) {
  IStructureBuildHooks& hooks = GetStructureBuildHooks();
  bool followInserted = true;
  if (!mInsertedReceives.empty()) {
    if (mInsertedSends.empty()) {
      followInserted = false;
    } else if (!mExistingSends.empty()) {
      const int answer =
          ShowMessageText(QuestionText(commandName, mInsertedReceives.size(), mInsertedSends.size()), kButtonsYesNo);
      followInserted = answer == kAnswerYes;
    }
    const std::vector<TSModul*>& chosen = followInserted ? mInsertedSends : mExistingSends;
    for (TSModul* r : mInsertedReceives) hooks.KeepSendListEntries(*r, chosen);
  }
  TInstr* instr = mpParent != nullptr ? mpParent->mpInstr : nullptr;
  // Inserted Sends whose names were taken have new names (given on insertion, or here); in
  // mode "inserted" the inserted Receives that named them follow.
  for (TSModul* s : mInsertedSends) {
    TStr original = s->mName;
    for (const auto& [send, name] : originalNames)
      if (send == s) original = name;
    bool taken = false;
    for (TSModul* e : mExistingSends)
      if (e->mName == s->mName) taken = true;
    if (taken && instr != nullptr) s->SetName(instr->MakeUniqueSendName(s->mName));
    if (!followInserted || s->mName == original) continue;
    // Another inserted Send that kept the name keeps its Receives.
    bool kept = false;
    for (TSModul* other : mInsertedSends)
      if (other->mName == original) kept = true;
    if (kept) continue;
    for (TSModul* r : mInsertedReceives)
      if (r->mReceiveSendName == original) r->mReceiveSendName = s->mName;
  }
  // Entries that existing terminals gain are recorded steps of the command; inserted Receives
  // gain theirs with the insertion.
  TEnsemble* ensemble = mpParent != nullptr ? mpParent->mpEnsemble : nullptr;
  for (TSModul* s : mInsertedSends)
    for (TSModul* r : mExistingReceives)
      ExecuteCommand(ensemble, new EnQueueSendTerminalCommand(r, s, SendIndex(instr, s), 1));
  for (TSModul* s : mExistingSends)
    for (TSModul* r : mInsertedReceives)
      ExecuteCommand(ensemble, new EnQueueSendTerminalCommand(r, s, SendIndex(instr, s), 1));
  IInstrModuleAccess& access = GetInstrModuleAccess();
  for (TSModul* s : mInsertedSends)
    for (TSModul* r : mInsertedReceives) access.FillSendListEntry(r, s, SendIndex(instr, s), 1);
  if (instr != nullptr) {
    // Insertion has registered them as a rule; the registry is searched by module, since a
    // Send's id lives in its control parameter.
    for (TSModul* s : mInsertedSends)
      if (!InSendRegistry(instr, s)) instr->RegisterSend(s);
    for (TSModul* r : mInsertedReceives) instr->RegisterReceive(r);
  }
}

std::vector<std::pair<TSModul*, TStr>> CollectSendNames(const std::vector<TSModul*>& modules) {
  std::vector<std::pair<TSModul*, TStr>> names;
  for (TSModul* top : modules) {
    if (top == nullptr) continue;
    top->Walk([&names](TSModul* m) {
      if (m->mType == kTypeSend) names.emplace_back(m, m->mName);
      return true;
    });
  }
  return names;
}

void AdaptInsertedTerminals(TSModul* parent, int32_t firstChild, const char* commandName,
                            const std::vector<std::pair<TSModul*, TStr>>& originalNames) {
  PasteSendReceiveTerminals terminals(parent, firstChild);
  terminals.Collect();
  terminals.Adapt(commandName, originalNames);
}
