// A layer's shader is set around its drawing and its instances' draw events (the
// Pre-Draw event too), and reset afterwards; the drawing goes through it (our GLSL
// inverts colours); a plain-colour background under it hands it texture coordinates.
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Background/Background_Class.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/shader_fixture.h"

#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "tools/gamedata/ShaderWriter.h"

namespace {

using rtest::RGBA;

const char* const kVS = R"(#version 330
in vec3 in_Position;  // POSITION
in vec4 in_Colour;    // COLOR
uniform Matrices { mat4 kv_Matrices[5]; } m;
out vec4 v_colour;
void main() {
  gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
}
)";
const char* const kInvertPS = R"(#version 330
in vec4 v_colour;
out vec4 o;
void main() { o = vec4(vec3(1.0) - v_colour.rgb, v_colour.a); }
)";

// Shows its texture coordinates as red and green (after the pass-through vertex shader).
const char* const kUvPS = R"(#version 330
in vec2 v_uv;
out vec4 o;
void main() { o = vec4(v_uv.x, v_uv.y, 0.0, 1.0); }
)";

ShaderResource* g_Seen = nullptr;

void DrawRed(CInstance*, CInstance*) {
  g_Seen = GR_Shader_Pending();
  GR_Draw_SetColor(0x0000FF);
  GR_Draw_Rectangle(0, 0, 31, 47, false);
}

class LayerShader : public rdtest::RoomDrawTest {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    GR_Shader_FreeAll();
    zrpack::ShaderDesc s;
    s.name = "sh_invert";
    s.vertexGlsl = kVS;
    s.pixelGlsl = kInvertPS;
    zrpack::ShaderDesc uv;
    uv.name = "sh_uv";
    uv.vertexGlsl = rtest::kPassVertexGlsl;
    uv.pixelGlsl = kUvPS;
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddShaders(w, {s, uv});
    m_shaders = std::make_unique<GameData>();
    m_shaders->SetImage(w.Build());
    Shader_InstallReader(*m_shaders);
    ASSERT_TRUE(m_shaders->PrePass() && m_shaders->LoadGameData()) << m_shaders->LastError();
    GR_Shader_PrepareAll();
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    GR_Shader_Reset();
    GR_Shader_FreeAll();
    RoomDrawTest::TearDown();
  }
  std::unique_ptr<GameData> m_shaders;
};

TEST_F(LayerShader, LayerShaderBracketsItsInstancesDrawing) {
  CObject* o = Obj(0, "painter");
  On(o, 8, 0, Code(DrawRed));
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001)}}});
  StartGame();
  g_AppSurface.enabled = false;
  g_RunRoom->m_showColour = true;
  g_RunRoom->m_colour = 0;
  const int32_t shader = GR_Shader_Find("sh_invert");
  ASSERT_GE(shader, 0);
  g_RunRoom->m_layersFirst->m_shader = shader;
  g_Seen = nullptr;
  DrawRoom();
  EXPECT_EQ(g_Seen, GR_Shader_Get(shader));
  EXPECT_EQ(GR_Shader_Pending(), nullptr);  // reset after the layer
  const auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), RGBA(0, 255, 255));  // red through the inverting shader
  EXPECT_EQ(At(px, 50, 10), RGBA(0, 0, 0));      // the room colour, drawn without it
}

// A shader a Post-Draw event set and never reset does not draw the application
// surface into the window: the copy goes through the built-in shaders, and the
// script's shader is current again afterwards.
TEST_F(LayerShader, TheApplicationSurfaceIsCopiedWithoutTheScriptsShader) {
  CObject* o = Obj(0, "painter");
  On(o, 8, 0, Code(DrawRed));
  On(o, 8, 77, Code([](CInstance*, CInstance*) { GR_Shader_Set(GR_Shader_Find("sh_invert")); }));
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001)}}});
  StartGame();
  g_RunRoom->m_showColour = true;
  g_RunRoom->m_colour = 0;
  ASSERT_TRUE(g_AppSurface.enabled);
  DrawRoom();
  EXPECT_EQ(GR_Shader_Pending(), GR_Shader_Get(GR_Shader_Find("sh_invert")));
  GR_D3D_FlushBatch();
  const auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), RGBA(255, 0, 0));  // the red the Draw event left on the surface
  EXPECT_EQ(At(px, 50, 10), RGBA(0, 0, 0));
}

// The shader seen by a Pre-Draw event of `count` instances on a shader layer.
// One instance takes the single-instance path; more the layer walk.
class LayerShaderPreDraw : public LayerShader, public ::testing::WithParamInterface<int> {};

TEST_P(LayerShaderPreDraw, PreDrawEventsRunUnderTheirLayersShader) {
  CObject* o = Obj(0, "predrawer");
  On(o, 8, 76, Code([](CInstance*, CInstance*) { g_Seen = GR_Shader_Pending(); }));
  Prepare();
  std::vector<zrpack::RoomInstanceDesc> recs;
  for (int k = 0; k < GetParam(); ++k) recs.push_back(Rec(0, 100001 + k));
  SetRooms({{"room", 64, 48, false, -1, recs}});
  StartGame();
  g_AppSurface.enabled = false;
  const int32_t shader = GR_Shader_Find("sh_invert");
  ASSERT_GE(shader, 0);
  g_RunRoom->m_layersFirst->m_shader = shader;
  g_Seen = nullptr;
  DrawRoom();
  EXPECT_EQ(g_Seen, GR_Shader_Get(shader));
  EXPECT_EQ(GR_Shader_Pending(), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Instances, LayerShaderPreDraw, ::testing::Values(1, 2));

TEST_F(LayerShader, PlainColourBackgroundGivesTheShaderTextureCoordinates) {
  Obj(0, "thing");
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {}}});
  StartGame();
  g_AppSurface.enabled = false;
  CLayer* layer = Layer_Create(g_RunRoom, 0, "bg");
  auto* bg = static_cast<CLayerBackgroundElement*>(Layer_NewElement(kLayerElementBackground));
  bg->m_settings = new BackgroundSettings();
  Layer_AddElement(g_RunRoom, layer, bg, true);
  bg->m_settings->visible = true;
  bg->m_settings->spriteIndex = -1;
  bg->m_settings->blend = 0xFFFFFF;
  bg->m_settings->alpha = 1.0f;
  layer->m_shader = GR_Shader_Find("sh_uv");
  ASSERT_GE(layer->m_shader, 0);
  DrawRoom();
  const auto px = Pixels();
  // The coordinates run from 0 to 1 across the target: the corners differ.
  const uint32_t a = At(px, 1, 1), b = At(px, 62, 46);
  EXPECT_NE(a, b);
  EXPECT_LT(a & 0xFF, 16u);
  EXPECT_GT(b & 0xFF, 240u);
}

}  // namespace
