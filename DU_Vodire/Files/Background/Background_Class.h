// A background: an image resource that tilemaps and tiles take their tiles from.
// Every background is also a tile set: it knows its tile size, the separation
// between tiles on its image, its columns, its tile count and, for animated
// tiles, which tile shows at which animation frame.
#pragma once

#include <cstdint>

class CBitmap32;
struct BackgroundRecord;
struct TexturePageEntry;

class CBackground {
 public:
  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // Fills the background from a record of the game data (Free first). The page
  // entry and the frame table stay in the image.
  bool LoadFromRecord(const BackgroundRecord& record);
  // Drops the bitmap, an owned page entry and the texture; zeroes the tile set.
  void Free();
  void FreeTexture();
  // A texture page made from the bitmap (none without one).
  void CreateTexture();
  // An owned page entry covering the whole texture, unless the game data gave one.
  void MakePageEntry();
  // Draws a part of the image (angle in degrees).
  bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;

  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  // The tile shown for `tile` at animation frame `frame`. Tile sets without a
  // frame table, with no frames, or asked for a tile they do not define show the
  // tile itself.
  int32_t AnimatedTile(int32_t tile, int32_t frame) const;
  // The animation frame shown after `microseconds`; 0 when the tile set has no
  // frame length or no more than one frame.
  int32_t FrameAtTime(int64_t microseconds) const;
  int64_t FrameLengthMs() const { return frameLength / 1000; }

  int32_t width = 0, height = 0;
  bool transparent = false;
  bool smooth = false;
  bool preload = false;
  int32_t textureIndex = -1;
  CBitmap32* bitmap = nullptr;  // owned
  TexturePageEntry* pageEntry = nullptr;
  bool ownsPageEntry = false;
  int32_t tile_width = 0, tile_height = 0;
  int32_t tile_horizontal_separator = 0, tile_vertical_separator = 0;
  int32_t tile_columns = 0;
  int32_t frame_count = 0;
  int32_t tile_count = 0;
  int32_t collisionSprite = -1;
  int64_t frameLength = 0;  // microseconds
  const uint8_t* frames = nullptr;  // tile_count x frame_count u32 words in the game data image
};
