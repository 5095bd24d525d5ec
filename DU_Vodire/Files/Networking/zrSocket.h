// The network layer: sockets and servers that scripts address by small ids, the
// engine's packet framing and connection handshake over them, reliable
// datagrams, WebSocket clients and servers, name resolution, broadcast and
// multicast, and the per-frame update that turns all of it into asynchronous
// network events (sub-type 68).
//
// It owns the socket table (1024 slots guarded by the re-entrant "SocketMutex"),
// every OS socket in it and the reliable-datagram lists. Everything runs on the
// main thread; sockets are POSIX sockets (dual-stack IPv6, non-blocking while
// they connect, MSG_NOSIGNAL on every send) and errors are reported with the
// Windows socket error numbers that scripts and log lines expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Networking/Net_Wire.h"

struct zrServer;
struct RValue;
struct RefCountedString;
class WebSocketClient;
struct sockaddr_in6;
struct in6_addr;

enum SocketKind : int32_t {
  eSocketType_tcp = 0,
  eSocketType_udp = 1,
  eSocketType_bluetooth = 2,
  eSocketType_ws = 6,
  eSocketType_wss = 7,
};

// Kinds 0, 3, 6 and 7 are connections; the others datagrams.
inline bool Network_IsConnectionKind(int32_t kind) { return kind >= 0 && kind < 8 && ((0xC9 >> kind) & 1) != 0; }
inline bool Network_IsWebSocketKind(int32_t kind) { return kind == eSocketType_ws || kind == eSocketType_wss; }

// A server's client: awaiting the login block, open, closed, awaiting the
// WebSocket upgrade request.
enum ClientState : uint32_t { kClientNone = 0, kClientLogin = 1, kClientOpen = 2, kClientClosed = 3, kClientUpgrade = 4 };

constexpr int32_t kSocketTableSize = 1024;
constexpr uint32_t kScriptReceiveBuffer = 65536;
constexpr uint32_t kClientReceiveBuffer = 4096;
// The most a connection may hold unsent; past it a send fails whole.
constexpr size_t kMaxQueuedSend = 64u << 20;

// What one network update may do, so that no peer can hold a frame: packets
// handed on (events) and bytes read, over all sockets, and packets of any one
// socket. What is left waits in the socket (or the system) for the next update.
constexpr int32_t kNetworkPacketsPerUpdate = 4096;
constexpr int32_t kNetworkPacketsPerSocket = 1024;
constexpr size_t kNetworkBytesPerUpdate = 16u << 20;
constexpr size_t kNetworkBytesPerRead = 4u << 20;
struct NetworkBudget {
  int32_t packets = kNetworkPacketsPerUpdate;
  size_t bytes = kNetworkBytesPerUpdate;
};
extern NetworkBudget g_network_budget;
// Set while the update walks the table: a server polled outside it (a connect
// waiting for a server of this program, the debugger link) has a budget of its own.
extern bool g_network_in_update;

struct zrSocket {
  explicit zrSocket(int32_t kind);
  zrSocket(int handle, int32_t kind, bool allocate);
  ~zrSocket();
  zrSocket(const zrSocket&) = delete;
  zrSocket& operator=(const zrSocket&) = delete;

  void AllocBuffer(uint32_t size);
  int32_t Create();
  int32_t Bind(const sockaddr_in6* address, uint32_t length);
  int32_t BindAny(uint32_t port);  // the IPv6 any-address and the port
  int32_t BindLoopback(uint32_t port);  // 127.0.0.1 (as a mapped IPv6 address) and the port
  int32_t BindHost(const in6_addr& host, uint32_t port);
  int32_t Listen(int32_t backlog);
  int Accept();
  int32_t Connect(const char* host, uint32_t port);
  int32_t ConnectWrap(const char* address, uint32_t port, bool handshake);
  int32_t PollConnect();
  void Close();
  // Before a connection is let go: a WebSocket close frame from a server's
  // client, and what the send queue can still hand the system.
  void Goodbye();
  // On a connection, the bytes go out whole and in order: what the system does
  // not take now waits in the socket's queue and leaves as the peer drains it
  // (FlushOutgoing, each update). The length on success; -1 when the socket is
  // gone or failed, or the queue would pass kMaxQueuedSend (nothing of this
  // message is then sent). Datagram sockets send once.
  int32_t Send(const void* bytes, size_t length);
  // Writes what the queue holds as far as the system takes it; false when the
  // connection failed (the queue is then emptied).
  bool FlushOutgoing();
  size_t Queued() const { return outgoing.size() - outgoingStart; }
  int32_t Recv(void* bytes, size_t capacity);
  int32_t RecvFrom(void* bytes, size_t capacity, char* addressOut, size_t addressCapacity, uint32_t* portOut);
  int32_t BytesAvailable() const;
  int32_t SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
  int32_t SetAbortiveClose();
  void GetPeerName();
  // The address text as a string value (a new reference; the caller frees it).
  // The text is made once and shared while the address stays the same.
  void AddressValue(RValue* out);

  // Framing and the handshake (Net_Framing.cpp).
  int32_t SendPacket(const void* payload, size_t length);
  int32_t SendTo(const char* host, uint32_t port, const void* payload, size_t length, bool framed);
  bool ReceiveWebSocket(zrServer* server);
  void ReceiveUDP();
  void PostData(const uint8_t* bytes, size_t length, int32_t messageType);
  void CheckTimeouts();
  bool AnythingPending() const { return asyncConnectPending || wsConnectPending || handshakePending; }
  int32_t ReadExact(uint8_t* out, size_t n);

  // WebSockets (WebSocket.cpp).
  void CreateWebSocketClient();
  void DeleteWebSocketClient();
  int32_t SendWebSocket(const void* bytes, size_t length, bool framed, bool text);
  // A server's WebSocket client: our close frame, with the status code (none
  // when negative), once.
  void SendWebSocketClose(int32_t code);

  // Name resolution, broadcast and multicast (zrSocketM.cpp).
  int32_t SendToHost(const char* host, uint32_t port, const void* bytes, size_t length);
  int32_t Broadcast(uint32_t port, const void* bytes, size_t length);
  void SetMulticast(bool on);
  void SyncMulticastGroups(const std::set<uint32_t>& target);

  int handle = -1;
  int32_t kind = 0;
  uint32_t clientState = kClientNone;
  bool debugger = false;
  bool asyncConnectPending = false;
  bool wsConnectPending = false;
  bool handshakeWanted = false;
  bool handshakePending = false;
  bool reliable = false;
  bool raw = false;
  bool multicast = false;
  bool broadcastEnabled = false;
  uint32_t handshakeStep = 0;
  int64_t handshakeStart = 0;
  int64_t connectStart = 0;
  int64_t acceptedAt = 0;  // a server's client: when it was accepted
  std::vector<uint8_t> receive;
  std::vector<uint8_t> sendScratch;
  net::PacketReader reader;
  net::WebSocketReader wsReader;
  // A server-side WebSocket message whose packets the update's budget cut off:
  // the rest is handed on first in the next update.
  std::vector<uint8_t> wsRest;
  bool wsRestText = false;
  // Bytes accepted by Send that the system has not taken yet.
  std::vector<uint8_t> outgoing;
  size_t outgoingStart = 0;
  // The stream could not be followed any more (an over-long packet or message, a
  // frame that is not WebSocket): nothing more is read or delivered from it.
  bool dropped = false;
  // Packets wait in the reader because the update's budget ran out.
  bool backlog = false;
  // Our WebSocket close frame went out (a server's client).
  bool wsCloseSent = false;
  int32_t id = 0;
  char address[64] = {};
  uint32_t port = 0;
  uint32_t otherPort = 0;
  uint32_t receiveTimeout = 120;
  uint32_t sendTimeout = 120;
  std::unique_ptr<std::string> wsProtocol;
  std::unique_ptr<net::WebSocketUrl> wsUrl;
  std::unique_ptr<WebSocketClient> wsClient;
  zrServer* owner = nullptr;
  std::set<uint32_t> joined;
  // The string the address text last gave (AddressValue), and that text.
  RefCountedString* addressString = nullptr;
  char addressStringText[64] = {};
};

struct SocketSlot {
  bool inUse = false;
  zrSocket* socket = nullptr;
  zrServer* server = nullptr;
  zrServer* owner = nullptr;
};

extern SocketSlot g_SocketSlots[kSocketTableSize];
// One past the highest slot handed out since the table was last seen empty
// above it: the per-frame update walks no further.
extern int32_t g_SocketSlotTop;
extern bool g_network_started;
extern bool g_network_async_connect;
extern int32_t g_network_connect_timeout;
extern int32_t g_network_last_result;
// "-networkdebug": every packet sent and received is dumped in hexadecimal.
extern bool g_network_debug;

void Network_Lock();
void Network_Unlock();
struct NetworkLock {
  NetworkLock() { Network_Lock(); }
  ~NetworkLock() { Network_Unlock(); }
  NetworkLock(const NetworkLock&) = delete;
  NetworkLock& operator=(const NetworkLock&) = delete;
};

void Network_Startup();
int32_t Network_AllocSocketSlot();
int32_t FreeSocket(int32_t index);
int32_t FreeSocket(zrSocket* socket);
void Network_Shutdown();
// The socket a slot id names (a server's listening socket for a server slot), or
// null for a bad id or a free slot. Under the lock.
zrSocket* Network_SlotSocket(int32_t id);
// Slots in use (tests count leaks with it).
int32_t Network_SlotsInUse();

// A line on the main console.
void Network_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The Windows socket error number of the last failure, and its log line.
int32_t Network_LastError();
int32_t Network_ErrorFromErrno(int error);
void Network_LogLastError();
void Network_HexDump(const char* prefix, const uint8_t* bytes, size_t length);

// Name resolution (zrSocketM.cpp).
std::unique_ptr<sockaddr_in6> Network_Resolve(const char* host);
bool Network_ResolveToText(const char* host, char out[64]);
bool Network_AddressToText(const void* address, char* out, size_t capacity);
bool Network_RefreshInterfaces();
extern std::set<uint32_t> g_network_interfaces;
void Network_OnInterfaceChange();
int32_t Network_GetStatus();

// The update and the events (Network.cpp).
void Network_Update();
void Network_PollServers();
void Network_PostConnectEvent(int32_t server, int32_t client, uint32_t port, uint32_t otherPort, const char* address,
                              bool connected);
void Network_PostDataEvent(int32_t socket, int32_t buffer, int32_t size, int32_t messageType);
void Network_PostNonBlockingConnectEvent(int32_t socket, bool succeeded);
void Network_RegisterFunctions();

// The client side of the handshake: 0 failed, 1 still running, 2 done (Net_Framing.cpp).
int32_t ProcessKVSHandshake(zrSocket* socket);

// Reliable datagrams (Net_Framing.cpp).
extern float g_reliable_resend_interval;
extern float g_reliable_ack_interval;
double Network_SendUDP(int32_t socket, const char* host, uint32_t port, int32_t buffer, int32_t length, bool framed);
void ReliableUDP_Timers();
// Forgets every peer and pending datagram (game end, tests).
void ReliableUDP_Reset();
int32_t ReliableUDP_PendingCount();
