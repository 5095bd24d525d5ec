// What the script runtime's conversions, errors, argument readers and calls need
// from the object model and from the method
// built-in. The object model is built after this code, so each need
// is a replaceable function pointer: the object model installs its routines at
// start-up (CodeObjectHooks_Install or plain stores into g_CodeObjectHooks).
// While a pointer is null the runtime uses the fallback described beside it, so
// the conversions, errors and built-in calls work on their own for every value
// that does not hold an object.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;
struct CInstance;

struct CodeObjectHooks {
  // The class name of an object ("Object", "ZRKVLException", ...). Null: none.
  const char* (*className)(const ZRObjectBase* obj);

  // JS_ToNumber: out becomes a number (or an int64 when keepInt64 is
  // set and the value needs it); 0 done, 1 no primitive, 2 an exception was
  // raised. Null: strings use String_ToNumberJS (Code_Conversions.h), structs
  // give NaN.
  int32_t (*toNumber)(RValue* out, const RValue* value, bool keepInt64);

  // JS_IsCallable. Null: a struct value whose object's kind is 3.
  bool (*isCallable)(const RValue* value);

  // Reads the member of that name: own members first, then the prototype chain;
  // out receives a copy with its reference. False, out left unset, when there is
  // none. Null: no object has members.
  bool (*getMember)(ZRObjectBase* obj, const char* name, RValue* out);

  // The tail of ZRKVL_CallMethod: calls a function object
  // (bound self, the bound-method option, compiled function or the general
  // method call). The result has already been set to undefined.
  // Null: function objects cannot be called (script error).
  void (*callFunctionObject)(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                             ZRObjectBase* function, RValue** args);

  // The method built-in called with undefined and a built-in index or
  // script id: result becomes a method value. Null: no method values; callers use
  // the id itself (see ZRGetCallable and ZRKVL_CallMethod).
  void (*makeMethod)(RValue* result, int32_t id);

  // Exception_Create: result becomes a new struct of
  // class "ZRKVLException" with its own prototype and the members "message",
  // "longMessage", "script", "line" and "stacktrace" (copies of the texts; the
  // frame texts stay owned by the caller). Null: the exception value is a string
  // holding the message (the fields are in the exception's side record).
  void (*createException)(RValue* result, const char* message, const char* longMessage,
                          const char* script, int32_t line, char* const* frameTexts, int32_t frameCount);
};

extern CodeObjectHooks g_CodeObjectHooks;

// Helpers over the hooks (with their fallbacks). The object-kind word comes from
// the value layer's seam GCSeam_ObjectKind (Platform/GC.h): 0 plain struct,
// 1 instance, 3 function object, 4 native property, 29 class prototype.
constexpr int32_t CODE_OBJECT_KIND_INSTANCE = 1;
constexpr int32_t CODE_OBJECT_KIND_FUNCTION = 3;
int32_t CodeObject_Kind(const ZRObjectBase* obj);  // -1 for null
const char* CodeObject_ClassName(const ZRObjectBase* obj);  // "" when unknown
bool CodeObject_IsFunctionObject(const ZRObjectBase* obj);   // kind 3
bool CodeObject_IsCallable(const RValue* value);             // JS_IsCallable
