// The network tests' fixture: the network built-ins registered, the events of
// the asynchronous list recorded as maps of texts (with the bytes of a data
// event's buffer), the main console recorded, and a pump that runs the network
// update and the delivery until a condition holds or a bounded number of passes
// went by. Everything binds the loopback host on ephemeral ports.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Networking/zrServer.h"
#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/recording_console.h"

namespace nettest {

using test_common::Num;
using test_common::Str;

struct Event {
  int32_t subType = 0;
  std::map<std::string, std::string> map;
  std::string bytes;  // a data event's buffer
  std::string operator[](const char* key) const {
    auto it = map.find(key);
    return it == map.end() ? std::string("<none>") : it->second;
  }
  int Int(const char* key) const { return std::atoi((*this)[key].c_str()); }
};
inline std::vector<Event> g_Events;

// A plain loopback TCP connection to the port, made without the runner.
inline int RawConnect(uint32_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

// A listening socket of the test on an ephemeral loopback port.
inline int RawListen(uint32_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 4);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// Reads what arrives within ms (then 20 ms of quiet ends it).
inline std::string ReadSome(int fd, int ms) {
  std::string out;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    char buf[65536];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    ms = 20;
  }
  return out;
}

// A payload behind the packet header.
inline std::string Framed(const std::string& payload) {
  std::string out(12, '\0');
  net::WritePacketHeader(reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(payload.size()));
  return out + payload;
}

// A WebSocket frame with that first byte (fragments clear the final bit), masked
// as a client's unless told otherwise.
inline std::string Frame(uint8_t first, const std::string& payload, bool masked = true) {
  std::vector<uint8_t> out;
  const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
  net::AppendWebSocketFrame(&out, first & 15, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                            masked ? key : nullptr);
  out[0] = first;
  return std::string(out.begin(), out.end());
}

inline std::string ValueText(const RValue& v) {
  if (RValue_Kind(v) == VALUE_STRING) return RValue_StringText(&v) != nullptr ? RValue_StringText(&v) : "";
  if (RValue_Kind(v) == VALUE_REF) return std::to_string(static_cast<int32_t>(v.v64 & 0xFFFFFFFF));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v.val);
  return buffer;
}

inline void Record(int32_t subType) {
  Event e;
  e.subType = subType;
  if (CDS_Map* map = DS_GetMap(Async_CurrentMap())) {
    map->ForEach([&](DsMapPair* p) { e.map[ValueText(p->key)] = ValueText(p->value); });
    auto headers = e.map.find("response_headers");
    if (headers != e.map.end())
      if (CDS_Map* h = DS_GetMap(std::atoi(headers->second.c_str())))
        h->ForEach([&](DsMapPair* p) { e.map["h:" + ValueText(p->key)] = ValueText(p->value); });
    auto it = e.map.find("buffer");
    if (it != e.map.end()) {
      if (IBuffer* b = Buffer_Get(std::atoi(it->second.c_str())))
        e.bytes.assign(reinterpret_cast<const char*>(b->m_pData), static_cast<size_t>(b->m_UsedSize));
    }
  }
  g_Events.push_back(std::move(e));
}

// Open file descriptors of this process (leak checks).
inline int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_MainConsole;
    g_MainConsole = &console_;
    Async_SetDispatch(Record);
    g_Events.clear();
    Function_Clear();
    Network_RegisterFunctions();
    g_network_connect_timeout = 2000;
    g_network_async_connect = false;
  }
  void TearDown() override {
    Network_Shutdown();
    Async_FreeAll();
    Async_SetDispatch(nullptr);
    Function_Clear();
    g_MainConsole = saved_;
    g_network_connect_timeout = 50000;
  }

  static RValue Call(const char* name, std::vector<RValue> args) { return test_common::Call(name, std::move(args)); }
  static double N(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    const double d = r.val;
    RValue_Free(&r);
    return d;
  }
  static RValue BufferRef(int32_t index) {
    RValue v;
    v.v64 = static_cast<int64_t>((static_cast<uint64_t>(REFTYPE_BUFFER) << 32) | static_cast<uint32_t>(index));
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
  }
  // A buffer holding the bytes.
  static int32_t MakeBuffer(const std::string& bytes) {
    const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size() > 0 ? bytes.size() : 1), eBuffer_Grow, 1);
    IBuffer* buf = Buffer_Get(b);
    std::memcpy(buf->m_pData, bytes.data(), bytes.size());
    buf->m_UsedSize = static_cast<int32_t>(bytes.size());
    return b;
  }
  // Runs update and delivery until done() or the passes run out (1 ms apart).
  static bool Pump(const std::function<bool()>& done, int passes = 3000) {
    for (int i = 0; i < passes; ++i) {
      Network_Update();
      AsyncEvents_Deliver();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static std::vector<Event> EventsOfType(int type) {
    std::vector<Event> out;
    for (const Event& e : g_Events)
      if (e.subType == kAsyncNetworking && e.Int("type") == type) out.push_back(e);
    return out;
  }
  static bool HasEvents(int type, size_t n) { return EventsOfType(type).size() >= n; }
  static uint32_t ServerPort(int32_t server) { return g_SocketSlots[server].server->listener->port; }
  const std::string& Log() const { return console_.text; }

  test_common::TextConsole console_;
  tagIConsole* saved_ = nullptr;
};

}  // namespace nettest
