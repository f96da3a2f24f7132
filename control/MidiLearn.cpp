/*
 * Gathers what one MIDI learn changes on the panel controls and applies it as a single undoable
 * command. Between BeginLearn and EndLearn the setters write only to a pending list, one entry per
 * control with its state before and after, and the getters answer from that list first. The
 * modules themselves change when EndLearn runs the command, which writes the after states, while
 * undo writes the before states.
 */
#include "control/MidiLearn.h"

#include <algorithm>

#include "control/InstrMidiCommands.h"
#include "structure/MidiDispatch.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"

MidiRemoteState MidiRemoteState::Of(const TSModul* module) {
  MidiRemoteState s;
  s.remote = module->IsRemote();
  s.type = module->GetRemoteType();
  s.number = module->GetCtrlNumberX();
  s.incremental = module->IsIncremental();
  return s;
}

void MidiRemoteState::ApplyTo(TSModul* module) const {
  // Type and number first: switching remote on registers the control by its type.
  module->SetRemoteType(type);
  module->SetCtrlNumberX(number);
  module->SetIncremental(incremental);
  module->SetRemote(remote);
}

MidiLearnCmd::MidiLearnCmd(std::vector<Change> changes) : mChanges(std::move(changes)) { setName("MIDI Learn"); }

void MidiLearnCmd::doCmd() {
  for (const Change& c : mChanges) c.after.ApplyTo(c.module);
}

// Goes backwards through the list, so the control changed last is restored first and the steps of
// doCmd are unwound in order.
void MidiLearnCmd::undoCmd() {
  for (auto c = mChanges.rbegin(); c != mChanges.rend(); ++c) c->before.ApplyTo(c->module);
}

bool MidiLearnCmd::refersToModule(const ModuleIdSet& ids) const {
  return std::any_of(mChanges.begin(), mChanges.end(), [&](const Change& c) { return ids.count(c.module->mId) != 0; });
}

namespace {

// The dispatch's learn runs on the GUI thread between BeginLearn and EndLearn: the setters
// gather the new settings, and EndLearn hands the changed ones to the ensemble's history as one
// command.
class PanelLearnServices final : public IMidiDispatchServices {
 public:
  void BeginLearn(TEnsemble&) override { mChanges.clear(); }
  void EndLearn(TEnsemble& ensemble) override {
    std::vector<MidiLearnCmd::Change> changes;
    // A setter call creates an entry even if it writes the value already there, such as remote on
    // for a control that is remote. Such entries are dropped, and a learn that changed nothing
    // leaves no command in the history.
    for (const MidiLearnCmd::Change& c : mChanges)
      if (!(c.before == c.after)) changes.push_back(c);
    mChanges.clear();
    if (changes.empty()) return;
    auto* command = new MidiLearnCmd(std::move(changes));
    // The history takes over the command. Without one the changes still take effect, but cannot be
    // undone, and the command is deleted here.
    if (CommandHistory* history = GetCommandHistory(&ensemble)) {
      history->execute(command);
    } else {
      command->doCmd();
      delete command;
    }
  }
  bool IsSelected(TSModul* m) override { return m->mSelected != 0; }
  int32_t GetType(TSModul* m) override { return m->mType; }
  bool SetRemote(TSModul* m, bool on) override {
    // A refused module gets no pending entry, so it cannot end up in the command through this
    // call.
    if (!IsPanelControlType(m)) return false;
    State(m).remote = on;
    return true;
  }
  // Gives the pending value: after SetRemote(m, true) this is true although the module itself is
  // still unchanged.
  bool IsRemote(TSModul* m) override { return Current(m).remote; }
  int32_t GetRemoteType(TSModul* m) override { return Current(m).type; }
  void SetRemoteType(TSModul* m, int32_t type) override {
    if (type >= 0 && type <= 2) State(m).type = type;
  }
  int32_t GetRemoteNumber(TSModul* m) override { return Current(m).number; }
  void SetRemoteNumber(TSModul* m, int32_t number) override { State(m).number = number; }
  void SetIncremental(TSModul* m, bool on) override { State(m).incremental = on; }

 private:
  MidiLearnCmd::Change* Find(TSModul* m) {
    for (MidiLearnCmd::Change& c : mChanges)
      if (c.module == m) return &c;
    return nullptr;
  }
  // The first call for a control records its present settings as both before and after; later
  // calls change only after. The reference points into the vector and is good only until the next
  // entry is added, so callers assign through it at once.
  MidiRemoteState& State(TSModul* m) {
    if (MidiLearnCmd::Change* c = Find(m)) return c->after;
    const MidiRemoteState now = MidiRemoteState::Of(m);
    mChanges.push_back({m, now, now});
    return mChanges.back().after;
  }
  // Unlike State, adds no entry, so merely asking about a control does not make it part of the
  // learn.
  MidiRemoteState Current(TSModul* m) {
    if (MidiLearnCmd::Change* c = Find(m)) return c->after;
    return MidiRemoteState::Of(m);
  }
  std::vector<MidiLearnCmd::Change> mChanges;
};

// The dispatch is given a pointer to this object, which therefore has static lifetime.
PanelLearnServices gLearnServices;

}  // namespace

void InstallMidiLearnServices() { SetDefaultMidiDispatchServices(&gLearnServices); }
