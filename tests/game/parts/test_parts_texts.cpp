// Part names joined per language, and the part texts of the shop and preview.
// The texts come from the localisation helper get_loc; while the game has none
// bound, a stand-in that gives each key back as its text takes its place.
#include <string>
#include <vector>

#include "tests/game/parts/PartsFixture.h"

namespace parts_test {
namespace {

// Hands its first argument back as the result, so a text key reads as its own text. It releases
// the result slot before the copy so that a value already held there is not leaked. `argc` is not
// checked, so a call needs at least one argument.
RValue& KeyAsText(CInstance*, CInstance*, RValue& result, int argc, RValue** argv) {
  RValue_Free(&result);
  RValue_Copy(&result, argv[0]);
  return result;
}
// Puts a visible "wrapped:" in front of the text, so a test can tell whether a description went
// through the wrapping helper. The new text is complete before the old result is released, and
// `Release` passes its ownership to `result`, so `out` does not free it on return.
RValue& MarkWrapped(CInstance*, CInstance*, RValue& result, int argc, RValue** argv) {
  kvl::Value out = kvl::Value("wrapped:") + kvl::Value(*argv[0]);
  RValue_Free(&result);
  result = out.Release();
  return result;
}

class Texts : public PartsGame {
 protected:
  void SetUp() override {
    PartsGame::SetUp();
    StandIn("get_loc", KeyAsText);
    StandIn("wrap_by_zwsp", MarkWrapped);
    if (game_.Call("variable_global_exists", {S("fnt2")}).Real() < 0.5) game_.SetGlobal("fnt2", 0);
    holder_ = game_.Create(game_.Object("objInventoryItem"), 0, 0, 0);
  }
  void StandIn(const char* name, kvl::ScriptFn fn) {
    if (game_.Call("variable_global_exists", {S(name)}).Real() > 0.5) return;
    game_.SetGlobal(name, Of(kvl::Method(fn)));
  }
  // With a real table the text depends on the current language, so set the language before calling
  // this.
  std::string Loc(const std::string& key) { return game_.Call("get_loc", {S(key)}).Text(); }
  // `displayName` is a method kept on the part, not a stored text, so the name is worked out anew
  // at each call.
  std::string Name(const char* part) {
    return game_.Call("method_call", {Member(Global(part), "displayName"), Arr({})}).Text();
  }
  std::string Var(const char* n) { return game_.Var(holder_, n).Text(); }
  double VarReal(const char* n) { return game_.VarReal(holder_, n); }
  // Self for each `scrPartStrings` call; the next call replaces the texts and indicators of the
  // one before, so read them in between.
  CInstance* holder_ = nullptr;
};

// Language 4 appears with both orders: tips 5 and 10 put the name first with a lower-case suffix,
// tip 1 puts the suffix first. The order therefore depends on the part as well as on the language.
TEST_F(Texts, NamesJoinNameAndSuffixAsTheLanguageReads) {
  struct Case {
    int language;
    const char* part;
    const char* nameKey;
    const char* suffixKey;
    const char* form;  // N name, S suffix, s lower-case suffix
  } cases[] = {
      {0, "ARing_1", "partA1", "pASuffix", "N S"},  {3, "WRing_2", "partW2", "pWSuffix", "NS"},
      {8, "SpinTip_1", "partT1", "pTSuffix", "NS"}, {9, "SpinTip_1", "partT1", "pTSuffix", "NS"},
      {1, "ARing_1", "partA1", "pASuffix", "S N"},  {7, "WRing_24", "partW24", "pWSuffix", "S N"},
      {4, "SpinTip_5", "partT5", "pTSuffix", "N s"}, {4, "SpinTip_10", "partT10", "pTSuffix", "N s"},
      {4, "SpinTip_1", "partT1", "pTSuffix", "S N"}, {5, "SpinTip_5", "partT5", "pTSuffix", "S N"},
      {11, "ARing_26", "partA25", "pASuffix", "S N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << " in language " << c.language);
    game_.SetGlobal("Language", c.language);
    const std::string n = Loc(c.nameKey), s = Loc(c.suffixKey);
    std::string expect;
    // Letters other than N, S and s are copied as they are, which is how the space gets in. With
    // keys as texts, "N s" for SpinTip_5 gives "partT5 ptsuffix", and "NS" for WRing_2 gives
    // "partW2pWSuffix".
    for (const char* f = c.form; *f; ++f) {
      if (*f == 'N') expect += n;
      else if (*f == 'S') expect += s;
      else if (*f == 's') expect += game_.Call("string_lower", {S(s)}).Text();
      else expect += *f;
    }
    // The same name must come out by both routes: the part's own method, and the joining script
    // given the two keys.
    EXPECT_EQ(Name(c.part), expect);
    EXPECT_EQ(game_.Call("scrGetPartLoc", {S(c.nameKey), S(c.suffixKey)}).Text(), expect);
  }
  // The Russian names read as a product's name after its kind, in quotes.
  game_.Call("SetLanguage", {6});
  // A literal here, unlike the cases above, so the words themselves are checked and not just how
  // they are joined.
  EXPECT_EQ(Name("ARing_1"), "Атакующее кольцо «Бритва»");
  game_.Call("SetLanguage", {0});
  // The 25th and 26th attack rings read alike in every language; a new language
  // shows at the next call.
  for (int language = 0; language < 12; ++language) {
    game_.SetGlobal("Language", language);
    EXPECT_EQ(Name("ARing_25"), Name("ARing_26"));
  }
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

TEST_F(Texts, DescriptionsFollowTheTableOrder) {
  game_.SetGlobal("Language", 0);
  // With keys as texts this is "PCUBE:\n". It is built in language 0 and reused below, so the
  // language must stay 0 until the wrapping loop.
  const std::string heading = game_.Call("string_upper", {S(Loc("pCube"))}).Text() + ":\n";
  // Tags 2 and 3 add no ability text, which leaves the bare heading as the baseline for the checks
  // that follow.
  game_.Call("scrPartStrings", {MakePart({2, 3})}, holder_);
  EXPECT_EQ(Var("abilityDesc"), heading);
  game_.Call("scrPartStrings", {MakePart({13, 8})}, holder_);
  EXPECT_EQ(Var("abilityDesc"), heading + Loc("ab1Basic") + Loc("ab1OppSpinDown"));
  // Seven tags give seven texts, joined with nothing between them.
  game_.Call("scrPartStrings", {MakePart({65, 64, 30, 28, 29, 61, 11})}, holder_);
  EXPECT_EQ(Var("abilityDesc"), heading + Loc("ab1Elite") + Loc("ab1Healing") + Loc("ab1DestroyOppAuras") +
                                    Loc("ab1DestroyYourAuras") + Loc("ab1Nuke") + Loc("ab1DoubleTargetAura") +
                                    Loc("ab1WebBomb"));
  // Every catalogue part's description holds its ability's text.
  const Value all = Global("AllItems");
  // Being longer than the bare heading is enough to show that some ability text was added; which
  // one is not checked here.
  for (int k = 0; k < 70; ++k) {
    game_.Call("scrPartStrings", {At(all, k)}, holder_);
    EXPECT_GT(Var("abilityDesc").size(), heading.size()) << k;
  }
  // Wrapped in Japanese and both Chinese languages only, the tag lines never.
  for (int language : {7, 8, 9, 10, 6}) {
    game_.SetGlobal("Language", language);
    game_.Call("scrPartStrings", {MakePart({8}, 2)}, holder_);
    // `rfind` from position 0 can match only at the very start, so this is a prefix test.
    const bool wrapped = Var("abilityDesc").rfind("wrapped:", 0) == 0;
    // The marker is expected only while the global describes itself as a method, the form in which
    // `StandIn` binds it.
    if (game_.Call("variable_global_get", {S("wrap_by_zwsp")}).Describe().find("method") != std::string::npos) {
      EXPECT_EQ(wrapped, language == 7 || language == 8 || language == 9) << language;
    }
    EXPECT_EQ(Var("tagsString"), "SHIT\nWEIGHT - LO\n");
  }
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// The rows sit on both sides of each limit. Weight reads LO at 2, nothing at 3 and 4, HI at 5 and
// 9, XXL at 10, with indicators 1, 0, 2 and 3. The other stats read HI (2) from 3, LO (1) from -2,
// and nothing (0) at -1 or 2. The space after "WEIGHT - HI" is part of the expected text.
TEST_F(Texts, StatLinesAndIndicators) {
  struct Case {
    std::vector<double> tags;
    double weight, balance, accel, spin;
    const char* lines;
    double indShit, indWeight, indBalance, indAccel, indSpin;
  } cases[] = {
      {{8}, 2, 0, -1, 2, "SHIT\nWEIGHT - LO\n", 1, 1, 0, 0, 0},
      {{13}, 3, 2, 0, -1, "", 0, 0, 0, 0, 0},
      {{13}, 4, 0, 0, 0, "", 0, 0, 0, 0, 0},
      {{13}, 10, 3, 3, 3, "WEIGHT - XXL\nBALANCE - HI\nSPEED - HI\nSPIN - HI\n", 0, 3, 2, 2, 2},
      {{13}, 9, 5, -2, -5, "WEIGHT - HI \nBALANCE - HI\nSPEED - LO\nSPIN - LO\n", 0, 2, 2, 1, 1},
      {{13}, 5, -2, 5, 0, "WEIGHT - HI \nBALANCE - LO\nSPEED - HI\n", 0, 2, 1, 2, 0},
      {{13}, 0, -5, 0, 0, "WEIGHT - LO\nBALANCE - LO\n", 0, 1, 1, 0, 0},
      {{13}, -3, 2.999995, 0, 0, "WEIGHT - LO\nBALANCE - HI\n", 0, 1, 2, 0, 0},  // within the epsilon of 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The instance is reused from row to row, so the zeros matter: after the first row sets
    // `indShit` to 1, the second passes only if the script sets it back to 0.
    game_.Call("scrPartStrings", {MakePart(c.tags, c.weight, c.balance, c.accel, c.spin)}, holder_);
    EXPECT_EQ(Var("tagsString"), c.lines);
    EXPECT_DOUBLE_EQ(VarReal("indShit"), c.indShit);
    EXPECT_DOUBLE_EQ(VarReal("indWeight"), c.indWeight);
    EXPECT_DOUBLE_EQ(VarReal("indBalance"), c.indBalance);
    EXPECT_DOUBLE_EQ(VarReal("indAccel"), c.indAccel);
    EXPECT_DOUBLE_EQ(VarReal("indSpin"), c.indSpin);
  }
  // The message is evaluated only when the check fails, so `front()` is not reached on an empty
  // list.
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// Each ability's text says what the ability does when a power cube sets it off:
// whose spin it changes, by what measure, and when. The words a text must hold
// (in English, lower case) and those that would promise something the ability
// does not do.
TEST_F(Texts, EachAbilityTextSaysWhatTheAbilityDoes) {
  game_.SetGlobal("Language", 0);
  if (Loc("ab1Basic") == "ab1Basic") GTEST_SKIP() << "no localisation table bound";
  // Each phrase in `says` must occur and none in `never` may; an empty list asks nothing. Write
  // phrases in lower case, since the text is lowered before the search.
  struct Case {
    const char* key;
    std::vector<const char*> says, never;
  } cases[] = {
      {"ab1Basic", {"no ability"}, {}},
      {"ab1Pro", {"gain", "spin"}, {"professional"}},
      {"ab1Elite", {"opponent loses spin"}, {"elite"}},
      {"ab1Healing", {"spin", "your level"}, {"slowly"}},
      {"ab1Damaging", {"opponent", "your level"}, {"hits"}},
      {"ab1SpinUp", {"spin", "every aura"}, {}},
      {"ab1OppSpinDown", {"opponent", "twice your level"}, {"hits"}},
      {"ab1GetMoney", {"money", "opponent's level"}, {"after battle"}},
      {"ab1GetExpFromDay", {"experience", "day"}, {}},
      {"ab1DamageMoney", {"opponent loses spin", "money"}, {"earn"}},
      {"ab1BuyLevel", {"all your money", "level"}, {}},
      {"ab1RefillBothSpin", {"both", "half"}, {"refills"}},
      {"ab1BoostSpeed", {"speed"}, {"start"}},
      {"ab1DestroyYourAuras", {"every aura"}, {"your own"}},
      {"ab1Nuke", {"every mark", "explodes"}, {"knocks"}},
      {"ab1TargetAura", {"marks the opponent", "blast"}, {"hits"}},
      {"ab1DoubleTargetAura", {"marks the opponent", "your own top"}, {"twice"}},
      {"ab1RefillTargetSpin", {"gain spin", "every aura"}, {"marked"}},
      {"ab1DecreaseTargetSpin", {"opponent loses spin", "every aura"}, {"marked"}},
      {"ab1StealAllAuras", {"every aura", "your top"}, {}},
      {"ab1OppSpinDownWeight", {"opponent loses spin", "heavier your top"}, {"when hit"}},
      {"ab1DelevelSpinUp", {"lose a level", "your spin", "opponent"}, {}},
      {"ab1DoubleBet", {"halves your money", "prize", "penalty"}, {}},
      {"ab1InvertTimer", {"time gone", "time left"}, {}},
      {"ab1SpinFromTimer", {"gain spin", "time left"}, {}},
      {"ab1Vampire", {"night", "opponent's spin"}, {"hit"}},
      {"ab1SpinToYours", {"opponent's spin", "yours"}, {"steal"}},
      {"ab1SpinUpExpBar", {"your spin", "experience bar"}, {}},
      {"ab1OppSpinUpExpBar", {"opponent's spin", "experience bar"}, {"gains"}},
      {"ab1EarlyBird", {"morning", "twice"}, {}},
      {"ab1CreateBarrier", {"cans", "around the arena"}, {"your top"}},
      {"ab1WebBomb", {"webs", "arena"}, {}},
      {"ab1SlowmoAura", {"slows the opponent"}, {"time"}},
      {"ab1AntiPCubeAura", {"power cubes", "opponent", "vanish"}, {"hurt"}},
      {"ab1TimerDamageAura", {"opponent loses spin", "match goes on"}, {}},
      {"ab1SpinUpOppAura", {"spin", "every aura"}, {"opponent"}},
      {"ab1GhostDamageAura", {"ghost", "spin", "passes it on"}, {"unseen"}},
      {"ab1PoisonAura", {"opponent's spin"}, {}},
      {"ab1SpinFromPCubeAura", {"power cube", "near the opponent", "your spin"}, {}},
  };
  for (const Case& c : cases) {
    const std::string text = game_.Call("string_lower", {S(Loc(c.key))}).Text();
    SCOPED_TRACE(std::string(c.key) + ": " + text);
    // These are substring searches, not whole words: "gain" is also met by "gains", and a
    // forbidden "hit" also rules out "hits".
    for (const char* w : c.says) EXPECT_NE(text.find(w), std::string::npos) << "says \"" << w << "\"";
    for (const char* w : c.never) EXPECT_EQ(text.find(w), std::string::npos) << "does not say \"" << w << "\"";
    // Every language has a text of its own for it.
    for (int language = 1; language < 12; ++language) {
      game_.SetGlobal("Language", language);
      const std::string own = Loc(c.key);
      EXPECT_FALSE(own.empty() || own == c.key) << "language " << language;
      // Back to English before the next case reads its text; otherwise its English phrases would
      // be looked for in language 11.
      game_.SetGlobal("Language", 0);
    }
  }
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

}  // namespace
}  // namespace parts_test
