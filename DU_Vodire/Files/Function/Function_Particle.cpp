// The particle built-ins (see Function_Particle.h). Each reads and checks its
// arguments, then calls one operation of the particle subsystem.
#include "DU_Vodire/Files/Function/Function_Particle.h"

#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

// Type code for sprite references, used both to check the argument in SpriteArg and to name the
// type in its error message.
constexpr uint32_t kRefTypeSprite = 0x1000001;
// Attributes given to the members of the info structs, so scripts can list them, overwrite them
// and change their definition.
constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

// ---------------------------------------------------------------- results

void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}
void SetBool(RValue& r, bool b) {
  RValue_Free(&r);
  RValue_FromBool(&r, b ? 1 : 0);
}
// Builds a reference with the type code in the upper 32 bits and the index in the lower 32. Type
// 0x1000001 with index 5 gives 0x0100000100000005. The index goes through uint32_t first: a plain
// -1 would sign-extend and overwrite the type bits with ones, while this way it fills only the
// lower half with 0xFFFFFFFF.
void SetRef(RValue& r, uint32_t type, int32_t index) {
  RValue_Free(&r);
  r.v64 = (static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(index);
  r.flags = 0;
  r.kind = VALUE_REF;
}

// ---------------------------------------------------------------- reference arguments

int32_t Low(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Strict reader for a system: the current count and table are passed along so the index can be
// checked as well as the reference type. The type reader below works the same way.
int32_t SystemArg(RValue* a, int i) {
  return ZRGetRefIndex(a, i, kRefTypeParticleSystem, ParticleSystem_Count(), ParticleSystem_Table(), false, false);
}
int32_t TypeArg(RValue* a, int i) {
  return ZRGetRefIndex(a, i, kRefTypeParticleType, ParticleType_Count(), ParticleType_Table(), false, false);
}
// Emitters are numbered within their system, so the system argument must be read before this one.
// If the system does not exist the count passed is 0, which leaves no index in range.
int32_t EmitterArg(RValue* a, int i, int32_t system) {
  const ParticleSystem* s = ParticleSystem_Get(system);
  return ZRGetRefIndex(a, i, kRefTypeParticleEmitter, s != nullptr ? s->emitterCount : 0, nullptr, false, false);
}
// Checks the kind of reference but gets no count or table, so whether the index exists is left to
// the operation called. The destroy functions use it, and so do the spawned types of
// part_type_step and part_type_death.
int32_t LooseArg(RValue* a, int i, uint32_t code) { return Low(ZRGetRefOfType(a, i, code, false)); }
// The exists functions: no error at all, a value of a wrong kind counts as -1.
int32_t LenientArg(RValue* a, int i, uint32_t code) {
  // Errors are held back only while this object lives, so the suppression ends with the function.
  // ErrorSeen has to be asked before that.
  ScopedErrorSuppression quiet;
  const int32_t v = Low(ZRGetRefOfType(a, i, code, true));
  return quiet.ErrorSeen() ? -1 : v;
}
int32_t AssetArg(RValue* a, int i) { return Low(ZRGetRefChecked(a, i, kRefTypeParticleAsset, ParticleSystemAsset_Exists, false, false)); }
int32_t SpriteArg(RValue* a, int i) {
  const int32_t v = Low(ZRGetRefOfType(a, i, kRefTypeSprite, false));
  // After the error the index is still returned, so code that runs on must not take it as proof
  // that the sprite exists. The message counts arguments from 1, hence i + 1.
  if (!Sprite_Exists(v))
    ZRError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
            RefType_Name(kRefTypeSprite), v, Sprite_Count());
  return v;
}

// Layer_FromArgument: a string is a layer name in the room the layer functions
// target (ignoring case), anything else a layer reference or id.
CLayer* LayerArg(RValue* a, int i) {
  // The room is fetched once, so the name search and the id search look in the same one.
  CRoom* room = Layer_TargetRoom();
  if (RValue_Kind(a[i]) == VALUE_STRING) {
    const char* name = ZRGetString(a, i);
    CLayer* layer = room != nullptr ? Layer_FindByName(room, name) : nullptr;
    if (layer == nullptr)
      ZRError("%s invalid argument %d layer name (%s) does not exist", Function_CurrentName(), i + 1, name);
    return layer;
  }
  const int32_t id = Low(ZRGetRefOfType(a, i, 0x08000006, true));
  CLayer* layer = room != nullptr ? Layer_FindById(room, id) : nullptr;
  if (layer == nullptr) ZRError("%s invalid argument %d layer ID (%d) does not exist", Function_CurrentName(), i + 1, id);
  return layer;
}

// Returns the bad value even after raising the error. That is why the two callers test for 0 or 1
// again before they store anything.
int32_t UnitArg(RValue* a, int i) {
  const int32_t unit = ZRGetInt32(a, i);
  if (unit != 0 && unit != 1) ZRError("%s invalid argument %d expecting a time source unit", Function_CurrentName(), i + 1);
  return unit;
}

// Same shape as a built-in needs for Function_Add, with the instance pointers unnamed and the
// arguments called a.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* a)
// Casts the three parameters to void, so a body that leaves out result, argc or a compiles without
// unused-parameter warnings. It does nothing at run time and is harmless where they are used.
#define UNUSED_ARGS (void)result, (void)argc, (void)a

// ---------------------------------------------------------------- types

BUILTIN(F_part_type_create) {
  UNUSED_ARGS;
  SetRef(result, kRefTypeParticleType, ParticleType_Create());
}
BUILTIN(F_part_type_destroy) {
  UNUSED_ARGS;
  // Destroying a type takes the strict reader, unlike part_system_destroy and
  // part_emitter_destroy, which use the loose one.
  ParticleType_Destroy(TypeArg(a, 0));
}
BUILTIN(F_part_type_exists) {
  UNUSED_ARGS;
  // Gives a real 1 or 0. A value of the wrong kind becomes -1 in LenientArg and is then tested
  // like any other index.
  SetReal(result, ParticleType_Exists(LenientArg(a, 0, kRefTypeParticleType)) ? 1.0 : 0.0);
}
BUILTIN(F_part_type_clear) {
  UNUSED_ARGS;
  ParticleType_Reset(TypeArg(a, 0));
}
BUILTIN(F_part_type_shape) {
  UNUSED_ARGS;
  // The type is read into a local before the call. C++ does not fix the order in which call
  // arguments are evaluated, so reading both inside the call could report a bad second argument
  // before a bad first one. The same pattern recurs in the built-ins below.
  const int32_t t = TypeArg(a, 0);
  ParticleType_SetShape(t, ZRGetInt32(a, 1));
}
BUILTIN(F_part_type_sprite) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const int32_t s = SpriteArg(a, 1);
  // Initializers within one declaration run left to right, so arguments 2, 3 and 4 are still read
  // in script order.
  const bool animate = ZRGetBool(a, 2), stretch = ZRGetBool(a, 3), random = ZRGetBool(a, 4);
  ParticleType_SetSprite(t, s, animate, stretch, random);
}
BUILTIN(F_part_type_subimage) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  ParticleType_SetSubimage(t, ZRGetInt32(a, 1));
}
// One body for the five built-ins that take a type and four floats: the three size functions,
// speed and direction. The setter is a template argument, so each instantiation is a separate
// plain function that Function_Add can take, with no lookup at call time.
template <void (*Set)(int32_t, float, float, float, float)>
BUILTIN(F_part_type_four) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const float v1 = ZRGetFloat(a, 1), v2 = ZRGetFloat(a, 2), v3 = ZRGetFloat(a, 3), v4 = ZRGetFloat(a, 4);
  Set(t, v1, v2, v3, v4);
}
BUILTIN(F_part_type_scale) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const float x = ZRGetFloat(a, 1), y = ZRGetFloat(a, 2);
  ParticleType_SetScale(t, x, y);
}
BUILTIN(F_part_type_life) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const int32_t mn = ZRGetInt32(a, 1), mx = ZRGetInt32(a, 2);
  ParticleType_SetLife(t, mn, mx);
}
BUILTIN(F_part_type_step) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const int32_t n = ZRGetInt32(a, 1);
  // The spawned type is read loosely, so an index that names no type reaches the setter instead of
  // raising a range error here. The number comes before the type in the script call and is read
  // first.
  ParticleType_SetStep(t, n, LooseArg(a, 2, kRefTypeParticleType));
}
BUILTIN(F_part_type_death) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const int32_t n = ZRGetInt32(a, 1);
  // Follows part_type_step: the number is read strictly in order and the type that appears on
  // death is read loosely.
  ParticleType_SetDeath(t, n, LooseArg(a, 2, kRefTypeParticleType));
}
BUILTIN(F_part_type_orientation) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const float v1 = ZRGetFloat(a, 1), v2 = ZRGetFloat(a, 2), v3 = ZRGetFloat(a, 3), v4 = ZRGetFloat(a, 4);
  ParticleType_SetOrientation(t, v1, v2, v3, v4, ZRGetBool(a, 5));
}
BUILTIN(F_part_type_gravity) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const float amount = ZRGetFloat(a, 1), dir = ZRGetFloat(a, 2);
  ParticleType_SetGravity(t, amount, dir);
}
BUILTIN(F_part_type_colour1) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  // The cast keeps the 32 bits as they are, so a colour read as -1 is stored as 0xFFFFFFFF. The
  // other colour arguments are converted likewise.
  ParticleType_SetColour1(t, static_cast<uint32_t>(ZRGetInt32(a, 1)));
}
BUILTIN(F_part_type_colour2) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const auto c1 = static_cast<uint32_t>(ZRGetInt32(a, 1)), c2 = static_cast<uint32_t>(ZRGetInt32(a, 2));
  ParticleType_SetColour2(t, c1, c2);
}
BUILTIN(F_part_type_colour3) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const auto c1 = static_cast<uint32_t>(ZRGetInt32(a, 1)), c2 = static_cast<uint32_t>(ZRGetInt32(a, 2)),
             c3 = static_cast<uint32_t>(ZRGetInt32(a, 3));
  ParticleType_SetColour3(t, c1, c2, c3);
}
BUILTIN(F_part_type_colour_mix) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const auto c1 = static_cast<uint32_t>(ZRGetInt32(a, 1)), c2 = static_cast<uint32_t>(ZRGetInt32(a, 2));
  ParticleType_SetColourMix(t, c1, c2);
}
// Collects arguments 1 to 6 into v[0] to v[5] and passes them as an array. It serves the RGB and
// HSV colour functions under both spellings, which is why they are registered with 7 arguments:
// the type plus six numbers.
template <void (*Set)(int32_t, const uint32_t*)>
BUILTIN(F_part_type_six) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  uint32_t v[6];
  // The loop reads in script order; k + 1 skips the type in argument 0.
  for (int k = 0; k < 6; ++k) v[k] = static_cast<uint32_t>(ZRGetInt32(a, k + 1));
  Set(t, v);
}
BUILTIN(F_part_type_alpha1) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  ParticleType_SetAlpha1(t, ZRGetFloat(a, 1));
}
BUILTIN(F_part_type_alpha2) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const float a1 = ZRGetFloat(a, 1), a2 = ZRGetFloat(a, 2);
  ParticleType_SetAlpha2(t, a1, a2);
}
BUILTIN(F_part_type_alpha3) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  const float a1 = ZRGetFloat(a, 1), a2 = ZRGetFloat(a, 2), a3 = ZRGetFloat(a, 3);
  ParticleType_SetAlpha3(t, a1, a2, a3);
}
BUILTIN(F_part_type_blend) {
  UNUSED_ARGS;
  const int32_t t = TypeArg(a, 0);
  ParticleType_SetBlend(t, ZRGetBool(a, 1));
}

// ---------------------------------------------------------------- systems

// The asset argument of the two create functions: the reference error, then a
// second test of the same index.
bool CheckedAsset(RValue* a, int i, int32_t* out) {
  *out = AssetArg(a, i);
  // Needed because AssetArg returns an index even after raising its error. The false result stops
  // the create functions before a system is made from an asset that is not there.
  if (!ParticleSystemAsset_Exists(*out)) {
    ZRError("%s particle system resource %d does not exist", Function_CurrentName(), *out);
    return false;
  }
  return true;
}

BUILTIN(F_part_system_create) {
  // A reference with index -1 is stored first, so a failed creation still returns a value of the
  // right type, which part_system_exists can then test.
  SetRef(result, kRefTypeParticleSystem, -1);
  int32_t i = -1;
  // With an argument the system is built from that asset, without one it starts plain. Both cases
  // pass -1 for the layer and true for persistent.
  if (argc >= 1) {
    int32_t asset = -1;
    if (!CheckedAsset(a, 0, &asset)) return;
    i = ParticleSystem_CreateFromAsset(asset, -1, true, nullptr);
  } else {
    i = ParticleSystem_CreateOnLayer(-1, true);
  }
  SetRef(result, kRefTypeParticleSystem, i);
}
// Takes a layer, then optionally the persistent flag (false when left out) and an asset. With no
// asset argument the index stays -1 and a plain system is made on the layer.
BUILTIN(F_part_system_create_layer) {
  SetRef(result, kRefTypeParticleSystem, -1);
  // Registered without a fixed argument count, so a call with none is possible. It is refused
  // before a[0] is read, with argument 1 and id -1 filled into the usual message.
  if (argc < 1) {
    ZRError("%s invalid argument %d layer ID (%d) does not exist", Function_CurrentName(), 1, -1);
    return;
  }
  CLayer* layer = LayerArg(a, 0);
  const bool persistent = argc >= 2 ? ZRGetBool(a, 1) : false;
  int32_t asset = -1;
  if (argc >= 3 && !CheckedAsset(a, 2, &asset)) return;
  // The null test waits until the other arguments have been read, so a bad asset is reported even
  // when the layer is bad too.
  if (layer == nullptr) return;
  // At this point an index of 0 or more has passed CheckedAsset, and -1 means that no asset was
  // given.
  const int32_t i = asset >= 0 ? ParticleSystem_CreateFromAsset(asset, layer->m_id, persistent, nullptr)
                               : ParticleSystem_CreateOnLayer(layer->m_id, persistent);
  SetRef(result, kRefTypeParticleSystem, i);
}
BUILTIN(F_part_system_destroy) {
  UNUSED_ARGS;
  // The loose reader applies no range check here, so an index that is no longer in use gets as far
  // as ParticleSystem_Destroy.
  ParticleSystem_Destroy(LooseArg(a, 0, kRefTypeParticleSystem));
}
BUILTIN(F_part_system_exists) {
  UNUSED_ARGS;
  SetReal(result, ParticleSystem_Exists(LenientArg(a, 0, kRefTypeParticleSystem)) ? 1.0 : 0.0);
}
BUILTIN(F_part_system_clear) {
  UNUSED_ARGS;
  ParticleSystem_Clear(SystemArg(a, 0), true);
}
BUILTIN(F_part_system_draw_order) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  ParticleSystem_SetDrawOrder(i, ZRGetBool(a, 1));
}
BUILTIN(F_part_system_depth) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  ParticleSystem_SetDepth(i, ZRGetFloat(a, 1));
}
BUILTIN(F_part_system_colour) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  // The colour is stored in a local first so that it is read before the alpha in argument 2.
  const auto c = static_cast<uint32_t>(ZRGetInt32(a, 1));
  ParticleSystem_SetColour(i, c, ZRGetFloat(a, 2));
}
BUILTIN(F_part_system_position) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const float x = ZRGetFloat(a, 1), y = ZRGetFloat(a, 2);
  ParticleSystem_SetPosition(i, x, y);
}
BUILTIN(F_part_system_angle) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  ParticleSystem_SetAngle(i, ZRGetFloat(a, 1));
}
BUILTIN(F_part_system_automatic_update) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  ParticleSystem_SetAutoUpdate(i, ZRGetBool(a, 1));
}
BUILTIN(F_part_system_automatic_draw) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  ParticleSystem_SetAutoDraw(i, ZRGetBool(a, 1));
}
BUILTIN(F_part_system_update) {
  UNUSED_ARGS;
  ParticleSystem_Update(SystemArg(a, 0));
}
BUILTIN(F_part_system_drawit) {
  UNUSED_ARGS;
  ParticleSystem_DrawIt(SystemArg(a, 0));
}
BUILTIN(F_part_system_get_layer) {
  UNUSED_ARGS;
  // The layer goes back as a plain number, not as a layer reference.
  SetReal(result, ParticleSystem_GetLayer(SystemArg(a, 0)));
}
BUILTIN(F_part_system_layer) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  CLayer* layer = LayerArg(a, 1);
  // With an unknown layer the error has already been raised in LayerArg, and the system stays
  // where it is.
  if (layer != nullptr) ParticleSystem_SetLayer(i, layer->m_id);
}
BUILTIN(F_part_system_global_space) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  ParticleSystem_SetGlobalSpace(i, ZRGetBool(a, 1));
}
BUILTIN(F_part_system_get_info) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  // For a system that does not exist nothing is built and result is left as it came in.
  if (ParticleSystem_Exists(i)) Particle_BuildInfo(&result, i, true);
}
BUILTIN(F_particle_get_info) {
  UNUSED_ARGS;
  // Chooses between a live system and an asset. The shift takes the type code from the upper half,
  // the reverse of SetRef. Only a true reference can say that it means a system, so a plain number
  // such as 3 falls through and is taken as asset 3.
  if (RValue_Kind(a[0]) == VALUE_REF && static_cast<uint32_t>(a[0].v64 >> 32) == kRefTypeParticleSystem) {
    const int32_t i = SystemArg(a, 0);
    if (ParticleSystem_Exists(i)) Particle_BuildInfo(&result, i, true);
    return;
  }
  const int32_t asset = AssetArg(a, 0);
  if (ParticleSystemAsset_Exists(asset)) Particle_BuildInfo(&result, asset, false);
}
BUILTIN(F_particle_exists) {
  UNUSED_ARGS;
  // Returns a boolean, unlike the other exists functions here, which return a real.
  SetBool(result, ParticleSystemAsset_Exists(LenientArg(a, 0, kRefTypeParticleAsset)));
}

// ---------------------------------------------------------------- particles and emitters

BUILTIN(F_part_particles_create) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const float x = ZRGetFloat(a, 1), y = ZRGetFloat(a, 2);
  // The type is argument 3, after the position, and is read at that point to keep errors in script
  // order.
  const int32_t t = TypeArg(a, 3);
  ParticleSystem_AddParticles(i, x, y, t, ZRGetInt32(a, 4));
}
BUILTIN(F_part_particles_create_colour) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const float x = ZRGetFloat(a, 1), y = ZRGetFloat(a, 2);
  const int32_t t = TypeArg(a, 3);
  const auto c = static_cast<uint32_t>(ZRGetInt32(a, 4));
  ParticleSystem_AddParticlesColour(i, x, y, t, c, ZRGetInt32(a, 5));
}
BUILTIN(F_part_particles_burst) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const float x = ZRGetFloat(a, 1), y = ZRGetFloat(a, 2);
  // The last argument is a particle system asset, not a type, and is checked with the asset
  // reader.
  ParticleSystem_BurstAsset(i, x, y, AssetArg(a, 3));
}
BUILTIN(F_part_particles_clear) {
  UNUSED_ARGS;
  ParticleSystem_ClearParticles(SystemArg(a, 0));
}
BUILTIN(F_part_particles_count) {
  UNUSED_ARGS;
  SetReal(result, ParticleSystem_CountParticles(SystemArg(a, 0)));
}
BUILTIN(F_part_emitter_create) {
  UNUSED_ARGS;
  // The new emitter's reference holds only its index within the system. Scripts must pass the
  // system along with it in later calls.
  SetRef(result, kRefTypeParticleEmitter, ParticleEmitter_Create(SystemArg(a, 0)));
}
BUILTIN(F_part_emitter_destroy) {
  UNUSED_ARGS;
  // Both references are read loosely, so destroying something already gone raises no range error
  // at this level.
  const int32_t i = LooseArg(a, 0, kRefTypeParticleSystem);
  ParticleEmitter_Destroy(i, LooseArg(a, 1, kRefTypeParticleEmitter));
}
BUILTIN(F_part_emitter_destroy_all) {
  UNUSED_ARGS;
  ParticleEmitter_DestroyAll(SystemArg(a, 0));
}
BUILTIN(F_part_emitter_enable) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const int32_t e = EmitterArg(a, 1, i);
  ParticleEmitter_Enable(i, e, ZRGetBool(a, 2));
}
BUILTIN(F_part_emitter_exists) {
  UNUSED_ARGS;
  // Each argument gets its own suppression scope, so a wrong value in either one counts as -1 and
  // the answer comes from ParticleEmitter_Exists without a script error.
  const int32_t i = LenientArg(a, 0, kRefTypeParticleSystem);
  SetReal(result, ParticleEmitter_Exists(i, LenientArg(a, 1, kRefTypeParticleEmitter)) ? 1.0 : 0.0);
}
BUILTIN(F_part_emitter_clear) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  ParticleEmitter_Clear(i, EmitterArg(a, 1, i));
}
BUILTIN(F_part_emitter_region) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const int32_t e = EmitterArg(a, 1, i);
  // The script order is both x bounds and then both y bounds, not two corner points. Swapping the
  // middle pair would mix the axes without any error.
  const float x0 = ZRGetFloat(a, 2), x1 = ZRGetFloat(a, 3), y0 = ZRGetFloat(a, 4), y1 = ZRGetFloat(a, 5);
  const int32_t shape = ZRGetInt32(a, 6), distribution = ZRGetInt32(a, 7);
  ParticleEmitter_SetRegion(i, e, x0, x1, y0, y1, shape, distribution);
}
BUILTIN(F_part_emitter_burst) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const int32_t e = EmitterArg(a, 1, i);
  const int32_t t = TypeArg(a, 2);
  const float n = ZRGetFloat(a, 3);
  // The round trip through int64_t drops the fraction towards zero, so 2.9 becomes 2 and -3.7
  // becomes -3. The value goes on as a float because that is what the emitter functions take.
  ParticleEmitter_Burst(i, e, t, static_cast<float>(static_cast<int64_t>(n)));
}
BUILTIN(F_part_emitter_stream) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const int32_t e = EmitterArg(a, 1, i);
  const int32_t t = TypeArg(a, 2);
  const float n = ZRGetFloat(a, 3);
  ParticleEmitter_Stream(i, e, t, static_cast<float>(static_cast<int64_t>(n)));
}
BUILTIN(F_part_emitter_delay) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const int32_t e = EmitterArg(a, 1, i);
  const float mn = ZRGetFloat(a, 2), mx = ZRGetFloat(a, 3);
  const int32_t unit = UnitArg(a, 4);
  // A wrong unit has already raised its error in UnitArg; this test makes sure the old delay stays
  // untouched. part_emitter_interval does the same.
  if (unit == 0 || unit == 1) ParticleEmitter_SetDelay(i, e, mn, mx, unit);
}
BUILTIN(F_part_emitter_interval) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const int32_t e = EmitterArg(a, 1, i);
  const float mn = ZRGetFloat(a, 2), mx = ZRGetFloat(a, 3);
  const int32_t unit = UnitArg(a, 4);
  if (unit == 0 || unit == 1) ParticleEmitter_SetInterval(i, e, mn, mx, unit);
}
BUILTIN(F_part_emitter_relative) {
  UNUSED_ARGS;
  const int32_t i = SystemArg(a, 0);
  const int32_t e = EmitterArg(a, 1, i);
  ParticleEmitter_SetRelative(i, e, ZRGetBool(a, 2));
}

// ---------------------------------------------------------------- simple effects

struct EffectArgs {
  int32_t kind, size;
  float x, y;
  uint32_t colour;
};
// Reads kind, x, y, size and colour starting at argument first: 0 for the below and above
// functions, 1 where a depth or a layer comes before them. The fields are assigned by name because
// the struct declares size ahead of x and y, so a positional initializer in script order would put
// values in the wrong fields.
EffectArgs ReadEffect(RValue* a, int first) {
  EffectArgs e;
  e.kind = ZRGetInt32(a, first);
  e.x = ZRGetFloat(a, first + 1);
  e.y = ZRGetFloat(a, first + 2);
  e.size = ZRGetInt32(a, first + 3);
  e.colour = static_cast<uint32_t>(ZRGetInt32(a, first + 4));
  return e;
}

BUILTIN(F_effect_create_below) {
  UNUSED_ARGS;
  const EffectArgs e = ReadEffect(a, 0);
  // The shared system is set up on first use, with -1 meaning not yet made. The global is read
  // again in the call below, after Effect_Init has had the chance to set it. The above variant
  // does the same with its own global.
  if (g_EffectBelowSystem == -1) Effect_Init();
  Effect_Create(g_EffectBelowSystem, e.kind, e.x, e.y, e.size, e.colour);
}
BUILTIN(F_effect_create_above) {
  UNUSED_ARGS;
  const EffectArgs e = ReadEffect(a, 0);
  if (g_EffectAboveSystem == -1) Effect_Init();
  Effect_Create(g_EffectAboveSystem, e.kind, e.x, e.y, e.size, e.colour);
}
BUILTIN(F_effect_create_depth) {
  UNUSED_ARGS;
  const int32_t depth = ZRGetInt32(a, 0);
  const EffectArgs e = ReadEffect(a, 1);
  CRoom* room = Layer_TargetRoom();
  // Without a target room there is no place for a layer, so the call ends quietly, with no script
  // error.
  if (room == nullptr) return;
  CLayer* layer = Layer_FindAtDepth(room, depth, true);
  // Reuses a layer already at this depth and makes an automatic one only if none is found, so
  // repeated effects at one depth do not need a new layer each time.
  if (layer == nullptr) layer = Layer_CreateAutoAtDepth(room, depth);
  if (layer == nullptr) return;
  Effect_Create(Effect_LayerSystem(layer->m_id), e.kind, e.x, e.y, e.size, e.colour);
}
BUILTIN(F_effect_create_layer) {
  UNUSED_ARGS;
  CLayer* layer = LayerArg(a, 0);
  // The effect values are read before the layer is tested, so errors in them are raised even when
  // the layer is missing.
  const EffectArgs e = ReadEffect(a, 1);
  if (layer == nullptr) {
    ZRError("Specified layer does not exist");
    return;
  }
  Effect_Create(Effect_LayerSystem(layer->m_id), e.kind, e.x, e.y, e.size, e.colour);
}
BUILTIN(F_effect_clear) {
  UNUSED_ARGS;
  Effect_Clear();
}

// ---------------------------------------------------------------- the info struct

ZRObjectBase* NewStruct(RValue* holder) {
  RValue_SetUndefined(holder);
  Struct_New(holder);
  return holder->pObj;
}

// Adds one member, "parttype", to the emitter struct o: a nested struct describing the type, or
// undefined when the index names no type. The member is present in both cases, so scripts can test
// its value without checking that it exists.
void AddTypeInfo(ZRObjectBase* o, int32_t index) {
  const ParticleType* t = ParticleType_Get(index);
  if (t == nullptr) {
    // An emitter whose type names nothing: an undefined "parttype".
    RValue undefined;
    RValue_SetUndefined(&undefined);
    ZRObjectBase::AddValue(o, "parttype", &undefined, kMember);
    return;
  }
  RValue holder;
  ZRObjectBase* p = NewStruct(&holder);
  ZRObjectBase::AddInt(p, "ind", index, kMember);
  ZRObjectBase::AddInt(p, "sprite", t->sprite, kMember);
  ZRObjectBase::AddInt(p, "frame", t->frame, kMember);
  ZRObjectBase::AddBool(p, "animate", t->animate, kMember);
  ZRObjectBase::AddBool(p, "stretch", t->stretch, kMember);
  ZRObjectBase::AddBool(p, "random", t->random, kMember);
  ZRObjectBase::AddInt(p, "shape", t->shape, kMember);
  // Name and value pairs let a loop add members that are all reals. The names are what scripts
  // see, so renaming one breaks scripts that read it.
  const struct {
    const char* name;
    float value;
  } sizes[] = {{"size_xmin", t->size_xmin},     {"size_xmax", t->size_xmax},    {"size_ymin", t->size_ymin},
               {"size_ymax", t->size_ymax},     {"size_xincr", t->size_xincr},  {"size_yincr", t->size_yincr},
               {"size_xwiggle", t->size_xwiggle}, {"size_ywiggle", t->size_ywiggle}, {"xscale", t->xscale},
               {"yscale", t->yscale}};
  for (const auto& s : sizes) ZRObjectBase::AddReal(p, s.name, s.value, kMember);
  ZRObjectBase::AddInt(p, "life_min", t->life_min, kMember);
  ZRObjectBase::AddInt(p, "life_max", t->life_max, kMember);
  ZRObjectBase::AddInt(p, "death_type", t->death_type, kMember);
  ZRObjectBase::AddInt(p, "death_number", t->death_number, kMember);
  ZRObjectBase::AddInt(p, "step_type", t->step_type, kMember);
  ZRObjectBase::AddInt(p, "step_number", t->step_number, kMember);
  const struct {
    const char* name;
    float value;
  } motion[] = {{"speed_min", t->speed_min}, {"speed_max", t->speed_max}, {"speed_incr", t->speed_incr},
                {"speed_wiggle", t->speed_wiggle}, {"dir_min", t->dir_min}, {"dir_max", t->dir_max},
                {"dir_incr", t->dir_incr}, {"dir_wiggle", t->dir_wiggle}, {"grav_amount", t->grav_amount},
                {"grav_dir", t->grav_dir}, {"ang_min", t->ang_min}, {"ang_max", t->ang_max},
                {"ang_incr", t->ang_incr}, {"ang_wiggle", t->ang_wiggle}};
  for (const auto& m : motion) ZRObjectBase::AddReal(p, m.name, m.value, kMember);
  ZRObjectBase::AddBool(p, "ang_relative", t->ang_relative, kMember);
  // The colours go out as numbers under the spelling "color" and are numbered from 1, while the
  // array behind them counts from 0.
  ZRObjectBase::AddReal(p, "color1", t->colour[0], kMember);
  ZRObjectBase::AddReal(p, "color2", t->colour[1], kMember);
  ZRObjectBase::AddReal(p, "color3", t->colour[2], kMember);
  ZRObjectBase::AddReal(p, "alpha1", t->alpha1, kMember);
  ZRObjectBase::AddReal(p, "alpha2", t->alpha2, kMember);
  ZRObjectBase::AddReal(p, "alpha3", t->alpha3, kMember);
  ZRObjectBase::AddBool(p, "additive", t->additive, kMember);
  ZRObjectBase::AddValue(o, "parttype", &holder, kMember);
  // Drops the local hold once the struct has been added to o; from then on the parent keeps it
  // alive. Without this the nested struct would never be released.
  RValue_Free(&holder);
}

// Appends one struct for emitter e to the list. The caller passes a non-null emitter and later
// frees the entries, so the holder is deliberately not freed here.
void AddEmitterInfo(std::vector<RValue>* list, const ParticleEmitter* e) {
  RValue holder;
  ZRObjectBase* o = NewStruct(&holder);
  // The index is the position in the output list, taken before the push, and not the emitter's
  // number in its system. The first struct added gets 0 and the next one 1.
  ZRObjectBase::AddInt(o, "ind", static_cast<int32_t>(list->size()), kMember);
  // An emitter without a name is listed with an empty one, so the member is a string in either
  // case.
  ZRObjectBase::AddString(o, "name", e->name != nullptr ? e->name : "", kMember);
  ZRObjectBase::AddInt(o, "mode", e->mode, kMember);
  ZRObjectBase::AddReal(o, "number", e->number, kMember);
  ZRObjectBase::AddBool(o, "relative", e->relative, kMember);
  ZRObjectBase::AddReal(o, "delay_min", e->delayMin, kMember);
  ZRObjectBase::AddReal(o, "delay_max", e->delayMax, kMember);
  ZRObjectBase::AddInt(o, "delay_unit", e->delayUnit, kMember);
  ZRObjectBase::AddReal(o, "interval_min", e->intervalMin, kMember);
  ZRObjectBase::AddReal(o, "interval_max", e->intervalMax, kMember);
  ZRObjectBase::AddInt(o, "interval_unit", e->intervalUnit, kMember);
  ZRObjectBase::AddReal(o, "xmin", e->xmin, kMember);
  ZRObjectBase::AddReal(o, "xmax", e->xmax, kMember);
  ZRObjectBase::AddReal(o, "ymin", e->ymin, kMember);
  ZRObjectBase::AddReal(o, "ymax", e->ymax, kMember);
  ZRObjectBase::AddInt(o, "distribution", e->distribution, kMember);
  ZRObjectBase::AddInt(o, "shape", e->shape, kMember);
  ZRObjectBase::AddBool(o, "enabled", e->enabled, kMember);
  AddTypeInfo(o, e->type);
  list->push_back(holder);
}

}  // namespace

// Builds the struct returned by part_system_get_info and particle_get_info. With asSystem true,
// index names a live system, otherwise an asset. Both branches add the same member names, so
// scripts can read either result alike, and a missing source gives default values and no emitters.
// The struct is finished before result is touched.
void Particle_BuildInfo(RValue* result, int32_t index, bool asSystem) {
  RValue holder;
  ZRObjectBase* o = NewStruct(&holder);
  std::vector<RValue> emitters;
  if (asSystem) {
    const ParticleSystem* s = ParticleSystem_Get(index);
    // A live system has no name of its own here: it reports the name of the asset it refers to, or
    // an empty one if that asset is not found.
    const ParticleSystemAsset* asset = s != nullptr ? ParticleSystemAsset_Get(s->assetIndex) : nullptr;
    ZRObjectBase::AddString(o, "name", asset != nullptr ? asset->name : "", kMember);
    // A system's origin is its current position and is added as a real; the asset branch adds its
    // stored origin as an integer.
    ZRObjectBase::AddReal(o, "xorigin", s != nullptr ? s->x : 0.0, kMember);
    ZRObjectBase::AddReal(o, "yorigin", s != nullptr ? s->y : 0.0, kMember);
    ZRObjectBase::AddBool(o, "oldtonew", s != nullptr && s->oldToNew, kMember);
    ZRObjectBase::AddBool(o, "global_space", s != nullptr && s->globalSpace, kMember);
    // Walks a live system's emitters from last to first. With three emitters, number 2 is listed
    // first with "ind" 0, and number 0 comes last with "ind" 2. The asset branch walks forwards,
    // so the two lists run in opposite directions.
    if (s != nullptr)
      for (int32_t k = s->emitterCount - 1; k >= 0; --k) AddEmitterInfo(&emitters, s->emitters[k]);
  } else {
    const ParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    ZRObjectBase::AddString(o, "name", asset != nullptr ? asset->name : "", kMember);
    ZRObjectBase::AddInt(o, "xorigin", asset != nullptr ? asset->xorigin : 0, kMember);
    ZRObjectBase::AddInt(o, "yorigin", asset != nullptr ? asset->yorigin : 0, kMember);
    // The asset stores a draw order number, of which 0 means old to new. The member is false for
    // other values and for a missing asset.
    ZRObjectBase::AddBool(o, "oldtonew", asset != nullptr && asset->drawOrder == 0, kMember);
    ZRObjectBase::AddBool(o, "global_space", asset != nullptr && asset->globalSpace, kMember);
    // An asset holds indices of emitter templates, not the emitters themselves. One whose template
    // is not found is skipped, and since "ind" follows the list size, the numbering shows no gap.
    if (asset != nullptr)
      for (int32_t k = 0; k < asset->emitterCount; ++k)
        if (const ParticleEmitter* t = ParticleEmitter_Template(asset->emitters[k])) AddEmitterInfo(&emitters, t);
  }
  // The array is created after the loops, when the count is known, since skipped templates can
  // make it smaller than the asset's own count.
  RefCountedArray* array = Array_NewWithLength(static_cast<int32_t>(emitters.size()));
  for (size_t k = 0; k < emitters.size(); ++k) {
    // Assign first, free second: the array takes its hold on the struct before the vector's entry
    // gives up its own. In the other order the struct could be destroyed before it was stored.
    RValue_AssignValue(&array->items[k], &emitters[k]);
    RValue_Free(&emitters[k]);
  }
  RValue list;
  // A fresh RValue holds garbage, so it gets a defined value before the array is put into it.
  RValue_SetUndefined(&list);
  RValue_SetArray(&list, array);
  ZRObjectBase::AddValue(o, "emitters", &list, kMember);
  // The struct now keeps the array through its "emitters" member, so the local hold is given up.
  RValue_Free(&list);
  // The old value of result is released, then the holder is copied over it and not freed
  // afterwards: ownership passes to result. Freeing the holder as well would release the struct
  // the script is about to receive.
  RValue_Free(result);
  *result = holder;
}

// Binds the script names to the functions above. The number is the argument count and has to match
// the highest index the function reads plus one: part_type_sprite reads a[4] and is registered
// with 5. Names spelled colour and color share one function, so a change to either reaches both.
void Particle_RegisterFunctions() {
  Function_Add("part_type_create", F_part_type_create, 0, false);
  Function_Add("part_type_destroy", F_part_type_destroy, 1, false);
  Function_Add("part_type_exists", F_part_type_exists, 1, false);
  Function_Add("part_type_clear", F_part_type_clear, 1, false);
  Function_Add("part_type_shape", F_part_type_shape, 2, false);
  Function_Add("part_type_sprite", F_part_type_sprite, 5, false);
  Function_Add("part_type_subimage", F_part_type_subimage, 2, false);
  // The template argument is all that separates these registrations, so a wrong setter here would
  // compile and silently change another property.
  Function_Add("part_type_size", F_part_type_four<ParticleType_SetSize>, 5, false);
  Function_Add("part_type_size_x", F_part_type_four<ParticleType_SetSizeX>, 5, false);
  Function_Add("part_type_size_y", F_part_type_four<ParticleType_SetSizeY>, 5, false);
  Function_Add("part_type_scale", F_part_type_scale, 3, false);
  Function_Add("part_type_life", F_part_type_life, 3, false);
  Function_Add("part_type_step", F_part_type_step, 3, false);
  Function_Add("part_type_death", F_part_type_death, 3, false);
  Function_Add("part_type_speed", F_part_type_four<ParticleType_SetSpeed>, 5, false);
  Function_Add("part_type_direction", F_part_type_four<ParticleType_SetDirection>, 5, false);
  Function_Add("part_type_orientation", F_part_type_orientation, 6, false);
  Function_Add("part_type_gravity", F_part_type_gravity, 3, false);
  Function_Add("part_type_colour1", F_part_type_colour1, 2, false);
  Function_Add("part_type_color1", F_part_type_colour1, 2, false);
  Function_Add("part_type_colour2", F_part_type_colour2, 3, false);
  Function_Add("part_type_color2", F_part_type_colour2, 3, false);
  Function_Add("part_type_colour3", F_part_type_colour3, 4, false);
  Function_Add("part_type_color3", F_part_type_colour3, 4, false);
  Function_Add("part_type_colour_mix", F_part_type_colour_mix, 3, false);
  Function_Add("part_type_color_mix", F_part_type_colour_mix, 3, false);
  Function_Add("part_type_colour_rgb", F_part_type_six<ParticleType_SetColourRGB>, 7, false);
  Function_Add("part_type_color_rgb", F_part_type_six<ParticleType_SetColourRGB>, 7, false);
  Function_Add("part_type_colour_hsv", F_part_type_six<ParticleType_SetColourHSV>, 7, false);
  Function_Add("part_type_color_hsv", F_part_type_six<ParticleType_SetColourHSV>, 7, false);
  Function_Add("part_type_alpha1", F_part_type_alpha1, 2, false);
  Function_Add("part_type_alpha2", F_part_type_alpha2, 3, false);
  Function_Add("part_type_alpha3", F_part_type_alpha3, 4, false);
  Function_Add("part_type_blend", F_part_type_blend, 2, false);

  // -1 marks the two create functions that accept a varying number of arguments. They test argc
  // before reading, and any new optional argument needs the same test.
  Function_Add("part_system_create", F_part_system_create, -1, false);
  Function_Add("part_system_create_layer", F_part_system_create_layer, -1, false);
  Function_Add("part_system_destroy", F_part_system_destroy, 1, false);
  Function_Add("part_system_exists", F_part_system_exists, 1, false);
  Function_Add("part_system_clear", F_part_system_clear, 1, false);
  Function_Add("part_system_draw_order", F_part_system_draw_order, 2, false);
  Function_Add("part_system_depth", F_part_system_depth, 2, false);
  Function_Add("part_system_colour", F_part_system_colour, 3, false);
  Function_Add("part_system_color", F_part_system_colour, 3, false);
  Function_Add("part_system_position", F_part_system_position, 3, false);
  Function_Add("part_system_angle", F_part_system_angle, 2, false);
  Function_Add("part_system_automatic_update", F_part_system_automatic_update, 2, false);
  Function_Add("part_system_automatic_draw", F_part_system_automatic_draw, 2, false);
  Function_Add("part_system_update", F_part_system_update, 1, false);
  Function_Add("part_system_drawit", F_part_system_drawit, 1, false);
  Function_Add("part_system_get_layer", F_part_system_get_layer, 1, false);
  Function_Add("part_system_layer", F_part_system_layer, 2, false);
  Function_Add("part_system_global_space", F_part_system_global_space, 2, false);
  Function_Add("part_system_get_info", F_part_system_get_info, 1, false);
  Function_Add("particle_get_info", F_particle_get_info, 1, false);
  Function_Add("particle_exists", F_particle_exists, 1, false);

  Function_Add("part_particles_create", F_part_particles_create, 5, false);
  Function_Add("part_particles_create_colour", F_part_particles_create_colour, 6, false);
  Function_Add("part_particles_create_color", F_part_particles_create_colour, 6, false);
  Function_Add("part_particles_burst", F_part_particles_burst, 4, false);
  Function_Add("part_particles_clear", F_part_particles_clear, 1, false);
  Function_Add("part_particles_count", F_part_particles_count, 1, false);
  Function_Add("part_emitter_create", F_part_emitter_create, 1, false);
  Function_Add("part_emitter_destroy", F_part_emitter_destroy, 2, false);
  Function_Add("part_emitter_destroy_all", F_part_emitter_destroy_all, 1, false);
  Function_Add("part_emitter_enable", F_part_emitter_enable, 3, false);
  Function_Add("part_emitter_exists", F_part_emitter_exists, 2, false);
  Function_Add("part_emitter_clear", F_part_emitter_clear, 2, false);
  // Eight arguments: system, emitter, four bounds, shape and distribution.
  Function_Add("part_emitter_region", F_part_emitter_region, 8, false);
  Function_Add("part_emitter_burst", F_part_emitter_burst, 4, false);
  Function_Add("part_emitter_stream", F_part_emitter_stream, 4, false);
  Function_Add("part_emitter_delay", F_part_emitter_delay, 5, false);
  Function_Add("part_emitter_interval", F_part_emitter_interval, 5, false);
  Function_Add("part_emitter_relative", F_part_emitter_relative, 3, false);

  Function_Add("effect_create_below", F_effect_create_below, 5, false);
  Function_Add("effect_create_above", F_effect_create_above, 5, false);
  // One more than the below and above forms, because the depth or layer comes first and moves the
  // five effect values up by one.
  Function_Add("effect_create_depth", F_effect_create_depth, 6, false);
  Function_Add("effect_create_layer", F_effect_create_layer, 6, false);
  Function_Add("effect_clear", F_effect_clear, 0, false);
}
