// Line information of bytecode and the bytecode listing.
#include "DU_Vodire/Files/Debug/Debug_CodeInfo.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Support/UTF8.h"
#include "DU_Vodire/Files/Variable/Variable.h"

// Maps a bytecode offset to a source position, turns that position into a line number, file or
// line text, and prints bytecode as a listing. VM_FindLineInfo picks the pair that covers an
// offset; its position, counted in decoded characters and not bytes, then goes to
// VM_MapLineDirective or VM_GetSourceLine. The line tables are built once per source text and
// shared under a lock. The listing stands apart from this: VM_ListCode steps through a buffer
// while VM_ListInstruction appends one line and returns where the next instruction begins.
const std::vector<const char*>& VM_Strings();

namespace {

// Decodes the whole text so that an index into the result is a character position, the unit the
// line pairs use. A character of several bytes counts as one.
std::vector<uint32_t> CodePoints(const char* text) {
  std::vector<uint32_t> out;
  const char* p = text;
  while (*p != '\0') {
    const char* before = p;
    const uint32_t c = UTF8_GetChar(&p);
    if (p == before) ++p;  // never stall on a byte the decoder does not take
    out.push_back(c);
  }
  return out;
}

bool IsSpace(uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The tables by source text, built on first use and kept for the run (the texts
// live as long as the game data).
struct DirectiveCache {
  std::mutex lock;
  // Keyed by the address of the text, not its characters: a text must stay in place and unchanged
  // once it has been looked up.
  std::unordered_map<const char*, std::vector<LineDirectiveEntry>> tables;
};
DirectiveCache& Cache() {
  static DirectiveCache c;
  return c;
}

}  // namespace

// Gives the last pair whose offset is at or below the one asked for, so the pairs must be sorted
// by rising offset. With pairs at 0, 8 and 20, offset 12 gives the pair at 8, and 500 gives the
// one at 20. Null when the table is empty or starts after the offset.
const VMLinePair* VM_FindLineInfo(const uint8_t* table, size_t bytes, int32_t offset) {
  if (table == nullptr) return nullptr;
  const size_t count = bytes / sizeof(VMLinePair);
  if (count == 0) return nullptr;
  const auto* pairs = reinterpret_cast<const VMLinePair*>(table);
  if (pairs[0].offset > offset) return nullptr;
  size_t lo = 0, hi = count;  // the answer lies in [lo, hi)
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (pairs[mid].offset <= offset)
      lo = mid;
    else
      hi = mid;
  }
  return &pairs[lo];
}

const VMLinePair* VM_FindLineInfo(const VMBuffer* table, int32_t offset) {
  return table == nullptr ? nullptr : VM_FindLineInfo(table->m_code, table->m_size, offset);
}

std::vector<LineDirectiveEntry> LineDirectiveTable_Build(const char* source) {
  const std::vector<uint32_t> cp = CodePoints(source != nullptr ? source : "");
  std::vector<LineDirectiveEntry> entries;
  entries.push_back(LineDirectiveEntry{0, 1, {}});
  int32_t line = 1;
  std::string file;
  static constexpr char kPrefix[] = "#line ";
  const size_t n = cp.size();
  for (size_t k = 0; k < n; ++k) {
    if (cp[k] != '\n') continue;
    // The directive stands one character into its line.
    size_t at = k + 2;
    // The length test comes first, so the comparison never reads past the end of the text.
    bool directive = at + 6 <= n;
    for (size_t i = 0; directive && i < 6; ++i) directive = cp[at + i] == static_cast<uint32_t>(kPrefix[i]);
    if (directive) {
      at += 6;
      std::string name;
      while (at < n && !IsSpace(cp[at])) {
        char buf[8];
        char* w = buf;
        UTF8_AddChar(&w, cp[at]);
        name.append(buf, static_cast<size_t>(w - buf));
        ++at;
      }
      while (at < n && IsSpace(cp[at]) && cp[at] != '\n') ++at;
      // The digit loop stops once the number reaches 100000000, so it stays below 1000000000 and
      // fits the int32_t line. Without digits it stays 0.
      int64_t number = 0;
      while (at < n && cp[at] >= '0' && cp[at] <= '9' && number < 100000000) number = number * 10 + (cp[at++] - '0');
      line = static_cast<int32_t>(number) - 1;
      // Kept for the following lines as well, until another directive replaces it.
      file = name;
    }
    ++line;
    entries.push_back(LineDirectiveEntry{static_cast<uint32_t>(k), line, file});
  }
  entries.push_back(LineDirectiveEntry{static_cast<uint32_t>(n), line, {}});
  return entries;
}

// Gives the line for the pair's position, or -1 with an empty file name when there is no answer.
// The lock covers both building and searching, so a table is complete before another caller can
// read it.
int32_t VM_MapLineDirective(const VMLinePair* pair, const char* source, std::string* file) {
  if (file != nullptr) file->clear();
  if (pair == nullptr || source == nullptr) return -1;
  DirectiveCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.tables.find(source);
  if (it == c.tables.end()) it = c.tables.emplace(source, LineDirectiveTable_Build(source)).first;
  const std::vector<LineDirectiveEntry>& t = it->second;
  if (t.size() < 2) return -1;
  // A negative position becomes a huge unsigned one and ends as -1 through the check against the
  // terminating entry.
  const uint32_t want = static_cast<uint32_t>(pair->position);
  // Bisection over all entries but the terminating one: entry i with
  // position(i) <= want < position(i + 1).
  size_t lo = 0, hi = t.size() - 1;
  if (t[0].position > want) return -1;
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (t[mid].position <= want)
      lo = mid;
    else
      hi = mid;
  }
  if (lo + 1 < t.size() && t[lo + 1].position <= want) return -1;  // beyond the text
  if (file != nullptr) *file = t[lo].file;
  return t[lo].line;
}

// The result lives in one static buffer that the next call overwrites, so copy it to keep it.
// Directives play no part here: the line is found by its newlines alone.
const char* VM_GetSourceLine(const VMLinePair* pair, const char* source) {
  static char s_line[256];
  if (pair == nullptr || source == nullptr) return "<unknown source line>";
  const std::vector<uint32_t> cp = CodePoints(source);
  if (cp.empty()) {
    s_line[0] = '\0';
    return s_line;
  }
  size_t p = pair->position < 0 ? 0 : static_cast<size_t>(pair->position);
  if (p >= cp.size()) p = cp.size() - 1;
  size_t start = 0;
  // The character at p itself is not tested: a position on a newline gives the line which that
  // newline ends.
  for (size_t i = 0; i < p; ++i)
    if (cp[i] == '\n') start = i + 1;
  char* w = s_line;
  for (size_t i = start; i < cp.size() && cp[i] != '\n'; ++i) {
    char buf[8];
    char* b = buf;
    UTF8_AddChar(&b, cp[i]);
    const size_t len = static_cast<size_t>(b - buf);
    // Cuts a long line before the character that would not fit, never inside one, and leaves the
    // last byte for the terminating zero.
    if (static_cast<size_t>(w - s_line) + len > 255) break;
    std::memcpy(w, buf, len);
    w += len;
  }
  *w = '\0';
  return s_line;
}

const char* VM_TypeSuffix(uint32_t type) {
  static constexpr const char* kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                              ".~", ".u", "",   "",   "",   "",   "",   ".e"};
  // The mask keeps the index within the 16 entries; types 10 to 14 have no suffix.
  return kSuffix[type & 15];
}

const char* VM_OpcodeName(uint32_t op, uint32_t data) {
  switch (op) {
    case 5: return "popv";
    case 7: return "conv";
    case 8: return "mul";
    case 9: return "div";
    case 10: return "rem";
    case 11: return "mod";
    case 12: return "add";
    case 13: return "sub";
    case 14: return "and";
    case 15: return "or";
    case 16: return "xor";
    case 17: return "neg";
    case 18: return "not";
    case 19: return "shl";
    case 20: return "shr";
    case 21: return "set";
    case 69: return "pop";
    case 128: return "pushv";
    case 132: return "push.i";
    case 134: return "dup";
    case 153: case 217: return "call";
    case 156: return "ret";
    case 157: return "exit";
    case 158: return "popz";
    case 182: return "b";
    case 183: return "bt";
    case 184: return "bf";
    case 186: return "pushenv";
    case 187: return "popenv";
    case 192: return "push";
    case 193: return "push.l";
    case 194: return "push.g";
    case 195: return "push.b";
    case 255:
      // These opcodes share the top byte 255 and are told apart by their low 16 bits, which are
      // small negative numbers when read as signed: 0xFFFF is -1 and 0xFFF5 is -11.
      switch (data & 0xFFFF) {
        case 0xFFF5: return "pushref";
        case 0xFFF6: return "isnullish";
        case 0xFFF7: return "restorearef";
        case 0xFFF8: return "savearef";
        case 0xFFF9: return "setstatic";
        case 0xFFFA: return "isstaticok";
        case 0xFFFB: return "setowner";
        case 0xFFFC: return "pushac";
        case 0xFFFD: return "popaf";
        case 0xFFFE: return "pushaf";
        case 0xFFFF: return "chkindex";
        default: return "break";
      }
    default: return "unknown";
  }
}

// Returns the offset of the next instruction, or size when the code is null, has under four bytes
// left or ends inside an operand, so a caller's loop ends. With under four bytes left nothing is
// appended.
uint32_t VM_ListInstruction(const uint8_t* code, uint32_t size, uint32_t offset, std::string& out,
                            const std::vector<std::string>* debugStrings) {
  char text[512];
  if (code == nullptr || offset + 4 > size) return size;
  uint32_t word;
  std::memcpy(&word, code + offset, 4);
  // The top byte is the opcode, followed by the second type and then the first: 0x07520000 is
  // opcode 7 with t1 2 and t2 5, listed as "conv.i.v".
  const uint32_t op = word >> 24, t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
  const uint32_t operandSize = (op & 0x40) != 0 ? VM_OperandSize(t1) : 0;
  const bool complete = offset + 4 + operandSize <= size;
  // A cut-off instruction still shows the bytes that are there, but its operand is not decoded.
  const uint32_t length = complete ? 4 + operandSize : size - offset;
  const uint8_t* at = code + offset;
  std::snprintf(text, sizeof text, "[%08x] %08x : ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)), offset);
  out += text;
  std::string column;
  for (uint32_t i = 0; i < length; ++i) {
    std::snprintf(text, sizeof text, "%02x", at[i]);
    column += text;
  }
  // Four instruction bytes and an eight-byte operand make 24 digits, so a width of 25 still leaves
  // a space before the name.
  if (column.size() < 25) column.append(25 - column.size(), ' ');
  out += column;
  std::string name = VM_OpcodeName(op, word & 0xFFFF);
  size_t width = name.size();
  // Opcodes with bit 0x20, the branches among them, get no suffix; of the others, those with bit
  // 0x80 show one type and the rest both.
  if ((op & 0x80) != 0 && (op & 0x20) == 0) {
    name += VM_TypeSuffix(t1);
    width += 2;
  } else if ((op & 0xA0) == 0) {
    name += VM_TypeSuffix(t1);
    name += VM_TypeSuffix(t2);
    width += 4;
  }
  if (width < 10) name.append(10 - width, ' ');
  out += name;
  std::string operand;
  if (op == VMOP_PUSHI) {
    std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(word & 0xFFFF));
    operand = text;
  } else if (operandSize > 0 && complete) {
    // The operand follows the instruction word and may not be aligned for its type, hence the
    // memcpy in each case.
    const uint8_t* v = at + 4;
    switch (t1) {
      case 0: { double d; std::memcpy(&d, v, 8); std::snprintf(text, sizeof text, "%f", d); operand = text; break; }
      case 1: { float f; std::memcpy(&f, v, 4); std::snprintf(text, sizeof text, "%f", static_cast<double>(f)); operand = text; break; }
      case 2: {
        int32_t i; std::memcpy(&i, v, 4);
        const BuiltinFunction* f = (op == VMOP_CALL && i >= 0 && i < 100000) ? Function_Get(i) : nullptr;
        // For a call, 0 to 99,999 is looked up as a function index; any other value is printed as
        // a number.
        if (op == VMOP_CALL && i >= 0 && i < 100000)
          operand = f != nullptr && f->name != nullptr ? f->name : "<unknown function>";
        else {
          std::snprintf(text, sizeof text, "%d", i);
          operand = text;
        }
        break;
      }
      case 3: { int64_t l; std::memcpy(&l, v, 8); std::snprintf(text, sizeof text, "%" PRId64, l); operand = text; break; }
      case 4: { uint32_t b; std::memcpy(&b, v, 4); operand = b == 1 ? "true" : "false"; break; }
      case 5: {
        uint32_t ref; std::memcpy(&ref, v, 4);
        // Only with bit 29 set are the low 27 bits taken as a variable index; otherwise the
        // operand reads "$unknown$".
        const char* n = (ref & (1u << 29)) != 0 ? Variable_GetName(static_cast<int32_t>(ref & 0x07FFFFFFu)) : nullptr;
        operand = std::string("$") + (n != nullptr ? n : "unknown") + "$";
        break;
      }
      case 6: {
        uint32_t i; std::memcpy(&i, v, 4);
        const std::vector<const char*>& strings = VM_Strings();
        operand = std::string("\"") + (i < strings.size() && strings[i] != nullptr ? strings[i] : "") + "\"";
        break;
      }
      case 7: {
        uint32_t i; std::memcpy(&i, v, 4);
        // Without debug strings, or with an index past them, the quotes stay empty.
        operand = std::string("\"") + (debugStrings != nullptr && i < debugStrings->size() ? (*debugStrings)[i] : "") + "\"";
        break;
      }
      case 15: std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(word & 0xFFFF)); operand = text; break;
      default: break;
    }
  } else if (operandSize == 0 && t1 == VMT_IMMEDIATE && (op & 0x40) != 0 && op != VMOP_BREAK) {
    // The immediate type's value is the 16-bit data: it has no inline operand.
    std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(word & 0xFFFF));
    operand = text;
  } else if (operandSize == 0 && (op & 0x20) != 0 && op != VMOP_BREAK) {
    // break shares the branch bit but has no target.
    const int32_t target = static_cast<int32_t>(offset) + (static_cast<int32_t>(word << 9) >> 9) * 4;
    // The low 23 bits are a signed distance in four-byte words from this instruction: 0x7FFFFE is
    // -2, so a branch at 0x20 goes to 0x18.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(target));
    operand = text;
  }
  out += operand;
  out += '\n';
  return complete ? offset + length : size;
}

// Each step moves on by at least four bytes or straight to size, so the loop ends even on damaged
// code.
std::string VM_ListCode(const uint8_t* code, uint32_t size, const std::vector<std::string>* debugStrings) {
  std::string out;
  uint32_t offset = 0;
  while (offset < size) offset = VM_ListInstruction(code, size, offset, out, debugStrings);
  return out;
}
