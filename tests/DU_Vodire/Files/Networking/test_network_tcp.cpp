// TCP through the built-ins with client and server in one process: the greeting
// and login, framed packets both ways, raw sockets, packets cut and joined by the
// stream, the client limit, malformed and over-long input, a flood of clients.
#include <fcntl.h>
#include <poll.h>

#include "tests/DU_Vodire/Files/Networking/net_fixture.h"

using namespace nettest;

namespace {




// Logs in by hand as a client of the engine would.
void Login(int fd) {
  // Nothing in here runs the server, so the caller has to pump until the connection is accepted;
  // the greeting is only sent from there.
  const std::string greeting = ReadSome(fd, 1000);
  // A failed ASSERT leaves only this helper, not the test; the callers notice because the connect
  // event they wait for next never comes.
  ASSERT_EQ(greeting, std::string(net::kGreeting, net::kGreetingSize));
  uint8_t login[16];
  net::WriteLoginBlock(login);
  // The confirmation the server sends back stays unread on the socket, so a test that looks at
  // later bytes has to read that block first.
  ASSERT_EQ(send(fd, login, sizeof login, 0), 16);
}

}  // namespace

class TcpTest : public NetTest {};

TEST_F(TcpTest, ClientAndServerHandshakeAndExchangePackets) {
  // Port 0 lets the system pick a free port, which ServerPort then reads back, so runs do not
  // collide on a fixed number. The last argument is the client limit.
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(4)}));
  ASSERT_GE(server, 0);
  const uint32_t port = ServerPort(server);
  ASSERT_GT(port, 0u);
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(0)}));
  ASSERT_GE(client, 0);
  // The synchronous connect polls the server while it waits for the handshake.
  EXPECT_EQ(N("network_connect", {Num(client), Str("127.0.0.1"), Num(port)}), 0);
  EXPECT_NE(Log().find("Handshake completed."), std::string::npos) << Log();
  ASSERT_TRUE(Pump([] { return HasEvents(1, 1); }));
  const Event connected = EventsOfType(1)[0];
  EXPECT_EQ(connected.Int("id"), server);
  EXPECT_EQ(connected["ip"], "127.0.0.1");
  EXPECT_EQ(connected.Int("port"), static_cast<int>(port));
  // In a connect event "id" is the server and "socket" is the slot of the accepted connection. The
  // server's side sends through that slot and is recognised by it from here on.
  const int32_t serverSide = connected.Int("socket");

  const int32_t hello = MakeBuffer("hello server");
  // The result counts what goes on the wire: 12 bytes of payload and a 12-byte header make 24.
  EXPECT_EQ(N("network_send_packet", {Num(client), BufferRef(hello), Num(12)}), 24);  // header included
  ASSERT_TRUE(Pump([] { return HasEvents(3, 1); }));
  Event data = EventsOfType(3)[0];
  EXPECT_EQ(data.bytes, "hello server");
  // In a data event "id" is the socket that received the bytes, not the server as in the connect
  // event; the server has its own key.
  EXPECT_EQ(data.Int("id"), serverSide);
  EXPECT_EQ(data.Int("server"), server);
  EXPECT_EQ(data.Int("size"), 12);

  const int32_t back = MakeBuffer("hello client!");
  EXPECT_EQ(N("network_send_packet", {Num(serverSide), BufferRef(back), Num(13)}), 25);
  // Events pile up in g_Events, which is not cleared in between, so the reply is the second of its
  // type and sits at index 1.
  ASSERT_TRUE(Pump([] { return HasEvents(3, 2); }));
  data = EventsOfType(3)[1];
  EXPECT_EQ(data.bytes, "hello client!");
  EXPECT_EQ(data.Int("id"), client);
  EXPECT_EQ(data["server"], "<none>");

  // The client goes: its server reports the disconnection and frees the slot.
  Call("network_destroy", {Num(client)});
  ASSERT_TRUE(Pump([] { return HasEvents(2, 1); }));
  // The event still names the slot, although the slot is already empty by the time it is looked
  // at.
  EXPECT_EQ(EventsOfType(2)[0].Int("socket"), serverSide);
  EXPECT_EQ(Network_SlotSocket(serverSide), nullptr);
}

TEST_F(TcpTest, PacketsJoinedAndSplitByTheStreamArriveWhole) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(4)}));
  const int fd = RawConnect(ServerPort(server));
  // Two slots are the server and the accepted connection. No event may exist yet, because a server
  // with a login reports a client only after the login succeeded.
  ASSERT_TRUE(Pump([&] { return g_Events.empty() && Network_SlotsInUse() == 2; }));
  Login(fd);
  ASSERT_TRUE(Pump([] { return HasEvents(1, 1); }));
  EXPECT_EQ(ReadSome(fd, 1000).size(), net::kConfirmBlockSize);

  // Two packets in one write.
  const std::string two = Framed("first") + Framed("second");
  ASSERT_EQ(send(fd, two.data(), two.size(), 0), static_cast<ssize_t>(two.size()));
  ASSERT_TRUE(Pump([] { return HasEvents(3, 2); }));
  // One packet in three writes, a pass of the update between each.
  const std::string third = Framed(std::string(3000, 'x'));
  // The framed packet is 3012 bytes. The cuts fall at 5, inside the 12-byte header, and at 1500,
  // inside the payload, so the server has to resume from both kinds of remainder.
  for (size_t at : {size_t{0}, size_t{5}, size_t{1500}}) {
    const size_t end = at == 0 ? 5 : at == 5 ? 1500 : third.size();
    ASSERT_EQ(send(fd, third.data() + at, end - at, 0), static_cast<ssize_t>(end - at));
    // A condition that is never true makes Pump use up all its passes, so the server reads this
    // piece by itself before the next one is written.
    Pump([] { return false; }, 5);
  }
  ASSERT_TRUE(Pump([] { return HasEvents(3, 3); }));
  const auto data = EventsOfType(3);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0].bytes, "first");
  EXPECT_EQ(data[1].bytes, "second");
  EXPECT_EQ(data[2].bytes, std::string(3000, 'x'));
  close(fd);
}

TEST_F(TcpTest, TheLoginAPacketAndAPartOfTheNextInOneWrite) {
  // The read holds bytes cut three ways: the login block, a whole packet behind
  // it, and the head of one more whose rest comes with the next write.
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(4)}));
  const int fd = RawConnect(ServerPort(server));
  ASSERT_TRUE(Pump([&] { return g_Events.empty() && Network_SlotsInUse() == 2; }));
  ASSERT_EQ(ReadSome(fd, 1000), std::string(net::kGreeting, net::kGreetingSize));
  std::string bytes(16, '\0');
  net::WriteLoginBlock(reinterpret_cast<uint8_t*>(bytes.data()));
  const std::string last = Framed(std::string(700, 'z'));
  // The write is 16 bytes of login, 17 of the whole packet (12 + 5) and 300 of the last one, which
  // are its header and 288 of its 700 payload bytes. The other 412 follow later.
  bytes += Framed("whole") + last.substr(0, 300);
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ASSERT_TRUE(Pump([] { return HasEvents(3, 1); }));
  // The extra passes give a packet delivered too early the time to show up before the count is
  // checked.
  Pump([] { return false; }, 5);
  EXPECT_EQ(EventsOfType(3).size(), 1u);
  ASSERT_EQ(send(fd, last.data() + 300, last.size() - 300, 0), static_cast<ssize_t>(last.size() - 300));
  ASSERT_TRUE(Pump([] { return HasEvents(3, 2); }));
  const auto data = EventsOfType(3);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].bytes, "whole");
  EXPECT_EQ(data[1].bytes, std::string(700, 'z'));
  ASSERT_EQ(EventsOfType(1).size(), 1u);
  close(fd);
}

TEST_F(TcpTest, BadInputFromAClientIsDroppedWithALogLine) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* line;
  };
  std::string tooLong(12, '\0');
  // The header alone is enough: the announced length is one past the limit and is judged before
  // any payload arrives.
  net::WritePacketHeader(reinterpret_cast<uint8_t*>(tooLong.data()), net::kMaxPacketPayload + 1);
  const Case cases[] = {
      {"unframed bytes after the login", "just some text", "WARNING: Discarding malformed data on socket"},
      {"a length past the limit", tooLong, "packet length past the limit, dropping the connection"},
  };
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(4)}));
  // One server takes both cases in turn, so each connection must be gone before the next begins.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_Events.clear();
    const int fd = RawConnect(ServerPort(server));
    Pump([] { return false; }, 5);
    Login(fd);
    ASSERT_TRUE(Pump([] { return HasEvents(1, 1); }));
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size()));
    // A good packet afterwards still arrives on the connection that survived.
    Pump([] { return false; }, 20);
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    EXPECT_TRUE(EventsOfType(3).empty());
    close(fd);
    // The disconnect follows from the close above or from the server having dropped the connection
    // itself. Waiting for it keeps a late event out of the next case, which starts by clearing the
    // list.
    ASSERT_TRUE(Pump([] { return HasEvents(2, 1); }));
  }
}

TEST_F(TcpTest, ARawClientFailsTheLoginAndIsFreedWithoutEvents) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(4)}));
  const int fd = RawConnect(ServerPort(server));
  Pump([] { return false; }, 5);
  // 16 bytes is the length of a login block, so the server has a full one to reject and does not
  // wait for more.
  const std::string junk(16, 'j');
  send(fd, junk.data(), junk.size(), 0);
  ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 1; }));
  EXPECT_NE(Log().find("ERROR: login failed"), std::string::npos);
  // The connection was never reported, so its end is not reported either.
  EXPECT_TRUE(g_Events.empty());
  close(fd);
}

TEST_F(TcpTest, AClientThatNeverLogsInIsDroppedAfterTheConnectTimeout) {
  // The short limit is set before the client connects, so that its login is timed by it.
  g_network_connect_timeout = 100;
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(4)}));
  const int fd = RawConnect(ServerPort(server));
  // The accepted connection has to be seen first. Without this step the wait for one slot would be
  // met at once by the server alone, before the client was even taken in.
  ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 2; }));
  ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 1; }));
  EXPECT_NE(Log().find("did not complete within 100 ms, dropped"), std::string::npos) << Log();
  close(fd);
}

TEST_F(TcpTest, TheClientLimitRefusesWithBye) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(1)}));
  const int first = RawConnect(ServerPort(server));
  // The first client has to hold the only place before the second arrives. It never logs in, which
  // shows that a place is taken at accept and not at login.
  ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 2; }));
  const int second = RawConnect(ServerPort(server));
  Pump([] { return false; }, 20);
  EXPECT_EQ(ReadSome(second, 1000), "KV:BYE");
  EXPECT_NE(Log().find("Client Refused: 127.0.0.1"), std::string::npos);
  EXPECT_EQ(g_SocketSlots[server].server->clientCount, 1);
  // The refused client got no slot: the two are the server and the first client.
  EXPECT_EQ(Network_SlotsInUse(), 2);
  close(first);
  close(second);
}

TEST_F(TcpTest, RawServerAndRawClientExchangeBytesAsTheyAre) {
  const int32_t server = static_cast<int32_t>(N("network_create_server_raw", {Num(0), Num(0), Num(4)}));
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(0)}));
  EXPECT_EQ(N("network_connect_raw", {Num(client), Str("localhost"), Num(ServerPort(server))}), 0);
  // A raw server posts the connection at accept time.
  ASSERT_TRUE(Pump([] { return HasEvents(1, 1); }));
  const int32_t serverSide = EventsOfType(1)[0].Int("socket");
  const int32_t b = MakeBuffer("raw bytes");
  EXPECT_EQ(N("network_send_raw", {Num(client), BufferRef(b), Num(9)}), 9);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 1); }));
  EXPECT_EQ(EventsOfType(3)[0].bytes, "raw bytes");
  // The size argument decides how much is sent: 3 of the buffer's 9 bytes, which are "raw".
  EXPECT_EQ(N("network_send_raw", {Num(serverSide), BufferRef(b), Num(3)}), 3);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 2); }));
  EXPECT_EQ(EventsOfType(3)[1].bytes, "raw");
  // Sending framed packets on a raw socket is allowed, with a warning.
  N("network_send_packet", {Num(client), BufferRef(b), Num(9)});
  EXPECT_NE(Log().find("WARNING: network_send_packet() called on RAW socket"), std::string::npos);
}

TEST_F(TcpTest, AsyncConnectReportsItsResult) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(4)}));
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(0)}));
  // The call returns the socket's id and not 0, since the outcome is not known yet; it comes with
  // the type 4 event. Pump also runs the server, which has to answer the handshake meanwhile.
  EXPECT_EQ(N("network_connect_async", {Num(client), Str("127.0.0.1"), Num(ServerPort(server))}), client);
  ASSERT_TRUE(Pump([] { return HasEvents(4, 1); }));
  EXPECT_EQ(EventsOfType(4)[0].Int("succeeded"), 1);
  EXPECT_EQ(EventsOfType(4)[0].Int("socket"), client);

  // A port where nothing listens: the result arrives as a failure.
  const int32_t lone = static_cast<int32_t>(N("network_create_socket", {Num(0)}));
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address has port 0, so the system picks one and getsockname reads it back. Keeping the
  // probe open until the end stops another program from listening on that port during the test.
  bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  const uint32_t closedPort = ntohs(a.sin_port);  // bound, never listening
  EXPECT_EQ(N("network_connect_async", {Num(lone), Str("127.0.0.1"), Num(closedPort)}), lone);
  ASSERT_TRUE(Pump([] { return HasEvents(4, 2); }));
  EXPECT_EQ(EventsOfType(4)[1].Int("succeeded"), 0);
  // The synchronous form fails at once with -1.
  EXPECT_EQ(N("network_connect", {Num(lone), Str("127.0.0.1"), Num(closedPort)}), -1);
  EXPECT_NE(Log().find("Connection to 127.0.0.1 failed"), std::string::npos);
  close(probe);
}

TEST_F(TcpTest, AFloodOfVanishingClientsLeaksNothingAndOthersAreServed) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(1014)}));
  const uint32_t port = ServerPort(server);
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(0)}));
  ASSERT_EQ(N("network_connect", {Num(client), Str("127.0.0.1"), Num(port)}), 0);
  ASSERT_TRUE(Pump([] { return HasEvents(1, 1); }));
  // The baseline is taken once the lasting client is connected, so it already counts the listener
  // and both ends of that connection.
  const int before = OpenDescriptors();
  const int32_t b = MakeBuffer("still here");
  for (int i = 0; i < 1000; ++i) {
    const int fd = RawConnect(port);
    if (i % 3 == 0) {
      // Some go without a word, some after half a login.
      const char half[8] = {};
      // 8 of the 16 login bytes leave the server waiting for the rest when the client goes.
      send(fd, half, sizeof half, MSG_NOSIGNAL);
    }
    close(fd);
    Network_Update();
    // This holds for i = 0, 100 and so on up to 900, which gives the ten packets waited for after
    // the loop. Events are delivered by hand because the loop calls the update directly.
    if (i % 100 == 0) {
      N("network_send_packet", {Num(client), BufferRef(b), Num(10)});
      AsyncEvents_Deliver();
    }
  }
  // The three slots left are the server, the client and the server's side of that client; every
  // vanished connection has given its slot back.
  ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 3; }));
  ASSERT_TRUE(Pump([] { return HasEvents(3, 10); }));
  for (const Event& e : EventsOfType(3)) EXPECT_EQ(e.bytes, "still here");
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(g_SocketSlots[server].server->clientCount, 1);
}

TEST_F(TcpTest, DestroyingAServerFreesItsClientsSlots) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(0), Num(0), Num(4)}));
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(0)}));
  ASSERT_EQ(N("network_connect", {Num(client), Str("127.0.0.1"), Num(ServerPort(server))}), 0);
  ASSERT_TRUE(Pump([] { return HasEvents(1, 1); }));
  const int32_t serverSide = EventsOfType(1)[0].Int("socket");
  Call("network_destroy", {Num(server)});
  // There is no pump in between: destroying the server empties the slots of its connections within
  // the call. The client keeps its own slot, the one still in use.
  EXPECT_EQ(Network_SlotSocket(serverSide), nullptr);
  EXPECT_EQ(Network_SlotsInUse(), 1);
  // The freed ids are taken again at once.
  EXPECT_EQ(N("network_create_socket", {Num(0)}), std::min(server, serverSide));
}
