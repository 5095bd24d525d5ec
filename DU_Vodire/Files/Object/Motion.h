// Instance motion: friction and gravity, the motion phase of the step that moves
// every instance by its velocity, the contact motion commands (up to, out of and
// off other instances, towards a point, onto a grid), wrapping, random free
// places and move_and_collide's sliding walk; and the geometry tests and
// distances of the geometry built-ins.
#pragma once

#include <cstdint>

struct CInstance;

// ---------------------------------------------------------------- velocity

void Motion_ApplyFrictionGravity(CInstance* instance);
// Adds the vector (direction in degrees, speed) to the velocity.
void Motion_AddMotion(CInstance* instance, float direction, float speed);
// The motion phase of the step (in a room without a physics world).
void Run_MotionPhase();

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
