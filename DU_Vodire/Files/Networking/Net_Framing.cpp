// Framed packets over sockets: stream and datagram receives, the hand-over of a
// packet to scripts as an engine buffer, the client side of the connection
// handshake and its per-frame driver, and reliable datagrams (CRC, ids,
// acknowledgements and resends).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Networking/WebSocket.h"
#include "DU_Vodire/Files/Networking/zrServer.h"
#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Clock.h"

#include <sys/socket.h>

float g_reliable_resend_interval = 3.0f;
float g_reliable_ack_interval = 1.0f;

namespace {


// A stream whose bytes cannot be ours any more: its end is told to the peer and
// to our own next read, which then reports the disconnection the usual way.
void DropStream(zrSocket* s, const char* why) {
  Network_Log("Socket(%d): %s, dropping the connection\n", s->id, why);
  s->reader.Clear();
  s->wsReader.Clear();
  s->backlog = false;
  // Marked before anything else can read it: the bytes still waiting in the
  // system are the rest of what was refused, and none of them is delivered.
  s->dropped = true;
  if (s->handle >= 0) shutdown(s->handle, SHUT_RDWR);
  // A server's client is freed by its server; a socket of scripts lets go of
  // its connection now.
  if (s->owner == nullptr) s->Close();
}

net::Cut CutOf(const zrSocket* s) {
  if (s->owner != nullptr && s->clientState == kClientLogin) return net::Cut::Login;
  if (s->raw) return net::Cut::Raw;
  return net::Cut::Framed;
}

// One packet of a whole WebSocket message: raw sockets take it all, others want
// exactly one framed packet (or, during the login, the login block).
bool UnpackMessage(const zrSocket* s, const uint8_t* bytes, size_t length, const uint8_t** payload,
                   size_t* payloadLength) {
  const net::Cut cut = CutOf(s);
  if (cut == net::Cut::Raw) {
    // An empty message is a message too: it is delivered with size 0.
    *payload = bytes;
    *payloadLength = length;
    return true;
  }
  if (cut == net::Cut::Login) {
    *payload = bytes;
    *payloadLength = length < net::kLoginBlockSize ? length : net::kLoginBlockSize;
    return length >= net::kLoginBlockSize;
  }
  if (length >= net::kPacketHeaderSize && net::ReadU32(bytes) == net::kPacketMagic &&
      net::ReadU32(bytes + 4) == net::kPacketHeaderSize && net::ReadU32(bytes + 8) <= length - net::kPacketHeaderSize) {
    *payload = bytes + net::kPacketHeaderSize;
    *payloadLength = net::ReadU32(bytes + 8);
    return true;
  }
  if (length >= net::kPacketHeaderSize && net::ReadU32(bytes) == net::kDebugPacketMagic &&
      net::ReadU32(bytes + 4) == net::kDebugPacketHeaderWord && net::ReadU32(bytes + 8) <= length) {
    *payload = bytes;
    *payloadLength = net::ReadU32(bytes + 8);
    return true;
  }
  return false;
}

// The packet at the start of a message and the bytes it takes; false when none
// is there. A raw or login message is one packet, whole.
bool UnpackFirst(const zrSocket* s, const uint8_t* bytes, size_t length, const uint8_t** payload,
                 size_t* payloadLength, size_t* used) {
  if (!UnpackMessage(s, bytes, length, payload, payloadLength)) return false;
  const net::Cut cut = CutOf(s);
  if (cut == net::Cut::Raw || cut == net::Cut::Login) {
    *used = length;
    return true;
  }
  // A framed packet takes its header and payload; a debugger packet's size
  // counts its own header.
  *used = *payload == bytes ? *payloadLength : net::kPacketHeaderSize + *payloadLength;
  return *used >= net::kPacketHeaderSize;
}

// Hands one packet on: to the server that read it, else to scripts. False when
// the server freed the client.
bool HandOn(zrSocket* s, zrServer* server, const uint8_t* p, size_t n, int32_t messageType) {
  if (server != nullptr) return server->HandleIncoming(s, p, n, messageType);
  s->PostData(p, n, messageType);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- sending

int32_t zrSocket::SendPacket(const void* payload, size_t length) {
  if (g_network_debug) Network_HexDump("WRI : ", static_cast<const uint8_t*>(payload), length);
  const size_t total = net::kPacketHeaderSize + length;
  if (sendScratch.size() < total) sendScratch.resize(total);
  net::WritePacketHeader(sendScratch.data(), static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(sendScratch.data() + net::kPacketHeaderSize, payload, length);
  return Send(sendScratch.data(), total);
}

int32_t zrSocket::SendTo(const char* host, uint32_t p, const void* payload, size_t length, bool framed) {
  const uint8_t* bytes = static_cast<const uint8_t*>(payload);
  size_t total = length;
  if (framed) {
    if (g_network_debug) Network_HexDump("WRI : ", bytes, length);
    total = net::kPacketHeaderSize + length;
    if (sendScratch.size() < total) sendScratch.resize(total);
    net::WritePacketHeader(sendScratch.data(), static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(sendScratch.data() + net::kPacketHeaderSize, payload, length);
    bytes = sendScratch.data();
  }
  const int32_t r = SendToHost(host, p, bytes, total);
  if (r != 0) return r < 0 ? r : -r;
  return static_cast<int32_t>(total);
}

// ---------------------------------------------------------------- receiving

namespace {

// What became of a pass over the bytes a socket keeps.
enum class Drain : uint8_t {
  Empty,    // every whole unit was handed on; the rest waits for more bytes
  Budget,   // the update's budget ran out: the rest waits for the next update
  Dropped,  // the stream was dropped or closed: nothing more is read from it
  Freed,    // the server freed the client: touch it no more
};

bool TakeBudget(int32_t* socketBudget) {
  if (g_network_budget.packets <= 0 || *socketBudget <= 0) return false;
  --g_network_budget.packets;
  --*socketBudget;
  return true;
}

// Every packet of one message, one after another (a message may carry several);
// what the budget leaves is kept for the next update. Bytes after the last
// whole packet are dropped with a warning.
Drain DrainMessage(zrSocket* s, zrServer* server, const uint8_t* bytes, size_t length, bool text,
                   int32_t* socketBudget) {
  size_t at = 0;
  bool first = true;
  while (at < length || first) {
    if (g_network_budget.packets <= 0 || *socketBudget <= 0) {
      s->wsRest.assign(bytes + at, bytes + length);
      s->wsRestText = text;
      return Drain::Budget;
    }
    const uint8_t* payload;
    size_t payloadLength, used;
    if (!UnpackFirst(s, bytes + at, length - at, &payload, &payloadLength, &used)) {
      Network_Log("WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", s->id);
      break;
    }
    first = false;
    at += used;
    TakeBudget(socketBudget);
    if (!HandOn(s, server, payload, payloadLength, text ? 2 : 1)) return Drain::Freed;
  }
  return Drain::Empty;
}

// The frames of a server-side WebSocket connection.
Drain DrainFrames(zrSocket* s, zrServer* server, int32_t* socketBudget) {
  if (!s->wsRest.empty()) {
    const std::vector<uint8_t> rest = std::move(s->wsRest);
    s->wsRest.clear();
    const Drain d = DrainMessage(s, server, rest.data(), rest.size(), s->wsRestText, socketBudget);
    if (d != Drain::Empty) return d;
  }
  for (;;) {
    if (g_network_budget.packets <= 0 || *socketBudget <= 0) return Drain::Budget;
    const net::WsEvent e = s->wsReader.Next();
    switch (e.kind) {
      case net::WsEvent::None: return Drain::Empty;
      case net::WsEvent::BadOpcode:
        Network_Log("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", s->id, e.opcode, e.header,
            static_cast<int>(e.length));
        // The frames after it cannot be found: what follows is not ours to read.
        DropStream(s, "not a WebSocket frame");
        return Drain::Dropped;
      case net::WsEvent::TooLong:
        DropStream(s, "WebSocket frame longer than the limit");
        return Drain::Dropped;
      case net::WsEvent::Close: {
        if (e.code >= 0)
          Network_Log("Socket(%d): Connection closed, error code %d.\n", s->id, e.code);
        else
          Network_Log("Socket(%d): Connection closed, no error.\n", s->id);
        // The close is answered with the peer's code (none when it gave none),
        // and the connection ends; nothing after the close frame is read.
        s->SendWebSocketClose(e.code);
        s->dropped = true;
        return Drain::Dropped;
      }
      case net::WsEvent::Ping: {
        std::vector<uint8_t> pong;
        net::AppendWebSocketFrame(&pong, net::kWsPong, e.data, e.length, nullptr);
        s->Send(pong.data(), pong.size());
        continue;
      }
      case net::WsEvent::Message: break;
    }
    const Drain d = DrainMessage(s, server, e.data, e.length, e.text, socketBudget);
    if (d != Drain::Empty) return d;
  }
}

// The packets of a stream connection.
Drain DrainPackets(zrSocket* s, zrServer* server, int32_t* socketBudget) {
  for (;;) {
    if (g_network_budget.packets <= 0 || *socketBudget <= 0) return Drain::Budget;
    const uint8_t* p;
    size_t len;
    const net::Unpack u = s->reader.Next(CutOf(s), &p, &len);
    if (u == net::Unpack::NeedMore) return Drain::Empty;
    // A debugger's stream that is not its packets cannot be followed: the
    // connection ends at once, so that the debugger can connect again.
    if (s->debugger && server != nullptr && (u == net::Unpack::Malformed || u == net::Unpack::TooLong)) {
      Network_Log("Debugger: a malformed packet closed the connection\n");
      server->DropDebugger(s);
      return Drain::Freed;
    }
    if (u == net::Unpack::Malformed) {
      if (Network_IsConnectionKind(s->kind))
        Network_Log("WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", s->id);
      return Drain::Empty;
    }
    if (u == net::Unpack::TooLong) {
      DropStream(s, "packet length past the limit");
      return Drain::Dropped;
    }
    TakeBudget(socketBudget);
    if (!HandOn(s, server, p, len, -1)) return Drain::Freed;
  }
}

}  // namespace

bool zrSocket::ReceiveWebSocket(zrServer* server) {
  if (dropped) return false;
  int32_t socketBudget = kNetworkPacketsPerSocket;
  if (Network_IsWebSocketKind(kind) && owner == nullptr) {
    if (!wsClient) return false;
    const uint8_t* message;
    size_t length;
    bool text;
    bool any = false;
    while (g_network_budget.packets > 0 && socketBudget > 0 && wsClient &&
           wsClient->Receive(&message, &length, &text)) {
      any = true;
      const uint8_t* payload;
      size_t payloadLength;
      if (UnpackMessage(this, message, length, &payload, &payloadLength)) {
        TakeBudget(&socketBudget);
        PostData(payload, payloadLength, text ? 2 : 1);
      } else {
        Network_Log("Got a WebSocket message, but UnpackKVS() didn't like it, dropping!\n");
      }
    }
    return any;
  }
  if (receive.empty() || handle < 0) return false;
  const bool upgrading = owner != nullptr && clientState == kClientUpgrade;
  const bool frames = owner != nullptr && kind == eSocketType_ws && !upgrading;
  // Units kept from the last update go first, in order, before anything newer.
  if (backlog) {
    backlog = false;
    const Drain d = frames ? DrainFrames(this, server, &socketBudget) : DrainPackets(this, server, &socketBudget);
    if (d != Drain::Empty && d != Drain::Budget) return d == Drain::Freed;
    if (d == Drain::Budget) {
      backlog = true;
      return true;
    }
  }
  if (g_network_budget.packets <= 0 || g_network_budget.bytes == 0) return true;
  // One non-blocking read for whatever is waiting (a full buffer reads on, the
  // buffer grown by what is still waiting, up to the read's share of the
  // update): nothing waiting is not an end, a read of nothing is the peer's.
  const size_t most = std::min(kNetworkBytesPerRead, g_network_budget.bytes);
  int32_t n = Recv(receive.data(), std::min(receive.size(), most));
  if (n < 0) return Network_LastError() == 10035;
  if (n == 0) return false;
  while (static_cast<size_t>(n) == receive.size() && static_cast<size_t>(n) < most) {
    const int32_t more = BytesAvailable();
    if (more < 1) break;
    receive.resize(std::min(receive.size() + static_cast<size_t>(more) + 16384, most));
    const int32_t m = Recv(receive.data() + n, receive.size() - static_cast<size_t>(n));
    if (m < 1) break;
    n += m;
  }
  g_network_budget.bytes -= static_cast<size_t>(n);
  if (frames) {
    wsReader.Feed(receive.data(), static_cast<size_t>(n));
    const Drain d = DrainFrames(this, server, &socketBudget);
    if (d != Drain::Empty && d != Drain::Budget) return d == Drain::Freed;
    backlog = d == Drain::Budget;
    return true;
  }
  reader.Feed(receive.data(), static_cast<size_t>(n));
  if (upgrading) {
    // The request head may come in pieces: it is handled once it is whole, or at
    // once when its first bytes already show it is not a request.
    const uint8_t* head = reader.PendingBytes();
    const size_t have = reader.Pending();
    const bool notGet = std::memcmp(head, "GET", std::min<size_t>(have, 3)) != 0;
    if (!notGet && !net::UpgradeRequestComplete(head, have)) {
      if (have > net::kMaxUpgradeRequest) {
        Network_Log("Socket(%d): WS handshake failed (%s).\n", id, "request longer than 8192 bytes");
        FreeSocket(this);
      }
      return true;
    }
    const uint8_t* p;
    size_t len;
    reader.Next(net::Cut::Raw, &p, &len);
    HandOn(this, server, p, len, -1);
    return true;
  }
  const Drain d = DrainPackets(this, server, &socketBudget);
  if (d != Drain::Empty && d != Drain::Budget) return d == Drain::Freed;
  backlog = d == Drain::Budget;
  return true;
}

// Reliable receive: the payload of a datagram to deliver, or null.
const uint8_t* ReliableUDP_Receive(int32_t socket, const uint8_t* d, size_t length, const char* sender, uint32_t port,
                                   size_t* payloadLength);

void zrSocket::ReceiveUDP() {
  // Bounded: a flood of datagrams is read over several frames.
  for (int k = 0; k < kNetworkPacketsPerSocket && g_network_budget.packets > 0 && BytesAvailable() >= 1; ++k) {
    if (static_cast<size_t>(BytesAvailable()) > receive.size()) receive.resize(receive.size() + 32768);
    char sender[64];
    uint32_t from = 0;
    const int32_t n = RecvFrom(receive.data(), receive.size(), sender, sizeof sender, &from);
    if (n < 1) break;
    std::memcpy(address, sender, sizeof address);
    port = from;
    const uint8_t* bytes = receive.data();
    size_t length = static_cast<size_t>(n);
    if (reliable) {
      bytes = ReliableUDP_Receive(id, bytes, length, sender, from, &length);
      if (bytes == nullptr) continue;
    }
    const uint8_t* payload;
    size_t payloadLength;
    net::UnpackDatagram(bytes, length, &payload, &payloadLength);
    --g_network_budget.packets;
    PostData(payload, payloadLength, -1);
  }
}

void zrSocket::PostData(const uint8_t* bytes, size_t length, int32_t messageType) {
  if (g_network_debug) Network_HexDump("RCV : ", bytes, length);
  const int32_t size = static_cast<int32_t>(length);
  int32_t buffer;
  if (size > 0) {
    buffer = Buffer_AddToTable(Buffer_NewCopy(bytes, size));
  } else {
    // An empty packet still gets a byte of room, its used size 0.
    buffer = Buffer_Create(1, eBuffer_Fixed, 1);
    IBuffer* b = Buffer_Get(buffer);
    if (b == nullptr) return;
    b->m_UsedSize = 0;
  }
  Network_PostDataEvent(id, buffer, size, messageType);
}

// ---------------------------------------------------------------- the handshake

int32_t zrSocket::ReadExact(uint8_t* out, size_t n) {
  if (Network_IsWebSocketKind(kind)) {
    if (!wsClient) return 0;
    const uint8_t* message;
    size_t length;
    bool text;
    if (!wsClient->Receive(&message, &length, &text)) return 1;
    if (length != n) return 0;
    std::memcpy(out, message, n);
    return 2;
  }
  const int32_t available = BytesAvailable();
  if (available < 0) return 0;
  if (static_cast<size_t>(available) < n) return 1;
  return Recv(out, n) == static_cast<int32_t>(n) ? 2 : 0;
}

int32_t ProcessKVSHandshake(zrSocket* s) {
  const int64_t now = Clock_NowMicros();
  const int64_t limit = static_cast<int64_t>(g_network_connect_timeout) * 1000;
  switch (s->handshakeStep) {
    case 0:
      s->handshakeStart = now;
      if (!s->handshakeWanted) {
        Network_Log("ProcessKVSHandshake shouldn't happen %d\n", s->id);
        return 2;
      }
      Network_Log("Starting KVS handshake for socket(%d) at t=%lld\n", s->id, static_cast<long long>(now));
      s->handshakeStep = 1;
      return 1;
    case 1: {
      uint8_t greeting[net::kGreetingSize];
      const int32_t r = s->ReadExact(greeting, sizeof greeting);
      if (r == 0 || (r == 2 && std::memcmp(greeting, net::kGreeting, net::kGreetingSize) != 0)) {
        Network_Log("Socket(%d): Handshake step 1 failed (format mismatch).\n", s->id);
        return 0;
      }
      if (r == 2) {
        uint8_t login[net::kLoginBlockSize];
        net::WriteLoginBlock(login);
        if (Network_IsWebSocketKind(s->kind)) {
          if (s->wsClient) s->wsClient->Send(login, sizeof login, false);
        } else {
          s->Send(login, sizeof login);
        }
        Network_Log("Socket(%d): Handshake step 1 completed.\n", s->id);
        s->handshakeStart = now;
        s->handshakeStep = 3;
        return 1;
      }
      if (now - s->handshakeStart > limit) {
        Network_Log("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", s->id,
            static_cast<long long>(s->handshakeStart), static_cast<long long>(now));
        return 0;
      }
      return 1;
    }
    case 3: {
      uint8_t confirm[net::kConfirmBlockSize];
      const int32_t r = s->ReadExact(confirm, sizeof confirm);
      if (r == 2) {
        if (net::IsConfirmBlock(confirm, sizeof confirm)) {
          Network_Log("ProcessKVSHandshakeData2 returning true %d\n", s->id);
          Network_Log("Socket(%d): Handshake completed.\n", s->id);
          return 2;
        }
        Network_Log("ProcessKVSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(net::ReadU32(confirm)),
            static_cast<int>(net::ReadU32(confirm + 4)), static_cast<int>(net::ReadU32(confirm + 8)));
        Network_Log("Socket(%d): Handshake step 2 failed (format mismatch).\n", s->id);
        return 0;
      }
      if (r == 0) {
        Network_Log("Socket(%d): Handshake step 2 failed (format mismatch).\n", s->id);
        return 0;
      }
      if (now - s->handshakeStart > limit) {
        Network_Log("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", s->id,
            static_cast<long long>(s->handshakeStart), static_cast<long long>(now));
        return 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

void zrSocket::CheckTimeouts() {
  const int64_t now = Clock_NowMicros();
  const int64_t elapsed = now - connectStart;
  const int64_t limit = static_cast<int64_t>(g_network_connect_timeout) * 1000;
  if (asyncConnectPending) {
    const int32_t r = PollConnect();
    if (r == 0 && elapsed > limit) {
      Network_Log("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id, static_cast<long long>(connectStart),
          static_cast<long long>(now));
      asyncConnectPending = false;
      Close();
      Network_PostNonBlockingConnectEvent(id, false);
    } else if (r < 0) {
      asyncConnectPending = false;
      Close();
      Network_PostNonBlockingConnectEvent(id, false);
    } else if (r == 1) {
      asyncConnectPending = false;
      if (Network_IsWebSocketKind(kind)) {
        CreateWebSocketClient();
      } else if (handshakeWanted) {
        handshakeStep = 0;
        handshakePending = true;
      } else {
        Network_PostNonBlockingConnectEvent(id, true);
      }
    }
  }
  if (wsConnectPending) {
    const int32_t state = wsClient ? wsClient->PollState() : 2;
    if (state == 0 && elapsed > limit) {
      Network_Log("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", id,
          static_cast<long long>(connectStart), static_cast<long long>(now));
      DeleteWebSocketClient();
      wsConnectPending = false;
      Network_PostNonBlockingConnectEvent(id, false);
    } else if (state == 1) {
      wsConnectPending = false;
      if (handshakeWanted) {
        handshakeStep = 0;
        handshakePending = true;
      } else {
        Network_PostNonBlockingConnectEvent(id, true);
      }
    } else if (state == 2) {
      DeleteWebSocketClient();
      wsConnectPending = false;
      Network_PostNonBlockingConnectEvent(id, false);
    }
  }
  if (handshakePending) {
    const int32_t r = ProcessKVSHandshake(this);
    if (r == 2) {
      handshakePending = false;
      Network_PostNonBlockingConnectEvent(id, true);
    } else if (r == 0) {
      DeleteWebSocketClient();
      wsConnectPending = false;
      Close();
      handshakePending = false;
      Network_PostNonBlockingConnectEvent(id, false);
    }
  }
}

// ---------------------------------------------------------------- reliable datagrams

namespace {

uint32_t g_reliable_next_id = 1;

struct ReliablePeer {
  std::string sender;
  uint32_t port = 0;
  int32_t socket = 0;
  uint32_t ring[255] = {};
  uint8_t read = 0;
  uint8_t write = 0;
  int64_t lastAck = 0;
};

struct PendingPacket {
  uint32_t id = 0;
  std::vector<uint8_t> datagram;
  std::string host;
  uint32_t port = 0;
  int32_t socket = 0;
  int64_t sent = 0;
};

std::list<ReliablePeer> g_Peers;
std::list<PendingPacket> g_Pending;

uint32_t Waiting(const ReliablePeer& p) { return (p.write + 255u - p.read) % 255u; }

int32_t SendDatagram(int32_t socket, const std::string& host, uint32_t port, const std::vector<uint8_t>& d) {
  zrSocket* s = Network_SlotSocket(socket);
  if (s == nullptr) return -1;
  const int32_t r = s->SendToHost(host.c_str(), port, d.data(), d.size());
  if (r != 0) return r < 0 ? r : -r;
  return static_cast<int32_t>(d.size());
}

void SendAcks(ReliablePeer& peer) {
  const uint32_t n = Waiting(peer);
  if (n == 0) return;
  const uint32_t ackId = g_reliable_next_id++;
  std::vector<uint8_t> d(net::kReliableHeaderSize + 4 * n);
  uint8_t at = peer.read;
  for (uint32_t i = 0; i < n; ++i) {
    net::WriteU32(d.data() + net::kReliableHeaderSize + 4 * i, peer.ring[at]);
    at = static_cast<uint8_t>((at + 1) % 255);
  }
  net::SealReliable(d.data(), d.size(), net::kReliableAck, ackId);
  SendDatagram(peer.socket, peer.sender, peer.port, d);
  g_Pending.push_back(PendingPacket{ackId, d, peer.sender, peer.port, peer.socket, Clock_NowMicros()});
  peer.read = peer.write;
  peer.lastAck = Clock_NowMicros();
}

bool RecordReceived(int32_t socket, const char* sender, uint32_t port, uint32_t packetId) {
  ReliablePeer* peer = nullptr;
  for (ReliablePeer& p : g_Peers)
    if (p.port == port && p.socket == socket && p.sender == sender) {
      peer = &p;
      break;
    }
  if (peer != nullptr) {
    for (uint32_t seen : peer->ring)
      if (seen == packetId) {
        Network_Log("Already received packet %d from %s:%d\n", static_cast<int>(packetId), sender, static_cast<int>(port));
        return false;
      }
  } else {
    g_Peers.push_back(ReliablePeer{});
    peer = &g_Peers.back();
    peer->sender = sender;
    peer->port = port;
    peer->socket = socket;
    peer->lastAck = Clock_NowMicros();
  }
  peer->ring[peer->write] = packetId;
  peer->write = static_cast<uint8_t>((peer->write + 1) % 255);
  if (Waiting(*peer) >= 254) SendAcks(*peer);
  return true;
}

}  // namespace

const uint8_t* ReliableUDP_Receive(int32_t socket, const uint8_t* d, size_t length, const char* sender, uint32_t port,
                                   size_t* payloadLength) {
  if (length < 8) return nullptr;
  const uint8_t type = d[4];
  if ((type == net::kReliableData || type == net::kReliableAck) && length < net::kReliableHeaderSize) return nullptr;
  if (net::ReliableCrc(d, length) != net::ReadU32(d)) {
    Network_Log("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender, static_cast<int>(port));
    return nullptr;
  }
  switch (type) {
    case net::kReliablePlain:
      *payloadLength = length - 8;
      return d + 8;
    case net::kReliableData:
      if (!RecordReceived(socket, sender, port, net::ReadU32(d + 8))) return nullptr;
      *payloadLength = length - net::kReliableHeaderSize;
      return d + net::kReliableHeaderSize;
    case net::kReliableAck: {
      if (!RecordReceived(socket, sender, port, net::ReadU32(d + 8))) return nullptr;
      for (size_t at = net::kReliableHeaderSize; at + 4 <= length; at += 4) {
        const uint32_t acked = net::ReadU32(d + at);
        for (auto it = g_Pending.begin(); it != g_Pending.end(); ++it)
          if (it->id == acked) {
            g_Pending.erase(it);
            break;
          }
      }
      return nullptr;
    }
    default:
      Network_Log("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, static_cast<int>(port));
      return nullptr;
  }
}

double Network_SendUDP(int32_t socket, const char* host, uint32_t port, int32_t buffer, int32_t length, bool framed) {
  NetworkLock lock;
  if (socket < 0 || socket >= kSocketTableSize || !g_SocketSlots[socket].inUse) return -1;
  IBuffer* b = Buffer_Get(buffer);
  if (b == nullptr || host == nullptr) return -1;
  // Never past the buffer's memory, whatever size the script gives.
  if (length < 0) length = 0;
  if (length > b->m_Size) length = b->m_Size;
  const SocketSlot& slot = g_SocketSlots[socket];
  if (framed && slot.socket != nullptr && slot.socket->reliable) {
    const uint32_t packetId = g_reliable_next_id++;
    std::vector<uint8_t> d(net::kReliableHeaderSize + static_cast<size_t>(length));
    if (length > 0) std::memcpy(d.data() + net::kReliableHeaderSize, b->m_pData, static_cast<size_t>(length));
    net::SealReliable(d.data(), d.size(), net::kReliableData, packetId);
    const int32_t r = SendDatagram(socket, host, port, d);
    g_Pending.push_back(PendingPacket{packetId, std::move(d), host, port, socket, Clock_NowMicros()});
    if (r >= 13) return r - 12;
    return r < 0 ? r : -4;
  }
  zrSocket* s = Network_SlotSocket(socket);
  if (s == nullptr) return -1;
  return s->SendTo(host, port, b->m_pData, static_cast<size_t>(length), framed);
}

void ReliableUDP_Timers() {
  if (g_Peers.empty() && g_Pending.empty()) return;
  const int64_t now = Clock_NowMicros();
  const int64_t ackMicros = static_cast<int64_t>(g_reliable_ack_interval * 1e6);
  const int64_t resendMicros = static_cast<int64_t>(g_reliable_resend_interval * 1e6);
  for (ReliablePeer& p : g_Peers)
    if (now - p.lastAck > ackMicros) SendAcks(p);
  // Every packet is looked at once at most: resent ones go to the tail.
  size_t left = g_Pending.size();
  while (left-- > 0 && !g_Pending.empty() && now - g_Pending.front().sent > resendMicros) {
    PendingPacket packet = std::move(g_Pending.front());
    g_Pending.pop_front();
    if (SendDatagram(packet.socket, packet.host, packet.port, packet.datagram) >= 0) {
      packet.sent = now;
      g_Pending.push_back(std::move(packet));
    }
  }
}

void ReliableUDP_Reset() {
  g_Peers.clear();
  g_Pending.clear();
  g_reliable_next_id = 1;
}

int32_t ReliableUDP_PendingCount() { return static_cast<int32_t>(g_Pending.size()); }
