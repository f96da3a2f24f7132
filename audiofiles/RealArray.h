// Shared tables: two-dimensional float tables that the table modules (Audio Table, Event Table)
// share by file, with the ensemble's one undo copy, table files (".vtf") and text imports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audiofiles/ParamUnits.h"
#include "base/Progress.h"
#include "base/TStr.h"
#include "qb/FileTypes.h"
#include "structure/EngineTypes.h"
#include "structure/TableAccess.h"

class IAudioBuf;
class TEnsemble;
class TInOut;
class TSModul;

// The table parameters of a table module, made with the module (or its first table) and owned by
// it: whether structure files carry the table's data or only its name, how positions index the
// table, and whether the module's processing is suspended while its table is replaced.
class TArrayModParams {
 public:
  explicit TArrayModParams(TSModul* module = nullptr) : mpModule(module) {}
  virtual ~TArrayModParams() = default;

  // The record inside the module's record: the table's name (empty without one), the store
  // flag, the reserved word, the index mode and the clamp flag; with the store flag set, the
  // data flag and, when it is 1, the table's file body (written once per stream for a named
  // table shared by several modules).
  void Write(TInOut& stream);
  // Reads the record and attaches the module's table: found by name, read from the stream or
  // loaded from the file of that name ("Cannot open $1 !" when it fails; reading goes on).
  // Throws message 20003 on damaged data.
  void Read(TInOut& stream);
  // Sets the suspended flag; on a change the engine updates the module's process-list entry.
  void SetProcessFlag(int32_t flag);
  // The flag, else the table's own suspension mark; true without a table.
  bool IsSuspended() const;

  TSModul* mpModule = nullptr;  // not owned
  int32_t mStoreFlag = 1;       // 1: the table's data is stored with the module, 0: its name only
  int32_t mReserved = 0;
  int32_t mInterpolation = 0;  // index mode: kTableInterpolate... (bit 0 along X, bit 1 along Y)
  int32_t mRangeMode = 0;      // clamp flag: 0 wrap around, else clamp to the edges
  int32_t mProcessFlag = 0;    // suspended flag: set while the module's table is being exchanged
};

// What the table views of a table module receive from its table; the view layer installs it at
// start-up, the default does nothing.
class ITableViewNotice {
 public:
  virtual ~ITableViewNotice() = default;
  virtual void RefreshTableViews(TSModul* module) {}
  virtual void SetTableViewTitle(TSModul* module, const TStr& title) {}
};
ITableViewNotice& GetTableViewNotice();
// Installs the implementation (null restores the default).
void SetTableViewNotice(ITableViewNotice* notice);

// Largest number of cells a table may hold (1 GiB of floats).
constexpr int64_t kMaxTableCells = int64_t{1} << 28;
// Values moved per array read or write of a table file.
constexpr int32_t kTableFileBlock = 10000;

// Reads and writes of table files report their progress as a worker (a display of its own,
// or a part of a parent's).
class TRealArray : public TProgressWorker {
 public:
  explicit TRealArray(TEnsemble* ensemble);
  ~TRealArray();
  TRealArray(const TRealArray&) = delete;
  TRealArray& operator=(const TRealArray&) = delete;

  // Clients (the table modules); the last one to leave deletes the table.
  void Register(TSModul* client);
  void Unregister(TSModul* client);
  void ReleaseFromModule(TSModul* module);
  int32_t ClientCount() const { return static_cast<int32_t>(mClients.size()); }

  // 0 done, 1 refused (no cells, too many cells or no memory); the table is then unchanged.
  int32_t Resize(int32_t width, int32_t height);
  // Resizes keeping the values in the top-left corner; new cells hold the fill value.
  void SetSize(int32_t width, int32_t height);
  void SetBusy(int32_t flag);
  // Each over the clients in registration order: re-read the table and refresh the views;
  // copy data and units; refresh the table views; take the path as the views' title.
  void NotifyClientsChanged();
  void NotifyClientsReload();
  void NotifyClientsViews();
  void NotifyClientsName();
  void SetPath(const TStr& path);
  const TStr& GetPath() const { return mPath; }

  // Undo: one copy per ensemble, held for its owner.
  int32_t StoreUndoCopy();
  bool CanUndo() const;
  int32_t Undo();

  // A new table of the same ensemble holding a copy of everything; null without memory.
  TRealArray* MakeCopy() const;
  // Region operations (RealArrayRegions.cpp): 0 done, 1 region refused (table unchanged). A
  // region starts at column x, row y and is w × h cells.
  // Copies the source's cells to (x, y), clipped to both tables; w or h of 0: up to the edge.
  int32_t CopyRegionFrom(const TRealArray& source, int32_t x, int32_t w, int32_t y, int32_t h);
  // Sample frames into columns and channels into rows, clipped the same way.
  int32_t CopyRegionFromAudioBuf(const IAudioBuf& buffer, int32_t x, int32_t w, int32_t y, int32_t h);
  TRealArray* CreateRegionCopy(int32_t x, int32_t w, int32_t y, int32_t h) const;
  int32_t ShiftRegion(int32_t x, int32_t w, int32_t dx, int32_t y, int32_t h, int32_t dy);
  int32_t AddToRegion(float value, int32_t x, int32_t w, int32_t y, int32_t h);
  int32_t ScaleRegion(float left, float right, int32_t x, int32_t w, int32_t y, int32_t h);
  int32_t FillRegion(float value, int32_t x, int32_t w, int32_t y, int32_t h);
  int32_t TrimToRegion(int32_t x, int32_t w, int32_t y, int32_t h);
  int32_t DeleteRows(int32_t y, int32_t n);
  int32_t InsertRows(int32_t y, int32_t n);
  int32_t MirrorX(int32_t x, int32_t w, int32_t y, int32_t h);
  int32_t MirrorY(int32_t x, int32_t w, int32_t y, int32_t h);
  void DrawLine(float x1, float value1, float x2, float value2, int32_t row, int32_t quantise);

  float ReadValue(float x, float y, int32_t mode, bool clamp) const;
  // A position mapped into the table by the module's interpolation and range mode (wrap when
  // `params` is null): clamped to the last column (row) or wrapped, truncated unless the mode
  // interpolates along that axis. NaN and infinite positions give 0.
  float NormalizeX(float x, const TArrayModParams* params) const;
  float NormalizeY(float y, const TArrayModParams* params) const;
  int32_t ColourIndex(int32_t column, int32_t row) const;  // 0..512, 513 empty
  float QuantizeValue(float value) const;
  float GetValueRange() const { return mMaxValue - mMinValue; }
  // A position in the axis's units as cells (audio thread: the factor is taken silently).
  float ScaleByFirstUnits(float value) const { return value * mXUnits.UnitFactor(false); }
  float ScaleBySecondUnits(float value) const { return value * mYUnits.UnitFactor(false); }
  float& At(int32_t x, int32_t y) { return mpData[x + static_cast<int64_t>(y) * mWidth]; }
  float At(int32_t x, int32_t y) const { return mpData[x + static_cast<int64_t>(y) * mWidth]; }

  static void ClearAllWrittenMarks(std::vector<TRealArray*>& list);
  static TRealArray* FindByPath(const TStr& path, const std::vector<TRealArray*>& list);

  // Table files. The reader reads a whole record into a staging table and applies it only when
  // complete; false after a message, with the table as it was. With `file` given (the file the
  // user opened), a damaged record is refused naming the file and its kind.
  bool ReadTableFile(TInOut& stream, const std::string& file = std::string());
  void WriteTableFile(TInOut& stream);
  // A WAV or AIFF file into one row, range -1 to 1: 0 done, 1 failed (after the file layer's
  // message; the table is then unchanged).
  int32_t ImportAudio(const TStr& path, TSModul* client);
  // The values, row after row, as a 16-bit mono WAV or AIFF file: 1 written or attempted
  // (a failure shows "Error while writing $1 !" and keeps the name and the unsaved mark), 0 when
  // the name is no audio type.
  int32_t ExportAudio(const TStr& path);
  // Text of numbers into one row: 0 done (also when the text holds none), 1 failed.
  int32_t ImportText(const TStr& path);
  // 0 written, 1 failure (after "Error while writing $1 !", or the unknown-format message for a
  // name of no table or audio type; the table stays unsaved and keeps its name).
  int32_t SaveToFile(const TStr& path);
  // Reads the table's own file again: 0 done (the table then unmodified), 1 failed (after a
  // message, "Can't reload an unnamed file!" without a name; unchanged).
  int32_t Reload(TSModul* client);
  // The values of a file into the region at (x, y): 1 loaded, 0 failed (after a message). An
  // audio file's samples fill the region row after row.
  int32_t LoadRegionFromFile(const TStr& path, int32_t x, int32_t w, int32_t y, int32_t h);
  // The rows of a file below the table's rows: 1 appended, 0 failed.
  int32_t AppendRowsFromFile(const TStr& path);
  // The shared table of a file, registered for the client; null after a message.
  static TRealArray* GetOrCreateFromFile(const TStr& path, TSModul* client, TEnsemble* ensemble);
  // The fields the table modules' kernels read, brought up to date with the values array, the
  // sizes and the position scales (GUI thread; written only where they changed).
  TableFields* RefreshKernelFields();
  // Makes this the module's table: its parameters exist, its old table is released and this one
  // registers the module, all while the module's process flag is set.
  void AttachTo(TSModul* module);
  using TProgressWorker::AttachTo;  // the progress display's own attachment

  int32_t mFormatVersion = 1;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  float mMinValue = 0.0f;
  float mMaxValue = 1.0f;
  float mQuantizeStep = 0.0f;
  float mFillValue = 0.0f;
  TParamUnitsParams mXUnits;
  TParamUnitsParams mYUnits;
  TStr mName;
  int32_t mFileWord = 0;
  float* mpData = nullptr;
  int32_t mChanged = 0;  // set by writers, cleared by the views that redrew
  int32_t mUnsaved = 0;  // modified since loaded or saved: set by the views' edits
  float mColourScale = 0.0f;
  int32_t mWritten = 0;
  int32_t mBusy = 1;
  TEnsemble* mpEnsemble = nullptr;

 private:
  void ComputeColourScale();
  // The values from `start` of `total` move as a block of a table file: from value 10000 on,
  // the progress display is opened once and set to the block's start.
  void BlockProgress(int64_t start, int64_t total);
  bool ReadOwnTableFile(const TStr& path, bool reportMissing = true);
  void ReleaseData(float* data);
  void NotifyClientsEngine();
  // What the table modules' kernels read (their pointer cell holds its address): refreshed by
  // the kernel choice, which runs while the kernels are suspended whenever the values array or
  // the sizes change.
  TableFields mKernelFields;

  TStr mPath;  // the file the table belongs to; empty when unnamed
  std::vector<TSModul*> mClients;
};

// Whether a path names a WAV or AIFF file by its extension.
bool IsAudioFilePath(const TStr& path);

// The table file type of the program's file-type table ("zir", older files "vtf"); null before
// the program's start-up registers it.
VM::QB::FileTypeHandle TableFileType();

// Installs the table access the table modules' handlers use and the ensemble's table deleter.
// At start-up.
void InstallTableServices();
// The module's table parameters, made when it has none; the module's destructor frees them
// (the ensemble hook that does so is set with the first, should start-up not have set it).
TArrayModParams& TableParamsOf(TSModul* module);
// The kernel of an Audio Table or Event Table module (the engine's table-kernel selector): none
// without a table or memory; the empty kernel while the module is suspended; otherwise by the
// interpolation mode, the clamp flag, a one-row table and the voice count (the vector forms
// while vector kernels are on), with the module's pointer cell set to the table's fields.
Kernel SelectTableModuleKernel(TSModul* module);
// Installs the table modules' part of structure files (TableRecord.cpp); InstallTableServices
// calls it.
void InstallTableRecords();
