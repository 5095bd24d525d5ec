// Shader blobs, the GLSL declaration reader, formats and the null back end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drivers/gpu/gpu_builtin_shaders.h"
#include "drivers/gpu/gpu_internal.h"
#include "drivers/gpu/gpu_shader_blob.h"
#include "tests/drivers/gpu/gpu_test_util.h"

namespace gpu_test {
namespace {

// Checks the written header word by word before parsing, so that a mistake made alike in Write and
// Parse would still show.
TEST(ShaderBlobTest, WriteThenParseGivesTheTablesBack) {
  ShaderBlob b;
  b.headerWord = 0x1234;
  b.constantBuffers = {{"$Globals", 0, 32}, {"Lights", 3, 528}};
  // The sizes agree with the shapes: five 4 x 4 float matrices take 5 * 64 = 320 bytes, and one
  // vector of four floats takes 16.
  b.variables = {{"kv_Matrices", 0, 0, 320, kBlobFloat, 4, 4, 5}, {"_colour", 1, 16, 16, kBlobFloat, 4, 1, 0}};
  b.samplers = {{"sampler__kv_BaseTexture", 2}};
  b.inputs = {{"POSITION", 0}, {"TEXCOORD", 1}};
  b.source = "#version 330 core\nvoid main() {}\n";
  auto bytes = b.Write();
  // The header is 13 words, 52 bytes. Word 5 is the input count, word 6 the text size and word 12
  // the text's offset from the start of the blob.
  uint32_t header[13];
  std::memcpy(header, bytes.data(), sizeof header);
  EXPECT_EQ(header[1], 2u);
  EXPECT_EQ(header[2], 2u);
  EXPECT_EQ(header[3], 1u);
  EXPECT_EQ(header[5], 2u);
  EXPECT_EQ(header[6], b.source.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + header[12]), header[6]), b.source);
  ShaderBlob p;
  std::string error;
  ASSERT_TRUE(p.Parse(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(p.headerWord, 0x1234u);
  // The table sizes are asserted, not just expected, because the lines after them index into the
  // tables.
  ASSERT_EQ(p.constantBuffers.size(), 2u);
  EXPECT_EQ(p.constantBuffers[1].name, "Lights");
  EXPECT_EQ(p.constantBuffers[1].slot, 3u);
  EXPECT_EQ(p.constantBuffers[1].size, 528u);
  ASSERT_EQ(p.variables.size(), 2u);
  EXPECT_EQ(p.variables[0].name, "kv_Matrices");
  EXPECT_EQ(p.variables[0].elements, 5u);
  EXPECT_EQ(p.variables[1].buffer, 1u);
  EXPECT_EQ(p.variables[1].offset, 16u);
  ASSERT_EQ(p.samplers.size(), 1u);
  EXPECT_EQ(p.samplers[0].slot, 2u);
  ASSERT_EQ(p.inputs.size(), 2u);
  EXPECT_EQ(p.inputs[1].semantic, "TEXCOORD");
  EXPECT_EQ(p.inputs[1].index, 1u);
  EXPECT_EQ(p.source, b.source);
}

// Each case damages one field in a new copy of a good blob, so a refusal can only come from that
// field.
TEST(ShaderBlobTest, BadOffsetsAndCountsAreRefused) {
  ShaderBlob b;
  b.inputs = {{"POSITION", 0}};
  b.source = "x";
  auto bytes = b.Write();
  ShaderBlob p;
  // 20 bytes end inside the 52-byte header.
  EXPECT_FALSE(p.Parse(bytes.data(), 20));
  auto bad = bytes;
  uint32_t huge = 1000000;
  std::memcpy(bad.data() + 20, &huge, 4);  // input count
  EXPECT_FALSE(p.Parse(bad.data(), bad.size()));
  bad = bytes;
  std::memcpy(bad.data() + 24, &huge, 4);  // text size
  EXPECT_FALSE(p.Parse(bad.data(), bad.size()));
  bad = bytes;
  uint32_t inputOff;
  // Byte 44 is header word 11, the offset of the input table. An entry's first word is the offset
  // of its semantic name, which is set to 5 bytes past the end.
  std::memcpy(&inputOff, bad.data() + 44, 4);
  uint32_t past = uint32_t(bad.size()) + 5;
  std::memcpy(bad.data() + inputOff, &past, 4);  // semantic name outside the blob
  EXPECT_FALSE(p.Parse(bad.data(), bad.size()));
  // The same object takes the good blob after four refusals, so a failed Parse must leave it
  // usable.
  EXPECT_TRUE(p.Parse(bytes.data(), bytes.size()));
}

// Names to be left out are those in comments, in the macro, in the uniform block, and the
// function's parameter and body. Names to be found come after layout, precision and interpolation
// qualifiers, in a comma list and with an array suffix. in_Last shows that the reader is back at
// global scope after the function's closing brace.
TEST(GlslGlobalsTest, ReadsGlobalInputsInOrder) {
  const char* src = R"(#version 330 core
// in vec3 commented;
/* in vec3 alsoCommented; */
#define X in
layout(location = 0) in vec3 in_Position;
in highp vec4 in_Colour, in_Extra;
flat in int in_Index[2];
uniform Block { vec4 in_NotAnInput; } blk;
vec4 f(in vec4 p) { in_Position; return p; }
in vec2 in_Last;
out vec4 v_Out;
void main() {}
)";
  auto ins = gpu::detail::GlslGlobals(src, "in");
  std::vector<std::string> want{"in_Position", "in_Colour", "in_Extra", "in_Index", "in_Last"};
  EXPECT_EQ(ins, want);
  auto outs = gpu::detail::GlslGlobals(src, "out");
  EXPECT_EQ(outs, std::vector<std::string>{"v_Out"});
}

// For block-compressed formats the size is that of a 4 x 4 block, not of a pixel, and the flag
// tells which is meant.
TEST(FormatTest, SizesAndPitches) {
  bool bc = false;
  EXPECT_EQ(FormatBytes(Format::R8G8B8A8Unorm, &bc), 4u);
  EXPECT_FALSE(bc);
  EXPECT_EQ(FormatBytes(Format::BC1Unorm, &bc), 8u);
  EXPECT_TRUE(bc);
  // Partial blocks count as whole: 5 pixels need 2 blocks of 16 bytes, so 32. The BC7 surface
  // below has 2 x 2 blocks of 16 bytes, so 64.
  EXPECT_EQ(FormatRowPitch(Format::BC3Unorm, 5), 32u);
  EXPECT_EQ(FormatSurfaceSize(Format::BC7Unorm, 8, 8), 64u);
  // Two bytes a pixel with no padding between rows: 3 * 3 * 2 = 18.
  EXPECT_EQ(FormatSurfaceSize(Format::B4G4R4A4Unorm, 3, 3), 18u);
  EXPECT_EQ(FormatBytes(Format::Unknown), 0u);
  EXPECT_STREQ(FormatName(Format::R24G8Typeless), "R24G8_TYPELESS");
}

TEST(FormatTest, HalfFloatsRoundTrip) {
  // 65504 is the largest finite half; 6.1e-5 lies just below the smallest normal one, and 1e-7 is
  // deep in the subnormals.
  for (float f : {0.0f, 1.0f, -2.5f, 0.333f, 65504.0f, 6.1e-5f, 1e-7f}) {
    float back = gpu::detail::HalfToFloat(gpu::detail::FloatToHalf(f));
    // Rounding to 11 significant bits is off by at most about 0.05 percent, within the relative
    // part. The absolute part serves the subnormals, whose steps are about 6e-8.
    EXPECT_NEAR(back, f, std::fabs(f) * 1e-3 + 1e-7) << f;
  }
  EXPECT_EQ(gpu::detail::FloatToHalf(1.0f), 0x3c00);
  // Too large for a half, so it becomes infinity.
  EXPECT_EQ(gpu::detail::FloatToHalf(1e9f), 0x7c00);
}

TEST(BuiltinShaderTest, BlobsCarryTheirTables) {
  ShaderBlob b;
  const auto& lit = BuiltinShaderBlob(BuiltinShader::FullLitVS);
  ASSERT_TRUE(b.Parse(lit.data(), lit.size()));
  ASSERT_EQ(b.constantBuffers.size(), 3u);
  EXPECT_EQ(b.constantBuffers[2].name, "LightingConstantBuffer");
  EXPECT_EQ(b.constantBuffers[2].size, 528u);
  ASSERT_EQ(b.inputs.size(), 4u);
  EXPECT_EQ(b.inputs[1].semantic, "NORMAL");
  const auto& ps = BuiltinShaderBlob(BuiltinShader::TexturedPS);
  ASSERT_TRUE(b.Parse(ps.data(), ps.size()));
  ASSERT_EQ(b.samplers.size(), 1u);
  EXPECT_EQ(b.samplers[0].name, "simpleTexture");
  const InputElementDesc* el;
  uint32_t n;
  ASSERT_TRUE(BuiltinLayout(24, &el, &n));
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(el[0].semanticName, "TEXCOORD");
  // Coordinates take 8 bytes and the colour 4, so the position starts at 12, as in V24.
  EXPECT_EQ(el[2].alignedByteOffset, 12u);
  // No built-in vertex format has a stride of 20, and the lookup reports that by returning false.
  EXPECT_FALSE(BuiltinLayout(20, &el, &n));
}

using NullDeviceTest = NullGpuTest;

TEST_F(NullDeviceTest, ClearsAndCopiesWorkWithoutGL) {
  target = MakeTarget(3, 2);
  Clear(target, 1, 0, 0.5f, 1);
  auto img = ReadBack(target.tex);
  ASSERT_EQ(img.size(), 24u);
  // The last pixel of the image. 0.5 * 255 is 127.5, which has to round up to 128.
  EXPECT_EQ(Pixel(img, 2, 1, 3), RGBA(255, 0, 128, 255));
  AdapterDesc a;
  dev->GetAdapterDesc(&a);
  EXPECT_STREQ(a.description, "Spindrel null device");
}

TEST_F(NullDeviceTest, DrawsNeedAShaderAndATarget) {
  target = MakeTarget(4, 4);
  ctx->IASetPrimitiveTopology(Topology::TriangleList);
  // A target is bound but no shader yet, so this draw is counted as skipped. Quad then binds the
  // shaders, and the final count of 1 shows that the skipped draw was not added to it.
  ctx->Draw(3, 0);
  EXPECT_EQ(ctx->SkippedDrawCount(), 1u);
  Quad(0, 0, 4, 4, RGBA(1, 1, 1, 1));
  EXPECT_EQ(ctx->DrawCallCount(), 1u);
}

TEST_F(NullDeviceTest, SwapChainWithoutAWindow) {
  // With no window to take a size from, the description has to give one.
  SwapChainDesc d;
  d.width = 8;
  d.height = 6;
  SwapChain* sc = nullptr;
  ASSERT_EQ(CreateSwapChain(dev, &d, &sc), kOk);
  EXPECT_EQ(sc->Present(1, 0), kOk);
  Texture2D* bb = nullptr;
  ASSERT_EQ(sc->GetBuffer(0, &bb), kOk);
  Texture2DDesc td;
  bb->GetDesc(&td);
  EXPECT_EQ(td.width, 8u);
  EXPECT_EQ(td.format, Format::B8G8R8A8Unorm);
  // GetBuffer returned a reference of its own, which is given back before the swap chain's.
  bb->Release();
  sc->Release();
}

TEST(DeviceLifetimeTest, ObjectsOutliveAReleasedDeviceSafely) {
  Device* dev = nullptr;
  ASSERT_EQ(CreateDevice(DriverType::Null, nullptr, 0, &dev, nullptr, nullptr), kOk);
  BufferDesc b;
  b.byteWidth = 16;
  b.bindFlags = kBindVertexBuffer;
  Buffer* buf = nullptr;
  ASSERT_EQ(dev->CreateBuffer(&b, nullptr, &buf), kOk);
  // The count covers only outside references to the device, so it reaches zero although the buffer
  // still needs it. After the buffer's release below, dev must not be used.
  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_EQ(buf->GetDevice(), dev);  // the device waits for its last child
  EXPECT_EQ(buf->Release(), 0u);
}

TEST(DeviceLifetimeTest, ReleasingTheDeviceWhileTheContextHoldsTheLastReferences) {
  for (DriverType driver : {DriverType::Null, DriverType::Hardware}) {
    Device* dev = nullptr;
    Context* ctx = nullptr;
    ASSERT_EQ(CreateDevice(driver, nullptr, 0, &dev, nullptr, &ctx), kOk);
    BlendDesc bd;
    BlendState* bs = nullptr;
    ASSERT_EQ(dev->CreateBlendState(&bd, &bs), kOk);
    Texture2DDesc td;
    td.width = td.height = 4;
    td.format = Format::R8G8B8A8Unorm;
    td.bindFlags = kBindRenderTarget;
    Texture2D* tex = nullptr;
    RenderTargetView* rtv = nullptr;
    ASSERT_EQ(dev->CreateTexture2D(&td, nullptr, &tex), kOk);
    ASSERT_EQ(dev->CreateRenderTargetView(tex, nullptr, &rtv), kOk);
    ctx->OMSetBlendState(bs, nullptr, 0xffffffffu);
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    // The test drops its references while the context still has the state and view bound, and the
    // view keeps the texture. Releasing the context must then free all three while the device is
    // still there.
    bs->Release();
    rtv->Release();
    tex->Release();
    ctx->Release();
    EXPECT_EQ(dev->Release(), 0u);  // the bound state and view die with the context, then the device
  }
}

TEST(DeviceCreationTest, DriverTypesAndFeatureLevels) {
  Device* dev = nullptr;
  // The reference driver is refused, so there is no device to release before dev is used again
  // below.
  EXPECT_EQ(CreateDevice(DriverType::Reference, nullptr, 0, &dev, nullptr, nullptr), kDxgiUnsupported);
  // Listed in order of preference. The null back end does not offer 11_1, so the second entry is
  // the one granted.
  const FeatureLevel want[] = {FeatureLevel::L11_1, FeatureLevel::L11_0};
  FeatureLevel got{};
  ASSERT_EQ(CreateDevice(DriverType::Null, want, 2, &dev, &got, nullptr), kOk);
  EXPECT_EQ(got, FeatureLevel::L11_0);
  dev->Release();
}

}  // namespace
}  // namespace gpu_test
