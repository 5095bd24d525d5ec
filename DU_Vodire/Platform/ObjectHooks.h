// What the script runtime's conversions, errors, argument readers and calls use
// of the object model: object kinds, class names, callability, member reads by
// name, the exception struct, new arrays and the global object.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;
struct CInstance;

// The object-kind word (OBJECT_KIND_*, ObjectBase.h); -1 for null.
int32_t ObjectHooks_Kind(const ZRObjectBase* obj);
bool ObjectHooks_IsFunctionObject(const ZRObjectBase* obj);
// The class name ("Object", "ZRKVLException", ...); "" for null or none.
const char* ObjectHooks_ClassName(const ZRObjectBase* obj);
bool ObjectHooks_IsCallable(const RValue* value);
// Own member first, then the prototype chain; a native property reads through its
// getter. out takes a copy with its reference; false (out unset) when absent.
bool ObjectHooks_GetMember(ZRObjectBase* obj, const char* name, RValue* out);
// The exception struct: class "ZRKVLException", a prototype of its own (class
// "[[ZRKVLException]]", kind 29, "toString"), members message, longMessage,
// script, line and stacktrace (innermost frame first). Frame texts stay the caller's.
void ObjectHooks_CreateException(RValue* result, const char* message, const char* longMessage, const char* script,
                                 int32_t line, char* const* frameTexts, int32_t frameCount);
// A new array of length numbers 0 with one reference for the value that will hold it.
RefCountedArray* ObjectHooks_NewArray(int32_t length);
CInstance* ObjectHooks_GlobalObject();
