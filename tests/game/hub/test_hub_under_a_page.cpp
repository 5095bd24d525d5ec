// The hub stands still under a menu page: from the first frame the pause blur
// shows, every frame draws the room beneath it with the same calls and the same
// instances, so the blur made that first frame serves every later one. Only the
// walker keeps turning to the cursor, stepping and laying its trail at its feet
// (it does not move, so what the held blur shows of it is where it stands).
// Closed again, the hub moves on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

class HubUnderAPage : public HubGame {
 protected:
  // The room's own drawing of the last frame: the recorded calls before the
  // blur's composite (its camera) and the GUI pass.
  std::vector<std::string> RoomDrawing() {
    std::vector<std::string> out;
    const int64_t frame = game_.Frame();
    for (const game_test::RecordedCall& c : game_.Calls()) {
      if (c.frame != frame) continue;
      if (c.name == "camera_apply") break;
      std::string line = c.name + "(";
      for (const Value& a : c.args) line += a.Describe() + ",";
      out.push_back(line + ")");
    }
    return out;
  }
  // What the runner draws of the instances that draw themselves (the flakes).
  std::map<int32_t, std::string> Flakes() {
    std::map<int32_t, std::string> out;
    for (CInstance* i : game_.All(game_.Object("objHoverParticle"))) {
      std::string s;
      for (const char* n : {"x", "y", "image_index", "image_xscale", "image_yscale", "image_alpha", "depth"})
        s += game_.Var(i, n).Describe() + " ";
      out[GameHarness::Id(i)] = s;
    }
    return out;
  }
};

TEST_F(HubUnderAPage, NothingBeneathTheShopPageMovesUntilItCloses) {
  Visit v;
  v.period = 0;  // the morning: the incense burns
  Enter(v);
  // Walking and turning towards the left edge: a trail, flakes, wandering people.
  game_.MouseMove(96, 300);
  game_.Step(120);
  ASSERT_GT(game_.Count("objMAP_NPCParent"), 0);
  ASSERT_GT(game_.Count("objMAP_Incense"), 0);
  ASSERT_GT(game_.Count("objBladeTrail"), 0);
  CInstance* shop = Find("objMAP_Shop");
  ASSERT_NE(shop, nullptr);
  CInstance* walker = Find("objMapPlayer");
  std::vector<std::string> names = {"camera_apply"};
  for (int32_t i = 0; i < g_BuiltinCount; ++i)
    if (const char* n = g_BuiltinFunctions[i].name; n != nullptr && std::string(n).rfind("draw_", 0) == 0)
      names.emplace_back(n);
  game_.RecordCalls(names);
  UserEvent(shop, 1);
  game_.MouseMove(860, 380);
  // The walker and its trail are left out of the drawing compared below.
  game_.SetVar(walker, "visible", 0);
  game_.Call("object_set_visible", {game_.Object("objBladeTrail"), 0});
  for (CInstance* t : game_.All(game_.Object("objBladeTrail"))) game_.SetVar(t, "visible", 0);
  const double wx = Var(walker, "x"), wy = Var(walker, "y");
  ASSERT_TRUE(game_.RunUntil([&] { return game_.Call("layer_get_visible", {"shd_PauseBlur"}).Real() > 0.5; }, 10));
  // The first frame drawn under the blur, with the page still fading in.
  game_.Step(1);
  const std::vector<std::string> first = RoomDrawing();
  const std::map<int32_t, std::string> flakes = Flakes();
  ASSERT_GT(first.size(), 100u);
  for (int frame = 1; frame <= 150; ++frame) {
    game_.ClearCalls();
    // The cursor goes over the page's buttons as a player's does.
    game_.MouseMove(500 + 6 * frame, 380 + (frame % 40) * 5);
    game_.Step(1);
    ASSERT_EQ(RoomDrawing(), first) << "frame " << frame << " under the page";
    ASSERT_EQ(Flakes(), flakes) << "frame " << frame << " under the page";
  }
  // The walker stayed, turned to the cursor on the right and kept stepping.
  EXPECT_DOUBLE_EQ(Var(walker, "x"), wx);
  EXPECT_DOUBLE_EQ(Var(walker, "y"), wy);
  EXPECT_DOUBLE_EQ(Var(walker, "image_xscale"), -5);
  EXPECT_GT(Var(walker, "image_speed"), 0.05);
  EXPECT_GT(game_.Count("objBladeTrail"), 0);
  // Closed: the walker walks on and the picture beneath changes again.
  game_.SetVar(walker, "visible", 1);
  game_.SetGlobal("MenuNum", 0);
  const double x = Var(walker, "x");
  game_.Step(30);
  game_.ClearCalls();
  game_.Step(1);
  EXPECT_NE(RoomDrawing(), first);
  EXPECT_NE(Var(walker, "x"), x);
}

}  // namespace
}  // namespace hub_test

namespace hub_test {
namespace {

// The steepest step of brightness between neighbouring pixels in a box of the
// window: a sharp figure's outline makes a large one, a blurred one none. Given
// a second picture, the step is that of the difference between the two: what
// changed from one to the other, whatever else the box holds.
int Steepest(GameHarness& g, int left, int top, int right, int bottom, const std::vector<uint32_t>* before = nullptr) {
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = g.FramePixels(&w, &h);
  if (right + 1 > w || bottom + 1 > h) return -1;
  if (before != nullptr && before->size() != pixels.size()) return -1;
  auto lum1 = [&](const std::vector<uint32_t>& p, int x, int y) {
    const uint32_t c = p[static_cast<size_t>(y) * w + x];
    return static_cast<int>((c & 0xFF) * 2 + ((c >> 8) & 0xFF) * 5 + ((c >> 16) & 0xFF)) / 8;
  };
  auto lum = [&](int x, int y) { return lum1(pixels, x, y) - (before != nullptr ? lum1(*before, x, y) : 0); };
  int most = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const int here = lum(x, y);
      most = std::max({most, std::abs(here - lum(x + 1, y)), std::abs(here - lum(x, y + 1))});
    }
  return most;
}

// The walker goes on stepping under the customisation page, but the page's
// blur covers it: hiding it changes nothing sharp where it stands, whatever of
// the page lies there (the figure on the page beside the part stack is the
// page's own portrait of the player).
TEST_F(HubUnderAPage, TheWalkerIsBlurredUnderTheCustomisationPage) {
  HarnessOptions o;
  o.video = true;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  game_.Step(2);
  Visit v;
  Enter(v);
  // The walker walks to the cursor and stands there.
  game_.MouseMove(1110, 660);
  game_.Step(150);
  CInstance* walker = Find("objMapPlayer");
  ASSERT_NE(walker, nullptr);
  const int left = 1080, top = 520, right = 1140, bottom = 650;
  // The cursor's own sprite leaves the box; the walker's outline stays in it.
  game_.MouseMove(1500, 300);
  game_.Step(1);
  const int sharp = Steepest(game_, left, top, right, bottom);
  game_.MouseMove(1110, 660);
  game_.Step(30);
  game_.Call("event_user", {1}, Find("objHUD_BladePreview"));
  game_.MouseMove(1500, 300);
  game_.Step(40);
  ASSERT_EQ(G("MenuNum"), 2);
  int w = 0, h = 0;
  const std::vector<uint32_t> withWalker = game_.FramePixels(&w, &h);
  game_.SetVar(walker, "visible", 0);
  game_.Step(1);
  const int underPage = Steepest(game_, left, top, right, bottom, &withWalker);
  game_.SetVar(walker, "visible", 1);
  std::printf("steepest step where the walker stands: %d on the free hub, %d of its change under the page\n", sharp,
              underPage);
  EXPECT_GT(sharp, 60) << "the walker's outline stands out on the free hub";
  EXPECT_LT(underPage * 4, sharp) << "the walker is drawn sharp over the page: steepest step " << underPage
                                  << " against " << sharp << " on the free hub";
  // It still steps while the page is open.
  EXPECT_GT(Var(walker, "image_speed"), 0.5);
}

}  // namespace
}  // namespace hub_test

namespace hub_test {
namespace {

// Wherever the walker can stand, the page's blur lies over it: walked to the
// fence with the cursor low (the view at its tallest, the walker as deep in
// the picture as it comes), it is drawn before the blur, which covers
// everything drawn before it.
TEST_F(HubUnderAPage, TheBlurLiesOverTheWalkerWhereverItStands) {
  Visit v;
  Enter(v);
  CInstance* walker = Find("objMapPlayer");
  ASSERT_NE(walker, nullptr);
  // The view is kept from turning where the cursor would turn it.
  game_.SetVar(Find("objCamera_Map"), "camRotSpeedMax", 0);
  const double blur = game_.Call("layer_get_depth", {Value("shd_PauseBlur")}).Real();
  double deepest = 0;
  for (auto [mx, my] : {std::pair{960, 1070}, {100, 1070}, {1820, 1070}, {960, 540}}) {
    SCOPED_TRACE(testing::Message() << "cursor at " << mx << "," << my);
    game_.MouseMove(mx, my);
    game_.Step(360);
    game_.SetGlobal("MenuNum", 2);
    game_.Step(2);
    const double depth = Var(walker, "depth");
    deepest = std::min(deepest, depth);
    EXPECT_GT(depth, blur) << "the walker is drawn after the page's blur, sharp over the page";
    game_.SetGlobal("MenuNum", 0);
    game_.Step(2);
  }
  // The walker did come to the view's foot, below its middle.
  EXPECT_LT(deepest, -2100);
}

}  // namespace
}  // namespace hub_test
