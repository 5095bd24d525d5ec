// The bytecode interpreter: runs code objects whose code is bytecode (a VMBuffer)
// instead of a compiled function. A stack machine over one operand stack per run:
// a run (VM_ExecCode) takes a stack block, builds its context and a bottom
// frame, and dispatches the prepared handlers of the code (Code_Bytecode.h)
// until the code ends. Calls of other bytecode scripts push a frame on the same
// stack and go on in the same loop; built-ins, extension functions and methods
// are called from the handler and return into it.
//
// Entries on the operand stack: variables are whole RValues (16 bytes); every
// other type (double, float, int32, int64, bool, string record pointer) takes
// 8 bytes, so that every entry stays aligned for the values it holds.
//
// The states of with-blocks are kept beside the operand stack (per run), so
// that no instance pointer ever lies where an instruction could overwrite it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Platform/RValue.h"

struct CCode;
struct CInstance;
struct CScriptRef;
struct CScript;
struct ZRObjectBase;
struct StackTraceFrame;

constexpr uint32_t kVMFrameMarker = 0xAABBCCDDu;
constexpr int32_t kVMStackSize = 32768;
constexpr int32_t kVMStackGrowth = 16384;
// A run's operand stack never grows beyond this (a runaway recursion stops
// with a script error instead of taking the machine's memory).
constexpr int32_t kVMStackLimit = 16 << 20;
// Runs nested through built-ins, events and method calls.
constexpr int32_t kVMMaxRunDepth = 256;

struct VMTryRecord;

// The frame of a bytecode script call, 120 bytes on the operand stack directly
// below the callee's arguments. Distances are counted from the top of the stack
// block, so that frames stay valid when the block moves.
struct VMFrame {
  uint32_t marker;
  uint32_t returnPosition;
  uint32_t returnIndex;  // the instruction number at returnPosition
  uint32_t callerArgumentCount;
  int32_t previousFrame;  // distance, -1 for none
  uint32_t callerLocalsBorrowed;
  int32_t callerArguments;  // distance
  uint32_t callerWithDepth;
  CInstance* callerSelf;
  CInstance* callerOther;
  CCode* callerCode;
  VMBuffer* callerBuffer;  // null in the bottom frame
  // Line table, source and name of the caller: left unwritten, the caller's
  // code object (callerCode) gives them back when the frame is popped.
  VMBuffer* callerLineTable;
  const char* callerSource;
  const char* callerName;
  VMTryRecord* tryRecord;
  ZRObjectBase* callerLocals;
  uint64_t reserved;
  ZRObjectBase* selfPrototype;  // left unwritten (nothing reads it)
};
static_assert(sizeof(VMFrame) == 120, "a frame is 120 bytes");

// One with-block of a run.
struct VMWithRecord {
  CInstance* savedSelf;
  CInstance* savedOther;
  std::vector<CInstance*> pending;  // instances still to visit, the next at the back
  int32_t callDepth;
};

// The record of one run.
struct VMContext {
  VMContext* next = nullptr;
  VMContext* previous = nullptr;
  uint8_t* stack = nullptr;
  uint32_t localsBorrowed = 0;
  ZRObjectBase* locals = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  CCode* code = nullptr;
  RValue* arguments = nullptr;
  uint32_t argumentCount = 0;
  const uint8_t* bytecode = nullptr;
  VMFrame* frame = nullptr;
  VMBuffer* buffer = nullptr;
  const char* name = nullptr;
  VMBuffer* lineTable = nullptr;
  const char* source = nullptr;
  int32_t stackSize = 0;
  int32_t position = 0;
  int32_t instructionIndex = 0;
  int32_t callDepth = 0;
  int32_t codeSize = 0;
  int32_t currentPosition = 0;
  VMHandler* handlers = nullptr;
  uint32_t* indexMap = nullptr;
  const uint8_t* fastOps = nullptr;  // the inline forms of the running buffer's instructions
  const uint8_t* localSlots = nullptr;  // their locals' cell slots
  const void* const* formLabels = nullptr;  // where the dispatch loop runs their forms
  const uint16_t* callSlots = nullptr;      // their script calls' slots in
  VMCallTarget* callTargets = nullptr;      // the callees those calls found
  // The member cells of the running code's locals, by cell slot (null until
  // first used); each call has its own run of slots in `cellStack`.
  RValue** localCells = nullptr;
  uint32_t cellBase = 0;
  uint32_t cellCount = 0;
  std::vector<RValue*> cellStack;

  // Beside the operand stack.
  std::vector<VMWithRecord> withs;
  std::vector<StackTraceFrame*> traces;  // one per call depth
  StackTraceFrame* savedTraceHead = nullptr;
  uint8_t* callArguments = nullptr;  // the arguments of the built-in being called
  uint32_t resultType = 0xFF;        // type of the entry a ret at the bottom left
  bool stopped = false;              // an error ended the run
  // While an error unwinds: the calls above were popped, and the operand stack
  // of the code now on top is as its call left it (at `position`).
  bool operandsAtCall = false;
  int32_t containerDepth = 0;

  uint8_t* Top() const { return stack + stackSize; }
};

// Interpreter state shared by all runs (main thread only).
extern VMContext* g_VMCurrentContext;
extern RValue* g_VMArguments;
extern int32_t g_VMArgumentCount;
extern int32_t g_VMRunDepth;
extern uint64_t g_VMBranchCount;
// Branches after which a run stops with an error (the fuzz target's budget).
extern uint64_t g_VMBranchLimit;
extern uint32_t g_VMReturnCount;
extern bool g_VMTrace;
// Bad references are ignored (debug_event "VMBadRefsIgnore", back off with
// "VMBadRefsCrash"): a variable read through an unset or undefined target, or a
// keyed read of a target that has no members, gives undefined; such a write does
// nothing; a call of a value that is set but callable nothing is skipped.
extern bool g_VMIgnoreBadRefs;
// Shows the box of a run that nested too deep for the native stack: the code's
// name as its text, "Stack overflow..." as its title (the shell installs it).
// Without it, or in headless mode, the script error is raised instead.
extern void (*g_pVMStackOverflowBox)(const char* codeName);

// The debugger's hands in the interpreter, null while no debugger link is open
// (the interpreter then pays nothing for them). g_VMDebugBreak runs a break
// instruction with a zero sub-code (a breakpoint written into the bytecode);
// the handler takes the place of the instruction, with the run stopped where
// it stands. g_VMDebugService is called with the window messages of a long
// run (every 4096 branches), so that the link is served while scripts run.
extern VMHandler g_VMDebugBreak;
extern void (*g_VMDebugService)();

// The string table that push.s reads (the game data's strings).
void VM_SetStrings(std::vector<const char*> strings);
const std::vector<const char*>& VM_Strings();

// Runs a code object (see the file comment). result may be null; locals, when
// given, is used as the locals object and stays the caller's.
void VM_ExecCode(CCode* code, CInstance* self, CInstance* other, RValue* result, ZRObjectBase* locals, int32_t argc,
                 RValue* args);
// Code_Execute's entry: the current argument array and count, no locals.
void VM_ExecBytecode(CCode* code, CInstance* self, CInstance* other, RValue* result, uint32_t flags);

// Reports an interpreter error: while errors are suppressed the run stops
// quietly; otherwise a script error is raised.
void VM_Error(VMContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The interpreter's start-up: the interpreter's try-block specials and the call
// stack built-in.
void VM_Startup();

// The code object of the run now on top, null when none ("@@CopyStatic@@" and
// "@@SetStatic@@" work on its static struct).
CCode* VM_RunningCode();

// Runs an interpreted function (a function object with a script record): the
// locals, the padding of arguments to "length" and the run itself.
void VM_CallInterpreted(CScriptRef* function, CInstance* self, CInstance* other, RValue* result, int32_t argc,
                        RValue* args);

// "debug_get_callstack" ([maximum depth]).
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Makes a "Locals" object of count slots (null below 1).
ZRObjectBase* Locals_Create(int32_t count);
