// A hovered node's box reads soon at any frame rate: the lines unfold and their
// texts come up to full strength in about half a second of game time, whether
// the game draws sixty frames a second or fifteen (a slow machine, a loaded one).
#include <cmath>
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

class HubBoxTiming : public HubGame, public testing::WithParamInterface<int> {};

TEST_P(HubBoxTiming, AHoveredBoxReadsInAboutHalfASecondAtAnyFrameRate) {
  const int multiple = GetParam();
  HarnessOptions o;
  o.frameMultiple = multiple;
  Visit v;
  v.day = 4;
  Enter(v, o);
  game_.Call("window_set_size", {1920, 1080});
  game_.RecordTexts(true);
  int checked = 0;
  for (const char* kind : {"objMAP_Shop", "objMAP_Gacha", "objMAP_BuyLevel", "objMAP_BattleDayCounter"}) {
    CInstance* n = Find(kind);
    ASSERT_NE(n, nullptr) << kind;
    // The view turned so that the node stands straight below the view's centre.
    const double a = std::atan2(Var(n, "y") - 3200, Var(n, "x") - 3200) * 180 / M_PI;
    game_.SetGlobal("z", std::fmod(a + 270 + 360, 360));
    game_.MouseMove(960, 540);
    game_.Step(240 / multiple);
    const std::string line = Text(n, Text(n, "text1") != "" ? "text1" : "text0");
    const bool titleOnly = Text(n, "text1") == "";
    double seconds = -1;
    for (int f = 1; f <= 180 / multiple && seconds < 0; ++f) {
      const Value p = game_.Call("world_to_gui_space", {Var(n, "x"), Var(n, "y"), game_.Call("view_get_camera", {0})});
      game_.MouseMove(static_cast<int>(game_.Call("variable_struct_get", {p, Value("x")}).Real()),
                      static_cast<int>(game_.Call("variable_struct_get", {p, Value("y")}).Real()));
      game_.ClearTexts();
      game_.Step(1);
      if (Var(n, "hover") != 1) continue;
      for (const TextRecord& t : game_.Texts())
        if (t.frame == game_.Frame() && t.text == line && t.alpha >= 0.9) seconds = f * multiple / 60.0;
    }
    if (titleOnly) continue;
    ++checked;
    EXPECT_GT(seconds, 0) << kind << ": \"" << line << "\" never came up";
    EXPECT_LE(seconds, 0.7) << kind << ": \"" << line << "\" took " << seconds << " s at " << 60 / multiple
                            << " frames a second";
  }
  EXPECT_GE(checked, 3);
}

// Sixty, thirty and fifteen frames a second.
INSTANTIATE_TEST_SUITE_P(FrameRates, HubBoxTiming, testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(60 / info.param) + "fps"; });

}  // namespace
}  // namespace hub_test
