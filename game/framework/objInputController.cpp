// Whether the player uses the mouse or gamepad 0, in one flag that the cursor,
// the prompts and the rumble read, and the timer that stops a rumble.
#include "game/link/Kvl.h"
#include "game/framework/PlayerPad.h"

namespace kvl {

namespace {

// Mouse button 1 is the left button; 32769 and 32770 the pad's bottom and right
// face buttons.
constexpr int kMouseLeft = 1;
constexpr int kPadFaceBottom = 32769;
constexpr int kPadFaceRight = 32770;

}  // namespace

}  // namespace kvl

KVL_EVENT(kvl_Object_objInputController_Create_0) {
  var::usingController = false;
  var::rumbleTimer = -1;
}

KVL_EVENT(kvl_Object_objInputController_Step_0) {
  // A click switches to the mouse, releasing A or B to the pad; moving either
  // alone changes nothing.
  if (var::usingController) {
    if (mouse_check_button(kMouseLeft)) var::usingController = false;
  } else if (gamepad_button_check_released(PlayerPad(), kPadFaceBottom) || gamepad_button_check_released(PlayerPad(), kPadFaceRight)) {
    var::usingController = true;
  }
  // Seconds of real time: the rumble does not follow the game's speed.
  if (var::rumbleTimer > 0) {
    var::rumbleTimer -= global::delta_time / 1000000;
    if (var::rumbleTimer <= 0) gamepad_set_vibration(PlayerPad(), 0, 0);
  }
}

