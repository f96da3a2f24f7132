// Test rig of the sample kernels: samples held in memory behind the zone interface, and a
// Sampler or Sampler FM module with its own memory and input buffers.
#pragma once

#include <memory>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/TModulMem.h"
#include "kernels/events/EventTestSupport.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/sample/SamplerKernels.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace sampletest {

// One sample: its playing properties, its frames with a margin of four frames, and its zone.
struct FakeSample {
  // Its data pointers refer to the buffer of `frames`, so that vector must not be resized once Add
  // has set them.
  sample::ZoneInfo info;
  std::vector<float> frames;  // frames, then the margin
  // Both ends of each range are included; the defaults cover every key and velocity from 0 to 127.
  int32_t keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
  // When false, GetZoneEntry passes over the sample and Describe refuses it, as for an entry
  // without data to play.
  bool present = true;
};

// Maps of fake samples: a map is a list of samples, found by key and velocity.
class FakeZones : public sample::ISampleZones {
 public:
  // The zone provider is one global setting: constructing a second FakeZones replaces the first,
  // and destroying either one restores the default that finds nothing.
  FakeZones() { sample::SetSampleZones(this); }
  ~FakeZones() override { sample::SetSampleZones(nullptr); }

  // A sample of `n` frames whose frame k holds gen(k); the margin holds frames 0 to 3 again.
  template <typename Gen>
  FakeSample& Add(int32_t n, Gen gen, int32_t rate = 44100, double engineRate = 44100.0, int32_t rootKey = 60) {
    // Held by unique_ptr so that the sample keeps its address while samples_ grows; the returned
    // reference and the entry pointers depend on that.
    auto s = std::make_unique<FakeSample>();
    s->frames.resize(static_cast<size_t>(n) + 4);
    for (int32_t k = 0; k < n; ++k) s->frames[static_cast<size_t>(k)] = gen(k);
    // The modulo lets samples shorter than the margin wrap: with n = 2 the margin holds frames 0,
    // 1, 0, 1. n must be at least 1.
    for (int32_t k = 0; k < 4; ++k) s->frames[static_cast<size_t>(n + k)] = s->frames[static_cast<size_t>(k % n)];
    s->info.frames = n;
    s->info.channels = 1;
    s->info.sampleRate = rate;
    s->info.lengthMs = static_cast<float>(n * 1000.0 / rate);
    // Frames per tick for each Hz. With equal rates and root key 69 this is 1/440, so 440 Hz
    // advances one frame per tick; with root key 60 it is about 0.00382, which gives one frame per
    // tick at about 261.6 Hz.
    s->info.rateFactor = static_cast<float>(rate * std::pow(2.0, (69.0 - rootKey) / 12.0) / (engineRate * 440.0));
    s->info.loopInRelease = 1;
    s->info.rootKey = rootKey;
    s->info.data[0] = s->info.data[1] = s->frames.data();
    samples_.push_back(std::move(s));
    return *samples_.back();
  }
  // The map and entry pointers are only disguised addresses of this object and its samples. They
  // may be passed back to this interface but never dereferenced as the audio-file types.
  TAudioFileMap* Map() { return reinterpret_cast<TAudioFileMap*>(this); }
  static TAudioFileMapEntry* EntryOf(FakeSample& s) { return reinterpret_cast<TAudioFileMapEntry*>(&s); }

  // The map argument is ignored, and where ranges overlap the sample added first wins.
  TAudioFileMapEntry* GetZoneEntry(TAudioFileMap* map, int32_t key, int32_t velocity) override {
    for (auto& s : samples_)
      if (s->present && key >= s->keyLow && key <= s->keyHigh && velocity >= s->velLow && velocity <= s->velHigh)
        return EntryOf(*s);
    return nullptr;
  }
  // Null is tested before the sample is read, and info stays untouched on failure, as the
  // interface asks.
  bool Describe(const TAudioFileMapEntry* e, sample::ZoneInfo* info) override {
    const auto* s = reinterpret_cast<const FakeSample*>(e);
    if (e == nullptr || !s->present) return false;
    *info = s->info;
    return true;
  }
  bool HasMultiChannelEntries(const TAudioFileMap*) override { return stereo; }
  void SetCurrentEntry(TAudioFileMap*, TAudioFileMapEntry* e) override { current = e; }

  bool stereo = false;
  TAudioFileMapEntry* current = nullptr;

 private:
  std::vector<std::unique_ptr<FakeSample>> samples_;
};

// Runs during static initialisation, once for the program because the variable is inline. The
// comma operator fixes the order: shared tables, then kernels.
inline const bool kSampleKernelsInstalled = (InitSharedTables(), sample::InstallSampleKernels(), true);

// A Sampler (220) or Sampler FM (221) module with a memory laid out as the engine lays it out.
struct SamplerRig {
  // Declared before `mod`, whose constructor takes the ensemble; members are destroyed in reverse,
  // so the module goes first.
  eventtest::EventFixture f;
  std::unique_ptr<TSModul> mod;
  TModulMem* mem = nullptr;
  std::vector<std::vector<float>> inputs;

  // Type, quality and map are set before InitSampleVoices, because the set-up and the kernel
  // choice depend on them. Each input gets its own buffer with room for kMaxModuleVoices values,
  // so no slot is linked to the zero block and all count as connected. Input A starts at 1, since
  // at 0 it would silence the sample.
  SamplerRig(int32_t type, int32_t voices, int32_t quality, TAudioFileMap* map, int32_t width = 1)
      : mod(new TSModul(f.ensemble.get(), nullptr, 0)) {
    mod->mType = type;
    mod->SetModeBits(quality, false);
    mod->mpSampleMap = map;
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
    mem = CreateMemoryRecord(nullptr, voices);
    CellCounts counts;
    counts.numIn = d->inputLinkCount;
    counts.numOut = d->valueCellCount;
    counts.numFanOut = d->eventOutputCount;
    counts.pointerCells = ::GetPointerCells(type, &counts.numPointerCells);
    AllocValueArrays(mem, counts, width);
    mem->mRateFactor = 1.0f / 44100.0f;
    mem->mpMod = mod.get();
    mod->mpMem = mem;
    inputs.assign(static_cast<size_t>(counts.numIn), std::vector<float>(kMaxModuleVoices, 0.0f));
    for (int32_t k = 0; k < counts.numIn; ++k) mem->mppIn[k] = inputs[static_cast<size_t>(k)].data();
    SetIn(sample::SamplerCells::kInA, 1.0f);
    mod->InitSampleVoices(false);
  }
  // The module is destroyed after this body, so its pointers are cleared first and it does not
  // reach the borrowed map or the freed memory.
  ~SamplerRig() {
    mod->mpSampleMap = nullptr;
    mod->mpMem = nullptr;
    FreeModulMem(mem);
  }
  SamplerRig(const SamplerRig&) = delete;
  SamplerRig& operator=(const SamplerRig&) = delete;

  void SetIn(int32_t k, float x) {
    for (float& v : inputs[static_cast<size_t>(k)]) v = x;
  }
  // Takes the mono form at one voice or fewer, the same limit RunSampleVoiceSetUp uses.
  Kernel KernelOf() {
    return mem->mNumVoices <= 1 ? sample::GetSampleModuleKernelMono(mod.get()) : sample::GetSampleModuleKernel(mod.get());
  }
  EventRoutine RoutineOf(int32_t id) {
    return mem->mNumVoices <= 1 ? sample::GetSampleModuleEventRoutineMono(id) : sample::GetSampleModuleEventRoutine(id);
  }
  // Handlers receive a float as its raw bits, not as a converted integer. The id must have a
  // registered routine, since the result is called without a null test.
  void Event(int32_t id, float value, int32_t voice = 0) { RoutineOf(id)(mem, voice, eventtest::BitsOf(value)); }
  void Pitch(float p, int32_t voice = 0) { Event(sample::kRoutineSamplerPitch, p, voice); }
  void Trig(float v, int32_t voice = 0) {
    Event(mod->mType == sample::kTypeSamplerFm ? sample::kRoutineSamplerFmTrig : sample::kRoutineSamplerTrig, v, voice);
  }
  void Tick() { KernelOf()(mem); }
  float Cell(int32_t k, int32_t v = 0) const { return mem->GetCellValue(k, v); }
  // Integer cells share storage with floats, so the bits are reinterpreted; a numeric cast of the
  // cell would give a wrong number.
  int32_t Int(int32_t k, int32_t v = 0) const { return static_cast<int32_t>(eventtest::BitsOf(Cell(k, v))); }
  float Out(int32_t v = 0) const { return Cell(sample::SamplerCells::kOut, v); }
  int32_t Pos(int32_t v = 0) const { return Int(sample::SamplerCells::kPlayer + sample::player::kPosition, v); }
  float Frac(int32_t v = 0) const { return Cell(sample::SamplerCells::kPlayer + sample::player::kFraction, v); }
  int32_t Dir(int32_t v = 0) const { return Int(sample::SamplerCells::kPlayer + sample::player::kDirection, v); }
};

}  // namespace sampletest
