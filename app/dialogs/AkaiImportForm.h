// The sampler-disc import page as a form: the drive, partition, volume, program and sample lists
// side by side, "Reload CD" and "Load Prg as Map". Each selection reads the next level of the disc
// through the import page's operations and shows what they read; a restored selection notifies
// nobody, so showing the lists again starts no handler. The module the program is loaded into
// goes to the map editor.
#pragma once

#include <cstdint>

#include "akai/AkaiImport.h"
#include "pxg/Control.h"
#include "pxg/Form.h"

namespace VM::PXG {
class ListControl;
}
namespace VM::WKA {
class Dialog;
}
class TQuorbel;
class TSModul;

namespace app {

class AkaiImportForm : public VM::PXG::Form, public VM::PXG::ControlListener, public akai::AkaiImportPage {
 public:
  static constexpr uint32_t kFormId = 107;
  // Controls of form 107.
  static constexpr uint32_t kClose = 15, kDrives = 7, kPartitions = 8, kVolumes = 9, kPrograms = 10, kSamples = 11,
                            kReload = 29, kLoad = 32, kVolumeToMap = 27, kCdToMap = 33, kSaveToMap = 28;
  static constexpr int kListCount = 5;

  // The module (one of an ensemble) receives the program; its ensemble holds the import state;
  // root (null: none) gets the module for its map editor. No control is bound before the first
  // load.
  AkaiImportForm(TQuorbel* root, TSModul* module, int flag);
  ~AkaiImportForm() override;

  // Loads the description, binds the controls the first time, then rescans the drives.
  bool load(uint32_t id) override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

  // The import page's operations, each followed by the lists as they now read.
  void RefreshDrives();
  void SelectDrive(int32_t n);
  void SelectPartition(int32_t n);
  void SelectVolume(int32_t n);
  void SelectProgram(int32_t n);
  void SelectSample(int32_t n);
  void LoadProgram();

  // The dialog that shows the form, ended by the close switch (null: none).
  void SetDialog(VM::WKA::Dialog* dialog) { mpDialog = dialog; }
  VM::WKA::Dialog* dialog() const { return mpDialog; }
  // List i (0 drives to 4 samples); null before the first load.
  VM::PXG::ListControl* list(int i) const { return i >= 0 && i < kListCount ? mLists[i] : nullptr; }

  // The page's lists into the list controls: a list whose rows differ is filled again, then the
  // remembered row is selected without notification (none when the list lacks it).
  void ShowLists() override;
  void MapReplaced() override;

 private:
  void Bind();

  bool mBound = false;
  VM::PXG::ListControl* mLists[kListCount] = {};
  VM::WKA::Dialog* mpDialog = nullptr;
  TQuorbel* mpRoot;
};

}  // namespace app
