// Debug drawing (see PhysicsDebugRender.h): the world's own walk through Box2D,
// and an instance's body and joints drawn directly.
#include "DU_Vodire/Files/Physics/PhysicsDebugRender.h"

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"

namespace {

// Saves the draw colour and puts it back when the drawing ends.
struct KeepColour {
  // Read when the object is built, so a KeepColour must be declared before the first
  // GR_Draw_SetColor of its scope.
  uint32_t saved = GR_Draw_GetColor();
  ~KeepColour() { GR_Draw_SetColor(saved); }
};

}  // namespace

uint32_t CPhysicsDebugRender::EngineColour(const b2Color& c) {
  const auto byte = [](float v) { return static_cast<uint8_t>(static_cast<int>(v * 256.0f) % 256); };
  return GR_Color_Make(byte(c.r), byte(c.g), byte(c.b));
}

// The factor from metres to room units: a scale of 0.1 gives 10. Without a world, or with a scale
// of 0, lengths are drawn unchanged instead of dividing by zero.
float CPhysicsDebugRender::Inv() const { return m_world != nullptr && m_world->scale != 0.0f ? 1.0f / m_world->scale : 1.0f; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  KeepColour keep;
  GR_Draw_SetColor(EngineColour(colour));
  const float k = Inv();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = v[i];
    // The modulo closes the outline: with four vertices the last line runs from 3 back to 0.
    const b2Vec2& b = v[(i + 1) % count];
    GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  KeepColour keep;
  GR_Draw_SetColor(EngineColour(colour));
  const float k = Inv();
  // A fan around vertex 0, which fills a convex polygon: four vertices give the triangles 0-1-2
  // and 0-2-3. Fewer than three draw nothing.
  for (int32 i = 1; i + 1 < count; ++i)
    GR_Draw_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour) {
  KeepColour keep;
  GR_Draw_SetColor(EngineColour(colour));
  const float k = Inv();
  // The ellipse is given by its bounding box. The last argument is true here and false in
  // DrawSolidCircle.
  GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) {
  KeepColour keep;
  GR_Draw_SetColor(EngineColour(colour));
  const float k = Inv();
  GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float r, const uint8_t (*colours)[4], int32_t count) {
  KeepColour keep;
  const float k = Inv();
  for (int32_t i = 0; i < count; ++i) {
    // Without a colour array the particles take the draw colour already set. The fourth byte of
    // each entry is not read.
    if (colours != nullptr) GR_Draw_SetColor(GR_Color_Make(colours[i][0], colours[i][1], colours[i][2]));
    const b2Vec2& c = centres[i];
    GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
  }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  KeepColour keep;
  GR_Draw_SetColor(EngineColour(colour));
  const float k = Inv();
  GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  KeepColour keep;
  const float k = Inv();
  const b2Vec2 p = xf.p;
  // Each axis is drawn 0.4 metres long, so its length in room units follows the world's scale.
  const b2Vec2 xa = p + 0.4f * xf.q.GetXAxis();
  const b2Vec2 ya = p + 0.4f * xf.q.GetYAxis();
  GR_Draw_SetColor(255);
  GR_Draw_Line(p.x * k, p.y * k, xa.x * k, xa.y * k);
  GR_Draw_SetColor(0xFF0000);
  GR_Draw_Line(p.x * k, p.y * k, ya.x * k, ya.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
  KeepColour keep;
  GR_Draw_SetColor(EngineColour(colour));
  const float k = Inv();
  GR_Draw_Point(p.x * k, p.y * k);
}

void CPhysicsWorld::DrawDebug(uint32_t scriptFlags) {
  // The script's bits are translated one by one because Box2D numbers its own differently: script
  // bit 4 is the centre of mass and 8 the boxes, while Box2D uses 4 for the boxes. Bits with no
  // line here are ignored, so 16 alone draws nothing.
  uint32 flags = 0;
  if (scriptFlags & 1u) flags |= b2Draw::e_shapeBit;
  if (scriptFlags & 2u) flags |= b2Draw::e_jointBit;
  if (scriptFlags & 4u) flags |= b2Draw::e_centerOfMassBit;
  if (scriptFlags & 8u) flags |= b2Draw::e_aabbBit;
  if (scriptFlags & 64u) flags |= b2Draw::e_pairBit;
  if (flags == 0) return;
  debugRender->SetFlags(flags);
  world->DebugDraw();
  // Cleared again so that a later walk draws nothing unless it sets its own flags.
  debugRender->SetFlags(0);
}

void CPhysicsObject::DrawDebug(float inv) const {
  // DrawShapes and DrawJoints use the body without a test of their own, so this one has to come
  // first.
  if (body == nullptr) return;
  DrawShapes(inv);
  DrawJoints(inv);
}

void CPhysicsObject::DrawShapes(float inv) const {
  const b2Transform& xf = body->GetTransform();
  // Only circles and polygons are drawn; edge and chain fixtures are passed over. The colour is
  // whatever the caller has set.
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const b2Shape* s = f->GetShape();
    if (s->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(s);
      const b2Vec2 p = b2Mul(xf, c->m_p);
      const float r = c->m_radius;
      GR_Draw_Ellipse((p.x - r) * inv, (p.y - r) * inv, (p.x + r) * inv, (p.y + r) * inv, true);
    } else if (s->GetType() == b2Shape::e_polygon) {
      const auto* poly = static_cast<const b2PolygonShape*>(s);
      for (int32 i = 0; i < poly->m_count; ++i) {
        const b2Vec2 a = b2Mul(xf, poly->m_vertices[i]);
        const b2Vec2 b = b2Mul(xf, poly->m_vertices[(i + 1) % poly->m_count]);
        GR_Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
      }
    }
  }
}

void CPhysicsObject::DrawJoints(float inv) const {
  for (const b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) {
    b2Joint* j = e->joint;
    const b2Vec2 a = j->GetAnchorA();
    switch (j->GetType()) {
      case e_revoluteJoint: {
        // The cross reaches 2 room units each way from the anchor, whatever the world's scale.
        const float x = a.x * inv, y = a.y * inv;
        GR_Draw_Line(x - 2, y - 2, x + 2, y + 2);
        GR_Draw_Line(x - 2, y + 2, x + 2, y - 2);
        break;
      }
      case e_prismaticJoint:
        GR_Draw_Line(a.x * inv, a.y * inv, body->GetPosition().x * inv, body->GetPosition().y * inv);
        break;
      // Rope joints come here too, since CreateRope makes them as Box2D distance joints.
      case e_distanceJoint: {
        const b2Vec2 b = j->GetAnchorB();
        GR_Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
        break;
      }
      case e_pulleyJoint: {
        auto* p = static_cast<b2PulleyJoint*>(j);
        const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
        // Each body draws its own side of the rope and the bar between the ground anchors, so the
        // whole pulley shows only when both bodies are drawn.
        if (j->GetBodyA() == body)
          GR_Draw_Line(a.x * inv, a.y * inv, ga.x * inv, ga.y * inv);
        else
          GR_Draw_Line(j->GetAnchorB().x * inv, j->GetAnchorB().y * inv, gb.x * inv, gb.y * inv);
        GR_Draw_Line(ga.x * inv, ga.y * inv, gb.x * inv, gb.y * inv);
        break;
      }
      default:
        break;
    }
  }
}
