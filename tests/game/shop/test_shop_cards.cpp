// The customisation page's information cards as a player reads them: every
// part's name, in English, German and Russian (the longest names), stays on
// its name plate; the cards keep clear of the pause button under the clock and
// of the right arrows; the experience panel reads over the spread top.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

// Opens the customisation page in a 1920 x 1080 window through the preview's own click event and
// starts recording what is drawn. Both tests then measure the recorded boxes, texts and draw calls
// of the current frame, not the instances' own positions alone.
class Cards : public ShopGame {
 protected:
  void SetUp() override {
    BootInWindow(1920, 1080, false);
    Enter(100, 0);
    game_.MouseMove(960, 1060);
    UserEvent(Find("objHUD_BladePreview"), 1);
    game_.Step(60);
    RecordDrawing();
  }
};

TEST_F(Cards, EveryPartsNameStaysOnItsPlateInEnglishGermanAndRussian) {
  const double plate = Sprite("sprNamePlate");
  const int n = game_.Global("AllItems").Length();
  for (int language : {0, 3, 6}) {
    game_.Call("SetLanguage", {language});
    double widest = 0;
    std::string widestName;
    for (int i = 0; i < n; ++i) {
      // The first tag that matches decides the slot, so a part tagged both 5 and 3 goes to slot 0.
      // A part with none of the three has no card here and is skipped.
      const int slot = HasTag(i, 5) ? 0 : HasTag(i, 4) ? 1 : HasTag(i, 3) ? 2 : -1;
      if (slot < 0) continue;
      game_.Call("array_set", {game_.Global("ActivePart"), slot, Item(i)});
      Frame();
      CInstance* card = WithPart("objBladePrevInfo", slot);
      ASSERT_NE(card, nullptr);
      const std::string name = Text(card, "text0");
      const std::vector<Box> plates = Unturned(plate);
      ASSERT_EQ(plates.size(), 3u);
      int found = 0;
      for (const TextRecord& t : game_.Texts()) {
        if (t.frame != game_.Frame() || t.text != name || t.alpha < 0.9) continue;
        ++found;
        const Box* on = nullptr;
        // The plate is matched by the text's vertical middle alone: a text from 310 to 330 belongs
        // to a plate from 300 to 340. Matching by width too would miss the very names that run off
        // sideways.
        for (const Box& p : plates)
          if ((t.top + t.bottom) / 2 > p.top && (t.top + t.bottom) / 2 < p.bottom) on = &p;
        ASSERT_NE(on, nullptr) << name;
        EXPECT_GE(t.left, on->left + 24) << language << ": \"" << name << "\" runs off its plate's left end";
        EXPECT_LE(t.right, on->right - 24) << language << ": \"" << name << "\" runs off its plate's right end";
        if (t.right - t.left > widest) widest = t.right - t.left, widestName = name;
      }
      EXPECT_EQ(found, 1) << name;
    }
    // Fails when a language had no name measured, which the loop alone would pass.
    EXPECT_GT(widest, 0) << language;
  }
  game_.Call("SetLanguage", {0});
}

TEST_F(Cards, CardsKeepClearOfThePauseButtonAndTheArrowsAndTheExperienceReadsOverTheTop) {
  Frame();
  std::vector<Box> cards = Unturned(Sprite("sprNamePlate"));
  for (const Box& b : Unturned(247)) cards.push_back(b);
  ASSERT_EQ(cards.size(), 6u) << "three plates and three cards";
  std::vector<std::pair<std::string, Box>> others;
  if (CInstance* pause = Find("objMENU_OpenMenu")) {
    const double x = Var(pause, "x") - Var(pause, "xx"), y = Var(pause, "y") - Var(pause, "yy");
    others.push_back({"the pause button", {x - 48, y - 48, x + 48, y + 48}});
  }
  for (CInstance* a : All("objMENU_NextPart")) {
    if (Var(a, "facing") < 0) continue;
    // Taking off xx and yy gives the drawn centre. A button 64 wide gets r = 40, its half width
    // and 8 to spare.
    const double x = Var(a, "x") - Var(a, "xx"), y = Var(a, "y") - Var(a, "yy"), r = Var(a, "sprite_width") / 2 + 8;
    others.push_back({"a right arrow's ring", {x - r, y - r, x + r, y + r}});
    const double ax = x + 1.2 * Var(a, "sprite_width");
    others.push_back({"a right arrow", {ax - 32, y - 32, ax + 32, y + 32}});
  }
  // Three right arrows give two boxes each and the pause button one, so a pause button that was
  // not found fails here.
  ASSERT_GE(others.size(), 7u);
  for (const Box& c : cards)
    for (const auto& [what, b] : others)
      EXPECT_FALSE(Cross(c, b)) << "a card [" << c.left << " .. " << c.right << "] x [" << c.top << " .. " << c.bottom
                                << "] over " << what << " at " << (b.left + b.right) / 2 << "," << (b.top + b.bottom) / 2;
  // The experience panel is drawn after the spread top's attack ring.
  const double ring = game_.Global("ActivePart")[2].Member("sprite").Real(), panel = Sprite("sprHUDPlate");
  // Places in the call list stand for drawing order, so i counts every call, from older frames
  // too. Each match overwrites the one before, leaving the last.
  int lastSlice = -1, panelDraw = -1, i = 0;
  for (const auto& c : game_.Calls()) {
    if (c.frame == game_.Frame() && !c.args.empty()) {
      if (c.args[0].Real() == ring && c.args.size() >= 9 && c.args[4].Real() >= 2.5) lastSlice = i;
      if (c.args[0].Real() == panel) panelDraw = i;
    }
    ++i;
  }
  // Still -1, an undrawn ring would let any panel pass the comparison below.
  ASSERT_GE(lastSlice, 0);
  ASSERT_GE(panelDraw, 0);
  EXPECT_GT(panelDraw, lastSlice) << "the experience panel lies under the spread attack ring";
}

}  // namespace
}  // namespace shop_test
