// Services the object base needs from parts of the runtime that sit above it
// (variable names, property semantics, method calls, the scratch allocator, the
// thread marker). Each is a replaceable function pointer with a small
// default that is good enough for the object layer on its own; the owning
// subsystem installs its real routine at start-up. Nothing here keeps state of
// its own beyond the defaults' tables.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;
struct CInstance;

// Built-in signature: (result, self, other, argument count, argument array).
using ScriptBuiltinFn = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Compiled script function: (self, other, result, argument count, argument pointers) -> result.
using ScriptCompiledFn = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
// Compiled event / room-creation / global-script function: (self, other).
using ScriptEventFn = void (*)(CInstance* self, CInstance* other);

// Property callbacks kept in every object.
using GetOwnPropertyFn = void (*)(ZRObjectBase* obj, RValue* out, const char* name);
using DeletePropertyFn = void (*)(ZRObjectBase* obj, RValue* out, const char* name, bool strict);
using DefineOwnPropertyFn = int32_t (*)(ZRObjectBase* obj, const char* name, RValue* value, bool throwFlag);

struct ObjectSeams {
  // Variable slot ids by name. findOrAddSlot gives a slot id (100000 and up) for
  // any name; findSlotOrBuiltin gives -1 for a name never seen; builtinIndex
  // gives the built-in variable index or -1.
  int32_t (*findOrAddSlot)(const char* name);
  int32_t (*findSlotOrBuiltin)(const char* name);
  int32_t (*builtinIndex)(const char* name);

  // The default property callbacks of plain objects.
  GetOwnPropertyFn getOwnProperty;
  DeletePropertyFn deleteProperty;
  DefineOwnPropertyFn defineOwnProperty;

  // Calls a callable value with self as self and other; returns 1 when the
  // value is not a function object, 0 when it ran.
  int32_t (*callCallback)(ZRObjectBase* self, RValue* result, RValue* callee, int argc, RValue* args);

  // The shared prototype of function objects (made on first use).
  ZRObjectBase* (*methodPrototype)();
  // The native "toString" of structs, held by the shared struct prototype.
  ScriptBuiltinFn structToString;

  // A 16-byte scratch value that lives until the scratch allocator is emptied.
  RValue* (*scratchValue)();

  // True on the runner's main thread.
  bool (*isMainThread)();
};

extern ObjectSeams g_ObjectSeams;

// The defaults, exposed so that a subsystem can chain to them.
int32_t ObjectSeam_DefaultFindOrAddSlot(const char* name);
int32_t ObjectSeam_DefaultFindSlot(const char* name);
int32_t ObjectSeam_DefaultBuiltinIndex(const char* name);
// Forgets every name of the default name table (tests).
void ObjectSeam_ResetNames();
// The name of a slot id in the default table, or null.
const char* ObjectSeam_SlotName(int32_t slot);
void ObjectSeam_DefaultGetOwnProperty(ZRObjectBase* obj, RValue* out, const char* name);
void ObjectSeam_DefaultDeleteProperty(ZRObjectBase* obj, RValue* out, const char* name, bool strict);
int32_t ObjectSeam_DefaultDefineOwnProperty(ZRObjectBase* obj, const char* name, RValue* value, bool throwFlag);
int32_t ObjectSeam_DefaultCallCallback(ZRObjectBase* self, RValue* result, RValue* callee, int argc, RValue* args);
ZRObjectBase* ObjectSeam_DefaultMethodPrototype();
void ObjectSeam_DefaultStructToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
RValue* ObjectSeam_DefaultScratchValue();
bool ObjectSeam_DefaultIsMainThread();
// The default check's answer on this thread once worked out (-1: not yet).
// Initial-exec: the libraries are built position-independent, and the general
// model's lookup call (which the linker relaxes away in the programs) still
// made the compiler save and restore registers around every read on the
// allocation path. No shared library that is loaded at run time links this
// one.
extern __thread int8_t t_ObjectSeamIsMainThread __attribute__((tls_model("initial-exec")));
// The main-thread check of the allocation path and the write barrier: with the
// default check in place, a thread that already knows it is the main thread
// reads its answer without the call.
inline bool ObjectSeam_IsMainThread() {
  bool (*const check)() = g_ObjectSeams.isMainThread;
  if (check == nullptr) return true;
  if (check == &ObjectSeam_DefaultIsMainThread && t_ObjectSeamIsMainThread > 0) return true;
  return check();
}
// Drops the default method prototype (the collector's global release).
void ObjectSeam_ForgetMethodPrototype();
