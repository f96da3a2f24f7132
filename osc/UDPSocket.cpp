// The UDP socket over the platform's datagram calls, with a receive thread that polls the stop
// event and the socket.
#include "osc/UDPSocket.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Sockets.h"

namespace UDP {
namespace {

// The flag stands alone: Startup and Cleanup write it, IsStarted reads it, and TUDPSocket::open
// does not consult it.
std::atomic<bool> gStarted{false};

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

}  // namespace

bool Startup() {
  gStarted.store(true, std::memory_order_release);
  return true;
}

bool Cleanup() {
  gStarted.store(false, std::memory_order_release);
  return true;
}

bool IsStarted() { return gStarted.load(std::memory_order_acquire); }

int32_t ResolveHost(Address& out, const char* hostName, uint16_t port) {
  char own[256];
  const char* name = hostName != nullptr ? hostName : "";
  // A null name has become an empty one above, so strcmp has text to read. If the machine's name
  // cannot be had, "localhost" itself goes to the resolver.
  if (std::strcmp(name, "localhost") == 0 && platform::hostName(own, sizeof own) == 0) name = own;
  uint32_t address = 0;
  switch (platform::resolveIPv4(name, &address)) {
    case platform::ResolveResult::kFound:
      out.address = address;
      out.port = port;
      return 0;
    case platform::ResolveResult::kNotFound:
      out.address = kBroadcast;
      out.port = 0;
      return kErrHostNotFound;
    case platform::ResolveResult::kFailed:
      break;
  }
  out.address = kBroadcast;
  out.port = 0;
  return kErrGeneral;
}

int32_t MakeAddress(Address& out, int32_t kind, uint16_t port) {
  switch (kind) {
    case 0: out.address = 0; break;
    case 1: out.address = kLoopback; break;
    case 2: {
      uint32_t chosen = kBroadcast;
      const char* text = std::getenv(kBroadcastVariable);
      // An unset or empty variable skips the parse and keeps the preset. After a failed parse the
      // preset is written again, so nothing the parser left in chosen counts.
      if (text != nullptr && *text != '\0' && !platform::parseIPv4(text, &chosen)) chosen = kBroadcast;
      out.address = chosen;
      break;
    }
    // Returns before the port is stored, which is what leaves the record untouched.
    default: return kErrBadKind;
  }
  out.port = port;
  return 0;
}

std::string FormatAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                (address >> 8) & 0xFFu, address & 0xFFu);
  return text;
}

}  // namespace UDP

TUDPSocket::~TUDPSocket() {
  if (mSocket >= 0) {
    // The signal comes before the wait, since run() may be blocked with no datagram due. Both
    // descriptors are closed after the thread's end because run() waits on them.
    if (mStopEvent >= 0) platform::stopEventSignal(mStopEvent);
    if (!hasNoHandle()) {
      waitForExit();
      closeHandle();
    }
    platform::closeDescriptor(mStopEvent);
    platform::closeDescriptor(mSocket);
  }
  mStopEvent = -1;
  mSocket = -1;
  mCallback = nullptr;
  mContext = 0;
}

int32_t TUDPSocket::open(const UDP::Address* bindAddress, ReceiveCallback callback, uintptr_t context) {
  if (mSocket >= 0) return UDP::kErrGeneral;
  const int s = platform::udpOpen();
  if (s < 0) return UDP::kErrGeneral;
  // Held from here on, so the destructor closes the descriptor whichever later step fails.
  mSocket = s;
  if (platform::udpEnableBroadcast(mSocket) < 0) return UDP::kErrGeneral;
  if (bindAddress != nullptr) {
    const int error = platform::udpBind(mSocket, bindAddress->address, bindAddress->port);
    if (error == -EADDRINUSE) return UDP::kErrAddressInUse;
    if (error < 0) return UDP::kErrGeneral;
  }
  if (callback == nullptr) return 0;
  const int event = platform::stopEventOpen();
  if (event < 0) return UDP::kErrGeneral;
  mStopEvent = event;
  mCallback = callback;
  mContext = context;
  // Everything run() and the callback read is set before start(). Non-blocking mode lets a receive
  // that finds nothing come back to run(), where the stop event is seen.
  if (platform::setNonBlocking(mSocket) < 0) return UDP::kErrGeneral;
  start(ThreadPriorityValue(kLevelNormal), 0);
  return 0;
}

int32_t TUDPSocket::receiveFrom(void* buffer, uint32_t capacity, UDP::Address* sender) {
  uint32_t address = 0;
  uint16_t port = 0;
  const long n = platform::udpReceiveFrom(mSocket, buffer, capacity, &address, &port);
  if (n == -EAGAIN) return UDP::kErrWouldBlock;
  // The platform call answers with a negated errno: on Linux EMSGSIZE is 90, so n is -90 and the
  // result -50090.
  if (n < 0) return UDP::SystemError(static_cast<int>(-n));
  if (sender != nullptr) {
    sender->address = address;
    sender->port = port;
  }
  return static_cast<int32_t>(n);
}

int32_t TUDPSocket::sendTo(const void* data, uint32_t length, const UDP::Address& to) {
  const long n = platform::udpSendTo(mSocket, data, length, to.address, to.port);
  if (n == -EAGAIN) return UDP::kErrWouldBlock;
  // Unlike receiveFrom, the errno is not passed on here.
  if (n < 0) return UDP::kErrGeneral;
  return static_cast<int32_t>(n);
}

uint16_t TUDPSocket::localPort() const {
  if (mSocket < 0) return 0;
  const long port = platform::udpLocalPort(mSocket);
  return port < 0 ? 0 : static_cast<uint16_t>(port);
}

void TUDPSocket::run() {
  VM::QB::NameCallingThread("osc receive");
  for (;;) {
    const int which = platform::waitForEventOrSocket(mStopEvent, mSocket);
    if (which != 1) return;  // stopped, or the wait failed
    mCallback(mContext);
  }
}
