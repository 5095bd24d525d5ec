// Sprite elements: one frame of a sprite on a layer, with no instance behind it.
#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"

namespace {

using Args = RValue*;

// The setters, the getters and layer_sprite_index share this lookup: argument 0 names the element
// and LayerFn_Room supplies the room to search. The downcast is checked by nothing here, so it
// relies on LayerFn_Element returning elements of the requested kind; keep the kind constant and
// the class paired. A null result passes through the cast as null, and the callers test for it
// before touching a field.
CLayerSpriteElement* FindSprite(RValue* args) {
  return static_cast<CLayerSpriteElement*>(LayerFn_Element(LayerFn_Room(), args, 0, kLayerElementSprite));
}

// The script's argument order is layer, x, y, sprite. The result starts at -1 and is replaced by
// the new element's id in the last step, so a wrong count or an unresolved layer leaves -1 for the
// script to test.
void F_layer_sprite_create(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 4, "layer_sprite_create() - wrong number of arguments")) return;
  CRoom* room = Layer_TargetRoom();
  CLayer* layer = LayerFn_LayerArg(room, args, 0);
  if (layer == nullptr) {
    ZRError("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  // Arguments are read into locals before the element is made. If a conversion ends the call
  // early, no half-filled element has been created yet. The sprite is converted ahead of the
  // position, which decides which bad argument is met first.
  const int32_t sprite = ZRGetInt32(args, 3);
  const float x = ZRGetFloat(args, 1), y = ZRGetFloat(args, 2);
  auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
  e->m_spriteIndex = sprite;
  e->m_x = x;
  e->m_y = y;
  // The element is filled in before it joins the layer, so it enters the room with its sprite and
  // position in place. The last argument is true when the target is the running room and false
  // when a script has aimed the layer functions at some other room.
  LayerFn_SetReal(result, Layer_AddElement(room, layer, e, room == g_RunRoom));
}

// The result is -1 whether or not an element was deleted, because the outcome of
// Layer_DeleteElement is not passed on. Scripts that need to know must call layer_sprite_exists.
void F_layer_sprite_destroy(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_sprite_destroy() - wrong number of arguments")) return;
  Layer_DeleteElement(Layer_TargetRoom(), ZRGetInt32(args, 0), true);
}

void F_layer_sprite_exists(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  // Zero is written first so that the early returns for a wrong count or an unresolved layer read
  // as "does not exist".
  LayerFn_SetReal(result, 0);
  if (!LayerFn_Count(argc, 2, "layer_sprite_exists() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(Layer_TargetRoom(), args, 0);
  if (layer == nullptr) return;
  const int32_t id = ZRGetInt32(args, 1);
  LayerFn_SetElementExists(result, layer, id, kLayerElementSprite);
}

// Looks an element up by name within one layer. The preset -1 is what the script gets when the
// count is wrong or the layer cannot be resolved.
void F_layer_sprite_get_id(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, "layer_sprite_get_id() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(Layer_TargetRoom(), args, 0);
  if (layer == nullptr) return;
  const char* name = ZRGetString(args, 1);
  LayerFn_SetNamedElementId(result, layer, name, kLayerElementSprite);
}

// The frame: a sprite timed by a sequence of its own takes it through the
// sequence's sprite-frames track (its playhead follows); any other sprite, or
// none, stores the value as it is.
void F_layer_sprite_index(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, 0);
  if (!LayerFn_Count(argc, 2, "layer_sprite_index() - wrong number of arguments")) return;
  CLayerSpriteElement* e = FindSprite(args);
  if (e == nullptr) return;
  const float frame = ZRGetFloat(args, 1);
  const CSprite* sprite = Sprite_Get(e->m_spriteIndex);
  // The tests run left to right and guard each other: the sprite must exist before its sequence is
  // read, and the hook must be installed before it is called. A hook that returns true has taken
  // the frame, so m_imageIndex is left alone; a hook that returns false falls through to the plain
  // store below.
  if (sprite != nullptr && sprite->sequence != nullptr && g_LayerSequenceHooks.spriteFrame != nullptr &&
      g_LayerSequenceHooks.spriteFrame(e, sprite, frame))
    return;
  e->m_imageIndex = frame;
}

// Selects the element field that the shared Set and Get work on. A new property needs a value
// here, a case in the switches, a macro line and a registration. The names F, Set and Get recur in
// the sibling text and tile sources with other contents; the unnamed namespace keeps them apart as
// long as each source is compiled as its own unit.
enum class F { Sprite, Speed, XScale, YScale, Angle, Blend, Alpha, X, Y, Index };

// Common body of the property setters. Nothing writes the result after the first line, so the
// script gets -1 on success as well as on failure. The value in argument 1 is converted inside the
// chosen case, after the element has been found, so an unknown element means the value is never
// read.
void Set(RValue& result, int argc, RValue* args, F f, const char* message) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, message)) return;
  CLayerSpriteElement* e = FindSprite(args);
  if (e == nullptr) return;
  switch (f) {
    case F::Sprite: e->m_spriteIndex = LayerFn_Int(args, 1); break;
    case F::Speed: e->m_imageSpeed = LayerFn_Float(args, 1); break;
    case F::XScale: e->m_xscale = LayerFn_Float(args, 1); break;
    case F::YScale: e->m_yscale = LayerFn_Float(args, 1); break;
    case F::Angle: e->m_angle = LayerFn_Float(args, 1); break;
    // The colour is read as a signed integer and its bits are kept, so -1 is cast to 4294967295
    // rather than rejected.
    case F::Blend: e->m_blend = static_cast<uint32_t>(LayerFn_Int(args, 1)); break;
    case F::Alpha: e->m_alpha = LayerFn_Float(args, 1); break;
    case F::X: e->m_x = LayerFn_Float(args, 1); break;
    case F::Y: e->m_y = LayerFn_Float(args, 1); break;
    // Listed to keep the switch complete. No setter is generated for Index, because a frame change
    // has to go through F_layer_sprite_index, where a sequence may claim it.
    case F::Index: break;
  }
}

// Common body of the property getters, with two different failure values. A wrong argument count
// gives -1, while an element that cannot be found gives the caller's missing value. For example,
// layer_sprite_get_xscale returns -1 when called with no arguments but 1 for an unknown element.
void Get(RValue& result, int argc, RValue* args, F f, double missing, const char* message) {
  if (argc != 1) {
    LayerFn_SetReal(result, -1);
    // The count is already known to be wrong, so the return value is ignored and the call is made
    // for its message.
    LayerFn_Count(argc, 1, message);
    return;
  }
  CLayerSpriteElement* e = FindSprite(args);
  if (e == nullptr) {
    LayerFn_SetReal(result, missing);
    return;
  }
  // Fields are widened to double for the script. A value stored as a float comes back with float
  // precision: an x set to 0.1 reads as about 0.1000000015.
  double v = 0;
  switch (f) {
    case F::Sprite: v = e->m_spriteIndex; break;
    case F::Index: v = e->m_imageIndex; break;
    case F::Speed: v = e->m_imageSpeed; break;
    case F::XScale: v = e->m_xscale; break;
    case F::YScale: v = e->m_yscale; break;
    case F::Angle: v = e->m_angle; break;
    case F::Blend: v = e->m_blend; break;
    case F::Alpha: v = e->m_alpha; break;
    case F::X: v = e->m_x; break;
    case F::Y: v = e->m_y; break;
  }
  LayerFn_SetReal(result, v);
}

// Each use generates one handler with the built-in signature, and the script name is also turned
// into the error text. SPRITE_SET(layer_sprite_x, X) defines F_layer_sprite_x, which reports
// "layer_sprite_x() - wrong number of arguments".
#define SPRITE_SET(fn, field) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    Set(r, argc, a, F::field, #fn "() - wrong number of arguments"); \
  }
#define SPRITE_GET(fn, field, missing) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    Get(r, argc, a, F::field, missing, #fn "() - wrong number of arguments"); \
  }
SPRITE_SET(layer_sprite_change, Sprite)
SPRITE_SET(layer_sprite_speed, Speed)
SPRITE_SET(layer_sprite_xscale, XScale)
SPRITE_SET(layer_sprite_yscale, YScale)
SPRITE_SET(layer_sprite_angle, Angle)
SPRITE_SET(layer_sprite_blend, Blend)
SPRITE_SET(layer_sprite_alpha, Alpha)
SPRITE_SET(layer_sprite_x, X)
SPRITE_SET(layer_sprite_y, Y)
SPRITE_GET(layer_sprite_get_sprite, Sprite, -1)
SPRITE_GET(layer_sprite_get_index, Index, -1)
SPRITE_GET(layer_sprite_get_speed, Speed, 0)
SPRITE_GET(layer_sprite_get_xscale, XScale, 1)
SPRITE_GET(layer_sprite_get_yscale, YScale, 1)
SPRITE_GET(layer_sprite_get_angle, Angle, 0)
SPRITE_GET(layer_sprite_get_blend, Blend, 0)
SPRITE_GET(layer_sprite_get_alpha, Alpha, 0)
SPRITE_GET(layer_sprite_get_x, X, 0)
SPRITE_GET(layer_sprite_get_y, Y, 0)
#undef SPRITE_SET
#undef SPRITE_GET

}  // namespace

// The handlers have internal linkage, so this function is how the rest of the program gets at
// them. The number beside each name repeats the argument count its handler tests; change the two
// together.
void LayerFn_RegisterSprites() {
  Function_Add("layer_sprite_get_id", F_layer_sprite_get_id, 2, false);
  Function_Add("layer_sprite_exists", F_layer_sprite_exists, 2, false);
  Function_Add("layer_sprite_create", F_layer_sprite_create, 4, false);
  Function_Add("layer_sprite_destroy", F_layer_sprite_destroy, 1, false);
  Function_Add("layer_sprite_change", F_layer_sprite_change, 2, false);
  Function_Add("layer_sprite_index", F_layer_sprite_index, 2, false);
  Function_Add("layer_sprite_speed", F_layer_sprite_speed, 2, false);
  Function_Add("layer_sprite_xscale", F_layer_sprite_xscale, 2, false);
  Function_Add("layer_sprite_yscale", F_layer_sprite_yscale, 2, false);
  Function_Add("layer_sprite_angle", F_layer_sprite_angle, 2, false);
  Function_Add("layer_sprite_blend", F_layer_sprite_blend, 2, false);
  Function_Add("layer_sprite_alpha", F_layer_sprite_alpha, 2, false);
  Function_Add("layer_sprite_x", F_layer_sprite_x, 2, false);
  Function_Add("layer_sprite_y", F_layer_sprite_y, 2, false);
  Function_Add("layer_sprite_get_sprite", F_layer_sprite_get_sprite, 1, false);
  Function_Add("layer_sprite_get_index", F_layer_sprite_get_index, 1, false);
  Function_Add("layer_sprite_get_speed", F_layer_sprite_get_speed, 1, false);
  Function_Add("layer_sprite_get_xscale", F_layer_sprite_get_xscale, 1, false);
  Function_Add("layer_sprite_get_yscale", F_layer_sprite_get_yscale, 1, false);
  Function_Add("layer_sprite_get_angle", F_layer_sprite_get_angle, 1, false);
  Function_Add("layer_sprite_get_blend", F_layer_sprite_get_blend, 1, false);
  Function_Add("layer_sprite_get_alpha", F_layer_sprite_get_alpha, 1, false);
  Function_Add("layer_sprite_get_x", F_layer_sprite_get_x, 1, false);
  Function_Add("layer_sprite_get_y", F_layer_sprite_get_y, 1, false);
}
