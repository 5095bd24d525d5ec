// Device globals and GR_D3D_CheckResult.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"

#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Runner/Console.h"

gpu::Device* GR_D3D_Device = nullptr;
gpu::Context* GR_D3D_Context = nullptr;
bool GR_D3D_DeviceLost = false;

namespace {
void ConsoleMessageBox(const char* text) { g_MainConsole->Output("%s\n", text); }
}  // namespace

void (*g_GR_D3D_ShowMessageBox)(const char* text) = ConsoleMessageBox;

void GR_D3D_CheckResult(gpu::HResult hr, const char* callText, int line, const char* file) {
  if (hr >= 0 || GR_D3D_DeviceLost) return;
  const char* name = file ? file : "";
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  const char* sep = slash > back ? slash : back;
  if (sep) name = sep;
  char text[2048];
  int n = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                        static_cast<unsigned>(hr), callText ? callText : "", line, name);
  if (n < 0) n = 0;
  if (static_cast<uint32_t>(hr) == static_cast<uint32_t>(gpu::kDxgiDeviceRemoved)) {
    GR_D3D_DeviceLost = true;
    const gpu::HResult reason = GR_D3D_Device ? GR_D3D_Device->GetDeviceRemovedReason() : gpu::kOk;
    if (static_cast<size_t>(n) < sizeof text)
      std::snprintf(text + n, sizeof text - n, "\nDevice lost - reason: 0x%x\n", static_cast<unsigned>(reason));
    if (static_cast<uint32_t>(reason) == static_cast<uint32_t>(gpu::kDxgiDeviceRemoved)) {
      g_MainConsole->Output("%s", text);
      return;
    }
  }
  g_GR_D3D_ShowMessageBox(text);
}
