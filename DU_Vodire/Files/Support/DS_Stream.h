// The text forms of data structures: a little-endian binary stream of
// kind-tagged values, written out as upper-case hexadecimal text.
//
// Readers refuse (and report false) a text whose stream ends before the content
// it announces, negative or impossible counts, queue positions outside the
// store and arrays nested deeper than kDsMaxReadDepth; a refused read leaves a
// stack, queue, list, priority queue or grid unchanged, and a map empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

constexpr int32_t kDsMaxReadDepth = 256;

// Value layouts of the readers.
enum DsReadMode : int32_t {
  DS_READ_CURRENT = 3,
  DS_READ_OLDER2 = 2,
  DS_READ_OLDER1 = 1,
  DS_READ_LEGACY = 0,
};

struct DsStream {
  std::vector<uint8_t> data;
  size_t pos = 0;
  bool overrun = false;  // a read went past the end

  void WriteInt32(int32_t v);
  void WriteInt64(int64_t v);
  void WriteReal(double d);
  void WriteString(const char* text, size_t length);
  // Past the end: 0 (the position does not move) and overrun set.
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadReal();
  // int32 length, then the bytes; only the remaining bytes past the end.
  std::string ReadString();
  size_t Remaining() const { return pos < data.size() ? data.size() - pos : 0; }

  // Every byte as two upper-case digits.
  std::string ToHex() const;
  // Replaces the content with the bytes of the hexadecimal text (either case),
  // stopping at the first pair that is not hexadecimal.
  void FromHex(const char* text);
};

// WriteValue: an int32 kind (low 24 bits), then the payload by kind. Arrays that
// contain themselves are written as undefined where they recur.
void DS_WriteValue(DsStream* s, const RValue* value);
// ReadValue into fresh storage; false when the stream is refused.
bool DS_ReadValue(DsStream* s, RValue* out, int32_t mode, int32_t depth = 0);
// The layout a kind number selects (its last digit), or the legacy one.
int32_t DS_ReadModeFor(int32_t kindNumber, bool legacy);
