// The start-up splash image.
#include "DU_Vodire/Files/Function/Function_Platform_Splash.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {
// Shows a splash picture from the game's bundle, centred on black and scaled to fit the window.
// Splash_Draw runs once per splash frame: it paces itself, clears the target, gets the pixels from
// Splash_Load, makes a texture on first need and draws one quad placed by Splash_Letterbox. The
// decoded image, the texture and the call count persist between frames in the variables here. A
// call with a negative frame releases them, after which the sequence can start afresh.
constexpr const char* kSplashFile = "splash.png";
SplashImage g_Splash;
// Set on the first attempt whether or not it works, so a missing or unreadable file is not read
// again each frame.
bool g_SplashTried = false;
Texture* g_SplashTexture = nullptr;
int32_t g_SplashCalls = 0;

void SleepMillis(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// Held as a pointer so that Splash_SetSleep can replace the wait; null there restores the real
// one.
void (*g_SplashSleep)(int32_t) = SleepMillis;

bool PlatformImage(int32_t mode) { return mode == 1 || mode == 4; }
}  // namespace

bool Splash_Show(int32_t splashMode) {
  // Modes 1 and 4 ask for the platform's own image, which this system does not
  // have: two seconds of black frames would show nothing.
  if (PlatformImage(splashMode)) return false;
  // Only tests that the file exists. If it later fails to decode, Splash_Draw leaves the frames
  // black.
  return LoadSave_FileExists(kSplashFile);
}

bool Splash_Decode(const uint8_t* bytes, uint32_t size, SplashImage* out) {
  *out = SplashImage();
  if (bytes == nullptr || size == 0 || g_GR_ImageDecoder.decode == nullptr) return false;
  uint32_t w = 0, h = 0;
  uint8_t* pixels = g_GR_ImageDecoder.decode(bytes, size, &w, &h, false);
  if (pixels == nullptr || w == 0 || h == 0) {
    // The decoder can hand back pixels along with a zero width or height; they still have to be
    // released.
    if (pixels != nullptr) MemoryManager::Free(pixels, false);
    return false;
  }
  out->loaded = true;
  out->width = w;
  out->height = h;
  // Four bytes a pixel. The width is widened first so that the product is formed in size_t and not
  // in 32 bits.
  out->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  MemoryManager::Free(pixels, false);
  return true;
}

// The pointer leads into g_Splash, so it must not be used after Splash_Free.
const SplashImage* Splash_Load() {
  if (!g_SplashTried) {
    g_SplashTried = true;
    uint32_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(kSplashFile, &size);
    if (data != nullptr) {
      if (!Splash_Decode(data, size, &g_Splash)) g_MainConsole->Output("Unable to read splash image %s\n", kSplashFile);
      MemoryManager::Free(data, false);
    }
  }
  return g_Splash.loaded ? &g_Splash : nullptr;
}

void Splash_Free() {
  g_Splash = SplashImage();
  g_SplashTried = false;
}

// The larger aspect ratio decides which side gets bars. A 400 by 400 image in a 1280 by 720 window
// is 720 wide, from 280 to 1000; a 400 by 200 image in an 800 by 800 window is 400 high, from 200
// to 600. Equal ratios, or a size that isn't positive, give the full window.
SplashRect Splash_Letterbox(float W, float H, float w, float h) {
  SplashRect r{0, 0, W, H};
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return r;
  const float window = W / H, image = w / h;
  if (window > image) {
    const float part = image / window * W;
    r.left = (W - part) / 2;
    r.right = r.left + part;
  } else if (image > window) {
    const float part = window / image * H;
    r.top = (H - part) / 2;
    r.bottom = r.top + part;
  }
  return r;
}

void Splash_SetSleep(void (*sleep)(int32_t)) { g_SplashSleep = sleep != nullptr ? sleep : SleepMillis; }
int32_t Splash_DrawCount() { return g_SplashCalls; }

void Splash_Draw(int32_t frame, int32_t splashMode) {
  if (frame < 0) {
    Splash_Free();
    if (g_SplashTexture != nullptr) {
      GR_D3D_FreeTexture(g_SplashTexture);
      g_SplashTexture = nullptr;
    }
    g_SplashCalls = 0;
    return;
  }
  // The first call draws at once and each later one waits half a second first, so the frame before
  // it stays visible that long.
  if (g_SplashCalls++ > 0) g_SplashSleep(500);
  GR_Draw_Clear(0xFF000000u);
  // The platform's own splash (modes 1 and 4) does not exist here.
  if (PlatformImage(splashMode)) return;
  const SplashImage* image = Splash_Load();
  if (image == nullptr) return;
  if (g_SplashTexture == nullptr) {
    g_SplashTexture = GR_D3D_CreateTextureFromPixels(image->rgba.data(), static_cast<uint32_t>(image->rgba.size()),
                                                     image->width, image->height, nullptr, kTexFmtRGBA8);
    if (g_SplashTexture == nullptr) return;
  }
  // The frame is drawn at the window's size: its target is the back buffer.
  uint32_t targetWidth = 0, targetHeight = 0;
  GR_D3D_GetRenderTargetSize(&targetWidth, &targetHeight);
  const float W = static_cast<float>(targetWidth), H = static_cast<float>(targetHeight);
  // Returns before any matrix or filter setting is touched, so nothing needs restoring.
  if (W <= 0 || H <= 0) return;
  const SplashRect r = Splash_Letterbox(W, H, static_cast<float>(image->width), static_cast<float>(image->height));

  float projection[16], identity[16];
  // The negative height turns the vertical axis over, so y grows downwards like the rectangle's.
  Matrix_BuildOrtho(projection, W, -H, 1.0f, 32000.0f);
  Matrix_Identity(identity);
  GR_D3D_SetMatrices(identity, identity, projection);
  const bool linear = GR_D3D_GetInterpolation();
  GR_D3D_SetInterpolation(true);
  // Screen coordinates with the origin in the window's middle (the view is the identity).
  const float x0 = r.left - W / 2, x1 = r.right - W / 2;
  const float y0 = r.top - H / 2, y1 = r.bottom - H / 2;
  struct Vertex {  // the batch's textured layout
    float u, v;
    uint32_t colour;
    float x, y, z;
  };
  // The corners go round the picture in order, as a triangle fan needs. White leaves the texture's
  // colours as they are, and null from the allocation just skips the quad.
  if (Vertex* v = GR_D3D_AllocVertsOf<Vertex>(kPrimTriangleFan, g_SplashTexture, 4)) {
    v[0] = {0.0f, 0.0f, 0xFFFFFFFFu, x0, y0, 1.0f};
    v[1] = {1.0f, 0.0f, 0xFFFFFFFFu, x1, y0, 1.0f};
    v[2] = {1.0f, 1.0f, 0xFFFFFFFFu, x1, y1, 1.0f};
    v[3] = {0.0f, 1.0f, 0xFFFFFFFFu, x0, y1, 1.0f};
  }
  // Flushed while linear filtering is still on, before the former setting is put back; the other
  // order could draw the quad with the old filter.
  GR_D3D_FlushBatch();
  GR_D3D_SetInterpolation(linear);
}
