// A faint arrow on the customisation page (a slot with one owned part) says,
// under the pointer, that more parts of its kind are bought in the shop; an
// arrow that cycles says nothing, and the faint one says nothing to a pointer
// elsewhere.
#include <string>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class FaintArrow : public ShopGame {};

TEST_F(FaintArrow, ItSaysThatMorePartsAreBoughtInTheShop) {
  BootInWindow(1920, 1080, false);
  for (int language : {0, 6, 7}) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    game_.Call("SetLanguage", {language});
    Enter(100, 2);
    const std::string line = Loc("moreParts");
    ASSERT_FALSE(line.empty());
    // The run's first parts: the slots with one owned part have faint
    // arrows. Then a second part of one of them: its arrows cycle.
    int bought = -1;
    for (bool second : {false, true}) {
      if (second) {
        for (CInstance* a : All("objMENU_NextPart"))
          if (Var(a, "image_alpha") < 0.5) bought = static_cast<int>(Var(a, "partNum"));
        ASSERT_GE(bought, 0) << "a slot with faint arrows";
        const double tag[] = {5, 4, 3};
        for (int i : WithTag(tag[bought]))
          if (Owned(i) == 0) {
            SetOwned(i, 1);
            break;
          }
        game_.Step(40);
      }
      int faints = 0;
      for (CInstance* a : All("objMENU_NextPart")) {
        const bool faint = Var(a, "image_alpha") < 0.5;
        faints += faint;
        if (second && Var(a, "partNum") == bought) {
          EXPECT_FALSE(faint) << "the bought slot cycles";
        }
        SCOPED_TRACE(testing::Message() << "arrow of slot " << Var(a, "partNum") << " at " << Var(a, "x"));
        for (bool over : {true, false}) {
          game_.MouseMove(over ? static_cast<int>(Var(a, "x") - Var(a, "xx")) : 960,
                          over ? static_cast<int>(Var(a, "y") - Var(a, "yy")) : 1060);
          game_.Step(20);
          game_.RecordTexts(true);
          game_.ClearTexts();
          game_.Step(1);
          bool said = false;
          for (const auto& t : game_.Texts())
            if (t.frame == game_.Frame() && t.text == line && t.alpha > 0.9 && t.left >= 0 && t.right <= 1920) said = true;
          game_.RecordTexts(false);
          EXPECT_EQ(said, faint && over) << (over ? "pointer on it" : "pointer away");
        }
      }
      if (!second) {
        EXPECT_GE(faints, 2) << "a new run has slots of one part";
      }
    }
    game_.SetGlobal("MenuNum", 0);
    game_.Step(10);
  }
}

}  // namespace
}  // namespace shop_test
