// Structs and constructors: the special built-ins whose names begin and end with
// "@@" (new, array and struct literals, self / other / global, typeof,
// instanceof, statics), the calls of function objects with their self binding,
// the getter and setter calls of getter and setter pairs, method values, and the
// built-in "exception_unhandled_handler".
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/ScriptFunctionTypes.h"

struct ZRObjectBase;
struct CInstance;
struct CScript;
struct CScriptRef;
struct CCode;

// The number of constructor prologues allowed to run ("@@NewKVLObject@@" sets it
// to 1 around the constructor call; ZRKVL_CheckConstructorCall takes one).
extern int32_t g_InsideNewCount;

// Registers the specials through Function_Add, in their fixed order. The
// exception specials of the interpreter ("@@try_hook@@" ...) are registered as
// placeholders that raise nothing unless the interpreter installs its own
// (Function_Replace).
void Function_AddSpecials();

// The specials (built-in signature).
void F_NewKVLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NewKVLArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_This(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Global(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Print(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Fail(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_New(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Null(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NullObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Other(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GlobalScope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SetStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---------------------------------------------------------------- calls

// 0 done, 2 a script exception is pending. A method's bound arguments
// ("[[BoundArgs]]") go in front of the given ones.
int32_t Method_CallFunction(CInstance* self, CInstance* other, RValue* result, CScriptRef* function, int32_t argc,
                            RValue* args);
// The game option that makes a method call's other the caller's self (on unless
// the options chunk turns it off).
extern bool g_MethodSelfAsOther;
// 1 when the value is not a struct holding a function object; else
// Method_CallFunction with the bound self (other then the caller's self, or the
// caller's other with g_MethodSelfAsOther off).
int32_t Method_CallValue(CInstance* self, CInstance* other, RValue* result, const RValue* value, int32_t argc,
                         RValue* args);
// 1 when the value is not a function object; else Method_CallFunction with self =
// the bound self or the given self, other = the given self.
int32_t Method_CallCallback(ZRObjectBase* self, RValue* result, RValue* value, int argc, RValue* args);
// The getter (member slot 0) or setter (member slot 1) of a getter and setter pair.
void AccessorPair_Get(ZRObjectBase* self, RValue* result, const RValue* pair);
void AccessorPair_Set(ZRObjectBase* self, const RValue* value, const RValue* pair);

// ---------------------------------------------------------------- values

// result (old content not released) becomes a new method value around a
// compiled function, bound to an object when given; a constructor's flag and
// static struct come from its script.
void ZRKVL_MakeMethod(RValue* result, ScriptCompiledFn function, ZRObjectBase* bound);
// result becomes a struct value holding a new plain object (members unset).
void ObjectBase_NewStruct(RValue* result);
// result becomes a method value holding a new function object without function.
void Method_NewEmpty(RValue* result);
// The constructor prologue: takes one from the inside-new counter (reporting a
// direct call when it goes below 0) and gives the new struct its static struct.
void ZRKVL_CheckConstructorCall(ZRObjectBase* newStruct, ZRObjectBase* staticStruct);
// The default static struct (Script_NewStaticStruct without the script table).
ZRObjectBase* Struct_NewStaticStruct();
// The static struct of script id (100000 + script index), made when absent: the
// script's own, or, without such a script, that of the code object with that code
// index; null for ids below 100000 and for code that does not exist. Answers are
// kept (null included) until the game ends (ZRKVL_ForgetStaticStructs).
ZRObjectBase* ZRKVL_GetStaticStruct(int32_t id);
void ZRKVL_ForgetStaticStructs();
