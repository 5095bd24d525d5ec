// The new player of the hub's tests: a hand that knows only what the screen
// shows (where each node is drawn, in window pixels, and whether it is lit
// under the cursor; in a battle the tops, their spin bars, the rim and the
// cubes). It moves the mouse towards what it wants at a person's pace, taking
// aim again every few frames, and clicks once the thing lights up; a node that
// is not on the screen is looked for by holding the cursor on a turning arrow
// at the screen's edge. PlayARun plays from a first start: each kind of node
// opened within ten seconds of game time of the last one, the battles fought as
// a sensible player does (ram the other top at full speed, push it over a rim
// that kills, fetch the cubes unless they cost money, keep away while its own
// spin is low), day after day into the finals and on until the run ends.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/game/e2e/Walker.h"

namespace e2e_test {

constexpr int kFps = 60;
constexpr int kAimEvery = 5;       // frames between two looks at the target
constexpr double kPace = 24;       // the hand's speed in GUI pixels a frame (1440 a second)
constexpr int kNodeTime = 10 * kFps;

class NewPlayer {
 public:
  explicit NewPlayer(GameHarness& h) : h_(h), w(h, false) {}

  double ScaleX() { return h_.Call("window_get_width").Real() / h_.Call("display_get_gui_width").Real(); }
  double ScaleY() { return h_.Call("window_get_height").Real() / h_.Call("display_get_gui_height").Real(); }
  double WindowW() { return h_.Call("window_get_width").Real(); }
  double WindowH() { return h_.Call("window_get_height").Real(); }

  // One frame of the hand: the mouse moved at most a person's pace towards the
  // point it aims at, and the frame stepped.
  void Frame() {
    const double step = kPace * ScaleX();
    const double dx = aimX_ - mx_, dy = aimY_ - my_, d = std::hypot(dx, dy);
    if (d <= step) {
      mx_ = aimX_;
      my_ = aimY_;
    } else {
      mx_ += dx / d * step;
      my_ += dy / d * step;
    }
    h_.MouseMove(static_cast<int>(std::lround(mx_)), static_cast<int>(std::lround(my_)));
    w.Frame();
  }
  void Aim(double x, double y) {
    aimX_ = std::clamp(x, 0.0, WindowW() - 1);
    aimY_ = std::clamp(y, 0.0, WindowH() - 1);
  }
  void Click() {
    h_.MouseButton(1, true);
    Frame();
    h_.MouseButton(1, false);
    Frame();
  }

  // A hub node as the screen shows it: drawn (faded in) inside the window, at
  // its place in window pixels, lit while the cursor is on it.
  struct Seen {
    bool shown = false;
    double x = 0, y = 0;
    bool lit = false;
  };
  Seen Look(CInstance* n) {
    Seen s;
    const Value p = h_.Call("world_to_gui_space", {h_.VarReal(n, "x"), h_.VarReal(n, "y"), w.View()});
    s.x = h_.Call("variable_struct_get", {p, Value("x")}).Real() * ScaleX();
    s.y = h_.Call("variable_struct_get", {p, Value("y")}).Real() * ScaleY();
    s.shown = h_.VarReal(n, "image_alpha") > 0.5 && s.x > 0 && s.x < WindowW() && s.y > 0 && s.y < WindowH();
    s.lit = s.shown && h_.VarReal(n, "hover") == 1;
    return s;
  }

  // The nearest shown instance of any of the objects, or the first one when
  // none is shown.
  CInstance* Pick(const std::vector<std::string>& objects) {
    CInstance* best = nullptr;
    CInstance* any = nullptr;
    double bestD = 1e18;
    for (const std::string& o : objects)
      for (CInstance* n : h_.All(h_.Object(o))) {
        if (any == nullptr) any = n;
        const Seen s = Look(n);
        const double d = std::hypot(s.x - mx_, s.y - my_);
        if (s.shown && d < bestD) {
          bestD = d;
          best = n;
        }
      }
    return best != nullptr ? best : any;
  }

  // Goes for a node of one of the objects and clicks it once it is lit; gives
  // the frames it took, or -1 when ten seconds were not enough (or there is
  // none on the map).
  int OpenNode(const std::vector<std::string>& objects, bool trace = false) {
    const int room = h_.Room();
    for (int f = 0; f < kNodeTime; ++f) {
      if (f % kAimEvery == 0) {
        CInstance* n = Pick(objects);
        if (n == nullptr) return -1;
        const Seen s = Look(n);
        if (trace && f % 30 == 0)
          std::printf("  f%d %s shown %d at %.0f,%.0f lit %d mouse %.0f,%.0f\n", f, objects[0].c_str(), s.shown, s.x,
                      s.y, s.lit, mx_, my_);
        if (s.lit) {
          // The click took when the room changed, a page opened over the hub,
          // the node went, or its disc folded up; else the hand tries again.
          const double disc = h_.VarReal(n, "fillRad");
          Click();
          f += 2;
          std::vector<CInstance*> now;
          for (const std::string& o : objects)
            for (CInstance* i : h_.All(h_.Object(o))) now.push_back(i);
          const bool there = std::find(now.begin(), now.end(), n) != now.end();
          const bool took = h_.Room() != room || h_.GlobalReal("MenuNum") > 0 || !there ||
                            h_.VarReal(n, "fillRad") < disc / 2;
          if (trace)
            std::printf("  clicked %s at %.0f,%.0f: %s\n", objects[0].c_str(), s.x, s.y, took ? "opened" : "missed");
          if (took) return f;
          continue;
        }
        if (s.shown) Aim(s.x, s.y);
        else Aim(WindowW() * arrow_, WindowH() * 0.48);  // a turning arrow at the screen's edge
      }
      Frame();
      if (h_.Room() != room) return -1;
    }
    return -1;
  }

  // A menu button as drawn, pressed once it lights up.
  bool PressButton(const char* object) {
    for (int f = 0; f < kNodeTime; ++f) {
      CInstance* b = h_.Find(object);
      if (b == nullptr) return false;
      if (f % kAimEvery == 0) {
        if (h_.VarReal(b, "hover") == 1) {
          Click();
          return true;
        }
        Aim(w.DrawnX(b) * ScaleX(), w.DrawnY(b) * ScaleY());
      }
      Frame();
    }
    return false;
  }

  // A battle as a sensible player fights it, from what the screen shows: the
  // tops where they are drawn and how they moved since the last look, the spin
  // bars, the bowl's rim, the cubes and the grass. The tutorial's hints are
  // answered by holding the button. `kind` is the node the battle came from:
  // the player remembers whether that kind's rim took a top's spin at once.
  // Gives the winner (0: none).
  int Fight(const std::string& kind, bool trace = false) {
    int winner = 0;
    Battle b;
    b.deadlyRim = deadlyRim_.count(kind) ? deadlyRim_[kind] : true;
    // The abilities a cube sets off, as the HUD's icons show them: one that
    // pays with the player's money (spin bought back, a level bought, the bet
    // doubled) makes the cubes a thing to leave alone.
    for (int i = 0; i < 3; ++i)
      for (int ability : {39, 48, 63})
        if (h_.Call("ItemHasAttribute", {h_.Global("ActivePart", i), ability}).Real() > 0.5) b.cubesCost = true;
    for (int f = 0; f < 240 * kFps && h_.Room() == rmArena; ++f) {
      CInstance* control = h_.Find("objFightControl");
      if (control != nullptr) winner = static_cast<int>(h_.VarReal(control, "winner"));
      if (h_.Find("objHUD_TutorialText") != nullptr) {
        h_.MouseButton(1, true);
        for (int i = 0; i < 40; ++i) Frame();
        h_.MouseButton(1, false);
        Frame();
        continue;
      }
      if (f % kAimEvery == 0 && control != nullptr) {
        const Plan plan = Tactics(control, b);
        if (trace && f % 60 == 0)
          std::printf("  battle f%d %s: my spin %.2f, its %.2f, funds %g\n", f, plan.why, plan.mine, plan.its,
                      h_.GlobalReal("Funds"));
        const Value cam = w.View();
        const double vx = h_.Call("camera_get_view_x", {cam}).Real(), vy = h_.Call("camera_get_view_y", {cam}).Real();
        const double vw = h_.Call("camera_get_view_width", {cam}).Real();
        const double vh = h_.Call("camera_get_view_height", {cam}).Real();
        Aim((plan.x - vx) / vw * WindowW(), (plan.y - vy) / vh * WindowH());
      }
      Frame();
    }
    deadlyRim_[kind] = b.deadlyRim;
    if (trace) std::printf("  %s: the rim %s\n", kind.c_str(), b.deadlyRim ? "kills" : "is harmless");
    return winner;
  }

  // What the player keeps in mind through one battle.
  struct Battle {
    bool seen = false;
    double lastX = 0, lastY = 0;  // the other top at the last look
    bool deadlyRim = true;
    bool cubesCost = false;
    std::map<int32_t, double> lastSpin;  // each top's bar at the last look
    // The top seen well past the rim at the last looks, its spin when it went
    // there, and the looks it has stayed.
    int32_t outTop = -1;
    double outSpin = 0;
    int outLooks = 0;
  };
  // Where the hand wants the cursor (in the room's pixels) and why.
  struct Plan {
    double x = 0, y = 0;
    const char* why = "";
    double mine = 0, its = 0;  // the spin bars' fill
  };

  Plan Tactics(CInstance* control, Battle& b) {
    Plan plan;
    const int32_t player = static_cast<int32_t>(h_.VarReal(control, "player"));
    const double cx = h_.GlobalReal("room_width") / 2, cy = h_.GlobalReal("room_height") / 2;
    const double rim = h_.GlobalReal("ArenaSize") / 2.1;
    auto share = [&](CInstance* t) {
      const double full = h_.VarReal(t, "topSpin");
      return full > 0 ? h_.VarReal(t, "spinSpeed") / full : 0.0;
    };
    CInstance* me = nullptr;
    CInstance* it = nullptr;  // the other top that still spins, the nearest to where it was
    double itD = 1e18;
    bool anyOut = false;
    const bool frozen = h_.GlobalReal("Inactive") > 0 || h_.GlobalReal("FrameTimeMulti") < 0.5;
    for (CInstance* t : h_.All(h_.Object("objBlade"))) {
      const double tx = h_.VarReal(t, "x"), ty = h_.VarReal(t, "y");
      // A top that stops at the rim with its bar emptied since the last look
      // (a top stops where its spin ends): the rim kills. One that stays well
      // past it with its bar still full: the rim is harmless. (Not while the
      // game stands still after a hit: nothing moves then.)
      const double out = std::hypot(tx - cx, ty - cy) / rim;
      const int32_t id = GameHarness::Id(t);
      if (b.lastSpin.count(id) && b.lastSpin[id] > 0.05 && share(t) <= 0.01 && out > 0.95) b.deadlyRim = true;
      if (out > 1.15 && share(t) > 0.05 && !frozen) {
        anyOut = true;
        if (b.outTop != id) {
          b.outTop = id;
          b.outLooks = 0;
          b.outSpin = share(t);
        }
        if (++b.outLooks >= 3 && b.outSpin - share(t) < 0.05) b.deadlyRim = false;
      }
      b.lastSpin[id] = share(t);
      if (GameHarness::Id(t) == player) {
        me = t;
        continue;
      }
      const double d = std::hypot(tx - b.lastX, ty - b.lastY);
      if (h_.VarReal(t, "spinSpeed") > 0 && d < itD) {
        itD = d;
        it = t;
      }
    }
    if (!anyOut && !frozen) b.outTop = -1;
    // The ring inside the rim where this top steers (it overshoots the cursor).
    const double safe = rim * 0.62;
    auto inside = [&](double& x, double& y, double r) {
      const double d = std::hypot(x - cx, y - cy);
      if (d > r) {
        x = cx + (x - cx) / d * r;
        y = cy + (y - cy) / d * r;
      }
    };
    if (me == nullptr) {
      plan.x = cx;
      plan.y = cy;
      plan.why = "waiting";
      return plan;
    }
    const double mx = h_.VarReal(me, "x"), my = h_.VarReal(me, "y");
    plan.mine = share(me);
    // Towards a point and a way past it, so the top still runs at full speed
    // when it gets there (it slows as it nears the cursor).
    auto through = [&](double x, double y, double past) {
      const double dx = x - mx, dy = y - my, d = std::max(std::hypot(dx, dy), 1.0);
      plan.x = x + dx / d * past;
      plan.y = y + dy / d * past;
      inside(plan.x, plan.y, safe);
    };

    // The lawn: no other top, the nearest tuft of grass.
    if (it == nullptr) {
      b.seen = false;
      CInstance* grass = nullptr;
      double best = 1e18;
      for (CInstance* g : h_.All(h_.Object("objArenaGrassStack"))) {
        const double d = std::hypot(h_.VarReal(g, "x") - mx, h_.VarReal(g, "y") - my);
        if (d < best) {
          best = d;
          grass = g;
        }
      }
      if (grass == nullptr) {
        plan.x = cx;
        plan.y = cy;
        plan.why = "centre";
        return plan;
      }
      through(h_.VarReal(grass, "x"), h_.VarReal(grass, "y"), 120);
      plan.why = "grass";
      return plan;
    }
    const double ox = h_.VarReal(it, "x"), oy = h_.VarReal(it, "y");
    const double ovx = b.seen ? (ox - b.lastX) / kAimEvery : 0, ovy = b.seen ? (oy - b.lastY) / kAimEvery : 0;
    b.lastX = ox;
    b.lastY = oy;
    b.seen = true;
    plan.its = share(it);

    // A cube nearer to this top than to the other: fetched, unless it costs.
    for (CInstance* cube : b.cubesCost ? std::vector<CInstance*>{} : h_.All(h_.Object("objPowerUp"))) {
      const double px = h_.VarReal(cube, "x"), py = h_.VarReal(cube, "y");
      if (h_.VarReal(cube, "image_alpha") > 0.5 &&
          std::hypot(px - mx, py - my) < std::hypot(px - ox, py - oy) * 1.2) {
        through(px, py, 150);
        plan.why = "cube";
        return plan;
      }
    }
    // Low on spin against a strong top, a hit breaks this one: kept away from
    // it, on the far side of the bowl, moving round so it cannot corner it.
    if (plan.mine < 0.3 && plan.its > 0.45) {
      const double away = std::atan2(my - oy, mx - ox) + 0.6;
      plan.x = cx + std::cos(away) * safe;
      plan.y = cy + std::sin(away) * safe;
      plan.why = "away";
      return plan;
    }
    // Where the other top will be in a moment.
    const double lx = ox + ovx * 8, ly = oy + ovy * 8;
    const double r = std::hypot(lx - cx, ly - cy);
    if (b.deadlyRim && r > safe * 0.3) {
      // A rim that kills: the other top is pushed out over it, from the
      // middle's side. Behind it (seen from the middle) the hand charges
      // outwards through it; else it first goes round to that side.
      const double ux = (lx - cx) / r, uy = (ly - cy) / r;
      const double dx = lx - mx, dy = ly - my, d = std::max(std::hypot(dx, dy), 1.0);
      if ((dx * ux + dy * uy) / d > 0.75) {
        plan.x = lx + ux * 200;
        plan.y = ly + uy * 200;
        inside(plan.x, plan.y, rim * 0.9);
        plan.why = "push";
      } else {
        plan.x = lx - ux * 240;
        plan.y = ly - uy * 240;
        inside(plan.x, plan.y, safe);
        plan.why = "behind";
      }
      return plan;
    }
    // Else rammed, well past where it will be, to hit it at full speed.
    through(lx, ly, 320);
    plan.why = "ram";
    return plan;
  }

  std::map<std::string, bool> deadlyRim_;

  GameHarness& h_;
  Walker w;

 private:
  double mx_ = 960, my_ = 540, aimX_ = 960, aimY_ = 540;

 public:
  double arrow_ = 0.95;  // where the turning arrow is, as a share of the width
};

const std::vector<std::string> kBattles = {"objMAP_BattleLevelCounter", "objMAP_BattleDayCounter",
                                           "objMAP_BattleCriminal", "objMAP_BattleIllegal"};

// What a run came to.
struct RunReport {
  std::map<std::string, int> took;  // the most frames each kind of node took
  int battles = 0, won = 0, finals = 0, finalsWon = 0;
  bool Ended(const GameHarness& h) const { return h.Room() == rmRunEnd || h.Room() == rmEndingCutscene; }
};

#define NEW_PLAYER_WALK(step) ASSERT_TRUE(step) << p.w.failure << "\n  rooms so far: " << RoomList(p.w.rooms)

// A whole run from the first start (the language page) to its end: the finals
// won (the ending's cutscene) or the run's end screen. SPD_E2E_TRACE_NODE
// prints each look of the hand.
inline void PlayARun(GameHarness& h, NewPlayer& p, RunReport* report) {
  const bool trace = std::getenv("SPD_E2E_TRACE_NODE") != nullptr;
  p.w.Frame();
  // The first start: the language page closed, the logos skipped, a new game.
  ASSERT_EQ(h.Room(), rmLanguage);
  ASSERT_TRUE(p.PressButton("objMENU_CloseInitLanguage"));
  NEW_PLAYER_WALK(p.w.ThroughTheLogos());
  ASSERT_TRUE(p.PressButton("objMENU_NewGame"));
  // The intro's slides held through.
  NEW_PLAYER_WALK(p.w.Until(rmIntroCutscene, 30));
  for (int slide = 0; slide < 20 && h.Room() == rmIntroCutscene; ++slide) p.w.HoldConfirm();
  NEW_PLAYER_WALK(p.w.Until(rmMap, 300));

  std::map<std::string, int>& took = report->took;
  auto open = [&](const std::vector<std::string>& objects) {
    const int frames = p.OpenNode(objects, trace);
    if (trace) std::printf("%s: %d frames, day %g period %g\n", objects[0].c_str(), frames,
                           h.GlobalReal("Time_Day"), h.GlobalReal("Time_Period"));
    EXPECT_GE(frames, 0) << objects[0] << " not opened within ten seconds on day " << h.GlobalReal("Time_Day");
    if (frames >= 0) took[objects[0]] = std::max(took[objects[0]], frames);
    return frames >= 0;
  };
  auto present = [&](const std::string& o) { return h.Find(o) != nullptr && h.VarReal(h.Find(o), "used") == 0; };

  // Day after day until the run ends: the finals won (the ending), or lost
  // until the last day, or the money gone.
  int& battles = report->battles;
  int& won = report->won;
  int& finals = report->finals;
  int& finalsWon = report->finalsWon;
  for (int visit = 0; visit < 90 && h.Room() == rmMap; ++visit) {
    p.Frame();
    // Once the day's captions are gone, the services not tried yet.
    ASSERT_TRUE(h.RunUntil([&] { return h.GlobalReal("Inactive") <= 0.5 || h.Room() != rmMap; }, 600));
    if (h.Room() != rmMap) break;
    for (int i = 0; i < 30; ++i) p.Frame();
    if (present("objMAP_FloorFunds") && !took.count("objMAP_FloorFunds")) open({"objMAP_FloorFunds"});
    if (h.Find("objMAP_Shop") && !took.count("objMAP_Shop") && open({"objMAP_Shop"})) {
      EXPECT_EQ(h.GlobalReal("MenuNum"), 1);
      for (int i = 0; i < 40; ++i) p.Frame();
      EXPECT_TRUE(p.PressButton("objMENU_ReturnToMap"));
      for (int i = 0; i < 40; ++i) p.Frame();
    }
    for (const char* s : {"objMAP_Monk", "objMAP_Meditation", "objMAP_Gacha", "objMAP_BuyLevel"}) {
      const double cost = h.Find(s) ? h.VarReal(h.Find(s), "cost") : 0;
      if (present(s) && !took.count(s) && h.GlobalReal("Funds") >= cost + 12) {
        open({s});
        for (int i = 0; i < 60; ++i) p.Frame();
      }
    }
    // Then the day's work: the finals once they are open and the fee is there,
    // the lawn job once, else a battle (a kind not fought yet first).
    std::vector<std::string> go;
    CInstance* final = h.Find("objMAP_BattleFinalBoss");
    if (final != nullptr && h.GlobalReal("Time_Day") >= h.GlobalReal("FinalsDay") &&
        h.GlobalReal("Funds") >= h.VarReal(final, "cost")) {
      go = {"objMAP_BattleFinalBoss"};
    } else if (present("objMAP_Lawnmowing") && !took.count("objMAP_Lawnmowing") && visit > 0) {
      go = {"objMAP_Lawnmowing"};
    } else {
      for (const std::string& b : kBattles)
        if (present(b) && !took.count(b)) go = {b};
      // Every kind fought: the weakest opponent on offer, as a careful player
      // who reads the boxes' levels would pick.
      double weakest = 1e9;
      if (go.empty())
        for (const std::string& b : kBattles)
          if (present(b) && h.VarReal(h.Find(b), "level") < weakest) {
            weakest = h.VarReal(h.Find(b), "level");
            go = {b};
          }
    }
    ASSERT_FALSE(go.empty()) << "nothing to do on day " << h.GlobalReal("Time_Day");
    if (trace)
      std::printf("to %s: funds %g (+%g), its level %g, penalty %g\n", go[0].c_str(), h.GlobalReal("Funds"),
                  h.GlobalReal("AddToFunds"), h.VarReal(h.Find(go[0]), "level"),
                  h.VarReal(h.Find(go[0]), "penalty"));
    ASSERT_TRUE(open(go));
    NEW_PLAYER_WALK(p.w.Until(rmArena, 300)) << " after " << go[0];
    const int winner = p.Fight(go[0], trace);
    if (go[0] != "objMAP_Lawnmowing") {
      ++battles;
      won += winner == 1;
    }
    if (go[0] == "objMAP_BattleFinalBoss") {
      ++finals;
      finalsWon += winner == 1;
    }
    if (trace)
      std::printf("%s ended: winner %d, funds %g, level %g\n", go[0].c_str(), winner, h.GlobalReal("Funds"),
                  h.GlobalReal("PlayerLevel"));
    NEW_PLAYER_WALK(p.w.Until(rmMap, 600));
    // The third final won goes on to the ending as the hub starts.
    p.w.Frame(2);
  }
  const char* how = h.Room() == rmEndingCutscene ? "the finals won"
                    : h.Room() == rmRunEnd       ? (h.GlobalReal("Funds") < 0 ? "out of money" : "out of days")
                                                  : "not over";
  std::printf("%zu kinds of node opened, the longest reach of each:", took.size());
  for (const auto& [kind, frames] : took) std::printf(" %s %.1fs", kind.c_str(), frames / double(kFps));
  std::printf("; %d battles, %d won, %d finals, %d won; the run ended on day %g, %s\n", battles, won, finals,
              finalsWon, h.GlobalReal("Time_Day"), how);
}

#undef NEW_PLAYER_WALK

}  // namespace e2e_test
