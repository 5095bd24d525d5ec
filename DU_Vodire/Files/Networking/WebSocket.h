// The WebSocket client of ws and wss sockets: our own RFC 6455 client over a
// non-blocking TCP connection of its own, with TLS through OpenSSL for wss
// (certificates checked against the system's authorities and the host name).
// It never blocks: every call advances the connection as far as the bytes that
// have arrived allow (connect, TLS, the upgrade request and its answer, frames),
// so a server of the same process can answer between two calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Networking/Net_Wire.h"

typedef struct ssl_st SSL;

class WebSocketClient {
 public:
  // Starts connecting at once; failures show in PollState.
  WebSocketClient(int32_t socketId, const net::WebSocketUrl& url, const std::string* protocol);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // 0 connecting, 1 open, 2 failed.
  int32_t PollState();
  // Waits up to ms (negative: without limit) for the connection to open or fail.
  int32_t WaitConnected(int32_t ms);
  // Queues one message (sent as far as the connection takes it now). False when
  // not open or closed by the peer.
  bool Send(const uint8_t* bytes, size_t length, bool text);
  // The next complete message; its bytes stay valid until the next call.
  bool Receive(const uint8_t** bytes, size_t* length, bool* text);
  bool IsClosed();
  // Waits up to ms for bytes from the peer (then call the others).
  void Wait(int32_t ms);

  // An extra file of trusted certificates (tests trust a certificate they made);
  // empty: the system's authorities only.
  static void SetExtraTrustFile(const std::string& path);

 private:
  enum class Phase : uint8_t { Connecting, Tls, Request, Response, ErrorBody, Open, Failed };
  void Pump();
  void Fail(const char* format, uint32_t code);
  // Bytes read (> 0), 0 at the peer's end, -1 nothing now, -2 an error.
  long IoRead(uint8_t* out, size_t capacity);
  bool Flush();
  void ReadResponseHead();
  void ReadFrames();
  void QueueFrame(uint8_t opcode, const uint8_t* payload, size_t length);
  // Lets go of the connection.
  void Disconnect();

  int32_t m_id;
  net::WebSocketUrl m_url;
  std::string m_protocol;
  bool m_hasProtocol = false;
  int m_fd = -1;
  SSL* m_ssl = nullptr;
  Phase m_phase = Phase::Connecting;
  bool m_closed = false;
  bool m_closeSent = false;
  std::string m_key;
  std::vector<uint8_t> m_out;  // bytes waiting to be written
  size_t m_outStart = 0;
  std::vector<uint8_t> m_in;   // the response head, then the error body
  size_t m_bodyExpected = SIZE_MAX;
  net::WebSocketReader m_reader;
  struct Message {
    std::vector<uint8_t> bytes;
    bool text;
  };
  std::deque<Message> m_messages;
  Message m_current;
};
