// How long a person takes to find each kind of node from the hub's first
// frame, knowing only what the screen shows: they turn the view by resting the
// cursor on a turning zone at the screen's side until the node's title can be
// read (its text drawn in the window at half strength or more), then move the
// mouse to it at a person's pace, taking aim again every few frames, until its
// ring lights. The seconds of game time it took are printed for every kind and
// held to a bound.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

constexpr int kFps = 60;
constexpr double kPace = 24;  // GUI pixels a frame
constexpr int kAimEvery = 5;
// A person finds every titled node within this many seconds of entering.
constexpr double kFindSeconds = 8;

struct Case {
  const char* kind;
  Visit visit;
};

Visit At(double day, double period, double totalPeriod) {
  Visit v;
  v.day = day;
  v.period = period;
  v.totalPeriod = totalPeriod;
  v.funds = 200;
  // The day's numbers that put the monk and the criminal battle on the map.
  v.before = [](GameHarness& g) {
    for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 40, i);
    g.SetGlobal("RandNum_Day", 60, 75);
  };
  return v;
}

class HubFinding : public HubGame, public testing::WithParamInterface<int> {
 protected:
  // The node's title drawn this frame at half strength or more, inside the
  // window and above the node's ring (two street battles share a title: the
  // person reads the one over the ring they go for).
  bool TitleSeen(CInstance* n, double& x, double& y) {
    const std::string title = Text(n, "text0");
    if (title.empty()) return false;
    const double w = game_.Call("window_get_width").Real(), h = game_.Call("window_get_height").Real();
    double sx = 0, sy = 0;
    Spot(n, sx, sy);
    const double near = 300 * w / 1920;
    for (const TextRecord& t : game_.Texts())
      if (t.frame == game_.Frame() && t.target == -1 && t.text == title && t.alpha >= 0.5 && t.left >= 0 &&
          t.right <= w && t.top >= 0 && t.bottom <= h && std::abs((t.left + t.right) / 2 - sx) < near &&
          t.bottom < sy) {
        x = (t.left + t.right) / 2;
        y = (t.top + t.bottom) / 2;
        return true;
      }
    return false;
  }
  // The node's spot on the ground, in window pixels.
  void Spot(CInstance* n, double& x, double& y) {
    const Value p = game_.Call("world_to_gui_space", {Var(n, "x"), Var(n, "y"), game_.Call("view_get_camera", {0})});
    const double k = game_.Call("window_get_width").Real() / game_.Call("display_get_gui_width").Real();
    x = game_.Call("variable_struct_get", {p, Value("x")}).Real() * k;
    y = game_.Call("variable_struct_get", {p, Value("y")}).Real() * k;
  }

  // Frames from the first frame of the visit until the node lights under the
  // cursor, or -1 after the whole allowance.
  int TimeToFind(const char* kind, double side) {
    CInstance* n = Find(kind);
    if (n == nullptr) return -2;
    const double w = game_.Call("window_get_width").Real(), h = game_.Call("window_get_height").Real();
    const double k = w / 1920;
    double mx = w / 2, my = h / 2, aimX = mx, aimY = my;
    bool seen = false;
    for (int f = 0; f < 30 * kFps; ++f) {
      if (f % kAimEvery == 0) {
        double tx = 0, ty = 0;
        // A node gone into the far half of the view is looked for again.
        if (Var(n, "image_alpha") < 0.1) seen = false;
        if (seen || TitleSeen(n, tx, ty)) {
          // The title seen once, the person goes for the ring under it.
          seen = true;
          Spot(n, aimX, aimY);
        } else {
          // The turning zone at the chosen side, at the middle's height.
          aimX = side * (w - 1);
          aimY = h * 0.45;
        }
      }
      const double dx = aimX - mx, dy = aimY - my, d = std::hypot(dx, dy), step = kPace * k;
      if (d <= step) {
        mx = aimX;
        my = aimY;
      } else {
        mx += dx / d * step;
        my += dy / d * step;
      }
      game_.MouseMove(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
      game_.ClearTexts();
      game_.Step(1);
      if (std::getenv("SPD_TRACE") && f % 60 == 0) {
        double sx = 0, sy = 0;
        Spot(n, sx, sy);
        std::printf("    f%d z %.0f seen %d mouse %.0f,%.0f spot %.0f,%.0f alpha %.2f title %.2f hover %g\n", f,
                    G("z"), seen, mx, my, sx, sy, Var(n, "image_alpha"), Var(n, "titleAlpha"), Var(n, "hover"));
      }
      if (Var(n, "hover") == 1) return f + 1;
    }
    return -1;
  }
};

TEST_P(HubFinding, APersonFindsEveryTitledNodeSoonFromTheFirstFrame) {
  const int width = GetParam();
  // Each kind on a visit where it stands on the map, turning either way.
  const Case cases[] = {
      {"objMAP_Shop", At(4, 0, 10)},          {"objMAP_Gacha", At(4, 0, 10)},
      {"objMAP_BuyLevel", At(4, 0, 10)},      {"objMAP_Lawnmowing", At(4, 1, 11)},
      {"objMAP_Meditation", At(4, 0, 10)},    {"objMAP_Monk", At(4, 0, 10)},
      {"objMAP_BattleDayCounter", At(4, 0, 10)}, {"objMAP_BattleLevelCounter", At(4, 0, 10)},
      {"objMAP_BattleCriminal", At(4, 1, 11)}, {"objMAP_BattleIllegal", At(4, 2, 12)},
      {"objMAP_BattleFinalBoss", At(7, 0, 19)},
  };
  std::map<std::string, double> worst;
  for (const Case& c : cases)
    for (double side : {0.0, 1.0}) {
      Enter(c.visit);
      game_.Call("window_set_size", {width, width * 9 / 16});
      // A visit entered from the hub itself starts on the next frame.
      game_.Step(2);
      game_.RecordTexts(true);
      const int frames = TimeToFind(c.kind, side);
      if (frames == -2) {
        ADD_FAILURE() << c.kind << " is not on the map on day " << c.visit.day << ", period " << c.visit.period;
        continue;
      }
      const double seconds = frames < 0 ? 99 : frames / double(kFps);
      worst[c.kind] = std::max(worst[c.kind], seconds);
      EXPECT_LE(seconds, kFindSeconds) << c.kind << " turning " << (side < 0.5 ? "left" : "right") << ", window "
                                       << width;
      game_.RecordTexts(false);
    }
  for (const auto& [kind, s] : worst) std::printf("  %-28s found in %.1f s at most\n", kind.c_str(), s);
}

INSTANTIATE_TEST_SUITE_P(Windows, HubFinding, testing::Values(1280, 1920));

}  // namespace
}  // namespace hub_test
