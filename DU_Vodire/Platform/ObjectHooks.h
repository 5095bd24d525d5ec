// Connects the object model to the script runtime's object hooks
// (g_CodeObjectHooks): class names, callability, member reads by name, calls of
// function objects and the exception struct. The runtime calls the global object
// and new arrays directly.
// Start-up calls Object_InstallCodeHooks once the object layer is in.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;
struct CInstance;

void Object_InstallCodeHooks();

// The routines it installs (also usable on their own).
const char* ObjectHooks_ClassName(const ZRObjectBase* obj);
bool ObjectHooks_IsCallable(const RValue* value);
// Own member first, then the prototype chain; a native property reads through its
// getter. out takes a copy with its reference; false (out unset) when absent.
bool ObjectHooks_GetMember(ZRObjectBase* obj, const char* name, RValue* out);
// Calls a function object: bound self becomes self and the caller's self other;
// a compiled function takes the argument pointers, a native one a contiguous copy.
void ObjectHooks_CallFunctionObject(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    ZRObjectBase* function, RValue** args);
// The exception struct: class "ZRKVLException", a prototype of its own (class
// "[[ZRKVLException]]", kind 29, "toString"), members message, longMessage,
// script, line and stacktrace (innermost frame first). Frame texts stay the caller's.
void ObjectHooks_CreateException(RValue* result, const char* message, const char* longMessage, const char* script,
                                 int32_t line, char* const* frameTexts, int32_t frameCount);
// A new array of length numbers 0 with one reference for the value that will hold it.
RefCountedArray* ObjectHooks_NewArray(int32_t length);
CInstance* ObjectHooks_GlobalObject();
