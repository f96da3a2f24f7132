// A module of a type with a hand-made event memory and one stand-in destination per output, for
// the tests of event routines reached through a definition: what each routine sends is read back
// as (output, voice, value).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "kernels/events/EventTestSupport.h"
#include "structure/ModuleDefinition.h"

namespace eventtest {

// A send that reached a stand-in destination: the output it came from, the voice, the value.
struct Sent {
  int32_t output;
  int32_t voice;
  float value;
  bool operator==(const Sent& o) const {
    return output == o.output && voice == o.voice && BitsOf(value) == BitsOf(o.value);
  }
};
inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "(out " << s.output << ", voice " << s.voice << ", " << s.value << ")";
}

// A module of a type: its ports, mode and wrap bits, a memory of `cells` cells and one
// stand-in destination of `destVoices` voices on each of its `outputs` outputs.
struct EventModule {
  EventFixture f;
  std::unique_ptr<TSModul> mod;
  std::unique_ptr<TModulMem, MemDeleter> mem;
  std::vector<Node*> dests;
  int32_t type;

  EventModule(int32_t typeId, int32_t law, bool wrap, int32_t numIn, int32_t outputs, int32_t cells, int32_t voices,
              int32_t destVoices = 1)
      : mod(new TSModul(f.ensemble.get(), nullptr, 0)), mem(CreateMemoryRecord(nullptr, voices)), type(typeId) {
    mod->mType = typeId;
    mod->mNumInPorts = numIn;
    mod->mNumOutPorts = outputs;
    mod->mSignalMode = kSignalEvent;
    mod->SetModeBits(law, false);
    mod->SetWrapBit(wrap ? 1 : 0, false);
    CellCounts counts;
    counts.numOut = cells;
    counts.numFanOut = outputs;
    AllocValueArrays(mem.get(), counts, 1);
    mem->mpMod = mod.get();
    for (int32_t k = 0; k < outputs; ++k) {
      dests.push_back(&f.Add(destVoices, 1));
      AddFanOut(mem.get(), k, &LogRoutine, dests.back()->m());
    }
  }
  ~EventModule() {
    // The ports were never made: the module must not free them.
    mod->mNumInPorts = 0;
    mod->mNumOutPorts = 0;
  }
  EventRoutine Routine(int32_t routineId) {
    return GetModuleDefinition(type)->GetEventRoutine(mod.get(), mem->mNumVoices, routineId);
  }
  // Calls the routine of routineId (which must exist) for a voice.
  void Event(int32_t routineId, float value, int32_t voice = 0) {
    EventRoutine r = Routine(routineId);
    ASSERT_NE(r, nullptr) << "routine " << routineId;
    r(mem.get(), voice, BitsOf(value));
  }
  float& Cell(int32_t k, int32_t v = 0) { return mem->mNumVoices == 1 ? mem->Cell(k) : mem->CellArray(k)[v]; }
  int32_t Int(int32_t k, int32_t v = 0) { return static_cast<int32_t>(BitsOf(Cell(k, v))); }
  void SetInt(int32_t k, int32_t i, int32_t v = 0) { Cell(k, v) = FromBits(static_cast<uint32_t>(i)); }
  // Everything sent since the last call, as (output, voice, value).
  std::vector<Sent> Sends() {
    std::vector<Sent> out;
    for (const Call& c : CallLog())
      for (size_t k = 0; k < dests.size(); ++k)
        if (c.mem == dests[k]->m()) out.push_back({static_cast<int32_t>(k), c.voice, FromBits(c.bits)});
    CallLog().clear();
    return out;
  }
};

}  // namespace eventtest
