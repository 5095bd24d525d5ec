// objMENU_OpenCredits: saves and opens the scrolling credits.
#include "game/menus/MenusCommon.h"

using namespace kvl::menus;

KVL_EVENT(kvl_Object_objMENU_OpenCredits_Other_11) {
  event_inherited();
  SaveAndGo(rmCredits);
}

KVL_EVENT(kvl_Object_objMENU_OpenCredits_Other_12) { var::paralaxDiv = 0.75; }

KVL_EVENT(kvl_Object_objMENU_OpenCredits_Other_13) {
  HubPageFade();
  if (var::hover == 0) DrawButtonIcon(MenuSprite("sprIconCredits"), 1, false);
  // The parent draws the texts after this event, so the emptied header gets no box; the name goes
  // to the lower sub-box, which opens with the hover disc.
  ClearText(var::text0);
  SetLabel(var::text2, "credits", false);
  DrawSideCaption("credits");
  var::check = 0;
}
