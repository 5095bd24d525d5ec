// The built-in registry and the calls of compiled game code.
//
// Identifiers of callables: 0 to 99,999 a built-in table index, 100,000 + n
// script n, 500,000 + n extension function n.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_BuiltinEntry.h"
#include "DU_Vodire/Platform/RValue.h"

struct CInstance;

constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;

// Compiled script signature: (self, other, result, argument count, argument pointers).
using TCompiledFunction = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

// The table's entries, its size and the running built-in's record are in
// Code_BuiltinEntry.h; the table's room:
extern int32_t g_BuiltinCapacity;

// Registry.
void Function_Add(const char* name, TBuiltinFunction function, int32_t argumentCount, bool flag);
// The id of a name: the scripts (100,000 + index) first, then the extension
// functions (500,000 + id, Code_Extension.h), then the built-in table.
bool Function_Find(const char* name, int32_t* id);
void Function_GetInfo(int32_t index, const char** name, TBuiltinFunction* function, int32_t* argumentCount);
int32_t Function_Replace(const char* name, TBuiltinFunction function);
void Function_Clear();
const char* Function_NameOf(const BuiltinFunction* record);
inline int32_t Function_Count() { return g_BuiltinCount; }
// The record of a built-in index, null outside the table.
const BuiltinFunction* Function_Get(int32_t index);
// The name of the running built-in ("Unknown Function" when none).
inline const char* Function_CurrentName() { return Function_NameOf(g_pCurrentFunction); }


// Calls from compiled code (main thread). Each returns the result pointer.
//
// ZRKVL_CallBuiltin: the arguments are copied bit for bit into a contiguous
// array, the result is released and set to undefined, and the built-in runs with
// itself as the current function. An index outside the table (or a record
// without function) is refused with the script error
// "attempting to call built-in function index %d outside the table of %d built-ins"
// and calls nothing (the result stays undefined).
RValue* ZRKVL_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                          RValue** args);
// ZRKVL_CallExtension: copies with references, the call by kind, the copies
// released. An id that is not bound calls nothing (the result stays as it was).
RValue* ZRKVL_CallExtension(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t id,
                            RValue** args);
// ZRKVL_CallMethod: calls a method value, or a built-in index or script id given
// as a number, int32, int64, bool or script reference.
RValue* ZRKVL_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* callee,
                         RValue** args);

// Small routines for the compiled code.
char* ZRStrDup(const char* text);      // memory-manager copy, null for null
void ZRFreeBlock(void* block);         // ZRFree
void* ZRRealloc(void* block, size_t size);
size_t String_LengthBounded(const char* buffer, size_t bound);
extern const char EmptyText[];
void DebugConsole_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
