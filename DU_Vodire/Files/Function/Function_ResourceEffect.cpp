// The layer effect built-ins: FX structs (fx_*) and the FX of a layer
// (layer_set_fx, layer_get_fx, layer_clear_fx, layer_enable_fx,
// layer_fx_is_enabled); and the sequence and animation-curve members, which this
// runner does not have: their names hold their places in the family, the
// existence tests answer false and the others raise a clear error.
//
// FX structs are effect instances (object kind 22) of the layer-effect
// subsystem. This runner does not make them yet: fx_create finds no definition
// it can make an FX of and gives -1, and every other member refuses its argument
// as not being an FX object, as it would for any other value.
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Platform/ObjectBase.h"

namespace {

using resource::Args;
using resource::SetReal;

constexpr uint32_t kLayerRef = 0x8000006u;

bool IsFXStruct(const RValue& v) {
  return RValue_Kind(v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_EFFECT_INSTANCE;
}

// The layer named by a text or given by id in the target room; null when none.
CLayer* LayerArg(Args& a, int i) {
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return nullptr;
  if (RValue_Kind(a[i]) == VALUE_STRING) return Layer_FindByName(room, a.S(i));
  return Layer_FindById(room, ZRGetRefIndex(a.v(), i, kLayerRef, 0, nullptr, true, false));
}

// Checks the count and, when asked, that argument 1 is an FX struct; true to go on.
bool FxCall(const char* fn, int argc, int need, bool atLeast, Args& a, const char* which) {
  if (atLeast ? argc < need : argc != need) {
    ZRError("%s() - wrong number of arguments", fn);
    return false;
  }
  if (which != nullptr && !IsFXStruct(a[0])) {
    ZRError("%s() - %s should be an FX object", fn, which);
    return false;
  }
  return true;
}

void F_FxCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  FxCall("fx_create", argc, 1, false, a, nullptr);
}
template <int Op>
void F_FxQuery(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  static const char* const kNames[] = {"fx_get_name", "fx_get_parameter_names", "fx_get_parameters",
                                       "fx_get_single_layer"};
  Args a(argv, argc, 1);
  SetReal(r, Op == 3 ? 0 : -1);
  FxCall(kNames[Op], argc, 1, false, a, "parameter");
}
void F_FxGetParameter(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  FxCall("fx_get_parameter", argc, 2, false, a, "first parameter");
}
void F_FxSetParameter(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 3);
  SetReal(r, -1);
  FxCall("fx_set_parameter", argc, 3, true, a, "first parameter");
}
void F_FxSetParameters(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  if (!FxCall("fx_set_parameters", argc, 2, false, a, "first parameter")) return;
  if (RValue_Kind(a[1]) != VALUE_OBJECT || a[1].pObj == nullptr)
    ZRError("fx_set_parameters() - second parameter should be a parameter struct");
}
void F_FxSetSingleLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  FxCall("fx_set_single_layer", argc, 2, false, a, "first parameter");
}

void F_LayerSetFx(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  if (argc != 2) return ZRError("layer_set_fx() - wrong number of arguments");
  CLayer* layer = LayerArg(a, 0);
  if (!IsFXStruct(a[1])) return ZRError("layer_set_fx() - second parameter should be an FX object");
  if (layer == nullptr) return;
  Layer_SetEffect(layer, &a[1]);
  if (CRoom* room = Layer_TargetRoom()) room->AddEffectLayer(layer->m_id);
}
void F_LayerGetFx(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  if (argc != 1) return ZRError("layer_get_fx() - wrong number of arguments");
  const CLayer* layer = LayerArg(a, 0);
  if (layer == nullptr || !IsFXStruct(layer->m_effect)) return;
  RValue_Free(&r);
  RValue_Copy(&r, &layer->m_effect);
}
void F_LayerClearFx(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  if (argc != 1) return ZRError("layer_clear_fx() - wrong number of arguments");
  CLayer* layer = LayerArg(a, 0);
  if (layer == nullptr) return;
  RValue none;
  RValue_SetUndefined(&none);
  Layer_SetEffect(layer, &none);
  if (CRoom* room = Layer_TargetRoom()) room->RemoveEffectLayer(layer->m_id);
}
void F_LayerEnableFx(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  if (argc != 2) return ZRError("layer_enable_fx() - wrong number of arguments");
  CLayer* layer = LayerArg(a, 0);
  const bool on = a.B(1);
  if (layer != nullptr) layer->m_effectEnabledRequested = on;
}
void F_LayerFxIsEnabled(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, 1);
  if (argc != 1) return ZRError("layer_fx_is_enabled() - wrong number of arguments");
  const CLayer* layer = LayerArg(a, 0);
  if (layer != nullptr) SetReal(r, layer->m_effectEnabledRequested ? 1 : 0);
}

// ---------------------------------------------------------------- not in this runner

void F_NoneExists(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, 0); }
void F_Unavailable(RValue& r, CInstance*, CInstance*, int, RValue*) {
  SetReal(r, -1);
  ZRError("%s() - not available in this runner", Function_CurrentName());
}

}  // namespace

void Resource_RegisterEffects() {
  Function_Add("fx_create", F_FxCreate, 1, false);
  Function_Add("fx_get_name", F_FxQuery<0>, 1, false);
  Function_Add("fx_get_parameter_names", F_FxQuery<1>, 1, false);
  Function_Add("fx_get_parameter", F_FxGetParameter, 2, false);
  Function_Add("fx_get_parameters", F_FxQuery<2>, 1, false);
  Function_Add("fx_get_single_layer", F_FxQuery<3>, 1, false);
  Function_Add("fx_set_parameter", F_FxSetParameter, -1, false);
  Function_Add("fx_set_parameters", F_FxSetParameters, 2, false);
  Function_Add("fx_set_single_layer", F_FxSetSingleLayer, 2, false);
  Function_Add("layer_set_fx", F_LayerSetFx, 2, false);
  Function_Add("layer_get_fx", F_LayerGetFx, 1, false);
  Function_Add("layer_clear_fx", F_LayerClearFx, 1, false);
  Function_Add("layer_enable_fx", F_LayerEnableFx, 2, false);
  Function_Add("layer_fx_is_enabled", F_LayerFxIsEnabled, 1, false);
}

void Resource_RegisterUnavailable() {
  static const struct {
    const char* name;
    int32_t count;
  } kMembers[] = {
      {"animcurve_get", 1}, {"animcurve_get_channel", 2}, {"animcurve_get_channel_index", 2},
      {"animcurve_channel_evaluate", 2}, {"sequence_create", 0}, {"sequence_destroy", 1}, {"sequence_get", 1},
      {"animcurve_create", 0}, {"animcurve_destroy", 1}, {"animcurve_channel_new", 0}, {"animcurve_point_new", 0},
      {"sequence_keyframe_new", 1}, {"sequence_keyframedata_new", 1}, {"sequence_track_new", 1},
      {"sequence_get_objects", 1}, {"sequence_instance_override_object", 3},
  };
  for (const auto& m : kMembers) Function_Add(m.name, F_Unavailable, m.count, false);
  Function_Add("sequence_exists", F_NoneExists, 1, false);
  Function_Add("animcurve_exists", F_NoneExists, 1, false);
}
