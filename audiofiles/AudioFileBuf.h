// The sample data of one audio file, shared by every sample-map entry of an ensemble that names
// the file: a file is loaded once per ensemble. The buffers register in the ensemble's
// sample-data list and delete themselves when their last user leaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audiofiles/AudioAnalysis.h"
#include "audiofiles/AudioBuf.h"
#include "base/Progress.h"
#include "base/TBase.h"
#include "qb/FileName.h"
#include "structure/EnsembleServices.h"

class TAudioFileMapEntry;
class TInOut;

// The registry: the ensemble's sample-data list (TEnsemble::GetSampleDataRegistry).
using SampleRegistry = std::vector<ISampleDataEntry*>;

// Buffer status and data source values.
enum : int32_t {
  kBufLoaded = 0,
  kBufNotFound = 1,
  kBufOutOfMemory = 2,
  kBufCorrupt = 3,
  kBufNotLoaded = 4,
};
enum : int32_t {
  kSourceNone = 0,
  kSourceStream = 1,
  kSourceEnsembleFile = 2,
  kSourceInstrumentFile = 3,
  kSourceMacroFile = 4,
  kSourceMapFile = 5,
  kSourcePrimaryFile = 6,
  kSourceAlternateFile = 7,
  kSourceMemory = 8,
};

class TAudioFileBuf : public TProgressWorker, public ISampleDataEntry {
 public:
  TAudioFileBuf(TAudioFileMapEntry* user, const VM::QB::FileName& name, SampleRegistry* registry);
  ~TAudioFileBuf() override;
  TAudioFileBuf(const TAudioFileBuf&) = delete;
  TAudioFileBuf& operator=(const TAudioFileBuf&) = delete;

  // The registered buffer of the file that holds data, or null. Paths compare exactly; a name
  // that names no existing file is looked for without regard to letter case.
  static TAudioFileBuf* Find(const VM::QB::FileName& name, SampleRegistry* registry);
  // Finds the buffer (adding the user) or creates one; a buffer made without a user is not
  // registered. Does not load.
  static TAudioFileBuf* GetOrCreateInstance(TAudioFileMapEntry* user, const VM::QB::FileName& name,
                                            SampleRegistry* registry);
  // As above, then loads the file when it is not loaded yet and computes the analysis when
  // wanted; a failed load leaves the buffer without data (the status tells why).
  static TAudioFileBuf* GetOrCreateInstanceWithFileLoading(TAudioFileMapEntry* user,
                                                           const VM::QB::FileName& name,
                                                           SampleRegistry* registry, bool analysisWanted);
  // Reads one embedded sample record (file name, length L, and L bytes of data when L is not
  // 0) and finds, creates or fills the buffer of its file for the user. A record whose file is
  // already loaded is skipped by L; a buffer left without data is marked pending. Throws message
  // 20003 when the record is damaged (the user is removed from the buffer then).
  static TAudioFileBuf* GetOrCreateInstanceWithDataLoading(TAudioFileMapEntry* user, TInOut& stream,
                                                           SampleRegistry* registry, bool analysisWanted);
  // Clears the written mark of every buffer of the registry: a structure written next embeds
  // each file's data once.
  static void ClearAllWrittenMarks(SampleRegistry* registry);
  // After a structure or a map file was read: reports the pending buffers that ran out of
  // memory or are corrupt, looks for missing files in the folder where the user last located
  // one, asks the user for each one still missing (the root controller's open dialog; never in
  // batch mode) and reports the rest. Shows messages; throws nothing.
  static void LoadAllPending(SampleRegistry* registry, IEnsembleOwner* rootController);
  // Loads the source, analyses it and saves it with its analysis under the destination name.
  static void AnalyseFileToFile(const VM::QB::FileName& source, const VM::QB::FileName& destination);

  // Writes the data as a file of the name in the sample format of the file it was loaded from
  // (16 bits for data of no file, and for float data under an AIFF name); refused for Sound
  // Designer II names.
  virtual void SaveToFile(const VM::QB::FileName& name);
  // Loads the primary file, or the alternate copy when the primary is missing. Throws
  // "Couldn't load Audio Data from file!" when neither could be opened.
  virtual void Load();
  const VM::QB::FileName& GetFileName() const { return mFileName; }
  void SetFileName(const VM::QB::FileName& name) { mFileName = name; }
  const VM::QB::FileName& GetAltFileName() const { return mAltFileName; }
  IAudioBuf* GetAudioBuf() const { return mpBuf.Get(); }
  // The analysis; computed first (asking about saving) when there is none.
  IAudioAnalysis* GetAnalysis();
  bool HasAnalysis() const { return mpAnalysis.Get() != nullptr; }
  // The marks of the analysis there is, computing none (what the audio thread may ask).
  sample::MarkTable GetMarkTable() const { return MarkTableOf(mpAnalysis.Get()); }
  // Computes the analysis and, per the map's preference, saves it into the file. Answers 0,
  // or 1 when saving failed.
  virtual int32_t CreateAnalysis(bool silent);

  int32_t GetLoopOn() const { return mLoopOn; }
  int32_t GetLoopAlternating() const { return mLoopAlternating; }
  int32_t GetLoopParam3() const { return mLoopParam3; }
  int32_t GetLoopStart() const { return mLoopStart; }
  int32_t GetLoopLength() const { return mLoopEnd - mLoopStart; }
  int32_t GetLoopEnd() const { return mLoopEnd; }
  int32_t GetRootKey() const { return mRootKey; }
  void SetLoopOn(int32_t on) { mLoopOn = on; }
  void SetLoopAlternating(int32_t on) { mLoopAlternating = on; }
  void SetLoopParam3(int32_t value) { mLoopParam3 = value; }
  void SetLoopStart(int32_t frame) { mLoopStart = frame; }
  void SetLoopEnd(int32_t frame) { mLoopEnd = frame; }
  // Loop of `length` frames from `start`; on when longer than 10 frames.
  void SetLoop(int32_t start, int32_t length);

  int32_t GetStatus() const { return mStatus; }
  bool IsLoaded() const { return mStatus == kBufLoaded; }
  void SetStatus(int32_t status) { mStatus = status; }
  bool HasData() const { return mDataSource != kSourceNone; }
  int32_t GetDataSource() const { return mDataSource; }
  void SetDataSource(int32_t source) { mDataSource = source; }

  // The embedded sample record: the file name, then L = 0, or (with embed set, the data there
  // and still unwritten in this stream) L and the data, loop, root key and analysis.
  virtual TInOut& writeToStream(TInOut& stream, bool embed);
  // Reads the data part of the record (the L bytes after the length) into this buffer.
  // Throws message 20003 unless the buffer and analysis records use exactly those bytes.
  virtual TInOut& readFromStream(TInOut& stream, int32_t length, bool analyseIfMissing);
  bool IsPending() const { return mPending != 0; }
  void SetPending(bool pending) { mPending = pending ? 1 : 0; }
  bool IsAnalysisWanted() const { return mAnalysisWanted != 0; }
  bool IsWritten() const { return mWritten != 0; }

  virtual void SaveAs(const VM::QB::FileName& name);
  virtual void SaveToOwnFile();
  // Loads the file again, with every user's module held in its waiting quality meanwhile.
  virtual void Reload();
  // Every user entry updates itself against the data.
  virtual void NotifyUsers();
  virtual void AddUser(TAudioFileMapEntry* user);
  // Removes every occurrence; the last user leaving unregisters and deletes the buffer.
  virtual void RemoveUser(TAudioFileMapEntry* user);
  const std::vector<TAudioFileMapEntry*>& GetUsers() const { return mUsers; }

  // The path an external editor can open: the file itself, or a WAV copy of the data in the
  // temporary folder under a name this program made.
  std::string GetEditablePath();
  // Starts the sample-editing application on the editable path; false when it did not start.
  bool OpenInSampleEditor();

  // ISampleDataEntry
  bool IsAvailableAfterSave(TSModul* structure) const override;
  void SetBackupMark(TSModul* structure) override;

 private:
  static TAudioFileBuf* FindOrCreate(TAudioFileMapEntry* user, const VM::QB::FileName& name,
                                     SampleRegistry* registry);
  // True when the analysis may be written into the file: a 16-bit WAV or AIFF file.
  bool FileCanCarryAnalysis() const;
  void ClampLoop();

  SampleRegistry* mpRegistry = nullptr;  // the registry the buffer was created for
  VM::QB::FileName mFileName;            // primary file
  VM::QB::FileName mAltFileName;         // the editor copy; Load falls back to it
  EPtr<IAudioBuf> mpBuf;                 // the sample data, never replaced
  EPtr<IAudioAnalysis> mpAnalysis;       // null when none
  std::vector<TAudioFileMapEntry*> mUsers;  // not owned, in the order added
  int32_t mStatus = kBufNotLoaded;
  int32_t mDataSource = kSourceNone;
  int32_t mWritten = 0;                  // embedded into the stream being written
  int32_t mPending = 0;                  // still to be loaded after a structure read
  int32_t mAnalysisWanted = 0;
  int32_t mLoopOn = 0;
  int32_t mLoopAlternating = 0;
  int32_t mLoopParam3 = 1;
  int32_t mLoopStart = 0;
  int32_t mLoopEnd = 0;
  int32_t mRootKey = 60;
  int32_t mFileBits = 0;                 // sample width of the file loaded last
  int32_t mFileIsFloat = 0;              // its samples are floats
  bool mFileIsWavOrAiff = false;         // the file loaded last is a WAV or AIFF file
};

// Where the sample-editing application and the temporary folder are read from: the settings
// store, until the program preferences hold them.
constexpr const char* kSettingSampleEditor = "SampleEditor";
constexpr const char* kSettingTempFolder = "TempFolder";
