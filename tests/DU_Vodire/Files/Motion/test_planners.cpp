// The linear and potential planners on an instance in an open room.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Function/Function_MotionPlanning.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

namespace {

class Planners : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    Path_FreeAll();
    g_MPPotential = MPPotentialSettings();
    Obj(0, "walker");
    Prepare();
    SetRooms({{"r0", 400, 400, false, -1, {Rec(0, 100001, 10, 10)}}});
    StartGame();
    m_i = World_CurrentRoom()->m_active.m_first;
    m_path = Path_Add();
  }
  void TearDown() override {
    Path_FreeAll();
    World::TearDown();
  }
  CInstance* m_i = nullptr;
  int32_t m_path = -1;
};

TEST_F(Planners, LinearStepAndPath) {
  EXPECT_FALSE(MP_LinearStep(m_i, 110, 10, 4, -3, true));
  EXPECT_FLOAT_EQ(m_i->m_x, 14);
  EXPECT_FLOAT_EQ(m_i->m_direction, 0);
  EXPECT_TRUE(MP_LinearStep(m_i, 16, 10, 4, -3, true));  // within one step: onto the goal
  EXPECT_FLOAT_EQ(m_i->m_x, 16);
  // A path of steps of 10 to a goal 25 away: start, two steps, goal; the instance stays put.
  ASSERT_TRUE(MP_LinearPath(m_i, m_path, 16, 35, 10, -3, true));
  CPath* p = Path_Find(m_path);
  ASSERT_EQ(p->GetNumber(), 4);
  EXPECT_FLOAT_EQ(p->GetPoint(1).y, 20);
  EXPECT_FLOAT_EQ(p->GetPoint(3).y, 35);
  EXPECT_FLOAT_EQ(m_i->m_y, 10);
  EXPECT_FALSE(MP_LinearPath(m_i, m_path, 16, 35, 0, -3, true));  // step 0
  EXPECT_FALSE(MP_LinearPath(m_i, 99, 16, 35, 5, -3, true));      // no such path
}

TEST_F(Planners, PotentialStepsAndPaths) {
  m_i->SetDirection(0);
  EXPECT_FALSE(MP_PotentialStep(m_i, 110, 10, 5, -3, true));
  EXPECT_FLOAT_EQ(m_i->m_x, 15);
  ASSERT_TRUE(MP_PotentialPath(m_i, m_path, 15, 60, 10, 2, -3, true));
  const CPath* p = Path_Find(m_path);
  EXPECT_FLOAT_EQ(p->GetPoint(p->GetNumber() - 1).y, 60);
  EXPECT_FLOAT_EQ(m_i->m_x, 15);  // restored
  EXPECT_FLOAT_EQ(m_i->m_y, 10);
  EXPECT_FALSE(MP_PotentialPath(m_i, m_path, 15, 60, 10, 0.5f, -3, true));  // factor below 1
}

}  // namespace
