// Tilemaps and tile words: the ten tile-word built-ins, the global and tilemap
// masks, cells by cell and by room pixel, grid size, position and tile set, and
// the layer tilemap built-ins.
#include <cmath>
#include <cstdio>

#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

using Args = RValue*;

bool Count(int argc, int want, const char* message) {
  if (argc == want) return true;
  ZRError("%s", message);
  return false;
}

CLayerTilemapElement* FindTilemap(RValue* args, CLayer** layerOut = nullptr) {
  return static_cast<CLayerTilemapElement*>(
      LayerFn_ElementArg(Layer_TargetRoom(), args, 0, kLayerElementTilemap, layerOut));
}

void SetBool(RValue& result, bool b) {
  RValue_Free(&result);
  RValue_FromBool(&result, b ? 1 : 0);
}

uint32_t EffectiveMask(const CLayerTilemapElement* t) { return t->m_mask & Layer_TileMask(); }

// --- tile words -----------------------------------------------------------------------

void SetWordBit(RValue& result, int argc, RValue* args, uint32_t bit, const char* message) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 2, message)) return;
  uint32_t word = static_cast<uint32_t>(ZRGetInt32(args, 0));
  if (ZRGetFloat(args, 1) > 0.5f)
    word |= bit;
  else
    word &= ~bit;
  LayerFn_SetReal(result, static_cast<int32_t>(word));
}

void F_tile_set_empty(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 1, "tile_set_empty() - wrong number of arguments")) return;
  LayerFn_SetReal(result, static_cast<int32_t>(static_cast<uint32_t>(ZRGetInt32(args, 0)) & ~kTileIndexMask));
}
void F_tile_set_index(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 2, "tile_set_index() - wrong number of arguments")) return;
  const uint32_t word = static_cast<uint32_t>(ZRGetInt32(args, 0));
  const uint32_t index = static_cast<uint32_t>(ZRGetInt32(args, 1));
  LayerFn_SetReal(result, static_cast<int32_t>((word & ~kTileIndexMask) | index));
}
void F_tile_set_flip(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  SetWordBit(r, argc, a, kTileFlip, "tile_set_flip() - wrong number of arguments");
}
void F_tile_set_mirror(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  SetWordBit(r, argc, a, kTileMirror, "tile_set_mirror() - wrong number of arguments");
}
void F_tile_set_rotate(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  SetWordBit(r, argc, a, kTileRotate, "tile_set_rotate() - wrong number of arguments");
}

template <uint32_t Mask, int Shift, bool Empty>
void GetWord(RValue& result, int argc, RValue* args, const char* message) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 1, message)) return;
  const uint32_t word = static_cast<uint32_t>(ZRGetInt32(args, 0));
  if (Empty)
    LayerFn_SetReal(result, (word & kTileIndexMask) == 0 ? 1 : 0);
  else
    LayerFn_SetReal(result, (word & Mask) >> Shift);
}
void F_tile_get_empty(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  GetWord<0, 0, true>(r, argc, a, "tilemap_tile_get_empty() - wrong number of arguments");
}
void F_tile_get_index(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  GetWord<kTileIndexMask, 0, false>(r, argc, a, "tilemap_tile_get_index() - wrong number of arguments");
}
void F_tile_get_flip(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  GetWord<kTileFlip, 29, false>(r, argc, a, "tilemap_tile_get_flip() - wrong number of arguments");
}
void F_tile_get_mirror(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  GetWord<kTileMirror, 28, false>(r, argc, a, "tilemap_tile_get_mirror() - wrong number of arguments");
}
void F_tile_get_rotate(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  GetWord<kTileRotate, 30, false>(r, argc, a, "tilemap_tile_get_rotate() - wrong number of arguments");
}

// --- masks ------------------------------------------------------------------------------

void F_tilemap_set_global_mask(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 1, "tilemap_set_global_mask() - wrong number of arguments")) return;
  Layer_SetTileMask(ZRGetUint32(args, 0));
}
void F_tilemap_get_global_mask(RValue& result, CInstance*, CInstance*, int, Args) {
  LayerFn_SetReal(result, Layer_TileMask());
}
void F_tilemap_get_mask(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 1, "tilemap_get_mask() - wrong number of arguments")) return;
  CLayerTilemapElement* t = FindTilemap(args);
  if (t == nullptr) {
    g_MainConsole->Output("tilemap_get_mask() - couldn't find specified tilemap\n");
    return;
  }
  LayerFn_SetReal(result, t->m_mask);
}
void F_tilemap_set_mask(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 2, "tilemap_set_mask() - wrong number of arguments")) return;
  CLayerTilemapElement* t = FindTilemap(args);
  if (t == nullptr) {
    g_MainConsole->Output("tilemap_set_mask() - couldn't find specified tilemap\n");
    return;
  }
  t->m_mask = ZRGetUint32(args, 1);
}

// --- cells ------------------------------------------------------------------------------

void F_tilemap_get(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 3, "tilemap_get() - wrong number of arguments")) return;
  CLayerTilemapElement* t = FindTilemap(args);
  if (t == nullptr) {
    g_MainConsole->Output("tilemap_get() - couldn't find specified tilemap\n");
    return;
  }
  const uint32_t* cells = Tilemap_Cells(t);
  if (cells == nullptr) {
    ZRError("tilemap_get() - tilemap element corrupted");
    return;
  }
  const int32_t x = ZRGetInt32(args, 1), y = ZRGetInt32(args, 2);
  if (x < 0 || y < 0 || x >= t->m_width || y >= t->m_height) return;
  LayerFn_SetReal(result, cells[static_cast<size_t>(y) * static_cast<size_t>(t->m_width) + static_cast<size_t>(x)]);
}

void F_tilemap_set(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  SetBool(result, false);
  if (!Count(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
  CLayerTilemapElement* t = FindTilemap(args);
  if (t == nullptr) {
    g_MainConsole->Output("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  uint32_t* cells = Tilemap_Cells(t);
  if (cells == nullptr) {
    g_MainConsole->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  const int32_t x = ZRGetInt32(args, 2), y = ZRGetInt32(args, 3);
  if (x < 0 || y < 0 || x >= t->m_width || y >= t->m_height) return;
  const CBackground* set = Background_Find(t->m_tileset);
  const uint32_t mask = EffectiveMask(t);
  const uint32_t word = static_cast<uint32_t>(ZRGetInt32(args, 1));
  if (set != nullptr && static_cast<int32_t>(word & mask & kTileIndexMask) >= set->tile_count) {
    g_MainConsole->Output("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  cells[static_cast<size_t>(y) * static_cast<size_t>(t->m_width) + static_cast<size_t>(x)] = word;
  SetBool(result, true);
}

// The cell under a room point (arguments xIndex and xIndex + 1); false when the
// point is off the grid. A tile set with no tile size has no grid to be on.
bool CellAtPixel(const CLayerTilemapElement* t, const CLayer* layer, const CBackground* set, RValue* args, int xIndex,
                 int32_t* column, int32_t* row) {
  const float left = t->m_x + layer->m_xoffset;
  const float top = t->m_y + layer->m_yoffset;
  const float px = ZRGetFloat(args, xIndex) - left;
  const float py = ZRGetFloat(args, xIndex + 1) - top;
  const int64_t gridW = int64_t{t->m_width} * set->tile_width;
  const int64_t gridH = int64_t{t->m_height} * set->tile_height;
  if (!(px >= 0.0f && px < static_cast<float>(gridW) && py >= 0.0f && py < static_cast<float>(gridH))) return false;
  *column = static_cast<int32_t>(std::floor(px * (1.0f / static_cast<float>(set->tile_width))));
  *row = static_cast<int32_t>(std::floor(py * (1.0f / static_cast<float>(set->tile_height))));
  return true;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The pixel built-ins' common start: the tilemap on a layer, its cells and its tile set.
struct PixelTarget {
  CLayerTilemapElement* tilemap = nullptr;
  CLayer* layer = nullptr;
  uint32_t* cells = nullptr;
  const CBackground* set = nullptr;
};
bool FindPixelTarget(RValue* args, const char* name, bool lineBreak, PixelTarget* out) {
  out->tilemap = FindTilemap(args, &out->layer);
  if (out->tilemap == nullptr || out->layer == nullptr) {
    g_MainConsole->Output("%s() - couldn't find specified tilemap\n", name);
    return false;
  }
  out->cells = Tilemap_Cells(out->tilemap);
  if (out->cells == nullptr) {
    ZRError("%s() - tilemap element corrupted%s", name, lineBreak ? "\n" : "");
    return false;
  }
  out->set = Background_Find(out->tilemap->m_tileset);
  if (out->set == nullptr) {
    ZRError("%s() - could not find tileset for this map%s", name, lineBreak ? "\n" : "");
    return false;
  }
  return true;
}

void F_tilemap_get_at_pixel(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 3, "tilemap_get_at_pixel() - wrong number of arguments")) return;
  PixelTarget p;
  if (!FindPixelTarget(args, "tilemap_get_at_pixel", false, &p)) return;
  int32_t c = 0, r = 0;
  if (!CellAtPixel(p.tilemap, p.layer, p.set, args, 1, &c, &r)) return;
  c = Clamp(c, 0, p.tilemap->m_width - 1);
  r = Clamp(r, 0, p.tilemap->m_height - 1);
  LayerFn_SetReal(result, p.cells[static_cast<size_t>(r) * static_cast<size_t>(p.tilemap->m_width) + c]);
}

void F_tilemap_set_at_pixel(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  SetBool(result, false);
  if (!Count(argc, 4, "tilemap_set_at_pixel() - wrong number of arguments")) return;
  PixelTarget p;
  if (!FindPixelTarget(args, "tilemap_set_at_pixel", true, &p)) return;
  const uint32_t mask = EffectiveMask(p.tilemap);
  int32_t c = 0, r = 0;
  if (!CellAtPixel(p.tilemap, p.layer, p.set, args, 2, &c, &r)) return;
  const uint32_t word = static_cast<uint32_t>(ZRGetInt32(args, 1));
  if (static_cast<int32_t>(word & mask & kTileIndexMask) >= p.set->tile_count) {
    g_MainConsole->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  c = Clamp(c, 0, p.tilemap->m_width - 1);
  r = Clamp(r, 0, p.tilemap->m_height - 1);
  p.cells[static_cast<size_t>(r) * static_cast<size_t>(p.tilemap->m_width) + c] = word;
  SetBool(result, true);
}

template <bool Column>
void CellAt(RValue& result, int argc, RValue* args, const char* name) {
  LayerFn_SetReal(result, -1);
  char message[96];
  std::snprintf(message, sizeof message, "%s() - wrong number of arguments", name);
  if (!Count(argc, 3, message)) return;
  PixelTarget p;
  if (!FindPixelTarget(args, name, false, &p)) return;
  int32_t c = 0, r = 0;
  if (!CellAtPixel(p.tilemap, p.layer, p.set, args, 1, &c, &r)) return;
  LayerFn_SetReal(result, Column ? c : r);
}
void F_tilemap_get_cell_x_at_pixel(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  CellAt<true>(r, argc, a, "tilemap_get_cell_x_at_pixel");
}
void F_tilemap_get_cell_y_at_pixel(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  CellAt<false>(r, argc, a, "tilemap_get_cell_y_at_pixel");
}

void F_tilemap_clear(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 2, "tilemap_clear() - wrong number of arguments")) return;
  CLayer* layer = nullptr;
  CLayerTilemapElement* t = FindTilemap(args, &layer);
  if (t == nullptr || layer == nullptr) return;
  uint32_t* cells = Tilemap_Cells(t);
  if (cells == nullptr) {
    ZRError("tilemap_clear() - tilemap element corrupted");
    return;
  }
  const uint32_t word = static_cast<uint32_t>(ZRGetInt32(args, 1));
  const size_t n = static_cast<size_t>(t->m_width) * static_cast<size_t>(t->m_height);
  for (size_t i = 0; i < n; ++i) cells[i] = word;
}

void F_tilemap_get_frame(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 1, "tilemap_get_frame() - wrong number of arguments")) return;
  CLayerTilemapElement* t = FindTilemap(args);
  if (t == nullptr) {
    g_MainConsole->Output("tilemap_get_frame() - couldn't find specified tilemap\n");
    return;
  }
  LayerFn_SetReal(result, t->m_frame);
}

// --- grid, position, tile set ---------------------------------------------------------------

enum class Field { Tileset, TileWidth, TileHeight, Width, Height, X, Y };

void Getter(RValue& result, int argc, RValue* args, Field f, const char* name) {
  LayerFn_SetReal(result, -1);
  char message[96];
  std::snprintf(message, sizeof message, "%s() - wrong number of arguments", name);
  if (!Count(argc, 1, message)) return;
  CLayerTilemapElement* t = FindTilemap(args);
  if (t == nullptr) return;
  switch (f) {
    case Field::Tileset: LayerFn_SetReal(result, t->m_tileset); break;
    case Field::TileWidth:
    case Field::TileHeight: {
      const CBackground* set = Background_Find(t->m_tileset);
      if (set == nullptr) {
        ZRError("%s() - could not find tileset for this map", name);
        return;
      }
      LayerFn_SetReal(result, f == Field::TileWidth ? set->tile_width : set->tile_height);
      break;
    }
    case Field::Width: LayerFn_SetReal(result, t->m_width); break;
    case Field::Height: LayerFn_SetReal(result, t->m_height); break;
    case Field::X: LayerFn_SetReal(result, t->m_x); break;
    case Field::Y: LayerFn_SetReal(result, t->m_y); break;
  }
}

void Setter(RValue& result, int argc, RValue* args, Field f, const char* name) {
  LayerFn_SetReal(result, -1);
  char message[96];
  std::snprintf(message, sizeof message, "%s() - wrong number of arguments", name);
  if (!Count(argc, 2, message)) return;
  CLayerTilemapElement* t = FindTilemap(args);
  if (t == nullptr) return;
  switch (f) {
    case Field::Tileset: t->m_tileset = ZRGetInt32(args, 1); break;
    case Field::Width: Tilemap_Resize(t, ZRGetInt32(args, 1), t->m_height); break;
    case Field::Height: Tilemap_Resize(t, t->m_width, ZRGetInt32(args, 1)); break;
    case Field::X: t->m_x = ZRGetFloat(args, 1); break;
    case Field::Y: t->m_y = ZRGetFloat(args, 1); break;
    default: break;
  }
}

#define LAYER_GETTER(fn, field) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { Getter(r, argc, a, Field::field, #fn); }
#define LAYER_SETTER(fn, field) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { Setter(r, argc, a, Field::field, #fn); }
LAYER_GETTER(tilemap_get_tileset, Tileset)
LAYER_GETTER(tilemap_get_tile_width, TileWidth)
LAYER_GETTER(tilemap_get_tile_height, TileHeight)
LAYER_GETTER(tilemap_get_width, Width)
LAYER_GETTER(tilemap_get_height, Height)
LAYER_GETTER(tilemap_get_x, X)
LAYER_GETTER(tilemap_get_y, Y)
LAYER_SETTER(tilemap_tileset, Tileset)
LAYER_SETTER(tilemap_set_width, Width)
LAYER_SETTER(tilemap_set_height, Height)
LAYER_SETTER(tilemap_x, X)
LAYER_SETTER(tilemap_y, Y)
#undef LAYER_GETTER
#undef LAYER_SETTER

// --- layer tilemaps ---------------------------------------------------------------------

void F_layer_tilemap_create(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetRef(result, kRefTypeTilemap, -1);
  if (!Count(argc, 6, "layer_tilemap_create() - wrong number of arguments")) return;
  CRoom* room = Layer_TargetRoom();
  CLayer* layer = LayerFn_LayerArg(room, args, 0);
  if (layer == nullptr) {
    ZRError("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  const int32_t tileset = ZRGetInt32(args, 3);
  const float x = ZRGetFloat(args, 1), y = ZRGetFloat(args, 2);
  int32_t width = ZRGetInt32(args, 4), height = ZRGetInt32(args, 5);
  // Sizes below 1 become 1, as a resize makes them; a grid too large for memory is refused.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (int64_t{width} * height > kTilemapMaxCells) {
    ZRError("layer_tilemap_create() - tilemap of %d x %d cells is too large\n", width, height);
    return;
  }
  auto* t = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
  t->m_tileset = tileset;
  t->m_x = x;
  t->m_y = y;
  t->m_width = width;
  t->m_height = height;
  t->m_tiles = static_cast<uint32_t*>(MM_ALLOC_ZERO(sizeof(uint32_t) * static_cast<size_t>(width) * height));
  const int32_t id = Layer_AddElement(room, layer, t, room == g_RunRoom);
  LayerFn_SetRef(result, kRefTypeTilemap, id);
}

void F_layer_tilemap_destroy(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!Count(argc, 1, "layer_tilemap_destroy() - wrong number of arguments")) return;
  Layer_DeleteElement(Layer_TargetRoom(), ZRGetInt32(args, 0), true);
}

void F_layer_tilemap_exists(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, 0);
  if (!Count(argc, 2, "layer_tilemap_exists() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(Layer_TargetRoom(), args, 0);
  if (layer == nullptr) {
    g_MainConsole->Output("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  const int32_t id = ZRGetInt32(args, 1);
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_id == id) {
      LayerFn_SetReal(result, e->m_kind == kLayerElementTilemap ? 1 : 0);
      return;
    }
  }
}

void F_layer_tilemap_get_id(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetRef(result, kRefTypeTilemap, -1);
  if (!Count(argc, 1, "layer_tilemap_get_id() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(Layer_TargetRoom(), args, 0);
  if (layer == nullptr) {
    g_MainConsole->Output("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  for (CLayerElement* e = layer->m_elementsLast; e != nullptr; e = e->m_prev) {
    if (e->m_kind != kLayerElementTilemap) continue;
    Tilemap_Cells(static_cast<CLayerTilemapElement*>(e));
    LayerFn_SetRef(result, kRefTypeTilemap, e->m_id);
    return;
  }
}

}  // namespace

void LayerFn_RegisterTilemaps() {
  Function_Add("layer_tilemap_get_id", F_layer_tilemap_get_id, 1, false);
  Function_Add("layer_tilemap_exists", F_layer_tilemap_exists, 2, false);
  Function_Add("layer_tilemap_create", F_layer_tilemap_create, 6, false);
  Function_Add("layer_tilemap_destroy", F_layer_tilemap_destroy, 1, false);
  Function_Add("tilemap_tileset", F_tilemap_tileset, 2, false);
  Function_Add("tilemap_x", F_tilemap_x, 2, false);
  Function_Add("tilemap_y", F_tilemap_y, 2, false);
  Function_Add("tilemap_set", F_tilemap_set, 4, false);
  Function_Add("tilemap_set_at_pixel", F_tilemap_set_at_pixel, 4, false);
  LayerFn_RegisterTilesetQueries();
  Function_Add("tilemap_get_tileset", F_tilemap_get_tileset, 1, false);
  Function_Add("tilemap_get_tile_width", F_tilemap_get_tile_width, 1, false);
  Function_Add("tilemap_get_tile_height", F_tilemap_get_tile_height, 1, false);
  Function_Add("tilemap_get_width", F_tilemap_get_width, 1, false);
  Function_Add("tilemap_get_height", F_tilemap_get_height, 1, false);
  Function_Add("tilemap_set_width", F_tilemap_set_width, 2, false);
  Function_Add("tilemap_set_height", F_tilemap_set_height, 2, false);
  Function_Add("tilemap_get_x", F_tilemap_get_x, 1, false);
  Function_Add("tilemap_get_y", F_tilemap_get_y, 1, false);
  Function_Add("tilemap_get", F_tilemap_get, 3, false);
  Function_Add("tilemap_get_at_pixel", F_tilemap_get_at_pixel, 3, false);
  Function_Add("tilemap_get_cell_x_at_pixel", F_tilemap_get_cell_x_at_pixel, 3, false);
  Function_Add("tilemap_get_cell_y_at_pixel", F_tilemap_get_cell_y_at_pixel, 3, false);
  Function_Add("tilemap_clear", F_tilemap_clear, 2, false);
  LayerFn_RegisterTileDrawing();
  Function_Add("tilemap_set_global_mask", F_tilemap_set_global_mask, 1, false);
  Function_Add("tilemap_get_global_mask", F_tilemap_get_global_mask, 0, false);
  Function_Add("tilemap_set_mask", F_tilemap_set_mask, 2, false);
  Function_Add("tilemap_get_mask", F_tilemap_get_mask, 1, false);
  Function_Add("tilemap_get_frame", F_tilemap_get_frame, 1, false);
  Function_Add("tile_set_empty", F_tile_set_empty, 1, false);
  Function_Add("tile_set_index", F_tile_set_index, 2, false);
  Function_Add("tile_set_flip", F_tile_set_flip, 2, false);
  Function_Add("tile_set_mirror", F_tile_set_mirror, 2, false);
  Function_Add("tile_set_rotate", F_tile_set_rotate, 2, false);
  Function_Add("tile_get_empty", F_tile_get_empty, 1, false);
  Function_Add("tile_get_index", F_tile_get_index, 1, false);
  Function_Add("tile_get_flip", F_tile_get_flip, 1, false);
  Function_Add("tile_get_mirror", F_tile_get_mirror, 1, false);
  Function_Add("tile_get_rotate", F_tile_get_rotate, 1, false);
}
