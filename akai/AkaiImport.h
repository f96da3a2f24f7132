// The load step of the sampler-disc import page: the operations its lists and buttons call,
// over the ensemble's AkaiImportState. Each operation fills the page's lists as far as it reads,
// catches every disc error and shows it in one message (ReportDiskError); audio and the module's
// sample playback are suspended while a program is loaded into the module's sample map.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "base/Progress.h"
#include "structure/TEnsemble.h"

class IEnsembleOwner;
class TSModul;

namespace akai {

// The setting that names the Imported Files folder, until the program preferences hold it.
constexpr const char* kSettingImportedFilesFolder = "ImportedFilesFolder";
constexpr const char* kCannotAccessDiscText = "Error - Can not access AKAI CD!";
constexpr const char* kDiskErrorText = "Error while reading from AKAI-Disk:\n";
constexpr const char* kDeviceChangedText = "Device not ready or changed!";
constexpr const char* kDeviceError = "Couldn't access device!";

// The rows of the page's five lists and the selected rows (-1: none).
struct AkaiImportLists {
  std::vector<std::string> drives, partitions, volumes, programs, samples;
  int32_t driveRow = -1, partitionRow = -1, volumeRow = -1, programRow = -1, sampleRow = -1;
};

// One opening of the page for a module of the ensemble.
class AkaiImportPage : public TProgressWorker {
 public:
  AkaiImportPage(TEnsemble& ensemble, TSModul* module);

  AkaiImportState& State() { return mEnsemble.GetAkaiImportState(); }
  TAkaiDevice* Device() { return State().device; }
  TSModul* Module() const { return mpModule; }
  IEnsembleOwner* Owner() const { return mEnsemble.GetOwner(); }

  AkaiImportLists lists;

  // A page that shows the lists shows them now: a message follows.
  virtual void ShowLists() {}
  // The load emptied the module's map, or ended: a page hands the module to the map editor.
  virtual void MapReplaced() {}

 private:
  TEnsemble& mEnsemble;
  TSModul* mpModule;
};

// Rescans the drives (making the device on first use) and selects the drive chosen before.
void RefreshDrives(AkaiImportPage& page);
// A new selection: resets the indices below it and fills the lists below it.
void SelectDrive(AkaiImportPage& page, int32_t n);
void SelectPartition(AkaiImportPage& page, int32_t n);
void SelectVolume(AkaiImportPage& page, int32_t n);
void SelectProgram(AkaiImportPage& page, int32_t n);
void SelectSample(AkaiImportPage& page, int32_t n);
// Replaces the module's sample map by the selected program. False when nothing was loaded
// because no readable disc is open; true otherwise (errors were shown then).
bool LoadProgram(AkaiImportPage& page);
// Shows a disc error; a device that is no longer ready is rescanned first.
void ReportDiskError(AkaiImportPage& page, const std::exception& error);

}  // namespace akai
