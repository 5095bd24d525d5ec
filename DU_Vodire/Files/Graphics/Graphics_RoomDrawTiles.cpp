// Tilemaps straight into the vertex batch (cells inside the cull rectangle, in
// runs of at most one batch), the single tiles of draw_tile, and text elements.
#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Background/Background_Class.h"
#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"

namespace {

constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 1u << 28;
constexpr uint32_t kTileFlip = 1u << 29;
constexpr uint32_t kTileRotate = 1u << 30;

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

// The tile to show for a masked cell, 0 for none.
inline int32_t ShownTile(const CBackground* b, uint32_t cell, int32_t frame) {
  const int32_t tile = static_cast<int32_t>(cell & kTileIndexMask);
  if (tile == 0) return 0;
  return b->AnimatedTile(tile, frame);
}

inline void WriteQuad(VertexTex* v, const TileSource& src, int32_t shown, uint32_t cell, float x, float y,
                      float depth, const uint32_t* colours) {
  const CBackground* b = src.set;
  const int32_t col = shown % b->tile_columns, row = shown / b->tile_columns;
  const float stepX = static_cast<float>(2 * b->tile_horizontal_separator + b->tile_width);
  const float stepY = static_cast<float>(2 * b->tile_vertical_separator + b->tile_height);
  const float px = b->tile_horizontal_separator + col * stepX, py = b->tile_vertical_separator + row * stepY;
  float a = src.uOffset + px * src.uScale, bb = a + b->tile_width * src.uScale;
  float c = src.vOffset + py * src.vScale, d = c + b->tile_height * src.vScale;
  if (cell & kTileMirror) std::swap(a, bb);
  if (cell & kTileFlip) std::swap(c, d);
  // Corners: top-left, top-right, bottom-left, bottom-right.
  float uv[4][2] = {{a, c}, {bb, c}, {a, d}, {bb, d}};
  if (cell & kTileRotate) {
    const float r[4][2] = {{a, d}, {a, c}, {bb, d}, {bb, c}};
    std::copy(&r[0][0], &r[0][0] + 8, &uv[0][0]);
  }
  const float x2 = x + b->tile_width, y2 = y + b->tile_height;
  const float pos[4][2] = {{x, y}, {x2, y}, {x, y2}, {x2, y2}};
  for (int k = 0; k < 4; ++k) {
    v[k].u = uv[k][0];
    v[k].v = uv[k][1];
    v[k].colour = colours[k];
    v[k].x = pos[k][0];
    v[k].y = pos[k][1];
    v[k].z = depth;
  }
}

void DrawSlowCell(const TileSource& src, int32_t shown, uint32_t cell, float x, float y, const uint32_t* colours,
                  float alpha) {
  const CBackground* b = src.set;
  const int32_t col = shown % b->tile_columns, row = shown / b->tile_columns;
  const bool mirror = (cell & kTileMirror) != 0, flip = (cell & kTileFlip) != 0, rotate = (cell & kTileRotate) != 0;
  const float tw = static_cast<float>(b->tile_width), th = static_cast<float>(b->tile_height);
  const float left = (col * (2 * b->tile_horizontal_separator + tw) + b->tile_horizontal_separator) * src.entryScaleX;
  const float top = (row * (2 * b->tile_vertical_separator + th) + b->tile_vertical_separator) * src.entryScaleY;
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

}  // namespace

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
  const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  if (src.slow) {
    for (int32_t row = 0; row < h; ++row) {
      for (int32_t col = 0; col < w; ++col) {
        const uint32_t cell = cells[static_cast<size_t>(row) * w + col] & mask;
        const int32_t shown = ShownTile(b, cell, frame);
        if (shown <= 0) continue;
        DrawSlowCell(src, shown, cell, ox + col * b->tile_width, oy + row * b->tile_height, white, 1.0f);
      }
    }
    return;
  }
  int32_t c0 = 0, c1 = w, r0 = 0, r1 = h;
  if (g_SpriteCull) {
    const float x0 = std::trunc(ox), y0 = std::trunc(oy);
    const float tw = static_cast<float>(b->tile_width), th = static_cast<float>(b->tile_height);
    c0 = std::max(0, static_cast<int32_t>(std::trunc((cull.left - x0) / tw)));
    c1 = std::min(w, static_cast<int32_t>(std::trunc((cull.right - x0 + tw) / tw)));
    r0 = std::max(0, static_cast<int32_t>(std::trunc((cull.top - y0) / th)));
    r1 = std::min(h, static_cast<int32_t>(std::trunc((cull.bottom - y0 + th) / th)));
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
      const int32_t shown = ShownTile(b, cell, frame);
      if (shown <= 0) continue;
      if (left == 0) {
        left = static_cast<int32_t>(std::min<int64_t>(toVisit, perRun));
        v = GR_D3D_AllocQuadsOf<VertexTex>(src.texture, left, kQuadRows);
        if (v == nullptr) return;
      }
      WriteQuad(v, src, shown, cell, ox + col * b->tile_width, oy + row * b->tile_height, z, white);
      v += 4;
      --left;
    }
  }
  if (left > 0) GR_D3D_UnallocVerts(left * 4);
}

void Tileset_DrawTile(const RoomCullRect& cull, int32_t tileset, uint32_t cell, int32_t frame, float x, float y,
                      float depth) {
  (void)cull;
  TileSource src;
  if (!Resolve(tileset, &src)) return;
  const CBackground* b = src.set;
  cell &= Layer_TileMask();
  const int32_t frames = std::max(1, b->frame_count);
  frame %= frames;
  if (frame < 0) frame += frames;
  const int32_t shown = ShownTile(b, cell, frame);
  if (shown <= 0) return;
  const uint32_t* colours = GR_Color_QuadCorners(GR_Draw_GetColor(), GR_Draw_GetAlpha());
  if (src.slow) {
    const uint32_t c = GR_Draw_GetColor();
    const uint32_t four[4] = {c, c, c, c};
    DrawSlowCell(src, shown, cell, x, y, four, GR_Draw_GetAlpha());
    return;
  }
  VertexTex* v = GR_D3D_AllocQuadsOf<VertexTex>(src.texture, 1, kQuadRows);
  if (v != nullptr) WriteQuad(v, src, shown, cell, x, y, depth, colours);
}

void Layer_DrawText(const RoomCullRect& cull, CLayer* layer, CLayerTextElement* t) {
  (void)cull;
  (void)layer;
  if (t == nullptr || t->m_text == nullptr) return;
  float m[16], step[16], tmp[16];
  Matrix_Identity(m);
  bool any = false;
  auto apply = [&](const float* s) {
    Matrix_Multiply(tmp, m, s);
    std::copy(tmp, tmp + 16, m);
    any = true;
  };
  if (t->m_xorigin != 0 || t->m_yorigin != 0) {
    Matrix_Identity(step);
    step[12] = -t->m_xorigin;
    step[13] = -t->m_yorigin;
    apply(step);
  }
  if (t->m_xscale != 1 || t->m_yscale != 1) {
    Matrix_Identity(step);
    step[0] = t->m_xscale;
    step[5] = t->m_yscale;
    apply(step);
  }
  if (t->m_angle != 0) {
    Matrix_BuildRotationZ(step, t->m_angle);
    apply(step);
  }
  if (t->m_x != 0 || t->m_y != 0) {
    Matrix_Identity(step);
    step[12] = t->m_x;
    step[13] = t->m_y;
    apply(step);
  }
  float world[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  if (any) {
    Matrix_Multiply(tmp, m, world);
    GR_D3D_SetMatrix(kMatrixWorld, tmp);
  }
  // The element's text laid out in its frame (clipped to it when wrapped text
  // does not fit); the layer's offset does not apply.
  GR_Text_DrawFramed(t->m_text, t->m_fontIndex, t->m_blend, t->m_alpha, t->m_frameWidth, t->m_frameHeight,
                     static_cast<int32_t>(t->m_alignH) | static_cast<int32_t>(t->m_alignV) << 8, t->m_wrap,
                     t->m_charSpacing, t->m_lineSpacing, 0.0f, nullptr, false);
  if (any) GR_D3D_SetMatrix(kMatrixWorld, world);
}
