// Tilemap collisions (see Function_LayerTilemapCollision.h).
#include "DU_Vodire/Files/Function/Function_LayerTilemapCollision.h"

#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_GameCollision.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Tests a shape, a point or a moved instance against a tilemap. Each test first has Prepare
// resolve the tilemap, its tile set and its collision sprite into a Map, and a failure there means
// no collision. The area tests then hand their extent to ForCells, which looks up candidate cells
// through CellTile and runs the test's own callback on cells that hold a tile. Where masks count,
// TileCorners maps the cell into the collision sprite and TilePixel reads the mask bit. The walk
// ends at the first hit, and Hit then records the tilemap in the list if one was given.
int64_t g_cellsVisited = 0;

// Everything a test needs of a tilemap, its tile set and the collision sprite.
struct Map {
  const CLayerTilemapElement* tilemap = nullptr;
  const uint32_t* cells = nullptr;
  const CBackground* set = nullptr;
  InstanceSpriteInfo sprite;
  const uint8_t* mask = nullptr;  // frame 0's mask over the sprite's bounding box, or none
  bool pixelMasks = false;
  int32_t columns = 1;            // tiles per row of the collision sprite
  float left = 0, top = 0;
  float tw = 1, th = 1;
  uint32_t effectiveMask = 0;
  int32_t frame = 0;
  int32_t maskW = 0, maskH = 0, maskRowBytes = 0;  // the mask's bounding box and row size
};

// Preparation shared by the tests: false (with the error for a missing tile set)
// when the tilemap cannot collide.
bool Prepare(int32_t id, const char* who, Map* m) {
  CLayer* layer = nullptr;
  CLayerElement* e = Layer_FindElement(Layer_TargetRoom(), id, &layer);
  // The layer is needed as well as the element, since its scroll offset goes into the map's origin
  // below. A wrong id or another kind of element fails silently; only a missing tile set raises an
  // error.
  if (e == nullptr || e->m_kind != kLayerElementTilemap || layer == nullptr) return false;
  auto* t = static_cast<CLayerTilemapElement*>(e);
  m->cells = Tilemap_Cells(t);
  if (m->cells == nullptr) return false;
  m->tilemap = t;
  m->set = Background_Find(t->m_tileset);
  if (m->set == nullptr) {
    ZRError("%s() - could not find tileset for this map", who);
    return false;
  }
  // A tile set without a tile size has no cells to collide with.
  if (m->set->tile_width <= 0 || m->set->tile_height <= 0) return false;
  if (!Sprite_InstanceInfo(m->set->collisionSprite, &m->sprite) ||
      m->sprite.frameCount <= 0)
    return false;
  // The mask getter is an optional hook. Without it, or without a mask for this sprite, pixelMasks
  // stays false and the tests fall back to their coarser form.
  m->mask = g_CollisionMaskData != nullptr ? g_CollisionMaskData(m->set->collisionSprite, 0) : nullptr;
  m->pixelMasks = m->mask != nullptr;
  m->maskW = m->sprite.bboxRight - m->sprite.bboxLeft + 1;
  m->maskH = m->sprite.bboxBottom - m->sprite.bboxTop + 1;
  m->maskRowBytes = (m->maskW + 7) / 8;
  // Tiles lie in whole columns, so a sprite 100 pixels wide with 16-pixel tiles has 6 and the rest
  // is ignored. The floor of 1 matters because TileCorners divides and takes remainders by this
  // count, and a sprite narrower than a tile would give 0.
  m->columns = std::max(1, m->sprite.width / m->set->tile_width);
  m->left = t->m_x + layer->m_xoffset;
  m->top = t->m_y + layer->m_yoffset;
  m->tw = static_cast<float>(m->set->tile_width);
  m->th = static_cast<float>(m->set->tile_height);
  // A bit of a cell's word counts only if both the tilemap's own mask and the global tile mask
  // keep it. This can clear turn bits as well as index bits.
  m->effectiveMask = t->m_mask & Layer_TileMask();
  m->frame = static_cast<int32_t>(t->m_frame);
  return true;
}

// The tile of a cell (0: the cell cannot collide) and its effective word.
int32_t CellTile(const Map& m, int32_t column, int32_t row, uint32_t* wordOut) {
  ++g_cellsVisited;
  // Cells are stored row by row. There is no bounds check here, so callers must pass a column and
  // row inside the map; ForCells and Tilemap_PointPlace clamp or reject before they call.
  const uint32_t w = m.cells[static_cast<size_t>(row) * static_cast<size_t>(m.tilemap->m_width) + column] & m.effectiveMask;
  const int32_t index = static_cast<int32_t>(w & kTileIndexMask);
  if (index == 0) return 0;
  *wordOut = w;
  // The turn bits come from the stored word while the index comes from the animation frame, so an
  // animated tile keeps its cell's orientation. Callers test the returned index against 0 again.
  return m.set->AnimatedTile(index, m.frame);
}

// The tile points under the cell's TL, TR, BR and BL corners (P0..P3), as the
// affine map from the cell's room rectangle into the collision sprite, with the
// tile's rectangle in the sprite.
struct Corners {
  float x[4], y[4];
  float cl = 0, ct = 0;       // the cell's top-left in the room
  float dxx, dxy, dyx, dyy;   // sprite change per room pixel along x and along y
  float minX, maxX, minY, maxY;
};

Corners TileCorners(const Map& m, int32_t tile, uint32_t word, float cl, float ct) {
  const float x0 = static_cast<float>((tile % m.columns) * m.set->tile_width);
  const float y0 = static_cast<float>((tile / m.columns) * m.set->tile_height);
  // Mirror and flip swap the edges before the corners are laid out, so the quarter turns below act
  // on the already mirrored shape. Doing it in the other order would give a different result for
  // odd turns.
  float l = x0, r = x0 + m.tw, t = y0, b = y0 + m.th;
  if (word & kTileMirror) std::swap(l, r);
  if (word & kTileFlip) std::swap(t, b);
  const float ox[4] = {l, r, r, l}, oy[4] = {t, t, b, b};
  const uint32_t turns = (word >> 30) & 3u;
  Corners c;
  for (uint32_t i = 0; i < 4; ++i) {
    // Each turn shifts the corners by one place clockwise. For 16-pixel tiles in 4 columns, tile 5
    // spans 16 to 32 both ways; with one turn the cell's top left shows the tile's bottom left
    // (16, 32) and its top right shows (16, 16). So dxx is 0 and dxy is -1: going right in the
    // room goes up in the tile.
    c.x[i] = ox[(i + 4 - turns) & 3u];
    c.y[i] = oy[(i + 4 - turns) & 3u];
  }
  c.cl = cl;
  c.ct = ct;
  c.dxx = (c.x[1] - c.x[0]) / m.tw;
  c.dxy = (c.y[1] - c.y[0]) / m.tw;
  c.dyx = (c.x[3] - c.x[0]) / m.th;
  c.dyy = (c.y[3] - c.y[0]) / m.th;
  // Turning only permutes the corners of one rectangle, so the bounds stay those of the unturned
  // tile whatever the word says.
  c.minX = x0;
  c.maxX = x0 + m.tw;
  c.minY = y0;
  c.maxY = y0 + m.th;
  return c;
}

// Whether the collision sprite's mask is set at sprite pixel (x, y); without mask
// data every pixel is set.
inline bool MaskAt(const Map& m, int32_t x, int32_t y) {
  if (m.mask == nullptr) return true;
  const int32_t ix = x - m.sprite.bboxLeft, iy = y - m.sprite.bboxTop;
  // The mask covers only the bounding box. The unsigned compare rejects negative offsets together
  // with those past the far edge, so no byte outside the mask is read.
  if (static_cast<uint32_t>(ix) >= static_cast<uint32_t>(m.maskW) ||
      static_cast<uint32_t>(iy) >= static_cast<uint32_t>(m.maskH))
    return false;
  // Bits run from the high end of each byte: offset 10 is byte 1, bit 0x20.
  return (m.mask[static_cast<size_t>(iy) * m.maskRowBytes + (ix >> 3)] & (0x80u >> (ix & 7))) != 0;
}

// The room point (sx, sy) of the cell mapped into the tile and tested on its mask.
inline bool TilePixel(const Map& m, const Corners& c, float sx, float sy) {
  const float fx = sx - c.cl, fy = sy - c.ct;
  const float mx = c.x[0] + c.dxx * fx + c.dyx * fy;
  const float my = c.y[0] + c.dxy * fx + c.dyy * fy;
  // The bounds are half open, so a neighbouring tile in the sprite is never read. In a mirrored
  // tile spanning 16 to 32, the centre 0.5 of the cell maps to 31.5 and reads pixel 31.
  if (mx < c.minX || mx >= c.maxX || my < c.minY || my >= c.maxY) return false;
  return MaskAt(m, static_cast<int32_t>(std::floor(mx)), static_cast<int32_t>(std::floor(my)));
}

bool Hit(int32_t id, CDS_List* list) {
  if (list != nullptr) {
    RValue ref;
    // The type goes in the upper 32 bits and the id in the lower. Casting the id to unsigned first
    // keeps a negative id from spreading its sign over the type.
    ref.v64 = (static_cast<int64_t>(kRefTypeTilemap) << 32) | static_cast<uint32_t>(id);
    ref.flags = 0;
    ref.kind = VALUE_REF;
    list->Add(&ref);
  }
  return true;
}

// Walks the candidate cells of an area, columns outer and rows inner, until
// test(column, row, tile, word) hits.
template <class Test>
bool ForCells(const Map& m, float ax1, float ay1, float ax2, float ay2, bool order, Test&& test) {
  float a = (ax1 - m.left) * (1.0f / m.tw), b = (ax2 - m.left) * (1.0f / m.tw);
  float c = (ay1 - m.top) * (1.0f / m.th), d = (ay2 - m.top) * (1.0f / m.th);
  // The instance test passes false because it has already clipped its box to the map. When the two
  // don't overlap, the clipped ends are reversed and must stay so to give an empty walk; swapping
  // them would turn the gap into cells to visit.
  if (order) {
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
  }
  // The ends are inclusive, so an area that only touches a cell's left or top edge still visits
  // it: with 16-pixel tiles, x from 8 to 32 gives 0.5 to 2.0 and visits columns 0 to 2. The
  // callbacks decide whether touching counts. A map without columns gets an end of -1 and is never
  // walked.
  b = std::min(b, static_cast<float>(m.tilemap->m_width - 1));
  d = std::min(d, static_cast<float>(m.tilemap->m_height - 1));
  a = std::max(a, 0.0f);
  c = std::max(c, 0.0f);
  // With the value as their first argument, std::min and std::max return a NaN unchanged, so it
  // survives the clamping and must be caught before the casts to integers below.
  if (!(a == a) || !(b == b) || !(c == c) || !(d == d)) return false;  // not a number: no area
  if (a > static_cast<float>(m.tilemap->m_width) || c > static_cast<float>(m.tilemap->m_height)) return false;
  const int32_t firstColumn = static_cast<int32_t>(a), firstRow = static_cast<int32_t>(c);
  if (static_cast<float>(firstColumn) > b || static_cast<float>(firstRow) > d) return false;
  for (int32_t col = firstColumn; static_cast<float>(col) <= b; ++col) {
    for (int32_t row = firstRow; static_cast<float>(row) <= d; ++row) {
      uint32_t word = 0;
      const int32_t tile = CellTile(m, col, row, &word);
      if (tile != 0 && test(col, row, tile, word)) return true;
    }
  }
  return false;
}

// Pixel centres of [lo, hi] along one axis: the first at floor(lo) + 0.5.
template <class Fn>
bool ForCentres(float lo, float hi, Fn&& fn) {
  // The first centre can lie before lo and is then skipped: from 3.7 the walk starts at 4.5, not
  // 3.5. The far end is inclusive, and a range that holds no centre, or is reversed, gives false.
  for (float s = std::floor(lo) + 0.5f; s <= hi; s += 1.0f)
    if (s >= lo && fn(s)) return true;
  return false;
}

bool OutsideCell(float x1, float y1, float x2, float y2, float cl, float ct, float cr, float cb) {
  // Uneven on purpose of the cell's half-open extent: a shape starting exactly at the right or
  // bottom edge is outside, while one ending exactly at the left or top edge still counts as
  // touching.
  return std::min(x1, x2) >= cr || cl > std::max(x1, x2) || std::min(y1, y2) >= cb || ct > std::max(y1, y2);
}

bool InEllipse(float px, float py, float x1, float y1, float x2, float y2) {
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f, rx = (x2 - x1) * 0.5f, ry = (y2 - y1) * 0.5f;
  // A flat ellipse would divide by zero, so it is reduced to its centre point. Otherwise the radii
  // may be negative, since only squares are summed: in the box (0, 0) to (10, 4), point (8, 3)
  // gives 0.36 + 0.25 and is inside.
  if (rx == 0.0f || ry == 0.0f) return px == cx && py == cy;
  const float dx = (px - cx) / rx, dy = (py - cy) / ry;
  return dx * dx + dy * dy <= 1.0f;
}

}  // namespace

int64_t Tilemap_CollisionCellsVisited() { return g_cellsVisited; }
void Tilemap_ResetCollisionCellsVisited() { g_cellsVisited = 0; }

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t id, CDS_List* list, bool precise) {
  Map m;
  if (!Prepare(id, "Tilemap_CollisionRect", &m)) return false;
  const bool pixel = precise && m.pixelMasks;
  const float lx = std::min(x1, x2), rx = std::max(x1, x2), ty = std::min(y1, y2), by = std::max(y1, y2);
  const bool hit = ForCells(m, x1, y1, x2, y2, true, [&](int32_t col, int32_t row, int32_t tile, uint32_t word) {
    // Without pixel masks the first visited cell with a tile is a hit, including one the rectangle
    // merely touches at its far edge.
    if (!pixel) return true;
    const float cl = m.left + col * m.tw, ct = m.top + row * m.th, cr = cl + m.tw, cb = ct + m.th;
    if (OutsideCell(x1, y1, x2, y2, cl, ct, cr, cb)) return false;
    const Corners c = TileCorners(m, tile, word, cl, ct);
    return ForCentres(std::max(lx, cl), std::min(rx, cr), [&](float sx) {
      // ForCentres accepts its far end, but that centre can belong to the next cell. With a map
      // origin of 0.5 and 16-pixel tiles the first cell ends at 16.5, itself a pixel centre.
      if (sx >= cr) return false;
      return ForCentres(std::max(ty, ct), std::min(by, cb),
                        [&](float sy) { return sy < cb && TilePixel(m, c, sx, sy); });
    });
  });
  return hit && Hit(id, list);
}

bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t id, CDS_List* list, bool precise) {
  Map m;
  if (!Prepare(id, "Tilemap_CollisionRect", &m)) return false;
  const bool pixel = precise && m.pixelMasks;
  const float lx = std::min(x1, x2), rx = std::max(x1, x2), ty = std::min(y1, y2), by = std::max(y1, y2);
  const bool hit = ForCells(m, x1, y1, x2, y2, true, [&](int32_t col, int32_t row, int32_t tile, uint32_t word) {
    // The walk covers the ellipse's bounding box, so a cell with a tile in a corner of that box is
    // not yet a hit; some point of the overlap must also lie in the ellipse.
    const float cl = m.left + col * m.tw, ct = m.top + row * m.th, cr = cl + m.tw, cb = ct + m.th;
    if (!pixel) {
      // Integer points of the overlap, both ends included; corners as passed.
      for (float px = std::floor(std::floor(std::max(x1, cl)) + 0.5f); px <= std::ceil(std::min(x2, cr)); px += 1.0f)
        for (float py = std::floor(std::floor(std::max(y1, ct)) + 0.5f); py <= std::ceil(std::min(y2, cb)); py += 1.0f)
          if (InEllipse(px, py, x1, y1, x2, y2)) return true;
      return false;
    }
    if (OutsideCell(x1, y1, x2, y2, cl, ct, cr, cb)) return false;
    const Corners c = TileCorners(m, tile, word, cl, ct);
    return ForCentres(std::max(lx, cl), std::min(rx, cr), [&](float sx) {
      if (sx >= cr) return false;
      return ForCentres(std::max(ty, ct), std::min(by, cb), [&](float sy) {
        return sy < cb && InEllipse(sx, sy, lx, ty, rx, by) && TilePixel(m, c, sx, sy);
      });
    });
  });
  return hit && Hit(id, list);
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t id, CDS_List* list, bool precise) {
  Map m;
  if (!Prepare(id, "Tilemap_CollisionLine", &m)) return false;
  // Both ends are swapped together, so the line is the same and is sampled from left to right
  // whichever way it was given. Its y may still fall, which is why ForCells is asked to order the
  // area.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const bool pixel = precise && m.pixelMasks;
  const float dx = x2 - x1, dy = y2 - y1;
  // Sampling along the longer axis keeps neighbouring samples at most one pixel apart on both
  // axes. For dx 10.5 and dy 4 there are 11 steps, and the last fraction, 11 / 10.5, is capped at
  // 1 to land on the end point.
  const float length = std::max(std::fabs(dx), std::fabs(dy));
  const int32_t steps = static_cast<int32_t>(std::ceil(length));
  const bool hit = ForCells(m, x1, y1, x2, y2, true, [&](int32_t col, int32_t row, int32_t tile, uint32_t word) {
    const float cl = m.left + col * m.tw, ct = m.top + row * m.th, cr = cl + m.tw, cb = ct + m.th;
    if (OutsideCell(x1, y1, x2, y2, cl, ct, cr, cb)) return false;
    if (!pixel) {
      // A zero-length line is tested as a point, since k / length would be 0 / 0. The point takes
      // the half-open cell, while the samples below accept all four edges.
      if (steps == 0) return x1 >= cl && x1 < cr && y1 >= ct && y1 < cb;
      for (int32_t k = 0; k <= steps; ++k) {
        const float t = std::min(1.0f, static_cast<float>(k) / length);
        const float px = x1 + dx * t, py = y1 + dy * t;
        if (px >= cl && px <= cr && py >= ct && py <= cb) return true;
      }
      return false;
    }
    const Corners c = TileCorners(m, tile, word, cl, ct);
    for (int32_t k = 0; k <= steps; ++k) {
      const float t = steps == 0 ? 0.0f : std::min(1.0f, static_cast<float>(k) / length);
      const float px = x1 + dx * t, py = y1 + dy * t;
      if (px >= cl && px < cr && py >= ct && py < cb && TilePixel(m, c, px, py)) return true;
    }
    return false;
  });
  return hit && Hit(id, list);
}

bool Tilemap_PointPlace(float x, float y, int32_t id, CDS_List* list) {
  Map m;
  if (!Prepare(id, "Tilemap_PointPlace", &m)) return false;
  const float px = (x - m.left) * (1.0f / m.tw), py = (y - m.top) * (1.0f / m.th);
  // Written as a negated conjunction so that a NaN coordinate fails too. Past this check the
  // values are not negative, so the casts round down to the right cell.
  if (!(px >= 0.0f && py >= 0.0f && px < static_cast<float>(m.tilemap->m_width) &&
        py < static_cast<float>(m.tilemap->m_height)))
    return false;
  const int32_t col = static_cast<int32_t>(px), row = static_cast<int32_t>(py);
  uint32_t word = 0;
  const int32_t tile = CellTile(m, col, row, &word);
  if (tile == 0) return false;
  if (m.pixelMasks) {
    const float cl = m.left + col * m.tw, ct = m.top + row * m.th;
    const Corners c = TileCorners(m, tile, word, cl, ct);
    const float fx = (x - cl) / m.tw, fy = (y - ct) / m.th;
    // Unlike TilePixel, this rounds to the nearest sprite pixel, which can step past the tile:
    // 15.6 pixels into a tile spanning 16 to 32 gives 31.6 and so 32. The clamp below brings it
    // back to 31 instead of reading the neighbour.
    int32_t mx = static_cast<int32_t>(std::nearbyint(c.x[0] + (c.x[1] - c.x[0]) * fx + (c.x[3] - c.x[0]) * fy));
    int32_t my = static_cast<int32_t>(std::nearbyint(c.y[0] + (c.y[1] - c.y[0]) * fx + (c.y[3] - c.y[0]) * fy));
    const int32_t tx = (tile % m.columns) * m.set->tile_width, ty = (tile / m.columns) * m.set->tile_height;
    mx = std::clamp(mx, tx, tx + m.set->tile_width - 1);
    my = std::clamp(my, ty, ty + m.set->tile_height - 1);
    if (!MaskAt(m, mx, my)) return false;
  }
  return Hit(id, list);
}

bool Tilemap_InstancePlace(CInstance* inst, float x, float y, int32_t id, CDS_List* list, bool precise) {
  if (inst == nullptr) return false;
  // A stale box is refreshed before it is saved, so that restore puts back a box matching the old
  // position. From the move below on, every way out must call restore.
  if (inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) Collision_ComputeBoundingBox(inst, false);
  const float savedX = inst->m_x, savedY = inst->m_y;
  const float box[4] = {inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
  const bool wasDirty = inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY);
  inst->m_x = x;
  inst->m_y = y;
  Collision_ComputeBoundingBox(inst, false);
  auto restore = [&] {
    inst->m_x = savedX;
    inst->m_y = savedY;
    inst->m_bboxLeft = box[0];
    inst->m_bboxTop = box[1];
    inst->m_bboxRight = box[2];
    inst->m_bboxBottom = box[3];
    inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, wasDirty);
  };
  const int32_t maskSprite = inst->m_maskIndex >= 0 ? inst->m_maskIndex : inst->m_spriteIndex;
  InstanceSpriteInfo own;
  Map m;
  if (!Sprite_InstanceInfo(maskSprite, &own) || own.frameCount <= 0 ||
      !Prepare(id, "Tilemap_InstancePlace", &m)) {
    restore();
    return false;
  }
  const bool ownPixels = g_CollisionMaskData != nullptr && g_CollisionMaskData(maskSprite, 0) != nullptr;
  // Either side having a mask is enough for the pixel test, because MaskAt treats a tile without
  // mask data as solid.
  const bool pixel = precise && (m.pixelMasks || ownPixels);
  const float bl = inst->m_bboxLeft, bt = inst->m_bboxTop, br = inst->m_bboxRight, bb = inst->m_bboxBottom;
  const float ax1 = std::max(bl, m.left), ay1 = std::max(bt, m.top);
  const float ax2 = std::min(br, m.left + m.tilemap->m_width * m.tw);
  const float ay2 = std::min(bb, m.top + m.tilemap->m_height * m.th);
  const bool hit = ForCells(m, ax1, ay1, ax2, ay2, false, [&](int32_t col, int32_t row, int32_t tile, uint32_t word) {
    const float cl = m.left + col * m.tw, ct = m.top + row * m.th, cr = cl + m.tw, cb = ct + m.th;
    if (pixel) {
      const Corners c = TileCorners(m, tile, word, cl, ct);
      return ForCentres(std::max(bl, cl), std::min(br, cr), [&](float sx) {
        if (sx >= cr) return false;
        return ForCentres(std::max(bt, ct), std::min(bb, cb), [&](float sy) {
          // The instance's own shape is checked at its moved position, so restore may run only
          // after the walk. The tile's bit is read first and the instance is asked only where the
          // tile is solid.
          return sy < cb && TilePixel(m, c, sx, sy) && Collision_InstancePoint(inst, sx, sy, true);
        });
      });
    }
    // The overlap must span at least one whole pixel after rounding. From 3.2 to 3.7 it gives 3
    // and 4, a hit; from 3.2 to 3.4 both ends are 3, none. A box ending exactly where the cell
    // starts gives equal ends as well.
    const float L = std::floor(std::max(bl, cl) + 0.49999f), R = std::floor(std::min(br, cr) + 0.5f);
    if (L == R) return false;
    const float T = std::floor(std::max(bt, ct) + 0.49999f), B = std::floor(std::min(bb, cb) + 0.5f);
    return T != B;
  });
  restore();
  return hit && Hit(id, list);
}

namespace {

bool TilemapPosition(int32_t id, float* x, float* y) {
  // Gives the element's own position without the layer's offset, unlike the origin used by the
  // tests. On failure x and y are left unwritten.
  CLayerElement* e = Layer_FindElement(Layer_TargetRoom(), id, nullptr);
  if (e == nullptr || e->m_kind != kLayerElementTilemap) return false;
  *x = static_cast<CLayerTilemapElement*>(e)->m_x;
  *y = static_cast<CLayerTilemapElement*>(e)->m_y;
  return true;
}

}  // namespace

void Tilemap_InstallCollisionTests() {
  TilemapCollisionTests& t = g_TilemapCollisionTests;
  t.rect = Tilemap_CollisionRect;
  t.ellipse = Tilemap_CollisionEllipse;
  t.line = Tilemap_CollisionLine;
  t.point = Tilemap_PointPlace;
  t.instance = Tilemap_InstancePlace;
  t.position = TilemapPosition;
}
