// The Player's and the Recorder's boxes.
#include "app/dialogs/DeckBoxes.h"

#include <cmath>
#include <cstdio>

#include "app/dialogs/RecorderSettings.h"
#include "audiofiles/AudioEngineDecks.h"
#include "audiofiles/RecordBuffer.h"
#include "base/MessageBox.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "qb/ProgramFileTypes.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/ui-records/WindowRecords.h"
#include "wka/Application.h"
#include "wka/FileDialog.h"
#include "wka/WindowEvents.h"

namespace app {
namespace {

// Gives null for a null root, so a caller needs one null check for both a missing root and a
// missing ensemble.
TEnsemble* EnsembleOf(TQuorbel* root) { return root != nullptr ? root->GetEnsemble() : nullptr; }

// A main window whose impl is still null counts as no window, so the file dialog gets either a
// window with an implementation behind it or a null parent.
VM::WKA::WindowBase* MainWindow() {
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  VM::WKA::WindowBase* main = application != nullptr ? application->getMainWindow() : nullptr;
  return main != nullptr && main->impl != nullptr ? main : nullptr;
}

}  // namespace

// The order of the tests carries the meaning. Playback wins over the record flags, then flag0 off
// means stopped, and flag2 off means writing. The waiting bits of flag4 are read only when record
// and pause are both on. For example flag0 = 1, flag2 = 1, no bit set in flag4 and kStartNoteOn
// gives "Armed: the next note records"; with kTakeBegun set the same status begins with "Paused:
// ".
std::string RecorderStateText(const DeckCommand& status, int32_t startMode) {
  if (status.flag1 != 0) return status.flag2 != 0 ? "Playback paused" : "Playing back";
  if (status.flag0 == 0) return "Stopped";
  if (status.flag2 == 0) return "Recording";
  if ((status.flag4 & AudioEngineDecks::kWaitingForTransport) != 0) return "Waiting for the transport to start";
  if ((status.flag4 & AudioEngineDecks::kWaitingForOffset) != 0) return "Waiting for the start offset";
  // Armed: nothing written yet, or paused after writing; what goes on depends on the start mode.
  const bool paused = (status.flag4 & AudioEngineDecks::kTakeBegun) != 0;
  const std::string state = paused ? "Paused: " : "Armed: ";
  switch (startMode) {
    case AudioEngineDecks::kStartClock: return state + "Pause, then the transport's start records";
    case AudioEngineDecks::kStartNoteOn: return state + "the next note records";
    default: return state + "Pause records";
  }
}

// Negative, infinite and NaN input shows as zero. Minutes are cut, not rounded, and are not folded
// into hours: 61.25 gives 1 minute and 1.25 seconds, printed "01:01.2", and 3600 gives "60:00.0".
std::string DeckTimeText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
  const double minutes = std::trunc(seconds / 60.0);
  char text[32];
  std::snprintf(text, sizeof text, "%02.0f:%04.1f", minutes, seconds - minutes * 60.0);
  return text;
}

// file works both ways: its value on entry sets the dialog's initial folder, and the choice
// replaces it only when the user confirms. After a cancel it is unchanged.
bool ChooseDeckFile(const char* title, bool save, VM::QB::FileName& file) {
  VM::WKA::FileDialog dialog;
  dialog.setTitle(title);
  dialog.setInitialFolder(file);
  VM::QB::FileTypeGroupHandle group = save ? VM::QB::gFileGroupWave : VM::QB::gFileGroupAudioFiles;
  if (group != nullptr) dialog.addFileTypeGroup(group);
  if (!dialog.browse(save ? VM::WKA::kBrowseSave : VM::WKA::kBrowseOpen, MainWindow())) return false;
  file = dialog.result;
  return true;
}

// ---- what both boxes share

DeckBoxManager::DeckBoxManager(TQuorbel* root, VM::PXG::ManagerContainer* owner, uint32_t formId, const char* title,
                               int32_t left, int32_t top)
    : mRoot(root), mOwnerContainer(owner), mFormId(formId), mTitle(title), mLeft(left), mTop(top) {}

// Each derived destructor calls Close() itself, because Close() needs the virtual Unbind(), and by
// the time this destructor runs the derived override can no longer be reached.
DeckBoxManager::~DeckBoxManager() = default;

// Loads the form and binds it once; later calls return at once until Close() clears mBuilt. If the
// form does not end up in the manager, mBuilt stays false and the next Show() tries again.
bool DeckBoxManager::Build() {
  if (mBuilt) return true;
  if (mOwnerContainer != nullptr) mForm.setResourceProvider(mOwnerContainer->getResourceProvider());
  loadAndAddFormBelow(&mForm, mFormId, true);
  if (!contains(&mForm)) return false;
  // Must be set before Bind(), which ends in Refresh(), and Refresh() does nothing while built()
  // is false.
  mBuilt = true;
  Bind();
  return true;
}

void DeckBoxManager::Show(bool show) {
  if (mWindow == nullptr && !Build()) return;
  ShowPopupToolWindow(mWindow, this, mOwnerContainer, mLeft, mTop, mTitle, show);
  // Asks for every part, since a hidden box gets no ticks and may show old values. The Recorder
  // has no use for kFileLine and ignores it.
  if (show) Refresh(kTransport | kFiles | kFileLine);
}

bool DeckBoxManager::IsShown() { return IsPopupToolWindowShown(mWindow); }

bool DeckBoxManager::IsWindowVisible() const { return IsPopupToolWindowShown(mWindow); }

// The window goes first, while the form it shows still exists. Unbind() finds the deck through
// mRoot, so the root must still be alive when a built box is closed or destroyed. With mBuilt
// cleared, a later Show() loads and binds the form afresh.
void DeckBoxManager::Close() {
  mWindow.reset();
  if (!mBuilt) return;
  Unbind();
  removeAllForms();
  if (mForm.isOpen()) mForm.close();
  mBuilt = false;
}

// Without a window the record is left wholly untouched, its valid mark included, so a layout
// stored earlier is not overwritten. A hidden window still stores its position.
void DeckBoxManager::StoreState(TToolWndProperty& record) {
  if (mWindow == nullptr || mWindow->getWindowHandle() == 0) return;
  VM::WKA::Point at;
  mWindow->getPosition(at, false);
  record.SetVisible(IsShown() ? 1 : 0);
  record.SetPos(TPoint(at.mX, at.mY));
  record.SetValid(true);
}

// Moves the window before showing it, so that it appears in its place. A box whose window was not
// yet created stays that way, even if the record says visible.
void DeckBoxManager::ApplyState(const TToolWndProperty& record) {
  if (!record.IsValid() || mWindow == nullptr || mWindow->getWindowHandle() == 0) return;
  const TPoint at = record.GetPos();
  mWindow->setPosition(VM::WKA::Point(at.mX, at.mY), false);
  Show(record.GetVisible() != 0);
}

bool DeckBoxManager::onEvent(int id, void* data) {
  // Ticks of a hidden or unbuilt box do no deck work, but the base class still receives every
  // event.
  if (id == VM::PXG::kEventTimerTick && mBuilt && IsShown()) OnTick();
  return VM::PXG::FormManager::onEvent(id, data);
}

// Lets a switch act on the release inside its rectangle only: the press does nothing, and dragging
// off before letting go cancels the click. Null data counts as an activation.
bool DeckBoxManager::Activated(uint32_t controlId, void* data) {
  if (data == nullptr) return true;
  const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
  const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
  VM::PXG::Control* control = mForm.getControl(controlId);
  return mouse != nullptr && control != nullptr && mouse->action == VM::WKA::kMouseRelease &&
         control->rect().Contains(TPoint(mouse->x, mouse->y));
}

// An id that is missing from the form, or belongs to another kind of control, is silently passed
// over.
void DeckBoxManager::SetLabel(uint32_t id, const std::string& text) {
  if (auto* label = dynamic_cast<VM::PXG::LabelControl*>(mForm.getControl(id))) label->setTextString(text);
}

void DeckBoxManager::SetSwitch(uint32_t id, bool on) {
  if (auto* s = dynamic_cast<VM::PXG::SwitchControl*>(mForm.getControl(id))) s->setValue(on ? 1 : 0);
}

// ---- the Player

PlayerBoxManager::~PlayerBoxManager() { Close(); }

// Looked up on every call and not kept, so the box follows the ensemble the root has now. Null
// when there is no ensemble or its deck is of another type.
TPlayDeck* PlayerBoxManager::deck() const {
  TEnsemble* ensemble = EnsembleOf(mRoot);
  return ensemble != nullptr ? dynamic_cast<TPlayDeck*>(ensemble->GetPlayDeck()) : nullptr;
}

void PlayerBoxManager::Bind() {
  // The controls are connected even when there is no deck yet; OnTick() registers the box with a
  // deck that turns up later.
  for (uint32_t id : {kFileMenu, kPlay, kStop, kPause, kLoop, kOpenFile})
    if (VM::PXG::Control* control = form().getControl(id)) control->addListener(this);
  if (TPlayDeck* d = deck()) {
    d->SetWindow(this);
    // The menu offers the files of the Player's folder as it is now.
    d->ScanDirectory();
    d->UpdateStatus();
  }
  Refresh(kTransport | kFiles | kFileLine);
}

void PlayerBoxManager::Play(TPlayDeck& d) {
  TEnsemble* ensemble = EnsembleOf(mRoot);
  if (ensemble != nullptr && ensemble->GetAudioInModule() != nullptr) {
    mWarnedUnheard = false;
  } else if (ensemble != nullptr && !mWarnedUnheard && !d.GetFileNameText().empty() && d.GetRecord().flag0 == 0) {
    // The file plays on to its end, but nothing takes its sound into the ensemble: said once
    // (until an ensemble with an Audio In plays), before it plays, so that none of it passes
    // while the message is read.
    mWarnedUnheard = true;
    ShowMessageTextOk("The ensemble has no Audio In; the Player is not heard.");
  }
  d.Play();
}

void PlayerBoxManager::Unbind() {
  // Clears the deck's window only if it is still this box, so another window registered since then
  // keeps its place.
  if (TPlayDeck* d = deck(); d != nullptr && d->GetWindow() == this) d->SetWindow(nullptr);
}

void PlayerBoxManager::OnTick() {
  if (TPlayDeck* d = deck()) {
    // Comes before UpdateStatus(), because the box is redrawn through the window registered with
    // the deck; a deck that came with another ensemble does not know this box yet.
    if (d->GetWindow() != this) d->SetWindow(this);
    d->UpdateStatus();
  }
}

void PlayerBoxManager::Refresh(uint32_t flags) {
  TPlayDeck* d = deck();
  if (!built() || d == nullptr) return;
  const DeckCommand& r = d->GetRecord();
  if ((flags & kTransport) != 0) {
    SetSwitch(kPlay, r.flag0 != 0);
    SetSwitch(kPause, r.flag1 != 0);
    SetSwitch(kLoop, r.flag2 != 0);
    SetSwitch(kStop, r.flag3 != 0);
    SetLabel(kPlayed, DeckTimeText(r.value2));
  }
  auto* menu = dynamic_cast<VM::PXG::ButtonMenuControl*>(form().getControl(kFileMenu));
  if ((flags & kFiles) != 0 && menu != nullptr) {
    menu->menu().clear();
    // The item's number is the file's position in GetFiles(). It returns as the report's value and
    // goes straight to SelectFile(), so the menu must keep the order of that list.
    int32_t index = 0;
    for (const VM::QB::FileName& file : d->GetFiles()) {
      const std::string name = file.name() + file.extension();
      menu->menu().addItem(name.c_str(), name.c_str(), index++);
    }
  }
  if ((flags & kFileLine) != 0) {
    const VM::QB::FileName& file = r.fileName;
    // If the path is empty or isFile() fails, the button falls back to "Select File" and the
    // length to 00:00.0, whatever value3 still holds.
    const bool open = !file.path().empty() && file.isFile();
    if (menu != nullptr) menu->setTextString(open ? file.name() + file.extension() : "Select File");
    SetLabel(kLength, DeckTimeText(open ? r.value3 : 0.0));
  }
}

bool PlayerBoxManager::OpenFile() {
  TPlayDeck* d = deck();
  if (d == nullptr) return false;
  // Goes in as the deck's folder, where the dialog starts, and comes out as the chosen file.
  VM::QB::FileName file = d->GetDirectory();
  DeckFileChooser chooser = GetDeckFileChooser();
  // A chooser that is not set counts as a cancel; the deck keeps its file.
  if (chooser == nullptr || !chooser("Select Audio File...", false, file)) return false;
  d->SelectFileIn(file);
  return true;
}

bool PlayerBoxManager::onControlEvent(uint32_t controlId, int eventId, void* data) {
  TPlayDeck* d = deck();
  if (eventId != VM::PXG::kEventSwitch || d == nullptr) return false;
  // Handled ahead of Activated(), since a menu report carries a chosen index and not a click to
  // test against the rectangle.
  if (controlId == kFileMenu) {
    // The chosen item's index is the report's value.
    if (data != nullptr) d->SelectFile(static_cast<int32_t>(static_cast<const VM::PXG::SwitchReport*>(data)->value));
    return true;
  }
  // The press and a release outside are consumed without any action.
  if (!Activated(controlId, data)) return true;
  switch (controlId) {
    case kPlay: Play(*d); break;
    case kStop: d->Stop(); break;
    case kPause: d->Pause(); break;
    case kLoop: d->SetLoop(d->GetRecord().flag2 == 0); break;
    case kOpenFile: OpenFile(); break;
    default: return false;
  }
  return true;
}

// ---- the Recorder

RecorderBoxManager::~RecorderBoxManager() { Close(); }

TRecordDeck* RecorderBoxManager::deck() const {
  TEnsemble* ensemble = EnsembleOf(mRoot);
  return ensemble != nullptr ? dynamic_cast<TRecordDeck*>(ensemble->GetRecordDeck()) : nullptr;
}

void RecorderBoxManager::Bind() {
  for (uint32_t id : {kNameField, kPlay, kStop, kPause, kRecord, kLoop, kChooseFile, kSettings, kNewFile})
    if (VM::PXG::Control* control = form().getControl(id)) control->addListener(this);
  if (TRecordDeck* d = deck()) {
    d->SetWindow(this);
    // A file never given a folder is made in the audio work folder ("AudioWorkDir", else the
    // program's folder); the length of the file is shown.
    VM::QB::FileName file = d->GetFile();
    const std::string work = AudioWorkFolder().getFolderPath();
    // Only a file without a folder is moved, and only to a work folder that exists. The test for
    // an empty string also guards work.back() below. A folder "/a/work" and the file "take.wav"
    // give "/a/work/take.wav", with the slash added only when it is lacking.
    if (file.getFolderPath().empty() && !work.empty() && VM::QB::FolderExists(VM::QB::FileName(work))) {
      VM::QB::FileName inWork((work.back() == '/' ? work : work + "/") + file.name() + file.extension());
      inWork.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
      file = inWork;
    }
    d->SetFile(file);
  }
  Refresh(kTransport | kFiles);
}

void RecorderBoxManager::Unbind() {
  if (TRecordDeck* d = deck(); d != nullptr && d->GetWindow() == this) d->SetWindow(nullptr);
}

void RecorderBoxManager::OnTick() {
  TRecordDeck* d = deck();
  if (d != nullptr && d->GetWindow() != this) d->SetWindow(this);
  // kFiles is left out on purpose: it would write the deck's name back into the name field at each
  // tick, over text being typed.
  Refresh(kTransport);
}

void RecorderBoxManager::Refresh(uint32_t flags) {
  TRecordDeck* d = deck();
  if (!built() || d == nullptr) return;
  const DeckCommand& r = d->GetStatus();
  // While it records the length is the time written so far; otherwise the file's length.
  const bool recording = r.flag0 != 0 && r.flag1 == 0 && r.flag5 != 0;
  const double length = recording ? r.value1 : r.value2;
  if ((flags & kTransport) != 0) {
    SetSwitch(kRecord, r.flag0 != 0);
    SetSwitch(kPlay, r.flag1 != 0);
    SetSwitch(kPause, r.flag2 != 0);
    SetSwitch(kStop, r.flag3 != 0);
    // The loop state is not taken from the deck's status but from the engine's decks, and shows as
    // off when there are none.
    TAudioEngine* engine = GetAudioEngine(EnsembleOf(mRoot));
    IEngineDecks* decks = engine != nullptr ? engine->GetDecks() : nullptr;
    SetSwitch(kLoop, decks != nullptr && decks->GetRecorderLoop());
    SetLabel(kPlayed, DeckTimeText(r.value1));
    // Outside recording the length is left to the kFiles refresh, so ticks alone do not change it.
    if (recording) SetLabel(kLength, DeckTimeText(length));
    SetLabel(kState, RecorderStateText(r, engine != nullptr ? engine->GetRecorderStartMode() : 0));
  }
  if ((flags & kFiles) != 0) {
    const VM::QB::FileName& file = d->GetFile();
    SetLabel(kFolder, file.getFolderPath());
    if (auto* field = dynamic_cast<VM::PXG::TextEditControl*>(form().getControl(kNameField))) field->setText(file.name());
    SetLabel(kLength, DeckTimeText(length));
  }
}

bool RecorderBoxManager::onControlEvent(uint32_t controlId, int eventId, void* data) {
  TRecordDeck* d = deck();
  if (eventId != VM::PXG::kEventSwitch || d == nullptr) return false;
  if (controlId == kNameField) {
    const auto* report = static_cast<const VM::PXG::TextEditReport*>(data);
    auto* field = dynamic_cast<VM::PXG::TextEditControl*>(form().getControl(kNameField));
    // Takes the text from the report, else from the field itself, else an empty string.
    const std::string text = report != nullptr && report->text != nullptr ? report->text
                             : field != nullptr                           ? field->getText()
                                                                          : std::string();
    // The field shows the name the Recorder has; a commit of that name changes nothing.
    if (text != d->GetFile().name()) d->Rename(text);
    return true;
  }
  if (!Activated(controlId, data)) return true;
  switch (controlId) {
    case kPlay: d->Play(); break;
    case kStop: d->Stop(); break;
    case kPause: d->Pause(); break;
    case kRecord: d->Record(); break;
    case kLoop: {
      TAudioEngine* engine = GetAudioEngine(EnsembleOf(mRoot));
      IEngineDecks* decks = engine != nullptr ? engine->GetDecks() : nullptr;
      // Flips the engine's present loop state; without engine decks it asks for loop on.
      d->SetLoop(decks == nullptr || !decks->GetRecorderLoop());
      break;
    }
    case kChooseFile: d->ChooseFile(); break;
    case kSettings: {
      RecorderSettingsManager settings(EnsembleOf(mRoot), form().resourceProvider());
      settings.run(window());
      // The dialog may have changed the start mode, which the state line's wording depends on.
      Refresh(kTransport);
      break;
    }
    case kNewFile: d->NewFile(); break;
    default: return false;
  }
  return true;
}

}  // namespace app
