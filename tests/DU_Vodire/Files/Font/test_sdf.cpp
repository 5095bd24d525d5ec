// Distance-field fonts drawn through the game data's distance-field shaders: the
// effect shader gets the core and outline thresholds and colours computed for the
// font, so the glyphs show a white core inside a red outline; a missing shader
// leaves the plain pipeline, and what is drawn after the text is drawn as it would
// be without it.
#include <memory>

#include "DU_Vodire/Files/Font/Font_Effects.h"
#include "DU_Vodire/Files/Font/Font_SDFShaders.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tests/DU_Vodire/Files/Font/font_fixture.h"
#include "tools/gamedata/ShaderWriter.h"

namespace {

const char* const kVertex = R"(#version 330
in vec3 in_Position;      // POSITION
in vec4 in_Colour;        // COLOR
in vec2 in_TextureCoord;  // TEXCOORD
uniform Matrices { mat4 kv_Matrices[5]; } m;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
)";

// Core and outline from the sampled distance (0.5 on the glyph's edge).
const char* const kEffects = R"(#version 330
uniform Effects {
  float kv_SDF_DrawGlow;
  vec2 kv_SDF_Glow_MinMax;
  vec4 kv_SDF_Glow_Col;
  float kv_SDF_DrawOutline;
  float kv_SDF_Outline_Thresh;
  vec4 kv_SDF_Outline_Col;
  float kv_SDF_Core_Thresh;
  vec4 kv_SDF_Core_Col;
} u;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  float d = texture(kv_BaseTexture, v_uv).a;
  vec4 c = vec4(0.0);
  if (u.kv_SDF_DrawOutline > 0.5 && d >= u.kv_SDF_Outline_Thresh) c = u.kv_SDF_Outline_Col;
  if (d >= u.kv_SDF_Core_Thresh) c = u.kv_SDF_Core_Col * v_colour;
  out_colour = c;
}
)";

// The plain shader: the sampled distance to coverage at 0.5.
const char* const kPlain = R"(#version 330
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  float d = texture(kv_BaseTexture, v_uv).a;
  out_colour = vec4(v_colour.rgb, v_colour.a * smoothstep(0.45, 0.55, d));
}
)";

class SdfText : public ftest::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    GR_Shader_FreeAll();
    LoadSave_Reset();
    LoadSave_SetBundleDirectory("/usr/share/fonts/truetype/dejavu/");
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    GR_Shader_FreeAll();
    TextTest::TearDown();
  }
  bool LoadShaders(bool withEffects, bool withPlain = false) {
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::ShaderDesc s;
    s.name = withEffects ? "__zr_sdf_effect_shader" : "sh_other";
    s.vertexGlsl = kVertex;
    s.pixelGlsl = kEffects;
    std::vector<zrpack::ShaderDesc> shaders{s};
    if (withPlain) {
      s.name = "__zr_sdf_shader";
      s.pixelGlsl = kPlain;
      shaders.push_back(s);
    }
    zrpack::AddShaders(w, shaders);
    data_ = std::make_unique<GameData>();
    data_->SetImage(w.Build());
    Shader_InstallReader(*data_);
    if (!data_->PrePass() || !data_->LoadGameData()) return false;
    Font_SDF_InitShaders();
    return true;
  }
  std::unique_ptr<GameData> data_;
};

TEST_F(SdfText, OutlineAndCoreThroughTheEffectShader) {
  ASSERT_TRUE(LoadShaders(true)) << data_->LastError();
  ASSERT_TRUE(Font_SDF_HasShader(kSDFEffects));
  const int32_t f = Font_AddFromFile("DejaVuSans-Bold.ttf", 24, false, false, 32, 127);
  ASSERT_GE(f, 0) << Console();
  CFontKV* font = Font_Get(f);
  font->SetSDF(true);
  font->SetSDFSpread(8);
  font->effects.enabled = 1;
  font->effects.outlineEnable = 1;
  font->effects.outlineDistance = 3;
  font->effects.outlineColour = 0x0000FF;  // red
  GR_Text_SetFont(f);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_Draw(8, 4, "HI", -1, -1);
  EXPECT_EQ(Font_SDF_ActiveSlot(), kSDFNone);  // the pass ended
  const auto px = Pixels();
  int white = 0, red = 0;
  for (uint32_t p : px) {
    const uint32_t r = p & 255, g = (p >> 8) & 255, b = (p >> 16) & 255;
    white += r > 200 && g > 200 && b > 200;
    red += r > 200 && g < 60 && b < 60;
  }
  EXPECT_GT(white, 100);
  EXPECT_GT(red, 50);
  ExpectGolden("sdf_outline", px);
}

TEST_F(SdfText, WithoutTheShadersTheFontDrawsPlain) {
  ASSERT_TRUE(LoadShaders(false));
  EXPECT_FALSE(Font_SDF_HasShader(kSDFEffects));
  const int32_t f = Font_AddFromFile("DejaVuSans-Bold.ttf", 24, false, false, 32, 127);
  ASSERT_GE(f, 0);
  Font_Get(f)->SetSDF(true);
  Font_Get(f)->effects.enabled = 1;
  GR_Text_SetFont(f);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Text_Draw(8, 4, "HI", -1, -1);
  EXPECT_EQ(Font_SDF_ActiveSlot(), kSDFNone);
  EXPECT_GT(Lit(Pixels(), 0, 0, 80, 48), 50);  // the distance field itself, unshaded
}

// The text's shader binds constant buffers of its own over the slots the
// built-in shaders read their matrices and fog from: a rectangle drawn next, in
// the same frame and with nothing else changed, still lands where it is drawn
// without the text, in its own colour.
TEST_F(SdfText, WhatIsDrawnAfterTheTextIsDrawnWithTheBuiltInPipeline) {
  ASSERT_TRUE(LoadShaders(true, true)) << data_->LastError();
  ASSERT_TRUE(Font_SDF_HasShader(kSDFPlain));
  ASSERT_TRUE(Font_SDF_HasShader(kSDFEffects));
  const int32_t f = Font_AddFromFile("DejaVuSans-Bold.ttf", 24, false, false, 32, 127);
  ASSERT_GE(f, 0) << Console();
  Font_Get(f)->SetSDF(true);
  Font_Get(f)->SetSDFSpread(8);
  // Through the plain shader, then through the effect shader.
  for (int effects = 0; effects < 2; ++effects) {
    SCOPED_TRACE(effects ? "effects" : "plain");
    Font_Get(f)->effects.enabled = static_cast<uint8_t>(effects);
    GR_Draw_Clear(0xFF000000u);
    // A rectangle before the text: the built-in buffers are up to date.
    GR_Draw_SetColor(0x00FF00);
    GR_Draw_Rectangle(84, 0, 90, 4, false);
    GR_Text_SetFont(f);
    GR_Draw_SetColor(0xFFFFFF);
    GR_Text_Draw(8, 4, "HI", -1, -1);
    EXPECT_EQ(Font_SDF_ActiveSlot(), kSDFNone);
    EXPECT_EQ(GR_Shader_Applied(), nullptr);
    GR_Draw_SetColor(0x00FF00);
    GR_Draw_Rectangle(120, 8, 160, 40, false);
    const auto px = Pixels();
    EXPECT_GT(Lit(px, 8, 0, 80, 48), 50) << "the text";
    // Well inside the rectangle every pixel is green; clear of its edges, beside
    // the text, none is lit.
    int green = 0, beside = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 96; x < kWidth; ++x) {
        const uint32_t p = At(px, x, y);
        if (x >= 122 && x < 158 && y >= 10 && y < 38)
          green += (p & 255) < 40 && ((p >> 8) & 255) > 215 && ((p >> 16) & 255) < 40;
        else if (x < 118 || x >= 162 || y < 6 || y >= 42)
          beside += (p & 0xFFFFFF) != 0;
      }
    EXPECT_EQ(green, 36 * 28) << "the rectangle's pixels in green";
    EXPECT_EQ(beside, 0) << "pixels lit beside the rectangle";
  }
}

}  // namespace
