// JackClient: one client of a JACK server with audio input and output ports and a MIDI input
// port; the server's process callback is the buffer switch of the low-latency callback devices.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class JackClient;

// One MIDI event of the block being processed. The bytes belong to the server and are valid
// only during the buffer switch that hands them over.
struct JackMidiEvent {
  uint32_t frame = 0;             // offset in the block, 0 .. frames-1
  uint32_t size = 0;              // number of bytes
  const uint8_t* data = nullptr;  // the message in wire order (status byte first)
};

// What one buffer switch hands over: non-interleaved float buffers, one per port, and the
// block's MIDI input in time order.
struct JackBlock {
  int32_t frames = 0;                   // frames of every buffer
  int32_t numInputs = 0;                // audio input buffers
  int32_t numOutputs = 0;               // audio output buffers
  const float* const* inputs = nullptr;
  float* const* outputs = nullptr;      // arrive zeroed; the callback writes what it plays
                                        // (null for a port not registered)
  const JackMidiEvent* midi = nullptr;  // events of the MIDI input port
  int32_t numMidi = 0;
  int32_t midiDropped = 0;              // events of this block beyond kMaxMidiEvents
  uint32_t frameTime = 0;               // server frame counter at the block's first frame
};

// What the client calls. Process runs on the server's audio thread and must not allocate, lock
// or wait; the others run on a thread of the client library, never inside Process.
// A callback serves one client at a time. Its owner closes (or deactivates) the client before
// the callback's destruction begins (declare the callback before the client); the callback's
// destructor closes a client still serving it, so that no later call reaches a callback that
// is gone.
class IJackCallback {
 public:
  virtual ~IJackCallback();
  // One buffer switch.
  virtual void Process(const JackBlock& block) = 0;
  // The server's sample rate changed (also told once when the client is activated).
  virtual void SampleRateChanged(int32_t rate) {}
  // The server's buffer size changed; the next blocks have this many frames.
  virtual void BufferSizeChanged(int32_t frames) {}
  // The server missed a deadline (an xrun).
  virtual void Xrun() {}
  // The server went away or threw the client out. No further buffer switch follows; the
  // owner closes the client (not from inside this call).
  virtual void ServerShutdown(const std::string& reason) {}

 private:
  friend class JackClient;
  JackClient* mServedBy = nullptr;  // the open client that calls this one (control thread)
};

struct JackClientOptions {
  std::string clientName = "quorbel";  // the server may add a suffix when the name is taken
  std::string serverName;              // empty: JACK_DEFAULT_SERVER, else "default"
  int32_t numInputs = 2;               // audio input ports "in_1" ..
  int32_t numOutputs = 2;              // audio output ports "out_1" ..
  bool midiInput = true;               // a MIDI input port "midi_in"
};

class JackClient {
 public:
  static constexpr int32_t kMaxPorts = 64;          // audio ports per direction
  static constexpr int32_t kMaxMidiEvents = 1024;   // MIDI events handed over per block

  // False when this build was made without the JACK library.
  static bool IsAvailable();

  JackClient();
  ~JackClient();  // closes
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  // Control thread. Connects to the server (never starts one) and registers the ports.
  // Fails with a message when no server runs, the options are out of range or a port cannot
  // be registered, or the callback already serves another client; the client is then closed.
  // A client already open is closed first.
  bool Open(const JackClientOptions& options, IJackCallback* callback, std::string& error);
  // Starts the buffer switches. Fails when not open, after a shutdown, or when the server
  // refuses. The connections the client's ports had when it was last deactivated (by whoever
  // made them) are made again, for the ports that still exist.
  bool Activate(std::string& error);
  // Stops the buffer switches; when it returns no Process call is running or will follow. The
  // server breaks the ports' connections; the client keeps them for its next activation.
  void Deactivate();
  // Deactivates and leaves the server. Safe to call when closed or after a shutdown.
  void Close();

  bool IsOpen() const { return mClient != nullptr; }
  bool IsActive() const { return mActive; }
  // Set (from the library's thread) when the server went away.
  bool WasShutDown() const { return mShutDown.load(std::memory_order_acquire); }

  // The server's rate and buffer size as last told (0 when not open).
  int32_t GetSampleRate() const { return mSampleRate.load(std::memory_order_acquire); }
  int32_t GetBufferSize() const { return mBufferSize.load(std::memory_order_acquire); }
  // The name the server gave the client, and the full names ("client:port") of its ports.
  const std::string& GetClientName() const { return mName; }
  std::string GetInputPortName(int32_t index) const;
  std::string GetOutputPortName(int32_t index) const;
  std::string GetMidiInputPortName() const;
  // Control thread, while not active: registers or unregisters one audio port. The port keeps
  // its slot and, when registered again, its name; while unregistered its buffer in a block is
  // null and its name empty. False with a message when the index is out of range or the server
  // refuses.
  bool SetPortRegistered(bool output, int32_t index, bool registered, std::string& error);
  bool IsPortRegistered(bool output, int32_t index) const;
  int32_t GetNumInputs() const { return static_cast<int32_t>(mInputs.size()); }
  int32_t GetNumOutputs() const { return static_cast<int32_t>(mOutputs.size()); }
  // The largest latency in frames from the outputs to the playback ports and from the capture
  // ports to the inputs, as the server reports it for the current connections.
  int32_t GetOutputLatency() const;
  int32_t GetInputLatency() const;

  // Frames processed and xruns seen since the client was opened (any thread).
  uint64_t GetProcessedFrames() const { return mFrames.load(std::memory_order_acquire); }
  uint64_t GetXrunCount() const { return mXruns.load(std::memory_order_acquire); }
  uint64_t GetDroppedMidiEvents() const { return mMidiDropped.load(std::memory_order_acquire); }

  // Connects two ports by full name (control thread; the client must be active for its own
  // ports to pass audio). An existing connection counts as success.
  bool Connect(const std::string& source, const std::string& destination, std::string& error);
  // Connects the audio outputs to the physical playback ports, the physical capture ports to
  // the audio inputs and the physical MIDI sources to the MIDI input, pair by pair as far as
  // both sides have ports. Returns the number of connections made. After an activation that
  // restored kept connections it makes none: the ports are connected as the user left them.
  int32_t ConnectPhysicalPorts();

 private:
  static int ProcessThunk(uint32_t frames, void* arg);
  static int SampleRateThunk(uint32_t rate, void* arg);
  static int BufferSizeThunk(uint32_t frames, void* arg);
  static int XrunThunk(void* arg);
  static void ShutdownThunk(int code, const char* reason, void* arg);
  int Process(uint32_t frames);
  std::string PortName(void* port) const;
  void LetTheBlockEnd();
  void KeepConnections();
  void RestoreConnections();

  // A connection of one of the client's ports, by the port's short name (the server may give
  // the client another name when it opens again) and the peer's full name.
  struct KeptConnection {
    std::string own, peer;
    bool ownIsSource;
  };

  void* mClient = nullptr;                   // jack_client_t*
  IJackCallback* mCallback = nullptr;        // never changed while active
  std::string mName;                         // the name the server gave
  std::vector<void*> mInputs;                // jack_port_t* per audio input
  std::vector<void*> mOutputs;               // jack_port_t* per audio output
  void* mMidiIn = nullptr;                   // jack_port_t* of the MIDI input, or null
  std::vector<const float*> mInBuffers;      // per block: the input buffers
  std::vector<float*> mOutBuffers;           // per block: the output buffers
  std::vector<JackMidiEvent> mMidiEvents;    // per block: kMaxMidiEvents slots
  bool mActive = false;                      // control thread only
  std::vector<KeptConnection> mKept;         // control thread only: kept over a deactivation
  bool mRestored = false;                    // the last activation restored kept connections
  std::atomic<bool> mShutDown{false};
  // Deactivate lets the block in progress end before the library stops the client's thread,
  // which it does by cancelling it wherever it runs: set while stopping, Process then passes
  // silence; mInBlock is set while a Process call runs.
  std::atomic<bool> mStopping{false};
  std::atomic<bool> mInBlock{false};
  std::atomic<int32_t> mSampleRate{0};
  std::atomic<int32_t> mBufferSize{0};
  std::atomic<uint64_t> mFrames{0};
  std::atomic<uint64_t> mXruns{0};
  std::atomic<uint64_t> mMidiDropped{0};
};

}  // namespace platform
