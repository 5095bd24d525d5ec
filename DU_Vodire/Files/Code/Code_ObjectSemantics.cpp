/*
 * Implements property lookup, definition and deletion on objects, value conversions, the text form
 * of structs and the raising of script exceptions. Reads go through the first get-own callback on
 * the prototype chain; writes pass JS_CanPut, then either a setter or the define callback, which
 * checks attributes before a cell is touched. Lookups hand out bitwise copies that own no
 * reference, so only copied or computed values are released. Conversions of objects call their
 * "valueOf" or "toString" and report a raised call through the return code. A thrown value is
 * parked in the pending-exception globals, then goes to the handler hook or leaves as a native
 * error.
 */
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"

#include <locale.h>
#include <utf8proc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Code/Code_ContainerScope.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// Owns a reference to the thrown value while it is pending. Script_ThrowValue releases the
// previous content before storing a new one, so this must stay a valid value even when nothing is
// pending.
RValue g_ScriptPendingException = {{0}, 0, VALUE_UNDEFINED};
bool g_ScriptExceptionPending = false;
void (*g_pScriptFindHandler)() = nullptr;

namespace {

constexpr uint64_t kNaNBits = 0x7FF8000000000000ull;     // the quiet NaN of a missing valueOf
constexpr uint64_t kTextNaNBits = 0x7FFFFFFFFFFFFFFFull; // the NaN of number text that does not parse

// Copies the bit pattern with memcpy, which keeps the NaN payload exact and avoids reading an
// integer through a double pointer.
double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Overwrites out without releasing it, so out must not hold a reference. The flags are cleared
// too, because on a member value that word carries attributes.
void SetNumber(RValue* out, double d) {
  out->val = d;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

void SetUnsetValue(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

// Unset means no such member, while undefined is a real value a member can hold. Deleting leaves
// an unset cell behind in the map, so readers must test for it even after a cell was found.
bool IsUnset(const RValue* v) { return RValue_Kind(*v) == VALUE_UNSET; }
bool IsUnsetOrUndefined(const RValue* v) {
  const uint32_t k = RValue_Kind(*v);
  return k == VALUE_UNSET || k == VALUE_UNDEFINED;
}

// Unset is not in this list, so a conversion method that returns unset counts as giving no
// primitive.
bool IsPrimitiveKind(uint32_t k) {
  switch (k) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
      return true;
    default:
      return false;
  }
}

const char* StringText(const RValue* v) {
  if (RValue_Kind(*v) != VALUE_STRING || v->pRefString == nullptr || v->pRefString->text == nullptr) return nullptr;
  return v->pRefString->text;
}

// The first callback of each kind along the chain.
GetOwnPropertyFn ChainGetOwn(ZRObjectBase* o) {
  // The callback may come from an ancestor; callers still apply it to the object they started
  // from.
  for (ZRObjectBase* p = o; p != nullptr; p = p->m_prototype)
    if (p->m_getOwnProperty != nullptr) return p->m_getOwnProperty;
  return nullptr;
}
DefineOwnPropertyFn ChainDefine(ZRObjectBase* o) {
  for (ZRObjectBase* p = o; p != nullptr; p = p->m_prototype)
    if (p->m_defineOwnProperty != nullptr) return p->m_defineOwnProperty;
  return nullptr;
}

// Falls back to JS_DefineOwnProperty when no level of the chain has a define callback, so a bare
// object can still receive members.
int32_t DefineThroughChain(ZRObjectBase* obj, const char* name, RValue* value, bool throwFlag) {
  DefineOwnPropertyFn fn = ChainDefine(obj);
  if (fn == nullptr) fn = JS_DefineOwnProperty;
  return fn(obj, name, value, throwFlag);
}

// Stores value (with its reference) and its attributes into a member cell.
void StoreCell(ZRObjectBase* obj, RValue* cell, const RValue* value, uint32_t attributes) {
  // The owning object is the current GC container while the reference is stored; push and pop must
  // stay paired. The attributes are written after the assignment, so they are what the cell ends
  // up with whatever flags the value carried.
  GC_PushContainer(obj);
  RValue_AssignValue(cell, value);
  GC_PopContainer();
  cell->flags = attributes;
}

// Owns one value and releases it at scope end, also when an exception passes through. Copying is
// disabled because two holders of the same value would release it twice. To hand the value on,
// copy it out and set the holder to unset.
struct ValueHolder {
  RValue v;
  ValueHolder() { SetUnsetValue(&v); }
  ~ValueHolder() { RValue_Free(&v); }
  ValueHolder(const ValueHolder&) = delete;
  ValueHolder& operator=(const ValueHolder&) = delete;
};

// A getter and setter pair whose getter / setter (slot 0 / 1) is set.
bool PairPartSet(const RValue* pair, int32_t slot) {
  ZRObjectBase* o = RValue_ObjectOf(pair);
  if (o == nullptr) return false;
  const RValue* cell = o->FindMemberInMap(slot);
  return cell != nullptr && !IsUnsetOrUndefined(cell);
}

// The name of a member slot id.
const char* SlotName(int32_t slot) {
  const char* name = Variable_GetName(slot);
  return name != nullptr ? name : "<unknown variable>";
}

// One code point of UTF-8 text (a stray byte reads as itself).
uint32_t NextCodePoint(const unsigned char** p) {
  // The lead byte decides how many continuation bytes follow, and each of those adds six bits. For
  // C2 A0 the start is 2, then (2 << 6) | 0x20 = 160, the no-break space. Bytes such as C0 or FF
  // match no range and stand for themselves.
  const unsigned char* s = *p;
  const uint32_t c = s[0];
  int n = 0;
  uint32_t cp = c;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3;
    cp = c & 0x07;
  }
  for (int i = 1; i <= n; ++i) {
    // The terminating zero is not a continuation byte, so a sequence cut off at the end of the
    // text stops here and never reads past it. Only one byte is consumed, and the next call
    // resumes right after it.
    if ((s[i] & 0xC0) != 0x80) {
      *p = s + 1;
      return c;
    }
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  *p = s + 1 + n;
  return cp;
}

const unsigned char* SkipNumberWhitespace(const unsigned char* p) {
  while (*p != 0) {
    // Decodes on a copy of the pointer, so p stays on the first character that is not whitespace.
    const unsigned char* q = p;
    if (!IsNumberWhitespace(NextCodePoint(&q))) break;
    p = q;
  }
  return p;
}

// Created on the first call and kept for the life of the process. Parsing with it keeps '.' as the
// decimal point whatever locale the process has set.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

void SetNewString(RValue* out, const char* text) {
  RValue_SetNewString(out, text);
  out->flags = 0;
}

// Looks up a conversion method ("valueOf" / "toString") and calls it. -1 when
// nothing primitive came of it, 0 with out set, 2 when the call raised.
int32_t TryConversionMethod(ZRObjectBase* obj, const char* name, RValue* out) {
  // A bitwise copy without a reference, so it is not released. Only a value computed by a getter
  // goes into a holder.
  RValue found;
  JS_GetViaChain(obj, &found, name);
  // The first lookup asks only the object itself, so an inherited method such as the shared
  // "toString" is found by this second one.
  if (IsUnset(&found) && obj->m_prototype != nullptr) JS_GetPropertyByName(obj->m_prototype, &found, name);
  ValueHolder getterResult;
  const RValue* candidate = &found;
  if (JS_IsAccessorPair(&found)) {
    RValue_SetUndefined(&getterResult.v);
    AccessorPair_Get(obj, &getterResult.v, &found);
    candidate = &getterResult.v;
  }
  // An unset candidate means the method does not exist, which is an ordinary outcome. Other kinds
  // that are neither primitive nor object raise an error; a primitive or a plain object passes
  // this check but has no function and ends as -1 below.
  const uint32_t k = RValue_Kind(*candidate);
  if (k == VALUE_UNSET) return -1;
  if (!IsPrimitiveKind(k) && k != VALUE_OBJECT) {
    ZRError("unhandled type for JS_IsCallable %d", static_cast<int>(k));
    return -1;
  }
  CScriptRef* fn = RValue_FunctionOf(candidate);
  if (fn == nullptr) return -1;
  ZRObjectBase* self = obj;
  // A method bound to an object runs with that object as self; otherwise self is the object being
  // converted.
  if (fn->m_boundSelf.kind == VALUE_OBJECT && fn->m_boundSelf.pObj != nullptr) self = fn->m_boundSelf.pObj;
  ValueHolder result;
  RValue_SetUndefined(&result.v);
  const int32_t rc = Method_CallFunction(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self),
                                         &result.v, fn, 0, nullptr);
  if (rc == 2) return 2;
  if (!IsPrimitiveKind(RValue_Kind(result.v))) return -1;
  *out = result.v;
  // The reference now belongs to out, so the holder is emptied to keep its destructor from
  // releasing it.
  SetUnsetValue(&result.v);
  return 0;
}

void UnwindPending();

}  // namespace

// ---------------------------------------------------------------- properties

void JS_GetOwnProperty(ZRObjectBase* obj, RValue* out, const char* name) {
  // Set before any check, so a null object, an object with no members or a null name all answer
  // unset.
  SetUnsetValue(out);
  if (obj == nullptr || obj->m_members == nullptr || name == nullptr) return;
  const int32_t slot = Variable_FindOrAddSlot(name);
  if (const RValue* cell = obj->FindMemberInMap(slot)) *out = *cell;
}

void JS_GetViaChain(ZRObjectBase* obj, RValue* out, const char* name) {
  SetUnsetValue(out);
  if (obj == nullptr) return;
  if (GetOwnPropertyFn fn = ChainGetOwn(obj)) fn(obj, out, name);
}

void JS_GetPropertyByName(ZRObjectBase* obj, RValue* out, const char* name) {
  SetUnsetValue(out);
  for (ZRObjectBase* level = obj; level != nullptr; level = level->m_prototype) {
    GetOwnPropertyFn fn = ChainGetOwn(level);
    // With no callback at this level or above it, no later level could answer either, so the walk
    // ends.
    if (fn == nullptr) return;
    fn(level, out, name);
    // A member holding undefined is a result and hides members of the same name further up; only
    // unset continues the walk.
    if (!IsUnset(out)) return;
  }
}

bool JS_GetMemberByName(const RValue* structValue, const RValue* name, RValue* out) {
  if (structValue == nullptr || RValue_Kind(*structValue) != VALUE_OBJECT || structValue->pObj == nullptr) return false;
  const char* text = name != nullptr ? StringText(name) : nullptr;
  if (text == nullptr) return false;
  const RValue* cell = structValue->pObj->FindMemberByName(text);
  if (cell == nullptr || IsUnset(cell)) return false;
  RValue copy;
  // The copy takes its reference before out is released, because out may be the value that keeps
  // the struct alive. On the false paths out is left as it was.
  RValue_Copy(&copy, cell);
  RValue_Free(out);
  *out = copy;
  return true;
}

// A member whose value is undefined counts as present here, whereas JS_CanPut treats it like an
// absent one.
bool JS_HasProperty(ZRObjectBase* obj, const char* name) {
  if (obj == nullptr) return false;
  RValue v;
  JS_GetViaChain(obj, &v, name);
  if (!IsUnset(&v)) return true;
  if (obj->m_prototype == nullptr) return false;
  JS_GetPropertyByName(obj->m_prototype, &v, name);
  return !IsUnset(&v);
}

bool JS_IsAccessorPair(const RValue* v) {
  ZRObjectBase* o = RValue_ObjectOf(v);
  return o != nullptr && o->m_objectKind == OBJECT_KIND_ACCESSOR_PAIR;
}

void JS_Get(ZRObjectBase* obj, RValue* out, const char* name) {
  RValue found;
  JS_GetPropertyByName(obj, &found, name);
  if (JS_IsAccessorPair(&found)) {
    RValue_SetUndefined(out);
    // A pair without a getter reads as undefined. out is overwritten and not released, so it must
    // not own anything on entry.
    if (PairPartSet(&found, 0)) AccessorPair_Get(obj, out, &found);
    return;
  }
  RValue_Copy(out, &found);
}

// Decides from the object's own member first: a pair needs a setter, a plain value needs the
// writable attribute. With no own value, a read-only plain value on the prototype chain also
// blocks the write; otherwise the object has to be extensible.
bool JS_CanPut(ZRObjectBase* obj, const char* name) {
  if (obj == nullptr) return false;
  RValue own;
  JS_GetViaChain(obj, &own, name);
  if (!IsUnsetOrUndefined(&own)) {
    if (JS_IsAccessorPair(&own)) return PairPartSet(&own, 1);
    return (own.flags & MEMBER_WRITABLE) != 0;
  }
  if (obj->m_prototype == nullptr) return obj->IsExtensible();
  RValue inherited;
  JS_GetPropertyByName(obj->m_prototype, &inherited, name);
  if (IsUnsetOrUndefined(&inherited) || JS_IsAccessorPair(&inherited)) return obj->IsExtensible();
  return (inherited.flags & MEMBER_WRITABLE) != 0;
}

// Has three outcomes once JS_CanPut agrees: an existing plain member gets the new value, a pair
// found anywhere on the chain has its setter called, and otherwise a new member is created on obj
// itself. A refused write is silent unless throwFlag is set.
void JS_Put(ZRObjectBase* obj, const RValue* value, const char* name, bool throwFlag) {
  if (obj == nullptr || value == nullptr) return;
  if (!JS_CanPut(obj, name)) {
    if (throwFlag) ZRError("NoMessage");
    return;
  }
  RValue own;
  JS_GetViaChain(obj, &own, name);
  if (!IsUnset(&own) && !JS_IsAccessorPair(&own)) {
    RValue descriptor = *value;
    // Keeps the attributes of the existing member, so a plain assignment does not make a hidden
    // member enumerable. The change is made on a bitwise copy, leaving the caller's value alone.
    descriptor.flags = own.flags;
    DefineThroughChain(obj, name, &descriptor, throwFlag);
    return;
  }
  RValue found;
  JS_GetPropertyByName(obj, &found, name);
  if (JS_IsAccessorPair(&found)) {
    AccessorPair_Set(obj, value, &found);
    return;
  }
  RValue descriptor = *value;
  // New members made by assignment start with all three attributes, a flags word of 1 + 2 + 4 = 7.
  descriptor.flags = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
  DefineThroughChain(obj, name, &descriptor, throwFlag);
}

// Checks run from the most permissive case to the strictest, and the cell is written only after
// all of them pass. A refusal gives 0, or 2 when throwFlag is set; this function does not raise
// for a refusal itself.
int32_t JS_DefineOwnProperty(ZRObjectBase* obj, const char* name, RValue* value, bool throwFlag) {
  const int32_t refused = throwFlag ? 2 : 0;
  if (obj == nullptr || name == nullptr || value == nullptr) return refused;
  ContainerScope container(obj);
  RValue current;
  JS_GetViaChain(obj, &current, name);
  // An absent or undefined member is created with exactly the attributes in value->flags, provided
  // the object is extensible.
  if (IsUnsetOrUndefined(&current)) {
    if (!obj->IsExtensible()) return refused;
    RValue* cell = obj->GetOrAddSlot(Variable_FindOrAddSlot(name));
    StoreCell(obj, cell, value, value->flags);
    return 1;
  }
  if (IsUnset(value)) return 1;
  // Comes before the attribute checks, so repeating the same definition succeeds even on a locked,
  // read-only member.
  if (JS_SameValue(&current, value) && current.flags == value->flags) return 1;
  const bool currentConfigurable = (current.flags & MEMBER_CONFIGURABLE) != 0;
  // A member that is not configurable can never become configurable again and cannot gain the
  // enumerable attribute.
  if (!currentConfigurable) {
    if ((value->flags & MEMBER_CONFIGURABLE) != 0) return refused;
    if ((value->flags & MEMBER_ENUMERABLE) != 0 &&
        ((value->flags ^ current.flags) & MEMBER_ENUMERABLE) != 0)
      return refused;
  }
  uint32_t attributes = value->flags;
  const bool currentPair = JS_IsAccessorPair(&current);
  const bool newPair = JS_IsAccessorPair(value);
  if (currentPair != newPair) {
    if (!currentConfigurable) return refused;
    const uint32_t kept = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE;
    // When a member switches between plain value and pair, enumerable and configurable survive
    // only if both old and new flags have them, and the remaining bits come from the new value.
    // With old flags 2 and new flags 7 this gives 4 | 2 = 6, so the member stays non-enumerable.
    attributes = (value->flags & ~kept) | (value->flags & current.flags & kept);
  } else if (currentPair && newPair) {
    ZRError("these are both accessors i guess??");
  } else if (!currentConfigurable && (current.flags & MEMBER_WRITABLE) == 0) {
    // A locked, read-only member accepts only its current value and cannot be made writable.
    if ((value->flags & MEMBER_WRITABLE) != 0 || !JS_SameValue(&current, value)) return refused;
  }
  const int32_t slot = Variable_FindSlotOrBuiltin(name);
  if (slot < 0) {
    ZRObjectBase::AddValue(obj, name, value, attributes);
    return 1;
  }
  StoreCell(obj, obj->GetOrAddSlot(slot), value, attributes);
  return 1;
}

void JS_DeleteProperty(ZRObjectBase* obj, RValue* out, const char* name, bool strict) {
  bool done = true;
  if (obj != nullptr && name != nullptr) {
    const int32_t slot = Variable_FindSlotOrBuiltin(name);
    RValue* cell = slot >= 0 ? obj->FindMemberInMap(slot) : nullptr;
    if (cell != nullptr && !IsUnset(cell)) {
      if ((cell->flags & MEMBER_CONFIGURABLE) != 0) {
        RValue_Free(cell);
        // The map entry stays and its cell becomes unset, which lookups treat as absent. Defining
        // the name again can reuse the cell.
        SetUnsetValue(cell);
      } else {
        // Only an existing member without the configurable attribute fails; a null object, a null
        // name or an unknown name reports success.
        done = false;
      }
    }
  }
  if (out != nullptr) {
    out->val = done ? 1.0 : 0.0;
    out->flags = 0;
    out->kind = VALUE_BOOL;
  }
  // out is filled before the error is raised, so the answer is in place even if the error leaves
  // this function.
  if (!done && strict) ZRError("Trying to delete a non-configurable variable in a strict mode script.");
}

// ---------------------------------------------------------------- conversions

int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint) {
  const uint32_t k = RValue_Kind(*value);
  if (IsPrimitiveKind(k)) {
    RValue_Copy(out, value);
    return JS_DONE;
  }
  if (k == VALUE_OBJECT) return JS_OrdinaryToPrimitive(value->pObj, out, hint);
  ZRError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(k));
  return JS_NO_PRIMITIVE;
}

// The number hint tries only "valueOf" and answers NaN when that gives no primitive, so it never
// returns JS_NO_PRIMITIVE. Any other hint tries "toString" first, then "valueOf". A raised call
// ends the search at once and is passed up as JS_EXCEPTION.
int32_t JS_OrdinaryToPrimitive(ZRObjectBase* obj, RValue* out, int32_t hint) {
  if (hint == JS_HINT_NUMBER) {
    const int32_t rc = obj != nullptr ? TryConversionMethod(obj, "valueOf", out) : -1;
    if (rc == 2) return JS_EXCEPTION;
    if (rc == 0) return JS_DONE;
    SetNumber(out, FromBits(kNaNBits));
    return JS_DONE;
  }
  if (obj == nullptr) return JS_NO_PRIMITIVE;
  for (const char* name : {"toString", "valueOf"}) {
    const int32_t rc = TryConversionMethod(obj, name, out);
    if (rc == 2) return JS_EXCEPTION;
    if (rc == 0) return JS_DONE;
  }
  return JS_NO_PRIMITIVE;
}

bool IsDigitInRadix(int32_t c, int32_t radix) {
  static const char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static const char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The tables hold 36 digits, so a larger radix would read past them. For radix 16 the loop ends
  // at index 15, which accepts 'f' and 'F' but not 'g'; a radix of zero or less accepts nothing.
  if (radix > 36) radix = 36;
  for (int32_t i = 0; i < radix; ++i)
    if (c == kLower[i] || c == kUpper[i]) return true;
  return false;
}

bool IsNumberWhitespace(uint32_t cp) {
  if (cp == 32 || (cp >= 9 && cp <= 13) || cp == 160 || cp == 8232) return true;
  // Settles ASCII and Latin-1 controls before the category lookup, so code points 0 to 8 are not
  // whitespace although their category is CC. The upper bound is the last Unicode code point.
  if (cp < 161 || cp > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    // Format characters count as whitespace, so a byte order mark (U+FEFF) in front of a number is
    // skipped.
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
      return true;
    default:
      return false;
  }
}

bool IsInfOrNaN(const double* d) {
  uint64_t bits;
  std::memcpy(&bits, d, sizeof bits);
  // True when all eleven exponent bits are set, which holds for both infinities and every NaN. For
  // 1.0 the masked bits are 0x3FF0000000000000, so it is false.
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// Null, empty and all-whitespace text give 0. Otherwise one branch parses a number and leaves end
// behind it, and the last line demands that only whitespace follows: "12 " gives 12, "12px" gives
// NaN.
void JS_StringToNumber(const char* text, bool keepInt64, RValue* out) {
  SetNumber(out, 0.0);
  if (text == nullptr) return;
  const auto* p = SkipNumberWhitespace(reinterpret_cast<const unsigned char*>(text));
  if (*p == 0) return;
  const double textNaN = FromBits(kTextNaNBits);
  const auto* end = p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    end = p + 2;
    uint64_t value = 0;
    int digits = 0;
    while (IsDigitInRadix(*end, 16)) {
      const int c = *end;
      // Setting bit 0x20 turns 'A'..'F' into lower case, so one formula serves both: 'B' becomes
      // 'b' and gives 1 + 10 = 11. The accumulation is unsigned, so more than 16 significant
      // digits wrap around and keep the low 64 bits.
      const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * 16u + static_cast<uint64_t>(d);
      ++digits;
      ++end;
    }
    if (digits == 0) {
      SetNumber(out, textNaN);
      return;
    }
    const int64_t v = static_cast<int64_t>(value);
    // A hexadecimal value in the int32 range becomes a real unless keepInt64 asks otherwise:
    // "0xFF" gives the real 255, while "0x80000000" is 2147483648 and stays an int64.
    if (!keepInt64 && v >= INT32_MIN && v <= INT32_MAX) {
      SetNumber(out, static_cast<double>(v));
    } else {
      out->v64 = v;
      out->flags = 0;
      out->kind = VALUE_INT64;
    }
  } else if (std::strncmp(reinterpret_cast<const char*>(p), "Infinity", 8) == 0) {
    SetNumber(out, HUGE_VAL);
    end = p + 8;
  } else if (std::strncmp(reinterpret_cast<const char*>(p), "-Infinity", 9) == 0) {
    SetNumber(out, -HUGE_VAL);
    end = p + 9;
  } else if (std::strncmp(reinterpret_cast<const char*>(p), "+Infinity", 9) == 0) {
    SetNumber(out, HUGE_VAL);
    end = p + 9;
  } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+') {
    char* stop = nullptr;
    const double d = strtod_l(reinterpret_cast<const char*>(p), &stop, CLocale());
    SetNumber(out, d);
    // If nothing could be parsed, as for a lone "-", strtod_l leaves stop at the start, so the
    // final check sees the leftover text and answers NaN.
    end = reinterpret_cast<const unsigned char*>(stop);
  } else {
    SetNumber(out, textNaN);
    return;
  }
  if (*SkipNumberWhitespace(end) != 0) SetNumber(out, textNaN);
}

int32_t JS_ToNumber(RValue* out, const RValue* value, bool keepInt64) {
  switch (RValue_Kind(*value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      SetNumber(out, value->val);
      return JS_DONE;
    case VALUE_INT32:
    case VALUE_REF:
      // Only the low 32 bits count, read as signed; for a reference the upper half is dropped, so
      // 0x0000000500000003 gives 3.
      SetNumber(out, static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value->v64))));
      return JS_DONE;
    case VALUE_INT64:
      SetNumber(out, static_cast<double>(value->v64));
      return JS_DONE;
    case VALUE_NULL:
    case VALUE_UNDEFINED:
      SetNumber(out, 0.0);
      return JS_DONE;
    case VALUE_STRING:
      JS_StringToNumber(StringText(value), keepInt64, out);
      return JS_DONE;
    case VALUE_OBJECT: {
      ZRObjectBase* obj = value->pObj;
      // An instance converts to its id without running any script method; other objects go through
      // "valueOf".
      if (obj != nullptr && obj->m_objectKind == OBJECT_KIND_INSTANCE) {
        SetNumber(out, static_cast<CInstance*>(obj)->m_id);
        return JS_DONE;
      }
      ValueHolder primitive;
      const int32_t rc = F_JS_ToPrimitive(&primitive.v, value, JS_HINT_NUMBER);
      if (rc != JS_DONE) return rc;
      // The holder contains a primitive at this point, so the recursion goes one level deep. It
      // also turns a string returned by "valueOf" into its number.
      return JS_ToNumber(out, &primitive.v, keepInt64);
    }
    default:
      return JS_DONE;
  }
}

int32_t JS_ToString(RValue* out, const RValue* value) {
  // On JS_NO_PRIMITIVE or JS_EXCEPTION out stays unset, so callers must check the return code
  // before using the text.
  SetUnsetValue(out);
  const uint32_t k = RValue_Kind(*value);
  switch (k) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: {
      double d = value->val;
      if (k == VALUE_INT32 || k == VALUE_REF) d = static_cast<int32_t>(static_cast<uint32_t>(value->v64));
      if (k == VALUE_INT64) d = static_cast<double>(value->v64);
      char text[256];
      Double_FormatShortest(d, text, sizeof text);
      SetNewString(out, text);
      return JS_DONE;
    }
    case VALUE_STRING:
      RValue_Copy(out, value);
      return JS_DONE;
    case VALUE_UNDEFINED:
      SetNewString(out, "undefined");
      return JS_DONE;
    case VALUE_NULL:
      SetNewString(out, "null");
      return JS_DONE;
    case VALUE_BOOL:
      SetNewString(out, value->val == 0.0 ? "false" : "true");
      return JS_DONE;
    case VALUE_OBJECT: {
      ValueHolder primitive;
      const int32_t rc = F_JS_ToPrimitive(&primitive.v, value, JS_HINT_STRING);
      if (rc != JS_DONE) return rc;
      return JS_ToString(out, &primitive.v);
    }
    default:
      SetNewString(out, "[[unknown]]");
      return JS_DONE;
  }
}

const char* JS_TypeOfName(const RValue* value) {
  switch (RValue_Kind(*value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      return "number";
    case VALUE_STRING:
      return "string";
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return "undefined";
    case VALUE_OBJECT:
      // Functions are objects with a function reference behind them, so that test has to decide
      // between the two names.
      return RValue_FunctionOf(value) != nullptr ? "function" : "object";
    case VALUE_NULL:
      return "object";
    case VALUE_BOOL:
      return "boolean";
    default:
      return "[[unknown]]";
  }
}

void JS_TypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue undefined;
  RValue_SetUndefined(&undefined);
  // The name is a string literal and is chosen before result is released, so it stays valid even
  // if result and the argument are the same storage. A call without arguments answers "undefined".
  const char* name = JS_TypeOfName(argc >= 1 && args != nullptr ? &args[0] : &undefined);
  RValue_Free(&result);
  SetNewString(&result, name);
}

// Unset and primitive values quietly answer false; a kind that is neither those nor an object
// raises an error first.
bool JS_IsCallable(const RValue* value) {
  const uint32_t k = RValue_Kind(*value);
  if (k == VALUE_UNSET || IsPrimitiveKind(k)) return false;
  if (k == VALUE_OBJECT) return value->pObj != nullptr && value->pObj->m_objectKind == OBJECT_KIND_FUNCTION;
  ZRError("unhandled type for JS_IsCallable %d", static_cast<int>(k));
  return false;
}

bool JS_IsFunction(const ZRObjectBase* obj) { return obj != nullptr && obj->m_objectKind == OBJECT_KIND_FUNCTION; }

// Kinds must match before contents are compared, so the int32 1 and the real 1 are different.
// Strings compare by text, objects by identity.
bool JS_SameValue(const RValue* a, const RValue* b) {
  const uint32_t k = RValue_Kind(*a);
  if (k != RValue_Kind(*b)) return false;
  switch (k) {
    case VALUE_REAL:
      // NaN equals nothing here, itself included, while 0.0 and -0.0 are equal because neither is
      // less than the other.
      if (std::isnan(a->val) || std::isnan(b->val)) return false;
      return !(a->val < b->val) && !(b->val < a->val);
    case VALUE_INT32:
      return a->v32 == b->v32;
    case VALUE_INT64:
    case VALUE_REF:
      return a->v64 == b->v64;
    case VALUE_STRING: {
      const char* x = StringText(a);
      const char* y = StringText(b);
      if (x == nullptr || y == nullptr) return x == y;
      return std::strcmp(x, y) == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return a->pObj == b->pObj;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- objects

int32_t Function_HasInstance(ZRObjectBase* function, RValue* value) {
  // Values that are not objects answer 0 before the function is examined, so they never lead to
  // answer 2.
  if (function == nullptr || value == nullptr || RValue_Kind(*value) != VALUE_OBJECT || value->pObj == nullptr)
    return 0;
  // Slot 0 of the function holds its prototype struct. The walk starts at the value's prototype,
  // so the prototype struct is not an instance of its own function.
  const RValue* target = function->GetOrAddSlot(0);
  if (RValue_Kind(*target) != VALUE_OBJECT || target->pObj == nullptr) return 2;
  for (ZRObjectBase* p = value->pObj->m_prototype; p != nullptr; p = p->m_prototype)
    if (p == target->pObj) return 1;
  return 0;
}

CScriptRef* JS_CreateNativeFunction(ScriptBuiltinFn fn, int32_t argumentCount, bool isConstructor) {
  CScriptRef* f = NativeFunction_New(fn, argumentCount);
  f->m_getOwnProperty = JS_GetOwnProperty;
  f->m_deleteProperty = JS_DeleteProperty;
  f->m_defineOwnProperty = JS_DefineOwnProperty;
  f->m_hasInstance = Function_HasInstance;
  if (isConstructor) f->m_construct = JS_NewObject;
  return f;
}

void JS_CreatePrototypes() {
  // Must be read before Object_GetPrototype, which can create the object. A prototype made just
  // now is always given the rules below; an existing one is skipped once it already has them.
  const bool existed = g_ObjectPrototype != nullptr;
  ZRObjectBase* proto = Object_GetPrototype();
  if (existed && proto->m_getOwnProperty == JS_GetOwnProperty) return;
  // Made before these rules were installed (or just now): its callbacks and its
  // "toString" follow the rules of this file.
  proto->m_getOwnProperty = JS_GetOwnProperty;
  proto->m_deleteProperty = JS_DeleteProperty;
  proto->m_defineOwnProperty = JS_DefineOwnProperty;
  RValue* cell = proto->FindMemberByName("toString");
  if (cell != nullptr) {
    if (CScriptRef* fn = RValue_FunctionOf(cell)) {
      fn->m_nativeFunction = Struct_ToString;
      fn->m_hasInstance = Function_HasInstance;
    }
  }
}

void JS_NewObject(RValue& result, ZRObjectBase*, CInstance*, int, RValue*) {
  // Has to run before SetPrototype below, which reads g_ObjectPrototype.
  JS_CreatePrototypes();
  ZRObjectBase* obj = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  obj->m_className = "Object";
  obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  obj->m_getOwnProperty = JS_GetOwnProperty;
  obj->m_deleteProperty = JS_DeleteProperty;
  obj->m_defineOwnProperty = JS_DefineOwnProperty;
  obj->SetPrototype(g_ObjectPrototype);
  RValue_FromObject(&result, obj);
  result.flags = 0;
}

namespace {

// Growing text buffer. The append calls receive the addresses of all three fields because they may
// move the buffer, so pointers into it must not be kept across an append. start is null until
// something is appended.
struct TextBuilder {
  char* start = nullptr;
  char* cursor = nullptr;
  int32_t capacity = 0;
  ~TextBuilder() {
    if (start != nullptr) MM_FREE(start);
  }
  void Append(const char* text) { String_AppendToBuffer(&cursor, &start, &capacity, text); }
  void AppendValue(const RValue* v) { RValue_ToString(&cursor, &start, &capacity, v); }
};

// Changes the nesting depth for one scope and puts back the saved number, also when a nested
// "toString" throws.
struct DepthScope {
  int32_t saved;
  explicit DepthScope(int32_t delta) : saved(g_ToStringDepth) { g_ToStringDepth += delta; }
  ~DepthScope() { g_ToStringDepth = saved; }
};

bool StartsWithAt(const char* name) { return name[0] == '@' && name[1] == '@'; }

}  // namespace

// Lists the object's own members in table order, which need not be the order they were added, then
// the computed properties of each prototype level. A struct with one undefined member y gives "{ y
// : undefined }"; an empty one gives the two braces with two spaces between them.
void Struct_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  auto* obj = reinterpret_cast<ZRObjectBase*>(self);
  TextBuilder text;
  text.Append("{ ");
  bool first = true;
  // Called only once a member has passed every skip test, so skipped members leave no stray comma.
  auto separator = [&] {
    if (!first) text.Append(", ");
    first = false;
  };
  if (obj != nullptr && obj->m_members != nullptr) {
    MemberMap* map = obj->m_members;
    for (int32_t i = 0; i < map->capacity; ++i) {
      // The map may grow while a getter or a nested "toString" runs: re-read it.
      map = obj->m_members;
      if (map == nullptr || i >= map->capacity) break;
      // The entry is copied because the table it sits in may be replaced while the value is being
      // read.
      const MemberMapEntry e = map->entries[i];
      if (e.hash == 0 || e.cell == nullptr || IsUnset(e.cell)) continue;
      if (e.slot == STATIC_STRUCT_MARKER_SLOT) continue;
      const char* name = SlotName(e.slot);
      if (StartsWithAt(name)) continue;
      separator();
      text.Append(name);
      text.Append(" : ");
      if (RValue_Kind(*e.cell) == VALUE_UNDEFINED) {
        text.Append("undefined");
        continue;
      }
      ValueHolder value;
      RValue_SetUndefined(&value.v);
      // Reads through the variable layer with obj as owner instead of using the cell directly; the
      // result lands in a holder that is released on each pass.
      Variable_ReadSlot(&value.v, e.cell, obj, ARRAY_NO_INDEX, false, false);
      DepthScope deeper(1);
      text.AppendValue(&value.v);
    }
  }
  for (ZRObjectBase* level = obj != nullptr ? obj->m_prototype : nullptr; level != nullptr;
       level = level->m_prototype) {
    MemberMap* map = level->m_members;
    for (int32_t i = 0; map != nullptr && i < map->capacity; ++i) {
      const MemberMapEntry e = map->entries[i];
      if (e.hash == 0 || e.cell == nullptr || !ObjectProperty_Is(e.cell)) continue;
      const char* name = SlotName(e.slot);
      if (StartsWithAt(name)) continue;
      separator();
      text.Append(name);
      text.Append(" : ");
      ValueHolder value;
      RValue_SetUndefined(&value.v);
      // The property comes from the prototype level, but it is read for obj, so a getter sees the
      // struct being printed.
      ObjectProperty_Get(&value.v, e.cell->pObj, obj, ARRAY_INDEX_NONE);
      text.AppendValue(&value.v);
      map = level->m_members;
    }
  }
  text.Append(" }");
  // The old result is released only after the text is complete, in case it holds the struct being
  // printed.
  RValue_Free(&result);
  SetNewString(&result, text.start != nullptr ? text.start : "");
}

// ---------------------------------------------------------------- script exceptions

void Error_NewStruct(RValue* result, const char* errorName, const char* message) {
  JS_NewObject(*result, nullptr, nullptr, 0, nullptr);
  ZRObjectBase* err = result->pObj;
  // The class is "Error" whatever errorName says; the specific name, such as "ReferenceError", is
  // found only in the "name" member.
  err->m_className = "Error";
  ZRObjectBase::AddString(err, "message", message != nullptr ? message : "",
                          MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
  ZRObjectBase::AddString(err, "name", errorName != nullptr ? errorName : "Error",
                          MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
  ZRObjectBase::AddString(err, "callstack", "", MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
}

namespace {

void UnwindPending() {
  if (g_pScriptFindHandler != nullptr) {
    // With a hook installed the pending value and flag stay set for it. If the hook returns, so
    // does Script_ThrowValue, and callers must be ready to continue from there.
    g_pScriptFindHandler();
    return;
  }
  // No script code has a handler: the value leaves as the native exception or
  // as a script error naming it.
  RValue pending = g_ScriptPendingException;
  // Cleared before the text is built, because a script "toString" may throw again and
  // Script_ThrowValue releases whatever is pending. The holder below takes over the reference,
  // keeping the value alive until this function is left.
  RValue_SetUndefined(&g_ScriptPendingException);
  g_ScriptExceptionPending = false;
  ValueHolder hold;
  hold.v = pending;
  if (RValue_Kind(pending) == VALUE_OBJECT && pending.pObj != nullptr && pending.pObj->m_className != nullptr &&
      std::strcmp(pending.pObj->m_className, "ZRKVLException") == 0) {
    throw ZRKVLException(pending);
  }
  ValueHolder text;
  const int32_t rc = JS_ToString(&text.v, &pending);
  // If the conversion fails or raises, the report goes out with an empty text instead of being
  // dropped.
  const char* t = rc == JS_DONE ? StringText(&text.v) : nullptr;
  if (t == nullptr) t = "";
  if (RValue_Kind(pending) == VALUE_OBJECT && pending.pObj != nullptr) {
    RValue* cs = pending.pObj->FindMemberByName("callstack");
    if (cs != nullptr && !IsUnset(cs)) {
      ValueHolder csText;
      const char* c = JS_ToString(&csText.v, cs) == JS_DONE ? StringText(&csText.v) : nullptr;
      ZRError("Unable to find a handler for exception %s\n%s\n", t, c != nullptr ? c : "");
      return;
    }
  }
  ZRError("Unable to find a handler for exception %s\n", t);
}

}  // namespace

void Script_ThrowValue(const RValue* value) {
  RValue copy;
  // The copy takes its own reference before the old pending value is released, so rethrowing
  // g_ScriptPendingException itself works.
  RValue_Copy(&copy, value);
  RValue_Free(&g_ScriptPendingException);
  g_ScriptPendingException = copy;
  g_ScriptExceptionPending = true;
  UnwindPending();
}

void Script_ReferenceError(const char* message) {
  // Script_ThrowValue keeps its own reference, so this holder can release the struct on return or
  // when a native exception passes through.
  ValueHolder err;
  Error_NewStruct(&err.v, "ReferenceError", message);
  Script_ThrowValue(&err.v);
}

void Script_Error(const char* message) { ZRErrorText(message); }
