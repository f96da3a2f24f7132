// The root controller as a host sees it: pins by stereo pair, the snapshot master's slots as
// programs, the ensemble's automation ids as host parameters, and the notifications that go
// back to an attached host.
#include <cstdio>
#include <string>
#include <vector>

#include "control/CtrlValuePath.h"
#include "control/InstrumentHost.h"
#include "control/TCtrlParam.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

namespace {

// Values from the host reach event targets, connections, OSC and MIDI out, not the host.
constexpr int32_t kHostSetFlags = kDispatchAll & ~kDispatchHost;

// An instrument with an index counted from the start of its automation ids. A null instr means
// that the index belongs to no instrument.
struct Range {
  TInstr* instr = nullptr;
  int32_t local = 0;
};

// The last range that holds the index wins.
Range FindRange(TEnsemble* e, int32_t n) {
  if (e == nullptr) return {};
  const auto& list = e->AutomationList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const auto& [base, instr] = *it;
    // For example, with one instrument at base 0 and a later one at base 100, both with room for
    // 128 ids, index 110 gives the later one with local index 10. Testing base <= n first keeps
    // the difference from going negative.
    if (instr != nullptr && base <= n && n - base < instr->GetMaxAutomationIds()) return {instr, n - base};
  }
  return {};
}

// The map's keys start at 1, so local index 0 is looked up as key 1. An empty range, a missing key
// and an entry without a module all give null, so a non-null result has a module to work with.
const TInstr::AutomationEntry* FindEntry(const Range& r) {
  if (r.instr == nullptr) return nullptr;
  const auto& map = r.instr->AutomationMap();
  const auto it = map.find(r.local + 1);
  return it != map.end() && it->second.module != nullptr ? &it->second : nullptr;
}

// A non-zero which selects the module's second parameter. Either can be null, so callers check the
// result.
TCtrlParam* ParamOf(const TInstr::AutomationEntry& e) {
  return e.which != 0 ? e.module->mpCtrlParam2 : e.module->mpCtrlParam;
}

// Reads the flag of the first parameter even for an entry that stands for the second, so one flag
// blocks both.
bool NotAutomatable(const TInstr::AutomationEntry& e) {
  return e.module->mpCtrlParam != nullptr && e.module->mpCtrlParam->mNotAutomatable != 0;
}

// The terminator comes after up to max characters, so the buffer needs room for max + 1.
void CopyOut(char* text, const std::string& s, size_t max) {
  if (text == nullptr) return;
  const size_t n = std::min(s.size(), max);
  s.copy(text, n);
  text[n] = '\0';
}

// The name of local index k of the instrument for a room of m characters: the path of macros
// (and the instrument) in front of the control's name, shortened from the middle.
std::string BuildName(const TInstr& instr, int32_t k, int32_t m) {
  const TSModul* own = instr.GetModule();
  const std::string instrName = own != nullptr ? own->mName.ToStd() : std::string();
  const bool showInstr = m >= 8 && !instr.GetHideNameInAutomation() && !instrName.empty();
  const auto& map = instr.AutomationMap();
  const auto it = map.find(k + 1);
  std::string name;
  std::vector<std::string> list;
  if (it == map.end() || it->second.module == nullptr) {
    name = "reserved";
    // The number is local if the instrument's name goes in front, and global otherwise: with base
    // 100 and k = 4 it reads reserved5 or reserved105.
    if (m >= 8) name += std::to_string(showInstr ? k + 1 : instr.GetBaseAutomationId() + k + 1);
  } else if (NotAutomatable(it->second)) {
    name = "disabled";
  } else {
    const TSModul* mod = it->second.module;
    name = mod->mName.ToStd();
    if (mod->mType == kTypeXY) name += it->second.which != 0 ? " Y" : " X";
    // The walk goes from the module outwards, so inserting at the front leaves the outermost macro
    // first.
    if (m >= 8)
      for (const TSModul* p = mod->mpParent; p != nullptr && p != own; p = p->mpParent)
        if (p->mName.Length() > 0) list.insert(list.begin(), p->mName.ToStd());
  }
  if (showInstr) list.insert(list.begin(), instrName);

  std::string front, back;
  // With a path to show, the control's name must leave at least three characters free; otherwise
  // it is returned alone, uncut even if it exceeds m.
  const int32_t reserve = list.empty() ? 0 : 2;
  if (static_cast<int32_t>(name.size()) < m - reserve) {
    int32_t room = m - static_cast<int32_t>(name.size());
    // Names are taken in turn from the outer and the inner end of the path, so what doesn't fit is
    // lost from the middle.
    size_t head = 0, tail = list.size();
    bool fromFront = true;
    while (room > 0 && head < tail) {
      std::string a = (fromFront ? list[head++] : list[--tail]) + ":";
      room -= static_cast<int32_t>(a.size());
      if (room < 0) {
        // Cuts the part to the room that was left and ends it in dots. With m = 16, name Cutoff
        // and path Synth, Filter, the room is 10: "Synth:" leaves 4, "Filter:" overshoots by 3 and
        // becomes "Fi..", giving "Synth:Fi..Cutoff".
        a.resize(a.size() + static_cast<size_t>(room));
        if (!a.empty()) a.back() = '.';
        if (a.size() > 1)
          a[a.size() - 2] = '.';
        else if (!front.empty())
          front.back() = '.';
      } else if (room == 0 && head < tail && a.size() >= 2) {
        // The part fits exactly but more names remain, so its last two characters become dots:
        // with room 6, "Synth:" turns into "Synt..".
        a[a.size() - 1] = '.';
        a[a.size() - 2] = '.';
      }
      // Parts from the inner end are put before those already taken, which keeps the path in
      // order.
      if (fromFront)
        front += a;
      else
        back = a + back;
      fromFront = !fromFront;
    }
  }
  return front + back + name;
}

}  // namespace

// ---- capabilities and pins ----

int32_t TQuorbel::canDo(const char* text) { return IInstrument::canDo(text); }

void TQuorbel::getInputProperties(int32_t pin, VM::XJ::PinProperties& p) {
  p.flags = 3;
  // Each limit is the prefix plus three characters for a pair such as 1+2: 8 + 3, 5 + 3 and 1 + 3.
  // With less room the label is left untouched.
  const char* prefix = p.maxLabelLength >= 11 ? "Quorbel " : p.maxLabelLength >= 8 ? "Quorb" : p.maxLabelLength >= 4 ? "Q" : nullptr;
  if (prefix == nullptr) return;
  // Both pins of a stereo pair get the same label: pins 2 and 3 both give 3+4.
  const int32_t first = pin % 2 == 0 ? pin + 1 : pin;
  p.label = std::string(prefix) + std::to_string(first) + "+" + std::to_string(first + 1);
}

void TQuorbel::getOutputProperties(int32_t pin, VM::XJ::PinProperties& p) { getInputProperties(pin, p); }

// ---- programs ----

int32_t TQuorbel::getProgram(int32_t channel) {
  const TInstr* master = GetSnapMaster();
  return master != nullptr ? master->GetCurrentSnapshot() : -1;
}

void TQuorbel::setProgram(int32_t channel, int32_t program) {
  TInstr* master = GetSnapMaster();
  if (master != nullptr && program >= 0 && program < VM::XJ::kNumPrograms) master->RecallSnapshot(program);
}

void TQuorbel::getProgramName(int32_t channel, int32_t program, int32_t maxLength, char* text) {
  // -1 stands for the current program. Without a master it stays -1 and the range check below
  // catches it.
  if (program == -1) program = getProgram(channel);
  // Written first, so each early return leaves a valid text behind.
  CopyText(text, "<empty>", maxLength);
  const TInstr* master = GetSnapMaster();
  const TSnapBank* bank = master != nullptr ? master->GetCurrentBank() : nullptr;
  // Numbers outside the programs read as free slots.
  if (bank == nullptr || program < 0 || program >= VM::XJ::kNumPrograms || bank->mUsed[static_cast<size_t>(program)] == 0)
    return;
  CopyText(text, master->GetSnapshotName(program).ToStd(), maxLength);
}

void TQuorbel::setProgramName(int32_t channel, int32_t program, const char* text) {
  if (program == -1) program = getProgram(channel);
  if (TInstr* master = GetSnapMaster()) master->RenameSnapshot(program, TStr(text != nullptr ? text : ""));
}

// ---- parameters ----

int32_t TQuorbel::getNumParameters(int32_t channel) {
  return channel == 0 && mpEnsemble != nullptr ? mpEnsemble->GetAutomationParameterCount() : 0;
}

float TQuorbel::getParameter(int32_t index, int32_t channel) {
  // Negative channels pass, which getParameterText() relies on when it asks with -1.
  if (channel >= 1) return 0.0f;
  const TInstr::AutomationEntry* e = FindEntry(FindRange(mpEnsemble, index));
  const TCtrlParam* c = e != nullptr ? ParamOf(*e) : nullptr;
  return c != nullptr ? c->ToLinear(c->mPos) : 0.0f;
}

void TQuorbel::setParameter(int32_t index, float value, int32_t channel, int32_t) {
  if (channel >= 1) return;
  const TInstr::AutomationEntry* e = FindEntry(FindRange(mpEnsemble, index));
  if (e == nullptr || NotAutomatable(*e)) return;
  TSModul* m = e->module;
  if (e->which != 0) {
    // The second parameter takes the host's value as it is; only the first goes through
    // FromLinear().
    SetValueAndSendY(m->mpMem, value, kHostSetFlags);
    return;
  }
  TCtrlParam* c = m->mpCtrlParam;
  if (c == nullptr) return;
  const bool stepped = m->mType == kCtrlSwitch || m->mType == kCtrlReceive;
  // The step is noted before the value changes, since afterwards mPos holds the new position.
  const int32_t step = stepped ? c->PositionToStep(c->mPos) : 0;
  const float p = c->FromLinear(value);
  // An unchanged position sends nothing.
  if (p == c->mPos) return;
  SetValueAndSend(m->mpMem, p, kHostSetFlags, false);
  // A rebuild is requested only if the move reached another step; moving within one step just
  // changes the value.
  if (stepped && c->PositionToStep(c->mPos) != step && mpEnsemble != nullptr) mpEnsemble->RequestRebuild(1);
}

void TQuorbel::getParameterName(int32_t index, int32_t maxLength, char* text) {
  const Range r = FindRange(mpEnsemble, index);
  if (r.instr == nullptr) {
    CopyText(text, "unused (" + std::to_string(index + 1) + ")", maxLength);
    return;
  }
  CopyOut(text, BuildName(*r.instr, r.local, maxLength), static_cast<size_t>(std::max(maxLength, 0)));
}

void TQuorbel::getParameterProperties(int32_t index, VM::XJ::ParameterProperties& p) {
  const Range r = FindRange(mpEnsemble, index);
  if (r.instr == nullptr) {
    if (p.maxNameLength > 0) {
      std::vector<char> buffer(static_cast<size_t>(p.maxNameLength) + 1, '\0');
      getParameterName(index, p.maxNameLength, buffer.data());
      p.name = buffer.data();
    }
    return;
  }
  // BuildName() can return more than the room given if the control's own name is too long, hence
  // the cut.
  if (p.maxNameLength > 0) p.name = BuildName(*r.instr, r.local, p.maxNameLength).substr(0, static_cast<size_t>(p.maxNameLength));
  const TInstr::AutomationEntry* e = FindEntry(r);
  const TCtrlParam* c = e != nullptr ? ParamOf(*e) : nullptr;
  // For reserved ids only the name is filled in; the other fields keep what the caller put there.
  if (c == nullptr) return;
  p.enabled = !NotAutomatable(*e);
  p.minimum = c->mFrom;
  p.maximum = c->mTo;
  p.defaultValue = c->GetDefaultValue();
}

void TQuorbel::getParameterText(int32_t index, int32_t channel, char* text) {
  if (channel >= 0) {
    IInstrument::getParameterText(index, channel, text);
    return;
  }
  VM::XJ::ParameterProperties p;
  getParameterProperties(index, p);
  const float v = getParameter(index, -1);
  // Scales the linear value to the parameter's range: from -12 to 12, a value of 0.75 gives 6. The
  // buffer must hold 32 characters.
  if (text != nullptr) std::snprintf(text, 32, "%G", static_cast<double>(p.minimum + (p.maximum - p.minimum) * v));
}

// Parameters are not divided by channel: the index passes through unchanged, and channel -1 leads
// getParameterText() to the branch that formats the value here.
int32_t TQuorbel::splitParameterIndex(int32_t index, int32_t* parameter, int32_t* channel) {
  if (parameter != nullptr) *parameter = index;
  if (channel != nullptr) *channel = -1;
  return index;
}

// ---- notifications to the host ----

void TQuorbel::NotifyHost(int32_t index, float value) {
  // Values go out even while the controller is busy, unlike the two notifications below.
  if (mpInstrumentHost != nullptr) mpInstrumentHost->ParameterValueChanged(index, value);
}

bool TQuorbel::IsBusyForHost() {
  // The null test comes first because the rest of the function uses the ensemble. Without one the
  // controller counts as busy.
  if (mpEnsemble == nullptr || mFileOperation == kFileLoading || mpEnsemble->IsClearing()) return true;
  const auto& loading = mpEnsemble->LoadState();
  if (loading[kLoadingEnsembleFile] != 0 || loading[kLoadingInstrumentFile] != 0) return true;
  const TAudioEngine* engine = GetAudioEngine(mpEnsemble);
  // No engine means no rebuild to wait for.
  return engine != nullptr && engine->IsRebuilding();
}

void TQuorbel::NotifyHostAutomationId(int32_t index, int32_t, int32_t) {
  // A change that falls into a busy phase is dropped, not kept for later.
  if (mpInstrumentHost != nullptr && !IsBusyForHost()) mpInstrumentHost->ParameterChanged(index);
}

void TQuorbel::NotifyHostProgram(int32_t sendChannel) {
  if (mpInstrumentHost != nullptr && !IsBusyForHost()) mpInstrumentHost->ProgramChanged();
}
