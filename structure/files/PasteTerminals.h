// Fitting the Send and Receive terminals that came in with a paste or a read macro to the
// instrument they now belong to.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/TStr.h"

class TSModul;

// Command names the adaptation's question uses.
inline constexpr const char* kReadMacroCommandName = "Read Macro";

class PasteSendReceiveTerminals {
 public:
  // parent: the structure the modules were inserted into; firstChild: index of the first
  // inserted child (the inserted children run to the last one).
  PasteSendReceiveTerminals(TSModul* parent, int32_t firstChild) : mpParent(parent), mFirstChild(firstChild) {}

  // Appends the Receives and Sends at or below structure's children from start on, depth first;
  // inserted instruments are neither collected nor entered.
  void CollectFromStructure(TSModul* structure, int32_t start);
  // Appends the Sends registered with the parent's instrument, then its Receives. Terminals
  // that are among the inserted ones are left out: insertion has registered them already, and
  // these lists stand for the terminals that existed before the command.
  void CollectFromInstrument();
  void Collect();

  // Adapts the inserted terminals (after Collect). With inserted Receives, inserted Sends and
  // existing Sends the user is asked whether the inserted Receives follow the inserted Sends
  // ("Yes") or the existing ones. An inserted Send that was renamed on insertion because its
  // name was taken is followed by the inserted Receives that named it, when they follow the
  // inserted Sends. originalNames: the inserted Sends with the names they were read with.
  void Adapt(const char* commandName, const std::vector<std::pair<TSModul*, TStr>>& originalNames);

  TSModul* mpParent;
  int32_t mFirstChild;
  std::vector<TSModul*> mInsertedReceives;
  std::vector<TSModul*> mInsertedSends;
  std::vector<TSModul*> mExistingReceives;
  std::vector<TSModul*> mExistingSends;
};

// The names of the Sends at or below the modules, before they are inserted (for Adapt).
std::vector<std::pair<TSModul*, TStr>> CollectSendNames(const std::vector<TSModul*>& modules);

// Collect and Adapt for the children of parent from firstChild on, in one call.
void AdaptInsertedTerminals(TSModul* parent, int32_t firstChild, const char* commandName,
                            const std::vector<std::pair<TSModul*, TStr>>& originalNames);
