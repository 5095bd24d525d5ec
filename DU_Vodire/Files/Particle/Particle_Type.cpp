// The particle type table and the type setters.
#include <new>

#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Keeps the particle types in a growable table of pointers, with the index as handle and emptied
// slots used again. The setters only store values and quietly ignore an index without a type.
// Creating a particle draws its speed, direction, life and size from the ranges and copies the
// colours, so later changes to those reach new particles only. Increments, wiggles, gravity, alpha
// and spawn rules are read from the type at every update, so changing them also affects living
// particles.
bool g_ParticleTypesDestroyed = false;

namespace {

ParticleType** g_types = nullptr;
int32_t g_typeCount = 0;

}  // namespace

ParticleType* ParticleType_Get(int32_t t) {
  return t >= 0 && t < g_typeCount ? g_types[t] : nullptr;
}

void* const* ParticleType_Table() { return reinterpret_cast<void* const*>(g_types); }

int32_t ParticleType_Create() {
  int32_t slot = 0;
  while (slot < g_typeCount && g_types[slot] != nullptr) ++slot;
  if (slot == g_typeCount) {
    g_types = static_cast<ParticleType**>(MM_REALLOC(g_types, sizeof(ParticleType*) * (g_typeCount + 1)));
    g_types[g_typeCount++] = nullptr;
  }
  void* mem = MemoryManager::Alloc(sizeof(ParticleType), __FILE__, __LINE__, true);
  g_types[slot] = new (mem) ParticleType();
  return slot;
}

// Particles hold the type's index, not its address. Those of a destroyed type go on ageing but no
// longer move, change or spawn, and they would follow a new type created in the same slot.
void ParticleType_Destroy(int32_t t) {
  ParticleType* p = ParticleType_Get(t);
  if (p == nullptr) return;
  p->~ParticleType();
  MemoryManager::Free(p);
  g_types[t] = nullptr;
}

void ParticleType_DestroyAll() {
  for (int32_t t = 0; t < g_typeCount; ++t) ParticleType_Destroy(t);
  MemoryManager::Free(g_types);
  g_types = nullptr;
  g_typeCount = 0;
  g_ParticleTypesDestroyed = true;
}

void ParticleType_Reset(int32_t t) {
  if (ParticleType* p = ParticleType_Get(t)) *p = ParticleType();
}

bool ParticleType_Exists(int32_t t) { return ParticleType_Get(t) != nullptr; }

int32_t ParticleType_Count() { return g_typeCount; }

int32_t ParticleType_CountLive(int32_t* last, int32_t* length) {
  int32_t live = 0, high = -1;
  for (int32_t t = 0; t < g_typeCount; ++t) {
    if (g_types[t] == nullptr) continue;
    ++live;
    high = t;
  }
  if (last != nullptr) *last = high;
  if (length != nullptr) *length = g_typeCount;
  return live;
}

#define TYPE_OR_RETURN(t)          \
  ParticleType* p = ParticleType_Get(t); \
  if (p == nullptr) return

void ParticleType_SetShape(int32_t t, int32_t shape) {
  TYPE_OR_RETURN(t);
  p->shape = shape;
  p->sprite = -1;
}

void ParticleType_SetSprite(int32_t t, int32_t sprite, bool animate, bool stretch, bool random) {
  TYPE_OR_RETURN(t);
  p->sprite = sprite;
  p->animate = animate;
  p->stretch = stretch;
  p->random = random;
}

void ParticleType_SetSubimage(int32_t t, int32_t frame) {
  TYPE_OR_RETURN(t);
  p->frame = frame;
}

void ParticleType_SetSizeX(int32_t t, float mn, float mx, float incr, float wiggle) {
  TYPE_OR_RETURN(t);
  p->size_xmin = mn;
  p->size_xmax = mx;
  p->size_xincr = incr;
  p->size_xwiggle = wiggle;
}

void ParticleType_SetSizeY(int32_t t, float mn, float mx, float incr, float wiggle) {
  TYPE_OR_RETURN(t);
  p->size_ymin = mn;
  p->size_ymax = mx;
  p->size_yincr = incr;
  p->size_ywiggle = wiggle;
}

// One random fraction per particle serves both axes, so equal ranges keep its proportions: 1 to 3
// with fraction 0.25 gives 1.5 on each.
void ParticleType_SetSize(int32_t t, float mn, float mx, float incr, float wiggle) {
  ParticleType_SetSizeX(t, mn, mx, incr, wiggle);
  ParticleType_SetSizeY(t, mn, mx, incr, wiggle);
}

void ParticleType_SetScale(int32_t t, float xscale, float yscale) {
  TYPE_OR_RETURN(t);
  p->xscale = xscale;
  p->yscale = yscale;
}

// The drawn life is cut to whole steps: 10 to 20 with a draw of 0.57 gives 15. When mx is not
// above mn, mn is used without a draw.
void ParticleType_SetLife(int32_t t, int32_t mn, int32_t mx) {
  TYPE_OR_RETURN(t);
  p->life_min = mn;
  p->life_max = mx;
}

// A number of -4 makes one particle with a chance of 1 in 4 on each step. The spawned type must
// differ from t, or the update raises an error.
void ParticleType_SetStep(int32_t t, int32_t number, int32_t type) {
  TYPE_OR_RETURN(t);
  p->step_number = number;
  p->step_type = type;
}

void ParticleType_SetDeath(int32_t t, int32_t number, int32_t type) {
  TYPE_OR_RETURN(t);
  p->death_number = number;
  p->death_type = type;
}

void ParticleType_SetSpeed(int32_t t, float mn, float mx, float incr, float wiggle) {
  TYPE_OR_RETURN(t);
  p->speed_min = mn;
  p->speed_max = mx;
  p->speed_incr = incr;
  p->speed_wiggle = wiggle;
}

void ParticleType_SetDirection(int32_t t, float mn, float mx, float incr, float wiggle) {
  TYPE_OR_RETURN(t);
  p->dir_min = mn;
  p->dir_max = mx;
  p->dir_incr = incr;
  p->dir_wiggle = wiggle;
}

void ParticleType_SetOrientation(int32_t t, float mn, float mx, float incr, float wiggle, bool relative) {
  TYPE_OR_RETURN(t);
  p->ang_min = mn;
  p->ang_max = mx;
  p->ang_incr = incr;
  p->ang_wiggle = wiggle;
  p->ang_relative = relative;
}

// Added as a vector to the velocity at each step. Speed 3 in direction 0 with amount 4 in
// direction 270 becomes speed 5 in direction 306.87, because y grows downwards.
void ParticleType_SetGravity(int32_t t, float amount, float direction) {
  TYPE_OR_RETURN(t);
  p->grav_amount = amount;
  p->grav_dir = direction;
}

void ParticleType_SetColour1(int32_t t, uint32_t c1) {
  TYPE_OR_RETURN(t);
  p->colourMode = 0;
  p->colour[0] = c1;
}

void ParticleType_SetColour2(int32_t t, uint32_t c1, uint32_t c2) {
  TYPE_OR_RETURN(t);
  p->colourMode = 1;
  p->colour[0] = c1;
  p->colour[1] = c2;
}

void ParticleType_SetColour3(int32_t t, uint32_t c1, uint32_t c2, uint32_t c3) {
  TYPE_OR_RETURN(t);
  p->colourMode = 2;
  p->colour[0] = c1;
  p->colour[1] = c2;
  p->colour[2] = c3;
}

// The values are minimum and maximum pairs for red, green and blue. Each particle draws its colour
// once at birth and keeps it.
void ParticleType_SetColourRGB(int32_t t, const uint32_t values[6]) {
  TYPE_OR_RETURN(t);
  p->colourMode = 3;
  for (int k = 0; k < 6; ++k) p->colour[k] = values[k];
}

void ParticleType_SetColourHSV(int32_t t, const uint32_t values[6]) {
  TYPE_OR_RETURN(t);
  p->colourMode = 4;
  for (int k = 0; k < 6; ++k) p->colour[k] = values[k];
}

void ParticleType_SetColourMix(int32_t t, uint32_t c1, uint32_t c2) {
  TYPE_OR_RETURN(t);
  p->colourMode = 5;
  p->colour[0] = c1;
  p->colour[1] = c2;
}

void ParticleType_SetAlpha1(int32_t t, float a) {
  TYPE_OR_RETURN(t);
  p->alpha1 = p->alpha2 = p->alpha3 = a;
}

void ParticleType_SetAlpha2(int32_t t, float a1, float a2) {
  TYPE_OR_RETURN(t);
  p->alpha1 = a1;
  // The middle value makes the three-point fade a straight line: from 1 to 0 it is 0.5, and a
  // quarter through life alpha is 0.75.
  p->alpha2 = (a1 + a2) * 0.5f;
  p->alpha3 = a2;
}

void ParticleType_SetAlpha3(int32_t t, float a1, float a2, float a3) {
  TYPE_OR_RETURN(t);
  p->alpha1 = a1;
  p->alpha2 = a2;
  p->alpha3 = a3;
}

void ParticleType_SetBlend(int32_t t, bool additive) {
  TYPE_OR_RETURN(t);
  p->additive = additive;
}
