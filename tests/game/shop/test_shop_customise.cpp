// The customisation page: the blade preview opening and closing it, the
// cycling arrows, the stat chips and their tooltip texts in every language,
// the weight class, and the information cards.
#include <cmath>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

// The virtual pad's second face button (SDL_CONTROLLER_BUTTON_B).
constexpr int kPadB = 1;

class Customise : public ShopGame {
 protected:
  // The arrow of `slot` on the side `facing` (+1 right of the preview, -1 left).
  CInstance* Arrow(int slot, double facing) {
    for (CInstance* a : All("objMENU_NextPart"))
      if (Var(a, "partNum") == slot && Var(a, "facing") == facing) return a;
    return nullptr;
  }
  // Owns exactly the given catalogue places among the slot's parts.
  void OwnOnly(double tag, const std::vector<int>& places) {
    for (int p : WithTag(tag)) SetOwned(p, 0);
    for (int p : places) SetOwned(p, 1);
  }
  void Equip(int slot, int place) { game_.Call("array_set", {game_.Global("ActivePart"), slot, Item(place)}); }
};

// Cycling walks the slot's owned parts in catalogue order and wraps both ways;
// an equipped part that is not owned counts as the last place.
TEST_F(Customise, CyclingWrapsBothWays) {
  Enter(100, 2);
  const double tags[] = {5, 4, 3};
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    const std::vector<int> parts = WithTag(tags[slot]);
    const int a = parts[0], b = parts[2], c = parts[5], stranger = parts[7];
    OwnOnly(tags[slot], {a, b, c});
    CInstance* next = Arrow(slot, 1);
    CInstance* prev = Arrow(slot, -1);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(prev, nullptr);
    const struct {
      int from;
      CInstance* arrow;
      int to;
    } steps[] = {{b, next, c}, {c, next, a}, {a, prev, c}, {c, prev, b}, {stranger, next, a}, {stranger, prev, b}};
    for (const auto& s : steps) {
      Equip(slot, s.from);
      UserEvent(s.arrow, 1);
      EXPECT_EQ(Equipped(slot), s.to) << "from " << s.from;
    }
    // One owned part: the click keeps it.
    OwnOnly(tags[slot], {b});
    Equip(slot, b);
    UserEvent(next, 1);
    EXPECT_EQ(Equipped(slot), b);
    // No owned part in the slot: nothing changes and nothing fails.
    OwnOnly(tags[slot], {});
    UserEvent(next, 1);
    UserEvent(prev, 1);
    EXPECT_EQ(Equipped(slot), b);
    OwnOnly(tags[slot], {parts[0]});
    Equip(slot, parts[0]);
  }
  // The arrows' texts stay empty: they show no description box.
  EXPECT_EQ(Text(Arrow(0, 1), "text0"), "");
}

// A slot with one owned part has nothing to cycle to: its arrows stay faint
// and a click on them does nothing. With two owned parts they light up, and a
// mouse click on the arrow itself (drawn beside the button's ring) cycles.
TEST_F(Customise, ArrowsOfASlotWithOnePartAreFaintAndTheArrowItselfClicks) {
  BootInWindow(1920, 1080, false);
  Enter(100, 0);
  const std::vector<int> rings = WithTag(3);
  OwnOnly(3, {rings[0]});
  Equip(2, rings[0]);
  UserEvent(Find("objHUD_BladePreview"), 1);
  game_.MouseMove(1700, 1000);
  game_.Step(40);
  CInstance* next = Arrow(2, 1);
  ASSERT_NE(next, nullptr);
  EXPECT_NEAR(Var(next, "image_alpha"), 0.35, 0.02);
  auto clickArrow = [&] {
    // The arrow is drawn 1.2 button widths beyond the ring, on its side.
    const int x = static_cast<int>(Var(next, "x") - Var(next, "xx") + 1.2 * 64 * Var(next, "facing"));
    const int y = static_cast<int>(Var(next, "y") - Var(next, "yy"));
    game_.MouseMove(x, y);
    game_.Step(8);
    game_.MouseButton(1, true);
    game_.Step(1);
    game_.MouseButton(1, false);
    game_.Step(2);
  };
  clickArrow();
  EXPECT_EQ(Equipped(2), rings[0]);
  EXPECT_EQ(Var(next, "hover"), 0) << "a faint arrow does not light up";
  OwnOnly(3, {rings[0], rings[4]});
  game_.MouseMove(1700, 1000);
  game_.Step(30);
  EXPECT_GT(Var(next, "image_alpha"), 0.95);
  clickArrow();
  EXPECT_EQ(Equipped(2), rings[4]);
}

// A person opens the page with the mouse: the pointer brought to the top drawn
// on the HUD at a hand's pace, a click, and the page is open; a click on it
// again closes it.
TEST_F(Customise, AClickOnTheTopOpensAndClosesThePage) {
  BootInWindow(1280, 720, false);
  Enter(100, 0);
  CInstance* p = Find("objHUD_BladePreview");
  ASSERT_NE(p, nullptr);
  const double k = 1280.0 / 1920.0;  // window pixels per GUI pixel
  game_.MouseMove(640, 200);
  game_.Step(60);
  const double x = Var(p, "x") - Var(p, "xx"), y = Var(p, "y") - Var(p, "yy");
  for (int i = 1; i <= 10; ++i) {
    game_.MouseMove(static_cast<int>(640 + (x * k - 640) * i / 10), static_cast<int>(200 + (y * k - 200) * i / 10));
    game_.Step(3);
  }
  game_.Step(20);
  for (double want : {2.0, 0.0}) {
    game_.MouseButton(1, true);
    game_.Step(2);
    game_.MouseButton(1, false);
    game_.Step(3);
    EXPECT_EQ(G("MenuNum"), want) << "pointer at " << x << "," << y << ", top drawn at " << Var(p, "x") - Var(p, "xx")
                                  << "," << Var(p, "y") - Var(p, "yy") << ", hover " << Var(p, "hover") << ", alpha "
                                  << Var(p, "image_alpha");
    game_.Step(40);
  }
}

// The preview opens and closes the page, clears the new-part mark on every
// click, names its action in capitals, and spreads the stack by the page's
// target one 128th per slice.
TEST_F(Customise, PreviewOpensClosesAndSpreadsTheStack) {
  Enter(100, 0);
  CInstance* p = Find("objHUD_BladePreview");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Text(p, "label"), game_.Call("string_upper", {Loc("customize")}).Text());
  game_.SetGlobal("NewPart", 1);
  const double y = Var(p, "y");
  game_.SetVar(p, "moveScale", 1);
  UserEvent(p, 1);
  EXPECT_EQ(G("MenuNum"), 2);
  EXPECT_EQ(G("NewPart"), 0);
  EXPECT_EQ(Var(p, "check"), 1);
  EXPECT_EQ(Text(p, "label"), game_.Call("string_upper", {Loc("close")}).Text());
  game_.Step(1);
  const double target = 2160 - (1080 - y);
  EXPECT_NEAR(Var(p, "moveScale"), 1 + (target - 1) * (1 - std::pow(127.0 / 128.0, 30)), 1e-6);
  UserEvent(p, 1);
  EXPECT_EQ(G("MenuNum"), 0);
  EXPECT_EQ(Var(p, "check"), 0);
  // The pad's second face button closes the open page (never opens it) and
  // leaves the new-part mark.
  UserEvent(p, 1);
  ASSERT_EQ(G("MenuNum"), 2);
  game_.SetGlobal("NewPart", 1);
  game_.Pad(kPadB, true);
  game_.Step(2);
  game_.Pad(kPadB, false);
  game_.Step(2);
  EXPECT_EQ(G("MenuNum"), 0);
  EXPECT_EQ(G("NewPart"), 1);
  EXPECT_EQ(Text(p, "label"), game_.Call("string_upper", {Loc("customize")}).Text());
  game_.Pad(kPadB, true);
  game_.Step(2);
  game_.Pad(kPadB, false);
  game_.Step(2);
  EXPECT_EQ(G("MenuNum"), 0);
  // On the shop page a click changes no page but still clears the mark.
  game_.SetGlobal("MenuNum", 1);
  game_.SetGlobal("NewPart", 1);
  UserEvent(p, 1);
  EXPECT_EQ(G("MenuNum"), 1);
  EXPECT_EQ(G("NewPart"), 0);
}

// Escape closes an open page as its close button does (the customisation
// page's is the preview, the shop's the leave button): the page shuts, the
// preview's caption turns back, the key opens no pause menu on the way out, and
// once the page is shut the next Escape is the hub's again.
TEST_F(Customise, EscapeClosesThePageAsItsCloseButtonDoes) {
  constexpr int kEscape = 27;
  Enter(100, 0);
  CInstance* p = Find("objHUD_BladePreview");
  ASSERT_NE(p, nullptr);
  auto escape = [&] {
    game_.Key(kEscape, true);
    game_.Step(1);
    game_.Key(kEscape, false);
    game_.Step(2);
  };
  for (double page : {2.0, 1.0}) {
    SCOPED_TRACE(page);
    if (page == 2)
      UserEvent(p, 1);
    else
      Open(1);
    game_.Step(90);
    ASSERT_EQ(G("MenuNum"), page);
    escape();
    EXPECT_EQ(G("MenuNum"), 0);
    EXPECT_EQ(Var(p, "check"), 0);
    EXPECT_EQ(Text(p, "label"), game_.Call("string_upper", {Loc("customize")}).Text());
    game_.Step(10);
    EXPECT_EQ(game_.Room(), kRmMap) << "the key that closed the page opened the pause menu";
  }
}

// Each stat chip's frame, icon and tooltip texts by its indicator, the texts
// checked in all twelve languages against the localisation table.
TEST_F(Customise, ChipsAndTooltipTextsInEveryLanguage) {
  Enter(100, 1);  // the shop page keeps the chips' indicators as set here
  CInstance* tooltip = Find("objTazoTooltip");
  CInstance* cursor = Find("objGUIMouseClone");
  ASSERT_NE(tooltip, nullptr);
  ASSERT_NE(cursor, nullptr);
  struct Case {
    double stat, ind, frame, iconFrame;
    const char* title;
    const char* hint;
  } cases[] = {
      {0, 0, 0, 0, "weight", "tutWeight"},           {0, 1, 3, 1, "weight", "tutWeight"},
      {0, 3, 3, 3, "weight", "tutWeight"},           {1, 0, 0, 0, nullptr, nullptr},
      {1, 1, 1, 1, "balanceLow", "tutBalanceLow"},   {1, 2, 2, 1, "balanceHigh", "tutBalanceHigh"},
      {2, 1, 1, 1, "accelLow", "tutAccelLow"},       {2, 2, 2, 1, "accelHigh", "tutAccelHigh"},
      {3, 1, 1, 1, "spinLow", "tutSpinLow"},         {3, 2, 2, 1, "spinHigh", "tutSpinHigh"},
      {4, 1, 1, 1, nullptr, nullptr},
  };
  const char* indicator[] = {"indWeight", "indBalance", "indAccel", "indSpin", "indShit"};
  CInstance* chip = WithPart("objStatTazo", 0, 0);
  ASSERT_NE(chip, nullptr);
  std::set<std::string> titles;
  for (int language = 0; language < 12; ++language) {
    game_.Call("SetLanguage", {language});
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "language " << language << " stat " << c.stat << " ind " << c.ind);
      game_.SetVar(chip, "statType", c.stat);
      for (const char* n : indicator) game_.SetVar(chip, n, 0);
      game_.SetVar(chip, indicator[static_cast<int>(c.stat)], c.ind);
      game_.SetVar(chip, "image_xscale", 0.7);  // opened, as on its page
      game_.SetVar(cursor, "x", Var(chip, "x"));
      game_.SetVar(cursor, "y", Var(chip, "y"));
      game_.SetVar(tooltip, "text0", "");
      game_.SetVar(tooltip, "text1", "");
      UserEvent(chip, 3);
      EXPECT_EQ(Var(chip, "image_index"), c.frame);
      EXPECT_EQ(Var(chip, "icoInd"), c.iconFrame);
      const std::string title = Text(tooltip, "text0"), hint = Text(tooltip, "text1");
      if (c.title == nullptr) {
        EXPECT_EQ(title, "");
        continue;
      }
      EXPECT_EQ(title, Loc(c.title));
      EXPECT_EQ(hint, Loc(c.hint));
      EXPECT_NE(title, "Text error");
      EXPECT_NE(hint, "Text error");
      EXPECT_FALSE(hint.empty());
      titles.insert(title);
    }
  }
  // Twelve languages give more than one wording of the seven titles.
  EXPECT_GT(titles.size(), 7u * 6);
  // Off the chip the tooltip is not written, and its own draw empties it.
  game_.SetVar(cursor, "x", 5);
  game_.SetVar(cursor, "y", 5);
  UserEvent(chip, 3);
  UserEvent(tooltip, 3);
  EXPECT_EQ(Text(tooltip, "text0"), "");
  game_.Call("SetLanguage", {0});
}

// The weight class from the grams the three parts add: at most 10 light, at
// least 20 heavy, between average; the line names the total grams, in every
// language.
TEST_F(Customise, WeightClassThresholds) {
  Enter(100, 2);
  CInstance* w = Find("objBladeWeight");
  ASSERT_NE(w, nullptr);
  const double base = G("STATBase_weightGrams");
  struct Case {
    double a, b, c;
    const char* key;
  } cases[] = {{10, 0, 0, "light"}, {5, 5, 10, "heavy"}, {15, 0, 0, "average"}, {10.5, 0, 0, "average"},
               {-3, -1, 0, "light"}, {12, 0, 5, "average"}, {9.999999, 0, 10, "heavy"}, {0, 0, 0, "light"}};
  const Value active = game_.Global("ActivePart");
  for (int language = 0; language < 12; ++language) {
    game_.Call("SetLanguage", {language});
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.a << " + " << c.b << " + " << c.c << " language " << language);
      game_.Call("variable_struct_set", {active[0], "add_weightGrams", c.a});
      game_.Call("variable_struct_set", {active[1], "add_weightGrams", c.b});
      game_.Call("variable_struct_set", {active[2], "add_weightGrams", c.c});
      UserEvent(w, 3);
      EXPECT_EQ(Text(w, "text1"), Loc(c.key));
      const std::string total = game_.Call("string", {base + c.a + c.b + c.c}).Text();
      // Grams as the language writes them: Russian with its own letter.
      EXPECT_EQ(Text(w, "text0"), total + (language == 6 ? "г" : "g") + " - " + Loc(c.key));
    }
  }
  game_.Call("SetLanguage", {0});
}

// A swap by the weight ring's arrows shows at once in the weight line drawn in
// the next frame: the top's base weight and the grams of the three equipped
// parts, the class with them.
TEST_F(Customise, WeightLineFollowsASwap) {
  BootInWindow(1920, 1080, true);
  Enter(100, 2);
  CInstance* w = Find("objBladeWeight");
  ASSERT_NE(w, nullptr);
  const std::vector<int> rings = WithTag(4);
  const int light = rings[1], heavy = rings[3];
  OwnOnly(4, {light, heavy});
  game_.Call("variable_struct_set", {Item(light), "add_weightGrams", 2});
  game_.Call("variable_struct_set", {Item(heavy), "add_weightGrams", 10});
  Equip(1, light);
  const Value active = game_.Global("ActivePart");
  const double others = active[0].Member("add_weightGrams").Real() + active[2].Member("add_weightGrams").Real();
  const double base = G("STATBase_weightGrams");
  auto line = [&](double ring) {
    const double total = base + others + ring;
    const char* key = total <= base + 10 ? "light" : total >= base + 20 ? "heavy" : "average";
    return game_.Call("string", {total}).Text() + "g - " + Loc(key);
  };
  game_.RecordTexts(true);
  auto shown = [&](const std::string& text) {
    for (const TextRecord& t : game_.Texts())
      if (t.frame == game_.Frame() && t.text == text) return true;
    return false;
  };
  game_.Step(30);
  game_.ClearTexts();
  game_.Step(1);
  EXPECT_TRUE(shown(line(2))) << Text(w, "text0");
  CInstance* next = Arrow(1, 1);
  ASSERT_NE(next, nullptr);
  for (int ring : {heavy, light}) {
    UserEvent(next, 1);
    ASSERT_EQ(Equipped(1), ring);
    game_.ClearTexts();
    game_.Step(1);
    const std::string expected = line(ring == heavy ? 10 : 2);
    EXPECT_TRUE(shown(expected)) << "expected " << expected << ", drawn " << Text(w, "text0");
  }
}

// The information cards follow the equipped parts every frame; the backdrop
// takes the attack ring's picture; the page's panels fade in on page 2 only.
TEST_F(Customise, PanelsFollowTheEquippedPartsAndThePage) {
  Enter(100, 2);
  const std::vector<int> rings = WithTag(3);
  Equip(2, rings[4]);
  game_.Step(2);
  CInstance* card = WithPart("objBladePrevInfo", 2);
  ASSERT_NE(card, nullptr);
  const Value ring = Item(rings[4]);
  game_.Call("scrPartStrings", {ring}, card);
  const std::string desc = Text(card, "abilityDesc");
  game_.Step(1);
  EXPECT_EQ(Text(card, "text1"), desc);
  EXPECT_EQ(Var(Find("objBladePrevBG"), "sprite_index"), ring.Member("sprite").Real());
  EXPECT_NEAR(Var(card, "image_alpha"), 1, 0.01);
  EXPECT_NEAR(Var(Find("objBladePrevBG"), "image_alpha"), 0.35, 0.01);
  EXPECT_NEAR(Var(Find("objBladeWeight"), "image_alpha"), 0.87, 0.01);
  for (CInstance* c : All("objStatTazo"))
    if (game_.Var(c, "object_index").Real() == game_.Object("objStatTazo")) { EXPECT_NEAR(Var(c, "image_alpha"), 1, 0.01); }
  Open(1);
  EXPECT_LT(Var(card, "image_alpha"), 0.01);
  EXPECT_LT(Var(Find("objBladePrevBG"), "image_alpha"), 0.01);
  // The arrows are hidden on the shop page, the buy buttons shown.
  for (CInstance* a : All("objMENU_NextPart")) EXPECT_LT(Var(a, "image_alpha"), 0.01);
  EXPECT_GT(Var(Find("objMENU_BuyPart"), "image_alpha"), 0.99);
}

}  // namespace
}  // namespace shop_test
