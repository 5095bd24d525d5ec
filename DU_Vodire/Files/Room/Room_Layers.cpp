// Layer and element records with their pools and ids, and the room's
// depth-ordered layer list with its layer, element and instance maps.
#include "DU_Vodire/Files/Room/Room_Layers.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// --- pools -------------------------------------------------------------------------------

// A free list of records of one type, linked through the record's own next link.
// An empty pool allocates a batch and doubles the next batch; records go back to
// the front and are never returned to the memory manager while the program runs.
// A free record is a fresh one (made so by Fill and by Give) but for its link,
// so one taken has only its link cleared.
template <typename T>
struct RecordPool {
  T* free = nullptr;
  int32_t freeCount = 0;
  int32_t allocated = 0;
  int32_t batch = 0;

  static T* Next(T* r) {
    if constexpr (std::is_same_v<T, TileBlock>) return r->next;
    else return static_cast<T*>(r->m_next);
  }
  static void SetNext(T* r, T* n) {
    if constexpr (std::is_same_v<T, TileBlock>) r->next = n;
    else r->m_next = n;
  }

  void Fill(int32_t n) {
    auto* block = static_cast<T*>(MM_ALLOC(sizeof(T) * static_cast<size_t>(n)));
    if (block == nullptr) return;  // reported by the memory manager
    for (int32_t i = n - 1; i >= 0; --i) {
      T* r = new (&block[i]) T();
      SetNext(r, free);
      free = r;
    }
    freeCount += n;
    allocated += n;
  }
  void Init(int32_t first) {
    if (batch != 0) return;
    batch = first;
    Fill(first);
  }
  T* Take() {
    if (free == nullptr) {
      if (batch == 0) batch = 32;
      Fill(batch);
      batch *= 2;
      if (free == nullptr) return nullptr;
    }
    T* r = free;
    free = Next(r);
    --freeCount;
    SetNext(r, nullptr);
    return r;
  }
  void Give(T* r) {
    new (r) T();
    SetNext(r, free);
    free = r;
    ++freeCount;
  }
};

struct Pools {
  RecordPool<CLayer> layers;
  RecordPool<CLayerBackgroundElement> backgrounds;
  RecordPool<CLayerInstanceElement> instances;
  RecordPool<CLayerOldTilemapElement> oldTilemaps;
  RecordPool<CLayerSpriteElement> sprites;
  RecordPool<CLayerTilemapElement> tilemaps;
  RecordPool<CLayerParticleElement> particles;
  RecordPool<CLayerTileElement> tiles;
  RecordPool<CLayerSequenceElement> sequences;
  RecordPool<CLayerTextElement> texts;
  RecordPool<TileBlock> blocks;
};
Pools g_pools;
bool g_poolsReady = false;

int32_t g_lastLayerId = 0;
int32_t g_maxDataLayerId = 0;
int32_t g_nextElementId = 0;

// The global tile mask of tilemaps (tile words are masked with it when drawn).
uint32_t g_tileMask = 0x7FFFFFFFu;

// An instance element owns nothing: Layer_FreeElement of one, for the paths
// that know the kind.
inline void FreeInstanceElement(CLayerInstanceElement* e) { g_pools.instances.Give(e); }

template <typename T>
T* Fresh(RecordPool<T>& pool, int32_t kind) {
  Layer_InitPools();
  T* r = pool.Take();
  if (r != nullptr) r->m_kind = kind;
  return r;
}

bool InDeactivatedList(const CInstance* inst) {
  return inst != nullptr && (inst->m_instanceFlags & LAYER_INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0;
}
bool Deactivated(const CInstance* inst) {
  return inst != nullptr && (inst->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
}

CLayerInstanceElement* AsInstance(CLayerElement* e) {
  return (e != nullptr && e->m_kind == kLayerElementInstance) ? static_cast<CLayerInstanceElement*>(e) : nullptr;
}

void ClearInstanceLayerFields(CInstance* inst) {
  inst->m_instanceFlags &= ~(LAYER_INSTANCE_FLAG_ON_LAYER | LAYER_INSTANCE_FLAG_NOT_WORLD_SPACE |
                             LAYER_INSTANCE_FLAG_GUI_SPACE);
  inst->m_layer = -1;
}

// --- element list links -------------------------------------------------------------------

// Both in line: every instance made, moved or removed links or unlinks its element.
[[gnu::always_inline]] inline void Unlink(CLayer* layer, CLayerElement* e) {
  ++layer->m_elementEdits;
  if (e->m_prev != nullptr) e->m_prev->m_next = e->m_next;
  else layer->m_elementsFirst = e->m_next;
  if (e->m_next != nullptr) e->m_next->m_prev = e->m_prev;
  else layer->m_elementsLast = e->m_prev;
  e->m_next = e->m_prev = nullptr;
  --layer->m_elementCount;
  if (Layer_IsAnimatedKind(e->m_kind)) --layer->m_animatedCount;
}

// Links `e` after `after` (at the head when null); the count is the caller's.
[[gnu::always_inline]] inline void LinkAfter(CLayer* layer, CLayerElement* after, CLayerElement* e) {
  e->m_prev = after;
  e->m_next = after != nullptr ? after->m_next : layer->m_elementsFirst;
  if (e->m_next != nullptr) e->m_next->m_prev = e;
  else layer->m_elementsLast = e;
  if (after != nullptr) after->m_next = e;
  else layer->m_elementsFirst = e;
  ++layer->m_elementCount;
  if (Layer_IsAnimatedKind(e->m_kind)) ++layer->m_animatedCount;
  ++layer->m_elementEdits;
}

void LinkTail(CLayer* layer, CLayerElement* e) { LinkAfter(layer, layer->m_elementsLast, e); }

// --- the room's layer list ---------------------------------------------------------------

void UnlinkLayer(CRoom* room, CLayer* layer) {
  if (layer->m_name != nullptr) Layer_NoteNamesChanged();
  if (layer->m_prev != nullptr) layer->m_prev->m_next = layer->m_next;
  else if (room->m_layersFirst == layer) room->m_layersFirst = layer->m_next;
  if (layer->m_next != nullptr) layer->m_next->m_prev = layer->m_prev;
  else if (room->m_layersLast == layer) room->m_layersLast = layer->m_prev;
  layer->m_next = layer->m_prev = nullptr;
  --room->m_layerCount;
}

void LinkLayerBefore(CRoom* room, CLayer* before, CLayer* layer) {
  if (layer->m_name != nullptr) Layer_NoteNamesChanged();
  layer->m_next = before;
  layer->m_prev = before != nullptr ? before->m_prev : room->m_layersLast;
  if (layer->m_prev != nullptr) layer->m_prev->m_next = layer;
  else room->m_layersFirst = layer;
  if (before != nullptr) before->m_prev = layer;
  else room->m_layersLast = layer;
  ++room->m_layerCount;
}

// Takes an emptied layer out of the room and back to its pool.
void DropLayer(CRoom* room, CLayer* layer) {
  UnlinkLayer(room, layer);
  room->m_layerMap.Remove(layer->m_id);
  Layer_Free(layer, true);
}

void BindInstance(CLayerInstanceElement* e, CLayer* layer, CInstance* inst) {
  e->m_instance = inst;
  inst->m_instanceFlags |= LAYER_INSTANCE_FLAG_ON_LAYER;
  inst->SetFlag(LAYER_INSTANCE_FLAG_NOT_WORLD_SPACE, layer->m_space != kLayerSpaceWorld);
  inst->SetFlag(LAYER_INSTANCE_FLAG_GUI_SPACE, layer->m_space == kLayerSpaceGUI);
  inst->m_layer = layer->m_id;
}

}  // namespace

uint64_t g_LayerEventListsVersion = 0;

uint32_t Layer_TileMask() { return g_tileMask; }
void Layer_SetTileMask(uint32_t mask) { g_tileMask = mask; }

// --- records -------------------------------------------------------------------------------

int32_t Layer_SpaceFromName(const char* name) {
  if (name == nullptr) return kLayerSpaceWorld;
  if (std::strstr(name, "gui_gui_layer") != nullptr) return kLayerSpaceGUI;
  if (std::strstr(name, "gui_layer") != nullptr) return kLayerSpaceViewport;
  return kLayerSpaceWorld;
}

void Layer_InitPools() {
  if (g_poolsReady) return;
  g_poolsReady = true;
  g_pools.layers.Init(32);
  g_pools.backgrounds.Init(32);
  g_pools.instances.Init(256);
  g_pools.oldTilemaps.Init(32);
  g_pools.sprites.Init(64);
  g_pools.tilemaps.Init(32);
  g_pools.particles.Init(32);
  g_pools.tiles.Init(1024);
  g_pools.sequences.Init(32);
  g_pools.texts.Init(32);
  g_pools.blocks.Init(32);
  g_tileMask = 0x7FFFFFFFu;
}

CLayer* Layer_NewLayer() {
  Layer_InitPools();
  return g_pools.layers.Take();
}

CLayerElement* Layer_NewElement(int32_t kind) {
  switch (kind) {
    case kLayerElementBackground: return Fresh(g_pools.backgrounds, kind);
    case kLayerElementInstance: return Fresh(g_pools.instances, kind);
    case kLayerElementOldTilemap: return Fresh(g_pools.oldTilemaps, kind);
    case kLayerElementSprite: return Fresh(g_pools.sprites, kind);
    case kLayerElementTilemap: return Fresh(g_pools.tilemaps, kind);
    case kLayerElementParticle: return Fresh(g_pools.particles, kind);
    case kLayerElementTile: return Fresh(g_pools.tiles, kind);
    case kLayerElementSequence: return Fresh(g_pools.sequences, kind);
    case kLayerElementText: return Fresh(g_pools.texts, kind);
    default: return nullptr;
  }
}

CLayerParticleElement* Layer_NewParticleElement() {
  return static_cast<CLayerParticleElement*>(Layer_NewElement(kLayerElementParticle));
}
CLayerSequenceElement* Layer_NewSequenceElement() {
  return static_cast<CLayerSequenceElement*>(Layer_NewElement(kLayerElementSequence));
}
TileBlock* Layer_NewTileBlock() {
  Layer_InitPools();
  return g_pools.blocks.Take();
}
void Layer_FreeTileBlock(TileBlock* block) {
  if (block != nullptr) g_pools.blocks.Give(block);
}

void Layer_FreeElement(CLayerElement* element) {
  if (element == nullptr) return;
  switch (element->m_kind) {
    case kLayerElementBackground: {
      auto* e = static_cast<CLayerBackgroundElement*>(element);
      delete e->m_settings;
      g_pools.backgrounds.Give(e);
      break;
    }
    case kLayerElementInstance: FreeInstanceElement(static_cast<CLayerInstanceElement*>(element)); break;
    case kLayerElementOldTilemap: {
      auto* e = static_cast<CLayerOldTilemapElement*>(element);
      if (e->m_source != nullptr) {
        MM_FREE(e->m_source->tiles);
        delete e->m_source;
      }
      for (TileBlock* b = e->m_blockHead; b != nullptr;) {
        TileBlock* next = b->next;
        Layer_FreeTileBlock(b);
        b = next;
      }
      g_pools.oldTilemaps.Give(e);
      break;
    }
    case kLayerElementSprite: g_pools.sprites.Give(static_cast<CLayerSpriteElement*>(element)); break;
    case kLayerElementTilemap: {
      auto* e = static_cast<CLayerTilemapElement*>(element);
      if (e->m_tiles != nullptr && !WAD_Contains(e->m_tiles)) MM_FREE(e->m_tiles);
      g_pools.tilemaps.Give(e);
      break;
    }
    case kLayerElementParticle: g_pools.particles.Give(static_cast<CLayerParticleElement*>(element)); break;
    case kLayerElementTile: g_pools.tiles.Give(static_cast<CLayerTileElement*>(element)); break;
    case kLayerElementSequence: g_pools.sequences.Give(static_cast<CLayerSequenceElement*>(element)); break;
    case kLayerElementText: {
      auto* e = static_cast<CLayerTextElement*>(element);
      if (e->m_text != nullptr && !WAD_Contains(e->m_text)) MM_FREE(e->m_text);
      g_pools.texts.Give(e);
      break;
    }
    default: break;
  }
}

LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* info) {
  if (info == nullptr) return nullptr;
  auto* copy = new LayerEffectInfo();
  copy->type = ZRStrDup(info->type);
  copy->perLayer = info->perLayer;
  copy->paramCount = info->paramCount;
  if (info->paramCount > 0) {
    copy->params = new LayerEffectParam[static_cast<size_t>(info->paramCount)];
    for (int32_t i = 0; i < info->paramCount; ++i) {
      const LayerEffectParam& s = info->params[i];
      LayerEffectParam& d = copy->params[i];
      d.name = ZRStrDup(s.name);
      d.kind = s.kind;
      d.count = s.count;
      if (s.count <= 0) continue;
      if (s.kind == 4) {
        auto** strings = static_cast<char**>(MM_ALLOC(sizeof(char*) * static_cast<size_t>(s.count)));
        for (int32_t k = 0; k < s.count; ++k) strings[k] = ZRStrDup(static_cast<char**>(s.values)[k]);
        d.values = strings;
      } else {
        const size_t bytes = (s.kind == 3 ? 1u : 4u) * static_cast<size_t>(s.count);
        d.values = MM_ALLOC(bytes);
        std::memcpy(d.values, s.values, bytes);
      }
    }
  }
  return copy;
}

void LayerEffectInfo_Free(LayerEffectInfo* info) {
  if (info == nullptr) return;
  for (int32_t i = 0; i < info->paramCount; ++i) {
    LayerEffectParam& p = info->params[i];
    MM_FREE(p.name);
    if (p.kind == 4 && p.values != nullptr) {
      for (int32_t k = 0; k < p.count; ++k) MM_FREE(static_cast<char**>(p.values)[k]);
    }
    MM_FREE(p.values);
  }
  delete[] info->params;
  MM_FREE(info->type);
  delete info;
}

void Layer_Free(CLayer* layer, bool freeRecord) {
  if (layer == nullptr) return;
  if (layer->m_name != nullptr && !WAD_Contains(layer->m_name)) MM_FREE(layer->m_name);
  if (layer->m_name != nullptr) Layer_NoteNamesChanged();
  layer->m_name = nullptr;
  LayerEffectInfo_Free(layer->m_effectInfo);
  layer->m_effectInfo = nullptr;
  Layer_DetachGCProxy(layer);
  ++layer->m_elementEdits;  // its elements go without unlinking
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr;) {
    CLayerElement* next = e->m_next;
    Layer_FreeElement(e);
    e = next;
  }
  layer->m_elementsFirst = layer->m_elementsLast = nullptr;
  layer->m_elementCount = 0;
  layer->m_animatedCount = 0;
  RValue_Free(&layer->m_beginScript);
  RValue_Free(&layer->m_endScript);
  RValue_Free(&layer->m_effect);
  if (freeRecord) g_pools.layers.Give(layer);
}

LayerPoolStats Layer_PoolStats(int32_t pool) {
  auto stats = [](const auto& p) { return LayerPoolStats{p.freeCount, p.allocated, p.batch}; };
  switch (pool) {
    case 0: return stats(g_pools.layers);
    case 1: return stats(g_pools.backgrounds);
    case 2: return stats(g_pools.instances);
    case 3: return stats(g_pools.oldTilemaps);
    case 4: return stats(g_pools.sprites);
    case 5: return stats(g_pools.tilemaps);
    case 6: return stats(g_pools.particles);
    case 7: return stats(g_pools.tiles);
    case 8: return stats(g_pools.sequences);
    case 9: return stats(g_pools.texts);
    case 10: return stats(g_pools.blocks);
    default: return LayerPoolStats{};
  }
}

// --- ids -------------------------------------------------------------------------------------

int32_t Layer_NewLayerId() {
  g_lastLayerId = (g_lastLayerId > g_maxDataLayerId ? g_lastLayerId : g_maxDataLayerId) + 1;
  return g_lastLayerId;
}

void Layer_SetMaxDataId(int32_t id) {
  if (id > g_maxDataLayerId) g_maxDataLayerId = id;
}

int32_t Layer_NextElementId() { return g_nextElementId++; }

void Layer_ResetIdsForTest() {
  g_lastLayerId = 0;
  g_maxDataLayerId = 0;
  g_nextElementId = 0;
  g_LayerTargetRoom = -1;
}

// --- finding -----------------------------------------------------------------------------------

int32_t g_LayerTargetRoom = -1;

CRoom* Layer_TargetRoom() {
  if (g_LayerTargetRoom < 0) return g_RunRoom;
  CRoom* live = Room_GetLive(g_LayerTargetRoom);
  if (live != nullptr && live->m_persistent) return live;
  CRoom* record = Room_Find(g_LayerTargetRoom);
  return record != nullptr ? record : g_RunRoom;
}

void Layer_SetTargetRoom(int32_t roomIndex) { g_LayerTargetRoom = roomIndex < 0 ? -1 : roomIndex; }

namespace {
// Layer_FindById in a room there is, in line for the instance paths (every
// instance made, destroyed or moved in depth looks its layer up).
inline CLayer* LayerWithId(CRoom* room, int32_t id) {
  void** found = room->m_layerMap.Find(id);
  return found != nullptr ? static_cast<CLayer*>(*found) : nullptr;
}
}  // namespace

CLayer* Layer_FindById(CRoom* room, int32_t id) {
  if (room == nullptr) return nullptr;
  return LayerWithId(room, id);
}

uint64_t g_LayerNameEdits = 0;

namespace {

bool NameMatches(const char* a, const char* b) {
  while (*a != 0 && *b != 0) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    ++a;
    ++b;
  }
  return *a == 0 && *b == 0;
}

// The answers Layer_FindByName gave lately, a layer or none, each with the very
// text it was asked (the scripts ask for a few layers by name every step, in
// rooms of many unnamed automatic layers). While g_LayerNameEdits holds its
// value no named layer has joined or left a list and no layer has been named,
// so the answer of the walk is the same; a layer found is checked to be the
// room's still and to hold the name it held.
struct NameHint {
  const CRoom* room = nullptr;
  CLayer* layer = nullptr;
  int32_t id = -1;
  const char* layerName = nullptr;  // the layer's name when found
  uint64_t edits = 0;
  char text[32] = {};
};
// A text's place among them: by its length and its first and last bytes.
constexpr uint32_t kNameHints = 16;
NameHint g_NameHints[kNameHints];

NameHint& HintOf(const char* name, size_t length) {
  const uint32_t first = static_cast<unsigned char>(name[0]);
  const uint32_t last = length > 0 ? static_cast<unsigned char>(name[length - 1]) : 0u;
  return g_NameHints[(static_cast<uint32_t>(length) * 7u + first * 3u + last) % kNameHints];
}

}  // namespace

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  if (room == nullptr || name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  NameHint* h = length < sizeof NameHint::text ? &HintOf(name, length) : nullptr;
  if (h != nullptr && h->room == room && h->edits == g_LayerNameEdits && std::memcmp(h->text, name, length + 1) == 0) {
    if (h->layer == nullptr) return nullptr;
    void** found = room->m_layerMap.Find(h->id);
    if (found != nullptr && *found == h->layer && h->layer->m_name == h->layerName) return h->layer;
  }
  CLayer* l = room->m_layersFirst;
  while (l != nullptr && (l->m_name == nullptr || !NameMatches(l->m_name, name))) l = l->m_next;
  if (h != nullptr) {
    h->room = room;
    h->layer = l;
    h->id = l != nullptr ? l->m_id : -1;
    h->layerName = l != nullptr ? l->m_name : nullptr;
    h->edits = g_LayerNameEdits;
    std::memcpy(h->text, name, length + 1);
  }
  return l;
}

namespace {

// The automatic layers the lookups by depth found or made last, a few depths
// at a time (instances are made at one depth and moved to another by their
// create events). An entry is only a hint: it is taken after checking that it
// is still a layer of that room, at that depth, automatic, and the first such
// layer at that depth in the (depth-ordered) list, so no change to the layers
// needs to reach it.
struct AutoLayerHint {
  const CRoom* room = nullptr;
  CLayer* layer = nullptr;
  int32_t depth = 0;
  int32_t id = -1;
};
constexpr uint32_t kAutoLayerHints = 8;
AutoLayerHint g_AutoLayerHints[kAutoLayerHints];

AutoLayerHint& HintFor(int32_t depth) {
  return g_AutoLayerHints[(static_cast<uint32_t>(depth) * 0x9E3779B1u) >> 29];
}

void RememberAutoLayer(const CRoom* room, CLayer* layer) {
  AutoLayerHint& h = HintFor(layer->m_depth);
  h.room = room;
  h.layer = layer;
  h.depth = layer->m_depth;
  h.id = layer->m_id;
}

// In line: every instance made or moved in depth asks it.
[[gnu::always_inline]] inline CLayer* HintedAutoLayer(CRoom* room, int32_t depth) {
  const AutoLayerHint& h = HintFor(depth);
  if (h.room != room || h.depth != depth || h.layer == nullptr) return nullptr;
  void** found = room->m_layerMap.Find(h.id);
  if (found == nullptr || *found != h.layer) return nullptr;
  CLayer* l = h.layer;
  if (l->m_depth != depth || !l->m_autoCreated) return nullptr;
  // The walk from the front would meet an automatic layer of that depth ahead
  // of it (the list is in depth order, so the layers ahead at that depth are
  // the run just before it): the walk decides.
  for (const CLayer* p = l->m_prev; p != nullptr && p->m_depth == depth; p = p->m_prev)
    if (p->m_autoCreated) return nullptr;
  return l;
}

}  // namespace

CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool autoOnly) {
  if (room == nullptr) return nullptr;
  if (autoOnly) {
    if (CLayer* hinted = HintedAutoLayer(room, depth)) return hinted;
  }
  for (CLayer* l = room->m_layersFirst; l != nullptr && l->m_depth <= depth; l = l->m_next) {
    if (l->m_depth == depth && (!autoOnly || l->m_autoCreated)) {
      if (autoOnly) RememberAutoLayer(room, l);
      return l;
    }
  }
  return nullptr;
}

CLayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** layerOut) {
  if (layerOut != nullptr) *layerOut = nullptr;
  if (room == nullptr) return nullptr;
  CLayerElement* e = room->m_elementCache;
  if (e == nullptr || e->m_id != elementId) {
    void** found = room->m_elementMap.Find(elementId);
    e = found != nullptr ? static_cast<CLayerElement*>(*found) : nullptr;
    if (e == nullptr) return nullptr;
    room->m_elementCache = e;
  }
  if (layerOut != nullptr) *layerOut = e->m_layer;
  return e;
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
  if (room == nullptr) return -1;
  void** found = room->m_instanceMap.Find(instanceId);
  if (found == nullptr) return -1;
  auto* e = static_cast<CLayerElement*>(*found);
  return e->m_layer != nullptr ? e->m_layer->m_id : -1;
}

// --- layers --------------------------------------------------------------------------------------

void Layer_InsertByDepth(CRoom* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  CLayer* before = room->m_layersFirst;
  while (before != nullptr && before->m_depth <= layer->m_depth) before = before->m_next;
  LinkLayerBefore(room, before, layer);
  room->m_layerMap.Insert(layer->m_id, layer);
}

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) {
  CLayer* layer = Layer_NewLayer();
  if (layer == nullptr) return nullptr;
  layer->m_id = Layer_NewLayerId();
  layer->m_depth = depth;
  layer->m_name = name != nullptr ? ZRStrDup(name) : nullptr;
  Layer_NoteNamesChanged();
  Layer_InsertByDepth(room, layer);
  return layer;
}

namespace {

// A new automatic layer of that depth with the next layer id, in no room yet;
// null when none can be made (no id taken then).
CLayer* NewAutoLayer(int32_t depth) {
  CLayer* layer = Layer_NewLayer();
  if (layer == nullptr) return nullptr;
  layer->m_id = Layer_NewLayerId();
  layer->m_depth = depth;
  layer->m_autoCreated = true;
  return layer;
}

}  // namespace

CLayer* Layer_CreateAutoAtDepth(CRoom* room, int32_t depth) {
  CLayer* layer = NewAutoLayer(depth);
  if (layer == nullptr) return nullptr;
  Layer_InsertByDepth(room, layer);
  if (room != nullptr) RememberAutoLayer(room, layer);
  return layer;
}

// --- elements ------------------------------------------------------------------------------------

namespace {

// Layer_LinkElement with its layer and element there, in line where an
// instance's element is linked (the kind is then known and the walk for other
// kinds falls away).
[[gnu::always_inline]] inline void LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool append) {
  if (append) {
    LinkTail(layer, element);
  } else if (element->m_kind == kLayerElementInstance) {
    LinkAfter(layer, nullptr, element);
  } else {
    CLayerElement* last = nullptr;
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
      CLayerInstanceElement* ie = AsInstance(e);
      if (ie == nullptr || Deactivated(ie->m_instance)) break;
      last = e;
    }
    LinkAfter(layer, last, element);
  }
  element->m_layer = layer;
  if (room == nullptr) return;
  room->m_elementMap.Insert(element->m_id, element);
  if (CLayerInstanceElement* ie = AsInstance(element)) room->m_instanceMap.Insert(ie->m_instanceId, ie);
}

}  // namespace

void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool append) {
  if (layer == nullptr || element == nullptr) return;
  LinkElement(room, layer, element, append);
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool startNow) {
  if (layer == nullptr || element == nullptr) return -1;
  element->m_id = Layer_NextElementId();
  Layer_LinkElement(room, layer, element, false);
  if (startNow) {
    Layer_StartElement(room, layer, element);
    Layer_NoteEventListsChanged();  // an instance element bound in place, a second one of its instance gone
  }
  return element->m_id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool startNow, bool autoLayer) {
  if (room == nullptr || element == nullptr) return -1;
  CLayer* layer = Layer_FindAtDepth(room, depth, autoLayer);
  if (layer == nullptr) {
    if (!autoLayer) return -1;
    layer = Layer_CreateAutoAtDepth(room, depth);
  }
  return Layer_AddElement(room, layer, element, startNow);
}

// --- instances -----------------------------------------------------------------------------------

namespace {

// Where the walk for an automatic layer may start: from the front, or from a
// layer of the room it is known to pass (`from`, every layer up to it less deep
// than the depth asked) or to stop before (`back`, every layer after it
// deeper), null then the front of the list.
struct WalkStart {
  CLayer* from = nullptr;
  bool back = false;
};

// The automatic layer an instance of that depth goes on, made when there is
// none: Layer_FindAtDepth and Layer_CreateAutoAtDepth in one walk, as the walk
// that finds none stops at the first deeper layer, the one the new layer goes
// in front of. The hint is asked in line (it mostly answers for an instance
// made); the walk is out of line.
CLayer* WalkToAutoLayer(CRoom* room, int32_t depth, WalkStart start);
[[gnu::always_inline]] inline CLayer* AutoLayerFor(CRoom* room, int32_t depth, WalkStart start = {}) {
  if (CLayer* hinted = HintedAutoLayer(room, depth)) return hinted;
  return WalkToAutoLayer(room, depth, start);
}

// The room's list is in depth order (a layer joins it by depth, a change of depth
// moves it, a copy keeps the order of its source), so a walk started at a layer
// on either side of the answer finds what the walk from the front would.
[[gnu::noinline]] CLayer* WalkToAutoLayer(CRoom* room, int32_t depth, WalkStart start) {
  CLayer* l = start.from != nullptr ? start.from->m_next : room->m_layersFirst;
  if (start.back) {
    // Back over the deeper layers to the last one at most that deep; the first
    // automatic one of the run at the depth asked is the answer, else the new
    // layer goes in front of the first deeper one.
    CLayer* deeper = l;
    for (l = start.from; l != nullptr && l->m_depth > depth; l = l->m_prev) deeper = l;
    CLayer* found = nullptr;
    for (; l != nullptr && l->m_depth == depth; l = l->m_prev)
      if (l->m_autoCreated) found = l;
    if (found != nullptr) {
      RememberAutoLayer(room, found);
      return found;
    }
    l = deeper;
  } else {
    for (; l != nullptr && l->m_depth <= depth; l = l->m_next) {
      if (l->m_depth == depth && l->m_autoCreated) {
        RememberAutoLayer(room, l);
        return l;
      }
    }
  }
  CLayer* layer = NewAutoLayer(depth);
  if (layer == nullptr) return nullptr;
  LinkLayerBefore(room, l, layer);
  room->m_layerMap.Insert(layer->m_id, layer);
  RememberAutoLayer(room, layer);
  return layer;
}

}  // namespace

namespace {

// Layer_AddInstanceToLayer with its room, layer and instance there and the
// instance on no layer, in line for Layer_AddInstance (every instance made
// comes this way).
[[gnu::always_inline]] inline void AddToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  void** found = room->m_instanceMap.Find(instance->m_id);
  CLayerInstanceElement* e = found != nullptr ? static_cast<CLayerInstanceElement*>(*found) : nullptr;
  if (e != nullptr && e->m_instance != nullptr) {
    g_MainConsole->Output("Attempting to add instance %d multiple times to a layer\n", instance->m_id);
    return;
  }
  const bool reused = e != nullptr && e->m_layer != nullptr;
  if (!reused) {
    e = static_cast<CLayerInstanceElement*>(Layer_NewElement(kLayerElementInstance));
    if (e == nullptr) return;
    e->m_id = Layer_NextElementId();
    e->m_instanceId = instance->m_id;
  }
  CLayer* home = reused ? e->m_layer : layer;
  BindInstance(e, home, instance);
  instance->m_depth = static_cast<float>(home->m_depth);
  e->m_started = true;
  if (!reused) {
    LinkElement(room, home, e, InDeactivatedList(instance));
  } else if (InDeactivatedList(instance)) {
    Unlink(home, e);
    LinkTail(home, e);
  }
  if (reused) Layer_NoteEventListsChanged();  // bound in place
}

}  // namespace

void Layer_AddInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || instance->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER)) return;
  CLayer* layer = instance->m_layer != -1 ? LayerWithId(room, instance->m_layer) : nullptr;
  if (layer == nullptr) layer = AutoLayerFor(room, static_cast<int32_t>(instance->m_depth));
  if (layer != nullptr) AddToLayer(room, layer, instance);
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr) return;
  if (instance->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER)) return;
  AddToLayer(room, layer, instance);
}

namespace {

// Layer_RemoveInstanceFromLayer with its room, layer and instance there, in
// line for Layer_RemoveInstance (every destroyed instance comes this way).
[[gnu::always_inline]] inline void RemoveFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  // One probe finds the entry and serves its removal.
  const int32_t at = room->m_instanceMap.IndexOf(instance->m_id);
  auto* e = at >= 0 ? static_cast<CLayerInstanceElement*>(room->m_instanceMap.entries[at].value) : nullptr;
  if (e == nullptr) {
    ClearInstanceLayerFields(instance);
    return;
  }
  if (e->m_layer != layer) {
    g_MainConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->m_id,
                          layer->m_id);
    return;
  }
  room->m_elementMap.Remove(e->m_id);
  room->m_instanceMap.RemoveAt(at);
  if (room->m_elementCache == e) room->m_elementCache = nullptr;
  Unlink(layer, e);
  FreeInstanceElement(e);
  ClearInstanceLayerFields(instance);
  if (layer->m_autoCreated && layer->m_elementCount == 0) DropLayer(room, layer);
}

}  // namespace

void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !instance->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER)) return;
  CLayer* layer = LayerWithId(room, instance->m_layer);
  if (layer == nullptr) {
    ClearInstanceLayerFields(instance);
    return;
  }
  RemoveFromLayer(room, layer, instance);
}

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr) return;
  RemoveFromLayer(room, layer, instance);
}

bool Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (layer == nullptr || element == nullptr) return false;
  if (element->m_kind < kLayerElementBackground || element->m_kind > kLayerElementText) {
    ZRError("Trying to remove layer element of unknown type: %d\n", element->m_kind);
    return false;
  }
  if (room != nullptr) {
    room->m_elementMap.Remove(element->m_id);
    if (room->m_elementCache == element) room->m_elementCache = nullptr;
  }
  Layer_StopElement(room, element);
  if (CLayerInstanceElement* ie = AsInstance(element)) {
    if (room != nullptr) {
      void** found = room->m_instanceMap.Find(ie->m_instanceId);
      if (found != nullptr && *found == ie) room->m_instanceMap.Remove(ie->m_instanceId);
    }
  }
  Unlink(layer, element);
  Layer_FreeElement(element);
  return true;
}

void Layer_DetachElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (layer == nullptr || element == nullptr) return;
  if (room != nullptr) {
    room->m_elementMap.Remove(element->m_id);
    if (room->m_elementCache == element) room->m_elementCache = nullptr;
    if (CLayerInstanceElement* ie = AsInstance(element)) {
      void** found = room->m_instanceMap.Find(ie->m_instanceId);
      if (found != nullptr && *found == ie) room->m_instanceMap.Remove(ie->m_instanceId);
    }
  }
  Unlink(layer, element);
  element->m_layer = nullptr;
}

void Layer_DeleteElement(CRoom* room, int32_t elementId, bool deleteEmptyAutoLayer) {
  CLayerElement* e = Layer_FindElement(room, elementId, nullptr);
  if (e == nullptr) return;
  CLayer* layer = e->m_layer;
  Layer_RemoveElement(room, layer, e);
  if (deleteEmptyAutoLayer && layer != nullptr && layer->m_autoCreated && layer->m_elementCount == 0)
    Layer_Delete(room, layer->m_id);
}

void Layer_Delete(CRoom* room, int32_t layerId) {
  CLayer* layer = Layer_FindById(room, layerId);
  if (layer == nullptr || layer->m_deleting) return;
  layer->m_deleting = true;
  while (CLayerElement* e = layer->m_elementsFirst) {
    Layer_RemoveElement(room, layer, e);
    if (layer->m_elementsFirst == e) break;  // refused (an error that returned)
  }
  Layer_FinishDelete(room, layer);
}

void Layer_FinishDelete(CRoom* room, CLayer* layer) {
  room->RemoveEffectLayer(layer->m_id);
  DropLayer(room, layer);
}

// Moves every element of `from` into `into` in three runs that keep the order:
// active instance elements at the front, other elements after the target's last
// active instance element, instance elements of deactivated-list instances in
// front of the target's first such element (or at the end).
static void MergeLayer(CRoom* room, CLayer* from, CLayer* into) {
  auto isActiveInstance = [](CLayerElement* e) {
    CLayerInstanceElement* ie = AsInstance(e);
    return ie != nullptr && !InDeactivatedList(ie->m_instance);
  };
  auto isDeactInstance = [](CLayerElement* e) {
    CLayerInstanceElement* ie = AsInstance(e);
    return ie != nullptr && InDeactivatedList(ie->m_instance);
  };
  // Run 1: active instance elements, in order, to the front.
  CLayerElement* after = nullptr;
  for (CLayerElement* e = from->m_elementsFirst; e != nullptr;) {
    CLayerElement* next = e->m_next;
    if (isActiveInstance(e)) {
      Unlink(from, e);
      LinkAfter(into, after, e);
      after = e;
    }
    e = next;
  }
  // Run 2: other elements after the last active instance element.
  after = nullptr;
  for (CLayerElement* e = into->m_elementsFirst; e != nullptr && isActiveInstance(e); e = e->m_next) after = e;
  for (CLayerElement* e = from->m_elementsFirst; e != nullptr;) {
    CLayerElement* next = e->m_next;
    if (!isDeactInstance(e)) {
      Unlink(from, e);
      LinkAfter(into, after, e);
      after = e;
    }
    e = next;
  }
  // Run 3: deactivated-list instance elements before the target's first one.
  CLayerElement* firstDeact = nullptr;
  for (CLayerElement* e = into->m_elementsLast; e != nullptr && isDeactInstance(e); e = e->m_prev) firstDeact = e;
  after = firstDeact != nullptr ? firstDeact->m_prev : into->m_elementsLast;
  while (CLayerElement* e = from->m_elementsFirst) {
    Unlink(from, e);
    LinkAfter(into, after, e);
    after = e;
  }
  for (CLayerElement* e = into->m_elementsFirst; e != nullptr; e = e->m_next) {
    e->m_layer = into;
    if (CLayerInstanceElement* ie = AsInstance(e)) {
      if (ie->m_instance != nullptr) ie->m_instance->m_layer = into->m_id;
    }
  }
  DropLayer(room, from);
}

void Layer_ChangeDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
  if (room == nullptr || layer == nullptr || layer->m_depth == depth) return;
  const bool smaller = depth < layer->m_depth;
  layer->m_depth = depth;
  const bool canMerge = merge && layer->m_autoCreated;
  CLayer* target = nullptr;
  if (smaller) {
    CLayer* p = layer->m_prev;
    for (; p != nullptr && p->m_depth >= depth; p = p->m_prev) {
      if (canMerge && target == nullptr && p->m_autoCreated && p->m_depth == depth) target = p;
    }
    if (target != nullptr) return MergeLayer(room, layer, target);
    if (layer->m_prev == p) return;  // already right behind it
    UnlinkLayer(room, layer);
    LinkLayerBefore(room, p != nullptr ? p->m_next : room->m_layersFirst, layer);
  } else {
    CLayer* p = layer->m_next;
    for (; p != nullptr && p->m_depth <= depth; p = p->m_next) {
      if (canMerge && target == nullptr && p->m_autoCreated && p->m_depth == depth) target = p;
    }
    if (target != nullptr) return MergeLayer(room, layer, target);
    if (layer->m_next == p) return;
    UnlinkLayer(room, layer);
    LinkLayerBefore(room, p, layer);
  }
}

namespace {

// An instance's element taken off its layer and put on the automatic layer of
// the instance's depth, as its removal and a new addition would leave them: the
// element leaves its layer (an automatic layer left empty goes), a fresh element
// with the next element id joins the new layer. The record is the one the pool
// would give back straight away, so it is kept, and with it the instance map's
// entry, which would be removed and entered again with the same key and record.
void MoveInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* e, CInstance* instance) {
  room->m_elementMap.Remove(e->m_id);
  if (room->m_elementCache == e) room->m_elementCache = nullptr;
  Unlink(layer, e);
  ClearInstanceLayerFields(instance);
  // The walk for the new depth starts where the instance was: forward when it
  // goes deeper, back when it comes forward; from the layer ahead of the one it
  // left when that one goes.
  const int32_t depth = static_cast<int32_t>(instance->m_depth);
  WalkStart start{layer, depth < layer->m_depth};
  if (layer->m_autoCreated && layer->m_elementCount == 0) {
    start.from = layer->m_prev;
    DropLayer(room, layer);
  }
  CLayer* home = AutoLayerFor(room, depth, start);
  if (home == nullptr) {  // no layer could be made: as a removal, the instance is on none
    room->m_instanceMap.Remove(instance->m_id);
    Layer_FreeElement(e);
    return;
  }
  new (e) CLayerInstanceElement();
  e->m_kind = kLayerElementInstance;
  e->m_id = Layer_NextElementId();
  e->m_instanceId = instance->m_id;
  BindInstance(e, home, instance);
  instance->m_depth = static_cast<float>(home->m_depth);
  e->m_started = true;
  if (InDeactivatedList(instance))
    LinkTail(home, e);
  else
    LinkAfter(home, nullptr, e);
  e->m_layer = home;
  room->m_elementMap.Insert(e->m_id, e);
}

}  // namespace

void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !instance->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER)) return;
  const int32_t depth = static_cast<int32_t>(instance->m_depth);
  CLayer* layer = LayerWithId(room, instance->m_layer);
  if (layer != nullptr) {
    if (layer->m_depth == depth) return;
    void** found = room->m_instanceMap.Find(instance->m_id);
    CLayerElement* e = found != nullptr ? static_cast<CLayerElement*>(*found) : nullptr;
    if (std::fabs(instance->m_depth - static_cast<float>(layer->m_depth)) < 20.0f && layer->m_autoCreated &&
        e != nullptr && layer->m_elementsFirst == e && layer->m_elementCount == 1) {
      Layer_ChangeDepth(room, layer, depth, true);
      return;
    }
    if (e != nullptr && e->m_layer == layer && e->m_kind == kLayerElementInstance) {
      MoveInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(e), instance);
      return;
    }
    Layer_RemoveInstanceFromLayer(room, layer, instance);
  }
  ClearInstanceLayerFields(instance);
  Layer_AddInstance(room, instance);
}

void Layer_ReorderInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr) return;
  void** found = room->m_instanceMap.Find(instance->m_id);
  auto* e = found != nullptr ? static_cast<CLayerElement*>(*found) : nullptr;
  if (e == nullptr || e->m_layer == nullptr) return;
  CLayer* layer = e->m_layer;
  Unlink(layer, e);
  if (Deactivated(instance)) LinkTail(layer, e);
  else LinkAfter(layer, nullptr, e);
}

void Layer_ClearRoom(CRoom* room) {
  if (room == nullptr) return;
  while (CLayer* layer = room->m_layersFirst) {
    while (CLayerElement* e = layer->m_elementsFirst) {
      Layer_RemoveElement(room, layer, e);
      if (layer->m_elementsFirst == e) {  // refused: drop it anyway
        Unlink(layer, e);
        Layer_FreeElement(e);
      }
    }
    UnlinkLayer(room, layer);
    Layer_Free(layer, true);
  }
  room->m_layersFirst = room->m_layersLast = nullptr;
  Layer_NoteNamesChanged();
  room->m_layerCount = 0;
  room->m_layerMap.Destroy();
  room->m_instanceMap.Destroy();
  room->m_elementMap.Destroy();
  room->m_elementCache = nullptr;
}
