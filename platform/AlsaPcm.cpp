// AlsaPcm over alsa-lib; without the library every open fails with a clear text.
#include "platform/AlsaPcm.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"

#if QUORBEL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace platform {

PollWake::PollWake() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PollWake::~PollWake() {
  if (fd_ >= 0) close(fd_);
}

// Each call adds 1 to the eventfd's counter, so three signals before a Clear leave it at 3 and
// still count as one wake-up. The write must be exactly 8 bytes wide.
void PollWake::Signal() {
  const uint64_t one = 1;
  if (fd_ >= 0 && write(fd_, &one, sizeof one) < 0) debugOutput("PollWake: the signal was not written");
}

// One read returns the whole count and sets it to zero, however many signals came. With nothing
// signalled the non-blocking read fails at once, which is why its result is ignored.
void PollWake::Clear() {
  uint64_t count = 0;
  if (fd_ >= 0) (void)!read(fd_, &count, sizeof count);
}

// Leaves the signal in place: until Clear is called, further waits return true at once. A negative
// timeoutMs waits without limit.
bool PollWake::WaitFor(int timeoutMs) const {
  pollfd fd{fd_, POLLIN, 0};
  for (;;) {
    const int n = poll(&fd, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool PollWake::WaitUntil(int64_t monotonicNs) const {
  pollfd fd{fd_, POLLIN, 0};
  for (;;) {
    // The time left is worked out anew in each pass, so an interrupted wait does not push the
    // deadline back.
    const int64_t left = monotonicNs - monotonicNanoseconds();
    if (left <= 0) return false;
    // 2'500'000'000 ns left becomes 2 s and 500'000'000 ns; tv_nsec must stay below one second.
    const timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    const int n = ppoll(&fd, 1, &wait, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) continue;  // the clock is read again: the time may be up
    return n > 0;
  }
}

AlsaPcm::~AlsaPcm() { Close(); }

#if QUORBEL_HAVE_ALSA

namespace {

snd_pcm_t* Pcm(void* p) { return static_cast<snd_pcm_t*>(p); }
snd_pcm_stream_t Stream(AlsaDirection d) {
  return d == AlsaDirection::kPlayback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
}

// The library's own complaints (a PCM name it does not know, each missing card while it lists
// the PCMs, a capture file at its end) are dropped: the caller reports what failed once, with
// the error's text. The handler may run on a stream's thread, where nothing may allocate.
void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The stream's fixed sample layout on a fresh parameter set; 0 or the error.
int BaseFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw) {
  // Starts from everything the PCM can do and narrows it step by step; after a failure the later
  // steps are skipped and the first error is kept. Success may be a positive number, so it is
  // flattened to 0, which the probe compares against.
  int r = snd_pcm_hw_params_any(pcm, hw);
  if (r >= 0) r = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (r >= 0) r = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
  return r < 0 ? r : 0;
}

}  // namespace

void QuietAlsaLibrary() {
  // The static's initializer runs once even when several threads arrive together, so the handler
  // is installed a single time and each caller may simply call this first.
  static const bool done = [] { return snd_lib_error_set_handler(&DropAlsaError) == 0; }();
  (void)done;
}

bool AlsaIsAvailable() { return true; }

std::string AlsaErrorText(int error) { return snd_strerror(error); }

std::vector<AlsaPcmHint> ListAlsaPcms() {
  QuietAlsaLibrary();
  std::vector<AlsaPcmHint> list;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) return list;
  for (void** h = hints; *h != nullptr; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* io = snd_device_name_get_hint(*h, "IOID");  // null: both directions
    if (name != nullptr && name[0] != 0) {
      AlsaPcmHint hint;
      hint.name = name;
      hint.playback = io == nullptr || std::strcmp(io, "Output") == 0;
      hint.capture = io == nullptr || std::strcmp(io, "Input") == 0;
      list.push_back(std::move(hint));
    }
    // The library hands out both strings on the heap and the caller owns them; io may be null
    // here, which free accepts.
    std::free(name);
    std::free(io);
  }
  snd_device_name_free_hint(hints);
  return list;
}

AlsaProbe ProbeAlsaPcm(const std::string& name, AlsaDirection direction, const uint32_t* rates, uint32_t numRates,
                       uint32_t probeRate, uint32_t maxChannels) {
  QuietAlsaLibrary();
  AlsaProbe probe;
  snd_pcm_t* pcm = nullptr;
  probe.error = snd_pcm_open(&pcm, name.c_str(), Stream(direction), SND_PCM_NONBLOCK);
  if (probe.error < 0) return probe;
  const snd_pcm_type_t type = snd_pcm_type(pcm);
  probe.unclocked = type == SND_PCM_TYPE_NULL || type == SND_PCM_TYPE_FILE;
  snd_pcm_hw_params_t* base = nullptr;
  snd_pcm_hw_params_t* test = nullptr;
  snd_pcm_hw_params_alloca(&base);
  snd_pcm_hw_params_alloca(&test);
  if (BaseFormat(pcm, base) == 0) {
    // The mask has 32 bits, so rates past the 32nd are not tested. With rates {44100, 48000,
    // 96000} and only the first two accepted, the mask is 0b011.
    for (uint32_t i = 0; i < numRates && i < 32; ++i) {
      // Fixing the channels narrows the set, so each test needs a fresh copy of base; otherwise
      // one round's choice would limit the next.
      snd_pcm_hw_params_copy(test, base);
      if (snd_pcm_hw_params_set_channels(pcm, test, 2) == 0 && snd_pcm_hw_params_test_rate(pcm, test, rates[i], 0) == 0)
        probe.rateMask |= 1u << i;
    }
    // Channel counts start at 1 and bits at 0: a PCM that takes 1, 2 and 8 channels gives bits 0,
    // 1 and 7, or 0x83.
    for (uint32_t n = 1; n <= maxChannels && n <= 32; ++n) {
      snd_pcm_hw_params_copy(test, base);
      if (snd_pcm_hw_params_set_rate(pcm, test, probeRate, 0) == 0 && snd_pcm_hw_params_test_channels(pcm, test, n) == 0)
        probe.channelMask |= 1u << (n - 1);
    }
  }
  snd_pcm_close(pcm);
  return probe;
}

int AlsaPcm::Open(const std::string& name, AlsaDirection direction, uint32_t channels, uint32_t& rate,
                  uint32_t periodFrames, uint32_t periods) {
  Close();
  QuietAlsaLibrary();
  if (channels == 0 || periodFrames == 0 || periods == 0) return -EINVAL;
  snd_pcm_t* pcm = nullptr;
  int r = snd_pcm_open(&pcm, name.c_str(), Stream(direction), SND_PCM_NONBLOCK);
  if (r < 0) return r;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_uframes_t period = periodFrames;
  // Widened before the multiplication; 256 frames times 3 periods asks for 768.
  snd_pcm_uframes_t buffer = snd_pcm_uframes_t(periodFrames) * periods;
  unsigned int actualRate = rate;
  r = BaseFormat(pcm, hw);
  if (r >= 0) r = snd_pcm_hw_params_set_channels(pcm, hw, channels);
  if (r >= 0) r = snd_pcm_hw_params_set_rate_near(pcm, hw, &actualRate, nullptr);
  if (r >= 0) r = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
  if (r >= 0) r = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
  if (r >= 0) r = snd_pcm_hw_params(pcm, hw);
  // The buffer is read back after the set is applied, because the granted size may differ from the
  // request; the start threshold and GetBufferFrames rely on the real one.
  if (r >= 0) r = snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  if (r >= 0 && buffer < periodFrames) r = -EINVAL;  // a block would never fit
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (r >= 0) r = snd_pcm_sw_params_current(pcm, sw);
  if (r >= 0) r = snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames);
  // Playback starts by itself once the whole buffer is queued, for example 768 frames, which gives
  // it the most reserve against an xrun. For capture a threshold of 1 lets the first read of a
  // frame or more start the stream.
  if (r >= 0)
    r = snd_pcm_sw_params_set_start_threshold(pcm, sw, direction == AlsaDirection::kPlayback ? buffer : 1);
  if (r >= 0) r = snd_pcm_sw_params(pcm, sw);
  if (r >= 0) r = snd_pcm_prepare(pcm);
  const int count = r >= 0 ? snd_pcm_poll_descriptors_count(pcm) : 0;
  if (r >= 0 && count < 0) r = count;
  if (r < 0) {
    snd_pcm_close(pcm);
    return r;
  }
  // The extra slot is for the wake descriptor. Sizing the vector here is what lets Wait run
  // without allocating.
  fds_.assign(size_t(count) + 1, pollfd{-1, 0, 0});
  snd_pcm_poll_descriptors(pcm, fds_.data(), static_cast<unsigned int>(count));
  // Reached when no step failed: on an error the members stay closed and the caller's rate is
  // untouched.
  pcm_ = pcm;
  direction_ = direction;
  bufferFrames_ = static_cast<uint32_t>(buffer);
  rate = actualRate;
  return 0;
}

int AlsaPcm::Close() {
  if (pcm_ == nullptr) return 0;
  const int r = snd_pcm_close(Pcm(pcm_));
  pcm_ = nullptr;
  bufferFrames_ = 0;
  fds_.clear();
  return r < 0 ? r : 0;
}

int AlsaPcm::Wait(int wakeFd, int timeoutMs) {
  if (pcm_ == nullptr) return -EBADFD;
  const size_t count = fds_.size() - 1;
  // Rewritten on every call since wakeFd may change; poll skips a negative descriptor, so -1 never
  // reports anything.
  fds_[count] = pollfd{wakeFd, POLLIN, 0};
  for (;;) {
    const int n = poll(fds_.data(), fds_.size(), timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    // A time-out and a wake-up both give 0, and a wake-up wins over a ready device, so a stop
    // request is not held up by a stream that is always ready.
    if (n == 0 || (fds_[count].revents & POLLIN) != 0) return 0;
    unsigned short revents = 0;
    // The raw events of the descriptors need not match the stream's direction, so the library
    // translates them into what they mean for the PCM.
    const int r = snd_pcm_poll_descriptors_revents(Pcm(pcm_), fds_.data(), static_cast<unsigned int>(count), &revents);
    if (r < 0) return r;
    // The state tells which error it was: -EPIPE and -ESTRPIPE are the two codes Recover acts on,
    // while -ENODEV would come back from it unchanged.
    if ((revents & POLLERR) != 0) {
      const snd_pcm_state_t state = snd_pcm_state(Pcm(pcm_));
      if (state == SND_PCM_STATE_XRUN) return -EPIPE;
      if (state == SND_PCM_STATE_SUSPENDED) return -ESTRPIPE;
      if (state == SND_PCM_STATE_DISCONNECTED) return -ENODEV;
    }
    if ((revents & (POLLOUT | POLLIN)) != 0) return 1;
    // The descriptors woke without the stream being ready: wait again.
  }
}

long AlsaPcm::Write(const int16_t* samples, uint32_t frames) {
  if (pcm_ == nullptr) return -EBADFD;
  return snd_pcm_writei(Pcm(pcm_), samples, frames);
}

long AlsaPcm::Read(int16_t* samples, uint32_t frames) {
  if (pcm_ == nullptr) return -EBADFD;
  return snd_pcm_readi(Pcm(pcm_), samples, frames);
}

int AlsaPcm::Recover(int error) {
  if (pcm_ == nullptr) return -EBADFD;
  snd_pcm_t* pcm = Pcm(pcm_);
  // Any other error passes through untouched, so the caller gets it back as the result.
  int r = error;
  if (error == -ESTRPIPE) {
    // The system resumes the device in its own time; a PCM that cannot resume is prepared.
    for (int tries = 0; tries < 100 && (r = snd_pcm_resume(pcm)) == -EAGAIN; ++tries) usleep(10000);
    // Reached when resuming failed or still gave -EAGAIN after 100 tries of 10 ms, about one
    // second during which the calling thread sleeps.
    if (r < 0) r = snd_pcm_prepare(pcm);
  } else if (error == -EPIPE) {
    r = snd_pcm_prepare(pcm);
  }
  // Playback is not started here: its start threshold does that once the caller has refilled the
  // buffer.
  if (r >= 0 && direction_ == AlsaDirection::kCapture) r = snd_pcm_start(pcm);
  return r < 0 ? r : 0;
}

int AlsaPcm::Start() { return pcm_ != nullptr ? snd_pcm_start(Pcm(pcm_)) : -EBADFD; }

int AlsaPcm::Drop() { return pcm_ != nullptr ? snd_pcm_drop(Pcm(pcm_)) : -EBADFD; }

long AlsaPcm::Delay() const {
  if (pcm_ == nullptr) return -EBADFD;
  snd_pcm_sframes_t delay = 0;
  const int r = snd_pcm_delay(Pcm(pcm_), &delay);
  return r < 0 ? r : delay;
}

#else  // without ALSA

void QuietAlsaLibrary() {}
bool AlsaIsAvailable() { return false; }
// The codes are negative and strerror wants the positive errno. -ENOSYS, which Open and the probe
// return in this build, gets the clear text.
std::string AlsaErrorText(int error) {
  return error == -ENOSYS ? "this program was built without ALSA" : std::strerror(-error);
}
std::vector<AlsaPcmHint> ListAlsaPcms() { return {}; }
AlsaProbe ProbeAlsaPcm(const std::string&, AlsaDirection, const uint32_t*, uint32_t, uint32_t, uint32_t) {
  AlsaProbe probe;
  probe.error = -ENOSYS;
  return probe;
}
int AlsaPcm::Open(const std::string&, AlsaDirection, uint32_t, uint32_t&, uint32_t, uint32_t) { return -ENOSYS; }
int AlsaPcm::Close() { return 0; }
int AlsaPcm::Wait(int, int) { return -EBADFD; }
long AlsaPcm::Write(const int16_t*, uint32_t) { return -EBADFD; }
long AlsaPcm::Read(int16_t*, uint32_t) { return -EBADFD; }
int AlsaPcm::Recover(int) { return -EBADFD; }
int AlsaPcm::Start() { return -EBADFD; }
int AlsaPcm::Drop() { return -EBADFD; }
long AlsaPcm::Delay() const { return -EBADFD; }

#endif

}  // namespace platform
