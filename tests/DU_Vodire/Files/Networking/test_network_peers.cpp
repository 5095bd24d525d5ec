// Peers written here as plain loopback sockets, behaving as real peers do: one
// that stops reading for a while and then reads (every message still arrives
// whole and in order), one that floods small packets (each update hands on a
// bounded number and the rest follow), a burst of clients connecting at once,
// a stream that announces an over-long unit followed by valid ones (nothing
// after the drop is delivered), and the WebSocket close from either end.
#include <fcntl.h>
#include <poll.h>

#include <atomic>

#include "DU_Vodire/Files/Networking/WebSocket.h"
#include "tests/DU_Vodire/Files/Networking/net_fixture.h"

using namespace nettest;

namespace {





const char kRequest[] =
    "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// A message of n bytes that shows where every byte belongs.
std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 13) & 0xFF);
  return s;
}

}  // namespace

class PeerTest : public NetTest {
 protected:
  // A server of the kind, a hand-made peer connected to it and past its login
  // or upgrade; the server's id for the peer's connection.
  int32_t Join(int32_t kind, bool raw, int* fdOut) {
    const int32_t server =
        static_cast<int32_t>(N(raw ? "network_create_server_raw" : "network_create_server", {Num(kind), Num(0), Num(8)}));
    EXPECT_GE(server, 0);
    const int fd = RawConnect(ServerPort(server));
    *fdOut = fd;
    if (kind == eSocketType_ws) {
      send(fd, kRequest, sizeof kRequest - 1, 0);
      Pump([] { return false; }, 10);
      EXPECT_NE(ReadSome(fd, 1000).find("101 Switching Protocols"), std::string::npos);
    } else if (!raw) {
      Pump([] { return false; }, 5);
      EXPECT_EQ(ReadSome(fd, 1000), std::string(net::kGreeting, net::kGreetingSize));
      uint8_t login[16];
      net::WriteLoginBlock(login);
      send(fd, login, sizeof login, 0);
    }
    EXPECT_TRUE(Pump([] { return HasEvents(1, 1); }));
    if (!raw) {
      EXPECT_EQ(ReadSome(fd, 1000).size(), net::kConfirmBlockSize);
    }
    return EventsOfType(1).empty() ? -1 : EventsOfType(1)[0].Int("socket");
  }
};

TEST_F(PeerTest, APeerThatStopsReadingStillGetsEveryMessageWholeAndInOrder) {
  enum Mode { kFramedTcp, kRawTcp, kWebSocket };
  struct Case {
    const char* what;
    Mode mode;
  };
  const Case cases[] = {{"framed TCP", kFramedTcp}, {"raw TCP", kRawTcp}, {"WebSocket", kWebSocket}};
  const size_t sizes[] = {4u << 20, 8u << 20, 100, 3u << 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_Events.clear();
    int fd = -1;
    const int32_t side = Join(c.mode == kWebSocket ? eSocketType_ws : eSocketType_tcp, c.mode != kFramedTcp, &fd);
    ASSERT_GE(side, 0);
    // The peer reads nothing while all of it is sent: the system takes a part,
    // the rest waits, and every send reports the whole message.
    std::string expected;
    for (size_t k = 0; k < std::size(sizes); ++k) {
      const std::string m = Pattern(sizes[k], static_cast<int>(k));
      const int32_t b = MakeBuffer(m);
      if (c.mode == kFramedTcp) {
        EXPECT_EQ(N("network_send_packet", {Num(side), BufferRef(b), Num(static_cast<double>(m.size()))}),
                  static_cast<double>(m.size() + 12));
        expected += Framed(m);
      } else {
        EXPECT_EQ(N("network_send_raw", {Num(side), BufferRef(b), Num(static_cast<double>(m.size()))}),
                  static_cast<double>(m.size()));
        expected += c.mode == kWebSocket ? Frame(0x82, m, false) : m;
      }
      Buffer_Free(b);
    }
    EXPECT_GT(Network_SlotSocket(side)->Queued(), 0u);
    for (int i = 0; i < 30; ++i) {  // a while of frames without reading
      Network_Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Then it reads, while the updates go on.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string got;
    for (int i = 0; i < 20000 && got.size() < expected.size(); ++i) {
      Network_Update();
      char buf[1 << 16];
      ssize_t n;
      while ((n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
      if (n < 0 && errno == EAGAIN) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(Network_SlotSocket(side)->Queued(), 0u);
    close(fd);
    Network_Shutdown();
    Network_RegisterFunctions();
  }
}

TEST_F(PeerTest, AFloodOfSmallPacketsIsHandedOnABoundedNumberAnUpdate) {
  int fd = -1;
  const int32_t side = Join(eSocketType_tcp, false, &fd);
  ASSERT_GE(side, 0);
  g_Events.clear();
  constexpr int kPackets = 100000;
  std::string flood;
  for (int i = 0; i < kPackets; ++i) flood += Framed(std::string(1, static_cast<char>(i & 0xFF)));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t sent = 0;
  size_t most = 0;
  int updates = 0;
  for (int i = 0; i < 20000 && g_Events.size() < static_cast<size_t>(kPackets); ++i) {
    while (sent < flood.size()) {
      const ssize_t n = send(fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    const size_t before = g_Events.size();
    Network_Update();
    AsyncEvents_Deliver();
    most = std::max(most, g_Events.size() - before);
    ++updates;
  }
  ASSERT_EQ(g_Events.size(), static_cast<size_t>(kPackets));
  EXPECT_LE(most, static_cast<size_t>(kNetworkPacketsPerSocket));
  EXPECT_GE(updates, kPackets / kNetworkPacketsPerSocket);
  for (int i = 0; i < kPackets; ++i) ASSERT_EQ(g_Events[static_cast<size_t>(i)].bytes, std::string(1, static_cast<char>(i & 0xFF)));
  close(fd);
}

// Servers polled outside the update (a connect waiting for a server of this
// program) are bounded a poll each, not held to what the last update left.
TEST_F(PeerTest, ServersPolledOutsideTheUpdateHaveABudgetOfTheirOwn) {
  int fd = -1;
  ASSERT_GE(Join(eSocketType_tcp, false, &fd), 0);
  g_Events.clear();
  std::string flood;
  for (int i = 0; i < 3 * kNetworkPacketsPerUpdate; ++i) flood += Framed("p");
  ASSERT_EQ(send(fd, flood.data(), flood.size(), MSG_NOSIGNAL), static_cast<ssize_t>(flood.size()));
  for (int i = 0; i < 2000 && g_Events.size() < static_cast<size_t>(3 * kNetworkPacketsPerUpdate); ++i) {
    Network_PollServers();
    AsyncEvents_Deliver();
  }
  EXPECT_EQ(g_Events.size(), static_cast<size_t>(3 * kNetworkPacketsPerUpdate));
  close(fd);
}

TEST_F(PeerTest, ABurstOfAHundredClientsAllGetIn) {
  const int32_t server = static_cast<int32_t>(N("network_create_server_raw", {Num(0), Num(0), Num(1014)}));
  const uint32_t port = ServerPort(server);
  std::vector<int> fds;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 100; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    EXPECT_TRUE(r == 0 || errno == EINPROGRESS);
    fds.push_back(fd);
  }
  // Within 2 s of updates (a millisecond apart), all of them are in.
  ASSERT_TRUE(Pump([] { return HasEvents(1, 100); }, 2000)) << EventsOfType(1).size();
  EXPECT_EQ(g_SocketSlots[server].server->clientCount, 100);
  for (int fd : fds) {
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    EXPECT_EQ(error, 0);
    char byte;
    EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), -1);  // open, nothing refused
    close(fd);
  }
}

TEST_F(PeerTest, NothingIsDeliveredAfterAnOverLongUnitDropsTheConnection) {
  struct Case {
    const char* what;
    int32_t kind;
    bool raw;
    std::string head;
    std::string valid;
    const char* line;
  };
  std::string tooLongPacket(12, '\0');
  net::WritePacketHeader(reinterpret_cast<uint8_t*>(tooLongPacket.data()), net::kMaxPacketPayload + 1);
  std::string tooLongFrame = "\x82\xFF";  // masked, 64-bit length
  for (int i = 0; i < 8; ++i) tooLongFrame += static_cast<char>(i == 4 ? 0x01 : i == 7 ? 0x01 : 0);
  tooLongFrame += "\x11\x22\x33\x44";
  std::string packets, frames;
  for (int i = 0; i < 200000; ++i) {
    packets += Framed("small " + std::to_string(i));
    frames += Frame(0x82, "small " + std::to_string(i));
  }
  const Case cases[] = {
      {"framed packet", eSocketType_tcp, false, tooLongPacket, packets, "packet length past the limit, dropping"},
      {"WebSocket message", eSocketType_ws, true, tooLongFrame, frames, "WebSocket frame longer than the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_Events.clear();
    int fd = -1;
    ASSERT_GE(Join(c.kind, c.raw, &fd), 0);
    // The peer goes on writing valid units while the runner reads: bytes the
    // system still holds, or receives, for a dropped stream are never read.
    const std::string bytes = c.head + c.valid;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    size_t sent = 0;
    for (int i = 0; i < 20000 && sent < bytes.size(); ++i) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN) break;  // the runner let go of the connection
      Network_Update();
      AsyncEvents_Deliver();
    }
    ASSERT_TRUE(Pump([] { return HasEvents(2, 1); }));
    Pump([] { return false; }, 20);
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    EXPECT_TRUE(EventsOfType(3).empty()) << EventsOfType(3).size() << " delivered after the drop";
    EXPECT_EQ(Log().find("Unknown WebSocket opcode"), std::string::npos);
    close(fd);
    Network_Shutdown();
    Network_RegisterFunctions();
  }
}

TEST_F(PeerTest, DestroyingAServersWebSocketClientSendsACloseFrameFirst) {
  int fd = -1;
  const int32_t side = Join(eSocketType_ws, true, &fd);
  ASSERT_GE(side, 0);
  Call("network_destroy", {Num(side)});
  EXPECT_EQ(ReadSome(fd, 1000), Frame(0x88, std::string("\x03\xE8", 2), false));
  char byte;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
  close(fd);
}

namespace {

// A WebSocket server of the test for one client: answers the upgrade, then runs
// the script it is given on the connection.
struct HandServer {
  int listener = -1;
  uint32_t port = 0;
  std::thread thread;
  std::string got;  // what the client sent after the upgrade
  bool ended = false;  // the client closed its end

  explicit HandServer(std::function<void(int, HandServer*)> script) {
    listener = RawListen(&port);
    thread = std::thread([this, script] {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) return;
      const int fd = accept(listener, nullptr, nullptr);
      const std::string request = ReadSome(fd, 2000);
      const size_t at = request.find("Sec-WebSocket-Key: ");
      const std::string key = at == std::string::npos ? "" : request.substr(at + 19, request.find("\r\n", at) - at - 19);
      const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Accept: " + net::WebSocketAcceptKey(key) + "\r\n\r\n";
      send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      script(fd, this);
      close(fd);
    });
  }
  ~HandServer() {
    if (thread.joinable()) thread.join();
    close(listener);
  }
  // Reads until the client closes its end or ms pass.
  void ReadToEnd(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        ended = true;
        return;
      }
      got.append(buf, static_cast<size_t>(n));
    }
  }
};

// A client's frame as the server reads it: the opcode byte and the unmasked payload.
bool ClientFrame(const std::string& bytes, uint8_t* first, std::string* payload) {
  net::WebSocketReader reader;
  reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (bytes.size() < 2 || (bytes[1] & 0x80) == 0) return false;  // a client masks every frame
  *first = static_cast<uint8_t>(bytes[0]);
  const net::WsEvent e = reader.Next();
  if (e.kind != net::WsEvent::Close) return false;
  payload->clear();
  if (e.code >= 0) {
    payload->push_back(static_cast<char>(e.code >> 8));
    payload->push_back(static_cast<char>(e.code & 0xFF));
  }
  return true;
}

}  // namespace

TEST_F(PeerTest, OurWebSocketClientAnswersACloseAndClosesAndSaysGoodbyeWhenDestroyed) {
  {
    // The server closes with 1001: the client answers with 1001 and ends the
    // connection without waiting for a timeout.
    HandServer peer([](int fd, HandServer* self) {
      const std::string close = Frame(0x88, std::string("\x03\xE9", 2), false);
      send(fd, close.data(), close.size(), MSG_NOSIGNAL);
      self->ReadToEnd(fd, 3000);
    });
    const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(6)}));
    const std::string url = "ws://127.0.0.1:" + std::to_string(peer.port) + "/";
    ASSERT_EQ(N("network_connect_raw", {Num(client), Str(url.c_str()), Num(0)}), 0) << Log();
    Pump([] { return false; }, 200);
    peer.thread.join();
    uint8_t first = 0;
    std::string code;
    ASSERT_TRUE(ClientFrame(peer.got, &first, &code)) << peer.got.size();
    EXPECT_EQ(first, 0x88);
    EXPECT_EQ(code, std::string("\x03\xE9", 2));
    EXPECT_TRUE(peer.ended);
    Call("network_destroy", {Num(client)});
  }
  {
    // network_destroy sends a normal close (1000) before the connection goes.
    HandServer peer([](int fd, HandServer* self) { self->ReadToEnd(fd, 3000); });
    const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(6)}));
    const std::string url = "ws://127.0.0.1:" + std::to_string(peer.port) + "/";
    ASSERT_EQ(N("network_connect_raw", {Num(client), Str(url.c_str()), Num(0)}), 0) << Log();
    Call("network_destroy", {Num(client)});
    peer.thread.join();
    uint8_t first = 0;
    std::string code;
    ASSERT_TRUE(ClientFrame(peer.got, &first, &code)) << peer.got.size();
    EXPECT_EQ(code, std::string("\x03\xE8", 2));
    EXPECT_TRUE(peer.ended);
  }
}

TEST_F(PeerTest, AnEmptyMessageOnARawWebSocketServerIsDeliveredWithoutAWarning) {
  int fd = -1;
  ASSERT_GE(Join(eSocketType_ws, true, &fd), 0);
  const std::string frames = Frame(0x82, "") + Frame(0x81, "after");
  send(fd, frames.data(), frames.size(), 0);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 2); }));
  EXPECT_EQ(EventsOfType(3)[0].Int("size"), 0);
  EXPECT_EQ(EventsOfType(3)[0].bytes, "");
  EXPECT_EQ(EventsOfType(3)[1].bytes, "after");
  EXPECT_EQ(Log().find("are you mixing raw/non-raw"), std::string::npos) << Log();
  close(fd);
}

TEST_F(PeerTest, AFirstPacketThatIsNotARequestIsRefusedAtOnce) {
  g_network_connect_timeout = 5000;
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(6), Num(0), Num(4)}));
  const int fd = RawConnect(ServerPort(server));
  ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 2; }));
  // No end of a request head follows: it is not waited for.
  send(fd, "HELO there\r\n", 12, MSG_NOSIGNAL);
  ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 1; }, 200));
  EXPECT_NE(Log().find("WS handshake failed (first packet isn't a HTTP request)."), std::string::npos) << Log();
  close(fd);
}
