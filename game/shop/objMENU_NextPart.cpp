// objMENU_NextPart: an arrow beside the blade preview that equips the next
// owned part of its slot (partNum) in part-table order, wrapping at both ends;
// right of the preview it steps forwards, left of it backwards.
#include "game/shop/ShopCommon.h"

using namespace kvl::shop;

namespace kvl::shop {
namespace {

constexpr int32_t kArrow = 101;

// The owned parts of the button's slot.
Value OwnedOfSlot() {
  return Call(kvl_Script_RemoveUnownedParts, Call(kvl_Script_GetItemsWithAllAttributes, Array({SlotTag(var::partNum)})));
}

// A slot with one owned part or none has nothing to cycle to: its arrows stay
// faint, under the alpha at which a button takes clicks, so that they neither
// light up under the cursor nor click.
constexpr double kNothingToCycle = 0.35;

// Under a faint arrow the pointer finds why it does not answer: a line on a
// dark plate below its ring saying that more parts of the slot are bought in
// the shop. The arrow's ring and its arrow are where the pointer may rest.
void SayWhyFaint(const Value& facing) {
  const Value target = var::target;
  if (!instance_exists(target).Truth()) return;
  const Value cx = var::x - var::xx, cy = var::y - var::yy, r = var::sprite_width / 2;
  const Value ax = cx + 1.2 * var::sprite_width * facing;
  const Value px = var::x.of(target), py = var::y.of(target);
  if (!(point_distance(px, py, cx, cy) <= r + 8 || point_distance(px, py, ax, cy) <= r + 8)) return;
  const Value line = Loc("moreParts");
  draw_set_font(global::fnt2);
  const Value half = string_width(line) / 2 + 24, top = cy + r + 24;
  // Moved in from the GUI's sides when it would reach past them.
  const Value mx = clamp(cx, half + 24, max(display_get_gui_width() - half - 24, half + 24));
  draw_set_colour(0);
  draw_set_alpha(0.8);
  draw_rectangle(mx - half, top, mx + half, top + 64, false);
  draw_set_alpha(1);
  draw_set_halign(1);
  draw_set_valign(0);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, mx, top + 10, line, 40, 9999, 1, 1, 0, kWhite, kWhite, kWhite,
       kWhite, 1);
}

// The arrow of a cycling button beside its ring, mirrored by `facing`.
void DrawArrow(const Value& facing) {
  if (global::MenuNum == kPageCustomise)
    EaseAlpha(array_length(OwnedOfSlot()) > 1 ? 1.0 : kNothingToCycle);
  else
    EaseAlpha(0);
  gpu_set_tex_filter(false);
  draw_sprite_ext(kArrow, 0, var::x - var::xx + 1.2 * var::sprite_width * facing, var::y - var::yy, facing, 1, 0,
                  kWhite, var::image_alpha);
  gpu_set_tex_filter(global::TextureFilter);
}

}  // namespace
}  // namespace kvl::shop

KVL_EVENT(kvl_Object_objMENU_NextPart_Other_10) {
  var::text0 = Value("");
  var::text1 = Value("");
  var::text2 = Value("");
  var::check = 0;
  var::cost = 0;
}

KVL_EVENT(kvl_Object_objMENU_NextPart_Other_12) {
  var::paralaxDiv = 0.15;
  // Without a preview in the room the arrow steps forwards.
  var::facing = 1;
  if (instance_exists(objHUD_BladePreview).Truth() && var::x < var::x.of(objHUD_BladePreview)) var::facing = -1;
}

KVL_EVENT(kvl_Object_objMENU_NextPart_Other_11) {
  event_inherited();
  PlaySfx(kSndPartChange, 100, random_range(1, 1.5));
  var::fillRad = 0;
  var::attCheck = SlotTag(var::partNum);
  var::itemList = Call(kvl_Script_GetItemsWithAllAttributes, Array({var::attCheck}));
  // The slot's owned parts (whatever the name says).
  var::itemListUnowned = Call(kvl_Script_RemoveUnownedParts, var::itemList);
  const Value owned = var::itemListUnowned;
  const Value n = array_length(owned);
  // A slot with no owned part keeps what it has.
  if (n > 0) {
    const Value equipped = global::ActivePart[Value(var::partNum)];
    for (Value i = 0; i < n; i += 1) {
      var::currentPartIndex = i;
      // Records compare by identity.
      if (owned[i] == equipped) break;
    }
    var::currentPartIndex += var::facing;
    if (var::currentPartIndex >= n) var::currentPartIndex = 0;
    if (var::currentPartIndex < 0) var::currentPartIndex = n - 1;
    global::ActivePart[Value(var::partNum)] = owned[Value(var::currentPartIndex)];
  }
  event_user(0);
  ControllerCall(kvl_Script_objAchievementController_CheckBladeComposition);
}

KVL_EVENT(kvl_Object_objMENU_NextPart_Other_13) { DrawArrow(var::facing); }

// Why a faint arrow does not answer, said at the end of the GUI pass, over the
// part cards beside the arrows.
KVL_EVENT(kvl_Object_objMENU_NextPart_Draw_75) {
  if (global::MenuNum != kPageCustomise || !var::facing.exists()) return;
  if (var::image_alpha > kNothingToCycle + 0.05 || var::image_alpha < kNothingToCycle - 0.05) return;
  if (array_length(OwnedOfSlot()) <= 1) SayWhyFaint(var::facing);
}
