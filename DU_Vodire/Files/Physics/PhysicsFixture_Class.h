// Fixture definitions: the shape (built in room units, stored in metres) and the
// material of a fixture, kept in a global table under a script id until deleted.
// Binding one to instances (CPhysicsWorld::BindFixture) makes Box2D fixtures on
// their bodies; later changes to the definition reach only later binds.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

struct CInstance;

enum class PhysicsShapeKind : int32_t { None, Circle, Edge, Polygon, Chain, Box };

struct CPhysicsFixture {
  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  uint8_t awake = 1;
  std::vector<b2Vec2> points;  // metres; a polygon's or a chain's, or an edge's two ends
  uint8_t kinematic = 0;
  uint8_t chainLoop = 0;
  int32_t id = 0;
  // The definition: friction 0.2, restitution 0, density 0, not a sensor, filter
  // {category 1, mask 0xFFFF, group 0}. The shape is owned here.
  b2FixtureDef def;
  uint32_t categoryBits = 1;
  uint32_t maskBits = 0xFFFF;
  PhysicsShapeKind kind = PhysicsShapeKind::None;
  std::unique_ptr<b2Shape> shape;

  CPhysicsFixture();
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // False when the point is refused (script errors are raised for the cases
  // that have a message).
  bool AddPoint(float x, float y);
  // Builds the shape from the points before a bind; false (after its script
  // error) when the points cannot make a shape.
  bool FinishShape(CInstance* instance);
  // Moves the shape by (dx, dy) metres (binding with an offset).
  void Translate(float dx, float dy);
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Program end: every definition goes (the id counter carries on).
void PhysicsFixture_DeleteAll();
// The id the next definition gets (tests).
int32_t PhysicsFixture_NextId();
