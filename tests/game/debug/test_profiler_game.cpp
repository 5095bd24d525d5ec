// The profiler over the running game: the tree a few drawn frames grow holds
// every phase of the frame the runner brackets, the physics world's step under
// the motion phase and the sprite draws under the room draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Debug/Profiler.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using namespace game_test;

// The phases found anywhere in the tree, and whether `child` has `parent` as an ancestor.
struct Tree {
  const std::vector<ProfileNode>& nodes = Profiler::Nodes();
  std::vector<int32_t> parent = Parents();

  std::vector<int32_t> Parents() const {
    std::vector<int32_t> p(nodes.size(), -1);
    for (size_t i = 0; i < nodes.size(); ++i)
      for (int32_t c = nodes[i].firstChild; c >= 0; c = nodes[c].nextSibling) p[c] = static_cast<int32_t>(i);
    return p;
  }
  bool Has(uint32_t phase) const { return Find(phase) >= 0; }
  int32_t Find(uint32_t phase) const {
    for (size_t i = 1; i < nodes.size(); ++i)
      if (nodes[i].key == Profiler_Key(kProfilePhase, phase) && nodes[i].calls > 0) return static_cast<int32_t>(i);
    return -1;
  }
  // Some node of `phase` lies under some node of `under`.
  bool Under(uint32_t phase, uint32_t under) const {
    for (size_t i = 1; i < nodes.size(); ++i) {
      if (nodes[i].key != Profiler_Key(kProfilePhase, phase)) continue;
      for (int32_t p = parent[i]; p > 0; p = parent[p])
        if (nodes[p].key == Profiler_Key(kProfilePhase, under)) return true;
    }
    return false;
  }
};

TEST(ProfilerGame, AGameFrameHoldsEveryPhaseMarker) {
  GameHarness game;
  HarnessOptions o;
  o.video = true;
  ASSERT_TRUE(game.Start(o)) << game.Error();
  // The game's data turns the debugger's messages off, which leaves the
  // profiler unmade; a debugger's status request would make and enable it.
  if (!Profiler::Initialised()) Profiler::Init(nullptr, 0);
  // The main menu at full size, window pixels the room's: the quit button draws
  // its icon with the plain sprite draw until the cursor, moved over it, meets
  // it through its precise mask.
  ASSERT_TRUE(game.RunUntilRoom(14, 10));
  game.Call("window_set_size", {1920, 1080});
  game.Call("room_goto", {4});
  ASSERT_TRUE(game.RunUntilRoom(4, 10));
  // A physics world in the room, so that the motion phase steps it.
  game.Call("physics_world_create", {0.1});
  game.MouseMove(100, 100);
  // The buttons fade in before they answer the cursor.
  game.Step(90);
  Profiler::SetEnabled(true);
  game.Step(3);
  game.MouseMove(420, 785);
  game.Step(3);
  Profiler::SetEnabled(false);

  const Tree tree;
  struct Expected {
    uint32_t phase;
    const char* label;
  };
  const Expected phases[] = {
      {kPhaseHandleCollision, "HandleCollision"},
      {kPhaseCollisionInstance, "Collision_Instance"},
      {kPhaseComputeBoundingBox, "Compute_BoundingBox"},
      {kPhasePreciseCollision, "PreciseCollision"},
      {kPhaseHandleStep, "HandleStep"},
      {kPhaseHandleInstanceMovement, "HandleInstanceMovement"},
      {kPhasePhysicsWorldUpdate, "PhysicsWorldUpdate"},
      {kPhaseUpdateActiveLists, "UpdateActiveLists"},
      {kPhaseHandleAlarm, "HandleAlarm"},
      {kPhaseHandleMouse, "HandleMouse"},
      {kPhaseHandleOther, "HandleOther"},
      {kPhaseParticleUpdateAll, "ParticleSystem_UpdateAll"},
      {kPhaseDrawRoom, "DrawRoom"},
      {kPhaseDrawTheRoom, "DrawTheRoom"},
      {kPhaseSpriteDraw, "SpriteDraw"},
      {kPhaseSpriteDrawSimple, "SpriteDrawSimple"},
      {kPhaseDoAStep, "DoAStep"},
      {kPhaseStartFrame, "Start_Frame"},
      {kPhaseEndFrame, "End_Frame"},
  };
  for (const Expected& e : phases) {
    EXPECT_EQ(Profiler_PhaseLabel(e.phase), std::string(e.label));
    EXPECT_TRUE(tree.Has(e.phase)) << "no marker " << e.label << " in the frame's tree";
  }
  EXPECT_TRUE(tree.Under(kPhasePhysicsWorldUpdate, kPhaseHandleInstanceMovement));
  EXPECT_TRUE(tree.Under(kPhaseDrawTheRoom, kPhaseDrawRoom));
  EXPECT_TRUE(tree.Under(kPhaseSpriteDraw, kPhaseDrawRoom) || tree.Under(kPhaseSpriteDrawSimple, kPhaseDrawRoom));
  game.Stop();
  Profiler::Free();
}

}  // namespace
