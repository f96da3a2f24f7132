// Builds and frees the shared lookup tables.
#include "engine/SharedTables.h"

#include "engine/ZeroBlock.h"

#include <cmath>
#include <cstring>

// Keeps a sine table, a pitch table, two curve tables and a pointer to a block of zeros as globals
// shared by the engine. InitSharedTables fills them and FreeSharedTables empties them again, after
// which a new init can rebuild them. The zero block pointer doubles as the sign that the tables
// exist, so MasterTuneFactor gives no result before init or after the free.
SharedTable SharedSineTable;
SharedTable SharedPitchTable;
float* SharedZeroBlock = nullptr;
float* SharedCurveTableA = nullptr;
float* SharedCurveTableB = nullptr;

namespace {

// Rows lie one after another in a flat array. Each row starts at 0 and ends at 1, though later
// rows rise above 1 in between.
constexpr float kCurveA[kCurveRows * kCurveColumns] = {
    0, 0.28179f, 0.50392f, 0.67389f, 0.79907f, 0.88669f, 0.94379f, 0.97723f, 0.99363f, 0.99928f, 1,
    0, 0.26786f, 0.48407f, 0.65359f, 0.78162f, 0.87363f, 0.93532f, 0.97267f, 0.99182f, 0.99893f, 1,
    0, 0.26856f, 0.48734f, 0.65972f, 0.78975f, 0.88224f, 0.94279f, 0.97777f, 0.99423f, 0.99942f, 1,
    0, 0.27649f, 0.50324f, 0.68189f, 0.81531f, 0.90772f, 0.96477f, 0.99359f, 1.00275f, 1.00181f, 1,
    0, 0.28623f, 0.52349f, 0.71124f, 0.85073f, 0.94503f, 0.9993f, 1.02091f, 1.01969f, 1.0079f, 1,
    0, 0.29479f, 0.54314f, 0.74218f, 0.89103f, 0.99094f, 1.04567f, 1.06171f, 1.0489f, 1.02123f, 1,
    0, 0.30096f, 0.56004f, 0.77212f, 0.93399f, 1.04458f, 1.10525f, 1.12022f, 1.09724f, 1.04906f, 1,
    0, 0.30477f, 0.57404f, 0.80089f, 0.97993f, 1.10753f, 1.18205f, 1.20407f, 1.17679f, 1.10642f, 1,
    0, 0.30704f, 0.58651f, 0.83036f, 1.03154f, 1.18417f, 1.28356f, 1.32609f, 1.30851f, 1.22458f, 1,
    0, 0.30915f, 0.6f, 0.86424f, 1.09408f, 1.28234f, 1.42234f, 1.50739f, 1.52901f, 1.46875f, 1,
    0, 0.31287f, 0.61803f, 0.90798f, 1.17557f, 1.41421f, 1.61803f, 1.78201f, 1.90211f, 1.97538f, 1,
};

// Same layout as kCurveA. Each row ends at 1, while the first column falls from 2 in the top row
// to 0 in the bottom one.
constexpr float kCurveB[kCurveRows * kCurveColumns] = {
    2, 1.71821f, 1.49608f, 1.32611f, 1.20093f, 1.11331f, 1.05621f, 1.02277f, 1.00637f, 1.00072f, 1,
    1.91498f, 1.67581f, 1.48093f, 1.32643f, 1.20819f, 1.12193f, 1.06314f, 1.02696f, 1.00814f, 1.00107f, 1,
    1.70715f, 1.531f, 1.38353f, 1.26343f, 1.16909f, 1.0987f, 1.05009f, 1.02033f, 1.0055f, 1.00057f, 1,
    1.45825f, 1.34133f, 1.24241f, 1.16103f, 1.09683f, 1.04942f, 1.0181f, 1.0014f, 0.99642f, 0.99816f, 1,
    1.21543f, 1.14522f, 1.0866f, 1.03954f, 1.00412f, 0.9806f, 0.96907f, 0.96905f, 0.97842f, 0.99199f, 1,
    0.99227f, 0.95591f, 0.9278f, 0.90798f, 0.8968f, 0.89479f, 0.90257f, 0.92044f, 0.94731f, 0.9785f, 1,
    0.78587f, 0.77299f, 0.76648f, 0.76669f, 0.77413f, 0.78964f, 0.81432f, 0.84938f, 0.89542f, 0.95031f, 1,
    0.58928f, 0.59101f, 0.59814f, 0.61116f, 0.63087f, 0.65844f, 0.69558f, 0.74466f, 0.80887f, 0.89204f, 1,
    0.39527f, 0.40389f, 0.41692f, 0.43503f, 0.45924f, 0.49105f, 0.53275f, 0.588f, 0.6631f, 0.77138f, 1,
    0.1992f, 0.2072f, 0.21803f, 0.23231f, 0.25094f, 0.27533f, 0.30773f, 0.35206f, 0.41611f, 0.52063f, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};

// The caller owns the returned array and must release it with delete[], as FreeSharedTables does.
float* CopyOf(const float* src, int n) {
  float* t = new float[n];
  std::memcpy(t, src, sizeof(float) * static_cast<size_t>(n));
  return t;
}

}  // namespace

bool SharedTablesReady() { return SharedZeroBlock != nullptr; }

// Turns the input into a position in the pitch table and interpolates from the nearest entry. An
// input of 0 lands on entry 1200 and gives 1; 20 gives p of about 1399.32, so k is 1399 and the
// factor about 10. Before init it returns false and leaves *factor untouched.
bool MasterTuneFactor(float semitones, float* factor) {
  if (!SharedTablesReady()) return false;
  const float p = semitones * 9.965784f + 1200.0f;
  const long k = std::lround(p);
  // The two clamps keep k inside the slopes: above the range the factor stays at the last entry,
  // below it drops to 0.
  if (k > 2399) *factor = SharedPitchTable.values[2400];
  else if (k < 0) *factor = 0.0f;
  else *factor = (p - static_cast<float>(k)) * SharedPitchTable.slopes[k] + SharedPitchTable.values[k];
  return true;
}

void InitSharedTables() {
  // A second call must stop here, or the new arrays would replace pointers that still own the old
  // ones.
  if (SharedTablesReady()) return;

  // Sine: one period in 256 steps, computed in extended precision from the float constants.
  float* sv = new float[kSineTableSize];
  float* ss = new float[kSineTableSize];
  const long double step = static_cast<long double>(6.2831855f) * static_cast<long double>(0.00390625f);
  sv[0] = 0.0f;
  for (int i = 1; i < kSineTableSize; ++i) sv[i] = static_cast<float>(std::sin(static_cast<long double>(i) * step));
  for (int i = 0; i < kSineTableSize - 1; ++i) ss[i] = sv[i + 1] - sv[i];
  // The last entry has no successor to subtract, so it takes the first slope, as the period starts
  // over there.
  ss[kSineTableSize - 1] = ss[0];
  SharedSineTable = {sv, ss};

  // Pitch: 60 steps per doubling, 2^-20 .. 2^20; entry 1200 is exactly 1.
  float* pv = new float[kPitchTableSize];
  float* ps = new float[kPitchSlopeSize];
  // The rounded float constant does no harm at entry 1200, where the exponent is 0 whatever the
  // factor. Entry 1260 comes out at about 2.
  const double sixtieth = static_cast<double>(0.016666668f);
  for (int i = 0; i < kPitchTableSize; ++i)
    pv[i] = static_cast<float>(std::pow(2.0, (static_cast<double>(i) + (-1200.0)) * sixtieth));
  for (int i = 0; i < kPitchSlopeSize; ++i) ps[i] = pv[i + 1] - pv[i];
  SharedPitchTable = {pv, ps};

  // Zero block: the one read-only block of 1024 zeros that input links point at (64-byte
  // aligned, so every 32-byte alignment rule holds).
  static_assert(kZeroArraySize == kZeroBlockFloats);
  SharedZeroBlock = ZeroLink();

  SharedCurveTableA = CopyOf(kCurveA, kCurveRows * kCurveColumns);
  SharedCurveTableB = CopyOf(kCurveB, kCurveRows * kCurveColumns);
}

// Clearing the pointers makes a repeated call harmless, since delete[] on null does nothing.
void FreeSharedTables() {
  delete[] SharedSineTable.values;
  delete[] SharedSineTable.slopes;
  delete[] SharedPitchTable.values;
  delete[] SharedPitchTable.slopes;
  SharedSineTable = {};
  SharedPitchTable = {};
  SharedZeroBlock = nullptr;  // static storage: nothing to free
  delete[] SharedCurveTableA;
  delete[] SharedCurveTableB;
  SharedCurveTableA = SharedCurveTableB = nullptr;
}
