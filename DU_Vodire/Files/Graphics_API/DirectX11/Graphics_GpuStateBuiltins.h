// The gpu_ built-ins over the render-state cache (StateManagerM.h): single render
// and sampler states, blend modes and equations, the colour write mask, fog, the
// state stack, the whole state as a ds_map, the scissor and the depth of 2D
// drawing; and the two flush built-ins. Getters read the value last requested
// from the cache, setters request a new one; it reaches the device with the next
// batch.
//
// gpu_set_sprite_cull and gpu_get_sprite_cull are registered with the sprite
// built-ins (Function_Sprite.cpp); the switch they set is kept here.
#pragma once

#include <cstdint>

// The sprite-culling switch (gpu_set_sprite_cull): while on, sprite drawing skips
// sprites whose bounding circle lies outside the view. On at start; each frame of
// the surface target stack saves it and restores it when the frame is popped.
extern bool g_SpriteCull;

// draw_flush, draw_texture_flush.
void GpuState_RegisterFlushBuiltins();
// The setters, the getters, gpu_push_state / gpu_pop_state, gpu_get_state /
// gpu_set_state, then gpu_set_scissor / gpu_get_scissor.
void GpuState_RegisterBuiltins();
constexpr int32_t kGpuStateBuiltinCount = 98;

// The typed direct forms of two setters, for compiled scripts: each is the
// built-in's work once its arguments are read, and the built-in's entry calls
// it. gpu_set_fog's switch and colour as whole numbers, its distances in single
// precision (the colour, start and end requested only while the fog is on);
// gpu_set_tex_filter's switch as the bool reader reads it.
void Direct_gpu_set_fog(int32_t enable, int32_t colour, float start, float end);
void Direct_gpu_set_tex_filter(bool linear);

// Blend equations: script codes (1 add, 2 max, 3 reverse subtract, 4 min,
// 5 subtract) to the cache's blend-operation codes and back.
uint32_t GpuState_BlendOpOfEquation(int32_t equation);
int32_t GpuState_EquationOfBlendOp(uint32_t op);
