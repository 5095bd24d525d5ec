// A player's first click on a menu button: the hand rests somewhere, the player
// looks where the button is drawn, moves the mouse there at a person's pace in
// one go (no second look on the way) and clicks once. The buttons lean away
// from a far cursor and swing back as it comes, so without more the hand lands
// where the button no longer is; the click must still take the button, and a
// click beside it, after the hand has rested there, must not.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

constexpr double kPace = 24;  // GUI pixels a frame: 1440 a second

class FirstClick : public MenusTest {
 protected:
  HarnessOptions Options() const override {
    HarnessOptions o;
    o.beforeFirstRoom = [this] { const_cast<GameHarness&>(h_).RecordCalls({"audio_play_sound"}); };
    return o;
  }
  int ClickSounds() {
    int n = 0;
    for (const RecordedCall& c : h_.Calls())
      if (c.name == "audio_play_sound" && !c.args.empty() && c.args[0].Real() == 22) ++n;
    return n;
  }
  // The hand from (x, y) in a straight line at a person's pace to `to`.
  void Move(double x, double y, double toX, double toY) {
    const double d = std::hypot(toX - x, toY - y);
    const int frames = static_cast<int>(std::ceil(d / kPace));
    for (int i = 1; i <= frames; ++i) {
      Point(x + (toX - x) * i / frames, y + (toY - y) * i / frames);
      h_.Step(1);
    }
  }
  // A person's click once the hand has arrived: a fifth of a second later.
  void ClickHere() {
    h_.Step(12);
    h_.MouseButton(1, true);
    h_.Step(1);
    h_.MouseButton(1, false);
    h_.Step(1);
  }
};

TEST_F(FirstClick, AHandSentOnceToWhereTheButtonIsDrawnTakesItWithOneClick) {
  struct Case {
    int room;
    const char* button;
    double fromX, fromY;  // where the hand rests first
  } cases[] = {
      {rmMainMenu, "objMENU_NewGame", 960, 540},    // the window's middle
      {rmMainMenu, "objMENU_NewGame", 1900, 1060},  // the far corner: the strongest lean
      {rmMainMenu, "objMENU_OpenUnlocks", 1700, 100},
      {rmMainMenu, "objMENU_OpenSettings", 1800, 600},
      {rmRunEnd, "objMENU_Restart", 20, 20},
      {rmSettings, "objMENU_CloseSettings", 20, 1060},
      {rmPauseMenu, "objMENU_EndRun", 1900, 20},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.button) + " from " + std::to_string(int(c.fromX)) + "," +
                             std::to_string(int(c.fromY));
    Enter(rmCredits);
    h_.Step(2);
    Enter(c.room);
    Point(c.fromX, c.fromY);
    h_.Step(60);
    CInstance* b = h_.Find(c.button);
    ASSERT_NE(b, nullptr) << what;
    ASSERT_GE(h_.VarReal(b, "image_alpha"), 0.9) << what;
    const double x = DrawnX(b), y = DrawnY(b);
    const int before = ClickSounds();
    Move(c.fromX, c.fromY, x, y);
    ClickHere();
    EXPECT_TRUE(ClickSounds() > before || h_.Room() != c.room) << what << ": the first click missed";
  }
}

TEST_F(FirstClick, AClickBesideTheButtonAfterTheHandHasRestedTakesNothing) {
  Enter(rmMainMenu);
  Point(1900, 1060);
  h_.Step(60);
  CInstance* b = h_.Find("objMENU_NewGame");
  ASSERT_NE(b, nullptr);
  const double x = DrawnX(b);
  const double px = h_.VarReal(b, "x"), py = h_.VarReal(b, "y");
  // Right of the button's place, clear of its ring, and resting there long
  // enough for the player to see where it stands now.
  Move(1900, 1060, px + 150, py);
  h_.Step(45);
  EXPECT_EQ(h_.VarReal(b, "hover"), 0);
  ClickHere();
  // Where it was drawn while the hand rested in the corner is on it still
  // (the lean is a few pixels); below it, clear of its ring by more than a
  // lean, a click takes nothing.
  const double ring = h_.VarReal(b, "circRad");
  Move(px + 150, py, x, py + ring + 30);
  h_.Step(45);
  EXPECT_EQ(h_.VarReal(b, "hover"), 0);
  ClickHere();
  EXPECT_EQ(h_.Room(), rmMainMenu);
}

// Wherever the cursor is, a button leans from its place by a few pixels only
// (the lean grows with the cursor's distance near the button and eases off
// toward 12): from across the window a strong one leant 60 to 150 pixels, more
// than its ring's radius. The modifier switches and episode cards alike.
TEST_F(FirstClick, AButtonLeansAFewPixelsFromItsPlaceWhereverTheCursorIs) {
  struct Case {
    int room;
    const char* button;
  } cases[] = {
      {rmMainMenu, "objMENU_NewGame"},      {rmMainMenu, "objMENU_QuitGame"},          {rmRunEnd, "objMENU_Restart"},
      {rmSettings, "objMENU_CloseSettings"}, {rmModifiers, "objUNLOCK_DoubleBattles"}, {rmModifiers, "objUNLOCKS_NewGame"},
      {rmModifiers, "objMODIFIER_EpisodeParent"},
  };
  const double corners[][2] = {{0, 0}, {1919, 0}, {0, 1079}, {1919, 1079}};
  for (const Case& c : cases) {
    Enter(rmCredits);
    h_.Step(2);
    Enter(c.room);
    double most = 0;
    for (const auto& at : corners) {
      Point(at[0], at[1]);
      h_.Step(90);
      CInstance* b = h_.Find(c.button);
      ASSERT_NE(b, nullptr) << c.button;
      most = std::max({most, std::abs(h_.VarReal(b, "xx")), std::abs(h_.VarReal(b, "yy"))});
    }
    EXPECT_GT(most, 2) << c.button << " no longer leans at all";
    EXPECT_LE(most, 12) << c.button << " leans " << most << " pixels from its place";
  }
}

}  // namespace
}  // namespace menus_test
