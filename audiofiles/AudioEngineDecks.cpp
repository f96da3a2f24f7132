// Player and Recorder commands and their share of the block processing.
#include "audiofiles/AudioEngineDecks.h"

#include <algorithm>
#include <exception>

#include "audiofiles/AudioFile.h"
#include "base/MessageBox.h"
#include "engine/TAudioEngine.h"
#include "audiofiles/AudioFileUtils.h"
#include "base/MessageError.h"
#include "platform/Files.h"
#include "qb/FileTypes.h"

namespace {

// The base name without number or extension. The constructor and New File add the extension from
// the WAV type, and New File puts its counter straight behind the text, as in "untitled
// Audiofile1.wav".
constexpr char kNewFileName[] = "untitled Audiofile";

// The file itself need not exist, but its folder must. When the folder check fails, the output has
// already been overwritten, so callers may use it after true alone.
bool FolderOf(const VM::QB::FileName& file, std::string& folder) {
  if (file.kind() == VM::QB::FileName::kUndecided || file.path().empty()) return false;
  folder = file.getFolderPath();
  return !folder.empty() && platform::isDirectory(folder);
}

// An empty path matches nothing, so two missing names do not count as one file. Equal text settles
// the question at once; platform::isSameEntry is asked about two different spellings.
bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return a == b || platform::isSameEntry(a, b);
}

}  // namespace

AudioEngineDecks::AudioEngineDecks(TAudioEngine& engine)
    : mEngine(engine), mpPlayerStream(std::make_unique<THDStreaming>()),
      mpRecorderStream(std::make_unique<THDStreaming>()) {
  // The type must be set before setExtensionFromType, which derives the extension from it. The
  // name carries no folder yet.
  mRecorderFileName.setPath(kNewFileName);
  mRecorderFileName.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
  mRecorderFileName.setExtensionFromType();
}

AudioEngineDecks::~AudioEngineDecks() = default;

// The result serves as a divisor for rate ratios and for the recorded time, so an engine without a
// rate gives 44100 instead of 0.
double AudioEngineDecks::EngineRate() const {
  return mEngine.GetSampleRate() > 0 ? static_cast<double>(mEngine.GetSampleRate()) : 44100.0;
}

// The argument names the deck in the message. The flag cleared by the caller keeps later blocks
// away from the stream, so once the current block has ended the GUI thread may close or reopen it.
// After false the caller must not touch the stream.
bool AudioEngineDecks::WaitForBlock(const char* what) {
  if (mEngine.WaitForBlockEnd()) return true;
  ShowMessageTextOk(std::string("The audio processing does not respond: the ") + what + " was left as it is.");
  return false;
}

// The stream state kPlaying means that a file is open for playback, not that it sounds: it holds
// through pause and stop, while mPlayerPlaying tells the blocks whether to read.
bool AudioEngineDecks::IsPlayerFileOpen() const {
  return mpPlayerStream->GetState() == THDStreaming::kPlaying && !mPlayerFile.empty();
}

bool AudioEngineDecks::IsRecorderBusy() const { return mpRecorderStream->GetState() != THDStreaming::kIdle; }

bool AudioEngineDecks::UsedByPlayer(const std::string& path) const {
  return IsPlayerFileOpen() && IsSameFile(mPlayerFile, path);
}

bool AudioEngineDecks::IsDeckPlaying() const { return IsPlayerPlaying() || IsRecorderPlaying(); }

// The loop setting lives in two places: the flag supplies the loop argument of the next
// StartPlayback, and the call changes the stream as it is now.
void AudioEngineDecks::SetPlayerLoop(bool loop) {
  mPlayerLoop.store(loop, std::memory_order_relaxed);
  mpPlayerStream->SetLoop(loop);
}

void AudioEngineDecks::SetRecorderLoop(bool loop) {
  mRecorderLoop.store(loop, std::memory_order_relaxed);
  mpRecorderStream->SetLoop(loop);
}

// ---- Player ----

void AudioEngineDecks::PlayerPlay() {
  if (mpPlayerStream->GetState() != THDStreaming::kPlaying) return;
  // File frames per engine frame: a file at 22050 Hz in an engine at 44100 Hz gives 0.5, so
  // AddStream moves on by half a file frame at a time.
  mPlayerRateRatio.store(mpPlayerStream->GetSampleRate() / EngineRate());
  // Play does nothing while either deck plays. From pause it starts again at the beginning; going
  // on from the paused place is the work of the Pause command. The playing flag is set last
  // because a block may read position and ratio as soon as it sees it.
  if (!IsPlayerPlaying() && !IsRecorderPlaying()) {
    mPlayerPosition.store(0.0);
    mpPlayerStream->EnableBlockOverlap(GetPlayerLoop());
    mPlayerPaused.store(0);
    mPlayerPlaying.store(1);
  }
}

void AudioEngineDecks::PlayerStop() {
  if (mpPlayerStream->GetState() != THDStreaming::kPlaying) return;
  // The order is flag, wait, stream, so that StopPlayback does not meet a block that is still
  // reading. If the wait fails, position and pause flag keep their values. The file stays open, so
  // Play works again without choosing it anew.
  mPlayerPlaying.store(0);
  if (!WaitForBlock("Player")) return;
  mpPlayerStream->StopPlayback(true);
  mPlayerPosition.store(0.0);
  mPlayerPaused.store(0);
}

void AudioEngineDecks::PlayerCommand(DeckCommand& r) {
  THDStreaming& s = *mpPlayerStream;
  const bool open = s.GetState() == THDStreaming::kPlaying;
  switch (r.command) {
    case kPlayerPlay:
      PlayerPlay();
      // PlayerPlay may have refused, so the answer comes from the deck's state and not from the
      // command.
      r.flag0 = IsPlayerPlaying() || mPlayerPaused.load() != 0;
      break;
    case kPlayerPause:
      if (!open) break;
      // Pause is a toggle that leaves the position alone, so the second call goes on where the
      // first one stopped. A stopped Player is neither playing nor paused and stays as it is.
      if (IsPlayerPlaying()) {
        mPlayerPlaying.store(0);
        mPlayerPaused.store(1);
      } else if (mPlayerPaused.load() != 0) {
        mPlayerPaused.store(0);
        mPlayerPlaying.store(1);
      }
      break;
    case kPlayerLoop:
      SetPlayerLoop(r.flag2 != 0);
      break;
    case kPlayerStop:
      PlayerStop();
      break;
    case kPlayerChooseFile:
      mPlayerPlaying.store(0);
      if (!WaitForBlock("Player")) break;
      // The old name is dropped before the new file is opened and set again after success. After a
      // failed open mPlayerFile is therefore empty, UsedByPlayer matches no path, and the duration
      // and rate fields keep what they held.
      s.Reset(true);
      mPlayerFile.clear();
      s.StartPlayback(TStr::FromStd(r.fileName.path()), 2, GetPlayerLoop() ? 1 : 0, true);
      mPlayerPaused.store(0);
      mPlayerPosition.store(0.0);
      if (s.GetState() == THDStreaming::kPlaying) {
        mPlayerFile = r.fileName.path();
        r.value3 = static_cast<float>(s.GetDurationMs() * 0.001);
        r.value4 = static_cast<int32_t>(s.GetSampleRate());
      }
      break;
    case kPlayerUpdateStatus: {
      // The audio thread merely marks the end, because stopping the stream needs a wait for the
      // very block it is in. The mark is cleared after the wait, since the block in flight could
      // set it again. Until a status command arrives, the playing flag stays on.
      if (mPlayerAtEnd.load() != 0) {
        mPlayerPlaying.store(0);
        if (!WaitForBlock("Player")) break;
        mPlayerAtEnd.store(0);
        s.StopPlayback(true);
        mPlayerPosition.store(0.0);
        mPlayerPaused.store(0);
      }
      const bool playing = IsPlayerPlaying(), paused = mPlayerPaused.load() != 0;
      if (s.GetState() == THDStreaming::kPlaying) {
        r.flag3 = !playing && !paused;
        // The position counts file frames, so it is divided by the file's own rate: frame 22050 of
        // a 44100 Hz file is 0.5 s, whatever rate the engine runs at.
        r.value2 = playing || paused ? static_cast<float>(mPlayerPosition.load() / s.GetSampleRate()) : 0.0f;
      } else {
        r.value2 = 0.0f;
        r.flag3 = 0;
      }
      r.flag0 = playing || paused;
      r.flag1 = paused;
      break;
    }
    case kPlayerClose:
      mPlayerPlaying.store(0);
      if (!WaitForBlock("Player")) break;
      r.value3 = 0.0f;
      s.Reset(true);
      mPlayerFile.clear();
      mPlayerPaused.store(0);
      break;
    default:
      break;
  }
}

// ---- Recorder ----

void AudioEngineDecks::BeginWriting() {
  // Runs on the GUI thread for a direct start and on the audio thread when called from Frame.
  // Armed is cleared before writing is set because EndBlock writes up to the block's end when
  // writing is on and armed is off.
  mTakeBegun.store(1);
  mRecorderArmed.store(0);
  mRecorderWriting.store(1);
}

void AudioEngineDecks::RecorderCommand(DeckCommand& r) {
  THDStreaming& s = *mpRecorderStream;
  if (r.command > kRecorderRename) return;
  const int32_t state = s.GetState();
  switch (r.command) {
    case kRecorderRecord: {
      if (IsRecorderPlaying() || state == THDStreaming::kPlaying) break;
      std::string folder;
      if (!FolderOf(r.fileName, folder)) {
        ShowMessageTextOk("Please select a Folder and a File where to record to.");
        break;
      }
      // A new file is checked and opened from idle; with a recording already open, Record goes
      // straight to arming it again. The Player's file is refused before the overwrite question,
      // so nobody is asked about a file that cannot be used.
      if (state == THDStreaming::kIdle) {
        const std::string path = r.fileName.path();
        if (platform::entryExists(path)) {
          if (UsedByPlayer(path)) {
            ShowMessageTextOk("The file cannot be recorded to because it is used in the Player.");
            break;
          }
          if (ShowMessageText("Overwrite " + path + " (will delete its contents)?", kButtonsOkCancel) != kAnswerOk)
            break;
        }
        mRecorderFileName = r.fileName;
        mTakeBegun.store(0);
        s.StartRecording(TStr::FromStd(path), 16, 2, static_cast<int32_t>(EngineRate()), true);
      }
      // The state is read again because StartRecording may have changed it; a failed start leaves
      // the deck unarmed. Arming writes nothing yet: that waits for Pause/Go or a note.
      if (s.GetState() == THDStreaming::kRecording && !IsRecorderWriting()) mRecorderArmed.store(1);
      break;
    }
    case kRecorderPauseGo:
      // Armed doubles as the pause mark: paused for an open playback, ready or paused for an open
      // recording. The file stays open through all these changes.
      if (IsRecorderPlaying() || (state == THDStreaming::kPlaying && IsRecorderArmed())) {
        // Playback: pause and go.
        if (IsRecorderPlaying()) {
          mRecorderPlaying.store(0);
          mRecorderArmed.store(1);
        } else {
          mRecorderArmed.store(0);
          mRecorderPlaying.store(1);
        }
      } else if (state == THDStreaming::kRecording && !IsRecorderWriting() && IsRecorderArmed()) {
        // The clock is taken anew here, so after a pause the loop length counts from this Go and
        // not from the first one.
        mRecordStartClock.store(static_cast<float>(mEngine.GetSongPosition()));
        if (mEngine.GetRecorderStartMode() == kStartClock) {
          // A mark left over from earlier would let Frame believe that the transport has started,
          // so it is cleared before the wait is switched on. The Recorder stays armed meanwhile,
          // and the slave Player is not started on this path.
          mClockStarted.store(0);
          mWaitClockStart.store(1);
        } else {
          if (mSlavePlayer && IsPlayerFileOpen()) PlayerPlay();
          BeginWriting();
        }
        mCountLoopLength.store(1);
      } else if (state == THDStreaming::kRecording && IsRecorderWriting()) {
        mRecorderWriting.store(0);
        mRecorderArmed.store(1);
      } else if (state == THDStreaming::kIdle) {
        mRecorderArmed.store(0);
      }
      break;
    case kRecorderStop:
      if (state == THDStreaming::kPlaying) {
        mRecorderPlaying.store(0);
        if (!WaitForBlock("Recorder")) break;
        mRecorderArmed.store(0);
        s.Reset(true);
      } else if (state == THDStreaming::kRecording) {
        // All three flags go off before the wait, so the next block finds no writing, no clock
        // start to wait for and no length to count. If the wait fails, the recording stays open
        // and the slave Player is not stopped.
        mRecorderWriting.store(0);
        mWaitClockStart.store(0);
        mCountLoopLength.store(0);
        if (!WaitForBlock("Recorder")) break;
        s.StopRecording(true);
        s.Reset(true);
        mRecorderArmed.store(0);
        if (mSlavePlayer && IsPlayerFileOpen()) PlayerStop();
      }
      break;
    case kRecorderPlayBack: {
      if (IsRecorderPlaying() || IsPlayerPlaying()) break;
      if (state == THDStreaming::kPlaying && IsRecorderArmed()) {
        // Paused playback resumes.
        mRecorderArmed.store(0);
        mRecorderPlaying.store(1);
        break;
      }
      if (state != THDStreaming::kIdle) break;
      const std::string path = r.fileName.path();
      // The name is taken over even when no such file exists yet; the check that follows ends the
      // command without a message.
      mRecorderFileName = r.fileName;
      if (!platform::isRegularFile(path)) break;
      if (UsedByPlayer(path)) {
        ShowMessageTextOk("The file cannot be played back because it is used in the Player.");
        break;
      }
      s.StartPlayback(TStr::FromStd(path), 2, GetRecorderLoop() ? 1 : 0, true);
      if (s.GetState() != THDStreaming::kPlaying) break;
      mRecorderPosition.store(0.0);
      mRecorderRateRatio.store(s.GetSampleRate() / EngineRate());
      s.EnableBlockOverlap(false);
      mRecorderPlaying.store(1);
      break;
    }
    case kRecorderFileLength: {
      double ms = s.GetDurationMs();
      const std::string path = r.fileName.path();
      // A duration of 0 from the stream leads to the file itself, which is opened just to ask for
      // its length. Whatever fails there counts as 0 s.
      if (ms == 0.0 && platform::isRegularFile(path)) {
        try {
          EPtr<IAudioFile> file = OpenAudioFileForReading(r.fileName, 0);
          ms = file->GetDurationMs();
        } catch (const TMessageError& e) {
          ShowMessageTextOk(e.what());
          ms = 0.0;
        } catch (const std::exception&) {
          // A file without frames (a recording stopped before it wrote any) is 0 s long.
          ms = 0.0;
        }
      }
      r.value2 = static_cast<float>(ms * 0.001);
      break;
    }
    case kRecorderNewFile: {
      if (state != THDStreaming::kIdle) break;
      std::string folder;
      if (!FolderOf(r.fileName, folder)) {
        ShowMessageTextOk("Error: Please choose a valid Directory!");
        break;
      }
      VM::QB::FileName file(folder);
      std::string name = kNewFileName;
      // Ends at the first free name: with "untitled Audiofile.wav" and "untitled Audiofile1.wav"
      // present the result is "untitled Audiofile2.wav". No file is created; the name goes back in
      // the record.
      for (int32_t n = 1;; ++n) {
        file.setFileName(name);
        file.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
        file.setExtensionFromType();
        if (!platform::entryExists(file.path())) break;
        name = kNewFileName + std::to_string(n);
      }
      r.fileName = file;
      break;
    }
    case kRecorderUpdateStatus:
      // Unlike the Player's end, this one lets go of the file and leaves the stream idle. The
      // command stops here because the state read at its top no longer holds after Reset.
      if (mRecorderAtEnd.load() != 0) {
        mRecorderPlaying.store(0);
        if (!WaitForBlock("Recorder")) break;
        mRecorderAtEnd.store(0);
        s.Reset(true);
        r.flag4 = 0;
        r.flag5 = 0;
        break;
      }
      r.flag4 = 0;
      if (state == THDStreaming::kPlaying) {
        r.flag0 = 0;
        r.flag2 = IsRecorderArmed();
        r.flag1 = 1;
        r.flag5 = 1;
        r.value1 = static_cast<float>(mRecorderPosition.load() / s.GetSampleRate());
      } else {
        r.flag0 = IsRecorderWriting() || IsRecorderArmed();
        r.flag2 = IsRecorderArmed();
        r.flag1 = 0;
        if (state == THDStreaming::kRecording) {
          const TStreamStatus* st = s.GetStreamStatus();
          if (mWaitClockStart.load() != 0) r.flag4 = mClockStarted.load() != 0 ? kWaitingForOffset : kWaitingForTransport;
          // Added as a bit beside the waiting reason: a paused take that waits for the transport
          // again gives 1 | 4 = 5.
          if (mTakeBegun.load() != 0) r.flag4 |= kTakeBegun;
          r.flag5 = 1;
          r.value1 = st != nullptr ? static_cast<float>(st->framesWritten / EngineRate()) : 0.0f;
        } else {
          r.value1 = static_cast<float>(s.GetDurationMs() * 0.001);
          r.flag5 = 0;
        }
      }
      break;
    case kRecorderRename: {
      if (state != THDStreaming::kIdle || IsRecorderWriting()) {
        ShowMessageTextOk("The File cannot be renamed because it is in use.");
        break;
      }
      // The new name is a file name in the current folder, never a path.
      const std::string& name = r.newName;
      if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
        ShowMessageTextOk("The file cannot be renamed to \"" + name + "\": a file name without a folder is needed.");
        break;
      }
      const std::string current = r.fileName.path();
      // The new name takes the extension of the file's type: the current one, else WAV.
      VM::QB::FileName renamed(r.fileName);
      const std::string extension = r.fileName.extension();
      renamed.setFileName(name);
      // An extension of one character would be a bare dot. With "take.wav" as the current file,
      // the new name "solo" becomes "solo.wav".
      if (extension.size() > 1 && extension != ".*") {
        renamed.setExtension(extension, true);
      } else {
        renamed.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
        renamed.setExtensionFromType();
      }
      if (!platform::isRegularFile(current)) {
        r.fileName = renamed;
        mRecorderFileName = renamed;
        break;
      }
      const std::string target = renamed.path();
      std::string lowerA = current, lowerB = target;
      std::transform(lowerA.begin(), lowerA.end(), lowerA.begin(), ::tolower);
      std::transform(lowerB.begin(), lowerB.end(), lowerB.begin(), ::tolower);
      // Paths that differ in letter case alone end the command silently with the old name. On a
      // file system that ignores case, the entry check below would otherwise find the file itself
      // and ask to overwrite it.
      if (lowerA == lowerB) break;
      if (UsedByPlayer(current)) {
        ShowMessageTextOk("The file cannot be renamed because it is used by the Player.");
        break;
      }
      if (UsedByPlayer(target)) {
        ShowMessageTextOk("The file cannot be renamed because a file with the new name is used by the Player.");
        break;
      }
      if (platform::entryExists(target) &&
          ShowMessageText("Overwrite already existing " + target + " (will delete its contents)?", kButtonsOkCancel) !=
              kAnswerOk)
        break;
      // One step: the existing file is replaced by the move, so a failed move loses nothing.
      if (!platform::renameReplace(current, target)) {
        ShowMessageTextOk("The file " + current + " cannot be renamed to " + target + ".");
        break;
      }
      // Both names change after the move has succeeded, so a refusal, a cancel or a failed move
      // leaves them pointing at the file that still exists.
      r.fileName = renamed;
      mRecorderFileName = renamed;
      break;
    }
    default:
      break;
  }
}

// ---- block processing ----

void AudioEngineDecks::TransportStarted() {
  // The start offset counts from the transport's start, so this clock replaces the one taken at
  // Go.
  if (mWaitClockStart.load() != 0) {
    mRecordStartClock.store(static_cast<float>(mEngine.GetSongPosition()));
    mClockStarted.store(1);
  }
}

void AudioEngineDecks::TransportStopped() {
  if (mEngine.GetRecorderStopMode() == kStopClock && IsRecorderWriting()) {
    mRecorderWriting.store(0);
    mCountLoopLength.store(0);
    mRecorderArmed.store(1);
  }
}

void AudioEngineDecks::Frame(int32_t frame) {
  // The cheap relaxed loads come first because this runs per frame. Both requests are then taken
  // together; when a start is accepted, a stop from the same frame is dropped.
  if (mNoteStart.load(std::memory_order_relaxed) != 0 || mNoteStop.load(std::memory_order_relaxed) != 0) {
    const bool start = mNoteStart.exchange(0) != 0, stop = mNoteStop.exchange(0) != 0;
    if (start && IsRecorderArmed() && !IsRecorderWriting() && mpRecorderStream->GetState() == THDStreaming::kRecording) {
      mRecordStartClock.store(static_cast<float>(mEngine.GetSongPosition()));
      mWaitClockStart.store(0);
      mCountLoopLength.store(1);
      BeginWriting();
      mWriteFrom = frame;
    } else if (stop && IsRecorderWriting()) {
      mRecorderWriting.store(0);
      mCountLoopLength.store(0);
      mRecorderArmed.store(1);
      mWriteTo = frame;
    }
  }
  if (mWaitClockStart.load(std::memory_order_relaxed) == 0 && mCountLoopLength.load(std::memory_order_relaxed) == 0)
    return;
  const double position = mEngine.GetSongPosition();
  const double start = mRecordStartClock.load();
  if (mWaitClockStart.load() != 0) {
    // The song position runs 24 clocks to the beat: a start at clock 0 with offset 1 begins
    // writing at clock 24, this frame included.
    if (mClockStarted.load() == 0 || position < start + 24.0 * mEngine.GetRecorderStartPosition()) return;
    mWaitClockStart.store(0);
    mClockStarted.store(0);
    BeginWriting();
    mWriteFrom = frame;
    return;
  }
  // A loop length of 0 sets no length: the recording goes on until it is stopped.
  if (mEngine.GetRecorderStopMode() != kStopLoopLength || mEngine.GetRecorderLength() <= 0 || !IsRecorderWriting())
    return;
  // After a clock start, the stored clock is the transport's start and writing began the offset
  // later, so both are added: offset 1 and length 4 from clock 0 write from clock 24 to 120, which
  // is 96 clocks or 4 beats.
  const int32_t offset = mEngine.GetRecorderStartMode() == kStartClock ? mEngine.GetRecorderStartPosition() : 0;
  if (position >= start + 24.0 * (offset + mEngine.GetRecorderLength())) {
    mCountLoopLength.store(0);
    mRecorderWriting.store(0);
    mRecorderArmed.store(1);
    mWriteTo = frame;
  }
}

namespace {

// One deck's samples of this frame added to cells 0 and 1; the position steps by the ratio. A
// stream that gives nothing more marks the deck's end.
void AddStream(THDStreaming& stream, std::atomic<double>& position, const std::atomic<double>& ratio,
               std::atomic<uint8_t>& atEnd, float* cells) {
  // A stream whose start is still queued for its disk thread gives nothing yet: only a stream
  // that plays ends the deck when no frame comes, so a block right after Play cannot stop it.
  if (stream.GetState() != THDStreaming::kPlaying && stream.HasPendingJobs()) return;
  double pos = position.load(std::memory_order_relaxed);
  float l = 0.0f, r = 0.0f;
  const int32_t got = stream.ReadBlock(&l, &pos, 0);
  stream.ReadBlock(&r, &pos, 1);
  // The left channel's count alone decides the end. The mark stops nothing by itself: the deck
  // goes on being read until a status command deals with it.
  if (got == 0) atEnd.store(1);
  cells[0] += l;
  cells[1] += r;
  position.store(pos + ratio.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace

void AudioEngineDecks::AddDeckInput(float* cells, int32_t numCells) {
  if (numCells < 2) return;
  if (IsPlayerPlaying()) AddStream(*mpPlayerStream, mPlayerPosition, mPlayerRateRatio, mPlayerAtEnd, cells);
  if (IsRecorderPlaying()) AddStream(*mpRecorderStream, mRecorderPosition, mRecorderRateRatio, mRecorderAtEnd, cells);
}

void AudioEngineDecks::EndBlock(float* const* out, int32_t nOut, int32_t frames) {
  const int32_t from = std::clamp(mWriteFrom, 0, frames);
  // The range excludes its end. In a block of 64, a start at frame 10 writes 10 to 63, which is 54
  // frames; a stop at frame 20 writes 0 to 19. Without either and without writing, the end is -1
  // and nothing is written.
  const int32_t to = IsRecorderWriting() && !IsRecorderArmed() ? frames : std::min(mWriteTo, frames);
  // Reset before the early return, so that a block without usable outputs does not hand its range
  // on to the next one.
  mWriteFrom = 0;
  mWriteTo = -1;
  if (to <= from || nOut < 2 || out[0] == nullptr || out[1] == nullptr) return;
  mpRecorderStream->WriteBlock(to - from, out[0] + from, out[1] + from, 0);
}

void InstallEngineDecks() {
  SetEngineDecksFactory([](TAudioEngine& engine) -> std::unique_ptr<IEngineDecks> {
    return std::make_unique<AudioEngineDecks>(engine);
  });
}
