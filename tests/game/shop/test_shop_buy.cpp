// The shop page's buttons: buying from the day's offer with exactly enough
// money, the discount, the slot-type buttons, the once-a-day refresh, places
// past the end of the offer, and a part bought twice.
#include <algorithm>
#include <cmath>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class ShopBuy : public ShopGame {
 protected:
  // The offer rolled afresh with the given unowned shop parts only (every
  // other shop part owned), and the buttons set up again.
  void OfferOnly(int keep) {
    std::vector<int> shop = WithTag(7);
    for (size_t k = 0; k < shop.size(); ++k) SetOwned(shop[k], static_cast<int>(k) < keep ? 0 : 1);
    game_.SetGlobal("ShopSet", 0);
    game_.Call("scrShopSet");
    SetUpAll();
  }
  void SetUpAll() {
    for (const char* o : {"objMENU_BuyPart", "objMENU_BuyPartDiscount", "objMENU_BuyPartType"})
      for (CInstance* b : All(o))
        if (game_.Var(b, "object_index").Real() == game_.Object(o)) UserEvent(b, 2);
  }
  // The catalogue place of the part a button offers.
  int Offered(CInstance* b) { return Index(game_.Var(b, "part")); }
  // The money once the controller has counted AddToFunds into Funds.
  double MoneyAfterCounting() {
    game_.Step(240);
    return G("Funds");
  }
};

// A button whose price is exactly what is left (Funds and the money still to
// be counted together, within the comparison's epsilon) buys; a hair less does
// not. A purchase owns and equips the part, marks it new, sends the flyer and
// shows the sold line.
TEST_F(ShopBuy, ExactlyEnoughMoneyBuysOwnsEquipsAndFlies) {
  struct Case {
    double funds, pending;
    bool buys;
  } cases[] = {{29, 0, true}, {20, 9, true}, {30, -1.000004, true}, {29, -0.0001, false}, {0, 28.9, false}};
  Enter(100, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.funds << " + " << c.pending);
    OfferOnly(10);
    CInstance* b = WithPart("objMENU_BuyPart", 0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Var(b, "check"), 0);
    EXPECT_EQ(Var(b, "cost"), 29);
    // The price in the line above the ring's middle; none under it.
    EXPECT_EQ(Text(b, "text0"), game_.Call("string_upper", {Loc("buy")}).Text());
    EXPECT_EQ(Text(b, "text1"), "$29");
    EXPECT_EQ(Text(b, "text2"), "");
    const int part = Offered(b);
    int slot = HasTag(part, 5) ? 0 : HasTag(part, 4) ? 1 : 2;
    const int before = Equipped(slot);
    game_.SetGlobal("Funds", c.funds);
    game_.SetGlobal("AddToFunds", c.pending);
    game_.SetGlobal("NewPart", 0);
    const int flyers = game_.Count("objBladeGet");
    UserEvent(b, 1);
    if (c.buys) {
      EXPECT_NEAR(G("AddToFunds"), c.pending - 29, 1e-9);
      EXPECT_EQ(Owned(part), 1);
      EXPECT_EQ(Equipped(slot), part);
      EXPECT_EQ(G("NewPart"), 1);
      EXPECT_EQ(Var(b, "check"), 1);
      ASSERT_EQ(game_.Count("objBladeGet"), flyers + 1);
      CInstance* flyer = Find("objBladeGet", flyers);
      EXPECT_EQ(Var(flyer, "sprite_index"), Item(part).Member("sprite").Real());
      game_.Step(1);
      // Sold, said in the caption's banner.
      EXPECT_EQ(Text(b, "text0"), game_.Call("string_upper", {Loc("sold")}).Text() + "!");
      EXPECT_EQ(Text(b, "text1"), "");
      EXPECT_EQ(Text(b, "text2"), "");
      // A second click on the sold button takes nothing.
      const double pending = G("AddToFunds");
      UserEvent(b, 1);
      EXPECT_EQ(G("AddToFunds"), pending);
    } else {
      EXPECT_EQ(G("AddToFunds"), c.pending);
      EXPECT_EQ(Owned(part), 0);
      EXPECT_EQ(Equipped(slot), before);
      EXPECT_EQ(G("NewPart"), 0);
      EXPECT_EQ(game_.Count("objBladeGet"), flyers);
    }
  }
  // Exactly the price leaves nothing once counted.
  OfferOnly(10);
  game_.SetGlobal("Funds", 29);
  game_.SetGlobal("AddToFunds", 0);
  UserEvent(WithPart("objMENU_BuyPart", 1), 1);
  EXPECT_NEAR(MoneyAfterCounting(), 0, 1e-3);
}

// Buying the last open buy button completes BuyShop even when another button
// never had a part for sale; an earlier purchase does not. The discount button
// asks 20 (round of 29 x 0.7), equips, and completes nothing.
TEST_F(ShopBuy, LastOpenButtonCompletesTheRowAndTheDiscountAsksTwenty) {
  Enter(500, 1);
  OfferOnly(10);
  // The part of place 1 owned since the roll: that button is sold from its set-up.
  SetOwned(Offered(WithPart("objMENU_BuyPart", 1)), 1);
  SetUpAll();
  EXPECT_EQ(Var(WithPart("objMENU_BuyPart", 1), "check"), 1);
  CInstance* discount = WithPart("objMENU_BuyPartDiscount", 3);
  ASSERT_NE(discount, nullptr);
  EXPECT_EQ(Var(discount, "cost"), 20);
  EXPECT_EQ(Text(discount, "text0"), game_.Call("string_upper", {Loc("discount")}).Text() + "!");
  EXPECT_EQ(Text(discount, "text1"), "$20");
  const int dpart = Offered(discount);
  UserEvent(discount, 1);
  EXPECT_EQ(G("AddToFunds"), -20);
  EXPECT_EQ(Owned(dpart), 1);
  EXPECT_EQ(Equipped(HasTag(dpart, 5) ? 0 : HasTag(dpart, 4) ? 1 : 2), dpart);
  EXPECT_FALSE(Achieved("BuyShop"));
  UserEvent(WithPart("objMENU_BuyPart", 0), 1);
  EXPECT_FALSE(Achieved("BuyShop"));
  UserEvent(WithPart("objMENU_BuyPart", 2), 1);
  EXPECT_TRUE(Achieved("BuyShop"));
  EXPECT_EQ(G("AddToFunds"), -20 - 29 - 29);
}

// With the Randomizer the prices are drawn per set-up from their ranges.
TEST_F(ShopBuy, RandomizerPricesStayInTheirRanges) {
  Enter(500, 1);
  game_.SetGlobal("Unlock", 1, 29);
  std::set<double> seen;
  for (int roll = 0; roll < 30; ++roll) {
    OfferOnly(10);
    for (CInstance* b : All("objMENU_BuyPart")) {
      if (game_.Var(b, "object_index").Real() != game_.Object("objMENU_BuyPart")) continue;
      EXPECT_GE(Var(b, "cost"), 20);
      EXPECT_LE(Var(b, "cost"), 69);
      seen.insert(Var(b, "cost"));
    }
    const double d = Var(WithPart("objMENU_BuyPartDiscount", 3), "cost");
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 29);
    for (CInstance* t : All("objMENU_BuyPartType")) {
      EXPECT_GE(Var(t, "cost"), 1);
      EXPECT_LE(Var(t, "cost"), 69);
    }
  }
  EXPECT_GT(seen.size(), 10u);
}

// Places at or past the offer's length sell nothing: the button shows sold and
// a click takes no money (the offer keeps older entries there).
TEST_F(ShopBuy, PlacesPastTheEndOfTheOfferAreSold) {
  Enter(500, 1);
  OfferOnly(10);  // a long roll first leaves entries behind
  OfferOnly(2);
  EXPECT_EQ(G("ShopLength"), 2);
  EXPECT_EQ(Var(WithPart("objMENU_BuyPart", 0), "check"), 0);
  EXPECT_EQ(Var(WithPart("objMENU_BuyPart", 1), "check"), 0);
  for (auto [object, place] : {std::pair{"objMENU_BuyPart", 2}, std::pair{"objMENU_BuyPartDiscount", 3}}) {
    SCOPED_TRACE(object);
    CInstance* b = WithPart(object, place);
    EXPECT_EQ(Var(b, "check"), 1);
    UserEvent(b, 1);
    EXPECT_EQ(G("AddToFunds"), 0);
  }
  // No part left at all: every button of the offer is sold.
  OfferOnly(0);
  EXPECT_EQ(G("ShopLength"), 0);
  for (CInstance* b : All("objMENU_BuyPart")) EXPECT_EQ(Var(b, "check"), 1);
  game_.Step(2);
  EXPECT_EQ(Text(WithPart("objMENU_BuyPart", 0), "text0"),
            game_.Call("string_upper", {Loc("sold")}).Text() + "!");
}

// The buy and discount buttons of one place offer one part: after it was
// bought from one, the other takes no money for it and turns sold. Likewise a
// slot-type button whose part was won elsewhere.
TEST_F(ShopBuy, APartAlreadyOwnedIsNeverPaidForTwice) {
  Enter(500, 1);
  OfferOnly(10);
  CInstance* b = WithPart("objMENU_BuyPart", 0);
  game_.SetVar(WithPart("objMENU_BuyPartDiscount", 3), "partNum", 0);
  CInstance* d = WithPart("objMENU_BuyPartDiscount", 0);
  UserEvent(d, 2);
  ASSERT_EQ(Offered(b), Offered(d));
  UserEvent(b, 1);
  EXPECT_EQ(G("AddToFunds"), -29);
  EXPECT_EQ(Var(d, "check"), 0);  // not until it is clicked or set up again
  UserEvent(d, 1);
  EXPECT_EQ(G("AddToFunds"), -29);
  EXPECT_EQ(Var(d, "check"), 1);
  CInstance* t = WithPart("objMENU_BuyPartType", 0);
  ASSERT_EQ(Var(t, "check"), 0);
  SetOwned(Offered(t), 1);
  UserEvent(t, 1);
  EXPECT_EQ(G("AddToFunds"), -29);
  EXPECT_EQ(Var(t, "check"), 1);
}

// The slot-type buttons sell an unowned part of their slot from the whole
// catalogue: the only one left is always the one offered; buying it equips
// nothing and leaves NewPart; a slot fully owned is sold from the start.
TEST_F(ShopBuy, SlotTypeButtonsSellTheSlotsUnownedParts) {
  Enter(500, 1);
  const double tags[] = {5, 4, 3};
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    std::vector<int> parts = WithTag(tags[slot]);
    ASSERT_GT(parts.size(), 2u);
    for (int p : parts) SetOwned(p, 1);
    const int last = parts.back();
    SetOwned(last, 0);
    CInstance* t = WithPart("objMENU_BuyPartType", slot);
    ASSERT_NE(t, nullptr);
    UserEvent(t, 2);
    EXPECT_EQ(Offered(t), last);
    EXPECT_EQ(Var(t, "cost"), 29);
    // Its price in its caption, its part's name in the line above its middle.
    EXPECT_EQ(Text(t, "text0"), "$29");
    EXPECT_EQ(Text(t, "text1"),
              game_.Call("method_call", {Item(last).Member("displayName"), game_.Call("array_create", {0})}).Text());
    EXPECT_EQ(Text(t, "text2"), "");
    const int equipped = Equipped(slot);
    game_.SetGlobal("NewPart", 0);
    game_.SetGlobal("AddToFunds", 0);
    UserEvent(t, 1);
    EXPECT_EQ(G("AddToFunds"), -29);
    EXPECT_EQ(Owned(last), 1);
    EXPECT_EQ(Equipped(slot), equipped);
    EXPECT_EQ(G("NewPart"), 0);
    UserEvent(t, 2);
    EXPECT_EQ(Var(t, "check"), 1);
    game_.Step(1);
    EXPECT_EQ(Text(t, "text0"), game_.Call("string_upper", {Loc("sold")}).Text() + "!");
    EXPECT_EQ(Text(t, "text1"), "");
  }
  EXPECT_EQ(game_.Count("objBladeGet"), 0);
}

// One refresh a day: exactly 5 pays for it, every buy and discount button opens
// again with the new roll (the slot-type buttons keep theirs), and the button is
// used until it is made anew on a day whose refresh is unused.
TEST_F(ShopBuy, OneRefreshADayReopensTheOffer) {
  Enter(500, 1);
  OfferOnly(20);
  for (CInstance* b : All("objMENU_BuyPart")) UserEvent(b, 1);
  CInstance* t = WithPart("objMENU_BuyPartType", 1);
  const int typePart = Offered(t);
  CInstance* r = Find("objMENU_RefreshShop");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Var(r, "check"), 0);
  EXPECT_EQ(Text(r, "text1"), "$5");
  // Its caption says what it does, before and after its use.
  const std::string caption = game_.Call("string_upper", {Loc("newStock")}).Text();
  EXPECT_EQ(Text(r, "text0"), caption);
  EXPECT_NE(caption, "NEWSTOCK") << "the table has the caption";
  game_.SetGlobal("Funds", 5);
  game_.SetGlobal("AddToFunds", 0);
  UserEvent(r, 1);
  EXPECT_EQ(G("AddToFunds"), -5);
  EXPECT_TRUE(game_.Global("ShopRefreshUsed").Real() > 0.5);
  EXPECT_EQ(Var(r, "check"), 1);
  for (const char* o : {"objMENU_BuyPart", "objMENU_BuyPartDiscount"})
    for (CInstance* b : All(o)) {
      EXPECT_EQ(Var(b, "check"), 0) << o;
      EXPECT_EQ(Owned(Offered(b)), 0) << o;
    }
  EXPECT_EQ(Offered(t), typePart);
  EXPECT_NEAR(MoneyAfterCounting(), 0, 1e-3);
  // Used: a second click takes nothing, even with money.
  game_.SetGlobal("Funds", 50);
  game_.SetGlobal("AddToFunds", 0);
  UserEvent(r, 1);
  EXPECT_EQ(G("AddToFunds"), 0);
  game_.Step(1);
  EXPECT_EQ(Text(r, "text1"), Loc("kaomoji0"));
  EXPECT_EQ(Text(r, "text0"), caption);
  // A button set up on a day whose refresh is unused is available again.
  game_.SetGlobal("ShopRefreshUsed", Value::Bool(false));
  UserEvent(r, 2);
  EXPECT_EQ(Var(r, "check"), 0);
}

// Short of money, a click buys nothing and the button shakes its head: side
// to side, every frame the other way, for a moment, then still. With the money
// it buys and does not shake; a button nobody clicked keeps still.
TEST_F(ShopBuy, AButtonShortOfMoneyShakesAndTakesNothing) {
  Enter(0, 1);
  OfferOnly(10);
  game_.MouseMove(960, 1060);
  game_.Step(90);
  // How far the button's drawn centre swings over the next frames, and how
  // often it turns.
  struct Swing {
    double reach = 0;
    int turns = 0;
  };
  auto swing = [&](CInstance* b, int frames) {
    Swing s;
    double last = Var(b, "x") - Var(b, "xx"), lastStep = 0;
    const double rest = last;
    for (int f = 0; f < frames; ++f) {
      game_.Step(1);
      const double now = Var(b, "x") - Var(b, "xx"), step = now - last;
      s.reach = std::max(s.reach, std::fabs(now - rest));
      if (step * lastStep < 0) ++s.turns;
      if (step != 0) lastStep = step;
      last = now;
    }
    return s;
  };
  const struct {
    const char* object;
    double funds;
    bool pays;
  } cases[] = {{"objMENU_BuyPart", 0, false},        {"objMENU_BuyPartDiscount", 19, false},
               {"objMENU_BuyPartType", 28.5, false}, {"objMENU_RefreshShop", 4, false},
               {"objMENU_BuyPart", 29, true},        {"objMENU_RefreshShop", 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.object << " with " << c.funds);
    CInstance* b = nullptr;
    for (CInstance* i : All(c.object))
      if (Var(i, "check") == 0) b = i;
    ASSERT_NE(b, nullptr);
    const Swing still = swing(b, 20);
    EXPECT_LT(still.reach, 1) << "unclicked";
    game_.SetGlobal("Funds", c.funds);
    game_.SetGlobal("AddToFunds", 0);
    UserEvent(b, 1);
    // The paying cases have exactly the price.
    EXPECT_EQ(G("AddToFunds"), c.pays ? -c.funds : 0);
    EXPECT_EQ(Var(b, "check"), c.pays ? 1 : 0);
    const Swing shake = swing(b, 30);
    if (c.pays) {
      EXPECT_LT(shake.reach, 1);
    } else {
      EXPECT_GT(shake.reach, 5);
      EXPECT_GE(shake.turns, 8);
    }
    const Swing after = swing(b, 20);
    EXPECT_LT(after.reach, 1) << "still again";
    game_.Step(240);
  }
}

}  // namespace
}  // namespace shop_test
