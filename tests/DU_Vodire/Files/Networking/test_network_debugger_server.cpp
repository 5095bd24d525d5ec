// A server marked as the debugger's: it listens on the loopback host only, its
// one client takes no socket slot, logs in as every client does, and its login,
// its packets and its end go to the debugger link's hooks, never to scripts.
#include <netinet/in.h>
#include <poll.h>

#include <cstring>
#include <memory>

#include "tests/DU_Vodire/Files/Networking/net_fixture.h"

using namespace nettest;

namespace {

struct HookLog {
  static inline std::vector<std::string> packets;
  static inline int logins = 0;
  static inline int gone = 0;
  static inline bool accept = true;  // what the packet hook answers
  static bool Packet(zrSocket* client, const uint8_t* bytes, size_t length) {
    packets.emplace_back(reinterpret_cast<const char*>(bytes), length);
    if (accept) client->Send("ok", 2);
    return accept;
  }
  static void LoggedIn() { ++logins; }
  static void Gone() { ++gone; }
};

// A debugger packet: magic, 44, its whole size, the command.
std::string DebugPacket(uint32_t command) {
  std::string out(16, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  const uint32_t words[4] = {net::kDebugPacketMagic, net::kDebugPacketHeaderWord, 16, command};
  std::memcpy(p, words, sizeof words);
  return out;
}

std::string LoginBlock() {
  std::string out(net::kLoginBlockSize, '\0');
  net::WriteLoginBlock(reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

std::string ConfirmBlock() {
  std::string out(net::kConfirmBlockSize, '\0');
  net::WriteConfirmBlock(reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// True when the peer reads the end of the stream within a second.
bool ReadsEnd(int fd) {
  pollfd p{fd, POLLIN, 0};
  for (int i = 0; i < 50; ++i) {
    if (poll(&p, 1, 20) <= 0) continue;
    char b[256];
    const ssize_t n = recv(fd, b, sizeof b, 0);
    if (n == 0) return true;
    if (n < 0) return false;
  }
  return false;
}

}  // namespace

class DebuggerServerTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    saved_ = g_DebuggerServerHooks;
    g_DebuggerServerHooks = DebuggerServerHooks{HookLog::Packet, HookLog::LoggedIn, HookLog::Gone};
    HookLog::packets.clear();
    HookLog::logins = HookLog::gone = 0;
    HookLog::accept = true;
    server_ = std::make_unique<zrServer>(false);
    ASSERT_EQ(server_->Create(eSocketType_tcp, 0, 1, true), 0);
  }
  void TearDown() override {
    if (server_) server_->Destroy();
    server_.reset();
    g_DebuggerServerHooks = saved_;
    NetTest::TearDown();
  }
  // Polls the server (as the link does) until done() or the passes run out.
  bool Poll(const std::function<bool()>& done, int passes = 2000) {
    for (int i = 0; i < passes; ++i) {
      server_->Process();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  uint32_t Port() const { return server_->listener->port; }
  // Connects, takes the greeting and logs in.
  int LogIn() {
    const int fd = RawConnect(Port());
    EXPECT_TRUE(Poll([&] { return server_->clientCount == 1; }));
    EXPECT_EQ(ReadSome(fd, 1000), std::string(net::kGreeting, net::kGreetingSize));
    const std::string login = LoginBlock();
    send(fd, login.data(), login.size(), 0);
    const int before = HookLog::logins;
    EXPECT_TRUE(Poll([&] { return HookLog::logins == before + 1; }));
    EXPECT_EQ(ReadSome(fd, 1000), ConfirmBlock());
    return fd;
  }

  std::unique_ptr<zrServer> server_;
  DebuggerServerHooks saved_;
};

TEST_F(DebuggerServerTest, TheDebuggersClientTakesNoSlotAndItsPacketsGoToTheLink) {
  const int fd = LogIn();
  EXPECT_EQ(Network_SlotsInUse(), 0);
  EXPECT_NE(Log().find("Client(-1) Connected: 127.0.0.1"), std::string::npos) << Log();

  // Two packets in one write arrive one by one, whole, header included; the
  // link's answers go back on the connection.
  const std::string two = DebugPacket(15) + DebugPacket(1);
  send(fd, two.data(), two.size(), 0);
  ASSERT_TRUE(Poll([] { return HookLog::packets.size() == 2; }));
  EXPECT_EQ(HookLog::packets[0], DebugPacket(15));
  EXPECT_EQ(HookLog::packets[1], DebugPacket(1));
  EXPECT_EQ(ReadSome(fd, 1000), "okok");

  // One debugger at a time.
  const int second = RawConnect(Port());
  Poll([] { return false; }, 20);
  EXPECT_EQ(ReadSome(second, 1000), "KV:BYE");
  EXPECT_EQ(server_->clientCount, 1);

  close(fd);
  ASSERT_TRUE(Poll([] { return HookLog::gone == 1; }));
  EXPECT_EQ(server_->clientCount, 0);
  EXPECT_NE(Log().find("Client(-1) Disconnected: 127.0.0.1"), std::string::npos) << Log();
  // Scripts heard of none of it: no connect, data or disconnect event.
  AsyncEvents_Deliver();
  EXPECT_TRUE(g_Events.empty());
  close(second);
}

TEST_F(DebuggerServerTest, AStreamThatIsNotADebuggersEndsItsConnectionAtOnce) {
  std::string huge = DebugPacket(1);
  const uint32_t hugeSize = 64u << 20;
  std::memcpy(huge.data() + 8, &hugeSize, 4);
  struct Case {
    const char* what;
    std::string bytes;
    bool linkRefuses;
  };
  const Case cases[] = {
      {"not a debugger packet", std::string(16, 'A'), false},
      {"larger than any packet", huge, false},
      {"refused by the link", DebugPacket(15), true},
  };
  for (const Case& c : cases) {
    HookLog::gone = 0;
    HookLog::accept = !c.linkRefuses;
    const int fd = LogIn();
    send(fd, c.bytes.data(), c.bytes.size(), 0);
    // Freed within the pass that read the bytes: a debugger may connect again at once.
    EXPECT_TRUE(Poll([&] { return server_->clientCount == 0; })) << c.what;
    EXPECT_EQ(HookLog::gone, 1) << c.what;
    EXPECT_TRUE(ReadsEnd(fd)) << c.what;
    close(fd);
  }
  EXPECT_NE(Log().find("Debugger: a malformed packet closed the connection"), std::string::npos) << Log();
}

TEST_F(DebuggerServerTest, AFailedOrMissingLoginFreesTheClientWithoutTheLink) {
  g_network_connect_timeout = 100;
  {
    const int fd = RawConnect(Port());
    ASSERT_TRUE(Poll([&] { return server_->clientCount == 1; }));
    const std::string junk(16, 0);
    send(fd, junk.data(), junk.size(), 0);
    EXPECT_TRUE(Poll([&] { return server_->clientCount == 0; }));
    EXPECT_NE(Log().find("ERROR: login failed"), std::string::npos) << Log();
    close(fd);
  }
  {
    const int fd = RawConnect(Port());
    ASSERT_TRUE(Poll([&] { return server_->clientCount == 1; }));
    EXPECT_TRUE(Poll([&] { return server_->clientCount == 0; }));
    EXPECT_NE(Log().find("did not complete within 100 ms, dropped"), std::string::npos) << Log();
    close(fd);
  }
  EXPECT_EQ(HookLog::logins, 0);
  EXPECT_EQ(HookLog::gone, 0);
  EXPECT_TRUE(HookLog::packets.empty());
}

TEST_F(DebuggerServerTest, ItListensOnTheLoopbackHostAndFreesItsClientWhenDestroyed) {
  sockaddr_in6 bound{};
  socklen_t len = sizeof bound;
  ASSERT_EQ(getsockname(server_->listener->handle, reinterpret_cast<sockaddr*>(&bound), &len), 0);
  in6_addr loopback{};
  loopback.s6_addr[10] = loopback.s6_addr[11] = 0xFF;
  loopback.s6_addr[12] = 127;
  loopback.s6_addr[15] = 1;
  EXPECT_EQ(std::memcmp(&bound.sin6_addr, &loopback, sizeof loopback), 0);

  const int fd = LogIn();
  server_->Destroy();
  server_.reset();
  EXPECT_TRUE(ReadsEnd(fd));
  close(fd);
  EXPECT_EQ(HookLog::gone, 0) << "closing from our side is the link's own doing";
}
