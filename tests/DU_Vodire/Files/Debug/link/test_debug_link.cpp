// The remote debugger link, driven by a debugger client on 127.0.0.1 in the
// test: the login, status, breakpoints, watches, steps and records, compared
// byte for byte; malformed and oversized packets close only their connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/Networking/Net_Wire.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

using namespace worldtest;

namespace {

using Bytes = std::vector<uint8_t>;

// A debugger: a blocking socket in the test's own thread. The runner side is
// serviced by Debug_NetworkUpdate between the client's steps.
struct Client {
  int fd = -1;
  explicit Client(uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  void Send(const Bytes& b) { ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
  // Exactly n bytes, servicing the link while waiting; fewer when the runner closed.
  Bytes Read(size_t n) {
    Bytes out;
    for (int tries = 0; out.size() < n && tries < 200; ++tries) {
      Debug_NetworkUpdate();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t buf[65536];
      const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }
  // A whole reply packet (its size is its second word).
  Bytes Packet() {
    Bytes head = Read(8);
    if (head.size() < 8) return head;
    const uint32_t size = net::ReadU32(head.data() + 4);
    Bytes rest = Read(size - 8);
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  }
  bool Closed() {
    for (int tries = 0; tries < 100; ++tries) {
      Debug_NetworkUpdate();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t b;
      return ::recv(fd, &b, 1, 0) == 0;
    }
    return false;
  }
  // A picked-instance request answered: everything sent before it has been handled.
  void Sync() {
    DebugWriter w;
    w.U32(kDebugMagic), w.U32(kDebugInWord), w.U32(16), w.U32(15);
    Send(w.Bytes());
    Packet();
  }
  void LogIn() {
    const Bytes greeting = Read(net::kGreetingSize);
    ASSERT_EQ(greeting, Bytes(net::kGreeting, net::kGreeting + net::kGreetingSize));
    Bytes login(net::kLoginBlockSize);
    net::WriteLoginBlock(login.data());
    Send(login);
    Bytes confirm(net::kConfirmBlockSize);
    net::WriteConfirmBlock(confirm.data());
    ASSERT_EQ(Read(net::kConfirmBlockSize), confirm);
  }
};

// An incoming packet: magic, 44, size, command, body.
Bytes In(uint32_t command, const DebugWriter& body = DebugWriter()) {
  DebugWriter w;
  w.U32(kDebugMagic);
  w.U32(kDebugInWord);
  w.U32(static_cast<uint32_t>(16 + body.Position()));
  w.U32(command);
  w.Raw(body.Bytes().data(), body.Position());
  return w.Bytes();
}

// The expected answer: magic, size, command, then the body.
Bytes Out(uint32_t command, const DebugWriter& body) {
  DebugWriter w;
  w.U32(kDebugMagic);
  w.U32(static_cast<uint32_t>(12 + body.Position()));
  w.U32(command);
  w.Raw(body.Bytes().data(), body.Position());
  return w.Bytes();
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A watch block: the bytecode and, optionally, one variable name used at offset 0.
void WatchBlock(DebugWriter& w, const std::vector<uint32_t>& code, const char* variable = nullptr) {
  w.String("watch");
  w.U32(static_cast<uint32_t>(code.size() * 4));
  for (uint32_t word : code) w.U32(word);
  if (variable != nullptr) {
    w.U32(1);
    w.String(variable);
    w.U32(1);
    w.U32(0), w.U32(0);
  } else {
    w.U32(0);
  }
  w.U32(0);  // functions
  w.U32(0);  // strings
  w.U32(0);  // locals
}

class DebugLink : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    g_RunPacing.realFps = 50.0f;
    g_RunPacing.shownFps = 60;
    Debug_ClearMessages();
    ASSERT_TRUE(Debug_StartServer(0));
  }
  void TearDown() override {
    Debug_StopServer();
    World::TearDown();
  }
};

TEST(DebugLinkClosed, ClosedByDefaultAndServiceDoesNothing) {
  EXPECT_FALSE(Debug_ServerOpen());
  EXPECT_FALSE(Debug_IsConnected());
  Debug_NetworkUpdate();
  EXPECT_EQ(Debug_ServerPort(), 0);
}

TEST_F(DebugLink, LogInAndStatusByteForByte) {
  Client c(Debug_ServerPort());
  c.LogIn();
  EXPECT_TRUE(Debug_IsConnected());
  Debug_AddMessage(kDebugMsgOutput, "hello %d", 7);
  g_MainConsole->Output("a line of the console %d\n", 3);
  DebugWriter req;
  req.U32(0xCAFE);  // tag
  req.S32(0);       // profiler off, pacing on
  c.Send(In(1, req));
  Bytes got = c.Packet();
  // Two services ran before the request: two frame rates in the history.
  DebugWriter want;
  want.U32(0);       // not paused
  want.U32(0xCAFE);  // the tag
  want.U32(2);
  want.F32(50.0f), want.F32(50.0f);
  want.S32(60);
  want.U32(0);  // memory in use: varies, copied below
  want.U64(0);
  want.U16(1);
  want.U16(kDebugMsgOutput);
  want.String("hello 7");
  // What the console wrote since the debugger logged in, the login's own line first.
  want.String("Debugger connected\na line of the console 3\n");
  want.S32(0);  // no profiled frame yet
  Bytes expected = Out(1, want);
  ASSERT_EQ(got.size(), expected.size());
  std::memcpy(expected.data() + 12 + 24, got.data() + 12 + 24, 4);
  EXPECT_EQ(got, expected);
  // The log and the history were emptied by the status.
  EXPECT_EQ(Debug_MessageCount(), 0u);
}

TEST_F(DebugLink, BreakpointsOnlyOnInstructionWordsOfLoadedCode) {
  CCode code(0, 0);
  auto* buffer = new VMBuffer;
  uint8_t* bytes = static_cast<uint8_t*>(MM_ALLOC(16));
  std::memset(bytes, 0, 16);
  buffer->m_code = bytes;
  buffer->m_size = 16;
  code.m_bytecode = buffer;
  const uint64_t base = reinterpret_cast<uint64_t>(bytes);
  Client c(Debug_ServerPort());
  c.LogIn();
  auto send = [&](std::initializer_list<std::pair<uint64_t, uint32_t>> entries) {
    DebugWriter w;
    w.U32(static_cast<uint32_t>(entries.size()));
    for (auto [address, add] : entries) {
      w.U64(address), w.U32(add), w.U32(0);
    }
    c.Send(In(9, w));
    c.Sync();
  };
  send({{base + 4, 1}, {base + 4, 1}, {base + 6, 1}, {base + 16, 1}, {0x1234, 1}});
  EXPECT_EQ(Debug_BreakpointCount(), 1);  // twice the same, a mid-word, one past the end, a stray
  send({{base + 12, 1}});
  EXPECT_EQ(Debug_BreakpointCount(), 2);
  send({{base + 4, 0}});
  EXPECT_EQ(Debug_BreakpointCount(), 1);
  // Leaving clears them.
  ::close(c.fd);
  c.fd = -1;
  for (int i = 0; i < 20 && Debug_IsConnected(); ++i) Debug_NetworkUpdate();
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_EQ(Debug_BreakpointCount(), 0);
}

TEST_F(DebugLink, WatchesStepPauseAndValueRecords) {
  Client c(Debug_ServerPort());
  c.LogIn();
  // push.i 7; conv.i.v; ret.v  -- and a watch naming a variable that does not exist.
  DebugWriter body;
  body.U32(2);
  body.U32(11);
  WatchBlock(body, {0x84020007u, 0x07520000u, 0x9C050000u});
  body.U32(12);
  WatchBlock(body, {0xC2050000u, 0x00000000u, 0x9C050000u}, "no_such_variable_anywhere");
  c.Send(In(10, body));
  DebugWriter want;
  want.U32(2);
  want.U32(11);
  want.U32(0);  // the interpreter hands integers to variables as reals
  want.F64(7);
  want.U32(12);
  want.U32(1);  // a string record
  want.String("Unable to evaluate");
  EXPECT_EQ(c.Packet(), Out(10, want));

  DebugWriter mode;
  mode.U32(1);
  c.Send(In(6, mode));
  c.Sync();
  EXPECT_EQ(Debug_StepState().mode, 1);
  EXPECT_EQ(Debug_StepState().line, -1);  // no script runs
  EXPECT_FALSE(Debug_IsPaused());

  // Pause, a status while paused, resume: the paused loop serves them in one go.
  // The resume, not the pause, brings the game's window to the front.
  static int raised;
  raised = 0;
  g_DebugBringToFront = [] { ++raised; };
  DebugWriter status;
  status.U32(5);
  status.S32(0);
  c.Send(Join({In(3), In(1, status), In(4)}));
  const Bytes got = c.Packet();
  ASSERT_GE(got.size(), 20u);
  EXPECT_EQ(net::ReadU32(got.data() + 12), 1u);  // paused
  EXPECT_EQ(net::ReadU32(got.data() + 16), 5u);  // tag
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_EQ(raised, 1);
  g_DebugBringToFront = nullptr;
}

TEST_F(DebugLink, InstancesGameStateAndStructsByHandle) {
  CObject* o = Obj(3, "oBall");
  (void)o;
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(3, 100001, 12, 34)}}});
  StartGame();
  // A global holding a struct with one member.
  RValue s;
  Struct_New(&s);
  RValue hp;
  RValue_FromReal(&hp, 5);
  Variable_SetOnObject(s.pObj, Variable_FindOrAddSlot("hp"), VARIABLE_NO_INDEX, &hp);
  const int32_t cfg = Variable_FindOrAddId("debug_cfg");
  Variable_SetGlobal(cfg, VARIABLE_NO_INDEX, &s);
  RValue_Free(&s);

  Client c(Debug_ServerPort());
  c.LogIn();
  DebugWriter ids;
  ids.U32(2);
  ids.U32(100001);
  ids.U32(5);
  c.Send(In(7, ids));
  const Bytes got = c.Packet();
  DebugReader r(got.data() + 12, got.size() - 12);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 100001u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 100001u);  // id
  EXPECT_EQ(r.U32(), 3u);       // object_index
  float x, y;
  uint32_t w = r.U32();
  std::memcpy(&x, &w, 4);
  w = r.U32();
  std::memcpy(&y, &w, 4);
  EXPECT_EQ(x, 12.0f);
  EXPECT_EQ(y, 34.0f);
  // The missing id at the end: u32 5, u32 0.
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(net::ReadU32(got.data() + got.size() - 8), 5u);
  EXPECT_EQ(net::ReadU32(got.data() + got.size() - 4), 0u);

  // Game state while running: globals (bit 3) and the instance list (bit 0).
  DebugWriter sw;
  sw.S32(9);
  c.Send(In(11, sw));
  const Bytes state = c.Packet();
  DebugReader g(state.data() + 12, state.size() - 12);
  EXPECT_EQ(g.U32(), 0u);  // running
  const uint32_t globals = g.U32();
  uint64_t handle = 0;
  for (uint32_t k = 0; k < globals; ++k) {
    const int32_t id = g.S32();
    if (id == -1) g.String();
    const uint32_t kind = g.U32();
    ASSERT_EQ(kind, 6u) << "only the struct global was set";
    handle = g.U64();
    EXPECT_EQ(g.S32(), 0);  // a plain struct
  }
  EXPECT_EQ(globals, 1u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g.U32(), 0u);
  EXPECT_EQ(g.U32(), 1u);
  EXPECT_EQ(g.U32(), 100001u);
  EXPECT_EQ(g.U32(), 3u);
  EXPECT_TRUE(g.Ok());
  EXPECT_EQ(g.Left(), 0u);

  // The struct by the handle it was sent with, and a handle never sent.
  DebugWriter hs;
  hs.U32(2);
  hs.U64(handle);
  hs.U64(0xDEADBEEF00ull);
  c.Send(In(8, hs));
  DebugWriter want;
  want.U32(2);
  want.U64(handle);
  want.U32(1);
  want.U32(1);
  want.String("hp");
  want.U32(0);
  want.F64(5);
  want.U64(0xDEADBEEF00ull);
  want.U32(0);
  EXPECT_EQ(c.Packet(), Out(8, want));
}

// A number's value record.
void Number(DebugWriter& w, double d) {
  w.U32(0);
  w.F64(d);
}

TEST_F(DebugLink, DataStructurePagesSummaryAndEdits) {
  DS_ResetForTests();
  const int32_t list = DS_CreateList();
  for (int k = 0; k <= 50; ++k) {
    RValue v;
    RValue_FromReal(&v, k);
    DS_GetList(list)->Add(&v);
  }
  const int32_t grid = DS_CreateGridIndex(20, 20), wide = DS_CreateGridIndex(21, 20);
  RValue seven;
  RValue_FromReal(&seven, 7);
  g_DsGrids.Get(grid)->Store(3, 2, &seven);
  const int32_t stack = DS_CreateStack(), queue = DS_CreateQueue(), priority = DS_CreatePriority();
  const int32_t map = DS_CreateMap();
  for (int k = 1; k <= 3; ++k) {
    RValue v;
    RValue_FromReal(&v, k);
    g_DsStacks.Get(stack)->Push(&v);
    g_DsQueues.Get(queue)->Enqueue(&v);
  }
  RValue gone;
  ASSERT_TRUE(g_DsQueues.Get(queue)->Dequeue(&gone));
  RValue_Free(&gone);
  RValue key, text, five;
  RValue_SetStringCopy(&key, "hp");
  RValue_SetStringCopy(&text, "a");
  RValue_FromReal(&five, 5);
  g_DsPriorities.Get(priority)->Add(&text, &five);
  DS_GetMap(map)->Add(&key, &five);
  DS_GetMap(map)->Add(&text, &seven);
  RValue_Free(&key);
  RValue_Free(&text);

  Client c(Debug_ServerPort());
  c.LogIn();
  struct Ask {
    uint32_t kind, index;
    int32_t start;
  };
  const Ask asks[] = {{0, uint32_t(list), -1}, {0, uint32_t(list), 10}, {0, uint32_t(list), 60},
                      {5, uint32_t(grid), -1}, {5, uint32_t(wide), -1}, {5, uint32_t(grid), 3},
                      {5, uint32_t(grid), 20}, {2, uint32_t(stack), -1}, {3, uint32_t(queue), 1},
                      {4, uint32_t(priority), 0}, {1, uint32_t(map), -1}, {0, 999, 0},
                      {6, 0, 0}};
  DebugWriter ask;
  ask.U32(std::size(asks));
  for (const Ask& a : asks) ask.U32(a.kind), ask.U32(a.index), ask.S32(a.start);
  c.Send(In(13, ask));

  DebugWriter want;
  want.U32(std::size(asks));
  auto head = [&](const Ask& a) {
    want.U32(a.kind), want.U32(a.index), want.U32(a.start < 0 ? 0 : uint32_t(a.start));
  };
  // 51 values without a start: more than a page, so none are sent.
  head(asks[0]), want.U32(51), want.U32(0);
  head(asks[1]), want.U32(51), want.U32(41);
  for (int k = 10; k <= 50; ++k) Number(want, k);
  head(asks[2]), want.U32(51), want.S32(-9);
  // 20 x 20 cells without a start: every column; 21 x 20: none; a start: its column.
  head(asks[3]), want.U32(20), want.U32(20), want.U32(20);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 20; ++y) Number(want, x == 3 && y == 2 ? 7 : 0);
  head(asks[4]), want.U32(21), want.U32(20), want.U32(0);
  head(asks[5]), want.U32(20), want.U32(20), want.U32(1);
  for (int y = 0; y < 20; ++y) Number(want, y == 2 ? 7 : 0);
  head(asks[6]), want.U32(20), want.U32(20), want.U32(0);
  // The stack from its top, the queue from its head (1 was dequeued) past start 1.
  head(asks[7]), want.U32(3), want.U32(3), Number(want, 3), Number(want, 2), Number(want, 1);
  head(asks[8]), want.U32(2), want.U32(1), Number(want, 3);
  head(asks[9]), want.U32(1), want.U32(1);
  want.U32(1), want.String("a"), want.F64(5);
  head(asks[10]), want.U32(2), want.U32(2);
  DS_GetMap(map)->ForEach([&](DsMapPair* p) {
    Debug_WriteValue(want, &p->key);
    Debug_WriteValue(want, &p->value);
  });
  head(asks[11]), want.U32(0xFFFFFFFFu);
  head(asks[12]), want.U32(0xFFFFFFFFu);
  EXPECT_EQ(c.Packet(), Out(13, want));

  // The summary of the running game: the sizes of the six tables.
  DebugWriter sw;
  sw.S32(0);
  c.Send(In(11, sw));
  DebugWriter summary;
  summary.U32(0), summary.U32(0);
  for (uint32_t n : {1u, 1u, 1u, 1u, 1u, 2u}) summary.U32(n);
  summary.U32(0);
  EXPECT_EQ(c.Packet(), Out(11, summary));

  // Edits: a value stored at a position inside the structure answers 1, one
  // outside it or in a structure that does not exist answers 0.
  struct Edit {
    uint32_t kind, index, position, second;
    const char* text;  // else the number 9
    uint32_t stored;
  };
  const Edit edits[] = {{0, uint32_t(list), 50, 0, "x", 1}, {0, uint32_t(list), 51, 0, nullptr, 0},
                        {5, uint32_t(grid), 3, 19, nullptr, 1}, {5, uint32_t(grid), 3, 20, nullptr, 0},
                        {2, uint32_t(stack), 0, 0, nullptr, 1},  {3, uint32_t(queue), 1, 0, nullptr, 1},
                        {3, uint32_t(queue), 2, 0, nullptr, 0},  {4, uint32_t(priority), 0, 0, nullptr, 1},
                        {1, uint32_t(map), 1, 0, "m", 1},        {1, uint32_t(map), 2, 0, nullptr, 0},
                        {0, 999, 0, 0, nullptr, 0}};
  for (const Edit& e : edits) {
    DebugWriter body;
    body.U32(e.kind), body.U32(e.index), body.U32(e.position), body.U32(e.second);
    if (e.text != nullptr)
      body.U32(1), body.String(e.text);
    else
      body.U32(0), body.F64(9);
    c.Send(In(17, body));
    DebugWriter answer;
    answer.U32(e.stored);
    EXPECT_EQ(c.Packet(), Out(17, answer)) << e.kind << " " << e.position;
  }
  const RValue* last = DS_GetList(list)->GetValue(50);
  ASSERT_EQ(RValue_Kind(*last), VALUE_STRING);
  EXPECT_STREQ(RValue_StringText(last), "x");
  EXPECT_EQ(RValue_ToReal(g_DsGrids.Get(grid)->Cell(3, 19)), 9);
  EXPECT_EQ(RValue_ToReal(g_DsStacks.Get(stack)->Top()), 9);
  EXPECT_EQ(RValue_ToReal(g_DsStacks.Get(stack)->m_items), 1);
  EXPECT_EQ(RValue_ToReal(g_DsQueues.Get(queue)->Tail()), 9);
  EXPECT_EQ(RValue_ToReal(g_DsQueues.Get(queue)->Head()), 2);
  EXPECT_EQ(RValue_ToReal(&g_DsPriorities.Get(priority)->m_values[0]), 9);
  int32_t at = 0;
  DS_GetMap(map)->ForEach([&](DsMapPair* p) {
    if (at++ == 1) {
      EXPECT_STREQ(RValue_StringText(&p->value), "m");
    }
  });
  DS_ResetForTests();
}

TEST_F(DebugLink, BuffersAreSentAChunkAtATime) {
  const int32_t big = Buffer_Create(2500, 0, 1), empty = Buffer_Create(0, 1, 1);
  ASSERT_GE(big, 0);
  ASSERT_GE(empty, 0);
  IBuffer* b = Buffer_Get(big);
  for (int32_t i = 0; i < 2500; ++i) b->m_pData[i] = static_cast<uint8_t>(i * 7);
  b->m_Position = 12;
  Client c(Debug_ServerPort());
  c.LogIn();
  struct Ask {
    int32_t index;
    uint32_t chunk, offset, count;
  };
  // The third chunk is cut short by the end; one past the end is the last whole one.
  const Ask asks[] = {{big, 0, 0, 1024}, {big, 2, 2048, 452}, {big, 9, 2048, 452}, {empty, 3, 0, 0}};
  DebugWriter ask, want;
  ask.S32(static_cast<int32_t>(std::size(asks)) + 1);
  want.U32(static_cast<uint32_t>(std::size(asks)) + 1);
  for (const Ask& a : asks) {
    ask.S32(a.index), ask.U32(a.chunk);
    const IBuffer* buffer = Buffer_Get(a.index);
    want.U32(static_cast<uint32_t>(a.index));
    want.U32(static_cast<uint32_t>(buffer->m_Size)), want.U32(static_cast<uint32_t>(buffer->m_Type));
    want.U32(1), want.U32(a.index == big ? 12u : 0u), want.U32(a.offset), want.U32(a.count);
    if (a.count > 0) want.Raw(buffer->m_pData + a.offset, a.count);
  }
  ask.S32(999), ask.U32(0);
  want.U32(999), want.U32(0xFFFFFFFFu);
  c.Send(In(16, ask));
  EXPECT_EQ(c.Packet(), Out(16, want));
  Buffer_Free(big);
  Buffer_Free(empty);
}

// Images are read back from the device: a surface's colour page, and -1 for an
// id that names nothing or while graphics are down.
TEST(DebugLinkImages, ASurfacesPixelsAreReadBackAndMissingOnesAreMinusOne) {
  rtest::HoldDriverLoaded();
  ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 64, 0));
  GR_D3D_BeginScene();
  const int32_t surface = GR_Surface_Create(4, 2, -1, kTexFmtRGBA8);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
  GR_Draw_Clear(0xFF336699u);
  GR_Surface_ResetTarget();
  DebugWriter ask;
  ask.S32(3);
  ask.U32(static_cast<uint32_t>(surface)), ask.U32(0);
  ask.U32(9999), ask.U32(1);
  ask.U32(9999), ask.U32(0);
  DebugWriter in;
  in.U32(kDebugMagic), in.U32(kDebugInWord), in.U32(static_cast<uint32_t>(16 + ask.Position())), in.U32(18);
  in.Raw(ask.Bytes().data(), ask.Position());
  std::vector<Bytes> out;
  ASSERT_TRUE(Debug_ProcessPacket(in.Bytes().data(), in.Position(), &out));
  ASSERT_EQ(out.size(), 1u);
  DebugReader r(out[0].data() + 12, out[0].size() - 12);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.S32(), GR_Surface_GetTexture(surface));
  EXPECT_EQ(r.S32(), surface);
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), 2u);
  ASSERT_EQ(r.U32(), 32u);
  const uint8_t* pixels = r.Take(32);
  ASSERT_NE(pixels, nullptr);
  uint32_t first;
  std::memcpy(&first, pixels, 4);
  EXPECT_EQ(first, rtest::RGBA(0x99, 0x66, 0x33));
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.Left(), 0u);
  GR_D3D_EndScene();
  GR_Surface_Free(surface, true);
  GR_Texture_FreeAll();  // the page table as the other tests find it: empty
  GR_D3D_End();
}

TEST_F(DebugLink, BadPacketsCloseOnlyTheirConnection) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  DebugWriter huge;
  huge.U32(kDebugMagic), huge.U32(kDebugInWord), huge.U32(64u << 20), huge.U32(1);
  DebugWriter shortSize;
  shortSize.U32(kDebugMagic), shortSize.U32(kDebugInWord), shortSize.U32(8), shortSize.U32(1);
  DebugWriter lying;  // instances: a count of a million ids in a body of one
  lying.U32(1000000);
  lying.U32(1);
  const Case cases[] = {
      {"not a debugger packet", Bytes(16, 0x41)},
      {"larger than the limit", huge.Bytes()},
      {"shorter than its header", shortSize.Bytes()},
      {"a count beyond its body", In(7, lying)},
  };
  for (const Case& k : cases) {
    Client c(Debug_ServerPort());
    c.LogIn();
    c.Send(k.bytes);
    EXPECT_TRUE(c.Closed()) << k.what;
    EXPECT_TRUE(Debug_ServerOpen()) << k.what;
  }
  // A stream that does not log in is closed as well.
  {
    Client c(Debug_ServerPort());
    c.Read(net::kGreetingSize);
    c.Send(Bytes(16, 0));
    EXPECT_TRUE(c.Closed());
  }
  // An unknown command is logged and the connection stays.
  Client c(Debug_ServerPort());
  c.LogIn();
  c.Send(In(77));
  DebugWriter body;
  body.S32(0);
  c.Send(In(19, body));  // an empty batch answers u32 0
  DebugWriter zero;
  zero.U32(0);
  EXPECT_EQ(c.Packet(), Out(19, zero));
}

TEST_F(DebugLink, QuitTakesEffectOnceTheDebuggerHasGone) {
  {
    Client c(Debug_ServerPort());
    c.LogIn();
    c.Send(In(20));
    c.Sync();
    EXPECT_TRUE(Debug_ServerOpen());
  }
  for (int i = 0; i < 20 && Debug_ServerOpen(); ++i) Debug_NetworkUpdate();
  EXPECT_FALSE(Debug_ServerOpen());
}

}  // namespace
