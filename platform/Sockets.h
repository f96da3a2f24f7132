// IPv4 datagram sockets, a stop event and host names over POSIX. Addresses and ports are in
// host order (the first dotted octet is the top byte); every failure answers -errno.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A new IPv4 datagram socket (blocking, close-on-exec), or -errno.
int udpOpen();
// Permits sends to broadcast addresses. 0 or -errno.
int udpEnableBroadcast(int socket);
// Binds to the address and port (0: any address, the system's choice of port). 0 or -errno.
// Neither address nor port reuse is permitted, so a port another socket holds is refused.
int udpBind(int socket, uint32_t address, uint16_t port);
// Sends and receives return -EAGAIN instead of waiting. 0 or -errno.
int setNonBlocking(int descriptor);
// One datagram into the buffer; its length, or -errno (-EAGAIN: nothing waiting). A datagram
// longer than the capacity is taken from the socket and answers -EMSGSIZE, so that no caller
// reads a cut packet as a whole one. The sender, when asked for, is filled on success.
long udpReceiveFrom(int socket, void* buffer, size_t capacity, uint32_t* address, uint16_t* port);
// Sends one datagram; the bytes sent, or -errno.
long udpSendTo(int socket, const void* data, size_t length, uint32_t address, uint16_t port);
// The port the socket is bound to (0 while unbound), or -errno.
long udpLocalPort(int socket);
// Closes a descriptor; nothing for a negative one.
void closeDescriptor(int descriptor);

// A stop event for a waiting thread: an eventfd, created unsignalled. The descriptor or -errno.
int stopEventOpen();
// Signals the event (it stays signalled). 0 or -errno.
int stopEventSignal(int event);
// Waits without time-out until the event or the socket is readable: 0 when the event is
// signalled (checked first), 1 when the socket has data or an error, -errno on failure.
// An interrupted wait is resumed.
int waitForEventOrSocket(int event, int socket);

// The machine's host name into the buffer (NUL-terminated). 0 or -errno.
int hostName(char* buffer, size_t capacity);
// What resolveIPv4 answers.
enum class ResolveResult { kFound, kNotFound, kFailed };
// The first IPv4 address of the name.
ResolveResult resolveIPv4(const char* name, uint32_t* address);
// A dotted IPv4 address ("127.255.255.255"); false when the text is none.
bool parseIPv4(const char* text, uint32_t* address);

}  // namespace platform
