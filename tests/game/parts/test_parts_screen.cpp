// A battle on screen (GL on the offscreen driver, or X under xvfb-run): two tops
// in the arena after both collected a power-up, with their auras and the bursts
// of their ability icons. SPD_SCREENSHOT_DIR keeps the picture for a person.
#include <cstdlib>
#include <string>

#include "tests/game/parts/PartsFixture.h"

namespace parts_test {
namespace {

class BattleScreen : public PartsGame {
 protected:
  void SetUp() override {
    HarnessOptions o;
    o.video = true;
    Boot(o);
  }
  void Top(CInstance* t, std::vector<double> attack, std::vector<double> weight, std::vector<double> tip,
           double isPlayer) {
    Value list = Arr({0, 0, 0});
    auto icon = [](double tag) -> double {
      switch (static_cast<int>(tag)) {
        case 25: return kvl::sprAbility_DamageAura;
        case 38: return kvl::sprAbility_ShieldAura;
        case 57: return kvl::sprAbility_PoisonAura;
        case 26: return kvl::sprAbility_SlowmoAura;
        case 13: return kvl::sprAbility_SpinLoss;
        default: return kvl::sprAbility_SpinGain;
      }
    };
    game_.Call("array_set", {list, 0, MakePart({2, 5, tip[0]}, 3, 0, 0, 0, icon(tip[0]))});
    game_.Call("array_set", {list, 1, MakePart({2, 4, weight[0]}, 3, 0, 0, 0, icon(weight[0]))});
    game_.Call("array_set", {list, 2, MakePart({2, 3, attack[0]}, 3, 0, 0, 0, icon(attack[0]))});
    game_.SetVar(t, "bladePart", list);
    game_.SetVar(t, "isPlayer", isPlayer);
    for (const char* v : {"spinSpeed", "topSpin", "level", "weightGrams", "xspeed", "yspeed", "spinRate", "boost_speed"})
      game_.SetVar(t, v, 50);
    game_.SetVar(t, "bursted", 0);
    game_.SetVar(t, "reactivateAbilities", 0);
  }
};

TEST_F(BattleScreen, AurasAndAbilityBurstsAroundTwoTops) {
  GoToArena();
  const int blade = game_.Object("objBlade");
  CInstance* p = game_.Create(blade, 660, 1080, "Instances");
  CInstance* o = game_.Create(blade, 1260, 1080, "Instances");
  Top(p, {25}, {38}, {12}, 1);  // a damage aura and a shield on the player's top
  Top(o, {57}, {26}, {13}, 0);  // poison and slow motion on the player's top
  game_.SetVar(p, "nearestOpp", GameHarness::Id(o));
  game_.SetVar(o, "nearestOpp", GameHarness::Id(p));
  for (CInstance* t : {p, o}) {
    game_.SetVar(t, "image_xscale", 1.5);
    game_.SetVar(t, "image_yscale", 1.5);
  }
  game_.SetGlobal("Inactive", 0);
  game_.Call("scrActivateAbilities", {}, p);
  game_.Call("scrActivateAbilities", {}, o);
  ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  EXPECT_EQ(game_.Count("objBladeAura"), 4);
  EXPECT_EQ(game_.Count("objAbilityPart1"), 96);
  game_.Step(14);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  EXPECT_EQ(game_.Count("objAbilityPart1"), 96) << "still in flight";
  // Something is drawn around each top, and the auras have grown towards their size.
  const uint32_t background = game_.Pixel(5, 5);
  int marked = 0;
  for (int y = 300; y < 800; y += 4)
    for (int x = 100; x < 1800; x += 4)
      if ((game_.Pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) ++marked;
  EXPECT_GT(marked, 500);
  EXPECT_GT(game_.VarReal(game_.Find("objBladeAura"), "image_xscale"), 3);
  const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
  if (dir != nullptr) { EXPECT_TRUE(game_.Screenshot(std::string(dir) + "/parts_battle.png")); }
}

}  // namespace
}  // namespace parts_test
