// The game-over text: "gameOver" in capitals, stretched to one line of nine
// tenths of the screen's 1920 pixels at the placement's position and angle, in
// the room's draw pass. Stretched to the whole width its first and last letters
// touched the screen's edges; the margin left and right frames it.
#include "game/link/Kvl.h"
#include "game/match/HudCommon.h"

namespace kvl {
namespace {
constexpr int32_t kCentre = 1, kMiddle = 1, kBottom = 2;
constexpr double kLine = 1920 * 0.9;
// The popup fonts' glyphs are made at this share of their width (they are
// mostly drawn twice as wide as high); the caption's height is taken from the
// face's own width, so the line filling the screen keeps the height it has in
// the face's proportions instead of growing by the narrowing.
constexpr double kPopupWidthShare = 0.6;
}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objGameOver_Draw_0) {
  // Outside English a screen in the lower half of the room grows upwards.
  if (global::Language == 0 || var::y <= global::room_height / 2)
    draw_set_valign(kMiddle);
  else
    draw_set_valign(kBottom);
  draw_set_halign(kCentre);
  draw_set_alpha(1);
  // The language's font, in its caption form: the scale comes from the width
  // measured in it, the line separation and wrap width are the popup font's.
  const hud::CaptionFont caption = hud::LanguageCaptionFont();
  draw_set_font(caption.font);
  const Value text = string_upper(Call(kvl_Script_get_loc, Value("gameOver")));
  const Value width = string_width(text);
  // A font that measures the text as 0 pixels wide (none loaded) would give an
  // infinite scale: nothing is drawn then.
  if (width <= 0) return;
  const Value s = kLine / width;
  Call(kvl_Script_draw_text_ext_transformed_color_loc, var::x, var::y, text, 16 * caption.size, 400 * caption.size, s,
       s * 0.7 * kPopupWidthShare, var::image_angle, c_white, c_white, c_white, c_white, 1);
}
