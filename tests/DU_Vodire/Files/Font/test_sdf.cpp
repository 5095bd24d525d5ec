// Distance-field fonts drawn through the game data's distance-field shaders: the
// effect shader gets the core and outline thresholds and colours computed for the
// font, so the glyphs show a white core inside a red outline; a missing shader
// leaves the plain pipeline.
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
  bool LoadShaders(bool withEffects) {
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::ShaderDesc s;
    s.name = withEffects ? "__zr_sdf_effect_shader" : "sh_other";
    s.vertexGlsl = kVertex;
    s.pixelGlsl = kEffects;
    zrpack::AddShaders(w, {s});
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

}  // namespace
