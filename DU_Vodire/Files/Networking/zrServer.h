// Servers: a listening socket and its clients. A stream server accepts clients
// into slots of their own, greets them, runs the login (or the WebSocket
// upgrade) and reports connections and disconnections; a datagram server reads
// datagrams on its listening socket.
#pragma once

#include <poll.h>
#include <sys/epoll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DU_Vodire/Files/Networking/zrSocket.h"

// The sockets a server waits on (the listening socket and every client), read
// readiness only. Readiness comes from an epoll instance the set keeps up to
// date as members come and go, so a pass costs one wait however many members
// there are, and handles above 1023 work too; without one (the system refused
// it) the set polls its members.
class SocketSet {
 public:
  static constexpr int32_t kCapacity = 1024;
  SocketSet();
  ~SocketSet();
  SocketSet(const SocketSet&) = delete;
  SocketSet& operator=(const SocketSet&) = delete;
  bool Add(zrSocket* socket, bool read, bool write, bool error);
  bool Remove(zrSocket* socket);
  // Waits up to ms (negative: without limit); the number of ready members, or -1.
  // Members keep their readiness until the next wait.
  int32_t Select(int32_t ms);
  bool IsSet(int32_t index) const;
  zrSocket* Get(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(m_members.size()); }

 private:
  struct Member {
    zrSocket* socket;
    int fd;      // the handle it was registered with
    int32_t id;  // the number its readiness comes back with
    bool ready;
  };
  int32_t IndexOf(const zrSocket* socket) const;
  void FallBackToPoll();
  std::vector<Member> m_members;
  // Member numbers: the position in m_members of each, -1 for a free number.
  // Readiness carries the number, never a pointer, so a late report for a
  // member that is gone cannot reach freed memory.
  std::vector<int32_t> m_positions;
  std::vector<int32_t> m_freeIds;
  std::vector<epoll_event> m_events;
  std::vector<pollfd> m_polls;  // without epoll only
  int m_epoll = -1;
};

// The debugger link's side of a debugger server. The link sits above the
// network layer: it installs these before it creates its server.
struct DebuggerServerHooks {
  // One whole packet from the logged-in debugger; false: the connection must
  // close (the bytes are not a debugger's, or the reply could not be sent).
  bool (*packet)(zrSocket* client, const uint8_t* bytes, size_t length) = nullptr;
  // The debugger's login was confirmed.
  void (*loggedIn)() = nullptr;
  // The debugger's connection ended (it closed, failed or was closed for a bad packet).
  void (*gone)() = nullptr;
};
extern DebuggerServerHooks g_DebuggerServerHooks;

// The system's queue of connections not yet accepted, and how many one pass takes.
constexpr int32_t kListenBacklog = 1024;
constexpr int32_t kAcceptsPerPass = 256;

struct zrServer {
  explicit zrServer(bool raw);
  ~zrServer();
  zrServer(const zrServer&) = delete;
  zrServer& operator=(const zrServer&) = delete;

  int32_t Create(int32_t kind, uint32_t port, int32_t clientLimit, bool debugger);
  void Process();
  void Accept();
  // False when the client was freed (a failed login or upgrade): the caller must
  // not touch it again.
  bool HandleIncoming(zrSocket* client, const uint8_t* bytes, size_t length, int32_t messageType);
  bool RemoveClient(zrSocket* socket);
  void SetId(int32_t id);
  void Destroy();
  bool UpgradeToWebSocket(zrSocket* client, const uint8_t* request, size_t length);
  // Lets a client go: a client of scripts through FreeSocket; a debugger's
  // client, which has no slot, is taken out of the set, closed and deleted here.
  void FreeClient(zrSocket* client);
  // The end of the debugger's connection: the link is told, the client freed.
  void DropDebugger(zrSocket* client);
  bool IsDebugger() const { return listener != nullptr && listener->debugger; }

  std::unique_ptr<zrSocket> listener;
  std::unique_ptr<SocketSet> set;
  std::vector<uint8_t> receive;
  uint32_t datagramBufferSize = 131072;
  int32_t id = -1;
  bool raw = false;
  int32_t kind = 0;
  int32_t clientLimit = 1014;
  int32_t clientCount = 0;
  // At least the clients still in their login or upgrade (their timeout is
  // looked at only while there are any).
  int32_t handshaking = 0;
};
