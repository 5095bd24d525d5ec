// Making particles (at a point, over an emitter's region), the emitters' burst
// and stream timing, and the per-step update: ageing, death and step spawns,
// motion with gravity and wiggles, size, colour and alpha over life.
//
// The random draws happen in a fixed order (documented at each site); seeded
// runs reproduce emission counts, positions and every drawn start value.
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

// Speed, direction, angle and life share this rule: the minimum without a draw
// when the range is empty or reversed, else one draw (in double precision).
inline double UniformOrMin(double mn, double mx) {
  return mx - mn <= 0.0 ? mn : Random_Real(1.0) * (mx - mn) + mn;
}

void Grow(ParticleEmitter* e, int32_t extra) {
  const int64_t need = int64_t{e->count} + extra;
  if (e->capacity > need) return;
  // Room before the start (left by dead particles): move the live ones down first.
  if (e->first > 0) {
    Particle* base = e->particles - e->first;
    std::memmove(base, e->particles, sizeof(Particle) * static_cast<size_t>(e->count));
    e->capacity += e->first;
    e->particles = base;
    e->first = 0;
    if (e->capacity > need) return;
  }
  // Beyond the 100 spare slots, half the need again: dead particles free the start
  // of the block, and the live ones move down into it only once in a while.
  const int64_t capacity = need + 100 + need / 2;
  e->particles = static_cast<Particle*>(MM_REALLOC(e->particles, sizeof(Particle) * static_cast<size_t>(capacity)));
  std::memset(e->particles + e->capacity, 0, sizeof(Particle) * static_cast<size_t>(capacity - e->capacity));
  e->capacity = static_cast<int32_t>(capacity);
}

// The step rule for a negative spawn number: one particle with a chance of 1 in
// the magnitude (one draw), else none.
// Colour_Merge for the per-step colour of every particle, inlined: the same
// single-precision mix per channel, rounded to nearest with ties to even by the
// 2^23 trick (exact for the channel range 0 to 255 under the default rounding).
inline uint32_t MixChannelFast(uint32_t a, uint32_t b, float t) {
  const float v = static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t;
  const float shifted = v + 8388608.0f;  // the build never reassociates floating point
  return static_cast<uint32_t>(static_cast<int32_t>(shifted - 8388608.0f)) & 0xFF;
}
inline uint32_t MergeFast(uint32_t a, uint32_t b, float t) {
  return MixChannelFast(a & 0xFF, b & 0xFF, t) | MixChannelFast((a >> 8) & 0xFF, (b >> 8) & 0xFF, t) << 8 |
         MixChannelFast((a >> 16) & 0xFF, (b >> 16) & 0xFF, t) << 16;
}

inline int32_t SpawnCount(int32_t n) {
  if (n >= 0) return n;
  return static_cast<int32_t>(Random_Real(1.0) * -static_cast<double>(n)) == 0 ? 1 : 0;
}

float StepOf(int32_t unit) {
  if (unit == 1) return 1.0f;
  return static_cast<float>(static_cast<double>(g_RunPacing.frameDelta) * 0.000001);
}

void Compact(ParticleEmitter* e) {
  // The dead at the front leave by moving the start.
  int32_t dead = 0;
  while (dead < e->count && !e->particles[dead].alive) ++dead;
  if (dead > 0) {
    e->particles += dead;
    e->first += dead;
    e->capacity -= dead;
    e->count -= dead;
  }
  int32_t live = 0;
  for (int32_t k = 0; k < e->count; ++k) {
    if (!e->particles[k].alive) continue;
    if (live != k) e->particles[live] = e->particles[k];
    ++live;
  }
  e->count = live;
}

}  // namespace

float Particle_RandomInRange(float lo, float hi, int32_t distribution) {
  if (hi - lo <= 0.0f) return lo;
  if (distribution == 1 || distribution == 2) {
    float x = 0.0f;
    for (;;) {
      x = (static_cast<float>(Random_Real(1.0)) - 0.5f) * 6.0f;
      const float p = std::exp(-(x * x) * 0.5f);
      if (p > static_cast<float>(Random_Real(1.0))) break;
    }
    if (distribution == 1) x += 3.0f;
    else if (x < 0.0f) x += 6.0f;
    return lo + x * (1.0f / 6.0f) * (hi - lo);
  }
  return lo + static_cast<float>(Random_Real(1.0)) * (hi - lo);
}

void Particle_ComputeColour(Particle* p) {
  if (p->age == 0 || p->life <= 0) {
    switch (p->colourMode) {
      case 0:
      case 1:
      case 2: p->currentColour = p->colour[0]; break;
      case 3: {
        const auto r = static_cast<int32_t>(Particle_RandomInRange(float(p->colour[0]), float(p->colour[1]), 0));
        const auto g = static_cast<int32_t>(Particle_RandomInRange(float(p->colour[2]), float(p->colour[3]), 0));
        const auto b = static_cast<int32_t>(Particle_RandomInRange(float(p->colour[4]), float(p->colour[5]), 0));
        p->currentColour = (uint32_t(r) & 0xFF) | (uint32_t(g) & 0xFF) << 8 | (uint32_t(b) & 0xFF) << 16;
        break;
      }
      case 4: {
        const float h = Particle_RandomInRange(float(p->colour[0]), float(p->colour[1]), 0);
        const float s = Particle_RandomInRange(float(p->colour[2]), float(p->colour[3]), 0);
        const float v = Particle_RandomInRange(float(p->colour[4]), float(p->colour[5]), 0);
        float hsv[3];
        Colour_HSVClamp(hsv, h, s, v);
        p->currentColour = Colour_HSVToRGB(hsv) & 0xFFFFFF;
        break;
      }
      case 5: p->currentColour = Colour_Merge(p->colour[0], p->colour[1], float(Random_Real(1.0))); break;
      default: break;
    }
    return;
  }
  switch (p->colourMode) {
    case 0: p->currentColour = p->colour[0]; break;
    case 1: {
      float t = float(p->age) / float(p->life);
      if (t > 1.0f) t = 1.0f;
      p->currentColour = MergeFast(p->colour[0], p->colour[1], t);
      break;
    }
    case 2: {
      float t = 2.0f * float(p->age) / float(p->life);
      if (t > 2.0f) t = 2.0f;
      p->currentColour = t < 1.0f ? MergeFast(p->colour[0], p->colour[1], t)
                                  : MergeFast(p->colour[1], p->colour[2], t - 1.0f);
      break;
    }
    default: break;
  }
}

// Draw order per particle: speed, direction, angle, life, the colour's own draws
// (modes 3 to 5), size, start frame (random frames only), seed.
void ParticleSystem_CreateParticles(ParticleSystem* system, ParticleEmitter* emitter, float x, float y, int32_t type,
                                    int32_t count, bool colourGiven, uint32_t colour) {
  if (system == nullptr || emitter == nullptr) return;
  if (count > 0) Grow(emitter, count);
  if (count <= 0) return;
  const ParticleType* t = ParticleType_Get(type);
  if (t == nullptr) return;
  const float globalTurn =
      system->globalSpace ? std::atan2(system->matrix[4], system->matrix[0]) * 57.295776f : 0.0f;
  for (int32_t n = 0; n < count; ++n) {
    Particle* p = &emitter->particles[emitter->count];
    p->x = p->xprevious = x;
    p->y = p->yprevious = y;
    p->alive = true;
    p->type = type;
    p->speed = static_cast<float>(UniformOrMin(t->speed_min, t->speed_max));
    p->direction = static_cast<float>(UniformOrMin(t->dir_min, t->dir_max));
    p->angle = static_cast<float>(UniformOrMin(t->ang_min, t->ang_max));
    p->life = static_cast<int32_t>(UniformOrMin(t->life_min, t->life_max));
    p->age = 0;
    p->colourMode = t->colourMode;
    std::memcpy(p->colour, t->colour, sizeof p->colour);
    Particle_ComputeColour(p);
    p->alpha = t->alpha1;
    const float r = static_cast<float>(Random_Real(1.0));
    p->sizeX = t->size_xmin + r * (t->size_xmax - t->size_xmin);
    p->sizeY = t->size_ymin + r * (t->size_ymax - t->size_ymin);
    p->startFrame = t->random ? static_cast<int32_t>(Random_Int(10000)) : t->frame;
    p->frame = static_cast<float>(p->startFrame);
    if (system->globalSpace) p->direction += globalTurn;
    p->seed = static_cast<int32_t>(Random_Int(100000));
    p->trigDirection = -1e30f;  // no cos and sin yet
    if (colourGiven) {
      p->colourMode = 0;
      p->colour[0] = colour;
    }
    ++emitter->count;
  }
}

namespace {

ParticleEmitter* FirstUsableEmitter(int32_t i) {
  ParticleSystem* s = ParticleSystem_Get(i);
  for (int32_t k = 0; k < s->emitterCount; ++k) {
    if (s->emitters[k]->enabled && s->emitters[k]->created) return s->emitters[k];
  }
  const int32_t e = ParticleEmitter_Create(i);
  return ParticleEmitter_Get(i, e);
}

void Add(int32_t i, float x, float y, int32_t type, bool colourGiven, uint32_t colour, int32_t count) {
  if (!ParticleSystem_Exists(i)) {
    g_MainConsole->Output("part_particles_create :: particle system does not exist!\n");
    return;
  }
  if (!ParticleType_Exists(type)) {
    g_MainConsole->Output("part_particles_create :: particle type does not exist!\n");
    return;
  }
  ParticleEmitter* e = FirstUsableEmitter(i);
  ParticleSystem_CreateParticles(ParticleSystem_Get(i), e, x, y, type, count, colourGiven, colour);
}

}  // namespace

void ParticleSystem_AddParticles(int32_t i, float x, float y, int32_t type, int32_t count) {
  Add(i, x, y, type, false, 0, count);
}

void ParticleSystem_AddParticlesColour(int32_t i, float x, float y, int32_t type, uint32_t colour, int32_t count) {
  Add(i, x, y, type, true, colour, count);
}

// Draw order: the chance draw of a negative number, the fraction draw, then per
// try a, b (each through the distribution) and, for the inverse gaussian off the
// line shape, the coin and its replacement value; then the particle's own draws.
void ParticleEmitter_BurstRegion(ParticleSystem* system, ParticleEmitter* emitter, float x0, float y0, float w, float h,
                                 int32_t shape, int32_t distribution, int32_t type, float number) {
  if (system == nullptr || emitter == nullptr) return;
  float n = emitter->relative ? w * h * number * 0.00003f : number;
  if (n < 0.0f) {
    const float magnitude = -n;
    const int32_t k = magnitude >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(magnitude);
    if (k == 0) return;  // a chance of 1 in 0: nothing
    if (Random_Int(k) != 0) return;
    n = 1.0f;
  }
  if (!(n < 2147483647.0f)) return;  // NaN or beyond any pool
  int32_t c = static_cast<int32_t>(n);
  const float f = n - static_cast<float>(c);
  if (f > 0.0f && static_cast<double>(f) >= Random_Real(1.0)) ++c;
  if (c == 0) return;
  Grow(emitter, c);
  float ox = x0, oy = y0, wx = w, wy = 0.0f, hx = 0.0f, hy = h;
  if (system->globalSpace) {
    const float* m = system->matrix;
    const float px = x0 + system->x, py = y0 + system->y;
    ox = px * m[0] + py * m[4] + m[12];
    oy = px * m[1] + py * m[5] + m[13];
    wx = w * m[0];
    wy = w * m[1];
    hx = h * m[4];
    hy = h * m[5];
  }
  int32_t made = 0;
  while (made < c) {
    float a = Particle_RandomInRange(0.0f, 1.0f, distribution);
    float b = Particle_RandomInRange(0.0f, 1.0f, distribution);
    if (distribution == 2 && shape != 3) {
      if (Random_Real(1.0) < 0.5) a = static_cast<float>(Random_Real(1.0));
      else b = static_cast<float>(Random_Real(1.0));
    }
    float px, py;
    if (shape == 1) {
      if ((a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f) > 0.25f) continue;
      px = ox + a * wx + b * hx;
      py = oy + a * wy + b * hy;
    } else if (shape == 2) {
      if (std::fabs(a - 0.5f) + std::fabs(b - 0.5f) > 0.5f) continue;
      px = ox + a * wx + b * hx;
      py = oy + a * wy + b * hy;
    } else if (shape == 3) {
      px = ox + a * (wx + hx);
      py = oy + a * (wy + hy);
    } else {
      px = ox + a * wx + b * hx;
      py = oy + a * wy + b * hy;
    }
    ParticleSystem_CreateParticles(system, emitter, px, py, type, 1, false, 0);
    ++made;
  }
}

void ParticleEmitter_Burst(int32_t i, int32_t e, int32_t type, float number) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em == nullptr || !em->created || !em->enabled) return;
  ParticleEmitter_BurstRegion(ParticleSystem_Get(i), em, em->xmin, em->ymin, em->xmax - em->xmin, em->ymax - em->ymin,
                              em->shape, em->distribution, type, number);
}

namespace {

double Roll(double mn, double mx, int32_t unit) {
  const double lo = mn < mx ? mn : mx, hi = mn < mx ? mx : mn;
  if (hi - lo == 0.0) return lo;
  if (unit == 1) {
    const double span = hi - lo;
    const int32_t k = span >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(span);
    return lo + Random_Int(k);
  }
  return lo + Random_Real(hi - lo);
}

}  // namespace

void ParticleEmitter_RollDelay(ParticleEmitter* e) {
  if (e != nullptr) e->delay = Roll(e->delayMin, e->delayMax, e->delayUnit);
}

void ParticleEmitter_RollInterval(ParticleEmitter* e) {
  if (e != nullptr) e->interval = Roll(e->intervalMin, e->intervalMax, e->intervalUnit);
}

// ---------------------------------------------------------------- the update

namespace {

// The life step of particle k (step 2): its age, its death or its step spawns
// (appended to the pool, which may move). True when it lives on.
inline bool LifeStep(ParticleSystem* s, ParticleEmitter* em, int32_t k, const ParticleType* t, int32_t& spawned) {
  Particle* p = &em->particles[k];
  ++p->age;
  if (p->age >= p->life) {
    p->alive = false;
    if (t == nullptr) return false;
    int32_t n = SpawnCount(t->death_number);
    if (n < 1) return false;
    if (n > kParticleSpawnLimitPerPass - spawned) n = kParticleSpawnLimitPerPass - spawned;
    if (n <= 0) return false;
    spawned += n;
    const float x = p->x, y = p->y;
    const int32_t deathType = t->death_type;
    ParticleSystem_CreateParticles(s, em, x, y, deathType, n, false, 0);  // may move the pool
    return false;
  }
  if (t == nullptr) return true;
  int32_t n = SpawnCount(t->step_number);
  if (n < 1) return true;
  if (t->step_type == p->type) {
    ZRError("Error: a particle cannot spawn another of the same type");
    return true;  // errors suppressed: nothing spawned
  }
  if (n > kParticleSpawnLimitPerPass - spawned) n = kParticleSpawnLimitPerPass - spawned;
  if (n <= 0) return true;
  spawned += n;
  const float x = p->x, y = p->y;
  ParticleSystem_CreateParticles(s, em, x, y, t->step_type, n, false, 0);
  return true;
}

// Runs the life step over the pool, and `then`(particle, type) for each
// particle that lives on; the dead leave the pool afterwards (also when a step
// throws: the dead must not die, and spawn, again on the next step). The count
// grows while spawns append; appended particles are handled in the same pass.
template <typename Then>
void LifePass(ParticleSystem* s, ParticleEmitter* em, Then&& then) {
  int32_t spawned = 0;
  int32_t lastType = -1;
  const ParticleType* t = nullptr;
  // The dead before the first survivor, and whether any died after it: when
  // none did (the oldest die first), the dead leave by moving the start alone,
  // without another walk over the pool.
  int32_t deadInFront = 0;
  bool holes = false;
  try {
    for (int32_t k = 0; k < em->count; ++k) {
      const int32_t type = em->particles[k].type;
      if (type != lastType) {
        lastType = type;
        t = ParticleType_Get(type);
      }
      if (LifeStep(s, em, k, t, spawned)) {
        then(&em->particles[k], t);
      } else if (deadInFront == k) {
        ++deadInFront;
      } else {
        holes = true;
      }
    }
  } catch (...) {
    Compact(em);
    throw;
  }
  if (holes) {
    Compact(em);
  } else {
    em->particles += deadInFront;
    em->first += deadInFront;
    em->capacity -= deadInFront;
    em->count -= deadInFront;
  }
}

}  // namespace

void ParticleSystem_UpdateLife(int32_t i, int32_t e) {
  ParticleSystem* s = ParticleSystem_Get(i);
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (s == nullptr || em == nullptr) return;
  LifePass(s, em, [](Particle*, const ParticleType*) {});
}

namespace {

// Motion (step 3) and size, colour and alpha (step 4) in one walk: neither draws
// random numbers for a particle that has lived through a life pass.
// The colour over life (modes 1 and 2) depends on the particle's age, life and
// colours alone; particles born together (a burst, a step's stream) lie side by
// side with the same ones, so the last particle's answer is kept.
// So does the alpha over life, with the type's three alphas.
struct ColourOverLifeMemo {
  int32_t age = -1, life = 0, mode = 0;
  uint32_t from = 0, to = 0, last = 0;
  uint32_t colour = 0;
  const ParticleType* type = nullptr;
  float alpha = 0.0f;
  bool Matches(const Particle* p) const {
    return p->age == age && p->life == life && p->colourMode == mode && p->colour[0] == from && p->colour[1] == to &&
           (mode != 2 || p->colour[2] == last);
  }
  void Keep(const Particle* p) {
    age = p->age;
    life = p->life;
    mode = p->colourMode;
    from = p->colour[0];
    to = p->colour[1];
    last = p->colour[2];
    colour = p->currentColour;
    type = nullptr;
  }
};

// Step 3 and 4 for one particle of type t.
inline void MotionAndLook(Particle* p, const ParticleType* t, ColourOverLifeMemo& memo) {
  if (t == nullptr) return;
  p->xprevious = p->x;
  p->yprevious = p->y;
  float speed = p->speed + t->speed_incr;
  if (speed < 0.0f) speed = 0.0f;
  float direction = p->direction + t->dir_incr;
  p->angle += t->ang_incr;
  if (t->grav_amount != 0.0f) {
    const float d = direction * kDegToRad, g = t->grav_dir * kDegToRad;
    const float vx = speed * std::cos(d) + t->grav_amount * std::cos(g);
    const float vy = -speed * std::sin(d) - t->grav_amount * std::sin(g);
    if (vx != 0.0f) {
      const float a = std::atan2(vy, vx) * 180.0f / kPi;
      direction = a <= 0.0f ? -a : 360.0f - a;
    } else if (vy > 0.0f) {
      direction = 270.0f;
    } else if (vy < 0.0f) {
      direction = 90.0f;
    }  // both 0: the direction is kept
    direction -= std::floor(direction / 360.0f) * 360.0f;
    speed = std::sqrt(vx * vx + vy * vy);
  }
  p->speed = speed;
  p->direction = direction;
  float moveDir = direction, moveSpeed = speed;
  if (t->dir_wiggle != 0.0f)
    moveDir += Particle_Tri(float((p->age + 3 * p->seed) % 24) / 6.0f) * t->dir_wiggle;
  if (t->speed_wiggle != 0.0f)
    moveSpeed += Particle_Tri(float((p->age + 4 * p->seed) % 20) / 5.0f) * t->speed_wiggle;
  if (moveSpeed != 0.0f) {
    if (moveDir != p->trigDirection) {
      const float m = moveDir * kDegToRad;
      p->cosDirection = std::cos(m);
      p->sinDirection = std::sin(m);
      p->trigDirection = moveDir;
    }
    p->x += p->cosDirection * moveSpeed;
    p->y -= p->sinDirection * moveSpeed;
  }
  // Size, colour and alpha over life.
  p->sizeX += t->size_xincr;
  if (p->sizeX < 0.0f) p->sizeX = 0.0f;
  p->sizeY += t->size_yincr;
  if (p->sizeY < 0.0f) p->sizeY = 0.0f;
  const bool overLife = p->colourMode == 1 || p->colourMode == 2;
  if (overLife && memo.Matches(p)) {
    p->currentColour = memo.colour;
    if (memo.type == t) {
      p->alpha = memo.alpha;
      return;
    }
  } else if (overLife) {
    Particle_ComputeColour(p);
    memo.Keep(p);
  } else if (p->colourMode == 0) {
    p->currentColour = p->colour[0];
  }
  const float life = float(p->life);
  const float lt = p->life <= 0 ? 1.0f : 2.0f * float(p->age) / life;
  p->alpha = lt < 1.0f ? (1.0f - lt) * t->alpha1 + lt * t->alpha2 : (lt - 1.0f) * t->alpha3 + (2.0f - lt) * t->alpha2;
  if (overLife) {
    memo.type = t;
    memo.alpha = p->alpha;
  }
}

void UpdateMotionAndLook(ParticleEmitter* em) {
  Particle* const particles = em->particles;
  const int32_t count = em->count;
  int32_t lastType = -1;
  const ParticleType* t = nullptr;
  ColourOverLifeMemo memo;
  for (int32_t k = 0; k < count; ++k) {
    Particle* p = &particles[k];
    if (p->type != lastType) {
      lastType = p->type;
      t = ParticleType_Get(lastType);
    }
    MotionAndLook(p, t, memo);
  }
}

}  // namespace

void ParticleSystem_UpdateMotion(int32_t i, int32_t e) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em != nullptr) UpdateMotionAndLook(em);
}

void ParticleSystem_Update(int32_t i) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return;
  for (int32_t e = 0; e < s->emitterCount; ++e) {
    ParticleEmitter* em = s->emitters[e];
    if (!em->enabled || (!em->created && !em->dying)) continue;
    // Life, then motion and look, in one walk: the motion draws no random
    // numbers, so the draws come in the order of a life pass followed by a
    // motion pass, and a particle's spawns take its place before it moves, as
    // they would.
    ColourOverLifeMemo memo;
    LifePass(s, em, [&memo](Particle* p, const ParticleType* t) { MotionAndLook(p, t, memo); });
    s = ParticleSystem_Get(i);  // a script error handler cannot get here, but stay defensive
    if (s == nullptr) return;
    em = s->emitters[e];
    if (em->delay > 0.0) {
      em->delay -= StepOf(em->delayUnit);
      if (em->delay <= 0.0) ParticleEmitter_Burst(i, e, em->type, em->number);
      continue;
    }
    if (em->mode != 1) {
      em->interval -= StepOf(em->intervalUnit);
      if (em->interval <= 0.0) {
        ParticleEmitter_Burst(i, e, em->type, em->number);
        ParticleEmitter_RollInterval(em);
      }
    }
    if (em->count == 0) em->dying = false;
  }
}

void ParticleSystem_UpdateAll() {
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    ParticleSystem* s = ParticleSystem_Get(i);
    if (s != nullptr && s->autoUpdate) ParticleSystem_Update(i);
  }
}
