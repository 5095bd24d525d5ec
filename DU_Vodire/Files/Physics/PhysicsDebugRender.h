// Debug drawing of a physics world with the runner's 2D primitives: Box2D calls
// these back while it walks the world, and everything is drawn in room units in
// the current draw colour's alpha.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

struct CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_world(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawParticles(const b2Vec2* centres, float radius, const uint8_t (*colours)[4], int32_t count);
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

  // A Box2D colour as the engine's: each component's byte is (int)(c * 256) mod 256.
  static uint32_t EngineColour(const b2Color& colour);

 private:
  float Inv() const;
  CPhysicsWorld* m_world;
};
