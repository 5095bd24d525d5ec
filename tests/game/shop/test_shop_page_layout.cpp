// Where the shop page's texts lie against what else it draws: the second
// row's captions keep off the first row's parts and rings, and the price of
// the button under the pointer never lies under the small top that trails the
// pointer. Measured on what is drawn: the recorded texts' boxes and the
// recorded part pictures.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class PageLayout : public ShopGame {
 protected:
  void SetUp() override {
    BootInWindow(1920, 1080, false);
    Enter(100, 1);
    game_.MouseMove(960, 1060);
    game_.Step(60);
    RecordDrawing();
  }
  // The drawn texts of the last frame.
  std::vector<TextRecord> Texts() {
    std::vector<TextRecord> out;
    for (const TextRecord& t : game_.Texts())
      if (t.frame == game_.Frame() && t.alpha > 0.3 && t.right > t.left) out.push_back(t);
    return out;
  }
  // The square a picture of `sprite` drawn in the last frame covers, turned any
  // way: its half size times its scale from where it was drawn, for every draw
  // of it at scale `scale` (0: any).
  std::vector<Box> Drawn(double sprite, double scale = 0) {
    std::vector<Box> out;
    const double half = game_.Call("sprite_get_width", {sprite}).Real() / 2;
    for (const auto& c : game_.Calls()) {
      if (c.frame != game_.Frame() || c.args.size() < 9 || c.args[0].Real() != sprite) continue;
      if (c.args[8].Real() < 0.3 || (scale > 0 && std::fabs(c.args[4].Real() - scale) > 1e-6)) continue;
      const double r = half * std::fabs(c.args[4].Real()), x = c.args[2].Real(), y = c.args[3].Real();
      out.push_back({x - r, y - r, x + r, y + r});
    }
    return out;
  }
  // The pointer brought to (dx, dy) from a button's drawn centre as a player
  // does: moved, looked at, moved again by what is left, until it rests there.
  void PointAt(CInstance* b, int dx = 0, int dy = 0) {
    CInstance* clone = Find("objGUIMouseClone");
    ASSERT_NE(clone, nullptr);
    double mx = Var(b, "x") - Var(b, "xx") + dx, my = Var(b, "y") - Var(b, "yy") + dy;
    for (int i = 0; i < 6; ++i) {
      game_.MouseMove(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
      game_.Step(10);
      mx += Var(b, "x") - Var(b, "xx") + dx - Var(clone, "x");
      my += Var(b, "y") - Var(b, "yy") + dy - Var(clone, "y");
    }
    game_.Step(30);
  }
  // A button's ring, as the base draws it around its drawn centre.
  Box Ring(CInstance* b) {
    const double x = Var(b, "x") - Var(b, "xx"), y = Var(b, "y") - Var(b, "yy"), r = Var(b, "circRad") + 4;
    return {x - r, y - r, x + r, y + r};
  }
};

// The captions over the slot-type buttons and the refresh button stand in the
// gap under the first row: clear of its parts, of its rings and of the lines
// the first row's buttons open while pointed at.
TEST_F(PageLayout, TheSecondRowsCaptionsKeepOffTheFirstRow) {
  std::vector<CInstance*> first = All("objMENU_BuyPart"), second = All("objMENU_BuyPartType");
  for (CInstance* b : All("objMENU_BuyPartDiscount")) first.push_back(b);
  second.push_back(Find("objMENU_RefreshShop"));
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  for (CInstance* pointed : first) {
    SCOPED_TRACE(Var(pointed, "x"));
    PointAt(pointed);
    Frame();
    ASSERT_EQ(Var(pointed, "hover"), 1);
    std::vector<Box> below;  // what the first row draws
    for (CInstance* b : first) {
      below.push_back(Ring(b));
      const Value part = game_.Var(b, "part");
      if (Var(b, "check") == 0)
        for (const Box& p : Drawn(part.Member("sprite").Real())) below.push_back(p);
    }
    // The line a first-row button opens above its middle.
    for (const TextRecord& t : Texts())
      for (CInstance* b : first)
        if (t.text == Text(b, "text1") && std::fabs((t.top + t.bottom) / 2 - (Var(b, "y") - Var(b, "yy") - 60)) < 30)
          below.push_back({t.left, t.top, t.right, t.bottom});
    int captions = 0;
    for (CInstance* b : second) {
      const std::string caption = Text(b, "text0");
      ASSERT_FALSE(caption.empty()) << "every button of the row has a caption";
      for (const TextRecord& t : Texts()) {
        // Its own caption, centred over it (another row's may read the same).
        const double over = Var(b, "y") - Var(b, "yy") - 64 - Var(b, "sprite_height") / 2;
        if (t.text != caption || std::fabs((t.left + t.right) / 2 - (Var(b, "x") - Var(b, "xx"))) > 40 ||
            std::fabs((t.top + t.bottom) / 2 - over) > 40)
          continue;
        ++captions;
        // The caption's box: its banner is a little taller than its line.
        const Box c{t.left - 8, t.top - 4, t.right + 8, t.bottom + 4};
        for (const Box& p : below)
          EXPECT_FALSE(Cross(c, p, 1)) << "\"" << caption << "\" [" << c.left << "," << c.top << " " << c.right << ","
                                    << c.bottom << "] over [" << p.left << "," << p.top << " " << p.right << ","
                                    << p.bottom << "]";
      }
    }
    EXPECT_EQ(captions, 4);
  }
}

// The small top trails the pointer below and right of it. With the pointer
// anywhere over the part a button shows, the button's price is not under that
// top, on the buy row and on the slot-type row.
TEST_F(PageLayout, APriceNeverLiesUnderThePointersTop) {
  const Value active = game_.Global("ActivePart");
  const double topSprite = active[2].Member("sprite").Real();
  int seen = 0;
  for (const char* object : {"objMENU_BuyPart", "objMENU_BuyPartDiscount", "objMENU_BuyPartType"})
    for (CInstance* b : All(object)) {
      ASSERT_EQ(Var(b, "check"), 0) << object;
      const std::string price = "$" + std::to_string(static_cast<int>(Var(b, "cost")));
      for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {-30, 0}, {0, 30}, {-30, 30}, {30, -30}}) {
        SCOPED_TRACE(testing::Message() << object << " " << Var(b, "x") << " pointer " << dx << "," << dy);
        PointAt(b, dx, dy);
        Frame();
        ASSERT_EQ(Var(b, "hover"), 1);
        const std::vector<Box> tops = Drawn(topSprite, 0.5);
        ASSERT_EQ(tops.size(), 1u) << "the pointer's top";
        int prices = 0;
        for (const TextRecord& t : Texts()) {
          if (t.text.find(price) == std::string::npos) continue;
          const double cx = Var(b, "x") - Var(b, "xx");
          if (t.right < cx - 300 || t.left > cx + 300) continue;
          ++prices;
          ++seen;
          EXPECT_FALSE(Cross({t.left, t.top, t.right, t.bottom}, tops[0], 1))
              << "\"" << t.text << "\" [" << t.left << "," << t.top << " " << t.right << "," << t.bottom
              << "] under the top [" << tops[0].left << "," << tops[0].top << " " << tops[0].right << ","
              << tops[0].bottom << "]";
        }
        EXPECT_GE(prices, 1) << price << " is shown";
      }
    }
  EXPECT_GE(seen, 7 * 5);
}

}  // namespace
}  // namespace shop_test

namespace shop_test {
namespace {

// Sold, the buy row's captions (the sold word on each banner) stay apart from
// their neighbours' in every language, letters a few pixels apart at least.
TEST_F(PageLayout, SoldCaptionsSideBySideKeepApartInEveryLanguage) {
  std::vector<CInstance*> row = All("objMENU_BuyPart");
  for (CInstance* b : All("objMENU_BuyPartDiscount")) row.push_back(b);
  ASSERT_EQ(row.size(), 4u);
  for (int language = 0; language < 12; ++language) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    game_.Call("SetLanguage", {language});
    for (CInstance* b : row) game_.SetVar(b, "check", 1);
    game_.Step(2);
    Frame();
    std::vector<Box> captions;
    for (CInstance* b : row) {
      const std::string caption = Text(b, "text0");
      ASSERT_FALSE(caption.empty());
      for (const TextRecord& t : Texts())
        if (t.text == caption && std::fabs((t.left + t.right) / 2 - (Var(b, "x") - Var(b, "xx"))) < 40)
          captions.push_back({t.left - 4, t.top, t.right + 4, t.bottom});
    }
    ASSERT_EQ(captions.size(), 4u);
    for (size_t i = 0; i + 1 < captions.size(); ++i)
      for (size_t j = i + 1; j < captions.size(); ++j)
        EXPECT_FALSE(Cross(captions[i], captions[j])) << Text(row[i], "text0") << " / " << Text(row[j], "text0");
  }
  game_.Call("SetLanguage", {0});
}

}  // namespace
}  // namespace shop_test
