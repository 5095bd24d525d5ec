// The instance layer scripts run with: made on first use, alive through the
// collections of the room (only the layers' pointer refers to it) and let go
// when the room ends.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "tests/common/runner_collector.h"

namespace {

// Whether the collector's slot table still holds the object (read through the
// table, never through the object, which may be gone). The whole table is
// searched: a full collection compacts it, so an object that survives moves to
// a lower slot whenever objects of earlier tests in this process left holes.
bool Registered(const ZRObjectBase* object) {
  for (int32_t i = 0; i < g_GCSlotTable.capacity; ++i)
    if (g_GCSlotTable.objects[i] == object) return true;
  return false;
}

TEST(LayerScriptInstance, SurvivesCollectionsUntilTheRoomEnds) {
  // A room of an earlier test in this process may have left its instance and
  // the collector's globals behind: start from a collector of this test's own.
  Layer_EndRoom(nullptr);
  GC_ReleaseGlobals();
  GC_CollectAll();
  GC_ResetForTests();
  test_common::StartCollectorAsRunner();
  CInstance* instance = Layer_GetScriptInstance();
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(Registered(instance));
  GC_CollectAll();
  GC_CollectAll();
  ASSERT_TRUE(Registered(instance));
  EXPECT_EQ(Layer_GetScriptInstance(), instance);
  Layer_EndRoom(nullptr);
  GC_CollectAll();
  EXPECT_FALSE(Registered(instance));
  GC_ReleaseGlobals();
  GC_CollectAll();
}

}  // namespace
