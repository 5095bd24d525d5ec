// The layer effect built-ins: FX objects (fx_*: made from a filter or effect
// definition, their parameters read and set through their host) and the FX of a
// layer (layer_set_fx, layer_get_fx, layer_clear_fx, layer_enable_fx,
// layer_fx_is_enabled); and the sequence members, which this runner does not
// have yet: their names hold their places in the family, the existence test
// answers false and the others raise a clear error. The animation-curve members
// are registered from their own file among them.
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Function/Function_AnimCurve.h"
#include "DU_Vodire/Files/Function/Function_Sequence.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Platform/ObjectBase.h"

namespace {

using resource::Args;
using resource::SetReal;

// Lets scripts create effect objects, read and change their parameters, and attach them to room
// layers. The fx_* members put a fallback result in r, check the call with FxCall and only then
// take the EffectInstance out of argument 0. Parameter names come from the effect's definition,
// and values are read and written through g_EffectsManager. The layer_* members find their layer
// with LayerArg in the target room; setting or clearing an effect changes the layer first and then
// tells the room, and both steps are needed to keep the two in agreement.
constexpr uint32_t kLayerRef = 0x8000006u;

// Used for the fields of the struct that fx_get_parameters returns, so that scripts can list them
// and write to them.
constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
// F_FxGetSingleLayer and F_FxSetSingleLayer must use this same member name, or a value set by one
// would not be seen by the other.
constexpr const char* kSingleLayer = "kvAffectsSingleLayerOnly";

bool IsFXStruct(const RValue& v) { return EffectsManager::IsFXStruct(v); }

// The layer named by a text or given by id in the target room; null when none.
CLayer* LayerArg(Args& a, int i) {
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return nullptr;
  // Text is always taken as a name: "5" looks for a layer called 5, not for id 5. Other kinds go
  // through the reference reader as an id.
  if (RValue_Kind(a[i]) == VALUE_STRING) return Layer_FindByName(room, a.S(i));
  return Layer_FindById(room, ZRGetRefIndex(a.v(), i, kLayerRef, 0, nullptr, true, false));
}

// Checks the count and, when asked, that argument 1 is an FX struct; true to go on.
bool FxCall(const char* fn, int argc, int need, bool atLeast, Args& a, const char* which) {
  // The count has to come from argc, because a is padded and hides missing arguments. With need 3,
  // atLeast lets 5 arguments through, while the exact form accepts 3 alone.
  if (atLeast ? argc < need : argc != need) {
    ZRError("%s() - wrong number of arguments", fn);
    return false;
  }
  // A null which skips the struct test, as fx_create needs, since its argument is a name.
  if (which != nullptr && !IsFXStruct(a[0])) {
    ZRError("%s() - %s should be an FX object", fn, which);
    return false;
  }
  return true;
}

void SetObject(RValue& r, ZRObjectBase* o) {
  RValue_Free(&r);
  RValue_FromObject(&r, o);
}

void F_FxCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  if (!FxCall("fx_create", argc, 1, false, a, nullptr)) return;
  // When no instance is made, the result stays -1.
  if (EffectInstance* fx = g_EffectsManager.CreateEffectInstance(a.S(0))) SetObject(r, fx);
}
void F_FxGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  if (!FxCall("fx_get_name", argc, 1, false, a, "parameter")) return;
  const EffectInstance* fx = EffectsManager::FXOf(a[0]);
  // An effect without a definition gives an empty text here, not the -1 of a rejected call.
  resource::SetText(r, fx->definition != nullptr ? fx->definition->name.c_str() : "");
}
void F_FxGetParameterNames(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  if (!FxCall("fx_get_parameter_names", argc, 1, false, a, "parameter")) return;
  const EffectInstance* fx = EffectsManager::FXOf(a[0]);
  // An effect without parameters therefore answers -1 and not an empty array.
  if (fx->host == nullptr || fx->definition == nullptr || fx->definition->parameters.empty()) return;
  const auto& params = fx->definition->parameters;
  RefCountedArray* array = Array_NewWithLength(static_cast<int32_t>(params.size()));
  for (size_t i = 0; i < params.size(); ++i) {
    RValue_SetUndefined(&array->items[i]);
    RValue_SetStringCopy(&array->items[i], params[i].name.c_str());
  }
  RValue_Free(&r);
  RValue_SetArray(&r, array);
}
void F_FxGetParameter(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  if (!FxCall("fx_get_parameter", argc, 2, false, a, "first parameter")) return;
  // The cell is borrowed, so it is copied into r and not freed here. Without a cell the result
  // stays -1.
  const RValue* cell = g_EffectsManager.GetParameter(EffectsManager::FXOf(a[0]), a.S(1));
  if (cell == nullptr) return;
  RValue_Free(&r);
  RValue_Copy(&r, cell);
}
void F_FxGetParameters(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  if (!FxCall("fx_get_parameters", argc, 1, false, a, "parameter")) return;
  EffectInstance* fx = EffectsManager::FXOf(a[0]);
  if (fx->host == nullptr || fx->definition == nullptr || fx->definition->parameters.empty()) return;
  // The struct is built in a local and reaches r only once it is complete.
  RValue s;
  RValue_SetUndefined(&s);
  Struct_New(&s);
  // Its own class, so that instanceof names it, with the struct text form as its toString.
  ZRObjectBase* proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  proto->m_className = "[[EffectParameterObject]]";
  proto->m_objectKind = OBJECT_KIND_PROTOTYPE;
  proto->m_getOwnProperty = JS_GetOwnProperty;
  // Left out of enumeration, unlike the parameters, so listing the struct's members shows
  // parameters only.
  ZRObjectBase::AddObject(proto, "toString", NativeFunction_New(Struct_ToString, 0),
                          MEMBER_WRITABLE | MEMBER_CONFIGURABLE);
  // Each call makes a new prototype, so changing that of one returned struct does not affect
  // another.
  s.pObj->SetPrototype(proto);
  s.pObj->m_className = "EffectParameterObject";
  // A parameter without a cell is left out. The member names are those fx_set_parameters looks
  // for, so a script can edit the struct and pass it back.
  for (const FXParameter& p : fx->definition->parameters)
    if (const RValue* cell = g_EffectsManager.GetParameter(fx, p.name.c_str()))
      ZRObjectBase::AddValue(s.pObj, p.name.c_str(), cell, kMember);
  RValue_Free(&r);
  // A plain assignment hands the struct over to r, which is why r is released first and s is not
  // freed afterwards.
  r = s;
}
void F_FxGetSingleLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  // The fallback is 0 and not -1, so a missing host or member reads as false.
  SetReal(r, 0);
  if (!FxCall("fx_get_single_layer", argc, 1, false, a, "parameter")) return;
  const ZRObjectBase* host = EffectsManager::GetHost(a[0]);
  RValue* cell = host != nullptr ? host->FindMemberByName(kSingleLayer) : nullptr;
  if (cell != nullptr && ZRGetBool(cell, 0)) SetReal(r, 1);
}
void F_FxSetParameter(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  SetReal(r, -1);
  // This comes before the padding and FxCall because the values are read straight from argv below,
  // from index 2 on.
  if (argc < 3 || argv == nullptr) return ZRError("fx_set_parameter() - wrong number of arguments");
  Args a(argv, argc, 3);
  if (!FxCall("fx_set_parameter", argc, 3, true, a, "first parameter")) return;
  EffectInstance* fx = EffectsManager::FXOf(a[0]);
  const char* name = a.S(1);
  if (argc == 3) {
    g_EffectsManager.SetParameter(fx, name, &argv[2]);
    return;
  }
  // Several values make one parameter of that many components.
  RefCountedArray* array = Array_NewWithLength(argc - 2);
  for (int i = 2; i < argc; ++i) RValue_Copy(&array->items[i - 2], &argv[i]);
  RValue value;
  RValue_SetUndefined(&value);
  RValue_SetArray(&value, array);
  g_EffectsManager.SetParameter(fx, name, &value);
  // Releases the local hold on the array, which must last until SetParameter has returned.
  RValue_Free(&value);
}
void F_FxSetParameters(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  if (!FxCall("fx_set_parameters", argc, 2, false, a, "first parameter")) return;
  if (RValue_Kind(a[1]) != VALUE_OBJECT || a[1].pObj == nullptr)
    return ZRError("fx_set_parameters() - second parameter should be a parameter struct");
  EffectInstance* fx = EffectsManager::FXOf(a[0]);
  if (fx->definition == nullptr) return;
  // The loop follows the definition, not the struct: unknown members are ignored, and a parameter
  // missing from the struct keeps its value.
  for (const FXParameter& p : fx->definition->parameters)
    if (const RValue* member = a[1].pObj->FindMemberByName(p.name.c_str()))
      g_EffectsManager.SetParameter(fx, p.name.c_str(), member);
}
void F_FxSetSingleLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  if (!FxCall("fx_set_single_layer", argc, 2, false, a, "first parameter")) return;
  const bool on = a.B(1);
  // Passes one raw bool by address with its type tag, so on must outlive the call.
  g_EffectsManager.SetParameterValues(EffectsManager::FXOf(a[0]), kSingleLayer, kFXParamBool, 1, &on);
}

void F_LayerSetFx(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  if (argc != 2) return ZRError("layer_set_fx() - wrong number of arguments");
  CLayer* layer = LayerArg(a, 0);
  // Tested before the layer, so a wrong second argument is reported even when the layer does not
  // exist. A missing layer alone ends quietly.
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
  // After layer_clear_fx the layer holds undefined, so this test also serves as the check for
  // having an effect at all.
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
  // Only the request flag is stored, so this works on a layer that has no effect.
  if (layer != nullptr) layer->m_effectEnabledRequested = on;
}
void F_LayerFxIsEnabled(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  // The default is 1, so a layer that is not found is reported as enabled.
  SetReal(r, 1);
  if (argc != 1) return ZRError("layer_fx_is_enabled() - wrong number of arguments");
  const CLayer* layer = LayerArg(a, 0);
  if (layer != nullptr) SetReal(r, layer->m_effectEnabledRequested ? 1 : 0);
}

}  // namespace

// Each name must match its entry in kResourceFunctionNames exactly, or its record is sorted behind
// the whole family.
void Resource_RegisterEffects() {
  Function_Add("fx_create", F_FxCreate, 1, false);
  Function_Add("fx_get_name", F_FxGetName, 1, false);
  Function_Add("fx_get_parameter_names", F_FxGetParameterNames, 1, false);
  Function_Add("fx_get_parameter", F_FxGetParameter, 2, false);
  Function_Add("fx_get_parameters", F_FxGetParameters, 1, false);
  Function_Add("fx_get_single_layer", F_FxGetSingleLayer, 1, false);
  // The count of -1 leaves the number of arguments open; the function itself enforces the minimum
  // of three.
  Function_Add("fx_set_parameter", F_FxSetParameter, -1, false);
  Function_Add("fx_set_parameters", F_FxSetParameters, 2, false);
  Function_Add("fx_set_single_layer", F_FxSetSingleLayer, 2, false);
  Function_Add("layer_set_fx", F_LayerSetFx, 2, false);
  Function_Add("layer_get_fx", F_LayerGetFx, 1, false);
  Function_Add("layer_clear_fx", F_LayerClearFx, 1, false);
  Function_Add("layer_enable_fx", F_LayerEnableFx, 2, false);
  Function_Add("layer_fx_is_enabled", F_LayerFxIsEnabled, 1, false);
}

// Must run inside Resource_InitFunctions between its two readings of the table's count, as records
// added outside that span are not sorted.
void Resource_RegisterCurvesAndSequences() {
  // The family's order puts each of these members in its place.
  AnimCurve_RegisterFunctions();
  Sequence_RegisterFunctions();
}
