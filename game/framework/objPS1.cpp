// The retro display mode's faint dither over the whole GUI, drawn first so that
// the HUD lies over it.
#include "game/link/Kvl.h"

namespace kvl {
namespace {
}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objPS1_Draw_74) {
  if (global::PSX == 1) draw_sprite_tiled_ext(sprDither, 0, 0, 0, 1, 1, c_white, 0.1);
}

