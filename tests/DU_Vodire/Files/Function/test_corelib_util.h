// Helpers of the core library tests: calling built-ins, building values and
// arrays, and reading results.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/code_test_util.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ValueOps.h"

namespace corelibtest {

using namespace codetest;

// An owned value: released on destruction.
struct Val {
  RValue v;
  Val() { RValue_SetUndefined(&v); }
  explicit Val(const RValue& src) { RValue_Copy(&v, &src); }
  Val(const Val& o) { RValue_Copy(&v, &o.v); }
  Val& operator=(const Val& o) {
    if (this != &o) {
      RValue_Free(&v);
      RValue_Copy(&v, &o.v);
    }
    return *this;
  }
  ~Val() { RValue_Free(&v); }
  RValue* operator->() { return &v; }
  uint32_t Kind() const { return RValue_Kind(v); }
  double Real() const { return v.val; }
  std::string Text() const {
    return RValue_Kind(v) == VALUE_STRING ? std::string(RefCountedString_Text(v.pRefString)) : std::string("<not a string>");
  }
};

inline Val S(const char* text) {
  Val r;
  corelib::SetString(r.v, text);
  return r;
}
inline Val S(const std::string& text) {
  Val r;
  corelib::SetStringBytes(r.v, text.data(), text.size());
  return r;
}
inline Val N(double d) {
  Val r;
  corelib::SetReal(r.v, d);
  return r;
}
inline Val B(bool b) {
  Val r;
  corelib::SetBool(r.v, b);
  return r;
}
inline Val U() { return Val(); }
inline Val K(const RValue& raw) { return Val(raw); }

// A new array value of the given elements.
inline Val A(std::initializer_list<Val> elements) {
  Val r;
  RefCountedArray* rec = Array_New();
  RValue_SetArray(&r.v, rec);
  rec->refCount = 1;
  int32_t i = 0;
  if (elements.size() > 0) Array_Grow(rec, static_cast<int32_t>(elements.size()));
  for (const Val& e : elements) {
    RValue_Free(&rec->items[i]);
    RValue_Copy(&rec->items[i], &e.v);
    ++i;
  }
  return r;
}

// Numbers of an array value (NaN for elements that are not numbers).
inline std::vector<double> Numbers(const Val& a) {
  std::vector<double> out;
  if (RValue_Kind(a.v) != VALUE_ARRAY || a.v.pRefArray == nullptr) return out;
  for (int32_t i = 0; i < a.v.pRefArray->length; ++i) {
    const RValue& e = a.v.pRefArray->items[i];
    out.push_back(RValue_Kind(e) == VALUE_REAL ? e.val : -999999.0);
  }
  return out;
}
inline std::vector<std::string> Texts(const Val& a) {
  std::vector<std::string> out;
  if (RValue_Kind(a.v) != VALUE_ARRAY || a.v.pRefArray == nullptr) return out;
  for (int32_t i = 0; i < a.v.pRefArray->length; ++i) {
    const RValue& e = a.v.pRefArray->items[i];
    out.push_back(RValue_Kind(e) == VALUE_STRING ? RefCountedString_Text(e.pRefString) : "<?>");
  }
  return out;
}
inline int32_t Length(const Val& a) {
  return (RValue_Kind(a.v) == VALUE_ARRAY && a.v.pRefArray) ? a.v.pRefArray->length : -1;
}

// Calls a built-in with copies of the arguments (as the built-in table does:
// the arguments are the caller's; the built-in must not keep them).
inline Val Call(TBuiltinFunction fn, std::vector<Val> args, CInstance* self = nullptr) {
  std::vector<RValue> raw;
  raw.reserve(args.size());
  for (Val& a : args) raw.push_back(a.v);
  Val result;
  fn(result.v, self, self, static_cast<int>(raw.size()), raw.empty() ? nullptr : raw.data());
  return result;
}

// Calls the registered built-in `name` as the interpreter does: with it as the
// current function while it runs (its error texts name it).
inline Val CallNamed(const char* name, std::vector<Val> args) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  if (id < 0) return Val();
  BuiltinFunction* saved = g_pCurrentFunction;
  g_pCurrentFunction = &g_BuiltinFunctions[id];
  Val r = Call(g_BuiltinFunctions[id].function, std::move(args));
  g_pCurrentFunction = saved;
  return r;
}

// The accessor of a struct member, found on the prototypes of its class; null when none has one.
inline ZRObjectBase* PropertyOf(ZRObjectBase* o, const char* name) {
  for (ZRObjectBase* p = o->m_prototype; p != nullptr; p = p->m_prototype)
    if (RValue* cell = p->FindMemberByName(name))
      if (ObjectProperty_Is(cell)) return cell->pObj;
  return nullptr;
}

// A member read and written through its accessor, as a script's `o.name[index]` does.
inline Val PropertyGet(ZRObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
  Val r;
  ZRObjectBase* p = PropertyOf(o, name);
  EXPECT_NE(p, nullptr) << name;
  if (p != nullptr) ObjectProperty_Get(&r.v, p, o, index);
  return r;
}
inline void PropertySet(ZRObjectBase* o, const char* name, const Val& v, int32_t index = ARRAY_INDEX_NONE) {
  ZRObjectBase* p = PropertyOf(o, name);
  ASSERT_NE(p, nullptr) << name;
  ObjectProperty_Set(p, o, &v.v, index);
}

// The core fixture: the comparison installed, the maths epsilon restored.
class CoreLibTest : public CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    savedCompare = g_pRValueCompare;
    savedEpsilon = g_MathEpsilon;
  }
  void TearDown() override {
    g_pRValueCompare = savedCompare;
    g_MathEpsilon = savedEpsilon;
    // The method prototype is made on first use and lives until the globals go;
    // a later test's collector reset would leave it pointing at freed memory
    // (which Object_CreateGlobals would then keep alive as a prototype).
    Method_ForgetGlobals();
    CodeTest::TearDown();
  }
  template <typename F>
  static std::string Err(F&& f) {
    return ErrorOf(std::forward<F>(f));
  }

 private:
  RValueCompareFn savedCompare = nullptr;
  double savedEpsilon = 1e-05;
};

}  // namespace corelibtest
