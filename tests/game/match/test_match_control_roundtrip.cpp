// The hub -> battle -> hub round trip, played by input: a battle node on the hub
// clicked with the mouse, the fight steered by the mouse chasing the opponent
// until the match is decided, the end pause, and the hub again with the clock
// moved on. Recorded as raw input and replayed to the same frames; a second play
// on the offscreen GL driver takes pictures of the HUD (SPD_SCREENSHOT_DIR keeps
// them for a person).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "tests/game/match/MatchFixture.h"

namespace match_test {
namespace {

class RoundTrip : public MatchGame {
 protected:
  struct Result {
    std::vector<uint64_t> hashes;
    double winner = -1, arenaFrames = 0, dayAfter = 0, periodAfter = 0, totalAfter = 0, newDay = 0;
    bool back = false;
  };

  // Window pixels of a room point under view 0, which the battle never turns.
  std::pair<int, int> OnScreen(double x, double y) {
    const Value cam = game_.Global("view_camera", 0);
    const double vx = game_.Call("camera_get_view_x", {cam}).Real();
    const double vy = game_.Call("camera_get_view_y", {cam}).Real();
    const double vw = game_.Call("camera_get_view_width", {cam}).Real();
    const double vh = game_.Call("camera_get_view_height", {cam}).Real();
    return {static_cast<int>((x - vx) * width_ / vw), static_cast<int>((y - vy) * height_ / vh)};
  }

  void Shot(const char* name) {
    if (!pictures_) return;
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    const std::string file = dir != nullptr ? std::string(dir) + "/" + name + ".png"
                                            : (std::filesystem::temp_directory_path() / (std::string("match_") + name + ".png")).string();
    EXPECT_TRUE(game_.Screenshot(file)) << name;
    // Something is drawn over the background: the frame is not one colour.
    const uint32_t corner = game_.Pixel(5, 5);
    int differ = 0;
    for (int y = 40; y < game_.FrameHeight(); y += 97)
      for (int x = 40; x < game_.FrameWidth(); x += 97)
        if (game_.Pixel(x, y) != corner) ++differ;
    EXPECT_GT(differ, 10) << name;
    if (dir == nullptr) std::remove(file.c_str());
  }

  Result Play(const HarnessOptions& o, bool live) {
    Result out;
    Boot(o);
    game_.Call("window_set_size", {width_, height_});
    game_.Step(2);
    // A run on the third day's evening: the battle's end starts a new day.
    game_.Call("new_run_resets");
    game_.SetGlobal("RunNumber", 2);
    game_.SetGlobal("Time_Day", 3);
    game_.SetGlobal("Time_Period", 2);
    game_.SetGlobal("Time_Total_Period", 8);
    game_.SetGlobal("PrevTime_Day", 3);
    game_.SetGlobal("PrevTime_Period", 2);
    game_.SetGlobal("Funds", 100);
    game_.SetGlobal("AddToFunds", 0);
    game_.SetGlobal("AddToEXP", 0);
    // Far from the next level: the level-up pop-up would hide the reward panels.
    game_.SetGlobal("PlayerLevel", 10);
    game_.SetGlobal("PlayerExp", 0);
    game_.SetGlobal("NewDay", 0);
    game_.SetGlobal("MenuNum", 0);
    game_.SetGlobal("Inactive", 0);
    game_.SetGlobal("Tutorial", 4);
    game_.Call("room_goto", {kRmMap});
    if (!game_.RunUntilRoom(kRmMap, 10)) return out;
    game_.Trace({"room", "global:Time_Day", "global:Time_Period", "global:Funds", "global:AddToFunds",
                 "objFightControl.winner", "objFightControl.matchTime", "objBlade.x", "objBlade.y",
                 "objBlade.spinSpeed", "count:objCoin", "random"});
    if (live) game_.MouseMove(width_ / 2, height_ * 3 / 4);
    game_.Step(60);
    // The node under the cursor, pressed and released.
    CInstance* node = game_.Find("objMAP_BattleDayCounter");
    CInstance* mouse = game_.Find("objMouse");
    if (node == nullptr || mouse == nullptr) return out;
    Set(node, "x", Var(mouse, "x"));
    Set(node, "y", Var(mouse, "y"));
    game_.Step(3);
    if (live) game_.MouseButton(1, true);
    game_.Step(1);
    if (live) game_.MouseButton(1, false);
    game_.Step(1);
    if (!game_.RunUntilRoom(kRmArena, 10)) return out;
    control_ = game_.Find("objFightControl");
    game_.Step(20);
    Shot("match_start");
    // The fight: the cursor leads the opponent's top (the player's steers at it).
    int frames = 0;
    bool midShot = false, winShot = false, panelShot = false;
    int launched = -1, decided = -1;
    while (game_.Room() == kRmArena && frames < 60 * 70) {
      CInstance* opp = Opponent();
      if (live && opp != nullptr && C("matchOver") == 0) {
        // Aimed past the opponent, so that the player's top rams through it.
        CInstance* me = Player();
        double tx = Var(opp, "x"), ty = Var(opp, "y");
        if (me != nullptr) {
          tx += (tx - Var(me, "x")) * 0.6;
          ty += (ty - Var(me, "y")) * 0.6;
        }
        const auto [x, y] = OnScreen(tx, ty);
        game_.MouseMove(x, y);
      }
      game_.Step(1);
      ++frames;
      if (game_.Room() != kRmArena) break;
      if (launched < 0 && C("timer_startMatch") <= 0) launched = frames;
      if (!midShot && launched >= 0 && frames >= launched + 40 && C("matchOver") == 0) {
        Shot("match_midfight");
        midShot = true;
        // The pictures are of a win: the opponent's top is spent after the
        // mid-fight picture, whatever the hub's people did to the random numbers.
        if (pictures_ && opp != nullptr) Set(opp, "spinSpeed", 0);
      }
      if (C("winner") >= 1) out.winner = C("winner");
      if (decided < 0 && C("matchOver") == 1) decided = frames;
      // The pop-up while it holds the game (its first 50 steps).
      if (!winShot && decided >= 0 && frames >= decided + 20) {
        Shot(C("winner") == 1 ? "match_win_popup" : "match_result_popup");
        winShot = true;
      }
      if (!panelShot && C("matchOver") == 1 && C("timer_endMatch") <= 150) {
        Shot("match_reward_panels");
        panelShot = true;
      }
    }
    out.arenaFrames = frames;
    if (out.winner < 0) out.winner = 0;
    out.back = game_.Room() == kRmMap;
    game_.Step(30);
    out.dayAfter = G("Time_Day");
    out.periodAfter = G("Time_Period");
    out.totalAfter = G("Time_Total_Period");
    out.newDay = Count("objHUD_NewDay");
    out.hashes = game_.Hashes();
    if (pictures_) Shot("match_back_on_the_hub");
    game_.Stop();
    return out;
  }
  bool pictures_ = false;
  int width_ = 1920, height_ = 1080;
};

TEST_F(RoundTrip, HubToBattleToHubRoundTripReplaysTheSame) {
  // A name of this process's own: other test programs may run at the same time.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("match_round_trip_" + std::to_string(::getpid()) + ".rec")).string();
  HarnessOptions rec;
  rec.record = file;
  const Result first = Play(rec, true);
  ASSERT_TRUE(first.back) << "still in room " << game_.Room();
  std::printf("round trip: winner %g after %g arena frames\n", first.winner, first.arenaFrames);
  EXPECT_GT(first.arenaFrames, 240 + 360);  // the launch, a fight, the end pause
  EXPECT_DOUBLE_EQ(first.totalAfter, 9);
  EXPECT_DOUBLE_EQ(first.dayAfter, 4);  // the evening's battle ends the day
  EXPECT_DOUBLE_EQ(first.periodAfter, 0);
  EXPECT_EQ(first.newDay, 1);
  HarnessOptions play;
  play.playback = file;
  const Result second = Play(play, false);
  std::remove(file.c_str());
  ASSERT_GT(first.hashes.size(), 600u);
  EXPECT_EQ(second.winner, first.winner);
  EXPECT_EQ(first.hashes, second.hashes);
}

TEST_F(RoundTrip, PicturesOfTheHudFromStartToRewards) {
  pictures_ = true;
  HarnessOptions o;
  o.video = true;
  const Result r = Play(o, true);
  EXPECT_TRUE(r.back);
  EXPECT_EQ(r.winner, 1) << "the chase did not win: the win popup was not pictured";
}

}  // namespace
}  // namespace match_test
