// Reference-counted strings.
#include "DU_Vodire/Platform/RefCountedString.h"

#include <atomic>
#include <cstring>
#include <new>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/TextBuffer.h"

namespace {

inline RefCountedString* NewRecord() { return RefCountedString_NewRecord(); }

// A memory-manager copy of len bytes of text plus a terminator (null on failure).
char* CopyText(const char* text, size_t len) {
  char* copy = static_cast<char*>(ZRAlloc(len + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

inline char* TextAfter(RefCountedString* rec) { return reinterpret_cast<char*>(rec + 1); }

// A record made in one piece: its text follows it in its own block. A text block of
// its own can lie right after a record alone only when both are neighbouring cells
// of one pool (large blocks have a header in front, the sanitizers' blocks a red
// zone), so the record's pool cell decides: a record alone takes a 16-byte cell.
inline bool TextInBlock(RefCountedString* rec) {
  return rec->text == TextAfter(rec) && MemoryManager::PoolCellSize(rec) != sizeof(RefCountedString);
}

// The last reference is gone: nobody else can reach the record, so its blocks go
// back without a lock (the pools' thread cache, or the C heap for large blocks).
void FreeRecord(RefCountedString* rec) {
  if (!(rec->lengthWord & REFSTRING_CONSTANT) && rec->text && !TextInBlock(rec)) MemoryManager::Free(rec->text, true);
  rec->text = nullptr;
  rec->lengthWord = 0;
  MemoryManager::Free(rec, true);
}

// A record with a null text (count 1), or null: what a string gets when its text
// cannot be had.
RefCountedString* NewEmptyRecord() {
  RefCountedString* rec = NewRecord();
  if (rec) rec->refCount = 1;
  return rec;
}

// The bytes of a text up to its first zero byte, at most its stored length.
inline uint32_t TextLength(const RefCountedString* rec) {
  if (!rec || !rec->text) return 0;
  const uint32_t stored = rec->lengthWord & REFSTRING_LENGTH_MASK;
  const void* zero = std::memchr(rec->text, 0, stored);
  return zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - rec->text) : stored;
}

}  // namespace

void RefCountedString_Release(RefCountedString* rec) {
  if (!rec) return;
  std::atomic_ref<int32_t> count(rec->refCount);
  // The sole holder needs no read-modify-write: no other value can reach the record
  // to copy it. Otherwise the decrement is atomic, and the thread that takes the
  // count from 1 to 0 frees the record, after every other holder's last use of it.
  if (count.load(std::memory_order_acquire) != 1 && count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  FreeRecord(rec);
}

RefCountedString* RefCountedString_NewRecord() {
  void* block = MM_ALLOC_ZERO(sizeof(RefCountedString));
  return block != nullptr ? new (block) RefCountedString{} : nullptr;
}

RefCountedString* RefCountedString_NewJoined(const char* a, uint32_t la, const char* b, uint32_t lb) {
  if (!a) la = 0;
  if (!b) lb = 0;
  const uint64_t length = static_cast<uint64_t>(la) + lb;
  if (length > REFSTRING_LENGTH_MASK) {
    ZRError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(length + 1));
    return nullptr;
  }
  void* block = ZRAlloc(sizeof(RefCountedString) + length + 1);
  if (!block) return nullptr;
  auto* rec = new (block) RefCountedString;
  char* text = TextAfter(rec);
  if (la) std::memcpy(text, a, la);
  if (lb) std::memcpy(text + la, b, lb);
  text[length] = '\0';
  rec->text = text;
  rec->refCount = 1;
  rec->lengthWord = static_cast<uint32_t>(length);
  return rec;
}

RefCountedString* RefCountedString_Concat(const RefCountedString* left, const RefCountedString* right) {
  return RefCountedString_NewJoined(left ? left->text : nullptr, RefCountedString_Length(left),
                                    right ? right->text : nullptr, RefCountedString_Length(right));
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
  RefCountedString* rec = text ? RefCountedString_NewText(text, static_cast<uint32_t>(std::strlen(text))) : nullptr;
  if (!rec) rec = NewEmptyRecord();
  v->pRefString = rec;
  v->kind = VALUE_STRING;
}

void RValue_SetStringCopy(RValue* v, const char* text) {
  // The copy is made before the old content is released, so that text may point
  // into the value's own string.
  RefCountedString* rec = text ? RefCountedString_NewText(text, static_cast<uint32_t>(std::strlen(text))) : nullptr;
  if (!rec) rec = NewEmptyRecord();
  if (RValue_IsCountedKind(v->kind)) RValue_FreeCounted(v);
  v->pRefString = rec;
  v->kind = VALUE_STRING;
}

void RValue_ConcatAssign(RValue* left, const RValue* right) {
  // Both operands are strings by contract; anything else reads as empty text
  // rather than as a record pointer (a counted left payload is released).
  const bool leftIsString = (left->kind & KIND_MASK) == VALUE_STRING;
  if (!leftIsString && RValue_IsCountedKind(left->kind)) RValue_FreeCounted(left);
  RefCountedString* oldLeft = leftIsString ? left->pRefString : nullptr;
  const RefCountedString* r = (right->kind & KIND_MASK) == VALUE_STRING ? right->pRefString : nullptr;
  RefCountedString* rec = RefCountedString_NewJoined(oldLeft ? oldLeft->text : nullptr, TextLength(oldLeft),
                                                     r ? r->text : nullptr, TextLength(r));
  if (!rec) rec = NewEmptyRecord();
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
