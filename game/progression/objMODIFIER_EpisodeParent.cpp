// An episode card of the modifier screen: one of the preset sets of modifiers,
// usable once every member is unlocked. A click replaces the whole choice by
// the episode (or, when exactly its set is on, clears it); hovering lights the
// members' switches; the card is drawn larger while the choice is its set. A
// locked card stays readable: dimmed, its name in light letters and under it
// the meta level that unlocks its last member.
#include "game/menus/MenusCommon.h"
#include "game/progression/Modifiers.h"

namespace kvl {
namespace {
// A locked card's own alpha stays 0.1 (it takes no click); it is drawn at these.
constexpr double kLockedCard = 0.12;
constexpr double kLockedText = 1;

// The scale at which `text` in the current font is at most `room` wide: `scale`
// when it fits.
Value FitScale(const Value& text, const Value& scale, const Value& room) {
  const Value width = string_width(text) * scale;
  return width > room ? scale * room / width : scale;
}
}  // namespace
}  // namespace kvl

KVL_EVENT(kvl_Object_objMODIFIER_EpisodeParent_Create_0) {
  event_inherited();
  var::episodeNumber = 0;
}

// Set-up on the first Draw GUI: the card's place among the cards is its
// episode; the member switches are found in the room.
KVL_EVENT(kvl_Object_objMODIFIER_EpisodeParent_Other_12) {
  var::paralaxDiv = 0.5;
  var::check = 0;
  var::xStart = var::x;
  var::yStart = var::y;
  var::depth = -9998;
  var::episodeNumber = 0;
  const Value me = var::id;
  const Value own = var::object_index;
  const Value count = instance_number(own);
  for (Value i = 0; i < count; i += 1) {
    if (instance_find(own, i) == me) {
      var::episodeNumber = i;
      break;
    }
  }
  const Value episodes = global::Episodes;
  // A card past the episodes (more cards placed than episodes) shows the last.
  const Value n = min(var::episodeNumber, array_length(episodes) - 1);
  var::episodeNumber = n;
  var::episode = episodes[n];
  var::episodeCompleted = global::CompletedEpisodes[n];
  var::text0 = Call(kvl_Script_get_loc, Value(var::episode)[var::name]);
  var::highlight = false;
  var::image_alpha = 1;
  Value instances = MakeArray(0), numbers = MakeArray(0);
  var::usable = true;
  Value lockLevel = 0;
  const Value members = Value(var::episode)[var::modifiers];
  const int32_t length = members.Length();
  int32_t found = 0;
  for (int32_t k = 0; k < length; ++k) {
    const Value object = members[k];
    // A member missing from the room leaves the card unusable rather than
    // reading a switch that is not there.
    if (!instance_exists(object)) {
      var::usable = false;
      var::image_alpha = 0.2;
      continue;
    }
    const Value inst = instance_find(object, 0);
    instances.SetAt(found, inst);
    numbers.SetAt(found, var::uNum.of(inst));
    ++found;
    if (!var::usable.of(inst)) {
      var::usable = false;
      var::image_alpha = 0.2;
      lockLevel = max(lockLevel, var::unlockLevel.of(inst));
    }
  }
  var::modifierInstances = instances;
  var::episodeUNums = numbers;
  // Only a member below its level gives the card a level to name.
  var::text1 = lockLevel > 0 ? Call(kvl_Script_get_loc, Value("lockedAt")) + Value(" ") + string(lockLevel) : Value("");
}

// A click on a usable card: every switch off, then the episode's on unless it
// was the choice already; saved once.
KVL_EVENT(kvl_Object_objMODIFIER_EpisodeParent_Other_11) {
  if (var::usable) event_inherited();
  if (!var::usable) return;
  var::check = 1;
  progression::ClearSwitches();
  if (!var::highlight) {
    global::EpisodeSelected[Value(var::episodeNumber)] = 1;
    const Value instances = var::modifierInstances;
    const int32_t length = instances.Length();
    for (int32_t k = 0; k < length; ++k) {
      const Value n = var::uNum.of(instances[k]);
      global::Unlock[n] = 1;
      global::UnlockSelected[n] = 1;
    }
  }
  Call(kvl_Script_save_game);
}

KVL_EVENT(kvl_Object_objMODIFIER_EpisodeParent_Draw_64) {
  using namespace progression;
  gpu_set_tex_filter(global::TextureFilter);
  if (var::fakeCreateEvent == 1) {
    var::fakeCreateEvent = 0;
    event_user(2);
  }
  const Value target = var::target;
  // Without a cursor in the room the offsets keep their targets.
  if (instance_exists(target)) {
    var::xxTar = menus::LeanFrom(var::x.of(target) - var::x);
    var::yyTar = menus::LeanFrom(var::y.of(target) - var::y);
  }
  var::xx += (var::xxTar - var::xx) / 6;
  var::yy += (var::yyTar - var::yy) / 6;
  const Value halfWidth = var::sprite_width / 2;
  var::fillRad = lerp(var::fillRad, halfWidth * var::hover, 0.33);
  var::circRad = lerp(var::circRad + 3, halfWidth, 0.2);

  // The choice is this episode when exactly its members are on.
  var::image_alpha = 0.1;
  if (var::usable) {
    var::image_alpha = 1;
    const Value numbers = var::episodeUNums;
    bool same = true;
    for (int i = 0; i < kSwitches && same; ++i) {
      const bool member = array_contains(numbers, i).Truth();
      const Value on = global::Unlock[i];
      if ((member && on == 0) || (!member && on == 1)) same = false;
    }
    var::highlight = same;
  }
  // The chosen card, drawn larger, over its neighbours (all of them before the
  // switches, which show what the hovered card lights).
  var::depth = var::highlight ? -9999 : -9998;
  if (var::highlight) {
    var::image_alpha = 1;
    var::xScale = 1.1;
    var::x = var::xStart - 37;
    var::y = var::yStart - 64;
  } else {
    var::xScale = 1;
    var::x = var::xStart;
    var::y = var::yStart;
  }

  const Value x = var::x, y = var::y, alpha = var::image_alpha, angle = var::image_angle;
  const Value scale = var::image_yscale * var::xScale;
  const bool locked = !var::usable;
  draw_sprite_ext(var::sprite_index, var::image_index, x, y, var::image_xscale * var::xScale, scale, angle, kWhite,
                  locked ? Value(kLockedCard) : alpha);
  draw_set_valign(1);
  draw_set_halign(0);
  draw_set_font(global::fnt2);
  var::col = kInk;
  // A name longer than the card is drawn narrower rather than past its edge.
  const Value room = var::sprite_width * var::xScale - 36;
  const Value nameScale = FitScale(var::text0, scale, room);
  if (locked) {
    // Light letters on the dimmed card: the name, and the level that unlocks it.
    const Value lockLine = var::text1;
    const Value nameY = lockLine == Value("") ? y + 40 : y + 27;
    Call(kvl_Script_draw_text_ext_transformed_color_loc, x + 20, nameY, var::text0, 55, 9999, nameScale, nameScale,
         angle, kWhite, kWhite, kWhite, kWhite, kLockedText);
    if (lockLine != Value("")) {
      const Value lineScale = FitScale(lockLine, scale * 0.75, room);
      Call(kvl_Script_draw_text_ext_transformed_color_loc, x + 20, y + 57, lockLine, 55, 9999, lineScale, lineScale,
           angle, kWhite, kWhite, kWhite, kWhite, kLockedText);
    }
  } else {
    Call(kvl_Script_draw_text_ext_transformed_color_loc, x + 20, y + 40, var::text0, 55, 9999, nameScale, nameScale,
         angle, kInk, kInk, kInk, kInk, alpha);
  }
  gpu_set_tex_filter(false);
  if (var::episodeCompleted >= 1)
    draw_sprite_ext(sprEpisodeStamp, var::image_index, x - 12, y, var::image_xscale * var::xScale * 0.8, scale,
                    angle + 1.5, kWhite, alpha * 0.6);
  gpu_set_tex_filter(global::TextureFilter);
  event_user(3);

  if (place_meeting(x - var::xx, y - var::yy, target)) {
    var::hover = 1;
    const Value members = Value(var::episode)[var::modifiers];
    const int32_t length = members.Length();
    for (int32_t k = 0; k < length; ++k) var::episodeHighlight.of(members[k]) = true;
  } else {
    var::hover = 0;
  }
  if (var::hover >= 1 && ClickReleased() && var::usable) event_user(1);
  if (var::usable && global::EpisodeSelected[Value(var::episodeNumber)] == 0)
    draw_sprite_ext(sprBadgeNew, 0, x + 15, y + 10, 1, 1, -22, kWhite, 1);
  gpu_set_tex_filter(false);
}

KVL_EVENT(kvl_Object_objMODIFIER_EpisodeParent_Draw_0) {}
