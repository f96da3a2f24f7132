// The OSC settings tool window.
#include "app/dialogs/OscSettingsForm.h"

#include <cmath>
#include <cstdio>

#include "app/dialogs/MessageBoxDialog.h"
#include "osc/OSCPortManager.h"
#include "osc/OSCTimeSync.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/ListControl.h"
#include "pxg/ManagerContainer.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"
#include "structure/TEnsemble.h"
#include "wka/Application.h"
#include "wka/WindowEvents.h"

namespace app {
namespace {

// Control ids of form 99.
enum : uint32_t {
  // The numbers must match the controls of the loaded form, so they follow no order here. An id
  // that finds no control of the expected type is skipped without a report, and the matching
  // display or action simply does nothing.
  kActivate = 1, kLocalIdent = 2, kLocalAddress = 4, kLocalPort = 32, kApplyLocal = 23,
  kClockMaster = 40, kClockLight = 48, kMasterMenu = 25, kNetworkDelay = 49,
  kTimeMaster = 19, kTimeLight = 50, kSyncError = 39, kTimeOffset = 12,
  kIdentList = 15, kScan = 34, kEdit = 37, kDelete = 24, kQuality = 26,
  kRemoteIdent = 18, kRemoteHost = 17, kRemotePort = 33, kApplyRemote = 29,
  kMessage = 36, kMonitor = 27, kMonitorMenu = 30,
};
constexpr int32_t kLeft = 560, kTop = 120;
constexpr size_t kMaxTestAddress = 126;

// A button menu reports the press that opens it as well as the choice: only the choice counts.
bool MenuChoice(const void* data) {
  // The report is read as a SwitchReport, so this may only be asked for reports of button menus; a
  // null report counts as no choice.
  return data != nullptr && static_cast<const VM::PXG::SwitchReport*>(data)->eventId == VM::PXG::kEventMenuChoice;
}

}  // namespace

// Only stores its arguments; the controls come with build(). The ticker keeps a pointer back to
// this object, so the form must stay at one address for as long as the timer runs.
OscSettingsForm::OscSettingsForm(TQuorbel& root, VM::PXG::ManagerContainer* owner,
                                 VM::PXG::ResourceProvider* provider)
    : mRoot(root), mOwner(owner), mProvider(provider) {
  mTicker.form = this;
}

// The timer and the window go first, while the form they use is still whole. Then mForm is taken
// out of the manager, which would otherwise outlive this member and still refer to it.
OscSettingsForm::~OscSettingsForm() {
  CloseWindow();
  removeAllForms();
}

// Made anew for each call from the ensemble the root has at that moment, and dropped by the caller
// when it returns. Null without an ensemble, which callers must check; no state can be kept in it
// from one event to the next.
std::unique_ptr<OscSettingsModel> OscSettingsForm::model() {
  TEnsemble* ensemble = mRoot.GetEnsemble();
  return ensemble != nullptr ? std::make_unique<OscSettingsModel>(*ensemble) : nullptr;
}

template <class C>
static C* Get(VM::PXG::Form& form, uint32_t id) {
  // Null when the form has no such control or it is of another type; callers test the result
  // before using it.
  return dynamic_cast<C*>(form.getControl(id));
}

// May be called repeatedly: after one success it returns at once. The resources come from the
// constructor's provider, else the owner's, else the running application's. Both failures return
// before the form is added, so a later call can try again without adding it twice.
bool OscSettingsForm::build() {
  if (mBuilt) return true;
  VM::PXG::ResourceProvider* provider = mProvider;
  if (provider == nullptr && mOwner != nullptr) provider = mOwner->getResourceProvider();
  if (provider == nullptr) provider = RunningAppResources();
  if (provider == nullptr) return false;
  mForm.setResourceProvider(provider);
  if (!mForm.load(kOscSettingsFormId)) return false;
  addFormBelow(&mForm, true);
  // A control reports to onControlEvent only if it is in this list, so a new case there needs its
  // id here too. The lights, the delay, the error and the monitor text are left out because they
  // are only written to.
  for (uint32_t id : {kActivate, kLocalIdent, kLocalPort, kApplyLocal, kClockMaster, kMasterMenu, kTimeMaster,
                      kTimeOffset, kIdentList, kScan, kEdit, kDelete, kRemoteIdent, kRemoteHost, kRemotePort,
                      kApplyRemote, kMessage, kMonitorMenu})
    if (VM::PXG::Control* control = mForm.getControl(id)) control->addListener(this);
  // The display fields take no typing.
  for (uint32_t id : {kLocalAddress, kSyncError, kMonitor})
    if (auto* field = Get<VM::PXG::TextEditControl>(mForm, id)) field->setReadOnly(true);
  if (auto* list = Get<VM::PXG::ListControl>(mForm, kIdentList)) {
    // Three columns that fit beside the vertical scroll bar.
    const int32_t width = list->getWidthBesideBar(3);
    // Clears the width of every column the control has, so that only the three set below get one.
    for (int c = 0; c < VM::PXG::kListColumns; ++c) list->columnWidth[c] = -1;
    const char* titles[] = {"Identifier", "Address", "Port"};
    // Integer division rounds the first two down and the last takes the remainder, so the sum is
    // exactly the width: 205 gives 76, 76 and 53.
    const int32_t widths[] = {width * 3 / 8, width * 3 / 8, width - 2 * (width * 3 / 8)};
    for (int c = 0; c < 3; ++c) {
      list->columnTitle[c] = titles[c];
      list->columnWidth[c] = widths[c];
    }
  }
  if (auto* options = Get<VM::PXG::ButtonMenuControl>(mForm, kMonitorMenu)) options->setShowSelection(false);
  mBuilt = true;
  return true;
}

// The controls are filled before the window appears. Showing an already shown window refreshes it
// but starts no second timer, as mTimer is then set. When build() fails nothing is shown and no
// timer starts; hiding needs no built form.
void OscSettingsForm::Show(bool show) {
  if (show && !build()) return;
  if (show) refreshAll();
  ShowManagerToolWindow(mWindow, this, mOwner, kLeft, kTop, "OSC Settings", show);
  if (show && mTimer == nullptr) {
    VM::WKA::Application* application = VM::WKA::Application::getInstance();
    mTicker.startTimer(&mTimer, application != nullptr ? application->getDefaultTimerInterval() : 0, 0);
  }
  if (!show) stopTimer();
}

bool OscSettingsForm::IsShown() { return IsToolWindowShown(mWindow); }

void OscSettingsForm::stopTimer() {
  if (mTimer != nullptr) mTicker.stopTimer(mTimer);
  // Show() starts a timer only while this is null, so it must be cleared for the next showing; it
  // also makes a second stop do nothing.
  mTimer = nullptr;
}

void OscSettingsForm::CloseWindow() {
  stopTimer();
  mWindow.reset();
}

// ---- the displays

void OscSettingsForm::refreshOscFields() {
  // Writes the port's current values over the fields, so a port number or identifier typed but not
  // yet applied is lost.
  auto settings = model();
  TEnsemble* ensemble = mRoot.GetEnsemble();
  TOSCPortManager* port = ensemble != nullptr ? ensemble->GetOscPortManager() : nullptr;
  if (settings == nullptr || port == nullptr) return;
  if (auto* on = Get<VM::PXG::SwitchControl>(mForm, kActivate)) on->setValue(settings->isRunning() ? 1 : 0);
  if (auto* field = Get<VM::PXG::ValueEditControl>(mForm, kLocalPort))
    field->setValue(static_cast<float>(port->getLocalPort()), false, 0, nullptr, true);
  if (auto* field = Get<VM::PXG::TextEditControl>(mForm, kLocalAddress)) field->setText(settings->localAddressText());
  if (auto* field = Get<VM::PXG::TextEditControl>(mForm, kLocalIdent)) field->setText(port->getLocalIdent());
}

// Rebuilds the list and the master menu together, so row numbers and menu item pointers taken
// before the call must not be used after it. If any of the three is missing it returns before
// clearing anything.
void OscSettingsForm::refillIdentList() {
  auto settings = model();
  auto* list = Get<VM::PXG::ListControl>(mForm, kIdentList);
  auto* menu = Get<VM::PXG::ButtonMenuControl>(mForm, kMasterMenu);
  if (settings == nullptr || list == nullptr || menu == nullptr) return;
  list->removeAllRows();
  for (const OscSettingsModel::Row& row : settings->rows()) {
    const int32_t r = list->addRow();
    list->setCellText(r, 0, row.ident.c_str(), nullptr);
    list->setCellText(r, 1, row.address.c_str(), nullptr);
    list->setCellText(r, 2, std::to_string(row.port).c_str(), nullptr);
  }
  list->invalidate(0);
  // The button shows the sync state's text (refreshAll), not the chosen item.
  menu->setShowSelection(false);
  menu->menu().clear();
  for (const OscSettingsModel::MenuItem& item : settings->masterMenu())
    menu->menu().addItem(item.text.c_str(), item.text.c_str(), item.value);
  mRoot.RefreshProperties(nullptr);
}

// The refill has to come before the menu's text is set, since it switches off the display of the
// chosen item and replaces the items. The lights and measured times are not touched here;
// refreshStatus() writes them.
void OscSettingsForm::refreshAll() {
  refreshOscFields();
  refillIdentList();
  auto settings = model();
  if (settings == nullptr) return;
  if (auto* field = Get<VM::PXG::ValueEditControl>(mForm, kTimeOffset))
    field->setValue(static_cast<float>(settings->timeOffsetMs()), false, 0, nullptr, true);
  const OscSettingsModel::SyncView view = settings->syncView();
  if (auto* s = Get<VM::PXG::SwitchControl>(mForm, kClockMaster)) s->setValue(view.clockMaster ? 1 : 0);
  if (auto* s = Get<VM::PXG::SwitchControl>(mForm, kTimeMaster)) s->setValue(view.timeMaster ? 1 : 0);
  if (auto* menu = Get<VM::PXG::ButtonMenuControl>(mForm, kMasterMenu)) {
    menu->setEnabled(view.menuEnabled);
    menu->setTextString(view.menuText);
  }
}

void OscSettingsForm::refreshStatus() {
  // A window found hidden ends its own timer here; the next Show() starts a new one.
  if (!IsShown()) {
    stopTimer();
    return;
  }
  TEnsemble* ensemble = mRoot.GetEnsemble();
  TOSCPortManager* port = ensemble != nullptr ? ensemble->GetOscPortManager() : nullptr;
  if (port == nullptr) return;
  TOSCTimeSync& sync = port->timeSync();
  const bool partner = sync.hasPartner();
  // Seconds to milliseconds: 0.0004 becomes 0.4 and lights the quality switch, 0.0012 becomes 1.2
  // and does not. A NaN fails the comparison below, so the light stays off for it.
  const double error = sync.smoothedOffsetError() * 1000.0;
  if (auto* s = Get<VM::PXG::SwitchControl>(mForm, kClockLight)) s->setValue(partner ? 1 : 0);
  if (auto* s = Get<VM::PXG::SwitchControl>(mForm, kTimeLight)) s->setValue(sync.isLocked() ? 1 : 0);
  // Without a partner there is no measured error to judge.
  if (auto* s = Get<VM::PXG::SwitchControl>(mForm, kQuality)) s->setValue(partner && std::fabs(error) < 1.0 ? 1 : 0);
  if (auto* field = Get<VM::PXG::ValueEditControl>(mForm, kNetworkDelay))
    field->setValue(static_cast<float>(sync.smoothedHalfRoundTrip() * 1000.0), false, 0, nullptr, true);
  if (auto* field = Get<VM::PXG::TextEditControl>(mForm, kSyncError)) {
    char text[48];
    // An error that is not finite is shown as 0.000 ms rather than as "nan" or "inf".
    std::snprintf(text, sizeof text, "%.3f ms", std::isfinite(error) ? error : 0.0);
    // Written only when the text differs, so a steady value does not rewrite the field on each
    // run.
    if (field->getText() != text) field->setText(text);
  }
  if (mMonitorOption == kMonitorIncoming) {
    std::string address;
    const uint32_t count = port->lastReceivedAddress(address);
    // The count tells a new message from the one already shown. If it goes from 7 to 10 between
    // two runs, only the latest address appears. It is not followed while the monitor is off, so
    // switching to incoming can show a message that came before.
    if (count != 0 && count != mMonitorSeen) {
      mMonitorSeen = count;
      mMonitorText = address;
      if (auto* field = Get<VM::PXG::TextEditControl>(mForm, kMonitor)) field->setText(mMonitorText);
    }
  }
}

// ---- the actions

bool OscSettingsForm::applyAndStart() {
  // False when a control or the ensemble is missing or the model refuses the values; the fields
  // are left as typed, and the caller decides what to show then.
  auto settings = model();
  auto* ident = Get<VM::PXG::TextEditControl>(mForm, kLocalIdent);
  auto* port = Get<VM::PXG::ValueEditControl>(mForm, kLocalPort);
  if (settings == nullptr || ident == nullptr || port == nullptr) return false;
  if (!settings->applyAndStart(ident->getText(), port->value())) return false;
  mRoot.RefreshProperties(nullptr);
  return true;
}

void OscSettingsForm::sendTestMessage() {
  auto settings = model();
  auto* list = Get<VM::PXG::ListControl>(mForm, kIdentList);
  auto* field = Get<VM::PXG::TextEditControl>(mForm, kMessage);
  if (settings == nullptr || list == nullptr || field == nullptr) return;
  // Without a selected row the model is handed a null row. With one, only the identifier is filled
  // in, not the address or port. A text of 200 characters is sent as its first 126.
  const int32_t selected = list->getSelectedRow();
  OscSettingsModel::Row row;
  if (selected >= 0 && list->row(selected) != nullptr) row.ident = list->row(selected)->text[0];
  // The address pattern is '/' and the text, cut to what a pattern holds.
  settings->sendTestMessage(selected >= 0 ? &row : nullptr, field->getText().substr(0, kMaxTestAddress));
}

void OscSettingsForm::editSelectedRow() {
  auto* list = Get<VM::PXG::ListControl>(mForm, kIdentList);
  // A missing list counts as no selection, and both end at the null row below.
  const int32_t selected = list != nullptr ? list->getSelectedRow() : -1;
  const VM::PXG::ListRow* row = selected >= 0 ? list->row(selected) : nullptr;
  if (row == nullptr) return;
  // Copies the columns in the order refillIdentList() writes them. Nothing is stored until the
  // remote Apply button is pressed.
  if (auto* field = Get<VM::PXG::TextEditControl>(mForm, kRemoteIdent)) field->setText(row->text[0]);
  if (auto* field = Get<VM::PXG::TextEditControl>(mForm, kRemoteHost)) field->setText(row->text[1]);
  if (auto* field = Get<VM::PXG::ValueEditControl>(mForm, kRemotePort))
    field->setValue(std::strtof(row->text[2].c_str(), nullptr), false, 0, nullptr, true);
}

// Takes only a double click, as a shortcut for the Edit button; other list events are reported as
// not taken.
bool OscSettingsForm::onListEvent(int eventId, void* data) {
  if (eventId != VM::PXG::kListMouseButton || data == nullptr) return false;
  const auto& event = *static_cast<const VM::PXG::ListEvent*>(data);
  const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(event.input);
  if (mouse == nullptr || mouse->action != VM::WKA::kMouseDoubleClick) return false;
  editSelectedRow();
  return true;
}

bool OscSettingsForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  // The list has event ids of its own, so it must be handled before the test for kEventSwitch,
  // which would drop them.
  if (controlId == kIdentList) return onListEvent(eventId, data);
  if (eventId != VM::PXG::kEventSwitch) return false;  // (also the value and text events' id)
  auto settings = model();
  // Without an ensemble the event counts as taken, but nothing changes.
  if (settings == nullptr) return true;
  switch (controlId) {
    case kActivate: {
      auto* on = Get<VM::PXG::SwitchControl>(mForm, kActivate);
      if (on != nullptr && on->value() != 0) {
        // A failed start turns the switch back off and keeps the typed values for correction; a
        // successful one shows the values now in use.
        if (!applyAndStart()) on->setValue(0);
        else refreshOscFields();
      } else {
        settings->stop();
        mRoot.RefreshProperties(nullptr);
      }
      return true;
    }
    case kApplyLocal:
      // The result is not needed: the refresh shows the port's own values either way, so refused
      // input is replaced by them.
      applyAndStart();
      refreshOscFields();
      return true;
    case kLocalPort:  // taken by Apply or Activate
    case kLocalIdent:
    case kRemoteIdent:
    case kRemoteHost:
    case kRemotePort:
      return true;
    case kTimeOffset:
      if (data != nullptr) settings->setTimeOffsetMs(static_cast<const VM::PXG::ValueEditReport*>(data)->value);
      // Reads the offset back from the model, so the field shows what was stored rather than what
      // was typed.
      refreshAll();
      return true;
    case kTimeMaster: {
      auto* s = Get<VM::PXG::SwitchControl>(mForm, kTimeMaster);
      settings->setTimeMaster(s != nullptr && s->value() != 0);
      // The whole view is read again because the master switches, the menu's text and its enabled
      // state come from one sync view.
      refreshAll();
      return true;
    }
    case kClockMaster: {
      auto* s = Get<VM::PXG::SwitchControl>(mForm, kClockMaster);
      settings->setClockMaster(s != nullptr && s->value() != 0);
      refreshAll();
      return true;
    }
    case kMasterMenu: {
      // The press that opens the menu must leave here, because refreshAll() clears and refills the
      // very menu being opened.
      if (!MenuChoice(data)) return true;
      auto* menu = Get<VM::PXG::ButtonMenuControl>(mForm, kMasterMenu);
      const VM::PXG::PopupMenuItem* item =
          menu != nullptr ? menu->menu().item(static_cast<int>(menu->value())) : nullptr;
      // A report that names no item (an answer outside the menu) changes nothing.
      if (item != nullptr && !item->separator) settings->chooseMaster(item->userValue, item->text);
      // The refill clears the menu, so `item` must not be used from here on.
      refreshAll();
      return true;
    }
    case kScan:
      settings->scan();
      return true;
    case kEdit:
      editSelectedRow();
      return true;
    case kDelete: {
      auto* list = Get<VM::PXG::ListControl>(mForm, kIdentList);
      const int32_t selected = list != nullptr ? list->getSelectedRow() : -1;
      // The model knows the entry by the identifier in the first column, not by its row number.
      if (selected >= 0 && list->row(selected) != nullptr) settings->forget(list->row(selected)->text[0]);
      refillIdentList();
      return true;
    }
    case kApplyRemote: {
      auto* ident = Get<VM::PXG::TextEditControl>(mForm, kRemoteIdent);
      auto* host = Get<VM::PXG::TextEditControl>(mForm, kRemoteHost);
      auto* port = Get<VM::PXG::ValueEditControl>(mForm, kRemotePort);
      if (ident == nullptr || host == nullptr || port == nullptr) return true;
      // When the model refuses the entry the list stays as it is and the three fields keep their
      // text.
      if (settings->addRemote(ident->getText(), host->getText(), port->value())) refillIdentList();
      return true;
    }
    case kMessage:
      sendTestMessage();
      return true;
    case kMonitorMenu: {
      if (!MenuChoice(data)) return true;
      auto* menu = Get<VM::PXG::ButtonMenuControl>(mForm, kMonitorMenu);
      const VM::PXG::PopupMenuItem* item =
          menu != nullptr ? menu->menu().item(static_cast<int>(menu->value())) : nullptr;
      if (item == nullptr) return true;
      // Clearing is an action, not a mode: the monitor option stays as it was. The last count seen
      // is kept too, so the cleared address does not come back until another message arrives.
      if (item->userValue == kMonitorClear) {
        mMonitorText.clear();
        if (auto* field = Get<VM::PXG::TextEditControl>(mForm, kMonitor)) field->setText(mMonitorText);
      } else {
        mMonitorOption = item->userValue;
      }
      return true;
    }
    default:
      return false;
  }
}

// The root holds one tool form. If it is already this kind it is shown again with its state;
// otherwise a new one takes the place, but only once it is built, so a failed build leaves the
// root's form alone.
void ShowOscSettingsWindow(TQuorbel& root) {
  if (root.GetEnsemble() == nullptr) return;
  auto* form = dynamic_cast<OscSettingsForm*>(root.GetToolForm());
  if (form == nullptr) {
    auto made = std::make_unique<OscSettingsForm>(root, GetToolWindowOwner());
    if (!made->build()) return;
    // Taken before the move, which leaves `made` empty; from then on the root owns the form.
    form = made.get();
    root.SetToolForm(std::move(made));
  }
  form->Show(true);
}

}  // namespace app
