// The runner's message box and folder helpers.
#include "DU_Vodire/Win32/Platform_Services.h"

#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"

void ShowMessageBox(const char* text) {
  // The box is shown over a window that is not full screen.
  Window_GetDisplay().SetFullscreen(false);
  wnd::MessageBoxRequest request;
  request.kind = wnd::MessageBoxKind::Information;
  request.title = g_WindowStartup.caption;
  request.text = text != nullptr ? text : "";
  request.topmost = true;
  wnd::GetMessageBoxes().Show(request);
}

std::string Runner_GetGameFolder(const char* gameFile) {
  const std::string path = gameFile != nullptr ? gameFile : "";
  size_t sep = path.find_last_of('/');
  if (sep == std::string::npos) sep = path.find_last_of('\\');
  if (sep == std::string::npos) return path + "/";
  return path.substr(0, sep + 1);
}
