// Compiled into each program that draws: the frame routine's drawRoom service is
// the room draw pass.
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"

namespace {

const bool g_Installed = [] {
  // The game's keep-aspect option and the window colour (window_set_colour) reach the pass.
  g_RunServices.drawRoom = [] {
    g_RoomDraw.keepAspect = GR_D3D_GetKeepAspect();
    g_RoomDraw.windowColour = static_cast<uint32_t>(GR_Window_GetColour());
    DrawRoom();
  };
  g_RunServices.drawVirtualKeys = IO_DrawVirtualKeys;
  return true;
}();

}  // namespace
