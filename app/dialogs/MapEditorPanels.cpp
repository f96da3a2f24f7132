// The sample-map editor's panels.
#include "app/dialogs/MapEditorPanels.h"

#include <algorithm>

#include <exception>

#include "app/dialogs/FolderSettings.h"
#include "app/shell/ToolWindows.h"
#include "app/dialogs/WaveLoopControl.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/SamplePage.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "panel/MatrixMappingControl.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "qb/FileSystem.h"
#include "qb/ProgramFileTypes.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/Application.h"
#include "wka/FileDialog.h"
#include "wka/WindowEvents.h"

namespace app {

namespace {

// The setting that holds the folder of the last accepted file dialog. Opening and saving maps and
// samples share it, so each dialog starts where the previous one ended.
constexpr const char* kAudioWorkDir = "AudioWorkDir";

// The window the file dialogs are opened over. It is null while there is no application, no main
// window, or a main window whose impl is not set, so a caller must be able to go on without an
// owner.
const VM::WKA::WindowBase* DialogOwner() {
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  VM::WKA::WindowBase* main = application != nullptr ? application->getMainWindow() : nullptr;
  return main != nullptr && main->impl != nullptr ? main : nullptr;
}

// True only when the whole chain from entry to buffer to audio data is there. The tests run left
// to right, so a null entry or buffer ends the check before anything is read through it, and
// callers may go on to use mpBuffer and GetAudioBuf() without tests of their own.
bool HasData(const TAudioFileMapEntry* entry) {
  return entry != nullptr && entry->mpBuffer != nullptr && entry->mpBuffer->HasData() &&
         entry->mpBuffer->GetAudioBuf() != nullptr;
}

// The sample's length in frames, or 0 for a null entry or one without data.
int32_t FramesOf(const TAudioFileMapEntry* entry) {
  return HasData(entry) ? static_cast<int32_t>(entry->mpBuffer->GetAudioBuf()->GetNumFrames()) : 0;
}

// A map operation's failure shown as its message; the map stays as the operation left it.
template <class Body>
void Reported(Body&& body) {
  // Runs the body at once on this thread. After an exception the code following the call still
  // runs, so callers that need to know about success look at something the body sets, such as the
  // added entry. Only exceptions derived from std::exception are turned into a message.
  try {
    body();
  } catch (const std::exception& e) {
    // The whole text: a refused file's message names the file after it.
    ShowMessageTextOk(e.what());
  }
}

}  // namespace

// The file is both input and output: a path in it sets where the dialog starts, and it is
// overwritten only after the user accepts. On a cancel the caller's name and the stored folder
// keep their values.
bool ChooseMapEditorFile(const std::string& title, bool save, VM::QB::FileTypeGroupHandle group,
                         VM::QB::FileName& file) {
  VM::WKA::FileDialog dialog;
  dialog.setTitle(title.c_str());
  if (!file.path().empty()) {
    dialog.setInitialFolder(file);
  } else {
    std::string folder = ReadSettingString(TStr(kAudioWorkDir), TStr("")).ToStd();
    // The folder gets a closing slash before it becomes a FileName, so that its last part is taken
    // as a folder and not as the name of a file. A stored "/a/b" becomes "/a/b/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // A stored folder that has since been removed is passed over, and the dialog then chooses its
    // own start.
    if (!folder.empty() && VM::QB::FolderExists(VM::QB::FileName(folder))) dialog.setInitialFolder(VM::QB::FileName(folder));
  }
  if (group != nullptr) {
    dialog.addFileTypeGroup(group);
    dialog.preferredGroup = group;
  }
  if (!dialog.browse(save ? VM::WKA::kBrowseSave : VM::WKA::kBrowseOpen, DialogOwner())) return false;
  file = dialog.result;
  // Stored for opening and saving alike, and only after a choice was made, so a cancelled dialog
  // does not move the start folder.
  StoreFolderSetting(kAudioWorkDir, file.getFolderPath());
  return true;
}

// ---- what every panel shares

void MapEditorPanel::HandleObject(int operation, void* object) {
  // The module brings its map and current entry with it, so the three pointers are replaced
  // together and cannot belong to different modules. A null module clears all three.
  if (operation == kMapEditorSetModule) {
    mModule = static_cast<TSModul*>(object);
    mMap = mModule != nullptr ? mModule->mpSampleMap : nullptr;
    mEntry = mMap != nullptr ? mMap->GetEntry(mMap->mCurrentIndex) : nullptr;
  } else if (operation == kMapEditorSetEntry) {
    auto* entry = static_cast<TAudioFileMapEntry*>(object);
    // An entry that belongs to another map is treated as no entry. This keeps the rule that
    // mEntry, when set, was an entry of mMap at the time it was handed over.
    mEntry = entry != nullptr && entry->GetMap() == mMap ? entry : nullptr;
  } else {
    // An unknown operation changes nothing and does not redraw the panel.
    return;
  }
  Refresh();
  invalidateAll(0);
}

// Marks the map first and then goes through the editor, whose SetModule comes back to the panels
// as a HandleObject call. By the time this returns, mMap and mEntry may have been set anew, so
// callers should not rely on the values they had before.
void MapEditorPanel::MapChanged() {
  if (mMap != nullptr) mMap->mModified = 1;
  if (mEditor != nullptr) mEditor->SetModule(mModule);
}

// Does nothing when the form has no control with this id or the control is not a label.
void MapEditorPanel::SetLabel(uint32_t id, const std::string& text) {
  if (auto* label = dynamic_cast<VM::PXG::LabelControl*>(getControl(id))) label->setTextString(text);
}

// Looks the held pointer up among the map's entries by comparing addresses. mEntry itself is not
// read through, which matters because the object may already be gone; call this before using
// mEntry in an edit. The cost is one pass over the map.
TAudioFileMapEntry* MapEditorPanel::LiveEntry() const {
  if (mEntry == nullptr || mMap == nullptr) return nullptr;
  for (int32_t i = 0; i < mMap->GetNumEntries(); ++i)
    if (mMap->GetEntry(i) == mEntry) return mEntry;
  return nullptr;
}

// A control the loaded form does not have is skipped, so Bind works on a form with fewer controls.
void MapEditorPanel::Listen(uint32_t id) {
  if (VM::PXG::Control* control = getControl(id)) control->addListener(this);
}

// ---- the header

void MapHeaderPanel::Bind() {
  for (uint32_t id : {kFollow, kFunctions, kEditList}) Listen(id);
  if (auto* menu = dynamic_cast<VM::PXG::ButtonMenuControl*>(getControl(kEditList))) {
    VM::PXG::PopupMenu& items = menu->menu();
    // Emptied first, so that binding again does not append a second set of items.
    items.clear();
    // The position in this list is the command number that RunCommand receives, and it must match
    // the Command values: "Save Map..." stands at 2 because the separator takes up 1. An item
    // inserted in the middle shifts every command after it.
    const char* texts[] = {"Open Map...",     "-",               "Save Map...",    "AKAI Import...",
                           "Add Sample...",   "Replace Sample...", "Save Sample...", "Edit Externally",
                           "Update Samples",  "Delete Samples"};
    for (int i = 0; i < 10; ++i) {
      const int index = items.addItem(texts[i], texts[i], i);
      // The separator is added as an ordinary item and then converted, so it keeps index 1 and
      // "Save Map..." stays at kSaveMap.
      if (i == 1) items.makeSeparator(index);
    }
  }
  if (auto* menu = dynamic_cast<VM::PXG::ButtonMenuControl*>(getControl(kFunctions))) {
    VM::PXG::PopupMenu& items = menu->menu();
    items.clear();
    items.addItem("Remap to single Keys", "Remap to single Keys", 0);
    items.addItem(" Set Transpose to Null for all", " Set Transpose to Null for all", 1);
  }
  // The flag lives in the panel, not in the control, so a freshly loaded switch has to be set from
  // it.
  SetFollow(mFollow);
}

// Without a map both menus are disabled and the map name is emptied. RunCommand and RunFunction
// check for the map again themselves, since they can also be called directly, as the matrix panel
// does.
void MapHeaderPanel::Refresh() {
  mForward = mModule != nullptr;
  SetLabel(kMapName, mMap != nullptr ? mMap->GetName() : std::string());
  SetLabel(kOwnerName, mModule != nullptr ? mModule->mName.ToStd() : std::string());
  for (uint32_t id : {kFunctions, kEditList})
    if (VM::PXG::Control* control = getControl(id)) control->setEnabled(mMap != nullptr);
}

void MapHeaderPanel::SetFollow(bool on) {
  mFollow = on;
  if (auto* s = dynamic_cast<VM::PXG::SwitchControl*>(getControl(kFollow))) s->setValue(on ? 1 : 0);
}

bool MapHeaderPanel::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch || data == nullptr) return false;
  // The follow switch and both menus report through the same record. For the switch the value is
  // its state, for a menu it is the number of the chosen item.
  const auto value = static_cast<int32_t>(static_cast<const VM::PXG::SwitchReport*>(data)->value);
  switch (controlId) {
    case kFollow: mFollow = value != 0; return true;
    case kFunctions: RunFunction(value); return true;
    case kEditList: RunCommand(value); return true;
    default: return false;
  }
}

// Item 0 gives the entries ranges of a single key, and item 1 sets each root key to the low key of
// its range. Any other number returns before the map is marked modified.
void MapHeaderPanel::RunFunction(int item) {
  if (mMap == nullptr) return;
  if (item == 0) mMap->RemapToSingleKeys(-1);
  else if (item == 1) mMap->SetRootKeysFromKeyLow(0);
  else return;
  MapChanged();
}

void MapHeaderPanel::RunCommand(int command) {
  if (mMap == nullptr) return;
  TAudioFileMap* map = mMap;
  switch (command) {
    case kOpenMap: {
      VM::QB::FileName file;
      // Cancelling leaves before the load, so the map, its mark and the panels stay untouched.
      if (!ChooseMapEditorFile("Open Audio File Map", false, VM::QB::gFileGroupSampleMaps, file)) return;
      Reported([&] { map->LoadMapFile(file); });
      // The map as the load left it; a load clears the modified mark itself.
      if (mEditor != nullptr) mEditor->SetModule(mModule);
      return;
    }
    case kSaveMap: {
      // Starts from the map's own file name, so the dialog opens on the file the map came from.
      // The copy keeps the map's name unchanged if the user cancels.
      VM::QB::FileName file = map->mFileName;
      if (!ChooseMapEditorFile("Save Audio File Map", true, VM::QB::gFileGroupSampleMaps, file)) return;
      // Asked only after a file was chosen. Any answer other than Yes saves the map without the
      // audio data.
      const bool embed = ShowMessageText("Do you want to include the Audio Data in the Sample-Map?", kButtonsYesNo) ==
                         kAnswerYes;
      if (VM::QB::gFileTypeSampleMap != nullptr) {
        // The type is set before the extension is derived from it, so the file is saved with the
        // extension of a sample map whatever the user typed.
        file.setType(VM::QB::gFileTypeSampleMap);
        file.setExtensionFromType();
      }
      Reported([&] { map->SaveMapFile(file, embed); });
      // Only the name can look different after a save, so the label is refreshed alone and the map
      // is not marked as modified.
      SetLabel(kMapName, map->GetName());
      return;
    }
    case kImport:
      // The import dialog hands the module to the editor again when it closes.
      if (mModule != nullptr) mModule->ImportSamples();
      return;
    case kAddSample: {
      VM::QB::FileName file;
      if (!ChooseMapEditorFile("Add a Sound File", false, VM::QB::gFileGroupAudioFiles, file)) return;
      // Stays null when the load throws, and then the selection and the current entry are left as
      // they were.
      TAudioFileMapEntry* added = nullptr;
      Reported([&] { added = map->AddAudioFile(file); });
      if (added != nullptr) {
        map->DeselectAll();
        added->mSelected = 1;
        // The index has to be set before MapChanged, because the panels pick their current entry
        // from mCurrentIndex when the module is handed over again.
        map->mCurrentIndex = added->mIndex;
      }
      MapChanged();
      return;
    }
    case kReplaceSample: {
      TAudioFileMapEntry* entry = LiveEntry();
      if (entry == nullptr) {
        ShowMessageTextOk("No sample selected to replace!");
        return;
      }
      std::string name;
      // The file's name with its extension, for the dialog title: an entry holding a1.wav asks
      // "Replace a1.wav". An entry without a buffer leaves the name blank.
      if (entry->mpBuffer != nullptr) name = entry->mpBuffer->GetFileName().name() + entry->mpBuffer->GetFileName().extension();
      VM::QB::FileName file;
      if (!ChooseMapEditorFile("Replace " + name, false, VM::QB::gFileGroupAudioFiles, file)) return;
      Reported([&] { map->ReplaceSample(entry, file); });
      // Runs after a failed load as well, since the entry may have lost its old data and the
      // panels must show that.
      MapChanged();
      return;
    }
    case kSaveSample: {
      TAudioFileMapEntry* entry = LiveEntry();
      if (entry == nullptr) {
        ShowMessageTextOk("No sample selected to save!");
        return;
      }
      // There is an entry but no audio in it, so there is nothing to write and no dialog is
      // opened.
      if (!HasData(entry)) return;
      VM::QB::FileName file = entry->mpBuffer->GetFileName();
      if (!ChooseMapEditorFile("Save Audio File", true, VM::QB::gFileGroupAudioFiles, file)) return;
      Reported([&] { entry->mpBuffer->SaveAs(file); });
      // Saving can give the buffer a new file name, so the entry is shown again. The map is not
      // marked modified by this command.
      if (mEditor != nullptr) mEditor->SetSample(entry);
      return;
    }
    case kEditExternally:
      if (map->IsEmpty()) {
        ShowMessageTextOk("No sample selected to edit!");
        return;
      }
      // The flag is true when at least one entry is selected and limits the command to the
      // selected entries. With nothing selected it is false. Updating the samples uses the same
      // rule.
      map->EditSamplesExternally(map->GetNumSelected() > 0);
      return;
    case kUpdateSamples: {
      if (map->IsEmpty()) {
        ShowMessageTextOk("No sample selected to update!");
        return;
      }
      // Taken before the reload and handed back after MapChanged, so the editor returns to the
      // entry the user was looking at.
      TAudioFileMapEntry* entry = LiveEntry();
      map->ReloadSamples(map->GetNumSelected() > 0);
      MapChanged();
      if (mEditor != nullptr && entry != nullptr) mEditor->SetSample(entry);
      return;
    }
    case kDeleteSamples: DeleteSamples(); return;
    default: return;
  }
}

// Reached through RunCommand, which has already checked that there is a map; mMap is used here
// without another test.
void MapHeaderPanel::DeleteSamples() {
  // A cancelled question leaves the map, its mark and the editor as they were.
  if (!mMap->DeleteSamples()) return;
  // The editor lets go of its current entry before the module is handed over again, because that
  // entry may be one of those just deleted.
  if (mEditor != nullptr) mEditor->SetSample(nullptr);
  MapChanged();
}

// ---- the matrix

MapMatrixPanel::MapMatrixPanel(MapEditorManager* editor) : MapEditorPanel(editor, kFormId) {}

MapMatrixPanel::~MapMatrixPanel() {
  // The menu reports to this panel, so an open one is closed before the panel goes away.
  if (mContextMenu != nullptr && mContextMenu->isOpen()) mContextMenu->close(true);
}

void MapMatrixPanel::Bind() { Listen(kMatrix); }

// The header's "Edit Sample List" items, in their order, at the point of this panel.
void MapMatrixPanel::OpenContextMenu(int32_t x, int32_t y) {
  // The items are copied from the header's menu at the moment of the click, so the two lists
  // cannot drift apart. Without an editor, or with an empty list, no menu opens.
  auto* list = mEditor != nullptr ? dynamic_cast<VM::PXG::ButtonMenuControl*>(mEditor->header().getControl(MapHeaderPanel::kEditList))
                                  : nullptr;
  if (list == nullptr || list->menu().itemCount() == 0) return;
  // The assignment below destroys the previous menu, so one still on screen is closed first.
  if (mContextMenu != nullptr && mContextMenu->isOpen()) mContextMenu->close(true);
  mContextMenu = std::make_unique<VM::PXG::PopupMenu>();
  mContextMenu->setId(kContextMenu);
  for (int i = 0; i < list->menu().itemCount(); ++i) {
    const VM::PXG::PopupMenuItem* item = list->menu().item(i);
    // Separators are copied too and not skipped. Only then does an item have the same index here
    // as in the header's list, and that index is what onControlEvent passes to RunCommand.
    if (item->separator) mContextMenu->addSeparator();
    else mContextMenu->addItem(item->text.c_str(), nullptr, item->userValue);
  }
  mContextMenu->addListener(this);
  mContextMenu->open(x, y, this, true, true);
}

void MapMatrixPanel::Refresh() {
  auto* matrix = dynamic_cast<MatrixMappingControl*>(getControl(kMatrix));
  if (matrix == nullptr) return;
  matrix->SetMap(mMap);
  // The matrix is given the entry's edit record and not the entry itself. The map is set first, so
  // the selection refers to the zones now shown.
  matrix->SetSelectedEntry(mEntry != nullptr ? &mEntry->mEditRecord : nullptr);
  matrix->invalidate(0);
}

bool MapMatrixPanel::onControlEvent(uint32_t controlId, int eventId, void* data) {
  // A key of the strip plays its note through the computer keyboard's channel, and its release
  // ends it.
  if (controlId == kMatrix && (eventId == MatrixMappingControl::kNotifyKeyDown ||
                               eventId == MatrixMappingControl::kNotifyKeyUp)) {
    const auto* record = static_cast<const MatrixInputRecord*>(data);
    TEnsemble* ensemble = mModule != nullptr ? mModule->mpEnsemble : nullptr;
    if (record != nullptr && ensemble != nullptr) {
      const bool down = eventId == MatrixMappingControl::kNotifyKeyDown;
      // The key is cut to 0 to 127. A pressed key gets at least velocity 1, because a note with
      // velocity 0 counts as a release in MIDI; the release itself sends 0 whatever velocity the
      // record holds.
      ensemble->QwertyNote(record->mKey & 0x7F, down ? std::clamp<int32_t>(record->mVelocity, 1, 127) : 0);
    }
    return true;
  }
  // The context menu's choice runs the list's command of the same index.
  if (controlId == kContextMenu && eventId == VM::PXG::kEventMenuChoice && data != nullptr) {
    const auto* choice = static_cast<const VM::PXG::PopupMenuChoice*>(data);
    // A choice from a menu that has since been replaced is ignored, and so is a negative index.
    // The event still counts as handled.
    if (choice->menu == mContextMenu.get() && choice->index >= 0 && mEditor != nullptr)
      mEditor->header().RunCommand(choice->index);
    return true;
  }
  if (controlId != kMatrix || mMap == nullptr) return false;
  // A right click on the zone area (the selection already follows it).
  if (eventId == MatrixMappingControl::kNotifyContextMenu && data != nullptr) {
    const auto* record = static_cast<const MatrixInputRecord*>(data);
    OpenContextMenu(record->mX, record->mY);
    return true;
  }
  if (eventId == MatrixMappingControl::kNotifySelection && data != nullptr) {
    const auto* record = static_cast<const MatrixInputRecord*>(data);
    TAudioFileMapEntry* entry = mMap->GetEntry(record->mEntry);
    // A click that hits no zone clears the shown sample but leaves the map's current index where
    // it was.
    if (entry != nullptr) mMap->mCurrentIndex = entry->mIndex;
    if (mEditor != nullptr) mEditor->SetSample(entry);
    return true;
  }
  // The Delete key over selected zones: the list's "Delete Samples", with its questions.
  if (eventId == MatrixMappingControl::kNotifyDelete) {
    if (mEditor != nullptr) mEditor->header().RunCommand(MapHeaderPanel::kDeleteSamples);
    return true;
  }
  // The matrix has already changed the map when it sends these events, so all that remains is to
  // mark it and refresh the panels.
  if (eventId == MatrixMappingControl::kEventZoneDragged || eventId == MatrixMappingControl::kEventDropped) {
    MapChanged();
    return true;
  }
  return false;
}

// ---- the sample page

void MapSamplePanel::Bind() {
  for (uint32_t id : {kLoop, kAlternating, kReverse, kParam3, kPhaseAlign, kLoopStart, kLoopEnd, kApplyToAll}) Listen(id);
}

bool MapSamplePanel::SwitchOn(uint32_t id) const {
  auto* s = dynamic_cast<VM::PXG::SwitchControl*>(const_cast<MapSamplePanel*>(this)->getControl(id));
  // A missing control, or one that is not a switch, counts as off.
  return s != nullptr && s->value() != 0;
}

void MapSamplePanel::Refresh() {
  // Replaces the held entry by the checked one before anything is read from it, so the rest of the
  // method can use mEntry whenever enabled is true.
  mEntry = LiveEntry();
  const bool enabled = HasData(mEntry);
  for (uint32_t id : {kLoop, kAlternating, kReverse, kParam3, kPhaseAlign, kLoopStart, kLoopEnd, kApplyToAll})
    if (VM::PXG::Control* control = getControl(id)) control->setEnabled(enabled);
  // The rate stays 0 without data, and a rate of 0 is shown as "Data Missing".
  const int32_t rate = enabled ? mEntry->GetSampleRate() : 0;
  SetLabel(kRate, rate > 0 ? std::to_string(rate) : std::string("Data Missing"));
  SetLabel(kLength, SampleLengthText(FramesOf(mEntry), rate, enabled));
  // Without a sample the page shows nothing of the one shown before.
  const std::pair<uint32_t, int32_t> switches[] = {{kLoop, enabled ? mEntry->mLoopOn.load() : 0},
                                                   {kAlternating, enabled ? mEntry->mLoopAlternating.load() : 0},
                                                   {kReverse, enabled ? mEntry->mReverse.load() : 0},
                                                   {kParam3, enabled ? mEntry->mLoopParam3.load() : 0},
                                                   {kPhaseAlign, enabled ? mEntry->mPhaseAlign.load() : 0}};
  for (const auto& [id, on] : switches)
    if (auto* s = dynamic_cast<VM::PXG::SwitchControl*>(getControl(id))) s->setValue(on != 0 ? 1 : 0);
  if (enabled) {
    ShowLoopPoints();
    return;
  }
  for (uint32_t id : {kLoopStart, kLoopEnd})
    if (auto* field = dynamic_cast<VM::PXG::ValueEditControl*>(getControl(id))) field->setValue(0.0f, false, 0, nullptr, true);
}

// Called for each step of a drag in the waveform, so it touches just the two fields. It checks the
// entry again because such an event can come long after the last Refresh.
void MapSamplePanel::ShowLoopPoints() {
  if (!HasData(LiveEntry())) return;
  const std::pair<uint32_t, int32_t> points[] = {{kLoopStart, mEntry->mLoopStart}, {kLoopEnd, mEntry->mLoopEnd}};
  for (const auto& [id, frame] : points)
    if (auto* field = dynamic_cast<VM::PXG::ValueEditControl*>(getControl(id)))
      field->setValue(static_cast<float>(frame), false, 0, nullptr, true);
}

void MapSamplePanel::SwitchChanged(uint32_t id, bool on) {
  TAudioFileMapEntry* entry = LiveEntry();
  if (entry == nullptr) return;
  const int32_t v = on ? 1 : 0;
  switch (id) {
    case kLoop:
      entry->SetLoopOn(v);
      // Both points at 0 mean that no loop was set yet. The loop then covers the whole sample:
      // with 1000 frames the end becomes 1000. Points already set are kept, and turning the loop
      // off never alters them.
      if (on && entry->mLoopStart == 0 && entry->mLoopEnd == 0) {
        entry->mLoopEnd = FramesOf(entry);
        if (mEditor != nullptr) mEditor->ResetLoopDisplay();
      }
      break;
    case kAlternating: entry->SetLoopAlternating(v); break;
    case kReverse: entry->SetReverse(v); break;
    case kParam3: entry->SetLoopParam3(v); break;
    case kPhaseAlign: entry->SetPhaseAlign(v); break;
    // A control that is not one of the five switches returns here, so the map is not marked
    // modified for it.
    default: return;
  }
  MapChanged();
}

void MapSamplePanel::ApplyToAll() {
  if (LiveEntry() == nullptr) return;
  VM::PXG::Control* param3 = getControl(kParam3);
  // Every switch of the page goes to every entry, the third loop value only while its switch
  // is enabled; a disabled one leaves the entries' values.
  const int32_t third = param3 != nullptr && param3->enabled() ? (SwitchOn(kParam3) ? 1 : 0) : -1;
  mMap->ApplyLoopSettingsToAll(SwitchOn(kLoop) ? 1 : 0, third, SwitchOn(kAlternating) ? 1 : 0, SwitchOn(kReverse) ? 1 : 0);
  MapChanged();
}

void MapSamplePanel::EditLoopStart(double value, bool final) {
  if (LiveEntry() == nullptr) return;
  // The typed value is rounded first and then held below the end. With the end at 500, 498 becomes
  // 496, four frames before it; 10.5 becomes 11.
  mEntry->mLoopStart = LimitLoopStart(RoundLoopFrame(value), mEntry->mLoopEnd);
  LoopEdited(final);
}

void MapSamplePanel::EditLoopEnd(double value, bool final) {
  if (LiveEntry() == nullptr) return;
  // The mirror case of the start: with the start at 100, an end of 102 becomes 104. The fixed
  // point is never moved to make room.
  mEntry->mLoopEnd = LimitLoopEnd(mEntry->mLoopStart, RoundLoopFrame(value));
  LoopEdited(final);
}

void MapSamplePanel::LoopEdited(bool final) {
  // While dragging, the entry already holds the new point but only the loop display is redrawn.
  // Marking the map and refreshing all panels waits for the final value.
  if (!final) {
    if (mEditor != nullptr) mEditor->LoopMoved();
    return;
  }
  MapChanged();
}

bool MapSamplePanel::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (data == nullptr) return false;
  if (controlId == kLoopStart || controlId == kLoopEnd) {
    if (eventId != VM::PXG::kEventValueEdit) return false;
    const auto* report = static_cast<const VM::PXG::ValueEditReport*>(data);
    if (controlId == kLoopStart) EditLoopStart(report->value, report->final != 0);
    else EditLoopEnd(report->value, report->final != 0);
    return true;
  }
  if (eventId != VM::PXG::kEventSwitch) return false;
  const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
  if (controlId == kApplyToAll) {
    // The button acts once, as it is released.
    const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
    // A report without a mouse record, as one sent by code, acts at once. With a mouse record the
    // press is swallowed and only the release applies the settings; otherwise one click would
    // apply them twice.
    if (mouse == nullptr || mouse->action == VM::WKA::kMouseRelease) ApplyToAll();
    return true;
  }
  SwitchChanged(controlId, report->value != 0);
  return true;
}

// ---- the waveform

void MapWavePanel::Bind() { Listen(kWave); }

void MapWavePanel::Refresh() {
  if (auto* wave = dynamic_cast<WaveLoopControl*>(getControl(kWave))) wave->setEntry(mEntry, false);
}

void MapWavePanel::LoopMoved() {
  // A redraw is enough, because the control was given the entry itself in Refresh and the entry
  // already holds the new loop points.
  if (VM::PXG::Control* wave = getControl(kWave)) wave->invalidate(0);
}

bool MapWavePanel::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (controlId != kWave) return false;
  switch (eventId) {
    case kWaveLoopMoved:
    case kWaveLoopStartMoved:
    case kWaveLoopEndMoved:
      // While the loop is dragged the sample page's fields follow it; the map changes once,
      // when the drag ends.
      if (mEditor != nullptr) mEditor->samplePage().ShowLoopPoints();
      return true;
    case kWaveLoopDragEnded: MapChanged(); return true;
    default: return false;
  }
}

}  // namespace app
