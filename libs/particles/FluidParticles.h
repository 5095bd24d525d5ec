// Liquid and soft-matter particles that live beside a Box2D world: one particle
// system per world, its particles kept as parallel arrays (flags, position,
// velocity, colour, user data, group), neighbours found through a uniform grid
// of cells one particle diameter wide, and a step that applies gravity, contact
// damping, pressure, viscosity, powder repulsion, surface tension, the ejection
// of other particles from solid groups, colour mixing, the springs between
// spring particles and the shape of elastic ones, moves rigid groups as one and
// keeps particles out of the world's fixtures with Box2D's own queries, pushing
// the dynamic bodies they hit.
//
// Springs and elastic triangles are made with their group when its flags ask
// for them, at the distances and shape they were made at: springs between
// neighbours, triangles over the squares of the lattice that fills the shape. A
// solid group's particles know their depth below its surface.
//
// A particle is known by its index, 0 to Count() - 1. Destroying a particle
// marks it (kZombieParticle); the next Step removes marked particles and moves
// the later ones down, so indices shift there and only there. The particles of
// a group are contiguous: a group is its first index and its count.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace fluid {

// Particle flags (the script values).
constexpr uint32_t kWaterParticle = 0;
constexpr uint32_t kZombieParticle = 1u << 1;
constexpr uint32_t kWallParticle = 1u << 2;
constexpr uint32_t kSpringParticle = 1u << 3;
constexpr uint32_t kElasticParticle = 1u << 4;
constexpr uint32_t kViscousParticle = 1u << 5;
constexpr uint32_t kPowderParticle = 1u << 6;
constexpr uint32_t kTensileParticle = 1u << 7;
constexpr uint32_t kColourMixingParticle = 1u << 8;

// Group flags.
constexpr uint32_t kSolidGroup = 1u << 0;
constexpr uint32_t kRigidGroup = 1u << 1;

struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDef {
  uint32_t flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 velocity{0.0f, 0.0f};
  Colour colour;
  intptr_t userData = 0;
};

struct ParticleGroupDef {
  uint32_t flags = 0;       // particle flags of every particle
  uint32_t groupFlags = 0;  // kSolidGroup, kRigidGroup
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  Colour colour;
  float strength = 1.0f;
  const b2Shape* shape = nullptr;  // a circle or polygon in the group's own frame
  intptr_t userData = 0;
};

class ParticleSystem;

struct ParticleGroup {
  int32_t firstIndex = 0;
  int32_t count = 0;
  uint32_t groupFlags = 0;
  float strength = 1.0f;
  b2Transform transform;
  intptr_t userData = 0;
};

struct Settings {
  float radius = 1.0f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;
  int32_t maxCount = 0;  // 0: no maximum
  float pressureStrength = 0.05f;
  float viscousStrength = 0.25f;
  float springStrength = 0.25f;
  float elasticStrength = 0.25f;
  float powderStrength = 0.5f;
  float ejectionStrength = 0.5f;
  float surfaceTensionPressureStrength = 0.2f;
  float surfaceTensionNormalStrength = 0.2f;
  float colourMixingStrength = 0.5f;
};

// A spring between two particles of a group, at its rest distance.
struct Pair {
  int32_t a, b;
  uint32_t flags;
  float strength;
  float distance;
};
// Three neighbouring elastic particles of a group and their rest shape about
// its centre.
struct Triad {
  int32_t a, b, c;
  uint32_t flags;
  float strength;
  b2Vec2 pa, pb, pc;
};

// One pair of neighbours found in a step (kept for tests and the benchmark).
struct Contact {
  int32_t a, b;
  float weight;  // 1 - distance / diameter
  b2Vec2 normal;  // from a to b
};

class ParticleSystem {
 public:
  // The world's fixtures are what particles collide with; the world outlives
  // the system.
  explicit ParticleSystem(b2World* world);
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  Settings& GetSettings() { return m_settings; }
  const Settings& GetSettings() const { return m_settings; }
  float Diameter() const { return 2.0f * m_settings.radius; }
  // The spacing of particles that fill a shape, and the mass of one particle.
  float Stride() const { return 0.75f * Diameter(); }
  float ParticleMass() const { return m_settings.density * Stride() * Stride(); }

  // The new particle's index, or -1 when the maximum count is reached.
  int32_t CreateParticle(const ParticleDef& def);
  // Marks the particle; an index out of range does nothing.
  void DestroyParticle(int32_t index);
  // Marks every particle inside the shape placed by xf; returns how many.
  int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);

  // Fills the shape with particles a stride apart. Never null; a group whose
  // shape holds no grid point has no particles.
  ParticleGroup* CreateGroup(const ParticleGroupDef& def);
  // Marks every particle of the group; the group stays (empty after the next step).
  void DestroyGroupParticles(ParticleGroup* group);
  // Moves b's particles behind a's (the arrays are reordered so that they are
  // contiguous) and gives them to a; b is freed.
  void JoinGroups(ParticleGroup* a, ParticleGroup* b);
  // Frees an empty or emptied group record (its particles are marked).
  void FreeGroup(ParticleGroup* group);

  int32_t Count() const { return static_cast<int32_t>(m_flags.size()); }
  uint32_t* Flags() { return m_flags.data(); }
  b2Vec2* Positions() { return m_positions.data(); }
  b2Vec2* Velocities() { return m_velocities.data(); }
  Colour* Colours() { return m_colours.data(); }
  intptr_t* UserData() { return m_userData.data(); }
  ParticleGroup* const* Groups() { return m_groupOf.data(); }
  void SetFlags(int32_t index, uint32_t flags);

  // Group state from its particles.
  float GroupMass(const ParticleGroup* g) const;
  float GroupInertia(const ParticleGroup* g) const;
  b2Vec2 GroupCentre(const ParticleGroup* g) const;
  b2Vec2 GroupLinearVelocity(const ParticleGroup* g) const;
  float GroupAngularVelocity(const ParticleGroup* g) const;

  // One step of dt seconds under gravity (metres a second squared).
  void Step(float dt, const b2Vec2& gravity);
  // The neighbour pairs of the last step.
  const std::vector<Contact>& Contacts() const { return m_contacts; }
  const std::vector<Pair>& Pairs() const { return m_pairs; }
  const std::vector<Triad>& Triads() const { return m_triads; }
  // A particle's depth below its solid group's surface (0 outside solid groups).
  float Depth(int32_t index) const { return m_depth[static_cast<size_t>(index)]; }
  // Finds the neighbour pairs now (the first part of a step).
  void FindContacts();

 private:
  void FindContactsInGrid(uint32_t minX, uint32_t minY, uint32_t width, uint32_t height);
  void FindContactsSorted();
  void PairWith(int32_t a, int32_t b, float d2max, float inverse);
  void RemoveZombies();
  void Reorder(const std::vector<int32_t>& order);
  void RefreshGroupRanges();
  void SolveCollision(float dt);
  void SolveRigid(float dt);
  void SolvePowder(float dt);
  void SolveTensile(float dt);
  void SolveSolid(float dt);
  void SolveColourMixing();
  void SolveSpring(float dt);
  void SolveElastic(float dt);
  void ConnectGroup(ParticleGroup* g, uint32_t flags);  // the springs
  void ComputeDepth(ParticleGroup* g);
  void Append(const ParticleDef& def, ParticleGroup* group);

  b2World* m_world;
  Settings m_settings;
  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_positions;
  std::vector<b2Vec2> m_velocities;
  std::vector<Colour> m_colours;
  std::vector<intptr_t> m_userData;
  std::vector<ParticleGroup*> m_groupOf;
  std::vector<float> m_depth;
  std::vector<float> m_weights;
  std::vector<float> m_weightSums;  // the contact weights of each particle in this step
  std::vector<b2Vec2> m_accumulation;
  std::vector<Pair> m_pairs;
  std::vector<Triad> m_triads;
  std::vector<std::unique_ptr<ParticleGroup>> m_groups;
  // Scratch kept from step to step.
  std::vector<uint32_t> m_cellOf;     // each particle's cell
  std::vector<int32_t> m_cellStart;   // the dense grid's cells' first entries in m_sorted
  std::vector<int32_t> m_cellFill;
  std::vector<int32_t> m_sorted;      // particle indices by cell
  std::vector<uint64_t> m_proxies;    // cell tag << 32 | index, when sorted
  std::vector<Contact> m_contacts;
  std::vector<int32_t> m_order;
  std::vector<b2Fixture*> m_near;
  bool m_anyZombie = false;
};

}  // namespace fluid
