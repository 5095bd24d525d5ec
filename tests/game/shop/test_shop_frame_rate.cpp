// A person's first click lands at any frame rate: the pointer brought to a
// button at a hand's pace (re-aimed at where the button is drawn every tenth
// of a second), a short pause, a click, and the button has acted, whether the
// game draws sixty frames a second or ten (a loaded machine).
#include <cmath>
#include <string>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class FirstClick : public ShopGame, public testing::WithParamInterface<int> {
 protected:
  int Frames(double seconds) const { return std::max(1, static_cast<int>(std::lround(seconds * 60 / GetParam()))); }
  void Wait(double seconds) { game_.Step(Frames(seconds)); }
  // A run in a 1920 x 1080 window at the test's frame rate, `page` open.
  void Start(double page) {
    HarnessOptions o;
    o.frameMultiple = GetParam();
    BootInWindow(1920, 1080, o);
    Enter(100, page, o);
  }
  // The drawn centre of a button, plus `dy` below it (window pixels are the
  // GUI's at 1920 x 1080).
  void Drawn(CInstance* b, double dy, double* x, double* y) {
    *x = Var(b, "x") - Var(b, "xx");
    *y = Var(b, "y") - Var(b, "yy") + dy;
  }
  // From (fromX, fromY), half a second to the button, re-aimed every tenth of
  // a second at where it is drawn then; a fifth of a second's pause; pressed a
  // tenth of a second and let go.
  void ClickAtAHandsPace(CInstance* b, double dy, double fromX, double fromY, double pause = 0.2, double hold = 0.1) {
    game_.MouseMove(static_cast<int>(fromX), static_cast<int>(fromY));
    Wait(1);
    for (int i = 1; i <= 5; ++i) {
      double x, y;
      Drawn(b, dy, &x, &y);
      game_.MouseMove(static_cast<int>(fromX + (x - fromX) * i / 5), static_cast<int>(fromY + (y - fromY) * i / 5));
      Wait(0.1);
    }
    if (pause > 0) Wait(pause);
    game_.MouseButton(1, true);
    if (hold > 0) Wait(hold);
    game_.MouseButton(1, false);
    Wait(0.2);
  }
};

// The customisation page opens on the first click on the top, and on its
// caption under it, from wherever the pointer was; and closes again the same way.
TEST_P(FirstClick, TheTopAndItsCaptionOpenAndCloseThePage) {
  Start(0);
  CInstance* p = Find("objHUD_BladePreview");
  ASSERT_NE(p, nullptr);
  const struct {
    double dy;
    double fromX, fromY, pause, hold;
    const char* what;
  } cases[] = {{0, 1700, 300, 0.2, 0.1, "the top, from the top right"},
               {0, 200, 600, 0.2, 0.1, "the top, from the left"},
               {0, 1700, 200, 0, 0.1, "the top, clicked on arriving"},
               {0, 200, 200, 0, 0, "the top, a quick click on arriving"},
               {70, 1700, 300, 0.2, 0.1, "the caption, from the top right"},
               {70, 300, 400, 0.2, 0.1, "the caption, from the top left"},
               {92, 1200, 300, 0.2, 0.1, "the caption's lower edge"}};
  for (const auto& c : cases) {
    for (double want : {2.0, 0.0}) {
      ClickAtAHandsPace(p, c.dy, c.fromX, c.fromY, c.pause, c.hold);
      EXPECT_EQ(G("MenuNum"), want) << c.what << " at " << 60 / GetParam() << " frames a second";
      game_.SetGlobal("MenuNum", want);
      Wait(0.5);
    }
  }
}

// Back from the shop, the top fades in and takes a click a third of a second
// later at any frame rate; a pointer that rested half a second on a button is
// where the button answers, at ten frames a second as at sixty.
TEST_P(FirstClick, TheTopTakesAClickSoonAfterTheShopCloses) {
  Start(1);
  CInstance* p = Find("objHUD_BladePreview");
  ASSERT_NE(p, nullptr);
  // The pointer on the top's place, where it is drawn once it has stopped
  // leaning from a far pointer.
  const double x = Var(p, "x"), y = Var(p, "y");
  game_.MouseMove(static_cast<int>(x), static_cast<int>(y));
  Wait(1);
  EXPECT_LT(Var(p, "image_alpha"), 0.1) << "hidden under the shop's page";
  game_.SetGlobal("MenuNum", 0);
  Wait(0.6);
  EXPECT_NEAR(Var(p, "aimX"), Var(p, "x") - Var(p, "xx"), 1) << "the rested pointer's aim";
  EXPECT_GE(Var(p, "image_alpha"), 0.9);
  game_.MouseButton(1, true);
  Wait(0.05);
  game_.MouseButton(1, false);
  Wait(0.1);
  EXPECT_EQ(G("MenuNum"), 2) << "alpha " << Var(p, "image_alpha") << ", hover " << Var(p, "hover");
}

INSTANTIATE_TEST_SUITE_P(FrameRates, FirstClick, testing::Values(1, 6),
                         [](const auto& info) { return std::to_string(60 / info.param) + "fps"; });

}  // namespace
}  // namespace shop_test
