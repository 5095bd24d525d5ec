// The start-up splash image.
#include "DU_Vodire/Files/Function/Function_Platform_Splash.h"

#include <cstring>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {
constexpr const char* kSplashFile = "splash.png";
SplashImage g_Splash;
bool g_SplashTried = false;
}  // namespace

bool Splash_Show(int32_t splashMode) {
  return splashMode == 1 || splashMode == 4 || LoadSave_FileExists(kSplashFile);
}

bool Splash_Decode(const uint8_t* bytes, uint32_t size, SplashImage* out) {
  *out = SplashImage();
  if (bytes == nullptr || size == 0 || g_GR_ImageDecoder.decode == nullptr) return false;
  uint32_t w = 0, h = 0;
  uint8_t* pixels = g_GR_ImageDecoder.decode(bytes, size, &w, &h, false);
  if (pixels == nullptr || w == 0 || h == 0) {
    if (pixels != nullptr) MemoryManager::Free(pixels, false);
    return false;
  }
  out->loaded = true;
  out->width = w;
  out->height = h;
  out->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  MemoryManager::Free(pixels, false);
  return true;
}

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
