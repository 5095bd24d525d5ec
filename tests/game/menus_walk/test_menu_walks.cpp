// Whole walks through the front door with nothing but input: the first start by
// mouse from the language page to the hub (recorded, then replayed from the
// recording to the same frames), the settings changed, kept in Spind.save and
// read back by the next start, and a walk by gamepad alone that quits the game.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

namespace fs = std::filesystem;

class MenuWalks : public MenusTest {
 protected:
  void SetUp() override {}  // each walk starts the game itself
  void TearDown() override {
    if (h_.Started()) MenusTest::TearDown();
  }
  // A folder of this test's own.
  std::string Scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("spd_menus_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
  }
  // The save file's text, found in the save area.
  static std::string SaveText(const std::string& area) {
    for (const auto& e : fs::recursive_directory_iterator(area))
      if (e.path().filename() == "Spind.save") {
        std::ifstream in(e.path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
      }
    return "";
  }
  // The number a key holds in the save file's text (-1 when it has none).
  static double Saved(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) return -1;
    size_t v = at + key.size() + 1;
    if (text[v] == '"') ++v;
    return std::stod(text.substr(v));
  }
  void HoldToAdvance() {
    h_.MouseButton(1, true);
    h_.Step(31);
    h_.MouseButton(1, false);
    h_.Step(2);
  }
  std::vector<int> rooms_;
  void Note() {
    if (rooms_.empty() || rooms_.back() != h_.Room()) rooms_.push_back(h_.Room());
  }
  bool Until(int room, int frames) {
    for (int i = 0; i < frames; ++i) {
      Note();
      if (h_.Room() == room) return true;
      h_.Step(1);
    }
    Note();
    return h_.Room() == room;
  }
};

TEST_F(MenuWalks, FirstStartToTheHubByMouseReplaysFromItsRecording) {
  const std::string dir = Scratch("walk");
  HarnessOptions o;
  o.record = dir + "/walk.raw";
  Boot(o);
  h_.Trace({"room", "global:Language", "global:Blur", "global:FirstBoot", "global:RunNumber"});
  ASSERT_TRUE(Until(rmLanguage, 5));
  // Round all twelve languages and back to English, then on.
  for (int i = 0; i < 12; ++i) ClickButton("objSETTINGS_ChangeLanguage");
  EXPECT_EQ(h_.GlobalReal("Language"), 0);
  ClickButton("objMENU_CloseInitLanguage");
  ASSERT_TRUE(Until(rmSplash1, 5));
  ASSERT_TRUE(Until(rmSplash2, 60));
  ASSERT_TRUE(Until(rmSplash3, 200));
  h_.Step(5);
  Click(960, 540);  // the second credit logo skipped
  ASSERT_TRUE(Until(rmMainMenu, 5));
  h_.Step(12);
  ClickButton("objMENU_OpenSettings");
  ASSERT_TRUE(Until(rmSettings, 5));
  h_.Step(12);
  ClickButton("objSETTINGS_Blur");
  EXPECT_EQ(h_.GlobalReal("Blur"), 0);
  ClickButton("objMENU_CloseSettings");
  ASSERT_TRUE(Until(rmMainMenu, 5));
  h_.Step(12);
  ClickButton("objMENU_OpenCredits");
  ASSERT_TRUE(Until(rmCredits, 5));
  h_.Step(30);
  ClickButton("objMENU_CloseCredits");
  ASSERT_TRUE(Until(rmMainMenu, 5));
  h_.Step(3);
  ClickButton("objMENU_NewGame");
  ASSERT_TRUE(Until(rmIntroCutscene, 5));
  for (int slide = 0; slide < 3; ++slide) HoldToAdvance();
  ASSERT_TRUE(Until(rmMap, 90));
  EXPECT_EQ(h_.GlobalReal("RunNumber"), 1);
  const std::vector<int> expected = {rmLanguage, rmSplash1, rmSplash2, rmSplash3, rmMainMenu, rmSettings,
                                     rmMainMenu, rmCredits, rmMainMenu, rmIntroCutscene, rmMap};
  EXPECT_EQ(rooms_, expected);
  const std::vector<uint64_t> hashes = h_.Hashes();
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
  h_.Stop();

  // The recording alone drives a second start through the same frames.
  HarnessOptions p;
  p.playback = o.record;
  Boot(p);
  h_.Trace({"room", "global:Language", "global:Blur", "global:FirstBoot", "global:RunNumber"});
  h_.Step(static_cast<int>(hashes.size()));
  EXPECT_EQ(h_.Room(), rmMap);
  EXPECT_EQ(h_.Hashes(), hashes) << h_.TraceText();
  fs::remove_all(dir);
}

TEST_F(MenuWalks, SettingsTakeEffectAtOnceAndSurviveARestart) {
  const std::string area = Scratch("save");
  HarnessOptions o;
  o.saveDir = area;
  Boot(o);
  h_.RecordCalls({"display_reset"});
  Enter(rmMainMenu);
  h_.Step(12);
  ClickButton("objMENU_OpenSettings");
  ASSERT_TRUE(h_.RunUntilRoom(rmSettings, 5));
  h_.Step(12);
  const double dw = h_.Call("display_get_width").Real();
  h_.SetGlobal("Fullscreen", 1);
  for (const char* toggle : {"objSETTINGS_VSync", "objSETTINGS_Blur", "objSETTINGS_PSX", "objSETTINGS_TextureFilter"})
    ClickButton(toggle);
  ClickButton("objSETTINGS_VOL_MusicDown");
  ClickButton("objSETTINGS_VOL_SFXUp");
  for (int i = 0; i < 7; ++i) ClickButton("objSETTINGS_ChangeLanguage");  // Japanese
  ClickButton("objSETTINGS_Windowed");
  // The window mode at once; the music within half a second; the language's
  // texts and fonts at once.
  EXPECT_EQ(h_.Call("window_get_width").Real(), std::floor(dw / 2));
  h_.Step(35);
  EXPECT_NEAR(h_.Call("audio_group_get_gain", {1}).Real(), 0.4, 1e-6);
  EXPECT_EQ(h_.Var(h_.Find("objSETTINGS_ChangeLanguage"), "text0").Text(), "日本語");
  // Back on the main menu: the room start applies the blur, the retro look and
  // the vertical sync.
  h_.Call("window_set_size", {1920, 1080});
  h_.ClearCalls();
  h_.Step(2);
  ClickButton("objMENU_CloseSettings");
  ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
  h_.Step(2);
  bool vsync = false;
  for (const RecordedCall* c : CallsOf("display_reset")) vsync |= c->args[1].Real() == 1;
  EXPECT_TRUE(vsync);
  EXPECT_EQ(h_.Call("layer_get_visible", {h_.Call("layer_get_id", {Text("shd_Ps1")})}).Real(), 1);
  EXPECT_EQ(h_.Call("layer_get_visible", {h_.Call("layer_get_id", {Text("shd_PauseBlur")})}).Real(), 0);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
  h_.Stop();

  const std::string text = SaveText(area);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(Saved(text, "global.Fullscreen"), 0);
  EXPECT_EQ(Saved(text, "global.Vsync"), 1);
  EXPECT_EQ(Saved(text, "global.Blur"), 0);
  EXPECT_EQ(Saved(text, "global.PSX"), 1);
  EXPECT_NEAR(Saved(text, "global.Volume_Music"), 0.4, 1e-6);
  EXPECT_NEAR(Saved(text, "global.Volume_SFX"), 0.8, 1e-6);
  EXPECT_EQ(Saved(text, "global.Language"), 7);
  EXPECT_EQ(Saved(text, "global.TextureFilter"), -1) << "texture filtering is not saved";

  // The next start reads them back (texture filtering on again) and applies the
  // window mode.
  Boot(o);
  EXPECT_EQ(h_.GlobalReal("Fullscreen"), 0);
  EXPECT_EQ(h_.GlobalReal("Vsync"), 1);
  EXPECT_EQ(h_.GlobalReal("Blur"), 0);
  EXPECT_EQ(h_.GlobalReal("PSX"), 1);
  EXPECT_EQ(h_.GlobalReal("TextureFilter"), 1);
  EXPECT_NEAR(h_.GlobalReal("Volume_Music"), 0.4, 1e-6);
  EXPECT_NEAR(h_.GlobalReal("Volume_SFX"), 0.8, 1e-6);
  EXPECT_EQ(h_.GlobalReal("Language"), 7);
  EXPECT_EQ(h_.Call("get_loc", {Text("close")}).Text(), "閉じる");
  fs::remove_all(area);
}

TEST_F(MenuWalks, AGamepadAloneGoesFromTheFirstStartToQuitting) {
  const std::string area = Scratch("pad");
  HarnessOptions o;
  o.saveDir = area;
  Boot(o);
  h_.PadConnect();
  h_.Step(2);
  ASSERT_EQ(h_.Room(), rmLanguage);
  ASSERT_TRUE(StickTo(h_.Find("objSETTINGS_ChangeLanguage")));
  PadConfirm();
  EXPECT_EQ(h_.GlobalReal("Language"), 1);
  ASSERT_TRUE(StickTo(h_.Find("objMENU_CloseInitLanguage")));
  PadConfirm();
  ASSERT_TRUE(h_.RunUntilRoom(rmSplash1, 5));
  ASSERT_TRUE(h_.RunUntilRoom(rmSplash2, 60));
  h_.Step(5);
  PadConfirm();  // the credit logos skipped by the pad's confirm
  ASSERT_TRUE(h_.RunUntilRoom(rmSplash3, 5));
  h_.Step(5);
  PadConfirm();
  ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
  h_.Step(12);
  ASSERT_TRUE(StickTo(h_.Find("objMENU_OpenSettings")));
  PadConfirm();
  ASSERT_TRUE(h_.RunUntilRoom(rmSettings, 5));
  h_.Step(12);
  ASSERT_TRUE(StickTo(h_.Find("objSETTINGS_Screenshake")));
  PadConfirm();
  EXPECT_EQ(h_.GlobalReal("Screenshake"), 0);
  ASSERT_TRUE(StickTo(h_.Find("objMENU_CloseSettings")));
  PadConfirm();
  ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
  h_.Step(12);
  ASSERT_TRUE(StickTo(h_.Find("objMENU_QuitGame")));
  PadConfirm();
  h_.Step(2);
  EXPECT_TRUE(h_.GameEnded());
  EXPECT_EQ(h_.ExitCode(), 0);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
  h_.Stop();
  const std::string text = SaveText(area);
  EXPECT_EQ(Saved(text, "global.Screenshake"), 0);
  EXPECT_EQ(Saved(text, "global.Language"), 1);
  EXPECT_EQ(Saved(text, "global.FirstBoot"), 0);
  fs::remove_all(area);
}

}  // namespace
}  // namespace menus_test
