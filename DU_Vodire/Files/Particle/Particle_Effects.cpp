// The simple effects: twelve ready-made particle effects (explosion, ring,
// ellipse, firework, smoke, rising smoke, star, spark, flare, cloud, rain, snow)
// in three sizes and any colour, made of a shared pool of particle types and of
// two shared systems (below, depth 50; above, depth -15000) or a system per layer.
// Speeds and lives are scaled by a frame-rate factor so that effects look the same
// at any game speed.
#include <cmath>
#include <unordered_map>

#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Win32/Clock.h"

int32_t g_EffectBelowSystem = -1;
int32_t g_EffectAboveSystem = -1;

namespace {

// The type pool, in the order it is made: explosion fire and smoke per size
// (small fire, small smoke, medium fire, ...), then small, medium and large for
// ring, ellipse, firework, smoke, rising smoke, star, spark, flare and cloud, then
// rain and snow.
constexpr int32_t kPoolSize = 6 + 9 * 3 + 2;
int32_t g_pool[kPoolSize];
bool g_typesMade = false;
// The effect system of each layer that has had one (layer ids are never reused in a run).
std::unordered_map<int32_t, int32_t> g_layerSystems;

int32_t Life(float v, float f) { return static_cast<int32_t>(std::nearbyint(v / f)); }

void MakePool() {
  for (int32_t& t : g_pool) t = ParticleType_Create();
  g_typesMade = true;
  g_ParticleTypesDestroyed = false;
}

int32_t PoolType(int32_t kind, int32_t size) {
  if (kind == 10) return g_pool[33];
  if (kind == 11) return g_pool[34];
  if (kind == 3) size = 1;  // the firework uses its middle type for every size
  return g_pool[6 + (kind - 1) * 3 + size];
}

void Emit(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t count) {
  ParticleSystem_AddParticlesColour(system, x, y, type, colour, count);
}

}  // namespace

float Effect_FrameFactor() {
  const auto s = static_cast<int32_t>(g_GameClock.GetFPS());
  const float p = static_cast<float>(g_RunPacing.shownFps);
  if (s <= 30 || p <= 30.0f) return 1.0f;
  if (static_cast<float>(s) / p < 1.2f) return 30.0f / static_cast<float>(s);
  return 30.0f / p;
}

void Effect_Init() {
  if (!ParticleSystem_Exists(g_EffectBelowSystem)) {
    g_EffectBelowSystem = ParticleSystem_CreateOnLayer(-1, true);
    ParticleSystem_SetDepth(g_EffectBelowSystem, 50);
  }
  if (!ParticleSystem_Exists(g_EffectAboveSystem)) {
    g_EffectAboveSystem = ParticleSystem_CreateOnLayer(-1, true);
    ParticleSystem_SetDepth(g_EffectAboveSystem, -15000);
  }
  if (!g_typesMade || g_ParticleTypesDestroyed) MakePool();
}

void Effect_Clear() {
  ParticleSystem_ClearParticles(g_EffectBelowSystem);
  ParticleSystem_ClearParticles(g_EffectAboveSystem);
}

void Effect_Reset() {
  g_EffectBelowSystem = g_EffectAboveSystem = -1;
  g_typesMade = false;
  g_layerSystems.clear();
}

int32_t Effect_LayerSystem(int32_t layerId) {
  auto it = g_layerSystems.find(layerId);
  if (it != g_layerSystems.end() && ParticleSystem_Exists(it->second)) return it->second;
  const int32_t s = ParticleSystem_CreateOnLayer(layerId, false);
  g_layerSystems[layerId] = s;
  return s;
}

void Effect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  Effect_Init();
  if (kind < 0 || kind > 11) return;
  const int32_t z = size == 0 ? 0 : size == 2 ? 2 : 1;
  const float f = Effect_FrameFactor();
  auto pick = [z](float s, float m, float l) { return z == 0 ? s : z == 1 ? m : l; };
  const CRoom* room = g_RunRoom;
  switch (kind) {
    case 0: {  // explosion: fire, then one black smoke particle
      const int32_t fire = g_pool[z * 2], smoke = g_pool[z * 2 + 1];
      const float v = pick(0.1f, 0.3f, 0.4f);
      ParticleType_SetShape(fire, 10);
      ParticleType_SetSize(fire, v, v, pick(0.05f, 0.1f, 0.2f) * f, 0);
      ParticleType_SetOrientation(fire, 0, 360, 0, 0, false);
      ParticleType_SetDirection(fire, 0, 360, 0, 0);
      const float speed = pick(2, 4, 7) * f;
      ParticleType_SetSpeed(fire, speed, speed, pick(-0.1f, -0.18f, -0.2f) * f, 0);
      ParticleType_SetAlpha2(fire, 0.6f, 0);
      ParticleType_SetLife(fire, Life(pick(10, 12, 15), f), Life(pick(15, 17, 20), f));
      ParticleType_SetShape(smoke, 10);
      ParticleType_SetSize(smoke, v, v, pick(0.1f, 0.2f, 0.4f) * f, 0);
      ParticleType_SetOrientation(smoke, 0, 360, 0, 0, false);
      ParticleType_SetAlpha2(smoke, 0.8f, 0);
      const int32_t life = Life(pick(15, 17, 20), f);
      ParticleType_SetLife(smoke, life, life);
      Emit(system, x, y, fire, colour, 20);
      Emit(system, x, y, smoke, 0, 1);
      return;
    }
    case 1:
    case 2: {  // ring, ellipse
      const int32_t t = PoolType(kind, z);
      ParticleType_SetShape(t, 6);
      ParticleType_SetAlpha2(t, 1, 0);
      const float grow = kind == 1 ? pick(0.15f, 0.25f, 0.4f) : pick(0.2f, 0.35f, 0.6f);
      ParticleType_SetSize(t, 0, 0, grow * f, 0);
      if (kind == 2) ParticleType_SetScale(t, 1, 0.5f);
      ParticleType_SetLife(t, Life(pick(10, 13, 18), f), Life(pick(12, 15, 20), f));
      Emit(system, x, y, t, colour, 1);
      return;
    }
    case 3: {  // firework
      const int32_t t = PoolType(kind, z);
      ParticleType_SetShape(t, 8);
      ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
      ParticleType_SetSpeed(t, 0.5f * f, pick(3, 6, 8) * f, 0, 0);
      ParticleType_SetDirection(t, 0, 360, 0, 0);
      ParticleType_SetAlpha2(t, 1, 0.4f);
      ParticleType_SetLife(t, Life(pick(15, 20, 30), f), Life(pick(25, 30, 40), f));
      ParticleType_SetGravity(t, pick(0.1f, 0.15f, 0.17f) * f, 270);
      Emit(system, x, y, t, colour, static_cast<int32_t>(pick(75, 150, 250)));
      return;
    }
    case 4:
    case 5: {  // smoke, rising smoke: one particle at a time around the point
      const int32_t t = PoolType(kind, z);
      ParticleType_SetShape(t, 10);
      ParticleType_SetSize(t, pick(0.2f, 0.4f, 0.4f), pick(0.4f, 0.7f, 1.0f), -0.01f * f, 0);
      ParticleType_SetAlpha2(t, 0.4f, 0);
      const int32_t life = Life(pick(25, 30, 50), f);
      ParticleType_SetLife(t, life, life);
      if (kind == 5) {
        ParticleType_SetSpeed(t, pick(3, 5, 6) * f, pick(4, 6, 7) * f, 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
      }
      const auto d = static_cast<int32_t>(pick(5, 15, 30));
      const auto count = static_cast<int32_t>(pick(6, 11, 16));
      for (int32_t k = 0; k < count; ++k) {
        const auto i1 = static_cast<int32_t>(Random_Int(2 * d));
        const auto i2 = static_cast<int32_t>(Random_Int(2 * d));
        Emit(system, x - float(d) + float(i2), y - float(d) + float(i1), t, colour, 1);
      }
      return;
    }
    case 6:
    case 7:
    case 8: {  // star, spark, flare
      const int32_t t = PoolType(kind, z);
      ParticleType_SetShape(t, kind == 6 ? 4 : kind == 7 ? 9 : 8);
      if (kind == 6)
        ParticleType_SetSize(t, pick(0.4f, 0.75f, 1.2f), pick(0.3f, 0.75f, 1.2f), pick(-0.02f, -0.03f, -0.04f) * f, 0);
      else
        ParticleType_SetSize(t, pick(0.4f, 0.75f, 1.2f), pick(0.4f, 0.75f, 1.2f), pick(-0.02f, -0.03f, -0.04f) * f, 0);
      ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
      const int32_t life = Life(pick(20, 25, 30), f);
      ParticleType_SetLife(t, life, life);
      Emit(system, x, y, t, colour, 1);
      return;
    }
    case 9: {  // cloud
      const int32_t t = PoolType(kind, z);
      ParticleType_SetShape(t, 10);
      const float v = pick(2, 4, 8);
      ParticleType_SetSize(t, v, v, 0, 0);
      ParticleType_SetScale(t, 1, 0.5f);
      ParticleType_SetAlpha3(t, 0, 0.3f, 0);
      const int32_t life = Life(100, f);
      ParticleType_SetLife(t, life, life);
      Emit(system, x, y, t, colour, 1);
      return;
    }
    case 10:
    case 11: {  // rain, snow: over the room, whatever the point
      if (room == nullptr) return;
      const int32_t t = PoolType(kind, z);
      const float w = static_cast<float>(room->m_width), h = static_cast<float>(room->m_height);
      if (kind == 10) {
        ParticleType_SetShape(t, 3);
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, 7 * f, 7 * f, 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
        const int32_t life = Life(h * 0.2f, f);
        ParticleType_SetLife(t, life, life);
      } else {
        ParticleType_SetShape(t, 13);
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(t, 0.6f);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(t, 2.5f * f, 3 * f, 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
        const int32_t life = Life(h * 0.5f, f);
        ParticleType_SetLife(t, life, life);
      }
      const auto count = static_cast<int32_t>(kind == 10 ? pick(2, 5, 9) : pick(1, 3, 7));
      for (int32_t k = 0; k < count; ++k) {
        float px = w * static_cast<float>(Random_Real(1.0)) * 1.2f;
        if (kind == 11) px -= 60.0f;
        const float py = static_cast<float>(Random_Real(20.0)) - 30.0f;
        Emit(system, px, py, t, colour, 1);
      }
      return;
    }
    default: return;
  }
}
