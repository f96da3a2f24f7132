// The "OSC Settings" tool window: OSC on or off with the local ident and port, the clock and
// time sync roles, the known instances (scan, edit, delete, a remote added by hand), a test
// message and a monitor of the received addresses. Each action goes to the OSC settings logic
// of the root controller's ensemble; a timer of the application's interval fills the status
// lights and fields while the window is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/ToolWindows.h"
#include "control/TQuorbel.h"
#include "osc/OscSettingsModel.h"
#include "platform/TimerService.h"
#include "pxg/Form.h"
#include "pxg/FormManager.h"

namespace VM::PXG {
class ManagerContainer;
class ResourceProvider;
}  // namespace VM::PXG

namespace app {

constexpr uint32_t kOscSettingsFormId = 99;

class OscSettingsForm : public VM::PXG::FormManager, public VM::PXG::ControlListener, public ITQuorbelToolForm {
 public:
  // Monitor options (control 30's item values).
  enum MonitorOption : int32_t { kMonitorOff = 0, kMonitorIncoming = 1, kMonitorClear = 2 };

  // The window's parent is the owner's window; the form comes from provider (the owner's when
  // null).
  OscSettingsForm(TQuorbel& root, VM::PXG::ManagerContainer* owner, VM::PXG::ResourceProvider* provider = nullptr);
  ~OscSettingsForm() override;

  // Loads form 99 once and listens to its controls; false when it does not load.
  bool build();
  // Shows (refreshed, brought to the front, the status timer running) or hides the window; the
  // first call creates it.
  void Show(bool show);
  bool IsShown();
  void CloseWindow() override;

  // Event 100001 of the form's controls; control 15's events go to onListEvent.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  bool onListEvent(int eventId, void* data);

  void refreshAll();
  void refreshOscFields();
  void refillIdentList();
  bool applyAndStart();
  void sendTestMessage();
  // The timer's work: the sync status controls and, with "Incoming", the monitor.
  void refreshStatus();

  VM::PXG::Form& form() { return mForm; }
  ToolWindow* window() const { return mWindow.get(); }
  int32_t monitorOption() const { return mMonitorOption; }
  const std::string& monitorText() const { return mMonitorText; }

 private:
  struct Ticker : platform::EventTarget {
    OscSettingsForm* form = nullptr;
    bool onEvent(int id, void*) override {
      if (id != platform::kTimerEvent) return false;
      form->refreshStatus();
      return true;
    }
  };
  // The settings logic over the root controller's current ensemble (null without one).
  std::unique_ptr<OscSettingsModel> model();
  void stopTimer();
  void editSelectedRow();

  TQuorbel& mRoot;
  VM::PXG::ManagerContainer* mOwner;
  VM::PXG::ResourceProvider* mProvider;
  VM::PXG::Form mForm;
  bool mBuilt = false;
  std::unique_ptr<ToolWindow> mWindow;
  Ticker mTicker;
  platform::TimerEntry* mTimer = nullptr;
  std::string mMonitorText;
  int32_t mMonitorOption = kMonitorOff;
  uint32_t mMonitorSeen = 0;
};

// Command 1263: makes the root controller's OSC settings window on first use and shows it.
void ShowOscSettingsWindow(TQuorbel& root);

}  // namespace app
