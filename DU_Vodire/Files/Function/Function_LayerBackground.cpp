// Background elements: one sprite on a layer, stretched over the room or tiled.
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

using Args = RValue*;

// Creates, finds, changes and destroys background elements, whose picture state sits in a
// BackgroundSettings block hung on the element. The handlers work on the room LayerFn_Room gives.
// The property handlers are thin macro-made wrappers around Set and Get, which reach the block
// through this lookup: it tries the room's one-entry cache, then the full search, and gives null
// when the id is not a background. Set and Get then return quietly with their preset, -1 for Set
// and 0 for Get. LayerFn_RegisterBackgrounds ties the script names to the handlers.
BackgroundSettings* FindSettings(RValue* args) {
  auto* e = static_cast<CLayerBackgroundElement*>(LayerFn_Element(LayerFn_Room(), args, 0, kLayerElementBackground));
  return e != nullptr ? e->m_settings : nullptr;
}

// Makes the element in a fixed order: settings, id, link, and start. A missing layer raises an
// error, whereas the exists and get_id queries below stay quiet about it.
void F_layer_background_create(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, "layer_background_create() - wrong number of arguments")) return;
  CRoom* room = LayerFn_Room();
  CLayer* layer = LayerFn_LayerArg(room, args, 0);
  if (layer == nullptr) {
    ZRError("layer_background_create() - could not find specified layer in current room");
    return;
  }
  auto* e = static_cast<CLayerBackgroundElement*>(Layer_NewElement(kLayerElementBackground));
  // The parentheses value-initialise the block, so the fields not set below, such as tiling,
  // stretch and image index, do not rest on assignments here. The element holds the only pointer
  // to it once m_settings is set.
  auto* s = new BackgroundSettings();
  s->visible = true;
  // The index is stored as given, with no test that such a sprite exists.
  s->spriteIndex = ZRGetInt32(args, 1);
  s->xscale = s->yscale = 1.0f;
  s->blend = 0xFFFFFFFFu;
  s->alpha = 1.0f;
  s->imageSpeed = 1.0f;
  e->m_settings = s;
  e->m_id = Layer_NextElementId();
  // Linked only when the settings and the id are in place, so code that walks the layer finds a
  // usable element.
  Layer_LinkElement(room, layer, e, false);
  // Elements are started only in the running room. In another target room the new one is just
  // linked.
  if (room == g_RunRoom) Layer_StartElement(room, layer, e);
  LayerFn_SetReal(result, e->m_id);
}

void F_layer_background_destroy(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_background_destroy() - wrong number of arguments")) return;
  // The id goes straight to the room-wide delete, with no layer needed. The result is -1 whether
  // or not something was deleted.
  Layer_DeleteElementAndInstance(LayerFn_Room(), ZRGetInt32(args, 0), true);
}

// Answers 1 for a background on this layer, and 0 for an element of another kind, an id that is
// not on the layer, or a missing layer. The last two come from the preset.
void F_layer_background_exists(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, 0);
  if (!LayerFn_Count(argc, 2, "layer_background_exists() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(LayerFn_Room(), args, 0);
  if (layer == nullptr) return;
  const int32_t id = ZRGetInt32(args, 1);
  LayerFn_SetElementExists(result, layer, id, kLayerElementBackground);
}

// Looks for the element that bears the layer's own name, ignoring case: on a layer "Sky" it finds
// a background named "sky". An unnamed layer gives -1 at once, as there is no text to compare.
void F_layer_background_get_id(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_background_get_id() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(LayerFn_Room(), args, 0);
  if (layer == nullptr || layer->m_name == nullptr) return;
  LayerFn_SetNamedElementId(result, layer, layer->m_name, kLayerElementBackground);
}

// Selects the field that Set and Get work on. Both switches cover every entry, so a new one needs
// a case in each, plus its macro lines and its registration.
enum class F { Visible, HTiled, VTiled, Stretch, XScale, YScale, Alpha, Speed, Blend, Index, Sprite };

// The shared body of the setters. The value is read after the element is found, so an unknown id
// ends the call before argument 1 is looked at.
void Set(RValue& result, int argc, RValue* args, F f, const char* message) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, message)) return;
  BackgroundSettings* s = FindSettings(args);
  if (s == nullptr) return;
  switch (f) {
    case F::Visible: s->visible = ZRGetBool(args, 1); break;
    case F::HTiled: s->tileH = ZRGetBool(args, 1); break;
    case F::VTiled: s->tileV = ZRGetBool(args, 1); break;
    case F::Stretch: s->stretch = ZRGetBool(args, 1); break;
    case F::XScale: s->xscale = ZRGetFloat(args, 1); break;
    case F::YScale: s->yscale = ZRGetFloat(args, 1); break;
    case F::Alpha: s->alpha = ZRGetFloat(args, 1); break;
    case F::Speed: s->imageSpeed = ZRGetFloat(args, 1); break;
    // Read as a signed integer and stored with the same bits, so -1 becomes 0xFFFFFFFF.
    case F::Blend: s->blend = static_cast<uint32_t>(ZRGetInt32(args, 1)); break;
    // The image index is left alone, so it is not wrapped again to the frame count of the new
    // sprite.
    case F::Sprite: s->spriteIndex = ZRGetInt32(args, 1); break;
    // Wraps the index into the frames of the sprite set at this moment: with 4 frames, 5.5 becomes
    // 1.5. A script that changes both should therefore set the sprite first.
    case F::Index: {
      // A sprite without frames keeps the value as given.
      s->imageIndex = PositiveFMod(ZRGetFloat(args, 1), static_cast<float>(Sprite_GetFrameCount(s->spriteIndex)));
      break;
    }
  }
}

// The shared body of the getters. A 0 can be a real value or mean that the id is not a background,
// as nothing is printed in that case.
void Get(RValue& result, int argc, RValue* args, F f, const char* message) {
  LayerFn_SetReal(result, 0);
  if (!LayerFn_Count(argc, 1, message)) return;
  const BackgroundSettings* s = FindSettings(args);
  if (s == nullptr) return;
  double v = 0;
  switch (f) {
    case F::Visible: v = s->visible; break;
    case F::HTiled: v = s->tileH; break;
    case F::VTiled: v = s->tileV; break;
    case F::Stretch: v = s->stretch; break;
    case F::XScale: v = s->xscale; break;
    case F::YScale: v = s->yscale; break;
    case F::Alpha: v = s->alpha; break;
    case F::Speed: v = s->imageSpeed; break;
    // The field is unsigned, so a blend that was set as -1 reads back as 4294967295, which a
    // double holds exactly.
    case F::Blend: v = s->blend; break;
    case F::Index: v = s->imageIndex; break;
    case F::Sprite: v = s->spriteIndex; break;
  }
  LayerFn_SetReal(result, v);
}

// BG_SET(layer_background_alpha, Alpha) defines F_layer_background_alpha, which calls Set with
// F::Alpha and a count message that starts with the script name.
#define BG_SET(fn, field) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    Set(r, argc, a, F::field, #fn "() - wrong number of arguments"); \
  }
#define BG_GET(fn, field) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    Get(r, argc, a, F::field, #fn "() - wrong number of arguments"); \
  }
BG_SET(layer_background_visible, Visible)
BG_SET(layer_background_htiled, HTiled)
BG_SET(layer_background_vtiled, VTiled)
BG_SET(layer_background_xscale, XScale)
BG_SET(layer_background_yscale, YScale)
BG_SET(layer_background_stretch, Stretch)
BG_SET(layer_background_blend, Blend)
BG_SET(layer_background_alpha, Alpha)
BG_SET(layer_background_index, Index)
BG_SET(layer_background_speed, Speed)
BG_SET(layer_background_sprite, Sprite)
BG_GET(layer_background_get_visible, Visible)
BG_GET(layer_background_get_sprite, Sprite)
BG_GET(layer_background_get_htiled, HTiled)
BG_GET(layer_background_get_vtiled, VTiled)
BG_GET(layer_background_get_xscale, XScale)
BG_GET(layer_background_get_yscale, YScale)
BG_GET(layer_background_get_stretch, Stretch)
BG_GET(layer_background_get_blend, Blend)
BG_GET(layer_background_get_alpha, Alpha)
BG_GET(layer_background_get_index, Index)
BG_GET(layer_background_get_speed, Speed)
#undef BG_SET
#undef BG_GET

}  // namespace

// Adds the background group in the order written. The counts match those tested by the handlers: 2
// for setters, 1 for getters.
void LayerFn_RegisterBackgrounds() {
  Function_Add("layer_background_get_id", F_layer_background_get_id, 1, false);
  Function_Add("layer_background_exists", F_layer_background_exists, 2, false);
  Function_Add("layer_background_create", F_layer_background_create, 2, false);
  Function_Add("layer_background_destroy", F_layer_background_destroy, 1, false);
  Function_Add("layer_background_visible", F_layer_background_visible, 2, false);
  Function_Add("layer_background_htiled", F_layer_background_htiled, 2, false);
  Function_Add("layer_background_vtiled", F_layer_background_vtiled, 2, false);
  Function_Add("layer_background_xscale", F_layer_background_xscale, 2, false);
  Function_Add("layer_background_yscale", F_layer_background_yscale, 2, false);
  Function_Add("layer_background_stretch", F_layer_background_stretch, 2, false);
  Function_Add("layer_background_blend", F_layer_background_blend, 2, false);
  Function_Add("layer_background_alpha", F_layer_background_alpha, 2, false);
  Function_Add("layer_background_index", F_layer_background_index, 2, false);
  Function_Add("layer_background_speed", F_layer_background_speed, 2, false);
  Function_Add("layer_background_sprite", F_layer_background_sprite, 2, false);
  // A second name for the sprite setter. Both names share one handler, so a wrong count here is
  // reported as layer_background_sprite().
  Function_Add("layer_background_change", F_layer_background_sprite, 2, false);
  Function_Add("layer_background_get_visible", F_layer_background_get_visible, 1, false);
  Function_Add("layer_background_get_sprite", F_layer_background_get_sprite, 1, false);
  Function_Add("layer_background_get_htiled", F_layer_background_get_htiled, 1, false);
  Function_Add("layer_background_get_vtiled", F_layer_background_get_vtiled, 1, false);
  Function_Add("layer_background_get_xscale", F_layer_background_get_xscale, 1, false);
  Function_Add("layer_background_get_yscale", F_layer_background_get_yscale, 1, false);
  Function_Add("layer_background_get_stretch", F_layer_background_get_stretch, 1, false);
  Function_Add("layer_background_get_blend", F_layer_background_get_blend, 1, false);
  Function_Add("layer_background_get_alpha", F_layer_background_get_alpha, 1, false);
  Function_Add("layer_background_get_index", F_layer_background_get_index, 1, false);
  Function_Add("layer_background_get_speed", F_layer_background_get_speed, 1, false);
}
