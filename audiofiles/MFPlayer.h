// TMFPlayer: plays a Standard MIDI File into its ensemble in step with the engine's song
// position. The whole file is loaded into three flat tables (channel events, tempo changes,
// tracks); times are MIDI clocks (24 per quarter note), the unit of the song position.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "structure/EnsembleServices.h"

class TEnsemble;

// Bounds of what is loaded: larger files are refused with "Not enough memory" rather than
// read in part.
constexpr size_t kMaxMidiFileBytes = 16u << 20;
constexpr int32_t kMaxMidiTracks = 256;
constexpr size_t kMaxMidiEvents = 1u << 20;

class TMFPlayer {
 public:
  struct Event {
    int32_t tick = 0;  // absolute within its track
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
  };
  struct Tempo {
    int32_t tick = 0;
    float bpm = 0.0f;
  };
  struct Track {
    int32_t first = 0;  // index of its first event
    int32_t next = 0;   // index of its next event
    int32_t last = -1;  // index of its last event
  };
  struct Note {
    int32_t tick = -1;  // -1: free
    uint8_t status = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;  // 0: free
  };
  static constexpr int32_t kHeldNotes = 32;
  static constexpr int32_t kNoTick = 999999999;

  explicit TMFPlayer(TEnsemble* ensemble);
  virtual ~TMFPlayer() = default;
  TMFPlayer(const TMFPlayer&) = delete;
  TMFPlayer& operator=(const TMFPlayer&) = delete;

  // Audio thread: sends everything due at the current tick, then moves on (looping or
  // stopping at the end).
  virtual void Step();
  // Whether the "playing" switch is on (Step does nothing while it is off).
  bool IsPlaying() const {
    return mpSwitches != nullptr && mpSwitches->playing.load(std::memory_order_acquire) != 0;
  }
  // Notes off, position 0, every track back to its first event, tempo index 0.
  virtual void Rewind();
  // Position 0 and tempo index 0; with a file loaded, every track back to its first event and
  // notes off. The time does not change.
  virtual void Reset();
  virtual void Stop();   // notes off
  virtual void Start() {}
  // Moves to a position in MIDI clocks (only while a file is loaded); answers the position.
  virtual double SetPosition(double clocks);
  // Loads the file; on failure shows the message, answers false and leaves the player empty.
  virtual bool LoadFile(const std::string& path);
  virtual float GetTime() const { return mTime; }
  virtual float GetClocksPerTick() const { return mClocksPerTick; }
  // Moves the tick to the next one at which something happens and updates the time.
  virtual void FindNextEvent();
  virtual void SetDivision(int32_t ticksPerQuarter);
  virtual int32_t GetLoop() const { return mLoop; }
  // Stores the flag and clears the loop count; answers whether the count was nonzero.
  virtual bool SetLoop(int32_t loop);
  virtual int32_t GetIgnoreTempo() const { return mIgnoreTempo; }
  virtual void SetIgnoreTempo(int32_t ignore) { mIgnoreTempo = ignore; }

  // Loads from bytes already read; `path` names the file in messages.
  bool LoadBytes(std::span<const uint8_t> bytes, const std::string& path);
  // The switches the player reads: those of the ensemble's root controller from the start;
  // null: none, the player stands still.
  void SetSwitches(const MidiFileSwitches* switches) { mpSwitches = switches; }
  bool IsEmpty() const { return mTracks.empty(); }

  // Read access for the controls and tests.
  int32_t GetTick() const { return mTick; }
  int32_t GetLength() const { return mLength; }
  int32_t GetDivision() const { return mDivision; }
  int32_t GetTrackCount() const { return mTrackCount; }
  int32_t GetLoopCount() const { return mLoopCount; }
  const std::vector<Event>& GetEvents() const { return mEvents; }
  const std::vector<Tempo>& GetTempos() const { return mTempos; }
  const Note* GetHeldNotes() const { return mHeldNotes; }

 protected:
  // Where the player's output goes: the ensemble's MIDI dispatch (port 0) and the engine's tempo.
  virtual void Send(uint8_t status, uint8_t data1, uint8_t data2);
  virtual void SetEngineTempo(float bpm);

 private:
  bool IsLoaded() const {
    return mpSwitches != nullptr && mpSwitches->loaded.load(std::memory_order_acquire) != 0;
  }
  void NotesOff();
  void Clear();

  int32_t mIgnoreTempo = 0;
  int32_t mLoop = 0;
  int32_t mLoopCount = 0;
  int32_t mTick = 0;
  int32_t mTrackCount = 0;
  int32_t mTempoIndex = 0;
  int32_t mTempoCount = 0;
  int32_t mLength = 0;
  int32_t mDivision = 0;
  TEnsemble* mpEnsemble;
  std::vector<Event> mEvents;
  std::vector<Tempo> mTempos;
  std::vector<Track> mTracks;
  Note mHeldNotes[kHeldNotes];
  float mClocksPerTick = 1000.0f;
  float mTime = 0.0f;
  const MidiFileSwitches* mpSwitches = nullptr;
};

// Installs the ensemble's factory and release of its MIDI file player (the other hooks are
// kept) and the root controller's routines that reach the player. At start-up; idempotent.
void InstallMidiFilePlayer();
