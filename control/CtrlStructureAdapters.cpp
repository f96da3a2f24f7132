// What the structure asks of control parameters, answered by TCtrlParam: ids, the receive-id
// list, deletion and the remote entry of internal connections.
#include "control/ControlInstall.h"

#include <algorithm>
#include <iterator>

#include "control/CtrlModuleOperations.h"
#include "control/InstrMidiCommands.h"
#include "control/MidiLearn.h"
#include "control/SnapshotFile.h"
#include "control/Snapshots.h"
#include "control/TCtrlParam.h"
#include "structure/ModuleAccessors.h"
#include "structure/ModuleServices.h"
#include "structure/TConnectionManager.h"
#include "structure/TSModul.h"
#include "structure/commands/ConnectionCommands.h"

namespace {

// Holds no state of its own. A null parameter is accepted throughout: the connection id reads as
// -1, the other ids as 0, and setters do nothing.
class CtrlParamService final : public ICtrlParamService {
 public:
  int32_t GetConnectionId(const TCtrlParam* p) const override { return p != nullptr ? p->mCtrlId : -1; }
  // A Send module keeps its send id in the MIDI-number word of its first parameter (Sends
  // have no MIDI remote), so the id is stored with the record.
  int32_t GetSendId(const TCtrlParam* p) const override { return p != nullptr ? p->mMidiNumber : 0; }
  void SetSendId(TCtrlParam* p, int32_t id) override {
    if (p != nullptr) p->mMidiNumber = id;
  }
  int32_t GetAutomationId(const TCtrlParam* p) const override { return p != nullptr ? p->mAutomationId : 0; }
  void SetAutomationId(TCtrlParam* p, int32_t id) override {
    if (p != nullptr) p->mAutomationId = id;
  }
  bool IsInternalSendOn(const TCtrlParam* p) const override { return p != nullptr && p->mSendsInternal != 0; }
  void DeleteCtrlParam(TCtrlParam* p) override { delete p; }
};

// Reads and edits the connection ids in the parameters. A missing receive list and an empty one
// are different states, and -1 marks a free slot. RemoveConnectionId keeps the used slots at the
// front and mCount equal to their number.
class ConnectionParams final : public IConnectionParams {
 public:
  int32_t GetConnectionId(const TCtrlParam* p) const override { return p != nullptr ? p->mCtrlId : -1; }
  void SetConnectionId(TCtrlParam* p, int32_t id) override {
    if (p != nullptr) p->mCtrlId = id;
  }
  bool HasReceiveList(const TCtrlParam* p) const override { return p != nullptr && p->mpIdList != nullptr; }
  int32_t GetReceiveCount(const TCtrlParam* p) const override {
    return HasReceiveList(p) ? p->mpIdList->mCount : 0;
  }
  int32_t GetReceiveId(const TCtrlParam* p, int32_t slot) const override {
    // The slot is checked against the capacity, not mCount, so free slots can be read and answer
    // -1.
    if (!HasReceiveList(p) || slot < 0 || slot >= TCtrlIdList::kSlots) return -1;
    return p->mpIdList->mSlots[slot];
  }
  // Changes every slot that holds oldId and leaves mCount alone, so both ids must be real ones; -1
  // on either side would put the count out of step with the slots.
  void ReplaceReceiveId(TCtrlParam* p, int32_t oldId, int32_t newId) override {
    if (!HasReceiveList(p)) return;
    for (int32_t& id : p->mpIdList->mSlots)
      if (id == oldId) id = newId;
  }
  // Removes every slot holding the id; the other ids keep their order at the front.
  void RemoveConnectionId(TCtrlParam* p, int32_t id) override {
    if (!HasReceiveList(p)) return;
    TCtrlIdList& list = *p->mpIdList;
    int32_t kept = 0;
    for (int32_t k = 0; k < TCtrlIdList::kSlots; ++k) {
      const int32_t v = list.mSlots[k];
      // Compacts in place: kept never runs ahead of k, so no unread slot is overwritten. Removing
      // 5 from 5, 7, 5, 9 leaves 7, 9 at the front and a count of 2.
      if (v >= 0 && v != id) list.mSlots[kept++] = v;
    }
    // Clears the tail, which still holds old copies of ids that were moved forward or removed.
    for (int32_t k = kept; k < TCtrlIdList::kSlots; ++k) list.mSlots[k] = -1;
    list.mCount = kept;
  }
  void DeleteReceiveList(TCtrlParam* p) override {
    if (p == nullptr) return;
    delete p->mpIdList;
    // HasReceiveList tests this pointer, so it must not keep the freed address.
    p->mpIdList = nullptr;
  }
  TSModul* GetOwner(const TCtrlParam* p) const override { return p != nullptr ? p->mpOwner : nullptr; }
  // Returns a copy that later edits of the parameter don't touch; SetReceiveList can write it
  // back, including the case of no list at all.
  ReceiveList GetReceiveList(const TCtrlParam* p) const override {
    ReceiveList list;
    if (!HasReceiveList(p)) return list;
    list.present = true;
    std::copy(std::begin(p->mpIdList->mSlots), std::end(p->mpIdList->mSlots), list.slots);
    list.count = p->mpIdList->mCount;
    return list;
  }
  void SetReceiveList(TCtrlParam* p, const ReceiveList& list) override {
    if (p == nullptr) return;
    // An absent list deletes the parameter's own, while a present list with count 0 leaves an
    // empty list in place.
    if (!list.present) {
      DeleteReceiveList(p);
      return;
    }
    // An existing list object is reused and overwritten, so its address stays the same.
    if (p->mpIdList == nullptr) p->mpIdList = new TCtrlIdList();
    std::copy(std::begin(list.slots), std::end(list.slots), p->mpIdList->mSlots);
    p->mpIdList->mCount = list.count;
  }
  int32_t GetSendsInternal(const TCtrlParam* p) const override { return p != nullptr ? p->mSendsInternal : 0; }
  void SetSendsInternal(TCtrlParam* p, int32_t on) override {
    if (p != nullptr) p->mSendsInternal = on;
  }
  // The clean-up's removal of a stale id, as the undoable "Delete SendId".
  void RemoveConnectionIdUndoable(TEnsemble*, TSModul* module, int32_t id) override {
    // Goes through the command instead of calling RemoveConnectionId directly, so that the removal
    // can be undone. A module without a control parameter is skipped.
    if (module != nullptr && module->mpCtrlParam != nullptr) DelModSendIdCmd::Execute(module, id);
  }
  void SetPosition(TCtrlParam* p, float value, int32_t axis) override {
    // Axis 1 is Y, any other value X. TCtrlParam::SetPosition takes a linear value, returns early
    // if the position would not change, and otherwise stores and dispatches it through the
    // module's memory.
    if (p != nullptr) p->SetPosition(value, axis == 1);
  }
  // The instrument's switch is the mSendsInternal word of its own module's parameter, the same
  // word SendToConnections tests before delivering internal MIDI.
  bool IsInternalMidiSendOn(const TSModul* instrument) const override {
    return instrument != nullptr && instrument->mpCtrlParam != nullptr &&
           instrument->mpCtrlParam->mSendsInternal != 0;
  }
  void ReceiveInternalMidi(TSModul* instrument, int32_t kind, int32_t number, float value) override {
    if (instrument != nullptr) instrument->ReceiveInternalMidi(kind, number, value);
  }
};

// The words and sends of a control parameter that event handlers reach (any thread: plain
// reads and stores, and the OSC senders).
class CtrlParamWords final : public ICtrlParamWords {
 public:
  float GetRangeFrom(const TCtrlParam* param) const override { return param != nullptr ? param->mFrom : 0.0f; }
  // With the 0 from GetRangeFrom, a null parameter reads as the range 0..1.
  float GetRangeTo(const TCtrlParam* param) const override { return param != nullptr ? param->mTo : 1.0f; }
  void RelayMidiToOsc(TCtrlParam* param, int32_t kind, int32_t number, float value) override {
    if (param != nullptr) param->SendOscPair(kind, number, value);
  }
  void SendOscValues(TCtrlParam* param, const float* values, int32_t count) override {
    if (param != nullptr) param->SendOscTime(values, count);
  }
  int32_t GetMidiNumber(const TCtrlParam* param) const override { return param != nullptr ? param->mMidiNumber : 0; }
  bool GetNoMidiOutCC(const TCtrlParam* param) const override { return param != nullptr && param->mNoMidiOutCC != 0; }
  bool GetSendsInternal(const TCtrlParam* param) const override {
    return param != nullptr && param->mSendsInternal != 0;
  }
  int32_t GetModeWord(const TCtrlParam* param) const override { return param != nullptr ? param->mExtraWord : 0; }
  float GetPosition(const TCtrlParam* param) const override { return param != nullptr ? param->mPos.load() : 0.0f; }
  float QuantisePosition(const TCtrlParam* param, float position) const override {
    // Rounds to the nearest grid position the parameter's step conversion gives, without storing
    // it; a null parameter returns the position as passed.
    return param != nullptr ? param->StepToPosition(param->PositionToStep(position)) : position;
  }
  void StorePosition(TCtrlParam* param, float position) override {
    // Writes the position only: no rounding to the grid, no dispatch, no view update and no
    // modified mark. SetPosition is the route that does those.
    if (param != nullptr) param->mPos = position;
  }
};

// These objects live until the program ends, so the raw pointers handed out by
// InstallControlServices stay valid.
CtrlParamService gParamService;
CtrlParamWords gParamWords;
ConnectionParams gConnectionParams;
CtrlModuleOperations gModuleOps;
SnapshotOperations gSnapshotOps;

}  // namespace

// Connects the structure's service interfaces to the objects above, then lets the MIDI switches
// and MIDI learn install theirs. Structure code that needs control parameters through these
// interfaces depends on this call having run first.
void InstallControlServices() {
  SetCtrlParamService(&gParamService);
  SetConnectionParams(&gConnectionParams);
  SetCtrlModuleOps(&gModuleOps);
  SetCtrlParamWords(&gParamWords);
  SetSnapshotOperations(&gSnapshotOps);
  InstallInstrMidiSwitches();
  InstallMidiLearnServices();
}
