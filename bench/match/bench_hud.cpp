// The battle HUD's GUI pass during a double battle, every panel, bar and flyer
// shown: the three spin bars (with their lag strips), both ability panels in
// their activation (labels out), the name tag, the preview card settled during
// the countdown, the match timer in its last ten seconds, and 12 coin and
// experience flyers. Main-thread CPU time on the null GPU.
//   BM_HudGuiPass    the HUD instances' Draw GUI events as the GUI pass runs them
//                    (element base, placement once, user event 3), the game code
//                    compiled through the runtime's values and built-ins
//   BM_PlainHudPass  the reference: the same panels' per-frame arithmetic (parallax
//                    easing, fills, ratios, easings, flyer conversions) in plain
//                    C++ on doubles, emitting the same number of quads and texts
//                    into a plain vertex list, in the same run
//
//   cmake --build build/test --target bench_hud
//   build/test/bench_hud
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "bench/common/heap_counter.h"
#include "bench/common/ratio_main.h"
#include "tests/game/battle/BattleRig.h"

namespace {

using game_test::GameHarness;
using game_test::Value;

battle_test::BattleRig* g_rig = nullptr;
std::vector<CInstance*> g_hud;
CInstance* g_control = nullptr;
CInstance* g_abilities[2] = {nullptr, nullptr};

bool Boot() {
  if (g_rig != nullptr) return true;
  g_rig = new battle_test::BattleRig();
  GameHarness& h = g_rig->game_;
  game_test::HarnessOptions o;
  o.audio = false;
  if (!g_rig->BootArena(o)) {
    std::fprintf(stderr, "the arena did not start: %s\n", h.Error().c_str());
    return false;
  }
  battle_test::BattleSetup s;
  s.doubleBattle = true;
  g_rig->StartBattle(s, 5);
  g_control = h.Find("objFightControl");
  if (g_control == nullptr) return false;
  // The opponents' bars and the preview card under this battle (the first
  // start's setting hides the bars; the card waits for the tutorial to begin).
  h.SetGlobal("ShowOppSpin", 1);
  for (const char* o : {"objHUD_Blade2Spin", "objHUD_Blade3Spin", "objHUD_OppPreview"})
    h.Call("instance_destroy", {h.Object(o)});
  h.SetVar(g_control, "timer_startMatch", 200);
  h.SetVar(g_control, "startMatchPauseTime", 240);
  h.SetVar(g_control, "matchTime", 7.6);
  h.Create(h.Object("objHUD_Blade2Spin"), 1400, 130, "HUD");
  h.Create(h.Object("objHUD_Blade3Spin"), 1400, 190, "HUD");
  h.Create(h.Object("objHUD_OppPreview"), 1560, 740, "HUD");
  for (int i = 0; i < 12; ++i) h.Create(h.Object(i % 3 ? "objCoin" : "objEXP"), 700 + 40 * i, 1000, "HUD");
  g_abilities[0] = h.Find("objHUD_Blade1Abilities");
  g_abilities[1] = h.Find("objHUD_Blade2Abilities");
  h.Step(2);
  for (CInstance* a : g_abilities) h.SetVar(a, "activate", 1);
  h.Step(30);  // labels out, lag strips still unsampled on some bars
  for (const char* o : {"objHUD_Blade1Spin", "objHUD_Blade2Spin", "objHUD_Blade3Spin", "objHUD_Blade1Abilities",
                        "objHUD_Blade2Abilities", "objHUD_Blade2NameTag", "objHUD_OppPreview", "objHUD_MatchTImer",
                        "objCoin", "objEXP"})
    for (CInstance* i : h.All(h.Object(o))) g_hud.push_back(i);
  if (!h.ScriptErrors().empty()) std::fprintf(stderr, "%s\n", h.ScriptErrors().front().c_str());
  if (g_hud.size() != 20) std::fprintf(stderr, "%zu HUD instances\n", g_hud.size());
  return h.ScriptErrors().empty() && g_hud.size() == 20;
}

// One GUI pass of the HUD: each instance's Draw GUI, in the pass's order (by
// depth). Kept out of line so that callgrind can count the passes alone
// (--toggle-collect='*HudPass*').
__attribute__((noinline)) void HudPass() {
  for (CInstance* i : g_hud) Instance_PerformEvent(i, i, 8, 64);
}

void BM_HudGuiPass(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the battle HUD did not start");
    return;
  }
  GameHarness& h = g_rig->game_;
  HudPass();
  const int64_t heapBefore = bench_common::g_HeapCalls.load();
  int64_t frames = 0;
  for (auto _ : state) {
    // The ability panels' animation started afresh now and then, so the labels stay out.
    if (++frames % 90 == 0) {
      state.PauseTiming();
      for (CInstance* a : g_abilities) h.SetVar(a, "activate", 1);
      state.ResumeTiming();
    }
    HudPass();
  }
  state.counters["instances"] = static_cast<double>(g_hud.size());
  state.counters["heap_calls_per_frame"] = static_cast<double>(bench_common::g_HeapCalls.load() - heapBefore) /
                                           static_cast<double>(std::max<int64_t>(frames, 1));
  if (!h.ScriptErrors().empty()) state.SkipWithError(h.ScriptErrors().front().c_str());
}
BENCHMARK(BM_HudGuiPass)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// ---------------------------------------------------------------- the plain pass

struct Quad {
  float x0, y0, x1, y1, angle;
  uint32_t colour;
  float alpha;
};

struct Panel {
  double x, y, xx, yy, div;
};

struct Plain {
  Panel bars[3], abilities[2], tag, card, timer;
  double spin[3], full[3], lag[3], rpmTimer[3];
  double xAdd[2], yAdd[2], xs[2][3], al[2][3], idx[2][3], angle[2], timerAct[2];
  double cardY, cardStart, cardAlpha;
  double fx[12], fy[12], fscale[12];
  std::vector<Quad> out;
};

void Parallax(Panel& p, double mx, double my) {
  const double tx = (mx - 960) / (24 / p.div), ty = (my - 540) / (48 / p.div);
  p.xx += (tx - p.xx) / 16;
  p.yy += (ty - p.yy) / 16;
}

void Text(Plain& s, double x, double y, int glyphs, double scale, double angle) {
  for (int g = 0; g < glyphs; ++g)
    s.out.push_back({float(x + g * 14 * scale), float(y), float(x + (g + 1) * 14 * scale), float(y + 24 * scale),
                     float(angle), 0x34362C, 1});
}

void PlainPass(Plain& s, double mx, double my, double f) {
  s.out.clear();
  for (int b = 0; b < 3; ++b) {
    Panel& p = s.bars[b];
    Parallax(p, mx, my);
    const double L = p.x - p.xx, U = p.y - p.yy + 12, H = b == 0 ? 50 : 25;
    s.rpmTimer[b] -= f;
    if (s.rpmTimer[b] <= 0) {
      s.rpmTimer[b] = 60;
      s.lag[b] = s.full[b] / s.spin[b];
    }
    const double live = s.full[b] == 0 ? 0 : 480 * s.spin[b] / s.full[b];
    s.out.push_back({float(L), float(U), float(L + 480), float(U + H), 0, 0xFFFFFF, 0.35f});
    s.out.push_back({float(L - 14), float(U - 2), float(L - 6), float(U + H + 2), 0, 0x324DFF, 1});
    if (s.lag[b] > 0 && std::isfinite(s.lag[b]))
      s.out.push_back({float(L), float(U), float(L + 480 / s.lag[b]), float(U + H), 0, 0x324DFF, 1});
    s.out.push_back({float(L + 479), float(U), float(L + 480), float(U + H), 0, 0xFFFFFF, 1});
    s.out.push_back({float(L), float(U), float(L + live), float(U + H), 0, 0xFFFFFF, 1});
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.2f RPM", s.spin[b]);
    Text(s, L + 16, U + 0.32 * H, n, 0.65, 0);
  }
  for (int a = 0; a < 2; ++a) {
    Panel& p = s.abilities[a];
    Parallax(p, mx, my);
    const double side = a == 0 ? 1 : -1, maxTimer = a == 0 ? 120 : 210;
    if (s.timerAct[a] >= 1) s.timerAct[a] -= f;
    const double k = std::min(f / 2, 1.0);
    if (s.timerAct[a] >= 1) {
      s.angle[a] += 2;
      s.xAdd[a] += (128 - s.xAdd[a]) * k;
      s.yAdd[a] += (40 - s.yAdd[a]) * k;
      for (int i = 0; i < 3; ++i)
        if (s.timerAct[a] <= maxTimer - 20 * i) {
          s.al[a][i] += (1 - s.al[a][i]) * k;
          s.xs[a][i] += (1.6 - s.xs[a][i]) * k;
          s.idx[a][i] += 0.2 * f;
        }
    } else {
      s.timerAct[a] = maxTimer;  // the benchmark keeps it animating
    }
    const double x0 = p.x - p.xx, y0 = p.y - p.yy + 12;
    for (int r = 0; r < 3; ++r) {
      const double dy = (r - 1) * 150, e = (r - 1) * s.yAdd[a];
      const double w = (3.6 + std::nearbyint(180.0 / 90)) / 2;
      const double lx = x0 + side * s.xAdd[a] * std::clamp(w / 1.3, 2.8, 99.0), ly = y0 - 32 + dy + e;
      s.out.push_back({float(lx + 2), float(ly + 2), float(lx + 72 * w), float(ly + 44), float(6 * side), 0x34362C, 0.3f});
      s.out.push_back({float(lx), float(ly), float(lx + 72 * w), float(ly + 44), float(6 * side), 0xFFFFFF, 1});
      Text(s, lx, ly, 16, 0.8, 6 * side);
      s.out.push_back({float(x0), float(y0 + dy), float(x0 + 72), float(y0 + dy + 72), float(-s.angle[a]), 0xFFFFFF, 1});
      const double ix = x0 + side * s.xAdd[a];
      s.out.push_back({float(ix), float(y0 + dy + e + 12), float(ix + 64 * s.xs[a][r]), float(y0 + dy + e + 76),
                       float(s.angle[a]), 0x34362C, float(s.al[a][r] / 2)});
      s.out.push_back({float(ix), float(y0 + dy + e), float(ix + 64 * s.xs[a][r]), float(y0 + dy + e + 64),
                       float(s.angle[a]), 0xFFFFFF, float(s.al[a][r])});
    }
  }
  Parallax(s.tag, mx, my);
  s.out.push_back({float(s.tag.x - s.tag.xx - 5), float(s.tag.y - s.tag.yy + 4), 0, 0, 0, 0x34362C, 0.25f});
  s.out.push_back({float(s.tag.x - s.tag.xx), float(s.tag.y - s.tag.yy), 0, 0, 0, 0xFFFFFF, 1});
  Text(s, s.tag.x - s.tag.xx, s.tag.y - s.tag.yy - 2, 5, 0.8, -6);
  Parallax(s.card, mx, my);
  s.cardY += (s.cardStart - s.cardY) / 4;
  for (int c = 0; c < 2; ++c)
    s.out.push_back({float(s.card.x - s.card.xx), float(s.cardY - s.card.yy), 0, 0, 2, 0xFFFFFF, float(s.cardAlpha)});
  Text(s, s.card.x - s.card.xx, s.cardY - s.card.yy, 5, 0.8, 2);
  for (int c = 0; c < 2; ++c) {
    const double d = s.cardAlpha * 180 / 180.0;
    s.out.push_back({float(s.card.x), float(s.cardY + 80 + 72 * c), float(std::nearbyint(9 * d * d * d)), 1, 2,
                     0xFFFFFF, float(d / 1.2)});
    Text(s, s.card.x, s.cardY + 80 + 72 * c, 24, 1, 2);
  }
  Parallax(s.timer, mx, my);
  const double m = 7.6, H = 1080;
  const double ty = m < 10 ? H / 2 + H / 20 - (H / 20) * std::clamp(std::nearbyint(m - 1), 1.0, 99.0) : s.timer.y;
  Text(s, s.timer.x - s.timer.xx, ty - s.timer.yy, 1, 2.3, 0);
  const double a = 0, c = std::cos(a), sn = std::sin(a);
  for (int i = 0; i < 12; ++i) {
    const double dx = s.fx[i] - 960, dy = s.fy[i] - 1080;
    const double gx = (dx * c - dy * sn + 960) * (1920.0 / 1920), gy = (dx * sn + dy * c + 1080) * (1080.0 / 2160);
    s.out.push_back({float(gx), float(gy), float(gx + 40 * s.fscale[i]), float(gy + 40 * s.fscale[i]), 0, 0xFFFFFF, 1});
  }
}

void BM_PlainHudPass(benchmark::State& state) {
  Plain s{};
  for (int b = 0; b < 3; ++b) {
    s.bars[b] = {b == 0 ? 300.0 : 1400.0, b == 0 ? 980.0 : 130.0 + 60 * (b - 1), 0, 0, 0.25};
    s.spin[b] = 900 - 200 * b;
    s.full[b] = 1000;
    s.rpmTimer[b] = 30 + 10 * b;
  }
  s.abilities[0] = {120, 740, 0, 0, 0.25};
  s.abilities[1] = {1800, 470, 0, 0, 0.25};
  for (int a = 0; a < 2; ++a)
    for (int i = 0; i < 3; ++i) s.xs[a][i] = 1, s.al[a][i] = 0.5;
  s.tag = {1640, 60, 0, 0, 0.5};
  s.card = {1560, 740, 0, 0, 0.5};
  s.cardY = 612;
  s.cardStart = 740;
  s.cardAlpha = 1;
  s.timer = {960, 60, 0, 0, 0.25};
  for (int i = 0; i < 12; ++i) s.fx[i] = 700 + 40 * i, s.fy[i] = 1000, s.fscale[i] = 2 + 0.1 * i;
  s.out.reserve(512);
  double t = 0;
  for (auto _ : state) {
    PlainPass(s, 960 + 200 * std::sin(t), 540, 1);
    t += 0.01;
    benchmark::DoNotOptimize(s.out.data());
  }
  state.counters["quads_per_frame"] = static_cast<double>(s.out.size());
}
BENCHMARK(BM_PlainHudPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_HudGuiPass/min_time:2.000", "BM_PlainHudPass",
                           "the battle HUD's GUI pass in the game against its arithmetic and quads in plain C++");
  delete g_rig;
  return 0;
}
