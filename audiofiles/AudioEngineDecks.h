// The deck state of an engine: the Player's and the Recorder's streams and flags, the commands
// the deck controllers send, and the per-frame and per-block work of the block processing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audiofiles/HDStreaming.h"
#include "engine/EngineDecks.h"

class AudioEngineDecks final : public IEngineDecks {
 public:
  // Record start modes (mRecordStartMode) and stop modes (mRecordStopMode), as the engine stores
  // them.
  enum : int32_t { kStartManual = 0, kStartClock = 1, kStartNoteOn = 2 };
  enum : int32_t { kStopManual = 0, kStopClock = 1, kStopNoteOff = 2, kStopLoopLength = 3 };
  // The Recorder's status flag4: what an armed recording waits for (the transport's start, a
  // clock start after Pause/Go, or the start offset after it), and whether its take has begun
  // (armed then means paused).
  enum : uint8_t { kWaitingForTransport = 1, kWaitingForOffset = 2, kTakeBegun = 4 };

  explicit AudioEngineDecks(TAudioEngine& engine);
  ~AudioEngineDecks() override;

  // GUI thread.
  void PlayerCommand(DeckCommand& record) override;
  void RecorderCommand(DeckCommand& record) override;
  void SetPlayerLoop(bool loop) override;
  void SetRecorderLoop(bool loop) override;
  bool GetPlayerLoop() const override { return mPlayerLoop.load(std::memory_order_relaxed); }
  bool GetRecorderLoop() const override { return mRecorderLoop.load(std::memory_order_relaxed); }
  // Taken up by the frame's deck work, so that writing starts or stops at the note's frame.
  void StartRecordingOnNote() override { mNoteStart.store(1); }
  void StopRecordingOnNote() override { mNoteStop.store(1); }
  bool GetSlavePlayer() const { return mSlavePlayer; }
  void SetSlavePlayer(bool on) { mSlavePlayer = on; }

  // Audio thread, per frame after the MIDI input: the start offset of a clock start and the
  // loop-length stop, each at its frame of the block.
  void Frame(int32_t frame);
  // Audio thread: whether Frame has anything to look at (a note's request, a clock start awaited,
  // a loop length counted).
  bool HasFrameWork() const {
    return (mNoteStart.load(std::memory_order_relaxed) | mNoteStop.load(std::memory_order_relaxed) |
            mWaitClockStart.load(std::memory_order_relaxed) | mCountLoopLength.load(std::memory_order_relaxed)) != 0;
  }
  // Audio thread, per frame: the Player's and the Recorder's samples added to Audio In cells 0
  // and 1 at their rate ratios.
  void AddDeckInput(float* audioInCells, int32_t numCells);
  // Audio thread, after the frames and before the output gain: the Recorder writes the block.
  void EndBlock(float* const* out, int32_t nOut, int32_t frames);
  bool IsDeckPlaying() const;
  // The transport started or stopped (Clock Start, Clock Stop).
  void TransportStarted();
  void TransportStopped();

  THDStreaming* GetPlayerStream() const { return mpPlayerStream.get(); }
  THDStreaming* GetRecorderStream() const { return mpRecorderStream.get(); }
  bool IsPlayerPlaying() const { return mPlayerPlaying.load(std::memory_order_seq_cst) != 0; }
  bool IsRecorderWriting() const { return mRecorderWriting.load(std::memory_order_seq_cst) != 0; }
  bool IsRecorderArmed() const { return mRecorderArmed.load(std::memory_order_seq_cst) != 0; }
  bool IsRecorderPlaying() const { return mRecorderPlaying.load(std::memory_order_seq_cst) != 0; }
  // Whether the Recorder's stream is recording or playing back (not idle).
  bool IsRecorderBusy() const;
  bool IsPlayerFileOpen() const;
  const VM::QB::FileName& GetRecorderFileName() const { return mRecorderFileName; }

 private:
  // Clears nothing itself: the caller cleared the deck's flag. False (reported) when the block
  // in flight does not end; the stream is then left as it is.
  bool WaitForBlock(const char* what);
  bool UsedByPlayer(const std::string& path) const;
  void PlayerPlay();
  void PlayerStop();
  void BeginWriting();
  double EngineRate() const;

  TAudioEngine& mEngine;
  std::unique_ptr<THDStreaming> mpPlayerStream;
  std::unique_ptr<THDStreaming> mpRecorderStream;
  std::atomic<uint8_t> mPlayerPlaying{0};
  std::atomic<uint8_t> mPlayerPaused{0};
  std::atomic<uint8_t> mRecorderArmed{0};
  std::atomic<uint8_t> mRecorderPlaying{0};
  std::atomic<int32_t> mRecorderWriting{0};
  std::atomic<uint8_t> mPlayerAtEnd{0};
  std::atomic<uint8_t> mRecorderAtEnd{0};
  std::atomic<double> mPlayerPosition{0.0};
  std::atomic<double> mRecorderPosition{0.0};
  std::atomic<double> mPlayerRateRatio{1.0};
  std::atomic<double> mRecorderRateRatio{1.0};
  std::atomic<bool> mPlayerLoop{false};
  std::atomic<bool> mRecorderLoop{false};
  bool mSlavePlayer = false;
  std::atomic<float> mRecordStartClock{0.0f};
  std::atomic<uint8_t> mWaitClockStart{0};
  std::atomic<uint8_t> mClockStarted{0};  // the transport started while a clock start waits
  std::atomic<uint8_t> mTakeBegun{0};     // the recording has written since Record
  std::atomic<uint8_t> mCountLoopLength{0};
  std::atomic<uint8_t> mNoteStart{0};  // a note on asked the armed Recorder to write
  std::atomic<uint8_t> mNoteStop{0};   // a note off asked it to stop writing
  VM::QB::FileName mRecorderFileName;
  std::string mPlayerFile;  // the file the Player has open (empty: none)
  // Audio thread: the frames of this block that the Recorder writes when writing started or
  // stopped inside it (-1: to the end of the block).
  int32_t mWriteFrom = 0;
  int32_t mWriteTo = -1;
};

// Installs the factory through which every new engine gets its decks. At start-up.
void InstallEngineDecks();
