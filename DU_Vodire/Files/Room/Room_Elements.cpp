// Layer elements in the running room: starting and stopping their run-time side,
// the room's end, layer scripts and effects with the collector proxy that keeps
// their values alive, and the shared instance layer scripts run on. The room's
// start, where the particle-system elements of the room's data make their
// systems, is the live rooms' (Room_LiveLayers.cpp).
//
// Sequence elements get their run-time side from the sequence subsystem through
// its plug-in (without it, a sequence element cannot start and reports so).
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

LayerSequenceHooks g_LayerSequenceHooks;

namespace {

// Keeps what a layer's scripts and effect reference alive for the collector.
struct Layer_GCProxy : ZRObjectBase {
  explicit Layer_GCProxy(CLayer* layer) : ZRObjectBase(0, VALUE_UNSET), m_layer(layer) {
    m_objectKind = OBJECT_KIND_CONTAINER;
    ObjectGC_Register(this);
    GC_AddGlobalObject(this);
  }
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override {
    if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
    if (m_layer != nullptr) {
      MarkOne(&m_layer->m_beginScript);
      MarkOne(&m_layer->m_endScript);
      MarkOne(&m_layer->m_effect);
    }
    return true;
  }
  void Free(bool keepSmallMap) override {
    FreeMembers(keepSmallMap, nullptr);
    delete this;
  }
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override {
    FreeMembers(keepSmallMap, batch);
    delete this;
  }
  void MarkOne(const RValue* v) {
    if (!RValue_HoldsObjectKind(v->kind & KIND_MASK)) return;
    RValue c = *v;
    c.kind &= KIND_MASK;
    RValue_MarkReferenced(&c, this);
  }
  CLayer* m_layer;
};

CInstance* g_scriptInstance = nullptr;

// The instance of an id in the world index, null when there is none or it was destroyed.
CInstance* FindInstance(int32_t id) {
  CInstance* i = Instance_Find(id);
  return i != nullptr && !i->HasFlag(INSTANCE_FLAG_DESTROYED) ? i : nullptr;
}

// Stores a counted copy of `value` in `slot` with the layer's proxy as the
// container the write barrier sees.
void StoreValue(CLayer* layer, RValue* slot, const RValue* value) {
  if (slot == value) return;
  const RValue tmp = *value;
  const bool push = layer->m_gcProxy != nullptr;
  if (push) GC_PushContainer(layer->m_gcProxy);
  RValue_Free(slot);
  RValue_Copy(slot, &tmp);
  if (push) GC_PopContainers(1);
}

bool ValidScript(const RValue& v) {
  const uint32_t kind = RValue_Kind(v);
  if (kind == VALUE_OBJECT) return v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_FUNCTION;
  if (kind == VALUE_REF) return true;
  if (!RValue_IsNumericKind(kind)) return false;
  double d = 0.0;
  switch (kind) {
    case VALUE_INT32: d = v.v32; break;
    case VALUE_INT64: d = static_cast<double>(v.v64); break;
    default: d = v.val; break;
  }
  return d >= 0.0;
}

// Script_CheckReference: numbers, method values and script references pass.
bool CheckScriptValue(const RValue* value, const char* name) {
  const uint32_t kind = RValue_Kind(*value);
  if (RValue_IsNumericKind(kind) || kind == VALUE_REF ||
      (kind == VALUE_OBJECT && value->pObj != nullptr && value->pObj->m_objectKind == OBJECT_KIND_FUNCTION)) {
    return true;
  }
  ZRError("%s :: invalid script reference", name);
  return false;
}

void SetScript(CLayer* layer, RValue* slot, const RValue* value, const char* name) {
  if (layer == nullptr || value == nullptr) return;
  if (!CheckScriptValue(value, name) && !g_ErrorsSuppressed) return;
  if (RValue_Kind(*value) == VALUE_OBJECT && layer->m_gcProxy == nullptr) layer->m_gcProxy = new Layer_GCProxy(layer);
  StoreValue(layer, slot, value);
}

CLayerInstanceElement* AsInstance(CLayerElement* e) {
  return (e != nullptr && e->m_kind == kLayerElementInstance) ? static_cast<CLayerInstanceElement*>(e) : nullptr;
}

void StartLegacyTiles(CLayerOldTilemapElement* e) {
  const int32_t count = e->m_source != nullptr ? e->m_source->count : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i % TileBlock::kTiles == 0) {
      TileBlock* b = Layer_NewTileBlock();
      if (b == nullptr) break;
      b->prev = e->m_blockTail;
      if (e->m_blockTail != nullptr) e->m_blockTail->next = b;
      else e->m_blockHead = b;
      e->m_blockTail = b;
      ++e->m_blockCount;
    }
    const LegacyTileSource::Tile& s = e->m_source->tiles[i];
    TileBlock* b = e->m_blockTail;
    LegacyTile& t = b->tiles[i % TileBlock::kTiles];
    t.x = static_cast<float>(s.x);
    t.y = static_cast<float>(s.y);
    t.depth = static_cast<float>(s.depth);
    t.backgroundIndex = s.backgroundIndex;
    t.sourceX = s.sourceX;
    t.sourceY = s.sourceY;
    t.width = s.width;
    t.height = s.height;
    t.id = s.id;
    t.xscale = s.xscale;
    t.yscale = s.yscale;
    t.blend = s.colour & 0xFFFFFFu;
    t.alpha = static_cast<float>(s.colour >> 24) / 255.0f;
    t.visible = true;
    ++b->used;
  }
  e->m_tileCount = count;
}

}  // namespace

void Layer_DetachGCProxy(CLayer* layer) {
  if (layer == nullptr || layer->m_gcProxy == nullptr) return;
  static_cast<Layer_GCProxy*>(layer->m_gcProxy)->m_layer = nullptr;
  GC_RemoveGlobalObject(layer->m_gcProxy);
  layer->m_gcProxy = nullptr;
}

// --- start and stop ----------------------------------------------------------------------

void Layer_StartElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (room == nullptr || layer == nullptr || element == nullptr || element->m_started) return;
  switch (element->m_kind) {
    case kLayerElementInstance: {
      auto* e = static_cast<CLayerInstanceElement*>(element);
      if (e->m_instanceId < 0) return;
      CInstance* inst = FindInstance(e->m_instanceId);
      if (inst == nullptr) return;
      if (inst->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER)) {
        // A second element bound to the instance on its current layer goes.
        if (CLayer* other = Layer_FindById(room, inst->m_layer)) {
          for (CLayerElement* o = other->m_elementsFirst; o != nullptr; o = o->m_next) {
            CLayerInstanceElement* oi = AsInstance(o);
            if (oi == nullptr || oi == e || oi->m_instance != inst) continue;
            if (o->m_prev != nullptr) o->m_prev->m_next = o->m_next;
            else other->m_elementsFirst = o->m_next;
            if (o->m_next != nullptr) o->m_next->m_prev = o->m_prev;
            else other->m_elementsLast = o->m_prev;
            --other->m_elementCount;
            room->m_elementMap.Remove(o->m_id);
            if (room->m_elementCache == o) room->m_elementCache = nullptr;
            void** mapped = room->m_instanceMap.Find(inst->m_id);
            if (mapped != nullptr && *mapped == o) room->m_instanceMap.Remove(inst->m_id);
            Layer_FreeElement(o);
            break;
          }
        }
      }
      e->m_instance = inst;
      inst->m_instanceFlags |= LAYER_INSTANCE_FLAG_ON_LAYER;
      inst->SetFlag(LAYER_INSTANCE_FLAG_NOT_WORLD_SPACE, layer->m_space != kLayerSpaceWorld);
      inst->SetFlag(LAYER_INSTANCE_FLAG_GUI_SPACE, layer->m_space == kLayerSpaceGUI);
      inst->m_layer = layer->m_id;
      room->m_instanceMap.Insert(inst->m_id, e);
      e->m_started = true;
      return;
    }
    case kLayerElementOldTilemap:
      StartLegacyTiles(static_cast<CLayerOldTilemapElement*>(element));
      element->m_started = true;
      return;
    case kLayerElementParticle:
      // Made at run time, a particle element comes with its system (the particles
      // library makes both); those of the room's data get theirs when the live
      // room starts (Layer_StartRoom).
      element->m_started = true;
      return;
    case kLayerElementSequence:
      if (g_LayerSequenceHooks.start == nullptr) {
        g_MainConsole->Output("Couldn't create new sequence instance for layer element\n");
        return;
      }
      if (g_LayerSequenceHooks.start(room, layer, static_cast<CLayerSequenceElement*>(element)))
        element->m_started = true;
      return;
    default:
      element->m_started = true;
      return;
  }
}

void Layer_StopElement(CRoom* room, CLayerElement* element) {
  if (element == nullptr || !element->m_started) return;
  element->m_started = false;
  switch (element->m_kind) {
    case kLayerElementInstance: {
      auto* e = static_cast<CLayerInstanceElement*>(element);
      // The bound instance first: a persistent room's instances have left the id
      // table when its elements stop, and they too leave their layer.
      CInstance* inst = e->m_instance != nullptr ? e->m_instance : FindInstance(e->m_instanceId);
      if (inst != nullptr) {
        inst->m_instanceFlags &= ~(LAYER_INSTANCE_FLAG_ON_LAYER | LAYER_INSTANCE_FLAG_NOT_WORLD_SPACE |
                                   LAYER_INSTANCE_FLAG_GUI_SPACE);
        inst->m_layer = -1;
      }
      e->m_instance = nullptr;
      return;
    }
    case kLayerElementOldTilemap: {
      auto* e = static_cast<CLayerOldTilemapElement*>(element);
      for (TileBlock* b = e->m_blockHead; b != nullptr;) {
        TileBlock* next = b->next;
        Layer_FreeTileBlock(b);
        b = next;
      }
      e->m_blockHead = e->m_blockTail = nullptr;
      e->m_blockCount = 0;
      return;
    }
    case kLayerElementSequence: {
      auto* e = static_cast<CLayerSequenceElement*>(element);
      if (room != nullptr) room->RemoveSequenceElement(e->m_id);
      if (g_LayerSequenceHooks.stop != nullptr) g_LayerSequenceHooks.stop(room, e);
      e->m_instanceId = -1;
      return;
    }
    default: return;
  }
}

void Layer_EndRoom(CRoom* room) {
  if (room != nullptr) {
    for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) {
      for (CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) Layer_StopElement(room, e);
    }
  }
  if (g_scriptInstance != nullptr) {
    CInstance* inst = g_scriptInstance;
    g_scriptInstance = nullptr;
    GC_RemoveGlobalObject(inst);
    if (!GC_IsEnabled()) delete inst;  // otherwise the collector frees it once unreferenced
  }
}

// --- scripts and effects --------------------------------------------------------------------

void Layer_SetBeginScript(CLayer* layer, const RValue* value) {
  SetScript(layer, &layer->m_beginScript, value, "layer_script_begin");
}

void Layer_SetEndScript(CLayer* layer, const RValue* value) {
  SetScript(layer, &layer->m_endScript, value, "layer_script_end");
}

void Layer_SetEffect(CLayer* layer, const RValue* value) {
  if (layer == nullptr || value == nullptr) return;
  if (RValue_Kind(*value) == VALUE_OBJECT && layer->m_gcProxy == nullptr) layer->m_gcProxy = new Layer_GCProxy(layer);
  StoreValue(layer, &layer->m_effect, value);
}

bool Layer_HasBeginScript(const CLayer* layer) { return layer != nullptr && ValidScript(layer->m_beginScript); }
bool Layer_HasEndScript(const CLayer* layer) { return layer != nullptr && ValidScript(layer->m_endScript); }

CInstance* Layer_ScriptInstance() { return g_scriptInstance; }

void Layer_AdoptScriptInstance(CInstance* instance) {
  // Kept alive by the keep-alive container until the room ends: only this
  // pointer refers to it, which the collector does not see.
  g_scriptInstance = instance;
  if (instance != nullptr) GC_AddGlobalObject(instance);
}
