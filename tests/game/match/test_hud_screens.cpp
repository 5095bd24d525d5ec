// Pictures of the battle HUD drawn by GL on the offscreen driver: every panel,
// bar and flyer during a double battle, the win and lose pop-ups, the reward
// panels counting and the level-up pop-up. Each picture is checked at a few
// places; SPD_SCREENSHOT_DIR keeps the PNGs for a person to look at.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/game/match/HudFixture.h"

namespace hud_test {
namespace {

class HudScreens : public HudGame {
 protected:
  void SetUp() override {
    HarnessOptions o;
    o.video = true;
    o.audio = false;
    BattleSetup s;
    s.doubleBattle = true;
    Enter(s, o);
    game_.Call("window_set_size", {1920, 1080});
    game_.Step(2);
  }
  void Keep(const std::string& name) {
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    if (dir != nullptr) { EXPECT_TRUE(game_.Screenshot(std::string(dir) + "/" + name + ".png")); }
  }
  static int R(uint32_t c) { return c & 0xFF; }
  static int Gr(uint32_t c) { return (c >> 8) & 0xFF; }
  static int B(uint32_t c) { return (c >> 16) & 0xFF; }
  // The mean brightness (R + G + B) over a box.
  double Brightness(int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y <= y1; y += 20)
      for (int x = x0; x <= x1; x += 20, ++n) {
        const uint32_t c = game_.Pixel(x, y);
        sum += R(c) + Gr(c) + B(c);
      }
    return sum / n;
  }
  // Pixels in a box whose colour passes the test.
  // Each read goes to the frame target, so the grid is coarse.
  template <class Test>
  int CountIn(int x0, int y0, int x1, int y1, Test test, int step = 16) {
    int n = 0;
    for (int y = y0; y <= y1; y += step)
      for (int x = x0; x <= x1; x += step) n += test(game_.Pixel(x, y)) ? 1 : 0;
    return n;
  }
  // A GUI point's pixel in the frame, the picture kept in shape inside it.
  uint32_t GuiPixel(double gx, double gy) {
    const double scale = std::min(game_.FrameWidth() / 1920.0, game_.FrameHeight() / 1080.0);
    const double ox = (game_.FrameWidth() - 1920 * scale) / 2, oy = (game_.FrameHeight() - 1080 * scale) / 2;
    return game_.Pixel(static_cast<int>(ox + gx * scale), static_cast<int>(oy + gy * scale));
  }
  // The panels' place on screen: their room place less the parallax offset.
  double ScreenX(CInstance* i) { return Var(i, "x") - Var(i, "xx"); }
  double ScreenY(CInstance* i) { return Var(i, "y") - Var(i, "yy") - G("NewsBarY"); }
};

TEST_F(HudScreens, EveryPanelBarAndFlyerDuringABattle) {
  ASSERT_EQ(Count("objHUD_Blade1Spin"), 1);
  ASSERT_EQ(Count("objHUD_Blade2Spin"), 1);
  ASSERT_EQ(Count("objHUD_Blade3Spin"), 1);
  // The countdown's first part (the preview card settles), eight seconds left,
  // spin lost on both sides, the opponent's abilities firing.
  SetC("timer_startMatch", 200);
  SetC("matchTime", 8.3);
  // A card placed before the countdown was set left at once: placed afresh.
  game_.Call("instance_destroy", {game_.Object("objHUD_OppPreview")});
  game_.Create(game_.Object("objHUD_OppPreview"), 1560, 740, "HUD");
  Set(player_, "spinSpeed", Var(player_, "topSpin") * 0.8);
  Set(opps_[0], "spinSpeed", Var(opps_[0], "topSpin") * 0.55);
  Set(opps_[1], "spinSpeed", Var(opps_[1], "topSpin") * 0.3);
  for (int k = 0; k < 61; ++k) {  // one sample of the lag strips
    SetC("timer_startMatch", 200);
    game_.Step(1);
  }
  Set(player_, "spinSpeed", Var(player_, "topSpin") * 0.6);
  Set(Find("objHUD_Blade2Abilities"), "activate", 1);
  Set(Find("objHUD_Blade1Abilities"), "activate", 1);
  for (int i = 0; i < 4; ++i) Make(i % 2 ? "objEXP" : "objCoin", 1200, 1000);
  game_.Create(game_.Object("objStatChangeParticle"), 700, 950, -9999);
  CInstance* part = Make("objBladeGet", 960, 1080);
  Set(part, "sprite_index", game_.Call("asset_get_index", {Value("sprPart_ARing_3")}));
  for (int k = 0; k < 12; ++k) {
    SetC("timer_startMatch", 200);
    game_.Step(1);
  }
  Keep("hud_battle");
  // The player's bar: white fill at 60 % of 480 pixels and the orange-red strip
  // from there to the sampled 80 %.
  CInstance* bar = Find("objHUD_Blade1Spin");
  const int L = static_cast<int>(ScreenX(bar)), U = static_cast<int>(ScreenY(bar));
  auto white = [](uint32_t c) { return R(c) > 230 && Gr(c) > 230 && B(c) > 230; };
  auto alarm = [](uint32_t c) { return R(c) > 200 && Gr(c) < 120 && B(c) < 90; };
  EXPECT_GT(CountIn(L + 40, U + 36, L + 280, U + 46, white, 8), 20);
  EXPECT_GT(CountIn(L + 295, U + 36, L + 375, U + 46, alarm, 8), 10);
  EXPECT_EQ(CountIn(L + 400, U + 36, L + 470, U + 46, alarm, 8), 0);
  // The name tag's plate and the preview card are drawn.
  CInstance* tag = Find("objHUD_Blade2NameTag");
  EXPECT_FALSE(Text(tag, "nameText").empty());
  CInstance* card = Find("objHUD_OppPreview");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(Text(card, "nameText"), Text(tag, "nameText"));
  EXPECT_GT(Var(card, "ialpha"), 0.9);
}

// The tutorial hint waits for a held button: the battle under it is veiled and
// "hold" stands under the prompt, whiter than the veil around it.
TEST_F(HudScreens, TheTutorialHintVeilsTheBattleAndSaysToHold) {
  const double bowl = Brightness(420, 300, 700, 420);
  CInstance* hint = Make("objHUD_TutorialText", 960, 288);
  Set(hint, "text0", Value("Grab the power cube to charge your ability!"));
  game_.Step(20);
  Keep("hud_tutorial");
  EXPECT_LT(Brightness(420, 300, 700, 420), bowl - 10);
  // The line pulses between full and two thirds of white over the veiled bowl.
  auto light = [](uint32_t c) { return R(c) > 140 && Gr(c) > 140 && B(c) > 140; };
  EXPECT_GT(CountIn(700, 690, 1240, 720, light, 3), 20) << "the hold line under the prompt";
}

TEST_F(HudScreens, WinAndLosePopups) {
  const double bowl = Brightness(420, 300, 700, 420);
  Make("objHUD_Win", 960, 480);
  game_.Step(55);
  Keep("hud_win");
  // The veil darkens the picture; the word, doubled and tilted, is white.
  EXPECT_LT(Brightness(420, 300, 700, 420), bowl - 10);
  auto white = [](uint32_t c) { return R(c) > 235 && Gr(c) > 235 && B(c) > 235; };
  EXPECT_GT(CountIn(760, 380, 1160, 580, white, 8), 40);
  game_.Step(10);
  Make("objHUD_Lose", 960, 540);
  game_.Step(20);
  Keep("hud_lose");
  auto alarm = [](uint32_t c) { return R(c) > 200 && Gr(c) < 110 && B(c) < 90; };
  EXPECT_GT(CountIn(700, 440, 1220, 640, alarm), 40);
}

TEST_F(HudScreens, RewardPanelsCountAfterTheWin) {
  game_.SetGlobal("Funds", 120);
  game_.SetGlobal("PlayerExp", 2);
  SetC("startFunds", 120);
  SetC("startEXP", 2);
  SetC("startLevel", G("PlayerLevel"));
  Make("objHUD_FundsBattle", 68, 898);
  Make("objHUD_EXPBattle", 68, 898);
  game_.SetGlobal("AddToFunds", 45);
  game_.SetGlobal("AddToEXP", 1.5);
  SetC("timer_endMatch", 230);
  game_.Step(45);
  Keep("hud_rewards");
  CInstance* money = Find("objHUD_FundsBattle");
  EXPECT_NEAR(Var(money, "x"), 960, 5);
  EXPECT_GT(Var(money, "fundsCount"), 140);
  auto white = [](uint32_t c) { return R(c) > 235 && Gr(c) > 235 && B(c) > 235; };
  EXPECT_GT(CountIn(760, 600, 1160, 800, white), 40);
  EXPECT_GT(CountIn(760, 380, 1160, 560, white), 40);
}

// The opponent card is a picture of the challenger: above the paper band that
// carries the name the card shows the figure and its backdrop, not blank paper;
// the band under the name is paper, so the name reads on it.
TEST_F(HudScreens, TheOpponentCardShowsAChallengerAboveItsName) {
  game_.Call("instance_destroy", {game_.Object("objHUD_OppPreview")});
  CInstance* card = Make("objHUD_OppPreview", 1400, 740);
  for (int k = 0; k < 20; ++k) {  // settled, the countdown in its first part
    SetC("timer_startMatch", 200);
    game_.Step(1);
  }
  Keep("hud_card");
  ASSERT_GT(Var(card, "ialpha"), 0.9);
  const double cx = ScreenX(card), cy = ScreenY(card);
  const double w = Var(card, "sprite_width"), h = Var(card, "sprite_height");
  auto paper = [](uint32_t c) { return std::abs(R(c) - 0xf2) + std::abs(Gr(c) - 0xec) + std::abs(B(c) - 0xdc) < 60; };
  // The card's upper part, from inside its rim down to above the name band.
  int portrait = 0, n = 0;
  for (double y = cy - h / 2 + 16; y < cy - 40; y += 8)
    for (double x = cx - w / 2 + 24; x < cx + w / 2 - 24; x += 8, ++n) portrait += paper(GuiPixel(x, y)) ? 0 : 1;
  ASSERT_GT(n, 100);
  EXPECT_GT(portrait, n * 9 / 10) << "blank paper above the name";
  // The band under the name, left and right of it.
  int band = 0, m = 0;
  for (double y = cy - 18; y <= cy + 18; y += 6)
    for (double x : {cx - w / 2 + 30, cx - w / 2 + 60, cx + w / 2 - 60, cx + w / 2 - 30}) {
      band += paper(GuiPixel(x, y)) ? 1 : 0;
      ++m;
    }
  EXPECT_EQ(band, m) << "the name's band";
}

// The player's hurt frame is a thin rim along the window's sides: the money, the
// timer, the name tag and the spin bar near those sides look the same with it as
// without it. After an ability starts the same frame shows faintly white.
TEST_F(HudScreens, TheHurtFrameRimsTheWindowAndLeavesTheHudClear) {
  game_.SetGlobal("Inactive", 1000);  // the battle held still, the HUD settled as it is
  game_.Step(90);
  auto at = [&](double gx, double gy) { return GuiPixel(gx, gy); };
  struct Region {
    const char* what;
    int x0, y0, x1, y1;
  } regions[] = {{"money", 100, 90, 300, 180},     {"timer", 880, 50, 1040, 140},
                 {"name tag", 1460, 36, 1820, 104}, {"spin bar", 290, 990, 790, 1046}};
  auto shot = [&](double damage, double glow) {
    Set(player_, "damageFrames", damage);
    Set(player_, "timer_abilityGlow", glow);
    game_.Step(1);
    std::vector<uint32_t> px;
    for (const Region& r : regions)
      for (int y = r.y0; y <= r.y1; y += 6)
        for (int x = r.x0; x <= r.x1; x += 6) px.push_back(at(x, y));
    return px;
  };
  const std::vector<uint32_t> calm = shot(0, 0);
  const uint32_t calmEdge = at(4, 540);
  const std::vector<uint32_t> hurt = shot(60, 0);
  Keep("hud_hurt_frame");
  const uint32_t hurtEdge = at(4, 540), hurtCorner = at(1915, 1075);
  size_t i = 0;
  for (const Region& r : regions) {
    int changed = 0;
    for (int y = r.y0; y <= r.y1; y += 6)
      for (int x = r.x0; x <= r.x1; x += 6, ++i) {
        const uint32_t a = calm[i], b = hurt[i];
        changed += std::abs(R(a) - R(b)) + std::abs(Gr(a) - Gr(b)) + std::abs(B(a) - B(b)) > 60 ? 1 : 0;
      }
    EXPECT_EQ(changed, 0) << r.what << " under the hurt frame";
  }
  for (uint32_t c : {hurtEdge, hurtCorner}) {
    EXPECT_GT(R(c), 200);
    EXPECT_LT(Gr(c), 60);
    EXPECT_LT(B(c), 60);
  }
  EXPECT_LT(R(calmEdge), 120);
  // The ability's frame: brighter at the side, and grey-white, not red.
  shot(0, 170);
  const uint32_t glowEdge = at(4, 540);
  EXPECT_GT(R(glowEdge) + Gr(glowEdge) + B(glowEdge), R(calmEdge) + Gr(calmEdge) + B(calmEdge) + 15);
  EXPECT_LT(std::abs((R(glowEdge) - R(calmEdge)) - (Gr(glowEdge) - Gr(calmEdge))), 6) << "a white frame tints no colour";
}

TEST_F(HudScreens, LevelUpPopup) {
  Make("objHUD_LevelUp", 960, 476);
  game_.Step(30);
  Keep("hud_levelup");
  auto white = [](uint32_t c) { return R(c) > 235 && Gr(c) > 235 && B(c) > 235; };
  EXPECT_GT(CountIn(700, 380, 1220, 580, white), 20);
  EXPECT_EQ(Count("objStatParticle"), 3);
}

}  // namespace
}  // namespace hud_test
