// 200 skeletons of 30 bones (the writer's test rig with a 27-bone spine, a mesh
// body weighted over it, a clipped head and two arms), each animated to its next
// frame and drawn into the vertex batch every frame, timed on the main thread's
// CPU clock; against plain C++ doing the same transforms per frame (a keyed
// rotation per animated bone, the bone world matrices down the hierarchy, the
// weighted mesh vertices and the region corners written out as vertices). The
// ratio ours / reference is printed; the goal is a frame under 4 ms.
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset).
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "bench/common/ratio_reporter.h"
#include "tools/gamedata/SkeletonWriter.h"

extern "C" void glFinish();

namespace {

constexpr int kInstances = 200;
constexpr int kChain = 27;  // + root and two arms: 30 bones
bool g_ready = false;
int32_t g_sprite = -1;
std::vector<CSkeletonInstance*> g_states;
int g_frame = 0;

bool Init() {
  if (!GR_D3D_Init(nullptr, 1280, 720, 0)) return false;
  GR_Draw_InitCircleTables();
  GR_D3D_SetView2D(0, 0, 1280, 720, 0);
  const zrpack::SkeletonDesc rig = zrpack::SkeletonTestRig(kChain);
  const zrpack::RgbaImage page = zrpack::SkeletonPageImage(rig);
  const int32_t tex =
      GR_Texture_CreateFromMemory(page.width, page.height, page.pixels.data(), static_cast<uint32_t>(page.pixels.size() * 4), 6);
  std::string error;
  g_sprite = Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(rig), zrpack::SkeletonAtlas(rig), tex, &error);
  if (g_sprite < 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  for (int i = 0; i < kInstances; ++i) {
    auto* st = new CSkeletonInstance(Sprite_Get(g_sprite)->skeleton);
    // Every spine bone keyed: the walk's one rotate timeline drives spine0; give the
    // rest motion of their own through the state's mix of a second track.
    st->SetAnimationOnTrack("wave", 1, true, nullptr);
    g_states.push_back(st);
  }
  return true;
}

void AnimateAndDraw() {
  const CSprite* s = Sprite_Get(g_sprite);
  ++g_frame;
  for (int i = 0; i < kInstances; ++i) {
    CSkeletonInstance* st = g_states[static_cast<size_t>(i)];
    const float x = static_cast<float>(40 + (i % 20) * 60), y = static_cast<float>(200 + (i / 20) * 50);
    st->UpdateToFrame(static_cast<float>((g_frame + i) % 30), x, y, 0.3f, 0.3f, 0, nullptr, s);
    Skeleton_Draw(s->skeleton, *st->skeleton, 0xFFFFFF, 1, 0, st->skeleton->x, st->skeleton->y);
  }
}

void BM_SkeletonFrame(benchmark::State& state) {
  if (!g_ready) {
    state.SkipWithError("renderer did not start");
    return;
  }
  for (auto _ : state) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    GR_Draw_Clear(0xFF000000u);
    AnimateAndDraw();
    GR_D3D_FlushBatch();
    state.PauseTiming();
    GR_D3D_EndScene();
    gpu::WaitForGpu(GR_D3D_Device);
    state.ResumeTiming();
  }
  state.counters["instances"] = kInstances;
}
BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMillisecond);

// The same work in plain C++: per instance a keyed rotation of the spine's first
// bone (a lerp between two keys) and of one arm, the world matrices down the chain,
// the 2 x (chain + 1) weighted body vertices (two bones each), the head and arm
// corners, all written out as textured vertices.
struct PlainBone {
  int parent;
  float x, y, rotation;
  float a, b, c, d, wx, wy;
};

void BM_Reference(benchmark::State& state) {
  std::vector<PlainBone> bones;
  bones.push_back({-1, 0, 0, 0, 1, 0, 0, 1, 0, 0});
  for (int i = 0; i < kChain; ++i) bones.push_back({i, i == 0 ? 0.0f : 20.0f, 0, i == 0 ? 90.0f : 0.0f, 1, 0, 0, 1, 0, 0});
  bones.push_back({kChain, 10, 0, 90, 1, 0, 0, 1, 0, 0});
  bones.push_back({kChain, 10, 0, -90, 1, 0, 0, 1, 0, 0});
  const int verts = 2 * (kChain + 1);
  std::vector<float> out(static_cast<size_t>(kInstances) * (verts * 3 + 18) * 6);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    size_t o = 0;
    for (int i = 0; i < kInstances; ++i) {
      const float t = static_cast<float>((frame + i) % 30) / 30.0f;
      const float sx = 0.3f, sy = -0.3f, px = static_cast<float>(40 + (i % 20) * 60), py = static_cast<float>(200 + (i / 20) * 50);
      bones[1].rotation = 90 + (t < 0.5f ? t * 20 : (1 - t) * 20);
      bones[static_cast<size_t>(kChain) + 2].rotation = -90 + t * 90;
      for (PlainBone& b : bones) {
        const float r = b.rotation * 0.017453292f, ry = (b.rotation + 90) * 0.017453292f;
        const float la = std::cos(r), lb = std::cos(ry), lc = std::sin(r), ld = std::sin(ry);
        if (b.parent < 0) {
          b.a = la * sx, b.b = lb * sx, b.c = lc * sy, b.d = ld * sy, b.wx = px, b.wy = py;
          continue;
        }
        const PlainBone& p = bones[static_cast<size_t>(b.parent)];
        b.wx = p.a * b.x + p.b * b.y + p.wx;
        b.wy = p.c * b.x + p.d * b.y + p.wy;
        b.a = p.a * la + p.b * lc, b.b = p.a * lb + p.b * ld, b.c = p.c * la + p.d * lc, b.d = p.c * lb + p.d * ld;
      }
      // The body's triangles (6 indices per row) from weighted vertices.
      for (int r = 0; r < kChain; ++r) {
        float v[4][2];
        for (int k = 0; k < 4; ++k) {
          const int row = r + (k >> 1), side = k & 1;
          const PlainBone& b0 = bones[static_cast<size_t>(1 + (row == 0 ? 0 : row - 1))];
          const PlainBone& b1 = bones[static_cast<size_t>(1 + (row == kChain ? kChain - 1 : row))];
          const float lx = 0, ly = side ? -8.0f : 8.0f;
          v[k][0] = 0.5f * (b0.a * lx + b0.b * ly + b0.wx) + 0.5f * (b1.a * lx + b1.b * ly + b1.wx);
          v[k][1] = 0.5f * (b0.c * lx + b0.d * ly + b0.wy) + 0.5f * (b1.c * lx + b1.d * ly + b1.wy);
        }
        for (int idx : {0, 1, 3, 3, 2, 0}) {
          out[o++] = v[idx][0];
          out[o++] = v[idx][1];
          out[o++] = 0.5f;
          out[o++] = 0.5f;
          out[o++] = 0;
          out[o++] = 1;
        }
      }
      // Head and arms: four corners each, six vertices.
      for (int b : {kChain, kChain + 1, kChain + 2}) {
        const PlainBone& bone = bones[static_cast<size_t>(b)];
        const float cx[4] = {-8, -8, 8, 8}, cy[4] = {-8, 8, 8, -8};
        for (int idx : {0, 1, 2, 2, 3, 0}) {
          out[o++] = bone.a * cx[idx] + bone.b * cy[idx] + bone.wx;
          out[o++] = bone.c * cx[idx] + bone.d * cy[idx] + bone.wy;
          out[o++] = 0.5f;
          out[o++] = 0.5f;
          out[o++] = 0;
          out[o++] = 1;
        }
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_ready = Init();
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.Ratio("BM_SkeletonFrame", "BM_Reference", &ratio))
    std::printf("ratio SkeletonFrame ours / plain C++ = %.2fx (goal: a frame under 4 ms of main-thread CPU)\n", ratio);
  benchmark::Shutdown();
  for (CSkeletonInstance* st : g_states) delete st;
  return 0;
}
