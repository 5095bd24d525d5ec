// Tile elements (a rectangle of a sprite's first frame on a layer) and the tile
// drawing of draw_tile and draw_tilemap.
#pragma once

#include <cstdint>

class CBackground;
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
// Draws one tile word (effective) with the colour and alpha; false when nothing was drawn.
bool Layer_DrawTile(const CBackground* set, uint32_t word, int32_t frame, float x, float y, uint32_t colour,
                    float alpha);
// Draws the cells of a tilemap with its grid's top-left at (x, y), culled to the view.
void Layer_DrawTilemap(CLayerTilemapElement* tilemap, float x, float y);

// One step of a tilemap's animation: the frame advances by 1,000,000 / (the tile
// set's frame length in microseconds) / fps and wraps at the tile set's frame
// count. A tile set without a frame length, without frames or a clock without a
// rate leaves the frame at 0 (nothing divides by zero).
void Tilemap_AdvanceFrame(CLayerTilemapElement* tilemap, float fps);
