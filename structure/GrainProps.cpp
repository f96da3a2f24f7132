// Grain properties: defaults, shape tables and the stored record.
#include "structure/GrainProps.h"

#include <cmath>
#include <new>

#include "base/MessageError.h"
#include "base/THeap.h"
#include "io/TInOut.h"

namespace {

// Creates, resets, frees, stores and loads the grain settings together with their two shape
// tables. The tables are derived from the sharpness values and are never written to the stream.
// Creating and resetting refill them, but ReadGrainProps changes only the settings, so
// FillGrainShapeTables has to run afterwards for the tables to match.
constexpr unsigned kMessageNotValidFile = 20003;
constexpr double kOneBy4095 = 0.0002442002442002442;
constexpr int32_t kMaxSharpness = 50;
// The most grains a voice can hold besides its waiting grain.
constexpr int32_t kMaxGrainLimit = 191;

float* AllocTable(THeap* heap) {
  const std::size_t bytes = sizeof(float) * kGrainShapeSize;
  void* block = heap != nullptr ? heap->Alloc(bytes) : ::operator new(bytes);
  return static_cast<float*>(block);
}

// Must get the same heap that AllocTable was given, since null selects the global operators on
// both sides.
void FreeTable(THeap* heap, float* table) {
  if (table == nullptr) return;
  if (heap != nullptr) heap->Free(table);
  else ::operator delete(table);
}

bool IsFlag(int32_t v) { return v == 0 || v == 1; }

}  // namespace

// Exponential curve from 0 to 1 with base p = 1.3^-s. Near the middle (x = 0.5) s = 10 gives about
// 0.79 and s = -10 about 0.21, so positive values rise early. At s = 0 p would be 1 and the
// quotient 0/0, hence the separate linear case.
double GrainShapeValue(int32_t s, int32_t i) {
  const double x = static_cast<double>(i) * kOneBy4095;
  if (s == 0) return x;
  const double p = std::pow(1.3, -static_cast<double>(s));
  return (std::pow(p, x) - 1.0) / (p - 1.0);
}

void FillGrainShapeTables(TGrainProps& g) {
  for (int32_t i = 0; i < kGrainShapeSize - 1; ++i) {
    g.attackTable[i] = static_cast<float>(GrainShapeValue(g.attackSharpness, i));
    // Mirrored index: i = 0 puts 0 into entry 4095, i = 4094 fills entry 1.
    g.decayTable[kGrainShapeSize - 1 - i] = static_cast<float>(GrainShapeValue(g.decaySharpness, i));
  }
  // The peaks are set directly, so they are exactly 1 whatever the rounding in the formula.
  g.attackTable[kGrainShapeSize - 1] = 1.0f;
  g.decayTable[0] = 1.0f;
}

TGrainProps* CreateGrainProps(THeap* heap) {
  auto* g = new TGrainProps();
  g->heap = heap;
  try {
    g->attackTable = AllocTable(heap);
    g->decayTable = AllocTable(heap);
  } catch (...) {
    // The heap is already set and a table not yet allocated is still null, so this releases just
    // what exists.
    DeleteGrainProps(g);
    throw std::bad_alloc();
  }
  FillGrainShapeTables(*g);
  return g;
}

void DeleteGrainProps(TGrainProps* g) {
  if (g == nullptr) return;
  FreeTable(g->heap, g->attackTable);
  FreeTable(g->heap, g->decayTable);
  delete g;
}

void ResetGrainProps(TGrainProps& g) {
  TGrainProps fresh;
  // Carrying the pointers over keeps the storage from leaking and its addresses unchanged.
  fresh.attackTable = g.attackTable;
  fresh.decayTable = g.decayTable;
  fresh.heap = g.heap;
  g = fresh;
  FillGrainShapeTables(g);
}

void WriteGrainProps(TInOut& s, const TGrainProps& g) {
  s.WriteInt32(g.attackSharpness).WriteInt32(g.decaySharpness).WriteInt32(g.maxGrains);
  s.WriteInt32(g.gainCorrection).WriteInt32(g.pitchJitterStatic);
  s.WriteInt32(g.lengthRelDistance).WriteInt32(g.relativeJitter).WriteInt32(g.positionJitterRel);
}

void ReadGrainProps(TInOut& s, TGrainProps& g, int32_t fileVersion) {
  // Flags that an older record lacks stay 0 here, pass the check below and overwrite those in g.
  int32_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const int n = fileVersion >= kGrainFlagsFileVersion ? 8 : 5;
  for (int i = 0; i < n; ++i) s.ReadInt32(v[i]);
  auto sharp = [](int32_t x) { return x >= -kMaxSharpness && x <= kMaxSharpness; };
  bool sound = !s.HasError() && sharp(v[0]) && sharp(v[1]) &&
               v[2] >= 0 && v[2] <= kMaxGrainLimit;
  for (int i = 3; i < 8; ++i) sound = sound && IsFlag(v[i]);
  if (!sound) throw TMessageError(kMessageNotValidFile);
  g.attackSharpness = v[0];
  g.decaySharpness = v[1];
  g.maxGrains = v[2];
  g.gainCorrection = v[3];
  g.pitchJitterStatic = v[4];
  g.lengthRelDistance = v[5];
  g.relativeJitter = v[6];
  g.positionJitterRel = v[7];
}
