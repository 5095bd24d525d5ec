// Reference-counted strings.
#include "DU_Vodire/Platform/RefCountedString.h"

#include <cstring>
#include <new>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/TextBuffer.h"

namespace {

// A new zero-filled 16-byte record through the global operator new,
// or null when it cannot be had.
inline RefCountedString* NewRecord() { return new (std::nothrow) RefCountedString{}; }

// A memory-manager copy of len bytes of text plus a terminator (null on failure).
char* CopyText(const char* text, size_t len) {
  char* copy = static_cast<char*>(ZRAlloc(len + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

}  // namespace

void RefCountedString_Release(RefCountedString* rec) {
  if (!rec) return;
  MemoryManager::Lock();
  if (--rec->refCount == 0) {
    if (!(rec->lengthWord & REFSTRING_CONSTANT) && rec->text) ZRFree(rec->text);
    rec->text = nullptr;
    rec->lengthWord = 0;
    delete rec;
  }
  MemoryManager::Unlock();
}

void RefCountedString_NewCopy(RefCountedString* rec, const char* text) {
  rec->refCount = 1;
  if (!text) {
    rec->text = nullptr;
    rec->lengthWord = 0;
    return;
  }
  size_t len = std::strlen(text);
  rec->text = CopyText(text, len);
  rec->lengthWord = rec->text ? static_cast<uint32_t>(len) & REFSTRING_LENGTH_MASK : 0;
}

void RefCountedString_NewBuffer(RefCountedString* rec, uint32_t length) {
  rec->refCount = 1;
  length &= REFSTRING_LENGTH_MASK;
  rec->text = static_cast<char*>(ZRAlloc(static_cast<size_t>(length) + 1));
  if (rec->text) {
    rec->text[length] = '\0';
    rec->lengthWord = length;
  } else {
    rec->lengthWord = 0;
  }
}

void RValue_FromStaticString(RValue* v, const char* text) {
  RefCountedString* rec = NewRecord();
  if (rec) {
    rec->refCount = 1;
    rec->text = const_cast<char*>(text);  // constant: never written or freed
    rec->lengthWord = text ? ((static_cast<uint32_t>(std::strlen(text)) & REFSTRING_LENGTH_MASK) | REFSTRING_CONSTANT) : 0;
  }
  v->pRefString = rec;
  v->kind = VALUE_STRING;
}

void RValue_SetNewString(RValue* v, const char* text) {
  RefCountedString* rec = NewRecord();
  if (rec) RefCountedString_NewCopy(rec, text);
  v->pRefString = rec;
  v->kind = VALUE_STRING;
}

void RValue_SetStringCopy(RValue* v, const char* text) {
  // The copy is made before the old content is released, so that text may point
  // into the value's own string.
  RefCountedString* rec = NewRecord();
  if (rec) RefCountedString_NewCopy(rec, text);
  if (RValue_IsCountedKind(v->kind)) RValue_FreeCounted(v);
  v->pRefString = rec;
  v->kind = VALUE_STRING;
}

namespace {

// Copies a string part byte by byte up to its terminator, at most its stored length.
inline char* AppendPiece(char* out, const RefCountedString* rec) {
  if (!rec || !rec->text) return out;
  const char* s = rec->text;
  uint32_t left = rec->lengthWord & REFSTRING_LENGTH_MASK;
  while (left-- && *s) *out++ = *s++;
  return out;
}

}  // namespace

void RValue_ConcatAssign(RValue* left, const RValue* right) {
  // Both operands are strings by contract; anything else reads as empty text
  // rather than as a record pointer (a counted left payload is released).
  const bool leftIsString = (left->kind & KIND_MASK) == VALUE_STRING;
  if (!leftIsString && RValue_IsCountedKind(left->kind)) RValue_FreeCounted(left);
  RefCountedString* oldLeft = leftIsString ? left->pRefString : nullptr;
  const RefCountedString* r = (right->kind & KIND_MASK) == VALUE_STRING ? right->pRefString : nullptr;
  uint32_t length = RefCountedString_Length(oldLeft) + RefCountedString_Length(r);

  RefCountedString* rec = NewRecord();
  if (rec) {
    rec->refCount = 1;
    rec->text = static_cast<char*>(ZRAlloc(static_cast<size_t>(length) + 1));
    if (rec->text) {
      char* end = AppendPiece(rec->text, oldLeft);
      end = AppendPiece(end, r);
      *end = '\0';
      rec->lengthWord = length & REFSTRING_LENGTH_MASK;
    }
  }
  left->pRefString = rec;
  left->kind = VALUE_STRING;  // flags unchanged
  // Released last: when left and right share the record, right still holds it.
  RefCountedString_Release(oldLeft);
}

void RValue_RepeatString(RValue* left, const RValue* right) {
  const int32_t count = RValue_AsInt32(left);
  const char* text = "";
  if ((right->kind & KIND_MASK) == VALUE_STRING && right->pRefString && right->pRefString->text) {
    text = right->pRefString->text;
  }

  TextBuffer buffer{};
  const uint64_t total = count > 0 ? static_cast<uint64_t>(count) * std::strlen(text) : 0;
  if (total >= TEXTBUFFER_MAX_BYTES) {
    // Refused before any work: raised as the manager raises a failed allocation;
    // with errors suppressed the result is the empty string.
    ZRError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(total + 1));
    RValue_Free(left);
    RValue_SetUndefined(left);
    RValue_SetStringCopy(left, "");
    return;
  }
  try {
    for (int32_t i = 0; i < count && *text; ++i) {  // an empty text appends nothing
      size_t n = std::strlen(text) + 1;  // with the terminator
      char* end = TextBuffer_Reserve(&buffer, static_cast<uint32_t>(n));
      if (!end) break;  // out of memory, already reported by the manager
      std::memcpy(end, text, n);
      buffer.length += static_cast<uint32_t>(n - 1);
    }
  } catch (...) {
    // An allocation failure raised as a script error: do not leak the buffer.
    TextBuffer_Free(&buffer);
    throw;
  }

  if (RValue_IsCountedKind(left->kind)) RValue_FreeCounted(left);
  RValue_SetUndefined(left);
  RValue_SetStringCopy(left, TextBuffer_Text(&buffer));
  TextBuffer_Free(&buffer);
}
