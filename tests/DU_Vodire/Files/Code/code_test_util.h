// Helpers of the script runtime tests: values, fake arrays and objects, and a
// fixture that puts every global switch and hook back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/test_values.h"

namespace codetest {

using test_common::Bool;
using test_common::Real;
inline RValue Int32(int32_t i) { return test_common::I32(i); }
inline RValue Int64(int64_t i) { return test_common::I64(i); }
inline RValue Ptr(void* p) {
  RValue v;
  v.v64 = 0;
  v.ptr = p;
  v.flags = 0;
  v.kind = VALUE_PTR;
  return v;
}
inline RValue Ref(uint32_t code, int32_t index) {
  RValue v;
  v.v64 = static_cast<int64_t>((static_cast<uint64_t>(code) << 32) | static_cast<uint32_t>(index));
  v.flags = 0;
  v.kind = VALUE_REF;
  return v;
}
inline RValue Kind(uint32_t kind, int64_t payload = 0) {
  RValue v;
  v.v64 = payload;
  v.flags = 0;
  v.kind = kind;
  return v;
}
using test_common::Undefined;
inline RValue Unset() { return Kind(VALUE_UNSET); }
inline RValue Object(ZRObjectBase* obj) {
  RValue v;
  v.v64 = 0;
  v.pObj = obj;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}

// A string value owning a new record; release with RValue_Free.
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

// An array record made by the test (no collector holder).
struct FakeArray {
  RefCountedArray record{};
  std::vector<RValue> items;
  RValue value;
  explicit FakeArray(std::vector<RValue> elements) : items(std::move(elements)) {
    record.items = items.empty() ? nullptr : items.data();
    record.length = static_cast<int32_t>(items.size());
    record.refCount = 1;
    value.v64 = 0;
    value.pRefArray = &record;
    value.flags = 0;
    value.kind = VALUE_ARRAY;
  }
  ~FakeArray() {
    for (RValue& item : items) RValue_Free(&item);
  }
};

// Fake objects: addresses whose object kind and class name the tests choose.
struct FakeObjects {
  static std::map<const ZRObjectBase*, std::string>& Classes() {
    static std::map<const ZRObjectBase*, std::string> classes;
    return classes;
  }
  static const char* ClassOf(const ZRObjectBase* obj) {
    auto it = Classes().find(obj);
    return it == Classes().end() ? "Object" : it->second.c_str();
  }
  // A fresh fake object of a kind: a plain object (storage owned here, never
  // registered with the collector) whose kind word says what the test wants.
  // Only the kind word is read through it.
  ZRObjectBase* Make(int32_t kind, const char* className = "Object") {
    storage.push_back(std::make_unique<char[]>(sizeof(ZRObjectBase)));
    auto* obj = ::new (storage.back().get()) ZRObjectBase(0, VALUE_UNSET);
    obj->m_objectKind = kind;
    Classes()[obj] = className;
    return obj;
  }
  std::vector<std::unique_ptr<char[]>> storage;
};

// A struct of the object model (class "Object").
inline ZRObjectBase* NewStruct() {
  RValue v;
  Struct_New(&v);
  return v.pObj;
}

// Gives obj a member holding a new native function object; returns that object.
inline ZRObjectBase* AddNativeMethod(ZRObjectBase* obj, const char* name, ScriptBuiltinFn fn) {
  CScriptRef* method = NativeFunction_New(fn, 0);
  ZRObjectBase::AddObject(obj, name, method, MEMBER_WRITABLE | MEMBER_CONFIGURABLE);
  return method;
}

// The text of a member read by name ("" when absent or not a string).
inline std::string MemberText(ZRObjectBase* obj, const char* name) {
  RValue member;
  if (!ObjectHooks_GetMember(obj, name, &member)) return "";
  std::string text = (member.kind & KIND_MASK) == VALUE_STRING ? RValue_StringText(&member) : "";
  RValue_Free(&member);
  return text;
}

// Thrown by the test's process-exit hook.
struct ProcessExit {
  int32_t code;
};

// Saves every global the tests touch and puts it back.
// A script table with scripts at the given indices (and none elsewhere below
// the highest), emptied again when the scope ends.
struct ScriptTableScope {
  ScriptTableScope(std::initializer_list<std::pair<int32_t, const char*>> scripts) {
    std::vector<GameDataScript> entries;
    for (const auto& [index, name] : scripts) {
      if (static_cast<size_t>(index) >= entries.size()) entries.resize(static_cast<size_t>(index) + 1);
      entries[static_cast<size_t>(index)].offset = 1;
      entries[static_cast<size_t>(index)].name = name;
    }
    Script_LoadEntries(entries);
  }
  ~ScriptTableScope() { Script_Free(); }
  ScriptTableScope(const ScriptTableScope&) = delete;
  ScriptTableScope& operator=(const ScriptTableScope&) = delete;
};

class CodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedStrict = g_StrictNumberText;
    savedSuppressed = g_ErrorsSuppressed;
    savedSeen = g_ErrorSeen;
    savedShowOrThrow = g_pErrorShowOrThrow;
    savedReport = g_pErrorReport;
    savedContext = g_pErrorReportContext;
    savedExit = g_pProcessExit;
    savedThrow = g_ErrorThrowEnabled;
    g_ErrorsSuppressed = false;
    g_ErrorSeen = false;
    g_StrictNumberText = true;
    g_pProcessExit = [](int32_t code) { throw ProcessExit{code}; };
  }
  void TearDown() override {
    Function_Clear();
    Nursery_Shutdown();
    Exception_ClearUnhandledHandler();
    // Unbound methods are cached by function index: the next test's built-ins
    // and scripts get their own.
    Method_ForgetGlobals();
    g_StrictNumberText = savedStrict;
    g_ErrorsSuppressed = savedSuppressed;
    g_ErrorSeen = savedSeen;
    g_pErrorShowOrThrow = savedShowOrThrow;
    g_pErrorReport = savedReport;
    g_pErrorReportContext = savedContext;
    g_pProcessExit = savedExit;
    g_ErrorThrowEnabled = savedThrow;
    g_StackTraceHead = nullptr;
    g_ToStringDepth = 0;
  }

  // The message of the script error that f raises ("" when none).
  template <typename F>
  static std::string ErrorOf(F&& f) {
    try {
      f();
    } catch (const ZRKVLException& e) {
      return e.info ? e.info->message : std::string(RValue_StringText(&e.value));
    }
    return "";
  }

  FakeObjects objects;

 private:
  bool savedStrict = true;
  bool savedSuppressed = false;
  bool savedSeen = false;
  TErrorShowOrThrow savedShowOrThrow = nullptr;
  void (*savedReport)(const char*, bool) = nullptr;
  void (*savedContext)(ErrorReportContext*) = nullptr;
  void (*savedExit)(int32_t) = nullptr;
  bool savedThrow = true;
};

// The text of a value through RValue_ToString.
inline std::string TextOf(const RValue* v) {
  char* text = RValue_ToNewText(v);
  std::string s = text;
  MM_FREE(text);
  return s;
}

}  // namespace codetest
