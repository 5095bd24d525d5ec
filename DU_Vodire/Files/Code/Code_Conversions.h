// Value conversions: script values to bool, integers, pointers,
// doubles, hash keys and text; the parsing of number text; the names of value
// kinds and reference types; the saved-game form of a value.
//
// Number text is always read and written in the "C" locale, whatever the
// process's locale is (strtod_l with a C locale object, std::to_chars).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "DU_Vodire/Platform/RValue.h"

// ---------------------------------------------------------------- conversions
// All raise errors through ZRError and return the documented fallback
// (0, false, 0.0) when errors are suppressed.

bool RValue_AsBool(const RValue* v);
int32_t RValue_AsInt32(const RValue* v);
int64_t RValue_AsInt64(const RValue* v);
intptr_t RValue_AsPtr(const RValue* v);
double RValue_AsReal(const RValue* v);
int64_t RValue_AsHash(const RValue* v);
uint32_t RValue_AsHash32(const RValue* v);
inline uint32_t RValue_KindOf(const RValue* v) { return v->kind & KIND_MASK; }

// Thin forwards taken inline by compiled scripts.
inline double RValue_ToReal(const RValue* v) {
  return RValue_Kind(*v) == VALUE_REAL ? v->val : RValue_AsReal(v);
}
inline int32_t RValue_ToInt32(const RValue* v) { return RValue_AsInt32(v); }
inline int64_t RValue_ToInt64(const RValue* v) { return RValue_AsInt64(v); }
inline bool RValue_ToBool(const RValue* v) { return RValue_AsBool(v); }

// The machine conversions the runtime's rules are written in (x86-64 cvttsd2si):
// truncation toward zero; NaN and values outside the range give the lowest value.
inline int32_t Real_TruncInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}
inline int64_t Real_TruncInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// release the destination's counted payload, then copy kind, flags and payload,
// taking a reference for counted kinds (the runner interface of extensions).
void RValue_AssignCopy(RValue* dst, const RValue* src);

// ---------------------------------------------------------------- number text

// Strict number text (a game option, on when bit 31 of the options' flag word is
// clear): a number text must be consumed to its end. Governs the real and int64
// parsers; the int32 parser always demands the whole text. Default on.
extern bool g_StrictNumberText;

// Each returns true on success; on failure *out holds what the parser produced
// (the value of the longest number prefix; false for bool).
bool String_ParseBool(const char* text, bool* out);
bool String_ParseReal(const char* text, double* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);

// The string part of JS_ToNumber, used while the object model's own
// JS_ToNumber is not installed: white space around the number is skipped, "0x"
// hexadecimal (an int64 when it does not fit 32 bits or keepInt64 is set),
// "Infinity" with a sign, the longest strtod prefix for text starting with a
// digit, ".", "-" or "+"; empty or white-space text gives 0; anything else NaN.
// out becomes a number or an int64 (only kind and payload are written).
// White space: 32, 9 to 13, U+00A0, U+2028, U+2029 and the space separators (Zs)
// and format characters (Cf) of the Basic Multilingual Plane; the object model's
// IsNumberWhitespace (utf8proc's categories) replaces it through toNumber.
void String_ToNumberJS(const char* text, bool keepInt64, RValue* out);

// ---------------------------------------------------------------- text

// RValue_ToString (cursor, buffer start, capacity, value): appends the value's
// text at the cursor of a growable buffer that the caller owns (a block of the
// memory manager, or null with capacity 0). The text is kept zero-terminated and
// the cursor left on the terminator. The buffer grows to the larger of twice the
// capacity and the needed length plus 1, keeping what was written.
void RValue_ToString(char** cursor, char** bufferStart, int32_t* capacity, const RValue* value);
// Appends a text (null appends nothing) the same way.
void String_AppendToBuffer(char** cursor, char** bufferStart, int32_t* capacity, const char* text);
// Convenience: the text of a value in a new block of the memory manager (free it
// with ZRFree / MM_FREE).
char* RValue_ToNewText(const RValue* value);
// A scratch text for RValue_ToString: a block of firstBlock bytes of the memory
// manager holding "", grown by the appends and freed when the scratch goes (a
// raised error included).
class ValueTextScratch {
 public:
  explicit ValueTextScratch(int32_t firstBlock);
  ~ValueTextScratch();
  ValueTextScratch(const ValueTextScratch&) = delete;
  ValueTextScratch& operator=(const ValueTextScratch&) = delete;

  void Append(const RValue* value) { RValue_ToString(&m_cursor, &m_start, &m_capacity, value); }
  const char* Text() const { return m_start; }
  size_t Length() const { return static_cast<size_t>(m_cursor - m_start); }
  int32_t Capacity() const { return m_capacity; }

 private:
  int32_t m_capacity;
  char* m_start;
  char* m_cursor;
};

// The nesting depth of the text conversion (arrays and structs being converted).
extern int32_t g_ToStringDepth;
// The visited set (objects being converted): tests and diagnostics.
int32_t ToString_VisitedCount();

// The shortest decimal digits that read back as the same double (what gdtoa's
// dtoa mode 0 gives, here from std::to_chars): digits without sign or point, and
// the decimal exponent decpt (value = 0.digits x 10^decpt). For finite non-zero
// values; returns the number of digits.
int Double_ShortestDigits(double value, char* digits, size_t size, int* decpt, bool* negative);
// The shortest text of a double in gdtoa's g_fmt layout ("12", "2.5", ".5", "1e21",
// "1.5e-07"), with "NaN", "Infinity", "-Infinity" and "0" for the special values
// (the numbers of JS_ToString). Returns the length written.
int Double_FormatShortest(double value, char* out, size_t size);

// ---------------------------------------------------------------- names

// The 32 reference types a reference value can name (type code in the high 32
// bits of its payload, index in the low 32 bits).
struct RefTypeInfo {
  const char* name;
  uint32_t code;
};
constexpr int32_t REF_TYPE_COUNT = 32;
extern const RefTypeInfo g_RefTypeInfo[REF_TYPE_COUNT];
// The name of the first entry with that code, "unknown" when none.
const char* RefType_Name(uint32_t code);
// The code of the first entry whose name equals the text exactly, -1 when none.
int32_t RefType_FromName(const char* name);
// (RValue_KindName is in RValue.h.)

// ---------------------------------------------------------------- saved form

// The typed reads and writes of an engine buffer (IBuffer) that the
// saved-game form uses, with the data-type codes 5 (u32), 6 (s32), 9 (f64),
// 11 (zero-terminated string) and 12 (u64). The buffer layer adapts IBuffer to it.
struct ValueBufferIO {
  virtual ~ValueBufferIO() = default;
  virtual void WriteU32(uint32_t v) = 0;
  virtual void WriteS32(int32_t v) = 0;
  virtual void WriteF64(double v) = 0;
  virtual void WriteU64(uint64_t v) = 0;
  virtual void WriteString(const char* text) = 0;  // null: as the buffer writes a null text
  virtual int32_t ReadS32() = 0;
  virtual double ReadF64() = 0;
  virtual uint64_t ReadU64() = 0;
  virtual const char* ReadString() = 0;  // valid until the next read
};

// The kind word as u32, then by the kind word (compared whole): number and bool an
// f64; string the text; array the length as s32 and each element in this form;
// ptr, int64 and ref the payload as u64; int32 an s32; any other kind nothing.
void RValue_Serialise(const RValue* value, ValueBufferIO* buffer);
// Reads the kind as s32 into the kind word with a zero payload and flags, then for
// kinds below 16 the payload in the same form (strings copied into new records,
// arrays made through the object model's newArray hook). The destination's old
// content is not released. Kinds the form gives no payload read as undefined.
void RValue_Deserialise(RValue* value, ValueBufferIO* buffer);
// The same, false when the saved kind carries no payload in this form (a struct,
// method, accessor, iterator, vector, raw pointer or unknown kind): the value is
// then undefined, and a loader keeps the value it had instead.
bool RValue_DeserialiseCarried(RValue* value, ValueBufferIO* buffer);
int32_t Buffer_ReadInt32(ValueBufferIO* buffer);
