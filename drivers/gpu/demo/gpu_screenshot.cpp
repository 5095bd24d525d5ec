// Draws a test scene through drivers/gpu into a real window, presents it, reads
// the window back (its front buffer, after the present) and saves a PNG:
//
//   xvfb-run -a build/<dir>/bin/gpu_screenshot /tmp/gpu_screenshot.png
//
// The scene: a dark blue clear; a row of opaque colour bars at integer pixel
// positions (red, green, blue, white); a 4x4 texture (row 0 red/yellow, last
// row blue/white) stretched over a square, so its top must read red; alpha-blended
// discs drawn as triangle fans; a scissored stripe; points and a line strip; a
// depth-tested pair of quads; and a render-to-texture panel (a yellow band drawn
// at the top of a small target, then shown) whose band must stay at the top.
// The window capture is compared with a read-back of the back buffer: exit code 0
// when they agree exactly, 1 otherwise (2 when something could not be made).
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/gpu/demo/screenshot_window.h"
#include "drivers/gpu/gpu.h"
#include "drivers/gpu/gpu_builtin_shaders.h"
#include "drivers/gpu/gpu_fan.h"

using namespace gpu;

namespace {

// Renders one fixed frame and checks that what reaches the window is what was drawn. main builds
// the device objects, then draws through small lambdas that share the context, the matrix buffer
// and one vertex buffer with a running offset. The small texture target is drawn first because the
// main frame samples it. The back buffer is copied out before the present and the window is
// captured after it; the two images are then compared, and the result decides the exit code along
// with the draw counters.
constexpr uint32_t kW = 320, kH = 240;

// The two vertex layouts, 16 and 24 bytes a vertex. Field order and size must match the input
// layouts that BuiltinLayout(16) and BuiltinLayout(24) give, as draws copy these structs straight
// into the vertex buffer.
struct V16 { float x, y, z; uint32_t c; };
struct V24 { float u, v; uint32_t c; float x, y, z; };

// Red goes in the lowest byte: RGBA(255, 220, 0, 255) is 0xFF00DCFF. In little-endian memory the
// bytes then run r, g, b, a, the order of an R8G8B8A8 texel.
uint32_t RGBA(int r, int g, int b, int a) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

// Returns 2 from the enclosing function on failure, so it fits main and not the void lambdas. It
// needs a variable dev in scope, which may still be null, as while the device is being created.
#define CHECK(expr)                                                                         \
  do {                                                                                      \
    HResult hr_ = (expr);                                                                   \
    if (Failed(hr_)) {                                                                      \
      std::fprintf(stderr, "%s failed: %s %s\n", #expr, ResultName(hr_), dev ? dev->GetLastMessage() : ""); \
      return 2;                                                                             \
    }                                                                                       \
  } while (0)

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "/tmp/gpu_screenshot.png";
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 2;
  }
  SDL_Window* window = gpu_demo::OpenExposedWindow("Spindrel gpu test scene", kW, kH);
  // OpenExposedWindow has already printed the reason.
  if (window == nullptr) return 2;
  Device* dev = nullptr;
  Context* ctx = nullptr;
  CHECK(CreateDevice(DriverType::Hardware, nullptr, 0, &dev, nullptr, &ctx));
  SwapChainDesc sd;
  sd.window = window;
  SwapChain* sc = nullptr;
  CHECK(CreateSwapChain(dev, &sd, &sc));
  Texture2D* back = nullptr;
  CHECK(sc->GetBuffer(0, &back));
  RenderTargetView* backRtv = nullptr;
  CHECK(dev->CreateRenderTargetView(back, nullptr, &backRtv));
  Texture2DDesc dd;
  // The depth texture is bound together with the back buffer, so it has the same size.
  dd.width = kW;
  dd.height = kH;
  // The texture is typeless; the view made from it below names the actual depth-stencil format.
  dd.format = Format::R24G8Typeless;
  dd.bindFlags = kBindDepthStencil;
  Texture2D* depthTex = nullptr;
  CHECK(dev->CreateTexture2D(&dd, nullptr, &depthTex));
  DepthStencilViewDesc dsvd;
  dsvd.format = Format::D24UnormS8Uint;
  DepthStencilView* dsv = nullptr;
  CHECK(dev->CreateDepthStencilView(depthTex, &dsvd, &dsv));

  // Built-in pipelines.
  const auto& vsPCb = BuiltinShaderBlob(BuiltinShader::PositionColourVS);
  const auto& vsTb = BuiltinShaderBlob(BuiltinShader::TexturedVS);
  const auto& psUb = BuiltinShaderBlob(BuiltinShader::UntexturedPS);
  const auto& psTb = BuiltinShaderBlob(BuiltinShader::TexturedPS);
  VertexShader *vsPC = nullptr, *vsT = nullptr;
  PixelShader *psU = nullptr, *psT = nullptr;
  CHECK(dev->CreateVertexShader(vsPCb.data(), vsPCb.size(), &vsPC));
  CHECK(dev->CreateVertexShader(vsTb.data(), vsTb.size(), &vsT));
  CHECK(dev->CreatePixelShader(psUb.data(), psUb.size(), &psU));
  CHECK(dev->CreatePixelShader(psTb.data(), psTb.size(), &psT));
  const InputElementDesc* el;
  uint32_t n;
  InputLayout *l16 = nullptr, *l24 = nullptr;
  BuiltinLayout(16, &el, &n);
  // Each layout is made against the bytecode of the vertex shader it will run with: 16 with the
  // position-colour one, 24 with the textured one. useColour and useTextured keep these pairs.
  CHECK(dev->CreateInputLayout(el, n, vsPCb.data(), vsPCb.size(), &l16));
  BuiltinLayout(24, &el, &n);
  CHECK(dev->CreateInputLayout(el, n, vsTb.data(), vsTb.size(), &l24));

  // One description is reused and changed between calls. The vertex buffer comes last because it
  // switches usage and CPU access to dynamic, which the constant buffers before it must not
  // inherit.
  BufferDesc bd;
  bd.bindFlags = kBindConstantBuffer;
  bd.byteWidth = kMatricesBufferBytes;
  Buffer *mats = nullptr, *vmat = nullptr, *pmat = nullptr, *vb = nullptr;
  CHECK(dev->CreateBuffer(&bd, nullptr, &mats));
  bd.byteWidth = kVertexMaterialBufferBytes;
  CHECK(dev->CreateBuffer(&bd, nullptr, &vmat));
  bd.byteWidth = kPixelMaterialBufferBytes;
  CHECK(dev->CreateBuffer(&bd, nullptr, &pmat));
  // 262144 bytes, room for 16384 V16 vertices. The wrap test in draw repeats this size, so change
  // both together.
  bd.byteWidth = 1 << 18;
  bd.bindFlags = kBindVertexBuffer;
  bd.usage = Usage::Dynamic;
  bd.cpuAccessFlags = kCpuAccessWrite;
  CHECK(dev->CreateBuffer(&bd, nullptr, &vb));

  // Lets the scene be given in pixels, with y down, on a w x h target. It writes three 4x4
  // matrices, two identities and a projection, and sets the viewport to match, so it has to be
  // called again whenever the target size changes.
  auto setPixelMatrices = [&](float w, float h) {
    float m[48] = {};
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 4; ++i) m[k * 16 + i * 5] = 1.0f;
    // Maps x to 2x/w - 1 and y to 1 - 2y/h, and leaves z alone. At 320x240, (0, 0) goes to (-1,
    // 1), (160, 120) to (0, 0) and (320, 240) to (1, -1).
    float* p = m + 32;
    p[0] = 2.0f / w;
    p[5] = -2.0f / h;
    p[10] = 1.0f;
    p[12] = -1.0f;
    p[13] = 1.0f;
    p[15] = 1.0f;
    ctx->UpdateSubresource(mats, 0, nullptr, m, 0, 0);
    Viewport vp;
    vp.width = w;
    vp.height = h;
    ctx->RSSetViewports(1, &vp);
  };
  uint32_t vbOffset = 0;
  // Appends the vertices to the shared buffer and draws them from there. count * stride must not
  // exceed the buffer size, since wrapping moves the start but does not split a draw.
  auto draw = [&](const void* verts, uint32_t count, uint32_t stride, Topology topo) {
    const uint32_t bytes = count * stride;
    // Rounds the offset up to a multiple of this stride, because 16- and 24-byte vertices share
    // the buffer. After one V16 quad the offset is 64; a V24 draw then starts at 72.
    vbOffset = (vbOffset + stride - 1) / stride * stride;
    MappedSubresource m;
    const bool wrap = vbOffset + bytes > (1u << 18);
    if (wrap) vbOffset = 0;
    // Discarding at offset 0 gives fresh storage, so earlier draws keep their data. At other
    // offsets WriteNoOverwrite promises not to touch bytes already handed to a draw, which holds
    // because the offset just moves forward.
    if (Failed(ctx->Map(vb, 0, vbOffset == 0 ? MapType::WriteDiscard : MapType::WriteNoOverwrite, 0, &m))) return;
    std::memcpy(static_cast<uint8_t*>(m.data) + vbOffset, verts, bytes);
    ctx->Unmap(vb, 0);
    // The byte offset is bound with the buffer, so Draw starts at vertex 0.
    ctx->IASetVertexBuffers(0, 1, &vb, &stride, &vbOffset);
    ctx->IASetPrimitiveTopology(topo);
    ctx->Draw(count, 0);
    vbOffset += bytes;
  };
  auto useColour = [&]() {
    ctx->VSSetShader(vsPC);
    ctx->PSSetShader(psU);
    ctx->IASetInputLayout(l16);
  };
  auto useTextured = [&](ShaderResourceView* srv) {
    ctx->VSSetShader(vsT);
    ctx->PSSetShader(psT);
    ctx->IASetInputLayout(l24);
    ctx->PSSetShaderResources(0, 1, &srv);
  };
  // Corners go top left, top right, bottom left, bottom right, the order a two-triangle strip
  // needs. The default z of 0.5 matters just while the depth test is on.
  auto quad = [&](float x0, float y0, float x1, float y1, uint32_t c, float z = 0.5f) {
    V16 v[4] = {{x0, y0, z, c}, {x1, y0, z, c}, {x0, y1, z, c}, {x1, y1, z, c}};
    draw(v, 4, sizeof(V16), Topology::TriangleStrip);
  };
  // Texture v = 0 sits on the upper edge y0, so the first row of the texture lands at the top.
  auto texQuad = [&](float x0, float y0, float x1, float y1) {
    const uint32_t w = 0xffffffffu;
    V24 v[4] = {{0, 0, w, x0, y0, 0.5f}, {1, 0, w, x1, y0, 0.5f}, {0, 1, w, x0, y1, 0.5f}, {1, 1, w, x1, y1, 0.5f}};
    draw(v, 4, sizeof(V24), Topology::TriangleStrip);
  };

  Buffer* vcbs[2] = {mats, vmat};
  ctx->VSSetConstantBuffers(0, 2, vcbs);
  ctx->PSSetConstantBuffers(0, 1, &pmat);
  SamplerDesc smp;
  // Point sampling keeps texels as hard blocks: the 4x4 texture on an 80x80 square shows 20x20
  // pixels per texel.
  smp.filter = Filter::MinMagMipPoint;
  SamplerState* point = nullptr;
  CHECK(dev->CreateSamplerState(&smp, &point));
  ctx->PSSetSamplers(0, 1, &point);
  RasterizerDesc rd;
  // With culling off, the winding of the quads and fans does not matter.
  rd.cullMode = CullMode::None;
  RasterizerState* rs = nullptr;
  CHECK(dev->CreateRasterizerState(&rd, &rs));
  // The second state differs from the first in the scissor test alone.
  rd.scissorEnable = true;
  RasterizerState* rsScissor = nullptr;
  CHECK(dev->CreateRasterizerState(&rd, &rsScissor));
  ctx->RSSetState(rs);
  DepthStencilDesc dsd;
  dsd.depthEnable = false;
  DepthStencilState *noDepth = nullptr, *lessDepth = nullptr;
  CHECK(dev->CreateDepthStencilState(&dsd, &noDepth));
  dsd.depthEnable = true;
  dsd.depthFunc = Comparison::Less;
  CHECK(dev->CreateDepthStencilState(&dsd, &lessDepth));
  BlendDesc bld;
  bld.renderTarget[0].blendEnable = true;
  // Source alpha weights the new colour and its complement what is already there: alpha 150 gives
  // about 0.59 and 0.41.
  bld.renderTarget[0].srcBlend = bld.renderTarget[0].srcBlendAlpha = Blend::SrcAlpha;
  bld.renderTarget[0].destBlend = bld.renderTarget[0].destBlendAlpha = Blend::InvSrcAlpha;
  BlendState* alpha = nullptr;
  CHECK(dev->CreateBlendState(&bld, &alpha));

  // A 4x4 texture: top row red/yellow, bottom row blue/white, middle grey.
  uint32_t texels[16];
  // The two middle rows alternate greys by the parity of x + y: row 1 starts with 90, row 2 with
  // 160.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      texels[y * 4 + x] = y == 0 ? (x < 2 ? RGBA(255, 0, 0, 255) : RGBA(255, 255, 0, 255))
                          : y == 3 ? (x < 2 ? RGBA(0, 0, 255, 255) : RGBA(255, 255, 255, 255))
                                   : ((x + y) & 1 ? RGBA(90, 90, 90, 255) : RGBA(160, 160, 160, 255));
  Texture2DDesc td;
  td.width = td.height = 4;
  td.format = Format::R8G8B8A8Unorm;
  td.bindFlags = kBindShaderResource;
  // 16 is the row pitch: 4 texels of 4 bytes.
  SubresourceData init{texels, 16, 0};
  Texture2D* tex = nullptr;
  CHECK(dev->CreateTexture2D(&td, &init, &tex));
  ShaderResourceView* texSrv = nullptr;
  CHECK(dev->CreateShaderResourceView(tex, nullptr, &texSrv));

  // Render to texture: a 40x40 target, a yellow band across its top 10 rows.
  td.width = td.height = 40;
  // The target is first drawn into and then sampled, so it needs both bind flags. The format
  // carries over from the small texture's description.
  td.bindFlags = kBindShaderResource | kBindRenderTarget;
  Texture2D* rtt = nullptr;
  CHECK(dev->CreateTexture2D(&td, nullptr, &rtt));
  RenderTargetView* rttRtv = nullptr;
  ShaderResourceView* rttSrv = nullptr;
  CHECK(dev->CreateRenderTargetView(rtt, nullptr, &rttRtv));
  CHECK(dev->CreateShaderResourceView(rtt, nullptr, &rttSrv));
  ctx->OMSetRenderTargets(1, &rttRtv, nullptr);
  // No depth view is bound for this target, so the depth test is off.
  ctx->OMSetDepthStencilState(noDepth, 0);
  setPixelMatrices(40, 40);
  const float teal[4] = {0.0f, 0.5f, 0.5f, 1.0f};
  ctx->ClearRenderTargetView(rttRtv, teal);
  useColour();
  quad(0, 0, 40, 10, RGBA(255, 220, 0, 255));

  // The frame.
  ctx->OMSetRenderTargets(1, &backRtv, dsv);
  // The projection and viewport were still set for the 40x40 target. Binding the back buffer just
  // above also took that texture off the output, which it must be before a shader reads it.
  setPixelMatrices(kW, kH);
  const float navy[4] = {0.05f, 0.07f, 0.20f, 1.0f};
  ctx->ClearRenderTargetView(backRtv, navy);
  // 1.0 is the farthest depth, so the first depth-tested quad passes Less. The draws before it run
  // with depth disabled and leave this value in place.
  ctx->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  useColour();
  const uint32_t bars[4] = {RGBA(230, 40, 40, 255), RGBA(40, 200, 60, 255), RGBA(50, 90, 240, 255), RGBA(255, 255, 255, 255)};
  // Bars are 24 wide every 30 pixels: x 10..34, 40..64, 70..94 and 100..124.
  for (int i = 0; i < 4; ++i) quad(float(10 + i * 30), 10, float(10 + i * 30 + 24), 50, bars[i]);
  useTextured(texSrv);
  texQuad(140, 10, 220, 90);
  useTextured(rttSrv);
  // The panel is 40x40, the size of its texture, so texels map one to one and the band covers y
  // 10..20.
  texQuad(240, 10, 280, 50);  // the render-to-texture panel: band on top
  // Blended discs as triangle fans.
  useColour();
  ctx->OMSetBlendState(alpha, nullptr, 0xffffffffu);
  const uint32_t discColours[3] = {RGBA(255, 60, 60, 150), RGBA(60, 255, 60, 150), RGBA(60, 120, 255, 150)};
  const float centres[3][2] = {{60, 140}, {90, 140}, {75, 165}};
  for (int d = 0; d < 3; ++d) {
    std::vector<V16> fan{{centres[d][0], centres[d][1], 0.5f, discColours[d]}};
    // 33 rim points, k = 0 to 32: the last repeats the first angle and closes the disc. With the
    // centre that is 34 vertices, or 32 triangles, which FanToList writes out as a plain triangle
    // list.
    for (int k = 0; k <= 32; ++k) {
      float a = float(k) / 32.0f * 6.2831853f;
      fan.push_back({centres[d][0] + 28 * std::cos(a), centres[d][1] + 28 * std::sin(a), 0.5f, discColours[d]});
    }
    std::vector<V16> list(FanListCount(uint32_t(fan.size())));
    FanToList(fan.data(), uint32_t(fan.size()), sizeof(V16), list.data());
    draw(list.data(), uint32_t(list.size()), sizeof(V16), Topology::TriangleList);
  }
  // Back to no blending; the shapes that follow are opaque.
  ctx->OMSetBlendState(nullptr, nullptr, 0xffffffffu);
  // A scissored stripe: a full-width quad cut to x 140..300.
  ctx->RSSetState(rsScissor);
  // The rectangle also cuts the height: the quad spans y 100..140 and y 110..130 remains.
  Rect sc2{140, 110, 300, 130};
  ctx->RSSetScissorRects(1, &sc2);
  quad(0, 100, float(kW), 140, RGBA(255, 140, 0, 255));
  // Without this, the rest of the scene would be clipped to the stripe's rectangle.
  ctx->RSSetState(rs);
  // Depth: the near green quad (drawn second) is in front of the far magenta one.
  ctx->OMSetDepthStencilState(lessDepth, 0);
  quad(150, 150, 230, 220, RGBA(200, 40, 200, 255), 0.8f);
  // Where the quads overlap, x 190..230 and y 170..220, green passes because 0.2 is less than the
  // stored 0.8.
  quad(190, 170, 270, 230, RGBA(40, 220, 120, 255), 0.2f);
  ctx->OMSetDepthStencilState(noDepth, 0);
  // Points and a line strip.
  std::vector<V16> pts;
  // The half-pixel positions are pixel centres, so each point falls clearly on one pixel: x =
  // 10.5, 16.5, up to 124.5.
  for (int i = 0; i < 20; ++i) pts.push_back({10.5f + i * 6, 225.5f, 0.5f, RGBA(255, 255, 255, 255)});
  draw(pts.data(), uint32_t(pts.size()), sizeof(V16), Topology::PointList);
  V16 strip[5] = {{10, 200, 0.5f, RGBA(255, 255, 0, 255)}, {40, 185, 0.5f, RGBA(255, 255, 0, 255)},
                  {70, 210, 0.5f, RGBA(0, 255, 255, 255)}, {100, 185, 0.5f, RGBA(0, 255, 255, 255)},
                  {130, 200, 0.5f, RGBA(255, 0, 255, 255)}};
  draw(strip, 5, sizeof(V16), Topology::LineStrip);

  // Read the back buffer (B8G8R8A8) before presenting.
  Texture2DDesc stDesc;
  // Starting from the back buffer's own description keeps size and format equal, as CopyResource
  // requires. A staging texture takes no bind flags.
  back->GetDesc(&stDesc);
  stDesc.usage = Usage::Staging;
  stDesc.bindFlags = 0;
  stDesc.cpuAccessFlags = kCpuAccessRead;
  Texture2D* staging = nullptr;
  CHECK(dev->CreateTexture2D(&stDesc, nullptr, &staging));
  ctx->CopyResource(staging, back);
  MappedSubresource m;
  CHECK(ctx->Map(staging, 0, MapType::Read, 0, &m));
  std::vector<uint8_t> backRgba(size_t(kW) * kH * 4);
  // The bytes arrive as b, g, r, a; swapping the first and third gives the RGBA order of the
  // window capture and the PNG.
  for (size_t i = 0; i < size_t(kW) * kH; ++i) {
    const uint8_t* p = static_cast<uint8_t*>(m.data) + i * 4;
    backRgba[i * 4 + 0] = p[2];
    backRgba[i * 4 + 1] = p[1];
    backRgba[i * 4 + 2] = p[0];
    backRgba[i * 4 + 3] = p[3];
  }
  ctx->Unmap(staging, 0);
  CHECK(sc->Present(0, 0));
  SDL_PumpEvents();

  // The window itself, as the X server holds it after the present.
  std::vector<uint8_t> windowRgba(size_t(kW) * kH * 4, 0);
  const bool captured = CaptureX11Window(window, kW, kH, windowRgba.data());
  if (!captured) {
    std::printf("not an X11 window (video driver %s): saving the back buffer instead\n", SDL_GetCurrentVideoDriver());
    // With the back buffer standing in for the capture, the comparison below finds no difference
    // and the exit code depends on saving and the draw counters.
    windowRgba = backRgba;
  }
  size_t diff = 0;
  // Counts channel values, not pixels: a pixel wrong in red, green and blue adds 3.
  for (size_t i = 0; i < windowRgba.size(); ++i)
    if ((i & 3) != 3 && windowRgba[i] != backRgba[i]) ++diff;  // the window's alpha is not ours to compare
  // Makes the saved picture opaque. This comes after the comparison, which skips alpha anyway.
  for (size_t i = 3; i < windowRgba.size(); i += 4) windowRgba[i] = 255;
  const bool saved = gpu_demo::SavePng(out, windowRgba, kW, kH);
  AdapterDesc ad;
  dev->GetAdapterDesc(&ad);
  std::printf("video driver: %s, adapter: %s\n", SDL_GetCurrentVideoDriver(), ad.description);
  // Read while the context still exists. The scene calls draw 15 times, the quad into the small
  // texture included; one skipped draw is enough for exit code 1.
  const unsigned long long draws = ctx->DrawCallCount(), skipped = ctx->SkippedDrawCount();
  std::printf("draws %llu, skipped %llu\n", draws, skipped);
  std::printf("window capture vs back buffer: %zu differing channel values\n", diff);
  std::printf("%s %s\n", saved ? "saved" : "could not save", out);

  // Gives up the one reference held on each object, views ahead of their textures. The context,
  // swap chain and device follow, then the window the swap chain presents to.
  for (Unknown* u : std::initializer_list<Unknown*>{staging, rttSrv, rttRtv, rtt, texSrv, tex, alpha, lessDepth, noDepth,
                                                    rsScissor, rs, point, vb, pmat, vmat, mats, l24, l16, psT, psU, vsT,
                                                    vsPC, dsv, depthTex, backRtv, back})
    u->Release();
  ctx->ClearState();
  ctx->Release();
  sc->Release();
  dev->Release();
  SDL_DestroyWindow(window);
  SDL_Quit();
  // A failed save takes precedence over the comparison result.
  if (!saved) return 2;
  return diff == 0 && draws > 0 && skipped == 0 ? 0 : 1;
}
