// The wire formats of the network layer, as pure functions over bytes: the
// 12-byte packet header and the reassembly of packets from a stream, the
// reliable-datagram header, WebSocket frames (reading, writing, fragments) and
// addresses, the server's upgrade request, and HTTP header text. Nothing here
// touches a socket, a lock or the runner: the socket code feeds these readers
// what it received, and the fuzz targets feed them anything.
//
// Every reader bounds what it keeps for an unfinished unit (kMaxPacketPayload,
// kMaxWebSocketMessage, kMaxUpgradeRequest): a peer that announces more is
// refused instead of being buffered without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace net {

// ---------------------------------------------------------------- packets

constexpr uint32_t kPacketMagic = 0xDEADC0DEu;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugPacketHeaderWord = 44;
// The longest payload a framed stream may announce; a longer one means the bytes
// are not ours (or hostile), and the connection is dropped.
constexpr uint32_t kMaxPacketPayload = 16u << 20;

// The greeting a server sends, the refusal of a full server, and the login and
// confirmation words of the handshake.
extern const char kGreeting[];  // "KV:Anvil-Connect", sent with its zero byte
constexpr size_t kGreetingSize = 17;
extern const char kRefusal[];   // "KV:BYE", sent without a terminator
constexpr size_t kRefusalSize = 6;
constexpr uint32_t kLoginWord1 = 0x4B56534Cu;    // "LSVK"
constexpr uint32_t kLoginWord2 = 0x0A1B2C3Du;
constexpr uint32_t kLoginBlockSize = 16;
constexpr uint32_t kConfirmWord1 = 0x4B56534Fu;  // "OSVK"
constexpr uint32_t kConfirmWord2 = 0x3D2C1B0Au;
constexpr uint32_t kConfirmBlockSize = 12;

inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void WritePacketHeader(uint8_t* out, uint32_t payloadLength);
void WriteLoginBlock(uint8_t out[kLoginBlockSize]);
void WriteConfirmBlock(uint8_t out[kConfirmBlockSize]);
bool IsLoginBlock(const uint8_t* bytes, size_t length);
bool IsConfirmBlock(const uint8_t* bytes, size_t length);

// How a stream's bytes are cut into packets.
enum class Cut : uint8_t {
  Framed,  // behind the packet header (or a debugger packet)
  Raw,     // whatever arrived is one payload
  Login,   // the first 16 bytes are the login block
};

enum class Unpack : uint8_t {
  Packet,     // *payload / *length hold one packet
  NeedMore,   // an unfinished packet is kept for the next bytes
  Malformed,  // the bytes fit no header: all of them were dropped
  TooLong,    // a header announced more than kMaxPacketPayload: all dropped
};

// One packet off the front of the n bytes at p, parsed where they lie: on Packet
// *payload / *length point into them and *consumed bytes are used up; NeedMore
// consumes nothing; Malformed and TooLong mean none of the bytes can be used.
Unpack CutPacket(Cut cut, const uint8_t* p, size_t n, const uint8_t** payload, size_t* length, size_t* consumed);

// The reassembly of packets from a stream (one per connection). Feed appends
// what arrived; Next takes packets off the front one at a time. A payload
// pointer stays valid until the next Feed or Clear.
class PacketReader {
 public:
  void Feed(const uint8_t* bytes, size_t length);
  Unpack Next(Cut cut, const uint8_t** payload, size_t* length);
  size_t Pending() const { return m_bytes.size() - m_start; }
  const uint8_t* PendingBytes() const { return m_bytes.data() + m_start; }
  void Clear();

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_start = 0;
};

// A datagram: a complete packet header gives its payload, a complete debugger
// packet itself (header included), anything else is delivered whole.
void UnpackDatagram(const uint8_t* bytes, size_t length, const uint8_t** payload, size_t* payloadLength);

// ---------------------------------------------------------------- reliable datagrams

constexpr size_t kReliableHeaderSize = 12;
enum ReliableType : uint8_t { kReliablePlain = 0, kReliableData = 1, kReliableAck = 2 };
// The CRC word of a reliable datagram: the runner's CRC-32 (no final inversion) of
// every byte from offset 4.
uint32_t ReliableCrc(const uint8_t* datagram, size_t length);
// Writes the header (type, id) and then the CRC over header and what follows.
void SealReliable(uint8_t* datagram, size_t length, uint8_t type, uint32_t id);

// ---------------------------------------------------------------- WebSocket

enum WsOpcode : uint8_t { kWsContinuation = 0, kWsText = 1, kWsBinary = 2, kWsClose = 8, kWsPing = 9, kWsPong = 10 };
constexpr uint64_t kMaxWebSocketMessage = 16u << 20;
constexpr size_t kMaxUpgradeRequest = 8192;
extern const char kWebSocketGuid[];

struct WebSocketUrl {
  bool secure = true;
  std::string host;
  uint32_t port = 443;
  std::string path = "/";
};
// Splits "ws://host:port/path" (scheme optional: then secure is secureDefault).
// False on another scheme, an empty host, a missing or too large port, or a
// path that does not start with "/".
bool ParseWebSocketUrl(const std::string& address, bool secureDefault, WebSocketUrl* out);

// Header size of a frame of that payload length (2, 4 or 10, plus 4 when masked).
size_t WebSocketFrameHeaderSize(uint64_t payloadLength, bool masked);
// Appends one final frame: opcode, length, the mask key when masked (then the
// payload is masked with it).
void AppendWebSocketFrame(std::vector<uint8_t>* out, uint8_t opcode, const uint8_t* payload, size_t length,
                          const uint8_t* maskKey);
// Writes an unmasked final data frame into out; false with the needed size in
// *capacity when it does not fit. The needed size is written back in every case.
bool WriteWebSocketFrame(uint8_t* out, size_t* capacity, const uint8_t* payload, size_t length, bool text);

struct WsEvent {
  enum Kind : uint8_t {
    None,       // the bytes ran out (an unfinished frame is kept)
    Message,    // a whole message: data, length, text
    Ping,       // data, length: answer with a pong of the same bytes
    Close,      // code (-1 when the frame carried none)
    BadOpcode,  // opcode, header byte: the rest of the bytes is dropped
    TooLong,    // a frame or message past kMaxWebSocketMessage: everything dropped
  } kind = None;
  const uint8_t* data = nullptr;
  size_t length = 0;
  bool text = false;
  int32_t code = -1;
  uint8_t opcode = 0;
  uint8_t header = 0;
};

// Frames of one connection: unmasks, answers nothing itself, joins fragments.
// Event data stays valid until the next Feed or Clear.
class WebSocketReader {
 public:
  void Feed(const uint8_t* bytes, size_t length);
  WsEvent Next();
  size_t Pending() const { return m_bytes.size() - m_start; }
  void Clear();

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_start = 0;
  std::vector<uint8_t> m_message;  // fragments so far
  bool m_messageText = false;
  bool m_inMessage = false;
  std::vector<uint8_t> m_out;  // the last assembled message handed out
};

// The accept key for a Sec-WebSocket-Key.
std::string WebSocketAcceptKey(const std::string& key);

// The server's reading of an upgrade request (header names without regard to
// case, as HTTP has them).
struct UpgradeRequest {
  bool ok = false;
  std::string reason;  // why not, in the words of the log line
  std::string key;
  std::string protocol;
};
// True when bytes hold the whole head of a request (up to an empty line).
bool UpgradeRequestComplete(const uint8_t* bytes, size_t length);
UpgradeRequest ParseUpgradeRequest(const uint8_t* bytes, size_t length);

// ---------------------------------------------------------------- HTTP headers

// The response-header map's rule: the text is cut at every CR and LF; a piece
// with ": " gives the name before its first ": " and the value after it; pieces
// without (the status line) are skipped. Repeats are all returned, in order.
std::vector<std::pair<std::string, std::string>> ParseHeaderLines(const char* text, size_t length);
// The status code of a response head ("HTTP/1.1 101 ..."), or -1.
int32_t ParseStatusLine(const char* text, size_t length);
// A header's value by name without regard to case (first one), or null.
const std::string* FindHeader(const std::vector<std::pair<std::string, std::string>>& headers, const char* name);

}  // namespace net
