// A page over the hub closed, the hub is in play at once: a player who leaves
// the shop or the customisation page and clicks a lit node straight away gets
// the node's click, as quick a click as a person makes (pressed in the next
// frame, released two frames later).
#include <cmath>
#include <ostream>
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

struct Page {
  const char* name;
  double menuNum;
  const char* closer;
};
void PrintTo(const Page& p, std::ostream* os) { *os << p.name; }

class HubAfterAPage : public HubGame, public testing::WithParamInterface<Page> {
 protected:
  // Where an instance stands on the GUI layer (the window, 1920 by 1080 here).
  void Gui(CInstance* n, double& gx, double& gy) {
    const Value p = game_.Call("world_to_gui_space", {Var(n, "x"), Var(n, "y"), game_.Call("view_get_camera", {0})});
    gx = game_.Call("variable_struct_get", {p, Value("x")}).Real();
    gy = game_.Call("variable_struct_get", {p, Value("y")}).Real();
  }
  // A person's click where the cursor is: down one frame, up two frames later.
  void Click() {
    game_.MouseButton(1, true);
    game_.Step(2);
    game_.MouseButton(1, false);
    game_.Step(1);
  }
  // Moves the cursor onto a menu element (drawn where its parallax leaves it)
  // until it lights under it.
  bool Aim(CInstance* e) {
    for (int f = 0; f < 120; ++f) {
      game_.MouseMove(static_cast<int>(Var(e, "x") - Var(e, "xx")), static_cast<int>(Var(e, "y") - Var(e, "yy")));
      game_.Step(1);
      if (Var(e, "hover") == 1) return true;
    }
    return false;
  }
};

TEST_P(HubAfterAPage, ANodeClickedAtOnceAfterThePageClosesIsClicked) {
  const Page& page = GetParam();
  Boot();
  game_.Call("window_set_size", {1920, 1080});
  game_.Step(2);
  {
    Visit v;
    Enter(v);
    CInstance* camera = Find("objCamera_Map");
    ASSERT_NE(camera, nullptr);
    game_.SetVar(camera, "camRotSpeedMax", 0);
    // A lit node on the near side, in the middle of the screen: the level purchase.
    CInstance* node = Find("objMAP_BuyLevel");
    ASSERT_NE(node, nullptr);
    double nx = 0, ny = 0;
    bool near = false;
    for (int angle = 0; angle < 360 && !near; angle += 10) {
      game_.SetGlobal("z", angle);
      game_.MouseMove(960, 700);
      game_.Step(30);
      Gui(node, nx, ny);
      near = ny > 620 && ny < 900 && nx > 500 && nx < 1420 && Var(node, "active") == 1;
    }
    ASSERT_TRUE(near) << "no view shows the node near the middle: " << nx << "," << ny << " active " << Var(node, "active")
                      << " Inactive " << G("Inactive") << " MenuNum " << G("MenuNum");
    const double level = G("PlayerLevel");
    game_.SetGlobal("Funds", 100000);
    game_.SetGlobal("MenuNum", page.menuNum);
    game_.Step(60);
    CInstance* closer = Find(page.closer);
    ASSERT_NE(closer, nullptr);
    ASSERT_TRUE(Aim(closer)) << "the page's closing button does not light under the cursor";
    Click();
    ASSERT_EQ(G("MenuNum"), 0) << "the page did not close";
    // Straight to the node and click.
    Gui(node, nx, ny);
    game_.MouseMove(static_cast<int>(nx), static_cast<int>(ny));
    Click();
    EXPECT_EQ(G("PlayerLevel"), level + 1) << "the click on the node right after " << page.name << " closed was lost";
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, HubAfterAPage,
                         testing::Values(Page{"the shop", 1, "objMENU_ReturnToMap"},
                                         Page{"the customisation page", 2, "objHUD_BladePreview"}),
                         [](const testing::TestParamInfo<Page>& i) { return i.param.menuNum == 1 ? "Shop" : "Customisation"; });

}  // namespace
}  // namespace hub_test
