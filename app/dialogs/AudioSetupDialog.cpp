/*
 * Builds the setup window from five forms, shows its pages' state and turns control events into
 * calls on that state. build() loads the forms and connects the listeners, run() fills the pages,
 * holds the modal loop and then has the model apply or restore. Events arrive by two paths: forms
 * with a listener of their own go through onFormEvent, while menus and the MIDI lists reach
 * onControlEvent directly. Either way the model changes first and the controls are then filled
 * again from it, so no setting lives in a control. Closing by any route ends in finishWith(),
 * whose result run() reads afterwards.
 */
#include "app/dialogs/AudioSetupDialog.h"

#include "app/dialogs/MessageBoxDialog.h"
#include "platform/MessageBox.h"
#include "pxg/Controls.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/PopupMenu.h"
#include "pxg/Selector.h"
#include "pxg/Switch.h"
#include "wka/WindowEvents.h"
#include "xj/BridgeEngine.h"
#include "xj/ImpBase.h"

namespace VM::XJ {

namespace {

constexpr uint32_t kSetupResourceSet = 1000;

// A missing id and a control of another kind both come back as null, so SetLabel needs a single
// test.
PXG::LabelControl* Label(PXG::Form* form, uint32_t id) { return dynamic_cast<PXG::LabelControl*>(form->getControl(id)); }

void SetLabel(PXG::Form* form, uint32_t id, const std::string& text) {
  if (PXG::LabelControl* label = Label(form, id)) label->setTextString(text);
}

void Enable(PXG::Form* form, uint32_t id, bool on) {
  if (PXG::Control* control = form->getControl(id)) control->setEnabled(on);
}

void SetSwitch(PXG::Form* form, uint32_t id, bool on) {
  if (auto* s = dynamic_cast<PXG::SwitchControl*>(form->getControl(id))) s->setValue(on ? 1 : 0);
}

// A switch counts when the mouse is released over it (or a key acts on it).
bool Released(const void* data) {
  // Without a report there is nothing to tell a press from a release, so the event is ignored.
  if (data == nullptr) return false;
  const auto* report = static_cast<const PXG::SwitchReport*>(data);
  // Only mouse reports are filtered by action. A click brings a press and a release, and acting on
  // both would open a menu or switch a page twice.
  if (report->eventId != PXG::kEventMouseButton || report->eventRecord == nullptr) return true;
  return static_cast<const PXG::MouseEventRecord*>(report->eventRecord)->action == WKA::kMouseRelease;
}

// A press of the left button on a row (not a double-click).
bool RowPressed(const PXG::ListEvent& event) {
  if (event.eventId != PXG::kEventMouseButton || event.input == nullptr || event.row < 0 || event.onHeader) return false;
  const auto* mouse = static_cast<const PXG::MouseEventRecord*>(event.input);
  return mouse->action == WKA::kMousePress && mouse->button != 0;
}

// Fills the columns from the left and leaves width -1 on those not named. The count is not checked
// here, so a caller may name at most kListColumns columns.
void SetColumns(PXG::ListControl* list, std::initializer_list<std::pair<const char*, int32_t>> columns) {
  for (int c = 0; c < PXG::kListColumns; ++c) list->columnWidth[c] = -1;
  int c = 0;
  for (const auto& [title, width] : columns) {
    list->columnTitle[c] = title;
    list->columnWidth[c++] = width;
  }
}

}  // namespace

void AudioRoutingList::drawCell(WKA::Picture& picture, int32_t row, int32_t column, const TRect& rect,
                                const char* text, bool highlighted) {
  // Columns other than the mark's are drawn as the base list draws them; rows get no text in
  // column 2.
  if (column != 2) return PXG::ListControl::drawCell(picture, row, column, rect, text, highlighted);
  // The cell's background, then the mark over it.
  PXG::ListControl::drawCell(picture, row, column, rect, "", highlighted);
  // A copy, because rect is const and clip() is given a rectangle of its own. The mark is still
  // placed by the full rect and only bounded by the clipped one.
  TRect clip = rect;
  if (getIconPicture() != nullptr && picture.clip(clip)) picture.drawPicture(rect, *getIconPicture(), 0, &clip);
}

// build() casts the lists to these two classes and fails when a cast does, so forms loaded before
// the registration cannot be used.
void RegisterAudioSetupControlTypes() {
  PXG::RegisterControlClass(&AudioRoutingList::typeName, &AudioRoutingList::create);
  PXG::RegisterControlClass(&AudioMidiList::typeName, &AudioMidiList::create);
}

// Loads nothing yet: the form pointers stay null until build(), and run() refuses to start before
// that.
AudioSetupDialog::AudioSetupDialog(PXG::ResourceProvider* provider, BridgeEngine& engine, ImpBase* bridge,
                                   bool showTabs)
    : provider_(provider), model_(engine, bridge), showTabs_(showTabs) {
  setResourceProvider(provider);
  // build() releases its forms to the manager, which deletes them; the members tabs_ to midi_ only
  // point at them.
  formManager()->setOwnsForms(true);
  // Escape and the close box end the dialog as Cancel does (onEvent).
  answers = 0;
}

AudioSetupDialog::~AudioSetupDialog() {
  // The menu goes first: it was opened over one of the forms and reports to this object, so both
  // must still exist when it closes.
  if (menu_ != nullptr) menu_->close(true);
  // The forms go while the listeners they report to (members) exist.
  formManager()->removeAllForms();
}

// A known id also answers null before build(), which makes showPage() do nothing at that stage.
PXG::Form* AudioSetupDialog::form(uint32_t id) const {
  switch (id) {
    case kTabForm: return tabs_;
    case kButtonForm: return buttons_;
    case kDeviceForm: return device_;
    case kRoutingForm: return routing_;
    case kMidiForm: return midi_;
    default: return nullptr;
  }
}

bool AudioSetupDialog::build() {
  // A set tabs_ means the forms are already loaded, so a second call is refused and cannot add
  // them twice.
  if (provider_ == nullptr || !provider_->isOpen() || tabs_ != nullptr) return false;
  std::unique_ptr<PXG::Form> loaded[5];
  const uint32_t ids[5] = {kTabForm, kDeviceForm, kRoutingForm, kMidiForm, kButtonForm};
  for (int i = 0; i < 5; ++i) {
    loaded[i] = std::make_unique<PXG::Form>();
    loaded[i]->setResourceProvider(provider_);
    // No member points at a form until all five have loaded. Leaving here frees the ones loaded so
    // far.
    if (!loaded[i]->load(ids[i])) return false;
  }
  tabs_ = loaded[0].get(), device_ = loaded[1].get(), routing_ = loaded[2].get(), midi_ = loaded[3].get();
  buttons_ = loaded[4].get();
  auto* routingList = dynamic_cast<AudioRoutingList*>(routing_->getControl(1));
  auto* midiIn = dynamic_cast<AudioMidiList*>(midi_->getControl(1));
  auto* midiOut = dynamic_cast<AudioMidiList*>(midi_->getControl(2));
  if (routingList == nullptr || midiIn == nullptr || midiOut == nullptr) return false;
  // showMidiRows() picks the rows by this flag; the input list keeps the default false.
  midiOut->output = true;
  // The three columns of each list fit beside its vertical scroll bar. (Column 2 of the routing
  // list holds the menu mark, a frame of the list's icon picture.)
  const int32_t markWidth = routingList->getIconPicture() != nullptr ? routingList->getIconPicture()->getFrameWidth() + 4 : 0;
  const int32_t routingWidth = routingList->getWidthBesideBar(3) - markWidth;
  // With 301 beside the bar and a frame 12 wide, markWidth is 16, routingWidth is 285 and both
  // text columns get 142. The odd pixel stays unused.
  SetColumns(routingList, {{"Channel", routingWidth / 2}, {"Device Port", routingWidth / 2}, {"", markWidth}});
  for (AudioMidiList* list : {midiIn, midiOut}) {
    const int32_t width = list->getWidthBesideBar(3);
    // Column 0 has no width and gets no text, so the port name is in column 1 and its on/off text
    // in column 2. A width of 200 gives 160 and 40.
    SetColumns(list, {{"", 0}, {"Port", width - 40}, {"", 40}});
  }
  // The order fixes the listener indices used below: 0 tabs, 1 buttons, 2 device, 3 routing. The
  // MIDI form has no entry because its lists report to the dialog itself.
  PXG::Form* forms[4] = {tabs_, buttons_, device_, routing_};
  for (int i = 0; i < 4; ++i) listeners_[i].dialog = this, listeners_[i].form = forms[i];
  for (uint32_t id : {100u, 103u, 104u}) tabs_->getControl(id)->addListener(&listeners_[0]);
  for (uint32_t id : {1u, 2u}) buttons_->getControl(id)->addListener(&listeners_[1]);
  // Most of these come in pairs that open one menu: 6 and 14, 8 and 24, 10 and 15, 22 and 23. 103
  // opens the control panel, 2 and 3 are the latency selectors. An id the form lacks is passed
  // over.
  for (uint32_t id : {6u, 14u, 8u, 24u, 10u, 15u, 22u, 23u, 103u, 2u, 3u})
    if (PXG::Control* control = device_->getControl(id)) control->addListener(&listeners_[2]);
  for (uint32_t id : {116u, 117u}) routing_->getControl(id)->addListener(&listeners_[3]);
  routingList->addListener(&listeners_[3]);
  midiIn->addListener(this);
  midiOut->addListener(this);
  formManager()->addFormBelow(loaded[0].release(), showTabs_);
  formManager()->addFormBelow(loaded[1].release(), true);
  formManager()->addFormBelow(loaded[2].release(), false);
  formManager()->addFormBelow(loaded[3].release(), false);
  formManager()->addFormBelow(loaded[4].release(), true);
  // Must name the one page added as shown above, since showPage() swaps out whichever form page_
  // names.
  page_ = kDeviceForm;
  return true;
}

void AudioSetupDialog::showPage(uint32_t id) {
  PXG::Form* next = form(id);
  if (next == nullptr || (id != kDeviceForm && id != kRoutingForm && id != kMidiForm)) return;
  // The switches are set even when the page does not change, so pressing the current page's tab
  // leaves that tab on.
  SetSwitch(tabs_, 100, id == kDeviceForm);
  SetSwitch(tabs_, 103, id == kRoutingForm);
  SetSwitch(tabs_, 104, id == kMidiForm);
  if (id == page_) return;
  formManager()->swapForms(form(page_), next);
  page_ = id;
}

void AudioSetupDialog::showDevicePage() {
  const DevicePageView& v = model_.devicePage.view();
  SetLabel(device_, 8, v.driverType);
  SetLabel(device_, 6, v.outputDevice);
  SetLabel(device_, 10, v.captureDevice);
  SetLabel(device_, 22, v.sampleRate);
  SetLabel(device_, 19, v.outputLatencyText);
  SetLabel(device_, 25, v.inputLatencyText);
  for (uint32_t id : {9u, 10u, 15u}) Enable(device_, id, v.captureActive);
  Enable(device_, 103, v.controlPanelActive);
  Enable(device_, 2, v.outputSelectorActive);
  for (uint32_t id : {3u, 25u, 20u}) Enable(device_, id, v.inputSelectorActive);
  // Each selector's id with whether it is the output one, which picks its half of the view below.
  const std::pair<uint32_t, bool> selectors[2] = {{2, true}, {3, false}};
  for (const auto& [id, output] : selectors) {
    auto* selector = dynamic_cast<PXG::SelectorControl*>(device_->getControl(id));
    if (selector == nullptr) continue;
    // The limits go in before the value, so the value is set against the range of the device now
    // selected.
    selector->setMinimum(static_cast<float>(output ? v.outputMin : v.inputMin));
    selector->setMaximum(static_cast<float>(output ? v.outputMax : v.inputMax));
    selector->setValue(static_cast<float>(output ? v.outputValue : v.inputValue));
    selector->invalidate(0);
  }
  // The routing follows the selected device, so its rows would be stale if only this page were
  // filled.
  showRoutingRows();
}

// Rows are added in the model's order to an emptied list, so the row number a press reports can be
// passed straight to portItems().
void AudioSetupDialog::showRoutingRows() {
  auto* list = dynamic_cast<PXG::ListControl*>(routing_->getControl(1));
  if (list == nullptr) return;
  list->removeAllRows();
  for (const auto& row : model_.routing.rows()) {
    const int32_t r = list->addRow();
    list->setCellText(r, 0, row[0].c_str(), nullptr);
    list->setCellText(r, 1, row[1].c_str(), nullptr);
  }
  Enable(routing_, 117, model_.routing.outputsEnabled());
  Enable(routing_, 116, model_.routing.inputsEnabled());
  // The two direction switches are set from one flag, so one is on and the other off.
  SetSwitch(routing_, 117, model_.routing.showsOutputs());
  SetSwitch(routing_, 116, !model_.routing.showsOutputs());
  list->invalidate(0);
}

void AudioSetupDialog::showMidiRows() {
  for (uint32_t id : {1u, 2u}) {
    auto* list = dynamic_cast<AudioMidiList*>(midi_->getControl(id));
    if (list == nullptr) continue;
    list->removeAllRows();
    for (const auto& row : model_.midi.rows(list->output)) {
      const int32_t r = list->addRow();
      list->setCellText(r, 1, row[0].c_str(), nullptr);
      list->setCellText(r, 2, row[1].c_str(), nullptr);
    }
    list->invalidate(0);
  }
}

void AudioSetupDialog::openMenu(uint32_t menuId, const std::vector<std::string>& items, PXG::Form* owner,
                                uint32_t under) {
  // A device without ports or a page without choices gives no items; no menu opens and one already
  // open stays.
  if (items.empty()) return;
  // Closed before the assignment below destroys it.
  if (menu_ != nullptr) menu_->close(true);
  menu_ = std::make_unique<PXG::PopupMenu>();
  // The id comes back as the control id of the menu's events, and chosen() routes by it.
  menu_->setId(menuId);
  for (size_t i = 0; i < items.size(); ++i) menu_->addItem(items[i].c_str(), nullptr, static_cast<int32_t>(i));
  menu_->addListener(this);
  PXG::Control* anchor = owner->getControl(under);
  const TRect rect = anchor != nullptr ? anchor->rect() : TRect(0, 0, 0, 0);
  menu_->open(rect.mLeft, rect.mBottom, owner, true, true);
}

// Hands the choice to the page the menu belongs to, then fills the device page, which fills the
// routing rows too. An unknown menu id changes and redraws nothing.
void AudioSetupDialog::chosen(uint32_t menuId, int32_t index) {
  AudioDevicePage& page = model_.devicePage;
  switch (menuId) {
    case kOutputDeviceMenu: page.chooseDevice(index); break;
    case kTypeMenu: page.chooseDriverType(index); break;
    case kCaptureMenu: page.chooseCapture(index); break;
    case kRateMenu: page.chooseSampleRate(index); break;
    case kPortMenu: model_.routing.choosePort(index); break;
    default: return;
  }
  showDevicePage();
}

void AudioSetupDialog::finishWith(int result) {
  // Stored before end(), because run() reads it once the modal loop returns.
  result_ = result;
  end();
}

bool AudioSetupDialog::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (menu_ != nullptr && data != nullptr && eventId == PXG::kEventMenuChoice &&
      static_cast<const PXG::PopupMenuChoice*>(data)->menu == menu_.get()) {
    // Reached only for the menu held now, so a choice from one already replaced is not applied to
    // the wrong setting.
    chosen(controlId, static_cast<const PXG::PopupMenuChoice*>(data)->index);
    return true;
  }
  // The MIDI lists (controls 1 and 2): a press on a row turns its port on or off. The menus'
  // events come here too, and a menu's closing shares the list's event number.
  if ((controlId == 1 || controlId == 2) && eventId == PXG::kListMouseButton && data != nullptr) {
    // The cast relies on the id test above: a closing kRateMenu arrives with id 5557 and a record
    // of another type.
    const auto& event = *static_cast<const PXG::ListEvent*>(data);
    if (!RowPressed(event)) return false;
    model_.midi.toggle(controlId == 2, event.row);
    showMidiRows();
    return true;
  }
  return false;
}

bool AudioSetupDialog::onFormEvent(PXG::Form* owner, uint32_t controlId, int eventId, void* data) {
  if (owner == routing_ && eventId == PXG::kListMouseButton && data != nullptr) {
    const auto& event = *static_cast<const PXG::ListEvent*>(data);
    if (!RowPressed(event)) return false;
    auto* list = dynamic_cast<PXG::ListControl*>(routing_->getControl(1));
    const std::vector<std::string> items = model_.routing.portItems(event.row);
    // A press on a row without ports is taken but opens nothing.
    if (list == nullptr || items.empty()) return true;
    const TRect cell = list->getCellRect(event.row, 1);
    openMenu(kPortMenu, items, routing_, 0);
    // openMenu() places a menu by a control, but this one belongs under the pressed cell. It is
    // closed and opened again there, keeping its items and listener; items is not empty here, so
    // menu_ is set.
    menu_->close(false);
    menu_->open(cell.mLeft, cell.mBottom, routing_, true, true);
    return true;
  }
  // Selectors and switches report under the same event id: the latency selectors are told apart
  // by their control's kind.
  if (owner == device_ && eventId == PXG::kEventSelector && data != nullptr &&
      dynamic_cast<PXG::SelectorControl*>(device_->getControl(controlId)) != nullptr) {
    const float value = static_cast<const PXG::SelectorReport*>(data)->value;
    if (controlId == 2) model_.devicePage.setOutputLatency(value);
    if (controlId == 3) model_.devicePage.setInputLatency(value);
    showDevicePage();
    return true;
  }
  // Only switch events go further, and a mouse press waits for its release.
  if (eventId != PXG::kEventSwitch || !Released(data)) return false;
  if (owner == tabs_) {
    if (controlId == 100) showPage(kDeviceForm);
    if (controlId == 103) showPage(kRoutingForm);
    if (controlId == 104) showPage(kMidiForm);
    return true;
  }
  if (owner == buttons_) {
    // run() takes 1 alone as OK; every other result restores.
    finishWith(controlId == 1 ? 1 : 2);
    return true;
  }
  if (owner == routing_) {
    model_.routing.showOutputs(controlId == 117);
    showRoutingRows();
    return true;
  }
  // Of the forms with a listener only the device page is left. Each menu hangs under its label
  // even when the button beside it was pressed: 14 opens under 6.
  AudioDevicePage& page = model_.devicePage;
  switch (controlId) {
    case 6: case 14: openMenu(kOutputDeviceMenu, page.deviceItems(), device_, 6); break;
    case 8: case 24: openMenu(kTypeMenu, page.driverTypeItems(), device_, 8); break;
    case 10: case 15: openMenu(kCaptureMenu, page.captureItems(), device_, 10); break;
    case 22: case 23: openMenu(kRateMenu, page.sampleRateItems(), device_, 22); break;
    case 103:
      page.openControlPanel();
      showDevicePage();
      break;
    default: return false;
  }
  return true;
}

bool AudioSetupDialog::onEvent(int id, void* data) {
  // The base class sees every event first, and its answer stands for those not handled below.
  const bool own = PXG::Dialog::onEvent(id, data);
  if ((id == WKA::kEventCloseRequest || id == WKA::kEventCancelRequest) && data != nullptr) {
    // The window's own closing is refused; the dialog ends through finishWith() instead, so the
    // result is recorded as Cancel.
    static_cast<WKA::CloseRequestEvent*>(data)->allow = 0;
    finishWith(2);
    return true;
  }
  return own;
}

bool AudioSetupDialog::run(WKA::WindowBase* owner) {
  if (tabs_ == nullptr) return false;
  // Must precede the filling, because it initialises the pages whose views are shown.
  // showDevicePage() covers the routing rows as well.
  model_.begin();
  showDevicePage();
  showMidiRows();
  WKA::WindowParams params;
  params.setTitle("Audio Setup");
  if (owner != nullptr) {
    params.flags |= WKA::WindowParams::kParent;
    params.parent = owner;
  }
  {
    // Lasts for the modal loop only; it has ended before the model finishes and the failure box
    // appears.
    const app::ModalDialogScope scope(this);
    open(params, WKA::kDialogModal);
  }
  bool failed = false;
  // Runs after Cancel too, because device choices have already acted on the driver layer and must
  // be undone. A result_ still 0 counts as Cancel.
  const bool applied = model_.finish(result_ == 1, &failed);
  if (failed) {
    platform::MessageBoxRequest box;
    box.caption = "Audio Setup";
    box.text = "The audio device could not be opened.";
    box.buttons = platform::MessageButtons::Ok;
    platform::showMessageBox(box);
  }
  return applied;
}

// The parent must have been a WKA::WindowBase pointer when it became void*, since the cast back
// adjusts nothing. Without an engine or the resources the call returns silently.
void ShowAudioSetupDialog(ImpLMA& bridge, void* parent, bool showTabs) {
  BridgeEngine* engine = bridge.getOwnedEngine();
  if (engine == nullptr) return;
  PXG::ResourceProvider provider;
  if (!provider.open(kSetupResourceSet, kSetupResourceSet)) return;
  {
    // The inner block destroys the dialog and its forms before the provider they load from is
    // closed.
    AudioSetupDialog dialog(&provider, *engine, &bridge, showTabs);
    if (dialog.build()) {
      auto* owner = static_cast<WKA::WindowBase*>(parent);
      dialog.run(owner != nullptr ? owner : app::ModalDialogOwner());
    }
  }
  provider.close();
}

}  // namespace VM::XJ
