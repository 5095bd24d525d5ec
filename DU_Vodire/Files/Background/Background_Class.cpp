// The background record: reading, textures, tile animation and drawing.
#include "DU_Vodire/Files/Background/Background_Class.h"

#include <cstring>

#include "DU_Vodire/Files/Background/Background_Data.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"

// Keeps one background, which doubles as a tile set, and answers which part of it to draw.
// LoadFromRecord copies the numbers of a record and keeps pointers into the game data image, while
// CreateTexture and then MakePageEntry build a texture and an owned page entry from a bitmap.
// DrawGeneral draws through the page entry when there is one and through the texture index
// otherwise. FrameAtTime turns a time into a frame and AnimatedTile turns a tile and a frame into
// the tile to show.
CBackground::~CBackground() { Free(); }

bool CBackground::LoadFromRecord(const BackgroundRecord& r) {
  // Free zeroes the tile set fields, so a record below version 2, which skips the block further
  // down, leaves no values of an earlier load behind.
  Free();
  width = r.width;
  height = r.height;
  transparent = r.transparent;
  smooth = r.smooth;
  preload = r.preload;
  // Entries of the game data are used in place (the image is never freed).
  pageEntry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(r.pageEntry));
  // With the flag off, Free drops the pointer without deleting it; the entry is part of the image
  // and did not come from new.
  ownsPageEntry = false;
  if (r.version >= 2) {
    tile_width = r.tileWidth;
    tile_height = r.tileHeight;
    tile_horizontal_separator = r.tileHSep;
    tile_vertical_separator = r.tileVSep;
    tile_columns = r.tileColumns;
    frame_count = r.frameCount;
    tile_count = r.tileCount;
    collisionSprite = r.collisionSprite;
    frameLength = r.frameLength;
    frames = r.frames;
  }
  return true;
}

void CBackground::FreeTexture() {
  // A negative index means no texture. The index goes back to -1 afterwards, so a second call does
  // nothing.
  if (textureIndex >= 0) GR_Texture_Free(textureIndex);
  textureIndex = -1;
}

void CBackground::Free() {
  delete bitmap;
  bitmap = nullptr;
  transparent = smooth = preload = false;
  collisionSprite = -1;
  if (ownsPageEntry) delete pageEntry;
  pageEntry = nullptr;
  ownsPageEntry = false;
  FreeTexture();
  tile_width = tile_height = 0;
  tile_horizontal_separator = tile_vertical_separator = 0;
  tile_columns = frame_count = tile_count = 0;
  frameLength = 0;
  frames = nullptr;
}

void CBackground::CreateTexture() {
  FreeTexture();
  if (bitmap != nullptr) textureIndex = GR_Texture_CreateFromBitmap32(bitmap);
}

void CBackground::MakePageEntry() {
  // An entry from the game data wins over the bitmap and is left alone; only an entry made here is
  // rebuilt.
  if (pageEntry != nullptr && !ownsPageEntry) return;
  if (ownsPageEntry) delete pageEntry;
  pageEntry = nullptr;
  ownsPageEntry = false;
  if (bitmap == nullptr) return;
  const auto w = static_cast<int16_t>(bitmap->GetWidth());
  const auto h = static_cast<int16_t>(bitmap->GetHeight());
  // The texture index is copied into the entry, so CreateTexture has to run first; an entry made
  // before it would keep the old index.
  pageEntry = new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(textureIndex)};
  ownsPageEntry = true;
}

bool CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const {
  const float radians = angle * 3.1415927f / 180.0f;
  if (pageEntry != nullptr)
    return GR_Texture_DrawTPEGeneral(pageEntry, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
  return GR_Texture_DrawGeneral(textureIndex, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
}

int32_t CBackground::AnimatedTile(int32_t tile, int32_t frame) const {
  // These tests keep the modulo below from dividing by zero and the table read inside tile_count
  // rows.
  if (frames == nullptr || frame_count <= 0 || tile < 0 || tile >= tile_count) return tile;
  frame %= frame_count;
  // The remainder of a negative frame is negative in C++, so it is moved up: with 4 frames, frame
  // -1 becomes 3.
  if (frame < 0) frame += frame_count;
  uint32_t word = 0;
  // The table holds one row of frame_count words per tile. Tile 2, frame 3 of 4 is word 2 * 4 + 3
  // = 11, at byte 44. The copy is needed because the words may lie unaligned in the image.
  std::memcpy(&word, frames + (static_cast<size_t>(tile) * static_cast<size_t>(frame_count) + frame) * 4, 4);
  return static_cast<int32_t>(word);
}

int32_t CBackground::FrameAtTime(int64_t microseconds) const {
  if (frameLength <= 0 || frame_count <= 1 || microseconds <= 0) return 0;
  // The division counts whole frames and the modulo loops them: 950000 microseconds at 100000 per
  // frame is 9, and with 4 frames that shows frame 1.
  return static_cast<int32_t>((microseconds / frameLength) % frame_count);
}
