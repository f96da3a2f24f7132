// The root controller's menu-command bodies that change the ensemble or the device: the device
// rate with its nearest offered rate, the window records' reset, module insertion from the
// structure and panel menus, undo and redo, and the overload reaction.
#include <cstdio>
#include <utility>

#include "base/MessageBox.h"
#include "base/TMessage.h"
#include "control/ShellWindows.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/commands/PortBlocks.h"
#include "xj/BridgeEngine.h"
#include "xj/ImpBase.h"

namespace {

constexpr unsigned kMessageTooManyModules = 20040, kMessageNoMoreInputs = 20037, kMessageNoMoreOutputs = 20197;
constexpr unsigned kMessageOverload = 20007;
constexpr int32_t kMaxModuleChildren = 128, kMaxTerminals = 40;

VM::XJ::BridgeEngine* BridgeEngineOf(VM::XJ::ImpBase* bridge) {
  return bridge != nullptr ? dynamic_cast<VM::XJ::BridgeEngine*>(bridge->getEngine()) : nullptr;
}

}  // namespace

int32_t NearestOfferedRate(const std::vector<int32_t>& rates, int32_t rate) {
  if (rates.empty()) return rate;
  if (rate <= rates.front()) return rates.front();
  if (rate >= rates.back()) return rates.back();
  for (size_t i = 0; i + 1 < rates.size(); ++i) {
    const int32_t lo = rates[i], hi = rates[i + 1];
    if (rate == lo) return lo;
    if (rate > lo && rate < hi) return rate <= lo + (hi - lo) / 2 ? lo : hi;
  }
  return rates.back();
}

void TQuorbel::SetDeviceSampleRate(int32_t rate) {
  if (rate <= 0) return;
  for (size_t i = 0; i < mSampleRates.size(); ++i) {
    if (mSampleRates[i] != rate) continue;
    SelectSampleRate(static_cast<int32_t>(i));
    return;
  }
  // Not an offered rate: the device is asked first.
  VM::XJ::BridgeEngine* engine = BridgeEngineOf(mpBridge);
  if (engine == nullptr) return;
  if (engine->getOutputDevice() >= 0)
    engine->setOutputSampleRate(static_cast<uint32_t>(engine->getOutputDevice()), static_cast<uint32_t>(rate));
  else
    engine->setDeviceSampleRate(static_cast<uint32_t>(rate));
  if (mSampleRates.empty() || static_cast<int32_t>(engine->getDeviceSampleRate()) == rate) return;
  // The device kept its rate: the nearest offered one plays instead, and the user hears why.
  const int32_t chosen = NearestOfferedRate(mSampleRates, rate);
  for (size_t i = 0; i < mSampleRates.size(); ++i)
    if (mSampleRates[i] == chosen) SelectSampleRate(static_cast<int32_t>(i));
  char text[160];
  std::snprintf(text, sizeof text, "Could not set the desired samplerate %d Hz !\nNew samplerate is now %d Hz.",
                static_cast<int>(rate), static_cast<int>(chosen));
  ShowMessageText(text, kButtonsOk);
}

void TQuorbel::ResetWindowPositions() {
  if (mpEnsemble == nullptr) return;
  TEnsemble::LayoutSet& set = mpEnsemble->GetLayoutSet(mpEnsemble->GetCurrentLayoutSet());
  for (int32_t n = 0; n < TEnsemble::kLayouts; ++n) {
    mpEnsemble->ResetMainWindowDefaults(n);
    mpEnsemble->ResetToolWindowDefaults(n);
    mpEnsemble->ResetBrowserDefaults(n);
    mpEnsemble->ResetSnapshotWindowDefaults(n);
    // The defaults count as changed, so the windows take them.
    for (TToolWndProperty* r : {&set.ctrlBox[n], &set.recorderBox[n], &set.playerBox[n], &set.modPrpWnd[n]})
      r->MarkModified();
  }
  ApplyToolWindowLayout(0);
}

int32_t TQuorbel::InsertModule(int32_t commandId, TSModul* parent) {
  const int32_t type = commandId - kInsertModuleFirst;
  if (parent == nullptr || mpEnsemble == nullptr || type < 0) return 1;
  if (parent->mNumChildren + 1 > kMaxModuleChildren) {
    TMessage message(static_cast<int>(kMessageTooManyModules));
    message.SetArgNumber(1, static_cast<float>(kMaxModuleChildren));
    ShowMessage(message, kButtonsOk);
    return 1;
  }
  if (type == kTypeIn && parent->mNumInPorts + 1 > kMaxTerminals) {
    ShowMessageId(kMessageNoMoreInputs);
    return 1;
  }
  if (type == kTypeOut && parent->mNumOutPorts + 1 > kMaxTerminals) {
    ShowMessageId(kMessageNoMoreOutputs);
    return 1;
  }
  CommandHistory* history = GetCommandHistory(mpEnsemble);
  if (history == nullptr) return 1;
  TSModul* made = nullptr;
  history->beginGroup(TStr("Insert Module"));
  try {
    if (type == kTypeIn) history->execute(new PortBlockCreateCommand(parent, parent->mNumInPorts, 1, 0, 0));
    if (type == kTypeOut) history->execute(new PortBlockCreateCommand(parent, 0, 0, parent->mNumOutPorts, 1));
    made = parent->CreateChild(type, 1, nullptr);
    if (made != nullptr) {
      // A terminal serves the parent's new last port.
      if (type == kTypeIn) made->mTerminalIndex = parent->mNumInPorts - 1;
      if (type == kTypeOut) made->mTerminalIndex = parent->mNumOutPorts - 1;
      history->execute(new ModulCreateCommand(made));
      history->execute(new ShowInVisibleViewsCommand(made, 0, 1));
      parent->DeselectAll();
      made->Select();
      TInstr* instr = made->mpInstr;
      if (type == kTypeSend && instr != nullptr) {
        instr->RegisterSend(made);
        const int32_t sends = instr->CountSends(false);
        for (int32_t r = 0; TSModul* receive = instr->GetReceiveAt(r); ++r)
          history->execute(new EnQueueSendTerminalCommand(receive, made, sends - 1, 1));
      } else if (type == kTypeReceive && instr != nullptr) {
        instr->RegisterReceive(made);
        for (int32_t s = 0; TSModul* send = instr->GetSendAt(s); ++s)
          history->execute(new EnQueueSendTerminalCommand(made, send, s, 1));
      }
    }
  } catch (const std::exception& e) {
    // The history rolled the group back; what it says is shown once.
    if (history->getGroupDepth() > 0) history->rollback();
    ShowMessageTextOk(e.what());
    return 1;
  }
  history->endGroup();
  if (made != nullptr) {
    if (!made->IsNotProcessed() || type == kTypeAudioOut) mpEnsemble->RequestRebuild(1);
    // The new module becomes the properties window's object without showing it.
    mpPropertiesTarget = made;
  }
  return 1;
}

void TQuorbel::Undo() {
  if (mpEnsemble == nullptr || !mpEnsemble->CanUndo()) return Beep();
  mpEnsemble->Undo();
}

void TQuorbel::Redo() {
  if (mpEnsemble == nullptr || !mpEnsemble->CanRedo()) return Beep();
  mpEnsemble->Redo();
}

bool TQuorbel::GetOptimizationSetting() const { return ::GetOptimizationSetting(); }

void TQuorbel::ApplyOptimizationMode() { ApplyOptimizationSetting(); }

bool TQuorbel::GetRestoreWindowSettings() const {
  // The older key of the same switch moves to its new name once.
  constexpr int32_t kAbsent = -1;
  const int32_t old = ReadSettingInt(TStr("Browser Restore Window Settings"), kAbsent);
  if (old != kAbsent) {
    if (VM::QB::gSettings != nullptr) VM::QB::gSettings->deleteValue("Browser Restore Window Settings", VM::QB::kWriteUser);
    WriteSettingInt(TStr("Tool Windows Restore Window Settings"), old != 0 ? 1 : 0);
    return old != 0;
  }
  return ReadSettingInt(TStr("Tool Windows Restore Window Settings"), 0) != 0;
}

void TQuorbel::HandleProcessorOverload() {
  if (mpEnsemble == nullptr || mpEnsemble->GetRootModule() == nullptr) return;
  // Audio is held since the overload; every instrument that reduces its voices by itself and has
  // more than one gives one up, then the engine is rebuilt and audio resumes.
  std::vector<TSModul*> instruments;
  mpEnsemble->GetRootModule()->CollectInstruments(instruments);
  bool reduced = false;
  for (TSModul* m : instruments) {
    if (m->mpInstr == nullptr || !m->IsAutoVoiceReduction() || m->GetInstrumentVoices() <= 1) continue;
    m->mpInstr->SetVoiceCounts(m->mpInstr->GetVoiceCount() - 1, -1, -1);
    reduced = true;
  }
  if (!reduced) {
    // Nothing can shrink: audio stays off.
    ShowMessage(TMessage(static_cast<int>(kMessageOverload)), kButtonsOk);
    return;
  }
  if (TAudioEngine* engine = GetAudioEngine(mpEnsemble)) engine->UpdateAfterChange(mpEnsemble->GetRootModule());
  ResumeAudio();
}

void TQuorbel::ReopenToolWindows() {
  if (mpEnsemble == nullptr) return;
  if (mpShellWindows != nullptr) {
    const std::pair<IShellWindows::DeckBox, TToolWndProperty*> decks[] = {
        {IShellWindows::kPlayerBox, &mpEnsemble->CurrentPlayerBox()},
        {IShellWindows::kRecorderBox, &mpEnsemble->CurrentRecorderBox()}};
    for (const auto& [box, record] : decks) {
      const TStr prefix = record->GetName() + TStr(" WndProp ");
      if (ReadSettingInt(prefix + TStr("Visible"), 0) != 1) continue;
      record->SetPos(TPoint{ReadSettingInt(prefix + TStr("PosX"), record->GetPos().mX),
                            ReadSettingInt(prefix + TStr("PosY"), record->GetPos().mY)});
      record->SetVisible(1);
      record->SetValid(true);
      // The box is made by its first showing, then placed.
      mpShellWindows->ShowDeckBox(box, true);
      mpShellWindows->ApplyDeckBox(box, *record);
    }
  }
  if (mpSnapshotForm != nullptr && ReadSettingInt(TStr("SnapShot WndProp Visible"), 0) == 1) ShowSnapshotWindow(true);
}

void TQuorbel::KeepToolWindowPlacements() {
  if (mpEnsemble == nullptr || IsBatchMode()) return;
  // The windows that exist write their state into the current records first.
  StoreToolWindowLayout(-1);
  using Kind = IShellWindows::PaneWindow;
  auto exists = [this](Kind window) { return mpShellWindows != nullptr && mpShellWindows->Exists(window); };
  if (exists(Kind::kBrowser)) mpEnsemble->CurrentBrowser().SaveSettings(TStr(""));
  if (mpSnapshotForm != nullptr) mpEnsemble->CurrentSnapshotWindow().SaveSettings(TStr(""));
  if (exists(Kind::kPlayerBox)) mpEnsemble->CurrentPlayerBox().SaveSettings();
  if (exists(Kind::kRecorderBox)) mpEnsemble->CurrentRecorderBox().SaveSettings();
  // The browser's later close stores nothing into the record just saved.
  if (mpShellWindows != nullptr) mpShellWindows->SetBrowserClosing();
}
