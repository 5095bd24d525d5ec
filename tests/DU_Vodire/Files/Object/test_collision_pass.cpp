// The collision pass in the running step and the spatial index behind it: the
// events of overlapping pairs, solid pairs put back, only queued instances
// recomputed, precise masks of several frames searched every step, the index
// rebuilt at room start and after removing more than 250 instances.
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Instance_Shape.h"
#include "DU_Vodire/Platform/GC.h"
#include "tests/DU_Vodire/Files/Object/collision_fixture.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

using namespace worldtest;
using namespace collisiontest;

namespace {

class CollisionPass : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    m_sprites = std::make_unique<SpriteTable>();
  }
  void TearDown() override {
    World::TearDown();
    m_sprites.reset();
  }
  CObject* Shaped(int32_t index, const char* name, int32_t sprite, bool solid = false) {
    CObject* o = Obj(index, name);
    o->spriteIndex = sprite;
    if (solid) o->flags |= OBJECT_FLAG_SOLID;
    return o;
  }
  std::unique_ptr<SpriteTable> m_sprites;
};

TEST_F(CollisionPass, OverlappingPairFiresBothEventsEveryStep) {
  CObject* a = Shaped(0, "oA", kSprRect16);
  CObject* b = Shaped(1, "oB", kSprRect16);
  On(a, kEventCollision, 1, Code([](CInstance* self, CInstance* other) {
       g_Trace.push_back(NameOf(self) + " hits " + NameOf(other));
     }));
  On(b, kEventCollision, 0, Code([](CInstance* self, CInstance* other) {
       g_Trace.push_back(NameOf(self) + " hits " + NameOf(other));
     }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 200, 200, false, -1, {Rec(0, 100001, 50, 50), Rec(1, 100002, 55, 55)}}});
  StartGame();
  for (int f = 0; f < 3; ++f) {
    g_Trace.clear();
    Frames(1);
    ASSERT_EQ(g_Trace.size(), 2u) << "frame " << f;
    // Whichever searched first is the pair's first instance; both events run.
    std::multiset<std::string> got(g_Trace.begin(), g_Trace.end());
    EXPECT_EQ(got, (std::multiset<std::string>{"oA hits oB", "oB hits oA"}));
  }
}

TEST_F(CollisionPass, OneSidedEventFiresOncePerStepAndApartNothing) {
  CObject* a = Shaped(0, "oA", kSprRect16);
  Shaped(1, "oB", kSprRect16);
  On(a, kEventCollision, 1, "hit");
  Prepare();
  SetRooms({RoomTemplate{"r0", 200, 200, false, -1,
                         {Rec(0, 100001, 50, 50), Rec(1, 100002, 55, 55), Rec(1, 100003, 150, 150)}}});
  StartGame();
  Frames(3);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oA:hit", "oA:hit", "oA:hit"}));
}

TEST_F(CollisionPass, SolidPairIsPutBackBeforeTheEvents) {
  CObject* a = Shaped(0, "oMover", kSprRect16);
  Shaped(1, "oWall", kSprRect16, true);
  On(a, kEventStep, kStepNormal, Code([](CInstance* self, CInstance*) { self->SetPosition(self->m_x + 6, self->m_y); }));
  On(a, kEventCollision, 1, Code([](CInstance* self, CInstance*) {
       g_Trace.push_back("hit at " + std::to_string(static_cast<int>(self->m_x)));
     }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 200, 200, false, -1, {Rec(0, 100001, 50, 50), Rec(1, 100002, 76, 50)}}});
  StartGame();
  Frames(2);
  // Frame 1: at 56 its box [48, 64) is clear of the wall's [68, 84); frame 2: 62
  // meets it and goes back to 56 before the event runs.
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"hit at 56"}));
  EXPECT_EQ(Instance_Find(100001)->m_x, 56);
}

TEST_F(CollisionPass, CompatibilityModeMovesASolidPairOnWithTheirSpeeds) {
  struct Case {
    bool compat;
    float expected;
  };
  // Pushed 18 right by its Step event, moving 6 left by its speed: it meets the
  // wall, goes back to 50; in compatibility mode it then moves on by its speed.
  for (const Case& c : {Case{false, 50}, Case{true, 44}}) {
    g_CollisionCompatibility = c.compat;
    CObject* a = Shaped(0, "oMover", kSprRect16);
    Shaped(1, "oWall", kSprRect16, true);
    On(a, kEventStep, kStepNormal,
       Code([](CInstance* self, CInstance*) { self->SetPosition(self->m_x + 18, self->m_y); }));
    On(a, kEventCollision, 1, "hit");
    Prepare();
    SetRooms({RoomTemplate{"r0", 200, 200, false, -1, {Rec(0, 100001, 50, 50), Rec(1, 100002, 76, 50)}}});
    StartGame();
    Instance_Find(100001)->SetHSpeed(-6);
    g_Trace.clear();
    Frames(1);
    EXPECT_EQ(g_Trace.size(), 1u) << c.compat;
    EXPECT_FLOAT_EQ(Instance_Find(100001)->m_x, c.expected) << c.compat;
    g_RunState.hasCurrentRoom = false;
    g_CM.RoomEnd();  // with the cameras' script instance
    World_FreeAll();
    GC_CollectAll();  // the instances go while their objects exist
    Room_FreeAll();
    Object_FreeAll();
  }
  g_CollisionCompatibility = false;
}

TEST_F(CollisionPass, RollbackSessionHandlesManagedInstancesWithoutTheTrees) {
  CObject* a = Shaped(0, "oManaged", kSprRect16);
  a->flags |= OBJECT_FLAG_MANAGED;
  CObject* b = Shaped(1, "oPlain", kSprRect16);
  b->usesPhysics = true;  // the object pair set is kept for games with managed or physics objects
  On(a, kEventCollision, 1, "hit");
  Prepare();
  SetRooms({RoomTemplate{"r0", 200, 200, false, -1, {Rec(0, 100001, 50, 50), Rec(1, 100002, 55, 55)}}});
  StartGame();
  Instance_Find(100001)->SetFlag(INSTANCE_FLAG_MANAGED, true);
  Collision_EnterRollbackMode();
  EXPECT_EQ(Collision_GetTree(0)->Validate(), 1);  // only the plain one
  Frames(1);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oManaged:hit"}));
  // place_free walks the room instead of searching the trees.
  EXPECT_TRUE(Command_PlaceFree(Instance_Find(100002), 50, 50));
  Collision_LeaveRollbackMode();
  EXPECT_EQ(Collision_GetTree(0)->Validate(), 2);
  g_Trace.clear();
  Frames(1);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oManaged:hit"}));
}

TEST_F(CollisionPass, OnlyQueuedInstancesAreRecomputed) {
  CObject* a = Shaped(0, "oA", kSprRect16);
  On(a, kEventCollision, 0, "hit");
  Prepare();
  std::vector<zrpack::RoomInstanceDesc> records;
  for (int32_t k = 0; k < 100; ++k) records.push_back(Rec(0, 100001 + k, (k % 10) * 40, (k / 10) * 40));
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, records}});
  StartGame();
  Frames(2);
  EXPECT_TRUE(g_Trace.empty());
  Collision_ResetBoxCount();
  Instance_Find(100005)->SetPosition(5 * 40 + 30, 0);  // onto its neighbour at 240
  Frames(1);
  EXPECT_EQ(Collision_GetStats().boxesComputed, 1);
  EXPECT_EQ(g_Trace.size(), 2u);
  EXPECT_EQ(Collision_GetStats().pairsRecorded, 1);
}

// Random motion over many frames: the pairs whose events run are exactly the
// pairs that collide, found by testing every pair.
TEST_F(CollisionPass, RandomMotionFindsTheSamePairsAsTestingEveryPair) {
  static std::set<std::pair<int32_t, int32_t>> events;
  CObject* a = Shaped(0, "oA", kSprRect16);
  CObject* b = Shaped(1, "oB", kSprEllipse);
  Shaped(2, "oBystander", kSprRect16);
  auto record = [](CInstance* self, CInstance* other) {
    events.insert({std::min(self->m_id, other->m_id), std::max(self->m_id, other->m_id)});
  };
  On(a, kEventCollision, 1, Code(record));
  On(a, kEventCollision, 0, Code(record));
  On(b, kEventCollision, 1, Code(record));
  Prepare();
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> pos(0, 300), obj(0, 2);
  std::vector<zrpack::RoomInstanceDesc> records;
  for (int32_t k = 0; k < 150; ++k) records.push_back(Rec(obj(rng), 100001 + k, pos(rng), pos(rng)));
  SetRooms({RoomTemplate{"r0", 300, 300, false, -1, records}});
  StartGame();
  std::uniform_real_distribution<float> step(-6, 6);
  std::uniform_int_distribution<int> mover(0, 3);
  size_t total = 0;
  for (int frame = 0; frame < 40; ++frame) {
    for (int32_t k = 0; k < 150; ++k) {
      CInstance* i = Instance_Find(100001 + k);
      if (mover(rng) == 0) i->SetPosition(i->m_x + step(rng), i->m_y + step(rng));
    }
    events.clear();
    Frames(1);
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t p = 0; p < 150; ++p)
      for (int32_t q = p + 1; q < 150; ++q) {
        CInstance* i = Instance_Find(100001 + p);
        CInstance* j = Instance_Find(100001 + q);
        const bool listens = i->m_object->HasEvent(kEventCollision, j->m_objectIndex) ||
                             j->m_object->HasEvent(kEventCollision, i->m_objectIndex);
        if (listens && Collision_InstanceInstance(i, j, true)) expected.insert({i->m_id, j->m_id});
      }
    ASSERT_EQ(events, expected) << "frame " << frame;
    total += expected.size();
  }
  EXPECT_GT(total, 200u);  // the room is crowded enough to test something
}

TEST_F(CollisionPass, BothMovedThePairIsRecordedOnce) {
  CObject* a = Shaped(0, "oA", kSprRect16);
  On(a, kEventCollision, 0, "hit");
  Prepare();
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, {Rec(0, 100001, 0, 0), Rec(0, 100002, 100, 0)}}});
  StartGame();
  Frames(1);
  Instance_Find(100001)->SetPosition(45, 0);
  Instance_Find(100002)->SetPosition(55, 0);
  g_Trace.clear();
  Frames(1);
  EXPECT_EQ(Collision_GetStats().pairsRecorded, 1);
  EXPECT_EQ(g_Trace.size(), 2u);
}

TEST_F(CollisionPass, AnimatedPreciseMaskSearchesEveryStep) {
  CObject* a = Shaped(0, "oAnim", kSprEllipseAnim);
  CObject* b = Shaped(1, "oStill", kSprRect16);
  On(a, kEventCollision, 1, "hit");
  Prepare();
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, {Rec(0, 100001, 0, 0), Rec(1, 100002, 200, 0)}}});
  StartGame();
  Frames(1);
  EXPECT_EQ(Collision_GetStats().treeQueued, 1);  // the animated one waits to search again
  (void)b;
}

TEST_F(CollisionPass, IndexIsRebuiltAfterMoreThan250Removals) {
  CObject* a = Shaped(0, "oMany", kSprRect16);
  On(a, kEventCollision, 0, "hit");
  On(a, kEventStep, kStepNormal, Code([](CInstance* self, CInstance*) {
       if (self->m_id % 10 != 0) Instance_Destroy(self, true);
     }));
  Prepare();
  std::vector<zrpack::RoomInstanceDesc> records;
  for (int32_t k = 1; k <= 300; ++k) records.push_back(Rec(0, 100000 + k, (k % 20) * 20, (k / 20) * 20));
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, records}});
  StartGame();
  Frames(1);
  EXPECT_EQ(World_LastRemovedCount(), 270);
  // The rebuilt tree holds the 30 survivors and nothing else.
  EXPECT_EQ(Collision_GetTree(0)->Validate(), 30);
  int32_t seen = 0;
  Collision_GetTree(0)->Search({-1000, -1000, 1000, 1000}, [&](CInstance* i) {
    EXPECT_EQ(i->m_id % 10, 0);
    ++seen;
    return true;
  });
  EXPECT_EQ(seen, 30);
}

TEST_F(CollisionPass, RoomStartAndEndRebuildAndEmptyTheIndex) {
  CObject* a = Shaped(0, "oA", kSprRect16);
  On(a, kEventCollision, 0, "hit");
  Prepare();
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, {Rec(0, 100001, 0, 0), Rec(0, 100002, 100, 0)}},
            RoomTemplate{"r1", 400, 400, false, -1, {Rec(0, 100003, 0, 0)}}});
  StartGame();
  EXPECT_EQ(Collision_GetTree(0)->Validate(), 2);
  Run_RoomGoto(1);
  Frames(1);
  EXPECT_STREQ(CurrentRoomName(), "r1");
  EXPECT_EQ(Collision_GetTree(0)->Validate(), 1);
}

}  // namespace

// The instance animation: an index that passes the last frame wraps and runs the
// instance's Animation End event once; the event may destroy the instance.
namespace {

TEST_F(CollisionPass, AnimationEndRunsOnceEachTimeTheIndexWraps) {
  CObject* a = Shaped(0, "oAnim", kSprEllipseAnim);  // three frames, image speed 1
  On(a, kEventOther, kOtherAnimationEnd, "animation end");
  CObject* b = Shaped(1, "oOnce", kSprEllipseAnim);
  On(b, kEventOther, kOtherAnimationEnd, Code([](CInstance* self, CInstance*) {
       g_Trace.push_back(NameOf(self) + ":gone at the end");
       Instance_Destroy(self, true);
     }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, {Rec(0, 100001, 0, 0), Rec(1, 100002, 200, 0)}}});
  StartGame();
  Frames(2);
  EXPECT_TRUE(g_Trace.empty());
  Frames(1);  // 2 + 1 reaches the frame count: back to 0
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oAnim:animation end", "oOnce:gone at the end"}));
  EXPECT_EQ(Instance_Find(100001)->m_imageIndex, 0.0f);
  EXPECT_EQ(Instance_Find(100002), nullptr);
  Frames(3);
  EXPECT_EQ(g_Trace.size(), 3u);
}

// Only objects with the event (their own or a parent's) run it, and an object
// changed by an earlier instance's event runs its new object's one that step.
TEST_F(CollisionPass, AnimationEndFollowsParentsAndObjectsChangedBeforeTheirTurn) {
  Shaped(0, "oPlain", kSprEllipseAnim);
  CObject* parent = Shaped(1, "oParent", kSprEllipseAnim);
  On(parent, kEventOther, kOtherAnimationEnd, "animation end");
  Obj(2, "oChild", 1)->spriteIndex = kSprEllipseAnim;
  CObject* changer = Shaped(3, "oChanger", kSprEllipseAnim);
  On(changer, kEventOther, kOtherAnimationEnd, Code([](CInstance* self, CInstance*) {
       g_Trace.push_back(NameOf(self) + ":changes the next");
       Instance_Change(Instance_Find(100005), 1, false);
     }));
  Shaped(4, "oLater", kSprEllipseAnim);
  Prepare();
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1,
                         {Rec(0, 100001, 0, 0), Rec(0, 100002, 20, 0), Rec(2, 100003, 40, 0), Rec(3, 100004, 60, 0),
                          Rec(4, 100005, 80, 0), Rec(0, 100006, 100, 0)}}});
  StartGame();
  Frames(3);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oChild:animation end", "oChanger:changes the next",
                                               "oParent:animation end"}));
  g_Trace.clear();
  Frames(3);  // the changed instance now has the event of its own
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oChild:animation end", "oChanger:changes the next",
                                               "oParent:animation end"}));
  for (int32_t id = 100001; id <= 100006; ++id) EXPECT_EQ(Instance_Find(id)->m_imageIndex, 0.0f) << id;
}

}  // namespace

// The step of the image index: the sprite's own playback speed times the image
// speed, counted per game step or per second of the game speed.
namespace {

TEST_F(CollisionPass, TheImageIndexAdvancesByTheSpritesOwnPlaybackSpeed) {
  Shaped(0, "oAnim", kSprEllipseAnim);
  CObject* bare = Shaped(1, "oBare", -1);
  (void)bare;
  Prepare();
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, {Rec(0, 100001, 0, 0), Rec(1, 100002, 200, 0)}}});
  StartGame();
  CSprite* sprite = Sprite_Get(kSprEllipseAnim);
  ASSERT_NE(sprite, nullptr);
  CInstance* anim = Instance_Find(100001);
  CInstance* none = Instance_Find(100002);
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(none, nullptr);
  struct Case {
    float speed;
    int32_t type;
    float imageSpeed;
    float gameSpeed;
    float step;
  };
  const Case cases[] = {
      {1.0f, 1, 1.0f, 60.0f, 1.0f},    // one frame a step
      {0.5f, 1, 2.0f, 60.0f, 1.0f},    // per step, times the image speed
      {30.0f, 0, 1.0f, 60.0f, 0.5f},   // 30 frames a second at 60 steps a second
      {15.0f, 0, 2.0f, 30.0f, 1.0f},   // per second, times the image speed
      {30.0f, 0, -1.0f, 60.0f, -0.5f}, // backwards
  };
  const double savedRate = g_GameClock.GetFixedRate();
  for (const Case& c : cases) {
    sprite->playbackSpeed = c.speed;
    sprite->playbackSpeedType = c.type;
    g_GameClock.m_fixedRate.store(c.gameSpeed);
    anim->m_imageIndex = 1.0f;
    anim->m_imageSpeed = c.imageSpeed;
    none->m_imageIndex = 1.0f;
    none->m_imageSpeed = 0.25f;
    World_StepAnimate();
    EXPECT_FLOAT_EQ(anim->m_imageIndex, 1.0f + c.step) << c.speed << " type " << c.type << " at " << c.gameSpeed;
    EXPECT_FLOAT_EQ(none->m_imageIndex, 1.25f);  // no sprite: the image speed alone
  }
  g_GameClock.m_fixedRate.store(savedRate);
}

}  // namespace

namespace {

// Instances of one sprite in a row, of another, and of none, interleaved: each
// steps by its own sprite's playback speed and frame count, whatever sprite the
// instance before it had (the walk takes a sprite's figures once for a run).
TEST_F(CollisionPass, EachInstanceStepsByItsOwnSpriteWhateverTheInstanceBefore) {
  Shaped(0, "oAnim", kSprEllipseAnim);
  Shaped(1, "oRect", kSprRect16);
  Shaped(2, "oBare", -1);
  Prepare();
  // (object, image speed) in room order: runs of one sprite and changes between.
  const std::pair<int32_t, float> made[] = {{0, 1.0f}, {0, 2.0f}, {2, 0.25f}, {0, -1.0f}, {1, 1.0f},
                                            {1, 0.5f}, {0, 0.5f}, {2, 1.5f}, {2, 0.75f}, {1, 2.0f}};
  std::vector<zrpack::RoomInstanceDesc> records;
  for (size_t k = 0; k < std::size(made); ++k)
    records.push_back(Rec(made[k].first, 100001 + static_cast<int32_t>(k), 20 * static_cast<int32_t>(k), 0));
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, records}});
  StartGame();
  CSprite* anim = Sprite_Get(kSprEllipseAnim);
  CSprite* rect = Sprite_Get(kSprRect16);
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(rect, nullptr);
  const float savedAnimSpeed = anim->playbackSpeed, savedRectSpeed = rect->playbackSpeed;
  const int32_t savedAnimType = anim->playbackSpeedType, savedRectType = rect->playbackSpeedType;
  const double savedRate = g_GameClock.GetFixedRate();
  struct Case {
    float animSpeed;
    int32_t animType;
    float rectSpeed;
    int32_t rectType;
  };
  const Case cases[] = {
      {30.0f, 0, 0.25f, 1},  // per second, and per step
      {0.5f, 1, 15.0f, 0},   // the other way round
      {0.75f, 1, 0.125f, 1}, // both per step
  };
  for (const Case& c : cases) {
    anim->playbackSpeed = c.animSpeed;
    anim->playbackSpeedType = c.animType;
    rect->playbackSpeed = c.rectSpeed;
    rect->playbackSpeedType = c.rectType;
    g_GameClock.m_fixedRate.store(60.0);
    int32_t walked = 0;
    for (size_t k = 0; k < std::size(made); ++k) {
      CInstance* i = Instance_Find(100001 + static_cast<int32_t>(k));
      ASSERT_NE(i, nullptr);
      i->m_imageIndex = 0.25f;
      i->m_imageSpeed = made[k].second;
    }
    World_StepAnimate();
    for (CInstance* i = World_CurrentRoom()->m_active.m_first; i != nullptr; i = i->m_roomNext, ++walked) {
      // The step as worked out for the instance alone.
      const CSprite* s = Sprite_Get(i->m_spriteIndex);
      float step = i->m_imageSpeed;
      if (s != nullptr) step = s->playbackSpeedType != 0 ? i->m_imageSpeed * s->playbackSpeed
                                                         : s->playbackSpeed / 60.0f * i->m_imageSpeed;
      float expected = 0.25f + step;
      if (s != nullptr) {
        const float f = static_cast<float>(s->frameCount);
        if (expected >= f || expected < 0) expected = std::fmod(std::fmod(expected, f) + f, f);
      }
      EXPECT_EQ(i->m_imageIndex, expected) << i->m_id << " of sprite " << i->m_spriteIndex << " at " << c.animSpeed;
    }
    EXPECT_EQ(walked, static_cast<int32_t>(std::size(made)));
  }
  anim->playbackSpeed = savedAnimSpeed;
  anim->playbackSpeedType = savedAnimType;
  rect->playbackSpeed = savedRectSpeed;
  rect->playbackSpeedType = savedRectType;
  g_GameClock.m_fixedRate.store(savedRate);
}

}  // namespace

namespace {

// An index that leaves [0, frames) wraps to the remainder of the library's
// fmod taken twice, to the bit, whatever the frame count and however far out it
// went: one step past either end, onto an end, a rounding away from one, or
// several turns out.
TEST_F(CollisionPass, TheWrappedImageIndexIsTheRemainderToTheBit) {
  Shaped(0, "oAnim", kSprEllipseAnim);
  Prepare();
  SetRooms({RoomTemplate{"r0", 400, 400, false, -1, {Rec(0, 100001, 0, 0)}}});
  StartGame();
  CSprite* sprite = Sprite_Get(kSprEllipseAnim);
  ASSERT_NE(sprite, nullptr);
  CInstance* anim = Instance_Find(100001);
  ASSERT_NE(anim, nullptr);
  const int32_t savedFrames = sprite->frameCount;
  const float savedSpeed = sprite->playbackSpeed;
  const int32_t savedType = sprite->playbackSpeedType;
  sprite->playbackSpeed = 1.0f;
  sprite->playbackSpeedType = 1;  // frames per step: the step is the image speed itself
  const auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  std::mt19937 random(39);
  int32_t wrapped = 0;
  for (const int32_t frameCount : {1, 3, 7, 1000, 1 << 23}) {
    sprite->frameCount = frameCount;
    const float f = static_cast<float>(frameCount);
    std::vector<std::pair<float, float>> moves = {  // (index, image speed)
        {f - 1.0f, 1.0f},  {f - 0.5f, 1.0f},   {0.0f, -1.0f},  {0.5f, -1.0f},         {f - 1.0f, f + 1.0f},
        {0.0f, -f},        {0.0f, -2.0f * f},  {0.0f, 3.5f * f}, {0.0f, -7.25f * f},   {f - 1e-3f, 1e-7f},
        {-1e-7f, 0.0f},    {f * 2.0f, 0.0f},   {std::nextafter(f * 2.0f, 0.0f), 0.0f},  {std::nextafter(-f, 0.0f), 0.0f},
        {f, 1e-30f},       {1e-30f, -f},       {0.0f, -1e-30f}};
    std::uniform_real_distribution<float> spread(-3.0f * f, 3.0f * f);
    for (int k = 0; k < 400; ++k) moves.emplace_back(spread(random), spread(random) * 0.1f);
    for (const auto& [index, speed] : moves) {
      anim->m_imageIndex = index;
      anim->m_imageSpeed = speed;
      World_StepAnimate();
      float expected = index + speed;
      if (expected >= f || expected < 0) {
        expected = std::fmod(std::fmod(expected, f) + f, f);
        ++wrapped;
      }
      EXPECT_EQ(bits(anim->m_imageIndex), bits(expected)) << index << " + " << speed << " of " << frameCount;
    }
  }
  EXPECT_GT(wrapped, 1000);
  // The frames a wrap takes off are kept for the next draw_self: a frame count
  // for each turn past the end, less one for each turn below 0, added up over
  // steps until a draw uses them.
  sprite->frameCount = 4;
  struct Turn {
    float index, speed, wrapped;
  } turns[] = {{3.0f, 1.0f, 4.0f}, {3.5f, 1.0f, 8.0f}, {0.5f, -1.0f, 4.0f}, {1.0f, 9.0f, 12.0f},
               {2.0f, 0.5f, 12.0f}, {0.0f, -8.5f, 0.0f}};
  anim->m_wrappedFrames = 0.0f;
  for (const Turn& t : turns) {
    anim->m_imageIndex = t.index;
    anim->m_imageSpeed = t.speed;
    World_StepAnimate();
    EXPECT_EQ(anim->m_wrappedFrames, t.wrapped) << t.index << " + " << t.speed;
  }
  sprite->frameCount = savedFrames;
  sprite->playbackSpeed = savedSpeed;
  sprite->playbackSpeedType = savedType;
}

}  // namespace
