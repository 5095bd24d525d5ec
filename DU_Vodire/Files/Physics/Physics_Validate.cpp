// Checks before Box2D calls (see Physics_Validate.h). The polygon rule follows
// b2PolygonShape::Set step by step (weld near points, wrap the hull, non-zero
// edges, positive area) so that a set of points passes here exactly when Box2D
// would take it.
#include "DU_Vodire/Files/Physics/Physics_Validate.h"

#include <cmath>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"

namespace physics_check {

// Screens worlds, numbers, points and mass data before they reach Box2D, keeping no state between
// calls. The polygon and chain rules are split in two: a silent test that decides, and a reporting
// wrapper that runs it and then looks at the count again to choose the message. The other checks
// decide and report in one go. After a false from a reporting check the script error is already
// raised, so the caller has only to give up. A null world passes, as there is no step to disturb.
bool Unlocked(const CPhysicsWorld* world, const char* what) {
  if (world == nullptr || !world->Locked()) return true;
  ZRError("%s: the physics world cannot change while it is being stepped", what);
  return false;
}

bool Finite(float v, const char* what) {
  if (std::isfinite(v)) return true;
  ZRError("%s: a physics value must be a finite number", what);
  return false;
}

// The second value is looked at only when the first passes, so a bad pair raises one error.
bool Finite(float a, float b, const char* what) { return Finite(a, what) && Finite(b, what); }

bool PolygonPointsValid(const b2Vec2* points, int32_t count) {
  if (count < 3 || count > b2_maxPolygonVertices) return false;
  // Must come before the welding: a NaN distance fails the >= below, so a NaN point after the
  // first would be dropped as a duplicate.
  for (int32_t i = 0; i < count; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
  b2Vec2 ps[b2_maxPolygonVertices];
  int32_t n = 0;
  const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
  for (int32_t i = 0; i < count; ++i) {
    bool unique = true;
    // Only kept points are compared. With a slop of 0.005 the limit is 0.0025: of x = 0, 0.002 and
    // 0.004 on a line the second goes and the third stays.
    for (int32_t j = 0; j < n && unique; ++j) unique = b2DistanceSquared(points[i], ps[j]) >= weld;
    if (unique) ps[n++] = points[i];
  }
  if (n < 3) return false;
  int32_t i0 = 0;
  float x0 = ps[0].x;
  for (int32_t i = 1; i < n; ++i) {
    // The rightmost point, the lower one on a tie, is certain to be a hull corner.
    if (ps[i].x > x0 || (ps[i].x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = ps[i].x;
    }
  }
  int32_t hull[b2_maxPolygonVertices];
  int32_t m = 0;
  int32_t ih = i0;
  for (;;) {
    // Keeps a walk that never returns to its start from writing past the array.
    if (m >= b2_maxPolygonVertices) return false;
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      // The candidate may be the current corner itself, which gives no direction to compare with,
      // so the next point replaces it untested.
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      // In line, the farther point wins, so points along an edge drop out: (0,0), (1,0), (2,0),
      // (2,1) gives a hull without (1,0).
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  // Points all in one line end here with a hull of two, out and back.
  if (m < 3) return false;
  b2Vec2 vs[b2_maxPolygonVertices];
  for (int32_t i = 0; i < m; ++i) vs[i] = ps[hull[i]];
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
  }
  // The centroid's area, computed as Box2D does (about the first vertex). A
  // margin above Box2D's own bound keeps rounding on the safe side.
  float area = 0.0f;
  const b2Vec2 s = vs[0];
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 p1 = vs[0] - s;
    const b2Vec2 p2 = vs[i] - s;
    const b2Vec2 p3 = i + 1 < m ? vs[i + 1] - s : vs[0] - s;
    // A fan of triangles from the first corner, positive because the hull runs counter-clockwise.
    // The first and last rounds add zero; a unit square adds 0.5 twice.
    area += 0.5f * b2Cross(p2 - p1, p3 - p1);
  }
  return area > 4.0f * b2_epsilon;
}

bool PolygonPoints(const b2Vec2* points, int32_t count, const char* what) {
  if (PolygonPointsValid(points, count)) return true;
  if (count < 3 || count > b2_maxPolygonVertices)
    ZRError("%s: a polygon needs 3 to %d points, not %d", what, b2_maxPolygonVertices, count);
  else
    ZRError("%s: the polygon's points do not enclose an area (too close together or in a line)", what);
  return false;
}

bool ChainPointsValid(const b2Vec2* points, int32_t count, bool loop) {
  if (count < (loop ? 3 : 2)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
  const float slop2 = b2_linearSlop * b2_linearSlop;
  for (int32_t i = 1; i < count; ++i)
    if (!(b2DistanceSquared(points[i - 1], points[i]) > slop2)) return false;
  // The closing edge is not covered by the loop above. A closed chain must therefore not repeat
  // its first point at the end.
  if (loop && !(b2DistanceSquared(points[count - 1], points[0]) > slop2)) return false;
  return true;
}

bool ChainPoints(const b2Vec2* points, int32_t count, bool loop, const char* what) {
  if (ChainPointsValid(points, count, loop)) return true;
  if (count < (loop ? 3 : 2))
    ZRError("%s: a %s chain needs at least %d points, not %d", what, loop ? "closed" : "open", loop ? 3 : 2, count);
  else
    ZRError("%s: two neighbouring points of the chain are at the same place", what);
  return false;
}

bool MassData(float mass, float cx, float cy, float inertia) {
  if (!std::isfinite(mass) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(inertia) || mass < 0.0f) {
    ZRError("physics_mass_properties: the mass must be a finite number of 0 or more");
    return false;
  }
  // Box2D keeps the inertia about the centre of mass, which must stay positive.
  const float m = mass > 0.0f ? mass : 1.0f;
  // Mass 2 with its centre at (3,4) takes 2 * 25 = 50 away, so an inertia of 50 is refused and 60
  // passes. An inertia of 0 or less skips the test.
  if (inertia > 0.0f && !(inertia - m * (cx * cx + cy * cy) > 0.0f)) {
    ZRError("physics_mass_properties: the inertia must be larger than mass times the squared distance of the centre");
    return false;
  }
  return true;
}

}  // namespace physics_check
