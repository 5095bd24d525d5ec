// Tile drawing shared by the room's layer walk and the draw_tilemap and
// draw_tile built-ins (see Function_LayerTile.h): tilemaps straight into the
// vertex batch (cells inside the cull rectangle, in runs of at most one batch),
// and trimmed or scaled tile-set images cell by cell through the background
// drawer.
#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Background/Background_Class.h"
#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Function/Function_LayerTile.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_GpuStateBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"

namespace {

// How a tile set's image maps to texture coordinates.
struct TileSource {
  const CBackground* set = nullptr;
  Texture* texture = nullptr;  // fast path when set
  bool slow = false;           // trimmed or scaled page entry, or its page not resident
  float uScale = 0, vScale = 0, uOffset = 0, vOffset = 0;  // texture units per image pixel, image origin
  float entryScaleX = 1, entryScaleY = 1;
};

TexturePage* ResidentPage(int32_t page) {
  if (!GR_Texture_RequestLoad(page, false, false, false, false)) return nullptr;
  TexturePage* p = GR_Texture_Lookup(page);
  return p != nullptr && p->texture != nullptr ? p : nullptr;
}

bool Resolve(int32_t tileset, TileSource* out) {
  const CBackground* b = Background_Find(tileset);
  if (b == nullptr || b->tile_width <= 0 || b->tile_height <= 0 || b->tile_columns <= 0) return false;
  out->set = b;
  if (b->pageEntry == nullptr) {
    if (b->textureIndex < 0 || b->width <= 0 || b->height <= 0) return false;
    TexturePage* page = ResidentPage(b->textureIndex);
    if (page == nullptr) return false;
    out->texture = page->texture;
    out->uScale = 1.0f / static_cast<float>(b->width);
    out->vScale = 1.0f / static_cast<float>(b->height);
    return true;
  }
  const TexturePageEntry* e = b->pageEntry;
  if (e->boundingWidth > 0) out->entryScaleX = static_cast<float>(e->targetWidth) / e->boundingWidth;
  if (e->boundingHeight > 0) out->entryScaleY = static_cast<float>(e->targetHeight) / e->boundingHeight;
  const bool plain = e->targetX == 0 && e->targetY == 0 && e->sourceWidth == e->boundingWidth &&
                     e->sourceHeight == e->boundingHeight && e->targetWidth == e->boundingWidth &&
                     e->targetHeight == e->boundingHeight;
  TexturePage* page = plain ? ResidentPage(e->page) : nullptr;
  if (page == nullptr) {
    out->slow = true;
    return true;
  }
  out->texture = page->texture;
  out->uScale = page->inverseWidth;
  out->vScale = page->inverseHeight;
  out->uOffset = e->sourceX * page->inverseWidth;
  out->vOffset = e->sourceY * page->inverseHeight;
  return true;
}

// One quad in corner rows (top-left, top-right, bottom-left, bottom-right of the
// image), each corner where the tile's turn puts it on the screen.
inline void WriteQuad(VertexTex* v, const TileSource& src, const TileQuad& q, float depth, const uint32_t* colours) {
  const float a = src.uOffset + q.srcLeft * src.uScale, b = src.uOffset + q.srcRight * src.uScale;
  const float c = src.vOffset + q.srcTop * src.vScale, d = src.vOffset + q.srcBottom * src.vScale;
  // Image corners top-left, top-right, bottom-left, bottom-right, and where each
  // sits in TileQuad's corner list (which runs clockwise).
  const float uv[4][2] = {{a, c}, {b, c}, {a, d}, {b, d}};
  const int32_t at[4] = {0, 1, 3, 2};
  for (int k = 0; k < 4; ++k) {
    v[k].u = uv[k][0];
    v[k].v = uv[k][1];
    v[k].colour = colours[k];
    v[k].x = q.corners[2 * at[k]];
    v[k].y = q.corners[2 * at[k] + 1];
    v[k].z = depth;
  }
}

// A trimmed or scaled tile-set image: the tile's rectangle through the
// background drawer, mirrored, flipped and turned about the cell's corner.
void DrawSlowCell(const TileSource& src, const TileQuad& q, uint32_t cell, float x, float y, const uint32_t* colours,
                  float alpha) {
  const CBackground* b = src.set;
  const bool mirror = (cell & kTileMirror) != 0, flip = (cell & kTileFlip) != 0, rotate = (cell & kTileRotate) != 0;
  const float tw = static_cast<float>(b->tile_width), th = static_cast<float>(b->tile_height);
  const float left = std::min(q.srcLeft, q.srcRight) * src.entryScaleX;
  const float top = std::min(q.srcTop, q.srcBottom) * src.entryScaleY;
  float ox, oy;
  if (!rotate) {
    ox = mirror ? tw : 0;
    oy = flip ? th : 0;
  } else {
    ox = flip ? 0 : th;
    oy = mirror ? tw : 0;
  }
  b->DrawGeneral(left, top, tw * src.entryScaleX, th * src.entryScaleY, x + ox, y + oy,
                 (mirror ? -1.0f : 1.0f) / src.entryScaleX, (flip ? -1.0f : 1.0f) / src.entryScaleY,
                 rotate ? -90.0f : 0.0f, colours[0], colours[1], colours[2], colours[3], alpha);
}

// The first and end index of the cells along one axis that can meet [lo, hi]
// for a grid starting at `origin` (truncated) with cells of `size`, limited to
// 0 .. count before the conversion.
void VisibleRange(float lo, float hi, float origin, float size, int32_t count, int32_t* first, int32_t* end) {
  const float o = std::trunc(origin);
  const float n = static_cast<float>(count);
  *first = static_cast<int32_t>(std::min(n, std::max(0.0f, std::trunc((lo - o) / size))));
  *end = static_cast<int32_t>(std::min(n, std::max(0.0f, std::trunc((hi - o + size) / size))));
}

}  // namespace

bool Tile_CullingOn() { return g_SpriteCull && !GR_Surface_ScriptTargetSet(); }

void Layer_DrawTilemap(const RoomCullRect& cull, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                       float depth) {
  if (element == nullptr) return;
  TileSource src;
  if (!Resolve(element->m_tileset, &src)) return;
  const CBackground* b = src.set;
  uint32_t* cells = Tilemap_Cells(element);
  if (cells == nullptr || element->m_width <= 0 || element->m_height <= 0) return;
  float ox = x, oy = y, z = depth;
  if (layer != nullptr) {
    ox = layer->m_xoffset + element->m_x;
    oy = layer->m_yoffset + element->m_y;
    z = g_DrawState.depth;
  }
  const uint32_t mask = element->m_mask & Layer_TileMask();
  const int32_t frame = static_cast<int32_t>(element->m_frame);
  const int32_t w = element->m_width, h = element->m_height;
  const float tw = static_cast<float>(b->tile_width), th = static_cast<float>(b->tile_height);
  const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  TileQuad q;
  if (src.slow) {
    for (int32_t row = 0; row < h; ++row) {
      for (int32_t col = 0; col < w; ++col) {
        const uint32_t cell = cells[static_cast<size_t>(row) * w + col] & mask;
        const float cx = ox + col * b->tile_width, cy = oy + row * b->tile_height;
        if (!Tile_ImageQuad(b, cell, frame, cx, cy, &q)) continue;
        DrawSlowCell(src, q, cell, cx, cy, white, 1.0f);
      }
    }
    return;
  }
  int32_t c0 = 0, c1 = w, r0 = 0, r1 = h;
  if (Tile_CullingOn()) {
    VisibleRange(cull.left, cull.right, ox, tw, w, &c0, &c1);
    VisibleRange(cull.top, cull.bottom, oy, th, h, &r0, &r1);
    if (r0 >= r1 || c0 >= c1) return;
  }
  const int32_t perRun = std::max(1, GR_D3D_GetMaxBatchVerts() / 4);
  int64_t toVisit = static_cast<int64_t>(r1 - r0) * (c1 - c0);
  VertexTex* v = nullptr;
  int32_t left = 0;
  for (int32_t row = r0; row < r1; ++row) {
    const uint32_t* line = cells + static_cast<size_t>(row) * w;
    for (int32_t col = c0; col < c1; ++col, --toVisit) {
      const uint32_t cell = line[col] & mask;
      if (!Tile_ImageQuad(b, cell, frame, ox + col * b->tile_width, oy + row * b->tile_height, &q)) continue;
      if (left == 0) {
        left = static_cast<int32_t>(std::min<int64_t>(toVisit, perRun));
        v = GR_D3D_AllocQuadsOf<VertexTex>(src.texture, left, kQuadRows);
        if (v == nullptr) return;
      }
      WriteQuad(v, src, q, z, white);
      v += 4;
      --left;
    }
  }
  if (left > 0) GR_D3D_UnallocVerts(left * 4);
}

bool Layer_DrawTile(const RoomCullRect& cull, int32_t tileset, uint32_t word, int32_t frame, float x, float y,
                    float depth) {
  (void)cull;  // one tile is not culled
  TileSource src;
  if (!Resolve(tileset, &src)) return false;
  const CBackground* b = src.set;
  word &= Layer_TileMask();
  if (b->frame_count > 0) frame %= b->frame_count;
  TileQuad q;
  if (!Tile_ImageQuad(b, word, frame, x, y, &q)) return false;
  const uint32_t colour = GR_Draw_GetColor();
  const float alpha = GR_Draw_GetAlpha();
  if (src.slow) {
    const uint32_t four[4] = {colour, colour, colour, colour};
    DrawSlowCell(src, q, word, x, y, four, alpha);
    return true;
  }
  VertexTex* v = GR_D3D_AllocQuadsOf<VertexTex>(src.texture, 1, kQuadRows);
  if (v == nullptr) return false;
  WriteQuad(v, src, q, depth, GR_Color_QuadCorners(colour, alpha));
  return true;
}
