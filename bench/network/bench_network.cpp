// The network layer on the loopback host against plain POSIX socket loops in the
// same run: framed 1 KB packets from a client to a server (throughput), a 1 KB
// ping-pong (latency, with its 99th percentile), and 256 WebSocket clients
// echoed by one server (messages a second, 99th percentile of the round trip).
// The engine's figures include what scripts get: every packet becomes an engine
// buffer and a network event delivered through the asynchronous list.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Networking/WebSocket.h"
#include "DU_Vodire/Files/Networking/zrServer.h"
#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "common/ratio_reporter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMessage = 1024;
constexpr int kBatch = 64;

struct Quiet : tagIConsole {
  bool Flush() override { return true; }
  void Output(const char*, ...) override {}
} g_Quiet;

// Counts data events; an echo server sends each one back on its socket.
int g_DataEvents = 0;
bool g_Echo = false;

// A key as a script holds it: a constant string made once, not per look-up.
struct Key {
  RValue value;
  explicit Key(const char* text) {
    value.flags = 0;
    RValue_SetNewString(&value, text);
  }
};

double MapNumber(CDS_Map* map, const Key& key) {
  DsMapPair* p = map->Find(&key.value);
  if (p == nullptr) return -1;
  if (RValue_Kind(p->value) == VALUE_REF) return static_cast<double>(static_cast<int32_t>(p->value.v64 & 0xFFFFFFFF));
  return p->value.val;
}

void Sink(int32_t) {
  static const Key kType("type"), kId("id"), kBuffer("buffer");
  CDS_Map* map = DS_GetMap(Async_CurrentMap());
  if (map == nullptr || MapNumber(map, kType) != 3) return;
  ++g_DataEvents;
  if (!g_Echo) return;
  zrSocket* s = Network_SlotSocket(static_cast<int32_t>(MapNumber(map, kId)));
  IBuffer* b = Buffer_Get(static_cast<int32_t>(MapNumber(map, kBuffer)));
  if (s != nullptr && b != nullptr) s->SendWebSocket(b->m_pData, static_cast<size_t>(b->m_UsedSize), false, false);
}

void Start() {
  g_MainConsole = &g_Quiet;
  g_ReleaseConsole = &g_Quiet;
  Network_Shutdown();
  Async_FreeAll();
  Async_SetDispatch(Sink);
  g_DataEvents = 0;
  g_Echo = false;
}

int32_t MakeServer(int32_t kind, bool raw) {
  const int32_t slot = Network_AllocSocketSlot();
  zrServer* server = new zrServer(raw);
  g_SocketSlots[slot].server = server;
  server->SetId(slot);
  server->Create(kind, 0, 1014, false);
  return slot;
}

// A connected pair through the engine: the client socket and the server's side.
struct EnginePair {
  int32_t server = -1;
  zrSocket* client = nullptr;
  zrSocket* accepted = nullptr;
  EnginePair() {
    server = MakeServer(0, false);
    const int32_t slot = Network_AllocSocketSlot();
    client = new zrSocket(0);
    client->id = slot;
    client->AllocBuffer(kScriptReceiveBuffer);
    g_SocketSlots[slot].socket = client;
    client->ConnectWrap("127.0.0.1", g_SocketSlots[server].server->listener->port, true);
    for (int i = 0; i < 1000 && accepted == nullptr; ++i) {
      Network_Update();
      AsyncEvents_Deliver();
      for (SocketSlot& s : g_SocketSlots)
        if (s.inUse && s.owner == g_SocketSlots[server].server && s.socket->clientState == kClientOpen)
          accepted = s.socket;
    }
  }
};

// A connected pair of plain sockets.
struct PlainPair {
  int a = -1, b = -1;
  PlainPair() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 1);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    a = socket(AF_INET, SOCK_STREAM, 0);
    connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    b = accept(listener, nullptr, nullptr);
    const int on = 1;
    setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    close(listener);
  }
  ~PlainPair() {
    close(a);
    close(b);
  }
};

// The plain loop's reading side: a length word and the bytes, cut from a stream
// into a fresh block each, as a program of its own would hand them on. It reads
// as the runner's update does: one non-blocking recv a pass, which gives what
// is waiting or nothing (the caller passes again until its answer is there).
struct PlainReader {
  std::vector<uint8_t> buffer;
  int Read(int fd) {
    uint8_t chunk[65536];
    const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n <= 0) return 0;
    buffer.insert(buffer.end(), chunk, chunk + n);
    int messages = 0;
    size_t at = 0;
    while (buffer.size() - at >= 4) {
      uint32_t len;
      std::memcpy(&len, buffer.data() + at, 4);
      if (buffer.size() - at - 4 < len) break;
      std::unique_ptr<uint8_t[]> copy(new uint8_t[len]);
      std::memcpy(copy.get(), buffer.data() + at + 4, len);
      benchmark::DoNotOptimize(copy.get());
      at += 4 + len;
      ++messages;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return messages;
  }
};

void SendPlain(int fd, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> framed(4 + payload.size());
  const uint32_t len = static_cast<uint32_t>(payload.size());
  std::memcpy(framed.data(), &len, 4);
  std::memcpy(framed.data() + 4, payload.data(), payload.size());
  send(fd, framed.data(), framed.size(), MSG_NOSIGNAL);
}

void SetP99(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["median_us"] = micros[micros.size() / 2];
}

// ---------------------------------------------------------------- throughput

void BM_FramedTcpThroughput_Engine(benchmark::State& state) {
  Start();
  EnginePair pair;
  zrServer* server = g_SocketSlots[pair.server].server;
  const std::vector<uint8_t> payload(kMessage, 0x5A);
  for (auto _ : state) {
    g_DataEvents = 0;
    for (int i = 0; i < kBatch; ++i) pair.client->SendPacket(payload.data(), payload.size());
    while (g_DataEvents < kBatch) {
      server->Process();
      AsyncEvents_Deliver();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBatch * kMessage);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
  Network_Shutdown();
}
BENCHMARK(BM_FramedTcpThroughput_Engine);

void BM_FramedTcpThroughput_PlainPosix(benchmark::State& state) {
  PlainPair pair;
  PlainReader reader;
  const std::vector<uint8_t> payload(kMessage, 0x5A);
  for (auto _ : state) {
    int got = 0;
    for (int i = 0; i < kBatch; ++i) SendPlain(pair.a, payload);
    while (got < kBatch) got += reader.Read(pair.b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBatch * kMessage);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}
BENCHMARK(BM_FramedTcpThroughput_PlainPosix);

// ---------------------------------------------------------------- latency

// Both sides wait for an answer the same way: by passing again and again over
// non-blocking reads, as a frame loop does, never sleeping in the kernel.
// - The plain loop: send the framed packet on one end, then recv (MSG_DONTWAIT)
//   on the other until a whole packet is there; the same back. Two sends and two
//   recvs a round trip.
// - The runner: SendPacket on the client, then the server's pass (one epoll wait
//   over its listening socket and its client, one recv on the client that is
//   ready) until the data event has been delivered; SendPacket on the server's
//   side, then the network update (one recv on the client socket and the
//   server's pass, which finds nothing ready) until that event is delivered. Two
//   sends, two recvs and two waits a round trip: the waits are the server's, which
//   has to watch its listening socket for new clients every pass, work the plain
//   pair has no part in.

void BM_FramedTcpPingPong_Engine(benchmark::State& state) {
  Start();
  EnginePair pair;
  zrServer* server = g_SocketSlots[pair.server].server;
  const std::vector<uint8_t> payload(kMessage, 0x33);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    g_DataEvents = 0;
    pair.client->SendPacket(payload.data(), payload.size());
    while (g_DataEvents < 1) {
      server->Process();
      AsyncEvents_Deliver();
    }
    pair.accepted->SendPacket(payload.data(), payload.size());
    while (g_DataEvents < 2) {
      Network_Update();
      AsyncEvents_Deliver();
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  SetP99(state, micros);
  Network_Shutdown();
}
BENCHMARK(BM_FramedTcpPingPong_Engine);

void BM_FramedTcpPingPong_PlainPosix(benchmark::State& state) {
  PlainPair pair;
  PlainReader ra, rb;
  const std::vector<uint8_t> payload(kMessage, 0x33);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    SendPlain(pair.a, payload);
    while (rb.Read(pair.b) < 1) {
    }
    SendPlain(pair.b, payload);
    while (ra.Read(pair.a) < 1) {
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  SetP99(state, micros);
}
BENCHMARK(BM_FramedTcpPingPong_PlainPosix);

// A second reference: the plain loop with a server's pass in place of the bare
// recv on the server's end, as the runner has it: one epoll wait over a
// listening socket and the connection, a recv on the connection when it is
// ready (an accept when the listener is); the client's end passes with a recv
// and then the server's pass, as the network update does.
void BM_FramedTcpPingPong_PlainPosixServer(benchmark::State& state) {
  PlainPair pair;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 5);
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &e);
  e.data.fd = pair.b;
  epoll_ctl(ep, EPOLL_CTL_ADD, pair.b, &e);
  PlainReader ra, rb;
  epoll_event ready[8];
  // One pass of the server: the messages read on its connection.
  auto serverPass = [&] {
    int got = 0;
    const int n = epoll_wait(ep, ready, 8, 0);
    for (int k = 0; k < n; ++k) {
      if (ready[k].data.fd == listener) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd >= 0) close(fd);
      } else {
        got += rb.Read(pair.b);
      }
    }
    return got;
  };
  const std::vector<uint8_t> payload(kMessage, 0x33);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    SendPlain(pair.a, payload);
    while (serverPass() < 1) {
    }
    SendPlain(pair.b, payload);
    for (;;) {
      const int got = ra.Read(pair.a);
      serverPass();
      if (got > 0) break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  SetP99(state, micros);
  close(ep);
  close(listener);
}
BENCHMARK(BM_FramedTcpPingPong_PlainPosixServer);

// ---------------------------------------------------------------- 256 WebSocket clients

constexpr int kClients = 256;

void BM_WebSocketEcho256_Engine(benchmark::State& state) {
  Start();
  g_Echo = true;
  const int32_t slot = MakeServer(eSocketType_ws, true);
  zrServer* server = g_SocketSlots[slot].server;
  net::WebSocketUrl url;
  url.secure = false;
  url.host = "127.0.0.1";
  url.port = server->listener->port;
  url.path = "/";
  // Clients join a few at a time: the server listens with a backlog of 5 and
  // accepts one connection a pass, as the game's servers do.
  std::vector<std::unique_ptr<WebSocketClient>> clients;
  int open = 0;
  for (int pass = 0; pass < 200000 && open < kClients; ++pass) {
    if (static_cast<int>(clients.size()) < kClients && static_cast<int>(clients.size()) < open + 4)
      clients.push_back(std::make_unique<WebSocketClient>(static_cast<int32_t>(clients.size()), url, nullptr));
    server->Process();
    AsyncEvents_Deliver();
    open = 0;
    for (auto& c : clients) open += c->PollState() == 1 ? 1 : 0;
  }
  if (open < kClients) {
    state.SkipWithError("not every client connected");
    return;
  }
  const std::vector<uint8_t> payload(64, 0x42);
  std::vector<double> micros;
  std::vector<bool> got(kClients);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (auto& c : clients) c->Send(payload.data(), payload.size(), false);
    std::fill(got.begin(), got.end(), false);
    int received = 0;
    while (received < kClients) {
      server->Process();
      AsyncEvents_Deliver();
      for (int i = 0; i < kClients; ++i) {
        const uint8_t* bytes;
        size_t length;
        bool text;
        if (!got[i] && clients[i]->Receive(&bytes, &length, &text)) {
          got[i] = true;
          ++received;
          micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kClients);
  SetP99(state, micros);
  clients.clear();
  Network_Shutdown();
}
BENCHMARK(BM_WebSocketEcho256_Engine)->Unit(benchmark::kMillisecond);

void BM_WebSocketEcho256_PlainPosix(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainPair>> pairs;
  for (int i = 0; i < kClients; ++i) pairs.push_back(std::make_unique<PlainPair>());
  std::vector<PlainReader> serverReaders(kClients), clientReaders(kClients);
  std::vector<pollfd> polls(kClients);
  const std::vector<uint8_t> payload(64, 0x42);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (auto& p : pairs) SendPlain(p->a, payload);
    int echoed = 0, received = 0;
    while (echoed < kClients) {
      for (int i = 0; i < kClients; ++i) polls[i] = pollfd{pairs[i]->b, POLLIN, 0};
      poll(polls.data(), polls.size(), 100);
      for (int i = 0; i < kClients; ++i)
        if (polls[i].revents & POLLIN) {
          const int n = serverReaders[i].Read(pairs[i]->b);
          for (int k = 0; k < n; ++k) SendPlain(pairs[i]->b, payload);
          echoed += n;
        }
    }
    while (received < kClients) {
      for (int i = 0; i < kClients; ++i) polls[i] = pollfd{pairs[i]->a, POLLIN, 0};
      poll(polls.data(), polls.size(), 100);
      for (int i = 0; i < kClients; ++i)
        if (polls[i].revents & POLLIN) {
          const int n = clientReaders[i].Read(pairs[i]->a);
          for (int k = 0; k < n; ++k)
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
          received += n;
        }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kClients);
  SetP99(state, micros);
}
BENCHMARK(BM_WebSocketEcho256_PlainPosix)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- events in a frame

// N data events posted and delivered in one frame, through a socket in the table
// as the update posts them: the time per event must not grow with N.
void BM_DataEventsInAFrame(benchmark::State& state) {
  Start();
  const int32_t slot = Network_AllocSocketSlot();
  zrSocket* socket = new zrSocket(0);
  socket->id = slot;
  g_SocketSlots[slot].socket = socket;
  const int n = static_cast<int>(state.range(0));
  const uint8_t payload[16] = {1, 2, 3};
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) socket->PostData(payload, sizeof payload, -1);
    AsyncEvents_Deliver();
  }
  if (g_DataEvents != static_cast<int>(state.iterations()) * n) state.SkipWithError("events went missing");
  state.SetItemsProcessed(state.iterations() * n);
  Network_Shutdown();
}
BENCHMARK(BM_DataEventsInAFrame)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);

// A peer floods 100,000 small framed packets; each frame is the network update
// and the delivery of what it posted. The worst frame is printed beside the
// median, against the frame goal of 50 ms.
double g_FloodWorstMs = 0, g_FloodMedianMs = 0;
void BM_FloodOf100000SmallPackets(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Start();
    EnginePair pair;
    if (pair.accepted == nullptr) {
      state.SkipWithError("no connection");
      return;
    }
    std::vector<uint8_t> flood;
    for (int i = 0; i < 100000; ++i) {
      uint8_t packet[13];
      net::WritePacketHeader(packet, 1);
      packet[12] = static_cast<uint8_t>(i);
      flood.insert(flood.end(), packet, packet + sizeof packet);
    }
    g_DataEvents = 0;
    state.ResumeTiming();
    size_t sent = 0;
    std::vector<double> frames;
    for (int f = 0; f < 100000 && g_DataEvents < 100000; ++f) {
      while (sent < flood.size()) {
        const ssize_t n = send(pair.client->handle, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      const auto t0 = Clock::now();
      Network_Update();
      AsyncEvents_Deliver();
      frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    state.PauseTiming();
    if (g_DataEvents != 100000) state.SkipWithError("packets went missing");
    std::sort(frames.begin(), frames.end());
    g_FloodWorstMs = std::max(g_FloodWorstMs, frames.back());
    g_FloodMedianMs = frames[frames.size() / 2];
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["worst_frame_ms"] = frames.back();
    state.counters["median_frame_ms"] = g_FloodMedianMs;
    Network_Shutdown();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FloodOf100000SmallPackets)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const char* a, const char* b, const char* goal) {
    double r;
    if (!reporter.Ratio(a, b, &r)) return;
    std::printf("%s / %s = %.2f (goal: %s)\n", a, b, r, goal);
  };
  ratio("BM_FramedTcpThroughput_Engine", "BM_FramedTcpThroughput_PlainPosix", "at most 1.2");
  ratio("BM_FramedTcpPingPong_Engine", "BM_FramedTcpPingPong_PlainPosix", "at most 1.2");
  ratio("BM_FramedTcpPingPong_Engine", "BM_FramedTcpPingPong_PlainPosixServer",
        "none set; the plain loop waiting as a server's pass does");
  ratio("BM_WebSocketEcho256_Engine", "BM_WebSocketEcho256_PlainPosix", "none set; messages a second and p99 reported");
  double small = 0, large = 0;
  if (reporter.Time("BM_DataEventsInAFrame/4000", &small) && reporter.Time("BM_DataEventsInAFrame/32000", &large))
    std::printf("time per event, 32000 in a frame / 4000 in a frame = %.2f (goal: at most 1.5)\n",
                (large / 32000) / (small / 4000));
  if (g_FloodWorstMs > 0)
    std::printf("flood of 100000 small packets: worst frame %.2f ms, median frame %.2f ms (goal: worst at most 50 ms)\n",
                g_FloodWorstMs, g_FloodMedianMs);
  return 0;
}
