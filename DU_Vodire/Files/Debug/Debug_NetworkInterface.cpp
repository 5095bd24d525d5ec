// The remote debugger link: its server, the login, the packet dispatch and the
// commands.
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Debug/Debug_CodeInfo.h"
#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Networking/Net_Wire.h"
#include "DU_Vodire/Files/Networking/zrServer.h"
#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameDataLoad.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Thread.h"

namespace {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  if (g_MainConsole == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_MainConsole->Output("%s", text);
}

// ---------------------------------------------------------------- link state

struct Breakpoint {
  uint64_t address = 0xFFFFFFFFu;  // free
  uint32_t savedWord = 0;
  std::vector<uint8_t> condition;
};

struct Link {
  // The debugger's server (its one client takes no socket slot); null while
  // the link is closed.
  zrServer* server = nullptr;
  bool connected = false;
  bool quitRequested = false;
  bool paused = false;
  bool breakpointsOff = false;
  bool breakpointsReceived = false;
  bool inService = false;  // a service or the paused loop is under way (no nested one)
  bool evaluating = false;  // a watch or a condition runs (it never stops)
  int64_t lastService = 0;
  DebugStepState step;
  int32_t picked = -1;
  bool lastButton = false;
  std::vector<float> fpsHistory;
  std::string pendingError;  // the report of the error the game is held at
  Breakpoint breakpoints[kDebugBreakpointSlots];
  // Pings to the debugger's address while none is connected.
  bool ping = false;
  int32_t pingSocket = -1;
  std::string pingAddress;
  uint16_t pingPort = 0;
  int64_t lastPing = 0;
  // The game waits for a debugger before it runs.
  bool waiting = false;
  // The console's text while capture is on (a debugger is connected); the
  // consoles write from any thread.
  std::mutex captureMutex;
  std::string captured;
  // The self and other of a watch run while no script runs.
  CInstance* watchInstance = nullptr;
};
Link g_Link;

constexpr size_t kCaptureCapacity = 32768;

// The interpreter's instructions the debugger has taken over must change (a
// breakpoint came or went, a step began or ended): done at the next service or
// when the interpreter leaves the debugger's hands.
bool g_PatchesDirty = false;
void ApplyPatches();
void InstallHooks(bool on);

void SetPaused(bool on) {
  Profiler::SetPaused(on);
  g_Link.paused = on;
  g_Link.step.line = -1;
  g_Link.step.code = nullptr;
  if (!on && g_DebugBringToFront != nullptr) g_DebugBringToFront();
}

void HoldOnError(const char* report);

std::string TakeCaptured() {
  std::lock_guard<std::mutex> lock(g_Link.captureMutex);
  std::string text;
  text.swap(g_Link.captured);
  return text;
}

void DestroyPingSocket() {
  Link& l = g_Link;
  if (l.pingSocket >= 0) {
    Log("DebuggerDestroyIPSocket %d\n", l.pingSocket);
    NetworkLock lock;
    FreeSocket(l.pingSocket);
    l.pingSocket = -1;
  }
  l.ping = false;
}

void SetConnected(bool on) {
  g_Link.connected = on;
  g_pErrorDebuggerHold = on ? HoldOnError : nullptr;
  // A debugger sees the console's lines from its status and the held game's state.
  g_ConsoleSettings.debuggerHook = on ? Debug_CaptureConsole : nullptr;
  if (!on) TakeCaptured();
  if (on) {
    DestroyPingSocket();
    Log("Debugger connected\n");
  } else {
    Log("Debugger disconnected\n");
    g_RunPacing.pacingEnabled = true;
    Profiler::SetEnabled(false);
  }
}

// The debugger's connection ended: a debugger that goes lets the game run on,
// wherever it was held.
void DebuggerGone() {
  Debug_ClearBreakpoints();
  SetPaused(false);
  g_Link.step.mode = -1;
  g_PatchesDirty = true;
  SetConnected(false);
}

void DebuggerLoggedIn() { SetConnected(true); }

bool DebuggerPacket(zrSocket* client, const uint8_t* bytes, size_t size);

// One pass of the server: accepts the debugger, runs its login and hands its
// packets to DebuggerPacket.
void Poll() {
  if (g_Link.server != nullptr) g_Link.server->Process();
}

// ---------------------------------------------------------------- packets

void BeginPacket(DebugWriter& w, uint32_t command) {
  w.U32(kDebugMagic);
  w.U32(0);
  w.U32(command);
}

void EndPacket(DebugWriter& w, std::vector<std::vector<uint8_t>>* out) {
  w.Patch(4, static_cast<uint32_t>(w.Position()));
  out->push_back(std::move(w.Bytes()));
}

uint64_t MemoryInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void WriteStatus(DebugWriter& w, DebugReader& in) {
  const uint32_t tag = in.U32();
  const int32_t switches = in.S32();
  if (!in.Ok()) return;
  w.U32(g_Link.paused ? 1 : 0);
  w.U32(tag);
  w.U32(static_cast<uint32_t>(g_Link.fpsHistory.size()));
  for (float f : g_Link.fpsHistory) w.F32(f);
  g_Link.fpsHistory.clear();
  w.S32(g_RunPacing.shownFps);
  w.U32(static_cast<uint32_t>(std::min<uint64_t>(MemoryInUse(), 0xFFFFFFFFu)));
  w.U64(0);  // the memory manager keeps no pools of its own on this platform
  const std::vector<DebugMessage>& log = Debug_Messages();
  w.U16(static_cast<uint16_t>(log.size()));
  for (const DebugMessage& m : log) {
    w.U16(static_cast<uint16_t>(m.type));
    w.String(m.text.c_str());
  }
  Debug_ClearMessages();
  w.String(TakeCaptured().c_str());
  Profiler::SetEnabled((switches & 1) != 0);
  g_RunPacing.pacingEnabled = (switches & 2) == 0;
  Profiler::WriteToBuffer(w);
}

bool LinkBlock(DebugCodeBlock& b, bool watch) {
  const size_t size = b.code.size();
  auto fits = [&](uint64_t at, uint64_t n) { return at + n <= size; };
  for (const DebugCodeBlock::Var& v : b.variables) {
    for (auto [kind, offset] : v.uses) {
      if (!fits(static_cast<uint64_t>(offset) + 4, 4)) return false;
      const int32_t slot = Variable_SlotByNameFor(v.name.c_str(), static_cast<int32_t>(kind));
      if (slot < 0 && watch) return false;
      uint32_t word;
      std::memcpy(&word, b.code.data() + offset + 4, 4);
      word = (word & ~0x07FFFFFFu) | (static_cast<uint32_t>(slot) & 0x07FFFFFFu);
      std::memcpy(b.code.data() + offset + 4, &word, 4);
    }
  }
  for (const DebugCodeBlock::Fn& f : b.functions) {
    int32_t id = -1;
    if (!Function_Find(f.name.c_str(), &id)) return false;
    for (uint32_t offset : f.offsets) {
      const uint64_t at = static_cast<uint64_t>(offset) + (watch ? 0 : 4);
      if (!fits(at, 4)) return false;
      std::memcpy(b.code.data() + at, &id, 4);
    }
  }
  for (uint32_t offset : b.locals) {
    if (offset < 4 || !fits(offset - 4, 4)) return false;
    const uint32_t word = 0xC0070000u;
    std::memcpy(b.code.data() + offset - 4, &word, 4);
  }
  return true;
}

void Unable(RValue* result) {
  RValue_Free(result);
  RValue_SetNewString(result, "Unable to evaluate");
}

// A request's record count: refused (the request fails) when the body cannot
// hold that many records of `recordBytes` each.
bool ReadCount(DebugReader& in, uint32_t recordBytes, uint32_t* n) {
  *n = in.U32();
  if (!in.Ok() || *n > in.Left() / recordBytes) {
    in.Fail();
    return false;
  }
  return true;
}
void WriteWatches(DebugWriter& w, DebugReader& in) {
  uint32_t n = 0;
  if (!ReadCount(in, 8, &n)) return;
  w.U32(n);
  for (uint32_t k = 0; k < n && in.Ok(); ++k) {
    const uint32_t id = in.U32();
    DebugCodeBlock block;
    if (!Debug_ReadCodeBlock(in, &block)) return;
    RValue result;
    RValue_SetUndefined(&result);
    Debug_EvaluateWatch(block, &result);
    w.U32(id);
    Debug_WriteValue(w, &result);
    RValue_Free(&result);
  }
}

void WriteInstances(DebugWriter& w, DebugReader& in) {
  uint32_t n = 0;
  if (!ReadCount(in, 4, &n)) return;
  w.U32(n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t id = in.U32();
    w.U32(id);
    CInstance* i = Instance_Find(static_cast<int32_t>(id));
    if (i == nullptr) {
      w.U32(0);
      continue;
    }
    w.U32(1);
    Debug_WriteInstance(w, i);
  }
}

void WriteStructs(DebugWriter& w, DebugReader& in) {
  uint32_t n = 0;
  if (!ReadCount(in, 8, &n)) return;
  w.U32(n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t handle = in.U64();
    w.U64(handle);
    const size_t at = w.Placeholder();
    w.Patch(at, Debug_WriteStructMembers(w, handle) ? 1 : 0);
  }
}

void WriteArrays(DebugWriter& w, DebugReader& in) {
  uint32_t n = 0;
  if (!ReadCount(in, 12, &n)) return;
  w.U32(n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t handle = in.U64();
    in.S32();
    w.U64(handle);
    Debug_WriteArray(w, handle);
  }
}

void WriteGameState(DebugWriter& w, DebugReader& in) {
  const int32_t switches = in.S32();
  if (!in.Ok()) return;
  w.U32(g_Link.paused ? 1 : 0);
  if (g_Link.paused) {
    w.U32(static_cast<uint32_t>(std::min<uint64_t>(MemoryInUse(), 0xFFFFFFFFu)));
    w.U64(0);
    // Where the interpreter stands, when the game was held inside a script.
    const VMContext* ctx = g_VMCurrentContext;
    if (ctx != nullptr) {
      w.U64(reinterpret_cast<uint64_t>(ctx->bytecode));
      w.U32(static_cast<uint32_t>(ctx->position));
      Debug_WriteSelfOrOther(w, ctx->self);
      Debug_WriteSelfOrOther(w, ctx->other);
      Debug_WriteLocals(w, ctx->locals, (switches & 16) != 0);
      CInstance* self = ctx->self;
      if ((switches & 32) != 0 && self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE) {
        w.U32(1);
        Debug_WriteInstance(w, self);
      } else {
        w.U32(0);
      }
      Debug_WriteCallStack(w, (switches & 64) != 0);
    } else {
      w.U64(~uint64_t{0});
    }
    Debug_WriteGlobals(w, (switches & 8) != 0);
    w.String(TakeCaptured().c_str());
    Debug_WriteDsSummary(w);
    Debug_WriteInstanceList(w, (switches & 1) != 0);
    Debug_WriteRenderState(w, (switches & 2) != 0);
    Debug_WriteGraphicsState(w, (switches & 4) != 0);
    // The error the game is held at, sent once.
    w.String(g_Link.pendingError.c_str());
    g_Link.pendingError.clear();
    return;
  }
  Debug_WriteGlobals(w, (switches & 8) != 0);
  Debug_WriteDsSummary(w);
  Debug_WriteInstanceList(w, (switches & 1) != 0);
}

void WriteDataStructures(DebugWriter& w, DebugReader& in) {
  uint32_t n = 0;
  if (!ReadCount(in, 12, &n)) return;
  w.U32(n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t kind = in.U32(), index = in.U32();
    const int32_t start = in.S32();
    w.U32(kind);
    w.U32(index);
    w.U32(start < 0 ? 0 : static_cast<uint32_t>(start));
    Debug_WriteDsView(w, kind, index, start);
  }
}

// A buffer is shown to the debugger a chunk of this many bytes at a time.
constexpr int64_t kDebugBufferChunk = 1024;

void WriteBuffers(DebugWriter& w, DebugReader& in) {
  const int32_t n = in.S32();
  if (!in.Ok() || n < 0 || static_cast<uint32_t>(n) > in.Left() / 8) {
    in.Fail();
    return;
  }
  w.U32(static_cast<uint32_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const int32_t index = in.S32();
    const uint32_t chunk = in.U32();
    w.U32(static_cast<uint32_t>(index));
    const IBuffer* b = Buffer_Get(index);
    if (b == nullptr) {
      w.U32(0xFFFFFFFFu);
      continue;
    }
    // A chunk at or past the end is the last whole one; a buffer of 0 bytes
    // answers offset 0 and no bytes.
    const int64_t size = std::max(b->m_Size, 0);
    int64_t offset = int64_t{chunk} * kDebugBufferChunk;
    if (offset >= size) offset = size > 0 ? (size - 1) / kDebugBufferChunk * kDebugBufferChunk : 0;
    const int64_t count = b->m_pData != nullptr ? std::clamp<int64_t>(size - offset, 0, kDebugBufferChunk) : 0;
    w.U32(static_cast<uint32_t>(size));
    w.U32(static_cast<uint32_t>(b->m_Type));
    w.U32(static_cast<uint32_t>(b->m_Alignment));
    w.U32(static_cast<uint32_t>(b->m_Position));
    w.U32(static_cast<uint32_t>(offset));
    w.U32(static_cast<uint32_t>(count));
    if (count > 0) w.Raw(b->m_pData + offset, static_cast<size_t>(count));
  }
}

void WriteSetValue(DebugWriter& w, DebugReader& in) {
  const uint32_t kind = in.U32(), index = in.U32(), position = in.U32(), second = in.U32();
  const uint32_t type = in.U32();
  RValue value;
  if (type == 1) {
    const std::string text = in.String();
    RValue_SetStringCopy(&value, text.c_str());
  } else {
    RValue_FromReal(&value, in.F64());
  }
  if (in.Ok()) w.U32(Debug_SetDsValue(kind, index, position, second, &value) ? 1u : 0u);
  RValue_Free(&value);
}

void WriteImages(DebugWriter& w, DebugReader& in) {
  const int32_t n = in.S32();
  if (!in.Ok() || n < 0 || static_cast<uint32_t>(n) > in.Left() / 8) {
    in.Fail();
    return;
  }
  w.U32(static_cast<uint32_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const int32_t id = in.S32();
    const bool isTexture = in.U32() != 0;
    Debug_WriteImage(w, id, isTexture);
  }
}

void ReadCommand(uint32_t command, DebugWriter& w, DebugReader& in, int depth);

void WriteBatch(DebugWriter& w, DebugReader& in, int depth) {
  const int32_t n = in.S32();
  if (!in.Ok() || n < 0 || static_cast<uint32_t>(n) > in.Left() / 4 || depth > 0) {
    in.Fail();  // a batch inside a batch is not a debugger's
    return;
  }
  w.U32(static_cast<uint32_t>(n));
  for (int32_t k = 0; k < n && in.Ok(); ++k) {
    const uint32_t command = static_cast<uint32_t>(in.S32());
    if (!in.Ok()) return;
    w.U32(command);
    ReadCommand(command, w, in, depth + 1);
  }
}

void ReadCommand(uint32_t command, DebugWriter& w, DebugReader& in, int depth) {
  switch (command) {
    case 1: WriteStatus(w, in); break;
    case 7: WriteInstances(w, in); break;
    case 8: WriteStructs(w, in); break;
    case 10: WriteWatches(w, in); break;
    case 11: WriteGameState(w, in); break;
    case 12: WriteArrays(w, in); break;
    case 13: WriteDataStructures(w, in); break;
    case 15: w.U32(static_cast<uint32_t>(g_Link.picked)); break;
    case 16: WriteBuffers(w, in); break;
    case 17: WriteSetValue(w, in); break;
    case 18: WriteImages(w, in); break;
    case 19: WriteBatch(w, in, depth); break;
    default: Log("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command)); break;
  }
}

void SendGameDescription(std::vector<std::vector<uint8_t>>* out) {
  DebugWriter w;
  BeginPacket(w, 2);
  w.U32(0x5645525Fu);  // VER_
  w.U32(kDebugProtocolVersion);
  w.U32(0);  // the OS type
  w.U32(0x434F4445u);  // CODE
  std::vector<const CCode*> codes;
  for (const CCode* c = g_CodeListHead; c != nullptr; c = c->m_next) codes.push_back(c);
  std::reverse(codes.begin(), codes.end());  // list order is newest first
  w.U32(static_cast<uint32_t>(codes.size()));
  for (const CCode* c : codes) {
    w.U32(static_cast<uint32_t>(c->m_index));
    w.String(c->m_name);
  }
  Log("%d code buffers added (%d)\n", static_cast<int32_t>(codes.size()), static_cast<int32_t>(w.Position()));
  Debug_WriteObjects(w);
  Debug_WriteScripts(w);
  w.U32(0x46554E43u);  // FUNC
  const int32_t builtins = Function_Count();
  w.U32(static_cast<uint32_t>(builtins));
  for (int32_t i = 0; i < builtins; ++i) {
    const BuiltinFunction* f = Function_Get(i);
    w.String(f != nullptr ? f->name : nullptr);
  }
  const size_t at = w.Placeholder();
  int32_t names = 0, written = 0;
  names = Variable_SlotNameCount();
  for (int32_t id = 0; id < names; ++id) {
    const char* name = Variable_GetName(100000 + id);
    if (name == nullptr) continue;  // an unnamed slot
    w.S32(100000 + id);
    w.String(name);
    ++written;
  }
  w.Patch(at, static_cast<uint32_t>(written));
  g_DebugNameThreshold = 100000 + names;
  Debug_WriteRoomCodes(w);
  Debug_WriteTimeLines(w);
  EndPacket(w, out);
}

void SendDebugInformation(std::vector<std::vector<uint8_t>>* out) {
  DebugWriter w;
  w.U32(kDebugMagic);
  w.U32(0);
  // The file is read when a debugger asks for it rather than kept from
  // start-up: a run that never meets a debugger holds none of it.
  std::vector<uint8_t> file;
  const std::string& path = g_RunnerGameFiles.debugPath;
  if (!path.empty()) {
    std::ifstream f(path, std::ios::binary);
    if (f) file.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (file.empty() || file.size() > (64u << 20))
    w.U32(0);
  else
    w.Raw(file.data(), file.size());
  w.Patch(4, static_cast<uint32_t>(w.Position()));
  Log("Debug_SendZRDebug: packet size %d\n", static_cast<int32_t>(w.Position()));
  out->push_back(std::move(w.Bytes()));
}

bool ReceiveBreakpoints(DebugReader& in) {
  const uint32_t n = in.U32();
  if (!in.Ok() || n > in.Left() / 16) return false;
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t address = in.U64();
    const uint32_t add = in.U32();
    const uint32_t size = in.U32();
    const uint8_t* condition = in.Take(size);
    if (!in.Ok()) return false;
    if (add != 0)
      Debug_AddBreakpoint(address, condition, size);
    else
      Debug_RemoveBreakpoint(address);
  }
  g_Link.breakpointsReceived = true;
  return true;
}

void Step(int32_t mode) {
  VMContext* ctx = g_VMCurrentContext;
  DebugStepState& s = g_Link.step;
  if (ctx != nullptr) {
    // The line of the instruction where the run stands: a step goes on until
    // another line (the offset past it may already lie on the next line when
    // the run stands on the last instruction of its line).
    const int32_t at = ctx->currentPosition >= 0 ? ctx->currentPosition : ctx->position;
    s.line = VM_MapLineDirective(VM_FindLineInfo(ctx->lineTable, at), ctx->source);
    s.code = ctx->source;
    int32_t depth = 0;
    for (VMContext* c = ctx; c != nullptr; c = c->previous) depth += 1 + c->callDepth;
    s.depth = depth;
  } else {
    s.line = -1;
    s.code = nullptr;
    s.depth = 0;
  }
  g_Link.paused = false;
  s.mode = mode;
  g_PatchesDirty = true;
}

}  // namespace

// ---------------------------------------------------------------- public

bool Debug_IsConnected() { return g_Link.connected; }
bool Debug_IsPaused() { return g_Link.paused; }
const DebugStepState& Debug_StepState() { return g_Link.step; }

bool Debug_ReadCodeBlock(DebugReader& in, DebugCodeBlock* b) {
  b->name = in.String();
  const uint32_t size = in.U32();
  const uint8_t* code = in.Take(size);
  if (code != nullptr) b->code.assign(code, code + size);
  const uint32_t groups = in.U32();
  for (uint32_t g = 0; g < groups && in.Ok(); ++g) {
    DebugCodeBlock::Var v;
    v.name = in.String();
    const uint32_t count = in.U32();
    for (uint32_t k = 0; k < count && in.Ok(); ++k) {
      const uint32_t kind = in.U32(), offset = in.U32();
      v.uses.emplace_back(kind, offset);
    }
    b->variables.push_back(std::move(v));
  }
  const uint32_t fgroups = in.U32();
  for (uint32_t g = 0; g < fgroups && in.Ok(); ++g) {
    DebugCodeBlock::Fn f;
    f.name = in.String();
    const uint32_t count = in.U32();
    for (uint32_t k = 0; k < count && in.Ok(); ++k) f.offsets.push_back(in.U32());
    b->functions.push_back(std::move(f));
  }
  const uint32_t strings = in.U32();
  for (uint32_t k = 0; k < strings && in.Ok(); ++k) b->strings.push_back(in.String());
  const uint32_t locals = in.U32();
  for (uint32_t k = 0; k < locals && in.Ok(); ++k) b->locals.push_back(in.U32());
  return in.Ok();
}

namespace {

// The self and other of watches while no script runs: an instance of object 0
// at (0, 0) with id 0, in no room, made on first use and kept (what a watch sets
// on it stays for the next). The keep-alive container holds it; when the
// globals were released and made again (a new game) it is made anew.
CInstance* WatchInstance() {
  Link& l = g_Link;
  if (l.watchInstance != nullptr && g_KeepAliveContainer != nullptr && g_KeepAliveContainer->Contains(l.watchInstance))
    return l.watchInstance;
  l.watchInstance = nullptr;
  if (g_KeepAliveContainer == nullptr) return nullptr;
  l.watchInstance = new CInstance(0.0f, 0.0f, 0, 0, false);
  GC_AddGlobalObject(l.watchInstance);
  return l.watchInstance;
}

// Links and runs a debugger's code block where the interpreter stands (its
// self, other and locals; the watch instance when no script runs). False when
// it cannot run or its run raised an error.
bool RunBlock(DebugCodeBlock& block, bool watch, RValue* result) {
  RValue_Free(result);
  RValue_SetUndefined(result);
  if (block.code.size() < 4 || block.code.size() % 4 != 0 || block.code.size() > kVMMaxCodeSize || !LinkBlock(block, watch))
    return false;
  // The bytecode is outside input: the interpreter's checks come first.
  const uint32_t length = static_cast<uint32_t>(block.code.size());
  uint8_t* bytes = static_cast<uint8_t*>(MM_ALLOC(length));
  std::memcpy(bytes, block.code.data(), length);
  std::string why;
  BytecodeCheck check;
  if (!Bytecode_Check(bytes, length, {0}, Bytecode_CurrentEnvironment(), &check, &why)) {
    MM_FREE(bytes);
    return false;
  }
  CCode code(0, 0);
  code.m_name = "watch";
  auto* buffer = new VMBuffer;
  buffer->m_code = bytes;
  buffer->m_size = length;
  code.m_bytecode = buffer;
  VMContext* ctx = g_VMCurrentContext;
  CInstance* detached = ctx == nullptr ? WatchInstance() : nullptr;
  CInstance* self = ctx != nullptr ? ctx->self : detached;
  CInstance* other = ctx != nullptr ? ctx->other : detached;
  ZRObjectBase* locals = ctx != nullptr ? ctx->locals : nullptr;
  const int32_t savedMode = g_Link.step.mode;
  const bool savedEvaluating = g_Link.evaluating;
  g_Link.step.mode = -1;
  g_Link.evaluating = true;
  bool failed = false;
  {
    ScopedErrorSuppression quiet;
    try {
      VM_ExecCode(&code, self, other, result, locals, 0, nullptr);
    } catch (...) {
      failed = true;
    }
    failed = failed || quiet.ErrorSeen();
  }
  g_Link.step.mode = savedMode;
  g_Link.evaluating = savedEvaluating;
  return !failed;
}

}  // namespace

void Debug_EvaluateWatch(DebugCodeBlock& block, RValue* result) {
  if (!RunBlock(block, true, result)) Unable(result);
}

bool Debug_AddBreakpoint(uint64_t address, const uint8_t* condition, uint32_t size) {
  // Only an instruction word of a loaded bytecode block takes a breakpoint.
  bool inside = false;
  uint32_t word = 0;
  for (const CCode* c = g_CodeListHead; c != nullptr && !inside; c = c->m_next) {
    const VMBuffer* b = c->m_bytecode;
    if (b == nullptr || b->m_code == nullptr) continue;
    const uint64_t base = reinterpret_cast<uint64_t>(b->m_code);
    if (address >= base && address + 4 <= base + b->m_size && (address - base) % 4 == 0) {
      inside = true;
      std::memcpy(&word, b->m_code + (address - base), 4);
    }
  }
  if (!inside) return false;
  for (int32_t i = 0; i < kDebugBreakpointSlots - 1; ++i)
    if (g_Link.breakpoints[i].address == address) return true;
  for (int32_t i = 0; i < kDebugBreakpointSlots - 1; ++i) {
    Breakpoint& b = g_Link.breakpoints[i];
    if (b.address != 0xFFFFFFFFu) continue;
    b.address = address;
    b.savedWord = word;
    b.condition.assign(condition, condition + (condition != nullptr ? size : 0));
    g_PatchesDirty = true;
    return true;
  }
  return false;
}

bool Debug_RemoveBreakpoint(uint64_t address) {
  for (int32_t i = 0; i < kDebugBreakpointSlots - 1; ++i) {
    Breakpoint& b = g_Link.breakpoints[i];
    if (b.address != address) continue;
    b = Breakpoint();
    g_PatchesDirty = true;
    return true;
  }
  return false;
}

void Debug_ClearBreakpoints() {
  for (Breakpoint& b : g_Link.breakpoints) b = Breakpoint();
  g_PatchesDirty = true;
}

int32_t Debug_BreakpointCount() {
  int32_t n = 0;
  for (const Breakpoint& b : g_Link.breakpoints) n += b.address != 0xFFFFFFFFu ? 1 : 0;
  return n;
}

bool Debug_ProcessPacket(const uint8_t* bytes, size_t size, std::vector<std::vector<uint8_t>>* out) {
  if (size < 16 || size > kMaxDebugPacket) return false;
  DebugReader head(bytes, size);
  if (head.U32() != kDebugMagic || head.U32() != kDebugInWord || head.U32() != size) return false;
  const uint32_t command = head.U32();
  DebugReader in(bytes + 16, size - 16);
  switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19: {
      DebugWriter w;
      BeginPacket(w, command);
      ReadCommand(command, w, in, 0);
      if (!in.Ok()) return false;  // the body did not hold what its counts announced
      EndPacket(w, out);
      return true;
    }
    case 2: SendGameDescription(out); return true;
    case 3: SetPaused(true); return true;
    case 4:
      SetPaused(false);
      g_Link.step.mode = -1;
      g_PatchesDirty = true;
      return true;
    case 6: {
      const uint32_t mode = in.U32();
      if (!in.Ok()) return false;
      if (mode <= 2) Step(static_cast<int32_t>(mode));
      return true;
    }
    case 9: return ReceiveBreakpoints(in);
    case 14:
      g_Link.breakpointsOff = true;
      g_PatchesDirty = true;
      g_RunState.roomCode = kRoomCodeRestart;  // the restart itself logs "Game restarted"
      if (g_Link.paused) SetPaused(false);
      return true;
    case 15: {
      DebugWriter w;
      BeginPacket(w, 15);
      w.U32(static_cast<uint32_t>(g_Link.picked));
      EndPacket(w, out);
      return true;
    }
    case 20:
      Log("Got Debugger quit command\n");
      g_Link.quitRequested = true;
      return true;
    case 21: SendDebugInformation(out); return true;
    default:
      Log("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
      return true;
  }
}

namespace {

bool DebuggerPacket(zrSocket* client, const uint8_t* bytes, size_t size) {
  std::vector<std::vector<uint8_t>> replies;
  const bool ok = Debug_ProcessPacket(bytes, size, &replies);
  // What the system does not take at once waits in the client's queue and goes
  // out as the debugger reads (the server sends it on each pass).
  for (const auto& r : replies)
    if (client->Send(r.data(), r.size()) < 0) return false;
  return ok;
}

}  // namespace

bool Debug_StartServer(uint16_t port) {
  if (g_Link.server != nullptr) return true;
  g_DebuggerServerHooks = DebuggerServerHooks{DebuggerPacket, DebuggerLoggedIn, DebuggerGone};
  auto* server = new zrServer(false);
  NetworkLock lock;
  // One debugger at a time: a second one is refused.
  if (server->Create(eSocketType_tcp, port, 1, true) != 0) {
    Log("Debugger: cannot listen on port %d\n", port);
    server->Destroy();
    delete server;
    return false;
  }
  g_Link.server = server;
  InstallHooks(true);
  Log("Debugger: listening on 127.0.0.1:%d\n", Debug_ServerPort());
  return true;
}

uint16_t Debug_ServerPort() {
  return g_Link.server != nullptr && g_Link.server->listener ? static_cast<uint16_t>(g_Link.server->listener->port) : 0;
}
bool Debug_ServerOpen() { return g_Link.server != nullptr; }

void Debug_StopServer() {
  Debug_StopThread();
  if (g_Link.connected) DebuggerGone();
  if (g_Link.server != nullptr) {
    NetworkLock lock;
    g_Link.server->Destroy();  // the debugger's client with it
    delete g_Link.server;
    g_Link.server = nullptr;
  }
  DestroyPingSocket();
  g_Link.pingAddress.clear();
  g_Link.pingPort = 0;
  g_Link.waiting = false;
  g_Link.breakpointsReceived = false;
  g_Link.picked = -1;
  g_Link.quitRequested = false;
  g_Link.paused = false;
  g_Link.step = DebugStepState();
  g_Link.fpsHistory.clear();
  Debug_ClearBreakpoints();
  ApplyPatches();
  InstallHooks(false);
  Debug_ForgetHandles();
}


namespace {

// "KVS:Ping" as one framed datagram to the debugger's address.
void Ping() {
  Link& l = g_Link;
  NetworkLock lock;
  l.lastPing = Clock_NowMicros();
  Log("PingIP %s Port:%d\n", l.pingAddress.c_str(), l.pingPort);
  zrSocket* socket = l.pingSocket >= 0 && l.pingSocket < kSocketTableSize ? g_SocketSlots[l.pingSocket].socket : nullptr;
  if (socket == nullptr) return;
  const int32_t sent = socket->SendTo(l.pingAddress.c_str(), l.pingPort, "KVS:Ping", 8, true);
  Log("---sent= %d\n", sent);
}

// The modal dialogs' thread: it serves the link while the main thread waits
// inside a dialog, until it is told to end.
struct DebuggerThread {
  CThread thread;
  Mutex mutex{"TermMutex"};
  bool terminate = false;
};
DebuggerThread* g_DebuggerThread = nullptr;

int64_t DebuggerThreadProc(void* argument) {
  auto* t = static_cast<DebuggerThread*>(argument);
  for (;;) {
    if (!g_Link.inService) Poll();
    t->mutex.Lock();
    const bool end = t->terminate;
    t->mutex.Unlock();
    if (end) return 0;
    Thread_Sleep(16);
  }
}

}  // namespace

void (*g_DebugMouseInRoom)(int32_t* x, int32_t* y) = nullptr;
void (*g_DebugBringToFront)() = nullptr;

void Debug_PickInstance() {
  Link& l = g_Link;
  const bool down = IO_Button_Down(1, 0);
  const bool pressed = down && !l.lastButton;
  l.lastButton = down;
  if (!pressed) return;
  l.picked = -1;
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  int32_t x = IO_GetDeviceMouseX(0), y = IO_GetDeviceMouseY(0);
  if (g_DebugMouseInRoom != nullptr) g_DebugMouseInRoom(&x, &y);
  constexpr uint32_t kGone = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DEFERRED_DESTROY;
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) {
    if ((i->m_instanceFlags & kGone) != 0) continue;
    if (Collision_InstancePoint(i, static_cast<float>(x), static_cast<float>(y), true)) {
      l.picked = i->m_id;
      return;
    }
  }
}

int32_t Debug_PickedInstance() { return g_Link.picked; }

bool Debug_SetPingTarget(const char* address, uint16_t port) {
  Link& l = g_Link;
  if (l.server == nullptr || address == nullptr || address[0] == 0 || port == 0) return false;
  DestroyPingSocket();
  if (!g_network_started) Network_Startup();
  NetworkLock lock;
  const int32_t slot = Network_AllocSocketSlot();
  if (slot < 0) return false;
  auto* socket = new zrSocket(eSocketType_udp);
  socket->id = slot;
  g_SocketSlots[slot].socket = socket;
  socket->Create();
  l.pingSocket = slot;
  l.pingAddress = address;
  l.pingPort = port;
  l.lastPing = Clock_NowMicros() - 500001;  // the first service pings
  l.ping = true;
  return true;
}

int32_t Debug_PingSocket() { return g_Link.pingSocket; }

void Debug_WaitForDebugger() {
  Link& l = g_Link;
  if (l.server == nullptr) return;
  l.waiting = true;
  Log("...Waiting for debugger to connect...\n");
  l.paused = true;
  Log("Waiting for debugger to connect...\n");
  while ((l.waiting || !l.breakpointsReceived) && l.server != nullptr && !g_RunState.quitRequested) {
    // The paused loop inside the service returns on a resume; until a debugger
    // connects, the service returns at once.
    Debug_NetworkUpdate();
    if (!l.connected) {
      Run_ProcessMessages();
      Clock_Sleep(16000, false);
    }
  }
  l.waiting = false;
}

bool Debug_IsWaiting() { return g_Link.waiting; }

void Debug_StartThread() {
  if (g_Link.server == nullptr || !g_Link.connected) return;
  Profiler::SetPaused(true);
  if (g_DebuggerThread != nullptr) return;
  g_DebuggerThread = new DebuggerThread;
  if (!g_DebuggerThread->thread.Start(DebuggerThreadProc, g_DebuggerThread, "Debugger Thread", CTHREAD_PRIORITY_NORMAL)) {
    delete g_DebuggerThread;
    g_DebuggerThread = nullptr;
  }
}

void Debug_StopThread() {
  if (g_DebuggerThread == nullptr) return;
  Profiler::SetPaused(false);
  DebuggerThread* t = g_DebuggerThread;
  t->mutex.Lock();
  t->terminate = true;
  t->mutex.Unlock();
  t->thread.Join();
  delete t;
  g_DebuggerThread = nullptr;
}

bool Debug_ThreadRunning() { return g_DebuggerThread != nullptr; }

void Debug_CaptureConsole(const char* text) {
  Link& l = g_Link;
  if (text == nullptr) return;
  const size_t n = std::strlen(text);
  std::lock_guard<std::mutex> lock(l.captureMutex);
  // Whole texts only, and the buffer's terminating zero within its capacity.
  if (l.captured.size() + n + 1 >= kCaptureCapacity - 1) return;
  l.captured.append(text, n);
}

bool Debug_WaitWhilePaused() {
  g_Link.paused = true;
  const bool wasInService = g_Link.inService;
  g_Link.inService = true;
  bool stepped = false;
  while (g_Link.paused && g_Link.server != nullptr && !g_RunState.quitRequested) {
    Debug_PickInstance();
    g_Link.lastService = Clock_NowMicros();
    Poll();
    if (g_Link.step.mode >= 0) {
      stepped = true;
      break;
    }
    Run_ProcessMessages();
    Clock_Sleep(2000, false);
  }
  g_Link.inService = wasInService;
  return stepped;
}

void Debug_NetworkUpdate() {
  Link& l = g_Link;
  if (l.server == nullptr || l.inService) return;
  l.inService = true;
  l.lastService = Clock_NowMicros();
  Poll();
  // A restart the debugger asked for has happened: its breakpoints count again.
  if (l.breakpointsOff && g_RunState.roomCode != kRoomCodeRestart) {
    l.breakpointsOff = false;
    g_PatchesDirty = true;
  }
  l.inService = false;
  // The game waited for a debugger, which has let it go.
  if (l.waiting && !l.paused && l.connected) l.waiting = false;
  if (l.ping && Clock_NowMicros() - l.lastPing > 500000) Ping();
  if (l.paused) {
    Debug_PickInstance();
    if (l.paused) Debug_WaitWhilePaused();
  }
  if (g_PatchesDirty) ApplyPatches();
  if (l.fpsHistory.size() < 128) l.fpsHistory.push_back(g_RunPacing.realFps);
  if (!l.connected && l.quitRequested) {
    Log("Killing debug server\n");
    Debug_StopServer();
  }
}

// ---------------------------------------------------------------- stopping the interpreter
//
// A breakpoint, and every instruction while a step is under way, is taken over
// in the prepared copy of its bytecode: the instruction's handler becomes the
// debugger's (DebugHandler) and the dispatch loop runs it through its handler,
// with no inline form (neither its own nor one of the few instructions before
// it that could run it as part of theirs). The bytecode itself stays as
// loaded, so that what the debugger reads, and every later check of the code,
// sees the real instructions. The handlers and forms as prepared are kept
// aside, to run the instruction once the debugger lets it go and to be put
// back. Nothing is taken over while no breakpoint is set and no step runs: the
// interpreter then runs exactly as without a debugger.

namespace {

// An inline form runs at most this many instructions as one.
constexpr uint32_t kFusedReach = 8;

struct TakenOver {
  const uint8_t* code = nullptr;  // the bytecode the copy was prepared from
  std::vector<VMHandler> handlers;
  std::vector<const void*> labels;
};
std::unordered_map<VMPrepared*, TakenOver>& Taken() {
  static std::unordered_map<VMPrepared*, TakenOver> t;
  return t;
}

uint8_t* DebugHandler(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);

TakenOver& TakeOver(VMPrepared* p) {
  auto [it, added] = Taken().try_emplace(p);
  if (added) {
    it->second.code = p->owner != nullptr ? p->owner->m_code : nullptr;
    it->second.handlers.assign(p->handlers, p->handlers + p->instructionCount);
    it->second.labels.assign(p->formLabels, p->formLabels + p->instructionCount);
  }
  return it->second;
}

void ApplyPatches() {
  g_PatchesDirty = false;
  // The prepared copies of the code that exists now (a copy of code freed
  // since was freed with it).
  std::unordered_set<VMPrepared*> live;
  for (const CCode* c = g_CodeListHead; c != nullptr; c = c->m_next)
    if (c->m_bytecode != nullptr && c->m_bytecode->m_prepared != nullptr) live.insert(VMBuffer_Prepared(c->m_bytecode));
  for (auto& [p, t] : Taken()) {
    // Only the copy that was taken over (not one made since at its address).
    if (live.count(p) == 0 || p->instructionCount != t.handlers.size() || p->owner == nullptr || p->owner->m_code != t.code)
      continue;
    std::copy(t.handlers.begin(), t.handlers.end(), p->handlers);
    std::copy(t.labels.begin(), t.labels.end(), p->formLabels);
  }
  Taken().clear();
  const Link& l = g_Link;
  if (l.server == nullptr) return;
  const bool stepping = l.step.mode >= 0;
  const bool breaking = !l.breakpointsOff && Debug_BreakpointCount() > 0;
  if (!stepping && !breaking) return;
  const void* const plain = VM_FormLabels()[0];  // form 0: the handler alone
  for (CCode* c = g_CodeListHead; c != nullptr; c = c->m_next) {
    VMBuffer* b = c->m_bytecode;
    if (b == nullptr || b->m_code == nullptr || b->m_size == 0) continue;
    const uint64_t base = reinterpret_cast<uint64_t>(b->m_code);
    bool wanted = stepping;
    for (int32_t i = 0; i < kDebugBreakpointSlots - 1 && !wanted && breaking; ++i) {
      const uint64_t a = l.breakpoints[i].address;
      wanted = a != 0xFFFFFFFFu && a >= base && a < base + b->m_size;
    }
    if (!wanted) continue;
    // Code that has not run yet is prepared now, so that its first run stops.
    std::string error;
    if (!VMBuffer_Prepare(b, c->m_isScript, &error)) continue;
    VMPrepared* p = VMBuffer_Prepared(b);
    if (p == nullptr || p->instructionCount == 0) continue;
    TakenOver& t = TakeOver(p);
    (void)t;
    if (stepping) {
      for (uint32_t k = 0; k < p->instructionCount; ++k) {
        p->handlers[k] = DebugHandler;
        p->formLabels[k] = plain;
      }
      continue;
    }
    for (int32_t i = 0; i < kDebugBreakpointSlots - 1; ++i) {
      const uint64_t a = l.breakpoints[i].address;
      if (a == 0xFFFFFFFFu || a < base || a >= base + b->m_size) continue;
      const uint32_t index = p->indexMap[(a - base) / 4];
      if (index >= p->instructionCount) continue;
      p->handlers[index] = DebugHandler;
      for (uint32_t k = index >= kFusedReach ? index - kFusedReach : 0; k <= index; ++k) p->formLabels[k] = plain;
    }
  }
}

// The call depth over every run, as the step records it.
int32_t DepthOf(const VMContext* ctx) {
  int32_t depth = 0;
  for (const VMContext* c = ctx; c != nullptr; c = c->previous) depth += 1 + c->callDepth;
  return depth;
}

// Whether the step under way ends before the instruction where `ctx` stands.
bool StepArrives(const VMContext* ctx) {
  const DebugStepState& s = g_Link.step;
  if (ctx->source == nullptr) return false;
  const int32_t line = VM_MapLineDirective(VM_FindLineInfo(ctx->lineTable, ctx->currentPosition), ctx->source);
  if (ctx->source == s.code && line == s.line) return false;
  if (s.mode == 0) return true;
  if (DepthOf(ctx) > s.depth) return false;
  if (s.mode == 2 && ctx->source == s.code) return false;
  return true;
}

// Whether a breakpoint's condition holds: a run that raised an error stops too.
bool ConditionHolds(const std::vector<uint8_t>& condition) {
  if (condition.empty()) return true;
  DebugReader in(condition.data(), condition.size());
  DebugCodeBlock block;
  if (!Debug_ReadCodeBlock(in, &block)) return true;
  RValue result;
  RValue_SetUndefined(&result);
  const bool ran = RunBlock(block, false, &result);
  // The payload's 64 bits read as a double, whatever its kind: a real or a
  // boolean above 0.5 holds, an integer is judged by its bits (1 does not hold).
  double value;
  std::memcpy(&value, &result.v64, 8);
  RValue_Free(&result);
  return !ran || value > 0.5;
}

uint8_t* DebugHandler(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  // The instruction as prepared: run once the debugger lets it go.
  VMPrepared* p = VMBuffer_Prepared(ctx->buffer);
  const uint32_t index = static_cast<uint32_t>(ctx->instructionIndex - 1);
  VMHandler original = nullptr;
  auto it = Taken().find(p);
  if (it != Taken().end() && index < it->second.handlers.size()) original = it->second.handlers[index];
  if (original == nullptr || original == DebugHandler) original = VM_HandlerFor(word, operand, Bytecode_CurrentEnvironment());
  Link& l = g_Link;
  if (!l.evaluating && l.server != nullptr) {
    bool stop = false;
    if (l.step.mode >= 0 && StepArrives(ctx)) {
      stop = true;
      l.step.mode = -1;
      g_PatchesDirty = true;
    }
    if (!stop && !l.breakpointsOff) {
      const uint64_t at = reinterpret_cast<uint64_t>(ctx->bytecode + ctx->currentPosition);
      for (int32_t i = 0; i < kDebugBreakpointSlots - 1; ++i) {
        if (l.breakpoints[i].address != at) continue;
        const std::vector<uint8_t> condition = l.breakpoints[i].condition;
        stop = ConditionHolds(condition);
        break;
      }
    }
    if (stop) {
      Profiler::SetPaused(true);
      Debug_WaitWhilePaused();
    }
  }
  // (Not while a watch runs: its code object goes when it ends.)
  if (g_PatchesDirty && !l.evaluating) ApplyPatches();
  return original(word, sp, operand, ctx);
}

// A break instruction in the bytecode itself: the game is held there.
uint8_t* BreakWord(uint32_t, uint8_t* sp, const uint8_t*, VMContext*) {
  Link& l = g_Link;
  if (!l.evaluating && l.server != nullptr && !l.breakpointsOff) {
    Profiler::SetPaused(true);
    Debug_WaitWhilePaused();
  }
  if (g_PatchesDirty && !l.evaluating) ApplyPatches();
  return sp;
}

// An error the error reporter would show: the game waits in the debugger, which
// reads the report with the held state. An error raised while the link itself
// runs (a command, a watch) is not held: the link cannot wait inside itself.
void HoldOnError(const char* report) {
  Link& l = g_Link;
  if (l.inService || l.evaluating || l.server == nullptr) return;
  l.pendingError = report;
  l.step.mode = -1;
  g_PatchesDirty = true;
  Profiler::SetPaused(true);
  Debug_WaitWhilePaused();
  l.pendingError.clear();
  if (g_PatchesDirty && !l.evaluating) ApplyPatches();
}

// A long run serves the link twice a second.
void ServiceFromScript() {
  if (g_Link.inService || Clock_NowMicros() - g_Link.lastService < 500000) return;
  Debug_NetworkUpdate();
}

void InstallHooks(bool on) {
  g_VMDebugBreak = on ? BreakWord : nullptr;
  g_VMDebugService = on ? ServiceFromScript : nullptr;
}

}  // namespace
