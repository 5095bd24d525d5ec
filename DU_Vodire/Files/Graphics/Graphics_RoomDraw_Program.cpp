// Compiled into each program that draws: the frame routine's drawRoom service is
// the room draw pass.
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"

namespace {

const bool g_Installed = [] {
  g_RunServices.drawRoom = DrawRoom;
  g_BuiltinVarSeams.viewCurrent = [] { return g_RoomDraw.currentView; };
  return true;
}();

}  // namespace
