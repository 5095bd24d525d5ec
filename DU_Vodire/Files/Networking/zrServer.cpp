// Servers: creation, the accept pass with the client limit, the login, the
// WebSocket upgrade, datagram servers and the socket set they wait on.
#include "DU_Vodire/Files/Networking/zrServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Buffer/Digest.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {


bool IsDatagramKind(int32_t kind) { return !Network_IsConnectionKind(kind); }

}  // namespace

DebuggerServerHooks g_DebuggerServerHooks;

// ---------------------------------------------------------------- SocketSet

SocketSet::SocketSet() { m_epoll = epoll_create1(EPOLL_CLOEXEC); }

SocketSet::~SocketSet() {
  if (m_epoll >= 0) close(m_epoll);
}

int32_t SocketSet::IndexOf(const zrSocket* socket) const {
  // The newest members are the likeliest to go (a refused login, a client that
  // drops at once): look from the end.
  for (size_t i = m_members.size(); i-- > 0;)
    if (m_members[i].socket == socket) return static_cast<int32_t>(i);
  return -1;
}

bool SocketSet::Add(zrSocket* socket, bool read, bool, bool) {
  if (Count() >= kCapacity) return false;
  int32_t id;
  if (!m_freeIds.empty()) {
    id = m_freeIds.back();
    m_freeIds.pop_back();
  } else {
    id = static_cast<int32_t>(m_positions.size());
    m_positions.push_back(-1);
  }
  if (m_epoll >= 0 && socket->handle >= 0) {
    epoll_event e{};
    e.events = read ? static_cast<uint32_t>(EPOLLIN) : 0u;
    e.data.u64 = static_cast<uint64_t>(id);
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket->handle, &e) != 0) FallBackToPoll();
  }
  m_positions[static_cast<size_t>(id)] = Count();
  m_members.push_back(Member{socket, socket->handle, id, false});
  if (m_epoll < 0) m_polls.push_back(pollfd{socket->handle, static_cast<short>(read ? POLLIN : 0), 0});
  return true;
}

void SocketSet::FallBackToPoll() {
  // The system would not watch one more handle (its limit of watches): the set
  // polls its members from now on.
  close(m_epoll);
  m_epoll = -1;
  m_polls.clear();
  for (const Member& m : m_members) m_polls.push_back(pollfd{m.socket->handle, POLLIN, 0});
}

bool SocketSet::Remove(zrSocket* socket) {
  const int32_t i = IndexOf(socket);
  if (i < 0) return false;
  Member& m = m_members[static_cast<size_t>(i)];
  // A handle closed since it was added has left the epoll set by itself (and its
  // number may belong to someone else by now).
  if (m_epoll >= 0 && m.fd >= 0 && socket->handle == m.fd) epoll_ctl(m_epoll, EPOLL_CTL_DEL, m.fd, nullptr);
  m_positions[static_cast<size_t>(m.id)] = -1;
  m_freeIds.push_back(m.id);
  m = m_members.back();
  m_members.pop_back();
  if (static_cast<size_t>(i) < m_members.size()) m_positions[static_cast<size_t>(m.id)] = i;
  if (m_epoll < 0) {
    m_polls[static_cast<size_t>(i)] = m_polls.back();
    m_polls.pop_back();
  }
  return true;
}

int32_t SocketSet::Select(int32_t ms) {
  for (Member& m : m_members) m.ready = false;
  if (m_epoll < 0) {
    for (size_t i = 0; i < m_members.size(); ++i) {
      m_polls[i].fd = m_members[i].socket->handle;
      m_polls[i].revents = 0;
    }
    int r;
    do {
      r = poll(m_polls.data(), m_polls.size(), ms);
    } while (r < 0 && errno == EINTR);
    if (r > 0)
      for (size_t i = 0; i < m_members.size(); ++i)
        m_members[i].ready = (m_polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return r;
  }
  if (m_events.size() < m_members.size() || m_events.empty()) m_events.resize(m_members.size() + 16);
  int r;
  do {
    r = epoll_wait(m_epoll, m_events.data(), static_cast<int>(m_events.size()), ms);
  } while (r < 0 && errno == EINTR);
  int32_t ready = 0;
  for (int k = 0; k < r; ++k) {
    if ((m_events[static_cast<size_t>(k)].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) == 0) continue;
    const uint64_t id = m_events[static_cast<size_t>(k)].data.u64;
    if (id >= m_positions.size()) continue;
    const int32_t i = m_positions[static_cast<size_t>(id)];
    if (i < 0) continue;
    Member& m = m_members[static_cast<size_t>(i)];
    if (m.ready || m.fd != m.socket->handle) continue;
    m.ready = true;
    ++ready;
  }
  return r < 0 ? r : ready;
}

bool SocketSet::IsSet(int32_t i) const { return i >= 0 && i < Count() && m_members[static_cast<size_t>(i)].ready; }

zrSocket* SocketSet::Get(int32_t i) const {
  return i >= 0 && i < Count() ? m_members[static_cast<size_t>(i)].socket : nullptr;
}

// ---------------------------------------------------------------- zrServer

zrServer::zrServer(bool isRaw) : raw(isRaw) {
  if (!g_network_started) Network_Startup();
  receive.assign(65536, 0);
}

zrServer::~zrServer() = default;

void zrServer::SetId(int32_t value) {
  id = value;
  if (listener) listener->id = value;
}

void zrServer::Destroy() {
  // A debugger server's client holds no slot, so FreeSocket never meets it.
  if (IsDebugger() && set)
    for (int32_t i = set->Count(); i-- > 0;)
      if (zrSocket* member = set->Get(i); member != listener.get()) FreeClient(member);
  listener.reset();
  set.reset();
  receive.clear();
  receive.shrink_to_fit();
}

int32_t zrServer::Create(int32_t k, uint32_t p, int32_t limit, bool debugger) {
  clientLimit = limit;
  kind = k;
  if (k < 0 || k > 7 || k == eSocketType_bluetooth) return -1;
  listener = std::make_unique<zrSocket>(k);
  listener->debugger = debugger;
  listener->raw = raw;
  if (listener->Create() != 0 || listener->handle < 0) {
    Network_Log("Error: Can't open main server socket\n");
    listener.reset();
    return -1;
  }
  // A debugger server listens on this machine only: whoever reaches it can run
  // code in the game and read and write its state.
  const int32_t b = debugger ? listener->BindLoopback(p) : listener->BindAny(p);
  if (b != 0) {
    Network_Log("cannot bind port ");
    listener.reset();
    return b;
  }
  if (Network_IsConnectionKind(k)) {
    // A burst of clients arriving at once waits in the system's queue for the
    // accept pass instead of being turned away by a short one.
    const int32_t l = listener->Listen(kListenBacklog);
    if (l != 0) {
      Network_Log("cannot listen on selected port");
      listener.reset();
      return l;
    }
  }
  listener->id = id;
  set = std::make_unique<SocketSet>();
  set->Add(listener.get(), true, false, false);
  return 0;
}

bool zrServer::RemoveClient(zrSocket* socket) {
  if (!set || !set->Remove(socket)) return false;
  --clientCount;
  return true;
}

void zrServer::FreeClient(zrSocket* client) {
  if (!client->debugger) {
    FreeSocket(client);
    return;
  }
  RemoveClient(client);
  client->FlushOutgoing();
  client->Close();
  client->clientState = kClientClosed;
  delete client;
}

void zrServer::DropDebugger(zrSocket* client) {
  if (g_DebuggerServerHooks.gone != nullptr) g_DebuggerServerHooks.gone();
  FreeClient(client);
}

void zrServer::Process() {
  if (!listener) return;
  // Outside the update each pass is bounded on its own: a connect waiting on a
  // server of this program is not held up by what the last update left.
  if (!g_network_in_update) g_network_budget = NetworkBudget{};
  if (Network_IsConnectionKind(kind)) {
    Accept();
    return;
  }
  if (set->Select(0) < 1) return;
  for (int32_t i = 0; i < set->Count(); ++i) {
    if (!set->IsSet(i)) continue;
    zrSocket* member = set->Get(i);
    // Bounded: a flood of datagrams is read over several frames.
    for (int k = 0; k < kNetworkPacketsPerSocket && g_network_budget.packets > 0 && member->BytesAvailable() >= 1; ++k) {
      if (static_cast<size_t>(member->BytesAvailable()) > receive.size()) receive.resize(receive.size() + 32768);
      uint32_t from = 0;
      const int32_t n = member->RecvFrom(receive.data(), receive.size(), member->address, sizeof member->address, &from);
      if (n < 1) break;
      member->port = from;
      member->otherPort = from;
      --g_network_budget.packets;
      HandleIncoming(member, receive.data(), static_cast<size_t>(n), -1);
    }
  }
}

void zrServer::Accept() {
  NetworkLock lock;
  // The update's walk over the slots, which sends on what did not fit, never
  // meets a debugger's client: its server does it.
  if (IsDebugger())
    for (int32_t i = 0; i < set->Count(); ++i)
      if (zrSocket* member = set->Get(i); member != listener.get() && member->Queued() > 0) member->FlushOutgoing();
  const int32_t ready = set->Select(0);
  if (ready < 0) Network_LogLastError();
  const int64_t limit = static_cast<int64_t>(g_network_connect_timeout) * 1000;
  // Members that kept packets back when the last pass ran out of budget are read
  // again whether or not new bytes came.
  bool backlog = false;
  for (int32_t i = 0; !backlog && i < set->Count(); ++i) backlog = set->Get(i)->backlog;
  int32_t accepts = 0;
  for (int32_t i = 0; (ready > 0 || backlog) && i < set->Count(); ++i) {
    zrSocket* member = set->Get(i);
    if (!set->IsSet(i) && !member->backlog) continue;
    if (member == listener.get()) {
      // Every connection waiting is taken (up to a bound a pass), not one a pass.
      const int fd = accepts < kAcceptsPerPass ? listener->Accept() : -1;
      if (fd < 0) {
        if (accepts == 0 && Network_LastError() != 10035) Network_LogLastError();
        continue;
      }
      ++accepts;
      --i;  // the listening socket is looked at again

      zrSocket* client = new zrSocket(fd, kind, true);
      client->owner = this;
      client->raw = raw;
      client->acceptedAt = Clock_NowMicros();
      ++handshaking;
      // A debugger's client takes no slot: scripts never see it.
      const bool debugger = IsDebugger();
      int32_t slot = -1;
      bool refused = clientCount >= clientLimit;
      if (!refused && !debugger) {
        slot = Network_AllocSocketSlot();
        refused = slot < 0;
      }
      if (refused) {
        client->GetPeerName();
        Network_Log("Client Refused: %s\n", client->address);
        if (client->Send(net::kRefusal, net::kRefusalSize) < static_cast<int32_t>(net::kRefusalSize)) Network_Log("send error");
        delete client;
        continue;
      }
      if (debugger) {
        // Its packets are answered by the link's own writer: it needs no
        // buffer beside its receive buffer. It closes in order, not with the
        // listening socket's abortive close (which an accepted socket would
        // inherit), so that the debugger reads all it was sent.
        client->debugger = true;
        const linger orderly{0, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &orderly, sizeof orderly);
      } else {
        g_SocketSlots[slot].socket = client;
        g_SocketSlots[slot].owner = this;
      }
      ++clientCount;
      set->Add(client, true, false, false);
      client->GetPeerName();
      Network_Log("Client(%d) Connected: %s\n", slot, client->address);
      client->port = listener->port;
      client->id = slot;
      if (!raw && kind != eSocketType_ws) {
        client->clientState = kClientLogin;
        if (client->Send(net::kGreeting, net::kGreetingSize) < static_cast<int32_t>(net::kGreetingSize)) {
          // A peer that is gone before its greeting is freed at once: left in
          // its slot it would hold a handle until the server goes.
          Network_Log("send error");
          FreeClient(client);
          continue;
        }
      }
      if (kind == eSocketType_ws) {
        client->clientState = kClientUpgrade;
      } else if (raw) {
        client->clientState = kClientOpen;
        Network_PostConnectEvent(id, slot, client->port, client->otherPort, client->address, true);
      }
      continue;
    }
    if (member->ReceiveWebSocket(this)) continue;
    // Nothing could be read: the peer closed or failed.
    const uint32_t state = member->clientState;
    Network_Log("Client(%d) Disconnected: %s\n", member->id, member->address);
    if (member->debugger) {
      DropDebugger(member);
      --i;
      continue;
    }
    const uint32_t p = member->port, other = member->otherPort;
    char text[64];
    std::memcpy(text, member->address, sizeof text);
    const int32_t freed = FreeSocket(member);
    if (state > kClientLogin) Network_PostConnectEvent(id, freed, p, other, text, false);
    --i;  // the last member took this place
  }
  // A client that never finishes its login or upgrade would hold its slot and
  // handle for ever: it gets the connect timeout, as a connecting client does.
  if (handshaking == 0) return;
  int32_t still = 0;
  int64_t now = 0;
  for (int32_t i = 0; i < set->Count(); ++i) {
    zrSocket* member = set->Get(i);
    if (member == listener.get()) continue;
    if (member->clientState != kClientLogin && member->clientState != kClientUpgrade) continue;
    if (now == 0) now = Clock_NowMicros();
    if (now - member->acceptedAt <= limit) {
      ++still;
      continue;
    }
    Network_Log("Client(%d): handshake with %s did not complete within %d ms, dropped\n", member->id, member->address,
        g_network_connect_timeout);
    FreeClient(member);
    --i;
  }
  handshaking = still;
}

bool zrServer::HandleIncoming(zrSocket* client, const uint8_t* bytes, size_t length, int32_t messageType) {
  if (client->clientState == kClientUpgrade) return UpgradeToWebSocket(client, bytes, length);
  if (client->clientState == kClientLogin) {
    if (length < net::kLoginBlockSize || !net::IsLoginBlock(bytes, length)) {
      Network_Log("ERROR: login failed\n");
      FreeClient(client);
      return false;
    }
    uint8_t confirm[net::kConfirmBlockSize];
    net::WriteConfirmBlock(confirm);
    if (kind == eSocketType_ws)
      client->SendWebSocket(confirm, sizeof confirm, false, false);
    else
      client->Send(confirm, sizeof confirm);
    client->clientState = kClientOpen;
    if (client->debugger) {
      if (g_DebuggerServerHooks.loggedIn != nullptr) g_DebuggerServerHooks.loggedIn();
    } else {
      Network_PostConnectEvent(id, client->id, client->port, client->otherPort, client->address, true);
    }
    return true;
  }
  if (client->debugger) {
    // Everything a logged-in debugger sends goes to the link, which closes the
    // connection on anything that is not a whole debugger packet (scripts are
    // never handed a debugger's bytes).
    if (client->clientState != kClientOpen) return true;
    if (g_DebuggerServerHooks.packet != nullptr && g_DebuggerServerHooks.packet(client, bytes, length)) return true;
    Network_Log("Debugger: a malformed packet closed the connection\n");
    DropDebugger(client);
    return false;
  }
  const bool datagram = IsDatagramKind(kind);
  if (client->clientState != kClientOpen && !datagram) return true;
  if (!datagram) {
    client->PostData(bytes, length, messageType);
    return true;
  }
  const uint8_t* payload;
  size_t payloadLength;
  net::UnpackDatagram(bytes, length, &payload, &payloadLength);
  client->PostData(payload, payloadLength, messageType);
  return true;
}

std::string net::WebSocketAcceptKey(const std::string& key) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  SHA1_Input(&ctx, key.data(), static_cast<uint32_t>(key.size()));
  SHA1_Input(&ctx, kWebSocketGuid, static_cast<uint32_t>(std::strlen(kWebSocketGuid)));
  SHA1_Result(&ctx);
  uint8_t digest[20];
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(ctx.hash[i] >> (24 - 8 * b));
  char text[32];
  Base64_EncodeInto(digest, 20, text, sizeof text);
  return text;
}

bool zrServer::UpgradeToWebSocket(zrSocket* client, const uint8_t* request, size_t length) {
  const net::UpgradeRequest r = net::ParseUpgradeRequest(request, length);
  if (!r.ok) {
    Network_Log("Socket(%d): WS handshake failed (%s).\n", client->id, r.reason.c_str());
    if (r.reason == "first packet isn't a HTTP request") {
      std::string dump = "Request data:";
      const size_t shown = length < 256 ? length : 256;
      for (size_t i = 0; i < shown; ++i) {
        char b[8];
        if (request[i] < 32 || request[i] > 127)
          std::snprintf(b, sizeof b, " %02x", request[i]);
        else
          std::snprintf(b, sizeof b, " %c", request[i]);
        dump += b;
      }
      Network_Log("%s\n", dump.c_str());
    }
    FreeClient(client);
    return false;
  }
  const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " + net::WebSocketAcceptKey(r.key) + "\r\n\r\n";
  client->Send(answer.data(), answer.size());
  Network_Log("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->id);
  if (raw) {
    client->clientState = kClientOpen;
    Network_PostConnectEvent(id, client->id, client->port, client->otherPort, client->address, true);
  } else {
    client->clientState = kClientLogin;
    client->SendWebSocket(net::kGreeting, net::kGreetingSize, false, false);
  }
  return true;
}
