// The network endpoint of OSC: one IPv4 datagram socket with broadcast permitted and, when a
// callback is given, a receive thread of its own; the free functions of UDP fill addresses.
// Every operation reports failure as a negative code of the table below; nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "qb/Thread.h"

namespace UDP {

// An endpoint in host order (the first dotted octet is the top byte); address 0 is any local
// address.
struct Address {
  uint32_t address = 0;
  uint16_t port = 0;
};

constexpr int32_t kErrGeneral = -50000;       // socket open already, creation, option, bind or send
constexpr int32_t kErrAddressInUse = -49996;  // bind: the address is in use
constexpr int32_t kErrHostNotFound = -49997;  // the name service does not know the host
constexpr int32_t kErrBadKind = -49999;       // MakeAddress: a kind other than 0, 1 and 2
constexpr int32_t kErrWouldBlock = -9999;     // nothing to receive, or the send buffer is full
// receiveFrom's other failures are -(50000 + errno); a datagram larger than the buffer is one
// of them (EMSGSIZE), taken from the socket and dropped.
constexpr int32_t SystemError(int error) { return -(50000 + error); }

// Broadcasts (MakeAddress kind 2) go to 255.255.255.255 unless this variable names another
// address; tests set the loopback broadcast 127.255.255.255.
inline constexpr const char* kBroadcastVariable = "QUORBEL_OSC_BROADCAST";

// There is no library to start here: Startup sets the process-wide flag and answers true;
// Cleanup answers true and clears it.
bool Startup();
bool Cleanup();
bool IsStarted();
// Resolves the name (an exact "localhost" becomes this machine's host name) to its first IPv4
// address with the port. On failure the record becomes 255.255.255.255 with port 0, and the
// answer is kErrHostNotFound when the host is unknown, kErrGeneral otherwise.
int32_t ResolveHost(Address& out, const char* hostName, uint16_t port);
// Kind 0: any address, 1: 127.0.0.1, 2: the broadcast address; the port unchanged. Any other
// kind answers kErrBadKind and leaves the record as it was.
int32_t MakeAddress(Address& out, int32_t kind, uint16_t port);
// The address as dotted text, top byte first.
std::string FormatAddress(uint32_t address);

}  // namespace UDP

// One IPv4 datagram socket. Opened once, closed only by its destructor.
class TUDPSocket : public VM::QB::Thread {
 public:
  // Called on the receive thread when a datagram waits; it takes one with receiveFrom (a
  // datagram still waiting calls it again).
  using ReceiveCallback = void (*)(uintptr_t context);

  TUDPSocket() = default;
  // Signals the receive thread and waits for its end, then closes the socket. Must not run on
  // the receive thread.
  ~TUDPSocket() override;

  // Opens the socket, bound to the address when one is given (else the system chooses a port
  // at the first send). With a callback the socket becomes non-blocking and the receive thread
  // starts. 0 or an error code; a socket that failed after its creation keeps its handle, so a
  // retry takes a new object.
  int32_t open(const UDP::Address* bindAddress, ReceiveCallback callback, uintptr_t context);
  // One datagram into the buffer: its length, kErrWouldBlock with nothing waiting (on a
  // non-blocking socket), SystemError(errno) otherwise. The sender, when asked for, in host order.
  int32_t receiveFrom(void* buffer, uint32_t capacity, UDP::Address* sender);
  // Sends one datagram: the bytes sent, kErrWouldBlock, or kErrGeneral. Any thread.
  int32_t sendTo(const void* data, uint32_t length, const UDP::Address& to);
  // The port the socket is bound to, 0 when none (the system's choice after a bind to port 0).
  uint16_t localPort() const;
  bool isOpen() const { return mSocket >= 0; }

  // The receive thread's body: waits for the stop event or a datagram, calls the callback.
  void run() override;

 private:
  ReceiveCallback mCallback = nullptr;  // null: the socket only sends
  uintptr_t mContext = 0;               // handed to the callback unchanged
  int mSocket = -1;                     // the descriptor; -1 while no socket is held
  int mStopEvent = -1;                  // eventfd that ends the receive thread; -1 without one
};
