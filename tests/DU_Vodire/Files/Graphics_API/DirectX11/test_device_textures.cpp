// Device textures: creation, copies, mipmaps, binding and the render-target stack.
#include "DU_Vodire/Platform/MemoryManager.h"
#include "renderer_fixture.h"

namespace {

using rtest::RendererTest;
using rtest::RGBA;

// A 3 x 2 source in a 4 x 4 texture gets one more column and one more row, copies of its last
// ones: 1 2 3 becomes 1 2 3 3, and 4 5 6 6 is written twice. Row 3 is left alone.
TEST_F(RendererTest, CopySurfaceExtendsTheEdgesOfASmallerBlock) {
  Texture* t = GR_D3D_CreateTexture(4, 4, 0, 0, kTexFmtRGBA8);
  uint32_t* mem = reinterpret_cast<uint32_t*>(t->memory);
  // The fill marks what the copy must not touch; without it a write into row 3 could pass unseen.
  for (int i = 0; i < 16; ++i) mem[i] = 0xEEEEEEEEu;
  const uint32_t src[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  ASSERT_TRUE(Graphics::CopySurface(t, 3, 2, src, sizeof src, kTexFmtRGBA8));
  const uint32_t want[16] = {1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mem[i], want[i]) << i;
  // Too little data or another format: refused with the console message.
  EXPECT_FALSE(Graphics::CopySurface(t, 3, 2, src, 20, kTexFmtRGBA8));
  // The 24 bytes are just enough for 3 * 2 pixels of 4, so here it is the format alone that is
  // refused.
  EXPECT_FALSE(Graphics::CopySurface(t, 3, 2, src, sizeof src, kTexFmtR8));
  EXPECT_NE(Console().find("source buffer does not have enough data"), std::string::npos);
  EXPECT_NE(Console().find("does not match format of destination texture"), std::string::npos);
  GR_D3D_FreeTexture(t);
}

TEST_F(RendererTest, CpuMipmapsAverageRoundingDown) {
  uint32_t row[10];
  // Green gives each pair an odd sum, such as 255 + 254 = 509, whose half must come out as 254 and
  // not 255. Red ends at 9 * 25 = 225, so it stays within its byte.
  for (uint32_t i = 0; i < 10; ++i) row[i] = RGBA(i * 25, 255 - i, 1 + (i & 1), 255);
  Texture* t = GR_D3D_CreateTextureFromPixels(row, sizeof row, 10, 1, nullptr, kTexFmtRGBA8);
  GR_D3D_PrepareTexture(t, false, 1);
  ASSERT_NE(t->device, nullptr);
  EXPECT_EQ(t->device->desc.mipLevels, 4u);  // 10x1, 5x1, 2x1, 1x1
  EXPECT_NE(t->flags & kTexHasMips, 0u);
  // Level 1 read back: each pixel the rounded-down mean of two.
  gpu::Texture2DDesc d = t->device->desc;
  // The description is taken from the texture itself so that the format matches for the copy; only
  // the size, levels and access change. Level 1 of a 10 x 1 texture is 5 x 1.
  d.width = 5;
  d.mipLevels = 1;
  // As in Direct3D 11, a staging texture takes no bind flags and has to ask for CPU read access
  // before it can be mapped.
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = gpu::kCpuAccessRead;
  gpu::Texture2D* staging = nullptr;
  ASSERT_EQ(GR_D3D_Device->CreateTexture2D(&d, nullptr, &staging), gpu::kOk);
  gpu::Box box;
  box.right = 5;
  box.bottom = 1;
  GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, 0, 0, t->device->texture, 1, &box);
  gpu::MappedSubresource m;
  ASSERT_EQ(GR_D3D_Context->Map(staging, 0, gpu::MapType::Read, 0, &m), gpu::kOk);
  const uint8_t* level1 = static_cast<uint8_t*>(m.data);
  for (uint32_t i = 0; i < 5; ++i) {
    const uint8_t* a = reinterpret_cast<uint8_t*>(&row[2 * i]);
    const uint8_t* b = reinterpret_cast<uint8_t*>(&row[2 * i + 1]);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(level1[i * 4 + c], (a[c] + b[c]) / 2) << i << "/" << c;
  }
  GR_D3D_Context->Unmap(staging, 0);
  staging->Release();
  // Mip mode 0 rebuilds it without levels.
  GR_D3D_PrepareTexture(t, false, 0);
  EXPECT_EQ(t->device->desc.mipLevels, 1u);
  GR_D3D_FreeTexture(t);
}

TEST_F(RendererTest, ATextureTooLargeForTheDeviceStaysNotResident) {
  std::string box;
  // The hook's lambda captures nothing, so it reaches the local string through this static
  // pointer, which is assigned anew on each run.
  static std::string* shown;
  shown = &box;
  auto saved = g_GR_D3D_ShowMessageBox;
  g_GR_D3D_ShowMessageBox = [](const char* text) { *shown += text; };
  // A render target has no CPU pixels, so raising the width afterwards leaves no buffer of another
  // size behind.
  Texture* t = GR_D3D_CreateTexture(16, 16, 0, kTexCreateRenderTarget, kTexFmtRGBA8);
  t->width = 20000;  // as a decoded image would report it
  GR_D3D_PrepareTexture(t, false, 0);
  EXPECT_EQ(t->device, nullptr);
  EXPECT_EQ(box,
            "Attempting to create a texture of size 20000 x 16 in SetupD3DTexture, this is bigger than the maximum "
            "allowable dimension (16384)\n");
  GR_D3D_PrepareTexture(t, false, 0);
  EXPECT_EQ(t->device, nullptr);  // tried again at every use
  // Put back before box goes out of scope, as the hook writes to it through shown.
  g_GR_D3D_ShowMessageBox = saved;
  GR_D3D_FreeTexture(t);
}

TEST_F(RendererTest, CreationClampsAndKeepsWhatItMustNotCopy) {
  // An ordinary texture is cut to the device's limit, so 20000 becomes 16384 where that is the
  // limit. A render target keeps the width asked for.
  Texture* big = GR_D3D_CreateTexture(20000, 8, 3, kTexCreateMips, kTexFmtR8);
  EXPECT_EQ(big->width, GR_D3D_MaxTextureSize);
  EXPECT_EQ(big->mipCount, 3);
  EXPECT_NE(big->flags & kTexMarkedForMips, 0u);
  Texture* target = GR_D3D_CreateTexture(20000, 8, 3, kTexCreateRenderTarget, kTexFmtRGBA8);
  EXPECT_EQ(target->width, 20000u);
  EXPECT_EQ(target->memory, nullptr);
  Texture* depth = GR_D3D_CreateTexture(8, 8, 0, kTexCreateDepth, kTexFmtDepth24S8);
  EXPECT_NE(depth->flags & kTexDepth, 0u);
  EXPECT_EQ(depth->memory, nullptr);
  GR_D3D_FreeTexture(big);
  GR_D3D_FreeTexture(target);
  GR_D3D_FreeTexture(depth);
  // Encoded data of no known kind, and raw pixels that are cut short.
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Both refused blocks are locals, so an image that is turned down must be left to its caller and
  // not freed.
  EXPECT_EQ(GR_D3D_CreateTextureFromImage(junk, sizeof junk, nullptr, true), nullptr);
  // The header asks for 4 x 4 pixels, 64 bytes at 4 each, but only 16 bytes follow it.
  uint8_t raw[16 + 4 * 4] = {'R', 'A', 'W', ' ', 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(GR_D3D_CreateTextureFromImage(raw, sizeof raw, nullptr, true), nullptr);
}

TEST_F(RendererTest, RawImagesDecodeAtFirstUse) {
  // Allocated from MemoryManager because the texture takes the block over and frees it; a local
  // array would not do here.
  uint8_t* raw = static_cast<uint8_t*>(MemoryManager::Alloc(16 + 4 * 4, __FILE__, __LINE__, true));
  const uint8_t header[16] = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(raw, header, 16);
  const uint32_t px[4] = {RGBA(1, 2, 3), RGBA(4, 5, 6), RGBA(7, 8, 9), RGBA(10, 11, 12)};
  std::memcpy(raw + 16, px, 16);
  TextureInfo info;
  // The 32 bytes are 16 of header and four pixels of 4. The info is filled at once, while the
  // device texture waits for the prefetch.
  Texture* t = GR_D3D_CreateTextureFromImage(raw, 32, &info, true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 2u);
  EXPECT_EQ(info.bitsPerPixel, 32u);
  EXPECT_EQ(t->device, nullptr);
  GR_D3D_PrefetchTexture(t);
  EXPECT_NE(t->device, nullptr);
  EXPECT_NE(t->flags & kTexResident, 0u);
  GR_D3D_FlushTexture(t);
  EXPECT_EQ(t->device, nullptr);
  GR_D3D_FreeTexture(t);  // frees the encoded block it owns
}

// The frame target held by a stage when the internal textures go (at shutdown or
// a device reset): the stage falls back to no texture, and never to the white
// texture freed just before it.
TEST_F(RendererTest, FreeingTheInternalTexturesWithTheFrameTargetBoundLeavesNoStaleWhite) {
  ASSERT_NE(GR_D3D_FrameTarget, nullptr);
  GR_D3D_BindTexture(0, GR_D3D_FrameTarget, true);
  // The null check after the rebuild proves something only if the stage really held the frame
  // target before it.
  ASSERT_EQ(g_GR_D3D_StageTextures[0], GR_D3D_FrameTarget);
  GR_D3D_RecreateInternalTextures();
  EXPECT_EQ(g_GR_D3D_StageTextures[0], nullptr);
  ASSERT_NE(GR_D3D_WhiteTexture, nullptr);
  ASSERT_NE(GR_D3D_FrameTarget, nullptr);
  // The new white texture binds and prepares as before.
  GR_D3D_BindTexture(0, nullptr, true);
  EXPECT_NE(GR_D3D_WhiteTexture->device, nullptr);
}

TEST_F(RendererTest, RenderTargetStack) {
  Texture* surface = GR_D3D_CreateTexture(8, 8, 0, kTexCreateRenderTarget, kTexFmtRGBA8);
  int pushes = 0;
  while (GR_D3D_PushRenderTargets()) ++pushes;
  EXPECT_EQ(pushes, 8);  // the ninth push fails at level 8
  // The failed push added no level, so one pop for each push that succeeded brings the top back to
  // 0.
  for (int i = 0; i < 8; ++i) GR_D3D_PopRenderTargets();
  EXPECT_EQ(GR_D3D_RenderTargetTop(), 0);
  // The surface is set on a level of its own, so the pop further down brings the frame target back
  // without setting it again.
  ASSERT_TRUE(GR_D3D_PushRenderTargets());
  ASSERT_TRUE(GR_D3D_SetRenderTarget(0, surface, nullptr));
  EXPECT_FALSE(GR_D3D_SetRenderTarget(4, surface, nullptr));
  // Bound as a target, the surface cannot be sampled; nor freed.
  Console().clear();
  GR_D3D_SetTexture(0, surface);
  EXPECT_EQ(Console(), "Trying to set texture that is also bound as depth buffer - bailing...\n");
  EXPECT_NE(GR_D3D_GetStageTexture(0), surface);
  // Drawing goes to the surface.
  GR_D3D_SetViewPort(0, 0, 8, 8);
  GR_D3D_Clear(RGBA(0, 255, 0), 1, 0, kClearColour);
  GR_D3D_PopRenderTargets();
  GR_D3D_SetViewPort(0, 0, kWidth, kHeight);
  GR_D3D_SetTexture(0, surface);
  EXPECT_EQ(GR_D3D_GetStageTexture(0), surface);
  GR_D3D_SetTexture(0, nullptr);
  GR_D3D_FreeTexture(surface);
  // Freeing the frame target while it is a target raises no script error.
  EXPECT_EQ(GR_D3D_CurrentRenderTargets()->colour[0], GR_D3D_FrameTarget);
  // The slot is emptied rather than given the new frame target, so the test then binds that
  // itself.
  GR_D3D_RecreateFrameTarget();
  EXPECT_EQ(GR_D3D_CurrentRenderTargets()->colour[0], nullptr);
  GR_D3D_SetRenderTarget(0, GR_D3D_FrameTarget, nullptr);
}

TEST_F(RendererTest, TheMaximumSizeFollowsTheFeatureLevel) {
  struct {
    gpu::FeatureLevel level;
    uint32_t size;
  } rows[] = {{gpu::FeatureLevel::L11_1, 16384}, {gpu::FeatureLevel::L11_0, 16384}, {gpu::FeatureLevel::L10_1, 8192},
              {gpu::FeatureLevel::L10_0, 8192},  {gpu::FeatureLevel::L9_3, 4096},   {gpu::FeatureLevel::L9_1, 2048}};
  for (auto& r : rows) {
    GR_D3D_SetMaxTextureSize(r.level);
    EXPECT_EQ(GR_D3D_MaxTextureSize, r.size);
  }
  // The limit is a global that texture creation clamps to; left at the last row's 2048 it would
  // shrink large textures made by later tests.
  GR_D3D_SetMaxTextureSize(gpu::FeatureLevel::L11_0);
}

}  // namespace

namespace {

// Lets the message box hook, which captures nothing, reach the running test's string.
std::string* g_Boxes = nullptr;

TEST_F(RendererTest, ALostDeviceIsReportedOnceAndMadeAgain) {
  std::string boxes;
  g_Boxes = &boxes;
  auto saved = g_GR_D3D_ShowMessageBox;
  g_GR_D3D_ShowMessageBox = [](const char* text) { *g_Boxes += text; };
  Console().clear();
  GR_D3D_Device->SimulateDeviceRemoved();
  Texture* a = GR_D3D_CreateTexture(4, 4, 0, 0, kTexFmtRGBA8);
  Texture* b = GR_D3D_CreateTexture(4, 4, 0, 0, kTexFmtRGBA8);
  // Two textures are prefetched on the removed device, so that a second report would have a cause
  // to appear.
  GR_D3D_PrefetchTexture(a);
  GR_D3D_PrefetchTexture(b);
  EXPECT_TRUE(GR_D3D_DeviceLost);
  // One report, whatever failed after it.
  const std::string all = boxes + Console();
  const size_t first = all.find("Win32 function failed");
  // npos + 1 wraps to 0, so with no report at all the next search would start at the beginning,
  // find nothing and pass; this stops the test first.
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(all.find("Win32 function failed", first + 1), std::string::npos);

  End_Frame(false);
  GR_D3D_RecreateDevice();
  EXPECT_FALSE(GR_D3D_DeviceLost);
  EXPECT_EQ(a->device, nullptr);  // rebuilt at the next use
  // A new device starts with default states, so the ones the manager holds have to be sent again
  // before drawing.
  g_RenderStateManager.ForceApplyAll();
  ASSERT_TRUE(Start_Frame());
  GR_Draw_Clear(RGBA(0, 0, 255));
  GR_Draw_SetColor(0x00FF00);
  GR_Draw_Rectangle(2, 2, 5, 5, false);
  const auto p = Pixels();
  EXPECT_EQ(At(p, 3, 3), RGBA(0, 255, 0));
  EXPECT_EQ(At(p, 10, 10), RGBA(0, 0, 255));
  GR_D3D_FreeTexture(a);
  GR_D3D_FreeTexture(b);
  g_GR_D3D_ShowMessageBox = saved;
}

}  // namespace
