// objHUD_Blade1Spin: the player's spin bar: a pale track, the white fill as long
// as the share of full spin left, an orange-red strip behind it showing the spin
// lost since the last sample (taken once a second) and the spin as a number.
// objHUD_Blade2Spin and objHUD_Blade3Spin are the opponents' slimmer bars.
#include <cstring>

#include "DU_Vodire/Files/Code/Code_BuiltinEntry.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "game/framework/LocalisationState.h"
#include "game/match/HudCommon.h"

namespace kvl::hud {
namespace {

// The top a bar follows: the controller's player, or entry i of its comp list;
// undefined when the controller names none.
Value FollowedTop(int compIndex) {
  Value top;
  if (compIndex < 0) {
    top = ControlVar(var::player);
  } else {
    top = CompEntry(compIndex);
  }
  // 0 marks an empty entry (never an instance: object 0 is the game controller).
  if (top.IsNumber() && top == 0) return Value();
  return top;
}

// The bar's text: the spin as string writes it, a space and the localised word.
// The spin changes every frame, the word only with the localisation state: the
// word is kept with the state it was read under and read again when that
// changes (or every time, while the state cannot key a text). The number's
// text stays the same for several frames: while string
// gives the text the joined text was made from, under the same word, that
// joined text is what joining again gives. While the battle is held (the
// launch, a hit's pause) the spin is the very same number frame after frame:
// string of the same bits, by the same function the table holds for it under
// the same link, is the text it gave before, so the joined text made from it
// is used without writing the number again.
Value SpinText(const Value& spin) {
  static struct Kept {
    bool made = false;
    LocalisationState state;
    Value word;
    Value space = Value(" ");
    Value number;  // the number's text the joined text was made from
    Value joined;
    // The spin the number's text was written from, and how (valid: it was a
    // plain number and the joined text is the one made from its text).
    bool spinKept = false;
    uint64_t spinBits = 0, link = 0;
    TBuiltinFunction fn = nullptr;
  }* const kept = new Kept;  // the texts outlive the game
  LocalisationState state;
  if (!LocalisationState::Read(&state)) return string(spin) + kept->space + Loc("rpm");
  if (!kept->made || !(kept->state == state)) {
    kept->word = Loc("rpm");
    kept->made = kept->word.IsString();
    kept->state = state;
    kept->number = Value();
    kept->joined = Value();
    kept->spinKept = false;
  }
  const int32_t id = kvlf_string.id;
  const TBuiltinFunction fn = id >= 0 && id < g_BuiltinCount ? g_BuiltinFunctions[id].function : nullptr;
  uint64_t bits = 0;
  const bool real = spin.Kind() == VALUE_REAL && fn != nullptr;
  if (real) std::memcpy(&bits, &spin.v.val, sizeof bits);
  if (real && kept->spinKept && kept->spinBits == bits && kept->fn == fn && kept->link == detail::g_LinkGeneration)
    return kept->joined;
  kept->spinKept = false;
  const Value number = string(spin);
  if (!kept->made || !number.IsString()) return number + kept->space + kept->word;
  if (!(kept->joined.IsString() &&
        std::strcmp(RValue_StringText(&number.v), RValue_StringText(&kept->number.v)) == 0)) {
    kept->joined = number + kept->space + kept->word;
    kept->number = kept->joined.IsString() ? number : Value();
  }
  if (real && kept->joined.IsString()) {
    kept->spinKept = true;
    kept->spinBits = bits;
    kept->fn = fn;
    kept->link = detail::g_LinkGeneration;
  }
  return kept->joined;
}

}  // namespace

// An opponent's bar goes when its opponent does not exist or the opponents'
// bars are switched off. Decided once the controller has made its list of
// opponents: in the Create when it has, else at the bar's first drawing.
void SpinBarKeepOrGo(int compIndex) {
  const Value entry = CompEntry(compIndex);
  if (entry.IsUndefined()) return;
  var::spinBarDecided = 1;
  if (entry == 0) instance_destroy();
  if (global::ShowOppSpin == 0) instance_destroy();
}

void SpinBarPlacement() {
  SnapParallax(0.25, true);
  var::timer_RPMHit = 60;
  var::dispSpinSpeedRed = 0;
}

void SpinBarDraw(int compIndex, double girth, double textYScale) {
  if (compIndex >= 0 && !(var::spinBarDecided.exists() && var::spinBarDecided == 1)) {
    // The opponent list did not exist at Create: decide now, before the first picture.
    SpinBarKeepOrGo(compIndex);
    if (!(var::spinBarDecided.exists() && var::spinBarDecided == 1)) return;
    if (global::ShowOppSpin == 0 || CompEntry(compIndex) == 0) return;
  }
  const Value top = FollowedTop(compIndex);
  if (top.IsUndefined()) return;
  // A top that is gone (knocked out and destroyed) reads as no spin left. Both
  // are read in one visit of the top, or, when the top is one the visit runs as
  // and both hold numbers, copied out of their members as the visit reads them.
  Value fullRead, spinRead;
  const RValue* fullCell = ActiveNumberMember(top, *var::topSpin.symbol);
  const RValue* spinCell = fullCell != nullptr ? ActiveNumberMember(top, *var::spinSpeed.symbol) : nullptr;
  if (spinCell != nullptr) {
    fullRead = Value(*fullCell);
    spinRead = Value(*spinCell);
  } else if (Exists(top)) {
    with(top, [&] {
      if (var::topSpin.exists()) fullRead = var::topSpin.get();
      if (var::spinSpeed.exists()) spinRead = var::spinSpeed.get();
    });
  }
  const Value full = NumberOr(fullRead, 0);
  const Value spin = NumberOr(spinRead, 0);
  var::timer_RPMHit -= global::delta_time / 1000000 * 60;
  if (var::timer_RPMHit <= 0) {
    var::timer_RPMHit = 60;
    var::dispSpinSpeedRed = full / spin;
  }
  var::girth = girth;
  const Value L = var::x - var::xx, U = var::y - var::yy - global::NewsBarY, H = var::girth;
  // The fill lengths as shares of 480 (480 / ratio), taken without the ratio so
  // that no spin gives an empty fill rather than a division by an infinity.
  const Value live = full == 0 ? Value(0) : 480 * spin / full;
  draw_set_alpha(0.35);
  draw_rectangle_color(L, U, L + 480, U + H, kWhite, kWhite, kWhite, kWhite, false);
  draw_set_alpha(1);
  draw_rectangle_color(L - 14, U - 2, L - 6, U + H + 2, kAlarm, kAlarm, kAlarm, kAlarm, false);
  // The lag strip once it has a sample: before the first one (a ratio of 0)
  // its end would lie at infinity, and after a sample at no spin it is empty.
  const Value lag = var::dispSpinSpeedRed;
  if (lag > 0 && !is_infinity(lag).Truth())
    draw_rectangle_color(L, U, L + 480 / lag, U + H, kAlarm, kAlarm, kAlarm, kAlarm, false);
  draw_rectangle_color(L + 479, U, L + 480, U + H, kWhite, kWhite, kWhite, kWhite, false);
  draw_rectangle_color(L, U, L + live, U + H, kWhite, kWhite, kWhite, kWhite, false);
  TextState(kMiddle, kLeft, global::fnt0);
  // The spin in whole revolutions: written as it is held, its two decimals
  // changed every frame and could not be read. The dark text has a white
  // outline, which keeps it readable where the fill has gone and only the pale
  // track lies under it.
  const Value text = SpinText(round(spin));
  // The line is centred on the bar's middle. The placement's point, 0.32 of the
  // bar down, suits a line as tall as the 24-pixel separation it is drawn with;
  // the label font's line is three times that, and middle alignment moves it up
  // by half the separation only, so its letters sat on the bar's foot and ran
  // past it.
  const Value line = string_height_ext("M", -1, 9999) * textYScale;
  const Value ty = U + H / 2 - line / 2 + 24 * textYScale / 2;
  DrawTextRing(L + 16, ty, text, 24, 9999, 0.65, textYScale, kWhite, 0.75, 1);
  DrawText(L + 16, ty, text, 24, 9999, 0.65, textYScale, 0, kInk, 0.75);
}

}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_Blade1Spin_Other_12) { SpinBarPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Blade1Spin_Other_13) { SpinBarDraw(-1, 50, 0.65); }
