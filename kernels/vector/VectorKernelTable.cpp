// The vector kernel table and its selectors.
#include "kernels/vector/VectorKernelTable.h"

#include <algorithm>
#include <array>

#include "engine/KernelChoice.h"
#include "kernels/vector/DelayVectorKernels.h"
#include "engine/TModulMem.h"
#include "qb/Processor.h"
#include "structure/TSModul.h"

namespace kernels::vector {
namespace {

// Maps a module to its vector kernel through one table indexed by type id. The setters write an
// entry only when its kind fits the call, and the families run by RegisterVectorFamilies fill it
// through them. The selectors go through FormsOf, which finds a module's forms by type and then by
// input or voice count, and differ only in the form they hand out. InstallVectorKernels fills the
// table first and then gives the selectors to the engine. The table takes no lock, so filling it
// must not overlap with reading it.
constexpr int32_t kFirstType = 110;
constexpr int32_t kLastType = 520;
constexpr int32_t kMaxInputs = 64;

// The types served, by entry kind.
constexpr std::array<int32_t, 4> kByInputTypes = {110, 111, 156, 157};
constexpr std::array<int32_t, 2> kByVoiceTypes = {442, 520};
// The stated size must match the list. A larger one would leave zeros at the end, and the Table
// constructor would then index types with 0 - 110 = -110.
constexpr std::array<int32_t, 85> kSingleTypes = {
    112, 113, 114, 115, 116, 117, 118, 122, 123, 124, 125, 134,            // math and logic
    170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182,       // saw, triangle
    183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 204, 205,            // sine, pulse, noise
    262, 263, 264, 265, 266, 269, 270, 271, 272,                           // envelopes
    300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310,                 // filters
    314, 315, 316, 317, 318, 319, 320, 321,                                // equalisers
    345, 360, 362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373,  // shapers
    374, 376, 419, 447, 448, 449};                                         // control signals

enum class Kind : uint8_t { kNone, kSingle, kByInputs, kByVoices };

struct Entry {
  Kind kind = Kind::kNone;
  VectorForms forms;    // kSingle; kByVoices: whole vectors
  VectorForms partial;  // kByVoices: a partly used last vector
  // Stays -1 for the other kinds, so the kind must be checked before this is used as an index.
  int32_t inputTable = -1;  // kByInputs: row of gInputs
};

struct Table {
  // One slot per id, 520 - 110 + 1 = 411 in all. Ids in none of the three lists keep kNone and
  // count as not served.
  std::array<Entry, kLastType - kFirstType + 1> types;
  // The input count is itself the index, hence 65 slots. Slot 0 stays unused because
  // InputCountServed refuses a count of 0.
  std::array<std::array<VectorForms, kMaxInputs + 1>, kByInputTypes.size()> inputs;
  Table() {
    for (int32_t t : kSingleTypes) types[t - kFirstType].kind = Kind::kSingle;
    for (int32_t t : kByVoiceTypes) types[t - kFirstType].kind = Kind::kByVoices;
    for (size_t i = 0; i < kByInputTypes.size(); ++i) {
      Entry& e = types[kByInputTypes[i] - kFirstType];
      e.kind = Kind::kByInputs;
      // Rows follow the order of kByInputTypes: 110 gets row 0, 111 row 1, 156 row 2 and 157 row
      // 3.
      e.inputTable = static_cast<int32_t>(i);
    }
  }
};

Table& GetTable() {
  // Built on the first call, so registration may run from another file's static initialiser
  // without depending on initialisation order.
  static Table table;
  return table;
}

Entry* EntryOf(int32_t type) {
  // Must come before the subtraction: type 109 would otherwise give index -1.
  if (type < kFirstType || type > kLastType) return nullptr;
  return &GetTable().types[type - kFirstType];
}

// The input counts a growing type has kernels for: Adder and Multiplier 1 to 64, Mixer the even
// counts 2 to 64, Stereo Mixer the multiples of 3 from 3 to 63.
bool InputCountServed(int32_t type, int32_t n) {
  switch (type) {
    case 156:
      return n >= 2 && n <= 64 && n % 2 == 0;
    case 157:
      return n >= 3 && n <= 63 && n % 3 == 0;
    default:
      return n >= 1 && n <= kMaxInputs;
  }
}

// The forms of a one-entry type, and of a by-input-count type at a served count (null otherwise).
VectorForms* SingleForms(int32_t type) {
  Entry* e = EntryOf(type);
  return e != nullptr && e->kind == Kind::kSingle ? &e->forms : nullptr;
}

VectorForms* InputForms(int32_t type, int32_t inputs) {
  const Entry* e = EntryOf(type);
  // A served count that nobody has registered passes this check and yields forms that are all
  // null. Type 156 with 6 inputs gives row 2, slot 6; with 5 inputs it gives null.
  if (e == nullptr || e->kind != Kind::kByInputs || !InputCountServed(type, inputs)) return nullptr;
  return &GetTable().inputs[static_cast<size_t>(e->inputTable)][static_cast<size_t>(inputs)];
}

bool SetLoopForms(VectorForms* f, Kernel loop, Kernel pair) {
  // Lets callers pass a lookup result straight in, with a failed lookup reported as false.
  if (f == nullptr) return false;
  f->loop = loop;
  f->pair = pair;
  return true;
}

// The forms for a module: by type, then by input count or voice count.
const VectorForms* FormsOf(TSModul* m) {
  if (m == nullptr) return nullptr;
  const Entry* e = EntryOf(m->mType);
  if (e == nullptr) return nullptr;
  switch (e->kind) {
    case Kind::kNone:
      return nullptr;
    case Kind::kSingle:
      return &e->forms;
    case Kind::kByInputs:
      return InputForms(m->mType, m->mNumInPorts);
    case Kind::kByVoices: {
      const TModulMem* mem = BuildMem(m->mpMem);
      if (mem == nullptr) return nullptr;
      // Four voices fill a vector, so the low two bits tell whether the last one is full: 8 & 3 =
      // 0 takes the whole form, 6 & 3 = 2 the partial one.
      return (mem->mNumVoices & 3) == 0 ? &e->forms : &e->partial;
    }
  }
  return nullptr;
}

}  // namespace

bool IsVectorType(int32_t typeId) {
  const Entry* e = EntryOf(typeId);
  return e != nullptr && e->kind != Kind::kNone;
}

bool SetVectorKernel(int32_t typeId, const VectorForms& forms) {
  VectorForms* f = SingleForms(typeId);
  if (f == nullptr) return false;
  *f = forms;
  return true;
}

bool SetVectorKernelByInputs(int32_t typeId, int32_t inputs, const VectorForms& forms) {
  VectorForms* f = InputForms(typeId, inputs);
  if (f == nullptr) return false;
  *f = forms;
  return true;
}

bool SetVectorKernelByVoices(int32_t typeId, const VectorForms& wholeVectors,
                             const VectorForms& partialVector) {
  Entry* e = EntryOf(typeId);
  if (e == nullptr || e->kind != Kind::kByVoices) return false;
  e->forms = wholeVectors;
  e->partial = partialVector;
  return true;
}

const VectorForms* GetVectorKernelByInputs(int32_t typeId, int32_t inputs) { return InputForms(typeId, inputs); }

const VectorForms* GetVectorKernelByVoices(int32_t typeId, bool wholeVectors) {
  const Entry* e = EntryOf(typeId);
  if (e == nullptr || e->kind != Kind::kByVoices) return nullptr;
  return wholeVectors ? &e->forms : &e->partial;
}

// Leaves the direct form alone, unlike SetVectorKernel, which overwrites all three. The wide
// kernels are entered this way over the four-lane ones.
bool SetVectorLoopKernels(int32_t typeId, Kernel loop, Kernel pair) {
  return SetLoopForms(SingleForms(typeId), loop, pair);
}

bool SetVectorLoopKernelsByInputs(int32_t typeId, int32_t inputs, Kernel loop, Kernel pair) {
  return SetLoopForms(InputForms(typeId, inputs), loop, pair);
}

Kernel SelectSseKernel2to4(TSModul* m) {
  const VectorForms* f = FormsOf(m);
  return f != nullptr ? f->loop : nullptr;
}

Kernel SelectSseKernel5to8(TSModul* m) {
  const VectorForms* f = FormsOf(m);
  return f != nullptr ? f->pair : nullptr;
}

// Returns the same form as the 2-to-4 selector, since a loop kernel runs over whatever number of
// vectors the memory has.
Kernel SelectSseKernelAny(TSModul* m) {
  const VectorForms* f = FormsOf(m);
  return f != nullptr ? f->loop : nullptr;
}

Kernel SelectSseDirectKernel(TSModul* m) {
  const VectorForms* f = FormsOf(m);
  return f != nullptr ? f->direct : nullptr;
}

void RegisterVectorFamilies(bool wide) {
  RegisterMathVectorKernels();
  RegisterOscillatorVectorKernels();
  RegisterMultiInputVectorKernels();
  RegisterShaperVectorKernels();
  RegisterFilterVectorKernels();
  RegisterEnvelopeVectorKernels();
  RegisterAudioEventVectorKernels();
  // Needs the multi-input and audio-event families entered above.
  RegisterFusedVectorPasses();
  // Has to come last: it replaces only loop and pair forms, and it reads the entries of type 442
  // to pair its fused passes with them.
  if (wide) RegisterWideVectorKernels();
}

void InstallVectorKernels() {
  RegisterVectorFamilies(VM::QB::HasAvx2());
  InstallDelayVectorKernels();
  KernelSelectors& s = GetKernelSelectors();
  s.sseKernel2to4 = &SelectSseKernel2to4;
  s.sseKernel5to8 = &SelectSseKernel5to8;
  s.sseKernelAny = &SelectSseKernelAny;
  s.sseDirect = &SelectSseDirectKernel;
}

}  // namespace kernels::vector
