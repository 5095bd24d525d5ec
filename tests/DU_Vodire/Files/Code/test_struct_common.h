// Fixture of the struct, object-semantics and JSON tests: variables and the
// global objects set up with the object semantics installed, script errors
// thrown as the real exception struct, and every seam and hook put back after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/recording_console.h"

namespace structtest {

using test_common::RecordingConsole;

// A value owning its content.
struct Value {
  RValue v;
  Value() { RValue_SetUndefined(&v); }
  ~Value() { RValue_Free(&v); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
};

// A string value owning a new record.
struct Str {
  RValue v;
  explicit Str(const char* text) {
    RValue_SetNewString(&v, text);
    v.flags = 0;
  }
  ~Str() { RValue_Free(&v); }
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
};

inline RValue Num(double d) {
  RValue v;
  RValue_FromReal(&v, d);
  v.flags = 0;
  return v;
}
inline RValue Obj(ZRObjectBase* o) {
  RValue v;
  v.v64 = 0;
  v.pObj = o;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}
inline RValue KindOnly(uint32_t kind, int64_t payload = 0) {
  RValue v;
  v.v64 = payload;
  v.flags = 0;
  v.kind = kind;
  return v;
}
inline std::string Text(const RValue& v) {
  if (RValue_Kind(v) != VALUE_STRING) return "<not a string>";
  const char* t = RValue_StringText(&v);
  return t != nullptr ? t : "";
}

// A new array of the items (the caller owns it).
inline RValue ArrayOf(std::initializer_list<RValue> items) {
  RefCountedArray* a = Array_New();
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetArray(&v, a);
  int32_t i = 0;
  for (const RValue& item : items) Array_SetElement(&v, &item, nullptr, i++);
  return v;
}

struct StructTest : ::testing::Test {
  void SetUp() override {
    savedShowOrThrow = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = Error_DefaultShowOrThrow;
    g_ErrorsSuppressed = false;
    g_ErrorSeen = false;
    // Shared prototypes an earlier test of another fixture made hold members
    // under that test's name table: they are made again under this one's.
    GC_ReleaseGlobals();
    GC_CollectAll();
    GC_ResetForTests();
    GC_SetThreadedSweep(false);
    Variable_InitBuiltins();
    Variable_InitNameTables(0, 0);
    GC_SetAllocGeneration(4);
    Object_CreateGlobals(0);
    GC_SetAllocGeneration(0);
    g_InsideNewCount = 0;
  }
  void TearDown() override {
    Exception_ClearUnhandledHandler();
    RValue_Free(&g_ScriptPendingException);
    RValue_SetUndefined(&g_ScriptPendingException);
    g_ScriptExceptionPending = false;
    g_ErrorsSuppressed = false;
    Variable_BuiltinFree();
    GC_ReleaseGlobals();
    GC_CollectAll();
    GC_ResetForTests();
    g_pErrorShowOrThrow = savedShowOrThrow;
    g_InsideNewCount = 0;
  }

  // The message of the script error a call raises ("" when none).
  template <typename F>
  static std::string ErrorOf(F&& fn) {
    try {
      fn();
    } catch (const ZRKVLException& e) {
      return e.info != nullptr ? e.info->message : std::string("<no info>");
    }
    return "";
  }

  static ZRObjectBase* NewObject() {
    Value v;
    JS_NewObject(&v.v);
    return v.v.pObj;
  }
  static void Set(ZRObjectBase* o, const char* name, const RValue& value, uint32_t attributes = 7) {
    ZRObjectBase::AddValue(o, name, &value, attributes);
  }
  static void SetString(ZRObjectBase* o, const char* name, const char* text, uint32_t attributes = 7) {
    ZRObjectBase::AddString(o, name, text, attributes);
  }
  // A member written and read through the variable slots, as a script's `o.name` does.
  static void Member(ZRObjectBase* o, const char* name, const RValue& value) {
    Variable_SetOnObject(o, Variable_FindOrAddSlot(name), ARRAY_NO_INDEX, &value);
  }
  static void Get(ZRObjectBase* o, const char* name, Value* out) {
    Variable_GetFromObject(o, Variable_FindOrAddSlot(name), ARRAY_NO_INDEX, &out->v, false, false);
  }
  // Calls a special with a contiguous argument array.
  static void Call(void (*fn)(RValue&, CInstance*, CInstance*, int, RValue*), RValue* result, ZRObjectBase* self,
                   std::initializer_list<RValue> args) {
    std::vector<RValue> a(args);
    fn(*result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), static_cast<int>(a.size()),
       a.empty() ? nullptr : a.data());
  }

  TErrorShowOrThrow savedShowOrThrow = nullptr;
};

}  // namespace structtest
