// The debug overlay over the running game (GL on the offscreen driver, or X
// under xvfb-run): its windows and menu bar, a script view of a struct with a
// control of every kind, the console, and the game's input withheld while the
// overlay uses it. SPD_SCREENSHOT_DIR keeps the pictures for a person.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/DebugOverlay/DebugViews.h"
#include "DU_Vodire/Files/DebugOverlay/DebugWindows.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using namespace game_test;

class OverlayGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // Window places come from the code, not from a settings file of an earlier run.
    g_DebugOverlayIniFile = nullptr;
    HarnessOptions o;
    o.video = true;
    ASSERT_TRUE(game_.Start(o)) << game_.Error();
    game_.Call("window_set_size", {1280, 800});
    game_.Step(2);
  }
  void TearDown() override {
    game_.Stop();
    g_DebugOverlay = DebugOverlayState();
  }
  void Keep(const std::string& name) {
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    if (dir != nullptr) { EXPECT_TRUE(game_.Screenshot(std::string(dir) + "/" + name + ".png")); }
  }
  // The menu bar's band right of the game's cursor and its follower, sampled on a
  // coarse grid (each read copies the frame back).
  std::vector<uint32_t> MenuBand() {
    std::vector<uint32_t> p;
    for (int y = 4; y < 20; y += 5)
      for (int x = 128; x < game_.FrameWidth(); x += 16) p.push_back(game_.Pixel(x, y) & 0xFFFFFF);
    return p;
  }
  static int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  }
  // A line typed into the focused command line and entered.
  void Enter(const std::string& line) {
    game_.Type(line);
    game_.Step(1);
    game_.Key(13, true);
    game_.Step(1);
    game_.Key(13, false);
    game_.Step(2);
  }
  GameHarness game_;
};

TEST_F(OverlayGame, HiddenUntilShownThenMenuAndWindowsDraw) {
  const std::vector<uint32_t> before = MenuBand();
  EXPECT_FALSE(DebugOverlay_Ready());  // nothing shown: Dear ImGui is not even made
  EXPECT_FALSE(game_.Call("is_debug_overlay_open").Real() > 0.5);
  game_.Call("show_debug_overlay", {Value::Bool(true)});
  EXPECT_TRUE(game_.Call("is_debug_overlay_open").Real() > 0.5) << game_.TraceText();
  // Every built-in window open and expanded.
  g_DebugOverlay.windowFlags |= kWindowFps | kWindowLog | kWindowMemory;
  g_DebugOverlay.minimisedFlags = 0;
  game_.Call("show_debug_message", {"a line for the log window"});
  game_.Step(10);
  EXPECT_TRUE(DebugOverlay_Ready());
  EXPECT_GT(Differences(before, MenuBand()), 20) << "the menu bar";
  Keep("overlay_fps_log_memory");
  // A click on the FPS window's arrow collapses it: the click went to the overlay.
  // (The overlay reads input at the frame's start, before the frame's input
  // update: a press shows a frame later, and a collapse applies at the next Begin.)
  ASSERT_EQ(g_DebugOverlay.minimisedFlags & kWindowFps, 0u);
  game_.MouseMove(22, 38);
  game_.Step(2);
  EXPECT_TRUE(DebugOverlay_WantsMouse());
  game_.MouseButton(1, true);
  game_.Step(1);
  game_.MouseButton(1, false);
  game_.Step(3);
  EXPECT_NE(g_DebugOverlay.minimisedFlags & kWindowFps, 0u);
  game_.MouseMove(22, 38);
  game_.MouseButton(1, true);
  game_.Step(1);
  game_.MouseButton(1, false);
  game_.Step(3);
  EXPECT_EQ(g_DebugOverlay.minimisedFlags & kWindowFps, 0u) << "a second click expands it again";
  game_.MouseMove(0, 0);
  // The texture and flex-panel windows in their places.
  g_DebugOverlay.windowFlags = (g_DebugOverlay.windowFlags & ~(kWindowLog | kWindowMemory)) | kWindowTexture | kWindowFlexPanel;
  game_.Step(4);
  Keep("overlay_texture_flexpanel");
  // Closing a window through its bit, then hiding the overlay: the game's frame again.
  game_.Call("show_debug_overlay", {Value::Bool(false)});
  game_.Step(2);
  EXPECT_LE(Differences(before, MenuBand()), 2);  // the game's own cursor may move over the band
}

TEST_F(OverlayGame, AudioWindowPlotsTheMixOfTheLastFrame) {
  game_.Call("show_debug_overlay", {Value::Bool(true)});
  g_DebugOverlay.windowFlags |= kWindowAudio;
  g_DebugOverlay.minimisedFlags = 0;
  game_.Step(6);
  // The mixer's block of the last frame, as the harness heard it.
  const std::vector<Audio_MixCapture> mixes = Audio_EngineGetMixCaptures();
  ASSERT_EQ(mixes.size(), 1u);
  ASSERT_EQ(mixes[0].bytesPerSample, 4u);
  ASSERT_EQ(mixes[0].channels, 2u);
  ASSERT_EQ(mixes[0].samples.size(), GameHarness::LastAudio().size() * 4);
  EXPECT_EQ(std::memcmp(mixes[0].samples.data(), GameHarness::LastAudio().data(), mixes[0].samples.size()), 0);
  // The window's region holds a line a channel over the block's frames (far more
  // than the table's header alone), and the table.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiWindow* region = nullptr;
  for (const ImGuiWindow* w : g.Windows)
    if (std::strncmp(w->Name, "Audio/##Audio", 13) == 0) region = w;
  ASSERT_NE(region, nullptr);
  EXPECT_GT(region->DrawList->VtxBuffer.Size, 2 * static_cast<int>(mixes[0].frames));
  EXPECT_NE(ImGui::FindWindowByName("Audio"), nullptr);
  Keep("overlay_audio");
}

TEST_F(OverlayGame, ConsoleRunsCommandsAndHoldsTheKeyboard) {
  game_.Call("show_debug_log", {Value::Bool(true)});
  game_.Step(3);
  // The log window takes the focus on its command line: the game's keyboard waits.
  EXPECT_TRUE(DebugOverlay_WantsKeyboard());
  EXPECT_TRUE(game_.Call("is_keyboard_used_debug_overlay").Real() > 0.5);
  Enter("show_debug_message \"hello overlay\"");
  const std::string log = DebugOverlay_LogText();
  EXPECT_NE(log.find(">show_debug_message \"hello overlay\""), std::string::npos) << log;
  EXPECT_NE(log.find("hello overlay\n"), std::string::npos) << log;
  // A built-in variable and an unknown word.
  // An asset's name is its reference: the sprite's name comes back.
  Enter("sprite_get_name sprVolumeStep");
  Enter("room_speed");
  Enter("no_such_command_here");
  const std::string after = DebugOverlay_LogText();
  EXPECT_NE(after.find(">sprite_get_name sprVolumeStep\nsprVolumeStep\n"), std::string::npos) << after;
  EXPECT_NE(after.find(">room_speed\n60\n"), std::string::npos) << after;
  EXPECT_NE(after.find("ERROR : unknown command \"no_such_command_here\""), std::string::npos);
  Keep("overlay_console");
  // Hidden, the overlay wants nothing.
  game_.Call("show_debug_overlay", {Value::Bool(false)});
  game_.Step(2);
  EXPECT_FALSE(DebugOverlay_WantsKeyboard());
  EXPECT_FALSE(DebugOverlay_WantsMouse());
}

TEST_F(OverlayGame, ScriptViewOfAStructWithEveryControlKind) {
  Value s = game_.Call("json_parse", {R"({"hp":42,"alive":true,"tint":255,"mode":5,"name":"spinner","speed":2.5,
                                         "count":4,"spr":0,"frame":0})"});
  ASSERT_EQ(s.Kind(), 6);
  // The game holds the struct, as a script's view holds what it shows: the
  // references do not keep it alive, and a value of this test is no root.
  game_.SetGlobal("overlayTestStruct", s);
  // A small sprite of several frames; the image index one past the count wraps to frame 1.
  const CSprite* shown = nullptr;
  for (int32_t i = 0; i < Sprite_Count() && shown == nullptr; ++i) {
    const CSprite* c = Sprite_Get(i);
    if (c != nullptr && c->kind == kSpriteKindBitmap && c->frameCount > 1 && c->FrameEntry(1) != nullptr &&
        c->FrameEntry(1)->sourceWidth <= 48 && c->FrameEntry(1)->sourceHeight <= 48)
      shown = c;
  }
  ASSERT_NE(shown, nullptr);
  game_.Call("variable_struct_set", {s, "spr", shown->index});
  game_.Call("variable_struct_set", {s, "frame", shown->frameCount + 1});
  auto ref = [&](const char* member) { return game_.Call("ref_create", {s, member}); };
  game_.Call("dbg_view", {"Spinner", Value::Bool(true), 530, 30, 600, 740});
  game_.Call("dbg_section", {"Values"});
  game_.Call("dbg_slider", {ref("hp"), 0, 100});
  game_.Call("dbg_slider_int", {ref("count"), 0, 10, "count", 2});
  game_.Call("dbg_checkbox", {ref("alive")});
  game_.Call("dbg_colour", {ref("tint")});
  game_.Call("dbg_drop_down", {ref("mode"), "low,mid:5,high"});
  game_.Call("dbg_text_input", {ref("name"), "name", "s"});
  game_.Call("dbg_text_input", {ref("speed"), "speed", "r"});
  game_.Call("dbg_watch", {ref("hp"), "hp (watch)"});
  game_.Call("dbg_text_separator", {"Actions", 1});
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("show_debug_message", &id));
  game_.Call("dbg_button", {"Say", id});
  game_.Call("dbg_same_line");
  game_.Call("dbg_button", {"Again", id});
  game_.Call("dbg_text", {ref("name")});
  game_.Call("dbg_text", {"a plain line of text"});
  game_.Call("dbg_sprite", {ref("spr"), ref("frame"), "sprite"});
  game_.Call("dbg_sprite_button", {id, ref("spr"), ref("frame"), 40, 0, 0, 0, 0, 0, 4280295456.0 /* 0xFF202020 */, 4294967295.0});
  game_.Call("dbg_section", {"Closed", Value::Bool(false)});
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  // Making a view shows the overlay and its views window.
  EXPECT_TRUE(game_.Call("is_debug_overlay_open").Real() > 0.5);
  EXPECT_NE(g_DebugOverlay.windowFlags & kWindowViews, 0u);
  g_DebugOverlay.windowFlags |= kWindowLog;
  game_.Step(8);
  Keep("overlay_script_view");
  // The sprite and the sprite button draw frame 1 from its texture page.
  const TexturePageEntry* e = shown->FrameEntry(1);
  const TexturePage* page = GR_Texture_Get(e->page, false, false, false, true);
  ASSERT_TRUE(page != nullptr && page->texture != nullptr);
  const ImDrawData* drawn = ImGui::GetDrawData();
  ASSERT_NE(drawn, nullptr);
  int images = 0;
  for (int n = 0; n < drawn->CmdListsCount; ++n)
    for (const ImDrawCmd& cmd : drawn->CmdLists[n]->CmdBuffer) {
      if (cmd.TextureId != static_cast<ImTextureID>(page->texture)) continue;
      ++images;
      // Its corners lie on the frame's area of the page.
      const ImDrawVert& v = drawn->CmdLists[n]->VtxBuffer[drawn->CmdLists[n]->IdxBuffer[cmd.IdxOffset] + cmd.VtxOffset];
      EXPECT_GE(v.uv.x, e->sourceX * page->inverseWidth - 1e-4f);
      EXPECT_LE(v.uv.x, (e->sourceX + e->sourceWidth) * page->inverseWidth + 1e-4f);
    }
  EXPECT_EQ(images, 2);
  ASSERT_EQ(DebugViews_List().size(), 1u);
  ASSERT_EQ(DebugViews_List()[0]->m_sections.size(), 2u);
  EXPECT_EQ(DebugViews_List()[0]->m_sections[0]->m_controls.size(), 16u);
  // The references read and write the struct.
  DBGRef* hp = DBGRef_At(0);
  ASSERT_NE(hp, nullptr);
  EXPECT_EQ(hp->name, "hp");
  RValue v;
  RValue_SetUndefined(&v);
  ASSERT_TRUE(DBGRef_Get(hp, &v));
  EXPECT_EQ(v.val, 42);
  RValue_FromReal(&v, 77);
  ASSERT_TRUE(DBGRef_Set(hp, &v));
  EXPECT_EQ(game_.Call("variable_struct_get", {s, "hp"}).Real(), 77);
  // The mouse over a view: the game's mouse waits.
  game_.MouseMove(600, 300);
  game_.Step(3);
  EXPECT_TRUE(DebugOverlay_WantsMouse());
  game_.MouseMove(100, 700);
  game_.Step(3);
  EXPECT_FALSE(DebugOverlay_WantsMouse());
}

}  // namespace
