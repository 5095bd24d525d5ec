// Cameras: defaults, matrices and the view flag, following with borders, room
// clamp and speeds, the id table with its last-found slot, and the save block.
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Graphics/Graphics_CameraBuiltins.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "tools/gamedata/RoomWriter.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_table.h"
#include "tests/common/script_errors.h"

namespace {

// Two cameras hold the same matrices and what is worked out from them, bit for bit.
bool SameMatrices(const CCamera* a, const CCamera* b) {
  return std::memcmp(a->projMat, b->projMat, sizeof a->projMat) == 0 &&
         std::memcmp(a->viewMat, b->viewMat, sizeof a->viewMat) == 0 &&
         std::memcmp(a->viewProjMat, b->viewProjMat, sizeof a->viewProjMat) == 0 &&
         std::memcmp(a->invProjMat, b->invProjMat, sizeof a->invProjMat) == 0 &&
         std::memcmp(a->invViewMat, b->invViewMat, sizeof a->invViewMat) == 0 &&
         std::memcmp(a->invViewProjMat, b->invViewProjMat, sizeof a->invViewProjMat) == 0 &&
         a->viewFlag == b->viewFlag;
}

class Cameras : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    g_CM.Reset();
    g_DefaultCameraId = -1;
  }
  void TearDown() override {
    g_CM.Reset();
    World::TearDown();
  }
  // A room of w x h entered, with object 0 and one instance of it at (x, y).
  CInstance* RoomWithInstance(int32_t w, int32_t h, float x, float y) {
    Obj(0, "target");
    Prepare();
    worldtest::RoomTemplate room;
    room.name = "r";
    room.width = w;
    room.height = h;
    SetRooms({room});
    World_EnterRoom(0);
    EXPECT_NE(g_RunRoom, nullptr);
    return World_MakeInstance(x, y, 100001, 0);
  }
};

TEST_F(Cameras, NewCameraDefaults) {
  CCamera* c = g_CM.CreateCamera();
  float id[16];
  Matrix_Identity(id);
  EXPECT_EQ(std::memcmp(c->projMat, id, sizeof id), 0);
  EXPECT_EQ(std::memcmp(c->invViewProjMat, id, sizeof id), 0);
  EXPECT_TRUE(c->GetViewFlag());
  EXPECT_FALSE(c->IsDirty());
  EXPECT_EQ(c->followTarget, -1);
  EXPECT_EQ(c->speedX, 0.0f);
  EXPECT_EQ(c->speedY, 0.0f);
  EXPECT_EQ(c->UpdateScript().kind & KIND_MASK, VALUE_REAL);
  EXPECT_EQ(c->UpdateScript().val, -1.0);
  EXPECT_EQ(c->GetID(), 0);
}

// Setting both matrices at once works the products out once; every matrix and
// the flag must be the bits the two setters in turn leave.
TEST_F(Cameras, BothMatricesAtOnceLeaveTheBitsOfTheTwoSettersInTurn) {
  float ortho[16], persp[16], look[16], zero[16] = {}, nan[16], turned[16];
  Matrix_BuildOrtho(ortho, 1920, 1080, 0, 32000);
  Matrix_BuildPerspective(persp, 1, -0.5625f, 1, 32000);
  const float from[3] = {960, 540, -16000}, to[3] = {960, 540, 0}, up[3] = {0.3f, 0.95f, 0};
  Matrix_BuildLookAt(look, from, to, up);
  Matrix_Identity(turned);
  turned[0] = turned[5] = std::cos(0.7f);
  turned[1] = std::sin(0.7f);
  turned[4] = -turned[1];
  turned[12] = -123.25f;
  for (float& v : nan) v = std::nanf("");
  const float* mats[] = {ortho, persp, look, zero, nan, turned};
  CCamera* a = g_CM.CreateCamera();
  CCamera* b = g_CM.CreateCamera();
  for (const float* view : mats) {
    for (const float* proj : mats) {
      a->SetViewMat(view);
      a->SetProjMat(proj);
      b->SetViewProjMats(view, proj);
      EXPECT_TRUE(SameMatrices(a, b)) << "view " << view[0] << " proj " << proj[0];
      // Its own fields given back.
      b->SetViewProjMats(b->viewMat, b->projMat);
      EXPECT_TRUE(SameMatrices(a, b));
    }
  }
  // The ortho and perspective views built at once match the setters too.
  a->viewX = b->viewX = 10;
  a->viewY = b->viewY = 20;
  a->viewWidth = b->viewWidth = 640;
  a->viewHeight = b->viewHeight = 360;
  a->viewAngle = b->viewAngle = 33;
  b->BuildOrthoView(330, 200);
  float v[16], p[16];
  const float a33 = -33 * kMatrixDegToRad;
  const float f2[3] = {330, 200, -16000}, t2[3] = {330, 200, 0}, u2[3] = {std::sin(a33), std::cos(a33), 0};
  Matrix_BuildLookAt(v, f2, t2, u2);
  Matrix_BuildOrtho(p, 640, 360, 0, 32000);
  a->SetViewMat(v);
  a->SetProjMat(p);
  EXPECT_TRUE(SameMatrices(a, b));
}

// A pair of matrices met again is given the bits it was worked out to before, in
// whatever order the pairs come back and however many came between; the fields a
// save block loaded or a setter of one matrix left do not leak into it.
TEST_F(Cameras, APairOfMatricesMetAgainGivesTheBitsWorkedOutForIt) {
  float views[6][16], projs[6][16];
  for (int i = 0; i < 6; ++i) {
    const float from[3] = {100.0f * i, 50.0f + i, -16000}, to[3] = {100.0f * i, 50.0f + i, 0};
    const float up[3] = {std::sin(0.1f * i), std::cos(0.1f * i), 0};
    Matrix_BuildLookAt(views[i], from, to, up);
    Matrix_BuildOrtho(projs[i], 640.0f + 64 * i, 360.0f + 36 * i, 0, 32000);
  }
  projs[2][3] = std::nanf("");  // a NaN input is met again too
  CCamera* kept = g_CM.CreateCamera();
  CCamera* fresh = g_CM.CreateCamera();
  // Two pairs in turn (a surface and back), then all six round and round, then backwards.
  const int order[] = {0, 1, 0, 1, 0, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 3, 3, 1};
  // Pair i: each shares its view with one other pair and its projection with another.
  for (int i : order) {
    const float* view = views[i % 3];
    const float* proj = projs[i / 2];
    kept->SetViewProjMats(view, proj);
    fresh->SetViewMat(view);
    fresh->SetProjMat(proj);
    EXPECT_TRUE(SameMatrices(kept, fresh)) << i;
  }
  // One matrix set alone, then the pair before it again.
  kept->SetViewProjMats(views[2], projs[2]);
  kept->SetProjMat(projs[4]);
  kept->SetViewProjMats(views[2], projs[2]);
  fresh->SetViewMat(views[2]);
  fresh->SetProjMat(projs[2]);
  EXPECT_TRUE(SameMatrices(kept, fresh));
  // A save block whose derived matrices do not fit its view and projection.
  std::vector<uint8_t> block;
  kept->SaveState(block);
  const size_t invProjAt = 4 + 3 * 16 * 4;  // after the id, the projection, the view and their product
  const float junk = 7.0f;
  std::memcpy(block.data() + invProjAt, &junk, sizeof junk);
  const uint8_t* p = block.data();
  ASSERT_TRUE(kept->LoadState(p, block.data() + block.size()));
  EXPECT_EQ(kept->invProjMat[0], 7.0f);
  kept->SetViewProjMats(views[2], projs[2]);
  EXPECT_TRUE(SameMatrices(kept, fresh));
}

TEST_F(Cameras, OrthoViewMapsTheRectangleAndFlagsFlatCameras) {
  CCamera* c = g_CM.CreateCamera();
  c->viewX = 100;
  c->viewY = 50;
  c->viewWidth = 200;
  c->viewHeight = 100;
  c->RebuildView();
  // The rectangle's corners land on the clip-space corners (y not yet flipped).
  float out[4];
  Matrix_TransformVertex(out, c->viewProjMat, 300, 150, 0, false, 1);
  EXPECT_NEAR(out[0], 1.0f, 1e-5);
  EXPECT_NEAR(out[1], 1.0f, 1e-5);
  Matrix_TransformVertex(out, c->viewProjMat, 100, 50, 0, false, 1);
  EXPECT_NEAR(out[0], -1.0f, 1e-5);
  EXPECT_NEAR(out[1], -1.0f, 1e-5);
  EXPECT_TRUE(c->GetViewFlag());

  float persp[16];
  Matrix_BuildPerspective(persp, 1, 1, 1, 100);
  c->SetProjMat(persp);
  EXPECT_FALSE(c->GetViewFlag());
  // Moved, the camera stays perspective with its eye viewWidth away.
  c->viewX = 0;
  c->RebuildView();
  EXPECT_NE(c->projMat[11], 0.0f);
  float eye[16];
  std::memcpy(eye, c->invViewMat, sizeof eye);
  EXPECT_NEAR(eye[14], -200.0f, 1e-3);
  EXPECT_NEAR(eye[12], 100.0f, 1e-3);
}

TEST_F(Cameras, TheDefaultCameraSetUpForARectangleKeepsItsKindOfProjection) {
  CCamera* c = g_CM.CreateCamera();
  g_DefaultCameraId = c->GetID();
  GR_View_SetupDefaultCamera(0, 0, 64, 48, 0);  // flat: an orthographic view
  EXPECT_TRUE(c->GetViewFlag());
  EXPECT_EQ(g_CM.GetActiveCamera(), c);
  float persp[16];
  Matrix_BuildPerspective(persp, 1, 1, 1, 100);
  c->SetProjMat(persp);  // a script's 3D camera
  GR_View_SetupDefaultCamera(10, 20, 200, 100, 0);
  EXPECT_FALSE(c->GetViewFlag());
  EXPECT_NE(c->projMat[11], 0.0f);
  // The plane z = 0 seen from the width's distance shows the rectangle.
  float out[4];
  Matrix_TransformVertex(out, c->viewProjMat, 210, 120, 0, true, 1);
  EXPECT_NEAR(out[0] / out[3], 1.0f, 1e-4);
  EXPECT_NEAR(std::fabs(out[1] / out[3]), 1.0f, 1e-4);
  g_DefaultCameraId = -1;
}

// Rectangles set up before are matched within the maths epsilon and give the kept
// rectangle back; with all 16 entries taken a new one replaces the entry whose
// last use lies furthest back.
TEST_F(Cameras, TheCameraStateCacheKeepsSixteenRectanglesAndReplacesTheLeastRecentlyUsed) {
  const double savedEpsilon = g_MathEpsilon;
  const int64_t savedFrame = g_RunState.drawnFrames;
  CCamera* c = g_CM.CreateCamera();
  const float nudge = 4e-6f;  // within the epsilon of 1e-05
  auto rectX = [&](int32_t i) { return 0.5f + static_cast<float>(i); };
  // Set up for rectangle i, nudged or not; the x the camera ends with.
  auto setUp = [&](int32_t i, bool nudged) {
    GR_View_SetupCamera(rectX(i) + (nudged ? nudge : 0.0f), 2, 64, 48, 0, c);
    return c->viewX;
  };
  for (int32_t i = 0; i < 16; ++i) {
    g_RunState.drawnFrames = i;
    setUp(i, false);
  }
  g_RunState.drawnFrames = 20;
  EXPECT_EQ(setUp(0, true), rectX(0)) << "rectangle 0 kept, used again in frame 20";
  g_RunState.drawnFrames = 21;
  setUp(16, false);  // replaces rectangle 1, the one used longest ago
  struct Case {
    const char* what;
    int32_t rect;
    bool kept;
  };
  // Each probe that misses is stored in turn, over the oldest entry left.
  const Case cases[] = {
      {"used again in frame 20", 0, true},
      {"replaced by rectangle 16", 1, false},
      {"the newest", 16, true},
      {"rectangle 2 gave way to the probe of rectangle 1", 2, false},
      {"rectangle 4 still kept (the probe of 2 took 3's place)", 4, true},
  };
  for (const Case& k : cases) {
    const float expected = k.kept ? rectX(k.rect) : rectX(k.rect) + nudge;
    EXPECT_EQ(setUp(k.rect, true), expected) << k.what;
  }
  // The kept matrices are the ones a rebuild gives.
  setUp(5, false);
  CCamera* fresh = g_CM.CreateCamera();
  fresh->viewX = rectX(5);
  fresh->viewY = 2;
  fresh->viewWidth = 64;
  fresh->viewHeight = 48;
  fresh->RebuildView();
  EXPECT_TRUE(SameMatrices(c, fresh));
  // A smaller epsilon tells the nudged rectangle apart.
  g_MathEpsilon = 1e-7;
  EXPECT_EQ(setUp(5, true), rectX(5) + nudge);
  // Other angles and sizes are other rectangles.
  g_MathEpsilon = savedEpsilon;
  GR_View_SetupCamera(rectX(5), 2, 64, 48, 30, c);
  EXPECT_EQ(c->viewAngle, 30.0f);
  GR_View_SetupCamera(rectX(5), 2, 64, 49, 0, c);
  EXPECT_EQ(c->viewHeight, 49.0f);
  g_RunState.drawnFrames = savedFrame;
}

// A perspective camera set up for a rectangle culls to that rectangle, and the
// default camera's set-up hands back the camera active before.
TEST_F(Cameras, APerspectiveCameraSetUpCullsToItsRectangle) {
  CCamera* c = g_CM.CreateCamera();
  float persp[16];
  Matrix_BuildPerspective(persp, 1, 1, 1, 100);
  c->SetProjMat(persp);
  GR_View_SetupCamera(10, 20, 200, 100, 0, c);
  EXPECT_EQ(GR_D3D_ViewRect.x, 10.0f);
  EXPECT_EQ(GR_D3D_ViewRect.y, 20.0f);
  EXPECT_EQ(GR_D3D_ViewRect.width, 200.0f);
  EXPECT_EQ(GR_D3D_ViewRect.height, 100.0f);
  EXPECT_NEAR(GR_D3D_ViewBounds.left, 9.001f, 1e-4);
  EXPECT_NEAR(GR_D3D_ViewBounds.bottom, 120.999f, 1e-4);
  // No camera: nothing at all.
  GR_View_SetupCamera(0, 0, 1, 1, 0, nullptr);
  EXPECT_EQ(GR_D3D_ViewRect.width, 200.0f);
  g_CM.SetActiveCameraPtr(c);
  CCamera* scratch = g_CM.GetScratchCamera();
  EXPECT_EQ(GR_View_SetupDefaultCamera(0, 0, 64, 48, 0), c);
  EXPECT_EQ(g_CM.GetActiveCamera(), scratch);
  EXPECT_EQ(scratch->viewWidth, 64.0f);
}

// A perspective camera applied by its matrices shows the current room's
// rectangle (its matrices give none), and again after the room changed size.
TEST_F(Cameras, APerspectiveCameraAppliedCullsToTheRoom) {
  float persp[16];
  Matrix_BuildPerspective(persp, 1, 1, 1, 100);
  CCamera* early = g_CM.CreateCamera();
  early->SetProjMat(persp);
  early->ApplyMatrices();
  EXPECT_EQ(GR_D3D_ViewRect.width, 1.0f) << "no room: a unit rectangle";
  RoomWithInstance(300, 200, 10, 10);
  CCamera* c = g_CM.CreateCamera();
  float view[16];
  Matrix_Identity(view);
  c->SetViewProjMats(view, persp);  // a pair the camera keeps what it derived from
  c->ApplyMatrices();
  EXPECT_EQ(GR_D3D_ViewRect.x, 0.0f);
  EXPECT_EQ(GR_D3D_ViewRect.width, 300.0f);
  EXPECT_EQ(GR_D3D_ViewRect.height, 200.0f);
  EXPECT_NEAR(GR_D3D_ViewBounds.right, 300.999f, 1e-3);
  g_RunRoom->m_width = 500;
  c->ApplyMatrices();
  EXPECT_EQ(GR_D3D_ViewRect.width, 500.0f);
}

TEST_F(Cameras, SingularMatrixLeavesItsInverseAsTheMatrix) {
  CCamera* c = g_CM.CreateCamera();
  float zero[16] = {};
  c->SetViewMat(zero);
  EXPECT_EQ(std::memcmp(c->invViewMat, zero, sizeof zero), 0);
}

TEST_F(Cameras, FollowingBordersClampAndSpeeds) {
  struct Case {
    const char* what;
    float viewX, width, border, speed, targetX;
    int32_t roomWidth;
    float expectX;
  };
  const Case cases[] = {
      {"centred when 2 x border >= width", 0, 100, 50, -1, 300.7f, 1000, 250},
      {"inside the borders: no move", 250, 100, 10, -1, 300, 1000, 250},
      {"pushes the right border", 0, 100, 10, -1, 300, 1000, 210},
      {"pushes the left border", 500, 100, 10, -1, 300, 1000, 290},
      {"clamped at 0", 100, 100, 10, -1, 5, 1000, 0},
      {"clamped at the room's right edge", 0, 100, 50, -1, 990, 1000, 900},
      {"wider than the room ends left of 0", 0, 300, 150, -1, 100, 200, -100},
      {"speed 0: no move at all", 0, 100, 10, 0, 300, 1000, 0},
      {"speed limits each update", 0, 100, 10, 16, 300, 1000, 16},
      {"speed limits moving left", 500, 100, 10, 16, 300, 1000, 484},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    CInstance* inst = RoomWithInstance(k.roomWidth, 1000, k.targetX, 0);
    ASSERT_NE(inst, nullptr);
    CCamera* c = g_CM.CreateCamera();
    c->viewX = k.viewX;
    c->viewWidth = k.width;
    c->viewHeight = 100;
    c->borderX = k.border;
    c->speedX = c->speedY = k.speed;
    c->followTarget = 100001;
    c->Update();
    EXPECT_FLOAT_EQ(c->viewX, k.expectX);
    // By object index the first live instance is followed the same way.
    CCamera* byObject = g_CM.CreateCamera();
    byObject->viewX = k.viewX;
    byObject->viewWidth = k.width;
    byObject->viewHeight = 100;
    byObject->borderX = k.border;
    byObject->speedX = byObject->speedY = k.speed;
    byObject->followTarget = 0;
    byObject->Update();
    EXPECT_FLOAT_EQ(byObject->viewX, k.expectX);
  }
}

TEST_F(Cameras, FollowRebuildsTheMatricesAtTheNewCentre) {
  RoomWithInstance(1000, 1000, 500, 500);
  CCamera* c = g_CM.CreateCamera();
  c->viewWidth = c->viewHeight = 100;
  c->borderX = c->borderY = 50;
  c->speedX = c->speedY = -1;
  c->followTarget = 100001;
  c->Update();
  float out[4];
  Matrix_TransformVertex(out, c->viewProjMat, 500, 500, 0, false, 1);
  EXPECT_NEAR(out[0], 0.0f, 1e-5);
  EXPECT_NEAR(out[1], 0.0f, 1e-5);
}

TEST_F(Cameras, TableSlotsLookupsAndDestroy) {
  CCamera* a = g_CM.CreateCamera();
  CCamera* b = g_CM.CreateCamera();
  CCamera* c = g_CM.CreateCamera();
  EXPECT_EQ(a->GetID(), 0);
  EXPECT_EQ(b->GetID(), 1);
  EXPECT_EQ(c->GetID(), 2);
  EXPECT_EQ(g_CM.Capacity(), 4);  // 1, 2, 4
  EXPECT_EQ(g_CM.GetCamera(1), b);
  EXPECT_EQ(g_CM.LastFound(), 1);
  EXPECT_EQ(g_CM.GetCamera(-1), nullptr);
  EXPECT_EQ(g_CM.GetCamera(7), nullptr);

  g_CM.SetActiveCamera(1);
  EXPECT_EQ(g_CM.GetActiveCamera(), b);
  g_CM.DestroyCamera(1);
  EXPECT_EQ(g_CM.LastFound(), -1);
  EXPECT_EQ(g_CM.GetActiveCamera(), nullptr);
  EXPECT_EQ(g_CM.GetCamera(1), nullptr);
  // The freed slot is taken again.
  EXPECT_EQ(g_CM.CreateCamera()->GetID(), 1);

  // Stored under an id beyond the table: 2 x capacity, or id + 16.
  g_CM.AddCamera(new CCamera(), 6);
  EXPECT_EQ(g_CM.Capacity(), 8);
  g_CM.AddCamera(new CCamera(), 40);
  EXPECT_EQ(g_CM.Capacity(), 56);
  // A second camera under a taken id replaces the first.
  CCamera* d = new CCamera();
  g_CM.AddCamera(d, 6);
  EXPECT_EQ(g_CM.GetCamera(6), d);
}

TEST_F(Cameras, FreeSlotSearchStartsAfterTheTemplates) {
  g_CM.CreateCamera();
  g_CM.CreateCamera();
  g_CM.SetFirstFreeSearch(1);
  g_CM.DestroyCamera(0);
  EXPECT_EQ(g_CM.CreateCamera()->GetID(), 2);
}

TEST_F(Cameras, WrongScriptKindsAreRefusedAndKeepTheOldScript) {
  CCamera* c = g_CM.CreateCamera();
  RValue five;
  RValue_FromReal(&five, 5);
  EXPECT_TRUE(c->SetUpdateScript(&five));
  RValue text;
  RValue_SetUndefined(&text);  // the copy releases what the value held first
  RValue_SetStringCopy(&text, "no");
  try {
    c->SetUpdateScript(&text, "camera_set_update_script");
    ADD_FAILURE() << "no error";
  } catch (...) {
  }
  RValue_Free(&text);
  EXPECT_EQ(c->UpdateScript().val, 5.0);
}

TEST_F(Cameras, SaveAndLoadRoundTrip) {
  CCamera* a = g_CM.CreateCamera();
  a->viewX = 12;
  a->viewWidth = 320;
  a->viewHeight = 240;
  a->speedX = 3;
  a->followTarget = 100005;
  a->RebuildView();
  RValue script;
  RValue_FromReal(&script, 7);
  a->SetBeginScript(&script);
  g_CM.CreateCamera();
  g_CM.DestroyCamera(1);
  float savedView[16];
  a->GetViewMat(savedView);
  std::vector<uint8_t> block;
  g_CM.SaveState(block);
  EXPECT_EQ(block.size(), 4u + 4 + 452);  // capacity 2: one camera (452 with its flag), one empty slot

  g_CM.Clear();
  g_CM.CreateCamera();  // replaced by the load
  ASSERT_TRUE(g_CM.LoadState(block.data(), block.size()));
  CCamera* b = g_CM.GetCamera(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->viewX, 12);
  EXPECT_EQ(b->viewWidth, 320);
  EXPECT_EQ(b->speedX, 3);
  EXPECT_EQ(b->followTarget, 100005);
  EXPECT_EQ(b->BeginScript().val, 7.0);
  EXPECT_EQ(std::memcmp(savedView, b->viewMat, sizeof savedView), 0);
  EXPECT_EQ(g_CM.GetCamera(1), nullptr);

  // Every cut of the block fails cleanly.
  for (size_t n = 4; n < block.size(); n += 37) {
    g_CM.Clear();
    EXPECT_FALSE(g_CM.LoadState(block.data(), n)) << n;
  }
}

}  // namespace

// ---------------------------------------------------------------- built-ins

namespace {

class CameraBuiltins : public Cameras {
 protected:
  void SetUp() override {
    Cameras::SetUp();
    if (!Function_Find("camera_create", &probe_)) Camera_RegisterFunctions();
  }
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* n;
    TBuiltinFunction fn;
    int32_t count;
    Function_GetInfo(id, &n, &fn, &count);
    RValue result;
    RValue_SetUndefined(&result);
    fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
  std::string ErrorOf(const char* name, std::vector<RValue> args) {
    return test_common::ErrorOf([&] { return Call(name, std::move(args)); });
  }
  static RValue Num(double d) {
    RValue v;
    RValue_FromReal(&v, d);
    return v;
  }
  int32_t probe_ = 0;
};

// The view getters' typed forms, which compiled scripts call, give what the
// table's entries give: for two cameras asked in turn (the last found and
// another), a destroyed one and ids that never named one (-1 each, no error).
TEST_F(CameraBuiltins, TypedViewGettersGiveWhatTheEntriesGive) {
  const double a = Call("camera_create_view", {Num(10.5), Num(-20), Num(320), Num(240), Num(30)}).val;
  const double b = Call("camera_create_view", {Num(1), Num(2), Num(3), Num(4), Num(-45)}).val;
  const double gone = Call("camera_create_view", {Num(7), Num(7), Num(7), Num(7)}).val;
  Call("camera_destroy", {Num(gone)});
  using Typed = double (*)(int32_t);
  const struct {
    const char* name;
    Typed typed;
  } getters[] = {{"camera_get_view_x", Direct_camera_get_view_x},
                 {"camera_get_view_y", Direct_camera_get_view_y},
                 {"camera_get_view_width", Direct_camera_get_view_width},
                 {"camera_get_view_height", Direct_camera_get_view_height},
                 {"camera_get_view_angle", Direct_camera_get_view_angle}};
  for (const double id : {a, b, a, gone, -1.0, 9999.0, b})
    for (const auto& g : getters) {
      const RValue table = Call(g.name, {Num(id)});
      EXPECT_EQ(table.val, g.typed(static_cast<int32_t>(id))) << g.name << " " << id;
      EXPECT_EQ(ErrorOf(g.name, {Num(id)}), "") << g.name << " " << id;
    }
  EXPECT_EQ(Direct_camera_get_view_x(static_cast<int32_t>(a)), 10.5);
  EXPECT_EQ(Direct_camera_get_view_angle(static_cast<int32_t>(b)), -45);
  EXPECT_EQ(Direct_camera_get_view_width(static_cast<int32_t>(gone)), -1);
}

TEST_F(CameraBuiltins, CreateViewDefaultsAndErrors) {
  const RValue id = Call("camera_create_view", {Num(10), Num(20), Num(320), Num(240)});
  CCamera* c = g_CM.GetCamera(static_cast<int32_t>(id.val));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->speedX, -1.0f);
  EXPECT_EQ(c->borderX, 0.0f);
  EXPECT_EQ(c->followTarget, -1);
  EXPECT_EQ(Call("camera_get_view_width", {Num(id.val)}).val, 320.0);
  EXPECT_EQ(ErrorOf("camera_create", {Num(1)}), "camera_create() - doesn't take any arguments");
  EXPECT_EQ(ErrorOf("camera_create_view", {Num(1)}), "camera_create_view() - must have at least 4 arguments");
  EXPECT_EQ(ErrorOf("camera_copy_transforms", {Num(id.val), Num(id.val)}),
            "camera_copy_transforms() - source and destination cameras are the same");
  EXPECT_EQ(ErrorOf("camera_destroy", {}), "camera_destroy() - wrong number of arguments");
  // The projection comes back as sent to the device (y negated) and goes back in unchanged.
  RValue proj = Call("camera_get_proj_mat", {Num(id.val)});
  ASSERT_EQ(RValue_Kind(proj), VALUE_ARRAY);
  EXPECT_FLOAT_EQ(static_cast<float>(proj.pRefArray->items[5].val), -c->projMat[5]);
  Call("camera_set_proj_mat", {Num(id.val), proj});
  EXPECT_FLOAT_EQ(c->projMat[5], static_cast<float>(proj.pRefArray->items[5].val));
  RValue_Free(&proj);
  RefCountedArray* fifteen = Array_NewWithLength(15);
  RValue a;
  a.v64 = 0;
  RValue_SetArray(&a, fifteen);
  EXPECT_EQ(ErrorOf("camera_set_view_mat", {Num(id.val), a}), "camera_set_view_mat() - must be 16 entries in array");
  RValue_Free(&a);
  // Destroying the active camera leaves none active; a missing id is no error.
  g_CM.SetActiveCamera(static_cast<int32_t>(id.val));
  Call("camera_destroy", {Num(id.val)});
  EXPECT_EQ(Call("camera_get_active", {}).val, -1.0);
  EXPECT_EQ(Call("camera_get_view_x", {Num(99)}).val, -1.0);
  Call("camera_set_default", {Num(99)});
  EXPECT_EQ(Call("camera_get_default", {}).val, -1.0);
}

// Every setter against its getters, by name: what goes in comes back out, and the
// view is rebuilt only by the setters that move or size it.
TEST_F(CameraBuiltins, SettersAndGettersRoundTrip) {
  const double id = Call("camera_create", {}).val;
  CCamera* c = g_CM.GetCamera(static_cast<int32_t>(id));
  ASSERT_NE(c, nullptr);
  c->viewDirty = false;
  struct Case {
    const char* setter;
    std::vector<double> values;
    std::vector<const char*> getters;
    bool dirties;
  } cases[] = {
      {"camera_set_view_pos", {15, -25}, {"camera_get_view_x", "camera_get_view_y"}, true},
      {"camera_set_view_size", {400, 300}, {"camera_get_view_width", "camera_get_view_height"}, true},
      {"camera_set_view_speed", {3, 4.5}, {"camera_get_view_speed_x", "camera_get_view_speed_y"}, false},
      {"camera_set_view_border", {32, 16}, {"camera_get_view_border_x", "camera_get_view_border_y"}, false},
      {"camera_set_view_angle", {30}, {"camera_get_view_angle"}, true},
  };
  for (const Case& k : cases) {
    c->viewDirty = false;
    std::vector<RValue> args{Num(id)};
    for (double v : k.values) args.push_back(Num(v));
    EXPECT_EQ(Call(k.setter, args).val, -1.0) << k.setter;
    EXPECT_EQ(c->viewDirty, k.dirties) << k.setter;
    for (size_t g = 0; g < k.getters.size(); ++g) {
      const RValue got = Call(k.getters[g], {Num(id)});
      EXPECT_EQ(RValue_Kind(got), VALUE_REAL) << k.getters[g];
      EXPECT_EQ(got.val, k.values[g]) << k.getters[g];
    }
    // Too few arguments: the setter's error, and the camera keeps its values.
    EXPECT_EQ(ErrorOf(k.setter, {Num(id)}), std::string(k.setter) + "() - wrong number of arguments");
    EXPECT_EQ(Call(k.getters[0], {Num(id)}).val, k.values[0]) << k.setter;
  }

  // The target: a negative one as a number, an instance as an instance reference.
  Call("camera_set_view_target", {Num(id), Num(-1)});
  RValue target = Call("camera_get_view_target", {Num(id)});
  EXPECT_EQ(RValue_Kind(target), VALUE_REAL);
  EXPECT_EQ(target.val, -1.0);
  Call("camera_set_view_target", {Num(id), Num(100001)});
  target = Call("camera_get_view_target", {Num(id)});
  ASSERT_EQ(RValue_Kind(target), VALUE_REF);
  EXPECT_EQ(static_cast<uint32_t>(target.v64 & 0xFFFFFFFF), 100001u);
  EXPECT_EQ(static_cast<uint32_t>(target.v64 >> 32), 0x4000001u);

  // The view matrix goes in and comes back as the 16 numbers given.
  RValue m;
  RValue_SetUndefined(&m);
  RValue_SetArray(&m, Array_NewWithLength(16));
  for (int i = 0; i < 16; ++i) m.pRefArray->items[i].val = (i % 5 == 0) ? 1.0 : 0.0;
  m.pRefArray->items[12].val = -7;
  m.pRefArray->items[13].val = 9;
  c->viewDirty = false;
  Call("camera_set_view_mat", {Num(id), m});
  RValue back = Call("camera_get_view_mat", {Num(id)});
  ASSERT_EQ(RValue_Kind(back), VALUE_ARRAY);
  ASSERT_EQ(back.pRefArray->length, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back.pRefArray->items[i].val, m.pRefArray->items[i].val) << i;
  RValue_Free(&back);
  EXPECT_EQ(ErrorOf("camera_set_view_mat", {Num(id), Num(3)}),
            "camera_set_view_mat() - array invalid (has it been created properly?)");
  EXPECT_EQ(ErrorOf("camera_set_proj_mat", {Num(id), Num(3)}),
            "camera_set_proj_mat() - array invalid (has it been created properly?)");
  RValue_Free(&m);

  // Scripts: a script id is kept and given back; a text is refused and the old one stays.
  for (const char* which : {"update", "begin", "end"}) {
    const std::string set = std::string("camera_set_") + which + "_script";
    const std::string get = std::string("camera_get_") + which + "_script";
    EXPECT_EQ(Call(set.c_str(), {Num(id), Num(4)}).val, -1.0) << set;
    EXPECT_EQ(Call(get.c_str(), {Num(id)}).val, 4.0) << get;
    RValue text;
    RValue_SetUndefined(&text);  // the copy releases what the value held first
    RValue_SetStringCopy(&text, "nope");
    EXPECT_EQ(ErrorOf(set.c_str(), {Num(id), text}), set + " :: invalid script reference");
    RValue_Free(&text);
    EXPECT_EQ(Call(get.c_str(), {Num(id)}).val, 4.0) << get;
    EXPECT_EQ(ErrorOf(get.c_str(), {}), get + "() - wrong number of arguments");
  }

  // camera_apply rebuilds a moved camera's matrices without making it the active one.
  Call("camera_set_view_size", {Num(id), Num(200), Num(100)});
  Call("camera_set_view_angle", {Num(id), Num(0)});
  Call("camera_set_view_pos", {Num(id), Num(50), Num(60)});
  ASSERT_TRUE(c->viewDirty);
  EXPECT_EQ(Call("camera_apply", {Num(id)}).val, -1.0);
  EXPECT_FALSE(c->viewDirty);
  EXPECT_FLOAT_EQ(c->viewMat[12], -(50 + 100));  // looks at the rectangle's centre
  EXPECT_EQ(Call("camera_get_active", {}).val, -1.0);
  EXPECT_EQ(ErrorOf("camera_apply", {}), "camera_apply() - wrong number of arguments");

  // camera_set_default takes an existing camera.
  Call("camera_set_default", {Num(id)});
  EXPECT_EQ(Call("camera_get_default", {}).val, id);
}

TEST_F(CameraBuiltins, CopyTransformsAndItsErrors) {
  const double from = Call("camera_create_view", {Num(10), Num(20), Num(300), Num(200), Num(15), Num(-1), Num(2),
                                                 Num(3), Num(40), Num(50)})
                          .val;
  const double to = Call("camera_create", {}).val;
  Call("camera_set_view_target", {Num(to), Num(7)});
  Call("camera_set_update_script", {Num(to), Num(2)});
  Call("camera_copy_transforms", {Num(to), Num(from)});
  for (const char* getter : {"camera_get_view_x", "camera_get_view_y", "camera_get_view_width",
                             "camera_get_view_height", "camera_get_view_speed_x", "camera_get_view_speed_y",
                             "camera_get_view_border_x", "camera_get_view_border_y", "camera_get_view_angle"})
    EXPECT_EQ(Call(getter, {Num(to)}).val, Call(getter, {Num(from)}).val) << getter;
  const CCamera* a = g_CM.GetCamera(static_cast<int32_t>(to));
  const CCamera* b = g_CM.GetCamera(static_cast<int32_t>(from));
  EXPECT_EQ(std::memcmp(a->viewMat, b->viewMat, sizeof a->viewMat), 0);
  EXPECT_EQ(std::memcmp(a->projMat, b->projMat, sizeof a->projMat), 0);
  // Target and scripts are not copied.
  EXPECT_EQ(a->followTarget, 7);
  EXPECT_EQ(Call("camera_get_update_script", {Num(to)}).val, 2.0);
  EXPECT_EQ(ErrorOf("camera_copy_transforms", {Num(99), Num(from)}),
            "camera_copy_transforms() - camera to copy to doesn't exist");
  EXPECT_EQ(ErrorOf("camera_copy_transforms", {Num(to), Num(99)}),
            "camera_copy_transforms() - camera to copy from doesn't exist");
  EXPECT_EQ(ErrorOf("camera_copy_transforms", {Num(to)}), "camera_copy_transforms() - wrong number of arguments");
}

// An id that names no camera is no error: every camera built-in answers its default.
TEST_F(CameraBuiltins, MissingCamerasAnswerTheirDefaults) {
  const double live = Call("camera_create", {}).val;
  g_DefaultCameraId = static_cast<int32_t>(live);
  const char* getters[] = {"camera_get_view_x",        "camera_get_view_y",        "camera_get_view_width",
                           "camera_get_view_height",   "camera_get_view_speed_x",  "camera_get_view_speed_y",
                           "camera_get_view_border_x", "camera_get_view_border_y", "camera_get_view_angle",
                           "camera_get_view_target",   "camera_get_view_mat",      "camera_get_proj_mat",
                           "camera_destroy",           "camera_apply"};
  for (const char* g : getters) {
    EXPECT_EQ(ErrorOf(g, {Num(99)}), "") << g;
    const RValue r = Call(g, {Num(99)});
    EXPECT_EQ(RValue_Kind(r), VALUE_REAL) << g;
    EXPECT_EQ(r.val, -1.0) << g;
  }
  struct Setter {
    const char* name;
    int values;
  } setters[] = {{"camera_set_view_pos", 2},   {"camera_set_view_size", 2},  {"camera_set_view_speed", 2},
                 {"camera_set_view_border", 2}, {"camera_set_view_angle", 1}, {"camera_set_view_target", 1},
                 {"camera_set_update_script", 1}, {"camera_set_begin_script", 1}, {"camera_set_end_script", 1}};
  for (const Setter& s : setters) {
    std::vector<RValue> args{Num(99)};
    for (int i = 0; i < s.values; ++i) args.push_back(Num(1));
    EXPECT_EQ(ErrorOf(s.name, args), "") << s.name;
    EXPECT_EQ(Call(s.name, args).val, -1.0) << s.name;
  }
  Call("camera_set_default", {Num(99)});
  EXPECT_EQ(Call("camera_get_default", {}).val, live);  // unchanged
  EXPECT_NE(g_CM.GetCamera(static_cast<int32_t>(live)), nullptr);
}

// The view built-ins over the current room's eight views.
TEST_F(CameraBuiltins, ViewPropertiesOfTheCurrentRoom) {
  struct Property {
    const char* getter;
    const char* setter;
    double none;  // read with no current room
  } properties[] = {
      {"view_get_camera", "view_set_camera", 0},   {"view_get_visible", "view_set_visible", -1},
      {"view_get_xport", "view_set_xport", -1},    {"view_get_yport", "view_set_yport", -1},
      {"view_get_wport", "view_set_wport", -1},    {"view_get_hport", "view_set_hport", -1},
      {"view_get_surface_id", "view_set_surface_id", -1},
  };
  ASSERT_EQ(g_RunRoom, nullptr);
  for (const Property& p : properties) {
    EXPECT_EQ(Call(p.getter, {Num(2)}).val, p.none) << p.getter;
    EXPECT_EQ(RValue_Kind(Call(p.setter, {Num(2), Num(5)})), VALUE_UNDEFINED) << p.setter;  // writes nothing
  }

  RoomWithInstance(640, 480, 0, 0);
  for (const Property& p : properties) {
    const bool visible = std::strcmp(p.setter, "view_set_visible") == 0;
    // Integer properties round halves to even; the visible flag is the rounded value above 0.5.
    Call(p.setter, {Num(3), Num(visible ? 0.6 : 12.5)});
    EXPECT_EQ(Call(p.getter, {Num(3)}).val, visible ? 1.0 : 12.0) << p.getter;
    Call(p.setter, {Num(3), Num(visible ? 0.4 : 13.5)});
    EXPECT_EQ(Call(p.getter, {Num(3)}).val, visible ? 0.0 : 14.0) << p.getter;
    // A view number above 7 (or negative) is view 0.
    Call(p.setter, {Num(0), Num(visible ? 1 : 21)});
    EXPECT_EQ(Call(p.getter, {Num(9)}).val, visible ? 1.0 : 21.0) << p.getter;
    EXPECT_EQ(Call(p.getter, {Num(-1)}).val, visible ? 1.0 : 21.0) << p.getter;
    Call(p.setter, {Num(8), Num(visible ? 0 : 22)});
    EXPECT_EQ(Call(p.getter, {Num(0)}).val, visible ? 0.0 : 22.0) << p.getter;
  }
}

// ---------------------------------------------------------------- cameras of rooms

// Rooms read from game data with views: the template cameras made at load, the
// copies the live rooms draw through, and what room end keeps.
class RoomCameras : public Cameras {
 protected:
  static zrpack::RoomViewDesc View(int32_t x, int32_t y, int32_t w, int32_t h, int32_t follow = -1) {
    zrpack::RoomViewDesc v;
    v.visible = true;
    v.viewX = x, v.viewY = y, v.viewWidth = w, v.viewHeight = h;
    v.borderH = 8, v.borderV = 4, v.speedH = 3, v.speedV = -1;
    v.followObject = follow;
    return v;
  }
  // Room 0 with two views, room 1 (persistent) with one, room 2 without views.
  void LoadRooms() {
    Prepare();
    std::vector<zrpack::RoomDesc> rooms(3);
    rooms[0].name = "hub";
    rooms[0].flags = 1;
    rooms[0].views = {View(0, 0, 320, 180), View(100, 50, 160, 90, 0)};
    rooms[1].name = "arena";
    rooms[1].flags = 1;
    rooms[1].persistent = true;
    rooms[1].views = {View(10, 20, 640, 360)};
    rooms[2].name = "plain";
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddRooms(w, rooms);
    data_ = std::make_unique<GameData>();
    data_->SetImage(w.Build());
    ASSERT_TRUE(data_->PrePass() && data_->LoadGameData()) << data_->LastError();
    std::string error;
    ASSERT_TRUE(Room_ReadChunk(*data_->KeptChunk(GameData_Tag("ROOM")), 15, &error)) << error;
    Room_ReadOrder({0, 1, 2});
  }
  static int32_t LiveCameraCount() {
    int32_t n = 0;
    for (int32_t i = 0; i < g_CM.Capacity(); ++i)
      if (CCamera* c = g_CM.SlotCamera(i)) n += c->roomViewCopy ? 1 : 0;
    return n;
  }
  static int32_t ViewCamera(int32_t view) { return g_RunRoom->m_views[view]->m_cameraId; }
  std::unique_ptr<GameData> data_;
};

TEST_F(RoomCameras, LoadMakesTheDefaultAndOneTemplateCameraPerView) {
  LoadRooms();
  CCamera* def = g_CM.GetCamera(g_DefaultCameraId);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(g_DefaultCameraId, 0) << "the default camera comes first";
  const RoomView* v = Room_Find(0)->m_views[1];
  CCamera* t = g_CM.GetCamera(v->m_cameraId);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->roomViewCopy);
  EXPECT_EQ(t->viewX, 100);
  EXPECT_EQ(t->viewWidth, 160);
  EXPECT_EQ(t->borderX, 8);
  EXPECT_EQ(t->speedX, 3);
  EXPECT_EQ(t->speedY, -1);
  EXPECT_EQ(t->followTarget, 0);
  float view[16];
  t->GetViewMat(view);
  EXPECT_FLOAT_EQ(view[12], -(100 + 80));  // an orthographic look at the rectangle's centre
  EXPECT_EQ(Room_Find(2)->m_views[0]->m_cameraId, -1) << "a view without a record has no camera";
  // Three template cameras after the default one; later cameras go after them.
  EXPECT_EQ(g_CM.FirstFreeSearch(), Room_Find(1)->m_views[0]->m_cameraId);
  EXPECT_GT(g_CM.CreateCamera()->GetID(), g_CM.FirstFreeSearch());
}

TEST_F(RoomCameras, RoomStartClonesTheViewCamerasAndRoomEndDropsThem) {
  LoadRooms();
  const int32_t template0 = Room_Find(0)->m_views[0]->m_cameraId;
  CCamera* tpl = g_CM.GetCamera(template0);
  ASSERT_NE(tpl, nullptr);

  Room_Start(0, true);
  ASSERT_NE(g_RunRoom, nullptr);
  const int32_t live0 = ViewCamera(0), live1 = ViewCamera(1);
  EXPECT_NE(live0, template0) << "the live view draws through a copy";
  CCamera* copy = g_CM.GetCamera(live0);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->roomViewCopy);
  EXPECT_EQ(copy->viewWidth, 320);
  EXPECT_EQ(std::memcmp(copy->viewMat, tpl->viewMat, sizeof copy->viewMat), 0);
  EXPECT_EQ(LiveCameraCount(), 2);
  ASSERT_NE(g_CM.ScriptInstance(), nullptr) << "camera scripts have their instance";
  EXPECT_EQ(g_CM.ScriptInstance()->m_id, 0);
  // A script moving the live camera leaves the template alone.
  copy->viewX = 77;
  EXPECT_EQ(tpl->viewX, 0);

  // Room end destroys the copies of a room that is not persistent.
  Room_End(false);
  EXPECT_EQ(g_CM.GetCamera(live0), nullptr);
  EXPECT_EQ(g_CM.GetCamera(live1), nullptr);
  EXPECT_EQ(LiveCameraCount(), 0);
  EXPECT_NE(g_CM.GetCamera(template0), nullptr) << "templates stay";
  EXPECT_EQ(g_CM.ScriptInstance(), nullptr);

  // A persistent room keeps its copies for its return, with their state.
  Room_Start(1, false);
  const int32_t arena = ViewCamera(0);
  g_CM.GetCamera(arena)->viewX = 55;
  Room_End(false);
  ASSERT_NE(g_CM.GetCamera(arena), nullptr);
  EXPECT_TRUE(g_CM.GetCamera(arena)->keepWithRoom);
  Room_Start(1, false);
  EXPECT_EQ(ViewCamera(0), arena);
  EXPECT_EQ(g_CM.GetCamera(arena)->viewX, 55);
  Room_End(false);

  // Entering the first room again makes new copies from the unchanged templates.
  Room_Start(0, false);
  EXPECT_EQ(g_CM.GetCamera(ViewCamera(0))->viewX, 0);
}

TEST_F(RoomCameras, OutsideViewEventsFollowTheViewsCameras) {
  CObject* o = Obj(0, "watcher");
  On(o, kEventOther, kOtherOutsideView0, "outside view 0");
  On(o, kEventOther, kOtherOutsideView0 + 1, "outside view 1");
  On(o, kEventOther, kOtherBoundaryView0, "boundary view 0");
  LoadRooms();
  Room_Start(0, true);
  CInstance* a = g_RunRoom->AddNewInstance(10, 10, 0);    // in view 0 only
  CInstance* b = g_RunRoom->AddNewInstance(400, 10, 0);   // in no view
  CInstance* c = g_RunRoom->AddNewInstance(150, 100, 0);  // in both
  UpdateActiveLists();
  worldtest::g_Trace.clear();
  HandleOther();
  // Every step while outside; a position decides for instances without a sprite,
  // which never cross a boundary.
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"watcher:outside view 0", "watcher:outside view 1",
                                                "watcher:outside view 1"}));
  (void)a, (void)b, (void)c;
  worldtest::g_Trace.clear();
  HandleOther();
  EXPECT_EQ(worldtest::g_Trace.size(), 3u);

  // The view's live camera moves to (0, 0, 160, 90): a is inside view 1 now, c below it.
  CCamera* camera1 = g_CM.GetCamera(ViewCamera(1));
  camera1->viewX = 0;
  camera1->viewY = 0;
  worldtest::g_Trace.clear();
  HandleOther();
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"watcher:outside view 0", "watcher:outside view 1",
                                                "watcher:outside view 1"}));

  // Turned by 90 degrees around its centre (80, 45), view 1 covers x 35..125, y -35..125.
  camera1->viewAngle = 90;
  b->m_x = 120, b->m_y = 110;  // inside the turned view and view 0
  worldtest::g_Trace.clear();
  HandleOther();
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"watcher:outside view 1", "watcher:outside view 1"}))
      << "a (10, 10) and c (150, 100) lie outside the turned view; b inside both";

  // Views off: no view events at all.
  g_RunRoom->m_enableViews = false;
  worldtest::g_Trace.clear();
  HandleOther();
  EXPECT_TRUE(worldtest::g_Trace.empty());
}

TEST_F(RoomCameras, BoxesCrossTheBoundaryOfATurnedView) {
  CObject* o = Obj(0, "box");
  On(o, kEventOther, kOtherOutsideView0, "outside view 0");
  On(o, kEventOther, kOtherBoundaryView0, "boundary view 0");
  LoadRooms();
  Room_Start(0, true);
  // A 10 x 10 sprite with its origin at its centre.
  InstanceSpriteInfo box;
  box.width = box.height = 10;
  box.xorigin = box.yorigin = 5;
  box.frameCount = 1;
  box.bboxRight = box.bboxBottom = 9;
  spritetest::PlaceSprite(0, box);
  struct Case {
    float x, y;
    std::vector<std::string> events;
  };
  // View 0 shows (0, 0)-(320, 180).
  const Case cases[] = {
      {100, 100, {}},                                  // wholly inside
      {318, 100, {"box:boundary view 0"}},             // across the right edge
      {400, 100, {"box:outside view 0"}},              // wholly outside
  };
  for (const Case& c : cases) {
    CInstance* i = g_RunRoom->AddNewInstance(c.x, c.y, 0);
    i->m_spriteIndex = 0;
    i->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    UpdateActiveLists();
    worldtest::g_Trace.clear();
    HandleOther();
    EXPECT_EQ(worldtest::g_Trace, c.events) << c.x << "," << c.y;
    g_RunRoom->DeleteInstance(i, true, true, true);
    UpdateActiveLists();
  }
  // Turned by 90 degrees around its centre (160, 90), view 0 covers x 70..250, y -70..250:
  // a box at (318, 100) is now wholly outside, one at (250, 100) crosses the edge.
  g_CM.GetCamera(ViewCamera(0))->viewAngle = 90;
  const Case turned[] = {{318, 100, {"box:outside view 0"}}, {250, 100, {"box:boundary view 0"}}, {160, 240, {}}};
  for (const Case& c : turned) {
    CInstance* i = g_RunRoom->AddNewInstance(c.x, c.y, 0);
    i->m_spriteIndex = 0;
    i->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    UpdateActiveLists();
    worldtest::g_Trace.clear();
    HandleOther();
    EXPECT_EQ(worldtest::g_Trace, c.events) << "turned " << c.x << "," << c.y;
    g_RunRoom->DeleteInstance(i, true, true, true);
    UpdateActiveLists();
  }
  Sprite_Delete(0);
}

}  // namespace
