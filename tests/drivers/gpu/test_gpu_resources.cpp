// Resources, formats, state objects and the Direct3D validation rules, on both
// back ends (GL on the offscreen driver, and null).
#include <cmath>
#include <functional>
#include <random>

#include "tests/drivers/gpu/gpu_test_util.h"

namespace gpu_test {
namespace {

// Runs each TEST_P body once per driver type listed at the end of the file, handing the type to
// GpuTest through Driver(). The bodies share one expectation for both back ends: they create
// resources through dev, change or bind them through ctx, then compare bytes from ReadBack or
// result codes with values worked out on the CPU. A body asks Driver() only where a promise holds
// for one back end, as the copy test does for read-backs.
class BothBackends : public GpuTest, public ::testing::WithParamInterface<DriverType> {
 protected:
  DriverType Driver() const override { return GetParam(); }
};

// Supplies the suffix gtest adds to each test's name. Any type other than Null prints as GL, so a
// third driver type in the list would need its own name here, since gtest refuses duplicates.
std::string DriverName(const ::testing::TestParamInfo<DriverType>& i) {
  return i.param == DriverType::Null ? "Null" : "GL";
}

// Repeatable noise: the output of std::mt19937 is fixed by the standard, so a seed gives the same
// bytes on every platform and a failure can be reproduced. Only the low 8 bits of each draw are
// kept.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// A valid BC7 block (mode 6, all colours from two end points) and BC1/2/3 blocks.
std::vector<uint8_t> CompressedPattern(Format f, size_t n, uint32_t seed) {
  auto v = Pattern(n, seed);
  // A BC7 block names its mode by the lowest set bit of its first byte. 0x40 has bits 0 to 5 clear
  // and bit 6 set, which is mode 6. A random first byte could be 0, which names no valid mode.
  // Blocks are 16 bytes, hence the step.
  if (f == Format::BC7Unorm)
    for (size_t i = 0; i < n; i += 16) v[i] = 0x40;  // mode 6
  return v;
}

// The size is that of level 0; the sizes of smaller levels are derived from it in the test.
struct FormatCase {
  Format format;
  uint32_t width, height, levels;
};

// Sends random bytes in as initial data and expects the identical bytes from every level, so a
// channel swap, a wrong row pitch or mixed-up levels would show as a difference.
TEST_P(BothBackends, FormatsRoundTripThroughInitialDataAndStaging) {
  // Odd widths such as 5, 7 and 9 give rows whose byte length is often no multiple of 4, where
  // padding mistakes appear. The block-compressed cases keep to multiples of 4, because creation
  // refuses other sizes.
  const FormatCase cases[] = {
      {Format::R8G8B8A8Unorm, 5, 3, 1},   {Format::B8G8R8A8Unorm, 4, 4, 3},   {Format::R16Float, 7, 2, 1},
      {Format::R32Float, 3, 3, 2},        {Format::B4G4R4A4Unorm, 6, 5, 1},   {Format::R8Unorm, 9, 3, 1},
      {Format::R8G8Unorm, 5, 5, 1},       {Format::R16G16B16A16Float, 4, 2, 1}, {Format::R32G32B32A32Float, 2, 3, 1},
      {Format::BC1Unorm, 8, 8, 1},        {Format::BC2Unorm, 8, 4, 1},        {Format::BC3Unorm, 4, 8, 1},
      {Format::BC7Unorm, 8, 8, 1},        {Format::R24G8Typeless, 4, 3, 1},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    Texture2DDesc d;
    d.width = c.width;
    d.height = c.height;
    d.mipLevels = c.levels;
    d.format = c.format;
    // The typeless depth format is made as a depth-stencil texture, so its case covers the depth
    // read-back as well.
    d.bindFlags = c.format == Format::R24G8Typeless ? kBindDepthStencil : kBindShaderResource;
    // Owns the bytes that the entries of init point to, so it has to outlive the CreateTexture2D
    // call. It is also the expected result afterwards.
    std::vector<std::vector<uint8_t>> levels;
    std::vector<SubresourceData> init;
    for (uint32_t l = 0; l < c.levels; ++l) {
      // Each level halves the one before, rounded down but never below 1: 4x4 with three levels
      // gives 4, 2, 1, and 3x3 with two gives 3, 1.
      uint32_t w = std::max(1u, c.width >> l), h = std::max(1u, c.height >> l);
      bool bc;
      FormatBytes(c.format, &bc);
      // The seed depends on the level, so two levels of one texture never start from the same
      // random sequence.
      levels.push_back(bc ? CompressedPattern(c.format, FormatSurfaceSize(c.format, w, h), l + 1)
                          : Pattern(FormatSurfaceSize(c.format, w, h), l + 7));
      // The odd bytes are the high bytes of little-endian halves. Masking with 0x3b clears the
      // sign and two of the five exponent bits, so the exponent cannot be all ones, which would
      // mean infinity or NaN. A NaN's bits need not survive a conversion unchanged.
      if (c.format == Format::R16Float || c.format == Format::R16G16B16A16Float)
        for (size_t i = 1; i < levels.back().size(); i += 2) levels.back()[i] &= 0x3b;  // finite halves
      // The same for 32-bit floats: every fourth byte holds the sign and the top seven exponent
      // bits. 0x3f clears the sign and the highest exponent bit, leaving values from 0 to just
      // under 2.
      if (c.format == Format::R32Float || c.format == Format::R32G32B32A32Float)
        for (size_t i = 3; i < levels.back().size(); i += 4) levels.back()[i] &= 0x3f;  // finite floats
    }
    for (uint32_t l = 0; l < c.levels; ++l)
      init.push_back({levels[l].data(), FormatRowPitch(c.format, std::max(1u, c.width >> l)), 0});
    Texture2D* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture2D(&d, init.data(), &tex), kOk) << dev->GetLastMessage();
    for (uint32_t l = 0; l < c.levels; ++l) EXPECT_EQ(ReadBack(tex, l), levels[l]) << "level " << l;
    tex->Release();
  }
}

// The source rows are wider than the box, so the test fails if the pitch is ignored and rows are
// read as if tightly packed.
TEST_P(BothBackends, UpdateSubresourceWritesABoxWithARowPitch) {
  Texture2DDesc d;
  d.width = 6;
  d.height = 5;
  d.format = Format::R8G8B8A8Unorm;
  d.bindFlags = kBindShaderResource;
  Texture2D* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&d, nullptr, &tex), kOk);
  Own(tex);
  auto before = ReadBack(tex);
  EXPECT_EQ(before, std::vector<uint8_t>(6 * 5 * 4, 0));  // textures start zeroed
  // 3x2 pixels at (2,1) from rows 20 bytes apart.
  std::vector<uint8_t> src(40);
  // Values run from 1 to 40, never 0, so every byte written differs from the zeroed background.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i + 1);
  Box b;
  b.left = 2;
  b.top = 1;
  b.right = 5;
  b.bottom = 3;
  // A row of the box uses 12 bytes (3 pixels of 4), and the next one starts 20 bytes after it; the
  // 8 bytes between must not reach the texture.
  ctx->UpdateSubresource(tex, 0, &b, src.data(), 20, 0);
  auto img = ReadBack(tex);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 6; ++x)
      for (uint32_t i = 0; i < 4; ++i) {
        uint8_t want = 0;
        // Right and bottom are exclusive. Pixel (2,1) takes src[0] to src[3], and pixel (4,2)
        // starts at 1 * 20 + 2 * 4 = 28, so its first byte is 29.
        if (x >= 2 && x < 5 && y >= 1 && y < 3) want = src[(y - 1) * 20 + (x - 2) * 4 + i];
        ASSERT_EQ(img[(y * 6 + x) * 4 + i], want) << x << "," << y;
      }
}

TEST_P(BothBackends, BuffersUpdateMapAndCopy) {
  BufferDesc d;
  d.byteWidth = 64;
  d.bindFlags = kBindVertexBuffer;
  auto data = Pattern(64, 3);
  SubresourceData init{data.data(), 0, 0};
  Buffer* gpuBuf = nullptr;
  ASSERT_EQ(dev->CreateBuffer(&d, &init, &gpuBuf), kOk);
  Own(gpuBuf);
  BufferDesc s;
  s.byteWidth = 64;
  s.usage = Usage::Staging;
  s.cpuAccessFlags = kCpuAccessRead | kCpuAccessWrite;
  Buffer* staging = nullptr;
  ASSERT_EQ(dev->CreateBuffer(&s, nullptr, &staging), kOk);
  Own(staging);
  // The vertex buffer cannot be mapped itself, so its contents are read by way of a staging copy.
  // The copy is repeated after each change, as the staging buffer does not follow its source.
  ctx->CopyResource(staging, gpuBuf);
  MappedSubresource m;
  ASSERT_EQ(ctx->Map(staging, 0, MapType::Read, 0, &m), kOk);
  EXPECT_EQ(std::memcmp(m.data, data.data(), 64), 0);
  ctx->Unmap(staging, 0);
  // For a buffer the box counts bytes along left and right only: this one covers bytes 8 to 11.
  Box box;
  box.left = 8;
  box.right = 12;
  const uint8_t four[4] = {1, 2, 3, 4};
  ctx->UpdateSubresource(gpuBuf, 0, &box, four, 0, 0);
  ctx->CopyResource(staging, gpuBuf);
  ASSERT_EQ(ctx->Map(staging, 0, MapType::ReadWrite, 0, &m), kOk);
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(m.data) + 8, four, 4), 0);
  // Byte 12 is the first after the box and must still hold the initial data, which shows that
  // right is exclusive.
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[12], data[12]);
  ctx->Unmap(staging, 0);
  // Map rules: default buffers cannot be mapped; dynamic ones only for writing.
  EXPECT_EQ(ctx->Map(gpuBuf, 0, MapType::WriteDiscard, 0, &m), kEInvalidArg);
  BufferDesc dyn;
  dyn.byteWidth = 32;
  dyn.usage = Usage::Dynamic;
  dyn.cpuAccessFlags = kCpuAccessWrite;
  dyn.bindFlags = kBindConstantBuffer;
  Buffer* cb = nullptr;
  ASSERT_EQ(dev->CreateBuffer(&dyn, nullptr, &cb), kOk);
  Own(cb);
  EXPECT_EQ(ctx->Map(cb, 0, MapType::Read, 0, &m), kEInvalidArg);
  // This dynamic buffer is a constant buffer, and for those writing without overwrite is refused;
  // discarding is the one mapping accepted here.
  EXPECT_EQ(ctx->Map(cb, 0, MapType::WriteNoOverwrite, 0, &m), kEInvalidArg);
  ASSERT_EQ(ctx->Map(cb, 0, MapType::WriteDiscard, 0, &m), kOk);
  EXPECT_EQ(ctx->Map(cb, 0, MapType::WriteDiscard, 0, &m), kEInvalidArg);  // already mapped
  // Ends the one mapping that succeeded. The refused calls above took none, so they need no Unmap.
  ctx->Unmap(cb, 0);
}

// One description is altered step by step, each step removing the previous reason for refusal and
// bringing in a new one. The order matters: moving or dropping a step can leave two faults in a
// description, and the check then no longer shows which rule refused it.
TEST_P(BothBackends, CreationIsCheckedAsDirect3DChecksIt) {
  BufferDesc b;
  Buffer* buf = nullptr;
  EXPECT_EQ(dev->CreateBuffer(&b, nullptr, &buf), kEInvalidArg);  // size 0
  b.byteWidth = 20;
  b.bindFlags = kBindConstantBuffer;
  EXPECT_EQ(dev->CreateBuffer(&b, nullptr, &buf), kEInvalidArg);  // not a multiple of 16
  // 32 is a multiple of 16, so what is refused now is the mix of constant buffer with another use.
  b.byteWidth = 32;
  b.bindFlags = kBindConstantBuffer | kBindVertexBuffer;
  EXPECT_EQ(dev->CreateBuffer(&b, nullptr, &buf), kEInvalidArg);
  b.bindFlags = kBindVertexBuffer;
  b.usage = Usage::Dynamic;
  EXPECT_EQ(dev->CreateBuffer(&b, nullptr, &buf), kEInvalidArg);  // dynamic without CPU write
  b.usage = Usage::Immutable;
  EXPECT_EQ(dev->CreateBuffer(&b, nullptr, &buf), kEInvalidArg);  // immutable without data
  b.usage = Usage::Staging;
  b.cpuAccessFlags = kCpuAccessRead;
  EXPECT_EQ(dev->CreateBuffer(&b, nullptr, &buf), kEInvalidArg);  // staging with bind flags
  b.bindFlags = 0;
  // With no place for the result, a valid description is only validated and answers kFalse rather
  // than kOk. It also proves that the bind flags were what made the staging buffer fail just
  // before.
  EXPECT_EQ(dev->CreateBuffer(&b, nullptr, nullptr), kFalse);     // only checked
  EXPECT_EQ(buf, nullptr);

  Texture2DDesc t;
  t.width = 0;
  t.height = 4;
  t.format = Format::R8G8B8A8Unorm;
  t.bindFlags = kBindShaderResource;
  Texture2D* tex = nullptr;
  EXPECT_EQ(dev->CreateTexture2D(&t, nullptr, &tex), kEInvalidArg);
  // One more than 16384, the largest 2D texture side in Direct3D 11.
  t.width = 16385;
  EXPECT_EQ(dev->CreateTexture2D(&t, nullptr, &tex), kEInvalidArg);
  t.width = 6;
  t.format = Format::BC1Unorm;
  EXPECT_EQ(dev->CreateTexture2D(&t, nullptr, &tex), kEInvalidArg);  // not a multiple of 4
  t.width = 8;
  t.bindFlags = kBindRenderTarget;
  EXPECT_EQ(dev->CreateTexture2D(&t, nullptr, &tex), kEInvalidArg);  // BC1 cannot be a target
  t.format = Format::R8G8B8A8Unorm;
  t.mipLevels = 5;
  // The sizes are 8x4, 4x2, 2x1 and 1x1, so a fifth level has nothing to describe.
  EXPECT_EQ(dev->CreateTexture2D(&t, nullptr, &tex), kEInvalidArg);  // 8x4 has 4 levels
  // Zero asks for the full chain, and GetDesc then reports the resolved count, not the zero that
  // was passed.
  t.mipLevels = 0;
  ASSERT_EQ(dev->CreateTexture2D(&t, nullptr, &tex), kOk);
  Texture2DDesc got;
  tex->GetDesc(&got);
  EXPECT_EQ(got.mipLevels, 4u);
  ShaderResourceView* srv = nullptr;
  EXPECT_EQ(dev->CreateShaderResourceView(tex, nullptr, &srv), kEInvalidArg);  // no SHADER_RESOURCE bind
  tex->Release();
  t.format = Format::D24UnormS8Uint;
  t.mipLevels = 1;
  t.bindFlags = kBindDepthStencil | kBindShaderResource;
  EXPECT_EQ(dev->CreateTexture2D(&t, nullptr, &tex), kEInvalidArg);  // shader views need the typeless format
  t.format = Format::R24G8Typeless;
  ASSERT_EQ(dev->CreateTexture2D(&t, nullptr, &tex), kOk);
  EXPECT_EQ(dev->CreateShaderResourceView(tex, nullptr, &srv), kEInvalidArg);  // typeless needs a view format
  // Names how the 24 depth bits of the typeless texture are to be read, which the texture's own
  // format leaves open.
  ShaderResourceViewDesc sv;
  sv.format = Format::R24UnormX8Typeless;
  EXPECT_EQ(dev->CreateShaderResourceView(tex, &sv, &srv), kOk);
  SafeRelease(srv);
  tex->Release();

  SamplerDesc s;
  // Direct3D allows at most 16, so this is the first value out of range.
  s.maxAnisotropy = 17;
  SamplerState* ss = nullptr;
  EXPECT_EQ(dev->CreateSamplerState(&s, &ss), kEInvalidArg);
  BlendDesc bd;
  bd.renderTarget[0].blendEnable = true;
  bd.renderTarget[0].srcBlendAlpha = Blend::SrcColor;  // colour factors are refused for alpha
  BlendState* bs = nullptr;
  EXPECT_EQ(dev->CreateBlendState(&bd, &bs), kEInvalidArg);
}

// What CheckFormatSupport answers is what creation accepts: a format said to make a 2D
// texture makes one with the bind flags it reports, and only float and unorm colour
// targets say they blend.
TEST_P(BothBackends, FormatSupportAnswersMatchWhatCreationAccepts) {
  struct Case {
    Format format;
    bool texture2D, target, blendable;
  };
  const Case cases[] = {
      {Format::R8G8B8A8Unorm, true, true, true},        {Format::B8G8R8A8Unorm, true, true, true},
      {Format::R32G32B32A32Float, true, true, true},    {Format::R16Float, true, true, true},
      {Format::R8G8B8A8Uint, true, false, false},       {Format::R32G32B32A32Uint, true, false, false},
      {Format::BC3Unorm, true, false, false},           {Format::R24G8Typeless, true, false, false},
      {Format::R24UnormX8Typeless, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    // Starting with all bits set means that an answer never written would fail the cases that
    // expect a bit to be clear.
    uint32_t support = 0xFFFFFFFFu;
    ASSERT_EQ(dev->CheckFormatSupport(c.format, &support), kOk);
    EXPECT_EQ((support & kSupportTexture2D) != 0, c.texture2D);
    // The support mask uses the bind flags' own bits, so a bind flag can test it directly and the
    // mask can be cut down to the flags for a texture.
    EXPECT_EQ((support & kBindRenderTarget) != 0, c.target);
    EXPECT_EQ((support & kSupportBlendable) != 0, c.blendable);
    Texture2DDesc t;
    t.width = t.height = 4;
    t.format = c.format;
    t.bindFlags = support & (kBindShaderResource | kBindRenderTarget | kBindDepthStencil);
    // A depth-stencil texture is not also made a render target, so that flag is dropped if both
    // are reported.
    if (t.bindFlags & kBindDepthStencil) t.bindFlags &= ~kBindRenderTarget;
    Texture2D* tex = nullptr;
    EXPECT_EQ(dev->CreateTexture2D(&t, nullptr, &tex) == kOk, c.texture2D) << dev->GetLastMessage();
    SafeRelease(tex);
  }
  // A nonzero start shows that the refused query itself writes 0.
  uint32_t support = 7;
  EXPECT_EQ(dev->CheckFormatSupport(Format(12345), &support), kEInvalidArg);
  EXPECT_EQ(support, 0u);
}

// State objects are shared by content: after fields that have no effect are set aside, equal
// descriptions return one object with a further reference, not a second object.
TEST_P(BothBackends, IdenticalStateDescriptionsGiveTheSameObject) {
  BlendDesc a, b;
  a.renderTarget[0].blendEnable = b.renderTarget[0].blendEnable = true;
  a.renderTarget[0].srcBlend = b.renderTarget[0].srcBlend = Blend::SrcAlpha;
  b.renderTarget[3].srcBlend = Blend::DestColor;  // ignored without independent blending
  BlendState *x = nullptr, *y = nullptr;
  ASSERT_EQ(dev->CreateBlendState(&a, &x), kOk);
  ASSERT_EQ(dev->CreateBlendState(&b, &y), kOk);
  EXPECT_EQ(x, y);
  // Both pointers hold a reference to the same object, so the first release leaves 1 and the
  // second 0. With two separate objects the first would already give 0.
  EXPECT_EQ(x->Release(), 1u);
  EXPECT_EQ(y->Release(), 0u);
  SamplerDesc s1, s2;
  // Differs from the default address mode, so the descriptions are not equal and must not share an
  // object.
  s2.addressU = AddressMode::Wrap;
  SamplerState *p = nullptr, *q = nullptr;
  ASSERT_EQ(dev->CreateSamplerState(&s1, &p), kOk);
  ASSERT_EQ(dev->CreateSamplerState(&s2, &q), kOk);
  EXPECT_NE(p, q);
  p->Release();
  q->Release();
}

// A vertex shader with inputs POSITION and TEXCOORD0 (the example).
std::vector<uint8_t> PosTexShader() {
  ShaderBlob b;
  // The signature that layouts are checked against. It has to agree with the inputs the GLSL
  // declares, or creating the shader fails, as ShaderBlobsAreChecked shows.
  b.inputs = {{"POSITION", 0}, {"TEXCOORD", 0}};
  b.source =
      "#version 330 core\n"
      "in vec3 in_Position;\n"
      "in vec2 in_TexCoord;\n"
      "out vec2 v_TexCoord;\n"
      "void main() { gl_Position = vec4(in_Position, 1.0); v_TexCoord = in_TexCoord; }\n";
  return b.Write();
}

// A layout is matched to the shader by semantic name and index when it is created, so a missing
// input is reported there and not at the first draw.
TEST_P(BothBackends, ALayoutMissingASemanticIsRefusedLikeDirect3D) {
  auto blob = PosTexShader();
  VertexShader* vs = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(blob.data(), blob.size(), &vs), kOk) << dev->GetLastMessage();
  Own(vs);
  // A script format of position then colour: no TEXCOORD0.
  const InputElementDesc posColour[] = {{"POSITION", 0, Format::R32G32Float, 0, 0},
                                        {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 8}};
  InputLayout* layout = nullptr;
  EXPECT_EQ(dev->CreateInputLayout(posColour, 2, blob.data(), blob.size(), &layout), kEInvalidArg);
  EXPECT_EQ(layout, nullptr);
  // The message must name the missing semantic with its index, so that the refusal is known to
  // come from TEXCOORD0 and not from the two-component position.
  EXPECT_NE(std::string(dev->GetLastMessage()).find("'TEXCOORD'/0"), std::string::npos) << dev->GetLastMessage();
  // TEXCOORD1 is not TEXCOORD0.
  const InputElementDesc wrongIndex[] = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                                         {"TEXCOORD", 1, Format::R32G32Float, 0, 12}};
  EXPECT_EQ(dev->CreateInputLayout(wrongIndex, 2, blob.data(), blob.size(), &layout), kEInvalidArg);
  // Extra elements and other-case names are fine; offsets may be appended.
  const InputElementDesc ok[] = {{"position", 0, Format::R32G32B32Float, 0, 0},
                                 {"COLOR", 0, Format::R8G8B8A8Unorm, 0, kAppendAlignedElement},
                                 {"TexCoord", 0, Format::R32G32Float, 0, kAppendAlignedElement}};
  // Appended elements follow the one before: the position takes 12 bytes, so the colour lands at
  // 12 and the texture coordinate at 16.
  ASSERT_EQ(dev->CreateInputLayout(ok, 3, blob.data(), blob.size(), &layout), kOk) << dev->GetLastMessage();
  layout->Release();
  // Element checks: duplicate semantics, bad formats, missing names.
  const InputElementDesc dup[] = {{"POSITION", 0, Format::R32G32B32Float, 0, 0}, {"POSITION", 0, Format::R32G32Float, 0, 12}};
  EXPECT_EQ(dev->CreateInputLayout(dup, 2, blob.data(), blob.size(), &layout), kEInvalidArg);
  const InputElementDesc badFormat[] = {{"POSITION", 0, Format::BC1Unorm, 0, 0}};
  EXPECT_EQ(dev->CreateInputLayout(badFormat, 1, blob.data(), blob.size(), &layout), kEInvalidArg);
  const InputElementDesc noName[] = {{nullptr, 0, Format::R32Float, 0, 0}};
  EXPECT_EQ(dev->CreateInputLayout(noName, 1, blob.data(), blob.size(), &layout), kEInvalidArg);
  // The elements were accepted above, so the missing shader blob is the only reason left to
  // refuse.
  EXPECT_EQ(dev->CreateInputLayout(ok, 3, nullptr, 0, &layout), kEInvalidArg);
}

TEST_P(BothBackends, ShaderBlobsAreChecked) {
  VertexShader* vs = nullptr;
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(dev->CreateVertexShader(junk, sizeof junk, &vs), kEInvalidArg);
  ShaderBlob b;
  b.inputs = {{"POSITION", 0}};
  b.source = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  auto blob = b.Write();
  EXPECT_EQ(dev->CreateVertexShader(blob.data(), blob.size(), &vs), kEInvalidArg);  // signature lists an input the GLSL lacks
  EXPECT_NE(std::string(dev->GetLastMessage()).find("inputs"), std::string::npos);
  // The GLSL text alone has 59 characters, so 40 bytes cannot hold it whole.
  blob.resize(40);
  EXPECT_EQ(dev->CreateVertexShader(blob.data(), blob.size(), &vs), kEInvalidArg);
}

// What the context has bound, read without a call, follows every way of binding:
// a refused buffer leaves its slot empty, setting what is bound changes nothing,
// and clearing the state empties it all.
TEST_P(BothBackends, WhatIsBoundIsReadWithoutACall) {
  // Makes a 64-byte buffer for one use, handed to Own so that the test need not release it.
  auto buffer = [&](uint32_t bind) {
    BufferDesc d;
    d.byteWidth = 64;
    d.bindFlags = bind;
    Buffer* b = nullptr;
    EXPECT_EQ(dev->CreateBuffer(&d, nullptr, &b), kOk);
    return Own(b);
  };
  Buffer* indices = buffer(kBindIndexBuffer);
  Buffer* constants = buffer(kBindConstantBuffer);
  Buffer* vertices = buffer(kBindVertexBuffer);
  const auto& vsBlob = BuiltinShaderBlob(BuiltinShader::PositionColourVS);
  const auto& psBlob = BuiltinShaderBlob(BuiltinShader::UntexturedPS);
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(vsBlob.data(), vsBlob.size(), &vs), kOk);
  ASSERT_EQ(dev->CreatePixelShader(psBlob.data(), psBlob.size(), &ps), kOk);
  Own(vs);
  Own(ps);
  // Matches the inputs of the built-in vertex shader, three floats and then a colour at byte 12,
  // since the layout is validated against that shader's blob.
  const InputElementDesc elements[] = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                                       {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 12}};
  InputLayout* layout = nullptr;
  ASSERT_EQ(dev->CreateInputLayout(elements, 2, vsBlob.data(), vsBlob.size(), &layout), kOk);
  Own(layout);

  // One binding action and the complete state expected after it. Nothing is reset between steps,
  // so each expectation includes what earlier steps left bound.
  struct Step {
    const char* name;
    std::function<void()> bind;
    Context::Bound want;
  };
  Context::Bound all;
  all.layout = layout;
  all.topology = Topology::TriangleList;
  all.vs = vs;
  all.ps = ps;
  all.indexBuffer = indices;
  all.indexFormat = Format::R16Uint;
  all.indexOffset = 12;
  // The first index is the stage, 0 for vertex and 1 for pixel; the second is the slot. This entry
  // matches VSSetConstantBuffers with start slot 1, the next one PSSetConstantBuffers with start
  // slot 0.
  all.constants[0][1] = constants;
  all.constants[1][0] = constants;
  Context::Bound moved = all;
  moved.indexFormat = Format::R32Uint;
  moved.indexOffset = 8;
  moved.constants[0][1] = nullptr;
  // Built on moved, because a refusal does not bring back or keep the earlier buffer: the slot
  // ends up empty, and for indices the format and offset go back to their unbound values too.
  Context::Bound refused = moved;
  refused.indexBuffer = nullptr;
  refused.indexFormat = Format::Unknown;
  refused.indexOffset = 0;
  refused.constants[1][0] = nullptr;
  // The order is part of the test. The lambdas capture the locals by reference and run in the loop
  // below, while those are still alive.
  const Step steps[] = {
      {"nothing bound", [] {}, Context::Bound()},
      {"one of each",
       [&] {
         ctx->IASetInputLayout(layout);
         ctx->IASetPrimitiveTopology(Topology::TriangleList);
         ctx->VSSetShader(vs);
         ctx->PSSetShader(ps);
         ctx->IASetIndexBuffer(indices, Format::R16Uint, 12);
         ctx->VSSetConstantBuffers(1, 1, &constants);
         ctx->PSSetConstantBuffers(0, 1, &constants);
       },
       all},
      {"the same again",
       [&] {
         ctx->IASetInputLayout(layout);
         ctx->VSSetShader(vs);
         ctx->IASetIndexBuffer(indices, Format::R16Uint, 12);
         ctx->VSSetConstantBuffers(1, 1, &constants);
       },
       all},
      {"the index buffer moved, a slot emptied",
       [&] {
         // The setter takes an array of pointers, so emptying a slot means passing the address of
         // a null pointer.
         Buffer* none = nullptr;
         ctx->IASetIndexBuffer(indices, Format::R32Uint, 8);
         ctx->VSSetConstantBuffers(1, 1, &none);
       },
       moved},
      {"buffers made for another use refused",
       [&] {
         ctx->IASetIndexBuffer(vertices, Format::R16Uint, 0);
         ctx->PSSetConstantBuffers(0, 1, &vertices);
       },
       refused},
      {"the state cleared", [&] { ctx->ClearState(); }, Context::Bound()},
  };
  for (const Step& s : steps) {
    s.bind();
    const Context::Bound& got = ctx->bound();
    EXPECT_EQ(got.layout, s.want.layout) << s.name;
    EXPECT_EQ(got.topology, s.want.topology) << s.name;
    EXPECT_EQ(got.vs, s.want.vs) << s.name;
    EXPECT_EQ(got.ps, s.want.ps) << s.name;
    EXPECT_EQ(got.indexBuffer, s.want.indexBuffer) << s.name;
    EXPECT_EQ(got.indexFormat, s.want.indexFormat) << s.name;
    EXPECT_EQ(got.indexOffset, s.want.indexOffset) << s.name;
    // Every slot of both stages is compared, so a buffer that lands in the wrong slot or stage is
    // caught as well as a missing one.
    for (int stage = 0; stage < 2; ++stage)
      for (uint32_t slot = 0; slot < kConstantBufferSlots; ++slot)
        EXPECT_EQ(got.constants[stage][slot], s.want.constants[stage][slot]) << s.name << ", stage " << stage
                                                                             << " slot " << slot;
  }
}

// The description is valid, so the error can only come from the simulated removal. After it,
// creation reports the removal and the device gives the same code as its reason.
TEST_P(BothBackends, DeviceRemovedIsReported) {
  dev->SimulateDeviceRemoved();
  BufferDesc b;
  b.byteWidth = 16;
  b.bindFlags = kBindVertexBuffer;
  Buffer* buf = nullptr;
  EXPECT_EQ(dev->CreateBuffer(&b, nullptr, &buf), kDxgiDeviceRemoved);
  EXPECT_EQ(dev->GetDeviceRemovedReason(), kDxgiDeviceRemoved);
  EXPECT_STREQ(ResultName(kDxgiDeviceRemoved), "DXGI_ERROR_DEVICE_REMOVED");
}

// Copies between device textures: single-level colour ones are copied by the
// device (GL: no read-back), the rest (other levels, depth, a box of a texture
// into itself) through the level's bytes; either way the box holds the source's
// bytes and the rest of the destination is left as it was.
TEST_P(BothBackends, TextureCopiesWriteTheSourcesBytesIntoTheBox) {
  // Whole cases go through CopyResource and ignore level, box, dx and dy. The others use
  // CopySubresourceRegion at one level, with dx and dy as the destination corner. onDevice marks
  // the copies that must not read back on GL.
  struct CopyCase {
    const char* name;
    Format format;
    uint32_t levels, level;
    bool whole, itself, onDevice;
    Box box;
    uint32_t dx, dy;
  };
  // Boxes are written left, top, front, right, bottom, back. All stay inside the 8x7 texture or
  // its 4x3 second level, and some touch the edge: the half-float row lands on row 6, the last
  // one. The copy into itself goes from a 3x2 area at the origin to (4,5), so source and
  // destination do not overlap.
  const CopyCase cases[] = {
      {"whole RGBA8", Format::R8G8B8A8Unorm, 1, 0, true, false, true, {}, 0, 0},
      {"box RGBA8", Format::R8G8B8A8Unorm, 1, 0, false, false, true, {1, 2, 0, 5, 6, 1}, 3, 0},
      {"box half floats", Format::R16Float, 1, 0, false, false, true, {0, 0, 0, 8, 1, 1}, 0, 6},
      {"second level", Format::B8G8R8A8Unorm, 2, 1, false, false, false, {0, 1, 0, 3, 3, 1}, 1, 0},
      {"whole with levels", Format::R8G8B8A8Unorm, 3, 0, true, false, false, {}, 0, 0},
      {"into itself", Format::R8G8B8A8Unorm, 1, 0, false, true, false, {0, 0, 0, 3, 2, 1}, 4, 5},
      {"whole depth", Format::R24G8Typeless, 1, 0, true, false, false, {}, 0, 0},
  };
  const uint32_t width = 8, height = 7;
  // Counts on through all levels, textures and cases, so source and destination never share a seed
  // and a byte left alone can be told from a copied one.
  uint32_t seed = 1;
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool depth = c.format == Format::R24G8Typeless;
    // Creates one texture, appending the bytes of each level to the given list, which later serves
    // as the record of what the texture held before the copy.
    auto make = [&](std::vector<std::vector<uint8_t>>* bytes) {
      Texture2DDesc d;
      d.width = width;
      d.height = height;
      d.mipLevels = c.levels;
      d.format = c.format;
      d.bindFlags = depth ? kBindDepthStencil : (kBindShaderResource | kBindRenderTarget);
      std::vector<SubresourceData> init;
      for (uint32_t l = 0; l < c.levels; ++l) {
        const uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
        bytes->push_back(Pattern(FormatSurfaceSize(c.format, w, h), seed++));
        if (c.format == Format::R16Float)
          for (size_t i = 1; i < bytes->back().size(); i += 2) bytes->back()[i] &= 0x3b;  // finite halves
        init.push_back({bytes->back().data(), FormatRowPitch(c.format, w), 0});
      }
      Texture2D* t = nullptr;
      EXPECT_EQ(dev->CreateTexture2D(&d, init.data(), &t), kOk) << dev->GetLastMessage();
      return Own(t);
    };
    std::vector<std::vector<uint8_t>> srcBytes, dstBytes;
    Texture2D* src = make(&srcBytes);
    Texture2D* dst = c.itself ? src : make(&dstBytes);
    ASSERT_TRUE(src && dst);
    // Only one texture exists in this case, so what surrounds the box afterwards is the source's
    // own earlier content.
    if (c.itself) dstBytes = srcBytes;
    // Taken after the textures are made and compared before ReadBack runs, so only the copy itself
    // lies between the two counts.
    const WaitCounts before = GetWaitCounts();
    if (c.whole)
      ctx->CopyResource(dst, src);
    else
      ctx->CopySubresourceRegion(dst, c.level, c.dx, c.dy, 0, src, c.level, &c.box);
    if (Driver() == DriverType::Hardware && c.onDevice) { EXPECT_EQ(GetWaitCounts().readBacks, before.readBacks); }
    // The pitch of a row one pixel wide is the size of a pixel, 4 bytes for RGBA8 and 2 for
    // R16Float. This works because none of the formats here is block-compressed.
    const uint32_t px = FormatRowPitch(c.format, 1);
    for (uint32_t l = 0; l < c.levels; ++l) {
      // Starts from the destination's old bytes, so for a box copy everything outside the box, and
      // every other level, must be unchanged.
      std::vector<uint8_t> want = dstBytes[l];
      if (c.whole) {
        want = srcBytes[l];
      } else if (l == c.level) {
        const uint32_t pitch = FormatRowPitch(c.format, std::max(1u, width >> l));
        // For the RGBA8 box the pitch is 32: source row 2 starts at 2 * 32 + 1 * 4 = 68 and goes
        // to byte 0 * 32 + 3 * 4 = 12 of the destination, 16 bytes long.
        for (uint32_t y = c.box.top; y < c.box.bottom; ++y)
          std::memcpy(want.data() + size_t(c.dy + y - c.box.top) * pitch + (c.dx * px),
                      srcBytes[l].data() + size_t(y) * pitch + c.box.left * px, (c.box.right - c.box.left) * px);
      }
      EXPECT_EQ(ReadBack(dst, l), want) << "level " << l;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Gpu, BothBackends, ::testing::Values(DriverType::Hardware, DriverType::Null), DriverName);

using GLResources = GpuTest;

// The compiler's log has to reach the caller: the undeclared name appears in the message only if
// the log is passed on.
TEST_F(GLResources, GlslCompileErrorsComeBackAsInvalidArgWithTheLog) {
  ShaderBlob b;
  b.source = "#version 330 core\nout vec4 o;\nvoid main() { o = undefined_thing; }\n";
  auto blob = b.Write();
  PixelShader* ps = nullptr;
  EXPECT_EQ(dev->CreatePixelShader(blob.data(), blob.size(), &ps), kEInvalidArg);
  EXPECT_NE(std::string(dev->GetLastMessage()).find("undefined_thing"), std::string::npos) << dev->GetLastMessage();
}

TEST_F(GLResources, BlockCompressedTexturesDecodeWhenSampled) {
  target = MakeTarget(4, 4);
  // A BC1 block of one colour: colour0 = colour1 = pure red (565), all indices 0.
  const uint8_t block[8] = {0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0};
  Texture2DDesc d;
  d.width = d.height = 4;
  d.format = Format::BC1Unorm;
  d.bindFlags = kBindShaderResource;
  // A compressed pitch counts a row of blocks, not of pixels: one 8-byte block covers the full
  // width of 4.
  SubresourceData init{block, 8, 0};
  Texture2D* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&d, &init, &tex), kOk) << dev->GetLastMessage();
  Own(tex);
  ShaderResourceView* srv = nullptr;
  ASSERT_EQ(dev->CreateShaderResourceView(tex, nullptr, &srv), kOk);
  Own(srv);
  TexQuad(srv, 0, 0, 4, 4);
  // Equal end points select BC1's mode with a transparent entry, but that is index 3. Index 0 is
  // colour0 in either mode, so the result is opaque red.
  EXPECT_EQ(Pixel(ReadBack(target.tex), 1, 1, 4), RGBA(255, 0, 0, 255));
}

TEST_F(GLResources, B4G4R4A4KeepsDirect3DsNibbleOrder) {
  target = MakeTarget(2, 2);
  // One pixel: blue 0xF in bits 0-3, green 0x0, red 0x8, alpha 0xF.
  const uint16_t px[4] = {0xF80F, 0xF80F, 0xF80F, 0xF80F};
  ShaderResourceView* srv = SampledTexture(2, 2, px, 4, Format::B4G4R4A4Unorm);
  ASSERT_NE(srv, nullptr);
  TexQuad(srv, 0, 0, 2, 2);
  // Four bits widen to eight by a factor of 17: red 8 gives 136, and 15 gives 255. Swapped nibbles
  // would put these values in other channels.
  EXPECT_EQ(Pixel(ReadBack(target.tex), 0, 0, 2), RGBA(136, 0, 255, 255));
}

TEST_F(GLResources, CopySubresourceRegionAndDynamicTextures) {
  Texture2DDesc d;
  d.width = d.height = 4;
  d.format = Format::R8G8B8A8Unorm;
  d.usage = Usage::Dynamic;
  d.cpuAccessFlags = kCpuAccessWrite;
  d.bindFlags = kBindShaderResource;
  Texture2D* dyn = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&d, nullptr, &dyn), kOk);
  Own(dyn);
  MappedSubresource m;
  ASSERT_EQ(ctx->Map(dyn, 0, MapType::WriteDiscard, 0, &m), kOk);
  // Four pixels of 4 bytes without padding, which lets the loop below fill the mapping as one flat
  // array of 16 pixels.
  EXPECT_EQ(m.rowPitch, 16u);
  for (uint32_t i = 0; i < 16; ++i) static_cast<uint32_t*>(m.data)[i] = i + 1;
  ctx->Unmap(dyn, 0);
  Texture2DDesc o = d;
  // A dynamic texture is written by the CPU, so the copy's destination uses default usage, and the
  // CPU access flag is cleared along with it.
  o.usage = Usage::Default;
  o.cpuAccessFlags = 0;
  Texture2D* dst = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&o, nullptr, &dst), kOk);
  Own(dst);
  Box b;
  b.left = 1;
  b.top = 2;
  b.right = 3;
  b.bottom = 4;
  ctx->CopySubresourceRegion(dst, 0, 0, 0, 0, dyn, 0, &b);
  auto img = ReadBack(dst);
  EXPECT_EQ(Pixel(img, 0, 0, 4), 10u);  // (1,2) of the source: index 9, value 10
  EXPECT_EQ(Pixel(img, 1, 1, 4), 15u);  // (2,3): index 14
  // The box is two pixels wide, so x = 2 lies just outside it and keeps the zero that textures
  // start with.
  EXPECT_EQ(Pixel(img, 2, 0, 4), 0u);
}

}  // namespace
}  // namespace gpu_test
