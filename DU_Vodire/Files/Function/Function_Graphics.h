// The graphics built-in family: its one ordered registration, the typed direct
// forms that compiled scripts call instead of the busiest built-ins, and the value
// helpers with which graphics built-ins return arrays and pixel colours.
//
// The built-ins themselves live beside the modules they drive (draw state and
// primitives in Graphics_DrawBuiltins, text in Graphics_TextBuiltins, sprites in
// Function_Sprite, surfaces in Function_GraphicsSurface, the display and window in
// Graphics_WindowBuiltins); the rest (screenshots, pixels, colour conversions,
// paths, textures, sprite information, the vector and skeleton switches) are here.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_DrawBuiltins.h"
#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct RefCountedArray;

// Registers the 313 names of the family, in its order, over 278 functions.
void Function_Graphics_Register();
constexpr int32_t kGraphicsBuiltinCount = 313;

// The family's own built-ins by name, with their argument counts (the surface
// built-ins are in kGraphicsSurfaceBuiltins).
extern const BuiltinFunction kGraphicsBuiltins[];
extern const int32_t kGraphicsBuiltinTableCount;
extern const BuiltinFunction kGraphicsSurfaceBuiltins[];
extern const int32_t kGraphicsSurfaceBuiltinCount;

// Switches kept for the vector and skeleton sprite drawing (subsystem 8).
struct GraphicsSwitches {
  bool svgAntialias = false, swfAntialias = false;
  float svgAntialiasLevel = 1.0f, swfAntialiasLevel = 1.0f;
  bool skeletonBlendModes = false;
};
extern GraphicsSwitches g_GraphicsSwitches;

// ---------------------------------------------------------------- direct forms

// (The draw-state and colour built-ins' forms, Direct_draw_set_colour,
// Direct_make_colour_rgb and the others, are in Graphics_DrawBuiltins.h.)
void Direct_draw_set_font(int32_t font);
void Direct_draw_set_halign(int32_t align);
void Direct_draw_set_valign(int32_t align);
void Direct_draw_self(CInstance* self);
// "Unable to render sprite %d\n" for an unknown sprite.
void Direct_draw_sprite(CInstance* self, int32_t sprite, float subimage, float x, float y);
void Direct_draw_sprite_ext(CInstance* self, int32_t sprite, float subimage, float x, float y, float xscale,
                            float yscale, float angle, int32_t colour, float alpha);
// A depth surface of -1 means the surface itself.
bool Direct_surface_set_target(int32_t surface, int32_t depthSurface);

// ---------------------------------------------------------------- value helpers

// result becomes a new array of the n numbers that follow.
void Array_CreateReals(RValue* result, int32_t n, ...);
// result becomes a new array of n elements from n pairs (double number, const
// char* text): a copy of the text when it is not null, else the number.
void Array_CreateMixed(RValue* result, int32_t n, ...);
// Appends a copy of value to the array held by target; nothing when target holds
// no array.
void Array_AppendValue(RValue* target, const RValue* value);
void Array_AppendToRecord(RefCountedArray* record, const RValue* value);
// The length of the array a value holds; -1 for any other value.
int32_t Array_Length(const RValue* value);
// Pixel (of a surface format) to a script value: 1 done, -1 an unsupported format,
// 0 a null pixel; result starts as the number 0.
int32_t Pixel_ToValue(RValue* result, const void* pixel, uint32_t format);
