// Device textures, their lazily built device objects, stage bindings and the
// render-target stack.
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Keeps the textures in one linked list and builds their device images on first use: a creation
// call records a size, a format and a pixel source, and GR_D3D_PrepareTexture later has
// SetupD3DTexture make the device objects from them. Binding a stage or applying the render
// targets goes through that preparation, and an empty stage holds the white texture. Work on the
// frame target can wait, either a clear or a copy of another texture, until
// GR_D3D_SettleFrameTarget does it. Code about to write or draw to either image has to settle
// first.
GR_ImageDecoder g_GR_ImageDecoder;
GR_TextureHooks g_GR_TextureHooks;
// The clamp for the sizes of plain textures at creation, set from the feature level by
// GR_D3D_SetMaxTextureSize. Render targets and depth textures are not clamped by it.
uint32_t GR_D3D_MaxTextureSize = 16384;
Texture* GR_D3D_WhiteTexture = nullptr;
Texture* GR_D3D_FrameTarget = nullptr;
Texture* GR_D3D_FrameDepth = nullptr;
// While this is set, the frame target's own image is out of date: its content is that of the
// texture named here, and the copy is still owed. GR_D3D_SettleFrameTarget pays it,
// GR_D3D_BeforeTextureWrite may avoid it.
Texture* GR_D3D_FrameShownBy = nullptr;
// True while a clear of the frame target to g_FrameClearColour has been asked for and not yet sent
// to the device.
bool GR_D3D_FrameClearWaits = false;
uint64_t GR_D3D_TextureBindCount = 0;
// The texture asked for at each stage. Null means that the stage was left to the white texture,
// not that the device has nothing there.
Texture* g_GR_D3D_StageTextures[kTextureStages] = {};

namespace {

// The size at which SetupD3DTexture refuses to build. It is separate from GR_D3D_MaxTextureSize,
// which clamps at creation and can be lower.
constexpr uint32_t kLargestDimension = 16384;

Texture* g_TextureList = nullptr;
Texture* g_WhitePixel = nullptr;
// Level 0 is the base and is not popped; the level at g_TargetTop is the one in force. Levels
// above the top hold leftovers, which a push overwrites before they are read.
RenderTargetFrame g_Targets[kRenderTargetLevels];
int32_t g_TargetTop = 0;
float g_FrameClearColour[4] = {};

enum ImageKind { kImageNone, kImageRaw, kImageDecoded, kImageDds };

constexpr uint32_t kWordRaw = 0x20574152u;   // "RAW "
constexpr uint32_t kWordPng = 0x474E5089u;
constexpr uint32_t kWordQoi = 0x716F6966u;   // "fioq"
constexpr uint32_t kWordQoiBz = 0x716F7A32u; // "2zoq"
constexpr uint32_t kWordGif = 0x38464947u;   // "GIF8"
constexpr uint32_t kWordDds = 0x20534444u;   // "DDS "

// Puts the bytes together lowest first, so the result does not depend on the alignment of p: the
// bytes 'R', 'A', 'W', ' ' give 0x20574152, which is kWordRaw.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Tells the container from its first bytes. Data that is null, shorter than four bytes or of no
// known kind gives kImageNone, on which GR_D3D_CreateTextureFromImage makes no texture.
ImageKind KindOf(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size < 4) return kImageNone;
  const uint32_t word = ReadU32(data);
  if (word == kWordRaw) return kImageRaw;
  if (word == kWordDds) return kImageDds;
  if (word == kWordPng || word == kWordQoi || word == kWordQoiBz || word == kWordGif) return kImageDecoded;
  // A JPEG is known by three bytes, as its fourth differs from file to file and a test of the
  // whole word would miss some.
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return kImageDecoded;
  return kImageNone;
}

void Link(Texture* t) {
  t->next = g_TextureList;
  g_TextureList = t;
}

void Unlink(Texture* t) {
  // Walks the links themselves, not the textures, so the head of the list needs no case of its
  // own. A texture that is not in the list leaves it unchanged.
  for (Texture** p = &g_TextureList; *p != nullptr; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      return;
    }
  }
}

// Resident, without mip levels and marked for none, single-sampled (most
// textures drawn: a texture page, the white pixel): GR_D3D_PrepareTexture has
// nothing to rebuild or resolve, whatever the mip mode.
inline bool NeedsNoPreparing(const Texture* t) {
  return t->device != nullptr && (t->flags & (kTexHasMips | kTexMarkedForMips)) == 0 &&
         (t->device->flags & kTexDevMultisampled) == 0;
}

// GR_D3D_PrepareTexture with its first test in line: most textures it is given
// need nothing.
inline void Prepare(Texture* t, bool resolve, int32_t mipMode) {
  if (!NeedsNoPreparing(t)) GR_D3D_PrepareTexture(t, resolve, mipMode);
}

// The white texture's view as last sent to each stage; null where something
// else was sent after it, or nothing is known. Only this file sends views to the
// stages, and the device keeps a view it holds alive, so a stage whose entry is
// the view holds it; the entries go with the white texture's device image, as a
// view made later may take the address.
gpu::ShaderResourceView* g_WhiteSentTo[kTextureStages] = {};

void BindWhite(uint32_t stage) {
  // Stays null without a white texture or without its device image. A null view is sent each time,
  // since the test below passes over a stage only for a real view.
  gpu::ShaderResourceView* view = nullptr;
  if (GR_D3D_WhiteTexture != nullptr) {
    Prepare(GR_D3D_WhiteTexture, true, 0);
    if (GR_D3D_WhiteTexture->device != nullptr) view = GR_D3D_WhiteTexture->device->view;
  }
  // A stage that holds the view already (each frame starts by binding it to all
  // of them, most already holding it) is sent nothing: the device would keep it.
  if (view != nullptr && g_WhiteSentTo[stage] == view) return;
  GR_D3D_Context->PSSetShaderResources(stage, 1, &view);
  g_WhiteSentTo[stage] = view;
}

// The formats that GR_D3D_FormatToDXGI maps to BC formats. They are stored in blocks of 4x4
// pixels, so their pitches cannot be worked out as width times bytes per pixel.
bool IsBlockFormat(uint32_t format) { return (format >= 1 && format <= 5) || format == 16; }

uint32_t RowPitch(uint32_t format, uint32_t width) {
  if (IsBlockFormat(format)) return gpu::FormatRowPitch(GR_D3D_FormatToDXGI(format), width);
  return width * GR_D3D_FormatPixelBytes(format);
}

uint32_t SlicePitch(uint32_t format, uint32_t width, uint32_t height) {
  if (IsBlockFormat(format)) return gpu::FormatSurfaceSize(GR_D3D_FormatToDXGI(format), width, height);
  return RowPitch(format, width) * height;
}

// The next mip level of an RGBA8 image by a 2x2 box filter (rounding down).
void HalveRGBA8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh) {
  // Each output pixel is the mean of a 2x2 square, channel by channel: 255, 255, 254 and 254 sum
  // to 1018 and give 254. The sum is at most 1020, so it cannot overflow. With an odd side the
  // last column or row is left out: a width of 5 gives 2, read from columns 0 to 3.
  if (w > 1 && h > 1) {
    for (uint32_t y = 0; y < dh; ++y)
      for (uint32_t x = 0; x < dw; ++x)
        for (int c = 0; c < 4; ++c) {
          const uint32_t sum = src[((2 * y) * w + 2 * x) * 4 + c] + src[((2 * y) * w + 2 * x + 1) * 4 + c] +
                               src[((2 * y + 1) * w + 2 * x) * 4 + c] + src[((2 * y + 1) * w + 2 * x + 1) * 4 + c];
          dst[(y * dw + x) * 4 + c] = static_cast<uint8_t>(sum / 4);
        }
    return;
  }
  // One pixel wide or high: pairs along the long side.
  const uint32_t n = dw * dh;
  const uint32_t len = w * h;
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) {
      const uint32_t a = src[(2 * i) * 4 + c];
      // With 1x5 pixels going to 1x2, the pairs are 0 with 1 and 2 with 3, and pixel 4 is left
      // out. The test against len matters for a 1x1 source, which has no second pixel and is
      // averaged with itself.
      const uint32_t b = 2 * i + 1 < len ? src[(2 * i + 1) * 4 + c] : a;
      dst[i * 4 + c] = static_cast<uint8_t>((a + b) / 2);
    }
}

void Resident(Texture* t) {
  // The flag makes the hook run once for each stay on the device. GR_D3D_ReleaseTextureResources
  // clears it and calls the matching released hook.
  if (t->flags & kTexResident) return;
  t->flags |= kTexResident;
  if (g_GR_TextureHooks.resident) g_GR_TextureHooks.resident(t);
}

}  // namespace

Texture* GR_D3D_TextureListHead() { return g_TextureList; }

gpu::Format GR_D3D_FormatToDXGI(uint32_t format) {
  switch (format) {
    case 1: case 2: return gpu::Format::BC1Unorm;
    case 3: case 4: return gpu::Format::BC2Unorm;
    case 5: return gpu::Format::BC3Unorm;
    case 6: return gpu::Format::R8G8B8A8Unorm;
    // Typeless, because one depth texture gets two views that read it differently: a depth-stencil
    // view for drawing and a colour view for shaders.
    case 7: case 8: return gpu::Format::R24G8Typeless;
    case 9: return gpu::Format::R16Float;
    case 10: return gpu::Format::R32Float;
    case 11: return gpu::Format::B4G4R4A4Unorm;
    case 12: return gpu::Format::R8Unorm;
    case 13: return gpu::Format::R8G8Unorm;
    case 14: return gpu::Format::R16G16B16A16Float;
    case 15: return gpu::Format::R32G32B32A32Float;
    case 16: return gpu::Format::BC7Unorm;
    default: return gpu::Format::Unknown;
  }
}

// Bytes of one pixel for the uncompressed colour formats. Block formats fall to the default of 1,
// so row and slice sizes for the device must come from RowPitch and SlicePitch.
uint32_t GR_D3D_FormatPixelBytes(uint32_t format) {
  switch (format) {
    case 6: case 8: case 10: return 4;
    case 9: case 11: case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}

// The limit acts when a texture is created, so textures made before a change keep the size they
// have. A level not named here gets the lowest limit, 2048.
void GR_D3D_SetMaxTextureSize(gpu::FeatureLevel level) {
  switch (level) {
    case gpu::FeatureLevel::L11_0: case gpu::FeatureLevel::L11_1: GR_D3D_MaxTextureSize = 16384; break;
    case gpu::FeatureLevel::L10_0: case gpu::FeatureLevel::L10_1: GR_D3D_MaxTextureSize = 8192; break;
    case gpu::FeatureLevel::L9_3: GR_D3D_MaxTextureSize = 4096; break;
    default: GR_D3D_MaxTextureSize = 2048; break;
  }
}

// ---------------------------------------------------------------- creation

Texture* GR_D3D_CreateTexture(uint32_t width, uint32_t height, int32_t mipLevels, uint32_t createFlags,
                              uint32_t format) {
  auto* t = new Texture();
  t->format = format;
  if (createFlags & kTexCreateMips) t->flags |= kTexMarkedForMips;
  if (createFlags & kTexCreateKept) t->flags |= kTexKept;
  Link(t);
  t->width = width;
  t->height = height;
  // An empty texture is still linked and returned, without memory. SetupD3DTexture makes nothing
  // for a zero side, so such a texture has no device image, and binding it gives the white
  // texture.
  if (width == 0 || height == 0) return t;
  // Render target wins when both creation flags are given, and the depth flag is then ignored.
  const bool target = (createFlags & kTexCreateRenderTarget) != 0;
  const bool depth = !target && (createFlags & kTexCreateDepth) != 0;
  if (!target && !depth) {
    t->width = std::min(width, GR_D3D_MaxTextureSize);
    t->height = std::min(height, GR_D3D_MaxTextureSize);
    t->mipCount = mipLevels;
  }
  if (depth) t->flags |= kTexDepth;
  // Only plain textures get system memory. Its absence carries meaning later: SetupD3DTexture
  // takes a texture with neither pixels, encoded data nor memory for a render target.
  if (!target && !depth) {
    const size_t bytes = size_t(t->width) * t->height * GR_D3D_FormatPixelBytes(format);
    t->memory = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
  }
  return t;
}

Texture* GR_D3D_CreateTextureFromPixels(const void* pixels, uint32_t byteSize, uint32_t width, uint32_t height,
                                        TextureInfo* info, uint32_t format) {
  if (info != nullptr) {
    // Clamped in the same way as GR_D3D_CreateTexture clamps, so info tells the size the texture
    // really has. Asked for 20000 pixels with a limit of 16384, both say 16384.
    info->width = std::min(width, GR_D3D_MaxTextureSize);
    info->height = std::min(height, GR_D3D_MaxTextureSize);
    info->bitsPerPixel = 8 * GR_D3D_FormatPixelBytes(format);
    info->mipLevels = 0;
    info->format = format;
  }
  Texture* t = GR_D3D_CreateTexture(width, height, 0, 0, format);
  // Fills the system memory; the device image comes with the first preparation. The result of the
  // copy is not looked at, so a texture comes back even when the pixels were refused.
  Graphics::CopySurface(t, width, height, pixels, byteSize, format);
  return t;
}

Texture* GR_D3D_CreateTextureFromImage(const uint8_t* data, uint32_t byteSize, TextureInfo* info, bool scalable) {
  const ImageKind kind = KindOf(data, byteSize);
  if (kind == kImageNone) return nullptr;
  uint32_t width = 1, height = 1, format = kTexFmtRGBA8;
  int32_t mips = 0;
  uint32_t flags = 0;
  if (kind == kImageRaw) {
    // The raw kind starts with a header of 16 bytes: the mark, the width, the height and the
    // format word, four bytes each. The pixels follow directly.
    if (byteSize < 16) return nullptr;
    width = ReadU32(data + 4);
    height = ReadU32(data + 8);
    format = ReadU32(data + 12) == 1 ? kTexFmtRGBA4 : kTexFmtRGBA8;
    // The pixels must all be there: a cut or lying header is refused.
    const uint64_t need = 16 + uint64_t(width) * height * GR_D3D_FormatPixelBytes(format);
    if (need > byteSize) {
      g_MainConsole->Output("an error occured\n");
      return nullptr;
    }
  } else if (kind == kImageDds) {
    if (g_GR_ImageDecoder.readDds == nullptr ||
        !g_GR_ImageDecoder.readDds(data, byteSize, &width, &height, &mips, &format)) {
      g_MainConsole->Output("an error occured\n");
      // An image whose size cannot be read still yields a texture, of 1x1, so the caller gets null
      // only for data of no known kind or for a raw image that is refused.
      width = height = 1;
      mips = 0;
    }
    if (mips > 1) flags |= kTexDdsMips;
  } else {
    if (g_GR_ImageDecoder.readSize == nullptr || !g_GR_ImageDecoder.readSize(data, byteSize, &width, &height)) {
      g_MainConsole->Output("an error occured\n");
      width = height = 1;
    }
    if (!scalable) flags |= kTexUnscaled;
  }
  auto* t = new Texture();
  t->format = format;
  t->width = width;
  t->height = height;
  t->mipCount = kind == kImageDds ? mips : 0;
  t->flags = flags;
  // The image is not copied: the texture points into the caller's data and decodes it again
  // whenever its device image is rebuilt. The data must therefore stay in place as long as the
  // texture may be prepared. FreeTexture gives it back only where ownsEncoded is set.
  t->encoded = data;
  t->encodedSize = byteSize;
  Link(t);
  if (info != nullptr) {
    info->width = width;
    info->height = height;
    info->mipLevels = kind == kImageDds ? mips : 0;
    info->format = format;
    info->bitsPerPixel = format == kTexFmtRGBA8 ? 32 : 16;
  }
  return t;
}

void GR_D3D_CreateWhiteTexture() {
  // At most 16, so the fixed buffer below is large enough whatever the limit is.
  const uint32_t size = std::min<uint32_t>(16, GR_D3D_MaxTextureSize);
  uint8_t pixels[16 * 16 * 4];
  std::memset(pixels, 0xFF, sizeof pixels);
  GR_D3D_WhiteTexture = GR_D3D_CreateTextureFromPixels(pixels, size * size * 4, size, size, nullptr, kTexFmtRGBA8);
  // Marked as kept so that GR_Texture_ReleaseDeviceResources passes over it unless it is asked for
  // all textures.
  GR_D3D_WhiteTexture->flags |= kTexKept;
}

void GR_D3D_CreateFrameTarget() {
  uint32_t w = 0, h = 0;
  GR_D3D_GetClientSize(&w, &h);
  // A client area can be zero in size, as with a minimised window. A zero side would leave the
  // frame target without a device image, so one pixel is the least.
  w = std::max<uint32_t>(w, 1);
  h = std::max<uint32_t>(h, 1);
  GR_D3D_FrameTarget = GR_D3D_CreateTexture(w, h, 0, kTexCreateRenderTarget | kTexCreateKept, kTexFmtRGBA8);
  GR_D3D_FrameDepth = GR_D3D_CreateTexture(w, h, 0, kTexCreateDepth | kTexCreateKept, kTexFmtDepth24S8);
}

void GR_D3D_FreeInternalTextures() {
  // The white texture goes last: freeing a texture a stage holds binds the white
  // texture to that stage in its place, which must not be one freed before.
  if (GR_D3D_FrameTarget != nullptr) GR_D3D_FreeTexture(GR_D3D_FrameTarget);
  GR_D3D_FrameTarget = nullptr;
  if (GR_D3D_FrameDepth != nullptr) GR_D3D_FreeTexture(GR_D3D_FrameDepth);
  GR_D3D_FrameDepth = nullptr;
  if (GR_D3D_WhiteTexture != nullptr) GR_D3D_FreeTexture(GR_D3D_WhiteTexture);
  GR_D3D_WhiteTexture = nullptr;
}

void GR_D3D_RecreateInternalTextures() {
  GR_D3D_FreeInternalTextures();
  GR_D3D_CreateWhiteTexture();
  GR_D3D_CreateFrameTarget();
}

void GR_D3D_RecreateFrameTarget() {
  if (GR_D3D_FrameTarget != nullptr) GR_D3D_FreeTexture(GR_D3D_FrameTarget);
  if (GR_D3D_FrameDepth != nullptr) GR_D3D_FreeTexture(GR_D3D_FrameDepth);
  GR_D3D_FrameTarget = nullptr;
  GR_D3D_FrameDepth = nullptr;
  GR_D3D_CreateFrameTarget();
}

// Made on first request and then shared. Freeing it by any route clears g_WhitePixel, so the next
// request makes a new one.
Texture* GR_D3D_WhitePixelTexture() {
  if (g_WhitePixel == nullptr) {
    const uint32_t white = 0xFFFFFFFFu;
    g_WhitePixel = GR_D3D_CreateTextureFromPixels(&white, 4, 1, 1, nullptr, kTexFmtRGBA8);
    g_WhitePixel->flags |= kTexKept;
  }
  return g_WhitePixel;
}

void GR_D3D_FreeWhitePixelTexture() {
  if (g_WhitePixel != nullptr) GR_D3D_FreeTexture(g_WhitePixel);
  g_WhitePixel = nullptr;
}

// ---------------------------------------------------------------- pixels

bool Graphics::CopySurface(Texture* texture, uint32_t width, uint32_t height, const void* pixels, uint32_t byteSize,
                           uint32_t format) {
  // Nothing to copy counts as success, and this is tested before the format.
  if (texture == nullptr || texture->width == 0 || texture->height == 0 || width == 0 || height == 0) return true;
  if (format != texture->format) {
    g_MainConsole->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
    return false;
  }
  const uint32_t px = GR_D3D_FormatPixelBytes(format);
  // Rows and columns are cut to the texture, while the source keeps its full width as its stride.
  // A 32x16 RGBA8 source for a 16x16 texture needs 16 x 4 x 32 = 2048 bytes, of which 64 are
  // copied from each row.
  const uint32_t rows = std::min(height, texture->height);
  const uint32_t columns = std::min(width, texture->width);
  if (uint64_t(rows) * px * width > byteSize || pixels == nullptr) {
    g_MainConsole->Output(
        "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
    return false;
  }
  if (texture->memory == nullptr) return false;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  const size_t dstPitch = size_t(texture->width) * px;
  for (uint32_t y = 0; y < rows; ++y) std::memcpy(texture->memory + y * dstPitch, src + size_t(y) * width * px, columns * px);
  // Edge extension, so that filtering at the edge of the copied block does not
  // pull in whatever lies beyond it.
  if (width < texture->width)
    for (uint32_t y = 0; y < rows; ++y)
      std::memcpy(texture->memory + y * dstPitch + width * px, texture->memory + y * dstPitch + (width - 1) * px, px);
  if (height < texture->height)
    std::memcpy(texture->memory + height * dstPitch, texture->memory + (height - 1) * dstPitch,
                std::min(width, texture->width) * px);
  // The corner pixel, which neither the extra column nor the extra row above covers. For a 10x10
  // block in a larger texture, pixel (9, 9) is repeated at (10, 10).
  if (width < texture->width && height < texture->height)
    std::memcpy(texture->memory + height * dstPitch + width * px, texture->memory + (height - 1) * dstPitch + (width - 1) * px,
                px);
  // Done before the device image is touched: the frame target may still owe a copy of this image
  // as it was, or may itself be the one written.
  GR_D3D_BeforeTextureWrite(texture, false);
  if (texture->device != nullptr && texture->device->texture != nullptr && GR_D3D_Context != nullptr)
    GR_D3D_Context->UpdateSubresource(texture->device->texture, 0, nullptr, texture->memory,
                                      RowPitch(texture->format, texture->width), 0);
  return true;
}

// Sends a rectangle of the system memory to the device, so the caller changes the memory first.
// Without a device image there is nothing to send and the call succeeds, as a later build reads
// the whole memory.
bool GR_D3D_UpdateTextureRegion(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (texture == nullptr || texture->memory == nullptr) return false;
  if (texture->device == nullptr || texture->device->texture == nullptr || GR_D3D_Context == nullptr) return true;
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Added in 64 bits so that a large x and width cannot wrap. An x of -8 with a width of 32
  // becomes columns 0 to 23: x0 is 0 and x1, the end, is 24.
  const int32_t x1 = std::min<int64_t>(int64_t(x) + width, texture->width);
  const int32_t y1 = std::min<int64_t>(int64_t(y) + height, texture->height);
  if (x1 <= x0 || y1 <= y0) return true;
  GR_D3D_BeforeTextureWrite(texture, false);
  const uint32_t px = GR_D3D_FormatPixelBytes(texture->format);
  const uint32_t rowBytes = uint32_t(x1 - x0) * px;
  // The rows are packed without gaps, so the pitch handed to the device is rowBytes and not the
  // pitch of the whole texture.
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(rowBytes) * (y1 - y0), __FILE__, __LINE__, false));
  for (int32_t row = y0; row < y1; ++row)
    std::memcpy(block + size_t(row - y0) * rowBytes, texture->memory + (size_t(row) * texture->width + x0) * px,
                rowBytes);
  gpu::Box box;
  box.left = uint32_t(x0);
  box.top = uint32_t(y0);
  box.right = uint32_t(x1);
  box.bottom = uint32_t(y1);
  GR_D3D_Context->UpdateSubresource(texture->device->texture, 0, &box, block, rowBytes, 0);
  MemoryManager::Free(block);
  return true;
}

void GR_D3D_UpdateTexture(Texture* texture, const uint8_t* pixels, uint32_t width, uint32_t height) {
  if (texture == nullptr || pixels == nullptr) return;
  GR_D3D_BeforeTextureWrite(texture, false);
  GR_D3D_PrepareTexture(texture, false, static_cast<int32_t>(g_RenderStateManager.GetSamplerState(0, eSS_MipEnable)),
                        pixels, width, height);
}

void GR_D3D_PrefetchTexture(Texture* texture) {
  GR_D3D_PrepareTexture(texture, false,
                        static_cast<int32_t>(g_RenderStateManager.GetSamplerState(0, eSS_MipEnable)));
}

// ---------------------------------------------------------------- device objects

void SetupD3DTexture(Texture* t, int32_t mipMode, const uint8_t* pixels, uint32_t width, uint32_t height) {
  if (GR_D3D_Device == nullptr || t == nullptr) return;
  // 1. The pixel source.
  const uint8_t* src = nullptr;
  // Set only when the decoder made new pixels. They belong to this function, so each way out from
  // here on has to free them.
  uint8_t* decoded = nullptr;
  const uint8_t* ddsLevels = nullptr;
  uint32_t w = t->width, h = t->height;
  // A texture with no source of pixels is something to draw into. This alone decides whether a
  // colour texture gets a render target view.
  const bool isTarget = pixels == nullptr && t->encoded == nullptr && t->memory == nullptr;
  // The sources are tried in order: pixels handed in, then encoded data, then system memory.
  // Pixels handed in bring a size of their own, which replaces that of the texture for this build.
  if (pixels != nullptr) {
    src = pixels;
    w = width;
    h = height;
  } else if (t->encoded != nullptr) {
    switch (KindOf(t->encoded, t->encodedSize)) {
      case kImageRaw: src = t->encoded + 16; break;
      case kImageDds:
        if (g_GR_ImageDecoder.ddsPixels != nullptr) src = ddsLevels = g_GR_ImageDecoder.ddsPixels(t->encoded, t->encodedSize);
        break;
      case kImageDecoded:
        if (g_GR_ImageDecoder.decode != nullptr) {
          uint32_t dw = 0, dh = 0;
          decoded = g_GR_ImageDecoder.decode(t->encoded, t->encodedSize, &dw, &dh, !(t->flags & kTexUnscaled));
          if (decoded != nullptr) {
            src = decoded;
            // The decoder may give another size than the texture records, so the device image
            // follows the decoded one.
            w = dw;
            h = dh;
          }
        }
        break;
      case kImageNone: break;
    }
  } else if (t->memory != nullptr) {
    src = t->memory;
  }
  // 2. Too large for the device.
  if (w > kLargestDimension || h > kLargestDimension) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                  "maximum allowable dimension (%d)\n",
                  static_cast<int>(w), static_cast<int>(h), static_cast<int>(kLargestDimension));
    g_GR_D3D_ShowMessageBox(text);
    if (decoded != nullptr) MemoryManager::Free(decoded);
    return;
  }
  if (w == 0 || h == 0) {
    if (decoded != nullptr) MemoryManager::Free(decoded);
    return;
  }
  // 3. The record and its description.
  auto* rec = new TextureDeviceRecord();
  gpu::Texture2DDesc& desc = rec->desc;
  desc.width = w;
  desc.height = h;
  desc.mipLevels = 1;
  desc.arraySize = 1;
  desc.format = GR_D3D_FormatToDXGI(t->format);
  desc.sampleDesc = {1, 0};
  desc.usage = gpu::Usage::Default;
  desc.bindFlags = gpu::kBindShaderResource;
  // 4. Mip levels.
  if (t->format == kTexFmtRGBA8 && src != nullptr) rec->flags |= kTexDevCpuMips;
  uint32_t levels = 1;
  // Cleared first and set again below as needed, so that the flag describes the image being built
  // and not the one before it.
  t->flags &= ~kTexHasMips;
  // Mode 1 gives levels to each texture that can have them, mode 2 only to those marked for them,
  // and other modes to none.
  if ((rec->flags & kTexDevCpuMips) && (mipMode == 1 || (mipMode == 2 && (t->flags & kTexMarkedForMips)))) {
    uint32_t n = std::max(w, h);
    levels = 1;
    // Counts the halvings down to one pixel on the longer side: 256x64 halves eight times and gets
    // 9 levels. A mipCount of 3 then cuts that to 4, the full image and three more.
    while (n > 1) {
      n /= 2;
      ++levels;
    }
    if (t->mipCount > 0) levels = std::min<uint32_t>(levels, uint32_t(t->mipCount) + 1);
    t->flags |= kTexHasMips;
  }
  if (t->flags & kTexDdsMips) {
    levels = static_cast<uint32_t>(std::max(t->mipCount, 1));
    t->flags |= kTexHasMips;
  }
  desc.mipLevels = levels;
  gpu::Device* dev = GR_D3D_Device;
  const uint32_t aa = GR_D3D_GetAALevel();
  // Asks about desc.format at the time of the call. The depth branch must therefore change the
  // format before it calls this, or the answer would be for another format. A level of 0 means no
  // multisampling and asks the device nothing.
  auto multisampled = [&]() {
    if (aa == 0) return false;
    uint32_t q = 0;
    GR_D3D_CHECK(dev->CheckMultisampleQualityLevels(desc.format, aa, &q),
                 "GR_D3D_Device->CheckMultisampleQualityLevels");
    return q > 0;
  };
  if (t->flags & kTexDepth) {
    // 6. Depth texture.
    desc.format = gpu::Format::R24G8Typeless;
    desc.bindFlags = gpu::kBindDepthStencil | gpu::kBindShaderResource;
    desc.mipLevels = 1;
    const bool ms = multisampled();
    if (ms) {
      desc.sampleDesc = {aa, 0};
      t->sampleCount = aa;
      rec->flags |= kTexDevMultisampled;
    }
    GR_D3D_CHECK(dev->CreateTexture2D(&desc, nullptr, &rec->texture), "GR_D3D_Device->CreateTexture2D");
    if (rec->texture != nullptr) {
      gpu::DepthStencilViewDesc dv;
      dv.format = gpu::Format::D24UnormS8Uint;
      dv.dimension = ms ? gpu::ViewDimension::Texture2DMS : gpu::ViewDimension::Texture2D;
      GR_D3D_CHECK(dev->CreateDepthStencilView(rec->texture, &dv, &rec->depthView),
                   "GR_D3D_Device->CreateDepthStencilView");
      gpu::ShaderResourceViewDesc sv;
      // Shows shaders the 24 depth bits of the typeless texture; the stencil bits are left out of
      // this view.
      sv.format = gpu::Format::R24UnormX8Typeless;
      sv.dimension = ms ? gpu::ViewDimension::Texture2DMS : gpu::ViewDimension::Texture2D;
      sv.mipLevels = desc.mipLevels;
      GR_D3D_CHECK(dev->CreateShaderResourceView(rec->texture, &sv, &rec->view),
                   "GR_D3D_Device->CreateShaderResourceView");
    }
  } else {
    if (isTarget) {
      // 5. Colour render target; a multisampled one resolves into the main texture.
      if (multisampled()) {
        t->sampleCount = aa;
        // The multisampled image is a second texture that is only drawn into. Shaders read the
        // single-sampled one, which GR_D3D_PrepareTexture brings up to date by a resolve.
        gpu::Texture2DDesc ms = desc;
        ms.sampleDesc = {aa, 0};
        ms.bindFlags = gpu::kBindRenderTarget;
        GR_D3D_CHECK(dev->CreateTexture2D(&ms, nullptr, &rec->msTexture), "GR_D3D_Device->CreateTexture2D");
        rec->flags |= kTexDevMultisampled;
      } else {
        desc.bindFlags = gpu::kBindShaderResource | gpu::kBindRenderTarget;
      }
    }
    // 7. The texture and level 0.
    GR_D3D_CHECK(dev->CreateTexture2D(&desc, nullptr, &rec->texture), "GR_D3D_Device->CreateTexture2D");
    if (rec->texture != nullptr && src != nullptr) {
      GR_D3D_Context->UpdateSubresource(rec->texture, 0, nullptr, src, RowPitch(t->format, w),
                                        SlicePitch(t->format, w, h));
    }
    // 8. Further levels.
    if (rec->texture != nullptr && levels > 1 && src != nullptr) {
      if (t->flags & kTexDdsMips) {
        const uint8_t* p = ddsLevels;
        uint32_t lw = w, lh = h;
        for (uint32_t level = 1; level < levels && p != nullptr; ++level) {
          // The levels lie one after another in the file, so stepping over the size of the current
          // one leads to the next. The loop ends before a level that would run past the end of the
          // data.
          p += SlicePitch(t->format, lw, lh);
          lw = std::max<uint32_t>(1, (lw + 1) / 2);
          lh = std::max<uint32_t>(1, (lh + 1) / 2);
          if (p + SlicePitch(t->format, lw, lh) > t->encoded + t->encodedSize) break;
          GR_D3D_Context->UpdateSubresource(rec->texture, level, nullptr, p, RowPitch(t->format, lw),
                                            SlicePitch(t->format, lw, lh));
        }
        rec->flags |= kTexDevMipsUploaded;
      } else {
        uint32_t sw = w, sh = h;
        const uint32_t fw = std::max<uint32_t>(1, w / 2), fh = std::max<uint32_t>(1, h / 2);
        // Two buffers are used in turn, so that a level is not written over the one it is made
        // from: level 1 goes to work[1], level 2 reads that and goes to work[0]. Both have the
        // size of level 1, the largest they hold.
        uint8_t* work[2] = {
            static_cast<uint8_t*>(MemoryManager::Alloc(size_t(fw) * fh * 4, __FILE__, __LINE__, false)),
            static_cast<uint8_t*>(MemoryManager::Alloc(size_t(fw) * fh * 4, __FILE__, __LINE__, false))};
        const uint8_t* from = src;
        for (uint32_t level = 1; level < levels; ++level) {
          const uint32_t dw = std::max<uint32_t>(1, sw / 2), dh = std::max<uint32_t>(1, sh / 2);
          uint8_t* to = work[level & 1];
          HalveRGBA8(from, sw, sh, to, dw, dh);
          GR_D3D_Context->UpdateSubresource(rec->texture, level, nullptr, to, dw * 4, dw * dh * 4);
          from = to;
          sw = dw;
          sh = dh;
          if (sw == 1 && sh == 1) break;
        }
        MemoryManager::Free(work[0]);
        MemoryManager::Free(work[1]);
        rec->flags |= kTexDevMipsUploaded;
      }
    }
    if (rec->texture != nullptr) {
      gpu::ShaderResourceViewDesc sv;
      sv.format = desc.format;
      sv.mostDetailedMip = 0;
      sv.mipLevels = desc.mipLevels;
      GR_D3D_CHECK(dev->CreateShaderResourceView(rec->texture, &sv, &rec->view),
                   "GR_D3D_Device->CreateShaderResourceView");
      if (isTarget) {
        gpu::RenderTargetViewDesc rv;
        rv.format = desc.format;
        // The view for drawing is on the multisampled image where there is one, while the view for
        // shaders above is on the resolved texture.
        if (rec->msTexture != nullptr) {
          rv.dimension = gpu::ViewDimension::Texture2DMS;
          GR_D3D_CHECK(dev->CreateRenderTargetView(rec->msTexture, &rv, &rec->targetView),
                       "GR_D3D_Device->CreateRenderTargetView");
        } else {
          GR_D3D_CHECK(dev->CreateRenderTargetView(rec->texture, &rv, &rec->targetView),
                       "GR_D3D_Device->CreateRenderTargetView");
        }
      }
    }
  }
  // 9. Stored; decoded pixels given back.
  t->device = rec;
  if (decoded != nullptr) MemoryManager::Free(decoded);
  Resident(t);
}

void GR_D3D_PrepareTexture(Texture* t, bool resolve, int32_t mipMode, const uint8_t* pixels, uint32_t width,
                           uint32_t height) {
  if (t == nullptr || NeedsNoPreparing(t)) return;
  const bool resident = t->device != nullptr;
  const bool hasMips = (t->flags & kTexHasMips) != 0;
  const bool marked = (t->flags & kTexMarkedForMips) != 0;
  const bool ownLevels = (t->flags & kTexDdsMips) != 0;
  // A texture is rebuilt when it has no image, when mode 0 finds levels, or when mode 2 finds
  // levels that do not agree with the mark. Levels that came with a DDS file are not a
  // disagreement in mode 2. The mode -1 that ApplyRenderTargets passes matches no such case, so a
  // target already resident keeps what was drawn into it.
  const bool rebuild = !resident || (mipMode == 0 && hasMips) || (mipMode == 2 && marked && !hasMips) ||
                       (mipMode == 2 && hasMips && !marked && !ownLevels);
  if (rebuild) {
    GR_D3D_ReleaseTextureResources(t);
    SetupD3DTexture(t, mipMode, pixels, width, height);
  }
  TextureDeviceRecord* rec = t->device;
  if (resolve && rec != nullptr && (rec->flags & kTexDevMultisampled) && (rec->flags & kTexDevRenderedTo) &&
      rec->msTexture != nullptr && rec->texture != nullptr) {
    // Needed only after the texture was set as a target, which is when ApplyRenderTargets raises
    // the flag. Lowering it here spares later bindings the same resolve.
    GR_D3D_Context->ResolveSubresource(rec->texture, 0, rec->msTexture, 0, rec->desc.format);
    rec->flags &= ~kTexDevRenderedTo;
  }
}

void GR_D3D_ReleaseTextureResources(Texture* t) {
  if (t == nullptr) return;
  // Without its device image the frame target cannot show another texture's.
  if (GR_D3D_FrameShownBy != nullptr && (t == GR_D3D_FrameTarget || t == GR_D3D_FrameShownBy))
    GR_D3D_FrameShownBy = nullptr;
  if (t == GR_D3D_FrameTarget) GR_D3D_FrameClearWaits = false;
  if (t->flags & kTexResident) {
    t->flags &= ~kTexResident;
    if (g_GR_TextureHooks.released) g_GR_TextureHooks.released(t);
  }
  TextureDeviceRecord* rec = t->device;
  if (rec == nullptr) return;
  if (t == GR_D3D_WhiteTexture)
    for (gpu::ShaderResourceView*& sent : g_WhiteSentTo) sent = nullptr;
  gpu::SafeRelease(rec->targetView);
  gpu::SafeRelease(rec->view);
  gpu::SafeRelease(rec->texture);
  gpu::SafeRelease(rec->depthView);
  gpu::SafeRelease(rec->msTexture);
  delete rec;
  t->device = nullptr;
}

// Drops the device image but keeps the texture and its pixel source, so the next use builds it
// again. What was drawn into a render target is lost, as it has no source.
void GR_D3D_FlushTexture(Texture* t) {
  if (t == nullptr) return;
  GR_D3D_BatchForgetTexture(t);
  for (int32_t level = 0; level <= g_TargetTop; ++level) {
    for (Texture*& c : g_Targets[level].colour)
      if (c == t) c = nullptr;
    if (g_Targets[level].depth == t) g_Targets[level].depth = nullptr;
  }
  GR_D3D_ReleaseTextureResources(t);
}

void GR_Texture_ReleaseDeviceResources(bool all) {
  // Walking on from t works because flushing a texture neither frees it nor takes it out of the
  // list.
  for (Texture* t = g_TextureList; t != nullptr; t = t->next) {
    if (!all && (t->flags & kTexKept)) continue;
    GR_D3D_FlushTexture(t);
  }
}

void GR_D3D_FreeTexture(Texture* t) {
  if (t == nullptr) return;
  // The frame target still owes a copy of this texture, and it has to be made while the image
  // exists.
  if (t == GR_D3D_FrameShownBy) GR_D3D_SettleFrameTarget();
  // Clears the texture from the state cache and its stack. Without this, a later PopStates that
  // rebinds would hand a freed pointer to GR_D3D_SetTexture.
  g_RenderStateManager.ForgetTexture(t);
  GR_D3D_BatchForgetTexture(t);
  // A texture set as a colour target at any level is refused and stays alive. The frame target is
  // let through, so that GR_D3D_RecreateFrameTarget can replace it while it is set; its slots are
  // emptied below.
  if (t != GR_D3D_FrameTarget) {
    for (int32_t level = 0; level <= g_TargetTop; ++level)
      for (Texture* c : g_Targets[level].colour)
        if (c == t) {
          ZRError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
          return;
        }
  }
  for (int32_t level = 0; level <= g_TargetTop; ++level) {
    for (Texture*& c : g_Targets[level].colour)
      if (c == t) c = nullptr;
    if (g_Targets[level].depth == t) g_Targets[level].depth = nullptr;
  }
  for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
    if (g_GR_D3D_StageTextures[stage] != t) continue;
    g_RenderStateManager.RecordTexture(stage, nullptr);
    // With a context the stage is handed to the white texture, so the device lets go of the old
    // view. Without one only the record is cleared, as GR_D3D_BindTexture would return before
    // doing so.
    if (GR_D3D_Context != nullptr) {
      GR_D3D_BindTexture(stage, nullptr, true);
    } else {
      g_GR_D3D_StageTextures[stage] = nullptr;
    }
  }
  GR_D3D_ReleaseTextureResources(t);
  if (t->ownsEncoded && t->encoded != nullptr) MemoryManager::Free(const_cast<uint8_t*>(t->encoded));
  if (t->memory != nullptr) MemoryManager::Free(t->memory);
  if (t == g_WhitePixel) g_WhitePixel = nullptr;
  Unlink(t);
  delete t;
}

// ---------------------------------------------------------------- binding


void GR_D3D_BindTexture(uint32_t stage, Texture* texture, bool force) {
  if (stage >= kTextureStages) return;
  // Force passes over both the test for a texture already bound and those against the targets. It
  // is needed when the texture is the same but its view has changed, as after an exchange of
  // images.
  if (!force) {
    if (g_GR_D3D_StageTextures[stage] == texture) return;
    // A texture cannot be read and drawn into at once, so one that is a target of the current
    // level is refused and the stage keeps what it had. The base level is not tested.
    if (g_TargetTop > 0 && texture != nullptr) {
      const RenderTargetFrame& top = g_Targets[g_TargetTop];
      if (top.depth == texture) {
        g_MainConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
        return;
      }
      for (Texture* c : top.colour)
        if (c == texture) {
          g_MainConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
          return;
        }
    }
  }
  if (GR_D3D_Context == nullptr) return;
  if (g_GR_D3D_StageTextures[stage] == nullptr && texture != nullptr) GR_D3D_MarkStatesDirty(kDirtySampler0 << stage);
  if (texture == nullptr) {
    g_GR_D3D_StageTextures[stage] = nullptr;
    BindWhite(stage);
  } else {
    // (The mip mode is read only for a texture the preparation may rebuild.)
    if (!NeedsNoPreparing(texture)) {
      // The mode last sent, not the one last requested, as the binding serves the state the device
      // layer has now. GR_D3D_UpdateTexture and GR_D3D_PrefetchTexture read the requested one.
      const int32_t mode = static_cast<int32_t>(g_RenderStateManager.GetSentSamplerState(stage, eSS_MipEnable));
      GR_D3D_PrepareTexture(texture, true, mode);
    }
    if (texture->device != nullptr && texture->device->view != nullptr) {
      g_GR_D3D_StageTextures[stage] = texture;
      GR_D3D_Context->PSSetShaderResources(stage, 1, &texture->device->view);
      // The stage no longer holds the white view, so the next BindWhite must send it again.
      g_WhiteSentTo[stage] = nullptr;
    } else {
      // Without a view the stage is recorded as empty, not as holding the texture, so the next
      // request for this texture tries again and is not taken for a repeat.
      g_GR_D3D_StageTextures[stage] = nullptr;
      BindWhite(stage);
    }
  }
  ++GR_D3D_TextureBindCount;
}

void GR_D3D_ResetTextureStages() {
  if (GR_D3D_Context == nullptr) return;
  for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
    g_GR_D3D_StageTextures[stage] = nullptr;
    BindWhite(stage);
  }
}

// ---------------------------------------------------------------- render targets

bool GR_D3D_PushRenderTargets() {
  if (g_TargetTop >= kRenderTargetLevels - 1) return false;
  ++g_TargetTop;
  // The new level starts as a copy of the one below, so the targets on the device stay right and
  // nothing has to be applied.
  g_Targets[g_TargetTop] = g_Targets[g_TargetTop - 1];
  return true;
}

bool GR_D3D_PopRenderTargets() {
  // Vertices still waiting were meant for the level being left, so they are drawn before the top
  // moves.
  GR_D3D_FlushBatch();
  if (g_TargetTop > 0) --g_TargetTop;
  GR_D3D_ApplyRenderTargets();
  return true;
}

bool GR_D3D_SetRenderTarget(int32_t slot, Texture* texture, Texture* depth) {
  GR_D3D_FlushBatch();
  if (slot < 0 || slot > 3) return false;
  RenderTargetFrame& f = g_Targets[g_TargetTop];
  f.colour[slot] = texture;
  // Slot 0 also decides the depth buffer. Without one given, the texture itself is taken: a depth
  // texture then serves as its own, while a colour texture has no depth view and so none is set.
  if (slot == 0) f.depth = depth != nullptr ? depth : texture;
  GR_D3D_ApplyRenderTargets();
  return true;
}

void GR_D3D_ApplyRenderTargets() {
  if (GR_D3D_Context == nullptr) return;
  const RenderTargetFrame& f = g_Targets[g_TargetTop];
  gpu::RenderTargetView* views[4] = {};
  uint32_t count = 0;
  for (int i = 0; i < 4; ++i) {
    Texture* t = f.colour[i];
    if (t == nullptr) continue;
    Prepare(t, false, -1);
    if (t->device == nullptr) continue;
    if (t->device->flags & kTexDevMultisampled) t->device->flags |= kTexDevRenderedTo;
    views[i] = t->device->targetView;
    // Counts up to the last slot in use, gaps included: with slots 0 and 2 set the count is 3, and
    // views[1] stays null.
    if (views[i] != nullptr) count = i + 1;
    // The device does not allow an image to be read and drawn into at once, so stages that hold
    // the new target go over to the white texture before it is set.
    for (uint32_t stage = 0; stage < kTextureStages; ++stage)
      if (g_GR_D3D_StageTextures[stage] == t) GR_D3D_BindTexture(stage, nullptr, true);
  }
  gpu::DepthStencilView* depthView = nullptr;
  if (f.depth != nullptr) {
    Prepare(f.depth, false, -1);
    if (f.depth->device != nullptr) depthView = f.depth->device->depthView;
  }
  // With neither a colour nor a depth view to set, drawing goes to the back buffer, without a
  // depth buffer.
  if (count == 0 && depthView == nullptr) {
    gpu::RenderTargetView* back = GR_D3D_BackBufferView();
    GR_D3D_Context->OMSetRenderTargets(back != nullptr ? 1 : 0, &back, nullptr);
    return;
  }
  GR_D3D_Context->OMSetRenderTargets(count, views, depthView);
}

const RenderTargetFrame* GR_D3D_CurrentRenderTargets() { return &g_Targets[g_TargetTop]; }
int32_t GR_D3D_RenderTargetTop() { return g_TargetTop; }

void GR_D3D_GetRenderTargetSize(uint32_t* width, uint32_t* height) {
  const RenderTargetFrame& f = g_Targets[g_TargetTop];
  // The first colour slot in use gives the size. With only a depth texture set, the answer is the
  // size of the back buffer.
  for (Texture* t : f.colour) {
    if (t == nullptr) continue;
    *width = t->width;
    *height = t->height;
    return;
  }
  GR_D3D_GetBackBufferSize(width, height);
}

// ---------------------------------------------------------------- the frame target shown by another texture

bool GR_D3D_ShowOnFrameTarget(Texture* source) {
  Texture* frame = GR_D3D_FrameTarget;
  if (frame == nullptr || source == nullptr || source == frame || GR_D3D_Context == nullptr) return false;
  const TextureDeviceRecord* f = frame->device;
  const TextureDeviceRecord* s = source->device;
  if (f == nullptr || s == nullptr || f->texture == nullptr || s->texture == nullptr || f->view == nullptr ||
      s->view == nullptr || f->targetView == nullptr || s->targetView == nullptr)
    return false;
  // The images are exchanged whole, so they must be alike in every way a view sees.
  if (f->msTexture != nullptr || s->msTexture != nullptr || ((f->flags | s->flags) & kTexDevMultisampled) != 0 ||
      f->desc.width != s->desc.width || f->desc.height != s->desc.height || f->desc.format != s->desc.format ||
      f->desc.mipLevels != s->desc.mipLevels || f->desc.arraySize != s->desc.arraySize ||
      f->desc.sampleDesc.count != 1 || s->desc.sampleDesc.count != 1 || f->desc.bindFlags != s->desc.bindFlags ||
      frame->format != source->format)
    return false;
  // Draws what is waiting while the images are still what those vertices expect, before the frame
  // target's content is given over to the source.
  GR_D3D_FlushBatch();
  GR_D3D_FrameShownBy = source;
  GR_D3D_FrameClearWaits = false;  // covered whole
  g_VertexBatch.appendKey = 0;     // the next request settles it first (GR_D3D_BeforeDraw)
  return true;
}

bool GR_D3D_DeferFrameClear(Texture* t, const float rgba[4]) {
  // False means that nothing was deferred and the caller has to clear by itself. The colour is
  // copied, so the caller's array need not last, and a second call before settling replaces the
  // first colour.
  if (t == nullptr || t != GR_D3D_FrameTarget || t->device == nullptr || t->device->targetView == nullptr) return false;
  std::memcpy(g_FrameClearColour, rgba, sizeof g_FrameClearColour);
  GR_D3D_FrameClearWaits = true;
  g_VertexBatch.appendKey = 0;  // the next request settles it first (GR_D3D_BeforeDraw)
  return true;
}

void GR_D3D_SettleFrameTarget() {
  Texture* source = GR_D3D_FrameShownBy;
  Texture* frame = GR_D3D_FrameTarget;
  if (GR_D3D_FrameClearWaits) {
    // Lowered whether or not the clear can be sent, so a clear that has lost its target is dropped
    // and not kept for a later one.
    GR_D3D_FrameClearWaits = false;
    if (frame != nullptr && frame->device != nullptr && frame->device->targetView != nullptr && GR_D3D_Context != nullptr)
      GR_D3D_Context->ClearRenderTargetView(frame->device->targetView, g_FrameClearColour);
  }
  if (source == nullptr) return;
  GR_D3D_FrameShownBy = nullptr;  // the draw below must not come back here
  if (frame == nullptr || GR_D3D_Device == nullptr) return;
  GR_D3D_FlushBatch();
  // The two are alike (GR_D3D_ShowOnFrameTarget): the device copies the image
  // whole, the bytes the plain draw below writes for 8-bit colour, without the
  // rasteriser's work of shading every pixel. A device that draws nothing would
  // copy the bytes in memory, dearer than the draw it does not make.
  if (!g_VertexBatch.drawsNothing && frame->format == kTexFmtRGBA8 && source->format == kTexFmtRGBA8 && frame->device != nullptr &&
      source->device != nullptr && frame->device->texture != nullptr && source->device->texture != nullptr &&
      GR_D3D_Context != nullptr) {
    GR_D3D_Context->CopyResource(frame->device->texture, source->device->texture);
    return;
  }
  // The copy with the built-in shaders, whatever the script has set.
  ShaderResource* shader = GR_Shader_Suspend();
  const GR_D3D_Viewport viewport = GR_D3D_GetViewPort(), device = GR_D3D_GetDeviceViewPort();
  const GR_D3D_Viewport scissor = GR_D3D_GetScissor();
  GR_D3D_PushRenderTargets();
  // The other slots are emptied first, so that the copy is written to the frame target alone. The
  // pushed level keeps the caller's targets for the pop below.
  for (int32_t slot = 3; slot >= 1; --slot) GR_D3D_SetRenderTarget(slot, nullptr, nullptr);
  GR_D3D_SetRenderTarget(0, frame, GR_D3D_FrameDepth);
  float saved[3][16], identity[16];
  GR_D3D_GetMatrix(kMatrixWorld, saved[0]);
  GR_D3D_GetMatrix(kMatrixView, saved[1]);
  GR_D3D_GetMatrix(kMatrixProjection, saved[2]);
  Matrix_Identity(identity);
  GR_D3D_SetMatrices(identity, identity, identity);
  // Also saves the textures recorded for the stages, which PopStates(true) puts back after the
  // draw has bound the source.
  g_RenderStateManager.PushStates();
  for (uint32_t id : {eRS_CullMode, eRS_DepthEnable, eRS_Lighting, eRS_FogEnable, eRS_BlendEnable,
                      eRS_AlphaTestEnable, eRS_StencilEnable})
    g_RenderStateManager.SetRenderState(id, 0);
  g_RenderStateManager.SetRenderState(eRS_ColourWriteMask, 15);
  GR_D3D_SetViewPort(0, 0, frame->width, frame->height);
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleStrip, source, 4);
  // With identity matrices the positions are clip coordinates, so the strip from -1 to 1 covers
  // the target. The bottom left corner (-1, -1) takes texture (0, 1), since texture rows run
  // downwards.
  v[0] = VertexTex{0, 1, 0xFFFFFFFFu, -1, -1, 0};
  v[1] = VertexTex{0, 0, 0xFFFFFFFFu, -1, 1, 0};
  v[2] = VertexTex{1, 1, 0xFFFFFFFFu, 1, -1, 0};
  v[3] = VertexTex{1, 0, 0xFFFFFFFFu, 1, 1, 0};
  // The four vertices must be drawn here, while the copy's matrices, states and targets are still
  // in force; everything after this line puts the caller's back.
  GR_D3D_FlushBatch();
  g_RenderStateManager.PopStates(true);
  GR_D3D_SetMatrices(saved[0], saved[1], saved[2]);
  GR_D3D_PopRenderTargets();
  // The viewports and the scissor are put back after the targets, when the caller's targets are in
  // force again. The logical and the device viewport were saved apart and are restored apart.
  GR_D3D_SetViewPort(viewport.x, viewport.y, viewport.width, viewport.height);
  GR_D3D_ApplyViewport(device.x, device.y, device.width, device.height);
  GR_D3D_SetScissor(scissor.x, scissor.y, scissor.width, scissor.height);
  GR_Shader_Resume(shader);
}

void GR_D3D_SettleTargets() {
  const RenderTargetFrame& f = g_Targets[g_TargetTop];
  for (Texture* t : f.colour)
    if (t != nullptr && (t == GR_D3D_FrameTarget || t == GR_D3D_FrameShownBy)) {
      GR_D3D_SettleFrameTarget();
      return;
    }
}

// To be called before a texture's image is written. A true whole promises that every pixel will be
// replaced; it allows pending work to be dropped or images to be exchanged, so a false promise
// would lose pixels.
void GR_D3D_BeforeTextureWrite(Texture* t, bool whole) {
  Texture* source = GR_D3D_FrameShownBy;
  Texture* frame = GR_D3D_FrameTarget;
  if (t == nullptr) return;
  if (GR_D3D_FrameClearWaits && t == frame) {
    if (whole) GR_D3D_FrameClearWaits = false;  // replaced before anyone saw it
    else GR_D3D_SettleFrameTarget();
  }
  if (source == nullptr) return;
  if (t == frame && whole) {
    GR_D3D_FrameShownBy = nullptr;  // nothing of the copy survives
  } else if (t == source && whole && frame != nullptr && frame->device != nullptr && source->device != nullptr) {
    // The frame target takes the texture's image as it is; the texture takes the
    // frame target's old one, which the write replaces whole.
    GR_D3D_FlushBatch();
    GR_D3D_FrameShownBy = nullptr;
    TextureDeviceRecord* a = frame->device;
    TextureDeviceRecord* b = source->device;
    // Texture and views are exchanged together, because a view belongs to the texture it was made
    // from. The records stay with their owners, which works because the two images are alike.
    std::swap(a->texture, b->texture);
    std::swap(a->view, b->view);
    std::swap(a->targetView, b->targetView);
    // The stages still hold the views from before the exchange, so they are bound again by force.
    // The targets follow, for the same reason.
    for (uint32_t stage = 0; stage < kTextureStages; ++stage)
      if (g_GR_D3D_StageTextures[stage] == frame || g_GR_D3D_StageTextures[stage] == source) GR_D3D_BindTexture(stage, g_GR_D3D_StageTextures[stage], true);
    GR_D3D_ApplyRenderTargets();
  } else if (t == frame || t == source) {
    GR_D3D_SettleFrameTarget();
  }
}

bool GR_D3D_SwapImages(Texture* a, Texture* b) {
  if (a == nullptr || b == nullptr || a == b || a->device == nullptr || b->device == nullptr) return false;
  // Textures with system memory are refused, as the memory would no longer match the image after
  // the exchange. Those with mip levels and depth textures are refused as well.
  if (a->memory != nullptr || b->memory != nullptr || ((a->flags | b->flags) & (kTexHasMips | kTexDepth)) != 0)
    return false;
  TextureDeviceRecord* x = a->device;
  TextureDeviceRecord* y = b->device;
  const gpu::Texture2DDesc &dx = x->desc, &dy = y->desc;
  if (x->texture == nullptr || y->texture == nullptr || x->view == nullptr || y->view == nullptr ||
      x->targetView == nullptr || y->targetView == nullptr || x->msTexture != nullptr || y->msTexture != nullptr ||
      ((x->flags | y->flags) & (kTexDevMultisampled | kTexDevCpuMips)) != 0)
    return false;
  // The descriptions stay with their records while the images move, so they must agree in each
  // field compared here or a record would describe another image.
  if (dx.width != dy.width || dx.height != dy.height || dx.format != dy.format || dx.mipLevels != dy.mipLevels ||
      dx.arraySize != dy.arraySize || dx.sampleDesc.count != dy.sampleDesc.count ||
      dx.bindFlags != dy.bindFlags || a->format != b->format)
    return false;
  // The frame target's borrowed image and waiting clear are made real first.
  if (GR_D3D_FrameShownBy != nullptr || GR_D3D_FrameClearWaits)
    for (Texture* t : {a, b})
      if (t == GR_D3D_FrameTarget || t == GR_D3D_FrameShownBy) GR_D3D_SettleFrameTarget();
  GR_D3D_FlushBatch();
  std::swap(x->texture, y->texture);
  std::swap(x->view, y->view);
  std::swap(x->targetView, y->targetView);
  for (uint32_t stage = 0; stage < kTextureStages; ++stage)
    if (g_GR_D3D_StageTextures[stage] == a || g_GR_D3D_StageTextures[stage] == b) GR_D3D_BindTexture(stage, g_GR_D3D_StageTextures[stage], true);
  GR_D3D_ApplyRenderTargets();
  return true;
}
