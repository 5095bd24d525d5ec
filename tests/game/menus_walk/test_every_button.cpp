// Every screen outside the hub walked as a player meets it: each button the
// room places is shown once the page has settled (a button left at alpha 0
// while its icon is drawn looks alive and does nothing), says what it is (a
// caption above it or a tooltip below it while hovered), and a click on it does
// something: the click sound of its activation or a change of room. END RUN
// asks for a second click, and the run's end shows its summary.
#include <string>
#include <vector>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

class EveryButton : public MenusTest {
 protected:
  HarnessOptions Options() const override {
    HarnessOptions o;
    o.beforeFirstRoom = [this] {
      const_cast<GameHarness&>(h_).RecordCalls({"audio_play_sound"});
      const_cast<GameHarness&>(h_).RecordTexts(true);
    };
    return o;
  }
  std::string NameOf(CInstance* b) { return h_.Call("object_get_name", {h_.Var(b, "object_index")}).Text(); }
  static bool Said(const Value& v) { return v.IsString() && !v.Text().empty(); }
  int Clicks() {
    int n = 0;
    for (const RecordedCall& c : h_.Calls())
      if (c.name == "audio_play_sound" && !c.args.empty() && c.args[0].Real() == 22) ++n;
    return n;
  }
  // The texts of the last frame drawn in the window and not faded out.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const TextRecord& r : h_.Texts())
      if (r.frame == h_.Frame() && r.target == -1 && r.alpha >= 0.5) out.push_back(r.text);
    return out;
  }
  std::vector<CInstance*> Buttons() {
    std::vector<CInstance*> out;
    const int parent = h_.Object("objMENUButtonParent");
    for (int n = 0; CInstance* b = h_.Find(parent, n); ++n) out.push_back(b);
    return out;
  }
};

TEST_F(EveryButton, EveryButtonOffTheHubIsShownSaysWhatItIsAndAnswersAClick) {
  struct Screen {
    int room;
    const char* name;
  } screens[] = {
      {rmLanguage, "language"}, {rmMainMenu, "main menu"}, {rmSettings, "settings"}, {rmPauseMenu, "pause menu"},
      {rmRunEnd, "run's end"},  {rmEnding, "ending"},      {rmCredits, "credits"},   {rmModifiers, "unlocks"},
  };
  // Quitting ends the program: it is hovered everywhere but clicked last.
  for (const Screen& s : screens) {
    Enter(s.room);
    Point(1900, 20);
    h_.Step(60);
    const int count = static_cast<int>(Buttons().size());
    ASSERT_GT(count, 0) << s.name;
    for (int i = 0; i < count; ++i) {
      Enter(s.room);
      // The window setting's click resizes the window: window pixels are GUI
      // pixels again at 1920x1080.
      h_.Call("window_set_size", {1920, 1080});
      Point(1900, 20);
      h_.Step(60);
      std::vector<CInstance*> all = Buttons();
      ASSERT_EQ(static_cast<int>(all.size()), count) << s.name;
      CInstance* b = all[i];
      const std::string name = NameOf(b);
      // On the pages a player steers by, each button's name is on screen before
      // it is pointed at: its label above it or its caption beside it.
      // On the modifier screen its own buttons too (the switches and cards name
      // themselves in their boxes).
      const bool ownButton = s.room == rmModifiers && h_.Var(b, "usable").IsUndefined() &&
                             name != "objMODIFIER_EpisodeParent";
      if (s.room == rmLanguage || s.room == rmMainMenu || s.room == rmPauseMenu || ownButton) {
        h_.ClearTexts();
        h_.Step(1);
        const std::vector<std::string> shown = Shown();
        bool named = false;
        for (const char* slot : {"text0", "sideText"}) {
          const Value v = h_.Var(b, slot);
          for (const std::string& t : shown) named = named || (Said(v) && t == v.Text());
        }
        EXPECT_TRUE(named) << s.name << ": " << name << " shows no name until it is pointed at";
      }
      // A locked modifier takes no click but still opens its boxes on hover.
      const Value usable = h_.Var(b, "usable");
      const bool locked = !usable.IsUndefined() && usable.Real() == 0;
      if (!locked) {
        EXPECT_GE(h_.VarReal(b, "image_alpha"), 0.9) << s.name << ": " << name << " is placed but never shown";
      }
      Hover(b);
      h_.Step(30);
      // The episode cards take the cursor only once their episode is open.
      if (!(locked && name == "objMODIFIER_EpisodeParent")) {
        EXPECT_EQ(h_.VarReal(b, "hover"), 1) << s.name << ": " << name << " does not notice the cursor";
      }
      const bool said = Said(h_.Var(b, "text0")) || Said(h_.Var(b, "text1")) || Said(h_.Var(b, "text2"));
      EXPECT_TRUE(said) << s.name << ": " << name << " has neither a caption nor a tooltip";
      if (name == "objMENU_QuitGame" || locked) continue;
      const int before = Clicks();
      h_.MouseButton(1, true);
      h_.Step(1);
      h_.MouseButton(1, false);
      h_.Step(3);
      const bool answered = Clicks() > before || h_.Room() != s.room;
      EXPECT_TRUE(answered) << s.name << ": a click on " << name << " does nothing";
    }
  }
  ASSERT_FALSE(h_.GameEnded());
}

TEST_F(EveryButton, EndRunAsksForASecondClickAndTheRunsEndSumsTheRunUp) {
  Enter(rmPauseMenu);
  h_.Step(60);
  CInstance* end = h_.Find("objMENU_EndRun");
  ASSERT_NE(end, nullptr);
  const std::string before = h_.Var(end, "text0").Text();
  ClickButton("objMENU_EndRun");
  h_.Step(3);
  EXPECT_EQ(h_.Room(), rmPauseMenu) << "one click ends nothing";
  EXPECT_NE(h_.Var(end, "text0").Text(), before) << "the caption asks for the second click";
  // Moving off disarms it: the next click is a first one again.
  Point(1900, 20);
  h_.Step(30);
  EXPECT_EQ(h_.Var(end, "text0").Text(), before);
  ClickButton("objMENU_EndRun");
  h_.Step(3);
  EXPECT_EQ(h_.Room(), rmPauseMenu);
  h_.MouseButton(1, true);
  h_.Step(1);
  h_.MouseButton(1, false);
  ASSERT_TRUE(h_.RunUntilRoom(rmRunEnd, 10));

  h_.SetGlobal("Time_Day", 4);
  h_.SetGlobal("PlayerLevel", 5);
  h_.Step(30);
  CInstance* summary = h_.Find("objRunSummary");
  ASSERT_NE(summary, nullptr);
  EXPECT_GE(h_.VarReal(summary, "image_alpha"), 0.9);
  // The restart pays what the summary counted: level 5 alone is worth 52.5, counted in over some frames.
  const double metaBefore = h_.GlobalReal("MetaEXP");
  ClickButton("objMENU_Restart");
  ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 10));
  h_.Step(600);
  EXPECT_GE(h_.GlobalReal("MetaEXP") + h_.GlobalReal("MetaEXPAdd") - metaBefore, 50);
}

}  // namespace
}  // namespace menus_test
