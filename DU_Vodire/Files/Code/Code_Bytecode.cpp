// Bytecode checks, the prepared copy of a block and the buffer cache.
#include "DU_Vodire/Files/Code/Code_Bytecode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_VMInternal.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

// ---------------------------------------------------------------- the checks

constexpr uint8_t kWith = 16;  // a with-block on the stack (no bytes of the operand stack)
// It plays two roles: Norm and BinaryResult return it for "no stack type", while Pop takes it as
// "any type". A caller must therefore test Norm's result before handing it to Pop, or an invalid
// declared type would match whatever is on top.
constexpr uint8_t kNoType = 0xFF;

// One operand as the checks see it: its stack type and, for int32 constants and their conversions,
// the value. The constant is needed later by a with-block whose target is VMTGT_VALUE and by the
// offsets given to the try hook.
struct Entry {
  uint8_t type;
  bool hasConst;
  int32_t value;
  uint32_t node = 0;  // the owned-entry node of the stack up to this entry
  // The node is left out because it follows from the types and byte positions of the entries, so
  // equal stacks have equal nodes. The value counts only with hasConst, since a conversion may
  // leave an old number behind with the flag cleared.
  bool operator==(const Entry& o) const {
    return type == o.type && hasConst == o.hasConst && (!hasConst || value == o.value);
  }
};

// The operand stack at one point of the code, bottom entry first. bytes must stay the sum of
// EntryBytes over the entries; Push and Pop keep it so, and TryHook adjusts it by hand.
struct State {
  std::vector<Entry> entries;
  uint32_t bytes = 0;
  bool operator==(const State& o) const { return bytes == o.bytes && entries == o.entries; }
};

// A with-block occupies an entry, so that pushes and pops around it can be matched, but adds
// nothing to the byte count.
uint32_t EntryBytes(uint8_t type) { return type == kWith ? 0 : VM_EntryBytes(type); }

// The stack type of a declared type: debugger strings are strings, immediates int32.
uint8_t Norm(uint32_t t) {
  if (t == VMT_DEBUG_STRING) return VMT_STRING;
  if (t == VMT_IMMEDIATE) return VMT_INT32;
  return t <= VMT_STRING ? static_cast<uint8_t>(t) : kNoType;
}

// The result of a two-operand operator by its declared pair (0xLR): the stack
// type, or kNoType when the operator does not take the pair.
uint8_t BinaryResult(uint32_t op, uint32_t pair) {
  // Each pair in the k16 lists contains a 5, the variable type, and makes the result a variable.
  // The lists differ at the edges: k16Arith also takes a variable with a string (0x56, 0x65),
  // k16AndOr a variable with a bool (0x45, 0x54), and k16Shift drops 0x35 and 0x53.
  static const uint8_t k16Arith[] = {0x05, 0x25, 0x35, 0x50, 0x52, 0x53, 0x55, 0x56, 0x65};
  static const uint8_t k16Div[] = {0x05, 0x25, 0x35, 0x50, 0x52, 0x53, 0x55};
  static const uint8_t k16AndOr[] = {0x05, 0x25, 0x35, 0x45, 0x50, 0x52, 0x53, 0x54, 0x55};
  static const uint8_t k16Shift[] = {0x05, 0x25, 0x50, 0x52, 0x55};
  // The pair 0x22 is missing on purpose: two int32 operands belong to the four-byte group and give
  // an int32, not a double or int64.
  static const uint8_t k8Num[] = {0x00, 0x02, 0x03, 0x20, 0x23, 0x30, 0x32, 0x33};
  auto in = [pair](const uint8_t* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (list[i] == pair) return true;
    return false;
  };
#define IN(list) in(list, sizeof(list))
  bool v = false, four = false, eight = false;
  switch (op) {
    case VMOP_ADD:
      v = IN(k16Arith);
      four = pair == 0x22 || pair == 0x26;
      eight = IN(k8Num) || pair == 0x06 || pair == 0x36 || pair == 0x66;
      break;
    case VMOP_SUB:
      v = IN(k16Arith);
      four = pair == 0x22;
      eight = IN(k8Num);
      break;
    case VMOP_MUL:
      v = IN(k16Arith);
      four = pair == 0x22;
      eight = IN(k8Num) || pair == 0x66;
      break;
    case VMOP_DIV:
    case VMOP_REM:
    case VMOP_MOD:
      v = IN(k16Div);
      four = pair == 0x22;
      eight = IN(k8Num);
      break;
    case VMOP_AND:
    case VMOP_OR:
      v = IN(k16AndOr);
      four = pair == 0x22 || pair == 0x44;
      eight = IN(k8Num);
      break;
    case VMOP_XOR:
      v = IN(k16Div);
      four = pair == 0x22 || pair == 0x44;
      eight = IN(k8Num);
      break;
    case VMOP_SHL:
    case VMOP_SHR:
      v = IN(k16Shift);
      four = pair == 0x22 || pair == 0x44;
      eight = IN(k8Num);
      break;
    default:
      return kNoType;
  }
#undef IN
  // The groups do not overlap, so at most one flag is set. For VMOP_ADD, 0x25 gives a variable,
  // 0x22 an int32, 0x23 an int64 and 0x02 a double; 0x44 sets no flag there and is refused.
  if (v) return VMT_VARIABLE;
  if (four) return pair == 0x44 ? VMT_BOOL : VMT_INT32;
  if (!eight) return kNoType;
  if (pair == 0x66) return VMT_STRING;
  if (pair == 0x06) return VMT_DOUBLE;
  if (pair == 0x36) return VMT_INT64;
  // This has to come before the next test, which would make 0x03 a double. Only this operand order
  // is special: 0x30 under VMOP_REM still gives a double.
  if (op == VMOP_REM && pair == 0x03) return VMT_INT64;
  if (pair == 0x00 || pair == 0x02 || pair == 0x20 || pair == 0x03 || pair == 0x30) return VMT_DOUBLE;
  return VMT_INT64;
}

// Runs the code on types instead of values. Decode finds the instruction starts, Join records the
// stack at points where paths meet and queues them, and Walk follows one path until it ends or
// reaches such a point. Results gather in the members and move to the output only when the whole
// check has succeeded. An object serves one Run.
class Checker {
 public:
  Checker(const uint8_t* code, uint32_t size, const BytecodeEnvironment& env, BytecodeCheck* out, std::string* error)
      : m_code(code), m_size(size), m_env(env), m_out(out), m_error(error) {}

  bool Run(const std::vector<uint32_t>& entries) {
    if (m_size > kVMMaxCodeSize) return Fail(0, "code record too large (%u bytes)", m_size);
    // Word reads four bytes at a time, so a tail of one to three bytes could not be read. The
    // error names where the tail begins: a length of 10 reports offset 8.
    if (m_size % 4 != 0) return Fail(m_size & ~3u, "code length %u is not a multiple of 4", m_size);
    if (!Decode()) return false;
    // Entry points start with an empty stack. An entry at the very end of the code is accepted and
    // queues nothing, and because m_pc is still kVMNoNode at this stage it leaves no atEnd record.
    for (uint32_t e : entries) {
      if (!IsTarget(e)) return Fail(e, "entry point is not the start of an instruction");
      if (!Join(e, State())) return false;
    }
    // An offset is queued only when its state is first recorded, so the loop terminates even for
    // code with backward jumps. Walk gets a copy, since the recorded state must stay as it is for
    // later comparisons.
    while (!m_work.empty()) {
      const uint32_t pc = m_work.back();
      m_work.pop_back();
      State s = m_states[pc];
      if (!Walk(pc, std::move(s))) return false;
    }
    m_out->instructionCount = m_count;
    m_out->maxStackBytes = m_maxBytes;
    for (const auto& [offset, bytes] : m_catch) m_out->catchTargets.push_back({offset, bytes});
    std::sort(m_operands.afterCall.begin(), m_operands.afterCall.end());
    std::sort(m_operands.atEnd.begin(), m_operands.atEnd.end());
    // A conditional jump to the end that is also the last instruction reports the same pair twice,
    // once for the jump and once for falling through.
    m_operands.atEnd.erase(std::unique(m_operands.atEnd.begin(), m_operands.atEnd.end()), m_operands.atEnd.end());
    m_out->operands = std::move(m_operands);
    m_out->valueWithOffsets.assign(m_valueWith.begin(), m_valueWith.end());
    m_out->moveShifts.assign(m_moveShifts.begin(), m_moveShifts.end());
    return true;
  }

 private:
  // Formats the message, adds the offset and returns false, so that callers can write "return
  // Fail(...)". Text beyond 255 characters is cut, and a null error string drops the message. The
  // attribute counts from 3 because the implicit this is argument 1.
  bool Fail(uint32_t at, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (m_error != nullptr) {
      char where[64];
      std::snprintf(where, sizeof where, " at offset %u", at);
      *m_error = std::string(text) + where;
    }
    return false;
  }

  // Copies the bytes, so the code need not be aligned. The caller must know that four bytes remain
  // at this offset; Decode establishes that for whole instructions.
  uint32_t Word(uint32_t at) const {
    uint32_t w;
    std::memcpy(&w, m_code + at, 4);
    return w;
  }
  // The tests run in this order so that m_start is indexed only with an offset inside the code.
  // The end of the code is not a start.
  bool IsStart(uint32_t at) const { return at < m_size && at % 4 == 0 && m_start[at / 4]; }
  // A jump may also land on the end of the code (which ends the run).
  bool IsTarget(uint32_t at) const { return at == m_size || IsStart(at); }

  // Decode asks this before it uses the instruction length, since one misjudged word would shift
  // the boundaries of everything after it.
  static bool KnownOpcode(uint32_t op) {
    switch (op) {
      case VMOP_POPV: case VMOP_CONV: case VMOP_MUL: case VMOP_DIV: case VMOP_REM: case VMOP_MOD:
      case VMOP_ADD: case VMOP_SUB: case VMOP_AND: case VMOP_OR: case VMOP_XOR: case VMOP_NEG:
      case VMOP_NOT: case VMOP_SHL: case VMOP_SHR: case VMOP_SET: case VMOP_POP: case VMOP_PUSHV:
      case VMOP_PUSHI: case VMOP_DUP: case VMOP_CALLV: case VMOP_RET: case VMOP_EXIT: case VMOP_POPZ:
      case VMOP_B: case VMOP_BT: case VMOP_BF: case VMOP_PUSHENV: case VMOP_POPENV: case VMOP_PUSH:
      case VMOP_PUSHL: case VMOP_PUSHG: case VMOP_PUSHB: case VMOP_CALL: case VMOP_BREAK:
        return true;
      default:
        return false;
    }
  }

  bool Decode() {
    // One slot more than there are words leaves room for the position just past the end.
    // Instructions that no path reaches keep kVMNoNode.
    m_start.assign(m_size / 4 + 1, false);
    m_operands.nodeAt.assign(m_size / 4 + 1, kVMNoNode);
    uint32_t pc = 0;
    while (pc < m_size) {
      const uint32_t word = Word(pc);
      if (!KnownOpcode(VM_Opcode(word))) return Fail(pc, "unknown instruction %08x", word);
      const uint32_t length = VM_InstructionLength(word);
      // Comparing with the remaining bytes avoids the overflow that pc + length could have; pc <
      // m_size holds here, so the subtraction cannot wrap.
      if (length > m_size - pc) return Fail(pc, "operand of instruction %08x runs past the end of the code", word);
      // Only the first word is marked. In an 8-byte instruction at 16, offset 20 stays false, and
      // a jump into the operand is refused.
      m_start[pc / 4] = true;
      ++m_count;
      pc += length;
    }
    return true;
  }

  // Records the state at a join point; walks it once.
  bool Join(uint32_t at, const State& s) {
    if (at == m_size) {  // the end of the code: the run ends there
      // Until the first Walk, m_pc is kVMNoNode, which keeps entry points at the end out of the
      // list. Afterwards the pair says which instruction ended the run and which owned entries
      // were left on the stack.
      if (m_pc != kVMNoNode) m_operands.atEnd.emplace_back(m_pc, TopNode(s));
      return true;
    }
    auto it = m_states.find(at);
    if (it == m_states.end()) {
      m_states.emplace(at, s);
      m_work.push_back(at);
      return true;
    }
    if (!(it->second == s)) return Fail(at, "operand stack differs between the paths that meet");
    return true;
  }

  // The node of the top entry already stands for the whole chain of strings and variables beneath
  // it, because entries that own nothing inherit the node below them. 0 means nothing owned.
  uint32_t TopNode(const State& s) const { return s.entries.empty() ? 0 : s.entries.back().node; }
  // The node of an owned entry ending `end` bytes below the frame, above parent.
  uint32_t Intern(uint32_t parent, uint8_t type, uint32_t end) {
    // Packs parent, end and type into one key: the type takes the low four bits, the end the next
    // 28 and the parent the upper half. Parent 2, end 32 and type 5 give (2 << 32) | 517. The
    // stack limit in Push keeps the end from growing without bound.
    const uint64_t key = (static_cast<uint64_t>(parent) << 32) | (static_cast<uint64_t>(end) << 4) | type;
    // The new id is the node count before the insertion, which is the index the node gets in the
    // next line. Equal chains reached on different paths share one node, so comparing ids compares
    // chains.
    auto [it, fresh] = m_nodeIds.emplace(key, static_cast<uint32_t>(m_operands.nodes.size()));
    if (fresh) m_operands.nodes.push_back({parent, end, type});
    return it->second;
  }
  // The entries from `depth` below the top on are taken or touched by the
  // instruction being walked: an error raised by it leaves only those below.
  void Touch(const State& s, size_t depth) {
    // Must run before the entry is removed, because it works from the current size. With five
    // entries and two pops, keep is 4 and then 3, so nodeAt ends as the node of the third entry
    // from the bottom.
    if (s.entries.size() <= depth) return;
    const size_t keep = s.entries.size() - 1 - depth;
    // m_low only falls during one instruction. Taking back an entry that the same instruction
    // pushed does not raise it, so the record keeps the deepest point reached.
    if (keep < m_low) {
      m_low = keep;
      m_operands.nodeAt[m_pc / 4] = keep == 0 ? 0 : s.entries[keep - 1].node;
    }
  }

  bool Push(State& s, uint8_t type, uint32_t pc, bool hasConst = false, int32_t value = 0) {
    const uint32_t below = TopNode(s);
    // The entry first inherits the node below it, and only a string or variable then gets one of
    // its own. A variable on an empty stack gets a node with parent 0 and end 16; an int32 pushed
    // on it carries that same node.
    s.entries.push_back({type, hasConst, value, below});
    s.bytes += EntryBytes(type);
    if (type == VMT_VARIABLE || type == VMT_STRING) s.entries.back().node = Intern(below, type, s.bytes);
    if (s.bytes > m_maxBytes) m_maxBytes = s.bytes;
    if (s.bytes > kVMMaxCodeStack) return Fail(pc, "operand stack deeper than %u bytes", kVMMaxCodeStack);
    return true;
  }
  // Pops one entry of the type (kNoType: any type but a with-block).
  bool Pop(State& s, uint8_t type, uint32_t pc, Entry* popped = nullptr) {
    if (s.entries.empty()) return Fail(pc, "operand stack underflow");
    const Entry e = s.entries.back();
    // Checked apart from the type test below, because kNoType would otherwise let an instruction
    // take a with-block as an ordinary operand.
    if (e.type == kWith && type != kWith) return Fail(pc, "instruction reaches into a with-block's entry");
    if (type != kNoType && e.type != type)
      return Fail(pc, "operand stack holds type %u where type %u is needed", e.type, type);
    // Has to come before pop_back, as Touch derives what stays on the stack from the present size.
    Touch(s, 0);
    s.entries.pop_back();
    s.bytes -= EntryBytes(e.type);
    if (popped != nullptr) *popped = e;
    return true;
  }
  // Checks the type of an entry that the instruction reads; `consumed`: the
  // instruction may take or replace it.
  bool Top(const State& s, uint8_t type, uint32_t pc, size_t depth = 0, bool consumed = false) {
    // Depth 0 is the top entry. Unless consumed is set, the entry still counts as present when the
    // instruction raises an error.
    if (s.entries.size() <= depth) return Fail(pc, "operand stack underflow");
    const uint8_t t = s.entries[s.entries.size() - 1 - depth].type;
    if (t != type) return Fail(pc, "operand stack holds type %u where type %u is needed", t, type);
    if (consumed) Touch(s, depth);
    return true;
  }

  // The stack entries of a variable access: [array index], [target], [target values].
  bool PopReference(State& s, uint32_t ref, int32_t designator, uint32_t pc) {
    // Bit 31 clear: an index; bits 31 and 28 both set: an index as well.
    const bool popIndex = (ref & VMREF_NO_INDEX) == 0 || ((ref & VMREF_FOR_WRITING) != 0);
    // The index lies on top of the target, so it must be popped first. It is an int32, whatever
    // the type of the value being accessed.
    if (popIndex && !Pop(s, VMT_INT32, pc)) return false;
    // When the word does not hold the target, an int32 on the stack names it and the designator
    // plays no part. The designator is looked at only after both flag tests.
    if ((ref & VMREF_TARGET_IN_WORD) == 0) return Pop(s, VMT_INT32, pc);
    if ((ref & VMREF_INSTANCE_ID) != 0) return true;
    if (designator == VMTGT_VALUE) return Pop(s, VMT_VARIABLE, pc);
    // The key form takes two variables where the plain value form takes one; other designators
    // leave the stack alone.
    if (designator == VMTGT_VALUE_KEY) return Pop(s, VMT_VARIABLE, pc) && Pop(s, VMT_VARIABLE, pc);
    return true;
  }

  uint32_t Ref(uint32_t pc) const { return Word(pc + 4); }

  // The stack-pointer move of a move form, `b` bytes counted in the widths of
  // the instruction's types: upwards it drops whole entries, downwards it
  // makes int32 entries (the interpreter zero-fills them). An entry that owns
  // something (a string or a value) is not dropped: its reference would be
  // lost with it.
  bool MoveStackPointer(State& s, int32_t b, uint32_t pc) {
    // Two units run side by side here: left counts the widths the instruction declares, shift the
    // bytes that entries occupy at run time. With b = -8, two int32 entries are made and shift
    // becomes minus twice EntryBytes(VMT_INT32).
    int32_t shift = 0;
    if (b > 0) {
      for (int32_t left = b; left > 0;) {
        if (s.entries.empty()) return Fail(pc, "operand stack underflow");
        const Entry& e = s.entries.back();
        // This must be tested here, since the Pop below takes any type but a with-block and would
        // let a string or variable go.
        if (e.type == VMT_STRING || e.type == VMT_VARIABLE || e.type == kWith)
          return Fail(pc, "move form drops an entry of type %u", e.type);
        const int32_t width = static_cast<int32_t>(VM_StackWidth(e.type));
        // With 4 left and an 8-wide entry on top, the move would end in the middle of that entry,
        // which the list of entries cannot represent.
        if (width > left) return Fail(pc, "move form stops inside an entry");
        left -= width;
        // Read before the Pop, because e refers to the entry that the Pop removes.
        shift += static_cast<int32_t>(EntryBytes(e.type));
        if (!Pop(s, kNoType, pc)) return false;
      }
    } else {
      for (int32_t left = -b; left > 0; left -= 4) {
        shift -= static_cast<int32_t>(EntryBytes(VMT_INT32));
        if (!Push(s, VMT_INT32, pc)) return false;
      }
    }
    m_moveShifts[pc] = shift;
    return true;
  }

  // Follows one path from pc. The state comes by value, so changing it affects neither the
  // recorded state nor the other branch of a jump. It returns true when the path ends or hands
  // over to Join, and false only for refused code.
  bool Walk(uint32_t pc, State s) {
    for (;;) {
      if (pc >= m_size) return true;  // ran off the end: the run ends
      const uint32_t word = Word(pc);
      const uint32_t op = VM_Opcode(word);
      const uint32_t t1 = VM_Type1(word);
      const uint32_t t2 = VM_Type2(word);
      const uint32_t next = pc + VM_InstructionLength(word);
      const bool hasOperand = (op & 0x40) != 0;
      const int32_t imm = VM_Imm16(word);
      // Fail-safe bookkeeping for errors starts anew per instruction: at first everything on the
      // stack is taken to survive, and each Touch then lowers m_low and nodeAt. These three lines
      // must precede any Pop or Top.
      m_pc = pc;
      m_low = s.entries.size();
      m_operands.nodeAt[pc / 4] = TopNode(s);
      switch (op) {
        case VMOP_PUSH:
        case VMOP_PUSHV: {
          if (op == VMOP_PUSH && t1 == VMT_VARIABLE) {
            const uint32_t ref = Ref(pc);
            if (!PopReference(s, ref, imm, pc) || !Push(s, VMT_VARIABLE, pc)) return false;
          } else if (op == VMOP_PUSHV) {
            if (t1 != VMT_VARIABLE) return Fail(pc, "invalid instruction %08x", word);
            // This form has no reference word, so only the designator decides what is popped:
            // nothing, a value, or a value and a key.
            if (imm == VMTGT_VALUE && !Pop(s, VMT_VARIABLE, pc)) return false;
            if (imm == VMTGT_VALUE_KEY && !(Pop(s, VMT_VARIABLE, pc) && Pop(s, VMT_VARIABLE, pc))) return false;
            if (!Push(s, VMT_VARIABLE, pc)) return false;
          } else if (t1 == VMT_STRING) {
            if (!hasOperand) return Fail(pc, "invalid instruction %08x", word);
            const uint32_t index = Ref(pc);
            if (index >= m_env.stringCount)
              return Fail(pc, "string index %u outside the string table of %u entries", index, m_env.stringCount);
            if (!Push(s, VMT_STRING, pc)) return false;
          } else if (t1 == VMT_INT32) {
            // The value is remembered because the instruction may be supplying a with target or,
            // after a conversion, a try offset.
            if (!Push(s, VMT_INT32, pc, true, static_cast<int32_t>(Ref(pc)))) return false;
          } else if (t1 == VMT_IMMEDIATE) {
            if (!Push(s, VMT_INT32, pc, true, imm)) return false;
          } else if (t1 <= VMT_DEBUG_STRING) {
            if (!Push(s, Norm(t1), pc)) return false;
          }
          break;
        }
        case VMOP_PUSHL:
        case VMOP_PUSHG:
        case VMOP_PUSHB:
          // Unlike VMOP_PUSH of a variable, these forms take nothing from the stack, so only the
          // presence of a four-byte operand matters here and its bits are not examined.
          if (VM_OperandSize(t1) != 4) return Fail(pc, "invalid instruction %08x", word);
          if (!Push(s, VMT_VARIABLE, pc)) return false;
          break;
        case VMOP_PUSHI:
          if (!Push(s, VMT_INT32, pc, true, imm)) return false;
          break;
        case VMOP_POP:
        case VMOP_POPV: {
          if (t1 == VMT_IMMEDIATE) {
            // Move form: exchanges the two top entries of the second type,
            // then moves the stack pointer by b bytes.
            // Only the exchange is taken (a equal to n): a move of another
            // width would cut entries in two, which the stack, checked entry
            // by entry, cannot hold (refused with the code, as any malformed
            // instruction is).
            const uint32_t n = VM_StackWidth(t2);
            // Both counts are signed bytes in units of four. A low byte of 4 gives a = 16, which
            // matches a type 16 wide; a second byte of 0xFE gives b = -8.
            const int32_t a = static_cast<int8_t>(word & 0xFF) * 4;
            const int32_t b = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
            const uint8_t t = Norm(t2);
            if (t == kNoType || n == 0 || a != static_cast<int32_t>(n))
              return Fail(pc, "unsupported move form %08x", word);
            if (!Top(s, t, pc, 0) || !Top(s, t, pc, 1)) return false;
            Entry& top = s.entries[s.entries.size() - 1];
            Entry& below = s.entries[s.entries.size() - 2];
            // Both entries have the same type, so types, byte counts and nodes already fit after
            // the exchange. Only the known constants have to change places.
            std::swap(top.hasConst, below.hasConst);
            std::swap(top.value, below.value);
            if (b != 0 && !MoveStackPointer(s, b, pc)) return false;
            break;
          }
          if (t1 != VMT_INT32 && t1 != VMT_VARIABLE) return Fail(pc, "invalid instruction %08x", word);
          const uint32_t ref = op == VMOP_POP ? Ref(pc) : (VMREF_TARGET_IN_WORD | VMREF_NO_INDEX);
          const uint8_t value = Norm(t2);
          const bool isDelete = t2 == VMT_DELETE;
          const bool none = t2 == VMT_UNDEFINED;
          // A value type the pop cannot store refuses the code here, so the
          // run never meets one.
          if (value == kNoType && !isDelete && !none) return Fail(pc, "invalid instruction %08x", word);
          if (t1 == VMT_INT32 && (isDelete || none)) return Fail(pc, "invalid instruction %08x", word);
          // The declared type decides the order on the stack: with int32 the value lies above the
          // reference entries and goes first, with variable it lies below them and goes last, two
          // lines down.
          if (t1 == VMT_INT32 && !Pop(s, value, pc)) return false;
          if (!PopReference(s, ref, imm, pc)) return false;
          if (t1 == VMT_VARIABLE && !isDelete && !none && !Pop(s, value, pc)) return false;
          // A delete stores no value, and instead leaves a variable on the stack as its result.
          if (isDelete && !Push(s, VMT_VARIABLE, pc)) return false;
          break;
        }
        case VMOP_DUP: {
          const uint8_t t = Norm(t1);
          if (((word >> 16) & 0xFF) > 6 || t == kNoType) break;  // duplicates nothing
          if ((word & 0x8000) == 0) {
            // The low 15 bits hold the count minus one, so 0 duplicates one entry and 1 duplicates
            // two.
            const uint32_t n = (word & 0x7FFF) + 1;
            if (n > kVMMaxDupCount) return Fail(pc, "dup of %u entries", n);
            if (s.entries.size() < n) return Fail(pc, "operand stack underflow");
            for (uint32_t i = 0; i < n; ++i)
              if (!Top(s, t, pc, i)) return false;
            for (uint32_t i = 0; i < n; ++i) {
              // The index slides along as the stack grows, which keeps the order. With [A, B] and
              // n = 2 it reads A at size 2 and B at size 3, giving [A, B, A, B].
              const Entry e = s.entries[s.entries.size() - n];
              if (!Push(s, e.type, pc, e.hasConst, e.value)) return false;
            }
          } else {
            // Bit 15 selects the exchange of two groups, whose sizes share the lower bits: 0x8802
            // gives n = 2 and m = 1, so three entries of one type must be present.
            const uint32_t n = word & 0x7FF;
            const uint32_t m = (word >> 11) & 0xF;
            if (t != VMT_INT32 && t != VMT_VARIABLE) break;  // a script error at run time, nothing moves
            for (uint32_t i = 0; i < n + m; ++i)
              if (!Top(s, t, pc, i)) return false;
            // Same types throughout: only constants move.
            for (uint32_t i = 0; i < n + m; ++i) s.entries[s.entries.size() - 1 - i].hasConst = false;
          }
          break;
        }
        case VMOP_CONV: {
          const uint8_t from = Norm(t1), to = Norm(t2);
          if (from == kNoType || to == kNoType) return Fail(pc, "invalid instruction %08x", word);
          Entry e{};
          if (!Pop(s, from, pc, &e)) return false;
          // The constant survives only from int32 to int32 or variable. The try hook depends on
          // this: its offsets arrive as variables, after a conversion from the pushed number.
          const bool keep = e.hasConst && from == VMT_INT32 && (to == VMT_VARIABLE || to == VMT_INT32);
          if (!Push(s, to, pc, keep, e.value)) return false;
          break;
        }
        case VMOP_MUL: case VMOP_DIV: case VMOP_REM: case VMOP_MOD: case VMOP_ADD: case VMOP_SUB:
        case VMOP_AND: case VMOP_OR: case VMOP_XOR: case VMOP_SHL: case VMOP_SHR: {
          const uint8_t result = BinaryResult(op, (word >> 16) & 0xFF);
          // Refusing first matters, because Norm could give kNoType for a bad type and the Pops
          // below would then accept any operand.
          if (result == kNoType) return Fail(pc, "operator %08x does not take these types", word);
          // The first declared type belongs to the top entry and the second to the one below it.
          if (!Pop(s, Norm(t1), pc) || !Pop(s, Norm(t2), pc) || !Push(s, result, pc)) return false;
          break;
        }
        case VMOP_NEG:
        case VMOP_NOT: {
          const uint8_t t = Norm(t1);
          if (t1 > VMT_STRING || t == kNoType) break;  // leaves the stack untouched
          // A variable is changed in place, and an error leaves it as it was.
          const size_t low = m_low;
          // Pop lowers both records through Touch. They are put back only for a variable; for
          // other types the operand stays counted as taken, and a string also turns into a
          // variable.
          const uint32_t node = m_operands.nodeAt[pc / 4];
          if (!Pop(s, t, pc) || !Push(s, t == VMT_STRING ? static_cast<uint8_t>(VMT_VARIABLE) : t, pc)) return false;
          if (t == VMT_VARIABLE) {
            m_low = low;
            m_operands.nodeAt[pc / 4] = node;
          }
          break;
        }
        case VMOP_SET: {
          const uint32_t kind = (word >> 8) & 0xF;
          if (kind < 1 || kind > 6) return Fail(pc, "comparison kind %u", kind);
          const uint8_t a = Norm(t1), b = Norm(t2);
          if (a == kNoType || b == kNoType) return Fail(pc, "invalid instruction %08x", word);
          if (!Pop(s, a, pc) || !Pop(s, b, pc) || !Push(s, VMT_BOOL, pc)) return false;
          break;
        }
        case VMOP_B:
        case VMOP_BT:
        case VMOP_BF: {
          // Branch offsets count words from the jump itself: -3 at offset 40 leads to 28. The
          // 64-bit sum cannot wrap, so a negative target is seen before it is cast to unsigned.
          const int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(VM_BranchOffset(word));
          if (target < 0 || target > m_size || !IsTarget(static_cast<uint32_t>(target)))
            return Fail(pc, "jump to %lld, which is not the start of an instruction", static_cast<long long>(target));
          if (op != VMOP_B) {
            if (s.entries.empty()) return Fail(pc, "operand stack underflow");
            const uint8_t t = s.entries.back().type;
            if (t != VMT_BOOL && t != VMT_INT32 && t != VMT_FLOAT)
              return Fail(pc, "conditional jump needs a 4-byte entry, not type %u", t);
            // The result can be ignored, as the tests above have already ruled out an empty stack
            // and a with-block. The condition must go before Join, so that both branches continue
            // without it.
            Pop(s, kNoType, pc);
          }
          if (!Join(static_cast<uint32_t>(target), s)) return false;
          if (op == VMOP_B) return true;
          break;
        }
        case VMOP_CALL:
        case VMOP_CALLV: {
          const uint32_t argc = word & 0xFFFF;
          if (op == VMOP_CALL) {
            if (t1 != VMT_INT32) return Fail(pc, "invalid instruction %08x", word);
            const int32_t id = static_cast<int32_t>(Ref(pc));
            if (id < 0) return Fail(pc, "call of function id %d", id);
            // Ids from 100000 up are not built-ins, so the table size does not apply to them.
            // Built-in ids must lie in 0 to builtinCount - 1.
            if (id < 100000 && id >= m_env.builtinCount)
              return Fail(pc, "call of built-in %d outside the table of %d", id, m_env.builtinCount);
            // Must run before the arguments are popped, because TryHook reads both offsets from
            // the stack. A negative tryHookId means there is no hook to recognise.
            if (id == m_env.tryHookId && m_env.tryHookId >= 0 && !TryHook(s, argc, pc)) return false;
          } else {
            if (t1 != VMT_VARIABLE) return Fail(pc, "invalid instruction %08x", word);
            // A call by value has two more variables above its arguments, so these go first.
            if (!Pop(s, VMT_VARIABLE, pc) || !Pop(s, VMT_VARIABLE, pc)) return false;
          }
          if (argc > 0xFFF) return Fail(pc, "call with %u arguments", argc);
          for (uint32_t i = 0; i < argc; ++i)
            if (!Pop(s, VMT_VARIABLE, pc)) return false;
          // Recorded between the arguments and the result: the node describes what the caller
          // still owns while the call runs. The key is the offset where the caller resumes, not
          // that of the call.
          m_operands.afterCall.emplace_back(next, TopNode(s));
          if (!Push(s, VMT_VARIABLE, pc)) return false;
          break;
        }
        case VMOP_PUSHENV: {
          const int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(VM_BranchOffset(word));
          if (target < 0 || target > m_size || !IsTarget(static_cast<uint32_t>(target)))
            return Fail(pc, "jump to %lld, which is not the start of an instruction", static_cast<long long>(target));
          // Bit 23 says that the target itself is a variable on the stack. Otherwise an int32
          // names it, and the constant VMTGT_VALUE means that a variable with the real target lies
          // beneath.
          if ((word & (1u << 23)) != 0) {
            if (!Pop(s, VMT_VARIABLE, pc)) return false;
          } else {
            Entry e{};
            if (!Pop(s, VMT_INT32, pc, &e)) return false;
            if (e.hasConst && e.value == VMTGT_VALUE) {
              if (!Pop(s, VMT_VARIABLE, pc)) return false;
              // Kept by offset so that the prepared code can tell this with-block, which took an
              // additional variable, from one that took only the int32.
              m_valueWith.insert(pc);
            }
          }
          if (!Join(static_cast<uint32_t>(target), s)) return false;
          if (!Push(s, kWith, pc)) return false;
          break;
        }
        case VMOP_POPENV: {
          // Only looked at, not popped, because the jump back to the body needs the with-block
          // still on the stack. It is removed below for the path that leaves the loop.
          if (!Top(s, kWith, pc)) return false;
          // The value 0xF0 in bits 16 to 23 marks the form that closes the block without a jump
          // back, so its offset is not followed.
          if (((word >> 16) & 0xFF) != 0xF0) {
            const int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(VM_BranchOffset(word));
            // Stricter than the other jumps: the body must start at an instruction, so the end of
            // the code is refused as well.
            if (target < 0 || target >= m_size || !IsStart(static_cast<uint32_t>(target)))
              return Fail(pc, "jump to %lld, which is not the start of an instruction", static_cast<long long>(target));
            if (!Join(static_cast<uint32_t>(target), s)) return false;
          }
          Pop(s, kWith, pc);
          break;
        }
        case VMOP_RET: {
          const uint8_t t = Norm(t1);
          // The value is marked as consumed although the path ends here, so that an error during
          // the return does not count it among the entries left behind.
          if (t1 != VMT_IMMEDIATE && t != kNoType && !Top(s, t, pc, 0, true)) return false;
          return true;
        }
        case VMOP_EXIT:
          return true;
        case VMOP_POPZ: {
          const uint8_t t = Norm(t1);
          if (t1 <= VMT_STRING && !Pop(s, t, pc)) return false;
          break;
        }
        case VMOP_BREAK: {
          switch (word & 0xFFFF) {
            case VMBRK_BREAKPOINT: case VMBRK_RESTOREAREF: case VMBRK_SAVEAREF: case VMBRK_SETSTATIC:
              break;
            case VMBRK_PUSHREF:
              if (VM_OperandSize(t1) != 4) return Fail(pc, "pushref without its operand");
              if (!Push(s, VMT_VARIABLE, pc)) return false;
              break;
            case VMBRK_ISNULLISH:
              // The tested variable stays where it is and the bool goes on top of it.
              if (!Top(s, VMT_VARIABLE, pc) || !Push(s, VMT_BOOL, pc)) return false;
              break;
            case VMBRK_ISSTATICOK:
              if (!Push(s, VMT_BOOL, pc)) return false;
              break;
            case VMBRK_SETOWNER:
              if (!Pop(s, VMT_INT32, pc)) return false;
              break;
            case VMBRK_PUSHAC:
            case VMBRK_PUSHAF:
              // The int32 index is popped, while the variable below is replaced in place. Its type
              // stays the same, so it is enough to mark it as touched.
              if (!Pop(s, VMT_INT32, pc) || !Top(s, VMT_VARIABLE, pc, 0, true)) return false;
              break;
            case VMBRK_POPAF:
              if (!Pop(s, VMT_INT32, pc) || !Pop(s, VMT_VARIABLE, pc) || !Pop(s, VMT_VARIABLE, pc)) return false;
              break;
            case VMBRK_CHKINDEX:
              if (!Top(s, VMT_INT32, pc)) return false;
              break;
            default:
              return Fail(pc, "Unhandled break instruction %08x", word & 0xFFFF);
          }
          break;
        }
        default:
          return Fail(pc, "unknown instruction %08x", word);
      }
      pc = next;
      if (pc >= m_size) return Join(m_size, s);
      // Stops at any point that has a recorded state or that some jump names. Join then either
      // compares the stacks or queues the point, which keeps the shared tail from being walked
      // once per path.
      if (m_states.count(pc) != 0 || IsJoinTarget(pc)) return Join(pc, s);
    }
  }

  // Every instruction that some jump may reach gets a recorded state, so that a
  // path falling into it meets the others there.
  bool IsJoinTarget(uint32_t pc) {
    // Built on first use, after Decode has confirmed the instruction boundaries this sweep relies
    // on. Catch targets known by then are merged in; later ones are added by TryHook itself.
    if (!m_targetsMade) MakeTargets();
    return pc < m_size && m_isTarget[pc / 4];
  }
  void MakeTargets() {
    m_targetsMade = true;
    m_isTarget.assign(m_size / 4 + 1, false);
    for (uint32_t pc = 0; pc < m_size;) {
      const uint32_t word = Word(pc);
      const uint32_t op = VM_Opcode(word);
      if (op == VMOP_B || op == VMOP_BT || op == VMOP_BF || op == VMOP_PUSHENV || op == VMOP_POPENV) {
        const int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(VM_BranchOffset(word));
        // Targets are only marked here, not judged. A jump that is actually reached gets its
        // checks in Walk.
        if (target >= 0 && target < m_size) m_isTarget[target / 4] = true;
      }
      pc += VM_InstructionLength(word);
    }
    for (const auto& [offset, bytes] : m_catch) m_isTarget[offset / 4] = true;
  }

  // "@@try_hook@@" (catch offset, finally offset): both constants; the
  // targets are entered with the stack below the arguments plus the exception.
  bool TryHook(const State& s, uint32_t argc, uint32_t pc) {
    // The arguments are still on the stack: the top entry is the catch offset, the one below it
    // the finally offset.
    if (argc != 2 || s.entries.size() < 2) return Fail(pc, "try block set up with %u arguments", argc);
    const Entry& catchOffset = s.entries[s.entries.size() - 1];
    const Entry& finallyOffset = s.entries[s.entries.size() - 2];
    if (catchOffset.type != VMT_VARIABLE || finallyOffset.type != VMT_VARIABLE || !catchOffset.hasConst ||
        !finallyOffset.hasConst)
      return Fail(pc, "try block offsets must be constants");
    // Works on a copy because the call itself goes on with the unchanged stack. The 32 bytes are
    // two variables of 16 each: starting from 48 bytes, the handler has 16, and 32 once the
    // exception is pushed.
    State handler = s;
    handler.entries.resize(s.entries.size() - 2);
    handler.bytes -= 32;
    if (!Push(handler, VMT_VARIABLE, pc)) return false;
    for (const int32_t offset : {catchOffset.value, finallyOffset.value}) {
      // -1 stands for an absent handler, so a try block may have only one of the two.
      if (offset == -1) continue;
      if (offset < 0 || !IsStart(static_cast<uint32_t>(offset)))
        return Fail(pc, "try block target %d is not the start of an instruction", offset);
      // The stored depth includes the exception. Several hooks may name the same handler, provided
      // they reach it with the same number of bytes.
      auto [it, fresh] = m_catch.emplace(static_cast<uint32_t>(offset), handler.bytes);
      if (!fresh && it->second != handler.bytes) return Fail(pc, "try block target %d entered with two stacks", offset);
      // The target table may already exist, in which case MakeTargets will not run again and this
      // mark has to be added by hand.
      if (m_targetsMade) m_isTarget[offset / 4] = true;
      if (!Join(static_cast<uint32_t>(offset), handler)) return false;
    }
    return true;
  }

  const uint8_t* m_code;
  uint32_t m_size;
  BytecodeEnvironment m_env;
  BytecodeCheck* m_out;
  std::string* m_error;
  std::vector<bool> m_start;
  std::vector<bool> m_isTarget;
  bool m_targetsMade = false;
  uint32_t m_count = 0;
  uint32_t m_maxBytes = 0;
  // Stack on arrival for each entry point, jump target or handler reached so far; the first path
  // to arrive sets it.
  std::map<uint32_t, State> m_states;
  std::vector<uint32_t> m_work;
  std::map<uint32_t, uint32_t> m_catch;
  std::set<uint32_t> m_valueWith;
  std::map<uint32_t, int32_t> m_moveShifts;
  BytecodeOperandMap m_operands;
  std::unordered_map<uint64_t, uint32_t> m_nodeIds;
  uint32_t m_pc = kVMNoNode;  // the instruction being walked
  // The number of entries, counted from the bottom, that the current instruction has not yet taken
  // or changed.
  size_t m_low = 0;
};

// ---------------------------------------------------------------- the cache

struct CacheEntry {
  VMBuffer* value;
  const void* key;
  uint32_t hash;  // 0: empty
};

// Open addressing with linear probing, in which an entry far from its home slot displaces one that
// is nearer to its own. The capacity must be a power of two, since positions are wrapped with mask
// = capacity - 1.
struct Cache {
  uint32_t capacity = 0;
  uint32_t count = 0;
  uint32_t mask = 0;
  uint32_t threshold = 0;
  CacheEntry* entries = nullptr;
};
Cache g_Cache;

// Adding one keeps a null key from hashing to 0, the mark of an empty slot. Only the low bits of
// the address count, so different keys can share a hash and lookups must compare the key as well.
uint32_t HashOf(const void* key) {
  return (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) + 1u) & 0x7FFFFFFFu;
}

// Replaces the table pointer without freeing the old table and leaves count alone, so a caller
// that grows the cache must save the old entries first. A capacity of 8 gives mask 7 and threshold
// 4, as 4.8 is cut off.
void CacheMake(uint32_t capacity) {
  g_Cache.capacity = capacity;
  g_Cache.mask = capacity - 1;
  g_Cache.threshold = static_cast<uint32_t>(static_cast<float>(capacity) * 0.6f);
  g_Cache.entries = static_cast<CacheEntry*>(MM_ALLOC_ZERO(sizeof(CacheEntry) * capacity));
}

// How many steps a position lies past the home slot, across the wrap. With capacity 8, a home of 6
// and position 1, it is (8 - 6 + 1) & 7 = 3.
uint32_t Distance(uint32_t hash, uint32_t position) {
  return (g_Cache.capacity - (hash & g_Cache.mask) + position) & g_Cache.mask;
}

int32_t CacheFind(const void* key) {
  if (g_Cache.entries == nullptr) return -1;
  const uint32_t hash = HashOf(key);
  uint32_t position = hash & g_Cache.mask;
  for (uint32_t distance = 0;; ++distance) {
    const CacheEntry& e = g_Cache.entries[position];
    // An entry nearer to its home than the key sought would be proves the key absent, because
    // CachePlace would have put the key in that slot. Lookups therefore need not run on to an
    // empty slot.
    if (e.hash == 0 || distance > Distance(e.hash, position)) return -1;
    if (e.hash == hash && e.key == key) return static_cast<int32_t>(position);
    position = (position + 1) & g_Cache.mask;
  }
}

void CachePlace(CacheEntry entry) {
  uint32_t position = entry.hash & g_Cache.mask;
  uint32_t distance = 0;
  for (;;) {
    CacheEntry& e = g_Cache.entries[position];
    if (e.hash == 0) {
      e = entry;
      return;
    }
    if (e.hash == entry.hash && e.key == entry.key) {
      e.value = entry.value;
      // CacheInsert has already counted the entry as new, so replacing the value of a known key
      // takes that back.
      --g_Cache.count;
      return;
    }
    const uint32_t theirs = Distance(e.hash, position);
    if (theirs < distance) {
      // The new entry takes the slot, and the loop goes on to find a place for the displaced one,
      // starting from the distance that one had already covered.
      std::swap(e, entry);
      distance = theirs;
    }
    position = (position + 1) & g_Cache.mask;
    ++distance;
  }
}

void CacheInsert(const void* key, VMBuffer* value) {
  if (g_Cache.entries == nullptr) CacheMake(8);
  // Tested before the insertion. With 8 slots and a threshold of 4, the sixth key finds count at 5
  // and doubles the table. The rehash leaves count as it is, because the old keys are distinct.
  if (g_Cache.count > g_Cache.threshold) {
    CacheEntry* old = g_Cache.entries;
    const uint32_t oldCapacity = g_Cache.capacity;
    CacheMake(oldCapacity * 2);
    for (uint32_t i = 0; i < oldCapacity; ++i)
      if (old[i].hash != 0) CachePlace(old[i]);
    MM_FREE(old);
  }
  ++g_Cache.count;
  CachePlace({value, key, HashOf(key)});
}

// Closing the gap instead of marking it keeps the early stop in CacheFind valid. Entries may move,
// so a position found earlier must not be used after this call.
void CacheRemove(int32_t at) {
  // Backward shift: the entries after it move back while they are away from home.
  uint32_t position = static_cast<uint32_t>(at);
  for (;;) {
    const uint32_t next = (position + 1) & g_Cache.mask;
    CacheEntry& n = g_Cache.entries[next];
    if (n.hash == 0 || Distance(n.hash, next) == 0) break;
    g_Cache.entries[position] = n;
    position = next;
  }
  g_Cache.entries[position] = CacheEntry{nullptr, nullptr, 0};
  --g_Cache.count;
}

void FreePrepared(VMPrepared* p) {
  if (p == nullptr) return;
  if (p->handlers != nullptr) MM_FREE(p->handlers);
  if (p->indexMap != nullptr) MM_FREE(p->indexMap);
  if (p->fastOps != nullptr) MM_FREE(p->fastOps);
  if (p->localSlots != nullptr) MM_FREE(p->localSlots);
  if (p->formLabels != nullptr) MM_FREE(p->formLabels);
  if (p->callSlots != nullptr) MM_FREE(p->callSlots);
  if (p->callTargets != nullptr) MM_FREE(p->callTargets);
  if (p->pushedStrings != nullptr) {
    // Runs up to and including instructionCount, because the per-instruction arrays have one more
    // slot for the position past the end.
    for (uint32_t i = 0; i <= p->instructionCount; ++i) RefCountedString_Release(p->pushedStrings[i]);
    MM_FREE(p->pushedStrings);
  }
  delete p;
}

}  // namespace

bool Bytecode_Check(const uint8_t* code, uint32_t size, const std::vector<uint32_t>& entries,
                    const BytecodeEnvironment& env, BytecodeCheck* out, std::string* error) {
  // Collected in a local, so the caller's result stays untouched when the check fails. A null out
  // asks only for the verdict.
  BytecodeCheck result;
  Checker checker(code, size, env, &result, error);
  if (!checker.Run(entries)) return false;
  if (out != nullptr) *out = std::move(result);
  return true;
}

bool VMBuffer_Prepare(VMBuffer* buffer, uint32_t start, std::string* error) {
  VMPrepared* p = VMBuffer_Prepared(buffer);
  if (p == nullptr) {
    const int32_t at = CacheFind(buffer->m_code);
    if (at >= 0 && g_Cache.entries[at].value != buffer) {
      VMBuffer* owner = g_Cache.entries[at].value;
      // The cache goes by code address alone, so the size is compared too before another buffer's
      // prepared copy is borrowed.
      if (owner->m_size == buffer->m_size) {
        buffer->m_prepared = owner->m_prepared;  // shared, owned by the cache entry's buffer
        p = VMBuffer_Prepared(buffer);
      }
    }
  }
  if (p != nullptr) {
    // The usual way out: code already checked from this entry point needs no further work. A new
    // entry point leads to a full check below, as its paths may meet known ones with a different
    // stack.
    for (uint32_t e : p->entries)
      if (e == start) return true;
  }
  if (buffer->m_code == nullptr) {
    if (error) *error = "code has no bytecode";
    return false;
  }
  // (Re)check with every entry point known so far.
  std::vector<uint32_t> entries = p != nullptr ? p->entries : std::vector<uint32_t>();
  // Added to a copy, so a failed check leaves the existing prepared data and its list of entry
  // points as they were.
  entries.push_back(start);
  BytecodeCheck check;
  if (!Bytecode_Check(buffer->m_code, buffer->m_size, entries, Bytecode_CurrentEnvironment(), &check, error))
    return false;
  // Another entry point changes only what the checks found. Handlers, forms and maps depend on the
  // code alone and are kept, and buffers sharing this object see the update as well.
  if (p != nullptr) {
    p->entries = std::move(entries);
    p->catchTargets = std::move(check.catchTargets);
    p->valueWithOffsets = std::move(check.valueWithOffsets);
    p->moveShifts = std::move(check.moveShifts);
    p->maxStackBytes = check.maxStackBytes;
    p->operands = std::move(check.operands);
    return true;
  }
  p = new VMPrepared;
  p->owner = buffer;
  p->entries = std::move(entries);
  p->catchTargets = std::move(check.catchTargets);
  p->valueWithOffsets = std::move(check.valueWithOffsets);
  p->moveShifts = std::move(check.moveShifts);
  p->maxStackBytes = check.maxStackBytes;
  p->operands = std::move(check.operands);
  p->instructionCount = check.instructionCount;
  p->handlers = static_cast<VMHandler*>(MM_ALLOC_ZERO(sizeof(VMHandler) * (check.instructionCount + 1)));
  p->indexMap = static_cast<uint32_t*>(MM_ALLOC_ZERO(sizeof(uint32_t) * (buffer->m_size / 4 + 1)));
  p->fastOps = static_cast<uint8_t*>(MM_ALLOC_ZERO(check.instructionCount + 1));
  p->localSlots = static_cast<uint8_t*>(MM_ALLOC(check.instructionCount + 1));
  std::memset(p->localSlots, 0xFF, check.instructionCount + 1);
  // Words that hold operands keep this mark. An 8-byte instruction followed by another gives the
  // map 0, 0xFFFFFFFF, 1.
  for (uint32_t i = 0; i < buffer->m_size / 4; ++i) p->indexMap[i] = 0xFFFFFFFFu;
  const BytecodeEnvironment env = Bytecode_CurrentEnvironment();
  uint32_t number = 0;
  for (uint32_t pc = 0; pc < buffer->m_size; ++number) {
    uint32_t word;
    std::memcpy(&word, buffer->m_code + pc, 4);
    p->indexMap[pc / 4] = number;
    p->handlers[number] = VM_HandlerFor(word, buffer->m_code + pc + 4, env);
    p->fastOps[number] = VM_FastOpFor(word, buffer->m_code + pc + 4);
    pc += VM_InstructionLength(word);
  }
  // Needs the forms of all instructions and may change them, so it has to come after the loop
  // above and before call slots and form labels are derived from fastOps.
  p->localSlotCount = VM_FuseFastOps(buffer->m_code, buffer->m_size, p->fastOps, p->localSlots, check.instructionCount);
  p->callSlots = static_cast<uint16_t*>(MM_ALLOC(sizeof(uint16_t) * (check.instructionCount + 1)));
  uint32_t calls = 0;
  // Script calls are numbered 0, 1, 2 and so on in code order, and everything else gets 0xFFFF.
  // Since that value is the mark, at most 65535 calls receive a slot.
  for (uint32_t i = 0; i <= check.instructionCount; ++i)
    p->callSlots[i] = p->fastOps[i] == VMF_CALL_SCRIPT && calls < 0xFFFF ? static_cast<uint16_t>(calls++) : 0xFFFF;
  p->callTargets = static_cast<VMCallTarget*>(MM_ALLOC_ZERO(sizeof(VMCallTarget) * (calls + 1)));
  // The position just past the code (where a run ends, falling or jumping off
  // its end) has an instruction number of its own, whose form ends the run, so
  // that the dispatch needs no bound check.
  p->indexMap[buffer->m_size / 4] = check.instructionCount;
  p->fastOps[check.instructionCount] = VMF_END;
  // The forms' addresses, so that a dispatch takes its target with one load.
  p->formLabels = static_cast<const void**>(MM_ALLOC(sizeof(void*) * (check.instructionCount + 1)));
  const void* const* labels = VM_FormLabels();
  for (uint32_t i = 0; i <= check.instructionCount; ++i) p->formLabels[i] = labels[p->fastOps[i]];
  // Published last, when every table is complete, so neither the buffer nor the cache refers to a
  // half-built copy.
  buffer->m_prepared = p;
  CacheInsert(buffer->m_code, buffer);
  return true;
}

// Detaches the buffer and, when it is the one in the cache, removes the entry and frees the copy
// it owns. It looks the entry up by m_code, so it must be called while the buffer still has its
// code pointer.
void VMBuffer_Uncache(VMBuffer* buffer) {
  VMPrepared* p = VMBuffer_Prepared(buffer);
  buffer->m_prepared = nullptr;
  const int32_t at = CacheFind(buffer->m_code);
  if (at < 0 || g_Cache.entries[at].value != buffer) return;  // borrowed, or never cached
  CacheRemove(at);
  if (p != nullptr && p->owner == buffer) FreePrepared(p);
}

int32_t VMBufferCache_Count() { return static_cast<int32_t>(g_Cache.count); }
int32_t VMBufferCache_Capacity() { return static_cast<int32_t>(g_Cache.capacity); }

void VMBufferCache_Free() {
  if (g_Cache.entries != nullptr) MM_FREE(g_Cache.entries);
  // Resetting the entries pointer to null makes CacheFind answer -1 and lets the next CacheInsert
  // begin again with 8 slots.
  g_Cache = Cache();
}
