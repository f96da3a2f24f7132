// The per-type tables of scalar kernels, control-rate routines and graph routines.
#include "engine/ScalarKernels.h"

#include <array>
#include <cstring>

#include "engine/KernelRegistry.h"
#include "engine/TModulMem.h"
#include "structure/definitions/KernelTables.h"

namespace ScalarKernels {
namespace {

// Both end ids are valid, hence the + 1; a type's slot is its id minus kFirstTypeId.
constexpr int32_t kTypes = kLastTypeId - kFirstTypeId + 1;

struct Tables final : kernels::KernelRegistry {
  std::array<std::array<Kernel, 2>, kTypes> kernel{};
  std::array<std::array<Kernel, 2>, kTypes> control{};
  std::array<ControlList, kTypes> list{};
  std::array<std::array<GraphRoutine, 2>, kTypes> graph{};

  // The other arrays start out null, which the getters return for a type never registered; the
  // lists need an explicit kListNone.
  Tables() { list.fill(kListNone); }
  static bool InRange(int32_t t) { return t >= kFirstTypeId && t <= kLastTypeId; }
  void SetKernel(int32_t t, Kernel mono, Kernel poly) override {
    // Getters index the pair directly by variant, so the one-voice kernel must stay first. Ids out
    // of range are dropped silently, and registering again replaces both entries.
    if (InRange(t)) kernel[t - kFirstTypeId] = {mono, poly};
  }
  void SetControlRate(int32_t t, ControlList l, Kernel mono, Kernel poly) override {
    if (!InRange(t)) return;
    control[t - kFirstTypeId] = {mono, poly};
    list[t - kFirstTypeId] = l;
  }
  void SetGraph(int32_t t, GraphRoutine mono, GraphRoutine poly) override {
    if (InRange(t)) graph[t - kFirstTypeId] = {mono, poly};
  }
};

Tables& GetTables() {
  // Built on first use, so a registration made during static initialization finds the tables
  // ready.
  static Tables tables;
  return tables;
}

// Guards the index into the two-entry pairs.
bool ValidVariant(int32_t v) { return v == KernelTables::kOneVoice || v == KernelTables::kManyVoices; }

}  // namespace

Kernel GetScalarKernel(int32_t typeId, int32_t variant) {
  if (!Tables::InRange(typeId) || !ValidVariant(variant)) return nullptr;
  return GetTables().kernel[typeId - kFirstTypeId][variant];
}

Kernel GetScalarKernelForVoices(int32_t typeId, int32_t numVoices) {
  return GetScalarKernel(typeId, KernelTables::VariantOf(numVoices));
}

Kernel GetControlRateRoutine(int32_t typeId, int32_t variant) {
  if (!Tables::InRange(typeId) || !ValidVariant(variant)) return nullptr;
  return GetTables().control[typeId - kFirstTypeId][variant];
}

ControlList GetControlRateList(int32_t typeId) {
  if (!Tables::InRange(typeId)) return kListNone;
  return GetTables().list[typeId - kFirstTypeId];
}

Kernel ChooseControlRateRoutine(int32_t typeId, int32_t list, int32_t voices) {
  // The requested list must be the one the type registered for; otherwise the caller gets null.
  if (list < kListA || list > kListC || GetControlRateList(typeId) != list) return nullptr;
  // The fallback runs one way: one voice with only a many-voice routine registered gets that
  // routine, but four voices with only a one-voice routine get null.
  Kernel routine = voices <= 1 ? GetControlRateRoutine(typeId, KernelTables::kOneVoice) : nullptr;
  return routine != nullptr ? routine : GetControlRateRoutine(typeId, KernelTables::kManyVoices);
}

GraphRoutine GetGraphRoutine(int32_t typeId, int32_t variant) {
  if (!Tables::InRange(typeId) || !ValidVariant(variant)) return nullptr;
  return GetTables().graph[typeId - kFirstTypeId][variant];
}

// The copies move 32-bit words, so every payload (NaN bits included) passes unchanged.
void CopyKernelSingle(TModulMem* m) {
  // Here mpOut points straight at the output cell.
  std::memcpy(m->mpOut, m->mppIn[0], sizeof(float));
}

void CopyKernel(TModulMem* m) {
  // Here mpOut points to a table of cell arrays, and entry 0 is the one filled. Three voices copy
  // 12 bytes, so both arrays need mNumVoices floats.
  std::memcpy(static_cast<float**>(m->mpOut)[0], m->mppIn[0],
              static_cast<size_t>(m->mNumVoices) * sizeof(float));
}

void UnitDelayInputCopyKernelSingle(TModulMem* m) { CopyKernelSingle(m); }
void UnitDelayInputCopyKernel(TModulMem* m) { CopyKernel(m); }

}  // namespace ScalarKernels

namespace kernels {

// Registrations go into the same instance that the getters read.
KernelRegistry& GetKernelRegistry() { return ScalarKernels::GetTables(); }

}  // namespace kernels
