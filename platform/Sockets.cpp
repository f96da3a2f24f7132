// IPv4 datagram sockets over the POSIX calls; the stop event is an eventfd.
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

// Thin wrappers turn POSIX socket, eventfd and resolver calls into plain integers, keeping no
// state between calls. A caller owns the descriptor from udpOpen or stopEventOpen and gives it
// back through closeDescriptor. In between it can bind the socket, then wait in
// waitForEventOrSocket, which returns for a datagram to take with udpReceiveFrom or once
// stopEventSignal is called. Byte order is swapped only here, on the way into and out of the
// socket structures.
sockaddr_in MakeSockaddr(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

int udpOpen() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return s < 0 ? -errno : s;
}

int udpEnableBroadcast(int socket) {
  const int on = 1;
  return ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0 ? -errno : 0;
}

int udpBind(int socket, uint32_t address, uint16_t port) {
  const sockaddr_in a = MakeSockaddr(address, port);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0 ? -errno : 0;
}

int setNonBlocking(int descriptor) {
  // The present flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
  // alone would clear the others.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) return -errno;
  return ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0 ? -errno : 0;
}

long udpReceiveFrom(int socket, void* buffer, size_t capacity, uint32_t* address, uint16_t* port) {
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  // MSG_TRUNC makes the answer the datagram's real length, so a cut one is recognised.
  const ssize_t n = ::recvfrom(socket, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) return errno == EWOULDBLOCK ? -EAGAIN : -errno;
  // With a capacity of 1000, a 1500-byte datagram gives n = 1500 and ends here, before address and
  // port are touched.
  if (static_cast<size_t>(n) > capacity) return -EMSGSIZE;
  if (address != nullptr) *address = ntohl(from.sin_addr.s_addr);
  if (port != nullptr) *port = ntohs(from.sin_port);
  return static_cast<long>(n);
}

long udpSendTo(int socket, const void* data, size_t length, uint32_t address, uint16_t port) {
  const sockaddr_in to = MakeSockaddr(address, port);
  const ssize_t n = ::sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (n < 0) return errno == EWOULDBLOCK ? -EAGAIN : -errno;
  return static_cast<long>(n);
}

long udpLocalPort(int socket) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) < 0) return -errno;
  // A port is at most 65535, so it can't be mistaken for a negative error.
  return ntohs(a.sin_port);
}

void closeDescriptor(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

int stopEventOpen() {
  const int e = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return e < 0 ? -errno : e;
}

int stopEventSignal(int event) {
  const uint64_t one = 1;
  // An eventfd takes exactly 8 bytes and adds them to its counter; any nonzero count makes it
  // readable.
  return ::write(event, &one, sizeof one) == static_cast<ssize_t>(sizeof one) ? 0 : -errno;
}

int waitForEventOrSocket(int event, int socket) {
  pollfd fds[2] = {{event, POLLIN, 0}, {socket, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    // The event is never read, so it stays signalled for every later wait as well.
    if (fds[0].revents != 0) return (fds[0].revents & POLLNVAL) ? -EBADF : 0;
    if (fds[1].revents & POLLNVAL) return -EBADF;
    // POLLERR and POLLHUP arrive unasked and also answer 1, so the caller's next receive picks up
    // the socket's error.
    if (fds[1].revents != 0) return 1;
  }
}

int hostName(char* buffer, size_t capacity) {
  if (capacity == 0) return -EINVAL;
  if (::gethostname(buffer, capacity) < 0) return -errno;
  // POSIX leaves open whether a cut name is terminated, so the last byte is set here; a capacity
  // of 0 would make this index wrap, hence the early return.
  buffer[capacity - 1] = '\0';
  return 0;
}

ResolveResult resolveIPv4(const char* name, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* answer = nullptr;
  const int error = ::getaddrinfo(name, nullptr, &hints, &answer);
  if (error != 0) {
    // EAI_NODATA and EAI_ADDRFAMILY (a name without an IPv4 address) count as not found too.
    const bool notFound = error == EAI_NONAME
#ifdef EAI_NODATA
                          || error == EAI_NODATA
#endif
#ifdef EAI_ADDRFAMILY
                          || error == EAI_ADDRFAMILY
#endif
        ;
    return notFound ? ResolveResult::kNotFound : ResolveResult::kFailed;
  }
  ResolveResult result = ResolveResult::kNotFound;
  for (const addrinfo* a = answer; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr != nullptr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in in;
      // Copying avoids reading the generic sockaddr through a pointer of another type.
      std::memcpy(&in, a->ai_addr, sizeof in);
      *address = ntohl(in.sin_addr.s_addr);
      result = ResolveResult::kFound;
      break;
    }
  }
  ::freeaddrinfo(answer);
  return result;
}

bool parseIPv4(const char* text, uint32_t* address) {
  in_addr a{};
  if (text == nullptr || ::inet_pton(AF_INET, text, &a) != 1) return false;
  *address = ntohl(a.s_addr);
  return true;
}

}  // namespace platform
