// The music controller in the real game through the harness: the pool each room
// starts, the half second of silence before a track, the room-start sounds and
// the music group's gain, read from the audio calls the game makes and from the
// audio state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::RecordedCall;
using game_test::Value;

// Rooms and sounds of the game data.
constexpr int kSplash2 = 2, kSplash3 = 3, kMainMenu = 4, kIntro = 5, kHub = 6, kArena = 7, kSettings = 8,
              kRunEnd = 9;
const std::vector<int> kBattle = {13, 14, 15, 16, 17, 18};
constexpr int kIntroMusic = 25, kGameOver = 30, kEvening = 31, kMidday = 32, kMorning = 33, kMenuMusic = 39;
const std::vector<int> kMusic = {13, 14, 15, 16, 17, 18, 33, 32, 31, 30, 39, 25};
constexpr int kFirstRoomSound = 48, kLastRoomSound = 53;

constexpr double kMusicVolume = 0.7, kSfxVolume = 0.3;
// At 60 frames a second half a second is 30 frames.
constexpr int kDelayFrames = 30;

bool IsMusic(double sound) { return std::find(kMusic.begin(), kMusic.end(), static_cast<int>(sound)) != kMusic.end(); }
bool IsRoomSound(double sound) { return sound >= kFirstRoomSound && sound <= kLastRoomSound; }

class Music : public ::testing::Test {
 protected:
  // The game with the music controller alone among the controllers: the others
  // (the game controller's own room changes, the cursor's camera) are taken out,
  // so that only the rooms and this controller act at each room start.
  void StartGame(int frameMultiple = 1) {
    HarnessOptions o;
    o.frameMultiple = frameMultiple;
    // The settings the controller reads at every room start, the first one included.
    o.beforeFirstRoom = [this] {
      game_.SetGlobal("Volume_Music", kMusicVolume);
      game_.SetGlobal("Volume_SFX", kSfxVolume);
      game_.SetGlobal("Time_Period", 0);
    };
    ASSERT_TRUE(game_.Start(o)) << game_.Error();
    for (const char* other : {"objControl", "objInputController", "objMouse", "objGUIMouseClone", "objShake_Rotate",
                              "objPS1", "objAchievementController", "obj_hotwick"})
      game_.Call("instance_destroy", {game_.Object(other)});
    game_.SetGlobal("Volume_Music", kMusicVolume);
    game_.SetGlobal("Volume_SFX", kSfxVolume);
    game_.SetGlobal("Time_Period", 0);
    game_.RecordCalls({"audio_play_sound", "audio_stop_sound", "audio_group_set_gain"});
  }

  // Goes to `room` and runs `frames` more frames there; the frame the room
  // started in (the music group's gain is set then).
  int64_t Visit(int room, int frames) {
    game_.ClearCalls();
    game_.Call("room_goto", {room});
    EXPECT_TRUE(game_.RunUntilRoom(room, 5)) << "room " << room;
    game_.Step(frames);
    for (const RecordedCall& c : game_.Calls())
      if (c.name == "audio_group_set_gain") return c.frame;
    ADD_FAILURE() << "no gain set at the start of room " << room;
    return -1;
  }

  std::vector<RecordedCall> CallsOf(const std::string& name) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : game_.Calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  // The music tracks started (looping) since the last ClearCalls.
  std::vector<RecordedCall> TrackStarts() const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : CallsOf("audio_play_sound"))
      if (IsMusic(c.args[0].Real())) out.push_back(c);
    return out;
  }
  std::vector<RecordedCall> RoomSounds() const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : CallsOf("audio_play_sound"))
      if (IsRoomSound(c.args[0].Real())) out.push_back(c);
    return out;
  }
  bool Playing(int sound) { return game_.Call("audio_is_playing", {sound}).Real() > 0.5; }

  std::string Errors() const {
    std::string all;
    for (const std::string& e : game_.ScriptErrors()) all += e + "\n";
    return all;
  }

  GameHarness game_;
};

// The controller made at game start holds its twelve tracks and waits for nothing.
TEST_F(Music, TheControllerStartsWithTwelveTracksAndNothingPending) {
  StartGame();
  CInstance* control = game_.Find("objMusicControl");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(game_.VarReal(control, "nMusicTracks"), 12);
  EXPECT_EQ(game_.VarReal(control, "trackDelaySeconds"), 0.5);
  EXPECT_EQ(game_.VarReal(control, "startNewTrackTimer"), 1000);
  EXPECT_TRUE(game_.Var(control, "trackToStart").IsUndefined());
  EXPECT_EQ(game_.Call("array_length", {game_.Var(control, "battlePool")}).Real(), 6);
  // Each record carries its sound's own gain.
  const Value first = game_.Call("array_get", {game_.Var(control, "allTracks"), 0});
  EXPECT_EQ(game_.Call("variable_struct_get", {first, "track"}).Real(), 13);
  EXPECT_EQ(game_.Call("variable_struct_get", {first, "maxGain"}).Real(),
            game_.Call("audio_sound_get_gain", {13}).Real());
  EXPECT_EQ(Errors(), "");
}

// The music group the controller asks for at game start is loaded by the next
// frame however long its thread takes, so the first track starts at the same
// frame on every run.
TEST_F(Music, TheMusicGroupIsLoadedAtTheFrameAfterItWasAskedFor) {
  for (int run = 0; run < 3; ++run) {
    StartGame();
    game_.Step(1);
    EXPECT_EQ(game_.Call("audio_group_is_loaded", {1}).Real(), 1) << "run " << run;
    EXPECT_EQ(game_.Call("audio_group_load_progress", {1}).Real(), 100) << "run " << run;
    EXPECT_EQ(Errors(), "");
    game_.Stop();
  }
}

// Each room from silence: its room-start sound and the gain it plays at, and the
// pool whose track starts half a second after the room started.
TEST_F(Music, EachRoomPlaysItsSoundAndStartsItsPool) {
  struct Case {
    const char* what;
    int room;
    double period;
    double soundGain;  // 0: no room-start sound
    std::vector<int> pool;  // empty: no music
  } cases[] = {
      {"splash 2", kSplash2, 0, kSfxVolume, {}},
      {"splash 3", kSplash3, 0, kSfxVolume, {}},
      {"main menu", kMainMenu, 0, kMusicVolume, {kMenuMusic}},
      {"intro", kIntro, 0, kMusicVolume, {kIntroMusic}},
      {"hub in the morning", kHub, 0, kMusicVolume, {kMorning}},
      {"hub at midday", kHub, 1, kMusicVolume, {kMidday}},
      {"hub in the evening", kHub, 2, kMusicVolume, {kEvening}},
      {"hub in no period", kHub, 3, kMusicVolume, {}},
      {"arena", kArena, 0, kMusicVolume, kBattle},
      {"run end", kRunEnd, 0, 0, {kGameOver}},
      {"settings", kSettings, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartGame();
    game_.SetGlobal("Time_Period", c.period);
    const int64_t start = Visit(c.room, kDelayFrames + 10);
    // The controller's own gain (at once); the settings page's music buttons
    // set it too, with their half-second ramp.
    std::vector<RecordedCall> gains;
    for (const RecordedCall& g : CallsOf("audio_group_set_gain"))
      if (g.args[2].Real() == 1) gains.push_back(g);
    ASSERT_EQ(gains.size(), 1u);
    EXPECT_EQ(gains[0].args[0].Real(), 1);
    EXPECT_EQ(gains[0].args[1].Real(), kMusicVolume);
    EXPECT_EQ(gains[0].args[2].Real(), 1);
    const std::vector<RecordedCall> sounds = RoomSounds();
    if (c.soundGain > 0) {
      ASSERT_EQ(sounds.size(), 1u);
      EXPECT_EQ(sounds[0].args[1].Real(), 10);
      EXPECT_FALSE(sounds[0].args[2].Real() > 0.5) << "loops";
      EXPECT_EQ(sounds[0].args[3].Real(), c.soundGain);
      EXPECT_EQ(sounds[0].frame, start);
    } else {
      EXPECT_TRUE(sounds.empty());
    }
    const std::vector<RecordedCall> starts = TrackStarts();
    if (c.pool.empty()) {
      EXPECT_TRUE(starts.empty());
      EXPECT_TRUE(CallsOf("audio_stop_sound").empty()) << "music stopped with nothing to start";
    } else {
      ASSERT_EQ(starts.size(), 1u);
      const int track = static_cast<int>(starts[0].args[0].Real());
      EXPECT_NE(std::find(c.pool.begin(), c.pool.end(), track), c.pool.end()) << track;
      EXPECT_EQ(starts[0].args[1].Real(), 0);
      EXPECT_TRUE(starts[0].args[2].Real() > 0.5) << "not looping";
      EXPECT_EQ(starts[0].frame - start, kDelayFrames);
      // Every track was stopped first, at the room start.
      const std::vector<RecordedCall> stops = CallsOf("audio_stop_sound");
      EXPECT_EQ(stops.size(), kMusic.size());
      for (const RecordedCall& s : stops) EXPECT_EQ(s.frame, start);
      EXPECT_TRUE(Playing(track));
    }
    EXPECT_EQ(Errors(), "");
    game_.Stop();
  }
}

// Back in the hub in the same period: its one track still plays, so it goes on
// without a gap (nothing stopped or restarted); the room-start sound still plays.
// A period without music keeps whatever plays.
TEST_F(Music, MusicThatAlreadyPlaysGoesOnWithoutAGap) {
  StartGame();
  Visit(kHub, kDelayFrames + 5);
  ASSERT_TRUE(Playing(kMorning));
  Visit(kSettings, 10);
  Visit(kHub, kDelayFrames + 5);
  EXPECT_TRUE(CallsOf("audio_stop_sound").empty());
  EXPECT_TRUE(TrackStarts().empty());
  EXPECT_EQ(RoomSounds().size(), 1u);
  EXPECT_TRUE(Playing(kMorning));
  game_.SetGlobal("Time_Period", 7);
  Visit(kHub, kDelayFrames + 5);
  EXPECT_TRUE(CallsOf("audio_stop_sound").empty());
  EXPECT_TRUE(Playing(kMorning));
  EXPECT_EQ(Errors(), "");
}

// A second request within the half second replaces the first: only the second
// track plays, half a second after the second request.
TEST_F(Music, ASecondRequestWithinTheDelayReplacesTheFirst) {
  StartGame();
  Visit(kMainMenu, 10);
  const int64_t second = Visit(kIntro, kDelayFrames + 10);
  const std::vector<RecordedCall> starts = TrackStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args[0].Real(), kIntroMusic);
  EXPECT_EQ(starts[0].frame - second, kDelayFrames);
  EXPECT_FALSE(Playing(kMenuMusic));
  EXPECT_EQ(Errors(), "");
}

// A frame longer than the delay starts the track in the first step after the
// request.
TEST_F(Music, AFrameLongerThanTheDelayStartsTheTrackAtOnce) {
  StartGame(40);  // 40/60 of a second a frame
  const int64_t start = Visit(kMainMenu, 3);
  const std::vector<RecordedCall> starts = TrackStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args[0].Real(), kMenuMusic);
  EXPECT_LE(starts[0].frame - start, 1);
  EXPECT_EQ(Errors(), "");
}

// The whole game as it starts for the first time: the language room has no
// music; the main menu that follows the choice plays its track half a second
// after it opens, with every controller running and no script error.
TEST(MusicInTheGame, TheMainMenuAfterTheLanguageChoicePlaysItsMusic) {
  GameHarness game;
  ASSERT_TRUE(game.Start()) << game.Error();
  constexpr int kLanguageRoom = 14;
  ASSERT_EQ(game.Room(), kLanguageRoom);
  game.RecordCalls({"audio_play_sound"});
  game.Step(60);
  for (const RecordedCall& c : game.Calls()) EXPECT_FALSE(IsMusic(c.args[0].Real())) << c.args[0].Describe();
  EXPECT_EQ(game.Count("objMusicControl"), 1);
  game.Call("room_goto", {kMainMenu});
  ASSERT_TRUE(game.RunUntilRoom(kMainMenu, 5));
  game.Step(kDelayFrames + 5);
  EXPECT_TRUE(game.Call("audio_is_playing", {kMenuMusic}).Real() > 0.5);
  std::string errors;
  for (const std::string& e : game.ScriptErrors()) errors += e + "\n";
  EXPECT_EQ(errors, "");
}

// What the player hears is stereo: over a second of the main menu's music, and
// of a clash alone, the mixed left and right differ by more than a trace (the
// music's voices and the clash's partials stand at their own places), while a
// click alone sounds the same on both sides.
TEST(MusicInTheGame, TheSoundIsStereo) {
  GameHarness game;
  ASSERT_TRUE(game.Start()) << game.Error();
  // The part of the mixed sound that differs between the sides, against the whole,
  // over `frames` frames.
  auto sideShare = [&game](int frames) {
    double side = 0, mid = 0;
    for (int f = 0; f < frames; ++f) {
      game.Step();
      const std::vector<float>& a = GameHarness::LastAudio();
      for (size_t i = 0; i + 1 < a.size(); i += 2) {
        side += double(a[i] - a[i + 1]) * (a[i] - a[i + 1]);
        mid += double(a[i] + a[i + 1]) * (a[i] + a[i + 1]);
      }
    }
    EXPECT_GT(mid, 0) << "nothing was heard";
    return mid > 0 ? side / mid : 0.0;
  };
  game.Call("room_goto", {kMainMenu});
  ASSERT_TRUE(game.RunUntilRoom(kMainMenu, 5));
  game.Step(kDelayFrames + 5);
  ASSERT_TRUE(game.Call("audio_is_playing", {kMenuMusic}).Real() > 0.5);
  EXPECT_GT(sideShare(60), 0.01) << "the music";
  game.Call("audio_stop_all");
  game.Step(2);
  game.Call("audio_play_sound", {1, 1, false});
  EXPECT_GT(sideShare(10), 0.01) << "a clash";
  game.Call("audio_stop_all");
  game.Step(2);
  constexpr int kClick = 22;
  game.Call("audio_play_sound", {kClick, 1, false});
  EXPECT_LT(sideShare(5), 1e-9) << "a click";
}

}  // namespace
