// The battle tutorial's hints and the result: once the match is decided no hint
// is shown, so the win or loss is seen and the end pause runs to the hub; the
// copies of a hint dim the battle once.
#include <cmath>

#include "tests/game/match/MatchFixture.h"

namespace match_test {
namespace {

constexpr int kRmMapRoom = kRmMap;

class Tutorial : public MatchGame {};

// A loss with the tutorial at the first cube's hint (the cube came in the step
// the player's top went out, its hint with it), at the second hint (no cube in
// the bowl) or at the third (the opponent still runs into the knocked-out top):
// the loss popup is not covered, the tutorial stays where it was for the next
// battle, and the game goes back to the hub after the end pause.
TEST_F(Tutorial, NoHintCoversALoss) {
  for (double step : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(step);
    Visit v;
    v.tutorial = step;
    v.powerupMax = 9999;
    Enter(v);
    Launched();
    CInstance* p = Player();
    CInstance* o = Opponent();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(o, nullptr);
    for (CInstance* t : {p, o}) {
      Set(t, "timer_spawnIFrames", 0);
      Set(t, "collideWithOpp", 1);
    }
    // Ahead of the second hint (it comes whenever no cube lies in the bowl).
    game_.Create(Obj("objPowerUp"), 200, 200, "Instances");
    ASSERT_EQ(Count("objHUD_TutorialText"), step == 1 ? 1 : 0);
    Set(p, "spinSpeed", 0);
    game_.Step(1);
    ASSERT_EQ(C("winner"), 2);
    game_.Call("instance_destroy", {Obj("objPowerUp")});
    int hints = 0, loseFrames = 0, frames = 0;
    while (game_.Room() == kRmArena && frames < 900) {
      // The opponent grinds into the still top, contact after contact.
      Set(o, "x", Var(p, "x") + 20);
      Set(o, "y", Var(p, "y"));
      Set(o, "xspeed", -12);
      game_.Step(1);
      ++frames;
      if (Count("objHUD_TutorialText") > 0) ++hints;
      if (Count("objHUD_Lose") > 0) ++loseFrames;
    }
    EXPECT_EQ(hints, 0);
    EXPECT_GE(loseFrames, 55);
    EXPECT_EQ(game_.Room(), kRmMapRoom);
    EXPECT_LT(frames, 450);
    EXPECT_DOUBLE_EQ(G("Tutorial"), step);
  }
}

// A hint holds the battle and its clock still while it waits to be read, at 60
// frames a second and at 10 or fewer, where a frame lasts as long as the freeze
// the hint renews in it.
TEST_F(Tutorial, AHintHoldsTheBattleAtAnyFrameRate) {
  for (int multiple : {1, 6, 8}) {
    SCOPED_TRACE(multiple);
    game_.Stop();
    HarnessOptions o;
    o.frameMultiple = multiple;
    Visit v;
    v.tutorial = 1;
    v.powerupMax = 9999;
    Enter(v, o);
    Launched();
    game_.Step(2);
    game_.Create(Obj("objPowerUp"), 200, 200, "Instances");
    ASSERT_EQ(Count("objHUD_TutorialText"), 1);
    game_.Step(2);
    CInstance* p = Player();
    CInstance* c = Opponent();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(c, nullptr);
    const double time = C("matchTime"), px = Var(p, "x"), cx = Var(c, "x"), spin = Var(c, "spinSpeed");
    game_.Step(12);
    EXPECT_EQ(Count("objHUD_TutorialText"), 1);
    EXPECT_DOUBLE_EQ(C("matchTime"), time);
    EXPECT_DOUBLE_EQ(Var(p, "x"), px);
    EXPECT_DOUBLE_EQ(Var(c, "x"), cx);
    EXPECT_DOUBLE_EQ(Var(c, "spinSpeed"), spin);
  }
}

// The hint of the first hit says whose spin a hit costs: the possessive in
// English, the tops named where the sentence alone left them to be guessed.
TEST_F(Tutorial, TheHitHintNamesWhoseSpinItCosts) {
  Enter(Visit{});
  const struct {
    int language;
    const char* part;
  } cases[] = {{0, "both tops' spin"}, {2, "entrambe le trottole"}, {6, "\xD0\xBE\xD0\xB1\xD0\xBE\xD0\xB8\xD1\x85 \xD0\xB2\xD0\xBE\xD0\xBB\xD1\x87\xD0\xBA\xD0\xBE\xD0\xB2"}};
  for (const auto& c : cases) {
    game_.Call("SetLanguage", {c.language});
    EXPECT_NE(Loc("tut3").find(c.part), std::string::npos) << c.language << ": " << Loc("tut3");
  }
  game_.Call("SetLanguage", {0});
}

// Every contact while the tutorial is at the hit hint makes a hint (each top's
// step makes one), and a hint dims the battle under it while it waits: copies
// made together, and copies made later, dim it once, as one hint does. The
// copies go together when the button is held.
TEST_F(Tutorial, CopiesOfTheHitHintDimTheBattleOnce) {
  HarnessOptions o;
  o.video = true;
  o.audio = false;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  Visit v;
  v.tutorial = 3;
  v.powerupMax = 9999;
  Enter(v, o);
  Launched();
  game_.Step(2);
  CInstance* p = Player();
  CInstance* c = Opponent();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(c, nullptr);
  // The mean brightness of the picture's top band (the bowl's far side and the
  // room around it, away from the hint's text and the tops).
  auto band = [&] {
    int w = 0, h = 0;
    const std::vector<uint32_t> px = game_.FramePixels(&w, &h);
    double sum = 0;
    int n = 0;
    for (int y = 160; y < 200; y += 4)
      for (int x = 40; x < w - 40; x += 16, ++n) {
        const uint32_t q = px[static_cast<size_t>(y) * w + x];
        sum += (q & 0xFF) + ((q >> 8) & 0xFF) + ((q >> 16) & 0xFF);
      }
    return sum / n;
  };
  const double clear = band();
  // The tops meet, side by side, running into each other.
  for (CInstance* t : {p, c}) {
    Set(t, "timer_spawnIFrames", 0);
    Set(t, "collideWithOpp", 1);
    Set(t, "y", 1080);
    Set(t, "image_xscale", Var(t, "image_xscaleTar"));
    Set(t, "image_yscale", Var(t, "image_yscaleTar"));
  }
  Set(p, "x", 930);
  Set(c, "x", 990);
  Set(p, "xspeed", 10);
  Set(c, "xspeed", -10);
  int frames = 0;
  while (Count("objHUD_TutorialText") == 0 && frames++ < 30) game_.Step(1);
  ASSERT_GT(Count("objHUD_TutorialText"), 0);
  game_.Step(10);
  // A later copy, as a contact in the next step would make it.
  CInstance* later = game_.Create(Obj("objHUD_TutorialText"), 960, 288, "HUD");
  game_.SetVar(later, "text0", Value(Loc("tut3")));
  game_.Step(10);
  const int copies = Count("objHUD_TutorialText");
  ASSERT_GE(copies, 2);
  const double many = band();
  // One hint alone.
  for (int k = copies - 1; k > 0; --k) game_.Call("instance_destroy", {GameHarness::Id(game_.Find("objHUD_TutorialText", k))});
  ASSERT_EQ(Count("objHUD_TutorialText"), 1);
  game_.Step(2);
  const double one = band();
  EXPECT_LT(one, clear - 20) << "one hint dims the battle";
  EXPECT_NEAR(many, one, 3) << copies << " copies: " << many << " against one hint's " << one << ", " << clear << " clear";
  // Held, the copies go together and the battle comes out from under the veil
  // (the tops apart: a contact in the few steps between the freeze's end and
  // the hints' going would make the hint again).
  game_.Create(Obj("objHUD_TutorialText"), 960, 288, "HUD");
  Set(p, "x", 760);
  Set(c, "x", 1160);
  game_.MouseButton(1, true);
  game_.Step(40);
  game_.MouseButton(1, false);
  game_.Step(80);
  EXPECT_EQ(Count("objHUD_TutorialText"), 0);
  EXPECT_GT(band(), one + 20);
}

// The second hint comes with the next battle's launch countdown, while the card
// that introduces the opponent stands: in every language, at both window sizes
// and with the pointer anywhere across the window (both drift against it), the
// hint's hold line and the dark plate under it stay clear of the card, its
// shadow and its tilt.
TEST_F(Tutorial, TheHoldLineAndTheOpponentCardStandApart) {
  Boot();
  game_.RecordTexts(true);
  for (int width : {1280, 1920}) {
    game_.Call("window_set_size", {width, width * 9 / 16});
    game_.Step(1);
    const double k = width / 1920.0;
    for (int language = 0; language < 12; ++language) {
      for (double pointer : {0.02, 0.5, 0.98}) {
        SCOPED_TRACE(testing::Message() << width << " language " << language << " pointer " << pointer);
        game_.Call("SetLanguage", {language});
        Visit v;
        v.tutorial = 2;
        Enter(v);
        game_.MouseMove(static_cast<int>(width * pointer), width * 9 / 32);
        game_.Step(40);
        CInstance* card = game_.Find("objHUD_OppPreview");
        ASSERT_NE(card, nullptr);
        ASSERT_EQ(Count("objHUD_TutorialText"), 1);
        ASSERT_GT(C("timer_startMatch"), C("startMatchPauseTime") / 4) << "the card is still up";
        // The card's reach in GUI pixels: half its size turned by its tilt, and
        // its shadow 5 pixels to the left.
        const double a = std::fabs(Var(card, "image_angle")) * M_PI / 180;
        const double hw = Var(card, "sprite_width") / 2, hh = Var(card, "sprite_height") / 2;
        const double reachX = hw * std::cos(a) + hh * std::sin(a);
        const double cx = Var(card, "x") - Var(card, "xx"), cy = Var(card, "y") - Var(card, "yy") - G("NewsBarY");
        const double left = (cx - reachX - 5) * k, top = (cy - hw * std::sin(a) - hh * std::cos(a)) * k;
        const std::string hold = Loc("tutHold");
        int lines = 0;
        for (const TextRecord& t : game_.Texts()) {
          if (t.frame != game_.Frame() || hold.find(t.text) == std::string::npos || t.text.size() < 3) continue;
          ++lines;
          // The plate reaches 32 GUI pixels past the line's ends.
          const double plateRight = t.right + 32 * k;
          EXPECT_TRUE(plateRight < left || t.bottom < top)
              << "\"" << t.text << "\" and its plate end at " << plateRight << ", the card starts at " << left;
        }
        EXPECT_GT(lines, 0);
        game_.ClearTexts();
      }
    }
  }
  game_.Call("SetLanguage", {0});
}

}  // namespace
}  // namespace match_test
