// A run played to its end as a player wins it: an episode chosen on the
// modifier screen, the three finals battles fought from the hub's final-boss
// node, the ending cutscene's slides held through, the ending screen's end-run
// button, the meta experience paid on the main menu, the credits, and quitting;
// mouse and keyboard only. The rooms passed and the save file's values after
// it are checked: the episode completed and chosen, the run counted, the meta
// experience earned.
//
// The episode "ep8" opens the finals on the first day (its FinalsDayOne
// modifier), so no days need to pass. What a long play would have earned is
// given as it would stand: the purse for three entry fees, and the
// developer's debug key (W with DebugMode on) knocks the finals opponents
// out, as a stronger top would. Everything else is input.
#include <cstdio>

#include "tests/game/e2e/Walker.h"

namespace e2e_test {
namespace {

constexpr int kVkW = 87;
constexpr int kEp8 = 13;  // its place in the game's list of episodes

#define WALK(step) ASSERT_TRUE(step) << w.failure << "\n  rooms so far: " << RoomList(w.rooms)

class Finals : public ::testing::Test {
 protected:
  void TearDown() override {
    if (h_.Started()) h_.Stop();
    fs::remove_all(area_);
  }
  GameHarness h_;
  std::string area_ = Scratch("finals");
};

// Plays the battle the walk is in to its end, the debug key pressed now and
// then; gives the winner code (0 none).
int FightWithDebugKey(GameHarness& h, Walker& w) {
  int winner = 0;
  for (int f = 0; f < 60 * 60 && h.Room() == rmArena; ++f) {
    if (CInstance* c = h.Find("objFightControl")) winner = static_cast<int>(h.VarReal(c, "winner"));
    if (winner == 0 && f % 30 == 10) {
      w.Key(kVkW);
      continue;
    }
    w.Frame();
  }
  return winner;
}

// An episode card clicked: its hit box is the card's sprite where it is drawn,
// so the hand goes to the middle of that box.
bool PressCard(GameHarness& h, Walker& w, int n) {
  CInstance* card = h.Find("objMODIFIER_EpisodeParent", n);
  if (card == nullptr) return w.Fail("no episode card " + std::to_string(n));
  auto middle = [&] {
    return std::pair{(h.VarReal(card, "bbox_left") + h.VarReal(card, "bbox_right")) / 2 - h.VarReal(card, "xx"),
                     (h.VarReal(card, "bbox_top") + h.VarReal(card, "bbox_bottom")) / 2 - h.VarReal(card, "yy")};
  };
  if (!w.Reach(middle, [&] { return h.VarReal(card, "hover") == 1; }))
    return w.Fail("episode card " + std::to_string(n) + " never came under the cursor");
  w.Confirm();
  return true;
}

TEST_F(Finals, AnEpisodeWonThroughTheFinalsToTheEndingAndTheCredits) {
  fs::create_directories(area_ + "/Spindrel");
  std::ofstream(area_ + "/Spindrel/Spind.save")
      << "[Run Number]\nglobal.RunNumber=7.000000\n[Settings]\nglobal.FirstBoot=0.000000\nglobal.Tutorial=4.000000\n"
         "[Meta]\nglobal.MetaLevel=20.000000\nglobal.MetaEXP=10.000000\n[Achievements]\nwonBattles=5.000000\n";
  HarnessOptions o;
  o.saveDir = area_;
  o.seed = 11;
  ASSERT_TRUE(h_.Start(o)) << h_.Error();
  h_.Call("window_set_size", {1920, 1080});
  Walker w(h_, false);
  w.Frame();
  WALK(w.ThroughTheLogos());
  WALK(w.Press("objMENU_NewGame"));
  WALK(w.Until(rmModifiers, 10));
  w.Frame(20);
  // The episode's card turns on exactly its four modifiers.
  WALK(PressCard(h_, w, kEp8));
  for (int n : {11, 14, 4, 13}) EXPECT_EQ(h_.GlobalReal("Unlock", n), 1) << "modifier " << n;
  EXPECT_EQ(h_.GlobalReal("EpisodeSelected", kEp8), 1);
  w.Frame(10);
  WALK(w.Press("objUNLOCKS_NewGame"));
  WALK(w.Until(rmMap, 10));
  EXPECT_EQ(h_.GlobalReal("CurrentEpisodeIndex"), kEp8);
  EXPECT_EQ(h_.GlobalReal("FinalsDay"), 1);
  EXPECT_EQ(h_.GlobalReal("EndGameDay"), 6);
  EXPECT_EQ(h_.GlobalReal("RunNumber"), 9);
  h_.SetGlobal("Funds", 400);
  h_.SetGlobal("DebugMode", 1);
  w.Frame(60);

  // The three finals: quarter, semi and grand final, each paid for and won.
  for (int final = 0; final < 3; ++final) {
    ASSERT_EQ(h_.GlobalReal("FinalsCount"), final);
    const double funds = h_.GlobalReal("Funds");
    WALK(w.PressNode("objMAP_BattleFinalBoss"));
    WALK(w.Until(rmArena, 30)) << " final " << final;
    EXPECT_EQ(h_.GlobalReal("ActivityType"), 2);
    EXPECT_EQ(h_.GlobalReal("Funds"), funds - (40 + 20 * final)) << "the entry fee, final " << final;
    const int winner = FightWithDebugKey(h_, w);
    EXPECT_EQ(winner, 1) << "final " << final;
    if (final < 2) {
      ASSERT_EQ(h_.Room(), rmMap) << "final " << final << " never ended";
      EXPECT_EQ(h_.GlobalReal("FinalsCount"), final + 1);
      w.Frame(90);
    }
  }
  // The third won final ends the run on the hub's start: the ending cutscene.
  WALK(w.Until(rmEndingCutscene, 30));
  EXPECT_EQ(h_.GlobalReal("CompletedEpisodes", kEp8), 1);
  w.Frame(20);
  for (int slide = 0; slide < 12 && h_.Room() == rmEndingCutscene; ++slide) w.HoldConfirm();
  WALK(w.Until(rmEnding, 240));
  w.Frame(30);
  CInstance* restart = h_.Find("objMENU_Restart");
  ASSERT_NE(restart, nullptr);
  EXPECT_EQ(h_.Var(restart, "text0").Text(), h_.Call("string_upper", {h_.Call("get_loc", {"endRun"})}).Text());
  WALK(w.Press("objMENU_Restart"));
  WALK(w.Until(rmMainMenu, 10));
  // The won run is turned into meta experience and the next run begins afresh
  // (its finals not yet fought, the starting purse).
  EXPECT_GE(h_.GlobalReal("MetaEXPAdd") + h_.GlobalReal("MetaEXP"), 1);
  EXPECT_EQ(h_.GlobalReal("FinalsCount"), 0);
  EXPECT_EQ(h_.GlobalReal("Funds"), 29);
  ASSERT_TRUE(h_.RunUntil([&] { return h_.GlobalReal("MetaEXPAdd") == 0; }, 900));
  w.Frame(120);
  WALK(w.Press("objMENU_OpenCredits"));
  WALK(w.Until(rmCredits, 10));
  w.Frame(120);
  WALK(w.Press("objMENU_CloseCredits"));
  WALK(w.Until(rmMainMenu, 10));
  w.Frame(60);
  WALK(w.Press("objMENU_QuitGame"));
  w.Frame(2);
  EXPECT_TRUE(h_.GameEnded());
  EXPECT_EQ(h_.ExitCode(), 0);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
  const std::vector<int> expected = {rmSplash1, rmSplash2,        rmSplash3, rmMainMenu, rmModifiers, rmMap,
                                     rmArena,   rmMap,            rmArena,   rmMap,      rmArena,     rmMap,
                                     rmEndingCutscene, rmEnding,  rmMainMenu, rmCredits, rmMainMenu};
  EXPECT_EQ(RoomList(w.rooms), RoomList(expected));
  h_.Stop();

  const std::string text = ReadText(SavePath(area_));
  EXPECT_EQ(Saved(text, "global.CompletedEpisodes[13]"), 1);
  EXPECT_EQ(Saved(text, "global.CompletedEpisodes[12]"), 0);
  EXPECT_EQ(Saved(text, "global.EpisodeSelected[13]"), 1);
  EXPECT_EQ(Saved(text, "global.RunNumber"), 9);
  for (int n : {11, 14, 4, 13}) EXPECT_EQ(Saved(text, "global.Unlock[" + std::to_string(n) + "]"), 1) << n;
  EXPECT_EQ(Saved(text, "wonBattles"), 5 + 3);
  // A won run is paid at least its minimum, over the level the file began at.
  EXPECT_GT(Saved(text, "global.MetaEXP") + 100 * (Saved(text, "global.MetaLevel") - 20), 10);
}

}  // namespace
}  // namespace e2e_test
