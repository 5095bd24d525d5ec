// What the script runtime uses of the object model: script errors become
// exception structs, members are read by name, method values are called.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "tests/DU_Vodire/Platform/test_object_common.h"

using namespace objtest;

namespace {

class ObjectHooksTest : public ::testing::Test {};

TEST_F(ObjectHooksTest, ScriptErrorsThrowExceptionStructs) {
  ZRObjectBase* ex = nullptr;
  try {
    ZRError("bad thing %d", 7);
    FAIL() << "no exception";
  } catch (const ZRKVLException& e) {
    ASSERT_EQ(e.value.kind, static_cast<uint32_t>(VALUE_OBJECT));
    ex = e.value.pObj;
  }
  ASSERT_NE(ex, nullptr);
  EXPECT_STREQ(ex->m_className, "ZRKVLException");
  ASSERT_NE(ex->m_prototype, nullptr);
  EXPECT_STREQ(ex->m_prototype->m_className, "[[ZRKVLException]]");
  EXPECT_EQ(ex->m_prototype->m_objectKind, OBJECT_KIND_PROTOTYPE);
  EXPECT_NE(ex->m_prototype->FindMemberByName("toString"), nullptr);
  RValue* message = ex->FindMemberByName("message");
  ASSERT_NE(message, nullptr);
  ASSERT_EQ(message->kind, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_STREQ(RValue_StringText(message), "bad thing 7");
  for (const char* name : {"longMessage", "script", "line", "stacktrace"})
    EXPECT_NE(ex->FindMemberByName(name), nullptr) << name;
  EXPECT_EQ(ex->FindMemberByName("stacktrace")->kind, static_cast<uint32_t>(VALUE_ARRAY));
}

TEST_F(ObjectHooksTest, ExceptionFramesInnermostFirst) {
  char f0[] = "inner (line 3)";
  char f1[] = "outer";
  char* frames[] = {f0, f1};
  RValue v;
  ObjectHooks_CreateException(&v, "m", "long", nullptr, 0, frames, 2);
  RValue* st = v.pObj->FindMemberByName("stacktrace");
  ASSERT_EQ(st->pRefArray->length, 2);
  EXPECT_STREQ(RValue_StringText(&st->pRefArray->items[0]), "inner (line 3)");
  EXPECT_STREQ(RValue_StringText(&st->pRefArray->items[1]), "outer");
  EXPECT_STREQ(RValue_StringText(v.pObj->FindMemberByName("script")), "");
  EXPECT_EQ(st->pRefArray->holder->m_objectKind, OBJECT_KIND_ARRAY);
}

TEST_F(ObjectHooksTest, MembersByNameAlongTheChain) {
  ZRObjectBase* proto = NewStruct();
  ZRObjectBase* s = NewStruct();
  s->SetPrototype(proto);
  ZRObjectBase::AddString(proto, "greeting", "hi", 0);
  RValue out;
  ASSERT_TRUE(ObjectHooks_GetMember(s, "greeting", &out));
  EXPECT_STREQ(RValue_StringText(&out), "hi");
  EXPECT_EQ(out.pRefString->refCount, 2);  // a copy with its reference
  RValue_Free(&out);
  EXPECT_FALSE(ObjectHooks_GetMember(s, "absent_member_name", &out));
  EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_FALSE(ObjectHooks_GetMember(nullptr, "greeting", &out));
  EXPECT_STREQ(ObjectHooks_ClassName(s), "Object");
  RValue sv = Obj(s);
  EXPECT_FALSE(ObjectHooks_IsCallable(&sv));
}

double g_argSum = 0;
ZRObjectBase* g_self = nullptr;
ZRObjectBase* g_other = nullptr;
void SumFn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  g_self = reinterpret_cast<ZRObjectBase*>(self);
  g_other = reinterpret_cast<ZRObjectBase*>(other);
  g_argSum = 0;
  for (int i = 0; i < argc; ++i) g_argSum += args[i].val;
  RValue_FromReal(&result, g_argSum);
}

// A method value called from compiled code: the bound self becomes self, and the
// caller's self the other unless the game's options keep the caller's other;
// arguments bound into the method go in front of the given ones.
TEST_F(ObjectHooksTest, MethodValuesCalledFromCompiledCode) {
  ZRObjectBase* caller = NewStruct();
  ZRObjectBase* callerOther = NewStruct();
  ZRObjectBase* bound = NewStruct();
  RValue a = Real(2), b = Real(3);
  RValue* args[] = {&a, &b};
  struct Case {
    ZRObjectBase* bound;
    bool selfAsOther;
    double boundArgument;  // 0: none
    ZRObjectBase* wantSelf;
    ZRObjectBase* wantOther;
    double wantSum;
  } cases[] = {
      {nullptr, true, 0, caller, callerOther, 5},
      {bound, true, 0, bound, caller, 5},
      {bound, false, 0, bound, callerOther, 5},
      {nullptr, true, 10, caller, callerOther, 15},
  };
  const bool savedOption = g_MethodSelfAsOther;
  for (const Case& c : cases) {
    g_MethodSelfAsOther = c.selfAsOther;
    CScriptRef* fn = Method_New(SumFn, nullptr, c.bound);
    if (c.boundArgument != 0) {
      ZRObjectBase* list = ZRObjectBase::AllocPooled(1, VALUE_UNSET, OBJECT_KIND_STRUCT);
      RValue_FromReal(list->GetOrAddSlot(0), c.boundArgument);
      ZRObjectBase* holder = NewStruct();
      RValue* inner = holder->GetOrAddSlot(1);
      RValue_FromObject(inner, list);
      inner->flags = 0;
      ZRObjectBase::AddObject(fn, "[[BoundArgs]]", holder, 0);
    }
    RValue fv = Obj(fn);
    EXPECT_TRUE(ObjectHooks_IsCallable(&fv));
    RValue result;
    RValue_SetUndefined(&result);
    ZRKVL_CallMethod(reinterpret_cast<CInstance*>(caller), reinterpret_cast<CInstance*>(callerOther), &result, 2, &fv,
                     args);
    EXPECT_EQ(result.val, c.wantSum);
    EXPECT_EQ(g_self, c.wantSelf);
    EXPECT_EQ(g_other, c.wantOther);
  }
  g_MethodSelfAsOther = savedOption;
  RValue result;
  RValue_SetUndefined(&result);
  RValue notAFunction = Obj(caller);
  EXPECT_THROW(ZRKVL_CallMethod(nullptr, nullptr, &result, 0, &notAFunction, nullptr), ZRKVLException);
  EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(ObjectHooksTest, NewArraysHoldZeros) {
  RefCountedArray* a = ObjectHooks_NewArray(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->length, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a->items[i].kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(a->items[i].val, 0);
  }
  EXPECT_EQ(a->holder->m_array, a);
  RefCountedArray* empty = ObjectHooks_NewArray(-4);
  EXPECT_EQ(empty->length, 0);
  a->holder->Reclaim(true);
  empty->holder->Reclaim(true);
}

}  // namespace
