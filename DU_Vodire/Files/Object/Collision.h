// Collisions: the bounding box of an instance from its collision mask, the
// collision tests of an instance against another instance, a point, a
// rectangle, a line segment and an ellipse, the spatial index (three R-trees,
// one per layer space) kept up to date through two queues, and the collision
// pass that fires the Collision events of every overlapping pair once a step.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Object/RTree.h"
#include "DU_Vodire/Files/Sprite/Sprite_MaskSettings.h"

struct CInstance;
struct CObject;
struct CRoom;

// ---------------------------------------------------------------- settings

// g_CollisionCompatibility and g_CollisionMaskData: Sprite_MaskSettings.h.

// Mask kinds of a sprite (its collision kind).
constexpr int32_t kMaskRectangle = 0, kMaskPrecise = 1, kMaskRotatedRectangle = 2, kMaskSkeleton = 3;

constexpr uint32_t INSTANCE_FLAG_PRECISE_MASK = 0x200;
constexpr uint32_t INSTANCE_FLAG_GUI_OVER_GUI_LAYER = 0x4000000;

// ---------------------------------------------------------------- tests

// Recomputes the bounding box; with updateTree the instance's tree entry moves.
void Collision_ComputeBoundingBox(CInstance* instance, bool updateTree);
bool Collision_InstanceInstance(CInstance* a, CInstance* b, bool prepare);
bool Collision_InstancePoint(CInstance* instance, float x, float y, bool precise);
bool Collision_InstanceRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Collision_InstanceLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Collision_InstanceEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);

// ---------------------------------------------------------------- the index

using CollisionTree = RTree<CInstance*>;
constexpr int32_t kCollisionTreeCount = 3;

void Collision_AddInstance(CInstance* instance);
void Collision_MarkDirty(CInstance* instance);
void Collision_QueueTreeUpdate(CInstance* instance);
void Collision_UpdateInstance(CInstance* instance, const RTreeBox& previous);
void Collision_RemoveInstance(CInstance* instance);
void Collision_FlushBoundingBoxes();
CollisionTree* Collision_GetTree(int32_t index);
// The tree index of the instance (0 for none).
int32_t Collision_TreeIndexOf(const CInstance* instance);
// Whether the instance belongs in its tree (its object collides or is tracked,
// it is solid, or every instance is tracked).
bool Collision_IsTracked(const CInstance* instance);
void Collision_RebuildTrees(bool clearTracking);
void Collision_DiscardTrees();
// A rollback session starts or ends: managed instances leave or join the trees.
void Collision_EnterRollbackMode();
void Collision_LeaveRollbackMode();
bool Collision_RollbackMode();
// End of a room and of the game: empty trees, empty queues.
void Run_ResetInstanceTrees();
// The collision pass of the step.
void HandleCollision();

// -1 nothing can match, 1 search the tree, 2 walk the instance lists.
int32_t Collision_PrepareTreeQuery(int32_t target);
// Whether the instance is live and matches a query target (-3, object, id).
bool Collision_MatchesTarget(const CInstance* instance, int32_t target);
// Whether every instance is tracked since a query on all instances.
bool Collision_AllTracked();

// Counts for tests and benchmarks.
struct CollisionStats {
  uint32_t passCount;
  int32_t boxesComputed;   // bounding boxes computed since the last reset
  int32_t pairsRecorded;   // pairs recorded by the last pass
  int32_t bboxQueued;      // instances on the bounding-box queue now
  int32_t treeQueued;      // instances on the tree queue now
};
CollisionStats Collision_GetStats();
void Collision_ResetBoxCount();
