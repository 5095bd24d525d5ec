// The generator's PNG encoding (zrpack::EncodePng, used for every texture page
// and every cached picture) against libpng's simplified writer used as its
// manual shows, asking for the exact size first and then writing
// (zrpack::EncodePngMeasured), in the same run, on the same picture: a 2048 x 2048
// texture page of flat shapes drawn by the picture generator (512 x 512 with
// SPD_BENCH_SMOKE=1).
//
// Goal: ours at most 0.6 of the reference (one compression pass instead of two),
// with the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/ratio_main.h"
#include "tools/gamedata/TextureChunks.h"
#include "tools/gamegen/Art.h"

namespace {

bool Smoke() {
  const char* s = std::getenv("SPD_BENCH_SMOKE");
  return s != nullptr && s[0] == '1';
}

// A page of pictures in the game's styles, tiled.
const zrpack::RgbaImage& Page() {
  static const zrpack::RgbaImage page = [] {
    zrpack::RgbaImage p;
    p.width = p.height = Smoke() ? 512 : 2048;
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0);
    const char* styles[] = {"top", "panel", "button", "building", "tree", "icon", "ring", "figure"};
    int n = 0;
    for (int y = 0; y + 128 <= p.height; y += 128)
      for (int x = 0; x + 128 <= p.width; x += 128, ++n) {
        gamegen::ArtDesc desc{styles[n % 8], 128, 128, 4, {}};
        zrpack::RgbaImage tile;
        std::string error;
        if (!gamegen::Art_Draw(desc, n % 4, &tile, &error)) continue;
        for (int r = 0; r < 128; ++r)
          std::memcpy(&p.pixels[static_cast<size_t>(y + r) * p.width + x], &tile.pixels[static_cast<size_t>(r) * 128],
                      128 * 4);
      }
    return p;
  }();
  return page;
}

void BM_ours_encode_page(benchmark::State& state) {
  const zrpack::RgbaImage& page = Page();
  std::vector<uint8_t> png, reference;
  zrpack::EncodePngMeasured(page, &reference);
  for (auto _ : state) {
    if (!zrpack::EncodePng(page, &png)) state.SkipWithError("encoding failed");
    benchmark::DoNotOptimize(png.data());
  }
  if (png != reference) state.SkipWithError("the bytes differ from the reference's");
}

void BM_reference_encode_page(benchmark::State& state) {
  const zrpack::RgbaImage& page = Page();
  std::vector<uint8_t> png;
  for (auto _ : state) {
    if (!zrpack::EncodePngMeasured(page, &png)) state.SkipWithError("encoding failed");
    benchmark::DoNotOptimize(png.data());
  }
}

BENCHMARK(BM_ours_encode_page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_encode_page)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_ours_encode_page", "BM_reference_encode_page", "goal: at most 0.6");
  return 0;
}
