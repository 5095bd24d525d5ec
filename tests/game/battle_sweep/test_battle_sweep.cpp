// The seed sweep: fifty battles (five shards of ten), computer against computer, each seed with a
// set-up from the table and a pair of builds, so that every build plays on both
// sides. Every battle must end within its time limit with no script error, no
// NaN report, finite values, spin within its bounds and no burst undone.
#include <chrono>
#include <cstdio>
#include <map>

#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

// Five shards of ten seeds, so that the test runner can run them side by side.
class Sweep : public BattleGame, public ::testing::WithParamInterface<int> {};

BattleSetup Row(int seed) {
  static const auto rows = [] {
    std::vector<BattleSetup> r(16);
    r[0].name = "plain";
    r[1].name = "big tops";
    r[1].big = true;
    r[2].name = "small tops";
    r[2].small = true;
    r[3].name = "double battle";
    r[3].doubleBattle = true;
    r[4].name = "power-ups";
    r[4].powerUps = true;
    r[5].name = "two power-ups";
    r[5].powerUps = r[5].twoPowerUps = true;
    r[6].name = "grass";
    r[6].grass = true;
    r[7].name = "half spin, first day";
    r[7].halfSpin = true;
    r[7].day = 1;
    r[8].name = "double battle with power-ups and the stomp";
    r[8].doubleBattle = r[8].powerUps = r[8].stomp = true;
    r[9].name = "the stomp on a flat floor";
    r[9].arenaSlope = 1;
    r[9].stomp = true;
    for (int g = 1; g <= 6; ++g) {
      r[9 + g].name = "gimmick";
      r[9 + g].gimmick = g;
      r[9 + g].powerUps = g % 2 == 0;
    }
    return r;
  }();
  BattleSetup s = rows[seed % rows.size()];
  s.playerBuild = 66 + seed % 14;
  s.oppBuild = 66 + (seed * 5 + 3) % 14;
  s.colour = seed % 5;
  return s;
}

TEST_P(Sweep, TenSeedsEndCleanly) {
  std::map<int, int> winners;
  int frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int seed = GetParam() * 10 + 1; seed <= GetParam() * 10 + 10; ++seed) {
    const BattleSetup s = Row(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << s.name << " " << s.gimmick << ", colours "
                                    << s.colour << ", builds " << s.playerBuild << "/" << s.oppBuild);
    StartBattle(s, static_cast<uint32_t>(seed));
    const Outcome out = RunBattle();
    ASSERT_EQ(out.failure, "");
    EXPECT_LE(out.frames, 45 * 60 + 20 * 60);  // the match length plus pauses and slow motion
    ++winners[out.winner];
    frames += out.frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("sweep: %d player wins, %d opponent wins, %d time-outs; %d frames in %.2f s (%.0fx real time)\n",
              winners[1], winners[2], winners[0], frames, seconds, frames / 60.0 / seconds);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Sweep, ::testing::Range(0, 5));

}  // namespace
}  // namespace battle_test
