// The debugger holds the interpreter: a breakpoint in the bytecode of a step
// event stops the game at that instruction while the link is served, the
// debugger reads where it stands (stack, locals, the instance), steps over,
// into and out, and the game goes on from that instruction. The debugger runs
// in a thread of its own (the game's thread is held inside the script).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Networking/Net_Wire.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/FatalError.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "drivers/dialog/dialog.h"
#include "tests/DU_Vodire/Files/Object/collision_fixture.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/builtin_calls.h"
#include "tools/bytecode/Assembler.h"

using namespace worldtest;

namespace {

using Bytes = std::vector<uint8_t>;

// A debugger that only talks: the game's thread serves the link.
struct Debugger {
  int fd = -1;
  explicit Debugger(uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Debugger() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void Send(const Bytes& b) { EXPECT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
  Bytes Read(size_t n) {
    Bytes out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.size() < n && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[65536];
      const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }
  Bytes Packet() {
    Bytes head = Read(8);
    if (head.size() < 8) return head;
    const uint32_t size = net::ReadU32(head.data() + 4);
    Bytes rest = Read(size - 8);
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  }
  bool LogIn() {
    if (Read(net::kGreetingSize).size() != net::kGreetingSize) return false;
    Bytes login(net::kLoginBlockSize);
    net::WriteLoginBlock(login.data());
    Send(login);
    return Read(net::kConfirmBlockSize).size() == net::kConfirmBlockSize;
  }
  static Bytes In(uint32_t command, const DebugWriter& body = DebugWriter()) {
    DebugWriter w;
    w.U32(kDebugMagic), w.U32(kDebugInWord), w.U32(static_cast<uint32_t>(16 + body.Position())), w.U32(command);
    w.Raw(body.Bytes().data(), body.Position());
    return w.Bytes();
  }
  // The picked-instance request answered: what was sent before it was handled.
  void Sync() {
    Send(In(15));
    Packet();
  }
  void Breakpoint(uint64_t address, bool add) {
    DebugWriter w;
    w.U32(1);
    w.U64(address), w.U32(add ? 1 : 0), w.U32(0);
    Send(In(9, w));
  }
  // The paused flag of a status answer.
  int Paused() {
    DebugWriter w;
    w.U32(1), w.S32(0);
    Send(In(1, w));
    const Bytes b = Packet();
    return b.size() >= 16 ? static_cast<int>(net::ReadU32(b.data() + 12)) : -1;
  }
  bool WaitPaused() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      const int p = Paused();
      if (p == 1) return true;
      if (p < 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void Step(uint32_t mode) {
    DebugWriter w;
    w.U32(mode);
    Send(In(6, w));
  }
};

// A value record: the number it holds (NaN for others).
double ReadValue(DebugReader& r) {
  const uint32_t kind = r.U32();
  switch (kind & 0x0FFFFFFFu) {
    case 0: case 13: return r.F64();
    case 1: r.String(); break;
    case 2: case 3: case 10: case 15: r.U64(); break;
    case 6: r.U64(), r.S32(); break;
    case 7: return r.S32();
    default: break;
  }
  return std::nan("");
}

void ReadSelfOrOther(DebugReader& r, uint32_t* id) {
  *id = r.U32();
  if (*id == 0xFFFFFFFFu) ReadValue(r);
}

// Locals by slot.
std::map<int32_t, double> ReadLocals(DebugReader& r) {
  std::map<int32_t, double> out;
  const uint32_t n = r.U32();
  for (uint32_t k = 0; k < n && r.Ok(); ++k) {
    const int32_t slot = r.S32();
    out[slot] = ReadValue(r);
  }
  return out;
}

struct Frame {
  uint64_t code;
  uint32_t offset;
  uint32_t self, other;
  std::vector<double> args;
};

// Where the held game stands (game state while paused, switches 16|32|64).
struct Stop {
  uint64_t code = 0;
  uint32_t offset = 0;
  uint32_t self = 0, other = 0;
  std::map<int32_t, double> locals;
  std::map<std::string, double> vars;  // of self
  std::vector<double> args;
  std::vector<Frame> frames;
  bool ok = false;
};

Stop ReadStop(Debugger& d) {
  DebugWriter w;
  w.S32(16 | 32 | 64);
  d.Send(Debugger::In(11, w));
  const Bytes b = d.Packet();
  Stop s;
  if (b.size() < 12) return s;
  DebugReader r(b.data() + 12, b.size() - 12);
  if (r.U32() != 1) return s;  // not paused
  r.U32(), r.U64();
  s.code = r.U64();
  if (s.code == ~uint64_t{0}) return s;
  s.offset = r.U32();
  ReadSelfOrOther(r, &s.self);
  ReadSelfOrOther(r, &s.other);
  s.locals = ReadLocals(r);
  if (r.U32() == 1) {
    r.Take(80 * 4);  // the instance's fixed fields
    ReadValue(r);    // sequence_instance
    const uint32_t n = r.U32();
    for (uint32_t k = 0; k < n && r.Ok(); ++k) {
      const int32_t id = r.S32();
      const std::string name = id == -1 ? r.String() : std::to_string(id);
      s.vars[name] = ReadValue(r);
    }
  }
  const uint32_t argc = r.U32();
  for (uint32_t k = 0; k < argc && r.Ok(); ++k) s.args.push_back(ReadValue(r));
  const uint32_t frames = r.U32();
  for (uint32_t k = 0; k < frames && r.Ok(); ++k) {
    Frame f;
    f.code = r.U64();
    f.offset = r.U32();
    ReadSelfOrOther(r, &f.self);
    ReadSelfOrOther(r, &f.other);
    const uint32_t n = r.U32();
    for (uint32_t a = 0; a < n && r.Ok(); ++a) f.args.push_back(ReadValue(r));
    ReadLocals(r);
    s.frames.push_back(f);
  }
  s.ok = r.Ok();
  return s;
}

// The step event (one line per statement) and the script it calls.
const char kProgram[] = R"(
.code step locals=1
  pushi 5
  conv.i.v
  pop.v.v local.t
  pushi 1
  conv.i.v
  pop.v.v self.a
  push.v self.a
  call scr_double 1
  pop.v.v self.b
  pushi 3
  conv.i.v
  pop.v.v self.c
  exit
.code scr_double args=1
  push.v argscope.#0
  pushi 2
  conv.i.v
  mul.v.v
  pop.v.v self.d
  push.v self.d
  ret.v
)";
const char kStepSource[] = "t = 5;\na = 1;\nb = scr_double(a);\nc = 3;\n";
const int kStepLines[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4};
const char kScriptSource[] = "d = argument0 * 2;\nreturn d;\n";
const int kScriptLines[] = {1, 1, 1, 1, 1, 2, 2};

class DebugStop : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    zrbc::Program program;
    std::string error;
    ASSERT_TRUE(zrbc::Assemble(kProgram, &program, &error)) << error;
    ASSERT_TRUE(zrbc::Link(
        program, [](const std::string& name) { return Variable_FindOrAddSlot(name.c_str()); },
        [](const std::string& name) { return name == "scr_double" ? 100000 : -1; }, &error))
        << error;
    m_local = Variable_FindOrAddSlot("t");
    m_step = MakeCode(program.codes[0], kStepSource, kStepLines, &m_stepOffsets);
    GameDataScript entry;
    entry.offset = 1;
    entry.name = "scr_double";
    Script_LoadEntries({entry});
    m_script = MakeCode(program.codes[1], kScriptSource, kScriptLines, &m_scriptOffsets);
    Script_Get(0)->m_code = m_script;  // the script owns it

    CObject* top = Obj(0, "oTop");
    On(top, kEventStep, 0, Code([this](CInstance* self, CInstance* other) {
      if (m_raise) {
        // A runtime error the error reporter shows (no script exception: the
        // runtime reports it on the fatal path and goes on).
        ZRError("the test's error in the step event");
        RValue one;
        RValue_FromReal(&one, 1);
        Variable_SetOnObject(self, Variable_FindOrAddSlot("after"), VARIABLE_NO_INDEX, &one);
        return;
      }
      if (m_armed) Code_Execute(self, other, m_run != nullptr ? m_run : m_step, nullptr, 0);
    }));
    CObject* plain = Obj(1, "oPlain");
    On(plain, kEventStep, 0, "step");
    Prepare();
    SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(1, 100002)}}});
    StartGame();
    g_Trace.clear();
    ASSERT_TRUE(Debug_StartServer(0));
  }
  void TearDown() override {
    Debug_StopServer();
    delete m_run;
    delete m_step;
    Script_Free();
    World::TearDown();
  }

  // A code object of bytecode with its source text and line table (a pair for
  // the first instruction of each line).
  template <size_t N>
  static CCode* MakeCode(const zrbc::Code& c, const char* source, const int (&lines)[N],
                         std::vector<uint32_t>* offsets) {
    auto* code = new CCode(1000, 0);  // past the compiled table: no native code
    code->m_name = c.name == "step" ? "gml_Object_oTop_Step_0" : "gml_Script_scr_double";
    code->m_argumentCount = c.arguments;
    code->m_locals = c.locals;
    code->m_source = source;
    auto* buffer = new VMBuffer;
    auto* bytes = static_cast<uint8_t*>(MM_ALLOC(c.bytes.size()));
    std::memcpy(bytes, c.bytes.data(), c.bytes.size());
    buffer->m_code = bytes;
    buffer->m_size = static_cast<uint32_t>(c.bytes.size());
    code->m_bytecode = buffer;
    for (uint32_t pc = 0; pc < c.bytes.size();) {
      offsets->push_back(pc);
      uint32_t word;
      std::memcpy(&word, bytes + pc, 4);
      pc += VM_InstructionLength(word);
    }
    EXPECT_EQ(offsets->size(), N);
    // Where each line starts in the source (code points; the text is ASCII).
    std::vector<int32_t> starts{0};
    for (int32_t k = 0; source[k] != 0; ++k)
      if (source[k] == '\n') starts.push_back(k + 1);
    std::vector<int32_t> pairs;
    for (size_t k = 0; k < N; ++k)
      if (k == 0 || lines[k] != lines[k - 1]) {
        pairs.push_back(static_cast<int32_t>((*offsets)[k]));
        pairs.push_back(starts[static_cast<size_t>(lines[k] - 1)]);
      }
    auto* table = new VMBuffer;
    auto* t = static_cast<uint8_t*>(MM_ALLOC(pairs.size() * 4));
    std::memcpy(t, pairs.data(), pairs.size() * 4);
    table->m_code = t;
    table->m_size = static_cast<uint32_t>(pairs.size() * 4);
    code->m_debugInfo = table;
    return code;
  }

  uint64_t StepAt(size_t instruction) const {
    return reinterpret_cast<uint64_t>(m_step->m_bytecode->m_code) + m_stepOffsets[instruction];
  }
  uint64_t StepCode() const { return reinterpret_cast<uint64_t>(m_step->m_bytecode->m_code); }
  uint64_t ScriptCode() const { return reinterpret_cast<uint64_t>(m_script->m_bytecode->m_code); }
  // The offset past an instruction's word: where a run held before it stands.
  uint32_t Past(const std::vector<uint32_t>& offsets, size_t instruction) const {
    uint32_t word;
    const CCode* c = &offsets == &m_stepOffsets ? m_step : m_script;
    std::memcpy(&word, c->m_bytecode->m_code + offsets[instruction], 4);
    return offsets[instruction] + VM_InstructionLength(word);
  }
  static double Var(CInstance* i, const char* name) {
    RValue* cell = i->FindMemberInMap(Variable_FindOrAddSlot(name));
    return cell != nullptr && RValue_Kind(*cell) == VALUE_REAL ? cell->val : std::nan("");
  }

  // Serves the link until the debugger says it is ready (or gave up).
  void ServeUntil(const std::atomic<bool>& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready && std::chrono::steady_clock::now() < until) {
      Debug_NetworkUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Assembles one code record linked as the fixture's are.
  static zrbc::Code Assembled(const std::string& text) {
    zrbc::Program program;
    std::string error;
    EXPECT_TRUE(zrbc::Assemble(text, &program, &error)) << error;
    EXPECT_TRUE(zrbc::Link(
        program, [](const std::string& name) { return Variable_FindOrAddSlot(name.c_str()); },
        [](const std::string&) { return -1; }, &error))
        << error;
    return program.codes.empty() ? zrbc::Code() : program.codes[0];
  }

  CCode* m_step = nullptr;
  CCode* m_run = nullptr;  // run by the step event instead of m_step
  CCode* m_script = nullptr;
  std::vector<uint32_t> m_stepOffsets, m_scriptOffsets, m_runOffsets;
  int32_t m_local = -1;
  bool m_armed = true;
  bool m_raise = false;
};

// The error path as the program has it: the fatal-error code installed, errors
// shown (not headless), reported rather than thrown.
struct ShownErrors {
  TErrorShowOrThrow showOrThrow = g_pErrorShowOrThrow;
  void (*report)(const char*, bool) = g_pErrorReport;
  bool throwEnabled = g_ErrorThrowEnabled, headless = g_CommandLine.headless, show = g_CommandLine.showErrors;
  ShownErrors() {
    FatalError_Install();
    g_ErrorThrowEnabled = false;
    g_CommandLine.headless = false;
    g_CommandLine.showErrors = true;
  }
  ~ShownErrors() {
    g_pErrorShowOrThrow = showOrThrow;
    g_pErrorReport = report;
    g_ErrorThrowEnabled = throwEnabled;
    g_CommandLine.headless = headless;
    g_CommandLine.showErrors = show;
    g_ErrorOccurred = false;
    FatalError_ResetForRestart();
  }
};

// The pending error text: the string that ends a held state (u32 length
// counting its zero, the text, the zero; the text has no zero bytes, so the
// shortest length that fits is the string's).
std::string PendingError(const Bytes& state) {
  if (state.size() < 17 || state.back() != 0) return "<none>";
  for (size_t n = 1; n + 4 + 12 <= state.size(); ++n)
    if (net::ReadU32(state.data() + state.size() - n - 4) == n)
      return std::string(reinterpret_cast<const char*>(state.data() + state.size() - n), n - 1);
  return "<none>";
}

// The game description names every object with its own handlers, the scripts
// with the addresses of their bytecode (where the debugger sets breakpoints),
// the rooms' codes and the time lines.
TEST_F(DebugStop, TheGameDescriptionDescribesObjectsScriptsRoomsAndTimeLines) {
  const int32_t line = TimeLine_Add();
  TimeLine_Get(line)->AddCode(30, 7);
  std::vector<Bytes> out;
  ASSERT_TRUE(Debug_ProcessPacket(Debugger::In(2).data(), 16, &out));
  ASSERT_EQ(out.size(), 1u);
  const Bytes& b = out[0];
  ASSERT_GE(b.size(), 12u);
  EXPECT_EQ(net::ReadU32(b.data() + 4), b.size());
  EXPECT_EQ(net::ReadU32(b.data() + 8), 2u);
  DebugReader r(b.data() + 12, b.size() - 12);
  EXPECT_EQ(r.U32(), 0x5645525Fu);
  EXPECT_EQ(r.U32(), 18u);
  EXPECT_EQ(r.U32(), 0u);  // the OS type
  EXPECT_EQ(r.U32(), 0x434F4445u);
  const uint32_t codes = r.U32();
  for (uint32_t k = 0; k < codes; ++k) r.U32(), r.String();

  EXPECT_EQ(r.U32(), 0x4F424A5Fu);
  std::map<std::string, std::vector<std::string>> objects;  // name -> "type:number:code"
  const uint32_t count = r.U32();
  for (uint32_t k = 0; k < count && r.Ok(); ++k) {
    const uint32_t index = r.U32(), flags = r.U32();
    r.U32(), r.U32(), r.U32();
    const int32_t parent = r.S32();
    const std::string name = r.String();
    EXPECT_EQ(index, name == "oTop" ? 0u : 1u) << name;
    EXPECT_EQ(flags, 2u) << "visible";
    EXPECT_EQ(parent, -1);
    for (int32_t type = 0; type < 15; ++type) {
      const uint32_t n = r.U32();
      for (uint32_t e = 0; e < n && r.Ok(); ++e) {
        const uint32_t number = r.U32(), code = r.U32();
        EXPECT_EQ(r.U64(), 0u) << "compiled handlers have no bytecode";
        r.String();
        objects[name].push_back(std::to_string(type) + ":" + std::to_string(number) + ":" + std::to_string(code));
      }
    }
  }
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects["oTop"], std::vector<std::string>{"3:0:0"});
  EXPECT_EQ(objects["oPlain"], std::vector<std::string>{"3:0:1"});

  EXPECT_EQ(r.U32(), 0x53435254u);
  ASSERT_EQ(r.U32(), 1u);
  r.U32();
  EXPECT_EQ(r.U64(), ScriptCode());
  EXPECT_EQ(r.U64(), ScriptCode());
  EXPECT_EQ(r.String(), "scr_double");

  EXPECT_EQ(r.U32(), 0x46554E43u);
  const uint32_t builtins = r.U32();
  for (uint32_t k = 0; k < builtins; ++k) r.String();
  const int32_t names = r.S32();
  for (int32_t k = 0; k < names; ++k) r.S32(), r.String();

  EXPECT_EQ(r.U32(), 0x43434F44u);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.String(), "r0");
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "no creation code";
  EXPECT_EQ(r.U32(), 0u);

  EXPECT_EQ(r.U32(), 0x544D4C4Eu);
  ASSERT_EQ(r.U32(), static_cast<uint32_t>(line + 1));
  for (int32_t k = 0; k <= line; ++k) {
    r.String();
    const uint32_t moments = r.U32();
    ASSERT_EQ(moments, k == line ? 1u : 0u);
    for (uint32_t m = 0; m < moments; ++m) {
      EXPECT_EQ(r.U32(), 30u);
      EXPECT_EQ(r.U32(), 7u);
      r.U64();
    }
  }
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Left(), 0u);
  TimeLine_Delete(line);
  g_DebugNameThreshold = 0;  // the description's names section set it; the other tests read names
}

TEST_F(DebugStop, ABreakpointHoldsTheStepEventThereAndStepsGoOnFromIt) {
  CInstance* top = Instance_Find(100001);
  ASSERT_NE(top, nullptr);
  std::atomic<bool> ready{false};
  std::atomic<bool> done{false};
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return void(ready = true);
    d.Breakpoint(StepAt(6), true);  // line 3: b = scr_double(a)
    d.Sync();
    ready = true;
    ASSERT_TRUE(d.WaitPaused());

    // Held before line 3: lines 1 and 2 ran, nothing after.
    Stop s = ReadStop(d);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.code, StepCode());
    EXPECT_EQ(s.offset, Past(m_stepOffsets, 6));
    EXPECT_EQ(s.self, 100001u);
    EXPECT_EQ(s.other, 100001u);
    EXPECT_EQ(s.locals[m_local], 5.0);
    EXPECT_EQ(s.vars["a"], 1.0);
    EXPECT_EQ(s.vars.count("b"), 0u);
    EXPECT_EQ(s.vars.count("c"), 0u);
    EXPECT_TRUE(s.args.empty());
    EXPECT_TRUE(s.frames.empty());  // the event's code is the only run, at its bottom

    // Step into: the first instruction of the script, one call deep.
    d.Step(0);
    ASSERT_TRUE(d.WaitPaused());
    s = ReadStop(d);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.code, ScriptCode());
    EXPECT_EQ(s.offset, Past(m_scriptOffsets, 0));
    ASSERT_EQ(s.args.size(), 1u);
    EXPECT_EQ(s.args[0], 1.0);
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.frames[0].code, StepCode());
    EXPECT_EQ(s.frames[0].offset, m_stepOffsets[8]);  // the call returns to pop.v.v self.b
    EXPECT_EQ(s.frames[0].self, 100001u);

    // Step over inside the script: its second line.
    d.Step(1);
    ASSERT_TRUE(d.WaitPaused());
    s = ReadStop(d);
    EXPECT_EQ(s.code, ScriptCode());
    EXPECT_EQ(s.offset, Past(m_scriptOffsets, 5));
    EXPECT_EQ(s.vars["d"], 2.0);

    // Step out: back in the event's code, at the store of the result.
    d.Step(2);
    ASSERT_TRUE(d.WaitPaused());
    s = ReadStop(d);
    EXPECT_EQ(s.code, StepCode());
    EXPECT_EQ(s.offset, Past(m_stepOffsets, 8));
    EXPECT_EQ(s.vars.count("b"), 0u);
    EXPECT_TRUE(s.frames.empty());

    // Step over: line 4, with b stored and c not yet.
    d.Step(1);
    ASSERT_TRUE(d.WaitPaused());
    s = ReadStop(d);
    EXPECT_EQ(s.code, StepCode());
    EXPECT_EQ(s.offset, Past(m_stepOffsets, 9));
    EXPECT_EQ(s.vars["b"], 2.0);
    EXPECT_EQ(s.vars.count("c"), 0u);

    // The breakpoint goes while the game is held; then the game runs on.
    d.Breakpoint(StepAt(6), false);
    d.Send(Debugger::In(4));
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ServeUntil(ready);
  EXPECT_EQ(Debug_BreakpointCount(), 1);
  Frames(1);  // held inside until the debugger resumes
  EXPECT_EQ(Var(top, "c"), 3.0);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oPlain:step"}));
  EXPECT_TRUE(Debug_IsConnected());
  EXPECT_EQ(Debug_BreakpointCount(), 0);
  // The next frame runs through: the breakpoint was removed.
  RValue zero;
  RValue_FromReal(&zero, 0);
  Variable_SetOnObject(top, Variable_FindOrAddSlot("c"), VARIABLE_NO_INDEX, &zero);
  Frames(1);
  EXPECT_EQ(Var(top, "c"), 3.0);
  EXPECT_FALSE(Debug_IsPaused());
  done = true;
  debugger.join();
}

TEST_F(DebugStop, ADebuggerThatGoesWhileTheGameIsHeldLetsItRunOn) {
  CInstance* top = Instance_Find(100001);
  ASSERT_NE(top, nullptr);
  std::atomic<bool> ready{false};
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return void(ready = true);
    d.Breakpoint(StepAt(9), true);  // line 4
    d.Sync();
    ready = true;
    EXPECT_TRUE(d.WaitPaused());
    d.Close();
  });
  ServeUntil(ready);
  Frames(1);
  debugger.join();
  EXPECT_EQ(Var(top, "b"), 2.0);
  EXPECT_EQ(Var(top, "c"), 3.0);
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_EQ(Debug_BreakpointCount(), 0);
}

TEST_F(DebugStop, CompiledCodeRunsOnWithBreakpointsAndAStepUnderWay) {
  m_armed = false;  // only compiled code runs in the frames
  std::atomic<bool> ready{false};
  std::atomic<bool> done{false};
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return void(ready = true);
    d.Breakpoint(StepAt(0), true);
    d.Step(0);
    d.Sync();
    ready = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ServeUntil(ready);
  EXPECT_EQ(Debug_StepState().mode, 0);
  Frames(3);
  EXPECT_EQ(g_Trace, (std::vector<std::string>(3, "oPlain:step")));
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_EQ(Debug_StepState().mode, 0);  // still waiting for bytecode to run
  done = true;
  debugger.join();
  // Bytecode that runs once the debugger has gone is not held.
  for (int i = 0; i < 50 && Debug_IsConnected(); ++i) Debug_NetworkUpdate();
  m_armed = true;
  Frames(1);
  EXPECT_EQ(Var(Instance_Find(100001), "c"), 3.0);
}

TEST_F(DebugStop, APauseAskedWhileAScriptRunsHoldsItInsideTheScript) {
  // A loop that runs until self.go is 0: only the debugger can end it.
  static const int kLines[12] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3};
  m_run = MakeCode(Assembled(R"(
.code spin
loop:
  push.v self.go
  pushi 0
  conv.i.v
  cmp.ne.v.v
  bf done
  push.v self.n
  pushi 1
  conv.i.v
  add.v.v
  pop.v.v self.n
  b loop
done:
  exit
)"),
                   "while (go) {\n  n += 1;\n}\n", kLines, &m_runOffsets);
  const zrbc::Code stop = Assembled(".code stop\n  pushi 0\n  conv.i.v\n  pop.v.v self.go\n  exit\n");
  CInstance* top = Instance_Find(100001);
  ASSERT_NE(top, nullptr);
  RValue one;
  RValue_FromReal(&one, 1);
  Variable_SetOnObject(top, Variable_FindOrAddSlot("go"), VARIABLE_NO_INDEX, &one);
  RValue zero;
  RValue_FromReal(&zero, 0);
  Variable_SetOnObject(top, Variable_FindOrAddSlot("n"), VARIABLE_NO_INDEX, &zero);
  const uint64_t spin = reinterpret_cast<uint64_t>(m_run->m_bytecode->m_code);
  std::atomic<bool> ready{false}, running{false};
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return void(ready = true);
    d.Sync();
    ready = true;
    while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d.Send(Debugger::In(3));  // pause: served by the running script
    ASSERT_TRUE(d.WaitPaused());
    Stop s = ReadStop(d);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.code, spin);
    EXPECT_EQ(s.self, 100001u);
    EXPECT_GT(s.vars["n"], 0.0);
    EXPECT_EQ(s.vars["go"], 1.0);
    // A watch run where the script stands ends its loop; then the game goes on.
    DebugWriter w;
    w.U32(1);
    w.U32(7);
    w.String("stop");
    w.U32(static_cast<uint32_t>(stop.bytes.size()));
    w.Raw(stop.bytes.data(), stop.bytes.size());
    w.U32(0), w.U32(0), w.U32(0), w.U32(0);
    d.Send(Debugger::In(10, w));
    d.Packet();
    d.Send(Debugger::In(4));
  });
  ServeUntil(ready);
  running = true;
  Frames(1);  // runs until the watch has cleared go
  debugger.join();
  EXPECT_EQ(Var(top, "go"), 0.0);
  EXPECT_GT(Var(top, "n"), 0.0);
  EXPECT_FALSE(Debug_IsPaused());
}

TEST_F(DebugStop, ARuntimeErrorHoldsTheGameInTheDebuggerWithItsReport) {
  ShownErrors errors;
  EXPECT_EQ(g_pErrorDebuggerHold, nullptr);  // nobody connected: the dialog's way
  m_armed = false;
  m_raise = true;
  CInstance* top = Instance_Find(100001);
  ASSERT_NE(top, nullptr);
  std::atomic<bool> ready{false};
  std::atomic<bool> done{false};
  std::string held, again;
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return void(ready = true);
    d.Sync();
    ready = true;
    ASSERT_TRUE(d.WaitPaused());
    DebugWriter w;
    w.S32(0);
    d.Send(Debugger::In(11, w));
    held = PendingError(d.Packet());
    d.Send(Debugger::In(11, w));
    again = PendingError(d.Packet());  // sent once
    d.Send(Debugger::In(4));
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ServeUntil(ready);
  EXPECT_NE(g_pErrorDebuggerHold, nullptr);
  Frames(1);  // held inside the error until the debugger resumes
  // The game went on as after Ignore: the event ran on, the frame ended, the
  // error was recorded as any shown error is.
  EXPECT_EQ(Var(top, "after"), 1.0);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oPlain:step"}));
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_FALSE(g_ErrorAborting);
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_NE(held.find("the test's error in the step event"), std::string::npos) << held;
  EXPECT_EQ(held, FatalError_LastText());
  EXPECT_EQ(again, "");
  done = true;
  debugger.join();
  for (int i = 0; i < 50 && Debug_IsConnected(); ++i) Debug_NetworkUpdate();
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_EQ(g_pErrorDebuggerHold, nullptr);
}

// The drawing sections of a held state asked for with only switch bits 1 and 2
// (or none), held outside any script.
struct Drawing {
  bool ok = false;
  uint32_t renderWords = 0;
  std::vector<uint32_t> states;  // 37 render states, draw colour, draw alpha, 0
  std::vector<int32_t> pages;
  std::vector<std::pair<int32_t, int32_t>> surfaces;
  std::string pending;
};

Drawing ReadDrawing(Debugger& d, int32_t switches) {
  DebugWriter w;
  w.S32(switches);
  d.Send(Debugger::In(11, w));
  const Bytes b = d.Packet();
  Drawing out;
  if (b.size() < 12) return out;
  DebugReader r(b.data() + 12, b.size() - 12);
  if (r.U32() != 1) return out;  // not paused
  r.U32(), r.U64();
  if (r.U64() != ~uint64_t{0}) return out;  // held outside a script: no position
  if (r.U32() != 0) return out;              // globals not asked for
  r.String();                                // console text
  for (int k = 0; k < 6; ++k) r.U32();       // data-structure summary
  if (r.U32() != 0) return out;              // instances not asked for
  out.renderWords = r.U32();
  for (uint32_t k = 0; k < out.renderWords && r.Ok(); ++k) out.states.push_back(r.U32());
  const uint32_t pages = r.U32(), surfaces = r.U32();
  for (uint32_t k = 0; k < pages && r.Ok(); ++k) out.pages.push_back(r.S32());
  for (uint32_t k = 0; k < surfaces && r.Ok(); ++k) {
    const int32_t id = r.S32();
    out.surfaces.emplace_back(id, r.S32());
  }
  out.pending = r.String();
  out.ok = r.Ok() && r.Left() == 0;
  return out;
}

TEST_F(DebugStop, TheHeldStateDescribesTheRenderStatesTheDrawColourAndTheSurfaces) {
  m_armed = false;
  const uint32_t colour = GR_Draw_GetColor();
  const float alpha = GR_Draw_GetAlpha();
  const uint32_t srcBlend = g_RenderStateManager.GetRenderState(eRS_SrcBlend);
  GR_Draw_SetColor(0x00336699u);
  GR_Draw_SetAlpha(0.5f);
  g_RenderStateManager.SetRenderState(eRS_SrcBlend, 2);
  ASSERT_EQ(GR_Texture_PageCount(), 0);  // the surfaces' pages are the only ones
  const int32_t first = GR_Surface_Create(64, 32, -1, 0);
  const int32_t second = GR_Surface_Create(16, 16, -1, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  uint8_t expected[37 * 4];
  g_RenderStateManager.WriteStatesTo(expected);
  std::atomic<bool> ready{false};
  Drawing asked, none;
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (d.LogIn()) {
      d.Send(Debugger::In(3));  // pause: the game is held by the next service
      if (d.WaitPaused()) {
        asked = ReadDrawing(d, 2 | 4);
        none = ReadDrawing(d, 0);
      }
      d.Send(Debugger::In(4));
      d.Sync();
    }
    ready = true;
  });
  ServeUntil(ready);
  debugger.join();
  ASSERT_TRUE(asked.ok);
  EXPECT_EQ(asked.renderWords, 40u);
  ASSERT_EQ(asked.states.size(), 40u);
  for (int k = 0; k < 37; ++k) EXPECT_EQ(asked.states[k], net::ReadU32(expected + 4 * k)) << "render state " << k + 1;
  EXPECT_EQ(asked.states[eRS_SrcBlend - 1], 2u);
  EXPECT_EQ(asked.states[37], GR_Draw_GetColor());
  EXPECT_EQ(asked.states[38], 127u);  // alpha 0.5 as a byte
  EXPECT_EQ(asked.states[39], 0u);
  const int32_t firstPage = GR_Surface_GetTexture(first), secondPage = GR_Surface_GetTexture(second);
  EXPECT_EQ(asked.surfaces, (std::vector<std::pair<int32_t, int32_t>>{{first, firstPage}, {second, secondPage}}));
  EXPECT_NE(std::find(asked.pages.begin(), asked.pages.end(), firstPage), asked.pages.end());
  EXPECT_NE(std::find(asked.pages.begin(), asked.pages.end(), secondPage), asked.pages.end());
  EXPECT_EQ(asked.pending, "");
  // Not asked for: u32 0 for the render states, two zero counts.
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.renderWords, 0u);
  EXPECT_TRUE(none.pages.empty());
  EXPECT_TRUE(none.surfaces.empty());
  GR_Surface_Free(second, true);
  GR_Surface_Free(first, true);
  GR_Texture_FreeAll();  // the page records stay in the table until then
  GR_Draw_SetColor(colour);
  GR_Draw_SetAlpha(alpha);
  g_RenderStateManager.SetRenderState(eRS_SrcBlend, srcBlend);
}

// A debugger's code block of assembled code that names nothing.
DebugWriter CodeBlock(const zrbc::Code& code) {
  DebugWriter w;
  w.String("block");
  w.U32(static_cast<uint32_t>(code.bytes.size()));
  w.Raw(code.bytes.data(), code.bytes.size());
  w.U32(0), w.U32(0), w.U32(0), w.U32(0);  // names, functions, strings, locals
  return w;
}

TEST_F(DebugStop, ABreakpointConditionIsItsResultsBitsReadAsADouble) {
  CInstance* top = Instance_Find(100001);
  ASSERT_NE(top, nullptr);
  struct Case {
    const char* what;
    const char* code;
    bool holds;
  } cases[] = {
      {"a real 1", "push.d 1\n  conv.d.v\n  ret.v\n", true},
      {"a real 0.5", "push.d 0.5\n  conv.d.v\n  ret.v\n", false},
      {"true", "push.b 1\n  conv.b.v\n  ret.v\n", true},
      // Its bits are a tiny positive double: the kind is not consulted.
      {"an integer 1", "push.l 1\n  conv.l.v\n  ret.v\n", false},
      {"an integer with the bits of 2.0", "push.l 4611686018427387904\n  conv.l.v\n  ret.v\n", true},
  };
  for (const Case& c : cases) {
    const DebugWriter condition = CodeBlock(Assembled(std::string(".code cond\n  ") + c.code));
    std::atomic<bool> ready{false}, ran{false}, checked{false};
    bool held = false;
    std::thread debugger([&] {
      Debugger d(Debug_ServerPort());
      if (!d.LogIn()) return void(ready = checked = true);
      DebugWriter w;
      w.U32(1);
      w.U64(StepAt(9)), w.U32(1), w.U32(static_cast<uint32_t>(condition.Position()));
      w.Raw(condition.Bytes().data(), condition.Position());
      d.Send(Debugger::In(9, w));
      d.Sync();
      ready = true;
      // Held: let it go. Not held: the frame ends on its own.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!ran && std::chrono::steady_clock::now() < until) {
        if (d.Paused() == 1) {
          held = true;
          d.Send(Debugger::In(4));
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      checked = true;
    });
    ServeUntil(ready);
    top->SetFlag(INSTANCE_FLAG_DESTROYED, false);
    Frames(1);
    ran = true;
    ServeUntil(checked);
    debugger.join();
    for (int i = 0; i < 20 && Debug_IsConnected(); ++i) Debug_NetworkUpdate();
    EXPECT_EQ(held, c.holds) << c.what;
    EXPECT_EQ(Var(top, "c"), 3.0) << c.what;
  }
}

TEST_F(DebugStop, AWatchWithNoScriptRunningHasAnInstanceOfItsOwnForSelf) {
  // The first watch sets a variable on its self and reads it back; the second,
  // later, finds it still there; the global struct got nothing.
  const zrbc::Code set = Assembled(".code w1\n  push.d 42\n  conv.d.v\n  pop.v.v self.kept\n  push.v self.kept\n  ret.v\n");
  const zrbc::Code get = Assembled(".code w2\n  push.v self.kept\n  ret.v\n");
  std::vector<double> got;
  std::atomic<bool> done{false};
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return void(done = true);
    for (const zrbc::Code* code : {&set, &get}) {
      DebugWriter w;
      w.U32(1);
      w.U32(7);
      const DebugWriter block = CodeBlock(*code);
      w.Raw(block.Bytes().data(), block.Position());
      d.Send(Debugger::In(10, w));
      const Bytes answer = d.Packet();
      DebugReader r(answer.data() + 12, answer.size() - 12);
      r.U32(), r.U32();
      got.push_back(ReadValue(r));
    }
    done = true;
  });
  ServeUntil(done);
  debugger.join();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], 42.0);
  EXPECT_EQ(got[1], 42.0);
  EXPECT_EQ(g_GlobalStruct->FindMemberInMap(Variable_FindOrAddSlot("kept")), nullptr);
}

TEST_F(DebugStop, APressWhileTheGameIsHeldPicksTheFirstLiveInstanceUnderTheMouse) {
  collisiontest::SpriteTable sprites;
  CInstance* top = Instance_Find(100001);
  CInstance* plain = Instance_Find(100002);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(plain, nullptr);
  // Room order: 100001 (a 16 x 16 box about (50, 50)), then 100002 (32 x 32 from (40, 40)).
  top->m_x = top->m_y = 50;
  top->m_spriteIndex = collisiontest::kSprRect16;
  plain->m_x = plain->m_y = 40;
  plain->m_spriteIndex = collisiontest::kSprRect32;
  Collision_ComputeBoundingBox(top, false);
  Collision_ComputeBoundingBox(plain, false);
  auto press = [](int x, int y) {
    g_IOState.frame.deviceRawX[0] = x;
    g_IOState.frame.deviceRawY[0] = y;
    g_IOState.frame.buttonHeld[0] = 0;
    Debug_PickInstance();
    g_IOState.frame.buttonHeld[0] = 1;
    Debug_PickInstance();
    return Debug_PickedInstance();
  };
  EXPECT_EQ(press(50, 50), 100001) << "both meet it: the first in the room's order";
  EXPECT_EQ(press(65, 65), 100002);
  EXPECT_EQ(press(5, 5), -1);
  // Held on without a new press, the pick stays; a deactivated instance is passed over.
  EXPECT_EQ(press(50, 50), 100001);
  g_IOState.frame.deviceRawX[0] = 65;
  Debug_PickInstance();
  EXPECT_EQ(Debug_PickedInstance(), 100001);
  top->SetFlag(INSTANCE_FLAG_DEACTIVATED, true);
  EXPECT_EQ(press(50, 50), 100002);
  top->SetFlag(INSTANCE_FLAG_DEACTIVATED, false);
  g_IOState.frame.buttonHeld[0] = 0;
  // The debugger reads the pick (command 15), and the paused loop picks.
  std::atomic<bool> done{false};
  uint32_t picked = 0;
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return void(done = true);
    d.Send(Debugger::In(3));
    EXPECT_TRUE(d.WaitPaused());
    g_IOState.frame.deviceRawX[0] = g_IOState.frame.deviceRawY[0] = 50;
    g_IOState.frame.buttonHeld[0] = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    d.Send(Debugger::In(15));
    const Bytes b = d.Packet();
    picked = b.size() >= 16 ? net::ReadU32(b.data() + 12) : 0;
    d.Send(Debugger::In(4));
    done = true;
  });
  ServeUntil(done);
  debugger.join();
  EXPECT_EQ(picked, 100001u);
  g_IOState.frame.buttonHeld[0] = 0;
  top->m_spriteIndex = plain->m_spriteIndex = -1;
}

TEST_F(DebugStop, PingsGoTwiceASecondUntilADebuggerLogsIn) {
  const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
  ASSERT_TRUE(Debug_SetPingTarget("127.0.0.1", ntohs(a.sin_port)));
  const int32_t slot = Debug_PingSocket();
  ASSERT_GE(slot, 0);
  auto datagram = [&](int waitMs) {
    pollfd p{udp, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return Bytes();
    uint8_t buf[256];
    const ssize_t n = ::recv(udp, buf, sizeof buf, 0);
    return n > 0 ? Bytes(buf, buf + n) : Bytes();
  };
  Debug_NetworkUpdate();
  Bytes want(net::kPacketHeaderSize);
  net::WritePacketHeader(want.data(), 8);
  for (char ch : std::string("KVS:Ping")) want.push_back(static_cast<uint8_t>(ch));
  EXPECT_EQ(datagram(2000), want);
  Debug_NetworkUpdate();
  EXPECT_TRUE(datagram(100).empty()) << "not again within half a second";
  std::this_thread::sleep_for(std::chrono::milliseconds(510));
  Debug_NetworkUpdate();
  EXPECT_EQ(datagram(2000), want);
  // A debugger logs in: the socket goes and the pings stop.
  std::atomic<bool> done{false};
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    EXPECT_TRUE(d.LogIn());
    d.Sync();
    done = true;
  });
  ServeUntil(done);
  debugger.join();
  EXPECT_EQ(Debug_PingSocket(), -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(510));
  Debug_NetworkUpdate();
  EXPECT_TRUE(datagram(100).empty());
  ::close(udp);
}

TEST_F(DebugStop, TheGameWaitsHeldUntilADebuggerSendsItsBreakpointsAndLetsItGo) {
  std::atomic<int> stage{0};
  std::thread debugger([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stage = 1;
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return;
    EXPECT_EQ(d.Paused(), 1) << "the game starts held";
    d.Breakpoint(StepAt(9), true);
    d.Sync();
    stage = 2;
    d.Send(Debugger::In(4));
    d.Sync();
    // Connected, breakpoints in, let go: the wait is over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (stage != 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  Debug_WaitForDebugger();
  EXPECT_EQ(stage, 2);
  stage = 3;
  EXPECT_FALSE(Debug_IsWaiting());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_EQ(Debug_BreakpointCount(), 1);
  debugger.join();
}

// A dialog that stays up until the test lets it go (or five seconds pass).
struct HeldDialog : dlg::Dialogs {
  std::atomic<bool> release{false}, shown{false};
  const char* Name() const override { return "held"; }
  dlg::Answer Show(const dlg::Request&) override {
    shown = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return dlg::Answer{true, "typed", ""};
  }
};

TEST_F(DebugStop, TheDebuggerThreadServesTheLinkWhileAModalDialogIsUp) {
  int32_t index = -1;
  if (!Function_Find("get_string", &index)) Interaction_RegisterFunctions();
  ASSERT_TRUE(Function_Find("get_string", &index));
  HeldDialog dialog;
  dlg::Set(&dialog);
  std::atomic<bool> ready{false};
  int pausedDuringDialog = -1, afterResume = -1;
  bool threadSeen = false;
  std::thread debugger([&] {
    Debugger d(Debug_ServerPort());
    if (!d.LogIn()) return void(ready = dialog.release = true);
    d.Sync();
    ready = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!dialog.shown && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The main thread is inside the dialog: the link answers all the same.
    threadSeen = Debug_ThreadRunning();
    d.Send(Debugger::In(3));
    pausedDuringDialog = d.Paused();
    d.Send(Debugger::In(4));
    afterResume = d.Paused();
    dialog.release = true;
  });
  ServeUntil(ready);
  const std::string answer = test_common::Text(test_common::Call("get_string", {test_common::Str("name?"), test_common::Str("")}));
  debugger.join();
  dlg::Set(nullptr);
  EXPECT_EQ(answer, "typed");
  EXPECT_TRUE(threadSeen);
  EXPECT_EQ(pausedDuringDialog, 1);
  EXPECT_EQ(afterResume, 0);
  EXPECT_FALSE(Debug_ThreadRunning()) << "the thread ends with the dialog";
  // Without a debugger no thread starts.
  for (int i = 0; i < 50 && Debug_IsConnected(); ++i) Debug_NetworkUpdate();
  Debug_StartThread();
  EXPECT_FALSE(Debug_ThreadRunning());
}

}  // namespace
