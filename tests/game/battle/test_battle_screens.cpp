// The tops on screen (GL on the offscreen driver, or X under xvfb-run): a top at
// rest, one spinning fast, a damaged one, a toppled one, a burst, and a battle of
// two computer-steered tops caught in a clash. Each picture must show the top
// where it stands; SPD_SCREENSHOT_DIR keeps the pictures for a person.
#include <cstdlib>
#include <string>

#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class Screens : public BattleGame {
 protected:
  void SetUp() override {
    HarnessOptions o;
    o.video = true;
    o.audio = false;
    Boot(o);
    game_.Call("window_set_size", {1920, 1080});
    game_.Step(1);
  }

  // Pixels around the room point (x, y) that differ from the background, every
  // 12th in each direction (a pixel read goes to the GPU); the arena view shows
  // 1920 × 2160 room pixels on a 1920 × 1080 frame.
  int Marked(double x, double y, int radius = 90) {
    const uint32_t bg = game_.Pixel(5, 5) & 0xFFFFFF;
    const int cx = static_cast<int>(x * game_.FrameWidth() / 1920.0);
    const int cy = static_cast<int>(y * game_.FrameHeight() / 2160.0);
    int n = 0;
    for (int py = cy - radius; py <= cy + radius; py += 12)
      for (int px = cx - radius; px <= cx + radius; px += 12)
        if ((game_.Pixel(px, py) & 0xFFFFFF) != bg) ++n;
    return n;
  }
  uint32_t RedAt(double x, double y, int radius = 40) {
    const int cx = static_cast<int>(x * game_.FrameWidth() / 1920.0);
    const int cy = static_cast<int>(y * game_.FrameHeight() / 2160.0);
    int red = 0;
    for (int py = cy - radius; py <= cy + radius; py += 8)
      for (int px = cx - radius; px <= cx + radius; px += 8) {
        const uint32_t c = game_.Pixel(px, py);
        if ((c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60 && ((c >> 16) & 0xFF) < 60) ++red;
      }
    return red;
  }
  // Pixels around the room point (x, y) that are a dark red: the top's ink
  // outline seen through its red veil, where a flat silhouette has pure red.
  int DarkRedAt(double x, double y, int radius = 60) {
    const int cx = static_cast<int>(x * game_.FrameWidth() / 1920.0);
    const int cy = static_cast<int>(y * game_.FrameHeight() / 2160.0);
    int n = 0;
    for (int py = cy - radius; py <= cy + radius; py += 4)
      for (int px = cx - radius; px <= cx + radius; px += 4) {
        const uint32_t c = game_.Pixel(px, py);
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        if (r > 90 && r < 200 && g < r / 3 && b < r / 3) ++n;
      }
    return n;
  }
  void Keep(const char* name) {
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    if (dir != nullptr) { EXPECT_TRUE(game_.Screenshot(std::string(dir) + "/" + name)); }
  }

  // One top on its own, in play and full-size, steering at its own place.
  CInstance* Lone(double x, double y) {
    // The parts are drawn at random: a fixed seed here keeps the top the same
    // whatever other objects of the room drew from the generator before.
    game_.Call("random_set_seed", {1234});
    BattleSetup s;
    s.autobattle = false;
    Globals(s);
    for (const char* o : {"objBlade", "objAiPlayer", "objAiAutobattle"}) game_.Call("instance_destroy", {Obj(o)});
    game_.Step(1);
    CInstance* t = MakeTop(x, y, Obj("objMouse"), false);
    Set(t, "target", Id(t));
    Set(t, "timer_spawnIFrames", 0);
    Set(t, "image_xscale", 2);
    Set(t, "image_yscale", 2);
    return t;
  }
};

TEST_F(Screens, ATopAtRestSpinningFastDamagedToppledAndBursting) {
  CInstance* t = Lone(960, 1080);
  game_.Step(20);
  EXPECT_GT(Marked(960, 1060), 12);
  Keep("battle_top_rest.png");

  // Fast: a top on the move sprays sparks behind it.
  Set(t, "target", Id(game_.Find("objAiPlayer")));
  CInstance* goal = game_.Create(Obj("objAiPlayer"), 1700, 700, "Instances");
  Set(t, "target", Id(goal));
  game_.Step(25);
  EXPECT_GT(Count("objSpark"), 0);
  EXPECT_GT(Count("objBladeTrail"), 10);
  EXPECT_GT(Marked(Get(t, "x"), Get(t, "y") - 20), 12);
  Keep("battle_top_fast.png");
  game_.Call("instance_destroy", {Id(goal)});

  // Damaged: red all over, shivering, its outline and parts still to be seen
  // through the red.
  t = Lone(960, 1080);
  game_.Step(5);
  EXPECT_EQ(DarkRedAt(960, 1050), 0);
  Set(t, "damageFrames", 20);
  game_.Step(1);
  EXPECT_GT(RedAt(960, 1050), 20);
  EXPECT_GT(DarkRedAt(960, 1050), 12) << "a flat red blot";
  Keep("battle_top_damaged.png");

  // Toppled: out of spin, its slices fall down the screen.
  Set(t, "damageFrames", 0);
  Set(t, "spinSpeed", 0.2);
  game_.Step(40);
  EXPECT_EQ(Get(t, "alive"), 0);
  EXPECT_LT(Get(t, "leanY"), -20);
  EXPECT_GT(Marked(960, 1130), 8);
  Keep("battle_top_toppled.png");

  // Bursting: the parts fly off.
  t = Lone(960, 1080);
  game_.Step(5);
  Set(t, "bursted", 1);
  game_.Step(6);
  EXPECT_EQ(Count("objBladeBurstPart"), 3);
  EXPECT_GT(Marked(960, 1080, 160), 12);
  Keep("battle_top_burst.png");
}

TEST_F(Screens, TwoComputerTopsMidClash) {
  BattleSetup s;
  s.powerUps = true;
  StartBattle(s, 3);
  // Steps until the first clash between live tops shows its impact.
  bool clash = game_.RunUntil([&] { return Count("objImpactEffect") > 0 && G("Inactive") > 0; }, 3000);
  ASSERT_TRUE(clash);
  game_.Step(2);
  const double mx = (Get(player_, "x") + Get(opponents_[0], "x")) / 2;
  const double my = (Get(player_, "y") + Get(opponents_[0], "y")) / 2;
  EXPECT_GT(Marked(mx, my, 120), 15);
  Keep("battle_clash.png");
}

}  // namespace
}  // namespace battle_test
