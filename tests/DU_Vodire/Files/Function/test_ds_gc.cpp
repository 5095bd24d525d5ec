// The collector proxy of data structures: values held only by a structure
// survive collections, a cleared or destroyed structure lets them go, and the
// proxy marks every kind's live values.
#include "DU_Vodire/Files/Function/test_ds_util.h"
#include "DU_Vodire/Platform/GCInternal.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

using namespace dstest;

// Runs the real collector against the built-in calls. SetUp readies the tables first, then the
// collector and its global objects; each test makes structs that only a structure holds, forces a
// full collection and asks Alive() which of them survived.
class DsCollector : public DsTest {
 public:
  void SetUp() override {
    DsTest::SetUp();
    GC_ResetForTests();
    GC_SetThreadedSweep(false);
    // The globals and the struct prototype are created under generation 4, and the setting returns
    // to 0 before the tests allocate their own objects.
    GC_SetAllocGeneration(4);
    Object_CreateGlobals(0);
    Struct_GetPrototype();
    GC_SetAllocGeneration(0);
    g_ObjectGC.gameRunning = true;
  }
  void TearDown() override {
    // Structures go before the globals, since their proxies sit in g_KeepAliveContainer. The base
    // TearDown resets the tables once more, so the reset has to work on empty tables.
    DS_ResetForTests();
    g_ObjectGC.gameRunning = false;
    GC_ReleaseGlobals();
    GC_CollectAll();
    GC_ResetForTests();
    DsTest::TearDown();
  }
  static bool Alive(const ZRObjectBase* o) {
    // An object counts as alive while the slot it names still points back at it. The range test
    // comes first so the table is not indexed with a bad slot.
    return o->m_gcSlot >= 0 && o->m_gcSlot < g_GCSlotTable.capacity && g_GCSlotTable.objects[o->m_gcSlot] == o;
  }
  // A struct nobody else holds once the returned value is dropped.
  static ZRObjectBase* LooseStruct(Val* out) {
    Struct_New(&out->v);
    return out->v.pObj;
  }
};

TEST_F(DsCollector, ListHoldsItsStructUntilCleared) {
  Val list = Ds("ds_list_create", {});
  ZRObjectBase* obj;
  {
    // The inner block drops s, leaving the list as the only holder by the time of the collection.
    Val s;
    obj = LooseStruct(&s);
    Ds("ds_list_add", {list, s});
  }
  CDS_List* l = g_DsLists.Get(IndexOf(list));
  ASSERT_NE(l->m_proxy, nullptr);
  // Kept aside because clearing the list sets l->m_proxy to null.
  DS_GCProxy* proxy = l->m_proxy;
  EXPECT_EQ(proxy->m_objectKind, OBJECT_KIND_CONTAINER);
  EXPECT_TRUE(g_KeepAliveContainer->Contains(proxy));
  GC_CollectAll();
  EXPECT_TRUE(Alive(obj));
  Ds("ds_list_clear", {list});
  EXPECT_EQ(l->m_proxy, nullptr);
  // The detached proxy is inspected before the next collection, which may take it.
  EXPECT_EQ(proxy->m_dsKind, -1);
  EXPECT_FALSE(g_KeepAliveContainer->Contains(proxy));
  GC_CollectAll();
  EXPECT_FALSE(Alive(obj));
}

TEST_F(DsCollector, EveryKindKeepsItsValuesAlive) {
  std::vector<ZRObjectBase*> objects;
  // Records the bare pointer and returns the holding Val. That temporary ends with the statement
  // that uses it, so seven structs end up held by structures alone.
  auto Loose = [&]() {
    Val s;
    objects.push_back(LooseStruct(&s));
    return s;
  };
  Val map = Ds("ds_map_create", {});
  Ds("ds_map_add", {map, Loose(), Loose()});  // key and value
  Val stack = Ds("ds_stack_create", {});
  Ds("ds_stack_push", {stack, Loose()});
  Val queue = Ds("ds_queue_create", {});
  Ds("ds_queue_enqueue", {queue, Loose()});
  Val pq = Ds("ds_priority_create", {});
  Ds("ds_priority_add", {pq, Loose(), Loose()});
  Val grid = Ds("ds_grid_create", {N(2), N(2)});
  Ds("ds_grid_set", {grid, N(1), N(1), Loose()});
  // Shares the structs of the first map, so both maps must let go before the last check can pass.
  Val copy = Ds("ds_map_create", {});
  Ds("ds_map_copy", {copy, map});
  GC_CollectAll();
  for (ZRObjectBase* o : objects) EXPECT_TRUE(Alive(o));
  DS_FreeAll();
  GC_CollectAll();
  for (ZRObjectBase* o : objects) EXPECT_FALSE(Alive(o));
}

TEST_F(DsCollector, ArraysReadFromTextAreHeld) {
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_add", {list, A({N(1), N(2)})});
  Val text = Ds("ds_list_write", {list});
  Val back = Ds("ds_list_create", {});
  Ds("ds_list_read", {back, text});
  ASSERT_NE(g_DsLists.Get(IndexOf(back))->m_proxy, nullptr);
  GC_CollectAll();
  Val element = Ds("ds_list_find_value", {back, N(0)});
  EXPECT_EQ(Numbers(element), (std::vector<double>{1, 2}));
}

}  // namespace
