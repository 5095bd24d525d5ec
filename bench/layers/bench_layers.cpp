// Layers: 10,000 collision queries (pixel rectangles of 24 x 24) against a
// 256 x 256 tilemap, against a plain C++ loop over a std::vector grid doing the
// same cell, tile, corner and mask lookups; and 1,000,000 layer_sprite_* calls
// on one element through the built-in table, against a plain loop finding the
// element in a std::unordered_map and reading or writing the same field.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Function/Function_LayerTilemapCollision.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/Instance.h"
#include "bench/common/ratio_reporter.h"
#include "tools/gamedata/BackgroundWriter.h"

namespace {

// Builds one shared World, on first use, that holds the same random tile grid twice: in a tilemap
// element for the engine's queries and in a plain vector for PlainRect. Both collision benchmarks
// walk the same rectangles and report hits per pass, so their answers can be compared as well as
// their times. The sprite pair makes a write and a read per round, through the function table or
// through an unordered_map. main prints the ratio of each pair.
constexpr int32_t kSize = 256;
constexpr int32_t kTile = 16;
constexpr int32_t kQueries = 10000;
constexpr int32_t kCalls = 1000000;

// The collision sprite: 4 tiles of 16 x 16 side by side; tile 1 solid, tile 2
// solid in its top-left quarter, tile 3 empty.
std::vector<uint8_t> g_mask;
// Stays -1 until World registers the sprite; the mask callback compares against it.
int32_t g_maskSprite = -1;

// Corners in room pixels, with x2 = x1 + 24 and y2 = y1 + 24 as World fills them.
struct Rect {
  float x1, y1, x2, y2;
};

// The constructor's order matters: the sprite is registered before the tile set that names it, the
// tile set is loaded before the tilemap that uses it, and the layer exists before its elements.
// The struct must stay at one address, since g_RunRoom points to its room member.
struct World {
  std::unique_ptr<GameData> data;
  CRoom room;
  int32_t tilemap = -1;
  int32_t sprite = -1;
  std::vector<Rect> rects;
  std::vector<uint32_t> cells;  // the reference's grid
  World() {
    // One bit per pixel: 64 pixels make 8 bytes a row, times 16 rows.
    g_mask.assign(8 * 16, 0);
    // The leftmost pixel is the top bit of its byte. Pixel x = 33, y = 0 lies in tile 2 and sets
    // bit 0x40 of byte 4.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x)
        if ((x >= 16 && x < 32) || (x >= 32 && x < 40 && y < 8)) g_mask[y * 8 + x / 8] |= uint8_t(0x80u >> (x & 7));
    auto* tiles = new CSprite();
    tiles->width = 64;
    tiles->height = 16;
    tiles->frameCount = 1;
    // The box edges are inclusive, hence width - 1 and height - 1.
    tiles->bboxRight = 63;
    tiles->bboxBottom = 15;
    tiles->maskKind = 0;
    g_maskSprite = Sprite_Add(tiles, "spr_tiles");
    // The callback captures nothing and reaches the mask through the globals, which is why they
    // live outside World. Other sprites get null.
    g_CollisionMaskData = [](int32_t index, int32_t) -> const uint8_t* {
      return index == g_maskSprite ? g_mask.data() : nullptr;
    };
    zrpack::GameDataWriter w;
    zrpack::BackgroundDesc set;
    set.tileWidth = set.tileHeight = kTile;
    set.tileCount = 4;
    set.collisionSprite = g_maskSprite;
    zrpack::AddBackgrounds(w, {set});
    data = std::make_unique<GameData>();
    data->SetImage(w.Build());
    std::string error;
    if (!data->PrePass() || !data->LoadGameData() ||
        !Background_ReadChunk(*data->KeptChunk(GameData_Tag("BGND")), &error))
      std::fprintf(stderr, "bench: the tile set did not load: %s\n", error.c_str());
    Layer_InitPools();
    g_RunRoom = &room;
    Layer_SetTargetRoom(-1);
    CLayer* layer = Layer_Create(&room, 0, "Tiles");
    auto* t = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
    t->m_tileset = 0;
    t->m_width = t->m_height = kSize;
    // One 32-bit word per cell, in row order, zeroed so that the cells are empty until the loop
    // below fills them.
    t->m_tiles = static_cast<uint32_t*>(std::calloc(size_t(kSize) * kSize, 4));
    tilemap = Layer_AddElement(&room, layer, t, false);
    // The fixed seed makes the grid and the rectangles the same in each run, so results stay
    // comparable.
    std::mt19937 rng(7);
    cells.resize(size_t(kSize) * kSize);
    for (size_t i = 0; i < cells.size(); ++i) {
      // Mostly empty and see-through tiles, so that most queries look at every cell.
      const uint32_t r = rng() % 100;
      // Out of 100: 60 cells are empty, 30 hold tile 3, 7 tile 2 and 3 tile 1; r = 95 gives tile
      // 2. A hit ends a query early, so more solid tiles would shorten the work.
      cells[i] = r < 60 ? 0 : (r < 90 ? 3 : (r < 97 ? 2 : 1));
      if (rng() % 4 == 0) cells[i] |= kTileMirror;
      t->m_tiles[i] = cells[i];
    }
    // The upper bound is 4096 - 24 = 4072, which keeps the rectangles inside the map.
    std::uniform_real_distribution<float> pos(0.0f, kSize * kTile - 24.0f);
    for (int i = 0; i < kQueries; ++i) {
      const float x = pos(rng), y = pos(rng);
      rects.push_back({x, y, x + 24.0f, y + 24.0f});
    }
    auto* s = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
    sprite = Layer_AddElement(&room, layer, s, false);
  }
};

// Built on the first call and then shared. The benchmarks call it before their state loops, so the
// setup is not timed.
World& TheWorld() {
  static World w;
  return w;
}

// The reference: the same candidate cells, tiles, corners and mask samples over
// plain vectors.
bool PlainRect(const World& w, const Rect& r) {
  // The range of cells is inclusive and clamped to the grid: x1 = 100, x2 = 124 gives columns 6 to
  // 7, and an x2 of 4096 would give 256, cut to 255.
  const int32_t c0 = std::max(0, int32_t(r.x1 / kTile)), c1 = std::min(kSize - 1, int32_t(r.x2 / kTile));
  const int32_t r0 = std::max(0, int32_t(r.y1 / kTile)), r1 = std::min(kSize - 1, int32_t(r.y2 / kTile));
  for (int32_t c = c0; c <= c1; ++c) {
    for (int32_t row = r0; row <= r1; ++row) {
      // Clears the top bit of the word; the tile index and the mirror flag are then taken from the
      // rest.
      const uint32_t word = w.cells[size_t(row) * kSize + c] & 0x7FFFFFFFu;
      const int32_t tile = int32_t(word & kTileIndexMask);
      if (tile == 0) continue;
      const float cl = float(c * kTile), ct = float(row * kTile);
      const bool mirror = (word & kTileMirror) != 0;
      // Samples lie at pixel centres. With x1 = 100.7 the first candidate is 100.5, which the
      // check below rejects as left of the rectangle, so testing starts at 101.5. The cell's right
      // edge is exclusive, so a sample belongs to one cell.
      for (float sx = std::floor(std::max(r.x1, cl)) + 0.5f; sx <= std::min(r.x2, cl + kTile); sx += 1.0f) {
        if (sx < r.x1 || sx >= cl + kTile) continue;
        for (float sy = std::floor(std::max(r.y1, ct)) + 0.5f; sy <= std::min(r.y2, ct + kTile); sy += 1.0f) {
          if (sy < r.y1 || sy >= ct + kTile) continue;
          float fx = (sx - cl) / kTile;
          // Mirroring flips the position within the tile: 0.5 pixels from the left becomes 15.5,
          // column 15. For tile 2 that reads mask pixel 47, which is empty, where the unmirrored
          // pixel 32 is solid in the top half. Centres are never at 0, so the flipped value stays
          // below 1 and can't run into the next tile.
          if (mirror) fx = 1.0f - fx;
          const int32_t mx = tile * kTile + int32_t(std::floor(fx * kTile)), my = int32_t(std::floor(sy - ct));
          if (g_mask[size_t(my) * 8 + mx / 8] & (0x80u >> (mx & 7))) return true;
        }
      }
    }
  }
  return false;
}

void BM_TilemapCollision10k(benchmark::State& state) {
  World& w = TheWorld();
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Rect& r : w.rects) hits += Tilemap_CollisionRect(r.x1, r.y1, r.x2, r.y2, w.tilemap, nullptr, true);
  }
  benchmark::DoNotOptimize(hits);
  // hits adds up over all iterations, so dividing by their number gives the hits of one pass.
  state.counters["hits/pass"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_TilemapCollision10k)->Unit(benchmark::kMicrosecond);

void BM_PlainGrid10k(benchmark::State& state) {
  World& w = TheWorld();
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Rect& r : w.rects) hits += PlainRect(w, r);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/pass"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PlainGrid10k)->Unit(benchmark::kMicrosecond);

void BM_LayerSprite1M(benchmark::State& state) {
  World& w = TheWorld();
  int32_t setX = -1, getX = -1;
  // The table is emptied and filled again before the names are looked up, since Function_Find
  // needs the layer functions registered.
  Function_Clear();
  Layer_RegisterFunctions();
  Function_Find("layer_sprite_x", &setX);
  Function_Find("layer_sprite_get_x", &getX);
  // The function pointers are fetched once, so the timed loop measures the calls and not the
  // search by name.
  TBuiltinFunction set = Function_Get(setX)->function, get = Function_Get(getX)->function;
  RValue args[2];
  RValue_FromReal(&args[0], w.sprite);
  RValue_FromReal(&args[1], 0);
  RValue result;
  RValue_FromReal(&result, 0);
  double sum = 0;
  for (auto _ : state) {
    // Each round makes two calls, a set and a get, so half of kCalls rounds give 1,000,000 calls.
    for (int32_t i = 0; i < kCalls / 2; ++i) {
      args[1].val = i;  // the argument stays a number
      set(result, nullptr, nullptr, 2, args);
      get(result, nullptr, nullptr, 1, args);
      sum += result.val;
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LayerSprite1M)->Unit(benchmark::kMicrosecond);

struct PlainSprite {
  int32_t id;
  float x;
};

void BM_PlainSpriteMap1M(benchmark::State& state) {
  std::unordered_map<int32_t, PlainSprite*> elements;
  // Sized up front and never grown, because the map holds pointers into it that a reallocation
  // would leave dangling.
  std::vector<PlainSprite> storage(64);
  for (int32_t i = 0; i < 64; ++i) {
    storage[i] = PlainSprite{i, 0.0f};
    elements[i] = &storage[i];
  }
  double sum = 0;
  // Volatile forces a fresh read for each find; with a known constant the compiler could merge the
  // two lookups or move them out of the loop.
  volatile int32_t id = 17;
  for (auto _ : state) {
    for (int32_t i = 0; i < kCalls / 2; ++i) {
      auto it = elements.find(int32_t(id));
      if (it != elements.end()) it->second->x = float(double(i));
      auto jt = elements.find(int32_t(id));
      sum += jt != elements.end() ? double(jt->second->x) : 0.0;
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PlainSpriteMap1M)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double r = 0;
  // r is used only when Ratio succeeds, so a benchmark left out by a filter drops its line from
  // the output.
  if (reporter.Ratio("BM_TilemapCollision10k", "BM_PlainGrid10k", &r))
    std::printf("10,000 tilemap collision queries / plain grid loop: %.2fx (goal: within 1.5x)\n", r);
  if (reporter.Ratio("BM_LayerSprite1M", "BM_PlainSpriteMap1M", &r))
    std::printf("1,000,000 layer_sprite_* calls / plain map lookups: %.2fx (goal: within 1.5x)\n", r);
  benchmark::Shutdown();
  return 0;
}
