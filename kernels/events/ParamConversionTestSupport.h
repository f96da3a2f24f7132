// Test fixtures of the control-input handlers: a module of a type with a hand-made memory, its
// rate factor at a sample rate, and events sent through the registered routine tables.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EventRoutines.h"
#include "engine/ModuleMemoryTestSupport.h"
#include "engine/TModulMem.h"
#include "kernels/events/ParamConversion.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace paramtest {

using memtest::MemDeleter;

// A module of `type` outside any tree with `cells` value cells and `fanOuts` event outputs.
struct TypedModule {
  std::unique_ptr<TSModul> mod;
  std::unique_ptr<TModulMem, MemDeleter> mem;

  TypedModule(TEnsemble* ensemble, int32_t type, int32_t voices, int32_t cells, int32_t fanOuts,
              int32_t sampleRate)
      : mod(new TSModul(ensemble, nullptr, 0)), mem(CreateMemoryRecord(nullptr, voices)) {
    mod->mType = type;
    CellCounts counts;
    counts.numOut = cells;
    counts.numFanOut = fanOuts;
    AllocValueArrays(mem.get(), counts, 1);
    mem->mpMod = mod.get();
    SetRate(sampleRate);
  }
  TModulMem* m() { return mem.get(); }
  void SetRate(int32_t sampleRate) { mem->mRateFactor = ComputeRateFactor(mod->mType, sampleRate, 1000); }
  float& Cell(int32_t k, int32_t v = 0) { return mem->mNumVoices == 1 ? mem->Cell(k) : mem->CellArray(k)[v]; }
  int32_t Int(int32_t k, int32_t v = 0) { return std::bit_cast<int32_t>(Cell(k, v)); }
  void SetInt(int32_t k, int32_t value, int32_t v = 0) { Cell(k, v) = std::bit_cast<float>(value); }
  // Sends x to the routine of `id` the way the engine binds it (by the memory's voice count).
  void Send(int32_t id, float x, int32_t v = 0) {
    const EventRoutine r =
        mem->mNumVoices == 1 ? GetSingleVoiceEventRoutine(id) : GetPerVoiceEventRoutine(id);
    r(mem.get(), v, std::bit_cast<uint32_t>(x));
  }
};

// A received event.
struct Received {
  TModulMem* mem;
  int32_t voice;
  float value;
};
inline std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}
inline void Record(TModulMem* m, int32_t voice, uint32_t bits) { Log().push_back({m, voice, std::bit_cast<float>(bits)}); }

struct HandlerTest : testing::Test {
  static void SetUpTestSuite() { events::RegisterParameterHandlers(); }
  void SetUp() override { Log().clear(); }
  std::unique_ptr<TEnsemble> ensemble = std::make_unique<TEnsemble>(nullptr);
  std::vector<std::unique_ptr<TypedModule>> modules;
  TypedModule& Make(int32_t type, int32_t cells, int32_t voices = 4, int32_t fanOuts = 0,
                    int32_t sampleRate = 44100) {
    modules.push_back(std::make_unique<TypedModule>(ensemble.get(), type, voices, cells, fanOuts, sampleRate));
    return *modules.back();
  }
  void TearDown() override { modules.clear(); }
};

}  // namespace paramtest
