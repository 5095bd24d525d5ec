// The interpreter's runs, frames, calls, returns, exceptions and the dispatch.
// The operator handlers are in Code_VMOps.cpp, the variable, call, with and
// break handlers in Code_VMVars.cpp.
#include "DU_Vodire/Files/Code/Code_VM.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_VMInternal.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "DU_Vodire/Platform/RefCountedString.h"

VMContext* g_VMCurrentContext = nullptr;
RValue* g_VMArguments = nullptr;
int32_t g_VMArgumentCount = 0;
int32_t g_VMRunDepth = 0;
uint64_t g_VMBranchCount = 0;
uint64_t g_VMBranchLimit = UINT64_MAX;
uint32_t g_VMReturnCount = 0;
bool g_VMTrace = false;
bool g_VMIgnoreBadRefs = false;
void (*g_pVMStackOverflowBox)(const char* codeName) = nullptr;
VMHandler g_VMDebugBreak = nullptr;
void (*g_VMDebugService)() = nullptr;

namespace {

std::vector<const char*>& Strings() {
  static auto* strings = new std::vector<const char*>();
  return *strings;
}

// Pooled stack blocks of the first size (kept for the whole program, never
// destroyed at exit).
std::vector<uint8_t*>& StackPool() {
  static auto* pool = new std::vector<uint8_t*>();
  return *pool;
}

// A stack block aligned to 16 bytes (the values on it need 8); the memory
// manager's block address is kept in the 8 bytes before it.
uint8_t* StackAlloc(int32_t size) {
  auto* raw = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(size) + 24));
  auto* block = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 8 + 15) & ~uintptr_t{15});
  std::memcpy(block - 8, &raw, sizeof raw);
  return block;
}

uint8_t* StackTake(int32_t size) {
  std::vector<uint8_t*>& pool = StackPool();
  if (size == kVMStackSize && !pool.empty()) {
    uint8_t* block = pool.back();
    pool.pop_back();
    return block;
  }
  return StackAlloc(size);
}

void StackGive(uint8_t* block, int32_t size) {
  if (block == nullptr) return;
  std::vector<uint8_t*>& pool = StackPool();
  if (size == kVMStackSize && pool.size() < 16) {
    pool.push_back(block);
    return;
  }
  uint8_t* raw;
  std::memcpy(&raw, block - 8, sizeof raw);
  MM_FREE(raw);
}

struct VMTryRecordImpl;

}  // namespace

struct VMTryRecord {
  VMTryRecord* previous;
  CInstance* self;
  CInstance* other;
  int32_t resume;  // distance of the resume position from the top of the block
  int32_t catchOffset;
  int32_t finallyOffset;
  uint32_t withDepth;
  int32_t containerDepth;
};

void VM_SetStrings(std::vector<const char*> strings) { Strings() = std::move(strings); }
const std::vector<const char*>& VM_Strings() { return Strings(); }

BytecodeEnvironment Bytecode_CurrentEnvironment() {
  BytecodeEnvironment env;
  env.stringCount = static_cast<uint32_t>(Strings().size());
  env.builtinCount = g_BuiltinCount;
  int32_t id = -1;
  if (g_BuiltinCount > 0 && Function_Find("@@try_hook@@", &id) && id >= 0 && id < g_BuiltinCount) env.tryHookId = id;
  return env;
}

ZRObjectBase* Locals_Create(int32_t count) {
  if (count < 1) return nullptr;
  ZRObjectBase* locals = ZRObjectBase::AllocPooled(count, VALUE_UNSET, OBJECT_KIND_STRUCT);
  locals->m_className = "Locals";
  return locals;
}

namespace vm {

void FreeLocals(ZRObjectBase* locals) {
  if (locals == nullptr) return;
  if (GC_IsEnabled()) GC_RemoveFromRememberedSets(locals);
  locals->Reclaim(false);
}

void Stop(VMContext* ctx) {
  ctx->stopped = true;
  ctx->position = ctx->codeSize;
  ctx->instructionIndex = 0;
}

inline VMFrame* FrameAt(VMContext* ctx, int32_t distance) {
  return distance < 0 ? nullptr : reinterpret_cast<VMFrame*>(ctx->Top() - distance);
}
inline int32_t DistanceOf(VMContext* ctx, const void* p) {
  return p == nullptr ? -1 : static_cast<int32_t>(ctx->Top() - static_cast<const uint8_t*>(p));
}

// The marker of a frame the dispatch loop pushed for a call that leaves its
// caller's state as it is (the same code, neither locals nor cell slots on
// either side): only the return position, the caller's argument count and
// the link are written; the rest is written with the stack-trace entries,
// before anything but an inline form runs (WriteFrames).
constexpr uint32_t kVMShortFrameMarker = 0xAABBCCDEu;

inline void CheckMarker(const VMFrame* frame) {
  if (frame == nullptr || frame->marker != kVMFrameMarker) {
    std::fprintf(stderr, "interpreter frame without its marker: the operand stack is corrupt\n");
    std::abort();
  }
}

// The stack-trace entry of the code running at the current call depth.
__attribute__((noinline)) void AddTraces(VMContext* ctx, size_t depth) {
  while (ctx->traces.size() <= depth) ctx->traces.push_back(new StackTraceFrame());
}
inline void PushTrace(VMContext* ctx, const char* name) {
  const size_t depth = static_cast<size_t>(ctx->callDepth);
  if (__builtin_expect(ctx->traces.size() <= depth, 0)) AddTraces(ctx, depth);
  // StackTraceFrame_Push, written out.
  StackTraceFrame* frame = ctx->traces[depth];
  frame->previous = g_StackTraceHead;
  frame->name = name != nullptr ? name : "<unknown>";
  frame->line = -1;
  g_StackTraceHead = frame;
}
inline void RestoreTrace(VMContext* ctx) {
  g_StackTraceHead = ctx->traces.empty() ? ctx->savedTraceHead : ctx->traces[static_cast<size_t>(ctx->callDepth)];
}

// Grows the stack block so that `need` bytes are free below sp.
uint8_t* EnsureStack(uint8_t* sp, VMContext* ctx, uint32_t need) {
  if (sp - ctx->stack >= static_cast<ptrdiff_t>(need) + 1024) return sp;
  int64_t size = ctx->stackSize;
  const int64_t used = ctx->Top() - sp;
  // Growth by half the block at least, so that a deep recursion copies the
  // block a few times rather than once per 16384 bytes.
  while (size - used < static_cast<int64_t>(need) + 1024) size += std::max<int64_t>(kVMStackGrowth, (size / 2) & ~int64_t{15});
  if (size > kVMStackLimit && used + static_cast<int64_t>(need) + 1024 <= kVMStackLimit) size = kVMStackLimit;
  if (size > kVMStackLimit) {
    const char* name = ctx->name != nullptr ? ctx->name : "<unknown>";
    Stop(ctx);
    ZRError("Stack overflow detected - %s", name);
    return sp;
  }
  const int32_t delta = static_cast<int32_t>(size) - ctx->stackSize;
  uint8_t* block = StackAlloc(static_cast<int32_t>(size));
  std::memset(block, 0, static_cast<size_t>(delta));
  std::memcpy(block + delta, ctx->stack, static_cast<size_t>(ctx->stackSize));
  const ptrdiff_t move = (block + delta) - ctx->stack;
  auto inside = [&](const void* p) {
    return p != nullptr && static_cast<const uint8_t*>(p) >= ctx->stack && static_cast<const uint8_t*>(p) <= ctx->Top();
  };
  sp += move;
  ctx->frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(ctx->frame) + move);
  if (inside(ctx->arguments)) ctx->arguments = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(ctx->arguments) + move);
  if (inside(g_VMArguments)) g_VMArguments = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(g_VMArguments) + move);
  if (inside(ctx->callArguments)) ctx->callArguments += move;
  StackGive(ctx->stack, ctx->stackSize);
  ctx->stack = block;
  ctx->stackSize = static_cast<int32_t>(size);
  return sp;
}

// Points the context at a buffer and the arrays of its prepared copy.
__attribute__((always_inline)) inline void UseBuffer(VMContext* ctx, VMBuffer* buffer, const VMPrepared* p) {
  ctx->buffer = buffer;
  ctx->bytecode = buffer->m_code;
  ctx->codeSize = static_cast<int32_t>(buffer->m_size);
  ctx->handlers = p->handlers;
  ctx->fastOps = p->fastOps;
  ctx->formLabels = p->formLabels;
  ctx->localSlots = p->localSlots;
  ctx->indexMap = p->indexMap;
  ctx->callSlots = p->callSlots;
  ctx->callTargets = p->callTargets;
}

// Takes the prepared arrays of the context's buffer.
bool TakeBuffer(VMContext* ctx, VMBuffer* buffer, uint32_t start) {
  std::string error;
  if (!VMBuffer_Prepare(buffer, start, &error)) {
    const char* name = ctx->name != nullptr ? ctx->name : "<unknown>";
    Stop(ctx);
    ZRError("Bytecode of %s refused: %s", name, error.c_str());
    return false;
  }
  UseBuffer(ctx, buffer, VMBuffer_Prepared(buffer));
  return true;
}

// Whether the buffer's prepared copy covers the entry (nothing to check).
inline bool PreparedFor(const VMBuffer* buffer, uint32_t start) {
  VMPrepared* p = VMBuffer_Prepared(buffer);
  if (p == nullptr) return false;
  if (p->lastEntry == start) return true;
  for (const uint32_t e : p->entries)
    if (e == start) {
      p->lastEntry = start;
      return true;
    }
  return false;
}

// A new run of local cell slots for code of the prepared copy, above the
// caller's (all empty).
inline void BeginLocalCells(VMContext* ctx, const VMPrepared* p, uint32_t base) {
  const uint32_t count = p->localSlotCount;
  if (ctx->cellStack.size() < base + count) ctx->cellStack.resize(base + count);
  for (uint32_t k = 0; k < count; ++k) ctx->cellStack[base + k] = nullptr;
  ctx->cellBase = base;
  ctx->cellCount = count;
  ctx->localCells = ctx->cellStack.data() + base;
}

inline uint32_t StartOf(const CCode* code) {
  // In bytecode mode the code object's is-script field holds the entry's start offset.
  return code->m_isScript;
}

// The counted values among the arguments from `from` to `end` (the plain ones
// stay as they are).
__attribute__((noinline)) void ReleaseCountedArguments(RValue* from, RValue* end) {
  for (RValue* a = from; a < end; ++a) {
    if (RValue_IsCountedKind(a->kind)) {
      RValue_FreeCounted(a);
      RValue_SetUndefined(a);
    }
  }
}

// A return's release of its arguments: the scan for a counted value in line,
// the release (rare in the loop's returns) out of line.
inline void ReleaseReturnArguments(RValue* args, uint32_t count) {
  RValue* a = args;
  RValue* const end = args + count;
  while (a < end && !RValue_IsCountedKind(a->kind)) ++a;
  if (__builtin_expect(a < end, 0)) ReleaseCountedArguments(a, end);
}

void ReleaseArguments(RValue* args, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (RValue_IsCountedKind(args[i].kind)) RValue_FreeCounted(&args[i]);
    RValue_SetUndefined(&args[i]);
  }
}

// Restores the caller from the current frame (VM_PopFrame steps 2 to 8); returns
// the address past the callee's arguments.
__attribute__((always_inline)) inline uint8_t* PopFrameRestoreInline(VMContext* ctx) {
  VMFrame* f = ctx->frame;
  CheckMarker(f);
  ++g_VMReturnCount;
  const uint32_t calleeArgs = ctx->argumentCount;
  uint8_t* end = reinterpret_cast<uint8_t*>(f) + sizeof(VMFrame) + 16 * calleeArgs;
  if (f->callerBuffer == nullptr) return end;  // the bottom frame
  --ctx->callDepth;
  if (ctx->localsBorrowed == 0 && ctx->locals != nullptr) FreeLocals(ctx->locals);
  ctx->locals = f->callerLocals;
  ctx->localsBorrowed = f->callerLocalsBorrowed;
  ctx->self = f->callerSelf;
  ctx->other = f->callerOther;
  ctx->position = static_cast<int32_t>(f->returnPosition);
  // Name, source and line table are always those of the running code object
  // (set together with it), so the frame keeps the code only.
  // (A call within one code object, or one buffer, leaves them as they are.)
  CCode* callerCode = f->callerCode;
  if (ctx->code != callerCode) {
    ctx->code = callerCode;
    ctx->lineTable = callerCode->m_debugInfo;
    ctx->source = callerCode->m_source;
    ctx->name = callerCode->m_name;
  }
  VMBuffer* buffer = f->callerBuffer;
  if (ctx->buffer != buffer) UseBuffer(ctx, buffer, VMBuffer_Prepared(buffer));
  ctx->instructionIndex = static_cast<int32_t>(f->returnIndex);
  while (f->tryRecord != nullptr) {
    VMTryRecord* r = f->tryRecord;
    f->tryRecord = r->previous;
    delete r;
  }
  for (uint32_t i = 0; i < calleeArgs; ++i) {  // ReleaseArguments, inline
    RValue* a = &ctx->arguments[i];
    if (RValue_IsCountedKind(a->kind)) RValue_FreeCounted(a);
    RValue_SetUndefined(a);
  }
  while (ctx->withs.size() > f->callerWithDepth) ctx->withs.pop_back();
  ctx->arguments = reinterpret_cast<RValue*>(ctx->Top() - f->callerArguments);
  ctx->argumentCount = f->callerArgumentCount;
  g_VMArguments = ctx->arguments;
  g_VMArgumentCount = static_cast<int32_t>(ctx->argumentCount);
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(ctx->self));
  ctx->frame = FrameAt(ctx, f->previousFrame);
  ctx->cellBase = static_cast<uint32_t>(f->reserved >> 32);
  ctx->cellCount = static_cast<uint32_t>(f->reserved);
  ctx->localCells = ctx->cellStack.data() + ctx->cellBase;
  RestoreTrace(ctx);  // the popped call's entry goes off the list
  return end;
}
uint8_t* PopFrameRestore(VMContext* ctx) { return PopFrameRestoreInline(ctx); }

// Pushes the frame of a bytecode call below its n arguments at `at` (the
// caller's state, resuming at returnPosition, instruction returnIndex) and
// makes the callee the running code: its entry `start` in `buffer`, prepared
// as `p`, on locals of its own unless given or it runs on its caller's.
__attribute__((always_inline)) inline void EnterCall(VMContext* ctx, CCode* code, VMBuffer* buffer, const VMPrepared* p,
                                                     uint32_t start, uint8_t* at, uint32_t n, ZRObjectBase* locals,
                                                     uint32_t returnPosition, uint32_t returnIndex) {
  RValue* args = reinterpret_cast<RValue*>(at);
  VMFrame* f = reinterpret_cast<VMFrame*>(at - sizeof(VMFrame));
  // Every field is written (no clearing of the whole frame first).
  f->marker = kVMFrameMarker;
  f->tryRecord = nullptr;
  f->reserved = (static_cast<uint64_t>(ctx->cellBase) << 32) | ctx->cellCount;  // the caller's local cell slots
  f->returnPosition = returnPosition;
  f->returnIndex = returnIndex;
  f->callerArgumentCount = ctx->argumentCount;
  f->previousFrame = DistanceOf(ctx, ctx->frame);
  f->callerLocalsBorrowed = ctx->localsBorrowed;
  f->callerArguments = DistanceOf(ctx, ctx->arguments);
  f->callerWithDepth = static_cast<uint32_t>(ctx->withs.size());
  f->callerSelf = ctx->self;
  f->callerOther = ctx->other;
  f->callerCode = ctx->code;
  f->callerBuffer = ctx->buffer;
  f->callerLocals = ctx->locals;

  ctx->position = static_cast<int32_t>(start);
  if (ctx->code != code) {
    ctx->code = code;
    ctx->lineTable = code->m_debugInfo;
    ctx->source = code->m_source;
    ctx->name = code->m_name;
  }
  if (ctx->buffer != buffer) UseBuffer(ctx, buffer, p);
  ctx->frame = f;
  ctx->arguments = args;
  ctx->argumentCount = n;
  ctx->instructionIndex = static_cast<int32_t>(p->indexMap[start / 4]);
  BeginLocalCells(ctx, p, ctx->cellBase + ctx->cellCount);
  g_VMArguments = args;
  g_VMArgumentCount = static_cast<int32_t>(n);
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(ctx->self));
  if ((code->m_flags & 4u) != 0) {
    ctx->locals = nullptr;
    ctx->localsBorrowed = 1;
  } else if (locals != nullptr) {
    ctx->locals = locals;
    ctx->localsBorrowed = 1;
  } else {
    const int32_t count = static_cast<int32_t>(code->m_locals);
    ctx->locals = count >= 1 ? Locals_Create(count) : nullptr;
    ctx->localsBorrowed = 0;
  }
  ++ctx->callDepth;
  PushTrace(ctx, code->m_name);
}

// The callee of the script call `id` at instruction `index` of the running
// buffer (given `n` arguments), found once while no code object is made or
// destroyed: a script whose code is bytecode prepared for its entry, declaring
// at most n arguments, neither a constructor nor code that runs on its
// caller's locals. Null: the call is VM_CallScript's.
__attribute__((noinline)) CCode* FindCallTarget(VMContext* ctx, int32_t index, int32_t id, uint32_t n) {
  const CScript* script = Script_Get(id);
  CCode* code = script != nullptr ? script->GetCode() : nullptr;
  if (code == nullptr || (code->m_flags & 0x80000004u) != 0 || code->m_argumentCount > n ||
      code->m_bytecode == nullptr || code->m_bytecode->m_size == 0)
    return nullptr;
  const uint32_t start = StartOf(code);
  const uint16_t slot = ctx->callSlots[index];
  if (slot == 0xFFFF || !PreparedFor(code->m_bytecode, start)) return nullptr;
  VMCallTarget& t = ctx->callTargets[slot];
  t.code = code;
  t.buffer = code->m_bytecode;
  t.prepared = VMBuffer_Prepared(code->m_bytecode);
  t.start = start;
  t.entryIndex = t.prepared->indexMap[start / 4];
  t.plain = code->m_locals == 0 && t.prepared->localSlotCount == 0;
  t.generation = g_CodeGeneration;
  return code;
}

// The frames and stack-trace entries of the calls the dispatch loop made
// since they were last written (depths above `written`, up to the context's
// call depth): each entry names the code running at its depth, and a short
// frame gets its caller's state, which is the state of its own depth.
__attribute__((noinline)) void WriteFrames(VMContext* ctx, int32_t written) {
  const int32_t depth = ctx->callDepth;
  if (ctx->traces.size() <= static_cast<size_t>(depth)) AddTraces(ctx, static_cast<size_t>(depth));
  // The state of the code running at depth d, from the top down.
  CInstance* self = ctx->self;
  CInstance* other = ctx->other;
  CCode* code = ctx->code;
  VMBuffer* buffer = ctx->buffer;
  ZRObjectBase* locals = ctx->locals;
  uint32_t borrowed = ctx->localsBorrowed;
  uint64_t cells = (static_cast<uint64_t>(ctx->cellBase) << 32) | ctx->cellCount;
  uint32_t withDepth = static_cast<uint32_t>(ctx->withs.size());
  VMFrame* f = ctx->frame;
  for (int32_t d = depth; d > written; --d) {
    StackTraceFrame* t = ctx->traces[static_cast<size_t>(d)];
    t->previous = ctx->traces[static_cast<size_t>(d - 1)];
    t->name = code->m_name != nullptr ? code->m_name : "<unknown>";
    t->line = -1;
    VMFrame* previous = FrameAt(ctx, f->previousFrame);
    if (f->marker == kVMShortFrameMarker) {
      f->marker = kVMFrameMarker;
      f->tryRecord = nullptr;
      f->reserved = cells;
      f->callerLocalsBorrowed = borrowed;
      f->callerArguments = DistanceOf(ctx, previous + 1);
      f->callerWithDepth = withDepth;
      f->callerSelf = self;
      f->callerOther = other;
      f->callerCode = code;
      f->callerBuffer = buffer;
      f->callerLocals = locals;
    } else {
      CheckMarker(f);
      self = f->callerSelf;
      other = f->callerOther;
      code = f->callerCode;
      buffer = f->callerBuffer;
      locals = f->callerLocals;
      borrowed = f->callerLocalsBorrowed;
      cells = f->reserved;
      withDepth = f->callerWithDepth;
    }
    f = previous;
  }
}

// The entries that the code on top of the run has on its operand stack and
// owns (see BytecodeOperandMap): at the instruction being run, or after the
// popped call.
uint32_t FindNode(const std::vector<std::pair<uint32_t, uint32_t>>& list, uint32_t at) {
  auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(at, uint32_t{0}));
  return it == list.end() || it->first != at ? kVMNoNode : it->second;
}
uint32_t OperandNode(const VMContext* ctx, bool ended) {
  const VMPrepared* p = ctx->buffer != nullptr ? VMBuffer_Prepared(ctx->buffer) : nullptr;
  if (p == nullptr) return kVMNoNode;
  const BytecodeOperandMap& m = p->operands;
  if (ctx->operandsAtCall) return FindNode(m.afterCall, static_cast<uint32_t>(ctx->position));
  const int32_t at = ctx->currentPosition;
  if (ended && at >= 0) {
    // Code that ran off its end: the stack its last instruction left.
    const uint32_t node = FindNode(m.atEnd, static_cast<uint32_t>(at));
    if (node != kVMNoNode) return node;
  }
  if (at < 0 || at >= ctx->codeSize || static_cast<size_t>(at / 4) >= m.nodeAt.size()) return kVMNoNode;
  return m.nodeAt[static_cast<size_t>(at / 4)];
}

// Releases the strings and values that an error leaves on the operand stack of
// the code on top of the run: every such entry that lies below `limit` (the
// entries from limit up to the frame are kept).
void ReleaseOperands(VMContext* ctx, const uint8_t* limit, bool ended = false) {
  uint32_t node = OperandNode(ctx, ended);
  if (node == kVMNoNode || node == 0 || ctx->frame == nullptr) return;
  const std::vector<BytecodeOwnedEntry>& nodes = VMBuffer_Prepared(ctx->buffer)->operands.nodes;
  uint8_t* bottom = reinterpret_cast<uint8_t*>(ctx->frame);
  while (node != 0 && node < nodes.size()) {
    const BytecodeOwnedEntry& e = nodes[node];
    uint8_t* at = bottom - e.end;
    if (at < limit && at >= ctx->stack) {
      if (e.type == VMT_VARIABLE) {
        RValue_Free(reinterpret_cast<RValue*>(at));
        RValue_SetUndefined(reinterpret_cast<RValue*>(at));
      } else {
        RefCountedString* text;
        std::memcpy(&text, at, sizeof text);
        RefCountedString_Release(text);
        std::memset(at, 0, sizeof text);
      }
    }
    node = e.parent;
  }
}

uint8_t* PushUndefined(uint8_t* sp) {
  sp -= 16;
  RValue_SetUndefined(reinterpret_cast<RValue*>(sp));
  return sp;
}

}  // namespace vm

using namespace vm;

// ---------------------------------------------------------------- errors

void VM_Error(VMContext* ctx, const char* format, ...) {
  g_ErrorSeen = true;
  if (g_ErrorsSuppressed) {
    if (ctx != nullptr) Stop(ctx);
    return;
  }
  va_list ap;
  va_start(ap, format);
  char text[1024];
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (ctx != nullptr) Stop(ctx);
  ZRErrorText(text);
}

// ---------------------------------------------------------------- script calls

uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* sp, VMContext* ctx, ZRObjectBase* locals) {
  // Until the frame is made the arguments are the call's: a call that ends
  // early, or an error that leaves through a throw, releases them.
  auto drop = [&]() {
    ReleaseArguments(reinterpret_cast<RValue*>(sp), static_cast<uint32_t>(n));
    return PushUndefined(sp + 16 * n);
  };
  if (script == nullptr) {
    sp = drop();
    VM_Error(ctx, "call to non-existent script\n");
    return sp;
  }
  CCode* code = script->GetCode();
  if (code == nullptr || code->m_bytecode == nullptr || code->m_bytecode->m_size == 0) {
    // No bytecode: the call gives undefined, in place of its arguments (they
    // are released), so that the caller's stack holds one entry for the call
    // as after every other call.
    ReleaseArguments(reinterpret_cast<RValue*>(sp), static_cast<uint32_t>(n));
    sp += 16 * n;
    return PushUndefined(sp);
  }
  if (g_VMTrace) g_VerboseConsole->Output("script call = %s\n", code->m_name != nullptr ? code->m_name : "");
  if ((code->m_flags & 0x80000000u) != 0 && g_InsideNewCount == 0) {
    try {
      ZRError("calling a constructor directly - constructors should only be called using new");
    } catch (...) {
      ReleaseArguments(reinterpret_cast<RValue*>(sp), static_cast<uint32_t>(n));
      throw;
    }
  }
  VMBuffer* buffer = code->m_bytecode;
  const uint32_t start = StartOf(code);
  if (!PreparedFor(buffer, start)) {
    std::string error;
    if (VMBuffer_Prepare(buffer, start, &error)) goto prepared;
    ReleaseArguments(reinterpret_cast<RValue*>(sp), static_cast<uint32_t>(n));
    sp += 16 * n;
    sp = PushUndefined(sp);
    VM_Error(ctx, "Bytecode of %s refused: %s", code->m_name != nullptr ? code->m_name : "<unknown>", error.c_str());
    return sp;
  }
prepared:
  VMPrepared* p = VMBuffer_Prepared(buffer);
  const int32_t m = std::max<int32_t>(static_cast<int32_t>(code->m_argumentCount), n);
  const uint32_t need = sizeof(VMFrame) + 16u * static_cast<uint32_t>(m - n) + p->maxStackBytes;
  if (sp - ctx->stack < static_cast<ptrdiff_t>(need) + 1024) {
    try {
      sp = EnsureStack(sp, ctx, need);
    } catch (...) {
      ReleaseArguments(reinterpret_cast<RValue*>(sp), static_cast<uint32_t>(n));
      throw;
    }
  }
  if (ctx->stopped) return drop();
  if (n < m) {
    const int32_t extra = m - n;
    std::memmove(sp - 16 * extra, sp, static_cast<size_t>(16 * n));
    sp -= 16 * extra;
    for (int32_t i = n; i < m; ++i) RValue_SetUndefined(reinterpret_cast<RValue*>(sp) + i);
    n = m;
  }
  EnterCall(ctx, code, buffer, p, start, sp, static_cast<uint32_t>(n), locals, static_cast<uint32_t>(ctx->position),
            static_cast<uint32_t>(ctx->instructionIndex));
  return sp - sizeof(VMFrame);
}

uint8_t* VM_PopFrame(uint8_t* sp, VMContext* ctx) {
  (void)sp;
  return PopFrameRestore(ctx);
}

// ---------------------------------------------------------------- returns and branches

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  ++g_VMReturnCount;
  uint32_t type = VM_Type1(word);
  if (ctx->callDepth == 0) {
    ctx->resultType = type;
    ctx->position = ctx->codeSize;
    ctx->instructionIndex = 0;
    return sp;
  }
  if (type == VMT_IMMEDIATE) {
    sp = PushUndefined(sp);
    type = VMT_VARIABLE;
  }
  const uint32_t width = type <= VMT_DEBUG_STRING ? VM_EntryBytes(type) : 0;
  uint8_t entry[16];
  if (width != 0) std::memcpy(entry, sp, width);
  // What the callee left below its result (nothing when the result is all there is).
  if (sp + width < reinterpret_cast<uint8_t*>(ctx->frame)) ReleaseOperands(ctx, reinterpret_cast<uint8_t*>(ctx->frame));
  --g_VMReturnCount;  // PopFrameRestore counts the return
  uint8_t* end = PopFrameRestore(ctx);
  if (width == 0) return PushUndefined(end);
  // The caller expects one variable where its arguments were.
  uint8_t* slot = end - 16;
  RValue* r = reinterpret_cast<RValue*>(slot);
  VM_EntryToValue(type, entry, r);
  return slot;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  if (ctx->callDepth == 0) {
    ctx->position = ctx->codeSize;
    ctx->instructionIndex = 0;
    return sp;
  }
  ReleaseOperands(ctx, reinterpret_cast<uint8_t*>(ctx->frame));
  return PushUndefined(PopFrameRestore(ctx));
}

namespace {
// Every 4096th branch: the window messages are pumped (through the pump the
// window layer installs for the clock's sleeps), so that a long loop in script
// code keeps the window responsive; a branch budget (the fuzz target's) stops
// the run.
void EveryBranches(VMContext* ctx) {
  if (Clock_MessagePump pump = Clock_GetMessagePump()) pump();
  if (g_VMDebugService != nullptr) g_VMDebugService();
  if (g_VMBranchCount > g_VMBranchLimit) VM_Error(ctx, "branch budget of %llu used up", static_cast<unsigned long long>(g_VMBranchLimit));
}
inline void CountBranch(VMContext* ctx) {
  if ((++g_VMBranchCount & 0xFFF) == 0) EveryBranches(ctx);
}
inline void Jump(VMContext* ctx, uint32_t word) {
  ctx->position = ctx->currentPosition + 4 * VM_BranchOffset(word);
  ctx->instructionIndex = ctx->position < ctx->codeSize ? static_cast<int32_t>(ctx->indexMap[ctx->position / 4]) : 0;
  CountBranch(ctx);  // after the jump: an error stopping the run has the last word
}
}  // namespace

void VM_Jump(VMContext* ctx, uint32_t word) { Jump(ctx, word); }

uint32_t VM_FuseFastOps(const uint8_t* code, uint32_t size, uint8_t* forms, uint8_t* slots, uint32_t count) {
  std::vector<int32_t> ids;  // the locals given a slot, by slot
  auto slotOf = [&](uint32_t at) -> uint8_t {
    const int32_t id = static_cast<int32_t>(Load<uint32_t>(code + at) & VMREF_ID_MASK);
    for (size_t k = 0; k < ids.size(); ++k)
      if (ids[k] == id) return static_cast<uint8_t>(k);
    if (ids.size() >= kVMLocalCellSlots) return 0xFF;
    ids.push_back(id);
    return static_cast<uint8_t>(ids.size() - 1);
  };
  uint32_t pos = 0;
  for (uint32_t i = 0; i < count && pos < size; ++i) {
    uint32_t word;
    std::memcpy(&word, code + pos, 4);
    const uint32_t at = pos;
    pos += VM_InstructionLength(word);
    switch (forms[i]) {
      case VMF_PUSH_LOCAL: case VMF_POP_LOCAL: case VMF_PUSH_LOCAL_ELEMENT: case VMF_POP_LOCAL_ELEMENT:
        // Every inline form on a local has a slot; past the last slot the
        // handler runs the instruction.
        slots[i] = slotOf(at + 4);
        if (slots[i] == 0xFF) forms[i] = VMF_NONE;
        break;
      default: break;
    }
    if (i + 1 >= count) break;
    const uint8_t next = forms[i + 1];
    switch (forms[i]) {
      case VMF_PUSHI: if (next == VMF_CONV_I_V) forms[i] = VMF_PUSHK_IMM_V; break;
      case VMF_PUSH_I32: if (next == VMF_CONV_I_V) forms[i] = VMF_PUSHK_I32_V; break;
      case VMF_PUSH_DOUBLE: if (next == VMF_CONV_D_V) forms[i] = VMF_PUSHK_D_V; break;
      case VMF_ARITH_V_V:
        // The slot of the local the next instruction pops to.
        if (next == VMF_POP_LOCAL && pos + 8 <= size) {
          const uint8_t slot = slotOf(pos + 4);
          if (slot != 0xFF) {
            forms[i] = VMF_ARITH_POP_LOCAL;
            slots[i] = slot;
          }
        }
        break;
      case VMF_CMP_V_V:
        if (next == VMF_BRANCH_TRUE) forms[i] = VMF_CMP_BRANCH_TRUE;
        if (next == VMF_BRANCH_FALSE) forms[i] = VMF_CMP_BRANCH_FALSE;
        break;
      default: break;
    }
  }
  // Second pass: a local or an argument, then a local or a constant, then an
  // operator on the two numbers run as one form (the forms of the pass above
  // tell the shapes). Every instruction covered keeps its own form for the
  // paths that jump into the middle.
  for (uint32_t i = 0; i + 2 < count; ++i) {
    if (forms[i] == VMF_PUSH_LOCAL && forms[i + 1] == VMF_CONV_V_I) {
      if (forms[i + 2] == VMF_PUSH_LOCAL_ELEMENT) forms[i] = VMF_LOCAL_INDEX_READ;
      if (forms[i + 2] == VMF_POP_LOCAL_ELEMENT) forms[i] = VMF_LOCAL_INDEX_WRITE;
      if (forms[i] != VMF_PUSH_LOCAL) continue;
    }
    if (forms[i] != VMF_PUSH_LOCAL && forms[i] != VMF_PUSH_ARGUMENT) continue;
    uint32_t op = i + 3;
    uint8_t second;
    switch (forms[i + 1]) {
      case VMF_PUSH_LOCAL: second = 0; op = i + 2; break;
      case VMF_PUSHK_IMM_V: second = 1; break;
      case VMF_PUSHK_I32_V: second = 2; break;
      case VMF_PUSHK_D_V: second = 3; break;
      default: continue;
    }
    if (op >= count) continue;
    const uint8_t shape = VM_Src2Shape(forms[i] == VMF_PUSH_ARGUMENT, second);
    switch (forms[op]) {
      case VMF_ARITH_V_V: forms[i] = VMF_SRC2 + 8 * VMS2_ARITH + shape; break;
      case VMF_ARITH_POP_LOCAL: forms[i] = VMF_SRC2 + 8 * VMS2_ARITH_POP + shape; break;
      case VMF_CMP_BRANCH_TRUE: forms[i] = VMF_SRC2 + 8 * VMS2_BRANCH_TRUE + shape; break;
      case VMF_CMP_BRANCH_FALSE: forms[i] = VMF_SRC2 + 8 * VMS2_BRANCH_FALSE + shape; break;
      default: break;
    }
  }
  // Third: a local pushed before a two-operand form whose result the next
  // operator combines with it and stores into a local (t = t + x * y).
  for (uint32_t i = 0; i + 2 < count; ++i) {
    const uint32_t shape = static_cast<uint32_t>(forms[i + 1]) - (VMF_SRC2 + 8 * VMS2_ARITH);
    if (forms[i] != VMF_PUSH_LOCAL || shape >= 8) continue;
    const uint32_t op = (shape & 3) == 0 ? i + 3 : i + 4;
    if (op + 1 < count && forms[op] == VMF_ARITH_V_V && forms[op + 1] == VMF_ARITH_POP_LOCAL)
      forms[i] = static_cast<uint8_t>(VMF_SRC2 + 8 * VMS2_ACC + shape);
  }
  // And a local pushed before a local made an index of a local array: the
  // element stored (a[i] = v), or read and combined with it into a local
  // (t = t + a[i]).
  for (uint32_t i = 0; i + 4 < count; ++i) {
    if (forms[i] != VMF_PUSH_LOCAL) continue;
    if (forms[i + 1] == VMF_LOCAL_INDEX_WRITE) forms[i] = VMF_STORE_AT_LOCAL_INDEX;
    if (forms[i + 1] == VMF_LOCAL_INDEX_READ && forms[i + 4] == VMF_ARITH_POP_LOCAL) forms[i] = VMF_ACC_ELEMENT_POP;
  }
  return static_cast<uint32_t>(ids.size());
}

uint8_t VM_FastOpFor(uint32_t word, const uint8_t* operand) {
  const uint32_t op = VM_Opcode(word);
  const uint32_t types = (word >> 16) & 0xFF;
  switch (op) {
    case VMOP_PUSHI: return VMF_PUSHI;
    case VMOP_PUSH:
      if (VM_Type1(word) == VMT_INT32) return VMF_PUSH_I32;
      if (VM_Type1(word) == VMT_DOUBLE) return VMF_PUSH_DOUBLE;
      if (VM_Type1(word) == VMT_VARIABLE) {
        const uint32_t ref = Load<uint32_t>(operand);
        if ((ref & 0xF0000000u) == (VMREF_NO_INDEX | VMREF_TARGET_IN_WORD) && VM_Imm16(word) == VMTGT_ARGUMENT_SCOPE &&
            (ref & 0xFF00u) == 0 && (ref & VMREF_ID_MASK) < 256)
          return VMF_PUSH_ARGUMENT;
        if ((ref & 0xF0000000u) == VMREF_TARGET_IN_WORD && VM_Imm16(word) == VMTGT_LOCAL &&
            static_cast<int32_t>(ref & VMREF_ID_MASK) >= VARIABLE_SLOT_BASE)
          return VMF_PUSH_LOCAL_ELEMENT;
      }
      return VMF_NONE;
    case VMOP_PUSHL: return VM_Type1(word) == VMT_VARIABLE ? VMF_PUSH_LOCAL : VMF_NONE;
    case VMOP_POP: {
      if (types != 0x55 || VM_Imm16(word) != VMTGT_LOCAL) return VMF_NONE;
      const uint32_t ref = Load<uint32_t>(operand);
      if ((ref & 0xF0000000u) == VMREF_TARGET_IN_WORD && static_cast<int32_t>(ref & VMREF_ID_MASK) >= VARIABLE_SLOT_BASE)
        return VMF_POP_LOCAL_ELEMENT;
      if ((ref & (VMREF_NO_INDEX | VMREF_FOR_WRITING | VMREF_TARGET_IN_WORD)) != (VMREF_NO_INDEX | VMREF_TARGET_IN_WORD) ||
          static_cast<int32_t>(ref & VMREF_ID_MASK) < VARIABLE_SLOT_BASE)
        return VMF_NONE;
      return VMF_POP_LOCAL;
    }
    case VMOP_CONV:
      if ((word & 0xF00) != 0) return VMF_NONE;
      if (types == 0x52) return VMF_CONV_I_V;
      if (types == 0x50) return VMF_CONV_D_V;
      if (types == 0x25) return VMF_CONV_V_I;
      return VMF_NONE;
    case VMOP_ADD: case VMOP_SUB: case VMOP_MUL: case VMOP_DIV:
      return types == 0x55 ? VMF_ARITH_V_V : VMF_NONE;
    case VMOP_SET: return types == 0x55 ? VMF_CMP_V_V : VMF_NONE;
    case VMOP_CALL: {
      // As VM_HandlerFor picks VM_CallScriptDirect.
      if (VM_Type1(word) != VMT_INT32) return VMF_NONE;
      const int32_t id = Load<int32_t>(operand);
      return id >= FUNCTION_SCRIPT_BASE && id <= FUNCTION_EXTENSION_BASE && id != 499999 ? VMF_CALL_SCRIPT : VMF_NONE;
    }
    case VMOP_RET: return VM_Type1(word) == VMT_VARIABLE ? VMF_RET_VARIABLE : VMF_NONE;
    case VMOP_B: return VMF_BRANCH;
    case VMOP_BT: return VMF_BRANCH_TRUE;
    case VMOP_BF: return VMF_BRANCH_FALSE;
    default: return VMF_NONE;
  }
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  Jump(ctx, word);
  return sp;
}
uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  int32_t v;
  std::memcpy(&v, sp, 4);
  if (v != 0) {
    Jump(ctx, word);
  } else {
    CountBranch(ctx);
  }
  return sp + 8;
}
uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  int32_t v;
  std::memcpy(&v, sp, 4);
  if (v == 0) {
    Jump(ctx, word);
  } else {
    CountBranch(ctx);
  }
  return sp + 8;
}

// ---------------------------------------------------------------- exceptions

namespace {

// Hands a caught exception to the innermost try record of this run; false when
// the run has none (the run is then left with every call popped).
bool HandOver(VMContext* ctx, const RValue* value, uint8_t** spOut) {
  // A run past its branch budget is not caught again.
  if (g_VMBranchCount > g_VMBranchLimit) return false;
  for (;;) {
    VMFrame* f = ctx->frame;
    CheckMarker(f);
    VMTryRecord* r = f->tryRecord;
    if (r != nullptr) {
      const int32_t target = r->catchOffset != -1 ? r->catchOffset : r->finallyOffset;
      if (target == -1) {
        f->tryRecord = r->previous;
        delete r;
        continue;
      }
      ctx->self = r->self;
      ctx->other = r->other;
      while (ctx->withs.size() > r->withDepth) ctx->withs.pop_back();
      const int32_t depth = GC_ContainerDepth();
      if (depth > r->containerDepth) GC_PopContainers(depth - r->containerDepth);
      uint8_t* sp = ctx->Top() - r->resume - 16;
      // What the try block pushed goes; the entries it started with stay.
      ReleaseOperands(ctx, sp + 16);
      ctx->operandsAtCall = false;
      RValue_Copy(reinterpret_cast<RValue*>(sp), value);
      ctx->position = target;
      ctx->instructionIndex = static_cast<int32_t>(ctx->indexMap[target / 4]);
      ctx->stopped = false;
      RestoreTrace(ctx);
      g_ArrayError.set = 0;
      g_VariableNoInstance = false;
      g_VMArguments = ctx->arguments;
      g_VMArgumentCount = static_cast<int32_t>(ctx->argumentCount);
      if (r->catchOffset != -1 && r->finallyOffset != -1) {
        r->catchOffset = -1;  // a throw inside the catch block goes to the finally block
        g_ScriptExceptionPending = false;
      } else {
        f->tryRecord = r->previous;
        const bool toFinally = r->catchOffset == -1;
        delete r;
        if (toFinally) {
          RValue copy;
          RValue_Copy(&copy, value);
          RValue_Free(&g_ScriptPendingException);
          g_ScriptPendingException = copy;
          g_ScriptExceptionPending = true;
        } else {
          g_ScriptExceptionPending = false;
        }
      }
      *spOut = sp;
      return true;
    }
    if (ctx->callDepth == 0) return false;
    ReleaseOperands(ctx, reinterpret_cast<uint8_t*>(f));
    PopFrameRestore(ctx);
    ctx->operandsAtCall = true;
  }
}

bool AnyTryRecord(VMContext* ctx) {
  for (VMFrame* f = ctx->frame; f != nullptr; f = FrameAt(ctx, f->previousFrame)) {
    if (f->tryRecord != nullptr) return true;
    if (f->callerBuffer == nullptr) break;
  }
  return false;
}

// Values are written and copied in two 8-byte halves (payload; flags and
// kind), the widths in which the next instruction reads them back, so that the
// processor forwards the stores to those loads.
__attribute__((always_inline)) inline void Copy16(void* dst, const void* src) {
  const auto* from = static_cast<const volatile uint64_t*>(src);
  auto* to = static_cast<volatile uint64_t*>(dst);
  // Volatile: the two halves stay two 8-byte moves (not merged into one wide one).
  const uint64_t lo = from[0], hi = from[1];
  to[0] = lo;
  to[1] = hi;
}
__attribute__((always_inline)) inline void SetNumber(RValue* v, double d) {
  static_assert(VALUE_REAL == 0, "a number's flags and kind are all zero");
  Store<double>(v, d);
  Store<uint64_t>(reinterpret_cast<uint8_t*>(v) + 8, 0);
}
// Whether a value of the kind holds a reference (a counted kind or a raw
// pointer, which a plain store must not overwrite or copy): one mask test.
__attribute__((always_inline)) inline bool HoldsCounted(uint32_t kind) {
  return (((RVALUE_COUNTED_MASK | (1u << VALUE_PTR)) >> (kind & 31)) & 1u) != 0 || kind >= 32;
}
// The running call's locals and cell slots as the dispatch loop keeps them.
struct LocalsView {
  ZRObjectBase* locals;
  RValue** cells;
  uint32_t count;
};
// A cell slot's first use: the local's member cell looked up in the member map
// of the call's locals (null while the local has no cell, or without locals).
__attribute__((noinline)) RValue* FillLocalCell(const LocalsView& lv, uint32_t slot, const uint8_t* ref) {
  ZRObjectBase* locals = lv.locals;
  if (locals == nullptr) return nullptr;
  RValue* cell = locals->FindMemberInMap(static_cast<int32_t>(Load<uint32_t>(ref) & VMREF_ID_MASK));
  lv.cells[slot] = cell;
  return cell;
}
// The member cell of the local an inline form names (`ref`: its variable
// reference) from the call's cell slot, which every inline form on a local has
// (VM_FuseFastOps); a cell, once made, stays the local's for as long as the
// locals object lives.
__attribute__((always_inline)) inline RValue* LocalCellIn(const LocalsView& lv, uint32_t slot, const uint8_t* ref) {
  RValue* cell = lv.cells[slot];
  if (__builtin_expect(cell == nullptr, 0)) cell = FillLocalCell(lv, slot, ref);
  return cell;
}
// The comparison of a compare instruction (`word`) between two numbers, with
// the epsilon of the script comparisons; false when their difference is not
// finite (left to the handlers).
__attribute__((always_inline)) inline bool CompareNumbers(double a, double b, uint32_t word, bool* r) {
  const double d = a - b;
  if (!std::isfinite(d)) return false;
  const double e = g_MathEpsilon;
  switch ((word >> 8) & 0xF) {
    case 1: *r = d < -e; break;
    case 2: *r = d <= e; break;
    case 3: *r = d >= -e && d <= e; break;
    case 4: *r = !(d >= -e && d <= e); break;
    case 5: *r = d >= -e; break;
    case 6: *r = d > e; break;
    default: *r = false; break;
  }
  return true;
}
// A number stored into a set local variable `id` whose old value holds nothing
// counted (the plain store of an inline form); false leaves it to the handlers.
// (Locals below the slot base have no such form.)
__attribute__((always_inline)) inline bool StoreLocalNumber(const LocalsView& lv, uint32_t slot, const uint8_t* ref, double v) {
  RValue* cell = LocalCellIn(lv, slot, ref);
  if (cell == nullptr) return false;
  const uint32_t old = RValue_Kind(*cell);
  if (HoldsCounted(old)) return false;
  SetNumber(cell, v);
  return true;
}
// A set local holding a number, for the inline forms.
__attribute__((always_inline)) inline bool LocalNumberIn(const LocalsView& lv, uint32_t slot, const uint8_t* operand, double* out) {
  const RValue* cell = LocalCellIn(lv, slot, operand);
  if (cell == nullptr || cell->kind != VALUE_REAL) return false;
  *out = cell->val;
  return true;
}
// The operands of a two-operand form (VMF_SRC2) whose first instruction is at
// p (index i), of the shape the form was made for (VM_Src2Shape): a local or
// an argument, then a local or a constant. The operator follows them at
// p + kSrc2Bytes[second], index i + kSrc2Count[second].
constexpr int32_t kSrc2Bytes[4] = {16, 16, 20, 24};
constexpr int32_t kSrc2Count[4] = {2, 3, 3, 3};
template <int Shape>
__attribute__((always_inline)) inline bool Src2Operands(const LocalsView& lv, const RValue* args, uint32_t argCount,
                                                        const uint8_t* code, const uint8_t* slots, int32_t p, int32_t i,
                                                        double* a, double* b) {
  if constexpr ((Shape & 4) == 0) {
    if (!LocalNumberIn(lv, slots[i], code + p + 4, a)) return false;
  } else {
    const uint32_t slot = Load<uint32_t>(code + p + 4) & 0xFF;
    if (slot >= argCount || args[slot].kind != VALUE_REAL) return false;
    *a = args[slot].val;
  }
  if constexpr ((Shape & 3) == 0) {
    if (!LocalNumberIn(lv, slots[i + 1], code + p + 12, b)) return false;
  } else if constexpr ((Shape & 3) == 1) {
    *b = static_cast<double>(VM_Imm16(Load<uint32_t>(code + p + 8)));
  } else if constexpr ((Shape & 3) == 2) {
    *b = static_cast<double>(Load<int32_t>(code + p + 12));
  } else {
    *b = Load<double>(code + p + 12);
  }
  return true;
}
// add, sub, mul, div (the opcode) of two numbers.
__attribute__((always_inline)) inline double Arith(uint32_t op, double a, double b) {
  switch (op) {
    case VMOP_ADD: return a + b;
    case VMOP_SUB: return a - b;
    case VMOP_MUL: return a * b;
    default: return a / b;
  }
}
// The element i of the array a local holds, when the variable read of it
// gives a plain copy (null: the handler reads it).
__attribute__((always_inline)) inline const RValue* ReadableElement(const RValue* cell, int32_t i) {
  if (cell == nullptr || RValue_Kind(*cell) != VALUE_ARRAY || cell->pRefArray == nullptr) return nullptr;
  const RefCountedArray* array = cell->pRefArray;
  if (array->owner == 0 || i < 0 || i >= array->length) return nullptr;
  const RValue* element = &array->items[i];
  const uint32_t k = RValue_Kind(*element);
  if (k == VALUE_UNSET || k == VALUE_OBJECT || k == VALUE_PTR || RValue_IsCountedKind(k)) return nullptr;
  return element;
}
// The element i of the array a local holds, when it is a number that the
// variable read gives as a plain copy (null: the handler reads it).
__attribute__((always_inline)) inline const RValue* NumberElement(const RValue* cell, int32_t i) {
  if (cell == nullptr || RValue_Kind(*cell) != VALUE_ARRAY || cell->pRefArray == nullptr) return nullptr;
  const RefCountedArray* array = cell->pRefArray;
  if (array->owner == 0 || i < 0 || i >= array->length) return nullptr;
  const RValue* element = &array->items[i];
  return element->kind == VALUE_REAL ? element : nullptr;
}
// The element i of the array a local holds, when the assignment of a number
// to it is a plain store: an element of an array this call may write in place
// that holds nothing counted, or the one past its end where its block has room
// (the array grows by it). Null: the handler stores it.
// `roomItems` and `roomCount` remember the block last measured and the values
// it holds, for the appends that follow (the caller forgets them whenever
// anything but an inline form ran: only then can a block be freed or moved).
__attribute__((always_inline)) inline RValue* StorableElement(const RValue* cell, int32_t i, const RValue*& roomItems,
                                                              size_t& roomCount) {
  if (cell == nullptr || RValue_Kind(*cell) != VALUE_ARRAY || cell->pRefArray == nullptr) return nullptr;
  RefCountedArray* array = cell->pRefArray;
  if (array->owner == 0 || (g_ArrayCopyOnWrite && array->owner != g_CurrentArrayOwner) ||
      (array->flags & ARRAY_FLAG_IMMUTABLE) != 0 || i < 0)
    return nullptr;
  if (i >= array->length) {
    if (i != array->length || i >= ARRAY_MAX_LENGTH || array->items == nullptr) return nullptr;
    if (array->items != roomItems) {
      roomItems = array->items;
      roomCount = MemoryManager::BlockSize(array->items) / sizeof(RValue);
    }
    if (roomCount <= static_cast<size_t>(i)) return nullptr;
    std::memset(static_cast<void*>(&array->items[i]), 0, sizeof(RValue));
    array->length = i + 1;
    return &array->items[i];
  }
  const uint32_t old = RValue_Kind(array->items[i]);
  if (HoldsCounted(old)) return nullptr;
  return &array->items[i];
}
// Real_TruncInt32, inline: on x86 the truncating conversion itself gives
// INT32_MIN for what lies outside the range (and NaN).
__attribute__((always_inline)) inline int32_t TruncInt32(double d) {
#if defined(__SSE2__)
  return _mm_cvttsd_si32(_mm_set_sd(d));
#else
  return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : std::numeric_limits<int32_t>::min();
#endif
}

// CopyValue with plain kinds copied in halves.
__attribute__((always_inline)) inline void CopyEntry(RValue* dst, const RValue* src) {
  const uint32_t k = src->kind & KIND_MASK;
  if (!RValue_IsCountedKind(k) && k != VALUE_PTR) {
    Copy16(dst, src);
    return;
  }
  RValue_Copy(dst, src);
}

// The dispatch loop. Each instruction runs its inline form when it has one
// and its operands are the common ones (numbers, set locals, arguments); in
// every other case its handler runs, with the context's position, instruction
// index and current position set as the handler expects them, and the loop
// takes them back afterwards (a handler may jump, call, return or stop).
// Inline forms raise no errors and call nothing that could: anything that can
// fail goes to the handler. Some inline forms cover two instructions (a
// constant pushed and made a variable, a comparison and its branch); the second
// keeps its own form for the paths that jump to it.
// Each inline form ends in its own copy of the dispatch (one indirect jump per
// form predicts far better than one shared jump): GCC is kept from merging them.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
// (Called with no context, it gives the forms' addresses in *formsOut.)
void RunLoop(VMContext* ctx, uint8_t*& spOut, const void* const** formsOut = nullptr) {
#define VM_SRC2_LABELS(KIND)                                                                   \
  &&src2_##KIND##_0, &&src2_##KIND##_1, &&src2_##KIND##_2, &&src2_##KIND##_3, &&src2_##KIND##_4, \
      &&src2_##KIND##_5, &&src2_##KIND##_6, &&src2_##KIND##_7
  static const void* const kForms[VMF_COUNT] = {
      &&none, &&pushi, &&push_i32, &&push_double, &&conv_i_v, &&conv_d_v, &&conv_v_i,
      &&push_local, &&pop_local, &&push_arg, &&arith_v_v, &&cmp_v_v, &&branch, &&branch_true,
      &&branch_false, &&push_local_element, &&pushk_imm_v, &&pushk_i32_v, &&pushk_d_v, &&cmp_branch_true,
      &&cmp_branch_false, &&arith_pop_local, &&pop_local_element, &&local_index_read, &&local_index_write,
      &&call_script, &&ret_variable, &&store_at_local_index, &&acc_element_pop, &&ended,
      VM_SRC2_LABELS(ARITH), VM_SRC2_LABELS(ARITH_POP), VM_SRC2_LABELS(BRANCH_TRUE), VM_SRC2_LABELS(BRANCH_FALSE),
      VM_SRC2_LABELS(ACC),
  };
#undef VM_SRC2_LABELS
  static_assert(VMF_SRC2 == 30 && VMF_COUNT == 70, "one label per inline form");
  if (__builtin_expect(ctx == nullptr, 0)) {
    *formsOut = kForms;
    return;
  }
  uint8_t* sp = spOut;
  const uint8_t* code;
  const uint8_t* slots;
  const void* const* labels;
  const uint32_t* indexMap;
  int32_t size, pos, index, last;
  uint32_t word;
  const uint8_t* operand;
  // The running call's locals and arguments, frame, depth and cell slots.
  // Calls and returns of the loop's own change them here and leave the
  // context behind (`unsynced`) until anything but an inline form runs: every
  // such path writes them back first (VM_SYNC), and takes them again after it
  // (VM_RELOAD).
  LocalsView lv;
  RValue* args;
  uint32_t argCount;
  VMFrame* frame;
  int32_t depth;
  uint32_t localsBorrowed, cellBase;
  // The depth up to which the stack-trace entries are written (the calls of
  // the loop write theirs when it syncs).
  int32_t traced;
  // A call needs its frame, its operands and 1024 bytes of room above this.
  const uint8_t* stackFloor;
  uint8_t* stackTop;
  bool unsynced = false;
  uint64_t branches;
  // The array block the appends measured last (see StorableElement).
  const RValue* roomItems = nullptr;
  size_t roomCount = 0;

// (The position past the last instruction has a number of its own, whose
// form ends the run: no bound check here. Each form reads its own word and
// notes its position, so that a run that ends knows its last instruction.)
#define VM_DISPATCH() goto* labels[index]
#define VM_FETCH()                     \
  do {                                 \
    last = pos;                        \
    word = Load<uint32_t>(code + pos); \
    operand = code + pos + 4;          \
  } while (0)
#define VM_NEXT(bytes, count) \
  do {                        \
    pos += (bytes);           \
    index += (count);         \
    VM_DISPATCH();            \
  } while (0)
// Goes on at byte `at`, instruction `at_index`, the last instruction run having
// been the one at `last_at` (a fused form that ends part-way through).
#define VM_RESUME(at, at_index, last_at) \
  do {                                   \
    pos = (at);                          \
    index = (at_index);                  \
    last = (last_at);                    \
    VM_DISPATCH();                       \
  } while (0)
// The loop's call state written back to the context, and its count of
// branches to g_VMBranchCount (the loop counts in `branches`; anything but an
// inline form runs only after this, and the loop takes the count back after it).
#define VM_SYNC()                               \
  do {                                          \
    g_VMBranchCount = branches;                 \
    if (unsynced) {                             \
      ctx->frame = frame;                       \
      ctx->arguments = args;                    \
      ctx->argumentCount = argCount;            \
      ctx->locals = lv.locals;                  \
      ctx->localsBorrowed = localsBorrowed;     \
      ctx->localCells = lv.cells;               \
      ctx->cellBase = cellBase;                 \
      ctx->cellCount = lv.count;                \
      ctx->callDepth = depth;                   \
      g_VMArguments = args;                     \
      g_VMArgumentCount = static_cast<int32_t>(argCount); \
      if (depth > traced) WriteFrames(ctx, traced); \
      g_StackTraceHead = ctx->traces[static_cast<size_t>(depth)]; \
      traced = depth;                           \
      unsynced = false;                         \
    }                                           \
  } while (0)
// A branch from the instruction at `from`: counted, and every 4096th pumps the
// window messages (which may stop the run; the run goes on from the context).
#define VM_COUNT_BRANCH(from)                    \
  do {                                           \
    if ((++branches & 0xFFF) == 0) {             \
      VM_SYNC();                                 \
      ctx->currentPosition = (from);             \
      ctx->position = pos;                       \
      ctx->instructionIndex = index;             \
      EveryBranches(ctx);                        \
      goto start;                                \
    }                                            \
  } while (0)

// The running code's state, taken back from the context (after a handler,
// a call or a return).
#define VM_TAKE_BUFFER()            \
  do {                              \
    code = ctx->bytecode;           \
    slots = ctx->localSlots;        \
    labels = ctx->formLabels;       \
    indexMap = ctx->indexMap;       \
    size = ctx->codeSize;           \
  } while (0)
#define VM_RELOAD()                 \
  do {                              \
    VM_TAKE_BUFFER();               \
    pos = ctx->position;            \
    index = pos < size ? ctx->instructionIndex : static_cast<int32_t>(indexMap[static_cast<uint32_t>(size) / 4]); \
    last = ctx->currentPosition;    \
    lv.locals = ctx->locals;        \
    lv.cells = ctx->localCells;     \
    lv.count = ctx->cellCount;      \
    branches = g_VMBranchCount;     \
    roomItems = nullptr;            \
    args = ctx->arguments;          \
    argCount = ctx->argumentCount;  \
    frame = ctx->frame;             \
    depth = ctx->callDepth;         \
    traced = depth;                 \
    localsBorrowed = ctx->localsBorrowed; \
    cellBase = ctx->cellBase;       \
    stackFloor = ctx->stack + sizeof(VMFrame) + 1024; \
    stackTop = ctx->Top();          \
  } while (0)

start:
  VM_RELOAD();
  VM_DISPATCH();

pushi:
  VM_FETCH();
  sp -= 8;
  Store<int64_t>(sp, VM_Imm16(word));
  VM_NEXT(4, 1);
push_i32:
  VM_FETCH();
  sp -= 8;
  Store<int64_t>(sp, Load<int32_t>(operand));
  VM_NEXT(8, 1);
push_double:
  VM_FETCH();
  sp -= 8;
  std::memcpy(sp, operand, 8);
  VM_NEXT(12, 1);
conv_i_v: {
  VM_FETCH();
  const int32_t i = Load<int32_t>(sp);
  sp -= 8;
  RValue* v = RV(sp);
  SetNumber(v, static_cast<double>(i));
  VM_NEXT(4, 1);
}
conv_d_v: {
  VM_FETCH();
  const double d = Load<double>(sp);
  sp -= 8;
  RValue* v = RV(sp);
  SetNumber(v, d);
  VM_NEXT(4, 1);
}
pushk_imm_v: {
  VM_FETCH();
  sp -= 16;
  RValue* v = RV(sp);
  SetNumber(v, static_cast<double>(VM_Imm16(word)));
  VM_NEXT(8, 2);
}
pushk_i32_v: {
  VM_FETCH();
  sp -= 16;
  RValue* v = RV(sp);
  SetNumber(v, static_cast<double>(Load<int32_t>(operand)));
  VM_NEXT(12, 2);
}
pushk_d_v: {
  VM_FETCH();
  sp -= 16;
  RValue* v = RV(sp);
  SetNumber(v, Load<double>(operand));
  VM_NEXT(16, 2);
}
conv_v_i: {
  VM_FETCH();
  const RValue* v = RV(sp);
  if (v->kind != VALUE_REAL) goto none;
  const int32_t i = TruncInt32(v->val);
  sp += 8;
  Store<uint64_t>(sp, static_cast<uint32_t>(i));
  VM_NEXT(4, 1);
}
push_local: {
  VM_FETCH();
  const RValue* cell = LocalCellIn(lv, slots[index], operand);
  if (cell == nullptr || RValue_Kind(*cell) == VALUE_UNSET) goto none;
  sp -= 16;
  CopyEntry(RV(sp), cell);
  VM_NEXT(8, 1);
}
pop_local: {
  VM_FETCH();
  RValue* value = RV(sp);
  const uint32_t k = RValue_Kind(*value);
  if (HoldsCounted(k)) goto none;
  RValue* cell = LocalCellIn(lv, slots[index], operand);
  if (cell == nullptr) goto none;
  const uint32_t old = RValue_Kind(*cell);
  if (HoldsCounted(old)) goto none;
  Copy16(cell, value);
  sp += 16;
  VM_NEXT(8, 1);
}
push_local_element: {
  VM_FETCH();
  // An element of a local array, read as the variable read does for a plain
  // value inside the array (the read clears the current array reference).
  const RValue* element = ReadableElement(
      LocalCellIn(lv, slots[index], operand), Load<int32_t>(sp));
  if (element == nullptr) goto none;
  g_VariableNoInstance = false;
  g_LastWrittenArrayHolder = nullptr;
  sp -= 8;
  Copy16(sp, element);
  VM_NEXT(8, 1);
}
pop_local_element: {
  VM_FETCH();
  // A number stored into an element of a local array that this call may write
  // in place, or appended to it where its block has room; the assignment does
  // the same for these (no copy, no property, nothing to release).
  const RValue* value = RV(sp + 8);
  if (!RValue_IsNumericKind(RValue_Kind(*value))) goto none;
  RValue* element = StorableElement(
      LocalCellIn(lv, slots[index], operand), Load<int32_t>(sp),
      roomItems, roomCount);
  if (element == nullptr) goto none;
  g_ArrayError.set = 0;
  Copy16(element, value);
  sp += 24;
  VM_NEXT(8, 1);
}
store_at_local_index: {
  VM_FETCH();
  // pushl v, pushl i, conv.v.i, pop.v.v local.a[]: a[i] = v for a number v.
  const RValue* value = LocalCellIn(lv, slots[index], operand);
  const RValue* at = LocalCellIn(lv, slots[index + 1], code + pos + 12);
  if (value == nullptr || !RValue_IsNumericKind(RValue_Kind(*value)) || at == nullptr || at->kind != VALUE_REAL)
    goto none;
  RValue* element = StorableElement(
      LocalCellIn(lv, slots[index + 3], code + pos + 24),
      TruncInt32(at->val), roomItems, roomCount);
  if (element == nullptr) goto none;
  g_ArrayError.set = 0;
  Copy16(element, value);
  last = pos + 20;
  VM_NEXT(28, 4);
}
acc_element_pop: {
  VM_FETCH();
  // pushl t, pushl i, conv.v.i, push.v local.a[], then an operator whose result
  // goes into a local: t op a[i] for numbers.
  const RValue* t = LocalCellIn(lv, slots[index], operand);
  const RValue* at = LocalCellIn(lv, slots[index + 1], code + pos + 12);
  if (t == nullptr || t->kind != VALUE_REAL || at == nullptr || at->kind != VALUE_REAL) goto none;
  const RValue* element = NumberElement(LocalCellIn(lv, slots[index + 3], code + pos + 24), TruncInt32(at->val));
  if (element == nullptr) goto none;
  g_VariableNoInstance = false;
  g_LastWrittenArrayHolder = nullptr;
  const double tv = t->val, ev = element->val;
  const double v = Arith(Load<uint32_t>(code + pos + 28) >> 24, tv, ev);
  if (StoreLocalNumber(lv, slots[index + 4], code + pos + 36, v)) {
    last = pos + 32;
    VM_NEXT(40, 6);
  }
  // The two entries pushed; the operator goes on from there.
  sp -= 32;
  Copy16(RV(sp + 16), t);
  Copy16(RV(sp), element);
  pos += 28;
  index += 4;
  last = pos;
  VM_DISPATCH();
}
// A local number made an index: the element instruction after the
// conversion goes on with it on the stack.
#define VM_LOCAL_INDEX_FORM(LABEL, ELEMENT)                    \
  LABEL: {                                                     \
    VM_FETCH();                                                \
    const RValue* cell = LocalCellIn(lv, slots[index], operand); \
    if (cell == nullptr || cell->kind != VALUE_REAL) goto none; \
    const int32_t i = TruncInt32(cell->val);                   \
    sp -= 8;                                                   \
    Store<uint64_t>(sp, static_cast<uint32_t>(i));             \
    pos += 12;                                                 \
    index += 2;                                                \
    goto ELEMENT;                                              \
  }
VM_LOCAL_INDEX_FORM(local_index_read, push_local_element)
VM_LOCAL_INDEX_FORM(local_index_write, pop_local_element)
#undef VM_LOCAL_INDEX_FORM
// The two-operand forms, one per kind and shape (VMF_SRC2): the operands
// straight from their cells and constants.
#define VM_SRC2_FORM(KIND, SHAPE)                                                                    \
  src2_##KIND##_##SHAPE: {                                                                           \
    VM_FETCH();                                                                                      \
    constexpr int kKind = VMS2_##KIND, kShape = SHAPE;                                               \
    double a, b;                                                                                     \
    /* t = t op (x op y) starts with t pushed. */                                                    \
    const RValue* t = nullptr;                                                                       \
    const int32_t p = kKind == VMS2_ACC ? pos + 8 : pos, i = kKind == VMS2_ACC ? index + 1 : index;  \
    if (kKind == VMS2_ACC) {                                                                         \
      t = LocalCellIn(lv, slots[index], operand);                                                    \
      if (t == nullptr || t->kind != VALUE_REAL) goto none;                                          \
    }                                                                                                \
    if (!Src2Operands<kShape>(lv, args, argCount, code, slots, p, i, &a, &b)) goto none;             \
    const int32_t at = p + kSrc2Bytes[kShape & 3], opIndex = i + kSrc2Count[kShape & 3];             \
    const uint32_t opWord = Load<uint32_t>(code + at);                                               \
    if (kKind == VMS2_BRANCH_TRUE || kKind == VMS2_BRANCH_FALSE) {                                   \
      bool r;                                                                                        \
      if (!CompareNumbers(a, b, opWord, &r)) goto none;                                              \
      const int32_t from = at + 4;                                                                   \
      if (r == (kKind == VMS2_BRANCH_TRUE)) {                                                        \
        pos = from + 4 * VM_BranchOffset(Load<uint32_t>(code + from));                               \
        index = static_cast<int32_t>(indexMap[static_cast<uint32_t>(pos) / 4]);                      \
      } else {                                                                                       \
        pos = from + 4;                                                                              \
        index = opIndex + 2;                                                                         \
      }                                                                                              \
      last = from;                                                                                   \
      VM_COUNT_BRANCH(from);                                                                         \
      VM_DISPATCH();                                                                                 \
    }                                                                                                \
    const double v1 = Arith(opWord >> 24, a, b);                                                     \
    if (kKind == VMS2_ACC) {                                                                         \
      const double v = Arith(Load<uint32_t>(code + at + 4) >> 24, t->val, v1);                       \
      if (StoreLocalNumber(lv, slots[opIndex + 1], code + at + 12, v)) {                             \
        VM_RESUME(at + 16, opIndex + 3, at + 8);                                                     \
      }                                                                                              \
      /* The two entries pushed; the second operator goes on from there. */                         \
      sp -= 32;                                                                                      \
      Copy16(RV(sp + 16), t);                                                                        \
      SetNumber(RV(sp), v1);                                                                         \
      VM_RESUME(at + 4, opIndex + 1, at);                                                            \
    }                                                                                                \
    if (kKind == VMS2_ARITH_POP && StoreLocalNumber(lv, slots[opIndex], code + at + 8, v1)) {        \
      VM_RESUME(at + 12, opIndex + 2, at + 4);                                                       \
    }                                                                                                \
    /* The result pushed; the instruction after the operator goes on from there. */                  \
    sp -= 16;                                                                                        \
    SetNumber(RV(sp), v1);                                                                           \
    VM_RESUME(at + 4, opIndex + 1, at);                                                              \
  }
#define VM_SRC2_KIND(KIND)                                                                          \
  VM_SRC2_FORM(KIND, 0) VM_SRC2_FORM(KIND, 1) VM_SRC2_FORM(KIND, 2) VM_SRC2_FORM(KIND, 3)          \
  VM_SRC2_FORM(KIND, 4) VM_SRC2_FORM(KIND, 5) VM_SRC2_FORM(KIND, 6) VM_SRC2_FORM(KIND, 7)
VM_SRC2_KIND(ARITH)
VM_SRC2_KIND(ARITH_POP)
VM_SRC2_KIND(BRANCH_TRUE)
VM_SRC2_KIND(BRANCH_FALSE)
VM_SRC2_KIND(ACC)
#undef VM_SRC2_KIND
#undef VM_SRC2_FORM
push_arg: {
  VM_FETCH();
  const uint32_t slot = Load<uint32_t>(operand) & 0xFF;
  if (slot >= argCount) goto none;
  sp -= 16;
  CopyEntry(RV(sp), &args[slot]);
  VM_NEXT(8, 1);
}
arith_v_v: {
  VM_FETCH();
  RValue* b = RV(sp);
  RValue* a = RV(sp + 16);
  if (a->kind != VALUE_REAL || b->kind != VALUE_REAL) goto none;
  const double v = Arith(word >> 24, a->val, b->val);
  sp += 16;
  SetNumber(a, v);
  VM_NEXT(4, 1);
}
arith_pop_local: {
  VM_FETCH();
  // The result goes straight into the local that the next instruction pops it
  // to, when that store is a plain one (else the two run one by one).
  RValue* b = RV(sp);
  RValue* a = RV(sp + 16);
  if (a->kind != VALUE_REAL || b->kind != VALUE_REAL) goto none;
  RValue* cell = LocalCellIn(lv, slots[index], code + pos + 8);
  if (cell == nullptr) goto arith_v_v;
  const uint32_t old = RValue_Kind(*cell);
  if (HoldsCounted(old)) goto arith_v_v;
  const double v = Arith(word >> 24, a->val, b->val);
  SetNumber(cell, v);
  sp += 32;
  last = pos + 4;
  VM_NEXT(12, 2);
}
// A comparison of two numbers, alone or with the branch that follows it on
// the result (bt or bf).
#define VM_CMP_FORM(LABEL, FORM)                                            \
  LABEL: {                                                                  \
    VM_FETCH();                                                             \
    const RValue* b = RV(sp);                                               \
    const RValue* a = RV(sp + 16);                                          \
    if (a->kind != VALUE_REAL || b->kind != VALUE_REAL) goto none;          \
    bool r;                                                                 \
    if (!CompareNumbers(a->val, b->val, word, &r)) goto none;               \
    sp += 24;                                                               \
    if (FORM == VMF_CMP_V_V) {                                              \
      Store<int64_t>(sp, r ? 1 : 0);                                        \
      VM_NEXT(4, 1);                                                        \
    }                                                                       \
    sp += 8;                                                                \
    const int32_t at = pos + 4;                                             \
    if (r == (FORM == VMF_CMP_BRANCH_TRUE)) {                               \
      pos = at + 4 * VM_BranchOffset(Load<uint32_t>(code + at));            \
      index = static_cast<int32_t>(indexMap[static_cast<uint32_t>(pos) / 4]); \
    } else {                                                                \
      pos = at + 4;                                                         \
      index += 2;                                                           \
    }                                                                       \
    last = at;                                                              \
    VM_COUNT_BRANCH(at);                                                    \
    VM_DISPATCH();                                                          \
  }
VM_CMP_FORM(cmp_v_v, VMF_CMP_V_V)
VM_CMP_FORM(cmp_branch_true, VMF_CMP_BRANCH_TRUE)
VM_CMP_FORM(cmp_branch_false, VMF_CMP_BRANCH_FALSE)
#undef VM_CMP_FORM
branch:
  VM_FETCH();
  pos += 4 * VM_BranchOffset(word);
  index = static_cast<int32_t>(indexMap[static_cast<uint32_t>(pos) / 4]);
  VM_COUNT_BRANCH(last);
  VM_DISPATCH();
// A conditional branch on an int entry.
#define VM_BRANCH_IF_FORM(LABEL, WHEN)                                        \
  LABEL: {                                                                    \
    VM_FETCH();                                                               \
    const int32_t v = Load<int32_t>(sp);                                      \
    sp += 8;                                                                  \
    if ((v != 0) == (WHEN)) {                                                 \
      pos += 4 * VM_BranchOffset(word);                                       \
      index = static_cast<int32_t>(indexMap[static_cast<uint32_t>(pos) / 4]); \
    } else {                                                                  \
      pos += 4;                                                               \
      ++index;                                                                \
    }                                                                         \
    VM_COUNT_BRANCH(last);                                                    \
    VM_DISPATCH();                                                            \
  }
VM_BRANCH_IF_FORM(branch_true, true)
VM_BRANCH_IF_FORM(branch_false, false)
#undef VM_BRANCH_IF_FORM
// The callee's frame `f` made: the loop takes it as the running call (its
// arguments are the `n` values on the stack) and goes to the callee's entry.
#define VM_ENTER_CALLEE()                                                          \
  do {                                                                             \
    frame = f;                                                                     \
    args = RV(sp);                                                                 \
    argCount = n;                                                                  \
    sp = reinterpret_cast<uint8_t*>(f);                                            \
    ++depth;                                                                       \
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(ctx->self)); \
    unsynced = true;                                                               \
    roomItems = nullptr;                                                           \
    last = pos;                                                                    \
    pos = static_cast<int32_t>(target->start);                                     \
    index = static_cast<int32_t>(target->entryIndex);                              \
    VM_DISPATCH();                                                                 \
  } while (0)
call_script: {
  VM_FETCH();
  // A script whose code is bytecode prepared for its entry (FindCallTarget,
  // once), given at least the arguments it declares, with room on the stack
  // for its frame and operands and for its cell slots: its frame is pushed
  // here. Every other call is VM_CallScript's.
  // (Past the first 65535 calls of a block the slot is 0xFFFF, the table's
  // last entry, which stays zero: FindCallTarget keeps nothing there.)
  const VMCallTarget* target = &ctx->callTargets[ctx->callSlots[index]];
  CCode* callee = target->code;
  if (__builtin_expect(target->generation != g_CodeGeneration, 0)) {
    callee = FindCallTarget(ctx, index, Load<int32_t>(operand) - FUNCTION_SCRIPT_BASE, word & 0xFFFF);
    if (callee == nullptr) goto call_script_checked;
  }
  VMBuffer* buffer = target->buffer;
  const VMPrepared* p = target->prepared;
  const uint32_t n = word & 0xFFFF;
  if (g_VMTrace || sp - stackFloor < static_cast<ptrdiff_t>(p->maxStackBytes)) goto call_script_checked;
  // (The frame is written below the arguments, in free stack, before the
  // last check: VM_CallScript writes it again.)
  VMFrame* f = reinterpret_cast<VMFrame*>(sp - sizeof(VMFrame));
  uint8_t* const top = stackTop;
  f->returnPosition = static_cast<uint32_t>(pos + 8);
  f->returnIndex = static_cast<uint32_t>(index + 1);
  f->callerArgumentCount = argCount;
  f->previousFrame = static_cast<int32_t>(top - reinterpret_cast<uint8_t*>(frame));
  if (callee == ctx->code && target->plain && localsBorrowed == 0) {
    // The callee runs in its caller's state: a short frame (see
    // kVMShortFrameMarker). (The same code without locals or cell slots: the
    // caller has none either, unless it was given locals to borrow.)
    f->marker = kVMShortFrameMarker;
    VM_ENTER_CALLEE();
  }
  const uint32_t base = cellBase + lv.count, slotCount = p->localSlotCount;
  if (ctx->cellStack.size() < base + slotCount) goto call_script_checked;
  f->marker = kVMFrameMarker;
  f->tryRecord = nullptr;
  f->reserved = (static_cast<uint64_t>(cellBase) << 32) | lv.count;
  f->callerLocalsBorrowed = localsBorrowed;
  f->callerArguments = static_cast<int32_t>(top - reinterpret_cast<uint8_t*>(args));
  f->callerWithDepth = static_cast<uint32_t>(ctx->withs.size());
  f->callerSelf = ctx->self;
  f->callerOther = ctx->other;
  f->callerCode = ctx->code;
  f->callerBuffer = ctx->buffer;
  f->callerLocals = lv.locals;
  if (ctx->code != callee) {
    ctx->code = callee;
    ctx->lineTable = callee->m_debugInfo;
    ctx->source = callee->m_source;
    ctx->name = callee->m_name;
    if (ctx->buffer != buffer) {
      UseBuffer(ctx, buffer, p);
      VM_TAKE_BUFFER();
    }
  }
  cellBase = base;
  lv.count = slotCount;
  lv.cells = ctx->cellStack.data() + base;
  for (uint32_t k = 0; k < slotCount; ++k) lv.cells[k] = nullptr;
  const int32_t localCount = static_cast<int32_t>(callee->m_locals);
  lv.locals = localCount >= 1 ? Locals_Create(localCount) : nullptr;
  localsBorrowed = 0;
  VM_ENTER_CALLEE();
}
#undef VM_ENTER_CALLEE
call_script_checked:
  // VM_CallScriptDirect without the handler's indirection.
  VM_SYNC();
  ctx->currentPosition = pos;
  ctx->position = pos + 8;
  ctx->instructionIndex = index + 1;
  sp = VM_CallScript(Script_Get(Load<int32_t>(operand) - FUNCTION_SCRIPT_BASE), static_cast<int32_t>(word & 0xFFFF), sp,
                     ctx, nullptr);
  // The callee's first instruction, dispatched from here (a jump of its own).
  VM_RELOAD();
  VM_DISPATCH();
// The return from frame `f` to its caller, the result (at `result`) copied
// into its place at `sp` last: without arguments that place is the top of the
// frame, so the frame is read first.
#define VM_RETURN_TO_CALLER()                                                 \
  do {                                                                        \
    last = pos;                                                               \
    pos = static_cast<int32_t>(f->returnPosition);                            \
    index = static_cast<int32_t>(f->returnIndex);                             \
    argCount = f->callerArgumentCount;                                        \
    frame = reinterpret_cast<VMFrame*>(stackTop - f->previousFrame);          \
    args = reinterpret_cast<RValue*>(frame + 1); /* right above its frame */  \
    --depth;                                                                  \
    if (traced > depth) traced = depth;                                       \
    unsynced = true;                                                          \
    roomItems = nullptr;                                                      \
    Copy16(sp, result);                                                       \
    VM_DISPATCH();                                                            \
  } while (0)
ret_variable: {
  VM_FETCH();
  // DoRet of a variable that is all the callee has on its stack, with no try
  // block or with-block left open.
  VMFrame* f = frame;
  if (sp + 16 != reinterpret_cast<uint8_t*>(f)) goto none;
  if (f->marker == kVMShortFrameMarker) {
    // Nothing of the caller's state changed (nothing but inline forms ran
    // since the call, or the frame would have been written out): the
    // callee's arguments go, the result takes the last one's place, the
    // caller's position and frame. (The bottom frame is never short.)
    ++g_VMReturnCount;
    ReleaseReturnArguments(args, argCount);
    uint8_t* const result = sp;
    sp = reinterpret_cast<uint8_t*>(f) + sizeof(VMFrame) + 16 * argCount - 16;
    VM_RETURN_TO_CALLER();
  }
  if (depth == 0) goto none;
  CheckMarker(f);
  if (f->tryRecord != nullptr || ctx->withs.size() != f->callerWithDepth) goto none;
  ++g_VMReturnCount;
  if (localsBorrowed == 0 && lv.locals != nullptr) FreeLocals(lv.locals);
  // The arguments go (ReleaseArguments; their slots are free stack from here
  // on, so plain ones are left as they are), the result takes the last one's
  // place (copied in the halves it was written in, once the frame is read:
  // without arguments that place is the top of the frame).
  ReleaseReturnArguments(args, argCount);
  uint8_t* const result = sp;
  sp = reinterpret_cast<uint8_t*>(f) + sizeof(VMFrame) + 16 * argCount - 16;
  CInstance* callerSelf = f->callerSelf;
  ctx->self = callerSelf;
  ctx->other = f->callerOther;
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(callerSelf));
  CCode* callerCode = f->callerCode;
  if (ctx->code != callerCode) {
    ctx->code = callerCode;
    ctx->lineTable = callerCode->m_debugInfo;
    ctx->source = callerCode->m_source;
    ctx->name = callerCode->m_name;
    VMBuffer* buffer = f->callerBuffer;
    if (ctx->buffer != buffer) {
      UseBuffer(ctx, buffer, VMBuffer_Prepared(buffer));
      VM_TAKE_BUFFER();
    }
  }
  lv.locals = f->callerLocals;
  localsBorrowed = f->callerLocalsBorrowed;
  cellBase = static_cast<uint32_t>(f->reserved >> 32);
  lv.count = static_cast<uint32_t>(f->reserved);
  lv.cells = ctx->cellStack.data() + cellBase;
  VM_RETURN_TO_CALLER();
}
#undef VM_RETURN_TO_CALLER
none:
  // The handler (its word and operand read again here, so that the forms
  // that give way to it need not keep them).
  word = Load<uint32_t>(code + pos);
  operand = code + pos + 4;
  VM_SYNC();
  ctx->currentPosition = pos;
  ctx->position = pos + static_cast<int32_t>(VM_InstructionLength(word));
  ctx->instructionIndex = index + 1;
  sp = ctx->handlers[index](word, sp, operand, ctx);
  goto start;

ended:
  VM_SYNC();
#undef VM_DISPATCH
#undef VM_NEXT
#undef VM_RESUME
#undef VM_FETCH
#undef VM_COUNT_BRANCH
#undef VM_RELOAD
#undef VM_TAKE_BUFFER
#undef VM_SYNC
  ctx->currentPosition = last;
  ctx->position = pos;
  ctx->instructionIndex = index;
  spOut = sp;
  if (ctx->callDepth == 0 || ctx->stopped) return;
  // Called code that runs past its last instruction returns the number 0.
  ReleaseOperands(ctx, reinterpret_cast<uint8_t*>(ctx->frame), true);
  uint8_t* end = PopFrameRestore(ctx);
  sp = end - 16;
  RValue_FromReal(reinterpret_cast<RValue*>(sp), 0.0);
  reinterpret_cast<RValue*>(sp)->flags = 0;
  spOut = sp;
  goto start;
}

// Everything a run holds, given back however the run ends.
struct RunGuard {
  VMContext* ctx;
  RValue* savedArgs;
  int32_t savedCount;
  int64_t savedOwner;
  VMContext* savedCurrent;
  RValue* callerArgs = nullptr;
  int32_t callerCount = 0;
  bool finished = false;
  ~RunGuard() {
    // Frames still on the stack (an error ended the run): their operand
    // entries and locals go.
    if (!finished) ReleaseOperands(ctx, reinterpret_cast<uint8_t*>(ctx->frame));
    while (ctx->callDepth > 0) {
      PopFrameRestore(ctx);
      ctx->operandsAtCall = true;
      if (!finished) ReleaseOperands(ctx, reinterpret_cast<uint8_t*>(ctx->frame));
    }
    // The caller's arguments as the code left them, however the run ended: the
    // run borrowed them, and may have replaced (and released) some.
    if (callerCount > 0 && ctx->arguments != nullptr)
      std::memcpy(static_cast<void*>(callerArgs), ctx->arguments, static_cast<size_t>(16 * callerCount));
    // The arguments the code declares beyond those given are the run's own.
    if (ctx->arguments != nullptr && ctx->argumentCount > static_cast<uint32_t>(callerCount))
      ReleaseArguments(ctx->arguments + callerCount, ctx->argumentCount - static_cast<uint32_t>(callerCount));
    if (ctx->frame != nullptr) {
      while (ctx->frame->tryRecord != nullptr) {
        VMTryRecord* r = ctx->frame->tryRecord;
        ctx->frame->tryRecord = r->previous;
        delete r;
      }
    }
    if (ctx->localsBorrowed == 0) FreeLocals(ctx->locals);
    ctx->locals = nullptr;
    StackGive(ctx->stack, ctx->stackSize);
    ctx->stack = nullptr;
    if (ctx->previous != nullptr) ctx->previous->next = nullptr;
    g_VMCurrentContext = savedCurrent;
    g_VMArguments = savedArgs;
    g_VMArgumentCount = savedCount;
    g_CurrentArrayOwner = savedOwner;
    g_StackTraceHead = ctx->savedTraceHead;
    for (StackTraceFrame* t : ctx->traces) delete t;
    ctx->traces.clear();
    --g_VMRunDepth;
  }
};

}  // namespace

const void* const* VM_FormLabels() {
  static const void* const* labels = [] {
    const void* const* out = nullptr;
    uint8_t* sp = nullptr;
    RunLoop(nullptr, sp, &out);
    return out;
  }();
  return labels;
}

void VM_ExecCode(CCode* code, CInstance* self, CInstance* other, RValue* result, ZRObjectBase* locals, int32_t n,
                 RValue* args) {
  if (code == nullptr || code->m_bytecode == nullptr || code->m_bytecode->m_size == 0) return;
  if (n < 0 || args == nullptr) n = 0;
  if (g_VMTrace) g_VerboseConsole->Output("script = %s\n", code->m_name != nullptr ? code->m_name : "");
  if (g_VMRunDepth >= kVMMaxRunDepth) {
    // Runs nest on the native stack (a built-in or event that starts another
    // run). Past this depth the run is refused before the native stack can
    // fault: Linux gives no recoverable stack-overflow exception to catch.
    const char* name = code->m_name != nullptr ? code->m_name : "<unknown>";
    std::fputs("Stack Overflow detected!!! exiting...\n", stderr);
    std::fflush(stderr);
    if (!g_CommandLine.headless && g_pVMStackOverflowBox != nullptr) {
      g_pVMStackOverflowBox(name);
      g_pProcessExit(1);
      return;
    }
    // Headless: the script error ends the game through the catch points (or
    // the game's unhandled-exception handler).
    ZRError("Stack overflow detected - %s", name);
    return;
  }
  VMBuffer* buffer = code->m_bytecode;
  const uint32_t start = StartOf(code);
  {
    std::string error;
    if (!VMBuffer_Prepare(buffer, start, &error)) {
      ZRError("Bytecode of %s refused: %s", code->m_name != nullptr ? code->m_name : "<unknown>", error.c_str());
      return;
    }
  }
  VMPrepared* p = VMBuffer_Prepared(buffer);
  const int32_t m = std::max<int32_t>(static_cast<int32_t>(code->m_argumentCount), n);
  int64_t size = kVMStackSize;
  const int64_t need = 16 + 16LL * m + static_cast<int64_t>(sizeof(VMFrame)) + p->maxStackBytes + 1024;
  while (size < need) size += kVMStackGrowth;
  if (size > kVMStackLimit) {
    ZRError("Stack overflow detected - %s", code->m_name != nullptr ? code->m_name : "<unknown>");
    return;
  }

  VMContext ctx;
  ctx.currentPosition = -1;  // no instruction run yet
  ctx.stackSize = static_cast<int32_t>(size);
  ctx.stack = StackTake(ctx.stackSize);
  ++g_VMRunDepth;
  RunGuard guard{&ctx, g_VMArguments, g_VMArgumentCount, g_CurrentArrayOwner, g_VMCurrentContext, args, n};
  ctx.savedTraceHead = g_StackTraceHead;

  RValue* area = reinterpret_cast<RValue*>(ctx.Top() - 16 - 16 * m);
  if (n > 0) std::memcpy(area, args, static_cast<size_t>(16 * n));
  for (int32_t i = n; i < m; ++i) RValue_SetUndefined(&area[i]);
  g_VMArgumentCount = m;
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
  g_VMArguments = area;

  VMFrame* bottom = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(area) - sizeof(VMFrame));
  std::memset(bottom, 0, sizeof(VMFrame));
  bottom->marker = kVMFrameMarker;
  bottom->previousFrame = -1;
  bottom->callerArgumentCount = static_cast<uint32_t>(m);
  bottom->callerArguments = DistanceOf(&ctx, area);

  ctx.self = self;
  ctx.other = other;
  ctx.code = code;
  ctx.name = code->m_name;
  ctx.lineTable = code->m_debugInfo;
  ctx.source = code->m_source;
  ctx.arguments = area;
  ctx.argumentCount = static_cast<uint32_t>(m);
  ctx.frame = bottom;
  ctx.callDepth = 0;
  ctx.position = static_cast<int32_t>(start);
  ctx.containerDepth = GC_ContainerDepth();
  ctx.previous = g_VMCurrentContext;
  if (ctx.previous != nullptr) ctx.previous->next = &ctx;
  g_VMCurrentContext = &ctx;
  TakeBuffer(&ctx, buffer, start);
  ctx.instructionIndex = static_cast<int32_t>(ctx.indexMap[start / 4]);
  BeginLocalCells(&ctx, p, 0);
  if (locals != nullptr) {
    ctx.locals = locals;
    ctx.localsBorrowed = 1;
  } else {
    ctx.locals = Locals_Create(static_cast<int32_t>(code->m_locals));
    ctx.localsBorrowed = 0;
  }
  PushTrace(&ctx, code->m_name);

  uint8_t* sp = reinterpret_cast<uint8_t*>(bottom);
  for (;;) {
    try {
      RunLoop(&ctx, sp);
      break;
    } catch (const ZRKVLException& e) {
      g_VMCurrentContext = &ctx;
      if (!AnyTryRecord(&ctx)) throw;
      if (!HandOver(&ctx, &e.value, &sp)) throw;
    }
  }
  g_VMCurrentContext = &ctx;
  g_VMArgumentCount = guard.savedCount;
  guard.finished = !ctx.stopped;
  if (!ctx.stopped && ctx.resultType != 0xFF && sp < reinterpret_cast<uint8_t*>(ctx.frame)) {
    uint32_t type = ctx.resultType;
    if (type <= VMT_DEBUG_STRING) {
      RValue value;
      VM_EntryToValue(type, sp, &value);
      if (result != nullptr) {
        RValue_Free(result);
        *result = value;
      } else {
        RValue_Free(&value);
      }
    }
  }
  // What the code left on its operand stack below its result (a stopped run's
  // entries go with the run guard).
  if (!ctx.stopped) ReleaseOperands(&ctx, reinterpret_cast<uint8_t*>(ctx.frame), true);
}

void VM_ExecBytecode(CCode* code, CInstance* self, CInstance* other, RValue* result, uint32_t) {
  VM_ExecCode(code, self, other, result, nullptr, g_VMArgumentCount, g_VMArguments);
}

// ---------------------------------------------------------------- the try-block specials

namespace {

void VM_TryHook(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  VMContext* ctx = g_VMCurrentContext;
  if (ctx == nullptr || ctx->frame == nullptr || ctx->callArguments == nullptr || argc < 2) return;
  const int32_t catchOffset = ZRGetInt32(args, 0);
  const int32_t finallyOffset = ZRGetInt32(args, 1);
  // The targets must be the ones the checks followed, entered with this stack.
  uint8_t* resume = ctx->callArguments + 32;
  const uint32_t depth = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(ctx->frame) - resume) + 16;
  const VMPrepared* p = VMBuffer_Prepared(ctx->buffer);
  for (const int32_t offset : {catchOffset, finallyOffset}) {
    if (offset == -1) continue;
    bool known = false;
    for (const BytecodeCatchTarget& t : p->catchTargets)
      if (static_cast<int32_t>(t.offset) == offset && t.stackBytes == depth) known = true;
    if (!known) {
      VM_Error(ctx, "invalid try block target %d", offset);
      return;
    }
  }
  auto* r = new VMTryRecord();
  r->previous = ctx->frame->tryRecord;
  r->self = ctx->self;
  r->other = ctx->other;
  r->resume = static_cast<int32_t>(ctx->Top() - resume);
  r->catchOffset = catchOffset;
  r->finallyOffset = finallyOffset;
  r->withDepth = static_cast<uint32_t>(ctx->withs.size());
  r->containerDepth = GC_ContainerDepth();
  ctx->frame->tryRecord = r;
}

void VM_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*) {
  VMContext* ctx = g_VMCurrentContext;
  if (ctx == nullptr || ctx->frame == nullptr) return;
  VMTryRecord* r = ctx->frame->tryRecord;
  if (r == nullptr) return;
  ctx->frame->tryRecord = r->previous;
  ctx->self = r->self;
  ctx->other = r->other;
  delete r;
}

// The parameter count a function object declares: its member "length" when
// that holds a number (at most a call's 65535 arguments), else 0.
int32_t DeclaredLength(const CScriptRef* function) {
  if (function->m_members == nullptr) return 0;
  const RValue* length = function->FindMemberByName("length");
  if (length == nullptr) return 0;
  const uint32_t k = RValue_Kind(*length);
  if (k != VALUE_REAL && k != VALUE_INT32 && k != VALUE_INT64) return 0;
  const double n = RValue_AsReal(length);
  return n > 0 ? static_cast<int32_t>(std::min(n, 65535.0)) : 0;
}


// A thrown value: to the innermost try block of the interpreter runs, or on
// as it would leave without an interpreter.
void VM_FindHandler() {
  RValue pending = g_ScriptPendingException;
  RValue_SetUndefined(&g_ScriptPendingException);
  g_ScriptExceptionPending = false;
  struct Release {
    RValue* v;
    ~Release() { RValue_Free(v); }
  } release{&pending};
  bool handled = false;
  for (VMContext* c = g_VMCurrentContext; c != nullptr && !handled; c = c->previous) handled = AnyTryRecord(c);
  if (handled || (RValue_Kind(pending) == VALUE_OBJECT && pending.pObj != nullptr &&
                  pending.pObj->m_className != nullptr && std::strcmp(pending.pObj->m_className, "ZRKVLException") == 0)) {
    throw ZRKVLException(pending);
  }
  RValue text;
  RValue_SetUndefined(&text);
  const char* t = JS_ToString(&text, &pending) == JS_DONE && RValue_Kind(text) == VALUE_STRING ? RValue_StringText(&text) : "";
  std::string copy = t;
  RValue_Free(&text);
  ZRError("Unable to find a handler for exception %s\n", copy.c_str());
}

}  // namespace

CCode* VM_RunningCode() { return g_VMCurrentContext != nullptr ? g_VMCurrentContext->code : nullptr; }

void VM_CallInterpreted(CScriptRef* function, CInstance* self, CInstance* other, RValue* result, int32_t argc,
                        RValue* args) {
  CScript* script = function->m_script;
  CCode* code = script != nullptr ? script->GetCode() : nullptr;
  if (code == nullptr) return;
  if (argc < 0 || args == nullptr) argc = 0;
  ZRObjectBase* locals = (code->m_flags & 4u) != 0 ? nullptr : Locals_Create(static_cast<int32_t>(code->m_locals));
  // The scope the function captured is where its locals look for the
  // arguments of the functions around it.
  if (locals != nullptr && RValue_Kind(function->m_capturedScope) == VALUE_OBJECT)
    locals->m_poolPrev = function->m_capturedScope.pObj;
  // Locals of code with flags bit 1 may be kept by what the call makes: the
  // collector reclaims them.
  struct Free {
    ZRObjectBase* l;
    ~Free() { FreeLocals(l); }
  } free{(code->m_flags & 2u) == 0 ? locals : nullptr};
  const int32_t length = DeclaredLength(function);
  if (length <= argc) {
    VM_ExecCode(code, self, other, result, locals, argc, args);
    return;
  }
  // Fewer arguments than the function declares: undefined fills up to its
  // length. The given ones go back to the caller as the run left them; the
  // others are this call's.
  struct Padded {
    RValue* caller;
    int32_t given;
    std::vector<RValue> all;
    ~Padded() {
      if (given > 0) std::memcpy(static_cast<void*>(caller), all.data(), 16 * static_cast<size_t>(given));
      for (size_t i = static_cast<size_t>(given); i < all.size(); ++i) RValue_Free(&all[i]);
    }
  } padded{args, argc, std::vector<RValue>(static_cast<size_t>(length))};
  if (argc > 0) std::memcpy(static_cast<void*>(padded.all.data()), args, 16 * static_cast<size_t>(argc));
  for (int32_t i = argc; i < length; ++i) RValue_SetUndefined(&padded.all[static_cast<size_t>(i)]);
  VM_ExecCode(code, self, other, result, locals, length, padded.all.data());
}

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  int32_t maximum = argc >= 1 ? ZRGetInt32(args, 0) : 100;
  if (maximum < 0) maximum = 0;
  const int32_t count = std::min(StackTrace_Depth(), maximum);
  RefCountedArray* array = Array_NewWithLength(count + 1);
  int32_t i = 0;
  for (StackTraceFrame* f = g_StackTraceHead; f != nullptr && i < count; f = f->previous, ++i) {
    char text[512];
    if (f->line < 0) {
      std::snprintf(text, sizeof text, "%s", f->name != nullptr ? f->name : "<unknown>");
    } else {
      std::snprintf(text, sizeof text, "%s:%d", f->name != nullptr ? f->name : "<unknown>", f->line + 1);
    }
    RValue_Free(&array->items[i]);
    RValue_SetNewString(&array->items[i], text);
    array->items[i].flags = 0;
  }
  RValue_Free(&result);
  RValue_SetArray(&result, array);
}

void VM_Startup() {
  g_VMBranchCount = 0;
  g_VMReturnCount = 0;
  // "-trace" on the command line or a non-zero "Trace" in /options.ini.
  g_VMTrace = g_CommandLine.trace;
  int32_t id = -1;
  if (g_BuiltinCount > 0) {
    if (Function_Find("@@try_hook@@", &id)) {
      Function_Replace("@@try_hook@@", VM_TryHook);
      Function_Replace("@@try_unhook@@", VM_TryUnhook);
    }
    if (!Function_Find("debug_get_callstack", &id)) Function_Add("debug_get_callstack", F_DebugGetCallstack, 0, false);
  }
  g_pScriptFindHandler = VM_FindHandler;
}
