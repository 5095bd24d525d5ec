// objMENU_Restart: after a run, turns it into meta experience (MetaEXPAdd,
// paid out by the display on the main menu), resets the run and the inventory,
// saves and returns to the main menu. The run's terms are read before the
// resets clear them.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

namespace kvl::menus {
namespace {
constexpr double kRunScoreMultiplier = 0.35;
}  // namespace

RunScore ScoreRun() {
  RunScore s;
  s.partsNumber = clamp(Call(kvl_Script_GetNumberOfUniqueItemsInInventory) - 3, 0, 999) * 29;
  s.playerLevel = clamp(global::PlayerLevel - 2, 0, 999) * 50;
  s.timeTaken = clamp(global::Time_Total_Period - 2, 0, 999) * 3;
  s.total = clamp((s.playerLevel + s.partsNumber + s.timeTaken) * kRunScoreMultiplier, 1, 125);
  return s;
}

// The bar's count replayed: an eighth of what is left a frame, at most 1.5,
// 100 taken off at each level, until what is left rounds to nothing.
Value CountedIn(const Value& start, const Value& add) {
  Value exp = start, goal = start + add, levels = 0;
  for (int frame = 0; frame < 100000; ++frame) {
    if (round(goal - exp) <= 0) break;
    exp += clamp((goal - exp) / 8, -1.5, 1.5);
    if (exp >= 100) {
      goal -= 100;
      exp -= 100;
      levels += 1;
    }
  }
  return exp + levels * 100 - start;
}
}  // namespace kvl::menus

KVL_EVENT(kvl_Object_objMENU_Restart_Other_10) {
  if (global::room == rmEnding) {
    var::text0 = UpperLoc("endRun");
    ClearText(var::text1);
    ClearText(var::text2);
  } else {
    var::text0 = UpperLoc("retry");
    ClearText(var::text1);
  }
  var::check = 0;
}

KVL_EVENT(kvl_Object_objMENU_Restart_Other_11) {
  event_inherited();
  global::GameOver = 0;
  const RunScore score = ScoreRun();
  var::multiplier = kRunScoreMultiplier;
  var::partsNumber = score.partsNumber;
  var::playerLevel = score.playerLevel;
  var::timeTaken = score.timeTaken;
  global::MetaEXPAdd = score.total;
  Call(kvl_Script_new_run_resets);
  Call(kvl_Script_scrBuildInventory);
  SaveAndGo(rmMainMenu);
  event_user(0);
}

KVL_EVENT(kvl_Object_objMENU_Restart_Other_12) { var::paralaxDiv = 2; }

KVL_EVENT(kvl_Object_objMENU_Restart_Other_13) {
  var::image_alpha = 1;
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconRetry"), 1, false);
  // The one way on from the run's end and the ending: Escape takes it too, as
  // it leaves every other page.
  if (EscapeClosesPage()) event_user(1);
}
