// Variables and struct members by name and by hash, statics, and variable_clone.
#include <list>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/test_struct_common.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Variable.h"

using namespace structtest;

namespace {

// Runs the variable, struct and static built-ins through the table that Find searches, so the
// tests depend on the registered names as well as on the functions behind them. C packs the
// arguments into an array, calls the found function with no instance and leaves the result in a
// Value the test owns. Structs come from NewStruct and stay alive in the fixture's list, which
// lets tests compare raw pointers. Visit is the callback for struct_foreach and writes to
// g_Visited, which outlives a test and must be cleared before use.
TBuiltinFunction Find(const char* name) {
  for (size_t i = 0; i < g_VariableEntryCount; ++i)
    if (std::string(g_VariableEntries[i].name) == name) return g_VariableEntries[i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

class Variables : public StructTest {
 protected:
  void SetUp() override {
    StructTest::SetUp();
    Compare_Install();
  }
  void TearDown() override {
    // Dropped here and not left to the member's destructor, which would run only after
    // StructTest::TearDown.
    kept_.clear();
    StructTest::TearDown();
  }
  static void C(const char* name, Value* result, std::initializer_list<RValue> args) {
    // Built-ins take a mutable pointer while an initializer_list gives const access only, hence
    // the copy. An empty list goes in as null with a count of 0.
    std::vector<RValue> a(args);
    Find(name)(result->v, nullptr, nullptr, static_cast<int>(a.size()), a.empty() ? nullptr : a.data());
  }
  // The fixture holds every struct it makes until the test ends: a struct only a
  // dropped value referred to may be freed and its memory handed to the next one.
  ZRObjectBase* NewStruct() {
    // Struct_New fills the slot in place, so the struct has an owner before its pointer is handed
    // out. The caller only borrows that pointer.
    kept_.emplace_back();
    Struct_New(&kept_.back().v);
    return kept_.back().v.pObj;
  }
  std::list<Value> kept_;
  // Sorted, so the tests do not depend on the order in which a struct lists its members. A value
  // that is not an array gives an empty vector and its pRefArray is not read.
  static std::vector<std::string> Names(const RValue& array) {
    std::vector<std::string> out;
    if (RValue_Kind(array) != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < array.pRefArray->length; ++i) out.push_back(Text(array.pRefArray->items[i]));
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::vector<std::string> g_Visited;
void Visit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Still callable after the test (a random-argument sweep may reach it).
  if (argc < 2) {
    RValue_SetUndefined(&result);
    return;
  }
  g_Visited.push_back(Text(args[0]) + "=" + std::to_string(static_cast<int>(args[1].val)));
  RValue_SetUndefined(&result);
}

TEST_F(Variables, SetGetExistsNamesCountRemove) {
  ZRObjectBase* s = NewStruct();
  Str a("alpha"), b("beta"), missing("never_used_name");
  Value r;
  C("variable_struct_set", &r, {Obj(s), a.v, Num(1)});
  C("struct_set", &r, {Obj(s), b.v, Num(2)});
  Value got;
  // alpha was written through variable_struct_set and is read through struct_get, so both
  // spellings must work on the same members.
  C("struct_get", &got, {Obj(s), a.v});
  EXPECT_EQ(got.v.val, 1);
  Value none;
  C("variable_struct_get", &none, {Obj(s), missing.v});
  EXPECT_EQ(RValue_Kind(none.v), VALUE_UNDEFINED);
  Value names;
  C("variable_struct_get_names", &names, {Obj(s)});
  EXPECT_EQ(Names(names.v), (std::vector<std::string>{"alpha", "beta"}));
  Value count;
  C("struct_names_count", &count, {Obj(s)});
  EXPECT_EQ(count.v.val, 2);
  // A member only the prototype holds exists but is not listed.
  ZRObjectBase* proto = NewStruct();
  Str inherited("inherited_member");
  C("struct_set", &r, {Obj(proto), inherited.v, Num(9)});
  s->SetPrototype(proto);
  Value exists;
  C("variable_struct_exists", &exists, {Obj(s), inherited.v});
  EXPECT_EQ(exists.v.val, 1);
  // The prototype adds nothing to the list: it still has alpha and beta only, although the exists
  // check has just answered 1 for inherited_member.
  C("struct_get_names", &names, {Obj(s)});
  EXPECT_EQ(Names(names.v).size(), 2u);
  C("struct_remove", &r, {Obj(s), a.v});
  C("struct_exists", &exists, {Obj(s), a.v});
  EXPECT_EQ(exists.v.val, 0);
  C("struct_names_count", &count, {Obj(s)});
  EXPECT_EQ(count.v.val, 1);
  Value empty;
  C("variable_struct_names_count", &empty, {Obj(NewStruct())});
  EXPECT_EQ(empty.v.val, 0);
}

TEST_F(Variables, HashesAndSettersWithResults) {
  ZRObjectBase* s = NewStruct();
  Str name("hashed_member");
  Value h1, h2, r;
  // Two calls for one name must agree, since a hash stands in for the name later: 7 written
  // through h1 is read back by name and by hash.
  C("variable_get_hash", &h1, {name.v});
  C("variable_get_hash", &h2, {name.v});
  EXPECT_EQ(h1.v.val, h2.v.val);
  C("struct_set_from_hash", &r, {Obj(s), h1.v, Num(7)});
  Value got;
  C("struct_get", &got, {Obj(s), name.v});
  EXPECT_EQ(got.v.val, 7);
  Value byHash;
  C("struct_get_from_hash", &byHash, {Obj(s), h1.v});
  EXPECT_EQ(byHash.v.val, 7);
  Value exists;
  // -1 is also what variable_get_hash answers for @@Dispose@@ below, so it must match no member.
  C("struct_exists_from_hash", &exists, {Obj(s), Num(-1)});
  EXPECT_EQ(exists.v.val, 0);
  Str fresh("fresh_member");
  Value post;
  // The post form answers the value from before the write: undefined for a new member, then 3
  // while 4 is stored. The pre form further down answers the new value, 5.
  C("variable_struct_set_post", &post, {Obj(s), fresh.v, Num(3)});
  EXPECT_EQ(RValue_Kind(post.v), VALUE_UNDEFINED);
  C("variable_struct_set_post", &post, {Obj(s), fresh.v, Num(4)});
  EXPECT_EQ(post.v.val, 3);
  Value pre;
  C("variable_struct_set_pre", &pre, {Obj(s), fresh.v, Num(5)});
  EXPECT_EQ(pre.v.val, 5);
  Str dispose("@@Dispose@@");
  Value d;
  C("variable_get_hash", &d, {dispose.v});
  EXPECT_EQ(d.v.val, -1);
  Str internal("@@secret"), emptyName("");
  EXPECT_EQ(ErrorOf([&] { C("variable_struct_set", &r, {Obj(s), internal.v, Num(1)}); }),
            "illegal to use internal names (names that start with @@)");
  EXPECT_EQ(ErrorOf([&] { C("variable_struct_set", &r, {Obj(s), emptyName.v, Num(1)}); }),
            "variable_struct_set: illegal to use empty names");
  EXPECT_EQ(ErrorOf([&] { C("variable_struct_set_pre", &r, {Obj(s), emptyName.v, Num(1)}); }),
            "illegal to use empty names");
}

TEST_F(Variables, Globals) {
  Str name("a_global_of_the_test");
  Value r, exists, got;
  // Needs a name that nothing else in the process sets, or the first answer would already be 1.
  C("variable_global_exists", &exists, {name.v});
  EXPECT_EQ(exists.v.val, 0);
  C("variable_global_set", &r, {name.v, Num(42)});
  C("variable_global_exists", &exists, {name.v});
  EXPECT_EQ(exists.v.val, 1);
  C("variable_global_get", &got, {name.v});
  EXPECT_EQ(got.v.val, 42);
}

TEST_F(Variables, StaticsAndLoops) {
  ZRObjectBase* a = NewStruct();
  ZRObjectBase* b = NewStruct();
  Value r;
  C("static_set", &r, {Obj(a), Obj(b)});
  Value got;
  C("static_get", &got, {Obj(a)});
  EXPECT_EQ(got.v.pObj, b);
  // b's chain now reaches a: setting b's static to a would loop.
  EXPECT_EQ(ErrorOf([&] { C("static_set", &r, {Obj(b), Obj(a)}); }),
            "static_set :: infinite loop detected, unable to set");
  // A refused call must leave the chain as it was. The next one tries the shortest loop, a struct
  // set on itself, and a must still point to b afterwards.
  EXPECT_NE(b->m_prototype, a);
  EXPECT_EQ(ErrorOf([&] { C("static_set", &r, {Obj(a), Obj(a)}); }),
            "static_set :: infinite loop detected, unable to set");
  EXPECT_EQ(a->m_prototype, b);
}

TEST_F(Variables, ForeachVisitsOwnMembers) {
  ZRObjectBase* s = NewStruct();
  Str x("fx"), y("fy");
  Value r;
  C("struct_set", &r, {Obj(s), x.v, Num(1)});
  C("struct_set", &r, {Obj(s), y.v, Num(2)});
  // Function_Add puts the callback last, so its index is Function_Count() - 1. Registering
  // anything else before the struct_foreach calls would make that number name another function.
  Function_Add("test_visit", Visit, -1, false);
  g_Visited.clear();
  C("struct_foreach", &r, {Obj(s), Num(Function_Count() - 1)});
  std::sort(g_Visited.begin(), g_Visited.end());
  EXPECT_EQ(g_Visited, (std::vector<std::string>{"fx=1", "fy=2"}));
  EXPECT_EQ(ErrorOf([&] { C("struct_foreach", &r, {Num(1), Num(Function_Count() - 1)}); }),
            "struct_foreach :: argument 0 should be of type struct");
}

TEST_F(Variables, CloneKeepsSharingAndCycles) {
  // An array that holds itself and the same struct twice.
  RefCountedArray* rec = Array_New();
  RValue arr;
  RValue_SetUndefined(&arr);
  RValue_SetArray(&arr, rec);
  ZRObjectBase* shared = NewStruct();
  Str m("inner_value");
  Value r;
  C("struct_set", &r, {Obj(shared), m.v, Num(5)});
  // Slot 0 gets the array itself, slots 1 and 2 the same struct. A copy that did not remember what
  // it had already cloned would never finish slot 0 and would make two structs from one.
  Array_SetElement(&arr, &arr, nullptr, 0);
  RValue so = Obj(shared);
  Array_SetElement(&arr, &so, nullptr, 1);
  Array_SetElement(&arr, &so, nullptr, 2);
  Value clone;
  C("variable_clone", &clone, {arr});
  ASSERT_EQ(RValue_Kind(clone.v), VALUE_ARRAY);
  RefCountedArray* c = clone.v.pRefArray;
  EXPECT_NE(c, arr.pRefArray);
  EXPECT_EQ(c->items[0].pRefArray, c);  // holds the new array
  EXPECT_NE(c->items[1].pObj, shared);
  EXPECT_EQ(c->items[1].pObj, c->items[2].pObj);  // one clone for one struct
  Value inner;
  C("struct_get", &inner, {c->items[1], m.v});
  EXPECT_EQ(inner.v.val, 5);
  // Depth 1: the top only; nested values are shared. Depth 0: the value itself.
  Value shallow;
  C("variable_clone", &shallow, {arr, Num(1)});
  EXPECT_EQ(shallow.v.pRefArray->items[1].pObj, shared);
  Value same;
  C("variable_clone", &same, {Obj(shared), Num(0)});
  EXPECT_EQ(same.v.pObj, shared);
  EXPECT_EQ(ErrorOf([&] {
              Value u;
              C("variable_clone", &u, {KindOnly(VALUE_UNSET)});
            }),
            "variable_clone :: argument is unset");
  RValue_Free(&arr);
}

TEST_F(Variables, CloneRebindsMethodsToTheClone) {
  ZRObjectBase* s = NewStruct();
  // Visit only fills the method's function slot; nothing here calls it. What counts is the third
  // argument, the struct the method is bound to.
  CScriptRef* method = Method_New(reinterpret_cast<ScriptBuiltinFn>(Visit), nullptr, s);
  Str m("bound_method");
  Value r;
  C("struct_set", &r, {Obj(s), m.v, Obj(method)});
  Value clone;
  C("variable_clone", &clone, {Obj(s)});
  ASSERT_EQ(RValue_Kind(clone.v), VALUE_OBJECT);
  Value cm;
  C("struct_get", &cm, {clone.v, m.v});
  ASSERT_EQ(RValue_Kind(cm.v), VALUE_OBJECT);
  auto* cloned = static_cast<CScriptRef*>(cm.v.pObj);
  EXPECT_NE(cloned, method);
  // The cloned method must act on the cloned struct, while the original keeps its binding to s.
  EXPECT_EQ(RValue_ObjectOf(&cloned->m_boundSelf), clone.v.pObj);
  EXPECT_EQ(RValue_ObjectOf(&method->m_boundSelf), s);
}

}  // namespace
