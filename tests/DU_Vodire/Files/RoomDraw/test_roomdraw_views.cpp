// The pass's view update: a view's camera follows its instance, and the pass
// brings that instance's box up to date first.
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_table.h"

namespace {

using RoomDrawViews = rdtest::RoomDrawTest;

TEST_F(RoomDrawViews, TheFollowedInstanceHasAFreshBoxAndTheViewCentresOnIt) {
  Obj(0, "target");
  Prepare();
  SetRooms({{"room", 640, 480, false, -1, {}}});
  StartGame();
  // A 10 x 10 sprite with its origin at its centre.
  InstanceSpriteInfo box;
  box.width = box.height = 10;
  box.xorigin = box.yorigin = 5;
  box.frameCount = 1;
  box.bboxRight = box.bboxBottom = 9;
  spritetest::PlaceSprite(0, box);

  g_RunRoom->m_enableViews = true;
  RoomView* view = g_RunRoom->m_views[0];
  view->m_visible = true;
  view->m_viewWidth = view->m_portWidth = 64;
  view->m_viewHeight = view->m_portHeight = 48;
  CCamera* camera = g_CM.CreateCameraForView(view);
  view->m_cameraId = camera->GetID();
  camera->borderX = camera->borderY = 1000;  // wider than the view: always centred
  camera->speedX = camera->speedY = -1;

  struct Case {
    float x, y;
    float viewX, viewY;  // the view's corner once it follows
  };
  for (const Case& c : {Case{300, 200, 268, 176}, Case{20, 10, 0, 0}, Case{630, 470, 576, 432}}) {
    CInstance* inst = g_RunRoom->AddNewInstance(c.x, c.y, 0);
    ASSERT_NE(inst, nullptr);
    inst->m_spriteIndex = 0;
    inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    camera->followTarget = inst->m_id;
    Room_UpdateViews();
    EXPECT_FALSE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) << c.x;
    EXPECT_FLOAT_EQ(inst->m_bboxLeft, c.x - 5) << c.x;
    EXPECT_FLOAT_EQ(inst->m_bboxTop, c.y - 5) << c.x;
    EXPECT_FLOAT_EQ(camera->viewX, c.viewX) << c.x;
    EXPECT_FLOAT_EQ(camera->viewY, c.viewY) << c.x;
    g_RunRoom->DeleteInstance(inst, true, true, true);
  }
  Sprite_Delete(0);
}

}  // namespace
