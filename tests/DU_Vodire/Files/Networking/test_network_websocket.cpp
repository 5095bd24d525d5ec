// WebSockets on the loopback host: our client against our server with the
// login inside WebSocket messages; a hand-written client sending fragments,
// pings and a close to our server; bad upgrade requests; a peer answering 404;
// and wss against a TLS server of the test with a certificate made at run time.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <atomic>
#include <cstdlib>

#include "DU_Vodire/Files/Networking/WebSocket.h"
#include "tests/DU_Vodire/Files/Networking/net_fixture.h"

using namespace nettest;

namespace {





// Connection lists two tokens, so the server has to find Upgrade inside a comma-separated list.
// The key is the one whose accept value AddressesAreParsedOrRefused checks, which lets the raw
// server test compare the Sec-WebSocket-Accept line literally.
const char kRequest[] =
    "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

}  // namespace

class WebSocketTest : public NetTest {
 protected:
  // The trust file is set through a static call and so outlives the test that set it. Without the
  // reset a later test would inherit the path of a certificate file that TestCertificate has
  // already deleted.
  void TearDown() override {
    WebSocketClient::SetExtraTrustFile("");
    NetTest::TearDown();
  }
};

TEST_F(WebSocketTest, AddressesAreParsedOrRefused) {
  struct Case {
    const char* address;
    bool secureDefault;
    bool ok;
    bool secure;
    const char* host;
    uint32_t port;
    const char* path;
  };
  const Case cases[] = {
      {"ws://example.test", true, true, false, "example.test", 80, "/"},
      {"wss://example.test:8443", false, true, true, "example.test", 8443, "/"},
      {"example.test/a/b", true, true, true, "example.test", 443, "/a/b"},
      {"ws://h:1/p?q=1", true, true, false, "h", 1, "/p?q=1"},
      {"http://example.test", true, false, false, "", 0, ""},
      {"ws:///path", true, true, false, "path", 80, "/"},
      {"ws://:80/", true, false, false, "", 0, ""},
      {"ws://h:65536/", true, false, false, "", 0, ""},
      {"ws://h:/", true, false, false, "", 0, ""},
      {"ws://h:80x", true, false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    net::WebSocketUrl u;
    ASSERT_EQ(net::ParseWebSocketUrl(c.address, c.secureDefault, &u), c.ok);
    // The remaining columns of a refused row are only fillers; what the parser leaves in u after a
    // refusal is not checked.
    if (!c.ok) continue;
    EXPECT_EQ(u.secure, c.secure);
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.path, c.path);
  }
  // The known answer of the protocol's own example.
  EXPECT_EQ(net::WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(WebSocketTest, OurClientAndOurServerLogInAndExchangePackets) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(6), Num(0), Num(4)}));
  ASSERT_GE(server, 0);
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(6)}));
  const std::string url = "ws://127.0.0.1:" + std::to_string(ServerPort(server)) + "/game";
  // The port argument is 0 because the port is already part of the URL, and the URL carries the
  // number the server was really given.
  EXPECT_EQ(N("network_connect", {Num(client), Str(url.c_str()), Num(0)}), 0) << Log();
  EXPECT_NE(Log().find("WebSocket handshake completed, switching to WS protocol."), std::string::npos);
  ASSERT_TRUE(Pump([] { return HasEvents(1, 1); }));
  // The server's end of the connection has a slot id of its own, known only from the connect
  // event; the reply below is sent through it.
  const int32_t serverSide = EventsOfType(1)[0].Int("socket");

  const int32_t buf = MakeBuffer("over websocket");
  EXPECT_EQ(N("network_send_packet", {Num(client), BufferRef(buf), Num(14)}), 14);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 1); }));
  EXPECT_EQ(EventsOfType(3)[0].bytes, "over websocket");
  EXPECT_EQ(EventsOfType(3)[0].Int("message_type"), 1);
  EXPECT_EQ(EventsOfType(3)[0].Int("server"), server);
  // Sends 4 of the 14 bytes in the buffer, so the client must receive just "over".
  EXPECT_EQ(N("network_send_packet", {Num(serverSide), BufferRef(buf), Num(4)}), 4);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 2); }));
  EXPECT_EQ(EventsOfType(3)[1].bytes, "over");
  // Data arriving at the client names the client's slot in "id"; the earlier event, on the
  // accepted side, was recognised by its "server" entry.
  EXPECT_EQ(EventsOfType(3)[1].Int("id"), client);

  Call("network_destroy", {Num(client)});
  ASSERT_TRUE(Pump([] { return HasEvents(2, 1); }));
}

TEST_F(WebSocketTest, ARawServerTakesFragmentsPingsAndACloseFromAHandWrittenClient) {
  const int32_t server = static_cast<int32_t>(N("network_create_server_raw", {Num(6), Num(0), Num(4)}));
  const int fd = RawConnect(ServerPort(server));
  // The request comes in two pieces.
  const std::string request = kRequest;
  // The first 40 bytes hold the request line (20), the Host line (17) and the three letters "Upg",
  // so the cut falls inside a header name. The short pump that follows lets the server see this
  // incomplete piece by itself before the rest is sent.
  send(fd, request.data(), 40, 0);
  Pump([] { return false; }, 10);
  send(fd, request.data() + 40, request.size() - 40, 0);
  ASSERT_TRUE(Pump([] { return HasEvents(1, 1); }));
  const std::string answer = ReadSome(fd, 1000);
  EXPECT_NE(answer.find("HTTP/1.1 101 Switching Protocols\r\n"), std::string::npos);
  EXPECT_NE(answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << answer;

  // A text message in three fragments with a ping between them, then a binary
  // message in the same write.
  const std::string frames = Frame(0x01, "Hel") + Frame(0x89, "are you there") + Frame(0x00, "lo, ") +
                             Frame(0x80, "world") + Frame(0x82, std::string("\x01\x02", 2));
  // In the first byte of a frame the high bit marks the end of a message: 0x01 opens a text, 0x00
  // continues it, 0x80 ends it and 0x82 is a whole binary message. The ping (0x89) may stand
  // between fragments and must not end up in the text, so "Hel", "lo, " and "world" join to
  // "Hello, world".
  send(fd, frames.data(), frames.size(), 0);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 2); }));
  const auto data = EventsOfType(3);
  EXPECT_EQ(data[0].bytes, "Hello, world");
  EXPECT_EQ(data[0].Int("message_type"), 2);
  EXPECT_EQ(data[1].bytes, std::string("\x01\x02", 2));
  EXPECT_EQ(data[1].Int("message_type"), 1);
  // The pong has to repeat the ping's payload. The frames expected from the server are built with
  // false as last argument, unlike the ones this client sends.
  EXPECT_EQ(ReadSome(fd, 1000), Frame(0x8A, "are you there", false));

  // A close is answered with a close of the same code, and the server ends the
  // connection (an over-long frame sent after it is never read).
  const std::string close = Frame(0x88, std::string("\x03\xE8", 2));
  std::string huge = "\x82\x7F";
  // 0x7F announces an eight-byte length, highest byte first. Only the byte at index 4 is set,
  // which gives 0x10 shifted left by 24 bits, or 268435456 bytes.
  for (int i = 0; i < 8; ++i) huge += static_cast<char>(i == 4 ? 0x10 : 0);
  const std::string both = close + huge;
  send(fd, both.data(), both.size(), 0);
  ASSERT_TRUE(Pump([] { return HasEvents(2, 1); }));
  // The close payload 0x03 0xE8 is the status code in network byte order: 3 * 256 + 232 = 1000.
  EXPECT_NE(Log().find("Connection closed, error code 1000."), std::string::npos) << Log();
  EXPECT_EQ(Log().find("WebSocket frame longer than the limit"), std::string::npos) << Log();
  EXPECT_EQ(ReadSome(fd, 1000), Frame(0x88, std::string("\x03\xE8", 2), false));
  char byte;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0);  // the server closed its end
  ::close(fd);
}

TEST_F(WebSocketTest, BadUpgradeRequestsFreeTheClientSilently) {
  struct Case {
    std::string request;
    const char* reason;
  };
  // Each row breaks the upgrade in a different way and has its own reason text, so a log entry
  // left by an earlier row cannot satisfy the check of a later one.
  const Case cases[] = {
      {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "'Sec-WebSocket-Key' was not sent"},
      {"GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Key: x\r\n\r\n",
       "'Upgrade' is not 'websocket'"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: x\r\n\r\n", "'Connection' was not sent"},
      {"GET / HTTP/1.1\r\n" + std::string(9000, 'a'), "request longer than 8192 bytes"},
  };
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(6), Num(0), Num(4)}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const int fd = RawConnect(ServerPort(server));
    // The server holds one slot and the accepted client a second. Waiting for 2 before sending
    // matters: otherwise the wait for 1 below could succeed before the client was even accepted.
    ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 2; }));
    // The server may drop the connection while the bytes are still being written; MSG_NOSIGNAL
    // turns that into an error result instead of a SIGPIPE that would end the test process.
    send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(Pump([] { return Network_SlotsInUse() == 1; }));
    EXPECT_NE(Log().find(std::string("WS handshake failed (") + c.reason + ")."), std::string::npos) << Log();
    ::close(fd);
  }
  // A client that fails its upgrade must produce neither a connect nor a disconnect event, over
  // all the rows together.
  EXPECT_TRUE(g_Events.empty());
}

TEST_F(WebSocketTest, APeerAnswering404FailsTheConnectWithItsBodyLogged) {
  uint32_t port = 0;
  const int listener = RawListen(&port);
  // The connect call below returns only after the peer has answered, so the peer needs a thread of
  // its own.
  std::thread peer([listener] {
    const int fd = accept(listener, nullptr, nullptr);
    ReadSome(fd, 2000);
    const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 34\r\n\r\nno socket here\r\nplease go away\r\n";
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ReadSome(fd, 500);
    close(fd);
  });
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(6)}));
  const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(N("network_connect_raw", {Num(client), Str(url.c_str()), Num(0)}), -1);
  peer.join();
  close(listener);
  EXPECT_NE(Log().find("Bad HTTP response code from server (404)"), std::string::npos) << Log();
  // Each line of the body becomes a log entry of its own, with its CR LF replaced by a plain
  // newline.
  EXPECT_NE(Log().find("): no socket here\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("): please go away\n"), std::string::npos) << Log();
}

namespace {

// A key and a self-signed certificate for "localhost", made for this run.
struct TestCertificate {
  // The struct owns key, cert and the temporary file, and its destructor releases all three. Only
  // the certificate goes into the file; the key stays in memory, where TlsPeer::Run picks it up.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::string file;
  TestCertificate() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Validity starts a minute in the past, so a small clock difference cannot make the
    // certificate not yet valid, and ends an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The host in the URL is checked against these names, so a test has to connect to localhost or
    // 127.0.0.1.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    // X509_add_ext stores a copy, so the extension is still owned here and must be freed.
    X509_EXTENSION_free(san);
    X509_EXTENSION* bc = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(cert, bc, -1);
    X509_EXTENSION_free(bc);
    // The signature covers every field set above, so signing has to come last; a later change to
    // the certificate would invalidate it.
    X509_sign(cert, key, EVP_sha256());
    // mkstemp writes the chosen name over the X characters, so this must be a writable array, and
    // file may be set only after the call.
    char path[] = "/tmp/spd_net_certXXXXXX";
    const int fd = mkstemp(path);
    file = path;
    FILE* f = fdopen(fd, "w");
    PEM_write_X509(f, cert);
    fclose(f);
  }
  ~TestCertificate() {
    std::remove(file.c_str());
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// A TLS WebSocket peer: answers the upgrade, sends a text message and a ping,
// then records what the client sends until it has the pong and one message.
struct TlsPeer {
  TestCertificate cert;
  uint32_t port = 0;
  int listener = -1;
  std::thread thread;
  std::string pong, message, error;
  explicit TlsPeer(bool serve) {
    listener = RawListen(&port);
    thread = std::thread([this, serve] { Run(serve); });
  }
  // Run uses listener and cert, so the thread must have ended before the listener is closed and
  // the members are destroyed. A test that has already joined the thread leaves it not joinable,
  // and the join is skipped.
  ~TlsPeer() {
    if (thread.joinable()) thread.join();
    close(listener);
  }
  void Run(bool serve) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert.cert);
    SSL_CTX_use_PrivateKey(ctx, cert.key);
    pollfd p{listener, POLLIN, 0};
    // The wait is bounded, as are the reads through SO_RCVTIMEO below: a client that never
    // connects or falls silent must not leave the join in the destructor hanging.
    if (poll(&p, 1, 5000) <= 0) {
      error = "no client";
      SSL_CTX_free(ctx);
      return;
    }
    const int fd = accept(listener, nullptr, nullptr);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1 && serve) {
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      const size_t k = head.find("Sec-WebSocket-Key: ");
      // 19 is the length of "Sec-WebSocket-Key: "; the value runs from there to the end of its
      // line.
      const std::string key = k == std::string::npos ? "" : head.substr(k + 19, head.find("\r\n", k) - k - 19);
      const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Accept: " + net::WebSocketAcceptKey(key) + "\r\n\r\n" +
                                 Frame(0x81, "hello over tls", false) + Frame(0x89, "ping!", false);
      // The answer and both frames leave in one write, so the client has to keep bytes that follow
      // the response header and read them as frames.
      SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
      net::WebSocketReader reader;
      while (pong.empty() || message.empty()) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        reader.Feed(reinterpret_cast<uint8_t*>(buf), static_cast<size_t>(n));
        // One read may complete several frames or none, so the reader is drained until it reports
        // None.
        for (net::WsEvent e = reader.Next(); e.kind != net::WsEvent::None; e = reader.Next()) {
          if (e.kind == net::WsEvent::Message) message.assign(reinterpret_cast<const char*>(e.data), e.length);
        }
        // Pongs are not messages: read the raw frames for them.
        if (n >= 2 && (static_cast<uint8_t>(buf[0]) & 15) == net::kWsPong) pong = "got";
      }
    }
    SSL_free(ssl);
    close(fd);
    SSL_CTX_free(ctx);
  }
};

}  // namespace

TEST_F(WebSocketTest, WssReachesATlsPeerWithACertificateMadeForTheTest) {
  TlsPeer peer(true);
  WebSocketClient::SetExtraTrustFile(peer.cert.file);
  // A ws address on a wss socket is made secure.
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(7)}));
  const std::string url = "ws://localhost:" + std::to_string(peer.port) + "/tls";
  EXPECT_EQ(N("network_connect_raw", {Num(client), Str(url.c_str()), Num(0)}), 0) << Log();
  EXPECT_NE(Log().find("is insecure - upgrading to wss://"), std::string::npos);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 1); })) << Log();
  EXPECT_EQ(EventsOfType(3)[0].bytes, "hello over tls");
  EXPECT_EQ(EventsOfType(3)[0].Int("message_type"), 2);
  const int32_t buf = MakeBuffer("secret");
  EXPECT_EQ(N("network_send_raw", {Num(client), BufferRef(buf), Num(6), Num(2)}), 6);
  Pump([&] { return false; }, 50);
  // The peer thread writes pong and message without a lock; they may be read only after the join.
  peer.thread.join();
  EXPECT_EQ(peer.message, "secret");
  EXPECT_EQ(peer.pong, "got");
}

// No extra trust file is set here, so nothing vouches for the self-signed certificate and the
// connect has to fail.
TEST_F(WebSocketTest, WssRefusesAPeerWhoseCertificateIsNotTrusted) {
  TlsPeer peer(false);
  const int32_t client = static_cast<int32_t>(N("network_create_socket", {Num(7)}));
  const std::string url = "wss://localhost:" + std::to_string(peer.port) + "/";
  EXPECT_EQ(N("network_connect_raw", {Num(client), Str(url.c_str()), Num(0)}), -1);
  EXPECT_NE(Log().find("WebSocket connection failed"), std::string::npos) << Log();
}

TEST_F(WebSocketTest, AServerTakesEveryPacketOfAMessageThatCarriesSeveral) {
  const int32_t server = static_cast<int32_t>(N("network_create_server", {Num(6), Num(0), Num(4)}));
  ASSERT_GE(server, 0);
  const int fd = RawConnect(ServerPort(server));
  const std::string request = kRequest;
  send(fd, request.data(), request.size(), 0);
  // ReadSome only reads the test's own descriptor; the server has to be pumped first to produce
  // its answer.
  Pump([] { return false; }, 20);
  const std::string answer = ReadSome(fd, 1000);
  ASSERT_NE(answer.find("HTTP/1.1 101 Switching Protocols\r\n"), std::string::npos) << answer;
  // A server created without _raw reports the connection only after the login block has arrived,
  // here inside a binary message.
  std::string login(net::kLoginBlockSize, '\0');
  net::WriteLoginBlock(reinterpret_cast<uint8_t*>(login.data()));
  const std::string loginFrame = Frame(0x82, login);
  send(fd, loginFrame.data(), loginFrame.size(), 0);
  ASSERT_TRUE(Pump([] { return HasEvents(1, 1); })) << Log();
  // Three packets in one binary message, the last empty; then bytes that are no packet.
  const std::string message = Framed("first") + Framed("second one") + Framed("") + "junk";
  const std::string frame = Frame(0x82, message);
  send(fd, frame.data(), frame.size(), 0);
  ASSERT_TRUE(Pump([] { return HasEvents(3, 3); })) << Log();
  // Pumps on after the third event, so that a wrong fourth one, made from the trailing bytes,
  // would show up in the exact count below.
  Pump([] { return false; }, 20);
  const auto data = EventsOfType(3);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0].bytes, "first");
  EXPECT_EQ(data[1].bytes, "second one");
  EXPECT_EQ(data[2].bytes, "");
  for (const auto& d : data) EXPECT_EQ(d.Int("message_type"), 1);
  EXPECT_NE(Log().find("WARNING: Discarding malformed data on socket"), std::string::npos) << Log();
  ::close(fd);
}
