// The instance record: defaults, the object link and detaching (out of the
// collision index and the object's lists) with the world's release that does
// it, the shared prototype, motion and image setters, alarms and
// path state, the saved form and its reader, and the collision geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_table.h"
#include "tests/common/recording_console.h"
#include "tests/common/test_values.h"
#include "tests/DU_Vodire/Platform/test_object_common.h"

using namespace objtest;

namespace {

// A small world: objects of the object table (made on demand) and sprites of
// the sprite table, both freed at the end, and a log the skeleton and physics
// stand-ins write to.
struct FakeWorld {
  std::vector<std::string> log;
  static FakeWorld* current;

  // The object of an index (visible, no sprite, no mask until the test says otherwise).
  CObject* Object(int32_t index) {
    CObject* o = ObjectTable_Find(index);
    return o != nullptr ? o : Object_AddForTest(index, ("object" + std::to_string(index)).c_str(), -1);
  }

  FakeWorld() {
    current = this;
    Sprite_FreeAll();
  }
  ~FakeWorld() {
    Object_FreeAll();
    Sprite_FreeAll();
    current = nullptr;
  }
  test_common::RecordingConsole console;  // what the instance reports
};
FakeWorld* FakeWorld::current = nullptr;

// Instances waiting on the collision index's bounding-box queue.
int32_t BoxQueued() { return Collision_GetStats().bboxQueued; }

// ------------------------------------------------------------------ defaults

TEST(InstanceRecord, NewInstanceDefaults) {
  FakeWorld world;
  auto* inst = new CInstance(10.0f, 20.0f, 100007, 3, false);
  EXPECT_EQ(inst->m_objectKind, OBJECT_KIND_INSTANCE);
  EXPECT_EQ(inst->m_id, 100007);
  EXPECT_EQ(inst->m_objectIndex, 3);
  struct Field {
    const char* name;
    double actual;
    double expected;
  } fields[] = {
      {"x", inst->m_x, 10},           {"y", inst->m_y, 20},
      {"xstart", inst->m_xstart, 10}, {"ystart", inst->m_ystart, 20},
      {"xprevious", inst->m_xprevious, 10}, {"yprevious", inst->m_yprevious, 20},
      {"gravity_direction", inst->m_gravityDirection, 270}, {"image_alpha", inst->m_alpha, 1},
      {"image_blend", static_cast<double>(inst->m_blend), 0xFFFFFF}, {"image_xscale", inst->m_xscale, 1},
      {"image_yscale", inst->m_yscale, 1}, {"image_speed", inst->m_imageSpeed, 1},
      {"image_index", inst->m_imageIndex, 0}, {"image_angle", inst->m_angle, 0},
      {"speed", inst->m_speed, 0},     {"direction", inst->m_direction, 0},
      {"layer", static_cast<double>(inst->m_layer), -1},
      {"collision word", static_cast<double>(inst->m_collisionWord), 2},
      {"frame count seen", inst->m_frameCountSeen, -1},
      {"collision index", static_cast<double>(inst->m_collisionIndex), -1},
      {"depth", inst->m_depth, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(inst->m_alarms[i], -1) << "alarm " << i;
  EXPECT_EQ(inst->m_destroyWords[0], -1);
  EXPECT_EQ(inst->m_destroyWords[1], -1);
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_DRAWN_BY_SEQUENCE));
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
  EXPECT_EQ(inst->m_pathState, nullptr);
  EXPECT_GE(inst->m_gcSlot, 0);
  inst->Detach();
  delete inst;
}

TEST(InstanceRecord, TakesFlagsSpriteAndMaskFromItsObject) {
  FakeWorld world;
  CObject* object = world.Object(2);
  object->flags = OBJECT_FLAG_NEW | OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT;
  object->spriteIndex = 4;
  object->maskIndex = 9;
  auto* inst = new CInstance(0, 0, 100000, 2, true);
  EXPECT_FALSE(inst->HasFlag(INSTANCE_FLAG_VISIBLE));
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_SOLID));
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_PERSISTENT));
  EXPECT_EQ(inst->m_spriteIndex, 4);
  EXPECT_EQ(inst->m_maskIndex, 9);
  EXPECT_STREQ(inst->ObjectName(), "object2");
  EXPECT_EQ(object->instances.count, 1);
  EXPECT_EQ(object->familyInstances.count, 1);
  // A solid instance whose shape changed waits in the collision index.
  const int32_t queued = BoxQueued();
  inst->MarkShapeChanged();
  EXPECT_EQ(BoxQueued(), queued + 1);
  inst->Detach();
  // Out of the collision index and the object's lists.
  EXPECT_EQ(BoxQueued(), queued);
  EXPECT_EQ(object->instances.count, 0);
  EXPECT_EQ(object->familyInstances.count, 0);
  EXPECT_EQ(inst->m_object, nullptr);
  delete inst;  // the record's own parts only
  EXPECT_EQ(BoxQueued(), queued);
}

// A changed shape always marks the box dirty; the instance joins the box queue
// where the index may hold it (its object collides or is tracked, or it is
// solid) and the tree queue where its object collides.
TEST(InstanceRecord, AChangedShapeQueuesTheInstanceWhereTheIndexMayHoldIt) {
  FakeWorld world;
  struct Case {
    uint32_t objectFlags;
    int32_t boxQueued, treeQueued;
  };
  const Case cases[] = {
      {0, 0, 0},
      {OBJECT_FLAG_SOLID, 1, 0},
      {OBJECT_FLAG_COLLIDES, 1, 1},
      {OBJECT_FLAG_TRACKED, 1, 0},
      {OBJECT_FLAG_COLLIDES | OBJECT_FLAG_SOLID, 1, 1},
  };
  int32_t index = 10;
  for (const Case& c : cases) {
    CObject* object = world.Object(index);
    object->flags |= c.objectFlags;
    auto* inst = new CInstance(0, 0, 100100 + index, index, true);
    inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
    const CollisionStats before = Collision_GetStats();
    inst->MarkShapeChanged();
    const CollisionStats after = Collision_GetStats();
    EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) << c.objectFlags;
    EXPECT_EQ(after.bboxQueued - before.bboxQueued, c.boxQueued) << c.objectFlags;
    EXPECT_EQ(after.treeQueued - before.treeQueued, c.treeQueued) << c.objectFlags;
    inst->Detach();
    EXPECT_EQ(Collision_GetStats().bboxQueued, before.bboxQueued) << c.objectFlags;
    EXPECT_EQ(Collision_GetStats().treeQueued, before.treeQueued) << c.objectFlags;
    delete inst;
    ++index;
  }
}

TEST(InstanceRecord, TheWorldsReleaseDetachesBeforeTheCollectorTakesIt) {
  // The record's destructor does no more than free its own parts: the release
  // is what takes a world instance off the collision index and its object's lists.
  FakeWorld world;
  CObject* object = world.Object(6);
  object->flags |= OBJECT_FLAG_SOLID;
  const int32_t queued = BoxQueued();
  CInstance* kept = World_MakeInstance(0, 0, 100070, 6);
  CInstance* gone = World_MakeInstance(5, 5, 100071, 6);
  for (CInstance* i : {kept, gone}) i->MarkShapeChanged();
  ASSERT_EQ(BoxQueued(), queued + 2);
  ASSERT_EQ(object->instances.count, 2);
  World_ReleaseInstance(gone);
  EXPECT_TRUE(gone->HasFlag(INSTANCE_FLAG_DESTROYED));
  EXPECT_EQ(Instance_Find(100071), nullptr);
  EXPECT_EQ(BoxQueued(), queued + 1);
  EXPECT_EQ(object->instances.count, 1);
  EXPECT_EQ(object->familyInstances.count, 1);
  EXPECT_EQ(gone->m_object, nullptr);
  EXPECT_EQ(Instance_Find(100070), kept);
  World_ReleaseInstance(kept);
  EXPECT_EQ(BoxQueued(), queued);
  EXPECT_EQ(object->instances.count, 0);
  // What the collector does with a released record: nothing of the world is left to touch.
  for (CInstance* i : {kept, gone}) {
    i->PreFree();
    i->Free(false);
  }
  EXPECT_EQ(BoxQueued(), queued);
}

TEST(InstanceRecord, WithoutLinkNothingIsAdded) {
  FakeWorld world;
  CObject* object = world.Object(1);
  auto* inst = new CInstance(0, 0, 100000, 1, false);
  EXPECT_EQ(object->instances.count, 0);
  EXPECT_EQ(inst->m_object, object);
  inst->Detach();
  delete inst;
}

TEST(InstanceRecord, TemporaryInstanceWithoutObjectTable) {
  // The caller context of the extension finaliser: position 0, id 0, object 0.
  CInstance temp(0, 0, 0, 0, false);
  EXPECT_EQ(temp.m_object, nullptr);
  EXPECT_EQ(temp.m_spriteIndex, -1);
  EXPECT_STREQ(temp.ObjectName(), "<undefined>");
}

TEST(InstanceRecord, DetachTakesItOffAndTheCollectorPathClearsWeakReferences) {
  FakeWorld world;
  CObject* object = world.Object(5);
  auto* inst = new CInstance(0, 0, 100001, 5, true);
  CWeakRef* ref = WeakRef_Create(inst);
  ASSERT_EQ(ref->m_target, inst);
  const int32_t queued = BoxQueued();
  inst->SetFlag(INSTANCE_FLAG_SOLID, true);
  inst->MarkShapeChanged();
  ASSERT_EQ(BoxQueued(), queued + 1);
  inst->Detach();
  EXPECT_EQ(BoxQueued(), queued);  // out of the collision index
  EXPECT_EQ(object->instances.count, 0);
  inst->Detach();  // a second call finds nothing left
  EXPECT_EQ(BoxQueued(), queued);
  EXPECT_EQ(object->instances.count, 0);
  EXPECT_EQ(ref->m_target, inst);
  inst->PreFree();
  EXPECT_EQ(ref->m_target, nullptr);
  inst->Free(false);
  EXPECT_EQ(BoxQueued(), queued);
  ref->Free(false);
}

TEST(InstanceRecord, MembersLiveInTheMemberMapAndShareThePrototype) {
  auto* a = new CInstance(0, 0, 100000, 0, false);
  auto* b = new CInstance(0, 0, 100001, 0, false);
  ASSERT_NE(a->m_prototype, nullptr);
  EXPECT_EQ(a->m_prototype, b->m_prototype);
  EXPECT_STREQ(a->m_prototype->m_className, "[[Instance]]");
  const int32_t hp = Slot("instance_test_hp");
  const int32_t shared = Slot("instance_test_shared");
  RValue_FromReal(a->GetOrAddSlot(hp), 42.0);
  ASSERT_NE(a->FindMemberInMap(hp), nullptr);
  EXPECT_EQ(a->FindMemberInMap(hp)->val, 42.0);
  EXPECT_EQ(b->FindMemberInMap(hp), nullptr);
  // A value on the prototype reads through on both.
  RValue_FromReal(a->m_prototype->GetOrAddSlot(shared), 7.0);
  ASSERT_NE(a->GetMemberForRead(shared), nullptr);
  EXPECT_EQ(a->GetMemberForRead(shared)->val, 7.0);
  EXPECT_EQ(b->GetMemberForRead(shared)->val, 7.0);
  a->Detach();
  delete a;
  b->Detach();
  delete b;
}

TEST(InstanceRecord, MarkingKeepsTheOwningSequenceInstance) {
  auto* inst = new CInstance(0, 0, 100000, 0, false);
  ZRObjectBase* sequence = NewStruct();
  ZRObjectBase* loose = NewStruct();
  inst->m_sequenceInstance = sequence;
  MiniCollector collector;
  std::vector<ZRObjectBase*> roots = SharedRoots();
  roots.push_back(inst);
  collector.Mark(roots);
  EXPECT_TRUE(collector.IsMarked(inst));
  EXPECT_TRUE(collector.IsMarked(sequence));
  EXPECT_TRUE(collector.IsMarked(inst->m_prototype));
  EXPECT_FALSE(collector.IsMarked(loose));
  inst->m_sequenceInstance = nullptr;
  inst->Detach();
  delete inst;
}

TEST(InstanceRecord, PrototypeIsMadeAgainAfterACollectionTookIt) {
  ZRObjectBase* first = Instance_GetPrototype();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Instance_GetPrototype(), first);
  {
    // No instance is alive and the prototype is no root: the collection takes it.
    MiniCollector collector;
    collector.Collect(SharedRoots());
  }
  auto* inst = new CInstance(0, 0, 100000, 0, false);
  ASSERT_NE(inst->m_prototype, nullptr);
  EXPECT_STREQ(inst->m_prototype->m_className, "[[Instance]]");
  EXPECT_GE(inst->m_prototype->m_gcSlot, 0);
  EXPECT_EQ(g_GCSlotTable.objects[inst->m_prototype->m_gcSlot], inst->m_prototype);
  inst->Detach();
  delete inst;
}

// ------------------------------------------------------------------ setters

TEST(InstanceMotion, SpeedDirectionAndComponentsStayConsistent) {
  struct Case {
    const char* what;
    void (*apply)(CInstance*);
    float hspeed, vspeed, speed, direction;
  } cases[] = {
      {"speed 2 at 0", [](CInstance* i) { i->SetSpeed(2); }, 2, 0, 2, 0},
      {"direction 90 then speed 3", [](CInstance* i) { i->SetDirection(90); i->SetSpeed(3); }, 0, -3, 3, 90},
      {"direction 180 speed 1", [](CInstance* i) { i->SetSpeed(1); i->SetDirection(180); }, -1, 0, 1, 180},
      {"hspeed 3 vspeed 4", [](CInstance* i) { i->SetHSpeed(3); i->SetVSpeed(4); }, 3, 4, 5, 306.869897f},
      {"vspeed -2", [](CInstance* i) { i->SetVSpeed(-2); }, 0, -2, 2, 90},
      {"direction -90 wraps", [](CInstance* i) { i->SetDirection(-90); }, 0, 0, 0, 270},
      {"direction 725 wraps", [](CInstance* i) { i->SetDirection(725); }, 0, 0, 0, 5},
      {"NaN direction kept", [](CInstance* i) { i->SetDirection(45); i->SetDirection(NAN); }, NAN, NAN, 0, NAN},
      {"hspeed 3 vspeed -4", [](CInstance* i) { i->SetHSpeed(3); i->SetVSpeed(-4); }, 3, -4, 5, 53.130102f},
      {"direction -90 speed 2", [](CInstance* i) { i->SetDirection(-90); i->SetSpeed(2); }, 0, 2, 2, 270},
  };
  const auto near = [](float got, float want, float within) {
    return std::isnan(want) ? std::isnan(got) : std::fabs(got - want) <= within;
  };
  for (const Case& c : cases) {
    CInstance inst(0, 0, 100000, 0, false);
    c.apply(&inst);
    EXPECT_TRUE(near(inst.m_hspeed, c.hspeed, 1e-4f)) << c.what << ": " << inst.m_hspeed;
    EXPECT_TRUE(near(inst.m_vspeed, c.vspeed, 1e-4f)) << c.what << ": " << inst.m_vspeed;
    EXPECT_TRUE(near(inst.m_speed, c.speed, 1e-4f)) << c.what << ": " << inst.m_speed;
    EXPECT_TRUE(near(inst.m_direction, c.direction, 1e-3f)) << c.what << ": " << inst.m_direction;
  }
}

// What lies within 0.0001 of a whole number becomes it, exactly: the components
// of a speed along a direction, and the speed and the direction the components
// give; what lies farther stays as computed.
TEST(InstanceMotion, NearlyWholeSpeedsDirectionsAndComponentsAreWhole) {
  struct Case {
    const char* what;
    void (*apply)(CInstance*);
    float hspeed, vspeed, speed, direction;
  } cases[] = {
      {"speed 1 along 0.5", [](CInstance* i) { i->SetDirection(0.5); i->SetSpeed(1); }, 1, -0.0087265354f, 1, 0.5f},
      {"speed 1 along 0.9", [](CInstance* i) { i->SetDirection(0.9); i->SetSpeed(1); }, 0.99987663f, -0.01570732f,
       1, 0.9f},
      {"speed 100 along 90.00001", [](CInstance* i) { i->SetDirection(90.00001); i->SetSpeed(100); }, 0, -100, 100,
       90.00001f},
      {"hspeed 2.00005", [](CInstance* i) { i->SetHSpeed(2.00005f); }, 2.00005f, 0, 2, 0},
      {"hspeed 1 vspeed 0.000001", [](CInstance* i) { i->SetHSpeed(1); i->SetVSpeed(0.000001f); }, 1, 0.000001f, 1,
       0},
      {"hspeed 1 vspeed -0.0000001", [](CInstance* i) { i->SetHSpeed(1); i->SetVSpeed(-0.0000001f); }, 1,
       -0.0000001f, 1, 0},
  };
  for (const Case& c : cases) {
    CInstance inst(0, 0, 100000, 0, false);
    c.apply(&inst);
    EXPECT_EQ(inst.m_hspeed, c.hspeed) << c.what;
    EXPECT_FLOAT_EQ(inst.m_vspeed, c.vspeed) << c.what;
    EXPECT_EQ(inst.m_speed, c.speed) << c.what;
    EXPECT_FLOAT_EQ(inst.m_direction, c.direction) << c.what;
  }
}

// The direction setter's reduction and the components, computed in full for
// every pair: the setter gives the same bits (the shortcuts for a direction
// already in range and for a speed below the snap threshold change nothing),
// and so does the speed setter along the direction written first (its shortcut
// for a direction of either zero changes nothing either).
TEST(InstanceMotion, SpeedAndDirectionWritesLeaveTheBitsOfTheFullComputation) {
  const auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  const auto snap = [](double v) {
    const double whole = std::nearbyint(v);
    return std::fabs(v - whole) < 0.0001 ? static_cast<float>(whole + 0.0) : static_cast<float>(v);
  };
  const float speeds[] = {0.0f, -0.0f, 9.99e-7f, -9.99e-7f, 1e-6f, 1.0001e-6f, -1e-6f, 1e-45f, 3.5f, -2.0f,
                          1e30f, INFINITY, -INFINITY, NAN};
  const double directions[] = {0.0, -0.0, 1e-300, -1e-300, -1e-9, 89.99999, 90.0, 180.0, 270.0, 359.9999999,
                               360.0, -3.6, 356.4, 725.0, -725.0, 1e300, -1e300, 5e-324,
                               // the turn past 360 taken without fmod, and its edges
                               std::nextafter(360.0, 720.0), 400.25, 539.9999999, std::nextafter(720.0, 0.0), 720.0,
                               std::nextafter(720.0, 1e9), -360.0, 1079.5};
  for (float speed : speeds)
    for (double direction : directions) {
      CInstance inst(0, 0, 100000, 0, false);
      inst.m_speed = speed;
      inst.SetDirection(direction);
      double d = std::fmod(direction, 360.0);
      if (d < 0.0) d += 360.0;
      float f = static_cast<float>(d);
      if (f >= 360.0f) f = 0.0f;
      const double a = static_cast<double>(f) * 3.14159265358979323846 / 180.0;
      const std::string what = std::to_string(speed) + " at " + std::to_string(direction);
      EXPECT_EQ(bits(inst.m_direction), bits(f)) << what;
      EXPECT_EQ(bits(inst.m_hspeed), bits(snap(static_cast<double>(speed) * std::cos(a)))) << what;
      EXPECT_EQ(bits(inst.m_vspeed), bits(snap(-static_cast<double>(speed) * std::sin(a)))) << what;
      CInstance later(0, 0, 100001, 0, false);
      later.SetDirection(direction);
      later.SetSpeed(speed);
      EXPECT_EQ(bits(later.m_hspeed), bits(snap(static_cast<double>(speed) * std::cos(a)))) << "speed " << what;
      EXPECT_EQ(bits(later.m_vspeed), bits(snap(-static_cast<double>(speed) * std::sin(a)))) << "speed " << what;
    }
}

// The component and speed setters do nothing for the value already held (the
// other values keep what they hold, however they got it); a NaN equals nothing,
// so it is stored and what it gives follows. The direction setter always works
// the components out; a NaN or an infinity leaves a NaN direction.
TEST(InstanceMotion, WritingTheHeldSpeedChangesNothingAndANaNIsStored) {
  struct Case {
    const char* what;
    void (*apply)(CInstance*);
    float hspeed, vspeed, speed, direction;
  } cases[] = {
      {"hspeed held", [](CInstance* i) { i->SetHSpeed(3); }, 3, 4, 1, 10},
      {"vspeed held", [](CInstance* i) { i->SetVSpeed(4); }, 3, 4, 1, 10},
      {"speed held", [](CInstance* i) { i->SetSpeed(1); }, 3, 4, 1, 10},
      {"hspeed -0 over 0", [](CInstance* i) { i->m_hspeed = 0; i->SetHSpeed(-0.0f); }, 0, 4, 1, 10},
      {"hspeed NaN", [](CInstance* i) { i->SetHSpeed(NAN); }, NAN, 4, NAN, NAN},
      {"vspeed NaN", [](CInstance* i) { i->SetVSpeed(NAN); }, 3, NAN, NAN, NAN},
      // Without a horizontal speed a vertical speed turns the direction only by its sign.
      {"vspeed NaN, no hspeed", [](CInstance* i) { i->m_hspeed = 0; i->SetVSpeed(NAN); }, 0, NAN, NAN, 10},
      {"speed NaN", [](CInstance* i) { i->SetSpeed(NAN); }, NAN, NAN, NAN, 10},
      {"hspeed NaN over NaN", [](CInstance* i) { i->m_hspeed = NAN; i->SetHSpeed(NAN); }, NAN, 4, NAN, NAN},
      {"direction held", [](CInstance* i) { i->SetDirection(10); }, 0.98480773f, -0.17364818f, 1, 10},
      {"direction NaN", [](CInstance* i) { i->SetDirection(NAN); }, NAN, NAN, 1, NAN},
      {"direction infinite", [](CInstance* i) { i->SetDirection(INFINITY); }, NAN, NAN, 1, NAN},
      {"direction NaN, stopped", [](CInstance* i) { i->m_speed = 0; i->SetDirection(NAN); }, NAN, NAN, 0, NAN},
  };
  const auto same = [](float got, float want) { return std::isnan(want) ? std::isnan(got) : got == want; };
  for (const Case& c : cases) {
    CInstance inst(0, 0, 100000, 0, false);
    // Components and speed that do not agree, as direct writes leave them.
    inst.m_hspeed = 3;
    inst.m_vspeed = 4;
    inst.m_speed = 1;
    inst.m_direction = 10;
    c.apply(&inst);
    EXPECT_TRUE(same(inst.m_hspeed, c.hspeed)) << c.what << ": " << inst.m_hspeed;
    EXPECT_TRUE(same(inst.m_vspeed, c.vspeed)) << c.what << ": " << inst.m_vspeed;
    EXPECT_TRUE(same(inst.m_speed, c.speed)) << c.what << ": " << inst.m_speed;
    EXPECT_TRUE(same(inst.m_direction, c.direction)) << c.what << ": " << inst.m_direction;
  }
}

TEST(InstanceMotion, PositionChangeMarksTheBoundingBoxOutOfDate) {
  CInstance inst(5, 5, 100000, 0, false);
  inst.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  inst.SetPosition(5, 5);
  EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  inst.SetPosition(6, 5);
  EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
}

// The plain-draw flag: both scales and the alpha exactly 1, the angle a zero of
// either sign, the blend white; any other value of one field (the float next to
// 1, a NaN, a denormal angle) clears it.
TEST(InstanceImage, ThePlainDrawFlagNeedsEveryFieldAtItsPlainValue) {
  const float nan = std::nanf(""), below1 = std::nextafter(1.0f, 0.0f), above1 = std::nextafter(1.0f, 2.0f);
  struct Case {
    float xscale, yscale, angle, alpha;
    uint32_t blend;
    bool plain;
  } cases[] = {
      {1, 1, 0, 1, 0xFFFFFF, true},        {1, 1, -0.0f, 1, 0xFFFFFF, true},   {below1, 1, 0, 1, 0xFFFFFF, false},
      {1, above1, 0, 1, 0xFFFFFF, false},  {-1, 1, 0, 1, 0xFFFFFF, false},     {1, 1, 1e-45f, 1, 0xFFFFFF, false},
      {1, 1, -1e-45f, 1, 0xFFFFFF, false}, {1, 1, 360, 1, 0xFFFFFF, false},    {1, 1, 0, below1, 0xFFFFFF, false},
      {nan, 1, 0, 1, 0xFFFFFF, false},     {1, 1, nan, 1, 0xFFFFFF, false},    {1, 1, 0, nan, 0xFFFFFF, false},
      {1, 1, 0, 1, 0xFFFFFE, false},       {1, 1, 0, 1, 0x1FFFFFF, false},
  };
  for (const Case& c : cases) {
    CInstance inst(0, 0, 100000, 0, false);
    inst.m_xscale = c.xscale;
    inst.m_yscale = c.yscale;
    inst.m_angle = c.angle;
    inst.m_alpha = c.alpha;
    inst.m_blend = c.blend;
    inst.UpdateSimpleDrawFlag();
    EXPECT_EQ(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW), c.plain)
        << c.xscale << " " << c.yscale << " " << c.angle << " " << c.alpha << " " << std::hex << c.blend;
  }
}

// A scale or angle write marks the shape out of date only when the stored float
// changes: the same bits leave the box as it was, -0 over 0 and a new NaN do not.
TEST(InstanceImage, WritingTheHeldScaleOrAngleLeavesTheShapeAlone) {
  FakeWorld world;
  struct Case {
    const char* what;
    void (CInstance::*set)(double);
    double before, after;
    bool changes;
  } cases[] = {
      {"xscale same", &CInstance::SetImageXScale, 1.5, 1.5, false},
      {"xscale narrowed to the same float", &CInstance::SetImageXScale, 0.1, 0.1 + 1e-18, false},
      {"xscale new", &CInstance::SetImageXScale, 1.5, 2.0, true},
      {"yscale same", &CInstance::SetImageYScale, 1.0, 1.0, false},
      {"yscale -0 over 0", &CInstance::SetImageYScale, 0.0, -0.0, true},
      {"yscale NaN over NaN", &CInstance::SetImageYScale, NAN, NAN, false},
      {"yscale NaN over 1", &CInstance::SetImageYScale, 1.0, NAN, true},
      {"angle same", &CInstance::SetImageAngle, 30.0, 30.0, false},
      {"angle new", &CInstance::SetImageAngle, 30.0, 31.5, true},
  };
  for (const Case& c : cases) {
    CInstance inst(0, 0, 100000, 0, false);
    (inst.*c.set)(c.before);
    const bool simple = inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW);
    inst.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
    (inst.*c.set)(c.after);
    EXPECT_EQ(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY), c.changes) << c.what;
    if (!c.changes) {
      EXPECT_EQ(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW), simple) << c.what;
    }
  }
  // The flag still follows a change back to the plain values.
  CInstance inst(0, 0, 100000, 0, false);
  inst.SetImageYScale(2);
  EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
  inst.SetImageYScale(1);
  EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
}

// Writing the mask the instance already has leaves its shape alone; another
// mask marks it.
TEST(InstanceImage, WritingTheHeldMaskLeavesTheShapeAlone) {
  FakeWorld world;
  const struct {
    int32_t before, after;
    bool changes;
  } cases[] = {{3, 3, false}, {-1, -1, false}, {3, 4, true}, {-1, 0, true}, {2, -1, true}};
  for (const auto& c : cases) {
    CInstance inst(0, 0, 100000, 0, false);
    inst.m_maskIndex = c.before;
    inst.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
    inst.SetMaskIndex(c.after);
    EXPECT_EQ(inst.m_maskIndex, c.after);
    EXPECT_EQ(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY), c.changes) << c.before << " -> " << c.after;
  }
}

// Every scale and angle write from every held value leaves the plain-draw flag
// as the whole test over the fields gives it, with the other fields plain and
// with one of them not.
TEST(InstanceImage, ScaleAndAngleWritesLeaveThePlainDrawFlagAsTheWholeTestGivesIt) {
  FakeWorld world;
  const double values[] = {1, 0, -0.0, 2, -1, std::nextafter(1.0, 0.0), 1.0 + 1e-12, 1e-45, 360, NAN};
  void (CInstance::*setters[])(double) = {&CInstance::SetImageXScale, &CInstance::SetImageYScale,
                                          &CInstance::SetImageAngle};
  for (const float alpha : {1.0f, 0.5f})
    for (auto set : setters)
      for (const double from : values)
        for (const double to : values) {
          CInstance inst(0, 0, 100000, 0, false);
          inst.m_alpha = alpha;
          inst.UpdateSimpleDrawFlag();
          (inst.*set)(from);
          (inst.*set)(to);
          const bool flag = inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW);
          inst.UpdateSimpleDrawFlag();
          EXPECT_EQ(flag, inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW)) << alpha << " " << from << " -> " << to;
        }
}

TEST(InstanceImage, SimpleDrawFlagFollowsScaleAngleBlendAndAlpha) {
  FakeWorld world;
  CInstance inst(0, 0, 100000, 0, false);
  EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
  inst.SetImageXScale(2);
  EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
  inst.SetImageXScale(1);
  EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
  inst.SetImageAngle(30);
  EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
  inst.SetImageAngle(0);
  inst.m_alpha = 0.5f;
  inst.UpdateSimpleDrawFlag();
  EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
  // A NaN angle is refused and reported.
  inst.SetImageAngle(NAN);
  EXPECT_EQ(inst.m_angle, 0.0f);
  EXPECT_EQ(world.console.Text(), "Attempting to set image angle to NaN\n");
}

// A turn keeps the flag and the shape up to date along a spin: from 0 and back
// to it, between two other angles, with another of the flag's fields not plain.
TEST(InstanceImage, ASpinKeepsTheSimpleDrawFlagAndMarksTheShape) {
  FakeWorld world;
  CInstance inst(0, 0, 100000, 0, false);
  struct Turn {
    double angle;
    float alpha;  // written (with the flag worked out) before the turn
    bool simple;
  } turns[] = {
      {30, 1, false}, {-6, 1, false}, {-12, 1, false}, {0, 1, true},  {360, 1, false},
      {0, 0.5f, false}, {5, 0.5f, false}, {10, 1, false}, {0, 1, true},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(testing::Message() << "angle " << t.angle << ", alpha " << t.alpha);
    if (inst.m_alpha != t.alpha) {
      inst.m_alpha = t.alpha;
      inst.UpdateSimpleDrawFlag();
    }
    inst.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
    inst.SetImageAngle(t.angle);
    EXPECT_EQ(inst.HasFlag(INSTANCE_FLAG_SIMPLE_DRAW), t.simple);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  }
}

// Without a skeleton state the image index is read as it stands, whatever became
// of the sprite's frame count (the skeleton case: test_skeleton_instances.cpp).
TEST(InstanceImage, ImageIndexOfAPlainSpriteStaysWhenItsFrameCountChanges) {
  FakeWorld world;
  InstanceSpriteInfo sprite;
  sprite.frameCount = 4;
  CSprite* first = spritetest::PlaceSprite(1, sprite);
  CInstance inst(0, 0, 100000, 0, false);
  inst.SetSpriteIndex(1);
  inst.m_imageIndex = 2;
  EXPECT_EQ(inst.GetImageIndex(), 2.0f);
  first->frameCount = 8;
  EXPECT_EQ(inst.GetImageNumber(), 8.0f);
  EXPECT_EQ(inst.GetImageIndex(), 2.0f);
  EXPECT_EQ(inst.m_frameCountSeen, -1.0f);
  // A new sprite without the frame shown starts at frame 0.
  sprite.frameCount = 2;
  spritetest::PlaceSprite(2, sprite);
  inst.SetSpriteIndex(2);
  EXPECT_EQ(inst.m_imageIndex, 0.0f);
}

TEST(InstanceState, AlarmsAndPathPosition) {
  CInstance inst(0, 0, 100000, 0, false);
  inst.SetAlarm(11, 30);
  inst.SetAlarm(12, 99);
  inst.SetAlarm(-1, 99);
  EXPECT_EQ(inst.GetAlarm(11), 30);
  EXPECT_EQ(inst.GetAlarm(12), -1);
  EXPECT_EQ(inst.GetAlarm(-1), -1);
  EXPECT_EQ(inst.m_pathState, nullptr);
  const float positions[][2] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-3.0f, 0.0f}, {NAN, 0.0f}};
  for (const auto& p : positions) {
    inst.SetPathPosition(p[0]);
    EXPECT_EQ(inst.m_pathState->pathPosition, p[1]) << p[0];
  }
  InstancePathState fresh;
  EXPECT_EQ(fresh.pathIndex, -1);
  EXPECT_EQ(fresh.timelineIndex, -1);
  EXPECT_EQ(fresh.timelineSpeed, 1.0f);
}

// ------------------------------------------------------------------ skeletons, lists, physics

// Sprites 5 and 6 are skeleton sprites (each its own skeleton data, a triangle
// for a bounding box) with skeleton masks, 7 a plain sprite with a rectangle mask.
struct SkeletonWorld : FakeWorld {
  SkeletonWorld() {
    InstanceSpriteInfo skeleton;
    skeleton.kind = SPRITE_KIND_SKELETON;
    skeleton.frameCount = 1;
    spritetest::PlaceSkeletonSprite(5, skeleton);
    spritetest::PlaceSkeletonSprite(6, skeleton);
    InstanceSpriteInfo plain;
    plain.frameCount = 1;
    spritetest::PlaceSprite(7, plain);
  }
};

TEST(InstanceSkeletons, CollisionSkeletonFollowsTheMask) {
  SkeletonWorld world;
  auto* inst = new CInstance(0, 0, 100000, 0, false);
  inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  inst->m_maskIndex = 5;
  CSkeletonInstance* a = inst->RefreshCollisionSkeleton();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Skeleton_DataOf(a), Sprite_Get(5)->skeleton);
  EXPECT_TRUE(inst->HasSkeletonMask());
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  EXPECT_EQ(inst->RefreshCollisionSkeleton(), a);  // same data: kept
  EXPECT_FALSE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  // A mask of other skeleton data makes the state again.
  inst->m_maskIndex = 6;
  CSkeletonInstance* b = inst->GetCollisionSkeleton();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Skeleton_DataOf(b), Sprite_Get(6)->skeleton);
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  inst->m_maskIndex = 7;
  EXPECT_EQ(inst->RefreshCollisionSkeleton(), nullptr);
  EXPECT_FALSE(inst->HasSkeletonMask());
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  // Without a mask: the animation skeleton of a skeleton sprite.
  inst->m_maskIndex = -1;
  inst->m_spriteIndex = 5;
  EXPECT_EQ(inst->GetCollisionSkeleton(), nullptr);  // none made yet
  CSkeletonInstance* animation = inst->GetSkeletonAnimation();
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(inst->GetCollisionSkeleton(), animation);
  EXPECT_TRUE(inst->HasSkeletonMask());
  // Another skeleton sprite: a state of its own data.
  inst->m_spriteIndex = 6;
  CSkeletonInstance* other = inst->GetSkeletonAnimation();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Skeleton_DataOf(other), Sprite_Get(6)->skeleton);
  inst->Detach();
  delete inst;  // frees both states (the sanitizer build sees a leak otherwise)
}

TEST(InstanceSkeletons, PrepareForCollisionRecomputesOnlyWhatChanged) {
  SkeletonWorld world;
  CInstance inst(0, 0, 100000, 0, false);
  struct Case {
    const char* what;
    int32_t mask;
    bool dirty;
    float x;
    int32_t boxes;
  } cases[] = {
      {"box up to date, plain mask", 7, false, 0, 0},
      {"box out of date", 7, true, 0, 1},
      {"skeleton mask, first pose", 5, false, 0, 1},
      {"skeleton mask, same pose", 5, false, 0, 0},
      {"skeleton mask, moved", 5, false, 12, 1},
  };
  for (const Case& c : cases) {
    inst.m_maskIndex = c.mask;
    inst.m_x = c.x;
    inst.RefreshCollisionSkeleton();
    inst.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, c.dirty);
    const int32_t boxes = Collision_GetStats().boxesComputed;
    inst.PrepareForCollision(true);
    EXPECT_EQ(Collision_GetStats().boxesComputed - boxes, c.boxes) << c.what;
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) << c.what;
  }
  // The box is the triangle's, turned with the instance.
  EXPECT_FLOAT_EQ(inst.m_bboxLeft, 12);
  EXPECT_FLOAT_EQ(inst.m_bboxRight, 22);
  EXPECT_FLOAT_EQ(inst.m_bboxTop, -10);  // y points down: the triangle stands above
  EXPECT_FLOAT_EQ(inst.m_bboxBottom, 0);
  inst.Detach();  // frees the collision skeleton
}

TEST(InstanceLists, RelinkMovesFromThePreviousObject) {
  FakeWorld world;
  CObject* first = world.Object(1);
  CObject* second = world.Object(2);
  auto* inst = new CInstance(0, 0, 100000, 1, true);
  inst->m_previousObject = inst->m_object;
  inst->m_object = nullptr;  // still listed under the previous object
  inst->SetObjectIndex(2, false);
  EXPECT_EQ(first->instances.count, 1);
  EXPECT_EQ(second->instances.count, 0);
  inst->RelinkToObject();
  EXPECT_EQ(inst->m_previousObject, nullptr);
  EXPECT_EQ(first->instances.count, 0);
  EXPECT_EQ(second->instances.count, 1);
  inst->Detach();
  delete inst;
}

// The ids of a list of instances, head to tail.
std::vector<int32_t> IdsOf(const ObjectInstanceList& list) {
  std::vector<int32_t> ids;
  for (const ObjectInstanceNode* n = list.head; n != nullptr; n = n->next) ids.push_back(n->instance->m_id);
  return ids;
}

// An instance keeps its nodes in its object's lists so that its removal needs
// no search; whatever happened to those nodes since, the lists come out as a
// search from the head would leave them.
TEST(InstanceLists, RemovalLeavesTheListsAsASearchFromTheHeadWould) {
  FakeWorld world;
  CObject* parent = world.Object(1);
  CObject* child = world.Object(2);
  child->parentIndex = 1;
  child->parent = parent;
  std::vector<std::unique_ptr<CInstance>> made;
  auto make = [&](int32_t id) {
    made.push_back(std::make_unique<CInstance>(0, 0, id, 2, false));
    return made.back().get();
  };
  CInstance* a = make(100001);
  CInstance* b = make(100002);
  CInstance* c = make(100003);
  CInstance* d = make(100004);
  using Ids = std::vector<int32_t>;

  // In order, out of order, twice over (the earlier node goes first).
  for (CInstance* i : {a, b, c, a}) child->AddInstance(i);
  child->RemoveInstance(b);
  EXPECT_EQ(IdsOf(child->instances), (Ids{100001, 100003, 100001}));
  EXPECT_EQ(IdsOf(parent->familyInstances), (Ids{100001, 100003, 100001}));
  child->RemoveInstance(a);
  EXPECT_EQ(IdsOf(child->instances), (Ids{100003, 100001}));
  EXPECT_EQ(IdsOf(child->familyInstances), (Ids{100003, 100001}));
  child->RemoveInstance(a);
  child->RemoveInstance(a);  // no longer listed: nothing changes
  EXPECT_EQ(IdsOf(child->instances), (Ids{100003}));
  EXPECT_EQ(IdsOf(parent->familyInstances), (Ids{100003}));

  // The lists cleared and their nodes given to other instances: the nodes c
  // kept now hold d, and c's removal must leave d listed.
  child->ClearInstanceLists();
  parent->ClearInstanceLists();
  child->AddInstance(d);
  child->RemoveInstance(c);
  EXPECT_EQ(IdsOf(child->instances), (Ids{100004}));
  EXPECT_EQ(IdsOf(child->familyInstances), (Ids{100004}));
  EXPECT_EQ(IdsOf(parent->familyInstances), (Ids{100004}));

  // Listed under two objects at once (an object change in progress): each
  // object's removal takes its own node.
  parent->AddInstance(d);
  EXPECT_EQ(IdsOf(parent->instances), (Ids{100004}));
  EXPECT_EQ(IdsOf(parent->familyInstances), (Ids{100004, 100004}));
  child->RemoveInstance(d);
  EXPECT_EQ(IdsOf(child->instances), Ids{});
  EXPECT_EQ(IdsOf(parent->familyInstances), (Ids{100004}));
  parent->RemoveInstance(d);
  EXPECT_EQ(IdsOf(parent->instances), Ids{});
  EXPECT_EQ(IdsOf(parent->familyInstances), Ids{});
  EXPECT_EQ(child->instances.count + child->familyInstances.count + parent->familyInstances.count, 0);
  for (auto& i : made) i->Detach();
}

// Physics at room start is tested with real worlds in tests/DU_Vodire/Files/Physics.

// ------------------------------------------------------------------ saved form

// A typed stream: every write is kept with its type code, reads check the type.
class TypedStream : public InstanceSaveIO {
 public:
  struct Entry {
    int type;
    double number;
    uint64_t u64;
    std::string text;
  };
  void WriteU32(uint32_t v) override { entries.push_back({5, static_cast<double>(v), 0, {}}); }
  void WriteS32(int32_t v) override { entries.push_back({6, static_cast<double>(v), 0, {}}); }
  void WriteF32(float v) override { entries.push_back({8, static_cast<double>(v), 0, {}}); }
  void WriteF64(double v) override { entries.push_back({9, v, 0, {}}); }
  void WriteU64(uint64_t v) override { entries.push_back({12, 0, v, {}}); }
  void WriteString(const char* text) override { entries.push_back({11, 0, 0, text != nullptr ? text : ""}); }
  int32_t ReadS32() override { return static_cast<int32_t>(Take(6).number); }
  uint32_t ReadU32() override { return static_cast<uint32_t>(Take(5).number); }
  float ReadF32() override { return static_cast<float>(Take(8).number); }
  double ReadF64() override { return Take(9).number; }
  uint64_t ReadU64() override { return Take(12).u64; }
  const char* ReadString() override {
    m_text = Take(11).text;
    return m_text.c_str();
  }
  bool Ok() const override { return m_ok; }

  std::vector<Entry> entries;
  size_t limit = SIZE_MAX;  // reads stop here (a cut stream)

 private:
  Entry Take(int type) {
    // Signed and unsigned words are both 32 bits (a saved value's kind is written
    // unsigned and read signed).
    const auto word = [](int t) { return t == 5 || t == 6 ? 5 : t; };
    if (m_read >= entries.size() || m_read >= limit || word(entries[m_read].type) != word(type)) {
      m_ok = false;
      return Entry{type, 0, 0, {}};
    }
    return entries[m_read++];
  }
  size_t m_read = 0;
  bool m_ok = true;
  std::string m_text;
};

TEST(InstanceSave, FieldOrderAndTypesWithoutPathState) {
  CInstance inst(10, 20, 100003, 0, false);
  inst.m_bboxLeft = 1;
  inst.m_bboxTop = 2;
  inst.m_bboxRight = 3;
  inst.m_bboxBottom = 4;
  inst.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  inst.m_layer = 77;
  TypedStream s;
  inst.Serialise(&s);
  ASSERT_EQ(s.entries.size(), 47u);  // 44 fields, the path switch, the layer, the member count
  const std::string types = [&] {
    std::string t;
    for (const auto& e : s.entries) t += static_cast<char>('0' + e.type);
    return t;
  }();
  EXPECT_EQ(types, std::string("6566") + std::string(6, '8') + "56" + std::string(18, '8') + std::string(2 + 12, '6') +
                       "666");
  EXPECT_EQ(s.entries[0].number, 100003);
  // Bounding box written left, right, top, bottom.
  EXPECT_EQ(s.entries[26].number, 1);
  EXPECT_EQ(s.entries[27].number, 3);
  EXPECT_EQ(s.entries[28].number, 2);
  EXPECT_EQ(s.entries[29].number, 4);
  EXPECT_EQ(s.entries[44].number, 0);   // no path and timeline state
  EXPECT_EQ(s.entries[45].number, 77);  // then the layer
  EXPECT_EQ(s.entries[46].number, 0);   // no members
}

TEST(InstanceSave, OutOfDateBoundingBoxIsRecomputedFirst) {
  FakeWorld world;
  CInstance inst(10, 20, 100000, 0, false);
  inst.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  TypedStream s;
  inst.Serialise(&s);
  EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  EXPECT_EQ(s.entries[26].number, 10);  // no sprite: the box is the position
  EXPECT_EQ(s.entries[28].number, 20);
}

CInstance* MakeRichInstance() {
  auto* inst = new CInstance(12.5f, -3.25f, 100042, 6, false);
  inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  inst->SetSpeed(2);
  inst->SetDirection(30);
  inst->m_friction = 0.5f;
  inst->m_gravity = 0.25f;
  inst->m_depth = -100;
  inst->m_blend = 0x00FF00;
  inst->m_spriteIndex = 3;
  inst->m_maskIndex = 4;
  inst->m_imageIndex = 2.5f;
  inst->SetFlag(INSTANCE_FLAG_PERSISTENT, true);
  inst->SetFlag(INSTANCE_FLAG_VISIBLE, false);
  inst->SetAlarm(0, 5);
  inst->SetAlarm(11, 60);
  InstancePathState* p = inst->PathState(true);
  p->pathIndex = 2;
  p->pathPosition = 0.5f;
  p->pathSpeed = 4;
  p->pathEndAction = 1;
  p->timelineIndex = 3;
  p->timelinePosition = 12;
  inst->m_layer = 9;
  RValue_FromReal(inst->GetOrAddSlot(Slot("instance_save_hp")), 17.0);
  RValue* name = inst->GetOrAddSlot(Slot("instance_save_name"));
  RValue_SetNewString(name, "wizard");
  return inst;
}

TEST(InstanceSave, RoundTripRestoresEveryField) {
  CInstance* a = MakeRichInstance();
  TypedStream s;
  a->Serialise(&s);
  EXPECT_EQ(s.entries.size(), 47u + 13u + 2u * 3u);  // + path state, 2 members (id, kind, payload)
  auto* b = new CInstance(0, 0, 100000, 0, false);
  ASSERT_TRUE(b->Deserialise(&s));
  EXPECT_EQ(b->m_id, 100042);
  EXPECT_EQ(b->m_objectIndex, 6);
  EXPECT_EQ(b->m_x, 12.5f);
  EXPECT_EQ(b->m_y, -3.25f);
  EXPECT_EQ(b->m_speed, a->m_speed);
  EXPECT_EQ(b->m_hspeed, a->m_hspeed);
  EXPECT_EQ(b->m_blend, 0x00FF00u);
  EXPECT_EQ(b->m_depth, -100.0f);
  EXPECT_TRUE(b->HasFlag(INSTANCE_FLAG_PERSISTENT));
  EXPECT_FALSE(b->HasFlag(INSTANCE_FLAG_VISIBLE));
  EXPECT_EQ(b->GetAlarm(11), 60);
  ASSERT_NE(b->m_pathState, nullptr);
  EXPECT_EQ(std::memcmp(b->m_pathState, a->m_pathState, sizeof(InstancePathState)), 0);
  EXPECT_EQ(b->m_layer, 9);
  ASSERT_NE(b->FindMemberInMap(Slot("instance_save_hp")), nullptr);
  EXPECT_EQ(b->FindMemberInMap(Slot("instance_save_hp"))->val, 17.0);
  RValue* name = b->FindMemberInMap(Slot("instance_save_name"));
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(RValue_Kind(*name), VALUE_STRING);
  EXPECT_STREQ(RValue_StringText(name), "wizard");
  // Writing the copy again gives the same stream.
  TypedStream again;
  b->Serialise(&again);
  ASSERT_EQ(again.entries.size(), s.entries.size());
  for (size_t i = 0; i < s.entries.size(); ++i) {
    EXPECT_EQ(again.entries[i].type, s.entries[i].type) << i;
    EXPECT_EQ(again.entries[i].number, s.entries[i].number) << i;
  }
  a->Detach();
  delete a;
  b->Detach();
  delete b;
}

// The flag of a layer move's placement stays the reading instance's own, either
// way; the other flags come from the record.
TEST(InstanceSave, TheLayerPlacementFlagStaysTheReadersOwn) {
  for (const bool saved : {false, true})
    for (const bool own : {false, true}) {
      SCOPED_TRACE(testing::Message() << "saved " << saved << " own " << own);
      CInstance* a = MakeRichInstance();
      a->SetFlag(INSTANCE_FLAG_ON_LAYER, saved);
      TypedStream s;
      a->Serialise(&s);
      auto* b = new CInstance(0, 0, 100000, 0, false);
      b->SetFlag(INSTANCE_FLAG_ON_LAYER, own);
      ASSERT_TRUE(b->Deserialise(&s));
      EXPECT_EQ(b->HasFlag(INSTANCE_FLAG_ON_LAYER), own);
      EXPECT_TRUE(b->HasFlag(INSTANCE_FLAG_PERSISTENT));
      a->Detach();
      delete a;
      b->Detach();
      delete b;
    }
}

// A loaded instance whose time line was running wakes the time-line phase, even
// in a process where no time line was ever started.
TEST(InstanceSave, ALoadedRunningTimeLineIsSeenByTheTimeLinePhase) {
  CInstance* a = MakeRichInstance();
  a->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, true);
  TypedStream s;
  a->Serialise(&s);
  g_InstanceTimeLineStarted = false;  // true again is always safe
  auto* b = new CInstance(0, 0, 100000, 0, false);
  ASSERT_TRUE(b->Deserialise(&s));
  EXPECT_TRUE(b->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING));
  EXPECT_TRUE(g_InstanceTimeLineStarted);
  a->Detach();
  delete a;
  b->Detach();
  delete b;
}

TEST(InstanceSave, CutOrMalformedStreamsAreRefusedWithoutHarm) {
  CInstance* a = MakeRichInstance();
  TypedStream full;
  a->Serialise(&full);
  for (size_t cut : {size_t{0}, size_t{2}, size_t{20}, size_t{44}, size_t{50}, full.entries.size() - 1}) {
    TypedStream s;
    s.entries = full.entries;
    s.limit = cut;
    CInstance b(0, 0, 100000, 0, false);
    EXPECT_FALSE(b.Deserialise(&s)) << "cut at " << cut;
  }
  // A path switch other than 0 or 1, and a negative member count.
  for (size_t field : {size_t{44}, full.entries.size() - 7}) {
    TypedStream s;
    s.entries = full.entries;
    s.entries[field].number = -5;
    CInstance b(0, 0, 100000, 0, false);
    EXPECT_FALSE(b.Deserialise(&s)) << "field " << field;
  }
  a->Detach();
  delete a;
}

// ------------------------------------------------------------------ geometry

struct Rect {
  float c[8];
};
Rect Box(float x0, float y0, float x1, float y1) { return Rect{{x0, y0, x1, y0, x1, y1, x0, y1}}; }
// A square of half-size h centred at (cx, cy), turned 45 degrees.
Rect Diamond(float cx, float cy, float h) {
  const float d = h * std::sqrt(2.0f);
  return Rect{{cx, cy - d, cx + d, cy, cx, cy + d, cx - d, cy}};
}

TEST(InstanceGeometry, RectangleAgainstRectangle) {
  struct Case {
    const char* what;
    Rect a, b;
    bool overlap;
  } cases[] = {
      {"same box", Box(0, 0, 10, 10), Box(0, 0, 10, 10), true},
      {"overlapping", Box(0, 0, 10, 10), Box(5, 5, 15, 15), true},
      {"apart on x", Box(0, 0, 10, 10), Box(11, 0, 20, 10), false},
      {"apart on y", Box(0, 0, 10, 10), Box(0, 10.5f, 10, 20), false},
      {"touching edges", Box(0, 0, 10, 10), Box(10, 0, 20, 10), true},
      {"inside", Box(0, 0, 10, 10), Box(2, 2, 3, 3), true},
      {"diamond off the corner", Box(0, 0, 10, 10), Diamond(13, 13, 2), false},
      {"diamond over the corner", Box(0, 0, 10, 10), Diamond(11, 11, 2), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Geometry_OrientedRectsOverlap(c.a.c, c.b.c), c.overlap) << c.what;
    EXPECT_EQ(Geometry_OrientedRectsOverlap(c.b.c, c.a.c), c.overlap) << c.what << " (swapped)";
  }
}

TEST(InstanceGeometry, RectangleAgainstPointAndSegment) {
  const Rect box = Box(0, 0, 10, 10);
  struct PointCase {
    float x, y;
    bool inside;
  } points[] = {{5, 5, true}, {0, 5, true}, {10, 10, true}, {10.01f, 5, false}, {-1, -1, false}, {5, 11, false}};
  for (const PointCase& p : points) {
    const float pt[2] = {p.x, p.y};
    EXPECT_EQ(Geometry_OrientedRectPoint(box.c, pt), p.inside) << p.x << "," << p.y;
  }
  struct SegmentCase {
    const char* what;
    float s[4];
    bool hit;
  } segments[] = {
      {"crossing", {-5, 5, 15, 5}, true},
      {"inside", {1, 1, 2, 2}, true},
      {"beside", {12, 0, 12, 10}, false},
      {"diagonal past the corner", {9, 12, 12, 9}, false},
      {"diagonal across the corner", {8, 11, 11, 8}, true},
      {"a point", {5, 5, 5, 5}, true},
  };
  for (const SegmentCase& c : segments) EXPECT_EQ(Geometry_OrientedRectSegment(box.c, c.s), c.hit) << c.what;
}

TEST(InstanceGeometry, RectangleAgainstEllipse) {
  const Rect box = Box(0, 0, 10, 10);
  struct Case {
    const char* what;
    float cx, cy, rx, ry;
    bool hit;
  } cases[] = {
      {"circle inside", 5, 5, 2, 2, true},
      {"circle beside", 14, 5, 3, 3, false},
      {"circle touching", 13, 5, 3, 3, true},
      // Only the rectangle's edge normals are tested: a circle off the corner
      // still counts.
      {"circle off the corner", 12.5f, 12.5f, 3, 3, true},
      {"wide ellipse reaching", 16, 5, 7, 1, true},
      {"wide ellipse short", 18, 5, 7, 1, false},
  };
  for (const Case& c : cases) {
    float centre[2] = {c.cx, c.cy};
    EXPECT_EQ(Geometry_OrientedRectEllipse(box.c, centre, c.rx, c.ry), c.hit) << c.what;
    EXPECT_FLOAT_EQ(centre[0], c.cx * std::fabs(c.ry / c.rx)) << c.what;  // the scaled centre is written back
  }
}

TEST(InstanceGeometry, DegenerateRectanglesDoNotCrash) {
  const Rect point = Box(3, 3, 3, 3);
  const Rect box = Box(0, 0, 10, 10);
  EXPECT_TRUE(Geometry_OrientedRectsOverlap(point.c, box.c));
  const Rect nan = Box(NAN, 0, 1, 1);
  (void)Geometry_OrientedRectsOverlap(nan.c, box.c);
  float centre[2] = {1, 1};
  (void)Geometry_OrientedRectEllipse(box.c, centre, 0, 1);
}

TEST(InstanceGeometry, MaskRectangleFromSpriteScaleAndAngle) {
  FakeWorld world;
  InstanceSpriteInfo sprite;
  sprite.frameCount = 1;
  sprite.width = 16;
  sprite.height = 8;
  sprite.xorigin = 8;
  sprite.yorigin = 4;
  sprite.bboxLeft = 0;
  sprite.bboxTop = 0;
  sprite.bboxRight = 15;
  sprite.bboxBottom = 7;
  spritetest::PlaceSprite(0, sprite);
  CInstance inst(100, 50, 100000, 0, false);
  inst.SetSpriteIndex(0);
  float r[8];
  inst.ComputeMaskRect(r);
  const float upright[8] = {92, 46, 108, 46, 108, 54, 92, 54};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(r[i], upright[i], 1e-4) << i;
  inst.m_xscale = 2;
  inst.SetImageAngle(90);
  inst.ComputeMaskRect(r);
  // Turned a quarter anticlockwise on screen: x extends along -y.
  const float turned[8] = {96, 66, 96, 34, 104, 34, 104, 66};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(r[i], turned[i], 1e-3) << i;
  inst.ComputeBoundingBox(false);
  EXPECT_NEAR(inst.m_bboxLeft, 96, 1e-3);
  EXPECT_NEAR(inst.m_bboxRight, 104, 1e-3);
  EXPECT_NEAR(inst.m_bboxTop, 34, 1e-3);
  EXPECT_NEAR(inst.m_bboxBottom, 66, 1e-3);
  // The mask sprite, when set, wins over the sprite.
  InstanceSpriteInfo mask;
  mask.bboxRight = 0;
  mask.bboxBottom = 0;
  spritetest::PlaceSprite(7, mask);
  inst.SetImageAngle(0);
  inst.m_xscale = 1;
  inst.SetMaskIndex(7);
  inst.ComputeMaskRect(r);
  const float tiny[8] = {100, 50, 101, 50, 101, 51, 100, 51};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(r[i], tiny[i], 1e-4) << i;
}

// The kept mask rectangle against the rectangle worked out afresh, bit for bit,
// and the kept overlap test against the test on fresh corners, over instances of
// every sort of sprite box, scale, angle and position, degenerate ones among them.
TEST(InstanceGeometry, KeptMaskRectanglesAreTheRectanglesWorkedOutAfresh) {
  FakeWorld world;
  const struct SpriteCase {
    int32_t left, top, right, bottom, xorigin, yorigin;
  } sprites[] = {{0, 0, 63, 63, 32, 32}, {0, 0, 15, 7, 8, 4}, {3, 2, 3, 2, 0, 0}, {10, 4, 2, 1, -5, 40},
                 {0, 0, 0, 0, 0, 0}};
  for (int32_t k = 0; k < 5; ++k) {
    InstanceSpriteInfo info;
    info.frameCount = 1;
    info.bboxLeft = sprites[k].left;
    info.bboxTop = sprites[k].top;
    info.bboxRight = sprites[k].right;
    info.bboxBottom = sprites[k].bottom;
    info.xorigin = sprites[k].xorigin;
    info.yorigin = sprites[k].yorigin;
    info.kind = kMaskRotatedRectangle;
    spritetest::PlaceSprite(k, info);
  }
  const float scales[] = {1, 3, -2, 0, 0.25f, -0.0f, 1e20f};
  const float angles[] = {0, -0.0f, 37.5f, 90, 180, -45, 359.99f, 1e7f, NAN};
  const float places[] = {0, 960.5f, -1234.25f, 3e7f, NAN};
  uint32_t seed = 12345;
  auto pick = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<CInstance*> all;
  for (int32_t n = 0; n < 160; ++n) {
    auto* i = new CInstance(places[pick(5)], places[pick(5)], 100000 + n, 0, false);
    i->SetSpriteIndex(static_cast<int32_t>(pick(5)));
    i->m_xscale = scales[pick(7)];
    i->m_yscale = pick(3) == 0 ? i->m_xscale : scales[pick(7)];
    i->m_angle = angles[pick(9)];
    all.push_back(i);
  }
  int32_t overlaps = 0;
  for (int32_t n = 0; n < 4000; ++n) {
    CInstance* a = all[pick(160)];
    CInstance* b = all[pick(160)];
    // A few move, turn or grow between tests, as instances do between passes.
    if (pick(8) == 0) a->m_x += 1.5f;
    if (pick(8) == 0) a->m_angle = angles[pick(9)];
    if (pick(16) == 0) b->m_yscale = scales[pick(7)];
    InstanceSpriteInfo ia, ib;
    ASSERT_TRUE(Sprite_InstanceInfo(a->m_spriteIndex, &ia));
    ASSERT_TRUE(Sprite_InstanceInfo(b->m_spriteIndex, &ib));
    float ra[8], rb[8];
    a->ComputeMaskRect(ra);
    b->ComputeMaskRect(rb);
    const InstanceMaskRect& ka = a->KeptMaskRect(ia);
    const InstanceMaskRect& kb = b->KeptMaskRect(ib);
    ASSERT_EQ(std::memcmp(ka.corners, ra, sizeof ra), 0) << "test " << n;
    ASSERT_EQ(std::memcmp(kb.corners, rb, sizeof rb), 0) << "test " << n;
    const bool overlap = Geometry_OrientedRectsOverlap(ra, rb);
    ASSERT_EQ(Geometry_KeptRectsOverlap(ka, kb), overlap) << "test " << n;
    overlaps += overlap ? 1 : 0;
  }
  EXPECT_GT(overlaps, 400);  // both answers are well represented
  EXPECT_LT(overlaps, 3600);
  for (CInstance* i : all) {
    i->Detach();
    delete i;
  }
}

// The kept rectangle is worked out again after any change to what it comes from:
// the position, the scales, the angle, the sprite, the mask, the sprite's box and
// origin; a nine-slice sprite's (whose bounds take more than these) every time.
TEST(InstanceGeometry, AKeptMaskRectangleFollowsWhatItComesFrom) {
  FakeWorld world;
  InstanceSpriteInfo info;
  info.frameCount = 1;
  info.width = 16;
  info.height = 8;
  info.bboxRight = 15;
  info.bboxBottom = 7;
  info.xorigin = 8;
  info.yorigin = 4;
  info.kind = kMaskRotatedRectangle;
  spritetest::PlaceSprite(0, info);
  InstanceSpriteInfo other = info;
  other.bboxRight = 5;
  spritetest::PlaceSprite(1, other);
  CInstance inst(100, 50, 100000, 0, false);
  inst.SetSpriteIndex(0);
  auto check = [&](const char* what) {
    InstanceSpriteInfo now;
    ASSERT_TRUE(Sprite_InstanceInfo(inst.m_maskIndex >= 0 ? inst.m_maskIndex : inst.m_spriteIndex, &now)) << what;
    float fresh[8];
    inst.ComputeMaskRect(fresh);
    const InstanceMaskRect& kept = inst.KeptMaskRect(now);
    EXPECT_EQ(std::memcmp(kept.corners, fresh, sizeof fresh), 0) << what;
  };
  check("first");
  check("the same again");
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"x", [&] { inst.m_x = 101; }},
      {"y", [&] { inst.m_y = -7; }},
      {"x scale", [&] { inst.m_xscale = 2; }},
      {"y scale", [&] { inst.m_yscale = -1; }},
      {"angle", [&] { inst.SetImageAngle(30); }},
      {"negative zero angle", [&] { inst.m_angle = -0.0f; }},
      {"sprite", [&] { inst.SetSpriteIndex(1); }},
      {"mask", [&] { inst.SetMaskIndex(0); }},
      {"the mask's box", [&] {
         info.bboxLeft = 2;
         info.bboxTop = 1;
         spritetest::PlaceSprite(0, info);
       }},
      {"the mask's origin", [&] {
         info.xorigin = 0;
         info.yorigin = -3;
         spritetest::PlaceSprite(0, info);
       }},
      {"no mask", [&] { inst.SetMaskIndex(-1); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    check(what);
  }
  // A nine-slice sprite's bounds follow its size too, which the box does not hold.
  CSprite* sliced = spritetest::PlaceSprite(2, info);
  auto* slices = new CNineSliceData();
  slices->left = slices->right = 3;
  slices->enabled = true;
  sliced->SetNineSlice(slices);
  inst.SetSpriteIndex(2);
  check("nine-slice");
  sliced->width = 40;
  check("nine-slice, wider");
}

TEST(InstanceGeometry, NaNBoundsAreReported) {
  FakeWorld world;
  world.Object(4)->name = "obj_broken";
  CInstance inst(NAN, 0, 100009, 4, false);
  const TErrorShowOrThrow savedError = g_pErrorShowOrThrow;
  g_pErrorShowOrThrow = test_common::ThrowScriptError;
  std::string error;
  try {
    inst.ComputeBoundingBox(true);
  } catch (const test_common::ScriptError& e) {
    error = e.message;
  }
  g_pErrorShowOrThrow = savedError;
  EXPECT_EQ(error.rfind("Attempting to set Instance id 100009 with Object Index 4 (obj_broken) with invalid bound top ", 0),
            0u)
      << error;
  // When the error returns (the player chose to go on), it has been reported
  // once: nothing more goes to the console.
  static int raised = 0;
  raised = 0;
  g_pErrorShowOrThrow = [](const char*, bool, bool) { ++raised; };
  inst.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  inst.ComputeBoundingBox(true);
  g_pErrorShowOrThrow = savedError;
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(world.console.Text(), "");
  EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
}

}  // namespace
