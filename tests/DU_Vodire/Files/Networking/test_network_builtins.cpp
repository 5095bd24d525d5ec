// The network built-ins' refusals and limits: script errors for misuse, negative
// results and console lines for failures of the network itself, the full table,
// a port already taken, the -networkdebug dump.
#include "DU_Vodire/Files/Networking/WebSocket.h"
#include "tests/DU_Vodire/Files/Networking/net_fixture.h"
#include "tests/common/script_errors.h"
#include "tests/common/test_values.h"

using namespace nettest;

class NetworkBuiltins : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    saved_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    g_pErrorShowOrThrow = saved_;
    g_network_debug = false;
    NetTest::TearDown();
  }
  static std::string Error(const char* name, std::vector<RValue> args) {
    return test_common::ErrorOf([&] { return Call(name, std::move(args)); });
  }
  decltype(g_pErrorShowOrThrow) saved_ = nullptr;
};

TEST_F(NetworkBuiltins, MisuseRaisesTheFamilysErrors) {
  const int32_t udp = static_cast<int32_t>(N("network_create_socket", {Num(1)}));
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(1), Num(0), Num(2)}));
  const int32_t buf = MakeBuffer("x");
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  const Case cases[] = {
      {"network_create_socket", {Num(2)}, "Error: Bluetooth not yet implemented"},
      {"network_create_server", {Num(2), Num(0), Num(4)}, "Error: Bluetooth not yet implemented"},
      {"network_create_server", {Num(7), Num(0), Num(4)}, "Error: WSS not yet implemented"},
      {"network_create_server", {Num(0), Num(0), Num(1015)},
       "Maximum number of clients for server must be less than 1014 on this platform"},
      {"network_create_server", {Num(0), Num(0), Num(0)}, "Maximum number of clients for server cannot be less than 1"},
      {"network_connect", {Num(999), Str("127.0.0.1"), Num(1)}, "Illegal socket index"},
      {"network_connect", {Num(udp), Str("127.0.0.1")}, "Illegal argument count"},
      {"network_connect_async", {Num(udp), Str("127.0.0.1")}, "Illegal argument count"},
      {"network_connect_raw", {Num(udp), Str("127.0.0.1")}, "Illegal argument count"},
      {"network_connect_raw_async", {Num(udp), Str("127.0.0.1"), Num(1), Num(0)}, "Illegal argument count"},
      {"network_connect_async", {Num(999), Str("127.0.0.1"), Num(1)}, "Illegal socket index"},
      {"network_connect_raw", {Num(999), Str("127.0.0.1"), Num(1)}, "Illegal socket index"},
      {"network_connect_raw_async", {Num(999), Str("127.0.0.1"), Num(1)}, "Illegal socket index"},
      {"network_send_raw", {Num(udp), BufferRef(buf), Num(1), Num(3)},
       "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
      {"network_send_raw", {Num(udp), BufferRef(buf), Num(1), Num(4)}, "network_send_raw() - Invalid 'options' parameter"},
      {"network_send_raw", {Num(udp), BufferRef(buf), Num(1), Num(2)},
       "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"},
      {"network_set_config", {Num(2), Num(server)}, "unable to enable reliable UDP on a server it must be a socket"},
      {"network_set_config", {Num(3), Num(server)}, "unable to disable reliable UDP on a server it must be a socket"},
      {"network_set_config", {Num(5), Num(server), Str("p")}, "unable to set WS Protocol on a server it must be a socket"},
      {"network_set_config", {Num(9), Num(0)}, "network_set_config : unknown parameter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Error(c.name, c.args), c.error);
  }
  EXPECT_EQ(N("network_create_server", {Num(0), Num(0), Num(1014)}) >= 0, true);
  // Bad ids give the default result quietly.
  EXPECT_EQ(N("network_send_packet", {Num(1000), BufferRef(buf), Num(1)}), -1);
  EXPECT_EQ(N("network_set_timeout", {Num(1000), Num(1), Num(1)}), 0);
  Call("network_destroy", {Num(1024)});
  EXPECT_NE(Log().find("FreeSocket: Specified socket 1024 invalid"), std::string::npos);
}

TEST_F(NetworkBuiltins, TheTableHolds1024AndThenRefuses) {
  for (int i = 0; i < kSocketTableSize; ++i) ASSERT_EQ(N("network_create_socket", {Num(0)}), i);
  EXPECT_EQ(Error("network_create_socket", {Num(0)}), "Cannot allocate any more sockets");
  EXPECT_EQ(Error("network_create_server", {Num(0), Num(0), Num(4)}), "Cannot allocate anymore sockets");
  Call("network_destroy", {Num(500)});
  EXPECT_EQ(N("network_create_socket", {Num(0)}), 500);
}

TEST_F(NetworkBuiltins, APortAlreadyTakenIsRetriedThenRefused) {
  const int32_t first = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
  const uint32_t port = Network_SlotSocket(first)->port;
  EXPECT_EQ(N("network_create_socket_ext", {Num(1), Num(port)}), -1);
  EXPECT_NE(Log().find("Can't bind port\n"), std::string::npos);
  EXPECT_NE(Log().find("Setting SO_REUSEADDR and retrying..."), std::string::npos);
  EXPECT_NE(Log().find("Can't bind port even with SO_REUSEADDR\n"), std::string::npos);
  EXPECT_EQ(Network_SlotsInUse(), 1);  // the refused socket's slot is free again
}

TEST_F(NetworkBuiltins, ResolutionPrefersIPv4AndNamesLoopback) {
  RValue r = Call("network_resolve", {Str("localhost")});
  EXPECT_EQ(test_common::Text(r), "127.0.0.1");
  r = Call("network_resolve", {Str("::1")});
  EXPECT_EQ(test_common::Text(r), "::1");
  r = Call("network_resolve", {Str("not an address")});
  EXPECT_EQ(test_common::Text(r), "");
}

TEST_F(NetworkBuiltins, NetworkDebugDumpsPacketsBothWays) {
  g_network_debug = true;
  const int32_t a = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
  const int32_t b = static_cast<int32_t>(N("network_create_socket_ext", {Num(1), Num(0)}));
  const int32_t buf = MakeBuffer("Hi there!");
  N("network_send_udp", {Num(a), Str("127.0.0.1"), Num(Network_SlotSocket(b)->port), BufferRef(buf), Num(9)});
  ASSERT_TRUE(Pump([] { return HasEvents(3, 1); }));
  EXPECT_NE(Log().find("WRI : 00000000 ::  48 69 20 74 68 65 72 65 21\t H i . t h e r e .\n"), std::string::npos)
      << Log();
  EXPECT_NE(Log().find("RCV : 00000000 ::  48 69"), std::string::npos);
}

TEST_F(NetworkBuiltins, AsyncWebSocketConnectWithAProtocolReportsItsResult) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(6), Num(0), Num(4)}));
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(6)}));
  N("network_set_config", {Num(5), Num(client), Str("game-v1")});
  const std::string url = "ws://127.0.0.1:" + std::to_string(ServerPort(server));
  EXPECT_EQ(N("network_connect_async", {Num(client), Str(url.c_str()), Num(0)}), client);
  ASSERT_TRUE(Pump([] { return HasEvents(4, 1) && HasEvents(1, 1); }));
  EXPECT_EQ(EventsOfType(4)[0].Int("succeeded"), 1);
  // A server that is gone fails the next one.
  const int32_t other = static_cast<int32_t>(N("network_create_socket", {Num(6)}));
  Call("network_destroy", {Num(server)});
  EXPECT_EQ(N("network_connect_async", {Num(other), Str(url.c_str()), Num(0)}), other);
  ASSERT_TRUE(Pump([] { return HasEvents(4, 2); }));
  EXPECT_EQ(EventsOfType(4)[1].Int("succeeded"), 0);
}
