// Surfaces: ids, formats, resizing, the target stack with its saved viewport and
// camera, drawing into a surface and reading it back, depth in surfaces.
#include <cstring>
#include <functional>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/test_values.h"

namespace {

using rtest::RGBA;

// Starts each test with no textures, no cameras and depth buffers enabled for surfaces, and turns
// script errors into exceptions that ErrorOf can read.
class Surfaces : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
    savedError_ = g_pErrorShowOrThrow;
    // The hook is a global, so the previous one is kept and put back in TearDown.
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    GR_Texture_ClearTable();
    g_CM.Clear();
    g_DefaultCameraId = -1;
    g_SurfaceDepthEnabled = true;
  }
  // A test that stops at a failed ASSERT may leave targets set and quads queued. The stack is
  // emptied and the batch flushed first, while the textures they use still exist.
  void TearDown() override {
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    GR_D3D_FlushBatch();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    g_CM.Clear();
    g_pErrorShowOrThrow = savedError_;
    RendererTest::TearDown();
  }
  // Gives the message of the script error raised by f, "?" for any other exception and an empty
  // string when nothing was thrown, so a missing error and a wrong one look different in a
  // failure.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    } catch (...) {
      return "?";
    }
    return "";
  }
  // Reads tightly packed rows, one uint32_t a pixel, so pixel (x, y) of the rectangle is px[y * w
  // + x]. The filler value makes pixels that ReadRect leaves unwritten stand out.
  std::vector<uint32_t> Read(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    std::vector<uint32_t> px(size_t(w) * h, 0xDEADBEEF);
    EXPECT_TRUE(GR_Surface_ReadRect(id, x, y, w, h, reinterpret_cast<uint8_t*>(px.data())));
    return px;
  }
  TErrorShowOrThrow savedError_ = nullptr;
};

TEST_F(Surfaces, IdsCountUpAndAreNeverReused) {
  const int32_t a = GR_Surface_Create(8, 8, -1, 6);
  const int32_t b = GR_Surface_Create(8, 8, -1, 6);
  EXPECT_GE(a, 0);
  EXPECT_EQ(b, a + 1);
  GR_Surface_Free(a, false);
  EXPECT_FALSE(GR_Surface_Exists(a));
  // The id of a is free by now, yet the next surface gets b + 1, so a stale id held by a script
  // cannot come to mean a newer surface.
  EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), b + 1);
  EXPECT_EQ(GR_Surface_GetWidth(a), -1);
  EXPECT_EQ(GR_Surface_GetWidth(b), 8);
  EXPECT_TRUE(GR_Surface_HasDepth(b));
  // The third argument is -1 for a new id; another value names the surface to create again.
  EXPECT_EQ(GR_Surface_Create(8, 8, 99, 6), -1);  // recreation of a surface that does not exist
  EXPECT_EQ(GR_Surface_Create(0, 8, -1, 6), -1);  // a failed creation leaves nothing
  // Two remain: b and the one created after a was freed. Neither failed call added an entry.
  EXPECT_EQ(GR_Surface_Count(), 2);
}

TEST_F(Surfaces, ApplicationSurfaceIsFreedOnlyByForce) {
  const int32_t id = GR_Surface_Create(4, 4, -1, 6);
  g_ApplicationSurface = id;
  // Resizing the application surface also updates the global application size, which a resize of
  // the surface alone would leave behind.
  ASSERT_TRUE(GR_Surface_Resize(id, 16, 12));
  EXPECT_EQ(g_ApplicationWidth, 16);
  EXPECT_EQ(GR_Surface_GetHeight(id), 12);
  // Without force the call is silently ignored for the application surface.
  GR_Surface_Free(id, false);
  EXPECT_TRUE(GR_Surface_Exists(id));
  GR_Surface_Free(id, true);
  EXPECT_FALSE(GR_Surface_Exists(id));
  // The global outlives the test. Left set, it would shield whichever later surface got the same
  // id from an unforced free.
  g_ApplicationSurface = kApplicationSurfaceNone;
}

TEST_F(Surfaces, FormatsNamesAndSizes) {
  struct Row {
    uint32_t code;
    const char* name;
    int32_t bytes;
    bool valid;
  };
  const Row rows[] = {{6, "surface_rgba8unorm", 4, true},   {8, "surface_unknown", 4, false},
                      {9, "surface_r16float", 2, true},     {10, "surface_r32float", 4, true},
                      {11, "surface_rgba4unorm", 2, true},  {12, "surface_r8unorm", 1, true},
                      {13, "surface_rg8unorm", 2, true},    {14, "surface_rgba16float", 8, true},
                      {15, "surface_rgba32float", 16, true}, {7, "surface_unknown", 1, false}};
  // A pixel size comes back even for codes that are not valid: 8 gives 4 and 7 gives 1. Validity
  // therefore has to be asked of GR_Surface_IsValidFormat and can't be inferred from the size.
  for (const Row& r : rows) {
    EXPECT_STREQ(GR_Surface_FormatName(r.code), r.name);
    EXPECT_EQ(GR_Surface_FormatPixelSize(r.code), r.bytes) << r.code;
    EXPECT_EQ(GR_Surface_IsValidFormat(r.code), r.valid) << r.code;
  }
  const int32_t s = GR_Surface_Create(4, 4, -1, 10);
  EXPECT_EQ(GR_Surface_GetFormat(s), 10u);
  ASSERT_TRUE(GR_Surface_Resize(s, 6, 5));
  EXPECT_EQ(GR_Surface_GetFormat(s), 6u);  // a resized surface is always RGBA8
  EXPECT_EQ(GR_Surface_GetWidth(s), 6);
  EXPECT_EQ(GR_Surface_GetHeight(s), 5);
}

TEST_F(Surfaces, DrawingGoesIntoTheTargetAndResetRestoresTheFrame) {
  GR_Draw_Clear(RGBA(0, 0, 0));
  const int32_t s = GR_Surface_Create(8, 8, -1, 6);
  // Sets the viewport that SetTarget will save, so the width expected after the reset is known.
  GR_D3D_SetViewPort(0, 0, kWidth, kHeight);
  // With -1 for the depth surface the target uses its own depth buffer, which is why
  // GetTargetDepth returns s as well.
  ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
  EXPECT_EQ(GR_Surface_GetTarget(), s);
  EXPECT_EQ(GR_Surface_GetTargetDepth(), s);
  EXPECT_EQ(GR_D3D_GetViewPort().width, 8u);
  GR_Draw_Clear(RGBA(0, 0, 255));
  // Draw colours keep red in the low byte, so 0x0000FF is red and 0xFF0000 would be blue.
  GR_Draw_SetColor(0x0000FF);  // red
  // The last argument asks for an outline; false fills, so the inner pixel (3, 3) is red too.
  GR_Draw_Rectangle(2, 2, 5, 5, false);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(GR_Surface_GetTarget(), -1);
  EXPECT_EQ(GR_D3D_GetViewPort().width, kWidth);

  const std::vector<uint32_t> px = Read(s, 0, 0, 8, 8);
  EXPECT_EQ(px[0], RGBA(0, 0, 255));
  EXPECT_EQ(px[3 * 8 + 3], RGBA(255, 0, 0));
  // The frame target did not see the drawing.
  const std::vector<uint32_t> frame = Pixels();
  EXPECT_EQ(At(frame, 3, 3), RGBA(0, 0, 0));
  // Drawn back at (10, 10) on the frame.
  GR_Surface_Draw(s, 10, 10);
  const std::vector<uint32_t> after = Pixels();
  // Surface pixel (3, 3) lands at 10 + 3 = 13 on both axes, and its corner (0, 0) at (10, 10).
  EXPECT_EQ(At(after, 13, 13), RGBA(255, 0, 0));
  EXPECT_EQ(At(after, 10, 10), RGBA(0, 0, 255));
}

TEST_F(Surfaces, TwoSurfacesTradeTheirImagesOnlyWhenAlike) {
  GR_Draw_Clear(RGBA(0, 0, 0));
  GR_D3D_SetViewPort(0, 0, kWidth, kHeight);
  // Makes a surface cleared to one colour and leaves the frame as the target again, so calls can
  // follow one another.
  auto filled = [&](int32_t w, int32_t h, uint32_t format, uint32_t colour) {
    const int32_t s = GR_Surface_Create(w, h, -1, format);
    EXPECT_TRUE(GR_Surface_SetTarget(0, s, -1));
    GR_Draw_Clear(colour);
    GR_Surface_ResetTarget();
    return s;
  };
  auto handle = [](int32_t s) { return GR_Texture_GetHandle(GR_Surface_GetTexture(s)); };
  const uint32_t red = RGBA(255, 0, 0), green = RGBA(0, 255, 0);
  const int32_t a = filled(8, 8, 6, red), b = filled(8, 8, 6, green);
  // Refused: nothing changes hands.
  struct Refusal {
    const char* what;
    int32_t other;
  };
  // Each row breaks one condition against a, which is 8 by 8 in format 6: the height, the format,
  // or being a different texture.
  const Refusal refusals[] = {
      {"another size", filled(8, 4, 6, green)},
      {"another format", filled(8, 8, 10, 0)},
      {"the same texture", a},
  };
  for (const Refusal& r : refusals) {
    EXPECT_FALSE(GR_D3D_SwapImages(handle(a), handle(r.other))) << r.what;
    EXPECT_EQ(Read(a, 0, 0, 8, 8), std::vector<uint32_t>(64, red)) << r.what;
  }
  EXPECT_FALSE(GR_D3D_SwapImages(handle(a), nullptr));

  // a drawn on the frame: its stage keeps the texture, whose image then changes
  // under it.
  GR_Surface_Draw(a, 0, 0);
  // Submits the first quad while a still holds the red image; the trade must not change what was
  // already drawn.
  GR_D3D_FlushBatch();
  // From here a is green and b is red. The handles stay with their surfaces and only the images
  // behind them move.
  ASSERT_TRUE(GR_D3D_SwapImages(handle(a), handle(b)));
  GR_Surface_Draw(a, 20, 0);
  const std::vector<uint32_t> frame = Pixels();
  EXPECT_EQ(At(frame, 1, 1), red) << "drawn before the trade";
  EXPECT_EQ(At(frame, 21, 1), green) << "drawn after it";
  EXPECT_EQ(Read(b, 0, 0, 8, 8), std::vector<uint32_t>(64, red));
  // a the bound target while the two trade back: what is drawn next lands in
  // a's new image, and b keeps a's old one untouched.
  ASSERT_TRUE(GR_Surface_SetTarget(0, a, -1));
  // This second trade returns red to a and green to b while a is bound, so the target has to
  // follow the new image. If it kept the old one, the blue rectangle would turn up in b.
  ASSERT_TRUE(GR_D3D_SwapImages(handle(a), handle(b)));
  GR_Draw_SetColor(0xFF0000);  // blue
  GR_Draw_Rectangle(2, 2, 3, 3, false);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  const std::vector<uint32_t> pa = Read(a, 0, 0, 8, 8);
  EXPECT_EQ(pa[0], red);
  EXPECT_EQ(pa[2 * 8 + 2], RGBA(0, 0, 255));
  EXPECT_EQ(Read(b, 0, 0, 8, 8), std::vector<uint32_t>(64, green));
}

TEST_F(Surfaces, ReadOutsideTheSurfaceIsZero) {
  const int32_t s = GR_Surface_Create(4, 4, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
  GR_Draw_Clear(RGBA(0, 255, 0));
  GR_Surface_ResetTarget();
  // Columns 2 to 5 are asked for and the surface has 0 to 3, so each row holds two green pixels
  // and then two zeros.
  const std::vector<uint32_t> px = Read(s, 2, 1, 4, 2);  // two columns hang over the right edge
  EXPECT_EQ(px[0], RGBA(0, 255, 0));
  EXPECT_EQ(px[1], RGBA(0, 255, 0));
  EXPECT_EQ(px[2], 0u);
  EXPECT_EQ(px[3], 0u);
  // A rectangle wholly outside still succeeds, as Read itself checks, and is all zero.
  EXPECT_EQ(Read(s, 10, 10, 2, 2), std::vector<uint32_t>(4, 0u));
  const int32_t f = GR_Surface_Create(4, 4, -1, 10);
  uint8_t buf[16];
  // Reading back is refused for formats other than RGBA8, with a console message and no script
  // error.
  EXPECT_FALSE(GR_Surface_ReadRect(f, 0, 0, 1, 1, buf));
  EXPECT_NE(Console().find("can't add surface with format surface_r32float, must be surface_rgba8unorm"),
            std::string::npos);
}

TEST_F(Surfaces, ResetGivesTheActiveCameraItsExactMatrices) {
  CCamera* cam = g_CM.CreateCamera();
  cam->viewX = 10;
  cam->viewY = 20;
  cam->viewWidth = 64;
  cam->viewHeight = 48;
  cam->viewAngle = 30;
  // The fields above were written directly, and the matrices follow them only once RebuildView has
  // run.
  cam->RebuildView();
  g_CM.SetActiveCamera(cam->GetID());
  float view[16], proj[16];
  cam->GetViewMat(view);
  cam->GetProjMat(proj);

  const int32_t s = GR_Surface_Create(8, 8, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
  EXPECT_NE(g_CM.GetActiveCamera(), cam);  // drawing into the surface uses another camera
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(g_CM.GetActiveCamera(), cam);
  // Compared bit for bit, so a view worked out again with even a small rounding difference would
  // fail.
  EXPECT_EQ(std::memcmp(cam->viewMat, view, sizeof view), 0);
  EXPECT_EQ(std::memcmp(cam->projMat, proj, sizeof proj), 0);
  float device[16];
  GR_D3D_GetMatrix(kMatrixView, device);
  EXPECT_EQ(std::memcmp(device, view, sizeof view), 0);
}

// What a camera sends the device (the five device matrices, the view rectangle and
// bounds, the frustum) is the same whether its matrices were worked out anew or
// came back from a pair it kept, and whether the device already held some of them.
TEST_F(Surfaces, ACameraAppliedFromAKeptPairSendsWhatAFreshOneSends) {
  struct Sent {
    float m[kDeviceMatrixCount][16];
    float planes[24];
    GR_D3D_ViewRectangle rect;
    GR_D3D_Bounds bounds;
  };
  auto sent = [] {
    Sent out;
    std::memset(static_cast<void*>(&out), 0, sizeof out);  // padding too: compared whole below
    for (int32_t id = 0; id < kDeviceMatrixCount; ++id) GR_D3D_GetMatrix(id, out.m[id]);
    std::memcpy(out.planes, GR_D3D_GetFrustumPlanes(), sizeof out.planes);
    out.rect = GR_D3D_ViewRect;
    out.bounds = GR_D3D_ViewBounds;
    // The products and the frustum are those of the three matrices held.
    float wv[16], wvp[16], vp[16], planes[24];
    // The products must be formed in the same order as the device forms them: (world * view) *
    // projection. Float multiplication is not associative, so world * (view * projection) could
    // differ in the last bits and fail the memcmp.
    Matrix_Multiply(wv, out.m[kMatrixWorld], out.m[kMatrixView]);
    Matrix_Multiply(wvp, wv, out.m[kMatrixProjection]);
    Matrix_Multiply(vp, out.m[kMatrixView], out.m[kMatrixProjection]);
    GR_D3D_ExtractFrustumPlanes(planes, vp);
    EXPECT_EQ(std::memcmp(wv, out.m[kMatrixWorldView], sizeof wv), 0);
    EXPECT_EQ(std::memcmp(wvp, out.m[kMatrixWorldViewProjection], sizeof wvp), 0);
    EXPECT_EQ(std::memcmp(planes, out.planes, sizeof planes), 0);
    return out;
  };
  // A byte comparison is stricter than ==: 0.0 and -0.0 count as different.
  auto same = [](const Sent& a, const Sent& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  struct Rect {
    float x, y, w, h, angle;
  };
  const Rect rects[] = {{0, 0, 64, 48, 0}, {10, 20, 32, 32, 30}, {-5, 7, 640, 360, 0}};
  CCamera* kept = g_CM.CreateCamera();
  CCamera* fresh = g_CM.CreateCamera();
  // Only writes the fields; RebuildView has to follow before the camera is applied.
  auto place = [](CCamera* c, const Rect& r) {
    c->viewX = r.x, c->viewY = r.y, c->viewWidth = r.w, c->viewHeight = r.h, c->viewAngle = r.angle;
  };
  // Fresh: the two setters in turn, which keep nothing.
  auto applyFresh = [&](const CCamera* from) {
    // Copies the matrices as they stand, so both cameras start from identical input and only the
    // way they reach the device differs.
    fresh->SetViewMat(from->viewMat);
    fresh->SetProjMat(from->projMat);
    fresh->ApplyMatrices();
    return sent();
  };
  // 0, 1, 0, 1 goes back to rectangles used shortly before, 2, 2 and 1, 1 repeat the one just
  // applied, and the rest moves among all three.
  const int order[] = {0, 1, 0, 1, 2, 2, 0, 2, 1, 1};
  for (int i : order) {
    place(kept, rects[i]);
    kept->RebuildView();
    kept->ApplyMatrices();
    const Sent got = sent();
    EXPECT_TRUE(same(got, applyFresh(kept))) << i;
  }
  // A field written directly between two applies is what the device is told of.
  place(kept, rects[1]);
  kept->RebuildView();
  kept->ApplyMatrices();
  // Changes the inverse alone, with no RebuildView, so a camera that skipped sending because its
  // view matrix was unchanged would be caught.
  kept->invViewMat[12] += 3;
  kept->ApplyMatrices();
  const Sent got = sent();
  fresh->SetViewMat(kept->viewMat);
  fresh->SetProjMat(kept->projMat);
  // Copied after the setters so that nothing they store can replace the edited inverse.
  std::memcpy(fresh->invViewMat, kept->invViewMat, sizeof fresh->invViewMat);
  fresh->ApplyMatrices();
  EXPECT_TRUE(same(got, sent()));
  // The rectangle starts at 10 and is 32 wide, so its centre is 10 + 16 = 26 and the expected x is
  // 13.
  EXPECT_NEAR(GR_D3D_ViewRect.x, 26 + 3 - 16, 1e-3);  // the written inverse's x (the centre, 26, moved) less half the width
}

TEST_F(Surfaces, DestroyedSavedCameraRebuildsFromTheSavedRectangle) {
  CCamera* cam = g_CM.CreateCamera();
  cam->viewX = 100;
  cam->viewY = 0;
  cam->viewWidth = 64;
  cam->viewHeight = 48;
  cam->RebuildView();
  g_CM.SetActiveCamera(cam->GetID());
  const int32_t s = GR_Surface_Create(8, 8, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
  // The saved camera is gone before the reset, so its id is no longer enough: the stack entry must
  // hold the view rectangle as well, from which the reset sets up an active camera.
  g_CM.DestroyCamera(cam->GetID());
  ASSERT_TRUE(GR_Surface_ResetTarget());
  CCamera* active = g_CM.GetActiveCamera();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->viewX, 100);
  EXPECT_EQ(active->viewWidth, 64);
}

TEST_F(Surfaces, StackHoldsSeventeenFrames) {
  const int32_t s = GR_Surface_Create(4, 4, -1, 6);
  // The same surface may be pushed repeatedly; each call takes its own stack entry.
  for (int i = 0; i < kSurfaceStackMax; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1)) << i;
  EXPECT_EQ(GR_Surface_StackDepth(), 17);
  EXPECT_EQ(ErrorOf([&] { GR_Surface_SetTarget(0, s, -1); }),
            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  // All 17 resets succeed and the next one raises an error, so the refused push took no entry.
  for (int i = 0; i < kSurfaceStackMax; ++i) ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(ErrorOf([&] { GR_Surface_ResetTarget(); }),
            "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
}

TEST_F(Surfaces, ErrorsAndSoftFailures) {
  const int32_t s = GR_Surface_Create(4, 4, -1, 6);
  EXPECT_EQ(ErrorOf([&] { GR_Surface_SetTarget(0, 77, -1); }), "Trying to set a surface target that does not exist.");
  EXPECT_EQ(ErrorOf([&] { GR_Surface_SetTarget(0, s, 77); }),
            "Trying to use a depth buffer of a surface target that does not exist.");
  // A stage out of range is a soft failure: false and a console line, where an unknown surface id
  // raises a script error.
  EXPECT_FALSE(GR_Surface_SetTarget(4, s, -1));
  EXPECT_NE(Console().find("surface_set_target failing as stage not valid 4 0"), std::string::npos);
  EXPECT_EQ(GR_Surface_GetTargetExt(4), -1);
  EXPECT_EQ(GR_Surface_GetTargetExt(-1), -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
  EXPECT_EQ(ErrorOf([&] { GR_Surface_Resize(s, 8, 8); }),
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
            "surface stack.");
  // Freeing the current target pops the stack first.
  GR_Surface_Free(s, false);
  // Zero also shows that the failed SetTarget calls above pushed nothing, since only one push
  // succeeded and the free popped it.
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  EXPECT_EQ(GR_Surface_GetTarget(), -1);
  EXPECT_EQ(ErrorOf([&] { GR_Surface_DrawPart(s, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1); }),
            "Trying to use non-existing surface.");
}

TEST_F(Surfaces, DepthTestsInsideASurface) {
  const int32_t s = GR_Surface_Create(8, 8, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
  GR_Draw_Clear(RGBA(0, 0, 0));
  // Submits what is queued before the depth states change, so it is drawn under the old ones.
  GR_D3D_FlushBatch();
  g_RenderStateManager.SetRenderState(eRS_DepthEnable, 1);
  g_RenderStateManager.SetRenderState(eRS_DepthWriteEnable, 1);
  // Near red first, then a far green over it: the green loses the depth test.
  g_DrawState.depth = 100;
  GR_Draw_SetColor(0x0000FF);
  GR_Draw_Rectangle(0, 0, 7, 7, false);
  g_DrawState.depth = 200;
  GR_Draw_SetColor(0x00FF00);
  GR_Draw_Rectangle(0, 0, 7, 7, false);
  // Both rectangles must reach the device while depth testing is still on. Flushed after the
  // states are switched off, the later green one would cover the red.
  GR_D3D_FlushBatch();
  g_RenderStateManager.SetRenderState(eRS_DepthEnable, 0);
  g_RenderStateManager.SetRenderState(eRS_DepthWriteEnable, 0);
  g_DrawState.depth = 0;
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(Read(s, 4, 4, 1, 1)[0], RGBA(255, 0, 0));
}

}  // namespace

// ---------------------------------------------------------------- texture stages

namespace {

// Calls a script function by name as a script would. A first miss registers the texture functions
// and the lookup is then repeated, so the tests don't depend on which of them runs first.
RValue CallBuiltin(const char* name, std::vector<RValue> args) {
  int32_t id = -1;
  if (!Function_Find(name, &id)) Shader_RegisterTextureFunctions();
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

TEST_F(Surfaces, TextureStagesAndTexelSizes) {
  const uint32_t px[8] = {};
  const int32_t page = GR_Texture_CreateFromMemory(4, 2, px, sizeof px, 6);
  ASSERT_GE(page, 0);
  // The page is 4 by 2, so a texel is 1/4 wide and 1/2 high. Without a page the answer is 1.
  EXPECT_DOUBLE_EQ(CallBuiltin("texture_get_texel_width", {test_common::Real(page)}).val, 0.25);
  EXPECT_DOUBLE_EQ(CallBuiltin("texture_get_texel_height", {test_common::Real(page)}).val, 0.5);
  EXPECT_DOUBLE_EQ(CallBuiltin("texture_get_texel_width", {test_common::Real(-1)}).val, 1.0);
  CallBuiltin("texture_set_stage", {test_common::Real(1), test_common::Real(page)});
  EXPECT_EQ(GR_D3D_GetStageTexture(1), GR_Texture_GetHandle(page));
  CallBuiltin("texture_set_stage", {test_common::Real(1), test_common::Real(-1)});
  EXPECT_EQ(GR_D3D_GetStageTexture(1), nullptr);
  // A page number whose page is not ready unbinds the stage as well.
  CallBuiltin("texture_set_stage", {test_common::Real(1), test_common::Real(page)});
  // The page is bound again just before this, so a null stage afterwards comes from the call below
  // and not from the earlier unbinding.
  TexturePage* p = GR_Texture_Lookup(page);
  Texture* own = p->texture;
  p->texture = nullptr;  // as while its load is pending
  CallBuiltin("texture_set_stage", {test_common::Real(1), test_common::Real(page)});
  // The results are taken while the page has no texture, and the pointer is put back before the
  // stage is checked, so the page owns its texture again for TearDown to free.
  Texture* bound = GR_D3D_GetStageTexture(1);
  EXPECT_DOUBLE_EQ(CallBuiltin("texture_get_texel_width", {test_common::Real(page)}).val, 1.0);
  p->texture = own;
  EXPECT_EQ(bound, nullptr);
}

}  // namespace
