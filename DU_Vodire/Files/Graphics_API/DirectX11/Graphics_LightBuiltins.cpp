// The light built-ins and the renderer's light operations.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_LightBuiltins.h"

#include <cmath>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Variable/Array.h"

// Keeps two records of eight lights: g_ScriptLights, which the getters read back, and
// g_GR_D3D_Lights with the ambient colour, which belong to the renderer. A script setter reads its
// arguments, writes the script table, then passes the same values to a GR_ function. The light and
// ambient functions among these update the renderer's record and mark kDirtyLights. Calling a
// GR_Light_ function directly changes only the renderer's side, so the getters go on reporting the
// older values.
ScriptLightTable g_ScriptLights{};

namespace {

constexpr const char* kIndexError = "Light index out of range - must be between 0 and 7 (inclusive)";

// The lowest byte becomes the first channel and the top byte is ignored, with the fourth channel
// fixed at 1. For example, 0x0000FF gives 1, 0, 0, 1.
void ColourOf(uint32_t colour, float* out) {
  out[0] = (colour & 255) / 255.0f;
  out[1] = ((colour >> 8) & 255) / 255.0f;
  out[2] = ((colour >> 16) & 255) / 255.0f;
  out[3] = 1.0f;
}

// The light index argument: false (after the error) outside 0..7.
bool LightIndex(RValue* args, int32_t* index) {
  *index = ZRGetInt32(args, 0);
  // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and fails just as
  // 8 does.
  if (static_cast<uint32_t>(*index) <= 7) return true;
  ZRError("%s", kIndexError);
  return false;
}

void F_DrawLightDefineDirection(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs pad(argv, argc, 5);
  RValue* args = pad.v();
  int32_t i;
  // A bad index leaves before anything is written, so both records stay unchanged.
  if (!LightIndex(args, &i)) return;
  const float dx = ZRGetFloat(args, 1), dy = ZRGetFloat(args, 2), dz = ZRGetFloat(args, 3);
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float n[3] = {dx / length, dy / length, dz / length};
  const uint32_t c = static_cast<uint32_t>(ZRGetInt32(args, 4)) | 0xFF000000u;
  ScriptLightTable& t = g_ScriptLights;
  // The table holds the reversed unit direction, while the renderer gets it unreversed. Given (0,
  // 0, 2), the length is 2, z is stored as -1, the renderer receives 1, and draw_light_get negates
  // the stored value back to 1.
  t.direction[i][0] = -n[0];
  t.direction[i][1] = -n[1];
  t.direction[i][2] = -n[2];
  t.direction[i][3] = 1.0f;
  // Clears the position and range a point light may have left in this slot. The enabled switch is
  // not touched, so redefining a light keeps it on or off.
  for (float& v : t.posrange[i]) v = 0.0f;
  t.kind[i] = 0;
  ColourOf(c, t.colour[i]);
  GR_Light_DefineDirection(i, n[0], n[1], n[2], c);
}

void F_DrawLightDefinePoint(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs pad(argv, argc, 6);
  RValue* args = pad.v();
  int32_t i;
  if (!LightIndex(args, &i)) return;
  const float x = ZRGetFloat(args, 1), y = ZRGetFloat(args, 2), z = ZRGetFloat(args, 3), range = ZRGetFloat(args, 4);
  const uint32_t c = static_cast<uint32_t>(ZRGetInt32(args, 5)) | 0xFF000000u;
  ScriptLightTable& t = g_ScriptLights;
  t.kind[i] = 1;
  for (float& v : t.direction[i]) v = 0.0f;
  t.posrange[i][0] = x;
  t.posrange[i][1] = y;
  t.posrange[i][2] = z;
  t.posrange[i][3] = range;
  ColourOf(c, t.colour[i]);
  GR_Light_DefinePoint(i, x, y, z, range, c);
}

void F_DrawLightEnable(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs pad(argv, argc, 2);
  RValue* args = pad.v();
  int32_t i;
  if (!LightIndex(args, &i)) return;
  const bool on = ZRGetBool(args, 1);
  g_ScriptLights.enabled[i] = on ? 1.0f : 0.0f;
  GR_Light_Enable(i, on);
}

// Returns seven reals: enabled, kind, four vector values and the colour. On either error the
// result is left as it was.
void F_DrawLightGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1) {
    ZRError("draw_light_get() - wrong number of arguments - should take light index");
    return;
  }
  const int32_t i = ZRGetInt32(args, 0);
  if (static_cast<uint32_t>(i) > 7) {
    ZRError("draw_light_get() - light index out of range");
    return;
  }
  const ScriptLightTable& t = g_ScriptLights;
  double v[7];
  v[0] = t.enabled[i];
  v[1] = t.kind[i];
  // A slot never defined is zero-initialised, so it reports as kind 0, a directional light.
  if (t.kind[i] == 0) {
    v[2] = -t.direction[i][0];
    v[3] = -t.direction[i][1];
    v[4] = -t.direction[i][2];
    v[5] = 1.0;
  } else {
    for (int k = 0; k < 4; ++k) v[2 + k] = t.posrange[i][k];
  }
  double colour = 0;
  // Packs the channels back, lowest byte first, summing in double so that values above the signed
  // 32-bit range stay exact. The fourth channel is always 1 once defined, so colour 0x0000FF reads
  // back as 0xFF0000FF, or 4278190335.
  for (int k = 0; k < 4; ++k) colour += static_cast<double>(static_cast<uint32_t>(t.colour[i][k] * 255.0f)) * (1u << (8 * k));
  v[6] = colour;
  RefCountedArray* array = Array_NewWithLength(7);
  for (int k = 0; k < 7; ++k) RValue_FromReal(&array->items[k], v[k]);
  RValue_Free(&result);
  RValue_SetArray(&result, array);
}

void F_DrawLightDefineAmbient(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs pad(argv, argc, 1);
  RValue* args = pad.v();
  const uint32_t c = static_cast<uint32_t>(ZRGetInt32(args, 0));
  // Stored with all 32 bits as given, so unlike a light's colour the getter adds no top byte; -1
  // reads back as 4294967295.
  g_ScriptLights.ambient = c;
  GR_Light_SetAmbient(c);
}

void F_DrawLightGetAmbient(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  RValue_FromReal(&result, g_ScriptLights.ambient);
}

void F_DrawSetLighting(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs pad(argv, argc, 1);
  RValue* args = pad.v();
  const bool on = ZRGetBool(args, 0);
  g_ScriptLights.lighting = on;
  GR_D3D_SetLighting(on);
}

void F_DrawGetLighting(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  RValue_FromReal(&result, g_ScriptLights.lighting ? 1 : 0);
}

}  // namespace

namespace {

// Light `index` given its kind, colour and vector (a direction or a position);
// null for an index outside 0..7.
GR_D3D_Light* DefineLight(int32_t index, int32_t kind, uint32_t colour, float x, float y, float z) {
  // Direct callers get no script error here; a bad index is silently ignored.
  if (static_cast<uint32_t>(index) > 7) return nullptr;
  GR_D3D_Light& l = g_GR_D3D_Lights[index];
  // Neither enabled nor range is written here: the switch survives a redefinition, and the point
  // form sets range itself through the returned pointer.
  l.kind = kind;
  ColourOf(colour, l.colour);
  l.x = x;
  l.y = y;
  l.z = z;
  GR_D3D_MarkStatesDirty(kDirtyLights);
  return &l;
}

}  // namespace

void GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  DefineLight(index, 0, colour, dx, dy, dz);
}

void GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  if (GR_D3D_Light* l = DefineLight(index, 1, colour, x, y, z)) l->range = range;
}

void GR_Light_Enable(int32_t index, bool enable) {
  if (static_cast<uint32_t>(index) > 7) return;
  g_GR_D3D_Lights[index].enabled = enable;
  GR_D3D_MarkStatesDirty(kDirtyLights);
}

void GR_Light_SetAmbient(uint32_t colour) {
  ColourOf(colour, g_GR_D3D_AmbientColour);
  GR_D3D_MarkStatesDirty(kDirtyLights);
}

// For the entries that pad their arguments, the count given here equals the PaddedArgs size, so
// change both together.
void Light_RegisterBuiltins() {
  Function_Add("draw_light_define_direction", F_DrawLightDefineDirection, 5, false);
  Function_Add("draw_light_define_point", F_DrawLightDefinePoint, 6, false);
  Function_Add("draw_light_enable", F_DrawLightEnable, 2, false);
  Function_Add("draw_light_get", F_DrawLightGet, 1, false);
  Function_Add("draw_light_define_ambient", F_DrawLightDefineAmbient, 1, false);
  Function_Add("draw_light_get_ambient", F_DrawLightGetAmbient, 0, false);
  Function_Add("draw_set_lighting", F_DrawSetLighting, 1, false);
  Function_Add("draw_get_lighting", F_DrawGetLighting, 0, false);
}
