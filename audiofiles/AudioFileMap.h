// The sample set of one sampler-family module: entries laid over keys and velocities, and the
// 128 x 128 zone table the sample kernels read on the audio thread.
//
// Not here: the legacy sample of module records older than version 161 (structure files are
// read from version 349 only), and the grain properties that types 225 and 344 add to their
// record's type part once the grain modules store them (SampleMapRecord.cpp keeps their place).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audiofiles/AudioFileBuf.h"
#include "base/Progress.h"
#include "qb/FileName.h"

class TSModul;
class TAudioFileMapEntry;
struct TMapEntryEditRecord;
class TInOut;

// At most this many samples per map (message 20176 refuses more).
constexpr int32_t kMaxMapEntries = 128;
constexpr unsigned kMessageMapFull = 20176;
// Map body version written; newer bodies are refused with message 20175.
constexpr int32_t kMapFileVersion = 349;
constexpr unsigned kMessageMapTooNew = 20175;
inline constexpr const char* kMapCorruptText = "Sample-Map is corrupt.";

// The map file type ("Audiofile Map", extension "map") of the program's file-type table; null
// before the program's start-up registers it.
VM::QB::FileTypeHandle MapFileType();
bool IsMapFileName(const VM::QB::FileName& name);

class TAudioFileMap : public TProgressWorker {
 public:
  TAudioFileMap(TSModul* owner, bool analysisWanted);
  ~TAudioFileMap() override;
  TAudioFileMap(const TAudioFileMap&) = delete;
  TAudioFileMap& operator=(const TAudioFileMap&) = delete;

  int32_t GetNumEntries() const { return static_cast<int32_t>(mEntries.size()); }
  bool IsEmpty() const { return mEntries.empty(); }
  TAudioFileMapEntry* GetEntry(int32_t position) const;
  // The edit record of the entry at a list position, or null past the end.
  TMapEntryEditRecord* GetEntryIndexField(int32_t position) const;
  // The entry that plays at key and velocity (absolute values, capped at 127), or null when
  // none covers the cell or its sample holds no data. Audio thread; takes no lock.
  TAudioFileMapEntry* GetZoneEntry(int32_t key, int32_t velocity) const;
  bool HasMultiChannelEntries() const;
  int32_t GetNumSelected() const;
  const std::string& GetName();

  int32_t GetSaveAnalysisPref() const { return mSaveAnalysisPref; }
  void SetSaveAnalysisPref(int32_t pref) { mSaveAnalysisPref = pref; }
  int32_t GetAnalysisFormatWarned() const { return mAnalysisFormatWarned; }
  void SetAnalysisFormatWarned(int32_t warned) { mAnalysisFormatWarned = warned; }
  void ClearWarnings() { mSaveAnalysisPref = mAnalysisFormatWarned = 0; }

  // Appends an entry the caller made (the caller rebuilds the table). Throws message 20176
  // when the map is full; the entry stays the caller's then.
  void AddEntry(TAudioFileMapEntry* entry);
  // A new entry for the file, placed above the highest one; null (after a message) when the
  // file could not be loaded or the map is full.
  TAudioFileMapEntry* AddAudioFile(const VM::QB::FileName& file);
  TAudioFileMapEntry* AddAudioFileAt(const VM::QB::FileName& file, int32_t keyLow, int32_t keyHigh,
                                     int32_t velLow, int32_t velHigh, int32_t rootKey);
  void DeleteEntries(bool onlySelected);
  // The entry (one of this map's) takes the file's sample (SetSampleFile) while the owner's
  // sample playback is suspended, so no voice reads the buffer it lets go of.
  void ReplaceSample(TAudioFileMapEntry* entry, const VM::QB::FileName& file);
  void Clear();
  void DeselectAll();

  void RebuildZoneTable();
  void FillZoneTableFromKeyLows();
  void RemapToSingleKeys(int32_t startKey);
  void SetRootKeysFromKeyLow(int32_t offset);

  // ---- map bodies and map files ----
  // Writes the body (version 349); embed hands the "Backup Soundfiles" choice to every sample.
  TInOut& WriteMapFile(TInOut& stream, bool embed);
  // Reads a body of any version up to 349 and appends its entries. From a map file the byte
  // order follows the leading marker and damage is "Sample-Map is corrupt."; inside a module
  // record the marker must be 0 and damage is message 20003. Newer bodies: 20175; more than 128
  // entries: 20176, before any entry is read.
  TInOut& ReadMapFile(TInOut& stream, bool fromMapFile);
  void ReadMappChunk(TInOut& stream);
  // Writes the map into a map file (the map takes the file's name). Throws on failure.
  void SaveMapFile(const VM::QB::FileName& file, bool embed);
  // Replaces the map with a map file, or with the single audio file the name names. The file is
  // read aside first: on any failure the map and its voices stay as they were and the error
  // passes to the caller. Answers false when the user kept unsaved changes.
  bool LoadMapFile(const VM::QB::FileName& file);
  // The samples this read brought along say where their data came from (map file, or the
  // ensemble, instrument or macro file being read).
  void MarkEmbeddedSources(bool fromMapFile);

  void RecomputeAllEntries();
  void ReloadAllSamples();

  // The sample-map editor's commands.
  // Every entry (every selected one when asked) reloads its sample file.
  void ReloadSamples(bool onlySelected);
  // Opens the samples with data in the sample-editing application, asking first when none is
  // configured.
  void EditSamplesExternally(bool onlySelected);
  // Loop switch, third loop value (-1 leaves it), alternating and reverse for every entry.
  void ApplyLoopSettingsToAll(int32_t loopOn, int32_t param3, int32_t alternating, int32_t reverse);
  // Deletes the selected entries, or all of them after a question when none is selected (and
  // after one when more than one is); false when a question was cancelled.
  bool DeleteSamples();

  // The owner re-initialises its sample voices.
  void NotifyChanged();
  void UpdateName();

  TSModul* GetOwner() const { return mpOwner; }
  bool IsAnalysisWanted() const { return mAnalysisWanted != 0; }
  // The buffer registry: the owner's ensemble's list, or the map's own without one.
  SampleRegistry* GetRegistry();
  // The engine's sample rate (44100 without an owner's ensemble).
  double GetEngineRate() const;

  int32_t mCurrentIndex = -1;
  VM::QB::FileName mFileName;
  std::string mName;
  // The entry a voice last started (its editor shows it); stored from the audio thread.
  std::atomic<TAudioFileMapEntry*> mpLastPlayedEntry{nullptr};
  int32_t mMapMode = 1;
  int32_t mNoStereo = 0;
  int32_t mModified = 0;

  // Before entries are deleted or their sample data replaced: the owner's voices let go of
  // them and the audio block that may still read the old data ends.
  void ReleaseVoicesOf();

  // Makes `aside` a map filled for this one: the buffers it registers go to this map's registry,
  // so they stay valid when this map takes its entries over.
  void PrepareAside(TAudioFileMap& aside) { aside.mpBorrowedRegistry = GetRegistry(); }
  // Takes over the other map's entries, header words and zones; the old entries are deleted.
  // The caller suspends the owner's sample playback around it.
  void TakeOver(TAudioFileMap& other);

 private:
  using Table = std::array<TAudioFileMapEntry*, 128 * 128>;
  // Publishes a table built aside, cell by cell with release stores, so a lookup never sees
  // a cell torn or cleared in the middle of a rebuild.
  void Publish(const Table& table);
  static constexpr int32_t kVoiceReleaseTimeoutMs = 1000;
  TAudioFileMapEntry* AddFileEntry(const VM::QB::FileName& file);
  TInOut& ReadBody(TInOut& stream, bool fromMapFile);
  // Takes the loop switches of the entry's file, appends it and rebuilds the zones.
  void AppendPlaced(TAudioFileMapEntry* entry);

  std::vector<TAudioFileMapEntry*> mEntries;  // owned, in list order
  std::array<std::atomic<TAudioFileMapEntry*>, 128 * 128> mZoneTable{};
  int32_t mSaveAnalysisPref = 0;
  int32_t mAnalysisFormatWarned = 0;
  TSModul* mpOwner = nullptr;
  int32_t mAnalysisWanted = 0;
  SampleRegistry mOwnRegistry;  // used when the map has no owner's ensemble
  // A map read aside for another map uses that map's registry, so the buffers it registers
  // stay valid when the other map takes its entries over.
  SampleRegistry* mpBorrowedRegistry = nullptr;
};

// Asks the user where the sample-editing application is (its path in and out); true when one was
// chosen. The program installs its open-file dialog at start-up; without one (headless) nothing
// is located.
using SampleEditorLocator = bool (*)(std::string& path);
void SetSampleEditorLocator(SampleEditorLocator locator);

// The sample maps of the sampler family: made with their module, deleted with it, and stored in
// their module records (InstallSampleMapRecords); the map file type registered.
void InstallSampleMapService();
void InstallSampleMapRecords();
