// The game test harness itself: the game boots in the test's process, runs
// whole frames with a fixed frame time, repeats itself exactly from the same
// seed and input, collects the console and script errors, replays a raw input
// recording, reads its frame back as a PNG, records built-in calls and notes
// the objects instances are made of.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/IO/IO_Record.h"
#include "tests/common/work_folder.h"
#include "tests/game/harness/GameHarness.h"

namespace fs = std::filesystem;

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

// A first start: the game controller leaves the boot room for the language choice.
constexpr int kRmLanguage = 14;

class Harness : public test_common::WorkFolderTest {
 protected:
  HarnessOptions Options(uint32_t seed = 1234) const {
    HarnessOptions o;
    o.seed = seed;
    o.saveDir = (work_ / "save").string();
    return o;
  }
};

TEST_F(Harness, TheGameBootsIntoItsFirstRoomAndRunsFrames) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  EXPECT_EQ(h.Room(), kRmLanguage);
  EXPECT_TRUE(h.ConsoleHas("Hotwick.kvl fallback v0.0.1"));
  EXPECT_NE(h.Find("objControl"), nullptr);
  EXPECT_EQ(h.Count("objMouse"), 1);
  EXPECT_EQ(h.Step(100), 100);
  EXPECT_EQ(h.Frame(), 100);
  EXPECT_FALSE(h.GameEnded());
  // The frame time the game reads is exactly one 60th of a second.
  EXPECT_EQ(h.Global("delta_time").Real(), 1e6 / 60);
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
}

TEST_F(Harness, DeltaTimeFollowsTheFrameMultiple) {
  HarnessOptions o = Options();
  o.frameMultiple = 2;
  GameHarness h;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  h.Step(3);
  EXPECT_EQ(h.Global("delta_time").Real(), 2e6 / 60);
  // The step factor the game computes from it.
  EXPECT_EQ(h.Global("delta_time").Real() / 1e6 * 60, 2.0);
}

TEST_F(Harness, TheGamesClocksFollowTheFrames) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  const double time0 = h.GlobalReal("current_time"), timer0 = h.Call("get_timer").Real();
  h.Step(60);
  EXPECT_EQ(h.GlobalReal("current_time") - time0, 1000);
  EXPECT_EQ(h.Call("get_timer").Real() - timer0, 1000000);
}

// The sound is mixed frame by frame: a sound plays for its length in frames,
// however long the frames take on the wall clock.
TEST_F(Harness, ASoundPlaysForItsLengthInFrames) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  const double length = h.Call("audio_sound_length", {1}).Real();
  ASSERT_GT(length, 0.05);
  ASSERT_LT(length, 5.0);
  const Value voice = h.Call("audio_play_sound", {1, 1, false});
  const int lastFrame = static_cast<int>(length * 60);  // the last whole frame still inside the sound
  h.Step(lastFrame - 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  h.Step();
  EXPECT_EQ(h.Call("audio_is_playing", {voice}).Real(), 1);
  EXPECT_NEAR(h.Call("audio_sound_get_track_position", {voice}).Real(), lastFrame / 60.0, 1.0 / 60);
  h.Step(2);
  EXPECT_EQ(h.Call("audio_is_playing", {voice}).Real(), 0);
}

// game_restart starts the game again inside the run; game_end ends it.
TEST_F(Harness, TheGameRestartsAndEndsThroughItsBuiltIns) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  h.Call("room_goto", {1});
  ASSERT_TRUE(h.RunUntilRoom(1, 5));
  h.Call("game_restart");
  ASSERT_TRUE(h.RunUntilRoom(kRmLanguage, 5));
  EXPECT_EQ(h.Count("objControl"), 1);
  EXPECT_EQ(h.Step(5), 5);
  h.Call("game_end", {3});
  h.Step(2);
  EXPECT_TRUE(h.GameEnded());
  EXPECT_EQ(h.ExitCode(), 3);
  EXPECT_EQ(h.Step(), 0);
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
}

// Values own what they hold: copies, moves and assignments between kinds
// release exactly once (the sanitizer-free build still sees a double release as
// a wrong text or a crash here).
// The main menu's first caption, recorded in window pixels: the same place of
// the GUI at two window sizes, nothing recorded while the record is off.
TEST_F(Harness, DrawnTextsAreRecordedInWindowPixelsWhileSwitchedOn) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  constexpr int kRmMainMenu = 4;
  h.Call("room_goto", {kRmMainMenu});
  ASSERT_TRUE(h.RunUntilRoom(kRmMainMenu, 10));
  h.Step(60);
  EXPECT_TRUE(h.Texts().empty());
  auto caption = [&](int width, int height) {
    h.Call("window_set_size", {width, height});
    h.Step(30);
    h.RecordTexts(true);
    h.Step(1);
    const std::string want = h.Call("string_upper", {h.Call("get_loc", {Value("newGame")})}).Text();
    TextRecord found;
    for (const TextRecord& r : h.Texts())
      if (r.text == want) found = r;
    EXPECT_EQ(found.frame, h.Frame());
    EXPECT_EQ(found.target, -1);
    h.RecordTexts(false);
    EXPECT_TRUE(h.Texts().empty());
    return found;
  };
  const TextRecord big = caption(1920, 1080), small = caption(1280, 720);
  ASSERT_GT(big.right - big.left, 20);
  EXPECT_GT(big.bottom - big.top, 20);
  EXPECT_NEAR(small.left, big.left * 2 / 3, 2);
  EXPECT_NEAR(small.right, big.right * 2 / 3, 2);
  EXPECT_NEAR(small.top, big.top * 2 / 3, 2);
  EXPECT_NEAR(small.scale, big.scale * 2 / 3, 0.02);
  EXPECT_EQ(big.colour, 0xFFFFFFu);
}

TEST(HarnessValue, ValuesKeepAndReleaseTheirContents) {
  const Value text("spin"), number(2.5), flag = Value::Bool(true);
  EXPECT_EQ(text.Text(), "spin");
  EXPECT_EQ(text.Describe(), "\"spin\"");
  EXPECT_EQ(number.Real(), 2.5);
  EXPECT_EQ(number.v.flags, 0u);
  EXPECT_EQ(flag.Describe(), "true");
  Value copy = text;
  Value moved = std::move(copy);
  EXPECT_TRUE(copy.IsUndefined());
  EXPECT_EQ(moved.Text(), "spin");
  moved = number;
  EXPECT_EQ(moved.Real(), 2.5);
  moved = Value(std::string("again"));
  EXPECT_EQ(moved.Text(), "again");
  std::vector<Value> list = {1, "two", Value::Bool(false)};
  list.push_back(list[1]);
  EXPECT_EQ(list[3].Text(), "two");
  EXPECT_EQ(Value().Describe(), "undefined");
}

TEST_F(Harness, GlobalsInstanceVariablesAndCalls) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  h.SetGlobal("HarnessProbe", 29);
  EXPECT_EQ(h.GlobalReal("HarnessProbe"), 29);
  h.SetGlobal("HarnessArray", Value("three"), 3);
  EXPECT_EQ(h.Global("HarnessArray", 3).Text(), "three");
  EXPECT_TRUE(h.Global("HarnessArray", 0).IsUndefined() || h.Global("HarnessArray", 0).Real() == 0);

  CInstance* mouse = h.Find("objMouse");
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(h.VarReal(mouse, "x"), 256);
  EXPECT_EQ(h.VarReal(mouse, "y"), 32);
  h.SetVar(mouse, "x", 500);
  h.SetVar(mouse, "harnessOwn", Value("mine"));
  EXPECT_EQ(h.VarReal(mouse, "x"), 500);
  EXPECT_EQ(h.Var(mouse, "harnessOwn").Text(), "mine");

  // Arrays and structs read element by element, member by member.
  const Value list = h.Call("array_create", {3, 7});
  EXPECT_EQ(list.Length(), 3);
  EXPECT_EQ(list[2].Real(), 7);
  EXPECT_TRUE(list[3].IsUndefined());
  EXPECT_EQ(list.Describe(), "array[3]");
  const Value record = h.Call("json_parse", {"{\"spin\": 12, \"name\": \"Blade\"}"});
  EXPECT_EQ(record.Member("spin").Real(), 12);
  EXPECT_EQ(record.Member("name").Text(), "Blade");
  EXPECT_TRUE(record.Member("missing").IsUndefined());

  // Built-ins and the game's scripts by name.
  EXPECT_EQ(h.Call("string", {42}).Text(), "42");
  EXPECT_EQ(h.Call("instance_number", {h.Object("objMouse")}).Real(), 1);
  EXPECT_EQ(h.Call("live_call", {"anything"}).Describe(), "false");

  CInstance* made = h.Create(h.Object("objMouse"), 10, 20, "HUD");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(h.Count("objMouse"), 2);
  EXPECT_EQ(h.VarReal(made, "y"), 20);
  EXPECT_EQ(h.Find("objMouse", 1), made);
}

// Everything a frame depends on is fixed: the same seed and input give the same
// per-frame hashes; another seed gives others (the random calls see it).
// (The input controller stands where the boot room placed it; the cursor follows the mouse.)
std::vector<uint64_t> ScriptedRun(const HarnessOptions& o, std::string* last = nullptr, int* placedObject = nullptr) {
  GameHarness h;
  EXPECT_TRUE(h.Start(o)) << h.Error();
  if (placedObject != nullptr) *placedObject = h.Object("objInputController");
  h.Trace({"room", "random", "instances", "count:objMouse", "objInputController.x", "all.y", "global:HarnessRoll",
           "global:mouse_x"});
  for (int frame = 0; frame < 60; ++frame) {
    if (frame % 10 == 0) h.Key(37, frame % 20 == 0);
    h.MouseMove(frame * 7, 1080 - frame * 5);
    h.SetGlobal("HarnessRoll", h.Call("irandom", {1000}));
    h.Step();
  }
  if (last != nullptr) *last = h.TraceText();
  EXPECT_TRUE(h.ScriptErrors().empty());
  return h.Hashes();
}

TEST_F(Harness, TheSameSeedAndInputGiveTheSameHashesAnotherSeedDiffers) {
  std::string a, b;
  int placed = -1;
  const std::vector<uint64_t> first = ScriptedRun(Options(1234), &a, &placed);
  const std::vector<uint64_t> second = ScriptedRun(Options(1234), &b);
  ASSERT_EQ(first.size(), 60u);
  EXPECT_EQ(first, second) << a << "\n" << b;
  // The trace text names each value: the objects' and every instance's variables.
  EXPECT_NE(a.find("objInputController.x=[96,]"), std::string::npos) << a;
  EXPECT_TRUE(std::regex_search(a, std::regex(";all\\.y=\\[(\\d+:\\d+,)+\\];"))) << a;
  EXPECT_NE(a.find("," + std::to_string(placed) + ":32,"), std::string::npos) << a;
  const std::vector<uint64_t> other = ScriptedRun(Options(99));
  ASSERT_EQ(other.size(), 60u);
  EXPECT_NE(first, other);
}

TEST_F(Harness, RandomizeKeepsTheHarnessSeed) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options(777))) << h.Error();
  EXPECT_EQ(h.Call("random_get_seed").Real(), 777);
  EXPECT_EQ(h.Call("randomize").Real(), 777);
  EXPECT_EQ(h.Call("random_get_seed").Real(), 777);
}

// The objects made: those alive in the world, and one made and destroyed again
// between two frames; none of an object nothing has made.
TEST_F(Harness, NotesTheObjectsInstancesAreMadeOf) {
  GameHarness h;
  HarnessOptions o = Options();
  o.trackObjects = true;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  h.Step(1);
  EXPECT_TRUE(h.Made(h.Object("objControl")));
  EXPECT_TRUE(h.Made(h.Object("objMouse")));
  const int spiral = h.Object("objSpiral");
  ASSERT_GE(spiral, 0);
  EXPECT_LT(spiral, h.ObjectCount());
  EXPECT_FALSE(h.Made(spiral));
  const Value made = h.Call("instance_create_depth", {0, 0, 0, spiral});
  h.Call("instance_destroy", {made});
  h.Step(1);
  EXPECT_EQ(h.Count(spiral), 0);
  EXPECT_TRUE(h.Made(spiral));
  EXPECT_FALSE(h.Made(-1));
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
}

TEST_F(Harness, ConsoleLinesAndScriptErrorsAreCollected) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  h.Call("show_debug_message", {"harness says hello"});
  EXPECT_TRUE(h.ConsoleHas("harness says hello"));
  // An error raised inside a call comes back as a script error, not a crash.
  const Value r = h.Call("instance_create_depth", {0, 0, 0, 99999});
  EXPECT_TRUE(r.IsUndefined());
  ASSERT_EQ(h.ScriptErrors().size(), 1u);
  EXPECT_NE(h.ScriptErrors()[0].find("non-existing object: 99999"), std::string::npos) << h.ScriptErrors()[0];
  // An error nothing catches during a frame (here a built-in run by a time
  // source, called without the arguments it needs) ends the game; the report is kept.
  int32_t showError = -1;
  ASSERT_TRUE(Function_Find("show_error", &showError));
  h.Call("call_later", {1, 1, showError, false});
  ASSERT_EQ(h.ScriptErrors().size(), 1u) << h.ScriptErrors().back();
  EXPECT_LT(h.Step(5), 5);
  EXPECT_TRUE(h.GameEnded());
  ASSERT_EQ(h.ScriptErrors().size(), 2u);
  EXPECT_NE(h.ScriptErrors()[1].find("ERROR in action number 1"), std::string::npos) << h.ScriptErrors()[1];
  EXPECT_EQ(h.Step(5), 0);
}

TEST_F(Harness, StartFailsClearlyWhileAnotherGameRuns) {
  GameHarness first;
  ASSERT_TRUE(first.Start(Options())) << first.Error();
  GameHarness second;
  EXPECT_FALSE(second.Start(Options()));
  EXPECT_NE(second.Error().find("another GameHarness"), std::string::npos) << second.Error();
  EXPECT_FALSE(first.Start(Options()));
  first.Stop();
  // Once stopped, the next start loads the game afresh in the same process.
  ASSERT_TRUE(second.Start(Options())) << second.Error();
  EXPECT_EQ(second.Room(), kRmLanguage);
  EXPECT_EQ(second.Step(10), 10);
}

// The draw pass of a game started after another in the process starts afresh:
// the application surface the first game resized is not the size the next one
// draws at (a large caption drawn on a surface smaller than the window is
// stretched and blurred), with and without a device.
TEST_F(Harness, AGameStartedAfterAnotherDrawsAtItsOwnSurfaceSize) {
  for (const bool video : {false, true}) {
    SCOPED_TRACE(video ? "video" : "no device");
    HarnessOptions o = Options();
    o.video = video;
    GameHarness first;
    ASSERT_TRUE(first.Start(o)) << first.Error();
    ASSERT_TRUE(first.RunUntilRoom(kRmLanguage, 10));
    first.Step(2);
    const int32_t w = GR_Surface_GetWidth(g_ApplicationSurface), h = GR_Surface_GetHeight(g_ApplicationSurface);
    ASSERT_GT(w, 0);
    first.Call("surface_resize", {Value(g_ApplicationSurface), w / 2 + 3, h / 2 + 1});
    first.Step(2);
    ASSERT_EQ(GR_Surface_GetWidth(g_ApplicationSurface), w / 2 + 3);
    first.Stop();

    GameHarness next;
    ASSERT_TRUE(next.Start(o)) << next.Error();
    ASSERT_TRUE(next.RunUntilRoom(kRmLanguage, 10));
    next.Step(2);
    EXPECT_EQ(GR_Surface_GetWidth(g_ApplicationSurface), w);
    EXPECT_EQ(GR_Surface_GetHeight(g_ApplicationSurface), h);
  }
}

// A data file that is missing or is no game fails the start with the runner's
// words; the process can start the real game afterwards.
TEST_F(Harness, ABadDataFileFailsTheStartClearly) {
  HarnessOptions o = Options();
  o.gameFile = (work_ / "missing.win").string();
  GameHarness h;
  EXPECT_FALSE(h.Start(o));
  EXPECT_NE(h.Error().find("no game data file"), std::string::npos) << h.Error();
  o.gameFile = (work_ / "garbage.win").string();
  std::ofstream(o.gameFile, std::ios::binary) << "FORM this is not a game data file at all";
  EXPECT_FALSE(h.Start(o));
  EXPECT_NE(h.Error().find("the game did not start"), std::string::npos) << h.Error();
  EXPECT_NE(h.Error().find("Failed to load the game"), std::string::npos) << h.Error();
  EXPECT_FALSE(h.Started());
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  EXPECT_EQ(h.Step(3), 3);
  EXPECT_NE(h.Find("objControl"), nullptr);
}

TEST_F(Harness, EachStartHasItsOwnEmptySaveArea) {
  std::string area;
  {
    GameHarness h;
    ASSERT_TRUE(h.Start()) << h.Error();
    area = h.SaveDir();
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), area);
    h.Call("ini_open", {"harness.ini"});
    h.Call("ini_write_real", {"a", "b", 1});
    h.Call("ini_close");
    for (const std::string& e : h.ScriptErrors()) ADD_FAILURE() << e;
    EXPECT_TRUE(fs::exists(fs::path(area) / "Spindrel" / "harness.ini")) << area;
  }
  EXPECT_FALSE(fs::exists(area)) << "the temporary save area outlived its game";
  const char* home = std::getenv("XDG_DATA_HOME");
  EXPECT_NE(std::string(home != nullptr ? home : ""), area) << "the save area stayed in the environment";
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  EXPECT_NE(h.SaveDir(), area);
  EXPECT_FALSE(fs::exists(fs::path(h.SaveDir()) / "Spindrel" / "harness.ini"));
  EXPECT_EQ(h.Call("file_exists", {"harness.ini"}).Real(), 0);
}

TEST_F(Harness, KeysMouseAndPadReachTheGame) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  h.Key('A', true);
  h.MouseMove(300, 200);
  h.MouseButton(1, true);
  h.Pad(SDL_CONTROLLER_BUTTON_A, true);
  h.PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 1.0);
  h.Step(2);
  EXPECT_EQ(h.Call("keyboard_check", {'A'}).Real(), 1);
  EXPECT_EQ(h.Call("mouse_check_button", {1}).Real(), 1);
  EXPECT_EQ(h.Call("window_mouse_get_x").Real(), 300);
  EXPECT_EQ(h.Call("gamepad_is_connected", {0}).Real(), 1);
  EXPECT_EQ(h.Call("gamepad_button_check", {0, 32769}).Real(), 1);  // gp_face1
  EXPECT_NEAR(h.Call("gamepad_axis_value", {0, 32785}).Real(), 1.0, 1e-3);  // gp_axislh
  h.Type("hé");
  h.Step();
  EXPECT_EQ(h.Global("keyboard_string").Text(), "hé");
  h.Key('A', false);
  h.MouseButton(1, false);
  h.Pad(SDL_CONTROLLER_BUTTON_A, false);
  h.Step();
  EXPECT_EQ(h.Call("keyboard_check", {'A'}).Real(), 0);
  EXPECT_EQ(h.Call("mouse_check_button", {1}).Real(), 0);
  EXPECT_EQ(h.Call("gamepad_button_check", {0, 32769}).Real(), 0);
}

// The input variables are bound by the input library's registration, which runs
// after the variables' registration at start-up: in the started game they read
// and write the input state (a lost binding reads 0 and "" and drops writes).
TEST_F(Harness, InputVariablesReadAndWriteTheInputStateOfTheStartedGame) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  struct Spot {
    int x, y;
  };
  double seen[2][2] = {};
  int k = 0;
  for (const Spot& s : {Spot{300, 200}, Spot{900, 700}}) {
    h.MouseMove(s.x, s.y);
    h.Step();
    seen[k][0] = h.Global("mouse_x").Real();
    seen[k][1] = h.Global("mouse_y").Real();
    EXPECT_EQ(seen[k][0], h.Call("window_views_mouse_get_x").Real()) << s.x;
    EXPECT_EQ(seen[k][1], h.Call("window_views_mouse_get_y").Real()) << s.y;
    ++k;
  }
  EXPECT_NE(seen[0][0], seen[1][0]) << "mouse_x follows the mouse";
  EXPECT_NE(seen[0][1], seen[1][1]) << "mouse_y follows the mouse";
  h.Type("\xE2\x82\xAC");
  h.Step();
  EXPECT_EQ(h.Global("keyboard_lastchar").Text(), "\xE2\x82\xAC");
  struct Write {
    const char* name;
    double value;
  } writes[] = {{"keyboard_key", 70}, {"keyboard_lastkey", 71}, {"mouse_button", 2}, {"mouse_lastbutton", 3}};
  for (const Write& w : writes) {
    h.SetGlobal(w.name, Value(w.value));
    EXPECT_EQ(h.Global(w.name).Real(), w.value) << w.name;
  }
  h.SetGlobal("keyboard_string", Value("typed"));
  EXPECT_EQ(h.Global("keyboard_string").Text(), "typed");
  EXPECT_TRUE(h.ScriptErrors().empty());
}

// display_aa gives the sample counts the display device supports, found when
// the display started: the null device takes 2 and 4 samples for colour and
// depth targets (the variable read 0 whatever the device could do).
TEST_F(Harness, DisplayAaGivesTheLevelsTheDeviceSupports) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  EXPECT_EQ(h.Global("display_aa").Real(), 2 + 4);
  EXPECT_TRUE(h.ScriptErrors().empty());
}

TEST_F(Harness, ThePadCanBePluggedInAndPulledOut) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  h.Step();
  EXPECT_EQ(h.Call("gamepad_is_connected", {0}).Real(), 0);
  h.PadConnect();
  h.Step();
  EXPECT_EQ(h.Call("gamepad_is_connected", {0}).Real(), 1);
  EXPECT_EQ(h.Call("gamepad_button_check", {0, 32769}).Real(), 0);
  h.PadDisconnect();
  h.Step();
  EXPECT_EQ(h.Call("gamepad_is_connected", {0}).Real(), 0);
  // Plugged in again, it is pad 0 again.
  h.Pad(SDL_CONTROLLER_BUTTON_B, true);
  h.Step();
  EXPECT_EQ(h.Call("gamepad_button_check", {0, 32770}).Real(), 1);  // gp_face2
}

TEST_F(Harness, ARawRecordingIsReplayed) {
  // Record three frames of keys, then play them back into another run.
  const std::string file = (work_ / "input.raw").string();
  {
    HarnessOptions o = Options();
    o.record = file;
    GameHarness h;
    ASSERT_TRUE(h.Start(o)) << h.Error();
    h.Key('W', true);
    h.Step();
    h.Step();
    h.Key('W', false);
    h.Step();
  }
  ASSERT_GE(fs::file_size(file), static_cast<uintmax_t>(3 * IO_RAW_FRAME_SIZE));
  HarnessOptions o = Options();
  o.playback = file;
  GameHarness h;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  h.Step();
  EXPECT_EQ(h.Call("keyboard_check", {'W'}).Real(), 1);
  h.Step();
  EXPECT_EQ(h.Call("keyboard_check", {'W'}).Real(), 1);
  h.Step();
  EXPECT_EQ(h.Call("keyboard_check", {'W'}).Real(), 0);
}

TEST_F(Harness, RecordedCallsKeepTheirArgumentsAndStillRun) {
  GameHarness h;
  ASSERT_TRUE(h.Start(Options())) << h.Error();
  // Recording starts after the frame: the game's own calls of a frame are not this test's.
  h.Step();
  h.RecordCalls({"string", "show_debug_message"});
  EXPECT_EQ(h.Call("string", {7}).Text(), "7");
  h.Call("show_debug_message", {"recorded"});
  ASSERT_EQ(h.Calls().size(), 2u);
  EXPECT_EQ(h.Calls()[0].name, "string");
  ASSERT_EQ(h.Calls()[0].args.size(), 1u);
  EXPECT_EQ(h.Calls()[0].args[0].Real(), 7);
  EXPECT_EQ(h.Calls()[0].frame, 1);
  EXPECT_EQ(h.Calls()[1].name, "show_debug_message");
  EXPECT_TRUE(h.ConsoleHas("recorded"));
}

TEST_F(Harness, AScreenshotOfTheOffscreenFrame) {
  HarnessOptions o = Options();
  o.video = true;
  GameHarness h;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  // The first splash room: its background colour fills the frame (the cursor,
  // drawn at the mouse, kept in the middle).
  h.MouseMove(400, 300);
  h.Call("room_goto", {1});
  ASSERT_TRUE(h.RunUntilRoom(1, 5));
  h.Step(2);
  const fs::path png = work_ / "splash.png";
  ASSERT_TRUE(h.Screenshot(png.string()));
  ASSERT_TRUE(fs::exists(png));
  ASSERT_GT(h.FrameWidth(), 0);
  // The 16:9 picture keeps its shape in the window: bars of the window's colour
  // (black) above and below it, or at its sides.
  const int w = h.FrameWidth(), hh = h.FrameHeight();
  const int top = std::max(0, (hh - w * 9 / 16) / 2), left = std::max(0, (w - hh * 16 / 9) / 2);
  EXPECT_EQ(h.Pixel(left + 2, top + 2), 0xFF2A1B1Du);  // room colour 0x2A1B1D (blue, green, red)
  EXPECT_EQ(h.Pixel(w - left - 3, hh - top - 3), 0xFF2A1B1Du);
  if (top > 2) {
    EXPECT_EQ(h.Pixel(2, top / 2), 0xFF000000u);
  }
  if (left > 2) {
    EXPECT_EQ(h.Pixel(left / 2, 2), 0xFF000000u);
  }
  if (const char* keep = std::getenv("SPD_HARNESS_SCREENSHOT")) fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
}

}  // namespace
