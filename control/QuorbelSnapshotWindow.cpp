// The root controller's forwarders to the snapshot window: each does nothing while there is none.
#include "control/SnapshotWindow.h"
#include "control/TQuorbel.h"
#include "structure/TEnsemble.h"

namespace {

TQuorbelSnapshotWindowMaker gSnapshotWindowMaker = nullptr;

}  // namespace

void SetSnapshotWindowMaker(TQuorbelSnapshotWindowMaker maker) { gSnapshotWindowMaker = maker; }
TQuorbelSnapshotWindowMaker GetSnapshotWindowMaker() { return gSnapshotWindowMaker; }

void TQuorbel::SetSnapshotWindow(std::unique_ptr<ISnapshotWindow> window) {
  // The old window is closed while it still exists, because the assignment below destroys it.
  // Passing null just closes and drops the window.
  if (mpSnapshotForm != nullptr) mpSnapshotForm->Close();
  mpSnapshotForm = std::move(window);
}

void TQuorbel::RefreshSnapshots() {
  if (mpSnapshotForm != nullptr && mpSnapshotForm->IsShown()) mpSnapshotForm->Refresh();
}

void TQuorbel::ShowSnapshotWindow(bool front) {
  if (mpSnapshotForm == nullptr) return;
  mpSnapshotForm->Show();
  if (front) mpSnapshotForm->Refresh();
}

// With open false only a window already on show is turned to the instrument; with open true a
// hidden one is shown first. Past the second return a hidden window implies open, so Show runs
// exactly when open is true.
void TQuorbel::ShowSnapshotsFor(TInstr* instrument, bool open) {
  if (mpSnapshotForm == nullptr) return;
  const bool shown = mpSnapshotForm->IsShown();
  if (!shown && !open) return;
  if (!shown || open) mpSnapshotForm->Show();
  mpSnapshotForm->SetInstrument(instrument);
}

void TQuorbel::SetCurrentInstrument(TInstr* instrument) {
  // The comparison needs the previous instrument, so the member is assigned only afterwards. A
  // null instrument clears the current one but leaves the window on the instrument it shows.
  if (instrument != nullptr && instrument != mpCurrentInstr && GetSnapshotsFollowSelection() && mpSnapshotForm != nullptr)
    mpSnapshotForm->SetInstrument(instrument);
  mpCurrentInstr = instrument;
}

void TQuorbel::StoreSnapshotWindowPlacement() {
  if (mpSnapshotForm != nullptr && mpEnsemble != nullptr) mpSnapshotForm->StorePlacement(mpEnsemble->CurrentSnapshotWindow());
}

void TQuorbel::RecallSnapshotWindowPlacement() {
  if (mpSnapshotForm != nullptr && mpEnsemble != nullptr) mpSnapshotForm->RecallPlacement(mpEnsemble->CurrentSnapshotWindow());
}
