// The thirty modifiers, seventeen episodes and fifty-one achievements checked
// against their tables in the running game, and each achievement reported to
// the store once per program start.
#include <string>
#include <vector>

#include "tests/game/progression/progression_fixture.h"

namespace progression_test {
namespace {

// Compares constant tables of expected values with what the booted game reports through the
// harness `h_`. Each test calls Boot first. The two modifier tests then open the modifier screen
// at a chosen meta level and read the placed instances. The episode test reads a global array, and
// the achievement test reads the controller's records and the store log. The order of rows is part
// of what is checked, because episodes and achievements are matched by position and the unlocked
// modifiers are collected in table order.
struct ModifierRow {
  const char* object;
  // Runs from 2 to 31 without a gap, one number per row.
  int uNum;
  // The lowest meta level at which the modifier is usable. The level itself counts, so a row with
  // 2 is already open at 2.
  int unlockLevel;
  // Base of two text keys: the key itself gives the name, shown in capitals, and the key with "1"
  // added gives the description, as in unlockNuke and unlockNuke1.
  const char* nameKey;
  // A sprite name. The instance holds a number, so the name is turned into an asset index before
  // the two are compared.
  const char* icon;
};

// The strings must match the game's as they stand, even where the columns of a row disagree:
// objUNLOCK_Puddles takes its text from unlockWet, and objUNLOCK_ShinkArena from
// unlockShrinkArena.
const ModifierRow kModifiers[] = {
    {"objUNLOCK_Nuke", 2, 4, "unlockNuke", "sprMod_Nuke"},
    {"objUNLOCK_DartLord", 3, 24, "unlockDartLord", "sprMod_DartLord"},
    {"objUNLOCK_FinalsDayOne", 4, 19, "unlockFinalsDayOne", "sprMod_FinalsDayOne"},
    {"objUNLOCK_BigBlades", 5, 2, "unlockBigBlades", "sprMod_BigBlades"},
    {"objUNLOCK_SmallBlades", 6, 5, "unlockSmallBlades", "sprMod_SmallBlades"},
    {"objUNLOCK_Puddles", 7, 24, "unlockWet", "sprMod_Puddles"},
    {"objUNLOCK_FreeGacha", 8, 16, "unlockFreeGacha", "sprMod_FreeGacha"},
    {"objUNLOCK_NoExp", 9, 12, "unlockNoExp", "sprMod_NoExp"},
    {"objUNLOCK_Autobattle", 10, 11, "unlockAutobattle", "sprMod_Autobattle"},
    {"objUNLOCK_DoubleBets", 11, 4, "unlockDoubleBets", "sprMod_DoubleBets"},
    {"objUNLOCK_MoneyFromEXP", 12, 7, "unlockMoneyFromEXP", "sprMod_MoneyFromEXP"},
    {"objUNLOCK_EndDay6", 13, 17, "unlockEndDay6", "sprMod_EndDay6"},
    {"objUNLOCK_LoseMoney", 14, 5, "unlockLoseMoney", "sprMod_LoseMoney"},
    {"objUNLOCK_Godzilla", 15, 2, "unlockGodzilla", "sprMod_Godzilla"},
    {"objUNLOCK_LawnmowerMan", 16, 6, "unlockLawnmowerMan", "sprMod_LawnmowerMan"},
    {"objUNLOCK_OppAllNukes", 17, 22, "unlockOppAllNukes", "sprMod_OppAllNukes"},
    {"objUNLOCK_Firestarter", 18, 3, "unlockFirestarter", "sprMod_Firestarter"},
    {"objUNLOCK_BombArena", 19, 2, "unlockBombArena", "sprMod_BombArena"},
    {"objUNLOCK_HalfSpin", 20, 24, "unlockHalfSpin", "sprMod_HalfSpin"},
    {"objUNLOCK_ResetLevel", 21, 10, "unlockResetLevel", "sprMod_ResetLevel"},
    {"objUNLOCK_NoShop", 22, 18, "unlockNoShop", "sprMod_NoShop"},
    {"objUNLOCK_TwoCubes", 23, 15, "unlockTwoCubes", "sprMod_TwoCubes"},
    {"objUNLOCK_SpennyLevels", 24, 14, "unlockSpennyLevels", "sprMod_SpennyLevels"},
    {"objUNLOCK_ShinkArena", 25, 8, "unlockShrinkArena", "sprMod_ShinkArena"},
    {"objUNLOCK_10SecTimer", 26, 3, "unlock10SecTimer", "sprMod_10SecTimer"},
    {"objUNLOCK_Photosynthesis", 27, 13, "unlockPhotosynthesis", "sprMod_Photosynthesis"},
    {"objUNLOCK_CrimeSpree", 28, 23, "unlockCrimeSpree", "sprMod_CrimeSpree"},
    {"objUNLOCK_Randomizer", 29, 21, "unlockRandomizer", "sprMod_Randomizer"},
    {"objUNLOCK_NoDescriptions", 30, 20, "unlockNoDescriptions", "sprMod_NoDescriptions"},
    {"objUNLOCK_DoubleBattles", 31, 9, "unlockDoubleBattles", "sprMod_DoubleBattles"},
};

struct EpisodeRow {
  const char* name;
  // Object names in the order the game lists them; the comparison goes place by place, so swapping
  // two of them fails.
  std::vector<const char*> modifiers;
};

// In the order of the game's array, which is not the order of the numbers: ep4 comes second and
// ep3 third. There is no ep11 here, although the achievements have a key of that name.
const EpisodeRow kEpisodes[] = {
    {"ep1", {"objUNLOCK_Godzilla", "objUNLOCK_BigBlades"}},
    {"ep4", {"objUNLOCK_Firestarter", "objUNLOCK_10SecTimer"}},
    {"ep3", {"objUNLOCK_Firestarter", "objUNLOCK_Godzilla", "objUNLOCK_Nuke"}},
    {"ep5", {"objUNLOCK_BombArena", "objUNLOCK_SmallBlades", "objUNLOCK_LawnmowerMan"}},
    {"ep14", {"objUNLOCK_ShinkArena", "objUNLOCK_10SecTimer"}},
    {"ep18", {"objUNLOCK_LawnmowerMan", "objUNLOCK_DoubleBattles"}},
    {"ep7", {"objUNLOCK_ResetLevel", "objUNLOCK_DoubleBets", "objUNLOCK_MoneyFromEXP"}},
    {"ep6", {"objUNLOCK_MoneyFromEXP", "objUNLOCK_NoExp", "objUNLOCK_LoseMoney"}},
    {"ep2", {"objUNLOCK_LawnmowerMan", "objUNLOCK_Photosynthesis"}},
    {"ep15", {"objUNLOCK_SpennyLevels", "objUNLOCK_DoubleBets", "objUNLOCK_NoExp", "objUNLOCK_Autobattle"}},
    {"ep17", {"objUNLOCK_Autobattle", "objUNLOCK_DoubleBattles", "objUNLOCK_TwoCubes"}},
    {"ep9", {"objUNLOCK_FreeGacha", "objUNLOCK_DoubleBets", "objUNLOCK_MoneyFromEXP", "objUNLOCK_EndDay6"}},
    {"ep10", {"objUNLOCK_NoShop", "objUNLOCK_TwoCubes", "objUNLOCK_FreeGacha", "objUNLOCK_LoseMoney"}},
    {"ep8", {"objUNLOCK_DoubleBets", "objUNLOCK_LoseMoney", "objUNLOCK_FinalsDayOne", "objUNLOCK_EndDay6"}},
    {"ep16", {"objUNLOCK_Autobattle", "objUNLOCK_NoDescriptions", "objUNLOCK_SmallBlades"}},
    {"ep12", {"objUNLOCK_Randomizer", "objUNLOCK_NoDescriptions"}},
    {"ep13",
     {"objUNLOCK_ResetLevel", "objUNLOCK_DoubleBets", "objUNLOCK_LoseMoney", "objUNLOCK_BombArena",
      "objUNLOCK_OppAllNukes", "objUNLOCK_NoExp", "objUNLOCK_10SecTimer", "objUNLOCK_HalfSpin", "objUNLOCK_EndDay6",
      "objUNLOCK_FinalsDayOne"}},
};

// In the order of the controller's records. The same order drives the completion calls, and with
// them the expected store log.
const char* const kAchievements[] = {
    "WinBattle", "Win100Battle", "3BattleDay", "CrimBattle", "HeavyBattle", "BigBattle", "BiggerBattle",
    "Collect4", "ProParts", "FastWin", "SlowWin", "Autobattle", "BattleMoney", "NewBlade", "Nuke",
    "GrassWinner", "TournamentWinner", "Modifiers", "AllParts", "AllEps", "Shrine", "BuyShop", "50Coins",
    "KnockOutOpponent", "Rank5", "Rank10", "Rank30", "Level5", "Level10", "Level20", "AutobattleRun", "2v1",
    "SmallBlades", "ep1", "ep2", "ep3", "ep4", "ep5", "ep6", "ep7", "ep8", "ep9", "ep10", "ep11", "ep12",
    "ep13", "ep14", "ep15", "ep16", "ep17", "ep18"};

class Tables : public ProgressionTest {
 protected:
  // The modifier screen at a meta level (saved first: the screen's bar reloads it).
  void OpenModifiers(int metaLevel) {
    // GTEST_SKIP returns from this helper only, so a test has to ask IsSkipped() after the call
    // before it goes on.
    if (!ButtonBaseReady()) GTEST_SKIP() << "the menu button base is not in this game yet";
    Set("MetaLevel", metaLevel);
    h_.Call("save_game");
    Enter(rmModifiers);
    h_.Step(2);
  }
  std::string Loc(const std::string& key) { return h_.Call("get_loc", {S(key)}).Text(); }
  std::string Upper(const std::string& text) { return h_.Call("string_upper", {S(text)}).Text(); }
};

TEST_F(Tables, TheThirtyModifiersOnTheScreenAtTheHighestLevel) {
  Boot();
  // 24 is the highest unlockLevel in the table, so every row has to be usable, including the three
  // that open exactly there.
  OpenModifiers(24);
  // Without this return the checks below would run although the modifier screen was never entered.
  if (IsSkipped()) return;
  // Counted through the parent object, this catches a modifier that the table lacks; the loop
  // below can only find rows that the game lacks.
  ASSERT_EQ(h_.Count("objUNLOCK_BUTTONPARENT"), 30);
  for (const ModifierRow& row : kModifiers) {
    SCOPED_TRACE(row.object);
    CInstance* m = h_.Find(row.object);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(h_.Count(row.object), 1);
    EXPECT_EQ(h_.VarReal(m, "uNum"), row.uNum);
    EXPECT_EQ(h_.VarReal(m, "unlockLevel"), row.unlockLevel);
    EXPECT_EQ(h_.VarReal(m, "modifierIcon"), h_.Call("asset_get_index", {S(row.icon)}).Real());
    EXPECT_EQ(h_.VarReal(m, "usable"), 1);
    EXPECT_EQ(h_.Var(m, "text1").Text(), Upper(Loc(row.nameKey)));
    EXPECT_EQ(h_.Var(m, "text2").Text(), Loc(std::string(row.nameKey) + "1"));
    // A key without text would give the same fallback on both sides of the comparison above, which
    // would then pass, so the fallback is ruled out separately.
    EXPECT_NE(h_.Var(m, "text2").Text(), "Text error");
    // Drawn after the episode cards, which set its highlight in the same pass.
    EXPECT_LT(h_.VarReal(m, "depth"), -9999);
  }
}

TEST_F(Tables, LockedByMetaLevel) {
  Boot();
  // 2 is the lowest unlockLevel in the table, so this checks the first step of the unlocking with
  // everything else still locked.
  OpenModifiers(2);
  if (IsSkipped()) return;
  std::vector<std::string> usable;
  for (const ModifierRow& row : kModifiers) {
    CInstance* m = h_.Find(row.object);
    if (h_.VarReal(m, "usable") == 1) {
      usable.push_back(row.object);
      continue;
    }
    // A locked modifier shows its level in place of its name: for objUNLOCK_Nuke the lockedAt
    // text, a space and 4.
    EXPECT_EQ(h_.Var(m, "text1").Text(), Loc("lockedAt") + " " + std::to_string(row.unlockLevel)) << row.object;
    // Below the level, what it is: its name.
    EXPECT_NE(h_.Var(m, "text2").Text(), "") << row.object;
  }
  // The three rows with unlockLevel 2, in table order.
  EXPECT_EQ(usable, (std::vector<std::string>{"objUNLOCK_BigBlades", "objUNLOCK_Godzilla", "objUNLOCK_BombArena"}));
}

TEST_F(Tables, TheSeventeenEpisodes) {
  Boot();
  // Kept until the end of the test, where it stands for the first definition after the global has
  // been replaced.
  const Value episodes = h_.Global("Episodes");
  ASSERT_EQ(episodes.Length(), 17);
  int i = 0;
  for (const EpisodeRow& row : kEpisodes) {
    SCOPED_TRACE(row.name);
    const Value e = episodes[i++];
    EXPECT_EQ(Member(e, "name").Text(), row.name);
    const Value mods = Member(e, "modifiers");
    // Stops the test on a wrong length, before the loop below indexes past the end of a shorter
    // list.
    ASSERT_EQ(mods.Length(), static_cast<int>(row.modifiers.size()));
    // The game stores modifiers as object indices, so the table's names are looked up first.
    for (size_t k = 0; k < row.modifiers.size(); ++k) EXPECT_EQ(mods[k].Real(), h_.Object(row.modifiers[k]));
    EXPECT_NE(h_.Call("get_loc", {S(row.name)}).Text(), "Text error");
  }
  // A second definition replaces the array with equal content.
  h_.Call("scrDefineEpisodes");
  // Compared as text, so that equal content counts and not whether both are the same array.
  EXPECT_EQ(h_.Call("json_stringify", {h_.Global("Episodes")}).Text(), h_.Call("json_stringify", {episodes}).Text());
}

TEST_F(Tables, TheFiftyOneAchievementsReportedOnceEach) {
  Boot();
  CInstance* controller = h_.Find("objAchievementController");
  ASSERT_NE(controller, nullptr);
  const Value records = h_.Var(controller, "achievements");
  ASSERT_EQ(records.Length(), 51);
  // Two lines for each achievement, the set call and then the update, which makes 102 lines in
  // table order.
  std::string expected;
  for (int i = 0; i < 51; ++i) {
    EXPECT_EQ(Member(records[i], "steamApiKey").Text(), kAchievements[i]) << i;
    EXPECT_EQ(Member(records[i], "achieved").Real(), 0) << kAchievements[i];
    expected += std::string("store: steam_set_achievement \"") + kAchievements[i] + "\" (no store platform)\n" +
                "store: steam_update (no store platform)\n";
  }
  // Starting the game must not report anything by itself, or the comparison below would not start
  // from an empty log.
  ASSERT_EQ(StoreLog(), "");
  // The second round completes every key again and must add nothing: the log stays at 102 lines,
  // not 204.
  for (int round = 0; round < 2; ++round)
    for (const char* key : kAchievements) h_.Call("scrCompleteAchievement", {S(key)});
  EXPECT_EQ(StoreLog(), expected);
  // Reads the records fetched before the calls, so it relies on them showing the controller's
  // later changes.
  for (int i = 0; i < 51; ++i) EXPECT_EQ(Member(records[i], "achieved").Real(), 1) << kAchievements[i];

  // A key with no record is reported on the console and the game goes on.
  h_.Call("scrCompleteAchievement", {S("NoSuchAchievement")});
  EXPECT_TRUE(h_.ConsoleHas("No achievement has the key NoSuchAchievement"));
  // Step gives back the number of frames run; 5 of 5 means that the unknown key did not cut the
  // game short.
  EXPECT_EQ(h_.Step(5), 5);
  EXPECT_FALSE(h_.GameEnded());
  // The unknown key must not reach the store either.
  EXPECT_EQ(StoreLog(), expected);

  // The next program start reports again; the game end closes the store.
  Boot();
  h_.Call("scrCompleteAchievement", {S("WinBattle")});
  // Stopped before the log is read, so that the closing shutdown line is already in it.
  h_.Stop();
  // The log carries on across program starts. After the first 102 lines come the shutdown of the
  // first run, the WinBattle pair reported anew by the second, and the second run's own shutdown.
  EXPECT_EQ(StoreLog(), expected +
                            "store: steam_shutdown (no store platform)\n"
                            "store: steam_set_achievement \"WinBattle\" (no store platform)\n"
                            "store: steam_update (no store platform)\n"
                            "store: steam_shutdown (no store platform)\n");
}

}  // namespace
}  // namespace progression_test
