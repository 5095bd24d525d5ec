// objHUD_MatchTImer: the seconds left in the match. In the last ten seconds the
// number walks down to the middle of the screen, one step a second; at the end
// the word for time replaces it, larger, near the centre (at the top when the
// reward counts take the centre).
#include "game/match/HudCommon.h"

#include <cstring>

#include "DU_Vodire/Files/Code/Code_BuiltinEntry.h"

namespace kvl::hud {
namespace {

// The text of the seconds shown, as AsText gives it: string of the number, kept
// with the number's bits and the function the table holds for string (a test
// may stand in for it) under the same link. Anything but a plain number is
// made every time.
Value SecondsText(const Value& shown) {
  static struct Kept {
    bool made = false;
    uint64_t bits = 0, link = 0;
    TBuiltinFunction fn = nullptr;
    Value text;
  }* const kept = new Kept;  // the text outlives the game
  const int32_t id = kvlf_string.id;
  if (shown.Kind() != VALUE_REAL || id < 0 || id >= g_BuiltinCount) return AsText(shown);
  uint64_t bits;
  std::memcpy(&bits, &shown.v.val, sizeof bits);
  const TBuiltinFunction fn = g_BuiltinFunctions[id].function;
  if (kept->made && kept->bits == bits && kept->fn == fn && kept->link == detail::g_LinkGeneration) return kept->text;
  kept->text = AsText(shown);
  kept->made = kept->text.IsString();
  kept->bits = bits;
  kept->fn = fn;
  kept->link = detail::g_LinkGeneration;
  return kept->text;
}

// The lawn job's result under the word for time: the patches cut of those
// grown, and what they paid, on a dark plate beside the spin bar. The reward
// panels count the run's money from its old total to the new one; this line
// says what the job itself earned.
void LawnResult(const Value& w, const Value& h) {
  const Value control = instance_find(objFightControl, 0);
  bool kept = false;
  if (Exists(control)) with(control, [&] { kept = var::lawnFunds.exists(); });
  if (!kept) return;
  const Value cut = string(round(Value(global::CutGrass))) + " / " + string(round(Value(global::SpawnedGrass)));
  const Value line1 = Loc("lawnCut") + " " + cut;
  const Value line2 = "+$" + string(round(Value(var::lawnFunds.of(control)))) + "    +" +
                      string(round(Value(var::lawnEXP.of(control)))) + " " + string_upper(Loc("exp"));
  draw_set_font(global::fnt0);
  const Value half = max(string_width(line1), string_width(line2)) * 0.8 / 2 + 40;
  // Low enough that the money count's foot stays above it at its full size.
  const Value cx = w / 2, top = h * 0.84;
  draw_set_colour(0);
  draw_set_alpha(0.7);
  draw_rectangle(cx - half, top, cx + half, top + 150, false);
  draw_set_alpha(1);
  draw_set_colour(kWhite);
  draw_set_valign(kTop);
  DrawText(cx, top + 12, line1, 56, 9999, 0.8, 0.8, 0, kWhite, 1);
  DrawText(cx, top + 80, line2, 56, 9999, 0.8, 0.8, 0, kWhite, 1);
}

}  // namespace
}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_MatchTImer_Create_0) {
  var::textScale = 1;
  event_inherited();
  var::yStart = var::y;
}

KVL_EVENT(kvl_Object_objHUD_MatchTImer_Other_12) { SnapParallax(0.25, false); }

KVL_EVENT(kvl_Object_objHUD_MatchTImer_Other_13) {
  const Value m = ControlVar(var::matchTime);
  // No controller (or one not set up yet): nothing to count.
  if (!m.IsNumber()) return;
  // The GUI's size places the number only in the last ten seconds (the word at
  // the end among them): it is asked there, and has no other trace.
  Value w, h;
  if (m < 10) {
    w = display_get_gui_width();
    h = display_get_gui_height();
    var::y = h / 2 + h / 20 - (h / 20) * clamp(round(m - 1), 1, 99);
  } else {
    var::y = var::yStart;
  }
  // The text slot holds what was last assigned to it (nothing below writes it
  // otherwise), and the scale is read once for both axes: nothing writes it
  // between the two reads.
  const Value rounded = round(m);
  Value text = rounded;
  var::text0 = text;
  Value r = 1;
  CaptionFont font{Value(fnt_Popup), 1};
  if (rounded <= 0) {
    text = string_upper(Loc("time"));
    var::text0 = text;
    var::textScale = 4.6;
    var::x = w / 1.95;
    var::y = h / 2.4;
    // A time-out that changed the run's money (the lawn job) counts it and the
    // experience in the middle of the screen, where the word would lie under
    // the counts, and a level gained shows its word there: the word for time
    // stands smaller at the top instead, where the seconds were shown, above
    // the level-up word even at that word's final, larger size.
    if (instance_exists(objHUD_FundsBattle).Truth() || instance_exists(objHUD_LevelUp).Truth()) {
      var::textScale = 1.4;
      var::x = w / 2;
      var::y = h * 0.075;
    }
    draw_set_font(fnt_Popup);
    r = clamp(string_width(text) / string_width("TIME"), 1, 9999);
    // The language's font, in its caption form (drawn at its own scale).
    font = LanguageCaptionFont();
  }
  draw_set_font(font.font);
  draw_set_valign(kMiddle);
  draw_set_halign(kCentre);
  draw_set_alpha(1);
  const Value scale = var::textScale;
  DrawCaption(font, var::x - var::xx, var::y - var::yy, SecondsText(text), 16, 400, 2.3 * scale / r,
              1.7 * scale / r, 0, kWhite, 1);
  if (rounded <= 0 && global::ActivityType == 1) LawnResult(w, h);
}
