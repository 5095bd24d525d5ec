// Particles: particle types (the recipes), particle systems with their emitters
// and the particles each emitter owns, emission and the per-step update, the
// particle-system assets of the game data, and the passage of systems from room
// to room.
//
// Types and systems live in two global tables of pointers; an index is the id a
// script sees. Each emitter keeps its particles in one contiguous pooled array of
// records: the array grows (to the needed count plus 100) and never shrinks while
// the game runs, and the per-step compaction copies surviving records forward, so
// a steady stream of particles allocates nothing.
//
// Angles are degrees counter-clockwise with 0 to the right and screen y down.
// Life, age and per-step increases count updates of the system; emitter delays
// and intervals count frames (unit 1) or seconds (unit 0). Main thread only.
#pragma once

#include <cstdint>
#include <string>

// ---------------------------------------------------------------- reference types

constexpr uint32_t kRefTypeParticleSystem = 0x4000004;
constexpr uint32_t kRefTypeParticleEmitter = 0x4000008;
constexpr uint32_t kRefTypeParticleType = 0x4000010;
constexpr uint32_t kRefTypeParticleAsset = 0x100000B;

constexpr int32_t kParticleShapeCount = 14;

// ---------------------------------------------------------------- types

struct ParticleType {
  int32_t sprite = -1;
  int32_t frame = 0;
  bool animate = true;
  bool stretch = false;
  bool random = false;
  int32_t shape = 0;
  float size_xmin = 1, size_xmax = 1, size_ymin = 1, size_ymax = 1;
  float size_xincr = 0, size_yincr = 0;
  float size_xwiggle = 0, size_ywiggle = 0;
  float xscale = 1, yscale = 1;
  int32_t life_min = 100, life_max = 100;
  int32_t death_type = 0, death_number = 0;
  int32_t step_type = 0, step_number = 0;
  float speed_min = 0, speed_max = 0, speed_incr = 0, speed_wiggle = 0;
  float dir_min = 0, dir_max = 0, dir_incr = 0, dir_wiggle = 0;
  float grav_amount = 0, grav_dir = 270;
  float ang_min = 0, ang_max = 0, ang_incr = 0, ang_wiggle = 0;
  bool ang_relative = false;
  int32_t colourMode = 0;
  uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha1 = 1, alpha2 = 1, alpha3 = 1;
  bool additive = false;
};

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t t);
void ParticleType_DestroyAll();
void ParticleType_Reset(int32_t t);
bool ParticleType_Exists(int32_t t);
int32_t ParticleType_Count();  // the table length
// The number of existing types; *last the highest existing index (-1), *length the table length.
int32_t ParticleType_CountLive(int32_t* last, int32_t* length);
ParticleType* ParticleType_Get(int32_t t);  // null when it names nothing
// The table itself (for the built-ins' strict reference check).
void* const* ParticleType_Table();
// Set by ParticleType_DestroyAll; the simple effects read and clear it.
extern bool g_ParticleTypesDestroyed;

void ParticleType_SetShape(int32_t t, int32_t shape);
void ParticleType_SetSprite(int32_t t, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSubimage(int32_t t, int32_t frame);
void ParticleType_SetSize(int32_t t, float mn, float mx, float incr, float wiggle);
void ParticleType_SetSizeX(int32_t t, float mn, float mx, float incr, float wiggle);
void ParticleType_SetSizeY(int32_t t, float mn, float mx, float incr, float wiggle);
void ParticleType_SetScale(int32_t t, float xscale, float yscale);
void ParticleType_SetLife(int32_t t, int32_t mn, int32_t mx);
void ParticleType_SetStep(int32_t t, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t t, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t t, float mn, float mx, float incr, float wiggle);
void ParticleType_SetDirection(int32_t t, float mn, float mx, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t t, float mn, float mx, float incr, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t t, float amount, float direction);
void ParticleType_SetColour1(int32_t t, uint32_t c1);
void ParticleType_SetColour2(int32_t t, uint32_t c1, uint32_t c2);
void ParticleType_SetColour3(int32_t t, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_SetColourRGB(int32_t t, const uint32_t values[6]);
void ParticleType_SetColourHSV(int32_t t, const uint32_t values[6]);
void ParticleType_SetColourMix(int32_t t, uint32_t c1, uint32_t c2);
void ParticleType_SetAlpha1(int32_t t, float a);
void ParticleType_SetAlpha2(int32_t t, float a1, float a2);
void ParticleType_SetAlpha3(int32_t t, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t t, bool additive);

// ---------------------------------------------------------------- records

struct Particle {
  bool alive;
  int32_t type;
  int32_t age, life;
  float x, y, xprevious, yprevious;
  float speed, direction, angle;
  int32_t colourMode;
  uint32_t colour[6];
  uint32_t currentColour;
  float alpha;
  float sizeX, sizeY;
  int32_t startFrame;
  float frame;
  int32_t seed;  // 0 to 99999: phases the wiggles
  // cos and sin of `trigDirection` (degrees), kept while the direction does not change.
  float trigDirection, cosDirection, sinDirection;
};

struct ParticleEmitter {
  // The pool: `capacity` records from `particles` on, the first `count` live.
  // Records past the count are kept for reuse. `particles` lies `first` records
  // into the allocated block, so that the oldest particles dying (the usual case)
  // leave by moving the start instead of copying every survivor.
  int32_t capacity = 0;
  Particle* particles = nullptr;
  int32_t count = 0;
  int32_t first = 0;
  bool created = false;
  bool dying = false;
  const char* name = nullptr;  // not owned: the template's name for emitters made from an asset
  bool enabled = true;
  int32_t mode = -1;  // -1 none (scripts), 0 stream, 1 burst
  float number = 0;
  bool relative = false;
  double delayMin = 0, delayMax = 0, delay = 0;
  int32_t delayUnit = 1;
  double intervalMin = 0, intervalMax = 0, interval = 0;
  int32_t intervalUnit = 1;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t distribution = 0;  // 0 linear, 1 gaussian, 2 inverse gaussian
  int32_t shape = 0;         // 0 rectangle, 1 ellipse, 2 diamond, 3 line
  int32_t type = 0;
};

struct ParticleSystem {
  int32_t assetIndex = -1;
  int32_t emitterCount = 0;  // also the capacity of `emitters`
  ParticleEmitter** emitters = nullptr;
  bool oldToNew = true;
  float depth = 0;
  float x = 0, y = 0;
  bool autoUpdate = true, autoDraw = true;
  uint32_t colour = 0xFFFFFF;
  float alpha = 1;
  float angle = 0;
  bool globalSpace = false;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t elementId = -1;
  bool destroyAtRoomEnd = false;
  bool depthQueued = false;
};

// ---------------------------------------------------------------- systems

int32_t ParticleSystem_Count();
bool ParticleSystem_Exists(int32_t i);
ParticleSystem* ParticleSystem_Get(int32_t i);  // null when it names nothing
void* const* ParticleSystem_Table();
int32_t ParticleSystem_CountLive(int32_t* last, int32_t* length);
int32_t ParticleSystem_CountParticles(int32_t i);
// The number of created emitters of all systems.
int32_t ParticleEmitter_CountCreated();

int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent);
struct CLayerParticleElement;
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleElement* element);
void ParticleSystem_Destroy(int32_t i);
void ParticleSystem_DestroyAll();
void ParticleSystem_Clear(int32_t i, bool moveToDepthZero);
void ParticleSystem_ClearParticles(int32_t i);

void ParticleSystem_SetAngle(int32_t i, float degrees);
void ParticleSystem_SetAutoDraw(int32_t i, bool on);
void ParticleSystem_SetAutoUpdate(int32_t i, bool on);
void ParticleSystem_SetColour(int32_t i, uint32_t colour, float alpha);
void ParticleSystem_SetDepth(int32_t i, float depth);
void ParticleSystem_SetDrawOrder(int32_t i, bool oldToNew);
void ParticleSystem_SetGlobalSpace(int32_t i, bool on);
void ParticleSystem_SetPosition(int32_t i, float x, float y);
void ParticleSystem_SetLayer(int32_t i, int32_t layerId);
void ParticleSystem_SetMatrix(int32_t i, const float m[16]);
int32_t ParticleSystem_GetLayer(int32_t i);
void ParticleSystem_ApplyDepth(int32_t i);
// Carries out every queued depth change (after each phase of the step) and empties the queue.
void ParticleSystem_ApplyDeferredDepths();

// Emitters.
int32_t ParticleEmitter_Create(int32_t i);
void ParticleEmitter_Destroy(int32_t i, int32_t e);
void ParticleEmitter_DestroyAll(int32_t i);
void ParticleEmitter_Clear(int32_t i, int32_t e);
void ParticleEmitter_Enable(int32_t i, int32_t e, bool on);
bool ParticleEmitter_Exists(int32_t i, int32_t e);
ParticleEmitter* ParticleEmitter_Get(int32_t i, int32_t e);  // any slot, created or not
void ParticleEmitter_SetDelay(int32_t i, int32_t e, double mn, double mx, int32_t unit);
void ParticleEmitter_SetInterval(int32_t i, int32_t e, double mn, double mx, int32_t unit);
void ParticleEmitter_SetRegion(int32_t i, int32_t e, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                               int32_t distribution);
void ParticleEmitter_SetRelative(int32_t i, int32_t e, bool on);
void ParticleEmitter_Stream(int32_t i, int32_t e, int32_t type, float number);

// Room changes and the run's start and end.
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart();
void Particle_Reset();
void Particle_Shutdown();
// Set by the drawing side: frees the built-in shape textures at shutdown.
extern void (*g_ParticleFreeTextures)();

// ---------------------------------------------------------------- emission and update

float Particle_RandomInRange(float lo, float hi, int32_t distribution);
void ParticleSystem_CreateParticles(ParticleSystem* system, ParticleEmitter* emitter, float x, float y, int32_t type,
                                    int32_t count, bool colourGiven, uint32_t colour);
void ParticleSystem_AddParticles(int32_t i, float x, float y, int32_t type, int32_t count);
void ParticleSystem_AddParticlesColour(int32_t i, float x, float y, int32_t type, uint32_t colour, int32_t count);
void ParticleEmitter_BurstRegion(ParticleSystem* system, ParticleEmitter* emitter, float x0, float y0, float w, float h,
                                 int32_t shape, int32_t distribution, int32_t type, float number);
void ParticleEmitter_Burst(int32_t i, int32_t e, int32_t type, float number);
void ParticleEmitter_RollDelay(ParticleEmitter* emitter);
void ParticleEmitter_RollInterval(ParticleEmitter* emitter);
void Particle_ComputeColour(Particle* p);
void ParticleSystem_UpdateAll();
void ParticleSystem_Update(int32_t i);
void ParticleSystem_UpdateLife(int32_t i, int32_t e);
void ParticleSystem_UpdateMotion(int32_t i, int32_t e);

// Step and death spawns append particles that the same life pass handles, so a
// chain that comes back to a type already in it could grow for ever. One life
// pass of an emitter makes at most this many spawned particles; spawns beyond it
// are dropped.
constexpr int32_t kParticleSpawnLimitPerPass = 100000;

// The length of the triangle wave used by the wiggles: (4 - v when v > 2, else v) - 1.
inline float Particle_Tri(float v) { return (v > 2.0f ? 4.0f - v : v) - 1.0f; }

// ---------------------------------------------------------------- simple effects

// The two shared systems (-1 until the first effect).
extern int32_t g_EffectBelowSystem;
extern int32_t g_EffectAboveSystem;
// 1 at game speeds and frame rates of 30 or below; 30 over the game speed (or
// over the measured rate when the game runs 20% or more behind).
float Effect_FrameFactor();
// Makes the shared systems when they do not exist and the type pool when it is missing.
void Effect_Init();
// Kind 0 to 11 into `system` at (x, y): size 0 small, 2 large, else medium.
void Effect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Empties the two shared systems (also at every room start).
void Effect_Clear();
// The effect system of a layer, made on the layer when it has none.
int32_t Effect_LayerSystem(int32_t layerId);
// Forgets the shared systems and the pool (the particles' end).
void Effect_Reset();

// ---------------------------------------------------------------- assets

struct ParticleSystemAsset {
  char* name = nullptr;  // owned
  int32_t xorigin = 0, yorigin = 0;
  int32_t drawOrder = 0;
  bool globalSpace = false;
  int32_t index = 0;
  int32_t emitterCount = 0;
  int32_t* emitters = nullptr;  // PSEM record numbers, owned
};

struct GameDataChunk;
class GameData;
// The chunk readers (PSEM makes one type and one emitter template per record,
// PSYS one asset per present record). False with the loader's error text when a
// record does not lie in the file.
bool Particle_LoadEmitterAssets(const GameDataChunk& chunk, std::string* error);
bool Particle_LoadSystemAssets(const GameDataChunk& chunk, std::string* error);
// Installs both readers on the game data.
void Particle_InstallReaders(GameData& data);
void ParticleSystemAsset_FreeAll();
bool ParticleSystemAsset_Exists(int32_t index);
int32_t ParticleSystemAsset_Count();
ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index);
ParticleEmitter* ParticleEmitter_Template(int32_t record);  // null when absent
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent,
                                       CLayerParticleElement* element);
void ParticleSystem_BurstAsset(int32_t i, float x, float y, int32_t asset);
