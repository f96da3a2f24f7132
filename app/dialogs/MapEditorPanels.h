// The four panels of the sample-map editor, stacked in its window: the header (the map's name
// and owner, the follow switch and the "Functions" and "Edit Sample List" menus), the key and
// velocity matrix, the sample page (the current entry's loop and playback switches, loop points,
// "Apply to all", rate and length) and the waveform. Each panel keeps the editor's module, its
// map and the current entry; every change to the map marks it modified and hands the module to
// the editor again, which refreshes all panels. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pxg/Form.h"
#include "qb/FileName.h"
#include "qb/FileTypes.h"

class TAudioFileMap;
class TAudioFileMapEntry;
class TSModul;

namespace VM::PXG {
class PopupMenu;
}

namespace app {

class MapEditorManager;

// The panels' object-handler operations.
enum : int { kMapEditorSetModule = 0, kMapEditorSetEntry = 1 };

class MapEditorPanel : public VM::PXG::Form, public VM::PXG::ControlListener {
 public:
  MapEditorPanel(MapEditorManager* editor, uint32_t formId) : mEditor(editor), mFormId(formId) {}
  // 0: the module (a sample module, or null) and its map, with the map's current entry;
  // 1: the current entry (an entry of the map, or null). Then the panel shows them.
  void HandleObject(int operation, void* object);
  // After the form is loaded: finds its controls and listens to them.
  virtual void Bind() {}
  // Shows the module, map and entry held.
  virtual void Refresh() {}
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override { return false; }

  uint32_t formId() const { return mFormId; }
  TSModul* module() const { return mModule; }
  TAudioFileMap* map() const { return mMap; }
  TAudioFileMapEntry* entry() const { return mEntry; }

 protected:
  // The map changed: marked modified and the module handed to the editor again.
  void MapChanged();
  void SetLabel(uint32_t id, const std::string& text);
  void Listen(uint32_t id);
  // The entry held while it is still one of the map's (another part of the program may have
  // deleted it since), else null.
  TAudioFileMapEntry* LiveEntry() const;

  MapEditorManager* mEditor;
  uint32_t mFormId;
  TSModul* mModule = nullptr;
  TAudioFileMap* mMap = nullptr;
  TAudioFileMapEntry* mEntry = nullptr;
};

// The header, form 163.
class MapHeaderPanel : public MapEditorPanel {
 public:
  static constexpr uint32_t kFormId = 163;
  static constexpr uint32_t kMapName = 1, kOwnerName = 2, kFollow = 3, kFunctions = 4, kEditList = 5;
  // The "Edit Sample List" commands (the items' indices).
  enum Command : int {
    kOpenMap = 0, kSaveMap = 2, kImport = 3, kAddSample = 4, kReplaceSample = 5, kSaveSample = 6,
    kEditExternally = 7, kUpdateSamples = 8, kDeleteSamples = 9,
  };
  explicit MapHeaderPanel(MapEditorManager* editor) : MapEditorPanel(editor, kFormId) {}

  void Bind() override;
  void Refresh() override;
  // The menus' choices and the follow switch.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

  // An "Edit Sample List" command (0 to 9) and a "Functions" item (0, 1).
  void RunCommand(int command);
  void RunFunction(int item);

  // The follow flag: the editor shows the entry the module played last.
  bool follow() const { return mFollow; }
  void SetFollow(bool on);
  // Changed entries are taken from the root controller; on while a module is shown.
  bool forward() const { return mForward; }

 private:
  void DeleteSamples();
  bool mFollow = false;
  bool mForward = false;
};

// The matrix, form 165: the map's zones; a chosen zone becomes the current entry, and the Delete
// key deletes the selected samples.
// A right click on the zone area opens the "Edit Sample List" commands at the pointer, for the
// zones it selected.
class MapMatrixPanel : public MapEditorPanel {
 public:
  static constexpr uint32_t kFormId = 165, kMatrix = 1, kContextMenu = 2;
  explicit MapMatrixPanel(MapEditorManager* editor);
  ~MapMatrixPanel() override;
  void Bind() override;
  void Refresh() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

 private:
  void OpenContextMenu(int32_t x, int32_t y);
  std::unique_ptr<VM::PXG::PopupMenu> mContextMenu;
};

// The sample page, form 164.
class MapSamplePanel : public MapEditorPanel {
 public:
  static constexpr uint32_t kFormId = 164;
  static constexpr uint32_t kLoop = 1, kAlternating = 2, kReverse = 3, kParam3 = 4, kPhaseAlign = 5, kLoopStart = 6,
                            kLoopEnd = 7, kApplyToAll = 8, kRate = 9, kLength = 10;
  explicit MapSamplePanel(MapEditorManager* editor) : MapEditorPanel(editor, kFormId) {}
  void Bind() override;
  // The controls are enabled only for a current entry with data and show its values.
  void Refresh() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

  // A loop point typed or dragged (final false while dragging): rounded and kept 4 frames from
  // the other point; while dragging only the waveform's loop moves.
  void EditLoopStart(double value, bool final);
  void EditLoopEnd(double value, bool final);
  // The switches as the user set them (on or off).
  void SwitchChanged(uint32_t id, bool on);
  void ApplyToAll();
  // The loop start and end fields show the entry's loop points (dragged in the waveform).
  void ShowLoopPoints();

 private:
  bool SwitchOn(uint32_t id) const;
  void LoopEdited(bool final);
};

// The waveform, form 166: the current entry's sample.
class MapWavePanel : public MapEditorPanel {
 public:
  static constexpr uint32_t kFormId = 166, kWave = 1;
  explicit MapWavePanel(MapEditorManager* editor) : MapEditorPanel(editor, kFormId) {}
  void Bind() override;
  void Refresh() override;
  // Only the loop display: the entry's loop points moved elsewhere.
  void LoopMoved();
  // A loop the user drags in the waveform: the sample page's fields follow it, and the map is
  // modified when the drag ends.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
};

// The editor's file dialogs: they start in the audio work folder ("AudioWorkDir", or the file
// given) and store the chosen folder there. False when the user cancelled.
bool ChooseMapEditorFile(const std::string& title, bool save, VM::QB::FileTypeGroupHandle group,
                         VM::QB::FileName& file);

}  // namespace app
