// Tile elements (a rectangle of a sprite's first frame on a layer) and the tile
// drawing of draw_tile and draw_tilemap.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Graphics/Graphics_FrameState.h"

class CBackground;
struct CLayer;
struct CLayerTilemapElement;

// Where one tile word of a tile set lands: the source rectangle on the tile
// set's image and the destination corners that the image's top-left, top-right,
// bottom-right and bottom-left land on (mirror and flip swap the source edges,
// rotate turns the image a quarter clockwise in the same rectangle).
struct TileQuad {
  float srcLeft, srcTop, srcRight, srcBottom;  // right/left (bottom/top) swapped when mirrored (flipped)
  float corners[8];
};
// False when the word draws nothing (index 0, a source tile of 0, a tile set
// without tile size or columns). `word` is the effective word.
bool Tile_ImageQuad(const CBackground* set, uint32_t word, int32_t frame, float x, float y, TileQuad* out);
// The one tile drawing of the room's layer walk and of draw_tilemap and
// draw_tile (Function_LayerTileDraw.cpp).
//
// Whether tilemaps are culled to the view rectangle: while sprite culling is on
// and no surface a script set is the render target (the room draw's own
// application and view surfaces do not count).
bool Tile_CullingOn();
// The cells of a tilemap element, white at full opacity. With a layer the grid's
// top-left is the element's position plus the layer's offset at the current
// drawing depth (x, y and depth unused); without one it is (x, y) at `depth`.
// Only the cells that can meet `cull` are drawn while Tile_CullingOn(); a
// trimmed or scaled tile-set image draws every cell through the background
// drawer. Nothing is drawn when the tile set does not exist or its page is not
// resident.
void Layer_DrawTilemap(const RoomCullRect& cull, CLayer* layer, CLayerTilemapElement* tilemap, float x, float y,
                       float depth);
// One tile word of a tile set at (x, y) and `depth`, as one cell of a tilemap,
// with the word ANDed with the global tile mask only, the frame reduced by a
// truncating remainder of the tile set's frame count, tinted with the draw
// colour and alpha; never culled. False when nothing was drawn.
bool Layer_DrawTile(const RoomCullRect& cull, int32_t tileset, uint32_t word, int32_t frame, float x, float y,
                    float depth);

// One step of a tilemap's animation: the frame advances by 1,000,000 / (the tile
// set's frame length in microseconds) / fps and wraps at the tile set's frame
// count. A tile set without a frame length, without frames or a clock without a
// rate leaves the frame at 0 (nothing divides by zero).
void Tilemap_AdvanceFrame(CLayerTilemapElement* tilemap, float fps);
