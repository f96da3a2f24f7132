// TCtrlParam: the value record behind every control a user, MIDI, OSC, a host or a snapshot can
// move. It keeps one setting in three views (position 0..1, step, output value) and converts
// between them by the owning module's type.
#pragma once

#include <cstdint>
#include <vector>

#include "control/CtrlLists.h"
#include "qb/RelaxedAtomic.h"

class TSModul;
class TInOut;

// Module type ids the control parameter tells apart.
enum CtrlModuleType : int32_t {
  kCtrlInstrument = 9,
  kCtrlReceive = 12,
  kCtrlFader = 20,
  kCtrlButton = 22,
  kCtrlList = 23,
  kCtrlSwitch = 24,
  kCtrlXY = 25,
  kCtrlLvl = 28,
  kCtrlMtr = 30,
  kCtrlLvl2 = 31,
  kCtrlMultiPicture = 33,
  kCtrlMultiText = 36,
  kCtrlMidiController = 57,
  kCtrlSelPolyAT = 60,
  kCtrlMidiOutController = 82,
  kCtrlSnapshot = 461,
  kCtrlSnapValue = 464,
  kCtrlSwitch2x2 = 523,
};

// Value dispatch flags: which destinations a value change reaches.
enum CtrlDispatchFlags : int32_t {
  kDispatchEventTargets = 1,   // wired event targets of the module
  kDispatchConnections = 2,    // internal connections and internal MIDI
  kDispatchOsc = 4,            // OSC targets
  kDispatchHost = 8,           // host notification
  kDispatchMidiOut = 16,       // external MIDI output
  kDispatchAll = 31,
};

// One entry of the connection lists shown by the property pages.
struct TCtrlConnectionEntry {
  class TCtrlParam* mpSource = nullptr;
  class TCtrlParam* mpTarget = nullptr;
  TStr mLabel;
};

class TCtrlParam {
 public:
  static constexpr int32_t kBanks = 16;
  static constexpr int32_t kBankSlots = 130;
  static constexpr float kNoValue = -1.0f;   // free snapshot slot (Snap Value: +infinity)
  static constexpr float kMidiUnit = 0.007874015718698502f;  // 1/127 as a float

  explicit TCtrlParam(TSModul* owner);
  ~TCtrlParam();
  TCtrlParam(const TCtrlParam&) = delete;
  TCtrlParam& operator=(const TCtrlParam&) = delete;

  // Frees the bank arrays, the bank pointer array, the id list, the OSC list and the level block.
  void Release();

  // ---- conversions (audio-thread safe: arithmetic on the record only) ----
  int32_t PositionToStep(float p) const;
  float StepToPosition(int32_t s) const;
  // Clamps s into the legal steps of the type; true when s was legal already.
  bool ClampStep(int32_t& s) const;
  int32_t PositionToMidiValue(float p) const;
  float PositionToValue(float p) const;
  float GridValue(float p) const;
  float GetOutputValue() const;
  float GetDefaultValue() const { return PositionToValue(mDefaultPos); }
  int32_t GetStepCount() const;
  // List positions to and from the linear 0..1 form of connections, OSC, hosts and MIDI.
  float ToLinear(float p) const;
  float FromLinear(float x) const;
  // Controller and SelPolyAT: the MIDI range mapping of a position (lo mMidiLow, hi mSteps).
  float MidiPositionToValue(float p) const;
  int32_t GetEntryCount() const;
  bool IsSwitchLike() const;
  bool IsSamePosition(float p) const;
  bool IsAtStep(int32_t s) const;
  bool CanDispatch() const;

  // ---- range and stepping ----
  void SetFrom(float x);
  void SetTo(float x);
  void SetStepSize(double s);
  int32_t StepBy(int32_t delta);
  int32_t StepByValue(int32_t delta);

  // ---- remote entry and value path ----
  // Linear value from an internal connection or OSC; y selects the second parameter's path.
  void SetPosition(float x, bool y);
  // Sends the current value to the destinations selected by flags (CtrlDispatchFlags).
  void Dispatch(int32_t flags);
  // The five senders of Dispatch.
  void SendToEventTargets();
  void SendToConnections(float lin);
  void SendToOsc(float lin);
  void NotifyHost(float lin);
  void SendToMidiOut(int32_t m);

  // ---- storage, snapshot values and connection ids (CtrlParamStore*.cpp) ----
  void Write(TInOut& s) const;
  void Read(TInOut& s);
  void AllocBankValues(int32_t bank, bool undoable);
  void DeleteBankValues(int32_t bank);
  void SelectBank(int32_t bank, bool undoable);
  float GetSnapValue(int32_t bank, int32_t slot) const;
  int32_t CountBanks() const;
  void CopySnapValues(const TCtrlParam& other);
  float Interpolate(float a, float b, float t) const;
  float GetRandomizedPosition() const;
  float LegacyValueToPosition(int32_t v) const;
  float Requantize(float p);
  void RequantizeSnapValue(int32_t slot);
  void RequantizeAll();
  void ConvertLegacyStep();
  bool RemoveConnectionId(int32_t id);
  bool IsConnectionSource() const;
  void ReplaceControlId(int32_t newId, bool instrumentLevel);
  void RebaseControlId();
  void ListSources(std::vector<TCtrlConnectionEntry>& list);
  void ListTargets(std::vector<TCtrlConnectionEntry>& list);
  void ListInstrumentSources(std::vector<TCtrlConnectionEntry>& list);
  void ListInstrumentTargets(std::vector<TCtrlConnectionEntry>& list);
  // The property pages' names of the lists above: connections into and out of this control,
  // labelled by its role, and those of an instrument's parameter ("From", "To").
  void GetFromText(std::vector<TCtrlConnectionEntry>& list) { ListSources(list); }
  void GetToText(std::vector<TCtrlConnectionEntry>& list) { ListTargets(list); }
  void CollectIncomingInstrConnections(std::vector<TCtrlConnectionEntry>& list) { ListInstrumentSources(list); }
  void CollectOutgoingInstrConnections(std::vector<TCtrlConnectionEntry>& list) { ListInstrumentTargets(list); }
  void SendOscPair(int32_t a, int32_t b, float c);
  // The engine's time in whole seconds with `count` values, as one message to the OSC targets.
  void SendOscTime(const float* values, int32_t count);

  // ---- helpers ----
  int32_t GetType() const;
  // The no-value marker of this control's snapshot slots.
  float NoValueMarker() const;
  // A new bank array of 130 no-value markers.
  float* NewBankArray() const;

  // ---- fields, in declaration order ----
  TSModul* mpOwner;                      // owning module
  int32_t mMidiNumber = 0;               // MIDI controller or note number
  int32_t mAutomationId = -1;            // host automation id, 1-based; <= 0 none
  int32_t mAutomationAux = -1;           // second automation word, stored with the id
  float mLastRemotePos = 0.0f;           // last position from MIDI remote (soft takeover)
  float mDefaultPos = 0.5f;              // default position (Button: 0.0)
  VM::QB::RelaxedAtomic<float> mPos = 0.0f;  // current position (MIDI moves it inside a block)
  int32_t mLegacyStep = -1;              // step read from old records, converted after loading
  double mStepSize = 1.0 / 127.0;        // value quantum
  int32_t mCtrlId = 0;                   // control id, unique in the ensemble
  TCtrlIdList* mpIdList = nullptr;       // ids of the controls this one receives from, owned
  TOscTargetList* mpOscTargets = nullptr;  // OSC targets, owned
  int32_t mSendsInternal = 0;            // value changes reach internal connections
  int32_t mNoSnapshot = 0;               // excluded from snapshots
  int32_t mSoftTakeover = 0;             // MIDI remote uses soft takeover
  int32_t mLearn = 0;                    // learn flag, set by the property commands (not stored)
  int32_t mNoRandomize = 0;              // left alone by the snapshot randomize functions
  int32_t mNoMidiOutCC = 0;              // no external controller message for remote type Controller
  int32_t mNotAutomatable = 0;           // not offered to the host
  float* mpBankValues = nullptr;         // array of the instrument's current bank
  float** mppBank = nullptr;             // 16 per-bank arrays (null entries for banks without)
  int32_t mMidiLow = 0;                  // Controller/SelPolyAT: MIDI value where the range starts
  int32_t mSteps = 127;                  // steps; Controller/SelPolyAT: MIDI value where it ends
  float mFrom = 0.0f;                    // range start
  float mTo = 1.0f;                      // range end (may be below mFrom)
  TCtrlLevelBlock* mpLevel = nullptr;    // Lvl meters only
  int32_t mExtraWord = 0;                // stored mode word: a lamp with a non-zero word is graduated
  int32_t mSwitchLike = 0;               // list types: entry 0 (nothing selected) is legal
  uint8_t mRequantized = 0;              // set by Requantize, cleared by RequantizeAll
};
