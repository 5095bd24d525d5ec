// Lights for 3D drawing: the renderer's light table (g_GR_D3D_Lights, which feeds
// the lights constant buffer of the built-in shaders) and the built-ins' own
// copy, ScriptLightTable, which draw_light_get reads back and which feeds the
// light uniforms of user shaders. Every light built-in writes both.
#pragma once

#include <cstdint>

struct ScriptLightTable {
  float direction[8][4];  // directional: the negated normalised direction, w 1; point: zeros
  float posrange[8][4];   // point: x, y, z, range; directional: zeros
  float colour[8][4];     // red, green, blue bytes / 255, alpha 1
  float enabled[8];
  int32_t kind[8];        // 0 directional, 1 point
  uint32_t ambient = 0xFF000000u;  // the value last given to draw_light_define_ambient
  bool lighting = false;
};
extern ScriptLightTable g_ScriptLights;

// Renderer operations (index outside 0..7: nothing). They set the lights' dirty bit.
void GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int32_t index, bool enable);
void GR_Light_SetAmbient(uint32_t colour);

// draw_light_define_direction ... draw_get_lighting (8 names).
void Light_RegisterBuiltins();
constexpr int32_t kLightBuiltinCount = 8;
