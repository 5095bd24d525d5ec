// Systems on layers and their passage from room to room.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Object/Object_World.h"
#include "tests/DU_Vodire/Files/Particle/particle_fixture.h"

namespace parttest {
namespace {

class ParticleRooms : public Particles {
 protected:
  void TwoRooms() {
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", 400, 400, false, -1, {}}, worldtest::RoomTemplate{"r1", 300, 300, false, -1, {}}});
    StartGame();
  }
  static CLayer* LayerOf(int32_t system) { return Layer_FindById(g_RunRoom, ParticleSystem_GetLayer(system)); }
};

TEST_F(ParticleRooms, PersistentSystemsFindTheirLayerByName) {
  TwoRooms();
  CLayer* fx = Layer_Create(g_RunRoom, 120, "Effects");
  const int32_t named = ParticleSystem_CreateOnLayer(fx->m_id, true);
  const int32_t plain = ParticleSystem_CreateOnLayer(-1, true);
  const int32_t local = ParticleSystem_CreateOnLayer(fx->m_id, false);
  ASSERT_GE(named, 0);
  EXPECT_EQ(ParticleSystem_GetLayer(named), fx->m_id);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(named)->depth, 120.0f);
  const int32_t t = ParticleType_Create();
  ParticleSystem_AddParticles(named, 0, 0, t, 5);

  Room_Switch(1);
  EXPECT_STREQ(CurrentRoomName(), "r1");
  EXPECT_FALSE(ParticleSystem_Exists(local));  // not persistent: ended with its room
  ASSERT_TRUE(ParticleSystem_Exists(named));
  CLayer* made = LayerOf(named);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->m_name, "Effects");  // made at the system's depth, as the room had none
  EXPECT_EQ(made->m_depth, 120);
  EXPECT_EQ(Count(named), 5);  // particles come along
  ASSERT_NE(LayerOf(plain), nullptr);
  EXPECT_EQ(LayerOf(plain)->m_depth, 0);
  EXPECT_TRUE(LayerOf(plain)->m_autoCreated);

  // Back in a room that has a layer of that name (different depth): the system joins it.
  Room_Switch(0);
  CLayer* again = Layer_Create(g_RunRoom, 5, "effects");  // names compare ignoring case
  Room_Switch(1);
  Room_Switch(0);
  (void)again;
  ASSERT_NE(LayerOf(named), nullptr);
  EXPECT_STREQ(LayerOf(named)->m_name, "Effects");
  // The index of a destroyed system may name a new one.
  EXPECT_EQ(ParticleSystem_CreateOnLayer(-1, false), local);
}

TEST_F(ParticleRooms, DepthChangesWaitForTheDeferredLists) {
  TwoRooms();
  const int32_t s = ParticleSystem_CreateOnLayer(-1, true);
  const int32_t before = ParticleSystem_GetLayer(s);
  ParticleSystem_SetDepth(s, 300.7f);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(s)->depth, 300.7f);
  EXPECT_EQ(ParticleSystem_GetLayer(s), before);
  World_UpdateActiveLists();
  ASSERT_NE(LayerOf(s), nullptr);
  EXPECT_EQ(LayerOf(s)->m_depth, 300);
  // part_system_clear moves it back to depth 0 and forgets emitters and particles.
  const int32_t t = ParticleType_Create();
  ParticleSystem_AddParticles(s, 1, 1, t, 2);
  ParticleSystem_Clear(s, true);
  EXPECT_EQ(ParticleSystem_Get(s)->emitterCount, 0);
  ASSERT_NE(LayerOf(s), nullptr);
  EXPECT_EQ(LayerOf(s)->m_depth, 0);
  // Moving to a layer takes its depth.
  CLayer* l = Layer_Create(g_RunRoom, -40, "Top");
  ParticleSystem_SetLayer(s, l->m_id);
  EXPECT_EQ(ParticleSystem_GetLayer(s), l->m_id);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(s)->depth, -40.0f);
}

TEST_F(ParticleRooms, ASystemForAnotherRoomGoesToDepthZeroHere) {
  TwoRooms();
  CRoom* other = Room_Find(1);
  ASSERT_NE(other, nullptr);
  CLayer* far = Layer_Create(other, 50, "Far");
  Layer_SetTargetRoom(1);
  const int32_t s = ParticleSystem_CreateOnLayer(far->m_id, false);
  Layer_SetTargetRoom(-1);
  ASSERT_GE(s, 0);
  ASSERT_NE(LayerOf(s), nullptr);
  EXPECT_EQ(LayerOf(s)->m_depth, 0);
  // An unknown layer gives -1 and makes nothing.
  EXPECT_EQ(ParticleSystem_CreateOnLayer(987654, false), -1);
  int32_t last = 0, length = 0;
  EXPECT_EQ(ParticleSystem_CountLive(&last, &length), 1);
}

}  // namespace
}  // namespace parttest
