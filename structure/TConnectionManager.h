// The ensemble's tables of internal and OSC connections.
// STAND-IN: the morph list and Clear only, as the ensemble uses them; the internal-connection
// code replaces this file (same class name and members).
#pragma once

#include <atomic>
#include <cstdint>

class TEnsemble;
class TSModul;

class TConnectionManager {
 public:
  static constexpr int kMaxMorphs = 32;
  explicit TConnectionManager(TEnsemble* ensemble) : mpEnsemble(ensemble) {}
  void Clear() { mNumMorphs = 0; }
  // The morph list: instrument modules whose snapshot morph runs; the busy byte makes the
  // control tick skip the list while the GUI thread changes it.
  bool IsMorphListLocked() const { return mMorphBusy.load(std::memory_order_acquire) != 0; }
  int32_t GetMorphCount() const { return mNumMorphs; }
  TSModul* GetMorph(int32_t i) const { return i >= 0 && i < mNumMorphs ? mMorphs[i] : nullptr; }
  bool AddMorph(TSModul* module) {
    if (mNumMorphs >= kMaxMorphs) return false;
    mMorphs[mNumMorphs++] = module;
    return true;
  }
  void SetMorphBusy(bool busy) { mMorphBusy.store(busy ? 1 : 0, std::memory_order_release); }

 private:
  TEnsemble* mpEnsemble;
  TSModul* mMorphs[kMaxMorphs] = {};
  int32_t mNumMorphs = 0;
  std::atomic<uint8_t> mMorphBusy{0};
};
