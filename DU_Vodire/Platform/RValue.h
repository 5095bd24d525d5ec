// RValue: the one value type of the script machine (16 bytes).
//
// Layout: payload (64 bits), flags (u32), kind (u32, the kind in the low 24 bits).
// Counted kinds (string, array, struct/method) take and drop references only
// through RValue_Copy / RValue_CopyCounted / RValue_Free / RValue_FreeCounted /
// RValue_AssignValue; every other kind is copied bit for bit.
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

// Kind masks (bit (kind mod 32)).
constexpr uint32_t RVALUE_COUNTED_MASK = 0x46;         // string, array, struct/method
constexpr uint32_t RVALUE_NUMERIC_MASK = 0x2481;       // number, int32, int64, bool
constexpr uint32_t RVALUE_HOLDS_OBJECT_MASK = 0x844;   // array (through its holder), struct, accessor

// Reference type codes that the value operations know (high 32 bits of a ref payload).
constexpr uint32_t REF_TYPE_OBJECT = 0x01000000;    // asset references are 0x01000000 + asset type
constexpr uint32_t REF_TYPE_INSTANCE = 0x04000001;
constexpr uint32_t REF_TYPE_SCRIPT = 0x01000005;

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

// The array record behind an array value (made with its GCArrayThing
// holder by Array_New). 40 bytes.
struct RefCountedArray {
  GCArrayThing* holder;  // the collectable holder that keeps the array alive
  RValue* items;         // length consecutive values
  int64_t owner;         // owner token: the script call scope that may write in place (0 = none yet)
  int32_t refCount;
  int32_t flags;         // bit 0: immutable
  uint32_t reserved;     // never touched by the value operations
  int32_t length;
};
static_assert(sizeof(RefCountedArray) == 40, "RefCountedArray is 40 bytes");
constexpr int32_t ARRAY_FLAG_IMMUTABLE = 1;

// Base class for objects that a ptr value may own (flags bit 3): RValue_FreeCounted
// deletes them through this virtual destructor. Every owning ptr payload must
// point at a class deriving from it.
struct RValueOwnedObject {
  virtual ~RValueOwnedObject() = default;
};

inline uint32_t RValue_Kind(const RValue& v) { return v.kind & KIND_MASK; }
// string, array, struct/method: bit (kind mod 32) of 0x46
inline bool RValue_IsCountedKind(uint32_t kind) { return ((RVALUE_COUNTED_MASK >> (kind & 31)) & 1u) != 0; }
// number, int32, int64, bool: mask 0x2481
inline bool RValue_IsNumericKind(uint32_t kind) { return ((RVALUE_NUMERIC_MASK >> (kind & 31)) & 1u) != 0 && kind < 32; }
// array, struct, accessor: mask 0x844
inline bool RValue_HoldsObjectKind(uint32_t kind) {
  return ((RVALUE_HOLDS_OBJECT_MASK >> (kind & 31)) & 1u) != 0 && kind < 32;
}

// Construction (destination is uninitialised storage; nothing is released).
// Only kind and payload are written, except where noted.
void RValue_InitUnset(RValue* v);  // payload 0, kind unset; flags not written
void RValue_FromReal(RValue* v, double d);
void RValue_FromInt(RValue* v, int32_t i);  // stored as the double of the int
void RValue_FromBool(RValue* v, uint8_t b);  // kind 13, 0.0 or 1.0
void RValue_FromObject(RValue* v, ZRObjectBase* obj);  // kind 6, no reference or barrier
void RValue_FromRef(RValue* v, uint32_t packed);  // compiled script's packed asset reference
// RValue_FromMethod (a method value made by ZRKVL_MakeMethod) needs
// function objects; it comes with the built-in registry.
void RValue_FromStaticString(RValue* v, const char* text);
void RValue_SetStringCopy(RValue* v, const char* text);
// Clears a value after use: payload 0, flags 0, kind undefined. Does not release.
inline void RValue_SetUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}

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

// The printed name of a kind ("number", "string", ..., "unknown"; "method" for a
// struct value whose object is a function object).
const char* RValue_KindName(const RValue* v);

// The collectable object a value names, or null: a struct gives its object; a
// number, int32, int64 or bool, and an object or instance reference, the
// instance Instance_FindByIdOrObject finds for its integer (which raises the
// script error when there is none); every other kind null.
ZRObjectBase* RValue_ToInstance(const RValue* v);
// True for a method value (struct whose object is a function object), and for a
// number, int32, int64, bool or script reference whose integer is a built-in
// index or 100000 + the index of an existing script.
bool RValue_IsCallable(const RValue* v);
