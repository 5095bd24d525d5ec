// Skeleton sprites drawn on the offscreen driver: the test rig (weighted mesh
// body, region head clipped by a concave clipping polygon, region arms) in both
// skins, posed, turned and tinted, compared with a golden image; loading the
// same rig from its files; a skeleton without animations drawn at a time; and
// frames of a skeleton sprite read past its page entries.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/shader_fixture.h"
#include "tests/common/test_values.h"
#include "tools/gamedata/SkeletonWriter.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

using rtest::RGBA;

constexpr float kScale = 0.55f;

class SkeletonDraw : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    GR_D3D_SetInterpolation(false);
    GR_Draw_Clear(RGBA(0, 0, 0));
    m_rig = zrpack::SkeletonTestRig();
    const zrpack::RgbaImage page = zrpack::SkeletonPageImage(m_rig);
    m_page = GR_Texture_CreateFromMemory(page.width, page.height, page.pixels.data(),
                                         static_cast<uint32_t>(page.pixels.size() * 4), 6);
    std::string error;
    m_sprite = Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(m_rig), zrpack::SkeletonAtlas(m_rig), m_page, &error);
    ASSERT_GE(m_sprite, 0) << error;
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    Sprite_FreeAll();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
  // The pixel at a point of the rig's own space (y up from the root) drawn at (rx, ry).
  uint32_t AtRig(const std::vector<uint32_t>& px, float rx, float ry, float lx, float ly) {
    return At(px, static_cast<uint32_t>(rx + lx * kScale), static_cast<uint32_t>(ry - ly * kScale));
  }
  static int Dominant(uint32_t c) {  // 0 red, 1 green, 2 blue, 3 red and green, -1 black or grey
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (r < 16 && g < 16 && b < 16) return -1;
    if (r > 2 * b && g > 2 * b && std::abs(r - g) < 40) return 3;
    if (r > g + 40 && r > b + 40) return 0;
    if (g > r + 40 && g > b + 40) return 1;
    if (b > r + 40 && b > g + 40) return 2;
    return -1;
  }

  zrpack::SkeletonDesc m_rig;
  int32_t m_page = -1;
  int32_t m_sprite = -1;
};

TEST_F(SkeletonDraw, TheRigInBothSkinsMatchesTheGoldenImage) {
  const CSprite* s = Sprite_Get(m_sprite);
  // Left: the default skin at frame 0 of its first animation.
  Skeleton_DrawTemporary(s, nullptr, nullptr, 0, 16, 46, kScale, kScale, 0, 0xFFFFFF, 1, nullptr);
  // Right: the red skin, waving, turned a little and tinted half green.
  Skeleton_DrawTemporary(s, "wave", "red", 12, 46, 46, kScale, kScale, 15, 0x80FF80, 1, nullptr);
  const auto px = Pixels();
  EXPECT_EQ(Dominant(AtRig(px, 16, 46, 0, 30)), 1) << "the mesh body";
  EXPECT_EQ(Dominant(AtRig(px, 16, 46, 0, 63)), 2) << "the head under the clipping notch";
  EXPECT_EQ(Dominant(AtRig(px, 16, 46, 0, 72)), -1) << "the head above it is clipped";
  EXPECT_EQ(Dominant(AtRig(px, 16, 46, -10, 50)), 3) << "the left arm";
  EXPECT_EQ(Dominant(AtRig(px, 16, 46, 14, 30)), -1) << "beside the body";
  // The red skin's head region (the rig is turned 15 degrees about its root).
  // Turned counter-clockwise on the screen: the head leans left.
  const double a = 15 * 3.14159265358979 / 180;
  const float hx = static_cast<float>(46 - std::sin(a) * 63 * kScale), hy = static_cast<float>(46 - std::cos(a) * 63 * kScale);
  EXPECT_EQ(Dominant(At(px, static_cast<uint32_t>(hx), static_cast<uint32_t>(hy))), 0) << "the red head";

  if (const char* dir = std::getenv("SPD_SCREENSHOT_DIR")) {
    std::string png;
    PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), kWidth, kHeight,
               [](void* user, const void* data, size_t size) {
                 static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
               },
               &png);
    std::ofstream(std::string(dir) + "/skeleton_draw.png", std::ios::binary) << png;
  }
  const char* root = std::getenv("SPD_SOURCE_DIR");
  const std::string golden =
      std::string(root != nullptr ? root : ".") + "/tests/DU_Vodire/Files/Sprite/golden_skeleton.png";
  if (std::getenv("SPD_UPDATE_GOLDEN") != nullptr) {
    std::string png;
    ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), kWidth, kHeight,
                           [](void* user, const void* data, size_t size) {
                             static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
                           },
                           &png));
    std::ofstream(golden, std::ios::binary) << png;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t w = 0, h = 0;
  uint8_t* want = PNG_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h, false);
  ASSERT_NE(want, nullptr);
  ASSERT_EQ(w, static_cast<int32_t>(kWidth));
  ASSERT_EQ(h, static_cast<int32_t>(kHeight));
  int off = 0;
  const uint8_t* got = reinterpret_cast<const uint8_t*>(px.data());
  for (size_t i = 0; i < size_t(w) * h * 4; ++i) off += std::abs(int(got[i]) - int(want[i])) > 1;
  MemoryManager::Free(want);
  EXPECT_EQ(off, 0) << "channels off by more than 1";
}

TEST_F(SkeletonDraw, SlotBlendModesOnlyWithTheSwitch) {
  const CSprite* s = Sprite_Get(m_sprite);
  const uint32_t grey = RGBA(100, 100, 100);
  const uint32_t srcBlend = g_RenderStateManager.GetRenderState(6);
  uint32_t arm[2];
  for (int on = 0; on < 2; ++on) {
    GR_Draw_Clear(grey);
    g_SkeletonBlendModes = on != 0;
    Skeleton_DrawTemporary(s, nullptr, nullptr, 0, 32, 46, kScale, kScale, 0, 0xFFFFFF, 1, nullptr);
    g_SkeletonBlendModes = false;
    const auto px = Pixels();
    arm[on] = AtRig(px, 32, 46, 10, 50);  // the right arm's slot is additive
    EXPECT_EQ(Dominant(AtRig(px, 32, 46, -10, 50)), 3) << on;  // the left arm is normal either way
  }
  EXPECT_EQ(arm[0] & 0xFF, 0xE0u);                  // drawn over the grey
  EXPECT_EQ(arm[1] & 0xFF, std::min(0xE0 + 100, 255) & 0xFFu);  // added to it
  EXPECT_EQ((arm[1] >> 16) & 0xFF, 0x20u + 100);
  EXPECT_EQ(g_RenderStateManager.GetRenderState(6), srcBlend);  // the states in force come back
}

TEST_F(SkeletonDraw, FromFilesAsFromTexts) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spd_skeleton_files";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "rigs");
  std::ofstream(dir / "rigs" / "rig.json") << zrpack::SkeletonJson(m_rig);
  std::ofstream(dir / "rigs" / "rig.atlas") << zrpack::SkeletonAtlas(m_rig);
  std::vector<uint8_t> png;
  ASSERT_TRUE(zrpack::EncodePng(zrpack::SkeletonPageImage(m_rig), &png));
  std::ofstream(dir / "rigs" / "rig.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  LoadSave_SetBundleDirectory((dir.string() + "/").c_str());
  // sprite_add of a ".json" file (the ending in any case) makes a skeleton sprite.
  const int32_t fromFiles = Sprite_AddFromFile("rigs/rig.JSON", 1, false, false, 0, 0);
  ASSERT_GE(fromFiles, 0) << Console();
  EXPECT_EQ(Sprite_Get(fromFiles)->kind, kSpriteKindSkeleton);
  const sk::AtlasRegion& region = Sprite_Get(fromFiles)->skeleton->atlas.regions.front();
  const std::string firstRegion = "First region name: " + region.name + ", x: " + std::to_string(region.x) +
                                  ", y: " + std::to_string(region.y) + "\n";
  const size_t r = Console().find(firstRegion), p = Console().find("First page name: rig.png, size: "),
               d = Console().find("Default skin name: default");
  ASSERT_NE(r, std::string::npos) << Console();
  ASSERT_NE(p, std::string::npos) << Console();
  ASSERT_NE(d, std::string::npos) << Console();
  EXPECT_TRUE(r < p && p < d) << Console();
  ASSERT_GE(Sprite_Get(fromFiles)->skeleton->GetAtlasPageTexture(0), 0) << Console();
  // sprite_replace from the ".json" file makes a bitmap sprite the skeleton sprite.
  auto* plain = new CSprite();
  plain->frameCount = 2;
  const int32_t replaced = Sprite_Add(plain, "spr_plain");
  ASSERT_TRUE(Sprite_Replace(replaced, Sprite_AddFromFile("rigs/rig.json", 1, false, false, 0, 0)));
  EXPECT_EQ(Sprite_Get(replaced)->kind, kSpriteKindSkeleton);
  EXPECT_EQ(Sprite_Get(replaced)->frameCount, kSkeletonFrameCount);
  ASSERT_NE(Sprite_Get(replaced)->skeleton, nullptr);
  EXPECT_EQ(Sprite_Get(replaced)->skeleton->GetAtlasPageCount(), 1);
  Skeleton_DrawTemporary(Sprite_Get(m_sprite), nullptr, nullptr, 0, 16, 46, kScale, kScale, 0, 0xFFFFFF, 1, nullptr);
  Skeleton_DrawTemporary(Sprite_Get(fromFiles), nullptr, nullptr, 0, 48, 46, kScale, kScale, 0, 0xFFFFFF, 1, nullptr);
  const auto px = Pixels();
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(At(px, x, y), At(px, x + 32, y)) << x << "," << y;
  // Missing and refused files: -1 and the reason on the runner console.
  Console().clear();
  EXPECT_EQ(Sprite_AddSkeletonFromFile("rigs/none.json", 0, 0), -1);
  EXPECT_NE(Console().find("Error: cannot read rigs/none.json"), std::string::npos) << Console();
  // A skeleton the reader refuses is told after its atlas.
  std::ofstream(dir / "rigs" / "rig.json") << "{\"bones\":[{\"name\":\"a\"}],\"path\":[{}]}";
  Console().clear();
  EXPECT_EQ(Sprite_AddSkeletonFromFile("rigs/rig.json", 0, 0), -1);
  const size_t refusedRegion = Console().find(firstRegion), refusedPage = Console().find("First page name: rig.png"),
               refused = Console().find("Error: a path constraint has no name");
  ASSERT_NE(refused, std::string::npos) << Console();
  EXPECT_TRUE(refusedRegion < refusedPage && refusedPage < refused) << Console();
  EXPECT_EQ(Console().find("Default skin name"), std::string::npos) << Console();
  LoadSave_Reset();
  std::filesystem::remove_all(dir);
}

// A skeleton sprite is as big as its setup pose: the default skin shows nothing
// here, so the first skin with an attachment gives the box (y down), the size,
// and the box of the whole image in mode 1.
TEST_F(SkeletonDraw, ASkeletonSpriteIsSizedByItsSetupPose) {
  zrpack::SkeletonDesc d;
  d.bones = {{"root", ""}};
  d.slots = {{"s", "root", "box", "", ""}};
  zrpack::SkelAttachment box;
  box.slot = "s";
  box.name = "box";
  box.x = 5;
  box.y = 3;
  box.width = 20;
  box.height = 10;
  d.skins = {{"default", {}}, {"empty", {}}, {"alt", {box}}};
  d.regions = {{"box", 0, 0, 20, 10}};
  std::string error;
  const int32_t index = Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(d), zrpack::SkeletonAtlas(d), m_page, &error);
  ASSERT_GE(index, 0) << error;
  CSprite* s = Sprite_Get(index);
  float b[4];
  ASSERT_TRUE(Skeleton_SetupBounds(*s->skeleton, b));
  EXPECT_EQ(b[0], -5);
  EXPECT_EQ(b[1], -8);
  EXPECT_EQ(b[2], 15);
  EXPECT_EQ(b[3], 2);
  EXPECT_EQ(s->width, 20);
  EXPECT_EQ(s->height, 10);
  EXPECT_EQ(s->bboxMode, 1);
  EXPECT_EQ(s->bboxLeft, -5);
  EXPECT_EQ(s->bboxTop, -8);
  EXPECT_EQ(s->bboxRight, 15);
  EXPECT_EQ(s->bboxBottom, 2);
  // Without any attachment the skeleton data's own size stands.
  d.skins = {{"default", {}}};
  const int32_t bare = Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(d), zrpack::SkeletonAtlas(d), m_page, &error);
  ASSERT_GE(bare, 0) << error;
  EXPECT_FALSE(Skeleton_SetupBounds(*Sprite_Get(bare)->skeleton, b));
  EXPECT_EQ(Sprite_Get(bare)->bboxRight, static_cast<float>(Sprite_Get(bare)->width - 1));
}

// The collision lines go in the textured form while a shader is set (a shader
// reads texture coordinates), and as ordinary lines without one; with the shader
// they still show in the draw colour.
TEST_F(SkeletonDraw, CollisionLinesUnderAShaderAreTextured) {
  std::string error;
  ASSERT_TRUE(rtest::LoadPixelShaders({R"(#version 330
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() { out_colour = v_colour * texture(kv_BaseTexture, v_uv); }
)"},
                                      &error))
      << error;
  g_DrawState.colour = 0xFF00FF00u;
  Skeleton_DrawLine(2, 10, 30, 10);
  EXPECT_EQ(g_VertexBatch.format, kVertexFormatPC);
  GR_Shader_Set(0);
  ASSERT_NE(GR_Shader_Applied(), nullptr);
  Skeleton_DrawLine(2, 20.5f, 30, 20.5f);
  EXPECT_EQ(g_VertexBatch.format, kVertexFormatTex);
  EXPECT_EQ(g_VertexBatch.primitive, kPrimLineList);
  GR_D3D_FlushBatch();
  GR_Shader_Reset();
  GR_Shader_FreeAll();
  g_DrawState.colour = 0xFFFFFFFFu;
  const auto px = Pixels();
  EXPECT_EQ(Dominant(At(px, 16, 20)), 1) << std::hex << At(px, 16, 20);
}

TEST_F(SkeletonDraw, ASkeletonWithoutAnimationsDrawsItsSetupPoseAtAnyTime) {
  zrpack::SkeletonDesc still = m_rig;
  still.animations.clear();
  std::string error;
  const int32_t s = Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(still), zrpack::SkeletonAtlas(still), m_page, &error);
  ASSERT_GE(s, 0) << error;
  Skeleton_DrawAtTime(Sprite_Get(s), nullptr, nullptr, 2.5f, 16, 46, kScale, kScale, 0, 0xFFFFFF, 1);
  Skeleton_DrawTemporary(Sprite_Get(s), nullptr, nullptr, 0, 48, 46, kScale, kScale, 0, 0xFFFFFF, 1, nullptr);
  const auto px = Pixels();
  EXPECT_EQ(Dominant(AtRig(px, 16, 46, 0, 30)), 1);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(At(px, x, y), At(px, x + 32, y)) << x << "," << y;
}

// A skeleton sprite counts kSkeletonFrameCount frames: any frame an instance's
// image index reaches is one of its poses. Its frames have no page entries of
// their own, and the pose drawn is the frame taken modulo the animation.
TEST_F(SkeletonDraw, FramesOfASkeletonSpriteArePoses) {
  CSprite* s = Sprite_Get(m_sprite);
  EXPECT_EQ(s->frameCount, kSkeletonFrameCount);
  // Frames past the (absent) page entries read nothing.
  for (int32_t f : {0, 1, 7, -3}) {
    EXPECT_EQ(s->FrameEntry(f), nullptr) << f;
    float b[4];
    s->GetFrameBounds(f, b);
    EXPECT_EQ(b[2], 0) << f;
  }
  // A frame far past the animation's end draws the wrapped pose, as the frame does.
  s->Draw(30.0f * 33 + 7, 16, 46, kScale, kScale, 0, 0xFFFFFF, 1);
  s->Draw(7, 48, 46, kScale, kScale, 0, 0xFFFFFF, 1);
  const auto px = Pixels();
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(At(px, x, y), At(px, x + 32, y)) << x << "," << y;
}

// An instance's state drawn with other values through a copy: the picture shows
// those values, and the instance's own state keeps its animation, skin, frame,
// position and pose.
TEST_F(SkeletonDraw, AnInstancesStateDrawnThroughACopyStaysAsItWas) {
  const CSprite* s = Sprite_Get(m_sprite);
  CSkeletonInstance own(s->skeleton);
  own.SetAnimation("wave", true, nullptr);
  own.SetSkinByName("red");
  own.UpdateToFrame(12, 100, 80, 2, 2, 30, nullptr, s);
  const std::string animation = own.GetAnimationName(0);
  const float frame = own.lastFrame, x = own.skeleton->x, y = own.skeleton->y, angle = own.lastAngle;
  const float head = own.skeleton->bones.back().worldX;
  // The copy drawn back at frame 0 of the first animation, elsewhere, smaller and unturned.
  Skeleton_DrawInstanceCopy(s, own, nullptr, "red", 0, 16, 46, kScale, kScale, 0, 0xFFFFFF, 1);
  const auto px = Pixels();
  EXPECT_EQ(Dominant(AtRig(px, 16, 46, 0, 63)), 0) << "the red head";
  EXPECT_EQ(Dominant(AtRig(px, 16, 46, 14, 30)), -1) << "beside the body";
  EXPECT_EQ(own.GetAnimationName(0), animation);
  EXPECT_EQ(own.GetSkinName(), "red");
  EXPECT_FLOAT_EQ(own.lastFrame, frame);
  EXPECT_FLOAT_EQ(own.lastAngle, angle);
  EXPECT_FLOAT_EQ(own.skeleton->x, x);
  EXPECT_FLOAT_EQ(own.skeleton->y, y);
  EXPECT_FLOAT_EQ(own.skeleton->bones.back().worldX, head);
}

// Slots with a dark colour under a shader that takes the dark tint: the shader
// here paints the tint alone, so the pixels show the value each draw sent.
TEST_F(SkeletonDraw, TheDarkTintReachesAShaderThatAsksForIt) {
  std::string error;
  ASSERT_TRUE(rtest::LoadPixelShaders({R"(#version 330
uniform PixelGlobals { vec4 kv_SpineTintBlackColour; } pg;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() { out_colour = vec4(pg.kv_SpineTintBlackColour.rgb, texture(kv_BaseTexture, v_uv).a); }
)"},
                                      &error))
      << error;
  CSprite* s = Sprite_Get(m_sprite);
  auto darken = [&](float r, float g, float b) {
    for (sk::SlotData& slot : s->skeleton->data->slots) {
      slot.hasDark = true;
      slot.dark = sk::Color{r, g, b, 1};
    }
  };
  GR_Shader_Set(0);
  ASSERT_NE(GR_Shader_Applied(), nullptr);
  ASSERT_GE(GR_Shader_GetUniform(GR_Shader_Applied(), "kv_SpineTintBlackColour"), 0);
  darken(1, 0, 0);
  Skeleton_DrawTemporary(s, nullptr, nullptr, 0, 16, 46, kScale, kScale, 0, 0xFFFFFF, 1, nullptr);
  // The tint scales the dark colour: half of a blue one.
  darken(0, 0, 1);
  Skeleton_DrawTemporary(s, nullptr, nullptr, 0, 48, 46, kScale, kScale, 0, 0x800000, 1, nullptr);
  GR_D3D_FlushBatch();
  GR_Shader_Reset();
  const auto px = Pixels();
  const uint32_t left = AtRig(px, 16, 46, 0, 30), right = AtRig(px, 48, 46, 0, 30);
  EXPECT_EQ(Dominant(left), 0) << std::hex << left;
  EXPECT_GT(left & 0xFF, 200u) << std::hex << left;
  EXPECT_EQ(Dominant(right), 2) << std::hex << right;
  EXPECT_NEAR(static_cast<int>((right >> 16) & 0xFF), 128, 3) << std::hex << right;
  GR_Shader_FreeAll();
}

}  // namespace
