// What a player sees of the customisation page: the preview's caption stands
// over the stack it names, each stat chip shows its value beside its icon, and
// the hub under an open page is blurred whole, the walker at the view's foot
// included, so nothing of it stands sharp over the page.
#include <cmath>
#include <string>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class PagesLook : public ShopGame {
 protected:
  void SetStat(const Value& part, const char* stat, double value) {
    game_.Call("variable_struct_set", {part, Value(stat), value});
  }
};

// The caption strip and its text are drawn after the last slice of the stack:
// the parts, drawn at 2.5 times and more, reach below the caption's place.
TEST_F(PagesLook, PreviewCaptionIsDrawnOverTheStack) {
  BootInWindow(1920, 1080, true);
  Enter(100, 0);
  CInstance* p = Find("objHUD_BladePreview");
  ASSERT_NE(p, nullptr);
  const double ring = game_.Global("ActivePart")[2].Member("sprite").Real();
  for (int page : {0, 2}) {
    SCOPED_TRACE(page);
    if (page == 2) UserEvent(p, 1);
    game_.Step(10);
    game_.RecordCalls({"draw_sprite_ext"});
    game_.RecordTexts(true);
    game_.ClearCalls();
    game_.ClearTexts();
    game_.Step(1);
    const double x = Var(p, "x") - Var(p, "xx"), y = Var(p, "y") - Var(p, "yy");
    // The open page spreads the parts up and to the left of the button.
    int lastSlice = -1, strip = -1, i = 0;
    for (const auto& c : game_.Calls()) {
      if (c.frame == game_.Frame() && c.args.size() >= 7 && std::fabs(c.args[2].Real() - x) < 200) {
        if (c.args[0].Real() == ring) lastSlice = i;
        if (c.args[0].Real() == 251 && std::fabs(c.args[3].Real() - (y + 70)) < 1) strip = i;
      }
      ++i;
    }
    ASSERT_GE(lastSlice, 0) << "the attack ring's slices";
    ASSERT_GE(strip, 0) << "the caption strip";
    EXPECT_GT(strip, lastSlice) << "the caption strip is drawn before the stack's top slice";
    const std::string label = Text(p, "label");
    bool drawn = false;
    for (const auto& t : game_.Texts()) drawn = drawn || (t.frame == game_.Frame() && t.text == label);
    EXPECT_TRUE(drawn) << label;
  }
}

// A chip's value stands right of its icon on its tab, in the tab's colour:
// green for a high stat, red for a low one, slate for an ordinary one. The
// equipped spin tip is made high in spin and low in balance for the picture.
TEST_F(PagesLook, StatChipsShowTheirValueBesideTheIcon) {
  BootInWindow(1920, 1080, true);
  Enter(100, 0);
  const Value tip = game_.Global("ActivePart")[0];
  SetStat(tip, "add_topSpin", 3);
  SetStat(tip, "add_balance", -2);
  SetStat(tip, "add_accel", 0);
  SetStat(tip, "add_weightGrams", 12);
  game_.MouseMove(1700, 1000);  // the cursor away from the chips and their tooltip
  UserEvent(Find("objHUD_BladePreview"), 1);
  game_.Step(90);
  game_.RecordTexts(true);
  game_.ClearTexts();
  game_.Step(1);
  const struct {
    double stat;
    double frame;
    const char* number;
    const char* look;
  } cases[] = {{3, 2, "+3", "high"}, {1, 1, "-2", "low"}, {2, 0, "0", "ordinary"}, {0, 3, "12g", "very heavy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.look);
    CInstance* chip = WithPart("objStatTazo", 0, c.stat);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(Var(chip, "image_index"), c.frame);
    const double angle = Var(chip, "image_angle") * M_PI / 180;
    const double x0 = Var(chip, "x") + Var(chip, "xx"), y0 = Var(chip, "y") + Var(chip, "yy");
    // The number in the paper window right of the icon, in ink.
    int written = 0;
    for (const TextRecord& t : game_.Texts()) {
      if (t.frame != game_.Frame() || t.text != c.number) continue;
      const double mx = (t.left + t.right) / 2, my = (t.top + t.bottom) / 2;
      if (std::abs(mx - (x0 + 48 * std::cos(angle))) < 12 && std::abs(my - y0) < 24) {
        ++written;
        EXPECT_EQ(t.colour, 0x34362cu);
        EXPECT_LT(t.right - t.left, 54) << "inside its window";
      }
    }
    EXPECT_EQ(written, 1) << c.number;
    if (c.frame == 3) continue;
    // The body between the window and the mark (the chip is drawn at seven
    // tenths along its tilt, its origin under the icon): low red, high green,
    // ordinary the slate body.
    const double along = 78;
    const double x = x0 + along * std::cos(angle), y = y0 - along * std::sin(angle);
    int r = 0, g = 0, b = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      const uint32_t px = game_.Pixel(static_cast<int>(x), static_cast<int>(y) + dy);
      r += px & 0xFF, g += (px >> 8) & 0xFF, b += (px >> 16) & 0xFF;
    }
    r /= 3, g /= 3, b /= 3;
    const std::string rgb = std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
    if (c.frame == 2) {
      EXPECT_GT(g, r + 60) << rgb;
    } else if (c.frame == 1) {
      EXPECT_GT(r, g + 100) << rgb;
    } else {
      EXPECT_TRUE(b > r + 20 && b > g && r < 120) << rgb;
    }
  }
}

// The pause blur lies deeper than the walker and its trail when they stand at
// the foot of the view, where their depth passes -2000. The page stops the
// camera and the walker; the walker is then stood lower and lower in the view.
TEST_F(PagesLook, TheBlurUnderAPageCoversTheWalkerAtTheViewsFoot) {
  BootInWindow(1920, 1080, false);
  Enter(100, 0);
  game_.MouseMove(960, 900);
  game_.Step(60);
  UserEvent(Find("objHUD_BladePreview"), 1);
  game_.Step(2);
  ASSERT_EQ(G("MenuNum"), 2);
  CInstance* walker = Find("objMapPlayer");
  ASSERT_NE(walker, nullptr);
  const double view = game_.Call("camera_get_view_height", {game_.Call("view_get_camera", {0})}).Real();
  for (int i = 0; i < 80 && Var(walker, "depth") > -0.9 * view; ++i) {
    game_.SetVar(walker, "y", Var(walker, "y") + 40);
    game_.Step(1);
  }
  ASSERT_LT(Var(walker, "depth"), -0.9 * view) << "the walker stands at the view's foot";
  EXPECT_GT(game_.Call("layer_get_visible", {"shd_PauseBlur"}).Real(), 0.5);
  const double blur = game_.Call("layer_get_depth", {"shd_PauseBlur"}).Real();
  EXPECT_GT(Var(walker, "depth"), blur);
  for (CInstance* t : All("objBladeTrail")) EXPECT_GT(Var(t, "depth"), blur);
  // Whatever the turned view's height, the whole of it lies above the blur.
  EXPECT_LT(blur, -Var(Find("objCamera_Map"), "cameraMaxHeight"));
}

}  // namespace
}  // namespace shop_test
