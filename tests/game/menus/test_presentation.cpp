// The opening logo, the credit logos, the scrolling credits, the two cutscenes,
// the background rings, the spiral and the simple widgets in the running game.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

using Presentation = MenusTest;

TEST_F(Presentation, TheOpeningLogoFillsTheHeightSoundsAtFrameTwelveAndMovesOn) {
  h_.RecordCalls({"audio_play_sound"});
  std::set<double> seen;
  for (int start = 0; start < 12; ++start) {
    Enter(rmMainMenu);
    Enter(rmSplash1);
    CInstance* logo = h_.Find("objQBLogo");
    ASSERT_NE(logo, nullptr);
    const double sprite = h_.VarReal(logo, "sprite_index");
    seen.insert(sprite);
    const double height = h_.Call("sprite_get_height", {sprite}).Real();
    EXPECT_NEAR(h_.VarReal(logo, "image_yscale"), 1080 / height, 1e-9);
    EXPECT_EQ(h_.VarReal(logo, "image_xscale"), h_.VarReal(logo, "image_yscale"));
  }
  EXPECT_EQ(seen, (std::set<double>{175, 301})) << "both animations over a dozen starts";
  h_.ClearCalls();
  // No input skips it: a click changes nothing.
  Click(960, 540);
  EXPECT_EQ(h_.Room(), rmSplash1);
  CInstance* logo = h_.Find("objQBLogo");
  while (h_.Room() == rmSplash1 && h_.VarReal(logo, "image_index") < 12) h_.Step(1);
  h_.Step(1);
  bool sounded = false;
  for (const RecordedCall* c : CallsOf("audio_play_sound")) sounded |= c->args[0].Real() == 41;
  EXPECT_TRUE(sounded);
  // The animation's end moves on.
  EXPECT_TRUE(h_.RunUntilRoom(rmSplash2, 20));
}

TEST_F(Presentation, CreditLogosLastTwoAndAHalfSecondsOrUntilAClick) {
  Enter(rmSplash2);
  CInstance* logo = h_.Find("objCreditLogo");
  EXPECT_EQ(h_.VarReal(logo, "sprite_index"), 192);
  EXPECT_EQ(h_.VarReal(logo, "x"), 960);
  EXPECT_EQ(h_.VarReal(logo, "y"), 540);
  h_.Step(16);
  EXPECT_GE(h_.VarReal(logo, "image_alpha"), 1) << "opaque after 16 steps";
  // 150 sixtieths in all, at any frame rate.
  int frames = 16;
  while (h_.Room() == rmSplash2 && frames < 400) h_.Step(1), ++frames;
  EXPECT_NEAR(frames, 150, 1);
  ASSERT_EQ(h_.Room(), rmSplash3);
  EXPECT_EQ(h_.VarReal(h_.Find("objCreditLogo"), "sprite_index"), 306);
  // A click skips it at once; so does the pad's confirm.
  h_.Step(5);
  Click(100, 100);
  EXPECT_TRUE(h_.RunUntilRoom(rmMainMenu, 2));
  Enter(rmSplash3);
  h_.Step(3);
  PadConfirm();
  EXPECT_TRUE(h_.RunUntilRoom(rmMainMenu, 2));
}

TEST_F(Presentation, CreditsScrollOnePixelAFrameInTwoCopiesWithoutEnd) {
  Enter(rmCredits);
  ASSERT_EQ(h_.Count("objCreditsRenderer"), 2);
  CInstance* a = h_.Find("objCreditsRenderer", 0);
  CInstance* b = h_.Find("objCreditsRenderer", 1);
  EXPECT_EQ(h_.VarReal(b, "y") - h_.VarReal(a, "y"), 1650);
  const double y0 = h_.VarReal(a, "y");
  h_.Step(10);
  EXPECT_NEAR(h_.VarReal(a, "y"), y0 - 10, 1e-9);
  // A copy that reaches -1650 jumps to +1650 in the same frame.
  h_.SetVar(a, "y", -1649);
  h_.Step(1);
  EXPECT_NEAR(h_.VarReal(a, "y"), 1650, 1e-9);
  // The thirteen lines, in their order, 64 and 192 apart.
  h_.RecordCalls({"draw_text_ext_transformed_color"});
  h_.Step(1);
  std::vector<double> ys;
  for (const RecordedCall* c : CallsOf("draw_text_ext_transformed_color"))
    if (std::fabs(c->args[1].Real() - (h_.VarReal(b, "y"))) < 1300) ys.push_back(c->args[1].Real() - h_.VarReal(b, "y"));
  const std::vector<double> offsets = {0, 64, 256, 320, 384, 448, 512, 576, 640, 704, 896, 960, 1216};
  ASSERT_GE(ys.size(), offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) EXPECT_NEAR(ys[i], offsets[i], 1e-6) << i;
}

TEST_F(Presentation, TwoFramesAtThirtyAFrameMoveTheCreditsTwoPixels) {
  h_.Stop();
  HarnessOptions o;
  o.frameMultiple = 2;
  Boot(o);
  Enter(rmCredits);
  CInstance* a = h_.Find("objCreditsRenderer", 0);
  const double y0 = h_.VarReal(a, "y");
  h_.Step(5);
  EXPECT_NEAR(h_.VarReal(a, "y"), y0 - 10, 1e-9);
}

class Cutscene : public MenusTest {
 protected:
  // Holds the mouse button `frames` frames, then lets go.
  void Hold(int frames) {
    h_.MouseButton(1, true);
    h_.Step(frames);
    h_.MouseButton(1, false);
    h_.Step(1);
  }
  CInstance* Slides() { return h_.Find("objHUD_Cutscene"); }
};

TEST_F(Cutscene, TheIntroAdvancesOnHalfSecondHoldsAndEndsOnTheHub) {
  Point(960, 540);
  Enter(rmIntroCutscene);
  h_.Step(1);
  ASSERT_NE(Slides(), nullptr);
  EXPECT_EQ(h_.VarReal(Slides(), "maxUses"), 3);
  EXPECT_EQ(h_.Var(Slides(), "tString").Text(), h_.Call("get_loc", {Text("cutscene0")}).Text());
  // 29 sixtieths are not enough; the release resets the hold.
  Hold(29);
  EXPECT_EQ(h_.VarReal(Slides(), "used"), 0);
  EXPECT_EQ(h_.VarReal(Slides(), "useTimer"), 0);
  // Holding on after an advance does nothing until a release.
  h_.MouseButton(1, true);
  h_.Step(31);
  EXPECT_EQ(h_.VarReal(Slides(), "used"), 1);
  h_.Step(70);
  EXPECT_EQ(h_.VarReal(Slides(), "used"), 1);
  EXPECT_EQ(h_.VarReal(Slides(), "useTimer"), 0);
  h_.MouseButton(1, false);
  h_.Step(1);
  EXPECT_EQ(h_.GlobalReal("Inactive"), 6) << "the cutscene holds the freeze";
  Hold(31);
  EXPECT_EQ(h_.VarReal(Slides(), "used"), 2);
  // The pad's face button does the same.
  h_.PadConnect();
  h_.Step(2);
  h_.Pad(kPadA, true);
  h_.Step(30);
  ASSERT_EQ(h_.VarReal(Slides(), "used"), 3);
  h_.Pad(kPadA, false);
  EXPECT_EQ(h_.Var(Slides(), "tString").Text(), "");
  // One second after the last slide the hub follows.
  int frames = 0;
  while (h_.Room() == rmIntroCutscene && frames < 200) h_.Step(1), ++frames;
  EXPECT_EQ(h_.Room(), rmMap);
  EXPECT_NEAR(frames, 60, 2);
}

// No slide's caption ends on a line of one short word, in any language: the
// last line holds two words or more, or (where a language writes no spaces) a
// good part of the longest line's width.
TEST_F(Cutscene, NoSlideEndsOnALoneShortWord) {
  Point(960, 540);
  h_.RecordTexts(true);
  for (int language = 0; language < 12; ++language) {
    h_.Call("SetLanguage", {language});
    for (const auto& show : {std::pair<int, int>{rmIntroCutscene, 3}, {rmEndingCutscene, 7}}) {
      Enter(show.first);
      h_.Step(1);
      for (int slide = 0; slide < show.second; ++slide) {
        CInstance* slides = Slides();
        ASSERT_NE(slides, nullptr);
        h_.SetVar(slides, "used", slide);
        h_.Step(1);
        h_.ClearTexts();
        h_.Step(1);
        const std::string caption = h_.Var(slides, "tString").Text();
        if (caption.empty()) continue;
        std::map<int, std::vector<const TextRecord*>> blocks;
        for (const TextRecord& r : h_.Texts())
          if (r.frame == h_.Frame() && r.colour == 16777215) blocks[r.block].push_back(&r);
        for (const auto& b : blocks) {
          std::string joined;
          for (const TextRecord* r : b.second) joined += r->text;
          if (b.second.size() < 2 || joined.find(caption.substr(0, 6)) == std::string::npos) continue;
          const TextRecord* last = b.second.back();
          double widest = 0;
          for (const TextRecord* r : b.second) widest = std::max<double>(widest, r->right - r->left);
          const bool words = last->text.find(' ') != std::string::npos;
          EXPECT_TRUE(words || last->right - last->left >= 0.3 * widest)
              << "language " << language << ", room " << show.first << ", slide " << slide << ": \"" << caption
              << "\" ends on \"" << last->text << "\" alone";
        }
      }
    }
  }
}

TEST_F(Cutscene, TheEndingFlashesSpinsTheFigureAtSlideFiveAndEndsInTheEnding) {
  Point(960, 540);
  Enter(rmEndingCutscene);
  h_.Step(1);
  ASSERT_NE(Slides(), nullptr);
  EXPECT_EQ(h_.VarReal(Slides(), "maxUses"), 7);
  EXPECT_GE(h_.Count("objCutsceneFlash"), 1);
  EXPECT_GE(h_.Count("objShake_Rotate"), 1);
  h_.RecordCalls({"instance_create_depth"});
  const double flash = h_.Object("objCutsceneFlash"), figure = h_.Object("objMrXSpin");
  for (int slide = 1; slide <= 7; ++slide) {
    h_.ClearCalls();
    Hold(31);
    EXPECT_EQ(h_.VarReal(Slides(), "used"), slide);
    int flashes = 0, figures = 0;
    for (const RecordedCall* c : CallsOf("instance_create_depth")) {
      flashes += c->args[3].Real() == flash;
      figures += c->args[3].Real() == figure;
    }
    // A flash at each advance to slides 1 to 5; the figure at slide 5.
    EXPECT_EQ(flashes, slide < 6 ? 1 : 0) << slide;
    EXPECT_EQ(figures, slide == 5 ? 1 : 0) << slide;
    h_.Step(10);
  }
  EXPECT_EQ(h_.VarReal(Slides(), "imageToRender"), 392) << "the last picture stays";
  EXPECT_TRUE(h_.RunUntilRoom(rmEnding, 80));
  // The ending says what was won above the run's summary, and its one button
  // leads back to the main menu.
  h_.RecordTexts(true);
  h_.Step(30);
  const std::string title = h_.Call("string_upper", {h_.Call("get_loc", {Text("endingTitle")})}).Text();
  double titleBottom = -1, summaryTop = 1e9;
  for (const TextRecord& t : h_.Texts()) {
    if (t.frame != h_.Frame()) continue;
    if (t.text == title) titleBottom = std::max(titleBottom, static_cast<double>(t.bottom));
    if (t.text == h_.Call("get_loc", {Text("sumTitle")}).Text()) summaryTop = t.top;
  }
  EXPECT_GT(titleBottom, 0) << "the ending has no heading";
  EXPECT_LT(titleBottom, summaryTop) << "the heading runs into the summary";
  h_.RecordTexts(false);
  ClickButton("objMENU_Restart");
  EXPECT_TRUE(h_.RunUntilRoom(rmMainMenu, 10));
}

// With the screen shake switched off in the settings the shakes the ending
// makes end at once: the slides, the spinning figure and the ending screen
// (which places the figure too) come all the same.
TEST_F(Cutscene, TheEndingPlaysWithTheScreenShakeOff) {
  h_.SetGlobal("Screenshake", 0);
  Point(960, 540);
  Enter(rmEndingCutscene);
  h_.Step(1);
  ASSERT_NE(Slides(), nullptr);
  for (int slide = 1; slide <= 7; ++slide) {
    Hold(31);
    h_.Step(5);
    ASSERT_TRUE(h_.ScriptErrors().empty()) << "slide " << slide << ": " << h_.ScriptErrors().front();
  }
  EXPECT_TRUE(h_.RunUntilRoom(rmEnding, 80));
  h_.Step(10);
  EXPECT_EQ(h_.Count("objShake_Rotate"), 0);
}

TEST_F(Presentation, TheFlashHoldsThenFadesOverFortyFrames) {
  Enter(rmCredits);
  CInstance* f = h_.Create(h_.Object("objCutsceneFlash"), 0, 0, -9999);
  h_.Step(7);
  EXPECT_EQ(h_.VarReal(f, "image_alpha"), 1);
  int frames = 7;
  while (h_.Count("objCutsceneFlash") > 0 && frames < 100) h_.Step(1), ++frames;
  EXPECT_NEAR(frames, 8 + 40, 1);
}

TEST_F(Presentation, BackgroundRingsTurnOnlyOnTheirPage) {
  Enter(rmMap);  // the rings stand behind the hub's two pages
  CInstance* dotted = h_.Find("objHUD_BGRing_1");
  CInstance* pieces = h_.Find("objHUD_BGRing_2");
  ASSERT_NE(dotted, nullptr);
  h_.RecordCalls({"draw_circle", "draw_sprite_ext"});
  h_.SetGlobal("MenuNum", 0);
  h_.Step(2);
  const double a0 = h_.VarReal(dotted, "image_angle"), b0 = h_.VarReal(pieces, "image_angle");
  h_.Step(10);
  EXPECT_EQ(h_.VarReal(dotted, "image_angle"), a0);
  h_.SetGlobal("MenuNum", 1);
  h_.Step(60);
  EXPECT_NEAR(h_.VarReal(dotted, "image_angle") - a0, 6, 1e-4) << "six degrees a second";
  EXPECT_NEAR(h_.VarReal(pieces, "image_angle") - b0, -6, 1e-4) << "the other way";
  EXPECT_EQ(h_.VarReal(dotted, "depth"), -1000);
  h_.ClearCalls();
  h_.Step(1);
  int pieceDraws = 0;
  for (const RecordedCall* c : CallsOf("draw_sprite_ext")) pieceDraws += c->args[0].Real() == 166;
  EXPECT_EQ(pieceDraws, 30);
  EXPECT_EQ(CallsOf("draw_circle").size(), 160u) << "the dotted ring's first and last dots coincide";
}

TEST_F(Presentation, TheSpiralGrowsGeometricallyAndGoesAtTheRoomWidth) {
  Enter(rmCredits);
  CInstance* s = h_.Create(h_.Object("objSpiral"), 500, 500, 0);
  h_.Step(1);
  EXPECT_NEAR(h_.VarReal(s, "rad"), 1.6, 1e-9);
  h_.Step(30);
  EXPECT_NEAR(h_.VarReal(s, "rad"), 6 * std::pow(1.1, 31) - 5, 1e-6);
  int frames = 31;
  while (h_.Count("objSpiral") > 0 && frames < 200) h_.Step(1), ++frames;
  // 6 x 1.1^n - 5 passes 1920 at n = 61.
  EXPECT_EQ(frames, 61) << "gone in the frame rad passes the room's width";
}

TEST_F(Presentation, LogoPanelsLeaveTheBlendModeAndFilteringAsTheyFoundThem) {
  Enter(rmCredits);
  h_.SetGlobal("MenuNum", 1);
  CInstance* logo = h_.Create(h_.Object("objLogo"), 960, 300, "HUD");
  h_.Step(1);
  h_.RecordCalls({"gpu_set_blendmode", "gpu_set_tex_filter", "draw_sprite_ext"});
  h_.Step(1);
  std::vector<double> modes;
  for (const RecordedCall* c : CallsOf("gpu_set_blendmode")) modes.push_back(c->args[0].Real());
  EXPECT_EQ(modes, (std::vector<double>{4, 0, 4, 0})) << "drawn twice in mode 4, back to normal";
  // Placed still, with its offset at 0 and practically no parallax.
  EXPECT_EQ(h_.VarReal(logo, "paralaxDiv"), 0.00001);
  EXPECT_LT(std::fabs(h_.VarReal(logo, "xx")), 0.01);
  h_.Call("instance_destroy", {h_.Object("objLogo")});
  h_.Create(h_.Object("objLogo_1"), 960, 300, "HUD");
  h_.SetGlobal("TextureFilter", 1);
  h_.Step(1);
  h_.ClearCalls();
  h_.Step(1);
  auto filters = CallsOf("gpu_set_tex_filter");
  ASSERT_FALSE(filters.empty());
  EXPECT_EQ(filters.back()->args[0].Real(), 0) << "filtering left off";
}

TEST_F(Presentation, ThePushButtonShowsItsStates) {
  Enter(rmCredits);
  CInstance* b = h_.Create(h_.Object("obj_kv_button"), 600, 600, 0);
  h_.SetVar(b, "image_speed", 0);
  EXPECT_EQ(h_.VarReal(b, "font"), 1);
  EXPECT_EQ(h_.VarReal(b, "halign"), 1);
  Point(100, 100);
  h_.Step(2);
  EXPECT_EQ(h_.VarReal(b, "image_index"), 0);
  // Exactly on the bounding box's edge counts as inside.
  Point(h_.VarReal(b, "bbox_left"), h_.VarReal(b, "bbox_top"));
  h_.Step(2);
  EXPECT_EQ(h_.VarReal(b, "image_index"), 1);
  h_.MouseButton(1, true);
  h_.Step(1);
  EXPECT_EQ(h_.VarReal(b, "image_index"), 0) << "the step of the press";
  h_.Step(1);
  EXPECT_EQ(h_.VarReal(b, "image_index"), 1) << "held afterwards";
  h_.MouseButton(1, false);
  h_.SetVar(b, "locked", Value::Bool(true));
  h_.Step(1);
  EXPECT_EQ(h_.VarReal(b, "image_index"), 2);
  // A label without a sprite draws its text only.
  CInstance* label = h_.Create(h_.Object("obj_kv_text"), 100, 100, 0);
  h_.SetVar(label, "sprite_index", -1);
  h_.SetVar(label, "text", Text("label"));
  h_.RecordCalls({"draw_text", "draw_self"});
  h_.Step(1);
  EXPECT_EQ(CallsOf("draw_text").size() >= 1, true);
}

}  // namespace
}  // namespace menus_test
