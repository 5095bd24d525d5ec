// Fixture definitions and their table (see PhysicsFixture_Class.h).
#include "DU_Vodire/Files/Physics/PhysicsFixture_Class.h"

#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Physics/Physics_Validate.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Keeps fixture definitions by id and builds their Box2D shapes. A Set call chooses the kind and
// drops the former shape; circles, edges and valid boxes are complete at once, while polygons and
// chains gather points through AddPoint until FinishShape checks and builds them. The table owns
// the definitions, so a pointer from Create or Find lasts until its definition is deleted.
std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>& Table() {
  static std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> table(1024);
  return table;
}
// Only ever counts up, even over PhysicsFixture_DeleteAll, so the id of a deleted definition does
// not come to mean a newer one.
int32_t g_NextFixtureId = 1;

}  // namespace

CPhysicsFixture::CPhysicsFixture() {
  def.friction = 0.2f;
  def.restitution = 0.0f;
  def.density = 0.0f;
  def.isSensor = false;
  def.filter.categoryBits = 0xFFFF;  // Box2D's bits are unused: ours are 32 wide
  def.filter.maskBits = 0xFFFF;
  def.filter.groupIndex = 0;
}

namespace {
// Every Set call starts here. def.shape is cleared along with the shape so that it cannot point at
// a freed one; friction, density and the other material values stay.
void Reset(CPhysicsFixture* f) {
  f->shape.reset();
  f->def.shape = nullptr;
  f->points.clear();
  f->kind = PhysicsShapeKind::None;
  f->chainLoop = 0;
}
}  // namespace

void CPhysicsFixture::SetCircleShape(float radius) {
  Reset(this);
  auto circle = std::make_unique<b2CircleShape>();
  circle->m_radius = radius;
  shape = std::move(circle);
  kind = PhysicsShapeKind::Circle;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  Reset(this);
  auto box = std::make_unique<b2PolygonShape>();
  // The corners keep the signs they were given, while SetAsBox gets absolute values. If the check
  // fails, the polygon shape stays without vertices.
  const b2Vec2 corners[4] = {{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight},
                             {-halfWidth, halfHeight}};
  // A box with no area is kept as its corners and refused at bind, as a
  // polygon with too few distinct points is.
  if (physics_check::PolygonPointsValid(corners, 4)) box->SetAsBox(halfWidth < 0 ? -halfWidth : halfWidth,
                                                                   halfHeight < 0 ? -halfHeight : halfHeight);
  // Kept so that FinishShape can repeat the check at bind, where a refused box gets its script
  // error.
  points.assign(corners, corners + 4);
  shape = std::move(box);
  kind = PhysicsShapeKind::Box;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  Reset(this);
  auto edge = std::make_unique<b2EdgeShape>();
  // The edge is complete here, so FinishShape has nothing to build for it.
  edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
  shape = std::move(edge);
  kind = PhysicsShapeKind::Edge;
}

void CPhysicsFixture::SetPolygonShape() {
  Reset(this);
  shape = std::make_unique<b2PolygonShape>();
  // Eight is also the most points AddPoint takes for a polygon.
  points.reserve(8);
  kind = PhysicsShapeKind::Polygon;
}

void CPhysicsFixture::SetChainShape(bool loop) {
  Reset(this);
  shape = std::make_unique<b2ChainShape>();
  points.reserve(8);
  chainLoop = loop ? 1 : 0;
  kind = PhysicsShapeKind::Chain;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  switch (kind) {
    case PhysicsShapeKind::None:
      ZRError("physics_fixture_add_point called without shape having been set");
      return false;
    case PhysicsShapeKind::Chain:
      // Grows by about half: from a capacity of 8 it asks for 13, then 20.
      if (points.size() == points.capacity()) points.reserve(points.capacity() * 3 / 2 + 1);
      points.emplace_back(x, y);
      return true;
    case PhysicsShapeKind::Polygon: {
      // A ninth point is refused without a script error.
      if (points.size() >= 8) return false;
      points.emplace_back(x, y);
      const size_t n = points.size();
      if (n < 3) return true;
      // After each point from the third on, every edge, the closing one included, is tested
      // against all points not on it. For the edge (0,0) to (1,0), the point (1,1) gives c = 1 and
      // passes, while (0,-1) gives -1 and is refused.
      for (size_t i = 0; i < n; ++i) {
        const b2Vec2 p = points[i];
        const b2Vec2 e = points[(i + 1) % n] - p;
        for (size_t j = 0; j < n; ++j) {
          if (j == i || j == (i + 1) % n) continue;
          const float c = e.x * (points[j].y - p.y) - e.y * (points[j].x - p.x);
          // The small margin lets points on one line through. Written as a negation, the test also
          // refuses a NaN, for which any comparison is false.
          if (!(c > -0.00001f)) {
            ZRError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
            return false;
          }
        }
      }
      return true;
    }
    default:
      return false;
  }
}

bool CPhysicsFixture::FinishShape(CInstance* instance) {
  if (kind == PhysicsShapeKind::Polygon && !points.empty()) {
    if (points.size() <= 2) {
      ZRError("Too few vertices in polygon shape fixture for %s", instance != nullptr ? instance->ObjectName() : "");
      return false;
    }
    if (!physics_check::PolygonPoints(points.data(), static_cast<int32_t>(points.size()), "physics_fixture_bind"))
      return false;
    // The vertices are made afresh from the points at each bind, so an earlier Translate of a
    // polygon does not carry over; a chain is rebuilt in the same way.
    static_cast<b2PolygonShape*>(shape.get())->Set(points.data(), static_cast<int32_t>(points.size()));
    return true;
  }
  if (kind == PhysicsShapeKind::Polygon) {
    // A polygon with no points has no shape to bind.
    ZRError("Too few vertices in polygon shape fixture for %s", instance != nullptr ? instance->ObjectName() : "");
    return false;
  }
  if (kind == PhysicsShapeKind::Box) {
    return physics_check::PolygonPoints(points.data(), 4, "physics_fixture_set_box_shape");
  }
  if (kind == PhysicsShapeKind::Chain) {
    const auto n = static_cast<int32_t>(points.size());
    if (!physics_check::ChainPoints(points.data(), n, chainLoop != 0, "physics_fixture_bind")) return false;
    auto* chain = static_cast<b2ChainShape*>(shape.get());
    // A definition can be bound more than once, and Box2D expects a chain without vertices when it
    // creates one.
    chain->Clear();
    // An open chain has no neighbours beyond its ends, so its own first and last points serve as
    // the ghost vertices Box2D asks for.
    if (chainLoop != 0)
      chain->CreateLoop(points.data(), n);
    else
      chain->CreateChain(points.data(), n, points.front(), points.back());
    return true;
  }
  // Circles and edges are ready as they are; a definition with no shape set is refused.
  return kind != PhysicsShapeKind::None;
}

// Moves the built shape in place and leaves the points alone. For edges and chains the ghost
// vertices move too, as they must keep their place relative to the real ones for smooth collision.
void CPhysicsFixture::Translate(float dx, float dy) {
  if (shape == nullptr || (dx == 0.0f && dy == 0.0f)) return;
  const b2Vec2 d(dx, dy);
  switch (shape->GetType()) {
    case b2Shape::e_circle:
      static_cast<b2CircleShape*>(shape.get())->m_p += d;
      break;
    case b2Shape::e_edge: {
      auto* e = static_cast<b2EdgeShape*>(shape.get());
      e->m_vertex0 += d;
      e->m_vertex1 += d;
      e->m_vertex2 += d;
      e->m_vertex3 += d;
      break;
    }
    case b2Shape::e_polygon: {
      auto* p = static_cast<b2PolygonShape*>(shape.get());
      for (int32_t i = 0; i < p->m_count; ++i) p->m_vertices[i] += d;
      break;
    }
    case b2Shape::e_chain: {
      auto* c = static_cast<b2ChainShape*>(shape.get());
      for (int32_t i = 0; i < c->m_count; ++i) c->m_vertices[i] += d;
      c->m_prevVertex += d;
      c->m_nextVertex += d;
      break;
    }
    default:
      break;
  }
}

CPhysicsFixture* PhysicsFixture_Create() {
  auto f = std::make_unique<CPhysicsFixture>();
  f->id = g_NextFixtureId++;
  CPhysicsFixture* raw = f.get();
  // The map holds pointers, so growing it moves no definition and raw stays good.
  Table()[raw->id] = std::move(f);
  return raw;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto it = Table().find(id);
  return it != Table().end() ? it->second.get() : nullptr;
}

// False when no definition has this id. Pointers to the deleted definition become invalid.
bool PhysicsFixture_Delete(int32_t id) { return Table().erase(id) != 0; }

void PhysicsFixture_DeleteAll() { Table().clear(); }

int32_t PhysicsFixture_NextId() { return g_NextFixtureId; }
