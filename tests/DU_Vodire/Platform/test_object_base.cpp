// The object base: member maps, member lookup along the prototype chain, native
// properties, native classes, pools, the slot table, marking and release.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "tests/DU_Vodire/Platform/test_object_common.h"

using namespace objtest;

namespace {

// Hands out cells from a static ring of 64, so that maps can keep the pointers and nobody has to
// free them. The 65th call overwrites the first cell, so a test must not rely on more than 64
// cells at once. The counter is unguarded: call it from one thread.
RValue* Cell(double d) {
  static RValue cells[64];
  static int next = 0;
  RValue* c = &cells[next++ % 64];
  RValue_FromReal(c, d);
  return c;
}

// ------------------------------------------------------------------ member maps

TEST(ObjectMemberMap, InsertFindAndReplace) {
  MemberMap* map = MemberMap_Create();
  RValue* a = Cell(1);
  RValue* b = Cell(2);
  // The ids collide on purpose. In a table of 8 entries, 0, 8, 16 and 100000 (8 x 12500) are equal
  // modulo 8, and so are 7 and 100007, so a lookup has to compare ids and not just trust the
  // position.
  struct Case {
    int32_t slot;
    RValue* cell;
  } cases[] = {{0, a}, {7, b}, {8, a}, {16, b}, {100000, a}, {100007, b}};
  for (const Case& c : cases) ASSERT_TRUE(MemberMap_Insert(map, c.slot, c.cell));
  for (const Case& c : cases) EXPECT_EQ(MemberMap_Find(map, c.slot), c.cell) << c.slot;
  EXPECT_EQ(MemberMap_Find(map, 1), nullptr);
  EXPECT_EQ(MemberMap_Find(map, 24), nullptr);  // same home as 0, 8 and 16
  // Taken before slot 8 is inserted again; the same count afterwards shows that the cell was
  // replaced and no second entry was added.
  const int32_t count = map->count;
  RValue* c2 = Cell(3);
  ASSERT_TRUE(MemberMap_Insert(map, 8, c2));
  EXPECT_EQ(map->count, count);
  EXPECT_EQ(MemberMap_Find(map, 8), c2);
  MemberMap_Destroy(map);
}

TEST(ObjectMemberMap, GrowsOnSixthInsertion) {
  MemberMap* map = MemberMap_Create();
  EXPECT_EQ(map->capacity, 8);
  EXPECT_EQ(map->threshold, 4);
  for (int32_t s = 0; s < 5; ++s) MemberMap_Insert(map, s * 3, Cell(s));
  EXPECT_EQ(map->capacity, 8);
  MemberMap_Insert(map, 99, Cell(99));
  EXPECT_EQ(map->capacity, 16);
  EXPECT_EQ(map->threshold, 9);
  // Entries made before the growth (0, 3, 6, 9 and 12) must be found in the larger table, where
  // their places may differ.
  for (int32_t s = 0; s < 5; ++s) EXPECT_NE(MemberMap_Find(map, s * 3), nullptr);
  EXPECT_NE(MemberMap_Find(map, 99), nullptr);
  MemberMap_Destroy(map);
}

TEST(ObjectMemberMap, RemoveFromClusterKeepsOthersFindable) {
  MemberMap* map = MemberMap_Create(16);
  const int32_t slots[] = {0, 16, 32, 1, 48};  // 0, 16, 32, 48 share a home
  for (int32_t s : slots) MemberMap_Insert(map, s, Cell(s));
  // Slot 16 was inserted between others with the same home. Lookups of 32 and 48 start at that
  // home too, so the gap left by the removal must not end their search early.
  EXPECT_NE(MemberMap_Remove(map, 16), nullptr);
  EXPECT_EQ(MemberMap_Find(map, 16), nullptr);
  for (int32_t s : {0, 32, 1, 48}) EXPECT_NE(MemberMap_Find(map, s), nullptr) << s;
  EXPECT_EQ(map->count, 4);
  // Removing an absent slot returns null, which is how a caller tells it from a real removal.
  EXPECT_EQ(MemberMap_Remove(map, 16), nullptr);
  MemberMap_Destroy(map);
}

TEST(ObjectMemberMap, SlotIdsWithoutHashAreRefused) {
  MemberMap* map = MemberMap_Create();
  // Insert reports these ids by returning false and leaves the count alone, so the caller still
  // has its cell and has to check the result.
  for (int32_t bad : {-1, 0x7FFFFFFF}) {
    EXPECT_FALSE(MemberMap_Insert(map, bad, Cell(1)));
    EXPECT_EQ(MemberMap_Find(map, bad), nullptr);
  }
  EXPECT_EQ(map->count, 0);
  MemberMap_Destroy(map);
}

// ------------------------------------------------------------------ members

TEST(ObjectMembers, ReadOfMissingMemberCreatesUnsetOwnCell) {
  ZRObjectBase* s = NewStruct();
  const int32_t slot = Slot("never_written");
  // A read can change the object: when the whole chain lacks the member, an own cell of kind unset
  // is added and returned. HasMember treats such a cell as absent until a value is written.
  RValue* cell = s->GetMemberForRead(slot);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->kind, static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_EQ(s->FindMemberInMap(slot), cell);
  EXPECT_FALSE(s->HasMember("never_written"));
  RValue_AssignReal(s->GetMemberForWrite(slot), 4);
  EXPECT_TRUE(s->HasMember("never_written"));
  EXPECT_EQ(s->GetMemberForRead(slot)->val, 4);
}

TEST(ObjectMembers, InitialKindIsTheObjectsOwn) {
  // The second argument of AllocPooled is the kind given to cells that a missed read creates, here
  // undefined where the previous test saw unset.
  ZRObjectBase* o = ZRObjectBase::AllocPooled(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT);
  RValue* cell = o->GetMemberForRead(Slot("fresh"));
  EXPECT_EQ(cell->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(cell->v64, 0);
  EXPECT_EQ(cell->flags, 0u);
  o->Reclaim(false);
}

// A read takes the first hit on the way from child to parent to grand. So a comes from grand as 1,
// while b comes from parent as 3 and grand's 2 is never seen.
TEST(ObjectMembers, ReadsFollowThePrototypeChainWritesStayOwn) {
  ZRObjectBase* grand = NewStruct();
  ZRObjectBase* parent = NewStruct();
  ZRObjectBase* child = NewStruct();
  parent->SetPrototype(grand);
  child->SetPrototype(parent);
  const int32_t a = Slot("chain_a"), b = Slot("chain_b");
  RValue_AssignReal(grand->GetMemberForWrite(a), 1);
  RValue_AssignReal(grand->GetMemberForWrite(b), 2);
  RValue_AssignReal(parent->GetMemberForWrite(b), 3);  // shadows grand's b

  struct Case {
    int32_t slot;
    double want;
  } cases[] = {{a, 1}, {b, 3}};
  for (const Case& c : cases) EXPECT_EQ(child->GetMemberForRead(c.slot)->val, c.want);
  EXPECT_EQ(child->FindMemberInMap(a), nullptr);  // found on a prototype, nothing added

  // The write makes an own cell in child that shadows the inherited one. Writing through to the
  // prototype would change the value for every object that shares it.
  RValue_AssignReal(child->GetMemberForWrite(a), 10);
  EXPECT_EQ(child->GetMemberForRead(a)->val, 10);
  EXPECT_EQ(grand->GetMemberForRead(a)->val, 1);
  EXPECT_FALSE(grand->HasMember("nothing_here"));
}

TEST(ObjectMembers, NamedSettersAndLookups) {
  ZRObjectBase* s = NewStruct();
  ZRObjectBase* inner = NewStruct();
  ZRObjectBase::AddBool(s, "b", true, 0);
  ZRObjectBase::AddReal(s, "r", 2.5, 7);
  ZRObjectBase::AddInt(s, "i", -3, 0);
  // This value needs more than 32 bits, so it must keep a kind of its own; AddInt, in contrast,
  // stores its number as a real.
  ZRObjectBase::AddInt64(s, "l", int64_t{1} << 40, 0);
  ZRObjectBase::AddString(s, "t", "text", 0);
  RValue v = Real(9);
  ZRObjectBase::AddValue(s, "v", &v, 6);
  ZRObjectBase::AddObject(s, "o", inner, 0);

  // The last argument of each setter ends up in the cell's flags, which the rows with 7 and 6
  // show.
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t flags;
  } cases[] = {{"b", VALUE_BOOL, 0}, {"r", VALUE_REAL, 7}, {"i", VALUE_REAL, 0}, {"l", VALUE_INT64, 0},
               {"t", VALUE_STRING, 0}, {"v", VALUE_REAL, 6}, {"o", VALUE_OBJECT, 0}};
  for (const Case& c : cases) {
    RValue* cell = s->FindMemberByName(c.name);
    ASSERT_NE(cell, nullptr) << c.name;
    EXPECT_EQ(cell->kind, c.kind) << c.name;
    EXPECT_EQ(cell->flags, c.flags) << c.name;
  }
  EXPECT_STREQ(RValue_StringText(s->FindMemberByName("t")), "text");
  EXPECT_EQ(s->FindMemberByName("o")->pObj, inner);
  EXPECT_EQ(s->FindMemberByName("i")->val, -3);
  // Unlike GetMemberForRead, a lookup by name adds nothing on a miss, so the count below stays at
  // the seven members set above.
  EXPECT_EQ(s->FindMemberByName("a name nobody used"), nullptr);
  EXPECT_EQ(s->MemberCount(), 7);
}

TEST(ObjectMembers, PointerReferenceAndSlotSetters) {
  ZRObjectBase* s = NewStruct();
  int anything = 0;
  ZRObjectBase::AddString(s, "p", "replaced", 0);  // the old string is released first
  RValue* p = ZRObjectBase::AddPtr(s, "p", &anything, RVALUE_FLAG_OWNS_PTR | 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, VALUE_PTR);
  EXPECT_EQ(p->ptr, &anything);
  EXPECT_EQ(p->flags, 2u);  // a member never owns an engine pointer
  // The value has bits in both 32-bit halves, so cutting it to an int anywhere on the way would
  // show in v64.
  RValue* r = ZRObjectBase::AddRef(s, "r", (int64_t{0x01000003} << 32) | 5, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, VALUE_REF);
  EXPECT_EQ(r->v64, (int64_t{0x01000003} << 32) | 5);

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // row wraps one setter with its value.
    RValue* (*set)(ZRObjectBase*, int32_t);
    uint32_t kind;
    double value;
  } cases[] = {
      {"sr", [](ZRObjectBase* o, int32_t slot) { return ZRObjectBase::SetSlotReal(o, slot, 1.5, 0); }, VALUE_REAL, 1.5},
      {"si", [](ZRObjectBase* o, int32_t slot) { return ZRObjectBase::SetSlotInt(o, slot, -7, 0); }, VALUE_REAL, -7},
      {"sb", [](ZRObjectBase* o, int32_t slot) { return ZRObjectBase::SetSlotBool(o, slot, true, 0); }, VALUE_BOOL, 1},
  };
  for (const Case& c : cases) {
    RValue* cell = c.set(s, Slot(c.name));
    ASSERT_NE(cell, nullptr) << c.name;
    // The setter returns the member's own cell and not a copy, so a caller may go on changing the
    // member through it.
    EXPECT_EQ(cell, s->FindMemberByName(c.name)) << c.name;
    EXPECT_EQ(cell->kind, c.kind) << c.name;
    // Works for the bool row too, since true is kept as 1.0 in val.
    EXPECT_EQ(cell->val, c.value) << c.name;
  }
  // A null object or a negative slot gives null here, while GetMemberForRead and GetMemberForWrite
  // return a cell even for a bad slot. Callers of the setters must test the result before using
  // it.
  EXPECT_EQ(ZRObjectBase::SetSlotReal(nullptr, Slot("sr"), 1, 0), nullptr);
  EXPECT_EQ(ZRObjectBase::SetSlotReal(s, -1, 1, 0), nullptr);
  EXPECT_EQ(ZRObjectBase::AddPtr(nullptr, "p", nullptr, 0), nullptr);
}

TEST(ObjectMembers, BadSlotIdsNeitherCrashNorStore) {
  ZRObjectBase* s = NewStruct();
  for (int32_t bad : {-1, -5, 0x7FFFFFFF}) {
    // Callers may dereference the result without a test, because a bad slot still yields a cell,
    // one that reads as undefined.
    RValue* r = s->GetMemberForRead(bad);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RValue_Kind(*r), static_cast<uint32_t>(VALUE_UNDEFINED));
    // The 5 goes to a cell outside the object: the next read is undefined again and the member
    // count stays 0.
    RValue_AssignReal(s->GetMemberForWrite(bad), 5);
    EXPECT_EQ(RValue_Kind(*s->GetMemberForRead(bad)), static_cast<uint32_t>(VALUE_UNDEFINED));
  }
  EXPECT_EQ(s->MemberCount(), 0);
}

// ------------------------------------------------------------------ native properties

int g_getterCalls = 0;
// Accessors are plain function pointers and cannot capture, so TestGetter and TestSetter leave
// what they saw in these globals. A test that counts calls must zero g_getterCalls first.
ZRObjectBase* g_getterSelf = nullptr;
int64_t g_getterIndex = 0;
double g_setValue = 0;

// The result is fixed at 42, a number these tests never store as a member, so reading 42 proves
// that the getter ran.
void TestGetter(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  ++g_getterCalls;
  g_getterSelf = reinterpret_cast<ZRObjectBase*>(self);
  g_getterIndex = argc >= 1 ? args[0].v64 : 0;
  RValue_FromReal(&result, 42);
}

void TestSetter(RValue&, CInstance*, CInstance*, int, RValue* args) { g_setValue = args[0].val; }

TEST(ObjectProperties, ReadThroughGetterNotTheProperty) {
  g_getterCalls = 0;
  ZRObjectBase* s = NewStruct();
  ZRObjectBase* prop = ObjectProperty_New(nullptr, TestGetter, TestSetter);
  EXPECT_EQ(prop->m_objectKind, OBJECT_KIND_PROPERTY);
  EXPECT_STREQ(prop->m_className, "Property");
  const int32_t slot = Slot("prop_value");
  RValue* cell = s->GetMemberForWrite(slot);
  // The member's value is the property object itself. GetMemberForRead recognises it and calls the
  // getter instead of returning the object.
  RValue_FromObject(cell, prop);

  RValue* r = s->GetMemberForRead(slot);
  // The getter's result must come back in another cell. Written into the member's own cell, it
  // would replace the property and the next read would no longer call the getter.
  EXPECT_NE(r, cell);
  EXPECT_EQ(r->kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r->val, 42);
  EXPECT_EQ(g_getterCalls, 1);
  EXPECT_EQ(g_getterSelf, s);  // dynamically bound: the reading object
  // Cast to 32 bits first, so the comparison does not depend on how the index was widened to v64.
  EXPECT_EQ(static_cast<int32_t>(g_getterIndex), ARRAY_INDEX_NONE);

  RValue seven = Real(7);
  ObjectProperty_Set(prop, s, &seven, ARRAY_INDEX_NONE);
  EXPECT_EQ(g_setValue, 7);
}

TEST(ObjectProperties, BoundOwnerAndClassPrototypeSelf) {
  g_getterCalls = 0;
  ZRObjectBase* owner = NewStruct();
  ZRObjectBase* reader = NewStruct();
  // The owner given here wins over the object passed to ObjectProperty_Get: the getter sees owner
  // although reader asks, and the index 3 arrives unchanged.
  ZRObjectBase* prop = ObjectProperty_New(owner, TestGetter, nullptr);
  RValue out;
  RValue_SetUndefined(&out);
  ObjectProperty_Get(&out, prop, reader, 3);
  EXPECT_EQ(g_getterSelf, owner);
  EXPECT_EQ(g_getterIndex, 3);

  ZRObjectBase* proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  // Set by hand after allocation, which is enough to make the property code treat this struct as a
  // class prototype.
  proto->m_objectKind = OBJECT_KIND_PROTOTYPE;
  ZRObjectBase* dynamic = ObjectProperty_New(nullptr, TestGetter, nullptr);
  ObjectProperty_Get(&out, dynamic, proto, ARRAY_INDEX_NONE);
  EXPECT_EQ(g_getterCalls, 1);  // a class prototype calls nothing
}

TEST(ObjectProperties, MissingAccessorsRaiseScriptErrors) {
  ZRObjectBase* s = NewStruct();
  ZRObjectBase* none = ObjectProperty_New(nullptr, nullptr, nullptr);
  // Serves two rows: setting fails because there is no setter, and getting with a null self fails
  // because no owner is bound to stand in for it.
  ZRObjectBase* getterOnly = ObjectProperty_New(nullptr, TestGetter, nullptr);
  RValue out;
  RValue_SetUndefined(&out);
  RValue one = Real(1);
  struct Case {
    std::function<void()> run;
    const char* message;
  } cases[] = {
      {[&] { ObjectProperty_Get(&out, none, s, ARRAY_INDEX_NONE); }, "Unable to get property"},
      {[&] { ObjectProperty_Set(getterOnly, s, &one, ARRAY_INDEX_NONE); }, "Unable to set property"},
      {[&] { ObjectProperty_Get(&out, getterOnly, nullptr, ARRAY_INDEX_NONE); },
       "Dynamically bound property called with NULL self"},
  };
  for (const Case& c : cases) {
    const std::string message = ScriptErrorOf(c.run);
    // Searches for the text instead of comparing the whole message, so words around it do not
    // matter.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(ObjectNativeClass, PrototypeMadeOnceAndReadThroughChain) {
  g_getterCalls = 0;
  static ZRObjectBase* holder = nullptr;
  // A static initialiser runs only once. Without this line a repeated run in the same process
  // would find the prototype of the run before.
  holder = nullptr;
  // The row of nulls closes the table, and the count of 2 passed below includes it.
  const NativeProperty props[] = {{"native_speed", TestGetter, TestSetter}, {nullptr, nullptr, nullptr}};
  ZRObjectBase* a = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_SEQUENCE);
  ZRObjectBase* b = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_SEQUENCE);
  // The first call finds holder empty, makes the prototype and stores it there. The second call,
  // for b, finds it and only links to it, so all objects of the class share one prototype.
  a->InitNativeClass(&holder, "Sequence", "SequenceProto", props, 2);
  ZRObjectBase* proto = holder;
  ASSERT_NE(proto, nullptr);
  b->InitNativeClass(&holder, "Sequence", "SequenceProto", props, 2);
  EXPECT_EQ(holder, proto);
  EXPECT_EQ(a->m_prototype, proto);
  EXPECT_EQ(b->m_prototype, proto);
  EXPECT_STREQ(a->m_className, "Sequence");
  EXPECT_STREQ(proto->m_className, "SequenceProto");
  EXPECT_EQ(proto->m_objectKind, OBJECT_KIND_PROTOTYPE);
  EXPECT_EQ(proto->m_prototype, Object_GetPrototype());
  EXPECT_TRUE(a->IsExtensible());
  EXPECT_NE(a->m_getOwnProperty, nullptr);

  // The property lives on the shared prototype, yet the getter receives a: with no bound owner,
  // self is the object the read started from and not the one where the member was found.
  RValue* r = a->GetMemberForRead(Slot("native_speed"));
  EXPECT_EQ(r->val, 42);
  EXPECT_EQ(g_getterSelf, a);
  EXPECT_EQ(proto->FindMemberByName("native_speed")->flags, 0u);

  ZRObjectBase* plain = NewStruct();
  // With no holder there is nowhere to keep a shared prototype; the class name is set all the
  // same.
  plain->InitNativeClass(nullptr, "Plain", nullptr, nullptr, 0);
  EXPECT_STREQ(plain->m_className, "Plain");
}

// ------------------------------------------------------------------ pools and release

TEST(ObjectPools, ReclaimedStructIsReusedWithItsSmallMap) {
  // The pool must be empty here, or AllocPooled could return some older object and the counts and
  // address checks below would not hold.
  ObjectPools_Flush();
  ZRObjectBase* s = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  const int32_t slot = s->m_gcSlot;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(g_GCSlotTable.objects[slot], s);
  RValue str = Str("pooled");
  RefCountedString* rec = str.pRefString;
  ZRObjectBase::AddValue(s, "text", &str, 0);
  // One reference belongs to str and one to the member, so the string outlives the reclaim and its
  // count can still be read.
  EXPECT_EQ(rec->refCount, 2);
  // Changed so that the reuse below can show that the name is cleared; a stale one would make a
  // new struct pass for another class.
  s->m_className = "Custom";

  s->Reclaim(true);
  EXPECT_EQ(rec->refCount, 1);  // the member's reference is gone
  EXPECT_EQ(s->m_gcSlot, -1);
  EXPECT_EQ(g_GCSlotTable.objects[slot], nullptr);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 1);
  ASSERT_NE(s->m_members, nullptr);  // kept for reuse
  EXPECT_EQ(s->m_members->count, 0);

  // Takes the same memory out of the pool. Whatever its former life left behind must be reset:
  // class name, prototype, flags, members and slot, with the new slot count applied.
  ZRObjectBase* again = ZRObjectBase::AllocPooled(3, VALUE_UNSET, OBJECT_KIND_STRUCT);
  EXPECT_EQ(again, s);
  EXPECT_EQ(again->m_slotCount, 3);
  EXPECT_EQ(again->m_className, nullptr);
  EXPECT_EQ(again->m_prototype, nullptr);
  EXPECT_EQ(again->m_flags, OBJECT_FLAG_EXTENSIBLE);
  EXPECT_GE(again->m_gcSlot, 0);
  EXPECT_EQ(again->FindMemberByName("text"), nullptr);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 0);
  // Drops the last reference, so rec must not be read after this line.
  RValue_Free(&str);
  // With false the member map is given up, where true above kept an empty one for reuse.
  again->Reclaim(false);
  EXPECT_EQ(again->m_members, nullptr);
  ObjectPools_Flush();
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 0);
}

TEST(ObjectPools, PlainObjectsOfEveryKindReturnToTheirKindsPool) {
  ObjectPools_Flush();
  const int32_t kinds[] = {OBJECT_KIND_STRUCT,   OBJECT_KIND_ACCESSOR_PAIR, OBJECT_KIND_PROPERTY,
                           OBJECT_KIND_SEQUENCE, OBJECT_KIND_PROTOTYPE,     OBJECT_KIND_ZIP};
  for (int32_t kind : kinds) {
    ZRObjectBase* o = ZRObjectBase::AllocPooled(0, VALUE_UNSET, kind);
    EXPECT_EQ(o->m_objectKind, kind);
    o->Reclaim(true);
    EXPECT_EQ(ObjectPools_Count(kind), 1) << kind;
    // Getting the same address back shows that each kind is served from its own pool.
    EXPECT_EQ(ZRObjectBase::AllocPooled(0, VALUE_UNSET, kind), o) << kind;
    o->Reclaim(true);
  }
  // Subclasses end themselves: nothing of theirs is pooled.
  auto* weak = new CWeakRef();
  weak->Reclaim(true);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_WEAKREF), 0);
  // A kind outside the table is deleted at once.
  ZRObjectBase* odd = ZRObjectBase::AllocPooled(0, VALUE_UNSET, 77);
  // The object must not be used after this, unlike the pooled ones above, which stay readable
  // until the flush.
  odd->Reclaim(true);
  ObjectPools_Flush();
  for (int32_t kind : kinds) EXPECT_EQ(ObjectPools_Count(kind), 0);
}

int g_disposeCalls = 0;
ZRObjectBase* g_disposeSelf = nullptr;
bool g_memberAliveAtDispose = false;

// Looks up payload on the dying object while dispose runs. Finding it with its value of 5 shows
// that members are released after the call and not before, so a dispose method can still use them.
void DisposeFn(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  ++g_disposeCalls;
  g_disposeSelf = reinterpret_cast<ZRObjectBase*>(self);
  RValue* m = g_disposeSelf->FindMemberByName("payload");
  g_memberAliveAtDispose = m != nullptr && m->kind == VALUE_REAL && m->val == 5;
  RValue_SetUndefined(&result);
}

TEST(ObjectRelease, DisposeOnPrototypeRunsOnceBeforeMembersGo) {
  g_disposeCalls = 0;
  ZRObjectBase* proto = NewStruct();
  CScriptRef* fn = Method_New(DisposeFn, nullptr, nullptr);
  // The method sits on the prototype and not on the object, so Reclaim has to look along the chain
  // to find it.
  ZRObjectBase::AddObject(proto, "dispose", fn, 0);
  ZRObjectBase* s = NewStruct();
  s->SetPrototype(proto);
  ZRObjectBase::AddReal(s, "payload", 5, 0);
  s->Reclaim(true);
  EXPECT_EQ(g_disposeCalls, 1);
  EXPECT_EQ(g_disposeSelf, s);
  EXPECT_TRUE(g_memberAliveAtDispose);
  ObjectPools_Flush();
}

TEST(ObjectRelease, DisposeMethodNeedsRunningGameAndSlot) {
  ZRObjectBase* s = NewStruct();
  CScriptRef* fn = Method_New(DisposeFn, nullptr, nullptr);
  ZRObjectBase::AddObject(s, "@@Dispose@@", fn, 0);
  // The whole state is copied because the test changes fields that all objects share, and it is
  // put back at the end.
  const ObjectGCState saved = g_ObjectGC;
  // The two conditions are broken one at a time: first a valid slot without a running game, then a
  // running game without a slot. Only with both in place is the method returned.
  g_ObjectGC.gameRunning = false;
  g_ObjectGC.disposeSlot = Slot("@@Dispose@@");
  EXPECT_EQ(ObjectGC_GetDisposeMethod(s), nullptr);
  g_ObjectGC.gameRunning = true;
  g_ObjectGC.disposeSlot = -1;
  EXPECT_EQ(s->GetDisposeMethod(), nullptr);
  g_ObjectGC.disposeSlot = Slot("@@Dispose@@");
  RValue* m = s->GetDisposeMethod();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->pObj, fn);
  ZRObjectBase::AddReal(s, "@@Dispose@@", 1, 0);
  EXPECT_EQ(s->GetDisposeMethod(), nullptr);  // not a struct or function value
  g_ObjectGC = saved;
}

TEST(ObjectRelease, FreeOnCollectorThreadDefersStringsAndReturnsObject) {
  ObjectPools_Flush();
  ZRObjectBase* s = NewStruct();
  RValue str = Str("deferred");
  RefCountedString* rec = str.pRefString;
  ZRObjectBase::AddValue(s, "name", &str, 0);
  ZRObjectBase::AddReal(s, "n", 1, 0);
  ASSERT_EQ(rec->refCount, 2);
  // The slot is given up on the main thread before the object goes to the other one. From then on
  // the slot table no longer refers to the object being taken apart.
  GC_ReleaseSlot(&g_GCSlotTable, s);

  GCReleaseBatch batch;
  // The join makes the other thread's writes visible here, so the batch and the plain reference
  // count can be read without a lock.
  std::thread([&] { s->ReleaseOnGCThread(true, &batch); }).join();
  EXPECT_EQ(rec->refCount, 2);  // untouched on the collector thread
  // One entry for the string. The real member n holds no reference and so needs no deferred work.
  EXPECT_EQ(batch.deferredCount, 1);
  EXPECT_EQ(batch.deferredFlags[0], 1);
  EXPECT_NE(batch.cellHead, nullptr);
  // Head and tail are the same object: a list of one. It waits there, outside the pool, until the
  // batch is completed.
  EXPECT_EQ(g_GCReturned[OBJECT_KIND_STRUCT].head, s);
  EXPECT_EQ(g_GCReturned[OBJECT_KIND_STRUCT].tail, s);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 0);

  // Finishes on the main thread what the collector thread put off: it drops the string reference
  // (2 becomes 1), empties the list of cells and moves the struct from the returned list into its
  // pool.
  GCReleaseBatch_Complete(&batch);
  EXPECT_EQ(rec->refCount, 1);
  EXPECT_EQ(batch.deferredCount, 0);
  EXPECT_EQ(batch.cellHead, nullptr);
  EXPECT_EQ(g_GCReturned[OBJECT_KIND_STRUCT].head, nullptr);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 1);
  GCReleaseBatch_Destroy(&batch);
  RValue_Free(&str);
  ObjectPools_Flush();
}

TEST(ObjectRelease, DeferredListReportsOtherKinds) {
  RecordingConsole console;
  GCReleaseBatch batch;
  // A real holds no reference, so it has no place on the list. Completing the batch reports it,
  // still resets it to unset, and carries on.
  RValue odd = Real(3);
  PointerFlagList_Add(&batch, &odd, 0);
  GCReleaseBatch_Complete(&batch);
  EXPECT_EQ(console.Text(), "Invalid rval found in decref list\n");
  EXPECT_EQ(odd.kind, static_cast<uint32_t>(VALUE_UNSET));
  GCReleaseBatch_Destroy(&batch);
}

// ------------------------------------------------------------------ slot table

TEST(ObjectSlotTable, NeverHandsOutSlotsInsideTheCollectionRange) {
  // A private table with objects that the runtime's own table never sees.
  GCSlotTable t;
  std::vector<std::unique_ptr<ZRObjectBase>> objs;
  std::vector<int32_t> slots;
  for (int i = 0; i < 40; ++i) {
    objs.push_back(std::make_unique<ZRObjectBase>(0, VALUE_UNSET));
    slots.push_back(GC_RegisterObject(&t, objs.back().get()));
  }
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(t.objects[slots[i]], objs[i].get());
  EXPECT_EQ(t.used, 40);

  // Free every slot of [10, 20) and declare that range collected.
  ZRObjectBase probe(0, VALUE_UNSET);
  // GC_ReleaseSlot works from the slot number stored in the object. So one probe can free ten
  // slots in turn, once its number and the table entry are made to agree.
  for (int32_t s = 10; s < 20; ++s) {
    probe.m_gcSlot = s;
    t.objects[s] = &probe;
    GC_ReleaseSlot(&t, &probe);
  }
  EXPECT_EQ(t.used, 30);
  // The hint names the lowest freed slot: releasing 11 to 19 after 10 does not move it up.
  EXPECT_EQ(t.hint, 10);
  // These bounds are global and apply to a private table as well, so they are put back at the end.
  const int32_t savedLow = g_GCCollectLow, savedHigh = g_GCCollectHigh;
  g_GCCollectLow = 10;
  g_GCCollectHigh = 20;
  // Ten free slots lie in the range and the hint points at the first, yet all 50 registrations
  // must land elsewhere. The range is half open: 10 is inside, 20 is not.
  for (int i = 0; i < 50; ++i) {
    const int32_t s = GC_RegisterObject(&t, &probe);
    ASSERT_GE(s, 0);
    EXPECT_TRUE(s < 10 || s >= 20) << s;
  }
  g_GCCollectLow = 0;
  g_GCCollectHigh = 0;
  // Once the collection is over the skipped slots are found again before the table grows.
  const int32_t capacity = t.capacity;
  while (t.used < t.capacity) ASSERT_GE(GC_RegisterObject(&t, &probe), 0);
  // The table is full at its old capacity, which is possible only if slots 10 to 19 were filled
  // too.
  EXPECT_EQ(t.capacity, capacity);
  for (int32_t s = 10; s < 20; ++s) EXPECT_NE(t.objects[s], nullptr) << s;
  g_GCCollectLow = savedLow;
  g_GCCollectHigh = savedHigh;
  probe.m_gcSlot = -1;
  GCSlotTable_Clear(&t);
}

TEST(ObjectSlotTable, AFreeRangeAcrossTheCollectionRangeGivesItsFirstSlotAboveIt) {
  // The free range left by a compaction runs to the end of the table; while a
  // collection covers its start, the slots inside are given up and the first one
  // above the collection is chosen, then the next.
  GCSlotTable t;
  ZRObjectBase probe(0, VALUE_UNSET);
  // The table does not mind the same object appearing many times, so one probe fills slots 0 to 39
  // in order.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(GC_RegisterObject(&t, &probe), i);
  ASSERT_EQ(t.capacity, 1024);
  const int32_t savedLow = g_GCCollectLow, savedHigh = g_GCCollectHigh;
  // Starts exactly at the next free slot. Slots 40 to 99 are passed over and 100, the first one
  // outside, is given out.
  g_GCCollectLow = 40;
  g_GCCollectHigh = 100;
  EXPECT_EQ(GC_RegisterObject(&t, &probe), 100);
  EXPECT_EQ(GC_RegisterObject(&t, &probe), 101);
  g_GCCollectLow = 0;
  g_GCCollectHigh = 0;
  EXPECT_EQ(GC_RegisterObject(&t, &probe), 102);  // the given-up slots are not in the range any more
  // A collection covering the whole rest of the range: it is dropped, the scans
  // find nothing outside, and the table grows past the collection.
  g_GCCollectLow = 103;
  // The range covers every free slot left and reaches beyond the capacity of 1024. Growing to just
  // any larger size would not do: the table must become big enough to hold slot 2000.
  g_GCCollectHigh = 2000;
  const int32_t s = GC_RegisterObject(&t, &probe);
  EXPECT_EQ(s, 2000);
  EXPECT_GT(t.capacity, 2000);
  g_GCCollectLow = savedLow;
  g_GCCollectHigh = savedHigh;
  GCSlotTable_Clear(&t);
}

TEST(ObjectSlotTable, ReleasedSlotsAreReusedFirst) {
  GCSlotTable t;
  ZRObjectBase a(0, VALUE_UNSET), b(0, VALUE_UNSET), c(0, VALUE_UNSET);
  a.m_gcSlot = GC_RegisterObject(&t, &a);
  b.m_gcSlot = GC_RegisterObject(&t, &b);
  // Kept in a variable because the release sets a.m_gcSlot to -1.
  const int32_t freed = a.m_gcSlot;
  GC_ReleaseSlot(&t, &a);
  EXPECT_EQ(a.m_gcSlot, -1);
  // The new object takes the freed slot and not a third one, which keeps the used part of the
  // table compact.
  EXPECT_EQ(GC_RegisterObject(&t, &c), freed);
  GC_ReleaseSlot(&t, &a);  // no slot: nothing happens
  // Counts b and c. The second release of a must not lower it, or the table would think it has
  // room that it lacks.
  EXPECT_EQ(t.used, 2);
  b.m_gcSlot = -1;
  GCSlotTable_Clear(&t);
}

TEST(ObjectSlotTable, AllocationOffTheMainThreadIsReported) {
  RecordingConsole console;
  ZRObjectBase* o = nullptr;
  // An allocation on the wrong thread is reported but not refused. The join also orders the write
  // to o before the reads below.
  std::thread([&] { o = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT); }).join();
  ASSERT_NE(o, nullptr);
  EXPECT_GE(o->m_gcSlot, 0);  // carries on
  EXPECT_EQ(console.Text(),
            "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n"
            "You are allocating a struct/array on a thread - this can also be caused by putting an object/array "
            "into a data structure (i.e. a ds_map) on a thread\n");
  o->Reclaim(false);
}

TEST(ObjectGenerations, RegistrationWidensSlotRangeWhileCollectorOn) {
  const ObjectGCState saved = g_ObjectGC;
  GCGeneration& gen = g_GCGenerations[2];
  // A reset generation has its low bound at the highest int and its high bound at -1, so the first
  // registration sets both to its own slot.
  GCGeneration_Reset(&gen);
  g_ObjectGC.collectorOn = true;
  g_ObjectGC.allocGeneration = 2;
  ZRObjectBase* o = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  EXPECT_EQ(o->m_generation, 2);
  EXPECT_EQ(o->m_creationEpoch, g_ObjectGC.epoch);
  EXPECT_EQ(gen.lowSlot, o->m_gcSlot);
  EXPECT_EQ(gen.highSlot, o->m_gcSlot);
  ObjectSet_Insert(GCGeneration_RememberedSet(&gen), o, o);
  GCGeneration_RemoveObject(&gen, o);
  // A null object is accepted and changes nothing.
  GCGeneration_RemoveObject(&gen, nullptr);
  EXPECT_EQ(gen.rememberedSet->count, 0);
  GCGeneration_Reset(&gen);
  EXPECT_EQ(gen.lowSlot, 0x7FFFFFFF);
  EXPECT_EQ(gen.highSlot, -1);
  EXPECT_EQ(gen.refShare, 4096.0f);
  EXPECT_EQ(gen.rememberedSet->capacity, 16);
  EXPECT_EQ(gen.rememberedSet->threshold, 9);
  // Put back before the object is reclaimed, so that Reclaim runs with the collector switch as it
  // was before the test.
  g_ObjectGC = saved;
  o->Reclaim(false);
}

// ------------------------------------------------------------------ marking

TEST(ObjectMarking, MarksOncePerEpochAndRespectsGenerations) {
  MiniCollector gc;
  ZRObjectBase* parent = NewStruct();
  ZRObjectBase* child = NewStruct();
  ZRObjectBase::AddObject(parent, "child", child, 0);
  // Set by hand to show that marking clears it on an object found alive.
  parent->m_flags |= OBJECT_FLAG_DISPOSED;
  gc.Mark({parent});
  EXPECT_TRUE(gc.IsMarked(parent));
  EXPECT_TRUE(gc.IsMarked(child));
  EXPECT_EQ(parent->m_markEpoch, g_ObjectGC.epoch);
  EXPECT_EQ(parent->m_flags & OBJECT_FLAG_DISPOSED, 0u);
  EXPECT_FALSE(parent->MarkForGC(nullptr, 0));  // already marked this epoch

  const ObjectGCState saved = g_ObjectGC;
  // A new epoch makes the earlier marks stale. The refusal that follows therefore comes from the
  // generation alone: 3 is above the oldest generation being collected, 0.
  ++g_ObjectGC.epoch;
  g_ObjectGC.oldestGeneration = 0;
  parent->m_generation = 3;
  EXPECT_FALSE(parent->MarkForGC(nullptr, 0));
  g_ObjectGC.markRegardless = true;
  EXPECT_TRUE(parent->MarkForGC(nullptr, 0));
  // The override is used up by one successful mark; left on, it would let later objects pass the
  // generation check too.
  EXPECT_FALSE(g_ObjectGC.markRegardless);  // one shot
  parent->m_generation = 0;
  g_ObjectGC.oldestGeneration = saved.oldestGeneration;

  // The parent was marked again just above, so it takes another epoch before its children can be
  // visited.
  ++g_ObjectGC.epoch;
  // One bit for each slot, rounded up to whole words: a capacity of 1024 gives 32 words, and 33
  // slots would need 2.
  std::vector<uint32_t> bits(static_cast<size_t>(g_GCSlotTable.capacity + 31) / 32);
  EXPECT_TRUE(parent->MarkDirectChildren(bits.data(), g_GCSlotTable.capacity));
  const int32_t cs = child->m_gcSlot;
  // The word is the slot divided by 32 and the bit is the remainder: slot 70 is bit 6 of word 2.
  EXPECT_TRUE((bits[cs >> 5] >> (cs & 31)) & 1u);
  // False because the child was already marked through its parent.
  EXPECT_FALSE(child->MarkSelfOnly(bits.data(), g_GCSlotTable.capacity));
}

TEST(ObjectMarking, UnreachableStructsAreCollected) {
  MiniCollector gc;
  ZRObjectBase* root = NewStruct();
  ZRObjectBase* kept = NewStruct();
  ZRObjectBase* lost = NewStruct();
  ZRObjectBase::AddObject(root, "kept", kept, 0);
  // The shared objects have to be roots as well. Nothing else here leads to them, and the
  // collection would take them together with lost.
  std::vector<ZRObjectBase*> roots = SharedRoots();
  roots.push_back(root);
  gc.Collect(roots);
  EXPECT_GE(root->m_gcSlot, 0);
  EXPECT_GE(kept->m_gcSlot, 0);
  // Readable because a collected struct stays in the pool until the flush below.
  EXPECT_EQ(lost->m_gcSlot, -1);  // reclaimed into the pool
  ObjectPools_Flush();
}

TEST(ObjectGlobals, GlobalStructHoldsTheKeepAliveContainer) {
  // The argument becomes the global struct's slot count.
  Object_CreateGlobals(12);
  ASSERT_NE(g_GlobalStruct, nullptr);
  ASSERT_NE(g_KeepAliveContainer, nullptr);
  EXPECT_EQ(g_GlobalStruct->m_slotCount, 12);
  EXPECT_EQ(g_GlobalStruct->m_prototype, Object_GetPrototype());
  // The container is an ordinary member of the global struct, so whatever keeps that struct alive
  // also keeps the container and the shared objects in it.
  RValue* c = g_GlobalStruct->FindMemberByName("@@ObjectContainer@@");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pObj, g_KeepAliveContainer);
  EXPECT_EQ(c->flags, 0u);
  ZRObjectBase* proto = Object_GetPrototype();
  EXPECT_STREQ(proto->m_className, "Object");
  EXPECT_EQ(proto->m_objectKind, OBJECT_KIND_PROTOTYPE);
  // The end of every chain that leads here; a lookup stops at this null.
  EXPECT_EQ(proto->m_prototype, nullptr);
  EXPECT_NE(proto->FindMemberByName("toString"), nullptr);
  for (ZRObjectBase* shared : SharedRoots()) EXPECT_TRUE(g_KeepAliveContainer->Contains(shared));
  Object_ReleaseGlobals();
  EXPECT_EQ(g_GlobalStruct, nullptr);
}

}  // namespace

namespace {

// ------------------------------------------------------------------ default property callbacks

TEST(ObjectPropertyCallbacks, DefineRespectsAttributesAndExtensibility) {
  ZRObjectBase* s = NewStruct();
  RValue v = Real(1);
  v.flags = MEMBER_WRITABLE | MEMBER_CONFIGURABLE | MEMBER_ENUMERABLE;
  // The rows depend on their order. The first creates cb_open, the second redefines it with flags
  // 0, and the next two then meet a locked member. The result is 1 for defined, 0 for refused, and
  // 2 for refused when an error was asked for.
  struct Step {
    const char* name;
    uint32_t flags;
    bool extensible;
    bool throwFlag;
    int32_t want;
  } steps[] = {
      {"cb_open", 7, true, false, 1},      // new member
      {"cb_open", 0, true, false, 1},      // still writable: redefined, now locked
      {"cb_open", 7, true, false, 0},      // locked member refused
      {"cb_open", 7, true, true, 2},       // refused with an error requested
      {"cb_new", 7, false, false, 0},      // not extensible
      {"cb_new", 7, false, true, 2},
  };
  for (const Step& st : steps) {
    if (st.extensible)
      s->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    else
      s->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    v.flags = st.flags;
    EXPECT_EQ(s->m_defineOwnProperty(s, st.name, &v, st.throwFlag), st.want) << st.name << " " << st.flags;
  }
  // Still 0, the flags from the second row: the refused calls must leave the member as it was.
  EXPECT_EQ(s->FindMemberByName("cb_open")->flags, 0u);
  EXPECT_FALSE(s->HasMember("cb_new"));
  EXPECT_EQ(s->m_defineOwnProperty(nullptr, "x", &v, true), 2);
}

TEST(ObjectPropertyCallbacks, GetOwnAndDelete) {
  ZRObjectBase* s = NewStruct();
  // The configurable flag is what allows the deletion below; cb_fixed lacks it and stays.
  ZRObjectBase::AddReal(s, "cb_gone", 3, MEMBER_CONFIGURABLE);
  ZRObjectBase::AddReal(s, "cb_fixed", 4, 0);
  RValue out;
  s->m_getOwnProperty(s, &out, "cb_gone");
  EXPECT_EQ(out.val, 3);
  s->m_getOwnProperty(s, &out, "toString");  // own only: the prototype's is not seen
  EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_UNSET));

  // Deleting a member that never existed counts as done, so cb_never gives true just like cb_gone.
  // False is left for a member that is still there afterwards.
  struct Case {
    const char* name;
    bool done;
    bool present;
  } cases[] = {{"cb_gone", true, false}, {"cb_fixed", false, true}, {"cb_never", true, false}};
  for (const Case& c : cases) {
    RValue result;
    s->m_deleteProperty(s, &result, c.name, false);
    EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_EQ(result.val, c.done ? 1.0 : 0.0) << c.name;
    EXPECT_EQ(s->HasMember(c.name), c.present) << c.name;
  }
}

TEST(ObjectMarking, RootValuesQueueTheirObjects) {
  MiniCollector gc;
  gc.Mark({});
  std::vector<ZRObjectBase*> queued;
  // Static because the callback is a plain function pointer: its lambda cannot capture queued and
  // has to reach it through this pointer.
  static std::vector<ZRObjectBase*>* sink = nullptr;
  sink = &queued;
  g_ObjectGC.pushForMark = [](ZRObjectBase* o, ZRObjectBase* container) {
    EXPECT_EQ(container, nullptr);
    sink->push_back(o);
  };
  ZRObjectBase* s = NewStruct();
  auto* holder = new GCArrayThing();
  RValue values[4];
  values[0] = Obj(s);
  values[1].pObj = s;
  values[1].kind = VALUE_ACCESSOR;
  values[2].pRefArray = holder->m_array;
  values[2].kind = VALUE_ARRAY;
  values[3] = Real(1);
  // Four values give three entries. The object and accessor values both queue s, so duplicates are
  // not filtered at this step; the array queues the object it belongs to; the real queues nothing.
  for (const RValue& v : values) MarkValueRoot(&v);
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0], s);
  EXPECT_EQ(queued[1], s);
  EXPECT_EQ(queued[2], holder);
  holder->Reclaim(true);
}

TEST(ObjectRelease, SubclassesEndThemselvesOnTheCollectorThread) {
  GCReleaseBatch batch;
  CScriptRef* fn = Method_New(nullptr, nullptr, nullptr);
  auto* box = new GCObjectContainer();
  auto* weak = new CWeakRef();
  for (ZRObjectBase* o : {static_cast<ZRObjectBase*>(fn), static_cast<ZRObjectBase*>(box),
                          static_cast<ZRObjectBase*>(weak)}) {
    // PreFree and the slot release happen on the main thread first, and only the rest runs on the
    // collector thread. Each thread is joined before the next object, so the batch has one user at
    // a time.
    o->PreFree();
    GC_ReleaseSlot(&g_GCSlotTable, o);
    // After this the object may be gone, so none of the three pointers is used again.
    std::thread([&] { o->ReleaseOnGCThread(true, &batch); }).join();
  }
  for (int32_t kind : {OBJECT_KIND_FUNCTION, OBJECT_KIND_CONTAINER, OBJECT_KIND_WEAKREF})
    EXPECT_EQ(g_GCReturned[kind].head, nullptr);
  GCReleaseBatch_Complete(&batch);
  GCReleaseBatch_Destroy(&batch);
}

}  // namespace

namespace {

TEST(ObjectMembers, CollidingSlotsReadAndWriteTheirOwnCells) {
  ZRObjectBase* s = NewStruct();
  // The ids run from 100000 to 102496 (100000 + 64 x 39), enough of them to make the map grow
  // while they collide.
  constexpr int kCount = 40;
  // Every slot id shares its low six bits: they all want the same home entry.
  for (int i = 0; i < kCount; ++i) RValue_AssignReal(s->GetMemberForWrite(100000 + 64 * i), i);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(s->GetMemberForRead(100000 + 64 * i)->val, i) << i;
    // Reading and writing must reach the same cell; a write that missed it among the collisions
    // would add a second one for the same id.
    EXPECT_EQ(s->GetMemberForWrite(100000 + 64 * i), s->GetMemberForRead(100000 + 64 * i)) << i;
  }
  EXPECT_EQ(s->MemberCount(), kCount);
  EXPECT_EQ(s->m_members->count, kCount);
}

}  // namespace

namespace {

// Leaves dispose through a script error instead of a return, in the middle of the release.
void ThrowingDispose(RValue&, CInstance*, CInstance*, int, RValue*) { ZRError("dispose failed"); }

TEST(ObjectRelease, ScriptErrorInDisposeStillFreesTheStruct) {
  ObjectPools_Flush();
  ZRObjectBase* s = NewStruct();
  ZRObjectBase::AddObject(s, "dispose", Method_New(ThrowingDispose, nullptr, nullptr), 0);
  // The error reaches the caller, but only after the release is complete: the slot is given up,
  // the members are gone and the struct is in the pool exactly once.
  const std::string message = ScriptErrorOf([&] { s->Reclaim(true); });
  EXPECT_NE(message.find("dispose failed"), std::string::npos) << message;
  EXPECT_EQ(s->m_gcSlot, -1);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 1);
  EXPECT_EQ(s->FindMemberByName("dispose"), nullptr);
  // Comes last because the checks above still read s, which lives in the pool by now.
  ObjectPools_Flush();
}

}  // namespace
