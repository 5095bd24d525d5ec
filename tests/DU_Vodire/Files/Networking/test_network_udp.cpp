// Datagrams through the built-ins on the loopback host: framed and raw sends,
// datagram servers, reliable datagrams through a relay that drops and corrupts,
// and broadcast and multicast inside a network namespace made by the test.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>

#include "tests/DU_Vodire/Files/Networking/net_fixture.h"

using namespace nettest;

namespace {

uint32_t PortOfSlot(int32_t id) { return Network_SlotSocket(id)->port; }

// A UDP socket of the test on the loopback host.
int TestUdp(uint32_t* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

void SendTo(int fd, uint32_t port, const std::string& bytes) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

}  // namespace

class UdpTest : public NetTest {
 protected:
  void TearDown() override {
    g_reliable_resend_interval = 3.0f;
    g_reliable_ack_interval = 1.0f;
    NetTest::TearDown();
  }
};

TEST_F(UdpTest, FramedAndRawDatagramsAndTheirResults) {
  const int32_t a = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
  const int32_t b = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const uint32_t portB = PortOfSlot(b);
  const int32_t buf = MakeBuffer("payload");
  // Framed: the header counts in the result, and is gone at the other end.
  EXPECT_EQ(N("network_send_udp", {Num(a), Str("127.0.0.1"), Num(portB), BufferRef(buf), Num(7)}), 19);
  EXPECT_EQ(N("network_send_udp_raw", {Num(a), Str("127.0.0.1"), Num(portB), BufferRef(buf), Num(3)}), 3);
  // A size past the buffer sends only what the buffer holds.
  EXPECT_EQ(N("network_send_udp_raw", {Num(a), Str("127.0.0.1"), Num(portB), BufferRef(buf), Num(1000)}), 7);
  // A debugger packet keeps its header and ends where its own size says.
  std::string debugPacket(44, '\0');
  const uint32_t words[3] = {0xBE11C0DEu, 44, 44};
  std::memcpy(debugPacket.data(), words, sizeof words);
  debugPacket[20] = 'd';
  const int32_t debugBuf = MakeBuffer(debugPacket + "tail");
  EXPECT_EQ(N("network_send_udp_raw", {Num(a), Str("127.0.0.1"), Num(portB), BufferRef(debugBuf), Num(48)}), 48);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 4); }));
  const auto data = EventsOfType(3);
  EXPECT_EQ(data[0].bytes, "payload");
  EXPECT_EQ(data[1].bytes, "pay");  // shorter than a header: whole
  EXPECT_EQ(data[2].bytes, "payload");
  EXPECT_EQ(data[3].bytes, debugPacket);
  EXPECT_EQ(data[0].Int("id"), b);
  EXPECT_EQ(data[0]["ip"], "127.0.0.1");
  EXPECT_EQ(data[0].Int("port"), static_cast<int>(PortOfSlot(a)));
  // A host that does not resolve (a name with spaces: refused before any query
  // leaves the machine) gives the resolver's negative code.
  EXPECT_LT(N("network_send_udp", {Num(a), Str("no such host"), Num(portB), BufferRef(buf), Num(7)}), 0);
  EXPECT_EQ(N("network_send_udp", {Num(1000), Str("127.0.0.1"), Num(portB), BufferRef(buf), Num(7)}), -1);
}

TEST_F(UdpTest, ADatagramServerDeliversUnderItsOwnId) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(1), Num(0), Num(4)}));
  ASSERT_GE(server, 0);
  const int32_t a = static_cast<int32_t>(N("network_create_socket", {Num(1)}));
  const int32_t buf = MakeBuffer("to the server");
  N("network_send_udp", {Num(a), Str("127.0.0.1"), Num(ServerPort(server)), BufferRef(buf), Num(13)});
  N("network_send_udp_raw", {Num(a), Str("127.0.0.1"), Num(ServerPort(server)), BufferRef(buf), Num(2)});
  ASSERT_TRUE(Pump([] { return HasEvents(3, 2); }));
  EXPECT_EQ(EventsOfType(3)[0].bytes, "to the server");
  EXPECT_EQ(EventsOfType(3)[0].Int("id"), server);
  EXPECT_EQ(EventsOfType(3)[1].bytes, "to");
}

TEST_F(UdpTest, ReliableDatagramsSurviveADropAndACorruption) {
  g_reliable_resend_interval = 0.05f;
  g_reliable_ack_interval = 0.02f;
  const int32_t a = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
  const int32_t b = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
  N("network_set_config", {Num(2), Num(a)});
  N("network_set_config", {Num(2), Num(b)});
  const uint32_t portA = PortOfSlot(a), portB = PortOfSlot(b);
  uint32_t relayPort = 0;
  const int relay = TestUdp(&relayPort);

  const int32_t buf = MakeBuffer("precious");
  // The result of a reliable send is the payload length.
  EXPECT_EQ(N("network_send_udp", {Num(a), Str("127.0.0.1"), Num(relayPort), BufferRef(buf), Num(8)}), 8);
  // The relay drops the first data datagram from A, flips a bit of the second
  // and passes everything else both ways.
  int dataFromA = 0;
  auto relayPass = [&] {
    char d[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    for (;;) {
      const ssize_t n = recvfrom(relay, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) break;
      std::string bytes(d, static_cast<size_t>(n));
      if (ntohs(from.sin_port) == portA) {
        if (bytes.size() > 4 && bytes[4] == 1) {
          ++dataFromA;
          if (dataFromA == 1) continue;
          if (dataFromA == 2) bytes[14] ^= 0x10;
        }
        SendTo(relay, portB, bytes);
      } else {
        SendTo(relay, portA, bytes);
      }
    }
  };
  ASSERT_TRUE(Pump([&] {
    relayPass();
    return HasEvents(3, 1);
  }));
  // Once acknowledged, nothing more is resent. (On a slow machine a resend may
  // leave before the acknowledgement of the third copy arrives: the count is
  // read once the acknowledgement has had its time.)
  Pump([&] {
    relayPass();
    return false;
  }, 300);
  const int settled = dataFromA;
  Pump([&] {
    relayPass();
    return false;
  }, 300);
  const auto data = EventsOfType(3);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].bytes, "precious");
  EXPECT_EQ(data[0].Int("id"), b);
  EXPECT_GE(settled, 3);
  EXPECT_EQ(dataFromA, settled);
  EXPECT_NE(Log().find("RELY: crc on incoming packet from 127.0.0.1:" + std::to_string(relayPort) + " does not match"),
            std::string::npos)
      << Log();
  close(relay);
}

TEST_F(UdpTest, ReliableConfigurationRefusesServers) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(1), Num(0), Num(4)}));
  g_ErrorsSuppressed = true;
  g_ErrorSeen = false;
  N("network_set_config", {Num(2), Num(server)});
  EXPECT_TRUE(g_ErrorSeen);
  g_ErrorSeen = false;
  EXPECT_EQ(N("network_set_config", {Num(9), Num(0)}), -1);
  EXPECT_TRUE(g_ErrorSeen);
  g_ErrorsSuppressed = false;
}

// Broadcast and the all-nodes group, only inside a network namespace of our
// own: a pair of virtual links, nothing that reaches a real network.
TEST_F(UdpTest, BroadcastAndMulticastInAPrivateNamespace) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a forked child of a thread-sanitized process cannot run the test's commands";
#endif
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    if (std::system("ip link set lo up && sysctl -qw net.ipv6.conf.all.accept_dad=0 "
                    "net.ipv6.conf.default.accept_dad=0 && ip link add v0 type veth peer name v1 && "
                    "ip link set v0 up && ip link set v1 up && ip addr add 10.9.0.1/24 dev v0 && "
                    "ip route add default dev v0") != 0)
      _exit(77);
    g_Events.clear();
    const int32_t rx = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
    const int32_t tx = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
    // The process learned its interfaces in the namespace it started in: the
    // change of namespace is an interface change.
    Network_OnInterfaceChange();
    Pump([] {
      Network_OnInterfaceChange();
      return g_network_interfaces.size() == 2;
    }, 2000);
    N("network_set_config", {Num(6), Num(rx)});
    N("network_set_config", {Num(6), Num(tx)});
    const int32_t buf = MakeBuffer("everyone");
    const double sent = N("network_send_broadcast", {Num(tx), Num(PortOfSlot(rx)), BufferRef(buf), Num(8)});
    int failures = 0;
    if (sent != 8) failures |= 1;
    if (g_network_interfaces.size() != 2) failures |= 2;
    // One broadcast copy and one multicast copy per interface reach rx.
    Pump([] { return HasEvents(3, 3); }, 1000);
    const auto data = EventsOfType(3);
    if (data.size() < 3) failures |= 4;
    bool linkLocal = false;
    for (const Event& e : data) {
      if (e.bytes != "everyone") failures |= 8;
      if (e["ip"].rfind("fe80:", 0) == 0 && e["ip"].find('%') != std::string::npos) linkLocal = true;
    }
    if (!linkLocal) failures |= 16;
    if (failures != 0) std::fprintf(stderr, "%s", Log().c_str());
    _exit(failures);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "network namespaces are not available here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failure bits";
}
