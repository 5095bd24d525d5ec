// FX objects and their drawing: the filter host with its shader, uniforms and
// clock, the struct a script constructor makes for an effect, the FX value
// scripts hold, the parameters kept as members of the host,
// the FX of the rooms' layers (made at game start, stepped once a frame, told of
// room start and end), and the two ways a filter draws:
//
//   single layer:  layer_begin binds a temporary surface of the target's size and
//                  the layer is drawn into it with the same matrices; layer_end
//                  composites it through the filter's shader onto the target
//                  (pre-multiplied: the layer went in with alpha accumulated).
//   whole target:  layer_end draws everything on the bound surface through the
//                  shader into an intermediate surface, which then trades its
//                  device image with the target's (a copy back where a state
//                  would make the copy differ from the image).
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {

ZRObjectBase* g_FilterHostPrototype = nullptr;
constexpr const char* kSingleLayer = "kvAffectsSingleLayerOnly";
constexpr const char* kBuiltinNames[6] = {"kv_vTime",           "kv_pTime",      "kv_pSurfaceDimensions",
                                          "kv_pSurfaceTexelSize", "kv_pCamOffset", "kv_pPreMultiplyAlpha"};

void SetMember(ZRObjectBase* host, const char* name, const RValue* value) {
  RValue* cell = host->GetOrAddMemberByName(name);
  RValue_Free(cell);
  RValue_Copy(cell, value);
  if (ZRObjectBase* o = RValue_ObjectOf(value)) ObjectGC_Barrier(host, o);
}

void SetMemberInt(ZRObjectBase* host, const char* name, int32_t v) {
  RValue value;
  value.v64 = 0;
  value.v32 = v;
  value.flags = 0;
  value.kind = VALUE_INT32;
  SetMember(host, name, &value);
}

// Time modulation: with period p, |v| > 0 runs from 0 to 1 over p / |v| seconds (negated for negative v).
float Modulate(float v, float period, float seconds) {
  if (!(period > 0.0f) || std::fabs(v) <= 0.0f) return v;
  const float d = period / std::fabs(v);
  const float m = std::fmod(seconds, d) / d;
  return v < 0 ? -m : m;
}

void TargetSize(int32_t* w, int32_t* h) {
  const int32_t target = GR_Surface_GetTarget();
  if (target >= 0 && GR_Surface_Exists(target)) {
    *w = GR_Surface_GetWidth(target);
    *h = GR_Surface_GetHeight(target);
  } else if (GR_D3D_FrameTarget != nullptr) {
    *w = static_cast<int32_t>(GR_D3D_FrameTarget->width);
    *h = static_cast<int32_t>(GR_D3D_FrameTarget->height);
  } else {
    *w = *h = 0;
  }
}

// The whole target covered by one quad of the surface through identity matrices.
void DrawCovering(int32_t surface, int32_t w, int32_t h) {
  GR_Surface_DrawExt(surface, -1.0f, 1.0f, 2.0f / static_cast<float>(w), -2.0f / static_cast<float>(h), 0.0f,
                     0xFFFFFF, 1.0f);
  GR_D3D_FlushBatch();
}

Texture* TextureOf(int32_t surface) { return GR_Texture_GetHandle(GR_Surface_GetTexture(surface)); }

// True when the copy back, drawn with the built-in shader, no blending, no depth
// and every channel written, would also pass every pixel unchanged: no stencil
// or alpha test leaving pixels out, no fog or lighting changing them.
bool PlainCopy() {
  for (uint32_t state : {eRS_StencilEnable, eRS_AlphaTestEnable, eRS_FogEnable, eRS_Lighting})
    if (g_RenderStateManager.GetRenderState(state) != 0) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the filter host

FilterHost::FilterHost(int32_t shaderIndex, std::shared_ptr<const FXDefinition> def)
    : ZRObjectBase(8, VALUE_UNSET), shader(shaderIndex), definition(std::move(def)) {
  m_objectKind = OBJECT_KIND_FILTER_HOST;
  InitNativeClass(&g_FilterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
  ObjectGC_Register(this);
  const ShaderResource* r = GR_Shader_Get(shader);
  for (int i = 0; i < 6; ++i) builtins[i] = GR_Shader_GetUniform(r, kBuiltinNames[i]);
  const size_t n = definition != nullptr ? definition->parameters.size() : 0;
  valueHandles.assign(n, -1);
  dimensionHandles.assign(n, -1);
  texelHandles.assign(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const FXParameter& p = definition->parameters[i];
    if (p.type == kFXParamSampler) {
      valueHandles[i] = GR_Shader_GetSamplerIndex(r, p.name.c_str());
      dimensionHandles[i] = GR_Shader_GetUniform(r, (p.name + "Dimensions").c_str());
      texelHandles[i] = GR_Shader_GetUniform(r, (p.name + "TexelSize").c_str());
    } else {
      valueHandles[i] = GR_Shader_GetUniform(r, p.name.c_str());
    }
  }
}

FilterHost::~FilterHost() = default;

void FilterHost::Free(bool keepSmallMap) {
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void FilterHost::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

void FilterHost::Step() {
  const int64_t now = Clock_NowMicros();
  if (startTime < 0)
    startTime = now;
  else
    elapsed = now - startTime;
}

void FilterHost::RoomEnd() {
  if (tempSurface >= 0 && GR_Surface_Exists(tempSurface)) GR_Surface_Free(tempSurface, false);
  tempSurface = -1;
}

bool FilterHost::SingleLayer() {
  const RValue* v = FindMemberByName(kSingleLayer);
  return v != nullptr && RValue_AsBool(v);
}

void FilterHost::LayerBegin(int32_t type, int32_t number) {
  if (type != 8 || number != 0 || !SingleLayer()) return;
  int32_t w = 0, h = 0;
  TargetSize(&w, &h);
  if (w <= 0 || h <= 0) return;
  const int32_t surface = g_EffectsManager.AcquireTempSurface(w, h);
  if (surface < 0) return;
  GR_D3D_FlushBatch();
  tempSurface = surface;
  GR_D3D_GetMatrix(kMatrixWorld, world);
  GR_D3D_GetMatrix(kMatrixView, view);
  GR_D3D_GetMatrix(kMatrixProjection, projection);
  const GR_D3D_Viewport vp = GR_D3D_GetViewPort();
  viewport[0] = static_cast<int32_t>(vp.x);
  viewport[1] = static_cast<int32_t>(vp.y);
  viewport[2] = static_cast<int32_t>(vp.width);
  viewport[3] = static_cast<int32_t>(vp.height);
  if (!GR_Surface_SetTarget(0, surface, -1)) {
    g_EffectsManager.ReleaseTempSurface(surface);
    tempSurface = -1;
    return;
  }
  GR_Draw_ClearAlpha(0, 0.0f);
  // The layer lands where it would have landed on the target: the same port and
  // the device matrices as they were (the surface's own camera is not used).
  GR_D3D_SetViewPort(static_cast<uint32_t>(viewport[0]), static_cast<uint32_t>(viewport[1]),
                     static_cast<uint32_t>(viewport[2]), static_cast<uint32_t>(viewport[3]));
  GR_D3D_SetMatrices(world, view, projection);
  g_RenderStateManager.PushStates();
  // Alpha accumulates: drawing over clear pixels leaves pre-multiplied colour.
  if (g_RenderStateManager.GetRenderState(eRS_SeparateAlphaBlend) == 0 &&
      g_RenderStateManager.GetRenderState(eRS_SrcBlend) == 5 && g_RenderStateManager.GetRenderState(eRS_DestBlend) == 6) {
    g_RenderStateManager.SetRenderState(eRS_SeparateAlphaBlend, 1);
    g_RenderStateManager.SetRenderState(eRS_SrcBlendAlpha, 8);
    g_RenderStateManager.SetRenderState(eRS_DestBlendAlpha, 2);
  }
}

void FilterHost::LayerEnd(int32_t type, int32_t number) {
  if (type != 8 || number != 0) return;
  const bool single = tempSurface >= 0;
  const int32_t target = GR_Surface_GetTarget();
  if (target < 0 || !GR_Surface_Exists(target)) {
    // Nothing to filter into: a single layer's surface is let go unshown.
    if (single) {
      g_RenderStateManager.PopStates(true);
      g_EffectsManager.ReleaseTempSurface(tempSurface);
      tempSurface = -1;
    }
    return;
  }
  const int32_t source = single ? tempSurface : target;
  GR_D3D_FlushBatch();
  int32_t destW = 0, destH = 0;
  if (single) {
    g_RenderStateManager.PopStates(true);
    GR_Surface_ResetTarget();  // the target's viewport, camera and matrices come back
    GR_D3D_SetMatrix(kMatrixWorld, world);
  }
  const int32_t w = GR_Surface_GetWidth(source), h = GR_Surface_GetHeight(source);
  int32_t intermediate = -1;
  if (!single) {
    intermediate = g_EffectsManager.AcquireTempSurface(w, h);
    if (intermediate < 0) return;
  }
  TargetSize(&destW, &destH);
  ShaderResource* savedShader = GR_Shader_Pending();
  g_RenderStateManager.PushStates();
  float savedWorld[16], savedView[16], savedProjection[16];
  GR_D3D_GetMatrix(kMatrixWorld, savedWorld);
  GR_D3D_GetMatrix(kMatrixView, savedView);
  GR_D3D_GetMatrix(kMatrixProjection, savedProjection);
  const GR_D3D_Viewport savedViewport = GR_D3D_GetViewPort(), savedScissor = GR_D3D_GetScissor();
  const float savedDepth = g_DrawState.depth;
  float camX = 0, camY = 0;
  if (const CCamera* cam = g_CM.GetActiveCamera()) {
    camX = cam->viewX;
    camY = cam->viewY;
  }
  if (!single && !GR_Surface_SetTarget(0, intermediate, -1)) {
    g_RenderStateManager.PopStates(true);
    g_EffectsManager.ReleaseTempSurface(intermediate);
    return;
  }
  // The pass covers the target with identity matrices.
  float identity[16];
  Matrix_Identity(identity);
  GR_D3D_SetMatrices(identity, identity, identity);
  GR_Shader_SetPending(GR_Shader_Get(shader));
  GR_Shader_Apply();
  g_RenderStateManager.SetRenderState(eRS_DepthEnable, 0);
  g_RenderStateManager.SetRenderState(eRS_DepthWriteEnable, 0);
  g_RenderStateManager.SetRenderState(eRS_BlendEnable, 0);
  g_RenderStateManager.SetRenderState(eRS_ColourWriteMask, 15);
  g_RenderStateManager.SetRenderState(eRS_CullMode, 0);
  const float seconds = static_cast<float>(static_cast<double>(elapsed) / 1000000.0);
  GR_Shader_SetUniformF(builtins[0], 1, seconds, 0, 0, 0);
  GR_Shader_SetUniformF(builtins[1], 1, seconds, 0, 0, 0);
  GR_Shader_SetUniformF(builtins[2], 2, w, h, 0, 0);
  GR_Shader_SetUniformF(builtins[3], 2, w > 0 ? 1.0 / w : 0.0, h > 0 ? 1.0 / h : 0.0, 0, 0);
  GR_Shader_SetUniformF(builtins[4], 2, camX, camY, 0, 0);
  GR_Shader_SetUniformF(builtins[5], 1, single ? 1.0 : 0.0, 0, 0, 0);
  SendParameters(seconds);
  if (single) {
    g_RenderStateManager.SetRenderState(eRS_BlendEnable, 1);
    g_RenderStateManager.SetRenderState(eRS_SeparateAlphaBlend, 0);
    g_RenderStateManager.SetRenderState(eRS_SrcBlend, 2);
    g_RenderStateManager.SetRenderState(eRS_DestBlend, 6);
  }
  g_DrawState.depth = 0.0f;
  if (single) {
    // The layer's surface covers the whole target; only the view's port takes it.
    GR_D3D_SetViewPort(0, 0, static_cast<uint32_t>(destW), static_cast<uint32_t>(destH));
    GR_D3D_SetScissor(static_cast<uint32_t>(viewport[0]), static_cast<uint32_t>(viewport[1]),
                      static_cast<uint32_t>(viewport[2]), static_cast<uint32_t>(viewport[3]));
  }
  DrawCovering(source, w, h);
  if (!single) {
    GR_Surface_ResetTarget();
    // The copy back would replace every pixel of the target with the
    // intermediate's own: the two surfaces trade images instead, unless a state
    // the copy is drawn with would make it less than a plain copy.
    if (!PlainCopy() || !GR_D3D_SwapImages(TextureOf(target), TextureOf(intermediate))) {
      GR_D3D_SetViewPort(0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
      GR_D3D_SetMatrices(identity, identity, identity);
      GR_Shader_SetPending(nullptr);
      GR_Shader_Apply();
      DrawCovering(intermediate, w, h);
    }
    g_EffectsManager.ReleaseTempSurface(intermediate);
  } else {
    g_EffectsManager.ReleaseTempSurface(tempSurface);
    tempSurface = -1;
  }
  g_RenderStateManager.PopStates(true);
  g_DrawState.depth = savedDepth;
  GR_D3D_SetViewPort(savedViewport.x, savedViewport.y, savedViewport.width, savedViewport.height);
  GR_D3D_SetScissor(savedScissor.x, savedScissor.y, savedScissor.width, savedScissor.height);
  GR_D3D_SetMatrices(savedWorld, savedView, savedProjection);
  GR_Shader_SetPending(savedShader);
  GR_Shader_Apply();
}

void FilterHost::SendParameters(float seconds) {
  if (definition == nullptr) return;
  const size_t n = std::min(definition->parameters.size(), valueHandles.size());
  for (size_t i = 0; i < n; ++i) {
    const FXParameter& p = definition->parameters[i];
    const RValue* v = FindMemberByName(p.name.c_str());
    if (v == nullptr || RValue_Kind(*v) == VALUE_UNDEFINED || RValue_Kind(*v) == VALUE_UNSET) continue;
    const int32_t handle = valueHandles[i];
    if (RValue_Kind(*v) == VALUE_ARRAY) {
      const RefCountedArray* a = v->pRefArray;
      if (a == nullptr || a->items == nullptr || a->length <= 0 || p.type == kFXParamSampler) continue;
      if (p.type == kFXParamFloat) {
        m_floatValues.resize(static_cast<size_t>(a->length));
        for (int32_t k = 0; k < a->length; ++k)
          m_floatValues[static_cast<size_t>(k)] =
              Modulate(static_cast<float>(RValue_AsReal(&a->items[k])), p.timePeriod, seconds);
        GR_Shader_SetUniformFArray(handle, a->length, m_floatValues.data());
      } else {
        m_intValues.resize(static_cast<size_t>(a->length));
        for (int32_t k = 0; k < a->length; ++k) m_intValues[static_cast<size_t>(k)] = RValue_AsInt32(&a->items[k]);
        GR_Shader_SetUniformIArray(handle, a->length, m_intValues.data());
      }
      continue;
    }
    switch (p.type) {
      case kFXParamFloat:
        GR_Shader_SetUniformF(handle, 1, Modulate(static_cast<float>(RValue_AsReal(v)), p.timePeriod, seconds), 0, 0,
                              0);
        break;
      case kFXParamInt:
      case kFXParamBool:
        GR_Shader_SetUniformI(handle, 1, RValue_AsInt32(v), 0, 0, 0);
        break;
      case kFXParamSampler: {
        // A sprite that is missing or not a bitmap binds nothing.
        CSprite* s = Sprite_Get(RValue_AsInt32(v));
        if (s == nullptr || s->kind != kSpriteKindBitmap || handle < 0 || handle >= static_cast<int32_t>(kSamplerStageCount))
          break;
        const intptr_t tex = s->GetTexture(0);
        const int32_t page = s->FrameEntry(0) != nullptr ? s->FrameEntry(0)->page : static_cast<int32_t>(tex);
        TexturePage* tp = page >= 0 ? GR_Texture_Get(page, false, false, false, true) : nullptr;
        if (tp == nullptr || tp->texture == nullptr) break;
        GR_D3D_SetTexture(static_cast<uint32_t>(handle), tp->texture);
        GR_Shader_SetUniformF(dimensionHandles[i], 2, s->width, s->height, 0, 0);
        GR_Shader_SetUniformF(texelHandles[i], 2, s->width > 0 ? 1.0 / s->width : 0.0,
                              s->height > 0 ? 1.0 / s->height : 0.0, 0, 0);
        const uint32_t stage = static_cast<uint32_t>(handle);
        g_RenderStateManager.SetSamplerState(stage, eSS_AddressU, p.repeat ? 0 : 1);
        g_RenderStateManager.SetSamplerState(stage, eSS_AddressV, p.repeat ? 0 : 1);
        g_RenderStateManager.SetSamplerState(stage, eSS_MinFilter, p.filter ? 1 : 0);
        g_RenderStateManager.SetSamplerState(stage, eSS_MagFilter, p.filter ? 1 : 0);
        break;
      }
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------- the FX value

EffectInstance::EffectInstance(ZRObjectBase* h, std::shared_ptr<const FXDefinition> def)
    : ZRObjectBase(0, VALUE_UNSET), host(h), definition(std::move(def)) {
  m_objectKind = OBJECT_KIND_EFFECT_INSTANCE;
  ObjectGC_Register(this);
  ObjectGC_Barrier(this, host);
}

EffectInstance::~EffectInstance() = default;

bool EffectInstance::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  if (host != nullptr && g_ObjectGC.pushForMark != nullptr) g_ObjectGC.pushForMark(host, this);
  return true;
}

void EffectInstance::PreFree() {
  host = nullptr;
  ZRObjectBase::PreFree();
}

void EffectInstance::Free(bool keepSmallMap) {
  PreFree();
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void EffectInstance::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

// ---------------------------------------------------------------- the manager's FX side

EffectInstance* EffectsManager::FXOf(const RValue& v) {
  if (RValue_Kind(v) != VALUE_OBJECT || v.pObj == nullptr || v.pObj->m_objectKind != OBJECT_KIND_EFFECT_INSTANCE)
    return nullptr;
  return static_cast<EffectInstance*>(v.pObj);
}

ZRObjectBase* EffectsManager::GetHost(const RValue& v) {
  EffectInstance* fx = FXOf(v);
  return fx != nullptr ? fx->host : nullptr;
}

namespace {

// "@@Dispose@@" of an effect's struct: the collector calls it before the struct
// goes, and the struct's own "cleanup" frees what the effect made (surfaces, cameras).
void EffectDispose(RValue&, CInstance* self, CInstance*, int, RValue*) {
  FX_CallHostMethod(reinterpret_cast<ZRObjectBase*>(self), "cleanup", 0, nullptr);
}

// The struct of an effect, made by its constructor script as `new` makes one; null
// when the script does not exist or the constructor made no struct.
ZRObjectBase* ConstructEffect(const std::string& script) {
  const int32_t id = Script_Find(script.c_str());
  if (id < 0) return nullptr;
  RValue made, constructor;
  RValue_SetUndefined(&made);
  RValue_SetUndefined(&constructor);
  constructor.val = id;
  constructor.kind = VALUE_REAL;
  // The constructor runs with the global struct as its caller: effects are made
  // outside any instance (game start, or fx_create from anywhere).
  F_NewKVLObject(made, reinterpret_cast<CInstance*>(g_GlobalStruct), reinterpret_cast<CInstance*>(g_GlobalStruct), 1,
                 &constructor);
  ZRObjectBase* host = RValue_ObjectOf(&made);
  if (host == nullptr || RValue_Kind(made) != VALUE_OBJECT) {
    RValue_Free(&made);
    return nullptr;
  }
  ZRObjectBase::AddObject(host, "@@Dispose@@", JS_CreateNativeFunction(EffectDispose, 0, false), 0);
  RValue_Free(&made);
  return host;
}

}  // namespace

EffectInstance* EffectsManager::CreateEffectInstance(const char* name) {
  if (name == nullptr) return nullptr;
  std::shared_ptr<const FXDefinition> def = ShareDefinition(name);
  if (def == nullptr) return nullptr;
  ZRObjectBase* host = nullptr;
  if (def->type == kFXEffect) {
    host = ConstructEffect(def->target);
  } else if (def->type == kFXFilter) {
    const int32_t shader = GR_Shader_Find(def->target.c_str());
    ShaderResource* r = GR_Shader_Get(shader);
    if (r != nullptr && r->deviceShader >= 0) host = new FilterHost(shader, def);
  }
  if (host == nullptr) return nullptr;
  auto* fx = new EffectInstance(host, def);
  ApplyDefaults(fx);
  SetMemberInt(host, kSingleLayer, 0);
  return fx;
}

bool FX_CallHostMethod(ZRObjectBase* host, const char* name, int32_t argc, RValue* args) {
  if (host == nullptr || name == nullptr) return false;
  RValue* cell = host->FindMemberByName(name);
  if (cell == nullptr || RValue_FunctionOf(cell) == nullptr) return false;
  RValue method = *cell;  // method values are not counted; the member may be replaced by the call
  RValue result;
  RValue_InitUnset(&result);
  Method_CallCallback(host, &result, &method, argc, args);
  RValue_Free(&result);
  return true;
}

namespace {

// One parameter value as the script value it is stored as: floats as numbers, ints
// and bools as int32, samplers as the index of the sprite of that name (-1 for none).
void ValueOf(uint32_t type, double number, const char* sprite, RValue* out) {
  out->v64 = 0;
  out->flags = 0;
  switch (type) {
    case kFXParamFloat:
      out->val = number;
      out->kind = VALUE_REAL;
      break;
    case kFXParamInt:
      out->v32 = static_cast<int32_t>(number);
      out->kind = VALUE_INT32;
      break;
    case kFXParamBool:
      out->v32 = number != 0 ? 1 : 0;
      out->kind = VALUE_INT32;
      break;
    case kFXParamSampler:
      out->v32 = sprite != nullptr ? Sprite_Find(sprite) : -1;
      out->kind = VALUE_INT32;
      break;
    default:
      out->kind = VALUE_UNDEFINED;
      break;
  }
}

// One value when count is below 2, else an array of count values; element(i, out) makes each.
template <typename Element>
void StoreValues(ZRObjectBase* host, const char* name, int32_t count, Element element) {
  RValue value;
  RValue_SetUndefined(&value);
  if (count < 2) {
    element(0, &value);
  } else {
    RefCountedArray* array = Array_NewWithLength(count);
    RValue_SetArray(&value, array);
    for (int32_t i = 0; i < count; ++i) element(i, &array->items[i]);
  }
  SetMember(host, name, &value);
  RValue_Free(&value);
}

}  // namespace

void EffectsManager::ApplyDefaults(EffectInstance* fx) {
  if (fx == nullptr || fx->host == nullptr || fx->definition == nullptr) return;
  for (const FXParameter& p : fx->definition->parameters) {
    if (p.name.empty() || p.defaults.empty()) continue;
    StoreValues(fx->host, p.name.c_str(), static_cast<int32_t>(p.defaults.size()), [&](int32_t i, RValue* out) {
      const FXValue& d = p.defaults[static_cast<size_t>(i)];
      ValueOf(p.type, d.number, d.sprite.c_str(), out);
    });
  }
}

void EffectsManager::SetParameterValues(EffectInstance* fx, const char* name, uint32_t type, int32_t count,
                                        const void* values) {
  if (fx == nullptr || fx->host == nullptr || name == nullptr || values == nullptr || count < 1) return;
  StoreValues(fx->host, name, count, [&](int32_t i, RValue* out) {
    switch (type) {
      case kFXParamFloat:
        return ValueOf(type, static_cast<const float*>(values)[i], nullptr, out);
      case kFXParamInt:
        return ValueOf(type, static_cast<const int32_t*>(values)[i], nullptr, out);
      case kFXParamBool:
        return ValueOf(type, static_cast<const uint8_t*>(values)[i], nullptr, out);
      case kFXParamSampler:
        return ValueOf(type, 0, static_cast<const char* const*>(values)[i], out);
      default:
        return ValueOf(type, 0, nullptr, out);
    }
  });
}

RValue* EffectsManager::GetParameter(EffectInstance* fx, const char* name) {
  if (fx == nullptr || fx->host == nullptr || fx->definition == nullptr || name == nullptr) return nullptr;
  for (const FXParameter& p : fx->definition->parameters)
    if (p.name == name) return fx->host->GetOrAddMemberByName(name);
  return nullptr;
}

bool EffectsManager::SetParameter(EffectInstance* fx, const char* name, const RValue* value) {
  if (value == nullptr || GetParameter(fx, name) == nullptr) return false;
  SetMember(fx->host, name, value);
  return true;
}

// ---------------------------------------------------------------- rooms, steps and game end

void EffectsManager::SetupLayerEffect(CRoom* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  const LayerEffectInfo* info = layer->m_effectInfo;
  EffectInstance* fx = nullptr;
  bool single = false;
  if (info != nullptr && info->type != nullptr) {
    fx = CreateEffectInstance(info->type);
    if (fx == nullptr) return;
    for (int32_t i = 0; i < info->paramCount; ++i) {
      const LayerEffectParam& p = info->params[i];
      if (p.name == nullptr || p.values == nullptr) continue;
      SetParameterValues(fx, p.name, static_cast<uint32_t>(p.kind), p.count, p.values);
    }
    single = info->perLayer;
  } else {
    const char* name = layer->m_name;
    if (name == nullptr || RValue_Kind(layer->m_effect) != VALUE_UNDEFINED ||
        (std::strncmp(name, "effect_", 7) != 0 && std::strncmp(name, "filter_", 7) != 0))
      return;
    fx = CreateEffectInstance((std::string("_") + name).c_str());
    if (fx == nullptr) return;
  }
  RValue v;
  RValue_FromObject(&v, fx);
  Layer_SetEffect(layer, &v);
  room->AddEffectLayer(layer->m_id);
  SetMemberInt(fx->host, kSingleLayer, single ? 1 : 0);
}

void EffectsManager::Init() {
  if (m_initialised) return;
  for (int32_t i = 0; i < Room_Count(); ++i) {
    CRoom* room = Room_Find(i);
    if (room == nullptr) continue;
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
      if (layer->m_effectInfo == nullptr) {
        const char* name = layer->m_name;
        if (name == nullptr || (std::strncmp(name, "effect_", 7) != 0 && std::strncmp(name, "filter_", 7) != 0))
          continue;
        GetDefinition(std::string("_") + name);
      }
      SetupLayerEffect(room, layer);
    }
  }
  m_initialised = true;
}

void EffectsManager::Step(CRoom* room) {
  if (room == nullptr) room = g_RunRoom;
  if (room != nullptr) {
    for (int32_t k = 0; k < room->m_effectLayers.count; ++k) {
      CLayer* layer = Layer_FindById(room, room->m_effectLayers.data[k]);
      if (layer == nullptr) continue;
      layer->m_effectEnabled = layer->m_effectEnabledRequested;
      EffectInstance* fx = FXOf(layer->m_effect);
      if (!layer->m_visible || !layer->m_effectEnabled || fx == nullptr || fx->lastStepped == m_frame) continue;
      // Stamped first: a "step" that throws does not run again for another layer this frame.
      fx->lastStepped = m_frame;
      if (fx->host != nullptr && fx->host->m_objectKind == OBJECT_KIND_FILTER_HOST)
        static_cast<FilterHost*>(fx->host)->Step();
      else
        FX_CallHostMethod(fx->host, "step", 0, nullptr);
    }
  }
  StepPool();
}

void EffectsManager::BroadcastRoomEvent(const char* method, CRoom* room, bool visibleOnly) {
  if (room == nullptr) room = g_RunRoom;
  if (room == nullptr || method == nullptr) return;
  const bool end = std::strcmp(method, "room_end") == 0;
  for (int32_t k = 0; k < room->m_effectLayers.count; ++k) {
    CLayer* layer = Layer_FindById(room, room->m_effectLayers.data[k]);
    if (layer == nullptr || (visibleOnly && !layer->m_visible)) continue;
    ZRObjectBase* host = GetHost(layer->m_effect);
    if (host == nullptr) continue;
    if (host->m_objectKind == OBJECT_KIND_FILTER_HOST) {
      if (end) static_cast<FilterHost*>(host)->RoomEnd();
    } else {
      FX_CallHostMethod(host, method, 0, nullptr);
    }
  }
}

void EffectsManager::GameEnd() {
  RValue none;
  RValue_SetUndefined(&none);
  auto clear = [&](CRoom* room) {
    if (room == nullptr) return;
    for (int32_t k = 0; k < room->m_effectLayers.count; ++k)
      if (CLayer* layer = Layer_FindById(room, room->m_effectLayers.data[k])) Layer_SetEffect(layer, &none);
    room->ClearEffectLayers();
  };
  for (int32_t i = 0; i < Room_Count(); ++i) clear(Room_Find(i));
  for (int32_t i = 0; i < Room_LiveCount(); ++i) clear(Room_GetLive(i));
  if (g_RunRoom != nullptr) clear(g_RunRoom);
  Shutdown();
  m_initialised = false;
}

// ---------------------------------------------------------------- around a layer

// The FX whose layer is open: a filter drawing the layer into its temporary
// surface, or an effect whose "layer_begin" ran. The layer's end finishes with
// that FX whatever the layer's scripts did to the layer's FX meanwhile (an
// effect may have redirected the drawing and must put it back), and the FX is
// kept alive until then.
EffectInstance* g_OpenFX = nullptr;

namespace {

FilterHost* FilterOf(EffectInstance* fx) {
  return fx != nullptr && fx->host != nullptr && fx->host->m_objectKind == OBJECT_KIND_FILTER_HOST
             ? static_cast<FilterHost*>(fx->host)
             : nullptr;
}

// An effect's method around its layer: one argument, the layer id, with the
// layer as the event's object and the draw event being drawn as the event.
void CallLayerMethod(EffectInstance* fx, const char* name, int32_t layerId, int32_t type, int32_t number) {
  EventScope scope(type, number, layerId);
  RValue id;
  id.v64 = 0;
  id.v32 = layerId;
  id.flags = 0;
  id.kind = VALUE_INT32;
  FX_CallHostMethod(fx->host, name, 1, &id);
}

}  // namespace

void FX_LayerBegin(CLayer* layer, int32_t type, int32_t number) {
  if (layer == nullptr || !layer->m_effectEnabled || g_OpenFX != nullptr) return;
  EffectInstance* fx = EffectsManager::FXOf(layer->m_effect);
  if (fx == nullptr || fx->host == nullptr) return;
  FilterHost* filter = FilterOf(fx);
  if (filter != nullptr) {
    filter->LayerBegin(type, number);
    if (filter->tempSurface < 0) return;
  }
  g_OpenFX = fx;
  GC_AddGlobalObject(fx);
  if (filter == nullptr) {
    GR_D3D_FlushBatch();  // what was drawn before goes to the target the effect finds
    try {
      CallLayerMethod(fx, "layer_begin", layer->m_id, type, number);
    } catch (...) {
      g_OpenFX = nullptr;
      GC_RemoveGlobalObject(fx);
      throw;
    }
  }
}

void FX_LayerEnd(CLayer* layer, int32_t type, int32_t number) {
  if (EffectInstance* open = g_OpenFX) {
    g_OpenFX = nullptr;
    struct Release {
      EffectInstance* fx;
      ~Release() { GC_RemoveGlobalObject(fx); }
    } release{open};
    if (FilterHost* host = FilterOf(open)) {
      host->LayerEnd(type, number);
    } else if (open->host != nullptr) {
      GR_D3D_FlushBatch();  // the layer's elements reach the target the effect reads
      CallLayerMethod(open, "layer_end", layer != nullptr ? layer->m_id : -1, type, number);
    }
    return;
  }
  // Only a filter of the whole target acts without a begin; an effect's end always
  // follows its own begin.
  if (layer == nullptr || !layer->m_effectEnabled) return;
  if (FilterHost* host = FilterOf(EffectsManager::FXOf(layer->m_effect))) host->LayerEnd(type, number);
}
