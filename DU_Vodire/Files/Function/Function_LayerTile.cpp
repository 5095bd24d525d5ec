// Tile elements and tile drawing (see Function_LayerTile.h).
#include "DU_Vodire/Files/Function/Function_LayerTile.h"

#include <cmath>

#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/Instance.h"

// Works out how one tile is drawn, moves tilemap animation forward, and gives scripts built-ins
// for tile elements and for drawing tiles directly. A tile word carries the tile index together
// with mirror, flip and rotate bits; the quad code turns it into a source rectangle and four
// screen corners, and returns false with the output untouched when there is nothing to draw.
// Element built-ins find their target through FindTile and share one setter and one getter. The
// drawing built-ins change the global draw depth for the length of one call and put it back before
// returning.
bool Tile_ImageQuad(const CBackground* set, uint32_t word, int32_t frame, float x, float y, TileQuad* out) {
  // The column count is a divisor below, so zero must be turned away here. A tile set without a
  // usable cell size has no image to give either.
  if (set == nullptr || set->tile_width <= 0 || set->tile_height <= 0 || set->tile_columns <= 0) return false;
  const int32_t index = static_cast<int32_t>(word & kTileIndexMask);
  // Index 0 stands for an empty cell, whatever the mirror, flip and rotate bits say.
  if (index == 0) return false;
  // For an animated tile the picture depends on the frame, so the sheet position must come from
  // this result and not from the index in the word. Zero or less again means nothing to draw.
  const int32_t source = set->AnimatedTile(index, frame);
  if (source <= 0) return false;
  const int32_t tw = set->tile_width, th = set->tile_height;
  const int32_t column = source % set->tile_columns, row = source / set->tile_columns;
  // Each tile has the separator on both sides, so the step between tiles is the size plus twice
  // the separator. With 16 by 16 tiles, separators of 2 and 8 columns, tile 10 is in column 2, row
  // 1: left is 2 * 20 + 2 = 42 and top is 1 * 20 + 2 = 22, giving right 58 and bottom 38.
  float l = static_cast<float>(column * (tw + 2 * set->tile_horizontal_separator) + set->tile_horizontal_separator);
  float t = static_cast<float>(row * (th + 2 * set->tile_vertical_separator) + set->tile_vertical_separator);
  float r = l + tw, b = t + th;
  // Mirroring and flipping swap the source edges and leave the screen corners alone. srcLeft may
  // therefore be greater than srcRight, and srcTop greater than srcBottom, so users of the quad
  // must not take their difference as a positive size.
  if (word & kTileMirror) std::swap(l, r);
  if (word & kTileFlip) std::swap(t, b);
  out->srcLeft = l;
  out->srcTop = t;
  out->srcRight = r;
  out->srcBottom = b;
  const float x1 = x + tw, y1 = y + th;
  // Screen corners TL, TR, BR, BL; rotated, the image's TL lands on the screen's TR.
  const float sx[4] = {x, x1, x1, x}, sy[4] = {y, y, y1, y1};
  // A rotated tile starts one corner further on, and the mask wraps the last one back to the
  // first. For a 16 by 8 tile at 0, 0 the corners become (16,0), (16,8), (0,8), (0,0): a quarter
  // turn clockwise that still fills the 16 by 8 cell. The turn acts on the image after any mirror
  // or flip.
  const int32_t turn = (word & kTileRotate) ? 1 : 0;
  for (int32_t i = 0; i < 4; ++i) {
    out->corners[2 * i] = sx[(i + turn) & 3];
    out->corners[2 * i + 1] = sy[(i + turn) & 3];
  }
  return true;
}

// Called once per game step with the game speed. A tilemap whose tile set is missing or not
// animated goes back to frame 0, so no old position survives a change of tile set.
void Tilemap_AdvanceFrame(CLayerTilemapElement* t, float fps) {
  const CBackground* set = t != nullptr ? Background_Find(t->m_tileset) : nullptr;
  // The speed test is written as a negation so that NaN is refused along with zero and negative
  // values. It also protects the division below.
  if (set == nullptr || set->frameLength <= 0 || set->frame_count <= 0 || !(fps > 0.0f)) {
    if (t != nullptr) t->m_frame = 0.0f;
    return;
  }
  // frameLength is in microseconds, so the first division gives animation frames per second and
  // the second gives frames per step. With a length of 100000 at 60 steps per second this is 10 /
  // 60, about 0.167, so a picture lasts six steps.
  const float step = static_cast<float>(1000000.0 / static_cast<double>(set->frameLength) / fps);
  // The position keeps its fraction when it wraps: with 4 frames, 3.9 plus 0.167 becomes about
  // 0.067, so no time is lost at the loop. fmod keeps the sign of its first operand, which is why
  // a negative or NaN position is caught on the next line.
  float frame = std::fmod(t->m_frame + step, static_cast<float>(set->frame_count));
  if (!(frame >= 0.0f)) frame = 0.0f;
  t->m_frame = frame;
}

namespace {

using Args = RValue*;

// The current view rectangle; before any view was set up, one that holds every cell.
RoomCullRect ViewCull() {
  const GR_D3D_Bounds& v = GR_D3D_ViewBounds;
  // A rectangle without positive width and height counts as not set up, because culling against it
  // would drop every tile.
  if (v.right > v.left && v.bottom > v.top) return RoomCullRect{v.left, v.top, v.right, v.bottom};
  return RoomCullRect{-1e30f, -1e30f, 1e30f, 1e30f};
}

// Limits a depth to -16000 through 16000, so 20000 becomes 16000. NaN fails both comparisons and
// passes through unchanged.
float ClampedDepth(float d) { return d < -16000.0f ? -16000.0f : (d > 16000.0f ? 16000.0f : d); }

// Gives null when there is no such tile element, which Set, Get and the region functions test
// before using it.
CLayerTileElement* FindTile(RValue* args) {
  return static_cast<CLayerTileElement*>(LayerFn_Element(LayerFn_Room(), args, 0, kLayerElementTile));
}

// The script's argument order is layer, x, y, tile image, then left, top, width and height of the
// source region. The result changes from -1 to the new id once the element has been added to the
// layer.
void F_layer_tile_create(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 8, "layer_tile_create() - wrong number of arguments")) return;
  CRoom* room = LayerFn_Room();
  CLayer* layer = LayerFn_LayerArg(room, args, 0);
  if (layer == nullptr) {
    g_MainConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  auto* e = static_cast<CLayerTileElement*>(Layer_NewElement(kLayerElementTile));
  e->m_index = ZRGetInt32(args, 3);
  e->m_x = ZRGetFloat(args, 1);
  e->m_y = ZRGetFloat(args, 2);
  e->m_sourceLeft = ZRGetInt32(args, 4);
  e->m_sourceTop = ZRGetInt32(args, 5);
  e->m_width = ZRGetInt32(args, 6);
  e->m_height = ZRGetInt32(args, 7);
  // Visibility is not a creation argument, so a new tile is switched on here; layer_tile_visible
  // can hide it later.
  e->m_visible = true;
  LayerFn_SetReal(result, Layer_AddElement(room, layer, e, room == g_RunRoom));
}

void F_layer_tile_destroy(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_tile_destroy() - wrong number of arguments")) return;
  Layer_DeleteElement(LayerFn_Room(), ZRGetInt32(args, 0), true);
}

// Accepts two forms. With one argument the id is looked up in the whole room and any element found
// counts, since no kind is given. With two, the first is the layer, the second the id, and the
// element must be a tile on that layer.
void F_layer_tile_exists(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, 0);
  if (argc != 1 && argc != 2) {
    ZRError("layer_tile_exists() - takes one or two parameters");
    return;
  }
  CRoom* room = LayerFn_Room();
  if (argc == 1) {
    if (room != nullptr && Layer_FindElement(room, ZRGetInt32(args, 0), nullptr) != nullptr)
      LayerFn_SetReal(result, 1);
    return;
  }
  CLayer* layer = LayerFn_LayerArg(room, args, 0);
  if (layer == nullptr) return;
  const int32_t id = ZRGetInt32(args, 1);
  LayerFn_SetElementExists(result, layer, id, kLayerElementTile);
}

// Takes left, top, width and height in the order in which layer_tile_get_region returns them, so a
// saved region can be put back item by item.
void F_layer_tile_region(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 5, "layer_tile_region() - wrong number of arguments")) return;
  CLayerTileElement* e = FindTile(args);
  if (e == nullptr) return;
  e->m_sourceLeft = ZRGetInt32(args, 1);
  e->m_sourceTop = ZRGetInt32(args, 2);
  e->m_width = ZRGetInt32(args, 3);
  e->m_height = ZRGetInt32(args, 4);
}

void F_layer_tile_get_region(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_tile_get_region() - wrong number of arguments")) return;
  CLayerTileElement* e = FindTile(args);
  if (e == nullptr) return;
  // The array is filled before it goes into the result. On the failure paths above, the script
  // gets the number -1 instead of an array, so callers should test for that before indexing.
  RefCountedArray* a = Array_NewWithLength(4);
  const int32_t values[4] = {e->m_sourceLeft, e->m_sourceTop, e->m_width, e->m_height};
  for (int i = 0; i < 4; ++i) {
    RValue_FromReal(&a->items[i], values[i]);
    a->items[i].flags = 0;
  }
  RValue_Free(&result);
  RValue_SetArray(&result, a);
}

// Sprite selects m_index, the image given as the fourth argument of layer_tile_create. The source
// region is not in this list because it has functions of its own that move four values at once.
enum class F { Sprite, X, Y, XScale, YScale, Blend, Alpha, Visible };

// Common body of the setters; the result is -1 on success too. An element that cannot be found
// ends the call before the value is converted.
void Set(RValue& result, int argc, RValue* args, F f, const char* message) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, message)) return;
  CLayerTileElement* e = FindTile(args);
  if (e == nullptr) return;
  switch (f) {
    case F::Sprite: e->m_index = ZRGetInt32(args, 1); break;
    case F::X: e->m_x = ZRGetFloat(args, 1); break;
    case F::Y: e->m_y = ZRGetFloat(args, 1); break;
    case F::XScale: e->m_xscale = ZRGetFloat(args, 1); break;
    case F::YScale: e->m_yscale = ZRGetFloat(args, 1); break;
    case F::Blend: e->m_blend = static_cast<uint32_t>(ZRGetInt32(args, 1)); break;
    case F::Alpha: e->m_alpha = ZRGetFloat(args, 1); break;
    // Anything other than exactly zero shows the tile, so 0.4 and -1 both count as visible.
    case F::Visible: e->m_visible = ZRGetFloat(args, 1) != 0.0f; break;
  }
}

// The result passes through up to three values: -1 if the count is wrong, the missing value if the
// tile is not found, and the field itself otherwise.
void Get(RValue& result, int argc, RValue* args, F f, double missing, const char* message) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, message)) return;
  LayerFn_SetReal(result, missing);
  CLayerTileElement* e = FindTile(args);
  if (e == nullptr) return;
  double v = 0;
  switch (f) {
    case F::Sprite: v = e->m_index; break;
    case F::X: v = e->m_x; break;
    case F::Y: v = e->m_y; break;
    case F::XScale: v = e->m_xscale; break;
    case F::YScale: v = e->m_yscale; break;
    case F::Blend: v = e->m_blend; break;
    case F::Alpha: v = e->m_alpha; break;
    case F::Visible: v = e->m_visible ? 1 : 0; break;
  }
  LayerFn_SetReal(result, v);
}

// Unlike the sprite and text macros, these put the function name in quotation marks within the
// error message.
#define TILE_SET(fn, field) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    Set(r, argc, a, F::field, "\"" #fn "\"() - wrong number of arguments"); \
  }
#define TILE_GET(fn, field, missing) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    Get(r, argc, a, F::field, missing, "\"" #fn "\"() - wrong number of arguments"); \
  }
TILE_SET(layer_tile_change, Sprite)
TILE_SET(layer_tile_x, X)
TILE_SET(layer_tile_y, Y)
TILE_SET(layer_tile_xscale, XScale)
TILE_SET(layer_tile_yscale, YScale)
TILE_SET(layer_tile_blend, Blend)
TILE_SET(layer_tile_alpha, Alpha)
TILE_SET(layer_tile_visible, Visible)
TILE_GET(layer_tile_get_sprite, Sprite, -1)
TILE_GET(layer_tile_get_x, X, 0)
TILE_GET(layer_tile_get_y, Y, 0)
TILE_GET(layer_tile_get_xscale, XScale, 1)
TILE_GET(layer_tile_get_yscale, YScale, 1)
TILE_GET(layer_tile_get_blend, Blend, 0)
TILE_GET(layer_tile_get_alpha, Alpha, 0)
TILE_GET(layer_tile_get_visible, Visible, 0)
#undef TILE_SET
#undef TILE_GET

// --- drawing ---------------------------------------------------------------------------

void F_draw_tile(RValue& result, CInstance* self, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 5, "draw_tile() - wrong number of arguments")) return;
  const int32_t setIndex = ZRGetInt32(args, 0);
  const CBackground* set = Background_Find(setIndex);
  if (set == nullptr) {
    g_MainConsole->Output("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const uint32_t word = static_cast<uint32_t>(ZRGetInt32(args, 1));
  // The flag bits are masked off before the comparison, so a mirrored tile is judged by its index
  // alone. With a count of 100, indices 0 to 99 pass; the whole word goes on to the drawing call.
  if (static_cast<int32_t>(word & kTileIndexMask) >= set->tile_count) {
    g_MainConsole->Output("draw_tile() - tile index outside tile set count\n");
    return;
  }
  const int32_t frame = ZRGetInt32(args, 2);
  const float x = ZRGetFloat(args, 3), y = ZRGetFloat(args, 4);
  // The depth is shared by all drawing, so it is saved here and restored after the tile. The
  // choice below goes in order of priority: a forced layer depth is used as it is, then the
  // calling instance's depth, then the current depth, the last two clamped.
  const float savedDepth = g_DrawState.depth;
  if (Layer_IsDrawDepthForced())
    g_DrawState.depth = Layer_ForcedDrawDepth();
  else if (self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE)
    g_DrawState.depth = ClampedDepth(self->m_depth);
  else
    g_DrawState.depth = ClampedDepth(savedDepth);
  Layer_DrawTile(ViewCull(), setIndex, word, frame, x, y, g_DrawState.depth);
  g_DrawState.depth = savedDepth;
}

void F_draw_tilemap(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 3, "draw_tilemap() - wrong number of arguments")) return;
  auto* t = static_cast<CLayerTilemapElement*>(LayerFn_Element(LayerFn_Room(), args, 0, kLayerElementTilemap));
  if (t == nullptr) {
    g_MainConsole->Output("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  // An element can exist without cell data, and drawing needs the cells, so this is tested before
  // the depth is touched. That way the early return has nothing to restore.
  if (Tilemap_Cells(t) == nullptr) {
    ZRError("draw_tilemap() - tilemap element corrupted");
    return;
  }
  const float x = ZRGetFloat(args, 1), y = ZRGetFloat(args, 2);
  const float savedDepth = g_DrawState.depth;
  // Here the calling instance plays no part in the depth, unlike in draw_tile: it is either the
  // forced depth or the clamped current one. The saved value is restored after drawing.
  g_DrawState.depth = Layer_IsDrawDepthForced() ? Layer_ForcedDrawDepth() : ClampedDepth(savedDepth);
  Layer_DrawTilemap(ViewCull(), nullptr, t, x, y, g_DrawState.depth);
  g_DrawState.depth = savedDepth;
}

}  // namespace

// Kept apart from the element functions so that the layer family can register each group at its
// own place in the order.
void LayerFn_RegisterTileDrawing() {
  Function_Add("draw_tilemap", F_draw_tilemap, 3, false);
  Function_Add("draw_tile", F_draw_tile, 5, false);
}

// The count beside each name matches what its handler checks, except that layer_tile_exists is
// entered with 2 and its handler also takes 1.
void LayerFn_RegisterTileElements() {
  Function_Add("layer_tile_exists", F_layer_tile_exists, 2, false);
  Function_Add("layer_tile_create", F_layer_tile_create, 8, false);
  Function_Add("layer_tile_destroy", F_layer_tile_destroy, 1, false);
  Function_Add("layer_tile_change", F_layer_tile_change, 2, false);
  Function_Add("layer_tile_xscale", F_layer_tile_xscale, 2, false);
  Function_Add("layer_tile_yscale", F_layer_tile_yscale, 2, false);
  Function_Add("layer_tile_blend", F_layer_tile_blend, 2, false);
  Function_Add("layer_tile_alpha", F_layer_tile_alpha, 2, false);
  Function_Add("layer_tile_x", F_layer_tile_x, 2, false);
  Function_Add("layer_tile_y", F_layer_tile_y, 2, false);
  Function_Add("layer_tile_region", F_layer_tile_region, 5, false);
  Function_Add("layer_tile_visible", F_layer_tile_visible, 2, false);
  Function_Add("layer_tile_get_sprite", F_layer_tile_get_sprite, 1, false);
  Function_Add("layer_tile_get_xscale", F_layer_tile_get_xscale, 1, false);
  Function_Add("layer_tile_get_yscale", F_layer_tile_get_yscale, 1, false);
  Function_Add("layer_tile_get_blend", F_layer_tile_get_blend, 1, false);
  Function_Add("layer_tile_get_alpha", F_layer_tile_get_alpha, 1, false);
  Function_Add("layer_tile_get_x", F_layer_tile_get_x, 1, false);
  Function_Add("layer_tile_get_y", F_layer_tile_get_y, 1, false);
  Function_Add("layer_tile_get_region", F_layer_tile_get_region, 1, false);
  Function_Add("layer_tile_get_visible", F_layer_tile_get_visible, 1, false);
}
