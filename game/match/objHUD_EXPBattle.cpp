// objHUD_EXPBattle: after a battle, the experience counted up on screen from its
// value at the start of the battle toward the run's experience; the level-up
// word instead once a level was gained. objHUD_FundsBattle, its twin, counts the
// money; both wait while a result or level-up pop-up is shown.
#include "game/framework/MoneyText.h"
#include "game/match/HudCommon.h"

namespace kvl::hud {
namespace {

// The cream of the HUD's light panels (red 240, green 227, blue 198).
constexpr double kOutline = 13034480;

// Counting runs only while the game is not frozen and the end pause has run
// down to two thirds of its length (its resting value -99999 counts as run
// down). Without a controller that keeps the pause, nothing counts.
bool Counting() {
  if (global::Inactive > 0) return false;
  const Value t = ControlVar(var::timer_endMatch), len = ControlVar(var::endMatchPauseTime);
  if (!t.IsNumber() || !len.IsNumber()) return false;
  return t <= len / 1.5;
}

// The size factor from the count's progress. A count and target of 0 (a run
// with no experience yet, a battle that gave none) is shown at the finished
// size, as a count that has reached its target is.
Value ProgressScale(const Value& count, const Value& target) {
  if (count == 0 && target == 0) return Value(2.6);
  return clamp(abs(count / target * 2.6), 1.3, 5);
}

// The experience the battle gave so far: what the run holds and has still to
// count in, less what it held at the start, with the experience each level
// gained since then took (a level L takes 4 L).
Value ExperienceGained() {
  const Value startEXP = ControlVar(var::startEXP), startLevel = ControlVar(var::startLevel);
  if (!startEXP.IsNumber() || !startLevel.IsNumber()) return 0;
  Value gained = Value(global::PlayerExp) + global::AddToEXP - startEXP;
  for (Value level = startLevel; level < global::PlayerLevel; level += 1) gained += level * 4;
  return gained;
}

// Under the money count after a battle, what the battle itself did to the
// money: the large count is the run's whole purse, which on a loss falls by the
// penalty. A line on a dark plate says which: the prize of a win, the penalty
// of a loss, and the experience the battle gave. The lawn job has its own
// result line.
void MoneyChangeLine(const Value& startFunds) {
  const Value winner = ControlVar(var::winner);
  if (global::ActivityType == 1 || !winner.IsNumber() || (winner != 1 && winner != 2)) return;
  const Value change = round(Value(global::Funds) + global::AddToFunds - startFunds);
  const bool won = winner == 1;
  Value line = Loc(won ? "moneyWon" : "moneyLost") + (won ? " +$" : " -$") + string(abs(change));
  // And the experience the battle gave: the large count above is the run's, and
  // after a level-up it starts again from what was left over.
  const Value gained = round(ExperienceGained());
  if (gained > 0) line += Value(", +") + string(gained) + " " + Loc("exp");
  draw_set_font(global::fnt0);
  const Value half = string_width(line) * 0.7 / 2 + 32;
  const Value top = 1080 * 0.87;
  // Centred under the count, unless that would put the plate over the player's
  // spin bar in the same rows: then it starts a little right of the bar's end.
  Value cx = 960;
  if (instance_exists(objHUD_Blade1Spin).Truth()) {
    const Value bar = instance_find(objHUD_Blade1Spin, 0);
    const Value barTop = Value(var::y.of(bar)) - NumberOr(VarOf(bar, var::yy), 0) - global::NewsBarY;
    const Value barEnd = Value(var::x.of(bar)) - NumberOr(VarOf(bar, var::xx), 0) + 480;
    const Value girth = NumberOr(VarOf(bar, var::girth), 0);
    if (barTop.IsNumber() && barEnd.IsNumber() && barTop - 2 < top + 80 && barTop + girth + 2 > top &&
        cx - half < barEnd + 24)
      cx = barEnd + 24 + half;
  }
  draw_set_colour(0);
  draw_set_alpha(0.7);
  draw_rectangle(cx - half, top, cx + half, top + 80, false);
  draw_set_alpha(1);
  draw_set_valign(kTop);
  draw_set_halign(kCentre);
  DrawText(cx, top + 10, line, 56, 9999, 0.7, 0.7, 0, won ? kWhite : kLoss, 1);
}

}  // namespace

void RewardPanelCreate(bool experience) {
  event_inherited();
  // A panel made while no controller has recorded the start keeps the run's
  // current values, so it shows no change instead of failing.
  if (experience) {
    var::startEXP = NumberOr(ControlVar(var::startEXP), global::PlayerExp.get().Real());
    var::startLevel = NumberOr(ControlVar(var::startLevel), global::PlayerLevel.get().Real());
    var::EXPCount = var::startEXP;
    var::lvlCount = 1.3;
  } else {
    var::startFunds = NumberOr(ControlVar(var::startFunds), global::Funds.get().Real());
    var::fundsCount = var::startFunds;
  }
  var::textRot = 0;
  var::scaleMulti = 1.3;
  var::col = kWhite;
  var::col2 = kAlarm;
  var::col3 = experience ? kMagenta : kAmber;
  // In front of the match timer; in front of the cursor's layer when there is no timer.
  if (instance_exists(objHUD_MatchTImer).Truth())
    var::depth = var::depth.of(instance_find(objHUD_MatchTImer, 0)) - 100;
}

void RewardPanelDraw(bool experience) {
  Value count;
  bool levelUp = false;
  if (experience) {
    var::endEXP = global::PlayerExp;
    // A space between the count and the word: "12 EXP", as every other count of the game reads.
    var::textString = string_upper(string(round(var::EXPCount)) + " " + Loc("exp"));
    levelUp = var::startLevel < global::PlayerLevel;
    if (levelUp) {
      var::textString = UpperLoc("levelUp");
      if (Counting()) {
        var::lvlCount += (2 - var::lvlCount) / 10;
        var::textRot = 13.5;
      }
    } else if (Counting()) {
      var::EXPCount += (var::endEXP - var::EXPCount) / 10;
      var::textRot = 13.5;
    }
    var::scaleMulti = ProgressScale(var::EXPCount, var::endEXP);
    if (levelUp) var::scaleMulti = var::lvlCount;
  } else {
    var::endFunds = global::Funds;
    if (Counting()) {
      var::fundsCount += (var::endFunds - var::fundsCount) / 10;
      var::textRot = 13.5;
    }
    var::scaleMulti = ProgressScale(var::fundsCount, var::endFunds);
  }
  if (instance_exists(objHUD_Win).Truth() || instance_exists(objHUD_Lose).Truth() ||
      instance_exists(objHUD_LevelUp).Truth())
    return;
  const double gy = experience ? 510 : 570;
  if (global::Inactive <= 0) {
    var::x += (960 - var::x) / 8;
    var::y += (gy - var::y) / 8;
  }
  // The language's font, in its caption form: the scales below are the popup
  // font's, brought to the caption font's size.
  const CaptionFont caption = LanguageCaptionFont();
  const double k = caption.size;
  draw_set_font(caption.font);
  Value main = var::col;
  Value text;
  if (experience) {
    text = var::textString;
  } else {
    const Value shown = round(var::fundsCount);
    if (shown <= 0) main = var::col2;
    text = MoneyText(shown);
  }
  var::textScale = clamp(1.7 * var::scaleMulti, 1, 5);
  draw_set_valign(experience ? kBottom : kTop);
  draw_set_halign(kCentre);
  draw_set_alpha(1);
  const Value ts = var::textScale, rot = var::textRot;
  // The panels are made at the window's lower left corner and glide to the
  // middle: the centred count is drawn no nearer a side than its half width
  // (and the tilt's reach), so it comes in whole instead of from beyond the
  // window's edge.
  Value px = var::x - var::xx;
  {
    const Value reach =
        string_width(text) * 1.35 * ts / k / 2 + string_height_ext(text, 0, 99999 * k) * ts / k * 0.25 + 8;
    const Value w = display_get_gui_width();
    if (reach * 2 < w) px = clamp(px, reach, w - reach);
  }
  const Value py = experience ? var::y - var::yy - 32 * ts : var::y - var::yy + 8 * ts;
  const double width = experience ? 99999 : 9999;
  DrawCaption(caption, px - rot / 4, py + rot / 1.25, text, 0, width, 1.35 * ts, ts, rot, var::col3, 1);
  // A time-out's counts are written in the HUD's dark ink, which the dark bowl
  // would swallow: a cream outline, as wide as the count is large, under the
  // letters themselves (the coloured shadow stays beside it).
  if (main == kInk)
    DrawTextRing(px, py, text, 0, width * k, 1.35 * ts / k, ts / k, kOutline, 1, 2 + 1.5 * ts, rot);
  DrawCaption(caption, px, py, text, 0, width, 1.35 * ts, ts, rot, main, 1);
  if (!experience) MoneyChangeLine(var::startFunds);
}

}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_EXPBattle_Create_0) { RewardPanelCreate(true); }

KVL_EVENT(kvl_Object_objHUD_EXPBattle_Other_12) { SnapParallax(1, true); }

KVL_EVENT(kvl_Object_objHUD_EXPBattle_Other_13) { RewardPanelDraw(true); }
