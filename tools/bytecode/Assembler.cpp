// The bytecode assembler (see Assembler.h for the text format).
#include "tools/bytecode/Assembler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "tools/gamedata/GameDataWriter.h"

namespace zrbc {
namespace {

// Instruction format (the interpreter's).
enum : uint32_t {
  // Bit 0x40 of an operation tells that operand words may follow, as in kPop (0x45), the kPush
  // group and kCall. kPopv is kPop without that bit.
  kPopv = 0x05, kConv = 0x07, kMul = 0x08, kDiv = 0x09, kRem = 0x0A, kMod = 0x0B, kAdd = 0x0C, kSub = 0x0D,
  kAnd = 0x0E, kOr = 0x0F, kXor = 0x10, kNeg = 0x11, kNot = 0x12, kShl = 0x13, kShr = 0x14, kSet = 0x15,
  kPop = 0x45, kPushv = 0x80, kPushi = 0x84, kDup = 0x86, kCallv = 0x99, kRet = 0x9C, kExit = 0x9D, kPopz = 0x9E,
  kB = 0xB6, kBt = 0xB7, kBf = 0xB8, kPushenv = 0xBA, kPopenv = 0xBB, kPush = 0xC0, kPushl = 0xC1, kPushg = 0xC2,
  kPushb = 0xC3, kCall = 0xD9, kBreak = 0xFF,
};
// The top bits of a reference word, above the 27 bits of the variable number. Link changes only
// those 27 bits, so the flags set during assembly stay.
constexpr uint32_t kRefForWriting = 1u << 28, kRefInWord = 1u << 29, kRefInstance = 1u << 30, kRefNoIndex = 1u << 31;

uint32_t OperandSize(uint32_t type) {
  static const uint8_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  return sizes[type & 15];
}

// Thrown by any step of the assembly and caught in one place, Assembler::Run, which adds the line
// number.
struct Fail {
  std::string what;
};

// Splits a line at white space and ends it at a semicolon outside quotes. A quoted text becomes
// one token that keeps its opening quote but not the closing one, so later steps can tell "abc"
// from the bare word abc. After a backslash n and t mean newline and tab, and any other character
// stands for itself, which allows quotes and backslashes in a text.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ';') break;
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    std::string t;
    if (line[i] == '"') {
      t.push_back('"');
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) {
          ++i;
          t.push_back(line[i] == 'n' ? '\n' : line[i] == 't' ? '\t' : line[i]);
        } else {
          t.push_back(line[i]);
        }
        ++i;
      }
      if (i >= line.size()) throw Fail{"unterminated string"};
      ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ';') t.push_back(line[i++]);
    }
    out.push_back(t);
  }
  return out;
}

// Accepts decimal, hexadecimal with 0x and octal with a leading 0, so 010 is 8. Anything left over
// after the number is an error.
int64_t Number(const std::string& s) {
  if (s.empty()) throw Fail{"missing number"};
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (*end != '\0') throw Fail{"not a number: " + s};
  return v;
}

uint32_t Type(const std::string& s) {
  static const std::map<std::string, uint32_t> names = {
      {"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4}, {"v", 5}, {"s", 6}, {"ds", 7}, {"del", 8}, {"u", 9}, {"e", 15}};
  auto it = names.find(s);
  if (it != names.end()) return it->second;
  // A type without a letter can be given by its number, as in push.8; only four bits are free for
  // it in the word.
  const int64_t n = Number(s);
  if (n < 0 || n > 15) throw Fail{"bad type " + s};
  return static_cast<uint32_t>(n);
}

// Empty pieces are kept, so "a=" gives two parts and "a" just one; the option parser depends on
// this count.
std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : s) {
    if (ch == c) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  out.push_back(cur);
  return out;
}

// Turns the scope of a variable into the number stored in the instruction. Two results come back
// besides it: `instance` for the form inst:N and `onStack` for "stack", whose number is 0. Other
// texts must be a known name or a plain number.
int32_t Designator(const std::string& s, bool* instance, bool* onStack) {
  static const std::map<std::string, int32_t> names = {
      {"self", -1},       {"other", -2}, {"all", -3},    {"noone", -4},  {"global", -5},  {"builtin", -6},
      {"local", -7},      {"localself", -8}, {"value", -9}, {"valuekey", -10}, {"argscope", -13}, {"unset", -14},
      {"args", -15},      {"static", -16}};
  *instance = false;
  *onStack = false;
  auto it = names.find(s);
  if (it != names.end()) return it->second;
  if (s == "stack") {
    *onStack = true;
    return 0;
  }
  if (s.rfind("inst:", 0) == 0) {
    *instance = true;
    return static_cast<int32_t>(Number(s.substr(5)));
  }
  return static_cast<int32_t>(Number(s));
}

// Reads the text line by line and writes each instruction at once to the last code entry. Labels
// may be used before they are defined, so such places are noted as fixups and filled in by Finish
// when the entry is complete. Names of variables and functions are only recorded with their
// position; Link or AddToWriter deals with them later.
class Assembler {
 public:
  // `out` is changed only on success; after an error it keeps its former contents. `error` may be
  // null.
  bool Run(const std::string& text, Program* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    try {
      while (std::getline(in, line)) {
        ++number;
        Line(Tokens(line));
      }
      // The last code entry has no following .code line to close it, so its labels are filled in
      // here.
      Finish();
    } catch (const Fail& f) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + f.what;
      return false;
    }
    *out = std::move(m_program);
    return true;
  }

 private:
  struct Fixup {
    // Equals `instruction` except for Word32, where it is the operand word that follows the
    // instruction.
    uint32_t at;       // byte to patch
    std::string label;
    // Branch takes a distance in words, Imm16 the label's byte offset in the low half of the
    // instruction, and Word32 the same offset as a whole operand word.
    enum { Branch, Imm16, Word32 } kind;
    uint32_t instruction;
  };

  // The reference is valid only until another code entry is added, since the entries live in a
  // vector.
  Code& Cur() {
    if (m_program.codes.empty()) throw Fail{"instruction before .code"};
    return m_program.codes.back();
  }
  // Words are stored with the lowest byte first, whatever machine the assembler runs on.
  void Put32(uint32_t w) {
    auto& b = Cur().bytes;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  // The low half goes first, which keeps the eight bytes in little-endian order too.
  void Put64(uint64_t w) {
    Put32(static_cast<uint32_t>(w));
    Put32(static_cast<uint32_t>(w >> 32));
  }
  uint32_t Here() { return static_cast<uint32_t>(Cur().bytes.size()); }
  void Patch32(uint32_t at, uint32_t w) {
    auto& b = Cur().bytes;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (8 * i));
  }
  uint32_t Get32(uint32_t at) {
    auto& b = Cur().bytes;
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  }
  // Packs an instruction: operation in the top byte, then the second type, the first type and a
  // 16-bit immediate. conv.i.v, with types 2 and 5, gives 0x07520000. Negative immediates are cut
  // to 16 bits, so -1 becomes 0xFFFF.
  static uint32_t Word(uint32_t op, uint32_t t1, uint32_t t2, uint32_t imm) {
    return (op << 24) | ((t2 & 15) << 20) | ((t1 & 15) << 16) | (imm & 0xFFFF);
  }

  // Gives equal texts the same index in the program's own list. These numbers are local to the
  // program; AddToWriter replaces them with the writer's.
  uint32_t StringIndex(const std::string& quoted) {
    if (quoted.empty() || quoted[0] != '"') throw Fail{"expected a string in quotes"};
    const std::string s = quoted.substr(1);
    auto& strings = m_program.strings;
    auto it = std::find(strings.begin(), strings.end(), s);
    if (it != strings.end()) return static_cast<uint32_t>(it - strings.begin());
    strings.push_back(s);
    return static_cast<uint32_t>(strings.size() - 1);
  }

  // An int16 immediate or "@label".
  void Imm16Or(const std::string& s, uint32_t wordAt, uint32_t* imm) {
    if (!s.empty() && s[0] == '@') {
      // The instruction has not been written yet, but its place is known, and the patch happens
      // only when the entry is finished.
      m_fixups.push_back({wordAt, s.substr(1), Fixup::Imm16, wordAt});
      *imm = 0;
      return;
    }
    const int64_t v = Number(s);
    // Both signed and unsigned spellings are allowed: -1 and 65535 give the same bits.
    if (v < -32768 || v > 65535) throw Fail{"immediate out of range: " + s};
    *imm = static_cast<uint32_t>(v) & 0xFFFF;
  }

  // Emits the reference word of REF for the instruction at `at`; returns the designator.
  uint32_t Reference(const std::string& ref, uint32_t at, int32_t* designator) {
    std::string r = ref;
    uint32_t word = 0;
    bool index = false, writing = false;
    // The ending is taken off first: "[w]" means an indexed variable that is written to, "[]" an
    // indexed one that is read. The longer ending also implies the index.
    if (r.size() > 3 && r.compare(r.size() - 3, 3, "[w]") == 0) {
      writing = index = true;
      r.resize(r.size() - 3);
    } else if (r.size() > 2 && r.compare(r.size() - 2, 2, "[]") == 0) {
      index = true;
      r.resize(r.size() - 2);
    }
    const size_t dot = r.find('.');
    if (dot == std::string::npos) throw Fail{"variable reference without scope: " + ref};
    bool instance = false, onStack = false;
    *designator = Designator(r.substr(0, dot), &instance, &onStack);
    const std::string name = r.substr(dot + 1);
    // The flags start from the most common case: self.x gives 0xA0000000, self.x[w] gives
    // 0x30000000, and a scope on the stack leaves the 1 << 29 bit clear.
    if (!onStack) word |= kRefInWord;
    if (instance) word |= kRefInstance;
    if (!index) word |= kRefNoIndex;
    if (writing) word |= kRefForWriting;
    if (!name.empty() && name[0] == '#') {
      // A number after # is final and leaves no occurrence, so Link will not look it up.
      word |= static_cast<uint32_t>(Number(name.substr(1))) & 0x07FFFFFFu;
    } else {
      if (name.empty()) throw Fail{"variable reference without name: " + ref};
      // The position is that of the instruction; the reference word follows four bytes later,
      // which is where Link patches.
      Cur().variables.push_back({name, at});
    }
    return word;
  }

  // `extra` holds bits above the 23-bit distance, such as bit 23 of pushenv.struct; filling in the
  // label later leaves them alone.
  void Branch(uint32_t op, const std::string& label, uint32_t extra = 0) {
    const uint32_t at = Here();
    if (!label.empty() && (std::isdigit(static_cast<unsigned char>(label[0])) || label[0] == '-')) {
      // A raw offset in words.
      Put32((op << 24) | extra | (static_cast<uint32_t>(Number(label)) & 0x7FFFFFu));
      return;
    }
    Put32((op << 24) | extra);
    m_fixups.push_back({at, label, Fixup::Branch, at});
  }

  // Fills in the labels of the current code entry, then forgets them, so that the same label may
  // be used again in the next entry. It must run before a new entry is added, because the patching
  // goes to the last one.
  void Finish() {
    if (m_program.codes.empty()) return;
    for (const Fixup& f : m_fixups) {
      auto it = m_labels.find(f.label);
      if (it == m_labels.end()) throw Fail{"unknown label " + f.label};
      const uint32_t target = it->second;
      uint32_t w = Get32(f.at);
      if (f.kind == Fixup::Branch) {
        // Distances count from the start of the branch itself, in words. A branch at byte 8 to a
        // label at byte 20 gets 3; back to byte 0 it gets -2, stored in 23 bits as 0x7FFFFE.
        const int32_t words = (static_cast<int32_t>(target) - static_cast<int32_t>(f.instruction)) / 4;
        w = (w & 0xFF800000u) | (static_cast<uint32_t>(words) & 0x7FFFFFu);
      } else if (f.kind == Fixup::Imm16) {
        // The field is read as a signed number, so an offset above 0x7FFF would turn negative.
        if (target > 0x7FFF) throw Fail{"label too far for an int16: " + f.label};
        w = (w & 0xFFFF0000u) | target;
      } else {
        w = target;
      }
      Patch32(f.at, w);
    }
    m_fixups.clear();
    m_labels.clear();
  }

  // Handles one line: first labels and directives, then instructions, whose types are split off at
  // the dots. `at` is taken before anything is written, since references, calls and fixups all
  // need the position where the instruction starts.
  void Line(const std::vector<std::string>& t) {
    if (t.empty()) return;
    const std::string& head = t[0];
    auto arg = [&](size_t i) -> const std::string& {
      if (i >= t.size()) throw Fail{"missing operand of " + head};
      return t[i];
    };
    if (head.back() == ':' && t.size() == 1) {
      const std::string label = head.substr(0, head.size() - 1);
      // A label writes nothing and marks the byte that comes next, so several labels can share one
      // place.
      if (!m_labels.emplace(label, Here()).second) throw Fail{"label defined twice: " + label};
      return;
    }
    if (head == ".code") {
      // Must come before the new entry is added; otherwise the open fixups of the previous entry
      // would be written into this one.
      Finish();
      Code c;
      c.name = arg(1);
      for (size_t i = 2; i < t.size(); ++i) {
        const auto kv = Split(t[i], '=');
        if (kv.size() != 2) throw Fail{"bad option " + t[i]};
        const int64_t v = Number(kv[1]);
        if (kv[0] == "locals") c.locals = static_cast<uint16_t>(v);
        else if (kv[0] == "args") c.arguments = static_cast<uint16_t>(v);
        else if (kv[0] == "flags") c.flags = static_cast<uint16_t>(v);
        else throw Fail{"bad option " + t[i]};
      }
      m_program.codes.push_back(std::move(c));
      return;
    }
    if (head == ".script") {
      Cur().scriptName = arg(1);
      return;
    }
    if (head == ".global") {
      Cur().global = true;
      return;
    }
    if (head == ".word") {
      Put32(static_cast<uint32_t>(Number(arg(1))));
      return;
    }
    const std::vector<std::string> parts = Split(head, '.');
    const std::string& m = parts[0];
    auto type = [&](size_t i) {
      if (i >= parts.size()) throw Fail{"missing type in " + head};
      return Type(parts[i]);
    };
    const uint32_t at = Here();
    if (m == "push") {
      const uint32_t ty = type(1);
      if (ty == 5) {
        int32_t d;
        // The reference is worked out first because the instruction word needs the scope number
        // found in it.
        const uint32_t ref = Reference(arg(1), at, &d);
        Put32(Word(kPush, 5, 0, static_cast<uint32_t>(d)));
        Put32(ref);
      } else if (ty == 15) {
        uint32_t imm;
        Imm16Or(arg(1), at, &imm);
        Put32(Word(kPush, 15, 0, imm));
      } else if (ty == 6) {
        Put32(Word(kPush, 6, 0, 0));
        // Noted after the instruction word is out, so this is the position of the operand itself,
        // not of the instruction.
        Cur().stringOperands.push_back(Here());
        Put32(StringIndex(arg(1)));
      } else if (ty == 0) {
        Put32(Word(kPush, 0, 0, 0));
        double d = std::strtod(arg(1).c_str(), nullptr);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Put64(bits);
      } else if (ty == 1) {
        Put32(Word(kPush, 1, 0, 0));
        float f = std::strtof(arg(1).c_str(), nullptr);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(bits);
      } else if (ty == 3) {
        Put32(Word(kPush, 3, 0, 0));
        Put64(static_cast<uint64_t>(Number(arg(1))));
      } else if (ty == 2 || ty == 4 || ty == 7) {
        Put32(Word(kPush, ty, 0, 0));
        if (!arg(1).empty() && arg(1)[0] == '@') {
          // Here the label becomes a plain byte offset: a label at byte 24 puts 24 in the operand
          // word.
          m_fixups.push_back({Here(), arg(1).substr(1), Fixup::Word32, at});
          Put32(0);
        } else {
          Put32(static_cast<uint32_t>(Number(arg(1))));
        }
      } else {
        // The remaining types push without an operand, so nothing may follow this word.
        Put32(Word(kPush, ty, 0, 0));
      }
      return;
    }
    if (m == "pushi") {
      uint32_t imm;
      Imm16Or(arg(1), at, &imm);
      Put32(Word(kPushi, 2, 0, imm));
      return;
    }
    if (m == "pushv") {
      bool instance, onStack;
      // Only the scope number matters here; the two flags are asked for because Designator needs
      // somewhere to put them.
      Put32(Word(kPushv, 5, 0, static_cast<uint32_t>(Designator(arg(1), &instance, &onStack))));
      return;
    }
    if (m == "pushl" || m == "pushg" || m == "pushbi") {
      const int32_t d = m == "pushl" ? -7 : m == "pushg" ? -5 : -6;
      const std::string scope = m == "pushl" ? "local." : m == "pushg" ? "global." : "builtin.";
      int32_t ignored;
      // The scope is fixed by the instruction, so it is put in front of the name and the normal
      // reference code does the rest. pushl x thus records the same reference as push.v local.x.
      const uint32_t ref = Reference(scope + arg(1), at, &ignored);
      Put32(Word(m == "pushl" ? kPushl : m == "pushg" ? kPushg : kPushb, 5, 0, static_cast<uint32_t>(d)));
      Put32(ref);
      return;
    }
    if (m == "pop") {
      const uint32_t t1 = type(1), t2 = type(2);
      if (t1 == 15) {
        const int64_t a = Number(arg(1)), b = Number(arg(2));
        // Taking out bit 0x40 turns 0x45 into 0x05, the form without an operand. The two numbers
        // share the immediate, the first in the low byte: 1 and 2 give 0x0201.
        Put32(Word(kPop & 0xBF, 15, t2, (static_cast<uint32_t>(a) & 0xFF) | ((static_cast<uint32_t>(b) & 0xFF) << 8)));
        return;
      }
      int32_t d;
      const uint32_t ref = Reference(arg(1), at, &d);
      Put32(Word(kPop, t1, t2, static_cast<uint32_t>(d)));
      Put32(ref);
      return;
    }
    if (m == "popv") {
      bool instance, onStack;
      Put32(Word(kPopv, type(1), type(2), static_cast<uint32_t>(Designator(arg(1), &instance, &onStack))));
      return;
    }
    if (m == "popz") {
      Put32(Word(kPopz, type(1), 0, 0));
      return;
    }
    if (m == "dup") {
      const int64_t n = t.size() > 1 ? Number(t[1]) : 0;
      // Bit 15 has to stay clear, because it is what marks the swapping form below.
      Put32(Word(kDup, type(1), 0, static_cast<uint32_t>(n) & 0x7FFF));
      return;
    }
    if (m == "dupswap") {
      const int64_t n = Number(arg(1)), mm = Number(arg(2));
      // Bit 15 marks the swap, the low 11 bits hold the first number and the four bits above them
      // the second: 2 and 3 give 0x9802.
      Put32(Word(kDup, type(1), 0, 0x8000u | (static_cast<uint32_t>(n) & 0x7FF) | ((static_cast<uint32_t>(mm) & 0xF) << 11)));
      return;
    }
    if (m == "conv") {
      Put32(Word(kConv, type(1), type(2), 0));
      return;
    }
    static const std::map<std::string, uint32_t> binary = {{"mul", kMul}, {"div", kDiv}, {"rem", kRem}, {"mod", kMod},
                                                           {"add", kAdd}, {"sub", kSub}, {"and", kAnd}, {"or", kOr},
                                                           {"xor", kXor}, {"shl", kShl}, {"shr", kShr}};
    if (auto it = binary.find(m); it != binary.end()) {
      uint32_t imm = 0;
      // The flag shares the immediate of the shift, which is otherwise 0.
      if (m == "shr" && t.size() > 1 && t[1] == "clear") imm = 0x8000;
      Put32(Word(it->second, type(1), type(2), imm));
      return;
    }
    if (m == "neg" || m == "not") {
      Put32(Word(m == "neg" ? kNeg : kNot, type(1), 0, 0));
      return;
    }
    if (m == "cmp") {
      static const std::map<std::string, uint32_t> kinds = {{"lt", 1}, {"le", 2}, {"eq", 3}, {"ne", 4}, {"ge", 5}, {"gt", 6}};
      if (parts.size() < 2 || kinds.count(parts[1]) == 0) throw Fail{"bad comparison " + head};
      // The kind of comparison sits in the second byte, so the types come one place later in the
      // name: cmp.lt.i.v gives 0x15520100.
      Put32(Word(kSet, type(2), type(3), kinds.at(parts[1]) << 8));
      return;
    }
    if (m == "b" || m == "bt" || m == "bf") {
      Branch(m == "b" ? kB : m == "bt" ? kBt : kBf, arg(1));
      return;
    }
    if (m == "pushenv") {
      const bool structForm = parts.size() > 1 && parts[1] == "struct";
      // Bit 23 lies just above the distance, so the struct form can still branch to a label.
      Branch(kPushenv, arg(1), structForm ? (1u << 23) : 0);
      return;
    }
    if (m == "popenv") {
      if (parts.size() > 1 && parts[1] == "exit") {
        // This form has no target, and the bits F0 in the second byte mark it instead: the word is
        // 0xBBF00000.
        Put32((kPopenv << 24) | (0xF0u << 16));
      } else {
        Branch(kPopenv, arg(1));
      }
      return;
    }
    if (m == "call") {
      const int64_t argc = Number(arg(2));
      // The immediate is the number of arguments; the function goes in the word behind it, either
      // as given after # or as 0 until the name is resolved.
      Put32(Word(kCall, 2, 0, static_cast<uint32_t>(argc)));
      const std::string& name = arg(1);
      if (!name.empty() && name[0] == '#') {
        Put32(static_cast<uint32_t>(Number(name.substr(1))));
      } else {
        Cur().functions.push_back({name, at});
        Put32(0);
      }
      return;
    }
    if (m == "callv") {
      Put32(Word(kCallv, 5, 0, static_cast<uint32_t>(Number(arg(1)))));
      return;
    }
    if (m == "ret") {
      Put32(Word(kRet, type(1), 0, 0));
      return;
    }
    if (m == "exit") {
      Put32(Word(kExit, 0, 0, 0));
      return;
    }
    static const std::map<std::string, uint32_t> breaks = {
        {"isnullish", 0xFFF6}, {"restorearef", 0xFFF7}, {"savearef", 0xFFF8}, {"setstatic", 0xFFF9},
        {"isstaticok", 0xFFFA}, {"setowner", 0xFFFB}, {"pushac", 0xFFFC}, {"popaf", 0xFFFD},
        {"pushaf", 0xFFFE}, {"chkindex", 0xFFFF}, {"breakpoint", 0x0000}};
    if (auto it = breaks.find(m); it != breaks.end()) {
      // Break words carry the operand bit; type 8 has no operand.
      Put32(Word(kBreak, 8, 0, it->second));
      return;
    }
    if (m == "break") {
      // The number can follow a dot or a space, and negative ones are cut to 16 bits, so break -5
      // is the same word as setowner.
      Put32(Word(kBreak, 8, 0, static_cast<uint32_t>(Number(parts.size() > 1 ? parts[1] : arg(1)))));
      return;
    }
    if (m == "pushref") {
      Put32(Word(kBreak, 2, 0, 0xFFF5));
      const std::string& what = arg(1);
      if (what.rfind("0x", 0) == 0 || (!what.empty() && std::isdigit(static_cast<unsigned char>(what[0])))) {
        Put32(static_cast<uint32_t>(Number(what)));
      } else {
        // Names share the function list with calls. Link tells the two apart again by the 0xFFF5
        // in the instruction.
        Cur().functions.push_back({what, at});
        Put32(0);
      }
      return;
    }
    throw Fail{"unknown instruction " + head};
    (void)OperandSize;
  }

  Program m_program;
  std::map<std::string, uint32_t> m_labels;
  std::vector<Fixup> m_fixups;
};

}  // namespace

bool Assemble(const std::string& text, Program* out, std::string* error) {
  Assembler a;
  return a.Run(text, out, error);
}

// Puts the numbers given by the two resolvers into the finished bytes, in place. A negative number
// means the name is unknown and ends the work; names handled before that are already patched.
// `error` may be null.
bool Link(Program& program, const Resolver& variable, const Resolver& function, std::string* error) {
  auto patch = [](std::vector<uint8_t>& b, uint32_t at, uint32_t mask, uint32_t value) {
    uint32_t w = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    w = (w & ~mask) | (value & mask);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (8 * i));
  };
  for (Code& c : program.codes) {
    for (const Occurrence& o : c.variables) {
      const int32_t id = variable(o.name);
      if (id < 0) {
        if (error) *error = "unknown variable " + o.name;
        return false;
      }
      // The mask keeps the flags in the top bits of the reference word and replaces only the
      // variable number.
      patch(c.bytes, o.offset + 4, 0x07FFFFFFu, static_cast<uint32_t>(id));
    }
    for (const Occurrence& o : c.functions) {
      int32_t id = function(o.name);
      if (id < 0) {
        if (error) *error = "unknown function " + o.name;
        return false;
      }
      uint32_t value = static_cast<uint32_t>(id);
      const uint32_t word = uint32_t{c.bytes[o.offset]} | uint32_t{c.bytes[o.offset + 1]} << 8;
      // Script number 3 becomes 0x05000003 here, while a call would get the plain 3.
      if (word == 0xFFF5) value += 0x5000000u;  // a pushref names a script
      patch(c.bytes, o.offset + 4, 0xFFFFFFFFu, value);
    }
  }
  return true;
}

// Hands an assembled program to the file writer, without Link: names go along as lists of
// occurrences for the writer. Strings are added first because the bytecode needs their final
// indices. Returns the index of the first code entry, and also 0 when the program has none.
uint32_t AddToWriter(const Program& program, zrpack::GameDataWriter& writer) {
  using namespace zrpack;
  std::vector<uint32_t> stringIndex;
  for (const std::string& s : program.strings) stringIndex.push_back(writer.AddString(s));
  std::vector<uint32_t> codeIndex;
  std::map<std::string, std::vector<CodePos>> variables, functions;
  const bool newFormat = writer.NewFormat();
  for (const Code& c : program.codes) {
    CodeDesc desc;
    desc.name = c.name;
    desc.bytecode = c.bytes;
    for (uint32_t at : c.stringOperands) {
      const uint32_t local = uint32_t{desc.bytecode[at]} | uint32_t{desc.bytecode[at + 1]} << 8 |
                             uint32_t{desc.bytecode[at + 2]} << 16 | uint32_t{desc.bytecode[at + 3]} << 24;
      // A local index of 0 might become 12 when the writer already holds other texts. A number
      // outside the program's list is passed on as it is.
      const uint32_t index = local < stringIndex.size() ? stringIndex[local] : local;
      for (int i = 0; i < 4; ++i) desc.bytecode[at + i] = static_cast<uint8_t>(index >> (8 * i));
    }
    desc.locals = c.locals;
    // The low 13 bits hold the argument count and the top three the flags: 2 arguments with flags
    // 4 give 0x8002.
    desc.argumentWord = static_cast<uint16_t>((c.arguments & 0x1FFF) | (c.flags << 13));
    const uint32_t index = writer.AddCode(desc);
    codeIndex.push_back(index);
    // Occurrences are gathered by name over all code entries, using the writer's code index, so
    // each name is added just once however many entries use it.
    for (const Occurrence& o : c.variables) variables[o.name].push_back({index, o.offset});
    // The new format points at the operand word of a function, the old one at the instruction
    // before it. Variables are always given by the instruction.
    for (const Occurrence& o : c.functions) functions[o.name].push_back({index, newFormat ? o.offset + 4 : o.offset});
    if (!c.scriptName.empty()) {
      ScriptDesc s;
      s.name = c.scriptName;
      s.codeIndex = index;
      writer.AddScript(s);
    }
    if (c.global) writer.AddGlobalScript(index);
  }
  // Puts occurrences in file order, by code entry and then by position within it.
  auto order = [](std::vector<CodePos>& v) {
    std::sort(v.begin(), v.end(), [](const CodePos& a, const CodePos& b) {
      return a.code != b.code ? a.code < b.code : a.byteOffset < b.byteOffset;
    });
  };
  for (auto& [name, occ] : variables) {
    VariableDesc v;
    v.name = name;
    v.occurrences = occ;
    order(v.occurrences);
    writer.AddVariable(v);
  }
  for (auto& [name, occ] : functions) {
    FunctionDesc f;
    f.name = name;
    f.occurrences = occ;
    order(f.occurrences);
    writer.AddFunction(f);
  }
  // The first count is the number of different variable names, not of their uses.
  writer.SetVariableCounts(static_cast<uint32_t>(variables.size()), 0, 0);
  return codeIndex.empty() ? 0 : codeIndex[0];
}

}  // namespace zrbc
