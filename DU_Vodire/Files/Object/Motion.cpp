// Instance motion and the contact commands; the geometry of the geometry
// built-ins. "Free" is a place test: no solid instance at the place
// (Command_PlaceFree), or no instance at all (Command_PlaceEmpty with -3).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Instance_Shape.h"
#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Moves instances by their speed, friction, gravity and path, carries out the contact, bounce,
// snap and wrap commands, and answers geometry and distance questions. Velocity is held both as
// components and as speed with direction, so code that writes the components directly recomputes
// the other pair afterwards. The contact commands probe places through Free and move with
// SetPosition. Angles are in degrees and y grows downwards, which is why sines are subtracted.
// Distances between instances are measured between bounding boxes, refreshed first if dirty,
// whereas the nearest search compares positions.
constexpr int32_t kOtherEndOfPathEvent = 8;

constexpr float kPiF = 3.1415927f;

bool IsInstance(const CInstance* i) { return i != nullptr && i->m_objectKind == OBJECT_KIND_INSTANCE; }

bool NotAnInstance(CInstance* self) {
  if (IsInstance(self)) return false;
  ZRError("current self is not an instance");
  return true;
}

// all chooses the stricter test, where any instance blocks the place and not just a solid one.
bool Free(CInstance* self, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}

// A distance of 0 or less means up to 1000 steps. Others are rounded with ties to even in the
// default rounding mode: 2.5 gives 2, and 0.4 gives no step at all.
int32_t StepCount(float maxDistance) {
  if (maxDistance <= 0) return 1000;
  return static_cast<int32_t>(std::nearbyint(maxDistance));
}

float RoundEven(float v) { return std::nearbyintf(v); }

// Whether a float is other than 0 (either zero), as f != 0.0f says, by its bits:
// the motion phase asks it of every instance every step.
inline uint32_t NonZeroBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  // Dropping the sign bit makes -0.0f count as zero; a NaN still counts as non-zero, as it does in
  // the float comparison.
  return bits & 0x7FFFFFFFu;
}
}  // namespace

// ---------------------------------------------------------------- velocity

// The angle is taken in double precision: motion_add(90, s) and the like add
// nothing across the direction.
void Motion_AddMotion(CInstance* i, float direction, float speed) {
  const double a = static_cast<double>(direction) * 3.14159265358979323846 / 180.0;
  // Direction 90 with speed 4 lowers vspeed by 4, which is upwards on the screen.
  const float h = static_cast<float>(i->m_hspeed + std::cos(a) * speed);
  const float v = static_cast<float>(i->m_vspeed - std::sin(a) * speed);
  i->m_hspeed = h;
  i->m_vspeed = v;
  // Needs both new components in place, or the speed and direction would come from a half-updated
  // velocity.
  i->RecomputeSpeedAndDirection();
}

// Friction works along the direction of travel and gravity adds a vector after it, so this step's
// gravity is not reduced by this step's friction.
void Motion_ApplyFrictionGravity(CInstance* i) {
  const float f = i->m_friction;
  if (f != 0.0f) {
    const float s = i->m_speed;
    // Friction pulls the speed towards 0 from either side: with 0.5, a speed of 3 becomes 2.5 and
    // -3 becomes -2.5.
    const float n = s > 0 ? s - f : s + f;
    // A sign change means friction overshot, so the instance stops: 0.3 less 0.5 would be -0.2 and
    // becomes 0. An instance at rest is not set moving.
    if ((s > 0 && n < 0) || (s < 0 && n > 0))
      i->SetSpeed(0.0f);
    else if (s != 0 && s != n)
      i->SetSpeed(n);
  }
  const float g = i->m_gravity;
  if (g != 0.0f) {
    const float a = i->m_gravityDirection * kPiF / 180.0f;
    i->m_hspeed += std::cos(a) * g;
    i->m_vspeed -= std::sin(a) * g;
    i->RecomputeSpeedAndDirection();
  }
}

void Run_MotionPhase() {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  // In a room with a physics world the physics step moves the instances.
  if (room->m_physics != nullptr) {
    bool paths = false;
    // One instance with a path index of 0 or more is enough, so the scan ends there.
    for (CInstance* i = room->m_active.m_first; i != nullptr && !paths; i = i->m_roomNext)
      paths = i->m_pathState != nullptr && i->m_pathState->pathIndex >= 0;
    Motion_PhysicsStepCurrentRoom(paths);
    return;
  }
  if (room->m_physicsWorld) return;
  // c is the value before the increment. With c at 7 the counter becomes 8, and an instance
  // stamped 8 gets no end of path event in this phase, though its path is still advanced.
  const uint64_t c = g_EventPass++;
  for (CInstance* i = room->m_active.m_first; i != nullptr;) {
    // Taken before the path event can run, so the walk does not rely on the links of i after it.
    CInstance* next = i->m_roomNext;
    if (Instance_IsLive(i)) {
      // Most instances have neither friction, gravity nor a path: nothing to call.
      if ((NonZeroBits(i->m_friction) | NonZeroBits(i->m_gravity)) != 0) Motion_ApplyFrictionGravity(i);
      // End Of Path only for instances that existed when the phase began.
      if (i->m_pathState != nullptr && Path_AdvanceInstance(i) && i->m_eventPassStamp <= c)
        Instance_PerformEvent(i, i, kEventOther, kOtherEndOfPathEvent);
      // Comes last, so it uses the velocity that friction, gravity and the event have left, added
      // to the position the path has given.
      if ((NonZeroBits(i->m_hspeed) | NonZeroBits(i->m_vspeed)) != 0) i->SetPosition(i->m_x + i->m_hspeed, i->m_y + i->m_vspeed);
    }
    i = next;
  }
}

// ---------------------------------------------------------------- contact commands

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all) {
  if (NotAnInstance(self)) return;
  // Already in contact: the command has nothing to approach and leaves self in place.
  if (!Free(self, self->m_x, self->m_y, all)) return;
  const float a = direction * kPiF / 180.0f;
  // A step is one unit long in any direction, so the step count is also the greatest distance
  // covered.
  const float dx = std::cos(a), dy = -std::sin(a);
  const int32_t steps = StepCount(maxDistance);
  for (int32_t k = 0; k < steps; ++k) {
    const float nx = self->m_x + dx, ny = self->m_y + dy;
    // The next place is tested before moving there, so self ends on the last free one.
    if (!Free(self, nx, ny, all)) return;
    self->SetPosition(nx, ny);
  }
}

void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all) {
  if (NotAnInstance(self)) return;
  if (Free(self, self->m_x, self->m_y, all)) return;
  const float a = direction * kPiF / 180.0f;
  const float dx = std::cos(a), dy = -std::sin(a);
  const int32_t steps = StepCount(maxDistance);
  for (int32_t k = 0; k < steps; ++k) {
    // Moves first and tests afterwards, the reverse of Command_MoveContact, because the start is
    // known to be blocked. If no step reaches a free place, self stays at the end of the run.
    self->SetPosition(self->m_x + dx, self->m_y + dy);
    if (Free(self, self->m_x, self->m_y, all)) return;
  }
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
  if (NotAnInstance(self)) return;
  bool needed = false;
  if (!Free(self, self->m_x, self->m_y, all)) {
    // Steps back to the previous position, so the probes below start from before the collision.
    self->SetPosition(self->m_xprevious, self->m_yprevious);
    needed = true;
  }
  // Read after the possible step back; all probes are measured from this point.
  const float x0 = self->m_x, y0 = self->m_y;
  if (advanced) {
    const float speed = self->m_speed;
    // Works in steps of 10 degrees: 47 becomes 50.
    const float d0 = RoundEven(self->m_direction / 10.0f) * 10.0f;
    auto freeAt = [&](float d) {
      const float a = d * kPiF / 180.0f;
      return Free(self, x0 + std::cos(a) * speed, y0 - std::sin(a) * speed, all);
    };
    // Turns away from d0 on either side until a direction is free. These two angles bound the
    // blocked arc, and the surface is taken to lie along them.
    float a1 = d0, a2 = d0;
    for (int k = 1; k <= 35; ++k) {
      a1 = d0 - 10.0f * static_cast<float>(k);
      if (freeAt(a1)) break;
      needed = true;
    }
    bool ccwFree = false;
    for (int k = 1; k <= 35; ++k) {
      a2 = d0 + 10.0f * static_cast<float>(k);
      if (freeAt(a2)) {
        ccwFree = true;
        break;
      }
      needed = true;
    }
    // needed is still false only if the start was free and the first probe on each side was too,
    // so the direction stays.
    if (ccwFree && !needed) return;
    // Mirrors the direction at the surface. For d0 320 onto a floor with free directions 180 and
    // 360, the result is 180 + 360 + 180 - 320 = 400, the same as 40. If nothing is free, the
    // angles are d0 - 350 and d0 + 350, and the result is d0 + 180, straight back.
    self->SetDirection(static_cast<double>(a1 + a2 + 180.0f - d0));
    return;
  }
  const float hs = self->m_hspeed, vs = self->m_vspeed;
  // Probes each axis alone and then both together, to tell a wall from a floor and from a corner.
  const bool h = Free(self, x0 + hs, y0, all);
  const bool v = Free(self, x0, y0 + vs, all);
  const bool b = Free(self, x0 + hs, y0 + vs, all);
  // A block along x turns hspeed round, and vspeed turns too only if y is blocked by itself.
  if (!h) {
    self->SetHSpeed(-hs);
    if (!v) self->SetVSpeed(-vs);
  } else if (!v) {
    self->SetVSpeed(-vs);
  } else if (!b) {
    // Each axis is free alone but the diagonal is not: a corner was met head on, so both
    // components reverse.
    self->SetHSpeed(-hs);
    self->SetVSpeed(-vs);
  }
}

// Without an instance to steer there is nothing to do (no error, as for
// motion_set and motion_add).
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
  if (!IsInstance(self)) return;
  self->SetHSpeed(x - self->m_x);
  self->SetVSpeed(y - self->m_y);
  // The offset to the point was stored as velocity just to set the direction, so the wanted speed
  // has to be applied last.
  self->SetSpeed(speed);
}

// Goes to the nearest grid point, ties to the even multiple: with a snap of 16, both 24 and 40 go
// to 32. A snap of 0 or less leaves that axis alone.
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap) {
  if (NotAnInstance(self)) return;
  float x = self->m_x, y = self->m_y;
  if (hsnap > 0) x = RoundEven(x / hsnap) * hsnap;
  if (vsnap > 0) y = RoundEven(y / vsnap) * vsnap;
  self->SetPosition(x, y);
}

void Motion_Wrap(CInstance* self, bool horizontal, bool vertical, float margin) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr || !IsInstance(self)) return;
  const float w = static_cast<float>(room->m_width), h = static_cast<float>(room->m_height);
  if (horizontal) {
    // In a room 640 wide with margin 10, x -12 becomes 648. That is within the right limit of 650,
    // so the next test does not send it back.
    if (self->m_x < -margin) self->SetPosition(self->m_x + w + 2 * margin, self->m_y);
    if (self->m_x > w + margin) self->SetPosition(self->m_x - w - 2 * margin, self->m_y);
  }
  if (vertical) {
    if (self->m_y < -margin) self->SetPosition(self->m_x, self->m_y + h + 2 * margin);
    if (self->m_y > h + margin) self->SetPosition(self->m_x, self->m_y - h - 2 * margin);
  }
}

void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr || !IsInstance(self)) return;
  const float W = static_cast<float>(room->m_width), H = static_cast<float>(room->m_height);
  // Without sprite information the position is drawn from the whole room.
  int32_t x1 = 0, x2 = room->m_width, y1 = 0, y2 = room->m_height;
  InstanceSpriteInfo info;
  // The mask sprite, where set, takes precedence over the drawn one.
  const int32_t sprite = self->m_maskIndex >= 0 ? self->m_maskIndex : self->m_spriteIndex;
  if (Sprite_InstanceInfo(sprite, &info)) {
    if (self->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) Collision_ComputeBoundingBox(self, true);
    // Limits the origin so that the box fits in the room: at x 100 with a box from 92 to 108 in a
    // room 640 wide, x1 is 8 and x2 is 632.
    x1 = static_cast<int32_t>(RoundEven(self->m_x - self->m_bboxLeft));
    x2 = static_cast<int32_t>(RoundEven(W + self->m_x - self->m_bboxRight));
    y1 = static_cast<int32_t>(RoundEven(self->m_y - self->m_bboxTop));
    y2 = static_cast<int32_t>(RoundEven(H + self->m_y - self->m_bboxBottom));
  }
  // Gives up after 100 blocked places and leaves self where it was.
  for (int tries = 0; tries < 100; ++tries) {
    // A range of 0 gives its start (the random integer of bound 0 is 0).
    float nx = static_cast<float>(x1 + static_cast<int32_t>(Random_Int(std::abs(x2 - x1))));
    float ny = static_cast<float>(y1 + static_cast<int32_t>(Random_Int(std::abs(y2 - y1))));
    // Rounds down to the grid, so 45 with hsnap 16 becomes 32. This comes before the place test,
    // which must see the final position.
    if (hsnap > 0) nx = std::floor(nx / static_cast<float>(hsnap)) * static_cast<float>(hsnap);
    if (vsnap > 0) ny = std::floor(ny / static_cast<float>(vsnap)) * static_cast<float>(vsnap);
    if (Command_PlaceFree(self, nx, ny)) {
      self->SetPosition(nx, ny);
      return;
    }
  }
}

// ---------------------------------------------------------------- geometry

bool Geometry_PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3,
                              double y3) {
  // Expresses the point as u times the edge to corner 3 plus v times the edge to corner 2, both
  // starting from corner 1.
  const double ax = x3 - x1, ay = y3 - y1, bx = x2 - x1, by = y2 - y1, qx = px - x1, qy = py - y1;
  const double aa = ax * ax + ay * ay, ab = ax * bx + ay * by, ap = ax * qx + ay * qy;
  const double bb = bx * bx + by * by, bp = bx * qx + by * qy;
  const double den = bb * aa - ab * ab;
  // Corners on one line, or falling together, enclose no area, and dividing by den would fail.
  if (den == 0) return false;
  const double k = 1.0 / den;
  const double u = (bb * ap - bp * ab) * k, v = (bp * aa - ap * ab) * k;
  // The edges at corner 1 belong to the triangle and the one opposite does not. In (0, 0), (10,
  // 0), (0, 10) the point (5, 0) is inside, but (5, 5) has u + v = 1 and is outside.
  return u >= 0 && v >= 0 && u + v < 1;
}

// Returns 1 if the first rectangle lies wholly in the second, 2 if they meet otherwise, and 0 if
// they are apart. Touching edges count as meeting.
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2) {
  const float sl = std::min(sx1, sx2), sr = std::max(sx1, sx2), st = std::min(sy1, sy2), sb = std::max(sy1, sy2);
  const float dl = std::min(dx1, dx2), dr = std::max(dx1, dx2), dt = std::min(dy1, dy2), db = std::max(dy1, dy2);
  auto inD = [&](float x, float y) { return x >= dl && x <= dr && y >= dt && y <= db; };
  auto inS = [&](float x, float y) { return x >= sl && x <= sr && y >= st && y <= sb; };
  // One bit for each corner of the first rectangle inside the second; 15 means all four.
  const int mask = (inD(sl, st) ? 1 : 0) | (inD(sr, st) ? 2 : 0) | (inD(sr, sb) ? 4 : 0) | (inD(sl, sb) ? 8 : 0);
  if (mask == 15) return 1;
  if (mask != 0) return 2;
  if (inS(dl, dt) || inS(dr, dt) || inS(dr, db) || inS(dl, db)) return 2;
  auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
  // Catches crossings where neither has a corner in the other: x 0 to 10, y 4 to 6 against x 4 to
  // 6, y 0 to 10.
  if ((within(dl, sl, sr) || within(dr, sl, sr)) && (within(st, dt, db) || within(sb, dt, db))) return 2;
  if ((within(sl, dl, dr) || within(sr, dl, dr)) && (within(dt, st, sb) || within(db, st, sb))) return 2;
  return 0;
}

int32_t Geometry_RectangleInCircle(float x1, float y1, float x2, float y2, float cx, float cy, float r) {
  // Clamps the centre to the rectangle to get its nearest point, which requires x1 <= x2 and y1 <=
  // y2. For 0 to 10 on both axes and centre (13, 14) that is (10, 10), at distance 5, so radius 5
  // still meets it and the result is 2.
  const float px = std::min(x2, std::max(x1, cx)), py = std::min(y2, std::max(y1, cy));
  const float r2 = r * r;
  if ((px - cx) * (px - cx) + (py - cy) * (py - cy) > r2) return 0;
  auto in = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; };
  return in(x1, y1) && in(x2, y1) && in(x2, y2) && in(x1, y2) ? 1 : 2;
}

int32_t Geometry_RectangleInTriangle(double x1, double y1, double x2, double y2, double tx1, double ty1, double tx2,
                                     double ty2, double tx3, double ty3) {
  const double cx[4] = {x1, x2, x2, x1}, cy[4] = {y1, y1, y2, y2};
  int inside = 0;
  for (int k = 0; k < 4; ++k)
    if (Geometry_PointInTriangle(cx[k], cy[k], tx1, ty1, tx2, ty2, tx3, ty3)) ++inside;
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  // Separating axis test for shapes that may overlap without a rectangle corner inside: two axes
  // for the rectangle and a normal for each triangle edge. The axes need no unit length, since
  // intervals are compared on the same axis only.
  const double axes[5][2] = {{0, 1}, {1, 0}, {-(ty2 - ty1), tx2 - tx1}, {-(ty3 - ty2), tx3 - tx2}, {-(ty1 - ty3), tx1 - tx3}};
  const double tx[3] = {tx1, tx2, tx3}, ty[3] = {ty1, ty2, ty3};
  for (const auto& a : axes) {
    double tmin = DBL_MAX, tmax = -DBL_MAX, rmin = DBL_MAX, rmax = -DBL_MAX;
    for (int k = 0; k < 3; ++k) {
      const double p = tx[k] * a[0] + ty[k] * a[1];
      tmin = std::min(tmin, p);
      tmax = std::max(tmax, p);
    }
    for (int k = 0; k < 4; ++k) {
      const double p = cx[k] * a[0] + cy[k] * a[1];
      rmin = std::min(rmin, p);
      rmax = std::max(rmax, p);
    }
    // One axis with a gap proves them apart. Equality counts as a gap, so shapes that merely touch
    // give 0.
    if (tmin >= rmax || rmin >= tmax) return 0;
  }
  return 2;
}

double Motion_DistanceToPoint(CInstance* self, double x, double y) {
  if (!IsInstance(self)) return 0;
  if (self->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) Collision_ComputeBoundingBox(self, true);
  // An axis on which the point is within the box adds nothing, so a point inside gives 0. With
  // right and bottom at 10, the point (13, 14) gives 5.
  double dx = 0, dy = 0;
  if (x > self->m_bboxRight)
    dx = x - self->m_bboxRight;
  else if (self->m_bboxLeft > x)
    dx = x - self->m_bboxLeft;
  if (y > self->m_bboxBottom)
    dy = y - self->m_bboxBottom;
  else if (self->m_bboxTop > y)
    dy = y - self->m_bboxTop;
  return std::sqrt(dx * dx + dy * dy);
}

double Motion_DistanceToObject(CInstance* self, CInstance* other, int32_t target) {
  // Doubles as the answer when no candidate is found and as the upper limit, because a larger
  // distance does not replace it.
  double result = 1000000.0;
  if (!IsInstance(self)) return result;
  ObjectWithIterator it;
  it.Init(target, self, other, false);
  for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get()) {
    CInstance* i = Instance_Of(o);
    if (i == nullptr || !Instance_IsLive(i)) continue;
    double d = 1000000.0;
    // Self keeps the 1000000 set above; its distance of 0 would otherwise win whenever it belongs
    // to the target.
    if (i != self) {
      if (self->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) Collision_ComputeBoundingBox(self, true);
      if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) Collision_ComputeBoundingBox(i, true);
      double dx = 0, dy = 0;
      // The gap between facing edges: a left edge at 50 against a right edge at 30 gives 20, and
      // boxes that overlap on this axis give 0.
      if (i->m_bboxLeft > self->m_bboxRight)
        dx = i->m_bboxLeft - self->m_bboxRight;
      else if (self->m_bboxLeft > i->m_bboxRight)
        dx = i->m_bboxRight - self->m_bboxLeft;
      if (i->m_bboxTop > self->m_bboxBottom)
        dy = i->m_bboxTop - self->m_bboxBottom;
      else if (self->m_bboxTop > i->m_bboxBottom)
        dy = i->m_bboxBottom - self->m_bboxTop;
      d = std::sqrt(dx * dx + dy * dy);
    }
    if (!(d > result)) result = d;
  }
  return result;
}

CInstance* Motion_InstanceNearest(float x, float y, int32_t target, bool furthest) {
  CRoom* room = World_CurrentRoom();
  // An instance id is not accepted as a target here, just -3 or an object index.
  if (room == nullptr || target >= INSTANCE_FIRST_ID || (target < 0 && target != -3)) return nullptr;
  CInstance* best = nullptr;
  // -1 is below any squared distance, so the furthest search also accepts an instance exactly at
  // the point.
  float bestValue = furthest ? -1.0f : FLT_MAX;
  auto consider = [&](CInstance* i) {
    if (!Instance_IsLive(i)) return;
    const float dx = i->m_x - x, dy = i->m_y - y;
    const float d = dx * dx + dy * dy;
    // Squared distances give the same order without a root. The comparison is strict, so on a tie
    // the first in list order stays.
    if (furthest ? d > bestValue : d < bestValue) {
      bestValue = d;
      best = i;
    }
  };
  if (target == -3) {
    for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) consider(i);
  } else if (CObject* o = ObjectTable_Find(target)) {
    for (ObjectInstanceNode* n = o->familyInstances.head; n != nullptr; n = n->next) consider(n->instance);
  }
  return best;
}

bool Motion_PlaceSnapped(CInstance* self, double hsnap, double vsnap) {
  if (!IsInstance(self)) return false;
  // Allows for rounding in the stored position: 31.9995 is within 0.001 of 32 and counts as on a
  // grid of 16.
  auto on = [](double c, double snap) { return std::fabs(c - std::nearbyint(c / snap) * snap) < 0.001; };
  // A snap of 0 or less leaves the axis unchecked, so with both at 0 any instance counts as
  // snapped.
  if (hsnap > 0 && !on(self->m_x, hsnap)) return false;
  if (vsnap > 0 && !on(self->m_y, vsnap)) return false;
  return true;
}
