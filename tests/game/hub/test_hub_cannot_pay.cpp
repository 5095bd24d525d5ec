// What a click on a node cannot do shows before the click: a price the money
// cannot pay is drawn in red (the training, the capsule machine, the shrine,
// the finals' entry fee),
// as the stake of a battle whose loss the money cannot cover is, and such a
// battle says on its third line that a loss ends the run.
#include <cmath>
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

constexpr uint32_t kRed = 3296767, kBoxText = 3421740;

struct Case {
  const char* kind;
  double funds;
  bool red;       // the second line drawn in red
  bool lossLine;  // the third line says a loss ends the run
  double finalsDay = 5;  // the finals open on the visit's day 4 when it is 4
};

class HubCannotPay : public HubGame {
 protected:
  // Hovers the node until its box has unfolded; the texts of the last frame are kept.
  void Hover(CInstance* n) {
    const double a = std::atan2(Var(n, "y") - 3200, Var(n, "x") - 3200) * 180 / M_PI;
    game_.SetGlobal("z", std::fmod(a + 270 + 360, 360));
    game_.MouseMove(960, 540);
    game_.Step(200);
    game_.RecordTexts(true);
    for (int f = 0; f < 60; ++f) {
      const Value p = game_.Call("world_to_gui_space", {Var(n, "x"), Var(n, "y"), game_.Call("view_get_camera", {0})});
      game_.MouseMove(static_cast<int>(game_.Call("variable_struct_get", {p, Value("x")}).Real()),
                      static_cast<int>(game_.Call("variable_struct_get", {p, Value("y")}).Real()));
      game_.ClearTexts();
      game_.Step(1);
    }
  }
  // The colour the text was drawn in this frame, or -1.
  int64_t Drawn(const std::string& text) {
    for (const TextRecord& t : game_.Texts())
      if (t.frame == game_.Frame() && t.text == text && t.alpha > 0.5) return t.colour;
    return -1;
  }
};

TEST_F(HubCannotPay, APriceOrStakeTheMoneyCannotMeetIsRedAndALossThatEndsTheRunSaysSo) {
  const Case cases[] = {
      {"objMAP_BuyLevel", 0, true, false},          {"objMAP_BuyLevel", 500, false, false},
      {"objMAP_Gacha", 3, true, false},             {"objMAP_Gacha", 500, false, false},
      {"objMAP_Meditation", 1, true, false},        {"objMAP_Meditation", 500, false, false},
      {"objMAP_BattleDayCounter", 0, true, true},   {"objMAP_BattleDayCounter", 500, false, false},
      {"objMAP_BattleLevelCounter", 0, true, true}, {"objMAP_BattleLevelCounter", 500, false, false},
      // The finals' entry fee ($40), open and on the days before.
      {"objMAP_BattleFinalBoss", 1, true, false, 4},  {"objMAP_BattleFinalBoss", 40, false, false, 4},
      {"objMAP_BattleFinalBoss", 1, true, false, 6},  {"objMAP_BattleFinalBoss", 500, false, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " with $" << c.funds);
    Visit v;
    v.day = 4;
    v.funds = c.funds;
    v.before = [&c](GameHarness& g) {
      g.SetGlobal("BaseFinalsDay", c.finalsDay);
      g.SetGlobal("FinalsDay", c.finalsDay);
    };
    Enter(v);
    game_.Call("window_set_size", {1920, 1080});
    // A visit entered from the hub itself starts on the next frame.
    game_.Step(2);
    const std::string lossLine = Loc("lossEndsRun");
    ASSERT_NE(lossLine, "");
    ASSERT_NE(lossLine, "lossEndsRun");
    CInstance* n = Find(c.kind);
    ASSERT_NE(n, nullptr);
    Hover(n);
    ASSERT_EQ(Var(n, "hover"), 1);
    const int64_t colour = Drawn(Text(n, "text2"));
    EXPECT_EQ(colour, c.red ? kRed : kBoxText) << "\"" << Text(n, "text2") << "\"";
    EXPECT_EQ(Text(n, "text3") == lossLine, c.lossLine) << "\"" << Text(n, "text3") << "\"";
    if (c.lossLine) {
      EXPECT_EQ(Drawn(lossLine), kBoxText);
    }
    game_.RecordTexts(false);
  }
}

}  // namespace
}  // namespace hub_test
