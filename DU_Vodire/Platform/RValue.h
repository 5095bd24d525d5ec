// RValue: the one value type of the script machine (16 bytes).
#pragma once

#include <cstdint>

struct RefCountedString;
struct RefCountedArray;
struct ZRObjectBase;
struct GCArrayThing;
struct CInstance;

enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,  // "struct", or "method" for a function object
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_REF = 15,
  VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFF;
constexpr uint32_t RVALUE_FLAG_OWNS_PTR = 8;  // flags bit 3: the value owns the object behind a ptr payload

struct RValue {
  union {
    double val;
    int32_t v32;
    int64_t v64;
    void* ptr;
    RefCountedString* pRefString;
    RefCountedArray* pRefArray;
    ZRObjectBase* pObj;
  };
  uint32_t flags;
  uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

inline uint32_t RValue_Kind(const RValue& v) { return v.kind & KIND_MASK; }
// string, array, struct/method: bit (kind mod 32) of 0x46
inline bool RValue_IsCountedKind(uint32_t kind) { return ((0x46u >> (kind & 31)) & 1u) != 0; }
// number, int32, int64, bool: mask 0x2481
inline bool RValue_IsNumericKind(uint32_t kind) { return ((0x2481u >> (kind & 31)) & 1u) != 0 && kind < 32; }

// Construction (destination is uninitialised storage).
void RValue_InitUnset(RValue* v);
void RValue_FromReal(RValue* v, double d);
void RValue_FromInt(RValue* v, int32_t i);
void RValue_FromBool(RValue* v, uint8_t b);
void RValue_FromObject(RValue* v, ZRObjectBase* obj);
void RValue_FromRef(RValue* v, uint32_t packed);
void RValue_FromStaticString(RValue* v, const char* text);
void RValue_SetStringCopy(RValue* v, const char* text);

// Copy and release.
void RValue_Copy(RValue* dst, const RValue* src);
RValue* RValue_CopyReturn(RValue* dst, const RValue* src);
void RValue_CopyCounted(RValue* dst, const RValue* src);
void RValue_Free(RValue* v);
void RValue_FreeCounted(RValue* v);
void RValue_AssignValue(RValue* dst, const RValue* src);
void RValue_AssignValueInline(RValue* dst, const RValue* src);
void RValue_CopyOver(RValue* dst, const RValue* src);
void RValue_AssignReal(RValue* v, double d);
void RValue_AssignInt(RValue* v, int32_t i);
void RValue_AssignFloat(RValue* v, float f);

// Global switches and state used by the value operations.
extern bool g_ArrayCopyOnWrite;        // array reference counting (default on)
extern int64_t g_CurrentArrayOwner;    // owner token of the running script call

// The printed name of a kind ("number", "string", ..., "unknown").
const char* RValue_KindName(const RValue* v);
