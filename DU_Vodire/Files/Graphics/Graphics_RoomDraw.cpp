#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Function/Function_LayerTile.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Function/Function_System.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_EventCode.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"

void (*g_RoomDrawTrace)(const char* what, int32_t number) = nullptr;

namespace {

// The room keeps its layers in increasing depth; every walk here goes from the
// deepest layer to the nearest, so that nearer layers draw over deeper ones.

// Set once any layer script has run: from then on every draw event walks the
// layers and runs their scripts.
bool g_LayerScriptsRan = false;

inline void Trace(const char* what, int32_t number) {
  if (g_RoomDrawTrace != nullptr) g_RoomDrawTrace(what, number);
}

constexpr uint32_t kDrawPassMask = 0x100013;  // destroyed, deactivated, bit 20, visible
constexpr uint32_t kDrawPassWant = 0x10;      // visible only

inline bool TakesPart(const CInstance* i) { return (i->m_instanceFlags & kDrawPassMask) == kDrawPassWant; }

inline void SetLayerDepth(const CLayer* layer) {
  // layer_force_draw_depth makes every layer draw at one depth.
  // A layer's own depth is clamped to the range the 2-D projection shows (its
  // eye stands at -16000): a layer at -99999 would otherwise draw behind the eye.
  if (Layer_IsDrawDepthForced()) {
    g_DrawState.depth = Layer_ForcedDrawDepth();
  } else {
    g_DrawState.depth = std::clamp(static_cast<float>(layer->m_depth), -16000.0f, 16000.0f);
  }
}

// GUI-space layers (space 2) draw in the view's port space.
void BeginGUISpace(CLayer* layer) {
  if (layer->m_space != kLayerSpaceViewport) return;
  const GR_D3D_Viewport vp = GR_D3D_GetViewPort();
  layer->m_savedViewport[0] = static_cast<int32_t>(vp.x);
  layer->m_savedViewport[1] = static_cast<int32_t>(vp.y);
  layer->m_savedViewport[2] = static_cast<int32_t>(vp.width);
  layer->m_savedViewport[3] = static_cast<int32_t>(vp.height);
  CCamera* active = g_CM.GetActiveCamera();
  layer->m_savedCamera = active != nullptr ? active->GetID() : -1;
  GR_D3D_FlushBatch();
  GR_View_SetupDefaultCamera(0, 0, static_cast<float>(vp.width), static_cast<float>(vp.height), 0);
}

void EndGUISpace(CLayer* layer) {
  if (layer->m_space != kLayerSpaceViewport) return;
  GR_D3D_FlushBatch();
  CCamera* camera = g_CM.GetCamera(layer->m_savedCamera);
  g_CM.SetActiveCameraPtr(camera);
  if (camera != nullptr) camera->ApplyMatrices();
}

// The layer's filter or effect around its drawing ("layer_begin" and "layer_end").
// The end always goes through: a layer drawn into a filter's surface is finished
// even when its scripts took the filter away meanwhile.
[[gnu::always_inline]] inline void CallEffect(CLayer* layer, bool begin, int32_t type, int32_t number) {
  if (!begin) {
    // With no effect open and none set on the layer (an effect is an object
    // value) the end has nothing to close: the usual layer.
    if (g_OpenFX == nullptr && (!layer->m_effectEnabled || RValue_Kind(layer->m_effect) != VALUE_OBJECT)) return;
    FX_LayerEnd(layer, type, number);
    return;
  }
  if (layer->m_effect.kind == VALUE_UNDEFINED || !layer->m_effectEnabled) return;
  FX_LayerBegin(layer, type, number);
}

// CObject::HasEvent for one event asked of many objects, its place in the
// objects' event bits worked out once: an object with an event index has the
// handler exactly when its bit is set (CObject::IndexEvents), as FindEvent
// answers; one without an index, or an event beyond the bits, asks HasEvent.
struct EventAsked {
  EventAsked(int32_t type, int32_t number)
      : type(type), number(number),
        inBits(static_cast<uint32_t>(type) < static_cast<uint32_t>(kEventTypeCount) &&
               static_cast<uint32_t>(number) < static_cast<uint32_t>(kEventSubtypeCount)),
        word(inBits ? static_cast<uint32_t>(number) >> 6 : 0), bit(uint64_t{1} << (number & 63)) {}
  bool Of(const CObject* o) const {
    if (inBits && !o->eventIndex.empty()) return (o->eventSubtypes[type][word] & bit) != 0;
    return o->HasEvent(type, number);
  }
  int32_t type, number;
  bool inBits;
  uint32_t word;
  uint64_t bit;
};

// Layers whose instances have the event: walks the elements at the head of the
// layer (instances come first, deactivated ones last), from `from` on.
void FireOnLayerFrom(CLayerElement* from, const EventAsked& event, EventRun& run) {
  for (CLayerElement* e = from; e != nullptr; e = e->m_next) {
    if (e->m_kind != kLayerElementInstance) break;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
    if (inst == nullptr) continue;
    if ((inst->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) break;
    if (!TakesPart(inst) || inst->m_object == nullptr || !event.Of(inst->m_object)) continue;
    run.Perform(inst);
  }
}

// The instances the draw events other than the plain draw may reach, kept per
// layer (CLayer::m_drawList): most instances have none of those events, and each
// such event walked them all. A layer's list holds the instance elements at its
// head (up to the element that ends a walk there: one not an instance, or a
// deactivated instance) whose object has a draw event numbered 1 to 127, or has
// no event index to tell. It is made again once an element is linked into or
// unlinked from the layer (CLayer::m_elementEdits), g_LayerEventListsVersion
// moves or a room starts. A listed element's instance, its flags and its event
// are read again when it fires, as the walk reads them; an element left out is
// one such a walk skips.
constexpr int32_t kDrawListNotMade = -1, kDrawListTooLong = -2;

// Whether an event is one the lists cover: a draw event numbered 1 to 127.
inline bool ListsCover(const EventAsked& event) {
  return event.type == 8 && event.number > kDrawEventDraw && event.number < 128;
}

inline bool EndsWalk(const CLayerElement* e) {
  if (e->m_kind != kLayerElementInstance) return true;
  const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->m_instance;
  return inst != nullptr && (inst->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
}

// An instance element a covered event may fire (one that does not end the walk).
inline bool MayFire(const CLayerElement* e) {
  const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->m_instance;
  if (inst == nullptr || inst->m_object == nullptr) return false;
  const CObject* o = inst->m_object;
  return o->eventIndex.empty() || (o->eventSubtypes[8][0] & ~uint64_t{1}) != 0 || o->eventSubtypes[8][1] != 0;
}

void MakeDrawList(CLayer* layer) {
  layer->m_drawListVersion = g_LayerEventListsVersion;
  layer->m_drawListEdits = layer->m_elementEdits;
  layer->m_drawListStop = nullptr;
  int32_t n = 0;
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (EndsWalk(e)) {
      layer->m_drawListStop = e;
      break;
    }
    if (!MayFire(e)) continue;
    if (n == CLayer::kDrawListMost) {
      layer->m_drawListCount = kDrawListTooLong;
      return;
    }
    layer->m_drawList[n++] = static_cast<CLayerInstanceElement*>(e);
  }
  layer->m_drawListCount = n;
}

uint64_t g_SeenRoomStarts = 0;

// FireOnLayerFrom(layer->m_elementsFirst, event), through the layer's list when
// the event is one it covers. The run (of the event) is left open.
void FireOnLayer(CLayer* layer, const EventAsked& event, EventRun& run) {
  if (!ListsCover(event) || !g_ActivationList.empty()) {
    FireOnLayerFrom(layer->m_elementsFirst, event, run);
    return;
  }
  if (layer->m_drawListVersion != g_LayerEventListsVersion || layer->m_drawListEdits != layer->m_elementEdits ||
      layer->m_drawListCount == kDrawListNotMade)
    MakeDrawList(layer);
  if (layer->m_drawListCount == kDrawListTooLong) {
    FireOnLayerFrom(layer->m_elementsFirst, event, run);
    return;
  }
  const uint64_t version = g_LayerEventListsVersion, edits = layer->m_elementEdits;
  for (int32_t k = 0; k < layer->m_drawListCount; ++k) {
    CLayerInstanceElement* e = layer->m_drawList[k];
    CInstance* inst = e->m_instance;
    if (inst == nullptr) continue;
    if ((inst->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) return;
    if (!TakesPart(inst) || inst->m_object == nullptr || !event.Of(inst->m_object)) continue;
    run.Perform(inst);
    // The event changed the layers or the world under the list: the walk goes on
    // from there as it would without one.
    if (g_LayerEventListsVersion != version || layer->m_elementEdits != edits || !g_ActivationList.empty()) {
      FireOnLayerFrom(e->m_next, event, run);
      return;
    }
  }
  // The walk ended at the stop when the list was made; an instance there since
  // activated or let go no longer ends it.
  if (CLayerElement* stop = layer->m_drawListStop; stop != nullptr && !EndsWalk(stop))
    FireOnLayerFrom(stop, event, run);
}

// The selection shared by draw events: 0 nothing to do, 1 a single instance, 2 the layer walk.
int32_t SelectPass(int32_t type, int32_t number, CInstance** single) {
  *single = nullptr;
  if (g_LayerScriptsRan) return 2;
  const ObjectEventList& list = ObjectLists_Get(type, number);
  if (list.count == 0 || list.objects.empty()) return 0;
  bool work = false;
  for (int32_t index : list.objects) {
    CObject* o = ObjectTable_Find(index);
    if (o == nullptr || o->instances.head == nullptr) continue;
    CInstance* first = o->instances.head->instance;
    if (first != nullptr && (first->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_ROLLBACK_DESTROYED)) == 0) {
      work = true;
      if (list.objects.size() == 1 && o->instances.count == 1) {
        *single = first;
        return 1;
      }
      break;
    }
  }
  return work ? 2 : 0;
}

// Whether a layer's begin or end script is none (unset, or -1 as a layer starts
// with): Layer_RunScript returns at once for those, so the draw passes skip the call.
inline bool NoLayerScript(const RValue& script) {
  return script.kind == VALUE_UNDEFINED || (script.kind == VALUE_REAL && script.val == -1.0) ||
         (script.kind == VALUE_INT32 && script.v32 == -1);
}

// The layer's shader around its drawing (shader_set / shader_reset).
inline void SetLayerShader(const CLayer* layer) {
  if (layer->m_shader != -1) GR_Shader_Set(layer->m_shader);
}
inline void ResetLayerShader(const CLayer* layer) {
  if (layer->m_shader != -1) GR_Shader_Reset();
}

void ClearWindow() { GR_Draw_ClearAlpha(g_RoomDraw.windowColour, 1.0f); }

}  // namespace

bool RoomDraw_TakesPart(const CInstance* i) { return TakesPart(i); }

// ------------------------------------------------------------------ layer scripts

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t number) {
  if (script == nullptr) return;
  if (script->kind == VALUE_UNDEFINED) return;
  // No script (-1, what a layer starts with): the same early return as below,
  // without the event scope and the number reader.
  if ((script->kind == VALUE_REAL && script->val == -1.0) || (script->kind == VALUE_INT32 && script->v32 == -1)) return;
  EventScope scope(type, number, layerId);
  if (script->kind == VALUE_OBJECT) {
    g_LayerScriptsRan = true;
    RValue result;
    RValue_InitUnset(&result);
    RValue callee = *script;
    Method_CallCallback(g_GlobalStruct, &result, &callee, 0, nullptr);
    RValue_Free(&result);
    return;
  }
  RValue copy = *script;
  int32_t id = ZRGetInt32(&copy, 0);
  if (id == -1) return;
  CInstance* inst = Layer_GetScriptInstance();
  if (inst == nullptr) return;
  g_LayerScriptsRan = true;
  inst->m_instanceFlags |= LAYER_INSTANCE_FLAG_ON_LAYER;
  inst->m_layer = layerId;
  if (id < 100000) id += 100000;
  RValue result;
  RValue_InitUnset(&result);
  Script_CallById(id, inst, inst, 0, &result, nullptr);
  RValue_Free(&result);
  inst->m_instanceFlags &= ~LAYER_INSTANCE_FLAG_ON_LAYER;
  inst->m_layer = -1;
}

// ------------------------------------------------------------------ layer walk

bool RoomDraw_TileVisible(const RoomCullRect& cull, float x, float y, float width, float height) {
  const float x2 = x + width, y2 = y + height;
  return cull.right >= std::min(x, x2) && cull.bottom >= std::min(y, y2) && std::max(x, x2) >= cull.left &&
         std::max(y, y2) >= cull.top;
}

void Layer_DrawBackground(const RoomCullRect& cull, CLayer* layer, CLayerElement* element) {
  const BackgroundSettings* b = static_cast<CLayerBackgroundElement*>(element)->m_settings;
  if (b == nullptr || !b->visible) return;
  if (CSprite* sprite = Sprite_Get(b->spriteIndex)) {
    float xs = b->xscale, ys = b->yscale;
    if (b->stretch && g_RunRoom != nullptr) {
      xs = static_cast<float>(g_RunRoom->m_width) / static_cast<float>(std::max(1, sprite->width));
      ys = static_cast<float>(g_RunRoom->m_height) / static_cast<float>(std::max(1, sprite->height));
    }
    if (sprite->nineSlice != nullptr && sprite->nineSlice->enabled) {
      ZRError("Background can't draw sprites that have nine-slice drawing enabled\n");
      return;
    }
    const int32_t ox = sprite->xorigin, oy = sprite->yorigin;
    sprite->xorigin = sprite->yorigin = 0;
    sprite->DrawTiled(std::trunc(b->imageIndex), layer->m_xoffset, layer->m_yoffset, xs, ys, b->tileH, b->tileV,
                      cull.left, cull.top, cull.right - cull.left, cull.bottom - cull.top, b->blend, b->alpha);
    sprite->xorigin = ox;
    sprite->yorigin = oy;
    return;
  }
  // No sprite: a plain colour over the whole bound target.
  float world[16], view[16], proj[16], identity[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  GR_D3D_GetMatrix(kMatrixView, view);
  GR_D3D_GetMatrix(kMatrixProjection, proj);
  Matrix_Identity(identity);
  GR_D3D_SetMatrices(identity, identity, identity);
  g_RenderStateManager.PushStates();
  g_RenderStateManager.SetRenderState(eRS_CullMode, 0);
  g_RenderStateManager.SetRenderState(eRS_FogEnable, 0);
  const float a = b->alpha * 255.0f;
  const uint32_t alphaByte = a >= 255.0f ? 255u : (a <= 0.0f ? 0u : static_cast<uint32_t>(a));
  const uint32_t colour = (b->blend & 0xFFFFFF) | alphaByte << 24;
  const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  if (GR_Shader_Pending() != nullptr && GR_D3D_WhiteTexture != nullptr) {
    // A shader may read texture coordinates: it gets them over the whole target,
    // on the white texture.
    if (auto* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleStrip, GR_D3D_WhiteTexture, 4)) {
      for (int k = 0; k < 4; ++k) {
        v[k] = VertexTex{(xy[k][0] + 1.0f) * 0.5f, (xy[k][1] + 1.0f) * 0.5f, colour, xy[k][0], xy[k][1], 1.0f};
      }
    }
  } else if (auto* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleStrip, nullptr, 4)) {
    for (int k = 0; k < 4; ++k) v[k] = VertexPC{xy[k][0], xy[k][1], 1.0f, colour};
  }
  GR_D3D_FlushBatch();
  GR_D3D_SetMatrices(world, view, proj);
  g_RenderStateManager.PopStates(true);
}

void Room_DrawLayers(const RoomCullRect& cull, int32_t mask) {
  CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  Trace("layers", mask);
  if (room->m_layersFirst == nullptr) {
    GR_D3D_FlushBatch();
    return;
  }
  const EventAsked drawEvent(8, kDrawEventDraw);
  // The run is closed before anything but a draw event runs.
  EventRun run(8, kDrawEventDraw);
  for (CLayer* layer = room->m_layersLast; layer != nullptr; layer = layer->m_prev) {
    if (!layer->m_visible || (layer->m_space & mask) == 0) continue;
    SetLayerDepth(layer);
    BeginGUISpace(layer);
    CallEffect(layer, true, 8, 0);
    SetLayerShader(layer);
    if (!NoLayerScript(layer->m_beginScript)) Layer_RunScript(layer->m_id, &layer->m_beginScript, 8, 0);
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
      if (e->m_kind != kLayerElementInstance) run.Close();
      switch (e->m_kind) {
        case kLayerElementBackground:
          Layer_DrawBackground(cull, layer, e);
          break;
        case kLayerElementInstance: {
          CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
          if (inst == nullptr) break;
          if ((inst->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) goto layer_done;
          if (!TakesPart(inst) || inst->m_object == nullptr) break;
          if ((inst->m_instanceFlags & 0x1800000u) == 0x1800000u) break;
          if (drawEvent.Of(inst->m_object)) {
            // A skeleton sprite the event draws shows this instance's own state.
            CInstance* const saved = g_SkeletonDrawingInstance;
            g_SkeletonDrawingInstance = inst;
            run.Perform(inst);
            g_SkeletonDrawingInstance = saved;
          } else if (CSprite* sprite = Sprite_Get(inst->m_spriteIndex)) {
            run.Close();
            if (inst->HasFlag(INSTANCE_FLAG_SIMPLE_DRAW)) {
              sprite->DrawInstanceSimple(inst);
            } else {
              sprite->DrawInstance(inst);
            }
          }
          break;
        }
        case kLayerElementOldTilemap: {
          auto* list = static_cast<CLayerOldTilemapElement*>(e);
          for (TileBlock* block = list->m_blockHead; block != nullptr; block = block->next) {
            for (int32_t k = 0; k < block->used; ++k) {
              const LegacyTile& t = block->tiles[k];
              if (!t.visible) continue;
              CSprite* sprite = Sprite_Get(t.backgroundIndex);
              if (sprite == nullptr) continue;
              if (!RoomDraw_TileVisible(cull, t.x, t.y, t.width * t.xscale, t.height * t.yscale)) continue;
              sprite->DrawPart(0, static_cast<float>(t.sourceX), static_cast<float>(t.sourceY),
                         static_cast<float>(t.width), static_cast<float>(t.height), t.x + layer->m_xoffset,
                         t.y + layer->m_yoffset, t.xscale, t.yscale, t.blend, t.alpha);
            }
          }
          break;
        }
        case kLayerElementSprite: {
          auto* sp = static_cast<CLayerSpriteElement*>(e);
          if (CSprite* sprite = Sprite_Get(sp->m_spriteIndex)) {
            sprite->Draw(sp->m_imageIndex, sp->m_x + layer->m_xoffset, sp->m_y + layer->m_yoffset,
                   sp->m_xscale, sp->m_yscale, sp->m_angle, sp->m_blend, sp->m_alpha);
          }
          break;
        }
        case kLayerElementTilemap:
          Layer_DrawTilemap(cull, layer, static_cast<CLayerTilemapElement*>(e), 0, 0, 0);
          break;
        case kLayerElementTile: {
          auto* t = static_cast<CLayerTileElement*>(e);
          CSprite* sprite = t->m_visible ? Sprite_Get(t->m_index) : nullptr;
          if (sprite == nullptr) break;
          // Culled where it is drawn, with its layer's offset: a tile on a
          // scrolled layer is neither dropped while on screen nor drawn off it.
          const float tx = t->m_x + layer->m_xoffset, ty = t->m_y + layer->m_yoffset;
          if (!RoomDraw_TileVisible(cull, tx, ty, t->m_width * t->m_xscale, t->m_height * t->m_yscale)) break;
          sprite->DrawPart(0, static_cast<float>(t->m_sourceLeft), static_cast<float>(t->m_sourceTop),
                     static_cast<float>(t->m_width), static_cast<float>(t->m_height), tx, ty, t->m_xscale,
                     t->m_yscale, t->m_blend, t->m_alpha);
          break;
        }
        case kLayerElementText:
          Layer_DrawText(cull, layer, static_cast<CLayerTextElement*>(e));
          break;
        case kLayerElementParticle:
          Particle_DrawElement(static_cast<CLayerParticleElement*>(e));
          break;
        case kLayerElementSequence:
          Layer_DrawSequence(cull, layer, static_cast<CLayerSequenceElement*>(e));
          break;
        default:
          break;
      }
    }
  layer_done:
    run.Close();
    if (!NoLayerScript(layer->m_endScript)) Layer_RunScript(layer->m_id, &layer->m_endScript, 8, 0);
    ResetLayerShader(layer);
    CallEffect(layer, false, 8, 0);
    EndGUISpace(layer);
  }
  GR_D3D_FlushBatch();
}

void Room_DrawEvent(const RoomCullRect& cull, int32_t type, int32_t number, int32_t mask) {
  g_RoomDraw.cull = cull;
  Trace("event", number);
  CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  CInstance* single = nullptr;
  const int32_t pass = SelectPass(type, number, &single);
  if (pass == 0) return;
  if (pass == 1) {
    CLayer* layer = Layer_FindById(room, single->m_layer);
    if (layer == nullptr || !layer->m_visible || (layer->m_space & mask) == 0) return;
    BeginGUISpace(layer);
    CallEffect(layer, true, type, number);
    SetLayerShader(layer);
    if ((single->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) == 0 && TakesPart(single) && single->m_object != nullptr &&
        single->m_object->HasEvent(type, number)) {
      SetLayerDepth(layer);
      Instance_PerformEvent(single, single, type, number);
    }
    ResetLayerShader(layer);
    CallEffect(layer, false, type, number);
    EndGUISpace(layer);
    return;
  }
  const bool scripts = g_LayerScriptsRan;
  const EventAsked event(type, number);
  EventRun run(type, number);
  if (g_CM.RoomStarts() != g_SeenRoomStarts) {
    g_SeenRoomStarts = g_CM.RoomStarts();
    Layer_NoteEventListsChanged();
  }
  for (CLayer* layer = room->m_layersLast; layer != nullptr; layer = layer->m_prev) {
    if (!layer->m_visible || (layer->m_space & mask) == 0) continue;
    BeginGUISpace(layer);
    CallEffect(layer, true, type, number);
    SetLayerShader(layer);
    if (scripts) Layer_RunScript(layer->m_id, &layer->m_beginScript, type, number);
    SetLayerDepth(layer);
    FireOnLayer(layer, event, run);
    run.Close();
    if (scripts) Layer_RunScript(layer->m_id, &layer->m_endScript, type, number);
    ResetLayerShader(layer);
    CallEffect(layer, false, type, number);
    EndGUISpace(layer);
  }
}

bool Room_PreDrawEvent(int32_t type, int32_t number, bool clear) {
  Trace("event", number);
  CRoom* room = g_RunRoom;
  if (room == nullptr) return false;
  CInstance* single = nullptr;
  const int32_t pass = SelectPass(type, number, &single);
  if (pass == 0) return false;
  bool cleared = false;
  auto fire = [&](CInstance* inst) {
    if (clear && !cleared) {
      ClearWindow();
      cleared = true;
    }
    Instance_PerformEvent(inst, inst, type, number);
  };
  if (pass == 1) {
    CLayer* layer = Layer_FindById(room, single->m_layer);
    if (layer == nullptr || !layer->m_visible) return false;
    CallEffect(layer, true, type, number);
    SetLayerShader(layer);
    Layer_RunScript(layer->m_id, &layer->m_beginScript, type, number);
    if ((single->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) == 0 && TakesPart(single) && single->m_object != nullptr &&
        single->m_object->HasEvent(type, number)) {
      fire(single);
    }
    Layer_RunScript(layer->m_id, &layer->m_endScript, type, number);
    ResetLayerShader(layer);
    CallEffect(layer, false, type, number);
    return cleared;
  }
  for (CLayer* layer = room->m_layersLast; layer != nullptr; layer = layer->m_prev) {
    if (!layer->m_visible) continue;
    CallEffect(layer, true, type, number);
    SetLayerShader(layer);
    Layer_RunScript(layer->m_id, &layer->m_beginScript, type, number);
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
      if (e->m_kind != kLayerElementInstance) break;
      CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
      if (inst == nullptr) continue;
      if ((inst->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) break;
      if (!TakesPart(inst) || inst->m_object == nullptr || !inst->m_object->HasEvent(type, number)) continue;
      fire(inst);
    }
    Layer_RunScript(layer->m_id, &layer->m_endScript, type, number);
    ResetLayerShader(layer);
    CallEffect(layer, false, type, number);
  }
  return cleared;
}

// ------------------------------------------------------------------ views

void Room_UpdateViews() {
  CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  if (!room->m_enableViews) {
    for (int32_t v = 0; v < kRoomViewCount; ++v) GR_View_ClearMapping(v);
    return;
  }
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    const RoomView* view = room->m_views[v];
    if (view == nullptr || !view->m_visible || view->m_cameraId == -1) continue;
    CCamera* camera = g_CM.GetCamera(view->m_cameraId);
    if (camera == nullptr) continue;
    g_RoomDraw.currentView = v;
    // The view follows its instance with the instance's box brought up to date.
    if (camera->RunUpdateScript()) continue;
    CInstance* followed = camera->Followed();
    if (followed != nullptr && followed->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) followed->ComputeBoundingBox(false);
    camera->Follow(followed);
  }
  g_RoomDraw.currentView = 0;
  float minX = 999999, minY = 999999, maxX = -999999, maxY = -999999;
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    GR_View_ClearMapping(v);
    const RoomView* view = room->m_views[v];
    if (view == nullptr || !view->m_visible) continue;
    GR_View_RecordMapping(v, static_cast<float>(view->m_portX), static_cast<float>(view->m_portY),
                          static_cast<float>(view->m_portWidth), static_cast<float>(view->m_portHeight),
                          view->m_viewX, view->m_viewY, view->m_viewWidth, view->m_viewHeight, view->m_angle,
                          view->m_surfaceId, view->m_cameraId);
    minX = std::min(minX, static_cast<float>(view->m_portX));
    minY = std::min(minY, static_cast<float>(view->m_portY));
    maxX = std::max(maxX, static_cast<float>(view->m_portX + view->m_portWidth));
    maxY = std::max(maxY, static_cast<float>(view->m_portY + view->m_portHeight));
  }
  if (maxX > minX && maxY > minY) {
    g_RoomDraw.portScaleX = static_cast<float>(g_RoomDraw.drawWidth) / (maxX - minX);
    g_RoomDraw.portScaleY = static_cast<float>(g_RoomDraw.drawHeight) / (maxY - minY);
  }
  g_WindowGeometry.portScaleX = g_RoomDraw.portScaleX;
  g_WindowGeometry.portScaleY = g_RoomDraw.portScaleY;
}

namespace {

RoomCullRect CullFromView() {
  return RoomCullRect{GR_D3D_ViewBounds.left, GR_D3D_ViewBounds.top, GR_D3D_ViewBounds.right,
                      GR_D3D_ViewBounds.bottom};
}

void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  GR_D3D_SetViewPort(static_cast<uint32_t>(std::max(0, x)), static_cast<uint32_t>(std::max(0, y)),
                     static_cast<uint32_t>(std::max(0, w)), static_cast<uint32_t>(std::max(0, h)));
}

void PrepareAppSurface() {
  RoomDrawState& d = g_RoomDraw;
  if (d.useAppSurface) {
    if (!d.appSurfaceInUse && d.rememberedWidth > 0 && d.rememberedHeight > 0) {
      d.drawWidth = d.rememberedWidth;
      d.drawHeight = d.rememberedHeight;
    }
    if (d.drawWidth <= 0 || d.drawHeight <= 0) {
      // The first surface: the game's size from its header when the program's
      // graphics start-up set one, else the window's.
      const bool start = g_ApplicationStartWidth > 0 && g_ApplicationStartHeight > 0;
      d.drawWidth = start ? g_ApplicationStartWidth : d.windowWidth;
      d.drawHeight = start ? g_ApplicationStartHeight : d.windowHeight;
    }
    if (g_ApplicationSurface < 0 || !GR_Surface_Exists(g_ApplicationSurface)) {
      d.creatingAppSurface = true;
      const int32_t id = GR_Surface_Create(d.drawWidth, d.drawHeight, -1, 6);
      d.creatingAppSurface = false;
      g_ApplicationSurface = id >= 0 ? id : kApplicationSurfaceNone;
      if (id >= 0) {
        g_ApplicationWidth = d.drawWidth;
        g_ApplicationHeight = d.drawHeight;
        // The size drawn at is the surface's: the room start's sizing compares with it.
        GR_D3D_StoreDrawingSize(static_cast<uint32_t>(d.drawWidth), static_cast<uint32_t>(d.drawHeight));
      }
    }
    if (d.resizePending) {
      d.resizePending = false;
      if (GR_Surface_Resize(g_ApplicationSurface, d.resizeWidth, d.resizeHeight)) {
        d.drawWidth = d.resizeWidth;
        d.drawHeight = d.resizeHeight;
      }
    }
  } else {
    if (d.appSurfaceInUse && d.drawWidth > 0) {
      d.rememberedWidth = d.drawWidth;
      d.rememberedHeight = d.drawHeight;
    }
    d.drawWidth = d.windowWidth;
    d.drawHeight = d.windowHeight;
    if (g_ApplicationSurface >= 0 && GR_Surface_Exists(g_ApplicationSurface)) {
      GR_Surface_Free(g_ApplicationSurface, true);
    }
    g_ApplicationSurface = kApplicationSurfaceNone;
  }
  d.appSurfaceInUse = d.useAppSurface && g_ApplicationSurface >= 0 && GR_Surface_Exists(g_ApplicationSurface);
}

void DrawViews(CRoom* room) {
  RoomDrawState& d = g_RoomDraw;
  if (room->m_clearViewportBackground) ClearWindow();
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    d.currentView = v;
    const RoomView* view = room->m_views[v];
    if (view == nullptr || !view->m_visible) continue;
    const float savedX = d.portScaleX, savedY = d.portScaleY;
    d.viewDrawsToSurface = false;
    CCamera* camera = g_CM.GetCamera(view->m_cameraId);
    if (view->m_surfaceId != -1 && GR_Surface_Exists(view->m_surfaceId)) {
      GR_D3D_FlushBatch();
      g_CM.SetActiveCameraPtr(camera);
      GR_Surface_SetTarget(0, view->m_surfaceId, -1);
      d.viewDrawsToSurface = true;
      d.passTargetDepth = GR_Surface_StackDepth();
      SetViewport(0, 0, GR_Surface_GetWidth(view->m_surfaceId), GR_Surface_GetHeight(view->m_surfaceId));
    } else {
      SetViewport(static_cast<int32_t>(view->m_portX * d.portScaleX), static_cast<int32_t>(view->m_portY * d.portScaleY),
                  static_cast<int32_t>(view->m_portWidth * d.portScaleX),
                  static_cast<int32_t>(view->m_portHeight * d.portScaleY));
    }
    g_CM.SetActiveCameraPtr(camera);
    if (camera != nullptr) {
      camera->Begin();
      camera->ApplyMatrices();
    }
    Trace("view", v);
    DrawTheRoom(CullFromView());
    camera = g_CM.GetCamera(view->m_cameraId);
    g_CM.SetActiveCameraPtr(camera);
    if (camera != nullptr) camera->End();
    g_CM.SetActiveCameraPtr(nullptr);
    if (d.viewDrawsToSurface) {
      d.viewDrawsToSurface = false;
      GR_Surface_ResetTarget();
      d.passTargetDepth = GR_Surface_StackDepth();
    }
    d.portScaleX = savedX;
    d.portScaleY = savedY;
  }
  GR_D3D_FlushBatch();
}

}  // namespace

void DrawTheRoom(const RoomCullRect& cull) {
  ProfileScope profile(kProfilePhase, kPhaseDrawTheRoom);
  g_RoomDraw.cull = cull;
  CRoom* room = g_RunRoom;
  if (room != nullptr) {
    uint32_t flags = 0;
    uint32_t colour = 0;
    if (room->m_clearDisplayBuffer) flags |= 2;
    if (room->m_showColour) {
      flags |= 1;
      colour = room->m_colour | 0xFF000000u;
    }
    if (flags != 0) GR_D3D_Clear(colour, 1.0f, 0, flags | 6);
  }
  Room_DrawEvent(cull, 8, kDrawEventBegin, 3);
  UpdateActiveLists();
  Room_DrawLayers(g_RoomDraw.cull = cull, 3);
  UpdateActiveLists();
  Room_DrawEvent(cull, 8, kDrawEventEnd, 3);
  UpdateActiveLists();
}

// ------------------------------------------------------------------ GUI and window

void GR_Window_GetAppSurfaceRect(float* left, float* top, float* right, float* bottom) {
  const RoomDrawState& d = g_RoomDraw;
  const double ww = d.windowWidth, wh = d.windowHeight;
  double l = 0, t = 0, r = ww, b = wh;
  if (d.keepAspect && d.appSurfaceInUse && d.drawWidth > 0 && d.drawHeight > 0) {
    const double aw = d.drawWidth, ah = d.drawHeight, aspect = aw / ah;
    // The bars are whole pixels (halves to even), so the surface lands on the pixel grid.
    if (wh > ww / aspect) {
      t = std::nearbyint((wh - ah / aw * ww) / 2);
      b = std::nearbyint(ah / aw * ww + t);
    } else {
      l = std::nearbyint((ww - aspect * wh) / 2);
      r = std::nearbyint(aspect * wh + l);
    }
  }
  *left = static_cast<float>(l);
  *top = static_cast<float>(t);
  *right = static_cast<float>(r);
  *bottom = static_cast<float>(b);
}

void GR_GUI_BuildViewMatrix(float* view, float* inverse, float* scaleX, float* scaleY, float* offsetX,
                            float* offsetY) {
  const RoomDrawState& d = g_RoomDraw;
  Matrix_Identity(view);
  Matrix_Identity(inverse);
  float gw, gh;
  if (d.guiWidth > 0 && d.guiHeight > 0) {
    gw = static_cast<float>(d.guiWidth);
    gh = static_cast<float>(d.guiHeight);
  } else if (g_ApplicationSurface >= 0 && GR_Surface_Exists(g_ApplicationSurface)) {
    gw = static_cast<float>(GR_Surface_GetWidth(g_ApplicationSurface));
    gh = static_cast<float>(GR_Surface_GetHeight(g_ApplicationSurface));
  } else {
    gw = static_cast<float>(d.windowWidth);
    gh = static_cast<float>(d.windowHeight);
  }
  float l, t, r, b;
  GR_Window_GetAppSurfaceRect(&l, &t, &r, &b);
  const float ww = static_cast<float>(d.windowWidth), wh = static_cast<float>(d.windowHeight);
  if (d.guiMaximise) {
    *scaleX = d.guiScaleX;
    *scaleY = d.guiScaleY;
    *offsetX = -std::floor(ww * 0.5f) + (d.guiOffsetX != 2147483648.0f ? d.guiOffsetX : 0.0f);
    *offsetY = -std::floor(wh * 0.5f) + (d.guiOffsetY != 2147483648.0f ? d.guiOffsetY : 0.0f);
  } else {
    *scaleX = (r - l) / gw;
    *scaleY = (b - t) / gh;
    *offsetX = -((r - l) * 0.5f);
    *offsetY = -((b - t) * 0.5f);
  }
  view[0] = *scaleX;
  view[5] = *scaleY;
  view[12] = *offsetX;
  view[13] = *offsetY;
  view[14] = 16000.0f;
  inverse[0] = 1.0f / *scaleX;
  inverse[5] = 1.0f / *scaleY;
  inverse[12] = -(ww * 0.5f + *offsetX) / *scaleX;
  inverse[13] = -(wh * 0.5f + *offsetY) / *scaleY;
  inverse[14] = -1.0f;
}

void GR_GUI_ApplyView() {
  RoomDrawState& d = g_RoomDraw;
  float view[16], inverse[16], sx, sy, ox, oy;
  GR_GUI_BuildViewMatrix(view, inverse, &sx, &sy, &ox, &oy);
  GR_D3D_SetMatrix(kMatrixView, view);
  // The mouse's GUI position (device_mouse_x_to_gui) goes through the same
  // transform the GUI pass draws with.
  g_IOWindowToGui = IOGuiTransform{inverse[0], 0.0f, 0.0f, inverse[5], inverse[12], inverse[13]};
  const float ww = static_cast<float>(d.windowWidth), wh = static_cast<float>(d.windowHeight);
  d.cull.left = std::floor((-ww / 2 - ox) / sx);
  d.cull.top = std::floor((-wh / 2 - oy) / sy);
  d.cull.right = std::ceil((ww / 2 - ox) / sx);
  d.cull.bottom = std::ceil((wh / 2 - oy) / sy);
}

namespace {

void TakeGuiSettings() {
  RoomDrawState& d = g_RoomDraw;
  d.guiWidth = g_GuiSettings.width;
  d.guiHeight = g_GuiSettings.height;
  d.guiMaximise = g_GuiSettings.maximise;
  d.guiScaleX = g_GuiSettings.xScale;
  d.guiScaleY = g_GuiSettings.yScale;
  d.guiOffsetX = g_GuiSettings.xOffset;
  d.guiOffsetY = g_GuiSettings.yOffset;
}

}  // namespace

void GR_GUI_RestoreProjection() {
  const RoomDrawState& d = g_RoomDraw;
  SetViewport(0, 0, d.windowWidth, d.windowHeight);
  float proj[16];
  Matrix_BuildOrtho(proj, static_cast<float>(d.windowWidth), -static_cast<float>(d.windowHeight), 1.0f, 32000.0f);
  GR_D3D_SetMatrix(kMatrixProjection, proj);
  GR_GUI_ApplyView();
}

namespace {

// A surface drawn over the whole frame target exactly as it is (its size, at the
// origin, through the plain 2D view of the whole viewport, with the built-in
// shaders and every colour channel written) is shown by the frame target instead
// of being copied into it: the window then presents the surface itself, a pass
// over every pixel of the window fewer. True when it was.
bool ShowOnFrame(int32_t surface, float x, float y, float width, float height) {
  const Texture* frame = GR_D3D_FrameTarget;
  Texture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(surface));
  if (frame == nullptr || texture == nullptr || x != 0 || y != 0) return false;
  const float fw = static_cast<float>(frame->width), fh = static_cast<float>(frame->height);
  if (width != fw || height != fh || texture->width != frame->width || texture->height != frame->height) return false;
  const RenderTargetFrame* targets = GR_D3D_CurrentRenderTargets();
  if (targets->colour[0] != frame || targets->colour[1] != nullptr || targets->colour[2] != nullptr ||
      targets->colour[3] != nullptr)
    return false;
  const GR_D3D_Viewport whole{0, 0, frame->width, frame->height};
  auto same = [](const GR_D3D_Viewport& a, const GR_D3D_Viewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  if (!same(GR_D3D_GetViewPort(), whole) || !same(GR_D3D_GetDeviceViewPort(), whole) ||
      !same(GR_D3D_GetScissor(), whole))
    return false;
  if (GR_Shader_Applied() != nullptr || g_RenderStateManager.GetRenderState(eRS_ColourWriteMask) != 15) return false;
  if (!GR_D3D_MatricesAreView2D(fw, fh)) return false;
  return GR_D3D_ShowOnFrameTarget(texture);
}

}  // namespace

void Room_DrawAppSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                         bool resetStates) {
  GR_D3D_FlushBatch();
  if (!GR_Surface_Exists(surface) || GR_Surface_GetTexture(surface) < 0) return;
  // With the states reset the copy also goes through the built-in shaders: a
  // shader a script left set is put aside, and is current again afterwards.
  ShaderResource* scriptShader = nullptr;
  if (resetStates) {
    g_RenderStateManager.PushStates();
    for (uint32_t id : {eRS_CullMode, eRS_DepthEnable, eRS_Lighting, eRS_FogEnable, eRS_BlendEnable,
                        eRS_AlphaTestEnable, eRS_StencilEnable}) {
      g_RenderStateManager.SetRenderState(id, 0);
    }
    scriptShader = GR_Shader_Suspend();
  }
  const float sw = static_cast<float>(GR_Surface_GetWidth(surface));
  const float sh = static_cast<float>(GR_Surface_GetHeight(surface));
  if (keepAspect && sw > 0 && sh > 0) {
    const float a = sw / sh;
    if (height > width / a) {
      const float nh = sh / sw * width;
      y += (height - nh) * 0.5f;
      height = nh;
    } else if (width / a > height) {
      const float nw = a * height;
      x += (width - nw) * 0.5f;
      width = nw;
    }
  }
  if (!resetStates || !ShowOnFrame(surface, x, y, width, height)) {
    GR_Surface_DrawStretched(surface, x, y, width, height, 0xFFFFFF, 1.0f);
    GR_D3D_FlushBatch();
  }
  if (resetStates) {
    g_RenderStateManager.PopStates(true);
    GR_Shader_Resume(scriptShader);
  }
}

// ------------------------------------------------------------------ virtual keys

void IO_DrawVirtualKeys() {
  if (g_VirtualKeys == nullptr) return;
  int32_t shown = 0;
  for (int32_t i = 0; i < g_VirtualKeyCount; ++i) shown += (g_VirtualKeys[i].flags & IO_VKEY_SHOWN) != 0;
  if (shown == 0) return;
  uint32_t ww = 0, wh = 0;
  GR_D3D_GetBackBufferSize(&ww, &wh);
  if (ww == 0 || wh == 0) {
    ww = static_cast<uint32_t>(g_RoomDraw.windowWidth);
    wh = static_cast<uint32_t>(g_RoomDraw.windowHeight);
  }
  const int32_t gw = g_GuiSettings.width != -1 ? g_GuiSettings.width : static_cast<int32_t>(ww);
  const int32_t gh = g_GuiSettings.height != -1 ? g_GuiSettings.height : static_cast<int32_t>(wh);
  float l, t, r, b;
  GR_Window_GetAppSurfaceRect(&l, &t, &r, &b);
  std::vector<float> quads(static_cast<size_t>(shown) * 4);
  const int32_t n = IO_VirtualKeyQuads(quads.data(), shown, gw, gh, static_cast<int32_t>(ww), static_cast<int32_t>(wh),
                                       static_cast<int32_t>(l), static_cast<int32_t>(t));
  if (n == 0) return;
  // Screen space: window pixels over the whole window, whatever the frame left.
  GR_D3D_FlushBatch();
  float world[16], view[16], proj[16], identity[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  GR_D3D_GetMatrix(kMatrixView, view);
  GR_D3D_GetMatrix(kMatrixProjection, proj);
  const GR_D3D_Viewport viewport = GR_D3D_GetViewPort();
  g_RenderStateManager.PushStates();
  for (uint32_t id : {eRS_CullMode, eRS_DepthEnable, eRS_FogEnable, eRS_AlphaTestEnable, eRS_StencilEnable})
    g_RenderStateManager.SetRenderState(id, 0);
  GR_D3D_SetViewPort(0, 0, ww, wh);
  Matrix_Identity(identity);
  GR_D3D_SetMatrix(kMatrixWorld, identity);
  GR_D3D_SetView2D(0, 0, static_cast<float>(ww), static_cast<float>(wh), 0);
  if (auto* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, nullptr, 6 * n)) {
    for (int32_t k = 0; k < n; ++k) {
      const float x0 = quads[k * 4], y0 = quads[k * 4 + 1], x1 = quads[k * 4 + 2], y1 = quads[k * 4 + 3];
      const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
      for (const auto& c : corners) *v++ = VertexTex{0, 0, 0xFFFFFFFFu, c[0], c[1], 0.5f};
    }
  }
  GR_D3D_FlushBatch();
  g_RenderStateManager.PopStates(true);
  GR_D3D_SetViewPort(viewport.x, viewport.y, viewport.width, viewport.height);
  GR_D3D_SetMatrices(world, view, proj);
}

// ------------------------------------------------------------------ the pass

void DrawRoom() {
  RoomDrawState& d = g_RoomDraw;
  CRoom* room = g_RunRoom;
  {
    uint32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(&w, &h);
    if (w > 0 && h > 0) {
      d.windowWidth = static_cast<int32_t>(w);
      d.windowHeight = static_cast<int32_t>(h);
    }
  }
  const float ww = static_cast<float>(d.windowWidth), wh = static_cast<float>(d.windowHeight);
  // What scripts set: application_surface_enable, application_surface_draw_enable,
  // the GUI size and maximise settings, cursor_sprite.
  d.useAppSurface = g_AppSurface.enabled;
  // The mouse mapping sees the window as this pass draws it.
  GR_Window_SyncGeometry();
  g_WindowGeometry.keepAspect = d.keepAspect;
  g_WindowGeometry.applicationSurfaceEnabled = d.useAppSurface;
  d.drawAppSurface = g_AppSurface.drawAutomatically;
  TakeGuiSettings();
  d.cursorSprite = g_BuiltinRunState.cursorSprite;
  PrepareAppSurface();

  SetViewport(0, 0, d.windowWidth, d.windowHeight);
  GR_View_SetupDefaultCamera(0, 0, ww, wh, 0);
  d.portScaleX = d.portScaleY = 1.0f;

  const bool clearDisplay = room != nullptr && room->m_clearDisplayBuffer;
  bool deferredClear = false;
  if (!Room_PreDrawEvent(8, kDrawEventPreDraw, clearDisplay) && clearDisplay) {
    if (d.appSurfaceInUse) {
      deferredClear = true;
    } else {
      ClearWindow();
    }
  }
  if (deferredClear && GR_D3D_FrameShownBy != nullptr && GR_D3D_FrameShownBy->device != nullptr &&
      GR_D3D_SwapChain != nullptr && GR_D3D_SwapChain->HoldsInWindow(GR_D3D_FrameShownBy->device->texture)) {
    // The frame target shows last frame's application surface, which keeps its
    // pixels in the window: the frame target's clear is made now (it waits, and is
    // dropped when the surface is shown again), so the surface's clear below finds
    // nothing that needs the window's pixels and the frame is drawn straight into
    // the window too. Until the show, the frame target holds the clear colour
    // instead of last frame.
    ClearWindow();
    deferredClear = false;
  }
  if (d.appSurfaceInUse) GR_Surface_SetTarget(0, g_ApplicationSurface, -1);
  d.passTargetDepth = GR_Surface_StackDepth();
  Room_UpdateViews();
  d.viewDrawsToSurface = false;

  if (room != nullptr && room->m_enableViews) {
    DrawViews(room);
  } else {
    d.currentView = 0;
    GR_D3D_FlushBatch();
    SetViewport(0, 0, d.drawWidth, d.drawHeight);
    const float rw = room != nullptr ? static_cast<float>(room->m_width) : ww;
    const float rh = room != nullptr ? static_cast<float>(room->m_height) : wh;
    GR_View_SetupDefaultCamera(0, 0, rw, rh, 0);
    CCamera* camera = g_CM.GetActiveCamera();
    if (camera != nullptr) {
      camera->Begin();
      camera->ApplyMatrices();
    }
    Trace("view", -1);
    DrawTheRoom(CullFromView());
    camera = g_CM.GetCamera(g_DefaultCameraId);
    if (camera == nullptr) camera = g_CM.GetScratchCamera();
    if (camera != nullptr) camera->End();
    g_CM.SetActiveCameraPtr(nullptr);
  }

  if (d.appSurfaceInUse) GR_Surface_ResetTarget();
  d.passTargetDepth = 0;
  SetViewport(0, 0, d.windowWidth, d.windowHeight);
  GR_D3D_SetView2D(0, 0, ww, wh, 0);
  const float savedX = d.portScaleX, savedY = d.portScaleY;
  d.portScaleX = d.portScaleY = 1.0f;
  if (deferredClear) ClearWindow();

  const RoomCullRect windowRect{0, 0, ww, wh};
  Room_DrawEvent(windowRect, 8, kDrawEventPostDraw, 3);
  UpdateActiveLists();

  const int32_t depth = GR_Surface_StackDepth();
  if (depth > 0) {
    ZRError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", depth);
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    d.currentView = 0;
    return;
  }
  d.portScaleX = savedX;
  d.portScaleY = savedY;
  g_DrawState.depth = 0;
  if (d.drawAppSurface && d.appSurfaceInUse) {
    Trace("appsurface", g_ApplicationSurface);
    Room_DrawAppSurface(g_ApplicationSurface, 0, 0, ww, wh, d.keepAspect, true);
  }

  // The GUI pass.
  d.guiPass = true;
  d.restoreGUIView = GR_GUI_RestoreProjection;
  d.guiSettingsChanged = [] {
    TakeGuiSettings();
    GR_GUI_ApplyView();
  };
  GR_GUI_RestoreProjection();
  const RoomCullRect gui = d.cull;
  Room_DrawEvent(gui, 8, kDrawEventBegin, 4);
  UpdateActiveLists();
  Room_DrawEvent(gui, 8, kDrawEventGUIBegin, 3);
  UpdateActiveLists();
  Room_DrawLayers(gui, 4);
  UpdateActiveLists();
  Room_DrawEvent(gui, 8, kDrawEventGUI, 3);
  UpdateActiveLists();
  Room_DrawEvent(gui, 8, kDrawEventEnd, 4);
  UpdateActiveLists();
  Room_DrawEvent(gui, 8, kDrawEventGUIEnd, 3);
  UpdateActiveLists();
  d.guiPass = false;

  // The cursor.
  if (CSprite* cursor = d.cursorSprite >= 0 ? Sprite_Get(d.cursorSprite) : nullptr) {
    float view[16];
    Matrix_Identity(view);
    view[12] = -ww * 0.5f;
    view[13] = -wh * 0.5f;
    view[14] = 16000.0f;
    GR_D3D_SetMatrix(kMatrixView, view);
    const bool saved = g_SpriteCull;
    g_SpriteCull = false;
    cursor->Draw(static_cast<float>(d.cursorImage), static_cast<float>(g_IOState.frame.mouseX),
                 static_cast<float>(g_IOState.frame.mouseY), 1, 1, 0, 0xFFFFFF, 1);
    g_SpriteCull = saved;
  }
  d.currentView = 0;
  ++d.cursorImage;
}

void RoomDraw_Reset() {
  if (g_ApplicationSurface >= 0 && GR_Surface_Exists(g_ApplicationSurface)) GR_Surface_Free(g_ApplicationSurface, true);
  g_ApplicationSurface = kApplicationSurfaceNone;
  g_RoomDraw = RoomDrawState();
  for (int32_t v = 0; v < kViewPortMappings; ++v) GR_View_ClearMapping(v);
  g_LayerScriptsRan = false;
}
