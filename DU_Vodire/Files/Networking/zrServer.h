// Servers: a listening socket and its clients. A stream server accepts clients
// into slots of their own, greets them, runs the login (or the WebSocket
// upgrade) and reports connections and disconnections; a datagram server reads
// datagrams on its listening socket.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DU_Vodire/Files/Networking/zrSocket.h"

// The sockets a server waits on (the listening socket and every client), read
// readiness only. Readiness comes from poll, so handles above 1023 work too.
class SocketSet {
 public:
  static constexpr int32_t kCapacity = 1024;
  bool Add(zrSocket* socket, bool read, bool write, bool error);
  bool Remove(zrSocket* socket);
  // Waits up to ms (negative: without limit); the number of ready members, or -1.
  int32_t Select(int32_t ms);
  bool IsSet(int32_t index) const;
  zrSocket* Get(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(m_members.size()); }

 private:
  std::vector<zrSocket*> m_members;
  std::vector<pollfd> m_polls;
};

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

  std::unique_ptr<zrSocket> listener;
  std::unique_ptr<SocketSet> set;
  std::vector<uint8_t> receive;
  uint32_t datagramBufferSize = 131072;
  int32_t id = -1;
  bool raw = false;
  int32_t kind = 0;
  int32_t clientLimit = 1014;
  int32_t clientCount = 0;
};
