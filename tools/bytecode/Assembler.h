// A small assembler for the interpreter's bytecode: text in, the code records of
// the game data's "CODE" chunk out (with the variable and function occurrences
// that the "VARI" and "FUNC" chunks link, and the strings that push.s reads).
//
// Text, one instruction per line (';' starts a comment, a line "name:" is a label):
//
//   .code NAME [locals=N] [args=N] [flags=N]   starts a code record
//   .script NAME                               the record is also script NAME
//   .global                                    the record runs as a global script
//   .word 0xHEX                                a raw 32-bit word
//
//   push.d 1.5   push.f 2.5   push.i 7   push.l 123   push.b 1   push.s "text"
//   push.e 5     (immediate type)        pushi 5   (the short int16 push)
//   push.v REF   pushv DESIGNATOR        pushl NAME  pushg NAME  pushbi NAME
//   pop.T1.T2 REF     popv.T1.T2 DESIGNATOR     pop.e.T2 A B (move form)
//   popz.T   dup.T N   dupswap.T N M   conv.FROM.TO   neg.T   not.T
//   add|sub|mul|div|rem|mod|and|or|xor|shl|shr.T1.T2   (T1 the top entry)
//   shr.T1.T2 clear    cmp.lt|le|eq|ne|ge|gt.T1.T2
//   b LABEL   bt LABEL   bf LABEL
//   call NAME ARGC   callv ARGC   ret.T   exit
//   pushenv LABEL   pushenv.struct LABEL   popenv LABEL   popenv.exit
//   pushref NAME | pushref 0xWORD   isnullish  savearef  restorearef  setstatic
//   isstaticok  setowner  pushac  popaf  pushaf  chkindex  breakpoint
//   break.N (any sub-code)
//
// Types: d f i l b v s ds (debugger string) del u e (immediate), or a number.
// Numbers are decimal or 0x hexadecimal; "@LABEL" is the byte offset of a label
// (for the try-block offsets). A jump to a number jumps by that many words.
//
// REF, a variable reference: SCOPE.NAME with an optional [] (an array index on
// the stack) or [w] (read for writing, index on the stack). SCOPE is self,
// other, all, noone, global, builtin, local, localself, value, valuekey,
// argscope, unset, args, static, a number (an object index), inst:N (instance
// id 100000 + N), or stack (the target is an int32 on the stack). NAME is a
// variable name (linked by name) or #N (the id N itself).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zrpack {
class GameDataWriter;
}

namespace zrbc {

struct Occurrence {
  std::string name;
  uint32_t offset;  // of the instruction word
};

struct Code {
  std::string name;
  uint16_t locals = 0;
  uint16_t arguments = 0;
  uint16_t flags = 0;  // bits 13-15 of the argument word
  std::string scriptName;  // non-empty: also a script of this name
  bool global = false;
  std::vector<uint8_t> bytes;
  std::vector<Occurrence> variables;  // reference word at offset + 4
  std::vector<Occurrence> functions;  // operand at offset + 4
  std::vector<uint32_t> stringOperands;  // operand offsets holding an index of Program::strings
};

struct Program {
  std::vector<Code> codes;
  std::vector<std::string> strings;
};

// Assembles the text; false with "line N: what" on the first error.
bool Assemble(const std::string& text, Program* out, std::string* error);

// Writes ids into the code in place (for running without a game data file):
// variable names through `variable`, function names through `function`; a
// resolver returning a negative id fails with the name.
using Resolver = std::function<int32_t(const std::string& name)>;
bool Link(Program& program, const Resolver& variable, const Resolver& function, std::string* error);

// Adds the program to a game data writer: its strings, one code record per
// code (indices in order after what the writer holds), the variables and
// functions with their occurrences, the scripts and the global scripts. Returns
// the code index of the first code.
uint32_t AddToWriter(const Program& program, zrpack::GameDataWriter& writer);

}  // namespace zrbc
