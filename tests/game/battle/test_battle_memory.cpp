// Battle after battle in one game: the collector's automatic step frees what
// the battles leave behind (destroyed sparks, trails, impacts and their
// structs), so the number of objects it holds levels off instead of growing
// with every frame played.
#include "DU_Vodire/Platform/GC.h"
#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class BattleMemory : public BattleGame {};

TEST_F(BattleMemory, TheCollectorsLiveCountLevelsOffOverThousandsOfFrames) {
  uint32_t seed = 1;
  auto newBattle = [&] {
    BattleSetup s;
    s.powerUps = true;
    s.playerBuild = 66 + seed % 14;
    s.oppBuild = 66 + (seed * 5) % 14;
    StartBattle(s, seed++);
  };
  newBattle();
  // A thousand frames of warm-up (the battle's objects made once, the first
  // collections of the older generations), then a sample every thousand. A
  // collector that frees nothing after its first collection grows by about
  // fifteen thousand objects a thousand frames; one that keeps up stays within
  // a few battles' worth of live objects, however the frames are timed.
  std::vector<int32_t> live;
  int inBattle = 0;
  for (int frame = 1; frame <= 5000; ++frame) {
    game_.Step(1);
    if (Judge() != 0 || matchTime_ <= 0 || ++inBattle > 4000) {
      newBattle();
      inBattle = 0;
    }
    if (frame % 1000 == 0) live.push_back(GC_GetStats().liveObjects);
  }
  ASSERT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  ASSERT_EQ(live.size(), 5u);
  std::string counts;
  for (int32_t n : live) counts += " " + std::to_string(n);
  for (size_t i = 1; i < live.size(); ++i) EXPECT_LT(live[i], live[0] + 4000) << "sample " << i << ", counts:" << counts;
}

}  // namespace
}  // namespace battle_test
