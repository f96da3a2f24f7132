// The "Audio Setup" dialog: a tab bar, the device, routing and MIDI pages (one shown at a
// time) and OK / Cancel, drawn from the forms of resource set 1000 over the pages' state.
#pragma once

#include <cstdint>
#include <memory>

#include "app/dialogs/AudioSetup.h"
#include "pxg/Form.h"
#include "pxg/ListControl.h"
#include "pxg/Window.h"

namespace VM::PXG {
class PopupMenu;
class ResourceProvider;
}  // namespace VM::PXG

namespace VM::XJ {

class ImpLMA;

// The routing page's list; column 2 shows frame 0 of the list's icon picture (the mark that the
// row's port is chosen from a menu) at the cell's top-left corner.
class AudioRoutingList : public PXG::ListControl {
 public:
  static const char* typeName() { return "AudioRoutingList"; }
  static PXG::Control* create() { return new AudioRoutingList(); }
  void drawCell(WKA::Picture& picture, int32_t row, int32_t column, const TRect& rect, const char* text,
                bool highlighted) override;
};

// The MIDI page's lists; each knows its direction.
class AudioMidiList : public PXG::ListControl {
 public:
  static const char* typeName() { return "AudioMidiList"; }
  static PXG::Control* create() { return new AudioMidiList(); }
  bool output = false;
};

// Registers both list types with the control factory (before any form loads).
void RegisterAudioSetupControlTypes();

class AudioSetupDialog : public PXG::Dialog, public PXG::ControlListener {
 public:
  // Form ids, tab and button switches, menu ids.
  static constexpr uint32_t kTabForm = 1007, kButtonForm = 1002, kDeviceForm = 1001, kRoutingForm = 1006,
                            kMidiForm = 1008;
  static constexpr uint32_t kOutputDeviceMenu = 5555, kPortMenu = 5556, kRateMenu = 5557, kTypeMenu = 5558,
                            kCaptureMenu = 5559;

  AudioSetupDialog(PXG::ResourceProvider* provider, BridgeEngine& engine, ImpBase* bridge, bool showTabs);
  ~AudioSetupDialog() override;

  // Loads the forms and shows the device page; false when a form is missing.
  bool build();
  // Shows the dialog modally over owner until OK or Cancel, then applies or restores; answers
  // whether the setup was applied. A device that fails to open on OK is told in a box.
  bool run(WKA::WindowBase* owner);
  // The page shown (its form id).
  uint32_t page() const { return page_; }
  void showPage(uint32_t form);
  AudioSetupForm& model() { return model_; }
  PXG::Form* form(uint32_t id) const;

  bool onEvent(int id, void* data) override;
  // The menu's choices.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  // A control of one of the forms reported.
  bool onFormEvent(PXG::Form* form, uint32_t controlId, int eventId, void* data);

 private:
  void showDevicePage();
  void showRoutingRows();
  void showMidiRows();
  void openMenu(uint32_t menuId, const std::vector<std::string>& items, PXG::Form* form, uint32_t under);
  void chosen(uint32_t menuId, int32_t index);
  void finishWith(int result);

  PXG::ResourceProvider* provider_;
  AudioSetupForm model_;
  bool showTabs_;
  int result_ = 0;  // 1 OK
  uint32_t page_ = 0;
  PXG::Form* tabs_ = nullptr;
  PXG::Form* buttons_ = nullptr;
  PXG::Form* device_ = nullptr;
  PXG::Form* routing_ = nullptr;
  PXG::Form* midi_ = nullptr;
  std::unique_ptr<PXG::PopupMenu> menu_;
  // Each form's controls report through a listener of their own, so equal ids of two forms
  // stay apart.
  struct FormListener : PXG::ControlListener {
    AudioSetupDialog* dialog = nullptr;
    PXG::Form* form = nullptr;
    bool onControlEvent(uint32_t controlId, int eventId, void* data) override {
      return dialog->onFormEvent(form, controlId, eventId, data);
    }
  };
  FormListener listeners_[4];
};

// What the bridge's showAudioSetup runs in a program with windows: the dialog over parent.
void ShowAudioSetupDialog(ImpLMA& bridge, void* parent, bool showTabs);

}  // namespace VM::XJ
