// Whole battles, computer against computer: the same seed and set-up give the
// same frames (every top's position, speed, spin and burst state, the number of
// instances and the random generator's state hashed after every frame).
#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class Replay : public BattleGame {
 protected:
  std::vector<uint64_t> Run(const BattleSetup& s, uint32_t seed, int frames) {
    HarnessOptions o;
    o.seed = seed;
    Boot(o);
    StartBattle(s, seed);
    game_.Trace({"objBlade.x", "objBlade.y", "objBlade.xspeed", "objBlade.yspeed", "objBlade.spinSpeed",
                 "objBlade.bursted", "instances", "random"});
    const Outcome out = RunBattle(frames);
    EXPECT_EQ(out.failure, "");
    return game_.Hashes();
  }
};

TEST_F(Replay, TheSameSeedAndSetUpGiveTheSameFrames) {
  BattleSetup s;
  s.powerUps = true;
  s.playerBuild = 70;
  s.oppBuild = 75;
  const std::vector<uint64_t> a = Run(s, 11, 900);
  const std::vector<uint64_t> b = Run(s, 11, 900);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  const std::vector<uint64_t> c = Run(s, 12, 900);
  EXPECT_NE(a, c);
}

TEST_F(Replay, ADoubleBattleWithTheAutobattleEndsWithAWinner) {
  BattleSetup s;
  s.doubleBattle = true;
  s.powerUps = true;
  StartBattle(s, 5);
  const Outcome out = RunBattle();
  EXPECT_EQ(out.failure, "");
  EXPECT_NE(out.winner, 0) << out.frames << " frames";
}

}  // namespace
}  // namespace battle_test
