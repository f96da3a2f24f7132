/*
 * Runs the import page: it scans the drives, fills the lists of partitions, volumes, programs and
 * samples, and loads the chosen program into the module's sample map. The page's state holds the
 * device and the chosen indices, its lists the names and the marked rows. A new drive, partition
 * or volume resets the choices below it and refills their lists from the disc. Disc errors travel
 * as exceptions to ReportDiskError, which may rescan the drives and so replace both state and
 * lists.
 */
#include "akai/AkaiImport.h"

#include <stdexcept>

#include "akai/AkaiProgram.h"
#include "akai/AkaiTree.h"
#include "akai/SampleFilter.h"
#include "audiofiles/AudioFileMap.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "qb/Settings.h"
#include "structure/EnsembleServices.h"
#include "structure/TSModul.h"

namespace akai {

namespace {

// A progress display of the page, released on every way out.
class PageProgress {
 public:
  explicit PageProgress(const char* title) : mpProgress(CreateProgress(TStr(title), TStr(""), 0, 100, 0)) {}
  ~PageProgress() {
    if (mpProgress != nullptr) mpProgress->Destroy();
  }
  // A copy would destroy the same display twice.
  PageProgress(const PageProgress&) = delete;
  PageProgress& operator=(const PageProgress&) = delete;
  void Set(int value) {
    if (mpProgress != nullptr) mpProgress->SetValue(value);
  }

 private:
  IProgress* mpProgress;
};

bool IsOpen(AkaiImportPage& page) { return page.Device() != nullptr && page.Device()->mOpen != 0; }

std::string PartitionLetter(int32_t i) {
  // Partitions 0 to 25 are A to Z; from there on the number counted from 1 is shown, so 26 gives
  // "27".
  return i < 26 ? std::string(1, static_cast<char>('A' + i)) : std::to_string(i + 1);
}

int32_t RowIfPresent(int32_t row, const std::vector<std::string>& list) {
  // -1 stands for no marked row. The index in the state is left alone, even if the list is too
  // short for it.
  return row >= 0 && static_cast<size_t>(row) < list.size() ? row : -1;
}

void FillProgramsAndSamples(AkaiImportPage& page) {
  AkaiImportLists& l = page.lists;
  // The lists are emptied before the disc is touched, so an exception below cannot leave names of
  // the previous volume behind.
  l.programs.clear();
  l.samples.clear();
  l.programRow = l.sampleRow = -1;
  TAkaiPartition* partition = page.Device()->GetPartition(page.State().partition);
  TAkaiBank* volume = partition != nullptr ? partition->GetVolume(page.State().volume) : nullptr;
  if (volume == nullptr) return;
  // A volume without programs or without samples may also mean that the disc is gone, so only then
  // is the device asked. The exception ends in Guarded.
  if ((volume->GetNumPrograms() == 0 || volume->GetNumSamples() == 0) && !page.Device()->IsReady())
    throw std::runtime_error(kDeviceError);
  for (int32_t i = 0; i < volume->GetNumPrograms() && i < kTreePrograms; ++i)
    l.programs.push_back(volume->GetProgram(i)->GetName());
  for (int32_t i = 0; i < volume->GetNumSamples() && i < kTreeSamples; ++i) {
    TAkaiSample* sample = volume->GetSample(i);
    // A sample that cannot be had still gets an empty entry, so that list rows and sample indices
    // stay equal.
    l.samples.push_back(sample != nullptr ? sample->GetFileName() : std::string());
  }
  l.programRow = RowIfPresent(page.State().program, l.programs);
  l.sampleRow = RowIfPresent(page.State().sample, l.samples);
}

void FillVolumes(AkaiImportPage& page) {
  AkaiImportLists& l = page.lists;
  l.volumes.clear();
  l.volumeRow = -1;
  if (!IsOpen(page)) {
    l.programs.clear();
    l.samples.clear();
    l.programRow = l.sampleRow = -1;
    return;
  }
  TAkaiPartition* partition = page.Device()->GetPartition(page.State().partition);
  if (partition != nullptr) {
    for (int32_t i = 0; i < partition->GetNumVolumes() && i < kTreeVolumes; ++i)
      l.volumes.push_back(partition->GetVolume(i)->GetName());
  }
  // Also called without a partition; it then just empties the two lower lists. The volume row is
  // set afterwards and stays -1 if this throws.
  FillProgramsAndSamples(page);
  l.volumeRow = RowIfPresent(page.State().volume, l.volumes);
}

void FillPartitions(AkaiImportPage& page) {
  AkaiImportLists& l = page.lists;
  l.partitions.clear();
  l.partitionRow = -1;
  // With no open device, the lower lists are emptied here as well, because FillVolumes is not
  // reached.
  if (!IsOpen(page)) {
    l.volumes.clear();
    l.programs.clear();
    l.samples.clear();
    l.volumeRow = l.programRow = l.sampleRow = -1;
    return;
  }
  for (int32_t i = 0; i < page.Device()->GetNumPartitions(); ++i) l.partitions.push_back(PartitionLetter(i));
  FillVolumes(page);
  l.partitionRow = RowIfPresent(page.State().partition, l.partitions);
}

// Runs a list filling; a disc error ends it with the lists as far as they were filled.
template <typename Fill>
void Guarded(AkaiImportPage& page, Fill fill) {
  try {
    fill(page);
  } catch (const std::exception& e) {
    // This can rescan the drives, so callers must read the page's state afresh after Guarded
    // returns.
    ReportDiskError(page, e);
  }
}

std::string ImportedFilesFolder() {
  std::string folder;
  if (VM::QB::gSettings != nullptr)
    VM::QB::gSettings->getString(kSettingImportedFilesFolder, "", folder, VM::QB::kReadUserThenMachine);
  return folder;
}

}  // namespace

AkaiImportPage::AkaiImportPage(TEnsemble& ensemble, TSModul* module) : mEnsemble(ensemble), mpModule(module) {}

void RefreshDrives(AkaiImportPage& page) {
  AkaiImportState& state = page.State();
  // Must be read before the reset below sets mCurrentDrive to -1; the scan gets it as the
  // preferred drive.
  const int32_t preferred = state.device != nullptr ? state.device->mCurrentDrive : -1;
  PageProgress progress("Refreshing...");
  if (state.device == nullptr) {
    state.device = new TAkaiDevice();
  } else {
    // An existing device object is reset and used again, so the pointer in the state stays the
    // same over a refresh.
    state.device->DeletePartitions();
    state.device->mPartitionCount = 0;
    state.device->mOpen = 0;
    state.device->mCurrentDrive = -1;
    ALReset();
  }
  TAkaiDevice* device = state.device;
  progress.Set(10);
  int32_t r = device->ScanDrives(preferred);
  progress.Set(90);
  page.lists.drives.clear();
  page.lists.driveRow = -1;
  for (int32_t n = 0; n < device->mDriveCount; ++n) page.lists.drives.push_back(device->GetDriveName(n));
  const int32_t c = device->mCurrentDrive;
  if (c >= 0 && device->mDriveCount > 0) {
    page.lists.driveRow = c;
    SelectDrive(page, c);
    // SelectDrive shows its own message when the drive does not open; clearing the scan's result
    // avoids a second one below.
    r = 0;
  }
  // If the scan left no open device, this empties the lists of the former disc.
  Guarded(page, FillPartitions);
  progress.Set(100);
  if (r != 0) {
    page.ShowLists();
    ShowMessageTextOk(kCannotAccessDiscText);
  }
  // SelectDrive has already ended its access, but the filling after it may have read the disc
  // again.
  device->EndAccess();
}

void SelectDrive(AkaiImportPage& page, int32_t n) {
  AkaiImportState& state = page.State();
  if (state.device == nullptr) return;
  // The filling below reads these indices, so those of the former disc must go first.
  state.partition = state.volume = state.program = state.sample = 0;
  state.device->SelectDrive(n);
  page.lists.driveRow = RowIfPresent(n, page.lists.drives);
  // A drive that does not open is no reason to return: FillPartitions then clears the lists, and
  // the access is still ended.
  if (!state.device->mOpen) {
    page.ShowLists();
    ShowMessageTextOk(kCannotAccessDiscText);
  }
  Guarded(page, FillPartitions);
  state.device->EndAccess();
}

void SelectPartition(AkaiImportPage& page, int32_t n) {
  if (!IsOpen(page)) return;
  AkaiImportState& state = page.State();
  // Choosing the current partition again does not read the disc.
  if (n != state.partition) {
    PageProgress progress("Reading AKAI CD...");
    progress.Set(10);
    state.partition = n;
    state.volume = state.program = state.sample = 0;
    progress.Set(60);
    Guarded(page, FillVolumes);
    // Taken from the state and not from n, since a rescan after a disc error may have reset the
    // partition.
    page.lists.partitionRow = RowIfPresent(state.partition, page.lists.partitions);
    progress.Set(100);
  }
  page.Device()->EndAccess();
}

void SelectVolume(AkaiImportPage& page, int32_t n) {
  AkaiImportState& state = page.State();
  if (state.device == nullptr) return;
  if (n != state.volume) {
    PageProgress progress("Reading AKAI CD...");
    Guarded(page, [&](AkaiImportPage& p) {
      // Comes before the state changes: if it throws, the assignment of the new volume is skipped.
      p.Device()->GetPartition(state.partition);
      progress.Set(10);
      state.volume = n;
      state.program = state.sample = 0;
      progress.Set(80);
      FillProgramsAndSamples(p);
    });
    page.lists.volumeRow = RowIfPresent(state.volume, page.lists.volumes);
  }
  state.device->EndAccess();
}

// Only records the choice; the disc is first read for it in LoadProgram.
void SelectProgram(AkaiImportPage& page, int32_t n) {
  page.State().program = n;
  page.lists.programRow = RowIfPresent(n, page.lists.programs);
}

void SelectSample(AkaiImportPage& page, int32_t n) {
  page.State().sample = n;
  page.lists.sampleRow = RowIfPresent(n, page.lists.samples);
}

// False means that nothing was attempted, for lack of an open device, a module or a map. After a
// failed import the error has already been shown and the result is still true.
bool LoadProgram(AkaiImportPage& page) {
  if (!IsOpen(page)) return false;
  TSModul* module = page.Module();
  if (module == nullptr || module->mpSampleMap == nullptr) return false;
  AkaiImportState& state = page.State();
  TAudioFileMap& map = *module->mpSampleMap;
  TSampleFilter filter(0, 127, 0, 127, 0);
  IEnsembleOwner* owner = page.Owner();
  // Paired with ResumeAudio at the end. The errors caught below do not return early, so that call
  // is reached after them too.
  if (owner != nullptr) owner->SuspendAudio();
  // The program is read into a map aside: the module's map changes only when there is something
  // to take over, so a disc error leaves it as it was.
  TAudioFileMap read(module, map.IsAnalysisWanted());
  map.PrepareAside(read);
  TAkaiProgram* program = nullptr;
  bool imported = false;
  try {
    TAkaiPartition* partition = state.device->GetPartition(state.partition);
    // Caught below like an error of the disc itself, so its text goes through ReportDiskError.
    if (partition == nullptr) throw std::runtime_error("Couldn't access AKAI Partition!");
    TAkaiBank* volume = partition->GetVolume(state.volume);
    if (volume == nullptr) throw std::runtime_error("Couldn't access AKAI Volume!");
    program = volume->GetProgram(state.program);
    page.SetTitle(std::string("Load AKAI Program ") + program->GetName());
    page.StartProgress();
    page.AttachSub(program, 0, 100);
    program->ImportIntoMap(read, ImportedFilesFolder(), filter);
    imported = true;
  } catch (const TMessageError& e) {
    // The map refused a further sample: the entries made so far are taken.
    imported = true;
    ShowMessageOk(e.Message());
  } catch (const std::exception& e) {
    // The progress must end before the report, while the program object still exists.
    if (program != nullptr) program->EndProgress();
    // A rescan in the report deletes the disc objects, the program included.
    program = nullptr;
    ReportDiskError(page, e);
  }
  // Reached with a program after success or a refused sample; the disc error path has ended the
  // progress already and cleared the pointer.
  if (program != nullptr) program->EndProgress();
  if (imported) {
    // Playback is held from before the map's content is exchanged until the zone table is rebuilt
    // and the page has been told.
    module->SuspendSamplePlayback();
    map.TakeOver(read);
    map.mFileName = VM::QB::FileName();
    map.ClearWarnings();
    // The table must follow the entries just taken over, and it is rebuilt before the change is
    // announced.
    map.RebuildZoneTable();
    map.NotifyChanged();
    page.MapReplaced();
    module->ResumeSamplePlayback();
  }
  module->RefreshStructureWindow();
  page.EndProgress();
  if (state.device != nullptr) state.device->EndAccess();
  if (owner != nullptr) owner->ResumeAudio();
  return true;
}

// Tells a disc that went away from a plain read error by asking the device. In the first case the
// partitions are deleted and the drives scanned again, so callers must not use partition, volume
// or program pointers they got earlier.
void ReportDiskError(AkaiImportPage& page, const std::exception& error) {
  TAkaiDevice* device = page.Device();
  if (device != nullptr && !device->IsReady()) {
    device->DeletePartitions();
    device->mDriveCount = 0;
    device->mPartitionCount = 0;
    device->mOpen = 0;
    // With -1 here, RefreshDrives passes no preferred drive to the scan.
    device->mCurrentDrive = -1;
    RefreshDrives(page);
    page.ShowLists();
    ShowMessageTextOk(std::string(kDiskErrorText) + kDeviceChangedText);
    return;
  }
  // The device is still ready, so its objects and the choices stay; the lists are shown as far as
  // they were filled.
  page.ShowLists();
  ShowMessageTextOk(std::string(kDiskErrorText) + error.what());
}

}  // namespace akai
