// Code line information and the bytecode listing: the source position of a code
// offset (from a code object's line table), the line number of a source
// position (honouring "#line" directives of generated source), the text of that
// line, and a readable listing of bytecode. Error reports and the remote
// debugger's step use the line functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VMBuffer;

// One entry of a line table: 8 bytes {code offset, source position (code points)}.
struct VMLinePair {
  int32_t offset;
  int32_t position;
};

// The last pair whose offset is not beyond `offset`; null for a missing or empty
// table or when the first pair already lies beyond it. The table's pairs are
// read in place (a byte buffer of pairs).
const VMLinePair* VM_FindLineInfo(const uint8_t* table, size_t tableBytes, int32_t offset);
const VMLinePair* VM_FindLineInfo(const VMBuffer* table, int32_t offset);

// The line number of the pair's source position in `source`, -1 for a null pair
// or a null source. With `file`, the file name a "#line" directive gave (empty
// when none).
int32_t VM_MapLineDirective(const VMLinePair* pair, const char* source, std::string* file = nullptr);
// The source line holding the pair's position (at most 255 bytes; valid until
// the next call), "<unknown source line>" for a null pair.
const char* VM_GetSourceLine(const VMLinePair* pair, const char* source);

// The line-directive table of a source text (exposed for tests).
struct LineDirectiveEntry {
  uint32_t position;
  int32_t line;
  std::string file;
};
std::vector<LineDirectiveEntry> LineDirectiveTable_Build(const char* source);

// Names used by the listing.
const char* VM_OpcodeName(uint32_t opcode, uint32_t data16);
const char* VM_TypeSuffix(uint32_t type);

// Lists one instruction at `offset` of `code` (size bytes) into `out` (one line
// with its line feed) and returns the next offset. An instruction that runs
// past the end of the block is listed as far as it goes and ends the listing.
// `debugStrings`: the string table of a code block sent by the debugger (type-7
// operands), may be null.
uint32_t VM_ListInstruction(const uint8_t* code, uint32_t size, uint32_t offset, std::string& out,
                            const std::vector<std::string>* debugStrings = nullptr);
std::string VM_ListCode(const uint8_t* code, uint32_t size, const std::vector<std::string>* debugStrings = nullptr);
