// Reference-counted strings: the shared record behind a string value,
// constant-text strings, the global release under the "MemoryManagerMutex", and
// the two string operators that build new text (concatenation and repetition).
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

// 16 bytes: text, reference count, length word. The low 31 bits of the length word
// are the text's length in bytes (without the terminator); the top bit marks
// constant text that the record does not own. A null text reads as "".
struct RefCountedString {
  char* text;
  int32_t refCount;
  uint32_t lengthWord;
};
static_assert(sizeof(RefCountedString) == 16, "RefCountedString is 16 bytes");

constexpr uint32_t REFSTRING_CONSTANT = 0x80000000u;
constexpr uint32_t REFSTRING_LENGTH_MASK = 0x7FFFFFFFu;

inline uint32_t RefCountedString_Length(const RefCountedString* rec) {
  return rec ? (rec->lengthWord & REFSTRING_LENGTH_MASK) : 0;
}
inline const char* RefCountedString_Text(const RefCountedString* rec) {
  return (rec && rec->text) ? rec->text : "";
}
inline bool RefCountedString_IsConstant(const RefCountedString* rec) {
  return rec && (rec->lengthWord & REFSTRING_CONSTANT) != 0;
}
// The text of a string value ("" for a null record or text). The value must be a string.
inline const char* RValue_StringText(const RValue* v) { return RefCountedString_Text(v->pRefString); }

// Under the "MemoryManagerMutex": decrement the count; at 0 free owned text, clear
// text and length and delete the record. Null does nothing.
void RefCountedString_Release(RefCountedString* rec);

// Fills a record with a new copy of the text (count 1, length = strlen; a null text
// gives a null text pointer and length 0). The record's old content is not released.
void RefCountedString_NewCopy(RefCountedString* rec, const char* text);
// Fills a record with a new zero-terminated buffer of length + 1 bytes, count 1.
void RefCountedString_NewBuffer(RefCountedString* rec, uint32_t length);

// The value becomes a string holding a new record with a copy of the text (count 1;
// null text gives a record with null text). The old content is not released: use
// on fresh values only. Kind and payload are written, flags are not.
void RValue_SetNewString(RValue* v, const char* text);
// (RValue_FromStaticString and RValue_SetStringCopy are declared in RValue.h.)

// left = left + right; both must be string values. left takes a new record (count
// 1) and releases its old one; right is unchanged (it may be the same value).
void RValue_ConcatAssign(RValue* left, const RValue* right);
// left = RValue_AsInt32(left) repetitions of right's text (empty when right is not
// a string with a record, or the count is 0 or less).
void RValue_RepeatString(RValue* left, const RValue* right);
