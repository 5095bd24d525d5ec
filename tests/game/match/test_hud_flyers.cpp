// The coin, experience and part flyers and the stat-change marker: their two
// phases, their life in frame time, their sounds and what they do in a room
// without the panel they fly to.
#include <cmath>

#include "tests/game/match/HudFixture.h"

namespace hud_test {
namespace {

class Flyers : public HudGame {};

// A coin launched at 80 slows by 5 a step, turns in step 26 (speed -50 reached)
// and homes from there; the experience flyer shares the path. Both live 100
// sixtieths of a second: 100 frames at 60 a second, 50 at 30.
TEST_F(Flyers, RiseTurnHomeAndLiveByFrameTime) {
  struct Case {
    const char* object;
    int multiple;
    int life;
  } cases[] = {{"objCoin", 1, 100}, {"objEXP", 1, 100}, {"objCoin", 2, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " x" + std::to_string(c.multiple));
    HarnessOptions o;
    o.frameMultiple = c.multiple;
    Enter({}, o);
    CInstance* f = Make(c.object, 960, 1080);
    ASSERT_NE(f, nullptr);
    // Launched up the screen within 30 degrees either side (the view is unturned).
    const double dir = Var(f, "direction");
    EXPECT_GE(dir, 60);
    EXPECT_LE(dir, 120);
    Set(f, "maxSpeed", 80);
    Set(f, "speed", 80);
    for (int k = 1; k <= 25; ++k) {
      game_.Step(1);
      if (c.multiple == 1 && k <= 2) { EXPECT_NEAR(Var(f, "image_alpha"), 0.5 + 0.25 * k, 1e-9); }
    }
    EXPECT_EQ(Var(f, "turning"), 0);
    EXPECT_NEAR(Var(f, "speed"), 80 - 125, 1e-9);
    game_.Step(1);
    EXPECT_EQ(Var(f, "turning"), 1);
    EXPECT_NEAR(Var(f, "speed"), 4, 1e-9);
    EXPECT_EQ(Var(f, "tarScale"), 2);
    int frames = 26;
    while (Count(c.object) > 0 && frames < 300) {
      game_.Step(1);
      ++frames;
    }
    EXPECT_EQ(frames, c.life);
    game_.Stop();
  }
}

// Every flyer heads for the same point beside the money counter: from one
// place, a coin and an experience orb aim alike.
TEST_F(Flyers, CoinAndExperienceAimAtTheSamePoint) {
  Enter();
  CInstance* coin = Make("objCoin", 700, 900);
  CInstance* exp = Make("objEXP", 700, 900);
  game_.Step(1);
  const double a = Var(coin, "tarDir"), b = Var(exp, "tarDir");
  // Both moved a little in the step; their aims differ by well under a degree.
  EXPECT_NEAR(a, b, 2);
  EXPECT_TRUE(std::isfinite(a));
}

// A burst of coins: the first plays its sound at the effect volume, each
// overlapping one at 1/1.8 of it; the experience flyer is silent.
TEST_F(Flyers, OverlappingCoinSoundsAreSofter) {
  Record({"audio_play_sound"});
  Enter();
  game_.SetGlobal("Volume_SFX", 0.8);
  game_.ClearCalls();
  Make("objCoin", 960, 1080);
  Make("objCoin", 960, 1080);
  Make("objEXP", 960, 1080);
  std::vector<double> gains;
  for (const RecordedCall* c : CallsOf("audio_play_sound"))
    if (c->args[0].Real() == 24) gains.push_back(c->args[3].Real());
  ASSERT_EQ(gains.size(), 2u);
  EXPECT_NEAR(gains[0], 0.8, 1e-9);
  EXPECT_NEAR(gains[1], 0.8 / 1.8, 1e-9);
  EXPECT_EQ(CallsOf("audio_play_sound").size(), 2u);
}

// In a room without the money counter or the top's preview panel a flyer keeps
// its last aim and lives out its life, instead of stopping the game with a read
// of a panel that is not there.
TEST_F(Flyers, NoTargetPanelKeepsTheAimInsteadOfFailing) {
  Enter();
  game_.Call("instance_destroy", {game_.Object("objHUD_Funds")});
  game_.Call("instance_destroy", {game_.Object("objHUD_BladePreview")});
  game_.Step(1);
  CInstance* coin = Make("objCoin", 960, 1080);
  CInstance* part = Make("objBladeGet", 960, 1080);
  Set(part, "sprite_index", game_.Call("asset_get_index", {Value("sprPart_ARing_1")}));
  const double aim = Var(coin, "direction");
  game_.Step(30);
  EXPECT_NEAR(Var(coin, "tarDir"), aim, 1e-9);
  game_.Step(80);
  EXPECT_EQ(Count("objCoin"), 0);
  EXPECT_EQ(Count("objBladeGet"), 0);
}

// The part flyer: a fifth of its launch speed straight up, turning in step 14
// at 80, spinning 4 degrees a step while it homes; drawn as 12 layers a frame
// of the part's sprite.
TEST_F(Flyers, PartFlyerPopsSpinsAndDrawsAStack) {
  Record({"draw_sprite_ext"});
  Enter();
  CInstance* f = Make("objBladeGet", 960, 1080);
  ASSERT_NE(f, nullptr);
  EXPECT_NEAR(Var(f, "direction"), 90, 1e-4);
  const Value sprite = game_.Call("asset_get_index", {Value("sprPart_ARing_1")});
  Set(f, "sprite_index", sprite);
  Set(f, "maxSpeed", 80);
  Set(f, "speed", 16);
  game_.ClearCalls();
  game_.Step(13);
  EXPECT_EQ(Var(f, "turning"), 0);
  EXPECT_NEAR(Var(f, "image_alpha"), 13 * 0.25, 1e-9);
  game_.Step(1);
  EXPECT_EQ(Var(f, "turning"), 1);
  EXPECT_NEAR(Var(f, "speed"), 4, 1e-9);
  EXPECT_NEAR(Var(f, "image_angle"), -4, 1e-4);
  game_.Step(5);
  EXPECT_NEAR(Var(f, "image_angle"), -24, 1e-4);
  const double frames = game_.Call("sprite_get_number", {sprite}).Real();
  int layers = 0;
  for (const RecordedCall* c : CallsOf("draw_sprite_ext"))
    if (c->args[0].Real() == sprite.Real() && c->frame == game_.Frame()) ++layers;
  EXPECT_EQ(layers, static_cast<int>(frames) * 12);
}

// The stat-change marker: five sixths of its speed each step, fading from its
// 15th step at 60 a second, gone in its 24th; its height scaled by the view's
// shape (1.77 x height / width of view 0).
TEST_F(Flyers, StatChangeMarkerRisesWaitsAndFades) {
  Enter();
  CInstance* m = game_.Create(game_.Object("objStatChangeParticle"), 960, 900, -9999);
  ASSERT_NE(m, nullptr);
  const Value cam = game_.Global("view_camera", 0);
  const double k = game_.Call("camera_get_view_height", {cam}).Real() /
                   game_.Call("camera_get_view_width", {cam}).Real() * 1.77;
  EXPECT_NEAR(Var(m, "image_yscale"), k, 1e-6);  // built-ins hold single precision
  game_.Step(1);
  EXPECT_NEAR(Var(m, "speed"), 50.0 * 5 / 6, 1e-5);
  game_.Step(1);
  EXPECT_NEAR(Var(m, "speed"), 50.0 * 25 / 36, 1e-5);
  game_.Step(12);
  EXPECT_NEAR(Var(m, "image_alpha"), 1, 1e-6);
  game_.Step(1);
  EXPECT_NEAR(Var(m, "image_alpha"), 0.9, 1e-6);
  EXPECT_EQ(Var(m, "depth"), -9999);
  game_.Step(8);
  EXPECT_EQ(Count("objStatChangeParticle"), 1);
  game_.Step(1);
  EXPECT_EQ(Count("objStatChangeParticle"), 0);
}

}  // namespace
}  // namespace hud_test
