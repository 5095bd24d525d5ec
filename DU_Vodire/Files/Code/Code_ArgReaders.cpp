/*
 * Reads script arguments as C++ values for the built-ins and hands out short-lived scratch memory.
 * Each reader switches on the value's kind; a kind it does not take raises an error naming the
 * running built-in, and a fallback value is returned should ZRError come back. The numeric readers
 * send structs and number-like strings through ToNumber and then run once more on the result.
 * ZRGetString and ZRGetCallable may return blocks from the nursery, so such results must not be
 * used after the next Nursery_Reset. The nursery is one state shared by all threads and guarded by
 * one mutex.
 */
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"

#include <cstring>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

uint32_t KindOf(const RValue* v) { return v->kind & KIND_MASK; }
// Going through unsigned types keeps the low 32 bits without a range check: 0x100000005 gives 5
// and 0xFFFFFFFF gives -1. For a reference this half is the index.
int32_t Low32(const RValue* v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->v64))); }
// The high half of a reference is its type: 0x0800000100000003 is index 3 of type 0x08000001.
uint32_t RefCode(const RValue* v) { return static_cast<uint32_t>(static_cast<uint64_t>(v->v64) >> 32); }

// Scripts count arguments from 1, so index 0 is reported as argument 1.
void TypeError(int index, const RValue* v, const char* expecting) {
  ZRError("%s argument %d incorrect type (%s) expecting a %s", Function_CurrentName(), index + 1, RValue_KindName(v),
          expecting);
}

const char* StringTextOrNull(const RValue* v) {
  const RefCountedString* rec = v->pRefString;
  return rec != nullptr ? rec->text : nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The readers' test for strings they convert: the first character is a digit.
bool StartsWithDigit(const RValue* v) {
  // "12" and "3abc" pass this test; "-5", ".5", " 5" and an empty string do not, and end in the
  // caller's type error.
  const char* text = StringTextOrNull(v);
  return text != nullptr && IsDigit(text[0]);
}

// JS_ToNumber of a string or struct into out (a number, or an int64 with
// keepInt64); NaN when the conversion gives no number.
void ToNumber(const RValue* v, bool keepInt64, RValue* out) {
  // The callers pass an uninitialised RValue, so it is set up before JS_ToNumber writes to it.
  out->flags = 0;
  RValue_InitUnset(out);
  if (JS_ToNumber(out, v, keepInt64) == 0) {
    // The kinds let through are ones the numeric readers handle directly, so their call on the
    // result cannot come back here and the recursion stops after one level.
    const uint32_t k = KindOf(out);
    if (k == VALUE_REAL || k == VALUE_INT64 || k == VALUE_INT32 || k == VALUE_BOOL) return;
  }
  RValue_Free(out);
  out->kind = VALUE_REAL;
  out->v64 = 0x7FF8000000000000ll;  // NaN
}

float GetFloat(const RValue* v, int index) {
  switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<float>(v->val);
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      // Unlike StartsWithDigit this also takes a minus sign before a digit, so "-5" is read as a
      // float while the other numeric readers refuse it. text[1] can be read because text[0] is
      // not the terminating zero.
      const bool numeric = text != nullptr && (IsDigit(text[0]) || (text[0] == '-' && IsDigit(text[1])));
      if (!numeric) break;
      RValue n;
      ToNumber(v, false, &n);
      return GetFloat(&n, index);
    }
    case VALUE_OBJECT: {
      RValue n;
      ToNumber(v, false, &n);
      return GetFloat(&n, index);
    }
    case VALUE_INT32:
    case VALUE_REF: return static_cast<float>(Low32(v));
    case VALUE_INT64: return static_cast<float>(v->v64);
    default: break;
  }
  TypeError(index, v, "Number (ZRGF)");
  return 0.0f;
}

int32_t GetInt32(const RValue* v, int index) {
  switch (KindOf(v)) {
    case VALUE_REAL:
    // Truncated to 64 bits first, then cut to the low 32, so 4294967301.0 gives 5 instead of
    // saturating.
    case VALUE_BOOL: return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncInt64(v->val))));
    case VALUE_STRING:
      if (!StartsWithDigit(v)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      RValue n;
      ToNumber(v, false, &n);
      return GetInt32(&n, index);
    }
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return Low32(v);
    default: break;
  }
  TypeError(index, v, "Number (ZRGI32)");
  return 0;
}

uint32_t GetUint32(const RValue* v, int index) {
  switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Negative numbers are truncated to 32 bits, so -1.0 gives 0xFFFFFFFF. Others go through 64
      // bits, which keeps values from 2^31 to 2^32 - 1 intact.
      if (v->val < 0) return static_cast<uint32_t>(Real_TruncInt32(v->val));
      return static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncInt64(v->val)));
    case VALUE_STRING:
      if (!StartsWithDigit(v)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      RValue n;
      ToNumber(v, false, &n);
      return GetUint32(&n, index);
    }
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return static_cast<uint32_t>(Low32(v));
    default: break;
  }
  TypeError(index, v, "Number (ZRGU32)");
  return 0;
}

int64_t GetInt64(const RValue* v, int index) {
  switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return Real_TruncInt64(v->val);
    case VALUE_STRING:
      if (!StartsWithDigit(v)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      RValue n;
      // Lets the conversion keep an int64, as a double cannot hold every integer above 2^53.
      ToNumber(v, true, &n);
      return GetInt64(&n, index);
    }
    case VALUE_INT32:
    case VALUE_REF: return Low32(v);
    case VALUE_INT64: return v->v64;
    default: break;
  }
  TypeError(index, v, "Number");
  return 0;
}

double GetReal(const RValue* v, int index) {
  switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_STRING:
      if (!StartsWithDigit(v)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      RValue n;
      ToNumber(v, false, &n);
      return GetReal(&n, index);
    }
    case VALUE_INT32:
    case VALUE_REF: return Low32(v);
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: break;
  }
  TypeError(index, v, "Number (ZRGR)");
  return 0.0;
}

}  // namespace

// Strings and arrays are not converted and raise the type error. For numbers true means positive,
// not nonzero: a real must exceed 0.5, so 0.5 and -1 are both false. Undefined is false without an
// error.
bool ZRGetBool(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (KindOf(v)) {
    case VALUE_REAL: return v->val > 0.5;
    case VALUE_BOOL: return v->val != 0.0;
    case VALUE_PTR: return v->ptr != nullptr;
    case VALUE_OBJECT: return v->pObj != nullptr;
    case VALUE_UNDEFINED: return false;
    case VALUE_INT32:
    case VALUE_REF: return Low32(v) > 0;
    case VALUE_INT64: return v->v64 > 0;
    default: break;
  }
  TypeError(index, v, "Boolean (ZRGB)");
  return false;
}

// The index both selects the argument and appears in messages. A caller with a single value passes
// its address and index 0, as the buffer conversions do.
float ZRGetFloat(RValue* args, int index) { return GetFloat(&args[index], index); }
int32_t ZRGetInt32(RValue* args, int index) { return GetInt32(&args[index], index); }
uint32_t ZRGetUint32(RValue* args, int index) { return GetUint32(&args[index], index); }
int64_t ZRGetInt64(RValue* args, int index) { return GetInt64(&args[index], index); }
double ZRGetReal(RValue* args, int index) { return GetReal(&args[index], index); }

void* ZRGetPtr(RValue* args, int index) {
  const RValue* v = &args[index];
  if (KindOf(v) == VALUE_PTR) return v->ptr;
  TypeError(index, v, "Pointer");
  return nullptr;
}

// Takes reals, integers, references and pointers; a bool is refused. The -1 given after an error
// can also be a genuine argument value.
int64_t ZRGetPtrOrInt(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (KindOf(v)) {
    case VALUE_REAL: return Real_TruncInt64(v->val);
    case VALUE_PTR:
    case VALUE_INT64: return v->v64;
    case VALUE_INT32:
    case VALUE_REF: return Low32(v);
    default: break;
  }
  TypeError(index, v, "Number or Pointer");
  return -1;
}

// A string argument gives its own text without a copy, so the pointer depends on that string
// staying alive. The other kinds listed are written out as text in a nursery block, which the
// caller must not free with MM_FREE.
const char* ZRGetString(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (KindOf(v)) {
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      return text != nullptr ? text : "";
    }
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
      // This scratch text is local to the call, so the finished text and its terminating zero are
      // copied to the nursery before returning.
      ValueTextScratch text(16);
      text.Append(v);
      auto* block = static_cast<char*>(Nursery_Alloc(static_cast<size_t>(text.Capacity())));
      std::memcpy(block, text.Text(), std::strlen(text.Text()) + 1);
      return block;
    }
    default: break;
  }
  TypeError(index, v, "String (ZRGS)");
  return "";
}

ZRObjectBase* ZRGetStruct(RValue* args, int index) {
  const RValue* v = &args[index];
  // Compares the whole kind field, not KindOf, so an object value with bits set outside KIND_MASK
  // is refused. Instances are objects too, but are turned away.
  if (v->kind == VALUE_OBJECT && ObjectHooks_Kind(v->pObj) != OBJECT_KIND_INSTANCE) return v->pObj;
  ZRError("%s argument %d incorrect type (%s) needs to be a struct", Function_CurrentName(), index + 1,
          RValue_KindName(v));
  return nullptr;
}

RefCountedArray* ZRGetArray(RValue* args, int index, bool mustBeMutable) {
  const RValue* v = &args[index];
  if (KindOf(v) != VALUE_ARRAY) {
    // Prints the index as passed, counted from 0, whereas TypeError prints index + 1.
    ZRError("%s :: argument %d is not an array", Function_CurrentName(), index);
    return nullptr;
  }
  RefCountedArray* array = v->pRefArray;
  // A value of array kind may hold a null array. It skips this test and is returned as null
  // without an error, so callers must expect null.
  if (mustBeMutable && array != nullptr && (array->flags & ARRAY_FLAG_IMMUTABLE) != 0) {
    ZRError("%s :: argument %d cannot be an immutable array", Function_CurrentName(), index);
    return nullptr;
  }
  return array;
}

// A function object is returned in place, as a pointer into args. A number or script reference is
// first made into a method value in a nursery block, so the result may last no longer than the
// nursery's contents.
RValue* ZRGetCallable(RValue* args, int index, CInstance* /*self*/, CInstance* /*other*/) {
  RValue* v = &args[index];
  if (v->kind == VALUE_OBJECT && ObjectHooks_IsFunctionObject(v->pObj)) return v;
  const uint32_t kind = KindOf(v);
  const bool idKind = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
                      (kind == VALUE_REF && RefCode(v) == REF_TYPE_SCRIPT);
  if (idKind) {
    const int32_t n = RValue_AsInt32(v);
    // Indices below g_BuiltinCount are built-ins and those from FUNCTION_SCRIPT_BASE on are
    // scripts. A negative index, or one in neither range, falls through to the error.
    const bool builtin = n >= 0 && n < g_BuiltinCount;
    const bool script = n >= FUNCTION_SCRIPT_BASE && Script_Get(n - FUNCTION_SCRIPT_BASE) != nullptr;
    if (builtin || script) {
      auto* block = static_cast<RValue*>(Nursery_Alloc(sizeof(RValue)));
      RValue_SetUndefined(block);
      Method_MakeFromIndex(block, n);
      return block;
    }
  }
  ZRError("%s :: argument %d is neither a method or a function", Function_CurrentName(), index);
  return nullptr;
}

// A matching reference comes back whole, type code included; callers wanting the index take the
// low 32 bits. The failure value 0xFFFFFFFF is -1 once cut to int32, but not when compared as an
// int64.
int64_t ZRGetRefOfType(RValue* args, int index, uint32_t typeCode, bool quiet) {
  const RValue* v = &args[index];
  switch (KindOf(v)) {
    case VALUE_REF:
      if (RefCode(v) == typeCode) return v->v64;
      if (!quiet)
        ZRError("%s argument %d incorrect type (%s) expecting a %s", Function_CurrentName(), index + 1,
                RefType_Name(RefCode(v)), RefType_Name(typeCode));
      return 0xFFFFFFFFll;
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
      if (!quiet)
        ZRError("%s argument %d incorrect type (%s) expecting a %s", Function_CurrentName(), index + 1,
                RValue_KindName(v), RefType_Name(typeCode));
      return 0xFFFFFFFFll;
    // Plain numbers are accepted as indices of whatever type is asked for. Errors raised by
    // ZRGetInt32 are not silenced by quiet.
    default: return ZRGetInt32(args, index);
  }
}

int32_t ZRGetRefIndex(RValue* args, int index, uint32_t typeCode, int32_t count, void* const* presence, bool quiet,
                      bool quietType) {
  const auto value = static_cast<int32_t>(static_cast<uint32_t>(ZRGetRefOfType(args, index, typeCode, quietType)));
  if (quiet) return value;
  // The order matters: presence is indexed only after the value is known to lie in 0 to count - 1.
  // A failed type check arrives here as -1 and is reported again as an invalid reference.
  if (value < 0 || value >= count || (presence != nullptr && presence[value] == nullptr))
    ZRError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), index + 1,
            RefType_Name(typeCode), value, count);
  return value;
}

int64_t ZRGetRefChecked(RValue* args, int index, uint32_t typeCode, bool (*valid)(int32_t index), bool quiet,
                        bool quietType) {
  const int64_t value = ZRGetRefOfType(args, index, typeCode, quietType);
  if (quiet || valid == nullptr) return value;
  // The check sees just the index half, while the caller gets the full 64-bit value back, even if
  // the check fails.
  const auto refIndex = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
  if (!valid(refIndex))
    ZRError("%s argument %d invalid reference to (%s) - requested %d", Function_CurrentName(), index + 1,
            RefType_Name(typeCode), refIndex);
  return value;
}

bool ZRCheckInstanceContext(CInstance* self) {
  if (self != nullptr && ObjectHooks_Kind(reinterpret_cast<ZRObjectBase*>(self)) == OBJECT_KIND_INSTANCE)
    return true;
  ZRError("%s() must be called in an instance context", Function_CurrentName());
  return false;
}

// ---------------------------------------------------------------- the nursery

namespace {

// A bump allocator: cursor and remaining describe the free end of the current block, which is the
// base or the newest overflow block. capacity is the size of the newest block and differs from
// baseSize once an overflow has happened since the last reset.
struct Nursery {
  char* base = nullptr;
  size_t baseSize = 0;
  char* cursor = nullptr;
  size_t remaining = 0;
  size_t capacity = 0;
  void* overflow = nullptr;  // newest overflow block; each starts with the link to the previous
  // The block Nursery_Free can take back; null when there is none.
  void* latest = nullptr;
  int32_t overflowCount = 0;
};

Nursery g_Nursery;

// Larger requests are refused (their size arithmetic would overflow).
constexpr size_t kNurseryMaxBlock = 0x40000000;

// Created on first use and not deleted, so it still works while static objects are being
// destroyed.
Mutex* NurseryMutex() {
  static Mutex* mutex = new Mutex("NurseryMutex");
  return mutex;
}

struct NurseryLock {
  NurseryLock() { NurseryMutex()->Lock(); }
  ~NurseryLock() { NurseryMutex()->Unlock(); }
};

// Call with the nursery lock held. The link is read before its block is freed, since it is stored
// inside it.
void FreeOverflow() {
  while (g_Nursery.overflow != nullptr) {
    void* previous = *static_cast<void**>(g_Nursery.overflow);
    MM_FREE(g_Nursery.overflow);
    g_Nursery.overflow = previous;
  }
  g_Nursery.overflowCount = 0;
}

}  // namespace

void* Nursery_Alloc(size_t size) {
  if (size > kNurseryMaxBlock) {
    ZRError("Nursery: a scratch block of %zu bytes is beyond the limit of %zu bytes", size, kNurseryMaxBlock);
    return nullptr;
  }
  NurseryLock lock;  // released however this leaves (Nursery_Unlock's job)
  // Rounds up to a multiple of 8, so 13 becomes 16 and the cursor stays 8-byte aligned. Size 0
  // takes 8 bytes, giving it an address of its own.
  size_t n = (size + 7) & ~static_cast<size_t>(7);
  if (n == 0) n = 8;
  if (n > g_Nursery.remaining) {
    // Grows by half, or to one and a half times the request if that is still too small: from
    // capacity 1000, a request of 24 gives 1504 and one of 4000 gives 6000. Earlier blocks are not
    // moved, so pointers already handed out stay valid.
    size_t capacity = g_Nursery.capacity * 3 / 2;
    if (capacity < n) capacity = n * 3 / 2;
    capacity = (capacity + 7) & ~static_cast<size_t>(7);
    // The 8 extra bytes at the front hold the link to the previous overflow block; the cursor
    // starts behind them.
    void* block = MM_ALLOC_ZERO(capacity + 8);
    *static_cast<void**>(block) = g_Nursery.overflow;
    g_Nursery.overflow = block;
    ++g_Nursery.overflowCount;
    g_Nursery.capacity = capacity;
    g_Nursery.cursor = static_cast<char*>(block) + 8;
    g_Nursery.remaining = capacity;
  }
  char* p = g_Nursery.cursor;
  // Needed although overflow blocks start zeroed: the base comes from plain MM_ALLOC, and space is
  // reused after a free or reset.
  std::memset(p, 0, n);
  g_Nursery.cursor += n;
  g_Nursery.remaining -= n;
  g_Nursery.latest = p;
  return p;
}

void Nursery_Free(void* block) {
  NurseryLock lock;
  // Just the newest block can be returned, and one step back at most, because latest is cleared
  // below. Any other block is ignored and waits for the reset.
  if (block == nullptr || block != g_Nursery.latest) return;
  auto* p = static_cast<char*>(block);
  g_Nursery.remaining += static_cast<size_t>(g_Nursery.cursor - p);
  g_Nursery.cursor = p;
  g_Nursery.latest = nullptr;
}

// Ends the life of every block handed out so far, so no caller may still hold one.
void Nursery_Reset() {
  NurseryLock lock;
  FreeOverflow();
  // After an overflow the base is replaced by one as large as the newest overflow block, so later
  // rounds of similar use need fewer extra blocks. Nothing is copied, as the old contents are
  // finished with.
  if (g_Nursery.capacity != g_Nursery.baseSize) {
    char* base = static_cast<char*>(MM_ALLOC(g_Nursery.capacity));
    if (g_Nursery.base != nullptr) MM_FREE(g_Nursery.base);
    g_Nursery.base = base;
    g_Nursery.baseSize = g_Nursery.capacity;
  }
  g_Nursery.cursor = g_Nursery.base;
  g_Nursery.remaining = g_Nursery.baseSize;
  g_Nursery.latest = nullptr;
}

// The calling thread must hold the mutex. The functions above release it themselves, so this must
// not follow them as a matching unlock.
void Nursery_Unlock() { NurseryMutex()->Unlock(); }

void Nursery_Shutdown() {
  NurseryLock lock;
  FreeOverflow();
  if (g_Nursery.base != nullptr) MM_FREE(g_Nursery.base);
  // Back to the starting state with zero capacity; a later Nursery_Alloc simply begins with a new
  // overflow block.
  g_Nursery = Nursery();
}

NurseryStats Nursery_GetStats() {
  NurseryLock lock;
  return NurseryStats{g_Nursery.baseSize, g_Nursery.capacity, g_Nursery.remaining, g_Nursery.overflowCount};
}
