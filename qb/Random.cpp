// Park-Miller generator: state := state * 16807 mod (2^31 - 1).
#include "qb/Random.h"

#include <atomic>
#include <ctime>

namespace {

// Keeps one 32-bit generator state and derives the draws from it. The modulus is prime, so a state
// from 1 to 2^31 - 2 never steps to 0, while a state of 0 would stay 0. Seeding by time steers
// clear of 0, but RandomSetState stores what it is given.
constexpr uint64_t kModulus = 2147483647u;  // 2^31 - 1
constexpr uint64_t kMultiplier = 16807u;
// 2^-31 and 2^-32, exact in single precision.
constexpr float kScale31 = 4.656612873077393e-10f;
constexpr float kScale32 = 2.3283064365386963e-10f;

// Shared by the audio thread and the voice set-up; each draw is one read and one write.
std::atomic<uint32_t> gState{1};

uint32_t step(uint32_t state) {
  // The product needs 64 bits: the largest state, 2147483646, times 16807 is about 3.6 * 10^13.
  return static_cast<uint32_t>(static_cast<uint64_t>(state) * kMultiplier % kModulus);
}

}  // namespace

uint32_t RandomSeedOfTime(int64_t seconds) {
  const uint64_t seed = static_cast<uint64_t>(seconds) % kModulus;
  return seed == 0 ? 1u : static_cast<uint32_t>(seed);
}

void RandomSeedFromTime() {
  gState.store(RandomSeedOfTime(static_cast<int64_t>(std::time(nullptr))),
               std::memory_order_relaxed);
}

void RandomEnsureSeeded() {
  const uint32_t s = gState.load(std::memory_order_relaxed);
  if (s == 0 || s == 1) RandomSeedFromTime();
}

double RandomUnit() {
  const uint32_t s = step(gState.load(std::memory_order_relaxed));
  gState.store(s, std::memory_order_relaxed);
  return static_cast<double>(s) * static_cast<double>(kScale31);
}

double RandomUnitTriangular() {
  const uint32_t a = step(gState.load(std::memory_order_relaxed));
  const uint32_t b = step(a);
  gState.store(b, std::memory_order_relaxed);
  // Both draws are at most 2^31 - 2, so the sum is at most 2^32 - 4 and the result stays below 1.
  return static_cast<double>(static_cast<uint64_t>(a) + b) * static_cast<double>(kScale32);
}

double RandomBipolar(float range) {
  return RandomUnit() * (2.0 * range) - range;
}

double RandomBipolarStepped(float range, int steps) {
  if (steps < 2) return 0.0;
  // With 2 steps the draw is scaled by 3 and cut to k = 0, 1 or 2; taking off steps - 1 leaves -1,
  // 0 or 1 times range.
  const int k = static_cast<int>(RandomUnitTriangular() * (2.0 * steps - 1.0));
  return static_cast<double>(k - steps + 1) * range / (steps - 1);
}

uint32_t RandomState() { return gState.load(std::memory_order_relaxed); }

void RandomSetState(uint32_t state) { gState.store(state, std::memory_order_relaxed); }
