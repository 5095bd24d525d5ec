// The leak checker against the young heap: a program of its own, linked with the
// checker's runtime while the libraries are built as the game builds them (so
// the young heap cannot tell from its compile flags that a checker is watching,
// as in the fuzz targets). Failing runs make exception structs in the young
// heap; their member maps are referenced only from the young blocks, which the
// checker must scan: before any collection, after young sweeps (freed cells keep
// their emptied small maps), and after full collections that hand pages back.
#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>

#include <string>

#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/YoungHeap.h"
#include "tests/DU_Vodire/Files/Code/vm_test_util.h"

namespace {

using vmtest::Value;
using vmtest::VMTest;

struct YoungHeapLeaks : VMTest {
  void SetUp() override {
    VMTest::SetUp();
    GC_Init();
    GC_RememberGlobalStruct(g_GlobalStruct);
    ASSERT_TRUE(Load(R"(
.code inner
.script inner
  push.s "deep trouble"
  conv.s.v
  call test_fail 1
  ret.v
.code uncaught
.script uncaught
  call inner 0
  ret.v
.code caught
  push.i -1
  conv.i.v
  push.i @handler
  conv.i.v
  call @@try_hook@@ 2
  popz.v
  call inner 0
  popz.v
  pushi 0
  conv.i.v
  ret.v
handler:
  call @@try_unhook@@ 0
  popz.v
  ret.v
)"));
  }
  void TearDown() override {
    RValue_Free(&g_ScriptPendingException);
    RValue_SetUndefined(&g_ScriptPendingException);
    g_ScriptExceptionPending = false;
    VMTest::TearDown();
  }

  // One failing run: the error leaves the run, or is caught and its exception
  // struct kept in a global member (`keep`), where it ages and is promoted.
  void FailingRun(int32_t i, int32_t keep) {
    Value r;
    if (i % 2 == 0) {
      EXPECT_NE(RunError("uncaught", &r.v), "");
      RValue_Free(&g_ScriptPendingException);
      RValue_SetUndefined(&g_ScriptPendingException);
      g_ScriptExceptionPending = false;
      g_ErrorSeen = false;
      return;
    }
    Run("caught", &r.v);
    ASSERT_EQ(RValue_Kind(r.v), VALUE_OBJECT);
    if (keep >= 0) {
      GC_PushContainer(g_GlobalStruct);
      RValue_AssignValue(g_GlobalStruct->GetOrAddSlot(400000 + keep), &r.v);
      GC_PopContainers(1);
    }
  }
};

TEST_F(YoungHeapLeaks, MembersOfYoungExceptionStructsStayReachableThroughEveryCollection) {
  // Young, never collected: the maps are held by live cells alone.
  for (int32_t i = 0; i < 400; ++i) FailingRun(i, -1);
  ASSERT_GT(YoungHeap_GetStats().young, 100) << "the exception structs were not made in the young heap";
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);

  // Young sweeps between runs, some structs kept for a while and dropped again;
  // then full collections, which promote, free and hand free blocks back.
  for (int32_t round = 0; round < 6; ++round) {
    for (int32_t i = 0; i < 3000; ++i) {
      FailingRun(i, i % 7 == 1 ? (i / 7) % 32 : -1);
      if (i % 100 == 99) GC_Collect(0);
    }
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "after young sweeps, round " << round;
    if (round % 2 == 1) {
      for (int32_t k = 0; k < 32; ++k) {
        RValue* kept = g_GlobalStruct->GetOrAddSlot(400000 + k);
        RValue_Free(kept);
        RValue_SetUndefined(kept);
      }
      GC_CollectAll();
      EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "after a full collection, round " << round;
    }
  }
  GC_CollectAll();
  GC_CollectAll();
  EXPECT_GT(YoungHeap_GetStats().released, 10000);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

// A large drop: the free blocks above the reserve give their pages back, and the
// emptied small maps their dead cells kept must be freed first (nothing else
// points at them once the pages read zeros).
TEST_F(YoungHeapLeaks, BlocksThatGiveTheirPagesBackFreeTheMapsTheirCellsKept) {
  for (int32_t i = 0; i < 200 * kYoungObjectsPerBlock; ++i) {
    ZRObjectBase* o = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    ZRObjectBase::SetSlotReal(o, 150001, i, 0);
    ZRObjectBase::SetSlotReal(o, 150002, 0.5, 0);
  }
  const YoungHeapStats before = YoungHeap_GetStats();
  ASSERT_GE(before.young, 200 * kYoungObjectsPerBlock);
  GC_CollectAll();
  const YoungHeapStats after = YoungHeap_GetStats();
  EXPECT_LT(after.committedFreeBlocks, after.freeBlocks) << "no block gave its pages back";
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  // The blocks are used again: the new objects start without a stale map.
  for (int32_t i = 0; i < 200 * kYoungObjectsPerBlock; ++i) {
    ZRObjectBase* o = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    EXPECT_EQ(o->FindMemberInMap(150001), nullptr);
    ZRObjectBase::SetSlotReal(o, 150003, i, 0);
  }
  GC_CollectAll();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

}  // namespace
