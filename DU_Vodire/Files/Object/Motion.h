// Instance motion: friction and gravity, the motion phase of the step that moves
// every instance by its velocity, the contact motion commands (up to, out of and
// off other instances, towards a point, onto a grid), wrapping, random free
// places and move_and_collide's sliding walk; and the geometry tests and
// distances of the geometry built-ins.
#pragma once

#include <cstdint>

struct CInstance;
struct CPhysicsWorld;

// ---------------------------------------------------------------- velocity

void Motion_ApplyFrictionGravity(CInstance* instance);
// Adds the vector (direction in degrees, speed) to the velocity.
void Motion_AddMotion(CInstance* instance, float direction, float speed);
// The motion phase of the step (in a room with a physics world, the physics step).
void Run_MotionPhase();

// ---------------------------------------------------------------- physics (Motion_Physics.cpp)

// The physics world's update at the game's speed, in place of motion: with
// pathsPresent the current room's instances advance along their paths (End Of
// Path runs; a body that is not dynamic is put where its instance is), then,
// unpaused, the world steps, the bodies' places and angles are written back to
// their instances and each contact pair of the step runs its two collision
// events. A game speed of 0 or less does nothing.
void Motion_PhysicsUpdate(CPhysicsWorld* world, int32_t gameSpeed, bool pathsPresent);
// The update of the current room's world, if it has one, at the game clock's speed.
void Motion_PhysicsStepCurrentRoom(bool pathsPresent);

// ---------------------------------------------------------------- contact commands

// Each raises "current self is not an instance" for a self that is not one.
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
void Motion_Wrap(CInstance* self, bool horizontal, bool vertical, float margin);
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap);

// ---------------------------------------------------------------- geometry

bool Geometry_PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3);
// 0 apart, 1 the first lies wholly in the second, 2 they overlap otherwise.
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2);
int32_t Geometry_RectangleInCircle(float x1, float y1, float x2, float y2, float cx, float cy, float r);
int32_t Geometry_RectangleInTriangle(double x1, double y1, double x2, double y2, double tx1, double ty1, double tx2,
                                     double ty2, double tx3, double ty3);
double Motion_DistanceToPoint(CInstance* self, double x, double y);
double Motion_DistanceToObject(CInstance* self, CInstance* other, int32_t target);
// The instance of the target nearest to (furthest from) a point, or null.
CInstance* Motion_InstanceNearest(float x, float y, int32_t target, bool furthest);
bool Motion_PlaceSnapped(CInstance* self, double hsnap, double vsnap);
