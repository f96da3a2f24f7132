/*
 * Checks the address helpers and the UDP socket against the real system: datagrams travel over
 * loopback, and liblo's command-line tools serve as the foreign peer. Receiving tests send from a
 * plain socket to one with a receive thread, then wait with a time limit until that thread has
 * stored or counted what came. Tests that touch the broadcast variable set it themselves and unset
 * it at the end, because the environment is shared by the whole process. Ports are chosen by the
 * system, so runs do not depend on a fixed number being free.
 */
#include "osc/UDPSocket.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <thread>

#include "osc/OSCPacket.h"
#include "osc/OscTestSupport.h"

namespace {

using osctest::Bytes;
using osctest::Inbox;

constexpr uint32_t kLoopback = 0x7F000001u;

// The threads of this process.
int ThreadCount() {
  // Linux lists one directory per thread under /proc/self/task; the names starting with a dot are
  // "." and "..". The count is 0 if the directory cannot be opened.
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// A port no socket holds just now.
uint16_t FreePort() {
  // Binding to port 0 makes the system pick a port. The number is read before the probe's
  // destructor gives the port back, so the caller can hand it to another program.
  TUDPSocket probe;
  const UDP::Address any{kLoopback, 0};
  EXPECT_EQ(probe.open(&any, nullptr, 0), 0);
  return probe.localPort();
}

TEST(UdpAddresses, MakeAddressByKind) {
  // A value inherited from the caller's environment would change the result for kind 2.
  unsetenv(UDP::kBroadcastVariable);
  struct Case {
    int32_t kind;
    int32_t result;
    uint32_t address;
    uint16_t port;
  };
  const Case cases[] = {
      {0, 0, 0, 7}, {1, 0, kLoopback, 7}, {2, 0, 0xFFFFFFFFu, 7}, {3, UDP::kErrBadKind, 0x01020304u, 99}, {-1, UDP::kErrBadKind, 0x01020304u, 99},
  };
  for (const Case& c : cases) {
    // Recognisable start values: for kinds 3 and -1 they must still be there afterwards, port 99
    // included.
    UDP::Address a{0x01020304u, 99};
    EXPECT_EQ(UDP::MakeAddress(a, c.kind, 7), c.result) << c.kind;
    EXPECT_EQ(a.address, c.address) << c.kind;
    EXPECT_EQ(a.port, c.port) << c.kind;
  }
  setenv(UDP::kBroadcastVariable, "127.255.255.255", 1);
  UDP::Address a;
  EXPECT_EQ(UDP::MakeAddress(a, 2, 10000), 0);
  EXPECT_EQ(a.address, 0x7FFFFFFFu);
  setenv(UDP::kBroadcastVariable, "not an address", 1);
  EXPECT_EQ(UDP::MakeAddress(a, 2, 10000), 0);
  EXPECT_EQ(a.address, 0xFFFFFFFFu);
  unsetenv(UDP::kBroadcastVariable);
  // Byte by byte: C0 is 192, A8 is 168, 00 is 0 and 17 is 23.
  EXPECT_EQ(UDP::FormatAddress(0xC0A80017u), "192.168.0.23");
}

TEST(UdpAddresses, ResolveHost) {
  UDP::Address own, local;
  char name[256];
  ASSERT_EQ(gethostname(name, sizeof name), 0);
  EXPECT_EQ(UDP::ResolveHost(own, name, 0), 0);
  // "localhost" stands for the machine's own host name, with the given port.
  EXPECT_EQ(UDP::ResolveHost(local, "localhost", 10001), 0);
  EXPECT_EQ(local.address, own.address);
  EXPECT_EQ(local.port, 10001);
  UDP::Address numeric;
  EXPECT_EQ(UDP::ResolveHost(numeric, "127.0.0.1", 5), 0);
  EXPECT_EQ(numeric.address, kLoopback);
  // A name with an empty label is not found, without asking a name server.
  UDP::Address bad{kLoopback, 5};
  // The record held a valid address before the call, so these checks show that failure overwrites
  // it.
  EXPECT_EQ(UDP::ResolveHost(bad, "bad..name", 5), UDP::kErrHostNotFound);
  EXPECT_EQ(bad.address, 0xFFFFFFFFu);
  EXPECT_EQ(bad.port, 0);
}

TEST(UdpAddresses, StartupAndCleanup) {
  EXPECT_TRUE(UDP::Cleanup());  // without a start
  EXPECT_TRUE(UDP::Startup());
  // Starts are not counted: after two of them a single Cleanup clears the flag.
  EXPECT_TRUE(UDP::Startup());
  EXPECT_TRUE(UDP::IsStarted());
  EXPECT_TRUE(UDP::Cleanup());
  EXPECT_FALSE(UDP::IsStarted());
}

TEST(UdpSocket, OpenRefusesASecondOpenAndATakenPort) {
  TUDPSocket first;
  const UDP::Address bind{kLoopback, 0};
  ASSERT_EQ(first.open(&bind, nullptr, 0), 0);
  const uint16_t port = first.localPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(first.open(nullptr, nullptr, 0), UDP::kErrGeneral);
  EXPECT_EQ(first.localPort(), port);  // the first socket is kept

  TUDPSocket second;
  const UDP::Address taken{kLoopback, port};
  EXPECT_EQ(second.open(&taken, nullptr, 0), UDP::kErrAddressInUse);
  EXPECT_TRUE(second.isOpen());  // the handle stays until destruction
  TUDPSocket third;
  const UDP::Address anyTaken{0, port};
  EXPECT_EQ(third.open(&anyTaken, nullptr, 0), UDP::kErrAddressInUse);

  // Destroying a socket that was never opened does nothing.
  { TUDPSocket unused; }
}

TEST(UdpSocket, ReceiveThreadTakesDatagramsAndEndsWithTheSocket) {
  int during = 0;
  {
    Inbox inbox;
    ASSERT_EQ(inbox.openResult, 0);
    // Counted while the inbox's receive thread runs. The sender below has no callback and so adds
    // no thread, which makes the later difference exactly 1.
    during = ThreadCount();
    // Event-driven sockets do not wait: nothing there gives -9999 at once.
    uint8_t buffer[16];
    EXPECT_EQ(inbox.socket.receiveFrom(buffer, sizeof buffer, nullptr), UDP::kErrWouldBlock);

    TUDPSocket sender;
    ASSERT_EQ(sender.open(nullptr, nullptr, 0), 0);
    const Bytes hello = osctest::S("hello, world");
    EXPECT_EQ(sender.sendTo(hello.data(), static_cast<uint32_t>(hello.size()), inbox.address()), 12);
    // The first five bytes again, as a second datagram: the two must arrive apart, not joined into
    // 17 bytes.
    EXPECT_EQ(sender.sendTo(hello.data(), 5, inbox.address()), 5);
    ASSERT_TRUE(inbox.waitFor(2));
    const auto got = inbox.packets();
    EXPECT_EQ(got[0], hello);
    EXPECT_EQ(got[1], Bytes(hello.begin(), hello.begin() + 5));
    EXPECT_EQ(inbox.senders()[0].address, kLoopback);
    // The sender was not bound, so its port exists only since its first send.
    EXPECT_EQ(inbox.senders()[0].port, sender.localPort());
  }
  // The destructor ended the receive thread before it returned.
  EXPECT_EQ(ThreadCount(), during - 1);
}

TEST(UdpSocket, ADatagramLargerThanTheBufferIsDroppedWhole) {
  // The buffer holds 16 bytes: the 64-byte datagram ends as an error, while the next one fits
  // exactly. waitFor(2) counts both outcomes.
  Inbox inbox(16);
  ASSERT_EQ(inbox.openResult, 0);
  TUDPSocket sender;
  ASSERT_EQ(sender.open(nullptr, nullptr, 0), 0);
  const Bytes big(64, 'b');
  const Bytes small(16, 's');
  sender.sendTo(big.data(), 64, inbox.address());
  sender.sendTo(small.data(), 16, inbox.address());
  ASSERT_TRUE(inbox.waitFor(2));
  EXPECT_EQ(inbox.errors(), std::vector<int32_t>{UDP::SystemError(EMSGSIZE)});
  EXPECT_EQ(inbox.packets(), std::vector<Bytes>{small});
}

TEST(UdpSocket, BroadcastReachesASocketOnAnyAddress) {
  // The loopback broadcast, never 255.255.255.255.
  setenv(UDP::kBroadcastVariable, "127.255.255.255", 1);
  TUDPSocket listener;
  const UDP::Address any{0, 0};
  std::atomic<int> calls{0};
  struct Context {
    TUDPSocket* socket;
    std::atomic<int>* calls;
  } context{&listener, &calls};
  // The lambda captures nothing, so it converts to the plain function pointer open() takes; its
  // state arrives through the context number.
  auto onReceive = [](uintptr_t c) {
    auto* ctx = reinterpret_cast<Context*>(c);
    uint8_t buffer[64];
    if (ctx->socket->receiveFrom(buffer, sizeof buffer, nullptr) > 0) ctx->calls->fetch_add(1);
  };
  ASSERT_EQ(listener.open(&any, onReceive, reinterpret_cast<uintptr_t>(&context)), 0);
  TOSCNetAddress target;
  ASSERT_EQ(target.makeAddress(2, listener.localPort()), 0);
  EXPECT_EQ(target.toText(), "127.255.255.255");
  TUDPSocket sender;
  ASSERT_EQ(sender.open(nullptr, nullptr, 0), 0);
  EXPECT_EQ(sender.sendTo("ping", 4, target), 4);
  // At most 500 waits of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(calls.load(), 1);
  unsetenv(UDP::kBroadcastVariable);
}

// The independent peer on loopback: liblo's oscsend and oscdump.
TEST(UdpSocket, ExchangesPacketsWithLiblo) {
  ASSERT_TRUE(osctest::HaveProgram("oscsend") && osctest::HaveProgram("oscdump"))
      << "liblo-tools missing: run tools/install-build-packages";
  // oscsend to our receive thread.
  Inbox inbox;
  ASSERT_EQ(inbox.openResult, 0);
  osctest::Child send({"oscsend", "127.0.0.1", std::to_string(inbox.address().port), "/ctl", "f", "0.5"});
  // Reads to the end of output and collects the child, so oscsend has finished before the wait for
  // its datagram begins.
  send.readAll();
  ASSERT_TRUE(inbox.waitFor(1));
  const Bytes got = inbox.packets()[0];
  TOSCPacket packet(got.data(), static_cast<uint32_t>(got.size()), inbox.senders()[0], nullptr, 0);
  TOSCMessage m;
  ASSERT_TRUE(packet.nextMessage(m));
  EXPECT_STREQ(m.addressPattern, "/ctl");
  float f = 0;
  EXPECT_TRUE(m.arguments.readFloat(f));
  // An exact comparison is right here, as 0.5 has an exact binary form.
  EXPECT_EQ(f, 0.5f);

  // Our bundle and bare message to oscdump.
  const uint16_t port = FreePort();
  // With -L oscdump flushes each line; into a pipe its output would otherwise sit in a buffer and
  // readLine would time out.
  osctest::Child dump({"oscdump", "-L", std::to_string(port)});
  ASSERT_TRUE(dump.started());
  TUDPSocket sender;
  ASSERT_EQ(sender.open(nullptr, nullptr, 0), 0);
  TOSCNetAddress to;
  to.makeAddress(1, port);
  uint8_t buffer[256];
  OSC::TPacketStream s(buffer, sizeof buffer);
  s.beginBundle(0);
  s.beginMessage("/ctl", 1);
  s.addFloat(0.5f);
  s.endElement();
  // oscdump may not listen yet: send until the first line comes.
  std::string line;
  // A datagram sent before oscdump has bound its port is lost, hence up to 50 sends with 100 ms of
  // waiting after each.
  for (int i = 0; i < 50 && line.empty(); ++i) {
    sender.sendTo(buffer, s.length(), to);
    line = dump.readLine(100);
  }
  EXPECT_NE(line.find("/ctl f 0.500000"), std::string::npos) << line;
  s.reset();
  s.beginMessage("/xyz", 3);
  s.addFloat(-1.25f);
  s.addInt(42);
  s.addString("text");
  ASSERT_FALSE(s.failed());
  // Lines of bundles sent while waiting may come first.
  sender.sendTo(buffer, s.length(), to);
  // The loop above sent at most 50 bundles of one message, so 60 lines reach past all of them to
  // the /xyz message.
  for (int i = 0; i < 60; ++i) {
    line = dump.readLine(2000);
    if (line.empty() || line.find("/xyz") != std::string::npos) break;
  }
  EXPECT_NE(line.find("/xyz fis -1.250000 42 \"text\""), std::string::npos) << line;
}

}  // namespace
