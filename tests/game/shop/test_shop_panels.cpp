// The shop page's text box and chips, the portraits and their redaction bars,
// and the spinning player portrait.
#include <cmath>
#include <string>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class Panels : public ShopGame {
 protected:
  // The hovered buy button's hand-over, as it writes every frame.
  void HandPart(CInstance* box) {
    game_.SetVar(box, "textName", "Name");
    game_.SetVar(box, "textAbility", "What it does");
  }
  // A button of `kind` pointed at, its part's name and numbers checked, then
  // bought.
  void PointThenBuy(const char* kind);
};

// The welcome line shows after a quarter second without texts; for 48 steps
// after the page opens part texts are discarded; a text shown resets the idle
// clock; with no descriptions on, the part texts are covered by a block.
TEST_F(Panels, TextBoxWelcomesThenShowsTheHoveredPart) {
  Enter(100, 0);
  CInstance* box = Find("objTextBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Var(box, "depth"), -8888);
  game_.Step(20);
  EXPECT_EQ(Var(box, "idleTextYeah"), 1) << "the welcome is due before the page opens";
  game_.SetGlobal("MenuNum", 1);
  for (int i = 0; i < 40; ++i) {
    HandPart(box);
    game_.Step(1);
  }
  EXPECT_EQ(Var(box, "idleTextYeah"), 1) << "texts are discarded while the page opens";
  EXPECT_GT(Var(box, "timer_welcome"), 0);
  for (int i = 0; i < 10; ++i) {
    HandPart(box);
    game_.Step(1);
  }
  EXPECT_LE(Var(box, "timer_welcome"), 0);
  EXPECT_EQ(Var(box, "idleTextYeah"), 0);
  EXPECT_EQ(Var(box, "timer_idleText"), 0);
  EXPECT_EQ(Text(box, "textName"), "") << "emptied after each draw";
  // The block over the texts with the no-descriptions modifier.
  game_.SetGlobal("Unlock", 1, 30);
  game_.RecordCalls({"draw_rectangle_color"});
  HandPart(box);
  game_.Step(1);
  int blocks = 0;
  for (const auto& c : game_.Calls())
    if (c.args.size() >= 8 && c.args[4].Real() == 3421740 && c.args[2].Real() - c.args[0].Real() > 400) ++blocks;
  EXPECT_EQ(blocks, 1);
  // 15 steps after the last text the welcome line returns.
  game_.Step(14);
  EXPECT_EQ(Var(box, "idleTextYeah"), 0);
  game_.Step(2);
  EXPECT_EQ(Var(box, "idleTextYeah"), 1);
  // Closing the page folds the box and holds the welcome timer.
  Open(0);
  EXPECT_EQ(Var(box, "timer_welcome"), 48);
  EXPECT_LT(Var(box, "image_yscale"), 0.01);
}

// The shop chips follow the text box: shown while it shows a part, hidden when
// it shows none, frozen while the welcome line shows.
TEST_F(Panels, ShopChipsShowWithThePartInTheTextBox) {
  Enter(100, 1);
  game_.Step(60);
  CInstance* box = Find("objTextBox");
  CInstance* chip = WithPart("objStatTazoShop", 2, 3);
  ASSERT_NE(chip, nullptr);
  EXPECT_LT(Var(chip, "image_alpha"), 0.01);
  for (int i = 0; i < 20; ++i) {
    HandPart(box);
    game_.SetVar(chip, "indSpin", 2);
    game_.Step(1);
  }
  EXPECT_EQ(Var(chip, "tarAlph"), 1);
  EXPECT_GT(Var(chip, "image_alpha"), 0.99);
  EXPECT_EQ(Var(chip, "image_index"), 2);
  EXPECT_EQ(Var(chip, "image_xscale"), 1) << "popped open";
  // Nothing pointed at: the chip fades (the welcome line then freezes it part way).
  game_.Step(3);
  EXPECT_EQ(Var(chip, "tarAlph"), 0);
  const double a = Var(chip, "image_alpha");
  EXPECT_LT(a, 0.99);
  game_.Step(30);
  EXPECT_EQ(Var(box, "idleTextYeah"), 1);
  const double frozen = Var(chip, "image_alpha");
  game_.Step(10);
  EXPECT_EQ(Var(chip, "image_alpha"), frozen);
  // The hub freed: the chip fades out and a marked chip closes.
  Open(0);
  EXPECT_EQ(Var(chip, "image_xscale"), 0);
}

// Played under the cursor: pointing at an offered part shows its name in the
// text box and its numbers in the shop chips' windows (the grams it adds, its
// signed bonuses), each number inside its own chip; buying it turns the button
// sold, which hands nothing on, so the chips hide their numbers and the
// shopkeeper's welcome line comes back while the cursor still rests there.
// A part of the slot-type row is described as one of the buy row is.
TEST_F(Panels, PointingShowsThePartsNumbersAndABuyBringsBackTheWelcome) {
  BootInWindow(1920, 1080, true);
  for (const char* kind : {"objMENU_BuyPart", "objMENU_BuyPartType"}) {
    SCOPED_TRACE(kind);
    PointThenBuy(kind);
  }
}

void Panels::PointThenBuy(const char* kind) {
  Enter(100, 1);
  game_.Step(60);
  CInstance* button = WithPart(kind, std::string(kind) == "objMENU_BuyPart" ? 0 : 1);
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(Var(button, "check"), 0);
  const Value part = game_.Var(button, "part");
  const std::string name = game_.Call("method_call", {part.Member("displayName"), game_.Call("array_create", {0})}).Text();
  const struct {
    double stat;
    const char* field;
    double value;
    const char* number;
  } cases[] = {{0, "add_weightGrams", 5, "5g"}, {1, "add_balance", -2, "-2"}, {2, "add_accel", 0, "0"},
               {3, "add_topSpin", 3, "+3"}};
  for (const auto& c : cases) game_.Call("variable_struct_set", {part, Value(c.field), c.value});
  game_.MouseMove(static_cast<int>(Var(button, "x") - Var(button, "xx")),
                  static_cast<int>(Var(button, "y") - Var(button, "yy")));
  game_.Step(30);
  ASSERT_EQ(Var(button, "hover"), 1);
  game_.RecordTexts(true);
  CInstance* box = Find("objTextBox");
  ASSERT_NE(box, nullptr);
  // Seen texts only (the customisation page's cards, faded out, draw theirs
  // too); without a chip, those inside the text box.
  auto drawn = [&](const std::string& text, CInstance* near, double* width = nullptr) {
    int n = 0;
    for (const TextRecord& t : game_.Texts()) {
      if (t.frame != game_.Frame() || t.text != text || t.alpha < 0.05) continue;
      if (near == nullptr && (t.top < Var(box, "y") - Var(box, "sprite_height") / 2 ||
                              t.left < Var(box, "x") - Var(box, "sprite_width") / 2))
        continue;
      if (near != nullptr) {
        // Inside the chip's window, right of its icon (origin) along the tilt.
        const double x0 = Var(near, "x") + Var(near, "xx"), y0 = Var(near, "y") + Var(near, "yy");
        const double mx = (t.left + t.right) / 2, my = (t.top + t.bottom) / 2;
        if (std::abs(mx - x0 - 60) > 16 || std::abs(my - y0) > 22) continue;
      }
      if (width != nullptr) *width = t.right - t.left;
      ++n;
    }
    return n;
  };
  game_.ClearTexts();
  game_.Step(1);
  EXPECT_EQ(drawn(name, nullptr), 1) << "the part's name in the text box";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    CInstance* chip = nullptr;
    for (CInstance* i : All("objStatTazoShop"))
      if (Var(i, "statType") == c.stat) chip = i;
    ASSERT_NE(chip, nullptr);
    double width = 0;
    EXPECT_EQ(drawn(c.number, chip, &width), 1);
    EXPECT_LT(width, 70) << "inside its window";
  }
  const std::string welcome = Loc("shopWelcome");
  EXPECT_EQ(drawn(welcome, nullptr), 0);
  // The click buys the part under the cursor.
  game_.MouseButton(1, true);
  game_.Step(1);
  game_.MouseButton(1, false);
  game_.Step(30);
  ASSERT_EQ(Var(button, "check"), 1);
  EXPECT_EQ(Var(button, "hover"), 1) << "the cursor still rests on the button";
  game_.ClearTexts();
  game_.Step(1);
  EXPECT_EQ(Var(box, "idleTextYeah"), 1);
  EXPECT_EQ(drawn(welcome, nullptr), 1) << "the welcome line after the purchase";
  EXPECT_EQ(drawn(name, nullptr), 0) << "the bought part is described no more";
  for (const auto& c : cases) {
    int numbers = 0;
    for (const TextRecord& t : game_.Texts())
      numbers += t.frame == game_.Frame() && t.text == c.number && t.alpha > 0.05 && t.left < 600;
    EXPECT_EQ(numbers, 0) << c.number;
  }
}

// On a slow machine (frames of a sixth of a second) the chips of both pages
// still fade out when the page closes: the fade moves at most the whole way,
// it never swings past 0 and back up, so no chip stays drawn over the hub.
TEST_F(Panels, ChipsFadeOutOnLongFramesWithoutSwinging) {
  HarnessOptions o;
  o.frameMultiple = 10;
  Boot(o);
  for (const char* object : {"objStatTazo", "objStatTazoShop"}) {
    SCOPED_TRACE(object);
    const bool shop = std::string(object) == "objStatTazoShop";
    Enter(100, shop ? 1 : 2);
    game_.Step(10);
    CInstance* chip = shop ? WithPart(object, 2, 3) : WithPart(object, 1, 0);
    ASSERT_NE(chip, nullptr);
    game_.SetVar(chip, "image_alpha", 1);
    game_.SetGlobal("MenuNum", 0);
    double last = 1;
    for (int i = 0; i < 12; ++i) {
      game_.Step(1);
      const double a = Var(chip, "image_alpha");
      EXPECT_GE(a, 0) << "frame " << i;
      EXPECT_LE(std::abs(a), last + 1e-12) << "frame " << i;
      last = std::abs(a);
    }
    EXPECT_LT(last, 0.01);
  }
}

// A chip placed so low that its pop's divisor is 0 (or below) opens by the
// largest step instead of dividing by it, and a chip already open stays open
// (0 / 0 would make its width no number).
TEST_F(Panels, ChipsPlacedVeryLowStillPopToTheirWidth) {
  Enter(100, 2);
  CInstance* chip = WithPart("objStatTazo", 1, 0);
  ASSERT_NE(chip, nullptr);
  for (double start : {0.0, 0.7}) {
    SCOPED_TRACE(start);
    game_.SetVar(chip, "statType", 4);  // the bad-part mark, set by hand below
    game_.SetVar(chip, "image_angle", 0);
    game_.SetVar(chip, "image_index", 1);
    game_.SetVar(chip, "indShit", 1);
    game_.SetVar(chip, "y", 5000);  // 10 + 0 / 10 - 5000 / 500 = 0
    game_.SetVar(chip, "image_xscale", start);
    UserEvent(chip, 3);
    EXPECT_NEAR(Var(chip, "image_xscale"), 0.7, 1e-6);  // kept as a float
  }
  game_.SetGlobal("MenuNum", 1);
  CInstance* shopChip = WithPart("objStatTazoShop", 2, 1);
  game_.SetVar(shopChip, "image_angle", -10);
  game_.SetVar(shopChip, "y", 1080);  // 14 - 10 / 2 - 1080 / 120 = 0
  game_.SetVar(shopChip, "image_index", 1);
  game_.SetVar(shopChip, "indBalance", 1);
  game_.SetVar(shopChip, "image_xscale", 0);
  game_.SetVar(Find("objTextBox"), "idleTextYeah", 0);
  UserEvent(shopChip, 3);
  EXPECT_NEAR(Var(shopChip, "image_xscale"), 1, 1e-6);
}

// With no descriptions on, the portraits hand their opacity to the bars over
// them; without it the bars stay hidden. Portraits fade with their own page.
TEST_F(Panels, PortraitsFadeWithTheirPageAndCarryTheirBars) {
  Enter(100, 1);
  CInstance* keeper = Find("objShopKeeperPic");
  CInstance* player = Find("objPlayerPic_1");
  ASSERT_NE(keeper, nullptr);
  ASSERT_NE(player, nullptr);
  EXPECT_GT(Var(keeper, "image_alpha"), 0.99);
  EXPECT_LT(Var(player, "image_alpha"), 0.01);
  EXPECT_NEAR(Var(Find("objShopBGBox_1"), "image_alpha"), 0.3, 0.01);
  for (CInstance* bar : All("objHUD_Redaction")) EXPECT_LT(Var(bar, "image_alpha"), 0.01);
  game_.SetGlobal("Unlock", 1, 30);
  game_.Step(2);
  std::vector<CInstance*> bars = All("objHUD_Redaction");
  ASSERT_EQ(bars.size(), 3u);
  int shown = 0;
  for (CInstance* bar : bars)
    if (Var(bar, "image_alpha") > 0.9) ++shown;
  EXPECT_EQ(shown, 2) << "the shop's two portraits' bars";
  // On page 2 the shop portraits keep their opacity; the player's fades in.
  Open(2);
  EXPECT_GT(Var(keeper, "image_alpha"), 0.99);
  EXPECT_GT(Var(player, "image_alpha"), 0.99);
  EXPECT_LT(Var(Find("objShopBGBox_1"), "image_alpha"), 0.01);
  shown = 0;
  for (CInstance* bar : bars)
    if (Var(bar, "image_alpha") > 0.9) ++shown;
  EXPECT_EQ(shown, 3);
  Open(0);
  for (CInstance* bar : bars) EXPECT_LT(Var(bar, "image_alpha"), 0.01);
}

// The spinning portrait: full opacity from its first frame, 2 degrees a frame
// at rest, its target scale falling with no lower bound (then not drawn), and a
// ring every 40 sixtieths of a second.
TEST_F(Panels, SpinningPortraitTurnsShrinksAndReleasesRings) {
  Enter(100, 0);
  game_.MouseMove(700, 500);
  game_.Step(3);
  // Placed where the cursor rests: no pull.
  CInstance* cursor = Find("objGUIMouseClone");
  CInstance* pic = game_.Create(game_.Object("objPlayerPic_2"), Var(cursor, "x"), Var(cursor, "y"), "Instances");
  ASSERT_NE(pic, nullptr);
  game_.Step(1);
  EXPECT_EQ(Var(pic, "image_alpha"), 1);
  const double angle = Var(pic, "image_angle");
  game_.Step(1);
  EXPECT_NEAR(Var(pic, "image_angle"), angle - 2, 1e-9);
  const int rings = game_.Count("objSpiral");
  game_.Step(40);
  EXPECT_EQ(game_.Count("objSpiral"), rings + 1);
  game_.SetVar(pic, "image_xscaleTar", 0.0001);
  game_.Step(1);  // drawn once more, then the target passes 0
  game_.RecordCalls({"draw_sprite_ext"});
  game_.Step(2);
  const double sprite = Var(pic, "sprite_index");
  int draws = 0;
  for (const auto& c : game_.Calls())
    if (!c.args.empty() && c.args[0].Real() == sprite) ++draws;
  EXPECT_EQ(draws, 0) << "not drawn once its target scale has passed 0";
  EXPECT_LT(Var(pic, "image_xscaleTar"), 0);
}

}  // namespace
}  // namespace shop_test
