// Function objects, weak references, array holders, object containers and the
// shared struct prototype.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Platform/test_object_common.h"

using namespace objtest;

namespace {

// ------------------------------------------------------------------ structs

TEST(ObjectStructs, ShareOnePrototypeThatEndsTheChain) {
  ZRObjectBase* a = NewStruct();
  ZRObjectBase* b = NewStruct();
  ZRObjectBase* proto = Struct_GetPrototype();
  EXPECT_EQ(a->m_prototype, proto);
  EXPECT_EQ(b->m_prototype, proto);
  EXPECT_EQ(proto->m_prototype, nullptr);
  EXPECT_STREQ(proto->m_className, "___struct___");
  EXPECT_EQ(proto->m_objectKind, OBJECT_KIND_PROTOTYPE);
  EXPECT_STREQ(a->m_className, "Object");
  EXPECT_TRUE(a->IsExtensible());
  EXPECT_NE(a->m_getOwnProperty, nullptr);
  EXPECT_NE(a->m_deleteProperty, nullptr);
  EXPECT_NE(a->m_defineOwnProperty, nullptr);

  RValue* toString = proto->FindMemberByName("toString");
  ASSERT_NE(toString, nullptr);
  EXPECT_EQ(toString->flags, 6u);
  CScriptRef* fn = RValue_FunctionOf(toString);
  ASSERT_NE(fn, nullptr);
  EXPECT_NE(fn->m_nativeFunction, nullptr);
  EXPECT_EQ(fn->m_construct, nullptr);
  EXPECT_STREQ(fn->m_className, "Function");
  ASSERT_NE(fn->FindMemberByName("length"), nullptr);
  EXPECT_EQ(fn->FindMemberByName("length")->val, 0);

  // A name found nowhere ends at the prototype: an own unset cell, nothing more.
  const int32_t slot = Slot("struct_missing");
  EXPECT_EQ(RValue_Kind(*a->GetMemberForRead(slot)), static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_EQ(proto->FindMemberInMap(slot), nullptr);
  EXPECT_EQ(a->GetMemberForRead(Slot("toString")), toString);
}

TEST(ObjectStructs, InitObjectIgnoresValuesWithoutObject) {
  RValue v = Real(1);
  Struct_InitObject(&v);
  Struct_InitObject(nullptr);
  RValue none;
  RValue_FromObject(&none, nullptr);
  Struct_InitObject(&none);
  EXPECT_EQ(v.val, 1);
}

// ------------------------------------------------------------------ function objects

ZRObjectBase* g_seenSelf = nullptr;
ZRObjectBase* g_seenOther = nullptr;
int g_seenArgc = -1;
double g_seenArg0 = 0;

void NativeFn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  g_seenSelf = reinterpret_cast<ZRObjectBase*>(self);
  g_seenOther = reinterpret_cast<ZRObjectBase*>(other);
  g_seenArgc = argc;
  g_seenArg0 = argc > 0 ? args[0].val : 0;
  RValue_FromReal(&result, 11);
}

RValue& CompiledFn(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  g_seenSelf = reinterpret_cast<ZRObjectBase*>(self);
  g_seenOther = reinterpret_cast<ZRObjectBase*>(other);
  g_seenArgc = argc;
  g_seenArg0 = argc > 0 ? args[0]->val : 0;
  RValue_FromReal(&result, 22);
  return result;
}

TEST(ObjectMethods, FunctionObjectsCallTheirFunction) {
  ZRObjectBase* self = NewStruct();
  ZRObjectBase* other = NewStruct();
  ZRObjectBase* bound = NewStruct();
  RValue arg = Real(5);
  struct Case {
    ScriptBuiltinFn native;
    ScriptCompiledFn compiled;
    ZRObjectBase* bound;
    double result;
    ZRObjectBase* wantSelf;
  } cases[] = {
      {NativeFn, nullptr, nullptr, 11, self},
      {nullptr, CompiledFn, nullptr, 22, self},
      {NativeFn, nullptr, bound, 11, bound},
      {nullptr, CompiledFn, bound, 22, bound},
  };
  for (const Case& c : cases) {
    CScriptRef* fn = Method_New(c.native, c.compiled, c.bound);
    EXPECT_EQ(fn->m_objectKind, OBJECT_KIND_FUNCTION);
    EXPECT_GE(fn->m_gcSlot, 0);
    EXPECT_EQ(fn->m_prototype, Method_GetPrototype());
    RValue result;
    RValue_SetUndefined(&result);
    EXPECT_TRUE(fn->Call(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), &result, 1, &arg));
    EXPECT_EQ(result.val, c.result);
    EXPECT_EQ(g_seenSelf, c.wantSelf);
    EXPECT_EQ(g_seenOther, other);
    EXPECT_EQ(g_seenArgc, 1);
    EXPECT_EQ(g_seenArg0, 5);
  }
  CScriptRef* empty = Method_New(nullptr, nullptr, nullptr);
  RValue result;
  RValue_SetUndefined(&result);
  EXPECT_FALSE(empty->Call(nullptr, nullptr, &result, 0, nullptr));
  ZRObjectBase* mp = Method_GetPrototype();
  EXPECT_STREQ(mp->m_className, "[[Method]]");
  EXPECT_EQ(mp->m_objectKind, OBJECT_KIND_PROTOTYPE);
}

TEST(ObjectMethods, CallbackUsesBoundSelfAndRejectsNonFunctions) {
  ZRObjectBase* self = NewStruct();
  ZRObjectBase* bound = NewStruct();
  CScriptRef* fn = Method_New(NativeFn, nullptr, bound);
  RValue callee = Obj(fn);
  RValue result;
  RValue_SetUndefined(&result);
  EXPECT_EQ(Method_CallCallback(self, &result, &callee, 0, nullptr), 0);
  EXPECT_EQ(g_seenSelf, bound);
  EXPECT_EQ(g_seenOther, self);
  RValue notFn = Obj(self);
  RValue number = Real(3);
  EXPECT_EQ(Method_CallCallback(self, &result, &notFn, 0, nullptr), 1);
  EXPECT_EQ(Method_CallCallback(self, &result, &number, 0, nullptr), 1);
  EXPECT_EQ(RValue_FunctionOf(&notFn), nullptr);
  EXPECT_STREQ(RValue_KindName(&callee), "method");
  EXPECT_STREQ(RValue_KindName(&notFn), "struct");
}

TEST(ObjectMethods, MarkingReachesScopeSelfAndStaticStruct) {
  MiniCollector gc;
  ZRObjectBase* scope = NewStruct();
  ZRObjectBase* bound = NewStruct();
  ZRObjectBase* statics = NewStruct();
  CScriptRef* fn = Method_New(NativeFn, nullptr, bound);
  RValue_FromObject(&fn->m_capturedScope, scope);
  fn->m_staticStruct = statics;
  gc.Mark({fn});
  for (ZRObjectBase* o : {static_cast<ZRObjectBase*>(fn), scope, bound, statics}) EXPECT_TRUE(gc.IsMarked(o));
}

TEST(ObjectMethods, ReclaimDeletesFunctionObject) {
  CScriptRef* fn = Method_New(NativeFn, nullptr, nullptr);
  const int32_t slot = fn->m_gcSlot;
  CWeakRef* weak = WeakRef_Create(fn);
  fn->Reclaim(true);
  EXPECT_EQ(g_GCSlotTable.objects[slot], nullptr);
  EXPECT_EQ(weak->m_target, nullptr);
  weak->Reclaim(true);
}

// ------------------------------------------------------------------ weak references

TEST(ObjectWeakRefs, RefReadsTargetUntilItIsFreed) {
  ZRObjectBase* target = NewStruct();
  CWeakRef* weak = WeakRef_Create(target);
  EXPECT_EQ(weak->m_objectKind, OBJECT_KIND_WEAKREF);
  EXPECT_STREQ(weak->m_className, "WeakRef");
  EXPECT_EQ(weak->m_prototype, Struct_GetPrototype());
  EXPECT_EQ(target->m_weakRefCount, 1u);
  EXPECT_EQ(weak->FindMemberByName("ref")->flags, 0u);

  const int32_t ref = Slot("ref");
  RValue* r = weak->GetMemberForRead(ref);
  ASSERT_EQ(r->kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(r->pObj, target);

  target->Reclaim(true);
  EXPECT_EQ(weak->m_target, nullptr);
  r = weak->GetMemberForRead(ref);
  EXPECT_EQ(r->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_STREQ(weak->m_className, "WeakRef");  // still a valid struct
  weak->Reclaim(true);
  ObjectPools_Flush();
}

TEST(ObjectWeakRefs, TwoRefsBothClearedOrOneLeavesFirst) {
  ZRObjectBase* target = NewStruct();
  CWeakRef* a = WeakRef_Create(target);
  CWeakRef* b = WeakRef_Create(target);
  a->Reclaim(true);  // the first reference leaves the target's list
  ASSERT_EQ(target->m_weakRefCount, 1u);
  EXPECT_EQ(target->m_weakRefs[0], b);
  EXPECT_EQ(b->m_target, target);

  CWeakRef* c = WeakRef_Create(target);
  target->Reclaim(true);
  EXPECT_EQ(b->m_target, nullptr);
  EXPECT_EQ(c->m_target, nullptr);
  EXPECT_EQ(target->m_weakRefCount, 0u);
  b->Reclaim(true);
  c->Reclaim(true);
  ObjectPools_Flush();
}

TEST(ObjectWeakRefs, SetTargetMovesBetweenLists) {
  ZRObjectBase* first = NewStruct();
  ZRObjectBase* second = NewStruct();
  CWeakRef* weak = WeakRef_Create(first);
  CWeakRef::SetTarget(weak, second);
  ZRObjectBase::AddWeakRef(second, weak);
  EXPECT_EQ(first->m_weakRefCount, 0u);
  EXPECT_EQ(second->m_weakRefCount, 1u);
  CWeakRef::SetTarget(weak, nullptr);
  EXPECT_EQ(second->m_weakRefCount, 0u);
  delete weak;  // deleting without the pre-free leaves no dangling entry either
  EXPECT_EQ(second->m_weakRefCount, 0u);
}

TEST(ObjectWeakRefs, DeletedReferenceLeavesTargetsList) {
  ZRObjectBase* target = NewStruct();
  CWeakRef* weak = WeakRef_Create(target);
  delete weak;
  EXPECT_EQ(target->m_weakRefCount, 0u);
  CWeakRef* other = WeakRef_Create(target);
  delete target;  // an object deleted outright clears its references' targets
  EXPECT_EQ(other->m_target, nullptr);
  delete other;
}

TEST(ObjectWeakRefs, IndexingRefIsAScriptError) {
  ZRObjectBase* target = NewStruct();
  CWeakRef* weak = WeakRef_Create(target);
  RValue* prop = weak->FindMemberByName("ref");
  ASSERT_TRUE(ObjectProperty_Is(prop));
  RValue out = Real(77);
  const std::string message = ScriptErrorOf([&] { ObjectProperty_Get(&out, prop->pObj, weak, 2); });
  EXPECT_NE(message.find("trying to index a property which is not an array"), std::string::npos) << message;
  EXPECT_EQ(RValue_Kind(out), static_cast<uint32_t>(VALUE_UNDEFINED));  // cleared before the getter ran

  // Called directly, the getter leaves the result as it was.
  RValue keep = Real(5);
  RValue index;
  index.v64 = 0;
  index.kind = VALUE_INT64;
  index.flags = 0;
  ScopedErrorSuppression quiet;
  WeakRef_GetRef(keep, reinterpret_cast<CInstance*>(weak), nullptr, 1, &index);
  EXPECT_TRUE(quiet.ErrorSeen());
  EXPECT_EQ(keep.val, 5);
}

TEST(ObjectWeakRefs, CollectionClearsWeakRefOfUnreachableTarget) {
  MiniCollector gc;
  ZRObjectBase* target = NewStruct();
  CWeakRef* weak = WeakRef_Create(target);
  std::vector<ZRObjectBase*> roots = SharedRoots();
  roots.push_back(weak);
  gc.Collect(roots);
  // A weak reference does not keep its target alive.
  EXPECT_EQ(weak->m_target, nullptr);
  EXPECT_EQ(RValue_Kind(*weak->GetMemberForRead(Slot("ref"))), static_cast<uint32_t>(VALUE_UNDEFINED));
  weak->Reclaim(true);
  ObjectPools_Flush();
}

// ------------------------------------------------------------------ array holders

RefCountedArray* FillArray(GCArrayThing* holder, int32_t length) {
  RefCountedArray* a = holder->m_array;
  a->items = static_cast<RValue*>(MM_ALLOC_ZERO(sizeof(RValue) * static_cast<size_t>(length)));
  a->length = length;
  a->refCount = 1;
  return a;
}

TEST(ObjectArrays, HolderOwnsZeroedRecordAndMarksElements) {
  MiniCollector gc;
  auto* holder = new GCArrayThing();
  EXPECT_EQ(holder->m_objectKind, OBJECT_KIND_ARRAY);
  ASSERT_NE(holder->m_array, nullptr);
  EXPECT_EQ(holder->m_array->holder, holder);
  EXPECT_EQ(holder->m_array->length, 0);
  EXPECT_EQ(holder->m_array->items, nullptr);
  RefCountedArray* a = FillArray(holder, 3);
  ZRObjectBase* element = NewStruct();
  auto* inner = new GCArrayThing();
  RValue_FromObject(&a->items[0], element);
  a->items[1].pRefArray = inner->m_array;
  a->items[1].kind = VALUE_ARRAY;
  RValue_FromReal(&a->items[2], 1);
  gc.Mark({holder});
  EXPECT_TRUE(gc.IsMarked(holder));
  EXPECT_TRUE(gc.IsMarked(element));
  EXPECT_TRUE(gc.IsMarked(inner));
  RValue_SetUndefined(&a->items[1]);
  holder->Reclaim(true);  // deleted; elements released
  inner->Reclaim(true);
}

TEST(ObjectArrays, CollectorThreadDefersStringsAndEmptiesAtOnce) {
  auto* holder = new GCArrayThing();
  RefCountedArray* a = FillArray(holder, 3);
  RValue s = Str("element");
  RefCountedString* rec = s.pRefString;
  RValue_Copy(&a->items[0], &s);
  RValue_FromReal(&a->items[1], 2);
  RValue_Copy(&a->items[2], &s);
  ASSERT_EQ(rec->refCount, 3);
  GC_ReleaseSlot(&g_GCSlotTable, holder);

  GCReleaseBatch batch;
  std::thread([&] { holder->ReleaseOnGCThread(true, &batch); }).join();
  EXPECT_EQ(a->length, 0);                // reads 0 at once
  EXPECT_EQ(rec->refCount, 3);            // released later on the main thread
  EXPECT_EQ(batch.deferredCount, 2);
  EXPECT_EQ(batch.deferredFlags[0], 0);   // not pool cells
  ASSERT_EQ(batch.holderCount, 1);
  EXPECT_EQ(batch.holders[0], holder);

  GCReleaseBatch_Complete(&batch);
  EXPECT_EQ(rec->refCount, 1);
  EXPECT_EQ(batch.holderCount, 1);  // deleted at the start of the next batch
  GCReleaseBatch_DeleteHolders(&batch);
  EXPECT_EQ(batch.holderCount, 0);
  GCReleaseBatch_Destroy(&batch);
  RValue_Free(&s);
}

TEST(ObjectArrays, MalformedAndNullHoldersAreReported) {
  RecordingConsole console;
  GCReleaseBatch batch;
  auto* broken = new GCArrayThing();
  MM_FREE(broken->m_array);
  broken->m_array = nullptr;
  GCReleaseBatch_AddHolder(&batch, broken);
  GCReleaseBatch_AddHolder(&batch, nullptr);
  GCReleaseBatch_DeleteHolders(&batch);
  EXPECT_EQ(console.Text(), "NULL array found in free list\nArray in free list is malformed\n");
  GCReleaseBatch_Destroy(&batch);
}

TEST(ObjectArrays, FreeWithoutBatchReleasesElementsAndDeletes) {
  auto* holder = new GCArrayThing();
  RefCountedArray* a = FillArray(holder, 2);
  RValue s = Str("gone");
  RefCountedString* rec = s.pRefString;
  RValue_Copy(&a->items[0], &s);
  RValue_Copy(&a->items[1], &s);
  holder->FreeOnGCThread(false, nullptr);
  EXPECT_EQ(rec->refCount, 1);
  RValue_Free(&s);
}

// ------------------------------------------------------------------ containers

TEST(ObjectContainers, KeepTheirObjectsAliveAndShrink) {
  MiniCollector gc;
  auto* box = new GCObjectContainer();
  EXPECT_EQ(box->m_objectKind, OBJECT_KIND_CONTAINER);
  EXPECT_EQ(box->m_set->capacity, 8);
  std::vector<ZRObjectBase*> held;
  for (int i = 0; i < 40; ++i) {
    held.push_back(NewStruct());
    box->Add(held.back());
  }
  box->Add(held[0]);  // again: still one entry
  EXPECT_EQ(box->m_set->count, 40);
  gc.Mark({box});
  for (ZRObjectBase* o : held) EXPECT_TRUE(gc.IsMarked(o));

  const int32_t big = box->m_set->capacity;
  for (int i = 0; i < 38; ++i) box->Remove(held[i]);
  EXPECT_EQ(box->m_set->count, 2);
  EXPECT_LT(box->m_set->capacity, big);
  EXPECT_GE(box->m_set->capacity, 8);
  EXPECT_TRUE(box->Contains(held[39]));
  EXPECT_FALSE(box->Contains(held[0]));
  box->Remove(nullptr);
  box->Reclaim(true);
}

TEST(ObjectContainers, GlobalObjectsGoThroughTheKeepAliveContainer) {
  ZRObjectBase* loose = NewStruct();
  GC_AddGlobalObject(loose);  // no container yet: nothing
  Object_CreateGlobals(4);
  ASSERT_NE(g_KeepAliveContainer, nullptr);
  GC_AddGlobalObject(loose);
  EXPECT_TRUE(g_KeepAliveContainer->Contains(loose));
  MiniCollector gc;
  gc.Mark({g_GlobalStruct});
  EXPECT_TRUE(gc.IsMarked(loose));
  GC_RemoveGlobalObject(loose);
  EXPECT_FALSE(g_KeepAliveContainer->Contains(loose));
  Object_ReleaseGlobals();
}

// Every holder that added an object removes it once: the object stays in the
// keep-alive container until the last of them has (a second holder letting go
// of a live instance must not leave it to the collector).
TEST(ObjectContainers, TheKeepAliveContainerKeepsAnObjectUntilItsLastHolderLetsGo) {
  struct Case {
    const char* steps;  // '+' add, '-' remove
    const char* held;   // after each step: 'y' in the container, 'n' not
  };
  const Case cases[] = {
      {"+-", "yn"},
      {"++--", "yyyn"},
      {"++-+--", "yyyyyn"},
      {"-+-", "nyn"},
      {"+--+-", "ynnyn"},  // a surplus removal leaves no debt behind
  };
  Object_CreateGlobals(4);
  ASSERT_NE(g_KeepAliveContainer, nullptr);
  for (const Case& c : cases) {
    ZRObjectBase* held = NewStruct();
    std::string got;
    for (const char* p = c.steps; *p != '\0'; ++p) {
      if (*p == '+')
        GC_AddGlobalObject(held);
      else
        GC_RemoveGlobalObject(held);
      got += g_KeepAliveContainer->Contains(held) ? 'y' : 'n';
    }
    EXPECT_EQ(got, c.held) << c.steps;
    EXPECT_TRUE(g_KeepAliveContainer->m_extraHolders.empty()) << c.steps;
    held->Reclaim(true);
  }
  Object_ReleaseGlobals();
}

}  // namespace

namespace {

double g_pairStored = 0;
void PairGetter(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  RValue_FromReal(&result, reinterpret_cast<ZRObjectBase*>(self)->FindMemberByName("pair_base")->val * 2);
}
void PairSetter(RValue&, CInstance*, CInstance*, int argc, RValue* args) { g_pairStored = argc > 0 ? args[0].val : -1; }

TEST(ObjectAccessorPairs, GetterAndSetterRunWithSelf) {
  ZRObjectBase* self = NewStruct();
  ZRObjectBase::AddReal(self, "pair_base", 21, 0);
  RValue getter = Obj(Method_New(PairGetter, nullptr, nullptr));
  RValue setter = Obj(Method_New(PairSetter, nullptr, nullptr));
  RValue none;
  RValue_SetUndefined(&none);
  struct Case {
    const RValue* getter;
    const RValue* setter;
    uint32_t getKind;
    double got;
    bool set;
  } cases[] = {{&getter, &setter, VALUE_REAL, 42, true}, {&none, &setter, VALUE_UNDEFINED, 0, true},
               {&getter, nullptr, VALUE_REAL, 42, false}, {nullptr, nullptr, VALUE_UNDEFINED, 0, false}};
  for (const Case& c : cases) {
    ZRObjectBase* pair = AccessorPairObject_New(c.getter, c.setter);
    EXPECT_EQ(pair->m_objectKind, OBJECT_KIND_ACCESSOR_PAIR);
    RValue out = Real(-1);
    AccessorPairObject_Get(self, &out, pair);
    EXPECT_EQ(out.kind, c.getKind);
    if (c.getKind == VALUE_REAL) { EXPECT_EQ(out.val, c.got); }
    g_pairStored = 0;
    RValue seven = Real(7);
    EXPECT_EQ(AccessorPairObject_Set(self, &seven, pair), c.set);
    EXPECT_EQ(g_pairStored, c.set ? 7 : 0);
    pair->Reclaim(true);
  }
  RValue out;
  RValue_SetUndefined(&out);
  AccessorPairObject_Get(self, &out, self);  // not a pair: undefined
  EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_ACCESSOR_PAIR), 1);
  ObjectPools_Flush();
}

}  // namespace
