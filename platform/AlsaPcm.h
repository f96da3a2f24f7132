// AlsaPcm: one ALSA PCM stream, 16-bit little-endian interleaved, non-blocking, waited for
// through its poll descriptors together with a wake-up descriptor of the owner; plus the PCM
// list and the format probes. Without the ALSA library every open fails with a clear text.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// False when this build was made without the ALSA library.
bool AlsaIsAvailable();
// The library's own complaints on standard error are dropped from here on: callers report
// what failed once, with the error's text.
void QuietAlsaLibrary();
// ALSA's text for a negative error code.
std::string AlsaErrorText(int error);

enum class AlsaDirection { kPlayback, kCapture };

// A PCM the configuration lists (`snd_device_name_hint`), with the directions it serves.
struct AlsaPcmHint {
  std::string name;
  bool playback = false;
  bool capture = false;
};
std::vector<AlsaPcmHint> ListAlsaPcms();

// What a PCM accepts in 16-bit interleaved samples, tested without keeping it open: bit i of
// rateMask for rates[i] in stereo; bit n - 1 of channelMask for n channels at probeRate.
struct AlsaProbe {
  int error = 0;            // 0, or why the PCM could not be opened
  uint32_t rateMask = 0;
  uint32_t channelMask = 0;
  bool unclocked = false;   // the PCM takes frames as fast as they come (null, a file)
};
AlsaProbe ProbeAlsaPcm(const std::string& name, AlsaDirection direction, const uint32_t* rates, uint32_t numRates,
                       uint32_t probeRate, uint32_t maxChannels);

// A descriptor that a poll wakes on once it is signalled, until it is cleared: the stop request
// of a stream's thread, or its report that it has finished.
class PollWake {
 public:
  PollWake();
  ~PollWake();
  PollWake(const PollWake&) = delete;
  PollWake& operator=(const PollWake&) = delete;

  void Signal();
  void Clear();
  // True once signalled, false when the time ran out first.
  bool WaitFor(int timeoutMs) const;
  // Waits until signalled or until CLOCK_MONOTONIC reads `monotonicNs`; true when signalled.
  bool WaitUntil(int64_t monotonicNs) const;
  int GetFd() const { return fd_; }

 private:
  int fd_ = -1;
};

class AlsaPcm {
 public:
  AlsaPcm() = default;
  ~AlsaPcm();  // closes
  AlsaPcm(const AlsaPcm&) = delete;
  AlsaPcm& operator=(const AlsaPcm&) = delete;

  // Opens the PCM and sets it up: the channels, the rate (the nearest the PCM takes, written
  // back), periods near `periodFrames` and a buffer near `periods` of them, which must hold at
  // least one period of that size. A wait ends once `periodFrames` frames can be moved; a
  // playback stream starts once its buffer is full. 0 or a negative error code.
  int Open(const std::string& name, AlsaDirection direction, uint32_t channels, uint32_t& rate,
           uint32_t periodFrames, uint32_t periods);
  // Closes without draining; 0 or the error of the close. Nothing when not open.
  int Close();
  bool IsOpen() const { return pcm_ != nullptr; }
  uint32_t GetBufferFrames() const { return bufferFrames_; }

  // The stream's own thread from here on: these neither allocate nor lock (beyond ALSA's own).
  // Waits until `periodFrames` frames can be moved or `wakeFd` becomes readable (-1: none):
  // 1 ready, 0 woken, or a negative error (-EPIPE after an xrun).
  int Wait(int wakeFd, int timeoutMs);
  // Moves up to `frames` frames: the number moved, -EAGAIN when none can be moved now, or a
  // negative error (-EPIPE xrun, -ESTRPIPE suspended).
  long Write(const int16_t* samples, uint32_t frames);
  long Read(int16_t* samples, uint32_t frames);
  // After -EPIPE: prepares again; after -ESTRPIPE: resumes (or prepares where the PCM cannot
  // resume). A capture stream is started again. 0 or the error.
  int Recover(int error);
  int Start();
  // Stops at once, dropping what is queued.
  int Drop();
  // Frames between the application and what is heard now, or a negative error. Any thread.
  long Delay() const;

 private:
  void* pcm_ = nullptr;                 // snd_pcm_t
  AlsaDirection direction_ = AlsaDirection::kPlayback;
  uint32_t bufferFrames_ = 0;
  std::vector<pollfd> fds_;              // the PCM's descriptors, then the wake-up one
};

}  // namespace platform
