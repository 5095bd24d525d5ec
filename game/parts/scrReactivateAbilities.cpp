// The second activation pass that EarlyBird asks for in the morning. The second
// pass finds the request still set, so it never asks for a third.
#include "game/link/Kvl.h"

KVL_SCRIPT(kvl_Script_scrReactivateAbilities) {
  if (var::reactivateAbilities == 1) {
    Call(kvl_Script_scrActivateAbilities);
    var::reactivateAbilities = 0;
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrReactivateAbilities) {
  BindGlobalScript(kvlv_scrReactivateAbilities, kvl_Script_scrReactivateAbilities);
  return {};
}
