// Bytecode: the instruction format of the interpreter, the checks that every
// code record passes before it runs, and the prepared copy of a bytecode block
// (one handler per instruction and a map from word offsets to instruction
// numbers) kept in the buffer cache.
//
// Bytecode comes from outside (the game data file), so it is checked once per
// block before anything runs: every instruction must be a known opcode with a
// known data type, its operand must lie inside the record, every jump must land
// on the first word of an instruction, and the typed contents of the operand
// stack are followed along every path (as a list of entry types), so that no
// instruction reads an entry as a type it is not, pops below its frame, or
// reaches a join point with a different stack. The interpreter then trusts the
// record; the few things only known at run time (a call's target, a variable
// id, a with-block's target) are checked where they are used.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CCode;
struct RefCountedString;
struct VMBuffer;
struct VMContext;

// --- Instruction format ---------------------------------------------------------

// Data types (4 bits).
enum VMType : uint8_t {
  VMT_DOUBLE = 0,
  VMT_FLOAT = 1,
  VMT_INT32 = 2,
  VMT_INT64 = 3,
  VMT_BOOL = 4,
  VMT_VARIABLE = 5,
  VMT_STRING = 6,
  VMT_DEBUG_STRING = 7,
  VMT_DELETE = 8,
  VMT_UNDEFINED = 9,
  VMT_IMMEDIATE = 15,
};

// Opcode bytes.
enum VMOpcode : uint8_t {
  VMOP_POPV = 0x05,
  VMOP_CONV = 0x07,
  VMOP_MUL = 0x08,
  VMOP_DIV = 0x09,
  VMOP_REM = 0x0A,
  VMOP_MOD = 0x0B,
  VMOP_ADD = 0x0C,
  VMOP_SUB = 0x0D,
  VMOP_AND = 0x0E,
  VMOP_OR = 0x0F,
  VMOP_XOR = 0x10,
  VMOP_NEG = 0x11,
  VMOP_NOT = 0x12,
  VMOP_SHL = 0x13,
  VMOP_SHR = 0x14,
  VMOP_SET = 0x15,
  VMOP_POP = 0x45,
  VMOP_PUSHV = 0x80,
  VMOP_PUSHI = 0x84,
  VMOP_DUP = 0x86,
  VMOP_CALLV = 0x99,
  VMOP_RET = 0x9C,
  VMOP_EXIT = 0x9D,
  VMOP_POPZ = 0x9E,
  VMOP_B = 0xB6,
  VMOP_BT = 0xB7,
  VMOP_BF = 0xB8,
  VMOP_PUSHENV = 0xBA,
  VMOP_POPENV = 0xBB,
  VMOP_PUSH = 0xC0,
  VMOP_PUSHL = 0xC1,
  VMOP_PUSHG = 0xC2,
  VMOP_PUSHB = 0xC3,
  VMOP_CALL = 0xD9,
  VMOP_BREAK = 0xFF,
};

// Sub-codes of break (the low 16 bits).
enum VMBreak : uint16_t {
  VMBRK_BREAKPOINT = 0x0000,
  VMBRK_PUSHREF = 0xFFF5,
  VMBRK_ISNULLISH = 0xFFF6,
  VMBRK_RESTOREAREF = 0xFFF7,
  VMBRK_SAVEAREF = 0xFFF8,
  VMBRK_SETSTATIC = 0xFFF9,
  VMBRK_ISSTATICOK = 0xFFFA,
  VMBRK_SETOWNER = 0xFFFB,
  VMBRK_PUSHAC = 0xFFFC,
  VMBRK_POPAF = 0xFFFD,
  VMBRK_PUSHAF = 0xFFFE,
  VMBRK_CHKINDEX = 0xFFFF,
};

// Variable reference word bits.
constexpr uint32_t VMREF_ID_MASK = 0x07FFFFFFu;
constexpr uint32_t VMREF_FOR_WRITING = 1u << 28;
constexpr uint32_t VMREF_TARGET_IN_WORD = 1u << 29;
constexpr uint32_t VMREF_INSTANCE_ID = 1u << 30;
constexpr uint32_t VMREF_NO_INDEX = 1u << 31;

// Designators.
enum VMTarget : int32_t {
  VMTGT_SELF = -1,
  VMTGT_OTHER = -2,
  VMTGT_ALL = -3,
  VMTGT_NOONE = -4,
  VMTGT_GLOBAL = -5,
  VMTGT_BUILTIN = -6,
  VMTGT_LOCAL = -7,
  VMTGT_LOCAL_OR_SELF = -8,
  VMTGT_VALUE = -9,
  VMTGT_VALUE_KEY = -10,
  VMTGT_ARGUMENT_SCOPE = -13,
  VMTGT_UNSET = -14,
  VMTGT_ARGUMENTS = -15,
  VMTGT_STATIC = -16,
};

inline uint32_t VM_Opcode(uint32_t word) { return word >> 24; }
inline uint32_t VM_Type1(uint32_t word) { return (word >> 16) & 0xF; }
inline uint32_t VM_Type2(uint32_t word) { return (word >> 20) & 0xF; }
inline int32_t VM_Imm16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// Branch offset in words (bits 0-22, signed).
inline int32_t VM_BranchOffset(uint32_t word) { return static_cast<int32_t>(word << 9) >> 9; }
// Bytes of the extra operand of an instruction whose opcode has bit 6 set.
inline uint32_t VM_OperandSize(uint32_t type) {
  static constexpr uint8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[type & 15];
}
// Bytes an entry of a type takes on the operand stack (0: not a stack type).
inline uint32_t VM_StackWidth(uint32_t type) {
  static constexpr uint8_t kWidths[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};
  return kWidths[type & 15];
}
// Bytes an entry of a type takes on the interpreter's operand stack: a variable
// is a whole value (16 bytes), every other type 8 bytes, so that every entry
// stays aligned for what it holds.
inline uint32_t VM_EntryBytes(uint32_t type) {
  return (type & 15) == 5 ? 16 : (VM_StackWidth(type) != 0 ? 8 : 0);
}
// Total length of the instruction at `word` (word plus operand).
inline uint32_t VM_InstructionLength(uint32_t word) {
  return 4 + (((word >> 24) & 0x40) != 0 ? VM_OperandSize(VM_Type1(word)) : 0);
}

// --- Checking ---------------------------------------------------------------------

// The largest operand stack one code record may use (bytes), and the largest
// number of entries one dup may copy.
constexpr uint32_t kVMMaxCodeStack = 16384;
constexpr uint32_t kVMMaxDupCount = 64;
constexpr uint32_t kVMMaxCodeSize = 16u << 20;

// What the checks need to know of the running program.
struct BytecodeEnvironment {
  uint32_t stringCount = 0;   // entries of the game data's string table
  int32_t builtinCount = 0;   // built-in functions
  int32_t tryHookId = -1;     // the built-in "@@try_hook@@" (-1: none)
};
// The environment of the running program (strings of the interpreter, the
// built-in table).
BytecodeEnvironment Bytecode_CurrentEnvironment();

// A catch or finally target that a try-block of the record may jump to, with the
// operand stack (in bytes below the frame) that the hand-over leaves there
// (the exception value included).
struct BytecodeCatchTarget {
  uint32_t offset;
  uint32_t stackBytes;
};

// The entries of the operand stack that own something (strings and variables),
// as a tree: each node is one such entry, `end` bytes below the bottom of its
// frame (the entry starts there), above the entries of its parent node. Node 0
// is the empty stack.
struct BytecodeOwnedEntry {
  uint32_t parent;
  uint32_t end;
  uint8_t type;
};
// What an error leaves on the operand stack: for each instruction (by word
// offset), the node of the entries below those it takes or touches; for each
// call, the node of the entries below its operands, by the return position.
struct BytecodeOperandMap {
  std::vector<BytecodeOwnedEntry> nodes{BytecodeOwnedEntry{0, 0, 0}};
  std::vector<uint32_t> nodeAt;                          // 0xFFFFFFFF: never reached
  std::vector<std::pair<uint32_t, uint32_t>> afterCall;  // (return position, node), sorted
  // The instructions after which the code may end (falling or jumping off its
  // end), with the node of the stack they leave: (offset, node), sorted.
  std::vector<std::pair<uint32_t, uint32_t>> atEnd;
};
constexpr uint32_t kVMNoNode = 0xFFFFFFFFu;

struct BytecodeCheck {
  uint32_t instructionCount = 0;
  uint32_t maxStackBytes = 0;
  std::vector<BytecodeCatchTarget> catchTargets;
  // The pushenv instructions whose target is the constant -9, with the target
  // value below it (sorted offsets): only these may take a value off the stack.
  std::vector<uint32_t> valueWithOffsets;
  // The move forms of pop that move the stack pointer after their exchange:
  // (offset, bytes of the interpreter's stack the pointer moves by), sorted by
  // offset. The instruction counts in 4-byte units; the interpreter's entries
  // are wider, so the distance depends on the entries the move passes.
  std::vector<std::pair<uint32_t, int32_t>> moveShifts;
  BytecodeOperandMap operands;
};

// Checks a code record that is entered at each offset of `entries` with an
// empty operand stack. False with a message ("<what> at offset <n>") when it is
// refused.
bool Bytecode_Check(const uint8_t* code, uint32_t size, const std::vector<uint32_t>& entries,
                    const BytecodeEnvironment& env, BytecodeCheck* out, std::string* error);

// --- The prepared copy and the buffer cache -----------------------------------------

// A handler: (instruction word, stack pointer, operand address, run) -> stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);

struct VMPrepared;
// The callee a script call instruction found last: its code object (a script
// whose bytecode is prepared for its entry), its buffer and prepared copy, the
// entry's offset and instruction number. Valid while g_CodeGeneration is
// `generation` (a code object's buffer is its own for as long as it lives).
struct VMCallTarget {
  uint64_t generation;
  CCode* code;
  VMBuffer* buffer;
  VMPrepared* prepared;
  uint32_t start;
  uint32_t entryIndex;
  bool plain;  // neither locals nor cell slots
};

struct VMPrepared {
  VMHandler* handlers = nullptr;   // instruction count + 1 entries, the last null
  uint8_t* fastOps = nullptr;      // instruction count + 1 entries: the dispatch loop's inline form (0: none)
  uint8_t* localSlots = nullptr;   // instruction count + 1 entries: the local's cell slot of an inline form (0xFF: none)
  // instruction count + 1 entries: where the dispatch loop runs each instruction's form
  const void** formLabels = nullptr;
  // The script calls' callees: per instruction the call's slot (0xFFFF: none,
  // also past the first 65535 calls), per slot its target (zero: none found).
  uint16_t* callSlots = nullptr;
  VMCallTarget* callTargets = nullptr;
  uint32_t localSlotCount = 0;     // cell slots a call of this block uses (at most kVMLocalCellSlots)
  uint32_t* indexMap = nullptr;    // size / 4 + 1 entries: instruction number or 0xFFFFFFFF
  // The string records push.s made, by instruction number (null until the
  // first push.s runs): the next push of the same text takes a reference.
  RefCountedString** pushedStrings = nullptr;
  uint32_t instructionCount = 0;
  uint32_t maxStackBytes = 0;
  std::vector<uint32_t> entries;   // the entry offsets the check covered
  uint32_t lastEntry = 0xFFFFFFFFu;  // the entry a call found last (a recursion finds it at once)
  std::vector<BytecodeCatchTarget> catchTargets;
  std::vector<uint32_t> valueWithOffsets;
  std::vector<std::pair<uint32_t, int32_t>> moveShifts;
  BytecodeOperandMap operands;
  VMBuffer* owner = nullptr;       // the buffer whose cache entry owns this copy
};

// Makes sure the buffer has its prepared copy, checked for entry at `start`.
// False with the message when the record is refused (nothing is prepared then).
bool VMBuffer_Prepare(VMBuffer* buffer, uint32_t start, std::string* error);
// Releases the prepared copy a buffer owns (the buffer's destructor).
void VMBuffer_Uncache(VMBuffer* buffer);
// The prepared copy of a buffer (null before VMBuffer_Prepare succeeded).
inline VMPrepared* VMBuffer_Prepared(const VMBuffer* buffer);

// The cache (a robin-hood map from the bytecode address to the owning buffer).
int32_t VMBufferCache_Count();
int32_t VMBufferCache_Capacity();
void VMBufferCache_Free();

// The handler the prepared dispatch uses for one instruction (Code_VM.cpp).
VMHandler VM_HandlerFor(uint32_t word, const uint8_t* operand, const BytecodeEnvironment& env);
// The inline form the dispatch loop runs for one instruction on its common
// operands (0: the handler alone); the handler remains the instruction's
// behaviour whenever the inline form does not apply.
uint8_t VM_FastOpFor(uint32_t word, const uint8_t* operand);
// Joins the inline forms of instruction pairs that run as one (the forms of a
// whole block, `count` instructions), and gives each local that the inline
// forms read or write a cell slot (`slots`, per instruction; 0xFF none): a call
// keeps the local's member cell there after its first use, so that the inline
// forms find it without a member-map lookup (an instruction on a local beyond
// the last slot has no inline form). Returns the number of slots.
constexpr uint32_t kVMLocalCellSlots = 64;
uint32_t VM_FuseFastOps(const uint8_t* code, uint32_t size, uint8_t* forms, uint8_t* slots, uint32_t count);
// The dispatch loop's address of each inline form, by form (VMF_COUNT entries).
const void* const* VM_FormLabels();

#include "DU_Vodire/Files/Code/Code_CCode.h"
inline VMPrepared* VMBuffer_Prepared(const VMBuffer* buffer) {
  return static_cast<VMPrepared*>(buffer->m_prepared);
}
