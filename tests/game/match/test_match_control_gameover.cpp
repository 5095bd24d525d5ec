// The game-over text: the key's text in capitals, stretched to nine tenths of
// the 1920-pixel screen (a margin at each side) and 0.7 of that scale high,
// centred; outside English bottom-aligned in the lower half of the room.
#include <string>

#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "tests/game/match/MatchFixture.h"

namespace match_test {
namespace {

TEST_F(MatchGame, TheGameOverTextFillsTheLineInEveryLanguage) {
  Boot();
  game_.Call("room_goto", {game_.Call("asset_get_index", {Value("rmRunEnd")})});
  ASSERT_TRUE(game_.RunUntil([&] { return game_.Count("objGameOver") == 1; }, 10));
  CInstance* over = game_.Find("objGameOver");
  const double roomHeight = game_.GlobalReal("room_height");
  game_.RecordCalls({"draw_set_valign", "draw_text_ext_transformed_color", "string_width"});
  const struct {
    double language, y;
    int valign;
  } rows[] = {{0, 400, 1}, {0, 900, 1}, {3, 400, 1}, {3, 540, 1}, {3, 900, 2}, {7, 900, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.language * 10000 + r.y);
    kvl::Call(kvl_Script_SetLanguage, r.language);
    game_.SetVar(over, "y", r.y * roomHeight / 1080);
    game_.ClearCalls();
    kvl_Object_objGameOver_Draw_0(over, over);
    const auto& calls = game_.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().name, "draw_set_valign");
    EXPECT_EQ(calls.front().args[0].Real(), r.valign);
    const std::vector<game_test::RecordedCall> drawn = calls;
    const game_test::RecordedCall* text = nullptr;
    Value measured;
    for (const auto& c : drawn) {
      if (c.name == "string_width") measured = c.args[0];
      if (c.name == "draw_text_ext_transformed_color") text = &c;
    }
    ASSERT_NE(text, nullptr);
    const double width = game_.Call("string_width", {measured}).Real();
    const std::string upper = game_.Call("string_upper", {game_.Call("get_loc", {Value("gameOver")})}).Text();
    EXPECT_EQ(text->args[2].Text(), upper);
    ASSERT_GT(width, 0);
    EXPECT_NEAR(text->args[5].Real() * width, 1728, 1e-6);  // one line across the screen, inside a margin
    // 0.7 of the width's scale in the face's own proportions: the popup font's
    // glyphs are made at 0.6 of their width, so the height keeps what the
    // narrowing would otherwise add to it.
    EXPECT_NEAR(text->args[6].Real(), text->args[5].Real() * 0.7 * 0.6, 1e-9);
    // Line separation and wrap width of the popup font, in the caption font
    // made four times its size.
    EXPECT_EQ(text->args[3].Real(), 16 * 4);
    EXPECT_EQ(text->args[4].Real(), 400 * 4);
    EXPECT_EQ(text->args[12].Real(), 1);
  }
  kvl::Call(kvl_Script_SetLanguage, 0);
}

}  // namespace
}  // namespace match_test
