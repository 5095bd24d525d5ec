// The WebSocket client (connect, TLS, upgrade, masked frames, ping and close)
// and the WebSocket side of sockets: making the client and sending messages,
// from either end of a connection.
#include "DU_Vodire/Files/Networking/WebSocket.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {


// The extra certificate file that new TLS connections should trust. Context() compares it with
// g_ContextTrust, so a changed path takes effect when the next connection asks for the context,
// not on connections already made.
std::string g_TrustFile;
SSL_CTX* g_Context = nullptr;
std::string g_ContextTrust;

// One TLS client context is shared, built on first need and rebuilt once the trust file has
// changed. Freeing the old one drops only this reference: each SSL object holds its own, so
// running connections keep theirs. Null means OpenSSL could not make one, and the next call tries
// again.
SSL_CTX* Context() {
  if (g_Context != nullptr && g_ContextTrust == g_TrustFile) return g_Context;
  if (g_Context != nullptr) SSL_CTX_free(g_Context);
  g_Context = SSL_CTX_new(TLS_client_method());
  if (g_Context == nullptr) return nullptr;
  SSL_CTX_set_min_proto_version(g_Context, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(g_Context);
  if (!g_TrustFile.empty()) SSL_CTX_load_verify_locations(g_Context, g_TrustFile.c_str(), nullptr);
  SSL_CTX_set_verify(g_Context, SSL_VERIFY_PEER, nullptr);
  // Partial writes let Flush count progress in m_outStart. The moving buffer mode is needed
  // because QueueFrame may make m_out grow, and so move, between a write that would block and its
  // retry; without it OpenSSL refuses the retry.
  SSL_CTX_set_mode(g_Context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  g_ContextTrust = g_TrustFile;
  return g_Context;
}

// The largest response head or error body we keep.
constexpr size_t kMaxResponse = 65536;

}  // namespace

void WebSocketClient::SetExtraTrustFile(const std::string& path) { g_TrustFile = path; }

// Begins the connection without waiting for it. A failing step does not throw: it leaves the
// client in Phase::Failed, which PollState() reports as 2.
WebSocketClient::WebSocketClient(int32_t socketId, const net::WebSocketUrl& url, const std::string* protocol)
    : m_id(socketId), m_url(url) {
  if (protocol != nullptr) {
    m_protocol = *protocol;
    m_hasProtocol = true;
  }
  // The key is 16 random bytes, 24 characters in Base64, so 32 hold it. It is kept because
  // ReadResponseHead works out the expected accept value from it.
  uint8_t nonce[16];
  RAND_bytes(nonce, sizeof nonce);
  char key[32];
  Base64_EncodeInto(nonce, sizeof nonce, key, sizeof key);
  m_key = key;
  std::unique_ptr<sockaddr_in6> a = Network_Resolve(m_url.host.c_str());
  if (!a) {
    Fail("Socket(%d): Error opening WinHTTP connection (error code %u)\n", static_cast<uint32_t>(g_network_last_result));
    return;
  }
  a->sin6_port = htons(static_cast<uint16_t>(m_url.port));
  m_fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) {
    Fail("Socket(%d): Error opening WinHTTP session (error code %u)\n", static_cast<uint32_t>(Network_ErrorFromErrno(errno)));
    return;
  }
  const int off = 0, on = 1;
  // With IPV6_V6ONLY off, this IPv6 socket can also reach IPv4 peers through mapped addresses.
  setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  setsockopt(m_fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &on, sizeof on);
  // On a non-blocking socket EINPROGRESS is the usual answer, not a failure; Pump learns the
  // outcome later.
  if (connect(m_fd, reinterpret_cast<sockaddr*>(a.get()), sizeof *a) != 0 && errno != EINPROGRESS) {
    Fail("Socket(%d): WebSocket connection failed (error code %u)\n", static_cast<uint32_t>(Network_ErrorFromErrno(errno)));
    return;
  }
  Pump();
}

WebSocketClient::~WebSocketClient() {
  // An open connection is closed as the protocol has it: our close frame first
  // (whatever the system takes now; the client does not wait for the answer).
  if (m_phase == Phase::Open && !m_closed && !m_closeSent && m_fd >= 0) {
    // Status 1000, a normal closure, high byte first: 0x03E8.
    const uint8_t normal[2] = {0x03, 0xE8};
    QueueFrame(net::kWsClose, normal, sizeof normal);
    m_closeSent = true;
    Flush();
  }
  Disconnect();
}

// Ends an attempt that never reached Open. The format must take the socket id as %d and then the
// code as %u. SSL_free does not close a descriptor given by SSL_set_fd, so it is closed
// separately.
void WebSocketClient::Fail(const char* format, uint32_t code) {
  Network_Log(format, m_id, code);
  m_phase = Phase::Failed;
  if (m_ssl != nullptr) SSL_free(m_ssl);
  m_ssl = nullptr;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

// Returns the number of bytes read, 0 when the peer has ended the stream, -1 when nothing can be
// read yet, and -2 on an error. Callers retry later only on -1 and treat 0 and -2 alike as the
// end.
long WebSocketClient::IoRead(uint8_t* out, size_t capacity) {
  if (m_ssl != nullptr) {
    const int n = SSL_read(m_ssl, out, static_cast<int>(capacity));
    if (n > 0) return n;
    const int e = SSL_get_error(m_ssl, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return -1;
    if (e == SSL_ERROR_ZERO_RETURN) return 0;
    // SSL_get_error also looks at the thread's error queue, so an entry left here could make a
    // later call on another connection look failed.
    ERR_clear_error();
    return e == SSL_ERROR_SYSCALL && n == 0 ? 0 : -2;
  }
  const ssize_t n = recv(m_fd, out, capacity, MSG_DONTWAIT);
  if (n > 0) return n;
  if (n == 0) return 0;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

// True means the connection is still usable, not that everything went out. If 60 of 100 bytes are
// taken and the next write would block, m_outStart stays at 60 and the next call goes on from
// there.
bool WebSocketClient::Flush() {
  while (m_outStart < m_out.size()) {
    const size_t left = m_out.size() - m_outStart;
    long n;
    if (m_ssl != nullptr) {
      n = SSL_write(m_ssl, m_out.data() + m_outStart, static_cast<int>(left));
      if (n <= 0) {
        const int e = SSL_get_error(m_ssl, static_cast<int>(n));
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return true;
        ERR_clear_error();
        return false;
      }
    } else {
      // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and
      // by default end the process.
      n = send(m_fd, m_out.data() + m_outStart, left, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    m_outStart += static_cast<size_t>(n);
  }
  m_out.clear();
  m_outStart = 0;
  return true;
}

// Only appends to m_out; the caller has to Flush. The protocol requires a client to mask its
// frames, with a fresh mask for each.
void WebSocketClient::QueueFrame(uint8_t opcode, const uint8_t* payload, size_t length) {
  if (m_outStart > 0 && m_outStart == m_out.size()) {
    m_out.clear();
    m_outStart = 0;
  }
  uint8_t mask[4];
  RAND_bytes(mask, sizeof mask);
  net::AppendWebSocketFrame(&m_out, opcode, payload, length, mask);
}

// Moves the connection on as far as it can go without waiting: Connecting, Tls (secure addresses
// only), Request, Response, Open. The phases are tested in that order by separate ifs, so one call
// can pass through several. There is no thread behind it: progress happens only when PollState,
// Send or Receive call it.
void WebSocketClient::Pump() {
  if (m_phase == Phase::Connecting) {
    pollfd p{m_fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return;
    // A socket turns writable when its connect fails too, so SO_ERROR tells success from failure.
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) {
      Fail("Socket(%d): WebSocket connection failed (error code %u)\n", static_cast<uint32_t>(Network_ErrorFromErrno(error)));
      return;
    }
    if (m_url.secure) {
      SSL_CTX* ctx = Context();
      m_ssl = ctx != nullptr ? SSL_new(ctx) : nullptr;
      if (m_ssl == nullptr) {
        Fail("Socket(%d): Error opening WinHTTP session (error code %u)\n", 0);
        return;
      }
      SSL_set_fd(m_ssl, m_fd);
      // The first call names the host to the server so it can choose its certificate; the second
      // makes verification check that name. Without the second, a trusted certificate issued for a
      // different host would be accepted.
      SSL_set_tlsext_host_name(m_ssl, m_url.host.c_str());
      SSL_set1_host(m_ssl, m_url.host.c_str());
      m_phase = Phase::Tls;
    } else {
      m_phase = Phase::Request;
    }
  }
  if (m_phase == Phase::Tls) {
    const int r = SSL_connect(m_ssl);
    if (r != 1) {
      const int e = SSL_get_error(m_ssl, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
      // This code is the certificate verification result, not a system error; it can be 0 when the
      // handshake failed for another reason.
      const uint32_t code = static_cast<uint32_t>(SSL_get_verify_result(m_ssl));
      ERR_clear_error();
      Fail("Socket(%d): WebSocket connection failed (error code %u)\n", code);
      return;
    }
    m_phase = Phase::Request;
  }
  if (m_phase == Phase::Request) {
    std::string request = "GET " + m_url.path + " HTTP/1.1\r\nHost: " + m_url.host + ":" + std::to_string(m_url.port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                          "\r\nSec-WebSocket-Version: 13\r\nUser-Agent: Korvath\r\n";
    if (m_hasProtocol) request += "Sec-WebSocket-Protocol: " + m_protocol.substr(0, 512) + "\r\n";
    request += "\r\n";
    m_out.assign(request.begin(), request.end());
    m_outStart = 0;
    // The phase changes before anything is sent, so the request is built once and a partly sent
    // one is continued by Flush.
    m_phase = Phase::Response;
  }
  // Losing an open connection sets only m_closed, so messages already received can still be taken.
  // Before Open there is nothing to keep, and the attempt fails.
  if (!Flush()) {
    if (m_phase == Phase::Open) {
      if (!m_closed) Network_Log("Socket(%d) - Lost connection to %s\n", m_id, m_url.host.c_str());
      m_closed = true;
    } else {
      Fail("Socket(%d): Error opening WebSocket connection (error code %u)\n",
           static_cast<uint32_t>(Network_ErrorFromErrno(errno)));
    }
    return;
  }
  if (m_phase == Phase::Response || m_phase == Phase::ErrorBody) ReadResponseHead();
  if (m_phase == Phase::Open) ReadFrames();
}

// Gathers bytes in m_in over as many calls as needed until the head is whole. Status 101 with the
// right accept value opens the connection; another status leads to ErrorBody, where the body is
// logged before the client fails.
void WebSocketClient::ReadResponseHead() {
  uint8_t chunk[4096];
  for (;;) {
    const long n = IoRead(chunk, sizeof chunk);
    if (n == -1) return;
    const bool ended = n <= 0;
    if (!ended) m_in.insert(m_in.end(), chunk, chunk + n);
    if (m_phase == Phase::Response) {
      const uint8_t* data = m_in.data();
      size_t head = 0;
      // Written as i + 3 < size so that fewer than four bytes do not wrap around below zero. The
      // head includes its blank line: a match at 126 gives a head of 130.
      for (size_t i = 0; i + 3 < m_in.size(); ++i)
        if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) {
          head = i + 4;
          break;
        }
      if (head == 0) {
        if (ended || m_in.size() > kMaxResponse) {
          Fail("Socket(%d): Bad response (error code %u)\n", ended ? 10054u : 0u);
          return;
        }
        continue;
      }
      const char* text = reinterpret_cast<const char*>(data);
      const int32_t status = net::ParseStatusLine(text, head);
      const auto headers = net::ParseHeaderLines(text, head);
      if (status != 101) {
        Network_Log("Socket(%d): Bad HTTP response code from server (%u)\n", m_id, static_cast<unsigned>(status < 0 ? 0 : status));
        const std::string* length = net::FindHeader(headers, "Content-Length");
        // Without a Content-Length, the body runs until the stream ends or kMaxResponse is
        // reached.
        m_bodyExpected = length != nullptr ? std::strtoul(length->c_str(), nullptr, 10) : SIZE_MAX;
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(head));
        m_phase = Phase::ErrorBody;
      } else {
        const std::string* accept = net::FindHeader(headers, "Sec-WebSocket-Accept");
        if (accept == nullptr || *accept != net::WebSocketAcceptKey(m_key)) {
          Fail("Socket(%d): WebSocket upgrade failed (error code %u)\n", 0);
          return;
        }
        Network_Log("Socket(%d): WebSocket connection established\n", m_id);
        // Bytes after the head are already frames: with 200 bytes in m_in and a head of 130, 70 go
        // to the reader. This must come before the clear, since data points into m_in.
        m_reader.Feed(data + head, m_in.size() - head);
        m_in.clear();
        m_in.shrink_to_fit();
        m_phase = Phase::Open;
        return;
      }
    }
    // Not an else: body bytes that came along with the head, or a stream that has just ended, are
    // dealt with in the same pass.
    if (m_phase == Phase::ErrorBody) {
      if (m_in.size() > kMaxResponse) m_in.resize(kMaxResponse);
      if (ended || m_in.size() >= m_bodyExpected || m_in.size() >= kMaxResponse) {
        std::string body(m_in.begin(), m_in.end());
        size_t at = 0;
        while (at < body.size()) {
          size_t e = body.find_first_of("\r\n", at);
          if (e == std::string::npos) e = body.size();
          if (e > at) Network_Log("Socket(%d): %s\n", m_id, body.substr(at, e - at).c_str());
          at = e + 1;
        }
        m_in.clear();
        Fail("Socket(%d): WebSocket connection failed (error code %u)\n", 0);
        return;
      }
    }
  }
}

void WebSocketClient::ReadFrames() {
  // With 64 reads of 16384 bytes, one call takes at most 1 MiB from the connection, so a fast peer
  // cannot hold the caller here.
  uint8_t chunk[16384];
  // Frames that came with the upgrade answer are taken first. Bounded: what does
  // not fit in this many reads waits for the next call.
  for (int k = 0; k < 64 && !m_closed; ++k) {
    for (;;) {
      const net::WsEvent e = m_reader.Next();
      if (e.kind == net::WsEvent::None) break;
      if (e.kind == net::WsEvent::Message) {
        m_messages.push_back(Message{std::vector<uint8_t>(e.data, e.data + e.length), e.text});
      } else if (e.kind == net::WsEvent::Ping) {
        QueueFrame(net::kWsPong, e.data, e.length);
      } else {
        // A close, or frames that cannot be followed: the connection is over.
        Network_Log("Socket(%d) - Lost connection to %s\n", m_id, m_url.host.c_str());
        if (e.kind == net::WsEvent::Close) {
          // Answered with the peer's own code (none when it gave none).
          const uint8_t status[2] = {static_cast<uint8_t>(e.code >> 8), static_cast<uint8_t>(e.code)};
          QueueFrame(net::kWsClose, status, e.code >= 0 ? 2 : 0);
          m_closeSent = true;
        }
        // m_phase stays Open, so messages queued before the close remain available to Receive,
        // while Send refuses by m_closed.
        m_closed = true;
        break;
      }
    }
    if (m_closed) break;
    const long n = IoRead(chunk, sizeof chunk);
    if (n == -1) break;
    if (n <= 0) {
      Network_Log("Socket(%d) - Lost connection to %s\n", m_id, m_url.host.c_str());
      m_closed = true;
      break;
    }
    m_reader.Feed(chunk, static_cast<size_t>(n));
  }
  const bool flushed = Flush();
  // Once the answer to a close is out, the connection ends at our side too.
  if (m_closed && (!flushed || m_outStart >= m_out.size())) Disconnect();
}

// Releases the connection without touching the phase or logging, unlike Fail. Calling it again
// does nothing.
void WebSocketClient::Disconnect() {
  if (m_ssl != nullptr) SSL_free(m_ssl);
  m_ssl = nullptr;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

// Gives 0 while connecting, 1 once open and 2 after a failure. A connection that opened and was
// later closed still gives 1; IsClosed() tells that apart.
int32_t WebSocketClient::PollState() {
  Pump();
  return m_phase == Phase::Open ? 1 : m_phase == Phase::Failed ? 2 : 0;
}

void WebSocketClient::Wait(int32_t ms) {
  if (m_fd < 0) return;
  // POLLOUT is asked for only while connecting or with bytes left to send: an idle socket is
  // nearly always writable, and poll would return at once.
  short events = POLLIN;
  if (m_phase == Phase::Connecting || m_outStart < m_out.size()) events |= POLLOUT;
  pollfd p{m_fd, events, 0};
  poll(&p, 1, ms);
}

int32_t WebSocketClient::WaitConnected(int32_t ms) {
  const int64_t end = Clock_NowMicros() + static_cast<int64_t>(ms) * 1000;
  for (;;) {
    const int32_t state = PollState();
    if (state != 0) return state;
    // A negative ms waits without limit in steps of 50 ms. Otherwise what is left is rounded down
    // to milliseconds but to no less than 1, so 400 microseconds become 1 ms instead of a busy
    // loop.
    const int64_t left = ms < 0 ? 50000 : end - Clock_NowMicros();
    if (left <= 0) return 0;
    Wait(static_cast<int32_t>(left / 1000 > 0 ? left / 1000 : 1));
  }
}

// True means the message was queued and the connection did not fail; part of it may still wait in
// m_out for a later Pump.
bool WebSocketClient::Send(const uint8_t* bytes, size_t length, bool text) {
  Pump();
  if (m_phase != Phase::Open) return false;
  if (m_closed) {
    Network_Log("Attempted to send packet on closed WebSocket\n");
    return false;
  }
  QueueFrame(text ? net::kWsText : net::kWsBinary, bytes, length);
  if (!Flush()) {
    Network_Log("WinHttpWebSocketSend: %u\n", static_cast<unsigned>(Network_ErrorFromErrno(errno)));
    return false;
  }
  return true;
}

bool WebSocketClient::Receive(const uint8_t** bytes, size_t* length, bool* text) {
  Pump();
  if (m_messages.empty()) return false;
  // The caller's pointer leads into m_current, so it holds only until the next message is received
  // or the client is destroyed.
  m_current = std::move(m_messages.front());
  m_messages.pop_front();
  *bytes = m_current.bytes.data();
  *length = m_current.bytes.size();
  *text = m_current.text;
  return true;
}

bool WebSocketClient::IsClosed() { return m_closed; }

// ---------------------------------------------------------------- the socket side

void zrSocket::CreateWebSocketClient() {
  // wsUrl must be set by now. The new client starts connecting before the assignment destroys a
  // previous one.
  wsClient = std::make_unique<WebSocketClient>(id, *wsUrl, wsProtocol.get());
  wsConnectPending = true;
}

void zrSocket::DeleteWebSocketClient() { wsClient.reset(); }

// A server's client (owner set) sends its frame through the socket itself; otherwise wsClient
// masks and sends it. With framed, a packet header goes before the bytes, but the result counts
// only the caller's length, or is -1.
int32_t zrSocket::SendWebSocket(const void* bytes, size_t length, bool framed, bool text) {
  if (owner == nullptr && !wsClient) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  std::vector<uint8_t> packet;
  size_t total = length;
  if (framed) {
    packet.resize(net::kPacketHeaderSize + length);
    net::WritePacketHeader(packet.data(), static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(packet.data() + net::kPacketHeaderSize, bytes, length);
    p = packet.data();
    total = packet.size();
  }
  if (owner != nullptr) {
    // A scratch buffer that is too small makes the first write fail and leave the needed size in
    // capacity. After a success, capacity is the length of the frame, which is what gets sent.
    size_t capacity = sendScratch.size();
    if (!net::WriteWebSocketFrame(sendScratch.data(), &capacity, p, total, text)) {
      sendScratch.resize(capacity);
      net::WriteWebSocketFrame(sendScratch.data(), &capacity, p, total, text);
    }
    return Send(sendScratch.data(), capacity) == static_cast<int32_t>(capacity) ? static_cast<int32_t>(length) : -1;
  }
  return wsClient->Send(p, total, text) ? static_cast<int32_t>(length) : -1;
}

// Only for a server's WebSocket client, and at most once, as wsCloseSent is set before sending. A
// negative code gives a close without a status. The null mask fits the protocol: servers do not
// mask.
void zrSocket::SendWebSocketClose(int32_t code) {
  if (owner == nullptr || kind != eSocketType_ws || wsCloseSent || handle < 0) return;
  if (clientState != kClientLogin && clientState != kClientOpen) return;
  wsCloseSent = true;
  uint8_t status[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  std::vector<uint8_t> frame;
  net::AppendWebSocketFrame(&frame, net::kWsClose, status, code >= 0 ? 2 : 0, nullptr);
  Send(frame.data(), frame.size());
}
