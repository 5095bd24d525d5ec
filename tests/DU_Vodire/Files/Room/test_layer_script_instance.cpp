// The instance layer scripts run with: made on first use, alive through the
// collections of the room (only the layers' pointer refers to it) and let go
// when the room ends.
#include <gtest/gtest.h>

#include <string>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "tests/common/runner_collector.h"
#include "tests/common/test_values.h"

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

// A room copy (a live room made from its template, a template copied at run
// time) makes the instance once one of its layers has a script, and only then.
TEST(LayerScriptInstance, ACopiedRoomHasItOnceALayerHasAScript) {
  Layer_EndRoom(nullptr);
  struct Case {
    bool begin, end;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << c.begin << c.end);
    CRoom source;
    Layer_Create(&source, 100, "plain");
    CLayer* scripted = Layer_Create(&source, 200, "scripted");
    RValue script = test_common::Real(3);
    if (c.begin) Layer_SetBeginScript(scripted, &script);
    if (c.end) Layer_SetEndScript(scripted, &script);
    ASSERT_EQ(Layer_ScriptInstance(), nullptr);
    CRoom copy;
    CRoom::Assign(&copy, &source, true, false);
    CInstance* instance = Layer_ScriptInstance();
    EXPECT_EQ(instance != nullptr, c.begin || c.end);
    if (instance != nullptr) {
      EXPECT_EQ(instance->m_id, 0);
      EXPECT_EQ(instance->m_object, nullptr) << "an instance of no object";
      EXPECT_EQ(Layer_GetScriptInstance(), instance) << "one instance for every layer";
    }
    Layer_EndRoom(nullptr);
    EXPECT_EQ(Layer_ScriptInstance(), nullptr);
  }
}

}  // namespace

namespace {

// A copy over a room that is cleared first lets go of the room's own caption and
// creation code name; before, clearing only forgot them. Many copies in a row
// must leave the manager's live bytes where they were (every block large, so
// the count sees each text).
TEST(RoomCopy, ACopyThatClearsFirstFreesTheOldTexts) {
  const bool bypass = MemoryManager::PoolBypass();
  MemoryManager::SetPoolBypass(true);
  Layer_EndRoom(nullptr);
  const std::string oldText(400, 'x');
  for (const char* caption : {static_cast<const char*>(nullptr), "new caption"}) {
    SCOPED_TRACE(caption != nullptr ? caption : "(none)");
    CRoom source;
    source.m_caption = caption != nullptr ? ZRStrDup(caption) : nullptr;
    CRoom copy;
    const auto copyOnce = [&] {
      MM_FREE(copy.m_caption);  // what the last copy gave it
      MM_FREE(copy.m_creationCodeName);
      copy.m_caption = ZRStrDup(oldText.c_str());
      copy.m_creationCodeName = ZRStrDup(oldText.c_str());
      CRoom::Assign(&copy, &source, true, false);
      Layer_EndRoom(nullptr);
    };
    copyOnce();  // first use of anything the copy grows
    const int64_t before = MemoryManager::CurrentLargeBytes();
    constexpr int kCopies = 100;
    for (int i = 0; i < kCopies; ++i) copyOnce();
    // Forgetting the two texts would keep 800 bytes a copy.
    EXPECT_LT(MemoryManager::CurrentLargeBytes() - before, 4096);
    if (caption != nullptr)
      EXPECT_STREQ(copy.m_caption, caption);
    else
      EXPECT_EQ(copy.m_caption, nullptr);
  }
  MemoryManager::SetPoolBypass(bypass);
}

}  // namespace
