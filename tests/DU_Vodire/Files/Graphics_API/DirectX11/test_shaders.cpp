// Shaders from the game data: the SHDR chunk written from GLSL and read back,
// broken and hostile blobs refused, uniform writes with their packing, and a
// user shader's uniforms and samplers reaching the pixels it draws, and the
// built-in shaders drawing as before once it is reset.
#include <cstring>
#include <functional>
#include <memory>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/test_values.h"
#include "tools/gamedata/ShaderWriter.h"

namespace {

using rtest::RGBA;

// Follows shaders from GLSL text to drawn pixels. Most tests describe shaders with this vertex
// stage and the pixel stage below, pack them into a game data image in memory and load it through
// the SHDR reader. They then set a shader by its index and check its uniforms, its errors or the
// frame. Uniforms can be written only while a shader is applied, so GR_Shader_Set comes before
// them.
const char* const kVertex = R"(#version 330
in vec3 in_Position;  // POSITION
in vec4 in_Colour;    // COLOR
uniform Matrices { mat4 kv_Matrices[5]; } m;
out vec4 v_colour;
void main() {
  gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
}
)";

// The tests depend on the declaration order here: it fixes the block offsets, the uniform handles
// and the sampler slots (kv_BaseTexture 0, sampler__u_extra 1). u_pair, u_scale and kv_BaseTexture
// do not affect the output, but must still be found by name or listed by the reflection.
const char* const kPixel = R"(#version 330
uniform PixelGlobals {
  vec4 u_tint;
  vec3 u_pair[2];
  float u_scale;
} pg;
uniform sampler2D kv_BaseTexture;
uniform sampler2D sampler__u_extra;
in vec4 v_colour;
out vec4 out_colour;
void main() {
  out_colour = pg.u_tint * texture(sampler__u_extra, vec2(0.5)) * v_colour;
}
)";

// Gives each test an empty shader table and an error hook that throws, so that script errors can
// be caught and compared as text. The hook is a global, so the previous one is saved and put back.
class Shaders : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
    savedError_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    GR_Shader_FreeAll();
  }
  // Undoes SetUp in reverse. Pending drawing is flushed first, while the shaders it may use still
  // exist; the base class is torn down last.
  void TearDown() override {
    GR_D3D_FlushBatch();
    GR_Shader_FreeAll();
    g_pErrorShowOrThrow = savedError_;
    RendererTest::TearDown();
  }
  // The game data with these shaders, read through the SHDR reader.
  bool Load(const std::vector<zrpack::ShaderDesc>& descs, std::string* error = nullptr) {
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddShaders(w, descs);
    return LoadImage(w.Build(), error);
  }
  // Loads a finished image into a new GameData, which replaces the one from an earlier call. The
  // SHDR reader has to be installed before the passes run, and LoadGameData runs only if PrePass
  // succeeded. The error text is copied out on success as well as on failure.
  bool LoadImage(std::vector<uint8_t> image, std::string* error = nullptr) {
    data_ = std::make_unique<GameData>();
    data_->SetImage(std::move(image));
    Shader_InstallReader(*data_);
    const bool ok = data_->PrePass() && data_->LoadGameData();
    if (error) *error = data_->LastError();
    return ok;
  }
  // Fills in just the name and the two GLSL sources. Tests then change the kind or attributes, or
  // put ready-made bytes in vertexBlock or pixelBlock to replace what would be built from a
  // stage's source.
  static zrpack::ShaderDesc ShaderOf(const char* name, const char* vs = kVertex, const char* ps = kPixel) {
    zrpack::ShaderDesc s;
    s.name = name;
    s.vertexGlsl = vs;
    s.pixelGlsl = ps;
    return s;
  }
  // Runs f and returns the text of the script error it raised. An empty string means that none was
  // raised; other exceptions pass through.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  // Finds a uniform's bytes in the CPU copy of its constant buffer, so packing can be checked
  // without drawing. The handle indexes the uniforms of the applied shader, across both stages. A
  // shader must be applied and the handle must be valid, since neither is checked here.
  const uint8_t* UniformBytes(int32_t handle) {
    DeviceShader* s = DeviceShader_Get(GR_Shader_Applied()->deviceShader);
    const ShaderUniform& u = s->uniforms[static_cast<size_t>(handle)];
    return s->constantBuffers[static_cast<size_t>(u.buffer)].cpu.data() + u.offset;
  }

  // Kept as a member so that the loaded game data outlives the Load call for the rest of the test.
  std::unique_ptr<GameData> data_;
  TErrorShowOrThrow savedError_ = nullptr;
};

TEST(ShaderBlobWriter, ReflectsBlocksWithStd140OffsetsSamplersAndInputs) {
  std::vector<uint8_t> blob;
  std::string error;
  ASSERT_TRUE(zrpack::BuildShaderBlob(kPixel, false, &blob, &error)) << error;
  gpu::ShaderBlob parsed;
  ASSERT_TRUE(parsed.Parse(blob.data(), blob.size(), &error)) << error;
  ASSERT_EQ(parsed.constantBuffers.size(), 1u);
  EXPECT_EQ(parsed.constantBuffers[0].name, "PixelGlobals");
  EXPECT_EQ(parsed.constantBuffers[0].size, 64u);
  ASSERT_EQ(parsed.variables.size(), 3u);
  struct Row {
    const char* name;
    uint32_t offset, size, columns, elements;
  };
  // Under std140 each vec3 of u_pair starts a 16-byte slot, so its size is 16 + 12 = 28. The array
  // still takes up 32 bytes, which puts u_scale at 16 + 32 = 48 and rounds the block from 52 up to
  // 64. An element count of 0 marks a uniform that is not an array.
  const Row rows[] = {{"u_tint", 0, 16, 4, 0}, {"u_pair", 16, 28, 3, 2}, {"u_scale", 48, 4, 1, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parsed.variables[i].name, rows[i].name);
    EXPECT_EQ(parsed.variables[i].offset, rows[i].offset) << rows[i].name;
    EXPECT_EQ(parsed.variables[i].size, rows[i].size) << rows[i].name;
    EXPECT_EQ(parsed.variables[i].columns, rows[i].columns) << rows[i].name;
    EXPECT_EQ(parsed.variables[i].elements, rows[i].elements) << rows[i].name;
  }
  ASSERT_EQ(parsed.samplers.size(), 2u);
  EXPECT_EQ(parsed.samplers[1].name, "sampler__u_extra");
  EXPECT_EQ(parsed.samplers[1].slot, 1u);
  EXPECT_EQ(parsed.source, kPixel);

  // The blob and the parsed result are reused, so a second Parse must replace the lists of the
  // first: variables[0] is now the matrix array, not u_tint.
  ASSERT_TRUE(zrpack::BuildShaderBlob(kVertex, true, &blob, &error)) << error;
  ASSERT_TRUE(parsed.Parse(blob.data(), blob.size(), &error));
  ASSERT_EQ(parsed.inputs.size(), 2u);
  EXPECT_EQ(parsed.inputs[0].semantic, "POSITION");
  EXPECT_EQ(parsed.inputs[1].semantic, "COLOR");
  EXPECT_EQ(parsed.variables[0].size, 320u);  // five matrices

  // A type the writer cannot lay out fails the build, and the message names the type.
  EXPECT_FALSE(zrpack::BuildShaderBlob("uniform B { dvec4 x; } b;", false, &blob, &error));
  EXPECT_NE(error.find("dvec4"), std::string::npos);
}

TEST_F(Shaders, ChunkRoundTripAndLookups) {
  zrpack::ShaderDesc a = ShaderOf("sh_tint");
  a.kind = 3;
  a.attributes = {"in_Position", "in_Colour"};
  a.extraVersion = 1;
  // An absent shader still takes up its index, so "sh_other" stays at 2 and the count is 3.
  zrpack::ShaderDesc gap;
  gap.present = false;
  ASSERT_TRUE(Load({a, gap, ShaderOf("sh_other")}));
  ASSERT_EQ(GR_Shader_Count(), 3);
  const ShaderResource* r = GR_Shader_Get(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "sh_tint");
  EXPECT_EQ(r->kind, 3);
  ASSERT_EQ(r->attributes.size(), 2u);
  EXPECT_STREQ(r->attributes[1], "in_Colour");
  EXPECT_TRUE(r->error.empty()) << r->error;
  EXPECT_GE(r->deviceShader, 0);
  EXPECT_FALSE(GR_Shader_Exists(1));
  EXPECT_STREQ(GR_Shader_GetName(1), "<undefined>");
  EXPECT_EQ(GR_Shader_Find("sh_other"), 2);
  // Lookup by name is case-sensitive.
  EXPECT_EQ(GR_Shader_Find("SH_OTHER"), -1);
  // Built-in handles: the sampler's register slot, the matrices' uniform handle.
  EXPECT_EQ(r->handles[kSH_BaseTexture], 0);
  EXPECT_EQ(r->handles[kSH_Matrices], 0);
  // A built-in uniform that the shader does not declare has handle -1.
  EXPECT_EQ(r->handles[kSH_FogStart], -1);
  // Pixel-stage uniforms come after the vertex stage's; the sampler prefix is optional.
  EXPECT_EQ(GR_Shader_GetUniform(r, "u_tint"), 1);
  // Handles run on across the stages: kv_Matrices is 0, then u_tint 1, u_pair 2 and u_scale 3.
  EXPECT_EQ(GR_Shader_GetUniform(r, "u_scale"), 3);
  EXPECT_EQ(GR_Shader_GetSamplerIndex(r, "u_extra"), 1);
  EXPECT_EQ(GR_Shader_GetSamplerIndex(r, "nothing"), -1);
}

// Damage to the chunk's own structure fails the whole load, unlike a broken shader inside a sound
// record, which only marks that shader.
TEST_F(Shaders, BadRecordsFailTheLoad) {
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::ChunkBuffer& c = w.AddChunk(zrpack::Tag("SHDR"));
  c.U32(1);
  c.U32(0x7FFFFFF0);  // a record far outside the file
  std::string error;
  EXPECT_FALSE(LoadImage(w.Build(), &error));
  EXPECT_NE(error.find("Error on load"), std::string::npos) << error;

  zrpack::GameDataWriter w2;
  w2.SetVersion(15);
  zrpack::ChunkBuffer& c2 = w2.AddChunk(zrpack::Tag("SHDR"));
  // The chunk ends right after this count, so not even the first record offset is there.
  c2.U32(1000);  // more records than the chunk holds
  EXPECT_FALSE(LoadImage(w2.Build(), &error));
  EXPECT_NE(error.find("Error on load"), std::string::npos) << error;
}

TEST_F(Shaders, BrokenAndHostileBlobsAreRefusedWithTheirMessages) {
  zrpack::ShaderDesc message = ShaderOf("sh_message");
  const std::string text = "ERROR: 0:3: 'foo' : undeclared identifier";
  // A block holding plain text instead of a blob carries a compiler message, which becomes the
  // shader's error unchanged. The zero is added by hand because the string's iterators leave out
  // its terminator.
  message.vertexBlock = std::vector<uint8_t>(text.begin(), text.end());
  message.vertexBlock->push_back(0);
  message.pixelGlsl.clear();

  zrpack::ShaderDesc badGlsl = ShaderOf("sh_bad", "#version 330\nvoid main() { this is not glsl }\n");

  zrpack::ShaderDesc hostile = ShaderOf("sh_hostile");
  std::vector<uint8_t> blob(52, 0);
  // The 13 words fill exactly 52 bytes, so every table would start at the end of the blob. Word 2
  // is the variable count: 0x40000000 entries of 32 bytes come to 2^35 bytes, which wraps to 0 in
  // 32 bits. A bounds check has to survive that as well as offsets close to the top of the range.
  const uint32_t huge[13] = {0, 0x40000000, 0x40000000, 0, 0, 0, 0xFFFFFF00u, 52, 52, 52, 0, 52, 0xFFFFFFF0u};
  std::memcpy(blob.data(), huge, sizeof huge);
  hostile.pixelBlock = blob;

  zrpack::ShaderDesc noBlobs;
  noBlobs.name = "sh_empty";

  // The load succeeds although all four shaders are unusable: each keeps its own error until it is
  // set.
  ASSERT_TRUE(Load({message, badGlsl, hostile, noBlobs}));
  EXPECT_EQ(GR_Shader_Get(0)->error, text);
  EXPECT_EQ(GR_Shader_Get(0)->errorStage, 0);
  EXPECT_EQ(GR_Shader_Get(1)->error, "Vertex shader not compatible with this device");
  EXPECT_EQ(GR_Shader_Get(2)->error, "Pixel shader not compatible with this device");
  EXPECT_EQ(GR_Shader_Get(3)->error, "Invalid shader");
  EXPECT_NE(Console().find("Vertex shader compile log:"), std::string::npos) << Console();
  EXPECT_NE(Console().find("Pixel shader blob refused"), std::string::npos) << Console();
  EXPECT_NE(Console().find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\""),
            std::string::npos);
  // Setting a broken shader raises its text once it is applied.
  EXPECT_EQ(ErrorOf([] { GR_Shader_Set(0); }), text);
  // The broken shader counts as applied even though applying it raised an error.
  EXPECT_EQ(GR_Shader_Applied(), GR_Shader_Get(0));
  // Only indices 0 to 3 exist, so 9 is refused as a handle.
  EXPECT_EQ(ErrorOf([] { GR_Shader_Set(9); }), "Illegal shader handle");
}

// The error a broken shader raises when applied is reported as that shader's
// compilation error, of the stage it concerns; later errors are reported as
// before.
TEST_F(Shaders, ShaderErrorsAreReportedAsTheShaders) {
  zrpack::ShaderDesc message = ShaderOf("sh_message");
  const std::string text = "ERROR: 0:3: 'foo' : undeclared identifier";
  message.vertexBlock = std::vector<uint8_t>(text.begin(), text.end());
  message.vertexBlock->push_back(0);
  message.pixelGlsl.clear();
  zrpack::ShaderDesc pixelOnly = ShaderOf("sh_pixel");
  const std::string pixelText = "ERROR: 0:7: 'bar' : syntax error";
  // The mirror image of the first shader: only the pixel stage carries a message, so errorStage is
  // 1 and the report speaks of a fragment shader.
  pixelOnly.pixelBlock = std::vector<uint8_t>(pixelText.begin(), pixelText.end());
  pixelOnly.pixelBlock->push_back(0);
  pixelOnly.vertexGlsl.clear();
  ASSERT_TRUE(Load({message, pixelOnly}));
  ASSERT_EQ(GR_Shader_Get(1)->errorStage, 1);
  // Replaces the hook from SetUp for this test; TearDown restores the saved one. The report is
  // composed while the error is being raised, because the shader's name is expected to be gone
  // again afterwards (g_ErrorShaderName is null below).
  g_pErrorShowOrThrow = [](const char* m, bool, bool) {
    ErrorReportContext context;
    Error_FillReportContext(&context);
    throw test_common::ScriptError{Error_ComposeReport(context, m)};
  };
  EXPECT_EQ(ErrorOf([] { GR_Shader_Set(0); }),
            "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_message\n\n\n" + text + "\n");
  GR_Shader_Set(-1);
  EXPECT_EQ(ErrorOf([] { GR_Shader_Set(1); }),
            "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_pixel\n\n\n" + pixelText + "\n");
  EXPECT_EQ(g_ErrorShaderName, nullptr);
  // An illegal handle raised after the shader errors must not inherit their compilation heading.
  EXPECT_EQ(ErrorOf([] { GR_Shader_Set(9); }).find("FATAL ERROR in"), std::string::npos);
}

TEST_F(Shaders, UniformPackingRules) {
  ASSERT_TRUE(Load({ShaderOf("sh")}));
  const ShaderResource* r = GR_Shader_Get(0);
  GR_Shader_Set(0);
  ASSERT_EQ(GR_Shader_Applied(), r);
  const int32_t pair = GR_Shader_GetUniform(r, "u_pair");
  const float nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Six floats fill both vec3 elements. The source is tightly packed, but the buffer is not: value
  // 4 lands at float 4, and float 3 is padding.
  ASSERT_TRUE(GR_Shader_SetUniformFArray(pair, 6, nine));
  const float* f = reinterpret_cast<const float*>(UniformBytes(pair));
  EXPECT_EQ(f[0], 1);
  EXPECT_EQ(f[2], 3);
  EXPECT_EQ(f[4], 4);  // the second element starts a new 16-byte register
  EXPECT_EQ(f[6], 6);
  // Emptied so that the message found below can only come from the next call.
  Console().clear();
  // Two floats do not fill even one vec3, which is reported on the console; nine would need three
  // elements where u_pair has two, and that raises an error.
  GR_Shader_SetUniformFArray(pair, 2, nine);
  EXPECT_NE(Console().find("Trying to set too little data for shader uniform u_pair..."), std::string::npos);
  EXPECT_EQ(ErrorOf([&] { GR_Shader_SetUniformFArray(pair, 9, nine); }),
            "shader_set_uniform_f_array: Array too large for shader");
  const int32_t tint = GR_Shader_GetUniform(r, "u_tint");
  GR_Shader_SetUniformF(tint, 4, 1, 2, 3, 4);
  f = reinterpret_cast<const float*>(UniformBytes(tint));
  EXPECT_EQ(f[3], 4);
  EXPECT_FALSE(GR_Shader_SetUniformF(-1, 1, 1, 0, 0, 0));
  GR_Shader_Set(-1);
  EXPECT_EQ(GR_Shader_Applied(), nullptr);
  // The handle was valid a moment ago, but with no shader applied there is nothing to write to, so
  // the call returns false.
  EXPECT_FALSE(GR_Shader_SetUniformF(tint, 1, 1, 0, 0, 0));
}

TEST_F(Shaders, UniformsAndSamplersReachThePixels) {
  ASSERT_TRUE(Load({ShaderOf("sh")}));
  GR_Draw_Clear(RGBA(0, 0, 0));
  const uint32_t cyan = RGBA(0, 255, 255);
  Texture* extra = GR_D3D_CreateTextureFromPixels(&cyan, 4, 1, 1, nullptr, kTexFmtRGBA8);
  ASSERT_NE(extra, nullptr);
  // A rectangle with the built-in shaders first: their buffers are bound and up
  // to date when the user shader binds its own over their slots.
  GR_Draw_SetColor(0x00FF00);
  GR_Draw_Rectangle(44, 4, 50, 20, false);
  GR_Shader_Set(0);
  const ShaderResource* r = GR_Shader_Get(0);
  GR_Shader_SetUniformF(GR_Shader_GetUniform(r, "u_tint"), 4, 1.0, 1.0, 0.5, 1.0);
  // The sampler index is used directly as the texture slot, here 1.
  GR_D3D_SetTexture(static_cast<uint32_t>(GR_Shader_GetSamplerIndex(r, "u_extra")), extra);
  GR_Draw_SetColor(0xFFFFFF);
  GR_Draw_Rectangle(4, 4, 20, 20, false);
  // Flushed before the reset, so the rectangle is drawn while the user shader and its uniforms are
  // still in place.
  GR_D3D_FlushBatch();
  GR_Shader_Reset();
  GR_Draw_SetColor(0x0000FF);
  GR_Draw_Rectangle(30, 4, 40, 20, false);  // the built-in shaders again
  const std::vector<uint32_t> px = Pixels();
  const uint32_t got = At(px, 10, 10);
  EXPECT_EQ(got & 0xFF, 0u);
  EXPECT_EQ((got >> 8) & 0xFF, 255u);
  // The pixel is tint * texture * vertex colour. Red is 1 * 0 = 0, green is 1 * 1 = 255, and blue
  // is 0.5 * 1, or 127.5, which may round either way.
  EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), 128, 1);
  EXPECT_EQ(At(px, 35, 10), RGBA(255, 0, 0));
  EXPECT_EQ(At(px, 47, 10), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 2, 2), RGBA(0, 0, 0));
  // The slot is emptied before the texture is freed, so that it does not keep pointing at it.
  GR_D3D_SetTexture(1, nullptr);
  GR_D3D_FreeTexture(extra);
}

// A clear inside a smaller viewport draws its quad with the built-in shaders:
// the script's shader (here tinting red through an empty sampler) does not
// colour it, and is the applied shader again afterwards.
TEST_F(Shaders, AViewportClearIsTheClearColourWhateverShaderIsSet) {
  ASSERT_TRUE(Load({ShaderOf("sh")}));
  GR_D3D_Clear(RGBA(0, 0, 255), 1.0f, 0, kClearColour);
  GR_Shader_Set(0);
  const ShaderResource* r = GR_Shader_Get(0);
  GR_Shader_SetUniformF(GR_Shader_GetUniform(r, "u_tint"), 4, 1.0, 0.0, 0.0, 1.0);
  // Covers x 8 to 17 and y 4 to 9. The checks below take the first and last pixel inside, and the
  // neighbours at x = 7 and x = 18 that must stay blue.
  GR_D3D_SetViewPort(8, 4, 10, 6);
  GR_D3D_Clear(RGBA(0, 255, 0), 1.0f, 0, kClearColour);
  GR_D3D_SetViewPort(0, 0, kWidth, kHeight);
  EXPECT_EQ(GR_Shader_Applied(), r);
  GR_Shader_Reset();
  const std::vector<uint32_t> px = Pixels();
  EXPECT_EQ(At(px, 8, 4), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 17, 9), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 7, 4), RGBA(0, 0, 255));
  EXPECT_EQ(At(px, 18, 9), RGBA(0, 0, 255));
}

TEST_F(Shaders, ScriptFormatsGetLayoutsMatchedByUsage) {
  ASSERT_TRUE(Load({ShaderOf("sh")}));
  DeviceShader* s = DeviceShader_Get(GR_Shader_Get(0)->deviceShader);
  ASSERT_TRUE(VertexFormat_Begin());
  VertexFormat_Add("vertex_format_add_position_3d", 3, 1);
  VertexFormat_Add("vertex_format_add_colour", 5, 2);
  const uint32_t good = static_cast<uint32_t>(VertexFormat_End());
  ASSERT_TRUE(VertexFormat_Begin());
  // This format has no colour, which the vertex shader reads, so no layout can be made for it.
  VertexFormat_Add("vertex_format_add_position", 2, 1);
  VertexFormat_Add("vertex_format_add_textcoord", 2, 4);
  const uint32_t bad = static_cast<uint32_t>(VertexFormat_End());
  EXPECT_NE(DeviceShader_GetInputLayout(s, good), nullptr);
  EXPECT_NE(DeviceShader_GetInputLayout(s, kVertexFormatPC), nullptr);
  Console().clear();
  EXPECT_EQ(DeviceShader_GetInputLayout(s, bad), nullptr);
  EXPECT_EQ(DeviceShader_GetInputLayout(s, bad), nullptr);  // reported once
  size_t n = 0;
  // Counts every occurrence by searching again from one past the last hit. Two failed requests for
  // the same format must leave one message.
  for (size_t at = Console().find("Could not generate input layout"); at != std::string::npos;
       at = Console().find("Could not generate input layout", at + 1))
    ++n;
  EXPECT_EQ(n, 1u);
  VertexFormat_Delete(good);
  VertexFormat_Delete(bad);
}

TEST_F(Shaders, UniformsFromEngineBuffersAndTheDirectForms) {
  // A static local is initialised once per process, so the built-ins are registered once even if
  // the test is repeated.
  static const bool registered = [] {
    Shader_RegisterFunctions();
    return true;
  }();
  (void)registered;
  using test_common::Call;
  using test_common::Num;
  ASSERT_TRUE(Load({ShaderOf("sh")}));
  // The leading 9 must never reach the uniform: the call below starts at byte offset 4 and takes
  // the four floats after it.
  const float floats[5] = {9.0f, 1.0f, 0.5f, 0.25f, 0.75f};
  const int32_t buffer = Buffer_Create(20, 0, 1);
  std::memcpy(Buffer_Get(buffer)->m_pData, floats, sizeof floats);
  Buffer_Get(buffer)->m_Position = 12;  // the read position does not matter
  GR_Shader_Set(0);
  const int32_t tint = GR_Shader_GetUniform(GR_Shader_Get(0), "u_tint");
  Call("shader_set_uniform_f_buffer", {Num(tint), Num(buffer), Num(4), Num(4)});
  float got[4];
  std::memcpy(got, UniformBytes(tint), sizeof got);
  EXPECT_EQ(got[0], 1.0f);
  EXPECT_EQ(got[3], 0.75f);
  struct Case {
    double buffer, offset, count;
    const char* error;
  };
  // The buffer holds 20 bytes. Two floats from offset 16 would end at 24 and are refused, while a
  // single one ends exactly at 20 and is accepted further down.
  for (const Case& c : {Case{999, 0, 1, "Illegal Buffer Index 999"}, Case{double(buffer), -4, 1, "Illegal Buffer Offset -4"},
                        Case{double(buffer), 16, 2, "Illegal Buffer Count 2. Trying to read outside of the buffer."},
                        Case{double(buffer), 0, 0, "Illegal Buffer Count 0. Trying to read outside of the buffer."}})
    EXPECT_EQ(ErrorOf([&] { Call("shader_set_uniform_f_buffer", {Num(tint), Num(c.buffer), Num(c.offset), Num(c.count)}); }),
              c.error);
  Call("shader_set_uniform_f_buffer", {Num(tint), Num(buffer), Num(16), Num(1)});  // the last float fits
  std::memcpy(got, UniformBytes(tint), 4);
  EXPECT_EQ(got[0], 0.75f);
  Buffer_Free(buffer);

  // The forms compiled scripts call.
  EXPECT_EQ(ErrorOf([] { Direct_shader_set(7); }), "Illegal shader handle");
  Direct_shader_reset();
  EXPECT_EQ(GR_Shader_Pending(), nullptr);
  Direct_shader_set(0);
  RValue values[3];
  // The direct form takes the uniform handle as the first value, so a count of 3 means the handle
  // and two components.
  RValue_FromReal(&values[0], tint);
  RValue_FromReal(&values[1], 0.5);
  RValue_FromBool(&values[2], 1);  // not a number: converted
  Direct_shader_set_uniform_f(3, values);
  std::memcpy(got, UniformBytes(tint), 8);
  EXPECT_EQ(got[0], 0.5f);
  EXPECT_EQ(got[1], 1.0f);
  Direct_shader_reset();
}

}  // namespace

// A float matrix uniform (base type 5) of a kind-1 shader is turned on the way
// in: the rows scripts give become the columns the shader reads. Other kinds take
// the bytes as they are. The pixel is the matrix's first column.
TEST_F(Shaders, SquareFloatMatricesOfAKindOneShaderAreTransposed) {
  // Multiplying by (1, 0, 0, 0) picks out the matrix's first column, so the drawn colour shows how
  // the matrix was stored.
  const char* const pixel = R"(#version 330
uniform PixelMatrices {
  mat4 u_m4;
  mat3 u_m3[2];
  mat2 u_m2;
} pm;
in vec4 v_colour;
out vec4 out_colour;
void main() {
  out_colour = pm.u_m4 * vec4(1.0, 0.0, 0.0, 0.0);
}
)";
  std::vector<uint8_t> blob;
  std::string error;
  ASSERT_TRUE(zrpack::BuildShaderBlob(pixel, false, &blob, &error)) << error;
  // Mark the square matrices as floats in the reflection's own code.
  uint32_t count = 0, table = 0;
  // The blob keeps the variable count at byte 8 and the table's offset at byte 32. Each entry is
  // 32 bytes, or eight words.
  std::memcpy(&count, blob.data() + 8, 4);
  std::memcpy(&table, blob.data() + 32, 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t* entry = reinterpret_cast<uint32_t*>(blob.data() + table + 32 * i);
    // Words 5 and 6 are equal and above 1 for the square matrices only; word 4 is the base type.
    if (entry[5] == entry[6] && entry[5] > 1) entry[4] = 5;
  }
  zrpack::ShaderDesc kindOne = ShaderOf("one", kVertex, pixel);
  kindOne.kind = 1;
  kindOne.pixelBlock = blob;
  // Copied after the blob is attached, so the two shaders differ in name and kind alone.
  zrpack::ShaderDesc kindFour = kindOne;
  kindFour.name = "four";
  kindFour.kind = 4;
  ASSERT_TRUE(Load({kindOne, kindFour}));

  const float m4[16] = {0.2f, 1.0f, 0.0f, 1.0f, 0.6f, 0.0f, 0.0f, 0.0f,
                        1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  GR_Draw_Clear(RGBA(0, 0, 0));
  for (int32_t shader : {0, 1}) {
    GR_Shader_Set(shader);
    const ShaderResource* r = GR_Shader_Get(shader);
    ASSERT_TRUE(GR_Shader_SetUniformMatrix(GR_Shader_GetUniform(r, "u_m4"), 1, m4));
    GR_Draw_SetColor(0xFFFFFF);
    GR_Draw_Rectangle(4 + 30 * shader, 4, 20 + 30 * shader, 20, false);
    // Each rectangle is flushed before the loop sets the next shader and its matrix.
    GR_D3D_FlushBatch();
  }

  // The byte layout of the smaller sides and of an array, and what does not fit.
  GR_Shader_Set(0);
  const ShaderResource* r = GR_Shader_Get(0);
  // Two mat3 values given row by row, 1 to 9 and 11 to 19. Skipping 10 makes the matrix a value
  // came from easy to see.
  const float nine[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const int32_t m3 = GR_Shader_GetUniform(r, "u_m3");
  ASSERT_TRUE(GR_Shader_SetUniformFArray(m3, 18, nine));
  const float* f = reinterpret_cast<const float*>(UniformBytes(m3));
  // Each column is padded to four floats, so one mat3 takes 12 and the second starts at float 12.
  // The given rows 1 2 3, 4 5 6, 7 8 9 are stored as 1 4 7, 2 5 8, 3 6 9.
  const float m3rows[24] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 11, 14, 17, 0, 12, 15, 18, 0, 13, 16, 19, 0};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(f[i], m3rows[i]) << "mat3 float " << i;
  const int32_t m2 = GR_Shader_GetUniform(r, "u_m2");
  const float four[4] = {1, 2, 3, 4};
  ASSERT_TRUE(GR_Shader_SetUniformFArray(m2, 4, four));
  f = reinterpret_cast<const float*>(UniformBytes(m2));
  // A mat2 column is padded to four floats as well: rows 1 2 and 3 4 become 1 3 and 2 4, each
  // followed by two zeros.
  const float m2rows[8] = {1, 3, 0, 0, 2, 4, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], m2rows[i]) << "mat2 float " << i;
  GR_Shader_Reset();

  const std::vector<uint32_t> px = Pixels();
  EXPECT_EQ(At(px, 10, 10), RGBA(51, 153, 255));  // kind 1: the first column is 0.2, 0.6, 1, 1
  EXPECT_EQ(At(px, 40, 10), RGBA(51, 255, 0));    // kind 4: the first four values as given
}
