/*
 * Plays four seeded battles with power-ups on and prints the last one's outcome and the total
 * time, rather than checking them.
 */
#include <chrono>
#include <cstdio>

#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class Smoke : public BattleGame {};

TEST_F(Smoke, OneBattle) {
  BattleSetup s;
  s.powerUps = true;
  StartBattle(s, 7);
  for (CInstance* i : game_.All(-3)) if (Id(i) == 100405) std::printf("obj %s\n", game_.Call("object_get_name", {game_.Var(i, "object_index")}).Text().c_str());
  std::printf("ids %g %g\n", Id(player_), Id(opponents_[0]));
  // Started after seed 7's set-up, so the time covers four battles but three set-ups.
  auto t0 = std::chrono::steady_clock::now();
  // Seeds 8, 9 and 10 follow; each outcome overwrites the one before.
  Outcome o = RunBattle(); for (int k = 0; k < 3; ++k) { StartBattle(s, 8 + k); o = RunBattle(); }
  double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("winner %d frames %d failure '%s' %.3f s spins %g %g\n", o.winner, o.frames, o.failure.c_str(), sec,
              Get(player_, "spinSpeed"), Get(opponents_[0], "spinSpeed"));
}

}  // namespace
}  // namespace battle_test
