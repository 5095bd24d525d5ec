// The motion and geometry built-ins of the game family: velocities, contact
// moves, bounces, wrapping, random free places, move_and_collide, distances,
// the nearest and furthest instance, and the point and rectangle tests.
#include <cmath>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_GameCollision.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Instance_Shape.h"
#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ValueOps.h"

namespace {

// A null pointer and a non-null one whose kind is something else both fail here. The handlers
// below use this before they read or write motion and position fields directly.
bool IsInstance(const CInstance* i) { return i != nullptr && i->m_objectKind == OBJECT_KIND_INSTANCE; }

// Releases whatever the result slot still holds before the number overwrites it, so the slot may
// come in with any value.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}
// No instance gives the plain number -4, not a reference, so a script can compare the result with
// a number. Otherwise the value is a reference with the type in the high 32 bits and the id in the
// low 32.
void SetInstanceRef(RValue& r, const CInstance* i) {
  RValue_Free(&r);
  if (i == nullptr) {
    RValue_FromReal(&r, -4);
    return;
  }
  // The id goes through uint32_t before the OR; sign extension of a negative id would otherwise
  // overwrite the type in the high half.
  r.v64 = (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | static_cast<uint32_t>(i->m_id);
  r.flags = 0;
  r.kind = VALUE_REF;
}

// Reduces a target argument to one int32. A reference keeps its low 32 bits and loses its type, a
// struct value that belongs to an instance gives that instance's id, any other struct gives -4,
// and the rest is converted as a number.
int32_t TargetArg(RValue* args, int index) {
  const RValue& v = args[index];
  if (RValue_Kind(v) == VALUE_REF) return static_cast<int32_t>(v.v64 & 0xFFFFFFFF);
  if (RValue_Kind(v) == VALUE_OBJECT) {
    const CInstance* i = Instance_Of(v.pObj);
    return i != nullptr ? i->m_id : -4;
  }
  return ZRGetInt32(args, index);
}

// -------------------------------------------------------------- motion

void F_MoveRandom(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Motion_MoveRandom(self, ZRGetInt32(a, 0), ZRGetInt32(a, 1));
}
void F_PlaceSnapped(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, Motion_PlaceSnapped(self, ZRGetReal(a, 0), ZRGetReal(a, 1)) ? 1 : 0);
}
void F_MoveSnap(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Command_MoveSnap(self, ZRGetFloat(a, 0), ZRGetFloat(a, 1));
}
void F_MoveTowardsPoint(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Command_MoveTowardsPoint(self, ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2));
}
// The solid or all choice is a template parameter because the registered handler signature has no
// room for an extra flag. Each instantiation is a separate function that the table can point to.
template <bool kAll>
void F_MoveContact(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Command_MoveContact(self, ZRGetFloat(a, 0), ZRGetFloat(a, 1), kAll);
}
template <bool kAll>
void F_MoveOutside(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Command_MoveOutside(self, ZRGetFloat(a, 0), ZRGetFloat(a, 1), kAll);
}
template <bool kAll>
void F_MoveBounce(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Command_MoveBounce(self, ZRGetBool(a, 0), kAll);
}
void F_MoveWrap(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Motion_Wrap(self, ZRGetBool(a, 0), ZRGetBool(a, 1), ZRGetFloat(a, 2));
}
void F_MotionSet(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  // Both arguments are read ahead of the instance check, so their conversion runs even when self
  // turns out not to be an instance and nothing is set.
  const float direction = ZRGetFloat(a, 0), speed = ZRGetFloat(a, 1);
  if (!IsInstance(self)) return;
  self->SetDirection(direction);
  self->SetSpeed(speed);
}
void F_MotionAdd(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const float direction = ZRGetFloat(a, 0), speed = ZRGetFloat(a, 1);
  if (!IsInstance(self)) return;
  Motion_AddMotion(self, direction, speed);
}
void F_DistanceToPoint(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, Motion_DistanceToPoint(self, ZRGetReal(a, 0), ZRGetReal(a, 1)));
}
void F_DistanceToObject(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  SetReal(r, Motion_DistanceToObject(self, other, TargetArg(a, 0)));
}
void F_InstanceNearest(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetInstanceRef(r, Motion_InstanceNearest(ZRGetFloat(a, 0), ZRGetFloat(a, 1), TargetArg(a, 2), false));
}
// The same search as instance_nearest; only the last flag differs, and finding nothing again gives
// -4.
void F_InstanceFurthest(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetInstanceRef(r, Motion_InstanceNearest(ZRGetFloat(a, 0), ZRGetFloat(a, 1), TargetArg(a, 2), true));
}

// -------------------------------------------------------------- move_and_collide

void F_MoveAndCollide(RValue& r, CInstance* self, CInstance* other, int argc, RValue* a) {
  // The result is an empty array from the start, so each early return below hands the script an
  // array of length 0.
  corelib::SetNewArray(r, 0);
  if (!IsInstance(self)) {
    ZRError("Error:: move_and_collide::current self is not an instance");
    return;
  }
  const float dx = ZRGetFloat(a, 0), dy = ZRGetFloat(a, 1);
  // An argument passed as undefined counts as left out and keeps its default, which lets a script
  // skip over one to reach a later one.
  auto given = [&](int index) { return argc > index && RValue_Kind(a[index]) != VALUE_UNDEFINED; };
  const int32_t iterations = argc >= 4 && given(3) ? ZRGetInt32(a, 3) : 4;
  // A zero offset pair means no slide direction was chosen, and a negative maximum means no limit
  // on that axis.
  float xoff = 0, yoff = 0, maxX = -1, maxY = -1;
  if (argc >= 6) {
    if (given(4)) xoff = ZRGetFloat(a, 4);
    if (given(5)) yoff = ZRGetFloat(a, 5);
  }
  if (argc >= 8) {
    if (given(6)) maxX = ZRGetFloat(a, 6);
    if (given(7)) maxY = ZRGetFloat(a, 7);
  }
  RValue* object = &a[2];
  // Only plain numbers are checked for the special targets; references and arrays go to the place
  // test untouched. -4 names nothing, so the call ends without moving. -1 and -2 are replaced in
  // the argument slot by the object index of self or other, so the test then covers that object
  // and not the single instance.
  if (RValue_IsNumericKind(RValue_Kind(*object))) {
    const double d = RValue_ToReal(object);
    if (d == -4) return;
    if (d == -1) {
      RValue_FromReal(object, self->m_objectIndex);
    } else if (d == -2 && IsInstance(other)) {
      RValue_FromReal(object, other->m_objectIndex);
    }
  }
  const float x0 = self->m_x, y0 = self->m_y;
  // An instance that already overlaps a target stays where it is, and the overlap is not listed in
  // the result.
  if (Collision_PlaceTarget(self, x0, y0, object)) return;
  if (std::fabs(dx) < g_MathEpsilon && std::fabs(dy) < g_MathEpsilon) return;
  // Only the direction of the offsets counts, as they are scaled to length 1: (3, 4) becomes (0.6,
  // 0.8). With both at zero the division is skipped and the loop tries both sides of the movement.
  const bool slide = xoff != 0 || yoff != 0;
  float xn = 0, yn = 0;
  if (slide) {
    const float len = std::sqrt(xoff * xoff + yoff * yoff);
    xn = xoff / len;
    yn = yoff / len;
  }
  const float length = std::sqrt(dx * dx + dy * dy);
  const float ux = dx / length, uy = dy / length;
  // Must come before the division by the iteration count; zero or fewer iterations move nothing.
  if (iterations <= 0) return;
  const float step = length / static_cast<float>(iterations);
  float remaining = length;
  std::vector<int64_t> met;  // references of the instances and tilemaps met
  // A linear search keeps each reference once, in the order first met, since the same obstacle is
  // often hit by several tries.
  auto note = [&](const PlaceHit& hit) {
    const int64_t ref = hit.Ref();
    for (int64_t m : met)
      if (m == ref) return;
    met.push_back(ref);
  };
  // The limits are measured from the starting position, not from the last step. With x0 = 100 and
  // maxX = 5, a try at 108 becomes 105; a maximum of 0 holds that axis in place.
  auto clamp = [&](float& x, float& y) {
    if (maxX >= 0) {
      if (x < x0 - maxX)
        x = x0 - maxX;
      else if (x > x0 + maxX)
        x = x0 + maxX;
    }
    if (maxY >= 0) {
      if (y < y0 - maxY)
        y = y0 - maxY;
      else if (y > y0 + maxY)
        y = y0 + maxY;
    }
  };
  // Moves there when nothing is met; otherwise notes what was.
  auto attempt = [&](float x, float y) {
    // Clamping happens before the test, so the place tested is exactly the place moved to.
    clamp(x, y);
    const PlaceHit hit = Collision_PlaceTarget(self, x, y, object);
    if (!hit) {
      self->SetPosition(x, y);
      return true;
    }
    note(hit);
    return false;
  };
  for (int32_t i = 0; i < iterations; ++i) {
    // The number of sideways tries shrinks as iterations are used up: with 4 iterations the first
    // may try k up to 4, the last only k = 1.
    const int32_t K = iterations - i;
    float s = step;
    // The last step is cut to what is left. Sideways moves can take remaining to zero or below,
    // and then the loop ends: with length 8 and step 2, a move at k = 3 leaves 2, one straight
    // step uses it, and the next pass breaks.
    if (step > remaining) {
      s = remaining;
      if (remaining <= 0) break;
    }
    if (attempt(self->m_x + s * ux, self->m_y + s * uy)) {
      remaining -= s;
      continue;
    }
    // h is s divided by the square root of 2, so the k = 1 diagonal, h forward and h sideways, has
    // length s again when the sideways direction is perpendicular.
    const float h = 0.70710677f * s;
    bool moved = false;
    for (int32_t k = 1; k <= K && !moved; ++k) {
      const float fk = static_cast<float>(k);
      const float x = self->m_x, y = self->m_y;
      if (!slide) {
        // The two tries lean to opposite sides of the movement, and larger k leans further. For u
        // = (1, 0), s = 2 and k = 1 they are about (+1.41, -1.41), then (+1.41, +1.41). The second
        // runs only when the first is blocked, and the first one's hit stays noted even if the
        // second succeeds.
        moved = attempt(x + h * (ux + fk * uy), y + h * (uy - fk * ux)) ||
                attempt(x + h * (ux - fk * uy), y + h * (uy + fk * ux));
      } else {
        // With a slide direction given there is one try per k, towards that side only.
        moved = attempt(x + h * (ux + fk * xn), y + h * (uy + fk * yn));
      }
      // A wider lean costs more of the movement: k steps' worth, not one.
      if (moved) remaining -= fk * s;
    }
    // Blocked straight ahead and at each sideways try, the instance stops for good; what it met is
    // still returned.
    if (!moved) break;
  }
  if (met.empty()) return;
  RefCountedArray* rec = corelib::SetNewArray(r, static_cast<int32_t>(met.size()));
  for (size_t k = 0; k < met.size(); ++k) {
    RValue& e = rec->items[k];
    e.v64 = met[k];
    e.flags = 0;
    e.kind = VALUE_REF;
  }
}

// -------------------------------------------------------------- geometry

void F_PointInRectangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float px = ZRGetFloat(a, 0), py = ZRGetFloat(a, 1), x1 = ZRGetFloat(a, 2), y1 = ZRGetFloat(a, 3),
              x2 = ZRGetFloat(a, 4), y2 = ZRGetFloat(a, 5);
  // Edges count as inside, and the corners must come in ascending order. For x from 10 to 20 a
  // point at 20 passes, but with x1 = 20 and x2 = 10 no point can.
  SetReal(r, x1 <= px && px <= x2 && y1 <= py && py <= y2 ? 1 : 0);
}
void F_PointInTriangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, Geometry_PointInTriangle(ZRGetReal(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3),
                                      ZRGetReal(a, 4), ZRGetReal(a, 5), ZRGetReal(a, 6), ZRGetReal(a, 7))
                 ? 1
                 : 0);
}
void F_PointInCircle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float px = ZRGetFloat(a, 0), py = ZRGetFloat(a, 1), cx = ZRGetFloat(a, 2), cy = ZRGetFloat(a, 3),
              rad = ZRGetFloat(a, 4);
  const float dx = px - cx, dy = py - cy;
  // The rim counts as inside: centre (0, 0), radius 5 and point (3, 4) give 1. A negative radius
  // contains nothing.
  SetReal(r, rad >= std::sqrt(dx * dx + dy * dy) ? 1 : 0);
}
void F_RectangleInRectangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The number goes to the script as returned, without the reduction to 1 or 0 that the point
  // tests make.
  SetReal(r, Geometry_RectangleInRectangle(ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3),
                                           ZRGetFloat(a, 4), ZRGetFloat(a, 5), ZRGetFloat(a, 6), ZRGetFloat(a, 7)));
}
void F_RectangleInTriangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, Geometry_RectangleInTriangle(ZRGetReal(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3),
                                          ZRGetReal(a, 4), ZRGetReal(a, 5), ZRGetReal(a, 6), ZRGetReal(a, 7),
                                          ZRGetReal(a, 8), ZRGetReal(a, 9)));
}
void F_RectangleInCircle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, Geometry_RectangleInCircle(ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3),
                                        ZRGetFloat(a, 4), ZRGetFloat(a, 5), ZRGetFloat(a, 6)));
}

}  // namespace

void Function_GameMotion_RegisterRandom() { Function_Add("move_random", F_MoveRandom, 2, false); }

void Function_GameMotion_RegisterMotion() {
  Function_Add("place_snapped", F_PlaceSnapped, 2, false);
  Function_Add("move_snap", F_MoveSnap, 2, false);
  Function_Add("move_towards_point", F_MoveTowardsPoint, 3, false);
  // For these pairs the template argument carries the meaning of the name: false for the solid
  // entry, true for the all entry. Swapping them would still compile.
  Function_Add("move_contact_solid", F_MoveContact<false>, 2, false);
  Function_Add("move_contact_all", F_MoveContact<true>, 2, false);
  Function_Add("move_outside_solid", F_MoveOutside<false>, 2, false);
  Function_Add("move_outside_all", F_MoveOutside<true>, 2, false);
  Function_Add("move_and_collide", F_MoveAndCollide, 5, false);
  Function_Add("move_bounce_solid", F_MoveBounce<false>, 1, false);
  Function_Add("move_bounce_all", F_MoveBounce<true>, 1, false);
  Function_Add("move_wrap", F_MoveWrap, 3, false);
  Function_Add("motion_set", F_MotionSet, 2, false);
  Function_Add("motion_add", F_MotionAdd, 2, false);
  Function_Add("distance_to_point", F_DistanceToPoint, 2, false);
  Function_Add("distance_to_object", F_DistanceToObject, 1, false);
}

void Function_GameMotion_RegisterNearest() {
  Function_Add("instance_nearest", F_InstanceNearest, 3, false);
  Function_Add("instance_furthest", F_InstanceFurthest, 3, false);
}

// These handlers index their arguments without looking at argc, so each count has to cover the
// highest index read: rectangle_in_triangle reads up to index 9 and is registered with 10.
void Function_GameMotion_RegisterGeometry() {
  Function_Add("point_in_rectangle", F_PointInRectangle, 6, false);
  Function_Add("point_in_triangle", F_PointInTriangle, 8, false);
  Function_Add("point_in_circle", F_PointInCircle, 5, false);
  Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8, false);
  Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10, false);
  Function_Add("rectangle_in_circle", F_RectangleInCircle, 7, false);
}
