// JackClient over libjack; without the library every open fails with a clear message.
#include "platform/JackClient.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DebugOutput.h"

#if QUORBEL_HAVE_JACK
#include <jack/jack.h>
#include <jack/midiport.h>
#endif

namespace platform {

JackClient::JackClient() = default;

JackClient::~JackClient() { Close(); }

IJackCallback::~IJackCallback() {
  if (mServedBy == nullptr) return;
  // The owner should have closed the client before the callback's destruction began (a buffer
  // switch may already have run into it); closing here keeps any later one out.
  if (mServedBy->IsActive()) debugOutput("JackClient: a callback was destroyed while its client was active");
  mServedBy->Close();
}

#if QUORBEL_HAVE_JACK

namespace {

jack_client_t* Client(void* p) { return static_cast<jack_client_t*>(p); }
jack_port_t* Port(void* p) { return static_cast<jack_port_t*>(p); }

// Set on the thread that is opening a client: the library's complaints while it looks for a
// server are dropped, since the caller gets one message that says what failed.
thread_local bool tOpening = false;
// The JACK library's client opening is not safe to run on two threads of one process at once
// (an open that overlaps another may wait forever inside the library): opens take turns.
std::mutex gOpenTurn;

// The library reports its own errors through a global function; they go to the trace output.
// Informational lines are dropped.
void InstallLibraryMessageHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function([](const char* text) {
      if (!tOpening) debugOutput(std::string("jack: ") + text);
    });
    jack_set_info_function([](const char*) {});
  });
}

std::string ServerLabel(const std::string& name) {
  if (!name.empty()) return name;
  const char* env = std::getenv("JACK_DEFAULT_SERVER");
  return env != nullptr && *env != '\0' ? env : "default";
}

// The first reason of an open failure, as a user reads it.
std::string OpenFailureText(int status, const std::string& client, const std::string& server) {
  const std::string where = "the JACK server \"" + server + "\"";
  if (status & JackServerFailed) return "cannot connect to " + where + ": no server is running";
  if (status & JackVersionError) return where + " speaks another protocol version than this program";
  if (status & JackNameNotUnique) return "the JACK client name \"" + client + "\" is taken";
  if (status & JackShmFailure) return "cannot reach the shared memory of " + where;
  if (status & JackInvalidOption) return where + " refused the client's options";
  if (status & JackClientZombie) return where + " has thrown the client out";
  return "cannot open a client of " + where + " (status " + std::to_string(status) + ")";
}

// Whether the server's request socket exists. The JACK library opens its metadata store before
// it looks for the server, and a store left half made by a killed process costs it seconds of
// retries; with no socket there is no server to find, so the open fails at once. A promiscuous
// server names its socket after a group, so there the library is asked.
bool ServerSocketMayExist(const std::string& server) {
  if (std::getenv("JACK_PROMISCUOUS_SERVER") != nullptr) return true;
  const std::string path = "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool JackClient::IsAvailable() { return true; }

bool JackClient::Open(const JackClientOptions& options, IJackCallback* callback, std::string& error) {
  Close();
  if (callback != nullptr && callback->mServedBy != nullptr)
    return error = "the JACK callback already serves another client", false;
  const int maxName = jack_client_name_size() - 1;
  if (options.clientName.empty() || static_cast<int>(options.clientName.size()) > maxName)
    return error = "a JACK client name has 1 to " + std::to_string(maxName) + " characters", false;
  if (options.numInputs < 0 || options.numInputs > kMaxPorts || options.numOutputs < 0 ||
      options.numOutputs > kMaxPorts)
    return error = "a JACK client has 0 to " + std::to_string(kMaxPorts) + " audio ports each way", false;
  InstallLibraryMessageHandlers();

  if (!ServerSocketMayExist(ServerLabel(options.serverName))) {
    error = OpenFailureText(JackServerFailed, options.clientName, ServerLabel(options.serverName));
    return false;
  }
  // Never start a server: a missing one is an error the user sees, not a process we spawn.
  int flags = JackNoStartServer;
  if (!options.serverName.empty()) flags |= JackServerName;
  jack_status_t status{};
  std::unique_lock<std::mutex> turn(gOpenTurn);
  tOpening = true;
  jack_client_t* client = options.serverName.empty()
                              ? jack_client_open(options.clientName.c_str(), static_cast<jack_options_t>(flags), &status)
                              : jack_client_open(options.clientName.c_str(), static_cast<jack_options_t>(flags), &status,
                                                 options.serverName.c_str());
  tOpening = false;
  turn.unlock();
  if (client == nullptr) {
    error = OpenFailureText(status, options.clientName, ServerLabel(options.serverName));
    return false;
  }
  mClient = client;
  mCallback = callback;
  if (callback != nullptr) callback->mServedBy = this;
  mName = jack_get_client_name(client);
  mShutDown.store(false, std::memory_order_release);
  mFrames.store(0, std::memory_order_release);
  mXruns.store(0, std::memory_order_release);
  mMidiDropped.store(0, std::memory_order_release);
  mSampleRate.store(static_cast<int32_t>(jack_get_sample_rate(client)), std::memory_order_release);
  mBufferSize.store(static_cast<int32_t>(jack_get_buffer_size(client)), std::memory_order_release);

  auto fail = [&](const std::string& text) {
    error = text;
    Close();
    return false;
  };
  for (int32_t i = 0; i < options.numInputs; ++i) {
    const std::string name = "in_" + std::to_string(i + 1);
    jack_port_t* p = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (p == nullptr) return fail("cannot register the JACK port " + name);
    mInputs.push_back(p);
  }
  for (int32_t i = 0; i < options.numOutputs; ++i) {
    const std::string name = "out_" + std::to_string(i + 1);
    jack_port_t* p = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (p == nullptr) return fail("cannot register the JACK port " + name);
    mOutputs.push_back(p);
  }
  if (options.midiInput) {
    mMidiIn = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (mMidiIn == nullptr) return fail("cannot register the JACK port midi_in");
  }
  // Everything the buffer switch touches exists before the first one.
  mInBuffers.assign(mInputs.size(), nullptr);
  mOutBuffers.assign(mOutputs.size(), nullptr);
  mMidiEvents.assign(kMaxMidiEvents, JackMidiEvent{});

  if (jack_set_process_callback(client, &JackClient::ProcessThunk, this) != 0 ||
      jack_set_sample_rate_callback(client, &JackClient::SampleRateThunk, this) != 0 ||
      jack_set_buffer_size_callback(client, &JackClient::BufferSizeThunk, this) != 0 ||
      jack_set_xrun_callback(client, &JackClient::XrunThunk, this) != 0)
    return fail("the JACK server refused the client's callbacks");
  // The library's threads of the client, named as the program's own threads are.
  jack_set_thread_init_callback(client, [](void*) { pthread_setname_np(pthread_self(), "jack client"); }, nullptr);
  jack_on_info_shutdown(
      client, [](jack_status_t code, const char* reason, void* arg) { ShutdownThunk(static_cast<int>(code), reason, arg); },
      this);
  return true;
}

bool JackClient::Activate(std::string& error) {
  if (mClient == nullptr) return error = "the JACK client is not open", false;
  if (WasShutDown()) return error = "the JACK server has gone away", false;
  if (mActive) return true;
  mStopping.store(false);
  if (jack_activate(Client(mClient)) != 0) return error = "the JACK server refused to activate the client", false;
  mActive = true;
  RestoreConnections();
  return true;
}

void JackClient::Deactivate() {
  if (mClient == nullptr || !mActive) return;
  // After a shutdown the server is gone and there is nothing to stop.
  if (!WasShutDown()) {
    KeepConnections();
    LetTheBlockEnd();
    jack_deactivate(Client(mClient));
  }
  mActive = false;
}

void JackClient::LetTheBlockEnd() {
  // Sequentially consistent on both sides: either the block sees mStopping, or this sees its
  // mInBlock and waits. A block lasts milliseconds; a server that stalled mid-block is waited
  // for at most 2 s.
  mStopping.store(true);
  for (int i = 0; i < 2000 && mInBlock.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void JackClient::KeepConnections() {
  mKept.clear();
  auto keep = [this](void* port, bool ownIsSource) {
    if (port == nullptr) return;
    const char** peers = jack_port_get_all_connections(Client(mClient), Port(port));
    if (peers == nullptr) return;
    for (size_t i = 0; peers[i] != nullptr; ++i)
      mKept.push_back({jack_port_short_name(Port(port)), peers[i], ownIsSource});
    jack_free(peers);
  };
  for (void* p : mOutputs) keep(p, true);
  for (void* p : mInputs) keep(p, false);
  keep(mMidiIn, false);
}

void JackClient::RestoreConnections() {
  mRestored = !mKept.empty();
  for (const KeptConnection& c : mKept) {
    const std::string own = mName + ":" + c.own;
    // A port the user switched off since, or a peer that has gone, is left out.
    if (jack_port_by_name(Client(mClient), own.c_str()) == nullptr) continue;
    if (c.ownIsSource)
      jack_connect(Client(mClient), own.c_str(), c.peer.c_str());
    else
      jack_connect(Client(mClient), c.peer.c_str(), own.c_str());
  }
  mKept.clear();
}

void JackClient::Close() {
  if (mClient == nullptr) return;
  Deactivate();
  jack_client_close(Client(mClient));
  mClient = nullptr;
  if (mCallback != nullptr) mCallback->mServedBy = nullptr;
  mCallback = nullptr;
  mInputs.clear();
  mOutputs.clear();
  mMidiIn = nullptr;
  mInBuffers.clear();
  mOutBuffers.clear();
  mMidiEvents.clear();
  mSampleRate.store(0, std::memory_order_release);
  mBufferSize.store(0, std::memory_order_release);
}

std::string JackClient::PortName(void* port) const {
  return port != nullptr ? std::string(jack_port_name(Port(port))) : std::string();
}

std::string JackClient::GetInputPortName(int32_t index) const {
  return index >= 0 && index < GetNumInputs() ? PortName(mInputs[static_cast<size_t>(index)]) : std::string();
}

std::string JackClient::GetOutputPortName(int32_t index) const {
  return index >= 0 && index < GetNumOutputs() ? PortName(mOutputs[static_cast<size_t>(index)]) : std::string();
}

std::string JackClient::GetMidiInputPortName() const { return PortName(mMidiIn); }

int32_t JackClient::GetOutputLatency() const {
  uint32_t most = 0;
  for (void* p : mOutputs) {
    if (p == nullptr) continue;
    jack_latency_range_t range{};
    jack_port_get_latency_range(Port(p), JackPlaybackLatency, &range);
    most = std::max(most, range.max);
  }
  return static_cast<int32_t>(most);
}

int32_t JackClient::GetInputLatency() const {
  uint32_t most = 0;
  for (void* p : mInputs) {
    if (p == nullptr) continue;
    jack_latency_range_t range{};
    jack_port_get_latency_range(Port(p), JackCaptureLatency, &range);
    most = std::max(most, range.max);
  }
  return static_cast<int32_t>(most);
}

bool JackClient::SetPortRegistered(bool output, int32_t index, bool registered, std::string& error) {
  std::vector<void*>& ports = output ? mOutputs : mInputs;
  if (mClient == nullptr) return error = "the JACK client is not open", false;
  if (mActive) return error = "a JACK port changes only while the client is not active", false;
  if (index < 0 || index >= static_cast<int32_t>(ports.size())) return error = "no such JACK port", false;
  void*& port = ports[static_cast<size_t>(index)];
  if ((port != nullptr) == registered) return true;
  if (!registered) {
    jack_port_unregister(Client(mClient), Port(port));
    port = nullptr;
    return true;
  }
  const std::string name = (output ? "out_" : "in_") + std::to_string(index + 1);
  port = jack_port_register(Client(mClient), name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                            output ? JackPortIsOutput : JackPortIsInput, 0);
  if (port == nullptr) return error = "cannot register the JACK port " + name, false;
  return true;
}

bool JackClient::IsPortRegistered(bool output, int32_t index) const {
  const std::vector<void*>& ports = output ? mOutputs : mInputs;
  return index >= 0 && index < static_cast<int32_t>(ports.size()) && ports[static_cast<size_t>(index)] != nullptr;
}

bool JackClient::Connect(const std::string& source, const std::string& destination, std::string& error) {
  if (mClient == nullptr) return error = "the JACK client is not open", false;
  const int r = jack_connect(Client(mClient), source.c_str(), destination.c_str());
  if (r == 0 || r == EEXIST) return true;
  error = "cannot connect the JACK port " + source + " to " + destination;
  return false;
}

int32_t JackClient::ConnectPhysicalPorts() {
  if (mClient == nullptr || mRestored) return 0;
  int32_t made = 0;
  // Pairs own ports with the physical ports of one kind and direction, in the server's order.
  auto pair = [&](const char* type, unsigned long direction, const std::vector<void*>& own, bool ownIsSource) {
    const char** physical = jack_get_ports(Client(mClient), nullptr, type, JackPortIsPhysical | direction);
    if (physical == nullptr) return;
    for (size_t i = 0; i < own.size() && physical[i] != nullptr; ++i) {
      if (own[i] == nullptr) continue;
      const std::string mine = PortName(own[i]);
      const int r = ownIsSource ? jack_connect(Client(mClient), mine.c_str(), physical[i])
                                : jack_connect(Client(mClient), physical[i], mine.c_str());
      if (r == 0) ++made;
    }
    jack_free(physical);
  };
  pair(JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, mOutputs, true);
  pair(JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, mInputs, false);
  if (mMidiIn != nullptr) pair(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, {mMidiIn}, false);
  return made;
}

int JackClient::ProcessThunk(uint32_t frames, void* arg) { return static_cast<JackClient*>(arg)->Process(frames); }

// The buffer switch: gathers the port buffers and the block's MIDI into storage made at open.
int JackClient::Process(uint32_t frames) {
  mInBlock.store(true);
  if (mStopping.load()) {
    for (void* p : mOutputs)
      if (p != nullptr) std::memset(jack_port_get_buffer(Port(p), frames), 0, sizeof(float) * frames);
    mInBlock.store(false);
    return 0;
  }
  JackBlock block;
  block.frames = static_cast<int32_t>(frames);
  block.numInputs = static_cast<int32_t>(mInputs.size());
  block.numOutputs = static_cast<int32_t>(mOutputs.size());
  for (size_t i = 0; i < mInputs.size(); ++i)
    mInBuffers[i] = mInputs[i] != nullptr ? static_cast<const float*>(jack_port_get_buffer(Port(mInputs[i]), frames))
                                          : nullptr;
  for (size_t i = 0; i < mOutputs.size(); ++i) {
    mOutBuffers[i] = mOutputs[i] != nullptr ? static_cast<float*>(jack_port_get_buffer(Port(mOutputs[i]), frames)) : nullptr;
    if (mOutBuffers[i] != nullptr) std::memset(mOutBuffers[i], 0, sizeof(float) * frames);
  }
  block.inputs = mInBuffers.data();
  block.outputs = mOutBuffers.data();
  if (mMidiIn != nullptr) {
    void* buffer = jack_port_get_buffer(Port(mMidiIn), frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    int32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t e;
      if (jack_midi_event_get(&e, buffer, i) != 0) continue;
      if (n == kMaxMidiEvents || e.time >= frames) {
        ++block.midiDropped;
        continue;
      }
      mMidiEvents[static_cast<size_t>(n++)] = JackMidiEvent{e.time, static_cast<uint32_t>(e.size), e.buffer};
    }
    block.midi = mMidiEvents.data();
    block.numMidi = n;
    if (block.midiDropped > 0) mMidiDropped.fetch_add(static_cast<uint64_t>(block.midiDropped), std::memory_order_acq_rel);
  }
  block.frameTime = jack_last_frame_time(Client(mClient));
  if (mCallback != nullptr) mCallback->Process(block);
  mFrames.fetch_add(frames, std::memory_order_acq_rel);
  mInBlock.store(false);
  return 0;
}

int JackClient::SampleRateThunk(uint32_t rate, void* arg) {
  auto* self = static_cast<JackClient*>(arg);
  self->mSampleRate.store(static_cast<int32_t>(rate), std::memory_order_release);
  if (self->mCallback != nullptr) self->mCallback->SampleRateChanged(static_cast<int32_t>(rate));
  return 0;
}

int JackClient::BufferSizeThunk(uint32_t frames, void* arg) {
  auto* self = static_cast<JackClient*>(arg);
  self->mBufferSize.store(static_cast<int32_t>(frames), std::memory_order_release);
  if (self->mCallback != nullptr) self->mCallback->BufferSizeChanged(static_cast<int32_t>(frames));
  return 0;
}

int JackClient::XrunThunk(void* arg) {
  auto* self = static_cast<JackClient*>(arg);
  self->mXruns.fetch_add(1, std::memory_order_acq_rel);
  if (self->mCallback != nullptr) self->mCallback->Xrun();
  return 0;
}

void JackClient::ShutdownThunk(int code, const char* reason, void* arg) {
  auto* self = static_cast<JackClient*>(arg);
  self->mShutDown.store(true, std::memory_order_release);
  if (self->mCallback != nullptr) self->mCallback->ServerShutdown(reason != nullptr ? reason : "");
}

#else  // built without the JACK library

namespace {
constexpr const char* kNoJack = "this build of the program has no JACK support (the JACK library was not found)";
}

bool JackClient::IsAvailable() { return false; }
bool JackClient::Open(const JackClientOptions&, IJackCallback*, std::string& error) { return error = kNoJack, false; }
bool JackClient::Activate(std::string& error) { return error = kNoJack, false; }
void JackClient::Deactivate() {}
void JackClient::Close() {}
std::string JackClient::PortName(void*) const { return {}; }
std::string JackClient::GetInputPortName(int32_t) const { return {}; }
std::string JackClient::GetOutputPortName(int32_t) const { return {}; }
std::string JackClient::GetMidiInputPortName() const { return {}; }
int32_t JackClient::GetOutputLatency() const { return 0; }
bool JackClient::SetPortRegistered(bool, int32_t, bool, std::string& error) { return error = kNoJack, false; }
bool JackClient::IsPortRegistered(bool, int32_t) const { return false; }
int32_t JackClient::GetInputLatency() const { return 0; }
bool JackClient::Connect(const std::string&, const std::string&, std::string& error) { return error = kNoJack, false; }
int32_t JackClient::ConnectPhysicalPorts() { return 0; }
int JackClient::ProcessThunk(uint32_t, void*) { return 0; }
int JackClient::SampleRateThunk(uint32_t, void*) { return 0; }
int JackClient::BufferSizeThunk(uint32_t, void*) { return 0; }
int JackClient::XrunThunk(void*) { return 0; }
void JackClient::ShutdownThunk(int, const char*, void*) {}
int JackClient::Process(uint32_t) { return 0; }

#endif

}  // namespace platform
