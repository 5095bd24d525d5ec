// The sprite draw built-ins' typed forms, for compiled scripts and for the
// built-ins themselves (Function_Sprite.cpp): draw_sprite_ext's work once its
// arguments are read.
//
// (Direct_draw_sprite_ext, in Function_Graphics.h, is the graphics family's
// older typed form, with rules of its own: a colour masked to 24 bits, an
// index read as the sprite.)
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Sprite/Sprite_DrawInLine.h"

struct CInstance;
class CSprite;

// draw_sprite_ext's draw other than the usual one (see below), out of line: a
// negative frame drawn by an instance is its image index, and a skeleton
// sprite shows the skeleton of self when self is an instance (restored after).
void Sprite_DrawExtOther(CInstance* self, CSprite* s, float frame, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha);

// draw_sprite_ext of a sprite that is in the table (s not null) as the code's
// self draws it: the usual draw in line, every other by Sprite_DrawExtOther.
// No error.
[[gnu::always_inline]] inline void Sprite_DrawExt(CInstance* self, CSprite* s, float frame, float x, float y,
                                                  float xscale, float yscale, float angle, uint32_t colour,
                                                  float alpha) {
  if (!Sprite_DrawUsual(s, frame, x, y, xscale, yscale, colour, alpha))
    Sprite_DrawExtOther(self, s, frame, x, y, xscale, yscale, angle, colour, alpha);
}
