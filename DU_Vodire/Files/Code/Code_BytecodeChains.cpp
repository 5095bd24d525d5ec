// The game data's bytecode walks that follow the interpreter's word layout:
// the old-format opcode rewrite and the occurrence chains of variables and
// functions that the bytecode link and the script link patch. They are members
// of the game data (its reader keeps the image and the records) built with the
// interpreter, the only part that knows the layout of a word.
#include <cstring>
#include <unordered_set>

#include "DU_Vodire/Files/Runner/GameData.h"

namespace {

// Sign-extends the low `bits` bits of `v`.
int32_t SignExtend(uint32_t v, int bits) {
  const uint32_t mask = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
  v &= mask;
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((v ^ sign) - sign);
}

}  // namespace

void GameData::RewriteOldBytecode() {
  if (m_bytecodeRewritten) return;
  m_bytecodeRewritten = true;
  static const uint8_t kNewOpcode[32] = {
      0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
      0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F,
  };
  std::unordered_set<uint32_t> done;
  for (const GameDataCode& e : m_code) {
    if (e.offset == 0 || !done.insert(e.bytecodeOffset).second) continue;
    // The range was checked when the entry was read.
    uint8_t* code = m_image.data() + e.bytecodeOffset;
    uint32_t pos = 0;
    while (e.length >= 4 && pos <= e.length - 4) {
      uint32_t word = 0;
      std::memcpy(&word, code + pos, 4);
      const uint32_t oldByte = word >> 24;
      const uint32_t oldOp = oldByte & 0x1F;
      const uint32_t newOp = kNewOpcode[oldOp];
      word = (word & ~(0x1Fu << 24)) | (newOp << 24);
      if (newOp == 0x15) word = (word & ~0xFF00u) | (((oldOp - 0x10) & 0xFF) << 8);
      std::memcpy(code + pos, &word, 4);
      pos += 4;
      if (oldByte & 0x40) {
        const uint32_t type = (word >> 16) & 0xF;
        uint32_t operand = 0;
        if (type == 0 || type == 3) operand = 8;
        else if (type == 1 || type == 2 || (type >= 4 && type <= 6)) operand = 4;
        pos = (operand > e.length - pos) ? e.length : pos + operand;
      }
    }
  }
}

bool GameData::VariableOccurrences(const GameDataVariable& v, std::vector<uint32_t>* out) const {
  out->clear();
  const GameDataView file = View();
  if (v.occurrences > m_size / 4) return false;
  int64_t pos = v.firstOccurrence;
  for (uint32_t i = 0; i < v.occurrences; ++i) {
    uint32_t word = 0;
    if (pos < 0 || !file.U32(static_cast<uint64_t>(pos) + 4, &word)) return false;
    out->push_back(static_cast<uint32_t>(pos));
    pos += SignExtend(word, m_variables.newFormat ? 28 : 29);
  }
  return true;
}

bool GameData::FunctionOccurrences(const GameDataFunction& f, std::vector<uint32_t>* out) const {
  out->clear();
  const GameDataView file = View();
  if (f.occurrences > m_size / 4) return false;
  const uint64_t wordAt = m_functions.newFormat ? 0 : 4;
  int64_t pos = f.firstOccurrence;
  for (uint32_t i = 0; i < f.occurrences; ++i) {
    uint32_t distance = 0;
    if (pos < 0 || !file.U32(static_cast<uint64_t>(pos) + wordAt, &distance)) return false;
    out->push_back(static_cast<uint32_t>(pos));
    pos += static_cast<int32_t>(distance);
  }
  return true;
}
