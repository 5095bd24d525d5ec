// Instances with skeleton sprites: the image index turned into animation time
// (steps, wraps and jumps), animation events as Other 59 with their ds_map and
// the update as Other 58, bone states read and written through maps, slot
// colours, and the collision tests against the bounding polygons (points,
// segments, rectangles, ellipses, sprite masks and other skeletons). The rig is
// the game data writer's test rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/recording_console.h"
#include "tools/gamedata/SkeletonWriter.h"

namespace {

using worldtest::World;

std::string MapText(int32_t map, const char* key) {
  CDS_Map* m = DS_GetMap(map);
  RValue k;
  RValue_FromStaticString(&k, key);
  DsMapPair* p = m != nullptr ? m->Find(&k) : nullptr;
  RValue_Free(&k);
  if (p == nullptr) return "<none>";
  if (RValue_Kind(p->value) == VALUE_STRING) return ZRGetString(&p->value, 0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", RValue_ToReal(&p->value));
  return buf;
}

double MapNumber(int32_t map, const char* key) { return std::atof(MapText(map, key).c_str()); }

class SkeletonInstances : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    const zrpack::SkeletonDesc rig = zrpack::SkeletonTestRig();
    std::string error;
    m_sprite = Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(rig), zrpack::SkeletonAtlas(rig), -1, &error);
    ASSERT_GE(m_sprite, 0) << error;
    Sprite_Get(m_sprite)->playbackSpeed = 30;  // frames per second of the animations
    m_object = Obj(0, "obj_rig");
    On(m_object, kEventOther, kEventOtherAnimationUpdate, Code([this](CInstance*, CInstance*) { ++m_updates; }));
    On(m_object, kEventOther, kEventOtherAnimationEvent, Code([this](CInstance* self, CInstance*) {
         const int32_t map = g_BuiltinEventState.eventData;
         if (m_onEvent) m_onEvent(self);
         m_events.push_back(MapText(map, "name") + " track=" + MapText(map, "track") + " int=" +
                            MapText(map, "integer") + " float=" + MapText(map, "float") + " string=" +
                            MapText(map, "string"));
       }));
    Prepare();
    m_room = std::make_unique<CRoom>();
    g_RunRoom = m_room.get();  // events run only in a room
  }
  void TearDown() override {
    g_RunRoom = nullptr;
    m_room.reset();
    for (CInstance* i : m_instances) {
      i->Detach();
      delete i;
    }
    Sprite_FreeAll();
    World::TearDown();
  }
  CInstance* Rig(float x, float y, float angle = 0) {
    auto* i = new CInstance(x, y, 100000 + static_cast<int32_t>(m_instances.size()), 0, false);
    i->m_spriteIndex = m_sprite;
    i->m_angle = angle;
    i->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    m_instances.push_back(i);
    return i;
  }
  // The instance's state posed at a frame (as a draw of the instance does).
  static void Pose(CInstance* i, float frame) {
    i->m_imageIndex = frame;
    CSkeletonInstance* st = i->GetSkeletonAnimation();
    g_SkeletonDrawingInstance = i;
    st->UpdateToFrame(frame, i->m_x, i->m_y, i->m_xscale, i->m_yscale, i->m_angle, i, Sprite_Get(i->m_spriteIndex));
    g_SkeletonDrawingInstance = nullptr;
  }

  int32_t m_sprite = -1;
  std::unique_ptr<CRoom> m_room;
  CObject* m_object = nullptr;
  std::vector<CInstance*> m_instances;
  int m_updates = 0;
  std::vector<std::string> m_events;
  std::function<void(CInstance*)> m_onEvent;
};

TEST_F(SkeletonInstances, EventsArriveAsOtherEventsWithTheirMaps) {
  CInstance* i = Rig(50, 80);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->GetAnimationName(0), "walk");  // the first animation, looping
  EXPECT_FLOAT_EQ(i->GetImageNumber(), 30);     // 1 s at 30 frames per second
  for (int f = 0; f < 30; ++f) Pose(i, static_cast<float>(f));
  EXPECT_EQ(m_updates, 30);
  EXPECT_EQ(m_events, (std::vector<std::string>{"step track=0 int=1 float=0 string=",
                                                "step track=0 int=2 float=0 string="}));
  EXPECT_EQ(g_BuiltinEventState.eventData, -1);  // the map is gone after the event
  // Wrapping from 29 to 0 moves on by one frame and passes no key twice.
  m_events.clear();
  Pose(i, 0);
  Pose(i, 8);  // past 0.25 s again
  EXPECT_EQ(m_events.size(), 1u);
  // A second animation set without a mix starts at frame 0; its key carries values of its own.
  m_events.clear();
  EXPECT_FALSE(st->SetAnimation("wave", true, i));
  EXPECT_TRUE(st->needsUpdate);
  for (int f = 0; f <= 15; ++f) Pose(i, static_cast<float>(f));
  EXPECT_EQ(m_events, (std::vector<std::string>{"hi track=0 int=7 float=1.5 string=wave!"}));
  // No instance being drawn: events are dropped.
  m_events.clear();
  st->UpdateToFrame(10, 50, 80, 1, 1, 0, nullptr, Sprite_Get(m_sprite));
  st->UpdateToFrame(0, 50, 80, 1, 1, 0, nullptr, Sprite_Get(m_sprite));
  st->UpdateToFrame(14.9f, 50, 80, 1, 1, 0, nullptr, Sprite_Get(m_sprite));
  st->UpdateToFrame(15.5f, 50, 80, 1, 1, 0, nullptr, Sprite_Get(m_sprite));
  EXPECT_TRUE(m_events.empty());
}

// The animation update (Other 58) runs for a record that is an instance, whether
// the pose was computed again or stayed as it was; for any other kind of record
// it runs on neither path, and the bounds are still brought up to date.
TEST_F(SkeletonInstances, TheAnimationUpdateRunsOnlyForInstances) {
  struct Case {
    ObjectKind kind;
    int updates;
  } cases[] = {{OBJECT_KIND_INSTANCE, 2}, {OBJECT_KIND_STRUCT, 0}, {OBJECT_KIND_SEQUENCE, 0}};
  for (const Case& c : cases) {
    CInstance* i = Rig(40, 60);
    CSkeletonInstance* st = i->GetSkeletonAnimation();
    const CSprite* s = Sprite_Get(m_sprite);
    i->m_objectKind = c.kind;
    m_updates = 0;
    EXPECT_TRUE(st->UpdateToFrame(3, 40, 60, 1, 1, 0, i, s));
    st->bounds.minX = st->bounds.maxX = -1000;  // stale bounds
    EXPECT_FALSE(st->UpdateToFrame(3, 40, 60, 1, 1, 0, i, s));  // unchanged: no new pose
    i->m_objectKind = OBJECT_KIND_INSTANCE;
    EXPECT_EQ(m_updates, c.updates) << static_cast<int>(c.kind);
    EXPECT_GT(st->bounds.maxX, -1000) << static_cast<int>(c.kind);  // bounds made again
  }
}

// instance_copy hands the copy the source's skeleton state: the animation at its
// frame, the skin, the attachments the slots show, the mixes and the collision
// drawing; its custom attachments are made again with atlases of the copy's own,
// so they stay when the source lets its own go.
TEST_F(SkeletonInstances, ACopyGoesOnFromTheSourcesSkeletonState) {
  CInstance* i = Rig(50, 80);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  st->SetAnimation("wave", true, i);
  st->SetSkinByName("red");
  st->SetMix("wave", "walk", 0.25f);
  st->drawCollision = true;
  CSkeletonInstance::Custom patch;
  patch.name = "patch";
  patch.atlas = std::make_unique<sk::Atlas>();
  patch.atlas->pages.push_back(sk::AtlasPage{});
  patch.atlas->regions.push_back(sk::AtlasRegion{});
  patch.atlas->regions[0].name = "patch";
  auto a = std::make_shared<sk::Attachment>();
  a->type = sk::AttachmentType::kRegion;
  a->name = "patch";
  a->atlas = patch.atlas.get();
  a->region = &patch.atlas->regions[0];
  patch.attachment = a;
  st->custom.push_back(std::move(patch));
  st->SetSlotAttachment("head", "patch", true);
  Pose(i, 12);

  CInstance* copy = Instance_Copy(i, false);
  ASSERT_NE(copy, nullptr);
  CSkeletonInstance* cs = copy->m_skeleton;
  ASSERT_NE(cs, nullptr);
  ASSERT_NE(cs, st);
  EXPECT_EQ(cs->GetAnimationName(0), "wave");
  EXPECT_FLOAT_EQ(cs->lastFrame, 12);
  EXPECT_EQ(cs->GetSkinName(), "red");
  EXPECT_EQ(cs->GetSlotAttachment("head"), "patch");
  EXPECT_TRUE(cs->drawCollision);
  EXPECT_FLOAT_EQ(cs->stateData->GetMix(cs->data->FindAnimation("wave"), cs->data->FindAnimation("walk")), 0.25f);
  ASSERT_EQ(cs->custom.size(), 1u);
  const sk::Attachment* made = cs->custom[0].attachment.get();
  EXPECT_NE(made, st->custom[0].attachment.get());
  EXPECT_EQ(made->atlas, cs->custom[0].atlas.get());
  ASSERT_NE(made->region, nullptr);
  EXPECT_EQ(made->region, &cs->custom[0].atlas->regions[0]);
  EXPECT_TRUE(st->DestroyAttachment("patch"));
  EXPECT_EQ(st->GetSlotAttachment("head"), "");
  EXPECT_EQ(cs->GetSlotAttachment("head"), "patch");
  EXPECT_EQ(made->region->name, "patch");
}

// skeleton_skin_create gives a skin object holding copies of the data's skins of
// the names given (a name that is none is logged and passed over), and
// skeleton_skin_set shows that object on any instance. While a state shows it,
// the global container holds it; the last state to set a skin by name lets go.
TEST_F(SkeletonInstances, ASkinMadeByAScriptIsAnObjectAnyInstanceCanShow) {
  auto builtin = [](const char* name) {
    for (int32_t k = 0; k < kSkeleton_BuiltinCount; ++k)
      if (std::strcmp(kSkeleton_Builtins[k].name, name) == 0) return kSkeleton_Builtins[k].function;
    ADD_FAILURE() << name;
    return kSkeleton_Builtins[0].function;
  };
  CInstance* i = Rig(0, 0);
  CInstance* j = Rig(100, 0);
  CSkeletonInstance* si = i->GetSkeletonAnimation();
  CSkeletonInstance* sj = j->GetSkeletonAnimation();
  const int32_t head = si->data->FindSlot("head");
  auto headPath = [head](const CSkeletonInstance* st) {
    const sk::Attachment* a = st->skeleton->slots[static_cast<size_t>(head)].attachment;
    return a != nullptr ? a->path : std::string("<none>");
  };
  RValue args[2];
  RValue_FromStaticString(&args[0], "mixed");
  RefCountedArray* names = Array_NewWithLength(2);
  RValue_FromStaticString(&names->items[0], "nosuch");
  RValue_FromStaticString(&names->items[1], "red");
  RValue_SetArray(&args[1], names);
  RValue skin;
  std::string log;
  {
    test_common::RecordingConsole console;
    builtin("skeleton_skin_create")(skin, i, i, 2, args);
    log = console.Text();
  }
  CSkeletonSkin* object = SkeletonSkin_Of(&skin);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(log, "Skin nosuch not found in skeleton\n");
  EXPECT_EQ(si->GetSkinName(), "default");  // made, not shown
  EXPECT_EQ(object->refs, 0u);
  ASSERT_NE(g_KeepAliveContainer, nullptr);
  auto held = [object] { return g_KeepAliveContainer->Contains(object); };
  RValue r;
  builtin("skeleton_skin_set")(r, j, j, 1, &skin);
  EXPECT_EQ(sj->GetSkinName(), "mixed");
  EXPECT_EQ(headPath(sj), "head_red");
  builtin("skeleton_skin_set")(r, i, i, 1, &skin);
  EXPECT_EQ(object->refs, 2u);
  EXPECT_TRUE(held());
  RValue byName;
  RValue_FromStaticString(&byName, "default");
  builtin("skeleton_skin_set")(r, j, j, 1, &byName);
  EXPECT_EQ(sj->GetSkinName(), "default");
  EXPECT_EQ(headPath(sj), "head");
  EXPECT_EQ(object->refs, 1u);
  EXPECT_TRUE(held());
  builtin("skeleton_skin_set")(r, i, i, 1, &byName);
  EXPECT_EQ(object->refs, 0u);
  EXPECT_FALSE(held());
  RValue_Free(&byName);
  RValue_Free(&args[0]);
  RValue_Free(&args[1]);
}

TEST_F(SkeletonInstances, AnEventThatChangesTheSpriteLeavesTheRunningStateAlone) {
  const zrpack::SkeletonDesc small = zrpack::SkeletonTestRig(1);
  std::string error;
  const int32_t other = Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(small), zrpack::SkeletonAtlas(small), -1, &error);
  ASSERT_GE(other, 0) << error;
  CInstance* i = Rig(0, 0);
  CSkeletonInstance* first = i->GetSkeletonAnimation();
  bool sawNone = false;
  m_onEvent = [&](CInstance* self) {
    self->m_spriteIndex = other;
    sawNone = self->GetSkeletonAnimation() == nullptr;  // the running state stays; none for now
  };
  for (int f = 0; f < 10; ++f) {
    if (i->m_spriteIndex != m_sprite) break;
    Pose(i, static_cast<float>(f));
  }
  EXPECT_TRUE(sawNone);
  CSkeletonInstance* next = i->GetSkeletonAnimation();  // after the update: made for the new sprite
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(Skeleton_DataOf(next), Sprite_Get(other)->skeleton);
  (void)first;
}

// A change of sprite lets the skeleton state go: a skeleton sprite gets a fresh
// one at its first animation, any other sprite none; setting the sprite it has
// keeps the state.
TEST_F(SkeletonInstances, ASpriteChangeMakesTheSkeletonStateAgain) {
  auto* plain = new CSprite();
  plain->frameCount = 2;
  const int32_t flat = Sprite_Add(plain, "spr_flat");
  CInstance* i = Rig(0, 0);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  ASSERT_NE(st, nullptr);
  st->SetAnimation("wave", true, i);
  i->SetSpriteIndex(m_sprite);
  EXPECT_EQ(i->m_skeleton, st);
  EXPECT_EQ(st->GetAnimationName(0), "wave");
  i->SetSpriteIndex(flat);
  EXPECT_EQ(i->m_skeleton, nullptr);
  i->SetSpriteIndex(m_sprite);
  ASSERT_NE(i->m_skeleton, nullptr);  // made with the change
  EXPECT_EQ(i->m_skeleton->GetAnimationName(0), "walk");
}

TEST_F(SkeletonInstances, FramesBecomeTimeWithDirectionAndJumps) {
  CInstance* i = Rig(0, 0);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  const sk::TrackEntry* e = st->state->GetCurrent(0);
  Pose(i, 0);
  Pose(i, 28);
  EXPECT_EQ(st->direction, 0);                 // 28 frames at once is a jump
  EXPECT_NEAR(e->trackTime, 28 / 30.0f, 1e-5);
  Pose(i, 29);
  EXPECT_EQ(st->direction, 1);
  Pose(i, 0);                                  // wraps forward: one frame on
  EXPECT_NEAR(e->trackTime, 30 / 30.0f, 1e-5);
  EXPECT_EQ(st->direction, 0);                 // 29 -> 0 is more than half the count
  Pose(i, 1);
  Pose(i, 0);
  EXPECT_EQ(st->direction, -1);
  Pose(i, 29);                                 // wraps backward: one frame back
  EXPECT_NEAR(std::fmod(e->trackTime, 1.0f), 29 / 30.0f, 1e-4);
  // A backward step on an animation that does not loop stops at 0.
  st->SetAnimation("wave", false, i);
  Pose(i, 0);
  Pose(i, 10);  // a jump: no direction
  st->state->GetCurrent(0)->trackTime = 0.1f;
  Pose(i, 0);   // 10 frames back from 0.1 s
  EXPECT_EQ(st->state->GetCurrent(0)->trackTime, 0);
  // Frames set from outside count at the game speed and take effect at the next update.
  st->SetAnimationFrame(0, 6);
  const float speed = static_cast<float>(static_cast<int32_t>(Skeleton_GameSpeed()));
  EXPECT_NEAR(st->state->GetCurrent(0)->trackTime, 6 / speed, 1e-6);
  EXPECT_TRUE(st->needsUpdate);
}

// A frame counts as changed when it lies further than the maths epsilon from the
// last one: with a coarse epsilon a small step leaves the pose as it was.
TEST_F(SkeletonInstances, AFrameChangesByMoreThanTheMathsEpsilon) {
  CInstance* i = Rig(0, 0);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  const CSprite* s = Sprite_Get(m_sprite);
  const double saved = g_MathEpsilon;
  struct Case {
    double epsilon;
    float step;
    bool posed;
  } cases[] = {{1e-5, 0.25f, true}, {0.5, 0.25f, false}, {0.5, 0.75f, true}, {1e-5, 2e-6f, false}};
  for (const Case& c : cases) {
    g_MathEpsilon = 1e-5;
    st->UpdateToFrame(4, 0, 0, 1, 1, 0, nullptr, s);
    g_MathEpsilon = c.epsilon;
    EXPECT_EQ(st->UpdateToFrame(4 + c.step, 0, 0, 1, 1, 0, nullptr, s), c.posed) << c.epsilon << " " << c.step;
  }
  g_MathEpsilon = saved;
}

// A skeleton sprite counts every frame an image index can reach; an instance's
// frames are its animation's. The animation step wraps the instance's index at
// the animation's frame count, so over the steps, past the animation's end too,
// the skeleton goes one frame forward at a time. The image number is the
// animation's frame count; a skeleton sprite without skeleton data has the
// sprite's own count.
TEST_F(SkeletonInstances, TheAnimationStepRunsTheSkeletonOnOverSteps) {
  CSprite* s = Sprite_Get(m_sprite);
  EXPECT_EQ(s->frameCount, kSkeletonFrameCount);
  s->playbackSpeedType = 1;  // frames per game step
  s->playbackSpeed = 1;
  CInstance* i = Rig(0, 0);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  ASSERT_NE(st, nullptr);
  const float n = st->GetFrameCount(s, 0);
  ASSERT_GT(n, 4.0f);
  EXPECT_FLOAT_EQ(i->GetImageNumber(), n);
  World_ListAppend(m_room->m_active, i);
  const sk::TrackEntry* e = st->state->GetCurrent(0);
  const int32_t steps = static_cast<int32_t>(n) + 3;
  for (int32_t k = 1; k <= steps; ++k) {
    World_StepAnimate();
    ASSERT_FLOAT_EQ(i->m_imageIndex, PositiveFMod(static_cast<float>(k), n)) << k;
    st->SyncToInstance(i);
    ASSERT_NEAR(st->lastFrame, PositiveFMod(static_cast<float>(k), n), 1e-4) << k;
    ASSERT_EQ(st->direction, 1) << k;
    ASSERT_NEAR(e->trackTime * Skeleton_GameSpeed(), static_cast<float>(k), 1e-3) << k;  // one frame a step
  }
  EXPECT_EQ(i->m_wrappedFrames, 0.0f);
  World_ListRemove(m_room->m_active, i);
  // Without skeleton data there is no animation to count.
  CSkeletonSprite* kept = s->skeleton;
  s->skeleton = nullptr;
  EXPECT_FLOAT_EQ(i->GetImageNumber(), static_cast<float>(kSkeletonFrameCount));
  s->skeleton = kept;
}

// Under a skeleton state the image index keeps its share of the animation when
// the animation's frame count changes, and the state's last posed frame with it;
// the first read only notes the count.
TEST_F(SkeletonInstances, TheImageIndexKeepsItsShareWhenTheFrameCountChanges) {
  CSprite* s = Sprite_Get(m_sprite);
  CInstance* i = Rig(0, 0);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  ASSERT_NE(st, nullptr);
  Pose(i, 6);
  struct Case {
    double speed;  // frames per second of the animations
    float index, lastFrame, seen;
  } cases[] = {
      {30, 6, 6, 30},   // the count first read: nothing to follow
      {30, 6, 6, 30},   // unchanged
      {60, 12, 12, 60}, // twice the frames: twice the index
      {15, 3, 3, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed);
    s->playbackSpeed = c.speed;
    EXPECT_FLOAT_EQ(i->GetImageIndex(), c.index);
    EXPECT_FLOAT_EQ(st->lastFrame, c.lastFrame);
    EXPECT_FLOAT_EQ(i->m_frameCountSeen, c.seen);
  }
  // A plain sprite under a state still held (its own update is running) has its own count.
  auto* plain = new CSprite();
  plain->frameCount = 3;
  const int32_t flat = Sprite_Add(plain, "spr_three");
  i->m_spriteIndex = flat;
  EXPECT_FLOAT_EQ(i->GetImageIndex(), 3 * 3 / 15.0f);
  EXPECT_FLOAT_EQ(i->m_frameCountSeen, 3);
  // Without a state the index stands.
  i->m_frameCountSeen = 15;
  Skeleton_Destroy(i->m_skeleton);
  i->m_skeleton = nullptr;
  i->m_spriteIndex = m_sprite;
  i->m_imageIndex = 5;
  EXPECT_FLOAT_EQ(i->GetImageIndex(), 5);
  EXPECT_FLOAT_EQ(i->m_frameCountSeen, 15);
}

TEST_F(SkeletonInstances, MixesAndTracks) {
  CInstance* i = Rig(0, 0);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  ASSERT_TRUE(st->SetMix("walk", "wave", 0.5f));
  EXPECT_FALSE(st->SetMix("walk", "nothing", 0.5f));
  Pose(i, 0);
  Pose(i, 5);
  EXPECT_TRUE(st->SetAnimation("wave", true, i));  // mixes in: the instance keeps its frame
  EXPECT_EQ(st->GetAnimationName(0), "wave");
  EXPECT_NE(st->state->GetCurrent(0)->mixingFrom, nullptr);
  EXPECT_FALSE(st->SetAnimationOnTrack("walk", 1, false, i));  // other tracks never report a mix
  EXPECT_EQ(st->GetAnimationName(1), "walk");
  EXPECT_FALSE(st->IsLooping(1));
  st->ClearTrack(1, true, 0.25f);
  EXPECT_EQ(st->GetAnimationName(1), "");  // mixing out to the setup pose
  st->ClearTrack(1, false, 0);
  EXPECT_EQ(st->state->GetCurrent(1), nullptr);
  st->ClearTrack(7, false, 0);  // outside the tracks: ignored
  EXPECT_FALSE(st->SetAnimation("nothing", true, i));
  EXPECT_EQ(st->GetAnimationName(0), "wave");  // unchanged
}

TEST_F(SkeletonInstances, BoneStatesThroughMaps) {
  CInstance* i = Rig(100, 200);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  st->SetAnimationOnTrack(nullptr, 0, true, nullptr);
  st->state->ClearTracks();
  Pose(i, 0);
  const int32_t map = DsMap_CreateFromPairs(0, nullptr);
  ASSERT_TRUE(st->GetBoneState(i, "spine2", map));
  EXPECT_NEAR(MapNumber(map, "worldX"), 100, 1e-3);
  EXPECT_NEAR(MapNumber(map, "worldY"), 160, 1e-3);  // 40 up the screen
  EXPECT_EQ(MapText(map, "parent"), "spine1");
  EXPECT_FALSE(st->GetBoneState(i, "tail", map));
  EXPECT_FALSE(st->GetBoneState(i, "spine2", 9999));
  // Only "angle": the bone turns where it stands.
  DsMap_Clear(map);
  DsMap_AddReal(map, "angle", 30);
  ASSERT_TRUE(st->SetBoneState(i, "spine2", map));
  st->UpdateWorldAndBounds();
  ASSERT_TRUE(st->GetBoneState(i, "spine2", map));
  EXPECT_NEAR(MapNumber(map, "angle"), 30, 1e-4);
  EXPECT_NEAR(MapNumber(map, "worldX"), 100, 1e-3);
  EXPECT_NEAR(MapNumber(map, "worldY"), 160, 1e-3);
  // A world position moves the bone there, in its parent's space.
  DsMap_Clear(map);
  DsMap_AddReal(map, "worldX", 110);
  DsMap_AddReal(map, "worldY", 150);
  ASSERT_TRUE(st->SetBoneState(i, "spine2", map));
  st->UpdateWorldAndBounds();
  ASSERT_TRUE(st->GetBoneState(i, "spine2", map));
  EXPECT_NEAR(MapNumber(map, "worldX"), 110, 1e-3);
  EXPECT_NEAR(MapNumber(map, "worldY"), 150, 1e-3);
  // Setup values of the data.
  ASSERT_TRUE(st->GetBoneData("armL", map));
  EXPECT_NEAR(MapNumber(map, "length"), 15, 1e-6);
  EXPECT_NEAR(MapNumber(map, "angle"), 90, 1e-6);
  EXPECT_EQ(MapText(map, "parent"), "spine2");
  DsMap_Destroy(map);
  // Slot colours: white, a slot that does not exist, and a set colour with alpha.
  EXPECT_EQ(st->GetSlotColour("head"), 0xFFFFFFFFu);
  EXPECT_EQ(st->GetSlotColour("nothing"), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(st->GetSlotAlpha("nothing"), 1);
  st->SetSlotColour("head", 0x0080FF);
  st->SetSlotAlpha("head", 0.5f);
  EXPECT_EQ(st->GetSlotColour("head"), 0xFF0080FFu);
  EXPECT_FLOAT_EQ(st->GetSlotAlpha("head"), 0.5f);
}

TEST_F(SkeletonInstances, CollisionsAgainstTheBoundingPolygons) {
  // Setup pose (no animation): the hitbox from (90, 124) to (110, 200), the head box above it.
  CInstance* i = Rig(100, 200);
  CSkeletonInstance* st = i->GetSkeletonAnimation();
  st->state->ClearTracks();
  i->PrepareForCollision(true);
  EXPECT_FLOAT_EQ(i->m_bboxLeft, 90);
  EXPECT_FLOAT_EQ(i->m_bboxRight, 110);
  EXPECT_FLOAT_EQ(i->m_bboxTop, 124);
  EXPECT_FLOAT_EQ(i->m_bboxBottom, 200);
  struct Case {
    const char* what;
    bool (*test)(CInstance*);
    bool hit;
  } cases[] = {
      {"point inside", [](CInstance* x) { return Collision_InstancePoint(x, 100, 170, true); }, true},
      {"point in the head box", [](CInstance* x) { return Collision_InstancePoint(x, 105, 130, true); }, true},
      {"point beside", [](CInstance* x) { return Collision_InstancePoint(x, 112, 170, true); }, false},
      {"segment across", [](CInstance* x) { return Collision_InstanceLine(x, 80, 170, 120, 170, true); }, true},
      {"segment inside", [](CInstance* x) { return Collision_InstanceLine(x, 95, 170, 105, 170, true); }, false},
      {"rectangle over an edge", [](CInstance* x) { return Collision_InstanceRectangle(x, 105, 150, 130, 160, true); }, true},
      // Inside the hitbox and off the rectangle's diagonal: no edge is crossed.
      {"rectangle within", [](CInstance* x) { return Collision_InstanceRectangle(x, 95, 160, 105, 170, true); }, false},
      {"ellipse over", [](CInstance* x) { return Collision_InstanceEllipse(x, 104, 160, 124, 180, true); }, true},
      {"ellipse off the corner", [](CInstance* x) { return Collision_InstanceEllipse(x, 109, 196, 129, 216, true); }, false},
      // The box as an image from (89, 123): columns 109, 110 and rows 199, 200 lie past it.
      {"ellipse on the last columns", [](CInstance* x) { return Collision_InstanceEllipse(x, 109, 150, 129, 190, true); }, false},
      {"ellipse on the last rows", [](CInstance* x) { return Collision_InstanceEllipse(x, 90, 199, 110, 219, true); }, false},
      {"ellipse one column in", [](CInstance* x) { return Collision_InstanceEllipse(x, 108, 150, 128, 190, true); }, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.test(i), c.hit) << c.what;
  // Turned a quarter: the body lies along x now (bounds turned by -90 about the position).
  CInstance* turned = Rig(100, 200, 90);
  turned->GetSkeletonAnimation()->state->ClearTracks();
  EXPECT_TRUE(Collision_InstancePoint(turned, 60, 200, true));
  EXPECT_FALSE(Collision_InstancePoint(turned, 100, 170, true));
  EXPECT_TRUE(Collision_InstanceEllipse(turned, 50, 195, 70, 205, true)) << "the polygons alone decide";
  // Another skeleton: overlapping edges collide; a hitbox wholly inside the other's does not.
  CInstance* near = Rig(115, 200);
  near->GetSkeletonAnimation()->state->ClearTracks();
  EXPECT_TRUE(Collision_InstanceInstance(i, near, true));
  CInstance* far = Rig(140, 200);
  far->GetSkeletonAnimation()->state->ClearTracks();
  EXPECT_FALSE(Collision_InstanceInstance(i, far, true));
  // A sprite mask (a 10 x 10 rectangle sprite) against the skeleton.
  auto* box = new CSprite();
  box->frameCount = 1;
  box->width = box->height = 10;
  box->bboxRight = box->bboxBottom = 9;
  box->maskKind = kSpriteMaskRectangle;
  const int32_t boxSprite = Sprite_Add(box, "spr_box");
  auto* block = new CInstance(105, 165, 100100, -1, false);
  block->m_spriteIndex = boxSprite;
  block->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  m_instances.push_back(block);
  EXPECT_TRUE(Collision_InstanceInstance(i, block, true));
  block->m_x = 112;
  block->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  EXPECT_FALSE(Collision_InstanceInstance(i, block, true));
}

// The polygons are a precise shape: the box marks it so, and only a precise
// test asks them; any other test takes the box. Against another instance the
// skeleton's own box edges count a hair short.
TEST_F(SkeletonInstances, OnlyPreciseTestsAskThePolygons) {
  CInstance* i = Rig(100, 200);
  i->GetSkeletonAnimation()->state->ClearTracks();
  i->PrepareForCollision(true);
  EXPECT_TRUE(i->HasFlag(INSTANCE_FLAG_PRECISE_MASK));
  struct Case {
    const char* what;
    bool (*test)(CInstance*, bool precise);
    bool precise, imprecise;
  } cases[] = {
      {"segment inside", [](CInstance* x, bool p) { return Collision_InstanceLine(x, 95, 170, 105, 170, p); }, false,
       true},
      {"rectangle within",
       [](CInstance* x, bool p) { return Collision_InstanceRectangle(x, 95, 160, 105, 170, p); }, false, true},
      {"ellipse on the last columns",
       [](CInstance* x, bool p) { return Collision_InstanceEllipse(x, 109, 150, 129, 190, p); }, false, true},
      {"point inside", [](CInstance* x, bool p) { return Collision_InstancePoint(x, 100, 170, p); }, true, true},
      {"point beside", [](CInstance* x, bool p) { return Collision_InstancePoint(x, 112, 170, p); }, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.test(i, true), c.precise) << c.what;
    EXPECT_EQ(c.test(i, false), c.imprecise) << c.what << ", not precise";
  }
  // A 10 x 10 rectangle sprite whose box starts where the skeleton's ends.
  auto* box = new CSprite();
  box->frameCount = 1;
  box->width = box->height = 10;
  box->bboxRight = box->bboxBottom = 9;
  box->maskKind = kSpriteMaskRectangle;
  const int32_t boxSprite = Sprite_Add(box, "spr_edge");
  auto* block = new CInstance(110, 165, 100100, -1, false);
  block->m_spriteIndex = boxSprite;
  block->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  m_instances.push_back(block);
  EXPECT_FALSE(Collision_InstanceInstance(i, block, true));
  EXPECT_FALSE(Collision_InstanceInstance(block, i, true));
  block->m_x = 109.5f;
  block->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  EXPECT_TRUE(Collision_InstanceInstance(block, i, true));
}

// A skeleton named by the mask index is posed and measured at frame 0 whatever
// the image index, for its box and for the tests against its polygons; an
// instance's own skeleton at its image index.
TEST_F(SkeletonInstances, AMaskSkeletonIsSampledAtFrameZero) {
  struct Box {
    float l, t, r, b;
    bool operator==(const Box&) const = default;
  };
  auto boxAt = [](CInstance* i) {
    i->GetSkeletonAnimation();  // as a step or draw makes it
    i->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    i->PrepareForCollision(true);
    return Box{i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom};
  };
  CInstance* still = Rig(100, 200);
  const Box atZero = boxAt(still);
  CInstance* walking = Rig(100, 200);
  walking->m_imageIndex = 7;  // a quarter second in: the spine is turning
  const Box atFifteen = boxAt(walking);
  ASSERT_NE(atZero, atFifteen);
  CInstance* masked = Rig(100, 200);
  masked->m_spriteIndex = -1;
  masked->m_maskIndex = m_sprite;
  masked->m_imageIndex = 7;
  EXPECT_EQ(boxAt(masked), atZero);
  // Still at frame 0 when asked again (a pose check that sampled another frame
  // would measure the turned spine).
  masked->PrepareForCollision(true);
  EXPECT_EQ((Box{masked->m_bboxLeft, masked->m_bboxTop, masked->m_bboxRight, masked->m_bboxBottom}), atZero);
  // A point the turned head box covers and the upright one does not, or the
  // other way round: the masked instance answers as the upright one.
  int differing = 0;
  const float top = std::min(atZero.t, atFifteen.t);
  for (float x = std::min(atZero.l, atFifteen.l); x <= std::max(atZero.r, atFifteen.r); x += 1) {
    for (float y = top; y <= top + 40; y += 1) {
      const bool upright = Collision_InstancePoint(still, x, y, true);
      if (upright == Collision_InstancePoint(walking, x, y, true)) continue;
      ++differing;
      EXPECT_EQ(Collision_InstancePoint(masked, x, y, true), upright) << x << ", " << y;
    }
  }
  EXPECT_GT(differing, 0);
}

}  // namespace
