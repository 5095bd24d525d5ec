// The particle system table, emitters, placement of systems on layers, and the
// passage of systems from room to room.
#include <cmath>
#include <cstring>
#include <new>

#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Keeps particle systems and their emitters in growable tables of pointers, where the index is the
// handle and an emptied slot is used again. A system stands in a room through a layer element:
// elementId points to the element, and the element's m_systemId points back. Depth changes are
// only queued, and ParticleSystem_ApplyDeferredDepths later moves each queued system to a layer at
// its new depth. At a room change ParticleSystem_RoomEnd must run while the old layers still
// exist, because it copies the layer names by which ParticleSystem_RoomStart places the persistent
// systems again.
void (*g_ParticleFreeTextures)() = nullptr;

namespace {

ParticleSystem** g_systems = nullptr;
int32_t g_systemCount = 0;
// Emitters with created set, over all systems; a destroyed emitter leaves this count at once, even
// while its last particles are still alive.
int32_t g_createdEmitters = 0;
// Systems whose depth changed during the current phase (each once).
int32_t* g_depthQueue = nullptr;
int32_t g_depthQueueCount = 0, g_depthQueueCapacity = 0;
// Layer names of persistent systems, one slot per system index, from room end to room start.
char** g_savedNames = nullptr;
int32_t g_savedNameCount = 0;

const ParticleEmitter kDefaultEmitter{};

void ApplyDefaults(ParticleEmitter* e) {
  // Everything but the particle pool.
  const int32_t capacity = e->capacity, count = e->count, first = e->first;
  Particle* particles = e->particles;
  *e = kDefaultEmitter;
  // The pool fields go back together: first and capacity only make sense with the particles
  // pointer they were measured from.
  e->capacity = capacity;
  e->count = count;
  e->first = first;
  e->particles = particles;
  e->created = true;
}

void FreeParticles(ParticleEmitter* e) {
  // Dead particles at the front are dropped by advancing particles and first together, so stepping
  // back by first gives the address that was allocated. With three dropped, particles is base + 3,
  // and base is what must be freed.
  if (e->particles != nullptr) MemoryManager::Free(e->particles - e->first);
  e->particles = nullptr;
  e->first = 0;
  e->capacity = 0;
  e->count = 0;
}

void FreeEmitters(ParticleSystem* s) {
  for (int32_t k = 0; k < s->emitterCount; ++k) {
    ParticleEmitter* e = s->emitters[k];
    if (e == nullptr) continue;
    if (e->created) --g_createdEmitters;
    FreeParticles(e);
    e->~ParticleEmitter();
    MemoryManager::Free(e);
  }
  MemoryManager::Free(s->emitters);
  s->emitters = nullptr;
  s->emitterCount = 0;
}

void ClearRecord(ParticleSystem* s) {
  for (int32_t k = 0; k < s->emitterCount; ++k)
    if (s->emitters[k] != nullptr) FreeParticles(s->emitters[k]);
  FreeEmitters(s);
  // These three outlive the reset. Losing elementId would strand the layer element, and losing
  // depthQueued would let ParticleSystem_SetDepth queue the same index twice.
  const int32_t elementId = s->elementId;
  const bool destroyAtRoomEnd = s->destroyAtRoomEnd;
  const bool depthQueued = s->depthQueued;
  *s = ParticleSystem();
  s->elementId = elementId;
  s->destroyAtRoomEnd = destroyAtRoomEnd;
  s->depthQueued = depthQueued;
}

// Gives null when the system is unplaced, when no room is running, or when the id names an element
// of another kind; that last test is what makes the static_cast valid.
CLayerParticleElement* ElementOf(const ParticleSystem* s, CLayer** layer) {
  if (s->elementId < 0 || g_RunRoom == nullptr) return nullptr;
  CLayerElement* e = Layer_FindElement(g_RunRoom, s->elementId, layer);
  return e != nullptr && e->m_kind == kLayerElementParticle ? static_cast<CLayerParticleElement*>(e) : nullptr;
}

void DeleteElement(ParticleSystem* s) {
  if (s->elementId >= 0 && g_RunRoom != nullptr) Layer_DeleteElement(g_RunRoom, s->elementId, true);
  s->elementId = -1;
}

// Places a fresh element for system i at a depth of the current room (auto-created layers allowed).
void PlaceAtDepth(int32_t i, ParticleSystem* s, int32_t depth) {
  CLayerParticleElement* e = Layer_NewParticleElement();
  e->m_systemId = i;
  const int32_t id = Layer_AddElementAtDepth(g_RunRoom, depth, e, true, true);
  // A negative id means no layer took the element, so it is still ours to free and the system
  // stays unplaced.
  if (id < 0) {
    Layer_FreeElement(e);
    s->elementId = -1;
    return;
  }
  s->elementId = id;
}

int32_t TruncDepth(float depth) {
  // Only NaN differs from itself; it becomes 0. The range tests come before the cast because
  // converting an out-of-range float to an integer is undefined. -3.7 gives -3, and 1e12 gives
  // INT32_MAX.
  if (!(depth == depth)) return 0;
  if (depth >= 2147483647.0f) return INT32_MAX;
  if (depth <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(depth);
}

}  // namespace

ParticleSystem* ParticleSystem_Get(int32_t i) { return i >= 0 && i < g_systemCount ? g_systems[i] : nullptr; }
void* const* ParticleSystem_Table() { return reinterpret_cast<void* const*>(g_systems); }
int32_t ParticleSystem_Count() { return g_systemCount; }
bool ParticleSystem_Exists(int32_t i) { return ParticleSystem_Get(i) != nullptr; }
int32_t ParticleEmitter_CountCreated() { return g_createdEmitters; }

// Destroying one system leaves a hole, which counts in length but not in the result: live, empty,
// live, empty returns 2 with last 2 and length 4. With no live system, last is -1.
int32_t ParticleSystem_CountLive(int32_t* last, int32_t* length) {
  int32_t live = 0, high = -1;
  for (int32_t i = 0; i < g_systemCount; ++i) {
    if (g_systems[i] == nullptr) continue;
    ++live;
    high = i;
  }
  if (last != nullptr) *last = high;
  if (length != nullptr) *length = g_systemCount;
  return live;
}

int32_t ParticleSystem_CountParticles(int32_t i) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return 0;
  int32_t n = 0;
  for (int32_t k = 0; k < s->emitterCount; ++k) n += s->emitters[k]->count;
  return n;
}

// ---------------------------------------------------------------- creation and placement

int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleElement* element) {
  // The lowest empty slot wins, so an index can come back for a new system after
  // ParticleSystem_Destroy.
  int32_t slot = 0;
  while (slot < g_systemCount && g_systems[slot] != nullptr) ++slot;
  if (slot == g_systemCount) {
    // Growing may move the pointer table, which invalidates an earlier ParticleSystem_Table
    // result; the systems are separate allocations and stay where they are.
    g_systems = static_cast<ParticleSystem**>(MM_REALLOC(g_systems, sizeof(ParticleSystem*) * (g_systemCount + 1)));
    g_systems[g_systemCount++] = nullptr;
  }
  void* mem = MemoryManager::Alloc(sizeof(ParticleSystem), __FILE__, __LINE__, true);
  ParticleSystem* s = new (mem) ParticleSystem();
  g_systems[slot] = s;
  if (element != nullptr) {
    element->m_systemId = slot;
    s->elementId = element->m_id;
    if (layerId != -1 && element->m_layer != nullptr) s->depth = static_cast<float>(element->m_layer->m_depth);
  }
  s->destroyAtRoomEnd = !persistent;
  return slot;
}

int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent) {
  CLayerParticleElement* e = Layer_NewParticleElement();
  if (layerId == -1) {
    if (g_RunRoom == nullptr || Layer_AddElementAtDepth(g_RunRoom, 0, e, true, true) < 0) {
      // No room to stand in: the system waits for the next room start to be placed.
      Layer_FreeElement(e);
      return ParticleSystem_Create(-1, persistent, nullptr);
    }
    return ParticleSystem_Create(-1, persistent, e);
  }
  CRoom* target = Layer_TargetRoom();
  CLayer* layer = target != nullptr ? Layer_FindById(target, layerId) : nullptr;
  if (layer == nullptr) {
    Layer_FreeElement(e);
    return -1;
  }
  // The layer is used directly only when it belongs to the running room. For another target room
  // the system is placed at depth 0 of the running one instead, or left unplaced if that fails.
  if (target == g_RunRoom) {
    if (Layer_AddElement(g_RunRoom, layer, e, true) < 0) {
      Layer_FreeElement(e);
      return -1;
    }
    return ParticleSystem_Create(layerId, persistent, e);
  }
  if (g_RunRoom == nullptr || Layer_AddElementAtDepth(g_RunRoom, 0, e, true, true) < 0) {
    Layer_FreeElement(e);
    return ParticleSystem_Create(-1, persistent, nullptr);
  }
  return ParticleSystem_Create(-1, persistent, e);
}

void ParticleSystem_ClearParticles(int32_t i) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return;
  for (int32_t k = 0; k < s->emitterCount; ++k) FreeParticles(s->emitters[k]);
}

void ParticleSystem_Clear(int32_t i, bool moveToDepthZero) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return;
  ClearRecord(s);
  if (!moveToDepthZero) return;
  CLayer* layer = nullptr;
  CLayerParticleElement* e = ElementOf(s, &layer);
  if (e != nullptr && layer != nullptr && layer->m_depth == 0) return;
  DeleteElement(s);
  if (g_RunRoom != nullptr) PlaceAtDepth(i, s, 0);
}

void ParticleSystem_Destroy(int32_t i) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return;
  ClearRecord(s);
  if (CLayerParticleElement* e = ElementOf(s, nullptr)) e->m_systemId = -1;
  DeleteElement(s);
  s->~ParticleSystem();
  MemoryManager::Free(s);
  g_systems[i] = nullptr;
}

void ParticleSystem_DestroyAll() {
  for (int32_t i = 0; i < g_systemCount; ++i) ParticleSystem_Destroy(i);
  MemoryManager::Free(g_systems);
  g_systems = nullptr;
  g_systemCount = 0;
  // Queued indexes would name slots that no longer exist; the queue's storage stays for later use.
  g_depthQueueCount = 0;
}

// ---------------------------------------------------------------- settings

#define SYSTEM_OR_RETURN(i)                 \
  ParticleSystem* s = ParticleSystem_Get(i); \
  if (s == nullptr) return

void ParticleSystem_SetAngle(int32_t i, float degrees) {
  SYSTEM_OR_RETURN(i);
  s->angle = degrees;
}
void ParticleSystem_SetAutoDraw(int32_t i, bool on) {
  SYSTEM_OR_RETURN(i);
  s->autoDraw = on;
}
void ParticleSystem_SetAutoUpdate(int32_t i, bool on) {
  SYSTEM_OR_RETURN(i);
  s->autoUpdate = on;
}
void ParticleSystem_SetColour(int32_t i, uint32_t colour, float alpha) {
  SYSTEM_OR_RETURN(i);
  s->colour = colour;
  s->alpha = alpha;
}
void ParticleSystem_SetDrawOrder(int32_t i, bool oldToNew) {
  SYSTEM_OR_RETURN(i);
  s->oldToNew = oldToNew;
}
// Affects particles made from now on: an emitter burst puts their start points through the matrix
// and their direction is turned with it. Those already in the pool are not converted.
void ParticleSystem_SetGlobalSpace(int32_t i, bool on) {
  SYSTEM_OR_RETURN(i);
  s->globalSpace = on;
}
void ParticleSystem_SetPosition(int32_t i, float x, float y) {
  SYSTEM_OR_RETURN(i);
  s->x = x;
  s->y = y;
}
void ParticleSystem_SetMatrix(int32_t i, const float m[16]) {
  SYSTEM_OR_RETURN(i);
  std::memcpy(s->matrix, m, sizeof s->matrix);
}

// Only records the depth; the layer changes when the queue is applied. Setting 5 and then 9 before
// that leaves one entry, and the system is placed once, at 9.
void ParticleSystem_SetDepth(int32_t i, float depth) {
  SYSTEM_OR_RETURN(i);
  s->depth = depth;
  if (s->depthQueued) return;
  if (g_depthQueueCount == g_depthQueueCapacity) {
    g_depthQueueCapacity = g_depthQueueCapacity == 0 ? 8 : g_depthQueueCapacity * 2;
    g_depthQueue = static_cast<int32_t*>(MM_REALLOC(g_depthQueue, sizeof(int32_t) * g_depthQueueCapacity));
  }
  g_depthQueue[g_depthQueueCount++] = i;
  s->depthQueued = true;
}

void ParticleSystem_ApplyDepth(int32_t i) {
  SYSTEM_OR_RETURN(i);
  // Cleared before placement, so that a later ParticleSystem_SetDepth can queue this system again.
  s->depthQueued = false;
  if (CLayerParticleElement* e = ElementOf(s, nullptr)) e->m_systemId = -1;
  DeleteElement(s);
  if (g_RunRoom != nullptr) PlaceAtDepth(i, s, TruncDepth(s->depth));
}

void ParticleSystem_ApplyDeferredDepths() {
  // A depth change made while applying (none today) would be queued for the next phase.
  const int32_t n = g_depthQueueCount;
  // A system destroyed while queued is skipped if its slot is still empty, because the lookup
  // gives null.
  for (int32_t k = 0; k < n; ++k) ParticleSystem_ApplyDepth(g_depthQueue[k]);
  if (g_depthQueueCount > n) std::memmove(g_depthQueue, g_depthQueue + n, sizeof(int32_t) * (g_depthQueueCount - n));
  g_depthQueueCount -= n;
}

void ParticleSystem_SetLayer(int32_t i, int32_t layerId) {
  SYSTEM_OR_RETURN(i);
  if (CLayerParticleElement* old = ElementOf(s, nullptr)) old->m_systemId = -1;
  DeleteElement(s);
  CRoom* target = Layer_TargetRoom();
  CLayer* layer = target != nullptr ? Layer_FindById(target, layerId) : nullptr;
  if (layer != nullptr && target == g_RunRoom) {
    CLayerParticleElement* e = Layer_NewParticleElement();
    e->m_systemId = i;
    const int32_t id = Layer_AddElement(g_RunRoom, layer, e, true);
    if (id >= 0) {
      s->elementId = id;
      s->depth = static_cast<float>(layer->m_depth);
    } else {
      Layer_FreeElement(e);
    }
  }
  // There is no id here when the layer is unknown, belongs to another room or refused the element;
  // the system then goes to a layer at its own depth.
  if (s->elementId < 0 && g_RunRoom != nullptr) PlaceAtDepth(i, s, TruncDepth(s->depth));
}

int32_t ParticleSystem_GetLayer(int32_t i) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return -1;
  CLayer* layer = nullptr;
  return ElementOf(s, &layer) != nullptr && layer != nullptr ? layer->m_id : -1;
}

// ---------------------------------------------------------------- emitters

ParticleEmitter* ParticleEmitter_Get(int32_t i, int32_t e) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr || e < 0 || e >= s->emitterCount) return nullptr;
  return s->emitters[e];
}

int32_t ParticleEmitter_Create(int32_t i) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return -1;
  // A dying emitter still has particles to update, so its slot is passed over until
  // ParticleSystem_Update finds the pool empty and clears dying. A reused slot keeps its pool
  // storage.
  int32_t slot = 0;
  while (slot < s->emitterCount && (s->emitters[slot]->created || s->emitters[slot]->dying)) ++slot;
  if (slot == s->emitterCount) {
    s->emitters =
        static_cast<ParticleEmitter**>(MM_REALLOC(s->emitters, sizeof(ParticleEmitter*) * (s->emitterCount + 1)));
    void* mem = MemoryManager::Alloc(sizeof(ParticleEmitter), __FILE__, __LINE__, true);
    s->emitters[s->emitterCount++] = new (mem) ParticleEmitter();
  }
  ApplyDefaults(s->emitters[slot]);
  ++g_createdEmitters;
  return slot;
}

// Emission stops at once, but the living particles finish their lives, so the record and its index
// must stay until then.
void ParticleEmitter_Destroy(int32_t i, int32_t e) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em == nullptr || !em->created) return;
  em->created = false;
  em->dying = true;
  --g_createdEmitters;
}

void ParticleEmitter_DestroyAll(int32_t i) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return;
  for (int32_t e = s->emitterCount - 1; e >= 0; --e) ParticleEmitter_Destroy(i, e);
}

// Resets the settings only; particles already alive stay in the pool.
void ParticleEmitter_Clear(int32_t i, int32_t e) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em != nullptr && em->created) ApplyDefaults(em);
}

void ParticleEmitter_Enable(int32_t i, int32_t e, bool on) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em != nullptr && em->created) em->enabled = on;
}

bool ParticleEmitter_Exists(int32_t i, int32_t e) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  return em != nullptr && em->created;
}

// Rolls straight away, so the new range replaces a wait that was already running. The bounds may
// come in either order, and equal bounds give that value without a random draw.
void ParticleEmitter_SetDelay(int32_t i, int32_t e, double mn, double mx, int32_t unit) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em == nullptr || !em->created) return;
  em->delayMin = mn;
  em->delayMax = mx;
  em->delayUnit = unit;
  ParticleEmitter_RollDelay(em);
}

void ParticleEmitter_SetInterval(int32_t i, int32_t e, double mn, double mx, int32_t unit) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em == nullptr || !em->created) return;
  em->intervalMin = mn;
  em->intervalMax = mx;
  em->intervalUnit = unit;
  ParticleEmitter_RollInterval(em);
}

// Shape 1 fills the ellipse inside this rectangle, 2 the diamond, 3 the line from (xmin, ymin) to
// (xmax, ymax), and other values the whole rectangle. The bounds are stored as given and read at
// each burst.
void ParticleEmitter_SetRegion(int32_t i, int32_t e, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                               int32_t distribution) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em == nullptr || !em->created) return;
  em->xmin = xmin;
  em->xmax = xmax;
  em->ymin = ymin;
  em->ymax = ymax;
  em->shape = shape;
  em->distribution = distribution;
}

// When on, the burst number acts as a density: width * height * number * 0.00003. A region of 200
// by 100 with number 10 gives 6 particles.
void ParticleEmitter_SetRelative(int32_t i, int32_t e, bool on) {
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em != nullptr && em->created) em->relative = on;
}

void ParticleEmitter_Stream(int32_t i, int32_t e, int32_t type, float number) {
  if (!ParticleSystem_Exists(i)) {
    g_MainConsole->Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  ParticleEmitter* em = ParticleEmitter_Get(i, e);
  if (em == nullptr) {
    g_MainConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  // Nothing is emitted here; ParticleSystem_Update bursts with these values when the delay or
  // interval runs out. A fraction is a chance: 2.5 gives two particles, and a third about half the
  // time.
  em->type = type;
  em->number = number;
}

// ---------------------------------------------------------------- rooms

void ParticleSystem_RoomEnd() {
  // One saved-name slot per system index.
  for (int32_t k = 0; k < g_savedNameCount; ++k) MemoryManager::Free(g_savedNames[k]);
  g_savedNames = static_cast<char**>(MM_REALLOC(g_savedNames, sizeof(char*) * (g_systemCount + 1)));
  g_savedNameCount = g_systemCount;
  for (int32_t k = 0; k < g_savedNameCount; ++k) g_savedNames[k] = nullptr;
  for (int32_t i = 0; i < g_systemCount; ++i) {
    ParticleSystem* s = g_systems[i];
    if (s == nullptr) continue;
    CLayer* layer = nullptr;
    CLayerParticleElement* e = ElementOf(s, &layer);
    if (s->destroyAtRoomEnd) {
      // On a layer that was not auto-created both links are cut first, so ParticleSystem_Destroy
      // finds no element to delete. On an auto-created layer it deletes the element itself.
      if (e != nullptr && layer != nullptr && !layer->m_autoCreated) {
        // The room's own teardown removes the element.
        e->m_systemId = -1;
        s->elementId = -1;
      }
      ParticleSystem_Destroy(i);
      continue;
    }
    const bool named = layer != nullptr && layer->m_name != nullptr && !layer->m_autoCreated;
    // The name is copied because the layer belongs to the room that is ending. Auto-created and
    // unnamed layers save nothing, so their systems return by depth alone.
    if (named) {
      const size_t n = std::strlen(layer->m_name);
      g_savedNames[i] = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
      std::memcpy(g_savedNames[i], layer->m_name, n + 1);
    }
    if (e != nullptr) e->m_systemId = -1;
    DeleteElement(s);
  }
}

void ParticleSystem_RoomStart() {
  for (int32_t i = 0; i < g_systemCount; ++i) {
    ParticleSystem* s = g_systems[i];
    if (s == nullptr || s->elementId != -1 || g_RunRoom == nullptr) continue;
    const char* name = i < g_savedNameCount ? g_savedNames[i] : nullptr;
    CLayerParticleElement* e = Layer_NewParticleElement();
    e->m_systemId = i;
    int32_t id = -1;
    if (name != nullptr) {
      CLayer* layer = Layer_FindByName(g_RunRoom, name);
      // A room without a layer of that name gets one at the system's depth, so the system keeps
      // its named layer across rooms.
      if (layer == nullptr) layer = Layer_Create(g_RunRoom, TruncDepth(s->depth), name);
      id = Layer_AddElement(g_RunRoom, layer, e, true);
    }
    if (id < 0) id = Layer_AddElementAtDepth(g_RunRoom, TruncDepth(s->depth), e, true, true);
    // The system keeps elementId -1, so the next room start tries to place it again.
    if (id < 0) {
      Layer_FreeElement(e);
      continue;
    }
    s->elementId = id;
  }
  for (int32_t k = 0; k < g_savedNameCount; ++k) MemoryManager::Free(g_savedNames[k]);
  MemoryManager::Free(g_savedNames);
  g_savedNames = nullptr;
  g_savedNameCount = 0;
  Effect_Clear();
}

void Particle_Reset() {
  ParticleType_DestroyAll();
  ParticleSystem_DestroyAll();
  Effect_Reset();
}

void Particle_Shutdown() {
  for (int32_t i = 0; i < g_systemCount; ++i) {
    if (g_systems[i] == nullptr) continue;
    ParticleSystem_ClearParticles(i);
    FreeEmitters(g_systems[i]);
  }
  ParticleType_DestroyAll();
  ParticleSystem_DestroyAll();
  for (int32_t k = 0; k < g_savedNameCount; ++k) MemoryManager::Free(g_savedNames[k]);
  MemoryManager::Free(g_savedNames);
  g_savedNames = nullptr;
  g_savedNameCount = 0;
  // The capacity goes to 0 with the pointer, so a later ParticleSystem_SetDepth allocates afresh,
  // starting from 8 entries.
  MemoryManager::Free(g_depthQueue);
  g_depthQueue = nullptr;
  g_depthQueueCount = g_depthQueueCapacity = 0;
  g_createdEmitters = 0;
  Effect_Reset();
  if (g_ParticleFreeTextures != nullptr) g_ParticleFreeTextures();
}
