// What the program's faces install at start-up: every routine table and hook that the engine,
// the event handlers and the OSC manager declare is filled, and the ensemble's engine runs with
// the hooks of MIDI, the decks and OSC. Shared by the tests of the window run, the headless
// render and the plug-in.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "control/CtrlServices.h"
#include "control/CtrlStoreServices.h"
#include "engine/BlockProcessing.h"
#include "engine/EngineDecks.h"
#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/CtrlModuleOps.h"
#include "structure/EnsembleServices.h"
#include "structure/ModuleAccessors.h"
#include "structure/ModuleServices.h"
#include "structure/PortBinding.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TableAccess.h"

namespace app::test {

// The slots of a table of function pointers that are still null.
template <class Table>
std::vector<size_t> EmptySlots(const Table& table) {
  static_assert(sizeof(Table) % sizeof(void*) == 0);
  constexpr size_t kSlots = sizeof(Table) / sizeof(void*);
  void* slots[kSlots];
  std::memcpy(slots, &table, sizeof slots);
  std::vector<size_t> empty;
  for (size_t i = 0; i < kSlots; ++i)
    if (slots[i] == nullptr) empty.push_back(i);
  return empty;
}

// A service reached through a reference is installed once it is no longer the interface's own
// default object.
template <class Interface>
inline bool Installed(const Interface& service) {
  return typeid(service) != typeid(Interface);
}

// The routine ids of the per-input families that a table still answers with the do-nothing
// routine (the single routines below 375 also come from the module definitions and the sample
// resolvers, so the tables leave gaps there).
inline std::vector<int32_t> UnfilledRoutineIds(EventRoutine (*lookup)(int32_t)) {
  std::vector<int32_t> ids;
  for (int32_t id = 10000; id <= 10329; ++id)
    if (lookup(id) == &DoNothing) ids.push_back(id);
  return ids;
}

// The ensemble hooks of the panel colours and the screen size, which only a face with a display
// installs.
constexpr size_t kReadPanelColourSlot = 15, kScreenSizeSlot = 16;

inline void ExpectEveryTableAndServiceFilled(bool display) {
  const std::vector<size_t> none;
  EXPECT_EQ(EmptySlots(GetKernelSelectors()), none) << "kernel selectors";
  const std::vector<size_t> headless = {kReadPanelColourSlot, kScreenSizeSlot};
  EXPECT_EQ(EmptySlots(GetEnsembleHooks()), display ? none : headless) << "ensemble hooks";
  EXPECT_EQ(offsetof(EnsembleHooks, readPanelColour), kReadPanelColourSlot * sizeof(void*));
  EXPECT_EQ(offsetof(EnsembleHooks, screenSize), kScreenSizeSlot * sizeof(void*));
  EXPECT_EQ(EmptySlots(GetMidiSourceRoutines()), none) << "MIDI source routines";
  EXPECT_EQ(UnfilledRoutineIds(&GetPerVoiceEventRoutine), std::vector<int32_t>{}) << "per-voice routines";
  EXPECT_EQ(UnfilledRoutineIds(&ResolveMonoEventRoutine), std::vector<int32_t>{}) << "single-voice routines";
  EXPECT_TRUE(Installed(GetModuleMemoryService())) << "module memory";
  EXPECT_TRUE(Installed(GetPortBindingHost())) << "port binding";
  EXPECT_TRUE(Installed(GetModuleBufferService())) << "delay buffers and tapes";
  EXPECT_TRUE(Installed(GetSampleMapService())) << "sample maps";
  EXPECT_TRUE(Installed(GetTableAccess())) << "tables";
  EXPECT_TRUE(Installed(GetCtrlParamWords())) << "control parameter words";
  EXPECT_TRUE(Installed(GetCtrlParamService())) << "control parameter ids";
  EXPECT_TRUE(Installed(GetCtrlModuleOps())) << "control value path";
  EXPECT_TRUE(Installed(GetCtrlServices())) << "OSC control services";
  EXPECT_TRUE(Installed(GetCtrlStoreServices())) << "OSC senders";
  EXPECT_NE(GetEngineDecksFactory(), nullptr) << "decks";
  EXPECT_NE(GetSampleVoiceSetUp(), nullptr) << "sample voices";
  EXPECT_NE(GetGraphRoutineLookup(), nullptr) << "graph routines";
  EXPECT_NE(GetControlRateRoutineLookup(), nullptr) << "control-rate routines";
  int32_t rampOscPointers = 0;
  EXPECT_NE(GetPointerCells(kTypeRampOsc, &rampOscPointers), nullptr) << "the Ramp Osc's state-block cell";
  EXPECT_EQ(rampOscPointers, 1);
}

// The ensemble's engine runs with hooks of the face (MIDI in front, then the decks and OSC),
// and the objects those hooks serve exist.
inline void ExpectEngineHooked(const TEnsemble& ensemble) {
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  ASSERT_NE(engine, nullptr);
  const IEngineHooks& hooks = engine->GetHooks();
  EXPECT_NE(typeid(hooks), typeid(IEngineHooks)) << "the engine's hooks";
  EXPECT_NE(engine->GetDecks(), nullptr);
  EXPECT_NE(ensemble.GetOscPortManager(), nullptr);
  EXPECT_NE(EnsembleOscPort(const_cast<TEnsemble*>(&ensemble)), nullptr) << "the OSC port as the connections see it";
  EXPECT_NE(ensemble.GetMidiFilePlayer(), nullptr);
}

}  // namespace app::test
