// The instrument's MIDI port selection, its switch groups (forwarded to the control code) and
// its snapshot listeners.
#include "structure/InstrMidiSwitches.h"

#include <algorithm>

#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

namespace {
// Serves until an implementation is installed, so gSwitches is never null and the forwarding
// members below call it unchecked.
IInstrMidiSwitches gDefaultSwitches;
IInstrMidiSwitches* gSwitches = &gDefaultSwitches;

// "inactive", "All", the chosen port's name, or "None".
TStr PortText(const TInstr& instr, bool output, bool on, bool all, int32_t port) {
  // Being switched off outranks All, and All outranks a chosen port; a negative port means that
  // none is chosen.
  if (!on) return TStr("inactive");
  if (all) return TStr("All");
  if (port >= 0) {
    TEnsemble* ensemble = instr.GetEnsemble();
    IEnsembleOwner* owner = ensemble != nullptr ? ensemble->GetOwner() : nullptr;
    return TStr::FromStd(owner != nullptr ? owner->GetMidiPortName(output, port) : std::string("invalid"));
  }
  return TStr("None");
}
}  // namespace

void SetInstrMidiSwitches(IInstrMidiSwitches* switches) {
  gSwitches = switches != nullptr ? switches : &gDefaultSwitches;
}

void TInstr::SetIncrementalAll(bool on) { gSwitches->SetIncrementalAll(*this, on); }
void TInstr::SetPanelToMidiAll(bool on) { gSwitches->SetPanelToMidiAll(*this, on); }
void TInstr::SetRemoteToMidiAll(bool on) { gSwitches->SetRemoteToMidiAll(*this, on); }
void TInstr::SetMidiInActiveAll(bool on) { gSwitches->SetMidiInActiveAll(*this, on); }
void TInstr::SetSoftTakeoverAll(bool on) { gSwitches->SetSoftTakeoverAll(*this, on); }

bool TInstr::AcceptsMidiPort(int32_t port) const {
  // Port 0 passes whenever MIDI in is active: with port 3 chosen and All off, ports 0 and 3 are
  // accepted and port 2 is not.
  if (mMidiInActive == 0) return false;
  return mAllMidiIn != 0 || port == 0 || port == mMidiInPort;
}

TStr TInstr::GetReceivePortText() const {
  return PortText(*this, false, mMidiInActive != 0, mAllMidiIn != 0, mMidiInPort);
}

TStr TInstr::GetSendPortText() const {
  return PortText(*this, true, mMidiOutActive != 0, mAllMidiOut != 0, mMidiOutPort);
}

// The slot is found by comparing pointers; -1 covers both no current bank and one that is in none
// of the slots.
int32_t TInstr::GetCurrentBankNumber() const {
  if (mpCurrentBank == nullptr) return -1;
  for (int32_t slot = 0; slot < kBanks; ++slot)
    if (mBanks[slot].get() == mpCurrentBank) return slot;
  return -1;
}

bool TInstr::DeliverSnapshotNotices() {
  const uint32_t count = mSnapshotChanges.load(std::memory_order_relaxed);
  if (count == mDeliveredChanges) return false;
  // The count is taken over before the listeners run, so a change counted while they run is left
  // for the next call. Several changes between two calls give one update.
  mDeliveredChanges = count;
  mChangeNotifier.UpdateListeners(nullptr);
  return true;
}
