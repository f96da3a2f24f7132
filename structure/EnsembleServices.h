// What the ensemble and its instruments ask of the subsystems above them (engine, root controller,
// decks, OSC, disc import); those subsystems install implementations, the defaults do nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "base/TStr.h"
#include "platform/Launch.h"

class TEnsemble;
class TSModul;
class TInstr;
class TInPort;
class TOutPort;
struct TModulMem;
class TMFPlayer;
class TOSCPortManager;
class TAkaiDevice;
class TRealArray;
class IAudioBuf;

// The structure model's view of the processing engine (TAudioEngine derives from it). The
// ensemble owns its engine and creates it through the installed factory; without one it has no
// engine, and everything that needs one checks for null first.
class IAudioEngine {
 public:
  virtual ~IAudioEngine() = default;

  virtual int32_t GetControlRate() const { return 400; }  // control ticks per second
  virtual void SetControlRate(int32_t rate) {}             // below 1 gives 400
  virtual float GetTempo() const { return 120.0f; }        // beats per minute
  virtual void SetTempo(float bpm) {}
  virtual int32_t IsFollowingMidiClock() const { return 0; }

  // Transport, as the MIDI dispatch drives it.
  virtual void SetSongPosition(double clocks) {}
  virtual void Start(int32_t continueFlag) {}
  virtual void Stop() {}
  virtual bool IsRunning() const { return false; }
  // Incoming MIDI clock: one tick while audio runs (audio thread), or one while it does not.
  virtual void ExternalClockTick() {}
  virtual void InternalClockTick() {}
  // Whether the audio device processes blocks for the engine.
  virtual bool IsAudioRunning() const { return false; }

  // Recorder and player settings, in the order the ensemble header stores them.
  virtual int32_t GetRecorderLength() const { return 0; }         // beats
  virtual void SetRecorderLength(int32_t beats) {}
  virtual int32_t GetRecorderStartPosition() const { return 0; }  // beats
  virtual void SetRecorderStartPosition(int32_t beats) {}
  virtual int32_t GetRecorderStartMode() const { return 1; }      // 1 at the position, 2 on note on
  virtual void SetRecorderStartMode(int32_t mode) {}
  virtual int32_t GetRecorderStopMode() const { return 3; }       // 2 on note off, 3 after the length
  virtual void SetRecorderStopMode(int32_t mode) {}
  virtual int32_t GetPlayerRateFlag() const { return 0; }
  virtual void SetPlayerRateFlag(int32_t flag) {}
  virtual int32_t GetRecorderStreamFlag() const { return 0; }
  virtual void SetRecorderStreamFlag(int32_t flag) {}
  virtual int32_t GetPlayerStreamFlag() const { return 0; }
  virtual void SetPlayerStreamFlag(int32_t flag) {}
  // The MIDI dispatch (audio thread): a note on starts the armed Recorder writing in the Note On
  // start mode, a note off stops it in the Note Off stop mode.
  virtual void StartRecordingOnNote() {}
  virtual void StopRecordingOnNote() {}

  // Registration of the Audio In (500) and Audio Out (501) modules; null for none.
  virtual void SetAudioInModule(TSModul* module) {}
  virtual void SetAudioOutModule(TSModul* module) {}
  // Structure passes and process-list rebuild after a change (GUI thread).
  virtual void UpdateAfterChange(TSModul* module) {}
  // Updates one module's entry in the process list (mode field, wrap bit, mute).
  virtual void UpdateModule(TSModul* module, int32_t flag) {}
  // Recomputes the rate-dependent values from the ensemble's sample rate.
  virtual void UpdateSampleRate() {}

  // Master tuning: the tune in semitones and the factor the kernels read.
  virtual float GetMasterTune() const { return 0.0f; }
  virtual void SetMasterTuneValue(float semitones) {}
  // Master level: the level in dB and the linear gain the output blocks are scaled by.
  virtual float GetMasterLevel() const { return 0.0f; }
  virtual void SetMasterLevelValue(float decibels, float gain) {}
  virtual float GetMasterFactor() const { return 1.0f; }
  virtual void SetMasterFactor(float factor) {}
  // Adds a "Start/Stop" module memory to the engine's list (at most 128); false when full.
  virtual bool RegisterStartStopModule(TModulMem* mem) { return false; }
};

// The two switches that gate the ensemble's MIDI file player: a MIDI file is loaded, and its
// playing was switched on. The root controller keeps them; written on the GUI thread, read by
// the audio thread.
struct MidiFileSwitches {
  std::atomic<int32_t> loaded{0};
  std::atomic<int32_t> playing{0};
};

// The root controller as the ensemble sees it (TQuorbel derives from it).
class IEnsembleOwner {
 public:
  virtual ~IEnsembleOwner() = default;

  virtual bool IsBatchMode() const { return false; }   // batch conversion: no settings written
  virtual bool AreEventLoopsDisabled() const { return false; }  // guard every module's fan-out
  virtual bool IsAudioRunning() const { return false; }
  virtual bool SuspendAudio() { return false; }        // both answer whether audio runs
  virtual bool ResumeAudio() { return false; }
  virtual void SetTitle() {}                           // refresh the main window title
  virtual void DetachWindows() {}                      // windows drop the current instrument
  virtual void SetDeviceSampleRate(int32_t rate) {}
  virtual void RefreshProperties(TSModul* module) {}
  // The current object of the tool windows: made the properties window's object (shown with
  // show), hidden when it is the current one, a subtree leaving the structure, an instrument
  // removed, a module renamed; Audio In and Out modules open the device setup instead.
  virtual void SetPropertiesTarget(TSModul* object, bool show) {}
  virtual void HidePropertiesFor(TSModul* object) {}
  virtual void OnModulesLeaving(TSModul* subtree) {}
  virtual void OnInstrumentRemoved(TSModul* module) {}
  virtual void OnModuleRenamed(TSModul* module) {}
  // A module of the structure was selected or deselected; a port got a new label.
  virtual void OnModuleSelected(TSModul* module) {}
  virtual void OnModuleDeselected(TSModul* module) {}
  virtual void OnInPortRenamed(TInPort* port) {}
  virtual void OnOutPortRenamed(TOutPort* port) {}
  virtual void ShowDeviceSetup() {}
  virtual void UpdateToolbox() {}
  virtual void RefreshSnapshots() {}                   // the snapshot window
  // Redraws the module's views on the instrument panels (A and B).
  virtual void RefreshPanelViews(TSModul* module) {}
  // The name of MIDI input (or output) port `index` of the device in use; "invalid" for a port
  // that is not there or not enabled.
  virtual std::string GetMidiPortName(bool output, int32_t index) const { return "invalid"; }
  // A recalled snapshot changed the current program of the host (given the send channel).
  virtual void NotifyHostProgram(int32_t sendChannel) {}
  virtual TInstr* GetCurrentInstr() const { return nullptr; }
  virtual void SetCurrentInstrument(TInstr* instrument) {}
  virtual TInstr* GetSnapMaster() const { return nullptr; }
  virtual void SetSnapMaster(TInstr* instrument) {}
  // MIDI file playback was started by the user / a MIDI file is loaded into the player; the
  // switches behind both (null: none, nothing plays). They live as long as the owner.
  virtual int32_t IsMidiFilePlaying() const { return 0; }
  virtual int32_t IsMidiFileLoaded() const { return 0; }
  virtual const MidiFileSwitches* GetMidiFileSwitches() const { return nullptr; }
  // The batch job's log and its warning flag (set when the job met a problem it went past).
  virtual void WriteBatchLog(const std::string& line) {}
  virtual void SetBatchWarning() {}
  // The open-file dialog: the chosen path, or none when cancelled (headless: cancel).
  virtual std::optional<std::string> GetOpenFileName(const platform::OpenFileRequest& request) {
    std::optional<platform::FileChoice> chosen = platform::chooseOpenFile(request);
    if (!chosen || chosen->path.empty()) return std::nullopt;
    return chosen->path;
  }
};

// The recorder deck (subsystem 11) as the ensemble sees it.
class IRecordDeck {
 public:
  virtual ~IRecordDeck() = default;
  virtual void Update() {}                         // periodic update, every third timer tick
  virtual TStr GetFileName() const { return TStr(); }
  virtual void SetFileName(const TStr& path) {}
};

// The Player's deck (subsystem 11) as the ensemble sees it: the file it plays, kept in the
// ensemble file.
class IPlayDeck {
 public:
  virtual ~IPlayDeck() = default;
  // The file's folder becomes the Player's folder and the file is opened (nothing in an empty
  // folder).
  virtual void SelectFileIn(const TStr& path) {}
  // The open file's full path; empty without one.
  virtual TStr GetPlayFileName() const { return TStr(); }
};

// A sample-data object of the ensemble's sample-data list (subsystem 11).
class ISampleDataEntry {
 public:
  virtual ~ISampleDataEntry() = default;
  // Whether the data will be found again when the structure (null: the whole ensemble) is
  // loaded after being saved now.
  virtual bool IsAvailableAfterSave(TSModul* structure) const = 0;
  // Switches "Backup Soundfiles with Module" on for the modules inside the structure that use
  // it, so that the data are embedded.
  virtual void SetBackupMark(TSModul* structure) = 0;
};

// Factories and releases of the objects that the subsystems above own for the ensemble. Each entry
// may be null; the ensemble then leaves the field empty or does nothing.
struct EnsembleHooks {
  IAudioEngine* (*createEngine)(TEnsemble*) = nullptr;
  IRecordDeck* (*createRecordDeck)(TEnsemble*) = nullptr;
  IPlayDeck* (*createPlayDeck)(TEnsemble*) = nullptr;
  TMFPlayer* (*createMidiFilePlayer)(TEnsemble*) = nullptr;
  void (*deleteMidiFilePlayer)(TMFPlayer*) = nullptr;
  TOSCPortManager* (*createOscPortManager)(TEnsemble*) = nullptr;
  void (*deleteOscPortManager)(TOSCPortManager*) = nullptr;  // stops OSC
  // The port manager as the connection manager uses it (OscConnections.h).
  class IOscPort* (*oscPortOf)(TOSCPortManager*) = nullptr;
  void (*cleanupSockets)() = nullptr;
  void (*acquireDiscLibrary)() = nullptr;        // creates the global library when absent
  void (*releaseDiscLibrary)() = nullptr;
  void (*deleteDiscDevice)(TAkaiDevice*) = nullptr;
  void (*deleteTable)(TRealArray*) = nullptr;
  // A table module lets go of its shared table (the last client deletes it).
  void (*releaseModuleTable)(TSModul*) = nullptr;
  void (*releaseAudioBuffer)(IAudioBuf*) = nullptr;
  // Shared panel colour settings, in the record form (red in bits 0..7): cell 0, 9, 25..31 of
  // an instrument's scheme. False keeps the cell's initial value.
  bool (*readPanelColour)(int cell, uint32_t* colour) = nullptr;
  // Screen size for the default window placements; null gives 1000 x 800.
  void (*screenSize)(int32_t* width, int32_t* height) = nullptr;
  // The master factor for a tune in semitones, read from the pitch table; false while the
  // table is not built (the factor is then left as it was).
  bool (*masterTuneFactor)(float semitones, float* factor) = nullptr;
  // The linear gain of a master level in dB; false while the conversion table is not built
  // (the level is then left as it was). The event handlers install it with the level table.
  bool (*masterLevelGain)(float decibels, float* gain) = nullptr;
};

// The installed hooks (never null).
const EnsembleHooks& GetEnsembleHooks();
// Installs hooks; returns the previous set. GUI thread, before ensembles are made.
EnsembleHooks SetEnsembleHooks(const EnsembleHooks& hooks);
