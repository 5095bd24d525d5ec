// The particle system's bookkeeping and its step (see FluidParticles.h).
#include "libs/particles/FluidParticles.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace fluid {

namespace {

constexpr float kMinWeight = 1.0f;  // pressure starts above one neighbour's worth
constexpr float kMaxWeight = 5.0f;
constexpr size_t kFewFixtures = 32;

inline uint32_t CellTag(const b2Vec2& p, float inverseCell) {
  const auto clampCell = [](float v) {
    const float c = std::floor(v);
    return static_cast<int32_t>(std::clamp(c, -32767.0f, 32767.0f));
  };
  const int32_t cx = clampCell(p.x * inverseCell);
  const int32_t cy = clampCell(p.y * inverseCell);
  return (static_cast<uint32_t>(cy + 32768) << 16) | static_cast<uint32_t>(cx + 32768);
}

inline float Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }

// The nearest hit of the segment p1 -> p2 on the world's solid fixtures.
struct MotionCast : b2QueryCallback {
  b2RayCastInput input;
  float best = 1.0f;
  b2Vec2 normal{0.0f, 0.0f};
  b2Fixture* fixture = nullptr;
  bool hit = false;
  bool ReportFixture(b2Fixture* fixture) override {
    if (fixture->IsSensor()) return true;
    const int32_t children = fixture->GetShape()->GetChildCount();
    for (int32_t c = 0; c < children; ++c) {
      b2RayCastOutput out;
      input.maxFraction = best;
      if (fixture->RayCast(&out, input, c) && out.fraction < best) {
        best = out.fraction;
        normal = out.normal;
        this->fixture = fixture;
        hit = true;
      }
    }
    return true;
  }
};

}  // namespace

ParticleSystem::ParticleSystem(b2World* world) : m_world(world) {}
ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::Append(const ParticleDef& def, ParticleGroup* group) {
  m_flags.push_back(def.flags & ~kZombieParticle);
  m_positions.push_back(def.position);
  m_velocities.push_back(def.velocity);
  m_colours.push_back(def.colour);
  m_userData.push_back(def.userData);
  m_groupOf.push_back(group);
  m_depth.push_back(0.0f);
}

int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
  if (m_settings.maxCount > 0 && Count() >= m_settings.maxCount) return -1;
  Append(def, nullptr);
  return Count() - 1;
}

void ParticleSystem::DestroyParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  m_flags[static_cast<size_t>(index)] |= kZombieParticle;
  m_anyZombie = true;
}

int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if ((m_flags[static_cast<size_t>(i)] & kZombieParticle) != 0) continue;
    if (shape.TestPoint(xf, m_positions[static_cast<size_t>(i)])) {
      DestroyParticle(i);
      ++n;
    }
  }
  return n;
}

void ParticleSystem::SetFlags(int32_t index, uint32_t flags) {
  if (index < 0 || index >= Count()) return;
  // A marked particle stays marked.
  uint32_t& f = m_flags[static_cast<size_t>(index)];
  f = flags | (f & kZombieParticle);
  if ((flags & kZombieParticle) != 0) m_anyZombie = true;
}

ParticleGroup* ParticleSystem::CreateGroup(const ParticleGroupDef& def) {
  auto owned = std::make_unique<ParticleGroup>();
  ParticleGroup* g = owned.get();
  m_groups.push_back(std::move(owned));
  g->groupFlags = def.groupFlags;
  g->strength = def.strength;
  g->transform.Set(def.position, def.angle);
  g->userData = def.userData;
  g->firstIndex = Count();
  g->count = 0;
  if (def.shape == nullptr) return g;
  const float stride = Stride();
  if (!(stride > 0.0f)) return g;
  b2Transform identity;
  identity.SetIdentity();
  b2AABB box;
  def.shape->ComputeAABB(&box, identity, 0);
  ParticleDef p;
  p.flags = def.flags;
  p.colour = def.colour;
  p.userData = def.userData;
  // Bounded so that a huge shape against a tiny radius cannot run away.
  const double cells = (static_cast<double>(box.upperBound.x - box.lowerBound.x) / stride + 2.0) *
                       (static_cast<double>(box.upperBound.y - box.lowerBound.y) / stride + 2.0);
  if (!(cells < 4.0e6)) return g;
  // Each particle's place on the filling lattice (column, row), for the
  // elastic triangles.
  std::vector<std::pair<int64_t, int32_t>> lattice;
  int64_t row = 0;
  for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride, ++row) {
    int64_t column = 0;
    for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride, ++column) {
      const b2Vec2 local(x, y);
      if (!def.shape->TestPoint(identity, local)) continue;
      if ((def.flags & kElasticParticle) != 0) lattice.emplace_back(row << 32 | column, Count());
      if (m_settings.maxCount > 0 && Count() >= m_settings.maxCount) break;
      p.position = b2Mul(g->transform, local);
      const b2Vec2 r = p.position - def.position;
      p.velocity = def.linearVelocity + b2Vec2(-def.angularVelocity * r.y, def.angularVelocity * r.x);
      Append(p, g);
      ++g->count;
    }
  }
  ConnectGroup(g, def.flags);
  // Two triangles in every lattice square whose corners are all particles.
  if (!lattice.empty() && (def.groupFlags & kRigidGroup) == 0) {
    std::sort(lattice.begin(), lattice.end());
    auto at = [&lattice](int64_t key) {
      auto it = std::lower_bound(lattice.begin(), lattice.end(), std::make_pair(key, INT32_MIN));
      return it != lattice.end() && it->first == key ? it->second : -1;
    };
    for (const auto& [key, a] : lattice) {
      const int32_t right = at(key + 1), below = at(key + (int64_t{1} << 32)), across = at(key + (int64_t{1} << 32) + 1);
      auto add = [this, g, &def](int32_t x, int32_t y, int32_t z) {
        if (x < 0 || y < 0 || z < 0) return;
        const b2Vec2 px = m_positions[static_cast<size_t>(x)], py = m_positions[static_cast<size_t>(y)],
                     pz = m_positions[static_cast<size_t>(z)];
        const b2Vec2 mid = (1.0f / 3.0f) * (px + py + pz);
        m_triads.push_back(Triad{x, y, z, def.flags, g->strength, px - mid, py - mid, pz - mid});
      };
      add(a, right, below);
      add(right, across, below);
    }
  }
  if ((def.groupFlags & kSolidGroup) != 0) ComputeDepth(g);
  return g;
}

void ParticleSystem::ConnectGroup(ParticleGroup* g, uint32_t flags) {
  if (g->count < 2 || (flags & kSpringParticle) == 0 || (g->groupFlags & kRigidGroup) != 0) return;
  FindContacts();
  const int32_t first = g->firstIndex, end = g->firstIndex + g->count;
  auto inGroup = [&](int32_t i) { return i >= first && i < end; };
  for (const Contact& c : m_contacts) {
    if (!inGroup(c.a) || !inGroup(c.b)) continue;
    m_pairs.push_back(Pair{c.a, c.b, flags, g->strength,
                             b2Distance(m_positions[static_cast<size_t>(c.a)], m_positions[static_cast<size_t>(c.b)])});
  }
}

void ParticleSystem::ComputeDepth(ParticleGroup* g) {
  if (g->count == 0) return;
  FindContacts();
  const int32_t first = g->firstIndex, end = g->firstIndex + g->count;
  auto inGroup = [&](int32_t i) { return i >= first && i < end; };
  // Particles with fewer neighbours in the group than those inside it lie on its
  // surface (depth 0); the others take the shortest way to the surface through
  // neighbours, each step as long as the neighbours' distance.
  std::vector<float> weight(static_cast<size_t>(g->count), 0.0f);
  for (const Contact& c : m_contacts)
    if (inGroup(c.a) && inGroup(c.b)) {
      weight[static_cast<size_t>(c.a - first)] += c.weight;
      weight[static_cast<size_t>(c.b - first)] += c.weight;
    }
  const float most = *std::max_element(weight.begin(), weight.end());
  for (int32_t i = first; i < end; ++i)
    m_depth[static_cast<size_t>(i)] = weight[static_cast<size_t>(i - first)] < 0.8f * most ? 0.0f : FLT_MAX;
  const float diameter = Diameter();
  for (int32_t pass = 0; pass < g->count; ++pass) {
    bool changed = false;
    for (const Contact& c : m_contacts) {
      if (!inGroup(c.a) || !inGroup(c.b)) continue;
      const float r = (1.0f - c.weight) * diameter;
      float& da = m_depth[static_cast<size_t>(c.a)];
      float& db = m_depth[static_cast<size_t>(c.b)];
      if (db + r < da) da = db + r, changed = true;
      if (da + r < db) db = da + r, changed = true;
    }
    if (!changed) break;
  }
  for (int32_t i = first; i < end; ++i)
    if (m_depth[static_cast<size_t>(i)] == FLT_MAX) m_depth[static_cast<size_t>(i)] = 0.0f;
}

void ParticleSystem::DestroyGroupParticles(ParticleGroup* group) {
  if (group == nullptr) return;
  for (int32_t i = group->firstIndex; i < group->firstIndex + group->count; ++i) DestroyParticle(i);
}

void ParticleSystem::FreeGroup(ParticleGroup* group) {
  if (group == nullptr) return;
  DestroyGroupParticles(group);
  for (ParticleGroup*& g : m_groupOf)
    if (g == group) g = nullptr;
  for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
    if (it->get() == group) {
      m_groups.erase(it);
      return;
    }
  }
}

void ParticleSystem::Reorder(const std::vector<int32_t>& order) {
  const size_t before = m_flags.size();
  auto apply = [&order](auto& v) {
    auto copy = v;
    for (size_t k = 0; k < order.size(); ++k) v[k] = copy[static_cast<size_t>(order[k])];
    v.resize(order.size());
  };
  apply(m_flags);
  apply(m_positions);
  apply(m_velocities);
  apply(m_colours);
  apply(m_userData);
  apply(m_groupOf);
  apply(m_depth);
  // Springs and triangles follow their particles; those that lost one go.
  std::vector<int32_t> moved(before, -1);
  for (size_t k = 0; k < order.size(); ++k) moved[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
  auto remap = [&moved](int32_t& i) {
    i = i >= 0 && static_cast<size_t>(i) < moved.size() ? moved[static_cast<size_t>(i)] : -1;
    return i >= 0;
  };
  m_pairs.erase(std::remove_if(m_pairs.begin(), m_pairs.end(),
                               [&](Pair& p) {
                                 // Every index is remapped, the first failing or not.
                                 const bool a = remap(p.a), b = remap(p.b);
                                 return !(a && b);
                               }),
                m_pairs.end());
  m_triads.erase(std::remove_if(m_triads.begin(), m_triads.end(),
                                [&](Triad& t) {
                                  const bool a = remap(t.a), b = remap(t.b), c = remap(t.c);
                                  return !(a && b && c);
                                }),
                 m_triads.end());
}

void ParticleSystem::RefreshGroupRanges() {
  for (auto& g : m_groups) {
    g->count = 0;
    g->firstIndex = Count();
  }
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (ParticleGroup* g = m_groupOf[static_cast<size_t>(i)]) {
      g->firstIndex = i;
      ++g->count;
    }
  }
}

void ParticleSystem::JoinGroups(ParticleGroup* a, ParticleGroup* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(Count()));
  for (int32_t i = 0; i < Count(); ++i) {
    if (m_groupOf[static_cast<size_t>(i)] == b) continue;
    order.push_back(i);
    if (i == a->firstIndex + a->count - 1)
      for (int32_t j = b->firstIndex; j < b->firstIndex + b->count; ++j) order.push_back(j);
  }
  if (a->count == 0)  // an empty group takes b's particles where they are
    for (int32_t j = b->firstIndex; j < b->firstIndex + b->count; ++j) order.push_back(j);
  Reorder(order);
  for (ParticleGroup*& g : m_groupOf)
    if (g == b) g = a;
  a->groupFlags |= b->groupFlags;
  for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
    if (it->get() == b) {
      m_groups.erase(it);
      break;
    }
  }
  RefreshGroupRanges();
}

void ParticleSystem::RemoveZombies() {
  if (!m_anyZombie) return;
  m_anyZombie = false;
  m_order.clear();
  for (int32_t i = 0; i < Count(); ++i)
    if ((m_flags[static_cast<size_t>(i)] & kZombieParticle) == 0) m_order.push_back(i);
  if (static_cast<int32_t>(m_order.size()) == Count()) return;
  Reorder(m_order);
  RefreshGroupRanges();
}

// ---------------------------------------------------------------- group reads

float ParticleSystem::GroupMass(const ParticleGroup* g) const { return ParticleMass() * static_cast<float>(g->count); }

b2Vec2 ParticleSystem::GroupCentre(const ParticleGroup* g) const {
  b2Vec2 c(0.0f, 0.0f);
  if (g->count == 0) return c;
  for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) c += m_positions[static_cast<size_t>(i)];
  c *= 1.0f / static_cast<float>(g->count);
  return c;
}

b2Vec2 ParticleSystem::GroupLinearVelocity(const ParticleGroup* g) const {
  b2Vec2 v(0.0f, 0.0f);
  if (g->count == 0) return v;
  for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) v += m_velocities[static_cast<size_t>(i)];
  v *= 1.0f / static_cast<float>(g->count);
  return v;
}

float ParticleSystem::GroupInertia(const ParticleGroup* g) const {
  const b2Vec2 c = GroupCentre(g);
  float sum = 0.0f;
  for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) {
    const b2Vec2 d = m_positions[static_cast<size_t>(i)] - c;
    sum += b2Dot(d, d);
  }
  return ParticleMass() * sum;
}

float ParticleSystem::GroupAngularVelocity(const ParticleGroup* g) const {
  const float inertia = GroupInertia(g);
  if (!(inertia > 0.0f)) return 0.0f;
  const b2Vec2 c = GroupCentre(g);
  const b2Vec2 v = GroupLinearVelocity(g);
  float sum = 0.0f;
  for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i)
    sum += Cross(m_positions[static_cast<size_t>(i)] - c, m_velocities[static_cast<size_t>(i)] - v);
  return ParticleMass() * sum / inertia;
}

// ---------------------------------------------------------------- the step

// Pairs are listed in one order whichever search finds them: particles are taken
// cell by cell (rows from the lowest y, each row from the lowest x) and by index
// within a cell; each particle pairs with the later particles of its own cell,
// then with those of the cell to its right and of the three cells of the row
// below, so every pair is seen once. The order fixes the sums of the step, so
// both searches give the same motion to the last bit.
void ParticleSystem::FindContacts() {
  m_contacts.clear();
  const int32_t n = Count();
  const float diameter = Diameter();
  if (n < 2 || !(diameter > 0.0f)) return;
  const float inverse = 1.0f / diameter;
  // Each particle's cell, and the box of cells they occupy.
  m_cellOf.resize(static_cast<size_t>(n));
  uint32_t minX = 0xFFFFu, maxX = 0, minY = 0xFFFFu, maxY = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t tag = CellTag(m_positions[static_cast<size_t>(i)], inverse);
    m_cellOf[static_cast<size_t>(i)] = tag;
    const uint32_t x = tag & 0xFFFFu, y = tag >> 16;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // A box of cells not much larger than the particles need is counted out as a
  // dense grid, one border cell round it so that every neighbour cell exists;
  // particles spread far apart are sorted instead.
  const uint64_t width = static_cast<uint64_t>(maxX - minX) + 3, height = static_cast<uint64_t>(maxY - minY) + 3;
  if (width * height <= std::max<uint64_t>(8 * static_cast<uint64_t>(n), 1u << 16))
    FindContactsInGrid(minX, minY, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  else
    FindContactsSorted();
}

// Lists a and b when they are closer than a diameter. Inlined into the
// searches' loops; the push itself is rare enough to stay out of them.
[[gnu::always_inline]] inline void ParticleSystem::PairWith(int32_t a, int32_t b, float d2max, float inverse) {
  const b2Vec2 d = m_positions[static_cast<size_t>(b)] - m_positions[static_cast<size_t>(a)];
  const float d2 = b2Dot(d, d);
  if (d2 >= d2max) return;
  const float dist = std::sqrt(d2);
  const float invDist = dist > 0.0f ? 1.0f / dist : 0.0f;
  m_contacts.push_back(Contact{a, b, 1.0f - dist * inverse, b2Vec2(d.x * invDist, d.y * invDist)});
}

void ParticleSystem::FindContactsInGrid(uint32_t minX, uint32_t minY, uint32_t width, uint32_t height) {
  const int32_t n = Count();
  const float diameter = Diameter(), inverse = 1.0f / diameter, d2max = diameter * diameter;
  // Counting sort by cell: m_cellStart[c] .. m_cellStart[c + 1] are cell c's
  // particles in m_sorted, by index (cell (x, y) of the box is c = y * width + x).
  const size_t cells = static_cast<size_t>(width) * height;
  m_cellStart.assign(cells + 1, 0);
  const auto cellIndex = [&](uint32_t tag) {
    return static_cast<size_t>((tag >> 16) - minY + 1) * width + ((tag & 0xFFFFu) - minX + 1);
  };
  for (int32_t i = 0; i < n; ++i) {
    const size_t c = cellIndex(m_cellOf[static_cast<size_t>(i)]);
    m_cellOf[static_cast<size_t>(i)] = static_cast<uint32_t>(c);
    ++m_cellStart[c + 1];
  }
  for (size_t c = 0; c < cells; ++c) m_cellStart[c + 1] += m_cellStart[c];
  m_sorted.resize(static_cast<size_t>(n));
  // m_cellFill: where the next particle of each cell goes (the starts, moved along).
  m_cellFill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
  for (int32_t i = 0; i < n; ++i) m_sorted[static_cast<size_t>(m_cellFill[m_cellOf[static_cast<size_t>(i)]]++)] = i;
  const int32_t* sorted = m_sorted.data();
  const int32_t* start = m_cellStart.data();
  for (size_t c = width + 1; c + width + 1 < cells; ++c) {
    const int32_t first = start[c], end = start[c + 1];
    if (first == end) continue;
    // The cell to the right, then the row below from x - 1 to x + 1: two runs
    // of m_sorted, since the cells of a run are neighbours in the grid.
    const int32_t rightFirst = start[c + 1], rightEnd = start[c + 2];
    const int32_t belowFirst = start[c + width - 1], belowEnd = start[c + width + 2];
    for (int32_t k = first; k < end; ++k) {
      const int32_t a = sorted[k];
      for (int32_t j = k + 1; j < end; ++j) PairWith(a, sorted[j], d2max, inverse);
      for (int32_t j = rightFirst; j < rightEnd; ++j) PairWith(a, sorted[j], d2max, inverse);
      for (int32_t j = belowFirst; j < belowEnd; ++j) PairWith(a, sorted[j], d2max, inverse);
    }
  }
}

void ParticleSystem::FindContactsSorted() {
  const int32_t n = Count();
  const float diameter = Diameter(), inverse = 1.0f / diameter, d2max = diameter * diameter;
  m_proxies.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    m_proxies[static_cast<size_t>(i)] = (static_cast<uint64_t>(m_cellOf[static_cast<size_t>(i)]) << 32) | static_cast<uint32_t>(i);
  std::sort(m_proxies.begin(), m_proxies.end());
  const auto cellOf = [](uint64_t proxy) { return static_cast<uint32_t>(proxy >> 32); };
  const auto indexOf = [](uint64_t proxy) { return static_cast<int32_t>(proxy & 0xFFFFFFFFu); };
  const size_t count = m_proxies.size();
  // The cells looked at rise with the particle's cell, so each search starts
  // where the last one stopped: the first proxy of the cell to the right, and of
  // the row below from x - 1.
  size_t right = 0, below = 0;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t tag = cellOf(m_proxies[k]);
    const int32_t a = indexOf(m_proxies[k]);
    for (size_t j = k + 1; j < count && cellOf(m_proxies[j]) == tag; ++j) PairWith(a, indexOf(m_proxies[j]), d2max, inverse);
    const uint32_t cx = tag & 0xFFFFu, cy = tag >> 16;
    if (cx < 0xFFFFu) {
      while (right < count && cellOf(m_proxies[right]) < tag + 1) ++right;
      for (size_t j = right; j < count && cellOf(m_proxies[j]) == tag + 1; ++j)
        PairWith(a, indexOf(m_proxies[j]), d2max, inverse);
    }
    if (cy < 0xFFFFu) {
      const uint32_t lo = ((cy + 1) << 16) | (cx > 0 ? cx - 1 : cx);
      const uint32_t hi = ((cy + 1) << 16) | (cx < 0xFFFFu ? cx + 1 : cx);
      while (below < count && cellOf(m_proxies[below]) < lo) ++below;
      for (size_t j = below; j < count && cellOf(m_proxies[j]) <= hi; ++j) PairWith(a, indexOf(m_proxies[j]), d2max, inverse);
    }
  }
}

void ParticleSystem::SolveRigid(float dt) {
  for (auto& owned : m_groups) {
    ParticleGroup* g = owned.get();
    if ((g->groupFlags & kRigidGroup) == 0 || g->count == 0) continue;
    const b2Vec2 c = GroupCentre(g);
    const b2Vec2 v = GroupLinearVelocity(g);
    const float w = GroupAngularVelocity(g);
    for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) {
      const b2Vec2 r = m_positions[static_cast<size_t>(i)] - c;
      m_velocities[static_cast<size_t>(i)] = v + b2Vec2(-w * r.y, w * r.x);
    }
    // The group's frame moves with its centre.
    const b2Rot rot(g->transform.q.GetAngle() + w * dt);
    g->transform.p += dt * v;
    g->transform.q = rot;
  }
}

void ParticleSystem::SolveCollision(float dt) {
  if (m_world == nullptr) return;
  const int32_t n = Count();
  // The fixtures near the particles' motion: one query for the box around all
  // of it. When there are few (a floor, a few walls) each particle is tested
  // against their boxes directly; many fixtures are searched through Box2D's
  // tree particle by particle.
  b2AABB all;
  all.lowerBound.Set(FLT_MAX, FLT_MAX);
  all.upperBound.Set(-FLT_MAX, -FLT_MAX);
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2& p = m_positions[static_cast<size_t>(i)];
    const b2Vec2 to = p + dt * m_velocities[static_cast<size_t>(i)];
    all.lowerBound = b2Min(all.lowerBound, b2Min(p, to));
    all.upperBound = b2Max(all.upperBound, b2Max(p, to));
  }
  if (!(all.lowerBound.x <= all.upperBound.x) || !std::isfinite(all.lowerBound.x) || !std::isfinite(all.upperBound.x) ||
      !std::isfinite(all.lowerBound.y) || !std::isfinite(all.upperBound.y))
    return;
  struct Near : b2QueryCallback {
    std::vector<b2Fixture*>* out;
    bool ReportFixture(b2Fixture* f) override {
      if (!f->IsSensor()) out->push_back(f);
      return out->size() <= kFewFixtures;
    }
  } near;
  m_near.clear();
  near.out = &m_near;
  m_world->QueryAABB(&near, all);
  const bool few = m_near.size() <= kFewFixtures;
  const float mass = ParticleMass();
  for (int32_t i = 0; i < n; ++i) {
    if ((m_flags[static_cast<size_t>(i)] & kWallParticle) != 0) continue;
    b2Vec2& p = m_positions[static_cast<size_t>(i)];
    b2Vec2& v = m_velocities[static_cast<size_t>(i)];
    const b2Vec2 to = p + dt * v;
    MotionCast cast;
    cast.input.p1 = p;
    cast.input.p2 = to;
    b2AABB box;
    box.lowerBound = b2Min(p, to);
    box.upperBound = b2Max(p, to);
    if (few) {
      for (b2Fixture* f : m_near) {
        const int32_t children = f->GetShape()->GetChildCount();
        bool touches = false;
        for (int32_t c = 0; c < children && !touches; ++c) touches = b2TestOverlap(f->GetAABB(c), box);
        if (touches) cast.ReportFixture(f);
      }
    } else {
      m_world->QueryAABB(&cast, box);
    }
    if (!cast.hit) continue;
    // Stop on the surface, a slop's width outside it, keeping the motion along it.
    const b2Vec2 at = (1.0f - cast.best) * p + cast.best * to + b2_linearSlop * cast.normal;
    const b2Vec2 before = v;
    v = (1.0f / dt) * (at - p);
    // What the particle lost, a dynamic body takes where it was hit.
    b2Body* body = cast.fixture->GetBody();
    if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(mass * (before - v), at, true);
  }
}

// Powder particles push apart neighbours closer than a stride.
void ParticleSystem::SolvePowder(float dt) {
  const float strength = m_settings.powderStrength * Diameter() / dt;
  const float minWeight = 1.0f - 0.75f;
  for (const Contact& c : m_contacts) {
    if (((m_flags[static_cast<size_t>(c.a)] | m_flags[static_cast<size_t>(c.b)]) & kPowderParticle) == 0) continue;
    if (c.weight <= minWeight) continue;
    const b2Vec2 f = (0.5f * strength * (c.weight - minWeight)) * c.normal;
    m_velocities[static_cast<size_t>(c.a)] -= f;
    m_velocities[static_cast<size_t>(c.b)] += f;
  }
}

// Surface tension: tensile particles with few neighbours pull together, and
// those on a curved surface are pulled in along it.
void ParticleSystem::SolveTensile(float dt) {
  const int32_t n = Count();
  m_accumulation.assign(static_cast<size_t>(n), b2Vec2(0.0f, 0.0f));
  bool any = false;
  for (const Contact& c : m_contacts) {
    if (((m_flags[static_cast<size_t>(c.a)] | m_flags[static_cast<size_t>(c.b)]) & kTensileParticle) == 0) continue;
    any = true;
    const b2Vec2 wn = c.weight * c.normal;
    m_accumulation[static_cast<size_t>(c.a)] -= wn;
    m_accumulation[static_cast<size_t>(c.b)] += wn;
  }
  if (!any) return;
  const float critical = Diameter() / dt;
  const float pressure = m_settings.surfaceTensionPressureStrength * critical;
  const float normal = m_settings.surfaceTensionNormalStrength * critical;
  const float most = 0.5f * critical;
  for (const Contact& c : m_contacts) {
    if (((m_flags[static_cast<size_t>(c.a)] | m_flags[static_cast<size_t>(c.b)]) & kTensileParticle) == 0) continue;
    const float h = m_weightSums[static_cast<size_t>(c.a)] + m_weightSums[static_cast<size_t>(c.b)];
    const b2Vec2 s = m_accumulation[static_cast<size_t>(c.b)] - m_accumulation[static_cast<size_t>(c.a)];
    const float fn = std::min(pressure * (h - 2.0f) + normal * b2Dot(s, c.normal), most) * c.weight;
    const b2Vec2 f = (0.5f * fn) * c.normal;
    m_velocities[static_cast<size_t>(c.a)] -= f;
    m_velocities[static_cast<size_t>(c.b)] += f;
  }
}

// A solid group ejects the particles of other groups from inside it, the more
// strongly the deeper they are.
void ParticleSystem::SolveSolid(float dt) {
  const float strength = m_settings.ejectionStrength / dt;
  for (const Contact& c : m_contacts) {
    if (m_groupOf[static_cast<size_t>(c.a)] == m_groupOf[static_cast<size_t>(c.b)]) continue;
    const float h = m_depth[static_cast<size_t>(c.a)] + m_depth[static_cast<size_t>(c.b)];
    if (h == 0.0f) continue;
    const b2Vec2 f = (0.5f * strength * h * c.weight) * c.normal;
    m_velocities[static_cast<size_t>(c.a)] -= f;
    m_velocities[static_cast<size_t>(c.b)] += f;
  }
}

// Neighbouring colour-mixing particles move their colours towards each other.
void ParticleSystem::SolveColourMixing() {
  const int32_t strength = static_cast<int32_t>(256.0f * m_settings.colourMixingStrength);
  for (const Contact& c : m_contacts) {
    if ((m_flags[static_cast<size_t>(c.a)] & m_flags[static_cast<size_t>(c.b)] & kColourMixingParticle) == 0) continue;
    Colour& a = m_colours[static_cast<size_t>(c.a)];
    Colour& b = m_colours[static_cast<size_t>(c.b)];
    auto mix = [strength](uint8_t& x, uint8_t& y) {
      const int32_t d = (strength * (static_cast<int32_t>(y) - static_cast<int32_t>(x))) / 512;
      x = static_cast<uint8_t>(x + d);
      y = static_cast<uint8_t>(y - d);
    };
    mix(a.r, b.r);
    mix(a.g, b.g);
    mix(a.b, b.b);
    mix(a.a, b.a);
  }
}

// Springs pull or push their two particles back to the rest distance.
void ParticleSystem::SolveSpring(float dt) {
  const float strength = m_settings.springStrength / dt;
  for (const Pair& p : m_pairs) {
    if ((p.flags & kSpringParticle) == 0) continue;
    b2Vec2& va = m_velocities[static_cast<size_t>(p.a)];
    b2Vec2& vb = m_velocities[static_cast<size_t>(p.b)];
    const b2Vec2 pa = m_positions[static_cast<size_t>(p.a)] + dt * va;
    const b2Vec2 pb = m_positions[static_cast<size_t>(p.b)] + dt * vb;
    const b2Vec2 d = pb - pa;
    const float r = d.Length();
    if (!(r > b2_epsilon)) continue;
    const b2Vec2 f = (strength * p.strength * (p.distance - r) / r * 0.5f) * d;
    va -= f;
    vb += f;
  }
}

// Elastic triangles turn with their particles but keep their rest shape.
void ParticleSystem::SolveElastic(float dt) {
  const float strength = m_settings.elasticStrength / dt;
  for (const Triad& t : m_triads) {
    if ((t.flags & kElasticParticle) == 0) continue;
    b2Vec2& va = m_velocities[static_cast<size_t>(t.a)];
    b2Vec2& vb = m_velocities[static_cast<size_t>(t.b)];
    b2Vec2& vc = m_velocities[static_cast<size_t>(t.c)];
    b2Vec2 pa = m_positions[static_cast<size_t>(t.a)] + dt * va;
    b2Vec2 pb = m_positions[static_cast<size_t>(t.b)] + dt * vb;
    b2Vec2 pc = m_positions[static_cast<size_t>(t.c)] + dt * vc;
    const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
    pa -= mid, pb -= mid, pc -= mid;
    // The rotation that best carries the rest shape onto the current one.
    float s = Cross(t.pa, pa) + Cross(t.pb, pb) + Cross(t.pc, pc);
    float co = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
    const float r2 = s * s + co * co;
    if (!(r2 > 0.0f)) continue;
    const float inverse = 1.0f / std::sqrt(r2);
    b2Rot q;
    q.s = s * inverse;
    q.c = co * inverse;
    const float k = strength * t.strength;
    va += k * (b2Mul(q, t.pa) - pa);
    vb += k * (b2Mul(q, t.pb) - pb);
    vc += k * (b2Mul(q, t.pc) - pc);
  }
}

void ParticleSystem::Step(float dt, const b2Vec2& gravity) {
  RemoveZombies();
  const int32_t n = Count();
  if (n == 0 || !(dt > 0.0f)) return;
  const Settings& s = m_settings;
  const b2Vec2 g = (dt * s.gravityScale) * gravity;
  for (int32_t i = 0; i < n; ++i)
    if ((m_flags[static_cast<size_t>(i)] & kWallParticle) == 0) m_velocities[static_cast<size_t>(i)] += g;
  FindContacts();
  const float diameter = Diameter();
  // Pressure from how crowded each particle is.
  m_weights.assign(static_cast<size_t>(n), 0.0f);
  for (const Contact& c : m_contacts) {
    m_weights[static_cast<size_t>(c.a)] += c.weight;
    m_weights[static_cast<size_t>(c.b)] += c.weight;
  }
  const float criticalVelocity = diameter / dt;
  const float pressurePerWeight = s.pressureStrength * s.density * criticalVelocity * criticalVelocity;
  const float velocityPerPressure = dt / (s.density * diameter);
  m_weightSums = m_weights;
  for (int32_t i = 0; i < n; ++i) {
    const float w = m_weights[static_cast<size_t>(i)];
    m_weights[static_cast<size_t>(i)] = pressurePerWeight * std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
  }
  for (const Contact& c : m_contacts) {
    const float h = m_weights[static_cast<size_t>(c.a)] + m_weights[static_cast<size_t>(c.b)];
    const b2Vec2 f = (velocityPerPressure * c.weight * h) * c.normal;
    m_velocities[static_cast<size_t>(c.a)] -= f;
    m_velocities[static_cast<size_t>(c.b)] += f;
  }
  // Damping of approaching neighbours, and viscosity between viscous ones.
  for (const Contact& c : m_contacts) {
    b2Vec2& va = m_velocities[static_cast<size_t>(c.a)];
    b2Vec2& vb = m_velocities[static_cast<size_t>(c.b)];
    const b2Vec2 dv = vb - va;
    const float vn = b2Dot(dv, c.normal);
    if (vn < 0.0f) {
      const b2Vec2 f = (0.5f * std::min(1.0f, s.damping * c.weight) * vn) * c.normal;
      va += f;
      vb -= f;
    }
    if (((m_flags[static_cast<size_t>(c.a)] | m_flags[static_cast<size_t>(c.b)]) & kViscousParticle) != 0) {
      const b2Vec2 f = (0.5f * std::min(1.0f, s.viscousStrength * c.weight)) * dv;
      va += f;
      vb -= f;
    }
  }
  SolvePowder(dt);
  SolveTensile(dt);
  SolveSolid(dt);
  SolveColourMixing();
  SolveElastic(dt);
  SolveSpring(dt);
  SolveRigid(dt);
  for (int32_t i = 0; i < n; ++i) {
    b2Vec2& v = m_velocities[static_cast<size_t>(i)];
    if ((m_flags[static_cast<size_t>(i)] & kWallParticle) != 0) {
      v.SetZero();
      continue;
    }
    // No particle crosses more than a diameter in one step.
    const float v2 = b2Dot(v, v);
    if (v2 > criticalVelocity * criticalVelocity) v *= criticalVelocity / std::sqrt(v2);
  }
  SolveCollision(dt);
  for (int32_t i = 0; i < n; ++i) m_positions[static_cast<size_t>(i)] += dt * m_velocities[static_cast<size_t>(i)];
}

}  // namespace fluid
