// The Player's and the Recorder's floating boxes beside the main window (forms 2 and 3). Each is
// a form manager that owns its form and, once shown, a popup tool window; it is the window its
// deck controller refreshes, and its window's timer refreshes it while it is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audiofiles/DeckControllers.h"
#include "control/ShellWindows.h"
#include "pxg/Control.h"
#include "pxg/Form.h"
#include "pxg/FormManager.h"
#include "pxg/Window.h"
#include "wka/Window.h"

class TQuorbel;
class TToolWndProperty;

namespace app {

using DeckWindow = VM::PXG::Window<VM::WKA::PopupWindow>;

// The tool windows' own road (ToolWindows.cpp): creates a manager's popup window the first time
// at (left, top), titled, the client of the content's size, and shows or hides it; whether one
// is shown.
void ShowPopupToolWindow(std::unique_ptr<DeckWindow>& window, VM::PXG::FormManager* manager,
                         VM::PXG::ManagerContainer* owner, int32_t left, int32_t top, const char* title, bool show);
bool IsPopupToolWindowShown(const std::unique_ptr<DeckWindow>& window);

// A time in seconds as minutes and seconds, "%02.0f:%04.1f".
std::string DeckTimeText(double seconds);
// What the Recorder's status says it does or waits for, in the start mode: stopped, armed (and
// what starts it), waiting for the transport, recording, paused, playing back.
std::string RecorderStateText(const DeckCommand& status, int32_t startMode);

// What the two boxes share: the form loaded on the first show, the popup window, its record.
class DeckBoxManager : public VM::PXG::FormManager, public VM::PXG::ControlListener, public IDeckWindow {
 public:
  DeckBoxManager(TQuorbel* root, VM::PXG::ManagerContainer* owner, uint32_t formId, const char* title, int32_t left,
                 int32_t top);
  ~DeckBoxManager() override;

  // Shows or hides the box (brought to the front when shown); the first show loads the form,
  // binds it to its deck and creates the window.
  void Show(bool show);
  bool IsShown();
  // Deletes the window (safe to repeat), lets go of the deck and removes the form.
  void Close();
  // The window's visibility and position into the record (nothing before the window exists);
  // a valid record's position and visibility to the window that exists.
  void StoreState(TToolWndProperty& record);
  void ApplyState(const TToolWndProperty& record);

  bool IsWindowVisible() const override;
  // The window's timer ticks refresh a shown box.
  bool onEvent(int id, void* data) override;

  VM::PXG::Form& form() { return mForm; }
  DeckWindow* window() const { return mWindow.get(); }
  bool built() const { return mBuilt; }

 protected:
  // Binds the loaded form's controls and the deck; refreshes everything.
  virtual void Bind() = 0;
  // Lets go of the deck.
  virtual void Unbind() = 0;
  virtual void OnTick() = 0;
  // Whether a switch report is a release over the switch (a report without a mouse record, a
  // program's own, counts too).
  bool Activated(uint32_t controlId, void* data);
  void SetLabel(uint32_t id, const std::string& text);
  void SetSwitch(uint32_t id, bool on);
  TQuorbel* mRoot;

 private:
  bool Build();

  VM::PXG::ManagerContainer* mOwnerContainer;
  uint32_t mFormId;
  const char* mTitle;
  int32_t mLeft, mTop;
  bool mBuilt = false;
  VM::PXG::Form mForm;
  std::unique_ptr<DeckWindow> mWindow;
};

class PlayerBoxManager : public DeckBoxManager {
 public:
  static constexpr uint32_t kFormId = 2;
  static constexpr uint32_t kFileMenu = 10, kLength = 11, kPlayed = 12, kPlay = 18, kStop = 19, kPause = 20,
                            kLoop = 21, kOpenFile = 26;
  static constexpr int32_t kLeft = 560, kTop = 120;
  PlayerBoxManager(TQuorbel* root, VM::PXG::ManagerContainer* owner)
      : DeckBoxManager(root, owner, kFormId, "Player", kLeft, kTop) {}
  ~PlayerBoxManager() override;

  // Flag 1: the transport switches (flags 0 to 3) and the played time; 2: the file menu's items;
  // 4: the file button (the file's name or "Select File") and the length.
  void Refresh(uint32_t flags) override;
  // 18 play, 19 stop, 20 pause, 21 loop, 26 the open-file dialog, 10 a file of the menu.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  // The open-file dialog "Select Audio File..." for the audio files; the chosen file is opened
  // in its folder. False when cancelled.
  bool OpenFile();
  TPlayDeck* deck() const;

 protected:
  void Bind() override;
  void Unbind() override;
  void OnTick() override;

 private:
  // Play; in an ensemble without an Audio In the file plays unheard, which a message says once.
  void Play(TPlayDeck& d);
  bool mWarnedUnheard = false;
};

class RecorderBoxManager : public DeckBoxManager {
 public:
  static constexpr uint32_t kFormId = 3;
  static constexpr uint32_t kNameField = 7, kPlay = 18, kStop = 19, kPause = 20, kRecord = 21, kLoop = 22,
                            kChooseFile = 26, kSettings = 27, kNewFile = 28;
  static constexpr uint32_t kFolder = 110, kLength = 111, kPlayed = 112, kState = 113;
  static constexpr int32_t kLeft = 560, kTop = 240;
  RecorderBoxManager(TQuorbel* root, VM::PXG::ManagerContainer* owner)
      : DeckBoxManager(root, owner, kFormId, "Recorder", kLeft, kTop) {}
  ~RecorderBoxManager() override;

  // Flag 1: the transport switches (flags 0 to 3), the loop switch, the time and the state line;
  // 2: the folder, the file-name field and the length.
  void Refresh(uint32_t flags) override;
  // The control map of the Recorder: 7 rename, 18 play back, 19 stop, 20 pause/go, 21 record,
  // 22 loop, 26 choose file, 27 the settings dialog, 28 new file.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  TRecordDeck* deck() const;

 protected:
  void Bind() override;
  void Unbind() override;
  void OnTick() override;
};

// The boxes of the root controller's tool windows.
struct DeckBoxes {
  DeckBoxes(TQuorbel* root, VM::PXG::ManagerContainer* owner) : player(root, owner), recorder(root, owner) {}
  DeckBoxManager& box(IShellWindows::DeckBox which) {
    return which == IShellWindows::kPlayerBox ? static_cast<DeckBoxManager&>(player) : recorder;
  }
  void Close() {
    player.Close();
    recorder.Close();
  }
  PlayerBoxManager player;
  RecorderBoxManager recorder;
};

// The file dialogs of the decks (SetDeckFileChooser): the program's open and save dialogs over
// the main window, for the audio files when opening and the WAV files when saving.
bool ChooseDeckFile(const char* title, bool save, VM::QB::FileName& file);

}  // namespace app
