// objTextBox: the shopkeeper's speech panel on the shop page. The hovered buy
// button hands it the part's name and description every frame; after a quarter
// of a second without texts it shows the welcome line. It unfolds and fades in
// with the shop page and folds away when it closes.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {

constexpr int32_t kDeco = 268;

void DrawLine(const Value& x, const Value& y, const Value& text, double sep, double width, const Value& scale,
              const Value& alpha) {
  Call(kvl_Script_draw_text_ext_transformed_color_loc, x, y, AsText(text), sep, width, scale, scale, 0, kInk, kInk,
       kInk, kInk, alpha);
}

// Runs twice in the drawing event: early, to suppress part texts while the welcome countdown
// lasts, and at the end, so that a text lives for one frame unless it is written again.
void ClearTexts() {
  if (!EmptyText(var::textName)) var::textName = Value("");
  if (!EmptyText(var::textTags)) var::textTags = Value("");
  if (!EmptyText(var::textAbility)) var::textAbility = Value("");
}

}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objTextBox_Other_10) {
  event_inherited();
  var::textName = Value("");
  var::textTags = Value("");
  var::textAbility = Value("");
  // The authored height has to be read before image_yscale is set to 0 below. Taken afterwards,
  // the target would be 0 and the panel could not unfold.
  var::yTarScale = var::image_yscale;
  var::yscale = 0;
  var::image_yscale = 0;
  var::timer_idleText = 0;
  // Neither idle nor showing a part until the first draw says which.
  var::idleTextYeah = 0;
  var::alpha = 0;
  var::image_alpha = var::alpha;
  var::timer_welcome = 48;
  var::depth = -8888;
}

KVL_EVENT(kvl_Object_objTextBox_Other_12) {
  var::paralaxDiv = 1;
  const Value target = var::target;
  if (!instance_exists(target).Truth()) return;
  // With paralaxDiv at 1, a pointer 480 pixels right of the centre shifts the panel 20 pixels, and
  // one 480 pixels below it shifts it 10.
  var::xxTar = (var::x.of(target) - display_get_width() / 2) / (24 / var::paralaxDiv);
  var::yyTar = (var::y.of(target) - display_get_height() / 2) / (48 / var::paralaxDiv);
  // Starts at the target offset, so that the panel does not drift into place on its first frames.
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

KVL_EVENT(kvl_Object_objTextBox_Draw_64) {
  FirstFrame();
  const Value target = var::target;
  if (instance_exists(target).Truth()) {
    var::xxTar = (var::x.of(target) - display_get_width() / 2) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - display_get_height() / 2) / (48 / var::paralaxDiv);
  }
  var::xx += (var::xxTar - var::xx) / 16;
  var::yy += (var::yyTar - var::yy) / 16;
  const Value a = var::image_alpha;
  // The panel slides in from the left as it fades in: at an alpha of 0.25 it still stands 270
  // pixels short of its place.
  draw_sprite_ext(var::sprite_index, var::image_index, var::x + var::xx - (1 - a) * 360, var::y + var::yy,
                  var::image_xscale, var::image_yscale, var::image_angle, kWhite, a);
  // User event 3 is Other_13 below. It draws the texts over the panel just drawn and uses the
  // offsets eased here, so it has to come last.
  event_user(3);
}

KVL_EVENT(kvl_Object_objTextBox_Other_13) {
  const Value f = F();
  if (global::MenuNum == kPageShop) {
    var::alpha += (1 - var::alpha) / 4;
    var::yscale = var::yTarScale;
    // The countdown is rearmed whenever another page is open. Until it runs out, texts from a
    // hovered button are dropped and the welcome line can show.
    if (var::timer_welcome > 0) {
      var::timer_welcome -= f;
      ClearTexts();
    }
  } else {
    var::alpha += (0 - var::alpha) / 4;
    var::yscale = 0;
    var::timer_welcome = 48;
  }
  var::image_yscale += (var::yscale - var::image_yscale) / 4;
  var::image_alpha = var::alpha;
  const Value a = var::image_alpha;
  const Value ox = var::x + var::xx, oy = var::y + var::yy;
  const Value w = var::sprite_width, h = var::sprite_height;
  const bool partText = !EmptyText(var::textTags) || !EmptyText(var::textAbility);
  if (partText)
    draw_sprite_ext(kDeco, 0, ox + w / 2.85, oy + h / 3.35, 5, 5, var::image_angle, kWhite, 0.375 * a);
  var::col = kInk;
  draw_set_valign(0);
  draw_set_halign(0);
  draw_set_font(global::fnt0);
  DrawLine(ox + (1 - a) * 48 - 100, oy - h / 2 + 16, var::textName, 48, 1000, 1, 0.87 * a);
  draw_set_font(global::fnt2);
  DrawLine(ox + (1 - a) * 48 - 100, oy - h / 2 + 74, var::textAbility, 48, 480, 0.85, 0.87 * a);
  // Drawn after the texts, this filled box covers the name and the ability. The tags stay
  // readable, because they end at ox - 160, left of the box.
  if (global::Unlock[30] == 1 && partText) {
    draw_set_alpha(3 * a);
    draw_rectangle_color(ox - 120, oy - h / 2.4, ox + 350, oy + h / 2.4, kInk, kInk, kInk, kInk, false);
    draw_set_alpha(a);
  }
  if (partText) {
    draw_set_alpha(0.87 * a);
    draw_rectangle_color(ox - 132, oy - h / 2.5, ox - 128, oy + h / 2.5, kInk, kInk, kInk, kInk, false);
    draw_set_alpha(a);
  }
  draw_set_valign(1);
  draw_set_halign(2);
  DrawLine(ox + (1 - a) * 48 - 160, oy, var::textTags, 64, 9999, 0.85, 0.87 * a);
  if (EmptyText(var::textTags) && EmptyText(var::textAbility) && EmptyText(var::textName)) {
    // Texts are empty on other pages too, so the timer has usually passed 15 by the time the shop
    // opens and the welcome line needs no further wait.
    if (var::timer_idleText < 60) var::timer_idleText += f;
    if (var::timer_idleText >= 15) {
      draw_set_valign(1);
      draw_set_halign(1);
      var::idleTextYeah = 1;
      // The line is looked up on first use and again after a change of language, not on every
      // frame.
      if (!(var::welcomeLang.exists() && var::welcomeLang == global::Language)) {
        var::welcomeText = Loc("shopWelcome");
        var::welcomeLang = global::Language;
      }
      // The countdown also moves the line: 48 / 6 cancels the 8, so it starts at oy and sinks to
      // about oy + 8.
      DrawLine(ox - 32, oy + 8 - var::timer_welcome / 6, var::welcomeText, 64, 380, 2 * a, 0.95 * a);
    }
  } else {
    var::timer_idleText = 0;
    var::idleTextYeah = 0;
  }
  ClearTexts();
  // The branches above can leave the global draw alpha at the panel's own, which would fade
  // whatever is drawn next.
  draw_set_alpha(1);
}
