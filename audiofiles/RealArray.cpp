// Shared tables: lifecycle, clients, undo, reading, table files and text imports.
#include "audiofiles/RealArray.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFileUtils.h"
#include "qb/FileTypes.h"
#include "qb/ProgramFileTypes.h"
#include "base/TMessage.h"
#include "engine/KernelChoice.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "io/RefusedFile.h"
#include "io/TFileName.h"
#include "io/TInOut.h"
#include "kernels/bodies/TableReading.h"
#include "kernels/scalar/TableKernels.h"
#include "kernels/vector/TableVectorKernels.h"
#include "platform/Files.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/TableAccess.h"
#include "structure/definitions/KernelTables.h"

namespace {

// Holds the float tables that modules share. Modules are a table's clients, and the table deletes
// itself when the last one unregisters; the ensemble lists its tables and keeps one undo copy for
// all of them. A change marks the table busy, which gives its clients' modules the empty kernel,
// swaps in the new data, retires the old block through the engine and clears the mark.
// GetOrCreateFromFile and Reload pick a reader by the path's extension, and SaveToFile picks a
// writer the same way. SelectTableModuleKernel hands the table's fields to the kernels.
constexpr unsigned kMessageUnknownFormat = 20014;  // "Sorry, this is an unknown file format !"
constexpr const char* kTableKind = "Table";  // the kind a refused table file should have been
constexpr unsigned kMessageCannotOpen = 20070;     // "Cannot open $1 !"
constexpr unsigned kMessageWriteError = 20074;     // "Error while writing $1 !"
// ReadOwnTableFile refuses a larger file before it allocates a buffer for the bytes.
constexpr int64_t kMaxTableFileBytes = 60 + 72 + kMaxTableCells * 4;

void ShowWithPath(unsigned id, const TStr& path) {
  TMessage message(static_cast<int>(id));
  message.SetArg(1, path);
  ShowMessageOk(message);
}

// A plain function taking void*, so that ReleaseData can hand it to the engine along with the
// block. The block must come from new float[].
void DeleteFloats(void* p) { delete[] static_cast<float*>(p); }

// A float position made usable: NaN and infinities read as 0.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Gives the extension in lower case without its dot: "Loop.WAV" gives "wav". A dot followed by a
// slash belongs to a folder, so "old.set/table" gives an empty string.
std::string Extension(const TStr& path) {
  std::string p = path.CStr();
  const size_t dot = p.find_last_of('.');
  if (dot == std::string::npos || p.find('/', dot) != std::string::npos) return {};
  std::string ext = p.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes above 127 can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool IsTableFile(const std::string& ext) { return ext == "vtf" || ext == "zir"; }
bool IsAudioFile(const std::string& ext) {
  const int code = FileNameTypeOfExtension(ext);
  return code == kFileWav || code == kFileAiff;
}

// The typed name of a WAV or AIFF path.
VM::QB::FileName AudioName(const TStr& path) {
  VM::QB::RegisterBuiltinFileTypes();
  VM::QB::FileName name(path.ToStd());
  // Whatever is not WAV gets the AIFF type, so callers check the path with IsAudioFile first.
  const bool wav = FileNameTypeOfExtension(Extension(path)) == kFileWav;
  name.setType(VM::QB::BuiltinFileType(wav ? VM::QB::kTypeWav : VM::QB::kTypeAiff));
  return name;
}

}  // namespace

// Starts as a single cell, so that there is data to read from the outset. A table without an
// ensemble, such as the staging table in ReadTableFile, stands in no list.
TRealArray::TRealArray(TEnsemble* ensemble) : mpEnsemble(ensemble) {
  Resize(1, 1);
  if (mpEnsemble != nullptr) mpEnsemble->TableList().push_back(this);
}

TRealArray::~TRealArray() {
  // Set directly and not through SetBusy, which would call the engine for each client. The data
  // below is freed at once, not retired, so no kernel may still be reading it by now.
  mBusy = 1;
  delete[] mpData;
  mpData = nullptr;
  if (mpEnsemble != nullptr) {
    auto& list = mpEnsemble->TableList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The undo copy goes with the table it belongs to. Both pointers are cleared before the delete
    // because the copy's destructor runs this same code.
    if (mpEnsemble->mpTableUndoOwner == this) {
      TRealArray* copy = mpEnsemble->mpTableUndo;
      mpEnsemble->mpTableUndo = nullptr;
      mpEnsemble->mpTableUndoOwner = nullptr;
      delete copy;
    }
    // Covers the case where this table is itself the undo copy, so that the ensemble keeps no
    // pointer to it.
    if (mpEnsemble->mpTableUndo == this) mpEnsemble->mpTableUndo = nullptr;
  }
  mClients.clear();
}

// Null and repeated clients are ignored, so a single Unregister takes a module out however often
// it was registered.
void TRealArray::Register(TSModul* client) {
  if (client == nullptr || std::find(mClients.begin(), mClients.end(), client) != mClients.end()) return;
  mClients.push_back(client);
}

// May delete the table, so callers must not touch it afterwards, and the table must have been made
// with new. On a table that has no clients, even a null client leads to the delete.
void TRealArray::Unregister(TSModul* client) {
  if (client != nullptr) mClients.erase(std::remove(mClients.begin(), mClients.end(), client), mClients.end());
  if (mClients.empty()) delete this;
}

void TArrayModParams::SetProcessFlag(int32_t flag) {
  if (flag == mProcessFlag) return;
  // Stored before the engine is called, so that a kernel chosen during the update already sees the
  // new flag.
  mProcessFlag = flag;
  TSModul* module = mpModule;
  IAudioEngine* engine = module != nullptr && module->mpEnsemble != nullptr ? module->mpEnsemble->GetEngine() : nullptr;
  if (engine != nullptr) engine->UpdateModule(module, 1);
}

// A module is suspended by its own flag, by having no table, or by a table that is being changed.
bool TArrayModParams::IsSuspended() const {
  if (mProcessFlag != 0) return true;
  const TRealArray* table = mpModule != nullptr ? mpModule->mpTable : nullptr;
  return table == nullptr || table->mBusy != 0;
}

// Moves a module from its present table to this one with its kernel suspended throughout.
// Attaching to the table it already has just makes sure that it is registered.
void TRealArray::AttachTo(TSModul* module) {
  TArrayModParams* params = &TableParamsOf(module);
  if (params->mpModule == nullptr) params->mpModule = module;
  if (module->mpTable == this) {
    Register(module);
    return;
  }
  params->SetProcessFlag(1);
  Register(module);
  // This may delete the old table. It leaves mpTable null, so the new pointer is set after it.
  if (module->mpTable != nullptr) module->mpTable->ReleaseFromModule(module);
  module->mpTable = this;
  module->OnTableChanged();
  params->SetProcessFlag(0);
}

void TRealArray::ReleaseFromModule(TSModul* module) {
  if (module == nullptr || module->mpTable != this) return;
  // The module's kernel stops reading before the table may go with its last client.
  TArrayModParams* params = module->mpArrayModParams;
  // The earlier flag is kept so that a release within AttachTo, which has already suspended the
  // module, does not wake it halfway. Without parameters there is no flag to restore.
  const int32_t was = params != nullptr ? params->mProcessFlag : 1;
  if (params != nullptr) params->SetProcessFlag(1);
  module->mpTable = nullptr;
  Unregister(module);
  if (params != nullptr && was == 0) params->SetProcessFlag(0);
}

// Kernels reach the table through the address of this one struct. A field is written when its
// value differs, so a refresh that changes nothing leaves memory the kernels may be reading alone.
TableFields* TRealArray::RefreshKernelFields() {
  TableFields& f = mKernelFields;
  const auto update = [](auto& field, auto value) {
    if (field != value) field = value;
  };
  update(f.values, mpData);
  update(f.dx, mWidth);
  update(f.dy, mHeight);
  update(f.minimum, mMinValue);
  update(f.maximum, mMaxValue);
  update(f.xScale, mXUnits.UnitFactor(false));
  update(f.yScale, mYUnits.UnitFactor(false));
  return &f;
}

// A kernel may still be reading the old block in the current audio block, so an audio engine frees
// it after that block. Without such an engine it is freed here.
void TRealArray::ReleaseData(float* data) {
  if (data == nullptr) return;
  auto* engine = mpEnsemble != nullptr ? dynamic_cast<TAudioEngine*>(mpEnsemble->GetEngine()) : nullptr;
  if (engine != nullptr) {
    engine->RetireAfterBlock(data, &DeleteFloats);
  } else {
    delete[] data;
  }
}

int32_t TRealArray::Resize(int32_t width, int32_t height) {
  // The cell count is formed in 64 bits: a product past int32 must not wrap into a small array.
  const int64_t cells = static_cast<int64_t>(width) * height;
  // A refused size leaves the table as it was and returns 1; success returns 0. The old contents
  // are not carried over, for which there is SetSize.
  if (width <= 0 || height <= 0 || cells > kMaxTableCells) return 1;
  float* data = new (std::nothrow) float[static_cast<size_t>(cells)];
  if (data == nullptr) {
    ShowMessageTextOk("Not enough Memory!");
    return 1;
  }
  // Filled before the pointer is published, so no reader meets uninitialised cells.
  std::fill(data, data + cells, mFillValue);
  SetBusy(1);
  float* old = mpData;
  mpData = data;
  mWidth = width;
  mHeight = height;
  mXUnits.SetLength(static_cast<float>(width));
  mYUnits.SetLength(static_cast<float>(height));
  ComputeColourScale();
  ReleaseData(old);
  // Clears the mark even when the caller had set it. SetSize and ImportAudio therefore set it
  // again before they write cells.
  SetBusy(0);
  return 0;
}

// Changes the size and keeps the contents: a copy is taken first, since Resize leaves nothing but
// fill values, and its cells are then written back.
void TRealArray::SetSize(int32_t width, int32_t height) {
  SetBusy(1);
  std::unique_ptr<TRealArray> copy(MakeCopy());
  if (copy != nullptr && Resize(width, height) == 0) {
    SetBusy(1);
    CopyRegionFrom(*copy, 0, copy->mWidth, 0, copy->mHeight);
    NotifyClientsChanged();
  }
  copy.reset();
  SetBusy(0);
  mChanged = 1;
}

void TRealArray::SetBusy(int32_t flag) {
  if (flag == mBusy) return;
  mBusy = flag;
  NotifyClientsEngine();
}

void TRealArray::NotifyClientsEngine() {
  // Walks the list itself and not a copy, so UpdateModule must not register or release a client of
  // this table.
  for (TSModul* client : mClients) {
    IAudioEngine* engine = client->mpEnsemble != nullptr ? client->mpEnsemble->GetEngine() : nullptr;
    if (engine != nullptr) engine->UpdateModule(client, 1);
  }
}

void TRealArray::SetPath(const TStr& path) {
  mPath = path;
  NotifyClientsName();
}

namespace {
ITableViewNotice gNoViewNotice;
ITableViewNotice* gViewNotice = &gNoViewNotice;
}  // namespace

ITableViewNotice& GetTableViewNotice() { return *gViewNotice; }
// Null puts the default notice back, so GetTableViewNotice has an object to refer to in any case.
// The notice is not owned here and must stay alive while it is set.
void SetTableViewNotice(ITableViewNotice* notice) { gViewNotice = notice != nullptr ? notice : &gNoViewNotice; }

// A client may let go of the table while it is told, so each walk runs over a copy.
void TRealArray::NotifyClientsChanged() {
  const std::vector<TSModul*> clients = mClients;
  for (TSModul* client : clients) client->OnTableChanged();
}

void TRealArray::NotifyClientsReload() {
  const std::vector<TSModul*> clients = mClients;
  for (TSModul* client : clients) client->LoadTableData();
}

void TRealArray::NotifyClientsViews() {
  const std::vector<TSModul*> clients = mClients;
  for (TSModul* client : clients) GetTableViewNotice().RefreshTableViews(client);
}

void TRealArray::NotifyClientsName() {
  const std::vector<TSModul*> clients = mClients;
  for (TSModul* client : clients) GetTableViewNotice().SetTableViewTitle(client, mPath);
}

void TRealArray::ComputeColourScale() {
  const float range = mMaxValue - mMinValue;
  // An empty range has no scale: every value then lies at or beyond one end.
  mColourScale = (range != 0.0f && std::isfinite(range)) ? 513.0f / range : 0.0f;
}

TRealArray* TRealArray::MakeCopy() const { return CreateRegionCopy(0, mWidth, 0, mHeight); }

// Replaces the ensemble's one undo copy, whichever table it belonged to. The old copy goes before
// the new one is made, so if copying fails there is no undo left. Returns 1 when a copy was
// stored.
int32_t TRealArray::StoreUndoCopy() {
  if (mpEnsemble == nullptr) return 0;
  TRealArray* old = mpEnsemble->mpTableUndo;
  mpEnsemble->mpTableUndo = nullptr;
  mpEnsemble->mpTableUndoOwner = nullptr;
  delete old;
  TRealArray* copy = MakeCopy();
  if (copy == nullptr) return 0;
  // Unnamed, so that finding a table by its name never finds the copy.
  copy->mPath = TStr();
  mpEnsemble->mpTableUndo = copy;
  mpEnsemble->mpTableUndoOwner = this;
  return 1;
}

bool TRealArray::CanUndo() const {
  return mpEnsemble != nullptr && mpEnsemble->mpTableUndo != nullptr && mpEnsemble->mpTableUndoOwner == this;
}

// Swaps size and data with the copy, so a second Undo brings the undone state back. No block is
// freed, and so none has to be retired.
int32_t TRealArray::Undo() {
  if (!CanUndo()) return 0;
  TRealArray* copy = mpEnsemble->mpTableUndo;
  SetBusy(1);
  std::swap(mWidth, copy->mWidth);
  std::swap(mHeight, copy->mHeight);
  std::swap(mpData, copy->mpData);
  // Unit lengths are not swapped with the data, so they are set anew on both sides from the
  // exchanged sizes.
  mXUnits.SetLength(static_cast<float>(mWidth));
  mYUnits.SetLength(static_cast<float>(mHeight));
  copy->mXUnits.SetLength(static_cast<float>(copy->mWidth));
  copy->mYUnits.SetLength(static_cast<float>(copy->mHeight));
  SetBusy(0);
  mChanged = 1;
  NotifyClientsViews();
  return 1;
}

float TRealArray::ReadValue(float x, float y, int32_t mode, bool clamp) const {
  // The table modules' handlers read through the same routine, without the position scales.
  TableFields fields;
  fields.values = mpData;
  fields.dx = mWidth;
  fields.dy = mHeight;
  // A position that is NaN or infinite is read as 0. Both positions count in cells, as no unit
  // factor is applied.
  return kernels::ReadTableValue(fields, Finite(x), Finite(y), mode, !clamp);
}

// Without parameters the position wraps and interpolation mode 0 is used. A range mode other than
// 0 turns wrapping off.
float TRealArray::NormalizeX(float x, const TArrayModParams* params) const {
  const int32_t mode = params != nullptr ? params->mInterpolation : 0;
  const bool wrap = params == nullptr || params->mRangeMode == 0;
  return kernels::NormalizeTablePosition(x, mWidth, kernels::InterpolatesX(mode), wrap);
}

float TRealArray::NormalizeY(float y, const TArrayModParams* params) const {
  const int32_t mode = params != nullptr ? params->mInterpolation : 0;
  const bool wrap = params == nullptr || params->mRangeMode == 0;
  return kernels::NormalizeTablePosition(y, mHeight, kernels::InterpolatesY(mode), wrap);
}

// Gives 0 to 512 for values from minimum to maximum, and 513 for a cell outside the table or one
// holding the fill value. With a range of -1 to 1 the scale is 513 / 2 = 256.5, so a value of 0
// gets index 256.
int32_t TRealArray::ColourIndex(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= mWidth || row >= mHeight) return 513;
  const float v = At(column, row);
  if (v == mFillValue) return 513;
  if (v <= mMinValue) return 0;
  if (v >= mMaxValue) return 512;
  const float scaled = (v - mMinValue) * mColourScale;
  return std::clamp(static_cast<int32_t>(scaled), 0, 512);
}

// Rounds to a grid that starts at the minimum: with minimum 0 and step 0.25, 0.4 becomes
// trunc(0.525 / 0.25) = 2 steps, or 0.5. A step of 0, below 0 or NaN leaves the value unchanged.
float TRealArray::QuantizeValue(float value) const {
  if (!(mQuantizeStep > 0.0f)) return value;
  return mMinValue + mQuantizeStep * std::trunc((value - mMinValue + mQuantizeStep / 2.0f) / mQuantizeStep);
}

void TRealArray::ClearAllWrittenMarks(std::vector<TRealArray*>& list) {
  for (TRealArray* t : list) t->mWritten = 0;
}

TRealArray* TRealArray::FindByPath(const TStr& path, const std::vector<TRealArray*>& list) {
  // Unnamed tables are not shared through this search, which is also what keeps the undo copy out
  // of it.
  if (path.IsEmpty()) return nullptr;
  for (TRealArray* t : list)
    if (t->mPath == path) return t;
  return nullptr;
}

// The first block shows nothing, so a table that fits in one block has no progress display. The
// display starts with the second block, and the percentage is formed in 64 bits.
void TRealArray::BlockProgress(int64_t start, int64_t total) {
  if (start < kTableFileBlock) return;
  if (start == kTableFileBlock) StartProgress();
  SetProgress(static_cast<float>(start * 100 / total));
}

void TRealArray::WriteTableFile(TInOut& s) {
  SetTitle(mPath.IsEmpty() ? TStr("Saving Table File... ") : TStr(("Saving " + mPath.ToStd() + "...").c_str()));
  // The byte order comes first because the reader needs it for the words after it. Thirteen words
  // precede the two unit records, and the cells follow them.
  s.WriteInt32(s.GetByteOrder()).WriteInt32(0).WriteInt32(mFormatVersion);
  s.WriteInt32(mWidth).WriteInt32(mHeight);
  s.WriteFloatArray(&mMinValue, 1);
  s.WriteFloatArray(&mMaxValue, 1);
  s.WriteFloatArray(&mQuantizeStep, 1);
  s.WriteFloatArray(&mFillValue, 1);
  s.WriteInt32(mFileWord).WriteInt32(0).WriteInt32(0).WriteInt32(0);
  mXUnits.Write(s);
  mYUnits.Write(s);
  const int64_t total = static_cast<int64_t>(mWidth) * mHeight;
  for (int64_t start = 0; start < total; start += kTableFileBlock) {
    BlockProgress(start, total);
    s.WriteFloatArray(mpData + start, static_cast<int>(std::min<int64_t>(kTableFileBlock, total - start)));
  }
  EndProgress();
  // Cleared although the stream may be only in memory so far; SaveToFile sets mUnsaved again if
  // the bytes do not reach the file.
  mUnsaved = 0;
  mChanged = 0;
}

bool TRealArray::ReadTableFile(TInOut& s, const std::string& file) {
  // A file the user opened is refused naming it and its kind; a record inside another file says
  // what failed.
  auto refuse = [&file](const char* what) {
    if (file.empty())
      ShowMessageTextOk(what);
    else
      ShowMessageTextOk(RefusedFile(TMessageError(kMessageNotValidFile), TStr(kTableKind), file).what());
    return false;
  };
  int32_t order = 0, reserved = 0, version = 0;
  s.ReadInt32(order);
  // An order word of 1 selects byte order 1 and any other value 0. This must happen before the
  // next word is read.
  s.SetByteOrder(order == 1 ? 1 : 0);
  s.ReadInt32(reserved).ReadInt32(version);
  if (s.HasError() || version != 1) return refuse("Unknown table file format!");
  // The record is read into a staging table; this table changes only when it is complete.
  TRealArray staging(nullptr);
  int32_t width = 0, height = 0;
  s.ReadInt32(width).ReadInt32(height);
  s.ReadFloatArray(&staging.mMinValue, 1);
  s.ReadFloatArray(&staging.mMaxValue, 1);
  s.ReadFloatArray(&staging.mQuantizeStep, 1);
  s.ReadFloatArray(&staging.mFillValue, 1);
  s.ReadInt32(staging.mFileWord).ReadInt32(reserved).ReadInt32(reserved).ReadInt32(reserved);
  staging.mXUnits.Read(s);
  staging.mYUnits.Read(s);
  if (s.HasError()) return refuse("Unknown table file format!");
  // A file must hold the values it declares: nothing is allocated beyond what it can hold.
  const int64_t cells = static_cast<int64_t>(width) * height;
  VM::QB::IStorage* storage = s.GetStorage();
  // Stays -1 when the storage or its size is unknown. The size check is then skipped, and a short
  // file is noticed by the block reads below.
  const int64_t left = storage != nullptr && storage->size() >= 0 ? storage->size() - storage->tell() : -1;
  constexpr const char* kNoMemory = "Unable to allocate the requested amount of memory for the table!";
  // The bytes left are divided by 4 instead of multiplying the cell count, which cannot overflow:
  // 100 bytes left allow 25 cells.
  if (width <= 0 || height <= 0 || (left >= 0 && cells > left / 4)) return refuse(kNoMemory);
  // Also gives the staged units their lengths, which the file does not store; they are copied over
  // with the units below.
  if (staging.Resize(width, height) != 0) {
    ShowMessageTextOk(kNoMemory);
    return false;
  }
  SetTitle(mPath.IsEmpty() ? TStr("Loading Table File... ") : TStr(("Loading " + mPath.ToStd() + "...").c_str()));
  for (int64_t start = 0; start < cells; start += kTableFileBlock) {
    BlockProgress(start, cells);
    const int n = static_cast<int>(std::min<int64_t>(kTableFileBlock, cells - start));
    // A short read ends here with this table untouched, since the values so far went into the
    // staging table.
    if (s.ReadFloatArray(staging.mpData + start, n) != n || s.HasError()) {
      EndProgress();
      return refuse("Unknown table file format!");
    }
  }
  EndProgress();
  SetBusy(1);
  float* old = mpData;
  mpData = staging.mpData;
  // Ownership has moved to this table; without the null the staging destructor would free the data
  // in use.
  staging.mpData = nullptr;
  mWidth = width;
  mHeight = height;
  mFormatVersion = version;
  mMinValue = staging.mMinValue;
  mMaxValue = staging.mMaxValue;
  mQuantizeStep = staging.mQuantizeStep;
  mFillValue = staging.mFillValue;
  mFileWord = staging.mFileWord;
  mXUnits = staging.mXUnits;
  mYUnits = staging.mYUnits;
  ReleaseData(old);
  SetBusy(0);
  mChanged = 0;
  mUnsaved = 0;
  ComputeColourScale();
  return true;
}

int32_t TRealArray::ImportAudio(const TStr& path, TSModul* client) {
  try {
    EPtr<IAudioFile> file = OpenAudioFileForReading(AudioName(path), 0x40000);
    const int32_t frames = file->GetFrameCount();
    // A float buffer with the file's channels converts every sample format; the row takes the
    // mean of the channels.
    EPtr<IAudioBuf> buffer(CreateAudioBuf(1, 0, 32, file->GetNumChannels(), file->GetSampleRate(), frames, 0));
    buffer->Clear();
    // Loading is finished before the table is touched, so an error in opening or decoding leaves
    // it as it was.
    file->Load(buffer.Get());
    const float oldFill = mFillValue;
    // Resize fills with this value, so it is set first and put back if the size is refused.
    mFillValue = 0.0f;
    SetBusy(1);
    if (Resize(frames, 1) != 0) {
      mFillValue = oldFill;
      SetBusy(0);
      return 1;
    }
    SetBusy(1);
    mXUnits.SetSampleRate(static_cast<float>(file->GetSampleRate()));
    mMinValue = -1.0f;
    mMaxValue = 1.0f;
    mQuantizeStep = 0.0f;
    mFileWord = 0;
    for (int32_t i = 0; i < frames; ++i) mpData[i] = buffer->GetSampleWrapped(i, -1);
    // The new table takes over the units of the table the client has now, so its axis reads the
    // same way. SetUnits comes last here because bars need a tick length.
    if (client != nullptr && client->mpTable != nullptr) {
      const TParamUnitsParams& theirs = client->mpTable->mXUnits;
      mXUnits.SetTicksPerBeat(theirs.GetTicksPerBeat());
      mXUnits.SetTempo(theirs.GetTempo());
      mXUnits.SetUnits(theirs.GetUnits());
    } else {
      mXUnits.SetUnits(TParamUnitsParams::kMilliseconds);
      mXUnits.SetTempo(120.0f);
    }
    ComputeColourScale();
    mChanged = 1;
    SetBusy(0);
    NotifyClientsReload();
    return 0;
  } catch (const TMessageError& error) {
    ShowMessageOk(error.Message());
    return 1;
  }
}

// Reads numbers into a single row and takes minimum and maximum from them. A file that cannot be
// opened or a refused size returns 1. A text without a leading number returns 0 and leaves the
// table unchanged.
int32_t TRealArray::ImportText(const TStr& path) {
  std::FILE* f = std::fopen(path.CStr(), "r");
  if (f == nullptr) return 1;
  std::vector<float> values;
  float v = 0.0f;
  // Numbers until the first failed conversion; "nan" and "inf" end the text like one.
  while (static_cast<int64_t>(values.size()) < kMaxTableCells && std::fscanf(f, "%f", &v) == 1 && std::isfinite(v))
    values.push_back(v);
  std::fclose(f);
  if (values.empty()) return 0;
  const float lo = *std::min_element(values.begin(), values.end());
  const float hi = *std::max_element(values.begin(), values.end());
  const float oldFill = mFillValue;
  mFillValue = lo;
  if (Resize(static_cast<int32_t>(values.size()), 1) != 0) {
    mFillValue = oldFill;
    return 1;
  }
  mMaxValue = hi;
  mMinValue = lo;
  std::copy(values.begin(), values.end(), mpData);
  ComputeColourScale();
  mChanged = 1;
  return 0;
}

// Loads the whole file into memory and lets ReadTableFile parse it. `reportMissing` governs the
// message for a file that cannot be opened; the other failures are reported regardless.
bool TRealArray::ReadOwnTableFile(const TStr& path, bool reportMissing) {
  // A folder opens as a stream of no size on some systems: it is no table file.
  if (IsFolderPath(path.ToStd())) {
    ShowMessageTextOk(RefusedFile(TMessageError(kMessageNotValidFile), TStr(kTableKind), path.ToStd()).what());
    return false;
  }
  std::ifstream file(path.CStr(), std::ios::binary);
  if (!file) {
    if (reportMissing) ShowWithPath(kMessageCannotOpen, path);
    return false;
  }
  file.seekg(0, std::ios::end);
  const int64_t size = static_cast<int64_t>(file.tellg());
  file.seekg(0);
  if (size < 0) {
    ShowWithPath(kMessageCannotOpen, path);
    return false;
  }
  if (size > kMaxTableFileBytes) {
    ShowMessageTextOk("Unable to allocate the requested amount of memory for the table!");
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), size);
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  return ReadTableFile(in, path.ToStd());
}

int32_t TRealArray::Reload(TSModul* client) {
  if (mPath.IsEmpty()) {
    ShowMessageTextOk("Can't reload an unnamed file!");
    return 1;
  }
  const std::string ext = Extension(mPath);
  int32_t result = 1;
  if (IsAudioFile(ext)) {
    result = ImportAudio(mPath, client);
  } else if (IsTableFile(ext)) {
    result = ReadOwnTableFile(mPath) ? 0 : 1;
  } else if (ext == "txt") {
    result = ImportText(mPath);
    // ImportText shows no message when the file cannot be opened, so it is shown here; the other
    // two readers report failures themselves.
    if (result != 0) ShowWithPath(kMessageCannotOpen, mPath);
  } else {
    ShowMessageId(kMessageUnknownFormat);
  }
  // The table holds its file's contents again.
  if (result == 0) mUnsaved = 0;
  return result;
}

int32_t TRealArray::ExportAudio(const TStr& path) {
  if (!IsAudioFile(Extension(path))) return 0;
  // All cells are written end to end as one channel of 16-bit samples, so a table of 4 by 2 gives
  // 8 frames.
  const int64_t frames = static_cast<int64_t>(mWidth) * mHeight;
  const int32_t rate = static_cast<int32_t>(mXUnits.GetSampleRate());
  try {
    const VM::QB::FileName name = AudioName(path);
    const int32_t header[7] = {static_cast<int32_t>(frames), 0, 0, 1, -1, -1, 60};
    EPtr<IAudioFile> file = OpenAudioFileForWriting(name, 0, 1, 16, 1, rate, header, nullptr);
    EPtr<IAudioBuf> buffer(CreateAudioBuf(0, 0, 16, 1, rate, static_cast<int32_t>(frames), 10));
    for (int64_t i = 0; i < frames; ++i) buffer->SetSample(static_cast<int>(i), mpData[i], -1);
    file->Save(buffer.Get(), static_cast<int>(frames));
    file->Close();
  } catch (const TMessageError&) {
    // The name and the unsaved mark change only after a complete write.
    ShowWithPath(kMessageWriteError, path);
    return 1;
  }
  SetPath(path);
  mUnsaved = 0;
  return 1;
}

int32_t TRealArray::SaveToFile(const TStr& path) {
  if (IsAudioFile(Extension(path))) return ExportAudio(path) == 1 && mPath == path ? 0 : 1;
  if (!IsTableFile(Extension(path))) {
    // A name of no table or audio type writes nothing; the user is told so.
    ShowMessageId(kMessageUnknownFormat);
    return 1;
  }
  // The complete file is built in memory first, so the length fwrite must reach is known.
  MemoryFile out;
  out.openOwned(2, 65536, 65536);
  WriteTableFile(out);
  // The bytes replace the old file only when all of them were written (the save road of every
  // file: a device node or a FIFO is written in place, a folder refused).
  const std::optional<std::string> native = platform::nativePath(path.ToStd());
  // Remains empty when the path has no native form or the write cannot begin; both then count as a
  // failed write below.
  std::optional<platform::PendingWrite> pending;
  if (native) pending = platform::beginPendingWrite(*native);
  bool written = false;
  if (pending) {
    written = std::fwrite(out.data(), 1, out.usedSize(), pending->file) == out.usedSize();
    written = platform::finishPendingWrite(*pending, written);
  }
  if (!written) {
    // Nothing is taken over from a failed write: the name stays and the table stays unsaved.
    mUnsaved = 1;
    ShowWithPath(kMessageWriteError, path);
    return 1;
  }
  SetPath(path);
  mUnsaved = 0;
  return 0;
}

// Gives modules that name the same path the same table, and loads the file when the ensemble has
// none under it. Returns null if loading fails.
TRealArray* TRealArray::GetOrCreateFromFile(const TStr& path, TSModul* client, TEnsemble* ensemble) {
  if (ensemble == nullptr && client != nullptr) ensemble = client->mpEnsemble;
  TRealArray* table = ensemble != nullptr ? FindByPath(path, ensemble->TableList()) : nullptr;
  if (table == nullptr) {
    const std::string ext = Extension(path);
    // The constructor has already put the table in the ensemble's list. On an early return the
    // unique_ptr deletes it, which takes it out again.
    auto made = std::make_unique<TRealArray>(ensemble);
    bool ok = false;
    if (IsTableFile(ext)) {
      // The reader reports every failure itself, naming the file.
      if (!made->ReadOwnTableFile(path, true)) return nullptr;
      ok = true;
    } else if (ext == "txt") {
      ok = made->ImportText(path) == 0;
    } else if (IsAudioFile(ext)) {
      ok = made->ImportAudio(path, client) == 0;
    } else {
      ShowMessageId(kMessageUnknownFormat);
    }
    if (!ok) {
      ShowWithPath(kMessageCannotOpen, path);
      return nullptr;
    }
    table = made.release();
    // Named only after a successful load, so a search by path cannot find a half-loaded table.
    table->SetPath(path);
  }
  if (client != nullptr) table->AttachTo(client);
  table->mChanged = 0;
  table->mUnsaved = 0;
  return table;
}

namespace {

// The table access of the table modules' handlers: fields of an idle table.
class RealTableAccess final : public ITableAccess {
 public:
  bool GetFields(TRealArray* t, TableFields& out) override {
    // A busy table gives no fields, so a handler does not pick up a data pointer that is being
    // replaced.
    if (t == nullptr || t->mBusy != 0 || t->mpData == nullptr || t->mWidth < 1 || t->mHeight < 1) return false;
    // Must come before the values are set, because GetShape writes null there. GetShape alone also
    // answers for a busy table, as it hands out no data.
    GetShape(t, out);
    out.values = t->mpData;
    return true;
  }
  bool GetShape(const TRealArray* t, TableFields& out) const override {
    if (t == nullptr) return false;
    out.values = nullptr;
    out.dx = t->mWidth;
    out.dy = t->mHeight;
    out.minimum = t->mMinValue;
    out.maximum = t->mMaxValue;
    out.xScale = t->mXUnits.UnitFactor(false);
    out.yScale = t->mYUnits.UnitFactor(false);
    return true;
  }
  void MarkChanged(TRealArray* t) override {
    if (t != nullptr) t->mChanged = 1;
  }
  float ScaleByFirstUnits(const TRealArray* t, float v) const override { return t ? t->ScaleByFirstUnits(v) : v; }
  float ScaleBySecondUnits(const TRealArray* t, float v) const override { return t ? t->ScaleBySecondUnits(v) : v; }
  int32_t GetInterpolation(const TArrayModParams* p) const override { return p ? p->mInterpolation : 0; }
  int32_t GetRangeMode(const TArrayModParams* p) const override { return p ? p->mRangeMode : 0; }
};

RealTableAccess gTableAccess;

}  // namespace

bool IsAudioFilePath(const TStr& path) { return IsAudioFile(Extension(path)); }

VM::QB::FileTypeHandle TableFileType() { return VM::QB::gFileTypeTable; }

// Null means that the module cannot run at all: no table, no parameters or no memory cell. A
// suspended module gets the empty kernel instead, until a later update chooses again.
Kernel SelectTableModuleKernel(TSModul* m) {
  TRealArray* table = m != nullptr ? m->mpTable : nullptr;
  TArrayModParams* params = m != nullptr ? m->mpArrayModParams : nullptr;
  if (table == nullptr || params == nullptr || table->mWidth < 1 || table->mHeight < 1) return nullptr;
  if (params->IsSuspended() || table->mpData == nullptr) return &ScalarKernels::EmptyKernel;
  TModulMem* mem = BuildMem(m->mpMem);
  void** cell = mem != nullptr ? mem->PtrCell(ScalarKernels::kTableDataCell, 0) : nullptr;
  if (cell == nullptr) return nullptr;
  TableFields* fields = table->RefreshKernelFields();
  // The cell holds the address of the table's fields, not of its data, so it stays valid when
  // Resize replaces the block.
  if (*cell != fields) *cell = fields;
  const int32_t mode = params->mInterpolation;
  const bool clamp = params->mRangeMode != 0;
  const bool oneRow = table->mHeight == 1;
  const int32_t voices = mem->mNumVoices;
  // Vector kernels are tried for more than one voice; where none fits the type, mode and voice
  // count, the scalar kernel below is used.
  if (voices > 1 && AreVectorKernelsEnabled())
    if (Kernel k = kernels::vector::GetTableVectorKernel(m->mType, mode, clamp, oneRow, voices)) return k;
  return ScalarKernels::GetTableKernel(m->mType, voices > 1 ? KernelTables::kManyVoices : KernelTables::kOneVoice,
                                       mode, clamp, oneRow);
}

namespace {

// The module is being deleted and no longer runs: its table is let go without a rebuild.
void ReleaseModuleTable(TSModul* m) {
  if (TRealArray* table = m->mpTable) {
    // Cleared before Unregister, which may delete the table, so the module does not keep a
    // dangling pointer.
    m->mpTable = nullptr;
    table->Unregister(m);
  }
  delete m->mpArrayModParams;
  m->mpArrayModParams = nullptr;
}

}  // namespace

TArrayModParams& TableParamsOf(TSModul* module) {
  // Parameters made here must be freed with their module, so the release hook is put in place even
  // if InstallTableServices has not run. The hooks are copied, changed and set back, which keeps
  // the others.
  if (GetEnsembleHooks().releaseModuleTable == nullptr) {
    EnsembleHooks hooks = GetEnsembleHooks();
    hooks.releaseModuleTable = &ReleaseModuleTable;
    SetEnsembleHooks(hooks);
  }
  if (module->mpArrayModParams == nullptr) module->mpArrayModParams = new TArrayModParams(module);
  return *module->mpArrayModParams;
}

void InstallTableServices() {
  // The access object is a static of this file, so the pointer passed on stays valid while the
  // program runs.
  SetTableAccess(&gTableAccess);
  GetKernelSelectors().tableKernel = &SelectTableModuleKernel;
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.deleteTable = [](TRealArray* t) { delete t; };
  hooks.releaseModuleTable = &ReleaseModuleTable;
  SetEnsembleHooks(hooks);
  InstallTableRecords();
}
