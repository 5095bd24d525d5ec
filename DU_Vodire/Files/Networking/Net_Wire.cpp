// The wire formats: packet reassembly, reliable-datagram headers, WebSocket
// frames and addresses, upgrade requests and HTTP header text.
#include "DU_Vodire/Files/Networking/Net_Wire.h"

#include <cctype>
#include <cstring>

#include "DU_Vodire/Files/Run/Crc32.h"

namespace net {

// The header's extern declarations give these arrays external linkage. Defined const without them
// in sight, they would be local to this translation unit.
const char kGreeting[] = "KV:Anvil-Connect";
const char kRefusal[] = "KV:BYE";
const char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// sizeof counts the terminating zero: 16 characters plus 1 is 17, the length sent on the wire.
static_assert(sizeof kGreeting == kGreetingSize);

// The second word holds the header's own size, which CutPacket compares as well as the magic. A
// 5-byte payload gives the words magic, 12, 5, each little-endian through WriteU32.
void WritePacketHeader(uint8_t* out, uint32_t payloadLength) {
  WriteU32(out, kPacketMagic);
  WriteU32(out + 4, kPacketHeaderSize);
  WriteU32(out + 8, payloadLength);
}

void WriteLoginBlock(uint8_t out[kLoginBlockSize]) {
  WriteU32(out, kLoginWord1);
  WriteU32(out + 4, kLoginWord2);
  WriteU32(out + 8, kLoginBlockSize);
  WriteU32(out + 12, 0);
}

void WriteConfirmBlock(uint8_t out[kConfirmBlockSize]) {
  WriteU32(out, kConfirmWord1);
  WriteU32(out + 4, kConfirmWord2);
  WriteU32(out + 8, kConfirmBlockSize);
}

// Compares three words, so 12 bytes are enough and the fourth word of the block is not looked at.
// The size test comes first because ReadU32 does no bounds check.
bool IsLoginBlock(const uint8_t* b, size_t n) {
  return n >= 12 && ReadU32(b) == kLoginWord1 && ReadU32(b + 4) == kLoginWord2 && ReadU32(b + 8) == kLoginBlockSize;
}

bool IsConfirmBlock(const uint8_t* b, size_t n) {
  return n >= 12 && ReadU32(b) == kConfirmWord1 && ReadU32(b + 4) == kConfirmWord2 &&
         ReadU32(b + 8) == kConfirmBlockSize;
}

// ---------------------------------------------------------------- packets

void PacketReader::Feed(const uint8_t* bytes, size_t length) {
  // Erasing and inserting both move bytes, so a payload pointer from Next must be used up before
  // this call.
  if (m_start > 0) {
    // Payloads handed out before this call are no longer needed: move the tail
    // to the front so the buffer does not creep.
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
  }
  if (length > 0) m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

void PacketReader::Clear() {
  m_bytes.clear();
  m_start = 0;
}

Unpack CutPacket(Cut cut, const uint8_t* p, size_t n, const uint8_t** payload, size_t* length, size_t* consumed) {
  *payload = nullptr;
  *length = 0;
  *consumed = 0;
  switch (cut) {
    case Cut::Raw:
      // An empty buffer must not count as a packet, or a caller that loops until NeedMore would
      // never stop.
      if (n == 0) return Unpack::NeedMore;
      *payload = p;
      *length = n;
      *consumed = n;
      return Unpack::Packet;
    case Cut::Login:
      // Cuts by size alone; whether the 16 bytes really are a login block is for IsLoginBlock to
      // tell.
      if (n < kLoginBlockSize) return Unpack::NeedMore;
      *payload = p;
      *length = kLoginBlockSize;
      *consumed = kLoginBlockSize;
      return Unpack::Packet;
    case Cut::Framed:
      break;
  }
  if (n < kPacketHeaderSize) return Unpack::NeedMore;
  const uint32_t magic = ReadU32(p), size = ReadU32(p + 4), third = ReadU32(p + 8);
  if (magic == kPacketMagic && size == kPacketHeaderSize) {
    // Judged from the header alone, before waiting for the payload, so an oversized announcement
    // is refused at once instead of being buffered.
    if (third > kMaxPacketPayload) return Unpack::TooLong;
    // n is at least 12 here, so the subtraction cannot wrap. With third = 5, 16 bytes give
    // NeedMore and 17 give a packet with 17 consumed. A payload of zero length is a valid packet.
    if (n - kPacketHeaderSize < third) return Unpack::NeedMore;
    *payload = p + kPacketHeaderSize;
    *length = third;
    *consumed = kPacketHeaderSize + third;
    return Unpack::Packet;
  }
  if (magic == kDebugPacketMagic && size == kDebugPacketHeaderWord) {
    // The third word is the whole packet's size, header included.
    if (third > kMaxPacketPayload) return Unpack::TooLong;
    // A total below 12 could not even cover the header just read, and a total of 0 would consume
    // nothing, so Next would return the same packet forever.
    if (third < kPacketHeaderSize) return Unpack::Malformed;
    if (n < third) return Unpack::NeedMore;
    *payload = p;
    *length = third;
    *consumed = third;
    return Unpack::Packet;
  }
  return Unpack::Malformed;
}

// Taking a packet just moves m_start and leaves the buffer in place, which keeps earlier payload
// pointers usable across several calls. After Malformed or TooLong the packet boundary is lost, so
// everything buffered goes.
Unpack PacketReader::Next(Cut cut, const uint8_t** payload, size_t* length) {
  size_t consumed;
  const Unpack u = CutPacket(cut, m_bytes.data() + m_start, m_bytes.size() - m_start, payload, length, &consumed);
  if (u == Unpack::Packet)
    m_start += consumed;
  else if (u != Unpack::NeedMore)
    Clear();
  return u;
}

void UnpackDatagram(const uint8_t* bytes, size_t length, const uint8_t** payload, size_t* payloadLength) {
  // The announced length is compared with what follows the header by subtraction, since adding 12
  // to a huge announced value could wrap. Bytes beyond the announced length are ignored: a 20-byte
  // datagram announcing 5 yields 5.
  if (length >= kPacketHeaderSize && ReadU32(bytes) == kPacketMagic && ReadU32(bytes + 4) == kPacketHeaderSize &&
      ReadU32(bytes + 8) <= length - kPacketHeaderSize) {
    *payload = bytes + kPacketHeaderSize;
    *payloadLength = ReadU32(bytes + 8);
    return;
  }
  // A debugger packet counts its own header in its size and keeps it.
  if (length >= kPacketHeaderSize && ReadU32(bytes) == kDebugPacketMagic &&
      ReadU32(bytes + 4) == kDebugPacketHeaderWord && ReadU32(bytes + 8) <= length) {
    *payload = bytes;
    *payloadLength = ReadU32(bytes + 8);
    return;
  }
  *payload = bytes;
  *payloadLength = length;
}

// ---------------------------------------------------------------- reliable datagrams

uint32_t ReliableCrc(const uint8_t* datagram, size_t length) {
  // Nothing lies beyond the CRC word, so the result is the starting value; this also keeps length
  // - 4 from wrapping.
  if (length <= 4) return 0xFFFFFFFFu;
  return crc32::Update(0xFFFFFFFFu, datagram + 4, length - 4);
}

// The datagram must be at least 12 bytes long with its payload already in place from offset 12,
// because the CRC covers it. The CRC goes in last: type, padding and id are all part of what it
// sums.
void SealReliable(uint8_t* d, size_t length, uint8_t type, uint32_t id) {
  WriteU32(d, 0);
  d[4] = type;
  d[5] = d[6] = d[7] = 0;
  WriteU32(d + 8, id);
  WriteU32(d, ReliableCrc(d, length));
}

// ---------------------------------------------------------------- WebSocket addresses

bool ParseWebSocketUrl(const std::string& a, bool secureDefault, WebSocketUrl* out) {
  // Filled locally and moved to *out at the very end, so a failed parse leaves the caller's value
  // untouched.
  WebSocketUrl u;
  u.secure = secureDefault;
  size_t host = 0;
  size_t colon = std::string::npos;
  if (a.size() >= 3) {
    for (size_t i = 0; i + 2 < a.size(); ++i)
      if (a[i] == ':' && a[i + 1] == '/' && a[i + 2] == '/') {
        colon = i;
        break;
      }
  }
  if (colon != std::string::npos) {
    const std::string scheme = a.substr(0, colon);
    // The scheme is compared case-sensitively, and an explicit one overrides secureDefault.
    if (scheme == "ws")
      u.secure = false;
    else if (scheme == "wss")
      u.secure = true;
    else
      return false;
    // Starts just after the colon and skips however many slashes follow.
    host = colon + 1;
    while (host < a.size() && a[host] == '/') ++host;
  }
  size_t end = host;
  while (end < a.size() && a[end] != ':' && a[end] != '/') ++end;
  if (end == host) return false;
  u.host = a.substr(host, end - host);
  size_t rest = end;
  if (rest < a.size() && a[rest] == ':') {
    size_t d = rest + 1;
    uint64_t port = 0;
    while (d < a.size() && std::isdigit(static_cast<unsigned char>(a[d]))) {
      port = port * 10 + static_cast<uint64_t>(a[d] - '0');
      // Tested after each digit, so a long run of digits cannot overflow port: 65535 passes, 65536
      // is refused.
      if (port > 65535) return false;
      ++d;
    }
    // A colon with no digit after it is an error, not a request for the default port.
    if (d == rest + 1) return false;
    u.port = static_cast<uint32_t>(port);
    rest = d;
  } else {
    u.port = u.secure ? 443 : 80;
  }
  if (rest == a.size()) {
    u.path = "/";
  } else {
    // Reached with something else when the port digits run into other text, as in "host:80x".
    if (a[rest] != '/') return false;
    u.path = a.substr(rest);
  }
  *out = std::move(u);
  return true;
}

// ---------------------------------------------------------------- WebSocket frames

size_t WebSocketFrameHeaderSize(uint64_t n, bool masked) {
  // The boundaries must match those in WriteHeader: 125 gives 2, 126 and 65535 give 4, 65536 gives
  // 10.
  const size_t base = n <= 125 ? 2 : n < 65536 ? 4 : 10;
  return base + (masked ? 4 : 0);
}

namespace {

// Writes the header and returns its size. Both callers place the payload by
// WebSocketFrameHeaderSize instead, so the two functions have to agree.
size_t WriteHeader(uint8_t* out, uint8_t first, uint64_t n, const uint8_t* maskKey) {
  out[0] = first;
  const uint8_t maskBit = maskKey != nullptr ? 0x80 : 0;
  size_t at;
  if (n <= 125) {
    out[1] = static_cast<uint8_t>(maskBit | n);
    at = 2;
  } else if (n < 65536) {
    // Lengths are big-endian here, unlike the little-endian WriteU32. A length of 300 becomes 126,
    // 1, 44.
    out[1] = maskBit | 126;
    out[2] = static_cast<uint8_t>(n >> 8);
    out[3] = static_cast<uint8_t>(n);
    at = 4;
  } else {
    out[1] = maskBit | 127;
    // The shift runs from 56 down to 0, putting the highest byte first.
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(n >> (56 - 8 * i));
    at = 10;
  }
  if (maskKey != nullptr) {
    std::memcpy(out + at, maskKey, 4);
    at += 4;
  }
  return at;
}

}  // namespace

void AppendWebSocketFrame(std::vector<uint8_t>* out, uint8_t opcode, const uint8_t* payload, size_t length,
                          const uint8_t* maskKey) {
  const size_t head = WebSocketFrameHeaderSize(length, maskKey != nullptr);
  const size_t at = out->size();
  // Growing the vector may reallocate it, so the write pointer is taken afterwards, and payload
  // must not point into *out.
  out->resize(at + head + length);
  uint8_t* p = out->data() + at;
  WriteHeader(p, static_cast<uint8_t>(0x80 | opcode), length, maskKey);
  if (length > 0) std::memcpy(p + head, payload, length);
  // Masks the copy, not the caller's payload; the 4-byte key repeats through i & 3.
  if (maskKey != nullptr)
    for (size_t i = 0; i < length; ++i) p[head + i] ^= maskKey[i & 3];
}

bool WriteWebSocketFrame(uint8_t* out, size_t* capacity, const uint8_t* payload, size_t length, bool text) {
  const size_t head = WebSocketFrameHeaderSize(length, false);
  const size_t need = head + length;
  // Must be worked out before *capacity is overwritten with the needed size. A null out therefore
  // serves as a size query.
  const bool fits = out != nullptr && *capacity >= need;
  *capacity = need;
  if (!fits) return false;
  // 0x80 marks the final frame; the low bits are the opcode, 1 for text and 2 for binary.
  WriteHeader(out, text ? 0x81 : 0x82, length, nullptr);
  if (length > 0) std::memcpy(out + head, payload, length);
  return true;
}

void WebSocketReader::Feed(const uint8_t* bytes, size_t length) {
  if (m_start > 0) {
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
  }
  if (length > 0) m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

void WebSocketReader::Clear() {
  m_bytes.clear();
  m_start = 0;
  m_message.clear();
  m_inMessage = false;
}

// Loops because pongs and unfinished fragments use up bytes without producing an event. A fresh
// WsEvent has kind None, so each early "return e" reports that more bytes are needed and leaves
// the unfinished frame where it is.
WsEvent WebSocketReader::Next() {
  for (;;) {
    WsEvent e;
    uint8_t* p = m_bytes.data() + m_start;
    const size_t n = m_bytes.size() - m_start;
    if (n < 1) return e;
    const uint8_t first = p[0];
    const uint8_t opcode = first & 15;
    // The first byte is enough to decide this, so a bad opcode is reported even before the length
    // byte arrives. What the event needs is copied into it before Clear drops the buffer.
    if ((opcode >= 3 && opcode <= 7) || opcode > 10) {
      e.kind = WsEvent::BadOpcode;
      e.opcode = opcode;
      e.header = first;
      e.length = n;
      Clear();
      return e;
    }
    if (n < 2) return e;
    const bool masked = (p[1] & 0x80) != 0;
    uint64_t length = p[1] & 0x7F;
    size_t at = 2;
    if (length == 126) {
      if (n < 4) return e;
      // Big-endian: the bytes 1 and 44 give 300.
      length = static_cast<uint64_t>(p[2]) << 8 | p[3];
      at = 4;
    } else if (length == 127) {
      if (n < 10) return e;
      length = 0;
      for (int i = 0; i < 8; ++i) length = length << 8 | p[2 + i];
      at = 10;
    }
    // Checked before the payload has arrived, so an oversized frame is never waited for. The first
    // test caps length at 16 MiB, which keeps the sum in the second from overflowing; exactly 16
    // MiB still passes.
    if (length > kMaxWebSocketMessage ||
        (opcode == kWsContinuation && m_message.size() + length > kMaxWebSocketMessage)) {
      e.kind = WsEvent::TooLong;
      Clear();
      return e;
    }
    if (masked) at += 4;
    // Has to come before the unmasking, which works in place: running it twice over a partly
    // received frame would put the mask back.
    if (n < at || n - at < length) return e;  // the frame is not all here yet
    uint8_t* payload = p + at;
    if (masked) {
      // The key is the last 4 bytes of the header, directly in front of the payload.
      const uint8_t* key = payload - 4;
      for (uint64_t i = 0; i < length; ++i) payload[i] ^= key[i & 3];
    }
    // Consumes the frame before its kind is looked at, so all the paths below continue at the next
    // one. The payload pointer stays good because the buffer itself is not changed.
    m_start += at + static_cast<size_t>(length);
    const bool final = (first & 0x80) != 0;
    switch (opcode) {
      case kWsClose:
        e.kind = WsEvent::Close;
        // The code is big-endian: 0x03 0xE8 gives 1000. Any text after it is not passed on.
        e.code = length >= 2 ? (payload[0] << 8 | payload[1]) : -1;
        return e;
      case kWsPing:
        e.kind = WsEvent::Ping;
        e.data = payload;
        e.length = static_cast<size_t>(length);
        return e;
      case kWsPong:
        // Control frames may arrive between fragments; m_message is left as it is, so the message
        // can go on afterwards.
        continue;
      default:
        break;
    }
    if (opcode != kWsContinuation) {
      // Remembered from the first frame, as continuations carry opcode 0 and do not say whether
      // the message is text.
      m_messageText = opcode == kWsText;
      // A message in a single frame is handed out straight from the receive buffer without
      // copying, and fragments gathered before it are discarded.
      if (final) {
        m_message.clear();
        m_inMessage = false;
        e.kind = WsEvent::Message;
        e.data = payload;
        e.length = static_cast<size_t>(length);
        e.text = m_messageText;
        return e;
      }
      m_message.assign(payload, payload + length);
      m_inMessage = true;
      continue;
    }
    // A continuation without a first fragment is joined to nothing: it starts one.
    m_message.insert(m_message.end(), payload, payload + length);
    m_inMessage = true;
    if (!final) continue;
    // Swapping hands over the joined bytes without a copy and frees m_message to collect the next
    // message while the event points into m_out.
    m_out.swap(m_message);
    m_message.clear();
    m_inMessage = false;
    e.kind = WsEvent::Message;
    e.data = m_out.data();
    e.length = m_out.size();
    e.text = m_messageText;
    return e;
  }
}

// ---------------------------------------------------------------- upgrade requests

namespace {

bool EqualNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  // The casts matter: tolower on a negative char is undefined.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool ContainsNoCase(const std::string& hay, const char* needle) {
  const size_t n = std::strlen(needle);
  if (n > hay.size()) return false;
  // Tries every start where the needle still fits; the check above makes sure there is at least
  // one.
  for (size_t i = 0; i + n <= hay.size(); ++i) {
    size_t k = 0;
    while (k < n && std::tolower(static_cast<unsigned char>(hay[i + k])) ==
                        std::tolower(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == n) return true;
  }
  return false;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

}  // namespace

bool UpgradeRequestComplete(const uint8_t* bytes, size_t length) {
  // Written as i + 1 < length so that a length of 0 does not wrap. The end is either two bare LFs
  // or CR LF CR LF, and bytes may follow it.
  for (size_t i = 0; i + 1 < length; ++i) {
    if (bytes[i] == '\n' && bytes[i + 1] == '\n') return true;
    if (i + 3 < length && std::memcmp(bytes + i, "\r\n\r\n", 4) == 0) return true;
  }
  return false;
}

UpgradeRequest ParseUpgradeRequest(const uint8_t* bytes, size_t length) {
  UpgradeRequest r;
  // The length test runs first, so memcmp never reads past a short buffer.
  if (length < 4 || std::memcmp(bytes, "GET", 3) != 0) {
    r.reason = "first packet isn't a HTTP request";
    return r;
  }
  bool sawUpgrade = false, sawConnection = false, sawKey = false;
  size_t i = 0;
  while (i < length) {
    size_t e = i;
    while (e < length && bytes[e] != '\r' && bytes[e] != '\n') ++e;
    const std::string line(reinterpret_cast<const char*>(bytes + i), e - i);
    // CR LF counts as one line end, a lone CR or LF as one too. At the end of the text i may
    // become length + 1, which just ends the loop.
    if (e < length && bytes[e] == '\r' && e + 1 < length && bytes[e + 1] == '\n')
      i = e + 2;
    else
      i = e + 1;
    // The first colon splits, so later ones stay in the value: "Host: a:80" gives "a:80". Lines
    // without a colon are passed over.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    if (EqualNoCase(name, "Upgrade")) {
      sawUpgrade = true;
      // "websocket" has 9 letters, so the value must begin with it: "WebSocket/13" passes, "h2c,
      // websocket" does not.
      if (!ContainsNoCase(value.substr(0, 9), "websocket")) {
        r.reason = "'Upgrade' is not 'websocket'";
        return r;
      }
    } else if (EqualNoCase(name, "Connection")) {
      sawConnection = true;
      // Searched anywhere in the value because this header may be a list, such as "keep-alive,
      // Upgrade".
      if (!ContainsNoCase(value, "Upgrade")) {
        r.reason = "'Connection' does not contain 'Upgrade'";
        return r;
      }
    } else if (EqualNoCase(name, "Sec-WebSocket-Key")) {
      sawKey = true;
      r.key = value;
    } else if (EqualNoCase(name, "Sec-WebSocket-Protocol")) {
      r.protocol = value;
    }
  }
  // Names the first thing missing, in this order, and treats an empty key as not sent. ok becomes
  // true when all three headers were seen.
  if (!sawKey || r.key.empty())
    r.reason = "'Sec-WebSocket-Key' was not sent";
  else if (!sawConnection)
    r.reason = "'Connection' was not sent";
  else if (!sawUpgrade)
    r.reason = "'Upgrade' was not sent";
  else
    r.ok = true;
  return r;
}

// ---------------------------------------------------------------- HTTP headers

std::vector<std::pair<std::string, std::string>> ParseHeaderLines(const char* text, size_t length) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < length) {
    size_t e = i;
    while (e < length && text[e] != '\r' && text[e] != '\n') ++e;
    // The empty piece between CR and LF is skipped here, so CRLF needs no special handling.
    if (e > i) {
      const std::string token(text + i, e - i);
      const size_t sep = token.find(": ");
      // Without the space there is no match: "A:1" is skipped, "A: 1" gives "A" and "1".
      if (sep != std::string::npos) out.emplace_back(token.substr(0, sep), token.substr(sep + 2));
    }
    i = e + 1;
  }
  return out;
}

int32_t ParseStatusLine(const char* text, size_t length) {
  // 12 is the length of "HTTP/1.1 200", the shortest head of that version with a full code.
  if (length < 12 || std::strncmp(text, "HTTP/", 5) != 0) return -1;
  size_t i = 5;
  while (i < length && text[i] != ' ') ++i;
  while (i < length && text[i] == ' ') ++i;
  int32_t code = 0;
  int digits = 0;
  // Takes at most three digits: "HTTP/1.1 101 ..." gives 1, 10, 101. Fewer than three, as in
  // "20x", ends in -1.
  while (i < length && digits < 3 && std::isdigit(static_cast<unsigned char>(text[i]))) {
    code = code * 10 + (text[i] - '0');
    ++i;
    ++digits;
  }
  return digits == 3 ? code : -1;
}

// The result points into headers, so it is good only while that vector lives and is not changed.
const std::string* FindHeader(const std::vector<std::pair<std::string, std::string>>& headers, const char* name) {
  for (const auto& h : headers)
    if (EqualNoCase(h.first, name)) return &h.second;
  return nullptr;
}

}  // namespace net
