// The pad's rumble: both motors, the left or the right one at a strength for a
// number of seconds, only while the pad is in use. A new rumble replaces the one
// running; the input controller stops the motors when its time is up.
#include "game/link/Kvl.h"
#include "game/framework/PlayerPad.h"

namespace kvl {

namespace {

Value Rumble(const Value& left, const Value& right, const Value& seconds) {
  if (!var::usingController.of(objInputController)) return {};
  gamepad_set_vibration(PlayerPad(), left, right);
  var::rumbleTimer.of(objInputController) = seconds;
  return {};
}

}  // namespace

}  // namespace kvl

// (strength, seconds)
KVL_SCRIPT(kvl_Script_scrControllerRumble) { return Rumble(args[0], args[0], args[1]); }
KVL_SCRIPT(kvl_Script_scrControllerRumbleLeft) { return Rumble(args[0], 0, args[1]); }
KVL_SCRIPT(kvl_Script_scrControllerRumbleRight) { return Rumble(0, args[0], args[1]); }

KVL_SCRIPT(kvl_GlobalScript_scrControllerRumble) {
  BindGlobalScript(kvlv_scrControllerRumble, kvl_Script_scrControllerRumble);
  BindGlobalScript(kvlv_scrControllerRumbleLeft, kvl_Script_scrControllerRumbleLeft);
  BindGlobalScript(kvlv_scrControllerRumbleRight, kvl_Script_scrControllerRumbleRight);
  return {};
}

