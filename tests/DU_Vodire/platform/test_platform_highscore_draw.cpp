// draw_highscore through the text drawing: names left-aligned at x1, scores
// right-aligned at x2, one row per tenth of the height.
#define SPD_FONT_TESTS_DIR ""  // the text fixture's golden images are not used here
#include "tests/DU_Vodire/Files/Font/font_fixture.h"

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Function/Function_Platform_HighScore.h"
#include "tests/common/builtin_calls.h"

namespace {

using test_common::Num;

class HighScoreDraw : public ftest::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    Function_Clear();
    Interaction_RegisterFunctions();
    HighScore_Reset();
  }
  void TearDown() override {
    HighScore_Reset();
    Function_Clear();
    TextTest::TearDown();
  }
};

TEST_F(HighScoreDraw, NamesStartAtTheLeftEdgeAndScoresEndAtTheRightEdge) {
  HighScore_Insert("ada", 500);
  GR_Draw_SetColor(0xFFFFFFu);
  GR_Text_SetHAlign(0);
  GR_Text_SetVAlign(0);
  // Rows 24 pixels apart: the first two rows are in the frame.
  RValue r = test_common::Call("draw_highscore", {Num(4), Num(0), Num(180), Num(240)});
  RValue_Free(&r);
  const auto p = Pixels();
  EXPECT_GT(Lit(p, 4, 0, 40, 20), 0);      // "ada"
  EXPECT_EQ(Lit(p, 0, 0, 4, 48), 0);       // nothing left of x1
  EXPECT_GT(Lit(p, 150, 0, 180, 20), 0);   // "500", ending at x2
  EXPECT_EQ(Lit(p, 180, 0, 192, 48), 0);   // nothing right of x2
  EXPECT_EQ(Lit(p, 90, 0, 140, 48), 0);    // the gap between the columns
  EXPECT_GT(Lit(p, 4, 24, 70, 44), 0);     // the second row, "<nobody>"
  EXPECT_GT(Lit(p, 160, 24, 180, 44), 0);  // its score "0"
}

}  // namespace
