// Test support for the instrument code: fake modules and memories behind a module access.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "structure/InstrModuleAccess.h"
#include "structure/TInstr.h"

// A stand-in module: only what the instrument code asks of a module.
struct FakeModule {
  FakeModule() = default;
  explicit FakeModule(int32_t t, const char* n = "") : type(t), name(n) {}
  int32_t type = 0;
  TStr name;
  bool audio = false;
  // By default only the first parameter exists. For two automation ids a test needs type 25 or 33
  // and ctrl[1] set.
  bool ctrl[2] = {true, false};
  bool midiControllable = true;
  // Zero is below the first valid id, so registering a fresh module makes the instrument assign
  // one. The same holds for the automation ids.
  int32_t sendId = 0;
  int32_t automationId[2] = {0, 0};
  bool internalSend = false;
  TStr receiveSendName;
  int32_t currentSnapshot = 0;
  std::vector<std::string> sendList;  // FillSendListEntry calls: "name#index"
  int32_t refreshes = 0;
  std::vector<float> internalSends;
};

// A stand-in memory: its owner.
struct FakeMem {
  FakeModule* owner = nullptr;
};

// The result is only a disguised FakeModule pointer and must never be used as a real TSModul. Fake
// turns it back, and is valid only for pointers that came from here.
inline TSModul* AsModule(FakeModule* m) { return reinterpret_cast<TSModul*>(m); }
inline FakeModule* Fake(const TSModul* m) { return reinterpret_cast<FakeModule*>(const_cast<TSModul*>(m)); }
inline TModulMem* AsMem(FakeMem* m) { return reinterpret_cast<TModulMem*>(m); }
inline FakeMem* Fake(const TModulMem* m) { return reinterpret_cast<FakeMem*>(const_cast<TModulMem*>(m)); }

class FakeAccess : public IInstrModuleAccess {
 public:
  // Constructing the object installs it and keeps the access that was set before, which the
  // destructor puts back. Nested instances must therefore be destroyed in reverse order.
  FakeAccess() : previous_(SetInstrModuleAccess(this)) {}
  ~FakeAccess() override { SetInstrModuleAccess(previous_); }

  // The instrument under test stands alone: the access reports no ensemble, no parent and no
  // enclosing instrument.
  TEnsemble* GetEnsemble(const TSModul*) const override { return nullptr; }
  TSModul* GetParent(const TSModul*) const override { return nullptr; }
  TInstr* GetInstr(const TSModul*) const override { return nullptr; }
  // A null module has type 0 here, while most of the other queries read through the pointer and
  // need a real one.
  int32_t GetType(const TSModul* m) const override { return m ? Fake(m)->type : 0; }
  TStr GetName(const TSModul* m) const override { return Fake(m)->name; }
  void SetName(TSModul* m, const TStr& n) override { Fake(m)->name = n; }
  bool IsAudio(const TSModul* m) const override { return Fake(m)->audio; }
  void UpdateViews(TSModul*, int32_t) override {}
  int32_t GetCurrentSnapshot(const TSModul* m) const override { return Fake(m)->currentSnapshot; }
  void SetCurrentSnapshot(TSModul* m, int32_t n) override { Fake(m)->currentSnapshot = n; }
  // The mask keeps the index inside the two-element array; the automation ids do the same.
  bool HasCtrlParam(const TSModul* m, int which) const override { return Fake(m)->ctrl[which & 1]; }
  bool IsMidiControllable(const TSModul* m) const override { return Fake(m)->midiControllable; }
  int32_t GetSendId(const TSModul* m) const override { return Fake(m)->sendId; }
  void SetSendId(TSModul* m, int32_t id) override { Fake(m)->sendId = id; }
  int32_t GetAutomationId(const TSModul* m, int w) const override { return Fake(m)->automationId[w & 1]; }
  void SetAutomationId(TSModul* m, int w, int32_t id) override { Fake(m)->automationId[w & 1] = id; }
  bool IsInternalSendOn(const TSModul* m) const override { return Fake(m)->internalSend; }
  TStr GetReceiveSendName(const TSModul* r) const override { return Fake(r)->receiveSendName; }
  void SetReceiveSendName(TSModul* r, const TStr& n) override { Fake(r)->receiveSendName = n; }
  // Notes the call as text, for example "Lead#0", so a test can check both the order and the
  // numbering of the entries. The flag is not recorded.
  void FillSendListEntry(TSModul* r, TSModul* s, int32_t index, int32_t) override {
    Fake(r)->sendList.push_back(Fake(s)->name.ToStd() + "#" + std::to_string(index));
  }
  // Both a null memory and one without an owner give null.
  TSModul* GetOwner(const TModulMem* mem) const override {
    return mem && Fake(mem)->owner ? AsModule(Fake(mem)->owner) : nullptr;
  }
  void RefreshInfoModule(TSModul* m) override { ++Fake(m)->refreshes; }
  void SendInternal(TSModul* m, float v) override { Fake(m)->internalSends.push_back(v); }

 private:
  // Not owned, only kept for the destructor.
  IInstrModuleAccess* previous_;
};

// One recorded call of a MIDI source handler.
struct SourceCall {
  TModulMem* mem;
  int32_t note;
  float value;
  int32_t voice;
  int32_t unison;
};

// Calls recorded by RecordingHandler, in order.
inline std::vector<SourceCall>& RecordedCalls() {
  // One list serves the whole program and keeps its entries from test to test. The reference is
  // returned so that a test can clear it before it starts recording.
  static std::vector<SourceCall> calls;
  return calls;
}

// A plain function has no object to hold its results, so the calls go to the shared list.
inline void RecordingHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison) {
  RecordedCalls().push_back(SourceCall{mem, note, value, voice, unison});
}
