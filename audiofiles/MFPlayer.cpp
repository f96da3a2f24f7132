// The MIDI file player: loading into flat tables, positioning, stepping and held notes.
#include "audiofiles/MFPlayer.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "base/MessageBox.h"
#include "control/TQuorbel.h"
#include "platform/Files.h"
#include "platform/MidiMessage.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"

namespace {

// A read past the end of the file or of a track chunk, or bytes that cannot be read.
struct ReadError {
  std::string text;
};
// A limit of the tables was exceeded.
struct OutOfMemory {};
// Not a file of the standard's kind.
struct NotStandard {};

class ByteReader {
 public:
  ByteReader(std::span<const uint8_t> bytes, size_t pos, size_t end) : b_(bytes), pos_(pos), end_(end) {}
  bool AtEnd() const { return pos_ >= end_; }
  size_t Pos() const { return pos_; }
  uint8_t Byte() {
    if (pos_ >= end_) throw ReadError{"the data ends early"};
    return b_[pos_++];
  }
  uint32_t Be(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | Byte();
    return v;
  }
  void Skip(uint64_t n) {
    if (n > end_ - pos_) throw ReadError{"the data ends early"};
    pos_ += static_cast<size_t>(n);
  }
  // Variable-length number: at most four bytes.
  uint32_t Vlq() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = Byte();
      v = (v << 7) | (c & 0x7F);
      if ((c & 0x80) == 0) break;
    }
    return v;
  }

 private:
  std::span<const uint8_t> b_;
  size_t pos_, end_;
};

// The largest tick a file may reach: below the "no event" mark.
constexpr int64_t kMaxTick = TMFPlayer::kNoTick - 1;

struct Tables {
  std::vector<TMFPlayer::Event> events;
  std::vector<TMFPlayer::Tempo> tempos;
  std::vector<TMFPlayer::Track> tracks;
  int32_t length = 0;
  int32_t division = 0;
};

void Grow(const Tables& t) {
  if (t.events.size() + t.tempos.size() >= kMaxMidiEvents) throw OutOfMemory{};
}

void ReadTrack(ByteReader& r, Tables& t) {
  int64_t tick = 0;
  int32_t running = -1;  // no running status yet
  while (!r.AtEnd()) {
    tick += r.Vlq();
    if (tick > kMaxTick) throw ReadError{"an event time is out of range"};
    const uint8_t status = r.Byte();
    if (status == 0xF0 || status == 0xF7) {
      r.Skip(r.Vlq());
      continue;
    }
    if (status == 0xFF) {
      const uint8_t type = r.Byte();
      const uint32_t len = r.Vlq();
      if (type == 0x2F && len == 0) break;
      if (type == 0x51 && len >= 3) {
        const uint32_t micros = r.Be(3);
        r.Skip(len - 3);
        // A tempo of zero would divide by zero: it is left out. The fraction of the BPM is kept
        // (652174 us is 92 BPM, not 91).
        if (micros != 0) {
          Grow(t);
          t.tempos.push_back({static_cast<int32_t>(tick), static_cast<float>(60000000.0 / micros)});
        }
      } else {
        r.Skip(len);
      }
      continue;
    }
    Grow(t);
    TMFPlayer::Event e;
    e.tick = static_cast<int32_t>(tick);
    uint32_t length;
    if (status < 0x80) {
      if (running < 0) throw ReadError{"a data byte has no running status"};
      e.status = static_cast<uint8_t>(running);
      e.data1 = status;
      length = platform::MidiMessageLength(e.status);
      if (length >= 3) e.data2 = r.Byte();
    } else {
      running = status;
      e.status = status;
      length = platform::MidiMessageLength(status);
      if (length >= 2) e.data1 = r.Byte();
      if (length >= 3) e.data2 = r.Byte();
    }
    t.events.push_back(e);
  }
  t.length = std::max(t.length, static_cast<int32_t>(tick));
}

void ReadTables(std::span<const uint8_t> bytes, Tables& t) {
  if (bytes.size() > kMaxMidiFileBytes) throw OutOfMemory{};
  ByteReader r(bytes, 0, bytes.size());
  if (bytes.size() < 4 || r.Be(4) != 0x4D546864 /* MThd */) throw NotStandard{};
  const uint32_t headerLength = r.Be(4);
  r.Be(2);  // format: every format is read as a set of tracks
  const uint32_t trackCount = r.Be(2);
  const uint32_t division = r.Be(2);
  // SMPTE time (high bit) and a division of 0 give no ticks per quarter note.
  if (division == 0 || (division & 0x8000) != 0) throw NotStandard{};
  if (trackCount > static_cast<uint32_t>(kMaxMidiTracks)) throw OutOfMemory{};
  if (headerLength > 6) r.Skip(headerLength - 6);
  t.division = static_cast<int32_t>(division);
  t.tracks.reserve(trackCount);
  while (t.tracks.size() < trackCount) {
    const uint32_t id = r.Be(4);
    const uint32_t length = r.Be(4);
    const size_t begin = r.Pos();
    r.Skip(length);
    if (id != 0x4D54726B /* MTrk */) continue;
    TMFPlayer::Track track;
    track.first = track.next = static_cast<int32_t>(t.events.size());
    ByteReader chunk(bytes, begin, begin + length);
    ReadTrack(chunk, t);
    track.last = static_cast<int32_t>(t.events.size()) - 1;
    t.tracks.push_back(track);
  }
}

}  // namespace

TMFPlayer::TMFPlayer(TEnsemble* ensemble) : mpEnsemble(ensemble) {
  // The ensemble's owner is its owner for life: its switches are read directly.
  const IEnsembleOwner* owner = ensemble != nullptr ? ensemble->GetOwner() : nullptr;
  mpSwitches = owner != nullptr ? owner->GetMidiFileSwitches() : nullptr;
}

void TMFPlayer::Send(uint8_t status, uint8_t data1, uint8_t data2) {
  if (mpEnsemble != nullptr) mpEnsemble->DispatchMidi(0, (status & 0x70) >> 4, status & 0x0F, data1, data2);
}

void TMFPlayer::SetEngineTempo(float bpm) {
  if (IAudioEngine* engine = mpEnsemble != nullptr ? mpEnsemble->GetEngine() : nullptr) engine->SetTempo(bpm);
}

void TMFPlayer::NotesOff() {
  for (Note& n : mHeldNotes) {
    if (n.velocity == 0) continue;
    Send(static_cast<uint8_t>(n.status & 0x0F), n.note, 0);
    n = Note{};
  }
}

void TMFPlayer::Clear() {
  mEvents.clear();
  mTempos.clear();
  mTracks.clear();
  mTrackCount = mTempoCount = mTempoIndex = mLength = mTick = mLoopCount = 0;
}

void TMFPlayer::SetDivision(int32_t ticksPerQuarter) {
  if (ticksPerQuarter > 0) mClocksPerTick = 24.0f / static_cast<float>(ticksPerQuarter);
}

bool TMFPlayer::SetLoop(int32_t loop) {
  mLoop = loop;
  const bool counted = mLoopCount != 0;
  mLoopCount = 0;
  return counted;
}

void TMFPlayer::Stop() { NotesOff(); }

void TMFPlayer::Rewind() {
  NotesOff();
  mTick = 0;
  for (Track& t : mTracks) t.next = t.first;
  mTempoIndex = 0;
}

void TMFPlayer::Reset() {
  mTick = 0;
  mTempoIndex = 0;
  if (!IsLoaded()) return;
  for (Track& t : mTracks) t.next = t.first;
  NotesOff();
}

double TMFPlayer::SetPosition(double clocks) {
  if (!IsLoaded() || mLength == 0) return clocks;
  const double clamped = std::clamp(clocks, 0.0, 1e12);
  int64_t t = static_cast<int64_t>(mDivision) * static_cast<int64_t>(clamped) / 24;
  const int64_t count = t / mLength;
  mLoopCount = static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
  if (mLoop) t -= static_cast<int64_t>(mLength) * count;
  t = std::min<int64_t>(t, kNoTick);
  mTick = static_cast<int32_t>(t);
  for (Track& tr : mTracks) {
    tr.next = tr.first;
    while (tr.next <= tr.last && mEvents[tr.next].tick < t) ++tr.next;
  }
  if (mTempoCount > 0) {
    mTempoIndex = 0;
    while (mTempoIndex < mTempoCount && mTempos[mTempoIndex].tick < t) ++mTempoIndex;
    if (mTempoIndex > 0) SetEngineTempo(mTempos[mTempoIndex - 1].bpm);
  }
  mTime = static_cast<float>(clocks);
  return clocks;
}

void TMFPlayer::FindNextEvent() {
  if (!IsPlaying() || !IsLoaded()) return;
  int32_t next = mTempoIndex < mTempoCount ? mTempos[mTempoIndex].tick : kNoTick;
  for (const Track& tr : mTracks)
    if (tr.next <= tr.last) next = std::min(next, mEvents[tr.next].tick);
  // The end of the file is a step of its own, looping or not: notes still held sound until
  // then, however long before it the last event lies.
  next = std::min(next, mLength);
  mTick = next;
  const double passes = mLoop ? static_cast<double>(mLoopCount) * mLength : 0.0;
  mTime = static_cast<float>((static_cast<double>(next) + passes) * mClocksPerTick);
}

void TMFPlayer::Step() {
  if (!IsPlaying() || !IsLoaded()) return;
  while (mTempoIndex < mTempoCount && mTempos[mTempoIndex].tick == mTick) {
    if (mIgnoreTempo == 0) SetEngineTempo(mTempos[mTempoIndex].bpm);
    ++mTempoIndex;
  }
  for (Track& tr : mTracks) {
    for (; tr.next <= tr.last && mEvents[tr.next].tick == mTick; ++tr.next) {
      const Event& e = mEvents[tr.next];
      Send(e.status, e.data1, e.data2);
      const int32_t kind = e.status & 0xF0;
      if (kind == 0x90 && e.data2 > 0) {
        for (Note& n : mHeldNotes) {
          if (n.velocity != 0) continue;
          n = Note{mTick, e.status, e.data1, e.data2};
          break;
        }
      } else if (kind == 0x80 || kind == 0x90) {
        for (Note& n : mHeldNotes) {
          if (n.velocity == 0 || (n.status & 0x0F) != (e.status & 0x0F) || n.note != e.data1) continue;
          n = Note{};
          break;
        }
      }
    }
  }
  if (mTick < mLength) {
    FindNextEvent();
    return;
  }
  // The events of the end tick are out (the last note offs usually share it with the end of
  // the track): only now does the file end. A file of length 0 cannot loop: it would play its
  // first tick on every sample.
  if (mLoop != 0 && mLength > 0) {
    // The time stays: the end of this pass is the start of the next, whose first tick plays at
    // the next sample tick.
    ++mLoopCount;
    Rewind();
  } else {
    // The player stays at the end; no time is due any more.
    NotesOff();
    mTime = static_cast<float>(static_cast<double>(kNoTick) * mClocksPerTick);
  }
}

bool TMFPlayer::LoadBytes(std::span<const uint8_t> bytes, const std::string& path) {
  mTempoCount = 0;
  mLength = 0;
  Tables t;
  std::string message;
  try {
    ReadTables(bytes, t);
  } catch (const NotStandard&) {
    message = "Not a Standard Midi File!";
  } catch (const OutOfMemory&) {
    message = "Not enough memory";
  } catch (const std::bad_alloc&) {
    message = "Not enough memory";
  } catch (const ReadError& e) {
    message = "Error while reading midi file " + path + ": " + e.text;
  }
  if (!message.empty()) {
    // Incomplete tables are never stepped through: the player is left empty.
    Clear();
    ShowMessageTextOk(message);
    return false;
  }
  // Notes still held keep their records: the transport's next reset ends them.
  mEvents = std::move(t.events);
  mTempos = std::move(t.tempos);
  mTracks = std::move(t.tracks);
  mTrackCount = static_cast<int32_t>(mTracks.size());
  mTempoCount = static_cast<int32_t>(mTempos.size());
  mTempoIndex = 0;
  mLength = t.length;
  mDivision = t.division;
  SetDivision(mDivision);
  // A new file starts at 0, also where no transport reset reaches the player (its hooks not
  // attached to an engine): the end of an earlier file does not carry over.
  mTick = 0;
  mLoopCount = 0;
  mTime = 0.0f;
  return true;
}

bool TMFPlayer::LoadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!platform::entryExists(path)) {
    error = "the file does not exist";
  } else if (!platform::isRegularFile(path)) {
    error = "it is not a file";
  } else {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (!in || size < 0) {
      error = "the file cannot be opened";
    } else if (static_cast<uint64_t>(size) > kMaxMidiFileBytes) {
      Clear();
      ShowMessageTextOk("Not enough memory");
      return false;
    } else {
      in.seekg(0);
      bytes.resize(static_cast<size_t>(size));
      in.read(reinterpret_cast<char*>(bytes.data()), size);
      if (!in) error = "the file cannot be read";
    }
  }
  if (!error.empty()) {
    Clear();
    ShowMessageTextOk("Error while reading midi file " + path + ": " + error);
    return false;
  }
  return LoadBytes(bytes, path);
}

void InstallMidiFilePlayer() {
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.createMidiFilePlayer = [](TEnsemble* ensemble) { return new TMFPlayer(ensemble); };
  hooks.deleteMidiFilePlayer = [](TMFPlayer* player) { delete player; };
  SetEnsembleHooks(hooks);
  // The root controller's MIDI file commands reach the player through these.
  TQuorbelMidiFileRoutines routines;
  routines.load = [](TEnsemble& e, const std::string& path) {
    TMFPlayer* p = e.GetMidiFilePlayer();
    if (p == nullptr) ShowMessageTextOk("The MIDI file " + path + " cannot be loaded: the ensemble has no MIDI file player.");
    return p != nullptr && p->LoadFile(path);
  };
  routines.getLoop = [](const TEnsemble& e) { return e.GetMidiFilePlayer() != nullptr ? e.GetMidiFilePlayer()->GetLoop() : 0; };
  routines.setLoop = [](TEnsemble& e, int32_t loop) {
    if (TMFPlayer* p = e.GetMidiFilePlayer()) p->SetLoop(loop);
  };
  routines.getIgnoreTempo = [](const TEnsemble& e) {
    return e.GetMidiFilePlayer() != nullptr ? e.GetMidiFilePlayer()->GetIgnoreTempo() : 0;
  };
  routines.setIgnoreTempo = [](TEnsemble& e, int32_t ignore) {
    if (TMFPlayer* p = e.GetMidiFilePlayer()) p->SetIgnoreTempo(ignore);
  };
  SetMidiFileRoutines(routines);
}
