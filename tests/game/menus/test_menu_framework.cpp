// The menu element and button parents in the running game: the fade by the hub
// page, the slide-in, the parallax toward the cursor, the one placement at the
// first GUI draw, and the buttons' ring, disc, fade-in gate and click by mouse
// and gamepad.
#include <cmath>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

class MenuFramework : public MenusTest {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    Enter(rmCredits);
    h_.Call("instance_deactivate_object", {h_.Object("objCreditsRenderer")});
    h_.Call("instance_deactivate_object", {h_.Object("objMENU_CloseCredits")});
    Point(960, 540);  // the GUI centre: no parallax
    h_.Step(2);
  }
};

TEST_F(MenuFramework, ElementFadesByThePageAndGlidesToItsPlace) {
  h_.SetGlobal("MenuNum", 2);
  CInstance* e = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
  ASSERT_NE(e, nullptr);
  // Created hidden, its offset its own position, not yet placed.
  EXPECT_EQ(h_.VarReal(e, "xx"), 400);
  EXPECT_EQ(h_.VarReal(e, "yy"), 300);
  EXPECT_EQ(h_.VarReal(e, "image_alpha"), 0);
  EXPECT_EQ(h_.VarReal(e, "fakeCreateEvent"), 1);
  EXPECT_EQ(h_.Var(e, "text7").Text(), "");
  for (int n = 1; n <= 9; ++n) {
    h_.Step(1);
    EXPECT_NEAR(h_.VarReal(e, "image_alpha"), 1 - std::pow(0.75, n), 1e-9) << n;
    EXPECT_NEAR(h_.VarReal(e, "xx"), 400 * std::pow(15.0 / 16, n), 1e-6) << n;
  }
  EXPECT_EQ(h_.VarReal(e, "fakeCreateEvent"), 0);
  EXPECT_GT(h_.VarReal(e, "image_alpha"), 0.9);
  // A negative page number holds the alpha; no page fades it out.
  h_.SetGlobal("MenuNum", -1);
  const double held = h_.VarReal(e, "image_alpha");
  h_.Step(3);
  EXPECT_EQ(h_.VarReal(e, "image_alpha"), held);
  h_.SetGlobal("MenuNum", 0);
  h_.Step(1);
  EXPECT_NEAR(h_.VarReal(e, "image_alpha"), held * 0.75, 1e-9);
}

TEST_F(MenuFramework, ElementParallaxFollowsTheCursorHalfAsMuchVertically) {
  CInstance* e = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
  Point(960 + 240, 540 + 240);
  h_.Step(3);
  EXPECT_NEAR(h_.VarReal(e, "xxTar"), 10, 1e-6);
  EXPECT_NEAR(h_.VarReal(e, "yyTar"), 5, 1e-6);
  h_.SetVar(e, "paralaxDiv", 0.00001);
  h_.Step(1);
  EXPECT_NEAR(h_.VarReal(e, "xxTar"), 10 * 0.00001, 1e-9);
}

// A cursor named by its object and the same cursor named by its instance give
// the same targets, bit for bit, as it moves; a target object without an
// instance leaves the targets as they were.
TEST_F(MenuFramework, ParallaxTargetsAlikeThroughTheCursorObjectOrItsInstance) {
  CInstance* byObject = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
  CInstance* byInstance = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
  CInstance* byNothing = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
  h_.Step(1);
  const Value cursor = h_.Var(byObject, "target");
  CInstance* first = h_.Find(static_cast<int>(cursor.Real()));
  ASSERT_NE(first, nullptr);
  h_.SetVar(byInstance, "target", GameHarness::Id(first));
  h_.SetVar(byNothing, "target", h_.Object("objSpectator"));
  h_.SetVar(byNothing, "xxTar", 7);
  h_.SetVar(byNothing, "yyTar", -3);
  const double points[][2] = {{1200, 780}, {960.5, 100.25}, {0, 1079}, {1919, 0.75}};
  for (const auto& p : points) {
    Point(p[0], p[1]);
    h_.Step(1);
    EXPECT_EQ(h_.VarReal(byObject, "xxTar"), h_.VarReal(byInstance, "xxTar")) << p[0];
    EXPECT_EQ(h_.VarReal(byObject, "yyTar"), h_.VarReal(byInstance, "yyTar")) << p[1];
    EXPECT_EQ(h_.VarReal(byNothing, "xxTar"), 7);
    EXPECT_EQ(h_.VarReal(byNothing, "yyTar"), -3);
  }
  EXPECT_NE(h_.VarReal(byObject, "xxTar"), 0);
}

// An offset held as a whole number of 64 bits eases through the values'
// operators, one held as a plain number through the numbers' own: both land on
// the same numbers, frame by frame.
TEST_F(MenuFramework, TheOffsetEasesAlikeWhateverKindOfNumberItHolds) {
  Point(960 + 240, 540 - 120);
  CInstance* plain = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
  CInstance* whole = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
  h_.Step(1);  // both placed
  for (CInstance* e : {plain, whole}) {
    h_.SetVar(e, "xx", 37);
    h_.SetVar(e, "yy", -11);
  }
  h_.SetVar(whole, "xx", h_.Call("int64", {37}));
  h_.SetVar(whole, "yy", h_.Call("int64", {-11}));
  ASSERT_NE(h_.Var(whole, "xx").Kind(), h_.Var(plain, "xx").Kind());
  for (int n = 1; n <= 5; ++n) {
    h_.Step(1);
    EXPECT_EQ(h_.VarReal(whole, "xx"), h_.VarReal(plain, "xx")) << n;
    EXPECT_EQ(h_.VarReal(whole, "yy"), h_.VarReal(plain, "yy")) << n;
  }
  EXPECT_NE(h_.VarReal(plain, "xx"), 37);
}

// A parallax divisor held as a plain number sets the goals through the
// numbers' own operations, one held otherwise (a whole number of 64 bits, a
// flag) through the values' operators: the same goals, bit for bit, wherever
// the cursor is.
TEST_F(MenuFramework, ParallaxGoalsAlikeWhateverKindOfNumberTheDivisorHolds) {
  struct Case {
    const char* what;
    double plain;
    Value held;
  } cases[] = {
      {"two as int64", 2, h_.Call("int64", {2})},
      {"one as a flag", 1, Value::Bool(true)},
      {"three as int64", 3, h_.Call("int64", {3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* plain = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
    CInstance* held = h_.Create(h_.Object("objMENUElementParent"), 400, 300, "HUD");
    h_.Step(1);  // both placed
    h_.SetVar(plain, "paralaxDiv", c.plain);
    h_.SetVar(held, "paralaxDiv", c.held);
    ASSERT_NE(h_.Var(held, "paralaxDiv").Kind(), h_.Var(plain, "paralaxDiv").Kind());
    const double points[][2] = {{1200, 780}, {960.5, 100.25}, {0, 1079}, {1919, 0.75}, {333.3, 777.7}};
    for (const auto& p : points) {
      Point(p[0], p[1]);
      h_.Step(1);
      const double x = h_.VarReal(plain, "xxTar"), y = h_.VarReal(plain, "yyTar");
      EXPECT_EQ(h_.VarReal(held, "xxTar"), x) << p[0];
      EXPECT_EQ(h_.VarReal(held, "yyTar"), y) << p[1];
      EXPECT_EQ(h_.Var(held, "xxTar").Kind(), VALUE_REAL);
    }
    EXPECT_NE(h_.VarReal(plain, "xxTar"), 0);
    h_.Call("instance_destroy", {GameHarness::Id(plain)});
    h_.Call("instance_destroy", {GameHarness::Id(held)});
  }
}

// The element's placement runs once, at the first GUI draw, not at creation
// (the logo element sets its depth there).
TEST_F(MenuFramework, PlacementRunsOnceAtTheFirstGuiDraw) {
  CInstance* e = h_.Create(h_.Object("objLogo"), 400, 300, "HUD");
  EXPECT_NE(h_.VarReal(e, "depth"), -8888);
  EXPECT_EQ(h_.VarReal(e, "xx"), 0);
  h_.Step(1);
  EXPECT_EQ(h_.VarReal(e, "depth"), -8888);
  h_.SetVar(e, "depth", 5);
  h_.Step(2);
  EXPECT_EQ(h_.VarReal(e, "depth"), 5);
}

TEST_F(MenuFramework, ButtonIsClickableFromItsNinthDrawAndClicksOnRelease) {
  h_.SetGlobal("MenuNum", 1);
  h_.RecordCalls({"audio_play_sound"});
  Point(600, 400);
  h_.Step(2);
  CInstance* b = h_.Create(h_.Object("objMENUButtonParent"), 600, 400, "HUD");
  ASSERT_NE(b, nullptr);
  const double half = h_.VarReal(b, "sprite_width") / 2;
  // Held down from the start: releases before the ninth draw do nothing.
  h_.MouseButton(1, true);
  h_.Step(7);
  h_.MouseButton(1, false);
  h_.Step(1);  // the 8th draw: alpha 0.8999
  EXPECT_LT(h_.VarReal(b, "image_alpha"), 0.9);
  EXPECT_EQ(h_.VarReal(b, "hover"), 0);
  EXPECT_TRUE(CallsOf("audio_play_sound").empty());
  h_.Step(1);
  EXPECT_GE(h_.VarReal(b, "image_alpha"), 0.9);
  EXPECT_EQ(h_.VarReal(b, "hover"), 1);
  h_.Step(40);
  // The ring settles 12 pixels outside half the sprite; the disc fills it.
  EXPECT_NEAR(h_.VarReal(b, "circRad"), half + 12, 0.01);
  EXPECT_NEAR(h_.VarReal(b, "fillRad"), half, 0.01);
  // A press elsewhere and the release over the button: one click, the disc collapses.
  Point(100, 100);
  h_.MouseButton(1, true);
  h_.Step(1);
  Point(DrawnX(b), DrawnY(b));
  h_.Step(1);
  h_.MouseButton(1, false);
  h_.Step(1);
  auto clicks = CallsOf("audio_play_sound");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]->args[0].Real(), 22);
  EXPECT_EQ(clicks[0]->args[1].Real(), 10);
  EXPECT_NEAR(clicks[0]->args[3].Real(), h_.GlobalReal("Volume_SFX"), 1e-9);
  EXPECT_LT(h_.VarReal(b, "fillRad"), half * 0.5);
  // The cursor steered there by the stick, face button 1 of pad 0 clicks too.
  h_.PadConnect();
  Point(1500, 900);
  h_.Step(2);
  ASSERT_TRUE(StickTo(b));
  PadConfirm();
  EXPECT_EQ(CallsOf("audio_play_sound").size(), 2u);
  // Away from it: no hover, no click, the disc shrinks back.
  h_.SetVar(h_.Find("objInputController"), "usingController", Value::Bool(false));
  Point(1500, 900);
  h_.Step(30);
  EXPECT_EQ(h_.VarReal(b, "hover"), 0);
  h_.MouseButton(1, true);
  h_.Step(1);
  h_.MouseButton(1, false);
  h_.Step(1);
  EXPECT_EQ(CallsOf("audio_play_sound").size(), 2u);
  EXPECT_LT(h_.VarReal(b, "fillRad"), 0.1);
}

// A controller of another maker sits in a slot after the four Xbox ones; the
// game plays with it as with pad 0: the stick steers the cursor, face button 1
// clicks, and pressing it tells the game a controller is in use.
TEST_F(MenuFramework, APadPastTheXboxSlotsSteersAndClicks) {
  h_.SetGlobal("MenuNum", 1);
  h_.RecordCalls({"audio_play_sound"});
  h_.PadConnect(GameHarness::PadKind::Other);
  Point(600, 400);
  h_.Step(2);
  EXPECT_EQ(h_.Call("gamepad_is_connected", {0}).Real(), 0);
  EXPECT_EQ(h_.Call("gamepad_is_connected", {4}).Real(), 1);
  CInstance* b = h_.Create(h_.Object("objMENUButtonParent"), 600, 400, "HUD");
  ASSERT_NE(b, nullptr);
  h_.Step(20);
  Point(1500, 900);
  h_.Step(2);
  ASSERT_TRUE(StickTo(b));
  PadConfirm();
  EXPECT_EQ(CallsOf("audio_play_sound").size(), 1u);
  h_.SetVar(h_.Find("objInputController"), "usingController", Value::Bool(false));
  PadConfirm();
  EXPECT_EQ(h_.VarReal(h_.Find("objInputController"), "usingController"), 1);
}

TEST_F(MenuFramework, ButtonHeaderBoxWidthIsBoundedAndSubTextsWaitForTheDisc) {
  h_.SetGlobal("MenuNum", 1);
  h_.RecordCalls({"draw_sprite_ext"});
  CInstance* b = h_.Create(h_.Object("objMENUButtonParent"), 600, 400, "HUD");
  h_.SetVar(b, "text0", Text("OK"));
  h_.SetVar(b, "text1", Text("upper"));
  h_.Step(20);
  // Not hovered: the sub-box stays shut and its text invisible.
  EXPECT_EQ(h_.VarReal(b, "desBoxMulti"), 0);
  EXPECT_EQ(h_.VarReal(b, "subHeadAlpha"), 0);
  double headerScale = -1;
  for (const RecordedCall& c : h_.Calls())
    if (c.frame == h_.Frame() && c.args[0].Real() == 248) headerScale = c.args[4].Real();
  EXPECT_NEAR(headerScale, 3.6 * h_.VarReal(b, "image_alpha"), 1e-6) << "a short text: the base width";
  Hover(b);
  h_.Step(30);
  EXPECT_GT(h_.VarReal(b, "desBoxMulti"), 0.99);
  EXPECT_GT(h_.VarReal(b, "subHeadAlpha"), 0.9);
}

}  // namespace
}  // namespace menus_test
