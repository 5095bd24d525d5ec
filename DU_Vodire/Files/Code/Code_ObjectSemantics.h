// Object semantics: the property rules structs follow (attributes, the three
// property callbacks, prototype-chain lookups, define / put / delete), the
// conversions to primitive, number and text, typeof, same-value, the text form
// of a struct, native function objects and the shared Object prototype, and the
// reference error.
//
// Property attributes (the flags word of a member value): bit 0 enumerable,
// bit 1 configurable, bit 2 writable.
//
// The object base gives every object it makes these property callbacks and
// calls the struct text and the callback call directly.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/ScriptFunctionTypes.h"

struct ZRObjectBase;
struct CInstance;
struct CScriptRef;

// Hints of the conversion to primitive.
constexpr int32_t JS_HINT_NUMBER = 0;
constexpr int32_t JS_HINT_STRING = 1;

// Answers of the conversions.
constexpr int32_t JS_DONE = 0;
constexpr int32_t JS_NO_PRIMITIVE = 1;
constexpr int32_t JS_EXCEPTION = 2;

// The member slot marking an initialised static struct (never shown or saved).
constexpr int32_t STATIC_STRUCT_MARKER_SLOT = 99999;

// ---------------------------------------------------------------- properties

// The default get-own-property callback: out is a bitwise copy of the member (no
// reference), unset when the object has no member of that name.
void JS_GetOwnProperty(ZRObjectBase* obj, RValue* out, const char* name);
// The first get-own-property callback along the chain, applied to obj.
void JS_GetViaChain(ZRObjectBase* obj, RValue* out, const char* name);
// Each level of the chain applies its callback to itself; the first set result wins.
void JS_GetPropertyByName(ZRObjectBase* obj, RValue* out, const char* name);
// The struct's own member named by a string value, copied with its reference.
bool JS_GetMemberByName(const RValue* structValue, const RValue* name, RValue* out);
bool JS_HasProperty(ZRObjectBase* obj, const char* name);
// JS_GetPropertyByName, with a getter and setter pair read through its getter.
// out receives a copy with its reference (release it).
void JS_Get(ZRObjectBase* obj, RValue* out, const char* name);
bool JS_CanPut(ZRObjectBase* obj, const char* name);
void JS_Put(ZRObjectBase* obj, const RValue* value, const char* name, bool throwFlag);
// 1 done, 0 refused, 2 refused with a script error requested. The value's flags
// word carries the attributes.
int32_t JS_DefineOwnProperty(ZRObjectBase* obj, const char* name, RValue* value, bool throwFlag);
// out becomes a bool: true when the member is gone (or never was).
void JS_DeleteProperty(ZRObjectBase* obj, RValue* out, const char* name, bool strict);

// True for a value holding a getter and setter pair (object kind 2).
bool JS_IsAccessorPair(const RValue* v);

// ---------------------------------------------------------------- conversions

// out must be unset or undefined storage (it is overwritten, not released).
int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint);
int32_t JS_OrdinaryToPrimitive(ZRObjectBase* obj, RValue* out, int32_t hint);
int32_t JS_ToNumber(RValue* out, const RValue* value, bool keepInt64);
int32_t JS_ToString(RValue* out, const RValue* value);
// The number of a string (the string branch of JS_ToNumber).
void JS_StringToNumber(const char* text, bool keepInt64, RValue* out);

// typeof: the type name of a value.
const char* JS_TypeOfName(const RValue* value);
// "@@typeof@@": result = the type name of argument 0.
void JS_TypeOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
bool JS_IsCallable(const RValue* value);
bool JS_IsFunction(const ZRObjectBase* obj);
bool JS_SameValue(const RValue* a, const RValue* b);

bool IsDigitInRadix(int32_t c, int32_t radix);
bool IsNumberWhitespace(uint32_t codePoint);
bool IsInfOrNaN(const double* d);

// ---------------------------------------------------------------- objects

// The native "toString" of structs: "{ name : value, ... }".
void Struct_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A native function object: class "Function", the method prototype, the
// default callbacks, has-instance Function_HasInstance, construct JS_NewObject
// when isConstructor, member "length" (attributes 0).
CScriptRef* JS_CreateNativeFunction(ScriptBuiltinFn fn, int32_t argumentCount, bool isConstructor);
// result (uninitialised or released storage) becomes a new plain struct with the
// Object prototype. Also the construct callback of native constructors.
void JS_NewObject(RValue& result, ZRObjectBase* function, CInstance* other, int argc, RValue* args);
inline void JS_NewObject(RValue* result) { JS_NewObject(*result, nullptr, nullptr, 0, nullptr); }
// Makes the Object prototype when it does not exist yet (and gives its
// "toString" the struct text and the has-instance test).
void JS_CreatePrototypes();
// 0 not an instance, 1 an instance, 2 the function has no prototype struct.
int32_t Function_HasInstance(ZRObjectBase* function, RValue* value);

// ---------------------------------------------------------------- script exceptions

// The pending exception of a script throw (Script_ThrowValue, Script_ReferenceError).
extern RValue g_ScriptPendingException;
extern bool g_ScriptExceptionPending;
// SEAM: the interpreter's handler search (Exception_FindHandler). Null: no script
// code has try-blocks (compiled mode), which is handled here: a pending
// "ZRKVLException" struct is thrown as the native exception; any other value
// raises "Unable to find a handler for exception %s\n" with its text.
extern void (*g_pScriptFindHandler)();
void Script_ReferenceError(const char* message);
void Script_Error(const char* message);
void Script_ThrowValue(const RValue* value);
// A new Error struct (class "Error") with "message", "name" and "callstack".
void Error_NewStruct(RValue* result, const char* errorName, const char* message);
