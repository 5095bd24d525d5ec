// The settings page by mouse: every toggle flips its global and shows it with
// its dot, the window mode at once; the volumes step by 0.2 with the music
// group's gain following over half a second; the language goes round all
// twelve languages with their fonts and saves at each click; the save can be
// deleted back to the first-start values and the tutorial restarted.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

class SettingsPage : public MenusTest {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    Enter(rmMainMenu);
    Enter(rmSettings);
    h_.Step(12);  // the page's buttons faded in
  }
  double G(const char* name) { return h_.GlobalReal(name); }
  std::string Label(const char* object) { return h_.Var(h_.Find(object), "text0").Text(); }
  std::string UpperLoc(const char* key) {
    return h_.Call("string_upper", {h_.Call("get_loc", {Text(key)})}).Text();
  }
};

TEST_F(SettingsPage, EveryToggleFlipsItsSettingAndShowsItsDot) {
  struct Toggle {
    const char* object;
    const char* global;
    const char* key;
  } toggles[] = {
      {"objSETTINGS_Blur", "Blur", "blur"},
      {"objSETTINGS_HealthBars", "ShowOppSpin", "opponentRPMMeter"},
      {"objSETTINGS_MouseLock", "MouseLock", "cursorLock"},
      {"objSETTINGS_PSX", "PSX", "psx"},
      {"objSETTINGS_Screenshake", "Screenshake", "screenshake"},
      {"objSETTINGS_TextureFilter", "TextureFilter", "textureFilter"},
      {"objSETTINGS_VSync", "Vsync", "vsync"},
  };
  for (const Toggle& t : toggles) {
    const double first = G(t.global);
    EXPECT_EQ(Label(t.object), UpperLoc(t.key)) << t.object;
    EXPECT_EQ(h_.VarReal(h_.Find(t.object), "check"), first) << t.object;
    ClickButton(t.object);
    EXPECT_EQ(G(t.global), 1 - first) << t.object;
    h_.Step(1);
    EXPECT_EQ(h_.VarReal(h_.Find(t.object), "check"), 1 - first) << t.object;
    ClickButton(t.object);
    EXPECT_EQ(G(t.global), first) << t.object << ": two clicks bring it back";
  }
  // A value that is neither 0 nor 1 stays.
  h_.SetGlobal("Blur", 0.5);
  ClickButton("objSETTINGS_Blur");
  EXPECT_EQ(G("Blur"), 0.5);
  EXPECT_EQ(h_.Room(), rmSettings);
}

TEST_F(SettingsPage, WindowModeChangesAtOnce) {
  const double dw = h_.Call("display_get_width").Real(), dh = h_.Call("display_get_height").Real();
  h_.SetGlobal("Fullscreen", 1);
  h_.Step(2);
  ClickButton("objSETTINGS_Windowed");
  EXPECT_EQ(G("Fullscreen"), 0);
  EXPECT_EQ(h_.Call("window_get_width").Real(), std::floor(dw / 2));
  EXPECT_EQ(h_.Call("window_get_height").Real(), std::floor(dh / 2));
  h_.Step(2);
  EXPECT_EQ(h_.VarReal(h_.Find("objSETTINGS_Windowed"), "check"), 0);
  // 0.5 calls nothing: the window stays as it is.
  h_.SetGlobal("Fullscreen", 0.5);
  h_.Call("window_set_size", {1920, 1080});
  h_.Step(2);
  ClickButton("objSETTINGS_Windowed");
  EXPECT_EQ(G("Fullscreen"), 0.5);
  EXPECT_EQ(h_.Call("window_get_width").Real(), 1920);
}

TEST_F(SettingsPage, VolumesStepByAFifthAndTheMusicFollows) {
  h_.RecordCalls({"audio_group_set_gain", "audio_play_sound"});
  // The start-up rounding leaves three fifths one unit above 0.6: the label
  // rounds the percentage, so it reads a whole number all the same.
  ASSERT_NEAR(G("Volume_Music"), 0.6, 1e-9);
  EXPECT_EQ(Label("objSETTINGS_VOL_MusicUp"), UpperLoc("volMusic") + " - 60%");
  ClickButton("objSETTINGS_VOL_MusicDown");
  EXPECT_EQ(G("Volume_Music"), 0.4);
  auto gains = CallsOf("audio_group_set_gain");
  ASSERT_FALSE(gains.empty());
  EXPECT_EQ(gains.back()->args[0].Real(), 1);
  EXPECT_EQ(gains.back()->args[1].Real(), 0.4);
  EXPECT_EQ(gains.back()->args[2].Real(), 500);
  // The group's gain ramps: past halfway after 15 frames, there after half a second.
  h_.Step(15);
  const double mid = h_.Call("audio_group_get_gain", {1}).Real();
  EXPECT_LT(mid, 0.6);
  EXPECT_GT(mid, 0.4);
  h_.Step(20);
  EXPECT_NEAR(h_.Call("audio_group_get_gain", {1}).Real(), 0.4, 1e-6);
  EXPECT_EQ(Label("objSETTINGS_VOL_MusicUp"), UpperLoc("volMusic") + " - 40%");
  // Steps by a fifth to the ends; beyond them nothing changes.
  struct Step {
    const char* object;
    const char* global;
    double before, after;
  } steps[] = {
      {"objSETTINGS_VOL_MusicUp", "Volume_Music", 0.8, 1},   {"objSETTINGS_VOL_MusicUp", "Volume_Music", 1, 1},
      {"objSETTINGS_VOL_MusicDown", "Volume_Music", 0.2, 0}, {"objSETTINGS_VOL_MusicDown", "Volume_Music", 0, 0},
      {"objSETTINGS_VOL_SFXUp", "Volume_SFX", 0.4, 0.6},     {"objSETTINGS_VOL_SFXDown", "Volume_SFX", 0, 0},
      {"objSETTINGS_VOL_SFXDown", "Volume_SFX", 1, 0.8},     {"objSETTINGS_VOL_SFXUp", "Volume_SFX", 0.5, 0.5},
      // Three fifths added up (one unit above 0.6) counts as 0.6.
      {"objSETTINGS_VOL_MusicDown", "Volume_Music", 0.2 + 0.2 + 0.2, 0.4},
  };
  for (const Step& s : steps) {
    h_.SetGlobal(s.global, s.before);
    h_.ClearCalls();
    ClickButton(s.object);
    EXPECT_EQ(G(s.global), s.after) << s.object << " from " << s.before;
    // The click itself sounds at the effects volume before the change.
    auto clicks = CallsOf("audio_play_sound");
    ASSERT_FALSE(clicks.empty()) << s.object;
    const double sfxBefore = std::string(s.global) == "Volume_SFX" ? s.before : G("Volume_SFX");
    EXPECT_EQ(clicks.back()->args[3].Real(), sfxBefore) << s.object;
  }
  h_.SetGlobal("Volume_SFX", 0.8);
  h_.Step(1);
  EXPECT_EQ(Label("objSETTINGS_VOL_SFXUp"), UpperLoc("volSFX") + " - 80%");
  EXPECT_EQ(Label("objSETTINGS_VOL_SFXDown"), "");
  // The next sound plays at the new effects volume: a click on the tutorial reset.
  h_.SetGlobal("Volume_SFX", 0.2);
  h_.ClearCalls();
  ClickButton("objSETTINGS_TutorialReset");
  auto clicks = CallsOf("audio_play_sound");
  ASSERT_EQ(clicks.size(), 1u);
  const int voice = static_cast<int>(h_.Call("audio_play_sound", {22, 10, Value::Bool(false), 0.2}).Real());
  EXPECT_NEAR(h_.Call("audio_sound_get_gain", {voice}).Real(), 0.2, 1e-6);
}

TEST_F(SettingsPage, TheLanguageGoesRoundAllTwelveWithTheirFontsAndIsSaved) {
  const char* labels[] = {"ENGLISH", "FRANÇAIS", nullptr, nullptr, "ESPAÑOL (ESPAÑA)", "ESPAÑOL (LATAM)", "РУССКИЙ",
                          "日本語", "中文（简体）", "中文（繁體）", "한국어", "PORTUGUÊS (BRASIL)"};
  ASSERT_EQ(G("Language"), 0);
  EXPECT_EQ(Label("objSETTINGS_ChangeLanguage"), "ENGLISH");
  for (int n = 1; n <= 12; ++n) {
    const double fontBefore = G("fnt0");
    ClickButton("objSETTINGS_ChangeLanguage");
    const int language = n % 12;
    EXPECT_EQ(G("Language"), language);
    h_.Step(1);
    if (labels[language] != nullptr) { EXPECT_EQ(Label("objSETTINGS_ChangeLanguage"), labels[language]) << language; }
    // The texts come from the new column at once.
    EXPECT_EQ(Label("objSETTINGS_Blur"), UpperLoc("blur"));
    // Saved at once: the save file holds the new language.
    h_.Call("ini_open", {Text("Spind.save")});
    EXPECT_EQ(h_.Call("ini_read_real", {Text("Settings"), Text("global.Language"), -1}).Real(), language);
    h_.Call("ini_close");
    // The CJK languages bring their own fonts.
    if (language == 7 || language == 8 || language == 9) { EXPECT_NE(G("fnt0"), fontBefore) << language; }
  }
  EXPECT_EQ(Label("objSETTINGS_ChangeLanguage"), "ENGLISH");
  // A value that is no language number changes nothing but is saved.
  h_.SetGlobal("Language", 2.5);
  ClickButton("objSETTINGS_ChangeLanguage");
  EXPECT_EQ(G("Language"), 2.5);
}

TEST_F(SettingsPage, DeletingTheSaveGoesBackToTheFirstStartKeepingTheLanguage) {
  ClickButton("objSETTINGS_ChangeLanguage");
  ClickButton("objSETTINGS_ChangeLanguage");
  ClickButton("objSETTINGS_ChangeLanguage");  // German
  ASSERT_EQ(G("Language"), 3);
  h_.SetGlobal("Volume_Music", 0.2);
  h_.SetGlobal("Tutorial", 3);
  h_.SetGlobal("FirstBoot", 0);
  h_.SetGlobal("Blur", 0);
  ClickButton("objSETTINGS_DeleteSave");
  EXPECT_NEAR(G("Volume_Music"), 0.6, 1e-9);
  EXPECT_EQ(G("Tutorial"), 0);
  EXPECT_EQ(G("FirstBoot"), 1);
  EXPECT_EQ(G("Blur"), 1);
  EXPECT_EQ(G("Fullscreen"), 1);
  EXPECT_EQ(G("Language"), 3);
  EXPECT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
  h_.Call("ini_open", {Text("Spind.save")});
  EXPECT_EQ(h_.Call("ini_read_real", {Text("Settings"), Text("global.FirstBoot"), -1}).Real(), 1);
  EXPECT_EQ(h_.Call("ini_read_real", {Text("Settings"), Text("global.Language"), -1}).Real(), 3);
  h_.Call("ini_close");
}

TEST_F(SettingsPage, WithoutASaveFileTheDeleteButtonOnlySounds) {
  h_.Call("file_delete", {Text("Spind.save")});
  h_.SetGlobal("Tutorial", 3);
  h_.RecordCalls({"audio_play_sound"});
  ClickButton("objSETTINGS_DeleteSave");
  EXPECT_EQ(CallsOf("audio_play_sound").size(), 1u);
  EXPECT_EQ(G("Tutorial"), 3);
  h_.Step(3);
  EXPECT_EQ(h_.Room(), rmSettings);
}

TEST_F(SettingsPage, TutorialResetShowsItsDotWhileTheTutorialIsToCome) {
  h_.SetGlobal("Tutorial", 2);
  h_.Step(1);
  CInstance* b = h_.Find("objSETTINGS_TutorialReset");
  EXPECT_EQ(h_.VarReal(b, "check"), 0);
  EXPECT_EQ(Label("objSETTINGS_TutorialReset"), UpperLoc("tutorialReset"));
  ClickButton("objSETTINGS_TutorialReset");
  EXPECT_EQ(G("Tutorial"), 0);
  h_.Step(1);
  EXPECT_EQ(h_.VarReal(b, "check"), 1);
}

TEST_F(SettingsPage, ButtonsArePlacedByHeightAndFadeByThePage) {
  CInstance* blur = h_.Find("objSETTINGS_Blur");
  EXPECT_NEAR(h_.VarReal(blur, "paralaxDiv"), h_.VarReal(blur, "y") / 540, 1e-9);
  EXPECT_GE(h_.VarReal(blur, "image_alpha"), 0.9);
  // Leaving by the close button goes back where the page was opened from.
  ClickButton("objMENU_CloseSettings");
  EXPECT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
}

}  // namespace
}  // namespace menus_test

namespace menus_test {
namespace {

// The page's labels in every language, with the cursor at the top and at the
// foot (the buttons lean away from it): no label box touches the ring of
// another button, and none comes closer than 16 pixels to the window's sides.
TEST_F(SettingsPage, NoLabelTouchesAnotherRingOrTheWindowsSides) {
  const int header = static_cast<int>(h_.Call("asset_get_index", {Text("sprHeaderBox")}).Real());
  const double ox = h_.Call("sprite_get_xoffset", {header}).Real(), oy = h_.Call("sprite_get_yoffset", {header}).Real();
  const double sw = h_.Call("sprite_get_width", {header}).Real(), sh = h_.Call("sprite_get_height", {header}).Real();
  h_.RecordCalls({"draw_sprite_ext"});
  const int parent = h_.Object("objMENUButtonParent");
  for (int language = 0; language < 12; ++language) {
    h_.Call("SetLanguage", {language});
    for (const int cursorY : {4, 1076}) {
      Point(960, cursorY);
      h_.Step(60);
      h_.ClearCalls();
      h_.Step(1);
      struct Ring {
        double x, y, r;
        CInstance* b;
      };
      std::vector<Ring> rings;
      for (int n = 0; CInstance* b = h_.Find(parent, n); ++n)
        rings.push_back({h_.VarReal(b, "x") - h_.VarReal(b, "xx"), h_.VarReal(b, "y") - h_.VarReal(b, "yy"),
                         h_.VarReal(b, "circRad") + 4, b});
      for (const RecordedCall& c : h_.Calls()) {
        if (c.frame != h_.Frame() || c.args.size() < 9 || c.args[0].Real() != header) continue;
        const double x = c.args[2].Real(), y = c.args[3].Real(), xs = c.args[4].Real(), ys = c.args[5].Real();
        const double left = x - ox * xs, right = x + (sw - ox) * xs, top = y - oy * ys, bottom = y + (sh - oy) * ys;
        EXPECT_GE(left, 16) << "language " << language << ": a label box at " << x << "," << y << " is at the side";
        EXPECT_LE(right, 1920 - 16) << "language " << language << ": a label box at " << x << "," << y
                                    << " is at the side";
        for (const Ring& r : rings) {
          // Its own ring stands below its middle, 64 below the box's own middle past half the button.
          const double own = 64 + h_.VarReal(r.b, "sprite_height") / 2;
          if (std::abs(r.y - y - own) < 2 && r.x >= left && r.x <= right) continue;
          const double nx = std::clamp(r.x, left, right), ny = std::clamp(r.y, top, bottom);
          const double d = std::hypot(r.x - nx, r.y - ny);
          EXPECT_GT(d, r.r) << "language " << language << ", cursor at " << cursorY << ": the label box [" << left
                            << "," << top << " " << right << "," << bottom << "] touches the ring at " << r.x << ","
                            << r.y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace menus_test
