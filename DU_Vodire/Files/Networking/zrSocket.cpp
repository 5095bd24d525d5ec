// Sockets and the socket table: creation with the engine's options, binding with
// the SO_REUSEADDR retry, connects (synchronous with the connect timeout, or
// non-blocking and finished by the per-frame check), sends and receives, slot
// allocation and freeing, and the error texts.
#include "DU_Vodire/Files/Networking/zrSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Networking/WebSocket.h"
#include "DU_Vodire/Files/Networking/zrServer.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Clock.h"

// A slot in use holds either a server or a single socket. A client accepted by a server has a slot
// of its own whose owner points back to that server, and FreeSocket follows that link to find a
// server's clients. The index is what a socket carries as its id.
SocketSlot g_SocketSlots[kSocketTableSize];
// One past the highest index handed out so far: after slots 0 to 4 it is 5. FreeSocket does not
// lower it.
int32_t g_SocketSlotTop = 0;
bool g_network_started = false;
bool g_network_async_connect = false;
// In milliseconds. poll takes it as it is, while comparisons with Clock_NowMicros multiply it by
// 1000 first, so 50000 becomes 50,000,000 microseconds.
int32_t g_network_connect_timeout = 50000;
int32_t g_network_last_result = 0;
bool g_network_debug = false;
NetworkBudget g_network_budget;
// While this is set, zrServer::Process leaves g_network_budget as it finds it; otherwise each pass
// starts with a fresh one.
bool g_network_in_update = false;

namespace {

Mutex g_SocketMutex{"SocketMutex"};
// The errno of this thread's latest recorded failure. It is kept apart because logging or closing
// may change errno before anyone asks. A success does not reset it, so it means something only
// right after a call that reported failure.
thread_local int g_LastErrno = 0;


// Has to come directly after the failing system call, before anything else can overwrite errno.
void Fail() { g_LastErrno = errno; }

int32_t SetNonBlocking(int fd, bool on) {
  // The present flags are read first so that only O_NONBLOCK changes and the others survive.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return -1;
  return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0 ? -1 : 0;
}

int32_t ApplyTimeout(int fd, int option, uint32_t ms) {
  timeval tv{};
  // Split into whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000 us. Zero
  // in both means no timeout to the system.
  tv.tv_sec = ms / 1000;
  tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
  if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) {
    Fail();
    return -1;
  }
  return 0;
}

// On with a time of zero makes close drop unsent bytes and reset the connection. Off lets close
// return at once while the system still delivers what it holds.
int32_t SetLinger(int fd, bool on) {
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = 0;
  if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
    Fail();
    return -1;
  }
  return 0;
}

int32_t SetInt(int fd, int level, int option, int value) {
  if (setsockopt(fd, level, option, &value, sizeof value) != 0) {
    Fail();
    return -1;
  }
  return 0;
}

}  // namespace

void Network_Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The finished line goes through "%s", so a percent sign in a host name or a peer's text is not
  // taken as a format again. Lines are cut at 1023 characters, and without a console they are
  // dropped.
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s", line);
}

// ---------------------------------------------------------------- errors

int32_t Network_ErrorFromErrno(int e) {
  // The rest of the code compares with Winsock numbers, as the accept pass does with 10035 to tell
  // an empty queue from a real error. EAGAIN needs no case of its own because on Linux it has the
  // same value as EWOULDBLOCK.
  switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ECONNABORTED: return 10053;
    case ECONNRESET: case EPIPE: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    // An errno without a counterpart stays recognisable: 2 becomes 10002.
    default: return 10000 + e;
  }
}

int32_t Network_LastError() { return Network_ErrorFromErrno(g_LastErrno); }

void Network_LogLastError() {
  // Stays null for a number without a text below, and then nothing is logged.
  const char* text = nullptr;
  switch (Network_LastError()) {
    case 10004: text = "Error (WSAEINTR): interrupted system call\n"; break;
    case 10009: text = "Error (WSAEBADF): bad file number\n"; break;
    case 10013: text = "Error (WSAEACCES): permission denied\n"; break;
    case 10014: text = "Error (WSAEFAULT): bad address\n"; break;
    case 10022: text = "Error (WSAEINVAL): invalid argument\n"; break;
    case 10024: text = "Error (WSAEMFILE): too many open files\n"; break;
    case 10035: text = "Error (WSAEWOULDBLOCK): operation would block\n"; break;
    case 10036: text = "Error (WSAEINPROGRESS): operation now in progress\n"; break;
    case 10037: text = "Error (WSAEALREADY): operation already in progress\n"; break;
    case 10038: text = "Error (WSAENOTSOCK): socket operation on non-socket\n"; break;
    case 10039: text = "Error (WSAEDESTADDRREQ): destination address required\n"; break;
    case 10040: text = "Error (WSAEDESTADDRREQ): message too long\n"; break;
    case 10041: text = "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"; break;
    case 10042: text = "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"; break;
    case 10043: text = "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"; break;
    case 10045: text = "Error (WSAEOPNOTSUPP): operation not supported on socket\n"; break;
    case 10060: text = "Error (WSAETIMEDOUT): Connection timed out.\n"; break;
    case 10061: text = "Error (WSAECONNREFUSED): Connection refused.\n"; break;
    case 10108: text = "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"; break;
    default: break;
  }
  if (text != nullptr) Network_Log("%s", text);
}

void Network_HexDump(const char* prefix, const uint8_t* bytes, size_t length) {
  Network_Log("%s", prefix);
  for (size_t at = 0; at < length; at += 16) {
    // A full row takes 12 characters for the offset, 48 for the hex, 1 for the tab and 32 for the
    // text, 93 in all. The running n depends on no snprintf being cut, so a wider row needs a
    // larger buffer.
    char line[128];
    int n = std::snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(at));
    const size_t end = at + 16 < length ? at + 16 : length;
    for (size_t i = at; i < end; ++i) n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02x", bytes[i]);
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "\t");
    for (size_t i = at; i < end; ++i) {
      const unsigned char c = bytes[i];
      // Only ASCII letters and digits are shown as they are; a space, punctuation or control byte
      // becomes a dot.
      const bool shown = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %c", shown ? c : '.');
    }
    Network_Log("%s\n", line);
  }
}

// ---------------------------------------------------------------- the lock and the table

void Network_Lock() { Mutex::Lock(&g_SocketMutex); }
void Network_Unlock() { Mutex::Unlock(&g_SocketMutex); }

void Network_Startup() {
  // POSIX sockets need no start-up; the flag keeps the order of the first use.
  g_network_started = true;
}

// Hands out the lowest free index, so a freed number is soon used again, or -1 when the table is
// full. The slot is marked in use under the lock, before the caller has filled in its socket or
// server, so no one else can be given the same one.
int32_t Network_AllocSocketSlot() {
  NetworkLock lock;
  for (int32_t i = 0; i < kSocketTableSize; ++i) {
    SocketSlot& s = g_SocketSlots[i];
    if (s.inUse) continue;
    s.inUse = true;
    s.socket = nullptr;
    s.server = nullptr;
    s.owner = nullptr;
    if (i >= g_SocketSlotTop) g_SocketSlotTop = i + 1;
    return i;
  }
  return -1;
}

// Frees whatever the slot holds, a server with its clients or one socket, and returns the index. A
// slot that is already free also returns its index, so freeing twice does nothing the second time;
// only an index outside the table gives -1.
int32_t FreeSocket(int32_t index) {
  if (index < 0 || index >= kSocketTableSize) {
    Network_Log("FreeSocket: Specified socket %d invalid\n", index);
    return -1;
  }
  NetworkLock lock;
  SocketSlot& slot = g_SocketSlots[index];
  if (!slot.inUse) return index;
  // From here on Network_SlotSocket gives null for this index and a nested FreeSocket of it
  // returns at once.
  slot.inUse = false;
  if (zrServer* server = slot.server) {
    // The clients go before the server, because RemoveClient needs the server's socket set and
    // Destroy lets go of that set. Each client says goodbye while its handle is open; its
    // destructor then closes it.
    for (SocketSlot& other : g_SocketSlots) {
      if (other.owner != server || other.socket == nullptr) continue;
      if (!server->RemoveClient(other.socket)) continue;
      other.socket->Goodbye();
      other.socket->clientState = kClientClosed;
      delete other.socket;
      other = SocketSlot{};
    }
    server->Destroy();
    delete server;
  }
  if (zrSocket* s = slot.socket) {
    // Leaves the owner's set before the handle is closed: SocketSet::Remove unregisters from epoll
    // only while the socket still has the handle it was added with, and a member left behind would
    // be a pointer to freed memory in the next pass.
    if (s->owner != nullptr) s->owner->RemoveClient(s);
    s->Goodbye();
    s->Close();
    s->clientState = kClientClosed;
    delete s;
  }
  slot = SocketSlot{};
  return index;
}

// Finds the slot by pointer. A socket without a slot, such as a debugger's client, gives -1 and is
// not freed.
int32_t FreeSocket(zrSocket* socket) {
  // Held over both the search and the free, so the slot cannot change hands between them. The
  // inner FreeSocket takes the lock again on the same thread, so the lock has to allow that.
  NetworkLock lock;
  for (int32_t i = 0; i < kSocketTableSize; ++i)
    if (g_SocketSlots[i].inUse && g_SocketSlots[i].socket == socket) return FreeSocket(i);
  return -1;
}

void Network_Shutdown() {
  // Freeing a server also empties its clients' slots; the loop then passes over those as already
  // free.
  for (int32_t i = 0; i < kSocketTableSize; ++i) FreeSocket(i);
  ReliableUDP_Reset();
}

zrSocket* Network_SlotSocket(int32_t id) {
  if (id < 0 || id >= kSocketTableSize) return nullptr;
  const SocketSlot& s = g_SocketSlots[id];
  if (!s.inUse) return nullptr;
  // A server's slot answers with its listening socket, which is null when the server has none. The
  // pointer is only borrowed and ends with the slot.
  if (s.server != nullptr) return s.server->listener.get();
  return s.socket;
}

int32_t Network_SlotsInUse() {
  NetworkLock lock;
  int32_t n = 0;
  for (const SocketSlot& s : g_SocketSlots) n += s.inUse ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------- zrSocket

zrSocket::zrSocket(int32_t k) : kind(k) {}

// Takes over a handle that is already open, such as an accepted one: the destructor closes it.
zrSocket::zrSocket(int h, int32_t k, bool allocate) : handle(h), kind(k) {
  if (allocate) AllocBuffer(kClientReceiveBuffer);
}

// Closes without a goodbye. Whoever wants the queued bytes and the close frame sent calls Goodbye
// before deleting.
zrSocket::~zrSocket() {
  wsClient.reset();
  Close();
  RefCountedString_Release(addressString);
}

void zrSocket::AddressValue(RValue* out) {
  // The string is made anew only when the address text has changed since the last call, so
  // repeated events from one peer share a single string.
  if (addressString == nullptr || std::strncmp(addressStringText, address, sizeof address) != 0) {
    RefCountedString_Release(addressString);
    const size_t n = strnlen(address, sizeof address);
    addressString = RefCountedString_NewText(address, static_cast<uint32_t>(n));
    std::memcpy(addressStringText, address, sizeof address);
  }
  out->flags = 0;
  out->kind = VALUE_STRING;
  out->pRefString = addressString;
  // One reference stays with the socket and this one belongs to the value handed out.
  if (addressString != nullptr) RefCountedString_AddRef(addressString);
}

void zrSocket::AllocBuffer(uint32_t size) { receive.assign(size, 0); }

int32_t zrSocket::Create() {
  // A socket that already has a handle keeps it, with its options untouched.
  if (handle >= 0) return 0;
  int type;
  if (kind == eSocketType_tcp || Network_IsWebSocketKind(kind))
    type = SOCK_STREAM;
  else if (kind == eSocketType_udp)
    type = SOCK_DGRAM;
  else
    return -1;
  // One IPv6 socket serves both families once IPV6_V6ONLY is off below; IPv4 peers then appear as
  // mapped addresses. SOCK_CLOEXEC keeps the handle out of programs this process starts.
  handle = socket(AF_INET6, type | SOCK_CLOEXEC, type == SOCK_DGRAM ? IPPROTO_UDP : 0);
  if (handle < 0) {
    Fail();
    Network_Log("Error: Can't create socket\n");
    return -1;
  }
  if (kind != eSocketType_udp) {
    if (SetInt(handle, IPPROTO_TCP, TCP_NODELAY, 1) != 0) {
      Network_Log("Error (0x%8x): Could not set socket option\n", Network_LastError());
      return -1;
    }
    // debugger has to be set before Create, as zrServer::Create does, because the kind of close is
    // chosen here.
    if (SetLinger(handle, debugger) != 0) {
      Network_Log("Error (0x%08x): Could not set socket option\n", Network_LastError());
      return -1;
    }
  }
  // Has to be done before the socket is bound; the system refuses the change afterwards.
  if (SetInt(handle, IPPROTO_IPV6, IPV6_V6ONLY, 0) != 0) {
    Network_Log("Error attempting to set IPV6_V6ONLY\n");
    return -1;
  }
  // The accept pass calls Accept until it fails, so a blocking listening socket would stop the
  // whole pass once its queue is empty.
  if (SetNonBlocking(handle, true) != 0) Network_Log("Error: Can't put socket into ASYNC mode\n");
  return SetTimeouts(receiveTimeout, sendTimeout);
}

int32_t zrSocket::Bind(const sockaddr_in6* a, uint32_t length) {
  if (handle < 0) return -1;
  if (bind(handle, reinterpret_cast<const sockaddr*>(a), length) == 0) return 0;
  Fail();
  Network_Log("Error (0x%8x): Can't bind port\n", Network_LastError());
  Network_Log("Setting SO_REUSEADDR and retrying...");
  // The first attempt goes without the option. With it, a TCP port whose old connections are still
  // in TIME_WAIT can be bound, while one that another socket is listening on still fails.
  SetInt(handle, SOL_SOCKET, SO_REUSEADDR, 1);
  if (bind(handle, reinterpret_cast<const sockaddr*>(a), length) == 0) return 0;
  Fail();
  Network_Log("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", Network_LastError());
  return -1;
}

int32_t zrSocket::BindAny(uint32_t p) { return BindHost(in6addr_any, p); }

int32_t zrSocket::BindLoopback(uint32_t p) {
  in6_addr host{};
  // Builds the IPv4 loopback address in its mapped IPv6 form: ten zero bytes, two of 0xFF, then
  // 127, 0, 0, 1. It works only because Create turned IPV6_V6ONLY off.
  host.s6_addr[10] = 0xFF;
  host.s6_addr[11] = 0xFF;
  host.s6_addr[12] = 127;
  host.s6_addr[15] = 1;
  return BindHost(host, p);
}

int32_t zrSocket::BindHost(const in6_addr& host, uint32_t p) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = host;
  a.sin6_port = htons(static_cast<uint16_t>(p));
  const int32_t r = Bind(&a, sizeof a);
  if (r == 0) {
    // Port 0 asks the system for one: keep the one it gave.
    sockaddr_in6 bound{};
    socklen_t len = sizeof bound;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &len) == 0) port = ntohs(bound.sin6_port);
  }
  return r;
}

int32_t zrSocket::Listen(int32_t backlog) {
  if (listen(handle, backlog) != 0) {
    Fail();
    return -1;
  }
  return 0;
}

int zrSocket::Accept() {
  // The peer's address is not asked for here; GetPeerName fetches it. On Linux the new handle does
  // not inherit the listener's non-blocking mode, so sends and reads pass MSG_DONTWAIT themselves.
  const int fd = accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) Fail();
  return fd;
}

int32_t zrSocket::Connect(const char* host, uint32_t p) {
  // The name is resolved before a handle is made, so a failed lookup leaves no socket behind.
  std::unique_ptr<sockaddr_in6> a = Network_Resolve(host);
  if (!a) return -1;
  a->sin6_port = htons(static_cast<uint16_t>(p));
  // Room for the brackets and the port around it in the address text.
  char text[48];
  if (!Network_AddressToText(a.get(), text, sizeof text)) {
    Network_Log("Socket WSAAddressToStringA failed\n");
    return -1;
  }
  // The text is for show (async_load's "ip"); a link-local address with a long
  // scope may not fit whole and is cut, still terminated.
  const int written = std::snprintf(address, sizeof address, "%s%s%s:%u", a->sin6_addr.s6_addr[10] == 0xFF ? "" : "[",
                                    text, a->sin6_addr.s6_addr[10] == 0xFF ? "" : "]", p);
  if (written >= static_cast<int>(sizeof address)) Network_Log("Socket address text cut to %s\n", address);
  port = p;
  if (handle < 0) {
    const int32_t r = Create();
    // Only a missing handle ends the attempt. If Create got a handle but could not set an option,
    // the connect goes on, and the options are set again below.
    if (handle < 0) return r != 0 ? r : -1;
  }
  SetInt(handle, IPPROTO_TCP, TCP_NODELAY, 1);
  if (SetLinger(handle, true) != 0) Network_Log("Error (0x%08x): Could not set socket option\n", Network_LastError());
  SetInt(handle, IPPROTO_IPV6, IPV6_V6ONLY, 0);
  if (SetNonBlocking(handle, true) != 0) Network_Log("ioctlsocket failed with error: %ld\n", static_cast<long>(Network_LastError()));
  // EINPROGRESS is the usual answer of a non-blocking connect and means that the attempt is under
  // way. Any other error is final, and closing resets the handle so that a later Connect makes a
  // new one.
  if (connect(handle, reinterpret_cast<const sockaddr*>(a.get()), sizeof *a) != 0 && errno != EINPROGRESS) {
    Fail();
    Network_Log("Socket(%d): Connection to %s failed (%u)\n", id, host, static_cast<unsigned>(Network_LastError()));
    Close();
    return -1;
  }
  connectStart = Clock_NowMicros();
  // Here 0 means started, not connected: the outcome comes later through PollConnect.
  if (g_network_async_connect) {
    asyncConnectPending = true;
    return 0;
  }
  pollfd pfd{handle, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&pfd, 1, g_network_connect_timeout);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    Network_Log("Socket(%d): Connection to %s failed (timeout)\n", id, host);
    Close();
    return -1;
  }
  // Being writable only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
  // otherwise the errno of the failure.
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
    Network_Log("Socket(%d): Connection to %s failed (unknown error)\n", id, host);
    Close();
    return -1;
  }
  if (error != 0) {
    Network_Log("Socket(%d): Connection to %s failed (%u)\n", id, host, static_cast<unsigned>(Network_ErrorFromErrno(error)));
    Close();
    return -1;
  }
  // Connected: reads are guided by the bytes available, sends wait up to the
  // send timeout.
  SetNonBlocking(handle, false);
  return 0;
}

// Looks without waiting: 1 connected, 0 still under way, -1 failed. It neither closes the socket
// nor checks the time, so both are left to the caller.
int32_t zrSocket::PollConnect() {
  if (handle < 0) return -1;
  pollfd pfd{handle, POLLOUT, 0};
  if (poll(&pfd, 1, 0) <= 0) return 0;
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
    Network_Log("Socket(%d): Connection failed (unknown error)\n", id);
    return -1;
  }
  if (error != 0) {
    Network_Log("Socket(%d): Connection failed (%u)\n", id, static_cast<unsigned>(Network_ErrorFromErrno(error)));
    return -1;
  }
  return 1;
}

int32_t zrSocket::ConnectWrap(const char* addr, uint32_t p, bool handshake) {
  if (addr == nullptr) addr = "";
  if (Network_IsWebSocketKind(kind)) {
    auto url = std::make_unique<net::WebSocketUrl>();
    if (!net::ParseWebSocketUrl(addr, kind == eSocketType_wss, url.get())) {
      Network_Log("Unable to parse WebSocket URL '%s'\n", addr);
      return -1;
    }
    if (kind == eSocketType_wss && !url->secure) {
      Network_Log("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", addr);
      url->secure = true;
      // Only port 80 moves to the secure port; a URL with port 8080 keeps it.
      if (url->port == 80) url->port = 443;
    }
    // A port given by the caller wins over the URL's. It is applied after the change above, so an
    // explicit 80 stays 80 even for wss.
    if (p != 0) url->port = p;
    wsUrl = std::move(url);
    port = wsUrl->port;
  }
  handshakeWanted = handshake;
  connectStart = Clock_NowMicros();
  if (Network_IsWebSocketKind(kind)) {
    CreateWebSocketClient();
  } else {
    const int32_t r = Connect(addr, p);
    if (r != 0) {
      Network_Log("Socket ConnectWrap failed error:%d\n", r);
      // Callers see every failure as a negative number.
      return r > 0 ? -1 : r;
    }
  }
  if (g_network_async_connect) {
    Network_Log("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", handshake ? 1 : 0, id);
    return 0;
  }
  if (Network_IsWebSocketKind(kind)) {
    Network_Log("Socket(%d): Waiting for synchronous connection to %s to complete...\n", id, wsUrl->host.c_str());
    int32_t state = 0;
    const int64_t limit = static_cast<int64_t>(g_network_connect_timeout) * 1000;
    // Waits in slices of at most 50 ms and runs this program's servers between them. A single long
    // wait would keep a server in the same process from answering, and the connect would run into
    // its timeout.
    while (wsClient && Clock_NowMicros() - connectStart < limit) {
      state = wsClient->WaitConnected(50);
      Network_PollServers();
      if (state != 0) break;
    }
    wsConnectPending = false;
    // Covers both a failed connection (2) and one still undecided when the time ran out (0).
    if (state != 1) {
      DeleteWebSocketClient();
      return -1;
    }
  }
  if (handshake) {
    handshakeStep = 0;
    for (;;) {
      // 2 means the login is complete and 0 that it failed; anything else means that more bytes
      // are needed, so the servers run, a short wait follows and the step is tried again.
      const int32_t r = ProcessKVSHandshake(this);
      if (r == 2) break;
      if (r == 0) {
        DeleteWebSocketClient();
        Close();
        return -1;
      }
      Network_PollServers();
      // The peer answers within its own frame: give it a moment, not a busy loop.
      if (handle >= 0 && !wsClient) {
        pollfd pfd{handle, POLLIN, 0};
        poll(&pfd, 1, 1);
      } else if (wsClient) {
        wsClient->Wait(1);
      }
    }
  }
  Network_Log("Socket(%d): Synchronous connection completed\n", id);
  return 0;
}

void zrSocket::Goodbye() {
  if (handle < 0) return;
  // The close frame goes first so that the flush below can still carry it, ahead of the end of the
  // stream.
  SendWebSocketClose(1000);
  // What the system takes now still goes; the socket does not wait for the rest.
  FlushOutgoing();
  // A datagram socket has no end of stream to announce, and a debugger's connection is left to its
  // plain close.
  if (!Network_IsConnectionKind(kind) || debugger) return;
  // The end is told after the last byte, and what the peer sent that nobody will
  // read is taken first: closed with unread bytes, the system would reset the
  // connection and the peer could lose what we sent last.
  shutdown(handle, SHUT_WR);
  char sink[4096];
  // At most 64 reads of 4096 bytes, 262144 in all, so a peer that keeps sending cannot hold up the
  // close. It also stops when nothing is waiting, at the peer's end or on an error.
  for (int i = 0; i < 64 && recv(handle, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
  }
}

void zrSocket::Close() {
  if (handle >= 0) close(handle);
  // Makes a second Close do nothing. The destructor calls it again, and by then the system may
  // have given the old number to another file.
  handle = -1;
  joined.clear();
}

// On a connection, the full length as result means taken, not delivered: some or all of it may
// only be queued for FlushOutgoing. -1 means refused or failed.
int32_t zrSocket::Send(const void* bytes, size_t length) {
  if (handle < 0) return -1;
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  // Datagrams are never queued: when the system has no room, the send fails at once with -1.
  if (!Network_IsConnectionKind(kind)) {
    ssize_t n;
    do {
      n = send(handle, at, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      Fail();
      return -1;
    }
    return static_cast<int32_t>(n);
  }
  // A message either goes whole or not at all: a part sent alone would make the
  // peer read the next message as its rest.
  if (Queued() > 0 && !FlushOutgoing()) return -1;
  // Counted after the flush. The limit applies to the whole message even when nothing is queued,
  // and a total exactly at the limit is still accepted.
  if (Queued() + length > kMaxQueuedSend) {
    Network_Log("Socket(%d): %zu bytes are waiting for the peer, a send of %zu more is refused\n", id, Queued(),
        length);
    return -1;
  }
  size_t sent = 0;
  // Sent directly only when nothing older is waiting; otherwise these bytes would overtake the
  // queued ones and break the stream's order.
  if (Queued() == 0) {
    while (sent < length) {
      const ssize_t n = send(handle, at + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      // A full system buffer is no failure: the rest is queued below.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0) {
        Fail();
        return -1;
      }
      sent += static_cast<size_t>(n);
    }
  }
  if (sent < length) {
    // Done only when at least half of the buffer has been sent, so a move never shifts more bytes
    // than it frees. With 1000 bytes and a start of 600, the last 400 move to the front; with a
    // start of 400 nothing moves yet.
    if (outgoingStart > 0 && outgoingStart >= outgoing.size() / 2) {
      // What already went is let go before more is kept.
      outgoing.erase(outgoing.begin(), outgoing.begin() + static_cast<std::ptrdiff_t>(outgoingStart));
      outgoingStart = 0;
    }
    // Only the unsent tail is kept: of 100 bytes with 30 sent, 70 are added.
    outgoing.insert(outgoing.end(), at + sent, at + length);
  }
  return static_cast<int32_t>(length);
}

// True means the connection still works, not that the queue is empty: a full system buffer also
// ends it with true, and Queued tells what is left. False means the connection is lost and the
// queue was thrown away.
bool zrSocket::FlushOutgoing() {
  while (Queued() > 0) {
    if (handle < 0) {
      outgoing.clear();
      outgoingStart = 0;
      return false;
    }
    const ssize_t n = send(handle, outgoing.data() + outgoingStart, Queued(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0) {
      Fail();
      outgoing.clear();
      outgoingStart = 0;
      return false;
    }
    outgoingStart += static_cast<size_t>(n);
  }
  // Emptied: the memory goes, or a large message would hold it for the
  // connection's life.
  outgoing.clear();
  // Up to 1,048,576 bytes of capacity stay for the next sends.
  if (outgoing.capacity() > (1u << 20)) outgoing.shrink_to_fit();
  outgoingStart = 0;
  return true;
}

// 0 is the peer's end on a stream. -1 also covers nothing having arrived yet, which
// Network_LastError reports as 10035.
int32_t zrSocket::Recv(void* bytes, size_t capacity) {
  if (handle < 0) return -1;
  ssize_t n;
  do {
    // Connect may have left the handle blocking, so the flag is what keeps this read from waiting.
    n = recv(handle, bytes, capacity, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail();
    return -1;
  }
  return static_cast<int32_t>(n);
}

int32_t zrSocket::RecvFrom(void* bytes, size_t capacity, char* addressOut, size_t addressCapacity, uint32_t* portOut) {
  if (handle < 0) return -1;
  sockaddr_storage from{};
  socklen_t len = sizeof from;
  ssize_t n;
  do {
    n = recvfrom(handle, bytes, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail();
    return -1;
  }
  // A sender whose address cannot be written as text leaves an empty string, not the previous
  // sender's address.
  if (addressOut != nullptr && !Network_AddressToText(&from, addressOut, addressCapacity) && addressCapacity > 0)
    addressOut[0] = '\0';
  if (portOut != nullptr) {
    // IPv4 senders normally arrive here too, in mapped form, because the sockets made by Create
    // are IPv6.
    if (from.ss_family == AF_INET6)
      *portOut = ntohs(reinterpret_cast<sockaddr_in6*>(&from)->sin6_port);
    else if (from.ss_family == AF_INET)
      *portOut = ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port);
    else
      *portOut = 0;
  }
  return static_cast<int32_t>(n);
}

int32_t zrSocket::BytesAvailable() const {
  if (handle < 0) return -1;
  int n = 0;
  // On a stream this counts all unread bytes; on a datagram socket it is the size of the next
  // datagram. 0 therefore does not tell a quiet connection from one the peer has ended.
  if (ioctl(handle, FIONREAD, &n) != 0) return -1;
  return n;
}

int32_t zrSocket::SetTimeouts(uint32_t r, uint32_t s) {
  receiveTimeout = r;
  sendTimeout = s;
  // Without a handle the values are only remembered; Create applies them once it has one.
  if (handle < 0) return 0;
  const int32_t a = ApplyTimeout(handle, SO_RCVTIMEO, r);
  const int32_t b = ApplyTimeout(handle, SO_SNDTIMEO, s);
  // Both timeouts are tried even if the first fails, and the first failure is the one returned.
  return a != 0 ? a : b;
}

int32_t zrSocket::SetAbortiveClose() {
  if (handle < 0) return -1;
  const int32_t r = SetLinger(handle, true);
  if (r != 0) Network_Log("Error (0x%08x): Could not set socket option\n", Network_LastError());
  return r;
}

void zrSocket::GetPeerName() {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  // If the peer is already gone, the address and otherPort keep their earlier values.
  if (handle < 0 || getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return;
  Network_AddressToText(&peer, address, sizeof address);
  if (peer.ss_family == AF_INET6) otherPort = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
  if (peer.ss_family == AF_INET) otherPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
}
