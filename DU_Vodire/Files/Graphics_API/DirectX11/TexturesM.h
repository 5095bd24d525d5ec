// Device textures: every image the renderer samples or renders into.
//
// A Texture lives independently of the device: it knows its size and format and
// holds the pixels it will need (a memory copy, or the still-encoded image file).
// Its device objects (TextureDeviceRecord) are built on first use -- binding,
// prefetching, rendering into it -- and can be thrown away at any time and rebuilt
// on the next use. This module also owns the texture format codes, the 8 sampler
// stages' bound textures, the render-target stack, the window-sized frame target
// every frame is drawn into, and the small white textures untextured drawing uses.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "drivers/gpu/gpu.h"

// Texture format codes (shared with surfaces).
enum TextureFormatCode : uint32_t {
  kTexFmtBC1 = 1,
  kTexFmtBC1b = 2,
  kTexFmtBC2 = 3,
  kTexFmtBC2b = 4,
  kTexFmtBC3 = 5,
  kTexFmtRGBA8 = 6,
  kTexFmtDepth = 7,  // built as kTexFmtDepth24S8
  kTexFmtDepth24S8 = 8,
  kTexFmtR16F = 9,
  kTexFmtR32F = 10,
  kTexFmtRGBA4 = 11,
  kTexFmtR8 = 12,
  kTexFmtRG8 = 13,
  kTexFmtRGBA16F = 14,
  kTexFmtRGBA32F = 15,
  kTexFmtBC7 = 16,
};

// Texture flags.
enum TextureFlags : uint32_t {
  kTexUnscaled = 0x2,
  kTexMarkedForMips = 0x10,
  kTexHasMips = 0x20,
  kTexResident = 0x80,
  kTexKept = 0x100,
  kTexDepth = 0x200,
  kTexDdsMips = 0x400,
};

// Creation flags of GR_D3D_CreateTexture.
enum TextureCreateFlags : uint32_t {
  kTexCreateRenderTarget = 0x2,
  kTexCreateDepth = 0x4,
  kTexCreateMips = 0x20,
  kTexCreateKept = 0x40,
};

// Device record flags.
enum TextureDeviceFlags : uint32_t {
  kTexDevRenderedTo = 0x1,
  kTexDevMultisampled = 0x2,
  kTexDevCpuMips = 0x4,
  kTexDevMipsUploaded = 0x8,
};

struct TextureDeviceRecord {
  gpu::Texture2DDesc desc;
  gpu::Texture2D* texture = nullptr;
  gpu::ShaderResourceView* view = nullptr;
  gpu::Texture2D* msTexture = nullptr;        // multisampled render targets only
  gpu::RenderTargetView* targetView = nullptr;
  gpu::DepthStencilView* depthView = nullptr;
  uint32_t flags = 0;
};

struct Texture {
  uint32_t format = kTexFmtRGBA8;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t mipCount = 0;
  int32_t pageIndex = -1;      // the texture page that owns it, -1 for none
  uint32_t sampleCount = 1;
  uint32_t flags = 0;
  TextureDeviceRecord* device = nullptr;  // null when not resident
  uint8_t* memory = nullptr;              // pixels in the texture's format, owned
  const uint8_t* encoded = nullptr;       // the image file decoded at build time
  uint32_t encodedSize = 0;
  bool ownsEncoded = true;  // false for blocks inside the game data image or built-in images
  Texture* next = nullptr;  // list of all textures, newest first
};

// What the creation functions report to their caller.
struct TextureInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  int32_t mipLevels = 0;
  uint32_t format = 0;
};

// Image decoding, plugged in by the image library (the decoders of PNG, JPEG,
// GIF, DDS and the QOI-style format). With no decoder installed, encoded images
// cannot be read: their size stays 1x1 and they get no pixels.
struct GR_ImageDecoder {
  // The image's size from its header; false when it cannot be read.
  bool (*readSize)(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height) = nullptr;
  // Decoded RGBA8 pixels (top row first) from the memory manager, or null; the
  // size may shrink by the global texture scale when scale is true.
  uint8_t* (*decode)(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height, bool scale) = nullptr;
  // DDS: size, mip count and format code from the header; false when unreadable.
  bool (*readDds)(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height, int32_t* mips,
                  uint32_t* format) = nullptr;
  // DDS: the pixel data of level 0 (the levels follow one another), not owned.
  const uint8_t* (*ddsPixels)(const uint8_t* data, uint32_t size) = nullptr;
};
extern GR_ImageDecoder g_GR_ImageDecoder;

// Device globals.
extern uint32_t GR_D3D_MaxTextureSize;
extern Texture* GR_D3D_WhiteTexture;   // min(16, max size) square, every byte 0xFF
extern Texture* GR_D3D_FrameTarget;    // the window-sized target each frame is drawn into
// The frame target's depth-stencil buffer, bound with it: stencil clipping (the
// framed text drawer) and the depth test work with the application surface off.
extern Texture* GR_D3D_FrameDepth;
// The frame target shown by another texture. When a texture of the frame
// target's size and format is to be drawn over all of it unchanged (the
// application surface at the end of the room draw), the frame target takes its
// pixels by reference instead of by a full-window draw, and the present shows
// that texture itself. Whatever draws into the frame target, clears part of it
// or reads it first gets the copy drawn for real; a write to the texture first
// hands its pixels to the frame target (a whole clear of it swaps the two device
// images, which costs nothing). So what anyone can see of either texture is what
// the drawn copy would have left.
extern Texture* GR_D3D_FrameShownBy;  // null: the frame target holds its own pixels
// A whole colour clear of the frame target waits likewise for the first draw
// into it or read of it, and is dropped when the frame target is shown by a
// texture or cleared again first (the window's clear under the application
// surface is never made).
extern bool GR_D3D_FrameClearWaits;
// True when the clear of t (a colour target) is left waiting.
bool GR_D3D_DeferFrameClear(Texture* t, const float rgba[4]);
// True when the frame target now shows source (the copy is not drawn).
bool GR_D3D_ShowOnFrameTarget(Texture* source);
// The copy drawn (or the clear made) now, if one waits.
void GR_D3D_SettleFrameTarget();
// Before a draw into the current render targets.
void GR_D3D_SettleTargets();
inline void GR_D3D_BeforeDraw() {
  if (GR_D3D_FrameShownBy != nullptr || GR_D3D_FrameClearWaits) GR_D3D_SettleTargets();
}
// Before pixels of t are written other than by a draw into it; whole: every
// pixel of its colour is replaced (a full clear).
void GR_D3D_BeforeTextureWrite(Texture* t, bool whole);
// Before pixels of t are read other than by sampling it in a draw.
inline void GR_D3D_BeforeTextureRead(Texture* t) {
  if ((GR_D3D_FrameShownBy != nullptr || GR_D3D_FrameClearWaits) && t == GR_D3D_FrameTarget)
    GR_D3D_SettleFrameTarget();
}
// Exchanges the device images of two resident colour textures of the same size
// and format (single-sampled, no mip levels, no pixels kept in memory): each then
// holds what the other held, the stages and render targets bound to either
// included. False, with nothing changed, for textures that differ so.
bool GR_D3D_SwapImages(Texture* a, Texture* b);
// The 1x1 white texture untextured primitives draw with (the white pixel page's
// texture); kept for the run, made by GR_D3D_Init.
Texture* GR_D3D_WhitePixelTexture();
void GR_D3D_FreeWhitePixelTexture();  // game end
Texture* GR_D3D_TextureListHead();

// Format helpers.
gpu::Format GR_D3D_FormatToDXGI(uint32_t format);
uint32_t GR_D3D_FormatPixelBytes(uint32_t format);  // block formats count 1
void GR_D3D_SetMaxTextureSize(gpu::FeatureLevel level);

// Creation.
Texture* GR_D3D_CreateTexture(uint32_t width, uint32_t height, int32_t mipLevels, uint32_t createFlags,
                              uint32_t format);
Texture* GR_D3D_CreateTextureFromPixels(const void* pixels, uint32_t byteSize, uint32_t width, uint32_t height,
                                        TextureInfo* info, uint32_t format);
// Keeps the encoded image (not copied) for decoding at build time; null for data
// of no known kind.
Texture* GR_D3D_CreateTextureFromImage(const uint8_t* data, uint32_t byteSize, TextureInfo* info, bool scalable);
void GR_D3D_CreateWhiteTexture();
void GR_D3D_CreateFrameTarget();
void GR_D3D_RecreateInternalTextures();
void GR_D3D_RecreateFrameTarget();
void GR_D3D_FreeInternalTextures();

// Pixels.
namespace Graphics {
bool CopySurface(Texture* texture, uint32_t width, uint32_t height, const void* pixels, uint32_t byteSize,
                 uint32_t format);
}
bool GR_D3D_UpdateTextureRegion(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_UpdateTexture(Texture* texture, const uint8_t* pixels, uint32_t width, uint32_t height);
void GR_D3D_PrefetchTexture(Texture* texture);

// Device objects.
void SetupD3DTexture(Texture* texture, int32_t mipMode, const uint8_t* pixels, uint32_t width, uint32_t height);
void GR_D3D_PrepareTexture(Texture* texture, bool resolve, int32_t mipMode, const uint8_t* pixels = nullptr,
                           uint32_t width = 0, uint32_t height = 0);
void GR_D3D_ReleaseTextureResources(Texture* texture);
void GR_D3D_FlushTexture(Texture* texture);
void GR_Texture_ReleaseDeviceResources(bool all);
void GR_D3D_FreeTexture(Texture* texture);

// Binding.
constexpr uint32_t kTextureStages = 8;
void GR_D3D_BindTexture(uint32_t stage, Texture* texture, bool force);
void GR_D3D_ResetTextureStages();
// The texture bound to each stage (null: the white texture). Read through
// GR_D3D_GetStageTexture; written by the binding calls alone.
extern Texture* g_GR_D3D_StageTextures[kTextureStages];
// Records the texture of a stage with the state cache and binds it. In line:
// every batch drawn sets its texture, most often the one bound already, which
// GR_D3D_BindTexture would return from at once.
inline void GR_D3D_SetTexture(uint32_t stage, Texture* texture) {
  g_RenderStateManager.RecordTexture(stage, texture);
  if (stage < kTextureStages && g_GR_D3D_StageTextures[stage] == texture) return;
  GR_D3D_BindTexture(stage, texture, false);
}
inline Texture* GR_D3D_GetStageTexture(uint32_t stage) {
  return stage < kTextureStages ? g_GR_D3D_StageTextures[stage] : nullptr;
}
extern uint64_t GR_D3D_TextureBindCount;

// Render targets: 9 levels, 0 the base.
constexpr int32_t kRenderTargetLevels = 9;
struct RenderTargetFrame {
  Texture* colour[4] = {};
  Texture* depth = nullptr;
};
bool GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
bool GR_D3D_SetRenderTarget(int32_t slot, Texture* texture, Texture* depth);
void GR_D3D_ApplyRenderTargets();
const RenderTargetFrame* GR_D3D_CurrentRenderTargets();
int32_t GR_D3D_RenderTargetTop();
// The colour target size the frame is drawn at (the first colour texture, else
// the back buffer).
void GR_D3D_GetRenderTargetSize(uint32_t* width, uint32_t* height);

// Texture debug messages (Texture_DebugUnpacked / Texture_DebugFlushed) and the
// group status update belong to the texture groups; they plug in here.
struct GR_TextureHooks {
  void (*resident)(Texture* texture) = nullptr;     // became resident
  void (*released)(Texture* texture) = nullptr;     // device objects released
};
extern GR_TextureHooks g_GR_TextureHooks;
