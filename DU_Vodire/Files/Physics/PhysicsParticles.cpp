// The world's particles: the pending group definition and the group table that
// scripts index, particle creation and deletion, flags, the data records written
// to buffers, and drawing with a sprite.
#include <cmath>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Physics/Physics_Validate.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/RValue.h"

namespace {

// Scripts give positions in room units and angles in degrees. The functions below multiply lengths
// by the world's scale on the way in and by its inverse on the way out.
constexpr float kPiF = 3.1415927f;

fluid::Colour ColourOf(int32_t colour, float alpha) {
  fluid::Colour c;
  c.r = static_cast<uint8_t>(colour & 0xFF);
  c.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  c.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
  const float a = alpha * 255.0f;
  c.a = static_cast<uint8_t>(a <= 0.0f || !std::isfinite(a) ? 0.0f : (a >= 255.0f ? 255.0f : a));
  return c;
}

}  // namespace

// Fills the pending definition that EndParticleGroup reads. The shape, its points and the polygon
// flag are left as they were; they are set by the SetParticleGroup functions.
void CPhysicsWorld::BeginParticleGroup(uint32_t typeFlags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularVelocity, int32_t colour, float alpha, float strength,
                                       int32_t category) {
  PhysicsPendingGroup& g = pendingGroup;
  g.flags = typeFlags;
  g.groupFlags = groupFlags;
  g.position.Set(x * scale, y * scale);
  // The sign is turned as well as the unit: 90 degrees becomes about -1.571 radians.
  g.angle = -angle * kPiF / 180.0f;
  g.linearVelocity.Set(vx * scale, vy * scale);
  g.angularVelocity = angularVelocity * kPiF / 180.0f;
  g.colour = ColourOf(colour, alpha);
  g.strength = strength;
  g.userData = category;
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight) {
  auto box = std::make_unique<b2PolygonShape>();
  // A zero half size counts as one room unit, so with a scale of 0.1 it becomes 0.1 metres. A
  // negative size is made positive below, since one negative side would reverse the winding of the
  // box's corners.
  const float w = (halfWidth == 0.0f ? 1.0f : halfWidth) * scale;
  const float h = (halfHeight == 0.0f ? 1.0f : halfHeight) * scale;
  box->SetAsBox(std::fabs(w), std::fabs(h));
  pendingGroup.shape = std::move(box);
  pendingGroup.points.clear();
  pendingGroup.polygon = false;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius) {
  auto circle = std::make_unique<b2CircleShape>();
  // Unlike the box, a radius of zero stays zero.
  circle->m_radius = std::fabs(radius * scale);
  pendingGroup.shape = std::move(circle);
  pendingGroup.points.clear();
  pendingGroup.polygon = false;
}

void CPhysicsWorld::SetParticleGroupPolygon() {
  // This shape is empty until EndParticleGroup builds it, because the points arrive one at a time
  // through AddParticleGroupPoint.
  pendingGroup.shape = std::make_unique<b2PolygonShape>();
  pendingGroup.points.clear();
  pendingGroup.polygon = true;
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
  // Points count only after SetParticleGroupPolygon. Eight is Box2D's default limit for a polygon,
  // and points past it are dropped without an error.
  if (!pendingGroup.polygon || pendingGroup.points.size() >= 8) return;
  pendingGroup.points.emplace_back(x * scale, y * scale);
}

// Returns the new group's index in particleGroups, which the other group functions take, or -1
// when a check fails. The pending definition is not cleared, and it keeps ownership of the shape
// that the group definition only points to.
int32_t CPhysicsWorld::EndParticleGroup() {
  PhysicsPendingGroup& g = pendingGroup;
  if (g.polygon) {
    // The check has to come before Set, which asserts on too few points instead of reporting a
    // script error.
    if (!physics_check::PolygonPoints(g.points.data(), static_cast<int32_t>(g.points.size()),
                                      "physics_particle_group_end"))
      return -1;
    static_cast<b2PolygonShape*>(g.shape.get())->Set(g.points.data(), static_cast<int32_t>(g.points.size()));
  }
  if (!physics_check::Finite(g.position.x, g.position.y, "physics_particle_group_end")) return -1;
  fluid::ParticleGroupDef def;
  def.flags = g.flags;
  def.groupFlags = g.groupFlags;
  def.position = g.position;
  def.angle = g.angle;
  def.linearVelocity = g.linearVelocity;
  def.angularVelocity = g.angularVelocity;
  def.colour = g.colour;
  def.strength = g.strength;
  def.shape = g.shape.get();
  def.userData = g.userData;
  fluid::ParticleGroup* group = particles->CreateGroup(def);
  // The first empty slot is reused, so an index freed by a deletion or a join can be handed out
  // again. Live groups never move, which keeps the indices held by scripts valid.
  for (size_t i = 0; i < particleGroups.size(); ++i) {
    if (particleGroups[i] == nullptr) {
      particleGroups[i] = group;
      return static_cast<int32_t>(i);
    }
  }
  const size_t old = particleGroups.size();
  // Adding one before the multiplication lets an empty table grow: sizes go 0, 1, 3, 6, 10. Every
  // old slot was taken, so the first new one is at the old size.
  particleGroups.resize((old + 1) * 3 / 2, nullptr);
  particleGroups[old] = group;
  return static_cast<int32_t>(old);
}

// The result is the particle system's own index, not one from the group table, or -1 when a
// position or velocity is not finite.
int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha,
                                      int32_t category) {
  if (!physics_check::Finite(x, y, "physics_particle_create") || !physics_check::Finite(vx, vy, "physics_particle_create"))
    return -1;
  fluid::ParticleDef def;
  def.flags = flags;
  def.position.Set(x * scale, y * scale);
  def.velocity.Set(vx * scale, vy * scale);
  def.colour = ColourOf(colour, alpha);
  def.userData = category;
  return particles->CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { particles->DestroyParticle(index); }

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
  b2PolygonShape box;
  box.SetAsBox(std::fabs(halfWidth * scale), std::fabs(halfHeight * scale));
  if (!physics_check::PolygonPointsValid(box.m_vertices, 4)) return;  // nothing lies in an empty box
  // The box was built around the origin; the transform moves it to its centre without turning it.
  particles->DestroyParticlesInShape(box, b2Transform(b2Vec2(x * scale, y * scale), b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
  b2CircleShape circle;
  circle.m_radius = std::fabs(radius * scale);
  particles->DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * scale, y * scale), b2Rot(0.0f)));
}

// The points must already be in metres and world coordinates: they are not scaled here and the
// transform is the identity. Points after the eighth are ignored, and false means that the check
// refused the rest.
bool CPhysicsWorld::DeleteParticlesInPolygon(const b2Vec2* points, int32_t count) {
  if (count > 8) count = 8;
  if (!physics_check::PolygonPoints(points, count, "physics_particle_delete_region_poly")) return false;
  b2PolygonShape poly;
  poly.Set(points, count);
  b2Transform identity;
  identity.SetIdentity();
  particles->DestroyParticlesInShape(poly, identity);
  return true;
}

// Null stands for both an index out of range and an emptied slot, so callers need one test.
fluid::ParticleGroup* CPhysicsWorld::Group(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(particleGroups.size())) return nullptr;
  return particleGroups[static_cast<size_t>(index)];
}

void CPhysicsWorld::DeleteParticleGroup(int32_t index) {
  fluid::ParticleGroup* g = Group(index);
  if (g == nullptr) return;
  // The record goes with its slot, so that no slot ever names a freed group.
  particles->FreeGroup(g);
  particleGroups[static_cast<size_t>(index)] = nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
  fluid::ParticleGroup* ga = Group(a);
  fluid::ParticleGroup* gb = Group(b);
  // Joining a group to itself must stop here, or the code below would empty the slot of a group
  // that is still in use.
  if (ga == nullptr || gb == nullptr || ga == gb) return;
  particles->JoinGroups(ga, gb);
  // The joined group is reached through index a from now on; index b is free for a new group.
  particleGroups[static_cast<size_t>(b)] = nullptr;
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) { particles->SetFlags(index, flags); }

void CPhysicsWorld::SetParticleCategoryFlags(int32_t category, uint32_t flags) {
  // Category 0 selects every particle. The pointer is taken once, so SetFlags must not move the
  // user data while the loop runs.
  const intptr_t* data = particles->UserData();
  for (int32_t i = 0; i < particles->Count(); ++i)
    if (category == 0 || data[i] == category) particles->SetFlags(i, flags);
}

void CPhysicsWorld::SetParticleGroupFlags(int32_t index, uint32_t flags) {
  if (fluid::ParticleGroup* g = Group(index)) g->groupFlags = flags;
}

// Writes one record for each particle from first up to, but not including, end. A range that does
// not fit the current particles writes nothing at all; it is not clipped.
void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) {
  const int32_t count = particles->Count();
  if (buffer == nullptr || first < 0 || first >= count || end < first || end > count) return;
  const int32_t start = buffer->m_Position;
  const uint32_t* flags = particles->Flags();
  const b2Vec2* pos = particles->Positions();
  const b2Vec2* vel = particles->Velocities();
  const fluid::Colour* col = particles->Colours();
  const intptr_t* data = particles->UserData();
  const float inv = 1.0f / scale;
  RValue v;
  v.flags = 0;
  // Each value passes through a double, which holds every 32-bit integer exactly.
  const auto write = [&](int32_t type, double d) {
    v.val = d;
    v.kind = VALUE_REAL;
    buffer->Write(type, &v);
  };
  for (int32_t i = first; i < end; ++i) {
    // Fields follow in ascending order of their bits, with no header or padding, so a reader needs
    // the same dataFlags. With 6, a record is x, y, then the two velocity parts.
    if (dataFlags & 1u) write(5, flags[i]);
    if (dataFlags & 2u) {
      write(8, pos[i].x * inv);
      write(8, pos[i].y * inv);
    }
    if (dataFlags & 4u) {
      write(8, vel[i].x * inv);
      write(8, vel[i].y * inv);
    }
    // Alpha is the top byte, then red, green and blue, so red and blue are swapped against the
    // script colour that ColourOf takes. Red 255, green 128, blue 0 and alpha 255 give 0xFFFF8000.
    if (dataFlags & 8u)
      write(5, static_cast<double>((static_cast<uint32_t>(col[i].a) << 24) | (static_cast<uint32_t>(col[i].r) << 16) |
                                   (static_cast<uint32_t>(col[i].g) << 8) | col[i].b));
    if (dataFlags & 16u) write(6, static_cast<double>(static_cast<int32_t>(data[i])));
  }
  // The position returns to where it was before the first record, so the caller can read the data
  // straight away.
  buffer->Seek(0, start);
}

namespace {

// The frame of a sprite that a (possibly negative) image index names: its page
// entry, or (a sprite made at run time) its own page. False when there is none.
struct ParticleFrame {
  const CSprite* sprite = nullptr;
  TexturePageEntry* entry = nullptr;
  int32_t page = -1;
  bool Draw(float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) const {
    const auto ox = static_cast<float>(sprite->xorigin), oy = static_cast<float>(sprite->yorigin);
    return entry != nullptr ? GR_Texture_DrawTPE(entry, ox, oy, x, y, xs, ys, angle, colour, alpha)
                            : GR_Texture_Draw(page, ox, oy, x, y, xs, ys, angle, colour, alpha);
  }
};

// On false, out may already hold the sprite but has nothing to draw, so Draw must not be called on
// it.
bool FrameOf(int32_t sprite, int32_t image, ParticleFrame* out) {
  const CSprite* s = Sprite_Get(sprite);
  if (s == nullptr || s->frameCount <= 0) return false;
  // The remainder keeps the sign of image, hence the correction: with 4 frames, 5 gives 1, and -1
  // gives -1 and then 3. The test above keeps the divisor from being zero.
  int32_t frame = image % s->frameCount;
  if (frame < 0) frame += s->frameCount;
  out->sprite = s;
  if (frame < static_cast<int32_t>(s->entries.size()) && s->entries[static_cast<size_t>(frame)] != nullptr) {
    out->entry = s->entries[static_cast<size_t>(frame)];
    return true;
  }
  if (frame < static_cast<int32_t>(s->pages.size()) && s->pages[static_cast<size_t>(frame)] >= 0) {
    out->page = s->pages[static_cast<size_t>(frame)];
    return true;
  }
  return false;
}

// A particle without flags passes any type mask, even 0, while one with flags needs a bit in
// common with it. Category 0 accepts all particles.
bool Matches(uint32_t flags, uint32_t typeMask, intptr_t data, int32_t category) {
  return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || data == category);
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image) {
  ParticleFrame frame;
  // The frame is looked up once and shared by all particles; without one, nothing is drawn.
  if (!FrameOf(sprite, image, &frame)) return;
  const uint32_t* flags = particles->Flags();
  const b2Vec2* pos = particles->Positions();
  const fluid::Colour* col = particles->Colours();
  const intptr_t* data = particles->UserData();
  const float inv = 1.0f / scale;
  for (int32_t i = 0; i < particles->Count(); ++i) {
    // Zombie particles still take up a place in the arrays, so they are skipped here.
    if ((flags[i] & fluid::kZombieParticle) != 0 || !Matches(flags[i], typeMask, data[i], category)) continue;
    // Puts red back in the lowest byte, the order ColourOf unpacks.
    const uint32_t c = static_cast<uint32_t>(col[i].r) | (static_cast<uint32_t>(col[i].g) << 8) |
                       (static_cast<uint32_t>(col[i].b) << 16);
    frame.Draw(pos[i].x * inv, pos[i].y * inv, 1.0f, 1.0f, 0.0f, c, static_cast<float>(col[i].a) / 255.0f);
  }
}

// Selects particles as DrawParticles does, but one colour and alpha serve for all, and the
// particles' own colours are not read.
void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image, float xscale,
                                     float yscale, float angle, int32_t colour, float alpha) {
  ParticleFrame frame;
  if (!FrameOf(sprite, image, &frame)) return;
  const uint32_t* flags = particles->Flags();
  const b2Vec2* pos = particles->Positions();
  const intptr_t* data = particles->UserData();
  const float inv = 1.0f / scale;
  // Angles smaller than 0.001 become exactly zero; others are passed on without conversion.
  const float radians = std::fabs(angle) >= 0.001f ? angle : 0.0f;
  for (int32_t i = 0; i < particles->Count(); ++i) {
    if ((flags[i] & fluid::kZombieParticle) != 0 || !Matches(flags[i], typeMask, data[i], category)) continue;
    // The mask drops the top byte, so stray high bits of the script's colour do not reach the
    // drawing call.
    frame.Draw(pos[i].x * inv, pos[i].y * inv, xscale, yscale, radians, static_cast<uint32_t>(colour) & 0xFFFFFFu, alpha);
  }
}
