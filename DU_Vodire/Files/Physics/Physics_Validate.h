// The checks made before Box2D calls that would otherwise fail one of Box2D's
// internal checks (which abort the process in Debian's build). Each returns
// false after raising the script error that describes the refusal.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

struct CPhysicsWorld;

namespace physics_check {
// No body, fixture or joint may be made or destroyed while the world steps.
bool Unlocked(const CPhysicsWorld* world, const char* what);
bool Finite(float v, const char* what);
bool Finite(float a, float b, const char* what);
// 3 to 8 points whose convex hull is a proper polygon (b2PolygonShape::Set).
bool PolygonPoints(const b2Vec2* points, int32_t count, const char* what);
// Pure test of the same rule (no error).
bool PolygonPointsValid(const b2Vec2* points, int32_t count);
// A chain of at least 2 (open) or 3 (loop) points with no two neighbours closer
// than Box2D's slop.
bool ChainPoints(const b2Vec2* points, int32_t count, bool loop, const char* what);
bool ChainPointsValid(const b2Vec2* points, int32_t count, bool loop);
// Mass data Box2D can take: a positive inertia about the centre of mass.
bool MassData(float mass, float cx, float cy, float inertia);
}  // namespace physics_check
