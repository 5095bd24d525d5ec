// Reference-counted strings: the shared record behind a string value,
// constant-text strings, the release of a record, and the two string operators
// that build new text (concatenation and repetition).
#pragma once

#include <atomic>
#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

// 16 bytes: text, reference count, length word. The low 31 bits of the length word
// are the text's length in bytes (without the terminator); the top bit marks
// constant text that the record does not own. A null text reads as "".
// The text is either a block of its own or, for records made in one piece
// (RefCountedString_NewText and the functions on it), the bytes right after the
// record in the record's own block; the release tells the two apart.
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

// Takes one more reference (an atomic increment: another thread may be releasing a
// reference of its own to the same record at the same time).
inline void RefCountedString_AddRef(RefCountedString* rec) {
  std::atomic_ref<int32_t>(rec->refCount).fetch_add(1, std::memory_order_relaxed);
}

// Decrements the count; at 0 frees owned text, clears text and length and frees
// the record. Null does nothing. The count is changed atomically, so that values on
// different threads (the collector's thread, async jobs) may let go of one record at
// once; the sole holder of a record (count 1) frees it without a locked instruction.
// The freed blocks go to the calling thread's cache of the pools.
void RefCountedString_Release(RefCountedString* rec);

// A new record (count 1) whose text is the la bytes at a, then the lb bytes at b,
// then a terminator, made as one block of the memory manager: the record followed
// by its text, la + lb + 17 bytes. A null a or b counts as no bytes. Null when the
// block cannot be had (the manager has reported it) or the length passes the
// 2 GiB limit of a string (reported as the manager reports a failed allocation).
RefCountedString* RefCountedString_NewJoined(const char* a, uint32_t la, const char* b, uint32_t lb);
// The same for one text of the given length.
inline RefCountedString* RefCountedString_NewText(const char* text, uint32_t length) {
  return RefCountedString_NewJoined(text, length, nullptr, 0);
}
// String addition: a new record (count 1, one block) holding left's text and then
// right's, each by its stored length; a null record is "". Null as NewJoined.
RefCountedString* RefCountedString_Concat(const RefCountedString* left, const RefCountedString* right);

// A new zero-filled record (count 0, no text) from the memory manager, which
// frees every record; null when it cannot be had. (Not through operator new: a
// tool that replaces the global allocator, a leak checker, would then see every
// record freed through the manager as a foreign block.)
RefCountedString* RefCountedString_NewRecord();

// Fills a record with a new copy of the text (count 1, length = strlen; a null text
// gives a null text pointer and length 0). The record's old content is not released.
void RefCountedString_NewCopy(RefCountedString* rec, const char* text);
// Fills a record with a new zero-terminated buffer of length + 1 bytes, count 1.
void RefCountedString_NewBuffer(RefCountedString* rec, uint32_t length);

// The value becomes a string holding a new record with a copy of the text (count 1,
// record and text in one block; null text gives a record with null text). The old content is not released: use
// on fresh values only. Kind and payload are written, flags are not.
void RValue_SetNewString(RValue* v, const char* text);
// (RValue_FromStaticString and RValue_SetStringCopy are declared in RValue.h.)

// left = left + right; both must be string values. left takes a new record (count
// 1, one block) and releases its old one; right is unchanged (it may be the same
// value). Each part is copied up to its first zero byte, at most its stored length.
void RValue_ConcatAssign(RValue* left, const RValue* right);
// left = RValue_AsInt32(left) repetitions of right's text (empty when right is not
// a string with a record, or the count is 0 or less).
void RValue_RepeatString(RValue* left, const RValue* right);
