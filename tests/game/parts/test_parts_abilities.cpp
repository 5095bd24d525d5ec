// Every ability as one row of a table: two tops and the battle's globals are set
// up in the arena, the player's top runs one activation pass with the ability on
// its attack ring, and the tops, globals and made instances are compared.
#include <cmath>
#include <functional>
#include <set>

#include "tests/game/parts/PartsFixture.h"

namespace parts_test {
namespace {

// Runs single abilities on a prepared duel and checks what they change. Reset rebuilds two tops
// with known numbers, Parts gives a top the tags under test, and Activate runs the two ability
// scripts as the player's top. The checks then read tops, globals and auras straight away, with no
// game step in between, so they see the values as the scripts left them. Reset replaces p_ and o_
// each time, so a case has to call it before it touches either pointer; control_ is looked up once
// and kept for the whole test.
class Abilities : public PartsGame {
 protected:
  void SetUp() override {
    PartsGame::SetUp();
    GoToArena();
    // Looked up only after GoToArena, since the match controller is found in the arena room. Reset
    // doesn't destroy it, so the pointer stays good from one case to the next, while the values
    // the abilities change on it are set again in Reset.
    control_ = game_.Find("objFightControl");
    ASSERT_NE(control_, nullptr);
  }

  // The player's top P and its opponent O, and the battle's starting values.
  void Reset() {
    // These are the tops plus the objects that the checks count. Anything left over from the
    // previous case would spoil an exact count such as 3 coins or 48 particles, so an ability that
    // makes a new kind of object needs that object added here.
    for (const char* o : {"objBlade", "objBladeAura", "objAbilityPart1", "objCoin", "objEXP", "objArenaBomb",
                          "objArenaCan", "objArenaWeb", "objStatChangeParticle"})
      game_.Call("instance_destroy", {game_.Object(o)});
    // The step runs before the new tops and the starting values exist. Placed later, it would let
    // a frame of game logic act on the numbers that the rows expect to find untouched.
    game_.Step(1);
    const int blade = game_.Object("objBlade");
    p_ = game_.Create(blade, 700, 1080, "Instances");
    o_ = game_.Create(blade, 1200, 1080, "Instances");
    // The two tops differ in every number, so a result shows whose value was used: a refill to
    // full spin gives 100 on the player's top and 120 on the opponent. Both start at half of their
    // full spin, 50 and 60.
    struct {
      CInstance* top;
      double spin, full, level, isPlayer;
    } tops[] = {{p_, 50, 100, 4, 1}, {o_, 60, 120, 3, 0}};
    for (auto& t : tops) {
      Set(t.top, "spinSpeed", t.spin);
      Set(t.top, "topSpin", t.full);
      Set(t.top, "level", t.level);
      Set(t.top, "isPlayer", t.isPlayer);
      Set(t.top, "weightGrams", 20);
      Set(t.top, "bursted", 0);
      Set(t.top, "reactivateAbilities", 0);
      Set(t.top, "image_xscaleTar", 1);
      Set(t.top, "image_yscaleTar", 1);
    }
    // Each top names the other by instance id, so both must have been created first. Abilities
    // that act on the opponent find it through this variable.
    Set(p_, "nearestOpp", GameHarness::Id(o_));
    Set(o_, "nearestOpp", GameHarness::Id(p_));
    // Even a top without abilities gets its three part records, so the scripts find a complete
    // bladePart on both tops. A row then overrides only the player's list.
    Parts(p_, {});
    Parts(o_, {});
    // AddToFunds and AddToEXP go back to 0 because the rows check their totals, not the
    // difference. Time_Period 1 is the midday case; rows about the morning or the night set 0 or 2
    // themselves.
    for (auto& [name, value] : std::vector<std::pair<const char*, double>>{
             {"Funds", 100}, {"AddToFunds", 0}, {"AddToEXP", 0}, {"PlayerLevel", 3}, {"PlayerExp", 2},
             {"Time_Day", 4}, {"Time_Period", 1}, {"ArenaSize", 500}, {"ArenaSlope", 100}, {"NextPayout", 10},
             {"NextPenalty", 5}})
      game_.SetGlobal(name, value);
    Set(control_, "timer_powerupSpawn", 10);
    Set(control_, "matchTime", 10);
    Set(control_, "matchTimeMax", 45);
  }

  // The top's three parts: spin tip, weight ring, attack ring, each with the
  // given ability tags (none: a part without abilities).
  void Parts(CInstance* top, std::vector<double> attack, std::vector<double> weight = {},
             std::vector<double> tip = {}) {
    // Every part carries two leading tags, 2 and a number of its own (5, 4 or 3), before the
    // ability tags. A row with ability 9 on the attack ring thus gives that part the list 2, 3, 9.
    // The vectors are taken by value, so inserting here leaves the caller's lists alone.
    tip.insert(tip.begin(), {2, 5});
    weight.insert(weight.begin(), {2, 4});
    attack.insert(attack.begin(), {2, 3});
    Value list = Arr({0, 0, 0});
    // The argument order is not the slot order: the attack ring comes first in the call but sits
    // in slot 2, with the tip in slot 0 and the weight ring in slot 1.
    game_.Call("array_set", {list, 0, MakePart(tip)});
    game_.Call("array_set", {list, 1, MakePart(weight)});
    game_.Call("array_set", {list, 2, MakePart(attack)});
    Set(top, "bladePart", list);
  }

  // An aura belongs to a top through its target id, not its position, so all of them can be made
  // at the same spot. A negative sprite leaves the one the object was created with.
  CInstance* Aura(CInstance* target, double sprite = -1) {
    CInstance* a = game_.Create(game_.Object("objBladeAura"), 100, 100, "Instances");
    Set(a, "target", GameHarness::Id(target));
    if (sprite >= 0) Set(a, "sprite_index", sprite);
    return a;
  }

  void Set(CInstance* i, const char* n, const Value& v) { game_.SetVar(i, n, v); }
  double Get(CInstance* i, const char* n) { return game_.VarReal(i, n); }
  double G(const char* n) { return game_.GlobalReal(n); }
  int Count(const char* o) { return game_.Count(o); }
  // The second script handles a repeat pass asked for by the first. EarlyBird in the morning shows
  // both: the particles double from 48 to 96 and reactivateAbilities is back at 0 afterwards.
  // Without such a request one call here amounts to a single pass.
  void Activate() {
    game_.Call("scrActivateAbilities", {}, p_);
    game_.Call("scrReactivateAbilities", {}, p_);
  }

  CInstance* p_ = nullptr;
  CInstance* o_ = nullptr;
  CInstance* control_ = nullptr;
};

// The sprite by which Nuke tells a target aura from the others: in its row the aura made with this
// sprite is marked and the plain one is not.
constexpr double kTargetAuraSprite = 139;

TEST_F(Abilities, EachAbilityActsOncePerPass) {
  // The setup runs after Reset and after the ability is fitted, so it can override any starting
  // value; the check runs right after the activation. Both are stored functions that read p_ and
  // o_ when called, so they see the tops of their own row and not those present when the table was
  // built.
  struct Row {
    const char* name;
    int tag;
    std::function<void()> setup;
    std::function<void()> check;
  };
  // Takes the expected spin of both tops, so a row also proves that the top it doesn't aim at kept
  // its value. Spin may pass the full value: SpinUp with three auras ends at 115 against a full
  // spin of 100, 60 more than the 55 it reaches without auras.
  auto spins = [&](double p, double o) {
    EXPECT_NEAR(Get(p_, "spinSpeed"), p, 1e-9);
    EXPECT_NEAR(Get(o_, "spinSpeed"), o, 1e-9);
  };
  auto none = [] {};
  const std::vector<Row> rows = {
      {"Basic", 8, none, [&] { spins(50, 60); }},
      {"SpinUpSmall", 9, none, [&] { spins(55, 60); }},
      {"SpinUpSmall at no spin", 9, [&] { Set(p_, "spinSpeed", 0); }, [&] { spins(0, 60); }},
      {"Pro", 10, none, [&] { spins(60, 60); }},
      {"Elite", 11, none, [&] { spins(50, 50); }},
      {"Elite on a burst opponent", 11, [&] { Set(o_, "bursted", 1); }, [&] { spins(50, 60); }},
      {"Healing", 61, none, [&] { spins(54, 60); }},
      {"Damaging", 62, none, [&] { spins(50, 56); }},
      {"SpinUp", 12, none, [&] { spins(55, 60); }},
      {"SpinUp with three auras", 12, [&] { Aura(p_), Aura(o_), Aura(o_); }, [&] { spins(115, 60); }},
      {"OppSpinDown", 13, none, [&] { spins(50, 52); }},
      {"GetMoney", 14, none,
       [&] {
         // The gain is booked in AddToFunds, and as many coins are made as it is worth, 3 and 3.
         // The next row shows that a computer's top earns neither.
         EXPECT_DOUBLE_EQ(G("AddToFunds"), 3);
         EXPECT_EQ(Count("objCoin"), 3);
       }},
      {"GetMoney on a computer's top", 14, [&] { Set(p_, "isPlayer", 0); },
       [&] {
         EXPECT_DOUBLE_EQ(G("AddToFunds"), 0);
         EXPECT_EQ(Count("objCoin"), 0);
       }},
      {"GetExpFromDay", 19, none,
       [&] {
         // Here the number of instances is not the amount: 20 points come with four objEXP, on day
         // 4.
         EXPECT_DOUBLE_EQ(G("AddToEXP"), 20);
         EXPECT_EQ(Count("objEXP"), 4);
       }},
      {"DamageMoney", 15, none, [&] { spins(50, 40); }},
      {"DamageMoney on a computer's top", 15, [&] { Set(p_, "isPlayer", 0); }, [&] { spins(50, 58); }},
      {"SpinUpMoney", 16, none, [&] { spins(70, 60); }},
      {"SpinUpMoney on a computer's top", 16, [&] { Set(p_, "isPlayer", 0); }, [&] { spins(52, 60); }},
      {"BuySpin too dear", 48, [&] { game_.SetGlobal("Funds", 10), Set(p_, "spinSpeed", 40); },
       [&] {
         // With Funds at 10 the purchase is refused as a whole: neither spin nor money moves.
         spins(40, 60);
         EXPECT_DOUBLE_EQ(G("Funds"), 10);
       }},
      {"BuySpin", 48, [&] { Set(p_, "spinSpeed", 40), Set(p_, "topSpin", 120); },
       [&] {
         // The purchase fills up to the top's own full spin, which this row raises to 120 to tell
         // it from the usual 100. The 100 in Funds is used up. A computer's top in the next row
         // also reaches its full spin.
         spins(120, 60);
         EXPECT_DOUBLE_EQ(G("Funds"), 0);
       }},
      {"BuySpin on a computer's top", 48, [&] { Set(p_, "isPlayer", 0); }, [&] { spins(100, 60); }},
      {"BuyLevel too dear", 63, [&] { game_.SetGlobal("Funds", 0.5); },
       [&] {
         EXPECT_DOUBLE_EQ(G("Funds"), 0.5);
         EXPECT_DOUBLE_EQ(G("PlayerLevel"), 3);
       }},
      {"BuyLevel", 63, [&] { game_.SetGlobal("Funds", 1); },
       [&] {
         // Funds of exactly 1 are enough and end at 0, while the 0.5 of the row before buys
         // nothing, so the limit includes the price itself.
         EXPECT_DOUBLE_EQ(G("Funds"), 0);
         EXPECT_DOUBLE_EQ(G("PlayerLevel"), 4);
       }},
      {"PowerTimerUp", 17, none, [&] { EXPECT_DOUBLE_EQ(Get(control_, "timer_powerupSpawn"), 15); }},
      {"PowerTimerDown", 18, none, [&] { EXPECT_DOUBLE_EQ(Get(control_, "timer_powerupSpawn"), 5); }},
      {"RefillBothSpin", 20, [&] { Set(p_, "spinSpeed", 10); }, [&] { spins(50, 60); }},
      {"ShrinkArena", 21, none,
       [&] {
         // One pass scales the size by 0.88 and the slope by 1.12: 500 becomes 440 and 100 becomes
         // 112.
         EXPECT_NEAR(G("ArenaSize"), 440, 1e-9);
         EXPECT_NEAR(G("ArenaSlope"), 112, 1e-9);
       }},
      {"WeightUp", 23, none, [&] { EXPECT_DOUBLE_EQ(Get(p_, "weightGrams"), 30); }},
      {"Grow", 24, none,
       [&] {
         EXPECT_DOUBLE_EQ(Get(p_, "image_xscaleTar"), 2);
         EXPECT_DOUBLE_EQ(Get(p_, "image_yscaleTar"), 2);
         EXPECT_DOUBLE_EQ(Get(p_, "weightGrams"), 25);
       }},
      {"DestroyYourAuras", 29, [&] { Aura(p_), Aura(o_); }, [&] { EXPECT_EQ(Count("objBladeAura"), 0); }},
      {"DestroyOppAuras", 30, [&] { Aura(p_), Aura(o_), Aura(o_); },
       [&] {
         // A failed ASSERT inside a row's function leaves only that function, which is enough to
         // keep the next line from reading an aura that isn't there. The aura left must be the one
         // aimed at the player's top.
         ASSERT_EQ(Count("objBladeAura"), 1);
         EXPECT_DOUBLE_EQ(Get(game_.Find("objBladeAura"), "target"), GameHarness::Id(p_));
       }},
      {"Nuke", 28, [&] { Aura(o_, kTargetAuraSprite), Aura(o_); },
       [&] {
         // Index 0 is the aura the setup made first, the one with the target sprite.
         EXPECT_DOUBLE_EQ(Get(game_.Find("objBladeAura", 0), "nuke"), 1);
         EXPECT_DOUBLE_EQ(Get(game_.Find("objBladeAura", 1), "nuke"), 0);
       }},
      {"RefillTargetSpin", 31, [&] { Set(p_, "spinSpeed", 0), Aura(p_), Aura(o_); }, [&] { spins(20, 60); }},
      {"DecreaseTargetSpin", 32, [&] { Aura(p_), Aura(o_); }, [&] { spins(50, 10); }},
      {"StealAllAuras", 33, [&] { Aura(o_), Aura(o_); },
       [&] {
         for (CInstance* a : game_.All(game_.Object("objBladeAura")))
           EXPECT_DOUBLE_EQ(Get(a, "target"), GameHarness::Id(p_));
       }},
      {"DoubleTimeAllAuras", 34, [&] { Aura(o_); },
       [&] { EXPECT_DOUBLE_EQ(Get(game_.Find("objBladeAura"), "timer_destroy"), 6); }},
      {"OppSpinDownWeight", 35, none, [&] { spins(50, 55); }},
      {"DelevelSpinUp", 36, none,
       [&] {
         // The player's top goes to its full 100 and the opponent drops to a tenth, 60 to 6, for
         // one player level. The next row repeats it at level 1, where the spins change just the
         // same but the level stays at 1.
         spins(100, 6);
         EXPECT_DOUBLE_EQ(G("PlayerLevel"), 2);
       }},
      {"DelevelSpinUp at level 1", 36, [&] { game_.SetGlobal("PlayerLevel", 1); },
       [&] {
         spins(100, 6);
         EXPECT_DOUBLE_EQ(G("PlayerLevel"), 1);
       }},
      {"DoubleBet", 39, [&] { game_.SetGlobal("Funds", 45); },
       [&] {
         // Half of the funds are staked, 45 to 22.5, while payout and penalty both double, 10 to
         // 20 and 5 to 10. The odd amount shows that the half is not rounded.
         EXPECT_DOUBLE_EQ(G("Funds"), 22.5);
         EXPECT_DOUBLE_EQ(G("NextPayout"), 20);
         EXPECT_DOUBLE_EQ(G("NextPenalty"), 10);
       }},
      {"InvertTimer", 40, none, [&] { EXPECT_DOUBLE_EQ(Get(control_, "matchTime"), 36); }},
      {"SpinFromTimer", 41, [&] { Set(p_, "spinSpeed", 0); }, [&] { spins(10, 60); }},
      {"Vampire at night", 49, [&] { game_.SetGlobal("Time_Period", 2); }, [&] { spins(50, 30); }},
      {"Vampire at midday", 49, none, [&] { spins(50, 60); }},
      {"SpinToYours", 50, none, [&] { spins(50, 50); }},
      {"SpinUpExpBar", 51, none, [&] { spins(100.0 / 6, 60); }},  // 2 / (3 * 4 / 100) / 100 = 1/6
      {"SpinUpExpBar on a computer's top", 51, [&] { Set(p_, "isPlayer", 0); }, [&] { spins(52, 60); }},
      {"OppSpinUpExpBar", 52, [&] { game_.SetGlobal("PlayerLevel", 2); }, [&] { spins(50, 30); }},
      {"OppSpinUpExpBar on a computer's top", 52, [&] { Set(p_, "isPlayer", 0); }, [&] { spins(50, 40); }},
      {"OppSpinUpExpBar by a full spin of 0", 52, [&] { Set(p_, "isPlayer", 0), Set(o_, "topSpin", 0); },
       [&] { spins(50, 60); }},
      {"EarlyBird at midday", 58, none, [&] { EXPECT_EQ(Count("objAbilityPart1"), 48); }},
      {"EarlyBird in the morning", 58, [&] { game_.SetGlobal("Time_Period", 0); },
       [&] {
         // Twice the 48 particles of the midday row: the abilities ran a second time. The cleared
         // flag keeps a later pass from repeating again.
         EXPECT_EQ(Count("objAbilityPart1"), 96);
         EXPECT_DOUBLE_EQ(Get(p_, "reactivateAbilities"), 0);
       }},
      {"FlattenArena", 59, none, [&] { EXPECT_DOUBLE_EQ(G("ArenaSlope"), 1); }},
      {"CreateBomb", 53, none,
       [&] {
         ASSERT_EQ(Count("objArenaBomb"), 1);
         CInstance* bomb = game_.Find("objArenaBomb");
         CInstance* bowl = game_.Find("objArena_Bowl");
         // Placed 500 / 3.8 from the centre; a bomb placed within 64 pixels of a
         // top jumps 128 pixels along each axis.
         bool placed = false;
         // Tries to undo a possible jump. Of the nine pairs, only no shift and the four diagonal
         // ones count, since a jump moves the bomb along both axes at once. One of these five
         // positions has to lie 500 / 3.8, about 131.58, from the bowl's centre.
         for (double dx : {0.0, 128.0, -128.0})
           for (double dy : {0.0, 128.0, -128.0})
             if ((dx == 0) == (dy == 0) &&
                 std::fabs(std::hypot(Get(bomb, "x") + dx - Get(bowl, "x"), Get(bomb, "y") + dy - Get(bowl, "y")) -
                           500 / 3.8) < 1e-3)
               placed = true;
         EXPECT_TRUE(placed) << Get(bomb, "x") << " " << Get(bomb, "y");
       }},
      {"CreateBarrier", 54, none,
       [&] {
         // The number of cans isn't fixed, so the row checks only a range, 1 to 67. An arena of
         // size 0 in the next row gets none.
         EXPECT_GT(Count("objArenaCan"), 0);
         EXPECT_LE(Count("objArenaCan"), 67);
         EXPECT_DOUBLE_EQ(Get(game_.Find("objArenaCan"), "weightGrams"), 99);
       }},
      {"CreateBarrier in an arena of no size", 54, [&] { game_.SetGlobal("ArenaSize", 0); },
       [&] { EXPECT_EQ(Count("objArenaCan"), 0); }},
      {"WebBomb", 65, none,
       [&] {
         EXPECT_EQ(Count("objArenaWeb"), 9);
         EXPECT_DOUBLE_EQ(Get(game_.Find("objArenaWeb"), "image_xscale"), 1);
         // The script leaves its random angle in a variable of the top that ran it, so only its
         // range can be checked.
         EXPECT_GE(Get(p_, "rOffset"), 0);
         EXPECT_LE(Get(p_, "rOffset"), 360);
       }},
      {"WebBomb in an arena of no size", 65, [&] { game_.SetGlobal("ArenaSize", -5); },
       [&] { EXPECT_EQ(Count("objArenaWeb"), 0); }},
      {"SpinFromOppLevel", 56, [&] { Set(p_, "spinSpeed", 0); }, [&] { spins(6, 60); }},
  };
  // The trace names the row in each failure; without it, a failed spin check would point only at
  // the shared helper. A script error ends the whole table, as the harness's error list is read
  // for the whole run and not per row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    Parts(p_, {static_cast<double>(row.tag)});
    row.setup();
    Activate();
    row.check();
    ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  }
}

TEST_F(Abilities, EveryPassSendsThreeBurstsAndWakesItsPanel) {
  Reset();
  CInstance* panel1 = game_.Find("objHUD_Blade1Abilities");
  CInstance* panel2 = game_.Find("objHUD_Blade2Abilities");
  ASSERT_NE(panel1, nullptr);
  // Reset doesn't touch the panels, so both flags are cleared by hand before the pass.
  Set(panel1, "activate", 0);
  Set(panel2, "activate", 0);
  Activate();
  // Counted before the opponent's own pass below, so these 48 particles come from the player's top
  // alone.
  EXPECT_EQ(Count("objAbilityPart1"), 48);
  EXPECT_DOUBLE_EQ(Get(panel1, "activate"), 1);
  EXPECT_DOUBLE_EQ(Get(panel2, "activate"), 0);
  EXPECT_DOUBLE_EQ(Get(p_, "partSpd"), 16) << "the spin tip's burst comes last";
  game_.Call("scrActivateAbilities", {}, o_);
  EXPECT_DOUBLE_EQ(Get(panel2, "activate"), 1);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// With no opponent to find, these abilities must run without a script error and must not reach the
// other top, which still stands in the arena with its 60 spin.
TEST_F(Abilities, RowsReadingAGoneOpponentAreSkipped) {
  for (int tag : {11, 62, 13, 14, 15, 32, 35, 36, 49, 50, 52, 56, 26, 30}) {
    SCOPED_TRACE(tag);
    Reset();
    Set(p_, "nearestOpp", kNoone);
    // Vampire, tag 49, acts only at night. At midday it would do nothing and never get as far as
    // looking for its opponent.
    game_.SetGlobal("Time_Period", 2);
    Parts(p_, {static_cast<double>(tag)});
    Activate();
    EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    EXPECT_DOUBLE_EQ(Get(o_, "spinSpeed"), 60);
  }
}

// The parts are worked through from the attack ring to the weight ring and then the tip, the
// reverse of their slots. An ability on a later part sees what an earlier one made in the same
// pass, so Nuke marks an aura from the attack ring but misses one that the tip makes after it.
TEST_F(Abilities, PartOrderDecidesWhetherANewTargetAuraIsNuked) {
  Reset();
  Parts(p_, {27}, {}, {28});  // TargetAura on the attack ring, Nuke on the tip
  Activate();
  ASSERT_EQ(Count("objBladeAura"), 1);
  EXPECT_DOUBLE_EQ(Get(game_.Find("objBladeAura"), "nuke"), 1);
  Reset();
  Parts(p_, {28}, {}, {27});
  Activate();
  ASSERT_EQ(Count("objBladeAura"), 1);
  EXPECT_DOUBLE_EQ(Get(game_.Find("objBladeAura"), "nuke"), 0);
  Reset();
  Parts(p_, {25}, {29});  // DestroyYourAuras on the weight ring takes the ring's new aura
  Activate();
  EXPECT_EQ(Count("objBladeAura"), 0);
}

// Effects of equal abilities build on each other. The factors multiply, so the size goes 500, 440,
// 387.2, while the small spin gain adds up, 50, 55, 60. Two whole passes do the same as two parts:
// the payout goes 10, 20, 40.
TEST_F(Abilities, ShrinkArenaTwiceAndTwoPartsWithOneAbility) {
  Reset();
  Parts(p_, {21}, {21});
  Activate();
  EXPECT_NEAR(G("ArenaSize"), 500 * 0.88 * 0.88, 1e-9);
  EXPECT_NEAR(G("ArenaSlope"), 100 * 1.12 * 1.12, 1e-9);
  Reset();
  Parts(p_, {9}, {}, {9});
  Activate();
  EXPECT_DOUBLE_EQ(Get(p_, "spinSpeed"), 60);
  Reset();
  Parts(p_, {39});
  Activate();
  Activate();
  EXPECT_DOUBLE_EQ(G("NextPayout"), 40);
  EXPECT_DOUBLE_EQ(G("NextPenalty"), 20);
}

// The sixteen presets: the aura each ability puts on a top with image scales 1.5
// and 0.5, compared with the preset's values and ranges.
TEST_F(Abilities, AuraPresets) {
  // Scales are factors of the top's own image scales, and each Lo and Hi pair is an inclusive
  // range, with equal ends for a fixed value. The opponent flag says which top the aura must be
  // aimed at.
  struct Preset {
    int tag;
    bool opponent;
    double xLo, xHi;  // factor range of xscale (before the ghost's addition)
    double y;         // factor of yscale, or -1: equal to xscale
    double lerpLo, lerpHi;
    double sprite;  // -1: the preset's own (not the target sprite)
    double alpha, rotLo, rotHi, life;
    int onHit, eachStep;
  } presets[] = {
      {25, false, 3.8, 3.8, 3.8, 1, 1, -1, 1, 10, 10, 5, 1, 0},
      {26, true, 2, 2, 2, 1, 1, -1, 1, 4, 4, 3, 0, 3},
      {27, true, 1.2, 1.8, -1, 4, 4, kTargetAuraSprite, 1, 0.5, 4, 999, 0, 0},
      {22, false, 2, 2, 2, 2, 2, -1, 0.85, 15, 15, 5, 0, 2},
      {37, true, 3, 3, -1, 4, 4, -1, 1, 0.1, 0.2, 10, 0, 4},
      {38, false, 3, 3, -1, 2, 2, -1, 1, 3, 4, 5, 0, 0},
      {42, false, 1.75, 1.75, 1.75, 2, 2, 128, 0.85, 5, 5, 15, 2, 0},
      {43, true, 1.75, 1.75, 1.75, 2, 2, -1, 0.85, 5, 5, 15, 3, 0},
      {44, false, 1.75, 1.75, 1.75, 2, 2, -1, 0.85, 5, 5, 15, 4, 0},
      {46, true, 2.3, 2.3, 2.3, 1, 1, -1, 1, 2, 2, 7, 0, 5},
      {45, false, 2, 2, 2, 1.4, 1.4, -1, 0.85, 3, 3, 5, 0, 6},
      {47, true, 1.35, 1.35 + 0.5 / 1.5, -1, 2, 4, -1, 0.8, 2, 2, 999, 5, 7},
      {57, true, 3.2, 3.2, -1, 3, 3, -1, 1, 1, 3, 5, 0, 8},
      {55, true, 2.9, 2.9, 2.9, 1, 1, -1, 0.75, 1, 1, 10, 0, 9},
  };
  std::set<double> sprites;
  for (const Preset& p : presets) {
    SCOPED_TRACE(p.tag);
    Reset();
    // Unequal scales show which axis each size comes from. For tag 25 the factor 3.8 gives 1.5 *
    // 3.8 = 5.7 across and 0.5 * 3.8 = 1.9 down.
    Set(p_, "image_xscale", 1.5);
    Set(p_, "image_yscale", 0.5);
    Parts(p_, {static_cast<double>(p.tag)});
    Activate();
    ASSERT_EQ(Count("objBladeAura"), 1);
    CInstance* a = game_.Find("objBladeAura");
    EXPECT_DOUBLE_EQ(Get(a, "target"), GameHarness::Id(p.opponent ? o_ : p_));
    const double xs = Get(a, "xscale");
    EXPECT_GE(xs, 1.5 * p.xLo - 1e-9);
    EXPECT_LE(xs, 1.5 * p.xHi + 1e-9);
    EXPECT_NEAR(Get(a, "yscale"), p.y < 0 ? xs : 0.5 * p.y, 1e-9);
    const double lerp = Get(a, "moveLerp");
    // Tag 47 multiplies its random 2 to 4 by the aura's own xscale, so its range moves with the
    // size drawn: at 2.2 it is 4.4 to 8.8. Its size also gets a flat addition of up to 0.5, which
    // the table divides by 1.5 because the check multiplies by that scale again, giving 2.025 to
    // 2.525.
    const double lerpScale = p.tag == 47 ? xs : 1;
    EXPECT_GE(lerp, p.lerpLo * lerpScale - 1e-9);
    EXPECT_LE(lerp, p.lerpHi * lerpScale + 1e-9);
    const double sprite = Get(a, "sprite_index");
    if (p.sprite >= 0) EXPECT_DOUBLE_EQ(sprite, p.sprite);
    else EXPECT_NE(sprite, kTargetAuraSprite);
    sprites.insert(sprite);
    EXPECT_DOUBLE_EQ(Get(a, "tarAlpha"), p.alpha);
    EXPECT_GE(Get(a, "rotStep"), p.rotLo - 1e-9);
    EXPECT_LE(Get(a, "rotStep"), p.rotHi + 1e-9);
    EXPECT_DOUBLE_EQ(Get(a, "timer_destroy"), p.life);
    EXPECT_DOUBLE_EQ(Get(a, "onHit"), p.onHit);
    EXPECT_DOUBLE_EQ(Get(a, "eachStep"), p.eachStep);
    // Asks whether the variable exists and not what it holds, since only the aura of tag 38 has
    // one.
    EXPECT_EQ(game_.Call("variable_instance_exists", {GameHarness::Id(a), S("shield")}).Real() != 0, p.tag == 38);
    EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  }
  // The table has fourteen rows, so fourteen different values mean that no two share a sprite. A
  // new row has to raise this number.
  EXPECT_EQ(sprites.size(), 14u) << "every preset shows its own sprite";

  // The random values are drawn in the order the variables are set.
  struct Draws {
    int tag;
    std::function<void(CInstance*)> check;
  } draws[] = {
      {27,
       [&](CInstance* a) {
         // The two draws must stay in this order, as each takes the next number of the sequence.
         const double x = game_.Call("random_range", {1.2, 1.8}).Real();
         const double rot = game_.Call("random_range", {0.5, 4}).Real();
         EXPECT_DOUBLE_EQ(Get(a, "xscale"), 1.5 * x);
         EXPECT_DOUBLE_EQ(Get(a, "rotStep"), rot);
       }},
      {47,
       [&](CInstance* a) {
         const double xs = 1.5 * 1.35 + game_.Call("random", {0.5}).Real();
         const double lerp = xs * game_.Call("random_range", {2, 4}).Real();
         EXPECT_DOUBLE_EQ(Get(a, "xscale"), xs);
         EXPECT_DOUBLE_EQ(Get(a, "moveLerp"), lerp);
       }},
  };
  for (const Draws& d : draws) {
    SCOPED_TRACE(d.tag);
    Reset();
    Set(p_, "image_xscale", 1.5);
    Parts(p_, {static_cast<double>(d.tag)});
    // Seeding before the script and again before the check lets the check draw the same numbers
    // itself. This works only if the aura's values are the first random numbers the script takes,
    // so a draw added ahead of them shifts both and fails here.
    game_.Call("random_set_seed", {77});
    game_.Call("scrActivateAbilities", {}, p_);
    game_.Call("random_set_seed", {77});
    d.check(game_.Find("objBladeAura"));
  }

  // DoubleTargetAura: one on the opponent, then one on the top, both target auras.
  Reset();
  Parts(p_, {64});
  Activate();
  ASSERT_EQ(Count("objBladeAura"), 2);
  CInstance* first = game_.Find("objBladeAura", 0);
  CInstance* second = game_.Find("objBladeAura", 1);
  EXPECT_DOUBLE_EQ(Get(first, "target"), GameHarness::Id(o_));
  EXPECT_DOUBLE_EQ(Get(second, "target"), GameHarness::Id(p_));
  // These are not copies of the single target aura of tag 27: they share its sprite and lifetime
  // of 999, but have a moveLerp of 10 instead of 4 and turn by 2.5 to 6 instead of 0.5 to 4.
  for (CInstance* a : {first, second}) {
    EXPECT_DOUBLE_EQ(Get(a, "sprite_index"), kTargetAuraSprite);
    EXPECT_DOUBLE_EQ(Get(a, "moveLerp"), 10);
    EXPECT_DOUBLE_EQ(Get(a, "timer_destroy"), 999);
    EXPECT_DOUBLE_EQ(Get(a, "yscale"), Get(a, "xscale"));
    EXPECT_GE(Get(a, "rotStep"), 2.5);
    EXPECT_LE(Get(a, "rotStep"), 6);
  }
}

}  // namespace
}  // namespace parts_test
